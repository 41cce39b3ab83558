// Particle bursts of marked fight objects: each object of handler type 21 bursts once,
// with a strength taken from the object and from the fight.
#include "translated/mainloop/particle_bursts.h"

#include "dedara/kit.h"
#include "mainloop_kit.h"
#include "translated/mainloop/callees.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace mainloop;
namespace c = mainloop::callee;

namespace {
#define FRAME(off) (ctx->sp + (off))

constexpr int64_t kFrameSize = 0x38;
constexpr int64_t kSceneX = 0x20;
constexpr int64_t kSceneY = 0x24;
constexpr int64_t kSceneZ = 0x28;
// The current slot's address lives in the frame in game RAM, and the loop reloads it from there
// after each call.
constexpr int64_t kSlot = 0x2C;
constexpr uint32_t kBurstType = 21;

// The fields go to kParticleBurstSpawn in this order: v in a3, then p and q as stack words at
// sp+16 and sp+20.
struct BurstStrength {
    int32_t v;
    int32_t p;
    int32_t q;
};

// Limits the object's strength minus 4096 to 0..4096, then lets the hit-pause count close up to
// 12/26 of the gap to 2731. With strength 4096, no raise and a count of 12, l becomes 0 + 2731 *
// 12 / 26 = 1260, which gives speed 100, p 27 and q 4607.
BurstStrength burst_strength(const uint8_t* rdram, uint32_t slot) {
    uint32_t h = rd16(rdram, slot + kObjBurstStrength);
    if (h == 0) h = rd16(rdram, slot + kObjScale);
    int32_t l = static_cast<int32_t>(h) - 4096;
    if (l < 0) l = 0;
    if (l > 4096) l = 4096;
    if (rd8(rdram, slot + kObjBurstRaise) != 0 && l < 1280) l = 1280;
    int32_t v = static_cast<int32_t>(rd8(rdram, kHitPauseCount));
    if (v > 12) v = 12;
    // The gap is closed only from below, so an l of 2731 or more passes unchanged.
    const int32_t d = 2731 - l;
    if (d > 0) l += (d * v) / 26;
    int32_t p = (30 * l) / 4096 + 18;
    if (p <= 20) p = 21;
    const int32_t q = (6656 * l) / 4096 + 2560;
    // The two branches meet at 1400, where 1400 / 70 + 80 is also 100; the largest l, 4096, gives
    // 138.
    const int32_t speed = l < 1400 ? 100 : l / 70 + 80;
    return {speed, p, q};
}
}  // namespace

void object_bursts_spawn(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80012780, 0x80012810, 0x80012782);
    ctx->sp -= kFrameSize;
    dedara::sw(rdram, FRAME(kSlot), kFightObject);
slot_next:
    {
        const uint32_t slot = dedara::lwu(rdram, FRAME(kSlot));
        if (slot >= kFightObject + kFightObjectStride * kFightObjectCount) goto slots_done;
        // A slot skipped for its stop count keeps kObjBurstDone at 0, so a later call can still
        // burst it.
        if (rd8(rdram, slot + kObjHandler) != kBurstType || rd8(rdram, slot + kObjStopCount) != 0 ||
            rd8(rdram, slot + kObjBurstDone) != 0) {
            goto slot_done;
        }
        ctx->a0 = reg(rd32(rdram, slot + kObjX));
        ctx->a1 = reg(rd32(rdram, slot + kObjZ));
        ctx->a2 = reg(rd32(rdram, slot + kObjHeight));
        ctx->a3 = FRAME(kSceneX);
        dedara::sw(rdram, FRAME(0x10), static_cast<uint64_t>(FRAME(kSceneY)));
        dedara::sw(rdram, FRAME(0x14), static_cast<uint64_t>(FRAME(kSceneZ)));
    }
    DEDARA_CALL_VRAM(0x80012810, c::kPointToScene);
    {
        const BurstStrength s = burst_strength(rdram, dedara::lwu(rdram, FRAME(kSlot)));
        dedara::fpr_s(ctx, 12) = dedara::lwc1(rdram, FRAME(kSceneX));
        dedara::fpr_s(ctx, 14) = dedara::lwc1(rdram, FRAME(kSceneY));
        // The third coordinate goes in a2 as raw float bits, while the first two go in f12 and
        // f14.
        ctx->a2 = dedara::lw(rdram, FRAME(kSceneZ));
        ctx->a3 = s.v;
        dedara::sw(rdram, FRAME(0x10), static_cast<uint32_t>(s.p));
        dedara::sw(rdram, FRAME(0x14), static_cast<uint32_t>(s.q));
    }
    DEDARA_CALL_VRAM(0x80012782, c::kParticleBurstSpawn);
    wr8(rdram, dedara::lwu(rdram, FRAME(kSlot)) + kObjBurstDone, 1);
slot_done:
    dedara::sw(rdram, FRAME(kSlot), dedara::lwu(rdram, FRAME(kSlot)) + kFightObjectStride);
    goto slot_next;
slots_done:
    ctx->sp += kFrameSize;
}

#undef FRAME

DEDARA_REGISTER(kSectionResident, 0x80012780, dedara::kSizeToNext, object_bursts_spawn);

}  // namespace bmk::translated
