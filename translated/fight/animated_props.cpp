// Decorations that play their script and change one value of their own each frame: a
// swelling object that grows to a threshold and shrinks away, a bobbing prop whose level
// rises and sinks at random, an overlay drawn a fixed distance after another object, a
// follower that copies an animation once and sorts itself against another object, and a
// prop that counts frames in step with the fight's frame counter.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/arena_props.h"
#include "translated/fight/object_helpers.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;

namespace {

using fight_ram::kObjFrame;
using fight_ram::kObjAnimNumber;
using fight_ram::kObjSwellStep;  // swell: both step halves
using fight_ram::kObjFadePacing;
using fight_ram::kObjAnimSpeed;
using fight_ram::kObjReferenceSlot;  // reference slot
using fight_ram::kObjBobRate;
using fight_ram::kObjDrawPosition;
using fight_ram::kObjPropAnimation;
using fight_ram::kObjSwellValue;
using fight_ram::kObjBobLevel;
using fight_ram::kObjPropShadow;
using fight_ram::kObjDepth;
using fight_ram::kObjColour;
using fight_ram::kObjPropFlag;
using fight_ram::kObjHeightAboveFloor;
using fight_ram::kObjFollowerCopyFrom;
using fight_ram::kObjSwellThreshold;  // swell: threshold half, then the second step half
using fight_ram::kObjSwellSecondStep;
using fight_ram::kObjOverlayDrawDistance;

constexpr uint32_t kRunLook = 9u;
constexpr uint32_t kSwellHandler = 47u;
constexpr uint32_t kSwellAnimation = 67u;
constexpr uint32_t kSwellGone = 512u;
// Byte 3 is the lowest byte of the big-endian counter word, the one whose bits change from frame
// to frame; counting_prop_step tests its pacing bits there.
constexpr uint32_t kFrameCounterLow = kFightFrameCounter + 3u;

constexpr uint32_t kBobVariant = 11u;
constexpr uint32_t kBobHold = 36u;
// The rates are added to the level once a step. From the floor 4096 a rise goes 5120, 6144 and on
// to 11264, as 12288 is no longer below the ceiling; sinking back from 11264 by 128 takes 56
// steps.
constexpr int32_t kRiseRate = 1024;
constexpr uint32_t kRiseSpeed = 384u;
constexpr int32_t kSinkRate = -128;
constexpr uint32_t kSinkSpeed = 224u;
constexpr uint32_t kBobFloor = 4096u;
constexpr uint32_t kBobCeiling = 0x3000u;
constexpr uint32_t kBobDebris = props_ram::kDebrisTables + 6u * props_ram::kDebrisTableBytes;
constexpr uint32_t kBobRise = 0x3000u;

constexpr uint32_t kFadedOut = 48u;
constexpr uint32_t kBehindPosition = 32u;
constexpr uint32_t kFrontPosition = 1u;

}  // namespace

// Writes the colour byte anew on each pass before running the script. The 9 in s0 outlasts the
// start only while a script is already set, since prop_anim_run otherwise loads s0 with the
// animation number.
void prop_anim_run_9(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B52F0, 0x801B52F2);
    ctx->s0 = kRunLook;
    wr8(rdram, u32(ctx->fp) + kObjColour, kRunLook);
    DEDARA_CALL(0x801B52F2, 0x801B52F8, prop_anim_run);
}

void prop_anim_run(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the one the function is registered under; the rest are the call sites,
    // each matching the first argument of a DEDARA_CALL below, so the two lists have to change
    // together.
    DEDARA_PROLOGUE(0x801B52F8, 0x801B52FA, 0x801B5302);
    ctx->sp = ctx->sp - 8;
    // ra is overwritten further down for the script run, so the caller's value waits on the stack.
    // It is stored as 32 bits and read back sign-extended, the form a 32-bit address has in a
    // 64-bit register.
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    // An empty script pointer asks for a start: anim_start takes the animation number in s0 and
    // the object in t2. Code that wants a new animation can therefore set the number and zero the
    // pointer.
    if (rd32(rdram, u32(ctx->fp) + kObjScript) == 0) {
        ctx->s0 = rd8(rdram, u32(ctx->fp) + kObjPropAnimation);
        ctx->t2 = ctx->fp;
        DEDARA_CALL(0x801B52FA, 0x801BC5C4, anim_start);
    }
    ctx->ra = reg(0x801B5302u + 8u);
    DEDARA_CALL(0x801B5302, 0x801BCA80, anim_script_run);
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->sp = ctx->sp + 8;
}

void object_draw_position_tail(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5404, 0x801B5406, 0x801B540E);
    ctx->t8 = rd8(rdram, u32(ctx->fp) + kObjDrawPosition);
    DEDARA_CALL(0x801B5406, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B540E, 0x801AFD7C, object_state_done);
}

// Takes the first step in a1 and the threshold with the second step in a3, each as a pair of
// halfwords. The zeroed script makes the first pass start animation 67, and the object takes that
// pass at once, in the frame it is set up.
void swell_object_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B50E8, 0x801B50EA);
    uint32_t o;
    o = u32(ctx->fp);
    wr32(rdram, o + kObjSwellStep, u32(ctx->a1));
    wr8(rdram, o + kObjHandler, kSwellHandler);
    wr32(rdram, o + kObjSwellThreshold, u32(ctx->a3));
    wr32(rdram, o + kObjScript, 0);
    wr8(rdram, o + kObjPropAnimation, kSwellAnimation);
    wr8(rdram, o + kObjPropShadow, 0);
    wr32(rdram, o + kObjHeight, 0);
    wr32(rdram, o + kObjHeightAboveFloor, 0);
    DEDARA_CALL(0x801B50EA, 0x801B55A0, swell_object_step);
}

void swell_object_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B55A0, 0x801B55A2, 0x801B55AA, 0x801B55B2);
    uint32_t o, value, second;
    DEDARA_CALL(0x801B55A2, 0x801B52F0, prop_anim_run_9);
    o = u32(ctx->fp);
    // One word addition moves both halves of the value. A carry out of the low half reaches the
    // high one: 0x10001000 + 0xFF00FF00 gives 0x0F010F00. Only the low half is tested below.
    value = rd32(rdram, o + kObjSwellValue) + rd32(rdram, o + kObjSwellStep);
    wr32(rdram, o + kObjSwellValue, value);
    ctx->a0 = reg(value & 0x7FFFu);
    // Bit 15 is masked off before the test. As this also holds for the first pass, the starting
    // value plus the first step must leave at least 512 in the low 15 bits, or the object goes
    // straight to removal.
    if (u32(ctx->a0) < kSwellGone) {
        DEDARA_CALL(0x801B55AA, 0x801B2F2C, object_remove_done);
        return;
    }
    // From the threshold on, the second step is copied into both halves and stays when the value
    // drops below again. A second step of 0xFF00 takes 256 off the low half each pass, until the
    // test against 512 ends the object.
    if (static_cast<int32_t>(u32(ctx->a0)) >= rd16s(rdram, o + kObjSwellThreshold)) {
        second = rd16(rdram, o + kObjSwellSecondStep);
        wr32(rdram, o + kObjSwellStep, (second << 16) | second);
    }
    DEDARA_CALL(0x801B55B2, 0x801AFD7C, object_state_done);
}

// Does not run the script itself: prop_hit_check does so at the end. The empty-script test thus
// sees what the pass before left, and the prop is removed instead of restarted.
void counting_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B52AC, 0x801B52AE, 0x801B52B6);
    uint32_t o, mask;
    o = u32(ctx->fp);
    if (rd32(rdram, o + kObjScript) == 0) {
        DEDARA_CALL(0x801B52AE, 0x801B2F2C, object_remove_done);
        return;
    }
    mask = rd8(rdram, o + kObjFadePacing);
    // The pacing is halved and used as a mask on the frame counter. Pacing 1 gives mask 0 and
    // counts every frame, 7 gives mask 3 and counts one frame in four, 8 gives mask 4 and counts
    // four frames, then rests four; 0 turns counting off.
    if (mask != 0 && ((mask >> 1) & rd8(rdram, kFrameCounterLow)) == 0) {
        wr8(rdram, o + kObjFade, rd8(rdram, o + kObjFade) + 1u);
    }
    DEDARA_CALL(0x801B52B6, 0x801B4494, prop_hit_check);
}

void bobbing_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5330, 0x801B5332, 0x801B533A, 0x801B5342, 0x801B534A);
    uint32_t o, count, v;
    int32_t rate;
    uint32_t speed;
    o = u32(ctx->fp);
    if (rd8(rdram, kArenaVariant) == kBobVariant) {
        // While the stop byte is set the count is put back to 36 and drops to 35 further down in
        // the same pass. After the byte clears, it needs 35 more passes to reach 0.
        if (rd8(rdram, kParticleStop) != 0) {
            wr8(rdram, o + kObjFade, kBobHold);
            wr8(rdram, o + kObjPropFlag, 1);
        } else {
            wr8(rdram, o + kObjPropFlag, 0);
        }
    }
    DEDARA_CALL(0x801B5332, 0x801B52F0, prop_anim_run_9);
    o = u32(ctx->fp);
    count = rd8(rdram, o + kObjFade);
    if (count != 0) wr8(rdram, o + kObjFade, count - 1u);
    DEDARA_CALL(0x801B533A, 0x801B6578, game_random);
    o = u32(ctx->fp);
    // The direction can change only when the low seven random bits are all 0, one value in 128;
    // otherwise the stored rate is used again.
    if ((u32(ctx->a2) & 0x7Fu) != 0) {
        ctx->t0 = rd16s(rdram, o + kObjBobRate);
        goto level;
    }
    // A rate of 0 counts as rising, so a prop that starts with 0 sinks at its first turn.
    if (rd16s(rdram, o + kObjBobRate) < 0) {
        rate = kRiseRate;
        speed = kRiseSpeed;
        wr16(rdram, o + kObjBobRate, static_cast<uint32_t>(rate));
        wr16(rdram, o + kObjAnimSpeed, speed);
        ctx->t0 = rate;
        if (rd8(rdram, kArenaVariant) == kBobVariant) {
            ctx->k0 = reg(kBobDebris);
            ctx->s3 = reg(kBobRise);
            ctx->k1 = 0;
            DEDARA_CALL(0x801B5342, 0x801B4E18, debris_spawn_angle0);
            // Loaded again because the debris call shares the registers and the level step below
            // needs the rate in t0.
            ctx->t0 = kRiseRate;
        }
    } else {
        rate = kSinkRate;
        speed = kSinkSpeed;
        wr16(rdram, o + kObjBobRate, static_cast<uint32_t>(rate));
        wr16(rdram, o + kObjAnimSpeed, speed);
        ctx->t0 = rate;
    }
level:
    o = u32(ctx->fp);
    v = rd16(rdram, o + kObjBobLevel) + u32(ctx->t0);
    // Below the floor the level is set to the floor: 4096 - 128 = 3968 stores 4096. At or above
    // the ceiling nothing is stored and the old level stays.
    if (static_cast<int32_t>(v) < static_cast<int32_t>(kBobFloor)) {
        wr16(rdram, o + kObjBobLevel, kBobFloor);
    } else if (static_cast<int32_t>(v) < static_cast<int32_t>(kBobCeiling)) {
        wr16(rdram, o + kObjBobLevel, v);
    }
    DEDARA_CALL(0x801B534A, 0x801B5404, object_draw_position_tail);
}

void fading_overlay_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5600, 0x801B5602, 0x801B560A, 0x801B5612, 0x801B561A, 0x801B5622, 0x801B562A);
    DEDARA_CALL(0x801B5602, 0x801B52F8, prop_anim_run);
    DEDARA_CALL(0x801B560A, 0x801B55EC, object_fade_counter_add);
    // The fade count comes back in s4. The overlay ends at 48 or when its script is empty after
    // this pass, whichever comes first.
    if (u32(ctx->s4) >= kFadedOut || rd32(rdram, u32(ctx->fp) + kObjScript) == 0) {
        DEDARA_CALL(0x801B5612, 0x801B2F2C, object_remove_done);
        return;
    }
    ctx->s0 = rd8(rdram, u32(ctx->fp) + kObjReferenceSlot);
    DEDARA_CALL(0x801B561A, 0x801BC4FC, draw_order_contains);
    // draw_order_contains is asked about the reference slot and its t8 is the base. The distance
    // is an unsigned byte, so it can only add to that position.
    ctx->t8 = reg(u32(ctx->t8) + rd8(rdram, u32(ctx->fp) + kObjOverlayDrawDistance));
    DEDARA_CALL(0x801B5622, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B562A, 0x801AFD7C, object_state_done);
}

void follower_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5644, 0x801B5646, 0x801B564E);
    uint32_t o, from, reference, d;
    o = u32(ctx->fp);
    from = rd32(rdram, o + kObjFollowerCopyFrom);
    // The source pointer is cleared after use, so later passes no longer read an object that may
    // have changed. Both copies are whole words and carry along the bytes next to the animation
    // number and the frame.
    if (from != 0) {
        wr32(rdram, o + kObjAnimNumber, rd32(rdram, from + kObjAnimNumber));
        wr32(rdram, o + kObjFrame, rd32(rdram, from + kObjFrame));
        wr32(rdram, o + kObjFollowerCopyFrom, 0);
    }
    ctx->s0 = rd8(rdram, o + kObjReferenceSlot);
    reference = slot_address(u32(ctx->s0));
    d = rd32(rdram, o + kObjDepth);
    // The follower's own depth counts a sixteenth more. At depth 1600 it compares as 1700: a
    // reference at 1701 gives position 32, one at 1700 gives position 1.
    d = d + (d >> 4);
    ctx->t8 = static_cast<int32_t>(d) < rd32s(rdram, reference + kObjDepth) ? kBehindPosition : kFrontPosition;
    DEDARA_CALL(0x801B5646, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B564E, 0x801AFD7C, object_state_done);
}

DEDARA_REGISTER(kSectionFight, 0x801B50E8, dedara::kSizeToNext, swell_object_init);
DEDARA_REGISTER(kSectionFight, 0x801B52AC, dedara::kSizeToNext, counting_prop_step);
DEDARA_REGISTER(kSectionFight, 0x801B52F0, dedara::kSizeToNext, prop_anim_run_9);
DEDARA_REGISTER(kSectionFight, 0x801B52F8, dedara::kSizeToNext, prop_anim_run);
DEDARA_REGISTER(kSectionFight, 0x801B5330, dedara::kSizeToNext, bobbing_prop_step);
DEDARA_REGISTER(kSectionFight, 0x801B5404, dedara::kSizeToNext, object_draw_position_tail);
DEDARA_REGISTER(kSectionFight, 0x801B55A0, dedara::kSizeToNext, swell_object_step);
DEDARA_REGISTER(kSectionFight, 0x801B5600, dedara::kSizeToNext, fading_overlay_step);
DEDARA_REGISTER(kSectionFight, 0x801B5644, dedara::kSizeToNext, follower_step);

}  // namespace bmk::translated
