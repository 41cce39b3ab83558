/*
 * Reproduces MIPS integer division, multiplication and float-to-integer conversion with host
 * arithmetic, so that translated code gets defined results where plain C++ operators would trap or
 * be undefined. Division and multiplication leave their results in the record's hi and lo, and
 * 32-bit results are stored sign-extended to 64 bits. Conversions run in two steps: a double is
 * first rounded to an integral value, then range-checked and cast. The cvt forms take their
 * rounding from the FCSR bytes of the record passed in, so a ctc1 must precede the conversions it
 * is meant to affect.
 */
#pragma once
// MIPS arithmetic that has no direct host equivalent: divisions that never trap,
// multiplies into hi/lo, and float-to-integer conversions under the thread's emulated
// FCSR rounding mode.
#include <cmath>
#include <cstdint>

#include "dedara/context.h"

namespace dedara {

// --- hi/lo arithmetic --------------------------------------------------------------------
inline void mips_div(DedaraContext* ctx, int64_t rs, int64_t rt) {
    const int32_t a = static_cast<int32_t>(rs), b = static_cast<int32_t>(rt);
    // Dividing by zero leaves the dividend in hi and -1 or 1 in lo: 7 / 0 gives lo = -1, hi = 7,
    // and -7 / 0 gives lo = 1, hi = -7.
    if (b == 0) {
        ctx->lo = a >= 0 ? -1 : 1;
        ctx->hi = a;
    } else if (a == INT32_MIN && b == -1) {
        // The true quotient, 2^31, does not fit in int32_t, and the host division would be
        // undefined (x86 traps), so the wrapped result is stored directly.
        ctx->lo = INT32_MIN;
        ctx->hi = 0;
    } else {
        // C++ truncates toward zero and the remainder takes the dividend's sign: -7 / 2 gives lo =
        // -3, hi = -1.
        ctx->lo = a / b;
        ctx->hi = a % b;
    }
}
inline void mips_divu(DedaraContext* ctx, int64_t rs, int64_t rt) {
    const uint32_t a = static_cast<uint32_t>(rs), b = static_cast<uint32_t>(rt);
    if (b == 0) {
        ctx->lo = -1;
        ctx->hi = static_cast<int32_t>(a);
    } else {
        // The int32_t cast sign-extends even an unsigned quotient: 0xFFFFFFFE / 1 leaves lo =
        // 0xFFFFFFFFFFFFFFFE.
        ctx->lo = static_cast<int32_t>(a / b);
        ctx->hi = static_cast<int32_t>(a % b);
    }
}
inline void mips_ddiv(DedaraContext* ctx, int64_t a, int64_t b) {
    if (b == 0) {
        ctx->lo = a >= 0 ? -1 : 1;
        ctx->hi = a;
    } else if (a == INT64_MIN && b == -1) {
        ctx->lo = INT64_MIN;
        ctx->hi = 0;
    } else {
        ctx->lo = a / b;
        ctx->hi = a % b;
    }
}
inline void mips_ddivu(DedaraContext* ctx, int64_t rs, int64_t rt) {
    const uint64_t a = static_cast<uint64_t>(rs), b = static_cast<uint64_t>(rt);
    if (b == 0) {
        ctx->lo = -1;
        ctx->hi = static_cast<int64_t>(a);
    } else {
        ctx->lo = static_cast<int64_t>(a / b);
        ctx->hi = static_cast<int64_t>(a % b);
    }
}
inline void mips_mult(DedaraContext* ctx, int64_t rs, int64_t rt) {
    // Widening before the multiply keeps all 64 product bits: -2 * 3 gives lo = -6, hi = -1.
    const int64_t p = static_cast<int64_t>(static_cast<int32_t>(rs)) * static_cast<int32_t>(rt);
    ctx->lo = static_cast<int32_t>(p);
    ctx->hi = static_cast<int32_t>(p >> 32);
}
inline void mips_multu(DedaraContext* ctx, int64_t rs, int64_t rt) {
    // Going through uint32_t drops the registers' sign extension; 0xFFFFFFFF squared gives lo = 1
    // and hi = 0xFFFFFFFE, stored as -2.
    const uint64_t p = static_cast<uint64_t>(static_cast<uint32_t>(rs)) * static_cast<uint32_t>(rt);
    ctx->lo = static_cast<int32_t>(static_cast<uint32_t>(p));
    ctx->hi = static_cast<int32_t>(static_cast<uint32_t>(p >> 32));
}
inline void mips_dmult(DedaraContext* ctx, int64_t a, int64_t b) {
    const __int128 p = static_cast<__int128>(a) * b;
    ctx->lo = static_cast<int64_t>(p);
    ctx->hi = static_cast<int64_t>(p >> 64);
}
inline void mips_dmultu(DedaraContext* ctx, int64_t a, int64_t b) {
    // Without the uint64_t casts a negative operand would sign-extend to 128 bits and spoil the
    // high half. With a = -1 and b = 2 the result is hi = 1, lo = -2.
    const unsigned __int128 p = static_cast<unsigned __int128>(static_cast<uint64_t>(a)) * static_cast<uint64_t>(b);
    ctx->lo = static_cast<int64_t>(static_cast<uint64_t>(p));
    ctx->hi = static_cast<int64_t>(static_cast<uint64_t>(p >> 64));
}

// --- FCSR ---------------------------------------------------------------------------------
enum class RoundingMode : uint32_t { Nearest = 0, TowardZero = 1, Up = 2, Down = 3 };

// ctc1 $31 / cfc1 $31: bits 0-23 of the FCSR are kept per thread in the register record.
inline void ctc1_fcsr(DedaraContext* ctx, uint32_t value) {
    // Bits 24-31 of the value are dropped, and the host's own rounding mode is not touched.
    ctx->fcsr[0] = static_cast<uint8_t>(value);
    ctx->fcsr[1] = static_cast<uint8_t>(value >> 8);
    ctx->fcsr[2] = static_cast<uint8_t>(value >> 16);
}
inline uint32_t cfc1_fcsr(const DedaraContext* ctx) {
    return static_cast<uint32_t>(ctx->fcsr[0]) | (static_cast<uint32_t>(ctx->fcsr[1]) << 8) |
           (static_cast<uint32_t>(ctx->fcsr[2]) << 16);
}
inline RoundingMode rounding_mode(const DedaraContext* ctx) { return static_cast<RoundingMode>(ctx->fcsr[0] & 3u); }
inline void set_rounding_mode(DedaraContext* ctx, RoundingMode m) {
    // Only bits 0-1 change; the other bits of this byte stay as they were.
    ctx->fcsr[0] = static_cast<uint8_t>((ctx->fcsr[0] & ~3u) | static_cast<uint32_t>(m));
}

// --- float -> integer ---------------------------------------------------------------------
// A NaN or a value outside the target range gives the console's invalid-operation
// result (the largest positive integer), never host undefined behaviour.
inline double round_by_mode(double v, RoundingMode m) {
    // Float arguments widen to double exactly, so one routine serves both formats. For -1.5, Up
    // and TowardZero give -1, Down and Nearest give -2.
    switch (m) {
        case RoundingMode::Nearest: return std::nearbyint(v);  // host mode stays to-nearest-even
        case RoundingMode::TowardZero: return std::trunc(v);
        case RoundingMode::Up: return std::ceil(v);
        case RoundingMode::Down: return std::floor(v);
    }
    return v;
}
inline int32_t to_word(double r) {
    // The negated test also catches NaN, whose comparisons are all false. Values too far below
    // zero give INT32_MAX as well.
    if (!(r >= -2147483648.0 && r < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(r);
}
inline int64_t to_long(double r) {
    // The upper bound is a strict 2^63 because INT64_MAX has no exact double.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return INT64_MAX;
    return static_cast<int64_t>(r);
}

// cvt.w.fmt / cvt.l.fmt use the thread's mode; the named forms use their own.
inline int32_t cvt_w_s(const DedaraContext* ctx, float v) { return to_word(round_by_mode(v, rounding_mode(ctx))); }
inline int32_t cvt_w_d(const DedaraContext* ctx, double v) { return to_word(round_by_mode(v, rounding_mode(ctx))); }
inline int64_t cvt_l_s(const DedaraContext* ctx, float v) { return to_long(round_by_mode(v, rounding_mode(ctx))); }
inline int64_t cvt_l_d(const DedaraContext* ctx, double v) { return to_long(round_by_mode(v, rounding_mode(ctx))); }
inline int32_t trunc_w_s(float v) { return to_word(std::trunc(static_cast<double>(v))); }
inline int32_t trunc_w_d(double v) { return to_word(std::trunc(v)); }
// nearbyint sends ties to even, so 2.5 becomes 2; std::round would give 3.
inline int32_t round_w_s(float v) { return to_word(std::nearbyint(static_cast<double>(v))); }
inline int32_t round_w_d(double v) { return to_word(std::nearbyint(v)); }
inline int32_t ceil_w_s(float v) { return to_word(std::ceil(static_cast<double>(v))); }
inline int32_t ceil_w_d(double v) { return to_word(std::ceil(v)); }
inline int32_t floor_w_s(float v) { return to_word(std::floor(static_cast<double>(v))); }
inline int32_t floor_w_d(double v) { return to_word(std::floor(v)); }
inline int64_t trunc_l_s(float v) { return to_long(std::trunc(static_cast<double>(v))); }
inline int64_t trunc_l_d(double v) { return to_long(std::trunc(v)); }

// 64-bit results split over v0:v1 (high word in v0), each sign-extended.
inline void set_result64(DedaraContext* ctx, uint64_t value) {
    ctx->r2 = static_cast<int32_t>(static_cast<uint32_t>(value >> 32));
    ctx->r3 = static_cast<int32_t>(static_cast<uint32_t>(value));
}
inline uint64_t get_result64(const DedaraContext* ctx) {
    // The uint32_t cast on r3 strips its sign extension; otherwise a low word of 0xFFFFFFFF would
    // overwrite the high word with ones.
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r2)) << 32) | static_cast<uint32_t>(ctx->r3);
}

}  // namespace dedara
