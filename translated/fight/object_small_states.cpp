// Small spawned objects whose behaviour is one state handler: a tumbling object that
// rests on the floor, an object that follows another and fades, a spinning object that
// falls and fades, a still picture, and scenery that breaks when a fighter comes near.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/object_helpers.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;

namespace {

using control_callee::kObjectApplyGravity;
using control_callee::kStageObjectEffect;
using fight_callee::kObjectClampToFloor;

constexpr uint32_t kFrameCounterLowByte = 0x801D88AFu;
using fight_ram::kObjVelocityX;
using fight_ram::kObjVelocityZ;
using fight_ram::kObjSpinSpeed;
using fight_ram::kObjFadePacing;
using fight_ram::kObjDrawPosition;
using fight_ram::kObjStillAnimation;
using fight_ram::kObjSpinAngle;
using fight_ram::kObjSpinGrowth;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjSpinFadeDelay;
using fight_ram::kObjTouchBreakCount;
using fight_ram::kObjBreakRestFrame;
using fight_ram::kObjFollowedRecord;
constexpr uint32_t kBreakReach = 0x30183018u;
constexpr uint32_t kBreakStart = 11u;
constexpr uint32_t kBreakEnd = 90u;
constexpr uint32_t kFollowFaded = 48u;
constexpr uint32_t kFollowFastFade = 5u;
constexpr int32_t kFollowReach = 10240;
constexpr int32_t kFollowHeightReach = 20480;
constexpr uint32_t kSpinFadeStop = 60u;

}  // namespace

// Moves twice per step: object_move_step uses up a one-shot scale in the first call, and the
// second one, after gravity and the floor clamp, can then run on the glide. The object stays until
// its script pointer is 0.
void object_tumble_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3C98, 0x801B3C9A, 0x801B3CA2, 0x801B3CAA, 0x801B3CB2, 0x801B3CBA, 0x801B3CC2,
                    0x801B3CCA, 0x801B3CD2);
    uint32_t o;
    DEDARA_CALL(0x801B3C9A, 0x801B2904, object_move_step);
    o = u32(ctx->fp);
    // The move step reads the decay scale unsigned, so a negative one is made positive and the
    // velocity pair is negated with it. The direction stays the same: -64 * 300 and 64 * -300 give
    // the same product.
    if (rd16s(rdram, o + kObjDecayScale) < 0) {
        wr16(rdram, o + kObjDecayScale, 0u - rd16(rdram, o + kObjDecayScale));
        wr16(rdram, o + kObjVelocityX, 0u - rd16(rdram, o + kObjVelocityX));
        wr16(rdram, o + kObjVelocityZ, 0u - rd16(rdram, o + kObjVelocityZ));
    }
    // On the floor the glide ends; the 32-bit write also clears the half after the decay scale.
    if (rd32(rdram, o + kObjHeightAboveFloor) == 0) wr32(rdram, o + kObjDecayScale, 0);
    DEDARA_CALL_VRAM(0x801B3CA2, kObjectApplyGravity);
    DEDARA_CALL_VRAM(0x801B3CAA, kStageObjectEffect);
    DEDARA_CALL_VRAM(0x801B3CB2, kObjectClampToFloor);
    DEDARA_CALL(0x801B3CBA, 0x801B2904, object_move_step);
    ctx->ra = reg(0x801B3CC2u + 8u);
    DEDARA_CALL(0x801B3CC2, 0x801BCA80, anim_script_run);
    if (rd32(rdram, u32(ctx->fp) + kObjScript) == 0) {
        DEDARA_CALL(0x801B3CCA, 0x801B2F2C, object_remove_done);
        return;
    }
    DEDARA_CALL(0x801B3CD2, 0x801AFD7C, object_state_done);
}

// Fades the object while drawing it toward the record it follows, and removes it once the counter
// in s4 reaches 48 or its script ends. kObjFollowedRecord must hold a record's address before the
// first step.
void object_follow_target_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3D18, 0x801B3D1A, 0x801B3D22, 0x801B3D2A, 0x801B3D32);
    DEDARA_CALL(0x801B3D1A, 0x801B55EC, object_fade_counter_add);
    if (u32(ctx->s4) >= kFollowFaded) goto remove;
    {
        const uint32_t o = u32(ctx->fp);
        const uint32_t t = rd32(rdram, o + kObjFollowedRecord);
        const int32_t dx = static_cast<int32_t>(rd32(rdram, t + kObjX) - rd32(rdram, o + kObjX));
        const int32_t dz = static_cast<int32_t>(rd32(rdram, t + kObjZ) - rd32(rdram, o + kObjZ));
        const int32_t dh = static_cast<int32_t>(rd32(rdram, t + kObjHeight) - rd32(rdram, o + kObjHeight));
        // Each step covers a sixteenth of the distance: 1600 moves 100. The shift rounds down, so
        // a distance of 15 no longer moves the object, while -1 still moves it by -1. Height is
        // compared below but not followed.
        wr32(rdram, o + kObjX, rd32(rdram, o + kObjX) + static_cast<uint32_t>(dx >> 4));
        wr32(rdram, o + kObjZ, rd32(rdram, o + kObjZ) + static_cast<uint32_t>(dz >> 4));
        // These are the distances from before the move, and the lower bound is inside: -10240 is
        // in reach, 10240 is not. The fast fade step is not taken back here when the object
        // returns to reach.
        if (dx < -kFollowReach || dx >= kFollowReach || dz < -kFollowReach || dz >= kFollowReach ||
            dh < -kFollowHeightReach || dh >= kFollowHeightReach) {
            wr8(rdram, o + kObjFadeStep, kFollowFastFade);
        }
    }
    ctx->ra = reg(0x801B3D22u + 8u);
    DEDARA_CALL(0x801B3D22, 0x801BCA80, anim_script_run);
    if (rd32(rdram, u32(ctx->fp) + kObjScript) != 0) {
        DEDARA_CALL(0x801B3D2A, 0x801AFD7C, object_state_done);
        return;
    }
remove:
    DEDARA_CALL(0x801B3D32, 0x801B2F2C, object_remove_done);
}

// The signed move lets a negative one-shot scale throw the object backwards. Fading waits for the
// delay byte to run out, then raises the fade by 4 at a time until it is at least 60; removal
// depends on the script, not on the fade.
void object_spin_fall_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3DCC, 0x801B3DCE, 0x801B3DD6, 0x801B3DDE, 0x801B3DE6, 0x801B3DEE);
    uint32_t o, delay, pacing;
    DEDARA_CALL(0x801B3DCE, 0x801B28FC, object_move_step_signed);
    DEDARA_CALL_VRAM(0x801B3DD6, kObjectApplyGravity);
    ctx->ra = reg(0x801B3DDEu + 8u);
    DEDARA_CALL(0x801B3DDE, 0x801BCA80, anim_script_run);
    o = u32(ctx->fp);
    wr16(rdram, o + kObjSpinGrowth, rd16(rdram, o + kObjSpinGrowth) + 128u);
    delay = rd8(rdram, o + kObjSpinFadeDelay);
    pacing = rd8(rdram, o + kObjFadePacing);
    if (delay != 0) {
        wr8(rdram, o + kObjSpinFadeDelay, delay - 1);
        goto advance;
    }
    // A pacing of 0 means no fade. Otherwise pacing >> 1 masks the frame counter: 1 fades on every
    // frame, 2 on every second, 7 on every fourth, and 8 for four frames on and four off.
    if (pacing == 0 || ((pacing >> 1) & rd8(rdram, kFrameCounterLowByte)) != 0) goto advance_a0;
    if (rd8(rdram, o + kObjFade) < kSpinFadeStop) {
        wr8(rdram, o + kObjFade, rd8(rdram, o + kObjFade) + 4u);
        goto advance;
    }
advance_a0:
    // Both labels end in the same advance; this path loads the angle itself and enters past the
    // load in object_spin_advance.
    ctx->a0 = rd16(rdram, u32(ctx->fp) + kObjSpinAngle);
    DEDARA_CALL(0x801B3DE6, 0x801B3E44, object_spin_advance_a0);
    return;
advance:
    DEDARA_CALL(0x801B3DEE, 0x801B3E40, object_spin_advance);
}

void object_spin_advance(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3E40, 0x801B3E42);
    ctx->a0 = rd16(rdram, u32(ctx->fp) + kObjSpinAngle);
    DEDARA_CALL(0x801B3E42, 0x801B3E44, object_spin_advance_a0);
}

// Takes the old angle in a0 and adds the spin speed modulo 65536. The script pointer then picks
// the ending, so the script has to be run before this.
void object_spin_advance_a0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3E44, 0x801B3E46, 0x801B3E4E);
    uint32_t o;
    o = u32(ctx->fp);
    wr16(rdram, o + kObjSpinAngle, u32(ctx->a0) + rd16(rdram, o + kObjSpinSpeed));
    if (rd32(rdram, o + kObjScript) != 0) {
        DEDARA_CALL(0x801B3E46, 0x801AFD7C, object_state_done);
        return;
    }
    DEDARA_CALL(0x801B3E4E, 0x801B2F2C, object_remove_done);
}

// The still entries differ in where v0, the animation number, comes from: this byte, the constant
// 2, or the caller of object_still_frame.
void object_still_frame_from_byte86(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3E64, 0x801B3E66);
    ctx->v0 = rd8(rdram, u32(ctx->fp) + kObjStillAnimation);
    DEDARA_CALL(0x801B3E66, 0x801B4114, object_still_frame);
}

void object_still_frame_2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4110, 0x801B4112);
    ctx->v0 = 2;
    DEDARA_CALL(0x801B4112, 0x801B4114, object_still_frame);
}

void object_still_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4114, 0x801B4116, 0x801B411E);
    uint32_t o;
    o = u32(ctx->fp);
    wr16(rdram, o + kObjAnimNumber, u32(ctx->v0) & 0xFFFFu);
    ctx->v1 = 1;
    wr8(rdram, o + kObjFrame, 1);
    ctx->t8 = rd8(rdram, o + kObjDrawPosition);
    DEDARA_CALL(0x801B4116, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B411E, 0x801AFD7C, object_state_done);
}

// kObjTouchBreakCount is the state: 0 is whole, and after a touch it counts from 11 up to 90, when
// the object goes. The voice and the event counter fire once, since they need a count of 0.
void object_touch_break_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4070, 0x801B4072, 0x801B407A, 0x801B4082, 0x801B408A, 0x801B4092);
    uint32_t o, c;
    if (rd8(rdram, u32(ctx->fp) + kObjTouchBreakCount) == 0) {
        ctx->t2 = reg(kBreakReach);
        DEDARA_CALL(0x801B4072, 0x801B3E6C, fighter_reach_test);
        // A fighter in reach is reported by t3 = 0.
        if (ctx->t3 == 0) {
            DEDARA_CALL(0x801B407A, 0x801B2708, object_voice_request);
            wr8(rdram, anim_ram::kPropEventCounter, rd8(rdram, anim_ram::kPropEventCounter) + 1u);
            wr8(rdram, u32(ctx->fp) + kObjTouchBreakCount, kBreakStart);
        }
    }
    o = u32(ctx->fp);
    wr16(rdram, o + kObjAnimNumber, 1);
    c = rd8(rdram, o + kObjTouchBreakCount);
    if (c == 0) {
        wr8(rdram, o + kObjFrame, rd8(rdram, o + kObjBreakRestFrame));
    } else {
        // The step that starts the break also counts, so the first frame shown is 12 / 3 = 4. Each
        // frame lasts three steps, up to 89 / 3 = 29; at 90 the object is removed without another
        // draw move.
        c = (c + 1) & 0xFFu;
        wr8(rdram, o + kObjTouchBreakCount, c);
        if (c >= kBreakEnd) {
            DEDARA_CALL(0x801B4082, 0x801B2F2C, object_remove_done);
            return;
        }
        wr8(rdram, o + kObjFrame, c / 3);
    }
    ctx->t8 = rd8(rdram, o + kObjDrawPosition);
    DEDARA_CALL(0x801B408A, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B4092, 0x801AFD7C, object_state_done);
}

DEDARA_REGISTER(kSectionFight, 0x801B3C98, dedara::kSizeToNext, object_tumble_step);
DEDARA_REGISTER(kSectionFight, 0x801B3D18, dedara::kSizeToNext, object_follow_target_step);
DEDARA_REGISTER(kSectionFight, 0x801B3DCC, dedara::kSizeToNext, object_spin_fall_step);
DEDARA_REGISTER(kSectionFight, 0x801B3E40, dedara::kSizeToNext, object_spin_advance);
DEDARA_REGISTER(kSectionFight, 0x801B3E44, dedara::kSizeToNext, object_spin_advance_a0);
DEDARA_REGISTER(kSectionFight, 0x801B3E64, dedara::kSizeToNext, object_still_frame_from_byte86);
DEDARA_REGISTER(kSectionFight, 0x801B4070, dedara::kSizeToNext, object_touch_break_step);
DEDARA_REGISTER(kSectionFight, 0x801B4110, dedara::kSizeToNext, object_still_frame_2);
DEDARA_REGISTER(kSectionFight, 0x801B4114, dedara::kSizeToNext, object_still_frame);

}  // namespace bmk::translated
