// The panels of the menu pages: the two players' set-ups of page 3, the profiles of page 4,
// the two-choice dialog over any page, and the wins and losses label of a profile.
#include "dedara/kit.h"
#include "frontend_kit.h"
#include "translated/boot/routines.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"
#include "translated/mainloop/callees.h"
#include "translated/math/trig.h"
#include "dedara/mips.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace menu_pages;
using namespace settings;
using namespace ram_access;

namespace {

constexpr uint32_t kLabelBuffer = 0x802D37A0u;     // 16 bytes, rebuilt by every label
constexpr uint32_t kLabelTemplate = 0x8029528Cu;
constexpr uint32_t kLabelBufferSize = 16;
constexpr uint32_t kPulseRate = 0x80295428u;       // double
constexpr uint32_t kHeadingScale = 0x80295430u;    // float
constexpr uint32_t kRowLabelScale = 0x80295434u;   // float
constexpr uint32_t kDialogTitleZ = 0x80295438u;    // float
constexpr uint32_t kDialogStep = 0x80295440u;      // double
constexpr uint32_t kDialogBand = 0x80295448u;      // double
constexpr uint32_t kProfileNumberX = 0x80295450u;  // float
constexpr uint32_t kProfileTextScale = 0x80295454u;  // float
constexpr uint32_t kDialogList = 0x80292698u;
constexpr uint32_t kDialogOption1Text = 0x80295284u, kDialogOption0Text = 0x80295288u;
constexpr uint32_t kSetupHeading1 = 0x8029527Cu, kSetupHeading2 = 0x80295280u;
// The three arrays run in parallel: footer k has its text, x and y at the same index. A new footer
// needs an entry in each and a higher bound in the last loop of profiles_panel_draw.
constexpr uint32_t kProfileFooters[5] = {0x8029529Cu, 0x802952B0u, 0x802952C8u, 0x802952E0u, 0x802952F0u};
constexpr float kFooterX[5] = {-450.0f, -450.0f, -450.0f, 150.0f, 150.0f};
constexpr float kFooterY[5] = {-320.0f, -380.0f, -440.0f, -360.0f, -420.0f};
constexpr uint32_t kG_DL = 0x06000000u;

// The panels' stack frame: the text call's stack arguments at 0x10-0x28, then locals.
constexpr int64_t kFrame = 0x60;
// Some slots change meaning between functions: kLabelX holds the address of the second heading in
// player_setups_panel_draw, kPulse a packed colour in profiles_panel_draw, and kEntry1 the mode in
// fe_number_label. Whatever must outlast a call is stored here, since no C++ local is carried
// across a DEDARA_CALL.
constexpr uint32_t kListPointer = 0x30, kState = 0x34, kIndex = 0x38, kY = 0x3C, kLabelX = 0x40, kPulse = 0x44,
                   kEntry1 = 0x48, kEntry2 = 0x4C, kItems = 0x50, kNumberText = 0x54, kNameScale = 0x58, kFrameRa = 0x5C;

// Floats share these word slots as raw bits, so they go in through float_bits and come out through
// bits_float.
uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

// sp is lowered first because the slot offsets count from the new sp. a0 and a1 are saved at once,
// since setting up the first call overwrites them.
void open_frame(uint8_t* rdram, DedaraContext* ctx) {
    ctx->sp -= kFrame;
    fset(rdram, ctx, kFrameRa, u32(ctx->ra));
    fset(rdram, ctx, kListPointer, u32(ctx->a0));
    fset(rdram, ctx, kState, u32(ctx->a1));
}
void close_frame(const uint8_t* rdram, DedaraContext* ctx) {
    // ra is read while sp still points at this frame; raising sp first would fetch it from the
    // wrong place.
    ctx->ra = reg(fw(rdram, ctx, kFrameRa));
    ctx->sp += kFrame;
}

// The arguments of a text call: the frame's next free matrix, the text, its place, colour
// and scale.
void text_args(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float x, float y, float z, uint32_t r, uint32_t g,
               uint32_t b, uint32_t a, uint32_t scale_bits) {
    const uint32_t state = fw(rdram, ctx, kState);
    ctx->a0 = reg(fw(rdram, ctx, kListPointer));
    // Matrices lie 64 bytes apart, so with a count of 3 the text gets the start of the area plus
    // 192. The count must be up to date here, which is why matrices_used follows the previous
    // draw.
    ctx->a1 = reg(rd32(rdram, state + kStateMatrixArea) + 64u * rd32(rdram, kFeMatrixCount));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(x));
    fset(rdram, ctx, 0x10, float_bits(y));
    fset(rdram, ctx, 0x14, float_bits(z));
    fset(rdram, ctx, 0x18, r);
    fset(rdram, ctx, 0x1C, g);
    fset(rdram, ctx, 0x20, b);
    fset(rdram, ctx, 0x24, a);
    fset(rdram, ctx, 0x28, scale_bits);
}
// Adds the result a draw leaves in v0 to the shared count. It has to run before anything else
// changes v0; left out, the next text would be handed the same matrix.
void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}

// Two loads: the list holds the address of the item's record, and the first word of that record is
// the address of its text.
uint32_t item_label(const uint8_t* rdram, uint32_t items, uint32_t item) { return rd32(rdram, rd32(rdram, items + 4 * item)); }

// One step of a dialog option's scale toward its target, in double precision.
void step_scale(uint8_t* rdram, uint32_t at, bool selected) {
    const double target = selected ? 1.0 : 0.5;
    const double band = rdd(rdram, kDialogBand), step = rdd(rdram, kDialogStep);
    const double scale = rdf(rdram, at);
    double next = scale;
    // A scale inside the band is left alone, so it settles near the target and not exactly on it.
    // That works while the step is at most twice the band; a larger one could jump across the band
    // and swing back. A draw takes one step, so the speed follows the draw rate.
    if (target - band > scale) {
        next = scale + step;
    } else if (scale > target + band) {
        next = scale - step;
    }
    wr32(rdram, at, float_bits(static_cast<float>(next)));
}

}  // namespace

// The headings and set-up entries are chosen once, before the rows, and kept in the frame. In the
// row loop kY is a running position: the label part sets it, both value columns reuse it, and the
// end of the pass lowers it.
void player_setups_panel_draw(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the one this function is registered under at the end of the file; the
    // others are those its DEDARA_CALLs pass, in the same order.
    DEDARA_PROLOGUE(0x801C90C8, 0x801C90CA, 0x801C90D2, 0x801C90DA, 0x801C90E2, 0x801C90EA, 0x801C90F2);
    open_frame(rdram, ctx);
    {
        const double t = static_cast<double>(rd32(rdram, fw(rdram, ctx, kState) + kStateCounter));
        ctx->fpr[12].f = static_cast<float>(t * rdd(rdram, kPulseRate) * 5.0);
    }
    DEDARA_CALL(0x801C90CA, mainloop::callee::kSinF, sin_f);
    // The sine takes this from 129 to 255, with 192 at zero, so the result fits a colour byte and
    // stays bright. One value serves the whole panel, which keeps its pulsing texts in step.
    fset(rdram, ctx, kPulse, u32(dedara::trunc_w_s(192.0f + 63.0f * ctx->fpr[0].f)));
    {
        const uint32_t page = rd8(rdram, kMenuPage);
        fset(rdram, ctx, kY, rd32(rdram, kPageRowStarts + 4 * page));
        fset(rdram, ctx, kItems, rd32(rdram, kPageItemLists + 4 * page));
        uint32_t heading1 = kSetupHeading1, heading2 = kSetupHeading2, e1 = 0, e2 = 1;
        // With the byte clear, the fixed headings go with entries 0 and 1. Otherwise the queue
        // bytes pick profiles counted from 1: a 1 gives the first four-byte name and entry 2, a 3
        // gives the name 8 bytes in and entry 4. A 0 would point before the names.
        if (rd8(rdram, kLeaveByte) != 0) {
            const uint32_t c1 = rd8(rdram, kProfileQueue), c2 = rd8(rdram, kProfileQueue + 1);
            heading1 = kProfileNames - 4 + 4 * c1;
            heading2 = kProfileNames - 4 + 4 * c2;
            e1 = c1 + 1;
            e2 = c2 + 1;
        }
        fset(rdram, ctx, kEntry1, e1);
        fset(rdram, ctx, kEntry2, e2);
        fset(rdram, ctx, kLabelX, heading2);
        text_args(rdram, ctx, heading1, 75.0f, 230.0f, -800.0f, 255, 255, 255, 255, rd32(rdram, kHeadingScale));
    }
    DEDARA_CALL(0x801C90D2, kFeTextDraw3d, fe_text_draw_3d);
    matrices_used(rdram, ctx);
    text_args(rdram, ctx, fw(rdram, ctx, kLabelX), 315.0f, 230.0f, -800.0f, 255, 255, 255, 255,
              rd32(rdram, kHeadingScale));
    DEDARA_CALL(0x801C90DA, kFeTextDraw3d, fe_text_draw_3d);
    matrices_used(rdram, ctx);
    for (fset(rdram, ctx, kIndex, 0); fw(rdram, ctx, kIndex) < 7; fset(rdram, ctx, kIndex, fw(rdram, ctx, kIndex) + 1)) {
        {
            const uint32_t r = fw(rdram, ctx, kIndex);
            float y = bits_float(fw(rdram, ctx, kY));
            float x = -450.0f;
            if (r == 6) {
                y = -300.0f;
                x = rd8(rdram, kLeaveByte) == 0 ? -200.0f : -320.0f;
            }
            // Widens the gap above row 3. The new y is stored, so the values and later rows follow
            // it: from a start of 150, rows 0 to 5 land at 150, 100, 50, -50, -100 and -150.
            if (r == 3) y -= 50.0f;
            fset(rdram, ctx, kY, float_bits(y));
            uint32_t red = 255, green = 255, blue = 255;
            if (r == 6) {
                // One player on row 6 is enough to make its label pulse red; otherwise it is a
                // flat grey.
                const bool leaving = rd8(rdram, kLayoutRow) == 6 || rd8(rdram, kLayoutRow + 1) == 6;
                red = leaving ? fw(rdram, ctx, kPulse) : 100;
                green = blue = leaving ? 0 : 100;
            }
            text_args(rdram, ctx, item_label(rdram, fw(rdram, ctx, kItems), r), x, y, -800.0f, red, green, blue, 255,
                      rd32(rdram, kRowLabelScale));
        }
        DEDARA_CALL(0x801C90E2, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
        // Row 6 has no values. A set-up entry is six bytes long, so index 6 would read the first
        // byte of the next entry.
        if (fw(rdram, ctx, kIndex) == 6) continue;
        {
            const uint32_t r = fw(rdram, ctx, kIndex);
            // The byte is an index into the value texts, not the text itself. Row 3 of entry 2,
            // for example, is byte 15 of the table.
            const uint32_t v = rd8(rdram, kSetupEntryTable + 6 * fw(rdram, ctx, kEntry1) + r);
            const bool mine = rd8(rdram, kLayoutRow) == r;
            text_args(rdram, ctx, rd32(rdram, kSettingValueTexts + 4 * v), 40.0f, bits_float(fw(rdram, ctx, kY)), -800.0f,
                      mine ? 0 : 100, mine ? fw(rdram, ctx, kPulse) : 100, mine ? 0 : 100, 255, float_bits(0.5f));
        }
        DEDARA_CALL(0x801C90EA, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
        {
            const uint32_t r = fw(rdram, ctx, kIndex);
            const uint32_t v = rd8(rdram, kSetupEntryTable + 6 * fw(rdram, ctx, kEntry2) + r);
            const bool mine = rd8(rdram, kLayoutRow + 1) == r;
            text_args(rdram, ctx, rd32(rdram, kSettingValueTexts + 4 * v), 260.0f, bits_float(fw(rdram, ctx, kY)),
                      -800.0f, mine ? (fw(rdram, ctx, kPulse) ^ 0x3Fu) : 100, mine ? 0 : 100, mine ? 0 : 100, 255,
                      float_bits(0.5f));
        }
        DEDARA_CALL(0x801C90F2, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
        fset(rdram, ctx, kY, float_bits(bits_float(fw(rdram, ctx, kY)) - 50.0f));
    }
    close_frame(rdram, ctx);
}

void choice_dialog_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CA090, 0x801CA092, 0x801CA09A, 0x801CA0A2);
    open_frame(rdram, ctx);
    // The dialog's own display list is appended before the texts are drawn, so their commands come
    // after it.
    fe_append(rdram, fw(rdram, ctx, kListPointer), kG_DL, kDialogList);
    text_args(rdram, ctx, item_label(rdram, rd32(rdram, kPageItemLists + 4 * rd8(rdram, kMenuPage)), rd8(rdram, kMenuCursor)),
              0.0f, 80.0f, rdf(rdram, kDialogTitleZ), 192, 192, 192, 255, float_bits(1.0f));
    DEDARA_CALL(0x801CA092, kFeDrawText, fe_draw_text);
    matrices_used(rdram, ctx);
    // Both scales move before the options are drawn, so the loop shows this call's values. A
    // choice byte other than 0 or 1 sends both toward 0.5.
    step_scale(rdram, kDialogScales, rd8(rdram, kDialogChoice) == 0);
    step_scale(rdram, kDialogScales + 4, rd8(rdram, kDialogChoice) == 1);
    for (fset(rdram, ctx, kIndex, 0); fw(rdram, ctx, kIndex) < 2; fset(rdram, ctx, kIndex, fw(rdram, ctx, kIndex) + 1)) {
        {
            // Option 1 first, on the left.
            const bool first = fw(rdram, ctx, kIndex) == 0;
            // The scale words are indexed by option and not by pass, so pass 0 takes the one at
            // offset 4.
            const float k = rdf(rdram, kDialogScales + (first ? 4 : 0));
            // The scale also sets the colour: at 1.0 the option is pure red (255, 0, 0), at 0.5 it
            // is an even grey (127, 127, 127).
            const uint32_t red = u32(dedara::trunc_w_s(k * 255.0f));
            const uint32_t grey = u32(dedara::trunc_w_s(255.0f - k * 255.0f)) & 0xFFu;
            text_args(rdram, ctx, first ? kDialogOption1Text : kDialogOption0Text, first ? -60.0f : 60.0f,
                      first ? -30.0f : -25.0f, -600.0f, red, grey, grey, 255, float_bits(k));
        }
        // The branches differ just in the address passed, as the two draws have separate entries
        // in the prologue's list.
        if (fw(rdram, ctx, kIndex) == 0) {
            DEDARA_CALL(0x801CA09A, kFeDrawText, fe_draw_text);
        } else {
            DEDARA_CALL(0x801CA0A2, kFeDrawText, fe_draw_text);
        }
        matrices_used(rdram, ctx);
    }
    close_frame(rdram, ctx);
}

void fe_number_label(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CA540, 0x801CA542);
    open_frame(rdram, ctx);
    fset(rdram, ctx, kIndex, u32(ctx->a0) & 0xFFu);
    fset(rdram, ctx, kEntry1, u32(ctx->a1) & 0xFFu);
    // The copy brings in the fixed characters around the digits. It must come before the digit
    // writes, which it would otherwise overwrite.
    ctx->a0 = reg(kLabelBuffer);
    ctx->a1 = reg(kLabelTemplate);
    ctx->a2 = kLabelBufferSize;
    DEDARA_CALL(0x801CA542, boot_vram::kMemCopy, mem_copy);
    {
        const uint32_t n = fw(rdram, ctx, kIndex);
        const uint32_t w = rd8(rdram, kProfileWins + n), l = rd8(rdram, kProfileLosses + n);
        // Two digits per count, with a leading zero: 7 wins and 12 losses write 07 at offset 4 and
        // 12 at offset 13. Counts must stay below 100, as 100 would give a tens character past
        // '9'.
        wr8(rdram, kLabelBuffer + 4, '0' + w / 10);
        wr8(rdram, kLabelBuffer + 5, '0' + w % 10);
        wr8(rdram, kLabelBuffer + 13, '0' + l / 10);
        wr8(rdram, kLabelBuffer + 14, '0' + l % 10);
        const uint32_t mode = fw(rdram, ctx, kEntry1);
        // Mode 2 joins both halves with a comma. Other modes end the first half here; mode 0 then
        // returns the second half, from offset 8. The result points into the shared buffer, so it
        // must be used before the next label is built.
        wr8(rdram, kLabelBuffer + 6, mode == 2 ? ',' : 0);
        ctx->v0 = reg(mode == 0 ? kLabelBuffer + 8 : kLabelBuffer);
    }
    close_frame(rdram, ctx);
}

void profiles_panel_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CA654, 0x801CA656, 0x801CA65E, 0x801CA666, 0x801CA66E, 0x801CA676);
    open_frame(rdram, ctx);
    // The number text: '1', ':', NUL.
    wr8(rdram, FE_FRAME(kNumberText), '1');
    wr8(rdram, FE_FRAME(kNumberText) + 1, ':');
    wr8(rdram, FE_FRAME(kNumberText) + 2, 0);
    for (fset(rdram, ctx, kIndex, 0); fw(rdram, ctx, kIndex) < 8; fset(rdram, ctx, kIndex, fw(rdram, ctx, kIndex) + 1)) {
        {
            const uint32_t n = fw(rdram, ctx, kIndex);
            uint32_t colour = 0x3C3C3Cu;
            float name_scale = 1.0f;
            // The cursor is tested first, so its row is highlighted even when the profile has no
            // name. Of the other rows, those with a nonzero name word get the lighter grey.
            if (n == rd8(rdram, kMenuCursor)) {
                colour = 0xFFE682u;
                // The cursor's row passes a negative number in place of a scale, carrying the
                // character position: 0 gives -1.0 and 3 gives -4.0. It can't be mistaken for the
                // 1.0 of the other rows.
                name_scale = static_cast<float>(-1 - static_cast<int32_t>(rd8(rdram, kNameCharPos)));
            } else if (rd32(rdram, kProfileNames + 4 * n) != 0) {
                colour = 0x878787u;
            }
            fset(rdram, ctx, kPulse, colour);
            fset(rdram, ctx, kNameScale, float_bits(name_scale));
            fset(rdram, ctx, kY, float_bits(225.0f - 70.0f * static_cast<float>(n)));
            text_args(rdram, ctx, FE_FRAME(kNumberText), rdf(rdram, kProfileNumberX), bits_float(fw(rdram, ctx, kY)),
                      -1200.0f, colour >> 16, (colour >> 8) & 0xFFu, colour & 0xFFu, 255, rd32(rdram, kProfileTextScale));
        }
        DEDARA_CALL(0x801CA656, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
        text_args(rdram, ctx, kProfileNames + 4 * fw(rdram, ctx, kIndex), -400.0f, bits_float(fw(rdram, ctx, kY)), -1200.0f,
                  255, 255, 255, 255, fw(rdram, ctx, kNameScale));
        DEDARA_CALL(0x801CA65E, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
        ctx->a0 = reg(fw(rdram, ctx, kIndex));
        ctx->a1 = 2;
        // No matrices_used follows this call: v0 is the address of the label here, and adding it
        // would ruin the matrix count.
        DEDARA_CALL(0x801CA666, kFeNumberLabel, fe_number_label);
        {
            const uint32_t colour = fw(rdram, ctx, kPulse);
            text_args(rdram, ctx, u32(ctx->v0), 0.0f, bits_float(fw(rdram, ctx, kY)), -1200.0f, colour >> 16,
                      (colour >> 8) & 0xFFu, colour & 0xFFu, 255, rd32(rdram, kProfileTextScale));
        }
        DEDARA_CALL(0x801CA66E, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
        // Steps the digit in the frame's text, so the eight passes show 1 to 8. This must wait
        // until the pass has drawn its number.
        wr8(rdram, FE_FRAME(kNumberText), rd8(rdram, FE_FRAME(kNumberText)) + 1);
    }
    for (fset(rdram, ctx, kIndex, 0); fw(rdram, ctx, kIndex) < 5; fset(rdram, ctx, kIndex, fw(rdram, ctx, kIndex) + 1)) {
        {
            const uint32_t k = fw(rdram, ctx, kIndex);
            text_args(rdram, ctx, kProfileFooters[k], kFooterX[k], kFooterY[k], -1200.0f, 255, 255, 255, 255,
                      float_bits(0.5f));
        }
        DEDARA_CALL(0x801CA676, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
    }
    close_frame(rdram, ctx);
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C90C8, 1232, player_setups_panel_draw);
// The sizes in bytes make this range and the next two adjoin: 0x801CA090 plus 1200 is 0x801CA540,
// and that plus 276 is 0x801CA654.
DEDARA_REGISTER(kSectionFrontEnd, 0x801CA090, 1200, choice_dialog_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CA540, 276, fe_number_label);
DEDARA_REGISTER(kSectionFrontEnd, 0x801CA654, 1148, profiles_panel_draw);

}  // namespace bmk::translated
