// The common end of the fight's sound requests, and the landing ripple of arena 15's floor.
#include "fight_kit.h"
#include "translated/drawing/drawing_ram.h"

namespace bmk::translated {

using namespace fight;
using drawing_ram::kFloorChainPointSize;
using mainloop::kSoundRequestCapacity;
using mainloop::kSoundRequestCount;
using mainloop::kSoundRequestQueue;

namespace {

constexpr uint32_t kRippleArena = 15;
constexpr uint32_t kRippleOrigin = 355497;
constexpr int32_t kFirstSegmentUpTo = 34814;
constexpr uint32_t kSegmentBeyond = 545435;
constexpr uint32_t kSegmentWidth = 11605;
constexpr uint32_t kFirstSegment = 3;
constexpr uint32_t kLastSegment = 46;
constexpr uint32_t kRippleField = 40;

}  // namespace

// a0 = the sound id; only v1 and at change. A drop leaves v1 = the count and at = 0; a push
// leaves v1 = the word after the new entry and at = the queue's address.
void sound_queue_push(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2834);
    const int32_t n = rd32s(rdram, kSoundRequestCount);
    ctx->v1 = n;
    ctx->at = 0;
    if (n >= static_cast<int32_t>(kSoundRequestCapacity)) return;
    ctx->at = reg(kSoundRequestQueue);
    wr32(rdram, kSoundRequestCount, static_cast<uint32_t>(n + 1));
    ctx->v1 = reg(kSoundRequestQueue + 4u * static_cast<uint32_t>(n + 1));
    wr32(rdram, kSoundRequestQueue + 4u * static_cast<uint32_t>(n), u32(ctx->a0));
}

// v1 = a floor record: its +40 float takes f2, its neighbours' take f4.
void store_float_pair(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B28E8);
    const uint32_t record = u32(ctx->v1);
    wrf(rdram, record + kRippleField, dedara::fpr_s(ctx, 2));
    wrf(rdram, record + kFloorChainPointSize + kRippleField, dedara::fpr_s(ctx, 4));
    wrf(rdram, record - kFloorChainPointSize + kRippleField, dedara::fpr_s(ctx, 4));
}

void empty_return_801B28F4(uint8_t* rdram, DedaraContext* ctx) { DEDARA_PROLOGUE(0x801B28F4); }

// fp = the landing fighter.
void arena15_floor_push(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801B2874, 0x801B2876, 0x801B287E);
    dedara::fpr_s(ctx, 2) = rdf(rdram, kFloorRippleValues);
    dedara::fpr_s(ctx, 4) = rdf(rdram, kFloorRippleValues + 4);
    if (rd8(rdram, kStageByte) == kRippleArena) goto ripple;
    DEDARA_CALL(0x801B2876, 0x801B28F4, empty_return_801B28F4);
    return;
ripple:
    {
        const uint32_t x = rd32(rdram, u32(ctx->fp) + kObjX) + kRippleOrigin;
        uint32_t k;
        if (static_cast<int32_t>(x) <= kFirstSegmentUpTo) {
            k = kFirstSegment;
        } else if (x < kSegmentBeyond) {
            k = x / kSegmentWidth;
        } else {
            k = kLastSegment;
        }
        ctx->v1 = reg(kFloorChainPoint + kFloorChainPointSize * k);
    }
    DEDARA_CALL(0x801B287E, 0x801B28E8, store_float_pair);
}

DEDARA_REGISTER(kSectionFight, 0x801B2834, dedara::kSizeToNext, sound_queue_push);
DEDARA_REGISTER(kSectionFight, 0x801B2874, dedara::kSizeToNext, arena15_floor_push);
DEDARA_REGISTER(kSectionFight, 0x801B28E8, dedara::kSizeToNext, store_float_pair);
DEDARA_REGISTER(kSectionFight, 0x801B28F4, dedara::kSizeToNext, empty_return_801B28F4);

}  // namespace bmk::translated
