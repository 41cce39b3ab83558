// TMEM textures decoded on the GPU by the upload thread against a CPU transcription of the
// decode rules, for every texel format and size, both palette modes and odd rows.
#include "testkit/texture_cache_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace prism_test {
namespace {

using Prism::RDPTile;
using RGBA = std::array<uint8_t, 4>;

// The decode rules, written out for one texel on the CPU.
struct ReferenceDecoder {
    // Held by reference, so the bytes must outlive the decoder. Reads mask their index with 0xFFF,
    // so the vector must hold all 4096 bytes.
    const std::vector<uint8_t>& tmem;
    RDPTile tile;
    // 0 means no palette, 0x8000 selects RGBA16 entries and 0xC000 IA16 entries; any other value
    // decodes to opaque black.
    uint32_t tlut = 0;

    uint32_t stride() const { return uint32_t(tile.line) * 8; }
    uint32_t address() const { return uint32_t(tile.tmem) * 8; }

    // Reads one byte at offset q from the tile's address. The mask wraps the address first and
    // half is ORed in afterwards, so with mask 0x7FF and half 0x800 the address 0x800 wraps to 0
    // and then reads byte 0x800 of the upper half.
    uint8_t at(uint32_t q, uint32_t half, bool oddRow, uint32_t mask) const {
        uint32_t a;
        if (oddRow && (stride() != 0)) {
            // The row start comes from q, not from y: a texel beyond the stride swaps inside the
            // row its bytes land in. With stride 32, offset 70 gives row start 64 and position 6,
            // which becomes 2.
            const uint32_t rowStart = (q / stride()) * stride();
            const uint32_t inRow = q - rowStart;
            // Words swapped in pairs: 0-3 <-> 4-7.
            const uint32_t swapped = (inRow % 8 < 4) ? (inRow + 4) : (inRow - 4);
            a = address() + rowStart + swapped;
        } else {
            a = address() + q;
        }
        return tmem[((a & mask) | half) & 0xFFF];
    }

    // Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 + 7 =
    // 255, 16 becomes 128 + 4 = 132.
    static uint8_t widen5(uint32_t c) { return uint8_t((c << 3) | (c >> 2)); }
    static RGBA rgba16(uint32_t v) {
        return {widen5((v >> 11) & 31), widen5((v >> 6) & 31), widen5((v >> 1) & 31), uint8_t((v & 1) ? 255 : 0)};
    }
    static RGBA ia16(uint32_t v) {
        const uint8_t i = uint8_t(v >> 8);
        return {i, i, i, uint8_t(v)};
    }

    // Palette lookups are settled before the format is looked at, so a nonzero tlut wins over fmt;
    // only without one do fmt and siz choose the unpacking.
    RGBA texel(uint32_t x, uint32_t y) const {
        const bool oddRow = (y % 2 == 1) && (stride() != 0);
        const bool oddColumn = x % 2 == 1;
        const bool rgba32 = tile.fmt == 0 && tile.siz == 3;
        // RGBA32 keeps blue and alpha in the upper 2 KB and palettes live there too, so texel
        // addresses for both wrap within the lower 2 KB.
        const uint32_t mask = (rgba32 || tlut != 0) ? 0x7FF : 0xFFF;
        // Counted in nibbles so that 4-bit texels need no fractions. RGBA32 counts as 4, not 8,
        // because each half of TMEM holds only two of its bytes.
        const uint32_t texelNibbles = rgba32 ? 4 : (tile.siz == 0 ? 1 : tile.siz == 1 ? 2 : tile.siz == 2 ? 4 : 8);
        // The division rounds down: 4-bit texel 5 lies in byte 2 of its row, and the odd column
        // then picks the low nibble.
        const uint32_t o = y * stride() + x * texelNibbles / 2;
        const uint8_t b0 = at(o, 0, oddRow, mask);
        const uint8_t b1 = at(o + 1, 0, oddRow, mask);
        const uint8_t nibble = oddColumn ? (b0 & 0xF) : (b0 >> 4);
        if (tlut != 0) {
            // Entries are 8 bytes apart, and a 4-bit palette spans 128 bytes: palette 5 with
            // nibble 3 reads 0x800 + 640 + 24 = 0xA98. These reads bypass at(), so odd rows do not
            // swap palette bytes.
            const uint32_t p = tile.siz == 0 ? 0x800 + tile.palette * 128 + nibble * 8 : 0x800 + b0 * 8;
            const uint32_t entry = tmem[p & 0xFFF] * 256 + tmem[(p + 1) & 0xFFF];
            if (tlut == 0x8000) {
                return rgba16(entry);
            }
            if (tlut == 0xC000) {
                return ia16(entry);
            }
            return {0, 0, 0, 255};
        }
        // The second byte pair of RGBA32 sits at the same offset in the upper half; for the other
        // formats it directly follows the first.
        const uint32_t o2 = rgba32 ? o : o + 2;
        const uint8_t b2 = at(o2, rgba32 ? 0x800 : 0, oddRow, mask);
        const uint8_t b3 = at(o2 + 1, rgba32 ? 0x800 : 0, oddRow, mask);
        const uint8_t fmt = tile.fmt;
        if (fmt == 1 || fmt > 4) {
            return {0, 0, 0, 255};
        }
        switch (tile.siz) {
        case 3:
            if (fmt == 0) {
                return {b0, b1, b2, b3};
            }
            // Two columns share the byte order here: even columns take the last two bytes of their
            // texel, odd columns the first two.
            return oddColumn ? RGBA{b0, b1, b0, b1} : RGBA{b2, b3, b2, b3};
        case 2:
            if (fmt == 0) {
                return rgba16(b0 * 256u + b1);
            }
            if (fmt == 3) {
                return ia16(b0 * 256u + b1);
            }
            return {b0, b1, b0, b1};
        case 1:
            if (fmt == 3) {
                const uint8_t i = uint8_t((b0 >> 4) * 17);
                return {i, i, i, uint8_t((b0 & 0xF) * 17)};
            }
            return {b0, b0, b0, b0};
        case 0: {
            // Without a palette the index itself becomes the colour, with the palette number as
            // high nibble: palette 7 and nibble 3 give 115.
            if (fmt == 2) {
                const uint8_t v = uint8_t(tile.palette * 16 + nibble);
                return {v, v, v, v};
            }
            if (fmt == 3) {
                const uint32_t k = nibble & 0xE;
                // Three intensity bits are repeated down the byte: nibble 0xE gives 0xE0 | 0x1C |
                // 0x03 = 255, nibble 2 gives 36. The lowest bit is alpha alone.
                const uint8_t i = uint8_t((k << 4) | (k << 1) | (k >> 2));
                return {i, i, i, uint8_t((nibble & 1) ? 255 : 0)};
            }
            const uint8_t n = uint8_t(nibble * 17);
            return {n, n, n, n};
        }
        default:
            return {0, 0, 0, 255};
        }
    }
};

// The rows of kCases fill these fields by position, so their order must not change. line and
// tmemWord are in 8-byte words.
struct DecodeCase {
    const char* name;
    uint8_t fmt;
    uint8_t siz;
    uint16_t line;
    uint16_t tmemWord;
    uint8_t palette;
    uint32_t tlut;
    uint32_t width;
    uint32_t height;
};

const DecodeCase kCases[] = {
    {"RGBA16", 0, 2, 4, 0, 0, 0, 13, 7},
    {"RGBA32", 0, 3, 4, 16, 0, 0, 9, 5},
    {"RGBA32 across TMEM 0x800", 0, 3, 4, 0xF8, 0, 0, 8, 4},  // rows 2 and 3 from 0x000
    {"CI4 RGBA16 palette", 2, 0, 1, 8, 5, 0x8000, 16, 6},
    {"CI4 IA16 palette", 2, 0, 1, 8, 3, 0xC000, 16, 6},
    {"CI8 RGBA16 palette", 2, 1, 2, 0, 0, 0x8000, 16, 5},
    {"CI8 IA16 palette", 2, 1, 2, 0, 0, 0xC000, 16, 5},
    // Palette textures that run past TMEM byte 0x800 wrap into the lower half (the upper one
    // holds the palette): from 0x7C0 and 0x7E0, rows 4 to 7 come from 0x000.
    {"CI8 across TMEM 0x800", 2, 1, 2, 0xF8, 0, 0x8000, 16, 8},
    {"CI4 across TMEM 0x800", 2, 0, 1, 0xFC, 2, 0xC000, 16, 8},
    {"CI4 without palette", 2, 0, 1, 0, 7, 0, 16, 3},
    {"CI16", 2, 2, 4, 0, 0, 0, 8, 3},
    {"CI32", 2, 3, 4, 0, 0, 0, 8, 3},
    {"IA4", 3, 0, 1, 2, 0, 0, 16, 4},
    {"IA8", 3, 1, 2, 0, 0, 0, 16, 4},
    {"IA16", 3, 2, 4, 0, 0, 0, 16, 4},
    {"I4", 4, 0, 1, 0, 0, 0, 16, 4},
    {"I8", 4, 1, 2, 1, 0, 0, 16, 4},
    {"I16", 4, 2, 4, 0, 0, 0, 8, 2},
    {"YUV", 1, 2, 4, 0, 0, 0, 8, 4},
    {"odd size, wider than its stride", 0, 2, 4, 0, 0, 0, 33, 17},
    {"line 0", 4, 1, 0, 3, 0, 0, 8, 3},
};

// All cases are queued before the single wait, and the second loop counts through the same hashes,
// so both loops must walk kCases in the same order.
TEST_F(TextureCacheTest, DecodesEqualTheReference) {
    // A fixed seed gives the same TMEM contents on every run, so a mismatch can be reproduced.
    std::mt19937 random(2024);
    std::vector<uint8_t> tmem(4096);
    for (auto& byte : tmem) {
        byte = uint8_t(random());
    }
    // The worked texels: 0xF801 and 0xF800 at the start of the RGBA16 texture.
    tmem[0] = 0xF8;
    tmem[1] = 0x01;
    tmem[2] = 0xF8;
    tmem[3] = 0x00;

    uint64_t hash = 1;
    for (const DecodeCase& c : kCases) {
        RDPTile tile;
        tile.fmt = c.fmt;
        tile.siz = c.siz;
        tile.line = c.line;
        tile.tmem = c.tmemWord;
        tile.palette = c.palette;
        cache->queueGPUUploadTMEM(hash++, 0, tmem.data(), int32_t(tmem.size()), c.width, c.height, c.tlut, tile, true);
    }
    cache->waitForGPUUploads();

    hash = 1;
    for (const DecodeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t index = 0;
        ASSERT_TRUE(cache->useTexture(hash++, 0, index));
        Prism::Texture* texture = cache->getTexture(index);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->texture, nullptr);
        EXPECT_EQ(texture->format, uint32_t(RenderFormat::R8G8B8A8_UNORM));
        const auto texels = readTexture<RGBA>(texture->texture.get(), c.width, c.height, RenderFormat::R8G8B8A8_UNORM);
        // The tile is taken from the cache's record and not from the case, while tlut comes from
        // the case.
        ReferenceDecoder reference{tmem, texture->loadTile, c.tlut};
        int mismatches = 0;
        for (uint32_t y = 0; y < c.height; y++) {
            for (uint32_t x = 0; x < c.width; x++) {
                const RGBA expected = reference.texel(x, y);
                const RGBA actual = texels[y * c.width + x];
                // The counter advances only on a mismatch: the first four are printed, the rest
                // are just counted.
                if ((expected != actual) && (mismatches++ < 4)) {
                    ADD_FAILURE() << "texel " << x << ", " << y << ": expected " << int(expected[0]) << " "
                                  << int(expected[1]) << " " << int(expected[2]) << " " << int(expected[3]) << ", got "
                                  << int(actual[0]) << " " << int(actual[1]) << " " << int(actual[2]) << " "
                                  << int(actual[3]);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Values worked out by hand, so that an error shared by the shader and the reference would
        // still show here.
        if (std::string(c.name) == "RGBA16") {
            EXPECT_EQ(texels[0], (RGBA{255, 0, 0, 255}));
            EXPECT_EQ(texels[1], (RGBA{255, 0, 0, 0}));
        }
        if (std::string(c.name) == "YUV") {
            EXPECT_EQ(texels[5], (RGBA{0, 0, 0, 255}));
        }
    }
}

TEST_F(TextureCacheTest, OddRowsReadSwappedWords) {
    // I8, stride 8: byte 0 of row 1 comes from row start + 4, byte 4 from row start + 0.
    std::vector<uint8_t> tmem(4096, 0);
    for (uint32_t i = 0; i < 16; i++) {
        // Each byte names its own address, since value / 16 is the index; 15 * 16 = 240 still fits
        // a byte.
        tmem[i] = uint8_t(i * 16);
    }
    RDPTile tile;
    tile.fmt = 4;
    tile.siz = 1;
    tile.line = 1;
    cache->queueGPUUploadTMEM(99, 0, tmem.data(), 4096, 8, 2, 0, tile, true);
    cache->waitForGPUUploads();
    uint32_t index = 0;
    ASSERT_TRUE(cache->useTexture(99, 0, index));
    const auto texels = readTexture<RGBA>(cache->getTexture(index)->texture.get(), 8, 2, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(texels[0][0], 0);
    // Texel 8 is column 0 of row 1: offset 8 is swapped to 12. Texel 12 goes the other way, from
    // offset 12 to 8.
    EXPECT_EQ(texels[8][0], 12 * 16);
    EXPECT_EQ(texels[12][0], 8 * 16);
}

TEST_F(TextureCacheTest, UndecodableSizesKeepTheTMEMTexture) {
    std::vector<uint8_t> tmem(4096, 1);
    RDPTile tile;
    tile.fmt = 4;
    tile.siz = 1;
    // Three reasons for no decoded image: a side of 0, a side above 16384, and a valid size queued
    // with the decode flag off.
    cache->queueGPUUploadTMEM(1, 0, tmem.data(), 4096, 0, 8, 0, tile, true);
    cache->queueGPUUploadTMEM(2, 0, tmem.data(), 4096, 16385, 1, 0, tile, true);
    cache->queueGPUUploadTMEM(3, 0, tmem.data(), 4096, 8, 8, 0, tile, false);
    cache->waitForGPUUploads();
    for (uint64_t hash : {1, 2, 3}) {
        uint32_t index = 0;
        ASSERT_TRUE(cache->useTexture(hash, 0, index));
        const Prism::Texture* texture = cache->getTexture(index);
        EXPECT_EQ(texture->texture, nullptr) << hash;
        EXPECT_NE(texture->tmem, nullptr) << hash;
        EXPECT_EQ(texture->format, uint32_t(RenderFormat::R8_UINT)) << hash;
    }
}

}  // namespace
}  // namespace prism_test
