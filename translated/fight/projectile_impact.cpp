// The ends of a projectile's frame: the impact (its script from the impact table, the sound,
// a reversal or a burst, and the release of what it owns), the floor impact that prepares
// it, the trail left behind a plain projectile every fourth frame, and the two tails.
#include "fight_kit.h"
#include "projectile.h"
#include "translated/fight/effects.h"
#include "translated/fight/object_helpers.h"

namespace bmk::translated {

using namespace fight;
using namespace projectile;
using effects_ram::kHitListEnd;  // the spawn's return word

namespace {

// `projectile_impact_table`: rows of two 8-byte halves (script, sound, mode); the second
// half serves a projectile without the push flag.
constexpr uint32_t kProjectileImpactTable = 0x801C53E8u;
constexpr uint32_t kImpactRowBytes = 16u;
constexpr uint32_t kImpactHalfBytes = 8u;
constexpr uint32_t kHalfSound = 4u;
constexpr uint32_t kHalfMode = 6u;
constexpr uint32_t kModeBurst = 0u;
constexpr uint32_t kModeReverse = 2u;
constexpr uint32_t kFirstVoice = 4000u;
constexpr uint32_t kOtherPlayerSounds = 2000u;
constexpr uint32_t kClosingRow = 6u;
// Keeps bits 7 to 14, so a strength is rounded down to a multiple of 128 and cannot exceed 32640.
constexpr uint32_t kStrengthMask = 0x7F80u;
constexpr uint32_t kBurstRaise = 1024u;

constexpr uint32_t kFloorSound = 11u;
constexpr uint32_t kFloorStrength = 512u;
constexpr uint32_t kTrailStrength = 896u;
// The counter is a big-endian word, which puts its low byte last.
constexpr uint32_t kFrameCounterLow = kFightFrameCounter + 3u;  // its low byte

// The half of the impact table the projectile uses.
uint32_t impact_half(const uint8_t* rdram, uint32_t o) {
    // The top bit of this byte overrides both the row and the push flag and picks the very first
    // half. Otherwise row 3 without the push flag gives 48 + 8, that is 56 bytes into the table.
    if ((rd8(rdram, o + kObjProjectileImpactFirst) & 0x80u) != 0) return kProjectileImpactTable;
    return kProjectileImpactTable + kImpactRowBytes * rd8(rdram, o + kObjProjectileImpactRow) +
           ((rd8(rdram, o + kObjFlags) & kFlagPush) == 0 ? kImpactHalfBytes : 0u);
}

}  // namespace

// Prepares the registers projectile_impact reads: a quarter of the last displacement in t9 and k0,
// and the strength in s6. A glide of 1000 gives 1512, which the mask there turns into 1408.
void projectile_floor_impact(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3970, 0x801B3972, 0x801B397A);
    ctx->a0 = kFloorSound;
    DEDARA_CALL(0x801B3972, 0x801B2818, fight_sound_request);
    ctx->t9 = rd32s(rdram, kLastDisplacementX) >> 2;
    ctx->k0 = rd32s(rdram, kLastDisplacementZ) >> 2;
    ctx->s6 = reg(rd16(rdram, u32(ctx->fp) + kObjDecayScale) + kFloorStrength);
    DEDARA_CALL(0x801B397A, 0x801B3998, projectile_impact);
}

// Callers must set s6, t9 and k0 beforehand, as the burst is spawned with them still in place. The
// routine ends either by removing the object or by releasing its references and attack entries and
// leaving its script to play on.
void projectile_impact(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3998, 0x801B399A, 0x801B39A2, 0x801B39AA, 0x801B39B2, 0x801B39BA, 0x801B39C2);
    ctx->s6 = reg(u32(ctx->s6) & kStrengthMask);
    // A landing projectile keeps its present script and makes no sound or burst; it only goes
    // through the release.
    if (rd8(rdram, u32(ctx->fp) + kObjProjectilePhase) == kPhaseLanding) goto release;
    {
        // The impact script starts with the next run of the script.
        const uint32_t o = u32(ctx->fp);
        const uint32_t half = impact_half(rdram, o);
        wr32(rdram, o + kObjFrameTimer, 0);
        wr32(rdram, o + kObjScript, rd32(rdram, half));
        uint32_t n = rd16(rdram, half + kHalfSound);
        if (n == 0) goto mode;
        // Sounds below 4000 have a second set 2000 higher for owner 0, so 150 becomes 2150.
        // Numbers from 4000 up are the same for both players, and 0 means silence.
        if (rd8(rdram, o + kObjOwner) == 0 && n < kFirstVoice) n += kOtherPlayerSounds;
        ctx->a0 = reg(n);
    }
    DEDARA_CALL(0x801B399A, 0x801B2818, fight_sound_request);
mode: {
    const uint32_t o = u32(ctx->fp);
    // Looked up afresh because the silent path and the path through the sound call both arrive
    // here. Modes other than 0 and 2 change nothing and go straight to the release.
    const uint32_t mode = rd16(rdram, impact_half(rdram, o) + kHalfMode);
    if (mode == kModeReverse) {
        wr16(rdram, o + kObjVelocityX, 0u - rd16(rdram, o + kObjVelocityX));
        wr16(rdram, o + kObjVelocityZ, 0u - rd16(rdram, o + kObjVelocityZ));
        goto release;
    }
    if (mode != kModeBurst) goto release;
    const uint32_t colour = rd8(rdram, o + kObjColour);
    ctx->t2 = reg(rd32(rdram, o + kObjX));
    ctx->t3 = reg(rd32(rdram, o + kObjZ));
    ctx->t4 = reg(rd32(rdram, o + kObjHeight) + kBurstRaise);
    // Multiplying by 257 puts the colour byte in both halves of the halfword: 3 becomes 0x0303.
    // The next value has it in the upper byte alone, 0x0300.
    ctx->t5 = reg(colour * 257u);
    ctx->t0 = reg(colour * 256u);
}
    ctx->ra = reg(0x801B39A2u + 8u);
    DEDARA_CALL(0x801B39A2, 0x801BA1B8, effect_spawn);
release:
    // A table entry with a zero script means there is nothing to play, so the object goes at once.
    // The closing row is also cut short when the fight is closing.
    if (rd32(rdram, u32(ctx->fp) + kObjScript) == 0 ||
        (rd8(rdram, u32(ctx->fp) + kObjProjectileImpactRow) == kClosingRow && fight_closing(rdram))) {
        DEDARA_CALL(0x801B39AA, 0x801B2F1C, object_remove_with_attacks);
        return;
    }
    // Clears the upper two flag bits, the same pair that projectile_flight_step sets when it marks
    // a projectile.
    wr8(rdram, u32(ctx->fp) + kObjFlags, rd8(rdram, u32(ctx->fp) + kObjFlags) & 0x3Fu);
    DEDARA_CALL(0x801B39B2, 0x801B5AF8, object_references_release);
    DEDARA_CALL(0x801B39BA, 0x801B5AA8, attack_entries_clear_owner_self);
    DEDARA_CALL(0x801B39C2, 0x801AFD7C, object_state_done);
}

void projectile_trail_step(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3AE0, 0x801B3AE2, 0x801B3AEA, 0x801B3AF2);
    {
        const uint32_t o = u32(ctx->fp);
        // The no-trail byte skips the pair effects too, not just the trail.
        if (rd8(rdram, o + kObjProjectileNoTrail) != 0) goto done;
        // The burst needs type 0, phase 0 and a frame counter divisible by 4; a projectile failing
        // any of these still gets the pair effects.
        if (rd8(rdram, o + kObjProjectileType) != 0 || (rd8(rdram, kFrameCounterLow) & 3u) != 0 || rd8(rdram, o + kObjProjectilePhase) != 0)
            goto pair_effects;
        ctx->t2 = reg(rd32(rdram, o + kObjX));
        ctx->t3 = reg(rd32(rdram, o + kObjZ));
        ctx->t4 = reg(rd32(rdram, o + kObjHeight));
        ctx->t5 = reg(rd8(rdram, o + kObjColour) * 257u);
        ctx->s6 = kTrailStrength;
        // The trail takes the whole displacement of the last move, where the floor impact takes a
        // quarter of it.
        ctx->t9 = rd32s(rdram, kLastDisplacementX);
        ctx->k0 = rd32s(rdram, kLastDisplacementZ);
    }
    // The burst returns into the pair check's tail.
    ctx->ra = reg(0x801B3B50u);
    wr32(rdram, kHitListEnd, 0x801B3B50u);
    DEDARA_CALL(0x801B3AE2, 0x801BA1B8, effect_spawn);
pair_effects:
    DEDARA_CALL(0x801B3AEA, 0x801B3B50, projectile_pair_effects_done);
    return;
done:
    DEDARA_CALL(0x801B3AF2, 0x801AFD7C, object_state_done);
}

// Also entered straight from projectile_height_step after a one-shot move, so it must not rely on
// anything the trail step sets up.
void projectile_pair_effects_done(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3B50, 0x801B3B52, 0x801B3B58);
    ctx->ra = reg(0x801B3B52u + 8u);
    DEDARA_CALL(0x801B3B52, 0x801B9CB0, func_801B9CB0);
    DEDARA_CALL(0x801B3B58, 0x801B3B58, projectile_done);
}

void projectile_done(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B3B58, 0x801B3B5A);
    DEDARA_CALL(0x801B3B5A, 0x801AFD7C, object_state_done);
}

DEDARA_REGISTER(kSectionFight, 0x801B3970, dedara::kSizeToNext, projectile_floor_impact);
DEDARA_REGISTER(kSectionFight, 0x801B3998, dedara::kSizeToNext, projectile_impact);
DEDARA_REGISTER(kSectionFight, 0x801B3AE0, dedara::kSizeToNext, projectile_trail_step);
DEDARA_REGISTER(kSectionFight, 0x801B3B50, dedara::kSizeToNext, projectile_pair_effects_done);
DEDARA_REGISTER(kSectionFight, 0x801B3B58, dedara::kSizeToNext, projectile_done);

}  // namespace bmk::translated
