// The end-sequence commands of the fighters' scripts: the lock of the pair, the start of
// the end sequence on a chosen fighter, the end stage with its shared flags, the round's
// end with a chosen winner, and the path record filled from the opponent's position.
#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/fight/fighter_control.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
namespace c = fight_callee;
using ai_ram::kCpuAiLearnTable;
using camera_ram::kGroundViewTimer;
using collision_ram::kCollisionCountdown;
using collision_ram::kCollisionSelector;
using control_ram::kEndPose;
using control_ram::kFightWord9F48;
using drawing_ram::kSceneBrightness;

namespace {

constexpr uint32_t kEndPoseTable = 0x801BAC78u;
// Filled whole by opponent_path_setup except bytes 2 and 3: the mark 1 and the target side as
// bytes, then words from +4 for x, x step, y, y step, zero, time, depth and zero, the last at +32.
constexpr uint32_t kOpponentPathRecord = 0x801D91E0u;  // `opponent_path_record`, 36 bytes
constexpr uint32_t kLockFlag = 199u;
constexpr uint32_t kLockCountdown = 40u;
constexpr uint32_t kLockBias = 128u;
constexpr uint32_t kVoiceHold = 140u;
constexpr uint32_t kLessonBit = 0x10u;
constexpr uint32_t kLockedState = 14u;
constexpr uint32_t kReportTimer = 160u;
constexpr uint32_t kReportCount = 99u;
constexpr uint32_t kReportHalfA = 1280u;
constexpr uint32_t kReportHalfB = 2048u;
constexpr uint32_t kOwnHold = 30u;
constexpr uint32_t kSequenceHold = 200u;
constexpr uint32_t kEndKindLong = 5u;
// Combined by XOR, not added: side 0 gives 17 and side 1 gives 16.
constexpr uint32_t kTargetByteBias = 17u;
constexpr uint32_t kRoundEndCountdownStart = 230u;
constexpr uint32_t kPoseFirstBar = 64u;
constexpr uint32_t kPoseFlag = 0x80u;
constexpr uint32_t kSpecialFightState = 17u;
constexpr int32_t kPathTargetX = 0xA00000;
constexpr int32_t kPathTargetY = 0x1300000;
constexpr int32_t kPathSteps = 40;
constexpr uint32_t kPathTime = 655360u;
// `fight_object` and `player_ext` fields.
using fight_ram::kObjStateByte;
using fight_ram::kObjDepth;
using fight_ram::kObjScreenY;
using fight_ram::kObjRecoveryFlags;
using fight_ram::kObjOwner;
using fight_ram::kObjMoveByte;
using fight_ram::kObjLastBar;
using fight_ram::kObjStunValue;
using fight_ram::kObjAttackImmunity;
using fight_ram::kObjStatusKind;     // halfword
using fight_ram::kObjTypeParam;
using fight_ram::kObjBodyClass;
using fight_ram::kObjMoveGate;  // halfword
using fight_ram::kObjGuardPass;
using fight_ram::kObjEndSequenceMark;
using fight_ram::kExtComboOpenerCopy;
using fight_ram::kExtReachEntry;
using fight_ram::kExtLockState;
using fight_ram::kObjScreenX;   // x, then y at +108 and depth at +112

// Slot 0 gives slot 1 and slot 1 gives slot 0. gp has to be 0 or 1: with 2 the result lies two
// records below slot 1, where that fighter's `player_ext` is, and the writes made through it would
// land there.
uint32_t opponent_of_slot(uint32_t gp) { return slot_address(1) - kFightObjectStride * gp; }

// Steps 4-6 of the lock: the pair's sequence bytes reset and the lock set.
void lock_pair(uint8_t* rdram, uint32_t o, uint32_t gp, uint32_t opp) {
    // Only the locking side's mark is cleared here. The opponent's was set to 199 just before by
    // func_801BE970 and has to stay, so the two sides differ after a lock.
    wr8(rdram, ext_of(o) + kExtLockState, 0);
    wr8(rdram, ext_of(o) + kExtReachEntry, 0);
    wr8(rdram, o + kObjMoveByte, 0);
    wr16(rdram, opp + kObjMoveGate, 0);
    wr16(rdram, ext_of(opp) + kExtComboOpenerCopy, 0);
    wr8(rdram, opp + kObjStateByte, 0);
    wr8(rdram, opp + kObjTypeParam, 0);
    wr8(rdram, opp + kObjBodyClass, 0);
    wr8(rdram, opp + kObjGuardPass, 0);
    wr16(rdram, opp + kObjStatusKind, 0);
    // Also clears the byte in which anim_cmd_end_sequence_start keeps the end kind, so
    // anim_cmd_end_round_for does not find kind 5 again until another start stores it.
    wr32(rdram, kSpecialStateWord, 0);
    wr8(rdram, kFightWord9238, 0);
    wr8(rdram, kFightScriptWord, 0);
    wr32(rdram, kCloseupViewTimer, 0);
    wr32(rdram, kSceneBrightness, 0);
    wr8(rdram, kGroundViewTimer, 0);
    wr8(rdram, kFightByte9DF8, 0);
    // The two sides are interleaved: side 0 uses bytes +0 and +1 and halfwords +4 and +8, side 1
    // uses bytes +2 and +3 and halfwords +6 and +10. The step of 2 keeps them from overlapping.
    const uint32_t p = kHitMessage + 2 * gp;
    wr8(rdram, o + kObjAttackImmunity, kOwnHold);
    wr16(rdram, o + kObjRecoveryFlags, 0);
    wr8(rdram, p, kReportTimer);
    wr16(rdram, p + 4, kReportHalfA);
    wr16(rdram, p + 8, kReportHalfB);
    wr8(rdram, p + 1, kReportCount);
    wr8(rdram, kCollisionSelector, gp + kLockBias);
    // This nonzero countdown is what makes a repeated lock command skip lock_pair. It also reduces
    // anim_cmd_take_opponent_type to its hold, and a new attack entry sets it back to 40 while it
    // runs.
    wr8(rdram, kCollisionCountdown, kLockCountdown);
    wr8(rdram, kEndSequenceLock, kVoiceHold);
}

}  // namespace

// A 2-byte command: the pair of fighters is locked for 40 frames (while a lock runs only
// the frame's mark and the opponent's two bytes are set).
void func_801BE970(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE970, 0x801BE972, 0x801BE97A);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t gp = u32(ctx->gp);
        const uint32_t opp = opponent_of_slot(gp);
        // Keeps the one bit rather than turning it into 0 or 1: a kind of 0x13 gives 0x10, a kind
        // of 0x03 gives 0.
        wr8(rdram, kLessonResult, rd8(rdram, kLessonKind) & kLessonBit);
        wr8(rdram, kLessonReaction, kLockedState);
        // Set before the countdown test, so a repeated command also makes
        // anim_cmd_end_sequence_start wait.
        wr8(rdram, kEffectPassWord, kLockFlag);
        wr8(rdram, ext_of(opp) + kExtLockState, kLockFlag);
        wr8(rdram, opp + kObjMoveByte, 0);
        // Moved on before the branch because both exits take a1 as the address of the next
        // command. The locked exit also needs that command's first byte in a0.
        ctx->a1 = reg(u32(ctx->a1) + 2);
        if (rd8(rdram, kCollisionCountdown) != 0) {
            ctx->a0 = rd8(rdram, u32(ctx->a1));
            goto locked;
        }
        lock_pair(rdram, o, gp, opp);
    }
    DEDARA_CALL(0x801BE972, 0x801BCCA4, anim_script_step_at);
    return;
locked:
    DEDARA_CALL(0x801BE97A, 0x801BCCA8, anim_script_step_loaded);
}

// op2 = the end kind, bit 0 of op3 picks the target (the object's fighter or the other).
// Waits 48 frames at a time while a lock was set earlier in the frame's pass. An object
// whose owner byte names no fighter writes nothing and the command is passed over.
void anim_cmd_end_sequence_start(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEC9C, 0x801BEC9E, 0x801BECA6, 0x801BECAE, 0x801BECB6, 0x801BECBE, 0x801BECC6,
                    0x801BECCE);
    // a1 is left on this command, so the script comes back to it after the wait and tests again.
    // The block below closes before the labels because a goto may not jump over initialised
    // variables into their scope.
    if (rd8(rdram, kEffectPassWord) != 0) goto wait;
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t gp = u32(ctx->gp);
        const uint32_t a = u32(ctx->a1);
        // The first slots stand for themselves, while a spawned object acts for the fighter in its
        // owner byte. The check that follows must come before any write: t is built from owner,
        // and opponent_of_slot only works for 0 and 1. `fighter` itself is not used further.
        const uint32_t owner = gp < kFirstSpawnedSlot ? gp : rd8(rdram, o + kObjOwner);
        uint32_t fighter = 0;
        if (!anim_side_fighter(owner, &fighter)) goto pass;
        // Bit 0 of op3 flips the side: owner 1 with op3 = 1 gives target 0, with op3 = 0 it stays
        // 1.
        const uint32_t t = owner ^ (rd8(rdram, a + 3) & 1u);
        const uint32_t target = slot_address(t);
        const uint32_t other = opponent_of_slot(t);
        wr8(rdram, kGroundViewTimer, 0xFFu);
        // Right after a lock both fighters' move bytes are 0, which selects 5. A value of 3 or
        // more selects 4.
        const uint32_t k = rd8(rdram, target + kObjMoveByte) < 3 ? 5u : 4u;
        wr8(rdram, kFightScriptWord, k);
        wr8(rdram, kFinishScriptByte, k);
        // Read back by anim_cmd_end_round_for, where kind 5 selects the long hold.
        wr8(rdram, kSpecialStateWord, rd8(rdram, a + 2));
        wr16(rdram, other + kObjStunValue, kSequenceHold);
        wr16(rdram, other + kObjStatusKind, 0);
        wr8(rdram, target + kObjAttackImmunity, kSequenceHold);
        wr8(rdram, other + kObjGuardPass, 0);
        wr8(rdram, kVoiceLockout, 0);
        // Carries the target side across the call: end_sequence_flags changes a0 but leaves t0
        // alone.
        ctx->t0 = reg(t);
    }
    DEDARA_CALL(0x801BEC9E, 0x801BED94, end_sequence_flags);
    wr8(rdram, kCpuAiLearnTable, u32(ctx->t0) ^ kTargetByteBias);
    // The three calls may change registers, so ra, v1, a0 and a1 are kept in a 16-byte stack
    // frame. The stepper needs a1 still on this command. The saved a0 is the fight clock that
    // end_sequence_flags left there, not the value on entry.
    ctx->sp = reg(u32(ctx->sp) - 16);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    wr32(rdram, u32(ctx->sp) + 4, u32(ctx->v1));
    wr32(rdram, u32(ctx->sp) + 8, u32(ctx->a0));
    wr32(rdram, u32(ctx->sp) + 12, u32(ctx->a1));
    DEDARA_CALL_VRAM(0x801BECA6, c::kEmptyReturn801BAC70);
    DEDARA_CALL_VRAM(0x801BECAE, c::kEmptyReturn801BAC70);
    DEDARA_CALL_VRAM(0x801BECB6, c::kEmptyReturn801BB918);
    ctx->a1 = reg(rd32(rdram, u32(ctx->sp) + 12));
    ctx->a0 = reg(rd32(rdram, u32(ctx->sp) + 8));
    ctx->v1 = reg(rd32(rdram, u32(ctx->sp) + 4));
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->sp = reg(u32(ctx->sp) + 16);
    DEDARA_CALL(0x801BECBE, 0x801BCCA0, anim_script_step);
    return;
wait:
    DEDARA_CALL(0x801BECC6, 0x801BEC94, script_wait_48_frames);
    return;
pass:
    DEDARA_CALL(0x801BECCE, 0x801BCCA0, anim_script_step);
}

void end_sequence_flags(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BED94);
    wr8(rdram, kPushTurnLockout, 0xFFu);
    ctx->a0 = reg(rd32(rdram, kFightClock));
    // A clock of 0 is raised to 1 and any other value stays. a0 returns the resulting clock, so it
    // is nonzero on both paths.
    if (ctx->a0 == 0) {
        ctx->a0 = 1;
        wr32(rdram, kFightClock, 1);
    }
}

// A 2-byte command: the end stage moves on.
void anim_cmd_end_stage_advance(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEDC4, 0x801BEDC6, 0x801BEDCE);
    DEDARA_CALL(0x801BEDC6, 0x801BEDD4, end_stage_advance);
    // The command is 2 bytes long, so a1 is moved here and the stepper is entered at the given
    // address, unlike the 4-byte commands that leave through anim_script_step.
    ctx->a1 = reg(u32(ctx->a1) + 2);
    DEDARA_CALL(0x801BEDCE, 0x801BCCA4, anim_script_step_at);
}

// The end stage: 0 or 2 becomes 1 (with the opponent's +247, the sequence bytes and the
// shared flags), 1 becomes 2.
void end_stage_advance(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEDD4, 0x801BEDD6);
    // ra is kept in s2, not on the stack, across the nested call, so the caller's s2 is lost even
    // on the early return.
    ctx->s2 = ctx->ra;
    // Repeated calls run 0, 1, 2, 1, 2. Any value other than 1 takes the longer path, and a2 holds
    // the new stage on both.
    ctx->a3 = rd16(rdram, kSpecialStateValue);
    if (ctx->a3 == 1) {
        ctx->a2 = 2;
        wr16(rdram, kSpecialStateValue, 2);
        return;
    }
    wr8(rdram, opponent_of_slot(u32(ctx->gp)) + kObjEndSequenceMark, 0);
    wr8(rdram, kFightScriptWord, 2);
    wr8(rdram, kFinishScriptByte, 2);
    DEDARA_CALL(0x801BEDD6, 0x801BED94, end_sequence_flags);
    ctx->a2 = 1;
    wr16(rdram, kSpecialStateValue, 1);
    ctx->ra = ctx->s2;
}

// op2 = the delay, op3 bit 0 picks the winner (the object's side or the other), bit 7 the
// pose: the round's end is recorded once.
void anim_cmd_end_round_for(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEE28, 0x801BEE2A, 0x801BEE32, 0x801BEE3A);
    {
        const uint32_t a = u32(ctx->a1);
        const uint32_t delay = rd8(rdram, a + 2);
        const uint32_t flags = rd8(rdram, a + 3);
        // The side comes straight from gp with no owner lookup, so gp has to be 0 or 1. For gp = 1
        // and op3 = 0x81 the winner is side 0 and the pose bit is set.
        const uint32_t t = (flags & 1u) ^ u32(ctx->gp);
        uint32_t hold = 30u;
        if (rd8(rdram, kSpecialStateWord) == kEndKindLong) {
            hold = 250u;
        } else if (delay >= 121u) {
            hold = delay - 90u;
        }
        // Written before the once-only test, so a later command still changes the hold while the
        // first winner and countdown stay.
        wr16(rdram, kRoundEndHold, hold);
        if (rd8(rdram, kRoundEndByte) != 0) {
            ctx->a1 = reg(a + 4);
            goto pass;
        }
        // Winner 0 stores 9 and winner 1 stores 8. Neither is 0, so the byte also marks the round
        // as ended, and its bit 0 is the loser's side: 9 names side 1.
        wr8(rdram, kRoundEndByte, t ^ 9u);
        wr8(rdram, kRoundEndCountdown, kRoundEndCountdownStart);
        if (rd8(rdram, kFightState) == kSpecialFightState) {
            const uint32_t loser = rd8(rdram, kRoundEndByte) & 1u;
            // Tested before the pose bit, so in this fight state a loser with a zero here gets
            // pose 64 even when op3 has bit 7 set.
            if (rd8(rdram, slot_address(loser) + kObjLastBar) == 0) {
                wr8(rdram, kEndPose, kPoseFirstBar);
                goto done;
            }
        }
        if ((flags & kPoseFlag) != 0) {
            wr8(rdram, kEndPose, kPoseFlag);
            goto done;
        }
        wr8(rdram, kEndPose, 0);
        // Only this path opens a stack frame; the jumps to `done` above leave before sp is moved,
        // and the frame is closed before that label.
        ctx->s4 = reg(slot_address(t));
        wr32(rdram, kFightWord9F48, kEndPoseTable);
        ctx->sp = reg(u32(ctx->sp) - 8);
        wr32(rdram, u32(ctx->sp), u32(ctx->ra));
        wr32(rdram, u32(ctx->sp) + 4, u32(ctx->a1));
    }
    DEDARA_CALL_VRAM(0x801BEE2A, c::kEmptyReturn801BAC70);
    ctx->a1 = reg(rd32(rdram, u32(ctx->sp) + 4));
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->sp = reg(u32(ctx->sp) + 8);
done:
    DEDARA_CALL(0x801BEE32, 0x801BCCA0, anim_script_step);
    return;
pass:
    DEDARA_CALL(0x801BEE3A, 0x801BCCA4, anim_script_step_at);
}

// The path record from the opponent's position; s4 = the opponent afterwards.
void anim_cmd_opponent_path(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BEFB4, 0x801BEFB6, 0x801BEFBE);
    ctx->sp = reg(u32(ctx->sp) - 8);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    // opponent_path_setup leaves a1 on the path record, so the command address must be saved here
    // or the stepper would read the record as script.
    wr32(rdram, u32(ctx->sp) + 4, u32(ctx->a1));
    ctx->a2 = reg(slot_address(1));
    ctx->s4 = reg(opponent_of_slot(u32(ctx->gp)));
    DEDARA_CALL(0x801BEFB6, 0x801BF06C, opponent_path_setup);
    ctx->a1 = reg(rd32(rdram, u32(ctx->sp) + 4));
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->sp = reg(u32(ctx->sp) + 8);
    DEDARA_CALL(0x801BEFBE, 0x801BCCA0, anim_script_step);
}

// s4 = the source record: the path record toward the fixed point, over 40 steps.
void opponent_path_setup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BF06C, 0x801BF06E);
    {
        const uint32_t s = u32(ctx->s4);
        const int32_t x = rd32s(rdram, s + kObjScreenX);
        const int32_t y = rd32s(rdram, s + kObjScreenY);
        const uint32_t r = kOpponentPathRecord;
        ctx->a0 = 1;
        ctx->t4 = kPathSteps;
        ctx->t0 = kPathTime;
        ctx->a1 = reg(r);
        ctx->a2 = reg(u32(ctx->gp) ^ 1u);
        wr8(rdram, r, 1);
        wr8(rdram, r + 1, u32(ctx->gp) ^ 1u);
        wr32(rdram, r + 4, static_cast<uint32_t>(x));
        // The subtraction is unsigned so that it wraps instead of overflowing a signed type. The
        // quotient arrives in lo, which the y division overwrites, so the x step must be stored
        // first.
        dedara::mips_div(ctx, reg(static_cast<uint32_t>(kPathTargetX) - static_cast<uint32_t>(x)), kPathSteps);
        // The x step is halved after the division: from x = 0 it is 10485760 / 40 = 262144, stored
        // as 131072. The division cuts toward zero but the shift rounds down, so a quotient of -3
        // becomes -2.
        wr32(rdram, r + 8, static_cast<uint32_t>(static_cast<int32_t>(ctx->lo) >> 1));
        wr32(rdram, r + 12, static_cast<uint32_t>(y));
        dedara::mips_div(ctx, reg(static_cast<uint32_t>(kPathTargetY) - static_cast<uint32_t>(y)), kPathSteps);
        // The y step is stored unhalved: from y = 0 it is 19922944 / 40, cut to 498073.
        wr32(rdram, r + 16, u32(ctx->lo));
        wr32(rdram, r + 20, 0);
        wr32(rdram, r + 24, kPathTime);
        wr32(rdram, r + 28, rd32(rdram, s + kObjDepth));
        wr32(rdram, r + 32, 0);
        ctx->sp = reg(u32(ctx->sp) - 8);
        wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    }
    DEDARA_CALL_VRAM(0x801BF06E, c::kEmptyReturn801BAC70);
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->sp = reg(u32(ctx->sp) + 8);
}

// Each address repeats the first one in that function's DEDARA_PROLOGUE, and calls between
// handlers name it again, as both calls of end_sequence_flags do with 0x801BED94. A change has to
// be made in all these places.
DEDARA_REGISTER(kSectionFight, 0x801BE970, dedara::kSizeToNext, func_801BE970);
DEDARA_REGISTER(kSectionFight, 0x801BEC9C, dedara::kSizeToNext, anim_cmd_end_sequence_start);
DEDARA_REGISTER(kSectionFight, 0x801BED94, dedara::kSizeToNext, end_sequence_flags);
DEDARA_REGISTER(kSectionFight, 0x801BEDC4, dedara::kSizeToNext, anim_cmd_end_stage_advance);
DEDARA_REGISTER(kSectionFight, 0x801BEDD4, dedara::kSizeToNext, end_stage_advance);
DEDARA_REGISTER(kSectionFight, 0x801BEE28, dedara::kSizeToNext, anim_cmd_end_round_for);
DEDARA_REGISTER(kSectionFight, 0x801BEFB4, dedara::kSizeToNext, anim_cmd_opponent_path);
DEDARA_REGISTER(kSectionFight, 0x801BF06C, dedara::kSizeToNext, opponent_path_setup);

}  // namespace bmk::translated
