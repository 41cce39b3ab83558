// The sprite blitter: draws the image of `image_slot_index` as a column of horizontal
// strips, each loaded into texture memory and drawn as one texture rectangle (or one per
// afterimage copy of the two fighter images), with nine render modes, x and y scales,
// mirroring, trimming of blank columns, screen-bound tests and the wide-screen widening.
//
// The working state lives in the routine's 720-byte frame and in the registers its later
// entries expect, so that each registered entry runs the rest of the routine from the
// state the stretch before it leaves. Commands go to a local write position that is
// stored through the caller's pointer word only at the normal end; each one passes the
// bounded append of the frame's display-list buffer.
#include "translated/sprites/sprite_blit.h"

#include <algorithm>

#include "dedara/kit.h"
#include "dedara/os_replacements.h"
#include "translated/boot/routines.h"
#include "translated/drawing/probes.h"
#include "translated/hooks/adjustments.h"
#include "translated/drawing/drawn_list.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace bmk::translated {

using namespace sprites_ram;
using namespace sprite_blit_frame;
using os_vram::kVirtualToPhysical;

namespace {

constexpr uint32_t kFunc8001F618 = 0x8001F618u;  // tile head of modes 1 and 5
constexpr uint32_t kFunc8001F670 = 0x8001F670u;  // tile head of mode 7
constexpr uint32_t kFunc8001F6C0 = 0x8001F6C0u;  // tile head of mode 8
constexpr uint32_t kFunc8001F73C = 0x8001F73Cu;  // tile head of the other modes
constexpr uint32_t kFunc8001F80C = 0x8001F80Cu;  // strip loop head
constexpr uint32_t kFunc8001FC8C = 0x8001FC8Cu;  // strip of modes 1, 5 and 7
constexpr uint32_t kFunc800201E4 = 0x800201E4u;  // strip of the other modes

constexpr uint32_t kModes = 9;  // mode values from here on take mode 0's road
constexpr int32_t kUnitScale = 0x1000;
constexpr int32_t kFixedOne = 4096;
constexpr int32_t kMaxLeftPx = 1281;   // the head returns at once from here on
constexpr int32_t kMaxTopPx = 961;
constexpr int32_t kMinOnScreen = -299;
constexpr int32_t kMaxLoadTexel = 2047;
constexpr uint32_t kTmem = 4096;

// Render commands.
constexpr uint32_t kTwoCycle[2] = {0xBA001402u, 0x00100000u};
constexpr uint32_t kOneCycle[2] = {0xBA001402u, 0x00000000u};
constexpr uint32_t kDitherNoise[2] = {0xBA000402u, 0x00000020u};
constexpr uint32_t kDitherOff[2] = {0xBA000402u, 0x00000030u};
constexpr uint32_t kConvertFilter[2] = {0xBA000903u, 0x00000C00u};
constexpr uint32_t kAlphaCompareOff[2] = {0xB9000002u, 0x00000000u};
constexpr uint32_t kAlphaThreshold[2] = {0xB9000002u, 0x00000001u};
constexpr uint32_t kThresholdColour[2] = {0xF9000000u, 0x0000007Fu};
constexpr uint32_t kRenderBlend[2] = {0xB900031Du, 0x00504240u};      // blend in both cycles
constexpr uint32_t kRenderPassBlend[2] = {0xB900031Du, 0x0C184240u};  // pass, then blend
constexpr uint32_t kRenderOpaque[2] = {0xB900031Du, 0x0F0A4000u};
constexpr uint32_t kCombineShadow[2] = {0xFCF517EAu, 0xFF2FFFFFu};
constexpr uint32_t kCombinePrimAlpha[2] = {0xFCFFA7FFu, 0xFFFCFE38u};
constexpr uint32_t kCombineEnvToPrim2[2] = {0xFC3133FFu, 0x5FFEDA38u};
constexpr uint32_t kCombineEnvToPrim[2] = {0xFC30FE61u, 0x55FEF379u};
constexpr uint32_t kCombineDecal[2] = {0xFCFFFFFFu, 0xFFFCF279u};
constexpr uint32_t kCombineDefault[2] = {0xFCFFFE6Au, 0xF5FCF438u};
constexpr uint32_t kFogBlack[2] = {0xF8000000u, 0x000000FFu};
constexpr uint32_t kPrimGrey = 0x7F7F7F00u;
constexpr uint32_t kSetPrimColour = 0xFA000100u;
constexpr uint32_t kSetTile = 0xF5000000u;
constexpr uint32_t kSetTileSize = 0xF2000000u;
constexpr uint32_t kSetTextureImageRgba16 = 0xFD100000u;
constexpr uint32_t kSetTextureImageI16 = 0xFD900000u;
constexpr uint32_t kLoadBlock = 0xF3000000u;
constexpr uint32_t kLoadSync = 0xE6000000u;
constexpr uint32_t kPipeSync = 0xE7000000u;
constexpr uint32_t kTextureRectangle = 0xE4000000u;
constexpr uint32_t kRdpHalf2 = 0xB3000000u;
constexpr uint32_t kRdpHalfCont = 0xB2000000u;
constexpr uint32_t kClampNoMask = 0x00080200u;  // second word of every tile, with the tile number above

// Break addresses of the divisions whose divisor the compiled code checks.
constexpr uint32_t kBreakRowsEightBit = 0x8001F114u;
constexpr uint32_t kBreakRowsColour = 0x8001F174u;
constexpr uint32_t kBreakRowsBoth = 0x8001F1C4u;
struct StepBreaks {
    uint32_t x_zero, y_zero, x_overflow, y_overflow;
};
constexpr StepBreaks kStepsEightBit{0x8001FDBCu, 0x8001FDE8u, 0x8001FDD4u, 0x8001FE00u};
constexpr StepBreaks kStepsSingle{0x80020954u, 0x80020984u, 0x8002096Cu, 0x8002099Cu};
constexpr StepBreaks kStepsPoints{0x80020424u, 0x80020448u, 0x8002043Cu, 0x80020460u};

int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }
int64_t reg(uint32_t v) { return static_cast<int32_t>(v); }
int64_t reg(int32_t v) { return v; }

// 32-bit wrap-around arithmetic.
int32_t add(int32_t a, int32_t b) { return s32(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t sub(int32_t a, int32_t b) { return s32(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
int32_t mul(int32_t a, int32_t b) { return s32(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }
int32_t neg(int32_t a) { return s32(0u - static_cast<uint32_t>(a)); }
int32_t magnitude(int32_t a) { return a < 0 ? neg(a) : a; }
int32_t div_checked(int32_t a, int32_t b, uint32_t zero_break, uint32_t overflow_break) {
    if (b == 0) dedara::do_break(zero_break);
    if (b == -1 && a == INT32_MIN) dedara::do_break(overflow_break);
    return a / b;
}

uint32_t ram8(const uint8_t* rdram, uint32_t a) { return dedara::lbu(rdram, reg(a)); }
int32_t ram16s(const uint8_t* rdram, uint32_t a) { return dedara::lh(rdram, reg(a)); }
uint32_t ram32(const uint8_t* rdram, uint32_t a) { return dedara::lwu(rdram, reg(a)); }

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) { return dedara::lwu(rdram, ctx->sp + off); }
int32_t fs(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) { return dedara::lw(rdram, ctx->sp + off); }
void fset(uint8_t* rdram, DedaraContext* ctx, int64_t off, uint32_t v) { dedara::sw(rdram, ctx->sp + off, v); }
void fset(uint8_t* rdram, DedaraContext* ctx, int64_t off, int32_t v) { fset(rdram, ctx, off, static_cast<uint32_t>(v)); }

// Appends one command at the local write position s0.
void put(uint8_t* rdram, DedaraContext* ctx, uint32_t w0, uint32_t w1) {
    ctx->s0 = reg(dedara::dl_put(rdram, u32(ctx->s0), drawn_list_buffer(rdram), w0, w1));
}
void put(uint8_t* rdram, DedaraContext* ctx, const uint32_t (&command)[2]) { put(rdram, ctx, command[0], command[1]); }

uint32_t image_entry(int32_t index) { return kSegmentEntry + kSegmentEntrySize * static_cast<uint32_t>(index); }
int32_t image_index(const uint8_t* rdram) { return s32(ram32(rdram, kImageSlotIndex)); }

// The points of an image's `object_screen_list` (its afterimage copies): the list's count
// byte for the two fighter images, none for the others. Each list holds eight entries, so
// a larger count draws eight.
uint32_t object_screen_count(const uint8_t* rdram, int32_t index) {
    if (index >= 2) return 0;
    return std::min(ram8(rdram, kObjectScreenCount + static_cast<uint32_t>(index)), kObjectScreenEntries);
}
// The copies that the strips are drawn and moved on for: those of the two fighter images
// only. The set-up above tests the index only against 2, so a negative index still picks
// its combine and places its copies, but draws the image once.
uint32_t drawn_copy_count(const uint8_t* rdram, int32_t index) {
    return index == 0 || index == 1 ? object_screen_count(rdram, index) : 0;
}
uint32_t object_screen_entry(int32_t index, uint32_t i) {
    return kObjectScreenList + kObjectScreenListStride * static_cast<uint32_t>(index) + kObjectScreenEntrySize * i;
}

bool eight_bit_mode(uint32_t mode) { return mode == 1 || mode == 5 || mode == 7; }

// --- Frame -------------------------------------------------------------------------------

void make_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kSize;
    dedara::sd(rdram, ctx->sp + kSaveF20, ctx->fpr[20].u64);
    dedara::sd(rdram, ctx->sp + kSaveF22, ctx->fpr[22].u64);
    for (int i = 0; i < 8; ++i) dedara::sw(rdram, ctx->sp + kSaveS0 + 4 * i, u32(ctx->gpr[16 + i]));
    dedara::sw(rdram, ctx->sp + kSaveFp, u32(ctx->fp));
    dedara::sw(rdram, ctx->sp + kSaveRa, u32(ctx->ra));
    dedara::sw(rdram, ctx->sp + kArgDlPointer, u32(ctx->a0));
}

void leave_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = dedara::lw(rdram, ctx->sp + kSaveRa);
    ctx->fpr[20].u64 = static_cast<uint64_t>(dedara::ld(rdram, ctx->sp + kSaveF20));
    ctx->fpr[22].u64 = static_cast<uint64_t>(dedara::ld(rdram, ctx->sp + kSaveF22));
    for (int i = 0; i < 8; ++i) ctx->gpr[16 + i] = dedara::lw(rdram, ctx->sp + kSaveS0 + 4 * i);
    ctx->fp = dedara::lw(rdram, ctx->sp + kSaveFp);
    ctx->sp += kSize;
}

// --- Render-mode heads and geometry --------------------------------------------------------

enum class HeadEnd { Tiles, Exit, Return };

void prim_colour(uint8_t* rdram, DedaraContext* ctx) {
    put(rdram, ctx, kSetPrimColour, kPrimGrey | (dedara::lhu(rdram, reg(kBlitPrimAlpha)) & 0xFFu));
}

// The render-mode head of `mode`. False when the call ends here.
bool render_mode_head(uint8_t* rdram, DedaraContext* ctx, uint32_t mode, int32_t index) {
    switch (mode < kModes ? mode : 0) {
        case 1: {
            hooks::expand_scissor_reset(rdram, ctx);
            put(rdram, ctx, kCombineShadow);
            put(rdram, ctx, kRenderBlend);
            prim_colour(rdram, ctx);
            // The shadow is a third as tall; the caller's argument word keeps the third.
            const int32_t third = fs(rdram, ctx, kArgYScale) / 3;
            fset(rdram, ctx, kArgYScale, third);
            // A scale that became 0 would divide by 0 in the vertical step: nothing to draw.
            return third != 0;
        }
        case 2:
        case 3:
            put(rdram, ctx, kTwoCycle);
            put(rdram, ctx, kCombinePrimAlpha);
            put(rdram, ctx, kRenderPassBlend);
            if (mode == 3) {
                put(rdram, ctx, kDitherNoise);
                put(rdram, ctx, kFogBlack);
            }
            prim_colour(rdram, ctx);
            return true;
        case 5:
            put(rdram, ctx, kTwoCycle);
            put(rdram, ctx, kCombineEnvToPrim2);
            put(rdram, ctx, kRenderPassBlend);
            return true;
        case 7:
            put(rdram, ctx, kCombineEnvToPrim);
            put(rdram, ctx, kRenderBlend);
            return true;
        case 8:
            put(rdram, ctx, kCombineDecal);
            put(rdram, ctx, kRenderOpaque);
            return true;
        default:
            put(rdram, ctx, kTwoCycle);
            put(rdram, ctx, object_screen_count(rdram, index) != 0 ? kCombinePrimAlpha : kCombineDefault);
            put(rdram, ctx, kRenderPassBlend);
            return true;
    }
}

// Texture memory per image row.
int32_t row_bytes(uint32_t mode, int32_t w) {
    const int32_t w8 = s32(static_cast<uint32_t>(add(w, 7)) & 0xFFF8u);
    if (eight_bit_mode(mode)) return w8;
    if (mode == 8) return add(s32(static_cast<uint32_t>(add(w, 3)) & 0xFFFCu), mul(2, w));
    return add(w8, mul(2, w));
}

uint32_t row_bytes_break(uint32_t mode) {
    if (eight_bit_mode(mode)) return kBreakRowsEightBit;
    return mode == 8 ? kBreakRowsColour : kBreakRowsBoth;
}

// From the entry checks to the second mode dispatch: the render-mode head, the strip
// sizes, the placement, the wide-screen widening, the bounds tests and the colour-plane
// tiles. Leaves the registers the tile heads expect.
HeadEnd blit_head(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t scale_x = s32(u32(ctx->a3));
    if (scale_x == 0 || fs(rdram, ctx, kArgYScale) == 0) return HeadEnd::Exit;
    ctx->fp = reg(scale_x);
    ctx->s0 = reg(ram32(rdram, fw(rdram, ctx, kArgDlPointer)));
    const uint32_t mode = dedara::lbu(rdram, ctx->sp + kArgMode);
    const uint32_t mirror_x = dedara::lbu(rdram, ctx->sp + kArgMirrorX);
    const uint32_t mirror_y = dedara::lbu(rdram, ctx->sp + kArgMirrorY);
    fset(rdram, ctx, kModeWord, mode);
    const int32_t index = image_index(rdram);
    if (!render_mode_head(rdram, ctx, mode, index)) return HeadEnd::Exit;
    const int32_t scale_y = fs(rdram, ctx, kArgYScale);

    // Strips: as many rows as leave two spare rows in texture memory, an even number.
    const uint32_t entry = image_entry(index);
    const int32_t w = ram16s(rdram, entry + kSegWidth2);
    const int32_t per_row = row_bytes(mode, w);
    const int32_t fit = div_checked(static_cast<int32_t>(kTmem), per_row, row_bytes_break(mode), 0);
    const int32_t rows = s32(static_cast<uint32_t>(fit) & 0xFFFEu) - 2;
    if (rows <= 0) return HeadEnd::Exit;
    fset(rdram, ctx, kRowsPerStrip, rows);
    fset(rdram, ctx, kImageWidth, w);
    const int32_t x = sub(s32(u32(ctx->a1)), eight_bit_mode(mode) ? 0 : 1);
    const int32_t y = s32(u32(ctx->a2));
    const int32_t h = ram16s(rdram, entry + kSegHeight);
    const int32_t strips = (h + rows - 1) / rows;
    fset(rdram, ctx, kStripCount, strips);

    // Placement: the anchor column and row, the scaled height, and the copies' edges.
    const int32_t scaled_h = mul(scale_y, h);
    const uint32_t copies = object_screen_count(rdram, index);
    for (uint32_t i = 0; i < copies; ++i) {
        fset(rdram, ctx, kPointListY + 4 * i, sub(s32(ram32(rdram, object_screen_entry(index, i) + 4)), scaled_h));
    }
    const int32_t anchor_x = mul(ram16s(rdram, entry + kSegOriginX), scale_x);
    const int32_t scaled_w = mul(w, scale_x);
    const bool flip_x = mirror_x == 1;
    const int32_t left_shift = flip_x ? sub(anchor_x, scaled_w) : neg(anchor_x);
    fset(rdram, ctx, kXStep, flip_x ? -kUnitScale : kUnitScale);
    fset(rdram, ctx, kSStart, flip_x ? mul(32, w - 1) : 0);
    int32_t left_x = add(x, left_shift);
    for (uint32_t i = 0; i < copies; ++i) {
        fset(rdram, ctx, kPointListX + 4 * i, add(s32(ram32(rdram, object_screen_entry(index, i))), left_shift));
    }
    const int32_t anchor_y = mul(ram16s(rdram, entry + kSegOriginY), scale_y);
    const bool flip_y = mirror_y == 1;
    fset(rdram, ctx, kMirrorYWord, mirror_y);
    fset(rdram, ctx, kTStart, flip_y ? mul(32, rows + 1) : 0);
    fset(rdram, ctx, kYStep, flip_y ? -kUnitScale : kUnitScale);
    const int32_t copy_shift = flip_y ? sub(scaled_h, anchor_y) : anchor_y;
    const int32_t top_y = flip_y ? sub(y, anchor_y) : add(sub(y, scaled_h), anchor_y);
    fset(rdram, ctx, kYTopFx, top_y);
    for (uint32_t i = 0; i < copies; ++i) {
        fset(rdram, ctx, kPointListY + 4 * i, add(fs(rdram, ctx, kPointListY + 4 * i), copy_shift));
    }

    // The wide-screen step may move the left edge.
    fset(rdram, ctx, kXLeftFx, left_x);
    ctx->t5 = reg(left_x);
    hooks::expand_widen_range(rdram, ctx);
    left_x = s32(u32(ctx->t5));
    fset(rdram, ctx, kXLeftFx, left_x);

    const int32_t left_px = left_x / kFixedOne;
    if (left_px >= kMaxLeftPx) return HeadEnd::Return;
    const int32_t top_px = top_y / kFixedOne;
    if (top_px >= kMaxTopPx) return HeadEnd::Exit;
    if (add(left_x, mul(3, scaled_w)) / kFixedOne < 0) return HeadEnd::Exit;
    const int32_t total_rows = mul(strips, rows);
    if (add(total_rows, top_px) < 0) return HeadEnd::Exit;

    const uint32_t line = ((static_cast<uint32_t>(mul(2, w)) + 7u) >> 3) & 0x1FFu;
    put(rdram, ctx, kSetTile | 0x00100000u, kClampNoMask);
    put(rdram, ctx, kSetTile | 0x00100000u | (line << 9), 0x02000000u | kClampNoMask);

    ctx->a2 = reg(w);
    ctx->a3 = reg(mode);
    ctx->t0 = reg(index);
    ctx->t1 = reg(total_rows);
    ctx->t2 = reg(top_px);
    ctx->t3 = reg(strips);
    ctx->t4 = reg(left_px);
    ctx->t5 = reg(left_x);
    return HeadEnd::Tiles;
}

uint32_t tile_head_for(uint32_t mode) {
    if (mode == 1 || mode == 5) return kFunc8001F618;
    if (mode == 7) return kFunc8001F670;
    if (mode == 8) return kFunc8001F6C0;
    return kFunc8001F73C;
}

// The tiles of the 8-bit plane: tile 1 loads it, tile 3 draws it.
void tile_head(uint8_t* rdram, DedaraContext* ctx, uint32_t head) {
    const int32_t w = s32(u32(ctx->a2));
    const int32_t rows = fs(rdram, ctx, kRowsPerStrip);
    const uint32_t line = static_cast<uint32_t>(add(w, 7) >> 3) & 0x1FFu;
    // TMEM words taken by the colour rows of one strip, two spare rows included.
    const uint32_t behind = static_cast<uint32_t>(mul(rows + 2, w) / 4) & 0x1FFu;
    switch (head) {
        case kFunc8001F618: {
            const uint32_t line8 = (((static_cast<uint32_t>(add(w, 7)) & 0xFFF8u) + 7u) >> 3) & 0x1FFu;
            put(rdram, ctx, 0xF5900000u, 0x01000000u | kClampNoMask);
            put(rdram, ctx, 0xF5880000u | (line8 << 9), 0x03000000u | kClampNoMask);
            break;
        }
        case kFunc8001F670:
            put(rdram, ctx, 0xF5700000u, 0x01000000u | kClampNoMask);
            put(rdram, ctx, 0xF5680000u | (line << 9), 0x03000000u | kClampNoMask);
            break;
        case kFunc8001F6C0:
            put(rdram, ctx, kAlphaThreshold);
            put(rdram, ctx, kThresholdColour);
            put(rdram, ctx, 0xF5900000u | behind, 0x01000000u | kClampNoMask);
            break;
        default:
            put(rdram, ctx, 0xF5900000u | behind, 0x01000000u | kClampNoMask);
            put(rdram, ctx, 0xF5880000u | (line << 9) | behind, 0x03000000u | kClampNoMask);
            break;
    }
}

// The words and registers the strip loop reads on every pass. False when the image has
// no strips.
bool strip_loop_start(uint8_t* rdram, DedaraContext* ctx) {
    fset(rdram, ctx, kStripIndex, 0u);
    if (s32(u32(ctx->t3)) <= 0) return false;
    const int32_t rows = fs(rdram, ctx, kRowsPerStrip);
    const int32_t scale_y = fs(rdram, ctx, kArgYScale);
    dedara::fpr_s(ctx, 22) = 4096.0f;
    dedara::fpr_s(ctx, 20) = 32.0f;
    fset(rdram, ctx, kStripRowsX4, mul(4, rows));
    fset(rdram, ctx, kRowsLoaded, rows + 1);
    ctx->t0 = reg(image_index(rdram));
    fset(rdram, ctx, kTotalRows, u32(ctx->t1));
    fset(rdram, ctx, kStripHeightFx, mul(scale_y, rows));
    fset(rdram, ctx, kXLeftInt, u32(ctx->t4));
    ctx->v1 = reg(fw(rdram, ctx, kStripCount));
    ctx->a1 = reg(rows);
    ctx->t8 = reg(scale_y);
    ctx->t6 = reg(mul(scale_y, rows));
    ctx->t7 = reg(rows + 1);
    ctx->t9 = reg(mul(4, rows));
    return true;
}

// --- Strip loop head -----------------------------------------------------------------------

enum class Spans { None, Last, Full };

// Places the strip (its image rows, counted from the bottom when mirrored vertically).
// For the two fighter images, sets the span routines' arguments (rows, first row) and
// says which pair of calls trims it; for the others there is nothing to trim.
Spans strip_place(uint8_t* rdram, DedaraContext* ctx) {
    ctx->t2 = reg(fs(rdram, ctx, kYTopFx) / kFixedOne);
    ctx->s2 = reg(fw(rdram, ctx, kStripRowsX4));  // tile height
    fset(rdram, ctx, kLastStripTrim, 0u);
    fset(rdram, ctx, kTBase, fw(rdram, ctx, kTStart));
    const int32_t count = fs(rdram, ctx, kStripCount);
    const int32_t done = fs(rdram, ctx, kStripIndex);
    const int32_t strip = fs(rdram, ctx, kMirrorYWord) == 1 ? sub(sub(count, 1), done) : done;
    fset(rdram, ctx, kImageStripNumber, add(strip, 1));
    const int32_t rows = fs(rdram, ctx, kRowsPerStrip);
    ctx->s3 = reg(mul(rows, strip));
    if (s32(u32(ctx->t0)) >= 2) {
        ctx->s4 = 0;
        ctx->s6 = 0;
        return Spans::None;
    }
    const bool last = add(strip, 1) == count;
    const int32_t h = ram16s(rdram, image_entry(s32(u32(ctx->t0))) + kSegHeight);
    const uint32_t span_rows = static_cast<uint32_t>(last ? sub(h, mul(sub(count, 1), rows)) : rows) & 0xFFFFu;
    const uint32_t first = u32(ctx->s3) & 0xFFFFu;
    fset(rdram, ctx, kSaveTopInt, u32(ctx->t2));
    fset(rdram, ctx, kSaveFirstRow, first);
    ctx->s1 = reg(span_rows);
    ctx->a0 = reg(span_rows);
    ctx->a1 = reg(first);
    return last ? Spans::Last : Spans::Full;
}

void after_span_min(uint8_t* rdram, DedaraContext* ctx) {
    ctx->s4 = reg(u32(ctx->v0) & 0xFFFFu);
    ctx->a0 = ctx->s1;
    ctx->a1 = reg(fw(rdram, ctx, kSaveFirstRow));
}

void after_span_max(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t right = s32(u32(ctx->v0));
    const int32_t w = fs(rdram, ctx, kImageWidth);
    ctx->s6 = w >= right ? reg(static_cast<uint32_t>(sub(w, right)) & 0xFFFFu) : 0;
    ctx->t2 = reg(fw(rdram, ctx, kSaveTopInt));
}

// The sub-texel phase of a strip top at `y` (20.12): 0-32 for y >= 0, 32-63 below.
int32_t t_phase(DedaraContext* ctx, int32_t y, int32_t y_px) {
    const float unit = dedara::fpr_s(ctx, 20);
    const float fixed_one = dedara::fpr_s(ctx, 22);
    return dedara::trunc_w_s(unit - unit * (static_cast<float>(y) / fixed_one - static_cast<float>(y_px)));
}

// The rest of the loop head: the last strip's trim, the render tiles' sizes and the
// sub-texel phases. Leaves the registers the strip bodies expect.
void strip_finish(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t index = s32(u32(ctx->t0));
    const bool flip_y = fs(rdram, ctx, kMirrorYWord) == 1;
    const int32_t scale_y = fs(rdram, ctx, kArgYScale);
    if (fs(rdram, ctx, kImageStripNumber) == fs(rdram, ctx, kStripCount)) {
        const int32_t h = ram16s(rdram, image_entry(index) + kSegHeight);
        const int32_t pad = sub(fs(rdram, ctx, kTotalRows), h);
        ctx->s2 = reg(mul(4, sub(sub(h, s32(u32(ctx->s3))), 1)));
        if (flip_y) {
            fset(rdram, ctx, kLastStripTrim, add(mul(pad, scale_y), 0xFFF));
            fset(rdram, ctx, kTBase, sub(fs(rdram, ctx, kTStart), mul(32, pad)));
        } else {
            fset(rdram, ctx, kLastStripTrim, mul(pad, scale_y));
        }
    }

    const int32_t w = fs(rdram, ctx, kImageWidth);
    const int32_t cut_right = s32(u32(ctx->s6));
    const uint32_t lrs = static_cast<uint32_t>(mul(4, cut_right != 0 ? sub(w, cut_right) : sub(w, 1)));
    const uint32_t lrt = u32(ctx->s2);
    const uint32_t size = ((lrs & 0xFFCu) << 12) | (lrt & 0xFFFu);
    put(rdram, ctx, kSetTileSize, 0x02000000u | size);
    put(rdram, ctx, kSetTileSize, 0x03000000u | size);
    if (u32(ctx->s4) != 0) ctx->s4 = reg((u32(ctx->s4) - 1u) & 0xFFFFu);

    const uint32_t copies = object_screen_count(rdram, index);
    int32_t phase = 0;
    if (scale_y == kUnitScale && s32(u32(ctx->fp)) == kUnitScale) {
        for (uint32_t i = 0; i < copies; ++i) fset(rdram, ctx, kPointTOffsets + 4 * i, 0u);
    } else {
        phase = t_phase(ctx, fs(rdram, ctx, kYTopFx), s32(u32(ctx->t2)));
        for (uint32_t i = 0; i < copies; ++i) {
            const int32_t y = fs(rdram, ctx, kPointListY + 4 * i);
            fset(rdram, ctx, kPointTOffsets + 4 * i, t_phase(ctx, y, y / kFixedOne));
        }
    }
    if (flip_y) {
        phase = neg(phase);
        for (uint32_t i = 0; i < copies; ++i) {
            fset(rdram, ctx, kPointTOffsets + 4 * i, neg(fs(rdram, ctx, kPointTOffsets + 4 * i)));
        }
    }
    ctx->t3 = reg(phase);
}

bool eight_bit_path(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t mode = fw(rdram, ctx, kModeWord);
    return mode < kModes && eight_bit_mode(mode);
}

// --- Strip loads ---------------------------------------------------------------------------

void save_strip_registers(uint8_t* rdram, DedaraContext* ctx, uint32_t site) {
    fset(rdram, ctx, kSaveTFraction, u32(ctx->t3));
    fset(rdram, ctx, kSaveTopInt, u32(ctx->t2));
    ctx->s0 = reg(u32(ctx->s0) + 8u);
    ctx->ra = reg(site + 8u);
}

void restore_strip_registers(const uint8_t* rdram, DedaraContext* ctx) {
    ctx->t2 = reg(fw(rdram, ctx, kSaveTopInt));
    ctx->t3 = reg(fw(rdram, ctx, kSaveTFraction));
}

uint32_t load_block_texel(int32_t last) { return static_cast<uint32_t>(std::min(last, kMaxLoadTexel)) & 0xFFFu; }

// The strip's rows of the 8-bit plane (rows padded to 8 bytes), counted in 16-bit units:
// before the address conversion (set-texture-image position in s2, last unit in s1) ...
void eight_bit_load_begin(uint8_t* rdram, DedaraContext* ctx, uint32_t site) {
    ctx->s2 = ctx->s0;
    const uint32_t pitch = (fw(rdram, ctx, kImageWidth) + 7u) & 0xFFF8u;
    const uint32_t plane = ram32(rdram, image_entry(image_index(rdram)) + kSegImage);
    ctx->a0 = reg(plane + pitch * u32(ctx->s3));
    ctx->s1 = reg(sub(s32(pitch * fw(rdram, ctx, kRowsLoaded) + 1u) >> 1, 1));
    save_strip_registers(rdram, ctx, site);
}

// ... and after it.
void eight_bit_load_end(uint8_t* rdram, DedaraContext* ctx) {
    restore_strip_registers(rdram, ctx);
    dedara::dl_put(rdram, u32(ctx->s2), drawn_list_buffer(rdram), kSetTextureImageI16, u32(ctx->v0));
    put(rdram, ctx, kLoadBlock, 0x01000000u | (load_block_texel(s32(u32(ctx->s1))) << 12));
}

// The strip's rows of the colour plane: position in s1, last texel in s2.
void colour_load_begin(uint8_t* rdram, DedaraContext* ctx, uint32_t site) {
    ctx->s1 = ctx->s0;
    const uint32_t w = fw(rdram, ctx, kImageWidth);
    const uint32_t plane = ram32(rdram, image_entry(image_index(rdram)) + kSegBuffer);
    ctx->a0 = reg(plane + 2u * (w * u32(ctx->s3)));
    ctx->s2 = reg(w * fw(rdram, ctx, kRowsLoaded) - 1u);
    save_strip_registers(rdram, ctx, site);
}

void colour_load_end(uint8_t* rdram, DedaraContext* ctx) {
    restore_strip_registers(rdram, ctx);
    dedara::dl_put(rdram, u32(ctx->s1), drawn_list_buffer(rdram), kSetTextureImageRgba16, u32(ctx->v0));
    put(rdram, ctx, kLoadBlock, load_block_texel(s32(u32(ctx->s2))) << 12);
}

// --- Strip rectangles ----------------------------------------------------------------------

// Whether the strip can be on the screen: its top and the image's left edge against the
// bounds of `view_context` (the right one through the wide-screen hook on register `reg`).
bool strip_on_screen(uint8_t* rdram, DedaraContext* ctx, int bound_reg) {
    const uint32_t k = ram8(rdram, mainloop::kViewContext) & 31u;
    const int32_t top = s32(u32(ctx->t2));
    if (top >= s32(240u << k)) return false;
    int64_t& bound = bound_reg == 24 ? ctx->t8 : ctx->t7;
    bound = reg(320u << k);
    hooks::expand_scale_x(rdram, ctx, bound_reg);
    const int32_t right = s32(u32(bound));
    const int32_t left = fs(rdram, ctx, kXLeftInt);
    return left < right && left >= kMinOnScreen && top >= kMinOnScreen;
}

struct Steps {
    int32_t dsdx, dtdy;
};

Steps texture_steps(const uint8_t* rdram, const DedaraContext* ctx, const StepBreaks& breaks) {
    const int32_t dsdx =
        div_checked(s32(fw(rdram, ctx, kXStep) << 10), s32(u32(ctx->fp)), breaks.x_zero, breaks.x_overflow);
    const int32_t dtdy =
        div_checked(s32(fw(rdram, ctx, kYStep) << 10), fs(rdram, ctx, kArgYScale), breaks.y_zero, breaks.y_overflow);
    return {dsdx, dtdy};
}

// One texture rectangle of the strip with its left edge at `x0` and its top at `y0`
// (20.12, `y0_px` its whole pixels), clipped at the screen's left and top edges by
// moving its texture coordinates.
void strip_rectangle(uint8_t* rdram, DedaraContext* ctx, uint32_t tile, int32_t x0, int32_t y0, int32_t y0_px,
                     int32_t t_add, Steps steps) {
    const int32_t w = fs(rdram, ctx, kImageWidth);
    const int32_t scale_x = s32(u32(ctx->fp));
    const int32_t cut_left = s32(u32(ctx->s4));
    const int32_t cut_right = s32(u32(ctx->s6));
    const bool flip_x = fs(rdram, ctx, kXStep) < 0;

    const int32_t bottom =
        add(y0, sub(fs(rdram, ctx, kStripHeightFx), fs(rdram, ctx, kLastStripTrim))) / kFixedOne;
    const int32_t yh = bottom > 0 ? mul(4, bottom) : 0;
    const int32_t yl_raw = mul(4, y0_px);
    const int32_t yl = std::max(yl_raw, 0);
    const int32_t x4 = mul(4, x0);
    const int32_t right = add(x4, mul(mul(4, sub(w, flip_x ? cut_left : cut_right)), scale_x)) / kFixedOne;
    const int32_t xl_raw = add(x4, mul(mul(4, flip_x ? cut_right : cut_left), scale_x)) / kFixedOne;
    const int32_t xh = std::max(right, 0);
    const int32_t xl = std::max(xl_raw, 0);
    put(rdram, ctx, kTextureRectangle | ((static_cast<uint32_t>(xh) & 0xFFFu) << 12) | (static_cast<uint32_t>(yh) & 0xFFCu),
        (tile << 24) | ((static_cast<uint32_t>(xl) & 0xFFFu) << 12) | (static_cast<uint32_t>(yl) & 0xFFFu));

    const int32_t dtdy_lo = s32(static_cast<uint32_t>(steps.dtdy) & 0xFFFFu);
    int32_t s = 0, s_corr = 0, t_corr = 0;
    if (!flip_x) {
        const int32_t p = mul(xl_raw, steps.dsdx), q = mul(yl_raw, dtdy_lo);
        if (p < 0) s_corr = p >> 7;
        if (q < 0) t_corr = q >> 7;
        s = sub(add(fs(rdram, ctx, kSStart), mul(32, cut_left)), s_corr);
    } else {
        const int32_t p = mul(xl_raw, magnitude(steps.dsdx)), q = mul(yl_raw, magnitude(steps.dtdy));
        if (p < 0) s_corr = p / 128;
        if (q < 0) t_corr = q / 128;
        s = add(sub(fs(rdram, ctx, kSStart), mul(32, cut_right)), s_corr);
    }
    const int32_t t = sub(add(fs(rdram, ctx, kTBase), t_add), t_corr);
    put(rdram, ctx, kRdpHalf2, ((static_cast<uint32_t>(s) & 0xFFFFu) << 16) | (static_cast<uint32_t>(t) & 0xFFFFu));
    put(rdram, ctx, kRdpHalfCont, (static_cast<uint32_t>(steps.dsdx) << 16) | static_cast<uint32_t>(dtdy_lo));
}

void single_rectangle(uint8_t* rdram, DedaraContext* ctx, uint32_t tile, const StepBreaks& breaks) {
    const Steps steps = texture_steps(rdram, ctx, breaks);
    strip_rectangle(rdram, ctx, tile, fs(rdram, ctx, kXLeftFx), fs(rdram, ctx, kYTopFx), s32(u32(ctx->t2)),
                    s32(u32(ctx->t3)), steps);
}

bool has_object_screen_points(const uint8_t* rdram) { return drawn_copy_count(rdram, image_index(rdram)) != 0; }

// The strip once per point of the `object_screen_list`, at the point's edges with its own phase.
void object_screen_rectangles(uint8_t* rdram, DedaraContext* ctx) {
    const Steps steps = texture_steps(rdram, ctx, kStepsPoints);
    for (uint32_t i = 0; i < drawn_copy_count(rdram, image_index(rdram)); ++i) {
        const int32_t y = fs(rdram, ctx, kPointListY + 4 * i);
        strip_rectangle(rdram, ctx, 2, fs(rdram, ctx, kPointListX + 4 * i), y, y / kFixedOne,
                        fs(rdram, ctx, kPointTOffsets + 4 * i), steps);
    }
}

// --- Strip advance and end -----------------------------------------------------------------

// Moves the strip tops on. True while strips remain.
bool strip_advance(uint8_t* rdram, DedaraContext* ctx) {
    put(rdram, ctx, kPipeSync, 0);
    const int32_t height = fs(rdram, ctx, kStripHeightFx);
    int32_t top = add(fs(rdram, ctx, kYTopFx), height);
    const int32_t index = image_index(rdram);
    for (uint32_t i = 0; i < drawn_copy_count(rdram, index); ++i) {
        fset(rdram, ctx, kPointListY + 4 * i, add(fs(rdram, ctx, kPointListY + 4 * i), height));
    }
    const int32_t count = fs(rdram, ctx, kStripCount);
    if (count == fs(rdram, ctx, kImageStripNumber)) top = sub(top, fs(rdram, ctx, kLastStripTrim));
    fset(rdram, ctx, kYTopFx, top);
    const int32_t done = add(fs(rdram, ctx, kStripIndex), 1);
    fset(rdram, ctx, kStripIndex, done);
    ctx->t0 = reg(index);
    ctx->v1 = reg(count);
    ctx->a3 = reg(fw(rdram, ctx, kModeWord));
    return done != count;
}

// Puts back the render state the call changed and commits the write position.
void closing_commands(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t mode = u32(ctx->a3);
    put(rdram, ctx, kConvertFilter);
    put(rdram, ctx, kAlphaCompareOff);
    if (mode == 3) put(rdram, ctx, kDitherOff);
    if (mode == 0 || mode == 2 || mode == 3 || mode == 5) put(rdram, ctx, kOneCycle);
    dedara::sw(rdram, reg(fw(rdram, ctx, kArgDlPointer)), u32(ctx->s0));
}

// The routine from `own`, its main entry or one of its later entries.
void sprite_blit_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x8001ECB4, 0x8001F8B4, 0x8001F8EC, 0x8001FA10, 0x8001FA20, 0x8001FCF4, 0x80020240, 0x800202FC, 0x80020E04,
        0,
        0x8001F618, 0x8001F8B4, 0x8001F8EC, 0x8001FA10, 0x8001FA20, 0x8001FCF4, 0x80020240, 0x800202FC, 0x80020E04,
        0,
        0x8001F670, 0x8001F8B4, 0x8001F8EC, 0x8001FA10, 0x8001FA20, 0x8001FCF4, 0x80020240, 0x800202FC, 0x80020E04,
        0,
        0x8001F6C0, 0x8001F8B4, 0x8001F8EC, 0x8001FA10, 0x8001FA20, 0x8001FCF4, 0x80020240, 0x800202FC, 0x80020E04,
        0,
        0x8001F73C, 0x8001F8B4, 0x8001F8EC, 0x8001FA10, 0x8001FA20, 0x8001FCF4, 0x80020240, 0x800202FC, 0x80020E04,
        0,
        0x8001F80C, 0x8001F8B4, 0x8001F8EC, 0x8001FA10, 0x8001FA20, 0x8001FCF4, 0x80020240, 0x800202FC, 0x80020E04,
        0,
        0x8001FC8C, 0x8001F8B4, 0x8001F8EC, 0x8001FA10, 0x8001FA20, 0x8001FCF4, 0x80020240, 0x800202FC, 0x80020E04,
        0,
        0x800201E4, 0x8001F8B4, 0x8001F8EC, 0x8001FA10, 0x8001FA20, 0x8001FCF4, 0x80020240, 0x800202FC, 0x80020E04,
        0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x8001F8B4, 0x8001F8EC, 0x8001FA10, 0x8001FA20, 0x8001FCF4, 0x80020240,
                           0x800202FC, 0x80020E04);
    switch (own) {
        case kFunc8001F618:
        case kFunc8001F670:
        case kFunc8001F6C0:
        case kFunc8001F73C:
            tile_head(rdram, ctx, own);
            goto loop_start;
        case kFunc8001F80C:
            goto loop_head;
        case kFunc8001FC8C:
            goto eight_bit_strip;
        case kFunc800201E4:
            goto both_planes_strip;
        default:
            break;
    }

    make_frame(rdram, ctx);
    hooks::expand_scissor_reset(rdram, ctx);
    drawing::check_dl_pointer_on_entry(rdram, 0x8001ECB4u);
    switch (blit_head(rdram, ctx)) {
        case HeadEnd::Exit:
            goto mark;
        case HeadEnd::Return:
            goto leave;
        case HeadEnd::Tiles:
            break;
    }
    tile_head(rdram, ctx, tile_head_for(u32(ctx->a3)));

loop_start:
    if (!strip_loop_start(rdram, ctx)) goto closing;

loop_head:
    switch (strip_place(rdram, ctx)) {
        case Spans::Last:
            ctx->ra = reg(0x8001F8B4u + 8u);
            DEDARA_CALL(0x8001F8B4, sprites_vram::kSpanTableMinX, span_table_min_x);
            after_span_min(rdram, ctx);
            ctx->ra = reg(0x8001F8ECu + 8u);
            DEDARA_CALL(0x8001F8EC, sprites_vram::kSpanTableMaxX, span_table_max_x);
            after_span_max(rdram, ctx);
            break;
        case Spans::Full:
            ctx->ra = reg(0x8001FA10u + 8u);
            DEDARA_CALL(0x8001FA10, sprites_vram::kSpanTableMinX, span_table_min_x);
            after_span_min(rdram, ctx);
            ctx->ra = reg(0x8001FA20u + 8u);
            DEDARA_CALL(0x8001FA20, sprites_vram::kSpanTableMaxX, span_table_max_x);
            after_span_max(rdram, ctx);
            break;
        case Spans::None:
            break;
    }
    strip_finish(rdram, ctx);
    if (!eight_bit_path(rdram, ctx)) goto both_planes_strip;

eight_bit_strip:
    eight_bit_load_begin(rdram, ctx, 0x8001FCF4u);
    DEDARA_CALL(0x8001FCF4, kVirtualToPhysical, dedara::virtual_to_physical_dedara);
    eight_bit_load_end(rdram, ctx);
    put(rdram, ctx, kLoadSync, 0);
    if (strip_on_screen(rdram, ctx, 24)) single_rectangle(rdram, ctx, 3, kStepsEightBit);
    goto strip_end;

both_planes_strip:
    colour_load_begin(rdram, ctx, 0x80020240u);
    DEDARA_CALL(0x80020240, kVirtualToPhysical, dedara::virtual_to_physical_dedara);
    colour_load_end(rdram, ctx);
    if (fw(rdram, ctx, kModeWord) != 8) {
        eight_bit_load_begin(rdram, ctx, 0x800202FCu);
        DEDARA_CALL(0x800202FC, kVirtualToPhysical, dedara::virtual_to_physical_dedara);
        eight_bit_load_end(rdram, ctx);
    }
    put(rdram, ctx, kLoadSync, 0);
    put(rdram, ctx, kPipeSync, 0);
    if (strip_on_screen(rdram, ctx, 15)) {
        if (has_object_screen_points(rdram)) {
            object_screen_rectangles(rdram, ctx);
        } else {
            single_rectangle(rdram, ctx, 2, kStepsSingle);
        }
    }

strip_end:
    if (strip_advance(rdram, ctx)) {
        if (own == kFunc8001FC8C || own == kFunc800201E4) {
            // The loop head lies before this entry: its own entry runs the rest.
            DEDARA_CALL(0x80020E04, kFunc8001F80C, func_8001F80C);
            return;
        }
        goto loop_head;
    }

closing:
    closing_commands(rdram, ctx);
mark:
    hooks::expand_mark_texrects(rdram, ctx);
leave:
    leave_frame(rdram, ctx);
}

}  // namespace

void sprite_blit(uint8_t* rdram, DedaraContext* ctx) { sprite_blit_from(rdram, ctx, 0x8001ECB4); }
void func_8001F618(uint8_t* rdram, DedaraContext* ctx) { sprite_blit_from(rdram, ctx, 0x8001F618); }
void func_8001F670(uint8_t* rdram, DedaraContext* ctx) { sprite_blit_from(rdram, ctx, 0x8001F670); }
void func_8001F6C0(uint8_t* rdram, DedaraContext* ctx) { sprite_blit_from(rdram, ctx, 0x8001F6C0); }
void func_8001F73C(uint8_t* rdram, DedaraContext* ctx) { sprite_blit_from(rdram, ctx, 0x8001F73C); }
void func_8001F80C(uint8_t* rdram, DedaraContext* ctx) { sprite_blit_from(rdram, ctx, 0x8001F80C); }
void func_8001FC8C(uint8_t* rdram, DedaraContext* ctx) { sprite_blit_from(rdram, ctx, 0x8001FC8C); }
void func_800201E4(uint8_t* rdram, DedaraContext* ctx) { sprite_blit_from(rdram, ctx, 0x800201E4); }

DEDARA_REGISTER(kSectionResident, 0x8001ECB4, 8740, sprite_blit);
DEDARA_REGISTER(kSectionResident, 0x8001F618, dedara::kSizeToNext, func_8001F618);
DEDARA_REGISTER(kSectionResident, 0x8001F670, dedara::kSizeToNext, func_8001F670);
DEDARA_REGISTER(kSectionResident, 0x8001F6C0, dedara::kSizeToNext, func_8001F6C0);
DEDARA_REGISTER(kSectionResident, 0x8001F73C, dedara::kSizeToNext, func_8001F73C);
DEDARA_REGISTER(kSectionResident, 0x8001F80C, dedara::kSizeToNext, func_8001F80C);
DEDARA_REGISTER(kSectionResident, 0x8001FC8C, dedara::kSizeToNext, func_8001FC8C);
DEDARA_REGISTER(kSectionResident, 0x800201E4, dedara::kSizeToNext, func_800201E4);

}  // namespace bmk::translated
