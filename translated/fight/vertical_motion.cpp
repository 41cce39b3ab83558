// Vertical motion of the current fight object: the gravity step (plain and with a speed
// limit), the rebound after a landing, the floor under an object on arena 15 (a straight
// line between two points of the floor chain) and the landing test.
#include "fight_kit.h"
#include "translated/fight/effects.h"

namespace bmk::translated {

using namespace fight;

namespace {

using fight_ram::kObjGravity;        // signed half
using fight_ram::kObjHeightAboveFloor;
constexpr int32_t kWeakestRebound = 256;
constexpr int32_t kLandingVelocity = -1536;
constexpr uint32_t kChainStage = 15u;
constexpr int32_t kChainOrigin = 361129;
constexpr int32_t kChainSpacing = 11605;
constexpr int32_t kChainFirst = 3 * kChainSpacing;
constexpr int32_t kChainLimit = 48 * kChainSpacing;
constexpr uint32_t kPointBytes = 48u;
constexpr uint32_t kPointHeight = 4u;        // float
constexpr float kChainRest = 3.0f;
// The factor from chain heights to object height units, in the overlay's code area.
constexpr uint32_t kStageFloorScale = 0x801B6868u;

struct Step {
    uint32_t w, height;
};

// The unlimited step: w = v x 256 - g x s and the new height.
Step gravity_step(const uint8_t* rdram, uint32_t o, DedaraContext* ctx) {
    const uint32_t g = static_cast<uint32_t>(rd16s(rdram, o + kObjGravity));
    const uint32_t s = static_cast<uint32_t>(rd16s(rdram, o + kObjTimeScale));
    const uint32_t v = rd32(rdram, o + kObjVerticalVelocity);
    const uint32_t h = rd32(rdram, o + kObjHeight);
    const uint32_t w = v * 256u - g * s;
    ctx->a2 = reg(s);
    return {w, static_cast<uint32_t>(static_cast<int32_t>(h * 256u + static_cast<uint32_t>(static_cast<int32_t>(w * s) >> 8)) >> 8)};
}

}  // namespace

void object_apply_gravity(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B65F0);
    const uint32_t o = u32(ctx->fp);
    const Step step = gravity_step(rdram, o, ctx);
    const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(step.w) >> 8);
    wr32(rdram, o + kObjVerticalVelocity, v);
    wr32(rdram, o + kObjHeight, step.height);
    ctx->a0 = reg(step.height);
    ctx->a3 = reg(v);
}

// t1 = the speed limit: the velocity carried on stays within it, this frame's step does not.
void object_apply_gravity_clamped(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6638);
    const uint32_t o = u32(ctx->fp);
    const int32_t m = static_cast<int32_t>(u32(ctx->t1));
    const Step step = gravity_step(rdram, o, ctx);
    int32_t n = static_cast<int32_t>(step.w) >> 8;
    if (n > m) n = m;
    if (n < -m) n = -m;
    wr32(rdram, o + kObjVerticalVelocity, static_cast<uint32_t>(n));
    wr32(rdram, o + kObjHeight, step.height);
    ctx->a0 = reg(step.height);
    ctx->a3 = n;
    ctx->t1 = reg(0u - static_cast<uint32_t>(m));
}

// a0 = the height to set; half the landing speed back up, at least 256 or else down.
void object_bounce(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B66C4);
    const uint32_t o = u32(ctx->fp);
    int32_t r = static_cast<int32_t>(0u - rd32(rdram, o + kObjVerticalVelocity)) >> 1;
    if (r < kWeakestRebound) r = -kWeakestRebound;
    wr32(rdram, o + kObjVerticalVelocity, static_cast<uint32_t>(r));
    wr32(rdram, o + kObjHeight, u32(ctx->a0));
}

// a2 = the floor height under the object: on arena 15 outside the lessons (`lesson_kind`
// 0) the line between the two chain points around its x; elsewhere, and in every lesson, 0.
void stage_object_effect(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B6770);
    ctx->a2 = 0;
    if (rd8(rdram, kLessonKind) != 0 || rd8(rdram, kStageByte) != kChainStage) return;
    const int32_t t = static_cast<int32_t>(rd32(rdram, u32(ctx->fp) + kObjX) + static_cast<uint32_t>(kChainOrigin));
    ctx->a1 = t;
    if (t < kChainFirst || t >= kChainLimit) return;
    const int32_t q = t / kChainSpacing;
    const int32_t r = t - kChainSpacing * q;
    const float scale = rdf(rdram, kStageFloorScale);
    const uint32_t point = kFloorChainPoint + kPointBytes * static_cast<uint32_t>(q);
    const float ha = rdf(rdram, point + kPointHeight) - kChainRest;
    const float a = ha * scale;
    const float hb = rdf(rdram, point + kPointBytes + kPointHeight) - kChainRest;
    const float b = hb * scale;
    const int32_t ai = dedara::cvt_w_s(ctx, a);
    const int32_t bi = dedara::cvt_w_s(ctx, b);
    const int32_t product = static_cast<int32_t>((static_cast<uint32_t>(bi) - static_cast<uint32_t>(ai)) * static_cast<uint32_t>(r));
    ctx->t0 = q;
    ctx->t1 = r;
    ctx->a3 = product;
    ctx->a2 = reg(static_cast<uint32_t>(ai) + static_cast<uint32_t>(product / kChainSpacing));
}

static void object_clamp_to_floor_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, bool store_only) {
    DEDARA_PROLOGUE(own);
    const uint32_t o = u32(ctx->fp);
    if (!store_only) {
        const int32_t d = static_cast<int32_t>(u32(ctx->a0) - u32(ctx->a2));
        if (d > 0) {
            ctx->a3 = d;
        } else {
            wr32(rdram, o + kObjVerticalVelocity, static_cast<uint32_t>(kLandingVelocity));
            ctx->a0 = reg(u32(ctx->a2));
            ctx->a3 = 0;
        }
    }
    wr32(rdram, o + kObjHeight, u32(ctx->a0));
    wr32(rdram, o + kObjHeightAboveFloor, u32(ctx->a3));
}

// a0 = the new height, a2 = the floor: lands the object at or below the floor.
void object_clamp_to_floor(uint8_t* rdram, DedaraContext* ctx) {
    object_clamp_to_floor_from(rdram, ctx, 0x801B686C, false);
}
// a0 = the height, a3 = the height above the floor.
void object_clamp_to_floor_store(uint8_t* rdram, DedaraContext* ctx) {
    object_clamp_to_floor_from(rdram, ctx, 0x801B6888, true);
}

DEDARA_REGISTER(kSectionFight, 0x801B65F0, dedara::kSizeToNext, object_apply_gravity);
DEDARA_REGISTER(kSectionFight, 0x801B6638, dedara::kSizeToNext, object_apply_gravity_clamped);
DEDARA_REGISTER(kSectionFight, 0x801B66C4, dedara::kSizeToNext, object_bounce);
DEDARA_REGISTER(kSectionFight, 0x801B6770, 0x801B6868 - 0x801B6770, stage_object_effect);
DEDARA_REGISTER(kSectionFight, 0x801B686C, dedara::kSizeToNext, object_clamp_to_floor);
DEDARA_REGISTER(kSectionFight, 0x801B6888, dedara::kSizeToNext, object_clamp_to_floor_store);

}  // namespace bmk::translated
