#pragma once
// The game's two pseudo-random generators and the shift generator's seeding.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void random_shift(uint8_t* rdram, DedaraContext* ctx);       // 0x80032590: -> v0 new low word
void random_shift_seed(uint8_t* rdram, DedaraContext* ctx);  // 0x800325D8: a0 seed (64-bit)
void random_quadratic(uint8_t* rdram, DedaraContext* ctx);   // 0x80032F20: -> v0 new state

}  // namespace bmk::translated
