// The sprite blitter: the render modes with their heads, tile heads and closings, the
// strip sizes, the placement with anchors, scales and mirrors, the bounds of the head and
// of each strip, the strip loop's rows, trims and phases, the texture loads, the
// rectangles with their clipping, the afterimage copies, the wide-screen marks, the early
// exits, the later entries and a seeded run of odd arguments and images.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "../drawing/drawing_fixture.h"
#include "dedara/registry.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/hook_services.h"
#include "translated/sections.h"
#include "translated/sprites/sprite_blit.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace drawing_test;
namespace sr = bmk::translated::sprites_ram;
namespace hooks = bmk::translated::hooks;
namespace bf = bmk::translated::sprite_blit_frame;

constexpr uint32_t kColourPlane = 0x80200000u;
constexpr uint32_t kAlphaPlane = 0x80240000u;
constexpr uint32_t kSpanMin = 0x8002369Cu;
constexpr uint32_t kSpanMax = 0x800237D0u;
constexpr int32_t kPx = 4096;
constexpr int32_t kOne = 0x1000;
constexpr uint32_t kFrameSp = kTestStack - 0x2D0;

int32_t g_aspect = 0;

struct Blit {
    int32_t x = 100 * kPx, y = 100 * kPx;
    int32_t sx = kOne, sy = kOne;
    uint32_t mode = 0, mirror_x = 0, mirror_y = 0;
};

uint8_t op(const Cmd& c) { return static_cast<uint8_t>(c.w0 >> 24); }

std::vector<uint8_t> opcodes(const std::vector<Cmd>& c, size_t from = 0, size_t to = SIZE_MAX) {
    std::vector<uint8_t> out;
    for (size_t i = from; i < c.size() && i < to; ++i) out.push_back(op(c[i]));
    return out;
}

std::vector<Cmd> with_op(const std::vector<Cmd>& c, uint8_t opcode) {
    std::vector<Cmd> out;
    for (const Cmd& x : c)
        if (op(x) == opcode) out.push_back(x);
    return out;
}

// Fields of a texture rectangle and its two half commands.
struct Rect {
    uint32_t xh, yh, tile, xl, yl, s, t, step;
};
std::vector<Rect> rects(const std::vector<Cmd>& c) {
    std::vector<Rect> out;
    for (size_t i = 0; i + 2 < c.size(); ++i) {
        if (op(c[i]) != 0xE4) continue;
        out.push_back({(c[i].w0 >> 12) & 0xFFF, c[i].w0 & 0xFFF, c[i].w1 >> 24, (c[i].w1 >> 12) & 0xFFF,
                       c[i].w1 & 0xFFF, c[i + 1].w1 >> 16, c[i + 1].w1 & 0xFFFF, c[i + 2].w1});
    }
    return out;
}

class SpriteBlitTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        g_aspect = 0;
        hooks::HookServices services;
        services.aspect_ratio = [] { return g_aspect; };
        hooks::set_hook_services(services);
        hooks::reset_adjustments_for_tests();
    }
    void TearDown() override {
        fakes.reset();
        hooks::reset_hook_services();
        hooks::reset_adjustments_for_tests();
        DrawingTest::TearDown();
    }

    // Segment entry `slot` as the image drawn: w x h with its anchor (ax, ay).
    void image(uint32_t slot, int32_t w, int32_t h, int32_t ax = 0, int32_t ay = 0) {
        const uint32_t e = dr::kSegmentEntry + dr::kSegmentEntrySize * slot;
        w32(e, kColourPlane);
        w32(e + 4, kAlphaPlane);
        w16(e + 0x08, static_cast<uint32_t>(ax));
        w16(e + 0x0A, static_cast<uint32_t>(ay));
        w16(e + 0x0E, static_cast<uint32_t>(h));
        w16(e + 0x10, static_cast<uint32_t>(w));
        w32(dr::kImageSlotIndex, slot);
    }
    void copies(uint32_t slot, uint32_t count, const std::vector<std::pair<int32_t, int32_t>>& at) {
        for (size_t i = 0; i < at.size(); ++i) {
            const uint32_t e = sr::kObjectScreenList + 96 * slot + 12 * static_cast<uint32_t>(i);
            w32(e, static_cast<uint32_t>(at[i].first));
            w32(e + 4, static_cast<uint32_t>(at[i].second));
        }
        w8(sr::kObjectScreenCount + slot, count);
    }
    void args(testkit::ContextBuilder& ctx, const Blit& b) {
        ctx.arg(0, dr::kDisplayListPointer).arg(1, b.x).arg(2, b.y).arg(3, b.sx).arg(4, b.sy);
        ctx.arg(5, b.mode).arg(6, b.mirror_x).arg(7, b.mirror_y);
    }
    std::vector<Cmd> blit(const Blit& b) {
        testkit::ContextBuilder ctx = context();
        args(ctx, b);
        bmk::translated::sprite_blit(rdram_, ctx);
        return commands();
    }
    int32_t caller_word(unsigned n) const { return static_cast<int32_t>(r32(kTestStack + 0x10 + 4 * (n - 4))); }
    // Whether the call's wide-screen widening is still on: the hook scales a bound only then.
    bool widening_on() {
        testkit::ContextBuilder ctx = context();
        ctx.reg(24, 320);
        hooks::expand_scale_x(rdram_, ctx, 24);
        const bool on = ctx->t8 == 920;
        hooks::expand_scissor_reset(rdram_, ctx);
        return on;
    }
    // Span bounds the fakes answer, and the (rows, first row) they were asked for.
    void fake_spans(uint32_t left, uint32_t right) {
        fakes.add(kSpanMin, [left](uint8_t*, DedaraContext* ctx) { ctx->v0 = left; });
        fakes.add(kSpanMax, [right](uint8_t*, DedaraContext* ctx) { ctx->v0 = right; });
    }
    std::vector<std::pair<int64_t, int64_t>> span_args(uint32_t vram) const {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& c : fakes.calls_to(vram)) out.emplace_back(c.a0, c.a1);
        return out;
    }
};

// --- Modes ----------------------------------------------------------------------------------

constexpr Cmd kTwoCycle{0xBA001402u, 0x00100000u};
constexpr Cmd kRenderPassBlend{0xB900031Du, 0x0C184240u};
constexpr Cmd kRenderBlend{0xB900031Du, 0x00504240u};
constexpr Cmd kPrimB0{0xFA000100u, 0x7F7F7FB0u};
constexpr Cmd kCombinePrimAlpha{0xFCFFA7FFu, 0xFFFCFE38u};

struct ModeRow {
    uint32_t mode_word;
    std::vector<Cmd> head;
    std::vector<Cmd> tiles;  // the tile head, for an 8 x 4 image
    std::vector<uint8_t> strip;
    uint32_t tile;
    std::vector<Cmd> closing;
};

TEST_F(SpriteBlitTest, EachModeWritesItsHeadTilesStripAndClosing) {
    const std::vector<Cmd> head0 = {kTwoCycle, {0xFCFFFE6Au, 0xF5FCF438u}, kRenderPassBlend};
    const std::vector<Cmd> tiles_i = {{0xF5900000u, 0x01080200u}, {0xF5880200u, 0x03080200u}};
    const std::vector<Cmd> tiles_default = {{0xF5900154u, 0x01080200u}, {0xF5880354u, 0x03080200u}};
    const std::vector<uint8_t> path_a = {0xF2, 0xF2, 0xFD, 0xF3, 0xE6, 0xE4, 0xB3, 0xB2, 0xE7};
    const std::vector<uint8_t> path_b = {0xF2, 0xF2, 0xFD, 0xF3, 0xFD, 0xF3, 0xE6, 0xE7, 0xE4, 0xB3, 0xB2, 0xE7};
    const std::vector<uint8_t> path_b8 = {0xF2, 0xF2, 0xFD, 0xF3, 0xE6, 0xE7, 0xE4, 0xB3, 0xB2, 0xE7};
    const Cmd convert{0xBA000903u, 0x00000C00u}, compare_off{0xB9000002u, 0}, one_cycle{0xBA001402u, 0};
    const std::vector<Cmd> close2 = {convert, compare_off}, close3 = {convert, compare_off, one_cycle};
    const ModeRow rows[] = {
        {0, head0, tiles_default, path_b, 2, close3},
        {1, {{0xFCF517EAu, 0xFF2FFFFFu}, kRenderBlend, kPrimB0}, tiles_i, path_a, 3, close2},
        {2, {kTwoCycle, kCombinePrimAlpha, kRenderPassBlend, kPrimB0}, tiles_default, path_b, 2, close3},
        {3,
         {kTwoCycle, kCombinePrimAlpha, kRenderPassBlend, {0xBA000402u, 0x20u}, {0xF8000000u, 0xFFu}, kPrimB0},
         tiles_default, path_b, 2,
         {convert, compare_off, {0xBA000402u, 0x30u}, one_cycle}},
        {4, head0, tiles_default, path_b, 2, close2},
        {5, {kTwoCycle, {0xFC3133FFu, 0x5FFEDA38u}, kRenderPassBlend}, tiles_i, path_a, 3, close3},
        {6, head0, tiles_default, path_b, 2, close2},
        {7, {{0xFC30FE61u, 0x55FEF379u}, kRenderBlend},
         {{0xF5700000u, 0x01080200u}, {0xF5680200u, 0x03080200u}}, path_a, 3, close2},
        {8, {{0xFCFFFFFFu, 0xFFFCF279u}, {0xB900031Du, 0x0F0A4000u}},
         {{0xB9000002u, 1}, {0xF9000000u, 0x7Fu}, {0xF5900154u, 0x01080200u}}, path_b8, 2, close2},
        {200, head0, tiles_default, path_b, 2, close2},
        {0x105, {kTwoCycle, {0xFC3133FFu, 0x5FFEDA38u}, kRenderPassBlend}, tiles_i, path_a, 3, close3},
    };
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(row.mode_word);
        set_parity(0);
        image(3, 8, 4);
        w16(sr::kBlitPrimAlpha, 0x1B0);
        Blit b;
        b.mode = row.mode_word;
        const std::vector<Cmd> c = blit(b);
        const std::vector<Cmd> colour_tiles = {{0xF5100000u, 0x00080200u}, {0xF5100400u, 0x02080200u}};
        size_t at = 0;
        auto take = [&](size_t n) { return std::vector<Cmd>(c.begin() + at, c.begin() + std::min(c.size(), at + n)); };
        ASSERT_EQ(c.size(), row.head.size() + 2 + row.tiles.size() + row.strip.size() + row.closing.size());
        EXPECT_EQ(take(row.head.size()), row.head);
        at += row.head.size();
        EXPECT_EQ(take(2), colour_tiles);
        at += 2;
        EXPECT_EQ(take(row.tiles.size()), row.tiles);
        at += row.tiles.size();
        EXPECT_EQ(opcodes(c, at, at + row.strip.size()), row.strip);
        ASSERT_EQ(rects(c).size(), 1u);
        EXPECT_EQ(rects(c)[0].tile, row.tile);
        at += row.strip.size();
        EXPECT_EQ(take(row.closing.size()), row.closing);
    }
}

TEST_F(SpriteBlitTest, ModeOneDividesTheCallersVerticalScaleAndSetsThePrimitiveAlpha) {
    struct Row {
        int32_t sy;
        uint32_t alpha_word;
        int32_t third;
        uint32_t prim;
    };
    const Row rows[] = {{0x1000, 0x1B0, 0x555, 0x7F7F7FB0u}, {-0x1000, 0xFFFF, -0x555, 0x7F7F7FFFu},
                        {0x3000, 0, 0x1000, 0x7F7F7F00u}};
    for (const Row& r : rows) {
        set_parity(0);
        image(3, 8, 4);
        w16(sr::kBlitPrimAlpha, r.alpha_word);
        Blit b;
        b.mode = 1;
        b.sy = r.sy;
        b.y = 200 * kPx;
        const std::vector<Cmd> c = blit(b);
        EXPECT_EQ(caller_word(4), r.third);
        ASSERT_GE(c.size(), 3u);
        EXPECT_EQ(c[2], (Cmd{0xFA000100u, r.prim}));
        // The vertical step follows the third.
        EXPECT_EQ(with_op(c, 0xB2)[0].w1 & 0xFFFF, static_cast<uint32_t>(0x400000 / r.third) & 0xFFFF);
    }
}

// A reduced vertical scale of 0 would divide by zero in the vertical step: the call ends
// as for a zero scale.
TEST_F(SpriteBlitTest, ModeOneWithAScaleThatReducesToZeroDrawsNothing) {
    for (int32_t sy : {1, 2, -1, -2}) {
        set_parity(0);
        image(3, 8, 4);
        Blit b;
        b.mode = 1;
        b.sy = sy;
        EXPECT_TRUE(blit(b).empty()) << sy;
        EXPECT_EQ(pointer(), buffer_start(0));
        EXPECT_EQ(caller_word(4), 0);
    }
}

using SpriteBlitDeathTest = SpriteBlitTest;

// The row count divides by the bytes of a row: a width of 0 stops the program at the
// mode's trap, after the head has written its commands but before anything is committed.
TEST_F(SpriteBlitDeathTest, ZeroWidthBreaksAtTheModesDivision) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "0x8001F1C4"}, {1, "0x8001F114"}, {7, "0x8001F114"}, {8, "0x8001F174"}, {200, "0x8001F1C4"}};
    for (const auto& [mode, address] : cases) {
        image(3, 0, 4);
        Blit b;
        b.mode = mode;
        EXPECT_EXIT(
            {
                dup2(2, 1);
                blit(b);
            },
            testing::ExitedWithCode(1), std::string("Encountered break at original vram ") + address);
    }
}

// --- Strip sizes ----------------------------------------------------------------------------

TEST_F(SpriteBlitTest, RowsPerStripFillTextureMemoryLeavingTwoSpareRows) {
    struct Row {
        uint32_t mode;
        int32_t w, h;
        int32_t rows;  // 0: the call ends in the head
    };
    const Row table[] = {
        {0, 32, 100, 40}, {1, 32, 400, 126}, {8, 33, 100, 38}, {0, 33, 100, 36}, {0, 340, 5, 2},
        {0, 341, 5, 0},   {8, 340, 5, 2},    {8, 341, 5, 0},   {1, 1024, 5, 2},  {7, 1025, 5, 0},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " width " << r.w);
        set_parity(0);
        image(3, r.w, r.h);
        Blit b;
        b.mode = r.mode;
        b.x = 0;
        b.y = 20 * kPx;
        const std::vector<Cmd> c = blit(b);
        if (r.rows == 0) {
            EXPECT_TRUE(c.empty());
            EXPECT_EQ(pointer(), buffer_start(0));
            continue;
        }
        const std::vector<Cmd> sizes = with_op(c, 0xF2);
        const int32_t strips = (r.h + r.rows - 1) / r.rows;
        ASSERT_EQ(sizes.size(), 2u * strips);
        // Full strips cover rows + 1 rows (lower-right t = 4 x rows); the last covers the rest.
        if (strips > 1) {
            EXPECT_EQ(sizes[0].w1 & 0xFFF, static_cast<uint32_t>(4 * r.rows));
        }
        EXPECT_EQ(sizes.back().w1 & 0xFFF, static_cast<uint32_t>(4 * (r.h - (strips - 1) * r.rows - 1)));
    }
}

TEST_F(SpriteBlitTest, ImageWithoutRowsCommitsItsSetUpAndClosingOnly) {
    image(3, 32, 0);
    const std::vector<Cmd> c = blit(Blit{});
    EXPECT_EQ(opcodes(c), (std::vector<uint8_t>{0xBA, 0xFC, 0xB9, 0xF5, 0xF5, 0xF5, 0xF5, 0xBA, 0xB9, 0xBA}));
}

// --- Placement ------------------------------------------------------------------------------

TEST_F(SpriteBlitTest, AnchorsScalesAndMirrorsPlaceTheImage) {
    struct Row {
        const char* name;
        uint32_t mode, mirror_x, mirror_y;
        int32_t w, h, ax, ay, x, y;
        Rect want;  // step word checked separately
    };
    const Row table[] = {
        // Mirrored about column 10 of 40: the left edge 30 columns left of x, s from the last column.
        {"mirror x, mode 7", 7, 1, 0, 40, 30, 10, 0, 100 * kPx, 130 * kPx, {440, 520, 3, 280, 400, 1248, 0, 0}},
        // Modes that load both planes place the anchor 1/4096 pixel to the left.
        {"mirror x, mode 0", 0, 1, 0, 40, 30, 10, 0, 100 * kPx, 130 * kPx, {439, 520, 2, 279, 400, 1248, 0, 0}},
        {"plain, mode 0", 0, 0, 0, 40, 30, 10, 0, 100 * kPx, 130 * kPx, {519, 520, 2, 359, 400, 0, 0, 0}},
        {"mirror x 2 is plain", 0, 2, 0, 40, 30, 10, 0, 100 * kPx, 130 * kPx, {519, 520, 2, 359, 400, 0, 0, 0}},
        // Row 5 from the bottom at y: unmirrored the top lies 25 rows above y, mirrored 5.
        {"plain y", 7, 0, 0, 40, 30, 0, 5, 0, 200 * kPx, {160, 820, 3, 0, 700, 0, 0, 0}},
        {"mirror y", 7, 0, 1, 40, 30, 0, 5, 0, 200 * kPx, {160, 896, 3, 0, 780, 0, 992, 0}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        set_parity(0);
        image(3, r.w, r.h, r.ax, r.ay);
        Blit b;
        b.mode = r.mode;
        b.mirror_x = r.mirror_x;
        b.mirror_y = r.mirror_y;
        b.x = r.x;
        b.y = r.y;
        const std::vector<Rect> got = rects(blit(b));
        ASSERT_EQ(got.size(), 1u);
        const Rect& g = got[0];
        EXPECT_EQ(g.xh, r.want.xh);
        EXPECT_EQ(g.yh, r.want.yh);
        EXPECT_EQ(g.tile, r.want.tile);
        EXPECT_EQ(g.xl, r.want.xl);
        EXPECT_EQ(g.yl, r.want.yl);
        EXPECT_EQ(g.s, r.want.s);
        EXPECT_EQ(g.t, r.want.t);
        const uint32_t dsdx = r.mirror_x == 1 ? 0xFC00u : 0x0400u, dtdy = r.mirror_y == 1 ? 0xFC00u : 0x0400u;
        EXPECT_EQ(g.step, dsdx << 16 | dtdy);
    }
}

// --- Bounds ---------------------------------------------------------------------------------

TEST_F(SpriteBlitTest, HeadBoundsEndTheCallWithoutCommitting) {
    struct Row {
        const char* name;
        int32_t w, h, x, y;
        bool expand;
        bool committed;
        bool widening_left_on;  // only the far-right return skips the marking step
    };
    const Row table[] = {
        {"left 1280", 8, 4, 1280 * kPx, 100 * kPx, false, true, false},
        {"left 1281", 8, 4, 1281 * kPx, 100 * kPx, false, false, false},
        {"left 1281 widened", 8, 4, 961 * kPx, 100 * kPx, true, false, true},
        {"left 1280 widened", 8, 4, 960 * kPx, 100 * kPx, true, true, false},
        {"top 960", 8, 4, 0, 964 * kPx, false, true, false},
        {"top 961", 8, 4, 0, 965 * kPx, true, false, false},
        {"top -4095 is 0", 8, 4, 0, 4 * kPx - 4095, false, true, false},
        // Three image widths right of the left edge, truncated to whole pixels.
        {"right edge within a pixel of 0", 8, 4, -25 * kPx + 1, 100 * kPx, false, true, false},
        {"right edge a pixel left of 0", 8, 4, -25 * kPx, 100 * kPx, false, false, false},
        {"bottom row at 0", 8, 4, 0, -506 * kPx, false, true, false},   // 510 rows loaded from -510
        {"bottom row above 0", 8, 4, 0, -507 * kPx, false, false, false},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        set_parity(0);
        g_aspect = r.expand ? hooks::kAspectExpand : 0;
        image(3, r.w, r.h);
        Blit b;
        b.mode = 7;
        b.x = r.x;
        b.y = r.y;
        blit(b);
        EXPECT_EQ(pointer() != buffer_start(0), r.committed);
        EXPECT_EQ(widening_on(), r.widening_left_on);
    }
}

TEST_F(SpriteBlitTest, ZeroScalesDrawNothing) {
    for (const auto& [sx, sy] : {std::pair{0, kOne}, std::pair{kOne, 0}}) {
        set_parity(0);
        image(3, 8, 4);
        w32(buffer_start(0), 0x12345678u);
        Blit b;
        b.sx = sx;
        b.sy = sy;
        blit(b);
        EXPECT_EQ(pointer(), buffer_start(0));
        EXPECT_EQ(r32(buffer_start(0)), 0x12345678u);  // nothing written after the pointer either
    }
}

TEST_F(SpriteBlitTest, StripsOutsideTheScreenAreLoadedButNotDrawn) {
    struct Row {
        const char* name;
        int32_t w;
        int32_t left_px, top_px;
        uint32_t view;
        bool expand;
        bool drawn;
    };
    const Row table[] = {
        {"inside", 100, 0, 0, 0, false, true},
        {"top 239", 8, 0, 239, 0, false, true},
        {"top 240", 8, 0, 240, 0, false, false},
        {"left 319", 8, 319, 0, 0, false, true},
        {"left 320", 8, 320, 0, 0, false, false},
        {"left -299", 100, -299, 0, 0, false, true},
        {"left -300", 100, -300, 0, 0, false, false},
        {"top -299", 8, 0, -299, 0, false, true},
        {"top -300", 8, 0, -300, 0, false, false},
        {"front end bottom 479", 8, 0, 479, 1, false, true},
        {"front end right 640", 8, 640, 0, 1, false, false},
        {"widened 600", 8, 600, 0, 0, true, true},
        {"widened 919", 8, 919, 0, 0, true, true},
        {"widened 920", 8, 920, 0, 0, true, false},
        {"widened front end 1280", 8, 1280, 0, 1, true, true},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        set_parity(0);
        g_aspect = r.expand ? hooks::kAspectExpand : 0;
        w8(dr::kViewContext, r.view);
        image(3, r.w, 4);
        Blit b;
        b.mode = 7;
        b.x = (r.left_px - (r.expand ? 320 : 0)) * kPx;
        b.y = (r.top_px + 4) * kPx;
        const std::vector<Cmd> c = blit(b);
        EXPECT_EQ(with_op(c, 0xFD).size(), 1u);  // loaded either way
        EXPECT_EQ(rects(c).size(), r.drawn ? 1u : 0u);
        EXPECT_EQ(with_op(c, 0xE7).size(), 1u);  // and closed with its pipe sync
    }
}

// --- Strip loop -----------------------------------------------------------------------------

// 25 rows of 100 texels in mode 0: 10 rows per strip, three strips, the last of 5 rows.
TEST_F(SpriteBlitTest, StripLoopTakesRowsTopDownOrBottomUpAndTrimsTheLastStrip) {
    struct Strip {
        int64_t span_rows, first_row;
        uint32_t lrt, yl, yh, t;
    };
    struct Row {
        uint32_t mirror_y;
        std::vector<Strip> strips;
    };
    // The image's top lies at 100 pixels (anchor row 25 at y = 100); the short strip of the
    // mirrored image is taken off the next top with the 0xFFF the flip adds.
    const Row table[] = {
        {0, {{10, 0, 40, 400, 440, 0}, {10, 10, 40, 440, 480, 0}, {5, 20, 16, 480, 500, 0}}},
        {1, {{5, 20, 16, 400, 416, 192}, {10, 10, 40, 416, 456, 352}, {10, 0, 40, 456, 496, 352}}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.mirror_y);
        set_parity(0);
        fakes.reset();
        fakes.clear_calls();
        fake_spans(5, 97);
        image(0, 100, 25, 0, r.mirror_y ? 0 : 25);
        Blit b;
        b.mirror_y = r.mirror_y;
        const std::vector<Cmd> c = blit(b);
        const std::vector<std::pair<int64_t, int64_t>> mins = span_args(kSpanMin), maxes = span_args(kSpanMax);
        ASSERT_EQ(mins.size(), 3u);
        EXPECT_EQ(maxes, mins);
        const std::vector<Cmd> sizes = with_op(c, 0xF2), images = with_op(c, 0xFD);
        const std::vector<Rect> got = rects(c);
        ASSERT_EQ(got.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const Strip& s = r.strips[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(mins[i], std::make_pair(s.span_rows, s.first_row));
            // Right bound 97 of 100 trims 3 columns: both render tiles end at column 97.
            EXPECT_EQ(sizes[2 * i], (Cmd{0xF2000000u, 0x02000000u | (4 * 97) << 12 | s.lrt}));
            EXPECT_EQ(sizes[2 * i + 1], (Cmd{0xF2000000u, 0x03000000u | (4 * 97) << 12 | s.lrt}));
            const uint32_t first = static_cast<uint32_t>(s.first_row);
            EXPECT_EQ(images[2 * i].w1, (kColourPlane & 0x1FFFFFFF) + 200 * first);
            EXPECT_EQ(images[2 * i + 1].w1, (kAlphaPlane & 0x1FFFFFFF) + 104 * first);
            EXPECT_EQ(got[i].yl, s.yl);
            EXPECT_EQ(got[i].yh, s.yh);
            EXPECT_EQ(got[i].t, s.t);
            // Left bound 5: the span starts a column earlier, at column 4.
            EXPECT_EQ(got[i].xl, 400u + 16u - 1u);  // the anchor's 1/4096 pixel to the left
            EXPECT_EQ(got[i].s, 4u * 32u);
        }
    }
}

TEST_F(SpriteBlitTest, SpanBoundsNarrowTheRenderTiles) {
    struct Row {
        uint32_t slot, left, right;
        uint32_t lrs;
        uint32_t xl;  // 10.2, left edge at 100 pixels
        uint32_t s;
    };
    const Row table[] = {
        {0, 0, 64, 4 * 63, 399, 0},      // right bound at the width: nothing cut on the right
        {0, 0, 80, 4 * 63, 399, 0},      // beyond it: nothing either
        {1, 5, 54, 4 * 54, 415, 128},   // 10 columns cut on the right, 4 on the left
        {1, 0, 0, 0, 399, 0},            // no content: the tiles shrink to column 0
        {2, 5, 54, 4 * 63, 399, 0},      // other images are not trimmed
    };
    for (const Row& r : table) {
        SCOPED_TRACE(testing::Message() << r.slot << " " << r.left << " " << r.right);
        set_parity(0);
        fakes.reset();
        fakes.clear_calls();
        fake_spans(r.left, r.right);
        image(r.slot, 64, 16, 0, 16);
        const std::vector<Cmd> c = blit(Blit{});
        EXPECT_EQ(fakes.count(kSpanMin), r.slot < 2 ? 1u : 0u);
        const std::vector<Cmd> sizes = with_op(c, 0xF2);
        ASSERT_EQ(sizes.size(), 2u);
        EXPECT_EQ((sizes[0].w1 >> 12) & 0xFFF, r.lrs);
        ASSERT_EQ(rects(c).size(), 1u);
        EXPECT_EQ(rects(c)[0].xl, r.xl);
        EXPECT_EQ(rects(c)[0].s, r.s);
    }
}

// The span routines real, over the bounds the image decoder leaves for image 1: the
// strip's smallest left and largest right bound narrow it.
TEST_F(SpriteBlitTest, SpanTableOfTheImageNarrowsEachStrip) {
    // 64 x 20 in mode 0: 18 rows per strip, two strips (18 and 2 rows).
    image(1, 64, 20, 0, 20);
    for (uint32_t row = 0; row < 20; ++row) {
        const uint32_t left = row < 18 ? 10 + row : 3, right = row < 18 ? 40 + row : 60;
        w16(sr::kSpanTable + 1024 + 4 * row, left);
        w16(sr::kSpanTable + 1024 + 4 * row + 2, right);
    }
    w16(sr::kSpanTable + 1024 + 4 * 20, 0);  // the row after the image is not read
    w16(sr::kSpanTable + 1024 + 4 * 20 + 2, 64);
    const std::vector<Cmd> c = blit(Blit{});
    const std::vector<Cmd> sizes = with_op(c, 0xF2);
    const std::vector<Rect> got = rects(c);
    ASSERT_EQ(sizes.size(), 4u);
    ASSERT_EQ(got.size(), 2u);
    // First strip: columns 10 to 57 (right bound 57 leaves 7 columns), drawn from column 9.
    EXPECT_EQ((sizes[0].w1 >> 12) & 0xFFF, 4u * 57u);
    EXPECT_EQ(got[0].s, 9u * 32u);
    // Second strip: left bound 3, right bound 60.
    EXPECT_EQ((sizes[2].w1 >> 12) & 0xFFF, 4u * 60u);
    EXPECT_EQ(got[1].s, 2u * 32u);
}

// A scaled strip's first row starts part-way into a texel: its phase is added to t.
TEST_F(SpriteBlitTest, ScaledStripsCarryTheirSubTexelPhase) {
    struct Row {
        int32_t top;
        uint32_t mirror_y;
        int32_t sy;
        uint32_t t;
    };
    const Row table[] = {
        {0x12800, 0, 0x800, 16},  {0x12000, 0, 0x800, 32},  {0x12C00, 0, 0x800, 8},
        {0x12800, 0, 0x1000, 0},  {0x12800, 1, 0x800, 160 - 16}, {0x12000, 1, 0x800, 160 - 32},
        {0x12C00, 1, 0x800, 160 - 8},
        // Above the screen the clipped rows move t too: (-4 x 2048) >> 7 = -64.
        {-0x1800, 0, 0x800, 48 + 64},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(testing::Message() << std::hex << r.top << " " << r.mirror_y << " " << r.sy);
        set_parity(0);
        // 4 rows of 8 texels in mode 7: one strip whose top lies at y (mirrored: anchor 0).
        image(3, 8, 4, 0, r.mirror_y ? 0 : 4);
        Blit b;
        b.mode = 7;
        b.x = 0;
        b.y = r.top;
        b.sy = r.sy;
        b.mirror_y = r.mirror_y;
        const std::vector<Rect> got = rects(blit(b));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].t, r.t & 0xFFFF);
    }
}

// --- Loads ----------------------------------------------------------------------------------

TEST_F(SpriteBlitTest, LoadsCoverTheStripsRowsOfEachPlane) {
    // 20 texels in mode 0: 62 rows per strip, 63 loaded; the 8-bit rows are 24 bytes.
    image(3, 20, 100);
    const std::vector<Cmd> c = blit(Blit{});
    const std::vector<Cmd> loads = with_op(c, 0xF3), images = with_op(c, 0xFD);
    ASSERT_EQ(loads.size(), 4u);
    EXPECT_EQ(loads[0], (Cmd{0xF3000000u, 1259u << 12}));
    EXPECT_EQ(loads[1], (Cmd{0xF3000000u, 0x01000000u | 755u << 12}));
    EXPECT_EQ(images[0], (Cmd{0xFD100000u, kColourPlane & 0x1FFFFFFF}));
    EXPECT_EQ(images[1], (Cmd{0xFD900000u, kAlphaPlane & 0x1FFFFFFF}));
    EXPECT_EQ(images[2].w1, (kColourPlane & 0x1FFFFFFF) + 40 * 62);
    EXPECT_EQ(images[3].w1, (kAlphaPlane & 0x1FFFFFFF) + 24 * 62);
    EXPECT_EQ(loads[2], (Cmd{0xF3000000u, 1259u << 12}));
}

// --- Rectangles -----------------------------------------------------------------------------

TEST_F(SpriteBlitTest, RectanglesClipAtTheTopAndLeftByMovingTheirTexture) {
    struct Row {
        const char* name;
        int32_t x, y, sx;
        uint32_t mirror_x, mirror_y;
        Rect want;
    };
    constexpr int32_t kW = 64;
    const Row table[] = {
        {"on screen", 100 * kPx, 66 * kPx, kOne, 0, 0, {656, 264, 3, 400, 200, 0, 0, 0x04000400u}},
        {"clipped", -10 * kPx, 11 * kPx, kOne, 0, 0, {216, 44, 3, 0, 0, 320, 160, 0x04000400u}},
        {"clipped mirrored", -10 * kPx + kW * kPx, 11 * kPx, kOne, 1, 0, {216, 44, 3, 0, 0, 2016 - 320, 160, 0xFC000400u}},
        // xl0 = -3 with dsdx = 1000 rounds down, mirrored toward zero; scaled, so t gets 32.
        {"round down", -3072, 16 * kPx, 4194, 0, 0, {259, 64, 3, 0, 0, 24, 32, 0x03E80400u}},
        {"round to zero", -3072 + kW * 4194, 16 * kPx, 4194, 1, 0, {259, 64, 3, 0, 0, 2016 - 23, 32, 0xFC180400u}},
        // Flipped 10 pixels above the screen: the low half of dtdy multiplies unmirrored.
        {"flip y above", 0, -10 * kPx, kOne, 0, 1, {256, 20, 3, 0, 0, 0, (544 + 20160) & 0xFFFF, 0x0400FC00u}},
        {"flip both above", kW * kPx, -10 * kPx, kOne, 1, 1, {256, 20, 3, 0, 0, 2016, 544 + 320, 0xFC00FC00u}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        set_parity(0);
        image(3, kW, 16);
        Blit b;
        b.mode = 7;
        b.x = r.x;
        b.y = r.y;
        b.sx = r.sx;
        b.mirror_x = r.mirror_x;
        b.mirror_y = r.mirror_y;
        const std::vector<Rect> got = rects(blit(b));
        ASSERT_EQ(got.size(), 1u);
        const Rect& g = got[0];
        EXPECT_EQ(g.xh, r.want.xh);
        EXPECT_EQ(g.yh, r.want.yh);
        EXPECT_EQ(g.tile, r.want.tile);
        EXPECT_EQ(g.xl, r.want.xl);
        EXPECT_EQ(g.yl, r.want.yl);
        EXPECT_EQ(g.s, r.want.s);
        EXPECT_EQ(g.t, r.want.t);
        EXPECT_EQ(g.step, r.want.step);
    }
}

// --- Afterimage copies ----------------------------------------------------------------------

TEST_F(SpriteBlitTest, CopiesDrawEachStripOncePerPoint) {
    std::vector<std::pair<int32_t, int32_t>> at;
    for (int32_t i = 0; i < 8; ++i) at.emplace_back((20 + 30 * i) * kPx, (60 + 5 * i) * kPx);
    for (uint32_t count : {1u, 3u, 8u, 9u, 255u}) {
        SCOPED_TRACE(count);
        set_parity(0);
        // 100 x 15 in mode 0: 10 rows per strip, two strips; the anchor at the bottom-left.
        image(0, 100, 15, 0, 15);
        copies(0, count, at);
        fakes.reset();
        fakes.clear_calls();
        fake_spans(0, 100);
        const std::vector<Cmd> c = blit(Blit{});
        EXPECT_EQ(c[1], (Cmd{0xFCFFA7FFu, 0xFFFCFE38u}));
        const uint32_t drawn = std::min(count, 8u);
        const std::vector<Rect> got = rects(c);
        ASSERT_EQ(got.size(), 2 * drawn);
        for (uint32_t i = 0; i < drawn; ++i) {
            SCOPED_TRACE(i);
            // The copies keep their own x (no 1/4096 pixel shift); the second strip lies
            // 10 rows lower.
            const uint32_t x = 4 * (20 + 30 * i), y = 4 * (60 + 5 * i);
            EXPECT_EQ(got[i].xl, x);
            EXPECT_EQ(got[i].xh, x + 400);
            EXPECT_EQ(got[i].yl, y);
            EXPECT_EQ(got[i].yh, y + 40);
            EXPECT_EQ(got[drawn + i].yl, y + 40);
            EXPECT_EQ(got[drawn + i].yh, y + 60);  // the last strip's 5 rows
            EXPECT_EQ(got[i].tile, 2u);
        }
        // The list is committed through the caller's pointer word.
        EXPECT_EQ(pointer(), buffer_start(0) + 8 * static_cast<uint32_t>(c.size()));
        EXPECT_EQ(r32(kTestStack), dr::kDisplayListPointer);
    }

    // Scaled by half, each point carries the t phase of its own top (half a row: 16, three
    // quarters: 8) where the single rectangle at a whole row has 32; flipped, all negated.
    for (uint32_t mirror_y : {0u, 1u}) {
        SCOPED_TRACE(mirror_y);
        Blit b;
        b.sy = 0x800;
        b.mirror_y = mirror_y;
        set_parity(0);
        image(0, 100, 15, 0, mirror_y ? 0 : 15);
        copies(0, 0, {});
        fakes.reset();
        fake_spans(0, 100);
        const std::vector<Rect> single = rects(blit(b));
        ASSERT_FALSE(single.empty());
        set_parity(0);
        copies(0, 2, {{20 * kPx, 60 * kPx + 0x800}, {50 * kPx, 65 * kPx + 0xC00}});
        const std::vector<Rect> got = rects(blit(b));
        ASSERT_GE(got.size(), 2u);
        const int32_t sign = mirror_y ? -1 : 1;
        const int32_t base = static_cast<int32_t>(single[0].t) - sign * 32;
        EXPECT_EQ(got[0].t, static_cast<uint32_t>(base + sign * 16) & 0xFFFF);
        EXPECT_EQ(got[1].t, static_cast<uint32_t>(base + sign * 8) & 0xFFFF);
    }
}

TEST_F(SpriteBlitTest, CopiesAreIgnoredOutsideTheirPathAndImages) {
    struct Row {
        int32_t slot;
        uint32_t mode;
        Cmd combine;  // mode 0's: the head tests the index only against 2
    };
    constexpr Cmd kCombineDefault{0xFCFFFE6Au, 0xF5FCF438u};
    for (const Row& r : {Row{0, 7, {}}, Row{2, 0, kCombineDefault}, Row{-1, 0, kCombinePrimAlpha}}) {
        SCOPED_TRACE(r.slot);
        set_parity(0);
        image(static_cast<uint32_t>(r.slot), 100, 5, 0, 5);
        copies(static_cast<uint32_t>(r.slot), 3, {{0, 0}, {0, 0}, {0, 0}});
        Blit b;
        b.mode = r.mode;
        const std::vector<Cmd> c = blit(b);
        ASSERT_EQ(rects(c).size(), 1u);
        EXPECT_EQ(rects(c)[0].yl, 4u * 100u);
        if (r.mode == 0) {
            EXPECT_EQ(c[1], r.combine);
        }
    }
}

// --- Wide screen ----------------------------------------------------------------------------

TEST_F(SpriteBlitTest, WideScreenMarksOnlyTheRectanglesTheCallCommitted) {
    g_aspect = hooks::kAspectExpand;
    // A rectangle another routine wrote before the call.
    w32(buffer_start(0), 0xE4000000u);
    w32(buffer_start(0) + 4, 0x02000000u);
    w32(dr::kDisplayListPointer, buffer_start(0) + 8);
    // Two strips with two copies each, the copies left where they are.
    image(0, 100, 15, 0, 15);
    copies(0, 2, {{10 * kPx, 60 * kPx}, {40 * kPx, 60 * kPx}});
    blit(Blit{});
    const std::vector<Cmd> c = commands();
    EXPECT_EQ(c[0].w1, 0x02000000u);
    const std::vector<Rect> got = rects(std::vector<Cmd>(c.begin() + 1, c.end()));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].xl, 40u);
    EXPECT_EQ(got[1].xl, 160u);
    for (size_t i = 1; i < c.size(); ++i) {
        if (op(c[i]) == 0xE4) {
            EXPECT_EQ(c[i].w1 & 0xC0000000u, 0xC0000000u) << i;
        }
        if (op(c[i]) == 0xB3 || op(c[i]) == 0xB2) {
            EXPECT_EQ(c[i].w1 & 0xC0000000u, 0u) << i;
        }
    }
    EXPECT_FALSE(widening_on());

    // Without the setting nothing is marked and nothing moves.
    g_aspect = 0;
    set_parity(0);
    blit(Blit{});
    for (const Rect& r : rects(commands())) EXPECT_EQ(r.tile & 0xC0u, 0u);
}

// --- Entries --------------------------------------------------------------------------------

// The state the head leaves for a 25 x 100 image in mode 0 (10 rows per strip, three
// strips) whose top-left lies at (50, 75) pixels, as the later entries find it.
class SpriteBlitEntryTest : public SpriteBlitTest {
protected:
    static constexpr int32_t kLeft = 50 * kPx, kTop = 75 * kPx;

    void SetUp() override {
        SpriteBlitTest::SetUp();
        image(3, 100, 25);
        Blit b;
        b.x = kLeft + 1;
        b.y = kTop + 25 * kPx;
        whole = blit(b);
        for (uint32_t a = buffer_start(0); a < buffer_start(0) + 0x1000; a += 4) w32(a, 0);
    }
    void frame_word(int64_t off, uint32_t v) { w32(kFrameSp + static_cast<uint32_t>(off), v); }
    // The caller's arguments, the save area and the head's words.
    testkit::ContextBuilder head_state(size_t written) {
        set_parity(0);
        testkit::ContextBuilder ctx(rdram_, kFrameSp);
        w32(kTestStack, dr::kDisplayListPointer);
        w32(kTestStack + 0x10, kOne);
        w32(kTestStack + 0x14, 0);
        w32(kTestStack + 0x18, 0);
        w32(kTestStack + 0x1C, 0);
        dedara::sd(rdram_, kFrameSp + bf::kSaveF20, 0x1111222233334444ull);
        dedara::sd(rdram_, kFrameSp + bf::kSaveF22, 0x5555666677778888ull);
        for (uint32_t i = 0; i < 8; ++i) frame_word(bf::kSaveS0 + 4 * i, 0x10000000u + i);
        frame_word(bf::kSaveFp, 0x20000000u);
        frame_word(bf::kSaveRa, 0x30000000u);
        frame_word(bf::kRowsPerStrip, 10);
        frame_word(bf::kImageWidth, 100);
        frame_word(bf::kStripCount, 3);
        frame_word(bf::kYTopFx, kTop);
        frame_word(bf::kXLeftFx, kLeft);
        frame_word(bf::kTStart, 0);
        frame_word(bf::kYStep, kOne);
        frame_word(bf::kSStart, 0);
        frame_word(bf::kXStep, kOne);
        frame_word(bf::kMirrorYWord, 0);
        frame_word(bf::kModeWord, 0);
        ctx.reg(16, static_cast<int32_t>(buffer_start(0) + 8 * static_cast<uint32_t>(written)));
        ctx.reg(6, 100).reg(7, 0).reg(8, 3).reg(9, 30).reg(10, 75).reg(11, 3).reg(12, 50).reg(13, kLeft);
        ctx.reg(30, kOne);
        return ctx;
    }
    // ... and those the strip-loop start adds.
    void loop_state(testkit::ContextBuilder& ctx) {
        frame_word(bf::kStripIndex, 0);
        frame_word(bf::kStripRowsX4, 40);
        frame_word(bf::kRowsLoaded, 11);
        frame_word(bf::kTotalRows, 30);
        frame_word(bf::kStripHeightFx, 10 * kPx);
        frame_word(bf::kXLeftInt, 50);
        ctx.reg(3, 3).arg_float(20, 32.0f).arg_float(22, 4096.0f);
    }
    // Runs `entry` and checks that it writes the rest of the whole call's list, commits it
    // and returns with the caller's registers.
    void expect_rest(dedara::Func* entry, testkit::ContextBuilder& ctx, size_t written) {
        entry(rdram_, ctx);
        const std::vector<Cmd> c = commands();
        ASSERT_EQ(c.size(), whole.size());
        EXPECT_EQ(std::vector<Cmd>(c.begin() + written, c.end()), std::vector<Cmd>(whole.begin() + written, whole.end()));
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
        for (int i = 0; i < 8; ++i) EXPECT_EQ(ctx->gpr[16 + i], 0x10000000 + i);
        EXPECT_EQ(ctx->fp, 0x20000000);
        EXPECT_EQ(ctx->ra, 0x30000000);
        EXPECT_EQ(ctx->fpr[20].u64, 0x1111222233334444ull);
    }
    std::vector<Cmd> whole;
};

TEST_F(SpriteBlitEntryTest, TileHeadAndLoopHeadEntriesRunTheRestOfTheRoutine) {
    {
        testkit::ContextBuilder ctx = head_state(5);
        expect_rest(bmk::translated::func_8001F73C, ctx, 5);
    }
    {
        testkit::ContextBuilder ctx = head_state(7);
        loop_state(ctx);
        expect_rest(bmk::translated::func_8001F80C, ctx, 7);
    }
}

// The strip entry draws its strip, then goes on through the loop head's own entry.
TEST_F(SpriteBlitEntryTest, StripEntryDrawsItsStripAndLoopsBackThroughTheLoopHead) {
    testkit::ContextBuilder ctx = head_state(9);
    loop_state(ctx);
    frame_word(bf::kTBase, 0);
    frame_word(bf::kLastStripTrim, 0);
    frame_word(bf::kImageStripNumber, 1);
    ctx.reg(19, 0).reg(10, 75).reg(11, 0).reg(20, 0).reg(22, 0);
    fakes.add(0x80005B20u, [](uint8_t*, DedaraContext* c) { c->v0 = c->a0 & 0x1FFFFFFF; });
    expect_rest(bmk::translated::func_800201E4, ctx, 9);
    // The later strips' loads are made inside the call of the loop head's entry.
    std::vector<uint32_t> depths;
    for (const auto& call : fakes.calls_to(0x80005B20u)) depths.push_back(call.depth);
    EXPECT_EQ(depths, (std::vector<uint32_t>{1, 1, 2, 2, 2, 2}));
}

TEST_F(SpriteBlitEntryTest, StripEntriesLoadTheRowsTheFrameNames) {
    struct Row {
        dedara::Func* entry;
        uint32_t mode, w, rows_loaded, first_row;
        std::vector<Cmd> loads;
    };
    const uint32_t colour = kColourPlane & 0x1FFFFFFF, alpha = kAlphaPlane & 0x1FFFFFFF;
    const Row table[] = {
        {bmk::translated::func_800201E4, 0, 20, 9, 3,
         {{0xFD100000u, colour + 120}, {0xF3000000u, 179u << 12}, {0xFD900000u, alpha + 72},
          {0xF3000000u, 0x01000000u | 107u << 12}}},
        {bmk::translated::func_800201E4, 8, 100, 33, 0, {{0xFD100000u, colour}, {0xF3000000u, 2047u << 12}}},
        {bmk::translated::func_800201E4, 6, 13, 7, 2,
         {{0xFD100000u, colour + 52}, {0xF3000000u, 90u << 12}, {0xFD900000u, alpha + 32},
          {0xF3000000u, 0x01000000u | 55u << 12}}},
        {bmk::translated::func_8001FC8C, 7, 20, 9, 3, {{0xFD900000u, alpha + 72}, {0xF3000000u, 0x01000000u | 107u << 12}}},
        {bmk::translated::func_8001FC8C, 1, 4000, 9, 0, {{0xFD900000u, alpha}, {0xF3000000u, 0x01000000u | 2047u << 12}}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(testing::Message() << r.mode << " " << r.w);
        set_parity(0);
        testkit::ContextBuilder ctx = head_state(0);
        loop_state(ctx);
        frame_word(bf::kModeWord, r.mode);
        frame_word(bf::kImageWidth, r.w);
        frame_word(bf::kRowsLoaded, r.rows_loaded);
        frame_word(bf::kStripCount, 1);
        frame_word(bf::kImageStripNumber, 1);
        ctx.reg(19, r.first_row).reg(10, 300);  // below the screen: loads only
        r.entry(rdram_, ctx);
        const std::vector<Cmd> c = commands();
        ASSERT_GE(c.size(), r.loads.size());
        EXPECT_EQ(std::vector<Cmd>(c.begin(), c.begin() + r.loads.size()), r.loads);
        EXPECT_EQ(op(c[r.loads.size()]), 0xE6);
        EXPECT_TRUE(rects(c).empty());
    }
}

TEST_F(SpriteBlitTest, MainEntryKeepsTheCallersRegisters) {
    image(0, 100, 25, 0, 25);
    fake_spans(0, 100);
    testkit::ContextBuilder ctx = context();
    args(ctx, Blit{});
    for (int i = 16; i < 24; ++i) ctx.reg(i, 0x5000 + i);
    ctx.reg(30, 0x7777).ra(0x80001234u);
    ctx->fpr[20].u64 = 0x0102030405060708ull;
    ctx->fpr[22].u64 = 0x1112131415161718ull;
    bmk::translated::sprite_blit(rdram_, ctx);
    EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
    for (int i = 16; i < 24; ++i) EXPECT_EQ(ctx->gpr[i], 0x5000 + i);
    EXPECT_EQ(ctx->fp, 0x7777);
    EXPECT_EQ(ctx->ra, static_cast<int32_t>(0x80001234u));
    EXPECT_EQ(ctx->fpr[20].u64, 0x0102030405060708ull);
    EXPECT_EQ(ctx->fpr[22].u64, 0x1112131415161718ull);
}

// The routine and its seven entries in the resident section, the routine with its own size.
TEST(SpriteBlitRegistry, RoutineAndEntriesAreRegisteredWithTheirSizes) {
    const std::pair<uint32_t, const char*> rows[] = {
        {0x8001ECB4, "sprite_blit"},   {0x8001F618, "func_8001F618"}, {0x8001F670, "func_8001F670"},
        {0x8001F6C0, "func_8001F6C0"}, {0x8001F73C, "func_8001F73C"}, {0x8001F80C, "func_8001F80C"},
        {0x8001FC8C, "func_8001FC8C"}, {0x800201E4, "func_800201E4"},
    };
    const auto& span = bmk::translated::kSectionSpans[bmk::translated::kSectionResident];
    const auto list = dedara::build_function_list(bmk::translated::kSectionResident, span.ram, span.size);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto [vram, name] = rows[i];
        EXPECT_STREQ(dedara::registered_function_name(bmk::translated::kSectionResident, vram), name);
        const uint32_t next = i + 1 < std::size(rows) ? rows[i + 1].first : 0x80020ED8u;
        for (const auto& e : list) {
            if (e.offset == vram - span.ram) {
                EXPECT_EQ(e.rom_size, i == 0 ? 8740u : next - vram) << name;
            }
        }
    }
}

// --- Odd arguments and images ---------------------------------------------------------------

// Random calls: every command stays inside the frame's buffer, nothing around the frame or
// the caller's arguments changes, and the pointer is either kept or advanced in commands.
TEST_F(SpriteBlitTest, SeededRunOfOddCallsStaysInsideItsBufferAndFrame) {
    std::mt19937 rng(17);
    auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    const uint32_t other = buffer_start(1);
    const uint32_t guard_lo = kFrameSp - 0x200, guard_hi = kTestStack + 0x20;
    auto fill = [&](uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; a += 4) w32(a, 0xA5A5A5A5u ^ a);
    };
    auto intact = [&](uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; a += 4)
            if (r32(a) != (0xA5A5A5A5u ^ a)) return false;
        return true;
    };
    fill(other, other + kBufferSize);
    int committed = 0, overflowed = 0;
    const int32_t scales[] = {kOne, 0x800, 0x1800, -kOne, 1, 2, 3, 7, 0x20000, -0x555};
    for (int iteration = 0; iteration < 3000; ++iteration) {
        SCOPED_TRACE(iteration);
        fill(guard_lo, kFrameSp);
        fill(guard_hi, guard_hi + 0x100);
        const uint32_t slot = static_cast<uint32_t>(pick(0, 4));
        int32_t w = pick(0, 3) == 0 ? pick(-300, -8) : pick(1, 400);
        const int32_t h = pick(0, 9) == 0 ? pick(-50, 2000) : pick(0, 300);
        image(slot, w, h, pick(-100, 100), pick(-100, 100));
        copies(slot, pick(0, 2) == 0 ? static_cast<uint32_t>(pick(0, 255)) : 0,
               {{pick(-400, 400) * kPx, pick(-400, 400) * kPx}, {pick(-400, 400) * kPx, pick(-400, 400) * kPx}});
        for (uint32_t r = 0; r < 256; ++r) {
            w16(sr::kSpanTable + 1024 * (slot & 1) + 4 * r, static_cast<uint32_t>(pick(0, 320)));
            w16(sr::kSpanTable + 1024 * (slot & 1) + 4 * r + 2, static_cast<uint32_t>(pick(0, 420)));
        }
        w8(dr::kViewContext, static_cast<uint32_t>(pick(0, 2)));
        g_aspect = pick(0, 1);
        const uint32_t start = pick(0, 3) == 0 ? buffer_start(0) + kBufferSize - 8 * static_cast<uint32_t>(pick(0, 20))
                                               : buffer_start(0);
        w32(dr::kDisplayListPointer, start);
        Blit b;
        b.x = pick(-500, 1500) * kPx + pick(0, 4095);
        b.y = pick(-500, 1100) * kPx + pick(0, 4095);
        b.sx = scales[pick(0, 9)];
        b.sy = scales[pick(0, 9)];
        b.mode = pick(0, 3) == 0 ? static_cast<uint32_t>(pick(0, 255)) : static_cast<uint32_t>(pick(0, 8));
        b.mirror_x = static_cast<uint32_t>(pick(0, 2));
        b.mirror_y = static_cast<uint32_t>(pick(0, 2));
        testkit::ContextBuilder ctx = context();
        args(ctx, b);
        bmk::translated::sprite_blit(rdram_, ctx);
        ASSERT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
        const uint32_t end = pointer();
        ASSERT_TRUE(end == start || (end > start && (end - start) % 8 == 0));
        ASSERT_TRUE(intact(other, other + kBufferSize));
        ASSERT_TRUE(intact(guard_lo, kFrameSp));
        ASSERT_TRUE(intact(guard_hi, guard_hi + 0x100));
        if (end != start) ++committed;
        if (end - start > kBufferSize - (start - buffer_start(0))) ++overflowed;
    }
    // The run reaches the strip loop often, and runs past the buffer's end now and then.
    EXPECT_GT(committed, 500);
    EXPECT_GT(overflowed, 5);
}

}  // namespace
