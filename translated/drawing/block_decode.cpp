// Arithmetic-coded scene blocks: the start state of the adaptive byte model, the decoder's
// first sixteen bits, and the two unpackers (a plain block with its length in the header,
// and a delta and run-length stage that nothing calls).
//
// A block's length comes from the block itself; the bytes it unpacks stop at the end of
// console RAM, so a length that runs past it writes nothing outside RAM.
#include "dedara/kit.h"
#include "effects_kit.h"
#include "translated/drawing/effects.h"
#include "translated/math/bitreader.h"
#include "translated/math/math_ram.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace drawing;
using namespace math_ram;

namespace {

constexpr uint32_t kSlots = 258u;
constexpr uint32_t kStartTotal = 257u;
constexpr uint32_t kStartBits = 16u;
constexpr uint32_t kHighStart = 0xFFFFu;

constexpr int64_t kFrame = 0x28;
constexpr int64_t kDest = 0x10;
constexpr int64_t kLeft = 0x14;
constexpr int64_t kPrev = 0x18;
constexpr int64_t kWritten = 0x1C;
constexpr int64_t kWanted = 0x20;
constexpr int64_t kRun = 0x24;

// Bytes from `dest` to the end of console RAM (the cached view the scene set-ups write
// through); none for an address outside it.
constexpr uint32_t kRamStart = 0x80000000u;
uint32_t room_in_ram(uint32_t dest) {
    return dest - kRamStart < dedara::kConsoleRamSize ? dedara::kConsoleRamSize - (dest - kRamStart) : 0u;
}

void decode_args(DedaraContext* ctx) {
    ctx->a0 = reg(kArithCumTree);
    ctx->a1 = reg(kArithFreq);
    ctx->a2 = reg(kArithIndexToChar);
    ctx->a3 = reg(kArithCharToIndex);
}

}  // namespace

void arith_decoder_start(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A070, 0x8002A072);
    ctx->sp -= kFrame;
    wr32(rdram, kArithValue, 0);
    frame_wr(rdram, ctx, kLeft, kStartBits);
    while (frame_rd(rdram, ctx, kLeft) != 0) {
        DEDARA_CALL(0x8002A072, 0x8003262C, bitreader_read_bit);
        wr32(rdram, kArithValue, 2u * rd32(rdram, kArithValue) + u32(ctx->v0));
        frame_wr(rdram, ctx, kLeft, frame_rd(rdram, ctx, kLeft) - 1);
    }
    wr32(rdram, kArithLow, 0);
    wr32(rdram, kArithHigh, kHighStart);
    ctx->sp += kFrame;
}

void arith_model_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A0E4);
    (void)ctx;
    for (uint32_t c = 0; c < 256; ++c) {
        wr8(rdram, kArithIndexToChar + c + 1, c);
        wr32(rdram, kArithCharToIndex + 4 * c, c + 1);
    }
    for (uint32_t s = 0; s < kSlots; ++s) {
        wr32(rdram, kArithFreq + 4 * s, 1);
        const uint32_t low8 = s & 0xFFu;
        wr32(rdram, kArithCumTree + 4 * s, low8 == 0 ? 256u : (low8 & (0u - low8)));
    }
    wr32(rdram, kArithCumTree, kStartTotal);
    wr32(rdram, kArithFreq, 0);
}

void bitstream_delta_rle_decode(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A190, 0x8002A192, 0x8002A19A, 0x8002A1A2, 0x8002A1AA, 0x8002A1B2);
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kDest, u32(ctx->a1));
    frame_wr(rdram, ctx, kWanted, u32(ctx->a2));
    frame_wr(rdram, ctx, kPrev, 0);
    frame_wr(rdram, ctx, kWritten, 0);
    frame_wr(rdram, ctx, kRun, u32(ctx->a0));
    DEDARA_CALL(0x8002A192, 0x8002A0E4, arith_model_init);
    ctx->a0 = reg(frame_rd(rdram, ctx, kRun));
    DEDARA_CALL(0x8002A19A, 0x800325F0, bitreader_init);
    DEDARA_CALL(0x8002A1A2, 0x8002A070, arith_decoder_start);
    while (static_cast<int32_t>(frame_rd(rdram, ctx, kWritten)) < static_cast<int32_t>(frame_rd(rdram, ctx, kWanted))) {
        decode_args(ctx);
        DEDARA_CALL(0x8002A1AA, 0x80032688, bitstream_decode);
        if (u32(ctx->v0) != 0) {
            const uint32_t prev = frame_rd(rdram, ctx, kPrev) - u32(ctx->v0);
            frame_wr(rdram, ctx, kPrev, prev);
            const uint32_t dest = frame_rd(rdram, ctx, kDest);
            wr8(rdram, dest, prev);
            frame_wr(rdram, ctx, kDest, dest + 1);
            frame_wr(rdram, ctx, kWritten, frame_rd(rdram, ctx, kWritten) + 1);
            continue;
        }
        // An escape: the next byte is a run of the previous value, written whole.
        decode_args(ctx);
        DEDARA_CALL(0x8002A1B2, 0x80032688, bitstream_decode);
        {
            const uint32_t run = u32(ctx->v0) + 1;
            const uint32_t prev = frame_rd(rdram, ctx, kPrev);
            const uint32_t dest = frame_rd(rdram, ctx, kDest);
            for (uint32_t k = 0; k < run; ++k) wr8(rdram, dest + k, prev);
            frame_wr(rdram, ctx, kDest, dest + run);
            frame_wr(rdram, ctx, kWritten, frame_rd(rdram, ctx, kWritten) + run);
        }
    }
    ctx->sp += kFrame;
}

void bitstream_block_decode(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A29C, 0x8002A29E, 0x8002A2A6, 0x8002A2AE, 0x8002A2B6);
    ctx->sp -= kFrame;
    {
        const uint32_t block = u32(ctx->a0);
        const uint32_t dest = u32(ctx->a1);
        uint32_t n = 0;
        for (uint32_t k = 4; k < 8; ++k) n = (n << 8) | rd8(rdram, block + k);
        frame_wr(rdram, ctx, kRun, block);
        frame_wr(rdram, ctx, kDest, dest);
        // At most the bytes left in console RAM behind the destination.
        const uint32_t wanted = static_cast<int32_t>(n) > 0 ? n : 0u;
        const uint32_t room = room_in_ram(dest);
        frame_wr(rdram, ctx, kLeft, wanted < room ? wanted : room);
    }
    DEDARA_CALL(0x8002A29E, 0x8002A0E4, arith_model_init);
    ctx->a0 = reg(frame_rd(rdram, ctx, kRun) + 8u);
    DEDARA_CALL(0x8002A2A6, 0x800325F0, bitreader_init);
    DEDARA_CALL(0x8002A2AE, 0x8002A070, arith_decoder_start);
    while (frame_rd(rdram, ctx, kLeft) != 0) {
        decode_args(ctx);
        DEDARA_CALL(0x8002A2B6, 0x80032688, bitstream_decode);
        {
            const uint32_t dest = frame_rd(rdram, ctx, kDest);
            wr8(rdram, dest, u32(ctx->v0));
            frame_wr(rdram, ctx, kDest, dest + 1);
            frame_wr(rdram, ctx, kLeft, frame_rd(rdram, ctx, kLeft) - 1);
        }
    }
    ctx->sp += kFrame;
}

DEDARA_REGISTER(kSectionResident, 0x8002A070, dedara::kSizeToNext, arith_decoder_start);
DEDARA_REGISTER(kSectionResident, 0x8002A0E4, dedara::kSizeToNext, arith_model_init);
DEDARA_REGISTER(kSectionResident, 0x8002A190, dedara::kSizeToNext, bitstream_delta_rle_decode);
DEDARA_REGISTER(kSectionResident, 0x8002A29C, dedara::kSizeToNext, bitstream_block_decode);

}  // namespace bmk::translated
