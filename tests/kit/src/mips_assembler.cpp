#include "testkit/mips_assembler.h"

#include <gtest/gtest.h>

namespace testkit {

MipsAssembler& MipsAssembler::label(const std::string& name) {
    labels_[name] = here();
    return *this;
}

uint32_t MipsAssembler::address_of(const std::string& name) const {
    const auto it = labels_.find(name);
    if (it == labels_.end()) {
        ADD_FAILURE() << "no label " << name;
        return 0;
    }
    return it->second;
}

MipsAssembler& MipsAssembler::reloc(dedara::mods::RelocType type, uint16_t target_section, uint32_t target_offset,
                                    bool reference, uint32_t symbol_index) {
    dedara::mods::ContextReloc r;
    r.vram = here();
    r.type = type;
    r.target_section = target_section;
    r.target_offset = target_offset;
    r.reference_symbol = reference;
    r.symbol_index = symbol_index;
    relocs_.push_back(r);
    return *this;
}

MipsAssembler& MipsAssembler::word(uint32_t w) {
    words_.push_back(w);
    return *this;
}

MipsAssembler& MipsAssembler::branch_to(uint32_t w, const std::string& label) {
    fixups_.push_back({words_.size(), label, false});
    return word(w & 0xFFFF0000u);
}

MipsAssembler& MipsAssembler::jump_to(uint32_t op, uint32_t address) { return word(mips::j_type(op, address)); }

MipsAssembler& MipsAssembler::jump_to(uint32_t op, const std::string& label) {
    fixups_.push_back({words_.size(), label, true});
    return word(mips::j_type(op, 0));
}

std::vector<uint32_t> MipsAssembler::words() const {
    std::vector<uint32_t> out = words_;
    for (const Fixup& f : fixups_) {
        const uint32_t target = address_of(f.label);
        const uint32_t at = vram_ + 4 * static_cast<uint32_t>(f.index);
        if (f.jump) {
            out[f.index] |= (target >> 2) & 0x03FFFFFF;
        } else {
            const int64_t delta = (static_cast<int64_t>(target) - static_cast<int64_t>(at) - 4) / 4;
            out[f.index] |= static_cast<uint16_t>(delta);
        }
    }
    return out;
}

std::vector<uint32_t> MipsAssembler::stored_words() const {
    std::vector<uint32_t> out = words();
    for (uint32_t& w : out) w = __builtin_bswap32(w);
    return out;
}

std::vector<uint8_t> MipsAssembler::bytes() const {
    std::vector<uint8_t> out;
    for (uint32_t w : words()) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(w >> s));
    }
    return out;
}

uint16_t MipsModule::add_section(uint32_t vram, bool relocatable) {
    dedara::mods::ContextSection s;
    s.rom_addr = static_cast<uint32_t>(context_.rom.size());
    s.ram_addr = vram;
    s.relocatable = relocatable;
    s.name = "mod_section_" + std::to_string(context_.sections.size());
    context_.sections.push_back(s);
    context_.section_functions.emplace_back();
    return static_cast<uint16_t>(context_.sections.size() - 1);
}

std::size_t MipsModule::add_function(uint16_t section, const MipsAssembler& code, const std::string& name) {
    dedara::mods::ContextSection& s = context_.sections.at(section);
    if (s.size == 0) s.rom_addr = static_cast<uint32_t>(context_.rom.size());
    EXPECT_EQ(code.base(), s.ram_addr + s.size) << "functions follow one another in their section";
    EXPECT_EQ(context_.rom.size(), s.rom_addr + s.size) << "sections are built one after another";
    dedara::mods::ContextFunction f;
    f.vram = code.base();
    f.rom = static_cast<uint32_t>(context_.rom.size());
    f.words = code.stored_words();
    f.name = name;
    f.section_index = section;
    const std::vector<uint8_t> bytes = code.bytes();
    context_.rom.insert(context_.rom.end(), bytes.begin(), bytes.end());
    s.size += static_cast<uint32_t>(bytes.size());
    s.relocs.insert(s.relocs.end(), code.relocs().begin(), code.relocs().end());
    const std::size_t index = context_.functions.size();
    context_.functions.push_back(std::move(f));
    context_.functions_by_vram[code.base()].push_back(index);
    context_.section_functions[section].push_back(index);
    return index;
}

void MipsModule::add_data(uint16_t section, const std::vector<uint32_t>& words) {
    dedara::mods::ContextSection& s = context_.sections.at(section);
    EXPECT_EQ(context_.rom.size(), s.rom_addr + s.size) << "sections are built one after another";
    for (uint32_t w : words) {
        for (int sh = 24; sh >= 0; sh -= 8) context_.rom.push_back(static_cast<uint8_t>(w >> sh));
    }
    s.size += 4 * static_cast<uint32_t>(words.size());
}

}  // namespace testkit
