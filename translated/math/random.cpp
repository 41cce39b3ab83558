// A shift-register generator over a 33-bit state and a quadratic congruential generator
// over a 30-bit state, both kept in the resident section's data.
#include "translated/math/random.h"

#include "dedara/kit.h"
#include "translated/math/math_ram.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace math_ram;

void random_shift(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032590);
    const uint64_t high = dedara::lwu(rdram, static_cast<int32_t>(kRandomShiftState));
    const uint64_t low = dedara::lwu(rdram, static_cast<int32_t>(kRandomShiftState + 4));
    // Rotate the 33-bit state right by one, then the two xor-shifts.
    uint64_t t = ((low & 1u) << 32) | ((high & 1u) << 31) | (low >> 1);
    t ^= static_cast<uint32_t>(low << 12);
    t ^= static_cast<uint32_t>(t) >> 20;
    dedara::sd(rdram, static_cast<int32_t>(kRandomShiftState), t);
    ctx->a0 = static_cast<int64_t>(t);
    ctx->v0 = static_cast<int32_t>(static_cast<uint32_t>(t));
}

void random_shift_seed(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800325D8);
    ctx->a0 = static_cast<int64_t>(static_cast<uint64_t>(ctx->a0) + 1u);
    dedara::sd(rdram, static_cast<int32_t>(kRandomShiftState), static_cast<uint64_t>(ctx->a0));
}

void random_quadratic(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80032F20);
    const uint32_t x = dedara::lwu(rdram, static_cast<int32_t>(kRandomQuadraticState));
    const uint32_t p = (4u * x + 2u) * (4u * x + 3u);
    const uint32_t next = p >> 2;
    dedara::sw(rdram, static_cast<int32_t>(kRandomQuadraticState), next);
    ctx->v0 = static_cast<int32_t>(next);
}

DEDARA_REGISTER(kSectionResident, 0x80032590, dedara::kSizeToNext, random_shift);
DEDARA_REGISTER(kSectionResident, 0x800325D8, dedara::kSizeToNext, random_shift_seed);
DEDARA_REGISTER(kSectionResident, 0x80032F20, dedara::kSizeToNext, random_quadratic);

}  // namespace bmk::translated
