// The floor chain of arena 15 moved by a few fight frames (fighters standing on it, a push
// under one of them), then drawn by the node instances: each of the 40 points gets its
// matrix from its x, height and load as the update left them.
#include <gtest/gtest.h>

#include <algorithm>

#include "drawing_fixture.h"
#include "translated/fight/effects.h"
#include "translated/fight/fight_ram.h"

namespace {

using namespace drawing_test;
namespace fr = bmk::translated::fight_ram;

constexpr uint32_t kNode = 6;
// Node records are 12 bytes apart, so node 6 sits at 0x8004A3B0 + 72 = 0x8004A3F8.
constexpr uint32_t kNodeAddress = 0x8004A3B0u + 12 * kNode;
constexpr uint32_t kPieceList = 0x80270000u;
constexpr uint32_t kOnceList = 0x80270100u;
// Point records are 48 bytes apart, with x at +0, height at +4 and load at +36.
constexpr uint32_t kPoints = 0x801D7F80u;

class FloorChainDrawTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        w32(kNodeAddress + 0, kPieceList);
        w32(kNodeAddress + 8, kOnceList);
        // These offsets are subtracted after scaling: point 12 has x = -8, which is drawn at -8 *
        // 2 - 100 = -116.
        wf(dr::kSceneUnitOffsetX, 100.0f);
        wf(dr::kSceneUnitFactorX, 2.0f);
        wf(dr::kSceneUnitFactorY, 0.5f);
        wf(dr::kSceneUnitOffsetY, 7.0f);
        // The chain's constants: x from -20 in steps of 1, reach 1.5, rest 1.2.
        wf(0x801C45A0u, -20.0f);
        wf(0x801C45A8u, 1.0f);
        wf(0x801C45B0u, 1.5f);
        wf(0x801C45B4u, 1.2f);
        wf(0x801C45CCu, 0.25f);
        wf(0x801C45D0u, 0.5f);
        wf(0x801C45E4u, 0.125f);
        wf(0x801C45E8u, 3.0f);
        wf(0x801C45F0u, 0.2f);
        wf(0x801C45F4u, 0.01f);
        wf(0x801C4600u, 3.0f);
        w8(fr::kStageByte, 15);
    }
};

TEST_F(FloorChainDrawTest, EveryPointIsDrawnAtItsHeightLessItsLoad) {
    auto ctx = context();
    stage_effect_init(rdram_, ctx);
    // Points lie 11605 units apart here, giving x12 = -152239 and x30 = 56651. The second fighter
    // stands 20000 units, about 1.7 spacings, past point 30, which must still carry load.
    const int32_t x12 = 11605 * 12 - 291499, x30 = 11605 * 30 - 291499;
    w32(fr::kFightObject + 4, static_cast<uint32_t>(x12));
    w32(fr::kFightObject + 256 + 4, static_cast<uint32_t>(x30 + 20000));
    for (int frame = 0; frame < 8; ++frame) {
        // The push comes after two updates, so the remaining six act on it.
        if (frame == 2) wf(kPoints + 48 * 12 + 40, 4.0f);
        auto step = context();
        stage_effect_update(rdram_, step);
    }
    float lowest = 1e9f;
    // A sagging chain with loaded points keeps the matrix check meaningful: with zero loads, a
    // draw that ignored the load would pass as well.
    for (uint32_t i = 0; i < 40; ++i) lowest = std::min(lowest, dedara::lwc1(rdram_, static_cast<int32_t>(kPoints + 48 * i + 4)));
    EXPECT_LT(lowest, 3.0f);
    EXPECT_GT(dedara::lwc1(rdram_, static_cast<int32_t>(kPoints + 48 * 12 + 36)), 0.0f);
    EXPECT_GT(dedara::lwc1(rdram_, static_cast<int32_t>(kPoints + 48 * 30 + 36)), 0.0f);

    auto draw = context();
    draw.arg(0, dr::kDisplayListPointer).arg(1, kNode).arg(2, bits(1000.0f));
    dl_node_instances_draw(rdram_, draw);
    const std::vector<Cmd> list = commands();
    // One leading command, then three per point: point i starts at index 1 + 3 * i, so point 39
    // takes 118 to 120.
    ASSERT_EQ(list.size(), 1u + 40 * 3);
    for (uint32_t i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        const uint32_t p = kPoints + 48 * i;
        const float x = dedara::lwc1(rdram_, static_cast<int32_t>(p));
        const float h = dedara::lwc1(rdram_, static_cast<int32_t>(p + 4));
        const float load = dedara::lwc1(rdram_, static_cast<int32_t>(p + 36));
        // Exact comparison works because whole steps from -20 to 19 are representable as floats.
        EXPECT_EQ(x, -20.0f + static_cast<float>(i));
        const uint32_t m = 0x80190000u + i * 64;
        EXPECT_EQ(list[1 + 3 * i], (Cmd{0x01040040u, m}));
        // The load term is taken off after the height is scaled, so it isn't halved: height 3 with
        // load 0.002 gives 1.5 - 7 - 1 = -6.5.
        EXPECT_EQ(matrix(m), built_translate(x * 2.0f - 100.0f, (h * 0.5f - 7.0f) - load * 500.0f, 767.0f));
    }
}

}  // namespace
