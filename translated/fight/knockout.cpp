// The end of a round: the knock-out voice that records which fighter ended it, the check
// that the object manager runs on the round-end countdown (the round-over wait, or the
// result with its difficulty bookkeeping and the perfect), the knock-out command of the
// fighters' reaction scripts with its second health bar, the opponent reset after a
// knock-down and the pick between reactions 39 and 40.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/move_match.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
namespace c = fight_callee;
using control_ram::kDrawOrderRequest;
using control_ram::kEnteringSlot;
using mainloop::kFightMusicTrack;
using mainloop::kFightRunState;
using move_ram::kFightByte922A;

namespace {

constexpr uint32_t kVoiceBase = 4000u;
constexpr uint32_t kVoiceLockoutFrames = 60u;
constexpr uint32_t kRoundEndCountdownStart = 255u;
constexpr uint32_t kRoundEndSlotBias = 8u;           // `kRoundEndByte` = 8 + the fighter's slot
constexpr uint32_t kRoundOverLockout = 130u;
constexpr uint32_t kRoundOverMarkerWord = 0x39720000u;
constexpr uint32_t kRoundOverCountdown = 250u;
constexpr uint32_t kRoundOverSoundGroup = 170u;
constexpr uint32_t kDrawResult = 2u;                 // `kDecisionResult` value that books result 0
constexpr int32_t kComputerLostStep = 6;
constexpr int32_t kHumanLostLateStep = 2;
constexpr int32_t kHumanLostEarlyStep = 5;
constexpr uint32_t kLateProgress = 9u;
constexpr uint32_t kPerfectSoundP1 = 2381u;
constexpr uint32_t kPerfectSoundP2 = 381u;
constexpr uint32_t kRoundEndDelay = 90u;
constexpr uint32_t kCpuFlagOfPlayer2 = kFightPlayerInfo + 4u + 3u;  // then player 1's, 4 bytes below

// `fight_object` fields.
using fight_ram::kObjFrame;
using fight_ram::kObjFlags;
using fight_ram::kObjLastBar;              // 0 on the first health bar
using fight_ram::kObjStunCounter;  // word
using fight_ram::kObjStruggle;
using fight_ram::kObjStunValue;  // halfword
using fight_ram::kObjAttackImmunity;
using fight_ram::kObjStatusKind;               // halfword
using fight_ram::kObjLowHealthSound;
using fight_ram::kObjMoveGate;
using fight_ram::kObjNoStunCountdown;
using fight_ram::kObjHalfDamage;
using fight_ram::kObjPendingCategory;
using fight_ram::kObjPendingDelay;
using fight_ram::kObjKnockoutVoiceDue;
using fight_ram::kObjPushRadiusOverride;
using fight_ram::kObjEffectCounter;
using fight_ram::kObjComboFlags;
using fight_ram::kObjReleaseFlags;
constexpr uint32_t kObjKnockoutVictim = 11u;       // handler number that the special mode and the pick treat apart
// `player_ext` fields.
using fight_ram::kExtComboOpenerCopy;
using fight_ram::kExtReachEntry;
using fight_ram::kExtLockState;
using fight_ram::kExtChangeCounter;
using fight_ram::kExtChangeBlock;

constexpr uint32_t kSpecialFightState = 17u;
constexpr uint32_t kTwoBarMode = 1u;                // low four bits of `fight_state`
constexpr uint32_t kKnockoutWaitLimit = 100u;
constexpr uint32_t kLastBarHold = 768u;             // three frames
constexpr uint32_t kFirstBarHold = 1024u;           // four frames
constexpr uint32_t kKnockoutVoice = 1384u;
constexpr uint32_t kSpecialHealth = 16u;
constexpr uint32_t kSpecialKnockoutHold = 100u;
constexpr uint32_t kReviveIntro = 111u;

// The report of a knock-down in the other fighter's column of `hit_message`.
constexpr uint32_t kReportCountFrom = 3u;
constexpr uint32_t kReportTimer = 160u;
constexpr uint32_t kReportHalfA = 1280u;
constexpr uint32_t kReportHalfB = 2048u;

constexpr uint32_t kReactionKeep = 39u;
constexpr uint32_t kReactionOther = 40u;
constexpr uint32_t kReactionValueBias = 20u;
constexpr uint32_t kReactionTimer = 180u;

// The other fighter of a fighter record, and the opponent of slot gp.
uint32_t other_fighter(uint32_t o) { return o == slot_address(0) ? slot_address(1) : slot_address(0); }
uint32_t opponent_of_slot(uint32_t gp) { return slot_address(1) - kFightObjectStride * gp; }

}  // namespace

// a0 = the voice (0: none), gp = the fighter's slot. The first call of a round records its
// end and starts the countdown; later calls change nothing.
void fight_voice_request(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD938, 0x801BD93A);
    ctx->sp = reg(u32(ctx->sp) - 8);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    wr32(rdram, u32(ctx->sp) + 4, u32(ctx->v1));
    if (rd8(rdram, kRoundEndByte) != 0) goto done;
    if (rd16(rdram, kSpecialStateValue) != 0 || u32(ctx->a0) == 0) goto record;
    ctx->a0 = reg(u32(ctx->a0) + kVoiceBase);
    DEDARA_CALL_VRAM(0x801BD93A, c::kSoundQueuePush);
    wr8(rdram, kVoiceLockout, kVoiceLockoutFrames);
record:
    ctx->a2 = rd8(rdram, kRoundEndTune);
    wr8(rdram, kFightMusicTrack, u32(ctx->a2));
    ctx->a2 = reg(u32(ctx->gp) + kRoundEndSlotBias);
    wr8(rdram, kRoundEndByte, u32(ctx->a2));
    if (rd16(rdram, kSequenceCount) == 0) {
        ctx->a0 = kRoundEndCountdownStart;
        wr8(rdram, kRoundEndCountdown, kRoundEndCountdownStart);
    }
done:
    ctx->v1 = reg(rd32(rdram, u32(ctx->sp) + 4));
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->sp = reg(u32(ctx->sp) + 8);
}

// a0 = the voice lockout: the round-over marker, a longer countdown and a sound of the
// fighter of the finish; then the fight frame ends.
void round_end_wait(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD9EC, 0x801BD9EE, 0x801BD9F6);
    wr8(rdram, kVoiceLockout, u32(ctx->a0));
    ctx->gp = rd8(rdram, kFinishSlot);
    wr32(rdram, kRoundEndMarker, kRoundOverMarkerWord);
    wr8(rdram, kRoundEndCountdown, kRoundOverCountdown);
    ctx->fp = reg(slot_address(u32(ctx->gp)));
    ctx->s2 = reg(kFightObjectStride * u32(ctx->gp));
    ctx->v1 = rd8(rdram, u32(ctx->fp) + kObjHandler);
    ctx->a1 = 0;
    ctx->a0 = kRoundOverSoundGroup;
    DEDARA_CALL_VRAM(0x801BD9EE, c::kFightSoundGroupPlay);
    wr32(rdram, kRoundEndFrames, 0);
    DEDARA_CALL(0x801BD9F6, 0x801AE6B4, fight_frame_early_exit);
}

namespace {

// The round's result, the difficulty bookkeeping and the perfect test; true when the
// perfect's sound is due (a0 set).
bool settle_round(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t end = rd8(rdram, kRoundEndByte);
    const uint32_t result = rd8(rdram, kDecisionResult) == kDrawResult ? 0u : 2u - (end & 1u);
    wr32(rdram, kFightWinnerWord, result);
    const uint32_t loser = result == 1 ? 1u : 0u;
    const uint32_t loser_cpu = rd8(rdram, kCpuFlagOfPlayer2 - 4u * (1u - loser));
    const uint32_t winner_cpu = rd8(rdram, kCpuFlagOfPlayer2 - 4u * loser);
    const uint32_t handler = rd8(rdram, slot_address(loser) + kObjHandler);
    int32_t bias = rd8s(rdram, kCpuLevelBias);
    if (loser_cpu != 0) {
        const uint32_t arena = rd8(rdram, kStageByte);
        const uint32_t record = rd8(rdram, kArenaPairTable + arena);
        if (record != 0) {
            const bool met = rd8(rdram, kPropEventCounter) == rd8(rdram, kArenaPairTable + arena + 1);
            wr8(rdram, kArenaRecords + record, met ? 1u : 0u);
        }
        wr8(rdram, kHandlerRecords + handler, rd8(rdram, kFinishScriptByte));
        bias += kComputerLostStep;
        if (bias < 0) bias = 0;
        wr8(rdram, kCpuLevelBias, static_cast<uint32_t>(bias));
    } else if (winner_cpu != 0) {
        wr8(rdram, kLossesToComputer, rd8(rdram, kLossesToComputer) + 1);
        if (rd8(rdram, kOpponentIndex) >= kLateProgress) {
            bias -= kHumanLostLateStep;
        } else {
            bias -= kHumanLostEarlyStep;
            if (bias >= 0) bias = 0;
        }
        wr8(rdram, kCpuLevelBias, static_cast<uint32_t>(bias));
    }
    // The winner for the perfect comes from the recorded fighter, even for result 0.
    const uint32_t winner = 1u - (end & 1u);
    const uint32_t w = slot_address(winner);
    if (rd32(rdram, kFightClock) == 0 || rd8(rdram, w + kObjCpuFlag) != 0 || rd8(rdram, w + kObjLastBar) != 0 ||
        rd16(rdram, w + kObjHealth) != kFullHealth) {
        return false;
    }
    wr8(rdram, kPerfectFlag, 1);
    ctx->a0 = winner == 0 ? kPerfectSoundP1 : kPerfectSoundP2;
    return true;
}

}  // namespace

// Run on the round-end countdown: the round-over wait after a stage finish, otherwise the
// round is settled. Both end the fight frame.
void round_end_check(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDA58, 0x801BDA5A, 0x801BDA62, 0x801BDA6A);
    if (rd16(rdram, kRoundEndMarker) == 0 && rd8(rdram, kFinishFlag) != 0) {
        ctx->a0 = kRoundOverLockout;
        DEDARA_CALL(0x801BDA5A, 0x801BD9EC, round_end_wait);
        return;
    }
    if (!settle_round(rdram, ctx)) goto delay;
    DEDARA_CALL_VRAM(0x801BDA62, c::kFightSoundRequest);
delay:
    ctx->a2 = kRoundEndDelay;
    wr8(rdram, kFightEndCountdown, kRoundEndDelay);
    DEDARA_CALL(0x801BDA6A, 0x801AE6B4, fight_frame_early_exit);
}

void fight_frame_abort(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDC30, 0x801BDC32);
    wr8(rdram, kFightRunState, 0);
    DEDARA_CALL(0x801BDC32, 0x801AE6B4, fight_frame_early_exit);
}

namespace {

enum class Knockout { On, Replay, Hold, Revive, ClearThenRevive, Voice };

// What the knock-out command does for the fighter in fp; a0 set for a hold or the voice.
Knockout knockout_decide(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t o = u32(ctx->fp);
    const uint32_t gp = u32(ctx->gp);
    const uint32_t opponent = opponent_of_slot(gp);
    if (rd16(rdram, o + kObjHealth) != 0) {
        wr8(rdram, o + kObjPushRadiusOverride, 0);
        return Knockout::On;
    }
    wr8(rdram, o + kObjPushRadiusOverride, 0);
    wr8(rdram, kDrawOrderRequest, 0);
    wr8(rdram, o + kObjAttackImmunity, 0);
    wr32(rdram, o + kObjStunCounter, 0);
    const bool special = rd8(rdram, kFightState) == kSpecialFightState &&
                         rd8(rdram, opponent + kObjHandler) != kObjKnockoutVictim && rd8(rdram, kFightScriptWord) < 2;
    const bool last_bar = rd8(rdram, o + kObjLastBar) != 0;
    if (last_bar && special) return Knockout::ClearThenRevive;
    if (last_bar) {
        if (rd8(rdram, kRoundEndByte) != 0) return Knockout::Replay;
        if (rd16(rdram, opponent + kObjAnimNumber) != 0) {
            const uint32_t waits = (rd8(rdram, kKnockoutWaits) + 1) & 0xFFu;
            wr8(rdram, kKnockoutWaits, waits);
            if (waits != kKnockoutWaitLimit) {
                wr8(rdram, kControlLock, 20);
                ctx->a0 = kLastBarHold;
                return Knockout::Hold;
            }
            wr16(rdram, opponent + kObjAnimNumber, 0);
            wr8(rdram, opponent + kObjFrame, 0);
        }
        wr32(rdram, opponent + kObjScript, 0);
        if (rd8(rdram, opponent + kObjLastBar) == 0 && rd8(rdram, kFightScriptWord) == 0) {
            wr8(rdram, kFightScriptWord, 1);
        }
        if (rd16(rdram, kSpecialStateValue) != 0) {
            wr8(rdram, kControlLock, 1);
            wr8(rdram, o + kObjKnockoutVoiceDue, 1);
        }
        if (rd8(rdram, o + kObjKnockoutVoiceDue) == 0) return Knockout::On;
        ctx->a0 = rd8(rdram, kCpuFlagOfPlayer2 - 4u * gp) == 0 ? kKnockoutVoice : 0u;
        return Knockout::Voice;
    }
    if ((rd8(rdram, kFightState) & 0x0Fu) != kTwoBarMode) return Knockout::Revive;
    if (rd8(rdram, ext_of(opponent) + kExtChangeBlock) == 0) {
        wr8(rdram, ext_of(o) + kExtChangeCounter, 1);
        wr8(rdram, kSceneBrightnessTarget, 0);
    }
    wr8(rdram, o + kObjEffectCounter, 0);
    if (special) {
        wr8(rdram, o + kObjAttackImmunity, kSpecialKnockoutHold);
        wr16(rdram, o + kObjHealth, kSpecialHealth);
        return Knockout::On;
    }
    ctx->a0 = kFirstBarHold;
    return Knockout::Hold;
}

// The second health bar.
void revive(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t o = u32(ctx->fp);
    wr32(rdram, kAttackPresetFlag, 0);
    wr32(rdram, kFightWord9238, 0);
    wr8(rdram, o + kObjLastBar, 1);
    wr16(rdram, o + kObjHealth, kFullHealth);
    wr8(rdram, o + kObjLowHealthSound, 0);
    if (rd32(rdram, kFightClock) != 0) {
        wr8(rdram, kIntroCountdown, kReviveIntro);
        wr8(rdram, kClampAlways, kReviveIntro);
    }
    wr8(rdram, kEnteringSlot, u32(ctx->gp));
}

}  // namespace

// A 2-byte command: a fighter at zero health gets its second bar, or on its last bar waits
// for the opponent's move to end, stops it and records the round's end with the voice.
void anim_cmd_knockout_check(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BD6A0, 0x801BD710, 0x801BD718, 0x801BD720, 0x801BD6A2, 0x801BD6AA, 0x801BD6B2, 0x801BD6BA);
    switch (knockout_decide(rdram, ctx)) {
        case Knockout::On: goto on;
        case Knockout::Replay: goto replay;
        case Knockout::Hold: goto hold;
        case Knockout::Revive: goto revive;
        case Knockout::Voice: goto voice;
        case Knockout::ClearThenRevive: break;
    }
    DEDARA_CALL(0x801BD710, 0x801B03B8, fighter_clear_move_globals);
    DEDARA_CALL(0x801BD718, 0x801B03EC, object_clear_motion_fields);
    DEDARA_CALL(0x801BD720, 0x801B0414, fighter_clear_flags);
revive:
    revive(rdram, ctx);
on:
    ctx->a1 = reg(u32(ctx->a1) + 2);
    DEDARA_CALL(0x801BD6A2, 0x801BCCA4, anim_script_step_at);
    return;
voice:
    DEDARA_CALL(0x801BD6AA, 0x801BD938, fight_voice_request);
replay:
    ctx->a1 = reg(u32(ctx->a1) - 2);
    DEDARA_CALL(0x801BD6B2, 0x801BCCA4, anim_script_step_at);
    return;
hold:
    DEDARA_CALL(0x801BD6BA, 0x801BCCD8, anim_script_tick);
}

namespace {

// Before the percentage: t2 = the other fighter, fp's status cleared and, from the third
// count of the other fighter, its report started (a3 = the count, ra kept). False when
// there is no report.
bool knockdown_report_start(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t o = u32(ctx->fp);
    const uint32_t other = other_fighter(o);
    ctx->t2 = reg(other);
    wr16(rdram, o + kObjStatusKind, 0);
    const uint32_t count = rd8(rdram, other + kObjMoveByte);
    if (count < kReportCountFrom) return false;
    const uint32_t e = kHitMessage + 2u - 2u * u32(ctx->gp);
    wr8(rdram, e, kReportTimer);
    wr16(rdram, e + 4, kReportHalfA);
    wr16(rdram, e + 8, kReportHalfB);
    wr8(rdram, e + 1, count);
    ctx->a3 = count;
    ctx->sp = reg(u32(ctx->sp) - 8);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    return true;
}

void knockdown_report_finish(uint8_t* rdram, DedaraContext* ctx) {
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->sp = reg(u32(ctx->sp) + 8);
    const uint32_t e = kHitMessage + 2u - 2u * u32(ctx->gp);
    const uint32_t other = u32(ctx->t2);
    wr16(rdram, e + 16, u32(ctx->t4));
    wr8(rdram, e + 20, rd8(rdram, other + kObjComboFlags));
    wr8(rdram, e + 21, rd8(rdram, other + kObjReleaseFlags));
    wr16(rdram, u32(ctx->fp) + kObjStunValue, 0);
}

}  // namespace

// After a knock-down: the other fighter's report, and the opponent's state reset.
void func_801BDC84(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDC84, 0x801BDC86);
    if (!knockdown_report_start(rdram, ctx)) goto reset;
    DEDARA_CALL(0x801BDC86, 0x801B1344, damage_percent_update);
    knockdown_report_finish(rdram, ctx);
reset:
    {
        const uint32_t o = u32(ctx->fp);
        if (rd16(rdram, o + kObjHealth) == 0) wr8(rdram, kFightByte9F70, 1);
        const uint32_t opponent = opponent_of_slot(u32(ctx->gp));
        ctx->a0 = reg(opponent);
        wr8(rdram, ext_of(o) + kExtLockState, 0);
        wr8(rdram, ext_of(o) + kExtReachEntry, 0);
        wr8(rdram, opponent + kObjMoveByte, 0);
        wr16(rdram, opponent + kObjMoveGate, 0);
        wr16(rdram, ext_of(opponent) + kExtComboOpenerCopy, 0);
        wr8(rdram, opponent + kObjStateByte, 0);
    }
}

// The other fighter's next reaction: 40 in one draw of eight when the voice is due and
// neither fighter has handler number 11, else 39.
void pick_reaction_39_or_40(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDDD4, 0x801BDDD6);
    ctx->sp = reg(u32(ctx->sp) - 8);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    wr32(rdram, u32(ctx->sp) + 4, u32(ctx->a1));
    DEDARA_CALL(0x801BDDD6, 0x801B6578, game_random);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t other = other_fighter(o);
        const bool other_reaction = (u32(ctx->a2) & 7u) == 0 && rd8(rdram, kFightByte922A) == 0 &&
                                    rd8(rdram, o + kObjHandler) != kObjKnockoutVictim &&
                                    rd8(rdram, other + kObjHandler) != kObjKnockoutVictim &&
                                    rd8(rdram, o + kObjKnockoutVoiceDue) != 0;
        wr8(rdram, other + kObjPendingCategory, other_reaction ? kReactionOther : kReactionKeep);
        wr8(rdram, other + kObjPendingDelay, (rd8(rdram, kCpuLevel) ^ 63u) + kReactionValueBias);
        wr8(rdram, o + kObjFlags, rd8(rdram, o + kObjFlags) & ~0x10u);
        ctx->a1 = reg(rd32(rdram, u32(ctx->sp) + 4));
        ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
        ctx->sp = reg(u32(ctx->sp) + 8);
        wr8(rdram, o + kObjStruggle, 1);
        wr8(rdram, o + kObjHalfDamage, 1);
        wr8(rdram, o + kObjSavedHandler, 0);
        ctx->a0 = kReactionTimer;
        wr8(rdram, o + kObjNoStunCountdown, kReactionTimer);
    }
}

DEDARA_REGISTER(kSectionFight, 0x801BD6A0, dedara::kSizeToNext, anim_cmd_knockout_check);
DEDARA_REGISTER(kSectionFight, 0x801BD938, dedara::kSizeToNext, fight_voice_request);
DEDARA_REGISTER(kSectionFight, 0x801BD9EC, dedara::kSizeToNext, round_end_wait);
DEDARA_REGISTER(kSectionFight, 0x801BDA58, dedara::kSizeToNext, round_end_check);
DEDARA_REGISTER(kSectionFight, 0x801BDC30, dedara::kSizeToNext, fight_frame_abort);
DEDARA_REGISTER(kSectionFight, 0x801BDC84, dedara::kSizeToNext, func_801BDC84);
DEDARA_REGISTER(kSectionFight, 0x801BDDD4, dedara::kSizeToNext, pick_reaction_39_or_40);

}  // namespace bmk::translated
