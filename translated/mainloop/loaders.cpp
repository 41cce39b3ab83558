// Loaders of the resident section. Every ROM transfer goes through the cartridge DMA
// routines and every decompression through inflate; inflating an overlay image is also
// what makes its code callable (the platform watches each inflate).
#include "translated/mainloop/loaders.h"

#include "dedara/kit.h"
#include "mainloop_kit.h"
#include "translated/mainloop/callees.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace mainloop;
namespace c = mainloop::callee;

namespace {

// Reads ctx->sp at each use, so it names the right slot only after the routine has lowered its
// stack pointer.
#define FRAME(off) (ctx->sp + (off))

// The table holds pairs of words, the ROM start and end of each segment, hence the step of 8 bytes
// per entry.
uint32_t segment_start(const uint8_t* rdram, uint32_t entry) { return rd32(rdram, kSegmentRomTable + 8 * entry); }
// The size is end minus start: an entry of 0x1000 and 0x1800 gives 0x800.
uint32_t segment_size(const uint8_t* rdram, uint32_t entry) {
    return rd32(rdram, kSegmentRomTable + 8 * entry + 4) - segment_start(rdram, entry);
}

// The fight's results for the front end, read before the front end's image overwrites
// the fight overlay's data.
void fight_results_fill(uint8_t* rdram) {
    const uint32_t block = kFightResultsBlock;
    wr32(rdram, block + 0x00, rd32(rdram, kFightWinnerWord));
    // The fight's maxima: the count by player, then the damage percentage by player.
    for (uint32_t i = 0; i < 4; ++i) wr32(rdram, block + 0x04 + 4 * i, rd32(rdram, kMaxCountByPlayer + 4 * i));
    const uint32_t script = rd8(rdram, kFightScriptWord);
    wr32(rdram, block + 0x14, script >= 2 ? 1u : 0u);
    // Unsigned whole-number division: 700 ticks store 10 - 3 = 7.
    wr32(rdram, block + 0x18, rd32(rdram, kClockTicks) / 70u - 3u);
    wr8(rdram, block + 0x1C, script);
    wr8(rdram, block + 0x1D, rd8(rdram, kFightScriptWord + 2));
}

// Bounds of the small-image walks: the encoded block holds at most one record per byte,
// the raw block one per 8 bytes.
constexpr uint32_t kEncodedRecordsMax = kSmallImagesEncodedBytes;
// Even a record without texels moves the walk on by its 8-byte header, so a well-formed block
// cannot hold more records than this.
constexpr uint32_t kRawRecordsMax = kSmallImagesRawBytes / 8;

// These values sit in the N64 stack frame and not in C++ locals because they are needed again
// after a call.
constexpr int64_t kImagePointer = 0x18;  // small_images_load's frame
constexpr int64_t kImageNumber = 0x1C;
constexpr int64_t kImageLength = 0x20;
constexpr int64_t kImageSteps = 0x24;

// Reads byte by byte, so the address may have any alignment; encoded records follow each other at
// whatever length they state. Bytes 00 00 01 20 give 0x120.
uint32_t big_endian_word(const uint8_t* rdram, uint32_t a) {
    return (rd8(rdram, a) << 24) | (rd8(rdram, a + 1) << 16) | (rd8(rdram, a + 2) << 8) | rd8(rdram, a + 3);
}

// The raw records behind the encoded ones: {width, height} words, then width x height
// texels copied into the record's slot.
void raw_small_images(uint8_t* rdram, uint32_t start, uint32_t n) {
    // `n` is the number of the first free image, so the raw images continue the numbering of the
    // encoded ones.
    const uint32_t end = start + kSmallImagesRawBytes;
    uint32_t steps = 0;
    for (uint32_t p = start; p < end; ++n) {
        // A product of width and height with its top bit set becomes a negative count: nothing is
        // copied and `p` moves backwards. The step limit ends such a walk, which might not reach
        // `end`.
        if (++steps > kRawRecordsMax) {
            dedara::fatal_error("small_images_load", __LINE__,
                                "small images: the raw image records do not end inside their block");
        }
        const int32_t w = rd32s(rdram, p);
        const int32_t h = rd32s(rdram, p + 4);
        wr8(rdram, kGlyphInfo + 4 * n + 0, static_cast<uint32_t>(w));
        wr8(rdram, kGlyphInfo + 4 * n + 1, static_cast<uint32_t>(h));
        wr8(rdram, kGlyphInfo + 4 * n + 2, 0);
        wr8(rdram, kGlyphInfo + 4 * n + 3, 0);
        const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(w) * static_cast<uint32_t>(h));
        const uint32_t slot = kSmallImagePixels + kSmallImageSlotSize * n;
        for (int32_t i = 0; i < count; ++i) {
            wr8(rdram, slot + static_cast<uint32_t>(i), rd8(rdram, p + 8 + static_cast<uint32_t>(i)));
        }
        // Records are packed without padding: a 16 x 16 image at `p` takes 8 + 256 bytes, so the
        // next one starts at p + 264.
        p = p + 8 + static_cast<uint32_t>(count);
    }
}

}  // namespace

// Loads the data of two fighters one after the other through the same staging area, so the first
// must be inflated before the second is read from ROM. The two numbers are cut to a byte and kept
// in the frame because a0 and a1 are reused for the arguments of every call.
void fighter_data_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80012198, 0x8001219A, 0x800121A2, 0x800121AA, 0x800121B2);
    ctx->sp -= 0x20;
    dedara::sw(rdram, FRAME(0x18), u32(ctx->a0) & 0xFFu);
    dedara::sw(rdram, FRAME(0x1C), u32(ctx->a1) & 0xFFu);
    ctx->a0 = reg(segment_start(rdram, kSegmentFighterBase + dedara::lwu(rdram, FRAME(0x18))));
    ctx->a1 = reg(kStagingArea);
    ctx->a2 = reg(segment_size(rdram, kSegmentFighterBase + dedara::lwu(rdram, FRAME(0x18))));
    DEDARA_CALL_VRAM(0x8001219A, c::kRomDmaReadBlocks);
    ctx->a0 = reg(kStagingArea);
    ctx->a1 = reg(kFighterData0);
    // inflate_default_work replaces this size with the address of its work area before it calls
    // kInflate.
    ctx->a2 = reg(segment_size(rdram, kSegmentFighterBase + dedara::lwu(rdram, FRAME(0x18))));
    DEDARA_CALL(0x800121A2, 0x800123D0, inflate_default_work);
    ctx->a0 = reg(segment_start(rdram, kSegmentFighterBase + dedara::lwu(rdram, FRAME(0x1C))));
    ctx->a1 = reg(kStagingArea);
    ctx->a2 = reg(segment_size(rdram, kSegmentFighterBase + dedara::lwu(rdram, FRAME(0x1C))));
    DEDARA_CALL_VRAM(0x800121AA, c::kRomDmaReadBlocks);
    ctx->a0 = reg(kStagingArea);
    ctx->a1 = reg(kFighterData1);
    ctx->a2 = reg(segment_size(rdram, kSegmentFighterBase + dedara::lwu(rdram, FRAME(0x1C))));
    DEDARA_CALL(0x800121B2, 0x800123D0, inflate_default_work);
    ctx->sp += 0x20;
}

// Runs the whole front end: the call to kFrontEndMain comes back only when the front end returns,
// and game_main_loop then reads its choices from game RAM. The results must be gathered first and
// the image inflated before its entry is called.
void load_front_end_overlay(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80012260, 0x80012262, 0x8001226A, 0x80012272, 0x8001227A, 0x80012282);
    ctx->sp -= 0x18;
    fight_results_fill(rdram);
    ctx->a0 = reg(c::kFrontEndMain);
    ctx->a1 = kFrontEndCodeBytes;
    DEDARA_CALL_VRAM(0x80012262, c::kNoop80002C20);
    ctx->a0 = reg(c::kFrontEndMain + kFrontEndCodeBytes);
    ctx->a1 = kFrontEndDataBytes;
    DEDARA_CALL_VRAM(0x8001226A, c::kNoop80002CA0);
    ctx->a0 = reg(segment_start(rdram, kSegmentFrontEnd));
    ctx->a1 = reg(kFrontEndStaging);
    ctx->a2 = reg(segment_size(rdram, kSegmentFrontEnd));
    DEDARA_CALL_VRAM(0x80012272, c::kRomDmaReadBlocks);
    ctx->a0 = reg(kFrontEndStaging);
    ctx->a1 = reg(c::kFrontEndMain);
    // kStagingArea is the inflate work area here, which is why the compressed image is staged in
    // kFrontEndStaging instead.
    ctx->a2 = reg(kStagingArea);
    DEDARA_CALL_VRAM(0x8001227A, c::kInflate);
    ctx->a0 = reg(kFightResultsBlock);
    DEDARA_CALL_VRAM(0x80012282, c::kFrontEndMain);
    ctx->sp += 0x18;
}

// a0 (source) and a1 (destination) pass through to kInflate as the caller set them; only a2 is
// replaced.
void inflate_default_work(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800123D0, 0x800123D2);
    // Offset 8 is the caller's slot for the third argument, so the store must come before the
    // stack pointer is lowered.
    dedara::sw(rdram, ctx->sp + 8, u32(ctx->a2));  // kept in its argument slot, not used
    ctx->sp -= 0x18;
    ctx->a2 = reg(kInflateWorkArea);
    DEDARA_CALL_VRAM(0x800123D2, c::kInflate);
    ctx->sp += 0x18;
}

// The variant game_main_loop takes for scene 12: sprite set 1 is loaded with the fixed number 13,
// where the other scenes use the second fighter's number from kMatchSetup.
void small_images_load_char13(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800123F8, 0x800123FA, 0x80012402);
    ctx->sp -= 0x18;
    DEDARA_CALL(0x800123FA, 0x80012428, small_images_load);
    ctx->a0 = 1;
    ctx->a1 = 13;
    ctx->a2 = 0;
    DEDARA_CALL_VRAM(0x80012402, c::kSpriteSetLoad);
    ctx->sp += 0x18;
}

// Handles two ROM blocks in turn: encoded images, passed one by one to kFunc800302E0, then raw
// images copied directly. The encoded loop contains a call, so its pointer, number and step count
// are reloaded from the frame on each pass.
void small_images_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80012428, 0x8001242A, 0x80012432, 0x8001243A);
    ctx->sp -= 0x28;
    ctx->a0 = reg(kSmallImagesEncodedRom);
    ctx->a1 = reg(kSmallImageStaging);
    ctx->a2 = kSmallImagesEncodedBytes;
    DEDARA_CALL_VRAM(0x8001242A, c::kRomDmaReadBlocks);
    dedara::sw(rdram, FRAME(kImagePointer), kSmallImageStaging);
    dedara::sw(rdram, FRAME(kImageNumber), 0);
    dedara::sw(rdram, FRAME(kImageSteps), 0);
encoded_next:
    {
        const uint32_t p = dedara::lwu(rdram, FRAME(kImagePointer));
        // A record is read only if its 8-byte header lies inside the block; a length of zero also
        // ends the list.
        if (!(p + 8 < kSmallImageStaging + kSmallImagesEncodedBytes)) goto encoded_done;
        const uint32_t length = big_endian_word(rdram, p + 4);
        if (length == 0) goto encoded_done;
        const uint32_t steps = dedara::lwu(rdram, FRAME(kImageSteps)) + 1;
        if (steps > kEncodedRecordsMax) {
            dedara::fatal_error("small_images_load", __LINE__,
                                "small images: the encoded image records do not end inside their block");
        }
        dedara::sw(rdram, FRAME(kImageSteps), steps);
        dedara::sw(rdram, FRAME(kImageLength), length);
        ctx->a0 = reg(p);
        ctx->a1 = dedara::lw(rdram, FRAME(kImageNumber));
    }
    DEDARA_CALL_VRAM(0x80012432, c::kFunc800302E0);
    // The length counts from the start of the record, header included, so adding it gives the next
    // record.
    dedara::sw(rdram, FRAME(kImagePointer),
               dedara::lwu(rdram, FRAME(kImagePointer)) + dedara::lwu(rdram, FRAME(kImageLength)));
    dedara::sw(rdram, FRAME(kImageNumber), dedara::lwu(rdram, FRAME(kImageNumber)) + 1);
    goto encoded_next;
encoded_done:
    // Cartridge DMA needs an aligned RAM address, and the encoded records can end anywhere.
    // Rounding up to 16 turns an end of 0x13 into 0x20 and leaves 0x20 as it is.
    dedara::sw(rdram, FRAME(kImagePointer), (dedara::lwu(rdram, FRAME(kImagePointer)) + 15) & ~15u);
    ctx->a0 = reg(kSmallImagesRawRom);
    ctx->a1 = dedara::lw(rdram, FRAME(kImagePointer));
    ctx->a2 = kSmallImagesRawBytes;
    DEDARA_CALL_VRAM(0x8001243A, c::kRomDmaRead);
    raw_small_images(rdram, dedara::lwu(rdram, FRAME(kImagePointer)), dedara::lwu(rdram, FRAME(kImageNumber)));
    ctx->sp += 0x28;
}

// One number, cut to a byte, selects both the ROM segment and the destination address in
// kAssetDestinationTable. game_main_loop passes the scene number, so the two tables must keep the
// same order.
void compressed_asset_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80012ADC, 0x80012ADE, 0x80012AE6, 0x80012AEE, 0x80012AF6);
    ctx->sp -= 0x20;
    dedara::sw(rdram, FRAME(0x18), u32(ctx->a0) & 0xFFu);
    ctx->a0 = reg(kStagingArea);
    ctx->a1 = kAssetCacheBytes;
    DEDARA_CALL_VRAM(0x80012ADE, c::kNoop80002C20);
    ctx->a0 = reg(kStagingArea);
    ctx->a1 = kAssetCacheBytes;
    DEDARA_CALL_VRAM(0x80012AE6, c::kNoop80002CA0);
    ctx->a0 = reg(segment_start(rdram, kSegmentAssetBase + dedara::lwu(rdram, FRAME(0x18))));
    ctx->a1 = reg(kAssetStaging);
    ctx->a2 = reg(segment_size(rdram, kSegmentAssetBase + dedara::lwu(rdram, FRAME(0x18))));
    DEDARA_CALL_VRAM(0x80012AEE, c::kRomDmaRead);
    ctx->a0 = reg(kAssetStaging);
    ctx->a1 = reg(rd32(rdram, kAssetDestinationTable + 4 * dedara::lwu(rdram, FRAME(0x18))));
    ctx->a2 = reg(kAssetInflateWork);
    DEDARA_CALL_VRAM(0x80012AF6, c::kInflate);
    ctx->sp += 0x20;
}

#undef FRAME

// Each address registered here is the entry address in that routine's prologue and the one
// DEDARA_CALL names, so the three must agree.
DEDARA_REGISTER(kSectionResident, 0x80012198, dedara::kSizeToNext, fighter_data_load);
DEDARA_REGISTER(kSectionResident, 0x80012260, dedara::kSizeToNext, load_front_end_overlay);
DEDARA_REGISTER(kSectionResident, 0x800123D0, dedara::kSizeToNext, inflate_default_work);
DEDARA_REGISTER(kSectionResident, 0x800123F8, dedara::kSizeToNext, small_images_load_char13);
DEDARA_REGISTER(kSectionResident, 0x80012428, dedara::kSizeToNext, small_images_load);
DEDARA_REGISTER(kSectionResident, 0x80012ADC, dedara::kSizeToNext, compressed_asset_load);

}  // namespace bmk::translated
