/*
 * Assembles an animation script byte by byte and writes it into RDRAM at its base address. Labels
 * may be used before they are defined: word_to() leaves a zero word and notes its offset, and
 * bytes() fills in the addresses at the end. Words are big-endian and 4-aligned.
 */
#include "testkit/anim_script.h"

#include <gtest/gtest.h>

#include "dedara/rdram.h"

namespace testkit {

AnimScript& AnimScript::pair(uint8_t duration, uint8_t frame) {
    // A leading 0 introduces a command, so such a pair would read as one.
    EXPECT_NE(duration, 0) << "a frame pair never has duration 0";
    return raw({duration, frame});
}

AnimScript& AnimScript::command(uint8_t number, std::initializer_list<uint8_t> operands) {
    bytes_.push_back(0);
    bytes_.push_back(number);
    bytes_.insert(bytes_.end(), operands.begin(), operands.end());
    return *this;
}

AnimScript& AnimScript::raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

AnimScript& AnimScript::align() {
    while (here() % 4 != 0) bytes_.push_back(0);
    return *this;
}

AnimScript& AnimScript::word(uint32_t value) {
    align();
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(value >> shift));
    return *this;
}

AnimScript& AnimScript::word_to(const std::string& label) {
    // Aligning first makes the noted offset that of the word itself, not of padding before it.
    align();
    label_words_.emplace_back(bytes_.size(), label);
    return word(0);
}

AnimScript& AnimScript::label(const std::string& name) {
    // Takes the address before any padding; call align() first when a word follows.
    labels_[name] = here();
    return *this;
}

uint32_t AnimScript::at(const std::string& label) const {
    auto it = labels_.find(label);
    EXPECT_NE(it, labels_.end()) << "no label " << label;
    return it == labels_.end() ? 0 : it->second;
}

std::vector<uint8_t> AnimScript::bytes() const {
    // Patches a copy, so the script can still grow afterwards.
    std::vector<uint8_t> out = bytes_;
    for (const auto& [offset, label] : label_words_) {
        const uint32_t a = at(label);
        for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(a >> (24 - 8 * i));
    }
    return out;
}

uint32_t AnimScript::plant(uint8_t* rdram) const {
    const std::vector<uint8_t> out = bytes();
    for (std::size_t i = 0; i < out.size(); ++i) {
        dedara::sb(rdram, static_cast<int32_t>(base_ + static_cast<uint32_t>(i)), out[i]);
    }
    return base_;
}

}  // namespace testkit
