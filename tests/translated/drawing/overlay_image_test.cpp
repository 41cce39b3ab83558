// The overlay image: its load from the cartridge and its list of texture rectangles, with
// the real display-list hooks that count the rectangles into the list's first command.
#include "effects_fixture.h"
#include "testkit/ram_model.h"
#include "translated/hooks/adjustments.h"

namespace drawing_test {
namespace {

constexpr uint32_t kRomDmaRead = 0x80000740u;
constexpr uint32_t kBlock = 0x803A5200u;

class OverlayImageTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        // The adjustments are reset on both sides of a test, so that their state does not pass
        // from one test to the next.
        bmk::translated::hooks::reset_adjustments_for_tests();
        // The fake captures this and reads the sizes when it is called, so a test can change
        // block_width and block_height up to its load. The upper halves hold junk, so a size taken
        // from the whole word would come out wrong.
        fakes.add(kRomDmaRead, [this](uint8_t*, DedaraContext* ctx) {
            // The block: width and height words, then pixels.
            w32(static_cast<uint32_t>(ctx->a1), 0xABCD0000u | block_width);
            w32(static_cast<uint32_t>(ctx->a1) + 4, 0x12340000u | block_height);
        });
    }
    void TearDown() override {
        bmk::translated::hooks::reset_adjustments_for_tests();
        EffectsTest::TearDown();
    }
    void load(uint32_t selector) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, selector);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kTestStack, 0x100);
        overlay_image_load(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kTestStack) << "the stack pointer";
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
    }
    uint32_t draw() {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, pointer());
        draw_overlay_image_list(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
        const uint32_t end = static_cast<uint32_t>(ctx->v0);
        // The function takes the list position by value and returns the new end. Storing that end
        // is left to the caller, and later reads of the pointer depend on it.
        w32(dr::kDisplayListPointer, end);
        return end;
    }
    // The top byte is y and bits 8 to 15 are the x byte, with 0x55 as filler below. The expected
    // screen x is x_byte * 5 / 4 rounded down: 128 gives 160 and 255 gives 318.
    void particle(uint32_t i, uint32_t y, uint32_t x_byte) { w32(dr::kFallingParticle + 12 * i, y << 24 | x_byte << 8 | 0x55u); }

    uint32_t block_width = 5, block_height = 4;
};

TEST_F(OverlayImageTest, LoadReadsTheBlockOfTheSelectorAndPublishesItsSize) {
    struct Row {
        uint32_t selector, rom, bytes;
    };
    // Selectors 1 and 2 read the same 48 bytes, which start where the 32 bytes of selector 0 end.
    // The width changes in each round, so a size left over from the round before would fail.
    for (const Row& r : {Row{0, 0xA69A10u, 32}, Row{1, 0xA69A30u, 48}, Row{2, 0xA69A30u, 48}}) {
        fakes.clear_calls();
        block_width = 3 + r.selector;
        load(r.selector);
        const auto calls = fakes.calls_to(kRomDmaRead);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(static_cast<uint32_t>(calls[0].a0), r.rom);
        EXPECT_EQ(static_cast<uint32_t>(calls[0].a1), kBlock);
        EXPECT_EQ(static_cast<uint32_t>(calls[0].a2), r.bytes);
        EXPECT_LT(static_cast<uint32_t>(calls[0].sp), kTestStack) << "the read runs below the caller's frame";
        EXPECT_EQ(r16(dr::kOverlayImageWidth), 3 + r.selector);
        EXPECT_EQ(r16(dr::kOverlayImageHeight), 4u);
    }
}

TEST_F(OverlayImageTest, EmptyListIsTheHeadWithACountOfZero) {
    load(0);  // w = 5, h = 4: W8 = 8, rows = 512, line 1 word, the whole texture memory
    const uint32_t end = draw();
    // W8 is the width rounded up to a multiple of 8. The pixels are loaded as 16-bit texels, two
    // pixels in each, so the count is 8 * 512 / 2 = 2048 and the field holds 2047 (0x7FF). The
    // image address skips the 8 bytes of size words.
    const std::vector<Cmd> want = {
        {0x06008000u, 0x80047F00u}, {0xF5700000u, 0x01080200u}, {0xF5680200u, 0x03080200u},
        {0xF2000000u, 0x0301C00Cu}, {0xFD700000u, 0x003A5208u}, {0xF3000000u, 0x017FF000u},
        {0xE7000000u, 0},           {0xFA000100u, 0xFFFFFFFFu}, {0xFB000000u, 0x808080FFu},
    };
    EXPECT_EQ(commands(), want);
    EXPECT_EQ(end, buffer_start(0) + 72);
}

TEST_F(OverlayImageTest, RectanglesPerParticleAndTheirCount) {
    block_width = 20;  // W8 = 24, rows = 170, T = 2040 -> L = 2039
    block_height = 6;
    load(1);
    w8(dr::kFallingParticleCount, 3);
    particle(0, 10, 255);  // x = 318
    particle(1, 0, 0);
    particle(2, 234, 128);  // x = 160
    const uint32_t end = draw();
    const std::vector<Cmd> all = commands();
    ASSERT_EQ(all.size(), 18u);
    EXPECT_EQ(end, buffer_start(0) + 18 * 8);
    EXPECT_EQ(all[0], (Cmd{0x06008003u, 0x80047F00u}));
    EXPECT_EQ(all[2], (Cmd{0xF5680000u | 3u << 9, 0x03080200u}));
    EXPECT_EQ(all[3], (Cmd{0xF2000000u, 0x03000000u | (23u * 4) << 12 | 5u * 4}));
    EXPECT_EQ(all[5], (Cmd{0xF3000000u, 0x01000000u | 2039u << 12}));
    // Corners are in quarter pixels, lower right first. For (318, 10) the right edge is 338 * 4 =
    // 0x548 and the bottom is 16 * 4 = 0x40, so the first word is 0xE4548040. The step 0x0400 is
    // one texel per pixel.
    const auto rect = [](uint32_t x, uint32_t y) {
        const uint32_t xr = (x + 20) * 4, yb = (y + 6) * 4;
        return std::vector<Cmd>{{0xE4000000u | (xr & 0xFFC) << 12 | (yb & 0xFFC), 0x03000000u | (x * 4 & 0xFFF) << 12 | y * 4},
                                {0xB3000000u, 0},
                                {0xB2000000u, 0x04000400u}};
    };
    std::vector<Cmd> want;
    for (const auto& r : {rect(318, 10), rect(0, 0), rect(160, 234)}) want.insert(want.end(), r.begin(), r.end());
    EXPECT_EQ(std::vector<Cmd>(all.begin() + 9, all.end()), want);
}

// The load block's texel count with bits that the other widths set clear: W8 = 80,
// rows = 50, T = 2000 -> L = 1999 (0x7CF).
TEST_F(OverlayImageTest, LoadBlockCountOfAWideImage) {
    block_width = 77;
    load(1);
    draw();
    const std::vector<Cmd> all = commands();
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(all[2], (Cmd{0xF5680000u | 10u << 9, 0x03080200u}));
    EXPECT_EQ(all[5], (Cmd{0xF3000000u, 0x01000000u | 1999u << 12}));
}

TEST_F(OverlayImageTest, OverlongListStaysInsideItsBuffer) {
    load(0);
    w8(dr::kFallingParticleCount, 200);
    for (uint32_t i = 0; i < 200; ++i) particle(i, i % 240, i);
    // Room for the head and ten rectangles only.
    const uint32_t start = buffer_start(0) + kBufferSize - (9 + 30) * 8;
    // The start leaves room for exactly 39 commands, so the tenth rectangle ends where the buffer
    // ends. The returned position still counts all 609 commands and lies outside the buffer, so
    // the checks read memory at fixed addresses.
    w32(dr::kDisplayListPointer, start);
    const uint32_t after = buffer_start(1);
    w32(after, 0xAAAAAAAAu);
    w32(after + 4, 0xBBBBBBBBu);
    EXPECT_EQ(draw(), start + (9 + 3 * 200) * 8);  // the position advances as on the console
    EXPECT_EQ(r32(after), 0xAAAAAAAAu);
    EXPECT_EQ(r32(after + 4), 0xBBBBBBBBu);
    EXPECT_EQ(r32(start + 9 * 8 + 29 * 8), 0xB2000000u);  // the last command that fits
}

}  // namespace
}  // namespace drawing_test
