// Scene A: the set-up on a poisoned block, the side hook, the effect's single start, the
// panorama list scrolled by heading, x and pitch, and the black fill list.
#include "scenes_fixture.h"

namespace arenas_test {
namespace {

// Runs Scene A's set-up, draw hook, frame step and list builders on planted RAM, then checks both
// the words they wrote and the ones they had to leave alone. Calls out of the routines land in
// fakes that append to seen, so a test can check their order and arguments. The later list tests
// rely on the frame parity and frame buffer that SetUp plants. BackdropListTest adds a second,
// separately computed copy of the panorama list to compare with.
constexpr uint32_t kInflate = 0x80000900u;
constexpr uint32_t kTrigger = 0x8004A8ECu;
constexpr uint32_t kFrameBuffer = 0x80312000u;

class SceneATest : public ScenesTest {
protected:
    void SetUp() override {
        ScenesTest::SetUp();
        // The fake records its three arguments and unpacks nothing, so tests can check where data
        // would go but not what it holds.
        fakes.add(kInflate, [this](uint8_t*, DedaraContext* ctx) {
            seen.push_back({kInflate, {static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2), 0}, {}});
        });
        // The set-up copies these into group 0: 3 is its early count, 4, 5 and 6 are its rows, and
        // the 0 below is its late count.
        w8(0x80045240u, 3);
        w8(0x80045244u, 4);
        w8(0x80045245u, 5);
        w8(0x80045246u, 6);
        w8(0x80045250u, 0);
        wf(0x800486DCu, -12.5f);
        wf(0x800486E0u, 77.0f);
        wf(0x800486E4u, -88.0f);
        wd(0x80048708u, 360.0);
        // Parity 1 selects the second word of the frame buffer table, hence the + 4 on the next
        // line. A change here also moves the expected list start of 0x80068820 + 1600.
        w8(kFrameParityByte, 1);
        w32(kFrameBufferTable + 4, kFrameBuffer);
    }
};

// Poison tells a written zero from a word never touched. An expected 0 means the set-up stored it,
// and an expected kPoison means it must not write there, which also pins where each table ends.
TEST_F(SceneATest, SetupLeavesItsGoldenTableOnAPoisonedBlock) {
    w8(kViewContext, 0);
    call(scene_a_setup);
    const uint32_t lists[9] = {0x801A6300, 0x801A7B00, 0x801A8580, 0x801A91A0, 0x801A6B40, 0x801A96B0, 0x801A5BF0, 0x801A9000, 0x801A7760};
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(node_list(i), lists[i]) << i;
        EXPECT_EQ(node_flags(i), 0u) << i;
        EXPECT_EQ(node_argument(i), kPoison) << i;
    }
    // Node 9 gets flags and an argument but no list, and node 10 is untouched, so the set-up's
    // node table ends at 9.
    EXPECT_EQ(node_list(9), kPoison);
    EXPECT_EQ(node_flags(9), 6u);
    EXPECT_EQ(node_argument(9), 0u);
    EXPECT_EQ(node_list(10), kPoison);
    EXPECT_EQ(count(0, 0), 3u);
    EXPECT_EQ(group_rows(0, 0, 3), (std::vector<uint32_t>{4, 5, 6}));
    EXPECT_EQ(count(1, 0), 0u);
    EXPECT_EQ(count(0, 1), poison_byte(dr::kNodeOrderEarlyCounts + 1));

    EXPECT_EQ(r32(kSceneDrawHook), 0x80013BF4u);
    EXPECT_EQ(r32(kSceneObjectCallback), 0x8001377Cu);
    EXPECT_EQ(r32(kScenePerFrameCallback), 0x80013C30u);
    EXPECT_EQ(r32(kSceneModelList), 0x801A3660u);
    EXPECT_EQ(r32(kSceneDrawCallback), 0x800155E4u);
    EXPECT_EQ(rf(kSceneOffset), -12.5f);
    EXPECT_EQ(rf(kSceneScale), 45.0f);
    EXPECT_EQ(r8(kSceneSpriteParameter), 2u);
    EXPECT_EQ(r8(kSceneSpriteParameter2), 1u);
    EXPECT_EQ(r8(kSceneFightValue), 6u);
    EXPECT_EQ(r32(kCloudImage), kPoison);
    // The word starting one byte before the haze colour covers all three of its bytes, so a single
    // read shows that none was written.
    EXPECT_EQ(r32(kHazeColour - 1), kPoison);

    EXPECT_EQ(rf(dr::kFxRowOrigins), -1960.0f);
    EXPECT_EQ(rf(dr::kFxRowOrigins + 4), 77.0f);
    EXPECT_EQ(rf(dr::kFxRowOrigins + 8), -88.0f);
    EXPECT_EQ(r32(dr::kFxRowOrigins + 12), kPoison);
    EXPECT_EQ(bytes(dr::kFxColourKeys, 9), (std::vector<uint8_t>{0xD0, 0xD0, 0xD0, 0x80, 0x80, 0x80, 0x30, 0x30, 0x30}));
    EXPECT_EQ(r8(dr::kFxRowEntries), 20u);
    EXPECT_EQ(r8(dr::kFxRowEntries + 1), poison_byte(dr::kFxRowEntries + 1));

    EXPECT_EQ(words(kPropModelRecords, 16), (std::vector<uint32_t>{0x801AACD0, 0x801AAE20, 0x801AAF70, 0, 0, 0, 0x801AB0C0, 0,
                                                                    0, 0, 0x801AB500, 0, kPoison, kPoison, kPoison, kPoison}));
    const std::vector<uint32_t> poses = words(kPropPoseRecords, 16);
    // Poses are five words long. The fifth word is written in pose 1 (word 9, 1.0) and left alone
    // in poses 0 and 2 (words 4 and 14).
    for (uint32_t i = 0; i < 15; ++i) {
        const uint32_t want = (i == 4 || i == 14) ? kPoison : i == 9 ? fbits(1.0f) : 0u;
        EXPECT_EQ(poses[i], want) << i;
    }
    EXPECT_EQ(poses[15], kPoison);

    // The order carries data: the cartridge read fills 0x802D4000, and the inflate call then takes
    // that address as its source. Its second argument, 0x803A4200, is the buffer the panorama list
    // loads its strips from, 8 bytes in.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kFxSetup, kModelsExpand, kBlocksUnpack, kRomDmaRead, kInflate}));
    const SceneCall fx = calls_to(kFxSetup)[0];
    EXPECT_EQ(std::vector<uint32_t>(fx.a, fx.a + 4), (std::vector<uint32_t>{0, fbits(45.0f), fbits(45.0f), 0}));
    const SceneCall m = calls_to(kModelsExpand)[0];
    EXPECT_EQ(std::vector<uint32_t>(m.a, m.a + 4), (std::vector<uint32_t>{0x80045100, 0x80045140, 0x80045160, 0x800451A0}));
    EXPECT_EQ(std::vector<uint32_t>(m.stack, m.stack + 4), (std::vector<uint32_t>{0x802F02A0, 0x800451C0, 0x80045200, 16}));
    const SceneCall b = calls_to(kBlocksUnpack)[0];
    EXPECT_EQ(std::vector<uint32_t>(b.a, b.a + 4), (std::vector<uint32_t>{0x802F0378, 0x802F02A0, 0x802F0450, 54}));
    const SceneCall read = calls_to(kRomDmaRead)[0];
    EXPECT_EQ(std::vector<uint32_t>(read.a, read.a + 3), (std::vector<uint32_t>{0x54E7C0, 0x802D4000, 0x3690}));
    const SceneCall inflated = calls_to(kInflate)[0];
    EXPECT_EQ(std::vector<uint32_t>(inflated.a, inflated.a + 3), (std::vector<uint32_t>{0x802D4000, 0x803A4200, 0x803A2000}));
}

// With the view context at 1 no panorama is read from the cartridge. The haze is set to black, and
// since the fill list takes its colour from the haze, the screen clears to black.
TEST_F(SceneATest, FrontEndSetupFillsBlackInsteadOfThePanorama) {
    w8(kViewContext, 1);
    call(scene_a_setup);
    EXPECT_EQ(r32(kSceneDrawCallback), 0x800160C8u);
    EXPECT_EQ(bytes(kHazeColour, 3), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(r8(kSkyPrimitiveColour), poison_byte(kSkyPrimitiveColour));
    EXPECT_EQ(calls_to(kRomDmaRead).size(), 0u);

    // 640 x 480 cleared with black and the alpha bit.
    const std::vector<uint32_t> list = build_list(scene_fill_list_build, 0.0f, 0.0f);
    EXPECT_EQ(list_start(), 0x80068820u + 1600u);
    EXPECT_EQ(list_length(), 64u);
    // Rectangle and scissor corners are in quarter pixels: 640 x 4 is 0xA00 and 480 x 4 is 0x780.
    // The fill names the last pixel, 639 and 479, not the size.
    EXPECT_EQ(list, (std::vector<uint32_t>{0xE7000000, 0, 0xED000000, 0x00A00780, 0xFCFFFFFF, 0xFFFE793C, 0xFF10027F, kFrameBuffer,
                                           0x2F300000, 0, 0xF7000000, 0x00010001, 0xF69FC77C, 0, 0xE9000000, 0}));
}

// The low three bits of each channel are dropped: 0xFF gives 31, 0x84 (132) gives 16 and 0x0F
// gives 1. That packs to 0xFC03, and the fill word holds it twice, once for each of two
// neighbouring 16-bit pixels.
TEST_F(SceneATest, FillColourPacksTheHazeAt320) {
    w8(kViewContext, 0);
    w8(kHazeColour, 0xFF);
    w8(kHazeColour + 1, 0x84);
    w8(kHazeColour + 2, 0x0F);
    const std::vector<uint32_t> list = build_list(scene_fill_list_build, 0.0f, 0.0f);
    // 5-5-5-1: red 31, green 16, blue 1, alpha 1.
    const uint32_t c = (31u << 11) | (16u << 6) | (1u << 1) | 1u;
    EXPECT_EQ(list[3], 0x005003C0u);
    EXPECT_EQ(list[6], 0xFF10013Fu);
    EXPECT_EQ(list[11], (c << 16) | c);
    EXPECT_EQ(list[12], 0xF64FC3BCu);
}

TEST_F(SceneATest, SetupSavedDuringItsCartridgeReadFinishesAfterTheRestore) {
    w8(kViewContext, 0);
    EXPECT_EQ(setup_restored(scene_a_setup, kRomDmaRead), 2u);
    // The interrupted read is issued again after the restore, while the three calls before it are
    // not repeated.
    EXPECT_EQ(order(), (std::vector<uint32_t>{kFxSetup, kModelsExpand, kBlocksUnpack, kRomDmaRead, kRomDmaRead, kInflate}));
    EXPECT_EQ(r32(kSceneDrawCallback), 0x800155E4u);
}

TEST_F(SceneATest, DrawHookPicksTheModelByTheCamerasSide) {
    struct Row {
        int32_t x, z;
        uint32_t node;
    };
    // The rows fit one test, x - z below -5650, in 32-bit arithmetic that wraps. For the last row
    // INT32_MAX - (-1) wraps to INT32_MIN, so node 1 is picked; a wider or saturating subtraction
    // would pick node 2.
    for (const Row r : {Row{0, 5651, 1}, Row{0, 5650, 2}, Row{-5651, 0, 1}, Row{-5650, 0, 2}, Row{INT32_MAX, -1, 1}}) {
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, static_cast<uint32_t>(r.x));
        ctx.arg(1, 0x12345);
        ctx.arg(2, static_cast<uint32_t>(r.z));
        scene_a_draw_hook(rdram_, ctx);
        EXPECT_EQ(ctx->v0, 0);
        EXPECT_EQ(r8(0x8004A4DEu), r.node) << r.x << "," << r.z;
    }
    EXPECT_EQ(r8(0x8004A4DDu), poison_byte(0x8004A4DDu));
}

TEST_F(SceneATest, EffectStartsOnceWhenTheTriggerReadsZero) {
    wf(kSceneScale, 45.0f);
    w32(kSceneStateWord, 0);
    wf(kTrigger, 1.0f);
    call(scene_a_frame);
    EXPECT_EQ(seen.size(), 0u);
    EXPECT_EQ(node_flags(9), poison_half(dr::kSceneNodeTable + 9 * 12 + 4));

    // The trigger must be compared as a float: -0.0 has a nonzero bit pattern, so an integer test
    // for zero would miss it.
    wf(kTrigger, -0.0f);  // equal to 0.0
    call(scene_a_frame);
    ASSERT_EQ(seen.size(), 1u);
    // Both sizes are half the planted scene scale, 45 / 2 = 22.5.
    EXPECT_EQ(std::vector<uint32_t>(seen[0].a, seen[0].a + 4), (std::vector<uint32_t>{1, fbits(22.5f), fbits(22.5f), 240}));
    EXPECT_EQ(rf(dr::kFxDrift), 3.0f);
    EXPECT_EQ(rf(dr::kFxDrift + 4), 0.0f);
    EXPECT_EQ(rf(dr::kFxDrift + 8), 3.0f);
    EXPECT_EQ(node_flags(9), 3u);
    EXPECT_EQ(r32(kSceneStateWord), 1u);

    // The trigger still reads zero here. The state word, set to 1 by the previous frame, is what
    // blocks a second start.
    call(scene_a_frame);
    EXPECT_EQ(seen.size(), 1u);
}

// The panorama list: an independent model of its layout from the scroll b and offset v.
class BackdropListTest : public SceneATest {
protected:
    // b counts quarter texels and v whole pixels. The image is drawn at half a texel a pixel, so a
    // quarter texel of scroll is two quarter pixels on screen. A negative b moves the left edge
    // right (b = -14 gives x0 = 28, or 7 pixels); an odd positive b gives x0 = -1.
    static std::vector<uint32_t> model(int32_t b, int32_t v) {
        const int32_t x0 = b < 0 ? -2 * b : (b & ~1) - b;
        const uint32_t u = b < 0 ? 0u : static_cast<uint32_t>(b);
        std::vector<uint32_t> l = {0xED000000, 0x005003C0, 0xED000000, 0x005003C0, 0xFCFFFFFF, 0xFFFE793C,
                                   0xFF10013F, kFrameBuffer, 0x2F300000, 0, 0xF7000000, 0};
        // The fill includes its last row, so v = 80 covers rows 0 to 80. The first strip then
        // draws over row 80.
        if (v > 0) l.insert(l.end(), {0xF64FC000u | ((static_cast<uint32_t>(v) & 0x3FF) << 2), 0, 0xE7000000, 0});
        l.insert(l.end(), {0xFCFFFFFF, 0xFFFCF87C, 0x2F002CC0, 0, 0xF5106400, 0x00094290, 0xF5106400, 0x01094290, 0xF2000000, 0x0131C024});
        // Ten strips of 10 texel rows, each 20 pixels high. A strip that starts above the frame is
        // clamped to row 0 and its texture start moves down to match: v = -16 gives 16 x 16 = 256,
        // which is 8 texels in 1/32 steps.
        for (int32_t i = 0; i < 10; ++i) {
            const int32_t y = v + 20 * i;
            l.insert(l.end(), {0xFD1000C7, 0x803A4208, 0xF4000000u | ((u & 0xFFF) << 12) | static_cast<uint32_t>(40 * i),
                               (((u + 796) & 0xFFF) << 12) | static_cast<uint32_t>(36 + 40 * i),
                               0xE4500000u | (static_cast<uint32_t>(std::max(4 * (y + 20), 0)) & 0xFFF),
                               0x01000000u | ((static_cast<uint32_t>(std::max(x0, 0)) & 0xFFF) << 12) |
                                   (static_cast<uint32_t>(std::max(4 * y, 0)) & 0xFFC),
                               (static_cast<uint32_t>(std::max(-4 * x0, 0)) << 16) | static_cast<uint32_t>(std::max(-16 * y, 0)),
                               0x02000200});
        }
        l.insert(l.end(), {0xE7000000, 0, 0x2F300000, 0, 0xF7000000, 0});
        const uint32_t w = static_cast<uint32_t>(std::max(v + 199, 0));
        // The fill ends at column x0 / 4 - 1, so 7 fills columns 0 to 6. At 0 or 1 no left fill is
        // sent.
        if (x0 / 4 > 1) l.insert(l.end(), {0xF6000000u | ((static_cast<uint32_t>(x0 / 4 - 1) << 14) & 0xFFC000) | ((w & 0x3FF) << 2), 0});
        l.insert(l.end(), {0xF64FC3BC, (w & 0x3FF) << 2, 0xE9000000, 0});
        return l;
    }
    std::vector<uint32_t> build(float x, float pitch, float heading) {
        w32(kResultWords, 0);
        call(scene_a_backdrop_list_build, {kResultWords, kResultWords + 4, fbits(x), fbits(5.0f), fbits(6.0f), fbits(pitch), fbits(heading)});
        return words(r32(kResultWords), r32(kResultWords + 4) / 4);
    }
};

TEST_F(BackdropListTest, HeadingXAndPitchPlaceThePanorama) {
    w8(kViewContext, 0);
    struct Row {
        float x, pitch, heading;
        int32_t b, v;
    };
    // b is 14 times the heading plus a tenth of x, each truncated toward zero, and v is -8 times
    // the pitch once that is brought into range. For row three, 190 becomes -170 and v is 1360.
    const Row rows[] = {
        {0.0f, -10.0f, 179.9f, 2518, 80},      // 14 x 179.9 in single precision; 81 rows filled above
        {0.0f, -10.0f, 180.0f, -2520, 80},     // the other formula: (0 - (360 - 180) x 14)
        {25.0f, 190.0f, 10.0f, 142, 1360},     // 140 + int(2.5); 190 is -170
        {-35.0f, 2.0f, 0.5f, 4, -16},          // 7 + -3; the strips start above the frame
        {15.0f, 0.0f, 0.5f, 8, 0},
        {15.0f, 0.0f, 0.75f, 11, 0},           // odd scroll: x0 = -1
        {0.0f, 0.0f, -1.0f, -14, 0},           // x0 / 4 = 7: the left strip filled black
        {0.0f, 0.0f, -0.1f, -1, 0},            // x0 / 4 = 0: no left fill
        {0.0f, -350.0f, 0.0f, 0, -80},         // -350 + 360 = 10
        {0.0f, -1e30f, 0.0f, 0, 0},            // no step of 360 changes it: the loop ends
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << " " << r.pitch << " " << r.heading);
        // Adding 360 to -1e30 gives the same float, so this row has no meaningful v. It checks
        // that the build returns with a list, and its b and v columns are not used.
        if (r.pitch == -1e30f) {
            const std::vector<uint32_t> l = build(r.x, r.pitch, r.heading);
            EXPECT_FALSE(l.empty());
            continue;
        }
        const std::vector<uint32_t> want = model(r.b, r.v);
        EXPECT_EQ(build(r.x, r.pitch, r.heading), want);
        EXPECT_EQ(list_start(), 0x80068820u + 1600u);
        EXPECT_EQ(list_length(), 4u * want.size());
    }
}

}  // namespace
}  // namespace arenas_test
