// The light the frame flush estimates for a perspective projection, followed by the preset
// lights the workload thread's match state adds to the same projection.
#include "../gbi/gbi_fixture.h"

#include "prism/rendering/game_frame_renderer.h"
#include "testkit/match_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace prism_test;

TEST(ProjectionLights, TheEstimatedLightIsKeptBeforeThePresetLights) {
    GbiFixture gbi;
    Prism::GameFrameRenderer game(*gbi.state);
    game.connect(gbi.driver, Prism::FrameFlushServices());
    ASSERT_TRUE(game.hooks().estimateProjectionLight);

    MatchQueue q;
    Prism::Workload& w = q[0];
    const uint32_t camera = addCamera(w, Prism::identityMatrix(), perspectiveMatrix(), 0);
    addPair(w);
    Prism::Projection& projection = addProjection(w, 1, camera);
    game.hooks().estimateProjectionLight(projection);
    ASSERT_EQ(projection.pointLightCount, 1u);

    Prism::ProjectionPointLight a, b;
    a.values[0] = 1.0f;
    b.values[0] = 2.0f;
    w.pointLights = {a, b};
    q.process(0, false);

    // No game light was gathered: the default light (0.8, 0.7, 0.6) toward (0.5, 1, 0), times
    // the intensity 1.5, placed 25000 away along that direction.
    ASSERT_EQ(projection.pointLightCount, 3u);
    ASSERT_GE(projection.pointLights.size(), 3u);
    const float* estimated = projection.pointLights[0].values;
    const float length = std::sqrt(0.5f * 0.5f + 1.0f);
    EXPECT_FLOAT_EQ(estimated[0], 0.5f / length * 25000.0f);
    EXPECT_FLOAT_EQ(estimated[1], 1.0f / length * 25000.0f);
    EXPECT_FLOAT_EQ(estimated[2], 0.0f);
    EXPECT_FLOAT_EQ(estimated[6], 0.8f * 1.5f);
    EXPECT_FLOAT_EQ(estimated[7], 0.7f * 1.5f);
    EXPECT_FLOAT_EQ(estimated[8], 0.6f * 1.5f);
    uint32_t groupBits = 0;
    std::memcpy(&groupBits, &estimated[19], 4);
    EXPECT_EQ(groupBits, 1u);
    EXPECT_EQ(projection.pointLights[1].values[0], 1.0f);
    EXPECT_EQ(projection.pointLights[2].values[0], 2.0f);
}

// Each projection's light is estimated from its own lights alone: a red light along +z in one
// projection leaves nothing behind for the next, which has none and gets the default light.
TEST(ProjectionLights, EachProjectionsEstimateStartsAfresh) {
    GbiFixture gbi;
    Prism::GameFrameRenderer game(*gbi.state);
    game.connect(gbi.driver, Prism::FrameFlushServices());
    MatchQueue q;
    Prism::Workload& w = q[0];
    const uint32_t camera = addCamera(w, Prism::identityMatrix(), perspectiveMatrix(), 0);
    addPair(w);
    {
        Prism::Projection& lit = addProjection(w, 1, camera);
        Prism::ProjectionRspLight red;
        red.record[0 ^ 3] = 255;   // colour (255, 0, 0)
        red.record[10 ^ 3] = 127;  // direction (0, 0, 1)
        lit.rspLights.push_back(red);
        game.hooks().estimateProjectionLight(lit);
        ASSERT_EQ(lit.pointLightCount, 1u);
        const float* estimated = lit.pointLights[0].values;
        EXPECT_FLOAT_EQ(estimated[0], 0.0f);
        EXPECT_FLOAT_EQ(estimated[2], 25000.0f);
        EXPECT_FLOAT_EQ(estimated[6], 1.5f);
        EXPECT_FLOAT_EQ(estimated[7], 0.0f);
    }
    Prism::Projection& plain = addProjection(w, 1, camera);
    game.hooks().estimateProjectionLight(plain);
    ASSERT_EQ(plain.pointLightCount, 1u);
    const float* estimated = plain.pointLights[0].values;
    EXPECT_FLOAT_EQ(estimated[2], 0.0f);
    EXPECT_FLOAT_EQ(estimated[6], 0.8f * 1.5f);
    EXPECT_FLOAT_EQ(estimated[7], 0.7f * 1.5f);
}

}  // namespace
