/*
 * Plants the constants that the math routines read from RDRAM and moves 4x4 float matrices between
 * RDRAM and host arrays. A test that needs the constants calls plant_game_constants after its
 * RDRAM exists and before it runs a routine, then fetches the result with read_mat. Both
 * directions turn their 32-bit addresses into accessor offsets through A.
 */
#pragma once
// Shared set-up of the math routine tests: planted game constants and matrix access.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dedara/kit.h"
#include "translated/math/math_ram.h"

namespace mathtest {

namespace ram = bmk::translated::math_ram;
using namespace bmk::translated;

// Sign-extends the address as a 64-bit MIPS register holds it: 0x80100000 becomes
// 0xFFFFFFFF80100000.
inline int64_t A(uint32_t addr) { return static_cast<int32_t>(addr); }
inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
inline uint32_t fbits_arg(float f) { return std::bit_cast<uint32_t>(f); }

struct TrigBlock {
    double c1, c2, c3, c4, inv_pi, pi_hi, pi_lo;
    float large;
};

inline void plant_block(uint8_t* rdram, uint32_t base, const TrigBlock& b) {
    dedara::sdc1(rdram, A(base + ram::kTrigC1), b.c1);
    dedara::sdc1(rdram, A(base + ram::kTrigC2), b.c2);
    dedara::sdc1(rdram, A(base + ram::kTrigC3), b.c3);
    dedara::sdc1(rdram, A(base + ram::kTrigC4), b.c4);
    dedara::sdc1(rdram, A(base + ram::kTrigInvPi), b.inv_pi);
    dedara::sdc1(rdram, A(base + ram::kTrigPiHigh), b.pi_hi);
    dedara::sdc1(rdram, A(base + ram::kTrigPiLow), b.pi_lo);
    dedara::swc1(rdram, A(base + ram::kTrigLargeResult), b.large);
}

// Series coefficients and pi split in two: accurate to about 2e-5 after reduction.
inline TrigBlock series_block(float large) {
    // The low mantissa bits are zero, so a modest whole multiple of pi_hi is exact in a double;
    // pi_lo restores the remaining 3.2e-8 or so.
    const double pi_hi = 3.1415926218032837;  // 28 significant bits
    const double pi_lo = M_PI - pi_hi;
    // The first four values are -1/3!, 1/5!, -1/7! and 1/9!, the sine's Taylor terms.
    return TrigBlock{-1.0 / 6.0, 1.0 / 120.0, -1.0 / 5040.0, 1.0 / 362880.0, 1.0 / M_PI, pi_hi, pi_lo, large};
}

// Sine and cosine constants, degree factors, NaN result: everything the builders read.
inline void plant_game_constants(uint8_t* rdram) {
    plant_block(rdram, ram::kSinConstants, series_block(0.0f));
    // The cosine block shares the sine's coefficients and differs only in its large result, 1
    // instead of 0.
    plant_block(rdram, ram::kCosConstants, series_block(1.0f));
    dedara::swc1(rdram, A(ram::kTrigNanResult), std::nanf(""));
    dedara::sdc1(rdram, A(ram::kPerspectiveDegToRad), M_PI / 180.0);
    dedara::swc1(rdram, A(ram::kRotateDegToRad), static_cast<float>(M_PI / 180.0));
    dedara::swc1(rdram, A(ram::kRotateRpyDegToRad), static_cast<float>(M_PI / 180.0));
}

using Mat = std::array<std::array<float, 4>, 4>;

// Rows are 16 bytes apart, so m[3][2] comes from offset 56.
inline Mat read_mat(const uint8_t* rdram, uint32_t mf) {
    Mat m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = dedara::lwc1(rdram, A(mf + 16 * i + 4 * j));
    return m;
}
inline void write_mat(uint8_t* rdram, uint32_t mf, const Mat& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dedara::swc1(rdram, A(mf + 16 * i + 4 * j), m[i][j]);
}
inline Mat identity() {
    Mat m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1.0f;
    return m;
}

}  // namespace mathtest
