// Between the script link step and the move-match step: the guard test (a fighter on or
// near the floor that holds away from its opponent, or from the object it is linked to,
// turns round and starts the guard animation of its stance), the animation start by type
// that move matches with an action code also use, and the round-end gate with its voice,
// its hand-over mark and the slowed state change of the round's end.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/lesson.h"

namespace bmk::translated {

using namespace fight;
using namespace control_ram;
using namespace anim_ram;
using collision_ram::kFinishLevel;
using lesson_ram::kLessonPoseTables;
using lesson_ram::kLessonPoseTableStride;

namespace {

using control_callee::kFighterFaceOpponent;
using fight_callee::kSoundQueuePush;

constexpr uint32_t kGuardAnimRefs = 0x801C4B38u;     // `guard_anim_refs`: a word by handler, byte pairs
constexpr uint32_t kLinkedGuardTable = 0x801C4D42u;  // `linked_guard_table`: animation, action code

// Fields of the `fight_object` record used here.
using fight_ram::kObjTimeScale;
using fight_ram::kObjStatusLevel;
using fight_ram::kObjSecondStatusLevel;
using fight_ram::kObjLinkCode;
using fight_ram::kObjProjectileType;
using fight_ram::kObjRefState2;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjEffectCounter;
// ... and of `player_ext` (fp - 512).
using fight_ram::kExtBusy;
using fight_ram::kExtLinkValue;
using fight_ram::kExtWindowLock;
using fight_ram::kExtWalkLock;
using fight_ram::kExtLinkFlag;
using fight_ram::kExtGuardLevel;
using fight_ram::kExtChangeCounter;

// The direction held away from the object guarded against, by the sign of the side value.
constexpr uint32_t kAwayForNegativeSide = 0x200u;
constexpr uint32_t kAwayForOtherSide = 0x100u;
constexpr uint32_t kDownBit = 0x80u;
constexpr uint32_t kOwnedObject = 18u;
constexpr uint32_t kNoGuardLink = 20u;
constexpr int32_t kGuardHeight = 3072;
constexpr uint32_t kDownAccept = 127u;
constexpr uint32_t kFullAccept = 255u;

// Round-end codes the gate acts on.
constexpr uint32_t kCodeVoice = 188u;
constexpr uint32_t kCodeMark = 150u;
constexpr uint32_t kCodeSlow = 190u;
constexpr uint32_t kVoiceScript = 4u;
constexpr uint32_t kVoiceLock = 130u;
constexpr uint32_t kRoundEndVoice = 4382u;
constexpr uint32_t kPoseMark = 64u;
constexpr uint32_t kDraw = 2u;
constexpr uint32_t kCloseupFrames = 250u;
constexpr uint32_t kSlowSpeeds = 0x00C800C8u;  // speed scale and animation speed 200

enum class Entry { Full, Handler, AnimStart, Gate };

}  // namespace

// One routine with four entries; the guard test falls into the animation start and goes
// on to the gate when no guard starts.
static void guard_step_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Entry entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B1C78, 0x801B1C7A, 0x801B1C82, 0x801B1C8A, 0x801B1C92, 0x801B1C9A, 0x801B1CA2, 0,
        0x801B1C94, 0x801B1C7A, 0x801B1C82, 0x801B1C8A, 0x801B1C92, 0x801B1C9A, 0x801B1CA2, 0,
        0x801B1D80, 0x801B1C82, 0x801B1C8A, 0,
        0x801B1DB4, 0x801B1C92, 0x801B1C9A, 0x801B1CA2, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B1C7A, 0x801B1C82, 0x801B1C8A, 0x801B1C92, 0x801B1C9A, 0x801B1CA2);
    switch (entry) {
        case Entry::Full: break;
        case Entry::Handler: goto handler;
        case Entry::AnimStart: goto anim_start;
        case Entry::Gate: goto gate;
    }
    {
        const uint32_t away = ctx->a3 < 0 ? kAwayForNegativeSide : kAwayForOtherSide;
        if ((u32(ctx->v0) & away) == 0) goto gate;
        ctx->a3 = rd8(rdram, u32(ctx->a0) + kObjHandler);
    }
handler:
    if (ctx->a3 == static_cast<int32_t>(kOwnedObject) && rd8(rdram, u32(ctx->a0) + kObjProjectileType) == kNoGuardLink) {
        goto gate;
    }
    if (rd32s(rdram, u32(ctx->fp) + kObjVerticalVelocity) > 0 || rd32s(rdram, u32(ctx->fp) + kObjHeightAboveFloor) >= kGuardHeight) {
        goto gate;
    }
    ctx->s4 = ctx->t0;
    DEDARA_CALL_VRAM(0x801B1C7A, kFighterFaceOpponent);
    ctx->t0 = ctx->s4;
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t ext = ext_of(fp);
        const uint32_t pair = rd32(rdram, kGuardAnimRefs + 4u * rd8(rdram, fp + kObjHandler)) + 2u * rd8(rdram, fp + kObjLinkCode);
        const bool second = rd16(rdram, ext + kExtBusy) != 0 ? (rd8(rdram, fp + kObjFlags) & 1u) != 0
                                                             : (u32(ctx->v0) & kDownBit) != 0;
        const uint32_t g = rd8(rdram, pair + (second ? 1u : 0u));
        if (g == rd8(rdram, fp + kObjRefState2)) goto gate;
        wr8(rdram, fp + kObjRefState2, g);
        ctx->a2 = g;
        if (rd16(rdram, ext + kExtBusy) == 0 && rd8(rdram, ext + kExtLinkFlag) == 0 && rd8(rdram, ext + kExtWalkLock) != 0) {
            const uint32_t row = kLinkedGuardTable + 2u * rd8(rdram, ext + kExtLinkValue);
            ctx->a2 = rd8(rdram, row);
            wr8(rdram, ext + kExtWindowLock, rd8(rdram, row + 1u));
        } else {
            wr8(rdram, ext + kExtWindowLock, 0);
        }
    }
anim_start:
    DEDARA_CALL(0x801B1C82, 0x801BC890, anim_start_by_type);
    {
        const uint32_t fp = u32(ctx->fp);
        wr16(rdram, ext_of(fp) + kExtGuardLevel, 0);
        const uint32_t m = (u32(ctx->v0) & kDownBit) != 0 ? kDownAccept : kFullAccept;
        wr16(rdram, fp + kObjStatusLevel, m);
        wr16(rdram, fp + kObjSecondStatusLevel, m);
    }
    DEDARA_CALL(0x801B1C8A, 0x801B2144, fighter_step);
    return;
gate:
    if (rd8(rdram, kFinishFlag) != 0) goto match;
    // The countdown's value is the round-end code the gate acts on.
    switch (rd8(rdram, kRoundEndCountdown)) {
        case kCodeVoice:
            if (rd8(rdram, kFightScriptWord) == kVoiceScript || rd8(rdram, kFinishLevel) != 0) {
                wr8(rdram, kVoiceLockout, kVoiceLock);
                ctx->a0 = kRoundEndVoice;
                DEDARA_CALL_VRAM(0x801B1C92, kSoundQueuePush);
            }
            goto match;
        case kCodeMark:
            ctx->t0 = rd8(rdram, kEndPose);
            if (ctx->t0 == static_cast<int32_t>(kPoseMark)) {
                ctx->t0 = rd8(rdram, kRoundEndByte) & 1u;
                if (ctx->t0 == ctx->gp) {
                    const uint32_t fp = u32(ctx->fp);
                    wr8(rdram, kSceneBrightnessTarget, 0);
                    wr32(rdram, kControlLock, 0);
                    ctx->t0 = 1;
                    wr8(rdram, ext_of(fp) + kExtChangeCounter, 1);
                    wr8(rdram, fp + kObjEffectCounter, 0);
                }
            }
            goto match;
        case kCodeSlow: {
            ctx->t0 = ctx->gp + 8;
            if (rd16(rdram, kSequenceCount) != 0 || rd8(rdram, kEndPose) != 0) goto match;
            ctx->a2 = reg(kLessonPoseTables);
            ctx->t2 = reg(rd8(rdram, kSpecialStateWord) != 0 ? 0x801BC61Cu : 0x801BC60Cu);
            ctx->t3 = rd8(rdram, kDecisionResult);
            if (ctx->t3 != static_cast<int32_t>(kDraw)) {
                if (ctx->gp != static_cast<int32_t>(rd8(rdram, kRoundEndByte) & 1u)) {
                    wr8(rdram, kCameraOverrideMode, u32(ctx->gp));
                    wr8(rdram, kCloseupViewTimer, kCloseupFrames);
                    goto slow;
                }
                if (ctx->t3 == 0) goto match;
            }
            ctx->a2 = reg(kLessonPoseTables + kLessonPoseTableStride);
            goto slow;
        }
        default: goto match;
    }
match:
    DEDARA_CALL(0x801B1C9A, 0x801B1F38, fighter_move_match_step);
    return;
slow:
    DEDARA_CALL(0x801B1CA2, 0x801B1F08, fighter_slow_state);
}

void fighter_guard_step(uint8_t* rdram, DedaraContext* ctx) { guard_step_from(rdram, ctx, 0x801B1C78u, Entry::Full); }
void fighter_guard_step_entry_801B1C94(uint8_t* rdram, DedaraContext* ctx) {
    guard_step_from(rdram, ctx, 0x801B1C94u, Entry::Handler);
}
void fighter_action_anim_start(uint8_t* rdram, DedaraContext* ctx) {
    guard_step_from(rdram, ctx, 0x801B1D80u, Entry::AnimStart);
}
void fighter_round_end_gate(uint8_t* rdram, DedaraContext* ctx) { guard_step_from(rdram, ctx, 0x801B1DB4u, Entry::Gate); }

// a2 = a state table, t2 = the state-setting entry: the fighter's state from the table at
// its handler number, at speed 200, then the fighter step.
void fighter_slow_state(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1F08, 0x801B1F0A, 0x801B1F12);
    {
        const uint32_t fp = u32(ctx->fp);
        wr32(rdram, fp + kObjTimeScale, kSlowSpeeds);
        wr32(rdram, fp + kObjTimeScaleBase, kSlowSpeeds);
        ctx->a2 = rd8(rdram, u32(ctx->a2) + rd8(rdram, fp + kObjHandler));
    }
    DEDARA_CALL(0x801B1F0A, 0x801B1F30, jump_to_t2);
    DEDARA_CALL(0x801B1F12, 0x801B2144, fighter_step);
}

// Continues at the routine whose address t2 holds; that routine returns to our caller.
void jump_to_t2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B1F30, 0x801B1F32);
    DEDARA_CALL_INDIRECT(0x801B1F32, ctx->t2);
}

DEDARA_REGISTER(kSectionFight, 0x801B1C78, dedara::kSizeToNext, fighter_guard_step);
DEDARA_REGISTER(kSectionFight, 0x801B1C94, dedara::kSizeToNext, fighter_guard_step_entry_801B1C94);
DEDARA_REGISTER(kSectionFight, 0x801B1D80, dedara::kSizeToNext, fighter_action_anim_start);
DEDARA_REGISTER(kSectionFight, 0x801B1DB4, dedara::kSizeToNext, fighter_round_end_gate);
DEDARA_REGISTER(kSectionFight, 0x801B1F08, dedara::kSizeToNext, fighter_slow_state);
DEDARA_REGISTER(kSectionFight, 0x801B1F30, dedara::kSizeToNext, jump_to_t2);

}  // namespace bmk::translated
