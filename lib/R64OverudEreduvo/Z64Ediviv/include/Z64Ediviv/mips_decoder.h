#pragma once
// Decoder of the VR4300's instruction words (the CPU's MIPS III set with coprocessors 0
// and 1) for the live recompiler: the instruction's id, its fields, its branch or jump
// target, which general register it writes, and a text form for comments and messages.
// Two pseudo forms are decoded: beq $zero, $zero as b and subu rd, $zero, rt as negu; the
// word 0 is nop. Every other word that is not a VR4300 instruction decodes as `invalid`.
#include <cstdint>
#include <string>
#include <string_view>

namespace Z64Ediviv {

// Text layout of an instruction's operands.
enum class OperandFormat : uint8_t {
    None,       // eret
    Code,       // syscall / break code
    RdRsRt,     // addu $rd, $rs, $rt
    RdRtRs,     // sllv $rd, $rt, $rs
    RdRtSa,     // sll $rd, $rt, sa
    RdRt,       // negu $rd, $rt
    RsRt,       // mult $rs, $rt
    Rs,         // jr $rs, mthi $rs
    Rd,         // mfhi $rd
    Jalr,       // jalr $rs  or  jalr $rd, $rs
    RtRsImm,    // addiu $rt, $rs, simm
    RtRsImmU,   // andi $rt, $rs, imm
    RsImm,      // tgei $rs, simm
    RtImmU,     // lui $rt, imm
    RtMem,      // lw $rt, simm($rs)
    FtMem,      // lwc1 $ft, simm($rs)
    CacheMem,   // cache op, simm($rs)
    RsRtBranch, // beq $rs, $rt, target
    RsBranch,   // bgez $rs, target
    Branch,     // b target, bc1f target
    Jump,       // j target, jal target
    RtCop0,     // mfc0 $rt, $rd
    RtFs,       // mfc1 $rt, $fs
    RtFcr,      // cfc1 $rt, $fs (control register)
    FdFsFt,     // add.s $fd, $fs, $ft
    FdFs,       // mov.s $fd, $fs
    FsFt,       // c.eq.s $fs, $ft
};

// Decoded instruction kinds.
enum : uint16_t {
    kWritesRd = 1,
    kWritesRt = 2,
    kBranch = 4,       // conditional branches and b: a 16-bit offset target
    kJump = 8,         // j and jal: a 26-bit target
    kRegisterJump = 16,// jr and jalr
    kLikely = 32,
};

// id, mnemonic, operand format, flags
#define Z64EDIVIV_INSTRUCTIONS(X)                                      \
    X(invalid, "invalid", None, 0)                                     \
    X(nop, "nop", None, 0)                                             \
    /* special */                                                      \
    X(sll, "sll", RdRtSa, kWritesRd)                                   \
    X(srl, "srl", RdRtSa, kWritesRd)                                   \
    X(sra, "sra", RdRtSa, kWritesRd)                                   \
    X(sllv, "sllv", RdRtRs, kWritesRd)                                 \
    X(srlv, "srlv", RdRtRs, kWritesRd)                                 \
    X(srav, "srav", RdRtRs, kWritesRd)                                 \
    X(jr, "jr", Rs, kRegisterJump)                                     \
    X(jalr, "jalr", Jalr, kRegisterJump | kWritesRd)                   \
    X(syscall, "syscall", Code, 0)                                     \
    X(break_, "break", Code, 0)                                        \
    X(sync, "sync", None, 0)                                           \
    X(mfhi, "mfhi", Rd, kWritesRd)                                     \
    X(mthi, "mthi", Rs, 0)                                             \
    X(mflo, "mflo", Rd, kWritesRd)                                     \
    X(mtlo, "mtlo", Rs, 0)                                             \
    X(dsllv, "dsllv", RdRtRs, kWritesRd)                               \
    X(dsrlv, "dsrlv", RdRtRs, kWritesRd)                               \
    X(dsrav, "dsrav", RdRtRs, kWritesRd)                               \
    X(mult, "mult", RsRt, 0)                                           \
    X(multu, "multu", RsRt, 0)                                         \
    X(div, "div", RsRt, 0)                                             \
    X(divu, "divu", RsRt, 0)                                           \
    X(dmult, "dmult", RsRt, 0)                                         \
    X(dmultu, "dmultu", RsRt, 0)                                       \
    X(ddiv, "ddiv", RsRt, 0)                                           \
    X(ddivu, "ddivu", RsRt, 0)                                         \
    X(add, "add", RdRsRt, kWritesRd)                                   \
    X(addu, "addu", RdRsRt, kWritesRd)                                 \
    X(sub, "sub", RdRsRt, kWritesRd)                                   \
    X(subu, "subu", RdRsRt, kWritesRd)                                 \
    X(negu, "negu", RdRt, kWritesRd)                                   \
    X(and_, "and", RdRsRt, kWritesRd)                                  \
    X(or_, "or", RdRsRt, kWritesRd)                                    \
    X(xor_, "xor", RdRsRt, kWritesRd)                                  \
    X(nor, "nor", RdRsRt, kWritesRd)                                   \
    X(slt, "slt", RdRsRt, kWritesRd)                                   \
    X(sltu, "sltu", RdRsRt, kWritesRd)                                 \
    X(dadd, "dadd", RdRsRt, kWritesRd)                                 \
    X(daddu, "daddu", RdRsRt, kWritesRd)                               \
    X(dsub, "dsub", RdRsRt, kWritesRd)                                 \
    X(dsubu, "dsubu", RdRsRt, kWritesRd)                               \
    X(tge, "tge", RsRt, 0)                                             \
    X(tgeu, "tgeu", RsRt, 0)                                           \
    X(tlt, "tlt", RsRt, 0)                                             \
    X(tltu, "tltu", RsRt, 0)                                           \
    X(teq, "teq", RsRt, 0)                                             \
    X(tne, "tne", RsRt, 0)                                             \
    X(dsll, "dsll", RdRtSa, kWritesRd)                                 \
    X(dsrl, "dsrl", RdRtSa, kWritesRd)                                 \
    X(dsra, "dsra", RdRtSa, kWritesRd)                                 \
    X(dsll32, "dsll32", RdRtSa, kWritesRd)                             \
    X(dsrl32, "dsrl32", RdRtSa, kWritesRd)                             \
    X(dsra32, "dsra32", RdRtSa, kWritesRd)                             \
    /* regimm */                                                       \
    X(bltz, "bltz", RsBranch, kBranch)                                 \
    X(bgez, "bgez", RsBranch, kBranch)                                 \
    X(bltzl, "bltzl", RsBranch, kBranch | kLikely)                     \
    X(bgezl, "bgezl", RsBranch, kBranch | kLikely)                     \
    X(tgei, "tgei", RsImm, 0)                                          \
    X(tgeiu, "tgeiu", RsImm, 0)                                        \
    X(tlti, "tlti", RsImm, 0)                                          \
    X(tltiu, "tltiu", RsImm, 0)                                        \
    X(teqi, "teqi", RsImm, 0)                                          \
    X(tnei, "tnei", RsImm, 0)                                          \
    X(bltzal, "bltzal", RsBranch, kBranch)                             \
    X(bgezal, "bgezal", RsBranch, kBranch)                             \
    X(bltzall, "bltzall", RsBranch, kBranch | kLikely)                 \
    X(bgezall, "bgezall", RsBranch, kBranch | kLikely)                 \
    /* primary opcodes */                                              \
    X(j, "j", Jump, kJump)                                             \
    X(jal, "jal", Jump, kJump)                                         \
    X(b, "b", Branch, kBranch)                                         \
    X(beq, "beq", RsRtBranch, kBranch)                                 \
    X(bne, "bne", RsRtBranch, kBranch)                                 \
    X(blez, "blez", RsBranch, kBranch)                                 \
    X(bgtz, "bgtz", RsBranch, kBranch)                                 \
    X(addi, "addi", RtRsImm, kWritesRt)                                \
    X(addiu, "addiu", RtRsImm, kWritesRt)                              \
    X(slti, "slti", RtRsImm, kWritesRt)                                \
    X(sltiu, "sltiu", RtRsImm, kWritesRt)                              \
    X(andi, "andi", RtRsImmU, kWritesRt)                               \
    X(ori, "ori", RtRsImmU, kWritesRt)                                 \
    X(xori, "xori", RtRsImmU, kWritesRt)                               \
    X(lui, "lui", RtImmU, kWritesRt)                                   \
    X(beql, "beql", RsRtBranch, kBranch | kLikely)                     \
    X(bnel, "bnel", RsRtBranch, kBranch | kLikely)                     \
    X(blezl, "blezl", RsBranch, kBranch | kLikely)                     \
    X(bgtzl, "bgtzl", RsBranch, kBranch | kLikely)                     \
    X(daddi, "daddi", RtRsImm, kWritesRt)                              \
    X(daddiu, "daddiu", RtRsImm, kWritesRt)                            \
    X(ldl, "ldl", RtMem, kWritesRt)                                    \
    X(ldr, "ldr", RtMem, kWritesRt)                                    \
    X(lb, "lb", RtMem, kWritesRt)                                      \
    X(lh, "lh", RtMem, kWritesRt)                                      \
    X(lwl, "lwl", RtMem, kWritesRt)                                    \
    X(lw, "lw", RtMem, kWritesRt)                                      \
    X(lbu, "lbu", RtMem, kWritesRt)                                    \
    X(lhu, "lhu", RtMem, kWritesRt)                                    \
    X(lwr, "lwr", RtMem, kWritesRt)                                    \
    X(lwu, "lwu", RtMem, kWritesRt)                                    \
    X(sb, "sb", RtMem, 0)                                              \
    X(sh, "sh", RtMem, 0)                                              \
    X(swl, "swl", RtMem, 0)                                            \
    X(sw, "sw", RtMem, 0)                                              \
    X(sdl, "sdl", RtMem, 0)                                            \
    X(sdr, "sdr", RtMem, 0)                                            \
    X(swr, "swr", RtMem, 0)                                            \
    X(cache, "cache", CacheMem, 0)                                     \
    X(ll, "ll", RtMem, kWritesRt)                                      \
    X(lwc1, "lwc1", FtMem, 0)                                          \
    X(lld, "lld", RtMem, kWritesRt)                                    \
    X(ldc1, "ldc1", FtMem, 0)                                          \
    X(ld, "ld", RtMem, kWritesRt)                                      \
    X(sc, "sc", RtMem, kWritesRt)                                      \
    X(swc1, "swc1", FtMem, 0)                                          \
    X(scd, "scd", RtMem, kWritesRt)                                    \
    X(sdc1, "sdc1", FtMem, 0)                                          \
    X(sd, "sd", RtMem, 0)                                              \
    /* coprocessor 0 */                                                \
    X(mfc0, "mfc0", RtCop0, kWritesRt)                                 \
    X(dmfc0, "dmfc0", RtCop0, kWritesRt)                               \
    X(mtc0, "mtc0", RtCop0, 0)                                         \
    X(dmtc0, "dmtc0", RtCop0, 0)                                       \
    X(tlbr, "tlbr", None, 0)                                           \
    X(tlbwi, "tlbwi", None, 0)                                         \
    X(tlbwr, "tlbwr", None, 0)                                         \
    X(tlbp, "tlbp", None, 0)                                           \
    X(eret, "eret", None, 0)                                           \
    /* coprocessor 1 */                                                \
    X(mfc1, "mfc1", RtFs, kWritesRt)                                   \
    X(dmfc1, "dmfc1", RtFs, kWritesRt)                                 \
    X(cfc1, "cfc1", RtFcr, kWritesRt)                                  \
    X(mtc1, "mtc1", RtFs, 0)                                           \
    X(dmtc1, "dmtc1", RtFs, 0)                                         \
    X(ctc1, "ctc1", RtFcr, 0)                                          \
    X(bc1f, "bc1f", Branch, kBranch)                                   \
    X(bc1t, "bc1t", Branch, kBranch)                                   \
    X(bc1fl, "bc1fl", Branch, kBranch | kLikely)                       \
    X(bc1tl, "bc1tl", Branch, kBranch | kLikely)                       \
    Z64EDIVIV_FP_FORMAT(X, s)                                          \
    Z64EDIVIV_FP_FORMAT(X, d)                                          \
    X(cvt_s_d, "cvt.s.d", FdFs, 0)                                     \
    X(cvt_d_s, "cvt.d.s", FdFs, 0)                                     \
    X(cvt_s_w, "cvt.s.w", FdFs, 0)                                     \
    X(cvt_d_w, "cvt.d.w", FdFs, 0)                                     \
    X(cvt_s_l, "cvt.s.l", FdFs, 0)                                     \
    X(cvt_d_l, "cvt.d.l", FdFs, 0)

// The arithmetic, conversions to integers and comparisons of one float format.
#define Z64EDIVIV_FP_FORMAT(X, f)                                      \
    X(add_##f, "add." #f, FdFsFt, 0)                                   \
    X(sub_##f, "sub." #f, FdFsFt, 0)                                   \
    X(mul_##f, "mul." #f, FdFsFt, 0)                                   \
    X(div_##f, "div." #f, FdFsFt, 0)                                   \
    X(sqrt_##f, "sqrt." #f, FdFs, 0)                                   \
    X(abs_##f, "abs." #f, FdFs, 0)                                     \
    X(mov_##f, "mov." #f, FdFs, 0)                                     \
    X(neg_##f, "neg." #f, FdFs, 0)                                     \
    X(round_l_##f, "round.l." #f, FdFs, 0)                             \
    X(trunc_l_##f, "trunc.l." #f, FdFs, 0)                             \
    X(ceil_l_##f, "ceil.l." #f, FdFs, 0)                               \
    X(floor_l_##f, "floor.l." #f, FdFs, 0)                             \
    X(round_w_##f, "round.w." #f, FdFs, 0)                             \
    X(trunc_w_##f, "trunc.w." #f, FdFs, 0)                             \
    X(ceil_w_##f, "ceil.w." #f, FdFs, 0)                               \
    X(floor_w_##f, "floor.w." #f, FdFs, 0)                             \
    X(cvt_w_##f, "cvt.w." #f, FdFs, 0)                                 \
    X(cvt_l_##f, "cvt.l." #f, FdFs, 0)                                 \
    X(c_f_##f, "c.f." #f, FsFt, 0)                                     \
    X(c_un_##f, "c.un." #f, FsFt, 0)                                   \
    X(c_eq_##f, "c.eq." #f, FsFt, 0)                                   \
    X(c_ueq_##f, "c.ueq." #f, FsFt, 0)                                 \
    X(c_olt_##f, "c.olt." #f, FsFt, 0)                                 \
    X(c_ult_##f, "c.ult." #f, FsFt, 0)                                 \
    X(c_ole_##f, "c.ole." #f, FsFt, 0)                                 \
    X(c_ule_##f, "c.ule." #f, FsFt, 0)                                 \
    X(c_sf_##f, "c.sf." #f, FsFt, 0)                                   \
    X(c_ngle_##f, "c.ngle." #f, FsFt, 0)                               \
    X(c_seq_##f, "c.seq." #f, FsFt, 0)                                 \
    X(c_ngl_##f, "c.ngl." #f, FsFt, 0)                                 \
    X(c_lt_##f, "c.lt." #f, FsFt, 0)                                   \
    X(c_nge_##f, "c.nge." #f, FsFt, 0)                                 \
    X(c_le_##f, "c.le." #f, FsFt, 0)                                   \
    X(c_ngt_##f, "c.ngt." #f, FsFt, 0)

enum class InstrId : uint16_t {
#define Z64EDIVIV_ID(id, name, format, flags) id,
    Z64EDIVIV_INSTRUCTIONS(Z64EDIVIV_ID)
#undef Z64EDIVIV_ID
    count
};
inline constexpr std::size_t kInstrIdCount = static_cast<std::size_t>(InstrId::count);

struct Instruction {
    uint32_t word = 0;  // the instruction word in the CPU's order
    uint32_t vram = 0;  // its address
    InstrId id = InstrId::invalid;

    int rs() const { return static_cast<int>((word >> 21) & 31); }
    int rt() const { return static_cast<int>((word >> 16) & 31); }
    int rd() const { return static_cast<int>((word >> 11) & 31); }
    int sa() const { return static_cast<int>((word >> 6) & 31); }
    int fs() const { return rd(); }
    int ft() const { return rt(); }
    int fd() const { return sa(); }
    int cop0_register() const { return rd(); }
    int fp_control_register() const { return fs(); }
    uint16_t imm16() const { return static_cast<uint16_t>(word); }
    int32_t simm16() const { return static_cast<int16_t>(word); }
    uint32_t code() const { return (word >> 6) & 0xFFFFF; }  // syscall and break

    uint16_t flags() const;
    bool is_branch() const { return (flags() & kBranch) != 0; }
    bool is_jump() const { return (flags() & kJump) != 0; }
    bool is_register_jump() const { return (flags() & kRegisterJump) != 0; }
    bool has_delay_slot() const { return (flags() & (kBranch | kJump | kRegisterJump)) != 0; }
    bool is_likely() const { return (flags() & kLikely) != 0; }
    bool writes_rd() const { return (flags() & kWritesRd) != 0; }
    bool writes_rt() const { return (flags() & kWritesRt) != 0; }

    // The target of a branch (address of the delay slot plus the scaled offset) or of j and
    // jal (the delay slot's 256 MiB region with the scaled index).
    uint32_t branch_target() const { return vram + 4 + static_cast<uint32_t>(simm16() * 4); }
    uint32_t jump_target() const { return ((vram + 4) & 0xF0000000u) | ((word & 0x03FFFFFFu) << 2); }
    uint32_t target() const { return is_jump() ? jump_target() : branch_target(); }
};

// `word` in the CPU's order (a big-endian instruction word read as a number).
Instruction decode_instruction(uint32_t word, uint32_t vram);

std::string_view instruction_name(InstrId id);
OperandFormat instruction_format(InstrId id);

// "addiu $sp, $sp, -0x18", "lw $t0, 0x10($sp)", "beq $a0, $zero, 0x80001020". With
// `target_text`, the target of a branch or jump is written as that text instead.
std::string instruction_text(const Instruction& instr, std::string_view target_text = {});

// The decoder's pseudo-instruction forms are fixed (b and negu decoded; beqz, bnez, move,
// not and bal decoded as their base instructions), so setting them up changes nothing.
void configure_mips_decoder();
// Installs `configure_mips_decoder` as the runtime's decoder set-up. Only the tests call
// this: with the forms fixed, the program's start has nothing to set up.
void install_mips_decoder_setup();

}  // namespace Z64Ediviv
