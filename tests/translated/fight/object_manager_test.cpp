// The object pass: slot walk and handler contract, the fighters' post-handler steps, the
// separation clamp, the hold at the start spot, the effect list, the round decision and
// the round-end countdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <utility>
#include <cstdlib>
#include <cstdio>

#include "fight_fixture.h"

namespace fight_test {
namespace {

// Plants slots, effects and counters in game RAM, runs the object pass over them and checks the
// RAM, the registers and the order of calls it leaves behind. The routines around the pass are
// fakes that record each call, and a planted state handler picks where the pass goes on: at
// state_done, which leads a fighter into its further steps, or at next_slot, which skips them. The
// round decision is also run on its own, from its own entry. The last cases end the process on
// purpose, to check fatal dispatches and the calls reached when an entry is resumed.
constexpr uint32_t kPadWordSaved = 0x00AB00CDu;

// Shared ground for the pass cases. SetUp closes the two gates that would add unrelated effects,
// so a case about the clamp must lower kIntroCountdown and a case about the decision must set
// kFightClock to 0 before its pass.
class ObjectManagerTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fake_neighbours();
        fakes_.add(kDrawOrderSort);
        plant_effect_handlers();
        w8(kIntroCountdown, 200);  // clamp off unless a case turns it on
        w32(kFightClock, 0x60090000u);  // decision gate shut unless a case opens it
    }

    // Runs one pass as the fight frame calls it.
    void pass() {
        // The stack pointer is set again for each pass because a case may run several, and one
        // that goes into kRoundEndCheck is entered with 8 bytes still taken. Without this, a later
        // pass could start from a moved stack and the sp checks would drift.
        ctx_.sp = static_cast<int32_t>(kStack);
        run(0x801AFC94u);
    }

    // Picks the state handler calls out of the full record by address, in the order they ran, so
    // it depends on planted handlers lying between the addresses for states 0 and 256. Sort, phase
    // and effect calls drop out and have to be counted through fakes_.
    std::vector<testkit::RecordedCall> handler_calls() const {
        std::vector<testkit::RecordedCall> out;
        for (const auto& c : fakes_.calls()) {
            if (c.vram >= state_handler_address(0) && c.vram < state_handler_address(256)) out.push_back(c);
        }
        return out;
    }
};

TEST_F(ObjectManagerTest, WalksExactlyTheFortySlotsWithTheHandlerContract) {
    // State 0 marks a free slot, so slot n gets state n + 1. A distinct state for each slot lets
    // the recorded handler address tell which slot was being run: state 2 is slot 1, state 40 is
    // slot 39.
    for (uint32_t n = 0; n < 40; ++n) {
        w8(slot(n), n + 1);
        plant_state_handler(n + 1);
    }
    // This record gets a live state and a working handler, so a walk that goes one slot too far
    // shows up as a 41st call in the size check below.
    w8(slot(40), 41);  // a record after slot 39
    plant_state_handler(41);
    pass();

    const auto calls = handler_calls();
    ASSERT_EQ(calls.size(), 40u);
    for (uint32_t n = 0; n < 40; ++n) {
        const DedaraContext& r = calls[n].regs;
        EXPECT_EQ(calls[n].vram, state_handler_address(n + 1));
        // Registers are 64 bits wide and hold addresses sign-extended, so an address from
        // 0x80000000 up is negative there. The cast to int32_t gives the expected value the same
        // form; comparing with the plain unsigned address would fail.
        EXPECT_EQ(r.fp, static_cast<int32_t>(slot(n)));
        EXPECT_EQ(r.gp, static_cast<int64_t>(n));
        EXPECT_EQ(r.k1, static_cast<int32_t>(kPadBits + 4 * n));
        EXPECT_EQ(r.a2, static_cast<int32_t>(state_handler_address(n + 1)));
        EXPECT_EQ(r.a3, static_cast<int32_t>(kObjectTypeHandlers));
        EXPECT_EQ(r.sp, static_cast<int32_t>(kStack - 8));
    }
    // The sort once, after slot 1's handler and before slot 2's.
    const auto order = call_order({state_handler_address(2), kDrawOrderSort, state_handler_address(3)});
    EXPECT_EQ(order, (std::vector<uint32_t>{state_handler_address(2), kDrawOrderSort, state_handler_address(3)}));
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(ctx_.ra, static_cast<int32_t>(0x80011850u));
}

TEST_F(ObjectManagerTest, EmptySlotsAndEntriesStillRunTheSortAndTheEndOfPass) {
    w8(kPushTurnLockout, 3);
    w8(kPushTurnLockout + 1, 7);
    w8(kPushTurnLockout + 2, 5);  // not a countdown
    // With the clock at 0 the decision gate is open, so kDecisionCounter going from 0 to 1 shows
    // that the end of the pass is reached even when no slot holds an object.
    w32(kFightClock, 0);
    pass();
    EXPECT_EQ(fakes_.count(kDrawOrderSort), 1u);
    EXPECT_EQ(fakes_.count(callee::kFighterStagePhase), 0u);
    EXPECT_EQ(fakes_.count(callee::kFunc801B12C4) + fakes_.count(callee::kRoundEndCheck), 0u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    EXPECT_EQ(fakes_.count(effect_handler_address(1)), 0u);
    EXPECT_EQ(r8(kPushTurnLockout), 2u);
    EXPECT_EQ(r8(kPushTurnLockout + 1), 6u);
    EXPECT_EQ(r8(kPushTurnLockout + 2), 5u);
    EXPECT_EQ(r8(kDecisionCounter), 1u);
    // A countdown at 0 stays there.
    w8(kPushTurnLockout, 0);
    // The second countdown starts at 1 here, so the next two passes cover both the step to 0 and
    // the pass after it, where a byte that kept counting would wrap to 255.
    w8(kPushTurnLockout + 1, 1);
    pass();
    EXPECT_EQ(r8(kPushTurnLockout), 0u);
    EXPECT_EQ(r8(kPushTurnLockout + 1), 0u);
    pass();
    EXPECT_EQ(r8(kPushTurnLockout + 1), 0u);
}

// Slot 1 stays free while slots 0 and 2 share one handler. The sort must still fall between their
// two calls, so it belongs to the position in the walk and not to a handler having run in slot 1.
TEST_F(ObjectManagerTest, SortRunsAfterAFreeSecondSlot) {
    w8(slot(0), 1);
    w8(slot(2), 1);
    plant_state_handler(1);
    pass();
    EXPECT_EQ(call_order({state_handler_address(1), kDrawOrderSort}),
              (std::vector<uint32_t>{state_handler_address(1), kDrawOrderSort, state_handler_address(1)}));
    const auto calls = handler_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].regs.gp, 2);
}

TEST_F(ObjectManagerTest, FullMoveListViewStandsStill) {
    // Each value set after this flag is one an ordinary pass would act on: a live slot and effect,
    // a timer, a lockout, an open decision gate, and a countdown of 61 that would drop to 60 and
    // call kRoundEndCheck. Finding them unchanged shows that the whole pass was skipped.
    w8(kMoveListFullView, 1);
    w8(slot(0), 1);
    plant_state_handler(1);
    w8(effect(0), 1);
    w16(kControlTimer, 5);
    w8(kPushTurnLockout, 3);
    w8(kRoundEndByte, 9);
    w8(kRoundEndCountdown, 61);
    w32(kFightClock, 0);
    pass();
    EXPECT_TRUE(handler_calls().empty());
    EXPECT_EQ(fakes_.count(effect_handler_address(1)), 0u);
    EXPECT_EQ(fakes_.count(kDrawOrderSort), 0u);
    EXPECT_EQ(r16(kControlTimer), 5u);
    EXPECT_EQ(r8(kPushTurnLockout), 3u);
    EXPECT_EQ(r8(kDecisionCounter), 0u);
    EXPECT_EQ(r8(kRoundEndCountdown), 61u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
}

TEST_F(ObjectManagerTest, FighterStepsFollowOnlyAFighterThatContinuesAtStateDone) {
    // Slot 0 continues at state_done, slot 1 at next_slot, slot 2 (a spawned object) at
    // state_done; the handlers change their pad words, which the pass puts back.
    auto scribble = [](uint8_t* rdram, DedaraContext* ctx) { dedara::sw(rdram, ctx->k1, 0xFFFFFFFFu); };
    w8(slot(0), 1);
    plant_state_handler(1, kObjectStateDone, scribble);
    w8(slot(1), 2);
    plant_state_handler(2, kObjectManagerNextSlot, scribble);
    w8(slot(2), 3);
    plant_state_handler(3, kObjectStateDone);
    // The saved word differs from both the handler's 0xFFFFFFFF and a cleared word, so finding it
    // in the first pad word proves the copy back. Slot 1 leaves through next_slot and therefore
    // keeps what its handler wrote.
    w32(kSavedPadWord, kPadWordSaved);
    pass();

    EXPECT_EQ(r32(kPadBits), kPadWordSaved);
    EXPECT_EQ(r32(kPadBits + 4), 0xFFFFFFFFu);
    EXPECT_EQ(r32(kPadBits + 8), 0u);  // slot 2 never writes back
    const std::vector<uint32_t> phases = {callee::kFighterStagePhase, callee::kFighterDistanceAdjust,
                                          callee::kObjectInteractOthers, callee::kFighterAutoFacePhase};
    // The list serves both as the filter and as the expected result, so the check fails if a phase
    // is missing, repeated or out of order.
    EXPECT_EQ(call_order(phases), phases);
    for (uint32_t a : phases) {
        const auto c = fakes_.calls_to(a);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].regs.fp, static_cast<int32_t>(slot(0)));
        EXPECT_EQ(c[0].regs.gp, 0);
        EXPECT_EQ(c[0].regs.s2, static_cast<int32_t>(kFighterPhaseRecords));
        EXPECT_EQ(c[0].regs.s3, 0);
    }
    // The stage phase keeps its return address in game RAM: the call hands it the call's.
    EXPECT_EQ(fakes_.calls_to(callee::kFighterStagePhase)[0].ra, static_cast<int32_t>(0x801AFCA6u + 8u));
}

// Uses slot 1 so that the phase record can be seen to move as well: records are 8 bytes apart,
// which gives s3 = 8 and s2 = the base + 8. The finish flag holds back the distance step alone;
// the stage phase still runs once.
TEST_F(ObjectManagerTest, DistanceAdjustWaitsForTheFinish) {
    w8(slot(1), 1);
    plant_state_handler(1);
    w8(kFinishFlag, 1);
    pass();
    EXPECT_EQ(fakes_.count(callee::kFighterDistanceAdjust), 0u);
    const auto stage = fakes_.calls_to(callee::kFighterStagePhase);
    ASSERT_EQ(stage.size(), 1u);
    EXPECT_EQ(stage[0].regs.s2, static_cast<int32_t>(kFighterPhaseRecords + 8));
    EXPECT_EQ(stage[0].regs.s3, 8);
}

// The limit is inclusive: a reach of 0x6000 moves the fighters and 0x5FFF does not. The intro
// countdown allows the clamp at 32 and blocks it at 33, kClampAlways overrides that block, and a
// lesson wins over kClampAlways. For the diagonal row, 0x5000 on each axis is below the limit
// alone, but the length is about 28963 against 24576.
TEST_F(ObjectManagerTest, SeparationClamp) {
    struct Case {
        const char* name;
        int32_t half_dx, half_dz;
        uint32_t intro, always, lesson, switch_off_in_handler;
        bool moved;
    };
    const Case cases[] = {
        {"reach exactly 0x6000", 0x6000, 0, 32, 0, 0, 0, true},
        {"just inside", 0x5FFF, 0, 32, 0, 0, 0, false},
        {"diagonal beyond", 0x5000, 0x5000, 32, 0, 0, 0, true},
        {"intro still counting", 0x7000, 0, 33, 0, 0, 0, false},
        {"forced on during the intro", 0x7000, 0, 33, 1, 0, 0, true},
        {"lesson", 0x7000, 0, 0, 1, 1, 0, false},
        {"switched off by slot 0's script", 0x7000, 0, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear_calls();
        const int32_t cx = 1000, cz = -2000;
        w32(kPairMidpoint, static_cast<uint32_t>(cx));
        w32(kPairMidpoint + 8, static_cast<uint32_t>(cz));
        w32(kPairDirection, 3);
        w32(kPairDirection + 4, static_cast<uint32_t>(-4));
        for (uint32_t p = 0; p < 2; ++p) {
            w8(slot(p), 1);
            const int32_t sign = p == 0 ? -1 : 1;
            // Each fighter stands twice the half value from the midpoint, on opposite sides. For
            // 0x6000 that is 0xC000 either way, so the two are 0x18000 apart while the reach
            // compared with the limit is 0x6000.
            w32(slot(p) + kObjX, static_cast<uint32_t>(cx + sign * 2 * c.half_dx));
            w32(slot(p) + kObjZ, static_cast<uint32_t>(cz + sign * 2 * c.half_dz));
        }
        const uint32_t off = c.switch_off_in_handler;
        // Slot 0's handler sets the switch in the middle of the pass, and neither fighter may be
        // moved after it, so the switch has to be read after the handler has run. The loop does
        // not clear this byte between rows, so the row that sets it must stay last.
        plant_state_handler(1, kObjectStateDone, [off](uint8_t* rdram, DedaraContext* ctx) {
            if (off && ctx->gp == 0) dedara::sb(rdram, static_cast<int32_t>(kClampSwitch + 1), 1);
        });
        w8(kIntroCountdown, c.intro);
        w8(kClampAlways, c.always);
        w8(kLessonKind, c.lesson);
        w8(kClampCount, 0);
        pass();
        if (c.moved) {
            // A clamped fighter is put at the midpoint plus or minus 192 times the pair direction.
            // With the midpoint (1000, -2000) and direction (3, -4), slot 0 lands on (424, -1232)
            // and slot 1 on (1576, -2768). kClampCount goes up once for each fighter moved.
            EXPECT_EQ(r32s(slot(0) + kObjX), cx - 192 * 3);
            EXPECT_EQ(r32s(slot(0) + kObjZ), cz + 192 * 4);
            EXPECT_EQ(r32s(slot(1) + kObjX), cx + 192 * 3);
            EXPECT_EQ(r32s(slot(1) + kObjZ), cz - 192 * 4);
            EXPECT_EQ(r8(kClampCount), 2u);
        } else {
            EXPECT_EQ(r32s(slot(0) + kObjX), cx - 2 * c.half_dx);
            EXPECT_EQ(r32s(slot(1) + kObjX), cx + 2 * c.half_dx);
            EXPECT_EQ(r8(kClampCount), 0u);
        }
        EXPECT_EQ(fakes_.count(callee::kFighterStagePhase), 2u);  // the phases run either way
    }
}

TEST_F(ObjectManagerTest, HoldAtTheStartSpot) {
    w8(slot(1), 1);
    // The handler fills the seven words with 0x1234 so that the hold has something to undo.
    // Afterwards two must hold the stored spot and five must be 0; without the handler's writes
    // the zeros could have been there from the start.
    plant_state_handler(1, kObjectStateDone, [](uint8_t* rdram, DedaraContext* ctx) {
        for (uint32_t off : {4u, 8u, 12u, 16u, 20u, 52u, 144u}) dedara::sw(rdram, ctx->fp + off, 0x1234u);
    });
    w8(ext(1) + kExtHoldFlag, 1);
    w8(ext(1) + kExtHoldCounter, 2);
    w32(ext(1) + kExtHoldX, 0xFFFF0000u);
    w32(ext(1) + kExtHoldY, 0x00020000u);
    pass();
    EXPECT_EQ(r32(slot(1) + 4), 0xFFFF0000u);
    EXPECT_EQ(r32(slot(1) + 8), 0x00020000u);
    for (uint32_t off : {12u, 16u, 20u, 52u, 144u}) EXPECT_EQ(r32(slot(1) + off), 0u) << off;
    EXPECT_EQ(r8(ext(1) + kExtHoldCounter), 1u);

    // With the hold suspended the handler's values survive and the counter stays at 1, so a
    // suspended pass does not use up hold time.
    w8(ext(1) + kExtHoldSuspend, 1);
    pass();
    EXPECT_EQ(r32(slot(1) + 4), 0x1234u);
    EXPECT_EQ(r8(ext(1) + kExtHoldCounter), 1u);
}

TEST_F(ObjectManagerTest, TimerAndStageTenCentre) {
    w16(kControlTimer, 1);
    w8(kControlLock, 1);
    w8(kControlLockSecond, 1);
    w32(kHoldOwner, slot(0));
    w8(kRoundEndCountdown, 5);
    w8(kRoundEndByte, 9);
    pass();
    EXPECT_EQ(r16(kControlTimer), 1u);  // stands while the countdown runs
    w8(kRoundEndByte, 0);
    w8(kRoundEndCountdown, 0);
    w8(kStageByte, 10);
    // The centre of -3 and 0 is -1.5 and must come out as -2, so the halving rounds down; a
    // division that drops the fraction would give -1. Taken after the handler has moved slot 0 to
    // 5000, it would be 2500.
    w32(slot(0) + kObjX, static_cast<uint32_t>(-3));
    w32(slot(1) + kObjX, 0);
    w8(slot(0), 1);
    // The centre is taken before any handler moves a fighter.
    plant_state_handler(1, kObjectStateDone, [](uint8_t* rdram, DedaraContext* ctx) { dedara::sw(rdram, ctx->fp + 4, 5000); });
    pass();
    EXPECT_EQ(r16(kControlTimer), 0u);
    EXPECT_EQ(r8(kControlLock), 0u);
    EXPECT_EQ(r8(kControlLockSecond), 0u);
    EXPECT_EQ(r32(kHoldOwner), 0u);
    EXPECT_EQ(r32s(kPairMidpoint), -2);
    // A stopped timer stays at 0 and a timer of 2 only counts: the locks stay.
    for (const uint32_t start : {0u, 2u}) {
        SCOPED_TRACE(start);
        // The locks and the hold owner are released only on the step from 1 to 0. Starting at 0
        // must not release them again, and starting at 2 only gets to 1.
        w16(kControlTimer, start);
        w8(kControlLock, 1);
        w8(kControlLockSecond, 1);
        w32(kHoldOwner, slot(0));
        pass();
        EXPECT_EQ(r16(kControlTimer), start == 0 ? 0u : 1u);
        EXPECT_EQ(r8(kControlLock), 1u);
        EXPECT_EQ(r8(kControlLockSecond), 1u);
        EXPECT_EQ(r32(kHoldOwner), slot(0));
    }
}

TEST_F(ObjectManagerTest, EveryLiveEffectThroughItsTableWord) {
    // Kinds run 0 to 16 over and over, with 0 as a free entry. Twelve of the 200 entries are free,
    // at 0, 17 and so on up to 187, so 188 calls are expected and each kind is used many times.
    for (uint32_t i = 0; i < 200; ++i) w8(effect(i), i % 17);
    // Both words start nonzero so that the zeros read at the end must have been written during the
    // pass.
    w32(kEffectPassWord, 7);
    w32(kPairSideSwapped, 0xFFFFFFF0u);
    pass();
    std::vector<testkit::RecordedCall> effects;
    for (const auto& c : fakes_.calls()) {
        if (c.vram >= effect_handler_address(1) && c.vram <= effect_handler_address(16)) effects.push_back(c);
    }
    std::vector<uint32_t> live;
    for (uint32_t i = 0; i < 200; ++i) {
        if (i % 17 != 0) live.push_back(i);
    }
    ASSERT_EQ(effects.size(), live.size());
    for (std::size_t n = 0; n < live.size(); ++n) {
        const uint32_t kind = live[n] % 17;
        const DedaraContext& r = effects[n].regs;
        EXPECT_EQ(effects[n].vram, effect_handler_address(kind));
        EXPECT_EQ(r.fp, static_cast<int32_t>(effect(live[n])));
        EXPECT_EQ(r.gp, static_cast<int32_t>(kEffectListEnd));
        EXPECT_EQ(r.k0, static_cast<int64_t>(kind));
        EXPECT_EQ(r.a0, static_cast<int64_t>(kind * 4));
        EXPECT_EQ(r.s4, static_cast<int32_t>(kEffectHandlerTable + 4 * kind));
    }
    EXPECT_EQ(r32(kEffectPassWord), 0u);
    EXPECT_EQ(r32(kPairSideSwapped), 0u);
}

TEST_F(ObjectManagerTest, EffectCallRecordsItsSiteAndTarget) {
    w8(effect(5), 12);
    std::vector<dedara::CallSiteEntry> seen;
    // The resume entry exists only while the call is open, so the handler copies the innermost
    // one, at depth - 1, during its own run. Reading it after the pass would be too late, since
    // the depth has gone back down by then.
    plant_effect_handlers([&seen](uint8_t*, DedaraContext*) {
        const dedara::ResumeRecord& r = dedara::game_thread_locals.resume;
        seen.push_back(r.entries[r.depth - 1]);
    });
    pass();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].call_site, 0x801AFEB4u);
    EXPECT_EQ(seen[0].target, effect_handler_address(12));
}

// Round decision: the fighter chosen to lose and the result byte.
TEST_F(ObjectManagerTest, RoundDecisionByHealth) {
    // The fighter chosen to lose is not read from the result byte, which only tells a draw (2)
    // from a decided round (1). It is read from the gp and fp handed to the voice request.
    struct Case {
        const char* name;
        uint32_t h1, h2, flag1, flag2, char1, char2, cpu1, cpu2;
        uint32_t want_loser, want_result;
    };
    // A flag of 0 adds 0x7800 to the health: 0x2000 scores 0x9800 and beats 0x3000, and an empty
    // bar with flag 0 ties with 0x7800 on flag 1. A tie is a draw only when neither side is
    // computer-driven and P2's health is exactly 0x7800. When character 10 is on either side and
    // one fighter is computer-driven, the other one loses whatever the health.
    const Case cases[] = {
        {"equal, P2 full: a draw", 0x7800, 0x7800, 1, 1, 0, 0, 0, 0, 1, 2},
        {"equal, P2 below full", 0x3000, 0x3000, 1, 1, 0, 0, 0, 0, 1, 1},
        {"P1 lower", 0x2000, 0x3000, 1, 1, 0, 0, 0, 0, 0, 1},
        {"P1 higher", 0x4000, 0x3000, 1, 1, 0, 0, 0, 0, 1, 1},
        {"P1's score raised by its flag", 0x2000, 0x3000, 0, 1, 0, 0, 0, 0, 1, 1},
        {"equal, P1 computer-driven", 0x3000, 0x3000, 1, 1, 0, 0, 1, 0, 1, 1},
        {"equal, P2 computer-driven", 0x3000, 0x3000, 1, 1, 0, 0, 0, 1, 0, 1},
        {"boss with P2 computer-driven", 0x7000, 0x1000, 1, 1, 10, 0, 0, 1, 0, 1},
        {"boss with P1 computer-driven", 0x1000, 0x7000, 1, 1, 0, 10, 1, 0, 1, 1},
        {"boss, nobody computer-driven", 0x1000, 0x7000, 1, 1, 10, 0, 0, 0, 0, 1},
        // Equal scores from unequal health: the draw goes by P2's health alone.
        {"equal, P1 empty on its first bar, P2 full on its last", 0, 0x7800, 0, 1, 0, 0, 0, 0, 1, 2},
        {"equal, P1 full on its last bar, P2 empty on its first", 0x7800, 0, 1, 0, 0, 0, 0, 0, 1, 1},
        {"equal, P2 just above full", 0x7801, 0x7801, 1, 1, 0, 0, 0, 0, 1, 1},
        {"equal, P2 just below full", 0x77FF, 0x77FF, 1, 1, 0, 0, 0, 0, 1, 1},
        {"equal and full, P1 computer-driven", 0x7800, 0x7800, 1, 1, 0, 0, 1, 0, 1, 1},
        {"equal and full, P2 computer-driven", 0x7800, 0x7800, 1, 1, 0, 0, 0, 1, 0, 1},
        {"equal and full, both computer-driven", 0x7800, 0x7800, 1, 1, 0, 0, 1, 1, 1, 1},
        {"P2's score raised by its flag", 0x3000, 0x2000, 1, 0, 0, 0, 0, 0, 0, 1},
        {"health compared unsigned", 0x8000, 0x7000, 1, 1, 0, 0, 0, 0, 1, 1},
        {"character 11 is no boss", 0x7000, 0x1000, 1, 1, 11, 0, 0, 1, 1, 1},
        {"character 9 is no boss", 0x1000, 0x7000, 1, 1, 0, 9, 1, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear_calls();
        w16(slot(0) + kObjHealth, c.h1);
        w16(slot(1) + kObjHealth, c.h2);
        w8(slot(0) + kObjLastBar, c.flag1);
        w8(slot(1) + kObjLastBar, c.flag2);
        w8(kFightPlayerInfo, c.char1);
        w8(kFightPlayerInfo + 4, c.char2);
        w8(kFightPlayerInfo + 3, c.cpu1);
        w8(kFightPlayerInfo + 7, c.cpu2);
        // Cleared for each row, since otherwise a result left by the row before could satisfy the
        // check.
        w8(kDecisionResult, 0);
        ctx_.sp = static_cast<int32_t>(kStack);
        // Enters the decision routine directly, so the rows need neither an open gate nor live
        // slots.
        run(0x801B0058u);
        EXPECT_EQ(r8(kDecisionResult), c.want_result);
        const auto voice = fakes_.calls_to(callee::kFightVoiceRequest);
        ASSERT_EQ(voice.size(), 1u);
        EXPECT_EQ(voice[0].a0, 374);
        EXPECT_EQ(voice[0].regs.gp, static_cast<int64_t>(c.want_loser));
        EXPECT_EQ(voice[0].regs.fp, static_cast<int32_t>(slot(c.want_loser)));
        EXPECT_EQ(call_order({callee::kEmptyReturn801BAC70, callee::kEmptyReturn801BB918, callee::kFightVoiceRequest}),
                  (std::vector<uint32_t>{callee::kEmptyReturn801BAC70, callee::kEmptyReturn801BAC70,
                                         callee::kEmptyReturn801BB918, callee::kFightVoiceRequest}));
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    }
}

// The decision and its counter have different conditions. A running clock, a requested round end
// or the mode word stops both, while a fighter still animating delays only the decision and lets
// the counter go on.
TEST_F(ObjectManagerTest, DecisionGate) {
    struct Case {
        const char* name;
        uint32_t clock, round_end, anim1, special;
        bool decided, counted;
    };
    const Case cases[] = {
        {"open", 0, 0, 0, 0, true, true},
        {"clock running", 0x60090000u, 0, 0, 0, false, false},
        {"round end requested", 0, 8, 0, 0, false, false},
        {"a fighter animating", 0, 0, 5, 0, false, true},
        {"shut by the mode word", 0, 0, 0, 0x01000000u, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes_.clear_calls();
        w32(kFightClock, c.clock);
        w8(kRoundEndByte, c.round_end);
        w8(kRoundEndCountdown, 100);
        w16(slot(0) + kObjAnimNumber, c.anim1);
        w32(kSpecialStateWord, c.special);
        // A marker over the whole word: a decision must clear all four bytes, and a pass without
        // one must leave them as they are.
        w32(kIntroCountdown, 0x12345678u);
        w8(kDecisionCounter, 0);
        pass();
        EXPECT_EQ(fakes_.count(callee::kFightVoiceRequest), c.decided ? 1u : 0u);
        EXPECT_EQ(r32(kIntroCountdown), c.decided ? 0u : 0x12345678u);
        EXPECT_EQ(r8(kDecisionCounter), c.counted ? 1u : 0u);
    }
}

TEST_F(ObjectManagerTest, DecisionCounterClearsTheScriptsAtOneEighty) {
    w32(kFightClock, 0);
    // A nonzero animation number keeps the decision from being taken while the counter still runs.
    // The first pass goes from 178 to 179 and leaves the scripts alone; the second reaches 180 and
    // clears both fighters' script words.
    w16(slot(0) + kObjAnimNumber, 1);
    w32(slot(0) + kObjScript, 0x80400000u);
    w32(slot(1) + kObjScript, 0x80400100u);
    w8(kDecisionCounter, 178);
    pass();
    EXPECT_EQ(r32(slot(0) + kObjScript), 0x80400000u);
    pass();
    EXPECT_EQ(r8(kDecisionCounter), 180u);
    EXPECT_EQ(r32(slot(0) + kObjScript), 0u);
    EXPECT_EQ(r32(slot(1) + kObjScript), 0u);
    // The counter is a byte and does not stop at its top: 255 goes on to 0.
    w8(kDecisionCounter, 255);
    pass();
    EXPECT_EQ(r8(kDecisionCounter), 0u);
}

TEST_F(ObjectManagerTest, RoundEndCountdown) {
    struct Case {
        uint32_t before, after;
        bool check;
    };
    // The check belongs to the value reached, 60 or 0, and not to the value before the step. A
    // countdown already at 0 wraps to 255 without a check.
    for (const Case& c : {Case{61, 60, true}, Case{1, 0, true}, Case{0, 255, false}, Case{100, 99, false}}) {
        SCOPED_TRACE(testing::Message() << "countdown " << c.before);
        fakes_.clear_calls();
        w8(kRoundEndByte, 9);
        w8(kRoundEndCountdown, c.before);
        pass();
        EXPECT_EQ(r8(kRoundEndCountdown), c.after);
        EXPECT_EQ(fakes_.count(callee::kRoundEndCheck), c.check ? 1u : 0u);
        // round_end_check is entered with the manager's frame still in place.
        if (c.check) {
            EXPECT_EQ(fakes_.calls_to(callee::kRoundEndCheck)[0].sp, static_cast<int32_t>(kStack - 8));
        } else {
            EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        }
    }
}

TEST_F(ObjectManagerTest, RoundEndHoldAndHitCountMessage) {
    w8(kRoundEndByte, 9);  // player 2 lost; w = player 1
    w8(kSpecialStateWord, 1);
    // While the hold is nonzero, a pass counts it down and puts the countdown at 194, whatever it
    // held before (10 here). The pass that brings the hold to 0 still does so, and the countdown
    // moves to 193 only on the pass after that.
    w16(kRoundEndHold, 2);
    w8(kRoundEndCountdown, 10);
    w8(slot(0) + kObjMoveByte, 2);
    pass();
    EXPECT_EQ(r16(kRoundEndHold), 1u);
    EXPECT_EQ(r8(kRoundEndCountdown), 194u);
    pass();
    EXPECT_EQ(r16(kRoundEndHold), 0u);
    EXPECT_EQ(r8(kRoundEndCountdown), 194u);
    EXPECT_EQ(fakes_.count(callee::kFunc801B12C4), 0u);  // hit count 2

    // Setting the hold back to 1 repeats the pass in which it runs out, this time with a hit count
    // of 3. That makes the call that a count of 2 did not, with the loser in gp and fp and the
    // winner in t2.
    w16(kRoundEndHold, 1);
    w8(slot(0) + kObjMoveByte, 3);
    pass();
    const auto calls = fakes_.calls_to(callee::kFunc801B12C4);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].regs.gp, 1);
    EXPECT_EQ(calls[0].regs.fp, static_cast<int32_t>(slot(1)));
    EXPECT_EQ(calls[0].a2, 256);
    EXPECT_EQ(calls[0].a3, 103);
    EXPECT_EQ(calls[0].regs.t2, static_cast<int32_t>(slot(0)));
    pass();  // the hold has run out: the countdown runs on
    EXPECT_EQ(r8(kRoundEndCountdown), 193u);
}

TEST_F(ObjectManagerTest, FighterStateRestartContinuesThePass) {
    // Slot 0's handler restarts its state from inside a call; the restart continues the
    // pass at state_done like a handler.
    w8(slot(0), 1);
    w8(slot(1), 1);
    // The table word is written by hand because this handler chooses its own way on, either
    // through the restart or at state_done.
    w32(kObjectTypeHandlers + 4, state_handler_address(1));
    auto* self = this;
    fakes_.add(state_handler_address(1), [self](uint8_t* rdram, DedaraContext* ctx) {
        // The restart is taken once, by slot 0; slot 1 goes straight to state_done. The restart
        // must not come back here, because the line after this block would then continue slot 0 a
        // second time and the stage phase would be counted more than twice.
        if (ctx->gp == 0 && self->fakes_.count(kFighterStateRestart) == 0) {
            dedara::call_push(0x801B3010u, 0);  // a call abandoned by the restart
            bmk::translated::hooks::restart_fighter_state(rdram, ctx);
        }
        dedara::get_function(kObjectStateDone)(rdram, ctx);
    });
    fakes_.add(kFighterStateRestart,
               [](uint8_t* rdram, DedaraContext* ctx) { dedara::get_function(kObjectStateDone)(rdram, ctx); });
    // Taken before the pass so that the pushed call, which is never popped by hand, can be shown
    // to be gone afterwards: the depth must be back at this value.
    const uint32_t depth = dedara::game_thread_locals.resume.depth;
    pass();
    EXPECT_EQ(fakes_.count(kFighterStateRestart), 1u);
    EXPECT_EQ(fakes_.count(callee::kFighterStagePhase), 2u);
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, depth);
    EXPECT_EQ(dedara::game_thread_locals.dispatch_pads.count, 0u);
}

TEST_F(ObjectManagerTest, FullPassNestsEveryHandlerOnAGameStack) {
    // 40 live slots and 200 live effects: every dispatch and continuation nests one host
    // call deeper until the pass ends.
    for (uint32_t n = 0; n < 40; ++n) w8(slot(n), 1 + n % 3);
    for (uint32_t n = 1; n <= 3; ++n) plant_state_handler(n);
    w8(kIntroCountdown, 0);  // the clamp runs for both fighters
    uint32_t deepest = 0;
    plant_effect_handlers([&deepest](uint8_t*, DedaraContext*) {
        deepest = std::max(deepest, dedara::game_thread_locals.resume.depth);
    });
    for (uint32_t i = 0; i < 200; ++i) w8(effect(i), 1 + i % 16);
    // Both results start at values the checks reject, so they pass only if the run really got to
    // its end. The run works on a copy of ctx_, so its final sp has to be carried out through a
    // variable.
    uint32_t depth_after = 1;
    int64_t sp_after = 0;
    run_on_game_stack([&] {
        DedaraContext ctx = ctx_;
        dedara::get_function(0x801AFC94u)(rdram_, &ctx);
        depth_after = dedara::game_thread_locals.resume.depth;
        sp_after = ctx.sp;
    });
    EXPECT_EQ(handler_calls().size(), 40u);
    std::size_t effects = 0;
    for (const auto& c : fakes_.calls()) effects += c.vram >= effect_handler_address(1) && c.vram <= effect_handler_address(16);
    EXPECT_EQ(effects, 200u);
    EXPECT_EQ(fakes_.count(callee::kFighterAutoFacePhase), 2u);
    EXPECT_EQ(fakes_.count(kDrawOrderSort), 1u);
    // 40 slot handlers and 200 effect handlers, each one level deeper than the last, make at least
    // 240 open entries by the final effect. After the pass the depth must be 0 again.
    EXPECT_GE(deepest, 240u);
    EXPECT_EQ(depth_after, 0u);
    EXPECT_EQ(sp_after, static_cast<int32_t>(kStack));
}

using ObjectManagerDeathTest = ObjectManagerTest;

TEST_F(ObjectManagerDeathTest, AHandlerWordWithoutARoutineIsFatal) {
    w8(slot(3), 7);
    // State 7 reads the table word at 7 x 4 = 28, which now holds an address with no routine
    // behind it. EXPECT_EXIT runs the pass in a child process, so the exit does not end the test
    // run itself.
    w32(kObjectTypeHandlers + 28, 0x801B7777u);
    EXPECT_EXIT(pass(), testing::ExitedWithCode(1), "Failed to find function at 0x801B7777");
}

// Kind 16 is the last with a handler, so 17 is the first that must stop the run. The address in
// the message is that of effect 4, so the expected text has to change if the effect index does.
TEST_F(ObjectManagerDeathTest, AnEffectKindPastTheTableIsFatal) {
    w8(effect(4), 17);
    EXPECT_EXIT(pass(), testing::ExitedWithCode(1), "Effect entry at 0x801D5E58 has kind 17");
}

// Each entry of the manager re-entered inside each call its own code reaches calls that
// routine again (its fake ends the run with a mark); the indirect state-handler call is left
// out, as its target comes from a register a fresh resume does not have.
class ObjectManagerResumeDeathTest : public FightTest {};

TEST_F(ObjectManagerResumeDeathTest, EachEntryResumesInsideTheCallsItReaches) {
    const std::pair<uint32_t, uint32_t> callee_of[] = {
        {0x801AFC96u, 0x801AFC8Cu}, {0x801AFC9Eu, 0x801AFBB4u}, {0x801AFCA6u, 0x801B6AACu},
        {0x801AFCAEu, 0x801B6A1Cu}, {0x801AFCB6u, 0x801B61F8u}, {0x801AFCBEu, 0x801B6124u},
        {0x801AFCC6u, 0x801C240Cu}, {0x801AFCCEu, 0x801B0058u}, {0x801AFCD6u, 0x801B12C4u},
        {0x801AFCDEu, 0x801BDA58u}};
    // Each callee's fake ends the run with a mark naming its call site, so a resumed run shows
    // which call it reached, and not merely that it ended.
    for (const auto& [site, callee] : callee_of) fake_ends_run_naming(callee, site);
    const std::vector<uint32_t> tail = {0x801AFCC6u, 0x801AFCCEu, 0x801AFCD6u, 0x801AFCDEu};
    // Takes its list by value, so done_sites and phases can be extended here and still be used
    // unchanged elsewhere.
    auto with_tail = [&](std::vector<uint32_t> v) {
        v.insert(v.end(), tail.begin(), tail.end());
        return v;
    };
    const std::vector<uint32_t> phases = {0x801AFCA6u, 0x801AFCAEu, 0x801AFCB6u, 0x801AFCBEu};
    // The state_done entry goes through one more call ahead of the four phases. The entry at
    // 0x801AFDD0 lies behind that call and expects the phases alone.
    std::vector<uint32_t> done_sites = {0x801AFC9Eu};
    done_sites.insert(done_sites.end(), phases.begin(), phases.end());
    // Pairs an entry with the call sites still ahead of it. The last two entries leave out
    // 0x801AFCC6, the first site of the tail; the others include the whole tail.
    const std::pair<uint32_t, std::vector<uint32_t>> entries[] = {
        {0x801AFC94u, with_tail({0x801AFC96u})},
        {0x801AFD44u, tail},
        {0x801AFD6Cu, tail},
        {0x801AFD7Cu, with_tail(done_sites)},
        {0x801AFDD0u, with_tail(phases)},
        {0x801AFE60u, tail},
        {0x801AFE6Cu, tail},
        {0x801AFE98u, {0x801AFCCEu, 0x801AFCD6u, 0x801AFCDEu}},
        {0x801AFEBCu, {0x801AFCCEu, 0x801AFCD6u, 0x801AFCDEu}},
    };
    for (const auto& [entry, sites] : entries) {
        // One resume is made for each pair of entry and site, 44 in total, because a run ends at
        // the first mark and can prove only one site.
        for (uint32_t site : sites) expect_resume_reaches(entry, site);
    }
}

}  // namespace
}  // namespace fight_test
