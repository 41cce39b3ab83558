// A fighter's gauge bar: the value shown easing toward the fighter's, the loads and the two
// rectangles at the level boundaries on both sides.
#include <gtest/gtest.h>

#include <vector>

#include "drawing_fixture.h"
#include "translated/drawing/layer_2d.h"
#include "translated/drawing/mode_buffers.h"

namespace {

using namespace drawing_test;
namespace mb = bmk::translated::mode_buffers_ram;

// Runs draw_gauge_bar on emulated memory and compares the display-list commands it appends with
// hand-worked tables. The fixture plants image addresses in segment slots 12 to 14, draw passes
// the arguments, and expected turns a row's rectangles into the full command list. The value shown
// lives in one byte per side at kGaugeShown. A call may step that byte before drawing from it, so
// the tests seed it before they draw.
constexpr uint32_t kX = 100, kY = 28;
constexpr uint32_t kImage12 = 0x80301000u, kImage13 = 0x80302000u, kImage14 = 0x80303000u, kAlpha13 = 0x80304000u;

// Columns run from x0 up to but not including x1, so neighbours share a boundary: 0 to 2 and 2 to
// 11 leave no gap. s is the texture column at x0.
struct Rect {
    uint32_t tile, x0, x1, s;
};

class GaugeBarTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        w32(slot(12), kImage12);
        w32(slot(13), kImage13);
        w32(slot(14), kImage14);
        w32(slot(13) + 4, kAlpha13);
        // Stands in for the address conversion by dropping the top three bits, so 0x80301000
        // becomes 0x00301000. The tests also count its calls.
        fakes.add(0x80005B20u, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = ctx->a0 & 0x1FFFFFFF; });
    }
    static uint32_t slot(uint32_t n) { return dr::kSegmentEntry + dr::kSegmentEntrySize * n; }

    void draw(uint32_t side, uint32_t value) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, dr::kDisplayListPointer).arg(1, side ? 242 : kX).arg(2, kY).arg(3, side).arg(4, value);
        draw_gauge_bar(rdram_, ctx);
    }

    // The commands of one bar as the routine's table lists them.
    static std::vector<Cmd> expected(uint32_t image_a, uint32_t image_b, const std::vector<Rect>& rects, bool right) {
        // Ten setup commands, three per rectangle and two closing ones make 15 commands for one
        // rectangle and 18 for two.
        std::vector<Cmd> c = {{0xE7000000, 0},
                              {0xFA000100, 0x000000FF},
                              {0xFB000000, 0},
                              {0x06000000, 0x80047CB0},
                              {0xFD100000, image_a & 0x1FFFFFFF},
                              {0xF3000000, 0x00293000},
                              {0xFD100000, image_b & 0x1FFFFFFF},
                              {0xF3000000, 0x04293000},
                              {0xFD900000, kAlpha13 & 0x1FFFFFFF},
                              {0xF3000000, 0x0115F000}};
        for (const Rect& r : rects) {
            // Screen positions are in quarter pixels. A full right bar spans 242 to 298, so with
            // tile 2 the words are 0xE44A809C and 0x023C8070.
            c.push_back({0xE4000000 | (r.x1 * 4) << 12 | (kY + 11) * 4, r.tile << 24 | (r.x0 * 4) << 12 | kY * 4});
            c.push_back({0xB3000000, (r.s * 32) << 16});
            // The high half is the step in s per pixel: 0xFC00 is -1 and mirrors the right bar,
            // 0x0400 is +1. That is why the right rows below have s = 56 - x0 and the left rows s
            // = x0.
            c.push_back({0xB2000000, right ? 0xFC000400u : 0x04000400u});
        }
        c.push_back({0xE7000000, 0});
        c.push_back({0xBA001402, 0});
        return c;
    }
};

TEST_F(GaugeBarTest, LevelBoundariesOnBothSides) {
    struct Row {
        uint32_t value, blink;
        bool right;
        uint32_t image_a, image_b;
        std::vector<Rect> rects;  // x relative to the bar's x
    };
    // The second image changes between 96 and 97. The blink counter changes the first image at 97
    // and the tile at 192, where a single rectangle is left.
    const std::vector<Row> rows = {
        {1, 0, true, kImage13, kImage12, {{5, 2, 11, 54}, {2, 0, 2, 56}}},
        {1, 0, false, kImage13, kImage12, {{5, 46, 55, 46}, {2, 55, 58, 55}}},
        {96, 0, true, kImage13, kImage12, {{5, 56, 56, 0}, {2, 0, 56, 56}}},
        {96, 0, false, kImage13, kImage12, {{5, 1, 1, 1}, {2, 1, 58, 1}}},
        {97, 0, true, kImage13, kImage14, {{2, 2, 56, 54}, {5, 0, 2, 56}}},
        {97, 8, true, kImage12, kImage14, {{2, 2, 56, 54}, {5, 0, 2, 56}}},
        {97, 0, false, kImage13, kImage14, {{2, 1, 55, 1}, {5, 55, 58, 55}}},
        {191, 8, false, kImage12, kImage14, {{2, 1, 2, 1}, {5, 2, 58, 2}}},
        {192, 8, true, kImage13, kImage14, {{2, 0, 56, 56}}},
        {192, 0, true, kImage13, kImage14, {{5, 0, 56, 56}}},
        {192, 8, false, kImage13, kImage14, {{2, 1, 58, 1}}},
        {192, 0, false, kImage13, kImage14, {{5, 1, 58, 1}}},
    };
    for (const Row& row : rows) {
        set_parity(0);
        const uint32_t side = row.right ? 1 : 0;
        const uint32_t x = row.right ? 242 : kX;
        // Shown and target are equal, so no step happens and the rectangles depend on the tabled
        // value alone.
        w8(mb::kGaugeShown + side, row.value);
        w8(dr::kBlinkCounter, row.blink);
        draw(side, row.value);
        std::vector<Rect> rects = row.rects;
        for (Rect& r : rects) r.x0 += x, r.x1 += x;
        EXPECT_EQ(commands(), expected(row.image_a, row.image_b, rects, row.right))
            << "value " << row.value << " side " << side << " blink " << row.blink;
        EXPECT_EQ(r32(dr::kImageSlotIndex), 13 + side);
        EXPECT_EQ(r8(mb::kGaugeShown + side), row.value);
    }
}

TEST_F(GaugeBarTest, ValueShownStepsOneUnitUnlessHalted) {
    struct Row {
        uint32_t shown, target, pause, full_view, after;
    };
    // The 0 to 1 row also fixes the order: the step comes before the check for an empty bar, or
    // nothing would be drawn.
    const Row rows[] = {
        {5, 15, 0, 0, 6}, {15, 5, 0, 0, 14}, {40, 40, 0, 0, 40}, {5, 15, 1, 0, 5},
        {15, 5, 0, 1, 15}, {0, 1, 0, 0, 1},  {191, 192, 0, 0, 192},
    };
    for (const Row& row : rows) {
        set_parity(0);
        w8(dr::kPauseState, row.pause);
        w8(dr::kMoveListFullView, row.full_view);
        w8(mb::kGaugeShown + 1, row.shown);
        draw(1, row.target | 0xFFFFFF00u);  // only the low byte counts
        EXPECT_EQ(r8(mb::kGaugeShown + 1), row.after) << row.shown << " -> " << row.target;
        EXPECT_FALSE(commands().empty());  // drawn at the value shown, halted or not
    }
}

TEST_F(GaugeBarTest, NothingShownAppendsNothing) {
    // 77 is a marker that shows the slot index is left alone when the bar is empty.
    w32(dr::kImageSlotIndex, 77);
    w8(mb::kGaugeShown, 0);
    draw(0, 0);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(r32(dr::kImageSlotIndex), 77u);
    EXPECT_EQ(fakes.count(0x80005B20u), 0u);
}

// An image command that falls outside the frame's buffer is not written, and neither is
// the address that would have followed it.
TEST_F(GaugeBarTest, ImageAddressOnlyWhereTheCommandWasWritten) {
    const uint32_t end = buffer_start(0) + kBufferSize;
    // These 64 bytes would hold commands five to twelve, among them the three image commands and
    // their address words.
    for (uint32_t a = end; a < end + 64; a += 4) w32(a, 0x5EE5EE5Eu);
    w32(dr::kDisplayListPointer, end - 4 * 8);  // room for the first four commands
    w8(mb::kGaugeShown, 50);
    draw(0, 50);
    EXPECT_EQ(r32(end - 8), 0x06000000u);
    for (uint32_t a = end; a < end + 64; a += 4) EXPECT_EQ(r32(a), 0x5EE5EE5Eu) << std::hex << a;
    // The pointer still advances by all 18 commands of a two-rectangle bar, although only four
    // were stored, and the three address conversions still run.
    EXPECT_EQ(pointer(), end - 32 + 8 * 18);
    EXPECT_EQ(fakes.count(0x80005B20u), 3u);
}

}  // namespace
