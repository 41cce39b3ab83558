// Bit reader and adaptive arithmetic decoder, with round trips through the kit's encoder.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "math_test_util.h"
#include "testkit/arith_coder.h"
#include "testkit/testkit.h"
#include "translated/math/bitreader.h"

namespace {

using namespace mathtest;

// Runs the translated bit reader and arithmetic decoder on simulated console RAM and checks both
// what they return and the tables they leave behind. One fixture writes a byte stream, opens the
// reader on it and pulls single bits; a derived one adds the model tables and the coder's three
// words. Reader and coder state lives in RAM, so the helpers can use a fresh call context every
// time. The reader must be opened before the priming bits are read, and the coder set before the
// first decode.
constexpr uint32_t kStream = 0x80200001;

// Isolates the lowest set bit through two's complement: 12 & -12 = 4, and an odd k gives 1. Tree
// entry k sums the lowbit(k) counts after index k, so with all counts at 1 this is also its
// starting value.
uint32_t lowbit(uint32_t k) { return k & (0u - k); }

class BitReaderTest : public testkit::RdramTest {
protected:
    void open(const std::vector<uint8_t>& bytes) {
        dedara::rdram_write_bytes(rdram_, A(kStream), bytes.data(), static_cast<uint32_t>(bytes.size()));
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kStream);
        bitreader_init(rdram_, ctx);
    }
    uint32_t bit() {
        testkit::ContextBuilder ctx(rdram_);
        bitreader_read_bit(rdram_, ctx);
        return static_cast<uint32_t>(ctx->v0);
    }
    uint32_t word(uint32_t a) { return dedara::lwu(rdram_, A(a)); }
};

TEST_F(BitReaderTest, BitsComeLeastSignificantFirst) {
    open({0x01, 0x80, 0x33});
    EXPECT_EQ(word(ram::kBitReaderBitsLeft), 8u);
    EXPECT_EQ(word(ram::kBitReaderByteBits), 8u);
    EXPECT_EQ(word(ram::kBitReaderAddress), kStream);
    std::vector<uint32_t> bits;
    for (int i = 0; i < 16; ++i) bits.push_back(bit());
    EXPECT_EQ(bits, (std::vector<uint32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // After sixteen bits the third byte is loaded whole.
    EXPECT_EQ(word(ram::kBitReaderAddress), kStream + 2);
    EXPECT_EQ(word(ram::kBitReaderBitsLeft), 8u);
    EXPECT_EQ(dedara::lbu(rdram_, A(ram::kBitReaderByte)), 0x33);
}

class DecoderTest : public BitReaderTest {
protected:
    static constexpr uint32_t kT = ram::kArithCumTree, kF = ram::kArithFreq;
    static constexpr uint32_t kP = ram::kArithIndexToChar, kQ = ram::kArithCharToIndex;

    // The block decoder's set-up: starting model, reader opened, coder primed.
    void start(const std::vector<uint8_t>& stream) {
        // Indexes start at 1, so value b begins at index b + 1. The byte table maps index to value
        // and the word table maps value to index; the two must stay inverses of each other.
        for (uint32_t k = 1; k <= 256; ++k) dedara::sb(rdram_, A(kP + k), k - 1);
        for (uint32_t b = 0; b < 256; ++b) dedara::sw(rdram_, A(kQ + 4 * b), b + 1);
        for (uint32_t k = 1; k <= 257; ++k) {
            dedara::sw(rdram_, A(kF + 4 * k), 1);
            dedara::sw(rdram_, A(kT + 4 * k), lowbit(k));
        }
        dedara::sw(rdram_, A(kF), 0);
        dedara::sw(rdram_, A(kT), 257);
        open(stream);
        // The first bit read ends up as bit 15 of the value, although the reader takes each byte
        // from its low end.
        uint32_t value = 0;
        for (int i = 0; i < 16; ++i) value = 2 * value + bit();
        set_coder(value, 0, 0xFFFF);
    }
    void set_coder(uint32_t value, uint32_t low, uint32_t high) {
        dedara::sw(rdram_, A(ram::kArithValue), value);
        dedara::sw(rdram_, A(ram::kArithLow), low);
        dedara::sw(rdram_, A(ram::kArithHigh), high);
    }
    DedaraContext decode() {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kT).arg(1, kF).arg(2, kP).arg(3, kQ);
        // Distinct values in s0 to s7 and register 30 show that the registers survive and where
        // the frame saves them. Rounding starts at Nearest, so a later TowardZero can only come
        // from the decode call.
        for (int i = 16; i < 24; ++i) ctx.reg(i, 0x1000 + i);
        ctx.reg(30, 0x2000);
        dedara::set_rounding_mode(ctx, dedara::RoundingMode::Nearest);
        bitstream_decode(rdram_, ctx);
        return ctx.ctx();
    }
    uint32_t f(uint32_t k) { return word(kF + 4 * k); }
    uint32_t t(uint32_t k) { return word(kT + 4 * k); }
    uint8_t p(uint32_t k) { return dedara::lbu(rdram_, A(kP + k)); }
    uint32_t q(uint32_t b) { return word(kQ + 4 * b); }
    // The smallest VALUE (LOW 0, HIGH 0xFFFF) whose cum is `cum` under `total`.
    static uint32_t value_for(uint32_t cum, uint32_t total) {
        // Inverts the decoder's scaling by search. For cum 256 under total 257 it returns 0xFF00,
        // because 257 * 65281 - 1 = 256 * 65536. A total of 0x3FFF still keeps the product within
        // 32 bits.
        for (uint32_t v = 0; v <= 0xFFFF; ++v)
            if ((total * (v + 1) - 1) / 0x10000 == cum) return v;
        ADD_FAILURE() << "no value for cum " << cum;
        return 0;
    }
};

TEST_F(DecoderTest, PrimingLeavesTheThirdByteLoaded) {
    start({0xA5, 0x3C, 0x77, 0x00});
    EXPECT_EQ(word(ram::kBitReaderAddress), kStream + 2);
    EXPECT_EQ(word(ram::kBitReaderBitsLeft), 8u);
    EXPECT_EQ(dedara::lbu(rdram_, A(ram::kBitReaderByte)), 0x77);
    // 0xA5 then 0x3C, each least significant bit first.
    EXPECT_EQ(word(ram::kArithValue), 0b1010010100111100u);
}

TEST_F(DecoderTest, StartingModelDecodesByCountRange) {
    for (uint32_t k : {1u, 2u, 77u, 255u, 256u}) {
        start(std::vector<uint8_t>(8, 0));
        set_coder(value_for(257 - k, 257), 0, 0xFFFF);
        const DedaraContext ctx = decode();
        EXPECT_EQ(ctx.v0, static_cast<int64_t>(k - 1)) << k;
        // All counts were equal: the value moves to index 1.
        EXPECT_EQ(p(1), k - 1);
        EXPECT_EQ(p(k), 0);  // the value that was at index 1
        EXPECT_EQ(q(k - 1), 1u);
        EXPECT_EQ(q(0), k);
        EXPECT_EQ(f(1), 2u);
        EXPECT_EQ(t(0), 258u);
        EXPECT_EQ(dedara::rounding_mode(&ctx), dedara::RoundingMode::TowardZero);
        // The callee-saved registers are kept and their saved copies sit in the frame.
        EXPECT_EQ(ctx.s0, 0x1010);
        EXPECT_EQ(ctx.s7, 0x1017);
        EXPECT_EQ(word(testkit::kDefaultStack - 48 + 40), 0x1010u);
        EXPECT_EQ(word(testkit::kDefaultStack - 48 + 12), 0x1017u);
        EXPECT_EQ(word(testkit::kDefaultStack - 48 + 8), 0x2000u);
    }
}

TEST_F(DecoderTest, CumOfZeroIsTheLastIndex) {
    start(std::vector<uint8_t>(8, 0));
    // VALUE 0 scales to (257 * 1 - 1) / 65536 = 0, one below the cum of index 256, yet index 256
    // is still the expected answer.
    set_coder(0, 0, 0xFFFF);
    EXPECT_EQ(decode().v0, 255);
    EXPECT_EQ(p(1), 255);
    EXPECT_EQ(p(256), 0);
}

TEST_F(DecoderTest, CountsResetWhenTheTotalReachesItsLimit) {
    start(std::vector<uint8_t>(8, 0));
    // An earlier order: values 0 and 4 exchanged.
    dedara::sb(rdram_, A(kP + 1), 4);
    dedara::sb(rdram_, A(kP + 5), 0);
    dedara::sw(rdram_, A(kQ + 0), 5);
    dedara::sw(rdram_, A(kQ + 16), 1);
    dedara::sw(rdram_, A(kF + 4 * 7), 9);  // uneven counts before the reset, the last entries too
    dedara::sw(rdram_, A(kF + 4 * 257), 6);
    dedara::sw(rdram_, A(kT + 4 * 257), 0x55);
    dedara::sw(rdram_, A(kT + 4 * 200), 0x66);
    // The symbol is scaled with the old total, before the reset: cum 247 under 0x3FFF needs VALUE
    // 988. The update that follows then counts from the fresh total, 257 + 1 = 258.
    dedara::sw(rdram_, A(kT), 0x3FFF);
    // Index 10 under TOTAL 0x3FFF (counts below it are all 1).
    set_coder(value_for(257 - 10, 0x3FFF), 0, 0xFFFF);
    EXPECT_EQ(decode().v0, 9);
    EXPECT_EQ(f(1), 2u);
    for (uint32_t k = 2; k <= 257; ++k) ASSERT_EQ(f(k), 1u) << k;
    EXPECT_EQ(t(0), 258u);
    // The new count at index 1 shows up only in the total at entry 0, since entry k starts its sum
    // at index k + 1. So the entries from 1 up equal their starting values.
    for (uint32_t k = 1; k <= 257; ++k) ASSERT_EQ(t(k), lowbit(k)) << k;
    EXPECT_EQ(p(1), 9);
    EXPECT_EQ(p(10), 4);
    EXPECT_EQ(p(5), 0);
    EXPECT_EQ(q(9), 1u);
    EXPECT_EQ(q(4), 10u);
}

TEST_F(DecoderTest, RoundTripsAnEncodedStream) {
    // Skewed data, long enough for two count resets.
    std::mt19937 gen(12345);
    // The total climbs from 257 by one per byte, so it takes 16126 bytes to reach 0x3FFF. Resets
    // therefore fall near bytes 16127 and 32253, both inside 40000. The fixed seed repeats the
    // same data on each run.
    std::vector<uint8_t> data(40000);
    for (auto& b : data) {
        const uint32_t r = gen();
        b = (r & 3) ? static_cast<uint8_t>((r >> 8) % 12) : static_cast<uint8_t>(r >> 24);
    }
    const std::vector<uint8_t> stream = testkit::arith_encode(data);
    EXPECT_LT(stream.size(), data.size());
    start(stream);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const DedaraContext ctx = decode();
        ASSERT_EQ(ctx.v0, data[i]) << "byte " << i;
        ASSERT_EQ(dedara::rounding_mode(&ctx), dedara::RoundingMode::TowardZero);
    }
    // The tree still matches the counts.
    for (uint32_t k = 1; k <= 255; ++k) {
        uint32_t sum = 0;
        for (uint32_t i = k + 1; i <= k + lowbit(k); ++i) sum += f(i);
        ASSERT_EQ(t(k), sum) << k;
    }
}

}  // namespace
