// Sine, cosine, square root and vector normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math_test_util.h"
#include "testkit/testkit.h"
#include "translated/math/trig.h"

namespace {

using namespace mathtest;

class TrigTest : public testkit::RdramTest {
protected:
    float call(dedara::Func* fn, float x) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg_float(12, x);
        fn(rdram_, ctx);
        return dedara::fpr_s(ctx, 0);
    }
    float sin(float x) { return call(sin_f, x); }
    float cos(float x) { return call(cos_f, x); }
};

// "pi" = 4, 1/pi = 0.25 and a zero polynomial make every reduction exact: r = y.
TrigBlock exact_block(double pi_lo = 0.0) { return TrigBlock{0, 0, 0, 0, 0.25, 4.0, pi_lo, 99.0f}; }

TEST_F(TrigTest, SineKeepsTinyArgumentsBitForBit) {
    plant_game_constants(rdram_);
    EXPECT_EQ(bits(sin(0.0f)), bits(0.0f));
    EXPECT_EQ(bits(sin(-0.0f)), bits(-0.0f));
    EXPECT_EQ(bits(sin(0.0001f)), bits(0.0001f));
    EXPECT_EQ(bits(sin(-0.0001f)), bits(-0.0001f));
    // 2^-12 is the first argument evaluated by the polynomial: with c1 = 4 its cube term
    // is two units in the last place, while the float just below comes back unchanged.
    plant_block(rdram_, ram::kSinConstants, TrigBlock{4.0, 0, 0, 0, 0.25, 4.0, 0.0, 0.0f});
    const double x = std::ldexp(1.0, -12);
    EXPECT_EQ(sin(static_cast<float>(x)), static_cast<float>(x + std::ldexp(1.0, -34)));
    EXPECT_EQ(sin(static_cast<float>(-x)), static_cast<float>(-x - std::ldexp(1.0, -34)));
    const float below = std::nextafter(static_cast<float>(x), 0.0f);
    EXPECT_EQ(bits(sin(below)), bits(below));
    EXPECT_EQ(bits(sin(-below)), bits(-below));
}

TEST_F(TrigTest, SinePolynomialReadsEachCoefficientFromItsSlot) {
    plant_block(rdram_, ram::kSinConstants, TrigBlock{1.0, 2.0, 4.0, 8.0, 0.0, 0.0, 0.0, 0.0f});
    // x = 0.5: P = ((8/4 + 4)/4 + 2)/4 + 1 = 1.875; r = 0.5 + 0.125 * 1.875.
    EXPECT_EQ(sin(0.5f), 0.734375f);
    EXPECT_EQ(sin(-0.5f), -0.734375f);
}

TEST_F(TrigTest, SineReducesFromOnePointFive) {
    plant_block(rdram_, ram::kSinConstants, exact_block());
    // 1.4999999 is still evaluated directly (zero polynomial: the argument itself).
    EXPECT_EQ(sin(1.4999999f), 1.4999999f);
    // 1.5: q = 0.375, n = 0, y = 1.5.
    EXPECT_EQ(sin(1.5f), 1.5f);
    struct Row {
        float x, expected;
    };
    const Row rows[] = {
        {5.0f, -1.0f},   // n = 1: y = 1, odd n flips the sign
        {-5.0f, 1.0f},   // n = -1 (also odd)
        {6.0f, -2.0f},   // q = 1.5 rounds away from zero to n = 2
        {-6.0f, 2.0f},   // q = -1.5 to n = -2
        {2.0f, 2.0f},    // q = 0.5: n = 1, y = -2, flipped
        {-2.0f, -2.0f},  // sin(-2) = -sin(2)
    };
    for (const Row& r : rows) EXPECT_EQ(sin(r.x), r.expected) << r.x;
    plant_block(rdram_, ram::kSinConstants, exact_block(0.5));
    EXPECT_EQ(sin(5.0f), -0.5f);  // y = (5 - 4) - 0.5
    // With 1/"pi" = 1 a reduction of any argument from 0.5 would show: 1.0 up to just below
    // 1.5 is still evaluated directly, 1.5 itself is reduced (q = 1.5, n = 2, y = 1.5 - 8).
    plant_block(rdram_, ram::kSinConstants, TrigBlock{0, 0, 0, 0, 1.0, 4.0, 0.0, 99.0f});
    EXPECT_EQ(sin(1.0f), 1.0f);
    EXPECT_EQ(sin(1.25f), 1.25f);
    EXPECT_EQ(sin(-1.25f), -1.25f);
    EXPECT_EQ(sin(1.4999999f), 1.4999999f);
    EXPECT_EQ(sin(1.5f), -6.5f);
}

TEST_F(TrigTest, CosineReducesByHalfPeriodsFromTheAbsoluteValue) {
    plant_block(rdram_, ram::kCosConstants, exact_block());
    EXPECT_EQ(cos(5.0f), -1.0f);  // t = 1.75, n = 2, M = 1.5, y = -1
    EXPECT_EQ(cos(0.0f), 2.0f);   // n = 1, M = 0.5, y = -2 flipped
    EXPECT_EQ(bits(cos(-0.0f)), bits(cos(0.0f)));
    plant_block(rdram_, ram::kCosConstants, exact_block(0.25));
    EXPECT_EQ(cos(5.0f), -1.375f);  // y = (5 - 6) - 1.5 * 0.25
}

TEST_F(TrigTest, CosineIsEvenBitForBit) {
    plant_game_constants(rdram_);
    for (float x : {0.0001f, 0.3f, 1.0f, 1.5f, 2.0f, 3.14159f, 10.0f, 1000.5f, 123456.0f}) {
        EXPECT_EQ(bits(cos(x)), bits(cos(-x))) << x;
    }
}

TEST_F(TrigTest, HugeInfiniteAndNanArgumentsGiveStoredValues) {
    plant_block(rdram_, ram::kSinConstants, TrigBlock{0, 0, 0, 0, 0, 0, 0, 7.0f});
    plant_block(rdram_, ram::kCosConstants, TrigBlock{0, 0, 0, 0, 0, 0, 0, 9.0f});
    dedara::swc1(rdram_, A(ram::kTrigNanResult), 3.0f);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(sin(268435456.0f), 7.0f);  // 2^28
    EXPECT_EQ(sin(inf), 7.0f);
    EXPECT_EQ(sin(-inf), 7.0f);
    EXPECT_EQ(cos(-inf), 9.0f);
    EXPECT_EQ(cos(-268435456.0f), 9.0f);
    EXPECT_EQ(sin(std::nanf("")), 3.0f);
    EXPECT_EQ(cos(std::nanf("")), 3.0f);
    // The float just below 2^28 is still reduced: with these zero constants the sine is the
    // argument itself and the cosine (n = 1, odd) its negated magnitude.
    const float below = std::nextafter(268435456.0f, 0.0f);
    EXPECT_EQ(sin(below), below);
    EXPECT_EQ(sin(-below), -below);
    EXPECT_EQ(cos(-below), -below);
    EXPECT_EQ(cos(below), -below);
}

TEST_F(TrigTest, SeriesConstantsTrackTheHostFunctions) {
    plant_game_constants(rdram_);
    for (float x = -20.0f; x <= 20.0f; x += 0.0625f) {
        EXPECT_NEAR(sin(x), std::sin(static_cast<double>(x)), 2e-5) << x;
        EXPECT_NEAR(cos(x), std::cos(static_cast<double>(x)), 2e-5) << x;
    }
}

TEST_F(TrigTest, SquareRootIsCorrectlyRounded) {
    testkit::ContextBuilder ctx(rdram_);
    auto sqrt = [&](float x) {
        dedara::fpr_s(ctx, 12) = x;
        sqrt_f(rdram_, ctx);
        return dedara::fpr_s(ctx, 0);
    };
    EXPECT_EQ(sqrt(4.0f), 2.0f);
    EXPECT_EQ(sqrt(2.0f), std::sqrt(2.0f));
    EXPECT_TRUE(std::isnan(sqrt(-1.0f)));
    EXPECT_EQ(bits(sqrt(-0.0f)), bits(-0.0f));
    EXPECT_EQ(sqrt(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

class NormalizeTest : public testkit::RdramTest {
protected:
    static constexpr uint32_t kX = 0x80100000, kY = 0x80100010, kZ = 0x80100024;
    void run(float x, float y, float z) {
        dedara::swc1(rdram_, A(kX), x);
        dedara::swc1(rdram_, A(kY), y);
        dedara::swc1(rdram_, A(kZ), z);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kX).arg(1, kY).arg(2, kZ);
        vec3_normalize(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), testkit::kDefaultStack);
        // The addresses waited in the caller's argument words.
        EXPECT_EQ(dedara::lwu(rdram_, A(testkit::kDefaultStack)), kX);
        EXPECT_EQ(dedara::lwu(rdram_, A(testkit::kDefaultStack + 4)), kY);
        EXPECT_EQ(dedara::lwu(rdram_, A(testkit::kDefaultStack + 8)), kZ);
    }
    float at(uint32_t a) { return dedara::lwc1(rdram_, A(a)); }
};

TEST_F(NormalizeTest, ScalesByTheSingleReciprocalOfTheLength) {
    run(3.0f, 4.0f, 0.0f);
    const float s = 1.0f / 5.0f;
    EXPECT_EQ(at(kX), 3.0f * s);
    EXPECT_EQ(at(kY), 4.0f * s);
    EXPECT_EQ(at(kZ), 0.0f);
    run(0.0f, 0.0f, 2.0f);
    EXPECT_EQ(at(kZ), 1.0f);
}

TEST_F(NormalizeTest, ZeroVectorBecomesNans) {
    run(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(std::isnan(at(kX)));
    EXPECT_TRUE(std::isnan(at(kY)));
    EXPECT_TRUE(std::isnan(at(kZ)));
}

TEST_F(NormalizeTest, GoesThroughSquareRootByItsAddress) {
    testkit::Fakes fakes;
    fakes.add(0x80033F70, [](uint8_t*, DedaraContext* ctx) { dedara::fpr_s(ctx, 0) = 0.5f; });
    run(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(fakes.count(0x80033F70), 1u);
    EXPECT_EQ(fakes.calls()[0].sp, static_cast<int32_t>(testkit::kDefaultStack - 24));
    EXPECT_EQ(at(kX), 2.0f);
    EXPECT_EQ(at(kY), 4.0f);
    EXPECT_EQ(at(kZ), 6.0f);
}

}  // namespace
