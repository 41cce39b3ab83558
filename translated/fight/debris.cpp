// Debris: a fan of small fragments thrown around an object, each drawn from one column of
// a 24-byte parameter table, and the fragments' own state: flying under gravity, bouncing
// on the floor with a voice at the first contact, fading over their lifetime and trailing
// an effect when thrown alone.
#include "fight_kit.h"
#include "translated/fight/anim.h"
#include "translated/fight/arena_props.h"
#include "translated/fight/collision.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using effects_ram::kHitListEnd;
using effects_ram::kSpawnSpeedWord;

namespace {

constexpr uint32_t kFragmentHandler = 41u;
using fight_ram::kObjFacing;
using fight_ram::kObjDebrisLifeDrop;  // lifetime decrement, 0 until the first bounce
using fight_ram::kObjGravity;
using fight_ram::kObjTimeScaleBase;
using fight_ram::kObjDebrisSize;
using fight_ram::kObjDebrisLifetime;
using fight_ram::kObjPropShadow;
using fight_ram::kObjDebrisBurstCount;
using fight_ram::kObjDepth;
using fight_ram::kObjDebrisLook;
using fight_ram::kObjHeightAboveFloor;
constexpr uint32_t kFragmentSize = 16u;
constexpr uint32_t kFragmentGravity = 48u;
constexpr uint32_t kFragmentShadow = 48u;
// The low byte of a random draw is added to this, so a fragment's decay scale starts between 288
// and 543.
constexpr uint32_t kGlideBase = 288u;
constexpr uint32_t kGlideDecay = 3u;
// Angles count 256 to the turn. With up to 31 of random spread on top, three fragments starting
// from angle 0 fall in 0-31, 48-79 and 96-127, so no two share a direction.
constexpr uint32_t kFanStep = 48u;
constexpr uint32_t kUnoffsetAnimation = 116u;
// Compared with the stage byte, as are kStopArena and kCrumbleArena. kSkewVariant and kLoudVariant
// are compared with the separate kArenaVariant byte, so the two constants of 11 are unrelated.
constexpr uint32_t kAnyDirectionArena = 12u;
constexpr uint32_t kSkewVariant = 11u;
constexpr int32_t kSkewEdge = 0x3000;
// Offsets drawn while the draw gives 3: with any working random number a few draws end
// it; a draw that keeps giving 3 this many times takes offset 0.
constexpr uint32_t kOffsetDraws = 256u;
// Table rows: byte c of each row for column c.
constexpr uint32_t kRowLook = 0u, kRowAnimation = 4u, kRowRise = 8u, kRowSpeed = 12u, kRowRiseMask = 16u,
                   kRowLifetime = 20u;
// Top bit of the lifetime byte. It makes the animation offset follow the fragment count instead of
// a random draw; the lifetime itself is the low seven bits.
constexpr uint32_t kLifetimeFromCount = 0x80u;

constexpr uint32_t kStopArena = 10u;
constexpr uint32_t kCrumbleArena = 11u;
constexpr int32_t kStopSpeed = 64;
constexpr uint32_t kBounceLift = 64u;
// Both lifetime halves hold the same multiple of 256, so one 32-bit subtraction lowers them
// together without a borrow and lands exactly on 0. A table value of 10 gives 2560 in each half,
// used up by the 40th subtraction.
constexpr uint32_t kLifetimeDrop = 0x00400040u;  // 64 off each half a frame
constexpr uint32_t kLoudVariant = 15u;
constexpr uint32_t kLoudVoice = 18u;
constexpr uint32_t kPlainVoice = 5u;
constexpr uint32_t kTrailRecord = 0x801B9C88u;     // 8-byte effect record, overlay data
constexpr uint32_t kTrailLook = 2313u;
constexpr uint32_t kEffectDrawBytes = 0x02000000u;
constexpr uint32_t kEffectDrawAlt = 2u;
constexpr int32_t kFarDepth = 4224;
constexpr uint32_t kFarPosition = 1u;
constexpr uint32_t kNearPosition = 30u;
constexpr uint32_t kBackPosition = 39u;
constexpr uint32_t kBackEdge = 7680u;

// Entry points into the spawn routine. The first three differ in how much they set up, the last
// two land inside the loop.
enum class Start { Three, Angle0, Spawn, Next, Launch };

}  // namespace

// One fragment per pass from the loop head; the launch gives it its velocity and loops
// while the count stays above 0.
static void debris_spawn_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B4E14, 0x801B4E16, 0x801B4E1E, 0x801B4E26, 0x801B4E2E, 0x801B4E36, 0x801B4E3E, 0x801B4E46, 0x801B4E4E,
        0,
        0x801B4E18, 0x801B4E16, 0x801B4E1E, 0x801B4E26, 0x801B4E2E, 0x801B4E36, 0x801B4E3E, 0x801B4E46, 0x801B4E4E,
        0,
        0x801B4E1C, 0x801B4E16, 0x801B4E1E, 0x801B4E26, 0x801B4E2E, 0x801B4E36, 0x801B4E3E, 0x801B4E46, 0x801B4E4E,
        0,
        0x801B4E24, 0x801B4E16, 0x801B4E1E, 0x801B4E26, 0x801B4E2E, 0x801B4E36, 0x801B4E3E, 0x801B4E46, 0x801B4E4E,
        0,
        0x801B4F7C, 0x801B4E16, 0x801B4E1E, 0x801B4E26, 0x801B4E2E, 0x801B4E36, 0x801B4E3E, 0x801B4E46, 0x801B4E4E,
        0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B4E16, 0x801B4E1E, 0x801B4E26, 0x801B4E2E, 0x801B4E36, 0x801B4E3E,
                           0x801B4E46, 0x801B4E4E);
    // Declared here without initial values because C++ forbids a goto that jumps past an
    // initialised variable into its scope.
    uint32_t f, col;
    int32_t speed, offset;
    // The cases fall through, so Three also clears the angle. Next and Launch skip the push of ra
    // below, yet the exit still pops it: whoever enters there must already have a return address
    // stored at sp.
    switch (start) {
        case Start::Three: ctx->k1 = 3; [[fallthrough]];
        case Start::Angle0: ctx->t4 = 0; [[fallthrough]];
        case Start::Spawn: break;
        case Start::Next: goto next;
        case Start::Launch: goto launch;
    }
    ctx->sp = ctx->sp - 8;
    wr32(rdram, u32(ctx->sp), u32(ctx->ra));
next:
    DEDARA_CALL(0x801B4E16, 0x801B5A6C, object_slot_alloc);
    ctx->t2 = ctx->a2;
    // a3 carries the handler number into the position copy and is read after that call as the
    // height to which s3 is added.
    ctx->a3 = kFragmentHandler;
    ctx->s5 = ctx->fp;
    DEDARA_CALL(0x801B4E1E, 0x801BD9C8, object_copy_position);
    f = u32(ctx->t2);
    wr32(rdram, f + kObjHeight, u32(ctx->a3) + u32(ctx->s3));
    wr8(rdram, f + kObjDebrisSize, kFragmentSize);
    wr32(rdram, f + kObjTimeScale, rd32(rdram, kSpawnSpeedWord));
    DEDARA_CALL(0x801B4E26, 0x801B6578, game_random);
    f = u32(ctx->t2);
    // One draw serves twice: its low two bits pick one of four columns, and its low byte also sets
    // the decay scale. A low byte of 86 gives column 2 and a scale of 374.
    ctx->s2 = reg(u32(ctx->k0) + (u32(ctx->a2) & 3u));
    col = u32(ctx->s2);
    wr8(rdram, f + kObjDebrisLook, rd8(rdram, col + kRowLook));
    wr16(rdram, f + kObjDecayScale, (u32(ctx->a2) & 0xFFu) + kGlideBase);
    wr16(rdram, f + kObjDecayStep, kGlideDecay);
    DEDARA_CALL(0x801B4E2E, 0x801B6578, game_random);
    f = u32(ctx->t2);
    col = u32(ctx->s2);
    // Fixed rise plus a masked random part. With a rise of 20, a mask of 0x1F and a draw of 0x35,
    // this is 320 + 21 * 2 = 362.
    speed = static_cast<int32_t>(rd8(rdram, col + kRowRise) * 16u + (rd8(rdram, col + kRowRiseMask) & u32(ctx->a2)) * 2u);
    wr32(rdram, f + kObjVerticalVelocity, static_cast<uint32_t>(speed));
    // Bit 2 of the rise speed becomes a facing of +2 or -2, the latter stored as 0xFE. The fixed
    // part is a multiple of 16, so only the random part can set that bit.
    wr8(rdram, f + kObjFacing, (static_cast<uint32_t>(speed) & 4u) - 2u);
    wr16(rdram, f + kObjGravity, kFragmentGravity);
    wr8(rdram, f + kObjPropShadow, kFragmentShadow);
    wr32(rdram, f + kObjTimeScale, rd32(rdram, kSpawnSpeedWord));
    wr32(rdram, f + kObjTimeScaleBase, rd32(rdram, kSpawnSpeedWord));
    // The count still to launch, this fragment included: 3, 2, 1 for a burst of three. It is 0
    // only for a fragment spawned with a count of 0, which debris_fly and the draw order treat as
    // thrown alone.
    wr8(rdram, f + kObjDebrisBurstCount, u32(ctx->k1));
    wr16(rdram, f + kObjDebrisLifetime, (rd8(rdram, col + kRowLifetime) & 0x7Fu) * 256u);
    wr16(rdram, f + kObjDebrisLifetime + 2, (rd8(rdram, col + kRowLifetime) & 0x7Fu) * 256u);
    offset = 0;
    // The offset varies the animation within a burst. With the flag set it is 2, 1, 0 for a burst
    // of three, so each fragment differs; otherwise it is random and may repeat. A lone fragment
    // keeps 0.
    if (u32(ctx->k1) != 0) {
        if ((rd8(rdram, col + kRowLifetime) & kLifetimeFromCount) != 0) {
            offset = static_cast<int32_t>(u32(ctx->k1)) - 1;
        } else {
            // v0 counts the draws.
            for (ctx->v0 = 0;; ctx->v0 = ctx->v0 + 1) {
                if (u32(ctx->v0) == kOffsetDraws) {
                    offset = 0;
                    break;
                }
                DEDARA_CALL(0x801B4E36, 0x801B6578, game_random);
                offset = static_cast<int32_t>(u32(ctx->a2) & 3u);
                // A 3 is drawn again rather than folded into the range, which keeps 0, 1 and 2
                // equally likely.
                if (offset != 3) break;
            }
        }
    }
    col = u32(ctx->s2);
    ctx->s0 = rd8(rdram, col + kRowAnimation);
    if (u32(ctx->s0) != kUnoffsetAnimation) ctx->s0 = reg(u32(ctx->s0) + static_cast<uint32_t>(offset));
    DEDARA_CALL(0x801B4E3E, 0x801BC5C4, anim_start);
    // The launch finds the fragment through t7, not t2, so an entry at Launch needs t7 set.
    ctx->t7 = ctx->t2;
    DEDARA_CALL(0x801B4E46, 0x801B6578, game_random);
    // Here the direction may be anywhere in the full turn; the fan angle in t4 is ignored.
    if (rd8(rdram, kStageByte) == kAnyDirectionArena || u32(ctx->k1) == 0) {
        ctx->t1 = u32(ctx->a2) & 0xFFu;
    } else {
        uint32_t t1 = u32(ctx->t4) + (u32(ctx->a2) & 0x1Fu);
        const uint32_t variant = rd8(rdram, kArenaVariant);
        // The fan is turned to suit the arena. In the skew variant the X position decides: at
        // 0x3000 or beyond the angle gains 16, otherwise it loses 64. Other nonzero variants fold
        // it into the half turn 0-127, so a fourth fragment at 144-175 comes back to 16-47.
        if (variant == kSkewVariant) {
            t1 = rd32s(rdram, u32(ctx->t2) + kObjX) >= kSkewEdge ? t1 + 16u : t1 - 64u;
        } else if (variant != 0) {
            t1 &= 0x7Fu;
        }
        ctx->t1 = reg(t1);
    }
launch:
    // The vector (speed, 0) is rotated by the angle in t1, and the call leaves its X part in a3
    // and its Z part in t0.
    ctx->a3 = reg(rd8(rdram, u32(ctx->s2) + kRowSpeed) * 16u);
    ctx->t0 = 0;
    DEDARA_CALL(0x801B4E4E, 0x801BA800, sin_cos_rotate);
    f = u32(ctx->t7);
    wr16(rdram, f + kObjVelocityX, u32(ctx->a3));
    wr16(rdram, f + kObjVelocityZ, u32(ctx->t0));
    // The count drops before a signed test, so a starting count of 0 becomes -1 and still yields
    // exactly one fragment.
    ctx->k1 = reg(u32(ctx->k1) - 1u);
    ctx->t4 = reg(u32(ctx->t4) + kFanStep);
    if (static_cast<int32_t>(u32(ctx->k1)) > 0) goto next;
    ctx->ra = rd32s(rdram, u32(ctx->sp));
    ctx->sp = ctx->sp + 8;
}

void debris_spawn_three(uint8_t* rdram, DedaraContext* ctx) { debris_spawn_from(rdram, ctx, 0x801B4E14, Start::Three); }
void debris_spawn_angle0(uint8_t* rdram, DedaraContext* ctx) {
    debris_spawn_from(rdram, ctx, 0x801B4E18, Start::Angle0);
}
// The caller supplies the count in k1 and the first angle in t4, besides the table in k0, the
// height offset in s3 and the source object in fp.
void debris_spawn(uint8_t* rdram, DedaraContext* ctx) { debris_spawn_from(rdram, ctx, 0x801B4E1C, Start::Spawn); }
void debris_spawn_next(uint8_t* rdram, DedaraContext* ctx) { debris_spawn_from(rdram, ctx, 0x801B4E24, Start::Next); }
// Needs the column in s2, the fragment in t7, the angle in t1 and the count in k1. Only the
// velocity is set for that fragment; any further ones go through the whole loop.
void debris_spawn_launch(uint8_t* rdram, DedaraContext* ctx) {
    debris_spawn_from(rdram, ctx, 0x801B4F7C, Start::Launch);
}

// The effect spawner's record entry, returning to this routine's caller.
void effect_spawn_saving_return(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5040, 0x801B5042);
    // debris_fly loads ra just before calling here, and that is the value stored.
    wr32(rdram, kHitListEnd, u32(ctx->ra));
    DEDARA_CALL(0x801B5042, 0x801BA208, effect_spawn_entry_801BA208);
}

// Used for each step in the stop arena. The velocity is overwritten every time, so gravity applied
// by debris_step never builds up, and the lifetime is not touched: the fragment ends when its
// script word becomes 0.
void debris_stop_and_play(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5050, 0x801B5052, 0x801B505A, 0x801B5062, 0x801B506A);
    wr32(rdram, u32(ctx->fp) + kObjVerticalVelocity, u32(ctx->a1));
    // A word write: it clears the 16-bit gravity and the half after it.
    wr32(rdram, u32(ctx->fp) + kObjGravity, 0);
    DEDARA_CALL(0x801B5052, 0x801B28FC, object_move_step_signed);
    ctx->ra = reg(0x801B505Au + 8u);
    DEDARA_CALL(0x801B505A, 0x801BCA80, anim_script_run);
    if (rd32(rdram, u32(ctx->fp) + kObjScript) == 0) {
        DEDARA_CALL(0x801B5062, 0x801B2F2C, object_remove_done);
        return;
    }
    DEDARA_CALL(0x801B506A, 0x801B524C, debris_draw_order_done);
}

// Gravity comes first, then one path is taken by stage and height. The floor is height 0, and a
// fragment exactly on it still flies. a1 carries the next routine's input: a velocity for the stop
// and the bounce, a height for the flight.
void debris_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5078, 0x801B507A, 0x801B5082, 0x801B508A, 0x801B5092, 0x801B509A);
    DEDARA_CALL(0x801B507A, 0x801B65F0, object_apply_gravity);
    if (rd8(rdram, kStageByte) == kStopArena) {
        ctx->a1 = kStopSpeed;
        DEDARA_CALL(0x801B5082, 0x801B5050, debris_stop_and_play);
        return;
    }
    ctx->a1 = rd32s(rdram, u32(ctx->fp) + kObjHeight);
    if (ctx->a1 >= 0) {
        DEDARA_CALL(0x801B508A, 0x801B51D4, debris_fly);
        return;
    }
    if (rd8(rdram, kStageByte) == kCrumbleArena) {
        DEDARA_CALL(0x801B5092, 0x801B5174, debris_bounce_from_velocity);
        return;
    }
    ctx->a1 = rd32s(rdram, u32(ctx->fp) + kObjVerticalVelocity);
    DEDARA_CALL(0x801B509A, 0x801B5178, debris_bounce);
}

void debris_bounce_from_velocity(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5174, 0x801B5176);
    ctx->a1 = rd32s(rdram, u32(ctx->fp) + kObjVerticalVelocity);
    DEDARA_CALL(0x801B5176, 0x801B5178, debris_bounce);
}

// Takes the vertical velocity in a1 and returns half of it upwards plus 64: -300 becomes 64 + 150
// = 214. The horizontal velocity is kept, and the facing changes sign.
void debris_bounce(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5178, 0x801B517A, 0x801B5182);
    uint32_t o, variant;
    o = u32(ctx->fp);
    ctx->a0 = rd32s(rdram, o + kObjDebrisLifeDrop);
    wr32(rdram, o + kObjVerticalVelocity, kBounceLift - static_cast<uint32_t>(static_cast<int32_t>(u32(ctx->a1)) >> 1));
    wr8(rdram, o + kObjFacing, 0u - rd8(rdram, o + kObjFacing));
    variant = rd8(rdram, kArenaVariant);
    // A drop of 0 marks the first contact. It has to be read before the write below, which would
    // otherwise silence the voice; arena variant 0 plays none.
    if (ctx->a0 == 0 && variant != 0) {
        ctx->a0 = variant == kLoudVariant ? kLoudVoice : kPlainVoice;
        DEDARA_CALL(0x801B517A, 0x801B2714, voice_request_checked);
    }
    o = u32(ctx->fp);
    // From here on the lifetime runs down, starting with the debris_fly call of this same step.
    wr32(rdram, o + kObjDebrisLifeDrop, kLifetimeDrop);
    wr32(rdram, o + kObjHeight, 0);
    ctx->a1 = 0;
    DEDARA_CALL(0x801B5182, 0x801B51D4, debris_fly);
}

// Expects the height above the floor in a1. Before the first bounce the drop is 0, so the lifetime
// stands still and the fragment cannot expire in the air unless its lifetime was 0 from the start.
void debris_fly(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B51D4, 0x801B51D6, 0x801B51DE, 0x801B51E6, 0x801B51EE, 0x801B51F6, 0x801B51FE);
    uint32_t o, left, drop;
    o = u32(ctx->fp);
    wr32(rdram, o + kObjHeightAboveFloor, u32(ctx->a1));
    left = rd32(rdram, o + kObjDebrisLifetime);
    drop = rd32(rdram, o + kObjDebrisLifeDrop);
    wr32(rdram, o + kObjDebrisLifetime, left - drop);
    if (left == drop) {
        DEDARA_CALL(0x801B51D6, 0x801B2F2C, object_remove_done);
        return;
    }
    DEDARA_CALL(0x801B51DE, 0x801B28FC, object_move_step_signed);
    ctx->ra = reg(0x801B51E6u + 8u);
    DEDARA_CALL(0x801B51E6, 0x801BCA80, anim_script_run);
    o = u32(ctx->fp);
    // Members of a burst skip the trail. s4 already holds the depth here, so the entry that does
    // not reload it is used.
    if (rd8(rdram, o + kObjDebrisBurstCount) != 0) {
        ctx->s4 = rd32s(rdram, o + kObjDepth);
        DEDARA_CALL(0x801B51EE, 0x801B5250, debris_draw_order_done_s4);
        return;
    }
    ctx->a0 = reg(kEffectList);
    ctx->s5 = reg(kEffectListEnd);
    ctx->s6 = reg(kTrailRecord);
    ctx->t2 = rd32s(rdram, o + kObjX);
    ctx->t3 = rd32s(rdram, o + kObjZ);
    ctx->t4 = rd32s(rdram, o + kObjHeight);
    ctx->t5 = kTrailLook;
    ctx->t1 = 0;
    ctx->t9 = 0;
    ctx->k0 = 0;
    ctx->k1 = rd8(rdram, kTrailRecord + 6);
    // This overwrites s4, which is why the trail path finishes through debris_draw_order_done,
    // where the depth is loaded again.
    ctx->s4 = rd8(rdram, kTrailRecord + 3);
    ctx->t6 = reg(kEffectDrawBytes);
    ctx->t7 = kEffectDrawAlt;
    ctx->ra = reg(0x801B51F6u + 8u);
    DEDARA_CALL(0x801B51F6, 0x801B5040, effect_spawn_saving_return);
    DEDARA_CALL(0x801B51FE, 0x801B524C, debris_draw_order_done);
}

void debris_draw_order_done(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B524C, 0x801B524E);
    ctx->s4 = rd32s(rdram, u32(ctx->fp) + kObjDepth);
    DEDARA_CALL(0x801B524E, 0x801B5250, debris_draw_order_done_s4);
}

// Expects the depth in s4 and picks the list position that draw_order_move reads from t8. Depth is
// tested first, so a fragment at 4224 or beyond goes to position 1 even if it would also meet the
// back-edge test.
void debris_draw_order_done_s4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B5250, 0x801B5252, 0x801B525A);
    uint32_t o;
    o = u32(ctx->fp);
    if (static_cast<int32_t>(u32(ctx->s4)) >= kFarDepth) {
        ctx->t8 = kFarPosition;
    } else if (rd8(rdram, kArenaVariant) == kSkewVariant && rd8(rdram, o + kObjDebrisBurstCount) == 0 &&
               rd32(rdram, o + kObjZ) >= kBackEdge) {
        // Reached only by a lone fragment in the skew variant. The Z test is unsigned, so a
        // negative Z passes it too.
        ctx->t8 = kBackPosition;
    } else {
        ctx->t8 = kNearPosition;
    }
    DEDARA_CALL(0x801B5252, 0x801BC52C, draw_order_move);
    DEDARA_CALL(0x801B525A, 0x801AFD7C, object_state_done);
}

// Each address repeats the one its function hands to its prologue, or passes as own in the spawn
// entries.
DEDARA_REGISTER(kSectionFight, 0x801B4E14, dedara::kSizeToNext, debris_spawn_three);
DEDARA_REGISTER(kSectionFight, 0x801B4E18, dedara::kSizeToNext, debris_spawn_angle0);
DEDARA_REGISTER(kSectionFight, 0x801B4E1C, dedara::kSizeToNext, debris_spawn);
DEDARA_REGISTER(kSectionFight, 0x801B4E24, dedara::kSizeToNext, debris_spawn_next);
DEDARA_REGISTER(kSectionFight, 0x801B4F7C, dedara::kSizeToNext, debris_spawn_launch);
DEDARA_REGISTER(kSectionFight, 0x801B5040, dedara::kSizeToNext, effect_spawn_saving_return);
DEDARA_REGISTER(kSectionFight, 0x801B5050, dedara::kSizeToNext, debris_stop_and_play);
DEDARA_REGISTER(kSectionFight, 0x801B5078, dedara::kSizeToNext, debris_step);
DEDARA_REGISTER(kSectionFight, 0x801B5174, dedara::kSizeToNext, debris_bounce_from_velocity);
DEDARA_REGISTER(kSectionFight, 0x801B5178, dedara::kSizeToNext, debris_bounce);
DEDARA_REGISTER(kSectionFight, 0x801B51D4, dedara::kSizeToNext, debris_fly);
DEDARA_REGISTER(kSectionFight, 0x801B524C, dedara::kSizeToNext, debris_draw_order_done);
DEDARA_REGISTER(kSectionFight, 0x801B5250, dedara::kSizeToNext, debris_draw_order_done_s4);

}  // namespace bmk::translated
