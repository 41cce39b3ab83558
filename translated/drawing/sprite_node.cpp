// One row of the 2D effect table drawn as screen-aligned textured rectangles: the image of
// segment record 10 is loaded once, then each puff is projected, scaled by its distance
// and its rise, tinted through the three key colours and faded by its life.
#include "dedara/kit.h"
#include "effects_kit.h"
#include "translated/boot/routines.h"
#include "translated/drawing/effects.h"
#include "translated/drawing/routines.h"
#include "translated/hooks/adjustments.h"
#include "translated/mainloop/callees.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// The frame of 0x108 bytes: the fifth argument of `depth_scale`, the projected words, the
// arguments and the set-up values, the entry's point, and the entry's left edge at 0xDC,
// which the wide-screen hook reads and moves.
constexpr int64_t kFrame = 0x108;
constexpr int64_t kArg4 = 0x10;
// The kPointProject call gets the address of this word, and the kDepthScale call the addresses of
// the two screen words below.
constexpr int64_t kScaleWord = 0x20;
constexpr int64_t kScreenX = 0x24;
constexpr int64_t kScreenY = 0x28;
constexpr int64_t kListPtr = 0x30;
constexpr int64_t kRow = 0x34;
constexpr int64_t kIndex = 0x38;
constexpr int64_t kCount = 0x3C;
constexpr int64_t kPointX = 0x40;
constexpr int64_t kPointY = 0x44;
constexpr int64_t kPointZ = 0x48;
constexpr int64_t kRowLength = 0x4C;
constexpr int64_t kWidth = 0x50;
constexpr int64_t kLoadUnits = 0x54;
constexpr int64_t kLeft = 0xDC;
// The caller's s3, s4 and s5, which the culling and the hooks' inputs take over.
constexpr int64_t kSavedS3 = 0xE8;
// The slots are eight bytes apart because the registers are saved as full doublewords.
constexpr int64_t kSavedS4 = 0xF0;
constexpr int64_t kSavedS5 = 0xF8;

constexpr uint32_t kPuffImage = 10u;
constexpr uint32_t kLevelSteady = 255u;
constexpr uint32_t kLifeParked = 10u;
constexpr int32_t kAlphaCap = 192;
// Sizes have 12 fraction bits: at shift 10, 4096 draws one texel per pixel. The floor also keeps
// the divisor of the texture step away from zero.
constexpr uint32_t kMinSize = 700u;
constexpr uint32_t kHookShiftBase = 10u;

// Fields of the `fx_entry` and of the segment record.
constexpr uint32_t kEntryY = 0x4u;
constexpr uint32_t kEntryLife = 0xEu;
constexpr uint32_t kSegAnchorX = 0x08u;
constexpr uint32_t kSegAnchorY = 0x0Au;
constexpr uint32_t kSegWidth = 0x0Cu;
constexpr uint32_t kSegHeight = 0x0Eu;
constexpr uint32_t kSegRowLength = 0x10u;

// Follows the current slot index in memory, so the index must be set before the first use.
uint32_t image_record(const uint8_t* rdram) { return kSegmentEntry + kSegmentEntrySize * rd32(rdram, kImageSlotIndex); }
uint32_t entry_address(uint32_t row, uint32_t index) { return kEffectTable + kFxRowSize * row + kFxEntrySize * index; }

// Registers the wide-screen hooks read: 10 in s4, the view byte's address in s5.
void hook_registers(DedaraContext* ctx) {
    ctx->s4 = kHookShiftBase;
    ctx->s5 = reg(kViewContext);
}

// One channel between two key colours.
uint32_t blend(uint32_t from, uint32_t to, float distance, float span) {
    // The difference is taken as signed so that a channel can also fall. From 200 to 100 at
    // distance 5 of span 10 gives -50 + 200 = 150.
    const float diff = static_cast<float>(static_cast<int32_t>(to) - static_cast<int32_t>(from));
    return float_to_unsigned((diff * distance) / span + static_cast<float>(from)) & 0xFFu;
}

}  // namespace

// Takes the address of the list's write pointer in a0 and the table row in a1. Values needed after
// a call are kept in the frame, and each entry ends at entry_next whether it is drawn, skipped or
// culled.
void draw_sprite_node(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800288BC, 0x800288BE, 0x800288C6, 0x800288CE, 0x800288D6);
    ctx->sp -= kFrame;
    // The calling convention makes s3 to s5 the caller's, and the hook inputs overwrite them
    // below.
    dedara::sd(rdram, ctx->sp + kSavedS3, static_cast<uint64_t>(ctx->s3));
    dedara::sd(rdram, ctx->sp + kSavedS4, static_cast<uint64_t>(ctx->s4));
    dedara::sd(rdram, ctx->sp + kSavedS5, static_cast<uint64_t>(ctx->s5));
    frame_wr(rdram, ctx, kListPtr, u32(ctx->a0));
    frame_wr(rdram, ctx, kRow, u32(ctx->a1));
    if (rd8(rdram, kFxLevel) == kLevelSteady) wr16(rdram, kFxEmitTimer, 1);
    wr32(rdram, kImageSlotIndex, kPuffImage);
    {
        const uint32_t list_ptr = frame_rd(rdram, ctx, kListPtr);
        const uint32_t r = image_record(rdram);
        dl_append(rdram, list_ptr, kCallList, kFxDrawSetupList);
        const int32_t w = rd16s(rdram, r + kSegRowLength);
        // A texture row takes whole 8-byte words, so the length is rounded up to a multiple of 8.
        // The quotient is then the number of rows that fit in 4096 bytes, made even: length 40
        // gives 102 rows.
        const uint32_t w8 = static_cast<uint32_t>(w + 7) & 0xFFF8u;
        dedara::mips_div(ctx, 4096, w8);  // the scene keeps a real image in record 10
        const uint32_t rows = u32(ctx->lo) & 0xFFFEu;
        const int32_t h = rd16s(rdram, r + kSegHeight);
        frame_wr(rdram, ctx, kRowLength, static_cast<uint32_t>(w));
        frame_wr(rdram, ctx, kWidth, static_cast<uint32_t>(rd16s(rdram, r + kSegWidth)));
        // The load counts 16-bit units, two 8-bit texels each, rounded up. For 40 bytes by 102
        // rows that is 2040 units.
        frame_wr(rdram, ctx, kLoadUnits, static_cast<uint32_t>(static_cast<int32_t>(w8 * rows + 1u) >> 1));
        dl_append(rdram, list_ptr, 0xF5700000u, 0x01080200u);
        dl_append(rdram, list_ptr, 0xF5680000u | ((static_cast<uint32_t>((w + 7) >> 3) & 0x1FFu) << 9), 0x03080200u);
        // Tile sizes are in quarter texels and name the last texel, hence the minus one and the
        // shift by 2: a width of 32 is stored as 124.
        dl_append(rdram, list_ptr, 0xF2000000u,
                  0x03000000u | ((((w8 - 1u) << 2) & 0xFFFu) << 12) | ((static_cast<uint32_t>(h - 1) << 2) & 0xFFFu));
        ctx->a0 = reg(rd32(rdram, r + 4));
    }
    DEDARA_CALL_VRAM(0x800288BE, os_vram::kVirtualToPhysical);
    {
        const uint32_t list_ptr = frame_rd(rdram, ctx, kListPtr);
        dl_append(rdram, list_ptr, 0xFD900000u, u32(ctx->v0));
        const int32_t units = static_cast<int32_t>(frame_rd(rdram, ctx, kLoadUnits));
        // The command takes the index of the last unit, and one block load moves at most 2048, so
        // the index stops at 0x7FF.
        const uint32_t last = units < 0x800 ? static_cast<uint32_t>(units - 1) : 0x7FFu;
        dl_append(rdram, list_ptr, 0xF3000000u, 0x01000000u | (last << 12));
        frame_wr(rdram, ctx, kCount, rd8(rdram, kFxRowEntries + frame_rd(rdram, ctx, kRow)));
        frame_wr(rdram, ctx, kIndex, 0);
    }

entry_top:
    // The test comes before the first entry, so a row with a count of 0 draws nothing and still
    // reaches the closing commands.
    if (frame_rd(rdram, ctx, kIndex) >= frame_rd(rdram, ctx, kCount)) goto ending;
    {
        const uint32_t row = frame_rd(rdram, ctx, kRow);
        const uint32_t e = entry_address(row, frame_rd(rdram, ctx, kIndex));
        if (rd16(rdram, e + kEntryLife) == kLifeParked) goto entry_next;
        const uint32_t origin = kFxRowOrigins + 12u * row;
        // Entry positions are relative to the row's origin, three floats per row.
        const float px = rdf(rdram, origin) + rdf(rdram, e);
        const float py = rdf(rdram, origin + 4) + rdf(rdram, e + 4);
        const float pz = rdf(rdram, origin + 8) + rdf(rdram, e + 8);
        frame_wr(rdram, ctx, kPointX, float_bits(px));
        frame_wr(rdram, ctx, kPointY, float_bits(py));
        frame_wr(rdram, ctx, kPointZ, float_bits(pz));
        // The first two floats travel in f12 and f14, the third as raw bits in a2, and a3 carries
        // the address for the result.
        dedara::fpr_s(ctx, 12) = px;
        dedara::fpr_s(ctx, 14) = py;
        ctx->a2 = reg(float_bits(pz));
        ctx->a3 = ctx->sp + kScaleWord;
    }
    DEDARA_CALL_VRAM(0x800288C6, mainloop::callee::kPointProject);
    // The point is loaded again from the frame because the first call may have changed the
    // argument registers.
    dedara::fpr_s(ctx, 12) = bits_float(frame_rd(rdram, ctx, kPointX));
    dedara::fpr_s(ctx, 14) = bits_float(frame_rd(rdram, ctx, kPointY));
    ctx->a2 = reg(frame_rd(rdram, ctx, kPointZ));
    ctx->a3 = ctx->sp + kScreenX;
    frame_wr(rdram, ctx, kArg4, u32(ctx->sp + kScreenY));
    DEDARA_CALL_VRAM(0x800288CE, mainloop::callee::kDepthScale);
    {
        const uint32_t list_ptr = frame_rd(rdram, ctx, kListPtr);
        const uint32_t e = entry_address(frame_rd(rdram, ctx, kRow), frame_rd(rdram, ctx, kIndex));
        const float rise = rdf(rdram, e + kEntryY);
        const uint32_t raw = frame_rd(rdram, ctx, kScaleWord);
        // The scale grows by a twentieth for each kFxSizeSpan of rise. A raw scale of 4000 at a
        // rise of two spans becomes about 4400.
        const uint32_t placed =
            float_to_unsigned(unsigned_to_float(raw) * (rise / rdf(rdram, kFxSizeSpan) / 20.0f + 1.0f));
        // Dropping four bits brings the screen words to the 12 fraction bits that the scale uses,
        // so the two can be added below.
        const int32_t x0 = static_cast<int32_t>(frame_rd(rdram, ctx, kScreenX)) >> 4;
        const int32_t y0 = static_cast<int32_t>(frame_rd(rdram, ctx, kScreenY)) >> 4;

        const uint32_t r = image_record(rdram);
        const uint32_t anchor_x = static_cast<uint32_t>(rd16s(rdram, r + kSegAnchorX));
        const uint32_t anchor_y = static_cast<uint32_t>(rd16s(rdram, r + kSegAnchorY));
        const uint32_t d = static_cast<uint32_t>(rd16s(rdram, r + kSegWidth));
        const uint32_t h = static_cast<uint32_t>(rd16s(rdram, r + kSegHeight));
        int32_t left = static_cast<int32_t>(static_cast<uint32_t>(x0) - anchor_x * placed);
        // The vertical anchor counts up from the image's bottom edge. With height 32, anchor 8 and
        // scale 4096, the top lies 24 pixels above the point.
        const int32_t top = static_cast<int32_t>(static_cast<uint32_t>(y0) - h * placed + anchor_y * placed);
        // Only the extent and the texture step use the floored size; the corner above was placed
        // with the unfloored scale.
        const uint32_t size = placed < kMinSize ? kMinSize : placed;

        // Culling against the screen, the limits widened by the hooks in the Expand mode.
        hook_registers(ctx);
        // The left limit is the image width less two pixels beyond the screen edge: width 32 gives
        // -30 pixels. The hook may change s3 before the comparison.
        ctx->s3 = reg((2u - frame_rd(rdram, ctx, kWidth)) * 4096u);
        hooks::expand_left_offset(rdram, ctx);
        if (static_cast<int32_t>(u32(ctx->s3)) >= left) goto entry_next;
        // A puff whose top is at or above the screen's upper edge is dropped whole, not clipped.
        if (top <= 0) goto entry_next;
        // 0x140000 is 320 pixels and 0xF0000 below is 240, both with 12 fraction bits.
        ctx->t5 = reg((frame_rd(rdram, ctx, kRowLength) << 12) + 0x140000u);
        hooks::expand_right_offset(rdram, ctx);
        if (left >= static_cast<int32_t>(u32(ctx->t5))) goto entry_next;
        if (top >= 0xF0000) goto entry_next;

        const float frac = static_cast<float>(top) / 4096.0f - static_cast<float>(top >> 12);
        // The start in the texture makes up for the top's fraction of a pixel, in 1/32 texel. A
        // top of 10.25 gives 32 - 8 = 24.
        const uint32_t t = static_cast<uint32_t>(dedara::trunc_w_s(32.0f - frac * 32.0f));
        const int32_t life = rd16s(rdram, e + kEntryLife);
        // Life serves directly as alpha up to the cap: 50 stays 50, 300 becomes 192.
        const uint32_t alpha = static_cast<uint32_t>(life > kAlphaCap ? kAlphaCap : life) & 0xFFu;
        // The pipe must be idle before the primitive colour changes, as the previous rectangle may
        // still be using it.
        dl_append(rdram, list_ptr, kPipeSync, 0x00000000u);

        const float span = rdf(rdram, kFxColourSpan);
        uint32_t rgb[3];
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t k0 = rd8(rdram, kFxColourKeys + c);
            const uint32_t k1 = rd8(rdram, kFxColourKeys + 3 + c);
            const uint32_t k2 = rd8(rdram, kFxColourKeys + 6 + c);
            // The first span of rise blends key 0 into key 1, the second key 1 into key 2, and
            // beyond that key 2 holds. With span 10 and rise 15 the colour is halfway between keys
            // 1 and 2.
            if (span > rise) {
                rgb[c] = blend(k0, k1, rise, span);
            } else if (2.0f * span > rise) {
                rgb[c] = blend(k1, k2, rise - span, span);
            } else {
                rgb[c] = k2;
            }
        }
        dl_append(rdram, list_ptr, 0xFA000100u, rgb[0] << 24 | rgb[1] << 16 | rgb[2] << 8 | alpha);

        // The hook works on the stack word, so the edge goes out to the frame and is read back
        // afterwards.
        frame_wr(rdram, ctx, kLeft, static_cast<uint32_t>(left));
        hook_registers(ctx);
        hooks::expand_stack_x(rdram, ctx);
        left = static_cast<int32_t>(frame_rd(rdram, ctx, kLeft));

        // Rectangle coordinates are in quarter pixels. With a view byte of 0 the shift is 10 and
        // 100 pixels (409600) become 400; a view byte of 1 doubles that to 800.
        const uint32_t shift = (kHookShiftBase - rd8(rdram, kViewContext)) & 31u;
        const auto coordinate = [shift](uint32_t v) {
            const int32_t c = static_cast<int32_t>(v) >> shift;
            // The coordinate fields are unsigned, so a negative edge would wrap to a large value
            // without this clamp.
            return static_cast<uint32_t>(c < 0 ? 0 : c);
        };
        const uint32_t xh = coordinate(static_cast<uint32_t>(left) + d * size);
        const uint32_t yh = coordinate(static_cast<uint32_t>(top) + h * size);
        const uint32_t xl = coordinate(static_cast<uint32_t>(left));
        const uint32_t yl = coordinate(static_cast<uint32_t>(top));
        // The command's address must be read before the append moves the write pointer on.
        const uint32_t rect = rd32(rdram, list_ptr);
        const bool written = dedara::dl_append(rdram, list_ptr, frame_dl_buffer(rdram),
                                               0xE4000000u | (xh & 0xFFFu) << 12 | (yh & 0xFFFu),
                                               0x03000000u | (xl & 0xFFFu) << 12 | (yl & 0xFFFu));
        // The mark goes into the rectangle only where it was stored.
        if (written) {
            ctx->t1 = reg(rect);
            hook_registers(ctx);
            hooks::expand_mark_command(rdram, ctx);
        }
        // The texture start and step belong to the rectangle command, so these two must follow it
        // with nothing appended in between. The horizontal start is 0.
        dl_append(rdram, list_ptr, 0xB3000000u, t & 0xFFFFu);
        // The step is texels per pixel with 10 fraction bits. At shift 10, size 4096 gives 0x400,
        // one texel, and size 8192 gives 0x200, half a texel.
        dedara::mips_divu(ctx, 0x1000u << shift, size);
        const uint32_t step = u32(ctx->lo);
        dl_append(rdram, list_ptr, 0xB2000000u, (step << 16) | (step & 0xFFFFu));
    }
entry_next:
    frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1);
    goto entry_top;

ending:
    {
        const uint32_t list_ptr = frame_rd(rdram, ctx, kListPtr);
        dl_append(rdram, list_ptr, kPipeSync, 0x00000000u);
        // Turns texture perspective on for what is drawn next.
        dl_append(rdram, list_ptr, 0xBA001301u, 0x00080000u);
        ctx->a0 = reg(list_ptr);
    }
    // The puffs have replaced the primitive colour, so the node colours are sent again.
    DEDARA_CALL(0x800288D6, 0x8001BB9C, dl_set_node_colours);
    // The saved registers are read before sp goes back up, because their slots are relative to the
    // lowered sp.
    ctx->s3 = dedara::ld(rdram, ctx->sp + kSavedS3);
    ctx->s4 = dedara::ld(rdram, ctx->sp + kSavedS4);
    ctx->s5 = dedara::ld(rdram, ctx->sp + kSavedS5);
    ctx->sp += kFrame;
}

// Kind 3 of draw_scene_node calls the routine through this address.
DEDARA_REGISTER(kSectionResident, 0x800288BC, dedara::kSizeToNext, draw_sprite_node);

}  // namespace bmk::translated
