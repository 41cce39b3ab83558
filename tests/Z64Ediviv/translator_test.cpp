// The function and instruction translators against a recording generator: the operation
// shapes of returns, branches, likely branches, calls, links, tail calls and switches, the
// failure lines, the relocation decisions and the call-target lookup.
#include <gtest/gtest.h>

#include "Z64Ediviv/translator.h"
#include "recording_generator.h"
#include "testkit/mips_assembler.h"

namespace Z64Ediviv {
namespace {

using namespace testkit::mips;
using dedara::mods::RelocType;
using testing::RecordingGenerator;
using testkit::MipsAssembler;
using testkit::MipsModule;
using Ops = std::vector<std::string>;

// The expected label names and messages spell out addresses counted from this base, such as
// L_8010000C for the fourth instruction, and the switch test's lui of 0x8010 is its upper half.
// Changing it means changing those literals too.
constexpr uint32_t kBase = 0x80100000u;

// What one translation left behind: the operations the generator recorded, the result, the two
// captured streams and the output text. The streams are kept apart because the tests check which
// one a message went to.
struct Translation {
    RecordingGenerator gen;
    bool ok = false;
    std::string out, err, text;
};

Translation run(const dedara::mods::DedarailerContext& c, std::size_t index = 0, bool tag = true,
        StaticFunctionLists* lists = nullptr) {
    Translation r;
    // The text starts non-empty so that a test can tell appending from clearing: a success leaves
    // "previous" in front of the new lines, while a failure leaves an empty string.
    r.text = "previous";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both captures must be running before this call and be collected right after it, or the
    // messages would reach the test's own output and the next capture would start on top of an
    // open one.
    r.ok = translate_function(r.gen, c, index, &r.text, lists, tag);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

// One function "f" at kBase in a relocatable section.
MipsModule single(const MipsAssembler& a) {
    MipsModule m;
    // The section is the first one added, so its index is 0. The switch test relies on that when
    // it adds its jump table to section 0.
    m.add_function(m.add_section(kBase), a, "f");
    return m;
}

TEST(TranslatorTest, ReturnRunsItsDelaySlotFirst) {
    MipsAssembler a(kBase);
    // The addiu shows up twice in the expected operations. It is translated once ahead of the
    // return, as the delay slot, and once more after it, when the translator reaches its address
    // in sequence. The number after "return" is the index of the function.
    a.jr(ra).addiu(v0, zero, 7);
    Translation r = run(single(a).context());
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function f 0", "binary 0", "return 0", "binary 0", "end_function"}));

    MipsAssembler b(kBase);
    b.jr(ra).nop();
    r = run(single(b).context());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function f 0", "return 0", "end_function"}));
    // A nop records no operation but still leaves a comment. It is listed twice here because the
    // slot at 0x80100004 is visited once for the return and once in sequence.
    EXPECT_EQ(r.gen.comments, (Ops{"0x80100000: jr $ra", "0x80100004: nop", "0x80100004: nop"}));
    EXPECT_EQ(r.text, "previous        \n    \n");
}

TEST(TranslatorTest, AJumpInADelaySlotRunsWithItsOwnDelaySlotInside) {
    // The return's delay slot is a branch: the branch is translated there with its own delay
    // slot, then again in sequence.
    MipsAssembler a(kBase);
    a.jr(ra);
    // Comparing $zero with itself holds on every run, so this branch is expected as a bare goto,
    // without the open_branch and close_branch pair that a real condition gets.
    a.beq(zero, zero, "out").addiu(v0, zero, 1);
    a.label("out").jr(ra).nop();
    const Translation r = run(single(a).context());
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function f 0",
                              "binary 0", "goto L_8010000C", "return 0",  // jr ra with the branch inside
                              "binary 0", "goto L_8010000C",              // the branch in sequence
                              "binary 0",                                 // its delay slot in sequence
                              "label L_8010000C", "return 0", "end_function"}));
}

TEST(TranslatorTest, BranchesAndLikelyBranches) {
    MipsAssembler a(kBase);
    a.label("top").addiu(a0, a0, -1);
    // An ordinary branch runs its delay slot on both paths, so the addiu is expected inside the
    // taken block ahead of the goto, and again after close_branch for the path that falls through.
    a.bne(a0, zero, "top").addiu(v0, v0, 1);
    // A likely branch runs its delay slot only when taken. The slot is placed inside the block,
    // and the path that falls through jumps to skip_0, past the copy that is still translated in
    // sequence. "out" lies seven instructions after the base, hence 0x8010001C.
    a.beql(a1, zero, "out").addiu(v1, zero, 2);
    // With a nop in the slot nothing stands between the goto and its label, yet the skip pair is
    // still expected, and its number goes on from the branch before.
    a.beql(a2, zero, "out").nop();
    a.label("out").jr(ra).nop();
    const Translation r = run(single(a).context());
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function f 0",
                              "label L_80100000",  // a target at the first address
                              "binary 0",
                              "open_branch", "binary 0", "goto L_80100000", "close_branch",
                              "binary 0",
                              "open_branch", "binary 0", "goto L_8010001C", "close_branch",
                              "goto skip_0", "binary 0", "label skip_0",
                              "open_branch", "goto L_8010001C", "close_branch",
                              "goto skip_1", "label skip_1",
                              "label L_8010001C", "return 0",
                              "end_function"}));
    EXPECT_EQ(r.gen.comments[1], "0x80100004: bne $a0, $zero, L_80100000");
}

TEST(TranslatorTest, CallsLinksAndTailCalls) {
    MipsModule m;
    const uint16_t s = m.add_section(kBase);
    MipsAssembler f(kBase);
    // A call runs its delay slot first, then the callee, then jumps to after_0. The jump passes
    // over the sequential copy of the slot, which would otherwise run a second time once the
    // callee returns.
    f.jal(kBase + 0x20).addiu(a0, zero, 1);
    f.jal(kBase + 0x20).nop();
    // A branch that links puts slot, call and jump to after_2 inside the condition. When it is not
    // taken, the sequential copy of the slot after close_branch runs, and both paths meet at the
    // label.
    f.bgezal(a0, "g").addiu(a1, zero, 2);
    f.jr(ra).nop();
    // This label adds no word. It marks the end of f, at 0x80100020, so that the branch above
    // resolves to the address where the function g is added next. The functions have to be
    // assembled back to back for these addresses to match.
    f.label("g");
    m.add_function(s, f, "f");
    MipsAssembler g(kBase + 0x20);
    g.jr(ra).nop();
    m.add_function(s, g, "g");
    MipsAssembler tail(kBase + 0x28);
    // A j to the start of another function becomes a call followed by a return, with the delay
    // slot ahead of both.
    tail.j(kBase + 0x20).addiu(a0, zero, 3);
    m.add_function(s, tail, "tail");
    MipsAssembler self(kBase + 0x30);
    // A jump to itself is an endless loop, expected as pause_self and not as a tail call, although
    // the target is also the start of a function.
    self.j(kBase + 0x30).nop();
    m.add_function(s, self, "spin");
    MipsAssembler indirect(kBase + 0x38);
    // A jr through a register other than $ra, with no jump table behind it, is taken as a tail
    // call through that register. $t9 is register 25, which is the number in the expected
    // operation.
    indirect.jr(t9).nop();
    m.add_function(s, indirect, "through_t9");
    MipsAssembler branch_tail(kBase + 0x40);
    // The branch target is the first address past this function, where g2 starts. The call and its
    // return therefore stay inside the condition, and the function's own return follows for the
    // other path.
    branch_tail.beq(a0, zero, "g2").nop().jr(ra).nop();
    branch_tail.label("g2");
    m.add_function(s, branch_tail, "branch_tail");
    MipsAssembler g2(kBase + 0x50);
    g2.jr(ra).nop();
    m.add_function(s, g2, "g2");

    Translation r = run(m.context(), 0);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function f 0",
                              "binary 0", "call_function_index 1", "goto after_0", "binary 0", "label after_0",
                              "call_function_index 1", "goto after_1", "label after_1",
                              "open_branch", "binary 0", "call_function_index 1", "goto after_2", "close_branch",
                              "binary 0", "label after_2",
                              "return 0", "end_function"}));
    EXPECT_EQ(r.gen.comments[0], "0x80100000: jal 0x80100020");

    r = run(m.context(), 2);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "[Info] Tail call in tail to 0x80100020\n");
    // The jump's target is a label like any other: below the function, it is placed first.
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function tail 2", "label L_80100020", "binary 0", "call_function_index 1", "return 2", "binary 0",
                              "end_function"}));

    r = run(m.context(), 3);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function spin 3", "label L_80100030", "pause_self", "end_function"}));

    r = run(m.context(), 4);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.out, "[Info] Indirect tail call in through_t9\n");
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function through_t9 4", "call_by_register 25", "return 4", "end_function"}));

    r = run(m.context(), 5);
    ASSERT_TRUE(r.ok);
    // The line for a conditional tail call is expected without the "[Info] " that the
    // unconditional one above carries.
    EXPECT_EQ(r.out, "Tail call in branch_tail to 0x80100050\n");
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function branch_tail 5", "open_branch", "call_function_index 6", "return 5",
                              "close_branch", "return 5", "end_function"}));
}

TEST(TranslatorTest, SwitchLoadBecomesAnAdd) {
    MipsAssembler a(kBase);
    // This is the usual shape of a jump table access: the index in $a0 times four, added to the
    // upper half of the table's address, then a load at offset 0x30. The twelve instructions of
    // the function fill 0x30 bytes, so the table starts right behind them at 0x80100030.
    a.lui(t0, 0x8010).sll(t1, a0, 2).addu(t0, t0, t1).lw(t0, 0x30, t0).jr(t0).nop();
    a.label("c0").jr(ra).addiu(v0, zero, 1);
    a.label("c1").jr(ra).addiu(v0, zero, 2);
    a.label("c2").jr(ra).nop();
    MipsModule m = single(a);
    // The table holds the addresses of the three case labels, so it can only be built once they
    // are placed. It has to follow the function in the section for the load's offset to reach it.
    m.add_data(0, {a.address_of("c0"), a.address_of("c1"), a.address_of("c2")});
    const Translation r = run(m.context());
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function f 0", "unary 5", "binary 16",
                              "declare_table_addend 0x80100030 9", "binary 0",
                              "binary 0",  // lw t0, 0x30(t0) as addiu
                              "open_switch 0x80100030 8", "case 0 L_80100018", "case 1 L_80100020",
                              "case 2 L_80100028", "switch_default_error 0x80100010 0x80100030", "close_switch",
                              "label L_80100018", "binary 0", "return 0", "binary 0",
                              "label L_80100020", "binary 0", "return 0", "binary 0",
                              "label L_80100028", "return 0", "end_function"}));
    // Entry 3 is the load, after lui, sll and addu. It keeps its registers and its immediate and
    // only the operation changes: the register ends up holding the address of the table entry
    // instead of the entry's content. The comment still shows the original lw.
    const auto& load = r.gen.table_ops[3];
    EXPECT_EQ(load.fields.rs, t0);
    EXPECT_EQ(load.fields.rt, t0);
    EXPECT_EQ(load.fields.imm, 0x30);
    EXPECT_EQ(r.gen.comments[3], "0x8010000C: lw $t0, 0x30($t0)");
}

TEST(TranslatorTest, SpecialInstructions) {
    MipsAssembler a(kBase);
    // A system call is followed by a return in the expected operations, even though more
    // instructions come after it.
    a.word(r_type(12, 0, 0, 0));                 // syscall
    a.word(r_type(13, 0, 0, 0));                 // break
    a.word(r_type(26, 0, a0, a1));               // div
    a.word(cop_move(0, 0, t0, 12));              // mfc0 $t0, Status
    a.word(cop_move(0, 4, t1, 12));              // mtc0
    a.word(cop_move(1, 2, t2, 31));              // cfc1
    a.word(cop_move(1, 6, t3, 31));              // ctc1
    // The checks come ahead of the operation they guard: first the float-mode checks of registers
    // 2, 4 and 6, then the NaN checks of the same registers, then the addition.
    a.word(fp_op(17, 0, 2, 4, 6));               // add.d: float-mode and NaN checks
    a.word(i_type(61, 6, sp, 8));                // sdc1: a float-mode check of its value
    a.word(i_type(53, 8, sp, 16));               // ldc1: its target only, not the base or offset
    a.word(fp_op(16, 60, 0, 4, 6));              // c.lt.s: both sources, not the condition bit
    a.jr(ra).nop();
    const Translation r = run(single(a).context());
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function f 0", "system_call 0x80100000", "return 0",
                              "break_trap 0x80100004", "multiply_divide div 4 5", "read_cop0_status 8",
                              "write_cop0_status 9", "read_fp_control 10", "write_fp_control 11",
                              "check_float_mode 2", "check_float_mode 4", "check_float_mode 6",
                              "check_nan 2 d", "check_nan 4 d", "check_nan 6 d", "binary 5",
                              "check_float_mode 6", "store 8", "check_float_mode 8", "binary 34",
                              "check_float_mode 4", "check_float_mode 6", "binary 29",
                              "return 0", "end_function"}));
}

// A short run of raw instruction words that must not translate, and the first error line it must
// give. The line that follows is the same for all cases, so the test appends it.
struct FailureCase {
    const char* what;
    std::vector<uint32_t> words;
    const char* err;
};

TEST(TranslatorTest, FailureLines) {
    const uint32_t trunc_l_s = fp_op(16, 9, 0, 2);
    const FailureCase cases[] = {
        {"jalr into $fp", {r_type(9, fp, t9, 0), 0}, "Invalid return address reg for jalr: f30\n"},
        {"mfc0 of register 9", {cop_move(0, 0, t0, 9)}, "Unhandled cop0 register in mfc0: 9\n"},
        {"mtc0 of register 11", {cop_move(0, 4, t0, 11)}, "Unhandled cop0 register in mtc0: 11\n"},
        {"cfc1 of register 0", {cop_move(1, 2, t0, 0)}, "Invalid FP control register for cfc1: 0\n"},
        {"ctc1 of register 30", {cop_move(1, 6, t0, 30)}, "Invalid FP control register for ctc1: 30\n"},
        {"trunc.l.s", {trunc_l_s}, "Unhandled instruction: trunc.l.s $f0, $f2\n"},
        {"an unhandled delay slot", {r_type(8, 0, ra, 0), trunc_l_s}, "Unhandled instruction: trunc.l.s $f0, $f2\n"},
        {"jumps nested in delay slots past the bound", std::vector<uint32_t>(20, r_type(8, 0, ra, 0)),
         "Delay slots nested deeper than 16 at 0x80100040 in f\n"},
        {"j out of the function", {j_type(2, 0x80200000u), 0}, "Unhandled branch in f at 0x80100000 to 0x80200000\n"},
        {"jal to nothing", {j_type(3, 0x80200000u), 0}, "No function found for jal target: 0x80200000\n"},
        {"a word that is no instruction", {0x70000000u}, "Unhandled instruction: .word 0x70000000\n"},
    };
    for (const FailureCase& c : cases) {
        MipsAssembler a(kBase);
        // The words go in unchecked, which lets the cases hold encodings that are no instruction.
        // In the nested case each of the 20 jr words is the delay slot of the one before, and the
        // message names the word at depth 16: 0x80100000 + 16 * 4 = 0x80100040.
        for (uint32_t w : c.words) a.word(w);
        const Translation r = run(single(a).context());
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.err, std::string(c.err) + "Error in recompiling f, clearing output file\n") << c.what;
        // A failure clears the whole text, including the "previous" that was there before the
        // call, so nothing translated earlier into the same string survives it.
        EXPECT_EQ(r.text, "") << c.what;
        EXPECT_EQ(std::count(r.gen.ops.begin(), r.gen.ops.end(), "end_function"), 0) << c.what;
    }

    // The analysis fails before any instruction is translated.
    MipsAssembler bad(kBase);
    // The offset 18 is no multiple of four, as a word store needs. This failure ends in a
    // different last line from the cases above, and only begin_function has been recorded by then.
    bad.sw(t0, 18, sp).jr(ra).nop();
    const Translation r = run(single(bad).context());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "Invalid alignment on offset for sw to stack: 18\nFailed to analyze f\n");
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function f 0"}));

    // A context's trace option writes the entry line; a function index out of range fails.
    MipsAssembler ok(kBase);
    ok.jr(ra).nop();
    MipsModule traced = single(ok);
    traced.context().options.trace_mode = true;
    EXPECT_EQ(run(traced.context()).text, "previous    TRACE_ENTRY()\n        \n    \n");
    // The module has a single function, so index 1 is the first one out of range.
    EXPECT_FALSE(run(traced.context(), 1).ok);
}

// One relocation on a lui and lw pair and what must be left of it in the instruction fields. The
// expected type is that of the upper half, 5, and the lower half has the next number, 6; a type of
// 0 means that neither half keeps a relocation.
struct RelocCase {
    const char* what;
    bool reference;
    uint16_t section;
    bool all_relocatable;
    bool tag;
    uint8_t type;  // expected
    uint16_t expected_section;
    uint32_t offset;
    bool expected_reference;
};

TEST(TranslatorTest, RelocationsOfUpperAndLowerHalves) {
    const RelocCase cases[] = {
        {"local section", false, 1, false, true, 5, 1, 0x20, false},
        {"absolute", false, 0xFFFE, false, true, 0, 0xFFFE, 0, false},
        {"section that is not relocatable", false, 2, false, true, 0, 2, 0, false},
        {"bss section", false, 3, false, true, 5, 1, 0x20, false},
        {"fixed game section", true, 0, false, true, 0, 0, 0x20, false},
        {"fixed game section, all relocatable", true, 0, true, true, 5, 0, 0x20, true},
        {"relocatable game section", true, 1, false, true, 5, 1, 0x20, true},
        {"absolute reference", true, 0xFFFE, false, true, 0, 0xFFFE, 0x20, false},
        {"untagged", true, 1, false, false, 5, 1, 0x20, false},
    };
    for (const RelocCase& c : cases) {
        MipsModule m;
        const uint16_t s = m.add_section(kBase);
        m.add_section(0x80200000u);
        m.add_section(0x80300000u, false);
        m.add_section(0x80400000u);
        // Section 3 stands for the bss part of section 1, so a relocation against 3 must come out
        // against 1 with its offset unchanged.
        m.context().bss_section_to_section[3] = 1;
        m.context().reference_sections.resize(2);
        m.context().reference_sections[1].relocatable = true;
        m.context().options.all_reference_sections_relocatable = c.all_relocatable;
        MipsAssembler a(kBase);
        a.reloc(RelocType::Hi16, c.section, 0x20, c.reference).lui(t0, 0x8030);
        a.reloc(RelocType::Lo16, c.section, 0x20, c.reference).lw(t0, 0x20, t0);
        a.jr(ra).nop();
        m.add_function(s, a, "f");
        // Without the tag the relocation keeps its type, section and offset, and only the
        // reference mark is expected to be dropped, as the "untagged" case shows.
        const Translation r = run(m.context(), 0, c.tag);
        ASSERT_TRUE(r.ok) << c.what;
        ASSERT_EQ(r.gen.table_ops.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const InstructionFields& f = r.gen.table_ops[i].fields;
            EXPECT_EQ(f.reloc_type, c.type == 0 ? 0 : c.type + i) << c.what;
            if (c.type != 0) {
                EXPECT_EQ(f.reloc_section, c.expected_section) << c.what;
            }
            // The offset outlives a dropped relocation only for references: the fixed game section
            // has type 0 and still 0x20, while a local section that is not relocatable gives 0.
            EXPECT_EQ(f.reloc_target_offset, c.type == 0 && !c.reference ? 0u : c.offset) << c.what;
            EXPECT_EQ(f.reference, c.expected_reference) << c.what;
            // The immediates must stay as encoded, whether or not a relocation is kept.
            EXPECT_EQ(f.imm, i == 0 ? 0x8030 : 0x20) << c.what;
        }
    }
}

TEST(TranslatorTest, CallRelocations) {
    struct Case {
        const char* what;
        RelocType type;
        uint16_t section;
        uint32_t symbol, offset;
        bool check_addend;
        bool ok;
        std::string call_or_err;
    };
    const Case cases[] = {
        {"event", RelocType::Jump26, 0xFFFC, 2, 0, false, true, "trigger_event 2"},
        {"import", RelocType::Jump26, 0xFFFD, 3, 0, false, true, "call_reference_symbol 65533 3 0x0"},
        {"game function", RelocType::Jump26, 5, 0, 0x40, false, true, "call_reference_symbol 5 0 0x40"},
        {"upper half on jal", RelocType::Hi16, 5, 0, 0x40, false, false,
         "Unsupported reloc type 5 on jal instruction in f\n"},
        {"matching addend", RelocType::Jump26, 5, 1, 0x40, true, true, "call_reference_symbol 5 1 0x40"},
        {"addend", RelocType::Jump26, 5, 1, 0x44, true, false,
         "Function f uses a MIPS_R_26 addend, which is not supported yet\n"},
        {"missing symbol", RelocType::Jump26, 5, 9, 0x40, true, false, "Function f calls symbol 9, which does not exist\n"},
        // One past the end of each list (two references, no imports).
        {"symbol past the references", RelocType::Jump26, 5, 2, 0x40, true, false,
         "Function f calls symbol 2, which does not exist\n"},
        {"symbol past the imports", RelocType::Jump26, 0xFFFD, 0, 0, true, false,
         "Function f calls symbol 0, which does not exist\n"},
    };
    for (const Case& c : cases) {
        MipsModule m;
        const uint16_t s = m.add_section(kBase);
        m.context().options.all_reference_sections_relocatable = true;
        // With the check on, the offset must equal the symbol's own: symbol 1 lies at 0x40, so
        // 0x40 passes and 0x44 leaves an addend of 4, which is refused. The check also needs the
        // symbol to exist, so the cases that name symbols not listed here run with it off.
        m.context().options.skip_call_addend_check = !c.check_addend;
        m.context().reference_symbols = {{"a", 0x10, 5, true}, {"b", 0x40, 5, true}};
        MipsAssembler a(kBase);
        // No function lies at the encoded target 0x80000000, so a case that passes shows that the
        // call was taken from the relocation and not from the address.
        a.reloc(c.type, c.section, c.offset, true, c.symbol).jal(0x80000000u).addiu(a0, zero, 1);
        a.jr(ra).nop();
        m.add_function(s, a, "f");
        const Translation r = run(m.context());
        EXPECT_EQ(r.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(r.gen.ops, (Ops{"begin_function f 0", "binary 0", c.call_or_err, "goto after_0", "binary 0",
                                      "label after_0", "return 0", "end_function"}))
                << c.what;
        } else {
            EXPECT_EQ(r.err, c.call_or_err + "Error in recompiling f, clearing output file\n") << c.what;
        }
    }
}

// A call with its own relocation: its delay slot (translated before the call and again after
// it) reads the next relocation, the one at the slot's address.
TEST(TranslatorTest, DelaySlotsOfRelocatedCallsHaveTheirOwnRelocation) {
    MipsModule m;
    const uint16_t s = m.add_section(kBase);
    m.add_section(0x80200000u);
    // The import with symbol 3 is not listed in this module, so the addend check would fail the
    // call before its delay slot could be looked at.
    m.context().options.skip_call_addend_check = true;
    MipsAssembler a(kBase);
    a.reloc(RelocType::Jump26, 0xFFFD, 0, true, 3).jal(0x80000000u);
    a.reloc(RelocType::Lo16, 1, 0x20).addiu(a0, a0, 0x20);
    a.jr(ra).nop();
    m.add_function(s, a, "f");
    const Translation r = run(m.context());
    ASSERT_TRUE(r.ok) << r.err;
    // Both operations are the same addiu, once ahead of the call and once in sequence, and both
    // must carry the lower-half relocation. Were the call's relocation read for the slot, or the
    // slot's consumed by the first pass, one of them would differ.
    ASSERT_EQ(r.gen.table_ops.size(), 2u);
    for (const auto& op : r.gen.table_ops) {
        EXPECT_EQ(op.fields.reloc_type, 6u);
        EXPECT_EQ(op.fields.reloc_section, 1u);
        EXPECT_EQ(op.fields.reloc_target_offset, 0x20u);
    }
}

TEST(TranslatorTest, CallTargetsByAddress) {
    MipsModule m;
    const uint16_t s0 = m.add_section(kBase);         // 0x80100000, relocatable
    const uint16_t s1 = m.add_section(0x80200000u, false);
    const uint16_t s2 = m.add_section(0x80300000u, false);
    MipsAssembler ret(kBase);
    ret.jr(ra).nop().jr(ra).nop();
    m.add_function(s0, ret, "own");                    // 0: 0x80100000
    MipsAssembler caller(kBase + 0x10);
    caller.jal(0x80300000u).nop().jal(0x80100008u).nop().jr(ra).nop();
    m.add_function(s0, caller, "caller");              // 1: 0x80100010
    MipsAssembler x1(0x80200000u);
    x1.jr(ra).nop();
    m.add_function(s1, x1, "fixed1");                  // 2: 0x80200000
    MipsAssembler y1(0x80300000u);
    y1.jr(ra).nop();
    m.add_function(s2, y1, "fixed2");                  // 3: 0x80300000
    auto& c = m.context();
    // A function of section 1 at 0x80300000 too (two candidates), and one of section 2 at
    // 0x80100008, inside section 0 where no function starts.
    c.functions.push_back(c.functions[2]);
    c.functions.back().vram = 0x80300000u;
    // The index must be the position the function was just pushed to. Functions 0 to 3 come from
    // the calls above, so the order of the pushes fixes 4 to 7.
    c.functions_by_vram[0x80300000u].push_back(4);
    c.functions.push_back(c.functions[3]);
    c.functions.back().vram = 0x80100008u;
    c.functions_by_vram[0x80100008u].push_back(5);
    // An empty function is no target, unless it lies at 0x8F......
    dedara::mods::ContextFunction empty;
    empty.vram = 0x80500000u;
    empty.section_index = s1;
    c.functions.push_back(empty);
    c.functions_by_vram[0x80500000u].push_back(6);
    empty.vram = 0x8F000000u;
    c.functions.push_back(empty);
    c.functions_by_vram[0x8F000000u].push_back(7);

    struct Case {
        std::size_t section;
        uint32_t target;
        CallTargetResult result;
        std::size_t index;
    };
    // The caller's section decides between candidates. From section 2 the address 0x80300000 is
    // its own function 3, but from section 0 both 3 and 4 are foreign and neither wins. Likewise
    // 0x80100008 lies inside section 0 for a caller there, yet from section 1 it is simply
    // function 5. Section 99 does not exist, and a single candidate is still found.
    for (const Case& k : {Case{s0, kBase, CallTargetResult::Found, 0},
                          Case{s0, 0x80200000u, CallTargetResult::Found, 2},
                          Case{s1, 0x80200000u, CallTargetResult::Found, 2},
                          Case{s0, 0x80300000u, CallTargetResult::Ambiguous, 0},
                          Case{s2, 0x80300000u, CallTargetResult::Found, 3},
                          Case{s0, 0x80100008u, CallTargetResult::InsideSection, 0},
                          Case{s1, 0x80100008u, CallTargetResult::Found, 5},
                          Case{s0, 0x80600000u, CallTargetResult::NotFound, 0},
                          Case{s0, 0x80500000u, CallTargetResult::NotFound, 0},
                          Case{s0, 0x8F000000u, CallTargetResult::Found, 7},
                          Case{99, 0x80200000u, CallTargetResult::Found, 2}}) {
        const CallTarget t = find_call_target(c, k.section, k.target);
        EXPECT_EQ(t.result, k.result) << std::hex << k.target << " from " << k.section;
        if (k.result == CallTargetResult::Found) {
            EXPECT_EQ(t.function_index, k.index) << std::hex << k.target;
        }
    }

    // Through translation: an ambiguous target falls back to the lookup, a static one is
    // named and listed.
    StaticFunctionLists lists(3);
    // One list per section collects the addresses of static functions that calls refer to. The
    // name static_0_80100008 is made of the section's index and the address, and the same address
    // must land in list 0.
    Translation r = run(c, 1, true, &lists);
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.err, "[Info] Ambiguous jal target 0x80300000 in function caller, falling back to function lookup\n");
    EXPECT_EQ(r.gen.ops, (Ops{"begin_function caller 1", "call_by_lookup 0x80300000", "goto after_0", "label after_0",
                              "call_named_function static_0_80100008", "goto after_1", "label after_1", "return 1",
                              "end_function"}));
    EXPECT_EQ(lists[0], (std::vector<uint32_t>{0x80100008u}));

    // Every call goes through the lookup with the option, without a message.
    c.options.use_lookup_for_all_calls = true;
    // The option makes even a target with a single match in the caller's own section come back as
    // ambiguous, the result that leads to the lookup. Only the message is left out.
    EXPECT_EQ(find_call_target(c, s0, kBase).result, CallTargetResult::Ambiguous);
    r = run(c, 1);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.gen.ops[1], "call_by_lookup 0x80300000");
    // Entry 4 is the second call, after the first call, its goto and its label. It was a named
    // static function before the option was set.
    EXPECT_EQ(r.gen.ops[4], "call_by_lookup 0x80100008");
}

}  // namespace
}  // namespace Z64Ediviv
