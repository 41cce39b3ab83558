// The menu pages screen's drawing: the page's background elements and title, the headers of
// the options, load and Controller Pak pages, the set-ups and profiles panels, the row lists
// of the other pages with their values, dimmed tiers and page 0's scrolling, and the dialog.
#include "dedara/kit.h"
#include "frontend_kit.h"
#include "translated/frontend/drawers.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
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

constexpr uint32_t kLabelScaleStart = 0x80295458u;  // float
constexpr uint32_t kListPulseRate = 0x80295460u;    // double
constexpr uint32_t kTitleZ = 0x80295468u;           // float
constexpr uint32_t kSubtitle = 0x802952FCu;
constexpr uint32_t kSubtitleY = 0x8029546Cu, kSubtitleScale = 0x80295470u;
constexpr uint32_t kFreeSpaceTemplate = 0x80295310u;  // 36 bytes
constexpr uint32_t kFreeSpaceScale = 0x80295474u;
constexpr uint32_t kPakLine2 = 0x80295334u, kPakLine2Y = 0x80295478u, kPakLine2Scale = 0x8029547Cu;
constexpr uint32_t kPakLine3 = 0x80295354u, kPakLine3Y = 0x80295480u, kPakLine3Scale = 0x80295484u;
constexpr uint32_t kPakLine4 = 0x80295368u;
constexpr uint32_t kTierMarker = 0x80295388u, kTierMarkerScale = 0x80295494u;
constexpr uint32_t kClosingScaleStep = 0x80295488u;  // double
constexpr uint32_t kCentredScale = 0x80295490u;      // float
constexpr uint32_t kZeroValueText = 0x80292310u;
constexpr uint32_t kLoadRowPlain = 0x8029234Cu, kLoadRowPakFull = 0x80292354u;
// A byte per page: its item count (page 5's is the last).
constexpr uint32_t kPageItemCounts = kPakPageItemCount - kPakPage;
constexpr uint32_t kPageValueX = 0x80292618u;
constexpr uint32_t kPageTitles = 0x80292630u;
constexpr uint32_t kSetScissor = 0xED000154u, kScissorBox = 0x00A005C8u;
constexpr uint32_t kTierHeader = 255;
constexpr uint32_t kNumericKinds = 33;
constexpr float kRowStep = 48.0f;

// The frame: the text call's stack arguments at 0x10-0x28, then the frame's values.
constexpr int64_t kFrame = 0x98;
// Values that must outlive a call sit in these slots and are read again after it. Two slots change
// meaning within a row: kColour holds the label's colour and later a flag for a pending value
// text, and kValueText holds two colour bytes, not an address.
constexpr uint32_t kListPointer = 0x30, kState = 0x34, kRow = 0x38, kBaseY = 0x3C, kPulse = 0x40, kDim = 0x44,
                   kTarget = 0x48, kBottom = 0x4C, kTier = 0x50, kScale = 0x54, kX = 0x58, kColour = 0x5C,
                   kVisible = 0x60, kValueText = 0x64, kFrameRa = 0x68, kBuffer = 0x6C;  // 36 bytes

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
float ff(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return bits_float(fw(rdram, ctx, off)); }
void fset(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
void fsetf(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, float v) { fset(rdram, ctx, off, float_bits(v)); }

uint32_t page(const uint8_t* rdram) { return rd8(rdram, kMenuPage); }
// The tier is signed but kept as a byte, so it has to be sign-extended on reading: a stored 0xFE
// is -2, not 254.
int32_t tier(const uint8_t* rdram, const DedaraContext* ctx) { return static_cast<int8_t>(fw(rdram, ctx, kTier) & 0xFFu); }
float scroll(const uint8_t* rdram) { return rdf(rdram, kListScroll); }
// A row's kind is one byte: 0 is an action row without a value, 1 to 32 a row whose value texts
// are listed in its record, 33 to 254 a row with a number, and 255 a tier header.
uint32_t row_kind(const uint8_t* rdram, uint32_t row) { return rd8(rdram, rd32(rdram, kPageKindLists + 4 * page(rdram)) + row); }
// The page's item list holds one record pointer per row. A record's first word is the label's
// address; the words after it serve the value's text.
uint32_t row_record(const uint8_t* rdram, uint32_t row) {
    return rd32(rdram, rd32(rdram, kPageItemLists + 4 * page(rdram)) + 4 * row);
}

// The arguments of a text call: the frame's next free matrix, the text, its place, colour
// (packed 0xRRGGBB) and scale.
void text_args(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float x, float y, uint32_t colour,
               uint32_t scale_bits) {
    const uint32_t state = fw(rdram, ctx, kState);
    ctx->a0 = reg(fw(rdram, ctx, kListPointer));
    ctx->a1 = reg(rd32(rdram, state + kStateMatrixArea) + 64u * rd32(rdram, kFeMatrixCount));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(x));
    fsetf(rdram, ctx, 0x10, y);
    fsetf(rdram, ctx, 0x14, -800.0f);
    // Red is not masked here. A colour that still carries the flag in bit 24 would give 0x1FF for
    // a red of 0xFF, so the caller clears the flag first.
    fset(rdram, ctx, 0x18, colour >> 16);
    fset(rdram, ctx, 0x1C, (colour >> 8) & 0xFFu);
    fset(rdram, ctx, 0x20, colour & 0xFFu);
    fset(rdram, ctx, 0x24, 255);
    fset(rdram, ctx, 0x28, scale_bits);
}
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu); }
uint32_t grey(uint32_t v) { return rgb(v, v, v); }
// Adds the number of matrices the draw call returned in v0. It must follow the call directly,
// before another call replaces v0, or the next text would be given matrices that are already in
// use.
void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}

// The row's y on the screen.
float row_y(const uint8_t* rdram, const DedaraContext* ctx) { return ff(rdram, ctx, kBaseY) - scroll(rdram); }

}  // namespace

// Takes the display list pointer in a0 and the frame's state in a1. Besides drawing, it leaves
// results that menu_pages_logic reads on its next call: the tiers of the cursor's row and of the
// row below, and the Controller Pak page's item count. It also moves page 0's scroll.
void menu_pages_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801CAAD0, 0x801CAAD2, 0x801CAADA, 0x801CAAE2, 0x801CAAEA, 0x801CAAF2, 0x801CAAFA, 0x801CAB02,
                    0x801CAB0A, 0x801CAB12, 0x801CAB1A, 0x801CAB22, 0x801CAB2A, 0x801CAB32, 0x801CAB3A, 0x801CAB42,
                    0x801CAB4A, 0x801CAB52, 0x801CAB5A, 0x801CAB62);
    ctx->sp -= kFrame;
    fset(rdram, ctx, kFrameRa, u32(ctx->ra));
    fset(rdram, ctx, kListPointer, u32(ctx->a0));
    fset(rdram, ctx, kState, u32(ctx->a1));
    fset(rdram, ctx, kBaseY, rd32(rdram, kPageRowStarts + 4 * page(rdram)));
    fset(rdram, ctx, kScale, rd32(rdram, kLabelScaleStart));
    fset(rdram, ctx, kDim, 0);
    fsetf(rdram, ctx, kTarget, 0.0f);
    fsetf(rdram, ctx, kBottom, 0.0f);
    // Each tier header except a closing one adds 1, so the rows after the third header are tier 0
    // and those after the fourth are tier 1. At progress level 0, the first three groups are
    // therefore open.
    fset(rdram, ctx, kTier, static_cast<uint32_t>(-3));
    {
        const double t = static_cast<double>(rd32(rdram, fw(rdram, ctx, kState) + kStateCounter));
        ctx->fpr[12].f = static_cast<float>(t * rdd(rdram, kListPulseRate) * 5.0);
    }
    DEDARA_CALL(0x801CAAD2, mainloop::callee::kSinF, sin_f);
    // The sine swings the brightness between 129 and 255, so it fits in a colour byte without
    // wrapping.
    fset(rdram, ctx, kPulse, u32(dedara::trunc_w_s(192.0f + 63.0f * ctx->fpr[0].f)));
    // Both tiers go back to 0 on each draw and are set again when the row loop meets the cursor.
    // The set-ups and profiles pages have no row loop and leave them at 0.
    wr8(rdram, kCursorTier, 0);
    wr8(rdram, kNextRowTier, rd8(rdram, kCursorTier));
    if (page(rdram) == kPakPage) {
        const uint32_t state = fw(rdram, ctx, kState);
        // The Controller Pak page takes its matrices from a separate pool picked by the state's
        // parity word. This has to come before the first matrix address is worked out, since every
        // later one is built on this pointer.
        wr32(rdram, state + kStateMatrixArea, kTitleImageWork + kPakPagePoolSize * rd32(rdram, state + kStateParity));
    }
    DEDARA_CALL(0x801CAADA, kSettingsValidate, settings_validate);
    if (page(rdram) == 1) {
        // Swaps the record of page 1's first row. The same flag decides in menu_pages_logic
        // whether that row loads or opens the Controller Pak page, so label and action stay in
        // step.
        wr32(rdram, rd32(rdram, kPageItemLists + 4), rd8(rdram, saves::kPakFullFlag) != 0 ? kLoadRowPakFull : kLoadRowPlain);
        // A fixed brightness stops the cursor row and the subtitle from pulsing while the dialog
        // is open.
        if (rd8(rdram, kDialogOpen) != 0) fset(rdram, ctx, kPulse, 128);
    } else if (page(rdram) == kPakPage) {
        // Copied on each draw, so the list follows a new count of the notes without the page being
        // entered again.
        wr8(rdram, kPakPageItemCount, rd8(rdram, saves::kPakNoteCount));
    }
    ctx->a0 = reg(fw(rdram, ctx, kListPointer));
    DEDARA_CALL(0x801CAAE2, kFeElementMatrices, fe_element_matrices);
    ctx->a0 = reg(fw(rdram, ctx, kListPointer));
    ctx->a1 = 1000;
    ctx->a2 = reg(static_cast<uint32_t>(-250));
    ctx->a3 = reg(static_cast<uint32_t>(-600));
    fset(rdram, ctx, 0x10, rd32(rdram, fw(rdram, ctx, kState) + kStateCounter));
    DEDARA_CALL(0x801CAAEA, kFeElementTransform, fe_element_transform);
    {
        const uint32_t state = fw(rdram, ctx, kState);
        ctx->a0 = reg(fw(rdram, ctx, kListPointer));
        ctx->a1 = reg(rd32(rdram, state + kStateMatrixArea) + 64u * rd32(rdram, kFeMatrixCount));
        ctx->a2 = reg(rd32(rdram, kPageTitles + 4 * page(rdram)));
        ctx->a3 = reg(float_bits(0.0f));
        // The title's call has another argument order than text_args: no colour is passed, and the
        // word after z is 1.0.
        fsetf(rdram, ctx, 0x10, 300.0f);
        fset(rdram, ctx, 0x14, rd32(rdram, kTitleZ));
        fsetf(rdram, ctx, 0x18, 1.0f);
    }
    DEDARA_CALL(0x801CAAF2, kFeDrawTextModels, fe_draw_text_models);
    matrices_used(rdram, ctx);
    if (page(rdram) < 2) {
        text_args(rdram, ctx, kSubtitle, 0.0f, rdf(rdram, kSubtitleY), grey(fw(rdram, ctx, kPulse)),
                  rd32(rdram, kSubtitleScale));
        DEDARA_CALL(0x801CAAFA, kFeDrawText, fe_draw_text);
        matrices_used(rdram, ctx);
        {
            const uint32_t state = fw(rdram, ctx, kState);
            ctx->a0 = reg(fw(rdram, ctx, kListPointer));
            ctx->a1 = reg(rd32(rdram, state + kStateMatrixArea) + 64u * rd32(rdram, kFeMatrixCount));
            ctx->a2 = reg(float_bits(0.0f));
            ctx->a3 = reg(float_bits(-450.0f));
        }
        DEDARA_CALL(0x801CAB02, kPakMessageDraw, pak_message_draw);
        matrices_used(rdram, ctx);
    }
    if (page(rdram) == kPakPage) {
        // The 36 bytes are copied to the frame because the number is put into the copy; the
        // template itself is not passed on.
        for (uint32_t k = 0; k < 36; k += 4) wr32(rdram, FE_FRAME(kBuffer + k), rd32(rdram, kFreeSpaceTemplate + k));
        ctx->a0 = reg(FE_FRAME(kBuffer));
        ctx->a1 = reg(rd32(rdram, saves::kPakFreePages));
        DEDARA_CALL(0x801CAB0A, kPakDecimalText, pak_decimal_text);
        text_args(rdram, ctx, FE_FRAME(kBuffer), 0.0f, -213.0f, 0xFFFFFFu, rd32(rdram, kFreeSpaceScale));
        DEDARA_CALL(0x801CAB12, kFeDrawText, fe_draw_text);
        matrices_used(rdram, ctx);
        text_args(rdram, ctx, kPakLine2, 0.0f, rdf(rdram, kPakLine2Y), 0xFFFFFFu, rd32(rdram, kPakLine2Scale));
        DEDARA_CALL(0x801CAB1A, kFeDrawText, fe_draw_text);
        matrices_used(rdram, ctx);
        text_args(rdram, ctx, kPakLine3, 0.0f, rdf(rdram, kPakLine3Y), grey(fw(rdram, ctx, kPulse)),
                  rd32(rdram, kPakLine3Scale));
        DEDARA_CALL(0x801CAB22, kFeDrawText, fe_draw_text);
        matrices_used(rdram, ctx);
        text_args(rdram, ctx, kPakLine4, -440.0f, 240.0f, 0xFFFFFFu, float_bits(0.5f));
        DEDARA_CALL(0x801CAB2A, kFeTextDraw3d, fe_text_draw_3d);
        matrices_used(rdram, ctx);
    }
    if (page(rdram) == 3) {
        ctx->a0 = reg(fw(rdram, ctx, kListPointer));
        ctx->a1 = reg(fw(rdram, ctx, kState));
        DEDARA_CALL(0x801CAB32, kPlayerSetupsPanelDraw, player_setups_panel_draw);
    } else if (page(rdram) == 4) {
        ctx->a0 = reg(fw(rdram, ctx, kListPointer));
        ctx->a1 = reg(fw(rdram, ctx, kState));
        DEDARA_CALL(0x801CAB3A, kProfilesPanelDraw, profiles_panel_draw);
    } else {
        // The scissor goes into the display list ahead of the rows and after the title and
        // headers, so it applies to the scrolling text and not to what was drawn above it.
        fe_append(rdram, fw(rdram, ctx, kListPointer), kSetScissor, kScissorBox);
        // The loop has no step of its own: the row number is in the frame and is raised at the
        // foot of the body. A count of 0 skips the body, leaving target and bottom at 0.
        for (fset(rdram, ctx, kRow, 0); fw(rdram, ctx, kRow) < rd8(rdram, kPageItemCounts + page(rdram));) {
            {
                // Dim test, visibility, colours and the row's form.
                const uint32_t i = fw(rdram, ctx, kRow), p = page(rdram), n = rd8(rdram, kPageItemCounts + p);
                const int32_t level = static_cast<int32_t>(rd8(rdram, kProgressLevel));
                // Once set, the dim flag stays set for the remaining rows, since the tier never
                // falls within a list. The test comes before a header raises the tier, so the
                // header of the first locked tier is still drawn bright.
                if (level < tier(rdram, ctx)) fset(rdram, ctx, kDim, 1);
                const uint32_t dim = fw(rdram, ctx, kDim);
                const float y = row_y(rdram, ctx);
                // Tested with the base before this row's own shifts below. Rows out of range still
                // run through the body, because they count the tiers and move the base for the
                // rows after them.
                const bool visible = y < 260.0f && y > -250.0f;
                fset(rdram, ctx, kVisible, visible ? 1 : 0);
                // Dimming halves the colours: 90 becomes 45 and 150 becomes 75. The cursor's row
                // replaces them, dimmed or not.
                uint32_t r = 90u >> dim, g = 90u >> dim, b = 150u >> dim, v = 90u >> dim;
                if (i == rd8(rdram, kMenuCursor)) {
                    r = 255;
                    g = 255;
                    b = 0;
                    v = fw(rdram, ctx, kPulse);
                }
                const uint32_t k = row_kind(rdram, i);
                if (k == 0) {
                    r = v;
                    // The byte wraps on purpose of the colour: under the cursor 255 + 1 gives 0,
                    // so an action label pulses in pure red, while elsewhere 90 becomes 91 and
                    // stays grey.
                    g = (g + 1) & 0xFFu;
                }
                // The value's red and green, kept with the label's colour.
                fset(rdram, ctx, kValueText, (v << 8) | g);
                bool centred;
                if (p == 1) {
                    centred = true;
                } else if (p == kPakPage) {
                    centred = false;
                    fsetf(rdram, ctx, kScale, 0.5f);
                    // Together with the step of 48 at the foot of the loop this leaves 23 between
                    // notes: from a start of S the rows are drawn at S + 25, S + 2, S - 21 and so
                    // on.
                    fsetf(rdram, ctx, kBaseY, ff(rdram, ctx, kBaseY) + 25.0f);
                } else {
                    // On page 0 the tier headers alone are centred, since i < n holds for each
                    // row; on the remaining pages the last row is centred as well.
                    centred = !(k != kTierHeader && (p == 0 ? i < n : i + 1 < n));
                }
                if (!centred) {
                    fsetf(rdram, ctx, kX, p == kPakPage ? -450.0f : -440.0f);
                    // Bit 24 lies above the packed colour and marks a left-aligned row; the test
                    // after this block uses it to choose the draw routine.
                    fset(rdram, ctx, kColour, rgb(r, g, g) | 0x01000000u);  // drawn by fe_text_draw_3d
                } else {
                    fsetf(rdram, ctx, kX, 0.0f);
                    uint32_t colour = rgb(r, g, g);
                    // The closing row is the last one, or on page 0 the fourth from the end: with
                    // 20 rows that is row 16. On page 0 this branch is reached when that row is a
                    // header, which then neither gets a marker nor raises the tier.
                    if (i + 1 == n - (p == 0 ? 3u : 0u)) {
                        fsetf(rdram, ctx, kBaseY, ff(rdram, ctx, kBaseY) - kRowStep);
                        // The scale slot is not reset per row, so the left-aligned rows that
                        // follow on page 0 inherit the enlarged scale, just as those after other
                        // headers inherit the centred scale.
                        fsetf(rdram, ctx, kScale,
                              static_cast<float>(rdd(rdram, kClosingScaleStep) + static_cast<double>(ff(rdram, ctx, kScale))));
                        colour = rgb(r, g, b);
                    } else {
                        fset(rdram, ctx, kScale, rd32(rdram, kCentredScale));
                        if (k == kTierHeader) {
                            colour = rgb(r, g, b);
                            // With the normal step this puts a header 96 below the row before it,
                            // setting the tiers apart.
                            fsetf(rdram, ctx, kBaseY, ff(rdram, ctx, kBaseY) - kRowStep);
                        }
                    }
                    fset(rdram, ctx, kColour, colour);
                }
            }
            if (fw(rdram, ctx, kColour) >> 24 != 0) {
                if (fw(rdram, ctx, kVisible) != 0) {
                    text_args(rdram, ctx, rd32(rdram, row_record(rdram, fw(rdram, ctx, kRow))), ff(rdram, ctx, kX),
                              row_y(rdram, ctx), fw(rdram, ctx, kColour) & 0xFFFFFFu, fw(rdram, ctx, kScale));
                    DEDARA_CALL(0x801CAB42, kFeTextDraw3d, fe_text_draw_3d);
                    matrices_used(rdram, ctx);
                }
            } else {
                {
                    const uint32_t i = fw(rdram, ctx, kRow), n = rd8(rdram, kPageItemCounts + page(rdram));
                    const bool closing = i + 1 == n - (page(rdram) == 0 ? 3u : 0u);
                    // A tier header's marker beside it, and the header's label moved left.
                    ctx->a2 = 0;
                    if (!closing && row_kind(rdram, i) == kTierHeader &&
                        tier(rdram, ctx) == static_cast<int32_t>(rd8(rdram, kProgressLevel)) &&
                        fw(rdram, ctx, kVisible) != 0) {
                        text_args(rdram, ctx, kTierMarker, 200.0f, row_y(rdram, ctx), fw(rdram, ctx, kColour),
                                  rd32(rdram, kTierMarkerScale));
                        fsetf(rdram, ctx, kX, -200.0f);
                    }
                }
                if (ctx->a2 == reg(kTierMarker)) {
                    DEDARA_CALL(0x801CAB4A, kFeDrawText, fe_draw_text);
                    matrices_used(rdram, ctx);
                }
                {
                    const uint32_t i = fw(rdram, ctx, kRow), n = rd8(rdram, kPageItemCounts + page(rdram));
                    const bool closing = i + 1 == n - (page(rdram) == 0 ? 3u : 0u);
                    // Raised after the marker test and the colours, so the new tier counts from
                    // the next row on.
                    if (!closing && row_kind(rdram, i) == kTierHeader) fset(rdram, ctx, kTier, u32(tier(rdram, ctx) + 1) & 0xFFu);
                }
                if (fw(rdram, ctx, kVisible) != 0) {
                    text_args(rdram, ctx, rd32(rdram, row_record(rdram, fw(rdram, ctx, kRow))), ff(rdram, ctx, kX),
                              row_y(rdram, ctx), fw(rdram, ctx, kColour), fw(rdram, ctx, kScale));
                    DEDARA_CALL(0x801CAB52, kFeDrawText, fe_draw_text);
                    matrices_used(rdram, ctx);
                }
            }
            {
                // The value's text; numeric rows write their buffer whether drawn or not.
                const uint32_t i = fw(rdram, ctx, kRow), k = row_kind(rdram, i);
                // From here the slot is a flag: 1 means that the value's arguments are ready for
                // the call below.
                fset(rdram, ctx, kColour, 0);
                if (k >= 1 && k < kTierHeader) {
                    const uint32_t record = row_record(rdram, i);
                    const uint32_t w = rd8(rdram, rd32(rdram, kPageValueLists + 4 * page(rdram)) + i);
                    uint32_t text;
                    if (k < kNumericKinds) {
                        // The value indexes the words after the label: value 2 takes its text from
                        // record + 12.
                        text = rd32(rdram, record + 4 + 4 * w);
                    } else if (w == 0) {
                        text = kZeroValueText;
                    } else {
                        // Word 2 keeps the address of the row's text buffer and is copied to word
                        // 1. The number is written as a single digit, so it has to be 1 to 9. Byte
                        // 5 becomes S for a plural or 0 to end the text: 1 ends it there, 3 gets
                        // the S.
                        wr32(rdram, record + 4, rd32(rdram, record + 8));
                        text = rd32(rdram, record + 4);
                        wr8(rdram, text, '0' + w);
                        wr8(rdram, text + 5, w >= 2 ? 'S' : 0);
                    }
                    const uint32_t vg = fw(rdram, ctx, kValueText);
                    // Under the cursor green and blue wrap from 255 to 0, so the value pulses in
                    // red beside a white label; on other rows it is 90, 91, 91.
                    const uint32_t v = (vg >> 8) & 0xFFu, g = ((vg & 0xFFu) + 1) & 0xFFu;
                    // Rows of a locked tier show their label without a value.
                    if (fw(rdram, ctx, kVisible) != 0 && fw(rdram, ctx, kDim) == 0) {
                        text_args(rdram, ctx, text, rdf(rdram, kPageValueX + 4 * page(rdram)), row_y(rdram, ctx),
                                  rgb(v, g, g), fw(rdram, ctx, kScale));
                        fset(rdram, ctx, kColour, 1);
                    }
                }
            }
            if (fw(rdram, ctx, kColour) != 0) {
                DEDARA_CALL(0x801CAB5A, kFeTextDraw3d, fe_text_draw_3d);
                matrices_used(rdram, ctx);
            }
            {
                const uint32_t i = fw(rdram, ctx, kRow);
                const int32_t t = tier(rdram, ctx);
                if (i == rd8(rdram, kMenuCursor)) {
                    fset(rdram, ctx, kTarget, fw(rdram, ctx, kBaseY));
                    wr8(rdram, kCursorTier, u32(t) & 0xFFu);
                    // When a header comes next, the row behind it belongs to the next tier.
                    // menu_pages_logic checks this before it moves the cursor down.
                    wr8(rdram, kNextRowTier, u32(row_kind(rdram, i + 1) == kTierHeader ? t + 1 : t) & 0xFFu);
                }
                // Keeps the base of the last row whose tier is at most one above the progress
                // level. At level 0 the scroll can reach tier 1 but not tier 2.
                if (static_cast<int32_t>(rd8(rdram, kProgressLevel)) >= t - 1) fset(rdram, ctx, kBottom, fw(rdram, ctx, kBaseY));
                fsetf(rdram, ctx, kBaseY, ff(rdram, ctx, kBaseY) - kRowStep);
                fset(rdram, ctx, kRow, i + 1);
            }
        }
        if (page(rdram) == 0) {
            const float target = ff(rdram, ctx, kTarget);
            float c = scroll(rdram);
            // The scroll closes in by 16 a draw and lands exactly on the target once within 15, so
            // it cannot swing around it. At the target, the cursor's row is drawn at y 0.
            if (c > target + 15.0f) {
                c = c - 16.0f;
            } else if (c < target - 15.0f) {
                c = c + 16.0f;
            } else {
                c = target;
            }
            wrf(rdram, kListScroll, c);
            if (c > 0.0f) wrf(rdram, kListScroll, 0.0f);
            // The lower limit puts the last reachable row at y -200: with a bottom of -600 the
            // scroll stops at -400. Being tested last, it prevails over the limit of 0 above.
            const float low = 200.0f + ff(rdram, ctx, kBottom);
            if (low > scroll(rdram)) wrf(rdram, kListScroll, low);
        }
    }
    // Added to the display list after everything else, so the dialog is drawn over the page.
    if (rd8(rdram, kDialogOpen) != 0) {
        ctx->a0 = reg(fw(rdram, ctx, kListPointer));
        ctx->a1 = reg(fw(rdram, ctx, kState));
        DEDARA_CALL(0x801CAB62, kChoiceDialogDraw, choice_dialog_draw);
    }
    ctx->ra = reg(fw(rdram, ctx, kFrameRa));
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801CAAD0, 3184, menu_pages_draw);

}  // namespace bmk::translated
