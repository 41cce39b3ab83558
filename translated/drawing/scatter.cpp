// The triangle scatter of a breaking model: one offset per triangle from the position of
// its first vertex plus random jitter, and the move of every triangle by its offset.
#include <cstdint>

#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/unpackers.h"
#include "translated/math/random.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// random_offsets_fill's frame: the group and record cursors, the end and the offsets
// made so far, kept across the random draws.
namespace fill_frame {
constexpr int64_t kFrame = 0x28;
constexpr int64_t kGroup = 0x10, kRecord = 0x14, kEnd = 0x18, kDx = 0x1C, kDy = 0x20;
}  // namespace fill_frame

constexpr uint32_t kGroupSize = 48u;  // three 16-byte vertices
constexpr uint32_t kRecordSize = 6u;

// One component: the first vertex's coordinate over `scatter_divisor`, shifted, plus the
// jitter of the random value in v0.
uint32_t scatter_component(const uint8_t* rdram, const DedaraContext* ctx, uint32_t coordinate, int shift,
                           uint32_t zero_check) {
    using namespace fill_frame;
    const int32_t d = static_cast<int32_t>(rd8(rdram, kScatterDivisor));
    if (d == 0) dedara::do_break(zero_check);
    const int32_t v = rd16s(rdram, frame_rd(rdram, ctx, kGroup) + coordinate) / d;
    return static_cast<uint32_t>((v >> shift) + static_cast<int32_t>(u32(ctx->v0) & 15u) - 8) & 0xFFFFu;
}

}  // namespace

void func_800300B8(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800300B8);
    (void)rdram;
    (void)ctx;
}

void random_offsets_fill(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800300C0, 0x800300C2, 0x800300CA, 0x800300D2);
    using namespace fill_frame;
    if (static_cast<int32_t>(ctx->a2) <= 0) return;
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kGroup, u32(ctx->a0));
    frame_wr(rdram, ctx, kRecord, u32(ctx->a1));
    frame_wr(rdram, ctx, kEnd, u32(ctx->a0) + 16u * u32(ctx->a2));
group_next:
    DEDARA_CALL(0x800300C2, 0x80032F20, random_quadratic);
    frame_wr(rdram, ctx, kDx, scatter_component(rdram, ctx, 0, 3, 0x8003012Cu));
    DEDARA_CALL(0x800300CA, 0x80032F20, random_quadratic);
    frame_wr(rdram, ctx, kDy, scatter_component(rdram, ctx, 2, 4, 0x8003017Cu));
    DEDARA_CALL(0x800300D2, 0x80032F20, random_quadratic);
    {
        const uint32_t dz = scatter_component(rdram, ctx, 4, 3, 0x800301C0u);
        const uint32_t record = frame_rd(rdram, ctx, kRecord);
        wr16(rdram, record, frame_rd(rdram, ctx, kDx));
        wr16(rdram, record + 2, frame_rd(rdram, ctx, kDy));
        wr16(rdram, record + 4, dz);
        frame_wr(rdram, ctx, kRecord, record + kRecordSize);
        frame_wr(rdram, ctx, kGroup, frame_rd(rdram, ctx, kGroup) + kGroupSize);
    }
    if (frame_rd(rdram, ctx, kGroup) < frame_rd(rdram, ctx, kEnd)) goto group_next;
    ctx->sp += kFrame;
}

void func_8003021C(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003021C);
    if (static_cast<int32_t>(ctx->a2) <= 0) return;
    uint32_t group = u32(ctx->a0);
    uint32_t record = u32(ctx->a1);
    const uint32_t end = record + 2u * u32(ctx->a2);
    do {
        for (uint32_t v = 0; v < 3; ++v) {
            for (uint32_t k = 0; k < 3; ++k) {
                const uint32_t at = group + 16 * v + 2 * k;
                wr16(rdram, at, rd16(rdram, at) + rd16(rdram, record + 2 * k));
            }
        }
        record += kRecordSize;
        group += kGroupSize;
    } while (record < end);
}

DEDARA_REGISTER(kSectionResident, 0x800300B8, dedara::kSizeToNext, func_800300B8);
DEDARA_REGISTER(kSectionResident, 0x800300C0, dedara::kSizeToNext, random_offsets_fill);
DEDARA_REGISTER(kSectionResident, 0x8003021C, dedara::kSizeToNext, func_8003021C);

}  // namespace bmk::translated
