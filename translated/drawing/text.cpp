// The screen-text drawer: one line of glyphs from the 72-glyph font as textured
// rectangles, each glyph loaded into texture memory on its own, and the map from
// character codes to glyphs.
#include <cstdint>

#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/unpackers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// draw_text_2d's frame: the caller's arguments and the walk's state, kept across the
// calls of the glyph map.
namespace text_frame {
constexpr int64_t kFrame = 0x40;
constexpr int64_t kListPtr = 0x10, kLeft = 0x14, kTop = 0x18, kString = 0x1C, kColour = 0x20, kSize = 0x24;
constexpr int64_t kCursor = 0x28, kWalked = 0x2C, kChar = 0x30, kPenX = 0x34, kPenY = 0x38;
constexpr int64_t kCombine = 0x3C;  // also the centring total before the pen starts
constexpr int64_t kCallerArg4 = 0x10, kCallerArg5 = 0x14;  // colour and size on the caller's stack
}  // namespace text_frame

using namespace text_frame;

constexpr uint32_t kTextEnd = 20u;             // the first byte below this ends the text
constexpr uint32_t kTextWalkLimit = 0x10000u;  // no screen line comes near this many bytes
constexpr uint32_t kSpaceGlyph = 255u;
constexpr uint32_t kPairGlyph = 71u;           // the intensity-alpha glyph
constexpr int32_t kUnit = 127;                 // the scale word of natural size
constexpr int32_t kSpaceAdvance = 4 * kUnit;   // a space: 4 pixels at every scale
constexpr int32_t kStepUnit = 1024 * kUnit;    // texture step at scale 1
constexpr int32_t kCentre = 160;

constexpr uint32_t kCombineNone = 0xFFFFFFFFu, kCombineGlyph = 0u, kCombinePair = 1u;
constexpr uint32_t kFormatIa = 3u, kFormatI = 4u;

// Divisions followed by the game's checks: a zero divisor, or -1 under -2^31, breaks.
int32_t checked_div(int32_t a, int32_t b, uint32_t zero_check, uint32_t overflow_check) {
    if (b == 0) dedara::do_break(zero_check);
    if (b == -1 && a == INT32_MIN) dedara::do_break(overflow_check);
    return a / b;
}

int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t mul(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b)); }

uint32_t glyph_entry(uint32_t g) { return kGlyphInfo + 4 * g; }
int32_t scale_word(const uint8_t* rdram, const DedaraContext* ctx) {
    return static_cast<int32_t>(rd32(rdram, kTextScaleTable + 4 * frame_rd(rdram, ctx, kSize)));
}

void text_append(uint8_t* rdram, const DedaraContext* ctx, uint32_t w0, uint32_t w1) {
    dl_append(rdram, frame_rd(rdram, ctx, kListPtr), w0, w1);
}

// Takes the routine's frame and keeps its arguments there.
void text_enter(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t colour = dedara::lwu(rdram, ctx->sp + kCallerArg4);
    const uint32_t size = dedara::lwu(rdram, ctx->sp + kCallerArg5);
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kListPtr, u32(ctx->a0));
    frame_wr(rdram, ctx, kLeft, u32(ctx->a1));
    frame_wr(rdram, ctx, kTop, u32(ctx->a2));
    frame_wr(rdram, ctx, kString, u32(ctx->a3));
    frame_wr(rdram, ctx, kColour, colour);
    frame_wr(rdram, ctx, kSize, size);
}

void walk_start(uint8_t* rdram, const DedaraContext* ctx) {
    frame_wr(rdram, ctx, kCursor, frame_rd(rdram, ctx, kString));
    frame_wr(rdram, ctx, kWalked, 0);
}

// The next character of the text into a0, or false at the byte that ends it.
bool walk_next(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t cursor = frame_rd(rdram, ctx, kCursor);
    const uint32_t c = rd8(rdram, cursor);
    if (c < kTextEnd) return false;
    const uint32_t walked = frame_rd(rdram, ctx, kWalked) + 1;
    if (walked > kTextWalkLimit) {
        dedara::fatal_error("draw_text_2d", __LINE__, "draw_text_2d: no byte below 20 ends the text within 65536 bytes");
    }
    frame_wr(rdram, ctx, kWalked, walked);
    frame_wr(rdram, ctx, kCursor, cursor + 1);
    frame_wr(rdram, ctx, kChar, c);
    ctx->a0 = reg(c);
    return true;
}

// Centring: the line's width in 1/127 pixel, both glyph bytes read unsigned.
void measure_add(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t g = u32(ctx->v0);
    uint32_t total = frame_rd(rdram, ctx, kCombine);
    if (g == kSpaceGlyph) {
        total += kSpaceAdvance;
    } else {
        const uint32_t e = glyph_entry(g);
        total += (rd8(rdram, e) + rd8(rdram, e + 2) + 1u) * static_cast<uint32_t>(scale_word(rdram, ctx));
    }
    frame_wr(rdram, ctx, kCombine, total);
}

void line_setup(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t colour = kTextColourTable + 4 * frame_rd(rdram, ctx, kColour);
    text_append(rdram, ctx, kPipeSync, 0);
    text_append(rdram, ctx, 0xBA001701u, 0);  // pipeline mode N-primitive
    text_append(rdram, ctx, 0xBA001301u, 0);  // texture perspective off
    text_append(rdram, ctx, 0xBA001001u, 0);  // texture LOD off
    text_append(rdram, ctx, 0xB900031Du, 0x00504240u);  // translucent surface, both cycles
    text_append(rdram, ctx, 0xF5900000u, 0x01080200u);  // load tile: I 16-bit, clamped
    text_append(rdram, ctx, 0xFA000100u,
                rd8(rdram, colour) << 24 | rd8(rdram, colour + 1) << 16 | rd8(rdram, colour + 2) << 8 | 0xFFu);
    text_append(rdram, ctx, 0xFB000000u, 0);  // environment black, alpha 0
    frame_wr(rdram, ctx, kPenX, static_cast<uint32_t>(mul(static_cast<int32_t>(frame_rd(rdram, ctx, kLeft)), kUnit)));
    frame_wr(rdram, ctx, kPenY, static_cast<uint32_t>(mul(static_cast<int32_t>(frame_rd(rdram, ctx, kTop)), kUnit)));
    frame_wr(rdram, ctx, kCombine, kCombineNone);
}

// Texture start of one axis past the part of the glyph cut off at the screen edge. The
// corner and step are those of the axis; a mirrored axis runs backwards through the
// glyph, so its start moves back by the cut length times its (negative) step.
int32_t edge_start(int32_t start, int32_t corner, int32_t step, bool mirrored) {
    if (!mirrored) {
        const int32_t d = mul(corner, step) >> 7;
        return d < 0 ? start - d : start;
    }
    if (corner >= 0) return start;
    return start - (mul(corner, static_cast<int16_t>(step)) >> 7);
}

// One character's commands, the glyph number in v0.
void glyph_draw(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t g = u32(ctx->v0);
    const uint32_t c = frame_rd(rdram, ctx, kChar);
    int32_t pen_x = static_cast<int32_t>(frame_rd(rdram, ctx, kPenX));
    int32_t pen_y = static_cast<int32_t>(frame_rd(rdram, ctx, kPenY));
    if (g == kSpaceGlyph) {
        frame_wr(rdram, ctx, kPenX, static_cast<uint32_t>(wrap(int64_t{pen_x} + kSpaceAdvance)));
        return;
    }
    const int32_t scale = scale_word(rdram, ctx);
    const uint32_t e = glyph_entry(g);
    const uint32_t w = rd8(rdram, e), h = rd8(rdram, e + 1);
    const int32_t advance = static_cast<int8_t>(rd8(rdram, e + 2));
    const int32_t lift = mul(static_cast<int8_t>(rd8(rdram, e + 3)), scale);
    pen_y = wrap(int64_t{pen_y} + lift);

    const bool mirror_s = c == 0x85u || c == 0x86u || c == 0x87u;
    const bool mirror_t = c == 0x80u || c == 0x81u || c == 0x87u;
    int32_t dsdx, dtdy, s0 = 0, t0 = 0;
    if (mirror_s) {
        dsdx = checked_div(-kStepUnit, scale, 0x8003085Cu, 0x80030874u) & 0xFFFF;
        s0 = static_cast<int32_t>((w - 1u) * 32u);
    } else {
        dsdx = checked_div(kStepUnit, scale, 0x800308A0u, 0x800308B8u);
    }
    if (mirror_t) {
        dtdy = checked_div(-kStepUnit, scale, 0x80030904u, 0x8003091Cu) & 0xFFFF;
        t0 = static_cast<int32_t>((h - 1u) * 32u);
    } else {
        dtdy = checked_div(kStepUnit, scale, 0x80030948u, 0x80030960u);
    }

    uint32_t format = kFormatI;
    const uint32_t combine = frame_rd(rdram, ctx, kCombine);
    if (g == kPairGlyph) {
        format = kFormatIa;
        if (combine != kCombinePair) {
            text_append(rdram, ctx, 0xFC30FE61u, 0x55FEF379u);
            frame_wr(rdram, ctx, kCombine, kCombinePair);
        }
    } else if (combine != kCombineGlyph) {
        text_append(rdram, ctx, 0xFCFFFFFFu, 0xFFFDF2F9u);
        frame_wr(rdram, ctx, kCombine, kCombineGlyph);
    }

    const uint32_t w8 = (w + 7u) & 0xFFF8u;
    const uint32_t units = ((h + 1u) * w8 + 1u) >> 1;
    const uint32_t lrs = units < 0x800u ? units - 1u : 0x7FFu;
    text_append(rdram, ctx, 0xF5000000u | format << 21 | 1u << 19 | (((w + 7u) >> 3) & 0x1FFu) << 9, 0x03080200u);
    text_append(rdram, ctx, 0xF2000000u, 0x03000000u | (((w8 - 1u) * 4u) & 0xFFFu) << 12 | ((h * 4u) & 0xFFCu));
    text_append(rdram, ctx, 0xFD000000u | format << 21 | 2u << 19, kSmallImagePixels + kSmallImageSlotSize * g);
    text_append(rdram, ctx, 0xF3000000u, 0x01000000u | (lrs & 0xFFFu) << 12);

    const int32_t right = mul(4, wrap(int64_t{pen_x} + mul(static_cast<int32_t>(w), scale)));
    const int32_t bottom = mul(4, wrap(int64_t{pen_y} + mul(static_cast<int32_t>(h), scale)));
    int32_t xh = checked_div(right, kUnit, 0x80030B34u, 0x80030B4Cu);
    int32_t yh = checked_div(bottom, kUnit, 0x80030B7Cu, 0x80030B94u);
    const int32_t xl_cut = checked_div(mul(4, pen_x), kUnit, 0x80030BD8u, 0x80030BF0u);
    const int32_t yl_cut = mul(4, checked_div(pen_y, kUnit, 0x80030C1Cu, 0x80030C34u));
    if (xh <= 0) xh = 0;
    if (yh <= 0) yh = 0;
    const int32_t xl = xl_cut > 0 ? xl_cut : 0;
    const int32_t yl = yl_cut > 0 ? yl_cut : 0;
    text_append(rdram, ctx, 0xE4000000u | (static_cast<uint32_t>(xh) & 0xFFFu) << 12 | (static_cast<uint32_t>(yh) & 0xFFFu),
                0x03000000u | (static_cast<uint32_t>(xl) & 0xFFFu) << 12 | (static_cast<uint32_t>(yl) & 0xFFFu));

    const uint32_t s = static_cast<uint32_t>(edge_start(s0, xl_cut, dsdx, mirror_s));
    const uint32_t t = static_cast<uint32_t>(edge_start(t0, yl_cut, dtdy, mirror_t));
    text_append(rdram, ctx, 0xB3000000u, (s & 0xFFFFu) << 16 | (t & 0xFFFFu));
    text_append(rdram, ctx, 0xB2000000u,
                (static_cast<uint32_t>(dsdx) & 0xFFFFu) << 16 | (static_cast<uint32_t>(dtdy) & 0xFFFFu));
    text_append(rdram, ctx, kPipeSync, 0);

    pen_y = wrap(int64_t{pen_y} - lift);
    pen_x = wrap(int64_t{pen_x} + mul(static_cast<int32_t>(w) + 1 + advance, scale));
    frame_wr(rdram, ctx, kPenX, static_cast<uint32_t>(pen_x));
    frame_wr(rdram, ctx, kPenY, static_cast<uint32_t>(pen_y));
}

}  // namespace

void text_char_to_glyph(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80030D90);
    (void)rdram;
    const uint32_t c = u32(ctx->a0) & 0xFFu;
    uint32_t g = 52;  // every code without its own glyph draws the '.'
    if (c == ' ') g = kSpaceGlyph;
    else if (c == '.') g = 52;
    else if (c >= '0' && c <= '9') g = 53 + (c - '0');
    else if (c == '-') g = 63;
    else if (c >= 'A' && c <= 'Z') g = c - 'A';
    else if (c >= 'a' && c <= 'z') g = 26 + (c - 'a');
    else if (c == 0x81u || c == 0x83u || c == 0x85u || c == 0x87u) g = 64;
    else if (c == 0x82u || c == 0x86u) g = 65;
    else if (c == 0x80u || c == 0x84u) g = 66;
    else if (c == '+') g = 67;
    else if (c == '\'') g = 68;
    else if (c == ',') g = 69;
    else if (c == '/') g = 70;
    else if (c == 0x89u) g = kPairGlyph;
    ctx->v0 = reg(g);
}

void draw_text_2d(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80030558, 0x8003055A, 0x80030562);
    text_enter(rdram, ctx);
    if (frame_rd(rdram, ctx, kLeft) != 0) goto line_start;

    // x = 0: centre the line on x = 160.
    frame_wr(rdram, ctx, kCombine, 0);
    walk_start(rdram, ctx);
measure_next:
    if (!walk_next(rdram, ctx)) goto measured;
    DEDARA_CALL(0x8003055A, 0x80030D90, text_char_to_glyph);
    measure_add(rdram, ctx);
    goto measure_next;
measured:
    frame_wr(rdram, ctx, kLeft,
             static_cast<uint32_t>(kCentre - static_cast<int32_t>(frame_rd(rdram, ctx, kCombine)) / (2 * kUnit)));

line_start:
    line_setup(rdram, ctx);
    walk_start(rdram, ctx);
draw_next:
    if (!walk_next(rdram, ctx)) goto drawn;
    DEDARA_CALL(0x80030562, 0x80030D90, text_char_to_glyph);
    glyph_draw(rdram, ctx);
    goto draw_next;
drawn:
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x80030558, dedara::kSizeToNext, draw_text_2d);
DEDARA_REGISTER(kSectionResident, 0x80030D90, dedara::kSizeToNext, text_char_to_glyph);

}  // namespace bmk::translated
