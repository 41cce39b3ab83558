// Test-and-jump commands: where each goes on or jumps, by the layout rules of the
// script format, with the next-command entries as recording fakes.
#include <array>
#include <cstdio>

#include "ai_fixture.h"
#include "testkit/thread_snapshot.h"

namespace ai_test {
namespace {

// Runs the test-and-jump handlers one at a time and checks the script address, t9, that each
// leaves behind. A test sets the fighters' bytes, the level or the distance, lays a command out
// with ScriptAsm and calls exec. The two next-command entries are faked, so a run stops there
// instead of interpreting what follows. A result of kTarget means the command jumped, and the
// address just past the command and its words means it went on. The last tests check the hand-over
// to the select routines and re-enter the translated functions at saved call sites.
constexpr uint32_t kA = kScriptArea + 0x40;  // a multiple of 4
// Far from the commands laid out at kA, so a jump cannot be mistaken for going on. Nothing needs
// to be written there, because the faked exits do not read the next command.
constexpr uint32_t kTarget = 0x80251230u;
constexpr uint32_t kJumpIfOpponentStatus80 = 0x801C1718u;
constexpr uint32_t kJumpIfOpponentStatus10 = 0x801C17BCu;
constexpr uint32_t kControlLockSecond = 0x801D8805u;

class CommandsTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        // These go in after the base SetUp, which prepares the fakes and fighters. Without a body
        // a fake only records the call and returns, which ends the run.
        fakes_.add(kNextCommand);
        fakes_.add(kDispatchLoaded);
        // The handlers find their own slot in fp, the opponent's slot in gp and the script record
        // in k1. exec sets only t9 and s7, so a test that calls run directly relies on these as
        // well.
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.gp = static_cast<int32_t>(slot(1));
        ctx_.k1 = static_cast<int32_t>(record(0));
    }
    // Runs the handler with t9 = at; returns where the script goes on (t9 at the exit).
    uint32_t exec(uint32_t handler, uint32_t at) {
        // Emptying the log first makes the exit count below, and the counts a test reads after
        // exec, cover this run alone.
        fakes_.clear_calls();
        ctx_.t9 = static_cast<int32_t>(at);
        // The handler is entered directly, so the command byte that s7 carries has to be loaded
        // here.
        ctx_.s7 = r8(at);
        run(handler);
        // A handler may leave by either entry, but must do so exactly once; taking none or both
        // fails here.
        const auto exits = fakes_.calls_to(kNextCommand).size() + fakes_.calls_to(kDispatchLoaded).size();
        EXPECT_EQ(exits, 1u);
        // Registers hold sign-extended 64-bit values; the cast drops the upper half so the result
        // compares equal to the address constants.
        return static_cast<uint32_t>(ctx_.t9);
    }
    // A 2-byte command at `at` with its target word at A + 4.
    uint32_t jump2(uint32_t handler, uint32_t at, uint8_t operand) {
        ScriptAsm s(at);
        // The command byte 0x30 selects nothing here, since the handler is called by its address
        // and not through the command table.
        s.jump2(0x30, operand, kTarget);
        s.write(rdram_);
        return exec(handler, at);
    }
};

TEST_F(CommandsTest, TwoByteCommandsReadTheWordAfterTheirAlignedAddress) {
    for (uint32_t offset : {0u, 1u, 2u}) {  // at A + 3 the operand would be the word's first byte
        SCOPED_TRACE(offset);
        // The fixture's level is 50. With offset 2 the command is at kA + 2, its operand at kA + 3
        // and the target word at kA + 4, so going on means kA + 8 for each of the three offsets.
        EXPECT_EQ(jump2(kJumpIfLevelAtLeast, kA + offset, 50), kTarget);  // 50 >= 50
        EXPECT_EQ(jump2(kJumpIfLevelAtLeast, kA + offset, 51), kA + 8);
        w8(slot(1) + 44, 0x10);
        EXPECT_EQ(jump2(kJumpIfOpponentStatus10, kA + offset, 50), kTarget);
        EXPECT_EQ(jump2(kJumpIfOpponentStatus10, kA + offset, 51), kA + 8);
    }
}

TEST_F(CommandsTest, ByteTestsFindTheirTargetByTheRoundedEnd) {
    // Under the mask 0x0F this byte gives 0x0A, the value the command asks for.
    w8(slot(1) + 0x30, 0x5A);
    struct Case {
        uint32_t offset, target_word, next;
    };
    // The next command is at offset + 10 rounded down to 4, with the target word just before it: 0
    // gives 8 and 4, 2 gives 12 and 8, and 3 gives 13, rounded to 12, and 8.
    for (const Case& c : {Case{0, 4, 8}, Case{2, 8, 12}, Case{3, 8, 12}}) {  // at A + 1 the operands reach A + 4
        SCOPED_TRACE(c.offset);
        ScriptAsm s(kA + c.offset);
        s.byte_test(0x30, 0x30, 0x0F, 0x0A, kTarget);
        s.write(rdram_);
        // Checks the layout itself before the handler runs, so an assembler mistake is not taken
        // for a handler one.
        EXPECT_EQ(r32(kA + c.target_word), kTarget);
        EXPECT_EQ(exec(kJumpIfOpponentByte, kA + c.offset), kTarget);
        // The fourth byte of the command is the value; changing it in memory leaves the target
        // word as it was.
        w8(kA + c.offset + 3, 0x0B);  // value no longer matches
        EXPECT_EQ(exec(kJumpIfOpponentByte, kA + c.offset), kA + c.next);
    }
}

TEST_F(CommandsTest, ByteTestOffset41ReadsByte40OfTheOwnSlot) {
    // Bytes 40 and 41 differ on purpose: the command names offset 41, and only a read of byte 40
    // gives the 0x81 that makes it jump.
    w8(slot(0) + 40, 0x81);
    w8(slot(0) + 41, 0x00);
    ScriptAsm s(kA);
    s.byte_test(0x30, 41, 0xFF, 0x81, kTarget);
    s.write(rdram_);
    EXPECT_EQ(exec(kJumpIfOwnByte, kA), kTarget);
}

TEST_F(CommandsTest, EqualValuesJump) {
    // The distance operand counts in steps of 4096, so operand 3 jumps from 12288 on and 12287
    // goes on.
    w32(kPairDistance, 3 * 4096);
    EXPECT_EQ(jump2(kJumpIfDistanceAtLeast, kA, 3), kTarget);
    w32(kPairDistance, 3 * 4096 - 1);
    EXPECT_EQ(jump2(kJumpIfDistanceAtLeast, kA, 3), kA + 8);
    w8(kCpuLevel, 20);
    w8(slot(1) + 44, 0x40);
    EXPECT_EQ(jump2(kJumpIfOpponentStatus40, kA, 20), kTarget);
    EXPECT_EQ(jump2(kJumpIfOpponentStatus40, kA, 21), kA + 8);
    // exec clears the log, so this looks at the last run alone, the one with operand 21 against
    // level 20.
    EXPECT_EQ(fakes_.count(kDispatchLoaded), 1u);  // the level gate loads the next byte itself
    // Status 0x80 with the level equal jumps unless the second control lock is set.
    w8(slot(1) + 44, 0x80);
    EXPECT_EQ(jump2(kJumpIfOpponentStatus80, kA, 20), kTarget);
    w8(kControlLockSecond, 1);
    EXPECT_EQ(jump2(kJumpIfOpponentStatus80, kA, 20), kA + 8);
    // Status 0x10: the level equal jumps, one above does not; without the bit no jump.
    w8(slot(1) + 44, 0x10);
    EXPECT_EQ(jump2(kJumpIfOpponentStatus10, kA, 20), kTarget);
    EXPECT_EQ(jump2(kJumpIfOpponentStatus10, kA, 21), kA + 8);
    EXPECT_EQ(jump2(kJumpIfOpponentStatus10, kA, 19), kTarget);
    // Every bit is set except 0x10, so no other status bit may stand in for it.
    w8(slot(1) + 44, 0xEF);
    EXPECT_EQ(jump2(kJumpIfOpponentStatus10, kA, 20), kA + 8);
}

TEST_F(CommandsTest, CompareCommandsJumpFromTheirBoundOn) {
    constexpr uint32_t kInReach = 0x801C15C4u, kStateAtLeast = 0x801C1610u, kLevelAtMost = 0x801C162Cu;
    constexpr uint32_t kHeightAtLeast = 0x801C163Cu, kHeightAtMost = 0x801C164Cu, kVspeedAtMost = 0x801C166Cu;
    struct Case {
        const char* name;
        uint32_t handler;
        uint8_t operand;
        int32_t distance, height, vspeed;
        uint8_t reach, state, level;
        bool jumps;
    };
    // Reach, height and speed operands count in steps of 256. Distance and height are signed, and
    // so is the speed operand: 0xFE is -2, which puts the bound at -512. The state is an unsigned
    // byte, so 200 is above 8 rather than negative.
    const Case cases[] = {
        {"in reach: (3 + 2) x 256 = 1280", kInReach, 3, 1280, 0, 0, 2, 0, 0, true},
        {"in reach, one past", kInReach, 3, 1281, 0, 0, 2, 0, 0, false},
        {"in reach, the reach byte counts", kInReach, 3, 1281, 0, 0, 3, 0, 0, true},
        {"in reach, a distance below zero", kInReach, 0, -1, 0, 0, 0, 0, 0, true},
        {"state 7 at least 7", kStateAtLeast, 7, 0, 0, 0, 0, 7, 0, true},
        {"state 7 at least 8", kStateAtLeast, 8, 0, 0, 0, 0, 7, 0, false},
        {"state 200 at least 8", kStateAtLeast, 8, 0, 0, 0, 0, 200, 0, true},
        {"level 20 at most 20", kLevelAtMost, 20, 0, 0, 0, 0, 0, 20, true},
        {"level 20 at most 19", kLevelAtMost, 19, 0, 0, 0, 0, 0, 20, false},
        {"level 19 at most 20", kLevelAtMost, 20, 0, 0, 0, 0, 0, 19, true},
        {"height 768 at least 3 x 256", kHeightAtLeast, 3, 0, 768, 0, 0, 0, 0, true},
        {"height 767 at least 3 x 256", kHeightAtLeast, 3, 0, 767, 0, 0, 0, 0, false},
        {"height below the floor at least 0", kHeightAtLeast, 0, 0, -1, 0, 0, 0, 0, false},
        {"height 768 at most 3 x 256", kHeightAtMost, 3, 0, 768, 0, 0, 0, 0, true},
        {"height 769 at most 3 x 256", kHeightAtMost, 3, 0, 769, 0, 0, 0, 0, false},
        {"height below the floor at most 0", kHeightAtMost, 0, 0, -1, 0, 0, 0, 0, true},
        {"speed -512 at most -2 x 256", kVspeedAtMost, 0xFE, 0, 0, -512, 0, 0, 0, true},
        {"speed -511 at most -2 x 256", kVspeedAtMost, 0xFE, 0, 0, -511, 0, 0, 0, false},
        {"speed 512 at most 2 x 256", kVspeedAtMost, 2, 0, 0, 512, 0, 0, 0, true},
        {"speed 513 at most 2 x 256", kVspeedAtMost, 2, 0, 0, 513, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row writes all six inputs, so nothing is left over from the row before.
        w32(kPairDistance, static_cast<uint32_t>(c.distance));
        w32(slot(1) + 152, static_cast<uint32_t>(c.height));
        w32(slot(1) + 16, static_cast<uint32_t>(c.vspeed));
        w8(0x801D91C8u, c.reach);  // cpu_ai_reach
        // The state byte lies in front of the slot, 507 bytes before its start.
        w8(slot(0) - 512 + 5, c.state);
        w8(kCpuLevel, c.level);
        EXPECT_EQ(jump2(c.handler, kA, c.operand), c.jumps ? kTarget : kA + 8);
    }
}

TEST_F(CommandsTest, StatusCommandsCompareTheMaskedBitsOfTheOpponentOrTheLastFourRuns) {
    constexpr uint32_t kRecent40 = 0x801C16ACu, kOpponentClear = 0x801C16B8u, kRecentClear = 0x801C16C4u;
    struct Case {
        uint32_t handler;
        uint8_t flags;                  // the opponent's byte +44
        std::array<uint8_t, 4> recent;  // the record's status bytes of the last four runs
        bool jumps;
    };
    // Only the bits 0x80 and 0x40 matter. The 0x40 tests need 0x40 set and 0x80 clear, the clear
    // tests need both off, and the 0x80 test looks at 0x80 alone. The recent tests behave as if
    // the four bytes were combined first: 0x40 and 0x80 from different runs give 0xC0, which is no
    // match. Rows with contrary opponent flags show that the recent tests ignore them.
    const Case cases[] = {
        {kJumpIfOpponentStatus40, 0x7F, {}, true},     {kJumpIfOpponentStatus40, 0xBF, {}, false},
        {kJumpIfOpponentStatus40, 0x3F, {}, false},    {kOpponentClear, 0x3F, {}, true},
        {kOpponentClear, 0x40, {}, false},             {kOpponentClear, 0x80, {}, false},
        {kJumpIfOpponentStatus80, 0xFF, {}, true},     {kJumpIfOpponentStatus80, 0x7F, {}, false},
        {kRecent40, 0xFF, {0x40, 0, 0, 0}, true},      {kRecent40, 0, {0, 0x40, 0, 0}, true},
        {kRecent40, 0, {0, 0, 0x40, 0}, true},         {kRecent40, 0, {0, 0, 0, 0x7F}, true},
        {kRecent40, 0x40, {0x3F, 0x3F, 0x3F, 0x3F}, false}, {kRecent40, 0, {0x40, 0, 0, 0x80}, false},
        {kRecentClear, 0xFF, {0x3F, 0x01, 0x02, 0x04}, true}, {kRecentClear, 0, {0x80, 0, 0, 0}, false},
        {kRecentClear, 0, {0, 0x80, 0, 0}, false},     {kRecentClear, 0, {0, 0, 0x40, 0}, false},
        {kRecentClear, 0, {0, 0, 0, 0xC0}, false},
    };
    // Equal to the operand 20 used below, so the level cannot hold a jump back and the status
    // alone decides.
    w8(kCpuLevel, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.handler << " " << int{c.flags} << " " << int{c.recent[0]}
                                        << " " << int{c.recent[1]} << " " << int{c.recent[2]} << " "
                                        << int{c.recent[3]});
        w8(slot(1) + 44, c.flags);
        for (uint32_t i = 0; i < 4; ++i) w8(record(0) + 16 + i, c.recent[i]);
        EXPECT_EQ(jump2(c.handler, kA, 20), c.jumps ? kTarget : kA + 8);
    }
}

TEST_F(CommandsTest, ChanceOperand255JumpsWithoutADraw) {
    // The word is compared besides the stub's count, so a change to it that bypasses the stub
    // would show too.
    const uint32_t state = r32(0x801D88A8);
    EXPECT_EQ(jump2(kJumpByChance, kA + 2, 255), kTarget);
    EXPECT_EQ(fakes_.count(kRandomStub), 0u);
    EXPECT_EQ(r32(0x801D88A8), state);
}

TEST_F(CommandsTest, ChanceOperandZeroJumpsOnlyOnARandomZero) {
    // Only the low byte of the draw counts: 0x1200 gives 0 and jumps, while 0x1201 gives 1 and
    // goes on.
    for (auto [random, jumps] : {std::pair{0x1200, true}, std::pair{0x1201, false}, std::pair{0xFF, false}}) {
        SCOPED_TRACE(random);
        // The random stub hands this value out first; one draw empties the queue again.
        randoms_ = {random};
        EXPECT_EQ(jump2(kJumpByChance, kA, 0), jumps ? kTarget : kA + 8);
        EXPECT_EQ(fakes_.count(kRandomStub), 1u);
    }
}

TEST_F(CommandsTest, VerticalSpeedOperandIsSigned) {
    // Operand 0xFF is -1, so the bound is -256: a speed of -256 just reaches it and -257 does not.
    w32(slot(1) + 16, static_cast<uint32_t>(-256));
    EXPECT_EQ(jump2(kJumpIfVspeedAtLeast, kA, 0xFF), kTarget);
    w32(slot(1) + 16, static_cast<uint32_t>(-257));
    EXPECT_EQ(jump2(kJumpIfVspeedAtLeast, kA, 0xFF), kA + 8);
    // Signs that differ: the comparison is signed both ways round.
    w32(slot(1) + 16, static_cast<uint32_t>(-1));
    // The bound is 256. Compared as unsigned, -1 would be the largest value and would jump.
    EXPECT_EQ(jump2(kJumpIfVspeedAtLeast, kA, 0x01), kA + 8);
    w32(slot(1) + 16, 256);
    EXPECT_EQ(jump2(kJumpIfVspeedAtLeast, kA, 0xFF), kTarget);
}

TEST_F(CommandsTest, AirborneOpponentSkipsTheChanceRecentTestWithoutADraw) {
    // The word at +152 is the opponent's height; any value but 0 counts as off the floor. The zero
    // draw count below shows that it is tested before the chance.
    w32(slot(1) + 152, 1);
    // The second of the record's four recent status bytes, set so that the status half would allow
    // the jump.
    w8(record(0) + 17, 0x80);
    EXPECT_EQ(jump2(kJumpIfChanceRecent80, kA + 1, 1), kA + 8);
    EXPECT_EQ(fakes_.count(kRandomStub), 0u);
    w32(slot(1) + 152, 0);
    randoms_ = {250};  // level 50 x 5 = 250 >= 250
    EXPECT_EQ(jump2(kJumpIfChanceRecent80, kA + 1, 1), kTarget);
    // One above 5 times the level, so the chance half alone stops the jump.
    randoms_ = {251};
    EXPECT_EQ(jump2(kJumpIfChanceRecent80, kA + 1, 1), kA + 8);
}

// The recent-status half skips under the second control lock, and, entered at its own
// address, with the opponent off the floor (the chance half has looked at that already).
TEST_F(CommandsTest, RecentStatusHalfSkipsUnderTheSecondLockOrAnAirborneOpponent) {
    constexpr uint32_t kStatusTestRecent80 = 0x801C1738u;
    w8(record(0) + 17, 0x80);
    // The unlocked pass comes last on purpose: it leaves the lock at 0 for the height loop below,
    // where a set lock would prevent the jump at height 0.
    for (uint32_t lock : {1u, 0u}) {
        SCOPED_TRACE(lock);
        w8(kControlLockSecond, lock);
        randoms_ = {0};
        EXPECT_EQ(jump2(kJumpIfChanceRecent80, kA + 1, 1), lock != 0 ? kA + 8 : kTarget);
        // The draw happens in both passes, so the lock is looked at only after the chance half.
        EXPECT_EQ(fakes_.count(kRandomStub), 1u);
    }
    // 0x10000 has an empty low half, so a test of 16 bits alone would take it for the floor.
    for (uint32_t height : {1u, 0x10000u, 0u}) {
        SCOPED_TRACE(height);
        w32(slot(1) + 152, height);
        EXPECT_EQ(jump2(kStatusTestRecent80, kA + 1, 1), height != 0 ? kA + 8 : kTarget);
        EXPECT_EQ(fakes_.count(kRandomStub), 0u);
    }
}

TEST_F(CommandsTest, SelectFallsThroughAfterItsWordsAndTreatsCase7AsCase3) {
    struct Case {
        uint32_t handler, offset;
        std::vector<uint8_t> cases;
    };
    // The words start at offset + 4, 6, 6 or 8 for one to four cases, rounded down to 4. For four
    // cases at offset 3 that is 11, rounded to 8: the words fill 8 to 23 and the script goes on at
    // 24. Each list begins with 3 or 7, the kinds that the halfword below switches.
    const Case cases[] = {
        {kSelect1, 0, {3}}, {kSelect2, 2, {3, 7}}, {kSelect3, 2, {3, 200, 7}}, {kSelect4, 3, {7, 3, 4, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cases.size());
        std::vector<uint32_t> targets;
        // Targets 0x10 apart, so picking the wrong case's word would show in the result.
        for (uint32_t i = 0; i < c.cases.size(); ++i) targets.push_back(kTarget + 0x10 * i);
        ScriptAsm s(kA + c.offset);
        s.select(0x30, c.cases, targets);
        s.write(rdram_);
        const uint32_t after = s.here();
        // With this halfword at 0 no case holds, including the kinds 4, 200 and 255, and the
        // command goes on after its last word. With 1 the first case wins at once.
        w16(slot(0) - 422, 0);
        EXPECT_EQ(exec(c.handler, kA + c.offset), after);
        w16(slot(0) - 422, 1);
        EXPECT_EQ(exec(c.handler, kA + c.offset), kTarget);
    }
}

TEST_F(CommandsTest, SelectCaseKindsBelowThreeGoToTheirRoutines) {
    // Kind 0: the flag-clear condition, 1: ahead, 2: behind.
    const uint32_t routines[] = {0x801C1970u, 0x801C1938u, 0x801C1954u};
    for (uint8_t kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(int{kind});
        // These fakes return without reaching a next-command entry, so the run ends in the
        // routine. That is why exec, which insists on one exit, is not used here.
        for (uint32_t r : routines) fakes_.add(r);
        fakes_.clear_calls();
        ScriptAsm s(kA);
        // Kind 3 stands first and must fail, so that the routine is reached for the second case
        // and the registers checked below have already moved on by one case.
        s.select(0x30, {3, kind}, {kTarget, kTarget + 0x10});
        s.write(rdram_);
        ctx_.t9 = static_cast<int32_t>(kA);
        run(kSelect2);
        for (uint8_t k = 0; k < 3; ++k) EXPECT_EQ(fakes_.count(routines[k]), k == kind ? 1u : 0u) << int{k};
        const auto call = fakes_.calls_to(routines[kind]).at(0);
        EXPECT_EQ(call.regs.t9, static_cast<int32_t>(kA + 1));
        // The words begin at kA + 4, so kA + 8 is the target word belonging to the second case.
        EXPECT_EQ(call.regs.t1, static_cast<int32_t>(kA + 8));
        EXPECT_EQ(call.regs.a3, 1);
    }
}

// The test commands re-entered along a saved chain: each resumes through the next-command
// exit that every one of them takes, and fails, naming its own address, at a call site of
// the shared body that its code never reaches.
class CommandsResumeDeathTest : public AiTest {
protected:
    void resume(dedara::Func* entry, uint32_t site) {
        testkit::resume_at_site(rdram_, entry, site);
    }
};

// The DeathTest ending of the suite name makes googletest run these tests ahead of the ordinary
// suites.
TEST_F(CommandsResumeDeathTest, EachTestCommandResumesAtItsOwnExitAndFailsAtAnother) {
    using namespace bmk::translated;
    struct Row {
        dedara::Func* entry;
        uint32_t address;
        uint32_t foreign;  // a call site of the shared body that this entry's code never reaches
    };
    constexpr uint32_t kNextCommandExit = 0x801C15AAu;
    // The foreign site has to be one that the entry's own code cannot reach, otherwise the second
    // resume would succeed and the expected exit would not come. The byte tests and the chance
    // jump use 0x801C158A, the others 0x801C157A.
    const Row rows[] = {
        {ai_cmd_jump_if_opponent_byte, 0x801C1578u, 0x801C158Au},
        {ai_cmd_jump_if_own_byte, 0x801C1580u, 0x801C158Au},
        {ai_byte_test_body, 0x801C1584u, 0x801C158Au},
        {ai_cmd_jump_if_in_reach, 0x801C15C4u, 0x801C157Au},
        {ai_compare_branch, 0x801C15E0u, 0x801C157Au},
        {ai_compare_branch_aligned, 0x801C15E4u, 0x801C157Au},
        {ai_cmd_jump_if_distance_at_least, 0x801C15FCu, 0x801C157Au},
        {ai_cmd_jump_if_state_at_least, 0x801C1610u, 0x801C157Au},
        {ai_cmd_jump_if_level_at_least, 0x801C161Cu, 0x801C157Au},
        {ai_cmd_jump_if_level_at_most, 0x801C162Cu, 0x801C157Au},
        {ai_cmd_jump_if_opponent_height_at_least, 0x801C163Cu, 0x801C157Au},
        {ai_cmd_jump_if_opponent_height_at_most, 0x801C164Cu, 0x801C157Au},
        {ai_cmd_jump_if_opponent_vspeed_at_least, 0x801C165Cu, 0x801C157Au},
        {ai_cmd_jump_if_opponent_vspeed_at_most, 0x801C166Cu, 0x801C157Au},
        {ai_cmd_jump_by_chance, 0x801C167Cu, 0x801C158Au},
        {ai_cmd_jump_if_opponent_status_40, 0x801C16A0u, 0x801C157Au},
        {ai_cmd_jump_if_recent_status_40, 0x801C16ACu, 0x801C157Au},
        {ai_cmd_jump_if_opponent_status_clear, 0x801C16B8u, 0x801C157Au},
        {ai_cmd_jump_if_recent_status_clear, 0x801C16C4u, 0x801C157Au},
        {ai_cmd_jump_if_chance_recent_80, 0x801C16D0u, 0x801C157Au},
        {ai_skip_target, 0x801C170Cu, 0x801C157Au},
        {ai_cmd_jump_if_opponent_status_80, 0x801C1718u, 0x801C157Au},
        {ai_status_test_opponent, 0x801C1730u, 0x801C157Au},
        {ai_status_test_recent_80, 0x801C1738u, 0x801C157Au},
        {ai_status_test_recent, 0x801C175Cu, 0x801C157Au},
        {ai_status_test_level, 0x801C1778u, 0x801C157Au},
        {ai_cmd_jump_if_level_at_least_alt, 0x801C17ACu, 0x801C157Au},
        {ai_cmd_jump_if_opponent_status_10, 0x801C17BCu, 0x801C157Au},
        {ai_cmd_select_1, 0x801C17F4u, 0x801C157Au},
        {ai_cmd_select_2, 0x801C1800u, 0x801C157Au},
        {ai_cmd_select_3, 0x801C180Cu, 0x801C157Au},
        {ai_cmd_select_4, 0x801C1818u, 0x801C157Au},
        {ai_select_cases, 0x801C1820u, 0x801C157Au},
        {ai_select_next_case, 0x801C1828u, 0x801C157Au},
        {ai_select_case_false, 0x801C185Cu, 0x801C157Au},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address);
        // This resume has to return normally; it runs in the test process itself, so a failure
        // here would end the whole run.
        resume(r.entry, kNextCommandExit + 1);
        char want[128];
        // The parentheses are escaped because the text is used as a regular expression on the
        // error output. The address in it must be that of the row's entry, so a failure reported
        // under a neighbouring entry's address does not pass.
        std::snprintf(want, sizeof want, "resuming a thread failed in %08X \\(call site %08X, frame 1 of 1\\)",
                      r.address, r.foreign);
        // The statement runs in a child process, which must end with exit code 3 and print the
        // message; the loop then goes on with the next row.
        EXPECT_EXIT(resume(r.entry, r.foreign), testing::ExitedWithCode(3), want);
    }
}

}  // namespace
}  // namespace ai_test
