// The move-match step: pressed before released attack buttons, the stance column, the
// opponent's byte +143 forced during recognition in fight state 17, the match with or
// without an action code, the pending move's retry, the crouch and handler 11's recognition
// without button changes.
#include <gtest/gtest.h>

#include <vector>

#include "fight_fixture.h"
#include "translated/fight/fighter_control.h"

namespace fight_test {
namespace {

constexpr uint32_t kMoveStep = 0x801B1F38u;
constexpr uint32_t kAnimStart = 0x801B1D80u;
constexpr uint32_t kStep = 0x801B2144u;
constexpr uint32_t kMatcher = 0x801BB920u;
constexpr uint32_t kRetry = 0x801BBAECu;

constexpr uint32_t kCollisionCountdown = 0x801D889Cu;
constexpr uint32_t kTriggerMask = 0x801DA0B4u;
constexpr uint32_t kMoveParam = 0x801DA0B6u;
constexpr uint32_t kActionCode = 0x801DA0B7u;
constexpr uint32_t kStateHint = 0x801D9F6Cu;
constexpr uint32_t kPendingClear = 0x801D9F70u;
constexpr uint32_t kFightFlags = 0x801D8808u;
constexpr uint32_t kLessonDemoByte = 0x801D880Cu;

constexpr uint32_t kHandler = 6u;

class MoveStepTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kAnimStart, kStep, kFighterStateRestart}) fakes_.add(a);
        fakes_.add(kMatcher, [this](uint8_t*, DedaraContext* ctx) {
            seen_143_ = r8(slot(1 - static_cast<uint32_t>(ctx->gp)) + 143);
            w8(slot(1 - static_cast<uint32_t>(ctx->gp)) + 143, 0x77);  // the matcher's own use
            ctx->a2 = result_;
            ctx->s4 = extra_;
        });
        fakes_.add(kRetry, [this](uint8_t*, DedaraContext* ctx) { ctx->a2 = retry_result_; });
        for (uint32_t n = 0; n < 2; ++n) w8(slot(n), kHandler);
    }
    // Runs the step for player `p` with v0 = pressed << 16 | held; tells where it went.
    uint32_t run_step(uint32_t pressed, uint32_t held, uint32_t released = 0, uint32_t p = 0) {
        fakes_.clear_calls();
        w16(kPadBits + 4 * p + kPadReleased, released);
        ctx_.fp = static_cast<int32_t>(slot(p));
        ctx_.gp = static_cast<int32_t>(p);
        ctx_.k1 = static_cast<int32_t>(kPadBits + 4 * p);
        ctx_.v0 = static_cast<int32_t>((pressed << 16) | held);
        ctx_.t0 = 0xFF;
        ctx_.sp = static_cast<int32_t>(kStack);
        ctx_.ra = 0x12345678;
        run(kMoveStep);
        EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
        const std::vector<uint32_t> ends = call_order({kAnimStart, kStep, kFighterStateRestart});
        EXPECT_EQ(ends.size(), 1u);
        return ends.empty() ? 0u : ends.back();
    }
    testkit::RecordedCall last(uint32_t vram) const { return fakes_.calls_to(vram).back(); }

    int32_t result_ = -1;
    int32_t extra_ = 0;
    int32_t retry_result_ = -1;
    uint32_t seen_143_ = 0;
};

TEST_F(MoveStepTest, PressedBeforeReleasedAndTheColumn) {
    EXPECT_EQ(run_step(0x41, 0, 0x3F), kStep);
    ASSERT_EQ(fakes_.count(kMatcher), 1u);
    EXPECT_EQ(last(kMatcher).regs.v1, 0x01);
    EXPECT_EQ(last(kMatcher).regs.t9, 0) << "released buttons are not looked at";
    EXPECT_EQ(last(kMatcher).regs.sp, static_cast<int32_t>(kStack - 16));
    EXPECT_EQ(r32(kStack - 16), 0x12345678u);
    EXPECT_EQ(r32(kStack - 12), slot(1));
    EXPECT_EQ(ctx_.ra, 0x12345678);
    run_step(0, 0, 0x42);
    EXPECT_EQ(last(kMatcher).regs.v1, 0);
    EXPECT_EQ(last(kMatcher).regs.t9, 0x02);
    // No change at all: no recognition.
    run_step(0x40, 0, 0x40);
    EXPECT_EQ(fakes_.count(kMatcher), 0u);
    // Columns: 3 in the air or rising at 385 or more, else 0 or 2 with down.
    struct Row {
        int32_t height, velocity;
        uint32_t held;
        int32_t column;
    };
    const Row rows[] = {{0, 384, 0, 0}, {0, 384, 0x80, 2}, {0, 385, 0x80, 3}, {1, 0, 0x80, 3}, {0, -5000, 0x80, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.height << " " << r.velocity << " " << r.held);
        w32(slot(0) + 152, static_cast<uint32_t>(r.height));
        w32(slot(0) + 16, static_cast<uint32_t>(r.velocity));
        run_step(0x04, r.held);
        EXPECT_EQ(last(kMatcher).a0, r.column);
    }
    // The collision countdown holds everything back.
    w8(kCollisionCountdown, 1);
    EXPECT_EQ(run_step(0x04, 0), kStep);
    EXPECT_EQ(fakes_.count(kMatcher), 0u);
}

TEST_F(MoveStepTest, OpponentByteForcedOnlyDuringRecognitionInState17) {
    for (uint32_t state : {17u, 16u}) {
        for (int32_t result : {-1, 40}) {
            SCOPED_TRACE(testing::Message() << state << " " << result);
            w8(kFightState, state);
            w8(slot(1) + 143, 0);
            result_ = result;
            run_step(0x01, 0);
            EXPECT_EQ(seen_143_, state == 17 ? 1u : 0u);
            EXPECT_EQ(r8(slot(1) + 143), 0u);
        }
    }
    // Player 2's opponent is slot 0.
    w8(kFightState, 17);
    w8(slot(0) + 143, 5);
    run_step(0x01, 0, 0, 1);
    EXPECT_EQ(seen_143_, 1u);
    EXPECT_EQ(r8(slot(0) + 143), 5u);
}

TEST_F(MoveStepTest, MatchStartsTheStateOrTheActionAnimation) {
    result_ = 44;
    extra_ = 9;
    w8(kMoveParam, 3);
    w8(kTriggerMask, 0x04);
    w8(ext(0) + 20, 1);
    EXPECT_EQ(run_step(0x01, 0), kFighterStateRestart);
    EXPECT_EQ(last(kFighterStateRestart).a2, 44);
    EXPECT_EQ(r8(ext(0) + 30), 3u);
    EXPECT_EQ(r8(ext(0) + 20), 0u);
    EXPECT_EQ(r8(slot(1) + 71), 9u);
    // Trigger without 0x04 or 0x20 keeps +20; the lesson demo adds 20 to X, in 8 bits.
    w8(kTriggerMask, 0x1B);
    w8(ext(0) + 20, 1);
    w8(kFightFlags, 1);
    w8(kLessonDemoByte, 1);
    extra_ = 250;
    run_step(0x01, 0);
    EXPECT_EQ(r8(ext(0) + 20), 1u);
    EXPECT_EQ(r8(slot(1) + 71), 14u);
    w8(kLessonDemoByte, 0);
    run_step(0x01, 0);
    EXPECT_EQ(r8(slot(1) + 71), 250u);
    // The demo byte alone, outside a lesson, adds nothing.
    w8(kFightFlags, 0);
    w8(kLessonDemoByte, 1);
    run_step(0x01, 0);
    EXPECT_EQ(r8(slot(1) + 71), 250u);
    w8(kLessonDemoByte, 0);
    // An action code: the animation start with the matched value, unless busy.
    w8(kActionCode, 6);
    EXPECT_EQ(run_step(0x01, 0), kAnimStart);
    EXPECT_EQ(last(kAnimStart).a2, 44);
    EXPECT_EQ(r8(ext(0) + 59), 6u);
    w16(ext(0) + 14, 1);
    w8(ext(0) + 59, 0);
    EXPECT_EQ(run_step(0x01, 0), kStep);
    EXPECT_EQ(r8(ext(0) + 59), 0u);
}

TEST_F(MoveStepTest, PendingMoveRetry) {
    const uint32_t fp = slot(0);
    w8(fp + 169, 52);
    w8(fp + 168, 3);
    w8(fp + 171, 11);
    w8(fp + 254, 1);
    w8(ext(0) + 148, 21);
    w8(ext(0) + 153, 0x24);
    w8(ext(0) + 31, 8);
    // Cleared by the round-start byte.
    w8(kPendingClear, 1);
    EXPECT_EQ(run_step(0, 0), kStep);
    EXPECT_EQ(r16(fp + 168), 0u);
    EXPECT_EQ(fakes_.count(kRetry), 0u);
    w8(kPendingClear, 0);
    w8(fp + 169, 52);
    retry_result_ = 52;
    EXPECT_EQ(run_step(0, 0), kFighterStateRestart);
    const testkit::RecordedCall retry = last(kRetry);
    EXPECT_EQ(retry.a2, 52);
    EXPECT_EQ(retry.regs.s4, 11);
    EXPECT_EQ(retry.regs.s7, 1);
    EXPECT_EQ(r8(kStateHint), 21u);
    EXPECT_EQ(r8(ext(0) + 155), 0x24u);
    EXPECT_EQ(r8(ext(0) + 30), 8u);
    EXPECT_EQ(r8(slot(1) + 71), 11u);
    EXPECT_EQ(fakes_.count(kMatcher), 0u);
    // A refused retry: no move, on to the crouch test.
    retry_result_ = -1;
    EXPECT_EQ(run_step(0, 0x80), kFighterStateRestart);
    EXPECT_EQ(last(kFighterStateRestart).a2, 11);
}

TEST_F(MoveStepTest, CrouchAndHandler11) {
    w16(slot(0) + 46, 0xFFFF);
    EXPECT_EQ(run_step(0, 0x80), kFighterStateRestart);
    EXPECT_EQ(last(kFighterStateRestart).a2, 11);
    EXPECT_EQ(r16(slot(0) + 46), 0u);
    EXPECT_EQ(run_step(0, 0x40), kStep);
    EXPECT_EQ(run_step(0, 0x7F), kStep);  // every direction but down
    // A matcher that finds nothing also leads to the step, not to the crouch.
    EXPECT_EQ(run_step(0x01, 0x80), kStep);
    // The accept mask in t0 must permit down.
    fakes_.clear_calls();
    ctx_.fp = static_cast<int32_t>(slot(0));
    ctx_.gp = 0;
    ctx_.k1 = static_cast<int32_t>(kPadBits);
    ctx_.v0 = 0x80;
    ctx_.t0 = 0x7F;
    ctx_.sp = static_cast<int32_t>(kStack);
    run(kMoveStep);
    EXPECT_EQ(fakes_.count(kFighterStateRestart), 0u);
    EXPECT_EQ(fakes_.count(kStep), 1u);
    // Handler 11 runs recognition every frame, with no buttons.
    w8(slot(0), 11);
    EXPECT_EQ(run_step(0, 0x80), kStep);
    ASSERT_EQ(fakes_.count(kMatcher), 1u);
    EXPECT_EQ(last(kMatcher).regs.v1, 0);
    EXPECT_EQ(last(kMatcher).regs.t9, 0);
    EXPECT_EQ(last(kMatcher).a0, 2);
    result_ = 30;
    EXPECT_EQ(run_step(0, 0), kFighterStateRestart);
    EXPECT_EQ(last(kFighterStateRestart).a2, 30);
}

}  // namespace
}  // namespace fight_test
