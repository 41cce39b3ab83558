#pragma once
// A small MIPS assembler for recompiler and mod tests: instruction words from their fields,
// labels resolved at the end, relocation records for the places that carry them, and the
// result as function words of a symbol context (big-endian as the mod binary stores them).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dedara/mods/dedarailer_context.h"

namespace testkit {

namespace mips {
enum Reg : uint8_t {
    zero, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
    s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra,
};

// Instruction words from their fields.
constexpr uint32_t r_type(uint32_t funct, uint32_t rd, uint32_t rs, uint32_t rt, uint32_t sa = 0) {
    return (rs & 31) << 21 | (rt & 31) << 16 | (rd & 31) << 11 | (sa & 31) << 6 | (funct & 63);
}
constexpr uint32_t i_type(uint32_t op, uint32_t rt, uint32_t rs, uint16_t imm) {
    return (op & 63) << 26 | (rs & 31) << 21 | (rt & 31) << 16 | imm;
}
constexpr uint32_t j_type(uint32_t op, uint32_t target) { return (op & 63) << 26 | ((target >> 2) & 0x03FFFFFF); }
constexpr uint32_t regimm(uint32_t code, uint32_t rs, uint16_t imm) { return 1u << 26 | (rs & 31) << 21 | (code & 31) << 16 | imm; }
// Coprocessor moves: cop = 0 or 1, sub = the rs field (mfc 0, dmfc 1, cfc 2, mtc 4, dmtc 5, ctc 6).
constexpr uint32_t cop_move(uint32_t cop, uint32_t sub, uint32_t rt, uint32_t rd) {
    return (16 + cop) << 26 | (sub & 31) << 21 | (rt & 31) << 16 | (rd & 31) << 11;
}
// Float operation: fmt 16 single, 17 double, 20 word, 21 long.
constexpr uint32_t fp_op(uint32_t fmt, uint32_t funct, uint32_t fd, uint32_t fs, uint32_t ft = 0) {
    return 17u << 26 | (fmt & 31) << 21 | (ft & 31) << 16 | (fs & 31) << 11 | (fd & 31) << 6 | (funct & 63);
}
}  // namespace mips

class MipsAssembler {
public:
    explicit MipsAssembler(uint32_t vram) : vram_(vram) {}

    uint32_t here() const { return vram_ + 4 * static_cast<uint32_t>(words_.size()); }
    uint32_t base() const { return vram_; }
    std::size_t size() const { return words_.size(); }

    // Places a label at the next instruction.
    MipsAssembler& label(const std::string& name);
    uint32_t address_of(const std::string& name) const;

    // A relocation record for the next instruction.
    MipsAssembler& reloc(dedara::mods::RelocType type, uint16_t target_section, uint32_t target_offset,
                         bool reference = false, uint32_t symbol_index = 0);

    MipsAssembler& word(uint32_t w);
    // A branch word (opcode and registers in `w`) whose offset reaches `label`.
    MipsAssembler& branch_to(uint32_t w, const std::string& label);
    // j or jal to an address or a label.
    MipsAssembler& jump_to(uint32_t op, uint32_t address);
    MipsAssembler& jump_to(uint32_t op, const std::string& label);

    MipsAssembler& nop() { return word(0); }
    MipsAssembler& addu(int rd, int rs, int rt) { return word(mips::r_type(33, rd, rs, rt)); }
    MipsAssembler& addiu(int rt, int rs, int16_t imm) { return word(mips::i_type(9, rt, rs, static_cast<uint16_t>(imm))); }
    MipsAssembler& lui(int rt, uint16_t imm) { return word(mips::i_type(15, rt, 0, imm)); }
    MipsAssembler& lw(int rt, int16_t offset, int base) { return word(mips::i_type(35, rt, base, static_cast<uint16_t>(offset))); }
    MipsAssembler& sw(int rt, int16_t offset, int base) { return word(mips::i_type(43, rt, base, static_cast<uint16_t>(offset))); }
    MipsAssembler& sltiu(int rt, int rs, int16_t imm) { return word(mips::i_type(11, rt, rs, static_cast<uint16_t>(imm))); }
    MipsAssembler& sll(int rd, int rt, int sa) { return word(mips::r_type(0, rd, 0, rt, sa)); }
    MipsAssembler& jr(int rs) { return word(mips::r_type(8, 0, rs, 0)); }
    MipsAssembler& jalr(int rs, int rd = mips::ra) { return word(mips::r_type(9, rd, rs, 0)); }
    MipsAssembler& jal(uint32_t address) { return jump_to(3, address); }
    MipsAssembler& j(uint32_t address) { return jump_to(2, address); }
    MipsAssembler& j(const std::string& label) { return jump_to(2, label); }
    MipsAssembler& beq(int rs, int rt, const std::string& label) { return branch_to(mips::i_type(4, rt, rs, 0), label); }
    MipsAssembler& bne(int rs, int rt, const std::string& label) { return branch_to(mips::i_type(5, rt, rs, 0), label); }
    MipsAssembler& beql(int rs, int rt, const std::string& label) { return branch_to(mips::i_type(20, rt, rs, 0), label); }
    MipsAssembler& b(const std::string& label) { return beq(mips::zero, mips::zero, label); }
    MipsAssembler& bgezal(int rs, const std::string& label) { return branch_to(mips::regimm(17, rs, 0), label); }

    // The words in the CPU's order, with labels resolved; fails the test on a missing label.
    std::vector<uint32_t> words() const;
    // The words as a mod binary stores them (big-endian bytes read as host words).
    std::vector<uint32_t> stored_words() const;
    std::vector<uint8_t> bytes() const;
    const std::vector<dedara::mods::ContextReloc>& relocs() const { return relocs_; }

private:
    struct Fixup {
        std::size_t index;
        std::string label;
        bool jump;
    };
    uint32_t vram_;
    std::vector<uint32_t> words_;
    std::map<std::string, uint32_t> labels_;
    std::vector<Fixup> fixups_;
    std::vector<dedara::mods::ContextReloc> relocs_;
};

// Builds symbol contexts of mod code for recompiler tests: sections with their code image,
// functions registered by address and relocation records.
class MipsModule {
public:
    // A new section at `vram` whose contents start at the end of the code image.
    uint16_t add_section(uint32_t vram, bool relocatable = true);
    // Appends the assembled code to the section as one function (its relocations too);
    // returns the function index.
    std::size_t add_function(uint16_t section, const MipsAssembler& code, const std::string& name);
    // Appends raw big-endian data words to the section (jump tables, constants).
    void add_data(uint16_t section, const std::vector<uint32_t>& words);

    dedara::mods::DedarailerContext& context() { return context_; }

private:
    dedara::mods::DedarailerContext context_;
};

}  // namespace testkit
