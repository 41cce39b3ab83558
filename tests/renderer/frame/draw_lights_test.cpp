// The lights of lit draws gathered into their projections when the draw call closes: each
// draw's directional lights with its point-lighting flag, then its ambient light.
#include "testkit/frame_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

using prism_test::FrameFixture;

constexpr uint32_t kPointLightingMode = 0x00400000;

// A console light record in host word order (console byte i at host offset i ^ 3): colour,
// the point byte, and a direction.
std::array<uint8_t, 16> lightRecord(uint8_t red, uint8_t pointByte, int8_t x) {
    std::array<uint8_t, 16> record = {};
    record[0 ^ 3] = red;
    record[3 ^ 3] = pointByte;
    record[8 ^ 3] = uint8_t(x);
    return record;
}

struct Gathered {
    std::array<uint8_t, 16> record;
    uint8_t point;
    uint8_t ambient;
};

class DrawLightsTest : public ::testing::Test, public FrameFixture {
protected:
    void SetUp() override {
        rdp().setColorImage(0, 2, 320, 0x100000);
        rdp().setDepthImage(0x200000);
        rdp().applyPendingFramebufferChange();
        state->applyDirtyState();
        pair().addProjection(0, 1);
        for (uint32_t i = 0; i < Prism::RspState::kLightSlots; i++) {
            state->rsp->lights[i] = lightRecord(uint8_t(10 + i), uint8_t(i % 2), int8_t(i));
        }
    }

    // A lit draw as a vertex load leaves it: the light count, the microcode's point-lighting
    // byte and the geometry mode, then the lights bit applied before the triangles.
    void litDraw(uint32_t lightCount, uint8_t pointLighting, uint32_t geometryMode) {
        state->rsp->lightCount = lightCount;
        state->rsp->pointLighting = pointLighting;
        state->rsp->geometryModeStack[size_t(state->rsp->geometryModeIndex - 1)] = geometryMode;
        state->setDirtyFlag(18);
        draw(2);
        state->flush();
    }

    static std::vector<Gathered> gathered(const Prism::Projection& projection) {
        std::vector<Gathered> out;
        for (const Prism::ProjectionRspLight& light : projection.rspLights) {
            out.push_back({light.record, light.point, light.ambient});
        }
        return out;
    }

    // The set a draw with `count` lights gathers: lights 0..count-1, then light `count` as
    // its ambient light.
    std::vector<Gathered> expectedSet(uint32_t count, uint8_t point) const {
        std::vector<Gathered> out;
        for (uint32_t i = 0; i < count; i++) {
            out.push_back({lightRecord(uint8_t(10 + i), uint8_t(i % 2), int8_t(i)), point, 0});
        }
        out.push_back({lightRecord(uint8_t(10 + count), uint8_t(count % 2), int8_t(count)), 0, 1});
        return out;
    }
};

bool operator==(const Gathered& a, const Gathered& b) {
    return a.record == b.record && a.point == b.point && a.ambient == b.ambient;
}

TEST_F(DrawLightsTest, LitDrawsGatherTheirLightsWithThePointFlag) {
    struct Case {
        const char* name;
        uint32_t lightCount;
        uint8_t pointLighting;
        uint32_t geometryMode;
        bool gathers;
        uint8_t point;
        uint32_t directional = 0xFFFFFFFFu;  // the directional lights gathered, when not the count
    };
    const Case cases[] = {
        {"no lights", 0, 0, 0, false, 0},
        {"directional lights", 2, 0, 0, true, 0},
        {"point-lighting microcode, mode bit clear", 3, 1, 0, true, 0},
        {"mode bit, microcode without point lights", 3, 0, kPointLightingMode, true, 0},
        {"point lights", 3, 1, kPointLightingMode, true, 1},
        {"every slot", 7, 1, kPointLightingMode | 0x20000, true, 1},
        // Eight counted: the eighth slot is the ambient light.
        {"more lights than the slots", 8, 0, 0, true, 0, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::Projection& projection = pair().projections[pair().projectionCount - 1];
        projection.rspLights.clear();
        litDraw(c.lightCount, c.pointLighting, c.geometryMode);
        EXPECT_EQ(state->lightingActive, c.gathers ? 1 : 0);
        const std::vector<Gathered> expected =
            c.gathers ? expectedSet(c.directional != 0xFFFFFFFFu ? c.directional : c.lightCount, c.point)
                      : std::vector<Gathered>{};
        EXPECT_EQ(gathered(projection), expected);
    }
}

TEST_F(DrawLightsTest, EveryLitDrawAddsItsSetToItsOwnProjection) {
    Prism::Projection& first = pair().projections[pair().projectionCount - 1];
    // A draw without triangles closes nothing and gathers nothing.
    state->rsp->lightCount = 1;
    state->setDirtyFlag(18);
    state->applyDirtyState();
    state->flush();
    EXPECT_TRUE(first.rspLights.empty());

    // The same set twice is gathered twice: the estimate weighs each draw's lights.
    litDraw(1, 0, 0);
    litDraw(1, 0, 0);
    std::vector<Gathered> twice = expectedSet(1, 0);
    const std::vector<Gathered> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(gathered(first), twice);

    // A new projection takes the next draw's lights; the earlier one keeps its own.
    pair().addProjection(1, 1);
    ASSERT_EQ(pair().projectionCount, 2u);
    litDraw(2, 1, kPointLightingMode);
    EXPECT_EQ(gathered(pair().projections[0]), twice);
    EXPECT_EQ(gathered(pair().projections[1]), expectedSet(2, 1));
    EXPECT_EQ(pair().projections[1].drawCount, 1u);

    // An unlit draw afterwards adds nothing.
    litDraw(0, 1, kPointLightingMode);
    EXPECT_EQ(pair().projections[1].drawCount, 2u);
    EXPECT_EQ(gathered(pair().projections[1]), expectedSet(2, 1));

    // Clearing the projection for the next frame empties its gathered lights.
    pair().projections[1].clear();
    EXPECT_TRUE(pair().projections[1].rspLights.empty());
}

}  // namespace
