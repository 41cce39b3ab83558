// Segment loading: the drawing-state reset before a fight, the fight's TLB layout, the
// fighters' palettes and the segment table's buffers and image entries.
#include "boot_util.h"
#include "dedara/kit.h"
#include "translated/boot/ram.h"
#include "translated/boot/routines.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace boot_util;
using namespace dedara;
namespace ram = boot_ram;
using drawing_ram::kAnimCounters;
using frontend::kStagingBuffer;
using frontend::kTitleImage;
using frontend::kTitleImageWork;
using mainloop::kDegreeCycle;
using mainloop::kSpanCursor;
using mainloop::kSpriteLoadedByte;
using mainloop::kSpriteLoadFlags;
using mainloop::kSpriteReloadBytes;
using mainloop::kStageTimer;
using sprites_ram::kBlitPrimAlpha;
using sprites_ram::kFighterFadeCounter;
using sprites_ram::kFloorSoundLatch;
using sprites_ram::kSpriteFrameIndex;
using sprites_ram::kSpriteRecordNumber;

namespace {
// Entry addresses are plain unsigned 32-bit arithmetic with no bounds check on the index. The
// accessors take them through s32, which gives the sign-extended form that the other
// 0x80000000-range addresses here also use.
uint32_t segment_entry(uint32_t index) { return ram::kSegmentEntry + ram::kSegmentEntrySize * index; }
uint32_t asset_record(uint32_t set) { return ram::kAssetRecord + ram::kAssetRecordSize * set; }
void set_pair(uint8_t* rdram, uint32_t entry, uint32_t buffer, uint32_t image) {
    sw(rdram, s32(segment_entry(entry) + ram::kSegBuffer), buffer);
    sw(rdram, s32(segment_entry(entry) + ram::kSegImage), image);
}
// Changes the image alone and leaves the entry's buffer word as it was, unlike set_pair.
void set_image(uint8_t* rdram, uint32_t entry, uint32_t image) {
    sw(rdram, s32(segment_entry(entry) + ram::kSegImage), image);
}
constexpr uint32_t kNoPalette = 9;  // palette choice that reads record 0, or shows nothing
}  // namespace

// Resets the drawing state, maps the fight's TLB layout, loads the palettes and fills
// the first segment entries. Frame of 24 bytes, ra at sp+0x14.
void load_segment(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the routine's own, and each later one reappears as the first argument
    // of one DEDARA_CALL below, so the list and the calls have to change together.
    DEDARA_PROLOGUE(0x8001CD90, 0x8001CD92, 0x8001CD9A, 0x8001CDA2, 0x8001CDAA, 0x8001CDB2);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 0x14, ctx->ra);
    sw(rdram, s32(0x800613B4u), 0);
    sw(rdram, s32(kSpanCursor), 0);
    sw(rdram, s32(ram::kImageSlotIndex), 0);
    sw(rdram, s32(kSpriteFrameIndex), 0);
    sw(rdram, s32(0x8004E978u), 1);
    sw(rdram, s32(kAnimCounters), 1);
    sw(rdram, s32(0x8004E97Cu), 0x1000);
    sh(rdram, s32(kBlitPrimAlpha), 0);
    sh(rdram, s32(kDegreeCycle), 0);
    sh(rdram, s32(kSpriteRecordNumber), 0x42);
    sh(rdram, s32(kStageTimer), 0);
    sb(rdram, s32(ram::kGreyFlag), 0);
    sb(rdram, s32(kFighterFadeCounter), 0);
    // Clears an inclusive byte range, so it relies on kSpriteLoadFlags lying at or below
    // kSpriteLoadedByte.
    for (uint32_t a = kSpriteLoadFlags; a <= kSpriteLoadedByte; ++a) sb(rdram, s32(a), 0);
    // Has to be zero before segment_buffers_assign runs below, because that routine uses this byte
    // as the index of the entry whose pair it swaps.
    sb(rdram, s32(ram::kSpriteLoadTurn), 0);
    sb(rdram, s32(kFloorSoundLatch), 0);
    sb(rdram, s32(0x8004E9AAu), 0);
    sb(rdram, s32(ram::kSegScene12Toggle), 0);
    sb(rdram, s32(kSpriteReloadBytes), 0);
    // segment_buffers_assign flips this before using it, so the call below works with 1: entry
    // 26's buffer, for example, becomes 0x80254860 + 0x17BB0 = 0x8026C410.
    sb(rdram, s32(ram::kSegToggle), 0);
    sb(rdram, s32(0x8004E9ABu), 0xFF);
    sb(rdram, s32(0x8004E9AEu), 0xFF);
    sb(rdram, s32(0x8004E9AFu), 0xFF);
    DEDARA_CALL(0x8001CD92, boot_vram::kFightTlbSetup, fight_tlb_setup);
    ctx->a0 = lbu(rdram, s32(ram::kMatchSetup + 0));
    ctx->a1 = lbu(rdram, s32(ram::kMatchSetup + 1));
    DEDARA_CALL(0x8001CD9A, boot_vram::kFighterPalettesLoad, fighter_palettes_load);
    // The cartridge address comes from a variable, not from an asset record. sprite_palette_select
    // picks this palette when the sprite kind is 11.
    ctx->a0 = lw(rdram, s32(ram::kSpecialPaletteRom));
    ctx->a1 = s32(ram::kSpecialPalette);
    ctx->a2 = ram::kPaletteRecordSize;
    DEDARA_CALL(0x8001CDA2, boot_vram::kRomDmaRead, rom_dma_read);
    // Both pairs and the spare have to be in place before segment_buffers_assign. With the turn
    // byte at 0 it exchanges entry 0 with the spare, so entry 0 leaves here holding 0x8009FA30 and
    // 0x800C1C70, while the title work pair set on this line becomes the spare.
    set_pair(rdram, 0, kTitleImageWork, 0x800B0B50u);
    set_pair(rdram, 1, kTitleImage, 0x800B93E0u);
    sw(rdram, s32(ram::kSegSparePair), 0x8009FA30u);
    sw(rdram, s32(ram::kSegSparePair + 4), 0x800C1C70u);
    DEDARA_CALL(0x8001CDAA, boot_vram::kSegmentBuffersAssign, segment_buffers_assign);
    ctx->a0 = 10;
    ctx->a1 = s32(ram::kSegmentHeader10);
    DEDARA_CALL(0x8001CDB2, boot_vram::kSegmentEntryInit, segment_entry_init);
    // A single fixed address with no second half for the other parity. It lies exactly behind the
    // two halves of entry 11: 0x8011EBA0 + 2 * 0x3C80 = 0x801264A0.
    sw(rdram, s32(ram::kSegEntry17Image), 0x801264A0u);
    ctx->ra = lw(rdram, ctx->sp + 0x14);
    ctx->sp += 24;
}

// The fight's TLB layout: entry 0 maps the palette page at virtual 0; entries 1-5 the
// 40 KiB window of player 1's fighter, 6-10 that of player 2's when it differs. Frame of
// 64 bytes: fifth and sixth arguments at sp+0x10 and sp+0x14, s0-s6 at sp+0x20..0x38,
// ra at sp+0x3C. The TLB services are host functions called directly.
void fight_tlb_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001CF5C);
    ctx->sp -= 64;
    // Registers 16 to 22 are s0 to s6. The loops below count in the emulated s0, so the caller's
    // value has to be saved first.
    for (int r = 0; r < 7; ++r) sw(rdram, ctx->sp + 0x20 + 4 * r, ctx->gpr[16 + r]);
    sw(rdram, ctx->sp + 0x3C, ctx->ra);
    // Unmaps entries 0 to 30, so no mapping from an earlier layout survives there; entry 31 is not
    // touched.
    for (ctx->s0 = 0; ctx->s0 <= 30; ctx->s0 += 1) {
        ctx->a0 = ctx->s0;
        unmap_tlb_entry(rdram, ctx);
    }
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = 0;
    ctx->a3 = s32(ram::kPalettePage);
    // Entry 0 gets a physical address for its first page only; the argument that carries the
    // second page's address in the loops below is 0xFFFFFFFF here.
    sw(rdram, ctx->sp + 0x10, 0xFFFFFFFFu);
    sw(rdram, ctx->sp + 0x14, 0xFFFFFFFFu);
    map_tlb_entry(rdram, ctx);
    for (ctx->s0 = 0; ctx->s0 < 5; ctx->s0 += 1) {
        const uint32_t k = u32(ctx->s0);
        ctx->a0 = 1 + k;
        ctx->a1 = 0;
        // Each set number has its own 64 KiB virtual slot, starting at 0x10000 for set 0. Set 3
        // gives 0x40000, and its five entries step by 0x2000 up to 0x48000, so the window ends at
        // 0x4A000.
        ctx->a2 = s32((static_cast<uint32_t>(lbu(rdram, s32(ram::kMatchSetup + 0))) << 16) + 0x10000u + 0x2000u * k);
        ctx->a3 = s32(0x001DB000u + 0x2000u * k);
        // Each entry covers two neighbouring 4 KiB pages, this one 0x1000 above the one in a3.
        // Five entries fill 0x1DB000 up to 0x1E5000, which is where player 2's memory begins.
        sw(rdram, ctx->sp + 0x10, 0x001DC000u + 0x2000u * k);
        sw(rdram, ctx->sp + 0x14, 0xFFFFFFFFu);
        map_tlb_entry(rdram, ctx);
    }
    // The virtual address depends only on the set, so equal sets would map the same range twice,
    // and a TLB must not hold two matching entries for one address. In that case entries 6 to 10
    // stay unmapped and both players share the first window.
    if (lbu(rdram, s32(ram::kMatchSetup + 0)) != lbu(rdram, s32(ram::kMatchSetup + 1))) {
        for (ctx->s0 = 0; ctx->s0 < 5; ctx->s0 += 1) {
            const uint32_t k = u32(ctx->s0);
            ctx->a0 = 6 + k;
            ctx->a1 = 0;
            ctx->a2 = s32((static_cast<uint32_t>(lbu(rdram, s32(ram::kMatchSetup + 1))) << 16) + 0x10000u +
                          0x2000u * k);
            ctx->a3 = s32(0x001E5000u + 0x2000u * k);
            sw(rdram, ctx->sp + 0x10, 0x001E6000u + 0x2000u * k);
            sw(rdram, ctx->sp + 0x14, 0xFFFFFFFFu);
            map_tlb_entry(rdram, ctx);
        }
    }
    for (int r = 0; r < 7; ++r) ctx->gpr[16 + r] = lw(rdram, ctx->sp + 0x20 + 4 * r);
    ctx->ra = lw(rdram, ctx->sp + 0x3C);
    ctx->sp += 64;
}

// a0, a1 = sets of players 1 and 2 (low bytes): reads each player's chosen palette
// record (choice 9 reads record 0). Frame of 24 bytes; a0 and a1 in the caller's slots.
void fighter_palettes_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001D3BC, 0x8001D3BE, 0x8001D3C6);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 0x14, ctx->ra);
    sw(rdram, ctx->sp + 0x18, ctx->a0);
    sw(rdram, ctx->sp + 0x1C, ctx->a1);
    ctx->t0 = lbu(rdram, s32(ram::kMatchSetup + 2));
    if (ctx->t0 == kNoPalette) ctx->t0 = 0;
    // The asset record holds the cartridge address of the set's palette table, and the choice
    // selects a fixed-size record in it. The old a0 is consumed as the set before the result
    // overwrites it.
    ctx->a0 = s32(lwu(rdram, s32(asset_record(u32(ctx->a0) & 0xFF) + ram::kAssetPalettes)) +
                  ram::kPaletteRecordSize * u32(ctx->t0));
    ctx->a1 = s32(ram::kFighterPalette1);
    ctx->a2 = ram::kPaletteRecordSize;
    DEDARA_CALL(0x8001D3BE, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->t0 = lbu(rdram, s32(ram::kMatchSetup + 3));
    if (ctx->t0 == kNoPalette) ctx->t0 = 0;
    // Player 2's set is taken from the stack slot, since a1 was reused for the first read's
    // destination.
    ctx->a0 = s32(lwu(rdram, s32(asset_record(lwu(rdram, ctx->sp + 0x1C) & 0xFF) + ram::kAssetPalettes)) +
                  ram::kPaletteRecordSize * u32(ctx->t0));
    // sprite_palette_select reaches this buffer as kFighterPalette1 plus one record size, so the
    // two buffers have to stay adjacent.
    ctx->a1 = s32(ram::kFighterPalette2);
    ctx->a2 = ram::kPaletteRecordSize;
    DEDARA_CALL(0x8001D3C6, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->ra = lw(rdram, ctx->sp + 0x14);
    ctx->sp += 24;
}

// a0 = set, a1 = record index, a2 = destination (low bytes of a0 and a1): copies palette
// record a1 of set a0 from the cartridge. Frame of 24 bytes.
void segment_record_read(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001D46C, 0x8001D46E);
    ctx->sp -= 24;
    sw(rdram, ctx->sp + 0x14, ctx->ra);
    sw(rdram, ctx->sp + 0x18, ctx->a0);
    sw(rdram, ctx->sp + 0x1C, ctx->a1);
    sw(rdram, ctx->sp + 0x20, ctx->a2);
    // The index is used as given: choice 9 is not turned into 0 as in fighter_palettes_load, so a
    // caller passing 9 gets the tenth record.
    ctx->a0 = s32(lwu(rdram, s32(asset_record(lwu(rdram, ctx->sp + 0x18) & 0xFF) + ram::kAssetPalettes)) +
                  ram::kPaletteRecordSize * (lwu(rdram, ctx->sp + 0x1C) & 0xFF));
    ctx->a1 = lw(rdram, ctx->sp + 0x20);
    ctx->a2 = ram::kPaletteRecordSize;
    DEDARA_CALL(0x8001D46E, boot_vram::kRomDmaRead, rom_dma_read);
    ctx->ra = lw(rdram, ctx->sp + 0x14);
    ctx->sp += 24;
}

// a0 = player side: fills `palette_slot` (virtual 0, reached through TLB entry 0) with the
// side's palette, greyed, blank, or the special palette. Leaf; a0 kept at sp+0.
void sprite_palette_select(uint8_t* rdram, DedaraContext* ctx) {
    // Works in two stages: first the source palette is chosen, then how it is written. Virtual
    // address 0 has to be mapped already, which fight_tlb_setup does.
    DEDARA_PROLOGUE(0x8001D4BC);
    sw(rdram, ctx->sp + 0, ctx->a0);
    const uint32_t side = u32(ctx->a0) & 0xFF;
    // The side selects one of the two adjacent fighter records and, further down, the matching
    // choice byte at kMatchSetup + 2.
    uint32_t source = lbu(rdram, s32(ram::kSpriteKind)) == 11 ? ram::kSpecialPalette
                                                                   : ram::kFighterPalette1 + ram::kPaletteRecordSize * side;
    const int32_t slot = lw(rdram, s32(ram::kImageSlotIndex));
    // Scene 12 overrides whatever was chosen above, the special palette included. Slot 1 does so
    // unconditionally, slot 0 only when player 1's CPU flag is set, and other slots keep their
    // source.
    if (lbu(rdram, s32(ram::kSceneNumber)) == 12) {
        if (slot == 1) {
            source = ram::kScene12Palette1;
        } else if (slot == 0 && lbu(rdram, s32(ram::kPlayer1CpuFlag)) != 0) {
            source = ram::kScene12Palette0;
        }
    }
    // Grey is tested before the blank choice, so a side with choice 9 still shows a greyed palette
    // while the flag is 1.
    if (lbu(rdram, s32(ram::kGreyFlag)) == 1) {
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t c = lhu(rdram, s32(source + 2 * i));
            // Colours are 16-bit with five bits each for red, green and blue and one alpha bit at
            // the bottom. Pure red 0xF800 sums to 31, giving g = 10 and the grey 0x5294. Alpha is
            // not carried over, so each grey entry has bit 0 clear.
            const uint32_t sum = (c >> 11) + ((c >> 6) & 0x1F) + ((c >> 1) & 0x1F);
            const uint32_t g = sum / 3;
            sh(rdram, s32(ram::kPaletteSlot + 2 * i), (g << 11) | (g << 6) | (g << 1));
        }
    } else if (lbu(rdram, s32(ram::kMatchSetup + 2 + side)) == kNoPalette && slot < 2) {
        for (uint32_t i = 0; i < 16; ++i) sh(rdram, s32(ram::kPaletteSlot + 2 * i), 0);
    } else {
        for (uint32_t i = 0; i < 16; ++i) sh(rdram, s32(ram::kPaletteSlot + 2 * i), lhu(rdram, s32(source + 2 * i)));
    }
}

// a0 = entry index, a1 = image header (word width, word height, then the image): fills
// the entry with the image, its size and its centre. Leaf.
void segment_entry_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001D7A8);
    const uint32_t e = segment_entry(u32(ctx->a0));
    const uint32_t header = u32(ctx->a1);
    const uint32_t w1 = lwu(rdram, s32(header));
    const uint32_t w2 = lwu(rdram, s32(header + 4));
    // The image follows the two size words directly, so the entry points into the header's own
    // memory and no pixels are copied. The entry's buffer word is not set here.
    sw(rdram, s32(e + ram::kSegImage), header + 8);
    sh(rdram, s32(e + ram::kSegKind), 7);
    sh(rdram, s32(e + ram::kSegWidth), w1);
    sh(rdram, s32(e + ram::kSegHeight), w2);
    // The size is read back as a signed halfword, so the centre derives from the stored 16-bit
    // value, not the full header word. Odd sizes round down: width 65 gives 32.
    sh(rdram, s32(e + ram::kSegOriginX), static_cast<uint16_t>(lh(rdram, s32(e + ram::kSegWidth)) / 2));
    sh(rdram, s32(e + ram::kSegOriginY), static_cast<uint16_t>(lh(rdram, s32(e + ram::kSegHeight)) / 2));
    sh(rdram, s32(e + ram::kSegWidth2), w1);
    sh(rdram, s32(e + ram::kSegHeight2), w2);
}

// Points the per-frame buffers of the segment table at the half of the frame parity,
// swapping the double-buffered entry's pair with its spare. Leaf.
void segment_buffers_assign(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001D0C0);
    // The parity is a plain multiplier in the offsets below, so only 0 and 1 stay within the two
    // halves laid out for each buffer.
    const uint32_t p = lbu(rdram, s32(ram::kFrameParityByte));
    const uint32_t i = lbu(rdram, s32(ram::kSpriteLoadTurn));
    // The outgoing pair is read before set_pair overwrites it, then kept both as the previous pair
    // and as the new spare. While the turn byte stays the same, two calls bring the original pair
    // back.
    const uint32_t old_buffer = lwu(rdram, s32(segment_entry(i) + ram::kSegBuffer));
    const uint32_t old_image = lwu(rdram, s32(segment_entry(i) + ram::kSegImage));
    sw(rdram, s32(ram::kSegPreviousPair), old_buffer);
    sw(rdram, s32(ram::kSegPreviousPair + 4), old_image);
    set_pair(rdram, i, lwu(rdram, s32(ram::kSegSparePair)), lwu(rdram, s32(ram::kSegSparePair + 4)));
    sw(rdram, s32(ram::kSegSparePair), old_buffer);
    sw(rdram, s32(ram::kSegSparePair + 4), old_image);
    // Flips on each call, whatever the frame parity is. Only entries 26 and 27 use it.
    const uint32_t s = lbu(rdram, s32(ram::kSegToggle)) ^ 1u;
    sb(rdram, s32(ram::kSegToggle), s);

    // Entries 2 and 3 are the two 0x6180-byte parts of one 0xC300-byte half, so the strides have
    // to change together.
    set_image(rdram, 2, kStagingBuffer + p * 0xC300u);
    set_image(rdram, 3, kStagingBuffer + p * 0xC300u + 0x6180u);
    set_image(rdram, 11, 0x8011EBA0u + p * 0x3C80u);
    set_image(rdram, 16, 0x80126C20u + p * 0x780u);
    // Six images of 0x1800 bytes make up the 0x9000 bytes of one parity; entry 23 at parity 0 is
    // 0x8010C560 + 0x7800 = 0x80113D60.
    for (uint32_t k = 0; k < 6; ++k) set_image(rdram, 18 + k, 0x8010C560u + p * 0x9000u + k * 0x1800u);
    // Entries 24 and 25 split each half: buffers are 0x6810 apart and images 0x3408 apart. The two
    // buffer halves end at 0x800E4540, exactly where the images start.
    set_pair(rdram, 24, 0x800CA500u + p * 0xD020u, 0x800E4540u + p * 0x6810u);
    set_pair(rdram, 25, 0x800CA500u + p * 0xD020u + 0x6810u, 0x800E7948u + p * 0x6810u);
    // In each 0x17BB0-byte half the image begins 0xFD20 bytes after the buffer; entry 27 repeats
    // this layout at another base.
    set_pair(rdram, 26, 0x80254860u + s * 0x17BB0u, 0x80264580u + s * 0x17BB0u);
    set_pair(rdram, 27, 0x80320E20u + s * 0x17BB0u, 0x80330B40u + s * 0x17BB0u);
    set_pair(rdram, 28, 0x800F1560u + p * 0x200u, 0x800F1960u + p * 0x100u);
    set_image(rdram, 31, 0x800F1B60u + p * 0x1200u);

    const uint32_t scene = lbu(rdram, s32(ram::kSceneNumber));
    // Entry 32 is written only in scenes 12 and 7; in other scenes it keeps its last contents.
    // Scene 12 alternates with its own toggle, which advances only on calls made in that scene.
    if (scene == 12) {
        const uint32_t v = lbu(rdram, s32(ram::kSegScene12Toggle)) ^ 1u;
        sb(rdram, s32(ram::kSegScene12Toggle), v);
        set_pair(rdram, 32, 0x80350000u + v * 0x7080u, 0x8035E100u + v * 0x3840u);
    } else if (scene == 7) {
        // Scene 7 has an image but no buffer for this entry, and follows the frame parity instead
        // of a toggle.
        set_pair(rdram, 32, 0, 0x801A3000u + p * 0x4800u);
    }
}

// Each address repeats the first one in that routine's DEDARA_PROLOGUE, so both have to be changed
// together.
DEDARA_REGISTER(kSectionResident, 0x8001CD90, dedara::kSizeToNext, load_segment);
DEDARA_REGISTER(kSectionResident, 0x8001CF5C, dedara::kSizeToNext, fight_tlb_setup);
DEDARA_REGISTER(kSectionResident, 0x8001D0C0, dedara::kSizeToNext, segment_buffers_assign);
DEDARA_REGISTER(kSectionResident, 0x8001D3BC, dedara::kSizeToNext, fighter_palettes_load);
DEDARA_REGISTER(kSectionResident, 0x8001D46C, dedara::kSizeToNext, segment_record_read);
DEDARA_REGISTER(kSectionResident, 0x8001D4BC, dedara::kSizeToNext, sprite_palette_select);
DEDARA_REGISTER(kSectionResident, 0x8001D7A8, dedara::kSizeToNext, segment_entry_init);

}  // namespace bmk::translated
