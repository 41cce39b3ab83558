// The 3D film of a presentation entry (front-end mode 1): the camera flies along the entry's
// cubic path through its arena scene, eases to a stop and slowly turns, while the emblem,
// the entry's image, its spinning title and its pages of text appear; when the pages end
// (or the player leaves) the camera backs away and the picture fades to black.
#include <cstdio>
#include <iterator>

#include "frontend_kit.h"
#include "translated/arenas/scene_ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/frontend/drawers.h"
#include "translated/frontend/images.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/callees.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;
using mainloop::callee::kCosF;
using mainloop::callee::kDraw3dScene;
using mainloop::callee::kDraw3dSceneLate;
using mainloop::callee::kFxTableUpdate;
using mainloop::callee::kFxTimerStep;
using mainloop::callee::kMatrixPoolReset;
using mainloop::callee::kSceneDirectionSet;
using mainloop::callee::kSinF;
using scene_ram::kScenePerFrameCallback;
using scene_ram::kTileScrollWords;

namespace {

// Bytes of one matrix in the pool: four by four elements of 32 bits.
constexpr uint32_t kMatrix = 64;
// Counted on the film's clock from the end of the camera path, like the page time passed to
// presentation_text_pages_draw.
constexpr uint32_t kPageTime = 500;
constexpr uint32_t kMaxPageLines = 4096;  // a page's lines end with a 0 word well before this
constexpr uint32_t kFadeSteps = 16;

// These helpers address words from the current sp, so an offset names a given word only while the
// function's frame is open. Values needed after a call are kept there and read again.
uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
int32_t fws(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32s(rdram, FE_FRAME(off)); }
float ff(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return bits_float(fw(rdram, ctx, off)); }
void fset(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
void fsetf(uint8_t* rdram, DedaraContext* ctx, uint32_t off, float v) { fset(rdram, ctx, off, float_bits(v)); }

// The pool's address is read from memory each time, so no caller holds on to an old one.
uint32_t slot(const uint8_t* rdram, uint32_t n) { return rd32(rdram, kFeMatrixPool) + kMatrix * n; }
uint32_t free_slot(const uint8_t* rdram) { return slot(rdram, rd32(rdram, kFeMatrixCount)); }
// Takes the number of matrices the last draw used from v0, so it must directly follow that call.
// Without it the next draw would build its matrices over those the display list still refers to.
void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}
uint32_t entry(const uint8_t* rdram) { return rd8(rdram, kPresentationEntry); }
uint32_t entry_record(const uint8_t* rdram) { return kCharacterRecord + kCharacterRecordSize * entry(rdram); }
uint32_t entry_layout(const uint8_t* rdram) { return kEntryLayouts + 16 * entry(rdram); }
// The table of page addresses ends with a 0, so a result of 0 means there is no page at that
// index.
uint32_t page(const uint8_t* rdram, int32_t index) {
    return rd32(rdram, rd32(rdram, kPresentationPageTable) + 4 * static_cast<uint32_t>(index));
}

// Floats travel as raw bits in the integer registers. A further argument goes to the word at 0x10
// of the open frame.
void matrix_arguments(DedaraContext* ctx, uint32_t m, float a, float b, float c) {
    ctx->a0 = reg(m);
    ctx->a1 = reg(float_bits(a));
    ctx->a2 = reg(float_bits(b));
    ctx->a3 = reg(float_bits(c));
}

// fe_element_transform's frame.
constexpr uint32_t kTfFrame = 0x30;
// Words below the first offset are outgoing arguments for the calls. The caller's own stack
// arguments begin 0x10 above the frame's size.
constexpr uint32_t kTfList = 0x18, kTfSlide = 0x1C, kTfY = 0x20, kTfZ = 0x24, kTfFirst = 0x28, kTfRa = 0x2C;

// presentation_image_draw's frame: outgoing words at 0x10-0x3C.
constexpr uint32_t kImFrame = 0x58;
constexpr uint32_t kImList = 0x40, kImX = 0x44, kImQ = 0x48, kImSize = 0x4C, kImRa = 0x50;

// presentation_text_pages_draw's frame: outgoing words at 0x10-0x24.
constexpr uint32_t kTpFrame = 0x50;
// kTpJ serves twice: it holds the page time until the title is drawn and the pages are stepped,
// and the row number after that.
constexpr uint32_t kTpList = 0x28, kTpV = 0x2C, kTpW = 0x30, kTpResult = 0x34, kTpPage = 0x38, kTpLine = 0x3C,
                   kTpJ = 0x40, kTpRa = 0x44;

// Stops the program with the page's address when no end is found, so the drawing loop cannot run
// on through memory.
[[noreturn]] void page_unterminated(uint32_t page) {
    char line[128];
    std::snprintf(line, sizeof line, "the text page at 0x%08X has no end within %u lines", page, kMaxPageLines);
    dedara::fatal_error("presentation_text_pages_draw", __LINE__, line);
}

// The current line's word, or 0 past the page's last line.
uint32_t page_line(const uint8_t* rdram, const DedaraContext* ctx) {
    // The limit is tested before the read, so no word past it is touched.
    if (fw(rdram, ctx, kTpJ) >= kMaxPageLines) page_unterminated(fw(rdram, ctx, kTpPage));
    return rd32(rdram, fw(rdram, ctx, kTpPage) + 4 * fw(rdram, ctx, kTpJ));
}

// A line of the page (or its shadow) in the model font at row j.
void line_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t x_word, int32_t y, uint32_t grey, uint32_t alpha) {
    // Works on the line and row in the frame, so kTpLine and kTpJ must be set first.
    ctx->a0 = reg(fw(rdram, ctx, kTpList));
    ctx->a1 = reg(free_slot(rdram));
    ctx->a2 = reg(fw(rdram, ctx, kTpLine));
    ctx->a3 = reg(rd32(rdram, x_word));
    // Rows lie 55 apart going down: a line with y = 180 in row 2 is drawn at 70.
    fsetf(rdram, ctx, 0x10, static_cast<float>(y - 55 * fws(rdram, ctx, kTpJ)));
    fsetf(rdram, ctx, 0x14, static_cast<float>(fws(rdram, ctx, kTpW) - 1500));
    for (uint32_t k = 0; k < 3; ++k) fset(rdram, ctx, 0x18 + 4 * k, grey);
    fset(rdram, ctx, 0x24, alpha);
}

}  // namespace

// Draws the emblem through three matrices: its place, a fixed tilt and its spin. They are built in
// the three slots from the first free one on, and the display list then names them in that order
// before calling the emblem's list.
void fe_element_transform(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C3D04, 0x801C3D06, 0x801C3D0E, 0x801C3D16);
    ctx->sp -= kTfFrame;
    fset(rdram, ctx, kTfRa, u32(ctx->ra));
    fset(rdram, ctx, kTfList, u32(ctx->a0));
    fset(rdram, ctx, kTfSlide, u32(ctx->a1));
    fset(rdram, ctx, kTfY, u32(ctx->a2));
    fset(rdram, ctx, kTfZ, u32(ctx->a3));
    fe_append(rdram, fw(rdram, ctx, kTfList), 0xBA001301u, 0x00080000u);
    fe_append(rdram, fw(rdram, ctx, kTfList), 0xBA000E02u, 0);
    fe_append(rdram, fw(rdram, ctx, kTfList), 0xB6000000u, 0x00060004u);
    fset(rdram, ctx, kTfFirst, rd32(rdram, kFeMatrixCount));
    // The fifth argument lies in the caller's frame, hence the added kTfFrame. The spin is twice
    // that value about the axis (0, 1, 0), so 45 turns the emblem by 90.
    matrix_arguments(ctx, slot(rdram, fw(rdram, ctx, kTfFirst) + 2),
                     static_cast<float>(2 * rd32s(rdram, FE_FRAME(kTfFrame + 0x10))), 0.0f, 1.0f);
    fsetf(rdram, ctx, 0x10, 0.0f);
    DEDARA_CALL_VRAM(0x801C3D06, kMtxRotate);
    matrix_arguments(ctx, slot(rdram, fw(rdram, ctx, kTfFirst) + 1), -8.0f, 1.0f, 0.0f);
    fsetf(rdram, ctx, 0x10, 0.0f);
    DEDARA_CALL_VRAM(0x801C3D0E, kMtxRotate);
    {
        const int32_t s = fws(rdram, ctx, kTfSlide);
        // The emblem slides in from the left, three units for each unit of the clock: 90 gives
        // -440 and 118 gives -356. From 119 on it rests at -355.
        const int32_t x = s > 118 ? -355 : 3 * s - 710;
        matrix_arguments(ctx, slot(rdram, fw(rdram, ctx, kTfFirst)), static_cast<float>(x),
                         static_cast<float>(fws(rdram, ctx, kTfY)), static_cast<float>(fws(rdram, ctx, kTfZ)));
    }
    DEDARA_CALL_VRAM(0x801C3D16, kMtxTranslate);
    fe_append(rdram, fw(rdram, ctx, kTfList), 0x01020040u, free_slot(rdram));
    fe_append(rdram, fw(rdram, ctx, kTfList), 0x01000040u, slot(rdram, rd32(rdram, kFeMatrixCount) + 1));
    fe_append(rdram, fw(rdram, ctx, kTfList), 0x01000040u, slot(rdram, rd32(rdram, kFeMatrixCount) + 2));
    // The count moves only now, because the commands above still find their slots from its old
    // value.
    wr32(rdram, kFeMatrixCount, fw(rdram, ctx, kTfFirst) + 3);
    fe_append(rdram, fw(rdram, ctx, kTfList), 0x06000000u, kEmblemList);
    ctx->ra = reg(fw(rdram, ctx, kTfRa));
    ctx->sp += kTfFrame;
}

// Draws the entry's image, scaled by its layout, and then runs the entry's own extra drawing if it
// has one. The scale is applied by changing the shared character record for the length of this
// call, so every way out after that point must restore it.
void presentation_image_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C3F2C, 0x801C3F2E, 0x801C3F36, 0x801C3F3E, 0x801C3F46);
    // An entry without an image draws nothing. The test comes before the frame is opened, so a
    // plain return is enough.
    if (rd32(rdram, entry_record(rdram) + 4) == 0) return;
    ctx->sp -= kImFrame;
    fset(rdram, ctx, kImRa, u32(ctx->ra));
    fset(rdram, ctx, kImList, u32(ctx->a0));
    fset(rdram, ctx, kImQ, u32(ctx->a2));
    {
        const uint32_t r = entry_record(rdram), lr = entry_layout(rdram);
        const uint32_t h = rd16(rdram, r + 126);
        fset(rdram, ctx, kImSize, h);
        // The layout's factor counts in 256ths: 128 turns a stored 256 into 128. The stored value
        // was saved just before.
        wr16(rdram, r + 126, static_cast<uint32_t>(rd32s(rdram, lr + 8) * static_cast<int32_t>(h)) >> 8);
        fset(rdram, ctx, kImX, static_cast<uint32_t>(rd32s(rdram, lr) + static_cast<int32_t>(u32(ctx->a1))));
        ctx->a0 = reg(r);
        ctx->a1 = 0;
    }
    DEDARA_CALL(0x801C3F2E, kMenuTextureCopy, menu_texture_copy);
    ctx->a0 = reg(fw(rdram, ctx, kImList));
    ctx->a1 = reg(entry_record(rdram));
    ctx->a2 = 0;
    DEDARA_CALL(0x801C3F36, kMenuCiTextureLoad, menu_ci_texture_load);
    {
        const uint32_t r = entry_record(rdram), lr = entry_layout(rdram);
        // The flag changes the sign of one step, from 16 to -16, and leaves the rest of the
        // arguments alone. The last two words, 191 and 271, are the last column and row of a 192
        // by 272 image.
        const bool mirror = rd8(rdram, lr + 12) != 0;
        // The load's result is picked up here, before the next call can overwrite v0.
        ctx->a2 = ctx->v0;
        ctx->a0 = reg(fw(rdram, ctx, kImList));
        ctx->a1 = reg(rd32(rdram, r + 4));
        ctx->a3 = 192;
        const uint32_t words[] = {272, mirror ? static_cast<uint32_t>(-16) : 16u, 16, 0, 0, 191, 271};
        for (uint32_t k = 0; k < std::size(words); ++k) fset(rdram, ctx, 0x10 + 4 * k, words[k]);
        fsetf(rdram, ctx, 0x2C, static_cast<float>(fws(rdram, ctx, kImX)));
        fsetf(rdram, ctx, 0x30, static_cast<float>(rd32s(rdram, lr + 4) + rd16s(rdram, r + 128)));
        fset(rdram, ctx, 0x34, rd16(rdram, r + 126));
        fset(rdram, ctx, 0x38, 255);
        fset(rdram, ctx, 0x3C, r + 18);
    }
    DEDARA_CALL(0x801C3F3E, kTexrectTileDraw, texrect_tile_draw);
    // The record may hold the address of a function that draws more for this entry; 0 means none.
    // It runs while the record still has its scaled size.
    if (rd32(rdram, entry_record(rdram) + 136) != 0) {
        fe_append(rdram, fw(rdram, ctx, kImList), 0xE7000000u, 0);
        fe_append(rdram, fw(rdram, ctx, kImList), 0xB9000002u, 1);
        fe_append(rdram, fw(rdram, ctx, kImList), 0xBA001701u, 0x00800000u);
        if (rd8(rdram, entry_layout(rdram) + 12) != 0) {
            // Reflects the position about 310 for a mirrored entry: 120 becomes 500.
            fset(rdram, ctx, kImX, static_cast<uint32_t>(620 - fws(rdram, ctx, kImX)));
        }
        ctx->a0 = reg(fw(rdram, ctx, kImList));
        ctx->a1 = reg(fw(rdram, ctx, kImX));
        ctx->a2 = reg(rd32(rdram, entry_layout(rdram) + 4));
        ctx->a3 = reg(fw(rdram, ctx, kImQ));
        fset(rdram, ctx, 0x10, entry_record(rdram));
        fset(rdram, ctx, 0x14, rd8(rdram, entry_layout(rdram) + 12));
        ctx->t9 = reg(rd32(rdram, entry_record(rdram) + 136));
        DEDARA_CALL_INDIRECT(0x801C3F46, ctx->t9);
    }
    // Without this the factor would be applied again to the scaled value on the next frame, and
    // the image would change size from frame to frame.
    wr16(rdram, entry_record(rdram) + 126, fw(rdram, ctx, kImSize));
    ctx->ra = reg(fw(rdram, ctx, kImRa));
    ctx->sp += kImFrame;
}

// Draws the spinning title, moves the page state on by one step and draws the current page with
// its shadow. Index, deadline and level live in memory between frames, so it must be called once
// per frame. It returns 1 from the moment the last page begins to fade out.
void presentation_text_pages_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C414C, 0x801C414E, 0x801C4156, 0x801C415E);
    ctx->sp -= kTpFrame;
    fset(rdram, ctx, kTpRa, u32(ctx->ra));
    fset(rdram, ctx, kTpList, u32(ctx->a0));
    fset(rdram, ctx, kTpV, u32(ctx->a1));
    fset(rdram, ctx, kTpW, u32(ctx->a2));
    fset(rdram, ctx, kTpResult, 0);
    fset(rdram, ctx, kTpJ, u32(ctx->a3));  // the page time until the title is drawn
    // The time is negative until the camera path ends, so each film starts again from page 0,
    // unseen and with a full first deadline.
    if (static_cast<int32_t>(u32(ctx->a3)) < 0) {
        wr32(rdram, kPresentationPageIndex, 0);
        wr32(rdram, kPageDeadline, kPageTime);
        wr32(rdram, kPageLevel, 0);
    }
    ctx->a0 = reg(fw(rdram, ctx, kTpList));
    ctx->a1 = reg(free_slot(rdram));
    ctx->a2 = reg(rd32(rdram, page(rdram, 0)));
    // Integer division truncates towards zero: with the image at rest at 350 this is -233 - 90 =
    // -323.
    ctx->a3 = reg(float_bits(static_cast<float>(-2 * fws(rdram, ctx, kTpV) / 3 - 90)));
    fsetf(rdram, ctx, 0x10, 200.0f);
    fsetf(rdram, ctx, 0x14, static_cast<float>(fws(rdram, ctx, kTpW) - 1000));
    fset(rdram, ctx, 0x18, 1);
    fsetf(rdram, ctx, 0x1C, 1.0f);
    // One full turn for every 30 units of time, starting 30 units before the path ends: -30 gives
    // 0, -15 gives 180 and 0 gives 360.
    fsetf(rdram, ctx, 0x20, static_cast<float>(fws(rdram, ctx, kTpJ) + 30) / 30.0f * 360.0f);
    DEDARA_CALL(0x801C414E, kFeGlyphDraw3d, fe_glyph_draw_3d);
    matrices_used(rdram, ctx);
    {
        const int32_t k = fws(rdram, ctx, kTpJ);
        int32_t l = rd32s(rdram, kPresentationPageIndex);
        // Checked after the title, so the title appears during the flight and also for an entry
        // without pages.
        if (page(rdram, l) == 0 || k <= 0) {
            ctx->v0 = 0;
            ctx->ra = reg(fw(rdram, ctx, kTpRa));
            ctx->sp += kTpFrame;
            return;
        }
        // The first word of page 0 is the title, drawn above, so that page's lines begin one word
        // later.
        const uint32_t o = l == 0 ? 4 : 0;
        int32_t v = rd32s(rdram, kPageLevel);
        // Past the deadline the level turns negative, which marks fading out, and the next
        // deadline is set 500 later. Page turns thus begin just after 500, 1000 and so on.
        if (k > rd32s(rdram, kPageDeadline)) {
            wr32(rdram, kPageDeadline, rd32(rdram, kPageDeadline) + kPageTime);
            v = -1;
        }
        // From 0 upwards the page fades in by 16 a frame: 0, 16 and so on to 240, then 255, where
        // it stays.
        if (v >= 0 && v <= 255) {
            v = v >= 240 ? 255 : v + 16;
        } else {
            // Fading out runs through -17, -33 and on to -241. The low byte of these is the
            // opacity, 239, 223 and down to 15. The next step, -257, passes the limit and moves to
            // the following page at level 0.
            v -= 16;
            if (v < -255) {
                l += 1;
                v = 0;
            }
        }
        uint32_t p = page(rdram, l);
        if (p == 0) {
            // Past the end the index goes back to the last page and the level rests at -255, whose
            // low byte is 1. The next frame steps over the limit and lands here again, so the
            // state holds and the result stays 1.
            l -= 1;
            p = page(rdram, l);
            if (v == 0) v = -255;
            fset(rdram, ctx, kTpResult, 1);
        } else if (v < 0 && page(rdram, l + 1) == 0) {
            // The last page is fading out, so the end is reported early and the camera can start
            // to back away while the text disappears.
            fset(rdram, ctx, kTpResult, 1);
        }
        wr32(rdram, kPresentationPageIndex, static_cast<uint32_t>(l));
        wr32(rdram, kPageLevel, static_cast<uint32_t>(v));
        fset(rdram, ctx, kTpPage, p + o);
    }
    for (fset(rdram, ctx, kTpJ, 0); page_line(rdram, ctx) != 0; fset(rdram, ctx, kTpJ, fw(rdram, ctx, kTpJ) + 1)) {
        fset(rdram, ctx, kTpLine, page_line(rdram, ctx));
        // The shadow comes first so that the line lies over it. It is black, 5 lower and half as
        // opaque. The low byte is taken before halving because the level may be negative: -17
        // gives 239 and then 119.
        line_arguments(rdram, ctx, kPageShadowX, 175, 0, (rd32(rdram, kPageLevel) & 0xFFu) >> 1);
        DEDARA_CALL(0x801C4156, kFeTextDrawTabbed, fe_text_draw_tabbed);
        matrices_used(rdram, ctx);
        line_arguments(rdram, ctx, kPageLineX, 180, 255, rd32(rdram, kPageLevel));
        DEDARA_CALL(0x801C415E, kFeTextDrawTabbed, fe_text_draw_tabbed);
        matrices_used(rdram, ctx);
    }
    ctx->v0 = reg(fw(rdram, ctx, kTpResult));
    ctx->ra = reg(fw(rdram, ctx, kTpRa));
    ctx->sp += kTpFrame;
}

// Evaluates three cubics, one per coordinate, at the value in f12. Each row of four coefficients
// starts with that of the cube. The point goes to a2 and its derivative to a3; at 0 the point is
// simply the last coefficient of each row.
void func_801C30E0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C30E0);
    const float u = dedara::fpr_s(ctx, 12);
    const float u2 = u * u;
    const float u3 = u2 * u;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t row = u32(ctx->a1) + 16 * k;
        const float a = rdf(rdram, row), b = rdf(rdram, row + 4), c = rdf(rdram, row + 8), d = rdf(rdram, row + 12);
        wr32(rdram, u32(ctx->a2) + 4 * k, float_bits(a * u3 + b * u2 + c * u + d));
        wr32(rdram, u32(ctx->a3) + 4 * k, float_bits(3.0f * a * u2 + 2.0f * b * u + c));
    }
}

// Covers the picture with a strength of 15 for each step, so 8 gives 120 and 16 gives 240, and
// returns 1 once the last step is reached.
void presentation_fade_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C44F4);
    // The leave counter can move by two a frame, for instance from 15 to 17, so it may skip 16.
    // The limit makes sure the end is still reported.
    const uint32_t n = u32(ctx->a1) < kFadeSteps ? u32(ctx->a1) : kFadeSteps;
    fe_append(rdram, u32(ctx->a0), 0xFA000000u, (15 * n) & 0xFFu);
    fe_append(rdram, u32(ctx->a0), 0x06000000u, kFadeList);
    ctx->v0 = n == kFadeSteps ? 1 : 0;
}

namespace {

// presentation_3d_screen's frame: outgoing words at 0x10-0x18, then its own.
constexpr uint32_t kScFrame = 0x78;
constexpr uint32_t kScList = 0x20, kScE = 0x24, kScP = 0x28, kScPoint = 0x2C /* x, y, z */, kScTangent = 0x38,
                   kScAngle1 = 0x44, kScAngle2 = 0x48, kScEase = 0x4C, kScResult = 0x50, kScV = 0x54, kScQ = 0x58,
                   kScPages = 0x5C, kScRa = 0x60;
// The flight lasts 120 units of the clock, and its last 30 are slowed down.
constexpr float kEaseStart = 90.0f, kPathEnd = 120.0f;

uint32_t leave_counter(const uint8_t* rdram) { return rd8(rdram, kPresentationLeaveCounter); }
void leave_step(uint8_t* rdram) { wr8(rdram, kPresentationLeaveCounter, leave_counter(rdram) + 1); }

// The two results go straight into the frame at kScPoint and kScTangent, so the frame must be open
// before this is called.
void path_arguments(DedaraContext* ctx, float u) {
    dedara::fpr_s(ctx, 12) = u;
    ctx->a1 = reg(kPresentationPath);
    ctx->a2 = ctx->sp + kScPoint;
    ctx->a3 = ctx->sp + kScTangent;
}

// The eased share of the way between the start and end angles.
void ease_argument(const uint8_t* rdram, DedaraContext* ctx) {
    // Uses the slowed path time, not the elapsed time, so the angles ease along with the position.
    const double u = static_cast<double>(ff(rdram, ctx, kScP) / kPathEnd);
    dedara::fpr_s(ctx, 12) = static_cast<float>(rdd(rdram, kFilmEaseAngleFactor) * u);
}
// Reads the cosine from f0, so it must directly follow the cosine call. A cosine of 1 gives the
// start angle, 0 the middle and -1 the end angle, which is stored right after the start.
float eased(const uint8_t* rdram, const DedaraContext* ctx, uint32_t start) {
    const float e = (1.0f - dedara::fpr_s(const_cast<DedaraContext*>(ctx), 0)) * 0.5f;
    return rdf(rdram, start) + e * (rdf(rdram, start + 4) - rdf(rdram, start));
}

void orbit_argument(const uint8_t* rdram, DedaraContext* ctx) {
    dedara::fpr_s(ctx, 12) =
        static_cast<float>(rdd(rdram, kFilmOrbitAngleFactor) * static_cast<double>(ff(rdram, ctx, kScAngle2)));
}

// Called again before each of the two scene draws, since the first may change the argument
// registers.
void scene_arguments(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = reg(fw(rdram, ctx, kScList));
    ctx->a1 = reg(fw(rdram, ctx, kScPoint));
    ctx->a2 = reg(fw(rdram, ctx, kScPoint + 4));
    ctx->a3 = reg(fw(rdram, ctx, kScPoint + 8));
    fset(rdram, ctx, 0x10, fw(rdram, ctx, kScAngle1));
    fset(rdram, ctx, 0x14, fw(rdram, ctx, kScAngle2));
    fsetf(rdram, ctx, 0x18, 0.0f);
}

void fade_arguments(uint8_t* rdram, DedaraContext* ctx) {
    ctx->a0 = reg(fw(rdram, ctx, kScList));
    ctx->a1 = reg(leave_counter(rdram));
}

// The shared way out of the screen. The result and the return address must be read before sp
// moves.
void screen_leave(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = reg(fw(rdram, ctx, kScResult));
    ctx->ra = reg(fw(rdram, ctx, kScRa));
    ctx->sp += kScFrame;
}

}  // namespace

// Runs one frame of the film. Up to 90 only the scene is drawn, from there the image, emblem and
// title come in, and from 120 the text pages run. The result is 1 once the fade is complete. The
// leave request and the leave counter carry the ending from frame to frame: the request starts the
// counter, and a nonzero counter brings the fade and, after the flight, the camera's retreat.
void presentation_3d_screen(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C3390, 0x801C3392, 0x801C339A, 0x801C33A2, 0x801C33AA, 0x801C33B2, 0x801C33BA,
                    0x801C33C2, 0x801C33CA, 0x801C33D2, 0x801C33DA, 0x801C33E2, 0x801C33EA, 0x801C33F2,
                    0x801C33FA, 0x801C3402, 0x801C340A, 0x801C3412, 0x801C341A, 0x801C3422, 0x801C342A,
                    0x801C3432, 0x801C343A, 0x801C3442, 0x801C344A, 0x801C3452, 0x801C345A);
    ctx->sp -= kScFrame;
    fset(rdram, ctx, kScRa, u32(ctx->ra));
    fset(rdram, ctx, kScList, u32(ctx->a0));
    // The difference is taken in unsigned integers before the conversion, so it stays right if the
    // frame counter wraps.
    fsetf(rdram, ctx, kScE, static_cast<float>(rd32(rdram, u32(ctx->a1) + 4) - rd32(rdram, kPresentationStartFrame)));
    fset(rdram, ctx, kScResult, 0);
    // Until the ready byte is 2 nothing is drawn and the result is 0.
    if (rd8(rdram, kPresentationReady) != 2) {
        screen_leave(rdram, ctx);
        return;
    }
    // The camera path: flight, easing towards its end, then its end.
    if (ff(rdram, ctx, kScE) > kPathEnd) {
        // The clock runs on past 120, for the slow turn, the emblem and the pages, while the path
        // itself is held at its end point.
        fset(rdram, ctx, kScP, fw(rdram, ctx, kScE));
        path_arguments(ctx, 1.0f);
    } else {
        fset(rdram, ctx, kScP, fw(rdram, ctx, kScE));
        if (ff(rdram, ctx, kScE) > kEaseStart) {
            // At 120 the argument is 0 and the cosine 1, so the path time comes to 90 + 30 = 120.
            // The cosine is flat there, so the camera arrives without a jolt.
            dedara::fpr_s(ctx, 12) = static_cast<float>(3.0 * rdd(rdram, kFilmEaseRate) *
                                                         static_cast<double>(ff(rdram, ctx, kScE) - kPathEnd));
            DEDARA_CALL_VRAM(0x801C3392, kCosF);
            fsetf(rdram, ctx, kScP, kEaseStart + 30.0f * dedara::fpr_s(ctx, 0));
        }
        path_arguments(ctx, ff(rdram, ctx, kScP) / kPathEnd);
    }
    DEDARA_CALL(0x801C339A, kFunc801C30E0, func_801C30E0);
    ease_argument(rdram, ctx);
    DEDARA_CALL_VRAM(0x801C33A2, kCosF);
    fsetf(rdram, ctx, kScAngle2, eased(rdram, ctx, kPresentationAngles));
    ease_argument(rdram, ctx);
    DEDARA_CALL_VRAM(0x801C33AA, kCosF);
    fsetf(rdram, ctx, kScAngle1, eased(rdram, ctx, kPresentationAngles + 8));
    if (ff(rdram, ctx, kScP) >= kPathEnd) {
        // Replaces the eased angles, whose cosine would swing back as the clock goes on. The first
        // keeps its end value and the second falls by 1 every 35 units: at 190 it is 2 below its
        // end.
        fset(rdram, ctx, kScAngle1, rd32(rdram, kPresentationAngles + 12));
        fsetf(rdram, ctx, kScAngle2,
              rdf(rdram, kPresentationAngles + 4) - (ff(rdram, ctx, kScP) - kPathEnd) / 35.0f);
        if (leave_counter(rdram) != 0) {
            // Backing away along the heading by the shrinking orbit radius.
            orbit_argument(rdram, ctx);
            DEDARA_CALL_VRAM(0x801C33B2, kSinF);
            fsetf(rdram, ctx, kScPoint,
                  ff(rdram, ctx, kScPoint) + rdf(rdram, kPresentationOrbitRadius) * dedara::fpr_s(ctx, 0));
            // The argument is set again because f12 may not survive the sine call.
            orbit_argument(rdram, ctx);
            DEDARA_CALL_VRAM(0x801C33BA, kCosF);
            fsetf(rdram, ctx, kScPoint + 8,
                  ff(rdram, ctx, kScPoint + 8) + rdf(rdram, kPresentationOrbitRadius) * dedara::fpr_s(ctx, 0));
            // Shrinks after use, so each frame of the retreat adds a smaller distance to the
            // path's end point.
            wr32(rdram, kPresentationOrbitRadius,
                 float_bits(static_cast<float>(rdd(rdram, kFilmOrbitShrink) *
                                               static_cast<double>(rdf(rdram, kPresentationOrbitRadius)))));
        }
    }
    // The state takes x, z and then y in ascending offsets, unlike the order in the frame.
    wr32(rdram, kFeFrameState + kStateFloatD4, fw(rdram, ctx, kScPoint));
    wr32(rdram, kFeFrameState + kStateFloatD8, fw(rdram, ctx, kScPoint + 8));
    wr32(rdram, kFeFrameState + 0xDC, fw(rdram, ctx, kScPoint + 4));
    wr32(rdram, kFeFrameState + kStateLightY, fw(rdram, ctx, kScAngle1));
    wr32(rdram, kFeFrameState + kStateFloatE4, fw(rdram, ctx, kScAngle2));
    DEDARA_CALL_VRAM(0x801C33C2, kMatrixPoolReset);
    wr32(rdram, camera_ram::kCameraPosition, fw(rdram, ctx, kScPoint));
    wr32(rdram, camera_ram::kCameraY, fw(rdram, ctx, kScPoint + 4));
    wr32(rdram, camera_ram::kCameraZ, fw(rdram, ctx, kScPoint + 8));
    // Scene 2 gets a fixed pitch for the camera alone. The frame state and the scene draws still
    // receive the computed angle.
    wr32(rdram, camera_ram::kCameraPitch,
         rd8(rdram, kSceneNumber) == 2 ? float_bits(5.0f) : fw(rdram, ctx, kScAngle1));
    wr32(rdram, camera_ram::kCameraYaw, fw(rdram, ctx, kScAngle2));
    wr32(rdram, camera_ram::kCameraRoll, float_bits(0.0f));
    fe_append(rdram, fw(rdram, ctx, kScList), 0xFB000000u, 0x000000FFu);
    fe_append(rdram, fw(rdram, ctx, kScList), 0xFA000000u, 0x000000FFu);
    DEDARA_CALL_VRAM(0x801C33CA, kCameraMatricesBuild);
    // f12 is loaded again before each of the three calls, since a call may change it.
    dedara::fpr_s(ctx, 12) = ff(rdram, ctx, kScAngle2);
    DEDARA_CALL_VRAM(0x801C33D2, kSceneDirectionSet);
    dedara::fpr_s(ctx, 12) = ff(rdram, ctx, kScAngle2);
    DEDARA_CALL_VRAM(0x801C33DA, kSceneDirectionSet);
    dedara::fpr_s(ctx, 12) = ff(rdram, ctx, kScAngle2);
    DEDARA_CALL_VRAM(0x801C33E2, kSceneDirectionSet);
    DEDARA_CALL_VRAM(0x801C33EA, kFxTimerStep);
    DEDARA_CALL_VRAM(0x801C33F2, kFxTableUpdate);
    DEDARA_CALL_VRAM(0x801C33FA, kFxTimerStep);
    DEDARA_CALL_VRAM(0x801C3402, kFxTableUpdate);
    DEDARA_CALL_VRAM(0x801C340A, kFxTimerStep);
    DEDARA_CALL_VRAM(0x801C3412, kFxTableUpdate);
    // Only scene 0 has its callback run here, through the address in memory, so that word must be
    // set before this scene is shown.
    if (rd8(rdram, kSceneNumber) == 0) {
        ctx->t9 = reg(rd32(rdram, kScenePerFrameCallback));
        DEDARA_CALL_INDIRECT(0x801C341A, ctx->t9);
    }
    // Runs through 0, 3 and so on to 255 and then starts again at 0.
    wr32(rdram, kTileScrollWords, rd32s(rdram, kTileScrollWords) >= 253 ? 0 : rd32(rdram, kTileScrollWords) + 3);
    // The timer is 1 only around the two scene draws for this entry and is put back to 0 after
    // them.
    if (entry(rdram) == 7) wr32(rdram, kCameraMoveTimer, 1);
    scene_arguments(rdram, ctx);
    DEDARA_CALL_VRAM(0x801C3422, kDraw3dScene);
    scene_arguments(rdram, ctx);
    DEDARA_CALL_VRAM(0x801C342A, kDraw3dSceneLate);
    if (entry(rdram) == 7) wr32(rdram, kCameraMoveTimer, 0);

    // A player who leaves during the early flight sees only the scene and the fade. Here the
    // counter moves by one a frame, since the function ends before the second step below.
    if (ff(rdram, ctx, kScP) <= kEaseStart) {
        if (leave_counter(rdram) != 0) {
            fade_arguments(rdram, ctx);
            DEDARA_CALL(0x801C3432, kPresentationFadeDraw, presentation_fade_draw);
            fset(rdram, ctx, kScResult, u32(ctx->v0));
            wr8(rdram, kPresentationLeaveRequest, 1);
            leave_step(rdram);
        }
        screen_leave(rdram, ctx);
        return;
    }
    {
        const float p = ff(rdram, ctx, kScP);
        // The image slides 280 units over the last 30 of the flight, so 140 are done at 105, and
        // it then rests at 350.
        fset(rdram, ctx, kScV,
             static_cast<uint32_t>(p < kPathEnd ? dedara::trunc_w_s(rdf(rdram, kFilmImageSlide) -
                                                                   280.0f * (p - kEaseStart) / 30.0f)
                                                : 350));
        fset(rdram, ctx, kScQ, static_cast<uint32_t>(dedara::trunc_w_s(p)));
    }
    // The offset doubles as a flag: 0 means the sound has not been played yet, and the 1 written
    // below keeps it from starting again.
    if (ff(rdram, ctx, kScP) >= kPathEnd && rd32(rdram, kPresentationElementOffset) == 0) {
        ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
        ctx->a1 = rd16s(rdram, entry_record(rdram) + 16);
        ctx->a2 = reg(kPresentationSoundRef);
        DEDARA_CALL_VRAM(0x801C343A, kSoundPlay);
        wr32(rdram, kPresentationElementOffset, 1);
    }
    ctx->a0 = reg(fw(rdram, ctx, kScList));
    // A quarter of the offset pushes the image aside during the retreat. The flag value 1 shifts
    // to 0, so it does not move the image.
    ctx->a1 = fws(rdram, ctx, kScV) + (rd32s(rdram, kPresentationElementOffset) >> 2);
    ctx->a2 = reg(fw(rdram, ctx, kScQ));
    DEDARA_CALL(0x801C3442, kPresentationImageDraw, presentation_image_draw);
    if (leave_counter(rdram) != 0) {
        // The fade enters the display list after the scene and the image but before the emblem and
        // the text, so this order decides what it covers.
        fade_arguments(rdram, ctx);
        DEDARA_CALL(0x801C344A, kPresentationFadeDraw, presentation_fade_draw);
        fset(rdram, ctx, kScResult, u32(ctx->v0) & 0xFFu);
        wr8(rdram, kPresentationLeaveRequest, 1);
        leave_step(rdram);
    }
    ctx->a0 = reg(fw(rdram, ctx, kScList));
    ctx->a1 = reg(fw(rdram, ctx, kScQ));
    ctx->a2 = -250;
    // The emblem rests 1200 back, and the offset shifts it from there as the camera retreats.
    ctx->a3 = rd32s(rdram, kPresentationElementOffset) - 1200;
    fset(rdram, ctx, 0x10, fw(rdram, ctx, kScQ));
    DEDARA_CALL(0x801C3452, kFeElementTransform, fe_element_transform);
    ctx->a0 = reg(fw(rdram, ctx, kScList));
    ctx->a1 = reg(fw(rdram, ctx, kScV));
    ctx->a2 = reg(rd32(rdram, kPresentationElementOffset));
    // Negative while the flight still runs, which makes the text function reset its page state.
    ctx->a3 = dedara::trunc_w_s(ff(rdram, ctx, kScP) - kPathEnd);
    DEDARA_CALL(0x801C345A, kPresentationTextPagesDraw, presentation_text_pages_draw);
    // The end of the pages and the player's wish to leave use the same request, so both end the
    // film in the same way.
    if (u32(ctx->v0) != 0) wr8(rdram, kPresentationLeaveRequest, 1);
    // While leaving, the offset follows the orbit radius and the counter takes another step.
    // Together with the step after the fade this makes two a frame: 1, 3, 5 and so on. The fade
    // therefore begins on the frame after the request.
    if (rd8(rdram, kPresentationLeaveRequest) != 0) {
        wr32(rdram, kPresentationElementOffset,
             static_cast<uint32_t>(dedara::trunc_w_s(rdf(rdram, kPresentationOrbitRadius))));
        leave_step(rdram);
    }
    screen_leave(rdram, ctx);
}

// The address must equal the first one in the function's DEDARA_PROLOGUE.
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3390, dedara::kSizeToNext, presentation_3d_screen);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C30E0, dedara::kSizeToNext, func_801C30E0);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3D04, dedara::kSizeToNext, fe_element_transform);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C3F2C, dedara::kSizeToNext, presentation_image_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C414C, dedara::kSizeToNext, presentation_text_pages_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C44F4, dedara::kSizeToNext, presentation_fade_draw);

}  // namespace bmk::translated
