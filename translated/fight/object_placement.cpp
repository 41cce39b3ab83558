// Placing around and among the objects: one effect entry on a sphere around an object,
// an object sorted into the draw order by its depth or put at its fixed draw position,
// and the facing and first animation of a freshly spawned object.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/collision.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;
using namespace anim_ram;

namespace {

constexpr uint32_t kSphereRadius = 5120u;
constexpr uint32_t kSphereRaise = 10240u;
constexpr uint32_t kRotatedEffectSize = 10u;
constexpr uint32_t kRotatedEffectLook = 0x0707u;
using fight_ram::kObjDepth;
using fight_ram::kObjDrawPosition;
constexpr uint32_t kSortGateBusy = 80u;
constexpr uint32_t kLastSortedHandler = 16u;  // from here on only the two exceptions sort
constexpr uint32_t kSortedHandlerA = 40u;
constexpr uint32_t kSortedHandlerB = 59u;

}  // namespace

// Needs the angle in t6 and the object's record in s2. A vector of length 5120 is rotated once,
// one result is set aside in s1, and the other is rotated again, so the entry travels over a
// sphere as t6 changes. s1, s2 and t6 are read after calls, so sin_cos_rotate must leave them
// alone.
void effect_spawn_rotated(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B42A4, 0x801B42A6, 0x801B42AE, 0x801B42B6);
    int32_t p, r, u;
    uint32_t c;
    ctx->sp = ctx->sp - 8;
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    ctx->a3 = kSphereRadius;
    ctx->t0 = 0;
    // The angle is a byte and turns eight times as fast as the second one: t6 = 33 gives 264 &
    // 0xFF = 8 here and 33 there.
    ctx->t1 = (u32(ctx->t6) * 8u) & 0xFFu;
    DEDARA_CALL(0x801B42A6, 0x801BA800, sin_cos_rotate);
    ctx->s1 = ctx->a3;
    ctx->a3 = ctx->t0;
    ctx->t0 = 0;
    ctx->t1 = u32(ctx->t6) & 0xFFu;
    DEDARA_CALL(0x801B42AE, 0x801BA800, sin_cos_rotate);
    p = static_cast<int32_t>(ctx->s1);
    r = static_cast<int32_t>(ctx->a3);
    u = static_cast<int32_t>(ctx->t0);
    ctx->s0 = r >> 3;
    c = u32(ctx->s2);
    // (p >> 3) << 4 is about twice p with the low four bits clear: 5120 gives 10240 and 13 gives
    // 16. The positions must be read before s2 is reused for the effect size.
    ctx->t2 = reg(rd32(rdram, c + kObjX) + (static_cast<uint32_t>(p >> 3) << 4));
    ctx->t3 = reg(rd32(rdram, c + kObjZ) + (static_cast<uint32_t>(u >> 3) << 4));
    // The raise equals the doubled radius, so r = -5120 adds -10240 + 10240 = 0 and comes out at
    // the object's own height.
    ctx->t4 = reg(rd32(rdram, c + kObjHeight) + (static_cast<uint32_t>(r >> 3) << 4) + kSphereRaise);
    ctx->t1 = 0;
    ctx->t9 = 0;
    ctx->k0 = 0;
    ctx->s2 = kRotatedEffectSize;
    ctx->s3 = 0;
    ctx->s7 = 0;
    ctx->t8 = 0;
    ctx->t5 = kRotatedEffectLook;
    ctx->a3 = p;
    DEDARA_CALL(0x801B42B6, 0x801BA18C, effect_spawn_setup_alt);
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->sp = ctx->sp + 8;
}

void spawned_object_facing_anim(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B43AC, 0x801B43AE);
    wr32(rdram, collision_ram::kHitListEnd, u32(ctx->ra));  // the spawn's return word
    wr8(rdram, u32(ctx->t2) + kObjFacing, u32(ctx->a3) & 0xFFu);
    // The start returns through the spawn return word, to this routine's caller.
    DEDARA_CALL_VRAM(0x801B43AE, fight_callee::kSpawnedObjectStartAnim);
}

void object_draw_position_done(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B47A4, 0x801B47A6, 0x801B47AE);
    ctx->t8 = rd8(rdram, u32(ctx->fp) + kObjDrawPosition);
    DEDARA_CALL(0x801B47A6, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B47AE, 0x801AFD7C, object_state_done);
}

// Finds the first other object with a smaller depth and moves this one to its place. The compare
// is strict, so objects of equal depth stay ahead. gp is this object's slot number, as the list
// stores it.
void draw_order_by_depth(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B487C, 0x801B487E);
    if (rd8(rdram, kIntroCountdown + 1) == 0 && rd8(rdram, kIntroCountdown) >= kSortGateBusy) return;
    {
        const int32_t d = rd32s(rdram, u32(ctx->fp) + kObjDepth);
        ctx->s7 = 0;
        bool found = false;
        uint32_t position = 1;
        for (; position <= kDrawOrderSlots; ++position) {
            const uint32_t k = rd8(rdram, kDrawOrderList + position - 1);
            if (k == u32(ctx->gp)) {
                // Once the object leaves its own entry, later ones shift by one, so a target found
                // after it is lowered: own position 3 and target 6 give t8 = 5, while own position
                // 8 leaves 6.
                ctx->s7 = -1;
                continue;
            }
            const uint32_t other = slot_address(k);
            const uint32_t h = rd8(rdram, other + kObjHandler);
            if (h == 0) continue;
            if (h >= kLastSortedHandler && h != kSortedHandlerA && h != kSortedHandlerB) continue;
            if (d > rd32s(rdram, other + kObjDepth)) {
                found = true;
                break;
            }
        }
        ctx->a1 = reg(kDrawOrderList + position - 1);
        // With no shallower object there is no move: t8 ends at kDrawOrderSlots + 1 and a1 one
        // byte past the list.
        if (!found) {
            ctx->t8 = position;
            return;
        }
        ctx->t8 = static_cast<int32_t>(position) + ctx->s7;
    }
    DEDARA_CALL(0x801B487E, 0x801BC52C, draw_order_move);
}

DEDARA_REGISTER(kSectionFight, 0x801B42A4, dedara::kSizeToNext, effect_spawn_rotated);
DEDARA_REGISTER(kSectionFight, 0x801B43AC, dedara::kSizeToNext, spawned_object_facing_anim);
DEDARA_REGISTER(kSectionFight, 0x801B47A4, dedara::kSizeToNext, object_draw_position_done);
DEDARA_REGISTER(kSectionFight, 0x801B487C, dedara::kSizeToNext, draw_order_by_depth);

}  // namespace bmk::translated
