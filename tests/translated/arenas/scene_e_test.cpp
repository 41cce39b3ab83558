// Scene E: the set-up on a poisoned block with its saved vertex sets, the draw hook's groups,
// the one-time event and the rocking of the coupled objects.
#include "scenes_fixture.h"

namespace arenas_test {
namespace {

constexpr uint32_t kDataLoad = 0x8001BB48u;
constexpr uint32_t kColoursRandom = 0x8001C3A8u;
constexpr uint32_t kVertices = 0x80260000u;
constexpr uint32_t kEventByte = 0x801D7E87u;
// Object slots lie 256 bytes apart. The tests use byte 0 of a slot as its handler number and the
// signed halfword at +0x54 as the value the rocking reads and pushes.
constexpr uint32_t kObjects = 0x801D34C0u;

class SceneETest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        for (uint32_t v : {kDataLoad, kColoursRandom}) {
            fakes.add(v, [this, v](uint8_t*, DedaraContext* ctx) {
                seen.push_back({v, {static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                                    static_cast<uint32_t>(ctx->a3)}, {}});
            });
        }
        // Set A: vertices 0-11, set B: vertices 12-21, each 16 bytes of its own numbers.
        for (uint32_t k = 0; k < 22; ++k) {
            // The pointer table of set B starts right behind the twelve words of set A. Taking 48
            // off its base lets k run on: k = 12 gives 0x80044F40 itself.
            w32((k < 12 ? 0x80044F10u : 0x80044F40u - 48) + 4 * k, kVertices + 32 * k);
            for (uint32_t i = 0; i < 16; ++i) w8(kVertices + 32 * k + i, k * 16 + i);
        }
        // Handler byte 0 uncouples the 40 slots, so a test has to place its handler-60 objects
        // itself.
        for (uint32_t s = 0; s < 40; ++s) w8(kObjects + 256 * s, 0);
    }
    static uint32_t drawing_ram_node0() { return dr::kSceneNodeTable; }
    std::vector<uint8_t> vertex(uint32_t k) const { return bytes(kVertices + 32 * k, 16); }
    // The numbers wrap at a byte: vertex 15 ends at 255 and vertex 16 starts again at 0, with the
    // same bytes as vertex 0.
    static std::vector<uint8_t> original(uint32_t k) {
        std::vector<uint8_t> v(16);
        for (uint32_t i = 0; i < 16; ++i) v[i] = static_cast<uint8_t>(k * 16 + i);
        return v;
    }
};

TEST_F(SceneETest, SetupLeavesItsGoldenTableOnAPoisonedBlock) {
    call(scene_e_setup);
    const uint32_t lists[9] = {0, 0x80190DC0, 0x801940B0, 0x8018BDC0, 0x80190C80, 0x801952B0, 0x801962A0, 0x801966F0, 0x801966F0};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(node_list(i), lists[i]) << i;
        // Nodes 7 and 8 share one list and differ in their arguments, 0 and 1. The other seven
        // have flags 0, and their argument word must keep the poison.
        EXPECT_EQ(node_flags(i), i >= 7 ? 1u : 0u) << i;
        EXPECT_EQ(node_argument(i), i >= 7 ? i - 7 : kPoison) << i;
    }
    EXPECT_EQ(node_list(9), kPoison);
    // A row is 7 bytes, one per group, so row 8 of group 0 lies at offset 56. Reading one row past
    // the count of 8 shows that the set-up stops there. Group 0 leaves out node 1, group 2 leaves
    // out node 0, and group 1 has both.
    EXPECT_EQ(group_rows(0, 0, 9), (std::vector<uint32_t>{4, 3, 2, 0, 5, 6, 7, 8, poison_byte(dr::kNodeOrderEarly + 56)}));
    EXPECT_EQ(group_rows(0, 1, 9), (std::vector<uint32_t>{4, 3, 1, 2, 0, 5, 6, 7, 8}));
    EXPECT_EQ(group_rows(0, 2, 8), (std::vector<uint32_t>{4, 3, 1, 2, 5, 6, 7, 8}));
    const uint32_t counts[3] = {8, 9, 8};
    for (uint32_t g = 0; g < 3; ++g) {
        EXPECT_EQ(count(0, g), counts[g]);
        EXPECT_EQ(count(1, g), 0u);
    }
    EXPECT_EQ(count(0, 3), poison_byte(dr::kNodeOrderEarlyCounts + 3));
    EXPECT_EQ(count(1, 3), poison_byte(dr::kNodeOrderLateCounts + 3));
    const float pos[2][3] = {{1000, 0, -350}, {-1400, 0, -916}};
    for (uint32_t s = 0; s < 2; ++s) {
        for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(rf(slot(k, s)), pos[s][k]);
        for (uint32_t k = 3; k < 6; ++k) EXPECT_EQ(r32(slot(k, s)), 0u);
    }
    EXPECT_EQ(r32(slot(0, 2)), kPoison);
    EXPECT_EQ(r32(kSceneModelList), 0u);
    EXPECT_EQ(r32(kSceneDrawHook), 0x800170B4u);
    EXPECT_EQ(r32(kScenePerFrameCallback), 0x80017114u);
    EXPECT_EQ(r32(kSceneObjectCallback), 0x8001377Cu);
    EXPECT_EQ(r32(kSceneDrawCallback), kSkyListBuild);
    EXPECT_EQ(rf(kSceneScale), 60.0f);
    EXPECT_EQ(rf(kSceneOffset), 0.0f);
    EXPECT_EQ(r8(kSceneSpriteParameter), 1u);
    EXPECT_EQ(r8(kSceneSpriteParameter2), 1u);
    EXPECT_EQ(r8(kSceneFightValue), 12u);
    // The set-up leaves the event state as it found it, which is why the event test puts a 0 there
    // before its first frame.
    EXPECT_EQ(r8(kScenePrivateByteB7D), poison_byte(kScenePrivateByteB7D));

    EXPECT_EQ(order(), (std::vector<uint32_t>{kDataLoad, kFxSetup, kModelsExpand, kBlocksUnpack}));
    const SceneCall fx = calls_to(kFxSetup)[0];
    // With an integer as first argument, the MIPS calling convention passes the floats in integer
    // registers, so they are compared as bit patterns.
    EXPECT_EQ(std::vector<uint32_t>(fx.a, fx.a + 4), (std::vector<uint32_t>{0, fbits(60.0f), fbits(60.0f), 0}));
    const SceneCall m = calls_to(kModelsExpand)[0];
    EXPECT_EQ(std::vector<uint32_t>(m.a, m.a + 4), (std::vector<uint32_t>{0x800456B8, 0x800456DC, 0x800456F0, 0x80045714}));
    EXPECT_EQ(std::vector<uint32_t>(m.stack, m.stack + 4), (std::vector<uint32_t>{0x802E44E8, 0x80045728, 0x8004574C, 9}));
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    // The three addresses are 100 bytes apart, which is 25 words of 4 bytes, and the lowest one is
    // also the first stack argument of the model call.
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802E454C, 0x802E44E8, 0x802E45B0, 25}));

    for (uint32_t k = 0; k < 22; ++k) {
        const uint32_t copy = k < 12 ? 0x8004AC18u + 16 * k : 0x8004ACD8u + 16 * (k - 12);
        EXPECT_EQ(bytes(copy, 16), original(k)) << k;
        std::vector<uint8_t> want = original(k);
        // The saved copy has to be taken before the greying, or the event would restore grey. In
        // vertex 12 the bytes 204, 205 and 206 become 128, while byte 15 stays 207.
        if (k >= 12) want[12] = want[13] = want[14] = 128;
        EXPECT_EQ(vertex(k), want) << k;
    }
    EXPECT_EQ(r32(0x8004ACD8u + 160), kPoison);
}

TEST_F(SceneETest, DrawHookGroups) {
    struct Row {
        int32_t x, z;
        uint32_t timer;
        uint32_t group;
    };
    // The rows sit on both sides of the limits: x from 809 gives group 0, x from -595 down gives
    // group 2, and group 1 lies between. A z past 3500 or a timer above 0 turns x = 809 back to
    // group 1. The timer is compared as signed, so 0xFFFFFFFF and 0x80000000 count as negative.
    const Row rows[] = {{808, 0, 0, 1},  {809, 0, 0, 0},    {-594, 0, 0, 1},         {-595, 0, 0, 2},          {809, 3500, 0, 0},
                        {809, 3501, 0, 1}, {809, 0, 1, 1},  {809, 0, 0xFFFFFFFFu, 0}, {-595, 0, 0x80000000u, 2}};
    for (const Row& r : rows) {
        w32(0x800697B4u, r.timer);
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, static_cast<uint32_t>(r.x));
        ctx.arg(2, static_cast<uint32_t>(r.z));
        scene_e_draw_hook(rdram_, ctx);
        EXPECT_EQ(ctx->v0, r.group) << r.x << "," << r.z << "," << r.timer;
    }
}

TEST_F(SceneETest, EventSwapsNodesRestoresGreyVerticesAndRepeatsWhileTheByteStaysSet) {
    call(scene_e_setup);
    w8(kScenePrivateByteB7D, 0);
    w8(kEventByte, 0);
    seen.clear();
    call(scene_e_frame);
    EXPECT_EQ(r8(kScenePrivateByteB7D), 0u);
    EXPECT_EQ(node_list(6), 0x801962A0u);
    EXPECT_EQ(vertex(12)[12], 128u);
    ASSERT_EQ(calls_to(kColoursRandom).size(), 1u);  // the flicker runs every frame
    const SceneCall c = calls_to(kColoursRandom)[0];
    // The flicker is handed the pointers and saved copies of set A, so it stays apart from set B,
    // which the event restores.
    EXPECT_EQ(std::vector<uint32_t>(c.a, c.a + 4), (std::vector<uint32_t>{0x80044F10, 12, 63, 0x8004AC18}));

    w8(kEventByte, 1);
    call(scene_e_frame);
    // One frame takes the state from 0 straight to 2.
    EXPECT_EQ(r8(kScenePrivateByteB7D), 2u);
    EXPECT_EQ(node_list(6), 0u);
    EXPECT_EQ(node_list(0), 0x801948E0u);
    EXPECT_EQ(r32(0x801C42D4u), 0x0001F0A5u);
    EXPECT_EQ(r32(0x801C43D4u), 0x000210D7u);
    // The restore depends on the copies made by scene_e_setup, so the set-up has to run before the
    // first event frame.
    for (uint32_t k = 12; k < 22; ++k) EXPECT_EQ(vertex(k), original(k)) << k;

    // Still set with the state at 2: the writes are made again.
    w32(drawing_ram_node0(), 0x5555);
    call(scene_e_frame);
    EXPECT_EQ(node_list(0), 0x801948E0u);
    EXPECT_EQ(r8(kScenePrivateByteB7D), 2u);
    w8(kEventByte, 0);
    w32(drawing_ram_node0(), 0x5555);
    call(scene_e_frame);
    EXPECT_EQ(node_list(0), 0x5555u);
}

TEST_F(SceneETest, RockingCouplesObjectsInSlotOrder) {
    wf(slot(5, 0), -18.0f);
    call(scene_e_frame);
    EXPECT_EQ(rf(slot(5, 0)), -18.0f);  // no handler-60 object
    w8(kObjects + 256 * 4, 60);
    w16(kObjects + 256 * 4 + 0x54, 1000);
    w8(kObjects + 256 * 9, 60);
    w16(kObjects + 256 * 9 + 0x54, 0xFF00);  // -256
    w8(kObjects + 256 * 10, 59);
    w16(kObjects + 256 * 10 + 0x54, 77);
    call(scene_e_frame);
    // The rock loses value / 200 and is cut to 20 either way, then the value gains 1.28 times the
    // rock. Here -18 - 5 = -23 becomes -20, and 1000 - 25.6 is truncated to 974. Slot 9 starts
    // from that cut rock, so visiting the slots in another order would give other numbers.
    EXPECT_EQ(static_cast<int16_t>(r16(kObjects + 256 * 4 + 0x54)), 974);   // -23 cut to -20
    EXPECT_EQ(static_cast<int16_t>(r16(kObjects + 256 * 9 + 0x54)), -279);  // -20 to -18.72
    EXPECT_EQ(rf(slot(5, 0)), -20.0f + 256.0f / 200.0f);
    EXPECT_EQ(r16(kObjects + 256 * 10 + 0x54), 77u);

    // The first and the last of the 40 slots; a rock past +20 is cut there too.
    for (uint32_t s : {4u, 9u, 10u}) w8(kObjects + 256 * s, 0);
    wf(slot(5, 0), 18.0f);
    w8(kObjects, 60);
    w16(kObjects + 0x54, static_cast<uint32_t>(-1000));
    w8(kObjects + 256 * 39, 60);
    w16(kObjects + 256 * 39 + 0x54, 0);
    call(scene_e_frame);
    EXPECT_EQ(static_cast<int16_t>(r16(kObjects + 0x54)), -974);       // 23 cut to 20: -1000 + 25.6
    // Slot 39 adds nothing to the rock, as its value is 0, but still receives the push of 20 *
    // 1.28 = 25.6, stored as 25.
    EXPECT_EQ(static_cast<int16_t>(r16(kObjects + 256 * 39 + 0x54)), 25);  // 20 itself is kept
    EXPECT_EQ(rf(slot(5, 0)), 20.0f);
}

}  // namespace
}  // namespace arenas_test
