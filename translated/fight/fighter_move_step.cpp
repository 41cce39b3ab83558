// The frame's attack-button changes become a command move: the matcher runs on the stance
// column with the newly pressed or newly released attack buttons, or a pending move is
// tried again when no attack button changed. A match starts its state (or, with an action
// code, an animation); with no match a held down direction may crouch.
#include "fight_kit.h"
#include "translated/fight/collision.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/move_match.h"

namespace bmk::translated {

using namespace fight;
using namespace control_ram;
using collision_ram::kCollisionCountdown;
using move_ram::kMatchActionCode;
using move_ram::kMatchMoveParam;
using move_ram::kMatchStateHint;
using move_ram::kMatchTriggerMask;

namespace {

// Fields of the `fight_object` record used here.
using fight_ram::kObjRecoveryFlags;
using fight_ram::kObjWaitByte;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjStatusKind;  // halfword: window and pending state
using fight_ram::kObjStatusCompanion;
using fight_ram::kObjPendingExtra;
using fight_ram::kObjPendingRelease;
// ... and of `player_ext` (fp - 512).
using fight_ram::kExtBusy;
using fight_ram::kExtGuardCountdown;
using fight_ram::kExtMoveParam;
using fight_ram::kExtPendingMoveParam;
using fight_ram::kExtWindowLock;
using fight_ram::kExtStateHint;
using fight_ram::kExtPendingTrigger;

// The same six-bit mask is applied to the pressed buttons in the upper half of v0 and to the
// released buttons in the pad record.
constexpr uint32_t kAttackBits = 0x3Fu;
constexpr uint32_t kDownBit = 0x80u;
// A fighter on the floor whose vertical velocity has reached this value is already matched in the
// air column.
constexpr int32_t kAirVelocity = 385;
constexpr uint32_t kAirColumn = 3u;
constexpr uint32_t kSpecialFightState = 17u;
constexpr uint32_t kTriggerClearBits = 0x24u;
constexpr uint32_t kLessonExtra = 20u;
// A handler number, compared with the fighter's handler byte. The crouch constant below has the
// same value but is a state number, so the two must stay separate.
constexpr uint32_t kAlwaysMatching = 11u;
constexpr uint32_t kCrouchState = 11u;

// The 16-byte frame around the matcher: ra, the opponent, its saved byte +143.
constexpr uint32_t kFrameBytes = 16u;
constexpr uint32_t kFrameOpponent = 4u;
constexpr uint32_t kFrameSavedByte = 8u;

// With gp 0 this gives slot 1 and with gp 1 it gives slot 0, so gp must be the current fighter's
// index.
uint32_t opponent_of(const DedaraContext* ctx) { return slot_address(1u) - kFightObjectStride * u32(ctx->gp); }

}  // namespace

void fighter_move_match_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1F38, 0x801B1F3A, 0x801B1F42, 0x801B1F4A, 0x801B1F52, 0x801B1F5A, 0x801B1F62);
    // While the collision countdown runs, neither a new nor a pending move is looked at and the
    // fighter just takes its normal step.
    if (rd8(rdram, kCollisionCountdown) != 0) goto step;
    ctx->v1 = (u32(ctx->v0) >> 16) & kAttackBits;
    ctx->t9 = 0;
    // Releases count only when nothing was pressed: a press leaves t9 at 0, so the matcher gets
    // one kind of change at a time.
    if (ctx->v1 == 0) {
        ctx->t9 = rd16(rdram, u32(ctx->k1) + kPadReleased) & kAttackBits;
        if (ctx->t9 == 0) goto pending;
    }
recognise:
    {
        const uint32_t fp = u32(ctx->fp);
        // Column 3 is the air column. On the floor the down bit selects the column: 0x80 >> 6
        // gives 2 with down held, and 0 otherwise.
        ctx->a0 = kAirColumn;
        if (rd32(rdram, fp + kObjHeightAboveFloor) == 0 && rd32s(rdram, fp + kObjVerticalVelocity) < kAirVelocity) {
            ctx->a0 = (u32(ctx->v0) & kDownBit) >> 6;
        }
        const uint32_t o = opponent_of(ctx);
        // The opponent's address goes into the frame along with ra, because the byte is put back
        // after the call from the frame and not from a register.
        ctx->sp = reg(u32(ctx->sp) - kFrameBytes);
        const uint32_t sp = u32(ctx->sp);
        wr32(rdram, sp, u32(ctx->ra));
        wr32(rdram, sp + kFrameOpponent, o);
        wr8(rdram, sp + kFrameSavedByte, rd8(rdram, o + kObjLastBar));
        // In this fight state the matcher sees the opponent's byte as 1. The change lasts for the
        // call alone, so each way out of the matcher must pass the restore below.
        if (rd8(rdram, kFightState) == kSpecialFightState) wr8(rdram, o + kObjLastBar, 1);
    }
    DEDARA_CALL(0x801B1F3A, 0x801BB920, move_command_match);
    {
        const uint32_t sp = u32(ctx->sp);
        ctx->ra = reg(rd32(rdram, sp));
        wr8(rdram, rd32(rdram, sp + kFrameOpponent) + kObjLastBar, rd8(rdram, sp + kFrameSavedByte));
        ctx->sp = reg(sp + kFrameBytes);
    }
    // A negative a2 means no match. This goes to the plain step and not to no_move, which for
    // handler 11 would jump back to the matcher again.
    if (ctx->a2 < 0) goto step;
    if (rd8(rdram, kMatchActionCode) != 0) {
        // A busy fighter drops the action and steps on. Otherwise the action code becomes the
        // window lock before the animation starts.
        if (rd16(rdram, ext_of(u32(ctx->fp)) + kExtBusy) != 0) goto step;
        wr8(rdram, ext_of(u32(ctx->fp)) + kExtWindowLock, rd8(rdram, kMatchActionCode));
        DEDARA_CALL(0x801B1F42, 0x801B1D80, fighter_action_anim_start);
        return;
    }
    {
        const uint32_t ext = ext_of(u32(ctx->fp));
        wr8(rdram, ext + kExtMoveParam, rd8(rdram, kMatchMoveParam));
        // A trigger mask with bit 0x04 or 0x20 ends the guard countdown; a mask of 0x03 leaves it
        // running.
        if ((rd8(rdram, kMatchTriggerMask) & kTriggerClearBits) != 0) wr8(rdram, ext + kExtGuardCountdown, 0);
    }
    goto start;
pending:
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t ext = ext_of(fp);
        if (rd8(rdram, fp + kObjStatusCompanion) == 0) goto no_move;
        if (rd8(rdram, kFightByte9F70) != 0) {
            // A non-zero fight byte cancels the pending state, so the move is not tried again on
            // later frames.
            wr16(rdram, fp + kObjStatusKind, 0);
            goto step;
        }
        // The stored hint, trigger and operands go back to where the matcher's second entry
        // expects them. That entry skips the column choice and the frame above.
        wr8(rdram, kMatchStateHint, rd8(rdram, ext + kExtStateHint));
        wr8(rdram, ext + kExtInputEvents, rd8(rdram, ext + kExtPendingTrigger));
        ctx->s7 = rd8(rdram, fp + kObjPendingRelease);
        ctx->s4 = rd8(rdram, fp + kObjPendingExtra);
        ctx->a2 = rd8(rdram, fp + kObjStatusCompanion);
    }
    DEDARA_CALL(0x801B1F4A, 0x801BBAEC, move_command_match_entry_801BBAEC);
    if (ctx->a2 < 0) goto no_move;
    {
        const uint32_t ext = ext_of(u32(ctx->fp));
        // The pending parameter becomes the current one after the match has succeeded; a failed
        // retry leaves the current one as it was.
        wr8(rdram, ext + kExtMoveParam, rd8(rdram, ext + kExtPendingMoveParam));
    }
start:
    {
        // Both kinds of match join here, with a2 holding the state to start. The wait byte keeps
        // eight bits, so s4 = 240 in a lesson demo would store 260 & 0xFF = 4.
        uint32_t x = u32(ctx->s4);
        if (rd8(rdram, kLessonKind) != 0 && rd8(rdram, kLessonDemo) != 0) x += kLessonExtra;
        wr8(rdram, opponent_of(ctx) + kObjWaitByte, x & 0xFFu);
    }
    DEDARA_CALL(0x801B1F52, 0x801B20F4, fighter_state_restart);
    return;
no_move:
    if (rd8(rdram, u32(ctx->fp) + kObjHandler) == kAlwaysMatching) {
        // Cleared again because the failed retry may have left other values in them. This handler
        // is matched even on frames without a button change.
        ctx->v1 = 0;
        ctx->t9 = 0;
        goto recognise;
    }
    // The down bit has to be set in both v0 and t0. The recovery flags are cleared before the
    // crouch state starts.
    if ((u32(ctx->v0) & u32(ctx->t0) & kDownBit) != 0) {
        wr16(rdram, u32(ctx->fp) + kObjRecoveryFlags, 0);
        ctx->a2 = kCrouchState;
        DEDARA_CALL(0x801B1F5A, 0x801B20F4, fighter_state_restart);
        return;
    }
step:
    DEDARA_CALL(0x801B1F62, 0x801B2144, fighter_step);
}

DEDARA_REGISTER(kSectionFight, 0x801B1F38, dedara::kSizeToNext, fighter_move_match_step);

}  // namespace bmk::translated
