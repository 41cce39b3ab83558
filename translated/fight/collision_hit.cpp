// The collision pass's processing of one hit that stands: the per-hit set-up (attacking
// fighter, `hit_properties` record), the guard decision with its projectile-swallowing
// and stacking modes, the guard outcome that builds the `guard_record`, the alternative
// record and the state-class match, the hit pause and combo count, and the launch
// decision with the choice of the reaction, which hands the hit to one of four roads.
#include <cstdio>

#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/collision.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace collision_ram;
using ai_ram::kHitAttacker;
using ai_ram::kHitReactionStarted;
using mainloop::kFightMusicTrack;
using control_ram::kLowHealthTune;
using anim_ram::kLessonReaction;  // 255 after a state-class match
using anim_ram::kFightByte9DF8;  // cleared at a hit while nothing is held
using fight_ram::kMessageNumber; // scratch word: the record in force of the hit

namespace {

// `attack_entry` field.
constexpr uint32_t kEntryPropertiesIndex = 3u;
// `hit_properties` fields.
constexpr uint32_t kPropReaction = 0u;
constexpr uint32_t kPropDamage = 1u;
constexpr uint32_t kPropFollowUp = 3u;
constexpr uint32_t kPropGuardByte8 = 8u;
constexpr uint32_t kPropFlags = 10u;
constexpr uint32_t kPropStun = 12u;
constexpr uint32_t kPropGuardClass = 19u;
constexpr uint32_t kPropReactionFlagged = 20u;
constexpr uint32_t kPropLinkReaction = 21u;   // signed: a negative value links to another record
constexpr uint32_t kPropReactionCombo = 22u;
constexpr uint32_t kPropPause = 23u;
constexpr uint32_t kPropStunValue = 28u;
constexpr uint32_t kPropByte29 = 29u;
constexpr uint32_t kPropGuardDamage = 30u;
constexpr uint32_t kPropGuardMotion = 31u;
constexpr uint32_t kPropLethal = 34u;        // signed
constexpr uint32_t kPropByte35 = 35u;
constexpr uint32_t kPropHitStop = 38u;
constexpr uint32_t kPropGuardPause = 39u;
// `fight_object` fields.
using fight_ram::kObjVerticalVelocity;        // signed word, positive while rising
using fight_ram::kObjStateByte;
using fight_ram::kObjScript;          // animation script address
using fight_ram::kObjFacing;          // signed byte
using fight_ram::kObjRamp;
using fight_ram::kObjRecoveryFlags;
using fight_ram::kObjSecondFlags;          // reeling flag
using fight_ram::kObjReachCountdown;
using fight_ram::kObjJumpBlock;
using fight_ram::kObjHealth;      // health halfword and the halfword after it
using fight_ram::kObjScreenX;           // signed halfword: whole part of the side coordinate
using fight_ram::kObjGuardColumn;
using fight_ram::kObjLastBar;        // `last_bar`
using fight_ram::kObjStunCounter;    // `stun_counter`; the word from it is cleared whole
using fight_ram::kObjStruggle;
using fight_ram::kObjStunValue;      // `stun_value`, halfword
using fight_ram::kObjFighterFlags;
using fight_ram::kObjFade;
using fight_ram::kObjComboAllowance;
using fight_ram::kObjGuardMode;
using fight_ram::kObjBodyClass;
using fight_ram::kObjRingIndex;
using fight_ram::kObjNoStunCountdown;
using fight_ram::kObjHalfDamage;
using fight_ram::kObjContactCountdown;
using fight_ram::kObjEffectCounter;
using fight_ram::kObjGuardPass;
using fight_ram::kObjOverflowSwitch;
using fight_ram::kObjGuardCountdown;
using fight_ram::kObjDamageThreshold;
using fight_ram::kObjComboFlags;
// `player_ext` fields, from the record at the fighter's object - 512.
using fight_ram::kExtWindowLength;
using fight_ram::kExtGauge;
using fight_ram::kExtLowJumpEnable;
using fight_ram::kExtAltRecord;
using fight_ram::kExtComboOpenerCopy;
using fight_ram::kExtComboOpener;
using fight_ram::kExtGuardCountdown;
using fight_ram::kExtMoveParam;
using fight_ram::kExtStatusParam;
using fight_ram::kExtDamageBias;  // signed byte
using fight_ram::kExtDamageLog;
using fight_ram::kExtWindowLock;  // signed byte
using fight_ram::kExtGuardLevel;
using fight_ram::kExtFreezeHold;
using fight_ram::kExtGuardedStrike;  // the attacker's handler after a guarded hit
using fight_ram::kExtLaunched;
using fight_ram::kExtStateNumber;
using fight_ram::kExtHealthReference;  // halfword

constexpr uint32_t kFighterHandlers = 16u;
constexpr uint32_t kSwallowMode = 153u;
constexpr uint32_t kGuardsAll = 11u;
constexpr uint32_t kMeterMax = 192u;
constexpr uint32_t kStackMax = 7u;
constexpr uint32_t kStackStep = 48u;
constexpr uint32_t kNoReaction = 255u;
constexpr uint32_t kAirborneHeight = 3073;
constexpr int32_t kRisingPause = 256;
constexpr int32_t kRisingRoad = 257;
constexpr uint32_t kComboMax = 90u;
constexpr uint32_t kFullHealthWord = 0x78007800u;
constexpr uint32_t kThresholdMargin = 0x3000u;
constexpr uint32_t kFreezeHoldFrames = 0x190000u;
constexpr uint32_t kFlashClassMatch = 0x0800u;
constexpr uint32_t kFlashHeld = 0x0804u;
constexpr uint32_t kLinkLimit = 128u;
constexpr uint32_t kScriptResetHandler = 3u;
constexpr uint32_t kResetScript = 0x00030BD0u;
constexpr uint32_t kLethalThreshold = 0xD800u;   // -10240
constexpr uint32_t kLethalDamage = 0x7F000u;
constexpr int32_t kReducedZone = 7680;
constexpr uint32_t kLowHealth = 512u;         // also the least damage of the minimum-damage mode
constexpr uint32_t kStunMax = 250u;
constexpr int32_t kMinimumCut = 256;
constexpr int32_t kFreeBand = 6144;
constexpr int32_t kSurvivalFloor = 128;
constexpr int32_t kLastFloor = 32;

// Per-hit set-up: true when the collision countdown skips the guard decision.
__attribute__((noinline)) bool hit_setup(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), object = u32(ctx->t4), fighter = u32(ctx->t6);
    const uint32_t character = u32(ctx->a3);
    wr32(rdram, kHitAttacker, fighter);
    if (rd8(rdram, kGrabMarker) != 0) {
        wr8(rdram, kGrabMarker, 0);
        wr8(rdram, object + kObjTypeParam, 0);
    }
    if (rd32(rdram, kHoldOwner) == 0) wr8(rdram, kFightByte9DF8, 0);
    wr8(rdram, fighter + kObjStateByte, rd8(rdram, fighter + kObjStateCopy));
    wr32(rdram, fighter + kObjRingIndex, 0);
    wr8(rdram, fighter + kObjContactCountdown, 200);
    wr8(rdram, object + kObjFlags, rd8(rdram, object + kObjFlags) | 0xC0u);
    wr8(rdram, fighter + kObjFlags, rd8(rdram, fighter + kObjFlags) | 0xC0u);
    const uint32_t array = rd32(rdram, kHitPropertiesTable + 4u * character);
    wr32(rdram, kHitAltAttackData, array + kHitPropertiesSize * rd8(rdram, kAltAttackByType + character));
    wr32(rdram, kHitAttackTable, array);
    const uint32_t record = array + kHitPropertiesSize * rd8(rdram, u32(ctx->v0) + kEntryPropertiesIndex);
    wr32(rdram, kHitAttackData, record);
    wr32(rdram, kHitGuarded, 0);
    wr32(rdram, kCollisionMarkedObject, 0);
    if (rd8s(rdram, record + kPropPause) < 0) wr32(rdram, kCollisionMarkedObject, victim);
    ctx->t5 = reg(record);
    ctx->a3 = reg(4u * character);
    return rd8(rdram, kCollisionCountdown) != 0;
}

enum class Guard { Guarded, NotGuarded, Stack };

// Guard decision up to the stacking loop, whose first step counter it leaves in t7.
__attribute__((noinline)) Guard guard_decision(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), object = u32(ctx->t4), record = u32(ctx->t5);
    const uint32_t mode = rd8(rdram, victim + kObjGuardMode);
    if (mode == kSwallowMode) {
        if (rd8(rdram, object + kObjHandler) == kProjectileHandler) {
            const uint32_t meter = rd8(rdram, ext_of(victim) + kExtGauge) + 30u;
            wr8(rdram, ext_of(victim) + kExtGauge, meter >= kMeterMax ? kMeterMax : meter);
            return Guard::Guarded;
        }
    } else if (mode != 0 && rd8s(rdram, record + kPropGuardClass) < 0) {
        ctx->t7 = rd8(rdram, record + kPropFlags) & 0x80u;
        return Guard::Stack;
    }
    if (rd8(rdram, victim + kObjGuardPass) != 0) return Guard::Guarded;
    if ((rd8(rdram, victim + kObjFlags) & 8u) == 0) return Guard::NotGuarded;
    if ((rd8(rdram, record + kPropFlags) & 1u) != 0) {
        const int32_t d = rd16s(rdram, object + kObjScreenX) - rd16s(rdram, victim + kObjScreenX);
        if ((d < -4 || d > 3) && (d ^ rd8s(rdram, victim + kObjFacing)) < 0) return Guard::NotGuarded;
    }
    if (rd8(rdram, victim + kObjHandler) == kGuardsAll) return Guard::Guarded;
    const uint32_t k = rd8(rdram, record + kPropGuardClass) & 0x3Fu;
    if (k == 1 && rd32s(rdram, object + kObjVerticalVelocity) >= 128) return Guard::Guarded;
    return rd8(rdram, kGuardClassTable + 8u * k + rd8(rdram, victim + kObjGuardColumn)) != 0 ? Guard::Guarded
                                                                                            : Guard::NotGuarded;
}

enum class Stack { Step, OverflowGuarded, OverflowThrough };

// One round of the stacking loop with the step counter in t7, up to its two calls.
__attribute__((noinline)) Stack stack_round(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    wr8(rdram, kStackStepCounter, u32(ctx->t7));
    const uint32_t count = rd8(rdram, victim + kObjEffectCounter) + 1u;
    wr8(rdram, kVictimStackCount, count);
    if (count >= kStackMax) {
        if (rd8(rdram, victim + kObjOverflowSwitch) == 0) return Stack::OverflowGuarded;
        wr8(rdram, victim + kObjOverflowSwitch, 255);
        wr8(rdram, kVictimStackCount, 0);
        return Stack::OverflowThrough;
    }
    wr8(rdram, victim + kObjEffectCounter, count);
    wr8(rdram, victim + kObjOverflowSwitch, 0);
    return Stack::Step;
}

// Guard outcome, steps 1 to 5 up to the freeze transfer's call: true when the attacking
// fighter takes the victim's pending freeze count (then in t5).
__attribute__((noinline)) bool guard_outcome_start(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), object = u32(ctx->t4), record = u32(ctx->t5);
    const uint32_t vext = ext_of(victim);
    wr8(rdram, kHitGuarded, 1);
    wr8(rdram, victim + kObjGuardCountdown, 5);
    wr8(rdram, vext + kExtGuardCountdown, 30);
    wr8(rdram, victim + kObjJumpBlock, 12);
    wr8(rdram, victim + kObjStunCounter, 0);
    for (uint32_t i = 0; i < kHitPropertiesSize; i += 4) wr32(rdram, kGuardRecord + i, 0);
    wr8(rdram, kGuardRecord + 1, rd8(rdram, record + kPropGuardDamage));
    wr8(rdram, kGuardRecord + 4, rd8(rdram, record + kPropGuardMotion));
    wr8(rdram, kGuardRecord + kPropReaction, kNoReaction);
    wr8(rdram, kGuardRecord + 5, 255);
    wr8(rdram, kGuardRecord + kPropGuardByte8, 20);
    wr8(rdram, kGuardRecord + 24, rd8(rdram, record + 24) & 0x0Fu);
    for (uint32_t at : {25u, 26u, 32u, kPropGuardPause, kPropFollowUp}) {
        wr8(rdram, kGuardRecord + at, rd8(rdram, record + at));
    }
    wr8(rdram, kGuardRecord + kPropByte35, rd8(rdram, record + kPropByte35) >> 4);
    wr8(rdram, kGuardRecord + kPropFlags, rd8(rdram, record + kPropFlags));
    const uint32_t handler = rd8(rdram, object + kObjHandler);
    const bool fighter = handler < kFighterHandlers;
    if (fighter) {
        wr8(rdram, ext_of(object) + kExtGuardedStrike, handler);
        const uint32_t level = rd8(rdram, vext + kExtGuardLevel);
        const uint32_t f = rd8(rdram, record + kPropFlags) & 6u;
        if (level != 0 && f != 0) wr8(rdram, kGuardRecord + kPropGuardByte8, rd8(rdram, kGuardLevelTable + level + 2u * f));
    }
    const int32_t pending = rd8s(rdram, vext + kExtWindowLock);
    if (pending <= 0) return false;
    if (!fighter) {
        wr8(rdram, vext + kExtWindowLock, 0);
        return false;
    }
    const uint32_t oext = ext_of(object);
    wr8(rdram, oext + kExtWindowLock, 255);
    wr8(rdram, oext + kExtWindowLength, 0);
    wr8(rdram, object + kObjStatusKind, 0);
    wr32(rdram, object + kObjStatusLevel, 0);
    wr16(rdram, oext + kExtStatusParam, 0);
    wr32(rdram, object + kObjRamp, 0);
    wr16(rdram, oext + kExtFilterState, 0);
    wr8(rdram, object + kObjBodyClass, 0);
    wr8(rdram, vext + kExtGuardCountdown, 0);
    wr8(rdram, kGuardRecord + kPropGuardByte8, 25);
    wr8(rdram, kGuardRecord + 4, 0);
    ctx->t5 = reg(static_cast<uint32_t>(pending));
    return true;
}

// The rest of the freeze transfer, after the attacker's timer: a2 holds its time scale.
__attribute__((noinline)) void freeze_finish(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t vext = ext_of(u32(ctx->fp));
    dedara::mips_divu(ctx, kFreezeHoldFrames, u32(ctx->a2));
    wr16(rdram, vext + kExtFreezeHold, u32(ctx->lo));
    wr16(rdram, kFlashLevel, kFlashHeld);
    wr8(rdram, kStackStepCounter, 1);
    wr8(rdram, vext + kExtWindowLock, 0);
}

// Guard outcome, steps 6 and 7 up to the guard animation's call (frame count in t5).
__attribute__((noinline)) void guard_outcome_meter(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), object = u32(ctx->t4);
    // Only a fighter, or the fighter that owns a projectile, has a `player_ext` to hold the
    // meter. Any other attacking object is credited with the attack itself, and the byte 507
    // below it belongs to another record (for an object in slot 2, player 1's x position):
    // such an attack earns no meter.
    const uint32_t handler = rd8(rdram, object + kObjHandler);
    const bool credited_fighter = handler < kFighterHandlers || handler == kProjectileHandler;
    if (credited_fighter && (rd8(rdram, kGuardRecord + kPropFlags) & 0x40u) != 0 &&
        rd16s(rdram, ext_of(victim) + kExtBusy) != 0) {
        const uint32_t meter_at = ext_of(rd32(rdram, kHitAttacker)) + kExtGauge;
        const uint32_t meter = rd8(rdram, meter_at) + 16u;
        wr8(rdram, meter_at, meter > kMeterMax ? kMeterMax : meter);
    }
    uint32_t frames = 5;
    if (rd32s(rdram, object + kObjVerticalVelocity) < -576 && rd32s(rdram, object + kObjHeightAboveFloor) >= 512) frames = 9;
    ctx->t5 = frames;
}

// Guard outcome, steps 8 to 10: the `guard_record` in force and the attack marks undone.
__attribute__((noinline)) void guard_outcome_end(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t object = u32(ctx->t4), fighter = rd32(rdram, kHitAttacker);
    if (rd8(rdram, object + kObjHandler) == kProjectileHandler && rd8(rdram, object + kObjReactionType) == 2u) {
        wr8(rdram, kGuardRecord + kPropByte29, rd8(rdram, rd32(rdram, kHitAttackData) + kPropByte29));
    }
    ctx->t5 = reg(kGuardRecord);
    wr8(rdram, object + kObjFlags, rd8(rdram, object + kObjFlags) & 0x7Fu);
    wr8(rdram, fighter + kObjStateByte, 0);
    if (object != fighter) wr8(rdram, fighter + kObjFlags, rd8(rdram, fighter + kObjFlags) & 0x3Fu);
}

// Byte `value` in the zero-ended list at `list`, bounded.
bool list_holds(const uint8_t* rdram, uint32_t list, uint32_t value, const char* what) {
    uint32_t steps = 0;
    for (uint32_t at = list;; ++at) {
        walk_step(steps, what, list);
        const uint32_t b = rd8(rdram, at);
        if (b == 0) return false;
        if (b == value) return true;
    }
}

// The state class (1 to 3) of `state` in the strings at `strings`, 0 for none. The state
// is compared before the terminator test, so state 0 is found at class 1's end.
uint32_t state_class(const uint8_t* rdram, uint32_t strings, uint32_t state) {
    uint32_t steps = 0, k = 1;
    for (uint32_t at = strings;; ++at) {
        walk_step(steps, "state class strings", strings);
        const uint32_t b = rd8(rdram, at);
        if (b == state) return k;
        if (b == 0 && ++k == 4) return 0;
    }
}

// Alternative record, the record in force published, and the state-class match.
__attribute__((noinline)) void alternative_record(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), object = u32(ctx->t4);
    const uint32_t handler = rd8(rdram, object + kObjHandler);
    const uint32_t oext = ext_of(object);
    if (rd8(rdram, kCollisionCountdown) == 0 && rd8(rdram, kHitGuarded) == 0 &&
        handler < kFighterHandlers && rd8(rdram, oext + kExtAltRecord) != 0 && rd8(rdram, oext + kExtFilterState) != 0) {
        const uint32_t row = rd32(rdram, kAttackFilterTable + 4u * rd8(rdram, victim + kObjHandler));
        const uint32_t list = rd32(rdram, row + 4u * rd8(rdram, oext + kExtFilterState) - 4u);
        if (list_holds(rdram, list, rd8(rdram, victim + kObjStateCopy), "attack filter list")) {
            ctx->t5 = reg(rd32(rdram, kHitAttackTable) + kHitPropertiesSize * rd8(rdram, oext + kExtAltRecord));
        }
    }
    wr32(rdram, kMessageNumber, u32(ctx->t5));
    if (rd8(rdram, kStackStepCounter) != 0 || rd8(rdram, kHitGuarded) != 0 || rd8(rdram, kCollisionCountdown) != 0 ||
        rd8s(rdram, ext_of(victim) + kExtGuardedStrike) > 0 || handler >= kFighterHandlers) {
        return;
    }
    const uint32_t k = state_class(rdram, rd32(rdram, kStateClassTable + 4u * handler),
                                   rd8(rdram, oext + kExtStateNumber));
    if (k == 0) return;
    uint32_t strings = rd32(rdram, kStateClassTable + 4u * rd8(rdram, victim + kObjHandler));
    if (k != 3) {
        uint32_t steps = 0;
        for (uint32_t skipped = 0; skipped < k; ++strings) {
            walk_step(steps, "state class strings", strings);
            if (rd8(rdram, strings) == 0) ++skipped;
        }
    }
    const uint32_t state = rd8(rdram, ext_of(victim) + kExtStateNumber);
    uint32_t steps = 0;
    for (uint32_t at = strings;; ++at) {
        walk_step(steps, "state class strings", strings);
        const uint32_t b = rd8(rdram, at);
        if (b == 0) return;
        if (b == state) break;
    }
    wr8(rdram, kLessonReaction, 255);
    wr8(rdram, kHitSparkByte, 2);
    wr16(rdram, kFlashLevel, rd8(rdram, oext + kExtGuardedStrike) != 0 ? kFlashHeld : kFlashClassMatch);
}

// Hit pause and combo count: t7 = the combo count of the hit, a2 = its damage scale,
// t0 = the scale table offset.
__attribute__((noinline)) void hit_pause(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), object = u32(ctx->t4), record = u32(ctx->t5);
    const uint32_t fighter = rd32(rdram, kHitAttacker), fext = ext_of(fighter);
    const bool guarded = rd8(rdram, kHitGuarded) != 0;
    uint32_t pause = rd8(rdram, record + kPropGuardPause) & 0x0Fu;
    if (!guarded) {
        const uint32_t b = rd8(rdram, record + kPropHitStop);
        const bool up = rd32s(rdram, victim + kObjHeightAboveFloor) >= static_cast<int32_t>(kAirborneHeight) ||
                        rd32s(rdram, victim + kObjVerticalVelocity) >= kRisingPause;
        const uint32_t f = up ? b >> 4 : b & 0x0Fu;
        if (f != 0) {
            dedara::mips_divu(ctx, reg(f << 16), rd16(rdram, victim + kObjTimeScale));
            wr32(rdram, object + kObjFrameTimer, rd32(rdram, object + kObjFrameTimer) + u32(ctx->lo));
        }
        if (rd8(rdram, fighter + kObjMoveByte) == 0) {
            wr8(rdram, fext + kExtDamageBias, 0);
            wr8(rdram, fext + kExtComboOpener, 0);
            wr8(rdram, fighter + kObjComboFlags, 0);
            if (rd8(rdram, kFightState) == 3u) wr32(rdram, victim + kObjHealth, kFullHealthWord);
        }
        if (rd8(rdram, fext + kExtComboOpener) == 0) {
            if (const uint32_t v = rd8(rdram, record + kPropGuardPause) >> 4; v != 0) {
                wr8(rdram, fext + kExtComboOpenerCopy, v);
                wr8(rdram, fext + kExtComboOpener, v);
            }
        }
        pause = rd8(rdram, fext + kExtMoveParam);
        if (pause == 0) pause = rd8(rdram, record + kPropPause) & 0x7Fu;
    }
    if (rd8(rdram, kLessonKind) != 0) {
        const uint32_t arena = rd8(rdram, kLessonNumber);
        if (arena != 1u && arena != 2u) {
            pause += 4;
        } else if (rd8(rdram, kLessonDemo) != 0) {
            pause += 20;
        }
    }
    wr8(rdram, kHitPausePending, pause);
    // The low-jump mark goes to an attacker that strikes with its own body. An object that
    // is neither a fighter nor a projectile is credited itself too, but has no `player_ext`:
    // the mark would land in another record (for an object in slot 2, player 1's height).
    if (object == fighter && rd8(rdram, object + kObjHandler) < kFighterHandlers) {
        wr8(rdram, ext_of(object) + kExtLowJumpEnable, 20);
    }
    uint32_t n = 0;
    if (!guarded) {
        const uint32_t vext = ext_of(victim);
        const bool reeling = rd8(rdram, vext + kExtLaunched) != 0 ||
                             (rd8(rdram, victim + kObjSecondFlags) | (rd8(rdram, victim + kObjFlags) & 0x30u)) != 0;
        uint32_t c = 0;
        bool counted = true;
        if (reeling) {
            c = rd8(rdram, fighter + kObjMoveByte);
            if (rd8s(rdram, record + kPropStun) < 0) {
                n = c;
                wr8(rdram, fighter + kObjMoveByte, c);
                counted = false;
            }
        }
        if (counted) {
            uint32_t g = rd8(rdram, fighter + kObjComboAllowance);
            if (g != 0 && c != 0) --g;
            wr8(rdram, fighter + kObjComboAllowance, g);
            n = c < kComboMax ? c + 1 : c;
            wr8(rdram, fighter + kObjMoveByte, n);
        }
    }
    int32_t i = 2 * (rd8s(rdram, fext + kExtDamageBias) + static_cast<int32_t>(n));
    if (i < 0) i = 0;
    const uint32_t scale = rd16(rdram, kComboScaleTable + static_cast<uint32_t>(i));
    wr16(rdram, kComboDamageScale, scale);
    wr8(rdram, kComboHitCount, n);
    if (static_cast<int32_t>(n) < 2) {
        const uint32_t health = rd16(rdram, victim + kObjHealth);
        wr16(rdram, ext_of(victim) + kExtHealthReference, health);
        wr16(rdram, victim + kObjDamageThreshold, health - kThresholdMargin);
    }
    ctx->t7 = reg(n);
    ctx->a2 = reg(scale);
    ctx->t0 = reg(static_cast<uint32_t>(i));
}

enum class Road { Launch, NoReaction, Linked, Chosen };

// Launch decision and reaction choice; a2 = the reaction number on the reaction roads.
__attribute__((noinline)) Road launch_decision(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), object = u32(ctx->t4), record = u32(ctx->t5);
    if (rd8(rdram, victim + kObjGuardPass) != 0) {
        ctx->t6 = rd32s(rdram, victim + kObjVerticalVelocity);
        return Road::Launch;
    }
    ctx->a2 = rd8(rdram, record + kPropReaction);
    if (u32(ctx->a2) == kNoReaction) return Road::NoReaction;
    if (rd32s(rdram, victim + kObjHeightAboveFloor) >= static_cast<int32_t>(kAirborneHeight) ||
        rd32s(rdram, victim + kObjVerticalVelocity) >= kRisingRoad ||
        (rd8(rdram, object + kObjHandler) == kProjectileHandler && rd8(rdram, victim + kObjReachCountdown) != 0)) {
        return Road::Linked;
    }
    if (ctx->t7 >= 2) {
        ctx->a2 = rd8(rdram, record + kPropReactionCombo);
    } else {
        wr16(rdram, victim + kObjRecoveryFlags, 0);
        if ((rd8(rdram, victim + kObjFlags) & 1u) != 0) ctx->a2 = rd8(rdram, record + kPropReactionFlagged);
    }
    return Road::Chosen;
}

// Reaction link loop: follows the record's negative reaction bytes to the record that
// names a reaction, which goes to a2. Links name at most 128 records, so a chain
// longer than that is a cycle in the game data.
__attribute__((noinline)) void reaction_links(uint8_t* rdram, DedaraContext* ctx) {
    uint32_t record = u32(ctx->t5);
    for (uint32_t links = 0;; ++links) {
        wr8(rdram, kHitReactionStarted, 1);
        const int32_t r = rd8s(rdram, record + kPropLinkReaction);
        wr8(rdram, kHitReaction, static_cast<uint32_t>(r));
        if (r >= 0) {
            ctx->a2 = r;
            break;
        }
        if (links == kLinkLimit) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "the reaction links from the hit_properties record at %08X form a cycle; the game data is "
                          "broken",
                          record);
            dedara::fatal_error("collision_update", __LINE__, text);
        }
        record = rd32(rdram, kHitAttackTable) + kHitPropertiesSize * (static_cast<uint32_t>(r) & 0x7Fu);
        wr32(rdram, kHitAttackData, record);
    }
    ctx->t5 = reg(record);
}

// After the reaction start: the last hitter and the script reset of handler 3.
__attribute__((noinline)) void reaction_marks(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    if (rd8(rdram, kLastHitterSwitch) != 0) {
        const uint32_t n = ((victim - ext_address(1)) >> 8) ^ 3u;
        if (n != rd8(rdram, kLastHitter)) {
            wr8(rdram, kLastHitter, n);
            wr8(rdram, kLastHitterChangeMark, 1);
        }
    }
    if (rd8(rdram, victim + kObjHandler) == kScriptResetHandler && rd8(rdram, victim + kObjOverflowSwitch) == 255u) {
        wr8(rdram, victim + kObjOverflowSwitch, 0);
        wr32(rdram, victim + kObjScript, kResetScript);
    }
}

// Launch or damage: true when the hit is a launch (t6 = the victim's velocity).
__attribute__((noinline)) bool launch_or_damage(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    if (rd8(rdram, kVictimStackCount) != 0) {
        ctx->t6 = rd32s(rdram, victim + kObjVerticalVelocity);
        return true;
    }
    if (rd8(rdram, kHitGuarded) == 0 || (rd8(rdram, victim + kObjFighterFlags) & 0x10u) == 0) {
        wr8(rdram, victim + kObjFighterFlags, 0);
        wr8(rdram, victim + kObjFade, 0);
    }
    return false;
}

// Damage computation up to its multiply. Lethal records end it at once (true, a2 = the
// lethal damage). Otherwise the 16-byte frame is pushed, and the multiply's operands are
// in a2 and t6, or (crossing the zone) the product is already in lo (`multiplied`).
__attribute__((noinline)) bool damage_start(uint8_t* rdram, DedaraContext* ctx, bool& multiplied) {
    const uint32_t victim = u32(ctx->fp), record = u32(ctx->t5);
    multiplied = false;
    const int32_t f = rd8s(rdram, record + kPropLethal);
    if (f < 0 && ((f & 0x20) == 0 || (rd8(rdram, rd32(rdram, kHitAttacker) + kObjFlags) & 0x30u) == 0)) {
        wr16(rdram, victim + kObjDamageThreshold, kLethalThreshold);
        wr32(rdram, victim + kObjStunCounter, 0);
        ctx->a2 = reg(kLethalDamage);
        return true;
    }
    const uint32_t base = rd8(rdram, record + kPropDamage);
    const uint32_t other = victim == slot_address(0) ? slot_address(1) : slot_address(0);
    uint32_t d = rd8(rdram, ext_of(other) + kExtGuardCountdown) != 0 ? base * 64u : base * 256u;
    if (victim == rd32(rdram, kHumanBonusSlot)) d += d >> 2;
    const uint32_t sp = u32(ctx->sp) - 16u;
    ctx->sp = reg(sp);
    wr32(rdram, sp, u32(ctx->ra));
    wr32(rdram, sp + 4u, u32(ctx->t3));
    wr32(rdram, sp + 8u, u32(ctx->t4));
    wr32(rdram, sp + 12u, u32(ctx->t5));
    wr32(rdram, kDamageCarry, 0);
    const int32_t zone = rd16s(rdram, victim + kObjDamageThreshold) + kReducedZone;
    const int32_t h = static_cast<int32_t>(rd16(rdram, victim + kObjHealth));
    const int32_t s = rd16s(rdram, kComboDamageScale);
    const int32_t after = static_cast<int32_t>(static_cast<uint32_t>(h) - d);
    ctx->t3 = reg(static_cast<uint32_t>(zone));
    if (h - zone < 0) {
        ctx->a2 = reg(d);
        ctx->t6 = s;
    } else if (after >= zone) {
        ctx->a2 = reg(d);
        ctx->t6 = 256;
    } else {
        wr32(rdram, kDamageCarry, static_cast<uint32_t>(h - zone));
        dedara::mips_mult(ctx, s, static_cast<int64_t>(static_cast<uint32_t>(zone) - static_cast<uint32_t>(after)));
        multiplied = true;
    }
    return false;
}

// The multiply's frame popped: ra, t3, t4 and t5 come back.
__attribute__((noinline)) void damage_frame_pop(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t sp = u32(ctx->sp);
    ctx->ra = rd32s(rdram, sp);
    ctx->t3 = rd32s(rdram, sp + 4u);
    ctx->t4 = rd32s(rdram, sp + 8u);
    ctx->t5 = rd32s(rdram, sp + 12u);
    ctx->sp = reg(sp + 16u);
}

// Stun bookkeeping up to the handler test: false in the no-stun mode (t7 = 0), else
// t7 = the stun value and t6 = the increment.
__attribute__((noinline)) bool stun_start(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), record = u32(ctx->t5);
    if (rd16(rdram, kSpecialStateValue) != 0) {
        wr32(rdram, victim + kObjStunCounter, 0);
        ctx->t7 = 0;
        return false;
    }
    ctx->t6 = rd8(rdram, kStunGrowthOff) != 0 ? 0 : rd8(rdram, record + kPropStun) & 0x7Fu;
    uint32_t v = 0;
    if (rd8(rdram, victim + kObjStruggle) == 0 && rd8(rdram, victim + kObjNoStunCountdown) == 0) {
        v = 3u * rd8(rdram, record + kPropStunValue);
    }
    ctx->t7 = reg(v);
    return true;
}

// Stun bookkeeping from the handler test on: t7 = the new stun counter.
__attribute__((noinline)) void stun_finish(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), record = u32(ctx->t5);
    if (rd8(rdram, victim + kObjHandler) != kGuardsAll) wr16(rdram, victim + kObjStunValue, u32(ctx->t7));
    wr8(rdram, victim + kObjStruggle, 0);
    uint32_t c = rd8(rdram, victim + kObjStunCounter);
    const bool low = rd16(rdram, victim + kObjHealth) < kLowHealth && rd8(rdram, victim + kObjLastBar) != 0 &&
                     (rd8(rdram, record + kPropFlags) & 0x10u) != 0;
    if (!low) {
        c += u32(ctx->t6);
        if (c >= kStunMax) c = kStunMax;
    }
    wr8(rdram, victim + kObjStunCounter, c);
    ctx->t7 = reg(c);
}

// The damage from the product in lo and the carry, halved for a flagged victim: a2.
__attribute__((noinline)) void damage_from_product(const uint8_t* rdram, DedaraContext* ctx) {
    int32_t d = static_cast<int32_t>(ctx->lo) >> 8;
    d = static_cast<int32_t>(static_cast<uint32_t>(d) + rd32(rdram, kDamageCarry));
    if (rd8(rdram, u32(ctx->fp) + kObjHalfDamage) != 0) d >>= 1;
    ctx->a2 = d;
}

// The handicap of an attacking object in handler 11; t6 = the victim's health.
__attribute__((noinline)) void damage_handicap(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), object = u32(ctx->t4);
    ctx->t6 = reg(rd16(rdram, victim + kObjHealth));
    if (rd8(rdram, object + kObjHandler) != kGuardsAll) return;
    const uint32_t d = u32(ctx->a2);
    if (rd8(rdram, object + kObjCpuFlag) != 0) {
        ctx->a2 = reg(d + (d >> 2));
    } else if (rd8(rdram, victim + kObjCpuFlag) != 0) {
        ctx->a2 = reg(d - static_cast<uint32_t>(static_cast<int32_t>(d) >> 2));
    }
}

enum class Health { Subtract, Floors, Store };

// Damage log and damage modes: what is left to do with t6 = H and a2 = the amount.
__attribute__((noinline)) Health health_modes(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    const uint32_t log = ext_of(victim) + kExtDamageLog;
    wr16(rdram, log, rd16(rdram, log) + u32(ctx->a2));
    if (rd8(rdram, kSpecialStateWord) != 0) {
        wr16(rdram, victim + kObjDamageThreshold, kLethalThreshold);
        ctx->a2 = reg(kLethalDamage);
        return Health::Subtract;
    }
    if (rd16(rdram, kSpecialStateValue) != 0) {
        if (ctx->a2 < static_cast<int32_t>(kLowHealth)) ctx->a2 = kLowHealth;
        return Health::Subtract;
    }
    if (rd8(rdram, kStackStepCounter) != 0) return Health::Store;
    const int32_t t = rd16s(rdram, victim + kObjDamageThreshold);
    const int32_t h = static_cast<int32_t>(ctx->t6), d = static_cast<int32_t>(ctx->a2);
    if (h >= t) {
        const int32_t after = static_cast<int32_t>(static_cast<uint32_t>(h) - static_cast<uint32_t>(d));
        if (after >= t) return Health::Subtract;
        int32_t q = static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(after)) >> 2;
        if (q < kMinimumCut) q = kMinimumCut;
        ctx->t6 = t;
        ctx->a2 = q;
        return Health::Subtract;
    }
    if (h <= t - kFreeBand) return Health::Floors;
    int32_t q = d >> 2;
    if (q < kMinimumCut) q = kMinimumCut;
    ctx->a2 = q;
    return Health::Subtract;
}

// The survival floor and floor 32 on t6; under the survival floor a health of 128 or
// more goes to the store at once.
__attribute__((noinline)) void health_floors(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    int32_t h = static_cast<int32_t>(ctx->t6);
    if (rd8(rdram, victim + kObjHandler) == kGuardsAll && rd8(rdram, victim + kObjCpuFlag) != 0 &&
        rd8(rdram, victim + kObjLastBar) != 0 && (rd8(rdram, kFightState) & 0x0Fu) != 1u) {
        if (h >= kSurvivalFloor) return;
        if (victim != rd32(rdram, kCollisionMarkedObject)) h = kSurvivalFloor;
        if (const uint32_t tune = rd8(rdram, kPendingTune); tune != 0) {
            // Three registers wait in a frame below sp and come back unchanged.
            const uint32_t sp = u32(ctx->sp) - 16u;
            wr32(rdram, sp, u32(ctx->ra));
            wr32(rdram, sp + 4u, u32(ctx->v1));
            wr32(rdram, sp + 8u, u32(ctx->a0));
            wr8(rdram, kFightMusicTrack, tune);
            wr8(rdram, kPendingTune, 0);
            wr8(rdram, kLowHealthTune, 0);
        }
    }
    const uint32_t attacker = rd32(rdram, kHitAttacker);
    if ((rd8(rdram, victim + kObjLastBar) != 0 && rd8(rdram, attacker + kObjLastBar) != 0 &&
         rd16(rdram, attacker + kObjHealth) == 0) ||
        rd8(rdram, kCollisionSelectorCopy) != 0 || rd8(rdram, kFightWord9238) != 0) {
        if (h < kLastFloor) h = kLastFloor;
    }
    ctx->t6 = h;
}

// The hit from `own` on, to the jump that leaves the pass for the hit's follow-up: one
// of the entries from 0x801B7D2C to 0x801B8A30.
void collision_hit_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own) {
    // Each entry's calls: the linked and the chosen reaction are taken through their entries.
    static constexpr uint32_t kEntrySites[] = {
        0x801B7D2C, 0x801B7EC4, 0x801B7ECC, 0x801B80FC, 0x801B8198, 0x801B85E4, 0x801B7D2E, 0x801B7D36, 0x801B8724,
        0x801B8B2C, 0x801B8B34, 0,
        // Guarded, not guarded, the hit pause and the roads after it.
        0x801B7FAC, 0x801B80FC, 0x801B8198, 0x801B85E4, 0x801B7D2E, 0x801B7D36, 0x801B8724, 0x801B8B2C, 0x801B8B34, 0,
        0x801B81F4, 0x801B85E4, 0x801B7D2E, 0x801B7D36, 0x801B8724, 0x801B8B2C, 0x801B8B34, 0,
        0x801B83BC, 0x801B85E4, 0x801B7D2E, 0x801B7D36, 0x801B8724, 0x801B8B2C, 0x801B8B34, 0,
        // The reaction links and the reaction's start, then the launch or the damage.
        0x801B8664, 0x801B86A4, 0x801B8724, 0x801B8B2C, 0x801B8B34, 0,
        0x801B86A4, 0x801B86A4, 0x801B8724, 0x801B8B2C, 0x801B8B34, 0,
        // The damage's steps: on to the health left.
        0x801B8844, 0x801B8B2C, 0x801B8B34, 0,
        0x801B8848, 0x801B8B2C, 0x801B8B34, 0,
        0x801B88C4, 0x801B8B2C, 0x801B8B34, 0,
        0x801B8924, 0x801B8B2C, 0x801B8B34, 0,
        0x801B8948, 0x801B8B2C, 0x801B8B34, 0,
        0x801B8988, 0x801B8B2C, 0x801B8B34, 0,
        0x801B8A30, 0x801B8B2C, 0x801B8B34, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B7EC4, 0x801B7ECC, 0x801B80FC, 0x801B8198, 0x801B85E4, 0x801B7D2E,
                           0x801B7D36, 0x801B86A4, 0x801B8724, 0x801B8B2C, 0x801B8B34);
    bool multiplied;  // set by the damage computation's start
    switch (own) {
        case 0x801B7D2Cu: break;
        case 0x801B7FACu: goto guarded;
        case 0x801B81F4u: goto not_guarded;
        case 0x801B83BCu: goto pause;
        case 0x801B8664u: goto link_loop;
        case 0x801B86A4u: goto reaction_call;
        case 0x801B8844u: goto multiply;
        case 0x801B8848u: goto frame_pop;
        case 0x801B88C4u: goto stun_handler_test;
        case 0x801B8924u: goto damage;
        case 0x801B8948u: goto handicap;
        case 0x801B8988u: goto health;
        default: goto subtract;
    }

    // While the collision countdown runs, the attack's record goes straight into force.
    if (hit_setup(rdram, ctx)) goto not_guarded;
    switch (guard_decision(rdram, ctx)) {
        case Guard::Guarded: goto guarded;
        case Guard::NotGuarded: goto not_guarded;
        case Guard::Stack: break;
    }
stack_round:
    switch (stack_round(rdram, ctx)) {
        case Stack::OverflowGuarded: goto guarded;
        case Stack::OverflowThrough: goto not_guarded;
        case Stack::Step: break;
    }
    // One kind-3 effect and sound 0 for the victim; ra and the record wait on the stack.
    ctx->sp = reg(u32(ctx->sp) - 8u);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    wr32(rdram, u32(ctx->sp) + 4u, u32(ctx->t5));
    ctx->ra = reg(0x801B7ECCu);
    DEDARA_CALL_VRAM(0x801B7EC4, kEffectEntryAlloc);
    ctx->a0 = 0;
    ctx->ra = reg(0x801B7ED4u);
    DEDARA_CALL(0x801B7ECC, 0x801B27C0u, fight_sound_request_for_object);
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->t5 = rd32s(rdram, u32(ctx->sp) + 4u);
    ctx->sp = reg(u32(ctx->sp) + 8u);
    ctx->t7 = reg(rd8(rdram, kStackStepCounter) - kStackStep);
    if (ctx->t7 >= 0) goto stack_round;

guarded:
    if (guard_outcome_start(rdram, ctx)) {
        ctx->ra = reg(0x801B8104u);
        DEDARA_CALL(0x801B80FC, 0x801B9B8Cu, collision_ratio16);
        freeze_finish(rdram, ctx);
    }
    guard_outcome_meter(rdram, ctx);
    ctx->ra = reg(0x801B81A0u);
    DEDARA_CALL(0x801B8198, 0x801B9B24u, collision_ratio16_flagged);
    guard_outcome_end(rdram, ctx);

not_guarded:
    alternative_record(rdram, ctx);

pause:
    hit_pause(rdram, ctx);
    switch (launch_decision(rdram, ctx)) {
        case Road::Launch: DEDARA_CALL_VRAM(0x801B85E4, kHitSetLaunchVelocity); return;
        case Road::NoReaction: goto launch_test;
        case Road::Linked: DEDARA_CALL(0x801B7D2E, 0x801B8664u, collision_update_entry_801B8664); return;
        case Road::Chosen: DEDARA_CALL(0x801B7D36, 0x801B86A4u, collision_update_entry_801B86A4); return;
    }

link_loop:
    reaction_links(rdram, ctx);
reaction_call:
    ctx->ra = reg(0x801B86ACu);
    DEDARA_CALL(0x801B86A4, 0x801BC8E4u, fighter_start_reaction);
    reaction_marks(rdram, ctx);
launch_test:
    if (launch_or_damage(rdram, ctx)) {
        DEDARA_CALL_VRAM(0x801B8724, kHitSetLaunchVelocity);
        return;
    }
    if (damage_start(rdram, ctx, multiplied)) goto handicap;
    if (multiplied) goto frame_pop;
multiply:
    dedara::mips_mult(ctx, ctx->a2, ctx->t6);
frame_pop:
    damage_frame_pop(rdram, ctx);
    if (!stun_start(rdram, ctx)) goto damage;
stun_handler_test:
    stun_finish(rdram, ctx);
damage:
    damage_from_product(rdram, ctx);
handicap:
    damage_handicap(rdram, ctx);
health:
    switch (health_modes(rdram, ctx)) {
        case Health::Subtract: break;
        case Health::Floors: goto floors;
        case Health::Store: goto store;
    }
subtract:
    ctx->t6 = reg(u32(ctx->t6) - u32(ctx->a2));
floors:
    health_floors(rdram, ctx);
store:
    wr16(rdram, u32(ctx->fp) + kObjHealth, u32(ctx->t6));
    if (ctx->t6 <= 0) {
        DEDARA_CALL(0x801B8B2C, 0x801B8B7Cu, health_exhausted_handler);
    } else {
        DEDARA_CALL(0x801B8B34, 0x801B8DE8u, hit_resolve);
    }
}

}  // namespace

void collision_update_entry_801B7D2C(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B7D2Cu); }
void collision_update_entry_801B7FAC(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B7FACu); }
void collision_update_entry_801B81F4(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B81F4u); }
void collision_update_entry_801B83BC(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B83BCu); }
void collision_update_entry_801B8664(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B8664u); }
void collision_update_entry_801B86A4(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B86A4u); }
void collision_update_entry_801B8844(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B8844u); }
void collision_update_entry_801B8848(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B8848u); }
void collision_update_entry_801B88C4(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B88C4u); }
void collision_update_entry_801B8924(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B8924u); }
void collision_update_entry_801B8948(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B8948u); }
void collision_update_entry_801B8988(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B8988u); }
void collision_update_entry_801B8A30(uint8_t* rdram, DedaraContext* ctx) { collision_hit_from(rdram, ctx, 0x801B8A30u); }

DEDARA_REGISTER(kSectionFight, 0x801B7D2C, 3600, collision_update_entry_801B7D2C);
DEDARA_REGISTER(kSectionFight, 0x801B7FAC, 2960, collision_update_entry_801B7FAC);
DEDARA_REGISTER(kSectionFight, 0x801B81F4, 2376, collision_update_entry_801B81F4);
DEDARA_REGISTER(kSectionFight, 0x801B83BC, 1920, collision_update_entry_801B83BC);
DEDARA_REGISTER(kSectionFight, 0x801B8664, 1240, collision_update_entry_801B8664);
DEDARA_REGISTER(kSectionFight, 0x801B86A4, 1176, collision_update_entry_801B86A4);
DEDARA_REGISTER(kSectionFight, 0x801B8844, 760, collision_update_entry_801B8844);
DEDARA_REGISTER(kSectionFight, 0x801B8848, 756, collision_update_entry_801B8848);
DEDARA_REGISTER(kSectionFight, 0x801B88C4, 632, collision_update_entry_801B88C4);
DEDARA_REGISTER(kSectionFight, 0x801B8924, 536, collision_update_entry_801B8924);
DEDARA_REGISTER(kSectionFight, 0x801B8948, 500, collision_update_entry_801B8948);
DEDARA_REGISTER(kSectionFight, 0x801B8988, 436, collision_update_entry_801B8988);
DEDARA_REGISTER(kSectionFight, 0x801B8A30, 268, collision_update_entry_801B8A30);

}  // namespace bmk::translated
