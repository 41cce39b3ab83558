// The run-length image decoder: slot sizes, pixel values and edges, the odd-row layout,
// the soft edges of empty runs, slots without alpha maps, and rows that say more than the
// image is wide.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "testkit/rle_image.h"
#include "testkit/testkit.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;
using testkit::RleCommand;
using testkit::RleRow;

constexpr uint32_t kSlot = 17;
constexpr uint32_t kRec = 0x8004CDC0u + 28 * kSlot;
constexpr uint32_t kTex = 0x80200000u;
constexpr uint32_t kAlpha = 0x80210000u;
constexpr uint32_t kPalette = 0x80220000u;
constexpr uint32_t kImage = 0x80230001u;  // odd: the header is read byte by byte

// Palette byte k: even, so no colour has bit 0 set unless the decoder sets it.
uint8_t palette_byte(uint32_t k) { return static_cast<uint8_t>(k * 2 + 0x40); }
uint16_t colour(uint32_t v) { return static_cast<uint16_t>(palette_byte(v) | (palette_byte(v + 1) << 8)); }

class RleImageTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        std::vector<uint8_t> pal(512);
        for (uint32_t k = 0; k < pal.size(); ++k) pal[k] = palette_byte(k);
        put(kPalette, pal);
        fill(kTex, 0x1000, 0xAA);
        fill(kAlpha, 0x1000, 0xBB);
        w32(kImageSlotIndex, kSlot);
        w32(kRec + 0x00, kTex);
        w32(kRec + 0x04, kAlpha);
    }
    void put(uint32_t at, const std::vector<uint8_t>& b) {
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(at), b.data(), b.size());
    }
    void fill(uint32_t at, uint32_t n, uint8_t v) { put(at, std::vector<uint8_t>(n, v)); }
    std::vector<uint8_t> read(uint32_t at, uint32_t n) {
        std::vector<uint8_t> b(n);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(at), b.data(), n);
        return b;
    }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r16(uint32_t a) { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r8(uint32_t a) { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    void decode(const std::vector<uint8_t>& image) {
        put(kImage, image);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kImage).arg(1, kPalette);
        rle_image_decode(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), testkit::kDefaultStack);
    }
    // Pixel (x, y) with the layout of texture memory, for row lengths s16 and s8.
    uint32_t tex(uint32_t s16, uint32_t x, uint32_t y) { return r16(kTex + 2 * ((y * s16 + x) ^ ((y & 1) * 2))); }
    uint32_t alpha(uint32_t s8, uint32_t x, uint32_t y) { return r8(kAlpha + ((y * s8 + x) ^ ((y & 1) * 4))); }
};

TEST_F(RleImageTest, EmptyImagesSetTheSlotSizesOnly) {
    struct Case {
        uint16_t w;
        uint32_t s16, s8;
    };
    for (const Case& c : {Case{0, 4, 8}, Case{3, 8, 8}, Case{4, 8, 8}, Case{10, 12, 16}, Case{11, 16, 16}}) {
        SCOPED_TRACE(c.w);
        w32(kRec + 0x14, 0x11223344u);
        w32(kRec + 0x18, 0x55667788u);
        decode(testkit::rle_image_encode(0xFFF6, 7, c.w, {}));
        EXPECT_EQ(r16(kRec + 0x08), 0xFFF6u);
        EXPECT_EQ(r16(kRec + 0x0A), 7u);
        EXPECT_EQ(r16(kRec + 0x0C), c.s16);
        EXPECT_EQ(r16(kRec + 0x10), c.s16);
        EXPECT_EQ(r16(kRec + 0x0E), 0u);
        EXPECT_EQ(r16(kRec + 0x12), 0u);
        EXPECT_EQ(r16(kRec + 0x18), 0u);
        EXPECT_EQ(r16(kRec + 0x1A), 0x7788u);  // the rest of the record stays
        EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(kRec + 0x14)), 0x11223344u);
        EXPECT_EQ(rle_image::alpha_row_bytes(c.w), c.s8);
        EXPECT_EQ(read(kTex, 64), std::vector<uint8_t>(64, 0xAA));
        EXPECT_EQ(read(kAlpha, 64), std::vector<uint8_t>(64, 0xBB));
    }
}

TEST_F(RleImageTest, RunsEdgesAndTheOddRowLayout) {
    // W = 10: rows of 12 pixels and 16 alpha bytes. Left edge level 3, right 5.
    const RleRow row{RleCommand{0x2B, 2, {4, 6, 8}}};
    decode(testkit::rle_image_encode(1, 2, 10, {row, row}));
    EXPECT_EQ(r16(kRec + 0x0E), 2u);
    for (uint32_t y = 0; y < 2; ++y) {
        SCOPED_TRACE(y);
        const uint32_t want_tex[12] = {0, 0, colour(4), colour(4) | 1u, colour(6) | 1u, colour(8) | 1u,
                                       colour(8) | 1u, 0, 0, 0, 0, 0};
        const uint32_t want_alpha[12] = {0, 0, 96, 255, 255, 255, 160, 0, 0, 0, 0, 0};
        for (uint32_t x = 0; x < 12; ++x) {
            EXPECT_EQ(tex(12, x, y), want_tex[x]) << x;
            EXPECT_EQ(alpha(16, x, y), want_alpha[x]) << x;
        }
        // Alpha bytes 12-15 of the row lie past the texture row: not written.
        for (uint32_t x = 12; x < 16; ++x) EXPECT_EQ(alpha(16, x, y), 0xBBu) << x;
    }
    // Row 1 in memory: its first four pixels sit in halfwords 2, 3, 0, 1.
    const uint32_t row1 = kTex + 2 * 12;
    EXPECT_EQ(r16(row1 + 0), colour(4));   // pixel 2
    EXPECT_EQ(r16(row1 + 2), colour(4) | 1u);  // pixel 3
    EXPECT_EQ(r16(row1 + 4), 0u);          // pixel 0
    EXPECT_EQ(r8(kAlpha + 16 + 4 + 2), 96u);  // alpha byte of pixel 2 at byte 6
}

TEST_F(RleImageTest, ARowWithoutCommandsKeepsColumnOne) {
    decode(testkit::rle_image_encode(0, 0, 4, {RleRow{}}));
    EXPECT_EQ(tex(8, 0, 0), 0u);
    EXPECT_EQ(tex(8, 1, 0), 0xAAAAu);
    EXPECT_EQ(alpha(8, 1, 0), 0xBBu);
    for (uint32_t x = 2; x < 8; ++x) {
        EXPECT_EQ(tex(8, x, 0), 0u) << x;
        EXPECT_EQ(alpha(8, x, 0), 0u) << x;
    }
}

TEST_F(RleImageTest, AFirstCommandWithoutGapPutsItsLeftEdgeInColumnZero) {
    decode(testkit::rle_image_encode(0, 0, 4, {RleRow{RleCommand{0x01, 0, {10}}}}));
    EXPECT_EQ(tex(8, 0, 0), colour(10));
    EXPECT_EQ(alpha(8, 0, 0), 32u);
    EXPECT_EQ(tex(8, 1, 0), colour(10) | 1u);
    EXPECT_EQ(tex(8, 2, 0), colour(10) | 1u);  // right edge after a run: bit 0 set
    EXPECT_EQ(alpha(8, 2, 0), 0u);
}

TEST_F(RleImageTest, AnEmptyRunTakesItsColourFromTheNextByteWithoutConsumingIt) {
    // Row 0 ends in a command with R = 0: its edges take the colour at the palette byte
    // offset of row 1's length byte (5, an odd offset), which row 1 still reads as its
    // length.
    const std::vector<uint8_t> image =
        testkit::rle_image_encode(0, 0, 10, {RleRow{RleCommand{0x11, 2, {}}}, RleRow{RleCommand{0x3F, 0, {2}}}});
    ASSERT_EQ(image[8 + 4], 5u);
    decode(image);
    EXPECT_EQ(tex(12, 1, 0), 0u);
    EXPECT_EQ(tex(12, 2, 0), colour(5));  // left edge, as stored
    EXPECT_EQ(alpha(12 + 4, 2, 0), 32u);
    EXPECT_EQ(tex(12, 3, 0), colour(5));  // right edge without OR 1
    EXPECT_EQ(alpha(16, 3, 0), 64u);
    EXPECT_EQ(tex(12, 1, 1), colour(2) | 1u);  // row 1 decoded from its own length byte
    EXPECT_EQ(tex(12, 2, 1), colour(2) | 1u);
}

TEST_F(RleImageTest, PaletteByte255ReadsPastTheFirst256Bytes) {
    decode(testkit::rle_image_encode(0, 0, 4, {RleRow{RleCommand{0, 0, {255}}}}));
    EXPECT_EQ(tex(8, 1, 0), (palette_byte(255) | (palette_byte(256) << 8)) | 1u);
}

TEST_F(RleImageTest, ASlotWithoutAlphaMapWritesNoAlphaByte) {
    w32(kRec + 0x04, 0);
    fill(0x80000000u, 64, 0xCC);
    decode(testkit::rle_image_encode(0, 0, 4, {RleRow{RleCommand{0x3F, 1, {2, 2}}}}));
    EXPECT_EQ(tex(8, 2, 0), colour(2) | 1u);
    EXPECT_EQ(read(0x80000000u, 64), std::vector<uint8_t>(64, 0xCC));
    EXPECT_EQ(read(kAlpha, 64), std::vector<uint8_t>(64, 0xBB));
}

TEST_F(RleImageTest, RowsWiderThanTheImageStayInsideTheirRow) {
    // W = 4 (rows of 8 pixels, 8 alpha bytes), but each row asks for 60 columns.
    const RleRow wide{RleCommand{0x3F, 20, std::vector<uint8_t>(20, 2)}, RleCommand{0x3F, 10, std::vector<uint8_t>(9, 4)}};
    decode(testkit::rle_image_encode(0, 0, 4, {wide, wide, wide}));
    EXPECT_EQ(read(kTex + 2 * 8 * 3, 256), std::vector<uint8_t>(256, 0xAA));
    EXPECT_EQ(read(kAlpha + 8 * 3, 256), std::vector<uint8_t>(256, 0xBB));
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(tex(8, x, y), 0u) << x;  // the row's own columns: the gap
            EXPECT_EQ(alpha(8, x, y), 0u) << x;
        }
    }
}

TEST_F(RleImageTest, SeededRandomImagesWriteOnlyTheirRows) {
    // Random bodies behind random small headers, into buffers of exactly H rows with
    // guard bytes on both sides.
    std::mt19937 rng(150917);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const uint32_t w = rng() % 80, h = rng() % 12;
        const uint32_t s16 = rle_image::texture_row_pixels(w), s8 = rle_image::alpha_row_bytes(w);
        std::vector<uint8_t> image(8 + 400);
        for (auto& b : image) b = static_cast<uint8_t>(rng());
        image[4] = static_cast<uint8_t>(w);
        image[5] = 0;
        image[6] = static_cast<uint8_t>(h);
        image[7] = 0;
        fill(kTex - 64, 0x1000, 0xAA);
        fill(kAlpha - 64, 0x1000, 0xBB);
        decode(image);
        EXPECT_EQ(read(kTex - 64, 64), std::vector<uint8_t>(64, 0xAA));
        EXPECT_EQ(read(kTex + 2 * s16 * h, 256), std::vector<uint8_t>(256, 0xAA));
        EXPECT_EQ(read(kAlpha - 64, 64), std::vector<uint8_t>(64, 0xBB));
        EXPECT_EQ(read(kAlpha + s8 * h, 256), std::vector<uint8_t>(256, 0xBB));
    }
}

}  // namespace
