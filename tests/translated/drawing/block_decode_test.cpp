// Arithmetic-coded scene blocks, decoded with the real bit reader and decoder from streams
// of the kit's encoder; lengths from the block never write past console RAM.
#include <random>

#include "effects_fixture.h"
#include "testkit/arith_coder.h"
#include "translated/math/math_ram.h"

namespace drawing_test {
namespace {

namespace mr = bmk::translated::math_ram;

// Sample bytes are packed by the kit's encoder, planted in console RAM behind an eight-byte header
// and decoded by the translated routine; the tests then compare the output, the bytes around it
// and the coder's model tables. plant has to run before decode, because the decoder takes both the
// length and the stream from RAM. The model tables lie in RAM as well and outlast a call, so a
// later decode starts on top of what an earlier one left. A derived fixture reuses the helpers for
// a second routine, which takes its count as an argument and its stream without a header.
constexpr uint32_t kBlock = 0x80200001u;  // an odd address
constexpr uint32_t kDest = 0x80280000u;
constexpr uint32_t kRamEnd = 0x80800000u;

// Keeps the lowest set bit, so 12 (binary 1100) gives 4. With all counts at 1 this is the expected
// value of a node of the cumulative tree.
uint32_t lowbit(uint32_t k) { return k & (0u - k); }

std::vector<uint8_t> sample(std::size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> data(n);
    for (auto& b : data) {
        const uint32_t r = gen();
        // Three draws in four give a small value from 0 to 6, the rest any byte, so the counts
        // grow unevenly and the model has something to adapt to.
        b = (r & 3) ? static_cast<uint8_t>((r >> 8) % 7) : static_cast<uint8_t>(r >> 24);
    }
    return data;
}

class BlockDecodeTest : public EffectsTest {
protected:
    // A block: four unread bytes, the big-endian length, the stream.
    void plant(uint32_t at, int32_t length, const std::vector<uint8_t>& stream) {
        // Shifting the unsigned form keeps negative lengths well defined: -1 is stored as four
        // 0xFF bytes.
        const uint32_t n = static_cast<uint32_t>(length);
        const uint8_t head[8] = {0xDE, 0xAD, 0xBE, 0xEF, static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                 static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(at), head, 8);
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(at + 8), stream.data(),
                                  static_cast<uint32_t>(stream.size()));
    }
    DedaraContext decode(uint32_t block, uint32_t dest) {
        testkit::ContextBuilder ctx = context();
        // The output length comes from the block, not from this third argument: the round trip
        // yields 3000 bytes although 0x12345 is passed.
        ctx.arg(0, block).arg(1, dest).arg(2, 0x12345);
        // Starts from a mode other than the one the decoder leaves behind, so that the check for
        // TowardZero can tell a change from a leftover.
        dedara::set_rounding_mode(ctx, dedara::RoundingMode::Nearest);
        bitstream_block_decode(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
        return ctx.ctx();
    }
    std::vector<uint8_t> bytes(uint32_t a, std::size_t n) const {
        std::vector<uint8_t> out(n);
        for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<uint8_t>(r8(a + static_cast<uint32_t>(k)));
        return out;
    }
    void fill(uint32_t a, uint32_t n, uint8_t v) {
        for (uint32_t k = 0; k < n; ++k) w8(a + k, v);
    }
    uint32_t freq(uint32_t s) const { return r32(mr::kArithFreq + 4 * s); }
    uint32_t tree(uint32_t s) const { return r32(mr::kArithCumTree + 4 * s); }
    // Checks the untrained model: character c sits in slot c + 1 (65 in slot 66), slots 1 to 257
    // count 1 each, and tree entry 0 holds their total, 257. A failing ASSERT leaves only this
    // helper, and the calling test goes on.
    void expect_start_model() const {
        for (uint32_t c = 0; c < 256; ++c) {
            ASSERT_EQ(r8(mr::kArithIndexToChar + c + 1), c);
            ASSERT_EQ(r32(mr::kArithCharToIndex + 4 * c), c + 1);
        }
        EXPECT_EQ(freq(0), 0u);
        EXPECT_EQ(tree(0), 257u);
        for (uint32_t s = 1; s < 258; ++s) {
            ASSERT_EQ(freq(s), 1u) << s;
            ASSERT_EQ(tree(s), s == 256 ? 256u : lowbit(s)) << s;
        }
    }
};

TEST_F(BlockDecodeTest, RoundTripAtOddAndAlignedAddressesAndTwice) {
    const std::vector<uint8_t> data = sample(3000, 7);
    const std::vector<uint8_t> stream = testkit::arith_encode(data);
    plant(kBlock, static_cast<int32_t>(data.size()), stream);
    fill(kDest + 3000, 16, 0xEE);
    const DedaraContext ctx = decode(kBlock, kDest);
    EXPECT_EQ(bytes(kDest, data.size()), data);
    EXPECT_EQ(bytes(kDest + 3000, 16), std::vector<uint8_t>(16, 0xEE));  // exactly n bytes
    EXPECT_EQ(dedara::rounding_mode(&ctx), dedara::RoundingMode::TowardZero);

    plant(0x80210000u, static_cast<int32_t>(data.size()), stream);
    decode(0x80210000u, kDest + 0x10000);
    EXPECT_EQ(bytes(kDest + 0x10000, data.size()), data);
    // Clears the first result, which would otherwise satisfy the comparison even if the repeated
    // decode wrote nothing.
    fill(kDest, 3000, 0);
    decode(kBlock, kDest);  // nothing carries over from the last stream
    EXPECT_EQ(bytes(kDest, data.size()), data);
}

TEST_F(BlockDecodeTest, ModelResetsDuringByte16127) {
    const std::vector<uint8_t> data = sample(16200, 11);
    const std::vector<uint8_t> stream = testkit::arith_encode(data);
    plant(kBlock, 16126, stream);
    decode(kBlock, kDest);
    // The total starts at 257 and grows by one per byte: 257 + 16126 = 16383. One more byte
    // triggers the reset.
    EXPECT_EQ(tree(0), 16383u);
    plant(kBlock, 16127, stream);
    decode(kBlock, kDest);
    EXPECT_EQ(bytes(kDest, 16127), std::vector<uint8_t>(data.begin(), data.begin() + 16127));
    // The byte sits alone in slot 1 with count 2; every other count is back to 1.
    EXPECT_EQ(r8(mr::kArithIndexToChar + 1), data[16126]);
    EXPECT_EQ(r32(mr::kArithCharToIndex + 4 * data[16126]), 1u);
    EXPECT_EQ(freq(1), 2u);
    for (uint32_t s = 2; s < 258; ++s) ASSERT_EQ(freq(s), 1u) << s;
    // 256 slots at 1 and one at 2 make 258. Raising slot 1 shows only in entry 0; entries 1 to 255
    // keep their all-ones values.
    EXPECT_EQ(tree(0), 258u);
    for (uint32_t s = 1; s < 256; ++s) ASSERT_EQ(tree(s), lowbit(s)) << s;
    // The rest of the stream still decodes.
    plant(kBlock, 16200, stream);
    decode(kBlock, kDest);
    EXPECT_EQ(bytes(kDest, 16200), data);
}

TEST_F(BlockDecodeTest, EmptyLengthsStillStartTheStream) {
    for (const int32_t n : {0, -1, INT32_MIN}) {
        // Scribbles tree entries 0 to 257, so the start values found later must have been written
        // by this call even though no byte is decoded.
        for (uint32_t k = 0; k < 258 * 4; k += 4) w32(mr::kArithCumTree + k, 0x77777777u);
        plant(kBlock, n, {0xA5, 0x3C, 0x77, 0x11, 0x22});
        fill(kDest, 8, 0xEE);
        decode(kBlock, kDest);
        EXPECT_EQ(bytes(kDest, 8), std::vector<uint8_t>(8, 0xEE)) << n;
        expect_start_model();
        // The first 16 stream bits, 0xA5 then 0x3C, are the starting value, and the range is
        // opened to 0 through 0xFFFF.
        EXPECT_EQ(r32(mr::kArithValue), 0b1010010100111100u);
        EXPECT_EQ(r32(mr::kArithLow), 0u);
        EXPECT_EQ(r32(mr::kArithHigh), 0xFFFFu);
        EXPECT_EQ(r32(mr::kBitReaderAddress), kBlock + 10);  // bytes 8, 9 and 10 loaded
    }
}

TEST_F(BlockDecodeTest, LengthsPastTheEndOfRamStopThere) {
    const std::vector<uint8_t> data = sample(64, 3);
    const std::vector<uint8_t> stream = testkit::arith_encode(data);
    struct Row {
        uint32_t dest;
        uint32_t room;
    };
    // Only the first row has room, 16 bytes, so just the first 16 of the 64 encoded bytes may
    // appear. The others start at or beyond the end of RAM and must write nothing.
    for (const Row& r : {Row{kRamEnd - 16, 16}, Row{kRamEnd, 0}, Row{0x90000000u, 0}, Row{0xA0000000u, 0}}) {
        plant(kBlock, INT32_MAX, stream);
        fill(kRamEnd, 256, 0xEE);
        fill(0x90000000u, 16, 0xEE);
        if (r.room != 0) fill(r.dest, r.room, 0);
        decode(kBlock, r.dest);
        EXPECT_EQ(bytes(kRamEnd, 256), std::vector<uint8_t>(256, 0xEE)) << std::hex << r.dest;
        EXPECT_EQ(bytes(0x90000000u, 16), std::vector<uint8_t>(16, 0xEE)) << std::hex << r.dest;
        if (r.room != 0) {
            EXPECT_EQ(bytes(r.dest, r.room), std::vector<uint8_t>(data.begin(), data.begin() + r.room));
        }
    }
}

// The generator has a fixed seed, so a failing round number can be reproduced.
TEST_F(BlockDecodeTest, MutatedBlocksWriteOnlyTheirDestination) {
    std::mt19937 gen(20261217);
    const std::vector<uint8_t> base = testkit::arith_encode(sample(512, 5));
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> stream = base;
        for (int k = 0; k < 8; ++k) stream[gen() % stream.size()] = static_cast<uint8_t>(gen());
        // Cuts the stream to between 1 byte and its full size. plant does not clear what follows,
        // so the decoder may run on into bytes of an earlier, longer round.
        stream.resize(gen() % stream.size() + 1);
        // Half of the lengths are full 32-bit values, negative ones included; the other half, 0 to
        // 4095, may still exceed the room.
        const int32_t length = (gen() & 1) ? static_cast<int32_t>(gen()) : static_cast<int32_t>(gen() % 4096);
        // Leaves between 1 and 2048 bytes before the end of RAM, so the guard areas on both sides
        // touch the space the decoder may use.
        const uint32_t dest = kRamEnd - 1 - gen() % 2048;
        plant(kBlock, length, stream);
        fill(kRamEnd, 64, 0xEE);
        fill(dest - 64, 64, 0xEE);
        decode(kBlock, dest);
        ASSERT_EQ(bytes(kRamEnd, 64), std::vector<uint8_t>(64, 0xEE)) << round;
        ASSERT_EQ(bytes(dest - 64, 64), std::vector<uint8_t>(64, 0xEE)) << round;
    }
}

class DeltaRleTest : public BlockDecodeTest {
protected:
    // The stream starts right at kBlock, with no header, and count travels as the third argument.
    void run(const std::vector<uint8_t>& symbols, int32_t count) {
        const std::vector<uint8_t> stream = testkit::arith_encode(symbols);
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(kBlock), stream.data(),
                                  static_cast<uint32_t>(stream.size()));
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, kBlock).arg(1, kDest).arg(2, static_cast<uint32_t>(count));
        bitstream_delta_rle_decode(rdram_, ctx);
        EXPECT_EQ(ctx->sp, static_cast<int32_t>(kTestStack));
    }
};

TEST_F(DeltaRleTest, DeltasAndRunsWrittenWhole) {
    fill(kDest, 16, 0xEE);
    // 5 is subtracted from 0 and gives 0xFB; the pair 0, 1 repeats that byte 1 + 1 times. This
    // makes three bytes, so the two 9s are not used.
    run({5, 0, 1, 9, 9}, 3);
    EXPECT_EQ(bytes(kDest, 4), (std::vector<uint8_t>{0xFB, 0xFB, 0xFB, 0xEE}));
    // A run that crosses the count is written whole.
    fill(kDest, 16, 0xEE);
    // One byte plus a run of 9 + 1 gives 11 bytes for a count of 3, so a destination needs room
    // beyond its count.
    run({5, 0, 9, 1}, 3);
    EXPECT_EQ(bytes(kDest, 12), (std::vector<uint8_t>{0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB, 0xFB,
                                                       0xFB, 0xEE}));
    // Deltas accumulate: 0 - 5 - 250 = 1 (mod 256).
    fill(kDest, 16, 0xEE);
    run({5, 250}, 2);
    EXPECT_EQ(bytes(kDest, 3), (std::vector<uint8_t>{0xFB, 0x01, 0xEE}));
    fill(kDest, 16, 0xEE);
    run({5}, 0);
    EXPECT_EQ(r8(kDest), 0xEEu);
    // The count is signed: below 0 nothing is written either.
    run({5, 7}, -1);
    EXPECT_EQ(r8(kDest), 0xEEu);
}

}  // namespace
}  // namespace drawing_test
