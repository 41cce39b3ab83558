// The results screen's drawing: the records pages with their page clock, and the continue
// countdown with its fading digit.
#include "frontend_kit.h"
#include "translated/frontend/drawers.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace settings;
using namespace ram_access;

namespace {

constexpr uint32_t kCountdownCaption = 0x80292C14u;
constexpr uint32_t kCountdownDigitScale = 0x80292C40u;  // float
// kPlayerPageTime is the same 640 that records_page_next adds for a player's step. Here it caps
// the remaining wait, so the two values belong together.
constexpr uint32_t kPageTime = 160, kPlayerPageTime = 640;
constexpr uint32_t kOpaque = 255;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }
// Address of the next unused matrix. A matrix takes 64 bytes, so a count of 3 gives the pool's
// start plus 192.
uint32_t first_free_matrix(const uint8_t* rdram) { return rd32(rdram, kFeMatrixPool) + 64 * rd32(rdram, kFeMatrixCount); }
// Adds the number that fe_draw_text left in v0, so it has to run before another call replaces v0.
// Without it the next text would be given the same matrices as the last one.
void matrices_used(uint8_t* rdram, const DedaraContext* ctx) {
    wr32(rdram, kFeMatrixCount, rd32(rdram, kFeMatrixCount) + u32(ctx->v0));
}

// continue_countdown_draw's frame.
constexpr uint32_t kCountFrame = 0x40;
// The words from 0x10 to 0x28 carry outgoing arguments, so the frame's own values begin above
// them. kCountText needs two bytes, the digit and its closing zero.
constexpr uint32_t kCountList = 0x2C, kCountPlace = 0x30, kCountGrey = 0x34, kCountText = 0x38, kCountRa = 0x3C;

// Sets the arguments of fe_draw_text except the word at 0x28, which the caller must add. The place
// is read back as signed, so -1, 0 and 1 give x = -218, 0 and 218. The three words from 0x18 take
// one common value, which keeps the colour between black and white.
void white_text(uint8_t* rdram, DedaraContext* ctx, uint32_t text, float y, uint32_t grey) {
    ctx->a0 = reg(fw(rdram, ctx, kCountList));
    ctx->a1 = reg(first_free_matrix(rdram));
    ctx->a2 = reg(text);
    ctx->a3 = reg(float_bits(static_cast<float>(static_cast<int32_t>(fw(rdram, ctx, kCountPlace)) * 218)));
    fset(rdram, ctx, 0x10, float_bits(y));
    fset(rdram, ctx, 0x14, float_bits(-500.0f));
    for (uint32_t k = 0; k < 3; ++k) fset(rdram, ctx, 0x18 + 4 * k, grey);
    fset(rdram, ctx, 0x24, kOpaque);
}

}  // namespace

void func_801C1754(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C1754, 0x801C1756, 0x801C175E, 0x801C1766);
    ctx->sp -= 0x20;
    fset(rdram, ctx, 0x18, u32(ctx->ra));
    fset(rdram, ctx, 0x10, u32(ctx->a0));
    fset(rdram, ctx, 0x14, u32(ctx->a1));
    // The test is unsigned, so a time past the deadline is at least 1. records_page_next therefore
    // gets a nonzero a0, takes its clock branch and sets the deadline to this time plus 160.
    if (rd32(rdram, kRecordsPageDeadline) < u32(ctx->a1)) {
        ctx->a0 = ctx->a1;
        DEDARA_CALL(0x801C1756, kRecordsPageNext, records_page_next);
    }
    // At time 1000, a deadline of 1100 that a player's step raised to 1740 is cut back to 1640, so
    // repeated steps can't pile up waiting time. The time is read from the frame because the call
    // above may have changed a1.
    if (fw(rdram, ctx, 0x14) + kPlayerPageTime < rd32(rdram, kRecordsPageDeadline)) {
        wr32(rdram, kRecordsPageDeadline, fw(rdram, ctx, 0x14) + kPlayerPageTime);
    }
    ctx->a0 = reg(fw(rdram, ctx, 0x10));
    DEDARA_CALL(0x801C175E, kFeElementMatrices, fe_element_matrices);
    ctx->a0 = reg(fw(rdram, ctx, 0x10));
    ctx->a1 = reg(rd32(rdram, kFeMatrixPool));
    ctx->a2 = reg(rd32(rdram, kRecordsPage));
    DEDARA_CALL(0x801C1766, kRecordsPageDraw, records_page_draw);
    wr8(rdram, kFeFlameOn, 0);
    ctx->ra = reg(fw(rdram, ctx, 0x18));
    ctx->sp += 0x20;
}

namespace {

// func_801C2404's frame: the outgoing words at 0x10-0x18, then its own.
constexpr uint32_t kFaceFrame = 0x30;
constexpr uint32_t kFaceList = 0x20, kFaceSetup = 0x24, kFaceSide = 0x28, kFaceRa = 0x2C;

// The arguments of a side's panels: list cell, place and controller k (side k + 1).
void countdown_args(uint8_t* rdram, DedaraContext* ctx, int32_t place, uint32_t k) {
    // a1 is left alone: continue_countdown_draw takes its input from a0, a2 and a3.
    ctx->a0 = reg(fw(rdram, ctx, kFaceList));
    ctx->a2 = place;
    ctx->a3 = reg(k);
}
// Controller k selects both byte k of the set-up block and the 8-byte pending entry k, whose two
// words go on the stack with k behind them.
void name_panel_args(uint8_t* rdram, DedaraContext* ctx, int32_t place, uint32_t k) {
    ctx->a0 = reg(fw(rdram, ctx, kFaceList));
    ctx->a2 = reg(rd8(rdram, fw(rdram, ctx, kFaceSetup) + k));
    ctx->a3 = place;
    fset(rdram, ctx, 0x10, rd32(rdram, kPendingRecords + 8 * k));
    fset(rdram, ctx, 0x14, rd32(rdram, kPendingRecords + 8 * k + 4));
    fset(rdram, ctx, 0x18, k);
}
// The pending records are a 64-bit mask in two words; a bit in either half means a name is still
// to be entered.
bool pending(const uint8_t* rdram, uint32_t k) {
    return (rd32(rdram, kPendingRecords + 8 * k) | rd32(rdram, kPendingRecords + 8 * k + 4)) != 0;
}
void stats_args(uint8_t* rdram, DedaraContext* ctx, int32_t column) {
    ctx->a0 = reg(fw(rdram, ctx, kFaceList));
    ctx->a2 = reg(fw(rdram, ctx, kFaceSetup));
    ctx->a3 = column;
}
uint32_t loser(const uint8_t* rdram) { return rd8(rdram, kResultsLoserMask); }
// The losing side's half: side 1 left, side 2 right.
int32_t loser_place(const uint8_t* rdram) { return 2 * static_cast<int32_t>(loser(rdram)) - 3; }
// Controller 0 left, controller 1 right.
int32_t half_of(uint32_t k) { return k == 0 ? -1 : 1; }

}  // namespace

// The results face: against the computer one centred panel (the winner's statistics, or
// the loser's name entry or countdown); between humans the loser's panel in its half and
// the statistics in the other, or each side's own panel when neither won.
void func_801C2404(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C2404, 0x801C2406, 0x801C240E, 0x801C2416, 0x801C241E, 0x801C2426, 0x801C242E,
                    0x801C2436, 0x801C243E, 0x801C2446);
    ctx->sp -= kFaceFrame;
    fset(rdram, ctx, kFaceRa, u32(ctx->ra));
    fset(rdram, ctx, kFaceList, u32(ctx->a0));
    fset(rdram, ctx, kFaceSetup, u32(ctx->a2));
    DEDARA_CALL(0x801C2406, kFeElementMatrices, fe_element_matrices);
    if (rd8(rdram, kControlMode) != 0) {
        if (rd8(rdram, kResultsWinnerMask) != 0) {
            stats_args(rdram, ctx, 0);
            DEDARA_CALL(0x801C240E, kRecordSlotStatsDraw, record_slot_stats_draw);
        } else if (loser(rdram) == 0 || (rd8(rdram, kResultsDoneMask) & loser(rdram)) != 0) {
            // Without a loser, controller 0 is passed instead of 0 - 1. A loser mask of 2 gives
            // controller 1, though against the computer the countdown reads counter 0 for either.
            countdown_args(rdram, ctx, 0, loser(rdram) == 0 ? 0 : loser(rdram) - 1);
            DEDARA_CALL(0x801C2416, kContinueCountdownDraw, continue_countdown_draw);
        } else {
            name_panel_args(rdram, ctx, 0, loser(rdram) - 1);
            DEDARA_CALL(0x801C241E, kNameEntryPanelDraw, name_entry_panel_draw);
        }
    } else if (loser(rdram) == 0 && rd8(rdram, kResultsWinnerMask) == 0) {
        // The side is counted in the frame, not in a local, because the body makes calls and the
        // count must outlast them.
        for (fset(rdram, ctx, kFaceSide, 0); fw(rdram, ctx, kFaceSide) < 2;
             fset(rdram, ctx, kFaceSide, fw(rdram, ctx, kFaceSide) + 1)) {
            // A side that is done shows its countdown unless the exit code is 2. A side that isn't
            // done shows the name panel only if it has records pending, and otherwise stays empty.
            if ((rd8(rdram, kResultsDoneMask) >> fw(rdram, ctx, kFaceSide) & 1) != 0) {
                if (rd8(rdram, kFightExitCode) != 2) {
                    countdown_args(rdram, ctx, half_of(fw(rdram, ctx, kFaceSide)), fw(rdram, ctx, kFaceSide));
                    DEDARA_CALL(0x801C2426, kContinueCountdownDraw, continue_countdown_draw);
                }
            } else if (pending(rdram, fw(rdram, ctx, kFaceSide))) {
                name_panel_args(rdram, ctx, half_of(fw(rdram, ctx, kFaceSide)), fw(rdram, ctx, kFaceSide));
                DEDARA_CALL(0x801C242E, kNameEntryPanelDraw, name_entry_panel_draw);
            }
        }
    } else {
        // A loser mask other than 1 or 2 names no side: nothing is drawn for it.
        if (loser(rdram) == 1 || loser(rdram) == 2) {
            if ((rd8(rdram, kResultsDoneMask) & loser(rdram)) != 0) {
                countdown_args(rdram, ctx, loser_place(rdram), loser(rdram) - 1);
                DEDARA_CALL(0x801C2436, kContinueCountdownDraw, continue_countdown_draw);
            } else {
                name_panel_args(rdram, ctx, loser_place(rdram), loser(rdram) - 1);
                DEDARA_CALL(0x801C243E, kNameEntryPanelDraw, name_entry_panel_draw);
            }
        }
        // This is loser_place with the sign turned: loser 1 puts the statistics at 1, loser 2 at
        // -1, so the two panels don't share a half.
        stats_args(rdram, ctx, 3 - 2 * static_cast<int32_t>(loser(rdram)));
        DEDARA_CALL(0x801C2446, kRecordSlotStatsDraw, record_slot_stats_draw);
    }
    ctx->ra = reg(fw(rdram, ctx, kFaceRa));
    ctx->sp += kFaceFrame;
}

// Draws the caption and then the digit of one counter. The counter holds 100 steps per digit: 734
// shows 7, with 34 steps left in it. The slot is chosen as func_801C0C8C chooses it, 0 against the
// computer and the controller's own otherwise.
void continue_countdown_draw(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C21C0, 0x801C21C2, 0x801C21CA);
    ctx->sp -= kCountFrame;
    fset(rdram, ctx, kCountRa, u32(ctx->ra));
    fset(rdram, ctx, kCountList, u32(ctx->a0));
    fset(rdram, ctx, kCountPlace, u32(ctx->a2));
    {
        const uint32_t s = rd8(rdram, kControlMode) != 0 ? 0 : u32(ctx->a3);
        const int32_t v = rd32s(rdram, kContinueCounter + 4 * s);
        const int32_t c = v % 100;
        // The remainder c falls from 99 to 0 while a digit is shown. Times 4, the grey starts at
        // 12 (c = 99), reaches 252 at c = 76, holds there down to c = 25 and sinks to 0 at c = 0,
        // so a digit changes while it is dark.
        const int32_t g = c <= 25 ? c * 255 / 100 : c <= 76 ? 63 : 255 - c * 255 / 100;
        fset(rdram, ctx, kCountGrey, static_cast<uint32_t>(4 * g));
        wr8(rdram, FE_FRAME(kCountText), static_cast<uint32_t>('0' + v / 100) & 0xFFu);
        wr8(rdram, FE_FRAME(kCountText) + 1, 0);
        white_text(rdram, ctx, kCountdownCaption, 75.0f, kOpaque);
        fset(rdram, ctx, 0x28, float_bits(0.75f));
    }
    DEDARA_CALL(0x801C21C2, kFeDrawText, fe_draw_text);
    matrices_used(rdram, ctx);
    // The free matrix is looked up again here, after matrices_used has counted the caption's. The
    // digit's string lies in this frame, so the frame must stay open until the draw returns.
    white_text(rdram, ctx, FE_FRAME(kCountText), 0.0f, fw(rdram, ctx, kCountGrey));
    fset(rdram, ctx, 0x28, rd32(rdram, kCountdownDigitScale));
    DEDARA_CALL(0x801C21CA, kFeDrawText, fe_draw_text);
    matrices_used(rdram, ctx);
    ctx->ra = reg(fw(rdram, ctx, kCountRa));
    ctx->sp += kCountFrame;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C1754, dedara::kSizeToNext, func_801C1754);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C21C0, dedara::kSizeToNext, continue_countdown_draw);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C2404, dedara::kSizeToNext, func_801C2404);

}  // namespace bmk::translated
