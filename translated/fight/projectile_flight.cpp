// The flight of a projectile (handler number 18), once a frame: removed when a player
// closes, steered at the owner's opponent while the fighters stand far apart, held through
// a delay, playing its closing script, marked when the fight closes, counted down once a
// count-down runs, and otherwise handed on to the travel step or the hit branch.
#include "fight_kit.h"
#include "projectile.h"
#include "translated/fight/anim.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace projectile;

namespace {

constexpr uint32_t kRemoveAt = 70u;           // closing-state byte that removes projectiles
constexpr int32_t kSteerDistance = 16384;     // the fighters' distance from which it steers
constexpr uint32_t kMarkValue = 16u;
constexpr uint32_t kMarkFlags = 0xC0u;
constexpr uint32_t kCountLimit = 30u;
constexpr uint32_t kGiveUpStep = 2u;
constexpr uint32_t kOwnerHandlerBlink = 10u;
constexpr uint32_t kBlinkAnimation = 23u;


int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

// The velocity component that decides whether a new direction is taken: z when x is the
// smaller in size, else x (a tie counts for x).
bool x_dominates(const uint8_t* rdram, uint32_t o) {
    return !(abs32(rd16s(rdram, o + kObjVelocityX)) < abs32(rd16s(rdram, o + kObjVelocityZ)));
}

}  // namespace

void projectile_flight_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3170, 0x801B3172, 0x801B317A, 0x801B3182, 0x801B318A, 0x801B3192, 0x801B319A,
                    0x801B31A2, 0x801B31AA, 0x801B31B2);
    if (rd8(rdram, ext_address(0) + kExtChangeCounter) >= kRemoveAt ||
        rd8(rdram, ext_address(1) + kExtChangeCounter) >= kRemoveAt) {
        DEDARA_CALL(0x801B3172, 0x801B2F1C, object_remove_with_attacks);
        return;
    }
    ctx->ra = reg(0x801B317Au + 8u);
    DEDARA_CALL(0x801B317A, 0x801B2F3C, projectile_steer);
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t owner = owner_of(rdram, o);
        const bool f = (rd8(rdram, owner + kObjFlags) & kFlagOwnerF) != 0;
        if (rd8(rdram, o + kObjProjectilePhase) >= kPhaseMarked && f) wr8(rdram, o + kObjProjectileMark, kMarkValue);
        const uint32_t delay = rd16(rdram, o + kObjProjectileDelay);
        if (delay != 0) {
            if (f) goto remove;
            // No lower bound: 100 less a time scale of 256 wraps to 65380.
            wr16(rdram, o + kObjProjectileDelay, delay - rd16(rdram, owner + kObjTimeScale));
            goto done;
        }
        if (rd8(rdram, o + kObjProjectilePhase) == kPhaseClosing) {
            const uint32_t c = rd8(rdram, o + kObjSpawnerHandler);
            if (c == 3 || c == 4 || c == 10) goto closing_script;
            goto closing_order;
        }
        if (fight_closing(rdram)) {
            const uint32_t c = rd8(rdram, o + kObjSpawnerHandler);
            const bool mark = c == 4 ? false : (c == 6 || c == 7) ? rd16(rdram, o + kObjDecayScale) != 0 : true;
            if (mark) {
                wr8(rdram, o + kObjFlags, rd8(rdram, o + kObjFlags) | kMarkFlags);
                wr8(rdram, o + kObjProjectileCountStep, 1);
            }
        }
        if (rd8(rdram, owner + kObjHandler) == kOwnerHandlerBlink && rd16(rdram, o + kObjAnimNumber) == kBlinkAnimation &&
            f)
            goto remove;
        if (rd8(rdram, o + kObjProjectileCountOn) == 0) goto branch;
        if (rd8(rdram, o + kObjProjectileCountStep) == 0) {
            if ((rd8(rdram, owner + kObjSecondFlags) & kFlagOwnerF) == 0) goto branch;
            goto give_up;
        }
    }
    goto count;

closing_script:
    ctx->ra = reg(0x801B3182u + 8u);
    DEDARA_CALL_VRAM(0x801B3182, fight_callee::kAnimScriptRun);
closing_order:
    ctx->t8 = 1;  // drawn first
    DEDARA_CALL(0x801B318A, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B3192, 0x801AFD7C, object_state_done);
    return;

give_up:
    // The owner gives the projectile up: no attack entries, half the glide, steps of 2.
    DEDARA_CALL(0x801B319A, 0x801B5AA8, attack_entries_clear_owner_self);
    {
        const uint32_t o = u32(ctx->fp);
        wr16(rdram, o + kObjDecayScale, rd16(rdram, o + kObjDecayScale) >> 1);
        wr8(rdram, o + kObjProjectileCountStep, kGiveUpStep);
    }
count: {
    const uint32_t o = u32(ctx->fp);
    const uint32_t sum = rd8(rdram, o + kObjProjectileCountSum) + rd8(rdram, o + kObjProjectileCountStep);
    wr8(rdram, o + kObjProjectileCountSum, sum);
    if (sum > kCountLimit) goto remove;
}
done:
    DEDARA_CALL(0x801B31A2, 0x801AFD7C, object_state_done);
    return;

branch:
    ctx->a0 = reg(rd8(rdram, u32(ctx->fp) + kObjFlags));
    DEDARA_CALL(0x801B31AA, 0x801B33FC, projectile_flight_branch);
    return;

remove:
    DEDARA_CALL(0x801B31B2, 0x801B2F1C, object_remove_with_attacks);
    return;
}

void projectile_steer(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2F3C, 0x801B2F3E);
    ctx->sp = reg(u32(ctx->sp) - 8u);
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    if (rd32s(rdram, kPairDistance) < kSteerDistance) goto leave;
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t opponent = opponent_of(rdram, o);
        ctx->v0 = reg(rd32(rdram, o + kObjX));
        ctx->v1 = reg(rd32(rdram, o + kObjZ));
        ctx->a0 = reg(rd32(rdram, opponent + kObjX));
        ctx->a1 = reg(rd32(rdram, opponent + kObjZ));
    }
    ctx->ra = reg(0x801B2F3Eu + 8u);
    DEDARA_CALL(0x801B2F3E, 0x801C251C, planar_distance_direction);
    // The distance and the direction come back as rounded integers in the float registers.
    if (dedara::fpr_w(ctx, 0) != 0) {
        const uint32_t o = u32(ctx->fp);
        const bool by_x = x_dominates(rdram, o);
        const uint32_t d = by_x ? rd16s(rdram, o + kObjVelocityX) : rd16s(rdram, o + kObjVelocityZ);
        const uint32_t c = by_x ? dedara::fpr_w(ctx, 2) : dedara::fpr_w(ctx, 4);
        // Never turned back: the new direction keeps the sign of the leading component.
        if (static_cast<int32_t>(c ^ d) >= 0) {
            wr16(rdram, o + kObjVelocityX, dedara::fpr_w(ctx, 2));
            wr16(rdram, o + kObjVelocityZ, dedara::fpr_w(ctx, 4));
        }
    }
leave:
    ctx->ra = reg(rd32(rdram, u32(ctx->sp)));
    ctx->sp = reg(u32(ctx->sp) + 8u);
}

void projectile_flight_branch(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B33FC, 0x801B33FE, 0x801B3406);
    if ((u32(ctx->a0) & kFlagHit) == 0) {
        DEDARA_CALL(0x801B33FE, 0x801B3408, projectile_travel_step);
        return;
    }
    ctx->a2 = reg(rd8(rdram, u32(ctx->fp) + kObjReactionType));
    DEDARA_CALL(0x801B3406, 0x801B3B64, projectile_hit_branch);
}

DEDARA_REGISTER(kSectionFight, 0x801B2F3C, dedara::kSizeToNext, projectile_steer);
DEDARA_REGISTER(kSectionFight, 0x801B3170, dedara::kSizeToNext, projectile_flight_step);
DEDARA_REGISTER(kSectionFight, 0x801B33FC, dedara::kSizeToNext, projectile_flight_branch);

}  // namespace bmk::translated
