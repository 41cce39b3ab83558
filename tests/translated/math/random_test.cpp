// The shift-register and quadratic random generators.
#include <gtest/gtest.h>

#include "math_test_util.h"
#include "testkit/testkit.h"
#include "translated/math/random.h"

namespace {

using namespace mathtest;

class RandomTest : public testkit::RdramTest {
protected:
    // The state is one 64-bit value with its high word at the lower address.
    void set_shift(uint32_t high, uint32_t low) {
        dedara::sw(rdram_, A(ram::kRandomShiftState), high);
        dedara::sw(rdram_, A(ram::kRandomShiftState + 4), low);
    }
    uint32_t high() { return dedara::lwu(rdram_, A(ram::kRandomShiftState)); }
    uint32_t low() { return dedara::lwu(rdram_, A(ram::kRandomShiftState + 4)); }
    DedaraContext shift() {
        testkit::ContextBuilder ctx(rdram_);
        random_shift(rdram_, ctx);
        return ctx.ctx();
    }
    int64_t quadratic() {
        testkit::ContextBuilder ctx(rdram_);
        random_quadratic(rdram_, ctx);
        return ctx->v0;
    }
};

TEST_F(RandomTest, ShiftSequenceFromOne) {
    set_shift(0, 1);
    const DedaraContext first = shift();
    EXPECT_EQ(first.v0, 4096);
    EXPECT_EQ(high(), 1u);
    EXPECT_EQ(low(), 0x00001000u);
    EXPECT_EQ(first.a0, 0x100001000ll);  // the whole new state
    // The first of these is 0x81000010 with bit 31 set, so v0 holds it sign-extended and negative.
    const int64_t rest[] = {-2130706416, 1082196992, 805339392, 269500801};
    for (int64_t want : rest) EXPECT_EQ(shift().v0, want);
}

TEST_F(RandomTest, ZeroStateStaysZero) {
    // Only bit 0 of the high word belongs to the state, so this is a zero state. It gives 0 on
    // each step, and the stored high word is cleaned to 0.
    set_shift(0xFFFFFFFE, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shift().v0, 0);
    EXPECT_EQ(high(), 0u);
}

TEST_F(RandomTest, UpperBitsOfTheHighWordTakeNoPart) {
    std::vector<int64_t> plain, noisy;
    set_shift(0, 0x12345678);
    for (int i = 0; i < 8; ++i) plain.push_back(shift().v0);
    // 0xFFFFFFFE differs from the plain run's 0 in every bit except bit 0, the one that counts.
    set_shift(0xFFFFFFFE, 0x12345678);
    for (int i = 0; i < 8; ++i) {
        noisy.push_back(shift().v0);
        EXPECT_LE(high(), 1u);
    }
    EXPECT_EQ(plain, noisy);
}

TEST_F(RandomTest, SeedStoresSeedPlusOne) {
    testkit::ContextBuilder ctx(rdram_);
    // Register 4 is a0, set as a full 64-bit value: 0x100000010 + 1 gives high 1 and low 0x11.
    ctx.reg(4, 0x0000000100000010ll);
    random_shift_seed(rdram_, ctx);
    EXPECT_EQ(high(), 1u);
    EXPECT_EQ(low(), 0x11u);
    testkit::ContextBuilder minus_one(rdram_);
    // -1 + 1 carries through both words and leaves the zero state, from which the shift generator
    // returns only zeros.
    minus_one.reg(4, -1);
    random_shift_seed(rdram_, minus_one);
    EXPECT_EQ(high(), 0u);
    EXPECT_EQ(low(), 0u);
}

TEST_F(RandomTest, QuadraticSequenceFromZero) {
    dedara::sw(rdram_, A(ram::kRandomQuadraticState), 0);
    // These values fit next = (4x² + 5x + 1) mod 2^30: 1 gives 10, 10 gives 400 + 50 + 1 = 451,
    // and 451 gives 815860. The modulus first matters at the fifth value.
    const int64_t want[] = {1, 10, 451, 815860, 708256005, 884264318};
    for (int64_t w : want) EXPECT_EQ(quadratic(), w);
    EXPECT_EQ(dedara::lw(rdram_, A(ram::kRandomQuadraticState)), 884264318);
}

TEST_F(RandomTest, QuadraticStaysBelowTwoToThe30) {
    // The planted state is itself above the limit, so the bound has to hold from the first result
    // on.
    dedara::sw(rdram_, A(ram::kRandomQuadraticState), 0xFFFFFFFF);
    for (int i = 0; i < 1000; ++i) {
        const int64_t v = quadratic();
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 1 << 30);
    }
}

}  // namespace
