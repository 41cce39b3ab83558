// The span fill of the 2D layer against a plain pixel-by-pixel fill.
#include <gtest/gtest.h>

#include <vector>

#include "layer_2d_fixture.h"
#include "testkit/testkit.h"
#include "translated/drawing/layer_2d.h"
#include "translated/math/math_ram.h"

namespace {

using namespace bmk::translated;
namespace mr = bmk::translated::math_ram;

constexpr uint32_t kColourArea = 0x80200000u;  // a multiple of 8
constexpr uint32_t kAlphaArea = 0x80201000u;
constexpr uint32_t kMargin = 48u;               // bytes checked on either side of the run
constexpr uint32_t kStack = 0x80390000u;

class OverlaySpanFillTest : public testkit::RdramTest {
protected:
    // The swizzled leading stores continue at the tail through the function table.
    void SetUp() override {
        RdramTest::SetUp();
        layer_2d_test::route_span_fill_tail(fakes);
    }
    testkit::Fakes fakes;

    uint32_t r8(uint32_t a) const { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }

    // Fills both areas with a pattern whose every byte differs from the fill's.
    void plant_background() {
        for (uint32_t i = 0; i < 0x400; ++i) {
            w8(kColourArea + i, 0x11 + (i * 7) % 0x60);
            w8(kAlphaArea + i, 0x21 + (i * 5) % 0x60);
        }
    }
    std::vector<uint32_t> snapshot(uint32_t base) const {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < 0x400; ++i) v.push_back(r8(base + i));
        return v;
    }

    // Runs span_fill on rows at kColourArea + 2a and kAlphaArea + a (the alignment
    // contract holds) and checks both planes against the plain fill.
    void check(uint32_t a, uint32_t x, int32_t n, uint32_t colour, uint32_t odd) {
        plant_background();
        const uint32_t row16 = kColourArea + kMargin * 2 + 2 * a;
        const uint32_t row8 = kAlphaArea + kMargin + a;
        w32(mr::kSpanRowPixels, row16);
        w32(mr::kSpanRowAlpha, row8);
        std::vector<uint32_t> colour_plane = snapshot(kColourArea);
        std::vector<uint32_t> alpha_plane = snapshot(kAlphaArea);
        const uint32_t swap = odd ? 4u : 0u;
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t c = ((row16 + 2 * (x + k)) ^ swap) - kColourArea;
            colour_plane[c] = colour >> 8;
            colour_plane[c + 1] = colour & 0xFF;
            alpha_plane[((row8 + x + k) ^ swap) - kAlphaArea] = 0xC0;
        }
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, x).arg(1, static_cast<uint32_t>(n)).arg(2, colour).arg(3, odd);
        span_fill(rdram_, ctx);
        ASSERT_EQ(snapshot(kColourArea), colour_plane) << "a " << a << " x " << x << " n " << n << " odd " << odd;
        ASSERT_EQ(snapshot(kAlphaArea), alpha_plane) << "a " << a << " x " << x << " n " << n << " odd " << odd;
    }
};

TEST_F(OverlaySpanFillTest, EveryCountAlignmentAndParityMatchesThePlainFill) {
    for (uint32_t odd = 0; odd < 2; ++odd)
        for (uint32_t a = 0; a < 8; ++a)
            for (uint32_t x : {0u, 3u})
                for (int32_t n = 0; n <= 17; ++n) check(a, x, n, 0x1234u, odd);
}

TEST_F(OverlaySpanFillTest, WhiteAndBlackFillExactlyTheRun) {
    for (uint32_t colour : {0xFFFFu, 0x0000u})
        for (uint32_t odd = 0; odd < 2; ++odd)
            for (int32_t n : {1, 7, 8, 9, 16, 17, 40}) check(1, 2, n, colour, odd);
}

TEST_F(OverlaySpanFillTest, NegativeCountWritesNothing) {
    for (uint32_t odd = 0; odd < 2; ++odd)
        for (int32_t n : {-1, -7, -8, -9, -100000}) check(0, 0, n, 0x1234u, odd);
}

TEST_F(OverlaySpanFillTest, AWholeUnitLooksTheSameInBothLayouts) {
    check(0, 0, 16, 0xABCDu, 0);
    const std::vector<uint32_t> plain = snapshot(kColourArea);
    check(0, 0, 16, 0xABCDu, 1);
    EXPECT_EQ(snapshot(kColourArea), plain);
}

// Each step of the remainder chain stores its pixel and every pixel below it.
TEST_F(OverlaySpanFillTest, ChainStepsStoreFromTheirPixelDown) {
    using Step = void (*)(uint8_t*, DedaraContext*);
    const Step steps[] = {span_fill_step_800322E4, span_fill_step_800322EC, span_fill_step_800322F4,
                          span_fill_step_800322FC, span_fill_step_80032304, span_fill_step_8003230C,
                          span_fill_step_80032314};
    for (uint32_t j = 0; j < 7; ++j) {
        plant_background();
        const std::vector<uint32_t> before = snapshot(kAlphaArea);
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.reg(8, kColourArea).reg(9, kAlphaArea).reg(11, 0x5555555555555555ll).reg(25, int64_t{-0x3F3F3F3F3F3F3F40});
        steps[j](rdram_, ctx);
        const uint32_t top = 6 - j;
        for (uint32_t k = 0; k < 8; ++k) {
            const bool stored = k <= top;
            EXPECT_EQ(r8(kAlphaArea + k), stored ? 0xC0u : before[k]) << "step " << j << " pixel " << k;
            if (stored) {
                EXPECT_EQ(r8(kColourArea + 2 * k), 0x55u) << "step " << j << " pixel " << k;
            }
        }
    }
}

// The tail on its own, from registers at an aligned pixel: the whole units in plain
// placement, then the last pixels in the placement of the swizzle flag (a3), plain for 0
// and swizzled (address XOR 4) otherwise.
TEST_F(OverlaySpanFillTest, TailFillsTheLastPixelsInThePlacementOfTheFlag) {
    for (uint32_t odd = 0; odd < 2; ++odd) {
        for (uint32_t n : {8u + 3u, 8u + 5u, 16u + 7u}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " odd " << odd);
            plant_background();
            const uint32_t row16 = kColourArea + 2 * kMargin, row8 = kAlphaArea + kMargin;
            std::vector<uint32_t> colour_plane = snapshot(kColourArea);
            std::vector<uint32_t> alpha_plane = snapshot(kAlphaArea);
            const uint32_t whole = n & ~7u;
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t swap = k >= whole && odd ? 4u : 0u;
                const uint32_t c = ((row16 + 2 * k) ^ swap) - kColourArea;
                colour_plane[c] = 0x12;
                colour_plane[c + 1] = 0x34;
                alpha_plane[((row8 + k) ^ swap) - kAlphaArea] = 0xC0;
            }
            testkit::ContextBuilder ctx(rdram_, kStack);
            ctx.reg(8, static_cast<int32_t>(row16)).reg(9, static_cast<int32_t>(row8)).reg(5, n).reg(7, odd);
            ctx.reg(11, 0x1234123412341234ll).reg(25, int64_t{-0x3F3F3F3F3F3F3F40}).reg(13, -8);
            span_fill_tail(rdram_, ctx);
            EXPECT_EQ(snapshot(kColourArea), colour_plane);
            EXPECT_EQ(snapshot(kAlphaArea), alpha_plane);
        }
    }
}

}  // namespace
