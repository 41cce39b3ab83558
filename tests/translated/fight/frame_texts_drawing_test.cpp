// One frame's texts end to end: inside the fight frame the input row adds its screen item
// and a hit-count message builds its glyph records; the main loop then draws the items
// with the real text drawer and the glyphs with its real 2D layer, and the rectangles of
// the decoded display list sit where the fight put them.
#include <gtest/gtest.h>

#include <algorithm>

#include "../mainloop/harness.h"
#include "dedara/registry.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/mode_buffers.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/main_loop.h"
#include "translated/sections.h"

namespace mainloop_test {
namespace {

namespace fr = bmk::translated::fight_ram;
namespace dr = bmk::translated::drawing_ram;
namespace mb = bmk::translated::mode_buffers_ram;

void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kInputRingDraw = 0x801C3AD4u;
constexpr uint32_t kEndOfFrameStep = 0x801AEC58u;
constexpr uint32_t kFightStack = 0x80380000u;
constexpr uint32_t kSymbol = 0x80300000u;       // the ring symbol's string: "A"
constexpr uint32_t kTextColours = 0x80048180u;
constexpr uint32_t kTextScales = 0x80048198u;
constexpr uint32_t kGlyphPlane = 0x80310000u;
constexpr uint32_t kDigitGlyph = 5;
constexpr uint32_t kDigitImage = 0x8030F000u;             // the panel's glyph for every code here
const uint32_t kRealDrawing[] = {callee::kDraw2dLayer, callee::kDrawText2d, callee::kSegmentEntryInit,
                                 callee::kDraw2dPanel};

// The fight frame's share: the input row (move-list mode, one button code) and a
// hit-count message on the right side at age 96 (code 5, number 7), with the overlay
// tables they read.
void fight_frame_texts(uint8_t* rd) {
    wr8(rd, fr::kFightState, 3);
    wr32(rd, fr::kRingCodeSymbols + 4 * 11, kSymbol);
    wr8(rd, fr::kRingCodeWidths + 11, 8);
    wr8(rd, fr::kRingCodeWidths + 0, 8);  // empty entries take their width too
    wr8(rd, fr::kInputRingEntries, 11);
    wr8(rd, fr::kInputRing, 1);
    wr16(rd, fr::kInputRingScroll, 0x1000);  // right end at 32 pixels: the symbol at x 24
    wr8(rd, kSymbol, 'A');
    wr8(rd, kSymbol + 1, 0);

    const uint32_t record = fr::kHitMessageRecords + 16 * 2;
    wr8(rd, record + 4, ' ');  // no word: the numbers and the player icon only
    wr8(rd, fr::kHitMessage + 2, 161 - 96);
    wr8(rd, fr::kHitMessage + 3, 5);
    wr16(rd, fr::kHitMessage + 0x12, 7);

    wr32(rd, fr::kFightClock, 0x10090900u);  // a running clock: no time-up banner
    DedaraContext ctx{};
    dedara::init_context(&ctx);
    ctx.sp = static_cast<int32_t>(kFightStack);
    dedara::get_function(kInputRingDraw)(rd, &ctx);
    dedara::get_function(kEndOfFrameStep)(rd, &ctx);
}

class FrameTextsDrawingTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (const auto& f : dedara::registered_functions())
            if (f.section == bmk::translated::kSectionResident || f.section == bmk::translated::kSectionFight)
                dedara::register_function_address(f.vram, f.func);
        h = std::make_unique<Harness>(rdram_);
        h->plant_cartridge();
        h->plant_resident_tables();
        for (uint32_t vram : kRealDrawing) {
            dedara::Func* real = routine_at(bmk::translated::kSectionResident, vram);
            ASSERT_NE(real, nullptr) << std::hex << vram;
            dedara::set_call_override(vram, real);
        }
        for (uint32_t vram : {kInputRingDraw, kEndOfFrameStep}) ASSERT_NE(routine_at(bmk::translated::kSectionFight, vram), nullptr);
    }
    void TearDown() override {
        h.reset();
        RdramTest::TearDown();
    }
    void plant_fonts() {
        plant_fixed_list_ends(rdram_);
        // Text: 'A' is glyph 0, 6 by 7, colour 0 and natural size.
        wr32(rdram_, ml::kGlyphInfo, 6u << 24 | 7u << 16);
        wr32(rdram_, kTextColours, 0xFFFFFFFFu);
        wr32(rdram_, kTextScales, 127);
        // Panel: every code draws glyph 5, 16 by 8 with its origin at its corner.
        for (uint32_t code = 1; code <= 70; ++code) wr8(rdram_, mb::kGlyphCodeTable + code - 1, kDigitGlyph);
        const uint32_t rec = mb::kGlyphRecords + 8 * kDigitGlyph;
        wr16(rdram_, rec, 0);
        wr16(rdram_, rec + 2, 0);
        wr16(rdram_, rec + 4, 16);
        wr16(rdram_, rec + 6, 8);
        wr32(rdram_, mb::kGlyphImageTable + 4 * kDigitGlyph, kGlyphPlane);
        wr16(rdram_, dr::kSegmentEntry + dr::kSegmentEntrySize * 15 + 24, 7);  // the panel's slot: its kind
        // The rest of the 2D layer: the bars' and the clock's image slots, and the digits.
        const struct { uint32_t slot, w, h, kind; } slots[] = {{4, 128, 16, 0}, {5, 128, 16, 0}, {8, 32, 16, 7},
                                                              {9, 32, 16, 7},   {10, 8, 8, 7},    {28, 16, 16, 0}};
        uint32_t plane = 0x80320000u;
        for (const auto& s : slots) {
            const uint32_t e = dr::kSegmentEntry + dr::kSegmentEntrySize * s.slot;
            wr32(rdram_, e, plane);
            wr32(rdram_, e + 4, plane + 0x4000);
            for (uint32_t i : {12u, 16u}) wr16(rdram_, e + i, s.w), wr16(rdram_, e + i + 2, s.h);
            wr16(rdram_, e + 24, s.kind);
            plane += 0x8000;
        }
        for (uint32_t d = 0; d < 10; ++d) wr32(rdram_, dr::kDigitImageTable + 4 * d, kDigitImage);
        wr32(rdram_, kDigitImage, 8);
        wr32(rdram_, kDigitImage + 4, 12);
    }
    std::unique_ptr<Harness> h;
};

TEST_F(FrameTextsDrawingTest, ItemsAndGlyphsOfTheFrameSitWhereTheFightPutThem) {
    h->on_fight_frame = [this](unsigned frame, uint8_t* rd) {
        plant_fonts();
        fight_frame_texts(rd);
        if (frame + 1 >= 2) wr8(rd, ml::kFightRunState, 0);
    };
    wr32(rdram_, ml::kDisplayListAreaPointer, ml::kDisplayListArea);
    DedaraContext ctx = fresh_context();
    bmk::translated::game_main_loop(rdram_, &ctx);
    ASSERT_GE(h->sent.size(), 1u);
    const SentTask& t = h->sent[0];
    const auto all = testkit::decode_display_list(rdram_, t.words[ml::kTaskDisplayList / 4],
                                                  {.max_commands = 100000, .follow_calls = true});
    std::vector<std::pair<uint32_t, uint32_t>> corners;  // texture rectangles' upper-left corners, in pixels
    for (const auto& c : all)
        if (c.opcode() == 0xE4) corners.emplace_back((c.w1 >> 12 & 0xFFF) / 4, (c.w1 & 0xFFF) / 4);
    auto has = [&](uint32_t x, uint32_t y) { return std::find(corners.begin(), corners.end(), std::make_pair(x, y)) != corners.end(); };
    std::string seen = std::to_string(h->sent.size()) + " tasks, " + std::to_string(all.size()) + " commands: ";
    for (const auto& [x, y] : corners) seen += std::to_string(x) + "," + std::to_string(y) + " ";
    // The row's symbol: its item at (24, 212).
    EXPECT_TRUE(has(24, 212)) << seen;
    // The message's glyph records: pixels 238, 262, 245 and 265 across on lines 51 and 67.
    // The panel hands them to the blitter four lines lower, whose 16-bit images keep a
    // one-pixel border: the rectangles start one pixel up and left of that.
    EXPECT_TRUE(has(238 - 1, 51 + 4 - 1)) << seen;  // the count's digit
    EXPECT_TRUE(has(262 - 1, 51 + 4 - 1)) << seen;  // its label
    EXPECT_TRUE(has(245 - 1, 67 + 4 - 1)) << seen;  // the second number's digit
    EXPECT_TRUE(has(265 - 1, 67 + 4 - 1)) << seen;  // its label
}

}  // namespace
}  // namespace mainloop_test
