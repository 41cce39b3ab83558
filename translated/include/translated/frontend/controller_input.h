#pragma once
// The front end's controller reads: one 64-bit input word per logical controller, with the
// stick folded into the D-pad bits.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void fe_controller_start(uint8_t* rdram, DedaraContext* ctx);  // 0x801BE1D0: a0 most controllers; v0 count
void fe_controller_poll(uint8_t* rdram, DedaraContext* ctx);   // 0x801BE240: a0 controller; v0:v1 input

}  // namespace bmk::translated
