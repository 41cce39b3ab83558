#include "prism/targets/render_target.h"

#include <gtest/gtest.h>

namespace {

TEST(ScaledDimensions, RoundClampAndMisalign) {
    struct Case {
        uint32_t width, height;
        float scale[2];
        uint32_t scaledWidth, scaledHeight;
        int32_t misalignment;
    };
    const Case cases[] = {
        {320, 240, {4.0f, 3.0f}, 1280, 720, 2},  // (3 - 160 mod 3) mod 3
        {320, 240, {3.0f, 3.0f}, 960, 720, 0},
        {320, 240, {0.1f, 0.1f}, 32, 24, 0},
        {320, 240, {2.0f, 2.0f}, 640, 480, 0},
        {320, 240, {2.5f, 2.0f}, 800, 480, 0},   // (2 - 80 mod 2) mod 2
        {320, 240, {3.1f, 3.0f}, 992, 720, 2},   // (3 - 16 mod 3) mod 3
        // A vertical scale of 2.5 steps by 3 and its vertical width (800) is no multiple of
        // it: the half difference against the scaled width counts on either side.
        {320, 240, {3.0f, 2.5f}, 960, 600, 1},   // (3 - 80 mod 3) mod 3
        {320, 240, {2.0f, 2.5f}, 640, 600, 1},   // |640 - 800| / 2 = 80
        {0, 0, {1.0f, 1.0f}, 1, 1, 0},
        {100000, 3, {1.0f, 0.2f}, 16384, 1, 0},
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        int32_t misalignment = -1;
        Prism::computeScaledDimensions(c.width, c.height, c.scale, w, h, misalignment);
        EXPECT_EQ(w, c.scaledWidth) << c.width << " x " << c.scale[0];
        EXPECT_EQ(h, c.scaledHeight) << c.height << " x " << c.scale[1];
        EXPECT_EQ(misalignment, c.misalignment) << c.width << " " << c.scale[0] << " " << c.scale[1];
    }
}

TEST(ScaledDimensions, EvenWidthScales) {
    struct Case {
        uint32_t width;
        float scale;
        float expected;
    };
    const Case cases[] = {
        {320, 1.5015625f, 482.0f / 320.0f},  // 480.5 rounds to 481, odd
        {320, 1.5f, 1.5f},                    // 480, even already
        {320, 2.0f, 2.0f},
        {3, 1.0f, 4.0f / 3.0f},
        {320, 0.0f, 2.0f / 320.0f},           // at least one pixel, made even
    };
    for (const Case& c : cases) {
        std::array<float, 4> scale = {c.scale, 7.0f, 8.0f, 9.0f};
        const std::array<float, 4> result = Prism::roundScaleToEvenWidth(c.width, scale);
        EXPECT_FLOAT_EQ(result[0], c.expected) << c.width << " x " << c.scale;
        EXPECT_EQ(result, scale);
        EXPECT_EQ(result[1], 7.0f);
        EXPECT_EQ(result[3], 9.0f);
    }
}

}  // namespace
