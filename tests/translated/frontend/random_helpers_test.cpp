// Front-end random helpers against a model of the quadratic generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/random_helpers.h"

namespace {

using namespace bmk::translated;

// The generator's whole state is this one word: tests seed it before a call and read it back to
// count the steps taken.
constexpr uint32_t kGeneratorState = 0x80048310u;
constexpr uint32_t kArray = 0x80100000u;
constexpr uint32_t kStack = 0x800F0000u;
constexpr uint32_t kClock = 0x80041100u;

// The product is cut to 32 bits before the shift, so a state never exceeds 0x3FFFFFFF. From 1 the
// next state is 6 * 7 >> 2 = 10.
uint32_t step(uint32_t s) { return static_cast<uint32_t>((4ull * s + 2) * (4ull * s + 3)) >> 2; }

// The routine's effect, computed from the text: a cyclic fill from r mod 10, then 50
// swaps of entry k mod n with entry r mod n.
std::vector<uint32_t> model(uint32_t& s, int32_t n) {
    // This step is taken even when nothing is filled. The state is a reference, so the caller sees
    // where the generator ends.
    s = step(s);
    uint32_t v = s % 10;
    std::vector<uint32_t> a(n > 0 ? n : 0);
    for (auto& x : a) {
        x = v;
        v = (v + 1) % 10;
    }
    // Returning here keeps the modulo below from dividing by zero, with one step taken instead of
    // 51.
    if (n <= 0) return a;
    for (uint32_t k = 0; k < 50; ++k) {
        s = step(s);
        // With n = 4, swap k = 5 works on entry 1; with n = 1 an entry is swapped with itself.
        std::swap(a[s % n], a[k % n]);
    }
    return a;
}

class RandomHelpersTest : public testkit::RdramTest {
protected:
    // Returns the filled bytes plus the two behind them, so callers can see a write past the end.
    std::vector<uint32_t> fill(int32_t n, uint32_t seed) {
        dedara::sw(rdram_, static_cast<int32_t>(kGeneratorState), seed);
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kArray).arg(1, static_cast<uint32_t>(n));
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        // Taken before the call and compared after it, so a store into the caller's part of the
        // stack is reported.
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        random_permutation_fill(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < std::max(n, 0) + 2; ++i) out.push_back(dedara::lbu(rdram_, static_cast<int32_t>(kArray + i)));
        return out;
    }
    uint32_t state() const { return dedara::lwu(rdram_, static_cast<int32_t>(kGeneratorState)); }
};

TEST_F(RandomHelpersTest, FillMatchesTheModelForEachCount) {
    for (int32_t n : {1, 4, 10, 12}) {
        for (uint32_t seed : {1u, 0x12345u, 0x3FFFFFFFu}) {
            uint32_t s = seed;
            std::vector<uint32_t> expected = model(s, n);
            expected.push_back(0);  // the bytes behind the array stay untouched
            expected.push_back(0);
            EXPECT_EQ(fill(n, seed), expected) << "n=" << n << " seed=" << seed;
            EXPECT_EQ(state(), s) << "51 generator steps";
            // Count 12 looks at 14 bytes, so clearing 16 gives the next run zeros behind its array
            // too.
            for (uint32_t i = 0; i < 16; ++i) dedara::sb(rdram_, static_cast<int32_t>(kArray + i), 0);
        }
    }
}

TEST_F(RandomHelpersTest, TenEntriesAreAPermutation) {
    // Ten cyclic values hold each digit once and swaps only move them, so sorting must give 0 to
    // 9. The resize drops the two bytes read from behind the array.
    std::vector<uint32_t> a = fill(10, 777);
    a.resize(10);
    std::sort(a.begin(), a.end());
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(a[i], i);
}

TEST_F(RandomHelpersTest, EmptyOrNegativeCountOnlyTakesTheFirstValue) {
    for (int32_t n : {0, -3}) {
        const std::vector<uint32_t> out = fill(n, 5);
        // One step from 5 gives 22 * 23 >> 2 = 126.
        EXPECT_EQ(state(), step(5));
        for (uint32_t x : out) EXPECT_EQ(x, 0u);
    }
}

TEST_F(RandomHelpersTest, SeedStepsTheGeneratorByTheClocksLowByte) {
    testkit::Fakes fakes;
    uint32_t low = 0;
    // The clock comes back in two registers, low word in v1. The capture is by reference, so the
    // value set in each round below is the one returned.
    fakes.add(kClock, [&low](uint8_t*, DedaraContext* ctx) {
        ctx->v0 = 0x12;
        ctx->v1 = static_cast<int32_t>(low);
    });
    // 0x100 has a low byte of 0 and must leave the state at 99; 0xFF takes 255 steps and 0x1234
    // takes 52.
    for (uint32_t clock : {0x100u, 0xFFu, 0x1234u}) {
        low = clock;
        dedara::sw(rdram_, static_cast<int32_t>(kGeneratorState), 99);
        testkit::ContextBuilder b(rdram_, kStack);
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = b->ra;
        random_seed_from_time(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before_1) << "the return address";
        uint32_t s = 99;
        for (uint32_t k = 0; k < (clock & 0xFF); ++k) s = step(s);
        EXPECT_EQ(state(), s) << clock;
    }
}

}  // namespace
