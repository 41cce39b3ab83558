// CRC-8 of a 32-byte block.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "math_test_util.h"
#include "testkit/testkit.h"
#include "translated/math/pak_crc.h"

namespace {

using namespace mathtest;

constexpr uint32_t kBlock = 0x80100000;

class PakCrcTest : public testkit::RdramTest {
protected:
    // Lays out head, then fill up to byte 32, then eight bytes of after, so a read past the block
    // would show in the result. The whole context comes back because a0 is checked as well as v0.
    DedaraContext crc(const std::vector<uint8_t>& head, uint8_t fill = 0, uint8_t after = 0) {
        std::array<uint8_t, 40> block{};
        block.fill(fill);
        for (std::size_t i = 0; i < head.size(); ++i) block[i] = head[i];
        for (std::size_t i = 32; i < block.size(); ++i) block[i] = after;
        dedara::rdram_write_bytes(rdram_, A(kBlock), block.data(), static_cast<uint32_t>(block.size()));
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kBlock);
        contpak_crc8(rdram_, ctx);
        return ctx.ctx();
    }
};

TEST_F(PakCrcTest, KnownBlocks) {
    EXPECT_EQ(crc({}).v0, 0);
    std::vector<uint8_t> last(32, 0);
    // A lone 1 in the last bit reaches the top after seven shifts, and the eighth replaces it with
    // the polynomial itself, 0x85.
    last[31] = 0x01;
    EXPECT_EQ(crc(last).v0, 0x85);
    EXPECT_EQ(crc({0x01}).v0, 0x04);
    EXPECT_EQ(crc({0x61, 0x62, 0x63}).v0, 0xA0);
    EXPECT_EQ(crc({}, 0xFF).v0, 0x0A);
}

TEST_F(PakCrcTest, BytesBeyondTheBlockDoNotCountAndA0Advances) {
    const DedaraContext a = crc({1, 2, 3}, 0x5A, 0x00);
    const DedaraContext b = crc({1, 2, 3}, 0x5A, 0xFF);
    EXPECT_EQ(a.v0, b.v0);
    // a0 ends 33 bytes on, one more than the 32 that count.
    EXPECT_EQ(a.a0, static_cast<int32_t>(kBlock + 33));
}

TEST_F(PakCrcTest, MatchesTheBytewiseForm) {
    std::vector<uint8_t> data(32);
    // 37 is odd, so the 32 bytes all differ modulo 256.
    for (int i = 0; i < 32; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    uint8_t want = 0;
    for (uint8_t byte : data) {
        want ^= byte;
        // The top bit is tested before the shift, and the cast drops the ninth bit.
        for (int k = 0; k < 8; ++k) want = static_cast<uint8_t>((want << 1) ^ ((want & 0x80) ? 0x85 : 0));
    }
    EXPECT_EQ(crc(data).v0, want);
}

}  // namespace
