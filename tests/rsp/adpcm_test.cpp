// ADPCM decode with plain 4-bit frames (G 32, W 2048: Q11 codebooks, one nibble per
// residual), checked against a model written from the decode's formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "microcode_fixture.h"

namespace rsptest {
namespace {

using namespace bmk::rsp;

constexpr uint32_t kIn = 0x600, kOut = 0x700, kState = 0x8000, kLoopState = 0x8100;

struct Frame {
    uint32_t scale, index;
    std::array<int32_t, 16> nibbles;  // -8..7
};

std::vector<uint8_t> frame_bytes(const Frame& f) {
    std::vector<uint8_t> b{static_cast<uint8_t>((f.scale << 4) | f.index)};
    for (int k = 0; k < 8; ++k)
        b.push_back(static_cast<uint8_t>(((f.nibbles[2 * k] & 0xF) << 4) | (f.nibbles[2 * k + 1] & 0xF)));
    return b;
}

// Codebook entry: c1 then c2, Q11.
using Book = std::array<int32_t, 16>;

// Sixteen samples of one frame from the two samples before it.
std::array<int32_t, 16> model_frame(const Frame& f, const Book& book, int32_t y2, int32_t y1) {
    std::array<int32_t, 16> r{}, s{};
    for (int i = 0; i < 16; ++i) {
        const int64_t raw = static_cast<int64_t>(f.nibbles[i]) * 4096;
        r[i] = static_cast<int32_t>(f.scale < 12 ? floor_div(raw, int64_t{1} << (12 - f.scale)) : raw);
    }
    for (int half = 0; half < 2; ++half) {
        const int32_t p2 = half ? s[6] : y2, p1 = half ? s[7] : y1;
        for (int t = 0; t < 8; ++t) {
            int64_t sum = int64_t{book[t]} * p2 + int64_t{book[8 + t]} * p1 + 2048LL * r[8 * half + t];
            for (int j = 0; j < t; ++j) sum += int64_t{book[8 + t - 1 - j]} * r[8 * half + j];
            s[8 * half + t] = clamp16(floor_div(static_cast<int32_t>(static_cast<uint32_t>(sum)), 2048));
        }
    }
    return s;
}

class AdpcmTest : public MicrocodeTest {
protected:
    void put_frames(const std::vector<Frame>& frames, uint32_t at = kIn) {
        uint32_t d = at;
        for (const Frame& f : frames) {
            for (uint8_t b : frame_bytes(f)) set_db(d++, b);
        }
    }
    void put_book(uint32_t index, const Book& book) {
        for (uint32_t i = 0; i < 16; ++i) set_dh(kCoefTable + 32 * index + 2 * i, static_cast<uint32_t>(book[i]));
    }
    int decode(uint32_t flags, uint32_t count, uint32_t out = kOut, uint32_t in = kIn) {
        AudioCommandList l;
        set_buffer(l, in, out, count);
        l.op(AudioOp::set_loop, 0, 0, kLoopState);
        l.op(AudioOp::adpcm_decode, flags, 0, kState);
        return run(l);
    }
};

const Book kPredict = {-1024, 0,    512,  0,   0, 0, 0, 300,     // c1
                       4096,  2048, -512, 100, 0, 0, 7, -3000};  // c2
const Frame kFrameA = {3, 1, {7, -8, 1, 0, 2, -1, 5, 3, -4, 6, 0, 0, 1, 1, -2, 7}};
const Frame kFrameB = {11, 2, {-8, 7, -8, 7, 1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5}};

TEST_F(AdpcmTest, FramesDecodeFromTheStateAndChainTheirLastSamples) {
    const Book other = {0, 0, 0, 0, 0, 0, 0, 0, 2048, 0, 0, 0, 0, 0, 0, 0};
    put_book(1, kPredict);
    put_book(2, other);
    put_frames({kFrameA, kFrameB});
    std::vector<int32_t> state(16);
    for (int i = 0; i < 16; ++i) state[i] = 1000 * (i - 8);
    set_rsamples(kState, state);
    ASSERT_EQ(decode(0, 40), 1);  // two frames

    const auto a = model_frame(kFrameA, kPredict, state[14], state[15]);
    const auto b = model_frame(kFrameB, other, a[14], a[15]);
    EXPECT_EQ(samples(kOut, 16), state);
    EXPECT_EQ(samples(kOut + 32, 16), std::vector<int32_t>(a.begin(), a.end()));
    EXPECT_EQ(samples(kOut + 64, 16), std::vector<int32_t>(b.begin(), b.end()));
    EXPECT_EQ(rsamples(kState, 16), std::vector<int32_t>(b.begin(), b.end()));
    // A worked sample: frame B's first sample with y1 weighted 1.0 and r = -8 * 4096 / 2.
    EXPECT_EQ(b[0], clamp16(a[15] - 16384));
}

TEST_F(AdpcmTest, CountsGiveWholeFrames) {
    struct Case {
        uint32_t count, frames;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{32, 1}, Case{33, 2}, Case{40, 2}, Case{96, 3}}) {
        SetUp();
        put_book(1, kPredict);
        put_frames({kFrameA, kFrameA, kFrameA, kFrameA});
        fill_dmem(kOut, 0x100, 0xEE);
        ASSERT_EQ(decode(adpcm_flag_init, c.count), 1);
        std::array<int32_t, 16> y{};
        std::vector<int32_t> last(16, 0);
        for (uint32_t k = 0; k < c.frames; ++k) {
            y = model_frame(kFrameA, kPredict, k ? y[14] : 0, k ? y[15] : 0);
            EXPECT_EQ(samples(kOut + 32 + 32 * k, 16), std::vector<int32_t>(y.begin(), y.end())) << c.count;
            last.assign(y.begin(), y.end());
        }
        EXPECT_EQ(samples(kOut, 16), std::vector<int32_t>(16, 0)) << c.count;
        EXPECT_EQ(db(kOut + 32 + 32 * c.frames), 0xEE) << c.count;
        EXPECT_EQ(rsamples(kState, 16), last) << c.count;
    }
}

TEST_F(AdpcmTest, ScalesAboveElevenLeaveTheResidualsUnscaled) {
    // Zero codebook: each sample is its residual, raw / 2^(12 - scale) below 12.
    struct Case {
        uint32_t scale;
        int32_t first, second;  // samples for nibbles 7 and -8
    };
    const Case cases[] = {{0, 7, -8},          {1, 14, -16},        {11, 14336, -16384},
                          {12, 28672, -32768}, {13, 28672, -32768}, {15, 28672, -32768}};
    for (const Case& c : cases) {
        SetUp();
        Frame f{c.scale, 0, {7, -8}};
        put_frames({f});
        ASSERT_EQ(decode(adpcm_flag_init, 32), 1);
        EXPECT_EQ(dsh(kOut + 32), c.first) << c.scale;
        EXPECT_EQ(dsh(kOut + 34), c.second) << c.scale;
        EXPECT_EQ(dsh(kOut + 36), 0) << c.scale;
    }
}

TEST_F(AdpcmTest, StartingStates) {
    std::vector<int32_t> state(16), loop(16);
    for (int i = 0; i < 16; ++i) {
        state[i] = 100 + i;
        loop[i] = -3000 + 7 * i;
    }
    const Frame silent{0, 1, {}};
    struct Case {
        const char* name;
        uint32_t flags;
        const std::vector<int32_t>* start;  // null: zero
    };
    const Case cases[] = {
        {"state", 0, &state},
        {"loop", adpcm_flag_loop, &loop},
        {"init", adpcm_flag_init, nullptr},
        {"init wins over loop", adpcm_flag_init | adpcm_flag_loop, nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        put_book(1, kPredict);
        put_frames({silent});
        set_rsamples(kState, state);
        set_rsamples(kLoopState, loop);
        ASSERT_EQ(decode(c.flags, 32), 1);
        const std::vector<int32_t> start = c.start ? *c.start : std::vector<int32_t>(16, 0);
        // Silent data still predicts from the start.
        const auto y = model_frame(silent, kPredict, start[14], start[15]);
        EXPECT_EQ(samples(kOut, 16), start) << c.name;
        EXPECT_EQ(samples(kOut + 32, 16), std::vector<int32_t>(y.begin(), y.end())) << c.name;
        EXPECT_EQ(rsamples(kState, 16), std::vector<int32_t>(y.begin(), y.end())) << c.name;
        EXPECT_EQ(rsamples(kLoopState, 16), loop) << c.name;
        if (c.start) {
            EXPECT_NE(y[0], 0) << c.name;
        }
    }

    // Count 0: the starting state goes back unchanged (or zero with init).
    SetUp();
    set_rsamples(kState, state);
    ASSERT_EQ(decode(0, 0), 1);
    EXPECT_EQ(samples(kOut, 16), state);
    EXPECT_EQ(rsamples(kState, 16), state);
    SetUp();
    set_rsamples(kState, state);
    fill_dmem(kOut, 32, 0xEE);
    ASSERT_EQ(decode(adpcm_flag_init, 0), 1);
    EXPECT_EQ(samples(kOut, 16), std::vector<int32_t>(16, 0));
    EXPECT_EQ(rsamples(kState, 16), std::vector<int32_t>(16, 0));
}

// The frame whose nine bytes start at DMEM address d, as they are there.
Frame frame_in_dmem(uint32_t d, uint8_t (*db)(uint32_t)) {
    Frame f{static_cast<uint32_t>(db(d) >> 4u), db(d) & 0xFu, {}};
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t b = db(d + 1 + k);
        f.nibbles[2 * k] = static_cast<int32_t>(b >> 4) - ((b & 0x80u) ? 16 : 0);
        f.nibbles[2 * k + 1] = static_cast<int32_t>(b & 0xFu) - ((b & 0x8u) ? 16 : 0);
    }
    return f;
}

TEST_F(AdpcmTest, FramesRunOnPastTheEndOfTheDataMemory) {
    // A frame near the end of the data memory: its residual bytes starting at 0xFF3 are
    // still within the last line, one past that they are read one by one, and from 0xFF9
    // they wrap round to the memory's start. The task record (list address 0x80103100 and
    // size 0x18 at 0xFF0-0xFF7) holds the first bytes, 0xFF8 on are planted: 0x80 0x10
    // 0x31 0x00 | 0x00 0x00 0x00 0x18 | 0x51 0x7F 0x19 0x21 0x6C 0xE3 0x48 0xB5, and so
    // are the first four at 0x000: 0x3C 0x5A 0x96 0xC3. So the frame at 0xFF2 has header
    // 0x31 (scale 3, entry 1), the one at 0xFF3 header 0x00 (scale 0, entry 0), the one at
    // 0xFF8 header 0x51, and the one at 0xFFB, whose last four bytes wrap, header 0x21.
    const Book other = {300, -200, 100, 0, 0, 50, 0, 0, 2048, 0, -1000, 0, 0, 0, 0, 0};
    constexpr uint32_t kList = 0x103100;
    const uint8_t planted[] = {0x51, 0x7F, 0x19, 0x21, 0x6C, 0xE3, 0x48, 0xB5};
    const uint8_t wrapped[] = {0x3C, 0x5A, 0x96, 0xC3};
    for (const uint32_t in : {0xFF2u, 0xFF3u, 0xFF8u, 0xFFBu}) {
        SetUp();
        put_book(0, kPredict);
        put_book(1, other);
        for (uint32_t i = 0; i < 8; ++i) set_db(0xFF8 + i, planted[i]);
        for (uint32_t i = 0; i < 4; ++i) set_db(i, wrapped[i]);
        std::vector<int32_t> state(16);
        for (int i = 0; i < 16; ++i) state[i] = 700 * (i - 5);
        set_rsamples(kState, state);
        AudioCommandList l;
        set_buffer(l, in, kOut, 32);
        l.op(AudioOp::set_loop, 0, 0, kLoopState);
        l.op(AudioOp::adpcm_decode, 0, 0, kState);
        ASSERT_EQ(run(l, kList), 1);
        ASSERT_EQ(dw(bmk::rsp::kTaskListAddress), 0x80000000u + kList);
        ASSERT_EQ(dw(bmk::rsp::kTaskListSize), 0x18u);

        const Frame f = frame_in_dmem(in, &db);
        ASSERT_EQ(f.index, in == 0xFF3u ? 0u : 1u) << in;
        const auto a = model_frame(f, f.index == 0 ? kPredict : other, state[14], state[15]);
        EXPECT_EQ(samples(kOut, 16), state) << in;
        EXPECT_EQ(samples(kOut + 32, 16), std::vector<int32_t>(a.begin(), a.end())) << in;
        EXPECT_EQ(rsamples(kState, 16), std::vector<int32_t>(a.begin(), a.end())) << in;
    }
}

TEST_F(AdpcmTest, AnOutputAreaOffTheLinesZeroesHalfAndPredictsFromZero) {
    std::vector<int32_t> state(16);
    for (int i = 0; i < 16; ++i) state[i] = 500 + i;
    set_rsamples(kState, state);
    put_book(1, kPredict);
    put_frames({kFrameA});
    fill_dmem(kOut, 0x60, 0xEE);
    // With init the state copy is skipped: 8 bytes of each half are zeroed.
    ASSERT_EQ(decode(adpcm_flag_init, 0, kOut + 8), 1);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(db(kOut + 8 + i), (i % 16) < 8 ? 0 : 0xEE) << i;

    // Without init the whole state is copied, but y2 and y1 lie beyond the line of out + 16.
    SetUp();
    set_rsamples(kState, state);
    put_book(1, kPredict);
    put_frames({kFrameA});
    ASSERT_EQ(decode(0, 32, kOut + 8), 1);
    EXPECT_EQ(samples(kOut + 8, 16), state);
    const auto y = model_frame(kFrameA, kPredict, 0, 0);
    EXPECT_EQ(samples(kOut + 40, 16), std::vector<int32_t>(y.begin(), y.end()));

    // Samples at addresses two past a word (out at 2 past a line) land halfword by halfword
    // as well: the previous pair comes from the zeroed lane 6 and the lane past the line.
    SetUp();
    put_book(1, kPredict);
    put_frames({kFrameA});
    fill_dmem(kOut, 0x60, 0xEE);
    ASSERT_EQ(decode(adpcm_flag_init, 32, kOut + 2), 1);
    EXPECT_EQ(samples(kOut + 34, 16), std::vector<int32_t>(y.begin(), y.end()));
    EXPECT_EQ(db(kOut + 66), 0xEE);
    EXPECT_EQ(db(kOut + 67), 0xEE);
}

TEST_F(AdpcmTest, SaturatedSamplesFeedTheNextPrediction) {
    const Book gain = {0, 0, 0, 0, 0, 0, 0, 0, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096};  // y1 x 2
    put_book(3, gain);
    const Frame up{12, 3, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}};
    put_frames({up, up});
    ASSERT_EQ(decode(adpcm_flag_init, 64), 1);
    const auto a = model_frame(up, gain, 0, 0);
    const auto b = model_frame(up, gain, a[14], a[15]);
    EXPECT_EQ(a[0], 28672);
    EXPECT_EQ(a[15], 32767);
    EXPECT_EQ(samples(kOut + 32, 16), std::vector<int32_t>(a.begin(), a.end()));
    EXPECT_EQ(samples(kOut + 64, 16), std::vector<int32_t>(b.begin(), b.end()));
}

TEST_F(AdpcmTest, TheNextFrameIsReadBeforeThisOnesSamplesAreStored) {
    // The output overlaps the second frame's bytes and the first frame's codebook entry
    // lies where the samples of frame 0 go: frame 1 still decodes its original bytes.
    const Book zero{};
    put_book(0, zero);
    const Frame f0{0, 0, {1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7, -8, 0}};
    const Frame f1{0, 0, {-1, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 1, 1}};
    put_frames({f0, f1}, 0x720);  // frame 1 at 0x729-0x731: inside frame 0's samples (0x720-0x73F)
    AudioCommandList l;
    set_buffer(l, 0x720, 0x700, 64);
    l.op(AudioOp::adpcm_decode, adpcm_flag_init, 0, kState);
    ASSERT_EQ(run(l), 1);
    const auto a = model_frame(f0, zero, 0, 0);
    const auto b = model_frame(f1, zero, a[14], a[15]);
    EXPECT_EQ(samples(0x720, 16), std::vector<int32_t>(a.begin(), a.end()));
    EXPECT_EQ(samples(0x740, 16), std::vector<int32_t>(b.begin(), b.end()));
}

TEST_F(AdpcmTest, AnEntryThatTheSamplesOverwriteIsReadAnew) {
    // Entry 15 lies at 0x6A0, past the coefficient table, where frame 1's samples go.
    // Frame 2 is read before they are stored and still sees the planted entry; frame 3
    // predicts with frame 1's samples as its codebook.
    const Book zero{};
    put_book(0, zero);
    put_book(15, kPredict);
    const Frame f0{9, 15, {7, -8, 1, 0, 2, -1, 5, 3, -4, 6, 0, 0, 1, 1, -2, 7}};
    const Frame f1{10, 0, {3, 3, -5, 7, 1, -2, 6, 0, -7, 4, 2, 2, -1, 5, -6, 1}};
    const Frame f2{8, 15, {1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, -5, -6, -7, -8, 0}};
    const Frame f3{6, 15, {-1, 2, -3, 4, -5, 6, -7, 7, 0, 1, 0, -1, 2, -2, 3, -3}};
    put_frames({f0, f1, f2, f3});
    ASSERT_EQ(decode(adpcm_flag_init, 128, 0x660), 1);
    const auto a = model_frame(f0, kPredict, 0, 0);
    const auto b = model_frame(f1, zero, a[14], a[15]);
    const auto c = model_frame(f2, kPredict, b[14], b[15]);
    Book samples_as_book;
    std::copy(b.begin(), b.end(), samples_as_book.begin());
    const auto d = model_frame(f3, samples_as_book, c[14], c[15]);
    ASSERT_NE(d, model_frame(f3, kPredict, c[14], c[15]));
    EXPECT_EQ(samples(0x680, 16), std::vector<int32_t>(a.begin(), a.end()));
    EXPECT_EQ(samples(0x6A0, 16), std::vector<int32_t>(b.begin(), b.end()));
    EXPECT_EQ(samples(0x6C0, 16), std::vector<int32_t>(c.begin(), c.end()));
    EXPECT_EQ(samples(0x6E0, 16), std::vector<int32_t>(d.begin(), d.end()));
}

}  // namespace
}  // namespace rsptest
