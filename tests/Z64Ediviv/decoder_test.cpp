// Decoder rows against hand-encoded instruction words: the id and the text form of every
// instruction the translators recognise, the fields they read, the pseudo forms and the
// words that are no instruction.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Z64Ediviv/mips_decoder.h"
#include "Z64Ediviv/operation_tables.h"
#include "dedara/mods.h"

namespace Z64Ediviv {
namespace {

// Feeds raw 32-bit instruction words to decode_instruction and checks what comes back: the id, the
// register and immediate accessors, the write and branch predicates and the printed text. One loop
// walks a table of words, further tests pick words that pin down a single decoding rule, and a
// closing pass runs pseudo-random words through the same path. The table is decoded at the fixed
// address below, because branch and jump targets depend on the instruction's address as well as
// its word. The tests are independent of each other, except that one changes set-up held by the
// runtime and resets it before it ends.
constexpr uint32_t kVram = 0x80001000u;

// One expected decoding. A new row needs its word encoded independently of the decoder, since text
// copied from the decoder's own output would only confirm what it already does.
struct Row {
    // The opcode is in the top six bits. 0x27BDFFE8 >> 26 is 9, which is addiu.
    uint32_t word;
    // Compared with the name of the id alone, so it stays "beq" even where the text shows $zero as
    // the second register.
    const char* name;
    // Spacing, number base and operand order all count. The same bits 0xFFFF print as 0xFFFF for
    // andi but as -0x1 for sltiu, whose immediate is sign-extended. Shift amounts print in decimal
    // as the raw field, so dsll32 with field 1 shows 1 although it shifts by 33. Variable shifts
    // print the value before the count, that is rd, rt, rs. jalr leaves out its destination when
    // that is $ra and shows it otherwise, as in the $fp row.
    const char* text;
};

// Words encoded by hand from the VR4300 manual's field layouts (branch offset 4 reaches
// 0x80001014 from 0x80001000).
constexpr Row kRows[] = {
    {0x00000000u, "nop", "nop"},
    {0x012A4021u, "addu", "addu $t0, $t1, $t2"},
    {0x012A4020u, "add", "add $t0, $t1, $t2"},
    {0x2128FFF0u, "addi", "addi $t0, $t1, -0x10"},
    {0x27BDFFE8u, "addiu", "addiu $sp, $sp, -0x18"},
    {0x00051023u, "negu", "negu $v0, $a1"},
    {0x00851023u, "subu", "subu $v0, $a0, $a1"},
    {0x00851022u, "sub", "sub $v0, $a0, $a1"},
    {0x0085102Du, "daddu", "daddu $v0, $a0, $a1"},
    {0x0085102Cu, "dadd", "dadd $v0, $a0, $a1"},
    {0x60827FFFu, "daddi", "daddi $v0, $a0, 0x7FFF"},
    {0x64820001u, "daddiu", "daddiu $v0, $a0, 0x1"},
    {0x0085102Fu, "dsubu", "dsubu $v0, $a0, $a1"},
    {0x0085102Eu, "dsub", "dsub $v0, $a0, $a1"},
    {0x00851024u, "and", "and $v0, $a0, $a1"},
    {0x00801025u, "or", "or $v0, $a0, $zero"},
    {0x00851027u, "nor", "nor $v0, $a0, $a1"},
    {0x00851026u, "xor", "xor $v0, $a0, $a1"},
    {0x3082FFFFu, "andi", "andi $v0, $a0, 0xFFFF"},
    {0x34828000u, "ori", "ori $v0, $a0, 0x8000"},
    {0x38820012u, "xori", "xori $v0, $a0, 0x12"},
    {0x00851004u, "sllv", "sllv $v0, $a1, $a0"},
    {0x00851014u, "dsllv", "dsllv $v0, $a1, $a0"},
    {0x00851006u, "srlv", "srlv $v0, $a1, $a0"},
    {0x00851016u, "dsrlv", "dsrlv $v0, $a1, $a0"},
    {0x00851007u, "srav", "srav $v0, $a1, $a0"},
    {0x00851017u, "dsrav", "dsrav $v0, $a1, $a0"},
    {0x000510C0u, "sll", "sll $v0, $a1, 3"},
    {0x000517F8u, "dsll", "dsll $v0, $a1, 31"},
    {0x0005107Cu, "dsll32", "dsll32 $v0, $a1, 1"},
    {0x00051102u, "srl", "srl $v0, $a1, 4"},
    {0x0005113Au, "dsrl", "dsrl $v0, $a1, 4"},
    {0x0005113Eu, "dsrl32", "dsrl32 $v0, $a1, 4"},
    {0x00051043u, "sra", "sra $v0, $a1, 1"},
    {0x0005107Bu, "dsra", "dsra $v0, $a1, 1"},
    {0x0005107Fu, "dsra32", "dsra32 $v0, $a1, 1"},
    {0x0085102Au, "slt", "slt $v0, $a0, $a1"},
    {0x0085102Bu, "sltu", "sltu $v0, $a0, $a1"},
    {0x2882FFFFu, "slti", "slti $v0, $a0, -0x1"},
    {0x2C82FFFFu, "sltiu", "sltiu $v0, $a0, -0x1"},
    {0x46062080u, "add.s", "add.s $f2, $f4, $f6"},
    {0x46262080u, "add.d", "add.d $f2, $f4, $f6"},
    {0x46062081u, "sub.s", "sub.s $f2, $f4, $f6"},
    {0x46262081u, "sub.d", "sub.d $f2, $f4, $f6"},
    {0x46062082u, "mul.s", "mul.s $f2, $f4, $f6"},
    {0x46262082u, "mul.d", "mul.d $f2, $f4, $f6"},
    {0x46062083u, "div.s", "div.s $f2, $f4, $f6"},
    {0x46262083u, "div.d", "div.d $f2, $f4, $f6"},
    {0x46062030u, "c.f.s", "c.f.s $f4, $f6"},
    {0x46262030u, "c.f.d", "c.f.d $f4, $f6"},
    {0x46062031u, "c.un.s", "c.un.s $f4, $f6"},
    {0x46262031u, "c.un.d", "c.un.d $f4, $f6"},
    {0x46062032u, "c.eq.s", "c.eq.s $f4, $f6"},
    {0x46262032u, "c.eq.d", "c.eq.d $f4, $f6"},
    {0x46062033u, "c.ueq.s", "c.ueq.s $f4, $f6"},
    {0x46262033u, "c.ueq.d", "c.ueq.d $f4, $f6"},
    {0x46062034u, "c.olt.s", "c.olt.s $f4, $f6"},
    {0x46262034u, "c.olt.d", "c.olt.d $f4, $f6"},
    {0x46062035u, "c.ult.s", "c.ult.s $f4, $f6"},
    {0x46262035u, "c.ult.d", "c.ult.d $f4, $f6"},
    {0x46062036u, "c.ole.s", "c.ole.s $f4, $f6"},
    {0x46262036u, "c.ole.d", "c.ole.d $f4, $f6"},
    {0x46062037u, "c.ule.s", "c.ule.s $f4, $f6"},
    {0x46262037u, "c.ule.d", "c.ule.d $f4, $f6"},
    {0x46062038u, "c.sf.s", "c.sf.s $f4, $f6"},
    {0x46262038u, "c.sf.d", "c.sf.d $f4, $f6"},
    {0x46062039u, "c.ngle.s", "c.ngle.s $f4, $f6"},
    {0x46262039u, "c.ngle.d", "c.ngle.d $f4, $f6"},
    {0x4606203Au, "c.seq.s", "c.seq.s $f4, $f6"},
    {0x4626203Au, "c.seq.d", "c.seq.d $f4, $f6"},
    {0x4606203Bu, "c.ngl.s", "c.ngl.s $f4, $f6"},
    {0x4626203Bu, "c.ngl.d", "c.ngl.d $f4, $f6"},
    {0x4606203Cu, "c.lt.s", "c.lt.s $f4, $f6"},
    {0x4626203Cu, "c.lt.d", "c.lt.d $f4, $f6"},
    {0x4606203Du, "c.nge.s", "c.nge.s $f4, $f6"},
    {0x4626203Du, "c.nge.d", "c.nge.d $f4, $f6"},
    {0x4606203Eu, "c.le.s", "c.le.s $f4, $f6"},
    {0x4626203Eu, "c.le.d", "c.le.d $f4, $f6"},
    {0x4606203Fu, "c.ngt.s", "c.ngt.s $f4, $f6"},
    {0x4626203Fu, "c.ngt.d", "c.ngt.d $f4, $f6"},
    {0xDFA80010u, "ld", "ld $t0, 0x10($sp)"},
    {0x8FA80010u, "lw", "lw $t0, 0x10($sp)"},
    {0x9FA80010u, "lwu", "lwu $t0, 0x10($sp)"},
    {0x87A80010u, "lh", "lh $t0, 0x10($sp)"},
    {0x97A80010u, "lhu", "lhu $t0, 0x10($sp)"},
    {0x83A80010u, "lb", "lb $t0, 0x10($sp)"},
    {0x93A80010u, "lbu", "lbu $t0, 0x10($sp)"},
    {0x6BA80010u, "ldl", "ldl $t0, 0x10($sp)"},
    {0x6FA80010u, "ldr", "ldr $t0, 0x10($sp)"},
    {0x8BA80010u, "lwl", "lwl $t0, 0x10($sp)"},
    {0x9BA80010u, "lwr", "lwr $t0, 0x10($sp)"},
    {0xFFA80010u, "sd", "sd $t0, 0x10($sp)"},
    {0xB3A80010u, "sdl", "sdl $t0, 0x10($sp)"},
    {0xB7A80010u, "sdr", "sdr $t0, 0x10($sp)"},
    {0xAFA80010u, "sw", "sw $t0, 0x10($sp)"},
    {0xABA80010u, "swl", "swl $t0, 0x10($sp)"},
    {0xBBA80010u, "swr", "swr $t0, 0x10($sp)"},
    {0xA7A80010u, "sh", "sh $t0, 0x10($sp)"},
    {0xA3A80010u, "sb", "sb $t0, 0x10($sp)"},
    {0xC7A4FFF8u, "lwc1", "lwc1 $f4, -0x8($sp)"},
    {0xD7A40008u, "ldc1", "ldc1 $f4, 0x8($sp)"},
    {0xE7A50008u, "swc1", "swc1 $f5, 0x8($sp)"},
    {0xF7A60008u, "sdc1", "sdc1 $f6, 0x8($sp)"},
    {0x3C018001u, "lui", "lui $at, 0x8001"},
    {0x00800011u, "mthi", "mthi $a0"},
    {0x00800013u, "mtlo", "mtlo $a0"},
    {0x00001010u, "mfhi", "mfhi $v0"},
    {0x00001012u, "mflo", "mflo $v0"},
    {0x44886000u, "mtc1", "mtc1 $t0, $f12"},
    {0x44086800u, "mfc1", "mfc1 $t0, $f13"},
    {0x44A86000u, "dmtc1", "dmtc1 $t0, $f12"},
    {0x44286000u, "dmfc1", "dmfc1 $t0, $f12"},
    {0x46001006u, "mov.s", "mov.s $f0, $f2"},
    {0x46201006u, "mov.d", "mov.d $f0, $f2"},
    {0x46001007u, "neg.s", "neg.s $f0, $f2"},
    {0x46201007u, "neg.d", "neg.d $f0, $f2"},
    {0x46001005u, "abs.s", "abs.s $f0, $f2"},
    {0x46201005u, "abs.d", "abs.d $f0, $f2"},
    {0x46001004u, "sqrt.s", "sqrt.s $f0, $f2"},
    {0x46201004u, "sqrt.d", "sqrt.d $f0, $f2"},
    {0x46001008u, "round.l.s", "round.l.s $f0, $f2"},
    {0x46201008u, "round.l.d", "round.l.d $f0, $f2"},
    {0x46001009u, "trunc.l.s", "trunc.l.s $f0, $f2"},
    {0x46201009u, "trunc.l.d", "trunc.l.d $f0, $f2"},
    {0x4600100Au, "ceil.l.s", "ceil.l.s $f0, $f2"},
    {0x4620100Au, "ceil.l.d", "ceil.l.d $f0, $f2"},
    {0x4600100Bu, "floor.l.s", "floor.l.s $f0, $f2"},
    {0x4620100Bu, "floor.l.d", "floor.l.d $f0, $f2"},
    {0x4600100Cu, "round.w.s", "round.w.s $f0, $f2"},
    {0x4620100Cu, "round.w.d", "round.w.d $f0, $f2"},
    {0x4600100Du, "trunc.w.s", "trunc.w.s $f0, $f2"},
    {0x4620100Du, "trunc.w.d", "trunc.w.d $f0, $f2"},
    {0x4600100Eu, "ceil.w.s", "ceil.w.s $f0, $f2"},
    {0x4620100Eu, "ceil.w.d", "ceil.w.d $f0, $f2"},
    {0x4600100Fu, "floor.w.s", "floor.w.s $f0, $f2"},
    {0x4620100Fu, "floor.w.d", "floor.w.d $f0, $f2"},
    {0x46001024u, "cvt.w.s", "cvt.w.s $f0, $f2"},
    {0x46201024u, "cvt.w.d", "cvt.w.d $f0, $f2"},
    {0x46001025u, "cvt.l.s", "cvt.l.s $f0, $f2"},
    {0x46201025u, "cvt.l.d", "cvt.l.d $f0, $f2"},
    {0x46001021u, "cvt.d.s", "cvt.d.s $f0, $f2"},
    {0x46201020u, "cvt.s.d", "cvt.s.d $f0, $f2"},
    {0x46801020u, "cvt.s.w", "cvt.s.w $f0, $f2"},
    {0x46801021u, "cvt.d.w", "cvt.d.w $f0, $f2"},
    {0x46A01020u, "cvt.s.l", "cvt.s.l $f0, $f2"},
    {0x46A01021u, "cvt.d.l", "cvt.d.l $f0, $f2"},
    {0x10850004u, "beq", "beq $a0, $a1, 0x80001014"},
    {0x10000004u, "b", "b 0x80001014"},
    {0x10800004u, "beq", "beq $a0, $zero, 0x80001014"},
    {0x50850004u, "beql", "beql $a0, $a1, 0x80001014"},
    {0x14850004u, "bne", "bne $a0, $a1, 0x80001014"},
    {0x54850004u, "bnel", "bnel $a0, $a1, 0x80001014"},
    {0x18800004u, "blez", "blez $a0, 0x80001014"},
    {0x58800004u, "blezl", "blezl $a0, 0x80001014"},
    {0x1C800004u, "bgtz", "bgtz $a0, 0x80001014"},
    {0x5C800004u, "bgtzl", "bgtzl $a0, 0x80001014"},
    {0x04800004u, "bltz", "bltz $a0, 0x80001014"},
    {0x04810004u, "bgez", "bgez $a0, 0x80001014"},
    {0x04820004u, "bltzl", "bltzl $a0, 0x80001014"},
    {0x04830004u, "bgezl", "bgezl $a0, 0x80001014"},
    {0x04900004u, "bltzal", "bltzal $a0, 0x80001014"},
    {0x04910004u, "bgezal", "bgezal $a0, 0x80001014"},
    {0x04920004u, "bltzall", "bltzall $a0, 0x80001014"},
    {0x04930004u, "bgezall", "bgezall $a0, 0x80001014"},
    {0x0411FFFFu, "bgezal", "bgezal $zero, 0x80001000"},
    {0x45000004u, "bc1f", "bc1f 0x80001014"},
    {0x45010004u, "bc1t", "bc1t 0x80001014"},
    {0x45020004u, "bc1fl", "bc1fl 0x80001014"},
    {0x45030004u, "bc1tl", "bc1tl 0x80001014"},
    {0x08000800u, "j", "j 0x80002000"},
    {0x0C000800u, "jal", "jal 0x80002000"},
    {0x03E00008u, "jr", "jr $ra"},
    {0x0320F809u, "jalr", "jalr $t9"},
    {0x0320F009u, "jalr", "jalr $fp, $t9"},
    {0x00850018u, "mult", "mult $a0, $a1"},
    {0x00850019u, "multu", "multu $a0, $a1"},
    {0x0085001Au, "div", "div $a0, $a1"},
    {0x0085001Bu, "divu", "divu $a0, $a1"},
    {0x0085001Cu, "dmult", "dmult $a0, $a1"},
    {0x0085001Du, "dmultu", "dmultu $a0, $a1"},
    {0x0085001Eu, "ddiv", "ddiv $a0, $a1"},
    {0x0085001Fu, "ddivu", "ddivu $a0, $a1"},
    {0x0000000Cu, "syscall", "syscall"},
    {0x000001CDu, "break", "break 0x7"},
    {0x40086000u, "mfc0", "mfc0 $t0, $12"},
    {0x40886000u, "mtc0", "mtc0 $t0, $12"},
    {0x4448F800u, "cfc1", "cfc1 $t0, $31"},
    {0x44C8F800u, "ctc1", "ctc1 $t0, $31"},
    {0x0000000Fu, "sync", "sync"},
    {0x42000018u, "eret", "eret"},
    {0xBC990000u, "cache", "cache 0x19, 0x0($a0)"},
};

// Name and text are checked separately, so a failure tells whether the wrong instruction was
// chosen or only its operands were printed wrongly.
TEST(MipsDecoderTest, EveryRowDecodesToItsIdAndText) {
    for (const Row& row : kRows) {
        // The address reaches the text through the targets: offset 4 gives 0x80001000 + 4 + 4 * 4
        // = 0x80001014, and jump index 0x800 gives 0x2000 under the upper bits 0x80000000.
        // Changing the address means changing the text of those rows.
        const Instruction in = decode_instruction(row.word, kVram);
        // On failure the word is shown in hex, so that it can be found in the table.
        EXPECT_EQ(instruction_name(in.id), row.name) << std::hex << row.word;
        EXPECT_EQ(instruction_text(in), row.text) << std::hex << row.word;
    }
    // An id past the last instruction has no name or operands of its own.
    EXPECT_EQ(instruction_name(InstrId::count), "invalid");
    // None must hold here too, so that code which switches on the format reads no operand fields
    // for such an id.
    EXPECT_EQ(instruction_format(InstrId::count), OperandFormat::None);
}

// Checks the accessors directly, because a text comparison cannot show the signed and unsigned
// readings of one immediate, or which address a jump takes its upper bits from.
TEST(MipsDecoderTest, FieldsImmediatesAndTargets) {
    // addiu $sp, $sp, -0x18
    Instruction in = decode_instruction(0x27BDFFE8u, kVram);
    // The first word uses $sp as both source and destination, so rs and rt each read 29.
    EXPECT_EQ(in.id, InstrId::addiu);
    EXPECT_EQ(in.rs(), 29);
    EXPECT_EQ(in.rt(), 29);
    // The same sixteen bits are read both ways: unsigned they are 0xFFE8 or 65512, and signed they
    // are 65512 - 65536 = -24.
    EXPECT_EQ(in.imm16(), 0xFFE8);
    EXPECT_EQ(in.simm16(), -24);
    // add.s $f2, $f4, $f6: fd from bits 6-10, fs from 11-15, ft from 16-20
    in = decode_instruction(0x46062080u, kVram);
    EXPECT_EQ(in.id, InstrId::add_s);
    // The text order fd, fs, ft runs from the low bits upward: 0x46062080 holds 2 in bits 6-10, 4
    // in bits 11-15 and 6 in bits 16-20.
    EXPECT_EQ(in.fd(), 2);
    EXPECT_EQ(in.fs(), 4);
    EXPECT_EQ(in.ft(), 6);
    // sll $v0, $a1, 3
    in = decode_instruction(0x000510C0u, kVram);
    // An immediate shift takes its source from rt, not rs: 0x000510C0 has rs 0, rt 5, rd 2 and
    // shift amount 3.
    EXPECT_EQ(in.rd(), 2);
    EXPECT_EQ(in.rt(), 5);
    EXPECT_EQ(in.sa(), 3);
    // mfc0 $t0, $12 and cfc1 $t0, $31: the control-register fields
    EXPECT_EQ(decode_instruction(0x40086000u, kVram).cop0_register(), 12);
    // Both control-register numbers sit in bits 11-15: 0xF800 >> 11 is 31. The number names a
    // control register and not a general one, which is why the text shows $31 rather than $ra.
    EXPECT_EQ(decode_instruction(0x4448F800u, kVram).fp_control_register(), 31);
    // A backward branch: offset -1 reaches the branch itself.
    EXPECT_EQ(decode_instruction(0x1000FFFFu, kVram).branch_target(), kVram);
    // j takes the upper four bits from the delay slot's address.
    EXPECT_EQ(decode_instruction(0x08000400u, 0xA0000000u).jump_target(), 0xA0001000u);
    // This address is the last word of a 256 MB region, so the delay slot at 0x90000000 is already
    // in the next one. The index 0x400 gives 0x1000, and the target is 0x90001000. Using the
    // jump's own address would give 0x80001000 instead.
    EXPECT_EQ(decode_instruction(0x08000400u, 0x8FFFFFFCu).jump_target(), 0x90001000u);
}

// The destination field depends on the instruction: register forms write rd, while loads,
// immediates and moves from a coprocessor write rt. The same field can also be a source or name a
// floating-point register, so looking at its value alone is not enough.
TEST(MipsDecoderTest, WhichGeneralRegisterIsWritten) {
    struct Case {
        uint32_t word;
        // The expected answers of writes_rd and writes_rt. Both are false when no general register
        // is written through either field, as for mult, which writes HI and LO.
        bool rd, rt;
    };
    // The nop row matters because the zero word has the encoding of sll $zero, $zero, 0. As a
    // shift it would count as writing rd, but under its own id it writes nothing.
    const Case cases[] = {
        {0x01095021u, true, false},   // addu $t2, $t0, $t1
        {0x0320F809u, true, false},   // jalr $t9 (writes $ra through rd)
        {0x00001010u, true, false},   // mfhi $v0
        {0x8FA80010u, false, true},   // lw $t0, 0x10($sp)
        {0x3C018001u, false, true},   // lui $at, 0x8001
        {0x40086000u, false, true},   // mfc0 $t0, $12
        {0x44086800u, false, true},   // mfc1 $t0, $f13
        {0x4448F800u, false, true},   // cfc1 $t0, $31
        {0xC7A4FFF8u, false, false},  // lwc1 $f4, -0x8($sp): an FPR, not $a0
        {0x44886000u, false, false},  // mtc1 $t0, $f12
        {0xAFA80010u, false, false},  // sw
        {0x00850018u, false, false},  // mult
        {0x03E00008u, false, false},  // jr $ra
        {0x00000000u, false, false},  // nop
        {0x46062080u, false, false},  // add.s
    };
    for (const Case& c : cases) {
        const Instruction in = decode_instruction(c.word, kVram);
        // Both predicates are checked for each word, so one that answers true too often fails as
        // well as one that misses a write.
        EXPECT_EQ(in.writes_rd(), c.rd) << instruction_text(in);
        EXPECT_EQ(in.writes_rt(), c.rt) << instruction_text(in);
    }
}

// Code that handles beq, bne, or, nor and bgezal also receives their shorthand forms and needs no
// extra cases for them. It does need cases for b and negu, which have ids of their own.
TEST(MipsDecoderTest, PseudoFormsStayWithTheirBaseInstructions) {
    // beqz, bnez, move, not and bal are the base instructions; b and negu are decoded.
    EXPECT_EQ(decode_instruction(0x10800004u, kVram).id, InstrId::beq);     // beqz $a0
    // The second register is $zero, so comparing with it tests $a0 against 0.
    EXPECT_EQ(decode_instruction(0x14800004u, kVram).id, InstrId::bne);     // bnez $a0
    // An or with $zero copies the other operand.
    EXPECT_EQ(decode_instruction(0x00801025u, kVram).id, InstrId::or_);     // move $v0, $a0
    // A nor with $zero inverts the other operand.
    EXPECT_EQ(decode_instruction(0x00801027u, kVram).id, InstrId::nor);     // not $v0, $a0
    // With $zero as rs the condition 0 >= 0 holds, so this is an unconditional call, yet the id
    // stays the conditional one.
    EXPECT_EQ(decode_instruction(0x04110004u, kVram).id, InstrId::bgezal);  // bal
    EXPECT_EQ(decode_instruction(0x10000004u, kVram).id, InstrId::b);
    EXPECT_EQ(decode_instruction(0x00051023u, kVram).id, InstrId::negu);
    // Only beq $zero, $zero is b, and only subu with rs $zero is negu.
    EXPECT_EQ(decode_instruction(0x10050004u, kVram).id, InstrId::beq);
    // Bits 16-20 are rt and bits 21-25 are rs. Bit 16, for example, gives 0x10010004, which
    // compares $zero with $at and so is a real condition.
    for (int bit = 16; bit < 26; ++bit)  // any one register bit of rs or rt set
        EXPECT_EQ(decode_instruction(0x10000004u | (1u << bit), kVram).id, InstrId::beq) << bit;
    // Here rs is $a0, so the subtraction does not start from zero and is no negation.
    EXPECT_EQ(decode_instruction(0x00851023u, kVram).id, InstrId::subu);
    // Only the zero word is nop; other shifts into $zero stay sll.
    EXPECT_EQ(decode_instruction(0x00050040u, kVram).id, InstrId::sll);
    // A linking branch counts as a branch, but jal does not: it is a jump, with an absolute index
    // in place of a relative offset.
    EXPECT_TRUE(decode_instruction(0x10000004u, kVram).is_branch());
    EXPECT_TRUE(decode_instruction(0x04110004u, kVram).is_branch());
    EXPECT_FALSE(decode_instruction(0x0C000400u, kVram).is_branch());
    // Setting the decoder up changes nothing, also through the runtime's seam.
    // Installing it replaces whatever set-up the runtime held before.
    bool earlier_setup_ran = false;
    // The lambda refers to a local variable, so it must not stay installed after the test returns.
    // The install call below takes its place.
    dedara::set_decoder_options_reset([&earlier_setup_ran] { earlier_setup_ran = true; });
    // The set-up is first run directly, then installed and run again through the runtime, so
    // decoding is checked after both ways.
    configure_mips_decoder();
    install_mips_decoder_setup();
    // Runs whichever set-up is installed now. It has to follow the install call, or the lambda
    // above would run and set the flag.
    dedara::reset_decoder_options();
    EXPECT_FALSE(earlier_setup_ran);
    // These two words would show a set-up that changed how pseudo forms are decoded: b must keep
    // its own id and beqz must remain beq.
    EXPECT_EQ(decode_instruction(0x10000004u, kVram).id, InstrId::b);
    EXPECT_EQ(decode_instruction(0x10800004u, kVram).id, InstrId::beq);
    // Comes last because the checks above depend on the installed set-up, which lives outside this
    // test. The checks are EXPECT and not ASSERT, so this line is reached even when one of them
    // fails.
    dedara::reset_mod_system_for_tests();
}

// Each word reaches a different gap in the encoding, from the main opcode down to the sub-fields,
// so every level of the decoding has to end in invalid and not in a neighbouring instruction.
TEST(MipsDecoderTest, WordsThatAreNoInstructionHaveNoTableEntry) {
    const uint32_t words[] = {
        0x48000000u,  // coprocessor 2
        0x70000000u,  // opcode 28
        0x00000001u,  // special function 1
        0x04040000u,  // regimm code 4
        0x46000010u,  // single-format function 16
        0x44600000u,  // coprocessor 1 sub-operation 3
        0x46800000u,  // word format, not a conversion
        0x45000000u | (4u << 16),  // bc1 with condition code bits
        0x42000003u,  // coprocessor 0 operation 3
    };
    for (uint32_t w : words) {
        const Instruction in = decode_instruction(w, kVram);
        // A known opcode is not enough. 0x46800000 has the function code of an add, but in the
        // word format, where only conversions are accepted.
        EXPECT_EQ(in.id, InstrId::invalid) << std::hex << w;
        char expected[32];
        // The padding keeps leading zeros, so the word 1 prints as .word 0x00000001. That is 16
        // characters and a terminator, which fits the buffer.
        std::snprintf(expected, sizeof(expected), ".word 0x%08X", w);
        EXPECT_EQ(instruction_text(in), expected);
        // The four lookups must also answer null for the invalid id, so a caller has to test the
        // pointer before using the entry.
        EXPECT_EQ(find_binary_op(in.id), nullptr);
        EXPECT_EQ(find_unary_op(in.id), nullptr);
        EXPECT_EQ(find_branch_op(in.id), nullptr);
        EXPECT_EQ(find_store_op(in.id), nullptr);
    }
}

// Covers words nobody listed: whatever the bits are, the decoder must return an id within range
// and some text.
TEST(MipsDecoderTest, AnyWordDecodesAndPrints) {
    // The fixed seed gives the same words on each run, so a failure can be repeated.
    std::mt19937_64 rng(0x5EED0066u);
    for (int i = 0; i < 200000; ++i) {
        const auto w = static_cast<uint32_t>(rng());
        // Clearing the low two bits keeps the address a multiple of four, as instruction addresses
        // are. The second draw is a statement of its own, which fixes the order in which the
        // generator is used.
        const Instruction in = decode_instruction(w, static_cast<uint32_t>(rng()) & ~3u);
        // The bound is strict, so the id can index a table of kInstrIdCount entries, and invalid
        // has to meet it too. ASSERT ends the test at the first bad word instead of reporting up
        // to 200000 of them.
        ASSERT_LT(static_cast<std::size_t>(in.id), kInstrIdCount);
        ASSERT_FALSE(instruction_text(in).empty());
    }
}

}  // namespace
}  // namespace Z64Ediviv
