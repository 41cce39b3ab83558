#pragma once
// The front end's helpers around the quadratic random generator.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void random_permutation_fill(uint8_t* rdram, DedaraContext* ctx);  // 0x801AD95C: a0 bytes, a1 count
void random_seed_from_time(uint8_t* rdram, DedaraContext* ctx);    // 0x801ADAD8

}  // namespace bmk::translated
