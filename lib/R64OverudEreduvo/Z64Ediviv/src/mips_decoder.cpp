/*
 * Turns a 32-bit MIPS instruction word into an InstrId and prints decoded instructions as assembly
 * text. decode_instruction calls decode_id, which picks a constant table by the primary opcode and
 * goes on to a second table or a coprocessor helper where the opcode alone does not settle the
 * instruction. The id then indexes kIdInfo for the name, operand format and flags, and
 * instruction_text uses the format to choose which fields to print and in what order. Decoding
 * changes no shared state, so calls may come in any order.
 */
#include "Z64Ediviv/mips_decoder.h"

#include <array>

#include <fmt/format.h>

#include "dedara/mods.h"

namespace Z64Ediviv {

namespace {

// The format decides in instruction_text which register and immediate fields are read. name is a
// view, so it has to refer to text that outlives the table, such as a string literal.
struct IdInfo {
    std::string_view name;
    OperandFormat format;
    uint16_t flags;
};

// Rows are found by the numeric value of InstrId, so the instruction list must expand in the same
// order as the enumerators. Extra rows would fail to compile, while a short list would leave empty
// rows at the end.
constexpr std::array<IdInfo, kInstrIdCount> kIdInfo = {{
#define Z64EDIVIV_INFO(id, name, format, flags) {name, OperandFormat::format, static_cast<uint16_t>(flags)},
    Z64EDIVIV_INSTRUCTIONS(Z64EDIVIV_INFO)
#undef Z64EDIVIV_INFO
}};

using I = InstrId;
// Stands for an unassigned encoding, so that the tables below keep one entry per bit pattern.
// Removing an x would shift the entries after it onto wrong encodings.
constexpr I x = I::invalid;

// Primary opcodes (bits 31..26); 0, 1, 16 and 17 are decoded further.
constexpr std::array<I, 64> kOpcode = {
    x,      x,      I::j,    I::jal,  I::beq,  I::bne,    I::blez,  I::bgtz,    // 0
    I::addi, I::addiu, I::slti, I::sltiu, I::andi, I::ori, I::xori, I::lui,     // 8
    x,      x,      x,       x,       I::beql, I::bnel,   I::blezl, I::bgtzl,   // 16
    I::daddi, I::daddiu, I::ldl, I::ldr, x,     x,        x,        x,          // 24
    I::lb,  I::lh,  I::lwl,  I::lw,   I::lbu,  I::lhu,    I::lwr,   I::lwu,     // 32
    I::sb,  I::sh,  I::swl,  I::sw,   I::sdl,  I::sdr,    I::swr,   I::cache,   // 40
    I::ll,  I::lwc1, x,      x,       I::lld,  I::ldc1,   x,        I::ld,      // 48
    I::sc,  I::swc1, x,      x,       I::scd,  I::sdc1,   x,        I::sd,      // 56
};

// SPECIAL functions (bits 5..0).
constexpr std::array<I, 64> kSpecial = {
    I::sll,  x,       I::srl,  I::sra,   I::sllv,   x,         I::srlv,  I::srav,    // 0
    I::jr,   I::jalr, x,       x,        I::syscall, I::break_, x,       I::sync,    // 8
    I::mfhi, I::mthi, I::mflo, I::mtlo,  I::dsllv,  x,         I::dsrlv, I::dsrav,   // 16
    I::mult, I::multu, I::div, I::divu,  I::dmult,  I::dmultu, I::ddiv,  I::ddivu,   // 24
    I::add,  I::addu, I::sub,  I::subu,  I::and_,   I::or_,    I::xor_,  I::nor,     // 32
    x,       x,       I::slt,  I::sltu,  I::dadd,   I::daddu,  I::dsub,  I::dsubu,   // 40
    I::tge,  I::tgeu, I::tlt,  I::tltu,  I::teq,    x,         I::tne,   x,          // 48
    I::dsll, x,       I::dsrl, I::dsra,  I::dsll32, x,         I::dsrl32, I::dsra32, // 56
};

// REGIMM (bits 20..16).
constexpr std::array<I, 32> kRegimm = {
    I::bltz,   I::bgez,   I::bltzl,   I::bgezl,   x,       x, x,       x,  // 0
    I::tgei,   I::tgeiu,  I::tlti,    I::tltiu,   I::teqi, x, I::tnei, x,  // 8
    I::bltzal, I::bgezal, I::bltzall, I::bgezall, x,       x, x,       x,  // 16
    x,         x,         x,          x,          x,       x, x,       x,  // 24
};

// Float operations by function (bits 5..0) for the single and double formats.
#define Z64EDIVIV_FP_TABLE(f, cvt_s, cvt_d)                                                          \
    {I::add_##f,   I::sub_##f,    I::mul_##f,   I::div_##f,    I::sqrt_##f,   I::abs_##f,            \
     I::mov_##f,   I::neg_##f,    I::round_l_##f, I::trunc_l_##f, I::ceil_l_##f, I::floor_l_##f,     \
     I::round_w_##f, I::trunc_w_##f, I::ceil_w_##f, I::floor_w_##f, x, x, x, x, x, x, x, x,          \
     x, x, x, x, x, x, x, x,                                                                         \
     cvt_s,        cvt_d,         x,            x,             I::cvt_w_##f,  I::cvt_l_##f,          \
     x, x, x, x, x, x, x, x, x, x,                                                                   \
     I::c_f_##f,   I::c_un_##f,   I::c_eq_##f,  I::c_ueq_##f,  I::c_olt_##f,  I::c_ult_##f,          \
     I::c_ole_##f, I::c_ule_##f,  I::c_sf_##f,  I::c_ngle_##f, I::c_seq_##f,  I::c_ngl_##f,          \
     I::c_lt_##f,  I::c_nge_##f,  I::c_le_##f,  I::c_ngt_##f}
// Slot 32 converts to single and slot 33 to double. A format has no conversion to itself, so the
// single table leaves slot 32 invalid and the double table slot 33.
constexpr std::array<I, 64> kFpSingle = Z64EDIVIV_FP_TABLE(s, x, I::cvt_d_s);
constexpr std::array<I, 64> kFpDouble = Z64EDIVIV_FP_TABLE(d, I::cvt_s_d, x);
#undef Z64EDIVIV_FP_TABLE

// Bits 25..21 name the register moves; anything else needs bit 25 set and is told apart by the low
// six bits. For 0x42000018 bits 25..21 are 16, so no move matches, bit 25 is set and the low bits
// are 24, which gives eret.
I decode_cop0(uint32_t word) {
    switch ((word >> 21) & 31) {
        case 0: return I::mfc0;
        case 1: return I::dmfc0;
        case 4: return I::mtc0;
        case 5: return I::dmtc0;
        default: break;
    }
    if ((word & (1u << 25)) == 0) return x;
    switch (word & 63) {
        case 1: return I::tlbr;
        case 2: return I::tlbwi;
        case 6: return I::tlbwr;
        case 8: return I::tlbp;
        case 24: return I::eret;
        default: return x;
    }
}

// Bits 25..21 select a register move, a condition branch or the number format of an operation. For
// 0x46800020 the format is 20 and the low bits are 32, so the result is cvt_s_w. Formats 20 and 21
// have integer sources, and just their conversions to single and double are decoded.
I decode_cop1(uint32_t word) {
    const uint32_t funct = word & 63;
    switch ((word >> 21) & 31) {
        case 0: return I::mfc1;
        case 1: return I::dmfc1;
        case 2: return I::cfc1;
        case 4: return I::mtc1;
        case 5: return I::dmtc1;
        case 6: return I::ctc1;
        case 8:
            switch ((word >> 16) & 31) {
                case 0: return I::bc1f;
                case 1: return I::bc1t;
                case 2: return I::bc1fl;
                case 3: return I::bc1tl;
                default: return x;
            }
        case 16: return kFpSingle[funct];
        case 17: return kFpDouble[funct];
        case 20: return funct == 32 ? I::cvt_s_w : funct == 33 ? I::cvt_d_w : x;
        case 21: return funct == 32 ? I::cvt_s_l : funct == 33 ? I::cvt_d_l : x;
        default: return x;
    }
}

I decode_id(uint32_t word) {
    // The all-zero word would otherwise come out of kSpecial as sll with $zero operands, so it is
    // caught first.
    if (word == 0) return I::nop;
    const uint32_t opcode = word >> 26;
    switch (opcode) {
        case 0: {
            const I id = kSpecial[word & 63];
            // A subtraction from $zero is a negation. 0x00041023 has 35 in its low six bits and 0
            // in bits 25..21, so it becomes negu with Rt 4 and Rd 2 instead of subu.
            if (id == I::subu && ((word >> 21) & 31) == 0) return I::negu;
            return id;
        }
        case 1: return kRegimm[(word >> 16) & 31];
        case 4:
            // Bits 25..16 hold both register numbers, so one mask tests Rs and Rt together:
            // 0x10000003 is b, while 0x10400003, with Rs 2, stays beq.
            if (((word >> 16) & 0x3FF) == 0) return I::b;  // beq $zero, $zero
            return I::beq;
        case 16: return decode_cop0(word);
        case 17: return decode_cop1(word);
        default: return kOpcode[opcode];
    }
}

constexpr std::array<std::string_view, 32> kGprNames = {
    "$zero", "$at", "$v0", "$v1", "$a0", "$a1", "$a2", "$a3", "$t0", "$t1", "$t2",
    "$t3",   "$t4", "$t5", "$t6", "$t7", "$s0", "$s1", "$s2", "$s3", "$s4", "$s5",
    "$s6",   "$s7", "$t8", "$t9", "$k0", "$k1", "$gp", "$sp", "$fp", "$ra"};

// Puts the sign before the prefix, so -8 gives -0x8. The value is widened to 64 bits before
// negation because the lowest int32_t has no positive counterpart in 32 bits.
std::string signed_hex(int32_t v) {
    if (v < 0) return fmt::format("-0x{:X}", -static_cast<int64_t>(v));
    return fmt::format("0x{:X}", v);
}

}  // namespace

// Indexes without a range test, unlike the two lookups below, so id must be a value that has a row
// in kIdInfo.
uint16_t Instruction::flags() const { return kIdInfo[static_cast<std::size_t>(id)].flags; }

Instruction decode_instruction(uint32_t word, uint32_t vram) { return Instruction{word, vram, decode_id(word)}; }

std::string_view instruction_name(InstrId id) {
    const auto i = static_cast<std::size_t>(id);
    return i < kIdInfo.size() ? kIdInfo[i].name : std::string_view("invalid");
}

OperandFormat instruction_format(InstrId id) {
    const auto i = static_cast<std::size_t>(id);
    return i < kIdInfo.size() ? kIdInfo[i].format : OperandFormat::None;
}

// A non-empty target_text replaces the numeric branch or jump target, which lets the caller print
// its own label names. An undecoded word is printed as a .word directive, so the listing still
// holds its bits.
std::string instruction_text(const Instruction& in, std::string_view target_text) {
    const std::string_view name = instruction_name(in.id);
    if (in.id == I::invalid) return fmt::format(".word 0x{:08X}", in.word);
    auto gpr = [](int r) { return kGprNames[static_cast<std::size_t>(r & 31)]; };
    const std::string target = target_text.empty() ? fmt::format("0x{:08X}", in.target()) : std::string(target_text);
    switch (instruction_format(in.id)) {
        case OperandFormat::None: return std::string(name);
        case OperandFormat::Code:
            return in.code() == 0 ? std::string(name) : fmt::format("{} 0x{:X}", name, in.code());
        case OperandFormat::RdRsRt: return fmt::format("{} {}, {}, {}", name, gpr(in.rd()), gpr(in.rs()), gpr(in.rt()));
        case OperandFormat::RdRtRs: return fmt::format("{} {}, {}, {}", name, gpr(in.rd()), gpr(in.rt()), gpr(in.rs()));
        case OperandFormat::RdRtSa: return fmt::format("{} {}, {}, {}", name, gpr(in.rd()), gpr(in.rt()), in.sa());
        case OperandFormat::RdRt: return fmt::format("{} {}, {}", name, gpr(in.rd()), gpr(in.rt()));
        case OperandFormat::RsRt: return fmt::format("{} {}, {}", name, gpr(in.rs()), gpr(in.rt()));
        case OperandFormat::Rs: return fmt::format("{} {}", name, gpr(in.rs()));
        case OperandFormat::Rd: return fmt::format("{} {}", name, gpr(in.rd()));
        case OperandFormat::Jalr:
            // Register 31 is the usual link register and is left out of the text, so Rd 31 with Rs
            // 25 prints just $t9 after the name.
            if (in.rd() == 31) return fmt::format("{} {}", name, gpr(in.rs()));
            return fmt::format("{} {}, {}", name, gpr(in.rd()), gpr(in.rs()));
        case OperandFormat::RtRsImm:
            return fmt::format("{} {}, {}, {}", name, gpr(in.rt()), gpr(in.rs()), signed_hex(in.simm16()));
        case OperandFormat::RtRsImmU:
            return fmt::format("{} {}, {}, 0x{:X}", name, gpr(in.rt()), gpr(in.rs()), in.imm16());
        case OperandFormat::RsImm: return fmt::format("{} {}, {}", name, gpr(in.rs()), signed_hex(in.simm16()));
        case OperandFormat::RtImmU: return fmt::format("{} {}, 0x{:X}", name, gpr(in.rt()), in.imm16());
        case OperandFormat::RtMem:
            return fmt::format("{} {}, {}({})", name, gpr(in.rt()), signed_hex(in.simm16()), gpr(in.rs()));
        case OperandFormat::FtMem:
            return fmt::format("{} $f{}, {}({})", name, in.ft(), signed_hex(in.simm16()), gpr(in.rs()));
        // The Rt bits of a cache instruction hold an operation code, not a register, so they print
        // as a number.
        case OperandFormat::CacheMem:
            return fmt::format("{} 0x{:X}, {}({})", name, in.rt(), signed_hex(in.simm16()), gpr(in.rs()));
        case OperandFormat::RsRtBranch: return fmt::format("{} {}, {}, {}", name, gpr(in.rs()), gpr(in.rt()), target);
        case OperandFormat::RsBranch: return fmt::format("{} {}, {}", name, gpr(in.rs()), target);
        case OperandFormat::Branch:
        case OperandFormat::Jump: return fmt::format("{} {}", name, target);
        case OperandFormat::RtCop0: return fmt::format("{} {}, ${}", name, gpr(in.rt()), in.cop0_register());
        case OperandFormat::RtFs: return fmt::format("{} {}, $f{}", name, gpr(in.rt()), in.fs());
        case OperandFormat::RtFcr: return fmt::format("{} {}, ${}", name, gpr(in.rt()), in.fp_control_register());
        case OperandFormat::FdFsFt: return fmt::format("{} $f{}, $f{}, $f{}", name, in.fd(), in.fs(), in.ft());
        case OperandFormat::FdFs: return fmt::format("{} $f{}, $f{}", name, in.fd(), in.fs());
        case OperandFormat::FsFt: return fmt::format("{} $f{}, $f{}", name, in.fs(), in.ft());
    }
    return std::string(name);
}

// Empty because decoding reads constant tables and holds no options that would need resetting.
void configure_mips_decoder() {}

void install_mips_decoder_setup() { dedara::set_decoder_options_reset(&configure_mips_decoder); }

}  // namespace Z64Ediviv
