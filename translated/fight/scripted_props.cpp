// Props that play their script only while an arena event gives them a speed, props that
// count down their hits and throw debris, props that raise a scene signal while a fighter
// is near, and the bouncing object: launched upwards on a scene signal, kicked away by a
// fighter, bouncing on arena 10's floor and turned back at the arena's bounds.
#include "fight_kit.h"
#include "translated/camera/camera_ram.h"
#include "translated/fight/anim.h"
#include "translated/fight/arena_props.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;
using camera_ram::kSceneEventFlag;
using scene_ram::kScenePrivateByteB7D;
using scene_ram::kScenePrivateWordE4;

namespace {

using fight_ram::kObjFrame;
using fight_ram::kObjAnimNumber;
using fight_ram::kObjScriptSpeed;  // first byte of the word +56
using fight_ram::kObjGravity;
using fight_ram::kObjDrawPosition;
using fight_ram::kObjHitsLeft;
using fight_ram::kObjSignalFrame;
using fight_ram::kObjKicked;
using fight_ram::kObjPropAnimation;
using fight_ram::kObjHitsTaken;
using fight_ram::kObjPropFlag;
using fight_ram::kObjHeightAboveFloor;
// The value of the byte at kParticleStop at which scripted_prop_step zeroes kObjPropFlag; with
// other values the flag is left alone.
constexpr uint32_t kOptionClearsFlag = 60u;

constexpr uint32_t kCounterReach = 0x0C080060u;
// Four table lengths past the base, so the fifth table when counting from one.
constexpr uint32_t kCounterDebris = props_ram::kDebrisTables + 4u * props_ram::kDebrisTableBytes;
constexpr uint32_t kCounterTopHits = 6u;
constexpr uint32_t kCounterRise = 4096u;
constexpr uint32_t kSignalReach = 0x201000FFu;
constexpr uint32_t kSignalFlags = 0x100u;

constexpr uint32_t kLaunchSignal = 1u;
// The launch speed is kLaunchSpeed plus four times a random byte, so it lies between 2816 and 2816
// + 4 * 255 = 3836.
constexpr uint32_t kBounceGravity = 64u;
constexpr uint32_t kLaunchSpeed = 2816u;
constexpr uint32_t kNormalMotion = 0x01000100u;
constexpr uint32_t kKickReach = 0x05080030u;
constexpr uint32_t kKickGlide = 0x200u;
constexpr uint32_t kGlideDecayStep = 4u;
constexpr uint32_t kFloorArena = 10u;
constexpr uint32_t kFloorLevel = 6144u;
constexpr uint32_t kLeftBoundShift = 0x8000u;
// The base lies six entries early so that the arena number indexes it directly: arena 6 gives
// 0x801C4270 + 48 = 0x801C42A0, where the stage phase's arena_bounds_table begins. The z table
// follows 0x68 bytes later in the same layout.
constexpr uint32_t kBoundsX = 0x801C4270u;  // per arena: i32 low, i32 high (overlay data)
constexpr uint32_t kBoundsZ = 0x801C42D8u;
// Both limits are compared with a strict "less than": -512 is the slowest fall that gives a voice,
// -256 the slowest that still rebounds.
constexpr int32_t kLoudLanding = -511;
constexpr int32_t kStillLanding = -255;

}  // namespace

// An object without a script gets its animation started and its speed zeroed, so it stands still
// until kCameraShakeSequence is nonzero. That byte is copied into the speed; when it drops back to
// zero this function does not clear the speed, so the script runs on until something else does.
void scripted_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4810, 0x801B4812, 0x801B481A, 0x801B4822, 0x801B482A);
    uint32_t o, speed;
    o = u32(ctx->fp);
    if (rd8(rdram, kParticleStop) == kOptionClearsFlag) wr8(rdram, o + kObjPropFlag, 0);
    if (rd32(rdram, o + kObjScript) == 0) {
        ctx->s0 = rd8(rdram, o + kObjPropAnimation);
        ctx->t2 = ctx->fp;
        DEDARA_CALL(0x801B4812, 0x801BC5C4, anim_start);
        // Clears the whole word, not just the speed byte, and does so after anim_start so that the
        // zero stands whatever speed the start has set.
        wr32(rdram, u32(ctx->fp) + kObjScriptSpeed, 0);
    }
    o = u32(ctx->fp);
    speed = rd8(rdram, kCameraShakeSequence);
    if (speed != 0) wr8(rdram, o + kObjScriptSpeed, speed);
    if (rd8(rdram, o + kObjScriptSpeed) != 0) {
        // This call gets its return address by hand, the site plus 8 as after a MIPS jump with its
        // delay slot; the other calls here leave ra alone.
        ctx->ra = reg(0x801B481Au + 8u);
        DEDARA_CALL(0x801B481A, 0x801BCA80, anim_script_run);
    }
    ctx->t8 = rd8(rdram, u32(ctx->fp) + kObjDrawPosition);
    DEDARA_CALL(0x801B4822, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B482A, 0x801AFD7C, object_state_done);
}

// A t3 of zero from the reach test means a hit. A miss, or a prop with no hits left, goes straight
// to counter_prop_show; a hit passes through counter_prop_count first. Example: 3 hits left and 0
// taken become 2 left and 1 taken, debris is thrown, and frame 2 is shown.
void counter_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4928, 0x801B492A, 0x801B4932, 0x801B493A, 0x801B4942, 0x801B494A);
    uint32_t o;
    DEDARA_CALL(0x801B492A, 0x801B487C, draw_order_by_depth);
    ctx->t2 = reg(kCounterReach);
    DEDARA_CALL(0x801B4932, 0x801B3E6C, fighter_reach_test);
    if (ctx->t3 != 0 || rd8(rdram, u32(ctx->fp) + kObjHitsLeft) == 0) {
        ctx->a1 = rd8(rdram, u32(ctx->fp) + kObjPropAnimation);
        DEDARA_CALL(0x801B493A, 0x801B4994, counter_prop_show);
        return;
    }
    DEDARA_CALL(0x801B4942, 0x801B2708, object_voice_request);
    o = u32(ctx->fp);
    // Cannot wrap to 255, because the test above has already sent a count of zero away.
    wr8(rdram, o + kObjHitsLeft, rd8(rdram, o + kObjHitsLeft) - 1u);
    ctx->k0 = reg(kCounterDebris);
    ctx->a0 = rd8(rdram, o + kObjHitsTaken);
    DEDARA_CALL(0x801B494A, 0x801B4974, counter_prop_count);
}

// a0 = hits taken before this one, k0 = the debris table: three pieces, lower from the
// seventh hit on (the height offset turns negative).
void counter_prop_count(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4974, 0x801B4976, 0x801B497E);
    uint32_t o;
    o = u32(ctx->fp);
    ctx->a0 = reg(u32(ctx->a0) + 1u);
    wr8(rdram, o + kObjHitsTaken, u32(ctx->a0));
    // The count is read back from its byte. The first hit gives (6 - 1) * 4096 = 20480, the sixth
    // gives 0 and the seventh -4096.
    ctx->s3 = reg((kCounterTopHits - rd8(rdram, o + kObjHitsTaken)) * kCounterRise);
    DEDARA_CALL(0x801B4976, 0x801B4E14, debris_spawn_three);
    // Loaded after the debris call because counter_prop_show expects the animation number in a1,
    // just as on the path without a hit.
    ctx->a1 = rd8(rdram, u32(ctx->fp) + kObjPropAnimation);
    DEDARA_CALL(0x801B497E, 0x801B4994, counter_prop_show);
}

// The frame is the number of hits left, so the picture follows the countdown and ends on frame 0.
// Hit and miss both finish here, which keeps the picture in step with the counter.
void counter_prop_show(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4994, 0x801B4996);
    uint32_t o;
    o = u32(ctx->fp);
    wr16(rdram, o + kObjAnimNumber, u32(ctx->a1));
    wr8(rdram, o + kObjFrame, rd8(rdram, o + kObjHitsLeft));
    DEDARA_CALL(0x801B4996, 0x801AFD7C, object_state_done);
}

// While the reach test succeeds, the scene word is set to 1 and a voice requested again on every
// step; nothing in this function sets the word back. The picture does not depend on the test,
// since the frame comes from kObjSignalFrame either way.
void reach_signal_prop_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B49A4, 0x801B49A6, 0x801B49AE, 0x801B49B6);
    uint32_t o;
    ctx->t2 = reg(kSignalReach);
    // The flags entry of the reach test is called here, so s6 has to be filled before the call.
    ctx->s6 = kSignalFlags;
    DEDARA_CALL(0x801B49A6, 0x801B3E70, fighter_reach_test_flags);
    if (ctx->t3 == 0) {
        ctx->a0 = 1;
        wr32(rdram, kScenePrivateWordE4, 1);
        DEDARA_CALL(0x801B49AE, 0x801B2708, object_voice_request);
    }
    o = u32(ctx->fp);
    wr16(rdram, o + kObjAnimNumber, rd8(rdram, o + kObjPropAnimation));
    wr8(rdram, o + kObjFrame, rd8(rdram, o + kObjSignalFrame));
    DEDARA_CALL(0x801B49B6, 0x801AFD7C, object_state_done);
}

// The order is launch, kick, gravity, movement, floor, then the bounds of x and of z. The floor
// and the bounds must come after the movement, since they correct the position it has just
// produced.
void bouncing_object_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B49E0, 0x801B49E2, 0x801B49EA, 0x801B49F2, 0x801B49FA, 0x801B4A02, 0x801B4A0A,
                    0x801B4A12, 0x801B4A1A, 0x801B4A22, 0x801B4A2A, 0x801B4A32, 0x801B4A3A, 0x801B4A42,
                    0x801B4A4A);
    uint32_t o, b, arena;
    int32_t lo, x;
    DEDARA_CALL(0x801B49E2, 0x801B487C, draw_order_by_depth);
    // The signal byte is not cleared here, so the launch values are rolled again on each step that
    // still finds it at 1.
    if (rd8(rdram, kScenePrivateByteB7D) == kLaunchSignal) {
        wr16(rdram, u32(ctx->fp) + kObjGravity, kBounceGravity);
        DEDARA_CALL(0x801B49EA, 0x801B6578, game_random);
        o = u32(ctx->fp);
        wr32(rdram, o + kObjVerticalVelocity, (u32(ctx->a2) & 0xFFu) * 4u + kLaunchSpeed);
        wr32(rdram, o + kObjTimeScale, kNormalMotion);
        DEDARA_CALL(0x801B49F2, 0x801B6578, game_random);
        // The random byte is 0 to 255, never negative, so a launch sends the object towards higher
        // x and z or leaves that axis at rest.
        wr16(rdram, u32(ctx->fp) + kObjVelocityX, u32(ctx->a2) & 0xFFu);
        DEDARA_CALL(0x801B49FA, 0x801B6578, game_random);
        wr16(rdram, u32(ctx->fp) + kObjVelocityZ, u32(ctx->a2) & 0xFFu);
        DEDARA_CALL(0x801B4A02, 0x801B6578, game_random);
        o = u32(ctx->fp);
        wr16(rdram, o + kObjDecayScale, (u32(ctx->a2) & 0xFFu) * 4u);
        // The step stays 0 until a kick or a landing on arena 10's floor writes kGlideDecayStep.
        wr16(rdram, o + kObjDecayStep, 0);
    }
    if (rd8s(rdram, kSceneEventFlag) == 0) goto fall;
    // t2 goes in as the reach and comes back as the fighter that was found, whose position is read
    // below.
    ctx->t2 = reg(kKickReach);
    DEDARA_CALL(0x801B4A0A, 0x801B3E6C, fighter_reach_test);
    if (ctx->t3 != 0) goto fall;
    // The voice request leaves t2, the fighter, as it is.
    DEDARA_CALL(0x801B4A12, 0x801B2708, object_voice_request);
    o = u32(ctx->fp);
    wr8(rdram, o + kObjKicked, 1);
    ctx->v0 = rd32s(rdram, u32(ctx->t2) + kObjX);
    ctx->v1 = rd32s(rdram, u32(ctx->t2) + kObjZ);
    ctx->a0 = rd32s(rdram, o + kObjX);
    ctx->a1 = rd32s(rdram, o + kObjZ);
    DEDARA_CALL(0x801B4A1A, 0x801C251C, planar_distance_direction);
    // The distance and the direction come back as integer bit patterns.
    if (dedara::fpr_w(ctx, 0) != 0) {
        // Skipped at distance 0, where no direction exists; the object then keeps the velocity it
        // had.
        wr16(rdram, u32(ctx->fp) + kObjVelocityX, dedara::fpr_w(ctx, 2));
        wr16(rdram, u32(ctx->fp) + kObjVelocityZ, dedara::fpr_w(ctx, 4));
    }
    DEDARA_CALL(0x801B4A22, 0x801B6578, game_random);
    o = u32(ctx->fp);
    // The low byte of 0x200 is clear, so the OR acts as an addition and gives 512 to 767.
    wr16(rdram, o + kObjDecayScale, (u32(ctx->a2) & 0xFFu) | kKickGlide);
    wr16(rdram, o + kObjDecayStep, kGlideDecayStep);
fall:
    DEDARA_CALL(0x801B4A2A, 0x801B65F0, object_apply_gravity);
    DEDARA_CALL(0x801B4A32, 0x801B2904, object_move_step);
    arena = rd8(rdram, kStageByte);
    if (arena == kFloorArena) {
        // Only arena 10 has this floor; elsewhere the height from the movement stands as it is.
        ctx->a0 = rd32s(rdram, u32(ctx->fp) + kObjHeight);
        ctx->a2 = kFloorLevel;
        DEDARA_CALL(0x801B4A3A, 0x801B4C04, bouncing_object_floor);
    }
    o = u32(ctx->fp);
    arena = rd8(rdram, kStageByte);
    b = kBoundsX + 8u * arena;
    lo = rd32s(rdram, b);
    if (arena == kFloorArena && rd8(rdram, kSceneEventFlag) == 0) {
        // On arena 10 the low x bound lies 0x8000 further out while the scene event flag is zero.
        // The subtraction is done unsigned so that it cannot overflow a signed value.
        lo = static_cast<int32_t>(static_cast<uint32_t>(lo) - kLeftBoundShift);
    }
    x = rd32s(rdram, o + kObjX);
    if (lo > x) {
        ctx->v1 = lo;
    } else if (x > rd32s(rdram, b + 4)) {
        // A position exactly on a bound counts as inside. Only a position beyond one leaves the
        // bound in v1 and goes through bouncing_object_clamp_x; an x inside goes straight on to z.
        ctx->v1 = rd32s(rdram, b + 4);
    } else {
        DEDARA_CALL(0x801B4A42, 0x801B4B98, bouncing_object_clamp_y);
        return;
    }
    // Negated in 16 bits: 40 becomes 0xFFD8, which is -40 when read as signed.
    wr16(rdram, o + kObjVelocityX, 0u - rd16(rdram, o + kObjVelocityX));
    DEDARA_CALL(0x801B4A4A, 0x801B4B94, bouncing_object_clamp_x);
}

// Stores the bound chosen by the caller in v1, then runs the same z check as an object whose x was
// inside.
void bouncing_object_clamp_x(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4B94, 0x801B4B96);
    wr32(rdram, u32(ctx->fp) + kObjX, u32(ctx->v1));
    DEDARA_CALL(0x801B4B96, 0x801B4B98, bouncing_object_clamp_y);
}

// Works on kObjZ. Beyond a bound, v1 takes the bound and the z velocity is reversed; inside, v1
// takes z itself, so the store that follows changes nothing.
void bouncing_object_clamp_y(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4B98, 0x801B4B9A);
    uint32_t o, c;
    int32_t z;
    o = u32(ctx->fp);
    c = kBoundsZ + 8u * rd8(rdram, kStageByte);
    z = rd32s(rdram, o + kObjZ);
    if (rd32s(rdram, c) > z) {
        ctx->v1 = rd32s(rdram, c);
        wr16(rdram, o + kObjVelocityZ, 0u - rd16(rdram, o + kObjVelocityZ));
    } else if (z > rd32s(rdram, c + 4)) {
        ctx->v1 = rd32s(rdram, c + 4);
        wr16(rdram, o + kObjVelocityZ, 0u - rd16(rdram, o + kObjVelocityZ));
    } else {
        ctx->v1 = z;
    }
    DEDARA_CALL(0x801B4B9A, 0x801B4BFC, bouncing_object_depth_done);
}

void bouncing_object_depth_done(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4BFC, 0x801B4BFE);
    wr32(rdram, u32(ctx->fp) + kObjZ, u32(ctx->v1));
    DEDARA_CALL(0x801B4BFE, 0x801AFD7C, object_state_done);
}

// a0 = the new height, a2 = the floor: above it the height is taken; on or below it the
// object lands, with a voice when it falls fast, and rebounds at half its speed.
void bouncing_object_floor(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B4C04, 0x801B4C06);
    uint32_t o;
    int32_t d, v;
    o = u32(ctx->fp);
    // With the floor at 6144, a height of 6200 gives 56 and the object stays in the air; 6144
    // gives 0 and counts as landed.
    d = static_cast<int32_t>(u32(ctx->a0) - u32(ctx->a2));
    if (d > 0) {
        wr32(rdram, o + kObjHeight, u32(ctx->a0));
        wr32(rdram, o + kObjHeightAboveFloor, static_cast<uint32_t>(d));
        return;
    }
    if (rd32s(rdram, o + kObjVerticalVelocity) < kLoudLanding) {
        // The voice request is a nested call, so ra is kept on the game's own stack around it. The
        // push and the pop of 8 bytes must stay paired, or the caller's sp is left shifted.
        ctx->sp = ctx->sp - 8;
        wr32(rdram, u32(ctx->sp), u32(ctx->ra));
        DEDARA_CALL(0x801B4C06, 0x801B2708, object_voice_request);
        ctx->ra = rd32s(rdram, u32(ctx->sp));
        ctx->sp = ctx->sp + 8;
        o = u32(ctx->fp);
    }
    // Written on soft landings too, and again on each step in which the object rests on the floor.
    wr16(rdram, o + kObjDecayStep, kGlideDecayStep);
    v = rd32s(rdram, o + kObjVerticalVelocity);
    // -1000 rebounds at 500 and -256 at 128, while -255 gives 0, which ends the bouncing. A speed
    // that is not downward also becomes 0 here.
    wr32(rdram, o + kObjVerticalVelocity, v < kStillLanding ? static_cast<uint32_t>((0 - v) >> 1) : 0u);
    wr32(rdram, o + kObjHeight, u32(ctx->a2));  // the voice request leaves a2 as it is
    wr32(rdram, o + kObjHeightAboveFloor, 0);
}

// The address ties each function to the call sites above, so it must equal the one in the
// function's prologue and in the calls that name it.
DEDARA_REGISTER(kSectionFight, 0x801B4810, dedara::kSizeToNext, scripted_prop_step);
DEDARA_REGISTER(kSectionFight, 0x801B4928, dedara::kSizeToNext, counter_prop_step);
DEDARA_REGISTER(kSectionFight, 0x801B4974, dedara::kSizeToNext, counter_prop_count);
DEDARA_REGISTER(kSectionFight, 0x801B4994, dedara::kSizeToNext, counter_prop_show);
DEDARA_REGISTER(kSectionFight, 0x801B49A4, dedara::kSizeToNext, reach_signal_prop_step);
DEDARA_REGISTER(kSectionFight, 0x801B49E0, dedara::kSizeToNext, bouncing_object_step);
DEDARA_REGISTER(kSectionFight, 0x801B4B94, dedara::kSizeToNext, bouncing_object_clamp_x);
DEDARA_REGISTER(kSectionFight, 0x801B4B98, dedara::kSizeToNext, bouncing_object_clamp_y);
DEDARA_REGISTER(kSectionFight, 0x801B4BFC, dedara::kSizeToNext, bouncing_object_depth_done);
DEDARA_REGISTER(kSectionFight, 0x801B4C04, dedara::kSizeToNext, bouncing_object_floor);

}  // namespace bmk::translated
