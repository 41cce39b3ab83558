// A row of the effect table drawn as textured rectangles: the texture load, the culling,
// the colours, the alpha, the front end's doubled coordinates and the wide-screen marks
// (through the real hooks).
#include <utility>

#include "effects_fixture.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/hook_services.h"

namespace drawing_test {
namespace {

namespace hooks = bmk::translated::hooks;

constexpr uint32_t kPointProject = 0x8002DB68u;
constexpr uint32_t kDepthScale = 0x8002DC74u;
constexpr uint32_t kRecord10 = 0x8004CDC0u + 28 * 10;
constexpr uint32_t kImage = 0x80300000u;
constexpr uint32_t kRow = 1;
constexpr int32_t kUnit = 4096;  // one pixel in screen units

int32_t g_aspect = 0;
int32_t fake_aspect() { return g_aspect; }

uint32_t entry(uint32_t index) { return 0x80061428u + 320 * kRow + 16 * index; }

// One projected puff: the raw distance scale and the screen position in 1/65536 pixel.
struct Projection {
    uint32_t raw;
    int32_t x, y;
};

class SpriteNodeTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        hooks::reset_adjustments_for_tests();
        g_aspect = 0;
        hooks::HookServices s;
        s.aspect_ratio = &fake_aspect;
        hooks::set_hook_services(s);
        // Record 10: an 8 x 8 image anchored at its centre.
        w32(kRecord10 + 4, kImage);
        w16(kRecord10 + 8, 4);
        w16(kRecord10 + 10, 4);
        w16(kRecord10 + 12, 8);
        w16(kRecord10 + 14, 8);
        w16(kRecord10 + 16, 8);
        wf(dr::kFxColourSpan, 100.0f);
        wf(dr::kFxSizeSpan, 1e30f);  // no growth unless a test sets a span
        const uint8_t keys[9] = {10, 20, 30, 110, 20, 0, 210, 220, 230};
        for (uint32_t k = 0; k < 9; ++k) w8(dr::kFxColourKeys + k, keys[k]);
        wf(dr::kFxRowOrigins + 12 * kRow, 1.0f);
        wf(dr::kFxRowOrigins + 12 * kRow + 4, 2.0f);
        wf(dr::kFxRowOrigins + 12 * kRow + 8, 3.0f);
        fakes.add(kPointProject, [this](uint8_t*, DedaraContext* ctx) {
            points.push_back({dedara::fpr_s(ctx, 12), dedara::fpr_s(ctx, 14),
                              std::bit_cast<float>(static_cast<uint32_t>(ctx->a2))});
            // The entry's x offset is its index: the point's x tells which puff this is.
            next_projection = static_cast<std::size_t>(dedara::fpr_s(ctx, 12) - 1.0f);
            w32(static_cast<uint32_t>(ctx->a3), projections[next_projection].raw);
            // The argument registers are the callee's to change, as the real projection does.
            dedara::fpr_s(ctx, 12) = -77.0f;
            dedara::fpr_s(ctx, 14) = -78.0f;
            ctx->a2 = 0;
        });
        fakes.add(kDepthScale, [this](uint8_t* rd, DedaraContext* ctx) {
            depth_points.push_back({dedara::fpr_s(ctx, 12), dedara::fpr_s(ctx, 14),
                                    std::bit_cast<float>(static_cast<uint32_t>(ctx->a2))});
            const Projection& p = projections[next_projection];
            w32(static_cast<uint32_t>(ctx->a3), static_cast<uint32_t>(p.x));
            w32(dedara::lwu(rd, ctx->sp + 0x10), static_cast<uint32_t>(p.y));
        });
    }
    void TearDown() override {
        hooks::reset_hook_services();
        hooks::reset_adjustments_for_tests();
        EffectsTest::TearDown();
    }
    void puff(uint32_t index, float y, int32_t life, Projection p) {
        wf(entry(index), static_cast<float>(index));
        wf(entry(index) + 4, y);
        wf(entry(index) + 8, -0.5f);
        w16(entry(index) + 14, static_cast<uint32_t>(life));
        if (index >= projections.size()) projections.resize(index + 1);
        projections[index] = p;
        w8(dr::kFxRowEntries + kRow, std::max<uint32_t>(r8(dr::kFxRowEntries + kRow), index + 1));
    }
    void draw() {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, kRow);
        draw_sprite_node(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
    }
    // The commands between the set-up and the ending.
    std::vector<Cmd> puffs() const {
        const std::vector<Cmd> all = commands();
        return std::vector<Cmd>(all.begin() + 6, all.end() - 4);
    }

    std::vector<Projection> projections;
    std::size_t next_projection = 0;
    struct Point {
        float x, y, z;
    };
    std::vector<Point> points;        // what the projection was given
    std::vector<Point> depth_points;  // what the screen placement was given
};

// The screen position of a puff whose Left and Top (at size 4096) are (left, top) pixels.
Projection at(int32_t left_px, int32_t top_px, uint32_t raw = 4096) {
    return {raw, (left_px + 4) * kUnit * 16, (top_px + 4) * kUnit * 16};
}

// The five commands of one puff.
std::vector<Cmd> puff_commands(uint32_t rgba, uint32_t xl, uint32_t yl, uint32_t xh, uint32_t yh, uint32_t t,
                               uint32_t step, uint32_t marks = 0) {
    return {{0xE7000000u, 0},
            {0xFA000100u, rgba},
            {0xE4000000u | xh << 12 | yh, 0x03000000u | marks | xl << 12 | yl},
            {0xB3000000u, t},
            {0xB2000000u, step << 16 | step}};
}

TEST_F(SpriteNodeTest, EmptyRowIsTheSetUpAndTheEnding) {
    w8(dr::kFxLevel, 255);
    w16(dr::kFxEmitTimer, 0);
    w32(dr::kImageSlotIndex, 3);
    draw();
    const std::vector<Cmd> want = {
        {0x06000000u, 0x80047F60u}, {0xF5700000u, 0x01080200u}, {0xF5680200u, 0x03080200u},
        {0xF2000000u, 0x0301C01Cu}, {0xFD900000u, 0x00300000u}, {0xF3000000u, 0x017FF000u},
        {0xE7000000u, 0},           {0xBA001301u, 0x00080000u}, {0xFB000000u, 0},
        {0xFA000100u, 0x000000FFu},
    };
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(r32(dr::kImageSlotIndex), 10u);
    EXPECT_EQ(r16s(dr::kFxEmitTimer), 1);
    EXPECT_EQ(fakes.count(kPointProject), 0u);
}

TEST_F(SpriteNodeTest, OnePuffPlacedTintedAndStepped) {
    puff(0, 0.0f, 115, at(96, 116));
    draw();
    // Left 96 px, Top 116 px, 8 x 8 at one texel per pixel; colour K0, alpha 115.
    EXPECT_EQ(puffs(), puff_commands(0x0A141E73u, 96 * 4, 116 * 4, 104 * 4, 124 * 4, 32, 1024));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 1.0f);
    EXPECT_EQ(points[0].y, 2.0f);
    EXPECT_EQ(points[0].z, 2.5f);
    // The screen placement is handed the same point again, not what the projection left.
    ASSERT_EQ(depth_points.size(), 1u);
    EXPECT_EQ(depth_points[0].x, 1.0f);
    EXPECT_EQ(depth_points[0].y, 2.0f);
    EXPECT_EQ(depth_points[0].z, 2.5f);
}

TEST_F(SpriteNodeTest, ParkedAndCulledEntriesEmitNothing) {
    puff(0, 0.0f, 10, at(96, 116));           // parked: not even projected
    puff(1, 0.0f, 60, at(96, 0));             // Top exactly 0
    puff(2, 0.0f, 60, at(-6, 100));           // Left on the left limit (2 - D) px
    puff(3, 0.0f, 60, at(8 + 320, 100));      // Left on the right limit (W + 320) px
    puff(4, 0.0f, 60, at(100, 240));          // Top on the bottom edge
    puff(5, 0.0f, 60, at(-5, 239));           // just inside both
    draw();
    EXPECT_EQ(fakes.count(kPointProject), 5u);
    EXPECT_EQ(puffs(), puff_commands(0x0A141E3Cu, 0, 239 * 4, 3 * 4, (247 * 4) & 0xFFF, 32, 1024));
}

TEST_F(SpriteNodeTest, TopEdgeFractionsGiveTheTextureStart) {
    // Top = 1 screen unit and Top = one pixel.
    puff(0, 0.0f, 60, {4096, 50 * kUnit * 16, (1 + 4 * kUnit) * 16});
    puff(1, 0.0f, 60, {4096, 50 * kUnit * 16, (kUnit + 4 * kUnit) * 16});
    draw();
    const std::vector<Cmd> got = puffs();
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[2].w1 & 0xFFFu, 0u);  // yl = 0
    EXPECT_EQ(got[3].w1, 31u);
    EXPECT_EQ(got[7].w1 & 0xFFFu, 4u);  // yl = 4
    EXPECT_EQ(got[8].w1, 32u);
}

TEST_F(SpriteNodeTest, SmallSizesArePlacedWithTheirOwnSizeAndDrawnWith700) {
    // raw 350: Left = x0 - 4 x 350, Top = y0 - 4 x 350; the rectangle spans 8 x 700.
    const int32_t x0 = 100 * kUnit, y0 = 50 * kUnit;
    puff(0, 0.0f, 60, {350, x0 * 16, y0 * 16});
    draw();
    const uint32_t left = static_cast<uint32_t>(x0 - 4 * 350), top = static_cast<uint32_t>(y0 - 4 * 350);
    const uint32_t xh = (left + 8 * 700) >> 10, yh = (top + 8 * 700) >> 10;
    const uint32_t t = static_cast<uint32_t>(32.0 - (top / 4096.0 - (top >> 12)) * 32.0);
    EXPECT_EQ(puffs(), puff_commands(0x0A141E3Cu, left >> 10, top >> 10, xh, yh, t, 0x400000u / 700));
}

TEST_F(SpriteNodeTest, ColoursFollowTheRiseAndAlphaIsCapped) {
    struct Row {
        float y;
        int32_t life;
        uint32_t rgba;
    };
    // Keys: K0 (10, 20, 30), K1 (110, 20, 0), K2 (210, 220, 230); span 100.
    const Row rows[] = {
        {0.0f, 115, 0x0A141E73u},
        {50.0f, 200, 0x3C140FC0u},   // half way to K1; alpha capped at 192
        {100.0f, 192, 0x6E1400C0u},  // y = S: K1
        {150.0f, 60, 0xA078733Cu},   // half way to K2 (160, 120, 115)
        {200.0f, 60, 0xD2DCE63Cu},   // y = 2S: K2
        {900.0f, 50, 0xD2DCE632u},
    };
    for (uint32_t i = 0; i < std::size(rows); ++i) puff(i, rows[i].y, rows[i].life, at(10, 20 + 30 * i));
    draw();
    const std::vector<Cmd> got = puffs();
    ASSERT_EQ(got.size(), 5 * std::size(rows));
    for (uint32_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(got[5 * i + 1].w1, rows[i].rgba) << rows[i].y;
}

// At y = 2S the colour is K2 itself: a blend toward K2 over the whole span would come out a
// unit short for these keys (15 x 0.3 / 0.3 rounds below 15 in single precision).
TEST_F(SpriteNodeTest, AtTwiceTheSpanTheColourIsTheLastKey) {
    wf(dr::kFxColourSpan, 0.3f);
    const uint8_t keys[9] = {0, 0, 0, 0, 0, 0, 15, 30, 55};
    for (uint32_t k = 0; k < 9; ++k) w8(dr::kFxColourKeys + k, keys[k]);
    puff(0, 2.0f * 0.3f, 60, at(10, 20));
    draw();
    const std::vector<Cmd> got = puffs();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1].w1, 0x0F1E373Cu);
}

TEST_F(SpriteNodeTest, RiseGrowsThePuff) {
    wf(dr::kFxSizeSpan, 10.0f);
    puff(0, 100.0f, 60, {4096, 100 * kUnit * 16, 100 * kUnit * 16});  // size 4096 x 1.5
    draw();
    const uint32_t size = 6144, x0 = 100 * kUnit;
    const uint32_t left = x0 - 4 * size, top = x0 - 4 * size;
    EXPECT_EQ(puffs()[2], (Cmd{0xE4000000u | ((left + 8 * size) >> 10) << 12 | ((top + 8 * size) >> 10),
                               0x03000000u | (left >> 10) << 12 | (top >> 10)}));
    EXPECT_EQ(puffs()[4].w1, (0x400000u / size) << 16 | (0x400000u / size));
}

TEST_F(SpriteNodeTest, FrontEndDoublesCoordinatesAndHalvesTheStep) {
    w8(dr::kViewContext, 1);
    puff(0, 0.0f, 115, at(96, 116));
    draw();
    EXPECT_EQ(puffs(), puff_commands(0x0A141E73u, 96 * 8, 116 * 8, 104 * 8, 124 * 8, 32, 512));
}

TEST_F(SpriteNodeTest, LeftOfTheScreenClampsToZero) {
    // Size 1024: the left limit is -6 px and the right edge ends at -3 px.
    puff(0, 0.0f, 60, {1024, -1 * kUnit * 16, 100 * kUnit * 16});
    draw();
    const std::vector<Cmd> got = puffs();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[2].w0 & 0xFFF000u, 0u);  // xh = 0
    EXPECT_EQ(got[2].w1 & 0xFFF000u, 0u);  // xl = 0
}

TEST_F(SpriteNodeTest, ExpandMovesLeftPuffsAndMarksEveryRectangle) {
    g_aspect = hooks::kAspectExpand;
    puff(0, 0.0f, 60, at(-10, 100));  // beyond the 4:3 left edge: kept and moved by 320 px
    puff(1, 0.0f, 60, at(50, 100));
    puff(2, 0.0f, 60, at(-330, 100));  // beyond the widened limit
    draw();
    const std::vector<Cmd> got = puffs();
    ASSERT_EQ(got.size(), 10u);
    const uint32_t moved = 310 * 4;
    EXPECT_EQ(got[2], (Cmd{0xE4000000u | (moved + 32) << 12 | 108 * 4, 0xC3000000u | moved << 12 | 100 * 4}));
    EXPECT_EQ(got[7], (Cmd{0xE4000000u | 58 * 4 << 12 | 108 * 4, 0x83000000u | 50 * 4 << 12 | 100 * 4}));
}

// The culling limit and the hooks' inputs take s3, s4 and s5 over; the caller gets them and
// the other kept registers back whole.
TEST_F(SpriteNodeTest, TheCallersKeptRegistersComeBack) {
    g_aspect = hooks::kAspectExpand;
    puff(0, 0.0f, 60, at(-10, 100));
    puff(1, 0.0f, 60, at(50, 100));
    testkit::ContextBuilder ctx = context();
    ctx.arg(0, dr::kDisplayListPointer).arg(1, kRow);
    const unsigned kept[] = {16, 17, 18, 19, 20, 21, 22, 23, 28, 30};
    for (unsigned r : kept) ctx->gpr[r] = static_cast<int64_t>(0x0123456700000000ull + 0x11111111ull * r);
    draw_sprite_node(rdram_, ctx);
    ASSERT_EQ(puffs().size(), 10u);  // both drawn, through every hook
    for (unsigned r : kept) EXPECT_EQ(ctx->gpr[r], static_cast<int64_t>(0x0123456700000000ull + 0x11111111ull * r)) << r;
    EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
}

TEST_F(SpriteNodeTest, OverlongRowStaysInsideTheBuffer) {
    for (uint32_t i = 0; i < 20; ++i) puff(i, 0.0f, 60, at(10 + i, 100));
    g_aspect = hooks::kAspectExpand;
    const uint32_t start = buffer_start(0) + kBufferSize - 8 * 10;  // room for ten commands
    w32(dr::kDisplayListPointer, start);
    const uint32_t after = buffer_start(1);
    for (uint32_t k = 0; k < 64; k += 4) w32(after + k, 0x5A5A5A5Au);
    draw();
    EXPECT_EQ(pointer(), start + 8 * (6 + 5 * 20 + 2 + 2));
    for (uint32_t k = 0; k < 64; k += 4) EXPECT_EQ(r32(after + k), 0x5A5A5A5Au) << k;
}

}  // namespace
}  // namespace drawing_test
