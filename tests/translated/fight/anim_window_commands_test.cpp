// The attack-window commands through the real dispatch: the window's kind, value and
// length at the animation speed, the window lock, the status path with its transformed and
// end-stage exits, and the 6-byte forms.
#include <gtest/gtest.h>

#include <vector>

#include "anim_fixture.h"

namespace fight_test {
namespace {

constexpr uint32_t kS = kScripts;

enum : uint8_t { kW80 = 60, kW80Long, kW40, kW40Long, kWC0, kWC0Long, kW01, kW01Long };

constexpr uint32_t kHandlers[][2] = {
    {kW80, 0x801BF230u}, {kW80Long, 0x801BF228u}, {kW40, 0x801BF1ECu}, {kW40Long, 0x801BF1E4u},
    {kWC0, 0x801BF204u}, {kWC0Long, 0x801BF1FCu}, {kW01, 0x801BF21Cu}, {kW01Long, 0x801BF214u},
};

class WindowCommandTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        for (const auto& [c, handler] : kHandlers) w32(kAnimCommandTable + 4 * c, handler);
    }
    // Fighter 0 runs the command; the script position after the pair behind it.
    uint32_t window(uint8_t c, std::initializer_list<uint8_t> ops, int32_t speed = 256) {
        testkit::AnimScript(kS).command(c, ops).pair(8, 0xB1).plant(rdram_);
        w16(slot(0) + kObjAnimSpeed, static_cast<uint32_t>(speed));
        w32(slot(0) + kObjScript, kS);
        w32(slot(0) + kObjFrameTimer, 0);
        w8(slot(0) + kObjFrame, 0);
        run_anim(0);
        EXPECT_EQ(r8(slot(0) + kObjFrame), 0xB1u);
        return r32(slot(0) + kObjScript) - kS - 2;
    }
    std::vector<uint8_t> head() const { return bytes(ext(0), 3); }
};

TEST_F(WindowCommandTest, WindowLengthFollowsTheAnimationSpeed) {
    struct Case {
        int32_t speed;
        uint32_t length;
    };
    const Case cases[] = {{256, 6}, {384, 4}, {512, 3}, {128, 12}, {0, 255}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        w8(ext(0) + 2, 0x99);
        if (c.speed == 0 || c.speed == 1) {
            // At these speeds the pair behind would not hold: call the command's entry with
            // the stepper faked.
            fakes_.add(kStep);
            testkit::AnimScript(kS).command(kW80, {12, 6}).plant(rdram_);
            select(0);
            ctx_.a1 = static_cast<int32_t>(kS);
            w16(slot(0) + kObjAnimSpeed, static_cast<uint32_t>(c.speed));
            run(0x801BF230u);
            fakes_.reset();
        } else {
            EXPECT_EQ(window(kW80, {12, 6}, c.speed), 4u);
        }
        EXPECT_EQ(head(), (std::vector<uint8_t>{128, 12, static_cast<uint8_t>(c.length)}));
    }
}

TEST_F(WindowCommandTest, KindsLockAndTheStatusPath) {
    // The window lock: only the length closes.
    w8(ext(0), 0x55);
    w8(ext(0) + 1, 0x66);
    w8(ext(0) + 2, 9);
    w8(ext(0) + 59, 0xFF);
    EXPECT_EQ(window(kW80, {12, 6}), 4u);
    EXPECT_EQ(head(), (std::vector<uint8_t>{0x55, 0x66, 0}));
    EXPECT_EQ(window(kW80Long, {12, 6, 0, 9}), 6u);
    w8(ext(0) + 59, 0);
    // Kind 64 and 192 take the flag bits: status op1 at level 63.
    w8(slot(0) + 44, 0x40);
    w8(ext(0) + 2, 9);
    EXPECT_EQ(window(kWC0, {21, 6}), 4u);
    EXPECT_EQ(r16(slot(0) + 80), 63u);
    EXPECT_EQ(r16(slot(0) + 82), 63u);
    EXPECT_EQ(r8(slot(0) + 168), 21u);
    EXPECT_EQ(head(), (std::vector<uint8_t>{0x55, 0x66, 0}));
    EXPECT_EQ(window(kW40Long, {22, 6, 0xEE, 7}), 6u);
    EXPECT_EQ(r8(slot(0) + 168), 22u);
    EXPECT_EQ(r8(ext(0) + 45), 22u);
    EXPECT_EQ(r8(ext(0) + 44), 7u);
    // Kind 128 does not see bit 0x40: the window opens.
    EXPECT_EQ(window(kW80, {12, 6}), 4u);
    EXPECT_EQ(head(), (std::vector<uint8_t>{128, 12, 6}));
    // Transformed, or in an end stage: the status kind is cleared and nothing else.
    for (const auto& [transformed, stage] : {std::pair{3u, 0u}, std::pair{0u, 1u}}) {
        w8(slot(0) + 188, transformed);
        w16(kSpecialStateValue, stage);
        w16(slot(0) + 80, 0x1111);
        w8(slot(0) + 168, 9);
        w8(ext(0) + 2, 9);
        EXPECT_EQ(window(kWC0Long, {21, 6, 0, 7}), 6u);
        EXPECT_EQ(r8(slot(0) + 168), 0u);
        EXPECT_EQ(r16(slot(0) + 80), 0x1111u);
        EXPECT_EQ(r8(ext(0) + 2), 0u);
    }
}

TEST_F(WindowCommandTest, EachKindSeesOnlyItsOwnFlagBits) {
    struct Case {
        uint8_t command, flags;
        uint8_t opened;  // the kind stored, 0: the status path
    };
    const Case cases[] = {
        {kW40, 0x00, 64}, {kW40, 0xBF, 64},  {kW40, 0x40, 0},  {kWC0, 0x00, 192}, {kWC0, 0x3F, 192},
        {kWC0, 0x80, 0},  {kWC0, 0x40, 0},   {kW80, 0x7F, 128}, {kW80, 0x80, 0},  {kW80, 0xC0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.command} << " flags " << int{c.flags});
        w8(slot(0) + 44, c.flags);
        w8(slot(0) + 168, 0);
        for (uint32_t i = 0; i < 3; ++i) w8(ext(0) + i, 0xEE);
        EXPECT_EQ(window(c.command, {23, 5}), 4u);
        if (c.opened != 0) {
            EXPECT_EQ(head(), (std::vector<uint8_t>{c.opened, 23, 5}));
            EXPECT_EQ(r8(slot(0) + 168), 0u);
        } else {
            EXPECT_EQ(head(), (std::vector<uint8_t>{0xEE, 0xEE, 0}));
            EXPECT_EQ(r8(slot(0) + 168), 23u);
        }
    }
}

TEST_F(WindowCommandTest, KindOneHasNoGate) {
    w8(ext(0) + 59, 0xFF);
    w8(slot(0) + 44, 0xFF);
    EXPECT_EQ(window(kW01Long, {33, 4, 0xEE, 5}), 6u);
    EXPECT_EQ(head(), (std::vector<uint8_t>{1, 33, 4}));
    EXPECT_EQ(r8(ext(0) + 44), 5u);
    EXPECT_EQ(r8(ext(0) + 45), 33u);
    // Length 0: kind 1 writes nothing at all, the others only close the length.
    w8(ext(0) + 2, 9);
    EXPECT_EQ(window(kW01, {34, 0}), 4u);
    EXPECT_EQ(head(), (std::vector<uint8_t>{1, 33, 9}));
    w8(ext(0) + 59, 0);
    w8(slot(0) + 44, 0);
    EXPECT_EQ(window(kW40Long, {35, 0, 0, 1}), 6u);
    EXPECT_EQ(head(), (std::vector<uint8_t>{1, 33, 0}));
}

}  // namespace
}  // namespace fight_test
