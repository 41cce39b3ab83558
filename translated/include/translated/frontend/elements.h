#pragma once
// The front end's state flags, its element dispatcher with the raise queue, the view
// set-up of each frame and the shared interpolation of the element routines.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void fe_view_setup(uint8_t* rdram, DedaraContext* ctx);      // 0x801B03E4: a0 list pointer word, a1 state
void fe_view_eye_reset(uint8_t* rdram, DedaraContext* ctx);  // 0x801B0550: a0 state
void fe_flags_set(uint8_t* rdram, DedaraContext* ctx);       // 0x801B056C: a0 bits
void fe_flags_clear(uint8_t* rdram, DedaraContext* ctx);     // 0x801B0584: a0 bits
void fe_flags_test(uint8_t* rdram, DedaraContext* ctx);      // 0x801B0614: a0 bits, v0 the set ones
void fe_elements_run(uint8_t* rdram, DedaraContext* ctx);    // 0x801B0624: a0 list pointer word, a1 state
void fe_list_push(uint8_t* rdram, DedaraContext* ctx);       // 0x801B09E0: a0 slot, v0 count before
void element_lerp(uint8_t* rdram, DedaraContext* ctx);       // 0x801B0A20: f12 from, f14 to, a2 i, a3 n; f0

}  // namespace bmk::translated
