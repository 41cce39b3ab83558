// Jump-table analysis over small assembled switches: the absolute patterns, values kept in
// the stack frame, two tables in one function, tables that cannot be sized, and the
// position-independent form through $gp.
#include <gtest/gtest.h>

#include "Z64Ediviv/jump_tables.h"
#include "Z64Ediviv/translator.h"
#include "recording_generator.h"
#include "testkit/mips_assembler.h"

namespace Z64Ediviv {
namespace {

using namespace testkit::mips;
using testkit::MipsAssembler;
using testkit::MipsModule;

std::vector<Instruction> decode(const dedara::mods::ContextFunction& f) {
    std::vector<Instruction> out;
    for (std::size_t i = 0; i < f.words.size(); ++i) {
        out.push_back(decode_instruction(__builtin_bswap32(f.words[i]), f.vram + 4 * static_cast<uint32_t>(i)));
    }
    return out;
}

bool analyze(const MipsModule& m, std::size_t function, std::vector<JumpTableInfo>& tables) {
    auto& c = const_cast<MipsModule&>(m).context();
    return find_jump_tables(c, c.functions[function], decode(c.functions[function]), tables);
}

// The three cases of a switch: each returns at its own place.
void cases(MipsAssembler& a) {
    a.label("case0").jr(ra).addiu(v0, zero, 1);
    a.label("case1").jr(ra).addiu(v0, zero, 2);
    a.label("case2").jr(ra).addiu(v0, zero, 3);
}

enum class Shape { HiLo, AddiuThenZero, AddiuThenOffset };

// lui t0, hi; [addiu t0, t0, lo]; sll t1, a0, 2; addu t0, t0, t1; lw t0, lo|0(t0); jr t0
// over the table right behind the function (12 instructions with its cases).
MipsModule switch_module(uint32_t vram, Shape shape) {
    MipsModule m;
    const uint16_t s = m.add_section(vram);
    const uint32_t table = vram + (shape == Shape::HiLo ? 12 : 13) * 4;
    const uint16_t hi = static_cast<uint16_t>((table + 0x8000) >> 16);
    const auto lo = static_cast<int16_t>(table & 0xFFFF);
    MipsAssembler a(vram);
    a.lui(t0, shape == Shape::HiLo ? hi : static_cast<uint16_t>(table >> 16));
    if (shape != Shape::HiLo) a.addiu(t0, t0, static_cast<int16_t>(table & 0xFFFF));
    if (shape == Shape::AddiuThenZero || shape == Shape::AddiuThenOffset) {
        // The addiu of the lower half must be the only one: correct the upper half.
        a = MipsAssembler(vram);
        a.lui(t0, hi).addiu(t0, t0, lo);
    }
    a.sll(t1, a0, 2).addu(t0, t0, t1);
    a.lw(t0, shape == Shape::HiLo ? lo : shape == Shape::AddiuThenZero ? 0 : 4, t0);
    a.jr(t0).nop();
    cases(a);
    m.add_function(s, a, "dispatch");
    m.add_data(s, {a.address_of("case0"), a.address_of("case1"), a.address_of("case2")});
    return m;
}

TEST(JumpTableTest, AbsolutePatterns) {
    {
        // The lower half sign-extends: 0x80108000 is lui 0x8011 with -0x8000.
        const MipsModule m = switch_module(0x80107FD0u, Shape::HiLo);
        std::vector<JumpTableInfo> tables;
        ASSERT_TRUE(analyze(m, 0, tables));
        ASSERT_EQ(tables.size(), 1u);
        const JumpTableInfo& t = tables[0];
        EXPECT_EQ(t.table_address, 0x80108000u);
        EXPECT_EQ(t.add_address, 0x80107FD0u + 8);
        EXPECT_EQ(t.load_address, 0x80107FD0u + 12);
        EXPECT_EQ(t.jump_address, 0x80107FD0u + 16);
        EXPECT_EQ(t.addend_register, t1);
        EXPECT_EQ(t.rom_offset, 0x30u);
        EXPECT_FALSE(t.got);
        EXPECT_EQ(t.entries, (std::vector<uint32_t>{0x80107FD0u + 0x18, 0x80107FD0u + 0x20, 0x80107FD0u + 0x28}));
    }
    {
        // In a section with a $gp value, an absolute table keeps its entries as they are.
        MipsModule m = switch_module(0x80107FD0u, Shape::HiLo);
        m.context().sections[0].gp_ram_addr = 0x80200000u;
        std::vector<JumpTableInfo> tables;
        ASSERT_TRUE(analyze(m, 0, tables));
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_FALSE(tables[0].got);
        EXPECT_EQ(tables[0].entries,
                  (std::vector<uint32_t>{0x80107FD0u + 0x18, 0x80107FD0u + 0x20, 0x80107FD0u + 0x28}));
    }
    {
        // The jump may go through any register but $ra, $fp (r30) too.
        MipsModule m;
        const uint16_t s = m.add_section(0x80100000u);
        MipsAssembler a(0x80100000u);
        a.lui(fp, 0x8010).addiu(fp, fp, 0x2C).sll(t1, a0, 2).addu(fp, fp, t1);  // 7 words, 2 cases
        a.lw(fp, 0, fp).jr(fp).nop();
        a.label("c0").jr(ra).nop();
        a.label("c1").jr(ra).nop();
        m.add_function(s, a, "through_fp");
        m.add_data(s, {a.address_of("c0"), a.address_of("c1")});
        std::vector<JumpTableInfo> tables;
        ASSERT_TRUE(analyze(m, 0, tables));
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].table_address, 0x8010002Cu);
        EXPECT_EQ(tables[0].entries, (std::vector<uint32_t>{0x8010001Cu, 0x80100024u}));
    }
    // The table address moved to another register before the add, from either operand.
    for (const uint32_t move : {(8u << 16) | (10u << 11) | 0x25u,    // or t2, $zero, t0
                                (8u << 21) | (10u << 11) | 0x2Du}) {  // daddu t2, t0, $zero
        MipsModule m;
        const uint16_t s = m.add_section(0x80100000u);
        MipsAssembler a(0x80100000u);
        a.lui(t0, 0x8010).addiu(t0, t0, 0x30).word(move);
        a.sll(t1, a0, 2).addu(t2, t2, t1).lw(t2, 0, t2).jr(t2).nop();  // 8 words, 2 cases
        a.label("c0").jr(ra).nop();
        a.label("c1").jr(ra).nop();
        m.add_function(s, a, "through_a_move");
        m.add_data(s, {a.address_of("c0"), a.address_of("c1")});
        std::vector<JumpTableInfo> tables;
        ASSERT_TRUE(analyze(m, 0, tables)) << std::hex << move;
        ASSERT_EQ(tables.size(), 1u) << std::hex << move;
        EXPECT_EQ(tables[0].table_address, 0x80100030u);
        EXPECT_EQ(tables[0].entries, (std::vector<uint32_t>{0x80100020u, 0x80100028u}));
    }
    {
        const MipsModule m = switch_module(0x80100000u, Shape::AddiuThenZero);
        std::vector<JumpTableInfo> tables;
        ASSERT_TRUE(analyze(m, 0, tables));
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].table_address, 0x80100034u);
        EXPECT_EQ(tables[0].entries.size(), 3u);
    }
    {
        // lui, addiu and a load with an offset of its own: no table.
        MipsModule m = switch_module(0x80100000u, Shape::AddiuThenOffset);
        std::vector<JumpTableInfo> tables;
        ASSERT_TRUE(analyze(m, 0, tables));
        EXPECT_TRUE(tables.empty());
        // ... and the translator makes the jr an indirect tail call.
        testing::RecordingGenerator gen;
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(translate_function(gen, m.context(), 0, nullptr, nullptr, true));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Info] Indirect tail call in dispatch\n");
        EXPECT_NE(std::find(gen.ops.begin(), gen.ops.end(), "call_by_register 8"), gen.ops.end());
        EXPECT_EQ(std::find(gen.ops.begin(), gen.ops.end(), "open_switch 0x80100034 8"), gen.ops.end());
    }
}

// A table ends at its first word outside the function: the function's first word is in it,
// the word just before it and the function's end are not.
TEST(JumpTableTest, TheTableEndsAtTheFirstWordOutsideTheFunction) {
    constexpr uint32_t kStart = 0x80100000u;
    constexpr uint32_t kEnd = kStart + 0x2C;  // 11 words; the table follows at once
    const struct {
        std::vector<uint32_t> words;
        std::vector<uint32_t> entries;
    } rows[] = {
        {{kStart + 0x1C, kEnd, kStart + 0x24}, {kStart + 0x1C}},
        {{kStart, kEnd - 4, kEnd, kStart + 0x24}, {kStart, kEnd - 4}},
        {{kStart + 0x1C, kStart - 4, kStart + 0x24}, {kStart + 0x1C}},
        {{kStart + 0x24, kEnd + 4, kStart + 0x1C}, {kStart + 0x24}},
    };
    for (const auto& row : rows) {
        MipsModule m;
        const uint16_t s = m.add_section(kStart);
        MipsAssembler a(kStart);
        a.lui(t0, 0x8010).addiu(t0, t0, 0x2C).sll(t1, a0, 2).addu(t0, t0, t1);
        a.lw(t0, 0, t0).jr(t0).nop();
        a.label("c0").jr(ra).nop();
        a.label("c1").jr(ra).nop();
        m.add_function(s, a, "bounded");
        ASSERT_EQ(a.address_of("c0"), kStart + 0x1C);
        m.add_data(s, row.words);
        std::vector<JumpTableInfo> tables;
        ASSERT_TRUE(analyze(m, 0, tables));
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].table_address, kEnd);
        EXPECT_EQ(tables[0].entries, row.entries) << std::hex << row.words[1];
    }
}

// The table register goes to the stack frame at `offset` and comes back.
MipsModule spilled_module(int16_t offset) {
    MipsModule m;
    const uint16_t s = m.add_section(0x80100000u);
    MipsAssembler a(0x80100000u);
    a.lui(t0, 0x8010).sll(t1, a0, 2).addu(t0, t0, t1);
    a.sw(t0, offset, sp).lui(t0, 0x1234).lw(t2, offset, sp);
    a.lw(t2, 0x40, t2).jr(t2).nop();
    cases(a);
    a.nop();
    m.add_function(s, a, "spilled");
    m.add_data(s, {a.address_of("case0"), a.address_of("case2")});
    return m;
}

TEST(JumpTableTest, ValuesKeptInTheStackFrame) {
    // Any aligned offset below the sign bit is a slot, whatever its lower bits.
    for (const int16_t offset : {int16_t{16}, int16_t{0x80}, int16_t{0x7FFC}}) {
        SCOPED_TRACE(offset);
        const MipsModule m = spilled_module(offset);
        std::vector<JumpTableInfo> tables;
        ASSERT_TRUE(analyze(m, 0, tables));
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(tables[0].table_address, 0x80100040u);
        EXPECT_EQ(tables[0].addend_register, t1);
        EXPECT_EQ(tables[0].entries, (std::vector<uint32_t>{0x80100024u, 0x80100034u}));
    }
    struct Bad {
        int16_t offset;
        const char* message;
    };
    for (const Bad& bad : {Bad{18, "Invalid alignment on offset for sw to stack: 18\n"},
                           Bad{-8, "Negative offset for sw to stack: -8\n"}}) {
        const MipsModule m = spilled_module(bad.offset);
        std::vector<JumpTableInfo> tables;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(analyze(m, 0, tables));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), bad.message);
    }
    // The reload is checked the same way.
    JumpTableTracker tracker;
    std::vector<JumpTableInfo> tables;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(track_instruction(decode_instruction(0x8FA8FFF0u, 0x80100000u), tables, tracker));  // lw t0, -0x10(sp)
    EXPECT_FALSE(track_instruction(decode_instruction(0x8FA80011u, 0x80100000u), tables, tracker));  // lw t0, 0x11(sp)
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Negative offset for lw from stack: -16\nInvalid alignment on offset for lw from stack: 17\n");
}

TEST(JumpTableTest, TwoTablesAndTablesWithoutEntries) {
    MipsModule m;
    const uint16_t s = m.add_section(0x80100000u);
    MipsAssembler a(0x80100000u);
    // Second switch first in the code: the tables are sorted by address.
    a.lui(t0, 0x8010).addu(t0, t0, a1).lw(t0, 0x48, t0).jr(t0).nop();        // 0x00: table B at 0x48
    a.lui(t3, 0x8010).addu(t3, t3, a0).lw(t3, 0x40, t3).jr(t3).nop();        // 0x14: table A at 0x40
    a.label("x").jr(ra).nop();                                                // 0x28
    a.label("y").jr(ra).nop();                                                // 0x30
    a.nop().nop();                                                            // 0x38
    m.add_function(s, a, "two");
    // Table A's own entries would run on into table B's.
    m.add_data(s, {a.address_of("x"), a.address_of("y"), a.address_of("y"), a.address_of("x"), 0});
    std::vector<JumpTableInfo> tables;
    ASSERT_TRUE(analyze(m, 0, tables));
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].table_address, 0x80100040u);
    EXPECT_EQ(tables[0].jump_address, 0x80100020u);
    EXPECT_EQ(tables[0].entries, (std::vector<uint32_t>{0x80100028u, 0x80100030u}));
    EXPECT_EQ(tables[1].table_address, 0x80100048u);
    EXPECT_EQ(tables[1].entries, (std::vector<uint32_t>{0x80100030u, 0x80100028u}));

    // A table whose first word points outside the function, and one beyond the image.
    for (const uint32_t table : {0x80100040u, 0x80200000u}) {
        MipsModule bad;
        const uint16_t bs = bad.add_section(0x80100000u);
        MipsAssembler b(0x80100000u);
        b.lui(t0, static_cast<uint16_t>(table >> 16)).addu(t0, t0, a1);
        b.lw(t0, static_cast<int16_t>(table & 0xFFFF), t0).jr(t0).nop();
        b.nop().nop().nop().nop().nop().nop().nop().nop().nop().nop().nop();
        bad.add_function(bs, b, "bad");
        bad.add_data(bs, {0x80100100u, 0x80100000u});
        std::vector<JumpTableInfo> none;
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(analyze(bad, 0, none));
        char expected[128];
        std::snprintf(expected, sizeof(expected),
                      "Failed to determine size of jump table at 0x%08X for instruction at 0x80100C0C\n", table);
        std::string want = expected;
        want.replace(want.find("80100C0C"), 8, "8010000C");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), want);
    }
}

TEST(JumpTableTest, PositionIndependentTableThroughTheGlobalOffsetTable) {
    constexpr uint32_t kVram = 0x80100000u;
    MipsModule m;
    const uint16_t s = m.add_section(kVram);
    m.context().sections[s].gp_ram_addr = kVram + 0x30;  // the GOT: one word behind the code
    MipsAssembler a(kVram);
    a.lw(t0, 0, gp).sll(t1, a0, 2).addu(t0, t0, t1);
    a.lw(t0, 4, t0).addu(t0, t0, gp).jr(t0).nop();
    a.label("c0").jr(ra).nop();
    a.label("c1").jr(ra).nop();
    a.label("c2").jr(ra);
    m.add_function(s, a, "pic");
    // GOT word: the table's page (table = 4 + word + section address = 0x80100034); the
    // entries are relative to $gp.
    const uint32_t gp = kVram + 0x30;
    m.add_data(s, {0x30u, a.address_of("c0") - gp, a.address_of("c1") - gp, a.address_of("c2") - gp});
    std::vector<JumpTableInfo> tables;
    ASSERT_TRUE(analyze(m, 0, tables));
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_TRUE(tables[0].got);
    EXPECT_EQ(tables[0].got_offset, 0u);
    EXPECT_EQ(tables[0].table_address, kVram + 0x34);
    EXPECT_EQ(tables[0].load_address, kVram + 0x0C);
    EXPECT_EQ(tables[0].entries, (std::vector<uint32_t>{kVram + 0x1C, kVram + 0x24, kVram + 0x2C}));

    // Without a $gp value the same code has no table.
    m.context().sections[s].gp_ram_addr.reset();
    tables.clear();
    ASSERT_TRUE(analyze(m, 0, tables));
    EXPECT_TRUE(tables.empty());
}

}  // namespace
}  // namespace Z64Ediviv
