// Row-packed frames of 4-bit levels: unpacked into an image slot's 8-bit image, and drawn
// additively onto a composed image with the colours of a level colour set.
//
// Both walk the same row records: a length byte L, a leading count when L is 2 or more,
// then codes up to the record's end. A record ends at its length whatever its codes say
// (a length of 0 counts as 1, a count byte past the end ends the row), and nothing is
// written outside the images: texels past the row and rows past the image are dropped.
#include <algorithm>
#include <vector>

#include "dedara/kit.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }
uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

uint32_t le16(const uint8_t* rdram, uint32_t a) {
    return dedara::lbu(rdram, s32(a)) | (static_cast<uint32_t>(dedara::lbu(rdram, s32(a + 1))) << 8);
}

uint32_t slot_address(const uint8_t* rdram) {
    return kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
}

// One row record at `src`: calls texel(level) for each texel and skip(n) for each run of
// n columns that the record leaves as it is (leading count, zero runs). Returns the
// address of the next record.
template <typename Texel, typename Skip>
uint32_t walk_record(const uint8_t* rdram, uint32_t src, Texel&& texel, Skip&& skip) {
    const uint32_t length = dedara::lbu(rdram, s32(src));
    const uint32_t end = src + std::max<uint32_t>(length, 1u);
    uint32_t p = src + 1;
    if (p >= end) return end;
    skip(dedara::lbu(rdram, s32(p++)));
    while (p < end) {
        const uint32_t c = dedara::lbu(rdram, s32(p++));
        const uint32_t v = c & 0xF0u;
        if (c & 0x08u) {
            texel(v);
            const int32_t step = 16 * static_cast<int32_t>(1u + (c & 3u));
            const int32_t second = static_cast<int32_t>(v) + ((c & 0x04u) ? -step : step);
            if (second >= 0) texel(static_cast<uint32_t>(second));
        } else if (c & 0x07u) {
            for (uint32_t k = 0; k < (c & 7u); ++k) texel(v);
        } else {
            if (p >= end) break;  // a count byte past the record
            const uint32_t n = dedara::lbu(rdram, s32(p++));
            if (c == 0) {
                skip(n);
            } else {
                for (uint32_t k = 0; k < n; ++k) texel(c);
            }
        }
    }
    return end;
}

// Byte o of the logical row that starts at `row`: odd rows swap the words of each unit.
int64_t texel_address(uint32_t row, uint32_t o, bool odd) { return s32(odd ? ((row + o) ^ 4u) : row + o); }

}  // namespace

// a0 = row-packed frame: header into the current image slot, texels into its 8-bit image.
// Leaf; v0 = 0.
void record_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800318D8);
    const uint32_t slot = slot_address(rdram);
    const uint32_t dest = dedara::lwu(rdram, s32(slot + kSegImage));
    uint32_t src = u32(ctx->a0);
    const uint32_t width = le16(rdram, src + 4);
    const uint32_t height = le16(rdram, src + 6);
    const uint32_t pw = (width + 7u) & 0xFFF8u;
    dedara::sh(rdram, s32(slot + kSegOriginX), le16(rdram, src));
    dedara::sh(rdram, s32(slot + kSegOriginY), le16(rdram, src + 2));
    dedara::sh(rdram, s32(slot + kSegHeight), height);
    dedara::sh(rdram, s32(slot + kSegWidth), width);
    dedara::sh(rdram, s32(slot + kSegWidth2), pw);
    ctx->v0 = 0;
    if (pw * height == 0) return;

    std::vector<uint8_t> texels(pw);
    src += 8;
    for (uint32_t r = 0; r < height; ++r) {
        std::fill(texels.begin(), texels.end(), 0);
        uint32_t x = 0;
        src = walk_record(
            rdram, src,
            [&](uint32_t level) {
                if (x < pw) texels[x] = static_cast<uint8_t>(level);
                ++x;
            },
            [&](uint32_t n) { x += n; });
        const uint32_t row = dest + r * pw;
        for (uint32_t o = 0; o < pw; ++o) dedara::sb(rdram, texel_address(row, o, r & 1u), texels[o]);
    }
}

// a0 = row-packed frame, a1 = its column in the composed image, a2 = its first row << 16.
// Adds the frame's level colours onto the current image slot's images and clears their
// row padding. Leaf; no result.
void additive_frame_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80031C70);
    const uint32_t slot = slot_address(rdram);
    const int32_t stride = dedara::lh(rdram, s32(slot + kSegWidth2));
    const uint32_t w8 = static_cast<uint32_t>(dedara::lh(rdram, s32(slot + kSegWidth)) + 7) & ~7u;
    const uint32_t colour_base = dedara::lwu(rdram, s32(slot + kSegBuffer));
    const uint32_t level_base = dedara::lwu(rdram, s32(slot + kSegImage));
    const int32_t image_rows = dedara::lh(rdram, s32(slot + kSegBoxHeight));
    const uint32_t colours = dedara::lwu(
        rdram, s32(kLevelColourSets + 4u * static_cast<uint32_t>(dedara::lh(rdram, s32(slot + kSegColourSet)))));
    uint32_t src = u32(ctx->a0);
    const uint32_t frame_rows = le16(rdram, src + 6);
    const uint32_t y0 = (u32(ctx->a2) >> 16) & 0xFFFFu;
    const int32_t x0 = static_cast<int32_t>(u32(ctx->a1));
    if (stride <= 0 || image_rows <= 0) return;
    const uint32_t s = static_cast<uint32_t>(stride);
    const uint32_t rows = static_cast<uint32_t>(image_rows);

    auto clear_level_padding = [&](uint32_t r) {
        for (uint32_t o = w8; o < s; ++o) dedara::sb(rdram, s32(level_base + r * s + o), 0);
    };
    auto clear_colour_padding = [&](uint32_t r) {
        for (uint32_t o = 2 * w8; o < 2 * s; ++o) dedara::sb(rdram, s32(colour_base + 2 * r * s + o), 0);
    };

    for (uint32_t r = 0; r < y0 && r < rows; ++r) clear_level_padding(r);
    if (frame_rows == 0) return;

    src += 8;
    uint32_t r = y0;
    for (uint32_t i = 0; i < frame_rows && r < rows; ++i, ++r) {
        clear_level_padding(r);
        clear_colour_padding(r);
        const bool odd = r & 1u;
        const uint32_t level_row = level_base + r * s;
        const uint32_t colour_row = colour_base + 2 * r * s;
        int64_t x = x0;
        src = walk_record(
            rdram, src,
            [&](uint32_t level) {
                if (x >= 0 && x < stride) {
                    const uint32_t c = static_cast<uint32_t>(x);
                    const int64_t la = texel_address(level_row, c, odd);
                    const int64_t ca = texel_address(colour_row, 2 * c, odd);
                    const uint32_t colour = dedara::lhu(rdram, s32(colours + level / 4));
                    const uint32_t e = dedara::lbu(rdram, la);
                    if (e == 0) {
                        dedara::sb(rdram, la, level & 0xFFu);
                        dedara::sh(rdram, ca, colour);
                    } else {
                        const uint32_t sum_level = e + level;
                        dedara::sb(rdram, la, (sum_level & 0xFF00u) ? 0xFFu : sum_level);
                        const uint32_t p = dedara::lhu(rdram, ca);
                        const uint32_t sum = colour + p;
                        const uint32_t k = (colour ^ p ^ sum) & 0x10840u;
                        dedara::sh(rdram, ca, (sum | (k - (k >> 5))) & 0xFFFFu);
                    }
                }
                ++x;
            },
            [&](uint32_t n) { x += n; });
    }
    for (; r < rows; ++r) clear_level_padding(r);
}

DEDARA_REGISTER(kSectionResident, 0x800318D8, dedara::kSizeToNext, record_unpack);
DEDARA_REGISTER(kSectionResident, 0x80031C70, dedara::kSizeToNext, additive_frame_unpack);

}  // namespace bmk::translated
