// Front-end random helpers: a clock-driven advance of the generator at start-up, and a
// byte array filled with consecutive values 0-9 (cyclic) and shuffled by 50 swaps.
#include "translated/frontend/random_helpers.h"

#include "dedara/kit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/math/random.h"
#include "translated/ram_access.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace frontend;
using namespace ram_access;

namespace {

// Address of a frame word, from the low 32 bits of the emulated stack pointer. It moves with `sp`,
// so it is valid only after the frame is made.
#define FRAME(off) (static_cast<uint32_t>(ctx->sp) + (off))

constexpr int64_t kFrameSize = 0x28;
constexpr uint32_t kArray = 0x10;  // a0
// `random_seed_from_time` uses the same word for its number of draws.
constexpr uint32_t kCount = 0x14;  // a1
constexpr uint32_t kStep = 0x18;   // loop counter
constexpr uint32_t kSavedRa = 0x24;

constexpr uint32_t kValueRange = 10;
constexpr uint32_t kSwaps = 50;

// Remainder of a signed 32-bit division (the generator's results are below 2^30).
uint32_t rem(int64_t value, uint32_t divisor) {
    // The divisor must not be 0, so `swap` needs a positive count.
    return static_cast<uint32_t>(static_cast<int32_t>(value) % static_cast<int32_t>(divisor));
}

void fill(uint8_t* rdram, const DedaraContext* ctx, uint32_t v) {
    const int32_t n = static_cast<int32_t>(rd32(rdram, FRAME(kCount)));
    const uint32_t array = rd32(rdram, FRAME(kArray));
    for (int32_t i = 0; i < n; ++i) {
        wr8(rdram, array + static_cast<uint32_t>(i), v);
        // The test is for equality, so `v` must start below 10. Starting at 8 with a count of 4
        // gives 8, 9, 0, 1; a count of 0 or less writes nothing.
        if (++v == kValueRange) v = 0;
    }
}

void swap(uint8_t* rdram, const DedaraContext* ctx, int64_t r) {
    const uint32_t n = rd32(rdram, FRAME(kCount));
    const uint32_t array = rd32(rdram, FRAME(kArray));
    const uint32_t i = rem(r, n);
    // One position is random and the other walks through the array. With 10 elements the 50 steps
    // visit each position five times as `j`.
    const uint32_t j = rd32(rdram, FRAME(kStep)) % n;
    // Both bytes are read before either is written, so equal positions leave the array unchanged.
    const uint32_t at_j = rd8(rdram, array + j);
    const uint32_t at_i = rd8(rdram, array + i);
    wr8(rdram, array + i, at_j);
    wr8(rdram, array + j, at_i);
}

}  // namespace

void random_permutation_fill(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801AD95C, 0x801AD95E, 0x801AD966);
    ctx->sp -= kFrameSize;
    wr32(rdram, FRAME(kSavedRa), u32(ctx->ra));
    wr32(rdram, FRAME(kArray), u32(ctx->a0));
    wr32(rdram, FRAME(kCount), u32(ctx->a1));
    DEDARA_CALL(0x801AD95E, 0x80032F20, random_quadratic);
    // The first draw picks the starting digit. Swaps only move bytes, so a count of 10 always
    // yields each digit exactly once.
    fill(rdram, ctx, rem(ctx->v0, kValueRange));
    // A count of 0 or less has nothing to shuffle (and would divide by zero).
    if (static_cast<int32_t>(rd32(rdram, FRAME(kCount))) > 0) {
        // The counter lives in the frame and `swap` reads it there, so it must be stored before
        // each call.
        for (wr32(rdram, FRAME(kStep), 0); rd32(rdram, FRAME(kStep)) < kSwaps;
             wr32(rdram, FRAME(kStep), rd32(rdram, FRAME(kStep)) + 1)) {
            DEDARA_CALL(0x801AD966, 0x80032F20, random_quadratic);
            swap(rdram, ctx, ctx->v0);
        }
    }
    ctx->ra = reg(rd32(rdram, FRAME(kSavedRa)));
    ctx->sp += kFrameSize;
}

void random_seed_from_time(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x801ADAD8, 0x801ADADA, 0x801ADAE2);
    ctx->sp -= kFrameSize;
    wr32(rdram, FRAME(kSavedRa), u32(ctx->ra));
    DEDARA_CALL_VRAM(0x801ADADA, kGetTimeDedara);
    // The low eight bits of the time's low word give 0 to 255 draws: 0x1234 gives 0x34, or 52.
    // Zero leaves the generator as it was.
    wr32(rdram, FRAME(kCount), u32(ctx->v1) & 0xFFu);
    for (wr32(rdram, FRAME(kStep), 0); rd32(rdram, FRAME(kStep)) < rd32(rdram, FRAME(kCount));
         wr32(rdram, FRAME(kStep), rd32(rdram, FRAME(kStep)) + 1)) {
        // The result is dropped; the call matters only for moving the generator on.
        DEDARA_CALL(0x801ADAE2, 0x80032F20, random_quadratic);
    }
    ctx->ra = reg(rd32(rdram, FRAME(kSavedRa)));
    ctx->sp += kFrameSize;
}

DEDARA_REGISTER(kSectionFrontEnd, 0x801AD95C, dedara::kSizeToNext, random_permutation_fill);
DEDARA_REGISTER(kSectionFrontEnd, 0x801ADAD8, dedara::kSizeToNext, random_seed_from_time);

}  // namespace bmk::translated
