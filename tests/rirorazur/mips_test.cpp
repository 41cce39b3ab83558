// Division, multiplication and float-to-integer conversion edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dedara/kit.h"

namespace {

using namespace dedara;

// The operation leaves its quotient in lo and its remainder in hi.
struct DivCase {
    const char* name;
    void (*op)(DedaraContext*, int64_t, int64_t);
    int64_t a, b;
    int64_t lo, hi;
};

TEST(MipsArithmetic, DivisionsNeverTrap) {
    // In C++ a division by zero, or of the lowest value by -1, is undefined, so these need fixed
    // answers. By zero, the remainder is the dividend and the quotient is -1, or 1 for a negative
    // signed dividend. The 32-bit forms read only the low words: 0x100000007 by 0x200000002 is 7
    // by 2, giving 3 and 1.
    const DivCase cases[] = {
        {"div 7/2", mips_div, 7, 2, 3, 1},
        {"div -7/2", mips_div, -7, 2, -3, -1},
        {"div x/0 positive", mips_div, 5, 0, -1, 5},
        {"div x/0 negative", mips_div, -5, 0, 1, -5},
        {"div INT_MIN/-1", mips_div, INT32_MIN, -1, INT32_MIN, 0},
        {"div uses low words", mips_div, 0x100000007ll, 0x200000002ll, 3, 1},
        {"divu x/0", mips_divu, 0x80000000ll, 0, -1, static_cast<int32_t>(0x80000000u)},
        {"divu big", mips_divu, static_cast<int32_t>(0xFFFFFFFEu), 2, 0x7FFFFFFF, 0},
        {"divu sign-extends quotient", mips_divu, static_cast<int32_t>(0x80000000u), 1,
         static_cast<int32_t>(0x80000000u), 0},
        {"ddiv x/0", mips_ddiv, -9, 0, 1, -9},
        {"ddiv INT64_MIN/-1", mips_ddiv, INT64_MIN, -1, INT64_MIN, 0},
        {"ddiv 64-bit", mips_ddiv, 0x123456789ll, 0x10, 0x12345678, 9},
        {"ddivu x/0", mips_ddivu, 42, 0, -1, 42},
        {"ddivu unsigned", mips_ddivu, -2, 2, 0x7FFFFFFFFFFFFFFFll, 0},
    };
    for (const auto& c : cases) {
        // A fresh record for each case keeps an earlier result from passing for this one.
        DedaraContext ctx{};
        c.op(&ctx, c.a, c.b);
        EXPECT_EQ(ctx.lo, c.lo) << c.name;
        EXPECT_EQ(ctx.hi, c.hi) << c.name;
    }
}

TEST(MipsArithmetic, MultipliesSplitIntoHiLo) {
    DedaraContext ctx{};
    // The product is 0xFFFFFFFF80000000; each half is sign-extended on its own into its 64-bit
    // register.
    mips_mult(&ctx, -2, 0x40000000);
    EXPECT_EQ(ctx.lo, static_cast<int32_t>(0x80000000u));
    EXPECT_EQ(ctx.hi, -1);
    mips_multu(&ctx, static_cast<int32_t>(0xFFFFFFFFu), static_cast<int32_t>(0xFFFFFFFFu));
    EXPECT_EQ(ctx.lo, 1);
    EXPECT_EQ(ctx.hi, static_cast<int32_t>(0xFFFFFFFEu));
    // Unsigned, -1 is 2^64 - 1, and doubled it carries a 1 into hi. The signed form below gives
    // the same lo, so only hi tells them apart.
    mips_dmultu(&ctx, -1, 2);
    EXPECT_EQ(ctx.lo, -2);
    EXPECT_EQ(ctx.hi, 1);
    mips_dmult(&ctx, -1, 2);
    EXPECT_EQ(ctx.lo, -2);
    EXPECT_EQ(ctx.hi, -1);
}

TEST(MipsArithmetic, ConversionsFollowTheThreadRoundingMode) {
    struct Case {
        RoundingMode mode;
        float in;
        int32_t out;
    };
    // Nearest sends ties to the even neighbour: 2.5 gives 2, but 3.5 gives 4.
    const Case cases[] = {
        {RoundingMode::Nearest, 2.5f, 2},     {RoundingMode::Nearest, 3.5f, 4},   {RoundingMode::Nearest, -2.5f, -2},
        {RoundingMode::TowardZero, 2.9f, 2},  {RoundingMode::TowardZero, -2.9f, -2},
        {RoundingMode::Up, 2.1f, 3},          {RoundingMode::Up, -2.9f, -2},
        {RoundingMode::Down, 2.9f, 2},        {RoundingMode::Down, -2.1f, -3},
    };
    for (const auto& c : cases) {
        DedaraContext ctx{};
        set_rounding_mode(&ctx, c.mode);
        EXPECT_EQ(cvt_w_s(&ctx, c.in), c.out) << static_cast<int>(c.mode) << " " << c.in;
        EXPECT_EQ(cvt_w_d(&ctx, c.in), c.out);
        EXPECT_EQ(cvt_l_s(&ctx, c.in), c.out);
    }
    // The mode lives in the FCSR bits of the record, next to the other FCSR bits.
    DedaraContext ctx{};
    // The low two bits, 01 here, are the rounding mode; the other bits must come back unchanged.
    ctc1_fcsr(&ctx, 0x00800F81u);
    EXPECT_EQ(cfc1_fcsr(&ctx), 0x00800F81u);
    EXPECT_EQ(rounding_mode(&ctx), RoundingMode::TowardZero);
}

TEST(MipsArithmetic, OutOfRangeConversionsGiveTheInvalidResult) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    DedaraContext ctx{};
    // Values below the range also give INT32_MAX: -3.0e9 is not clamped to INT32_MIN.
    for (float v : {nan, inf, -inf, 3.0e9f, -3.0e9f}) {
        EXPECT_EQ(cvt_w_s(&ctx, v), INT32_MAX) << v;
        EXPECT_EQ(trunc_w_s(v), INT32_MAX) << v;
        EXPECT_EQ(floor_w_s(v), INT32_MAX) << v;
    }
    // Rounding comes before the range check: -2147483648.9 is cut to -2147483648, which just fits.
    EXPECT_EQ(trunc_w_d(-2147483648.9), INT32_MIN);
    EXPECT_EQ(trunc_w_d(2147483647.9), INT32_MAX);
    EXPECT_EQ(ceil_w_d(-2147483648.5), INT32_MIN);
    // The 64-bit limit is about 9.22e18, so this is out of range.
    EXPECT_EQ(trunc_l_d(1e19), INT64_MAX);
    EXPECT_EQ(round_w_s(0.5f), 0);
    EXPECT_EQ(round_w_s(1.5f), 2);
    EXPECT_EQ(ceil_w_s(-0.5f), 0);
}

}  // namespace
