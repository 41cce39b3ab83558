// Pole filter against a model of its sums: two history terms, the gain-scaled response to
// the block's earlier inputs and the direct term, each block's sum wrapped to 32 bits.
#include <gtest/gtest.h>

#include <vector>

#include "microcode_fixture.h"

namespace rsptest {
namespace {

using namespace bmk::rsp;

// kIn and kOut are DMEM addresses, kState a physical RDRAM address; the 48 input samples take 0x60
// bytes and end below kOut.
constexpr uint32_t kIn = 0x600, kOut = 0x800, kState = 0xA000;

// Every sum in a block takes the same q2 and q1, the two outputs before that block. The size of x
// must be a multiple of 8, since each block reads eight samples.
std::vector<int32_t> model(const std::vector<int32_t>& a, const std::vector<int32_t>& b, int32_t gain, int32_t q2,
                           int32_t q1, const std::vector<int32_t>& x) {
    // The scaled gain keeps only its low 16 bits, read as unsigned: -0x3000 gives 0x4000, so h is
    // b / 4 with the sign of b.
    const int64_t g4 = (4 * static_cast<int64_t>(gain)) & 0xFFFF;
    std::vector<int64_t> h(8);
    for (int j = 0; j < 8; ++j) h[j] = floor_div(b[j] * g4, 65536);
    std::vector<int32_t> y;
    for (size_t block = 0; block * 8 < x.size(); ++block) {
        for (int i = 0; i < 8; ++i) {
            int64_t sum = int64_t{a[i]} * q2 + int64_t{b[i]} * q1 + int64_t{gain} * x[8 * block + i];
            // Output i adds the block's earlier inputs, not its outputs: for i = 2 that is h[1] *
            // x[0] + h[0] * x[1].
            for (int j = 0; j < i; ++j) sum += h[i - 1 - j] * x[8 * block + j];
            // The cast through uint32_t drops everything above 32 bits first; the shift by 14 and
            // the saturation work on the wrapped value.
            y.push_back(clamp16(floor_div(static_cast<int32_t>(static_cast<uint32_t>(sum)), 16384)));
        }
        // The history passed on is the saturated output, not the raw sum.
        q2 = y[y.size() - 2];
        q1 = y.back();
    }
    return y;
}

class PoleFilterTest : public MicrocodeTest {
protected:
    // Tests call this again between cases, because a run overwrites row B and the state. It keeps
    // a and b, so a test can change the rows and then call it to load them.
    void SetUp() override {
        MicrocodeTest::SetUp();
        set_samples(kCoefTable, a);
        set_samples(kCoefTable + 16, b);
        x.clear();
        for (int i = 0; i < 48; ++i) x.push_back((i * 3571) % 20001 - 10000);
        set_samples(kIn, x);
        // Only the last two samples act as history, q2 = -9000 and q1 = 12000; 11 and 22 enter no
        // sum.
        set_rsamples(kState, {11, 22, -9000, 12000});
    }
    // The count is in bytes, and a begun block of 16 is filtered whole: 20 bytes give two blocks.
    int filter(uint32_t flags, uint32_t gain, uint32_t count, uint32_t in = kIn, uint32_t out = kOut) {
        AudioCommandList l;
        set_buffer(l, in, out, count);
        l.op(AudioOp::filter, flags, gain, kState);
        return run(l);
    }
    std::vector<int32_t> a = {-6000, 3000, 1200, -800, 400, 200, -100, 50};
    std::vector<int32_t> b = {9000, -4000, 2000, 1000, -500, 250, 125, -60};
    std::vector<int32_t> x;
};

TEST_F(PoleFilterTest, BlocksFollowTheModelAndLeaveTheirLastSamples) {
    struct Case {
        uint32_t flags;
        int32_t gain;
        uint32_t count, blocks;
    };
    const Case cases[] = {
        {0, 0x2000, 48, 3},
        {pole_filter_flag_init, 0x2000, 16, 1},
        {0, -0x3000, 20, 2},
        {0, 0x4000, 32, 2},  // the response row is all zero, the direct term stays
        {pole_filter_flag_init, 0x7FFF, 1, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        // The fill of 0x40 bytes reaches past the longest output, 0x30 bytes, so the byte after
        // the last block can be checked.
        fill_dmem(kOut, 0x40, 0xEE);
        // The halfword after the 8-byte history is no part of it, cleared or loaded.
        set_dh(kPoleFilterHistory + 8, 0x5AA5);
        // Nor is the halfword after row B part of the response row.
        set_dh(kCoefTable + 32, 0x1357);
        ASSERT_EQ(filter(c.flags, static_cast<uint32_t>(c.gain), c.count), 1);
        EXPECT_EQ(dh(kPoleFilterHistory + 8), 0x5AA5u);
        EXPECT_EQ(dh(kCoefTable + 32), 0x1357u);
        const bool init = c.flags & pole_filter_flag_init;
        const std::vector<int32_t> y = model(a, b, c.gain, init ? 0 : -9000, init ? 0 : 12000,
                                             std::vector<int32_t>(x.begin(), x.begin() + 8 * c.blocks));
        EXPECT_EQ(samples(kOut, 8 * c.blocks), y) << c.gain;
        EXPECT_EQ(db(kOut + 16 * c.blocks), 0xEE);
        EXPECT_EQ(rsamples(kState, 4), std::vector<int32_t>(y.end() - 4, y.end())) << c.gain;
        // Row B now holds the response row; row A stays.
        const int64_t g4 = (4 * static_cast<int64_t>(c.gain)) & 0xFFFF;
        for (uint32_t j = 0; j < 8; ++j) {
            EXPECT_EQ(dsh(kCoefTable + 16 + 2 * j), floor_div(b[j] * g4, 65536)) << j;
            EXPECT_EQ(dsh(kCoefTable + 2 * j), a[j]);
        }
        // 4 * 0x4000 is 0x10000, whose low 16 bits are 0.
        if (c.gain == 0x4000) {
            EXPECT_EQ(samples(kCoefTable + 16, 8), std::vector<int32_t>(8, 0));
        }
    }
}

TEST_F(PoleFilterTest, WorkedFirstSamplesAfterInit) {
    // q1 = q2 = 0: y[0] = floor(g x[0] / 16384).
    set_samples(kIn, {-3, 10000, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(filter(pole_filter_flag_init, 0x6000, 16), 1);
    // Rounding toward zero would give -4 here.
    EXPECT_EQ(dsh(kOut), -5);  // floor(-3 * 1.5)
    // y[1] = floor((h[0] * -3 + 0x6000 * 10000) / 16384), h[0] = floor(9000 * 0x18000 mod 65536 / 65536)
    EXPECT_EQ(dsh(kOut + 2), static_cast<int32_t>(floor_div(4500LL * -3 + 0x6000LL * 10000, 16384)));
}

TEST_F(PoleFilterTest, ACountOfZeroTouchesNothing) {
    fill_dmem(kOut, 16, 0xEE);
    ASSERT_EQ(filter(0, 0x2000, 0), 1);
    EXPECT_EQ(samples(kCoefTable + 16, 8), b);
    EXPECT_EQ(db(kOut), 0xEE);
    EXPECT_EQ(rsamples(kState, 4), (std::vector<int32_t>{11, 22, -9000, 12000}));
    // A state load would have left 11 in this halfword.
    EXPECT_EQ(dh(kPoleFilterHistory), 0);
}

// With the output one block ahead, block 0's result lands on block 1's input. The model still uses
// the original x, so block 1 has to be read before block 0 is stored.
TEST_F(PoleFilterTest, InPlaceAndOneBlockAheadReadOnlyUnfilteredInput) {
    for (uint32_t out : {kIn, kIn + 16}) {
        SetUp();
        ASSERT_EQ(filter(0, 0x2000, 32, kIn, out), 1);
        const std::vector<int32_t> y =
            model(a, b, 0x2000, -9000, 12000, std::vector<int32_t>(x.begin(), x.begin() + 16));
        EXPECT_EQ(samples(out, 16), y) << std::hex << out;
    }
}

TEST_F(PoleFilterTest, UnalignedInputAndOutputReadAndWriteWholeBlocksThere) {
    struct Row {
        uint32_t in, out;
    };
    for (const Row& r : {Row{kIn + 3, kOut + 5}, Row{kIn + 8, kOut + 8}, Row{kIn + 2, kOut + 14}, Row{kIn, kOut + 1}}) {
        SCOPED_TRACE(testing::Message() << std::hex << r.in << " " << r.out);
        SetUp();
        set_samples(r.in, x);
        fill_dmem(kOut, 0x40, 0xEE);
        ASSERT_EQ(filter(0, 0x2000, 32, r.in, r.out), 1);
        const std::vector<int32_t> y =
            model(a, b, 0x2000, -9000, 12000, std::vector<int32_t>(x.begin(), x.begin() + 16));
        EXPECT_EQ(samples(r.out, 16), y);
        // The bytes on both sides of the 32 written keep the fill, so no store is widened to an
        // aligned line.
        EXPECT_EQ(db(r.out - 1), 0xEE);
        EXPECT_EQ(db(r.out + 32), 0xEE);
        EXPECT_EQ(rsamples(kState, 4), std::vector<int32_t>(y.end() - 4, y.end()));
    }
}

TEST_F(PoleFilterTest, SumsWrapAtThirtyTwoBits) {
    // Extreme rows and history: the sum passes 2^31 and wraps before the division.
    a.assign(8, -32768);
    b.assign(8, -32768);
    // The new rows reach DMEM only through SetUp, which also resets state and input; the extreme
    // values must therefore follow it.
    SetUp();
    set_rsamples(kState, {0, 0, -32768, -32768});
    set_samples(kIn, std::vector<int32_t>(8, -32768));
    ASSERT_EQ(filter(0, 0x8000, 16), 1);
    // The gain 0x8000 is -32768 as a signed halfword. Its scaled gain is 0, so h vanishes and
    // every lane has the same three products. Without the wrap the outputs would saturate at 32767
    // instead.
    const std::vector<int32_t> y = model(a, b, -32768, -32768, -32768, std::vector<int32_t>(8, -32768));
    EXPECT_EQ(samples(kOut, 8), y);
    // Lane 0: 3 x 2^30 wraps to -2^30: floor(-2^30 / 2^14) = -65536, saturated.
    EXPECT_EQ(y[0], -32768);
}

}  // namespace
}  // namespace rsptest
