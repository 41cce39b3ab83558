// The front end's text drawers. Every glyph is a small 3D model called from the glyph's
// table entry under a translation matrix of its own; the pen moves in model units, and each
// move is summed in double precision from the single-precision pen.
#include "translated/frontend/text.h"

#include <cstdio>

#include "dedara/mips.h"
#include "frontend_kit.h"
#include "translated/boot/routines.h"
#include "translated/math/fixed_matrix.h"
#include "translated/math/trig.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace frontend {

// Must not return: text_bytes has no value to give back after calling it. The message is cut to
// fit the 160-byte buffer.
void text_unterminated(const char* routine, uint32_t text) {
    char line[160];
    std::snprintf(line, sizeof line, "%s: the text at 0x%08X has no end within %u bytes", routine, text,
                  kMaxTextBytes);
    dedara::fatal_error(routine, __LINE__, line);
}

}  // namespace frontend

namespace {

constexpr uint32_t kG_RDPPIPESYNC = 0xE7000000u;
constexpr uint32_t kG_SETPRIMCOLOR = 0xFA000000u;
// The combiner setting is one command in two words, so this and kG_SETCOMBINE_PRIM1 have to be
// appended together and changed together.
constexpr uint32_t kG_SETCOMBINE_PRIM0 = 0xFCFFFFFFu;  // primitive colour and alpha, both cycles
constexpr uint32_t kG_SETCOMBINE_PRIM1 = 0xFFFDF6FBu;
constexpr uint32_t kG_CLEARGEOMETRYMODE = 0xB6000000u;
constexpr uint32_t kG_RENDERMODE = 0xB900031Du;
constexpr uint32_t kG_MTX_LOAD = 0x01020040u;      // model-view, load, no push
// Each push needs its own kG_POPMTX. The drawers that push do so once per glyph and pop right
// after the model, so the matrix stack does not grow with the length of the text.
constexpr uint32_t kG_MTX_MUL_PUSH = 0x01040040u;  // model-view, multiply, push
constexpr uint32_t kG_MTX_MUL = 0x01000040u;       // model-view, multiply, no push
constexpr uint32_t kG_MOVEMEM_LOOKAT_X = 0x03840010u;
constexpr uint32_t kG_MOVEMEM_LOOKAT_Y = 0x03820010u;
constexpr uint32_t kG_DL = 0x06000000u;
constexpr uint32_t kG_POPMTX = 0xBD000000u;
// An N64 matrix is sixteen 32-bit fixed-point elements, hence 64 bytes; slot k begins at the
// array's base + 64 * k.
constexpr uint32_t kMatrixBytes = 64u;
constexpr uint32_t kOpaque = 255u;


// The addend stays a double, so a product such as 10.0 * w is not rounded before the sum; only the
// result is rounded to single precision. Adding in floats could shift glyphs slightly.
float advance(float x, double by) { return static_cast<float>(static_cast<double>(x) + by); }

// The four colour components arrive as separate stack words and only the low byte of each counts,
// which in big-endian order is at +3, +7, +11 and +15. Words 255, 128, 0, 255 give 0xFF8000FF,
// with alpha in the lowest byte.
uint32_t colour_word(const uint8_t* rdram, uint32_t first) {
    return rd8(rdram, first + 3) << 24 | rd8(rdram, first + 7) << 16 | rd8(rdram, first + 11) << 8 |
           rd8(rdram, first + 15);
}

// The matrix builders take the slot in a0 and their three floats in a1-a3.
void matrix_arguments(DedaraContext* ctx, uint32_t slot, float a, float b, float c) {
    ctx->a0 = reg(slot);
    ctx->a1 = reg(float_bits(a));
    ctx->a2 = reg(float_bits(b));
    ctx->a3 = reg(float_bits(c));
}

// Bytes before the 0 byte, within the walk bound.
uint32_t text_bytes(const uint8_t* rdram, uint32_t text, const char* routine) {
    // The terminator itself must lie within the bound, so the longest accepted text has
    // kMaxTextBytes - 1 bytes.
    for (uint32_t i = 0; i < kMaxTextBytes; ++i) {
        if (rd8(rdram, text + i) == 0) return i;
    }
    text_unterminated(routine, text);
}

// The flat-colour set-up both drawers open with, up to the render mode.
void flat_colour_setup(uint8_t* rdram, uint32_t list, uint32_t colour, uint32_t geometry, uint32_t mode) {
    // The pipe sync comes first because the RDP may still be drawing earlier primitives with the
    // old colour and modes.
    fe_append(rdram, list, kG_RDPPIPESYNC, 0);
    fe_append(rdram, list, kG_SETPRIMCOLOR, colour);
    fe_append(rdram, list, kG_SETCOMBINE_PRIM0, kG_SETCOMBINE_PRIM1);
    fe_append(rdram, list, kG_CLEARGEOMETRYMODE, geometry);
    fe_append(rdram, list, kG_RENDERMODE, mode);
}

}  // namespace

namespace {

// Words of the routine's own N64 frame: the drawers keep their state there across calls.
uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
// Reads the same bits as fw. An x that arrives in a3 can therefore be stored raw with set_fw and
// later read back as a float.
float ff(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rdf(rdram, FE_FRAME(off)); }
void set_fw(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
void set_ff(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, float v) { wrf(rdram, FE_FRAME(off), v); }
// The counter is read from and written back to the frame, so it is right even after a call between
// two steps.
void step_word(uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { set_fw(rdram, ctx, off, fw(rdram, ctx, off) + 1); }

// What one byte of a string asks for: the end, a pen move only, or a glyph to place.
enum class Step { End, Moved, Glyph };

// --- fe_text_draw_tabbed ---------------------------------------------------------------

constexpr int64_t kTabFrame = 0x48;
// The state starts at 0x10 because the first 16 bytes of a frame belong to the callee as home
// space for a0-a3. kTabX0 keeps the start of the line for tab stops while kTabX is the moving pen.
constexpr uint32_t kTabList = 0x10, kTabMatrices = 0x14, kTabText = 0x18, kTabX0 = 0x1C, kTabY = 0x20, kTabZ = 0x24,
                   kTabX = 0x28, kTabPitch = 0x2C, kTabK = 0x30, kTabI = 0x34, kTabW = 0x38, kTabGlyph = 0x3C,
                   kTabRa = 0x44;

// Moves the arguments into the routine's own frame, appends the colour set-up and leaves the
// arguments for mtx_scale in a0-a3.
void tabbed_enter(uint8_t* rdram, DedaraContext* ctx) {
    // The stack arguments must be read before sp is lowered. Afterwards offset 0x10 is this
    // routine's own kTabList word.
    const uint32_t y = fw(rdram, ctx, 0x10);
    const uint32_t z = fw(rdram, ctx, 0x14);
    const uint32_t colour = colour_word(rdram, FE_FRAME(0x18));
    ctx->sp -= kTabFrame;
    set_fw(rdram, ctx, kTabRa, u32(ctx->ra));
    set_fw(rdram, ctx, kTabList, u32(ctx->a0));
    set_fw(rdram, ctx, kTabMatrices, u32(ctx->a1));
    set_fw(rdram, ctx, kTabText, u32(ctx->a2));
    set_fw(rdram, ctx, kTabX0, u32(ctx->a3));
    set_fw(rdram, ctx, kTabX, u32(ctx->a3));
    set_fw(rdram, ctx, kTabY, y);
    set_fw(rdram, ctx, kTabZ, z);
    set_fw(rdram, ctx, kTabPitch, 0);
    // Slot 0 is reserved for the 0.75 scale, so glyph translations start at slot 1.
    set_fw(rdram, ctx, kTabK, 1);
    set_fw(rdram, ctx, kTabI, 0);
    flat_colour_setup(rdram, u32(ctx->a0), colour, 0x00020000u,
                      (colour & 0xFFu) == kOpaque ? 0x00552048u : 0x005041C8u);
    matrix_arguments(ctx, u32(ctx->a1), 0.75f, 0.75f, 1.0f);
}

// Handles one byte and leaves the index alone; the loop in fe_text_draw_tabbed steps it. For a
// glyph it moves the pen by the leading part of the advance and sets the arguments for
// mtx_translate; tabbed_drawn adds the rest.
Step tabbed_step(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t i = fw(rdram, ctx, kTabI);
    const uint32_t text = fw(rdram, ctx, kTabText);
    // This drawer finds the end as it goes instead of measuring first, so the bound is tested at
    // each byte.
    if (i >= kMaxTextBytes) text_unterminated("fe_text_draw_tabbed", text);
    const uint32_t c = rd8(rdram, text + i);
    if (c == 0) return Step::End;
    const uint32_t pitch = fw(rdram, ctx, kTabPitch);
    const float x = ff(rdram, ctx, kTabX);
    // The subtraction wraps within a byte: 'A' (65) gives 33, while a tab (9) gives 233 instead of
    // a negative index.
    const uint32_t d = (c - 32u) & 0xFFu;
    const uint32_t entry = kTextGlyphTable + 8u * d;
    // A space (d of 0) is not looked up here, and the table is read only for an index in range.
    // 'j', 'k' and tab act as controls only if this lookup finds no glyph.
    const uint32_t glyph = d != 0 && d < kTextGlyphCount ? rd32(rdram, entry) : 0;
    if (glyph != 0) {
        const float w = rdf(rdram, entry + 4);
        // A proportional glyph moves the pen 10 * w before it and 10 * w after it. After 'j' the
        // pitch is 5, giving 25 before and 25 after, the same 50 that a blank takes.
        const float placed = advance(x, pitch == 0 ? 10.0 * w : pitch * 5.0);
        set_ff(rdram, ctx, kTabW, w);
        set_fw(rdram, ctx, kTabGlyph, glyph);
        set_ff(rdram, ctx, kTabX, placed);
        matrix_arguments(ctx, fw(rdram, ctx, kTabMatrices) + kMatrixBytes * fw(rdram, ctx, kTabK), placed,
                         ff(rdram, ctx, kTabY), ff(rdram, ctx, kTabZ));
        return Step::Glyph;
    }
    if (c == '\t') {
        const float x0 = ff(rdram, ctx, kTabX0);
        // Stops lie every 400 units from the start of the line. At 450 past it, n is 1 and the pen
        // goes to 800; exactly on the stop at 400, n is also 1, so a tab moves on from a stop and
        // does not stay there.
        const int64_t n = dedara::trunc_w_d((static_cast<double>(x) - x0) / 400.0);
        set_ff(rdram, ctx, kTabX, advance(x0, 400.0 * static_cast<double>(n + 1)));
    } else if (c == 'j') {
        set_fw(rdram, ctx, kTabPitch, 5);
    } else if (c == 'k') {
        set_fw(rdram, ctx, kTabPitch, 2);
    } else {
        // Any other byte without a glyph, a space included, is a blank of 30 units, or 50 once a
        // pitch is set.
        set_ff(rdram, ctx, kTabX, advance(x, pitch == 0 ? 30.0 : 50.0));
    }
    return Step::Moved;
}

// Runs after mtx_translate has filled slot k. The glyph's translation is multiplied onto the
// loaded scale, so pen positions are scaled along with the models; this is why the pen steps here
// carry no 0.75. The pop brings the bare scale back for the next glyph.
void tabbed_drawn(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t list = fw(rdram, ctx, kTabList);
    const uint32_t k = fw(rdram, ctx, kTabK);
    fe_append(rdram, list, kG_MTX_MUL_PUSH, fw(rdram, ctx, kTabMatrices) + kMatrixBytes * k);
    fe_append(rdram, list, kG_DL, fw(rdram, ctx, kTabGlyph));
    fe_append(rdram, list, kG_POPMTX, 0);
    set_fw(rdram, ctx, kTabK, k + 1);
    const double w = ff(rdram, ctx, kTabW);
    set_ff(rdram, ctx, kTabX, advance(ff(rdram, ctx, kTabX), fw(rdram, ctx, kTabPitch) == 0 ? 10.0 * w : 25.0));
}

}  // namespace

// Loads one scale for the whole text, then places each glyph on top of it. The result in v0 is the
// number of matrix slots used: 4 for a text with three glyphs, and 1 for an empty text, since the
// scale is built regardless.
void fe_text_draw_tabbed(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE610, 0x801BE612, 0x801BE61A);
    tabbed_enter(rdram, ctx);
    DEDARA_CALL(0x801BE612, kMtxScale, mtx_scale);
    fe_append(rdram, fw(rdram, ctx, kTabList), kG_MTX_LOAD, fw(rdram, ctx, kTabMatrices));
    // The index is stepped in the loop header, so the continue for a pure pen move advances it
    // too. The break in the glyph case leaves only the switch and goes on to the draw below.
    for (;; step_word(rdram, ctx, kTabI)) {
        switch (tabbed_step(rdram, ctx)) {
            case Step::End: goto done;
            case Step::Moved: continue;
            case Step::Glyph: break;
        }
        DEDARA_CALL(0x801BE61A, kMtxTranslate, mtx_translate);
        tabbed_drawn(rdram, ctx);
    }
done:
    ctx->v0 = fw(rdram, ctx, kTabK);
    // Restored while sp still points at this frame; raising sp first would read another word.
    ctx->ra = reg(fw(rdram, ctx, kTabRa));
    ctx->sp += kTabFrame;
}

namespace {

// --- fe_text_draw_3d -------------------------------------------------------------------

constexpr int64_t kT3Frame = 0x50;
// kT3Step holds half of the current glyph's advance between t3_step and t3_drawn. kT3Colour is
// kept because the highlight has to put the text's colour back.
constexpr uint32_t kT3List = 0x10, kT3Matrices = 0x14, kT3Text = 0x18, kT3X = 0x1C, kT3Y = 0x20, kT3Z = 0x24,
                   kT3Colour = 0x28, kT3Scale = 0x2C, kT3Length = 0x30, kT3Highlight = 0x34, kT3K = 0x38,
                   kT3I = 0x3C, kT3Fixed = 0x40, kT3Step = 0x44, kT3Glyph = 0x48, kT3Ra = 0x4C;
// Compared with the character index like a real highlight, so it stands for none only as long as
// texts have at most 2000 bytes.
constexpr int32_t kNoHighlight = 2000;

// Reads the stack arguments before lowering sp, as tabbed_enter does, but appends no commands yet:
// an empty text must leave the display list untouched.
void t3_enter(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t y = fw(rdram, ctx, 0x10);
    const uint32_t z = fw(rdram, ctx, 0x14);
    const uint32_t colour = colour_word(rdram, FE_FRAME(0x18));
    const uint32_t scale = fw(rdram, ctx, 0x28);
    ctx->sp -= kT3Frame;
    set_fw(rdram, ctx, kT3Ra, u32(ctx->ra));
    set_fw(rdram, ctx, kT3List, u32(ctx->a0));
    set_fw(rdram, ctx, kT3Matrices, u32(ctx->a1));
    set_fw(rdram, ctx, kT3Text, u32(ctx->a2));
    set_fw(rdram, ctx, kT3X, u32(ctx->a3));
    set_fw(rdram, ctx, kT3Y, y);
    set_fw(rdram, ctx, kT3Z, z);
    set_fw(rdram, ctx, kT3Colour, colour);
    set_fw(rdram, ctx, kT3Scale, scale);
    set_fw(rdram, ctx, kT3K, 0);
    // The string length call comes next and takes the text's address in a0.
    ctx->a0 = reg(u32(ctx->a2));
}

// After the length: false for an empty string. Settles the scale and the highlighted index.
bool t3_begin(uint8_t* rdram, DedaraContext* ctx) {
    // v0 still holds the length from the call just made, so nothing may overwrite it before this
    // point.
    const uint32_t length = u32(ctx->v0);
    if (length >= kMaxTextBytes) text_unterminated("fe_text_draw_3d", fw(rdram, ctx, kT3Text));
    set_fw(rdram, ctx, kT3Length, length);
    // The slot count is still 0 here, so an empty text returns 0 matrices.
    if (length == 0) return false;
    int32_t highlight = kNoHighlight;
    const float scale = ff(rdram, ctx, kT3Scale);
    if (scale < 0.0f) {
        // A negative scale carries a highlight position counted from 1, and the text is then drawn
        // at scale 1. For example, -3.0 highlights index 2. The index counts bytes, so blanks and
        // a 'j' before the glyph count too.
        highlight = dedara::trunc_w_d(static_cast<double>(-scale) - 1.0);
        set_ff(rdram, ctx, kT3Scale, 1.0f);
    }
    set_fw(rdram, ctx, kT3Highlight, static_cast<uint32_t>(highlight));
    const float s = ff(rdram, ctx, kT3Scale);
    // These arguments are for mtx_scale, which the caller skips when the scale is 1.
    matrix_arguments(ctx, fw(rdram, ctx, kT3Matrices), s, s, 1.0f);
    return true;
}

// Appends the colour set-up and resets the index and the fixed-pitch flag, so each text starts in
// proportional spacing.
void t3_setup(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t colour = fw(rdram, ctx, kT3Colour);
    flat_colour_setup(rdram, fw(rdram, ctx, kT3List), colour, 0x00022000u,
                      (colour & 0xFFu) == kOpaque ? 0x0F0A4000u : 0x005041C8u);
    set_fw(rdram, ctx, kT3Fixed, 0);
    set_fw(rdram, ctx, kT3I, 0);
}

// Sorts out one byte as tabbed_step does, except that the end comes from the measured length and
// each pen move is multiplied by the scale.
Step t3_step(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t i = fw(rdram, ctx, kT3I);
    if (i >= fw(rdram, ctx, kT3Length)) return Step::End;
    const uint32_t c = rd8(rdram, fw(rdram, ctx, kT3Text) + i);
    // The difference is taken as a signed byte, so bytes below 32 and from 160 up turn negative
    // and fall through to the blank. Unlike in the tabbed drawer, a space (d of 0) is looked up in
    // the table.
    const int32_t d = static_cast<int8_t>(static_cast<uint8_t>(c - 32u));
    // For a negative d this address is meaningless, but it is used only after the range test on
    // the next line has passed.
    const uint32_t entry = kTextGlyphTable + 8u * static_cast<uint32_t>(d);
    const uint32_t glyph = d >= 0 && d < static_cast<int32_t>(kTextGlyphCount) ? rd32(rdram, entry) : 0;
    const float scale = ff(rdram, ctx, kT3Scale);
    const bool fixed = fw(rdram, ctx, kT3Fixed) != 0;
    const float x = ff(rdram, ctx, kT3X);
    if (glyph != 0) {
        // This is half an advance; t3_drawn adds the same step after the glyph. In fixed pitch at
        // scale 0.75 that is 18.75 + 18.75 = 37.5, equal to the blank's 0.75 * 50.
        const float pitch = fixed ? 25.0f : 10.0f * rdf(rdram, entry + 4);
        const float step = scale * pitch;
        const float placed = advance(x, step);
        set_ff(rdram, ctx, kT3Step, step);
        set_fw(rdram, ctx, kT3Glyph, glyph);
        set_ff(rdram, ctx, kT3X, placed);
        matrix_arguments(ctx, fw(rdram, ctx, kT3Matrices) + kMatrixBytes * fw(rdram, ctx, kT3K), placed,
                         ff(rdram, ctx, kT3Y), ff(rdram, ctx, kT3Z));
        return Step::Glyph;
    }
    if (c == 'j') {
        // Nothing in the text turns fixed pitch off again; it lasts to the end of the string.
        set_fw(rdram, ctx, kT3Fixed, 1);
    } else {
        set_ff(rdram, ctx, kT3X, advance(x, static_cast<double>(scale) * (fixed ? 50.0 : 30.0)));
    }
    return Step::Moved;
}

// The answer stays the same from t3_placed through t3_drawn because the index moves only in the
// loop header. All of them must agree, or the pulsed colour would not be set and undone as a pair.
bool t3_highlighted(const uint8_t* rdram, const DedaraContext* ctx) {
    return fw(rdram, ctx, kT3I) == fw(rdram, ctx, kT3Highlight);
}

// The glyph's matrices; for the highlighted glyph the phase moves on and the sine's
// argument is set.
void t3_placed(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t list = fw(rdram, ctx, kT3List);
    const uint32_t matrices = fw(rdram, ctx, kT3Matrices);
    const uint32_t k = fw(rdram, ctx, kT3K);
    // Loading replaces the previous glyph's matrix, so this drawer needs no push or pop. The scale
    // is multiplied in afterwards and affects only the model, not its position, which is why
    // t3_step scales the pen moves itself.
    fe_append(rdram, list, kG_MTX_LOAD, matrices + kMatrixBytes * k);
    set_fw(rdram, ctx, kT3K, k + 1);
    if (ff(rdram, ctx, kT3Scale) != 1.0f) fe_append(rdram, list, kG_MTX_MUL, matrices);
    if (t3_highlighted(rdram, ctx)) {
        // The phase lives in RDRAM, not in the frame, so the pulse carries on from one call to the
        // next and moves one step each time a highlighted glyph is drawn.
        const float phase = static_cast<float>(static_cast<double>(rdf(rdram, kTextHighlightPhase)) +
                                               rdd(rdram, kTextHighlightStep));
        wrf(rdram, kTextHighlightPhase, phase);
        fe_append(rdram, list, kG_RDPPIPESYNC, 0);
        // f12 carries the first float argument, here for the sin_f call that follows.
        ctx->fpr[12].f = phase;
    }
}

// Expects the sine in f0. The result runs from 129 to 255 and so fits in one byte; a sine of 0
// gives 192. It is ORed over the text's own red, so the pulse shows fully when that red is 0 and
// not at all when it is 255.
void t3_pulse(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t red = dedara::trunc_w_s(192.0f + 63.0f * ctx->fpr[0].f);
    fe_append(rdram, fw(rdram, ctx, kT3List), kG_SETPRIMCOLOR,
              fw(rdram, ctx, kT3Colour) | static_cast<uint32_t>(red) << 24);
}

void t3_drawn(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t list = fw(rdram, ctx, kT3List);
    fe_append(rdram, list, kG_DL, fw(rdram, ctx, kT3Glyph));
    // Puts the text's own colour back, after a sync, so that the glyphs after the highlighted one
    // are not drawn in the pulsed colour.
    if (t3_highlighted(rdram, ctx)) {
        fe_append(rdram, list, kG_RDPPIPESYNC, 0);
        fe_append(rdram, list, kG_SETPRIMCOLOR, fw(rdram, ctx, kT3Colour));
    }
    set_ff(rdram, ctx, kT3X, advance(ff(rdram, ctx, kT3X), ff(rdram, ctx, kT3Step)));
}

}  // namespace

// Measures the text, optionally builds a scale matrix, then places and draws glyph by glyph. It
// returns in v0 the number of matrix slots filled, which callers need in order to find the next
// free one.
void fe_text_draw_3d(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEA3C, 0x801BEA3E, 0x801BEA46, 0x801BEA4E, 0x801BEA56);
    t3_enter(rdram, ctx);
    DEDARA_CALL_VRAM(0x801BEA3E, boot_vram::kStringLength);
    if (!t3_begin(rdram, ctx)) goto done;
    // Slot 0 is given to the scale only when there is one. At scale 1 the first glyph's
    // translation takes slot 0 instead.
    if (ff(rdram, ctx, kT3Scale) != 1.0f) {
        DEDARA_CALL(0x801BEA46, kMtxScale, mtx_scale);
        set_fw(rdram, ctx, kT3K, 1);
    }
    t3_setup(rdram, ctx);
    for (;; step_word(rdram, ctx, kT3I)) {
        switch (t3_step(rdram, ctx)) {
            case Step::End: goto done;
            case Step::Moved: continue;
            case Step::Glyph: break;
        }
        DEDARA_CALL(0x801BEA4E, kMtxTranslate, mtx_translate);
        t3_placed(rdram, ctx);
        // Only the highlighted glyph needs the sine. Its colour command has to come before
        // t3_drawn appends the model.
        if (t3_highlighted(rdram, ctx)) {
            DEDARA_CALL(0x801BEA56, mainloop::callee::kSinF, sin_f);
            t3_pulse(rdram, ctx);
        }
        t3_drawn(rdram, ctx);
    }
done:
    ctx->v0 = fw(rdram, ctx, kT3K);
    ctx->ra = reg(fw(rdram, ctx, kT3Ra));
    ctx->sp += kT3Frame;
}

namespace {

// --- fe_glyph_draw_3d ------------------------------------------------------------------

// Outgoing stack words at 0x10-0x2B, the scratch look-at matrix at 0x30, then the state.
constexpr int64_t kGlyphFrame = 0xC0;
// The 64 bytes from here to kGList receive the matrix that mtx_lookat builds. No command refers to
// it; only the reflection record filled by the same call is used.
constexpr uint32_t kGlyphScratch = 0x30;
// kGScale keeps the scale as passed, while kGFactor is what pen moves are multiplied by; they
// differ when the scale is negative.
constexpr uint32_t kGList = 0x70, kGMatrices = 0x74, kGText = 0x78, kGX = 0x7C, kGY = 0x80, kGZ = 0x84,
                   kGMode = 0x88, kGFactor = 0x8C, kGAngle = 0x90, kGK = 0x94, kGI = 0x98, kGLength = 0x9C,
                   kGFixed = 0xA0, kGGlyph = 0xA4, kGWidth = 0xA8, kGCharAngle = 0xAC, kGScale = 0xB0,
                   kGTurn = 0xB4, kGSin = 0xB8, kGRa = 0xBC;
constexpr uint32_t kGlyphDot = 26;  // '.' and '[' share the last entry

// Address of the next unused matrix slot. It changes when kGK is stepped, so the command for a
// slot must be appended before the step.
uint32_t g_slot(const uint8_t* rdram, const DedaraContext* ctx) {
    return fw(rdram, ctx, kGMatrices) + kMatrixBytes * fw(rdram, ctx, kGK);
}

// True when a scale matrix is to be built (its arguments set).
bool glyph_enter(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t y = fw(rdram, ctx, 16);
    const uint32_t z = fw(rdram, ctx, 20);
    const uint32_t mode = fw(rdram, ctx, 24);
    const float scale = ff(rdram, ctx, 28);
    const uint32_t angle = fw(rdram, ctx, 32);
    ctx->sp -= kGlyphFrame;
    set_fw(rdram, ctx, kGRa, u32(ctx->ra));
    set_fw(rdram, ctx, kGList, u32(ctx->a0));
    set_fw(rdram, ctx, kGMatrices, u32(ctx->a1));
    set_fw(rdram, ctx, kGText, u32(ctx->a2));
    set_fw(rdram, ctx, kGX, u32(ctx->a3));
    set_fw(rdram, ctx, kGY, y);
    set_fw(rdram, ctx, kGZ, z);
    set_fw(rdram, ctx, kGMode, mode);
    set_ff(rdram, ctx, kGScale, scale);
    set_fw(rdram, ctx, kGAngle, angle);
    set_fw(rdram, ctx, kGK, 0);
    set_fw(rdram, ctx, kGFixed, 0);
    // The factor equals the scale unless the negative case below replaces it.
    set_ff(rdram, ctx, kGFactor, scale);
    if (scale == 1.0f) return false;
    if (scale < 0.0f) {
        // A vertical stretch only; the pen moves by the overlay's factor.
        matrix_arguments(ctx, u32(ctx->a1), 1.0f, -scale, 1.0f);
        set_ff(rdram, ctx, kGFactor, rdf(rdram, kGlyphNegativeFactor));
    } else {
        matrix_arguments(ctx, u32(ctx->a1), scale, scale, 1.0f);
    }
    return true;
}

// Mode 1 turns characters in one by one about the x axis, and mode 2 turns the whole text about
// the y axis. Any other value draws plainly.
bool glyph_mode(const uint8_t* rdram, const DedaraContext* ctx, int32_t mode) {
    return static_cast<int32_t>(fw(rdram, ctx, kGMode)) == mode;
}

// mtx_rotate: a0 slot, a1 angle, a2-a3 and the first stack word the axis.
void rotate_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t slot, float angle, float ax, float ay, float az) {
    matrix_arguments(ctx, slot, angle, ax, ay);
    // With sp already lowered, offset 16 is the first outgoing stack word, which carries the fifth
    // argument.
    set_ff(rdram, ctx, 16, az);
}

// Loads the text's common rotation, which stays below the pushes that glyph_placed makes for each
// character in mode 2.
void glyph_turned(uint8_t* rdram, DedaraContext* ctx) {
    fe_append(rdram, fw(rdram, ctx, kGList), kG_MTX_LOAD, g_slot(rdram, ctx));
    step_word(rdram, ctx, kGK);
}

// The angle grows with the number of calls made so far. It is saved as well as passed, because the
// cosine needs the same angle after sin_f has returned.
void glyph_turn_argument(uint8_t* rdram, DedaraContext* ctx) {
    const float turn = static_cast<float>(static_cast<double>(rd32s(rdram, kGlyphCallCounter)) *
                                          rdd(rdram, kGlyphReflectionRate));
    set_ff(rdram, ctx, kGTurn, turn);
    ctx->fpr[12].f = turn;
}

// Puts the eye on a circle of radius 60 at z 220, looking at (6, 0, 0) with y up. A sine of 0 and
// a cosine of 1 give the eye (0, 60, 220). It reads the cosine from f0, so it must directly follow
// cos_f.
void glyph_lookat_arguments(uint8_t* rdram, DedaraContext* ctx) {
    const float s = ff(rdram, ctx, kGSin);
    const float c = ctx->fpr[0].f;
    ctx->a0 = reg(FE_FRAME(kGlyphScratch));
    ctx->a1 = reg(kReflectionRecord);
    ctx->a2 = reg(float_bits(60.0f * s));
    ctx->a3 = reg(float_bits(60.0f * c));
    const float rest[7] = {220.0f, 6.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};  // eye z, target, up
    for (uint32_t i = 0; i < 7; ++i) set_ff(rdram, ctx, 16 + 4 * i, rest[i]);
}

void glyph_reflection_done(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t list = fw(rdram, ctx, kGList);
    fe_append(rdram, list, kG_MOVEMEM_LOOKAT_X, kReflectionRecord);
    // The record holds two 16-byte entries, so the y direction starts 16 bytes after the x
    // direction.
    fe_append(rdram, list, kG_MOVEMEM_LOOKAT_Y, kReflectionRecord + 16);
    fe_append(rdram, list, kG_DL, kGlyphSetupList);
    // Counted once per call, even for an empty text, so the reflection turns faster when more
    // texts are drawn in a frame.
    wr32(rdram, kGlyphCallCounter, rd32(rdram, kGlyphCallCounter) + 1);
    const uint32_t length = text_bytes(rdram, fw(rdram, ctx, kGText), "fe_glyph_draw_3d");
    set_fw(rdram, ctx, kGLength, length);
    // Gives each character its own angle, 30 degrees apart. With an angle of 390 and three bytes,
    // glyph_step yields 300, 330 and 360, so the last character settles first. In mode 2 the
    // rotation has already used the unreduced angle, so this must stay after it.
    set_ff(rdram, ctx, kGAngle, ff(rdram, ctx, kGAngle) - static_cast<float>(30 * static_cast<int32_t>(length)));
    set_fw(rdram, ctx, kGI, 0);
}

Step glyph_step(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t i = fw(rdram, ctx, kGI);
    if (i >= fw(rdram, ctx, kGLength)) return Step::End;
    // 'A' gives 0 and 'Z' gives 25. A space gives -33, and lower-case letters land above the last
    // entry, so they are drawn as blanks, except for 'j'.
    int32_t w = static_cast<int8_t>(static_cast<uint8_t>(rd8(rdram, fw(rdram, ctx, kGText) + i) - 65u));
    if (w == '.' - 'A') w = kGlyphDot;
    if (w == 'j' - 'A') {
        set_fw(rdram, ctx, kGFixed, 1);
        return Step::Moved;
    }
    const bool fixed = fw(rdram, ctx, kGFixed) != 0;
    const double factor = ff(rdram, ctx, kGFactor);
    const float x = ff(rdram, ctx, kGX);
    const uint32_t entry = kGlyphModelTable + 8u * static_cast<uint32_t>(w);
    const uint32_t glyph = w >= 0 && w <= static_cast<int32_t>(kGlyphDot) ? rd32(rdram, entry) : 0;
    if (glyph == 0) {
        // The blank's width comes from one of two doubles in RDRAM, according to the pitch, and is
        // scaled by the same factor as the glyphs.
        set_ff(rdram, ctx, kGX, advance(x, rdd(rdram, fixed ? kGlyphFixedBlank : kGlyphBlank) * factor));
        return Step::Moved;
    }
    const float width = rdf(rdram, entry + 4);
    const float placed =
        advance(x, (fixed ? rdd(rdram, kGlyphFixedLead) : static_cast<double>(width * 9.0f)) * factor);
    const float a = ff(rdram, ctx, kGAngle) + static_cast<float>(30 * static_cast<int32_t>(i));
    if (glyph_mode(rdram, ctx, 1) && a < 360.0f) {
        // Flip-in: characters still turning sit behind and below; the offsets add up.
        const float d = a - 360.0f;
        // The new z and y are stored back, so each later character starts from the shifted values.
        // An angle of 328 makes d -32, which adds 4 to z and takes 1 from y.
        set_ff(rdram, ctx, kGZ, ff(rdram, ctx, kGZ) - d / 8.0f);
        set_ff(rdram, ctx, kGY, ff(rdram, ctx, kGY) + d / 32.0f);
    }
    set_fw(rdram, ctx, kGGlyph, glyph);
    set_ff(rdram, ctx, kGWidth, width);
    set_ff(rdram, ctx, kGCharAngle, a);
    set_ff(rdram, ctx, kGX, placed);
    matrix_arguments(ctx, g_slot(rdram, ctx), placed, ff(rdram, ctx, kGY), ff(rdram, ctx, kGZ));
    return Step::Glyph;
}

// The translation's command; true when the character is still turning (rotation arguments set).
bool glyph_placed(uint8_t* rdram, DedaraContext* ctx) {
    // In mode 2 the translation is multiplied onto the text's rotation and must be popped later.
    // In the other modes it simply replaces the last matrix.
    fe_append(rdram, fw(rdram, ctx, kGList), glyph_mode(rdram, ctx, 2) ? kG_MTX_MUL_PUSH : kG_MTX_LOAD,
              g_slot(rdram, ctx));
    step_word(rdram, ctx, kGK);
    const float a = ff(rdram, ctx, kGCharAngle);
    // A character that has reached 360 degrees needs no rotation and uses up no extra slot.
    if (!glyph_mode(rdram, ctx, 1) || !(a < 360.0f)) return false;
    rotate_arguments(rdram, ctx, g_slot(rdram, ctx), a, 1.0f, 0.0f, 0.0f);
    return true;
}

// Multiplying after the translation makes the character turn about its own origin and not about
// that of the text.
void glyph_flipped(uint8_t* rdram, DedaraContext* ctx) {
    fe_append(rdram, fw(rdram, ctx, kGList), kG_MTX_MUL, g_slot(rdram, ctx));
    step_word(rdram, ctx, kGK);
}

void glyph_drawn(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t list = fw(rdram, ctx, kGList);
    const float factor = ff(rdram, ctx, kGFactor);
    // The scale in slot 0 is multiplied in last, so it applies to the model before any rotation or
    // translation, and pen positions stay unscaled.
    if (factor != 1.0f) fe_append(rdram, list, kG_MTX_MUL, fw(rdram, ctx, kGMatrices));
    fe_append(rdram, list, kG_DL, fw(rdram, ctx, kGGlyph));
    const double trail = fw(rdram, ctx, kGFixed) != 0 ? rdd(rdram, kGlyphFixedTrail)
                                                      : static_cast<double>(ff(rdram, ctx, kGWidth) * 10.0f);
    set_ff(rdram, ctx, kGX, advance(ff(rdram, ctx, kGX), trail * factor));
    // Undoes the push from glyph_placed, leaving the text's rotation in place for the next
    // character.
    if (glyph_mode(rdram, ctx, 2)) fe_append(rdram, list, kG_POPMTX, 0);
}

}  // namespace

// Builds the optional scale and text rotation, sets up the turning reflection, then draws
// character by character. Slots are handed out in that order, and v0 returns how many were filled.
void fe_glyph_draw_3d(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEF64, 0x801BEF66, 0x801BEF6E, 0x801BEF76, 0x801BEF7E, 0x801BEF86, 0x801BEF8E,
                    0x801BEF96);
    if (glyph_enter(rdram, ctx)) {
        DEDARA_CALL(0x801BEF66, kMtxScale, mtx_scale);
        set_fw(rdram, ctx, kGK, 1);
    }
    if (glyph_mode(rdram, ctx, 2)) {
        // Uses the slot after the scale, if there is one; glyph_turned then steps past it.
        rotate_arguments(rdram, ctx, g_slot(rdram, ctx), ff(rdram, ctx, kGAngle), 0.0f, 1.0f, 0.0f);
        DEDARA_CALL(0x801BEF6E, kMtxRotate, mtx_rotate);
        glyph_turned(rdram, ctx);
    }
    glyph_turn_argument(rdram, ctx);
    DEDARA_CALL(0x801BEF76, mainloop::callee::kSinF, sin_f);
    // cos_f returns its result in f0 too, so the sine has to be saved first. f12 is loaded again
    // because a callee need not preserve it.
    set_ff(rdram, ctx, kGSin, ctx->fpr[0].f);
    ctx->fpr[12].f = ff(rdram, ctx, kGTurn);
    DEDARA_CALL(0x801BEF7E, mainloop::callee::kCosF, cos_f);
    glyph_lookat_arguments(rdram, ctx);
    DEDARA_CALL(0x801BEF86, kMtxLookat, mtx_lookat);
    glyph_reflection_done(rdram, ctx);
    for (;; step_word(rdram, ctx, kGI)) {
        switch (glyph_step(rdram, ctx)) {
            case Step::End: goto done;
            case Step::Moved: continue;
            case Step::Glyph: break;
        }
        DEDARA_CALL(0x801BEF8E, kMtxTranslate, mtx_translate);
        // The rotation's command can be appended only after the translation's, so the extra call
        // sits between glyph_placed and glyph_drawn.
        if (glyph_placed(rdram, ctx)) {
            DEDARA_CALL(0x801BEF96, kMtxRotate, mtx_rotate);
            glyph_flipped(rdram, ctx);
        }
        glyph_drawn(rdram, ctx);
    }
done:
    ctx->v0 = fw(rdram, ctx, kGK);
    ctx->ra = reg(fw(rdram, ctx, kGRa));
    ctx->sp += kGlyphFrame;
}

namespace {

constexpr int64_t kAlignFrame = 0x38;
constexpr uint32_t kAlignRa = 0x34;

// fe_draw_text's measure, with the text glyph table; then the call's frame, which passes the
// caller's y, z, colour and scale on unchanged.
void draw_text_enter(uint8_t* rdram, DedaraContext* ctx) {
    // Widths add up to half of what fe_text_draw_3d advances: 15 for a blank drawn as 30, and 10 *
    // w for a glyph drawn as 20 * w. Subtracting the whole sum from x therefore centres the text.
    // At scale 1, a single glyph of width 2 with x 100 starts at 80 and is placed at 100.
    const uint32_t text = u32(ctx->a2);
    const float scale = ff(rdram, ctx, 40);
    float width = 0.0f;
    const uint32_t length = text_bytes(rdram, text, "fe_draw_text");
    for (uint32_t i = 0; i < length; ++i) {
        const int32_t d = static_cast<int8_t>(static_cast<uint8_t>(rd8(rdram, text + i) - 32u));
        if (d >= static_cast<int32_t>(kTextGlyphCount)) continue;
        if (d <= 0) {
            width = advance(width, 15.0 * scale);
        } else if (rd32(rdram, kTextGlyphTable + 8u * d) != 0) {
            width = width + rdf(rdram, kTextGlyphTable + 8u * d + 4) * 10.0f * scale;
        }
    }
    // The caller's sp is kept because the seven words at 16 to 40 are copied to the same offsets
    // in the new frame, where fe_text_draw_3d expects them.
    const uint32_t caller = u32(ctx->sp);
    ctx->sp -= kAlignFrame;
    set_fw(rdram, ctx, kAlignRa, u32(ctx->ra));
    for (uint32_t off = 16; off <= 40; off += 4) set_fw(rdram, ctx, off, rd32(rdram, caller + off));
    ctx->a3 = reg(float_bits(bits_float(u32(ctx->a3)) - width));
}

// fe_draw_text_models' measure, with the glyph model table; then the call's frame.
void draw_text_models_enter(uint8_t* rdram, DedaraContext* ctx) {
    // The stack arguments are read before sp moves. The scale comes in at offset 24 but goes out
    // at 28, since fe_glyph_draw_3d takes the mode at 24.
    const uint32_t text = u32(ctx->a2);
    const uint32_t y = fw(rdram, ctx, 16);
    const uint32_t z = fw(rdram, ctx, 20);
    const float scale = ff(rdram, ctx, 24);
    float width = 0.0f;
    const uint32_t length = text_bytes(rdram, text, "fe_draw_text_models");
    for (uint32_t i = 0; i < length; ++i) {
        int32_t w = static_cast<int8_t>(static_cast<uint8_t>(rd8(rdram, text + i) - 65u));
        if (w == '.' - 'A') w = kGlyphDot;
        // Characters before 'A', other than '.', count as blanks. Those past the last entry add
        // nothing, so a 'j' has no width of its own.
        if (w < 0) {
            width = advance(width, rdd(rdram, kGlyphMeasureBlank) * scale);
        } else if (w <= static_cast<int32_t>(kGlyphDot) && rd32(rdram, kGlyphModelTable + 8u * w) != 0) {
            width = width + rdf(rdram, kGlyphModelTable + 8u * w + 4) * 19.0f * scale;
        }
    }
    ctx->sp -= kAlignFrame;
    set_fw(rdram, ctx, kAlignRa, u32(ctx->ra));
    // The sum here is the full width, so half of it is taken off x to centre the text. With a
    // width of 2 at scale 1 the sum is 38, and x moves left by 19.
    ctx->a3 = reg(float_bits(bits_float(u32(ctx->a3)) - width / 2.0f));
    set_fw(rdram, ctx, 16, y);
    set_fw(rdram, ctx, 20, z);
    set_fw(rdram, ctx, 24, 0);  // mode: plain
    set_ff(rdram, ctx, 28, scale);
    set_ff(rdram, ctx, 32, 0.0f);  // angle
}

}  // namespace

// Leaves v0 as fe_text_draw_3d set it, so the caller still receives the number of matrices used.
void fe_draw_text(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF510, 0x801BF512);
    draw_text_enter(rdram, ctx);
    DEDARA_CALL(0x801BF512, kFeTextDraw3d, fe_text_draw_3d);
    ctx->ra = reg(fw(rdram, ctx, kAlignRa));
    ctx->sp += kAlignFrame;
}

// Passes on fe_glyph_draw_3d's matrix count in v0; record_slot_stats_draw adds it to the pool's
// count.
void fe_draw_text_models(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF630, 0x801BF632);
    draw_text_models_enter(rdram, ctx);
    DEDARA_CALL(0x801BF632, kFeGlyphDraw3d, fe_glyph_draw_3d);
    ctx->ra = reg(fw(rdram, ctx, kAlignRa));
    ctx->sp += kAlignFrame;
}

// Each address is also the first one in the routine's DEDARA_PROLOGUE, so the two must be kept the
// same.
DEDARA_REGISTER(kSectionFrontEnd, 0x801BE610, dedara::kSizeToNext, fe_text_draw_tabbed);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BEA3C, dedara::kSizeToNext, fe_text_draw_3d);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BEF64, dedara::kSizeToNext, fe_glyph_draw_3d);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BF510, dedara::kSizeToNext, fe_draw_text);
DEDARA_REGISTER(kSectionFrontEnd, 0x801BF630, dedara::kSizeToNext, fe_draw_text_models);

}  // namespace bmk::translated
