// The front end's image drawers: the tiled texture-rectangle drawer in its three layouts,
// with clipping, mirroring and the wide-screen rewrite, and the masked tile drawer's runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/images.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/hook_services.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kPointerWord = 0x8004A318u;
constexpr uint32_t kImage = 0x80340000u;
constexpr uint32_t kMask = 0x80350000u;

struct Cmd {
    uint32_t w0, w1;
    bool operator==(const Cmd&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Cmd& c) {
    return os << std::hex << "{" << c.w0 << ", " << c.w1 << "}" << std::dec;
}

int32_t g_aspect = 0;
int32_t test_aspect() { return g_aspect; }

// Arguments of both drawers, in their stack order.
struct Args {
    int32_t format = 0;  // image drawer; the tile drawer ignores it
    int32_t width = 32;
    int32_t height = 16;
    int32_t tile_cols = 32;
    uint32_t tile_rows = 16;
    uint32_t col_first = 0, row_first = 0;
    uint32_t col_end = 32, row_end = 16;
    float x = 0.0f, y = 0.0f;
    int32_t scale = 1024;
    uint32_t last = 0;  // mirror (image drawer) or grey (tile drawer)
    uint32_t mask = kMask;
};

class ImagesTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        wr32(rdram_, kFeFrameState, 0);
        wr32(rdram_, kPointerWord, kDisplayListArea);
        g_aspect = 0;
        hooks::HookServices services;
        services.aspect_ratio = test_aspect;
        hooks::set_hook_services(services);
    }
    void TearDown() override {
        hooks::reset_hook_services();
        RdramTest::TearDown();
    }
    testkit::ContextBuilder builder(const Args& a) {
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, kImage).arg(2, static_cast<uint32_t>(a.format)).arg(3, static_cast<uint32_t>(a.width));
        const uint32_t words[] = {static_cast<uint32_t>(a.height), static_cast<uint32_t>(a.tile_cols), a.tile_rows,
                                  a.col_first, a.row_first, a.col_end, a.row_end, bits(a.x), bits(a.y),
                                  static_cast<uint32_t>(a.scale), a.last, a.mask};
        for (unsigned i = 0; i < 12; ++i) b.arg(4 + i, words[i]);
        return b;
    }
    std::vector<Cmd> image(const Args& a) {
        testkit::ContextBuilder b = builder(a);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        texrect_image_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        return emitted();
    }
    std::vector<Cmd> tiles(const Args& a) {
        testkit::ContextBuilder b = builder(a);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        texrect_tile_draw(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        return emitted();
    }
    std::vector<Cmd> emitted() const {
        std::vector<Cmd> v;
        for (uint32_t at = kDisplayListArea; at < rd32(rdram_, kPointerWord); at += 8) v.push_back({rd32(rdram_, at), rd32(rdram_, at + 4)});
        return v;
    }
    // The commands with the given first-word opcode.
    static std::vector<Cmd> only(const std::vector<Cmd>& cmds, uint32_t opcode) {
        std::vector<Cmd> v;
        for (const Cmd& c : cmds) {
            if (c.w0 >> 24 == opcode) v.push_back(c);
        }
        return v;
    }

    std::unique_ptr<testkit::FrontEndData> data_;
};

TEST_F(ImagesTest, OneTileOfSixteenBitTexels) {
    EXPECT_EQ(image(Args{}), (std::vector<Cmd>{{0xFD10001Fu, kImage},
                                               {0xF5101000u, 0x07080200u},
                                               {0xE6000000u, 0},
                                               {0xF4000000u, 0x0707C03Cu},
                                               {0xE7000000u, 0},
                                               {0xF5101000u, 0x00080200u},
                                               {0xF2000000u, 0x0007C03Cu},
                                               {0xE4080040u, 0},
                                               {0xB3000000u, 0x0000FFF0u},  // s 0, t -16
                                               {0xB2000000u, 0x04000400u}}));
}

// Two strips of two tiles at scale 2.0, starting left of and above the screen.
TEST_F(ImagesTest, NegativeEdgesMoveTheTextureStart) {
    Args a;
    a.width = 64;
    a.height = 32;
    a.col_end = 64;
    a.row_end = 32;
    a.x = -40.0f;
    a.y = -20.0f;
    a.scale = 2048;  // step 512
    const auto cmds = image(a);
    ASSERT_EQ(cmds.size(), 40u);
    EXPECT_EQ(only(cmds, 0xE4), (std::vector<Cmd>{{0xE40D806Cu, 0},  // xl -40, yl -20: 0
                                                  {0xE40D80ECu, 0x0000006Cu},
                                                  {0xE41D806Cu, 0x000D8000u},
                                                  {0xE41D80ECu, 0x000D806Cu}}));
    // s +160 and t +80 for the clipped edges; the second strip starts one texel left.
    EXPECT_EQ(only(cmds, 0xB3), (std::vector<Cmd>{{0xB3000000u, 0x00A00040u},
                                                  {0xB3000000u, 0x00A001F0u},
                                                  {0xB3000000u, 0x03E00040u},
                                                  {0xB3000000u, 0x03E001F0u}}));
    // Loads overlap one row above and reach one column and row beyond.
    EXPECT_EQ(only(cmds, 0xF4)[3], (Cmd{0xF4080000u | 15u << 2, 0x07000000u | 63u << 14 | 31u << 2}));
    EXPECT_EQ(only(cmds, 0xF4)[0], (Cmd{0xF4000000u, 0x07000000u | 32u << 14 | 16u << 2}));
}

TEST_F(ImagesTest, FarEdgesClampAndTheHookSeesTheUnclampedEdge) {
    Args a;
    a.x = 2500.0f;
    a.y = 1900.0f;
    EXPECT_EQ(only(image(a), 0xE4), (std::vector<Cmd>{{0xE4A00780u, 0x9C476Cu}}));
    g_aspect = hooks::kAspectExpand;
    wr32(rdram_, kPointerWord, kDisplayListArea);
    const auto rect = only(image(a), 0xE4);
    EXPECT_EQ(rect[0].w0, 0xE4000000u | 2628u << 12 | 0x780u);
    EXPECT_EQ(rect[0].w1, 0x80000000u | 2500u << 12 | 0x76Cu);
}

TEST_F(ImagesTest, MirroredColourIndexDrawsOneStrip) {
    Args a;
    a.format = 2;
    a.width = 64;
    a.col_end = 64;
    a.x = 1000.0f;
    a.last = 1;
    testkit::ContextBuilder b = builder(a);
    texrect_image_draw(rdram_, b);
    EXPECT_EQ(rd32(rdram_, kStack + 0x14), static_cast<uint32_t>(-32));  // the caller's word
    EXPECT_EQ(emitted(), (std::vector<Cmd>{{0xFD48003Fu, kImage},
                                           {0xF5481000u, 0x07080170u},  // s mirrored, mask 7
                                           {0xE6000000u, 0},
                                           {0xF4000000u, 0x070FC03Cu},  // columns 0 to 63
                                           {0xE7000000u, 0},
                                           {0xF5481000u, 0x00080170u},
                                           {0xF2000000u, 0x000FC03Cu},
                                           {0xE4428040u, 0x003A8000u},  // 936 to 1064
                                           {0xB3000000u, 0x1C10FFF0u},
                                           {0xB2000000u, 0x04000400u}}));
}

TEST_F(ImagesTest, ThirdLayoutLoadsTheIntensityLayer) {
    Args a;
    a.format = 1;
    const auto cmds = image(a);
    ASSERT_EQ(cmds.size(), 17u);
    EXPECT_EQ(cmds[0], (Cmd{0xFD10001Fu, kImage}));
    EXPECT_EQ(std::vector<Cmd>(cmds.begin() + 7, cmds.begin() + 14),
              (std::vector<Cmd>{{0xFD88000Fu, kImage + 1024},
                                {0xF58805C0u, 0x07080200u},
                                {0xE6000000u, 0},
                                {0xF4020000u, 0x0705E03Cu},
                                {0xE7000000u, 0},
                                {0xF58005C0u, 0x01080200u},
                                {0xF2040000u, 0x010BC03Cu}}));
    EXPECT_EQ(cmds[14].w0 >> 24, 0xE4u);
}

TEST_F(ImagesTest, EmptyRangesAppendNothing) {
    Args a;
    a.col_end = 0;
    EXPECT_TRUE(image(a).empty());
    a = Args{};
    a.row_first = 16;
    EXPECT_TRUE(image(a).empty());
    EXPECT_EQ(rd32(rdram_, kPointerWord), kDisplayListArea);
}

TEST_F(ImagesTest, ScaleZeroBreaks) {
    Args a;
    a.scale = 0;
    // The break report goes to standard output.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            image(a);
        },
        testing::ExitedWithCode(1), "Encountered break at original vram 0x801BD2CC");
    a.mask = kMask;
    wr16(rdram_, kMask, 1);
    EXPECT_EXIT(
        {
            dup2(2, 1);
            tiles(a);
        },
        testing::ExitedWithCode(1), "Encountered break at original vram 0x801BDD08");
    wr16(rdram_, kMask, 0);  // no present tile: no division
    EXPECT_EQ(tiles(a).size(), 1u);
}

// A draw counts at most 2^20 tile steps: a column range of exactly that many strips (here
// without rows, so nothing is drawn) runs through, one more ends the game with the reason, as
// does a tile width of 0, whose strips never advance.
TEST_F(ImagesTest, TileStepsAreBoundedAtTwoToTheTwenty) {
    Args a;
    a.tile_cols = 1;
    a.row_end = 0;
    a.col_end = 1u << 20;
    EXPECT_TRUE(image(a).empty());
    const char* reason = "texrect_image_draw: more than 1048576 tiles in one image \\(a tile size of 0\\?\\)";
    a.col_end = (1u << 20) + 1;
    EXPECT_EXIT(image(a), testing::ExitedWithCode(1), reason);
    a = Args{};
    a.tile_cols = 0;
    EXPECT_EXIT(image(a), testing::ExitedWithCode(1), reason);
}

// A draw that runs past the end of the frame's list writes nothing outside it, and the hook
// leaves alone what lies behind.
TEST_F(ImagesTest, OverlongDrawKeepsToTheList) {
    g_aspect = hooks::kAspectExpand;
    const uint32_t end = kDisplayListArea + kFeDisplayListSize;
    for (uint32_t at = end; at < end + 0x400; at += 4) wr32(rdram_, at, 0xE4000000u);
    wr32(rdram_, kPointerWord, end - 24);
    Args a;
    a.x = -8.0f;
    image(a);
    EXPECT_EQ(rd32(rdram_, kPointerWord), end - 24 + 80);
    for (uint32_t at = end; at < end + 0x400; at += 4) ASSERT_EQ(rd32(rdram_, at), 0xE4000000u) << std::hex << at;
}

// The wide-screen hook rewrites a rectangle only when both its command and the texture
// half after it are in the list: the rectangle as the list's last command stays as drawn,
// even with a stale texture half lying just behind the list.
TEST_F(ImagesTest, TheHookRewritesOnlyARectangleWhoseHalfIsInTheList) {
    g_aspect = hooks::kAspectExpand;
    const uint32_t end = kDisplayListArea + kFeDisplayListSize;
    Args a;
    a.x = 2500.0f;
    a.y = 1900.0f;
    struct Row {
        uint32_t start;  // the list position the draw starts at: its rectangle is the 8th command
        uint32_t w1;
    };
    for (const Row& r : {Row{end - 72, 0x80000000u | 2500u << 12 | 0x76Cu}, Row{end - 64, 0x9C476Cu}}) {
        SCOPED_TRACE(end - r.start);
        wr32(rdram_, end, 0xB3000000u);
        wr32(rdram_, end + 4, 0x12345678u);
        wr32(rdram_, kPointerWord, r.start);
        image(a);
        EXPECT_EQ(rd32(rdram_, end), 0xB3000000u);
        EXPECT_EQ(rd32(rdram_, end + 4), 0x12345678u);
        const uint32_t rect = r.start + 7 * 8;
        EXPECT_EQ(rd32(rdram_, rect) >> 24, 0xE4u);
        EXPECT_EQ(rd32(rdram_, rect + 4), r.w1);
    }
}

// --- masked tile drawer ----------------------------------------------------------------------

Args tile_args(uint32_t columns, uint32_t rows) {
    Args a;
    a.width = static_cast<int32_t>(16 * columns);
    a.tile_cols = 16;
    a.tile_rows = 16;
    a.col_end = 16 * columns;
    a.row_end = 16 * rows;
    a.x = 10.0f;
    a.y = 10.0f;
    a.last = 0x1C0;  // grey 0xC0
    return a;
}

TEST_F(ImagesTest, PresentTilesRunInFives) {
    for (uint32_t r = 0; r < 7; ++r) wr16(rdram_, kMask + 2 * r, 1);
    const auto cmds = tiles(tile_args(1, 7));
    ASSERT_EQ(cmds.size(), 21u);
    EXPECT_EQ(cmds[0], (Cmd{0xFA000000u, 0xC0C0C0FFu}));
    EXPECT_EQ(only(cmds, 0xF4), (std::vector<Cmd>{{0xF4000000u, 0x0703C000u | 80u << 2},
                                                  {0xF4000000u | 79u << 2, 0x0703C000u | 111u << 2}}));
    EXPECT_EQ(only(cmds, 0xE4), (std::vector<Cmd>{{0xE4000000u | 104u << 12 | 360u, 40u << 12 | 40u},
                                                  {0xE4000000u | 104u << 12 | 488u, 40u << 12 | 360u}}));
    EXPECT_EQ(cmds[1], (Cmd{0xFD48000Fu, kImage}));
    EXPECT_EQ(cmds[2], (Cmd{0xF5480400u, 0x07080140u}));
    // No columns: no tile, whatever the mask holds.
    Args none = tile_args(1, 7);
    none.col_end = none.col_first;
    wr32(rdram_, kPointerWord, kDisplayListArea);
    EXPECT_TRUE(only(tiles(none), 0xE4).empty());
}

TEST_F(ImagesTest, AbsentTilesAreSkipped) {
    const uint16_t mask[4] = {0x0, 0x2, 0x1, 0x0};
    for (uint32_t r = 0; r < 4; ++r) wr16(rdram_, kMask + 2 * r, mask[r]);
    const auto rects = only(tiles(tile_args(2, 4)), 0xE4);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].w1, 40u << 12 | 168u);   // column 0, row 2
    EXPECT_EQ(rects[1].w1, 104u << 12 | 104u);  // column 1, row 1
}

TEST_F(ImagesTest, MirroredTilesRunLeftwards) {
    wr16(rdram_, kMask, 0x3);
    Args a = tile_args(2, 1);
    a.tile_cols = -16;
    a.x = 100.0f;
    testkit::ContextBuilder b = builder(a);
    texrect_tile_draw(rdram_, b);
    EXPECT_EQ(rd32(rdram_, kStack + 0x14), 16u);
    const auto cmds = emitted();
    EXPECT_EQ(only(cmds, 0xE4), (std::vector<Cmd>{{0xE4000000u | 464u << 12 | 104u, 400u << 12 | 40u},
                                                  {0xE4000000u | 400u << 12 | 104u, 336u << 12 | 40u}}));
    EXPECT_EQ(only(cmds, 0xB3), (std::vector<Cmd>{{0xB3000000u, 0x01F0FFF0u}, {0xB3000000u, 0x03F0FFF0u}}));
}

TEST_F(ImagesTest, SeventeenthColumnHasNoMaskBit) {
    for (uint32_t r = 0; r < 1; ++r) wr16(rdram_, kMask + 2 * r, 0xFFFF);
    Args a = tile_args(17, 1);
    a.x = 0.0f;
    a.scale = 256;  // a quarter: 17 columns of 4 pixels
    const auto rects = only(tiles(a), 0xE4);
    ASSERT_EQ(rects.size(), 16u);
    EXPECT_EQ(rects.back().w1 >> 12, 15u * 16u);
}

// The wide-screen rewrite's inputs go in s5, f26 and f28; the caller gets them and the other
// kept registers back.
TEST_F(ImagesTest, TheCallersKeptRegistersComeBackFromTheTiles) {
    g_aspect = hooks::kAspectExpand;
    wr16(rdram_, kMask, 1);
    Args a = tile_args(1, 1);
    a.x = -3.0f;
    testkit::ContextBuilder b = builder(a);
    const unsigned kept[] = {16, 17, 18, 19, 20, 21, 22, 23, 28, 30};
    for (unsigned r : kept) b->gpr[r] = static_cast<int64_t>(0x7654321000000000ull + 0x01010101ull * r);
    b->fpr[26].u64 = 0x4026000000000000ull;
    b->fpr[28].u64 = 0x4028000000000000ull;
    texrect_tile_draw(rdram_, b);
    ASSERT_EQ(only(emitted(), 0xE4).size(), 1u);
    EXPECT_EQ(only(emitted(), 0xE4)[0].w1 >> 30, 3u) << "the hook rewrote the rectangle";
    for (unsigned r : kept) EXPECT_EQ(b->gpr[r], static_cast<int64_t>(0x7654321000000000ull + 0x01010101ull * r)) << r;
    EXPECT_EQ(b->fpr[26].u64, 0x4026000000000000ull);
    EXPECT_EQ(b->fpr[28].u64, 0x4028000000000000ull);
    EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
}

// As in the image drawer, the hook rewrites a tile's rectangle only when the texture half
// after it is in the list too: the rectangle as the list's last command stays as drawn,
// and a stale texture half just behind the list is left alone.
TEST_F(ImagesTest, TheTileHookRewritesOnlyARectangleWhoseHalfIsInTheList) {
    g_aspect = hooks::kAspectExpand;
    wr16(rdram_, kMask, 1);
    Args a = tile_args(1, 1);
    a.x = -3.0f;  // left of the screen: the hook would move the edges and the texture start
    const uint32_t end = kDisplayListArea + kFeDisplayListSize;
    struct Row {
        uint32_t start;  // the rectangle is the 9th command: the colour, then the tile's seven
        uint32_t class_bits;
    };
    for (const Row& r : {Row{end - 80, 3u}, Row{end - 72, 0u}}) {
        SCOPED_TRACE(end - r.start);
        wr32(rdram_, end, 0xB3000000u);
        wr32(rdram_, end + 4, 0x12345678u);
        wr32(rdram_, kPointerWord, r.start);
        testkit::ContextBuilder b = builder(a);
        texrect_tile_draw(rdram_, b);
        EXPECT_EQ(rd32(rdram_, end), 0xB3000000u);
        EXPECT_EQ(rd32(rdram_, end + 4), 0x12345678u);
        const uint32_t rect = r.start + 8 * 8;
        EXPECT_EQ(rd32(rdram_, rect) >> 24, 0xE4u);
        EXPECT_EQ(rd32(rdram_, rect + 4) >> 30, r.class_bits);
        if (r.class_bits == 0) {  // as drawn: x -3 to 13 clamped at 0, y 10 to 26, in quarters
            EXPECT_EQ(rd32(rdram_, rect), 0xE4000000u | 52u << 12 | 104u);
            EXPECT_EQ(rd32(rdram_, rect + 4), 40u);
        }
    }
}

TEST_F(ImagesTest, TileClampsClipsAndTheWideScreenRewrite) {
    wr16(rdram_, kMask, 1);
    Args a = tile_args(1, 1);
    a.x = 630.0f;
    a.y = 470.0f;
    EXPECT_EQ(only(tiles(a), 0xE4), (std::vector<Cmd>{{0xE4A00780u, 2520u << 12 | 1880u}}));
    wr32(rdram_, kPointerWord, kDisplayListArea);
    a.x = -3.0f;
    a.y = -2.0f;
    const auto cmds = tiles(a);
    EXPECT_EQ(only(cmds, 0xE4), (std::vector<Cmd>{{0xE4000000u | 52u << 12 | 56u, 0}}));
    EXPECT_EQ(only(cmds, 0xB3), (std::vector<Cmd>{{0xB3000000u, (((0xFFF0u + 96) << 16) & 0xFFFF0000u) | 48u}}));
    // Expand: the left edge moves a screen width right, the right edge follows, S uncorrected.
    g_aspect = hooks::kAspectExpand;
    wr32(rdram_, kPointerWord, kDisplayListArea);
    const auto wide = tiles(a);
    EXPECT_EQ(only(wide, 0xE4), (std::vector<Cmd>{{0xE4000000u | 2612u << 12 | 56u, 0xC0000000u | 2548u << 12}}));
    EXPECT_EQ(only(wide, 0xB3)[0].w1, 0xFFF0u << 16 | 48u);
}

}  // namespace
