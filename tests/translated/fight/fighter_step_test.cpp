// The fighter step and the state restart: the walk cycle with its phase wrap and stopping
// countdown, the movement along the line between the fighters (32-bit products that wrap),
// the free-movement speed with its limits, the draw-order mark of the two fighters, the
// periodic spawns and the restart's frame stamp and height test.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fight_fixture.h"
#include "translated/fight/fighter_control.h"

namespace fight_test {
namespace {

constexpr uint32_t kStep = 0x801B2144u;
constexpr uint32_t kRestart = 0x801B20F4u;
// Neighbours.
constexpr uint32_t kSetState = 0x801BC60Cu;
constexpr uint32_t kAnimScriptRun = 0x801BCA80u;
constexpr uint32_t kDrawOrderMove = 0x801BC52Cu;
constexpr uint32_t kObjectMoveStep = 0x801B2904u;
constexpr uint32_t kFaceOpponent = 0x801B616Cu;
constexpr uint32_t kGameRandom = 0x801B6578u;
constexpr uint32_t kSpawnWithAnimation = 0x801BA3D8u;
constexpr uint32_t kSpawnRandomVelocity = 0x801BA330u;
constexpr uint32_t kSpawnCadence = 0x801BA6ECu;
// Game RAM and overlay tables.
constexpr uint32_t kFightFlags = 0x801D8808u;
constexpr uint32_t kStepMark = 0x801D91A8u;
constexpr uint32_t kOrderRequest = 0x801D91AAu;
constexpr uint32_t kSpawnCycle = 0x801D9F50u;
constexpr uint32_t kSidesSwapped = 0x801D9F5Cu;
constexpr uint32_t kDistance = 0x801D5DC4u;
constexpr uint32_t kDirection = 0x801D5DCCu;
constexpr uint32_t kPairTable = 0x801C44E8u;
constexpr uint32_t kCycleRefs = 0x801C48FCu;
// Made-up records: a walk cycle of 4 frames (L = 1024) and the movement parameters.
constexpr uint32_t kCycle = 0x80250000u;
constexpr uint32_t kParams = 0x80250100u;
constexpr int32_t kForward = 300;
constexpr int32_t kBackward = 200;
constexpr int32_t kForward2 = 500;
constexpr int32_t kBackward2 = 400;
constexpr int32_t kL = 1024;

constexpr uint32_t kHandler = 3u;
constexpr uint32_t kRight = 0x200u;
constexpr uint32_t kLeft = 0x100u;

// Independent model of one move component: a 32-bit product, wrapped, shifted arithmetically.
int32_t moved(int32_t d, int32_t speed, int32_t scale) {
    const int64_t k = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(speed) * scale));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(d * k))) >> 16;
}

class FighterStepTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        for (uint32_t a : {kSetState, kAnimScriptRun, kDrawOrderMove, kObjectMoveStep, kSpawnWithAnimation,
                           kSpawnRandomVelocity, kSpawnCadence, kObjectStateDone}) {
            fakes_.add(a);
        }
        fakes_.add(kGameRandom, [this](uint8_t*, DedaraContext* ctx) { ctx->a2 = random_; });
        for (uint32_t n = 0; n < 2; ++n) {
            w8(slot(n), kHandler);
            w8(slot(n) + 36, n == 0 ? 2u : 0xFEu);
            w16(slot(n) + 64, 256);
        }
        w32(kCycleRefs + 4 * kHandler, kCycle);
        w8(kCycle, 4);
        for (uint32_t i = 0; i < 4; ++i) w8(kCycle + 2 + i, 10 + i);
        w16(kParams, kForward);
        w16(kParams + 2, kBackward);
        w16(kParams + 4, kForward2);
        w16(kParams + 6, kBackward2);
        w32(kDirection, 256);
        w32(kDirection + 4, 0);
        w32(kDistance, 0x2000);
    }

    void select(uint32_t n, uint32_t held, uint32_t pressed = 0) {
        ctx_.fp = static_cast<int32_t>(slot(n));
        ctx_.gp = n;
        ctx_.k1 = static_cast<int32_t>(kPadBits + 4 * n);
        ctx_.k0 = static_cast<int32_t>(kParams);
        w16(kPadBits + 4 * n, held);
        w16(kPadBits + 4 * n + 2, pressed);
    }
    void step(uint32_t n, uint32_t held, uint32_t pressed = 0) {
        select(n, held, pressed);
        run(kStep);
        ASSERT_EQ(fakes_.count(kObjectStateDone), 1u);
        fakes_.clear_calls();
    }

    int32_t random_ = 1;
};

struct WalkRow {
    const char* what;
    int32_t facing;
    uint32_t held;
    int32_t phase_in;
    int32_t phase_out;
    int32_t speed;  // s6, the speed along the direction
};

TEST_F(FighterStepTest, WalkCycleStepsThePhaseAndMovesAlongTheDirection) {
    const int32_t q = 256 * 320 >> 8;
    const WalkRow rows[] = {
        {"right, facing right", 2, kRight, 0, q, kForward},
        {"left, facing right", 2, kLeft, 400, 400 - q, -kBackward},
        {"right, facing left", -2, kRight, 400, 400 - q, -kBackward},
        {"left, facing left", -2, kLeft, 0, q, kForward},
        {"right, facing 0 counts as facing right", 0, kRight, 0, q, kForward},
        {"left, facing 0 counts as facing right", 0, kLeft, 400, 400 - q, -kBackward},
        {"left, facing -1 counts as facing left", -1, kLeft, 0, q, kForward},
        {"both, facing right: the left test wins", 2, kRight | kLeft, 0, 0, -kBackward},
        {"both, facing left: the left test wins", -2, kRight | kLeft, 0, 0, kForward},
        {"a phase reaching L wraps to 0", 2, kRight, kL - q, 0, kForward},
        {"a negative phase gains L once", 2, kLeft, 100, 100 - q + kL, -kBackward},
    };
    for (const WalkRow& r : rows) {
        SCOPED_TRACE(r.what);
        w8(slot(0) + 36, static_cast<uint32_t>(r.facing));
        w16(slot(0) + 56, static_cast<uint32_t>(r.phase_in));
        w16(slot(0) + 58, 0x0907u);
        w32(slot(0) + 4, 1000);
        w32(slot(0) + 32, 0x80123456u);
        step(0, r.held);
        EXPECT_EQ(static_cast<int32_t>(r16(slot(0) + 56)), r.phase_out);
        EXPECT_EQ(r16(slot(0) + 58), 0u) << "the stopping countdown is cleared";
        EXPECT_EQ(r32s(slot(0) + 4), 1000 + moved(256, r.speed, 256));
        EXPECT_EQ(r32(slot(0) + 32), 0u);
        EXPECT_EQ(r8(slot(0) + 20), 10u + static_cast<uint32_t>(r.phase_out >> 8));
        EXPECT_EQ(r8(slot(0) + 28), 1u);
        EXPECT_EQ(r16(slot(0) + 52), 1u);
        EXPECT_EQ(r32(slot(0) + 116), 256u) << "the direction is copied from the pair geometry";
        EXPECT_EQ(r8(kStepMark), 0x80u);
    }
}

TEST_F(FighterStepTest, MovementWrapsItsProductsNegatesForPlayerTwoAndSideSteps) {
    // A large direction and speed scale: the 32-bit products wrap before the shift.
    w32(kDirection, 0x12345);
    w32(kDirection + 4, 0x7000);
    w16(slot(0) + 64, 0x1234);
    step(0, kRight);
    EXPECT_EQ(r32s(slot(0) + 4), moved(0x12345, kForward, 0x1234));
    EXPECT_EQ(r32s(slot(0) + 8), moved(0x7000, kForward, 0x1234));
    EXPECT_NE(moved(0x12345, kForward, 0x1234),
              static_cast<int32_t>((int64_t{0x12345} * kForward * 0x1234) >> 16));

    // Player 2 moves towards player 1 for a positive speed: facing left, holding left.
    w32(kDirection, 256);
    w32(kDirection + 4, 512);
    step(1, kLeft);
    EXPECT_EQ(r32s(slot(1) + 4), moved(-256, kForward, 256));
    EXPECT_EQ(r32s(slot(1) + 8), moved(-512, kForward, 256));

    // Side step: far enough apart, the side-step byte set and the low three bits held.
    w32(slot(0) + 4, 0);
    w32(slot(0) + 8, 0);
    w16(slot(0) + 64, 256);
    w8(ext(0) + 160, 1);
    w32(kDistance, 0x6000);
    step(0, kRight | 7u);
    EXPECT_EQ(r32s(slot(0) + 4), moved(512, kForward, 256));
    EXPECT_EQ(r32s(slot(0) + 8), moved(-256, kForward, 256));
    w32(slot(0) + 4, 0);
    w32(kDistance, 0x5FFF);
    step(0, kRight | 7u);
    EXPECT_EQ(r32s(slot(0) + 4), moved(256, kForward, 256)) << "too close: no side step";
    // Far enough, but not all three low bits held; or all held without the side-step byte.
    w32(kDistance, 0x6000);
    for (uint32_t low : {3u, 5u, 6u}) {
        w32(slot(0) + 4, 0);
        w32(slot(0) + 8, 0);
        step(0, kRight | low);
        EXPECT_EQ(r32s(slot(0) + 4), moved(256, kForward, 256)) << "held low bits " << low;
        EXPECT_EQ(r32s(slot(0) + 8), moved(512, kForward, 256)) << "held low bits " << low;
    }
    w8(ext(0) + 160, 0);
    w32(slot(0) + 4, 0);
    step(0, kRight | 7u);
    EXPECT_EQ(r32s(slot(0) + 4), moved(256, kForward, 256)) << "no side-step byte";
}

TEST_F(FighterStepTest, SecondSpeedPairAndMovementFlags) {
    // Bit 0: the second pair; the walk frame is not set.
    w8(slot(0) + 44, 1);
    w32(slot(0) + 32, 0x80123456u);
    step(0, kRight);
    EXPECT_EQ(r32s(slot(0) + 4), moved(256, kForward2, 256));
    EXPECT_EQ(r32(slot(0) + 32), 0x80123456u);
    EXPECT_EQ(r8(kStepMark), 0x81u) << "the mark carries the walk value";
    // Bit 1: move at the +40 speed without the walk cycle.
    w32(slot(0) + 4, 0);
    w8(slot(0) + 44, 2);
    w16(slot(0) + 40, static_cast<uint32_t>(-700));
    w16(slot(0) + 56, 123);
    step(0, 0);
    EXPECT_EQ(r32s(slot(0) + 4), moved(256, -700, 256));
    EXPECT_EQ(r16(slot(0) + 56), 123u);
    // Bit 2: no movement.
    w32(slot(0) + 4, 0);
    w8(slot(0) + 44, 4);
    step(0, kRight);
    EXPECT_EQ(r32s(slot(0) + 4), 0);
    EXPECT_EQ(r16(slot(0) + 56), 123u);
}

TEST_F(FighterStepTest, StoppingCountdownAndWalkLock) {
    struct Row {
        uint32_t count_in, count_out;
        int32_t phase_in, phase_out;
        bool frame_set;
    };
    const Row rows[] = {
        {6, 5, 100, 100 - 192 + kL, true},
        {6, 5, 500, 500 - 192, true},
        {6, 5, 192, 0, true},  // a phase of exactly 0 gains nothing
        {5, 4, 500, 0, false},
        {0, 0, 500, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count_in * 10000 + r.phase_in);
        w8(slot(0) + 28, 0);
        w8(slot(0) + 58, r.count_in);
        w16(slot(0) + 56, static_cast<uint32_t>(r.phase_in));
        w32(slot(0) + 4, 77);
        step(0, 0);
        EXPECT_EQ(r8(slot(0) + 58), r.count_out);
        EXPECT_EQ(static_cast<int32_t>(r16(slot(0) + 56)), r.phase_out);
        EXPECT_EQ(r8(slot(0) + 28), r.frame_set ? 1u : 0u);
        if (r.frame_set) {
            EXPECT_EQ(r8(slot(0) + 20), 10u + static_cast<uint32_t>(r.phase_out >> 8));
        }
        EXPECT_EQ(r32s(slot(0) + 4), 77) << "stopping does not move";
    }
    // Walk lock: a held direction does nothing until a direction is newly pressed.
    w8(ext(0) + 68, 1);
    w16(slot(0) + 44, 0x0102u);
    w16(slot(0) + 56, 0);
    w32(slot(0) + 4, 0);
    step(0, kRight);
    EXPECT_EQ(r32s(slot(0) + 4), 0);
    EXPECT_EQ(r8(kStepMark), 0x81u);
    step(0, kRight, kRight);
    EXPECT_EQ(r8(ext(0) + 68), 0u);
    EXPECT_EQ(r16(slot(0) + 44), 0u);
    EXPECT_EQ(r32s(slot(0) + 4), moved(256, kForward, 256));
    // Player 1 with fight flag 0x04 does not walk; player 2 does.
    w8(kFightFlags, 0x04);
    w32(slot(0) + 4, 0);
    step(0, kRight);
    EXPECT_EQ(r32s(slot(0) + 4), 0);
}

TEST_F(FighterStepTest, FreeMovementSpeedLimitsAndDamping) {
    struct Row {
        int32_t facing;
        uint32_t held;
        int32_t in, out;
    };
    const Row rows[] = {
        {2, kRight, 1500, 1536},
        {2, 0, 1536, 1536},
        {2, kRight, 1472, 1536},
        {-2, kRight, -1250, -1280},
        {-2, kLeft, 1000, 1064},
        {2, kRight | kLeft, 40, 40},
        {0, kRight, 100, 164},  // facing 0 counts as facing right
    };
    w8(ext(0) + 104, 1);
    w8(slot(0) + 44, 2);  // moves at the +40 speed
    w32(kDistance, 10240);  // far apart: the direction is taken here
    for (const Row& r : rows) {
        SCOPED_TRACE(r.in);
        w8(slot(0) + 36, static_cast<uint32_t>(r.facing));
        w16(slot(0) + 40, static_cast<uint32_t>(r.in));
        w32(slot(0) + 16, static_cast<uint32_t>(-7));
        w32(slot(0) + 4, 0);
        step(0, r.held);
        EXPECT_EQ(static_cast<int16_t>(r16(slot(0) + 40)), r.out);
        EXPECT_EQ(r32s(slot(0) + 16), -6) << "v - v/6, truncated towards zero";
        EXPECT_EQ(r32s(slot(0) + 4), moved(256, r.out, 256));
    }
    // The script address of the free jump is stored only at 2048 or more.
    w32(slot(0) + 32, 0);
    w32(slot(0) + 152, 2047);
    step(0, 0x20);
    EXPECT_EQ(r32(slot(0) + 32), 0u);
    w32(slot(0) + 152, 2048);
    step(0, 0x20);
    EXPECT_EQ(r32(slot(0) + 32), 0x000B110Cu);
    // High enough but the jump not held (every other bit is): nothing stored.
    w32(slot(0) + 32, 0);
    w32(slot(0) + 152, 4096);
    step(0, 0xFFDF);
    EXPECT_EQ(r32(slot(0) + 32), 0u);
    // Sides swapped: the facing is renewed, and a changed sign turns the speed round; a
    // facing of 0 has the sign of a positive one.
    w32(kSidesSwapped, 1);
    uint32_t renewed = 0;
    fakes_.add(kFaceOpponent, [&renewed](uint8_t* rdram, DedaraContext* ctx) { dedara::sb(rdram, ctx->fp + 36, renewed); });
    const struct {
        uint32_t before, after;
        int32_t speed;
    } turns[] = {{2, 0xFE, -300}, {0, 2, 300}, {2, 0, 300}, {0, 0xFE, -300}, {0xFF, 0, -300}, {0xFF, 0xFE, 300}};
    for (const auto& t : turns) {
        SCOPED_TRACE(testing::Message() << "facing " << t.before << " to " << t.after);
        w8(slot(0) + 36, t.before);
        w16(slot(0) + 40, 300);
        renewed = t.after;
        step(0, 0);
        EXPECT_EQ(r8(slot(0) + 36), t.after);
        EXPECT_EQ(static_cast<int16_t>(r16(slot(0) + 40)), t.speed);
    }
}

// Before the motion: bit 0 of byte +68 alone sets the fade mark +148 to 144 (other bits
// and a clear bit leave it), and the repeat flag +166 is cleared, both seen by the motion.
TEST_F(FighterStepTest, ReachBitSetsTheFadeMarkAndTheRepeatFlagClearsBeforeTheMotion) {
    uint32_t mark_seen = 0, repeat_seen = 0;
    fakes_.add(kObjectMoveStep, [&](uint8_t* rdram, DedaraContext* ctx) {
        mark_seen = dedara::lbu(rdram, ctx->fp + 148);
        repeat_seen = dedara::lbu(rdram, ctx->fp + 166);
    });
    const struct {
        uint32_t n, reach, mark;
    } rows[] = {{0, 0x01, 144}, {1, 0x01, 144}, {0, 0xFF, 144}, {0, 0xFE, 7}, {1, 0x00, 7}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "slot " << r.n << " byte +68 " << r.reach);
        w8(slot(r.n) + 68, r.reach);
        w8(slot(r.n) + 148, 7);
        w8(slot(r.n) + 166, 0x5A);
        w8(slot(r.n ^ 1u) + 148, 9);
        w8(slot(r.n ^ 1u) + 166, 0x5A);
        step(r.n, 0);
        EXPECT_EQ(mark_seen, r.mark);
        EXPECT_EQ(repeat_seen, 0u);
        EXPECT_EQ(r8(slot(r.n) + 148), r.mark);
        EXPECT_EQ(r8(slot(r.n) + 166), 0u);
        EXPECT_EQ(r8(slot(r.n) + 68), r.reach);
        EXPECT_EQ(r8(slot(r.n ^ 1u) + 148), 9u);
        EXPECT_EQ(r8(slot(r.n ^ 1u) + 166), 0x5Au);
    }
}

TEST_F(FighterStepTest, DrawOrderMarkAndRequest) {
    // Row of handler 3 (player 2), column of handler 3 (player 1).
    const uint32_t cell = kPairTable + 11 * (kHandler - 1) + (kHandler - 1);
    w8(cell, 2);
    w8(kStepMark, 0x81);
    step(1, 0);
    EXPECT_EQ(r8(kStepMark), 0x81u) << "entry 2 leaves player 1's mark";
    EXPECT_EQ(fakes_.count(kDrawOrderMove), 0u);

    w8(cell, 0);
    select(1, 0);
    run(kStep);
    ASSERT_EQ(fakes_.count(kDrawOrderMove), 1u);
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.gp, 1);
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.t8, 1);
    EXPECT_EQ(ctx_.gp, 1);
    EXPECT_EQ(r8(kStepMark), 0x80u);
    fakes_.clear_calls();

    // No mark from player 1: no decision.
    w8(kStepMark, 0);
    step(1, 0);
    EXPECT_EQ(r8(kStepMark), 0u);

    // A pending request brings the slot it names forward, for player 2's step only.
    w8(kOrderRequest, 0x80);
    step(0, 0);
    EXPECT_EQ(fakes_.count(kDrawOrderMove), 0u);
    select(1, 0);
    run(kStep);
    ASSERT_GE(fakes_.count(kDrawOrderMove), 1u);
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.gp, 0);
    EXPECT_EQ(fakes_.calls_to(kDrawOrderMove)[0].regs.t8, 1);
    EXPECT_EQ(ctx_.gp, 1);
}

TEST_F(FighterStepTest, PeriodicSpawns) {
    // Handler 5: every eleventh step from state 96 on.
    w8(slot(0), 5);
    w32(kCycleRefs + 4 * 5, kCycle);
    w8(ext(0) + 5, 95);
    w8(kSpawnCycle, 10);
    step(0, 0);
    EXPECT_EQ(r8(kSpawnCycle), 10u);
    w8(ext(0) + 5, 96);
    w8(kSpawnCycle, 9);
    select(0, 0);
    run(kStep);
    EXPECT_EQ(r8(kSpawnCycle), 10u) << "the tenth step only counts";
    EXPECT_EQ(fakes_.count(kSpawnRandomVelocity), 0u);
    select(0, 0);
    run(kStep);
    EXPECT_EQ(fakes_.count(kSpawnRandomVelocity), 1u);
    EXPECT_EQ(r8(kSpawnCycle), 0u);
    fakes_.clear_calls();

    // Handler 8: the countdown and a spawn when the random value's low four bits are 0.
    w8(slot(0), 8);
    w32(kCycleRefs + 4 * 8, kCycle);
    w8(slot(0) + 225, 2);
    random_ = 0x30;
    select(0, 0);
    run(kStep);
    EXPECT_EQ(r8(slot(0) + 225), 1u);
    EXPECT_EQ(fakes_.count(kSpawnWithAnimation), 1u);
    fakes_.clear_calls();
    random_ = 0x31;
    w8(slot(0) + 225, 0);
    select(0, 0);
    run(kStep);
    EXPECT_EQ(r8(slot(0) + 225), 0u);
    EXPECT_EQ(fakes_.count(kSpawnWithAnimation), 0u);
    fakes_.clear_calls();

    // Cadence: period 3 in the low nibble, frames since the last spawn in the high one.
    w8(slot(0), kHandler);
    w8(slot(0) + 196, 2);
    w8(slot(0) + 197, 0x13);
    select(0, 0);
    run(kStep);
    EXPECT_EQ(r8(slot(0) + 196), 1u);
    EXPECT_EQ(r8(slot(0) + 197), 0x23u);
    EXPECT_EQ(fakes_.count(kSpawnCadence), 0u);
    select(0, 0);
    run(kStep);
    EXPECT_EQ(r8(slot(0) + 196), 0u);
    EXPECT_EQ(r8(slot(0) + 197), 0x03u);
    EXPECT_EQ(fakes_.count(kSpawnCadence), 1u);
}

TEST_F(FighterStepTest, StateRestartStampsTheFrameAndFallsIntoTheStep) {
    w32(kFightFrameCounter, 0x00051234u);
    w8(kFightFlags, 1);
    w8(slot(1) + 44, 0x10);
    for (const auto& [height, expected] : {std::pair{767, 1u}, std::pair{768, 0u}}) {
        SCOPED_TRACE(height);
        w8(slot(0) + 185, 0);
        w32(slot(0) + 152, static_cast<uint32_t>(height));
        select(0, 0);
        ctx_.a2 = 41;
        run(kRestart);
        EXPECT_EQ(r8(slot(0) + 185), expected);
        EXPECT_EQ(r16(slot(0) + 246), 0x1234u);
        ASSERT_EQ(fakes_.count(kSetState), 1u);
        EXPECT_EQ(fakes_.calls_to(kSetState)[0].a2, 41);
        const std::vector<uint32_t> order =
            call_order({kSetState, kAnimScriptRun, kObjectMoveStep, kObjectStateDone});
        EXPECT_EQ(order, (std::vector<uint32_t>{kSetState, kAnimScriptRun, kObjectMoveStep, kObjectStateDone}));
        fakes_.clear_calls();
    }
    // Without fight flags nothing is marked.
    w8(kFightFlags, 0);
    w32(slot(0) + 152, 0);
    select(0, 0);
    run(kRestart);
    EXPECT_EQ(r8(slot(0) + 185), 0u);
}

}  // namespace
}  // namespace fight_test
