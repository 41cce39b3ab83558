// The fight's health bars, painted in software every frame into the images that the layer
// then blits: eight body rows filled to the displayed health, a white edge at the moving
// end and the tip columns that hang below the bar's outer end.
#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/layer_2d.h"
#include "translated/math/math_ram.h"
#include "translated/math/spans.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// `health_bar_shape`: base x per side, the extents of body rows 2-9, the tip heights of
// columns 6-18 (side 0) and 111-124 (side 1).
constexpr uint32_t kShapeRowExtents = kHealthBarShape + 4u;
// Column 6 uses the first byte and column 18 the thirteenth, so this table ends at offset 0x18,
// before side 1's begins at 0x1C.
constexpr uint32_t kShapeTipsSide0 = kHealthBarShape + 0xCu;
constexpr uint32_t kShapeTipsSide1 = kHealthBarShape + 0x1Cu;

// These are 16-bit colours with five bits each of red, green and blue above one alpha bit. Green
// and red leave that bit clear; the tip columns write their opacity apart, into the slot's alpha
// image.
constexpr uint32_t kGreen = 0x07C0u;
constexpr uint32_t kRed = 0xF800u;
constexpr uint32_t kWhite = 0xFFFFu;
constexpr uint32_t kFilledAlpha = 0xC0u;
// A full bar is 120 pixels; a displayed health above 0x78FF is held there so that the tip
// columns stay inside their height tables.
constexpr uint32_t kFullLength = 120u;

// The image of the slot being built, read afresh for every row and column store.
struct SlotImage {
    uint32_t colour, alpha;
    int32_t width, alpha_stride;
};

SlotImage slot_image(const uint8_t* rdram) {
    const uint32_t e = kSegmentEntry + kSegmentEntrySize * rd32(rdram, kImageSlotIndex);
    const int32_t w = static_cast<int16_t>(rd16(rdram, e + 0x10));
    // Alpha rows are padded to a multiple of eight bytes, so a width of 121 gives a stride of 128
    // while the colour rows stay 121 pixels apart.
    return {rd32(rdram, e), rd32(rdram, e + 4), w, (w + 7) & 0xFFF8};
}

void put_colour(uint8_t* rdram, uint32_t row, int32_t x, uint32_t colour) {
    const SlotImage img = slot_image(rdram);
    // Odd rows have the two 32-bit halves of each 64-bit texture word exchanged, the order the RDP
    // expects of block-loaded textures. At two bytes a pixel that flips bit 1 of the index: row 3,
    // x 5 in a 128-wide image is index 389, stored at 391.
    const uint32_t index = (row * static_cast<uint32_t>(img.width) + static_cast<uint32_t>(x)) ^ ((row & 1u) ? 2u : 0u);
    dedara::sh(rdram, reg(img.colour + 2 * index), colour);
}

void put_alpha(uint8_t* rdram, uint32_t row, int32_t x, uint32_t alpha) {
    const SlotImage img = slot_image(rdram);
    // The same exchange at one byte a pixel flips bit 2. The row offset uses the padded stride,
    // not the width.
    const uint32_t index = (row * static_cast<uint32_t>(img.alpha_stride) + static_cast<uint32_t>(x)) ^ ((row & 1u) ? 4u : 0u);
    wr8(rdram, img.alpha + index, alpha);
}

// Health carries eight fraction bits and its whole part is the bar length in pixels: 0x3C80 gives
// 60, while 0x7900 would give 121 and is cut to 120.
uint32_t shown_length(const uint8_t* rdram, uint32_t side) {
    const uint32_t h = rd16(rdram, kHealthDisplay + 2 * side) >> 8;
    return h < kFullLength ? h : kFullLength;
}

// Gives 6 for a full bar and 126 for an empty one. From 19 on, at a length of 107 or less, the
// fill no longer reaches side 0's tip columns.
int32_t tip_end(const uint8_t* rdram) { return 126 - static_cast<int32_t>(shown_length(rdram, 0)); }

}  // namespace

// The build's stack frame: state kept across its calls.
namespace build_frame {
constexpr int64_t kFrame = 0x30;
// Offsets below 0x10 are left alone because the o32 calling convention lets a callee store a0-a3
// there.
constexpr int64_t kSide = 0x10;
constexpr int64_t kFill = 0x14;
constexpr int64_t kStep = 0x18;  // body row, then tip column
constexpr int64_t kClearFrom = 0x1C;
constexpr int64_t kClearCount = 0x20;
constexpr int64_t kEdgeX = 0x24;
}  // namespace build_frame

// Takes the health in a1, the side in a2 and the flag in a3. The image comes from kImageSlotIndex,
// which the caller must set first. Whatever is needed after a call is kept in the frame and read
// back from it.
void health_bar_build(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002585C, 0x8002585E, 0x80025866, 0x8002586E, 0x80025876, 0x8002587E, 0x80025886);
    using namespace build_frame;
    ctx->sp -= kFrame;
    {
        const uint32_t side = u32(ctx->a2) & 0xFFu;
        const uint32_t flag = u32(ctx->a3) & 0xFFu;
        // Stored before anything else because shown_length and tip_end read the health back from
        // here, also in the tip loops.
        dedara::sh(rdram, reg(kHealthDisplay + 2 * side), u32(ctx->a1) & 0xFFFFu);
        const uint32_t h = shown_length(rdram, side);
        uint32_t fill;
        if (flag == 0) {
            fill = kGreen;
        } else if (h >= 24) {
            fill = kRed;
        } else {
            // A flagged bar shorter than 24 pixels pulses in red. The counter's low four bits give
            // steps 0-7, each lasting two counts: step 0 gives 0x2000, step 3 gives 0x8000, step 7
            // gives 0xF000, then it drops back. The mask keeps the sum's low bits out of the green
            // field.
            fill = ((((rd8(rdram, kBlinkCounter) & 15u) >> 1) * 0x1E00u) + 0x2600u) & 0xF000u;
        }
        frame_wr(rdram, ctx, kSide, side);
        frame_wr(rdram, ctx, kFill, fill);
        frame_wr(rdram, ctx, kStep, 2);
    }
row:
    {
        const uint32_t side = frame_rd(rdram, ctx, kSide);
        const uint32_t r = frame_rd(rdram, ctx, kStep);
        const uint32_t h = shown_length(rdram, side);
        const uint32_t b = rd8(rdram, kHealthBarShape + (side != 0 ? 1u : 0u));
        const uint32_t t = rd8(rdram, kShapeRowExtents + r - 2);
        int32_t start, end, clear_from, clear_count, edge_x;
        if (side != 0) {
            // Anchored at its left end B, emptying toward the right.
            const uint32_t row_end = (b + t) & 0xFFu;
            // With B = 3, T = 110 and H = 60 the row ends at 113 and the fill at 63: columns 3-62
            // are filled, 50 columns from 63 are cleared and the edge is at 62. A row shorter than
            // H is filled to its own end.
            uint32_t e = row_end < b + h ? row_end : b + h;
            if (e < b) e = b;
            start = static_cast<int32_t>(b);
            end = static_cast<int32_t>(e);
            clear_from = end;
            clear_count = static_cast<int32_t>(row_end) - end;
            edge_x = end == static_cast<int32_t>(b) ? end : end - 1;
        } else {
            // Anchored at its right end, emptying toward the left.
            const int32_t row_start = static_cast<int32_t>((b + kFullLength - t) & 0xFFu);
            const int32_t row_end = static_cast<int32_t>((b + kFullLength) & 0xFFu);
            // With B = 6, T = 110 and H = 60 the row covers 16-125 and the fill starts at 66:
            // columns 66-125 are filled, 50 columns from 16 are cleared and the edge is at 66.
            int32_t s = static_cast<int32_t>(b + kFullLength) - static_cast<int32_t>(h);
            if (s < row_start) s = row_start;
            start = s & 0xFF;
            end = row_end;
            if (static_cast<uint32_t>(end) < static_cast<uint32_t>(start)) end = start;
            clear_from = row_start;
            clear_count = start - row_start;
            edge_x = start;
        }
        frame_wr(rdram, ctx, kClearFrom, static_cast<uint32_t>(clear_from));
        frame_wr(rdram, ctx, kClearCount, static_cast<uint32_t>(clear_count));
        frame_wr(rdram, ctx, kEdgeX, static_cast<uint32_t>(edge_x));
        const SlotImage img = slot_image(rdram);
        // These addresses do not include the odd-row exchange, so the row's parity is handed to
        // the fill and the clear as an argument.
        wr32(rdram, math_ram::kSpanRowPixels, img.colour + 2 * r * static_cast<uint32_t>(img.width));
        wr32(rdram, math_ram::kSpanRowAlpha, img.alpha + r * static_cast<uint32_t>(img.alpha_stride));
        ctx->a0 = start;
        ctx->a1 = end - start;
        ctx->a2 = frame_rd(rdram, ctx, kFill);
        ctx->a3 = r & 1u;
    }
    DEDARA_CALL(0x8002585E, 0x80032200, span_fill);
    ctx->a0 = reg(frame_rd(rdram, ctx, kClearFrom));
    ctx->a1 = reg(frame_rd(rdram, ctx, kClearCount));
    ctx->a2 = frame_rd(rdram, ctx, kStep) & 1u;
    DEDARA_CALL(0x80025866, 0x800323A4, block_clear_aligned);
    // The edge has to come last: it lies on a filled column, or on side 1 at zero length on the
    // first cleared one, and would be painted over.
    put_colour(rdram, frame_rd(rdram, ctx, kStep), static_cast<int32_t>(frame_rd(rdram, ctx, kEdgeX)), kWhite);
    frame_wr(rdram, ctx, kStep, frame_rd(rdram, ctx, kStep) + 1);
    if (frame_rd(rdram, ctx, kStep) <= 9) goto row;

    if (frame_rd(rdram, ctx, kSide) == 0) goto side0_tips;
    // Side 1: the outer end is on the right.
    frame_wr(rdram, ctx, kStep, 123);
side1_clear:
    // Works inward from column 123 and stops at the fill or at column 111. At H = 115 it clears
    // 123 down to 118, and the loop below fills 111-117 with 117 in white.
    if (static_cast<int32_t>(frame_rd(rdram, ctx, kStep)) >= static_cast<int32_t>(shown_length(rdram, 1)) + 3 &&
        static_cast<int32_t>(frame_rd(rdram, ctx, kStep)) >= 111) {
        ctx->a0 = reg(frame_rd(rdram, ctx, kStep));
        ctx->a1 = 0;
        ctx->a2 = 0;
        ctx->a3 = 1;
        DEDARA_CALL(0x8002586E, 0x80025DB8, health_bar_tip_column);
        frame_wr(rdram, ctx, kStep, frame_rd(rdram, ctx, kStep) - 1);
        goto side1_clear;
    }
    // Below H = 109 the fill ends before column 111, so no tip column is left to paint.
    if (shown_length(rdram, 1) + 3 < 112) goto done;
    frame_wr(rdram, ctx, kStep, 111);
side1_fill:
    if (static_cast<int32_t>(frame_rd(rdram, ctx, kStep)) <= static_cast<int32_t>(shown_length(rdram, 1)) + 2) {
        ctx->a0 = reg(frame_rd(rdram, ctx, kStep));
        ctx->a1 = frame_rd(rdram, ctx, kStep) == shown_length(rdram, 1) + 2 ? kWhite : frame_rd(rdram, ctx, kFill);
        ctx->a2 = kFilledAlpha;
        ctx->a3 = 1;
        DEDARA_CALL(0x80025876, 0x80025DB8, health_bar_tip_column);
        frame_wr(rdram, ctx, kStep, frame_rd(rdram, ctx, kStep) + 1);
        goto side1_fill;
    }
    goto done;

side0_tips:
    // Side 0: the outer end is on the left; the fill's end column is 126 - H.
    if (tip_end(rdram) < 7) goto side0_fill_start;
    frame_wr(rdram, ctx, kStep, 6);
side0_clear:
    if (static_cast<int32_t>(frame_rd(rdram, ctx, kStep)) < tip_end(rdram) && frame_rd(rdram, ctx, kStep) < 19) {
        ctx->a0 = reg(frame_rd(rdram, ctx, kStep));
        ctx->a1 = 0;
        ctx->a2 = 0;
        ctx->a3 = 0;
        DEDARA_CALL(0x8002587E, 0x80025DB8, health_bar_tip_column);
        frame_wr(rdram, ctx, kStep, frame_rd(rdram, ctx, kStep) + 1);
        goto side0_clear;
    }
side0_fill_start:
    // At H = 115 the end column is 11: columns 6-10 were cleared above and 11-18 are filled here,
    // with 11 in white. At H = 120 the clearing is skipped and the fill starts at 6.
    if (tip_end(rdram) >= 19) goto done;
    frame_wr(rdram, ctx, kStep, static_cast<uint32_t>(tip_end(rdram)));
side0_fill:
    if (static_cast<int32_t>(frame_rd(rdram, ctx, kStep)) <= 18) {
        ctx->a0 = reg(frame_rd(rdram, ctx, kStep));
        ctx->a1 = static_cast<int32_t>(frame_rd(rdram, ctx, kStep)) == tip_end(rdram) ? kWhite : frame_rd(rdram, ctx, kFill);
        ctx->a2 = kFilledAlpha;
        ctx->a3 = 0;
        DEDARA_CALL(0x80025886, 0x80025DB8, health_bar_tip_column);
        frame_wr(rdram, ctx, kStep, frame_rd(rdram, ctx, kStep) + 1);
        goto side0_fill;
    }
done:
    ctx->sp += kFrame;
}

// Paints or erases one column under the body; erasing is the same store with colour and alpha 0.
// The x in a0 must be within 6-18 for side 0 or 111-124 for side 1, since it indexes the height
// table without a check.
void health_bar_tip_column(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80025DB8);
    const int32_t x = static_cast<int32_t>(ctx->a0);
    const uint32_t colour = u32(ctx->a1) & 0xFFFFu;
    const uint32_t alpha = u32(ctx->a2) & 0xFFu;
    const uint32_t height = ctx->a3 == 0 ? rd8(rdram, kShapeTipsSide0 + static_cast<uint32_t>(x - 6))
                                         : rd8(rdram, kShapeTipsSide1 + static_cast<uint32_t>(x - 111));
    if (height == 0) return;
    // Row 10 follows directly on the last body row, so a height of 3 covers rows 10, 11 and 12.
    for (uint32_t r = 10; r <= 9 + height; ++r) {
        put_colour(rdram, r, x, colour);
        put_alpha(rdram, r, x, alpha);
    }
}

DEDARA_REGISTER(kSectionResident, 0x8002585C, dedara::kSizeToNext, health_bar_build);
DEDARA_REGISTER(kSectionResident, 0x80025DB8, dedara::kSizeToNext, health_bar_tip_column);

}  // namespace bmk::translated
