#pragma once
// Builder of animation scripts for tests: frame pairs (duration, frame), commands (0, the
// command number, operand bytes), address words at the next 4-byte boundary, and labels
// that pairs of jump commands and address words can name before they are placed.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace testkit {

class AnimScript {
public:
    // A script that will lie at N64 address `base`.
    explicit AnimScript(uint32_t base) : base_(base) {}

    AnimScript& pair(uint8_t duration, uint8_t frame);
    AnimScript& command(uint8_t number, std::initializer_list<uint8_t> operands = {});
    AnimScript& raw(std::initializer_list<uint8_t> bytes);
    // Zero bytes up to the next multiple of four.
    AnimScript& align();
    // A 32-bit word at the next multiple of four: a value, or the address of a label.
    AnimScript& word(uint32_t value);
    AnimScript& word_to(const std::string& label);
    // Names the current position.
    AnimScript& label(const std::string& name);

    uint32_t base() const { return base_; }
    uint32_t here() const { return base_ + static_cast<uint32_t>(bytes_.size()); }
    // The address of a placed label (fails the test when there is none).
    uint32_t at(const std::string& label) const;
    // The script with every label word filled in.
    std::vector<uint8_t> bytes() const;
    // Writes the script into RDRAM at its base; returns the base.
    uint32_t plant(uint8_t* rdram) const;

private:
    uint32_t base_;
    std::vector<uint8_t> bytes_;
    std::map<std::string, uint32_t> labels_;
    std::vector<std::pair<std::size_t, std::string>> label_words_;
};

}  // namespace testkit
