#pragma once
// Small helpers shared by the math routines: float arguments that travel as bit patterns
// in integer registers, and entry access of the 4x4 float matrix.
#include <bit>
#include <cstdint>

#include "dedara/kit.h"

namespace bmk::translated::math_detail {

// A float parameter passed in an integer register or stack word.
inline float reg_float(int64_t reg) { return std::bit_cast<float>(static_cast<uint32_t>(reg)); }
inline float word_float(const uint8_t* rdram, int64_t addr) { return dedara::lwc1(rdram, addr); }
inline int64_t float_reg(float f) { return static_cast<int32_t>(std::bit_cast<uint32_t>(f)); }

// Sign flip, as the FPU's negation does it (also for zeros and NaNs).
inline float flip_sign(float f) { return std::bit_cast<float>(std::bit_cast<uint32_t>(f) ^ 0x80000000u); }

// Entry [i][j] of a row-major 4x4 single-precision matrix at mf.
inline int64_t entry_addr(int64_t mf, int i, int j) { return mf + 16 * i + 4 * j; }
inline float get_entry(const uint8_t* rdram, int64_t mf, int i, int j) {
    return dedara::lwc1(rdram, entry_addr(mf, i, j));
}
inline void set_entry(uint8_t* rdram, int64_t mf, int i, int j, float v) {
    dedara::swc1(rdram, entry_addr(mf, i, j), v);
}

// Sign-extended address held in a register or word.
inline int64_t addr_of(int64_t reg) { return static_cast<int32_t>(reg); }

}  // namespace bmk::translated::math_detail
