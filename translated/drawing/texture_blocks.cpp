// The scene set-ups' texture block unpacking: every coded block of a scene into its place
// in game RAM, by the block's method, and the decoder of the halfword copy code.
#include <atomic>
#include <cstdio>

#include "dedara/kit.h"
#include "drawing_kit.h"
#include "translated/drawing/unpackers.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;

namespace {

// scene_blocks_unpack's frame: the three arrays, the count and the block number.
namespace blocks_frame {
constexpr int64_t kFrame = 0x28;
constexpr int64_t kSources = 0x10, kDestinations = 0x14, kDescriptors = 0x18, kCount = 0x1C, kIndex = 0x20;
}  // namespace blocks_frame

constexpr uint32_t kMethodHalfwords = 0u;
constexpr uint32_t kMethodBitstream = 1u;
constexpr uint32_t kSizeMask = 0x1FFFu;
constexpr uint32_t kBitstreamBlockDecode = 0x8002A29Cu;

std::atomic<bool> g_copy_before_block_logged{false};

// The descriptor, source and destination of the current block into a0-a2; the method
// in the result.
uint32_t block_arguments(uint8_t* rdram, DedaraContext* ctx) {
    using namespace blocks_frame;
    const uint32_t i = frame_rd(rdram, ctx, kIndex);
    const uint32_t descriptor = rd16(rdram, frame_rd(rdram, ctx, kDescriptors) + 2 * i);
    ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kSources) + 4 * i));
    ctx->a1 = reg(rd32(rdram, frame_rd(rdram, ctx, kDestinations) + 4 * i));
    ctx->a2 = reg(descriptor & kSizeMask);
    return descriptor >> 13;
}

}  // namespace

void scene_blocks_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002FEC0, 0x8002FEC2, 0x8002FECA);
    using namespace blocks_frame;
    if ((u32(ctx->a3) & 0xFFFFu) == 0) return;
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kSources, u32(ctx->a0));
    frame_wr(rdram, ctx, kDestinations, u32(ctx->a1));
    frame_wr(rdram, ctx, kDescriptors, u32(ctx->a2));
    frame_wr(rdram, ctx, kCount, u32(ctx->a3) & 0xFFFFu);
    frame_wr(rdram, ctx, kIndex, 0);
block_next:
    switch (block_arguments(rdram, ctx)) {
        case kMethodHalfwords: goto halfwords;
        case kMethodBitstream: goto bitstream;
        default: goto block_done;
    }
halfwords:
    DEDARA_CALL(0x8002FEC2, 0x8002FF7C, halfword_block_unpack);
    goto block_done;
bitstream:
    DEDARA_CALL_VRAM(0x8002FECA, kBitstreamBlockDecode);
block_done:
    frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1);
    if (frame_rd(rdram, ctx, kIndex) < frame_rd(rdram, ctx, kCount)) goto block_next;
    ctx->sp += kFrame;
}

void halfword_block_unpack(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002FF7C);
    uint32_t source = u32(ctx->a0);
    const uint32_t destination = u32(ctx->a1);
    const int32_t size = static_cast<int32_t>(ctx->a2);
    int32_t produced = 0;
    if (size <= 0) return;
    do {
        const uint32_t m = rd8(rdram, source);
        if ((m & 1u) == 0) {
            const uint32_t t = rd8(rdram, source + 1);
            const uint32_t value = m << 8 | (t >> 6) << 7 | (t & 0x3Fu);
            dedara::sh(rdram, reg(destination + 2u * static_cast<uint32_t>(produced)), value);
            source += 2;
            produced += 1;
            continue;
        }
        const int32_t count = (m & 0x80u) ? 2 : 1;
        const int32_t distance = static_cast<int32_t>((m >> 1) & 0x3Fu) + 1;
        if (produced < distance) {
            // A copy from before the block's first value: the data is damaged, and what
            // lies before the block is not the block's to copy.
            if (!g_copy_before_block_logged.exchange(true)) {
                std::fprintf(stderr,
                             "[bmk] texture block at %08X: a copy reaches %d values back after %d values; the block "
                             "stops there\n",
                             u32(ctx->a0), distance, produced);
            }
            return;
        }
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t to = destination + 2u * static_cast<uint32_t>(produced + k);
            dedara::sh(rdram, reg(to), rd16(rdram, to - 2u * static_cast<uint32_t>(distance)));
        }
        source += 1;
        produced += count;
    } while (produced < size);
}

DEDARA_REGISTER(kSectionResident, 0x8002FEC0, dedara::kSizeToNext, scene_blocks_unpack);
DEDARA_REGISTER(kSectionResident, 0x8002FF7C, dedara::kSizeToNext, halfword_block_unpack);

}  // namespace bmk::translated
