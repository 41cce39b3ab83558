// Lesson mode's per-frame driver: the phase timer with its tries and result delays, the
// step decision that toggles between demonstration and attempt, the recording of the
// demonstrated moves and the matching of the attempt, the success cue with player 2's
// hop, and the end of a met step.
#include <atomic>
#include <cstdio>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/fight/lesson.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace lesson_ram;
using ai_ram::kActionHold;
using anim_ram::kLessonReaction;
using anim_ram::kLessonLinesShown;
using collision_ram::kLessonCue;
using collision_ram::kLessonHitSeen;
using collision_ram::kLessonMoveCode;
namespace c = fight_callee;
using lesson_callee::kInputRingHighlightMove;
using lesson_callee::kInputRingMask;

namespace {


constexpr uint32_t kClockHold = 48u;
constexpr uint32_t kMenuMessage = 100u;
constexpr uint32_t kResultMessage = 2u;
constexpr uint32_t kAttemptMessage = 5u;
constexpr uint32_t kFinalTableMessage = 50u;
// Player 2's health is raised back to this each frame before the waits, so damage taken in a
// lesson does not build up to a knock-out. The read is signed, so a value below zero is raised
// too.
constexpr int32_t kP2HealthFloor = 512;
constexpr uint32_t kIntroWait = 32u;
constexpr uint32_t kTimerHold = 90u;
constexpr uint32_t kCountHolds = 3u;
constexpr uint32_t kPoseCameraFrames = 160u;
constexpr uint32_t kAllLessonsDone = 5u;
constexpr uint32_t kDemoFrames = 999u;
constexpr uint32_t kAttemptFrames = 699u;
constexpr uint32_t kAllLines = 64u;
constexpr uint32_t kAttemptLock = 5u;
constexpr uint32_t kAttemptOpening = 0x8005u;   // message clock 128, message 5
constexpr uint32_t kAttemptClosing = 0x5005u;   // message clock 80, message 5
constexpr uint32_t kResultTimerCap = 160u;
constexpr uint32_t kGuideCueTime = 56u;
constexpr uint32_t kGuideDemoAnimation = 127u;
constexpr uint32_t kGuideNextStep = 129u;
constexpr uint32_t kGuideLessonDone = 130u;
constexpr uint32_t kDelayedScriptFrames = 4u;
constexpr uint32_t kKindHolds = 14u;            // kind whose goal is a hold (bits 0x30 of +44)
constexpr uint32_t kKindReaction = 30u;         // kind whose goal is reaction 14
// This and the next constant are bits tested inside the kind, not kinds of their own. Kind 14 is
// 0x0E, which needs the reaction but counts no hits; kind 30 is 0x1E and has both sets of bits.
constexpr uint32_t kKindCountsHits = 0x10u;
constexpr uint32_t kKindNeedsReaction = 0x0Eu;
constexpr uint32_t kReactionHeld = 14u;
constexpr uint32_t kReactionHit = 0xFFu;
constexpr uint32_t kHighlightKeep = 0xBFu;
constexpr uint32_t kWrongMoveShake = 48u;
constexpr uint32_t kListDoneCue = 160u;
constexpr uint32_t kStepCue = 120u;
constexpr uint32_t kCueSound = 11u;
constexpr uint32_t kCueFlash = 0x1F01u;
constexpr int32_t kHopRise = 0x5000;
constexpr int32_t kHopSpeedFloor = 768;
constexpr int32_t kHopSpeed = 640;
constexpr uint32_t kHopGravity = 64u;
constexpr int32_t kHopDriftFloor = 1280;
constexpr uint32_t kHopDrift = 0x05000030u;     // halfword +132 = 1280, +134 = 48
constexpr uint32_t kHopDriftStep = 48u;
// Field offsets used here.
using fight_ram::kObjFlags;
using fight_ram::kObjGravity;
using fight_ram::kObjGuideAnimation;  // of the guide object
using fight_ram::kObjDecayScale;
using fight_ram::kObjDecayStep;
using fight_ram::kObjStunCounter;
using fight_ram::kExtHoldFlag;
using fight_ram::kExtHoldCounter;
using fight_ram::kExtHoldSuspend;
constexpr uint32_t kGuideSlot = 2u;

uint32_t p1() { return slot_address(0); }
uint32_t p2() { return slot_address(1); }
uint32_t guide() { return slot_address(kGuideSlot); }

// A demonstration records a move only while it and its end mark fit the list; the rest
// would reach the lesson variables behind it. Said once per run.
std::atomic<bool> g_record_overflow_logged{false};
void note_record_overflow(uint32_t index) {
    // `exchange` returns the earlier value, so only the first call gets through to print. Relaxed
    // order is enough because no other data is published through the flag.
    if (g_record_overflow_logged.exchange(true, std::memory_order_relaxed)) return;
    std::fprintf(stderr, "[bmk] lesson demonstration: move %u does not fit the %u-byte move list; not recorded\n",
                 index, kLessonMovesBytes);
}

// Starts `script` in player 1's CPU script record.
void start_p1_script(uint8_t* rdram, uint32_t script) {
    // The command, category and counter are cleared along with the new script address, so nothing
    // left from the previous script carries over into this one.
    const uint32_t rec = ai_ram::kCpuAiRecord;
    wr32(rdram, rec + ai_ram::kRecScript, script);
    wr16(rdram, rec + ai_ram::kRecCommand, 0);
    wr8(rdram, rec + ai_ram::kRecCategory, 0);
    wr8(rdram, rec + ai_ram::kRecCounter, 0);
    wr8(rdram, rec + ai_ram::kRecCategoryCopy, 0);
}

}  // namespace

// --- The flow ---------------------------------------------------------------------------------

// The flow keeps its return address in an 8-byte frame on the N64 stack from its second
// step on; the return block 0x801AFBA4 takes it back.
enum class FlowStart { Top, StepDecision };

// Shared body of the two flow entries. `Top` pushes the return address itself. `StepDecision`
// jumps past that push, yet every exit from there on pops a frame, so its caller must already have
// the return address stored at sp.
static void flow_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, FlowStart start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801AF334, 0x801AF336, 0x801AF33E, 0x801AF346, 0x801AF34E, 0x801AF356, 0x801AF35E, 0x801AF366, 0x801AF36E,
        0x801AF376, 0x801AF37E, 0,
        0x801AF548, 0x801AF336, 0x801AF33E, 0x801AF346, 0x801AF34E, 0x801AF356, 0x801AF35E, 0x801AF366, 0x801AF36E,
        0x801AF376, 0x801AF37E, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801AF336, 0x801AF33E, 0x801AF346, 0x801AF34E, 0x801AF356, 0x801AF35E,
                           0x801AF366, 0x801AF36E, 0x801AF376, 0x801AF37E);
    if (start == FlowStart::StepDecision) goto step_decision;
    // Kind 0 means there is no lesson to drive. No frame has been pushed yet, so this exit uses
    // the return entry that leaves sp and ra alone; the restoring one would load ra from the
    // caller's stack.
    if (rd8(rdram, kLessonKind) == 0) {
        DEDARA_CALL(0x801AF336, 0x801AFBA8, lesson_flow_entry_801AFBA8);
        return;
    }
    ctx->sp -= 8;
    dedara::sw(rdram, ctx->sp, static_cast<uint64_t>(ctx->ra));

    // Housekeeping, also while a message is shown.
    if (rd8(rdram, kFightClock + 1) == 0 && rd8(rdram, kFightClock) < kClockHold) {
        // While the clock's second byte is zero, its first byte is put back to 48 whenever it
        // falls lower, so the round cannot run out of time during a lesson.
        wr8(rdram, kFightClock, kClockHold);
        wr8(rdram, kControlLock, kClockHold);
    }
    // `kLessonMenuShown` is the latch: it takes the nonzero message number, so the menu message is
    // raised once until something clears it. The message clock of 1 then makes the flow wait from
    // this same frame on.
    if (rd8(rdram, kLessonMsgClock) == 0 && rd8(rdram, kLessonMenuMode) != 0 && rd8(rdram, kLessonMenuShown) == 0) {
        wr8(rdram, kLessonMsgClock, 1);
        wr8(rdram, kLessonMsg, kMenuMessage);
        wr8(rdram, kLessonMenuShown, kMenuMessage);
    }
    if (rd16s(rdram, p2() + kObjHealth) < kP2HealthFloor) wr16(rdram, p2() + kObjHealth, kP2HealthFloor);
    if (rd8(rdram, kLessonNumber) <= 1) wr32(rdram, p2() + kObjStunCounter, 0);

    // Waits.
    if (rd8(rdram, kLessonMsgClock) != 0 || rd8(rdram, kIntroCountdown) >= kIntroWait) goto leave;
    if (rd8(rdram, kActionHold) != 0) wr8(rdram, kActionHold, rd8(rdram, kActionHold) - 1);

    // The phase timer.
    ctx->a1 = rd16(rdram, kLessonTimer);
    // A running timer skips all the expiry handling and goes straight to the store. At 90 or below
    // it stands still while player 1's count is 3 or more: 91 still drops to 90, then holds until
    // the count falls, so a combination is not cut off.
    if (ctx->a1 != 0) {
        if (ctx->a1 > kTimerHold || rd8(rdram, p1() + kObjMoveByte) < kCountHolds) ctx->a1 -= 1;
        goto store_timer;
    }
    // Reached one pass after the tries ran out, since that branch leaves the timer at zero and
    // only sets the message. The pose comes from one of two tables, chosen by whether tries are
    // left and indexed by player 1's handler number.
    if (rd8(rdram, kLessonMsg) == kResultMessage) {
        wr8(rdram, kLessonMsgClock, kResultMessage);
        wr8(rdram, kCameraOverrideMode, 0);
        wr8(rdram, kCloseupViewTimer, kPoseCameraFrames);
        ctx->a2 = rd8(rdram, kLessonPoseTables + (rd8(rdram, kLessonTries) != 0 ? 0u : kLessonPoseTableStride) +
                                 rd8(rdram, p1() + kObjHandler));
        ctx->fp = reg(p1());
        ctx->gp = 0;
        DEDARA_CALL(0x801AF33E, 0x801BC61C, fighter_set_state_entry_801BC61C);
        goto leave;
    }
    // An expired timer uses up this delay before it can cost a try. After a met step the flow
    // therefore moves to the next phase without counting the expiry as a failure.
    if (rd8(rdram, kLessonResultDelay) != 0) {
        wr8(rdram, kLessonResultDelay, rd8(rdram, kLessonResultDelay) - 1);
        goto step_decision;
    }
    if (rd8(rdram, kLessonTries) != 0) {
        const uint32_t tries = rd8(rdram, kLessonTries) - 1;
        wr8(rdram, kLessonTries, tries);
        // The last try ends the lesson with the result message unless the option is 1; then the
        // failure is only noted and the flow goes on to the next phase. With tries left, or with
        // the count already at zero, control also falls through to the step decision.
        if (tries == 0) {
            if (rd8(rdram, kLessonOption) != 1) {
                wr8(rdram, kLessonDemo, 0);
                wr8(rdram, kLessonDoneNumber, rd8(rdram, kLessonNumber));
                wr8(rdram, kLessonMsg, kResultMessage);
                goto leave;
            }
            wr8(rdram, kLessonFailed, 1);
        }
    }

step_decision:
    // `lesson_step_done` wraps the step to 0 as it raises the lesson number, so step 0 with number
    // 5 means the last lesson has just ended. The final table is raised first; once
    // `kLessonTableHold` is set, the next pass aborts the fight instead.
    if (rd8(rdram, kLessonStep) == 0 && rd8(rdram, kLessonNumber) == kAllLessonsDone) {
        if (rd8(rdram, kLessonTableHold) != 0) {
            DEDARA_CALL_VRAM(0x801AF346, c::kFightFrameAbort);
            goto leave;
        }
        wr8(rdram, kLessonMsgClock, 1);
        wr8(rdram, kLessonMsg, kFinalTableMessage);
        goto leave;
    }
    // Each step decision flips between demonstration (1) and attempt (0). The flip comes before
    // `lesson_step_start`, so that call finds the new phase in memory, and the test below reads
    // the byte again after it.
    wr8(rdram, kLessonDemo, rd8(rdram, kLessonDemo) ^ 1u);
    DEDARA_CALL(0x801AF34E, 0x801C3228, lesson_step_start);
    if (rd8(rdram, kLessonDemo) == 0) {
        wr8(rdram, kLessonLinesShown, kAllLines);
        wr8(rdram, kLessonRecordLock, kAttemptLock);
        // A halfword write that fills two neighbouring bytes: 0x80 goes to the message clock and 5
        // to the message. The clock makes the flow wait, so the 699 frames of the attempt do not
        // start to run until the message is over.
        wr16(rdram, kLessonMsgClock, kAttemptOpening);
        ctx->a1 = kAttemptFrames;
    } else {
        ctx->a1 = kDemoFrames;
    }

store_timer:
    {
        // Both a counted-down timer and a fresh phase length arrive here in a1. Once a result is
        // set, the rest of the phase is cut to 160 frames at most: 500 left becomes 160, while 100
        // stays 100.
        uint32_t t = u32(ctx->a1);
        if (rd8(rdram, kLessonResult) != 0 && t > kResultTimerCap) t = kResultTimerCap;
        wr16(rdram, kLessonTimer, t);
        const bool demo = rd8(rdram, kLessonDemo) != 0;
        // The test is for equality, so the guide is placed at player 1's position as the timer
        // passes 56, and again each frame if the timer is being held at that value.
        if (t == kGuideCueTime && demo) {
            wr8(rdram, guide() + kObjGuideAnimation, kGuideDemoAnimation);
            for (uint32_t off : {kObjX, kObjZ, kObjHeight}) wr32(rdram, guide() + off, rd32(rdram, p1() + off));
        }
        // Zero gets here only in the frame where the timer goes from 1 to 0. A delay of 2 marks a
        // step that was just met; the step has already moved on by then, so step 0 means that the
        // whole lesson is finished.
        if (t == 0 && !demo) {
            wr16(rdram, kLessonMsgClock, kAttemptClosing);
            if (rd8(rdram, kLessonResultDelay) == 2) {
                wr8(rdram, guide() + kObjGuideAnimation,
                    rd8(rdram, kLessonStep) != 0 ? kGuideNextStep : kGuideLessonDone);
            }
        }
    }

    // The demonstration script that waits for hits.
    if (rd8(rdram, kLessonScriptDelay) != 0) {
        // The delay is armed further down in this function, so its first count falls in the next
        // pass that gets this far. Set to 4, it goes 3, 2, 1, 0 and starts the script on the
        // fourth.
        const uint32_t left = rd8(rdram, kLessonScriptDelay) - 1;
        wr8(rdram, kLessonScriptDelay, left);
        if (left == 0) start_p1_script(rdram, rd32(rdram, kLessonDelayedScript));
    }

    // Keeps player 2 in the air during the success cue by renewing the hop as long as the flag and
    // the hold last.
    if (rd8(rdram, kLessonCue) != 0 && (rd8(rdram, p2() + kObjFlags) & 0x20u) != 0 &&
        rd8(rdram, ext_address(1) + kExtHoldFlag) != 0) {
        ctx->v1 = reg(p2());
        DEDARA_CALL(0x801AF356, 0x801AFAEC, lesson_p2_hop);
    }

    // Goal bits.
    {
        const uint32_t kind = rd8(rdram, kLessonKind);
        const bool demo = rd8(rdram, kLessonDemo) != 0;
        // In a hold attempt the held flag bits themselves become the result, so it can be 0x10,
        // 0x20 or 0x30.
        if (kind == kKindHolds && !demo) {
            const uint32_t held = rd8(rdram, p1() + kObjFlags) & 0x30u;
            if (held != 0) wr8(rdram, kLessonResult, held);
        }
        if ((kind & kKindCountsHits) != 0 && rd8(rdram, kLessonHitSeen) != 0) {
            if ((rd8(rdram, p2() + kObjFlags) & 0x10u) != 0) wr8(rdram, kLessonResult, 0x10u);
            // Cleared whether or not the hit set a result, so that one hit is counted once. In a
            // demonstration the hit that brings `kLessonHitsLeft` to zero arms the delayed script.
            wr8(rdram, kLessonHitSeen, 0);
            if (demo && rd8(rdram, kLessonHitsLeft) != 0) {
                const uint32_t left = rd8(rdram, kLessonHitsLeft) - 1;
                wr8(rdram, kLessonHitsLeft, left);
                if (left == 0) wr8(rdram, kLessonScriptDelay, kDelayedScriptFrames);
            }
        }
        // Without the hit-counting bit, a result already set closes the phase to further moves,
        // and only the timer keeps running. Hit-counting kinds go on to the code below.
        if ((kind & kKindCountsHits) == 0 && rd8(rdram, kLessonResult) != 0) goto leave;
        if (!demo) goto attempt;
    }

    // Demonstration: the moves that hit are recorded, a repeat of the last one is not.
    {
        // The move code is not cleared in this branch, so it can still be there in the next frame.
        // Comparing it with the last entry keeps one move from filling the list.
        const uint32_t m = rd8(rdram, kLessonMoveCode);
        const uint32_t i = rd8(rdram, kLessonMatchIndex);
        if (m == 0 || m == rd8(rdram, kLessonMoves - 1 + i)) goto leave;
        if (rd8(rdram, kLessonRecordLock) == 0) {
            // Room is needed for the move and the zero behind it. In a list of 16 bytes, index 14
            // would be the last one accepted, with its end mark at 15.
            if (i + 1 < kLessonMovesBytes) {
                wr8(rdram, kLessonMoves + i, m);
                wr8(rdram, kLessonMoves + i + 1, 0);
            } else {
                note_record_overflow(i);
            }
        }
        // The index moves on even when the lock or a full list kept the move from being written.
        wr8(rdram, kLessonMatchIndex, i + 1);
        if (rd8(rdram, kLessonListComplete) == 0) goto leave;
        ctx->a0 = kListDoneCue;
    }
    DEDARA_CALL(0x801AF35E, 0x801AFA88, lesson_success_cue);
    goto leave;

attempt:
    // In lessons up to number 3, the first move of a new count starts the match over from the
    // first entry. This must come before the index and move code are read below, so that they see
    // the reset.
    if (rd8(rdram, p1() + kObjMoveByte) == 1 && rd8(rdram, kLessonMoveCode) != 0 && rd8(rdram, kLessonNumber) <= 3) {
        wr32(rdram, kLessonMatchIndex, 0);
        ctx->t5 = kHighlightKeep;
        DEDARA_CALL_VRAM(0x801AF366, kInputRingMask);
    }
    {
        const uint32_t kind = rd8(rdram, kLessonKind);
        // Kind 30 is decided by the reaction alone; its moves are not compared with the list.
        if (kind == kKindReaction) {
            if (rd8(rdram, kLessonReaction) == kReactionHeld) goto met_by_goal;
            goto leave;
        }
        if (kind == kKindHolds && rd8(rdram, kLessonReaction) == kReactionHit) goto met_by_goal;
        const uint32_t i = rd8(rdram, kLessonMatchIndex);
        const uint32_t m = rd8(rdram, kLessonMoveCode);
        if (m == 0) goto leave;
        // Set before the reaction test, so even a move that fails it leaves a result. The timer is
        // then capped at 160 and the result check above skips matching in later frames until the
        // result is cleared.
        if (kind == kKindHolds) wr8(rdram, kLessonResult, kKindHolds);
        if ((kind & kKindNeedsReaction) == kKindNeedsReaction && rd8(rdram, kLessonReaction) != kReactionHeld) goto leave;
        // A move counts if it is the entry due or any of the four alternatives. Zero was ruled out
        // above, so an empty alternative cannot match.
        bool expected = m == rd8(rdram, kLessonMoves + i);
        for (uint32_t k = 0; k < 4; ++k) expected = expected || m == rd8(rdram, kLessonAltMoves + k);
        if (!expected) {
            // Landing the previous entry's move again is ignored. Any other wrong move gets the
            // shake and is cleared, but the index stays, so the player resumes at the same entry.
            if (m == rd8(rdram, kLessonMoves - 1 + i)) goto leave;
            wr8(rdram, kInputRingSaved, 0);
            wr8(rdram, ext_address(1) + kExtHoldCounter, kWrongMoveShake);
            wr8(rdram, kLessonMoveCode, 0);
            goto leave;
        }
        wr8(rdram, kLessonMatchIndex, i + 1);
        // A zero after the matched entry ends the list. With the entries 5, 9, 0, move 5 only
        // advances the index to 1; move 9 then finds the zero and finishes the step with 9 as its
        // result.
        if (rd8(rdram, kLessonMoves + i + 1) == 0) {
            ctx->a2 = m;
            goto step_done;
        }
        // Without this, the move just accepted would be compared with the next entry in the
        // following frame.
        wr8(rdram, kLessonMoveCode, 0);
    }
    DEDARA_CALL_VRAM(0x801AF36E, kInputRingHighlightMove);
    goto leave;

met_by_goal:
    // The reaction can last for many frames. The cue is running after the first of them, so this
    // check keeps the step from being advanced again.
    if (rd8(rdram, kLessonCue) != 0) goto leave;
    wr8(rdram, kLessonMatchIndex, 1);
    ctx->a2 = 1;
step_done:
    // `lesson_step_done` pops the flow's frame itself, hence the plain return; passing through
    // `leave` as well would pop it twice.
    DEDARA_CALL(0x801AF376, 0x801AFB38, lesson_step_done);
    return;
leave:
    DEDARA_CALL(0x801AF37E, 0x801AFBA4, lesson_flow_entry_801AFBA4);
}

void lesson_flow(uint8_t* rdram, DedaraContext* ctx) { flow_from(rdram, ctx, 0x801AF334, FlowStart::Top); }
void lesson_flow_entry_801AF548(uint8_t* rdram, DedaraContext* ctx) {
    flow_from(rdram, ctx, 0x801AF548, FlowStart::StepDecision);
}

// --- Success cue and player 2's hop ---------------------------------------------------------------

static void success_cue_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool set_duration) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801AFA84, 0x801AFA86, 0x801AFA8E, 0,
        0x801AFA88, 0x801AFA86, 0x801AFA8E, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801AFA86, 0x801AFA8E);
    if (set_duration) ctx->a0 = kStepCue;
    // The length has to be stored before a0 is reused for the sound number. It also replaces the
    // phase timer, so the phase ends along with the cue.
    wr8(rdram, kLessonCue, u32(ctx->a0));
    wr16(rdram, kLessonTimer, u32(ctx->a0));
    ctx->a0 = kCueSound;
    DEDARA_CALL(0x801AFA86, 0x801B2818, fight_sound_request);
    wr16(rdram, kFlashLevel, kCueFlash);
    wr8(rdram, kSuccessCueMark, 1);
    wr8(rdram, ext_address(1) + kExtHoldSuspend, 1);
    if (rd8(rdram, ext_address(1) + kExtHoldFlag) == 0) return;
    // Player 2 is lifted first and then given the hop through v1, which is where the hop expects
    // the fighter's address. Without the hold flag the function has already returned and there is
    // no hop.
    wr32(rdram, p2() + kObjHeight, rd32(rdram, p2() + kObjHeight) + static_cast<uint32_t>(kHopRise));
    ctx->v1 = reg(p2());
    DEDARA_CALL(0x801AFA8E, 0x801AFAEC, lesson_p2_hop);
}

void lesson_success_cue_120(uint8_t* rdram, DedaraContext* ctx) { success_cue_from(rdram, ctx, 0x801AFA84, true); }
void lesson_success_cue(uint8_t* rdram, DedaraContext* ctx) { success_cue_from(rdram, ctx, 0x801AFA88, false); }

static void p2_hop_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool whole) {
    DEDARA_PROLOGUE(own);
    // The second entry is the bare return at the end of the hop and changes nothing.
    if (!whole) return;
    const uint32_t o = u32(ctx->v1);
    int32_t v = rd32s(rdram, o + kObjVerticalVelocity);
    // The comparison is signed, so a falling fighter is also sent up at 640. A speed of 768 or
    // more is kept together with its gravity. Since 640 is below the limit, a repeated call renews
    // the speed.
    if (v < kHopSpeedFloor) {
        wr16(rdram, o + kObjGravity, kHopGravity);
        v = kHopSpeed;
    }
    wr32(rdram, o + kObjVerticalVelocity, static_cast<uint32_t>(v));
    // One word write sets the scale and the halfword after it. A scale of 1280 or more is kept,
    // but the step below is written in either case.
    if (rd16s(rdram, o + kObjDecayScale) < kHopDriftFloor) wr32(rdram, o + kObjDecayScale, kHopDrift);
    wr16(rdram, o + kObjDecayStep, kHopDriftStep);
}

void lesson_p2_hop(uint8_t* rdram, DedaraContext* ctx) { p2_hop_from(rdram, ctx, 0x801AFAEC, true); }
void lesson_p2_hop_entry_801AFB30(uint8_t* rdram, DedaraContext* ctx) { p2_hop_from(rdram, ctx, 0x801AFB30, false); }

// --- A met step ------------------------------------------------------------------------------------

// a2 = the result. Ends the flow's frame: returns to the flow's caller.
void lesson_step_done(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AFB38, 0x801AFB3A, 0x801AFB42, 0x801AFBA4);
    wr8(rdram, kLessonResult, u32(ctx->a2));
    // The delay both shields the tries when the timer next expires and tells the flow to pick the
    // guide's closing animation.
    wr8(rdram, kLessonResultDelay, 2);
    wr8(rdram, kLessonRecordLock, 0);
    DEDARA_CALL(0x801AFB3A, 0x801AFA84, lesson_success_cue_120);
    DEDARA_CALL_VRAM(0x801AFB42, kInputRingHighlightMove);
    {
        // The step advances while the cue is still showing. With 3 steps, finishing step 2 gives
        // 3, so lesson 1 is noted as done, the number becomes 2 and the step returns to 0. The
        // done number is taken before the increment.
        uint32_t s = rd8(rdram, kLessonStep) + 1;
        if (s == rd8(rdram, kLessonStepCount)) {
            wr8(rdram, kLessonDoneNumber, rd8(rdram, kLessonNumber));
            wr8(rdram, kLessonNumber, rd8(rdram, kLessonNumber) + 1);
            s = 0;
        }
        wr8(rdram, kLessonStep, s);
    }
    DEDARA_CALL(0x801AFBA4, 0x801AFBA4, lesson_flow_entry_801AFBA4);
}

// --- Return blocks -----------------------------------------------------------------------------------

static void flow_return_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool restore) {
    DEDARA_PROLOGUE(own);
    if (!restore) return;
    // Undoes the push at the top of the flow. ra must be read before sp is moved back, because the
    // saved word lies at the current sp.
    ctx->ra = dedara::lw(rdram, ctx->sp);
    ctx->sp += 8;
}

void lesson_flow_entry_801AFBA4(uint8_t* rdram, DedaraContext* ctx) { flow_return_from(rdram, ctx, 0x801AFBA4, true); }
void lesson_flow_entry_801AFBA8(uint8_t* rdram, DedaraContext* ctx) { flow_return_from(rdram, ctx, 0x801AFBA8, false); }

// The inner entries are registered next to the main ones, each at the same address that its
// wrapper passes as `own`; the two must be kept equal.
DEDARA_REGISTER(kSectionFight, 0x801AF334, dedara::kSizeToNext, lesson_flow);
DEDARA_REGISTER(kSectionFight, 0x801AF548, dedara::kSizeToNext, lesson_flow_entry_801AF548);
DEDARA_REGISTER(kSectionFight, 0x801AFA84, dedara::kSizeToNext, lesson_success_cue_120);
DEDARA_REGISTER(kSectionFight, 0x801AFA88, dedara::kSizeToNext, lesson_success_cue);
DEDARA_REGISTER(kSectionFight, 0x801AFAEC, dedara::kSizeToNext, lesson_p2_hop);
DEDARA_REGISTER(kSectionFight, 0x801AFB30, dedara::kSizeToNext, lesson_p2_hop_entry_801AFB30);
DEDARA_REGISTER(kSectionFight, 0x801AFB38, dedara::kSizeToNext, lesson_step_done);
DEDARA_REGISTER(kSectionFight, 0x801AFBA4, dedara::kSizeToNext, lesson_flow_entry_801AFBA4);
DEDARA_REGISTER(kSectionFight, 0x801AFBA8, dedara::kSizeToNext, lesson_flow_entry_801AFBA8);

}  // namespace bmk::translated
