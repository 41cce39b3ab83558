// The fight's mode buffers: at every fight's set-up the 2D layer's images and glyphs are
// decoded from the packed range of the cartridge into fixed buffers and their image
// slots and glyph tables are filled; image slots 6-9 are pointed at raw images.
//
// Every image is checked against the room of its buffer before it is decoded; one that
// does not fit is left out with one log line, so a bad header never writes past the
// buffers into the game RAM behind them.
#include <cstdio>
#include <iterator>

#include "dedara/kit.h"
#include "translated/boot/routines.h"
#include "translated/drawing/mode_buffers.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"

namespace bmk::translated {

using namespace mode_buffers_ram;
using boot_ram::kImageSlotIndex;
using boot_ram::kSegBuffer;
using boot_ram::kSegImage;
using boot_ram::kSegmentEntry;
using boot_ram::kSegmentEntrySize;
using boot_ram::kSegHeight;
using boot_ram::kSegOriginX;
using boot_ram::kSegOriginY;
using boot_ram::kSegWidth2;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }
uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

uint32_t le32_at(const uint8_t* rdram, uint32_t a) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(dedara::lbu(rdram, s32(a + i))) << (8 * i);
    return v;
}
uint32_t be32_at(const uint8_t* rdram, uint32_t a) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v = (v << 8) | dedara::lbu(rdram, s32(a + i));
    return v;
}
uint32_t le16_at(const uint8_t* rdram, uint32_t a) {
    return dedara::lbu(rdram, s32(a)) | (static_cast<uint32_t>(dedara::lbu(rdram, s32(a + 1))) << 8);
}

// Image i of a bank, and the bank behind it.
uint32_t bank_image(const uint8_t* rdram, uint32_t bank, uint32_t i) { return bank + le32_at(rdram, bank + 8 + 4 * i); }
uint32_t next_bank(const uint8_t* rdram, uint32_t bank) { return bank + le32_at(rdram, bank + 4); }

// An image slot decoded from a bank: its buffers and their room in bytes (alpha 0: the
// slot has no alpha map).
struct SlotImage {
    uint32_t slot, image_index;
    uint32_t colour, colour_room;
    uint32_t alpha, alpha_room;
};
constexpr SlotImage kBank0Slots[] = {
    {4, 0, 0x800507D0u, 5280, 0x8004F290u, 2720},
    {5, 1, 0x80051C70u, 5280, 0x8004FD30u, 2720},
};
constexpr SlotImage kBank4Slots[] = {
    {12, 0, 0x80053110u, 1320, 0x80054088u, 704},
    {13, 1, 0x80053638u, 1320, 0x80054088u, 704},
    {14, 2, 0x80053B60u, 1320, 0x80054088u, 704},
};
// Slot 30's buffer has no set end: it may reach the glyph image table.
constexpr SlotImage kBank5Slots[] = {
    {30, 5, 0x8005E2E8u, kGlyphImageTable - 0x8005E2E8u, 0, 0},
    {29, 0, 0x8005AEA8u, 13376, 0, 0},
};

// A glyph decoded from bank 2 or 3: image index, buffer, glyph, room.
struct GlyphImage {
    uint32_t image_index, buffer, glyph, room;
};
constexpr GlyphImage kBank2Glyphs[] = {
    {0, 0x8005A278u, 19, 288}, {1, 0x8005A398u, 20, 288}, {2, 0x8005A4B8u, 21, 288},
    {3, 0x8005A5D8u, 22, 288}, {4, 0x8005A6F8u, 23, 288}, {5, 0x8005A818u, 24, 288},
    {6, 0x8005A938u, 25, 288}, {7, 0x8005AA58u, 26, 288}, {8, 0x8005AB78u, 27, 288},
    {9, 0x8005AC98u, 28, 288}, {10, 0x80058368u, 29, 832}, {11, 0x8005ADB8u, 30, 240},
};
constexpr GlyphImage kBank3Glyphs[] = {
    {0, 0x800586A8u, 31, 1440}, {1, 0x80058C48u, 32, 864}, {2, 0x80058FA8u, 33, 1456},
    {4, 0x80059558u, 34, 1680}, {5, 0x80059BE8u, 35, 1680},
};
constexpr uint32_t kGlyph0Buffer = 0x80054348u;  // glyphs 0-18, 864 bytes each
constexpr uint32_t kCodedGlyphRoom = 864u;
constexpr uint32_t kCodedGlyphs = 19u;
constexpr uint32_t kCodedImages = 26u;
constexpr uint32_t kGlyphSlot = 12u;             // the slot glyphs are decoded through

// True when the image's colour texture (2 x row length x rows bytes) and, when there is
// one, its alpha map (alpha row length x rows bytes) fit their rooms.
bool image_fits(const uint8_t* rdram, uint32_t image, uint32_t colour_room, bool alpha, uint32_t alpha_room) {
    const uint64_t w = le16_at(rdram, image + 4);
    const uint64_t h = le16_at(rdram, image + 6);
    if (2u * rle_image::texture_row_pixels(static_cast<uint32_t>(w)) * h > colour_room) return false;
    return !alpha || rle_image::alpha_row_bytes(static_cast<uint32_t>(w)) * h <= alpha_room;
}

void report_refused(const char* what, uint32_t number, const uint8_t* rdram, uint32_t image) {
    std::fprintf(stderr, "[bmk] %s %u: the %ux%u image does not fit its buffer; not decoded\n", what, number,
                 le16_at(rdram, image + 4), le16_at(rdram, image + 6));
}

// Points the slot at its buffers and makes it current; sets a0, a1 for the decoder and
// returns whether the image fits.
bool slot_image_prepare(uint8_t* rdram, DedaraContext* ctx, const SlotImage& s, uint32_t bank) {
    const uint32_t rec = kSegmentEntry + kSegmentEntrySize * s.slot;
    dedara::sw(rdram, s32(kImageSlotIndex), s.slot);
    dedara::sw(rdram, s32(rec + kSegBuffer), s.colour);
    dedara::sw(rdram, s32(rec + kSegImage), s.alpha);
    const uint32_t image = bank_image(rdram, bank, s.image_index);
    ctx->a0 = s32(image);
    ctx->a1 = s32(kImagePalette);
    if (image_fits(rdram, image, s.colour_room, s.alpha != 0, s.alpha_room)) return true;
    report_refused("image slot", s.slot, rdram, image);
    return false;
}

// Sets a0-a3 for `glyph_image_load` and returns whether the image fits: its texture the
// glyph's buffer, its alpha bytes (written through slot 12 over the inflated banks) the
// room before bank 1.
bool glyph_prepare(const uint8_t* rdram, DedaraContext* ctx, uint32_t bank, uint32_t index, uint32_t buffer,
                   uint32_t glyph, uint32_t room, uint32_t alpha_room) {
    const uint32_t image = bank_image(rdram, bank, index);
    ctx->a0 = s32(bank);
    ctx->a1 = s32(index);
    ctx->a2 = s32(buffer);
    ctx->a3 = s32(glyph);
    if (glyph < kGlyphCount && image_fits(rdram, image, room, true, alpha_room)) return true;
    report_refused("glyph", glyph, rdram, image);
    return false;
}

// The room the glyphs' alpha bytes have at the start of the inflated data.
uint32_t glyph_alpha_room(const uint8_t* rdram) { return next_bank(rdram, kInflatedBanks) - kInflatedBanks; }

bool listed_glyph_prepare(const uint8_t* rdram, DedaraContext* ctx, uint32_t bank, const GlyphImage& e) {
    return glyph_prepare(rdram, ctx, bank, e.image_index, e.buffer, e.glyph, e.room, glyph_alpha_room(rdram));
}

// Image c of bank 1 goes to the glyph the code table names; a 0 byte past index 0 means
// no glyph. Only glyphs 0-18 have buffers here.
bool coded_glyph_prepare(const uint8_t* rdram, DedaraContext* ctx, uint32_t bank, uint32_t c) {
    const uint32_t g = dedara::lbu(rdram, s32(kGlyphCodeTable + c));
    if (g == 0 && c != 0) return false;
    if (g >= kCodedGlyphs) {
        std::fprintf(stderr, "[bmk] glyph %u: image %u names a glyph without a buffer here; not decoded\n", g, c);
        return false;
    }
    return glyph_prepare(rdram, ctx, bank, c, kGlyph0Buffer + kCodedGlyphRoom * g, g, kCodedGlyphRoom,
                         glyph_alpha_room(rdram));
}

}  // namespace

// Reads and inflates the packed range, decodes image slots 4, 5, 12-14, 30 and 29 and the
// glyphs. Frame of 0x38 bytes: s0 (block, then bank), s1 (inflate output), s2 (index)
// at sp+0x18, +0x1C, +0x20; ra at sp+0x34.
void game_buffers_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024D40, 0x80024D42, 0x80024D4A, 0x80024D52, 0x80024D5A, 0x80024D62, 0x80024D6A,
                    0x80024D72, 0x80024D7A);
    ctx->sp -= 0x38;
    dedara::sw(rdram, ctx->sp + 0x18, u32(ctx->s0));
    dedara::sw(rdram, ctx->sp + 0x1C, u32(ctx->s1));
    dedara::sw(rdram, ctx->sp + 0x20, u32(ctx->s2));
    dedara::sw(rdram, ctx->sp + 0x34, u32(ctx->ra));
    ctx->a0 = s32(kPackedRangeRom);
    ctx->a1 = s32(kStagingArea);
    ctx->a2 = s32(kPackedRangeSize);
    DEDARA_CALL(0x80024D42, 0x80000740, rom_dma_read);

    // The six streams inflate end to end.
    ctx->s0 = s32(kStagingArea);
    ctx->s1 = s32(kInflatedBanks);
    ctx->s2 = 0;
    while (ctx->s2 < kPackedBlocks) {
        ctx->a0 = s32(u32(ctx->s0) + 4);
        ctx->a1 = ctx->s1;
        ctx->a2 = s32(kInflateWorkArea);
        DEDARA_CALL(0x80024D4A, 0x80000900, inflate);
        ctx->s1 = s32(u32(ctx->s1) + u32(ctx->v0));
        ctx->s0 = s32(u32(ctx->s0) + be32_at(rdram, u32(ctx->s0)));
        ctx->s2 = ctx->s2 + 1;
    }

    // Bank 0: image slots 4 and 5.
    ctx->s0 = s32(kInflatedBanks);
    ctx->s2 = 0;
    while (ctx->s2 < 2) {
        if (slot_image_prepare(rdram, ctx, kBank0Slots[ctx->s2], u32(ctx->s0))) {
            DEDARA_CALL(0x80024D52, 0x80023904, rle_image_decode);
        }
        ctx->s2 = ctx->s2 + 1;
    }

    // Bank 1: the glyphs the code table names, through slot 12 with its alpha map over the
    // inflated data.
    ctx->s0 = s32(next_bank(rdram, u32(ctx->s0)));
    dedara::sw(rdram, s32(kImageSlotIndex), kGlyphSlot);
    dedara::sw(rdram, s32(kSegmentEntry + kSegmentEntrySize * kGlyphSlot + kSegImage), kInflatedBanks);
    for (uint32_t g = 0; g < kGlyphCount; ++g) {
        dedara::sw(rdram, s32(kGlyphImageTable + 4 * g), kGlyph0Buffer);
        const uint32_t rec = kGlyphRecords + kGlyphRecordSize * g;
        dedara::sw(rdram, s32(rec), 0);
        dedara::sw(rdram, s32(rec + 4), (16u << 16) | 1u);
    }
    ctx->s2 = 0;
    while (ctx->s2 < kCodedImages) {
        if (coded_glyph_prepare(rdram, ctx, u32(ctx->s0), u32(ctx->s2))) {
            DEDARA_CALL(0x80024D5A, 0x80026920, glyph_image_load);
        }
        ctx->s2 = ctx->s2 + 1;
    }

    // Bank 2: glyphs 19-30.
    ctx->s0 = s32(next_bank(rdram, u32(ctx->s0)));
    ctx->s2 = 0;
    while (ctx->s2 < static_cast<int64_t>(std::size(kBank2Glyphs))) {
        if (listed_glyph_prepare(rdram, ctx, u32(ctx->s0), kBank2Glyphs[ctx->s2])) {
            DEDARA_CALL(0x80024D62, 0x80026920, glyph_image_load);
        }
        ctx->s2 = ctx->s2 + 1;
    }

    // Bank 3: glyphs 31-35 (its image 3 is not used).
    ctx->s0 = s32(next_bank(rdram, u32(ctx->s0)));
    ctx->s2 = 0;
    while (ctx->s2 < static_cast<int64_t>(std::size(kBank3Glyphs))) {
        if (listed_glyph_prepare(rdram, ctx, u32(ctx->s0), kBank3Glyphs[ctx->s2])) {
            DEDARA_CALL(0x80024D6A, 0x80026920, glyph_image_load);
        }
        ctx->s2 = ctx->s2 + 1;
    }

    // Bank 4: image slots 12-14, sharing one alpha map.
    ctx->s0 = s32(next_bank(rdram, u32(ctx->s0)));
    ctx->s2 = 0;
    while (ctx->s2 < static_cast<int64_t>(std::size(kBank4Slots))) {
        if (slot_image_prepare(rdram, ctx, kBank4Slots[ctx->s2], u32(ctx->s0))) {
            DEDARA_CALL(0x80024D72, 0x80023904, rle_image_decode);
        }
        ctx->s2 = ctx->s2 + 1;
    }

    // Bank 5: image slots 30 and 29, without alpha maps.
    ctx->s0 = s32(next_bank(rdram, u32(ctx->s0)));
    ctx->s2 = 0;
    while (ctx->s2 < static_cast<int64_t>(std::size(kBank5Slots))) {
        if (slot_image_prepare(rdram, ctx, kBank5Slots[ctx->s2], u32(ctx->s0))) {
            DEDARA_CALL(0x80024D7A, 0x80023904, rle_image_decode);
        }
        ctx->s2 = ctx->s2 + 1;
    }

    ctx->s0 = dedara::lw(rdram, ctx->sp + 0x18);
    ctx->s1 = dedara::lw(rdram, ctx->sp + 0x1C);
    ctx->s2 = dedara::lw(rdram, ctx->sp + 0x20);
    ctx->ra = dedara::lw(rdram, ctx->sp + 0x34);
    ctx->sp += 0x38;
}

// a0 = bank, a1 = image index, a2 = the glyph's texture buffer, a3 = glyph: decodes the
// image through the current slot and records the glyph. Frame of 0x20 bytes, the
// arguments in the caller's slots (sp+0x20 on), ra at sp+0x1C.
void glyph_image_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80026920, 0x80026922);
    ctx->sp -= 0x20;
    dedara::sw(rdram, ctx->sp + 0x1C, u32(ctx->ra));
    dedara::sw(rdram, ctx->sp + 0x20, u32(ctx->a0));
    dedara::sw(rdram, ctx->sp + 0x24, u32(ctx->a1));
    dedara::sw(rdram, ctx->sp + 0x28, u32(ctx->a2));
    dedara::sw(rdram, ctx->sp + 0x2C, u32(ctx->a3));
    dedara::sw(rdram, s32(kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex)) + kSegBuffer),
               u32(ctx->a2));
    ctx->a0 = s32(bank_image(rdram, u32(ctx->a0), u32(ctx->a1)));
    ctx->a1 = s32(kImagePalette);
    DEDARA_CALL(0x80026922, 0x80023904, rle_image_decode);
    {
        const uint32_t rec = kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
        const uint32_t g = dedara::lwu(rdram, ctx->sp + 0x2C);
        const uint32_t glyph = kGlyphRecords + kGlyphRecordSize * g;
        dedara::sh(rdram, s32(glyph), dedara::lhu(rdram, s32(rec + kSegOriginX)));
        dedara::sh(rdram, s32(glyph + 2), dedara::lhu(rdram, s32(rec + kSegOriginY)));
        dedara::sh(rdram, s32(glyph + 4), dedara::lhu(rdram, s32(rec + kSegWidth2)));
        dedara::sh(rdram, s32(glyph + 6), dedara::lhu(rdram, s32(rec + kSegHeight)));
        dedara::sw(rdram, s32(kGlyphImageTable + 4 * g), dedara::lwu(rdram, ctx->sp + 0x28));
    }
    ctx->ra = dedara::lw(rdram, ctx->sp + 0x1C);
    ctx->sp += 0x20;
}

// Points image slots 6-9 at their raw images and resets the 2D layer's shown values.
// Frame of 0x18 bytes, ra at sp+0x14.
void segment_entries_6_9_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800253B4, 0x800253B6, 0x800253BE, 0x800253C6, 0x800253CE);
    ctx->sp -= 0x18;
    dedara::sw(rdram, ctx->sp + 0x14, u32(ctx->ra));
    ctx->a0 = 6;
    ctx->a1 = s32(kRawImage6);
    DEDARA_CALL(0x800253B6, 0x8001D7A8, segment_entry_init);
    ctx->a0 = 7;
    ctx->a1 = s32(kRawImage7);
    DEDARA_CALL(0x800253BE, 0x8001D7A8, segment_entry_init);
    ctx->a0 = 8;
    ctx->a1 = s32(kAssetSlots);
    DEDARA_CALL(0x800253C6, 0x8001D7A8, segment_entry_init);
    ctx->a0 = 9;
    ctx->a1 = s32(kAssetSlots + kAssetSlotSize);
    DEDARA_CALL(0x800253CE, 0x8001D7A8, segment_entry_init);
    dedara::sh(rdram, s32(kHealthDisplay), 0);
    dedara::sh(rdram, s32(kHealthDisplay + 2), 0);
    dedara::sb(rdram, s32(kGaugeShown), 0);
    dedara::sb(rdram, s32(kGaugeShown + 1), 0);
    dedara::sb(rdram, s32(kBlinkCounter), 0);
    ctx->ra = dedara::lw(rdram, ctx->sp + 0x14);
    ctx->sp += 0x18;
}

DEDARA_REGISTER(kSectionResident, 0x80024D40, dedara::kSizeToNext, game_buffers_setup);
DEDARA_REGISTER(kSectionResident, 0x800253B4, dedara::kSizeToNext, segment_entries_6_9_init);
DEDARA_REGISTER(kSectionResident, 0x80026920, dedara::kSizeToNext, glyph_image_load);

}  // namespace bmk::translated
