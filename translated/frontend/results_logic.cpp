// The results screen's logic for one controller: the three-letter name for the records it
// set (with the save once the last name is in), the continue countdown, the winner's
// acknowledgement, and with nothing to settle the records pages stepped by the players.
#include "frontend_kit.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/results.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// Controller button bits. The groups below are tested as one mask, so a single button of a group
// is enough.
constexpr uint32_t kStart = 0x1000u, kDown = 0x0400u, kUp = 0x0800u, kLeft = 0x0200u, kRight = 0x0100u;
constexpr uint32_t kSelectButtons = 0xC00Fu;    // A, B and the C buttons
constexpr uint32_t kHurryButtons = 0xC80Fu;     // the same and up
// The select buttons and Start. Up, which kHurryButtons includes, is not among them.
constexpr uint32_t kAcknowledge = 0xD00Fu;      // the same and Start
constexpr uint32_t kPageForward = 0x2800u;      // Z or up
// Result states: 4 when nothing is left to settle and nobody continues, 5 or 6 when controller 0
// or 1 continues. kContinuePlayer holds the controller plus 1, so 4 plus that byte gives the same
// 5 or 6.
constexpr uint32_t kFinished = 4, kContinueBase = 5;
// The cursor counts eight steps to a cell: rows 0 to 4 and columns 0 to 5 end at 32 and 40. That
// makes 30 cells, 0 to 25 for the letters and 26 to 29 for the ones named below.
constexpr uint32_t kLastRow = 32, kLastCol = 40;
constexpr uint32_t kBackCell = 27, kDotCell = 28, kSpaceCell = 26, kEndCell = 29;
constexpr uint32_t kNameLetters = 3;
constexpr uint32_t kSaveCommand = 9;
// Ten digits of 100 steps each. The first step is taken in the call that sets this value, so the
// digit shown begins at 9.
constexpr int32_t kCountdownStart = 1000;
constexpr uint32_t kCountdownOpen = 376, kCountdownDigit = 410, kCountdownOut = 375;
constexpr uint32_t kFadeTop = 32767, kFadeStep = 350, kVolumeEvent = 8;
constexpr int32_t kPageTime = 160, kPlayerPageTime = 640, kPageCount = 14;

// The frame: the controller, the input word's high half, the button word, the state, the
// new state, the return address.
constexpr uint32_t kFrameSize = 0x30;
constexpr uint32_t kPad = 0x18, kHigh = 0x1C, kButtons = 0x20, kState = 0x24, kNew = 0x28, kRa = 0x2C;

uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, FE_FRAME(off)); }
void fset(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { wr32(rdram, FE_FRAME(off), v); }

// True on the first call with a button of the mask down. The mask is compared as a whole: with A
// still held, pressing B is not new for kSelectButtons. It relies on the previous word that
// func_801C0C8C stores at its end.
bool newly(const uint8_t* rdram, const DedaraContext* ctx, uint32_t mask) {
    const uint32_t i = fw(rdram, ctx, kPad);
    return (fw(rdram, ctx, kButtons) & mask) != 0 && (rd32(rdram, kFePadPrevious + 8 * i + 4) & mask) == 0;
}
// Sets the controller's bit, which func_801C2404 reads to draw the countdown instead of the name
// panel. Setting it again changes nothing.
void mark_done(uint8_t* rdram, uint32_t i) { wr8(rdram, kResultsDoneMask, rd8(rdram, kResultsDoneMask) | (1u << i)); }
bool against_computer(const uint8_t* rdram) { return rd8(rdram, kControlMode) != 0; }
void sound_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t sound, uint32_t ref) {
    ctx->a0 = reg(rd32(rdram, kSoundBankPtr));
    ctx->a1 = sound;
    ctx->a2 = reg(ref);
}

// The name cursor's move for one frame: held directions step an eighth of a cell, released
// ones glide on to the next whole cell in the last direction.
void cursor_move(uint8_t* rdram, uint32_t i, uint32_t buttons) {
    // Rows and columns are handled apart, so diagonal moves work. Bit 0 of the direction means
    // down and bit 1 means right; a cleared bit means up or left.
    int32_t r = rd32s(rdram, kNameCursorRow + 4 * i);
    int32_t c = rd32s(rdram, kNameCursorCol + 4 * i);
    uint32_t dir = rd8(rdram, kNameCursorDir + i);
    if ((buttons & kUp) != 0) {
        r = r - 1 < 0 ? 0 : r - 1;
        dir &= ~1u;
    }
    if ((buttons & kDown) != 0) {
        r = r + 1 > static_cast<int32_t>(kLastRow) ? static_cast<int32_t>(kLastRow) : r + 1;
        // Reached with neither up nor down held. With the last direction down, row 13 glides over
        // 14 and 15 to 16 and stops there. Both ends, 0 and 32, are whole cells, so gliding can't
        // leave the grid.
        dir |= 1u;
    } else if ((buttons & kUp) == 0 && r % 8 != 0) {
        r += (dir & 1u) != 0 ? 1 : -1;
    }
    if ((buttons & kLeft) != 0) {
        c = c - 1 < 0 ? 0 : c - 1;
        dir &= ~2u;
    }
    if ((buttons & kRight) != 0) {
        c = c + 1 > static_cast<int32_t>(kLastCol) ? static_cast<int32_t>(kLastCol) : c + 1;
        dir |= 2u;
    } else if ((buttons & kLeft) == 0 && c % 8 != 0) {
        c += (dir & 2u) != 0 ? 1 : -1;
    }
    wr32(rdram, kNameCursorRow + 4 * i, static_cast<uint32_t>(r));
    wr32(rdram, kNameCursorCol + 4 * i, static_cast<uint32_t>(c));
    wr8(rdram, kNameCursorDir + i, dir);
}

// Everything of the name entry before the confirmation: the move, the preview of the cell
// under the cursor and the choice; true when the name is confirmed in this call.
bool name_step(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t i = fw(rdram, ctx, kPad);
    const int32_t r = rd32s(rdram, kNameCursorRow + 4 * i);
    const int32_t c = rd32s(rdram, kNameCursorCol + 4 * i);
    // Taken from the position before this call's move. Row 17 and column 25 give 6 * 2 + 3 = 15,
    // the letter P. The preview and the choice below both use this cell.
    const int32_t cell = 6 * (r / 8) + c / 8;
    const uint32_t p = rd8(rdram, kNameLetterPos + i);
    cursor_move(rdram, i, fw(rdram, ctx, kButtons));
    // A name keeps three letters: nothing is previewed past the third.
    if (p < kNameLetters && cell >= 0 && cell != static_cast<int32_t>(kEndCell)) {
        uint32_t ch = '.';
        if (cell < static_cast<int32_t>(kSpaceCell)) ch = 'A' + static_cast<uint32_t>(cell);
        else if (cell == static_cast<int32_t>(kSpaceCell)) ch = ' ';
        if (cell <= static_cast<int32_t>(kDotCell)) wr8(rdram, kEntryName + 4 * i + p, ch);
    }
    if (newly(rdram, ctx, kSelectButtons)) {
        if (cell == static_cast<int32_t>(kBackCell)) {
            wr8(rdram, kNameLetterPos + i, p == 0 ? 0 : p - 1);
        } else if (cell == static_cast<int32_t>(kEndCell)) {
            // Choosing the end cell acts as a press of Start. The bit goes into the frame's button
            // word, so newly sees it below and the word stored for the next call contains it.
            fset(rdram, ctx, kButtons, fw(rdram, ctx, kButtons) | kStart);
        } else {
            // The preview has already written the letter, so choosing it only moves the position
            // on. The third letter (p = 2, next = 3) confirms the name in the same call.
            const uint32_t next = p + 1 > kNameLetters ? kNameLetters : p + 1;
            wr8(rdram, kNameLetterPos + i, next);
            if (next == kNameLetters) fset(rdram, ctx, kButtons, fw(rdram, ctx, kButtons) | kStart);
        }
    }
    if (newly(rdram, ctx, kStart)) return true;
    // The timer has no controller index: while both players enter names, each one's call takes a
    // step from it. When it falls below 2 the name is taken as it stands.
    if (rd32s(rdram, kNameEntryTimer) < 2) return true;
    wr32(rdram, kNameEntryTimer, rd32(rdram, kNameEntryTimer) - 1);
    return false;
}

}  // namespace

// One step for controller a0 with its buttons in a3; the new state comes back in v0. Bits 0 and 1
// of the state stand for name entry, 3 and 4 for the countdown, 5 and 6 for the winner, each pair
// by controller. Values needed after a call are kept in the frame, and the short blocks keep
// locals out of the way of the jumps.
void func_801C0C8C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0C8C, 0x801C0C8E, 0x801C0C96, 0x801C0C9E, 0x801C0CA6, 0x801C0CAE, 0x801C0CB6, 0x801C0CBE,
                    0x801C0CC6, 0x801C0CCE, 0x801C0CD6, 0x801C0CDE);
    ctx->sp -= kFrameSize;
    fset(rdram, ctx, kRa, u32(ctx->ra));
    fset(rdram, ctx, kPad, u32(ctx->a0));
    fset(rdram, ctx, kHigh, u32(ctx->a2));
    fset(rdram, ctx, kButtons, u32(ctx->a3));
    // The state is the fifth argument, at 0x10 in the caller's frame, and sp has already moved
    // down by kFrameSize.
    fset(rdram, ctx, kState, rd32(rdram, FE_FRAME(kFrameSize + 0x10)) & 0xFFu);
    // Paths that don't settle anything leave this word alone and so return the state unchanged.
    fset(rdram, ctx, kNew, fw(rdram, ctx, kState));
    // The level is shared, so each controller's call raises it by 350. As the scene's sound gets
    // the rest up to the top, a level going from 0 to 350 posts 32417.
    if (rd16(rdram, kResultsFadeLevel) < kFadeTop) {
        wr16(rdram, kResultsFadeLevel, rd16(rdram, kResultsFadeLevel) + kFadeStep);
        if (rd32(rdram, kSceneSoundRef) != 0) {
            ctx->a0 = reg(rd32(rdram, kSceneSoundRef));
            ctx->a1 = kVolumeEvent;
            ctx->a2 = reg(kFadeTop - rd16(rdram, kResultsFadeLevel));
            DEDARA_CALL_VRAM(0x801C0C8E, mainloop::callee::kSoundEventPost);
        }
    }
    {
        const uint32_t i = fw(rdram, ctx, kPad);
        const uint32_t state = fw(rdram, ctx, kState);
        // The order of the tests sets the order of the stages: with state 0x09, controller 0
        // enters its name first and comes to the countdown once bit 0 is gone.
        if ((state & (1u << i)) != 0) goto name_entry;
        if ((state & (8u << i)) != 0) goto countdown;
        if ((state & (32u << i)) != 0) goto winner;
        // Only the other controller still has something to settle, so this one is marked done and
        // the state is kept.
        if (state != 0) {
            mark_done(rdram, i);
            goto out;
        }
        goto pages;
    }

name_entry:
    if (!name_step(rdram, ctx)) goto out;
    {
        const uint32_t i = fw(rdram, ctx, kPad);
        ctx->a0 = reg(rd32(rdram, kEntryName + 4 * i));
        ctx->a2 = reg(rd32(rdram, settings::kPendingRecords + 8 * i));
        ctx->a3 = reg(rd32(rdram, settings::kPendingRecords + 8 * i + 4));
    }
    DEDARA_CALL(0x801C0C96, kRecordsNameApply, records_name_apply);
    {
        const uint32_t i = fw(rdram, ctx, kPad);
        mark_done(rdram, i);
        wr32(rdram, settings::kLastEntryNames + 4 * i, rd32(rdram, kEntryName + 4 * i));
        uint32_t next = fw(rdram, ctx, kState) & ~(1u << i);
        if (next == 0) next = kFinished;
        fset(rdram, ctx, kNew, next);
        // The save waits for both names. From state 3, the first confirmation leaves 2 and sends
        // nothing; the second leaves 0, which becomes 4, and sends the command.
        if ((next & 3u) != 0) goto out;  // the other controller still enters its name
        ctx->a0 = reg(kSaveQueue);
        ctx->a1 = kSaveCommand;
        ctx->a2 = 1;
    }
    DEDARA_CALL_VRAM(0x801C0C9E, kMesgSend);
    goto out;

countdown:
    {
        const uint32_t i = fw(rdram, ctx, kPad);
        // Against the computer both controllers share counter 0; between humans each has its own.
        const uint32_t s = against_computer(rdram) ? 0 : i;
        mark_done(rdram, i);
        // A counter at or below zero isn't running yet: it is loaded and the opening sound played.
        // A running one goes straight to the count.
        if (rd32s(rdram, kContinueCounter + 4 * s) > 0) goto count;
        wr32(rdram, kContinueCounter + 4 * s, kCountdownStart);
        sound_arguments(rdram, ctx, kCountdownOpen, kResultsSoundRef);
    }
    DEDARA_CALL_VRAM(0x801C0CA6, kSoundPlay);
    // Stores the first digit in advance. The count below goes from 1000 to 999, or to 994 when
    // hurried, and still matches 9, so no digit sound follows the opening one.
    wr8(rdram, kContinueDigit + (against_computer(rdram) ? 0 : fw(rdram, ctx, kPad)), 9);
count:
    {
        const uint32_t s = against_computer(rdram) ? 0 : fw(rdram, ctx, kPad);
        int32_t counter = rd32s(rdram, kContinueCounter + 4 * s);
        // Held buttons count here, not just new presses: a hurried call takes 6 steps instead of
        // 1.
        if ((fw(rdram, ctx, kButtons) & kHurryButtons) != 0) counter -= 5;
        counter -= 1;
        wr32(rdram, kContinueCounter + 4 * s, static_cast<uint32_t>(counter));
        // The sound plays only when the hundreds change, as from 700 to 699.
        if (static_cast<uint32_t>(counter / 100) == rd8(rdram, kContinueDigit + s)) goto counted;
        sound_arguments(rdram, ctx, kCountdownDigit, kCountdownSoundRefs + 4 * s);
    }
    DEDARA_CALL_VRAM(0x801C0CAE, kSoundPlay);
    {
        const uint32_t s = against_computer(rdram) ? 0 : fw(rdram, ctx, kPad);
        wr8(rdram, kContinueDigit + s, static_cast<uint32_t>(rd32s(rdram, kContinueCounter + 4 * s) / 100) & 0xFFu);
    }
counted:
    {
        const uint32_t i = fw(rdram, ctx, kPad);
        const uint32_t s = against_computer(rdram) ? 0 : i;
        if (rd32s(rdram, kContinueCounter + 4 * s) > 0) goto continue_press;
        // The countdown has run out: this controller's bit goes, and an empty state becomes 4.
        uint32_t next = fw(rdram, ctx, kState) & ~(8u << i);
        if (next == 0) next = kFinished;
        fset(rdram, ctx, kNew, next);
        if (!against_computer(rdram)) goto continue_press;
        sound_arguments(rdram, ctx, kCountdownOut, kResultsSoundRef);
    }
    DEDARA_CALL_VRAM(0x801C0CB6, kSoundPlay);
    {
        // Against the computer both countdown bits go, since they share the one counter. 0xE7 is
        // everything but 8 and 16.
        uint32_t next = fw(rdram, ctx, kState) & 0xE7u;
        if (next == 0) next = kFinished;
        fset(rdram, ctx, kNew, next);
    }
continue_press:
    // Also reached in the call in which the counter runs out, so a Start in that call still
    // continues and replaces the result set above.
    if (newly(rdram, ctx, kStart)) {
        const uint32_t i = fw(rdram, ctx, kPad);
        wr8(rdram, kContinuePlayer, i + 1);
        // If the winner still has to acknowledge, the choice waits in kContinuePlayer: from state
        // 0x48, Start by controller 0 leaves 0x40, and the winner's branch later returns 4 + 1 =
        // 5.
        fset(rdram, ctx, kNew, (fw(rdram, ctx, kState) & 0xE7u) == 0 ? kContinueBase + i : fw(rdram, ctx, kNew) & 0xE7u);
    }
    goto out;

winner:
    {
        const uint32_t i = fw(rdram, ctx, kPad);
        const uint32_t bit = 32u << i;
        if (fw(rdram, ctx, kState) == bit) mark_done(rdram, i);
        if (!newly(rdram, ctx, kAcknowledge)) {
            if (!against_computer(rdram)) goto out;
            // Against the computer the wait also ends by itself, 5 a call: 12, 7, 2, and the next
            // call goes on. Between humans only a press ends it.
            if (rd32s(rdram, kWinnerWaitTimer) > 4) {
                wr32(rdram, kWinnerWaitTimer, rd32(rdram, kWinnerWaitTimer) - 5);
                goto out;
            }
        }
        uint32_t next = fw(rdram, ctx, kState) & ~bit;
        if (next == 0) next = kFinished + rd8(rdram, kContinuePlayer);
        fset(rdram, ctx, kNew, next & 0xFFu);
        goto out;
    }

pages:
    {
        const uint32_t other = fw(rdram, ctx, kPad) ^ 1u;
        const uint32_t other_previous = rd32(rdram, kFePadPrevious + 8 * other + 4);
        // The step is skipped if the other controller's last stored word already has one of these
        // buttons, so two players pressing together don't turn two pages.
        if (!newly(rdram, ctx, kPageForward) || (other_previous & kPageForward) != 0) goto page_back;
        ctx->a0 = 0;
    }
    DEDARA_CALL(0x801C0CBE, kRecordsPageNext, records_page_next);
page_back:
    {
        const uint32_t other = fw(rdram, ctx, kPad) ^ 1u;
        const uint32_t other_previous = rd32(rdram, kFePadPrevious + 8 * other + 4);
        if (!newly(rdram, ctx, kDown) || (other_previous & kDown) != 0) goto page_start;
    }
    DEDARA_CALL(0x801C0CC6, kRecordsPagePrev, records_page_prev);
page_start:
    if (newly(rdram, ctx, kStart)) {
        // These are the same three calls that records_page_next makes after the last page; here
        // the page also goes back to 0.
        ctx->a0 = 0;
        DEDARA_CALL(0x801C0CCE, kFeSetMode, fe_set_mode);
        ctx->a0 = 0xFFFF;
        DEDARA_CALL(0x801C0CD6, kFeFlagsClear, fe_flags_clear);
        ctx->a0 = 16;
        DEDARA_CALL(0x801C0CDE, kFeFlagsSet, fe_flags_set);
        wr32(rdram, kRecordsPage, 0);
    }
    fset(rdram, ctx, kNew, 0);

out:
    {
        const uint32_t i = fw(rdram, ctx, kPad);
        // The branches all meet here. The words must be stored after the last use of newly, or a
        // press would be compared with itself and not count as new.
        wr32(rdram, kFePadPrevious + 8 * i, fw(rdram, ctx, kHigh));
        wr32(rdram, kFePadPrevious + 8 * i + 4, fw(rdram, ctx, kButtons));
    }
    ctx->v0 = fw(rdram, ctx, kNew) & 0xFFu;
    ctx->ra = reg(fw(rdram, ctx, kRa));
    ctx->sp += kFrameSize;
}

// Goes one page on. A nonzero a0 is the current time, and the page then lasts 160 from it; zero
// means a player's step, which adds 640 to the deadline already set. Going past page 13 leaves the
// records pages.
void records_page_next(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0BD8, 0x801C0BDA, 0x801C0BE2, 0x801C0BEA);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    if (u32(ctx->a0) != 0) {
        wr32(rdram, kRecordsPageDeadline, u32(ctx->a0) + kPageTime);
    } else {
        wr32(rdram, kRecordsPageDeadline, rd32(rdram, kRecordsPageDeadline) + kPlayerPageTime);
    }
    if (rd32(rdram, kRecordsPageDeadline) == static_cast<uint32_t>(kPageTime)) goto out;
    wr32(rdram, kRecordsPage, rd32(rdram, kRecordsPage) + 1);
    if (rd32s(rdram, kRecordsPage) < kPageCount) goto out;
    ctx->a0 = 0;
    DEDARA_CALL(0x801C0BDA, kFeSetMode, fe_set_mode);
    ctx->a0 = 0xFFFF;
    DEDARA_CALL(0x801C0BE2, kFeFlagsClear, fe_flags_clear);
    ctx->a0 = 16;
    DEDARA_CALL(0x801C0BEA, kFeFlagsSet, fe_flags_set);
out:
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

void records_page_prev(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C0C5C);
    const int32_t page = rd32s(rdram, kRecordsPage);
    // Steps back with a wrap: page 5 becomes 4, page 0 becomes 13. The deadline is then set to a
    // fixed 160, not counted from the current time.
    wr32(rdram, kRecordsPage, page <= 0 ? static_cast<uint32_t>(kPageCount - 1) : static_cast<uint32_t>(page - 1));
    wr32(rdram, kRecordsPageDeadline, kPageTime);
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801C0BD8, dedara::kSizeToNext, records_page_next);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0C5C, dedara::kSizeToNext, records_page_prev);
DEDARA_REGISTER(kSectionFrontEnd, 0x801C0C8C, dedara::kSizeToNext, func_801C0C8C);

}  // namespace bmk::translated
