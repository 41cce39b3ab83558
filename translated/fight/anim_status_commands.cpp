// Animation-script commands that place a fighter at a distance from its opponent on the
// line between the two, put a status on the object or its opponent, and set or adjust
// bytes of either one's records with clamping. The opponent of slot gp is the record at
// 0x801D35C0 - 256 x gp, also for a spawned object.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/move_match.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;
using move_ram::kHandlerWidthTable;

namespace {

constexpr uint32_t kPlacedFlag = kClampSwitch + 1;  // set by the placing command for the object pass
using fight_ram::kObjRamp;
using fight_ram::kExtStatusKindCopy;
using fight_ram::kObjSecondStatusLevel;
using fight_ram::kObjFlags;
using fight_ram::kObjStatusLevel;     // halfwords +80 and +82
using fight_ram::kObjStatusKind;
using fight_ram::kObjStatusCompanion;
using fight_ram::kObjSavedHandler;
using fight_ram::kObjMoveGate;
using fight_ram::kObjEffectCounter;
using fight_ram::kExtBusy;        // halfword
using fight_ram::kExtStatusParam;
using fight_ram::kExtStatusRequest;
using fight_ram::kExtPlaced;
using fight_ram::kExtEffectCounterMark;
using fight_ram::kExtGauge;
constexpr uint32_t kPlacedMark = 58u;
constexpr int32_t kFarPush = 16;
constexpr uint32_t kStatusLevel = 63u;
constexpr uint32_t kStatusAddedBit = 64u;
constexpr uint32_t kStatusHeld = 74u;
constexpr uint32_t kStatusClearable = 20u;
constexpr uint32_t kStatusGuarded = 11u;
constexpr uint32_t kStatusAlways = 14u;
constexpr uint32_t kStatusSelect = 0x801DA0A4u;  // nonzero: the opponent status holds at 74
constexpr uint32_t kFlagStatusOpen = 0x10u;
constexpr uint32_t kGuardCountFull = 3u;
constexpr uint32_t kCounterMark = 69u;
constexpr int32_t kCappedMax = 192;

uint32_t opponent_of_slot(uint32_t gp) { return slot_address(1) - kFightObjectStride * gp; }
uint32_t op2(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, u32(ctx->a1) + 2); }
uint32_t op3(const uint8_t* rdram, const DedaraContext* ctx) { return rd8(rdram, u32(ctx->a1) + 3); }
int32_t op3s(const uint8_t* rdram, const DedaraContext* ctx) { return rd8s(rdram, u32(ctx->a1) + 3); }

}  // namespace

// --- Placing --------------------------------------------------------------------------------

void anim_cmd_place_from_opponent_far(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDFD0, 0x801BDFD2);
    ctx->t0 = rd8s(rdram, u32(ctx->a1) + 2) * 2;
    DEDARA_CALL(0x801BDFD2, 0x801BE038, place_from_opponent_body);
}

void place_at_distance(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDFDC, 0x801BDFE0);
    ctx->s0 = ctx->fp;
    DEDARA_CALL(0x801BDFE0, 0x801BDFE0, place_at_distance_s0);
}

// s0 = the object to place, a0 = the reference, t0 = the distance: s0 stands t0 direction
// units from a0 toward player gp's side. Leaves a2, a3 = the direction, t1 = the depth
// written, t2 = the last product.
void place_at_distance_s0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BDFE0);
    uint32_t x = rd32(rdram, kPairDirection);
    uint32_t z = rd32(rdram, kPairDirection + 4);
    if (ctx->gp == 0) {
        x = 0u - x;
        z = 0u - z;
    }
    ctx->a2 = reg(x);
    ctx->a3 = reg(z);
    const uint32_t t0 = u32(ctx->t0);
    const uint32_t s0 = u32(ctx->s0);
    const uint32_t a0 = u32(ctx->a0);
    wr32(rdram, s0 + kObjX, rd32(rdram, a0 + kObjX) + x * t0);
    ctx->t2 = reg(z * t0);
    ctx->t1 = reg(rd32(rdram, a0 + kObjZ) + u32(ctx->t2));
    wr32(rdram, s0 + kObjZ, u32(ctx->t1));
}

void anim_cmd_place_from_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE028, 0x801BE038);
    wr8(rdram, kPlacedFlag, 1);
    ctx->t0 = rd8s(rdram, u32(ctx->a1) + 2);
    DEDARA_CALL(0x801BE038, 0x801BE038, place_from_opponent_body);
}

// t0 = the distance: lengthened by the opponent's width in its own direction, then the
// fighter placed; on the far side the opponent is pushed back 16 direction units.
void place_from_opponent_body(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE038, 0x801BE03A, 0x801BE042);
    {
        const uint32_t opponent = slot_address(u32(ctx->gp) ^ 1u);
        ctx->a0 = reg(opponent);
        int32_t margin = static_cast<int32_t>(rd8(rdram, kHandlerWidthTable + rd8(rdram, opponent + kObjHandler)));
        if (static_cast<int32_t>(u32(ctx->t0)) < 0) margin = -margin;
        ctx->t0 = reg(u32(ctx->t0) + static_cast<uint32_t>(margin));
    }
    DEDARA_CALL(0x801BE03A, 0x801BDFDC, place_at_distance);
    {
        const uint32_t o = u32(ctx->fp);
        wr8(rdram, ext_of(o) + kExtPlaced, kPlacedMark);
        wr16(rdram, o + kObjRamp, 0);
        if (static_cast<int32_t>(u32(ctx->t0)) < 0) {
            const uint32_t opponent = u32(ctx->a0);
            wr32(rdram, opponent + kObjX, rd32(rdram, opponent + kObjX) + kFarPush * u32(ctx->a2));
            wr32(rdram, opponent + kObjZ, rd32(rdram, opponent + kObjZ) + kFarPush * u32(ctx->a3));
        }
    }
    DEDARA_CALL(0x801BE042, 0x801BCCA0, anim_script_step);
}

// --- Status ---------------------------------------------------------------------------------

// A transformed object only loses its status kind; otherwise the status op2 with parameter
// op3 at level 63.
void anim_cmd_status_self(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE16C, 0x801BE16E, 0x801BE184);
    if (rd8(rdram, u32(ctx->fp) + kObjSavedHandler) == 0) goto apply;
    wr8(rdram, u32(ctx->fp) + kObjStatusKind, 0);
    DEDARA_CALL(0x801BE16E, 0x801BCCA0, anim_script_step);
    return;
apply:
    ctx->a3 = ctx->fp;
    DEDARA_CALL(0x801BE184, 0x801BE184, status_apply_default);
}

void status_apply_default(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE184, 0x801BE18C);
    ctx->t0 = 0;
    ctx->a2 = kStatusLevel;
    DEDARA_CALL(0x801BE18C, 0x801BE18C, status_apply);
}

// a3 = the target, a2 = the level, t0 = bits added to the kind op2; op3 the parameter.
void status_apply(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE18C, 0x801BE18E);
    {
        const uint32_t t = u32(ctx->a3);
        wr16(rdram, t + kObjStatusLevel, u32(ctx->a2));
        wr16(rdram, t + kObjSecondStatusLevel, u32(ctx->a2));
        const uint32_t kind = op2(rdram, ctx) | u32(ctx->t0);
        wr8(rdram, t + kObjStatusKind, kind);
        wr8(rdram, ext_of(t) + kExtStatusKindCopy, kind);
        wr8(rdram, ext_of(t) + kExtStatusParam, op3(rdram, ctx));
    }
    DEDARA_CALL(0x801BE18E, 0x801BCCA0, anim_script_step);
}

void status_apply_clear_169(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE1B0, 0x801BE1B2);
    wr8(rdram, u32(ctx->a3) + kObjStatusCompanion, 0);
    DEDARA_CALL(0x801BE1B2, 0x801BE18C, status_apply);
}

// The status on the opponent while its `player_ext` +14 is set (the request kept in +74).
void anim_cmd_status_opponent_if_ext(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE100, 0x801BE102, 0x801BE10A);
    {
        const uint32_t opponent = opponent_of_slot(u32(ctx->gp));
        if (rd16(rdram, ext_of(opponent) + kExtBusy) == 0) goto pass;
        wr8(rdram, ext_of(opponent) + kExtStatusRequest, op2(rdram, ctx));
        ctx->a3 = reg(opponent);
    }
    DEDARA_CALL(0x801BE102, 0x801BE184, status_apply_default);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BE10A, 0x801BCCA4, anim_script_step_at);
}

// The opponent's status of kind 20 cleared when it is the one it asked for.
void anim_cmd_status_clear_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE128, 0x801BE12A, 0x801BE132);
    {
        const uint32_t opponent = opponent_of_slot(u32(ctx->gp));
        const uint32_t kind = rd8(rdram, opponent + kObjStatusKind);
        if (kind != rd8(rdram, ext_of(opponent) + kExtStatusRequest) || kind != kStatusClearable) goto pass;
        wr8(rdram, opponent + kObjStatusKind, 0);
        wr32(rdram, opponent + kObjStatusLevel, 0);
        wr16(rdram, ext_of(opponent) + kExtStatusParam, 0);
    }
    DEDARA_CALL(0x801BE12A, 0x801BCCA0, anim_script_step);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BE132, 0x801BCCA4, anim_script_step_at);
}

// The status op2 on an opponent open to it (+44 bit 0x10, kind not 11): kind 0 clears it,
// otherwise kind op2 + 64 at level 63, or level 63 with kind 74 under the fight's switch.
void anim_cmd_status_opponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE1B8, 0x801BE1BA, 0x801BE1C2, 0x801BE1CA, 0x801BE1D2);
    {
        const uint32_t opponent = opponent_of_slot(u32(ctx->gp));
        if ((rd8(rdram, opponent + kObjFlags) & kFlagStatusOpen) == 0) goto pass;
        if (rd8(rdram, opponent + kObjStatusKind) == kStatusGuarded) goto pass;
        ctx->a3 = reg(opponent);
        ctx->t0 = 0;
        ctx->a2 = 0;
        const uint32_t kind = op2(rdram, ctx);
        if (kind == 0) goto clear;
        if (rd8(rdram, kStatusSelect) == 0 || kind == kStatusAlways) {
            ctx->a2 = kStatusLevel;
            ctx->t0 = kStatusAddedBit;
            goto apply;
        }
        wr16(rdram, opponent + kObjStatusLevel, kStatusLevel);
        wr16(rdram, opponent + kObjSecondStatusLevel, kStatusLevel);
        wr8(rdram, opponent + kObjStatusKind, kStatusHeld);
    }
    DEDARA_CALL(0x801BE1BA, 0x801BCCA0, anim_script_step);
    return;
clear:
    DEDARA_CALL(0x801BE1C2, 0x801BE1B0, status_apply_clear_169);
    return;
apply:
    DEDARA_CALL(0x801BE1CA, 0x801BE18C, status_apply);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BE1D2, 0x801BCCA4, anim_script_step_at);
}

// --- Bytes ----------------------------------------------------------------------------------

// The opponent's byte op2 := op3; its +220 at 3 does not take 1.
void anim_cmd_set_opponent_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE274, 0x801BE276, 0x801BE27E);
    {
        const uint32_t opponent = opponent_of_slot(u32(ctx->gp));
        const uint32_t offset = op2(rdram, ctx);
        if (offset == kObjMoveGate && op3(rdram, ctx) == 1 && rd8(rdram, opponent + kObjMoveGate) == kGuardCountFull) {
            goto pass;
        }
        wr8(rdram, opponent + offset, op3(rdram, ctx));
    }
    DEDARA_CALL(0x801BE276, 0x801BCCA0, anim_script_step);
    return;
pass:
    ctx->a1 = reg(u32(ctx->a1) + 4);
    DEDARA_CALL(0x801BE27E, 0x801BCCA4, anim_script_step_at);
}

// The opponent's byte op2 += op3 (at least 0); a fighter lowering the opponent's effect
// counter marks its own `player_ext` +166.
void anim_cmd_adjust_opponent_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE450, 0x801BE452);
    {
        const uint32_t offset = op2(rdram, ctx);
        ctx->a2 = reg(opponent_of_slot(u32(ctx->gp)) + offset);
        if (offset == kObjEffectCounter && static_cast<int32_t>(u32(ctx->gp)) < static_cast<int32_t>(kFirstSpawnedSlot) &&
            op3s(rdram, ctx) < 0) {
            wr8(rdram, ext_of(u32(ctx->fp)) + kExtEffectCounterMark, kCounterMark);
        }
    }
    DEDARA_CALL(0x801BE452, 0x801BE49C, byte_adjust_clamped);
}

void anim_cmd_adjust_own_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE494, 0x801BE49C);
    ctx->a2 = reg(u32(ctx->fp) + op2(rdram, ctx));
    DEDARA_CALL(0x801BE49C, 0x801BE49C, byte_adjust_clamped);
}

// The byte at a2 += op3 (signed); 0 or less stores 0, above 255 the low byte.
void byte_adjust_clamped(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE49C, 0x801BE49E);
    {
        int32_t v = static_cast<int32_t>(rd8(rdram, u32(ctx->a2))) + op3s(rdram, ctx);
        if (v <= 0) v = 0;
        ctx->t0 = v;
        wr8(rdram, u32(ctx->a2), static_cast<uint32_t>(v));
    }
    DEDARA_CALL(0x801BE49E, 0x801BCCA0, anim_script_step);
}

void anim_cmd_adjust_opponent_ext_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE4BC, 0x801BE4BE);
    ctx->a2 = reg(opponent_of_slot(u32(ctx->gp)) + op2(rdram, ctx));
    ctx->t0 = static_cast<int32_t>(rd8(rdram, u32(ctx->a2) - kFightObjectStride * 2)) + op3s(rdram, ctx);
    DEDARA_CALL(0x801BE4BE, 0x801BE510, ext_byte_store_clamped);
}

// The own `player_ext` byte op2 += op3, at least 0; byte +5 at most 192.
void anim_cmd_adjust_own_ext_byte(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE4E4, 0x801BE4E6, 0x801BE4EE);
    ctx->a2 = reg(u32(ctx->fp) + op2(rdram, ctx));
    ctx->t0 = static_cast<int32_t>(rd8(rdram, u32(ctx->a2) - kFightObjectStride * 2)) + op3s(rdram, ctx);
    if (op2(rdram, ctx) != kExtGauge || static_cast<int32_t>(ctx->t0) <= kCappedMax) goto store;
    ctx->t0 = kCappedMax;
    wr8(rdram, u32(ctx->a2) - kFightObjectStride * 2, kCappedMax);
    DEDARA_CALL(0x801BE4E6, 0x801BCCA0, anim_script_step);
    return;
store:
    DEDARA_CALL(0x801BE4EE, 0x801BE510, ext_byte_store_clamped);
}

// a2 = record + offset, t0 = the new value: below 0 stores 0, else its low byte.
void ext_byte_store_clamped(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BE510, 0x801BE512);
    if (static_cast<int32_t>(ctx->t0) < 0) ctx->t0 = 0;
    wr8(rdram, u32(ctx->a2) - kFightObjectStride * 2, u32(ctx->t0));
    DEDARA_CALL(0x801BE512, 0x801BCCA0, anim_script_step);
}

DEDARA_REGISTER(kSectionFight, 0x801BDFD0, dedara::kSizeToNext, anim_cmd_place_from_opponent_far);
DEDARA_REGISTER(kSectionFight, 0x801BDFDC, dedara::kSizeToNext, place_at_distance);
DEDARA_REGISTER(kSectionFight, 0x801BDFE0, dedara::kSizeToNext, place_at_distance_s0);
DEDARA_REGISTER(kSectionFight, 0x801BE028, dedara::kSizeToNext, anim_cmd_place_from_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BE038, dedara::kSizeToNext, place_from_opponent_body);
DEDARA_REGISTER(kSectionFight, 0x801BE100, dedara::kSizeToNext, anim_cmd_status_opponent_if_ext);
DEDARA_REGISTER(kSectionFight, 0x801BE128, dedara::kSizeToNext, anim_cmd_status_clear_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BE16C, dedara::kSizeToNext, anim_cmd_status_self);
DEDARA_REGISTER(kSectionFight, 0x801BE184, dedara::kSizeToNext, status_apply_default);
DEDARA_REGISTER(kSectionFight, 0x801BE18C, dedara::kSizeToNext, status_apply);
DEDARA_REGISTER(kSectionFight, 0x801BE1B0, dedara::kSizeToNext, status_apply_clear_169);
DEDARA_REGISTER(kSectionFight, 0x801BE1B8, dedara::kSizeToNext, anim_cmd_status_opponent);
DEDARA_REGISTER(kSectionFight, 0x801BE274, dedara::kSizeToNext, anim_cmd_set_opponent_byte);
DEDARA_REGISTER(kSectionFight, 0x801BE450, dedara::kSizeToNext, anim_cmd_adjust_opponent_byte);
DEDARA_REGISTER(kSectionFight, 0x801BE494, dedara::kSizeToNext, anim_cmd_adjust_own_byte);
DEDARA_REGISTER(kSectionFight, 0x801BE49C, dedara::kSizeToNext, byte_adjust_clamped);
DEDARA_REGISTER(kSectionFight, 0x801BE4BC, dedara::kSizeToNext, anim_cmd_adjust_opponent_ext_byte);
DEDARA_REGISTER(kSectionFight, 0x801BE4E4, dedara::kSizeToNext, anim_cmd_adjust_own_ext_byte);
DEDARA_REGISTER(kSectionFight, 0x801BE510, dedara::kSizeToNext, ext_byte_store_clamped);

}  // namespace bmk::translated
