// The lights that closing lit draw calls gather into a projection, summed by the light
// estimate: point lights count only where their draw did not light points.
#include "prism/fbrender/light_estimate.h"
#include "testkit/frame_fixture.h"

#include <gtest/gtest.h>

namespace {

using prism_test::FrameFixture;

class ProjectionLightsTest : public ::testing::Test, public FrameFixture {};

// A console light record in host word order: colour bytes 0..2, point byte 3, direction 8..10.
Prism::RspState::LightRecord light(uint8_t r, uint8_t g, uint8_t b, int8_t x, int8_t y, int8_t z, uint8_t point) {
    Prism::RspState::LightRecord record = {};
    record[0 ^ 3] = r;
    record[1 ^ 3] = g;
    record[2 ^ 3] = b;
    record[3 ^ 3] = point;
    record[8 ^ 3] = uint8_t(x);
    record[9 ^ 3] = uint8_t(y);
    record[10 ^ 3] = uint8_t(z);
    return record;
}

TEST_F(ProjectionLightsTest, GatheredLightsFeedTheEstimate) {
    rdp().setColorImage(0, 2, 320, 0x100000);
    rdp().applyPendingFramebufferChange();
    pair().addProjection(0, 1);
    Prism::RspState& rsp = *state->rsp;

    // Draw 1, directional lighting: red along +x, blue along +x, ambient (51, 0, 0).
    rsp.lights[0] = light(255, 0, 0, 127, 0, 0, 0);
    rsp.lights[1] = light(0, 0, 255, 127, 0, 0, 0);
    rsp.lights[2] = light(51, 0, 0, 0, 0, 0, 0);
    rsp.lightCount = 2;
    state->setDirtyFlag(18);
    draw(1);
    state->flush();

    // Draw 2 lights points: its point light (byte 3 set, bright green along +y) is skipped,
    // its directional one joins the +x entry; ambient (0, 51, 0).
    rsp.lights[0] = light(0, 255, 0, 0, 127, 0, 1);
    rsp.lights[1] = light(255, 0, 0, 127, 0, 0, 0);
    rsp.lights[2] = light(0, 51, 0, 0, 0, 0, 0);
    rsp.pointLighting = 1;
    rsp.geometryModeStack[size_t(rsp.geometryModeIndex - 1)] = Prism::kGeometryPointLighting;
    state->setDirtyFlag(18);
    draw(1);
    state->flush();

    Prism::LightEstimate estimate;
    estimate.addProjectionLights(pair().projections[pair().projectionCount - 1]);
    ASSERT_EQ(estimate.directionalSums.size(), 1u);
    // Weights 1 each: colour sum (2, 0, 1) over weight 3.
    EXPECT_FLOAT_EQ(estimate.directionalSums[0].weight, 3.0f);
    EXPECT_FLOAT_EQ(estimate.directionalSums[0].colorSum[0], 2.0f);
    EXPECT_FLOAT_EQ(estimate.directionalSums[0].colorSum[2], 1.0f);
    EXPECT_EQ(estimate.ambientCount, 2u);
    EXPECT_FLOAT_EQ(estimate.ambientSum[0], 0.2f);
    EXPECT_FLOAT_EQ(estimate.ambientSum[1], 0.2f);

    Prism::LightDescription out;
    estimate.estimateLight(out, 1.0f, 100.0f);
    EXPECT_FLOAT_EQ(out.position[0], 100.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[1], 0.0f);
    EXPECT_FLOAT_EQ(out.diffuseColor[2], 1.0f / 3.0f);
}

// The light slots of the RSP state read by index: the last slot counts, an index past the
// slots adds nothing.
TEST_F(ProjectionLightsTest, LightsReadByIndexFromTheRspSlots) {
    Prism::RspState& rsp = *state->rsp;
    constexpr uint32_t last = Prism::RspState::kLightSlots - 1;
    rsp.lights[last] = light(255, 0, 0, 0, 127, 0, 1);
    rsp.lights[0] = light(0, 51, 102, 0, 0, 127, 0);

    Prism::LightEstimate estimate;
    estimate.addDirectional(rsp, Prism::RspState::kLightSlots, false);
    estimate.addAmbient(rsp, Prism::RspState::kLightSlots);
    EXPECT_TRUE(estimate.directionalSums.empty());
    EXPECT_EQ(estimate.ambientCount, 0u);
    EXPECT_EQ(estimate.ambientSum[0], 0.0f);

    // The point light in the last slot: skipped with the flag, kept without it.
    estimate.addDirectional(rsp, last, true);
    EXPECT_TRUE(estimate.directionalSums.empty());
    estimate.addDirectional(rsp, last, false);
    ASSERT_EQ(estimate.directionalSums.size(), 1u);
    EXPECT_FLOAT_EQ(estimate.directionalSums[0].direction[1], 1.0f);
    EXPECT_FLOAT_EQ(estimate.directionalSums[0].weight, 1.0f);

    estimate.addAmbient(rsp, last);
    estimate.addAmbient(rsp, 0);
    EXPECT_EQ(estimate.ambientCount, 2u);
    EXPECT_FLOAT_EQ(estimate.ambientSum[0], 1.0f);
    EXPECT_FLOAT_EQ(estimate.ambientSum[1], 0.2f);
    EXPECT_FLOAT_EQ(estimate.ambientSum[2], 0.4f);
}

}  // namespace
