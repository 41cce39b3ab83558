// Placement arithmetic without a device: aspect factors, origin bases, scaled rectangles,
// the light estimate and the picture's place on the window.
#include "prism/fbrender/framebuffer_renderer.h"
#include "prism/fbrender/light_estimate.h"
#include "prism/fbrender/present_pass.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <iterator>

namespace {

using namespace Prism;

TEST(AspectFactorTest, GameAspectAreasAreNarrowedOthersKept) {
    EXPECT_FLOAT_EQ(aspectFactor(FixedPointRect(0, 0, 1280, 960), 4.0f / 3.0f, 16.0f / 9.0f), 0.75f);
    EXPECT_FLOAT_EQ(aspectFactor(FixedPointRect(0, 0, 1280, 480), 4.0f / 3.0f, 16.0f / 9.0f), 1.0f);
    // Within a tenth of the game's aspect still counts as the game's picture.
    EXPECT_FLOAT_EQ(aspectFactor(FixedPointRect(0, 0, 1280, 1000), 4.0f / 3.0f, 16.0f / 9.0f), 0.75f);
    // A drawn area without height cannot be measured.
    EXPECT_FLOAT_EQ(aspectFactor(FixedPointRect(0, 0, 1280, 0), 4.0f / 3.0f, 16.0f / 9.0f), 1.0f);
}

TEST(OriginBaseTest, OriginsMoveTowardTheEdgesByThePercentage) {
    struct Case {
        uint16_t origin;
        float percentage;
        float base;
    };
    const Case cases[] = {
        {1024, 1.0f, 320.0f}, {0, 1.0f, 0.0f},     {512, 1.0f, 160.0f}, {1024, 0.0f, 160.0f},
        {0, 0.0f, 160.0f},    {1024, 0.5f, 240.0f}, {2048, 1.0f, 160.0f}, {4000, 0.0f, 160.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(originBase(c.origin, 320, c.percentage), c.base) << c.origin << " " << c.percentage;
    }
}

TEST(ScaleRectangleTest, EdgesScaledAroundTheirOrigins) {
    // A 16:9 target at three times the height: W = 1280, H = 720.
    const float scale[2] = {4.0f, 3.0f};
    struct Case {
        FixedPointRect rect;
        float factor;
        int32_t shift;
        uint16_t left, right;
        ScaledRect expected;
    };
    const Case cases[] = {
        // Full width without origins: stretched or narrowed around the centre (base 160).
        {FixedPointRect(0, 0, 1280, 960), 1.0f, 0, 2048, 2048, {0, 0, 1280, 720}},
        {FixedPointRect(0, 0, 1280, 960), 0.75f, 0, 2048, 2048, {160, 0, 1120, 720}},
        // Left edge at origin 0, right at 1024: the edges stay on the target's edges; the
        // shift pulls both left and the right edge drops 1280 mod 3.
        {FixedPointRect(0, 0, 1280, 960), 0.75f, 3, 0, 1024, {-3, 0, 1275, 720}},
        // Quarter pixels round up to whole pixels first: 1 -> 1, 99 -> 25, 3 -> 1.
        {FixedPointRect(1, 3, 99, 960), 0.75f, 0, 2048, 2048, {163, 3, 235, 720}},
        // Only an edge with an origin drops its remainder against the vertical scale (3):
        // left (no origin) = 40; right (origin 0, base 0) = 160 - 160 mod 3 = 159.
        {FixedPointRect(40, 0, 160, 960), 1.0f, 0, 2048, 0, {40, 0, 159, 720}},
    };
    for (const Case& c : cases) {
        const ScaledRect r = scaleRectangle(c.rect, scale, 320, c.factor, 1.0f, c.shift, c.left, c.right);
        EXPECT_EQ(r, c.expected) << c.rect.ulx << "," << c.rect.lrx << " f " << c.factor << " -> " << r.left << ","
                                 << r.top << "," << r.right << "," << r.bottom;
    }
    FixedPointRect null;
    null.reset();
    EXPECT_EQ(scaleRectangle(null, scale, 320, 1.0f, 1.0f, 0, 0, 0), ScaledRect{});
}

// A light record as the RSP state holds it: console byte i at host offset i ^ 3.
std::array<uint8_t, 16> lightRecord(uint8_t r, uint8_t g, uint8_t b, int8_t x, int8_t y, int8_t z,
                                    uint8_t pointFlag = 0) {
    std::array<uint8_t, 16> n64 = {r, g, b, pointFlag, r, g, b, 0, uint8_t(x), uint8_t(y), uint8_t(z), 0, 0, 0, 0, 0};
    std::array<uint8_t, 16> host = {};
    for (uint32_t i = 0; i < 16; i++) {
        host[i ^ 3] = n64[i];
    }
    return host;
}

void expectVec3(const float* v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v[0], x, 1e-5f) << what;
    EXPECT_NEAR(v[1], y, 1e-5f) << what;
    EXPECT_NEAR(v[2], z, 1e-5f) << what;
}

TEST(LightEstimateTest, DefaultLightWhenNothingWeighs) {
    for (const bool withBlack : {false, true}) {
        LightEstimate estimate;
        if (withBlack) {
            estimate.addDirectional(lightRecord(0, 0, 0, 127, 0, 0).data(), false);
            ASSERT_EQ(estimate.directionalSums.size(), 1u);
            EXPECT_EQ(estimate.directionalSums[0].weight, 0.0f);
        }
        LightDescription light;
        estimate.estimateLight(light, 2.0f, 100.0f);
        const float length = std::sqrt(1.25f);
        expectVec3(light.position, 0.5f / length * 100.0f, 1.0f / length * 100.0f, 0.0f, "position");
        expectVec3(light.direction, 0.5f, 1.0f, 0.0f, "direction");
        expectVec3(light.diffuseColor, 1.6f, 1.4f, 1.2f, "diffuse");
        expectVec3(light.specularColor, 0.8f, 0.7f, 0.6f, "specular");
        EXPECT_EQ(std::bit_cast<uint32_t>(light.attenuationRadius), 0x51BA43B7u);
        EXPECT_FLOAT_EQ(light.pointRadius, 1.0f);
        EXPECT_EQ(light.spotFalloffCosine, 1.0f);
        EXPECT_EQ(light.spotMaxCosine, 1.0f);
        EXPECT_EQ(light.shadowOffset, 0.0f);
        EXPECT_EQ(light.attenuationExponent, 1.0f);
        EXPECT_EQ(light.flickerIntensity, 0.0f);
        EXPECT_EQ(light.groupBits, 1u);
    }
}

TEST(LightEstimateTest, SameDirectionsMergeWeightedByBrightness) {
    LightEstimate estimate;
    estimate.addDirectional(lightRecord(255, 0, 0, 127, 0, 0).data(), false);
    estimate.addDirectional(lightRecord(0, 0, 255, 127, 0, 0).data(), false);
    ASSERT_EQ(estimate.directionalSums.size(), 1u);
    EXPECT_FLOAT_EQ(estimate.directionalSums[0].weight, 2.0f);
    LightDescription light;
    estimate.estimateLight(light, 1.0f, 50.0f);
    expectVec3(light.diffuseColor, 0.5f, 0.0f, 0.5f, "diffuse");
    expectVec3(light.position, 50.0f, 0.0f, 0.0f, "position");
    expectVec3(light.direction, 1.0f, 0.0f, 0.0f, "direction");
}

// Lights join an entry only when all three direction components match: a light that differs in
// any one component alone starts its own entry.
TEST(LightEstimateTest, DirectionsJoinOnlyWhenAllThreeComponentsMatch) {
    struct Row {
        const char* what;
        int8_t x, y, z;
        uint8_t r, g, b;
    };
    const Row rows[] = {
        {"first light", 127, 0, 0, 255, 0, 0},
        {"differs in x only", 64, 0, 0, 0, 255, 0},
        {"differs in y only", 127, 64, 0, 0, 255, 0},
        {"differs in z only", 127, 0, 64, 0, 255, 0},
        {"same as the first", 127, 0, 0, 0, 0, 255},
    };
    LightEstimate estimate;
    for (const Row& row : rows) {
        estimate.addDirectional(lightRecord(row.r, row.g, row.b, row.x, row.y, row.z).data(), false);
    }
    // Expected: four entries in order of first sight; each colour has weight 1.
    struct Sum {
        float direction[3];
        float color[3];
        float weight;
    };
    const Sum expected[] = {
        {{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, 2.0f},
        {{64.0f / 127.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.0f},
        {{1.0f, 64.0f / 127.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.0f},
        {{1.0f, 0.0f, 64.0f / 127.0f}, {0.0f, 1.0f, 0.0f}, 1.0f},
    };
    ASSERT_EQ(estimate.directionalSums.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        const LightEstimate::DirectionalSum& sum = estimate.directionalSums[i];
        for (int c = 0; c < 3; c++) {
            EXPECT_FLOAT_EQ(sum.direction[c], expected[i].direction[c]) << i << " " << c;
            EXPECT_FLOAT_EQ(sum.colorSum[c], expected[i].color[c]) << i << " " << c;
        }
        EXPECT_FLOAT_EQ(sum.weight, expected[i].weight) << i;
    }
    EXPECT_TRUE(estimate.pointSums.empty());
    EXPECT_EQ(estimate.ambientCount, 0u);
}

TEST(LightEstimateTest, StrongestDirectionWinsFirstOnTies) {
    struct Case {
        std::vector<std::array<uint8_t, 16>> lights;
        float direction[3];
    };
    const Case cases[] = {
        // A dim light, then a bright one: the bright one.
        {{lightRecord(64, 0, 0, 127, 0, 0), lightRecord(255, 255, 255, 0, -127, 0)}, {0.0f, -1.0f, 0.0f}},
        // Equal weights: the first.
        {{lightRecord(255, 0, 0, 0, 0, 127), lightRecord(0, 255, 0, 127, 0, 0)}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        LightEstimate estimate;
        for (const auto& record : c.lights) {
            estimate.addDirectional(record.data(), false);
        }
        LightDescription light;
        estimate.estimateLight(light, 1.0f, 10.0f);
        expectVec3(light.direction, c.direction[0], c.direction[1], c.direction[2], "direction");
    }
}

// The light sits at the distance along its direction: the length takes each component.
TEST(LightEstimateTest, PositionLiesAlongTheDirectionAtTheDistance) {
    struct Case {
        int8_t x, y, z;
        float position[3];
    };
    const float third = 20.0f / std::sqrt(3.0f);
    const Case cases[] = {
        {0, 0, 127, {0.0f, 0.0f, 20.0f}},
        {127, 127, 127, {third, third, third}},
        {-127, 0, 127, {-20.0f / std::sqrt(2.0f), 0.0f, 20.0f / std::sqrt(2.0f)}},
        {0, 127, -127, {0.0f, 20.0f / std::sqrt(2.0f), -20.0f / std::sqrt(2.0f)}},
    };
    for (const Case& c : cases) {
        LightEstimate estimate;
        estimate.addDirectional(lightRecord(255, 255, 255, c.x, c.y, c.z).data(), false);
        LightDescription light;
        estimate.estimateLight(light, 1.0f, 20.0f);
        expectVec3(light.position, c.position[0], c.position[1], c.position[2], "position");
    }
}

TEST(LightEstimateTest, PointLightsSkippedOnlyWithTheFlagAndAmbientSummed) {
    const auto point = lightRecord(255, 0, 0, 127, 0, 0, 1);
    LightEstimate skipped;
    skipped.addDirectional(point.data(), true);
    EXPECT_TRUE(skipped.directionalSums.empty());
    LightEstimate kept;
    kept.addDirectional(point.data(), false);
    EXPECT_EQ(kept.directionalSums.size(), 1u);

    kept.addAmbient(lightRecord(51, 102, 255, 0, 0, 0).data());
    // Byte 3 of an ambient record is padding: it adds to no sum and leaves the count alone.
    kept.addAmbient(lightRecord(51, 0, 0, 0, 0, 0, 0xC0).data());
    EXPECT_EQ(kept.ambientCount, 2u);
    expectVec3(kept.ambientSum, 0.4f, 0.4f, 1.0f, "ambient");
    kept.reset();
    EXPECT_TRUE(kept.directionalSums.empty());
    EXPECT_EQ(kept.ambientCount, 0u);
    expectVec3(kept.ambientSum, 0.0f, 0.0f, 0.0f, "ambient after reset");
}

TEST(LightEstimateTest, ZeroDirectionTakesTheDefaultDirection) {
    LightEstimate estimate;
    estimate.addDirectional(lightRecord(255, 255, 255, 0, 0, 0).data(), false);
    LightDescription light;
    estimate.estimateLight(light, 1.0f, 10.0f);
    for (const float v : light.position) {
        EXPECT_TRUE(std::isfinite(v));
    }
    const float length = std::sqrt(1.25f);
    expectVec3(light.position, 0.5f / length * 10.0f, 1.0f / length * 10.0f, 0.0f, "position");
    expectVec3(light.diffuseColor, 1.0f, 1.0f, 1.0f, "diffuse");
}

TEST(FitVIRectTest, PictureFittedOrStretchedAndCentred) {
    struct Case {
        uint32_t w, h;
        int32_t viW, viH;
        float scale;
        uint32_t divisor;
        bool useVISize, stretch;
        rhi::RenderViewport viewport;
        rhi::RenderRect scissor;
    };
    const Case cases[] = {
        {1920, 1080, 0, 0, 1.0f, 1, false, false, {240, 0, 1440, 1080, 0, 1}, {240, 0, 1680, 1080}},
        {1920, 1080, 0, 0, 1.0f, 1, false, true, {0, 0, 1920, 1080, 0, 1}, {0, 0, 1920, 1080}},
        {800, 1200, 0, 0, 1.0f, 1, false, false, {0, 300, 800, 600, 0, 1}, {0, 300, 800, 900}},
        // The VI's size does not matter without use-VI-size.
        {1920, 1080, 640, 200, 1.0f, 1, false, false, {240, 0, 1440, 1080, 0, 1}, {240, 0, 1680, 1080}},
        // With it, a 640 x 240 picture is wider than the window's aspect: k = 3.
        {1920, 1080, 640, 240, 1.0f, 1, true, false, {0, 180, 1920, 720, 0, 1}, {0, 180, 1920, 900}},
        // Scale and divisor cancel in the placement.
        {1920, 1080, 0, 0, 4.0f, 2, false, false, {240, 0, 1440, 1080, 0, 1}, {240, 0, 1680, 1080}},
        // A divisor of 0 stands for 1.
        {1920, 1080, 0, 0, 1.0f, 0, false, false, {240, 0, 1440, 1080, 0, 1}, {240, 0, 1680, 1080}},
        // Halves of pixels round away from zero: 1001 x 750 from 320 x 240 is k = 3.125,
        // x = 500.5 - 500 = 0.5.
        {1001, 750, 0, 0, 1.0f, 1, false, false, {0.5f, 0, 1000, 750, 0, 1}, {1, 0, 1001, 750}},
    };
    for (const Case& c : cases) {
        const float scale[2] = {c.scale, c.scale};
        const VIPlacement p = fitVIRect(c.w, c.h, c.viW, c.viH, scale, c.divisor, c.useVISize, c.stretch);
        EXPECT_TRUE(p.visible);
        EXPECT_FLOAT_EQ(p.viewport.x, c.viewport.x) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.viewport.y, c.viewport.y) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.viewport.width, c.viewport.width) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(p.viewport.height, c.viewport.height) << c.w << "x" << c.h;
        EXPECT_EQ(p.viewport.minDepth, 0.0f);
        EXPECT_EQ(p.viewport.maxDepth, 1.0f);
        EXPECT_EQ(p.scissor.left, c.scissor.left) << c.w << "x" << c.h;
        EXPECT_EQ(p.scissor.top, c.scissor.top) << c.w << "x" << c.h;
        EXPECT_EQ(p.scissor.right, c.scissor.right) << c.w << "x" << c.h;
        EXPECT_EQ(p.scissor.bottom, c.scissor.bottom) << c.w << "x" << c.h;
    }
}

TEST(FitVIRectTest, NothingToPlaceWithoutAreaOnEitherSide) {
    const float scale[2] = {1.0f, 1.0f};
    EXPECT_FALSE(fitVIRect(1920, 1080, 0, 240, scale, 1, true, false).visible);
    EXPECT_FALSE(fitVIRect(1920, 1080, 320, 0, scale, 1, true, true).visible);
    EXPECT_FALSE(fitVIRect(0, 1080, 320, 240, scale, 1, false, false).visible);
    EXPECT_FALSE(fitVIRect(1920, 0, 320, 240, scale, 1, false, true).visible);
    EXPECT_FALSE(fitVIRect(nullptr, 320, 240, scale, 1, false, false).visible);
}

TEST(PresentPassTest, GammaFromTheControlRegister) {
    EXPECT_FLOAT_EQ(PresentPass::gammaExponent(0x8), 0.45454544f);
    EXPECT_FLOAT_EQ(PresentPass::gammaExponent(0x3), 1.0f);
    EXPECT_FLOAT_EQ(PresentPass::gammaExponent(0xFFFFFFF7u), 1.0f);
}

}  // namespace
