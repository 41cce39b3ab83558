#pragma once
// Sine, cosine and square root of singles (argument in f12, result in f0) and the in-place
// normalisation of a 3-vector given by the addresses of its components (a0, a1, a2).
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void sin_f(uint8_t* rdram, DedaraContext* ctx);          // 0x80036970
void cos_f(uint8_t* rdram, DedaraContext* ctx);          // 0x80036B30
void sqrt_f(uint8_t* rdram, DedaraContext* ctx);         // 0x80033F70
void vec3_normalize(uint8_t* rdram, DedaraContext* ctx);  // 0x8003B0C0

}  // namespace bmk::translated
