// The fighter's once-a-frame timers and its hold: the timer step ages the fighter's
// countdowns (with the two checks of handler number 6), the hold step gathers the pressed
// buttons, carries out a clear request and follows the hold bit, and the recovery counter
// runs down through the limit test and the script reset into the release step.
#include "fight_kit.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"
#include "translated/hooks/game_hooks.h"

namespace bmk::translated {

using namespace fight;
using namespace control_ram;
namespace cc = control_callee;

namespace {

constexpr uint32_t kHandlerSix = 6u;             // the handler number with the two extra checks
// Handed over in a2 when the restart branch of the timer step calls the restart routine.
constexpr uint32_t kRestartState = 34u;
constexpr uint32_t kHoldBit = 0x10u;
// A one-shot bit in kObjFlags: the hold step carries out the clearing and takes the bit out again
// in the same pass.
constexpr uint32_t kClearRequest = 0x20u;
// The value written to the whole kObjSecondFlags byte while the hold bit is set, so the byte's
// other bits are lost.
constexpr uint32_t kHoldLatch = 16u;
constexpr int32_t kFarDistance = 16384;
constexpr int32_t kHighAbove = 8192;
// A struggling fighter's stun value counts down to this limit, not to zero. At 71 the recovery
// goes on, at 70 it is over.
constexpr uint32_t kStruggleLimit = 70u;
// Lies below kStruggleLimit on purpose: with the clock at zero the limit test sees 10 against 70
// and ends the recovery in that same step.
constexpr uint32_t kStruggleNoClock = 10u;
constexpr uint32_t kMashTimerStep = 1280u;
constexpr uint32_t kMashCounterStep = 10u;
constexpr uint32_t kPressTimerStep = 1024u;
// Compared with the press count before its increment. A count that starts at 1 therefore needs 85
// frames with a press to end the struggle.
constexpr uint32_t kPressCountLast = 85u;
constexpr uint32_t kPadButtonBits = 10u;         // six buttons and four directions, bits 0x001-0x200
constexpr int32_t kLevelDrain = 20;
constexpr int32_t kLevelHigh = 10000;
constexpr uint32_t kLevelLowCountdown = 300u;
constexpr uint32_t kLevelCountdown = 500u;
// Field offsets of the `fight_object` record used here.
using fight_ram::kObjFrameTimer;
using fight_ram::kObjAnimEntryByte;
using fight_ram::kObjRamp;
using fight_ram::kObjFlags;
using fight_ram::kObjSecondFlags;
using fight_ram::kObjTimeScale;
using fight_ram::kObjJumpBlock;
using fight_ram::kObjWaitByte;
using fight_ram::kObjStatusLevel;
using fight_ram::kObjPressedSince;
using fight_ram::kObjMoveClass;
using fight_ram::kObjStunCounter;
using fight_ram::kObjStruggle;
using fight_ram::kObjStunValue;
using fight_ram::kObjFighterFlags;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjStatusKind;
using fight_ram::kObjStatusCompanion;
using fight_ram::kObjMoveGroup;
using fight_ram::kObjBodyClass;
using fight_ram::kObjNoStunCountdown;
using fight_ram::kObjWallMark;
using fight_ram::kObjHalfDamage;
using fight_ram::kObjKnockoutVoiceDue;
using fight_ram::kObjEffectCounter;
using fight_ram::kObjGuardPass;
using fight_ram::kObjGuardCountdown;
// ... and of the `player_ext` record.
using fight_ram::kExtGauge;
using fight_ram::kExtDashAlways;
using fight_ram::kExtLowJumpEnable;
using fight_ram::kExtBusy;
using fight_ram::kExtFilterState;
using fight_ram::kExtGuardCountdown;
using fight_ram::kExtGaugeDrain;
using fight_ram::kExtCountingCountdown;
using fight_ram::kExtStatusParam;
using fight_ram::kExtStatusKindCopy;
using fight_ram::kExtLinkCountdown;
using fight_ram::kExtStatusRequest;
using fight_ram::kExtDamageLog;
using fight_ram::kExtDamageLogCountdown;
using fight_ram::kExtPlaced;
using fight_ram::kExtTurnCount;
using fight_ram::kExtFreezeHold;
using fight_ram::kExtChangeBlock;
using fight_ram::kExtReactionTimer;

// gp is the fighter's slot number, 0 or 1. Slot 0 gets the address of slot 1; slot 1 gets the
// address one stride lower, which is slot 0. Other numbers would point outside the pair.
uint32_t opponent_of_slot(int64_t gp) { return slot_address(1) - kFightObjectStride * u32(gp); }

// Stops at zero, so a countdown that has run out does not wrap round to 255.
void count_down8(uint8_t* rdram, uint32_t a) {
    const uint32_t v = rd8(rdram, a);
    if (v != 0) wr8(rdram, a, v - 1);
}
void count_down16(uint8_t* rdram, uint32_t a) {
    const uint32_t v = rd16(rdram, a);
    if (v != 0) wr16(rdram, a, v - 1);
}
// Tests the low byte of the big-endian frame counter. The mask has to be a power of two less one:
// 7 is true on every eighth frame, 3 on every fourth.
bool every_nth_frame(const uint8_t* rdram, uint32_t mask) { return (rd8(rdram, kFightFrameCounter + 3) & mask) == 0; }

}  // namespace

// --- Timer step ---------------------------------------------------------------------------------

static void timers_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool load_timer) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B0CC8, 0x801B0EA0, 0x801B0FC0, 0x801B0FCC, 0x801B0FF0, 0x801B100C, 0x801B1020, 0,
        0x801B0CCC, 0x801B0EA0, 0x801B0FC0, 0x801B0FCC, 0x801B0FF0, 0x801B100C, 0x801B1020, 0,
    };
    // Both entries share this body. They differ in their own address, which picks the row of the
    // site table, and in whether v1 is loaded here. A call site added to the body has to go into
    // both rows.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B0EA0, 0x801B0FC0, 0x801B0FCC, 0x801B0FF0, 0x801B100C, 0x801B1020);
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t ext = ext_of(fp);
        // The second entry skips this load and relies on its caller having put the reaction timer
        // in v1, as fighter_countdowns does when no direction refresh is running.
        if (load_timer) ctx->v1 = rd16(rdram, ext + kExtReactionTimer);
        if (ctx->v1 != 0) {
            // The timer falls by the fighter's own time scale and is held at zero. With a scale of
            // 256, 300 becomes 44, and the next step gives -212, stored as 0. The signed
            // subtraction is what makes the clamp possible.
            const int32_t v = static_cast<int32_t>(u32(ctx->v1)) - static_cast<int32_t>(rd16(rdram, fp + kObjTimeScale));
            ctx->v1 = v < 0 ? 0 : v;
            wr16(rdram, ext + kExtReactionTimer, u32(ctx->v1));
        }
        // This countdown stands still while the fighter is struggling; the four below it run
        // regardless.
        if (rd8(rdram, fp + kObjStruggle) == 0) count_down8(rdram, fp + kObjNoStunCountdown);
        for (uint32_t off : {kObjWallMark, kObjGuardCountdown, kObjJumpBlock, kObjGuardPass}) {
            count_down8(rdram, fp + off);
        }
        const uint32_t t14 = rd16(rdram, ext + kExtBusy);
        if (t14 != 0) {
            // The busy value counts in steps of 256, and its end also clears the status companion
            // and the status request. The test includes 256, so the value does not reach zero
            // without that clean-up: 600 goes to 344, then 88, then all three fields are cleared.
            if (t14 <= 256u) {
                wr8(rdram, fp + kObjStatusCompanion, 0);
                wr16(rdram, ext + kExtStatusRequest, 0);
                wr16(rdram, ext + kExtBusy, 0);
            } else {
                wr16(rdram, ext + kExtBusy, t14 - 256u);
            }
        }
        for (uint32_t off : {kExtLowJumpEnable, kExtGuardCountdown, kExtDashAlways, kExtCountingCountdown}) {
            count_down8(rdram, ext + off);
        }
        const uint32_t t116 = rd16(rdram, ext + kExtFreezeHold);
        // Also counts in steps of 256, but with nothing attached to its end, so a remainder under
        // 256 simply becomes 0.
        if (t116 != 0) wr16(rdram, ext + kExtFreezeHold, t116 >= 256u ? t116 - 256u : 0);
        count_down8(rdram, ext + kExtLinkCountdown);
        const uint32_t cycle = rd8(rdram, ext + kExtPlaced);
        // Values 0 to 3 stay put. From 4 the byte moves up by one each step until 63 + 1 wraps to
        // 0 through the mask, where it rests; a run from 4 takes 60 steps.
        if (cycle >= 4) wr8(rdram, ext + kExtPlaced, (cycle + 1) & 63u);

        // Handler 6, check 1: a paced count that ends in a restart.
        if (rd8(rdram, fp + kObjHandler) == kHandlerSix && (rd8(rdram, fp + kObjFighterFlags) & 0x10u) != 0) {
            uint32_t n = rd8(rdram, ext + kExtGauge);
            // The gauge drains by one on every eighth frame, and only while the animation entry
            // byte is set.
            if (rd8(rdram, fp + kObjAnimEntryByte) != 0 && n != 0 && every_nth_frame(rdram, 7)) {
                n -= 1;
                wr8(rdram, ext + kExtGauge, n);
            }
            // Tested even on frames without a drain, so an empty gauge waits here until flag bits
            // 0x02 and 0x04 are both clear. The jump leaves the step at once: the countdowns
            // further down and the hold step do not run in this pass.
            if (n == 0 && (rd8(rdram, fp + kObjFlags) & 0x06u) == 0) goto restart;
        }

        // Signed arithmetic lets a small log go below zero. The result is written back only when
        // it is above zero, so a log of 20 or less is left as it stands.
        const int32_t level = static_cast<int32_t>(rd16(rdram, ext + kExtDamageLog)) - kLevelDrain;
        if (level > 0) {
            wr16(rdram, ext + kExtDamageLog, static_cast<uint32_t>(level));
            // While the log stays high, the countdown is topped up rather than restarted each
            // frame: it is set to 500, runs down, and is set again once it has fallen below 300.
            // The count_down16 after this block takes one off the fresh 500 in the same step.
            if (level >= kLevelHigh && rd16(rdram, ext + kExtDamageLogCountdown) < kLevelLowCountdown) {
                wr16(rdram, ext + kExtDamageLogCountdown, kLevelCountdown);
            }
        }
        count_down16(rdram, ext + kExtDamageLogCountdown);

        const uint32_t tagged = rd8(rdram, ext + kExtStatusParam);
        if (tagged > 1) {
            wr8(rdram, ext + kExtStatusParam, tagged - 1);
        } else if (tagged == 1) {
            // The status is removed only if it is still the kind that was recorded with this
            // countdown. One that has replaced it in the meantime stays in force.
            if (rd8(rdram, fp + kObjStatusKind) == rd8(rdram, ext + kExtStatusKindCopy)) {
                wr8(rdram, fp + kObjStatusKind, 0);
                // A 32-bit store, so the halfword after the level is cleared as well.
                wr32(rdram, fp + kObjStatusLevel, 0);
            }
            // The 16-bit store clears the countdown byte and the byte after it together.
            wr16(rdram, ext + kExtStatusParam, 0);
        }

        const uint32_t paced = rd8(rdram, ext + kExtGaugeDrain);
        // On every fourth frame the drain count and the gauge each lose one, and whichever runs
        // out first stops the drain. With drain 5 and gauge 3 the pairs go 4 and 2, 3 and 1, then
        // both are zero; the 16-bit store also clears the byte after the drain count.
        if (paced != 0 && every_nth_frame(rdram, 3)) {
            wr8(rdram, ext + kExtGaugeDrain, paced - 1);
            const uint32_t n = rd8(rdram, ext + kExtGauge);
            if (n > 1) {
                wr8(rdram, ext + kExtGauge, n - 1);
            } else {
                wr16(rdram, ext + kExtGaugeDrain, 0);
                wr8(rdram, ext + kExtGauge, 0);
            }
        }

        if (rd8(rdram, fp + kObjHandler) != kHandlerSix) goto plain;
        if (rd8(rdram, fp + kObjEffectCounter) == 0) goto plain_six;
        // Handler 6, check 2: counts on the opponent and spawns a turning effect.
        ctx->s2 = reg(opponent_of_slot(ctx->gp));
        // A set change block on the opponent ends the effect: the counter is zeroed and neither
        // the count nor the spawn below takes place.
        if (rd8(rdram, ext_of(u32(ctx->s2)) + kExtChangeBlock) != 0) {
            wr8(rdram, fp + kObjEffectCounter, 0);
            goto check_two_stopped;
        }
        const uint32_t at = ext_of(u32(ctx->s2)) + kExtTurnCount;
        // t6 keeps the full sum while memory keeps eight bits: from 255 the byte becomes 0 and t6
        // is 256.
        ctx->t6 = rd8(rdram, at) + 1;
        wr8(rdram, at, u32(ctx->t6));
        // The spawn call gets its own return address in ra, and the hold step afterwards reads the
        // pad record through k1. Both registers are therefore kept on the guest stack and taken
        // back in the same layout after the call.
        ctx->sp -= 8;
        dedara::sw(rdram, ctx->sp, static_cast<uint64_t>(ctx->ra));
        dedara::sw(rdram, ctx->sp + 4, static_cast<uint64_t>(ctx->k1));
        // The return address is the call site plus 8, past the MIPS jump and its delay slot.
        ctx->ra = reg(0x801B1014u);
    }
    DEDARA_CALL_VRAM(0x801B100C, cc::kEffectSpawnRotated);
    ctx->ra = dedara::lw(rdram, ctx->sp);
    ctx->k1 = dedara::lw(rdram, ctx->sp + 4);
    ctx->sp += 8;
    DEDARA_CALL(0x801B1020, 0x801B1020, fighter_hold_step);
    return;
check_two_stopped:
    DEDARA_CALL(0x801B0FF0, 0x801B1020, fighter_hold_step);
    return;
restart:
    ctx->a2 = kRestartState;
    DEDARA_CALL_VRAM(0x801B0EA0, hooks::kFighterStateRestart);
    return;
plain_six:
    // The second entry of the hold step expects the pressed halfword in v0, so the two plain exits
    // load it here.
    ctx->v0 = rd16s(rdram, u32(ctx->k1) + 2);
    DEDARA_CALL(0x801B0FCC, 0x801B1024, fighter_hold_step_entry_801B1024);
    return;
plain:
    ctx->v0 = rd16s(rdram, u32(ctx->k1) + 2);
    DEDARA_CALL(0x801B0FC0, 0x801B1024, fighter_hold_step_entry_801B1024);
}

void fighter_timers_step(uint8_t* rdram, DedaraContext* ctx) { timers_from(rdram, ctx, 0x801B0CC8, true); }
void fighter_timers_step_entry_801B0CCC(uint8_t* rdram, DedaraContext* ctx) {
    timers_from(rdram, ctx, 0x801B0CCC, false);
}

// --- Hold step ----------------------------------------------------------------------------------

static void hold_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool load_pressed) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B1020, 0x801B1068, 0x801B10C4, 0x801B10D0, 0x801B10E4, 0x801B10F0, 0x801B110C, 0x801B1128, 0x801B1138,
        0x801B1174, 0x801B117C, 0x801B11B8, 0,
        0x801B1024, 0x801B1068, 0x801B10C4, 0x801B10D0, 0x801B10E4, 0x801B10F0, 0x801B110C, 0x801B1128, 0x801B1138,
        0x801B1174, 0x801B117C, 0x801B11B8, 0,
    };
    // Both rows of the site table end in a zero and list the same inner sites; only the first
    // address, the entry itself, differs.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B1068, 0x801B10C4, 0x801B10D0, 0x801B10E4, 0x801B10F0, 0x801B110C,
                           0x801B1128, 0x801B1138, 0x801B1174, 0x801B117C, 0x801B11B8);
    {
        const uint32_t fp = u32(ctx->fp);
        if (load_pressed) ctx->v0 = rd16s(rdram, u32(ctx->k1) + 2);
        ctx->a1 = rd8(rdram, fp + kObjFlags);
        // Collects the pressed bits over many frames. v0 is sign-extended, but the store keeps the
        // low 16 bits, so the extension does no harm.
        wr16(rdram, fp + kObjPressedSince, rd16(rdram, fp + kObjPressedSince) | u32(ctx->v0));
        // Looks up this handler's entry in a table of 32-bit words and leaves it in k0 for the
        // routines further along the chain.
        ctx->k0 = reg(rd32(rdram, kHandlerParamTable + 4u * rd8(rdram, fp + kObjHandler)));
        if ((u32(ctx->a1) & kClearRequest) == 0) goto latch;
        wr16(rdram, fp + kObjMoveClass, 0);
        wr8(rdram, fp + kObjBodyClass, 0);
        wr16(rdram, ext_of(fp) + kExtFilterState, 0);
        // The request is taken out in memory, while a1 keeps the flags as first read. The hold
        // test after the call still uses a1, so that register has to come through the call
        // unchanged.
        wr8(rdram, fp + kObjFlags, u32(ctx->a1) & ~kClearRequest);
        wr16(rdram, fp + kObjRamp, 0);
        ctx->ra = reg(0x801B1070u);
    }
    DEDARA_CALL(0x801B1068, 0x801B5AA8, attack_entries_clear_owner_self);
    wr8(rdram, u32(ctx->fp) + kObjMoveGroup, 0);
latch:
    // Takes the old latch byte before either branch overwrites it, so a2 tells the following code
    // whether the fighter was held one step earlier.
    ctx->a2 = rd8(rdram, u32(ctx->fp) + kObjSecondFlags);
    if ((u32(ctx->a1) & kHoldBit) == 0) goto not_held;
    {
        const uint32_t fp = u32(ctx->fp);
        ctx->a0 = kHoldBit;
        wr8(rdram, fp + kObjSecondFlags, kHoldLatch);
        // A held fighter without health raises the fight-wide byte once the pair is at least 16384
        // apart or the fighter is at least 8192 above the floor. One of the two is enough.
        if (rd16(rdram, fp + kObjHealth) == 0 &&
            (rd32s(rdram, kPairDistance) >= kFarDistance || rd32s(rdram, fp + kObjHeightAboveFloor) >= kHighAbove)) {
            wr8(rdram, kFightByte9F70, 1);
        }
        // The wait byte runs down only during a hold; the branch without a hold zeroes it. Both
        // outcomes lead to the release step.
        const uint32_t left = rd8(rdram, fp + kObjWaitByte);
        if (left == 0) goto held_done;
        wr8(rdram, fp + kObjWaitByte, left - 1);
    }
    DEDARA_CALL(0x801B10D0, 0x801B11F0, fighter_release_step);
    return;
held_done:
    DEDARA_CALL(0x801B10C4, 0x801B11F0, fighter_release_step);
    return;

not_held:
    {
        const uint32_t fp = u32(ctx->fp);
        ctx->a0 = 0;
        wr8(rdram, fp + kObjSecondFlags, 0);
        // From here a1 is the working copy of the stun value and t2 the limit it is tested
        // against. The limit test stores a1 back, so changes made here are not yet in memory.
        ctx->a1 = rd16(rdram, fp + kObjStunValue);
        wr8(rdram, fp + kObjStunCounter, 0);
        wr8(rdram, fp + kObjWaitByte, 0);
        wr8(rdram, fp + kObjHalfDamage, 0);
        if (ctx->a1 == 0) goto recovered;
        if (rd8(rdram, fp + kObjStruggle) == 0) goto plain_recovery;
        ctx->t2 = kStruggleLimit;
        if (rd32(rdram, kFightClock) == 0) goto no_clock;
        const uint32_t count = rd8(rdram, fp + kObjKnockoutVoiceDue);
        if (count == 0) {
            // Fast mashing: each newly pressed button or direction speeds the recovery.
            const uint32_t pressed = rd16(rdram, u32(ctx->k1) + 2);
            // Each of the ten bits counts separately. From 100, two new buttons give 100 - 20 - 1
            // = 79, which is still above 70; one more button on the next frame gives 68 and ends
            // the recovery.
            for (uint32_t bit = 0; bit < kPadButtonBits; ++bit) {
                if ((pressed & (1u << bit)) == 0) continue;
                wr32(rdram, fp + kObjFrameTimer, rd32(rdram, fp + kObjFrameTimer) - kMashTimerStep);
                ctx->a1 = reg(u32(ctx->a1) - kMashCounterStep);
            }
            ctx->a1 = reg(u32(ctx->a1) - 1u);
            goto mashed;
        }
        if (rd8(rdram, kControlLock) != 0) {
            // Under a lock the stun value stays as it is and presses are not counted. The
            // comparison is made here because the exit enters the limit test past its own compare.
            ctx->at = u32(ctx->a1) > kStruggleLimit ? 1 : 0;
            goto ignored_lock;
        }
        if (rd8(rdram, kSpecialStateWord) != 0) {
            ctx->at = u32(ctx->a1) > kStruggleLimit ? 1 : 0;
            goto ignored_special;
        }
        // The mask covers the same ten bits as kPadButtonBits, but here a frame counts once
        // however many buttons went down in it.
        if ((rd16(rdram, u32(ctx->k1) + 2) & 0x3FFu) != 0) {
            wr8(rdram, fp + kObjKnockoutVoiceDue, count + 1);
            wr32(rdram, fp + kObjFrameTimer, rd32(rdram, fp + kObjFrameTimer) - kPressTimerStep);
            // The last press clears the stun counter, the press count and the script, then goes
            // straight to the zero-health test, past the limit test and the release step.
            if (count >= kPressCountLast) {
                wr32(rdram, fp + kObjStunCounter, 0);
                wr8(rdram, fp + kObjKnockoutVoiceDue, 0);
                wr32(rdram, fp + kObjScript, 0);
                goto struggle_over;
            }
        }
        // Two are taken off on each frame that gets this far, with or without a press.
        ctx->a1 = reg(u32(ctx->a1) - 2u);
    }
    DEDARA_CALL(0x801B117C, 0x801B11B8, fighter_recovery_limit_test);
    return;
recovered:
    DEDARA_CALL(0x801B10E4, 0x801B11F0, fighter_release_step);
    return;
plain_recovery:
    // Outside a struggle the stun value loses one per frame against a limit of 0. The zero in t2
    // also tells the limit test to leave the script alone.
    ctx->a1 = reg(u32(ctx->a1) - 1u);
    ctx->t2 = 0;
    DEDARA_CALL(0x801B10F0, 0x801B11B8, fighter_recovery_limit_test);
    return;
no_clock:
    ctx->a1 = kStruggleNoClock;
    DEDARA_CALL(0x801B110C, 0x801B11B8, fighter_recovery_limit_test);
    return;
mashed:
    DEDARA_CALL(0x801B11B8, 0x801B11B8, fighter_recovery_limit_test);
    return;
ignored_lock:
    DEDARA_CALL(0x801B1128, 0x801B11BC, fighter_recovery_limit_test_entry_801B11BC);
    return;
ignored_special:
    DEDARA_CALL(0x801B1138, 0x801B11BC, fighter_recovery_limit_test_entry_801B11BC);
    return;
struggle_over:
    DEDARA_CALL(0x801B1174, 0x801B14A0, fighter_zero_health_test);
}

void fighter_hold_step(uint8_t* rdram, DedaraContext* ctx) { hold_from(rdram, ctx, 0x801B1020, true); }
// Needs the pressed halfword in v0, sign-extended, as both plain exits of the timer step provide
// it.
void fighter_hold_step_entry_801B1024(uint8_t* rdram, DedaraContext* ctx) { hold_from(rdram, ctx, 0x801B1024, false); }

// --- Recovery counter ---------------------------------------------------------------------------

static void limit_test_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool compare) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B11B8, 0x801B11BC, 0x801B11C4, 0x801B11CC, 0,
        0x801B11BC, 0x801B11BC, 0x801B11C4, 0x801B11CC, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B11BC, 0x801B11C4, 0x801B11CC);
    // The compare is signed because mashing can push the value below zero: 75 with eight new
    // buttons becomes 75 - 80 - 1 = -6, which has to count as recovered. The second entry brings
    // its own result in at.
    if (compare) ctx->at = static_cast<int32_t>(u32(ctx->t2)) < static_cast<int32_t>(u32(ctx->a1)) ? 1 : 0;
    // Stored before the decision, so the new value is in memory on all three ways out.
    wr16(rdram, u32(ctx->fp) + kObjStunValue, u32(ctx->a1));
    if (ctx->at == 1) {
        DEDARA_CALL(0x801B11BC, 0x801B11F0, fighter_release_step);
        return;
    }
    // The recovery is over.
    wr32(rdram, u32(ctx->fp) + kObjStunCounter, 0);
    // A zero limit marks a plain recovery, which needs no more. After a struggle the press count
    // is cleared too, and the handler's script starts over.
    if (ctx->t2 == 0) {
        DEDARA_CALL(0x801B11C4, 0x801B11F0, fighter_release_step);
        return;
    }
    wr8(rdram, u32(ctx->fp) + kObjKnockoutVoiceDue, 0);
    DEDARA_CALL(0x801B11CC, 0x801B11D4, fighter_script_reset);
}

void fighter_recovery_limit_test(uint8_t* rdram, DedaraContext* ctx) { limit_test_from(rdram, ctx, 0x801B11B8, true); }
void fighter_recovery_limit_test_entry_801B11BC(uint8_t* rdram, DedaraContext* ctx) {
    limit_test_from(rdram, ctx, 0x801B11BC, false);
}

void fighter_script_reset(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B11D4, 0x801B11F0);
    {
        const uint32_t fp = u32(ctx->fp);
        // Puts the fighter back on the script its handler has in the table, replacing whatever
        // script it was running.
        wr32(rdram, fp + kObjScript, rd32(rdram, kHandlerScriptTable + 4u * rd8(rdram, fp + kObjHandler)));
    }
    DEDARA_CALL(0x801B11F0, 0x801B11F0, fighter_release_step);
}

// Each entry is registered under its own address, including those that start a little way into a
// routine, because callers arrive there with the first load already done.
DEDARA_REGISTER(kSectionFight, 0x801B0CC8, dedara::kSizeToNext, fighter_timers_step);
DEDARA_REGISTER(kSectionFight, 0x801B0CCC, dedara::kSizeToNext, fighter_timers_step_entry_801B0CCC);
DEDARA_REGISTER(kSectionFight, 0x801B1020, dedara::kSizeToNext, fighter_hold_step);
DEDARA_REGISTER(kSectionFight, 0x801B1024, dedara::kSizeToNext, fighter_hold_step_entry_801B1024);
DEDARA_REGISTER(kSectionFight, 0x801B11B8, dedara::kSizeToNext, fighter_recovery_limit_test);
DEDARA_REGISTER(kSectionFight, 0x801B11BC, dedara::kSizeToNext, fighter_recovery_limit_test_entry_801B11BC);
DEDARA_REGISTER(kSectionFight, 0x801B11D4, dedara::kSizeToNext, fighter_script_reset);

}  // namespace bmk::translated
