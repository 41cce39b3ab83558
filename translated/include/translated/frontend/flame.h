#pragma once
// The fire behind the front end's screens: a 64 x 64 heat field stepped on the CPU and
// drawn as a colour-index texture stretched over the frame or a band of it.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void flame_effect_init(uint8_t* rdram, DedaraContext* ctx);  // 0x801BCB30
void flame_effect_step(uint8_t* rdram, DedaraContext* ctx);  // 0x801BCC54
void flame_effect_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801BCE58: a0 RDP list pointer word, a1 frame record

}  // namespace bmk::translated
