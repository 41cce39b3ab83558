// The opponent's run: gates, resets, the command budget, timed commands, selection at a
// script's end, the health stop and the press rule.
#include "ai_fixture.h"
#include "testkit/ram_model.h"

namespace ai_test {
namespace {

// Each test puts one player's memory into a known state, calls run_ai, and checks the RAM, pad
// words, stack pointer and fake handler call counts that result. A stop script serves as the
// probe: its handler count shows whether the run got as far as executing a script command. The
// record holds the script pointer at +0 and the current command with its frame counter at +4 and
// +5, so several tests call run_ai repeatedly to follow one script across runs. The fakes add up
// their calls until clear_calls, so tests that loop over cases clear them or expect running
// totals. The two death tests at the end cover script data that would otherwise give the run
// nothing to execute.
class InterpreterTest : public AiTest {};

// The hit pause and the action hold end the run before its bookkeeping; the round-end byte
// and the special state byte only after it (opponent-low flag, the opponent's floor
// counter and the command mirrors written).
TEST_F(InterpreterTest, GateFlagsEndTheRunWithoutButtonsAndKeepTheRecord) {
    struct Case {
        uint32_t gate;
        bool before_bookkeeping;
    };
    for (const Case c : {Case{0x801D883Cu, true}, Case{0x801DA000u, true}, Case{0x801D8806u, false},
                         Case{0x801D9790u, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.gate);
        w8(c.gate, 1);
        // Buttons are set beforehand so that the zero checks prove the run clears the pad even
        // when a gate ends it.
        w32(kPadBits, 0x00C000C0);
        w16(kPadBits + 8, 0x30);
        w32(record(0) + 0, 0x80250000);
        w32(record(0) + 4, 0x02030000);
        w8(kAiRunEndFlag, 7);
        w8(kCpuAiOpponentLow, 0x77);
        w8(slot(1) + 143, 1);
        w16(slot(1) + 84, 0x1000);  // low: the flag would be 1
        w16(slot(1) - 388, 10);     // the opponent on the floor: the counter would count
        w8(0x801DA08A, 0x55);
        w8(0x801DA08B, 0x66);
        run_ai(0);
        EXPECT_EQ(r32(kPadBits), 0u);
        EXPECT_EQ(r16(kPadBits + 8), 0u);
        EXPECT_EQ(r32(record(0) + 0), 0x80250000u);
        EXPECT_EQ(r32(record(0) + 4), 0x02030000u);
        EXPECT_EQ(r8(kAiRunEndFlag), 0u);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        EXPECT_EQ(fakes_.count(kStopHandler), 0u);
        EXPECT_EQ(r8(kCpuAiOpponentLow), c.before_bookkeeping ? 0x77u : 1u);
        EXPECT_EQ(r16(slot(1) - 388), c.before_bookkeeping ? 10u : 11u);
        // The mirrors take the record's bytes +4 and +5. The word 0x02030000 is big-endian, so
        // they become 2 and 3; an early gate leaves the markers 0x55 and 0x66.
        EXPECT_EQ(r8(0x801DA08A), c.before_bookkeeping ? 0x55u : 2u);
        EXPECT_EQ(r8(0x801DA08B), c.before_bookkeeping ? 0x66u : 3u);
        // The gate is lowered again so that the next case is stopped by its own flag and not by
        // this one.
        w8(c.gate, 0);
    }
}

TEST_F(InterpreterTest, HoldOwnerResetsRecordAndFighterFields) {
    w32(kHoldOwner, 0x801D34C0);
    // All eight words of the record start nonzero, so a reset that skipped one would show at its
    // offset.
    for (uint32_t i = 0; i < 32; i += 4) w32(record(1) + i, 0x11111111);
    w8(slot(1) + 191, 5);
    w16(slot(1) + 168, 6);
    // One half covers two byte fields: category 7 at +214 and delay 8 at +215. Both have to be
    // cleared.
    w16(slot(1) + 214, 0x0708);
    run_ai(1);
    for (uint32_t i = 0; i < 32; i += 4) EXPECT_EQ(r32(record(1) + i), 0u) << i;
    EXPECT_EQ(r8(slot(1) + 191), 0u);
    EXPECT_EQ(r16(slot(1) + 168), 0u);
    EXPECT_EQ(r16(slot(1) + 214), 0u);
    EXPECT_EQ(r32(kPadBits + 4), 0u);
    EXPECT_EQ(ctx_.v1, 1);
    EXPECT_EQ(fakes_.count(kStopHandler), 0u);
}

TEST_F(InterpreterTest, ResetCasesClearTheirFieldsAndRunNoScript) {
    struct Case {
        const char* name;
        uint32_t address, value;  // the flag that asks for the reset
        bool anim_cleared, half168_cleared, reset;
    };
    // The last two rows pin the countdown's bound: 33 resets, 32 does not. The row with 32 is also
    // the control, since its script reaches the stop handler and its fields survive, which shows
    // that the other rows stop because of their flag and not because of the setup.
    const Case cases[] = {
        {"flag 9F70", 0x801D9F70, 1, false, false, true},
        {"opponent beaten", 0x801D35C0 + 84, 0, false, false, true},
        {"own ext +144", 0x801D34C0 - 368, 1, true, true, true},
        {"opponent ext +144", 0x801D35C0 - 368, 1, true, true, true},
        {"intro countdown 33", 0x801D91B0, 33, false, false, true},
        {"intro countdown 32", 0x801D91B0, 32, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear_calls();
        for (uint32_t i = 0; i < 32; i += 4) w32(record(0) + i, 0);
        w32(record(0), kScriptArea);
        w32(record(0) + 12, 0x0C0C0C0C);
        w8(slot(0) + 191, 5);
        w16(slot(0) + 168, 6);
        // With a delay of 0 the pending category is not counted down or started, so the row
        // without a reset can expect 0x0100 unchanged.
        w16(slot(0) + 214, 0x0100);  // a pending category, no delay
        const uint32_t before = r8(c.address);
        w8(c.address, c.value);
        // The table writes single bytes, but health is a half at +84, so both of its bytes are set
        // to zero here.
        if (c.address == 0x801D35C0 + 84) w16(c.address, 0);
        run_ai(0);
        EXPECT_EQ(r32(record(0) + 12), c.reset ? 0u : 0x0C0C0C0Cu);
        EXPECT_EQ(r16(slot(0) + 214), c.reset ? 0u : 0x0100u);
        EXPECT_EQ(r8(slot(0) + 191), c.anim_cleared ? 0u : 5u);
        EXPECT_EQ(r16(slot(0) + 168), c.half168_cleared ? 0u : 6u);
        EXPECT_EQ(fakes_.count(kStopHandler), c.reset ? 0u : 1u);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        w8(c.address, before);
        // The byte restore above covers just the upper half of the health value, so the whole half
        // is put back for the next case.
        w16(slot(1) + 84, 0x7800);
    }
}

TEST_F(InterpreterTest, SelfJumpingScriptIsDroppedAfterSixtyEightCommands) {
    ScriptAsm s(kScriptArea + 0x100);
    const uint32_t loop = s.here();
    s.jump2(kCmdCounting, 1, loop);  // level 50 >= 1: always jumps back to itself
    s.write(rdram_);
    w32(record(0), loop);
    run_ai(0);
    // Every pass through the jump costs one command, so the handler count equals the budget.
    // Without that limit this script would keep the run from returning.
    EXPECT_EQ(fakes_.count(kCountingJump), 68u);
    EXPECT_EQ(r32(record(0) + 0), 0u);
    EXPECT_EQ(r32(record(0) + 4), 0u);
    EXPECT_EQ(fakes_.count(bmk::translated::ai_callee::kCpuAiDropScript), 1u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    run_ai(0);  // a fresh selection: the set's script stops at once
    EXPECT_EQ(fakes_.count(kStopHandler), 1u);
    EXPECT_EQ(r32(record(0)), kScriptArea);
    EXPECT_EQ(r8(0x801DA088), 1u);
}

TEST_F(InterpreterTest, TimedCommandResumesOverThreeRunsThenTheNextCommandRuns) {
    ScriptAsm s(kScriptArea + 0x100);
    s.byte(kCmdTimed);
    s.byte(kCmdStop);
    s.write(rdram_);
    w32(record(0), kScriptArea + 0x100);
    // Both tables are running totals, as the calls are not cleared between runs. The first run
    // calls the handler and already resumes once, runs two and three just resume, and the fourth
    // leaves the total at 3 and goes on to the stop command.
    const size_t expected_resumes[] = {1, 2, 3, 3};
    const size_t expected_stops[] = {0, 0, 0, 1};
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        run_ai(0);
        EXPECT_EQ(fakes_.count(kTimedHandler), 1u);
        EXPECT_EQ(fakes_.count(kTimedResume), expected_resumes[run]);
        EXPECT_EQ(fakes_.count(kStopHandler), expected_stops[run]);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    }
    // A stop leaves the pointer on its own byte: the timed command is at +0x100, the stop at
    // +0x101, and the record stays at +0x101.
    EXPECT_EQ(r32(record(0)), kScriptArea + 0x101);
    EXPECT_EQ(r8(record(0) + 4), kCmdStop);
}

TEST_F(InterpreterTest, ZeroByteSelectsANewScriptWithinTheFrame) {
    ScriptAsm s(kScriptArea + 0x100);
    s.byte(0);
    s.byte(0);
    s.write(rdram_);
    w32(record(0), kScriptArea + 0x100);
    run_ai(0);
    EXPECT_EQ(fakes_.count(kStopHandler), 1u);
    EXPECT_EQ(r32(record(0)), kScriptArea);
    EXPECT_EQ(r8(record(0) + 24), 1u);
    EXPECT_EQ(r8(0x801D9150), 1u);  // the zero byte costs no command
}

// Entered from outside the run, the selection entry counts empty scripts from zero
// whatever t7 held before, and ends through the run's frame.
TEST_F(InterpreterTest, SelectionEntryStartsItsOwnEmptyScriptCount) {
    ctx_.v1 = 0;
    ctx_.fp = static_cast<int32_t>(slot(0));
    ctx_.gp = static_cast<int32_t>(slot(1));
    ctx_.k1 = static_cast<int32_t>(record(0));
    ctx_.t7 = 4096;
    ctx_.t9 = 0;
    // The entry is reached by a jump into the middle of the run, so the test builds the 8-byte
    // frame that the run's exit will release. Starting at kStack - 8 is what makes the final sp
    // equal kStack.
    ctx_.sp = static_cast<int32_t>(kStack - 8);
    w32(kStack - 8, 0x80001234u);
    w32(kStack - 4, 0);
    run(0x801C09FCu);
    EXPECT_EQ(fakes_.count(kStopHandler), 1u);
    EXPECT_EQ(r32(record(0)), kScriptArea);
    EXPECT_EQ(r8(record(0) + 24), 1u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
}

// Handlers may leave any value in the scratch registers: one that leaves t7 high and then
// meets the end of its script only starts a new selection.
TEST_F(InterpreterTest, AHandlerLeavingScratchRegistersHighDoesNotStopTheRun) {
    constexpr uint8_t kCmdScratch = 5;
    constexpr uint32_t kScratchHandler = 0x801C3F40u;
    // Table entries are 4-byte addresses indexed by command, so command 5 is installed 20 bytes
    // into the table.
    w32(kCpuAiCommandTable + 4 * kCmdScratch, kScratchHandler);
    fakes_.add(kScratchHandler, [](uint8_t* rdram, DedaraContext* ctx) {
        for (int r : {8, 9, 10, 11, 12, 13, 14, 15, 24}) ctx->gpr[r] = 0x7FFFFFFF;  // t0-t7, t8
        // t9 is the script pointer. It has to move past this one-byte command before the jump to
        // the next one, or the same byte would be fetched again.
        ctx->t9 += 1;
        dedara::get_function(kNextCommand)(rdram, ctx);
    });
    ScriptAsm s(kScriptArea + 0x100);
    s.byte(kCmdScratch);
    s.byte(0);
    s.byte(0);
    s.write(rdram_);
    w32(record(0), kScriptArea + 0x100);
    // The run happens in a child process, so if it stops the program just this test fails. The
    // child's memory and call counts are lost to the parent, which is why the checks are made
    // inside and reported as exit code 0 or 2.
    EXPECT_EXIT(
        {
            run_ai(0);
            const bool ran = fakes_.count(kScratchHandler) == 1 && fakes_.count(kStopHandler) == 1 &&
                             r32(record(0)) == kScriptArea && ctx_.sp == static_cast<int32_t>(kStack);
            std::exit(ran ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

// The bookkeeping every run does before its script: the cleared counters and pad, the
// opponent-low flag, the opponent's floor counter, the command mirrors, the status history,
// the ring entries at the advanced index and the seen action, and the reach. Own half +96
// negative keeps every reaction rule out; the other player is handler 3 so that own and
// opponent bytes tell apart.
TEST_F(InterpreterTest, PreambleBookkeepingOfOneRun) {
    struct Case {
        uint32_t player, opp_last_bar, opp_health, opp_height, own_flags, opp_flags, index;
        uint32_t ref, ref_a, linked_off, link_code;
        bool timed;
        uint32_t low, floor, action, contact;
    };
    // The rows meet each bound on both sides. Low needs a nonzero +143 and health below 0x1800.
    // The floor counter goes from 10 to 11 below height 0x600, with 0xFFFFFFFF counting as
    // negative, and falls to 0 at 0x600. The contact byte joins the own high nibble to the
    // opponent's low one: 0xA5 and 0x4B give 0xAB. The action entry is 0 if +95 or +92 is 0 or +39
    // is set; otherwise code 0x05 is stored as 0x15, while 0x13 stays.
    const Case cases[] = {
        {0, 1, 0x17FF, 0x5FF, 0xA5, 0x4B, 127, 1, 1, 0, 0x05, false, 1, 11, 0x15, 0xAB},
        {1, 1, 0x1800, 0x600, 0x6E, 0x87, 40, 1, 0, 0, 0x05, true, 0, 0, 0x00, 0x67},
        {0, 0, 0x0100, 0xFFFFFFFFu, 0x00, 0x0F, 5, 1, 2, 1, 0x05, false, 0, 11, 0x00, 0x0F},
        {1, 1, 0x17FF, 0x600, 0xE0, 0xF0, 126, 0, 1, 0, 0x05, false, 1, 0, 0x00, 0xE0},
        {1, 1, 0x0001, 0, 0x20, 0x01, 0, 1, 1, 0, 0x13, true, 1, 11, 0x13, 0x21},
    };
    w8(kCpuAiReachBias + 0, 0x2A);
    w8(kCpuAiReachBias + 3, 0x3B);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player " << c.player << " index " << c.index);
        const uint32_t own = slot(c.player), opp = slot(1 - c.player), rec = record(c.player);
        // The rings have 128 entries, so the index wraps: 127 advances to 0, and 126 to 127.
        const uint32_t idx = (c.index + 1) & 127;
        w8(own, 0), w8(opp, 3);
        w8(opp + 143, c.opp_last_bar), w16(opp + 84, c.opp_health), w32(opp + 152, c.opp_height);
        w32(own + 152, 0);
        w16(opp - 388, 10);
        w8(own + 44, c.own_flags), w8(opp + 44, c.opp_flags);
        w8(own + 212, c.index);
        w8(own + 95, c.ref), w8(own + 92, c.ref_a), w8(own + 39, c.linked_off), w8(own + 93, c.link_code);
        w32(own + 96, 0xFFFF0000u);
        w32(rec + 16, 0x11223344u);
        // A timed case points one byte past its command, as a record does while that command is
        // still running.
        w32(rec + 0, c.timed ? kScriptArea + 1 : kScriptArea);
        w8(rec + 4, c.timed ? kCmdTimed : kCmdStop), w8(rec + 5, c.timed ? 3 : 0);
        testkit::scribble(rdram_, kCpuAiActionRing, 4 * kCpuAiRingBytes);
        // The seen action is read eight entries behind the new index, as adding 120 modulo 128
        // steps back by 8. For index 127 the new index is 0 and the entry read is 120, holding
        // 0xDF.
        w8(kCpuAiActionRing + 128 * c.player + ((idx + 120) & 127), 0x60 + c.index);
        // The snapshot must come after the scribble and the planted entry. The two sets below then
        // describe the only changes allowed, and a stray write elsewhere in the rings is reported
        // as a difference.
        testkit::RamModel rings = testkit::ram_model(rdram_, kCpuAiActionRing, 4 * kCpuAiRingBytes);
        rings.set8(kCpuAiActionRing + 128 * c.player + idx, c.action);
        rings.set8(kCpuAiContactRing + 128 * c.player + idx, c.contact);
        w32(kCpuAiCommandCount, 0xAABBCCDDu), w8(kHitAttacker, 0x55);
        w32(kPadBits + 4 * c.player, 0x00C000C0), w16(kPadBits + 4 * c.player + 8, 0x30);
        w32(kPadBits + 4 * (1 - c.player), 0x12345678);
        w8(kCpuAiOpponentLow, 0x77), w8(kCpuAiReach, 0);
        fakes_.clear_calls();
        run_ai(c.player);
        // All four bytes are cleared, then the first counts commands. A stop counts as 1, while
        // resuming a timed command costs nothing.
        EXPECT_EQ(r32(kCpuAiCommandCount), c.timed ? 0u : 0x01000000u);
        EXPECT_EQ(r8(kHitAttacker), 0u);
        EXPECT_EQ(r32(kPadBits + 4 * c.player), 0u);
        EXPECT_EQ(r16(kPadBits + 4 * c.player + 8), 0u);
        EXPECT_EQ(r32(kPadBits + 4 * (1 - c.player)), 0x12345678u);
        EXPECT_EQ(r8(kCpuAiOpponentLow), c.low);
        EXPECT_EQ(r16(opp - 388), c.floor);
        EXPECT_EQ(r8(kCpuAiRunCommand), c.timed ? kCmdTimed : kCmdStop);
        // The mirror keeps the 3 frames from before the resume, while the record has already
        // dropped to 2, so the copy is made before the command is stepped.
        EXPECT_EQ(r8(kCpuAiRunFrames), c.timed ? 3u : 0u);
        EXPECT_EQ(r8(rec + 5), c.timed ? 2u : 0u);
        // The history shifts left by one byte and takes in the own status: 0x11223344 with 0xA5
        // becomes 0x223344A5.
        EXPECT_EQ(r32(rec + 16), 0x22334400u | c.own_flags);
        EXPECT_EQ(r8(own + 212), idx);
        EXPECT_EQ(testkit::ram_differences(rdram_, rings), "");
        EXPECT_EQ(r8(kHitReactionStarted), 0x60 + c.index);
        // 0x2A is the entry of the own handler 0; taking the opponent's handler 3 would give 0x3B.
        EXPECT_EQ(r8(kCpuAiReach), 0x2Au);
        EXPECT_EQ(r32(own + 96), 0xFFFF0000u);
        EXPECT_EQ(fakes_.count(kStopHandler), c.timed ? 0u : 1u);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    }
}

TEST_F(InterpreterTest, OwnHealthZeroRunsNoScript) {
    w16(slot(0) + 84, 0);
    w8(slot(0) + 141, 3);  // keeps the opponent-beaten reset out of the way
    run_ai(0);
    EXPECT_EQ(fakes_.count(kStopHandler), 0u);
    EXPECT_EQ(r32(kPadBits), 0u);
    // The script word is still 0, so the run ended before selecting a script, not merely before
    // executing one.
    EXPECT_EQ(r32(record(0)), 0u);
}

TEST_F(InterpreterTest, PressRuleAtLevelFifty) {
    struct Case {
        uint32_t window;
        int64_t random;
        uint32_t pressed;
        size_t draws;
    };
    // The window includes both 70 and 270; at 69 and 271 no random number is drawn at all. A draw
    // of 100 presses and 101 does not. 0x3364 presses because its low byte is 0x64, which is 100.
    const Case cases[] = {
        {70, 100, 0x0001, 1}, {70, 101, 0, 1}, {270, 0x3364, 0x0001, 1}, {69, 0, 0, 0}, {271, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        fakes_.clear_calls();
        randoms_ = {c.random};
        w8(slot(0) + 145, 1);
        w16(slot(0) + 146, c.window);
        run_ai(0);
        EXPECT_EQ(r16(kPadBits), 0u);
        EXPECT_EQ(r16(kPadBits + 2), c.pressed);
        EXPECT_EQ(fakes_.count(kRandomStub), c.draws);
        // No script command runs in any of the cases, whether or not the button is pressed.
        EXPECT_EQ(fakes_.count(kStopHandler), 0u);
    }
}

TEST_F(InterpreterTest, ScriptSetWithoutScriptsStopsWithItsName) {
    // The count of 0 makes the set empty although a script address is supplied, so the run must
    // stop before it picks an alternative.
    script_set_all({kScriptArea}, 0);
    EXPECT_DEATH(run_ai(0), "script set of fighter 0, category 1 at 80260400 holds no scripts");
}

TEST_F(InterpreterTest, ScriptsThatAllEndAtOnceStopTheProgram) {
    ScriptAsm s(kScriptArea + 0x200);
    s.byte(0);
    s.write(rdram_);
    // Whichever set is selected leads to the same script, whose first byte is its end. Each
    // selection therefore calls for another, and the limit on empty scripts in a row is what ends
    // the loop.
    script_set_all({kScriptArea + 0x200});
    EXPECT_DEATH(run_ai(0), "scripts in a row that end before their first command");
}

}  // namespace
}  // namespace ai_test
