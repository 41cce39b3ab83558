// Resample with the predictable rows: output n reads at 16.16 position f0 + (n - 1) * pitch
// from the history's first sample and blends its samples 1 and 2 by the position's top six
// fraction bits (rows {0, 0x7FFF - 512c, 512c, 0}).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "microcode_fixture.h"

namespace rsptest {
namespace {

using namespace bmk::rsp;

constexpr uint32_t kIn = 0x640, kOut = 0x800, kState = 0x9000;

int32_t fm(int64_t a, int64_t b) { return clamp16(floor_div(2 * a * b + 32768, 65536)); }

// x(k): the sample k steps after the window base V (history at k = 0..3).
std::vector<int32_t> model(uint32_t f0, uint32_t pitch, uint32_t outputs, const std::function<int32_t(int64_t)>& x) {
    std::vector<int32_t> y;
    for (uint32_t n = 0; n < outputs; ++n) {
        const int64_t pos = int64_t{f0} + (int64_t{n} - 1) * pitch;
        const int64_t i = floor_div(pos, 65536);
        const int64_t c = (pos - i * 65536) >> 10;
        y.push_back(clamp16(int64_t{fm(x(i + 1), 0x7FFF - 512 * c)} + fm(x(i + 2), 512 * c)));
    }
    return y;
}

class ResampleTest : public MicrocodeTest {
protected:
    void SetUp() override {
        MicrocodeTest::SetUp();
        for (uint32_t i = 0; i < 64; ++i) input.push_back(static_cast<int32_t>(i * 997 % 4001) - 2000);
        input.resize(64);
        set_samples(kIn, input);
        set_samples(kIn - 16, std::vector<int32_t>(4, -7));  // below the history
    }
    int resample(uint32_t flags, uint32_t pitch, uint32_t count, uint32_t out = kOut, uint32_t in = kIn) {
        AudioCommandList l;
        set_buffer(l, in, out, count);
        l.op(AudioOp::resample, flags, pitch, kState);
        return run(l);
    }
    void put_state(const std::vector<int32_t>& history, uint32_t fraction) {
        set_rsamples(kState, history);
        set_rh(kState + 8, fraction);
    }
    // Samples from V = in - 8 on: the history, then the input.
    std::function<int32_t(int64_t)> from(const std::vector<int32_t>& history) {
        return [this, history](int64_t k) { return k < 0 ? -7 : k < 4 ? history[k] : input[k - 4]; };
    }
    std::vector<int32_t> input;
};

TEST_F(ResampleTest, OutputsFollowTheReadPosition) {
    struct Case {
        uint32_t flags, fraction, pitch, count, outputs;
    };
    const Case cases[] = {
        {resample_flag_init, 0, 0x8000, 64, 32}, {0, 0x4000, 0xC000, 48, 24},           {0, 0xFC00, 0xFFFF, 16, 8},
        {0, 0x0123, 0x10000 - 1, 17, 16},        {resample_flag_init, 0, 0x2345, 0, 8}, {0, 0x8000, 0x4000, 0xFFF0, 8},
    };
    const std::vector<int32_t> history = {3000, -3000, 12000, -32768};
    for (const Case& c : cases) {
        SetUp();
        put_state(history, c.fraction);
        fill_dmem(kOut, 0x60, 0xEE);
        ASSERT_EQ(resample(c.flags, c.pitch, c.count), 1);
        const std::vector<int32_t> h = c.flags & resample_flag_init ? std::vector<int32_t>(4, 0) : history;
        EXPECT_EQ(samples(kOut, c.outputs), model(c.fraction, c.pitch, c.outputs, from(h))) << std::hex << c.pitch;
        EXPECT_EQ(db(kOut + 2 * c.outputs), 0xEE) << "count " << c.count;
        // The history sits below the input.
        EXPECT_EQ(samples(kIn - 8, 4), h);
    }
}

TEST_F(ResampleTest, TheStateHoldsTheNextOutputsWindow) {
    // Init, pitch 0.5, 32 outputs: the next output reads at 31 x 0x8000 = sample 15 + 0.5.
    set_dw(0xF9C, 0xABABABABu);  // never produced by the command
    ASSERT_EQ(resample(resample_flag_init, 0x8000, 64), 1);
    // Window at V + 30 = 0x656: input samples 11-14; continue offset 16 - (0x65E - 0x640) mod 16.
    EXPECT_EQ(rsamples(kState, 4), std::vector<int32_t>(input.begin() + 11, input.begin() + 15));
    EXPECT_EQ(static_cast<uint16_t>(rsh(kState + 8)), 0x8000);
    EXPECT_EQ(rsh(kState + 10), 2);
    EXPECT_EQ(static_cast<uint32_t>(rb(kState + 12)), 0xABu);
    EXPECT_EQ(static_cast<uint32_t>(rb(kState + 15)), 0xABu);
    EXPECT_EQ(rsamples(kState + 16, 8), std::vector<int32_t>(input.begin() + 8, input.begin() + 16));

    // With the continue flag the saved input goes in front of the input and the read starts
    // at the saved offset: V = in - 2 - 8.
    const std::vector<int32_t> saved = rsamples(kState + 16, 8);
    const std::vector<int32_t> history = rsamples(kState, 4);
    SetUp();
    set_rsamples(kState, history);
    set_rh(kState + 8, 0x8000);
    set_rh(kState + 10, 2);
    set_rsamples(kState + 16, saved);
    ASSERT_EQ(resample(resample_flag_continue, 0x8000, 16), 1);
    // base = in - 2: history at in - 10 .. in - 3, then the saved input's last sample at in - 2.
    EXPECT_EQ(samples(kIn - 16, 3), std::vector<int32_t>(saved.begin(), saved.begin() + 3));
    EXPECT_EQ(samples(kIn - 10, 4), history);
    auto x = [&](int64_t k) { return k < 4 ? history[k] : k == 4 ? saved[7] : input[k - 5]; };
    EXPECT_EQ(samples(kOut, 8), model(0x8000, 0x8000, 8, x));
}

TEST_F(ResampleTest, TheRoundedProductOfTheMostNegativeSampleAndCoefficientSaturates) {
    // Pitch 0: every output reads the history as its window with coefficient row 0.
    const int32_t row[4] = {-32768, -32768, 16384, -32768};
    for (uint32_t t = 0; t < 4; ++t) set_dh(testkit::AudioSegment::kResampleCoefRowsStart + 2 * t, row[t]);
    put_state({-32768, -32768, -32768, 12000}, 0);
    ASSERT_EQ(resample(0, 0, 16), 1);
    // (32767 + 32767 -> 32767) + (-16384 - 12000): 4383 in every lane.
    const int32_t y = clamp16(int64_t{clamp16(int64_t{fm(-32768, -32768)} + fm(-32768, -32768))} +
                              clamp16(int64_t{fm(-32768, 16384)} + fm(12000, -32768)));
    ASSERT_EQ(y, 4383);
    EXPECT_EQ(samples(kOut, 8), std::vector<int32_t>(8, y));
}

TEST_F(ResampleTest, OutputRowsWeightTheBlocksSamplesUnsignedAndSaturateOutside32Bits) {
    // Pitch 0 with coefficient row 0 ({0, 0x7FFF, 0, 0}): y = frac_mul(history[1], 0x7FFF) in
    // every lane, so output lane j is low_word(y times the sum of the lane's four weights).
    using Rows = std::array<std::array<uint32_t, 8>, 4>;  // K70, K80, K90, KA0
    const Rows below = {{{1, 0x7FFF, 0x7FFF, 0x4000, 0x7FFF, 0x7FFF, 0, 3},
                         {0, 0x7FFF, 0x7FFF, 0x4000, 0x7FFF, 0x7FFF, 0, 0},
                         {0, 0, 0x7FFF, 0x4000, 4, 0x7FFF, 0, 0},
                         {0, 0, 0x7FFF, 0x4000, 0, 6, 0, 0}}};
    const Rows above = {{{0xFFFF, 0x8000, 0xFFFF, 0x8000, 1, 0, 0xC000, 0},
                         {0, 0x8000, 0xFFFF, 0, 0, 0, 0xC000, 0},
                         {0, 0, 0xFFFF, 0, 0, 0, 0, 0},
                         {0, 0, 0xFFFF, 0, 0, 0, 0, 0xFFFF}}};
    auto low_word = [](int64_t a) -> int32_t {
        if (a < -(int64_t{1} << 31)) return 0;
        if (a >= (int64_t{1} << 31)) return 0xFFFF;
        return static_cast<int32_t>(a & 0xFFFF);
    };
    for (const Rows* rows : {&below, &above}) {
        for (const int32_t sample : {32767, -32768}) {
            SetUp();
            for (uint32_t r = 0; r < 4; ++r) {
                for (uint32_t j = 0; j < 8; ++j) set_dh(kResampleRow70 + 0x10 * r + 2 * j, (*rows)[r][j]);
            }
            put_state({0, sample, 0, 0}, 0);
            ASSERT_EQ(resample(0, 0, 16), 1);
            const int32_t y = fm(sample, 0x7FFF);
            std::vector<int32_t> expected;
            for (uint32_t j = 0; j < 8; ++j) {
                int64_t sum = 0;
                for (uint32_t r = 0; r < 4; ++r) sum += int64_t{(*rows)[r][j]} * y;
                expected.push_back(static_cast<int16_t>(low_word(sum)));
            }
            EXPECT_EQ(samples(kOut, 8), expected) << (rows == &below ? "below" : "above") << " " << sample;
        }
    }
    // At a pitch of 0.75 the lanes read different windows: lane j's y is what the
    // predictable rows (which pass y[j] to output j) give, and output lane j weights
    // y[g] .. y[g + 3] of its half.
    const std::vector<int32_t> history = {1000, -2000, 3000, -4000};
    const std::vector<int32_t> y = model(0, 0xC000, 8, from(history));
    for (const Rows* rows : {&below, &above}) {
        SetUp();
        for (uint32_t r = 0; r < 4; ++r) {
            for (uint32_t j = 0; j < 8; ++j) set_dh(kResampleRow70 + 0x10 * r + 2 * j, (*rows)[r][j]);
        }
        put_state(history, 0);
        ASSERT_EQ(resample(0, 0xC000, 16), 1);
        std::vector<int32_t> expected;
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t g = j < 4 ? 0 : 4;
            int64_t sum = 0;
            for (uint32_t r = 0; r < 4; ++r) sum += int64_t{(*rows)[r][j]} * y[g + r];
            expected.push_back(static_cast<int16_t>(low_word(sum)));
        }
        EXPECT_EQ(samples(kOut, 8), expected) << (rows == &below ? "below" : "above");
    }
    // Worked lanes of the rows below 0x8000 with y = 32766: 65538 y = 2147418108 stays
    // inside (65532), 131068 y leaves 32 bits (65535), 65536 y is a multiple of 65536.
    EXPECT_EQ(fm(32767, 0x7FFF), 32766);
    EXPECT_EQ(low_word(65538LL * 32766), 65532);
    EXPECT_EQ(low_word(131068LL * 32766), 0xFFFF);
}

TEST_F(ResampleTest, LaneRowsOtherThanTheUnitStepsFollowTheLaneFormulas) {
    // K50 other than 1 and K60[0] other than 0, over a data memory of arbitrary samples, so
    // that every window and coefficient row reads something: a model of the lane formulas.
    // The rows (from 0x0C0) and windows (from 0x638 and 0xC70) keep clear of what the task
    // itself writes: the segment table and buffer words from 0x320, the output at 0x800.
    // K60[2] of 3 makes the windows of odd integer parts odd: their halfwords straddle two.
    for (const int32_t k60_2 : {2, 3}) {
        SCOPED_TRACE(k60_2);
        SetUp();
        uint32_t seed = 12345;
        for (uint32_t d = 0x100; d < 0xF80; d += 2) {
            seed = seed * 1103515245u + 12345u;
            set_dh(d, seed >> 16);
        }
        const int32_t k40[8] = {1, 2, 3, 4, 5, 6, 7, 8}, k50[8] = {1, 2, 1, 2, 2, 1, 2, 1};
        const int32_t k60_0 = 0x300, k60_4 = 4;
        for (uint32_t i = 0; i < 8; ++i) set_dh(kResampleRow50 + 2 * i, static_cast<uint32_t>(k50[i]));
        set_dh(kResampleRow60, k60_0);
        set_dh(kResampleRow60 + 4, static_cast<uint32_t>(k60_2));
        set_dh(kResampleRow60 + 8, k60_4);  // rows stay below the command area at 0x300
        const uint32_t pitch = 0x6000, in = kIn, out = 0x800;
        std::vector<int32_t> mem(0x1000 / 2);
        for (uint32_t d = 0; d < 0x1000; d += 2) mem[d / 2] = dsh(d);
        for (uint32_t d = in - 8; d < in; d += 2) mem[d / 2] = 0;  // the cleared history
        auto byte = [&](uint32_t d) -> int32_t {
            const uint32_t h = static_cast<uint32_t>(mem[(d & 0xFFE) / 2]) & 0xFFFF;
            return static_cast<int32_t>((d & 1) ? h & 0xFF : h >> 8);
        };
        auto at = [&](int64_t d) {
            const uint32_t a = static_cast<uint32_t>(d) & 0xFFF;
            return static_cast<int32_t>(static_cast<int16_t>((byte(a) << 8) | byte((a + 1) & 0xFFF)));
        };
        auto low_word = [](int64_t a) -> int64_t {
            if (a < -(int64_t{1} << 31)) return 0;
            if (a >= (int64_t{1} << 31)) return 0xFFFF;
            return a & 0xFFFF;
        };
        const int64_t v = static_cast<int16_t>(in - 8);
        std::vector<int32_t> expected;
        int64_t a[8];
        for (int i = 0; i < 8; ++i) a[i] = int64_t{k50[i]} * 0 + clamp16(clamp16(k40[i] - k50[i]) - k50[i]) * int64_t{pitch};
        for (int block = 0; block < 3; ++block) {
            int64_t integer[8], fraction[8], y[8];
            for (int i = 0; i < 8; ++i) {
                integer[i] = clamp16(floor_div(a[i], 65536));
                fraction[i] = low_word(a[i] + int64_t{k50[i]} * k60_0);
                const int64_t w = low_word(int64_t{k50[i]} * v + (integer[i] & 0xFFFF) * k60_2);
                const int64_t c = fraction[i] * 64 / 65536;
                const int64_t r = low_word(c * k60_4 + int64_t{k50[i]} * 192);
                int64_t m[4];
                for (int t = 0; t < 4; ++t) m[t] = fm(at(w + 2 * t), at(r + 2 * t));
                y[i] = clamp16(clamp16(m[0] + m[1]) + clamp16(m[2] + m[3]));
            }
            for (int j = 0; j < 8; ++j) expected.push_back(static_cast<int32_t>(y[j]));  // K70..KA0 take lane j as it is
            for (int i = 0; i < 8; ++i) a[i] = int64_t{k50[i]} * (65536 * integer[7] + fraction[7]) + int64_t{k40[i]} * pitch;
        }
        ASSERT_EQ(resample(resample_flag_init, pitch, 48, out, in), 1);
        EXPECT_EQ(samples(out, 24), expected);
    }
}

TEST_F(ResampleTest, InitAndContinueTogetherUseWhateverTheStateAreaHolds) {
    set_dh(kResampleContinueOffset, 4);
    for (uint32_t i = 0; i < 8; ++i) set_dh(kResampleSavedInput + 2 * i, 100 * (i + 1));
    ASSERT_EQ(resample(resample_flag_init | resample_flag_continue, 0x10000 - 1, 16), 1);
    // base = in - 4: saved samples at in - 16 .. in - 1, zero history over in - 12 .. in - 5.
    EXPECT_EQ(samples(kIn - 16, 8), (std::vector<int32_t>{100, 200, 0, 0, 0, 0, 700, 800}));
    auto x = [&](int64_t k) { return k < 4 ? 0 : k < 6 ? 100 * static_cast<int32_t>(k + 3) : input[k - 6]; };
    EXPECT_EQ(samples(kOut, 8), model(0, 0xFFFF, 8, x));
}

TEST_F(ResampleTest, AnOddInputAddressReadsOddWindows) {
    set_samples(kIn + 1, input);
    set_samples(kIn + 1 - 16, std::vector<int32_t>(4, -7));
    ASSERT_EQ(resample(resample_flag_init, 0x6000, 48, kOut, kIn + 1), 1);
    EXPECT_EQ(samples(kOut, 24), model(0, 0x6000, 24, from({0, 0, 0, 0})));
}

TEST_F(ResampleTest, WindowsWrapAtTheEndOfTheDataMemory) {
    // Input at 0x004: the history goes to 0xFFC-0x003, the windows start at 0xFFC. A
    // history from the state puts samples into those windows, which neighbouring lanes
    // weight by rows of their own.
    const std::vector<int32_t> head = {1111, -2222, 3333, -4444};
    const std::vector<int32_t> history = {3000, -3000, 12000, -32768};
    // At pitch 0 the last window is the history itself: the state keeps it whole across the
    // end of the data memory.
    for (const uint32_t pitch : {0x4000u, 0u}) {
        for (const uint32_t flags : {resample_flag_init, 0u}) {
            SetUp();
            put_state(history, 0);
            set_samples(0x004, head);
            fill_dmem(0xFF8, 4, 0x55);
            ASSERT_EQ(resample(flags, pitch, 16, kOut, 0x004), 1);
            const std::vector<int32_t> h = flags & resample_flag_init ? std::vector<int32_t>(4, 0) : history;
            EXPECT_EQ(samples(0xFFC, 4), h);
            auto x = [&](int64_t k) { return k < 0 ? 0x5555 : k < 4 ? h[k] : head[k - 4]; };
            EXPECT_EQ(samples(kOut, 8), model(0, pitch, 8, x)) << flags << " " << pitch;
            if (pitch == 0) {
                EXPECT_EQ(rsamples(kState, 4), h) << flags;
            }
        }
    }
}

TEST_F(ResampleTest, AnUnalignedOutputWritesTheLineEndOfEachBlock) {
    fill_dmem(kOut, 0x40, 0xEE);
    ASSERT_EQ(resample(resample_flag_init, 0x8000, 32, kOut + 15), 1);
    const std::vector<int32_t> y = model(0, 0x8000, 16, from({0, 0, 0, 0}));
    for (uint32_t i = 0; i < 0x40; ++i) {
        uint32_t expected = 0xEE;
        if (i == 15) expected = static_cast<uint32_t>(y[0]) >> 8 & 0xFF;  // block 0, lane 0's high byte
        if (i == 31) expected = static_cast<uint32_t>(y[8]) >> 8 & 0xFF;  // block 1
        EXPECT_EQ(db(kOut + i), expected) << i;
    }
}

TEST_F(ResampleTest, AnOutputBlockOverTheStagedRowsStagesTheNextBlocksRows) {
    // Silent input up to sample 8: block 0 writes zeros over the staged window or coefficient
    // rows, so every lane of block 1 takes its samples or its coefficients from DMEM 0x000 on.
    std::vector<int32_t> loud(64, 0);
    for (uint32_t i = 4; i < 64; ++i) loud[i] = static_cast<int32_t>(i * 1231 % 6007) - 3000;
    input = loud;
    for (const uint32_t row : {kResampleWindowRow, kResampleCoefRow}) {
        SCOPED_TRACE(row);
        set_samples(kIn, input);
        // Distinct halfwords at 0x000 on, and a byte before them at the end of the memory.
        for (uint32_t t = 0; t < 4; ++t) set_dh(2 * t, 0x1357u + 0x2222u * t);
        fill_dmem(0xFFF, 1, 0x5A);
        ASSERT_EQ(resample(resample_flag_init, 0x8000, 32, row), 1);
        const auto x = from({0, 0, 0, 0});
        int32_t d[4];
        for (uint32_t t = 0; t < 4; ++t) d[t] = static_cast<int16_t>(dh(2 * t));
        std::vector<int32_t> expected;
        for (int64_t n = 8; n < 16; ++n) {
            const int64_t pos = (n - 1) * 0x8000;
            const int64_t i = floor_div(pos, 65536);
            const int64_t c = (pos - i * 65536) >> 10;
            int32_t s[4] = {x(i), x(i + 1), x(i + 2), x(i + 3)};
            int32_t k[4] = {0, static_cast<int32_t>(0x7FFF - 512 * c), static_cast<int32_t>(512 * c), 0};
            for (uint32_t t = 0; t < 4; ++t) (row == kResampleWindowRow ? s : k)[t] = d[t];
            expected.push_back(clamp16(int64_t{clamp16(int64_t{fm(s[0], k[0])} + fm(s[1], k[1]))} +
                                       clamp16(int64_t{fm(s[2], k[2])} + fm(s[3], k[3]))));
        }
        EXPECT_EQ(samples(row + 16, 8), expected);
    }
}

TEST_F(ResampleTest, TheStateGoesToTheAddressInTheStateAreaAtTheEnd) {
    // The output block lands on DMEM 0xFD0: the state store reads its address from there.
    put_state(std::vector<int32_t>(4, 0x4000), 0);
    ASSERT_EQ(resample(0, 0, 16, 0xFD0), 1);
    const uint32_t address = dw(0xFD0) & 0xFFFFF8u;
    EXPECT_NE(address, kState);
    EXPECT_EQ(static_cast<uint16_t>(rsh(address + 8)), dh(kResampleFraction));
    EXPECT_EQ(rsamples(address, 4), samples(kResampleHistory, 4));
}

}  // namespace
}  // namespace rsptest
