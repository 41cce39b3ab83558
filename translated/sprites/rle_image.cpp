// The run-length image decoder: palette-indexed rows of transparent gaps and opaque runs
// with soft edge pixels, written into the current image slot's colour texture and alpha
// map in the row layout of texture memory (odd rows swap the halves of every 8 bytes).
#include "dedara/kit.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }
uint32_t byte_at(const uint8_t* rdram, uint32_t a) { return dedara::lbu(rdram, s32(a)); }
uint32_t le16_at(const uint8_t* rdram, uint32_t a) { return byte_at(rdram, a) | (byte_at(rdram, a + 1) << 8); }

// The two planes of the slot being decoded. A column at or past the texture row length
// is never written, whatever the row's commands say, so no row spills into the next row
// or past the buffers.
struct Planes {
    uint32_t tex, alpha, s16, s8;
    uint32_t row_tex, row_alpha, d16, d8;

    void row(uint32_t y) {
        row_tex = y * s16;
        row_alpha = y * s8;
        d16 = (y & 1u) * 2u;
        d8 = (y & 1u) * 4u;
    }
    void put(uint8_t* rdram, uint32_t x, uint32_t colour, uint32_t a) const {
        if (x >= s16) return;
        dedara::sh(rdram, s32(tex + 2u * ((row_tex + x) ^ d16)), colour);
        if (alpha != 0) dedara::sb(rdram, s32(alpha + ((row_alpha + x) ^ d8)), a);
    }
};

}  // namespace

// a0 = encoded image, a1 = palette (little-endian 16-bit colours, addressed by byte).
// Leaf; decodes into the slot that `image_slot_index` names.
void rle_image_decode(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80023904);
    const uint32_t image = static_cast<uint32_t>(ctx->a0);
    const uint32_t palette = static_cast<uint32_t>(ctx->a1);
    const uint32_t slot = dedara::lwu(rdram, s32(kImageSlotIndex));
    const uint32_t rec = kSegmentEntry + kSegmentEntrySize * slot;

    const uint32_t a = le16_at(rdram, image);
    const uint32_t b = le16_at(rdram, image + 2);
    const uint32_t w = le16_at(rdram, image + 4);
    const uint32_t h = le16_at(rdram, image + 6);
    Planes p{};
    p.s16 = rle_image::texture_row_pixels(w);
    p.s8 = rle_image::alpha_row_bytes(w);
    dedara::sh(rdram, s32(rec + kSegOriginX), a);
    dedara::sh(rdram, s32(rec + kSegKind), 0);
    dedara::sh(rdram, s32(rec + kSegOriginY), b);
    dedara::sh(rdram, s32(rec + kSegWidth), p.s16);
    dedara::sh(rdram, s32(rec + kSegWidth2), p.s16);
    dedara::sh(rdram, s32(rec + kSegHeight), h);
    dedara::sh(rdram, s32(rec + kSegHeight2), h);
    p.tex = dedara::lwu(rdram, s32(rec + kSegBuffer));
    p.alpha = dedara::lwu(rdram, s32(rec + kSegImage));

    auto colour_at = [&](uint32_t v) { return le16_at(rdram, palette + v); };
    int32_t offset = 8;  // running offset from the image's first byte
    for (uint32_t y = 0; y < h; ++y) {
        p.row(y);
        uint32_t x = 1;
        const int32_t row_end = offset + static_cast<int32_t>(byte_at(rdram, image + offset));
        ++offset;
        p.put(rdram, 0, 0, 0);
        while (offset < row_end) {
            const uint32_t e = byte_at(rdram, image + offset);
            const uint32_t s = byte_at(rdram, image + offset + 1);
            const uint32_t r = byte_at(rdram, image + offset + 2);
            offset += 3;
            for (uint32_t k = 0; k < s; ++k) p.put(rdram, x + k, 0, 0);
            x += s;
            const uint32_t edge = colour_at(byte_at(rdram, image + offset));
            p.put(rdram, x - 1, edge, (e * 32u) & 0xFFu);
            uint32_t last = edge;
            for (uint32_t k = 0; k < r; ++k) {
                last = colour_at(byte_at(rdram, image + offset)) | 1u;
                ++offset;
                p.put(rdram, x + k, last, 255);
            }
            x += r;
            p.put(rdram, x, last, (e & 0x38u) * 4u);
        }
        for (uint32_t col = x + 1; col < p.s16; ++col) p.put(rdram, col, 0, 0);
    }
}

DEDARA_REGISTER(kSectionResident, 0x80023904, dedara::kSizeToNext, rle_image_decode);

}  // namespace bmk::translated
