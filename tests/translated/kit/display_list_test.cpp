// The bounded display-list writes every drawing routine uses: a command lands only wholly
// inside its buffer, the position advances regardless.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dedara/display_list.h"
#include "testkit/testkit.h"

namespace {

// The tests check that an 8-byte command reaches RAM only if both its words fit between a buffer's
// start and its exclusive end, while the position moves on by 8 either way. dl_append keeps the
// position in a RAM word, dl_put takes and returns it by value, and holds_command is the bounds
// test on its own. Fixed positions cover each edge, and seeded random ones compare a whole window
// of RAM before and after the write.
constexpr uint32_t kStart = 0x80100000u;
constexpr uint32_t kSize = 64u;
constexpr uint32_t kPointerWord = 0x80200000u;

uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

struct AppendCase {
    const char* name;
    uint32_t at;
    bool written;
};

class DlAppendTest : public testkit::RdramTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(DlAppendTest, WritesOnlyInsideTheBufferAndAlwaysAdvances) {
    const AppendCase& c = GetParam();
    // Guard words around the buffer and around the position.
    for (uint32_t a = kStart - 16; a < kStart + kSize + 16; a += 4) wr32(rdram_, a, 0x5A5A5A5Au);
    // dl_append finds the position in this word and writes it back there, so the word lies outside
    // the guarded range.
    wr32(rdram_, kPointerWord, c.at);
    const dedara::DlBuffer buf{kStart, kStart + kSize};
    EXPECT_EQ(dedara::dl_append(rdram_, kPointerWord, buf, 0xE7000000u, 0x12345678u), c.written);
    // For last_that_fits, 0x80100038 becomes 0x80100040, the buffer's end; for a dropped command
    // the same 8 is added.
    EXPECT_EQ(rd32(rdram_, kPointerWord), c.at + 8);
    for (uint32_t a = kStart - 16; a < kStart + kSize + 16; a += 4) {
        // A dropped command must leave both words alone. In straddles_the_end the first word at
        // +60 would still fit, yet it has to keep the guard value.
        const bool command = c.written && (a == c.at || a == c.at + 4);
        const uint32_t want = !command ? 0x5A5A5A5Au : (a == c.at ? 0xE7000000u : 0x12345678u);
        EXPECT_EQ(rd32(rdram_, a), want) << std::hex << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, DlAppendTest,
                         ::testing::Values(AppendCase{"first", kStart, true},
                                           AppendCase{"last_that_fits", kStart + kSize - 8, true},
                                           AppendCase{"straddles_the_end", kStart + kSize - 4, false},
                                           AppendCase{"at_the_end", kStart + kSize, false},
                                           AppendCase{"below_the_start", kStart - 8, false},
                                           AppendCase{"straddles_the_start", kStart - 4, false},
                                           AppendCase{"far_past", kStart + 0x100000u, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DlBufferTest, BuffersTooSmallOrReversedHoldNothing) {
    EXPECT_FALSE((dedara::DlBuffer{kStart, kStart + 4}).holds_command(kStart));
    // Position +8 lies below the start at +64 and past the end at +0, so it fails both bounds.
    EXPECT_FALSE((dedara::DlBuffer{kStart + 64, kStart}).holds_command(kStart + 8));
    EXPECT_TRUE((dedara::DlBuffer{kStart, kStart + 8}).holds_command(kStart));
}

class DlPutTest : public testkit::RdramTest {};

TEST_F(DlPutTest, ByValueListsReturnThePositionBehindEveryCommand) {
    const dedara::DlBuffer buf{kStart, kStart + 16};
    wr32(rdram_, kStart + 16, 0x5A5A5A5Au);
    uint32_t at = kStart;
    // The three commands go to +0, +8 and +16. The last starts at the end of the 16-byte buffer,
    // so it is dropped, but the position still reaches +24.
    for (uint32_t i = 0; i < 3; ++i) at = dedara::dl_put(rdram_, at, buf, 0xDE000000u, i);
    EXPECT_EQ(at, kStart + 24);
    EXPECT_EQ(rd32(rdram_, kStart + 12), 1u);
    EXPECT_EQ(rd32(rdram_, kStart + 16), 0x5A5A5A5Au);  // the third lies outside
}

// Seeded random buffers and positions (aligned or not, inside, straddling, wrapped
// around): every write lands inside the buffer, and only the eight bytes at the position.
TEST_F(DlPutTest, RandomPositionsNeverWriteOutsideTheBuffer) {
    constexpr uint32_t kWindow = 0x80300000u, kWindowSize = 0x400u;
    std::mt19937 rng(1234);
    std::vector<uint8_t> before(kWindowSize), after(kWindowSize);
    for (int trial = 0; trial < 3000; ++trial) {
        // The start lies 0x100 to 0x1FC into the window and the size is at most 0x11C, so the
        // buffer ends by 0x318 and the window shows spills on both sides.
        const uint32_t start = kWindow + 0x100u + (rng() % 0x100u & ~3u);
        const uint32_t size = rng() % 0x120u & ~3u;
        // The offset is -256 to 255 words. A negative one wraps as unsigned, and the sum wraps
        // back: -1 becomes 0xFFFFFFFC, four bytes before the start.
        uint32_t at = start + static_cast<uint32_t>(static_cast<int32_t>(rng() % 0x200u) - 0x100) * 4u;
        if (trial % 7 == 0) at = rng();  // anywhere, wrapped past zero included
        for (uint32_t i = 0; i < kWindowSize; i += 4) wr32(rdram_, kWindow + i, rng());
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(kWindow), before.data(), kWindowSize);
        const dedara::DlBuffer buf{start, start + size};
        // The sum is taken in 64 bits. With at = 0xFFFFFFFC a 32-bit sum would wrap to 4 and pass
        // as being below the end.
        const bool inside = size >= 8 && at >= start && static_cast<uint64_t>(at) + 8 <= start + size;
        EXPECT_EQ(dedara::dl_put(rdram_, at, buf, 0xDE000000u, 0x01020304u), at + 8);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(kWindow), after.data(), kWindowSize);
        for (uint32_t i = 0; i < kWindowSize; i += 4) {
            const uint32_t a = kWindow + i;
            if (inside && (a == at || a == at + 4)) continue;
            ASSERT_EQ(std::vector<uint8_t>(after.begin() + i, after.begin() + i + 4),
                      std::vector<uint8_t>(before.begin() + i, before.begin() + i + 4))
                << "trial " << trial << " at " << std::hex << a;
        }
        if (inside) {
            EXPECT_EQ(rd32(rdram_, at), 0xDE000000u);
        }
    }
}

}  // namespace
