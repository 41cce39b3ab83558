// The moving floor of arena 15: a chain of 40 points whose heights hang on springs between
// neighbours, with five fixed anchors at each end. The set-up at fight start, and the
// frame's three relaxation passes followed by the load of the fighters standing on it.
// Single precision throughout, each operation in the game's order.
#include <cmath>
#include <cstdlib>

#include "fight_kit.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/fight/effects.h"

namespace bmk::translated {

using namespace fight;
using drawing_ram::kFloorChainPoints;
using drawing_ram::kFloorChainPointSize;

namespace {

// `floor_chain_point` fields (floats).
constexpr uint32_t kPtX = 0u;
constexpr uint32_t kPtHeight = 4u;
constexpr uint32_t kPtSpeed = 12u;
constexpr uint32_t kPtWeight = 16u;
// Positions frozen at the start of each relaxation pass. Springs are measured from these copies,
// so a height already changed for one point cannot leak into its neighbour's force within the same
// pass.
constexpr uint32_t kPtSnapX = 20u;
constexpr uint32_t kPtSnapHeight = 24u;
constexpr uint32_t kPtRest = 28u;
constexpr uint32_t kPtStiffness = 32u;
constexpr uint32_t kPtLoad = 36u;
constexpr uint32_t kPtPush = 40u;
constexpr uint32_t kPtCurve = 44u;

// Indices 0 to 39 move. The anchors take -5 to -1 and 40 to 44, so records also lie below the base
// address of the table.
constexpr int32_t kMovingPoints = 40;
constexpr int32_t kAnchors = 5;
constexpr uint32_t kChainStage = 15u;
constexpr uint32_t kPasses = 3u;
constexpr int32_t kLoadSpacing = 11605;
constexpr int32_t kLoadOrigin = -291499;
constexpr float kLoadShare = 13.0f;
constexpr float kPositionUnit = 65536.0f;
constexpr float kCurveStart = 3.0f;
using fight_ram::kObjHeightAboveFloor;

// Fight overlay constants (floats).
constexpr uint32_t kChainFirstX = 0x801C45A0u;
constexpr uint32_t kChainSpacing = 0x801C45A8u;
constexpr uint32_t kChainLoadReach = 0x801C45B0u;
constexpr uint32_t kChainRestLength = 0x801C45B4u;
constexpr uint32_t kChainTimeStep = 0x801C45CCu;
constexpr uint32_t kChainWeight = 0x801C45D0u;
constexpr uint32_t kChainDamping = 0x801C45E4u;
constexpr uint32_t kChainStiffness = 0x801C45E8u;
constexpr uint32_t kChainCurveStep = 0x801C45F0u;
constexpr uint32_t kChainCurveChange = 0x801C45F4u;
constexpr uint32_t kChainStartHeight = 0x801C4600u;

// A negative k is valid: the cast and the product wrap modulo 2^32, so point(-1) is the record
// just below the base.
uint32_t point(int32_t k) { return kFloorChainPoints + kFloorChainPointSize * static_cast<uint32_t>(k); }

// Shared by moving points and anchors. Height and curve are left to the caller, and speed, push,
// load and the snapshots are not touched.
void fill_common(uint8_t* rdram, uint32_t p, float x) {
    wrf(rdram, p + kPtX, x);
    wrf(rdram, p + kPtRest, rdf(rdram, kChainRestLength));
    wrf(rdram, p + kPtWeight, rdf(rdram, kChainWeight));
    wrf(rdram, p + kPtStiffness, rdf(rdram, kChainStiffness));
}

// The spring force on point k from neighbour n, added to f: the chain only pulls.
float pull(const uint8_t* rdram, int32_t k, int32_t n, float f) {
    // Only the height part of the spring force is returned, since points never move along x. With
    // a rest length of 2, dx 3, dy 4 and stiffness 10, d is 5, the stretch 1.5, the tension 15 and
    // the slope 0.8, which adds 12.
    const uint32_t p = point(k), q = point(n);
    const float dx = rdf(rdram, q + kPtSnapX) - rdf(rdram, p + kPtSnapX);
    const float dy = rdf(rdram, q + kPtSnapHeight) - rdf(rdram, p + kPtSnapHeight);
    const float dx2 = dx * dx;
    const float dy2 = dy * dy;
    const float d = std::sqrt(dx2 + dy2);
    const float rest = rdf(rdram, p + kPtRest);
    // A slack link adds nothing. Past this line d is at least the rest length, so a positive rest
    // length also keeps the division by d away from zero.
    if (rest > d) return f;
    const float stretch = (d - rest) / rest;
    const float t = stretch * rdf(rdram, p + kPtStiffness);
    const float slope = dy / d;
    const float term = slope * t;
    return term + f;
}

}  // namespace

void stage_effect_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA8F8, 0x801BA9EC);
    {
        float x = rdf(rdram, kChainFirstX);
        float c = rdf(rdram, kChainCurveStep);
        float s = kCurveStart;
        const float spacing = rdf(rdram, kChainSpacing);
        const float change = rdf(rdram, kChainCurveChange);
        const float start = rdf(rdram, kChainStartHeight);
        for (int32_t k = 0; k < kMovingPoints; ++k) {
            const uint32_t p = point(k);
            // The step shrinks before it is used, so the curve falls by a smaller amount at each
            // point. With a step of 0.5 and a change of 0.1 the first curves are 3.0, 2.6 and 2.3.
            c = c - change;
            fill_common(rdram, p, x);
            wrf(rdram, p + kPtCurve, s);
            wrf(rdram, p + kPtHeight, start);
            x = x + spacing;
            s = s - c;
        }
        // The left side starts again from the first x, while x already stands one spacing past
        // point 39 and simply carries on for the right side.
        float xl = rdf(rdram, kChainFirstX);
        for (int32_t j = 0; j < kAnchors; ++j) {
            xl = xl - spacing;
            // One anchor on each side per turn, working outwards: 40 and -1, then 41 and -2, up to
            // 44 and -5. Their curve field takes the start height instead of a value from the
            // falling series.
            for (const int32_t k : {kMovingPoints + j, -1 - j}) {
                const uint32_t p = point(k);
                wrf(rdram, p + kPtHeight, start);
                wrf(rdram, p + kPtCurve, start);
                fill_common(rdram, p, k < 0 ? xl : x);
            }
            x = x + spacing;
        }
    }
    DEDARA_CALL(0x801BA9EC, 0x801BA9ECu, empty_return_801BA9EC);
}

// Does nothing itself; the set-up and both exits of the update end by calling it.
void empty_return_801BA9EC(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA9EC);
    (void)rdram;
    (void)ctx;
}

void stage_effect_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801BA9F4, 0x801BA9F6, 0x801BA9FE);
    // On any other stage the chain's records stay untouched.
    if (rd8(rdram, kStageByte) != kChainStage) {
        DEDARA_CALL(0x801BA9F6, 0x801BA9ECu, empty_return_801BA9EC);
        return;
    }
    {
        const float time_step = rdf(rdram, kChainTimeStep);
        const float damping = rdf(rdram, kChainDamping);
        for (uint32_t pass = 0; pass < kPasses; ++pass) {
            // The range takes in one anchor at each end because point 0 reads -1 and point 39
            // reads 40. All snapshots must be complete before the first force is computed.
            for (int32_t k = -1; k <= kMovingPoints; ++k) {
                const uint32_t p = point(k);
                wr32(rdram, p + kPtSnapX, rd32(rdram, p + kPtX));
                wr32(rdram, p + kPtSnapHeight, rd32(rdram, p + kPtHeight));
                wrf(rdram, p + kPtLoad, 0.0f);
            }
            for (int32_t k = 0; k < kMovingPoints; ++k) {
                const uint32_t p = point(k);
                float f = 0.0f;
                f = pull(rdram, k, k + 1, f);
                f = pull(rdram, k, k - 1, f);
                // Push acts downwards and is cleared at once, so it counts in the first of the
                // three passes only.
                f = f - rdf(rdram, p + kPtPush);
                wrf(rdram, p + kPtPush, 0.0f);
                const float weight = rdf(rdram, p + kPtWeight);
                const float per_weight = f / weight;
                // Weight is both the divisor of the force and the constant downward pull. With
                // weight 2 and force 6 the acceleration is 3 - 2 = 1; a point is in balance when
                // the force equals the weight squared.
                const float a = per_weight - weight;
                const float step = a * time_step;
                // The speed is updated and damped before it moves the point, so this pass's force
                // already affects this pass's height. Damping removes a fraction: 0.1 turns a
                // speed of 2 into 1.8.
                float v = step + rdf(rdram, p + kPtSpeed);
                const float loss = damping * v;
                v = v - loss;
                wrf(rdram, p + kPtSpeed, v);
                const float move = v * time_step;
                wrf(rdram, p + kPtHeight, rdf(rdram, p + kPtHeight) + move);
            }
        }
        // Loads are worked out once, after the last pass, because each pass zeroes them. The
        // passes do not read them; their outside force is the push field.
        const float reach = rdf(rdram, kChainLoadReach);
        for (int32_t k = 0; k < kMovingPoints; ++k) {
            // Each point's place along x in the fighters' integer units, 65536 to one: point 0 is
            // at -291499 and point 39 at 161096. It is computed separately from the float x in the
            // record.
            const uint32_t place = static_cast<uint32_t>(kLoadSpacing * k + kLoadOrigin);
            float load = 0.0f;
            for (uint32_t player = 0; player < 2; ++player) {
                const uint32_t o = slot_address(player);
                // Only a height of exactly zero counts as standing on the floor.
                if (rd32(rdram, o + kObjHeightAboveFloor) != 0) continue;
                const int32_t diff = static_cast<int32_t>(rd32(rdram, o + kObjX) - place);
                const int32_t dist = diff < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(diff)) : diff;
                const float units = static_cast<float>(dist) / kPositionUnit;
                // The load fades linearly with distance. With a reach of 1.8, a fighter 32768
                // units away is at 0.5, leaving 1.3, and adds 0.1. Two fighters in reach add up.
                const float q = reach - units;
                if (q < 0.0f) continue;
                const float share = q / kLoadShare;
                load = load + share;
            }
            // Written even when zero, so a point nobody stands near carries no load.
            wrf(rdram, point(k) + kPtLoad, load);
        }
    }
    DEDARA_CALL(0x801BA9FE, 0x801BA9ECu, empty_return_801BA9EC);
}

DEDARA_REGISTER(kSectionFight, 0x801BA8F8, dedara::kSizeToNext, stage_effect_init);
DEDARA_REGISTER(kSectionFight, 0x801BA9EC, dedara::kSizeToNext, empty_return_801BA9EC);
DEDARA_REGISTER(kSectionFight, 0x801BA9F4, dedara::kSizeToNext, stage_effect_update);

}  // namespace bmk::translated
