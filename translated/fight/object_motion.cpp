// The horizontal motion step of every fight object: its velocity pair applied to its
// position under a one-shot scale or a decaying glide, the displacement kept in two
// globals.
#include "fight_kit.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;

namespace {

// A 32-bit signed product of two register values, shifted right arithmetically by 8.
int32_t scaled(int64_t a, int64_t b) {
    const uint32_t p = u32(a) * u32(b);
    return static_cast<int32_t>(p) >> 8;
}

// Both velocity components under the scale s6, with s7 = the x component already loaded;
// then the glide's decay. Leaves s6 = the new glide, s7 = the decay, t9 = the z step.
void apply_velocity_from_s7(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t o = u32(ctx->fp);
    wr16(rdram, o + kObjOneShotScale, 0);
    ctx->at = reg(fight_callee::kAtUpperHalf);
    const int32_t dx = scaled(ctx->s6, ctx->s7);
    wr32(rdram, kLastDisplacementX, static_cast<uint32_t>(dx));
    wr32(rdram, o + kObjX, rd32(rdram, o + kObjX) + static_cast<uint32_t>(dx));
    ctx->s7 = rd16s(rdram, o + kObjVelocityZ);
    const int32_t dz = scaled(ctx->s7, ctx->s6);
    wr32(rdram, kLastDisplacementZ, static_cast<uint32_t>(dz));
    wr32(rdram, o + kObjZ, rd32(rdram, o + kObjZ) + static_cast<uint32_t>(dz));
    ctx->t9 = dz;

    const int32_t decay = scaled(rd16(rdram, o + kObjDecayStep), rd16(rdram, o + kObjTimeScale));
    ctx->s7 = decay;
    const int32_t left = static_cast<int32_t>(rd16(rdram, o + kObjDecayScale) - static_cast<uint32_t>(decay));
    ctx->s6 = left > 0 ? left : 0;
    wr16(rdram, o + kObjDecayScale, u32(ctx->s6));
}

// The choice of scale, from the one-shot scale already in s6.
void move_step_from_s6(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t o = u32(ctx->fp);
    if (ctx->s6 != 0) {
        ctx->s7 = rd16s(rdram, o + kObjVelocityX);
        apply_velocity_from_s7(rdram, ctx);
        return;
    }
    ctx->s6 = rd16(rdram, o + kObjDecayScale);
    if (ctx->s6 == 0) return;  // nothing moves, nothing is written
    ctx->s7 = rd16(rdram, o + kObjTimeScale);
    ctx->s6 = scaled(ctx->s6, ctx->s7);
    ctx->s7 = rd16s(rdram, o + kObjVelocityX);
    apply_velocity_from_s7(rdram, ctx);
}

}  // namespace

void object_move_step_signed(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B28FC);
    ctx->s6 = rd16s(rdram, u32(ctx->fp) + kObjOneShotScale);
    move_step_from_s6(rdram, ctx);
}

void object_move_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2904);
    ctx->s6 = rd16(rdram, u32(ctx->fp) + kObjOneShotScale);
    move_step_from_s6(rdram, ctx);
}

void object_move_step_from_s6(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2908);
    move_step_from_s6(rdram, ctx);
}

void object_apply_velocity(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2930);
    ctx->s7 = rd16s(rdram, u32(ctx->fp) + kObjVelocityX);
    apply_velocity_from_s7(rdram, ctx);
}

void object_apply_velocity_s7(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2934);
    apply_velocity_from_s7(rdram, ctx);
}

void object_motion_return(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B29A4);
    (void)rdram;
    (void)ctx;
}

DEDARA_REGISTER(kSectionFight, 0x801B28FC, dedara::kSizeToNext, object_move_step_signed);
DEDARA_REGISTER(kSectionFight, 0x801B2904, dedara::kSizeToNext, object_move_step);
DEDARA_REGISTER(kSectionFight, 0x801B2908, dedara::kSizeToNext, object_move_step_from_s6);
DEDARA_REGISTER(kSectionFight, 0x801B2930, dedara::kSizeToNext, object_apply_velocity);
DEDARA_REGISTER(kSectionFight, 0x801B2934, dedara::kSizeToNext, object_apply_velocity_s7);
DEDARA_REGISTER(kSectionFight, 0x801B29A4, dedara::kSizeToNext, object_motion_return);

}  // namespace bmk::translated
