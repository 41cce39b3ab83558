// The emitter that throws small objects from its owner fighter, the step of those objects
// (depth sort, shrinking by the match option, gravity, arena bounds, floor), and the ring
// burst that starts a new animation and throws 32 effects around the object.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/fighter_control.h"
#include "translated/fight/collision.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;

namespace {

using control_callee::kObjectApplyGravity;
using control_callee::kStageObjectEffect;
using fight_callee::kObjectClampToFloor;

constexpr uint32_t kEmittedHandler = 17u;
constexpr uint32_t kRingHandler = 21u;
constexpr uint32_t kOwnerRemoved = 3u;
// Two halfwords of 4096, so one 32-bit write fills the halfword at kObjScale and the one after it.
// kUnitSpeeds packs two halfwords of 256 the same way.
constexpr uint32_t kUnitScales = 0x10001000u;
constexpr uint32_t kUnitSpeeds = 0x01000100u;
constexpr uint32_t kAirborne = 8192u;
constexpr uint32_t kEmittedGravity = 80u;
constexpr uint32_t kOpenArena = 15u;
using effects_ram::kSpawnSpeedWord;  // default motion word of spawned objects
using object_kinds_ram::kArenaBounds;
constexpr uint32_t kFighterDepth0 = kFightObject + kObjDepth;  // the two fighters' depth words
constexpr uint32_t kFighterDepth1 = kFightObject + kFightObjectStride + kObjDepth;
constexpr int32_t kLowestHeight = -65536;
// The test against this limit comes before 512 is added. With no shrinking, a second scale of 4096
// grows for 15 passes to exactly 11776 and then stays there.
constexpr int32_t kGrowthLimit = 11776;

// Fields of the emitter and of the objects it throws.
using fight_ram::kObjEmitterCount;
using fight_ram::kObjEmitterOwnerSide;
using fight_ram::kObjEmitterScaleSpread;
using fight_ram::kObjEmitterLiftSpread;
using fight_ram::kObjEmitterAngleLow;
using fight_ram::kObjEmitterAngleHigh;
using fight_ram::kObjEmittedOwner;
using fight_ram::kObjRingBurst;
using fight_ram::kObjFixedImage;
using fight_ram::kObjGravity;
using fight_ram::kObjTimeScale;
using fight_ram::kObjTimeScaleBase;
using fight_ram::kObjScale;
using fight_ram::kObjSecondScale;
using fight_ram::kObjEmittedDepth;
using fight_ram::kObjScreenX;
using fight_ram::kObjScreenY;
using fight_ram::kObjDepth;
using fight_ram::kObjVelocityX;
using fight_ram::kObjVelocityZ;
using fight_ram::kObjDecayStep;
using fight_ram::kObjTypeByte;
using fight_ram::kObjFadeMark;
using fight_ram::kObjHeightAboveFloor;
constexpr uint32_t kOwnerBusy = 132u;  // owner's player_ext byte

}  // namespace

// Throws one object per pass: draw random bytes, check the owner, take a slot, fill it from the
// emitter's fields, rotate its velocity, start its animation, then count down. fp holds the
// emitter and is read again after calls. Every path leaves through object_manager_next_slot, since
// the emitter needs none of the steps that follow a fighter's handler.
void object_emitter_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B29AC, 0x801B29AE, 0x801B29B6, 0x801B29BE, 0x801B29C6, 0x801B29CE, 0x801B29D6,
                    0x801B29DE, 0x801B29E6, 0x801B29EE, 0x801B29F6, 0x801B29FE);
    // The three random bytes ride in t3, t4 and t5, which the random draw leaves alone.
    uint32_t em, owner, fresh, n, limit;
    // The draws come before the owner check, so they are made even on the pass that removes the
    // emitter. Moving them below it would change how many numbers the fight has drawn.
    DEDARA_CALL(0x801B29AE, 0x801B6578, game_random);
    ctx->t3 = u32(ctx->a2) & 0xFFu;
    DEDARA_CALL(0x801B29B6, 0x801B6578, game_random);
    ctx->t4 = u32(ctx->a2) & 0xFFu;
    DEDARA_CALL(0x801B29BE, 0x801B6578, game_random);
    ctx->t5 = u32(ctx->a2) & 0xFFu;
    em = u32(ctx->fp);
    owner = slot_address(rd8(rdram, em + kObjEmitterOwnerSide));
    // Either sign on the owner ends the emitter before a slot is taken, so nothing is thrown on
    // that pass and the remaining count is dropped.
    if (rd8(rdram, ext_of(owner) + kOwnerBusy) != 0 || rd8(rdram, owner + kObjHandler) == kOwnerRemoved) {
        DEDARA_CALL(0x801B29C6, 0x801B5B48, object_clear_self);
        DEDARA_CALL(0x801B29CE, 0x801AFE60, object_manager_next_slot);
        return;
    }
    DEDARA_CALL(0x801B29D6, 0x801B5A6C, object_slot_alloc);
    em = u32(ctx->fp);
    owner = slot_address(rd8(rdram, em + kObjEmitterOwnerSide));
    fresh = u32(ctx->a2);
    wr8(rdram, fresh + kObjHandler, kEmittedHandler);
    wr32(rdram, fresh + kObjScale, kUnitScales);
    wr8(rdram, fresh + kObjTypeByte, rd8(rdram, em + kObjTypeByte));
    wr16(rdram, fresh + kObjDecayStep, rd16(rdram, em + kObjDecayStep));
    // The random byte times the spread, divided by 16, is added to the base. A spread of 16 adds
    // the byte as it is; a spread of 32 with a byte of 128 adds 256.
    wr16(rdram, fresh + kObjDecayScale,
         rd16(rdram, em + kObjDecayScale) + ((u32(ctx->t4) * rd8(rdram, em + kObjEmitterScaleSpread)) >> 4));
    {
        int32_t f = rd8s(rdram, em + kObjX);
        // fighter_separation_clamp places slot 0 on the minus side of the pair direction and the
        // other fighter on the plus side. Flipping the sign for the second side makes a positive
        // offset point toward the opponent for both.
        if (rd8(rdram, em + kObjEmitterOwnerSide) != 0) f = -f;
        const uint32_t uf = static_cast<uint32_t>(f);
        wr32(rdram, fresh + kObjX, rd32(rdram, owner + kObjX) + uf * rd32(rdram, kPairDirection));
        wr32(rdram, fresh + kObjZ, rd32(rdram, owner + kObjZ) + uf * rd32(rdram, kPairDirection + 4));
        const uint32_t h = rd8(rdram, em + kObjZ);
        // The height byte is split at 208: lower values go up in steps of 256, the rest go down,
        // counted from 255. So 10 gives 2560, 255 gives 0, 254 gives -256 and 208 gives -12032.
        // The unsigned wrap carries the negative values through the addition.
        const uint32_t offset = h < 208u ? h * 256u : (h - 255u) * 256u;
        wr32(rdram, fresh + kObjHeight, rd32(rdram, owner + kObjHeight) + offset);
        const uint32_t lift = rd32(rdram, em + kObjVerticalVelocity);
        // An emitter with no lift throws objects that get neither vertical speed nor gravity. The
        // random part is added only to a nonzero lift, so a spread alone never makes an object
        // rise.
        if (lift != 0) {
            wr32(rdram, fresh + kObjVerticalVelocity, lift + ((u32(ctx->t3) * rd8(rdram, em + kObjEmitterLiftSpread)) >> 4));
            wr16(rdram, fresh + kObjGravity, kEmittedGravity);
        } else {
            wr32(rdram, fresh + kObjVerticalVelocity, 0);
            wr16(rdram, fresh + kObjGravity, 0);
        }
        wr32(rdram, fresh + kObjEmittedOwner, owner);
        wr32(rdram, fresh + kObjEmittedDepth, rd32(rdram, owner + kObjDepth));
        // Any nonzero value here means in the air to emitted_object_step and
        // object_fade_script_step. Starting at zero would let the fade step clear the glide as if
        // the object had landed.
        wr32(rdram, fresh + kObjHeightAboveFloor, kAirborne);

        const uint32_t lo = rd8(rdram, em + kObjEmitterAngleLow);
        const uint32_t hi = rd8(rdram, em + kObjEmitterAngleHigh);
        // Picks a point between the two angles. With 32 and 64 and a random byte of 128 it is 32 +
        // (128 * 32 >> 8) = 48. The byte stops at 255, so the high angle itself is not reached. If
        // the low angle is the larger one, the wrapped product still gives the right low byte
        // after the mask.
        uint32_t angle = lo == hi ? lo : lo + ((u32(ctx->t5) * (hi - lo)) >> 8);
        angle &= 0xFFu;
        // A negative facing mirrors the angle: 32 becomes 224. The mask brings 256 back to 0, so
        // an angle of 0 stays 0.
        if (rd8s(rdram, owner + kObjFacing) < 0) angle = (256u - angle) & 0xFFu;
        ctx->a3 = rd16s(rdram, em + kObjVelocityX);
        ctx->t0 = rd16s(rdram, em + kObjVelocityZ);
        ctx->t1 = angle;
    }
    // The rotation leaves a2, the new record, as it was.
    DEDARA_CALL(0x801B29DE, 0x801BA800, sin_cos_rotate);
    em = u32(ctx->fp);
    fresh = u32(ctx->a2);
    wr16(rdram, fresh + kObjVelocityX, u32(ctx->a3));
    wr16(rdram, fresh + kObjVelocityZ, u32(ctx->t0));
    // On the emitter this byte is an animation number. anim_start takes the number in s0 and the
    // target object in t2, so t2 must be the new record and not the emitter in fp.
    ctx->s0 = rd8(rdram, em + kObjScript);
    ctx->t2 = reg(fresh);
    DEDARA_CALL(0x801B29E6, 0x801BC5C4, anim_start);
    em = u32(ctx->fp);
    fresh = u32(ctx->t2);
    wr32(rdram, fresh + kObjTimeScale, kUnitSpeeds);
    wr32(rdram, fresh + kObjTimeScaleBase, kUnitSpeeds);
    wr32(rdram, fresh + kObjScreenY, 0);
    n = rd8(rdram, em + kObjEmitterCount);
    switch (rd8(rdram, kBehaviourOption)) {
        case 2: limit = 7; break;
        case 3: limit = 256; break;
        default: limit = 3; break;
    }
    // The limit caps the throws still to come. A count of 20 under limit 7 becomes 6 after the
    // first throw, which makes 7 throws in all; the default limit gives 3. A limit of 256 is above
    // any byte and changes nothing. Option 0 also takes the default, but emitted_object_step
    // removes those objects at their first step.
    n = ((n < limit ? n : limit) - 1u) & 0xFFu;
    wr8(rdram, em + kObjEmitterCount, n);
    if (n == 0) {
        DEDARA_CALL(0x801B29EE, 0x801B5B48, object_clear_self);
        DEDARA_CALL(0x801B29F6, 0x801AFE60, object_manager_next_slot);
        return;
    }
    DEDARA_CALL(0x801B29FE, 0x801AFE60, object_manager_next_slot);
}

// Runs as the object's first state. It sets the handler to kRingHandler, so later passes go
// elsewhere, and still performs the first move and the first fade and script step within this
// pass.
void ring_burst_start(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2BBC, 0x801B2BBE, 0x801B2BC6, 0x801B2BCE, 0x801B2BD6, 0x801B2BDE, 0x801B2BE6,
                    0x801B2BEE, 0x801B2BF6);
    uint32_t o, a;
    int32_t lead;
    ctx->t8 = 32;
    DEDARA_CALL(0x801B2BBE, 0x801BC52C, draw_order_move);
    // Both script bytes are read before anim_start, because the fade step later treats the whole
    // word at kObjScript as the state of the running script.
    ctx->s0 = rd8(rdram, u32(ctx->fp) + kObjScript + 1);
    DEDARA_CALL(0x801B2BC6, 0x801BC4FC, draw_order_contains);
    ctx->t8 = ctx->t8 + 1;
    DEDARA_CALL(0x801B2BCE, 0x801BC52C, draw_order_move);
    ctx->s0 = rd8(rdram, u32(ctx->fp) + kObjScript);
    ctx->t2 = ctx->fp;
    DEDARA_CALL(0x801B2BD6, 0x801BC5C4, anim_start);
    o = u32(ctx->fp);
    wr8(rdram, o + kObjFadeMark, 96);
    wr8(rdram, o + kObjHandler, kRingHandler);
    wr32(rdram, o + kObjTimeScale, rd8(rdram, o + kObjFixedImage) != 0 ? kUnitSpeeds : rd32(rdram, kSpawnSpeedWord));
    DEDARA_CALL(0x801B2BDE, 0x801B2904, object_move_step);
    o = u32(ctx->fp);
    // The burst point is taken after the move step, so it holds the position the object has on
    // this pass. Objects with a fixed image leave the stored point untouched.
    if (rd8(rdram, o + kObjFixedImage) == 0) {
        wr32(rdram, effects_ram::kBurstPoint, rd32(rdram, o + kObjX));
        wr32(rdram, effects_ram::kBurstPoint + 4, rd32(rdram, o + kObjZ));
        wr32(rdram, effects_ram::kBurstPoint + 8, rd32(rdram, o + kObjHeight));
    }
    if (rd8(rdram, o + kObjRingBurst) == 0) goto finish;
    // The angle and the return address ride on the game stack through the 32 spawns.
    ctx->sp = ctx->sp - 8;
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
    // 248 is 31 * 8. Counting down by 8 through 0 gives 32 angles, spaced evenly over the 256
    // units of a full turn.
    wr32(rdram, u32(ctx->sp) + 4, 248);
ring:
    ctx->a3 = 1024;
    ctx->t0 = 0;
    ctx->t1 = rd32(rdram, u32(ctx->sp) + 4);
    DEDARA_CALL(0x801B2BE6, 0x801BA800, sin_cos_rotate);
    lead = static_cast<int32_t>(ctx->a3);
    // The first part of the rotated vector is spread over the pair direction, which turns the ring
    // to follow the line between the fighters. With a direction part of 256, a value of 1024 comes
    // out as 1024. The shift works on a signed value, so the opposite half of the ring keeps its
    // sign.
    ctx->t9 = static_cast<int32_t>(static_cast<uint32_t>(lead) * rd32(rdram, kPairDirection)) >> 8;
    ctx->k0 = static_cast<int32_t>(static_cast<uint32_t>(lead) * rd32(rdram, kPairDirection + 4)) >> 8;
    ctx->t1 = ctx->t0;
    o = u32(ctx->fp);
    ctx->t2 = rd32s(rdram, o + kObjX);
    ctx->t3 = rd32s(rdram, o + kObjZ);
    ctx->t4 = rd32s(rdram, o + kObjHeight);
    ctx->s2 = 40;
    ctx->s3 = 0;
    ctx->t5 = 0;
    ctx->s7 = 0;
    ctx->t8 = 0;
    ctx->k1 = 9;
    DEDARA_CALL(0x801B2BEE, 0x801BA190, effect_spawn_setup);
    a = rd32(rdram, u32(ctx->sp) + 4);
    // The angle is tested before it is lowered, so angle 0 has already been thrown when the loop
    // ends.
    if (a != 0) {
        wr32(rdram, u32(ctx->sp) + 4, a - 8);
        goto ring;
    }
    // The pop stays above the finish label, because the jump for objects without a ring arrives
    // there with nothing pushed.
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->sp = ctx->sp + 8;
finish:
    DEDARA_CALL(0x801B2BF6, 0x801B2EE0, object_fade_script_step);
}

// Runs a thrown object for one pass. Shrinking and the height test come first so that a finished
// object leaves before any physics runs. All removals inside this step meet at one label, and the
// fade step at the end can still remove the object as well.
void emitted_object_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2CE4, 0x801B2CE6, 0x801B2CEE, 0x801B2CF6, 0x801B2CFE, 0x801B2D06,
                    0x801B2D0E);
    uint32_t o, step, arena;
    int32_t avg;
    o = u32(ctx->fp);
    if (rd32(rdram, o + kObjDepth) == 0) goto shrink;
    avg = static_cast<int32_t>(rd32(rdram, kFighterDepth0) + rd32(rdram, kFighterDepth1)) >> 1;
    // Compares the object with the mean depth of the two fighters. With depths of 100 and 300 the
    // mean is 200, so an object at 250 moves to position 1 and one at 150 to position 28. An
    // object whose depth is zero keeps its place.
    ctx->t8 = static_cast<int32_t>(rd32(rdram, o + kObjDepth) - static_cast<uint32_t>(avg)) >= 0 ? 1 : 28;
    DEDARA_CALL(0x801B2CE6, 0x801BC52C, draw_order_move);
shrink:
    o = u32(ctx->fp);
    switch (rd8(rdram, kBehaviourOption)) {
        case 0:
            goto remove;
        case 3:
            step = 0;
            break;
        case 2:
            // Under option 2 an object shrinks only once it lies on the floor, and at half the
            // rate while the special state is on. From 4096 that is removal on the 8th step of 512
            // or the 16th of 256. The default step of 80 also works in the air and removes on the
            // 52nd.
            step = rd8(rdram, kSpecialStateWord) == 0 ? 512u : 256u;
            if (rd32(rdram, o + kObjHeightAboveFloor) != 0) step = 0;
            break;
        default:
            step = 80;
            break;
    }
    if (step != 0) {
        const int32_t v = rd16s(rdram, o + kObjScale) - static_cast<int32_t>(step);
        // Tested before the write, so a stored scale stays above zero.
        if (v <= 0) goto remove;
        wr16(rdram, o + kObjScale, static_cast<uint32_t>(v));
        wr16(rdram, o + kObjSecondScale, rd16(rdram, o + kObjSecondScale) - step);
    }
    {
        const uint32_t owner = rd32(rdram, o + kObjEmittedOwner);
        const int32_t side = static_cast<int32_t>(rd32(rdram, o + kObjScreenX) - rd32(rdram, owner + kObjScreenX));
        // 0xFE reads as -2 in a signed byte. The object faces away from its owner on the screen,
        // and equal positions count as the right side.
        wr8(rdram, o + kObjFacing, side >= 0 ? 2u : 0xFEu);
    }
    if (rd32s(rdram, o + kObjHeight) < kLowestHeight) goto remove;
    DEDARA_CALL_VRAM(0x801B2CEE, kObjectApplyGravity);
    o = u32(ctx->fp);
    if (rd16(rdram, o + kObjAnimNumber) == 1 && rd8(rdram, o + kObjFrame) == 4 &&
        rd16s(rdram, o + kObjSecondScale) < kGrowthLimit) {
        wr16(rdram, o + kObjSecondScale, rd16(rdram, o + kObjSecondScale) + 512u);
    }
    arena = rd8(rdram, kStageByte);
    if (arena != kOpenArena) {
        // Four words per arena: low and high X, then low and high Z. The loop picks the pair with
        // 8 * axis, so another arena needs its 16 bytes in this order.
        const uint32_t t = kArenaBounds + 16u * arena;
        for (uint32_t axis = 0; axis < 2; ++axis) {
            const uint32_t field = axis == 0 ? kObjX : kObjZ;
            const int32_t v = rd32s(rdram, o + field);
            const int32_t lo = rd32s(rdram, t + 8u * axis);
            const int32_t hi = rd32s(rdram, t + 8u * axis + 4u);
            if (v < lo) {
                wr32(rdram, o + field, static_cast<uint32_t>(lo));
            } else if (v >= hi) {
                wr32(rdram, o + field, static_cast<uint32_t>(hi));
            }
        }
    }
    // While the special state is on, an object that is not falling skips the floor steps, and in
    // the open arena every object does. The airborne mark must be written here, since an old zero
    // would make the fade step stop the glide.
    if ((rd32s(rdram, o + kObjVerticalVelocity) >= 0 && rd8(rdram, kSpecialStateWord) != 0) || arena == kOpenArena) {
        wr32(rdram, o + kObjHeightAboveFloor, kAirborne);
        goto move;
    }
    DEDARA_CALL_VRAM(0x801B2CF6, kStageObjectEffect);
    DEDARA_CALL_VRAM(0x801B2CFE, kObjectClampToFloor);
    o = u32(ctx->fp);
    // On landing the second scale goes back to the first, which undoes any growth gained above.
    if (rd32(rdram, o + kObjHeightAboveFloor) == 0) wr16(rdram, o + kObjSecondScale, rd16(rdram, o + kObjScale));
move:
    DEDARA_CALL(0x801B2D06, 0x801B2ED8, object_move_then_fade_step);
    return;
remove:
    DEDARA_CALL(0x801B2D0E, 0x801B2F2C, object_remove_done);
}

DEDARA_REGISTER(kSectionFight, 0x801B29AC, dedara::kSizeToNext, object_emitter_step);
DEDARA_REGISTER(kSectionFight, 0x801B2BBC, dedara::kSizeToNext, ring_burst_start);
DEDARA_REGISTER(kSectionFight, 0x801B2CE4, dedara::kSizeToNext, emitted_object_step);

}  // namespace bmk::translated
