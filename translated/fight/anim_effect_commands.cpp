// The effect list's allocation anchored on an object, the counted-effect command, and the
// fighter type changes: taking the opponent's handler number for a while and turning back
// with a state restart, which leaves through the `restart_fighter_state` hook.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/hooks/game_hooks.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
using collision_ram::kCollisionCountdown;

namespace {

constexpr uint32_t kEffectKindAnchored = 3u;
constexpr uint32_t kEffectByte20 = 96u;
constexpr uint32_t kEffectByte21 = 252u;
constexpr uint32_t kEffectByte27 = 2u;
constexpr uint32_t kEffectRaise = 0x7F00u;
using fight_ram::kObjTypeByte;
using fight_ram::kObjSavedTypeByte;
using fight_ram::kObjFighterFlags;
using fight_ram::kObjSavedHandler;       // and the saved +140 at +189; word +188 cleared as one
using fight_ram::kObjTypeParam;
using fight_ram::kObjEffectCounter;
using fight_ram::kExtGauge;
constexpr uint32_t kCountedEffects = 6u;
constexpr uint32_t kTakenTypeBit = 0x80u;
constexpr uint32_t kTransformHold = 4096u;     // 15 frames of the timer
constexpr uint32_t kTypeParamTable = 0x801C51E2u;  // 16 bytes per handler number
constexpr uint32_t kTypeParamRow = 16u;
constexpr uint32_t kRevertHandler = 6u;        // with +149 bit 0x10: restarts in state 34
constexpr uint32_t kRevertGateBit = 0x10u;
constexpr uint32_t kRevertState = 34u;

}  // namespace

// fp = the owner: the first free effect record becomes an anchored effect of the object;
// a full list writes nothing (a2 = t6 = the list's end).
void effect_entry_alloc(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE638);
    const uint32_t o = u32(ctx->fp);
    ctx->t6 = reg(kEffectListEnd);
    for (uint32_t e = kEffectList; e != kEffectListEnd; e += kEffectEntrySize) {
        ctx->a2 = reg(e);
        ctx->t5 = rd8(rdram, e);
        if (ctx->t5 != 0) continue;
        ctx->t5 = reg((o - kFightObject) >> 8);
        wr8(rdram, e + 1, u32(ctx->t5));
        wr8(rdram, e + 2, rd8(rdram, o + kObjEffectCounter));
        wr8(rdram, e + 27, kEffectByte27);
        wr8(rdram, e, kEffectKindAnchored);
        wr8(rdram, e + 20, kEffectByte20);
        wr8(rdram, e + 21, kEffectByte21);
        ctx->t5 = reg(rd32(rdram, o + kObjHeight) + kEffectRaise);
        wr32(rdram, e + 12, u32(ctx->t5));
        return;
    }
    ctx->a2 = reg(kEffectListEnd);
}

// Up to six effects counted in +243.
void anim_cmd_counted_effect(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE614, 0x801BE616, 0x801BE61E, 0x801BE626);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t count = rd8(rdram, o + kObjEffectCounter);
        if (count >= kCountedEffects) goto pass;
        wr8(rdram, o + kObjEffectCounter, count + 1);
    }
    DEDARA_CALL(0x801BE616, 0x801BE638, effect_entry_alloc);
    DEDARA_CALL(0x801BE61E, 0x801BCCA0, anim_script_step);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BE626, 0x801BCCA4, anim_script_step_at);
}

// The object takes the other object's handler number and type flags (its own kept in
// +188/+189) and the type parameter op2; the script goes on behind the command after 15
// frames. While the collision countdown runs only the hold happens.
void anim_cmd_take_opponent_type(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE6B0, 0x801BE6B2);
    if (rd8(rdram, kCollisionCountdown) == 0) {
        const uint32_t o = u32(ctx->fp);
        wr8(rdram, o + kObjSavedHandler, rd8(rdram, o + kObjHandler));
        wr8(rdram, o + kObjSavedTypeByte, rd8(rdram, o + kObjTypeByte));
        const uint32_t other = ctx->gp == 0 ? o + kFightObjectStride : o - kFightObjectStride;
        const uint32_t handler = rd8(rdram, other + kObjHandler);
        wr8(rdram, o + kObjTypeByte, rd8(rdram, other + kObjTypeByte) | kTakenTypeBit);
        wr8(rdram, o + kObjHandler, handler);
        const uint32_t a = u32(ctx->a1);
        wr8(rdram, o + kObjTypeParam, rd8(rdram, kTypeParamTable + kTypeParamRow * handler + rd8(rdram, a + 2)));
        ctx->a1 = reg(a + 4);
        wr32(rdram, o + kObjScript, a + 4);
    }
    ctx->a0 = kTransformHold;
    DEDARA_CALL(0x801BE6B2, 0x801BCCD8, anim_script_tick);
}

// Back to the saved handler number with a restart in state op2 (state 34 for handler 6
// with +149 bit 0x10 and `player_ext` +5 clear); not transformed: the script goes on.
void anim_cmd_revert_type_restart(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE720, 0x801BE722, 0x801BE72A);
    {
        const uint32_t o = u32(ctx->fp);
        if (rd8(rdram, o + kObjHandler) == kRevertHandler && (rd8(rdram, o + kObjFighterFlags) & kRevertGateBit) != 0 &&
            rd8(rdram, o - kFightObjectStride * 2 + kExtGauge) == 0) {
            ctx->a2 = kRevertState;
            hooks::restart_fighter_state(rdram, ctx);
            return;
        }
        ctx->a2 = rd8(rdram, u32(ctx->a1) + 2);
        ctx->a3 = rd8(rdram, o + kObjSavedHandler);
        if (ctx->a3 == 0) goto skip;
    }
    DEDARA_CALL(0x801BE722, 0x801BE784, fighter_restart_with_type);
    return;
skip:
    DEDARA_CALL(0x801BE72A, 0x801BE798, fighter_restart_skip);
}

// a3 = the new handler number, a2 = the state: the saved type flags come back, the saved
// bytes are cleared and the fighter restarts in state a2.
void fighter_restart_with_type(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE784);
    const uint32_t o = u32(ctx->fp);
    wr8(rdram, o + kObjHandler, u32(ctx->a3));
    ctx->a3 = rd8(rdram, o + kObjSavedTypeByte);
    wr32(rdram, o + kObjSavedHandler, 0);
    wr8(rdram, o + kObjTypeByte, u32(ctx->a3));
    hooks::restart_fighter_state(rdram, ctx);
}

void fighter_restart_skip(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE798, 0x801BE79A);
    DEDARA_CALL(0x801BE79A, 0x801BCCA0, anim_script_step);
}

DEDARA_REGISTER(kSectionFight, 0x801BE614, dedara::kSizeToNext, anim_cmd_counted_effect);
DEDARA_REGISTER(kSectionFight, 0x801BE638, dedara::kSizeToNext, effect_entry_alloc);
DEDARA_REGISTER(kSectionFight, 0x801BE6B0, dedara::kSizeToNext, anim_cmd_take_opponent_type);
DEDARA_REGISTER(kSectionFight, 0x801BE720, dedara::kSizeToNext, anim_cmd_revert_type_restart);
DEDARA_REGISTER(kSectionFight, 0x801BE784, dedara::kSizeToNext, fighter_restart_with_type);
DEDARA_REGISTER(kSectionFight, 0x801BE798, dedara::kSizeToNext, fighter_restart_skip);

}  // namespace bmk::translated
