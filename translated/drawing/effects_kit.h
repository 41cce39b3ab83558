#pragma once
// Helpers of the scene effects: the float conversions of the effect
// drawing and the fight object's fields that the wedges read.
#include <cstdint>

#include "drawing_kit.h"

namespace bmk::translated::drawing {

// Float to unsigned word as the game converts: toward zero, a negative value gives
// 0xFFFFFFFF, values from 2^31 up go through the offset form.
inline uint32_t float_to_unsigned(float v) {
    if (v < 0.0f) return 0xFFFFFFFFu;
    if (!(v >= 2147483648.0f)) return static_cast<uint32_t>(dedara::trunc_w_s(v));
    return static_cast<uint32_t>(dedara::trunc_w_s(v - 2147483648.0f)) ^ 0x80000000u;
}

// Unsigned word to float: the signed conversion, plus 2^32 when the word is negative.
inline float unsigned_to_float(uint32_t v) {
    float f = static_cast<float>(static_cast<int32_t>(v));
    if (static_cast<int32_t>(v) < 0) f += 4294967296.0f;
    return f;
}

}  // namespace bmk::translated::drawing
