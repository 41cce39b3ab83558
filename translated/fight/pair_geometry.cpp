// Where player 2 stands as seen from player 1 in the ground plane: distance, scaled and
// unit direction, and the side flag that flips when the fighters change sides.
#include "fight_kit.h"

namespace bmk::translated {

using namespace fight;

namespace {
constexpr uint32_t kFrameBytes = 0x18u;
constexpr uint32_t kSavedReference = 0x10u;  // address of the reference component
constexpr uint32_t kSavedPrevious = 0x14u;   // its value before the measurement

// Negating as unsigned avoids signed overflow; the lowest int32_t value comes back unchanged and
// still negative.
int32_t abs32(int32_t v) { return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v; }
}  // namespace

void pair_geometry_update(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AF148, 0x801AF14A);
    ctx->sp -= kFrameBytes;
    {
        const int32_t x = rd32s(rdram, kPairDirection);
        const int32_t z = rd32s(rdram, kPairDirection + 4);
        // The larger component of the old direction is watched, the first one on a tie, because
        // its sign is the less easily flipped by a small sideways move. From (200, -50), a turn to
        // (10, 205) keeps the side and one to (-10, 205) swaps it.
        const uint32_t reference = abs32(x) < abs32(z) ? kPairDirection + 4 : kPairDirection;
        dedara::sw(rdram, ctx->sp + kSavedReference, reference);
        // The old value is kept in the frame because the direction words are overwritten before
        // the comparison.
        dedara::sw(rdram, ctx->sp + kSavedPrevious, rd32(rdram, reference));
        ctx->v0 = rd32s(rdram, slot_address(0) + kObjX);
        ctx->v1 = rd32s(rdram, slot_address(0) + kObjZ);
        ctx->a0 = rd32s(rdram, slot_address(1) + kObjX);
        ctx->a1 = rd32s(rdram, slot_address(1) + kObjZ);
    }
    DEDARA_CALL(0x801AF14A, 0x801C251C, planar_distance_direction);
    {
        const uint32_t distance = dedara::fpr_w(ctx, 0);
        // At distance zero there is no direction to store, so only the gate word is cleared and
        // the previous distance and direction remain.
        if (distance != 0) {
            wr32(rdram, kPairDistanceGate, distance);
            wr32(rdram, kPairDistance, distance);
            wr32(rdram, kPairDirection, dedara::fpr_w(ctx, 2));
            wr32(rdram, kPairDirection + 4, dedara::fpr_w(ctx, 4));
            wrf(rdram, kPairDirectionFloats, dedara::fpr_s(ctx, 10));
            wrf(rdram, kPairDirectionFloats + 4, dedara::fpr_s(ctx, 12));
        } else {
            wr32(rdram, kPairDistanceGate, 0);
        }
        const uint32_t reference = dedara::lwu(rdram, ctx->sp + kSavedReference);
        const uint32_t change = dedara::lwu(rdram, ctx->sp + kSavedPrevious) ^ rd32(rdram, reference);
        // The top bit of the XOR is set exactly when the signs differ, with zero counting as
        // positive. The stored change is therefore nonzero, and nothing here clears it again.
        if (static_cast<int32_t>(change) < 0) {
            wr32(rdram, kPairSideSwapped, change);
            wr32(rdram, kPairSide, rd32(rdram, kPairSide) ^ 1u);
        }
    }
    ctx->sp += kFrameBytes;
}

DEDARA_REGISTER(kSectionFight, 0x801AF148, dedara::kSizeToNext, pair_geometry_update);

}  // namespace bmk::translated
