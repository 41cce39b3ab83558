#pragma once
// Particle bursts started once for each marked fight object.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void object_bursts_spawn(uint8_t* rdram, DedaraContext* ctx);  // 0x80012780

}  // namespace bmk::translated
