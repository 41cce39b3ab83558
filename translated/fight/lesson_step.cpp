// The start of each lesson phase (both fighters and the guide figure put back in place, the
// lesson record read, the CPU scripts handed out) and the guide figure's per-frame handler.
#include <cstdio>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/lesson.h"

namespace bmk::translated {

using namespace fight;
using namespace lesson_ram;
using ai_ram::kActionHold;
using ai_ram::kLessonIdleScript;
using anim_ram::kLessonReaction;
using anim_ram::kLessonLinesShown;
using collision_ram::kLessonHitSeen;
using collision_ram::kLessonMoveCode;
namespace c = fight_callee;
namespace cc = control_callee;
using lesson_callee::kInputRingMask;

namespace {

constexpr uint32_t kRingScrollStart = 0x1800u;
constexpr uint32_t kClockStart = 0x60090000u;
// Stored as one 32-bit word at `kObjHealth`, so it fills two neighbouring halfwords with 0x7800
// each: the 16-bit health and the halfword after it.
constexpr uint32_t kBothHealths = 0x78007800u;
constexpr uint32_t kPhaseMark = 0xC0u;
constexpr uint32_t kGuideHandler = 61u;
constexpr uint32_t kGuideHeight = 0x3800u;
constexpr uint32_t kGuideFacing = 2u;
constexpr uint32_t kGuideSpeed = 200u;
constexpr uint32_t kGuideDemo = 126u;
constexpr uint32_t kGuideAttempt = 128u;
constexpr uint32_t kDemoHeight = 0x80000u;
constexpr uint32_t kHoldDemo = 0x4000u;         // `action_hold` 64, `lesson_list_complete` 0
constexpr uint32_t kHoldAttempt = 0x0400u;      // `action_hold` 4
constexpr uint32_t kModelAngles = 0x80u;
constexpr uint32_t kCpuControl = 0x80u;
constexpr uint32_t kLineEnd = 0xFFu;
constexpr uint32_t kTextFrom = 20u;
constexpr uint32_t kNoAlternatives = 10u;
constexpr uint32_t kKindCountsHits = 0x10u;
constexpr uint32_t kKindOneWord = 1u;
constexpr uint32_t kHandlerWithEffect = 3u;
constexpr uint32_t kDigitOne = 0x31u;
constexpr uint32_t kDrawFront = 1u;
constexpr uint32_t kDrawBack = 30u;
constexpr int32_t kHoverLow = 0x3000;
// Written with a 16-bit store, so the field receives 0xFFF0, which is -16 as a signed halfword.
constexpr uint32_t kHoverUp = static_cast<uint32_t>(-16);
constexpr uint32_t kHoverDown = 16u;
constexpr int32_t kHoverSpeedCap = 256;
constexpr uint32_t kMenuMessage = 100u;
constexpr uint32_t kOpeningMessage = 1u;
constexpr uint32_t kOpeningLast = 227u;
constexpr uint32_t kHeldUp = 0xA0000u;
constexpr uint32_t kOpeningHold = 64u;
// The step data block's byte lists end only at their marker: a generous bound.
constexpr uint32_t kStepDataLimit = 4096u;
// Field offsets used here.
using fight_ram::kObjGravityTail;
using fight_ram::kObjGravity;
using fight_ram::kObjGuideAnimation;
using fight_ram::kObjFrameTimer;
using fight_ram::kObjFacing;
using fight_ram::kObjSpawnerHandler;
using fight_ram::kObjTypeByte;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjEffectCounter;
using fight_ram::kExtHoldX;
using fight_ram::kExtHoldY;
using fight_ram::kExtGauge;
using fight_ram::kExtHoldFlag;
constexpr uint32_t kGuideSlot = 2u;

uint32_t p1() { return slot_address(0); }
uint32_t guide() { return slot_address(kGuideSlot); }

// Points a player's CPU record at a new script and zeroes its command, category, counter and
// category copy, so nothing from the previous script carries over. `player` is the zero-based
// fighter index: 0 is the fighter that `p1()` returns, 1 is the opponent.
void start_script(uint8_t* rdram, uint32_t player, uint32_t script) {
    const uint32_t rec = ai_ram::kCpuAiRecord + ai_ram::kCpuAiRecordBytes * player;
    wr32(rdram, rec + ai_ram::kRecScript, script);
    wr16(rdram, rec + ai_ram::kRecCommand, 0);
    wr8(rdram, rec + ai_ram::kRecCategory, 0);
    wr8(rdram, rec + ai_ram::kRecCounter, 0);
    wr8(rdram, rec + ai_ram::kRecCategoryCopy, 0);
}

[[noreturn]] void step_data_unended(uint32_t block) {
    char text[128];
    std::snprintf(text, sizeof text, "lesson step data at 0x%08X does not end within %u bytes", block, kStepDataLimit);
    dedara::fatal_error("lesson_step_start", __LINE__, text);
}

}  // namespace

void lesson_step_start(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C3228, 0x801C322A, 0x801C3232, 0x801C323A, 0x801C3242);
    // Both `player_ext` records and both fighter slots.
    for (uint32_t a = kPlayerExt; a < slot_address(2); a += 4) wr32(rdram, a, 0);
    // The two setup calls must come after the clear above, or what they write into the fighters
    // would be wiped. The start places, health and flags set further down in turn override what
    // these calls leave.
    DEDARA_CALL_VRAM(0x801C322A, c::kFightersPlaceForRound);
    DEDARA_CALL_VRAM(0x801C3232, c::kRoundSetupPlayers);
    wr32(rdram, kIntroCountdown, 0);
    wr32(rdram, kInputRing, 0);
    ctx->t5 = 0;
    DEDARA_CALL_VRAM(0x801C323A, kInputRingMask);
    {
        // Lesson and step numbers count from 0 and are shown from 1: lesson 0 gives the character
        // '1', lesson 8 gives '9'. One character is written for each, so the label has room for
        // values 0 to 8.
        wr8(rdram, kLessonLabelText + 2, kDigitOne + rd8(rdram, kLessonNumber));
        wr8(rdram, kLessonLabelText + 4, kDigitOne + rd8(rdram, kLessonStep));

        // A clean phase.
        wr16(rdram, kInputRingScroll, kRingScrollStart);
        wr8(rdram, kFightByte9F70, 0);
        wr8(rdram, kControlLock, 0);
        wr32(rdram, kLessonReaction, 0);
        wr8(rdram, kSuccessCueMark, 0);
        wr16(rdram, kLessonSkipButtons, 0);
        wr8(rdram, kLessonHitSeen, 0);
        wr8(rdram, kLessonResult, 0);
        wr8(rdram, kLessonMoveCode, 0);
        wr32(rdram, kLessonMatchIndex, 0);
        wr32(rdram, kFightClock, kClockStart);

        // Both fighters and the guide at their start places.
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t o = slot_address(k);
            // Each slot has an 8-byte pair of words in the start table, so the guide (slot 2)
            // reads at +16. The second word goes to `kObjZ`, not to the height, which is set
            // separately below.
            const uint32_t start = kLessonStartPositions + 8 * k;
            const uint32_t x = rd32(rdram, start), y = rd32(rdram, start + 4);
            wr32(rdram, o + kObjScript, 0);
            wr32(rdram, o + kObjX, x);
            wr32(rdram, o + kObjZ, y);
            // Every CPU flag starts off here. The script code further down turns it back on just
            // for the fighters that are handed a script.
            wr8(rdram, o + kObjCpuFlag, 0);
            if (k == kGuideSlot) {
                wr32(rdram, o + kObjHeight, kGuideHeight);
                wr8(rdram, o + kObjHandler, kGuideHandler);
                // The guide takes over player 1's handler and type bytes. They have to be read
                // after the setup calls, because the clear at the top of the function zeroed
                // player 1's slot.
                wr8(rdram, o + kObjSpawnerHandler, rd8(rdram, p1() + kObjHandler));
                wr8(rdram, o + kObjTypeByte, rd8(rdram, p1() + kObjTypeByte));
                wr8(rdram, o + kObjFacing, kGuideFacing);
                for (uint32_t off : {64u, 66u, 76u, 78u}) wr16(rdram, o + off, kGuideSpeed);
                // The rest of the loop body is for fighters: it writes health and a `player_ext`
                // record, and those records exist for slots 0 and 1.
                continue;
            }
            wr32(rdram, o + kObjHeight, 0);
            wr32(rdram, o + kObjHealth, kBothHealths);
            const uint32_t e = ext_address(k);
            wr32(rdram, e + kExtHoldX, x);
            wr32(rdram, e + kExtHoldY, y);
            wr8(rdram, e + kExtGauge, kPhaseMark);
            wr32(rdram, e + kExtHoldFlag, 0);
        }
        // This branch tests for exactly 1, while the script part below tests for any nonzero
        // value. The height written here replaces the 0 that the loop above gave player 1, so the
        // branch has to follow the loop.
        if (rd8(rdram, kLessonDemo) == 1) {
            wr32(rdram, p1() + kObjHeight, kDemoHeight);
            wr16(rdram, p1() + kObjGravity, 0);
            wr16(rdram, p1() + kObjGravityTail, 0);
            wr16(rdram, kActionHold, kHoldDemo);
            // This is a request, not a direct start: `lesson_guide_handler` picks up a nonzero
            // value, clears it and starts that animation.
            wr8(rdram, guide() + kObjGuideAnimation, kGuideDemo);
        } else {
            wr16(rdram, kActionHold, kHoldAttempt);
            wr8(rdram, guide() + kObjGuideAnimation, kGuideAttempt);
        }
        wr8(rdram, kModelAngleReset, kModelAngles);
        // The opening message is raised on the first step if no message is showing. The clock
        // starts at 1 because the guide handler counts the opening from 1 to 227 and treats 0 as
        // not running.
        if (rd8(rdram, kLessonStep) == 0 && rd8(rdram, kLessonMsg) == 0) {
            wr8(rdram, kLessonMsgClock, 1);
            wr8(rdram, kLessonMsg, kOpeningMessage);
        }

        // The lesson record of player 1's fighter.
        const uint32_t record =
            rd32(rdram, kLessonTable + kLessonTableRow * rd8(rdram, p1() + kObjHandler) + 4 * rd8(rdram, kLessonNumber));
        const uint32_t kind = rd8(rdram, record);
        wr8(rdram, kLessonKind, kind);
        wr8(rdram, kLessonStepCount, rd8(rdram, record + 1));
        const bool one_word = (kind & 0x7Fu) == kKindOneWord;
        // Step entries begin 4 bytes into the record and take one word or two. For step 2 that is
        // record + 12 with one-word entries and record + 20 with two-word entries.
        const uint32_t entry = record + 4 + rd8(rdram, kLessonStep) * (one_word ? 4u : 8u);
        // Bit 0x80 of the kind selects the idle script for the opponent. Kind 0x81 therefore gets
        // the idle script too, and its one-word entry is not read for a second word it does not
        // have. Plain kind 1 gets no script at all.
        if (kind != kKindOneWord) {
            const uint32_t script = (kind & 0x80u) != 0 ? kLessonIdleScript : rd32(rdram, entry + 4);
            start_script(rdram, 1, script);
            wr8(rdram, slot_address(1) + kObjCpuFlag, kCpuControl);
        }
        if (rd8(rdram, kLessonDemo) != 0) {
            wr8(rdram, p1() + kObjCpuFlag, kCpuControl);
            wr8(rdram, kLessonLinesShown, 0);
            const uint32_t block = rd32(rdram, entry);
            wr32(rdram, kLessonStepData, block);
            // Past the move lines and the text to the count of accepted alternatives.
            uint32_t p = block;
            uint32_t steps = 0;
            // The post-increment leaves `p` just past the 0xFF marker. `steps` is not reset before
            // the text loop, so the limit covers both stretches together.
            while (rd8(rdram, p++) != kLineEnd) {
                if (++steps > kStepDataLimit) step_data_unended(block);
            }
            // Bytes of 20 and above are text. The first byte below 20 ends it and is itself the
            // count of alternatives, so `p` must stay on it.
            while (rd8(rdram, p) >= kTextFrom) {
                if (++steps > kStepDataLimit) step_data_unended(block);
                ++p;
            }
            for (uint32_t i = 0; i < kLessonAltMovesBytes; ++i) wr8(rdram, kLessonAltMoves + i, 0);
            const uint32_t n = rd8(rdram, p++);
            // Counts 0 and 10 both mean that no list follows, so `p` already stands on the next
            // item. With the bytes 3, a, b, c the three values are copied and `p` ends just after
            // c.
            if (n != 0 && n != kNoAlternatives) {
                for (uint32_t i = 0; i < n; ++i) wr8(rdram, kLessonAltMoves + i, rd8(rdram, p++));
            }
            uint32_t script = p;
            // For these kinds a hit count sits between the alternatives and the script. The count
            // is stored, the address of the script behind it is kept for later, and player 1
            // begins with the idle script.
            if ((kind & kKindCountsHits) != 0) {
                wr8(rdram, lesson_ram::kLessonHitsLeft, rd8(rdram, p));
                wr32(rdram, kLessonDelayedScript, p + 1);
                script = kLessonIdleScript;
            }
            start_script(rdram, 0, script);
            wr32(rdram, ai_ram::kCpuAiLearnSlot, 0);
            wr32(rdram, ai_ram::kCpuAiLearnWindow, 0);
        }
        if (kind == kKindOneWord) wr8(rdram, ext_address(1) + kExtHoldFlag, 1);
        // The effect list has to be emptied before the allocation call at the end, or the new
        // entry would be wiped with the old ones.
        for (uint32_t a = kEffectList; a < kEffectListEnd; a += 4) wr32(rdram, a, 0);
        // Only handler 3 goes on to the effect allocation, which is entered with `fp` set to
        // player 1's slot. Other fighters finish here.
        if (rd8(rdram, p1() + kObjHandler) != kHandlerWithEffect) return;
        wr8(rdram, p1() + kObjEffectCounter, 1);
        ctx->fp = reg(p1());
    }
    DEDARA_CALL_VRAM(0x801C3242, collision_ram::kEffectEntryAlloc);
}

// The guide figure: hovers while it is behind the line, holds player 1 up during the menu
// and a lesson's opening, starts the animation it is asked for and runs its script.
void lesson_guide_handler(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C3624, 0x801C3626, 0x801C362E, 0x801C3636, 0x801C363E, 0x801C3646, 0x801C364E,
                    0x801C3656);
    // While skip buttons are recorded the guide does nothing this frame: no hover, no hold on
    // player 1 and no animation step.
    if (rd16(rdram, kLessonSkipButtons) != 0) {
        DEDARA_CALL(0x801C3626, 0x801AFD7C, object_state_done);
        return;
    }
    if (rd32s(rdram, u32(ctx->fp) + kObjZ) >= 0) goto held;
    {
        const uint32_t o = u32(ctx->fp);
        // The pull flips at height 0x3000: 0x2FFF gets -16 and 0x3000 gets +16, so the figure
        // keeps swinging around that height. The clamp below holds the speed between -256 and 256
        // before the gravity call.
        wr16(rdram, o + kObjGravity, rd32s(rdram, o + kObjHeight) < kHoverLow ? kHoverUp : kHoverDown);
        int32_t v = rd32s(rdram, o + kObjVerticalVelocity);
        if (v > kHoverSpeedCap) v = kHoverSpeedCap;
        if (v < -kHoverSpeedCap) v = -kHoverSpeedCap;
        wr32(rdram, o + kObjVerticalVelocity, static_cast<uint32_t>(v));
    }
    DEDARA_CALL_VRAM(0x801C362E, cc::kObjectApplyGravity);
    wr32(rdram, u32(ctx->fp) + kObjHeightAboveFloor, rd32(rdram, u32(ctx->fp) + kObjHeight));
held:
    {
        const uint32_t msg = rd8(rdram, kLessonMsg);
        const uint32_t clock = rd8(rdram, kLessonMsgClock);
        // The height is rewritten and the speed zeroed on each frame the menu message is up, so
        // player 1 cannot drift. Unlike the opening branch, this one lets the guide's animation
        // carry on.
        if (msg == kMenuMessage) {
            wr32(rdram, p1() + kObjHeight, kHeldUp);
            wr32(rdram, p1() + kObjVerticalVelocity, 0);
        } else if (clock >= 1 && clock <= kOpeningLast && msg == kOpeningMessage) {
            wr8(rdram, kActionHold, kOpeningHold);
            wr32(rdram, p1() + kObjHeight, kHeldUp);
            wr32(rdram, p1() + kObjVerticalVelocity, 0);
            // Skipping the animation part leaves a requested animation waiting in its field during
            // clock values 1 to 227. The first frame after that picks it up.
            goto done;
        }
    }
    if (rd8(rdram, u32(ctx->fp) + kObjGuideAnimation) != 0) {
        // The number is copied to `s0` before the field is cleared; `s0` and `t2` carry the
        // animation and the object to `anim_start`. Clearing the request makes it start once
        // rather than on every frame.
        ctx->s0 = rd8(rdram, u32(ctx->fp) + kObjGuideAnimation);
        wr8(rdram, u32(ctx->fp) + kObjGuideAnimation, 0);
        ctx->t2 = ctx->fp;
        DEDARA_CALL(0x801C3636, 0x801BC5C4, anim_start);
        wr32(rdram, u32(ctx->fp) + kObjFrameTimer, 0);
    }
    if (rd32(rdram, u32(ctx->fp) + kObjScript) != 0) {
        ctx->ra = reg(0x801C3646u);
        DEDARA_CALL(0x801C363E, 0x801BCA80, anim_script_run);
    }
    // The guide is drawn in front only for a Z above 0. At exactly 0 it no longer hovers, since
    // that needs a negative Z, yet it still takes the back order.
    ctx->t8 = rd32s(rdram, u32(ctx->fp) + kObjZ) > 0 ? kDrawFront : kDrawBack;
    DEDARA_CALL(0x801C3646, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801C364E, 0x801AFD7C, object_state_done);
    return;
done:
    DEDARA_CALL(0x801C3656, 0x801AFD7C, object_state_done);
}

DEDARA_REGISTER(kSectionFight, 0x801C3228, dedara::kSizeToNext, lesson_step_start);
DEDARA_REGISTER(kSectionFight, 0x801C3624, dedara::kSizeToNext, lesson_guide_handler);

}  // namespace bmk::translated
