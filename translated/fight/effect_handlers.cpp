// The handlers of the effect pass, one routine with an entry per kind group: records that
// home in on the opponent, flip-book records, the particle family (falling, bouncing on
// the floor, damped), ballistic records and records circling their owner. Each ends at
// effect_handler_done; a record is freed by clearing its 28 bytes. The floor test under a
// record is a routine of its own.
#include "fight_kit.h"
#include "translated/fight/effects.h"

namespace bmk::translated {

using namespace fight;
using namespace effects_ram;

namespace {

// `effect_entry` fields.
constexpr uint32_t kEfKind = 0u;
// The same bytes mean different things by kind, so a record must only reach the handler of its own
// kind: the lifetime countdown would change the owner of an orbiting record.
constexpr uint32_t kEfLife = 1u;          // owner of kinds 3-6 and 16
constexpr uint32_t kEfLevel = 2u;         // signed, kinds 3-6
constexpr uint32_t kEfVariant = 3u;
constexpr uint32_t kEfX = 4u;
// Second byte of the big-endian X word, that is bits 16-23: it changes once per 65536 units of X.
constexpr uint32_t kEfXFrameByte = 5u;
constexpr uint32_t kEfDepth = 8u;
constexpr uint32_t kEfHeight = 12u;
constexpr uint32_t kEfHeightFrameByte = 13u;
// As a word for kinds 3-6 it also covers the gravity half at 18.
constexpr uint32_t kEfVelocity = 16u;     // half; base height word of kinds 3-6
constexpr uint32_t kEfGravity = 18u;
// As a half it also covers the byte at 21, which kinds 3-6 use as the radius.
constexpr uint32_t kEfVelocityX = 20u;    // half; phase byte of kinds 3-6
constexpr uint32_t kEfRadius = 21u;
constexpr uint32_t kEfVelocityZ = 22u;
constexpr uint32_t kEfFrame = 24u;
constexpr uint32_t kEfFrameStep = 26u;

// `fight_object` fields of an orbit's owner.
using fight_ram::kObjFlags;
using fight_ram::kObjTypeByte;
using fight_ram::kObjOrbitGrow;
using fight_ram::kObjEffectCounter;
using fight_ram::kExtChangeCounter;  // `player_ext` byte: 71 or more ends the homing records
constexpr uint32_t kHomingStop = 71u;

// Words are big-endian, so the low byte of the counter is at +3 and its low half at +2.
constexpr uint32_t kFrameCounterLowByte = kFightFrameCounter + 3u;
constexpr uint32_t kFrameCounterLowHalf = kFightFrameCounter + 2u;
// So far down that the below-floor test practically never succeeds, and a particle off the strip
// keeps falling until its lifetime ends.
constexpr int32_t kNoFloor = -16777216;
constexpr int32_t kFreeBelow = -262144;
constexpr uint32_t kStageDeepFloor = 17u;
constexpr uint32_t kStageNarrowFloor = 15u;
constexpr int32_t kStage17DepthLimit = 0x42000;
constexpr int32_t kKind11Clamp = -288;
constexpr int32_t kRebound = 385;
constexpr uint32_t kBounceLife = 12u;
constexpr int32_t kDampBound = 64;
constexpr uint32_t kOrbitRaise = 0x1800u;
constexpr uint32_t kOrbitLowRaise = 0x1000u;
constexpr uint32_t kOrbitFadeRaise = 0x7F00u;

enum class Entry { Homing, Flipbook, Cycle64, Cycle40, PositionFrame, Particle, Ballistic, Orbit };

// Clears the kind byte along with the rest.
void free_record(uint8_t* rdram, uint32_t e) {
    for (uint32_t off = 0; off < kEffectEntrySize; off += 4) wr32(rdram, e + off, 0);
}

// Counts the lifetime byte down; false when it was 0 (the record is to be freed).
bool lifetime_step(uint8_t* rdram, uint32_t e) {
    const uint32_t life = rd8(rdram, e + kEfLife);
    if (life == 0) return false;
    wr8(rdram, e + kEfLife, life - 1u);
    return true;
}

// One subtraction is enough while the stored frame is below the wrap: 62 + 2 with a wrap of 64
// gives 0.
void frame_wrap(uint8_t* rdram, uint32_t e, uint32_t step, uint32_t wrap) {
    uint32_t n = rd8(rdram, e + kEfFrame) + step;
    if (n >= wrap) n -= wrap;
    wr8(rdram, e + kEfFrame, n);
}

// One axis of a homing record: position word, velocity half, the target's position.
void homing_axis(uint8_t* rdram, uint32_t e, uint32_t pos, uint32_t vel, uint32_t target, int32_t limit) {
    const uint32_t p = rd32(rdram, e + pos);
    const uint32_t d = p - rd32(rdram, target);
    // Bit 27 serves as the sign of the distance, which holds while the two are less than 2^27
    // apart. At 1000 with a target of 5000 the difference is negative, the bit is set and the pull
    // is +64.
    const int32_t a = (d & (1u << 27)) != 0 ? 64 : -64;
    const int32_t v = rd16s(rdram, e + vel);
    const int32_t nv = v + a;
    // A step past the limit is dropped, not clamped. With a limit of 1024, 960 goes to 1024 and
    // then stays until the pull reverses; the record overshoots its target and swings back.
    if (nv >= -limit && nv <= limit) wr16(rdram, e + vel, static_cast<uint32_t>(nv));
    // Moves by the old velocity, so a change takes effect on the next pass.
    wr32(rdram, e + pos, p + static_cast<uint32_t>(v));
}

}  // namespace

static void effect_handlers_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Entry entry) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x801B5BA8, 0x801B5BAA, 0x801B5BB2, 0x801B5BBA, 0,
        0x801B5CC0, 0x801B5BAA, 0x801B5BB2, 0x801B5BBA, 0,
        0x801B5CE4, 0x801B5BAA, 0x801B5BB2, 0x801B5BBA, 0,
        0x801B5CF0, 0x801B5BAA, 0x801B5BB2, 0x801B5BBA, 0,
        0x801B5CFC, 0x801B5BAA, 0x801B5BB2, 0x801B5BBA, 0,
        0x801B5D10, 0x801B5BAA, 0x801B5BB2, 0x801B5BBA, 0,
        0x801B5E90, 0x801B5BB2, 0x801B5BBA, 0,
        0x801B5F04, 0x801B5BB2, 0x801B5BBA, 0,
    };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x801B5BAA, 0x801B5BB2, 0x801B5BBA);
    // The four particle entries differ only in how they advance the frame byte, then share one
    // body.
    switch (entry) {
        case Entry::Homing: goto homing;
        case Entry::Flipbook: goto flipbook;
        case Entry::Cycle64:
            frame_wrap(rdram, u32(ctx->fp), 2, 64);
            goto particle_body;
        case Entry::Cycle40:
            frame_wrap(rdram, u32(ctx->fp), 1, 40);
            goto particle_body;
        case Entry::PositionFrame: {
            const uint32_t e = u32(ctx->fp);
            // Picks frame 0, 4, 8 or 12 from the place alone: X of 0x50000 and height of 0x30000
            // give 5 + 3 = 8.
            wr8(rdram, e + kEfFrame, (rd8(rdram, e + kEfXFrameByte) + rd8(rdram, e + kEfHeightFrameByte)) & 12u);
            goto particle_body;
        }
        case Entry::Particle:
            frame_wrap(rdram, u32(ctx->fp), 1, 255);
            goto particle_body;
        case Entry::Ballistic: goto ballistic;
        case Entry::Orbit: goto orbit;
    }

homing: {
    const uint32_t e = u32(ctx->fp);
    // Either player's counter is enough to end the record, whoever owns it.
    if (rd8(rdram, ext_address(0) + kExtChangeCounter) >= kHomingStop ||
        rd8(rdram, ext_address(1) + kExtChangeCounter) >= kHomingStop)
        goto free;
    // Steps back from slot 1 by the owner number, so owner 0 chases slot 1 and owner 1 chases slot
    // 0. No other owner value is valid.
    const uint32_t target = slot_address(1) - kFightObjectStride * rd8(rdram, e + kEfLife);
    // The speed limit comes from the record's address: 1024, 1536, 2048 or 2560. Records are 28
    // bytes apart, so four neighbours get four different limits and do not move as one clump.
    const int32_t limit = static_cast<int32_t>(1024u + 512u * ((e >> 2) & 3u));
    homing_axis(rdram, e, kEfHeight, kEfVelocity, target + kObjHeight, limit);
    homing_axis(rdram, e, kEfX, kEfVelocityX, target + kObjX, limit);
    homing_axis(rdram, e, kEfDepth, kEfVelocityZ, target + kObjZ, limit);
    goto done;
}

flipbook: {
    const uint32_t e = u32(ctx->fp);
    if (!lifetime_step(rdram, e)) goto free;
    wr8(rdram, e + kEfFrame, rd8(rdram, e + kEfFrame) + rd8(rdram, e + kEfFrameStep));
    goto done;
}

particle_body: {
    const uint32_t e = u32(ctx->fp);
    const uint32_t kind = u32(ctx->k0);
    if (!lifetime_step(rdram, e)) goto free;
    const int32_t v = rd16s(rdram, e + kEfVelocity);
    const int32_t nv = v - rd16s(rdram, e + kEfGravity);
    // Kind 11 keeps its last stored velocity once the next would pass -288, though the height
    // still moves by the new value. With -280 and a gravity of 20 it stays at -280 and falls 300
    // per pass.
    if (!(kind == 11 && nv < kKind11Clamp)) wr16(rdram, e + kEfVelocity, static_cast<uint32_t>(nv));
    wr32(rdram, e + kEfHeight, rd32(rdram, e + kEfHeight) + static_cast<uint32_t>(nv));
    // Kinds from 9 up skip the floor and fall through it.
    if (kind >= 9) goto particle_move;
}
    DEDARA_CALL(0x801B5BAA, 0x801B66ECu, effect_floor_level);
    {
        const uint32_t e = u32(ctx->fp);
        const int32_t floor = static_cast<int32_t>(u32(ctx->a2));
        const int32_t height = rd32s(rdram, e + kEfHeight);
        if (static_cast<int32_t>(static_cast<uint32_t>(height) - static_cast<uint32_t>(floor)) >= 0) goto particle_move;
        // Only reached below the floor. A record this deep is freed instead of being lifted back
        // up to it.
        if (height < kFreeBelow) goto free;
        wr32(rdram, e + kEfHeight, static_cast<uint32_t>(floor));
        wr16(rdram, e + kEfVelocityX, static_cast<uint32_t>(rd16s(rdram, e + kEfVelocityX) >> 1));
        wr16(rdram, e + kEfVelocityZ, static_cast<uint32_t>(rd16s(rdram, e + kEfVelocityZ) >> 1));
        // Half the falling speed comes back upwards: -600 gives 300.
        const int32_t r = (0 - rd16s(rdram, e + kEfVelocity)) >> 1;
        // A weak rebound means the particle is settling, so its remaining life is cut to 12; a
        // shorter life is left alone. Impacts of -770 or faster rebound with 385 or more and keep
        // theirs.
        if (r < kRebound && rd8(rdram, e + kEfLife) >= kBounceLife) wr8(rdram, e + kEfLife, kBounceLife);
        wr16(rdram, e + kEfVelocity, static_cast<uint32_t>(r));
    }
particle_move: {
    const uint32_t e = u32(ctx->fp);
    const uint32_t kind = u32(ctx->k0);
    wr32(rdram, e + kEfX, rd32(rdram, e + kEfX) + static_cast<uint32_t>(rd16s(rdram, e + kEfVelocityX)));
    int32_t nd = static_cast<int32_t>(rd32(rdram, e + kEfDepth) + static_cast<uint32_t>(rd16s(rdram, e + kEfVelocityZ)));
    // For kinds 1 and 2 on this stage, depth is held at 0x42000 or more while the sequence count
    // is 0.
    if ((kind == 1 || kind == 2) && rd16(rdram, kSequenceCount) == 0 && rd8(rdram, kStageByte) == kStageDeepFloor &&
        nd <= kStage17DepthLimit)
        nd = kStage17DepthLimit;
    wr32(rdram, e + kEfDepth, static_cast<uint32_t>(nd));
    if (kind >= 10) {
        const int32_t vx = rd16s(rdram, e + kEfVelocityX);
        // Only the X velocity is tested, but both lose 1/32: 640 becomes 620. Once X is slow, Z
        // keeps its speed as well.
        if (vx >= kDampBound || vx < -kDampBound) {
            const int32_t vz = rd16s(rdram, e + kEfVelocityZ);
            wr16(rdram, e + kEfVelocityX, static_cast<uint32_t>(vx - (vx >> 5)));
            wr16(rdram, e + kEfVelocityZ, static_cast<uint32_t>(vz - (vz >> 5)));
        }
    }
    goto done;
}

// Like the particle body but with no floor, clamp or damping, and it does not look at the kind in
// k0.
ballistic: {
    const uint32_t e = u32(ctx->fp);
    frame_wrap(rdram, e, 1, 255);
    if (!lifetime_step(rdram, e)) goto free;
    const int32_t nv = rd16s(rdram, e + kEfVelocity) - rd16s(rdram, e + kEfGravity);
    wr16(rdram, e + kEfVelocity, static_cast<uint32_t>(nv));
    wr32(rdram, e + kEfHeight, rd32(rdram, e + kEfHeight) + static_cast<uint32_t>(nv));
    wr32(rdram, e + kEfX, rd32(rdram, e + kEfX) + static_cast<uint32_t>(rd16s(rdram, e + kEfVelocityX)));
    wr32(rdram, e + kEfDepth, rd32(rdram, e + kEfDepth) + static_cast<uint32_t>(rd16s(rdram, e + kEfVelocityZ)));
    goto done;
}

orbit: {
    const uint32_t e = u32(ctx->fp);
    const uint32_t o = slot_address(rd8(rdram, e + kEfLife));
    wr8(rdram, e + kEfFrame, (rd8(rdram, e + kEfFrame) - 1u) & 63u);
    wr8(rdram, e + kEfVariant, rd8(rdram, o + kObjTypeByte) | 0x80u);
    // A negative level means the record is fading out; bit 7 is the mark.
    int32_t level = rd8s(rdram, e + kEfLevel);
    const bool was_fading = level < 0;
    int32_t radius = static_cast<int32_t>(rd8(rdram, e + kEfRadius));
    const uint32_t owner_level = rd8(rdram, o + kObjEffectCounter);
    if (was_fading) {
        radius -= 1;
        if (radius < 0) goto free;
        wr8(rdram, e + kEfRadius, static_cast<uint32_t>(radius));
    } else if (rd8(rdram, o + kObjOrbitGrow) != 0) {
        // While the owner's grow byte is set the radius climbs by 5, then hovers between 192 and
        // 197.
        radius = radius < 193 ? radius + 5 : radius - 1;
        wr8(rdram, e + kEfRadius, static_cast<uint32_t>(radius));
    } else {
        // When the owner's counter falls below this record's level, the record starts to fade.
        // was_fading was taken earlier, so the shrinking and the faster spin begin on the next
        // pass.
        if (level > static_cast<int32_t>(owner_level)) {
            level = static_cast<int32_t>(static_cast<int8_t>(static_cast<uint8_t>(level | 0x80)));
            wr8(rdram, e + kEfLevel, static_cast<uint32_t>(level));
        }
        // Pulls the circle in by 4 a pass until the radius rests between 29 and 32.
        if (radius >= 33) {
            radius -= 4;
            wr8(rdram, e + kEfRadius, static_cast<uint32_t>(radius));
        }
    }
    const uint32_t step = was_fading ? 20u : 3u;
    uint32_t f = rd8(rdram, kFrameCounterLowByte);
    if (owner_level >= 6) f = (2u * f) & 0xFFu;
    // The inverted counter makes the angle run backwards: at counts 10 and 11 with step 3 the low
    // byte is 223, then 220. The byte wraps without a jump, since 256 steps are a whole number of
    // turns.
    const uint32_t spin = step * (f ^ 0xFFu);
    uint32_t phase = rd8(rdram, e + kEfVelocityX);
    if (rd8(rdram, e + kEfRadius) < 65 && (static_cast<uint32_t>(level) & 0x80u) == 0) {
        // Rows of 8 bytes by the owner's counter, columns by level from 1: counter 3 and level 2
        // read byte 25. This spaces the records for the number present.
        const uint32_t goal = rd8(rdram, kOrbitPhaseTable - 1u + static_cast<uint32_t>(level) + 8u * owner_level);
        if (goal != phase) {
            // Moves by 2 towards the goal, so a goal an even distance away is met exactly.
            phase = (goal > phase ? phase + 2u : phase - 2u) & 0xFFu;
            wr8(rdram, e + kEfVelocityX, phase);
        }
    }
    ctx->a3 = reg(static_cast<uint32_t>(radius) * 256u);
    ctx->t0 = 0;
    ctx->t1 = reg((spin + phase) & 0xFFu);
}
    DEDARA_CALL(0x801B5BB2, 0x801BA800u, sin_cos_rotate);
    {
        // Owner and phase are read again from the record, since the block before the rotation has
        // ended.
        const uint32_t e = u32(ctx->fp);
        const uint32_t o = slot_address(rd8(rdram, e + kEfLife));
        const uint32_t phase = rd8(rdram, e + kEfVelocityX);
        wr32(rdram, e + kEfX, rd32(rdram, o + kObjX) + u32(ctx->a3));
        wr32(rdram, e + kEfDepth, rd32(rdram, o + kObjZ) + u32(ctx->t0));
        uint32_t h = rd32(rdram, o + kObjHeight) + kOrbitRaise;
        if (rd8s(rdram, e + kEfLevel) < 0) {
            h += kOrbitFadeRaise;
        } else if ((rd8(rdram, o + kObjFlags) & 1u) == 0) {
            h += kOrbitLowRaise;
        }
        const uint32_t base = rd32(rdram, e + kEfVelocity);
        // Closes an eighth of the gap per pass, so the height glides after the owner: from 0
        // towards 0x2800 the first step is 1280.
        const uint32_t nb = base + static_cast<uint32_t>(static_cast<int32_t>(h - base) >> 3);
        wr32(rdram, e + kEfVelocity, nb);
        const uint32_t u = ((rd16(rdram, kFrameCounterLowHalf) >> 1) + phase) & 0xFFu;
        // A triangle wave from 0 up to 4064 and back. The counter is halved, so one swing takes
        // 512 counts, and the phase keeps the records from bobbing together.
        const uint32_t bob = u < 128 ? 32u * u : 32u * (255u - u);
        wr32(rdram, e + kEfHeight, nb + bob);
        goto done;
    }

// Falls through to done, so a freed record also ends in effect_handler_done.
free:
    free_record(rdram, u32(ctx->fp));
done:
    DEDARA_CALL(0x801B5BBA, 0x801AFEBCu, effect_handler_done);
}

void effect_homing(uint8_t* rdram, DedaraContext* ctx) { effect_handlers_from(rdram, ctx, 0x801B5BA8, Entry::Homing); }
void effect_flipbook(uint8_t* rdram, DedaraContext* ctx) {
    effect_handlers_from(rdram, ctx, 0x801B5CC0, Entry::Flipbook);
}
// This and the three particle entries below need the kind in k0 as well as the record in fp.
void effect_particle_cycle64(uint8_t* rdram, DedaraContext* ctx) {
    effect_handlers_from(rdram, ctx, 0x801B5CE4, Entry::Cycle64);
}
void effect_particle_cycle40(uint8_t* rdram, DedaraContext* ctx) {
    effect_handlers_from(rdram, ctx, 0x801B5CF0, Entry::Cycle40);
}
void effect_particle_position_frame(uint8_t* rdram, DedaraContext* ctx) {
    effect_handlers_from(rdram, ctx, 0x801B5CFC, Entry::PositionFrame);
}
void effect_particle(uint8_t* rdram, DedaraContext* ctx) {
    effect_handlers_from(rdram, ctx, 0x801B5D10, Entry::Particle);
}
void effect_ballistic(uint8_t* rdram, DedaraContext* ctx) {
    effect_handlers_from(rdram, ctx, 0x801B5E90, Entry::Ballistic);
}
void effect_orbit(uint8_t* rdram, DedaraContext* ctx) { effect_handlers_from(rdram, ctx, 0x801B5F04, Entry::Orbit); }

// fp = an effect record: a2 = the floor height under it (no floor off the arena's strip).
void effect_floor_level(uint8_t* rdram, DedaraContext* ctx) {
    // Works on depth divided by 256. The floor is height 0 except on two stages, where depths off
    // the strip give kNoFloor.
    DEDARA_PROLOGUE(0x801B66EC);
    const uint32_t stage = rd8(rdram, kStageByte);
    const int32_t d = rd32s(rdram, u32(ctx->fp) + kEfDepth) >> 8;
    int32_t floor = 0;
    ctx->t0 = reg(stage);
    if (stage == kStageDeepFloor && d >= 1149) floor = kNoFloor;
    // The strip here is 296 to 359, so a depth of 92160, which is 360 * 256, is already off it.
    if (stage == kStageNarrowFloor && (d < 296 || d >= 360)) floor = kNoFloor;
    ctx->at = 0;
    ctx->a2 = reg(static_cast<uint32_t>(floor));
}

DEDARA_REGISTER(kSectionFight, 0x801B5BA8, dedara::kSizeToNext, effect_homing);
DEDARA_REGISTER(kSectionFight, 0x801B5CC0, dedara::kSizeToNext, effect_flipbook);
DEDARA_REGISTER(kSectionFight, 0x801B5CE4, dedara::kSizeToNext, effect_particle_cycle64);
DEDARA_REGISTER(kSectionFight, 0x801B5CF0, dedara::kSizeToNext, effect_particle_cycle40);
DEDARA_REGISTER(kSectionFight, 0x801B5CFC, dedara::kSizeToNext, effect_particle_position_frame);
DEDARA_REGISTER(kSectionFight, 0x801B5D10, dedara::kSizeToNext, effect_particle);
DEDARA_REGISTER(kSectionFight, 0x801B5E90, dedara::kSizeToNext, effect_ballistic);
DEDARA_REGISTER(kSectionFight, 0x801B5F04, dedara::kSizeToNext, effect_orbit);
DEDARA_REGISTER(kSectionFight, 0x801B66EC, dedara::kSizeToNext, effect_floor_level);

}  // namespace bmk::translated
