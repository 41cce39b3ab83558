// The two speed-word routines after the collision pass, and the handler of a hit that
// empties a fighter's health: the health clamped at 0, the once-per-fight slow-down,
// reaction 20 turned into 18, a broken guard's follow-up record, and the defeat sequence
// of a computer-played fighter on its last bar.
#include "fight_kit.h"
#include "translated/ai/ai_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/fight/effects.h"
#include "translated/fight/fighter_control.h"

namespace bmk::translated {

using namespace fight;
using namespace collision_ram;
using ai_ram::kHitAttacker;
using control_ram::kFightByte9F30;  // `slowdown_done`: 1 once the slow-down has run this fight

namespace {

// `hit_properties` fields.
constexpr uint32_t kPropReaction = 0u;
constexpr uint32_t kPropFollowUp = 3u;
constexpr uint32_t kPropLaunch = 6u;  // signed
// `fight_object` fields.
using fight_ram::kObjHealth;
using fight_ram::kObjLastBar;
using fight_ram::kObjGuardCountdown;
// `player_ext` fields.
using fight_ram::kExtLatch;
using fight_ram::kExtSparkFrame;

// The fighters' speed words +64 and +76.
using fight_ram::kObjTimeScale;
using fight_ram::kObjTimeScaleBase;

// The speed word that spawned objects take and the fighters' half-speed word.
inline uint32_t spawn_speed_word() { return effects_ram::kSpawnSpeedWord; }
inline uint32_t fighter_speed_word() { return kHalfSpeedWord; }

constexpr uint32_t kDefeatHandler = 11u;
constexpr uint32_t kFinalState = 17u;
constexpr uint32_t kEasedReaction = 20u;
constexpr uint32_t kEasedMarker = 240u;
constexpr uint32_t kFallReaction = 18u;
constexpr int32_t kStrongLaunch = 4;
constexpr uint32_t kImmuneFrames = 90u;
constexpr uint32_t kDefeatSpeedWord = 0x00380038u;
constexpr int32_t kResolveLimit = 101;

// Steps 1 and 2 up to the slow-down's call: true when it runs.
__attribute__((noinline)) bool slowdown_due(uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp), record = u32(ctx->t5);
    wr16(rdram, victim + kObjHealth, 0);
    if (victim != rd32(rdram, kCollisionMarkedObject) && rd8s(rdram, record + kPropLaunch) < kStrongLaunch) return false;
    if (rd8(rdram, kFightByte9F30) != 0) return false;
    if (rd8(rdram, ext_of(victim) + kExtLatch) == 1u) return false;
    wr8(rdram, kFightByte9F70, 1);
    if (rd8(rdram, kFightState) == kFinalState && rd8(rdram, kFightScriptWord) < 2u) return false;
    if (rd8(rdram, victim + kObjLastBar) == 0) return false;
    wr8(rdram, kFightByte9F30, 1);
    wr8(rdram, kControlLockSecond, 1);
    wr8(rdram, kControlLock, 1);
    return true;
}

// Step 4 up to its call, with the frame pushed: the `guard_record` rewritten from the
// follow-up record F, t5 = the `guard_record` and a2 = F's reaction.
__attribute__((noinline)) void guard_broken(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t follow = rd32(rdram, kHitAttackTable) + kHitPropertiesSize * rd8(rdram, u32(ctx->t5) + kPropFollowUp);
    const uint32_t own = rd32(rdram, kHitAttackData);
    wr8(rdram, kHitPausePending, rd8(rdram, kHitPausePending) + 10u);
    for (uint32_t at : {4u, 5u, 6u, 7u, 32u}) wr8(rdram, kGuardRecord + at, rd8(rdram, follow + at));
    wr8(rdram, kGuardRecord + 35u, rd8(rdram, follow + 35u) >> 4);
    for (uint32_t at : {18u, 8u, 19u, 29u}) wr8(rdram, kGuardRecord + at, rd8(rdram, own + at));
    ctx->t5 = reg(kGuardRecord);
    ctx->a2 = reg(rd8(rdram, follow + kPropReaction));
}

// Step 5: true when the hit goes to `hit_resolve` as a plain one (at set as it expects).
// The jump instruction of the first defeat test that sends the hit on to the resolution,
// or 0 when the defeat sequence starts.
__attribute__((noinline)) uint32_t no_defeat_jump(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    ctx->at = ctx->t7 < kResolveLimit ? 1 : 0;
    if (rd8(rdram, victim + kObjHandler) != kDefeatHandler) return 0x801B8D24u;
    if (rd8(rdram, victim + kObjCpuFlag) == 0) return 0x801B8D30u;
    if ((rd8(rdram, kFightState) & 0x0Fu) == 1u) return 0x801B8D48u;
    if (rd8(rdram, victim + kObjLastBar) == 0) return 0x801B8D54u;
    if (rd8(rdram, ext_of(victim) + kExtLatch) == 1u) return 0x801B8D64u;
    return 0;
}

// Step 7 up to the speed words: the defeat sequence starts.
__attribute__((noinline)) void defeat_start(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t victim = u32(ctx->fp);
    wr8(rdram, slot_address(0) + kObjAttackImmunity, kImmuneFrames);
    wr8(rdram, slot_address(1) + kObjAttackImmunity, kImmuneFrames);
    wr16(rdram, kSequenceSlot, (victim - kFightObject) >> 8);
    wr16(rdram, kSequenceCount, 1);
    ctx->t7 = 1;
    wr8(rdram, victim + kObjGuardCountdown, 40);
    // Only a fighter has a `player_ext`. An attacking object that is neither a fighter nor a
    // projectile is credited with the attack itself, and the halfword 474 bytes below it
    // belongs to another record (for an object in slot 2, fighter 0's bytes +38 and +39):
    // such an attacker gets no mark.
    const uint32_t attacker = rd32(rdram, kHitAttacker);
    if (attacker == slot_address(0) || attacker == slot_address(1)) {
        wr16(rdram, ext_of(attacker) + kExtSparkFrame, 0x6230u);
    }
    ctx->a0 = reg(kDefeatSpeedWord);
}

}  // namespace

void fight_speed_words_halve(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B8B3C, 0x801B8B48);
    ctx->a0 = reg(rd32(rdram, spawn_speed_word()) >> 1);
    DEDARA_CALL(0x801B8B48, 0x801B8B48u, fight_speed_words_set);
}

void fight_speed_words_set(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B8B48);
    wr32(rdram, spawn_speed_word(), u32(ctx->a0));
    const uint32_t word = rd32(rdram, fighter_speed_word());
    ctx->a0 = reg(word);
    for (uint32_t slot = 0; slot < 2; ++slot) {
        wr32(rdram, slot_address(slot) + kObjTimeScale, word);
        wr32(rdram, slot_address(slot) + kObjTimeScaleBase, word);
    }
}

void health_exhausted_handler(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B8B7C, 0x801B8C14, 0x801B8C3C, 0x801B8D00, 0x801B8D24, 0x801B8D30, 0x801B8D48, 0x801B8D54,
                    0x801B8D64, 0x801B8D80, 0x801B8DD8, 0x801B8DE0);
    if (slowdown_due(rdram, ctx)) {
        ctx->ra = reg(0x801B8C1Cu);
        DEDARA_CALL(0x801B8C14, 0x801B8B3Cu, fight_speed_words_halve);
    }
    if (rd8(rdram, kHitReaction) == kEasedReaction) {
        wr8(rdram, kHitReaction, kEasedMarker);
        ctx->a2 = kFallReaction;
        ctx->ra = reg(0x801B8C44u);
        DEDARA_CALL(0x801B8C3C, 0x801BC920u, fighter_start_reaction_entry_801BC920);
    }
    if (rd8(rdram, kHitGuarded) != 0 && rd8(rdram, u32(ctx->t5) + kPropFollowUp) != 0) {
        ctx->sp = reg(u32(ctx->sp) - 8u);
        wr32(rdram, u32(ctx->sp), u32(ctx->ra));
        guard_broken(rdram, ctx);
        ctx->ra = reg(0x801B8D08u);
        DEDARA_CALL(0x801B8D00, 0x801BC8E4u, fighter_start_reaction);
        ctx->ra = rd32s(rdram, u32(ctx->sp));
        ctx->sp = reg(u32(ctx->sp) + 8u);
    }
    // Each of the five defeat tests jumps to the resolution from its own instruction.
    switch (no_defeat_jump(rdram, ctx)) {
        case 0x801B8D24u: DEDARA_CALL(0x801B8D24, 0x801B8DECu, hit_resolve_entry_801B8DEC); return;
        case 0x801B8D30u: DEDARA_CALL(0x801B8D30, 0x801B8DECu, hit_resolve_entry_801B8DEC); return;
        case 0x801B8D48u: DEDARA_CALL(0x801B8D48, 0x801B8DECu, hit_resolve_entry_801B8DEC); return;
        case 0x801B8D54u: DEDARA_CALL(0x801B8D54, 0x801B8DECu, hit_resolve_entry_801B8DEC); return;
        case 0x801B8D64u: DEDARA_CALL(0x801B8D64, 0x801B8DECu, hit_resolve_entry_801B8DEC); return;
        default: break;
    }
    wr8(rdram, kControlLockSecond, 1);
    wr8(rdram, kControlLock, 1);
    if (rd8(rdram, kSpecialStateWord) != 0) {
        DEDARA_CALL(0x801B8D80, 0x801B8DE8u, hit_resolve);
        return;
    }
    defeat_start(rdram, ctx);
    ctx->ra = reg(0x801B8DE0u);
    DEDARA_CALL(0x801B8DD8, 0x801B8B48u, fight_speed_words_set);
    DEDARA_CALL(0x801B8DE0, 0x801B8E44u, hit_select_reaction);
}

DEDARA_REGISTER(kSectionFight, 0x801B8B3C, dedara::kSizeToNext, fight_speed_words_halve);
DEDARA_REGISTER(kSectionFight, 0x801B8B48, dedara::kSizeToNext, fight_speed_words_set);
DEDARA_REGISTER(kSectionFight, 0x801B8B7C, dedara::kSizeToNext, health_exhausted_handler);

}  // namespace bmk::translated
