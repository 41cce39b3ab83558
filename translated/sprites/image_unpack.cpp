// Composition of a stream-coded frame with an optional row-packed overlay frame: both are
// laid into one box with their anchors on one point, the box is checked against the
// largest sprite buffer, and the main frame is unpacked into it before the overlay's
// levels are added on top.
#include <algorithm>

#include "dedara/kit.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;

namespace {

int32_t s32(uint32_t a) { return static_cast<int32_t>(a); }
uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

constexpr int64_t kFrame = 104;
constexpr int64_t kRaSlot = 0x1C;
constexpr int64_t kColourSetSlot = kFrame + 8;  // a2, in the caller's argument area
constexpr int64_t kOverlaySlot = 0x20;
constexpr int64_t kOverlayColumnSlot = 0x24;
constexpr int64_t kOverlayRowsSlot = 0x28;

// Reads byte by byte, so the address needs no alignment and the low byte comes first: bytes 34 12
// give 0x1234.
uint32_t le16(const uint8_t* rdram, uint32_t a) {
    return dedara::lbu(rdram, s32(a)) | (static_cast<uint32_t>(dedara::lbu(rdram, s32(a + 1))) << 8);
}

// x and y are the anchor's distances from the frame's origin, so the frame with the larger value
// fixes the box's anchor.
struct Header {
    int32_t x, y, w, h;
};
// The anchors are signed and the sizes unsigned: bytes FF FF read as -1 in x but as 65535 in w.
Header header(const uint8_t* rdram, uint32_t frame) {
    return {static_cast<int16_t>(le16(rdram, frame)), static_cast<int16_t>(le16(rdram, frame + 2)),
            static_cast<int32_t>(le16(rdram, frame + 4)), static_cast<int32_t>(le16(rdram, frame + 6))};
}

}  // namespace

// a0 = main frame, a1 = overlay frame or 0, a2 = level colour set (low byte). No result.
void image_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8001DE9C, 0x8001DE9E, 0x8001DEA6);
    {
        const uint32_t main_frame = u32(ctx->a0);
        const uint32_t overlay = u32(ctx->a1);
        const Header m = header(rdram, main_frame);
        Header o{};
        if (overlay != 0) {
            o = header(rdram, overlay);
            // Lowering the anchor by one moves the overlay one column further along in the box,
            // since dx1 is box_x - o.x.
            o.x -= 1;
    }
    // Taking the larger anchor keeps both frames' offsets at zero or above. With m.x = 10 and a
    // lowered o.x of 14, box_x is 14, dx0 is 4 and dx1 is 0.
    const int32_t box_x = overlay != 0 ? std::max(m.x, o.x) : m.x;
    const int32_t box_y = overlay != 0 ? std::max(m.y, o.y) : m.y;
    const int32_t dx0 = box_x - m.x, dy0 = box_y - m.y;
    const int32_t dx1 = box_x - o.x, dy1 = box_y - o.y;
    const int32_t right0 = dx0 + m.w, top0 = dy0 + m.h;
    const int32_t right1 = dx1 + o.w, top1 = dy1 + o.h;
    const int32_t width = overlay != 0 ? std::max(right0, right1) : right0;
    const int32_t height = overlay != 0 ? std::max(top0, top1) : top0;
    // Rounds to a multiple of 8 that leaves at least two spare columns: width 30 gives 32, width
    // 31 gives 40.
    const int32_t stride = (width + 9) & 0xFFF8;
    const int64_t need = static_cast<int64_t>(stride) * ((height + 1) & 0xFFFE);
    // Leaves before the slot or the stack pointer is touched, so an oversized box keeps the slot's
    // earlier values. A need equal to the limit still passes.
    if (need > static_cast<int64_t>(kFullBoxLimit)) return;

    const uint32_t slot = kSegmentEntry + kSegmentEntrySize * dedara::lwu(rdram, s32(kImageSlotIndex));
    dedara::sh(rdram, s32(slot + kSegOriginX), u32(box_x));
    dedara::sh(rdram, s32(slot + kSegOriginY), u32(box_y));
    dedara::sh(rdram, s32(slot + kSegWidth), u32(right0));
    dedara::sh(rdram, s32(slot + kSegHeight), u32(height));
    dedara::sh(rdram, s32(slot + kSegWidth2), u32(stride));
    dedara::sh(rdram, s32(slot + kSegBoxWidth), u32(width));
    dedara::sh(rdram, s32(slot + kSegBoxHeight), u32(height));
    dedara::sh(rdram, s32(slot + kSegColourSet), u32(ctx->a2) & 0xFFu);

    ctx->sp -= kFrame;
    dedara::sw(rdram, ctx->sp + kRaSlot, u32(ctx->ra));
    dedara::sw(rdram, ctx->sp + kColourSetSlot, u32(ctx->a2));
    dedara::sw(rdram, ctx->sp + kOverlaySlot, overlay);
    dedara::sw(rdram, ctx->sp + kOverlayColumnSlot, u32(dx1));
    // Packs two row counts into one word: those past the overlay's far edge in the high half, its
    // starting row in the low half. Height 40, top1 35 and dy1 3 give 0x00050003.
    dedara::sw(rdram, ctx->sp + kOverlayRowsSlot, (u32(height - top1) << 16) | (u32(dy1) & 0xFFFFu));
    ctx->a0 = s32(main_frame);
    ctx->a1 = dx0;
    ctx->a2 = s32((u32(height - top0) << 16) | (u32(dy0) & 0xFFFFu));
    ctx->a3 = s32(overlay);
    }
    // The locals' block has closed here, so everything needed after the call comes from the stack
    // frame.
    DEDARA_CALL(0x8001DE9E, 0x80030EF0, stream_unpack_in_box);
    dedara::sw(rdram, s32(kSpanCursor), dedara::lwu(rdram, s32(kSpriteBufferWord1)));
    if (dedara::lwu(rdram, ctx->sp + kOverlaySlot) != 0) {
        ctx->a0 = s32(dedara::lwu(rdram, ctx->sp + kOverlaySlot));
        ctx->a1 = s32(dedara::lwu(rdram, ctx->sp + kOverlayColumnSlot));
        ctx->a2 = s32(dedara::lwu(rdram, ctx->sp + kOverlayRowsSlot));
        ctx->a3 = ctx->a0;
        DEDARA_CALL(0x8001DEA6, 0x80031C70, additive_frame_unpack);
    }
    // The slot is addressed from sp, so ra must be reloaded before the frame is released.
    ctx->ra = dedara::lw(rdram, ctx->sp + kRaSlot);
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8001DE9C, dedara::kSizeToNext, image_unpack);

}  // namespace bmk::translated
