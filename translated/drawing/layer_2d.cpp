// The fight's 2D layer, drawn once per frame over the scene: the state list, the two
// health bars, the round clock's digits, the images beside the screen's centre, the gauge
// bars, the glyph panel and the message sprite; and the frame tick of the two animation
// phases that the effect list picks its frames from.
#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/boot/routines.h"
#include "translated/drawing/layer_2d.h"
#include "translated/drawing/mode_buffers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// The frame holds 0x10 bytes for a callee's a0-a3, the fifth to eighth call arguments at
// 0x10-0x1C, and the two kept words below, which end exactly at 0x28.
constexpr int64_t kFrame = 0x28;
constexpr uint32_t kSpriteBlit = 0x8001ECB4u;  // `sprite_blit`
// Scales and blit positions carry twelve fraction bits, so 0x1000 is a scale of one, or one pixel.
constexpr uint32_t kUnitScale = 0x1000u;
constexpr uint32_t kGlyphSlot = 15u;
constexpr uint32_t kPlainGlyphs = 19u;         // glyph numbers from here on draw unscaled
// The glyph list carries no count; the writer ends it with a zero code long before this.
constexpr uint32_t kMaxGlyphs = 4096u;

constexpr int64_t kListWord = 0x20;    // the caller's display-list pointer word, kept across calls
constexpr int64_t kGlyphRecord = 0x24;  // the glyph being drawn

uint32_t list_word(const uint8_t* rdram, const DedaraContext* ctx) { return frame_rd(rdram, ctx, kListWord); }

// A blit of the slot in `image_slot_index` at (x, y) with both scales `scale`, mode
// `mode` and no flips.
void blit_args(uint8_t* rdram, DedaraContext* ctx, uint32_t x, uint32_t y, uint32_t scale, uint32_t mode) {
    ctx->a0 = reg(list_word(rdram, ctx));
    ctx->a1 = reg(x);
    ctx->a2 = reg(y);
    ctx->a3 = reg(scale);
    // By the o32 convention the fifth and later arguments go on the stack from sp+0x10, so this
    // must run after the caller has lowered sp.
    frame_wr(rdram, ctx, 0x10, scale);
    frame_wr(rdram, ctx, 0x14, mode);
    frame_wr(rdram, ctx, 0x18, 0);
    frame_wr(rdram, ctx, 0x1C, 0);
}

bool halted(const uint8_t* rdram) {
    return rd8(rdram, kPauseState) != 0 || rd8(rdram, kMoveListFullView) != 0;
}

void health_bar_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side) {
    const uint32_t fighter = kFightObject + kFightObjectStride * side;
    // health_bar_build and the blit after it both find the image through this index; the build
    // does not read the slot number in a0.
    wr32(rdram, kImageSlotIndex, 4 + side);
    ctx->a0 = rd32(rdram, kImageSlotIndex) & 0xFFu;
    ctx->a1 = rd16(rdram, fighter + 0x56);  // displayed health
    ctx->a2 = side;
    ctx->a3 = rd8(rdram, fighter + 0x8F);   // last-bar flag
}

void digit_args(uint8_t* rdram, DedaraContext* ctx, uint32_t slot, uint32_t digit) {
    // The index is set for the blit that follows, while segment_entry_init gets the slot in a0 and
    // the digit's image in a1.
    wr32(rdram, kImageSlotIndex, slot);
    ctx->a0 = slot;
    ctx->a1 = reg(rd32(rdram, kDigitImageTable + 4 * digit));
}

void gauge_args(uint8_t* rdram, DedaraContext* ctx, uint32_t side, uint32_t x) {
    ctx->a0 = reg(list_word(rdram, ctx));
    ctx->a1 = x;
    ctx->a2 = 28;
    ctx->a3 = side;
    frame_wr(rdram, ctx, 0x10, rd8(rdram, kPlayerExt + kFightObjectStride * side + 5));
}

int32_t slot_origin_x(const uint8_t* rdram, uint32_t slot) {
    // The origin is signed; without the cast a negative one would move the image by thousands of
    // pixels.
    return static_cast<int16_t>(rd16(rdram, kSegmentEntry + kSegmentEntrySize * slot + 8));
}

}  // namespace

// Each image follows the same order: choose or build the slot, fill the blit arguments, then blit.
// The arguments are set after any build call because that call uses the same registers, and the
// list pointer is reloaded from the frame each time.
void draw_2d_layer(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80025430, 0x80025432, 0x8002543A, 0x80025442, 0x8002544A, 0x80025452, 0x8002545A, 0x80025462,
                    0x8002546A, 0x80025472, 0x8002547A, 0x80025482, 0x8002548A, 0x80025492, 0x8002549A);
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kListWord, u32(ctx->a0));
    // Advanced before the bars are built, which take their pulse from its low four bits. The
    // byte's wrap at 256 falls on a multiple of 16, so the pulse does not jump. While halted the
    // colour stands still.
    if (!halted(rdram)) wr8(rdram, kBlinkCounter, rd8(rdram, kBlinkCounter) + 1);
    dl_append(rdram, list_word(rdram, ctx), kCallList, kLayerStateList);

    health_bar_args(rdram, ctx, 0);
    DEDARA_CALL(0x80025432, 0x8002585C, health_bar_build);
    blit_args(rdram, ctx, 0x4F000u, 0x16000u, kUnitScale, 0);
    DEDARA_CALL_VRAM(0x8002543A, kSpriteBlit);
    health_bar_args(rdram, ctx, 1);
    DEDARA_CALL(0x80025442, 0x8002585C, health_bar_build);
    dl_append(rdram, list_word(rdram, ctx), kPipeSync, 0);
    blit_args(rdram, ctx, 0xF1000u, 0x16000u, kUnitScale, 0);
    DEDARA_CALL_VRAM(0x8002544A, kSpriteBlit);

    // The clock's digits, left out on alternate stretches of eight frames in its last
    // five seconds.
    if (rd8(rdram, kFightClock + 2) == 0 && rd8(rdram, kFightClock + 1) < 6 && (rd8(rdram, kFightClock) & 8u) != 0)
        goto centre_images;
    // The RDP needs a pipe sync before its state changes while earlier primitives may still be
    // drawing. The two commands after it set the primitive and environment colours, as RGBA.
    dl_append(rdram, list_word(rdram, ctx), kPipeSync, 0);
    dl_append(rdram, list_word(rdram, ctx), 0xFA000100u, 0xFFFFFFFFu);
    dl_append(rdram, list_word(rdram, ctx), 0xFB000000u, 0x0000FF80u);
    // Tens come from clock byte 2 and go to slot 6, ones from byte 1 and go to slot 7. The slots
    // are pointed at their digits again on each drawn frame.
    digit_args(rdram, ctx, 6, rd8(rdram, kFightClock + 2));
    DEDARA_CALL(0x80025452, 0x8001D7A8, segment_entry_init);
    blit_args(rdram, ctx, 0x9A000u, 0x19000u, kUnitScale, 7);
    DEDARA_CALL_VRAM(0x8002545A, kSpriteBlit);
    digit_args(rdram, ctx, 7, rd8(rdram, kFightClock + 1));
    DEDARA_CALL(0x80025462, 0x8001D7A8, segment_entry_init);
    dl_append(rdram, list_word(rdram, ctx), kPipeSync, 0);
    blit_args(rdram, ctx, 0xAA000u, 0x19000u, kUnitScale, 7);
    DEDARA_CALL_VRAM(0x8002546A, kSpriteBlit);

centre_images:
    // Both centre images use the colours set here, so the jump past the digits and their colours
    // does not affect them.
    dl_append(rdram, list_word(rdram, ctx), kPipeSync, 0);
    dl_append(rdram, list_word(rdram, ctx), 0xFA000100u, 0xFFFF00FFu);
    dl_append(rdram, list_word(rdram, ctx), 0xFB000000u, 0xA00000FFu);
    wr32(rdram, kImageSlotIndex, 8);
    // The two images move apart by their own origins: an origin of 10 puts slot 8 at 143 - 10 =
    // 133 and slot 9 at 177 + 10 = 187. A negative origin works too, as the unsigned arithmetic
    // wraps.
    blit_args(rdram, ctx, 0x8F000u - static_cast<uint32_t>(slot_origin_x(rdram, 8)) * 0x1000u, 0x23000u, kUnitScale,
              7);
    DEDARA_CALL_VRAM(0x80025472, kSpriteBlit);
    dl_append(rdram, list_word(rdram, ctx), kPipeSync, 0);
    wr32(rdram, kImageSlotIndex, 9);
    blit_args(rdram, ctx, 0xB1000u + static_cast<uint32_t>(slot_origin_x(rdram, 9)) * 0x1000u, 0x23000u, kUnitScale,
              7);
    DEDARA_CALL_VRAM(0x8002547A, kSpriteBlit);

    gauge_args(rdram, ctx, 0, 20);
    DEDARA_CALL(0x80025482, 0x80026024, draw_gauge_bar);
    gauge_args(rdram, ctx, 1, 242);
    DEDARA_CALL(0x8002548A, 0x80026024, draw_gauge_bar);

    ctx->a0 = reg(list_word(rdram, ctx));
    DEDARA_CALL(0x80025492, 0x80026798, draw_2d_panel);
    ctx->a0 = reg(list_word(rdram, ctx));
    // Has to run before the request word is cleared below, since that word decides whether it
    // draws.
    DEDARA_CALL(0x8002549A, 0x80026A0C, draw_message_sprite);

    // The message sprite lives one frame, unless the frame loop is halted.
    if (rd8(rdram, kPauseState) == 0) wr32(rdram, kOverlaySpriteRequest, 0);
    ctx->sp += kFrame;
}

// Two independent dividers each drive a phase. The first phase moves on every fourth call and the
// second on every tenth.
void anim_counters_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80026B00);
    const int32_t d = static_cast<int32_t>(rd32(rdram, kAnimCounters + 4)) + 1;
    wr32(rdram, kAnimCounters + 4, static_cast<uint32_t>(d));
    if (d >= 4) {
        wr32(rdram, kAnimCounters + 4, 0);
        const int32_t p = static_cast<int32_t>(rd32(rdram, kAnimCounters)) + 1;
        // The phase wraps to 1, not 0, so it cycles through 1-17 in 68 calls; a 0 can only be a
        // value set elsewhere before the first step.
        wr32(rdram, kAnimCounters, p >= 18 ? 1u : static_cast<uint32_t>(p));
    }
    const uint32_t e = (rd8(rdram, kAnimCounters + 9) + 1) & 0xFFu;
    wr8(rdram, kAnimCounters + 9, e);
    if (e >= 10) {
        wr8(rdram, kAnimCounters + 9, 0);
        const uint32_t q = (rd8(rdram, kAnimCounters + 8) + 1) & 0xFFu;
        // Likewise cycles through 1-5, in 50 calls.
        wr8(rdram, kAnimCounters + 8, q >= 6 ? 1u : q);
    }
}

void draw_2d_panel(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80026798, 0x8002679A);
    // An empty list returns before the frame is taken, so sp needs no restoring here.
    if (rd16(rdram, kGlyphList) == 0) return;
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kListWord, u32(ctx->a0));
    frame_wr(rdram, ctx, kGlyphRecord, kGlyphList);
    // Set once for the whole list: each glyph overwrites this one slot's record and is blitted
    // before the next.
    wr32(rdram, kImageSlotIndex, kGlyphSlot);
glyph:
    {
        using namespace mode_buffers_ram;
        const uint32_t record = frame_rd(rdram, ctx, kGlyphRecord);
        // Checked before the record is read, so a list without its end stops with an error after
        // 4096 records of eight bytes.
        if (record - kGlyphList >= kMaxGlyphs * 8)
            dedara::fatal_error("draw_2d_panel", __LINE__, "glyph list without its closing zero code");
        // A record is four halfwords: code, scale, x with seven fraction bits and y with eight. An
        // x of 0x2880 becomes pixel 81, and a y of 0x3C80 becomes 60 + 4 = 64. Codes start at 1
        // because 0 closes the list, hence the code - 1 below.
        const int32_t code = static_cast<int16_t>(rd16(rdram, record));
        const uint32_t g = rd8(rdram, kGlyphCodeTable + static_cast<uint32_t>(code - 1));
        const uint32_t scale = g < kPlainGlyphs ? rd16(rdram, record + 2) : kUnitScale;
        const uint32_t e = kSegmentEntry + kSegmentEntrySize * rd32(rdram, kImageSlotIndex);
        const uint32_t glyph = kGlyphRecords + kGlyphRecordSize * g;
        dedara::sh(rdram, reg(e + 0x08), rd16(rdram, glyph));
        dedara::sh(rdram, reg(e + 0x0A), rd16(rdram, glyph + 2));
        dedara::sh(rdram, reg(e + 0x0C), rd16(rdram, glyph + 4));
        // The glyph's width fills both width fields of the slot, at 0x0C and 0x10; the second is
        // the one the bar code uses as row length.
        dedara::sh(rdram, reg(e + 0x10), rd16(rdram, glyph + 4));
        dedara::sh(rdram, reg(e + 0x0E), rd16(rdram, glyph + 6));
        wr32(rdram, e, rd32(rdram, kGlyphImageTable + 4 * g));
        dl_append(rdram, list_word(rdram, ctx), kPipeSync, 0);
        // Whole pixels: the record's fractions are dropped before the blitter's units.
        blit_args(rdram, ctx, (rd16(rdram, record + 4) >> 7) << 12, ((rd16(rdram, record + 6) >> 8) + 4) << 12, scale,
                  8);
    }
    DEDARA_CALL_VRAM(0x8002679A, kSpriteBlit);
    frame_wr(rdram, ctx, kGlyphRecord, frame_rd(rdram, ctx, kGlyphRecord) + 8);
    // The next code is tested after the step, so the closing zero is never looked up in the code
    // table.
    if (rd16(rdram, frame_rd(rdram, ctx, kGlyphRecord)) != 0) goto glyph;
    ctx->sp += kFrame;
}

void draw_message_sprite(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80026A0C, 0x80026A0E);
    // The first request word is both the flag and the x position, so a request at x 0 draws
    // nothing.
    if (rd32(rdram, kOverlaySpriteRequest) == 0) return;
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kListWord, u32(ctx->a0));
    // The clock at 00 picks the second image.
    wr32(rdram, kImageSlotIndex,
         rd8(rdram, kFightClock + 2) != 0 || rd8(rdram, kFightClock + 1) != 0 ? 29u : 30u);
    dl_append(rdram, list_word(rdram, ctx), kPipeSync, 0);
    dl_append(rdram, list_word(rdram, ctx), 0xFA000100u, 0x000000FFu);
    dl_append(rdram, list_word(rdram, ctx), 0xFB000000u, 0x00000000u);
    // Positions arrive with eight fraction bits and the blitter takes twelve: 0xA000, pixel 160,
    // becomes 0xA0000. The third word is passed on unchanged as the scale.
    blit_args(rdram, ctx, rd32(rdram, kOverlaySpriteRequest) << 4, rd32(rdram, kOverlaySpriteRequest + 4) << 4,
              rd32(rdram, kOverlaySpriteRequest + 8), 8);
    DEDARA_CALL_VRAM(0x80026A0E, kSpriteBlit);
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x80025430, dedara::kSizeToNext, draw_2d_layer);
DEDARA_REGISTER(kSectionResident, 0x80026798, dedara::kSizeToNext, draw_2d_panel);
DEDARA_REGISTER(kSectionResident, 0x80026A0C, dedara::kSizeToNext, draw_message_sprite);
DEDARA_REGISTER(kSectionResident, 0x80026B00, dedara::kSizeToNext, anim_counters_step);

}  // namespace bmk::translated
