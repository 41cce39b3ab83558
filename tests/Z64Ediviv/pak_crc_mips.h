#pragma once
// The Controller Pak check value (CRC-8, generator 0x85, over a 32-byte block and one zero
// byte, bit by bit) written in MIPS, for the live recompiler's tests and benchmarks.
#include "testkit/mips_assembler.h"

namespace testing_routines {

// contpak_crc8 in MIPS: a0 = the block; the block and one zero byte are fed bit by bit
// through an 8-bit register with generator 0x85; v0 = the check value, a0 advanced by 33.
inline testkit::MipsAssembler pak_crc8_in_mips(uint32_t vram) {
    using namespace testkit::mips;
    testkit::MipsAssembler a(vram);
    a.addiu(t0, zero, 0);  // crc
    a.addiu(t1, zero, 0);  // byte index
    a.addiu(t4, zero, 33);
    a.label("byte");
    a.word(i_type(10, at, t1, 32));  // slti at, t1, 32
    a.beq(at, zero, "bits");  // pass 32 feeds a zero byte
    a.addu(t2, zero, zero);
    a.word(i_type(36, t2, a0, 0));  // lbu t2, 0(a0)
    a.label("bits");
    a.addiu(t3, zero, 7);  // bit index
    a.label("bit");
    a.word(i_type(12, t5, t0, 0x80));  // andi t5, t0, 0x80
    a.beq(t5, zero, "no_feedback");
    a.addu(t6, zero, zero);
    a.addiu(t6, zero, 0x85);
    a.label("no_feedback");
    a.sll(t0, t0, 1);
    a.word(i_type(12, t0, t0, 0xFF));  // andi t0, t0, 0xFF
    a.word(r_type(6, t7, t3, t2));  // srlv t7, t2, t3
    a.word(i_type(12, t7, t7, 1));  // andi t7, t7, 1
    a.word(r_type(37, t0, t0, t7));  // or
    a.word(r_type(38, t0, t0, t6));  // xor
    a.addiu(t3, t3, -1);
    a.branch_to(regimm(1, t3, 0), "bit");  // bgez t3
    a.nop();
    a.addiu(t1, t1, 1);
    a.bne(t1, t4, "byte");
    a.addiu(a0, a0, 1);
    a.jr(ra);
    a.addu(v0, t0, zero);
    return a;
}

}  // namespace testing_routines
