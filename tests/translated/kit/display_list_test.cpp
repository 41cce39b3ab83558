// The bounded display-list writes every drawing routine uses: a command lands only wholly
// inside its buffer, the position advances regardless.
#include <gtest/gtest.h>

#include "dedara/display_list.h"
#include "testkit/testkit.h"

namespace {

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
    wr32(rdram_, kPointerWord, c.at);
    const dedara::DlBuffer buf{kStart, kStart + kSize};
    EXPECT_EQ(dedara::dl_append(rdram_, kPointerWord, buf, 0xE7000000u, 0x12345678u), c.written);
    EXPECT_EQ(rd32(rdram_, kPointerWord), c.at + 8);
    for (uint32_t a = kStart - 16; a < kStart + kSize + 16; a += 4) {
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
    EXPECT_FALSE((dedara::DlBuffer{kStart + 64, kStart}).holds_command(kStart + 8));
    EXPECT_TRUE((dedara::DlBuffer{kStart, kStart + 8}).holds_command(kStart));
}

class DlPutTest : public testkit::RdramTest {};

TEST_F(DlPutTest, ByValueListsReturnThePositionBehindEveryCommand) {
    const dedara::DlBuffer buf{kStart, kStart + 16};
    wr32(rdram_, kStart + 16, 0x5A5A5A5Au);
    uint32_t at = kStart;
    for (uint32_t i = 0; i < 3; ++i) at = dedara::dl_put(rdram_, at, buf, 0xDE000000u, i);
    EXPECT_EQ(at, kStart + 24);
    EXPECT_EQ(rd32(rdram_, kStart + 12), 1u);
    EXPECT_EQ(rd32(rdram_, kStart + 16), 0x5A5A5A5Au);  // the third lies outside
}

}  // namespace
