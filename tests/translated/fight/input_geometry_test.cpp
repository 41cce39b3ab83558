// The player input step with models of the pad update and the computer opponent, and the
// pair geometry over the real planar distance.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>

#include "dedara/mips.h"
#include "fight_fixture.h"

namespace fight_test {
namespace {

// pad_buttons_update: the opposite-direction rule and the three fields.
void pad_update_model(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t raw = static_cast<uint32_t>(ctx->a1) & 0xFFFFu;
    uint32_t b = raw;
    if ((raw & 0x300u) == 0x300u) b = raw & 0xFFu;
    if ((raw & 0xC0u) == 0xC0u) b &= 0x33Fu;
    const int64_t rec = ctx->v0;
    const uint32_t previous = dedara::lhu(rdram, rec);
    dedara::sh(rdram, rec, b);
    dedara::sh(rdram, rec + 2, b & ~previous);
    dedara::sh(rdram, rec + 8, previous & ~b);
}

// cpu_ai_run: clears the player's pad, then (unless hit pause holds it back) its script
// presses 0x0004 | 0x40 << player.
void cpu_model(uint8_t* rdram, DedaraContext* ctx) {
    const int64_t rec = static_cast<int32_t>(kPadBits + 4 * static_cast<uint32_t>(ctx->v1));
    dedara::sw(rdram, rec, 0);
    dedara::sh(rdram, rec + 8, 0);
    if (dedara::lbu(rdram, static_cast<int32_t>(kHitPauseCount)) != 0) return;
    const uint32_t held = 0x0004u | (0x40u << ctx->v1);
    dedara::sw(rdram, rec, held << 16 | held);
}

class InputStepTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        fakes_.add(callee::kPadButtonsUpdate, &pad_update_model);
        fakes_.add(callee::kCpuAiRun, &cpu_model);
    }
    void step(uint32_t p1, uint32_t p2) {
        ctx_.a0 = p1;
        ctx_.a1 = p2;
        run(0x801AF240u);
    }
};

TEST_F(InputStepTest, HumansThroughTheDirectionRuleIntoBothRings) {
    w32(kInputHistoryIndex, 0x3FC);
    step(0x0301 | 0xF0000, 0x00C3);
    EXPECT_EQ(r16(kP1GameButtons), 0x0301u);  // as received, both directions kept
    EXPECT_EQ(r32(kPadBits), 0x00010001u);
    EXPECT_EQ(r32(kPadBits + 4), 0x00030003u);  // 0xC3 AND 0x33F
    EXPECT_EQ(r32(kInputHistory + 0x3FC), 0x00010001u);
    EXPECT_EQ(r32(kInputHistory + 1024 + 0x3FC), 0x00030003u);
    EXPECT_EQ(r32(kInputHistoryIndex), 0u);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
    // Both updates run in the step's frame of 24 bytes, player 2's buttons kept at its +16.
    const auto pads = fakes_.calls_to(callee::kPadButtonsUpdate);
    ASSERT_EQ(pads.size(), 2u);
    for (const auto& p : pads) EXPECT_EQ(p.sp, static_cast<int32_t>(kStack - 24));
    EXPECT_EQ(r32(kStack - 8), 0x00C3u);
    EXPECT_EQ(r32(kStack - 4), 0u);
    EXPECT_EQ(r32(kStack - 12), 0u);

    step(0x0000, 0x0001);  // released and held on
    EXPECT_EQ(r16(kPadBits + kPadReleased), 0x0001u);
    EXPECT_EQ(r32(kPadBits + 4), 0x00010000u);
    EXPECT_EQ(r32(kInputHistory + 1024), 0x00010000u);
    EXPECT_EQ(r32(kInputHistoryIndex), 4u);

    // Every button bit of the low half is kept; the index keeps every bit below the ring's end.
    w32(kInputHistoryIndex, 0x3F8);
    step(0xFFFFFFFFu, 0);
    EXPECT_EQ(r16(kP1GameButtons), 0xFFFFu);
    EXPECT_EQ(r32(kInputHistoryIndex), 0x3FCu);
}

TEST_F(InputStepTest, ComputerDrivenFightersGetTheirScriptsButtons) {
    w8(slot(0) + kObjCpuFlag, 1);
    w8(slot(1) + kObjCpuFlag, 0x80);
    w32(kInputHistoryIndex, 8);
    step(0x0020, 0x0010);
    const auto cpu = fakes_.calls_to(callee::kCpuAiRun);
    ASSERT_EQ(cpu.size(), 2u);
    EXPECT_EQ(cpu[0].regs.v1, 0);
    EXPECT_EQ(cpu[1].regs.v1, 1);
    EXPECT_EQ(r32(kInputHistory + 8), 0x00440044u);
    EXPECT_EQ(r32(kInputHistory + 1024 + 8), 0x00840084u);
    EXPECT_EQ(r16(kP1GameButtons), 0x0020u);

    w8(kHitPauseCount, 1);  // scripts held back: empty entries
    step(0x0020, 0x0010);
    EXPECT_EQ(r32(kInputHistory + 12), 0u);
    EXPECT_EQ(r32(kInputHistory + 1024 + 12), 0u);
}

TEST_F(InputStepTest, OneComputerOpponentOnEitherSide) {
    // A human against the computer: only the computer's slot runs its script, the
    // human's buttons pass through as pressed.
    struct Row {
        int cpu_slot;
        uint32_t p1_entry, p2_entry;
    };
    const Row rows[] = {
        {1, 0x00200020u, 0x00840084u},
        {0, 0x00440044u, 0x00100010u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cpu_slot);
        w8(slot(0) + kObjCpuFlag, row.cpu_slot == 0 ? 1 : 0);
        w8(slot(1) + kObjCpuFlag, row.cpu_slot == 1 ? 1 : 0);
        w32(kPadBits, 0);
        w32(kPadBits + 4, 0);
        w32(kInputHistoryIndex, 0);
        fakes_.clear_calls();
        step(0x0020, 0x0010);
        const auto cpu = fakes_.calls_to(callee::kCpuAiRun);
        ASSERT_EQ(cpu.size(), 1u);
        EXPECT_EQ(cpu[0].regs.v1, row.cpu_slot);
        EXPECT_EQ(r32(kInputHistory), row.p1_entry);
        EXPECT_EQ(r32(kInputHistory + 1024), row.p2_entry);
    }
}

class PairGeometryTest : public FightTest {
protected:
    void SetUp() override {
        FightTest::SetUp();
        wf(kMinimumDistance, 1.0f);
        wf(kDirectionScale, 5.0f);
        dedara::set_rounding_mode(&ctx_, dedara::RoundingMode::Nearest);
    }
    void place(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
        w32(slot(0) + kObjX, static_cast<uint32_t>(x1));
        w32(slot(0) + kObjZ, static_cast<uint32_t>(z1));
        w32(slot(1) + kObjX, static_cast<uint32_t>(x2));
        w32(slot(1) + kObjZ, static_cast<uint32_t>(z2));
    }
    void planar(int32_t ax, int32_t az, int32_t bx, int32_t bz) {
        ctx_.v0 = ax;
        ctx_.v1 = az;
        ctx_.a0 = bx;
        ctx_.a1 = bz;
        run(0x801C251Cu);
    }
};

TEST_F(PairGeometryTest, PlanarDistanceAndDirection) {
    wf(kDirectionScale, 256.0f);
    planar(1000, -1000, 4000, 3000);  // 3000, 4000 apart
    EXPECT_EQ(static_cast<int32_t>(dedara::fpr_w(&ctx_, 0)), 5000);
    EXPECT_EQ(static_cast<int32_t>(dedara::fpr_w(&ctx_, 2)), 154);  // 153.6
    EXPECT_EQ(static_cast<int32_t>(dedara::fpr_w(&ctx_, 4)), 205);  // 204.8
    EXPECT_FLOAT_EQ(dedara::fpr_s(&ctx_, 10), 0.6f);
    EXPECT_FLOAT_EQ(dedara::fpr_s(&ctx_, 12), 0.8f);

    // Ties go to even under round to nearest; other modes as the thread's FCSR says.
    wf(kDirectionScale, 2.5f);
    planar(0, 0, 10, 0);
    EXPECT_EQ(static_cast<int32_t>(dedara::fpr_w(&ctx_, 2)), 2);
    dedara::set_rounding_mode(&ctx_, dedara::RoundingMode::Up);
    planar(0, 0, 10, 0);
    EXPECT_EQ(static_cast<int32_t>(dedara::fpr_w(&ctx_, 2)), 3);

    // One point twice, or closer than the minimum: distance 0, the rest untouched.
    dedara::fpr_w(&ctx_, 2) = 77;
    planar(5, 5, 5, 5);
    EXPECT_EQ(dedara::fpr_w(&ctx_, 0), 0u);
    EXPECT_EQ(dedara::fpr_w(&ctx_, 2), 77u);
    wf(kMinimumDistance, 100.0f);
    planar(0, 0, 99, 0);
    EXPECT_EQ(dedara::fpr_w(&ctx_, 0), 0u);
}

TEST_F(PairGeometryTest, SideChanges) {
    struct Case {
        const char* name;
        int32_t prev_x, prev_z;
        int32_t x2, z2;  // player 2's position, player 1 at the origin
        bool flip;
        uint32_t swapped;
    };
    const Case cases[] = {
        {"first measurement, x -5", 0, 0, -100, 0, true, 0xFFFFFFFBu},
        {"first measurement, x 5", 0, 0, 100, 0, false, 0},
        {"reference z, -7 to 0", 3, -7, 100, 0, true, 0xFFFFFFF9u},
        {"reference z, -7 to -1", 3, -7, 100, -20, false, 0},
        {"tie takes x, 4 to -5", 4, -4, -100, 0, true, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w32(kPairDirection, static_cast<uint32_t>(c.prev_x));
        w32(kPairDirection + 4, static_cast<uint32_t>(c.prev_z));
        w32(kPairSide, 0);
        w32(kPairSideSwapped, 0);
        place(0, 0, c.x2, c.z2);
        w32(kStack - 8, 0xAAAAAAAAu);
        w32(kStack - 4, 0xAAAAAAAAu);
        run(0x801AF148u);
        EXPECT_EQ(r32(kPairSide), c.flip ? 1u : 0u);
        EXPECT_EQ(r32(kPairSideSwapped), c.swapped);
        EXPECT_EQ(r32(kPairDistanceGate), r32(kPairDistance));
        // The step's frame of 24 bytes keeps the reference component's address at +16 and
        // its value before the measurement at +20.
        const bool z_reference = std::abs(c.prev_x) < std::abs(c.prev_z);
        EXPECT_EQ(r32(kStack - 8), z_reference ? kPairDirection + 4 : kPairDirection);
        EXPECT_EQ(r32(kStack - 4), static_cast<uint32_t>(z_reference ? c.prev_z : c.prev_x));
    }
    EXPECT_FLOAT_EQ(rf(kPairDirectionFloats), -1.0f);
    EXPECT_FLOAT_EQ(rf(kPairDirectionFloats + 4), 0.0f);
    EXPECT_EQ(ctx_.sp, static_cast<int32_t>(kStack));
}

TEST_F(PairGeometryTest, TooCloseKeepsTheLastMeasurement) {
    place(0, 0, 300, 400);
    w32(kPairDirectionFloats + 8, 0xA5A5A5A5u);  // past the two floats
    run(0x801AF148u);
    EXPECT_EQ(r32(kPairDistance), 500u);
    EXPECT_EQ(r32(kPairDistanceGate), 500u);
    EXPECT_EQ(r32(kPairDirection), 3u);  // 0.6 and 0.8 times the scale of 5
    EXPECT_EQ(r32(kPairDirection + 4), 4u);
    // The unit direction 300/500, 400/500 as two floats, and nothing behind them.
    EXPECT_FLOAT_EQ(rf(kPairDirectionFloats), 0.6f);
    EXPECT_FLOAT_EQ(rf(kPairDirectionFloats + 4), 0.8f);
    EXPECT_EQ(r32(kPairDirectionFloats + 8), 0xA5A5A5A5u);
    place(10, 10, 10, 10);
    w32(kPairDirection, 3);
    run(0x801AF148u);
    EXPECT_EQ(r32(kPairDistanceGate), 0u);
    EXPECT_EQ(r32(kPairDistance), 500u);
    EXPECT_EQ(r32(kPairDirection), 3u);
    EXPECT_EQ(r32(kPairSide), 0u);
    EXPECT_FLOAT_EQ(rf(kPairDirectionFloats), 0.6f);
    EXPECT_FLOAT_EQ(rf(kPairDirectionFloats + 4), 0.8f);
}

}  // namespace
}  // namespace fight_test
