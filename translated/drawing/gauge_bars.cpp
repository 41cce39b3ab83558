// A fighter's gauge bar in the fight's 2D layer: the value shown steps one unit per frame
// toward the fighter's value, and two texture rectangles (mirrored on the right bar) pick
// which of the three loaded images covers which columns.
#include "dedara/kit.h"
#include "dedara/os_replacements.h"
#include "drawing_kit.h"
#include "translated/drawing/layer_2d.h"
#include "translated/drawing/mode_buffers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;
using mode_buffers_ram::kGaugeShown;

namespace {

constexpr uint32_t kGaugeFirstLevel = 12u;  // image slots whose colour words the bar loads
constexpr uint32_t kGaugeSlot = 13u;         // 13 + side; its alpha map too
constexpr uint32_t kGaugeSecondLevel = 14u;
// The value range splits into halves of 96 units, each spread over 54 columns (9 * 96 / 16).
constexpr uint32_t kFull = 192u;

uint32_t slot_word(const uint8_t* rdram, uint32_t slot, uint32_t offset) {
    return rd32(rdram, kSegmentEntry + kSegmentEntrySize * slot + offset);
}

bool halted(const uint8_t* rdram) {
    return rd8(rdram, kPauseState) != 0 || rd8(rdram, kMoveListFullView) != 0;
}

// Screen columns and the texture column s are whole pixels here; append_rect converts them to
// fixed point. s is the texture column sampled at x0.
struct Rect {
    uint32_t tile;
    int32_t x0, x1, s;
};

// The three commands form one texture rectangle and have to stay adjacent and in this order.
// Screen coordinates carry two fraction bits, so column 100 is encoded as 400.
void append_rect(uint8_t* rdram, uint32_t list, const Rect& r, int32_t y, bool right) {
    const auto field = [](int32_t v) { return static_cast<uint32_t>(v * 4) & 0xFFFu; };
    dl_append(rdram, list, 0xE4000000u | field(r.x1) << 12 | field(y + 11),
              (r.tile & 7u) << 24 | field(r.x0) << 12 | field(y));
    // s carries five fraction bits: column 56 becomes 1792, or 0x700. The low half leaves t at 0.
    dl_append(rdram, list, 0xB3000000u, (static_cast<uint32_t>(r.s * 32) & 0xFFFFu) << 16);
    // The upper half is the change of s per pixel, with ten fraction bits: 0xFC00 is -1, which
    // mirrors the right bar, and 0x0400 is +1.
    dl_append(rdram, list, 0xB2000000u, right ? 0xFC000400u : 0x04000400u);
}

}  // namespace

// The routine's stack frame: state kept across its calls.
namespace gauge_frame {
constexpr int64_t kFrame = 0x30;
constexpr int64_t kValueArg = kFrame + 0x10;  // the caller's fifth argument
constexpr int64_t kList = 0x10;
constexpr int64_t kX = 0x14;
constexpr int64_t kY = 0x18;
constexpr int64_t kSide = 0x1C;
constexpr int64_t kImageAt = 0x20;       // where the last image command went
constexpr int64_t kImageWritten = 0x24;  // whether the bounded append wrote it
}  // namespace gauge_frame

namespace {

// Appends an image command's first word and hands the image's N64 address to the
// translation that follows.
void begin_image(uint8_t* rdram, DedaraContext* ctx, uint32_t w0, uint32_t image) {
    using namespace gauge_frame;
    const uint32_t list = frame_rd(rdram, ctx, kList);
    // Read before the append moves the list pointer, so this is the address of the command itself.
    frame_wr(rdram, ctx, kImageAt, rd32(rdram, list));
    frame_wr(rdram, ctx, kImageWritten, dedara::dl_append(rdram, list, frame_dl_buffer(rdram), w0, 0) ? 1u : 0u);
    ctx->a0 = reg(image);
}

// The physical address goes into the second word, where the command was written.
void end_image(uint8_t* rdram, DedaraContext* ctx, uint32_t load_w1) {
    using namespace gauge_frame;
    // v0 still has to hold the translation's result, so no other call may come in between. If the
    // append was refused, nothing is patched, as no command stands at that address.
    if (frame_rd(rdram, ctx, kImageWritten) != 0) wr32(rdram, frame_rd(rdram, ctx, kImageAt) + 4, u32(ctx->v0));
    dl_append(rdram, frame_rd(rdram, ctx, kList), 0xF3000000u, load_w1);
}

// Reads the stepped value back from memory, so draw_gauge_bar has to store its step before calling
// this.
uint32_t shown(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd8(rdram, kGaugeShown + frame_rd(rdram, ctx, gauge_frame::kSide));
}

// Bit 3 of the counter gives eight counts off, then eight on.
bool blink(const uint8_t* rdram) { return (rd8(rdram, kBlinkCounter) & 8u) != 0; }

}  // namespace

// Steps the shown value, loads the images through begin_image, the address translation and
// end_image, then draws from the value kept in memory. a0 is the list, a1 and a2 the position, a3
// the side.
void draw_gauge_bar(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80026024, 0x80026026, 0x8002602E, 0x80026036);
    using namespace gauge_frame;
    ctx->sp -= kFrame;
    {
        const uint32_t side = u32(ctx->a3) & 0xFFu;
        const uint32_t target = frame_rd(rdram, ctx, kValueArg) & 0xFFu;
        uint32_t v = rd8(rdram, kGaugeShown + side);
        // While halted the shown value holds still, but the bar is still drawn.
        if (target < v && !halted(rdram)) {
            v = (v - 1) & 0xFFu;
            wr8(rdram, kGaugeShown + side, v);
        } else if (v < target && !halted(rdram)) {
            v = (v + 1) & 0xFFu;
            wr8(rdram, kGaugeShown + side, v);
        }
        // Tested after the step, so a bar going from 1 to 0 vanishes in that same frame, before
        // any command is appended.
        if (v == 0) {
            ctx->sp += kFrame;
            return;
        }
        const uint32_t list = u32(ctx->a0);
        frame_wr(rdram, ctx, kList, list);
        frame_wr(rdram, ctx, kX, u32(ctx->a1));
        frame_wr(rdram, ctx, kY, u32(ctx->a2));
        frame_wr(rdram, ctx, kSide, side);
        dl_append(rdram, list, kPipeSync, 0);
        dl_append(rdram, list, 0xFA000100u, 0x000000FFu);
        dl_append(rdram, list, 0xFB000000u, 0x00000000u);
        wr32(rdram, kImageSlotIndex, kGaugeSlot + side);
        dl_append(rdram, list, kCallList, kGaugeSetupList);
        // For values 97 to 191, the blink swaps the first image between slots 13 + side and 12. A
        // full bar blinks by changing tiles below instead.
        const bool second_level_blink = v >= 97 && v < kFull && blink(rdram);
        begin_image(rdram, ctx, 0xFD100000u,
                    slot_word(rdram, second_level_blink ? kGaugeFirstLevel : kGaugeSlot, 0));
    }
    DEDARA_CALL(0x80026026, 0x80005B20, dedara::virtual_to_physical_dedara);
    end_image(rdram, ctx, 0x00293000u);
    begin_image(rdram, ctx, 0xFD100000u,
                slot_word(rdram, shown(rdram, ctx) <= 96 ? kGaugeFirstLevel : kGaugeSecondLevel, 0));
    DEDARA_CALL(0x8002602E, 0x80005B20, dedara::virtual_to_physical_dedara);
    // The top byte of the load word names the tile descriptor; the three loads use 0, 4 and 1.
    end_image(rdram, ctx, 0x04293000u);
    begin_image(rdram, ctx, 0xFD900000u, slot_word(rdram, kGaugeSlot, 4));
    DEDARA_CALL(0x80026036, 0x80005B20, dedara::virtual_to_physical_dedara);
    end_image(rdram, ctx, 0x0115F000u);
    {
        const uint32_t list = frame_rd(rdram, ctx, kList);
        const int32_t x = static_cast<int32_t>(frame_rd(rdram, ctx, kX));
        const int32_t y = static_cast<int32_t>(frame_rd(rdram, ctx, kY));
        const bool right = frame_rd(rdram, ctx, kSide) != 0;
        const uint32_t v = shown(rdram, ctx);
        const int32_t vi = static_cast<int32_t>(v);
        // k is the column within the upper half: 97 gives 0, 144 gives 27, 191 gives 53. c does
        // the same for the lower half, where 48 gives 27.
        const int32_t k = (9 * vi - 864) / 16;
        const int32_t c = 9 * vi / 16;
        // Rounds up to started segments of 16 units, each 9 columns wide: 1 to 16 give one, 40
        // gives three.
        const int32_t n = (vi + 15) / 16;
        bool has_first = true;
        Rect first{}, second{};
        if (right) {
            if (v == kFull) {
                has_first = false;
                second = {blink(rdram) ? 2u : 5u, x, x + 56, 56};
            } else if (v >= 97) {
                // On the right bar s plus the column offset is 56, so the images line up at the
                // seam. At 144, tile 5 covers x to x + 29 and tile 2 goes on to x + 56, starting
                // at s = 27.
                first = {2, x + k + 2, x + 56, 54 - k};
                second = {5, x, x + k + 2, 56};
            } else {
                // At 40, c is 22 and n is 3: tile 2 covers x to x + 24 and tile 5 fills the
                // started segment up to x + 29. Columns beyond that are not drawn.
                first = {5, x + c + 2, x + 9 * n + 2, 54 - c};
                second = {2, x, x + c + 2, 56};
            }
        } else {
            if (v == kFull) {
                has_first = false;
                second = {blink(rdram) ? 2u : 5u, x + 1, x + 58, 1};
            } else if (v >= 97) {
                // On the left bar s equals the column offset from x, and the seam moves left as
                // the value grows: at 144 it is at x + 28, at 191 at x + 2.
                first = {2, x + 1, x + 55 - k, 1};
                second = {5, x + 55 - k, x + 58, 55 - k};
            } else {
                first = {5, x + 55 - 9 * n, x + 55 - c, 55 - 9 * n};
                second = {2, x + 55 - c, x + 58, 55 - c};
            }
        }
        if (has_first) append_rect(rdram, list, first, y, right);
        append_rect(rdram, list, second, y, right);
        // The sync lets the rectangles finish before the next command sets the cycle type back to
        // one-cycle mode.
        dl_append(rdram, list, kPipeSync, 0);
        dl_append(rdram, list, 0xBA001402u, 0x00000000u);
    }
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x80026024, dedara::kSizeToNext, draw_gauge_bar);

}  // namespace bmk::translated
