// The fight's 2D layer: its sequence from a planted state, the clock's blink, the halt
// bytes, the message sprite's one-frame life, the glyph panel and the animation phases.
#include <gtest/gtest.h>

#include <vector>

#include "drawing_fixture.h"
#include "layer_2d_fixture.h"
#include "translated/drawing/layer_2d.h"
#include "translated/drawing/mode_buffers.h"

namespace {

using namespace drawing_test;
namespace mb = bmk::translated::mode_buffers_ram;

// Addresses at which the fakes stand in for routines, or under which their calls are looked up
// afterwards.
constexpr uint32_t kSpriteBlit = 0x8001ECB4u;
constexpr uint32_t kHealthBarBuild = 0x8002585Cu;
constexpr uint32_t kSegmentEntryInit = 0x8001D7A8u;
constexpr uint32_t kGaugeBar = 0x80026024u;
constexpr uint32_t kPanel = 0x80026798u;
constexpr uint32_t kMessage = 0x80026A0Cu;
// The high byte counts whole pixels of bar: 0x7800 is 120 and 0x0A00 is 10.
constexpr uint32_t kHealth = 0x801D3516u;    // fighter 1; fighter 2 at +0x100
constexpr uint32_t kLastBar = 0x801D354Fu;
constexpr uint32_t kGauge = 0x801D32C5u;
constexpr uint32_t kClock = 0x801D5DE0u;     // countdown, units, tens
constexpr uint32_t kMessageX = 0x801D87F0u;

// Markers the fakes append: the blitter {0x5B000000 | slot, x}, the gauge bar
// {0x6A000000 | side, value}, the panel {0x6B000000, 0}, the message sprite {0x6C000000, 0}.
constexpr uint32_t kBlitMark = 0x5B000000u;

// One call of the blitter, with the slot index that stood in RAM at that moment. Positions and
// scales have 12 fraction bits, so x 0x4F000 is pixel 79 and scale 0x1000 is 1.
struct Blit {
    uint32_t a0, x, y, scale_x, scale_y, mode, flip_x, flip_y, slot;
    bool operator==(const Blit&) const = default;
};

// Runs the layer with the blitter replaced by a recorder. Each blit is kept twice: in full in
// blits, and as a marker in the display list, which shows its place among the real commands.
class Layer2dTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        fakes.add(kSpriteBlit, [this](uint8_t* rd, DedaraContext* ctx) {
            // The first four arguments come in registers; the fifth to eighth lie on the stack
            // from sp + 0x10, above the four words the calling convention reserves for the
            // register arguments.
            const auto word = [&](int64_t off) { return dedara::lwu(rd, ctx->sp + off); };
            // The slot is no argument: the caller must store the index before the call, so a late
            // store shows up here as the wrong slot.
            const uint32_t slot = dedara::lwu(rd, static_cast<int32_t>(dr::kImageSlotIndex));
            blits.push_back({static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                             static_cast<uint32_t>(ctx->a3), word(0x10), word(0x14), word(0x18), word(0x1C), slot});
            mark(rd, kBlitMark | slot, static_cast<uint32_t>(ctx->a1));
        });
    }
    // Appends one 8-byte command where the list pointer stands and moves the pointer on, so that
    // commands the layer writes afterwards follow the marker instead of overwriting it.
    static void mark(uint8_t* rd, uint32_t w0, uint32_t w1) {
        const uint32_t at = dedara::lwu(rd, static_cast<int32_t>(dr::kDisplayListPointer));
        dedara::sw(rd, static_cast<int32_t>(at), w0);
        dedara::sw(rd, static_cast<int32_t>(at + 4), w1);
        dedara::sw(rd, static_cast<int32_t>(dr::kDisplayListPointer), at + 8);
    }
    // Fakes for the layer's own drawers, so that its sequence stands out.
    void fake_drawers() {
        // These two append nothing; their calls are only recorded, and the tests read the
        // arguments back with calls_to or count.
        fakes.add(kHealthBarBuild);
        fakes.add(kSegmentEntryInit);
        fakes.add(kGaugeBar, [](uint8_t* rd, DedaraContext* ctx) {
            // The side is the fourth argument and the value the fifth, hence the read from the
            // stack.
            mark(rd, 0x6A000000u | static_cast<uint32_t>(ctx->a3), dedara::lwu(rd, ctx->sp + 0x10));
        });
        fakes.add(kPanel, [](uint8_t* rd, DedaraContext*) { mark(rd, 0x6B000000u, 0); });
        fakes.add(kMessage, [](uint8_t* rd, DedaraContext*) { mark(rd, 0x6C000000u, 0); });
    }
    // Argument 0 is the address of the word holding the list pointer, not the list itself, as the
    // layer must advance that word. The stack pointer must come back unchanged, compared
    // sign-extended because the registers are 64 bits wide.
    void layer() {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer);
        draw_2d_layer(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int64_t>(static_cast<int32_t>(kTestStack)));
    }
    std::vector<Blit> blits;
};

// Tens in slot 6 at x 154, then units in slot 7 at x 170. The 0xFA and 0xFB commands are sent once
// and serve both digits; only the sync is repeated.
std::vector<Cmd> digit_block() {
    return {{0xE7000000, 0},
            {0xFA000100, 0xFFFFFFFF},
            {0xFB000000, 0x0000FF80},
            {kBlitMark | 6, 0x9A000},
            {0xE7000000, 0},
            {kBlitMark | 7, 0xAA000}};
}

// The whole list expected of one layer call with the drawers faked. x8 and x9 are blit positions
// with 12 fraction bits; gauge1 and gauge2 are the raw gauge bytes.
std::vector<Cmd> layer_sequence(bool digits, uint32_t x8, uint32_t x9, uint32_t gauge1, uint32_t gauge2) {
    std::vector<Cmd> c = {{0x06000000, 0x80047C40}, {kBlitMark | 4, 0x4F000}, {0xE7000000, 0}, {kBlitMark | 5, 0xF1000}};
    // Hidden digits leave out their whole block, while the commands after it stay the same.
    if (digits) {
        const auto d = digit_block();
        c.insert(c.end(), d.begin(), d.end());
    }
    const std::vector<Cmd> tail = {{0xE7000000, 0},       {0xFA000100, 0xFFFF00FF}, {0xFB000000, 0xA00000FF},
                                   {kBlitMark | 8, x8},   {0xE7000000, 0},          {kBlitMark | 9, x9},
                                   {0x6A000000, gauge1},  {0x6A000001, gauge2},     {0x6B000000, 0},
                                   {0x6C000000, 0}};
    c.insert(c.end(), tail.begin(), tail.end());
    return c;
}

TEST_F(Layer2dTest, SequenceFromAPlantedState) {
    fake_drawers();
    // The two fighters get different values throughout, so that a read from the wrong fighter's
    // block, 0x100 away, cannot pass.
    w16(kHealth, 0x5A00);
    w16(kHealth + 0x100, 0x1234);
    w8(kLastBar, 0);
    w8(kLastBar + 0x100, 1);
    w8(kGauge, 77);
    w8(kGauge + 0x100, 192);
    // This countdown would hide the digits at five seconds or less.
    w8(kClock, 0x08);
    w8(kClock + 1, 3);
    w8(kClock + 2, 2);  // 23 seconds: the digits show whatever the countdown
    w32(dr::kDigitImageTable + 4 * 2, 0x80047000u);
    w32(dr::kDigitImageTable + 4 * 3, 0x80047100u);
    // Slot 8 subtracts its origin and slot 9 adds it: 143 - (-10) = 153 and 177 + 12 = 189. The
    // negative origin also shows that the halfword is read as signed.
    w16(dr::kSegmentEntry + dr::kSegmentEntrySize * 8 + 8, 0xFFF6);  // origin x -10
    w16(dr::kSegmentEntry + dr::kSegmentEntrySize * 9 + 8, 12);
    layer();
    EXPECT_EQ(commands(), layer_sequence(true, 0x8F000 + 0xA000, 0xB1000 + 0xC000, 77, 192));

    const auto builds = fakes.calls_to(kHealthBarBuild);
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].a0, 4);
    EXPECT_EQ(builds[0].a1, 0x5A00);
    EXPECT_EQ(builds[0].a2, 0);
    EXPECT_EQ(builds[0].a3, 0);
    EXPECT_EQ(builds[1].a0, 5);
    EXPECT_EQ(builds[1].a1, 0x1234);
    EXPECT_EQ(builds[1].a2, 1);
    EXPECT_EQ(builds[1].a3, 1);
    const auto inits = fakes.calls_to(kSegmentEntryInit);
    ASSERT_EQ(inits.size(), 2u);
    // Slot 6 takes the image of the tens digit 2 and slot 7 that of the units digit 3, each from
    // the table entry of that number.
    EXPECT_EQ(inits[0].a0, 6);
    EXPECT_EQ(static_cast<uint32_t>(inits[0].a1), 0x80047000u);
    EXPECT_EQ(inits[1].a0, 7);
    EXPECT_EQ(static_cast<uint32_t>(inits[1].a1), 0x80047100u);
    const auto gauges = fakes.calls_to(kGaugeBar);
    ASSERT_EQ(gauges.size(), 2u);
    // Side and value were already compared through the markers; this leaves the position, 20 or
    // 242 across and 28 down.
    EXPECT_EQ(gauges[0].a1, 20);
    EXPECT_EQ(gauges[0].a2, 28);
    EXPECT_EQ(gauges[1].a1, 242);
    EXPECT_EQ(gauges[1].a2, 28);

    // Every blit: the list pointer word, unit scales, no flips; mode 0 for the bars, 7 else.
    ASSERT_EQ(blits.size(), 6u);
    const uint32_t modes[6] = {0, 0, 7, 7, 7, 7};
    // In pixels: 22 for the health bars, 25 for the digits and 35 for slots 8 and 9.
    const uint32_t ys[6] = {0x16000, 0x16000, 0x19000, 0x19000, 0x23000, 0x23000};
    for (size_t i = 0; i < blits.size(); ++i) {
        EXPECT_EQ(blits[i].a0, dr::kDisplayListPointer) << i;
        EXPECT_EQ(blits[i].y, ys[i]) << i;
        EXPECT_EQ(blits[i].scale_x, 0x1000u) << i;
        EXPECT_EQ(blits[i].scale_y, 0x1000u) << i;
        EXPECT_EQ(blits[i].mode, modes[i]) << i;
        EXPECT_EQ(blits[i].flip_x, 0u) << i;
        EXPECT_EQ(blits[i].flip_y, 0u) << i;
    }
}

// The layer with its own drawers real: the health bars painted into their images, the
// gauge bars, the panel and the message sprite, around the faked blitter.
TEST_F(Layer2dTest, RealDrawersPaintAndAppendInOrder) {
    fakes.add(kSegmentEntryInit);
    // Stands in for the address conversion by dropping the top three bits: 0x80200000 becomes
    // 0x00200000.
    fakes.add(0x80005B20u, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = ctx->a0 & 0x1FFFFFFF; });
    layer_2d_test::route_span_fill_tail(fakes);
    constexpr uint32_t kColour = 0x80200000u, kAlpha = 0x80208000u;
    // Each bar gets images of its own, 128 pixels wide. 0x4000 bytes of 16-bit colour and 0x2000
    // bytes of alpha both make 64 rows, so the two slots do not overlap.
    for (uint32_t slot : {4u, 5u}) {
        const uint32_t e = dr::kSegmentEntry + dr::kSegmentEntrySize * slot;
        w32(e, kColour + 0x4000 * (slot - 4));
        w32(e + 4, kAlpha + 0x2000 * (slot - 4));
        w16(e + 0x10, 128);
    }
    w8(dr::kHealthBarShape, 2);
    w8(dr::kHealthBarShape + 1, 2);
    for (uint32_t i = 0; i < 8; ++i) w8(dr::kHealthBarShape + 4 + i, 120);
    w16(kHealth, 0x7800);   // full: fighter 1's row 2 is green from x = 2
    w16(kHealth + 0x100, 0x0A00);  // 10 pixels: fighter 2's white edge at x = 2 + 9
    w8(mb::kGaugeShown + 1, 192);
    w8(kGauge + 0x100, 192);
    // One glyph of code 1; the zeroed RAM behind it ends the list.
    dedara::sh(rdram_, static_cast<int32_t>(dr::kGlyphList), 1);
    w32(kMessageX, 0xA000);
    // Thirty seconds left: the digits are drawn without blinking and the message uses slot 29
    // instead of 30.
    w8(kClock + 2, 3);
    layer();

    const auto r16 = [this](uint32_t a) { return dedara::lhu(rdram_, static_cast<int32_t>(a)); };
    // A pixel's address is 2 * (row * 128 + x). Fighter 1's edge is the left end of the bar with
    // green to its right; fighter 2's is the right end, with green at x = 10 and alpha 0 from the
    // first pixel past it, x = 12.
    EXPECT_EQ(r16(kColour + 2 * (2 * 128 + 2)), 0xFFFFu);   // fighter 1: edge at the row's start
    EXPECT_EQ(r16(kColour + 2 * (2 * 128 + 3)), 0x07C0u);
    EXPECT_EQ(r16(kColour + 0x4000 + 2 * (2 * 128 + 11)), 0xFFFFu);
    EXPECT_EQ(r16(kColour + 0x4000 + 2 * (2 * 128 + 10)), 0x07C0u);
    EXPECT_EQ(r8(kAlpha + 0x2000 + 2 * 128 + 12), 0u);

    // Blits: slots 4, 5, 6, 7, 8, 9, then the glyph and the message sprite.
    std::vector<uint32_t> slots;
    for (const Blit& b : blits) slots.push_back(b.slot);
    EXPECT_EQ(slots, (std::vector<uint32_t>{4, 5, 6, 7, 8, 9, 15, 29}));
    // Only fighter 2's gauge is drawn: one full bar, a single rectangle, between the
    // blit of slot 9 and the glyph's.
    const std::vector<Cmd> c = commands();
    size_t after9 = 0, glyph = 0, texrects = 0;
    for (size_t i = 0; i < c.size(); ++i) {
        if (c[i].w0 == (kBlitMark | 9)) after9 = i;
        if (c[i].w0 == (kBlitMark | 15)) glyph = i;
        if ((c[i].w0 >> 24) == 0xE4) ++texrects;
    }
    EXPECT_EQ(texrects, 1u);
    EXPECT_EQ(glyph - after9, 15u + 1u + 1u);  // the bar's 15 commands, the glyph's sync, its blit
    EXPECT_EQ(r32(kMessageX), 0u);
}

// At five seconds or less the digits are hidden while bit 3 of the countdown is set: 0x08, 0x18
// and 0x3F hide them, 0x07 and 0x10 do not. Six seconds is already outside the rule, and 1,0 shows
// that the tens count too, not just a low units digit.
TEST_F(Layer2dTest, ClockDigitsBlinkInTheLastFiveSeconds) {
    struct Row {
        uint32_t tens, units, countdown;
        bool digits;
    };
    const Row rows[] = {
        {0, 5, 0x08, false}, {0, 5, 0x07, true}, {0, 5, 0x3F, false}, {0, 6, 0x08, true},
        {1, 0, 0x08, true},  {1, 0, 0x00, true}, {0, 0, 0x18, false}, {0, 0, 0x10, true},
    };
    fake_drawers();
    for (const Row& row : rows) {
        set_parity(0);
        // Without this the count at the end of the row would include the digit set-ups of earlier
        // rows.
        fakes.clear_calls();
        w8(kClock, row.countdown);
        w8(kClock + 1, row.units);
        w8(kClock + 2, row.tens);
        layer();
        EXPECT_EQ(commands(), layer_sequence(row.digits, 0x8F000, 0xB1000, 0, 0))
            << row.tens << row.units << " countdown " << row.countdown;
        EXPECT_EQ(fakes.count(kSegmentEntryInit), row.digits ? 2u : 0u);
    }
}

TEST_F(Layer2dTest, HaltBytesStopTheBlinkCounterAndKeepTheMessage) {
    fake_drawers();
    w8(dr::kBlinkCounter, 0xFE);
    for (int i = 0; i < 3; ++i) {
        set_parity(0);
        layer();
    }
    EXPECT_EQ(r8(dr::kBlinkCounter), 0x01u);  // three frames, wrapping
    struct Row {
        uint32_t pause, full_view;
        bool message_kept;
    };
    // Either byte stops the blink counter, but only the pause byte keeps the message; the full
    // view alone still clears it.
    const Row rows[] = {{1, 0, true}, {0, 1, false}, {1, 1, true}, {0, 0, false}};
    for (const Row& row : rows) {
        set_parity(0);
        w8(dr::kPauseState, row.pause);
        w8(dr::kMoveListFullView, row.full_view);
        // Planted anew for each row, because a layer call that is not paused zeroes it. The layer
        // does this itself: the message drawer is a fake here.
        w32(kMessageX, 0xA000);
        const uint32_t before = r8(dr::kBlinkCounter);
        layer();
        EXPECT_EQ(r8(dr::kBlinkCounter), (row.pause | row.full_view) ? before : before + 1);
        EXPECT_EQ(r32(kMessageX), row.message_kept ? 0xA000u : 0u) << row.pause << row.full_view;
    }
}

// Phase A runs from 1 to 17 and steps every 4th call, phase B from 1 to 5 and every 10th. The step
// comes when the divider wraps: phase 17 with divider 3 becomes 1 with 0, while 5 with 2 only
// becomes 5 with 3.
TEST_F(Layer2dTest, AnimationPhasesWrap) {
    struct Row {
        uint32_t phase_a, div_a, phase_b, div_b;
        uint32_t want_phase_a, want_div_a, want_phase_b, want_div_b;
    };
    const Row rows[] = {
        {17, 3, 2, 4, 1, 0, 2, 5}, {5, 2, 2, 4, 5, 3, 2, 5}, {5, 3, 5, 9, 6, 0, 1, 0},
        {1, 0, 3, 9, 1, 1, 4, 0},
    };
    for (const Row& row : rows) {
        // Phase A and its divider are words, phase B and its divider single bytes behind them.
        w32(dr::kAnimCounters, row.phase_a);
        w32(dr::kAnimCounters + 4, row.div_a);
        w8(dr::kAnimCounters + 8, row.phase_b);
        w8(dr::kAnimCounters + 9, row.div_b);
        testkit::ContextBuilder ctx = context();
        anim_counters_step(rdram_, ctx);
        EXPECT_EQ(r32(dr::kAnimCounters), row.want_phase_a);
        EXPECT_EQ(r32(dr::kAnimCounters + 4), row.want_div_a);
        EXPECT_EQ(r8(dr::kAnimCounters + 8), row.want_phase_b);
        EXPECT_EQ(r8(dr::kAnimCounters + 9), row.want_div_b);
    }
    // 68 calls from the start state run phase A once round and phase B's divider on.
    w32(dr::kAnimCounters, 1);
    w32(dr::kAnimCounters + 4, 0);
    w8(dr::kAnimCounters + 8, 1);
    w8(dr::kAnimCounters + 9, 0);
    for (int i = 0; i < 68; ++i) {
        testkit::ContextBuilder ctx = context();
        anim_counters_step(rdram_, ctx);
    }
    EXPECT_EQ(r32(dr::kAnimCounters), 1u);
    EXPECT_EQ(r8(dr::kAnimCounters + 8), 2u);  // 68 / 10 = 6 steps: 1 -> 2,3,4,5,1,2
    EXPECT_EQ(r8(dr::kAnimCounters + 9), 8u);
}

// --- glyph panel and message sprite ------------------------------------------------------------

class PanelTest : public Layer2dTest {
protected:
    void SetUp() override {
        Layer2dTest::SetUp();
        // Every field depends on the glyph number, so slot 15 shows which record was copied: glyph
        // 3 gives 103, 203, 19, 11 and image 0x80310300.
        for (uint32_t g = 0; g < 36; ++g) {
            const uint32_t rec = mb::kGlyphRecords + 8 * g;
            w16(rec, 100 + g);
            w16(rec + 2, 200 + g);
            w16(rec + 4, 16 + g);
            w16(rec + 6, 8 + g);
            w32(mb::kGlyphImageTable + 4 * g, 0x80310000u + 0x100 * g);
        }
        // Codes count from 1, since 0 closes the list; code n is looked up at entry n - 1.
        w8(mb::kGlyphCodeTable + 0, 18);  // code 1 -> glyph 18
        w8(mb::kGlyphCodeTable + 1, 19);  // code 2 -> glyph 19
        w8(mb::kGlyphCodeTable + 6, 3);   // code 7 -> glyph 3
        // Fields of slot 15 that the panel keeps.
        w32(slot15 + 4, 0x12345678u);
        w16(slot15 + 0x12, 0x4321);
        w16(slot15 + 0x18, 0x5555);
    }
    // Writes one 8-byte list record. The tests write no closing record but rely on the RAM after
    // the last one being zero.
    void glyph(uint32_t i, uint32_t code, uint32_t scale, uint32_t x, uint32_t y) {
        const uint32_t rec = dr::kGlyphList + 8 * i;
        w16(rec, code);
        w16(rec + 2, scale);
        w16(rec + 4, x);
        w16(rec + 6, y);
    }
    void panel() {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer);
        draw_2d_panel(rdram_, ctx);
    }
    void message() {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer);
        draw_message_sprite(rdram_, ctx);
    }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    static constexpr uint32_t slot15 = dr::kSegmentEntry + dr::kSegmentEntrySize * 15;
};

TEST_F(PanelTest, EmptyListAppendsNothing) {
    // An index the panel would not choose itself: it must survive, as an empty list may not even
    // select slot 15.
    w32(dr::kImageSlotIndex, 3);
    panel();
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(r32(dr::kImageSlotIndex), 3u);
    EXPECT_TRUE(blits.empty());
}

// x has 7 fraction bits and y has 8, both cut to whole pixels, and y is then moved down by 4: x
// 0x1080 is 33, y 0x2380 is 35.5, cut to 35, drawn at 39. Glyph 18 still takes the scale from its
// record, but glyph 19 is drawn at 0x1000 whatever the record says.
TEST_F(PanelTest, ThreeGlyphsWithTheScaleRuleAndWholePixels) {
    glyph(0, 1, 0x0800, 0x0FFF, 0x0100);  // glyph 18: its own scale; 31.99 px -> 31, y 1 -> 5
    glyph(1, 2, 0x0800, 0x1080, 0x2380);  // glyph 19: unscaled
    glyph(2, 7, 0x2000, 0x0000, 0x0000);  // glyph 3
    panel();
    EXPECT_EQ(commands(), (std::vector<Cmd>{{0xE7000000, 0},
                                            {kBlitMark | 15, 0x1F000},
                                            {0xE7000000, 0},
                                            {kBlitMark | 15, 0x21000},
                                            {0xE7000000, 0},
                                            {kBlitMark | 15, 0}}));
    ASSERT_EQ(blits.size(), 3u);
    const uint32_t a0 = dr::kDisplayListPointer;
    EXPECT_EQ(blits[0], (Blit{a0, 0x1F000, 0x5000, 0x0800, 0x0800, 8, 0, 0, 15}));
    EXPECT_EQ(blits[1], (Blit{a0, 0x21000, 0x27000, 0x1000, 0x1000, 8, 0, 0, 15}));
    EXPECT_EQ(blits[2], (Blit{a0, 0, 0x4000, 0x2000, 0x2000, 8, 0, 0, 15}));
    // Slot 15 describes the last glyph; the other fields stay.
    EXPECT_EQ(r16(slot15 + 0x08), 103u);
    EXPECT_EQ(r16(slot15 + 0x0A), 203u);
    // The record's third halfword goes to two fields of the slot, +0x0C and +0x10.
    EXPECT_EQ(r16(slot15 + 0x0C), 19u);
    EXPECT_EQ(r16(slot15 + 0x10), 19u);
    EXPECT_EQ(r16(slot15 + 0x0E), 11u);
    EXPECT_EQ(r32(slot15), 0x80310300u);
    EXPECT_EQ(r32(slot15 + 4), 0x12345678u);
    EXPECT_EQ(r16(slot15 + 0x12), 0x4321u);
    EXPECT_EQ(r16(slot15 + 0x18), 0x5555u);
}

TEST_F(PanelTest, ListWithoutItsEndStopsWithAMessage) {
    // Fills 4097 records with a valid code, so that the missing end is the only thing to stop at.
    // The death check runs the panel in a child process and matches its error output.
    for (uint32_t i = 0; i <= 4096; ++i) glyph(i, 7, 0x1000, 0, 0);
    EXPECT_DEATH(panel(), "glyph list without its closing zero code");
}

TEST_F(PanelTest, MessageSpriteSlotByTheClock) {
    w32(dr::kImageSlotIndex, 3);
    // A zero x means no message, even with y and scale set: nothing is appended and the slot index
    // stays.
    w32(kMessageX, 0);
    w32(kMessageX + 4, 0x9C00);
    w32(kMessageX + 8, 0x1800);
    message();
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(r32(dr::kImageSlotIndex), 3u);

    struct Row {
        uint32_t tens, units, slot;
    };
    // Slot 30 is used only when both digits are zero; one nonzero digit, tens or units, is enough
    // for slot 29.
    for (const Row& row : {Row{0, 0, 30}, Row{0, 1, 29}, Row{3, 0, 29}}) {
        set_parity(0);
        blits.clear();
        w8(kClock + 1, row.units);
        w8(kClock + 2, row.tens);
        w32(kMessageX, 0xA000);
        message();
        EXPECT_EQ(commands(), (std::vector<Cmd>{{0xE7000000, 0},
                                                {0xFA000100, 0x000000FF},
                                                {0xFB000000, 0},
                                                {kBlitMark | row.slot, 0xA0000}}));
        ASSERT_EQ(blits.size(), 1u);
        // Position goes from 8 fraction bits to the blitter's 12: 0xA000 and 0xA0000 are both
        // pixel 160. The single scale word is passed unchanged for both axes.
        EXPECT_EQ(blits[0], (Blit{dr::kDisplayListPointer, 0xA0000, 0x9C000, 0x1800, 0x1800, 8, 0, 0, row.slot}));
    }
}

}  // namespace
