// Sprite sets and asset records: whole sprite blocks indexed into the columns of
// `sprite_table`, single records found by id, and small packed blocks inflated into slots.
#include <cstdio>

#include "boot_util.h"
#include "dedara/kit.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace boot_util;
using namespace dedara;
namespace ram = boot_ram;

namespace {

constexpr uint32_t kSetWithKeptRecord = 12;  // keeps the second word of record 199
constexpr uint32_t kKeptRecord = 199;
constexpr uint32_t kSetWithExtraRecords = 1;
constexpr uint32_t kExtraRecordsRom = 0x119E0;
constexpr uint32_t kExtraRecordsSize = 0x1810;
constexpr uint32_t kPackedChunks = 11;
constexpr uint32_t kImageSegment = 15;  // segment entry of the unpacked image
constexpr uint32_t kBlock4kHalf = 0x800;
// A sprite block's records are walked at most this often, and a cartridge range is
// searched for a record at most this often: far beyond any block of the game.
constexpr uint32_t kMaxRecordWalk = 1u << 20;
constexpr uint32_t kMaxRecordSearch = 1u << 16;

uint32_t asset_record(uint32_t set) { return ram::kAssetRecord + ram::kAssetRecordSize * set; }
uint32_t cell(uint32_t record, uint32_t column) {
    return ram::kSpriteTable + ram::kSpriteTableRecordSize * record + 8 * column;
}
uint32_t segment_entry(uint32_t index) { return ram::kSegmentEntry + ram::kSegmentEntrySize * index; }
uint32_t be32(const uint8_t* rdram, uint32_t addr) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i) v = (v << 8) | lbu(rdram, s32(addr + i));
    return v;
}

void clear_column(uint8_t* rdram, uint32_t column) {
    for (uint32_t r = 0; r < ram::kSpriteTableRecords; ++r) {
        sw(rdram, s32(cell(r, column)), 0);
        sw(rdram, s32(cell(r, column) + 4), 0);
    }
}

// Indexes the records of the block [dest, dest + size) into the column: a record whose
// id is the next byte of the set's special list goes to the second word of its cell,
// others to the first word when it is empty, else to the second.
void index_records(uint8_t* rdram, uint32_t column, uint32_t dest, uint32_t size, uint32_t list, const char* routine) {
    const uint32_t end = dest + size;
    if (!(dest + 15 < end)) return;
    uint32_t r = dest;
    uint32_t m = 0;
    uint32_t walked = 0;
    do {
        if (++walked > kMaxRecordWalk) {
            char text[160];
            std::snprintf(text, sizeof text, "%s: the sprite block at %08X has more than %u records", routine, dest,
                          kMaxRecordWalk);
            fatal_error(routine, __LINE__, text);
        }
        const uint32_t id = le16(rdram, r);
        const uint32_t c = cell(id, column);
        if (id == lbu(rdram, s32(list + m))) {
            sw(rdram, s32(c + 4), r);
            m += 1;
        } else if (lw(rdram, s32(c)) == 0) {
            sw(rdram, s32(c), r);
        } else {
            sw(rdram, s32(c + 4), r);
        }
        r += le32(rdram, r + 4);
    } while (r + 15 < end);
}

// Every cell still empty gets the block start: in its first word when the set has a
// special list, else in its second.
void fill_empty_cells(uint8_t* rdram, uint32_t column, uint32_t dest, uint32_t list) {
    const bool has_list = lbu(rdram, s32(list)) != 0;
    for (uint32_t r = 0; r < ram::kSpriteTableRecords; ++r) {
        const uint32_t c = cell(r, column);
        if (lw(rdram, s32(c)) == 0 && lw(rdram, s32(c + 4)) == 0) sw(rdram, s32(c + (has_list ? 0 : 4)), dest);
    }
}

uint32_t special_list(uint32_t set) { return ram::kSpecialIdList + ram::kSpecialIdListSize * set; }

}  // namespace

// a0 = variant (column 0-2), a1 = set, a2 = destination or 0 (the variant's default):
// loads the set's sprite block and rebuilds the variant's column of `sprite_table`;
// variant 2 also unpacks the image catalogue and inflates its block from 11 chunks.
// Frame of 144 bytes: s0-s7, fp, ra at sp+0x60..0x87; the image pointer at sp+0x20.
// Registers: s0 variant, s1 set, s2 destination, s3 asset record, s4 size; in the
// catalogue s5 table, s6 its start, s7 image, fp the previous image; in the chunk loop
// s5 chunk, s6 output, s7 count.
void sprite_set_load(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t e, image, area, keep, list, extra;
    DEDARA_PROLOGUE(0x80020ED8, 0x80020EDA, 0x80020EE2, 0x80020EEA, 0x80020EF2, 0x80020EFA, 0x80020F02,
                    0x80020F0A, 0x80020F12, 0x80020F1A);
    ctx->sp -= 144;
    for (int i = 0; i < 8; ++i) sw(rdram, ctx->sp + 0x60 + 4 * i, ctx->gpr[16 + i]);
    sw(rdram, ctx->sp + 0x80, ctx->fp);
    sw(rdram, ctx->sp + 0x84, ctx->ra);
    ctx->s0 = u32(ctx->a0) & 0xFF;
    ctx->s1 = u32(ctx->a1) & 0xFF;
    ctx->s2 = ctx->a2;
    if (u32(ctx->s2) == 0) {
        ctx->s2 = s32(ctx->s0 == 0 ? ram::kSpriteDest0 : ctx->s0 == 1 ? ram::kSpriteDest1 : ram::kSpriteDest2);
    }
    ctx->s3 = s32(asset_record(u32(ctx->s1)));
    if (ctx->s0 != 2) {
        ctx->a0 = lw(rdram, ctx->s3 + ram::kAssetSpriteStart);
        ctx->a1 = ctx->s2;
        ctx->a2 = s32(lwu(rdram, ctx->s3 + ram::kAssetSpriteEnd) - lwu(rdram, ctx->s3 + ram::kAssetSpriteStart));
        DEDARA_CALL(0x80020EDA, boot_vram::kRomDmaReadBlocks, rom_dma_read_blocks);
        ctx->s4 = s32(lwu(rdram, ctx->s3 + ram::kAssetSpriteEnd) - lwu(rdram, ctx->s3 + ram::kAssetSpriteStart));
    } else {
        ctx->a0 = s32(ram::kColourTableRom);
        ctx->a1 = s32(ram::kStagingArea);
        ctx->a2 = 0x100;
        DEDARA_CALL(0x80020EE2, boot_vram::kRomDmaReadBlocks, rom_dma_read_blocks);
        ctx->a0 = s32(ram::kImageIndexRom);
        ctx->a1 = s32(ram::kSpriteImageIndex);
        ctx->a2 = 0x820;
        DEDARA_CALL(0x80020EEA, boot_vram::kRomDmaReadBlocks, rom_dma_read_blocks);
        sw(rdram, s32(ram::kImageSlotIndex), kImageSegment);
        sw(rdram, s32(segment_entry(kImageSegment) + ram::kSegBuffer), ram::kUnpackedImages);
        sw(rdram, s32(segment_entry(kImageSegment) + ram::kSegImage), 0);
        for (ctx->s5 = 0; ctx->s5 < 2; ctx->s5 += 1) {
            ctx->s6 = s32(ram::kSpriteImageIndex);
            if (ctx->s5 == 1) ctx->s6 = s32(u32(ctx->s6) + le32(rdram, u32(ctx->s6) + 4));
            ctx->fp = 0;
            for (ctx->s7 = 0; u32(ctx->s7) < le16(rdram, u32(ctx->s6) + 2); ctx->s7 += 1) {
                e = segment_entry(kImageSegment);
                image = u32(ctx->s6) + le32(rdram, u32(ctx->s6) + 8 + 4 * u32(ctx->s7));
                if (image != u32(ctx->fp) && image < u32(ctx->s6) + le32(rdram, u32(ctx->s6) + 4)) {
                    sw(rdram, lw(rdram, s32(ram::kImageAddressArrays + 4 * u32(ctx->s5))) + 4 * ctx->s7,
                       lw(rdram, s32(e + ram::kSegBuffer)));
                    sw(rdram, ctx->sp + 0x20, image);
                    ctx->a0 = s32(image);
                    ctx->a1 = s32(ram::kStagingArea);
                    ctx->a2 = ctx->s5;
                    ctx->a3 = ctx->fp;
                    DEDARA_CALL_VRAM(0x80020EF2, boot_vram::kRleImageDecode);
                    e = segment_entry(kImageSegment);
                    sh(rdram, lw(rdram, s32(ram::kImageWidthArrays + 4 * u32(ctx->s5))) + 2 * ctx->s7,
                       lhu(rdram, s32(e + ram::kSegWidth2)));
                    sh(rdram, lw(rdram, s32(ram::kImageHeightArrays + 4 * u32(ctx->s5))) + 2 * ctx->s7,
                       lhu(rdram, s32(e + ram::kSegHeight)));
                    sh(rdram, lw(rdram, s32(ram::kImageOriginXArrays + 4 * u32(ctx->s5))) + 2 * ctx->s7,
                       lhu(rdram, s32(e + ram::kSegOriginX)));
                    sh(rdram, lw(rdram, s32(ram::kImageOriginYArrays + 4 * u32(ctx->s5))) + 2 * ctx->s7,
                       lhu(rdram, s32(e + ram::kSegOriginY)));
                    sw(rdram, s32(e + ram::kSegBuffer),
                       lwu(rdram, s32(e + ram::kSegBuffer)) +
                           static_cast<uint32_t>(2 * lh(rdram, s32(e + ram::kSegHeight)) *
                                                 lh(rdram, s32(e + ram::kSegWidth2))));
                    ctx->fp = lw(rdram, ctx->sp + 0x20);
                } else if (u32(ctx->s7) < lhu(rdram, s32(ram::kImageRepeatLimits + 2 * u32(ctx->s5)))) {
                    // The image unpacked last is used again.
                    sw(rdram, lw(rdram, s32(ram::kImageAddressArrays + 4 * u32(ctx->s5))) + 4 * ctx->s7,
                       lwu(rdram, s32(e + ram::kSegBuffer)) -
                           static_cast<uint32_t>(2 * lh(rdram, s32(e + ram::kSegHeight)) *
                                                 lh(rdram, s32(e + ram::kSegWidth2))));
                    sh(rdram, lw(rdram, s32(ram::kImageWidthArrays + 4 * u32(ctx->s5))) + 2 * ctx->s7,
                       lhu(rdram, s32(e + ram::kSegWidth2)));
                    sh(rdram, lw(rdram, s32(ram::kImageHeightArrays + 4 * u32(ctx->s5))) + 2 * ctx->s7,
                       lhu(rdram, s32(e + ram::kSegHeight)));
                    sh(rdram, lw(rdram, s32(ram::kImageOriginXArrays + 4 * u32(ctx->s5))) + 2 * ctx->s7,
                       lhu(rdram, s32(e + ram::kSegOriginX)));
                    sh(rdram, lw(rdram, s32(ram::kImageOriginYArrays + 4 * u32(ctx->s5))) + 2 * ctx->s7,
                       lhu(rdram, s32(e + ram::kSegOriginY)));
                }
            }
        }
        // The packed block replaces the colour table and the index.
        ctx->a0 = lw(rdram, ctx->s3 + ram::kAssetSpriteStart);
        ctx->a1 = s32(ram::kStagingArea);
        ctx->a2 = s32(lwu(rdram, ctx->s3 + ram::kAssetSpriteEnd) - lwu(rdram, ctx->s3 + ram::kAssetSpriteStart));
        DEDARA_CALL(0x80020EFA, boot_vram::kRomDmaReadBlocks, rom_dma_read_blocks);
        ctx->s5 = s32(ram::kStagingArea);
        ctx->s6 = ctx->s2;
        ctx->s4 = 0;
        for (ctx->s7 = 0; ctx->s7 < kPackedChunks; ctx->s7 += 1) {
            ctx->a0 = s32(u32(ctx->s5) + 4);
            ctx->a1 = ctx->s6;
            ctx->a2 = s32(ram::kInflateWorkArea);
            DEDARA_CALL(0x80020F02, boot_vram::kInflate, inflate);
            ctx->s6 = s32(u32(ctx->s6) + u32(ctx->v0));
            ctx->s4 = s32(u32(ctx->s4) + u32(ctx->v0));
            ctx->s5 = s32(u32(ctx->s5) + be32(rdram, u32(ctx->s5)));
        }
    }

    // Column s0 of the sprite table.
    keep = ctx->s1 == kSetWithKeptRecord ? lwu(rdram, s32(cell(kKeptRecord, u32(ctx->s0)) + 4)) : 0;
    clear_column(rdram, u32(ctx->s0));
    sw(rdram, s32(cell(kKeptRecord, u32(ctx->s0)) + 4), keep);
    list = special_list(u32(ctx->s1));
    index_records(rdram, u32(ctx->s0), u32(ctx->s2), u32(ctx->s4), list, "sprite_set_load");
    if (ctx->s1 == kSetWithExtraRecords) {
        ctx->a0 = kExtraRecordsRom;
        ctx->a1 = s32((u32(ctx->s2) + u32(ctx->s4) + 15) & ~15u);
        ctx->a2 = kExtraRecordsSize;
        DEDARA_CALL(0x80020F0A, boot_vram::kRomDmaRead, rom_dma_read);
        area = (u32(ctx->s2) + u32(ctx->s4) + 15) & ~15u;
        extra = area + le32(rdram, area + 4);
        sw(rdram, s32(cell(176, u32(ctx->s0))), 0);
        sw(rdram, s32(cell(176, u32(ctx->s0)) + 4), area);
        sw(rdram, s32(cell(175, u32(ctx->s0))), 0);
        sw(rdram, s32(cell(175, u32(ctx->s0)) + 4), extra);
    }
    fill_empty_cells(rdram, u32(ctx->s0), u32(ctx->s2), special_list(u32(ctx->s1)));

    if (ctx->s0 != 2) {
        // The two halves of the set's 4 KiB block.
        ctx->a0 = lw(rdram, ctx->s3 + ram::kAssetBlock4k);
        ctx->a1 = s32(ram::kBlock4kLow + kBlock4kHalf * u32(ctx->s0));
        ctx->a2 = kBlock4kHalf;
        DEDARA_CALL(0x80020F12, boot_vram::kRomDmaRead, rom_dma_read);
        ctx->a0 = s32(lwu(rdram, ctx->s3 + ram::kAssetBlock4k) + kBlock4kHalf);
        ctx->a1 = s32(ram::kBlock4kHigh + kBlock4kHalf * u32(ctx->s0));
        ctx->a2 = kBlock4kHalf;
        DEDARA_CALL(0x80020F1A, boot_vram::kRomDmaRead, rom_dma_read);
    }
    for (int i = 0; i < 8; ++i) ctx->gpr[16 + i] = lw(rdram, ctx->sp + 0x60 + 4 * i);
    ctx->fp = lw(rdram, ctx->sp + 0x80);
    ctx->ra = lw(rdram, ctx->sp + 0x84);
    ctx->sp += 144;
}

// a0 = variant, a1 = set selector, a2 = destination, a3 = wanted record id: finds the
// record in the selected cartridge range, loads it to a2 and rebuilds column a0 from it;
// v0 = bytes of the record kept at a2 (0, with nothing loaded, for variant 2).
// Frame of 136 bytes: s0-s7, fp, ra at sp+0x58..0x7F; the loaded length at sp+0x20 and
// the search count at sp+0x24. Registers: s0 column, s1 set, s2 destination, s3 wanted
// id, s4 cartridge position, s5 range end, s6 alignment offset, s7 record size, fp found.
void sprite_record_load(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t header, id, len, list;
    DEDARA_PROLOGUE(0x80021714, 0x80021716, 0x8002171E, 0x80021726, 0x8002172E, 0x80021736);
    ctx->sp -= 136;
    for (int i = 0; i < 8; ++i) sw(rdram, ctx->sp + 0x58 + 4 * i, ctx->gpr[16 + i]);
    sw(rdram, ctx->sp + 0x78, ctx->fp);
    sw(rdram, ctx->sp + 0x7C, ctx->ra);
    ctx->s0 = ctx->a0;
    ctx->s2 = ctx->a2;
    ctx->s3 = ctx->a3;
    if (static_cast<int32_t>(ctx->a1) >= 0x80) {
        ctx->s1 = (u32(ctx->a1) & 0xFF) ^ 0x80;
        ctx->s4 = 0x49FC0;
        ctx->s5 = 0x566C0;
    } else if (u32(ctx->a1) == 1 && u32(ctx->a3) == 0x84) {
        sb(rdram, s32(ram::kSpriteRecordFlags + u32(ctx->a0)), 1);
        ctx->s1 = 1;
        ctx->s4 = 0x1EB6C0;
        ctx->s5 = 0x1F31F0;
    } else if (u32(ctx->a1) == 4 && u32(ctx->a3) == 0x85) {
        sb(rdram, s32(ram::kSpriteRecordFlags + u32(ctx->a0)), 1);
        ctx->s1 = 4;
        ctx->s4 = 0x469650;
        ctx->s5 = 0x470380;
    } else {
        ctx->s1 = ctx->a1;
        ctx->s4 = lw(rdram, s32(asset_record(u32(ctx->a1)) + ram::kAssetSpriteStart));
        ctx->s5 = lw(rdram, s32(asset_record(u32(ctx->a1)) + ram::kAssetSpriteEnd));
    }
    if (u32(ctx->s0) == 2) {
        ctx->v0 = 0;
        goto done;
    }
    sw(rdram, ctx->sp + 0x20, 0);
    sw(rdram, ctx->sp + 0x24, 0);
    ctx->fp = 0;
    do {
        sw(rdram, ctx->sp + 0x24, lwu(rdram, ctx->sp + 0x24) + 1);
        if (lwu(rdram, ctx->sp + 0x24) > kMaxRecordSearch) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "sprite_record_load: no record %u within %u records of the range %08X-%08X", u32(ctx->s3),
                          kMaxRecordSearch, u32(ctx->s4), u32(ctx->s5));
            fatal_error("sprite_record_load", __LINE__, text);
        }
        // Reads start at an 8-byte-aligned cartridge address.
        ctx->s6 = u32(ctx->s4) & 7;
        ctx->a0 = s32(u32(ctx->s4) - u32(ctx->s6));
        ctx->a1 = ctx->s2;
        ctx->a2 = 16;
        DEDARA_CALL(0x80021716, boot_vram::kRomDmaRead, rom_dma_read);
        header = u32(ctx->s2) + u32(ctx->s6);
        id = le16(rdram, header);
        ctx->s7 = s32(le32(rdram, header + 4));
        if (id == u32(ctx->s3)) {
            ctx->fp = 1;
            len = (u32(ctx->s7) + u32(ctx->s6)) + ((u32(ctx->s7) + u32(ctx->s6)) & 7);
            sw(rdram, ctx->sp + 0x20, len);
            ctx->a0 = s32(u32(ctx->s4) - u32(ctx->s6));
            ctx->a1 = ctx->s2;
            ctx->a2 = s32(len);
            DEDARA_CALL(0x8002171E, boot_vram::kRomDmaRead, rom_dma_read);
            if (ctx->s6 != 0) {
                ctx->a0 = ctx->s2;
                ctx->a1 = s32(u32(ctx->s2) + u32(ctx->s6));
                ctx->a2 = s32(lwu(rdram, ctx->sp + 0x20) - u32(ctx->s6));
                DEDARA_CALL(0x80021726, boot_vram::kMemCopy, mem_copy);
            }
        }
        ctx->s4 = s32(u32(ctx->s4) + u32(ctx->s7));
    } while (ctx->fp == 0 && u32(ctx->s4) < u32(ctx->s5));

    list = special_list(u32(ctx->s1));
    clear_column(rdram, u32(ctx->s0));
    index_records(rdram, u32(ctx->s0), u32(ctx->s2), u32(ctx->s7), list, "sprite_record_load");
    fill_empty_cells(rdram, u32(ctx->s0), u32(ctx->s2), list);
    ctx->a0 = lw(rdram, s32(asset_record(u32(ctx->s1)) + ram::kAssetBlock4k));
    ctx->a1 = s32(ram::kBlock4kLow + kBlock4kHalf * u32(ctx->s0));
    ctx->a2 = kBlock4kHalf;
    DEDARA_CALL(0x8002172E, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->a0 = s32(lwu(rdram, s32(asset_record(u32(ctx->s1)) + ram::kAssetBlock4k)) + kBlock4kHalf);
    ctx->a1 = s32(ram::kBlock4kHigh + kBlock4kHalf * u32(ctx->s0));
    ctx->a2 = kBlock4kHalf;
    DEDARA_CALL(0x80021736, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->v0 = s32(lwu(rdram, ctx->sp + 0x20) - u32(ctx->s6));
done:
    for (int i = 0; i < 8; ++i) ctx->gpr[16 + i] = lw(rdram, ctx->sp + 0x58 + 4 * i);
    ctx->fp = lw(rdram, ctx->sp + 0x78);
    ctx->ra = lw(rdram, ctx->sp + 0x7C);
    ctx->sp += 136;
}

// a0 = slot, a1 = set (low bytes): inflates the set's packed block into 800-byte slot a0
// when the block is at most 800 bytes; a larger one is skipped. Frame of 24 bytes.
void asset_record_load(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t record, size;
    DEDARA_PROLOGUE(0x80021B1C, 0x80021B1E, 0x80021B26);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 0x14, ctx->ra);
    sw(rdram, ctx->sp + 0x18, ctx->a0);
    record = asset_record(u32(ctx->a1) & 0xFF);
    size = lwu(rdram, s32(record + ram::kAssetPackedEnd)) - lwu(rdram, s32(record + ram::kAssetPackedStart));
    if (size <= ram::kAssetSlotSize) {
        ctx->a0 = lw(rdram, s32(record + ram::kAssetPackedStart));
        ctx->a1 = s32(ram::kStagingArea);
        ctx->a2 = s32(size);
        DEDARA_CALL(0x80021B1E, boot_vram::kRomDmaRead, rom_dma_read);
        ctx->a0 = s32(ram::kStagingArea);
        ctx->a1 = s32(ram::kAssetSlots + ram::kAssetSlotSize * (lwu(rdram, ctx->sp + 0x18) & 0xFF));
        ctx->a2 = s32(ram::kInflateWorkArea);
        DEDARA_CALL(0x80021B26, boot_vram::kInflate, inflate);
    }
    ctx->ra = lw(rdram, ctx->sp + 0x14);
    ctx->sp += 24;
}

DEDARA_REGISTER(kSectionResident, 0x80020ED8, dedara::kSizeToNext, sprite_set_load);
DEDARA_REGISTER(kSectionResident, 0x80021714, dedara::kSizeToNext, sprite_record_load);
DEDARA_REGISTER(kSectionResident, 0x80021B1C, dedara::kSizeToNext, asset_record_load);

}  // namespace bmk::translated
