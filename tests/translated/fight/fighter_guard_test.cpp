// The guard test with its height and rising limits, the stance pair and the special guard
// of a walk-locked fighter, the animation start by type with its accept masks, and the
// round-end gate's codes 188, 150 and 190 with the slowed state change through jump_to_t2.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fight_fixture.h"
#include "translated/fight/fighter_control.h"

namespace fight_test {
namespace {

constexpr uint32_t kGuard = 0x801B1C78u;
constexpr uint32_t kGuardEntry = 0x801B1C94u;
constexpr uint32_t kAnimStart = 0x801B1D80u;
constexpr uint32_t kGate = 0x801B1DB4u;
constexpr uint32_t kSlowState = 0x801B1F08u;
constexpr uint32_t kMoveMatch = 0x801B1F38u;
constexpr uint32_t kStep = 0x801B2144u;
constexpr uint32_t kFaceOpponent = 0x801B616Cu;
constexpr uint32_t kStartByType = 0x801BC890u;
constexpr uint32_t kSoundPush = 0x801B2834u;
constexpr uint32_t kSetState = 0x801BC60Cu;
constexpr uint32_t kSetStateEntry = 0x801BC61Cu;

constexpr uint32_t kGuardRefs = 0x801C4B38u;
constexpr uint32_t kLinkedGuard = 0x801C4D42u;
constexpr uint32_t kSlowTable = 0x801BAC7Fu;
constexpr uint32_t kEndPose = 0x801D9F41u;
constexpr uint32_t kRoundEndCode = 0x801D8807u;
constexpr uint32_t kRoundResult = 0x801D8806u;

constexpr uint32_t kHandler = 5u;
constexpr uint32_t kPairs = 0x80250300u;
constexpr uint32_t kDown = 0x80u;
constexpr uint32_t kLeft = 0x100u;
constexpr uint32_t kRight = 0x200u;

class GuardStepTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kMoveMatch, kStep, kStartByType, kSoundPush, kSetState, kSetStateEntry}) fakes_.add(a);
        // The facing call may change scratch registers: t0 must come back through s4.
        fakes_.add(kFaceOpponent, [](uint8_t*, DedaraContext* ctx) { ctx->t0 = 0x5555; });
        for (uint32_t n = 0; n < 3; ++n) w8(slot(n), kHandler);
        w32(kGuardRefs + 4 * kHandler, kPairs);
        // Pair 1 (byte +93 = 1): 21 standing, 22 with down.
        w8(kPairs + 2, 21);
        w8(kPairs + 3, 22);
        w8(slot(0) + 93, 1);
        w8(kLinkedGuard + 2 * 3, 60);
        w8(kLinkedGuard + 2 * 3 + 1, 9);
    }
    // Runs `entry` for player `p` with v0 = held buttons, t0 = 0x0C30; tells where it went first.
    uint32_t run_entry(uint32_t entry, uint32_t held, int32_t a3 = 1, uint32_t p = 0) {
        fakes_.clear_calls();
        ctx_.fp = static_cast<int32_t>(slot(p));
        ctx_.gp = static_cast<int32_t>(p);
        ctx_.k1 = static_cast<int32_t>(kPadBits + 4 * p);
        ctx_.v0 = static_cast<int32_t>(held);
        ctx_.t0 = 0x0C30;
        ctx_.a0 = static_cast<int32_t>(slot(1 - p));
        ctx_.a3 = a3;
        run(entry);
        const std::vector<uint32_t> ends = call_order({kMoveMatch, kStep, kSetState, kSetStateEntry});
        EXPECT_FALSE(ends.empty());
        return ends.empty() ? 0u : ends.front();
    }
    testkit::RecordedCall last(uint32_t vram) const { return fakes_.calls_to(vram).back(); }
};

TEST_F(GuardStepTest, GuardNeedsTheAwayDirectionNearTheFloor) {
    // a3 >= 0 (the opponent ahead): away is 0x100.
    EXPECT_EQ(run_entry(kGuard, kRight), kMoveMatch);
    EXPECT_EQ(fakes_.count(kFaceOpponent), 0u);
    EXPECT_EQ(last(kMoveMatch).regs.t0, 0x0C30);
    w32(slot(0) + 152, 3071);
    EXPECT_EQ(run_entry(kGuard, kLeft), kStep);
    EXPECT_EQ(last(kStartByType).a2, 21);
    EXPECT_EQ(last(kStartByType).regs.t0, 0x0C30) << "t0 kept across the facing call";
    EXPECT_EQ(r8(slot(0) + 136), 21u);
    // a3 < 0: away is 0x200.
    w8(slot(0) + 136, 0);
    EXPECT_EQ(run_entry(kGuard, kRight, -1), kStep);
    w8(slot(0) + 136, 0);
    EXPECT_EQ(run_entry(kGuard, kLeft, -1), kMoveMatch);
    // a3 = 0 counts as ahead.
    w8(slot(0) + 136, 0);
    EXPECT_EQ(run_entry(kGuard, kLeft, 0), kStep);
    w8(slot(0) + 136, 0);
    EXPECT_EQ(run_entry(kGuard, kRight, 0), kMoveMatch);
    // 3072 above the floor, or rising: no guard.
    w32(slot(0) + 152, 3072);
    EXPECT_EQ(run_entry(kGuard, kLeft), kMoveMatch);
    w32(slot(0) + 152, 0);
    w32(slot(0) + 16, 1);
    EXPECT_EQ(run_entry(kGuard, kLeft), kMoveMatch);
    w32(slot(0) + 16, 0);
    EXPECT_EQ(run_entry(kGuard, kLeft), kStep);
    EXPECT_EQ(fakes_.count(kFaceOpponent), 1u);
}

TEST_F(GuardStepTest, StancePairAndTheRunningGuard) {
    EXPECT_EQ(run_entry(kGuard, kLeft), kStep);
    EXPECT_EQ(last(kStartByType).a2, 21);
    EXPECT_EQ(r16(slot(0) + 80), 255u);
    EXPECT_EQ(r16(slot(0) + 82), 255u);
    // Held on: the running guard starts nothing and recognition runs.
    EXPECT_EQ(run_entry(kGuard, kLeft), kMoveMatch);
    EXPECT_EQ(fakes_.count(kStartByType), 0u);
    // Down pressed: the other animation of the pair at once, accept masks 127.
    w16(ext(0) + 72, 0xFFFF);
    EXPECT_EQ(run_entry(kGuard, kLeft | kDown), kStep);
    EXPECT_EQ(last(kStartByType).a2, 22);
    EXPECT_EQ(r16(slot(0) + 80), 127u);
    EXPECT_EQ(r16(slot(0) + 82), 127u);
    EXPECT_EQ(r16(ext(0) + 72), 0u);
    // Released again: back to the first.
    EXPECT_EQ(run_entry(kGuard, kLeft), kStep);
    EXPECT_EQ(last(kStartByType).a2, 21);
    // player_ext +14: the stance bit +44 picks instead of down; the action code is cleared.
    w16(ext(0) + 14, 1);
    w8(ext(0) + 59, 7);
    w8(slot(0) + 44, 1);
    EXPECT_EQ(run_entry(kGuard, kLeft), kStep);
    EXPECT_EQ(last(kStartByType).a2, 22);
    EXPECT_EQ(r8(ext(0) + 59), 0u);
    w8(slot(0) + 44, 0);
    EXPECT_EQ(run_entry(kGuard, kLeft | kDown), kStep);
    EXPECT_EQ(last(kStartByType).a2, 21);
}

TEST_F(GuardStepTest, SpecialGuardOfAWalkLockedFighter) {
    w8(ext(0) + 68, 1);
    w8(ext(0) + 56, 3);
    EXPECT_EQ(run_entry(kGuard, kLeft), kStep);
    EXPECT_EQ(last(kStartByType).a2, 60);
    EXPECT_EQ(r8(ext(0) + 59), 9u);
    EXPECT_EQ(r8(slot(0) + 136), 21u) << "the stance's guard is remembered";
    // The second link flag turns it off.
    w8(slot(0) + 136, 0);
    w8(ext(0) + 69, 1);
    EXPECT_EQ(run_entry(kGuard, kLeft), kStep);
    EXPECT_EQ(last(kStartByType).a2, 21);
    EXPECT_EQ(r8(ext(0) + 59), 0u);
}

TEST_F(GuardStepTest, HandlerEntrySkipsTheDirectionButNotTheLinkKind) {
    // The entry needs no away direction.
    EXPECT_EQ(run_entry(kGuardEntry, 0, 7), kStep);
    // A handler-18 object whose byte +97 is 20: no guard.
    w8(slot(2) + 97, 20);
    ctx_.a0 = static_cast<int32_t>(slot(2));
    w8(slot(0) + 136, 0);
    fakes_.clear_calls();
    ctx_.fp = static_cast<int32_t>(slot(0));
    ctx_.gp = 0;
    ctx_.a3 = 18;
    ctx_.v0 = 0;
    run(kGuardEntry);
    EXPECT_EQ(fakes_.count(kMoveMatch), 1u);
    EXPECT_EQ(fakes_.count(kStartByType), 0u);
    // 18 with another byte guards; so does another handler with byte +97 = 20.
    w8(slot(2) + 97, 19);
    run(kGuardEntry);
    EXPECT_EQ(fakes_.count(kStartByType), 1u);
    w8(slot(2) + 97, 20);
    for (int32_t handler : {17, 19}) {
        SCOPED_TRACE(handler);
        w8(slot(0) + 136, 0);
        fakes_.clear_calls();
        ctx_.a0 = static_cast<int32_t>(slot(2));
        ctx_.fp = static_cast<int32_t>(slot(0));
        ctx_.gp = 0;
        ctx_.a3 = handler;
        ctx_.v0 = 0;
        run(kGuardEntry);
        EXPECT_EQ(fakes_.count(kStartByType), 1u);
    }
    // The full entry takes the handler number from the object.
    w8(slot(2), 18);
    w8(slot(2) + 97, 20);
    w8(slot(0) + 136, 0);
    fakes_.clear_calls();
    ctx_.a3 = 1;
    ctx_.v0 = kLeft;
    run(kGuard);
    EXPECT_EQ(fakes_.count(kStartByType), 0u);
    EXPECT_EQ(fakes_.count(kMoveMatch), 1u);
}

TEST_F(GuardStepTest, AnimationStartEntry) {
    w16(ext(0) + 72, 0x1234);
    ctx_.a2 = 33;
    EXPECT_EQ(run_entry(kAnimStart, kDown), kStep);
    EXPECT_EQ(last(kStartByType).a2, 33);
    EXPECT_EQ(r16(ext(0) + 72), 0u);
    EXPECT_EQ(r16(slot(0) + 80), 127u);
    EXPECT_EQ(fakes_.count(kFaceOpponent), 0u);
}

TEST_F(GuardStepTest, RoundEndGateVoiceAndMark) {
    // A finish in progress goes straight on.
    w8(kFinishFlag, 1);
    w8(kRoundEndCode, 188);
    w8(kFightScriptWord, 4);
    EXPECT_EQ(run_entry(kGate, 0), kMoveMatch);
    EXPECT_EQ(fakes_.count(kSoundPush), 0u);
    w8(kFinishFlag, 0);
    // 188: the voice with script byte 4 or a finish level.
    EXPECT_EQ(run_entry(kGate, 0), kMoveMatch);
    ASSERT_EQ(fakes_.count(kSoundPush), 1u);
    EXPECT_EQ(last(kSoundPush).a0, 4382);
    EXPECT_EQ(r8(kVoiceLockout), 130u);
    w8(kFightScriptWord, 3);
    run_entry(kGate, 0);
    EXPECT_EQ(fakes_.count(kSoundPush), 0u);
    w8(0x801D8869u, 2);
    run_entry(kGate, 0);
    EXPECT_EQ(fakes_.count(kSoundPush), 1u);
    // 150: with the pose byte 64 the winner (round result bit 0 = gp) is marked.
    w8(kRoundEndCode, 150);
    w8(kEndPose, 64);
    w8(kRoundResult, 9);  // bit 0: player 2
    w8(kSceneBrightnessTarget, 5);
    w32(kControlLock, 0x01020300u | 150u);  // the code is the word's low byte
    w8(slot(1) + 243, 7);
    EXPECT_EQ(run_entry(kGate, 0), kMoveMatch);
    EXPECT_EQ(last(kMoveMatch).regs.t0, 1);
    EXPECT_EQ(r8(ext(0) + 144), 0u);
    EXPECT_EQ(r32(kControlLock), 0x01020396u);
    EXPECT_EQ(run_entry(kGate, 0, 1, 1), kMoveMatch);
    EXPECT_EQ(last(kMoveMatch).regs.t0, 1);
    EXPECT_EQ(r8(ext(1) + 144), 1u);
    EXPECT_EQ(r8(slot(1) + 243), 0u);
    EXPECT_EQ(r8(kSceneBrightnessTarget), 0u);
    EXPECT_EQ(r32(kControlLock), 0u) << "the round-end code with it";
    w8(kRoundEndCode, 150);
    w8(kEndPose, 63);
    EXPECT_EQ(run_entry(kGate, 0), kMoveMatch);
    EXPECT_EQ(last(kMoveMatch).regs.t0, 63);
    // Any other code goes on with t0 untouched.
    w8(kRoundEndCode, 151);
    EXPECT_EQ(run_entry(kGate, 0), kMoveMatch);
    EXPECT_EQ(last(kMoveMatch).regs.t0, 0x0C30);
}

TEST_F(GuardStepTest, RoundEndGateSlowStateChange) {
    w8(kRoundEndCode, 190);
    w8(kRoundResult, 8);  // bit 0: player 1
    for (uint32_t h = 0; h < 16; ++h) {
        w8(kSlowTable + h, 70 + h);
        w8(kSlowTable + 12 + h, 90 + h);
    }
    // A running sequence or the pose byte: normal control, t0 = gp + 8.
    w16(kSequenceCount, 1);
    EXPECT_EQ(run_entry(kGate, 0, 1, 1), kMoveMatch);
    EXPECT_EQ(last(kMoveMatch).regs.t0, 9);
    w16(kSequenceCount, 0);
    w8(kEndPose, 1);
    w8(kCloseupViewTimer, 0);
    EXPECT_EQ(run_entry(kGate, 0, 1, 1), kMoveMatch) << "the loser too";
    EXPECT_EQ(last(kMoveMatch).regs.t0, 9);
    EXPECT_EQ(r8(kCloseupViewTimer), 0u);
    w8(kEndPose, 0);
    struct Row {
        uint32_t p, decision, special;
        uint32_t end;
        uint32_t state;  // 0: none
    };
    const Row rows[] = {
        {1, 0, 0, kSetState, 70 + kHandler},       // the loser: first table, close-up on it
        {1, 1, 1, kSetStateEntry, 70 + kHandler},  // 0x801D9790 picks the second entry
        {0, 0, 0, kMoveMatch, 0},                  // the winner of a decided round: normal control
        {0, 1, 0, kSetState, 90 + kHandler},       // the winner otherwise: second table
        {0, 2, 0, kSetState, 90 + kHandler},       // a draw: second table for both
        {1, 2, 0, kSetState, 90 + kHandler},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.p << " " << r.decision << " " << r.special);
        w8(kDecisionResult, r.decision);
        w8(kSpecialStateWord, r.special);
        w8(kCloseupViewTimer, 0);
        w8(kCameraOverrideMode, 0xEE);
        w32(slot(r.p) + 64, 0x01000100u);
        w32(slot(r.p) + 76, 0x01000100u);
        EXPECT_EQ(run_entry(kGate, 0, 1, r.p), r.end);
        const bool closeup = r.decision != 2 && r.p == 1;
        EXPECT_EQ(r8(kCloseupViewTimer), closeup ? 250u : 0u);
        EXPECT_EQ(r8(kCameraOverrideMode), closeup ? 1u : 0xEEu);
        if (r.state == 0) {
            EXPECT_EQ(r32(slot(r.p) + 64), 0x01000100u);
            continue;
        }
        EXPECT_EQ(last(r.end).a2, static_cast<int32_t>(r.state));
        EXPECT_EQ(r32(slot(r.p) + 64), 0x00C800C8u);
        EXPECT_EQ(r32(slot(r.p) + 76), 0x00C800C8u);
        EXPECT_EQ(call_order({r.end, kStep}), (std::vector<uint32_t>{r.end, kStep}));
    }
}

// A game resumed inside the state change that jump_to_t2 reached: the resumed call goes to
// the target the saved chain names, whatever t2 holds.
class JumpToT2ResumeTest : public FightTest {};

TEST_F(JumpToT2ResumeTest, ResumedCallTakesTheSavedTarget) {
    constexpr uint32_t kJumpToT2 = 0x801B1F30u;
    constexpr uint32_t kGameRandom = 0x801B6578u;
    fakes_.add(kSetState);
    fakes_.add(kGameRandom);
    dedara::set_wait_for_turn_blocked([] {});
    dedara::ResumeRecord& r = *dedara::current_resume_record();
    std::memset(r.entries, 0, sizeof r.entries);
    r.entries[0] = {0x801B1F32u, kSetStateEntry};  // jump_to_t2's call
    r.entries[1] = {0x801BC616u, kGameRandom};     // the state change's random draw
    r.depth = 0;
    r.cursor = 0;
    r.count = 2;
    r.armed = 0;
    dedara::resume_in_progress.store(1);
    ctx_.fp = static_cast<int32_t>(slot(0));
    ctx_.a1 = static_cast<int32_t>(0x80250000u);
    ctx_.t2 = static_cast<int32_t>(kSetState);
    run(kJumpToT2);
    dedara::resume_in_progress.store(0);
    dedara::set_wait_for_turn_blocked(nullptr);
    EXPECT_EQ(fakes_.count(kGameRandom), 1u);
    EXPECT_EQ(fakes_.count(kSetState), 0u);
    EXPECT_EQ(r.count, 0u);
    EXPECT_EQ(r.depth, 0u);
}

}  // namespace
}  // namespace fight_test
