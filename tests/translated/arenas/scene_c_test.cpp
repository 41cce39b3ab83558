// Scene C: the set-up on a poisoned block, the draw hook's swaps and groups, and the flash and
// thunder timing of the per-frame callback.
#include "scenes_fixture.h"

namespace arenas_test {
namespace {

// The frame callback treats this halfword as signed: positive values count down to 0, while 0 and
// negative values stay put. The scene D tests use the same address for the wind countdown.
constexpr uint32_t kThunderDelay = 0x8004A876u;
constexpr uint32_t kCameraTimer = 0x800697B4u;

class SceneCTest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        fakes.add(kRandomShift, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = static_cast<int32_t>(random); });
        // Twelve distinct source bytes. The set-up test finds 0x20 to 0x25 in the sky colours, and
        // the flash test expects bytes 3 to 5 (0x23 to 0x25) without running the set-up.
        for (uint32_t i = 0; i < 12; ++i) w8(0x80044D2Cu + i, 0x20 + i);
        plant_set({0x800454E0u, 0x800454E4u, 0x80045508u, 0x8004550Cu}, {2, 3, 1, 4}, {1, 1, 2, 0});
    }
    uint32_t random = 0xFFFFFFFFu;
};

TEST_F(SceneCTest, SetupLeavesItsGoldenTableOnAPoisonedBlock) {
    call(scene_c_setup);
    const uint32_t lists[10] = {0x80193410, 0x80194E30, 0x80196200, 0x80197620, 0x8018F5C0,
                                0x8018F960, 0x80198A00, 0x80199360, 0x80199DF0, 0x8018FD00};
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(node_list(i), lists[i]) << i;
        EXPECT_EQ(node_flags(i), 0u) << i;
        EXPECT_EQ(node_argument(i), kPoison) << i;
    }
    EXPECT_EQ(node_list(10), kPoison);
    const uint32_t first[4] = {2, 3, 1, 4}, late[4] = {1, 1, 2, 0};
    for (uint32_t g = 0; g < 4; ++g) {
        EXPECT_EQ(count(0, g), first[g]);
        EXPECT_EQ(count(1, g), late[g]);
        EXPECT_EQ(group_rows(0, g, 1)[0], first[g] ? g * 16 : poison_byte(dr::kNodeOrderEarly + g));
    }
    EXPECT_EQ(count(0, 4), poison_byte(dr::kNodeOrderEarlyCounts + 4));
    EXPECT_EQ(words(kPropModelRecords, 12), (std::vector<uint32_t>{0x8019A830, 0x8019AA50, 0x8019AC90, 0, 0x8019A830, 0x8019AA50,
                                                                    0x8019AC90, 0, kPoison, kPoison, kPoison, kPoison}));
    // Each run of four zeros is followed by one word that the set-up skips, so the second run
    // starts at word 5, not word 4.
    EXPECT_EQ(words(kPropPoseRecords, 11), (std::vector<uint32_t>{0, 0, 0, 0, kPoison, 0, 0, 0, 0, kPoison, kPoison}));
    EXPECT_EQ(r32(kSceneDrawHook), 0x80015BB4u);
    EXPECT_EQ(r32(kSceneObjectCallback), 0x8001377Cu);
    EXPECT_EQ(r32(kScenePerFrameCallback), 0x80015FBCu);
    EXPECT_EQ(r32(kSceneModelList), 0x8018F5C0u);
    EXPECT_EQ(r32(kSceneDrawCallback), kSkyListBuild);
    EXPECT_EQ(r32(kCloudImage), 0x801785C0u);
    EXPECT_EQ(rf(kSceneOffset), 0.0f);
    EXPECT_EQ(rf(kSceneScale), 140.0f);
    EXPECT_EQ(r8(kSceneSpriteParameter), 1u);
    EXPECT_EQ(r8(kSceneSpriteParameter2), 0u);
    EXPECT_EQ(r8(kSceneFightValue), 8u);
    EXPECT_EQ(r32(kSceneEventWord), 0x23Bu);
    EXPECT_EQ(r16(kThunderDelay), poison_half(kThunderDelay));
    EXPECT_EQ(bytes(kTopSkyColour, 7), (std::vector<uint8_t>{0x20, 0x21, 0x22, static_cast<uint8_t>(poison_byte(kTopSkyColour + 3)), 0x23, 0x24, 0x25}));
    EXPECT_EQ(r8(kTopSkyAlpha), poison_byte(kTopSkyAlpha));

    EXPECT_EQ(order(), (std::vector<uint32_t>{kFxSetup, kModelsExpand, kBlocksUnpack}));
    const SceneCall fx = calls_to(kFxSetup)[0];
    EXPECT_EQ(std::vector<uint32_t>(fx.a, fx.a + 4), (std::vector<uint32_t>{0, fbits(140.0f), fbits(140.0f), 0}));
    const SceneCall m = calls_to(kModelsExpand)[0];
    EXPECT_EQ(std::vector<uint32_t>(m.a, m.a + 4), (std::vector<uint32_t>{0x800453C8, 0x80045400, 0x8004541C, 0x80045454}));
    EXPECT_EQ(std::vector<uint32_t>(m.stack, m.stack + 4), (std::vector<uint32_t>{0x802E7E74, 0x80045470, 0x800454A8, 14}));
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802E7EEC, 0x802E7E74, 0x802E7F64, 30}));
}

TEST_F(SceneCTest, DrawHookSwapsModelsAndPicksGroups) {
    struct Row {
        int32_t x, y, z;
        uint32_t timer;
        uint32_t group, late0, node4, node1;
    };
    // Nothing resets the nodes between rows, so the hook has to write both arrangements: row 2
    // exchanges the pairs and row 3 must put them back. Heights 434 and 435, and depths 190 and
    // 191, lie on either side of the two swap limits.
    const Row rows[] = {
        {0, 500, 851, 0, 0, 0, 0x8018F5C0, 0x80194E30},     // far z: group 0
        {-300, 434, 0, 5, 1, 2, 0x8018F960, 0x80198A00},    // -1000 < 0; low camera: pairs exchanged
        {1811, 435, 0, 0, 3, 0, 0x8018F960, 0x80194E30},    // 0 is not below 0
        {1812, 435, 190, 0, 3, 0, 0x8018F960, 0x80194E30},
        {0, 0, 191, 1, 3, 2, 0x8018F5C0, 0x80198A00},
        {0, 500, -100, 0, 3, 0, 0x8018F960, 0x80194E30},  // a negative z is near and not far
    };
    for (const Row& r : rows) {
        w32(kCameraTimer, r.timer);
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, static_cast<uint32_t>(r.x));
        ctx.arg(1, static_cast<uint32_t>(r.y));
        ctx.arg(2, static_cast<uint32_t>(r.z));
        scene_c_draw_hook(rdram_, ctx);
        // Two sloping lines split the near area. For x -300, z 0, a is -3000 + 2000 = -1000,
        // giving group 1; for x 1811, z 0, c is -18110 + 18110 = 0, which is not negative, so the
        // group is 3.
        const int32_t a = 10 * r.x + 4 * r.z + 2000, c = 15 * r.z - 10 * r.x + 18110;
        const uint32_t want = r.z >= 851 ? 0u : a < 0 ? 1u : c < 0 ? 2u : 3u;
        EXPECT_EQ(ctx->v0, want) << r.x << "," << r.z;
        // Neither result is the planted late count of 1: the hook writes 0 when the timer is 0 and
        // 2 for the other timers in the rows.
        EXPECT_EQ(count(1, 0), r.late0);
        EXPECT_EQ(node_list(4), r.node4);
        EXPECT_EQ(node_list(5), r.node4 == 0x8018F5C0u ? 0x8018F960u : 0x8018F5C0u);
        // Nodes 1, 2 and 3 pair with 6, 7 and 8. Checking both ends of a pair catches a swap that
        // copies one way and loses a list.
        const bool low = r.y < 435;
        EXPECT_EQ(node_list(1), r.node1);
        EXPECT_EQ(node_list(6), low ? 0x80194E30u : 0x80198A00u);
        EXPECT_EQ(node_list(2), low ? 0x80199360u : 0x80196200u);
        EXPECT_EQ(node_list(7), low ? 0x80196200u : 0x80199360u);
        EXPECT_EQ(node_list(3), low ? 0x80199DF0u : 0x80197620u);
        EXPECT_EQ(node_list(8), low ? 0x80197620u : 0x80199DF0u);
    }
    // Group 2 needs the camera far to the right near the front.
    testkit::ContextBuilder ctx(rdram_, kStack);
    // Here a is 20000 - 400 + 2000 = 21600 and c is -1500 - 20000 + 18110 = -3390, so the second
    // line decides.
    ctx.arg(0, 2000);
    ctx.arg(2, static_cast<uint32_t>(-100));
    scene_c_draw_hook(rdram_, ctx);
    EXPECT_EQ(ctx->v0, 2);
}

TEST_F(SceneCTest, FlashColoursFollowTheCountdown) {
    // The values sit near the edges: 14 and 10 bound one white run, 4 and 1 lie in the other, and
    // 20 shows that a remainder of 0 is not enough by itself. 0 is left out because it would
    // restart the countdown.
    for (int32_t e : {19, 15, 14, 10, 9, 5, 4, 1, 20, 600}) {
        w32(kSceneEventWord, static_cast<uint32_t>(e));
        w16(kThunderDelay, 0);
        call(scene_c_frame);
        const bool white = e < 20 && e % 10 < 5;
        const std::vector<uint8_t> want = white ? std::vector<uint8_t>{255, 255, 255} : std::vector<uint8_t>{0x23, 0x24, 0x25};
        EXPECT_EQ(bytes(kHorizonSkyColour, 3), want) << e;
        EXPECT_EQ(r32(kSceneEventWord), static_cast<uint32_t>(e - 1));
    }
}

TEST_F(SceneCTest, ExpiryRestartsTheCountdownAndThunderFollows69CallsLater) {
    use_sound_player({1, 418});
    const uint32_t earlier = earlier_sound(1);
    w32(kSceneEventWord, 0);
    w16(kThunderDelay, 0);
    // The low nine bits of 0x12345678 are 0x078, which is 120, so the new countdown is 220 + 120 =
    // 340.
    random = 0x12345678u;
    call(scene_c_frame);
    EXPECT_EQ(r32(kSceneEventWord), 220u + 0x78u);
    // The delay still reads its full 70 after the call that set it, so its first step comes one
    // call later.
    EXPECT_EQ(r16(kThunderDelay), 70u);
    EXPECT_EQ(bytes(kHorizonSkyColour, 3), (std::vector<uint8_t>{255, 255, 255}));  // 0 flashes
    const std::size_t queued = sound.pending().size();
    int calls = 0;
    // The thunder starts on the step from 2 to 1, hence 69 calls and not 70. The limit of 100 ends
    // the loop should the handle never change.
    while (r32(kSceneSoundHandle) == earlier && calls < 100) {
        call(scene_c_frame);
        ++calls;
    }
    EXPECT_EQ(calls, 69);
    EXPECT_EQ(r16(kThunderDelay), 1u);
    // The earlier sound is stopped and the thunder is the scene's sound now.
    EXPECT_TRUE(stop_pending(earlier));
    const uint32_t thunder = r32(kSceneSoundHandle);
    EXPECT_EQ(handle_sound(), 418u);
    EXPECT_TRUE(play_pending(thunder));
    EXPECT_EQ(sound.pending().size(), queued + 2);
    call(scene_c_frame);
    EXPECT_EQ(r16(kThunderDelay), 0u);
    call(scene_c_frame);
    EXPECT_EQ(r16(kThunderDelay), 0u);  // rests
    EXPECT_EQ(r32(kSceneSoundHandle), thunder);
    EXPECT_EQ(sound.pending().size(), queued + 2);

    // With no sound in the handle word the thunder only starts.
    w32(kSceneSoundHandle, 0);
    // The call takes the delay from 2 to 1 and so starts the sound at once; the queue grows by one
    // because there is nothing to stop.
    w16(kThunderDelay, 2);
    call(scene_c_frame);
    EXPECT_EQ(handle_sound(), 418u);
    EXPECT_NE(r32(kSceneSoundHandle), thunder);
    EXPECT_EQ(sound.pending().size(), queued + 3);

    // A negative delay rests too; a negative countdown counts as expired.
    w16(kThunderDelay, 0xFFF0);
    // A countdown of 5 cannot expire in this call, so a restart cannot overwrite the negative
    // delay with 70.
    w32(kSceneEventWord, 5);
    call(scene_c_frame);
    EXPECT_EQ(r16(kThunderDelay), 0xFFF0u);
    w32(kSceneEventWord, 0xFFFFFFF0u);
    // A draw of 0 gives the shortest countdown, 220; the all-ones draw below gives the longest,
    // 731.
    random = 0;
    call(scene_c_frame);
    EXPECT_EQ(r32(kSceneEventWord), 220u);
    // The draw keeps its low nine bits, every one of them.
    w32(kSceneEventWord, 0);
    random = 0xFFFFFFFFu;
    call(scene_c_frame);
    EXPECT_EQ(r32(kSceneEventWord), 220u + 511u);
    EXPECT_EQ(r16(kThunderDelay), 70u);
}

}  // namespace
}  // namespace arenas_test
