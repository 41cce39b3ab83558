// RAM pokes inside windows of game time and the value watch.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "dedara/rdram.h"
#include "diagnostics/ram_access.h"
#include "diagnostics/value_watch.h"
#include "frame_road_fixture.h"

namespace {

using namespace bmk::diagnostics;
using diagtest::FrameRoadTest;

class ValueWatchTest : public FrameRoadTest {
protected:
    // The pokes and the watch of one display list, with what they wrote on standard error.
    std::string deliver() {
        testing::internal::CaptureStderr();
        print_watch_values(rdram_);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(ValueWatchTest, WatchLogsOnlyChanges) {
    set_env("BMK_WATCH", "8004A318,800683C0:h");
    put_word(0x8004A318, 0x80123458);
    dedara::sh(rdram_, static_cast<int32_t>(0x800683C0), 5);
    EXPECT_EQ(deliver(), "[bmk] watch t=0.00 8004A318=80123458 800683C0=5\n");
    diagtest::g_game_time = 1.0;
    EXPECT_EQ(deliver(), "");
    dedara::sh(rdram_, static_cast<int32_t>(0x800683C2), 7);  // the other half of the word: not watched
    EXPECT_EQ(deliver(), "");
    diagtest::g_game_time = 2.5;
    dedara::sh(rdram_, static_cast<int32_t>(0x800683C0), 0xFFFE);
    EXPECT_EQ(deliver(), "[bmk] watch t=2.50 8004A318=80123458 800683C0=-2\n");
    put_word(0x8004A318, 0);
    EXPECT_EQ(deliver(), "[bmk] watch t=2.50 8004A318=00000000 800683C0=-2\n");
}

TEST_F(ValueWatchTest, WatchTypes) {
    // -1.5f: bytes BF C0 00 00.
    set_env("BMK_WATCH", "80000010:b,80000010:h,80000010:f,80000010,80000010:,80000010:x,80000011:b,,");
    put_word(0x80000010, 0xBFC00000);
    EXPECT_EQ(parse_watch_list("80000010:,,1:b")[0].type, '\0');
    EXPECT_EQ(deliver(),
              "[bmk] watch t=0.00 80000010=-65 80000010=-16448 80000010=-1.5 80000010=BFC00000 80000010=BFC00000 "
              "80000010=BFC00000 80000011=-64 00000000=00000000 00000000=00000000\n");
}

TEST_F(ValueWatchTest, PokesHoldInsideTheirWindow) {
    // The halfword at 8000002E is the second half of its word: a write of more than two
    // bytes there shows on the half before it.
    set_env("BMK_POKE",
            "5-10:80127B30:b=1,bad,0-1:80000020:h=-2,0-1:80000024:w=305419896,3-4:80000028,0-1:8000002E:h=4660");
    const struct {
        double time;
        uint8_t byte;
    } cases[] = {{0.0, 0}, {4.99, 0}, {5.0, 1}, {9.99, 1}, {10.0, 0}, {12.0, 0}};
    // The game bytes around each poked value hold a pattern that repeats on no power of two.
    auto pattern = [](uint32_t address) { return uint8_t(address * 37u + 11u); };
    auto fill = [&](uint32_t from, uint32_t to) {
        for (uint32_t a = from; a < to; ++a) dedara::sb(rdram_, static_cast<int32_t>(a), pattern(a));
    };
    std::string log;
    for (const auto& c : cases) {
        fill(0x80127B28, 0x80127B38);
        dedara::sb(rdram_, static_cast<int32_t>(0x80127B30), 0);
        fill(0x80000018, 0x80000030);
        diagtest::g_game_time = c.time;
        log += deliver();
        EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x80127B30)), c.byte) << c.time;
        for (uint32_t a = 0x80127B28; a < 0x80127B38; ++a) {
            if (a != 0x80127B30) {
                EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(a)), pattern(a)) << std::hex << a;
            }
        }
        // The halfword and the word, in their window only at 0; nothing beside them.
        const bool early = c.time < 1.0;
        for (uint32_t a = 0x80000018; a < 0x80000030; ++a) {
            uint8_t expected = pattern(a);
            if (early && a >= 0x80000020 && a < 0x80000022) expected = 0xFF - uint8_t(a & 1);  // FF FE
            if (early && a >= 0x80000024 && a < 0x80000028) expected = uint8_t(0x12345678u >> (8 * (0x80000027 - a)));
            if (early && a == 0x8000002E) expected = 0x12;
            if (early && a == 0x8000002F) expected = 0x34;
            EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(a)), expected) << std::hex << a << " at " << c.time;
        }
    }
    EXPECT_EQ(log, "[bmk] BMK_POKE: can't parse 'bad'\n[bmk] BMK_POKE: can't parse '3-4:80000028'\n");
}

TEST_F(ValueWatchTest, MappedUnmappedAndUnsupportedAddresses) {
    dedara::tlb_page_table.slot[0x10] = 0x00200000;  // page 0x00010000 -> RAM 0x00200000
    put_word(0x80200040, 0xCAFEF00D);
    // Offsets in the page with each bit of the twelve set once, read through the mapping
    // (0x40 is the word the watch below reads).
    for (uint32_t bit = 2; bit < 12; ++bit) {
        const uint32_t offset = 1u << bit;
        if (offset == 0x40) continue;
        put_word(0x80200000 + offset, 0x5A000000u + offset);
        put_word(0x80000000 + offset, 0);  // the same offset straight into RAM holds 0
    }
    for (uint32_t bit = 2; bit < 12; ++bit) {
        const uint32_t offset = 1u << bit;
        if (offset == 0x40) continue;
        EXPECT_EQ(read_ram_u32(rdram_, 0x00010000 + offset), 0x5A000000u + offset) << std::hex << offset;
        EXPECT_EQ(read_ram_u8(rdram_, 0x00010000 + offset + 3), uint8_t(offset)) << std::hex << offset;
    }
    // 00FFFFFF is the last address the page table maps; 01000000 is past it.
    set_env("BMK_WATCH", "00010040,00010043:b,00020040,A0000000,9FFFFFFC,FFFFFFFF:h,00FFFFFF:b,01000000");
    set_env("BMK_POKE", "0-1:00010044:w=7,0-1:00020044:w=7,0-1:C0000000:w=7,0-1:9FFFFFFF:b=9");
    EXPECT_EQ(deliver(),
              "[bmk] BMK_POKE: C0000000 is not a RAM address, ignored\n"
              "[bmk] BMK_WATCH: A0000000 is not a RAM address, ignored\n"
              "[bmk] BMK_WATCH: FFFFFFFF is not a RAM address, ignored\n"
              "[bmk] BMK_WATCH: 01000000 is not a RAM address, ignored\n"
              "[bmk] watch t=0.00 00010040=CAFEF00D 00010043=13 00020040=00000000 9FFFFFFC=00000009 00FFFFFF=0\n");
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(0x80200044)), 7u);
    EXPECT_EQ(dedara::lbu(rdram_, static_cast<int32_t>(0x9FFFFFFF)), 9u);
    // Mapping the page later makes it readable and writable from then on.
    dedara::tlb_page_table.slot[0x20] = 0x00300000;
    put_word(0x80300040, 0x11112222);
    EXPECT_EQ(deliver(),
              "[bmk] watch t=0.00 00010040=CAFEF00D 00010043=13 00020040=11112222 9FFFFFFC=00000009 00FFFFFF=0\n");
    EXPECT_EQ(dedara::lwu(rdram_, static_cast<int32_t>(0x80300044)), 7u);
}

TEST_F(ValueWatchTest, AccessesNeverLeaveCommittedRam) {
    // The reader's bounds, one address of each kind.
    const struct {
        uint32_t address;
        uint32_t size;
        bool ok;
    } cases[] = {
        {0x80000000, 4, true},  {0x9FFFFFFC, 4, true},  {0x9FFFFFFD, 4, false}, {0x9FFFFFFF, 1, true},
        {0xA0000000, 1, false}, {0x7FFFFFFF, 1, false}, {0x00000000, 4, false}, {0x01000000, 4, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ram_offset(c.address, c.size).has_value(), c.ok) << std::hex << c.address;
    // A page table entry that points past the committed RAM is not followed.
    dedara::tlb_page_table.slot[0x30] = 0x1FFFF000;
    EXPECT_TRUE(ram_offset(0x00030FFC, 4).has_value());
    dedara::tlb_page_table.slot[0x31] = 0x20000000;
    EXPECT_FALSE(ram_offset(0x00031000, 1).has_value());
    // A page mapped to physical address 0 is a mapping like any other.
    dedara::tlb_page_table.slot[0x32] = 0;
    EXPECT_EQ(ram_offset(0x00032010, 4), std::optional<uint32_t>(0x10u));
    EXPECT_EQ(ram_offset(0x00032011, 1), std::optional<uint32_t>(0x12u));
    // Reads of addresses that reach no RAM give 0, whatever RAM holds.
    put_word(0x80000000, 0xDEADBEEF);
    put_word(0x80000004, 0xCAFEF00D);
    for (uint32_t address : {0xA0000000u, 0x00033000u, 0x01000000u}) {
        EXPECT_EQ(read_ram_u32(rdram_, address), 0u) << std::hex << address;
        EXPECT_EQ(read_ram_u16(rdram_, address), 0u) << std::hex << address;
        EXPECT_EQ(read_ram_u8(rdram_, address), 0u) << std::hex << address;
    }
    // A write says whether it landed.
    EXPECT_TRUE(write_ram(rdram_, 0x80000010, 4, 0x01020304));
    EXPECT_EQ(read_ram_u32(rdram_, 0x80000010), 0x01020304u);
    EXPECT_FALSE(write_ram(rdram_, 0xA0000010, 4, 5));
    EXPECT_FALSE(write_ram(rdram_, 0x9FFFFFFD, 4, 5));
}

// The switch texts are outside input: any text parses without a crash, and every entry
// kept is one the access rules accept.
TEST_F(ValueWatchTest, MutatedSwitchTexts) {
    static constexpr char kAlphabet[] = "0123456789abcdefABCDEF:,-.=bhfwx 8F";
    std::mt19937 rng(61);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const size_t length = rng() % 48;
        for (size_t i = 0; i < length; ++i) text += kAlphabet[rng() % (sizeof kAlphabet - 1)];
        for (const WatchEntry& w : parse_watch_list(text)) {
            EXPECT_NE(ram_address_kind(w.address), RamAddressKind::kUnsupported);
        }
        for (const PokeEntry& p : parse_poke_list(text)) {
            EXPECT_NE(ram_address_kind(p.address), RamAddressKind::kUnsupported);
        }
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
