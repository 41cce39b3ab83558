// Three small phases of the fight frame: the falling particles, the fighters' places in
// the drawing order, and the planar distance and direction between two points.
#include <cmath>

#include "fight_kit.h"

namespace bmk::translated {

using namespace fight;
namespace c = fight_callee;

namespace {

constexpr uint32_t kParticleBytes = 12u;
constexpr uint32_t kCycleStart = 120u;
constexpr uint32_t kCycleMask = 0x7FFu;
constexpr uint32_t kHalfCycle = 1024u;
constexpr uint32_t kRampFrames = 512u;
constexpr uint32_t kLastRow = 235u;
// Multiplying by this puts 2k in the upper halfword and k in the lower one, so one random number
// sets both parts of a particle's step.
constexpr uint32_t kStepFactor = 0x20001u;

// falling_particles_update's frame: the loop's state, kept across game_random.
constexpr uint32_t kParticleFrameBytes = 0x28u;
// These offsets are relative to the lowered stack pointer, and the last word ends exactly at the
// frame's size.
constexpr uint32_t kSlotIndex = 0x10u;
constexpr uint32_t kSlotCount = 0x14u;
constexpr uint32_t kSlotBase = 0x18u;
constexpr uint32_t kSlotSpread = 0x1Cu;
constexpr uint32_t kSlotSub = 0x20u;
constexpr uint32_t kSlotShift = 0x24u;

constexpr uint32_t kDrawOrderLength = 40u;
constexpr uint32_t kFighterFrontLimit = 16u;
constexpr uint32_t kFighterTarget = 15u;

uint32_t frame_word(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return dedara::lwu(rdram, ctx->sp + off); }
void set_frame_word(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) { dedara::sw(rdram, ctx->sp + off, v); }
uint32_t particle(const uint8_t* rdram, const DedaraContext* ctx) {
    return kFallingParticle + kParticleBytes * frame_word(rdram, ctx, kSlotIndex);
}

}  // namespace

// A particle is one packed word, row in the upper halfword and column in the lower, each with 8
// fraction bits, followed by a step word in the same layout. One addition therefore moves both.
void falling_particles_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C22B0, 0x801C22B2);
    // This exit keeps the old particle count; the later ones leave it at 0.
    if (rd8(rdram, kMoveListFullView) != 0) return;
    wr8(rdram, kFallingParticleCount, 0);
    if (rd8(rdram, kParticleStop) != 0) return;
    ctx->sp -= kParticleFrameBytes;
    {
        // Particles fall for 1024 counts of every 2048, starting at count 120. Earlier counts wrap
        // to phases from 1928 up and land in the idle half.
        const uint32_t phase = (rd16(rdram, kFightFrameCounter + 2) - kCycleStart) & kCycleMask;
        if (phase >= kHalfCycle) {
            ctx->sp += kParticleFrameBytes;
            return;
        }
        // Mirrors the second half of the ramp, so the number rises and then falls: phase 512 gives
        // 511 and phase 1023 gives 0.
        const uint32_t v = phase < kRampFrames ? phase : phase ^ 0x3FFu;
        uint32_t n = v < 199u ? v + 1u : kFallingParticleMax;
        uint32_t base = v < 199u ? 448u : 576u;
        uint32_t spread = 511u;
        uint32_t sub = 168u;
        const uint32_t stage = rd8(rdram, kStageByte);
        // Outside stages 13 and 14 there are about half as many particles, with smaller steps.
        // Phase 900 gives v = 123 and n = 124, which becomes 63 here.
        if (stage != 13 && stage != 14) {
            n = (n >> 1) + 1u;
            base = 192u;
            spread = 255u;
            sub = 256u;
        }
        wr8(rdram, kFallingParticleCount, n);
        set_frame_word(rdram, ctx, kSlotIndex, 0);
        set_frame_word(rdram, ctx, kSlotCount, n);
        set_frame_word(rdram, ctx, kSlotBase, base);
        set_frame_word(rdram, ctx, kSlotSpread, spread);
        set_frame_word(rdram, ctx, kSlotSub, sub);
        // Scales the shift by 160/256 with its sign kept, so 256 becomes 160. It is subtracted
        // from every particle's position.
        set_frame_word(rdram, ctx, kSlotShift, static_cast<uint32_t>(static_cast<int32_t>(rd32(rdram, kParticleShift) * 160u) >> 8));
    }
next_particle:
    // Records beyond the current count are not touched, so they resume from their last position
    // when the count grows again.
    if (frame_word(rdram, ctx, kSlotIndex) >= frame_word(rdram, ctx, kSlotCount)) goto done;
    {
        const uint32_t record = particle(rdram, ctx);
        const uint32_t p = rd32(rdram, record);
        // A zero word marks an empty slot, which goes straight to the spawn below.
        if (p != 0) {
            const uint32_t moved = p + rd32(rdram, record + 4) - frame_word(rdram, ctx, kSlotShift);
            // The top byte is the row. A particle at row 235 or beyond, or one that wrapped above
            // row 0, falls through and is spawned again.
            if ((moved >> 24) < kLastRow) {
                wr32(rdram, record, moved);
                goto particle_done;
            }
        }
    }
    DEDARA_CALL_VRAM(0x801C22B2, c::kGameRandom);
    {
        // The record address is derived again from the index in the frame, since the call lies in
        // between. The random number arrives in a2.
        const uint32_t record = particle(rdram, ctx);
        const uint32_t r = u32(ctx->a2);
        const uint32_t k = (r & frame_word(rdram, ctx, kSlotSpread)) + frame_word(rdram, ctx, kSlotBase);
        // With k = 448 and 168 subtracted the step is 0x03800118: 3.5 rows down and about 1.09
        // columns across. When k is below the subtracted value, the lower half borrows from the
        // row half.
        wr32(rdram, record + 4, k * kStepFactor - frame_word(rdram, ctx, kSlotSub));
        // Starts at row 0 in a random column. Column 0 gives a zero word, so that slot counts as
        // empty and is drawn again on the next update.
        wr32(rdram, record, r & 0xFF00u);
    }
particle_done:
    set_frame_word(rdram, ctx, kSlotIndex, frame_word(rdram, ctx, kSlotIndex) + 1u);
    goto next_particle;
done:
    ctx->sp += kParticleFrameBytes;
}

// List entries 0 and 1 are the fighters; larger values are other things and only change place when
// a fighter is swapped with them.
void draw_order_player_sort(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C240C);
    const int32_t da = rd32s(rdram, slot_address(0) + kObjDepth);
    const int32_t db = rd32s(rdram, slot_address(1) + kObjDepth);
    wr8(rdram, kDrawOrderSwapFlag, 0);
    const uint32_t diff = static_cast<uint32_t>(da) - static_cast<uint32_t>(db);
    const uint32_t magnitude = static_cast<int32_t>(diff) < 0 ? 0u - diff : diff;
    // The depths must differ by at least 1/32 of their sum before the order may change, which
    // stops near-equal fighters from flickering. Depths 1000 and 1040 give a margin of 63 and stay
    // as they are; 1000 and 1100 give 65 and are compared.
    const uint32_t margin = (static_cast<uint32_t>(da) + static_cast<uint32_t>(db)) >> 5;
    if (static_cast<int32_t>(magnitude - margin) >= 0) {
        // The fighter with the larger depth belongs first in the list. Checking the first fighter
        // entry is enough, as the other follows from it.
        const uint32_t front = da < db ? 1u : 0u;
        for (uint32_t p = 0; p < kDrawOrderLength; ++p) {
            const uint32_t e = rd8(rdram, kDrawOrderList + p);
            if (e > 1) continue;
            if (e != front) wr8(rdram, kDrawOrderSwapFlag, 1);
            break;
        }
    }
    // Runs from the end towards the start so that a fighter moved to position 15 or 14 is met
    // again there. The swap flag is applied on that later visit, once per fighter.
    for (uint32_t p = kDrawOrderLength; p-- > 0;) {
        const uint32_t e = rd8(rdram, kDrawOrderList + p);
        if (e > 1) continue;
        if (p > kFighterFrontLimit) {
            // Position 14 is the fallback when 15 already holds a fighter: fighters at 25 and 20
            // end up at 15 and 14. The displaced entry takes the fighter's old place.
            const uint32_t target = rd8(rdram, kDrawOrderList + kFighterTarget) <= 1 ? kFighterTarget - 1 : kFighterTarget;
            wr8(rdram, kDrawOrderList + p, rd8(rdram, kDrawOrderList + target));
            wr8(rdram, kDrawOrderList + target, e);
        } else {
            // The exclusive or with a flag of 1 turns 0 into 1 and 1 into 0; a flag of 0 writes
            // the entry back unchanged.
            wr8(rdram, kDrawOrderList + p, e ^ rd8(rdram, kDrawOrderSwapFlag));
        }
    }
    (void)ctx;
}

// Takes the first point in v0 and v1 and the second in a0 and a1, as signed integers. They become
// floats before subtraction, so the difference cannot overflow, though large coordinates are
// rounded.
void planar_distance_direction(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801C251C);
    const float ax = static_cast<float>(static_cast<int32_t>(ctx->v0));
    const float az = static_cast<float>(static_cast<int32_t>(ctx->v1));
    const float bx = static_cast<float>(static_cast<int32_t>(ctx->a0));
    const float bz = static_cast<float>(static_cast<int32_t>(ctx->a1));
    const float dx = bx - ax;
    const float dz = bz - az;
    const float dz2 = dz * dz;
    const float dx2 = dx * dx;
    const float d = std::sqrt(dz2 + dx2);
    // Points too close together report distance 0 and leave the direction registers as they were,
    // so a caller must test the distance first. With a positive minimum this also avoids dividing
    // by zero.
    if (rdf(rdram, kMinimumDistance) > d) {
        dedara::fpr_w(ctx, 0) = 0;
        return;
    }
    const float ux = dx / d;
    const float uz = dz / d;
    const float factor = rdf(rdram, kDirectionScale);
    const float sx = factor * ux;
    const float sz = factor * uz;
    // The unit direction stays in floats, while distance and scaled direction are converted to
    // integers. From (0, 0) to (3, 4) the distance is 5 and the direction 0.6 and 0.8; a scale of
    // 100 would give 60 and 80.
    dedara::fpr_s(ctx, 10) = ux;
    dedara::fpr_s(ctx, 12) = uz;
    dedara::fpr_w(ctx, 0) = static_cast<uint32_t>(dedara::cvt_w_s(ctx, d));
    dedara::fpr_w(ctx, 2) = static_cast<uint32_t>(dedara::cvt_w_s(ctx, sx));
    dedara::fpr_w(ctx, 4) = static_cast<uint32_t>(dedara::cvt_w_s(ctx, sz));
}

DEDARA_REGISTER(kSectionFight, 0x801C22B0, dedara::kSizeToNext, falling_particles_update);
DEDARA_REGISTER(kSectionFight, 0x801C240C, dedara::kSizeToNext, draw_order_player_sort);
DEDARA_REGISTER(kSectionFight, 0x801C251C, dedara::kSizeToNext, planar_distance_direction);

}  // namespace bmk::translated
