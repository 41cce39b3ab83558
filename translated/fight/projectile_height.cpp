// A projectile's height, once a frame after its travel: the motion step (a steered frame
// ends there), the arena rectangle, the vertical control by its type (a limited life with a
// last hop, the owner's up and down buttons, hovering at a set height), gravity, and the
// floor test that settles it, bounces it or makes it explode.
#include "fight_kit.h"
#include "projectile.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"
#include "translated/fight/object_kinds.h"

namespace bmk::translated {

using namespace fight;
using namespace projectile;
using object_kinds_ram::kArenaBounds;

namespace {


constexpr uint32_t kBoundsArenaVariant = 6u;
constexpr uint32_t kLimitedLife = 1u;
constexpr uint32_t kLastHopGlide = 1664u;
constexpr uint32_t kLastHop = 1024u;
constexpr uint32_t kButtonUp = 0x40u;
constexpr uint32_t kButtonDown = 0x80u;
// As a signed halfword this is -24, the same sign that hovering uses to bring a low projectile
// back up.
constexpr uint32_t kSteerUp = 0xFFE8u;       // -24
constexpr uint32_t kSteerDown = 24u;
// One step of the hover byte is 256 height units, so offsets from -768 to 768, three steps either
// way, count as on target.
constexpr int32_t kHoverBand = 769;
constexpr uint32_t kHoverUp = 192u;
constexpr uint32_t kHoverDown = 0xFF40u;     // -192
constexpr uint32_t kHoverRiseLimit = 640u;
constexpr uint32_t kCharacterThrough = 4u;
constexpr uint32_t kLandingShake = 1024u;

}  // namespace

// Entered from projectile_travel_step. Control must leave through a tail that ends the frame: the
// pair effects, a floor check or the removal. The call order matters, since the bounds test needs
// the moved position and the floor check needs the height after gravity.
void projectile_height_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3714, 0x801B3716, 0x801B371E, 0x801B3726, 0x801B372E, 0x801B3736, 0x801B373E,
                    0x801B3746, 0x801B374E, 0x801B3756, 0x801B375E);
    // The one-shot scale, kept across the step that clears it.
    ctx->t8 = reg(rd16(rdram, u32(ctx->fp) + kObjOneShotScale));
    DEDARA_CALL(0x801B3716, 0x801B28FC, object_move_step_signed);
    // The homing in projectile_travel_step writes this scale as 256 or -256 when it has not caught
    // the opponent. Such a frame gets neither gravity nor a floor test, because homing has already
    // set the height itself.
    if (u32(ctx->t8) != 0) {
        DEDARA_CALL(0x801B371E, 0x801B3B50, projectile_pair_effects_done);
        return;
    }
    // With this byte set the object moves twice in a frame, and the bounds are tested once, on the
    // final position.
    if (rd8(rdram, u32(ctx->fp) + kObjProjectileSecondMove) == 0) goto bounds;
    DEDARA_CALL(0x801B3726, 0x801B28FC, object_move_step_signed);
bounds: {
    const uint32_t o = u32(ctx->fp);
    if (rd8(rdram, kArenaVariant) == kBoundsArenaVariant && rd8(rdram, o + kObjProjectilePhase) == 0) {
        // Each stage has a row of four words: lowest x, highest x, lowest z, highest z. Stage byte
        // 2 reads at +32. The last limit is exclusive, so z equal to it counts as outside while x
        // equal to its own limit is inside.
        const uint32_t row = kArenaBounds + 16u * rd8(rdram, kStageByte);
        const int32_t x = rd32s(rdram, o + kObjX), z = rd32s(rdram, o + kObjZ);
        const bool inside = rd32s(rdram, row) <= x && x <= rd32s(rdram, row + 4) && rd32s(rdram, row + 8) <= z &&
                            z < rd32s(rdram, row + 12);
        // Leaving the rectangle only sets the flag. A later projectile_flight_branch reads it and
        // takes the hit branch instead of the travel step. A projectile with no glide left is not
        // flagged.
        if (!inside && rd16(rdram, o + kObjDecayScale) != 0) wr8(rdram, o + kObjFlags, rd8(rdram, o + kObjFlags) | kFlagHit);
    }
    if (rd8(rdram, o + kObjReactionType) == kLimitedLife) {
        const uint32_t life = rd8(rdram, o + kObjProjectileCountStep);
        // The life shares its byte with the closing count's step in projectile_flight_step. A life
        // of 1 ends here; a life of 0 is stored as 255 and goes on. This type also skips the
        // button control below, so its gravity stays as it was.
        wr8(rdram, o + kObjProjectileCountStep, life - 1u);
        if (life != 1) goto hover;
        // The end of its life: a last hop and a burst.
        wr8(rdram, o + kObjProjectileCountStep, 0);
        wr16(rdram, o + kObjDecayScale, kLastHopGlide);
        wr32(rdram, o + kObjHeight, rd32(rdram, o + kObjHeight) + kLastHop);
        ctx->v1 = ctx->fp;
        goto last_burst;
    }
    if (rd8(rdram, o + kObjProjectileSteered) == 0) {
        wr16(rdram, o + kObjGravity, 0);
    } else {
        // Each player's pad bits lie 4 bytes apart, picked by the owner's number. Up wins when
        // both buttons are held, and with neither held gravity returns to 0.
        const uint32_t held = rd16(rdram, kPadBits + 4u * rd8(rdram, o + kObjOwner));
        wr16(rdram, o + kObjGravity, (held & kButtonUp) != 0 ? kSteerUp : (held & kButtonDown) != 0 ? kSteerDown : 0u);
    }
}
hover: {
    const uint32_t o = u32(ctx->fp);
    if (rd8(rdram, o + kObjProjectileType) != kHoverType) goto fall;
    // The height above the floor is the one stored by an earlier floor check, as this frame's
    // check comes after gravity. A hover byte of 8 aims at 2048: at 1200 the offset is -848 and
    // gravity becomes -192, at 2900 it is 852 and gravity becomes 192.
    const int32_t d = rd32s(rdram, o + kObjHeightAboveFloor) - static_cast<int32_t>(rd8(rdram, o + kObjProjectileHover) * 256u);
    if (d <= -kHoverBand) {
        wr16(rdram, o + kObjGravity, kHoverDown);
    } else if (d >= kHoverBand) {
        wr16(rdram, o + kObjGravity, kHoverUp);
    } else {
        // Inside the band the speed is cleared along with gravity, otherwise the projectile would
        // coast out on the other side.
        wr32(rdram, o + kObjVerticalVelocity, 0);
        wr16(rdram, o + kObjGravity, 0);
    }
    ctx->t1 = kHoverRiseLimit;
}
    DEDARA_CALL(0x801B372E, 0x801B6638, object_apply_gravity_clamped);
    DEDARA_CALL(0x801B3736, 0x801B38D4, projectile_floor_check);
    return;

fall:
    DEDARA_CALL(0x801B373E, 0x801B65F0, object_apply_gravity);
    // Before the marked phase, a projectile from this spawner skips the floor test unless its
    // no-trail byte is set; t0 carries that byte to the routine that chooses.
    if (rd8(rdram, u32(ctx->fp) + kObjProjectilePhase) < kPhaseMarked &&
        rd8(rdram, u32(ctx->fp) + kObjSpawnerHandler) == kCharacterThrough) {
        ctx->t0 = reg(rd8(rdram, u32(ctx->fp) + kObjProjectileNoTrail));
        DEDARA_CALL(0x801B3746, 0x801B3AD8, projectile_floor_check_or_trail);
        return;
    }
    DEDARA_CALL(0x801B374E, 0x801B38D4, projectile_floor_check);
    return;

last_burst:
    // The burst takes its place from s1 and s2 as they stand.
    ctx->ra = reg(0x801B3756u + 8u);
    DEDARA_CALL(0x801B3756, 0x801B9F10, effect_spawn_between);
    DEDARA_CALL(0x801B375E, 0x801B2F1C, object_remove_with_attacks);
}

void projectile_floor_check(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B38D4, 0x801B38D6, 0x801B38DE, 0x801B38E6, 0x801B38EE, 0x801B38F6);
    DEDARA_CALL(0x801B38D6, 0x801B6770, stage_object_effect);
    {
        const uint32_t o = u32(ctx->fp);
        // The difference of the two values left by stage_object_effect is negative once the
        // projectile is below the floor. The a2 value must survive until projectile_floor_contact,
        // which hands it to the bounce.
        const uint32_t d = u32(ctx->a0) - u32(ctx->a2);
        wr32(rdram, o + kObjHeightAboveFloor, d);
        if (static_cast<int32_t>(d) >= 0) goto trail;
        if (rd8(rdram, o + kObjProjectilePhase) == kPhaseLanding) {
            ctx->t3 = reg(d);
            goto settle;
        }
        if (rd8(rdram, o + kObjProjectileNoTrail) != 0 || rd8(rdram, o + kObjProjectileType) == kHoverType) goto grounded;
        ctx->t0 = reg(rd8(rdram, o + kObjReactionType));
    }
    DEDARA_CALL(0x801B38DE, 0x801B3920, projectile_floor_contact);
    return;
trail:
    DEDARA_CALL(0x801B38E6, 0x801B3AE0, projectile_trail_step);
    return;
settle:
    DEDARA_CALL(0x801B38EE, 0x801B3948, projectile_settle_on_floor);
    return;
grounded:
    DEDARA_CALL(0x801B38F6, 0x801B3914, projectile_grounded_trail);
}

// Expects the no-trail byte in t0. When it is zero the stored height above the floor is left as it
// was.
void projectile_floor_check_or_trail(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3AD8, 0x801B3ADA, 0x801B3AE2);
    if (u32(ctx->t0) != 0) {
        DEDARA_CALL(0x801B3ADA, 0x801B38D4, projectile_floor_check);
        return;
    }
    DEDARA_CALL(0x801B3AE2, 0x801B3AE0, projectile_trail_step);
}

void projectile_settle_on_floor(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3948, 0x801B394A);
    {
        const uint32_t o = u32(ctx->fp);
        wr32(rdram, o + kObjDecayScale, 0);  // the glide and its decay
        // t3 is the negative depth below the floor, so subtracting it lifts the object: height
        // 5000 with -300 becomes 5300.
        wr32(rdram, o + kObjHeight, rd32(rdram, o + kObjHeight) - u32(ctx->t3));
        // From the next frame projectile_flight_step sees this phase and takes its closing path,
        // so neither travel nor this landing runs again.
        wr8(rdram, o + kObjProjectilePhase, kPhaseClosing);
        wr16(rdram, kCameraShakeSequence, kLandingShake);
    }
    DEDARA_CALL(0x801B394A, 0x801B3914, projectile_grounded_trail);
}

void projectile_grounded_trail(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3914, 0x801B3916);
    // Only the stored distance is reset; a caller that wants the object itself lifted must do so
    // first, as projectile_settle_on_floor does.
    wr32(rdram, u32(ctx->fp) + kObjHeightAboveFloor, 0);
    DEDARA_CALL(0x801B3916, 0x801B3AE0, projectile_trail_step);
}

void projectile_floor_contact(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3920, 0x801B3922, 0x801B392A, 0x801B3932);
    if (u32(ctx->t0) != kLimitedLife) {
        DEDARA_CALL(0x801B3922, 0x801B3970, projectile_floor_impact);
        return;
    }
    ctx->a0 = ctx->a2;
    DEDARA_CALL(0x801B392A, 0x801B66C4, object_bounce);
    {
        const uint32_t o = u32(ctx->fp);
        // Each bounce halves the glide, for example 1664 to 832 to 416, while any other reaction
        // type goes to the floor impact instead.
        ctx->v1 = reg(rd16(rdram, o + kObjDecayScale) >> 1);
        wr16(rdram, o + kObjDecayScale, u32(ctx->v1));
    }
    DEDARA_CALL(0x801B3932, 0x801B3AE0, projectile_trail_step);
}

DEDARA_REGISTER(kSectionFight, 0x801B3714, dedara::kSizeToNext, projectile_height_step);
DEDARA_REGISTER(kSectionFight, 0x801B38D4, dedara::kSizeToNext, projectile_floor_check);
DEDARA_REGISTER(kSectionFight, 0x801B3914, dedara::kSizeToNext, projectile_grounded_trail);
DEDARA_REGISTER(kSectionFight, 0x801B3920, dedara::kSizeToNext, projectile_floor_contact);
DEDARA_REGISTER(kSectionFight, 0x801B3948, dedara::kSizeToNext, projectile_settle_on_floor);
DEDARA_REGISTER(kSectionFight, 0x801B3AD8, dedara::kSizeToNext, projectile_floor_check_or_trail);

}  // namespace bmk::translated
