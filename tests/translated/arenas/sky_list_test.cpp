// The sky draw callback's raw RDP list: the whole list of one frame word by word, then the
// words that the pitch, the scene, the red tint, the resolution, the narrow view and the
// cloud scroll change.
#include <limits>

#include "arenas_fixture.h"

namespace arenas_test {
namespace {

constexpr uint32_t kInfoBandFlag = 0x8004A2F8u;
constexpr uint32_t kMoveListFullView = 0x801D888Eu;
constexpr uint32_t kZToggleCounter = 0x8004A303u;
constexpr uint32_t kFrameBuffer0 = 0x803B5000u;
constexpr uint32_t kFrameBuffer1 = 0x803DA800u;
constexpr std::size_t kUpper = 24;  // first word of the upper band, after the 12 header commands

class SkyListTest : public ArenasTest {
protected:
    void SetUp() override {
        ArenasTest::SetUp();
        w32(kFrameBufferTable, kFrameBuffer0);
        w32(kFrameBufferTable + 4, kFrameBuffer1);
        w8(kSceneNumber, 3);
        rgb(kHazeColour, 10, 20, 30);
        rgb(kSkyPrimitiveColour, 40, 50, 60);
        rgb(kTopSkyColour, 40, 100, 200);
        w8(kTopSkyAlpha, 255);
        rgb(kHorizonSkyColour, 200, 100, 0);
        w8(kHorizonSkyAlpha, 0);
        w32(kCloudImage, 0x803A4200u);
        wd(kSceneSkyHeadingScroll, 0.25);
        rgb(kScene2LowerTopColour, 1, 2, 3);
        rgb(kScene2LowerHorizonColour, 4, 5, 6);
    }
    void rgb(uint32_t at, uint32_t r, uint32_t g, uint32_t b) {
        w8(at, r);
        w8(at + 1, g);
        w8(at + 2, b);
    }
    std::vector<uint32_t> sky(float pitch, float heading = 0.0f) {
        return build_list(scene_sky_list_build, pitch, heading);
    }
};

TEST_F(SkyListTest, PitchZeroGivesTheHeaderTheSkyBandAndTheHazeFill) {
    const std::vector<uint32_t> expected = {
        0xE7000000, 0,          0xED000000, 0x005003C0, 0x3B000000, 0x0A141E00, 0x3A000000, 0x28323C00,
        0xFF10013F, 0x803B5000, 0xFC40FE0B, 0x35FDF978, 0x2F182C80, 0x0F0A4000, 0xFD900000, 0x803A4200,
        0xF5900000, 0x06018060, 0xF3000000, 0x067FF100, 0xF5881000, 0x07018060, 0xF2002002, 0x070FE0FE,
        // Upper band: rows 0 to 145 (0x244 quarter rows), (40, 100, 200, 255) toward (200, 100, 0, 0).
        0x0E870244, 0x02440000, 0, 0, 0, 0, 0x013F0000, 0,      //
        0x00280064, 0x00C800FF, 0, 0, 0, 0, 0, 0,               //
        0x00010000, 0xFFFEFFFE, 0, 0, 0x1A7B0000, 0x9EE63DCC, 0, 0,  // steps 72315, 0, -90394, -115252
        0xFF600000, 0x26AC0000, 0x00010000, 0, 0, 0, 0, 0,      //
        0x00000001, 0xFFBD0000, 0, 0, 0, 0, 0, 0,               //
        0xE7000000, 0,                                          //
        0x2F302C80, 0, 0xF7000000, 0x08860886, 0xF64FC3BC, 0x00000244, 0xE9000000, 0,
    };
    EXPECT_EQ(sky(0.0f), expected);
    EXPECT_EQ(list_start(), kRdpListBuffers);
    EXPECT_EQ(list_length(), 296u);

    // The other parity: the other buffer and frame buffer.
    w8(kFrameParityByte, 1);
    const std::vector<uint32_t> odd = sky(0.0f);
    EXPECT_EQ(list_start(), 0x80068E60u);
    EXPECT_EQ(odd[9], kFrameBuffer1);
}

TEST_F(SkyListTest, ListLengthsBySceneAndBands) {
    struct Case {
        uint32_t scene;
        float pitch;
        uint32_t length;
    };
    for (const Case& c : {Case{3, 30.0f, 128}, Case{3, 0.0f, 296}, Case{11, 0.0f, 440}, Case{2, 0.0f, 456},
                          Case{7, 0.0f, 296}, Case{11, 30.0f, 272}, Case{2, 30.0f, 288}}) {
        SCOPED_TRACE(testing::Message() << "scene " << c.scene << " pitch " << c.pitch);
        w8(kSceneNumber, c.scene);
        const std::vector<uint32_t> list = sky(c.pitch);
        EXPECT_EQ(list_length(), c.length);
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list[list.size() - 2], 0xE9000000u);
    }
}

TEST_F(SkyListTest, PitchSetsTheHorizonRowTextureAndDepthTerms) {
    struct Case {
        float pitch;
        uint32_t upper0, upper1;  // first double-word of the upper band, 0 = none
        uint32_t tex0, tex1;      // its texture double-word
        uint32_t depth_step;      // DwDe word
        uint32_t fill_top;        // word 1 of the haze fill: the horizon row
    };
    const Case cases[] = {
        {0.0f, 0x0E870244, 0x02440000, 0xFF600000, 0x26AC0000, 0xFFBD0000, 0x244},
        {350.0f, 0x0E870364, 0x03640000, 0xFF60FFBA, 0x357A0000, 0xFFC30000, 0x364},  // u 10: rows 217
        {20.0f, 0x0E870004, 0x00040000, 0xFF60008C, 0x03340000, 0xFFB10000, 0x4},     // one row
        {340.0f, 0x0E870484, 0x04840000, 0xFF60FF74, 0x44480000, 0xFFC90000, 0x484},  // rows 289, past the frame
        {270.0f, 0, 0, 0, 0, 0, 0},                                                   // second formulas: no band
        {20.25f, 0, 0, 0, 0, 0, 0},                                                   // hz 147: no band
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        const std::vector<uint32_t> list = sky(c.pitch);
        if (c.upper0 == 0) {
            EXPECT_EQ(list_length(), 128u);
            EXPECT_EQ(list[kUpper], 0x2F302C80u);
            EXPECT_EQ(list[kUpper + 5], 0u);
            continue;
        }
        EXPECT_EQ(list[kUpper], c.upper0);
        EXPECT_EQ(list[kUpper + 1], c.upper1);
        EXPECT_EQ(list[kUpper + 24], c.tex0);
        EXPECT_EQ(list[kUpper + 25], c.tex1);
        EXPECT_EQ(list[kUpper + 33], c.depth_step);
        EXPECT_EQ(list[kUpper + 47], c.fill_top);
    }
    // Pitch 340 in scene 11: the lower band's top row (289) lies below its bottom row.
    w8(kSceneNumber, 11);
    const std::vector<uint32_t> list = sky(340.0f);
    EXPECT_EQ(list[kUpper + 42], 0x0E8703BFu);
    EXPECT_EQ(list[kUpper + 43], 0x03BF0484u);
    // Pitch 0 in scene 11: the lower band as the worked example starts it.
    const std::vector<uint32_t> flat = sky(0.0f);
    EXPECT_EQ(flat[kUpper + 42], 0x0E8703BFu);
    EXPECT_EQ(flat[kUpper + 43], 0x03BF0244u);
    EXPECT_EQ(flat[kUpper + 42 + 24], 0xFF600150u);
    EXPECT_EQ(flat[kUpper + 42 + 25], 0x00640000u);
    EXPECT_EQ(flat[kUpper + 42 + 33], 0x00470000u);  // DwDe 71
}

TEST_F(SkyListTest, LowerBandMirrorsTheSkyAndSceneTwoUsesItsOwnColours) {
    struct Case {
        uint32_t scene;
        float pitch;
        std::vector<uint32_t> colour_and_steps;  // colour, integer halves, fraction halves
        bool scene2_modes;
    };
    const Case cases[] = {
        // From Ch (200, 100, 0, 0) toward Ct over 145 rows: -72315, 0, 90394, 115252.
        {11, 0.0f, {0x00C80064, 0x00000000, 0xFFFE0000, 0x00010001, 0xE5850000, 0x611AC234}, false},
        // Scene 2: Ch (4, 5, 6, 0) toward (1, 2, 3, 255): -1355 for each colour, 115252 for alpha.
        {2, 0.0f, {0x00040005, 0x00060000, 0xFFFFFFFF, 0xFFFF0001, 0xFAB5FAB5, 0xFAB5C234}, true},
        // No upper band: flat in Ch.
        {11, 30.0f, {0x00C80064, 0x00000000, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scene " << c.scene << " pitch " << c.pitch);
        w8(kSceneNumber, c.scene);
        const std::vector<uint32_t> list = sky(c.pitch);
        std::size_t at = c.pitch == 0.0f ? kUpper + 42 : kUpper;
        if (c.scene2_modes) {
            EXPECT_EQ(std::vector<uint32_t>(list.begin() + at, list.begin() + at + 4),
                      (std::vector<uint32_t>{0xFC40FE0B, 0x35FDF978, 0x2F182C80, 0x0F0A4000}));
            at += 4;
        }
        const std::vector<uint32_t> got = {list[at + 8], list[at + 9], list[at + 16], list[at + 17], list[at + 20],
                                           list[at + 21]};
        EXPECT_EQ(got, c.colour_and_steps);
    }
    // Scenes 2 and 7 combine the sky differently.
    for (uint32_t scene : {2u, 7u}) {
        w8(kSceneNumber, scene);
        const std::vector<uint32_t> list = sky(0.0f);
        EXPECT_EQ(std::vector<uint32_t>(list.begin() + 10, list.begin() + 14),
                  (std::vector<uint32_t>{0xFC15FE2B, 0x33FFF9FC, 0x2F082C80, 0x0C084000}));
    }
}

TEST_F(SkyListTest, RedTintFollowsTheFadeCounterOnlyInTheFightFrame) {
    struct Case {
        uint32_t fade, shift;
        uint32_t top0, top1, fill;
    };
    const Case cases[] = {
        {0, 0, 0x00280064, 0x00C800FF, 0x08860886},   // level 0: unchanged, and no fill tint
        {31, 0, 0x00F20003, 0x000600FF, 0xF000F000},  // level 248
        {32, 0, 0x00FF0000, 0x000000FF, 0xF800F800},  // level 255: pure red, alpha kept
        {200, 1, 0x00280064, 0x00C800FF, 0x08860886},  // the front end's frame is never tinted
    };
    w16(kTintFlag, 0x100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fade);
        w8(kFadeCounter, c.fade);
        w8(kViewContext, c.shift);
        const std::vector<uint32_t> list = sky(0.0f);
        EXPECT_EQ(list[kUpper + 8], c.top0);
        EXPECT_EQ(list[kUpper + 9], c.top1);
        EXPECT_EQ(list[kUpper + 45], c.fill);
    }
    // The flag down: nothing tinted whatever the fade.
    w16(kTintFlag, 0);
    w8(kFadeCounter, 32);
    w8(kViewContext, 0);
    EXPECT_EQ(sky(0.0f)[kUpper + 8], 0x00280064u);
}

TEST_F(SkyListTest, FrontEndFrameDoublesTheFrameButHalvesTheTextureSteps) {
    w8(kViewContext, 1);
    const std::vector<uint32_t> list = sky(0.0f);
    EXPECT_EQ(list[3], 0x00A00780u);
    EXPECT_EQ(list[8], 0xFF10027Fu);
    EXPECT_EQ(list[kUpper], 0x0E870488u);  // 580 quarter rows doubled
    EXPECT_EQ(list[kUpper + 6], 0x027F0000u);
    EXPECT_EQ(list[kUpper + 16], 0x00000000u);  // colour steps over 0x8000: 36157 for red
    EXPECT_EQ(list[kUpper + 20], 0x8D3D0000u);
    EXPECT_EQ(list[kUpper + 26], 0x00000000u);  // DsDx 0.5
    EXPECT_EQ(list[kUpper + 30], 0x80000000u);
    EXPECT_EQ(list[kUpper + 32], 0x00000000u);  // DtDe 0.5, DwDe -67 >> 1
    EXPECT_EQ(list[kUpper + 33], 0xFFDE0000u);
    EXPECT_EQ(list[kUpper + 36], 0x00008000u);
    EXPECT_EQ(list[kUpper + 46], 0xF69FC77Cu);
    EXPECT_EQ(list[kUpper + 47], 0x00000488u);
}

TEST_F(SkyListTest, NarrowViewLimitsTheFightFrameToTheMiddleColumns) {
    w8(kInfoBandFlag, 1);
    w8(kMoveListFullView, 1);
    w8(kZToggleCounter, 4);
    std::vector<uint32_t> list = sky(0.0f);
    EXPECT_EQ(list[2], 0xED0C0000u);
    EXPECT_EQ(list[3], 0x004403C0u);
    EXPECT_EQ(list[kUpper + 46], 0xF643C3BCu);
    EXPECT_EQ(list[kUpper + 47], 0x000C0244u);
    // Any one condition missing, or the front end's frame: the whole frame.
    for (uint32_t a : {kInfoBandFlag, kMoveListFullView}) {
        w8(a, 0);
        EXPECT_EQ(sky(0.0f)[3], 0x005003C0u);
        w8(a, 1);
    }
    w8(kZToggleCounter, 3);
    EXPECT_EQ(sky(0.0f)[3], 0x005003C0u);
    w8(kZToggleCounter, 4);
    w8(kViewContext, 1);
    EXPECT_EQ(sky(0.0f)[3], 0x00A00780u);
}

TEST_F(SkyListTest, CloudScrollWrapsIntoTheTileCorner) {
    struct Case {
        float s, t, heading;
        uint32_t corner;  // word 0 of the tile-size command
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {255.5f, 255.5f, 0.0f, 0xF2101101},   // drops to -0.5 and comes back: 255
        {256.0f, 256.0f, 0.0f, 0xF2002002},   // 0
        {-0.25f, -0.25f, 0.0f, 0xF2101101},   // 255.75
        {600.0f, 600.0f, 0.0f, 0xF205A05A},   // 88
        {10.0f, 1.0f, 100.0f, 0xF20F3003},    // 10 - 0.25 x 100 = -15: 241
        {inf, 3e10f, 0.0f, 0xF2001001},       // the loops end; the conversions give their largest value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        wf(kCloudScrollS, c.s);
        wf(kCloudScrollT, c.t);
        EXPECT_EQ(sky(0.0f, c.heading)[22], c.corner);
        EXPECT_EQ(rf(kCloudScrollS), c.s);  // the list does not store the wrapped values
    }
}

}  // namespace
}  // namespace arenas_test
