// The end-sequence commands through the real dispatch: the lock of the pair and the frame
// mark that delays a later slot's sequence start, the sequence start with its target and
// owner byte, the end stage, the round's end for a winner with its delay and pose, and the
// opponent's path record.
#include <gtest/gtest.h>

#include <vector>

#include "anim_fixture.h"
#include "translated/ai/ai_ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/fight/collision.h"
#include "translated/fight/fighter_control.h"

namespace fight_test {
namespace {

using bmk::translated::ai_ram::kCpuAiLearnTable;
using bmk::translated::camera_ram::kGroundViewTimer;
using bmk::translated::collision_ram::kCollisionCountdown;
using bmk::translated::collision_ram::kCollisionSelector;
using bmk::translated::control_ram::kFightWord9F48;

constexpr uint32_t kS = kScripts;
constexpr uint32_t kEndPose = 0x801D9F41u;
constexpr uint32_t kPathRecord = 0x801D91E0u;
constexpr uint8_t kLock = 60, kStart = 61, kStage = 62, kRoundFor = 63, kPath = 64;

class EndCommandTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        w32(kAnimCommandTable + 4 * kLock, 0x801BE970u);
        w32(kAnimCommandTable + 4 * kStart, 0x801BEC9Cu);
        w32(kAnimCommandTable + 4 * kStage, 0x801BEDC4u);
        w32(kAnimCommandTable + 4 * kRoundFor, 0x801BEE28u);
        w32(kAnimCommandTable + 4 * kPath, 0x801BEFB4u);
        w16(slot(2) + kObjAnimSpeed, 256);
        w16(slot(5) + kObjAnimSpeed, 256);
        fakes_.add(callee::kEmptyReturn801BAC70);
        fakes_.add(callee::kEmptyReturn801BB918);
    }
    // Object `n` runs `c` (with operands when given); the frame shown afterwards.
    uint32_t run_command(uint32_t n, uint8_t c, std::initializer_list<uint8_t> ops = {}) {
        testkit::AnimScript(kS + 0x100 * n).command(c, ops).pair(1, 0xB1).plant(rdram_);
        w32(slot(n) + kObjScript, kS + 0x100 * n);
        w32(slot(n) + kObjFrameTimer, 0);
        w8(slot(n) + kObjFrame, 0);
        run_anim(n);
        return r8(slot(n) + kObjFrame);
    }
};

TEST_F(EndCommandTest, LockResetsThePairAndSetsTheLock) {
    w8(kLessonKind, 0x13);
    w8(slot(0) + 141, 4);
    w16(slot(0) + 220, 5);
    w8(slot(0) + 192, 6);
    w16(slot(0) + 168, 7);
    w32(kSpecialStateWord, 0x05000001u);
    w32(kCloseupViewTimer, 0xFFFFFFFFu);
    w8(ext(1) + 76, 3);
    EXPECT_EQ(run_command(1, kLock), 0xB1u);
    EXPECT_EQ(r8(kLessonResult), 0x10u);
    EXPECT_EQ(r8(0x801D8830u), 14u);
    EXPECT_EQ(r8(kEffectPassWord), 199u);
    EXPECT_EQ(r8(ext(0) + 87), 199u);
    EXPECT_EQ(r8(slot(0) + 141), 0u);
    EXPECT_EQ(r16(slot(0) + 220), 0u);
    EXPECT_EQ(r8(slot(0) + 192), 0u);
    EXPECT_EQ(r16(slot(0) + 168), 0u);
    EXPECT_EQ(r32(kSpecialStateWord), 0u);
    EXPECT_EQ(r32(kCloseupViewTimer), 0u);
    EXPECT_EQ(r8(ext(1) + 76), 0u);
    EXPECT_EQ(r8(slot(1) + 164), 30u);
    EXPECT_EQ(r8(0x801D9172u), 160u);
    EXPECT_EQ(r8(0x801D9173u), 99u);
    EXPECT_EQ(r16(0x801D9176u), 1280u);
    EXPECT_EQ(r16(0x801D917Au), 2048u);
    EXPECT_EQ(r8(kCollisionSelector), 129u);
    EXPECT_EQ(r8(kCollisionCountdown), 40u);
    EXPECT_EQ(r8(kEndSequenceLock), 140u);
    // While the lock runs only the mark and the opponent's two bytes.
    w8(kCollisionCountdown, 5);
    w8(kEffectPassWord, 0);
    w8(slot(0) + 141, 4);
    w8(ext(0) + 87, 0);
    w8(slot(1) + 164, 0);
    w16(slot(0) + 220, 5);
    EXPECT_EQ(run_command(1, kLock), 0xB1u);
    EXPECT_EQ(r8(kEffectPassWord), 199u);
    EXPECT_EQ(r8(ext(0) + 87), 199u);
    EXPECT_EQ(r8(slot(0) + 141), 0u);
    EXPECT_EQ(r8(slot(1) + 164), 0u);
    EXPECT_EQ(r16(slot(0) + 220), 5u);
    EXPECT_EQ(r8(kCollisionCountdown), 5u);
}

TEST_F(EndCommandTest, SequenceStartOnTheChosenTarget) {
    w8(slot(1) + 141, 2);
    w8(kVoiceLockout, 9);
    EXPECT_EQ(run_command(0, kStart, {7, 1}), 0xB1u);
    EXPECT_EQ(r8(kFightScriptWord), 5u);
    EXPECT_EQ(r8(kFinishScriptByte), 5u);
    EXPECT_EQ(r8(kCpuAiLearnTable), 16u);
    EXPECT_EQ(r8(kSpecialStateWord), 7u);
    EXPECT_EQ(r16(slot(0) + 146), 200u);
    EXPECT_EQ(r8(slot(1) + 164), 200u);
    EXPECT_EQ(r8(kGroundViewTimer), 255u);
    EXPECT_EQ(r8(kVoiceLockout), 0u);
    EXPECT_EQ(r8(kPushTurnLockout), 255u);
    EXPECT_EQ(r32(kFightClock), 1u);
    EXPECT_EQ(fakes_.count(callee::kEmptyReturn801BAC70), 2u);
    EXPECT_EQ(fakes_.count(callee::kEmptyReturn801BB918), 1u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    // The own fighter as the target, with +141 of 3: 4.
    w8(slot(0) + 141, 3);
    w32(kFightClock, 0x20);
    EXPECT_EQ(run_command(0, kStart, {7, 0}), 0xB1u);
    EXPECT_EQ(r8(kFightScriptWord), 4u);
    EXPECT_EQ(r8(kCpuAiLearnTable), 17u);
    EXPECT_EQ(r32(kFightClock), 0x20u);
    // A spawned object, the first spawned slot as well as a later one, takes its owner's
    // side; an owner byte naming no fighter writes nothing.
    for (uint32_t n : {2u, 5u}) {
        SCOPED_TRACE(n);
        w8(kCpuAiLearnTable, 0);
        w8(slot(n) + 84, 1);
        EXPECT_EQ(run_command(n, kStart, {8, 0}), 0xB1u);
        EXPECT_EQ(r8(kCpuAiLearnTable), 16u);
    }
    w8(slot(5) + 84, 5);
    w8(kSpecialStateWord, 0);
    const auto before = bytes(kPlayerExt, 0x801D5DC0u - kPlayerExt);
    EXPECT_EQ(run_command(5, kStart, {9, 0}), 0xB1u);
    EXPECT_EQ(r8(kSpecialStateWord), 0u);
    auto after = bytes(kPlayerExt, 0x801D5DC0u - kPlayerExt);
    // Only slot 5's own stepping bytes changed.
    for (uint32_t i = 0; i < after.size(); ++i) {
        const uint32_t a = kPlayerExt + i;
        if (a >= slot(5) && a < slot(6)) continue;
        ASSERT_EQ(after[i], before[i]) << std::hex << a;
    }
}

TEST_F(EndCommandTest, LockByAnEarlierSlotDelaysALaterSequenceStart) {
    // Slot 0 locks; slot 1 meets the sequence start in the same pass and waits 48 frames.
    EXPECT_EQ(run_command(0, kLock), 0xB1u);
    EXPECT_EQ(run_command(1, kStart, {7, 0}), 0u);
    EXPECT_EQ(r32s(slot(1) + kObjFrameTimer), 12032);
    EXPECT_EQ(r8(kSpecialStateWord), 0u);
    // The next frame, after the object manager cleared the mark, it goes ahead.
    w32(kEffectPassWord, 0);
    w8(kCollisionCountdown, 0);
    EXPECT_EQ(run_command(1, kStart, {7, 0}), 0xB1u);
    EXPECT_EQ(r8(kSpecialStateWord), 7u);
}

TEST_F(EndCommandTest, EndStageGoesZeroOneTwoOne) {
    w8(slot(1) + 247, 9);
    EXPECT_EQ(run_command(0, kStage), 0xB1u);
    EXPECT_EQ(r16(kSpecialStateValue), 1u);
    EXPECT_EQ(r8(slot(1) + 247), 0u);
    EXPECT_EQ(r8(kFightScriptWord), 2u);
    EXPECT_EQ(r8(kFinishScriptByte), 2u);
    w8(slot(1) + 247, 9);
    w8(kFightScriptWord, 0);
    EXPECT_EQ(run_command(0, kStage), 0xB1u);
    EXPECT_EQ(r16(kSpecialStateValue), 2u);
    EXPECT_EQ(r8(slot(1) + 247), 9u);
    EXPECT_EQ(r8(kFightScriptWord), 0u);
    EXPECT_EQ(run_command(0, kStage), 0xB1u);
    EXPECT_EQ(r16(kSpecialStateValue), 1u);
    EXPECT_EQ(r8(slot(1) + 247), 0u);
    // The subroutine leaves the caller's ra in s2.
    select(0);
    ctx_.ra = 0x1234;
    run(0x801BEDD4u);
    EXPECT_EQ(ctx_.s2, 0x1234);
    EXPECT_EQ(ctx_.a2, 2);
}

TEST_F(EndCommandTest, RoundEndForAWinnerWithDelayAndPose) {
    struct Case {
        uint32_t kind;
        uint8_t delay;
        uint32_t hold;
    };
    for (const Case& c : {Case{3, 100, 30}, Case{3, 200, 110}, Case{5, 100, 250}, Case{3, 121, 31}}) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << int(c.delay));
        w8(kRoundEndByte, 0);
        w8(kSpecialStateWord, c.kind);
        EXPECT_EQ(run_command(1, kRoundFor, {c.delay, 0}), 0xB1u);
        EXPECT_EQ(r16(kRoundEndHold), c.hold);
        EXPECT_EQ(r8(kRoundEndByte), 8u);  // slot 0 loses, slot 1 wins
        EXPECT_EQ(r8(kRoundEndCountdown), 230u);
        EXPECT_EQ(r8(kEndPose), 0u);
        EXPECT_EQ(r32(kFightWord9F48), 0x801BAC78u);
        EXPECT_EQ(ctx_.s4, static_cast<int32_t>(slot(1)));
        // The empty return is called with ra and the script pointer pushed below the
        // stack, and the stack is back where it was afterwards.
        const auto calls = fakes_.calls_to(callee::kEmptyReturn801BAC70);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].sp, static_cast<int32_t>(kStack - 8));
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        fakes_.clear_calls();
    }
    // Recorded already: the delay is still written, the rest passed over.
    w8(kSpecialStateWord, 3);
    w8(kRoundEndCountdown, 7);
    EXPECT_EQ(run_command(0, kRoundFor, {200, 1}), 0xB1u);
    EXPECT_EQ(r16(kRoundEndHold), 110u);
    EXPECT_EQ(r8(kRoundEndByte), 8u);
    EXPECT_EQ(r8(kRoundEndCountdown), 7u);
    // Poses: the flag, and fight state 17 with the loser on its first bar.
    w8(kRoundEndByte, 0);
    EXPECT_EQ(run_command(0, kRoundFor, {0, 0x81}), 0xB1u);
    EXPECT_EQ(r8(kRoundEndByte), 8u);  // op2 bit 0 picks the other side: slot 1 wins
    EXPECT_EQ(r8(kEndPose), 0x80u);
    w8(kRoundEndByte, 0);
    w8(kFightState, 17);
    w8(slot(0) + 143, 0);
    EXPECT_EQ(run_command(1, kRoundFor, {0, 0x80}), 0xB1u);
    EXPECT_EQ(r8(kEndPose), 64u);
    w8(kRoundEndByte, 0);
    w8(slot(0) + 143, 1);
    EXPECT_EQ(run_command(1, kRoundFor, {0, 0x80}), 0xB1u);
    EXPECT_EQ(r8(kEndPose), 0x80u);
}

// The record toward the fixed point (0xA00000, 0x1300000) from the opponent's position:
// both steps divide truncating toward zero (the x step then shifts arithmetically), and
// the quotients sit one below the next multiple of 40 so that a target one off shows.
TEST_F(EndCommandTest, OpponentPathRecord) {
    const struct {
        uint32_t n;        // the slot that runs the command
        uint32_t x, y, depth;
        int32_t x_step, y_step;
    } rows[] = {
        // x: 0x800000 / 40 = 209715 (remainder 8), >> 1. y: 0x1200000 / 40 = 471859.
        {0, 0x200000, 0x100000, 0x345, 104857, 471859},
        // x: -81 / 40 = -2, >> 1 = -1 (a floor would give -3 and -2). y: 19922958 / 40 =
        // 498073 with remainder 38.
        {0, 0xA00000 + 81, 0xFFFFFFF2u, 0x80000001u, -1, 498073},
        // Slot 1 reads slot 0. x: 79 / 40 = 1, >> 1 = 0. y: -41 / 40 = -1 (a floor gives -2).
        {1, 0xA00000 - 79, 0x1300000 + 41, 0, 0, -1},
        // x: 80 / 40 = 2, >> 1 = 1. y: 39 / 40 = 0 and -39 / 40 = 0.
        {1, 0xA00000 - 80, 0x1300000 - 39, 7, 1, 0},
        {0, 0xA00000 - 80, 0x1300000 + 39, 7, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "slot " << r.n << " y " << r.y);
        const uint32_t source = slot(r.n ^ 1u);
        w32(source + 104, r.x);
        w32(source + 108, r.y);
        w32(source + 112, r.depth);
        for (uint32_t i = 0; i < 40; ++i) w8(kPathRecord - 2 + i, 0xEE);
        fakes_.clear_calls();
        EXPECT_EQ(run_command(r.n, kPath, {0, 0}), 0xB1u);
        // The set-up's registers, as its closing call sees them.
        const auto closing = fakes_.calls_to(callee::kEmptyReturn801BAC70);
        ASSERT_EQ(closing.size(), 1u);
        EXPECT_EQ(closing[0].regs.a0, 1);
        EXPECT_EQ(closing[0].regs.t0, 655360);
        EXPECT_EQ(closing[0].regs.t4, 40);
        EXPECT_EQ(r8(kPathRecord - 2), 0xEEu);
        EXPECT_EQ(r8(kPathRecord - 1), 0xEEu);
        EXPECT_EQ(r8(kPathRecord), 1u);
        EXPECT_EQ(r8(kPathRecord + 1), r.n ^ 1u);
        EXPECT_EQ(r8(kPathRecord + 2), 0xEEu);
        EXPECT_EQ(r8(kPathRecord + 3), 0xEEu);
        EXPECT_EQ(r32(kPathRecord + 4), r.x);
        EXPECT_EQ(r32s(kPathRecord + 8), r.x_step);
        EXPECT_EQ(r32(kPathRecord + 12), r.y);
        EXPECT_EQ(r32s(kPathRecord + 16), r.y_step);
        EXPECT_EQ(r32(kPathRecord + 20), 0u);
        EXPECT_EQ(r32(kPathRecord + 24), 655360u);
        EXPECT_EQ(r32(kPathRecord + 28), r.depth);
        EXPECT_EQ(r32(kPathRecord + 32), 0u);
        EXPECT_EQ(r8(kPathRecord + 36), 0xEEu);
        EXPECT_EQ(r8(kPathRecord + 37), 0xEEu);
        EXPECT_EQ(ctx_.s4, static_cast<int32_t>(source));
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    }
}

}  // namespace
}  // namespace fight_test
