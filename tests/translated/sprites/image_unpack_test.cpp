// Composition of a main frame with an overlay frame: the box both share, its limit, the
// geometry written to the image slot and the arguments of the two unpackers (fakes here).
#include <gtest/gtest.h>

#include "testkit/ram_model.h"

#include "testkit/sprite_frames.h"
#include "testkit/testkit.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;

constexpr uint32_t kStreamInBox = 0x80030EF0u;
constexpr uint32_t kAdditive = 0x80031C70u;
constexpr uint32_t kMain = 0x80200000u;
constexpr uint32_t kOverlay = 0x80200100u;
constexpr uint32_t kSlot = 1;

class ImageUnpackTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes.add(kStreamInBox, [this](uint8_t* rdram, DedaraContext* ctx) {
            cursor_seen_by_stream = dedara::lwu(rdram, static_cast<int32_t>(kSpanCursor));
            // The argument registers come back changed, as a callee may leave them.
            ctx->a0 = ctx->a1 = ctx->a2 = ctx->a3 = 0x5A5A;
        });
        fakes.add(kAdditive, [this](uint8_t* rdram, DedaraContext*) {
            cursor_seen_by_overlay = dedara::lwu(rdram, static_cast<int32_t>(kSpanCursor));
        });
        dedara::sw(rdram_, static_cast<int32_t>(kImageSlotIndex), kSlot);
        dedara::sw(rdram_, static_cast<int32_t>(kSpanCursor), kSpanTable + 1024);
    }
    void TearDown() override {
        fakes.reset();
        RdramTest::TearDown();
    }
    void plant(uint32_t at, int16_t x, int16_t y, uint16_t w, uint16_t h) {
        const auto b = testkit::sprite_frame_header(x, y, w, h);
        for (size_t i = 0; i < b.size(); ++i) dedara::sb(rdram_, static_cast<int32_t>(at + i), b[i]);
    }
    void unpack(uint32_t overlay, uint32_t colour_set) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kMain).arg(1, overlay).arg(2, colour_set);
        // Above its frame the routine writes only a2, into the caller's slot for it, and
        // only when it unpacks.
        testkit::RamModel above = testkit::caller_frame_whole(rdram_, testkit::kDefaultStack, 0x80);
        const std::size_t unpacked = fakes.count(kStreamInBox);
        image_unpack(rdram_, ctx);
        if (fakes.count(kStreamInBox) > unpacked) above.set32(testkit::kDefaultStack + 8, colour_set);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(testkit::kDefaultStack));
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    }
    int32_t field(uint32_t off) { return dedara::lh(rdram_, static_cast<int32_t>(kSegmentEntry + 28 * kSlot + off)); }
    std::vector<int32_t> geometry() {
        return {field(kSegOriginX), field(kSegOriginY), field(kSegWidth), field(kSegHeight),
                field(kSegWidth2), field(kSegBoxWidth), field(kSegBoxHeight)};
    }
    testkit::Fakes fakes;
    uint32_t cursor_seen_by_stream = 0, cursor_seen_by_overlay = 0;
};

TEST_F(ImageUnpackTest, MainFrameAlone) {
    plant(kMain, 10, 20, 100, 50);
    unpack(0, 0x305);
    EXPECT_EQ(geometry(), (std::vector<int32_t>{10, 20, 100, 50, 104, 100, 50}));
    EXPECT_EQ(field(kSegColourSet), 5);
    ASSERT_EQ(fakes.count(kStreamInBox), 1u);
    const auto call = fakes.calls_to(kStreamInBox)[0];
    EXPECT_EQ(call.a0, static_cast<int32_t>(kMain));
    EXPECT_EQ(call.a1, 0);
    EXPECT_EQ(call.a2, 0);
    EXPECT_EQ(call.a3, 0);  // no overlay
    EXPECT_EQ(fakes.count(kAdditive), 0u);
    EXPECT_EQ(cursor_seen_by_stream, kSpanTable + 1024);
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(kSpanCursor)), 0u);  // from the idle word
}

TEST_F(ImageUnpackTest, MainFrameWithOverlay) {
    plant(kMain, 10, 20, 100, 50);
    plant(kOverlay, 12, 25, 30, 10);
    unpack(kOverlay, 7);
    EXPECT_EQ(geometry(), (std::vector<int32_t>{11, 25, 101, 55, 104, 101, 55}));
    EXPECT_EQ(field(kSegColourSet), 7);
    const auto main_call = fakes.calls_to(kStreamInBox)[0];
    EXPECT_EQ(main_call.a1, 1);
    EXPECT_EQ(main_call.a2, 5);
    EXPECT_EQ(main_call.a3, static_cast<int32_t>(kOverlay));  // both calls take the overlay's address
    ASSERT_EQ(fakes.count(kAdditive), 1u);
    const auto overlay_call = fakes.calls_to(kAdditive)[0];
    EXPECT_EQ(overlay_call.a0, static_cast<int32_t>(kOverlay));
    EXPECT_EQ(overlay_call.a1, 0);
    EXPECT_EQ(overlay_call.a2, 45 << 16);
    EXPECT_EQ(overlay_call.a3, static_cast<int32_t>(kOverlay));
    EXPECT_EQ(fakes.calls()[0].vram, kStreamInBox);
    EXPECT_EQ(cursor_seen_by_overlay, 0u);

    // Equal stored x: the overlay lands one column right of the main frame. Its anchor one row
    // higher starts it one row into the box (an odd row count), 50 - 11 = 39 rows above the top.
    fakes.clear_calls();
    plant(kOverlay, 10, 19, 30, 10);
    unpack(kOverlay, 7);
    EXPECT_EQ(fakes.calls_to(kStreamInBox)[0].a1, 0);
    EXPECT_EQ(fakes.calls_to(kAdditive)[0].a1, 1);
    EXPECT_EQ(fakes.calls_to(kAdditive)[0].a2, (39 << 16) | 1);

    // An overlay reaching past the main frame's right and bottom edges widens and heightens
    // the box: 11 + 120 = 131 against 111 across, 25 + 60 = 85 against 70 down.
    fakes.clear_calls();
    plant(kOverlay, 12, 25, 120, 60);
    unpack(kOverlay, 7);
    EXPECT_EQ(geometry(), (std::vector<int32_t>{11, 25, 101, 60, 128, 120, 60}));
    EXPECT_EQ(fakes.calls_to(kAdditive)[0].a2, 0);  // no rows of the box above it
}

TEST_F(ImageUnpackTest, BoxLimitAndNegativeAnchors) {
    plant(kMain, static_cast<int16_t>(0xFFF0), 0, 180, 190);
    unpack(0, 0);
    EXPECT_EQ(geometry(), (std::vector<int32_t>{-16, 0, 180, 190, 184, 180, 190}));
    fakes.clear_calls();
    plant(kMain, 3, 3, 183, 190);  // 192 x 190 = 36480: refused, the slot keeps its geometry
    unpack(0, 0);
    EXPECT_EQ(fakes.calls().size(), 0u);
    EXPECT_EQ(geometry(), (std::vector<int32_t>{-16, 0, 180, 190, 184, 180, 190}));
    // The overlay alone can push the box past the limit.
    plant(kMain, 0, 0, 100, 150);  // alone 104 x 150; with the overlay 104 x 350
    plant(kOverlay, 1, 200, 100, 100);
    unpack(kOverlay, 0);
    EXPECT_EQ(fakes.calls().size(), 0u);
}

}  // namespace
