// On-demand sprite loading: the second sprite bank with its palette, the character
// frame sets, the record-199 frame set, the character block sets, and the retiring of
// table entries whose data is about to be overwritten.
//
// Every loader keeps its player in its caller's argument slot (sp + 0x20 once its frame
// of 0x20 bytes is open, ra at sp + 0x1C), and anything else it needs after a read in its
// own frame, because a cartridge read blocks the thread and a restored thread comes back
// at the read with only its registers and RAM.
#include "dedara/kit.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }
uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

constexpr int64_t kFrame = 0x20;
constexpr int64_t kSecondArea = 0x18;  // character 5: where the second set goes

void open_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kFrame;
    dedara::sw(rdram, ctx->sp + 0x1C, u32(ctx->ra));
    dedara::sw(rdram, ctx->sp + kFrame, u32(ctx->a0));
    dedara::sw(rdram, ctx->sp + kFrame + 4, u32(ctx->a1));
}
void close_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = dedara::lw(rdram, ctx->sp + 0x1C);
    ctx->sp += kFrame;
}
// The player (a byte) and the looked-up record, as the loader was called.
uint32_t player(const uint8_t* rdram, const DedaraContext* ctx) { return dedara::lwu(rdram, ctx->sp + kFrame) & 0xFFu; }
uint32_t record_arg(const uint8_t* rdram, const DedaraContext* ctx) { return dedara::lwu(rdram, ctx->sp + kFrame + 4); }

uint32_t character(const uint8_t* rdram, uint32_t p) { return dedara::lbu(rdram, s32(kMatchSetup + p)); }
uint32_t sprite_buffer(uint32_t p) { return p == 0 ? kSpriteDest0 : kSpriteDest1; }
uint32_t tail_area(uint32_t p) { return (sprite_buffer(p) + kSpriteTailOffset + 15u) & ~15u; }
uint32_t block_set_area(const uint8_t* rdram, uint32_t p) {
    if (dedara::lbu(rdram, s32(kSceneNumber)) == kBlockSetScene) return kBlockSetAreaShared;
    return p == 0 ? kBlockSetArea0 : kBlockSetArea1;
}

// The block behind the one at x: x plus its little-endian length at x + 4.
uint32_t next_block(const uint8_t* rdram, uint32_t x) {
    uint32_t len = 0;
    for (uint32_t i = 0; i < 4; ++i) len |= static_cast<uint32_t>(dedara::lbu(rdram, s32(x + 4 + i))) << (8 * i);
    return x + len;
}

uint32_t entry_of(uint32_t record, uint32_t variant) {
    return kSpriteTable + kSpriteTableRecordSize * record + 8u * variant;
}
void set_entry(uint8_t* rdram, uint32_t record, uint32_t variant, uint32_t first, uint32_t second) {
    dedara::sw(rdram, s32(entry_of(record, variant)), first);
    dedara::sw(rdram, s32(entry_of(record, variant) + 4), second);
}

void set_load_flag(uint8_t* rdram, uint32_t flag) { dedara::sb(rdram, s32(kSpriteLoadFlags + flag), 1); }

void dma_args(DedaraContext* ctx, RomRange range, uint32_t dest) {
    ctx->a0 = s32(range.start);
    ctx->a1 = s32(dest);
    ctx->a2 = s32(range.size);
}
void retire_args(DedaraContext* ctx, uint32_t variant, uint32_t start, uint32_t size) {
    ctx->a0 = s32(variant);
    ctx->a1 = s32(start);
    ctx->a2 = s32(size);
}

// The character-5 second set goes to the first 16-byte boundary behind the first set's
// first block.
uint32_t char5_second_area(const uint8_t* rdram, uint32_t p) {
    return (next_block(rdram, sprite_buffer(p)) + 15u) & ~15u;
}

// The block set of character c (start 0 when c has none).
RomRange block_set_range(uint32_t c) {
    switch (c) {
        case 1: return kChar1BlockSet;
        case 2: return kChar2BlockSet;
        case 4: return kChar4BlockSet;
        case 5: return kChar5BlockSet;
        default: return {0, 0};
    }
}

void block_set_entries(uint8_t* rdram, uint32_t p, uint32_t c, uint32_t a1) {
    switch (c) {
        case 1:
            set_entry(rdram, 132, p, a1, 0);
            set_entry(rdram, 133, p, next_block(rdram, a1), 0);
            break;
        case 2: {
            const uint32_t a2 = next_block(rdram, a1);
            const uint32_t a3 = next_block(rdram, a2);
            set_entry(rdram, 132, p, a1, 0);
            set_entry(rdram, 134, p, a2, 0);
            set_entry(rdram, 173, p, a3, 0);
            set_entry(rdram, 188, p, next_block(rdram, a3), 0);
            break;
        }
        case 4:
            set_entry(rdram, 133, p, a1, 0);
            set_entry(rdram, 134, p, next_block(rdram, a1), 0);
            break;
        case 5:
            set_entry(rdram, 131, p, a1, 0);
            set_entry(rdram, 134, p, next_block(rdram, a1), 0);
            break;
        default:
            break;
    }
}

}  // namespace

// a0 = variant, a1 = range start R, a2 = range length N: every entry of records 1-254
// whose first block overlaps [R, R + N] takes record 0's entry. Leaf.
void sprite_entries_retire(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024614);
    const uint32_t v = u32(ctx->a0);
    const uint32_t start = u32(ctx->a1);
    const uint32_t end = start + u32(ctx->a2);
    const uint32_t fallback = entry_of(0, v);
    for (uint32_t r = 1; r <= 254; ++r) {
        const uint32_t e = entry_of(r, v);
        const uint32_t p = dedara::lwu(rdram, s32(e));
        if (p == 0) continue;
        if (next_block(rdram, p) >= start && p < end) {
            dedara::sw(rdram, s32(e), dedara::lwu(rdram, s32(fallback)));
            dedara::sw(rdram, s32(e + 4), dedara::lwu(rdram, s32(fallback + 4)));
        }
    }
}

// a0 = player, a1 = the record looked up: the sprite bank (asset 12) into the player's
// buffer and its first palette sub-record (the second for record 186).
void sprite_bank_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80024184, 0x80024186, 0x8002418E);
    open_frame(rdram, ctx);
    ctx->a0 = s32(u32(ctx->a0) & 0xFFu);
    ctx->a1 = kSpriteBankAsset;
    ctx->a2 = 0;
    DEDARA_CALL(0x80024186, 0x80020ED8, sprite_set_load);
    ctx->a0 = s32(dedara::lwu(rdram, s32(kAssetRecord + kAssetRecordSize * kSpriteBankAsset + kAssetPalettes)) +
                  (record_arg(rdram, ctx) == 186 ? kPaletteRecordSize : 0u));
    ctx->a1 = s32(kFighterPalette1 + kPaletteRecordSize * player(rdram, ctx));
    ctx->a2 = s32(kPaletteRecordSize);
    DEDARA_CALL(0x8002418E, 0x80000740, rom_dma_read);
    set_load_flag(rdram, kBankLoadedFlag);
    close_frame(rdram, ctx);
}

// a0 = player: the character-specific frame sets into the player's sprite buffer.
void sprite_frames_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800241FC, 0x800241FE, 0x80024206, 0x8002420E, 0x80024216, 0x8002421E, 0x80024226,
                    0x8002422E, 0x80024236, 0x8002423E, 0x80024246);
    open_frame(rdram, ctx);
    switch (character(rdram, player(rdram, ctx))) {
        case 2:
            dma_args(ctx, kChar2Frames, sprite_buffer(player(rdram, ctx)));
            DEDARA_CALL(0x800241FE, 0x80000740, rom_dma_read);
            {
                const uint32_t p = player(rdram, ctx);
                const uint32_t x1 = sprite_buffer(p);
                const uint32_t x2 = next_block(rdram, x1);
                set_entry(rdram, 153, p, x1, 0);
                set_entry(rdram, 171, p, x2, 0);
                set_entry(rdram, 174, p, 0, next_block(rdram, x2));
            }
            break;
        case 3:
            dma_args(ctx, kChar3Frames, sprite_buffer(player(rdram, ctx)));
            DEDARA_CALL(0x80024206, 0x80000740, rom_dma_read);
            set_entry(rdram, 174, player(rdram, ctx), sprite_buffer(player(rdram, ctx)), 0);
            break;
        case 4:
            dma_args(ctx, kChar4Frames, sprite_buffer(player(rdram, ctx)));
            DEDARA_CALL(0x8002420E, 0x800007B4, rom_dma_read_blocks);
            set_entry(rdram, 171, player(rdram, ctx), sprite_buffer(player(rdram, ctx)), 0);
            retire_args(ctx, 0, kModelBlock, kChar4ModelBlock.size);
            DEDARA_CALL(0x80024216, 0x80024614, sprite_entries_retire);
            dma_args(ctx, kChar4ModelBlock, kModelBlock);
            DEDARA_CALL(0x8002421E, 0x800007B4, rom_dma_read_blocks);
            ctx->a0 = s32(kModelBlock + kModelBlockVertexOffset);
            ctx->a1 = s32(kFighterVertexOffsets);
            ctx->a2 = kOffsetGroupUnits;
            DEDARA_CALL_VRAM(0x80024226, 0x800300C0);
            break;
        case 5:
            dma_args(ctx, kChar5FirstFrames, sprite_buffer(player(rdram, ctx)));
            DEDARA_CALL(0x8002422E, 0x80000740, rom_dma_read);
            set_entry(rdram, 174, player(rdram, ctx), sprite_buffer(player(rdram, ctx)), 0);
            // The second set's address comes from the first block's length, read before the
            // second set is loaded: with a first block of length 0 that set lands on the
            // block and overwrites the length.
            dedara::sw(rdram, ctx->sp + kSecondArea, char5_second_area(rdram, player(rdram, ctx)));
            dma_args(ctx, kChar5SecondFrames, dedara::lwu(rdram, ctx->sp + kSecondArea));
            DEDARA_CALL(0x80024236, 0x80000740, rom_dma_read);
            {
                const uint32_t p = player(rdram, ctx);
                const uint32_t y = dedara::lwu(rdram, ctx->sp + kSecondArea);
                set_entry(rdram, 176, p, 0, y);
                set_entry(rdram, 175, p, 0, next_block(rdram, y));
            }
            break;
        default:
            retire_args(ctx, player(rdram, ctx), tail_area(player(rdram, ctx)), kCommonFrames.size);
            DEDARA_CALL(0x8002423E, 0x80024614, sprite_entries_retire);
            dma_args(ctx, kCommonFrames, tail_area(player(rdram, ctx)));
            DEDARA_CALL(0x80024246, 0x80000740, rom_dma_read);
            set_entry(rdram, 176, player(rdram, ctx), 0, tail_area(player(rdram, ctx)));
            break;
    }
    set_load_flag(rdram, kFramesLoadedFlag);
    close_frame(rdram, ctx);
}

// a0 = player: the frame set of record 199 at the tail of the player's buffer, after the
// entries in the player's high range and in the tail have been retired.
void func_8002453C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002453C, 0x8002453E, 0x80024546, 0x8002454E);
    open_frame(rdram, ctx);
    retire_args(ctx, player(rdram, ctx), sprite_buffer(player(rdram, ctx)) + kHighRangeOffset, kHighRangeSize);
    DEDARA_CALL(0x8002453E, 0x80024614, sprite_entries_retire);
    set_load_flag(rdram, kRecord199Flag);
    retire_args(ctx, player(rdram, ctx), tail_area(player(rdram, ctx)), kCommonFrames.size);
    DEDARA_CALL(0x80024546, 0x80024614, sprite_entries_retire);
    dma_args(ctx, kCommonFrames, tail_area(player(rdram, ctx)));
    DEDARA_CALL(0x8002454E, 0x80000740, rom_dma_read);
    {
        const uint32_t e = entry_of(199, player(rdram, ctx));
        dedara::sw(rdram, s32(e + 4), tail_area(player(rdram, ctx)));
        dedara::sw(rdram, s32(e), 0);
    }
    close_frame(rdram, ctx);
}

// a0 = player: the character's block set into the player's block-set area. A character
// without one loads nothing; the flag is set either way.
void asset_block_select_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002476C, 0x8002476E);
    open_frame(rdram, ctx);
    if (block_set_range(character(rdram, player(rdram, ctx))).size != 0) {
        dma_args(ctx, block_set_range(character(rdram, player(rdram, ctx))), block_set_area(rdram, player(rdram, ctx)));
        DEDARA_CALL(0x8002476E, 0x80000740, rom_dma_read);
        block_set_entries(rdram, player(rdram, ctx), character(rdram, player(rdram, ctx)),
                          block_set_area(rdram, player(rdram, ctx)));
    }
    set_load_flag(rdram, kBlockSetFlag + player(rdram, ctx));
    close_frame(rdram, ctx);
}

DEDARA_REGISTER(kSectionResident, 0x80024184, dedara::kSizeToNext, sprite_bank_load);
DEDARA_REGISTER(kSectionResident, 0x800241FC, dedara::kSizeToNext, sprite_frames_load);
DEDARA_REGISTER(kSectionResident, 0x8002453C, dedara::kSizeToNext, func_8002453C);
DEDARA_REGISTER(kSectionResident, 0x80024614, dedara::kSizeToNext, sprite_entries_retire);
DEDARA_REGISTER(kSectionResident, 0x8002476C, dedara::kSizeToNext, asset_block_select_load);

}  // namespace bmk::translated
