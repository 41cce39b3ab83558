// The character selection screen's set-up and its operations on one side: confirming a
// character (a team member in team modes), random characters and teams, the colour kept
// valid and apart from the other side's, the grade of a side's character, and the series of
// computer opponents.
#include "translated/frontend/selection.h"

#include "frontend_kit.h"
#include "translated/boot/routines.h"
#include "translated/frontend/elements.h"
#include "translated/frontend/flame.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/random_helpers.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace frontend::selection;
using namespace ram_access;

namespace {

constexpr uint32_t kSeriesLength = 11;
// Stride between the two sides' rows in both the character lists and the pick order: side 1's
// entries begin 11 bytes after side 0's.
constexpr uint32_t kTeamSlots = 11;
constexpr uint32_t kFlameWarmUpSteps = 50;

// The side arrives as the low byte of a0, so higher bits are dropped. Callers pass 0 or 1, since
// expressions such as 1 - side index the other side.
uint32_t side_of(const DedaraContext* ctx) { return u32(ctx->a0) & 0xFFu; }

void set_team_mode_lock(uint8_t* rdram, uint32_t s) { wr8(rdram, kLockMask, rd8(rdram, kLockMask) | (1u << s)); }

// The colour step after the grade (v0) is known, with the side in the frame word 0x18 and the
// direction in 0x14. True when the computer's side must draw another colour.
bool colour_needs_cpu_change(uint8_t* rdram, const DedaraContext* ctx) {
    // The frame words are read relative to the caller's frame, so colour_choice_fix must have
    // stored them before calling this.
    const uint32_t s = rd32(rdram, FE_FRAME(0x18));
    const uint32_t o = 1 - s;
    uint32_t c = rd8(rdram, kSelectionColour + s);
    // Valid colours run from 0 to grade + 6: grade 0 allows 0 to 6, grade 3 allows 0 to 9. A
    // colour beyond that falls back to 0 before the comparison with the other side, so the
    // fallback can itself clash and be moved on.
    if (c >= u32(ctx->v0) + 7) {
        c = 0;
        wr8(rdram, kSelectionColour + s, 0);
    }
    // Colours may be equal as long as the two cursors stand on different characters.
    if (rd8(rdram, kSelectionColour + o) != c || rd8(rdram, kCursorItem) != rd8(rdram, kCursorItem + 1)) return false;
    // 2 - s is the control bit of the other side: 2 for side 0, 1 for side 1. If the computer has
    // that side, this side keeps its colour and the caller redraws the computer's.
    if ((rd8(rdram, kControlMode) & (2 - s)) != 0) return true;
    // One step is enough, because the result differs from c and stays under the limit of any
    // grade. Backwards, 0 becomes 6; forwards, 6 and anything above it become 0, so colour 8 also
    // goes to 0.
    if (static_cast<int32_t>(rd32(rdram, FE_FRAME(0x14))) < 0) {
        wr8(rdram, kSelectionColour + s, c == 0 ? 6 : c - 1);
    } else {
        wr8(rdram, kSelectionColour + s, c + 1 > 6 ? 0 : c + 1);
    }
    return false;
}

}  // namespace

// ---- the series of computer opponents ----

void series_reset(uint8_t* rdram, DedaraContext* ctx) {
    // The prologue names the function's own address and then the first address of each DEDARA_CALL
    // in the body. The two must agree when a call is added or removed.
    DEDARA_PROLOGUE(0x801B52A0, 0x801B52A2);
    ctx->sp -= 0x18;
    wr32(rdram, FE_FRAME(0x14), u32(ctx->ra));
    wr8(rdram, settings::kLadderPosition, 0);
    DEDARA_CALL(0x801B52A2, 0x801B5354, series_shuffle);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x14)));
    ctx->sp += 0x18;
}

// Rebuilds the order from the template, then mixes it within groups, so an opponent from places 0
// to 2 can never turn up in places 3 to 5. Starting from the template means that earlier shuffles
// leave no trace.
void series_shuffle(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5354, 0x801B5356, 0x801B535E);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
    ctx->a0 = reg(settings::kLadderOrder);
    ctx->a1 = reg(kSeriesTemplate);
    ctx->a2 = kSeriesLength;
    DEDARA_CALL(0x801B5356, boot_vram::kMemCopy, mem_copy);
    // Three groups of three; the last two opponents keep their places.
    for (wr32(rdram, FE_FRAME(0x18), 0); rd32(rdram, FE_FRAME(0x18)) < 9;
         wr32(rdram, FE_FRAME(0x18), rd32(rdram, FE_FRAME(0x18)) + 3)) {
        DEDARA_CALL(0x801B535E, 0x80032F20, random_quadratic);
        // One random number serves a whole group, shifted by four bits after each swap. With r =
        // 37 the partners are 37 % 3 = 1, 2 % 3 = 2 and 0 % 3 = 0, which turns A B C into B A C, B
        // C A and finally A C B.
        uint32_t r = u32(ctx->v0);
        const uint32_t g = rd32(rdram, FE_FRAME(0x18));
        for (uint32_t j = 0; j < 3; ++j) {
            const uint32_t a = settings::kLadderOrder + g + j;
            const uint32_t b = settings::kLadderOrder + g + r % 3;
            const uint32_t va = rd8(rdram, a);
            wr8(rdram, a, rd8(rdram, b));
            wr8(rdram, b, va);
            r >>= 4;
        }
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

// ---- operations on one side ----

void cursor_item_grade(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B52C4);
    const uint32_t s = side_of(ctx);
    const uint32_t t = rd8(rdram, kCursorItem + s);
    // Control bit s + 1 marks side s as the computer's. Such a side, or one on the hidden
    // character, gets grade 0 without its progress entry being read.
    if ((rd8(rdram, kControlMode) & (s + 1)) != 0 || t == kHiddenCharacter) {
        ctx->v0 = 0;
        return;
    }
    const uint32_t b = rd8(rdram, settings::kProgressEntries + settings::kProgressEntrySize * s + t);
    // The highest threshold is tested first: 60 fails 120 but passes 55, giving grade 2 and so
    // colours 0 to 8.
    ctx->v0 = b >= 120 ? 3 : b >= 55 ? 2 : b >= 5 ? 1 : 0;
}

void selection_confirm(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5418);
    const uint32_t s = side_of(ctx);
    const uint32_t m = rd8(rdram, kLockMask);
    // A locked side is left entirely alone, so a repeated confirmation neither adds a team member
    // nor moves the change stamp.
    if ((m & (1u << s)) != 0) return;
    if ((rd8(rdram, kSelector) & kTeamModeBit) == 0) {
        wr8(rdram, kLockMask, m | (1u << s));
        wr32(rdram, kChangeStamp, rd32(rdram, kPanelClock) + 1);
    } else {
        const uint32_t c = rd8(rdram, kTeamCount + s);
        // The target item is confirmed, not the cursor item.
        const uint32_t t = rd32(rdram, kTargetItem + 4 * s) & 0xFFu;
        // The count before this pick is the list index. The mask drops the 16 that
        // team_random_pick adds to a count.
        wr8(rdram, settings::kCharacterLists + kTeamSlots * s + (c & 15u), t);
        wr8(rdram, kTeamCount + s, c + 1);
        // The side locks on the pick that fills its list: with size 5, the fifth pick has c = 4
        // and 4 + 1 reaches 5.
        if (c + 1 >= rd8(rdram, settings::kCharacterListSizes + s)) {
            wr8(rdram, kLockMask, m | (1u << s));
            if (rd8(rdram, kControlMode) != 0) wr8(rdram, kCpuTeamAdjust, 1);
        }
        // Pick numbers start at 1 and are indexed by character, the reverse of the list above.
        wr8(rdram, kTeamPickOrder + kTeamSlots * s + t, c + 1);
    }
    // The value 2 means that nobody has confirmed yet. In team modes the first member picked
    // already counts, not the completed team.
    if (rd8(rdram, kFirstConfirmer) == 2) wr8(rdram, kFirstConfirmer, s);
}

// Fills a side's whole team at once and locks it; outside team modes it does nothing.
void team_random_pick(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B553C, 0x801B553E);
    if ((rd8(rdram, kSelector) & kTeamModeBit) == 0) return;
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
    {
        const uint32_t s = side_of(ctx);
        wr32(rdram, FE_FRAME(0x18), s);
        ctx->a0 = reg(settings::kCharacterLists + kTeamSlots * s);
        ctx->a1 = rd8(rdram, settings::kCharacterListSizes + s);
    }
    DEDARA_CALL(0x801B553E, kRandomPermutationFill, random_permutation_fill);
    const uint32_t side = rd32(rdram, FE_FRAME(0x18));
    set_team_mode_lock(rdram, side);
    // Tests the other side's control bit, so the adjustment is requested when the opponent is the
    // computer.
    if ((rd8(rdram, kControlMode) & (1u << (1 - side))) != 0) wr8(rdram, kCpuTeamAdjust, 1);
    // A random team of 5 is stored as 21, which differs from the 5 that picking by hand ends on,
    // while the low four bits still give the size.
    wr8(rdram, kTeamCount + side, rd8(rdram, settings::kCharacterListSizes + side) + 16);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

// Takes the side in a0 and the direction in a1, where a negative value steps backwards and zero or
// more steps forwards. Both go into the frame for colour_needs_cpu_change, and the grade call must
// come directly before it because the grade is read from v0.
void colour_choice_fix(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5608, 0x801B560A, 0x801B5612);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x18), side_of(ctx));
    wr32(rdram, FE_FRAME(0x14), u32(ctx->a1));
    DEDARA_CALL(0x801B560A, 0x801B52C4, cursor_item_grade);
    if (colour_needs_cpu_change(rdram, ctx)) {
        // The computer's side gives way, with one of the first six colours.
        do {
            DEDARA_CALL(0x801B5612, 0x80032F20, random_quadratic);
            // Colours 0 to 5 are valid at grade 0, so the computer's draw needs no grade check. At
            // most one of the six can equal this side's colour, and the loop draws again when it
            // does.
            wr8(rdram, kSelectionColour + 1 - rd32(rdram, FE_FRAME(0x18)), u32(ctx->v0) % 6);
        } while (rd8(rdram, kSelectionColour + rd32(rdram, FE_FRAME(0x18))) ==
                 rd8(rdram, kSelectionColour + 1 - rd32(rdram, FE_FRAME(0x18))));
    }
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

void selection_random_character(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B64E4, 0x801B64E6, 0x801B64EE);
    ctx->sp -= 0x20;
    wr32(rdram, FE_FRAME(0x1C), u32(ctx->ra));
    wr32(rdram, FE_FRAME(0x18), side_of(ctx));
    DEDARA_CALL(0x801B64E6, 0x80032F20, random_quadratic);
    {
        const uint32_t s = rd32(rdram, FE_FRAME(0x18));
        // The item count must already be set and not zero, as it is the divisor; menu_select_setup
        // stores at least 10 before it calls this.
        const uint32_t i = u32(ctx->v0) % rd8(rdram, kItemCount);
        wr32(rdram, kTargetItem + 4 * s, i);
        wr8(rdram, kMatchSetup + s, i);
        ctx->a0 = s;
        ctx->a1 = 0;
    }
    DEDARA_CALL(0x801B64EE, 0x801B5608, colour_choice_fix);
    const uint32_t side = rd32(rdram, FE_FRAME(0x18));
    wr32(rdram, kMoveDelay + 4 * side, 4);
    wr8(rdram, kRouletteState + side, 1);
    ctx->ra = reg(rd32(rdram, FE_FRAME(0x1C)));
    ctx->sp += 0x20;
}

// Returns the text packed into v0, first character in the top byte and zero bytes after it: 7
// gives 0x37000000 and 42 gives 0x34320000. The digits hold for 0 to 99.
void two_digit_text(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B658C);
    (void)rdram;
    const uint32_t n = u32(ctx->a0) & 0xFFu;
    ctx->v0 = n < 10 ? reg(('0' + n) << 24) : reg((('0' + n / 10) << 24) + (('0' + n % 10) << 16));
}

// ---- set-up of a selection screen ----

namespace {

constexpr int64_t kSetupFrame = 0x28;
constexpr uint32_t kSetupSide = 0x18;
constexpr uint32_t kSetupSelector = 0x1C;
constexpr uint32_t kSetupStep = 0x20;
constexpr uint32_t kSetupRa = 0x24;

// Gives the value kept in kSelector, which later code such as selection_confirm tests for the team
// mode bit. Selectors 8 and 64 become the same there.
uint32_t stored_selector(uint32_t selector) {
    if (selector == 1) return 2;
    if (selector == 8 || selector == 64) return 0x38;
    return selector;
}

// Folds selectors for the comparisons made during set-up. It differs from the stored form in that
// 8 and 64 both yield 8, not 0x38.
uint32_t effective_selector(uint32_t selector) {
    if (selector == 1) return 2;
    if (selector == 64) return 8;
    return selector;
}

// The panel shift, the computer's side with its series opponent; true when the starting side
// begins with a random character.
bool choose_computer_side(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t side = rd32(rdram, FE_FRAME(kSetupSide));
    const uint32_t e = effective_selector(rd32(rdram, FE_FRAME(kSetupSelector)));
    wr16(rdram, kPanelYShift, e == 5 ? static_cast<uint32_t>(-80) : 0);
    if (rd8(rdram, kSelector) == 3 || e == 5) {
        wr8(rdram, kControlMode, 0);
    } else {
        const uint32_t stage = rd8(rdram, settings::kLadderPosition);
        // 2 - side is the other side's control bit: starting side 0 gives 2, starting side 1 gives
        // 1.
        wr8(rdram, kControlMode, 2 - side);
        wr16(rdram, kSeriesRowScroll, 1190 - kItemSpacing * stage);
        // The opponent goes into the match set-up, from which menu_select_setup later loads the
        // cursor, target and scroll.
        wr8(rdram, kMatchSetup + 1 - side, rd8(rdram, settings::kLadderOrder + stage));
    }
    const uint32_t after = rd8(rdram, kRandomAfter);
    // A kRandomAfter of 0 turns this off. Effective selector 2 is excluded, as its starting side
    // has already been confirmed.
    return after != 0 && e != 2 && rd8(rdram, kSlotWins + side) >= after;
}

}  // namespace

// Takes the starting side in a0 and the selector in a1. The order matters: item count and resets
// first, then confirmation and the computer's side, then the cursors loaded from the resulting
// characters, and last the colours.
void menu_select_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4D50, 0x801B4D52, 0x801B4D5A, 0x801B4D62, 0x801B4D6A, 0x801B4D72, 0x801B4D7A,
                    0x801B4D82, 0x801B4D8A);
    ctx->sp -= kSetupFrame;
    wr32(rdram, FE_FRAME(kSetupRa), u32(ctx->ra));
    {
        const uint32_t p = u32(ctx->a0) & 0xFFu;
        const uint32_t q = 1 - p;
        const uint32_t selector = u32(ctx->a1) & 0xFFu;
        const uint32_t e = effective_selector(selector);
        wr32(rdram, FE_FRAME(kSetupSide), p);
        wr32(rdram, FE_FRAME(kSetupSelector), selector);

        if (rd32s(rdram, kSpecialMatchKind) == 2) wr32(rdram, kSpecialMatchKind, 0);
        // Tests the raw selector: 1 is handled like 2 elsewhere but does not advance the series.
        // The step comes before choose_computer_side reads the position.
        if (selector == 2) wr8(rdram, settings::kLadderPosition, rd8(rdram, settings::kLadderPosition) + 1);
        const uint32_t items =
            (selector == 6 || selector == 7 || selector == 64) ? 10 : 10 + rd8(rdram, settings::kHiddenCharacterFlag);
        wr8(rdram, kItemCount, items);
        for (uint32_t s = 0; s < 2; ++s) {
            // A character carried over from a longer list is replaced: index 10 on a ten-item
            // screen becomes 0.
            if (rd8(rdram, kMatchSetup + s) >= (items & 0xFFu)) wr8(rdram, kMatchSetup + s, 0);
        }
        wr8(rdram, kSelector, stored_selector(selector));
        wr32(rdram, kDeadline, rd32(rdram, kFeFrameCounter) + (e == 8 ? 2560 : 1280));
        // These resets must precede selection_random_character, which sets a delay of 4 and a
        // roulette state of 1 that would otherwise be lost.
        for (uint32_t s = 0; s < 2; ++s) {
            wrf(rdram, kRepeatTimer + 4 * s, 0.0f);
            wr32(rdram, kMoveDelay + 4 * s, 10);
            wr8(rdram, kRouletteState + s, 0);
        }
        // The two sides' values are interleaved per item, and only the starting side gets a lift
        // and spin, when the effective selector is 2.
        for (uint32_t i = 0; i < 11; ++i) {
            wr16(rdram, kLift + 4 * i + 2 * p, e == 2 ? 200 : 0);
            wr16(rdram, kLift + 4 * i + 2 * q, 0);
            wrf(rdram, kSpin + 8 * i + 4 * p, e == 2 ? 150.0f : 0.0f);
            wrf(rdram, kSpin + 8 * i + 4 * q, 0.0f);
        }
    }
    ctx->a0 = 0xFFFF;
    DEDARA_CALL(0x801B4D52, kFeFlagsClear, fe_flags_clear);
    ctx->a0 = 0x60;
    DEDARA_CALL(0x801B4D5A, kFeFlagsSet, fe_flags_set);
    ctx->a0 = 5;
    DEDARA_CALL(0x801B4D62, kFeSetMode, fe_set_mode);
    wr32(rdram, kFeDrawInterval, 1);
    // Must be cleared before the confirmation below, which returns at once for a side whose bit is
    // set.
    wr8(rdram, kLockMask, 0);
    if (rd8(rdram, kSelector) == 2) {
        ctx->a0 = rd32(rdram, FE_FRAME(kSetupSide));
        DEDARA_CALL(0x801B4D6A, 0x801B5418, selection_confirm);
        // Replaces the shorter deadline of 1280 set above, since the effective selector is 2 here
        // and not 8.
        wr32(rdram, kDeadline, rd32(rdram, kFeFrameCounter) + 2560);
    }
    if (choose_computer_side(rdram, ctx)) {
        ctx->a0 = rd32(rdram, FE_FRAME(kSetupSide));
        DEDARA_CALL(0x801B4D72, 0x801B64E4, selection_random_character);
    }
    {
        const uint32_t side = rd32(rdram, FE_FRAME(kSetupSide));
        // 255 stands for no side when the starting side has no wins.
        wr8(rdram, kStreakSide, rd8(rdram, kSlotWins + side) != 0 ? side : 255);
        wr32(rdram, kPanelClock, 0);
        wr32(rdram, kPanelMark, 0);
        wr32(rdram, kChangeStamp, 0);
        wr8(rdram, kFlameStepPeriod, 1);
        wr8(rdram, kFeFlameOn, 1);
        // The warm-up steps run with cooling at 255; 13 takes over once they are done.
        wr8(rdram, kFlameCooling, 255);
    }
    for (wr32(rdram, FE_FRAME(kSetupStep), 0); rd32(rdram, FE_FRAME(kSetupStep)) < kFlameWarmUpSteps;
         wr32(rdram, FE_FRAME(kSetupStep), rd32(rdram, FE_FRAME(kSetupStep)) + 1)) {
        DEDARA_CALL(0x801B4D7A, kFlameEffectStep, flame_effect_step);
    }
    wr8(rdram, kFlameCooling, 13);
    wr32(rdram, kFeFillBlue, 0);
    wr32(rdram, kFeFillGreen, 0);
    wr32(rdram, kFeFillRed, 0);
    {
        const uint32_t side = rd32(rdram, FE_FRAME(kSetupSide));
        wr16(rdram, kSlideOffset + 2 * (1 - side), 300);
        wr16(rdram, kSlideOffset + 2 * side, 0);
        wr8(rdram, settings::kCharacterListSizes + 0, 5);
        wr8(rdram, settings::kCharacterListSizes + 1, 5);
        // Set after the confirmation above, so that one is not remembered as the first.
        wr8(rdram, kFirstConfirmer, 2);
        wr8(rdram, kAnnounceState, 0);
        wr8(rdram, kAnnounceCount1, 0);
        // Runs after the series opponent and any random character are stored. Scroll, cursor and
        // target all come from the same index, so they agree from the start. Bytes 0 and 1 of the
        // match set-up hold the characters, 2 and 3 the colours.
        for (uint32_t s = 0; s < 2; ++s) {
            const uint32_t c = rd8(rdram, kMatchSetup + s);
            wr32(rdram, kScroll + 4 * s, kItemSpacing * c);
            wr8(rdram, kCursorItem + s, c);
            wr32(rdram, kTargetItem + 4 * s, c);
            wr8(rdram, kSelectionColour + s, rd8(rdram, kMatchSetup + 2 + s));
        }
    }
    // Both sides are checked now that both cursors and colours are loaded. If two players share a
    // character and colour 0, side 0 moves to 1 and side 1 then passes unchanged.
    ctx->a0 = 0;
    ctx->a1 = 0;
    DEDARA_CALL(0x801B4D82, 0x801B5608, colour_choice_fix);
    ctx->a0 = 1;
    ctx->a1 = 0;
    DEDARA_CALL(0x801B4D8A, 0x801B5608, colour_choice_fix);
    wr8(rdram, kButtonChoice + 0, 0);
    wr8(rdram, kButtonChoice + 1, 0);
    wr8(rdram, kTeamCount + 0, 0);
    wr8(rdram, kTeamCount + 1, 0);
    wr32(rdram, kPanelRecord + 0, 0);
    wr32(rdram, kPanelRecord + 4, 0);
    wr8(rdram, kCpuTeamAdjust, 0);
    wr32(rdram, kFeFrameState + kStateClearHeight, 479);
    ctx->ra = reg(rd32(rdram, FE_FRAME(kSetupRa)));
    ctx->sp += kSetupFrame;
}

// The addresses registered here must match those in the prologues and in the DEDARA_CALL lines
// that reach these functions.
DEDARA_REGISTER(kSectionFrontEnd, 0x801B4D50, dedara::kSizeToNext, menu_select_setup);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B52A0, dedara::kSizeToNext, series_reset);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B52C4, dedara::kSizeToNext, cursor_item_grade);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B5354, dedara::kSizeToNext, series_shuffle);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B5418, dedara::kSizeToNext, selection_confirm);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B553C, dedara::kSizeToNext, team_random_pick);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B5608, dedara::kSizeToNext, colour_choice_fix);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B64E4, dedara::kSizeToNext, selection_random_character);
DEDARA_REGISTER(kSectionFrontEnd, 0x801B658C, dedara::kSizeToNext, two_digit_text);

}  // namespace bmk::translated
