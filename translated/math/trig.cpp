// Sine and cosine reduce by multiples of pi and evaluate an odd polynomial in double
// precision with constants from the game's data; square root and vector normalisation.
#include "translated/math/trig.h"

#include <bit>
#include <cmath>

#include "dedara/kit.h"
#include "float_util.h"
#include "translated/math/math_ram.h"
#include "translated/sections.h"

namespace bmk::translated {

namespace {

using namespace math_ram;
using math_detail::flip_sign;

// Argument class: eight exponent bits and the top mantissa bit, without the sign.
uint32_t argument_class(float x) { return (std::bit_cast<uint32_t>(x) >> 22) & 0x1FFu; }

// The class is twice the biased exponent plus the top mantissa bit, so a limit splits each power
// of two in half. 230 is 2 * 115, exponent 115 - 127 = -12; 1.5 has exponent 127 and the bit set,
// 2 * 127 + 1 = 255; 310 is 2 * 155, or 2^28.
constexpr uint32_t kClassTiny = 230;   // below: |x| < 2^-12
constexpr uint32_t kClassSmall = 255;  // below: |x| < 1.5
constexpr uint32_t kClassHuge = 310;   // from here: |x| >= 2^28, infinities, NaNs

// y + y^3 * P(y^2), with the coefficients of one constant block.
double odd_polynomial(const uint8_t* rdram, uint32_t block, double y) {
    const double c1 = dedara::ldc1(rdram, static_cast<int32_t>(block + kTrigC1));
    const double c2 = dedara::ldc1(rdram, static_cast<int32_t>(block + kTrigC2));
    const double c3 = dedara::ldc1(rdram, static_cast<int32_t>(block + kTrigC3));
    const double c4 = dedara::ldc1(rdram, static_cast<int32_t>(block + kTrigC4));
    const double y2 = y * y;
    const double p = ((c4 * y2 + c3) * y2 + c2) * y2 + c1;
    return y + (y2 * y) * p;
}

// Nearest integer, halves away from zero.
int32_t nearest_away(double q) { return q >= 0.0 ? dedara::trunc_w_d(q + 0.5) : dedara::trunc_w_d(q - 0.5); }

// A NaN gets one result shared by both functions; infinities and finite values from 2^28 up get
// the result of the caller's own constant block.
float huge_result(const uint8_t* rdram, uint32_t block, float x) {
    if (std::isnan(x)) return dedara::lwc1(rdram, static_cast<int32_t>(kTrigNanResult));
    return dedara::lwc1(rdram, static_cast<int32_t>(block + kTrigLargeResult));
}

float sine(const uint8_t* rdram, float x) {
    const uint32_t k = argument_class(x);
    // Must come before the reduction: below 2^28 the quotient by pi stays under about 86 million,
    // which fits the int32_t of nearest_away.
    if (k >= kClassHuge) return huge_result(rdram, kSinConstants, x);
    // Here the cubic term is under a sixth of 2^-24 of x, too small to change a float. Returning x
    // also keeps the sign of a zero.
    if (k < kClassTiny) return x;
    const double X = static_cast<double>(x);
    // 1.5 is less than pi / 2, so the nearest multiple of pi is zero and the polynomial takes x
    // unreduced.
    if (k < kClassSmall) return static_cast<float>(odd_polynomial(rdram, kSinConstants, X));
    const double inv_pi = dedara::ldc1(rdram, static_cast<int32_t>(kSinConstants + kTrigInvPi));
    const double pi_hi = dedara::ldc1(rdram, static_cast<int32_t>(kSinConstants + kTrigPiHigh));
    const double pi_lo = dedara::ldc1(rdram, static_cast<int32_t>(kSinConstants + kTrigPiLow));
    const int32_t n = nearest_away(X * inv_pi);
    const double N = static_cast<double>(n);
    // Pi is subtracted in two parts, the large one first, to keep low bits that a single rounded
    // product would lose. Keep the grouping.
    const double y = (X - N * pi_hi) - N * pi_lo;
    const float r = static_cast<float>(odd_polynomial(rdram, kSinConstants, y));
    // Each step of pi negates the sine. For x = 3.0, n is 1, y is about -0.1416 and the polynomial
    // gives -0.1411, flipped to 0.1411. The bit test also works for negative n.
    return (n & 1) ? flip_sign(r) : r;
}

// Uses cos(a) = (-1)^n * sin(a - (n - 0.5) * pi) with a = |x|. For x = 0, t is 0.5, n is 1, y is
// -pi / 2 and the sine of -1 is flipped to 1.
float cosine(const uint8_t* rdram, float x) {
    if (argument_class(x) >= kClassHuge) return huge_result(rdram, kCosConstants, x);
    const float a = 0.0f < x ? x : flip_sign(x);
    const double A = static_cast<double>(a);
    const double inv_pi = dedara::ldc1(rdram, static_cast<int32_t>(kCosConstants + kTrigInvPi));
    const double pi_hi = dedara::ldc1(rdram, static_cast<int32_t>(kCosConstants + kTrigPiHigh));
    const double pi_lo = dedara::ldc1(rdram, static_cast<int32_t>(kCosConstants + kTrigPiLow));
    const double t = A * inv_pi + 0.5;
    const int32_t n = nearest_away(t);
    const double M = static_cast<double>(n) - 0.5;
    const double y = (A - M * pi_hi) - M * pi_lo;
    const float r = static_cast<float>(odd_polynomial(rdram, kCosConstants, y));
    return (n & 1) ? flip_sign(r) : r;
}

}  // namespace

void sin_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80036970);
    dedara::fpr_s(ctx, 0) = sine(rdram, dedara::fpr_s(ctx, 12));
}

void cos_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80036B30);
    dedara::fpr_s(ctx, 0) = cosine(rdram, dedara::fpr_s(ctx, 12));
}

void sqrt_f(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80033F70);
    dedara::fpr_s(ctx, 0) = std::sqrt(dedara::fpr_s(ctx, 12));
}

// 24-byte frame; the three addresses wait in the caller's argument words during sqrt_f.
void vec3_normalize(uint8_t* rdram, DedaraContext* ctx) {
    // Lists the entry address and the resume address of the one DEDARA_CALL below; the two must
    // agree.
    DEDARA_PROLOGUE(0x8003B0C0, 0x8003B0C2);
    ctx->sp -= 24;
    dedara::sw(rdram, ctx->sp + 24, ctx->a0);
    dedara::sw(rdram, ctx->sp + 28, ctx->a1);
    dedara::sw(rdram, ctx->sp + 32, ctx->a2);
    {
        const float x = dedara::lwc1(rdram, ctx->a0);
        const float y = dedara::lwc1(rdram, ctx->a1);
        const float z = dedara::lwc1(rdram, ctx->a2);
        dedara::fpr_s(ctx, 12) = (x * x + y * y) + z * z;
    }
    DEDARA_CALL(0x8003B0C2, 0x80033F70, sqrt_f);
    {
        const int64_t px = dedara::lw(rdram, ctx->sp + 24);
        const int64_t py = dedara::lw(rdram, ctx->sp + 28);
        const int64_t pz = dedara::lw(rdram, ctx->sp + 32);
        const float s = 1.0f / dedara::fpr_s(ctx, 0);
        // All three components are loaded before the first store, so the results use the original
        // values even if addresses coincide. For (3, 4, 0) the sum is 25, the root 5, s is 0.2 and
        // the stored vector (0.6, 0.8, 0).
        const float x = dedara::lwc1(rdram, px);
        const float y = dedara::lwc1(rdram, py);
        const float z = dedara::lwc1(rdram, pz);
        dedara::swc1(rdram, px, s * x);
        dedara::swc1(rdram, py, y * s);
        dedara::swc1(rdram, pz, z * s);
        ctx->a0 = px;
        ctx->a1 = py;
        ctx->a2 = pz;
    }
    ctx->sp += 24;
}

DEDARA_REGISTER(kSectionResident, 0x80036970, dedara::kSizeToNext, sin_f);
DEDARA_REGISTER(kSectionResident, 0x80036B30, dedara::kSizeToNext, cos_f);
DEDARA_REGISTER(kSectionResident, 0x80033F70, dedara::kSizeToNext, sqrt_f);
DEDARA_REGISTER(kSectionResident, 0x8003B0C0, dedara::kSizeToNext, vec3_normalize);

}  // namespace bmk::translated
