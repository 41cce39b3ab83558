// The middle of a fighter's control: the input gate that lets the pad record stand, clears
// it or forces a direction, the pad override that writes it, and the once-a-frame upkeep
// (low-health sound, fade, freeze, afterimages, countdowns) that ends in the timer step.
#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace control_ram;
using anim_ram::kExtChangeCounter;
using collision_ram::kLessonHitSeen;
namespace cc = control_callee;

namespace {

constexpr uint32_t kPadsStand = 90u;             // the special state value that keeps the pads
// While a sequence counts, the pair distance falls into three bands: below 0x9000 the fighter is
// walked forward, from 0x9000 up to 0xA000 the pads are cleared, and from 0xA000 it is walked
// back.
constexpr int32_t kSequenceClearFrom = 0x9000;
constexpr int32_t kSequenceAwayFrom = 0xA000;
constexpr int32_t kLineupReach = 0xC000;
constexpr uint32_t kIntroOpen = 32u;
// Written to the held half of the pad record in place of the player's input. The sign of the
// facing value picks between this bit and the next one.
constexpr uint32_t kHeldForward = 0x100u;
constexpr uint32_t kHeldBack = 0x200u;
constexpr int64_t kLowHealth = 6144;
constexpr uint32_t kLowHealthSoundLast = 5323u;
constexpr uint32_t kLowHealthSound = 5326u;
// The fade byte rests at this value, at the two below, and anywhere under 64.
constexpr uint32_t kFadeRiseStop = 95u;
constexpr uint32_t kFadeFallStop = 192u;
constexpr uint32_t kFadeFixed = 255u;
constexpr uint32_t kFreezeRuns = 0x20u;
constexpr uint32_t kFrameTimerStep = 256u;
constexpr uint32_t kAfterimageHandler = 31u;
constexpr uint32_t kAfterimageFlag = 0x80u;
constexpr uint32_t kAfterimageFade = 144u;
constexpr uint32_t kAfterimageStop = 10u;
constexpr int32_t kDriftSnap = 64;
// The six low bits, written to both status levels when the move window opens.
constexpr uint32_t kAcceptAll = 63u;
// Field offsets of the `fight_object` and `player_ext` records used here.
using fight_ram::kExtWindowKind;
using fight_ram::kObjDirectionZ;
using fight_ram::kExtWindowValue;
using fight_ram::kExtWindowLength;
using fight_ram::kExtDirectionRefresh;
using fight_ram::kExtReactionTimer;
using fight_ram::kObjFacing;
using fight_ram::kObjKnockoutVoiceDue;
using fight_ram::kObjLastBar;
using fight_ram::kObjFade;
using fight_ram::kObjLowHealthSound;
using fight_ram::kObjAfterimageCountdown;
using fight_ram::kObjGroundedCounter;
using fight_ram::kObjRamp;
using fight_ram::kObjRampStep;
using fight_ram::kObjRampFrames;
using fight_ram::kObjAttackImmunity;
using fight_ram::kObjPushGateCountdown;
using fight_ram::kObjRepeatFlag;
using fight_ram::kObjSavedHandler;
using fight_ram::kObjStatusLevel;
using fight_ram::kObjSecondStatusLevel;
using fight_ram::kObjDirectionX;
using fight_ram::kObjAfterimageFighter;
using fight_ram::kObjAfterimageStop;

}  // namespace

// --- Input gate --------------------------------------------------------------------------------

static void input_gate_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool load_pad) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B084C, 0x801B0864, 0x801B086C, 0x801B0888, 0x801B0898, 0x801B08A8, 0x801B08B8, 0x801B08C8, 0x801B08D8,
        0x801B08E8, 0x801B08FC, 0x801B090C, 0x801B091C, 0x801B0934, 0x801B096C, 0x801B0978, 0x801B0988, 0x801B0998,
        0x801B09B4, 0x801B09C4, 0x801B09DC, 0x801B09E8, 0,
        0x801B0850, 0x801B0864, 0x801B086C, 0x801B0888, 0x801B0898, 0x801B08A8, 0x801B08B8, 0x801B08C8, 0x801B08D8,
        0x801B08E8, 0x801B08FC, 0x801B090C, 0x801B091C, 0x801B0934, 0x801B096C, 0x801B0978, 0x801B0988, 0x801B0998,
        0x801B09B4, 0x801B09C4, 0x801B09DC, 0x801B09E8, 0,
    };
    // The two entries share the whole gate. The second one skips the first load, so its caller
    // must already have the pad word in v1.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B0864, 0x801B086C, 0x801B0888, 0x801B0898, 0x801B08A8, 0x801B08B8,
                           0x801B08C8, 0x801B08D8, 0x801B08E8, 0x801B08FC, 0x801B090C, 0x801B091C, 0x801B0934,
                           0x801B096C, 0x801B0978, 0x801B0988, 0x801B0998, 0x801B09B4, 0x801B09C4, 0x801B09DC,
                           0x801B09E8);
    if (load_pad) ctx->v1 = dedara::lw(rdram, ctx->k1);
    // Keeps the pad word as it came in, before the override can write over the record.
    wr32(rdram, kSavedPadWord, u32(ctx->v1));
    if (rd8(rdram, kSpecialStateWord) == kPadsStand) goto pads_stand;
    // Must stand ahead of the exits below: a0 is the held half the override writes, so with v1
    // also zero each of them clears the pads.
    ctx->a0 = 0;
    // A special state other than 90 clears the pads through the entry that derives both halves
    // from a0; with a0 at zero the pressed half comes out as zero too.
    if (rd8(rdram, kSpecialStateWord) != 0) {
        DEDARA_CALL(0x801B086C, 0x801B09F4, pad_override_entry_801B09F4);
        return;
    }

    // The fight-wide tests that clear the pads, in the game's order.
    if (rd8(rdram, kLessonKind) != 0 && rd8(rdram, ext_of(u32(ctx->fp)) + kExtHoldFlag) != 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B0888, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    if (rd8(rdram, kLessonResult) != 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B0898, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    if (rd8(rdram, kLessonHitSeen) != 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B08A8, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    if (rd8(rdram, ai_ram::kActionHold) != 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B08B8, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    // Both fighters' change counters are checked, whichever fighter is being handled, so a change
    // by one clears the pads of both.
    if (rd8(rdram, ext_address(0) + kExtChangeCounter) != 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B08C8, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    if (rd8(rdram, ext_address(1) + kExtChangeCounter) != 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B08D8, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    if (rd8(rdram, kFightWord9F40) != 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B08E8, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    if (rd8(rdram, kFightScriptWord) >= 2) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B08FC, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    if (rd32(rdram, kFightClock) == 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B090C, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    if (rd8(rdram, kFightByte9F30) != 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B091C, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }
    // A fighter without health loses its pads unless its kObjKnockoutVoiceDue byte is set. In that
    // state the hold step still counts presses, so the input has to get through.
    if (rd16(rdram, u32(ctx->fp) + kObjHealth) == 0 && rd8(rdram, u32(ctx->fp) + kObjKnockoutVoiceDue) == 0) {
        ctx->v1 = 0;
        DEDARA_CALL(0x801B0934, 0x801B09F8, pad_override_entry_801B09F8);
        return;
    }

    // The distance decides between the player's pads, none, and a forced direction.
    {
        int32_t limit = kLineupReach;
        // With a sequence running, the two jumps take all distances from 0x9000 up. The limit set
        // afterwards then lets everything below it through to the forced step forward.
        if (rd16(rdram, kSequenceCount) != 0) {
            const int32_t d = rd32s(rdram, kPairDistance);
            if (d >= kSequenceAwayFrom) goto sequence_away;
            if (d >= kSequenceClearFrom) goto sequence_clear;
            limit = kSequenceClearFrom;
        } else {
            // Without a sequence the order matters: a control lock or a round-end countdown clears
            // the pads before the intro countdown is looked at. Below 32 on that countdown the
            // player's pads stand, which is the way out in open play.
            if (rd8(rdram, kControlLock) != 0) goto control_lock;
            if (rd8(rdram, kRoundEndCountdown) != 0) goto round_end;
            if (rd8(rdram, kIntroCountdown) < kIntroOpen) goto pads_stand_intro;
            if (rd8(rdram, kClampAlways) == 0) goto no_clamp;
        }
        // In the line-up a fighter is walked forward while the pair is at most 0xC000 apart;
        // beyond that it gets no input. The facing value goes on in v1 and its sign chooses the
        // direction bit.
        if (rd32s(rdram, kPairDistance) > limit) goto too_far;
        ctx->v1 = rd8s(rdram, u32(ctx->fp) + kObjFacing);
    }
    DEDARA_CALL(0x801B09E8, 0x801B09E8, pad_override);
    return;

pads_stand:
    // The upkeep is entered past its own health load, so v1 must hold the health here. The pad
    // record is left untouched on this path.
    ctx->v1 = rd16s(rdram, u32(ctx->fp) + kObjHealth);
    DEDARA_CALL(0x801B0864, 0x801B0A0C, fighter_upkeep_entry_801B0A0C);
    return;
sequence_clear:
    ctx->v1 = 0;
    DEDARA_CALL(0x801B096C, 0x801B09F8, pad_override_entry_801B09F8);
    return;
sequence_away:
    // Turning the sign round gives the opposite direction bit: a facing of 1 becomes -1 and so
    // 0x200 instead of 0x100.
    ctx->v1 = -static_cast<int64_t>(rd8s(rdram, u32(ctx->fp) + kObjFacing));
    DEDARA_CALL(0x801B0978, 0x801B09E8, pad_override);
    return;
control_lock:
    ctx->v1 = 0;
    DEDARA_CALL(0x801B0988, 0x801B09F8, pad_override_entry_801B09F8);
    return;
round_end:
    ctx->v1 = 0;
    DEDARA_CALL(0x801B0998, 0x801B09F8, pad_override_entry_801B09F8);
    return;
pads_stand_intro:
    ctx->v1 = rd16s(rdram, u32(ctx->fp) + kObjHealth);
    DEDARA_CALL(0x801B09B4, 0x801B0A0C, fighter_upkeep_entry_801B0A0C);
    return;
no_clamp:
    ctx->v1 = 0;
    DEDARA_CALL(0x801B09C4, 0x801B09F8, pad_override_entry_801B09F8);
    return;
too_far:
    ctx->v1 = 0;
    DEDARA_CALL(0x801B09DC, 0x801B09F8, pad_override_entry_801B09F8);
}

void fighter_input_gate(uint8_t* rdram, DedaraContext* ctx) { input_gate_from(rdram, ctx, 0x801B084C, true); }
void fighter_input_gate_entry_801B0850(uint8_t* rdram, DedaraContext* ctx) {
    input_gate_from(rdram, ctx, 0x801B0850, false);
}

// --- Pad override ------------------------------------------------------------------------------

enum class PadStart { Direction, Halves, Split };

// One body with three starting points, each later one needing more done beforehand. Direction
// wants a signed facing in v1, Halves wants the held and pressed bits packed in a0, and Split
// wants held in a0 and pressed in v1. All three write the record at k1 and go on into the upkeep.
static void pad_override_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, PadStart start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B09E8, 0x801B09FC, 0x801B0A08, 0,
        0x801B09F4, 0x801B09FC, 0x801B0A08, 0,
        0x801B09F8, 0x801B09FC, 0x801B0A08, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B09FC, 0x801B0A08);
    switch (start) {
        case PadStart::Direction: break;
        case PadStart::Halves: goto halves;
        case PadStart::Split: goto split;
    }
    ctx->a0 = ctx->v1 < 0 ? kHeldBack : kHeldForward;
halves:
    // The upper half of a0 becomes the pressed half. For 0x100 or 0x200 that is 0, so a forced
    // direction reads as held without ever counting as a new press.
    ctx->v1 = reg(u32(ctx->a0) >> 16);
split:
    wr16(rdram, u32(ctx->k1), u32(ctx->a0));
    wr16(rdram, u32(ctx->k1) + 2, u32(ctx->v1));
    // With a direction forced, the released word keeps what it had. When the pads are cleared it
    // is zeroed too, so no release is left over from the player's input.
    if (ctx->a0 != 0) {
        DEDARA_CALL(0x801B09FC, 0x801B0A08, fighter_upkeep);
        return;
    }
    wr32(rdram, u32(ctx->k1) + kPadReleased, 0);
    DEDARA_CALL(0x801B0A08, 0x801B0A08, fighter_upkeep);
}

void pad_override(uint8_t* rdram, DedaraContext* ctx) { pad_override_from(rdram, ctx, 0x801B09E8, PadStart::Direction); }
void pad_override_entry_801B09F4(uint8_t* rdram, DedaraContext* ctx) {
    pad_override_from(rdram, ctx, 0x801B09F4, PadStart::Halves);
}
void pad_override_entry_801B09F8(uint8_t* rdram, DedaraContext* ctx) {
    pad_override_from(rdram, ctx, 0x801B09F8, PadStart::Split);
}

// --- Upkeep ------------------------------------------------------------------------------------

static void upkeep_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool load_health) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B0A08, 0x801B0A40, 0x801B0AC0, 0x801B0AF0, 0x801B0B2C, 0x801B0B38, 0x801B0BD8, 0x801B0BFC, 0x801B0C04,
        0x801B0C14, 0x801B0C1C, 0,
        0x801B0A0C, 0x801B0A40, 0x801B0AC0, 0x801B0AF0, 0x801B0B2C, 0x801B0B38, 0x801B0BD8, 0x801B0BFC, 0x801B0C04,
        0x801B0C14, 0x801B0C1C, 0,
    };
    // As in the gate, both rows of the site table carry the same inner sites behind a different
    // entry address.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B0A40, 0x801B0AC0, 0x801B0AF0, 0x801B0B2C, 0x801B0B38, 0x801B0BD8,
                           0x801B0BFC, 0x801B0C04, 0x801B0C14, 0x801B0C1C);
    if (load_health) ctx->v1 = rd16s(rdram, u32(ctx->fp) + kObjHealth);

    // The first low-health sound of the fighter.
    if (ctx->v1 > kLowHealth || rd8(rdram, u32(ctx->fp) + kObjLowHealthSound) != 0) goto fade;
    ctx->a0 = rd8(rdram, u32(ctx->fp) + kObjLastBar) != 0 ? kLowHealthSoundLast : kLowHealthSound;
    wr8(rdram, u32(ctx->fp) + kObjLowHealthSound, 1);
    ctx->ra = reg(0x801B0A48u);
    DEDARA_CALL(0x801B0A40, 0x801B2818, fight_sound_request);
    // The low-health tune is used up here: it is copied to the music track and then zeroed, so a
    // second fighter on its last bar does not set the track again.
    if (rd8(rdram, u32(ctx->fp) + kObjLastBar) != 0 && rd8(rdram, kLowHealthTune) != 0) {
        wr8(rdram, mainloop::kFightMusicTrack, rd8(rdram, kLowHealthTune));
        wr8(rdram, kLowHealthTune, 0);
    }

fade:
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t b = rd8(rdram, fp + kObjFade);
        if (b != 0 && (rd8(rdram, kFightFrameCounter + 3) & 1u) == 0 && b != kFadeRiseStop && b != kFadeFallStop &&
            b != kFadeFixed) {
            // The step is the byte read as signed and shifted right by six, applied on every
            // second frame. 64 to 127 give 1, so a fade from 64 climbs to 95 and stops; 192 to 254
            // give -1, so one from 254 falls to 192 and stops; below 64 the step is 0.
            wr8(rdram, fp + kObjFade, b + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)) >> 6));
        }
    }
    // During a hit pause the object manager moves on to the next slot. The sound and the fade
    // above have already run, but the countdowns, the timer step and the hold step are skipped for
    // this frame.
    if (rd8(rdram, kHitPauseCount) != 0) {
        DEDARA_CALL(0x801B0AC0, 0x801AFE60, object_manager_next_slot);
        return;
    }
    if (rd8(rdram, kLessonKind) != 0 && rd8(rdram, kHitPausePending) != 0) {
        // When a lesson has a hit pause pending, a fighter without this flag is frozen in the same
        // way. One with it carries on, but has 256 added to its frame timer.
        if ((rd8(rdram, u32(ctx->fp) + anim_ram::kObjFlags) & kFreezeRuns) == 0) {
            DEDARA_CALL(0x801B0AF0, 0x801AFE60, object_manager_next_slot);
            return;
        }
        const uint32_t timer = u32(ctx->fp) + anim_ram::kObjFrameTimer;
        wr32(rdram, timer, rd32(rdram, timer) + kFrameTimerStep);
    }
    // Copied after the gate, so it holds the cleared or forced input and not the raw pad. A paused
    // or frozen frame returns earlier and keeps the old copy.
    wr16(rdram, ext_of(u32(ctx->fp)) + kExtHeldButtons, rd16(rdram, u32(ctx->k1)));

    // Afterimages: one every fourth frame of the countdown.
    {
        const uint32_t fp = u32(ctx->fp);
        uint32_t a = rd8(rdram, fp + kObjAfterimageCountdown);
        if (a == 0) goto countdowns;
        a -= 1;
        wr8(rdram, fp + kObjAfterimageCountdown, a);
        // Tested after the decrement, so images appear when 8, 4 and 0 are reached. A countdown
        // set to 10 leaves three of them, on its second, sixth and tenth frame.
        if ((a & 3u) != 0) goto countdowns;
        ctx->ra = reg(0x801B0B34u);
    }
    DEDARA_CALL(0x801B0B2C, 0x801B5A6C, object_slot_alloc);
    // a3 and s5 are set between the two calls: the handler number for the afterimage, and this
    // fighter. The new object is then addressed through a2.
    ctx->a3 = kAfterimageHandler;
    ctx->s5 = ctx->fp;
    ctx->ra = reg(0x801B0B40u);
    DEDARA_CALL_VRAM(0x801B0B38, cc::kObjectCopyPosition);
    {
        const uint32_t fp = u32(ctx->fp);
        const uint32_t o = u32(ctx->a2);
        wr8(rdram, o + anim_ram::kObjSpawnerHandler, rd8(rdram, fp + kObjHandler));
        // The words are copied whole, so the bytes next to the named fields go along. In a
        // big-endian word the flag 0x80 lands in the last byte, three past the type byte, which
        // itself is copied unchanged.
        wr32(rdram, o + kObjTypeByte, rd32(rdram, fp + kObjTypeByte) | kAfterimageFlag);
        wr16(rdram, o + kObjFadeMark, kAfterimageFade);
        wr32(rdram, o + kObjAnimNumber, rd32(rdram, fp + kObjAnimNumber));
        wr32(rdram, o + kObjFrame, rd32(rdram, fp + kObjFrame));
        // gp is the fighter's slot number, which ties the image to its owner.
        wr8(rdram, o + kObjAfterimageFighter, u32(ctx->gp));
        wr32(rdram, o + kObjFacing, rd32(rdram, fp + kObjFacing));
        wr8(rdram, o + kObjAfterimageStop, kAfterimageStop);
    }

countdowns:
    {
        const uint32_t fp = u32(ctx->fp);
        if (rd16(rdram, fp + kObjGroundedCounter) != 0) wr16(rdram, fp + kObjGroundedCounter, rd16(rdram, fp + kObjGroundedCounter) - 1u);
        uint32_t d = rd8(rdram, fp + kObjRampFrames);
        if (d != 0) {
            // The ramp moves by a fixed step for a set number of frames. On the last one a
            // remainder within 64 of zero is snapped to zero: 300 with a step of -90 goes 210,
            // 120, and then 30 is stored as 0.
            int32_t s = rd16s(rdram, fp + kObjRamp) + rd16s(rdram, fp + kObjRampStep);
            d -= 1;
            if (d == 0 && s >= -kDriftSnap && s <= kDriftSnap) s = 0;
            wr8(rdram, fp + kObjRampFrames, d);
            wr16(rdram, fp + kObjRamp, static_cast<uint32_t>(s));
        }
        const int32_t e = rd8s(rdram, ext_of(fp) + kExtWindowLength);
        if (e == 0) goto countdowns_now;
        // The length goes down before the kind is checked, so a window whose condition is not met
        // still runs out.
        wr8(rdram, ext_of(fp) + kExtWindowLength, static_cast<uint32_t>(e - 1));
        const int32_t f = rd8s(rdram, ext_of(fp) + kExtWindowKind);
        // Kind 1 opens the window unless the repeat flag is set. Other kinds are taken as a bit
        // mask against the object's flags and need one bit in common, so kind 0 does not open it.
        if (f == 1) {
            if (rd8(rdram, fp + kObjRepeatFlag) != 0) goto countdowns_held;
            goto accept_jump;
        }
        if ((static_cast<uint32_t>(f) & rd8(rdram, fp + anim_ram::kObjFlags)) == 0) goto countdowns_plain;
    }
    DEDARA_CALL(0x801B0C1C, 0x801B0C1C, func_801B0C1C);
    return;
countdowns_now:
    // This way into the countdowns skips both their load of the attack immunity and the zeroing of
    // the window length. v1 is therefore filled here, and an unopened window keeps its remaining
    // frames.
    ctx->v1 = rd8(rdram, u32(ctx->fp) + kObjAttackImmunity);
    DEDARA_CALL(0x801B0BD8, 0x801B0C5C, fighter_countdowns_entry_801B0C5C);
    return;
countdowns_held:
    ctx->v1 = rd8(rdram, u32(ctx->fp) + kObjAttackImmunity);
    DEDARA_CALL(0x801B0BFC, 0x801B0C5C, fighter_countdowns_entry_801B0C5C);
    return;
accept_jump:
    DEDARA_CALL(0x801B0C04, 0x801B0C1C, func_801B0C1C);
    return;
countdowns_plain:
    ctx->v1 = rd8(rdram, u32(ctx->fp) + kObjAttackImmunity);
    DEDARA_CALL(0x801B0C14, 0x801B0C5C, fighter_countdowns_entry_801B0C5C);
}

void fighter_upkeep(uint8_t* rdram, DedaraContext* ctx) { upkeep_from(rdram, ctx, 0x801B0A08, true); }
void fighter_upkeep_entry_801B0A0C(uint8_t* rdram, DedaraContext* ctx) { upkeep_from(rdram, ctx, 0x801B0A0C, false); }

// The move window opens with every button accepted, unless a hold or a special state keeps it shut.
void func_801B0C1C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B0C1C, 0x801B0C38, 0x801B0C54);
    // Even when refused, the window counts as used: both branches continue at the top of
    // fighter_countdowns, which zeroes the remaining length. A refusal leaves the status kind at 0
    // and does not touch the two levels.
    if (rd8(rdram, u32(ctx->fp) + kObjSavedHandler) != 0 || rd16(rdram, kSpecialStateValue) != 0) {
        wr8(rdram, u32(ctx->fp) + anim_ram::kObjStatusKind, 0);
        DEDARA_CALL(0x801B0C38, 0x801B0C54, fighter_countdowns);
        return;
    }
    {
        const uint32_t fp = u32(ctx->fp);
        wr16(rdram, fp + kObjStatusLevel, kAcceptAll);
        wr16(rdram, fp + kObjSecondStatusLevel, kAcceptAll);
        // The levels are set to accept everything, and the kind comes from the value stored with
        // the window.
        wr8(rdram, fp + anim_ram::kObjStatusKind, rd8(rdram, ext_of(fp) + kExtWindowValue));
    }
    DEDARA_CALL(0x801B0C54, 0x801B0C54, fighter_countdowns);
}

static void countdowns_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool from_top) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B0C54, 0x801B0C88, 0x801B0CA8, 0x801B0CC8, 0,
        0x801B0C5C, 0x801B0C88, 0x801B0CA8, 0x801B0CC8, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B0C88, 0x801B0CA8, 0x801B0CC8);
    if (from_top) {
        // Reached once the window has been opened or refused, so it is not tried again on the next
        // frame. The second entry leaves the length alone and brings the attack immunity in v1.
        wr8(rdram, ext_of(u32(ctx->fp)) + kExtWindowLength, 0);
        ctx->v1 = rd8(rdram, u32(ctx->fp) + kObjAttackImmunity);
    }
    {
        const uint32_t fp = u32(ctx->fp);
        if (ctx->v1 != 0) wr8(rdram, fp + kObjAttackImmunity, u32(ctx->v1) - 1u);
        const uint32_t t = rd8(rdram, fp + kObjPushGateCountdown);
        // Falls by two per frame and is held at zero, so an odd count ends cleanly: 5, 3, 1, 0.
        wr8(rdram, fp + kObjPushGateCountdown, t >= 2 ? t - 2 : 0);
        const uint32_t c = rd8(rdram, ext_of(fp) + kExtDirectionRefresh);
        if (c == 0) goto timers_entry;
        wr8(rdram, ext_of(fp) + kExtDirectionRefresh, c - 1);
        // While the refresh count runs, the fighter's direction follows that of the pair. If the
        // two have swapped sides, the count is cancelled and the last direction is kept.
        if (rd32(rdram, kPairSideSwapped) != 0) {
            wr8(rdram, ext_of(fp) + kExtDirectionRefresh, 0);
            goto crossed;
        }
        wr32(rdram, fp + kObjDirectionX, rd32(rdram, kPairDirection));
        wr32(rdram, fp + kObjDirectionZ, rd32(rdram, kPairDirection + 4));
    }
    DEDARA_CALL_VRAM(0x801B0CC8, cc::kFighterTimersStep);
    return;
timers_entry:
    // With no refresh running, the timer step is entered past its first load, so the reaction
    // timer has to be in v1. The other two exits use the full entry, which loads it itself.
    ctx->v1 = rd16(rdram, ext_of(u32(ctx->fp)) + kExtReactionTimer);
    DEDARA_CALL_VRAM(0x801B0C88, cc::kFighterTimersStepEntry801B0CCC);
    return;
crossed:
    DEDARA_CALL_VRAM(0x801B0CA8, cc::kFighterTimersStep);
}

void fighter_countdowns(uint8_t* rdram, DedaraContext* ctx) { countdowns_from(rdram, ctx, 0x801B0C54, true); }
// For callers whose window is closed, blocked or not yet met; v1 must hold the attack immunity.
void fighter_countdowns_entry_801B0C5C(uint8_t* rdram, DedaraContext* ctx) {
    countdowns_from(rdram, ctx, 0x801B0C5C, false);
}

// The entries inside a routine are registered beside the full ones, since the gate, the override
// and the upkeep reach each other through both kinds.
DEDARA_REGISTER(kSectionFight, 0x801B084C, dedara::kSizeToNext, fighter_input_gate);
DEDARA_REGISTER(kSectionFight, 0x801B0850, dedara::kSizeToNext, fighter_input_gate_entry_801B0850);
DEDARA_REGISTER(kSectionFight, 0x801B09E8, dedara::kSizeToNext, pad_override);
DEDARA_REGISTER(kSectionFight, 0x801B09F4, dedara::kSizeToNext, pad_override_entry_801B09F4);
DEDARA_REGISTER(kSectionFight, 0x801B09F8, dedara::kSizeToNext, pad_override_entry_801B09F8);
DEDARA_REGISTER(kSectionFight, 0x801B0A08, dedara::kSizeToNext, fighter_upkeep);
DEDARA_REGISTER(kSectionFight, 0x801B0A0C, dedara::kSizeToNext, fighter_upkeep_entry_801B0A0C);
DEDARA_REGISTER(kSectionFight, 0x801B0C1C, dedara::kSizeToNext, func_801B0C1C);
DEDARA_REGISTER(kSectionFight, 0x801B0C54, dedara::kSizeToNext, fighter_countdowns);
DEDARA_REGISTER(kSectionFight, 0x801B0C5C, dedara::kSizeToNext, fighter_countdowns_entry_801B0C5C);

}  // namespace bmk::translated
