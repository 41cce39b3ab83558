// Node colours lifted by the flash and the glow, and the instanced drawing of a node.
#include <cmath>
#include <limits>

#include "testkit/ram_model.h"
#include "drawing_fixture.h"

namespace drawing_test {
namespace {

constexpr uint32_t kFlash = 0x801D7E88u;  // level, mode; glow at +4

// In the fight (view 0) the flash adds four times the level to the primitive channels that the
// mode picks: blue for 2, all three for 1 and 4, red for 3. Level 10 in mode 2 turns blue 30 into
// 70 (0x46). A lifted channel stops at 127, while green and blue that are not lifted may stay at
// 255.
struct ColourCase {
    const char* name;
    uint32_t view, level, mode, glow;
    uint8_t prim[3], env[3];
    uint32_t env_w1, prim_w1;
};

class NodeColoursTest : public DrawingTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(NodeColoursTest, EnvironmentThenPrimitiveColour) {
    const ColourCase& cc = GetParam();
    w8(dr::kViewContext, cc.view);
    w8(kFlash, cc.level);
    w8(kFlash + 1, cc.mode);
    w8(kFlash + 4, cc.glow);
    for (uint32_t i = 0; i < 3; ++i) {
        w8(0x8004AB7Eu + i, cc.prim[i]);
        w8(0x8004AB82u + i, cc.env[i]);
    }
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, dr::kDisplayListPointer);
    dl_set_node_colours(rdram_, ctx);
    EXPECT_EQ(commands(), (std::vector<Cmd>{{0xFB000000u, cc.env_w1}, {0xFA000100u, cc.prim_w1}}));
}

// The glow lifts the environment colour. The rows fit 4 * glow - 1 kept to eight bits, with a glow
// of zero adding nothing: 1 gives 3, 64 gives 255 and so the limit of 127, and 65 gives 259, which
// wraps to 3 and turns 124 into 127.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeColoursTest,
    ::testing::Values(
        // Outside the fight the flash is ignored; channels are still limited to 127 except
        // primitive green and blue.
        ColourCase{"FrontEndIgnoresTheFlash", 2, 10, 1, 5, {200, 200, 200}, {200, 10, 200}, 0x7F0A7F00u, 0x7FC8C8FFu},
        ColourCase{"ModeTwoLiftsBlue", 0, 10, 2, 0, {10, 20, 30}, {0, 0, 0}, 0x00000000u, 0x0A1446FFu},
        ColourCase{"ModeOneLiftsAllAndGlowOne", 0, 31, 1, 1, {0, 50, 127}, {0, 0, 0}, 0x03030300u, 0x7C7F7FFFu},
        ColourCase{"ModeFourLiftsAll", 0, 2, 4, 0, {1, 2, 3}, {0, 0, 0}, 0x00000000u, 0x090A0BFFu},
        ColourCase{"OtherModesLiftRed", 0, 2, 3, 0, {1, 2, 3}, {0, 0, 0}, 0x00000000u, 0x090203FFu},
        ColourCase{"GlowSixtyFour", 0, 0, 0, 64, {0, 0, 0}, {0, 0, 0}, 0x7F7F7F00u, 0x000000FFu},
        ColourCase{"GlowSixtyFiveWraps", 0, 0, 0, 65, {0, 0, 0}, {0, 1, 124}, 0x03047F00u, 0x000000FFu},
        ColourCase{"QuietFightLimitsRed", 0, 0, 0, 0, {255, 255, 255}, {128, 127, 0}, 0x7F7F0000u, 0x7FFFFFFFu}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr uint32_t kNode = 6;
// Node records are 12 bytes long. The word at 0 is the list called for each instance, and the word
// at 8 is the list called once ahead of them.
constexpr uint32_t kNodeAddress = 0x8004A3B0u + 12 * kNode;
constexpr uint32_t kPieceList = 0x80270000u;
constexpr uint32_t kOnceList = 0x80270100u;

class NodeInstancesTest : public DrawingTest {
protected:
    // These values turn a record's position into scene units: x * 2 - 100 and y * 0.5 - 7. The two
    // axes differ, so a mix-up between them shows in the matrices.
    void SetUp() override {
        DrawingTest::SetUp();
        w32(kNodeAddress + 0, kPieceList);
        w32(kNodeAddress + 8, kOnceList);
        wf(dr::kSceneUnitOffsetX, 100.0f);
        wf(dr::kSceneUnitFactorX, 2.0f);
        wf(dr::kSceneUnitFactorY, 0.5f);
        wf(dr::kSceneUnitOffsetY, 7.0f);
    }
    void point(uint32_t i, float x, float y = 0.0f, float lift = 0.0f) {
        const uint32_t p = 0x801D7F80u + 48 * i;
        wf(p + 0, x);
        wf(p + 4, y);
        wf(p + 36, lift);
    }
    // Records drawn, in order, with a fake instance drawer.
    std::vector<uint32_t> drawn(float split) {
        std::vector<uint32_t> order;
        // The fake writes through a reference to this call's own vector, so it must not run after
        // the return. The reset drops the fake of the call before.
        fakes.reset();
        fakes.add(0x8001BF54u, [&order](uint8_t*, DedaraContext* ctx) { order.push_back(static_cast<uint32_t>(ctx->a2)); });
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, kNode).arg(2, bits(split));
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        dl_node_instances_draw(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
        return order;
    }
    // Counts in either direction with both ends included. The index is signed because a run down
    // to 0 ends when it reaches -1.
    static std::vector<uint32_t> range(int first, int last) {
        std::vector<uint32_t> out;
        for (int i = first; first <= last ? i <= last : i >= last; i += first <= last ? 1 : -1) out.push_back(i);
        return out;
    }
};

// Point i lies at scene x = 2 * x_i - 100; points in increasing x: 10 * i.
TEST_F(NodeInstancesTest, SplitDividesTheRunsFromBothEnds) {
    // Record i lands at 10 * i, from 0 to 390. The forward run goes on while a record is not above
    // the split, and the backward run, starting at 39, while it is above. A record exactly on the
    // split therefore belongs to the forward run.
    for (uint32_t i = 0; i < 40; ++i) point(i, 50.0f + 5.0f * static_cast<float>(i));
    // All at or left of the split: the forward run draws 0-39 and the backward run stops.
    EXPECT_EQ(drawn(390.0f), range(0, 39));
    EXPECT_EQ(commands().front(), (Cmd{0x06000000u, kOnceList}));
    // All right of it: the backward run draws 39 down to 0.
    set_parity(0);
    EXPECT_EQ(drawn(-1.0f), range(39, 0));
    // Between: 0-12 forward (x = 120 is not above 120), 39-13 backward.
    set_parity(0);
    std::vector<uint32_t> want = range(0, 12);
    for (uint32_t i : range(39, 13)) want.push_back(i);
    EXPECT_EQ(drawn(120.0f), want);
}

TEST_F(NodeInstancesTest, ANotANumberEndsEitherRun) {
    for (uint32_t i = 0; i < 40; ++i) point(i, 50.0f + 5.0f * static_cast<float>(i));
    point(5, std::numeric_limits<float>::quiet_NaN());
    point(30, std::numeric_limits<float>::quiet_NaN());
    // The split of 200 lies at record 20, but the forward run ends at the NaN in record 5 and the
    // backward run at the one in record 30. Neither resumes behind it, so 5 to 30 stay undrawn.
    std::vector<uint32_t> want = range(0, 4);
    for (uint32_t i : range(39, 31)) want.push_back(i);
    EXPECT_EQ(drawn(200.0f), want);
    // A NaN split: no comparison holds.
    set_parity(0);
    EXPECT_EQ(drawn(std::numeric_limits<float>::quiet_NaN()), std::vector<uint32_t>{});
    EXPECT_EQ(commands(), (std::vector<Cmd>{{0x06000000u, kOnceList}}));
}

TEST_F(NodeInstancesTest, FrontEndViewDrawsNothing) {
    // View 1 suppresses the list that is called once as well as the instances, whereas view 2
    // draws all 40 records.
    w8(dr::kViewContext, 1);
    EXPECT_TRUE(drawn(1000.0f).empty());
    EXPECT_TRUE(commands().empty());
    w8(dr::kViewContext, 2);
    EXPECT_EQ(drawn(1000.0f).size(), 40u);
}

TEST_F(NodeInstancesTest, InstanceMatrixOfItsRecordAndParity) {
    point(7, 60.0f, 30.0f, 0.25f);
    set_parity(1);
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, dr::kDisplayListPointer).arg(1, kNode).arg(2, 7).arg(3, bits(20.0f));
    testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
    const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kTestStack, 0x200);
    if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before_1 = ctx->ra;
    dl_node_instance_draw(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
    EXPECT_EQ(ctx->ra, ra_before_1) << "the return address";
    // The matrices lie in two sets of 40, picked by the parity: (40 + 7) * 64 = 3008, which gives
    // 0x80190BC0. The 20 passed above equals the scene x of the record, 60 * 2 - 100.
    const uint32_t m = 0x80190000u + (40 + 7) * 64;
    EXPECT_EQ(commands(), (std::vector<Cmd>{{0x01040040u, m}, {0x06000000u, kPieceList}, {0xBD000000u, 0}}));
    // y = (30 * 0.5 - 7) - 0.25 * 500 = -117
    EXPECT_EQ(matrix(m), built_translate(20.0f, -117.0f, 767.0f));
}

// The real instance drawer under the real run: one matrix per record, all kept.
TEST_F(NodeInstancesTest, EveryRecordKeepsItsOwnMatrix) {
    for (uint32_t i = 0; i < 40; ++i) point(i, 50.0f + 5.0f * static_cast<float>(i), static_cast<float>(i));
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, dr::kDisplayListPointer).arg(1, kNode).arg(2, bits(100.0f));
    dl_node_instances_draw(rdram_, ctx);
    const std::vector<Cmd> list = commands();
    ASSERT_EQ(list.size(), 1u + 40 * 3);
    for (uint32_t k = 0; k < 40; ++k) {
        // The split of 100 falls on record 10, so eleven records go forward; k = 11 is record 39
        // and k = 39 is record 11. The matrix address follows the record and not the drawing
        // order, so the two runs cannot overwrite matrices that the list still refers to.
        const uint32_t i = k < 11 ? k : 39 - (k - 11);  // 0-10 forward, 39-11 backward
        const uint32_t m = 0x80190000u + i * 64;
        EXPECT_EQ(list[1 + 3 * k], (Cmd{0x01040040u, m})) << k;
        const float x = (50.0f + 5.0f * static_cast<float>(i)) * 2.0f - 100.0f;
        EXPECT_EQ(matrix(m), built_translate(x, static_cast<float>(i) * 0.5f - 7.0f, 767.0f)) << i;
    }
}

}  // namespace
}  // namespace drawing_test
