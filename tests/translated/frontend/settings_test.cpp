// The settings block: its reset byte for byte (set-ups, masks, options, record directory,
// default tables and slots), the players' button set-ups and the check after a load, the
// profile queue and the count of a profile match, the match options handed to the fight,
// and the progress level with the option values it unlocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "testkit/front_end_data.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/helpers.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/math/math_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::settings;
using bmk::translated::math_ram::kRandomQuadraticState;

// The helpers sign-extend the 32-bit address before the load or store, so 0x80127B20 goes in as a
// negative int32_t, the same form in which kCallerRa is kept.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);  // as a register holds it
constexpr uint32_t kNameList = 0x80330000u;  // the ten default record names
// Indexed by button number 0 to 7. A set-up holds six such numbers and is turned into masks
// through this table: the default {6, 1, 3, 7, 2, 0} becomes 0x0004, 0x4000, 0x0020, 0x0001,
// 0x2000, 0x8000.
constexpr uint16_t kMasks[8] = {0x8000, 0x4000, 0x2000, 0x0020, 0x0010, 0x0008, 0x0004, 0x0001};
constexpr uint8_t kDefaultSetup[6] = {6, 1, 3, 7, 2, 0};
constexpr uint32_t kSeed = 0x2468ACEu;

// The generator's next value, as an independent model.
uint32_t next_random(uint32_t s) { return static_cast<uint32_t>((4ull * s + 2) * (4ull * s + 3)) >> 2; }
uint32_t default_name(uint32_t k) { return (0x41u + k) * 0x01010100u; }  // "AAA", "BBB", ...

using Block = std::array<uint8_t, kSettingsBlockSize>;

// Base of all the tests here: it lays out the tables the routines read from RAM, runs a routine
// under a calling-convention check and moves block fields in and out. Addresses are guest
// addresses inside rdram_.
class SettingsTest : public testkit::RdramTest {
protected:
    // The base SetUp has to come first, because each later step writes to rdram_. The generator
    // state is seeded with kSeed so that expected_reset can replay the same draws.
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        fakes_.add(kSeriesReset);
        for (uint32_t v = 0; v < 8; ++v) wr16(rdram_, kButtonMaskTable + 2 * v, kMasks[v]);
        for (uint32_t k = 0; k < 10; ++k) wr32(rdram_, kNameList + 4 * k, default_name(k));
        wr32(rdram_, kRecordDefaultNames, kNameList);
        // The page lists are reached through pointers, so their first entries are aimed at the
        // option values and their counts. Tests then change the two arrays directly and leave the
        // pointers alone.
        wr32(rdram_, kPageValueLists, kSettingValues);
        wr32(rdram_, kPageKindLists, kSettingValueCounts);
        wr32(rdram_, kRandomQuadraticState, kSeed);
    }

    // Runs a routine as a caller would, with the arguments in order from argument 0, and returns
    // v0. It also checks that the stack pointer, the return address and the 0x200 bytes from
    // kStack upward come back unchanged, so each test that goes through here covers those rules
    // too.
    int64_t call(void (*routine)(uint8_t*, DedaraContext*), std::initializer_list<uint32_t> args = {}) {
        testkit::ContextBuilder b(rdram_, kStack);
        unsigned n = 0;
        for (uint32_t a : args) b.arg(n++, a);
        b->ra = kCallerRa;
        // The scribbled range is the 0x800 bytes just below the stack pointer, where the routine
        // puts its own frame; a result that depends on old stack contents can then show. It must
        // come before the arguments are used and stay below kStack, as the caller's frame starts
        // there.
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        routine(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(b->ra, kCallerRa);
        return b->v0;
    }

    // Copies the block byte by byte in address order, so two snapshots can be compared as a whole
    // and an index plus kSettingsBlock gives the guest address.
    Block block() const {
        Block b{};
        for (uint32_t i = 0; i < kSettingsBlockSize; ++i) b[i] = static_cast<uint8_t>(rd8(rdram_, kSettingsBlock + i));
        return b;
    }
    void set_entry(uint32_t e, std::array<uint8_t, 6> v) {
        for (uint32_t j = 0; j < 6; ++j) wr8(rdram_, kSetupEntryTable + 6 * e + j, v[j]);
    }
    std::vector<uint32_t> queue() const {
        std::vector<uint32_t> q;
        for (uint32_t i = 0; i < 8; ++i) q.push_back(rd8(rdram_, kProfileQueue + i));
        return q;
    }
    // Pads a short list with zeros, the mark of a free place, and cuts a longer one to eight. {3,
    // 5} is stored as 3, 5, 0, 0, 0, 0, 0, 0, so nothing of an earlier queue remains.
    void set_queue(std::vector<uint32_t> q) {
        q.resize(8, 0);
        for (uint32_t i = 0; i < 8; ++i) wr8(rdram_, kProfileQueue + i, q[i]);
    }

    std::unique_ptr<testkit::FrontEndData> data_;
    testkit::Fakes fakes_;
};

// The expected block after the reset, built from the layout: every field's default, the
// record tables with their default names at the places the generator chooses, and table 0
// scored from tables 1 to 3.
Block expected_reset(uint32_t seed, const std::array<uint8_t, 10>& order) {
    // Starts at zero, and only fields with another default are put in. A byte that no line below
    // sets is therefore expected to be cleared by the reset, gaps included.
    Block b{};
    auto put8 = [&](uint32_t a, uint32_t v) { b[a - kSettingsBlock] = static_cast<uint8_t>(v); };
    // Halfwords and words are split with the high byte first, to match the order in which block()
    // reads guest bytes: put16 of 0x4000 stores 0x40, then 0x00.
    auto put16 = [&](uint32_t a, uint32_t v) {
        put8(a, v >> 8);
        put8(a + 1, v);
    };
    auto put32 = [&](uint32_t a, uint32_t v) {
        put16(a, v >> 16);
        put16(a + 2, v);
    };
    put32(0x80127B20, 100);
    put32(0x80127B24, 100);
    for (uint32_t e = 0; e < 10; ++e) {
        for (uint32_t j = 0; j < 6; ++j) put8(0x80127B58 + 6 * e + j, kDefaultSetup[j]);
    }
    for (uint32_t p = 0; p < 2; ++p) {
        for (uint32_t j = 0; j < 6; ++j) put16(0x80127B98 + 12 * p + 2 * j, kMasks[kDefaultSetup[j]]);
    }
    put8(0x80127BB1, 2);
    // The opponent order is copied from the result under test, not predicted. The caller checks
    // separately that it is a permutation of 0 to 9.
    for (uint32_t k = 0; k < 10; ++k) put8(0x80127C30 + k, order[k]);
    put32(0x801281F0, 0x2E2E2E00);
    put32(0x801281F4, 0x2E2E2E00);
    // Directory: tables 0-3 of ten, then the character pairs of five (entries 4 + 2c, 5 + 2c).
    struct Dir {
        uint32_t address, count, order;
    };
    std::vector<Dir> dir = {{0x80127D40, 10, 1}, {0x80127D90, 10, 1}, {0x80127DE0, 10, 1}, {0x80127E30, 10, 0}};
    // A table of five takes 5 * 8 = 40 bytes. The eleven first tables end at 0x80127E80 + 440 =
    // 0x80128038, where the second ones begin, and those end at 0x801281F0, just where the two
    // name words start.
    for (uint32_t c = 0; c < 11; ++c) {
        dir.push_back({0x80127E80 + 40 * c, 5, 1});
        dir.push_back({0x80128038 + 40 * c, 5, 1});
    }
    // A directory entry is eight bytes: the table's address, its count at offset 4 and its order
    // at offset 5. The last two bytes stay zero.
    for (uint32_t t = 0; t < 26; ++t) {
        put32(0x80127C70 + 8 * t, dir[t].address);
        put8(0x80127C74 + 8 * t, dir[t].count);
        put8(0x80127C75 + 8 * t, dir[t].order);
    }
    // Fills in the order tables 1, 2, 3, 4, 5, ..., 25: one draw each.
    uint32_t s = seed;
    std::vector<std::vector<uint32_t>> names(26);
    // One draw picks the first name and the rest follow in turn, modulo ten: a draw ending in 8
    // gives a table of five the names 8, 9, 0, 1, 2. The names are also kept in a list, since the
    // tally for table 0 needs them by position.
    auto fill = [&](uint32_t t, int start, int step) {
        // The product is cut to 32 bits before the shift, so the next state is below 2^30. From
        // state 1 it would be 6 * 7 = 42, shifted to 10, which picks name 0.
        s = next_random(s);
        const uint32_t k = s % 10;
        for (uint32_t i = 0; i < dir[t].count; ++i) {
            names[t].push_back(default_name((k + i) % 10));
            put32(dir[t].address + 8 * i, default_name((k + i) % 10));
            put16(dir[t].address + 8 * i + 4, static_cast<uint32_t>(start - static_cast<int>(i) * step) & 0xFFFF);
        }
    };
    fill(1, 11, 1);
    fill(2, 11, 1);
    // The negative step makes this table rise, 16, 19, up to 43, in line with its order byte of 0.
    // The tables with order 1 fall instead, such as 11 down to 2 in tables 1 and 2.
    fill(3, 16, -3);
    // The two tables of a character are filled one after the other, though they lie 440 bytes
    // apart. The order matters because each fill advances the generator: filling all the first
    // tables and then all the second would give other names.
    for (uint32_t c = 0; c < 11; ++c) {
        fill(4 + 2 * c, 15, 2);
        fill(5 + 2 * c, 35, 5);
    }
    // Table 0: points by position over tables 1-3, highest first, ties in order of meeting.
    std::vector<std::pair<uint32_t, uint32_t>> tally;
    for (uint32_t t = 1; t <= 3; ++t) {
        for (uint32_t i = 0; i < 10; ++i) {
            // Appending a name only when it is first met keeps the tally in order of meeting,
            // which the stable sort below relies on for ties. Each source table holds all ten
            // names once, so the tally ends with exactly ten entries.
            auto it = std::find_if(tally.begin(), tally.end(), [&](auto& e) { return e.first == names[t][i]; });
            if (it == tally.end()) {
                tally.push_back({names[t][i], 10 - i});
            } else {
                // A place is worth 10 - i points, so first place in all three tables gives 30 and
                // last place in all three gives 3.
                it->second += 10 - i;
            }
        }
    }
    std::stable_sort(tally.begin(), tally.end(), [](auto& a, auto& b) { return a.second > b.second; });
    for (uint32_t i = 0; i < 10; ++i) {
        put32(0x80127D40 + 8 * i, tally[i].first);
        put16(0x80127D44 + 8 * i, tally[i].second);
    }
    return b;
}

TEST_F(SettingsTest, ResetFillsTheBlockWithItsDefaults) {
    // A non-zero pattern goes in first, so a byte the reset fails to write shows up as 0xA5 where
    // the model has zero or a default.
    for (uint32_t i = 0; i < kSettingsBlockSize; ++i) wr8(rdram_, kSettingsBlock + i, 0xA5);
    wr8(rdram_, kSettingsBlock + kSettingsBlockSize, 0x5A);  // the audio heap after the block
    wr8(rdram_, kSettingsBlock - 1, 0x5A);
    call(settings_block_reset);
    std::array<uint8_t, 10> order{};
    for (uint32_t k = 0; k < 10; ++k) order[k] = static_cast<uint8_t>(rd8(rdram_, kOpponentOrder + k));
    std::array<uint8_t, 10> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::array<uint8_t, 10>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The model starts its first table draw from kSeed, so the reset must not advance this
    // generator for anything else before it fills the record tables.
    const Block want = expected_reset(kSeed, order);
    const Block got = block();
    for (uint32_t i = 0; i < kSettingsBlockSize; ++i) {
        EXPECT_EQ(got[i], want[i]) << std::hex << "byte 0x" << kSettingsBlock + i;
    }
    EXPECT_EQ(rd8(rdram_, kSettingsBlock + kSettingsBlockSize), 0x5Au);
    EXPECT_EQ(rd8(rdram_, kSettingsBlock - 1), 0x5Au);
    // Table 0 holds all ten names, with 3 to 30 points each.
    std::vector<uint32_t> seen;
    // These checks do not use the model: they read the table back and would catch a mistake made
    // both in the model and in the routine, such as a name counted twice.
    for (uint32_t i = 0; i < 10; ++i) {
        seen.push_back(rd32(rdram_, kFirstRecordTable + 8 * i));
        EXPECT_GE(rd16(rdram_, kFirstRecordTable + 8 * i + 4), 3u);
        EXPECT_LE(rd16(rdram_, kFirstRecordTable + 8 * i + 4), 30u);
    }
    std::sort(seen.begin(), seen.end());
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(seen[k], default_name(k));
    EXPECT_EQ(fakes_.count(kSeriesReset), 1u);
}

TEST_F(SettingsTest, SetupApplyTakesTheEntrysMasksWithinRange) {
    // Reversed numbers make each mask differ from the default and tell the position: button 7 - j
    // is at place j. A player's six masks take 12 bytes, so player 1 starts at offset 12.
    set_entry(4, {7, 6, 5, 4, 3, 2});
    call(player_setup_apply, {0x101, 0x304});  // low bytes: player 1, entry 4
    for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(rd16(rdram_, kPlayerButtonMasks + 12 + 2 * j), kMasks[7 - j]);
    for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(rd16(rdram_, kPlayerButtonMasks + 2 * j), 0u);
    // Player 2 or entry 10 change nothing.
    const Block before = block();
    call(player_setup_apply, {2, 4});
    call(player_setup_apply, {0, 10});
    EXPECT_EQ(block(), before);
    // Every bit of the low bytes counts: a player or an entry with a high bit set is out of range.
    for (uint32_t b = 1; b < 8; ++b) call(player_setup_apply, {1u << b, 4});
    // Starts at bit 4, because 1, 2, 4 and 8 are valid entries below ten. The first value tried is
    // 16.
    for (uint32_t b = 4; b < 8; ++b) call(player_setup_apply, {0, 1u << b});
    EXPECT_EQ(block(), before);
}

TEST_F(SettingsTest, SetupsFromTheQueueAndTheDefaults) {
    // The first button tells which entry was taken, as the tests look only at the first mask.
    // Entries 8 and 9 repeat 0 and 1, so the profiles queued below stay clear of them.
    for (uint32_t e = 0; e < 10; ++e) set_entry(e, {static_cast<uint8_t>(e % 8), 0, 0, 0, 0, 0});
    set_queue({3, 5});
    call(player_setups_from_choice);
    EXPECT_EQ(rd16(rdram_, kPlayerButtonMasks), kMasks[4]);       // profile 3: entry 4
    EXPECT_EQ(rd16(rdram_, kPlayerButtonMasks + 12), kMasks[6]);  // profile 5: entry 6
    set_queue({2});
    call(player_setups_from_choice);
    EXPECT_EQ(rd16(rdram_, kPlayerButtonMasks + 12), kMasks[1]);  // an empty entry: set-up 1
    // The queue still holds profile 2 here, so getting entries 0 and 1 shows that the default
    // routine does not look at it.
    call(player_setups_default);
    EXPECT_EQ(rd16(rdram_, kPlayerButtonMasks), kMasks[0]);
    EXPECT_EQ(rd16(rdram_, kPlayerButtonMasks + 12), kMasks[1]);
}

TEST_F(SettingsTest, SettingsResetKeepsTheProfilesSetups) {
    // The 34 option values 0x80127BB0-0x80127BD1, and the two bytes behind them.
    for (uint32_t a = 0x80127BB0u; a < 0x80127BD4u; ++a) wr8(rdram_, a, 9);
    for (uint32_t e = 0; e < 10; ++e) set_entry(e, {5, 5, 5, 5, 5, 5});
    call(player_settings_reset);
    for (uint32_t a = 0x80127BB0u; a < 0x80127BD2u; ++a) {
        EXPECT_EQ(rd8(rdram_, a), a == 0x80127BB1u ? 2u : 0u) << std::hex << a;
    }
    EXPECT_EQ(rd8(rdram_, 0x80127BD2u), 9u);
    EXPECT_EQ(rd8(rdram_, 0x80127BD3u), 9u);
    for (uint32_t e = 0; e < 10; ++e) {
        for (uint32_t j = 0; j < 6; ++j) {
            // Only the two set-ups used without a profile go back to the default. Entries 2 to 9
            // belong to profiles 1 to 8, by the rule of profile number plus one, and must survive
            // an options reset.
            EXPECT_EQ(rd8(rdram_, kSetupEntryTable + 6 * e + j), e < 2 ? kDefaultSetup[j] : 5u) << e;
        }
    }
    for (uint32_t p = 0; p < 2; ++p) {
        for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(rd16(rdram_, kPlayerButtonMasks + 12 * p + 2 * j), kMasks[kDefaultSetup[j]]);
    }
}

// One case for the check: a single option with its count, and the set-up in entry 1. The code is 0
// for valid, 1 for a bad option value and 2 for a bad set-up.
struct ValidateRow {
    const char* name;
    uint32_t option, value, count;
    std::array<uint8_t, 6> entry1;
    int64_t code;
};

class ValidateTest : public SettingsTest, public ::testing::WithParamInterface<ValidateRow> {};

TEST_P(ValidateTest, CodeAndRepair) {
    const ValidateRow& r = GetParam();
    // A count of zero allows only the value zero; otherwise the value must be below the count.
    // Both kinds are mixed, and the row then sets its own option.
    for (uint32_t i = 0; i < kSettingValueCount; ++i) wr8(rdram_, kSettingValueCounts + i, i % 3 == 0 ? 0 : 4);
    set_entry(0, {6, 1, 3, 7, 2, 0});
    set_entry(1, r.entry1);
    set_entry(5, {1, 1, 1, 1, 1, 1});  // entries 2 to 9 are not checked
    wr8(rdram_, kSettingValueCounts + r.option, r.count);
    wr8(rdram_, kSettingValues + r.option, r.value);
    // Option 7 has a count of 4, so 3 is valid and causes no fault itself. It is a witness: it
    // stays when the block is valid and goes to zero when a repair resets all the options.
    wr8(rdram_, kSettingValues + 7, 3);
    const Block before = block();
    EXPECT_EQ(call(settings_validate), r.code);
    if (r.code == 0) {
        EXPECT_EQ(block(), before);
    } else {
        EXPECT_EQ(rd8(rdram_, kSettingValues + 7), 0u);
        EXPECT_EQ(rd8(rdram_, kSettingValues + 1), 2u);
        // A fault of either kind repairs both parts: the rows with only a bad option value also
        // expect entry 1 back at its default, although their set-up was valid.
        for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(rd8(rdram_, kSetupEntryTable + 6 + j), kDefaultSetup[j]);
        EXPECT_EQ(rd8(rdram_, kSetupEntryTable + 30), 1u);
    }
}

// A set-up is valid when its six buttons are different and below eight. The last row has both
// faults and expects 2, so the set-up's code wins over the option's.
INSTANTIATE_TEST_SUITE_P(
    Rows, ValidateTest,
    ::testing::Values(ValidateRow{"Valid", 4, 3, 4, {0, 1, 2, 3, 4, 5}, 0},
                      ValidateRow{"ZeroWhereTheCountIsZero", 6, 0, 0, {7, 6, 5, 4, 3, 2}, 0},
                      ValidateRow{"ValueEqualToItsCount", 4, 4, 4, {0, 1, 2, 3, 4, 5}, 1},
                      ValidateRow{"ValueWhereTheCountIsZero", 6, 1, 0, {0, 1, 2, 3, 4, 5}, 1},
                      ValidateRow{"RepeatedButton", 4, 0, 4, {6, 1, 3, 7, 2, 6}, 2},
                      ValidateRow{"ButtonEight", 4, 0, 4, {6, 1, 3, 8, 2, 0}, 2},
                      ValidateRow{"BothFaults", 4, 9, 4, {0, 0, 1, 2, 3, 4}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, ProfilesResetFreesEveryProfileAndCopiesEntryZero) {
    set_entry(0, {0, 2, 4, 6, 1, 3});
    for (uint32_t k = 0; k < 8; ++k) {
        wr32(rdram_, kProfileNames + 4 * k, 0x41424300);
        wr8(rdram_, kProfileWins + k, 7);
        wr8(rdram_, kProfileLosses + k, 8);
    }
    set_queue({1, 2, 3, 4, 5, 6, 7, 8});
    call(player_records_reset);
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(rd32(rdram_, kProfileNames + 4 * k), 0u);
        EXPECT_EQ(rd8(rdram_, kProfileWins + k), 0u);
        EXPECT_EQ(rd8(rdram_, kProfileLosses + k), 0u);
    }
    EXPECT_EQ(queue(), std::vector<uint32_t>(8, 0));
    for (uint32_t e = 1; e < 10; ++e) {
        const std::array<uint8_t, 6> want = {0, 2, 4, 6, 1, 3};
        // Entry 0 is copied to entries 2 to 9, the set-ups of the eight profiles. Entry 1 belongs
        // to the second player without a profile and stays at the zeros it started with.
        for (uint32_t j = 0; j < 6; ++j) EXPECT_EQ(rd8(rdram_, kSetupEntryTable + 6 * e + j), e == 1 ? 0u : want[j]);
    }
}

TEST_F(SettingsTest, ProgressClearEmptiesOnePort) {
    for (uint32_t i = 0; i < 32; ++i) wr8(rdram_, kProgressEntries + i, 0x77);
    // The port is taken from the low byte, so 0x101 means port 1. Each port has 16 bytes, and
    // those of port 0 must keep 0x77.
    call(progress_entry_clear, {0x101});
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(rd8(rdram_, kProgressEntries + i), i < 16 ? 0x77u : 0u);
}

TEST_F(SettingsTest, QueueAddAndRemove) {
    set_queue({1, 3});
    call(profile_queue_add, {5});
    call(profile_queue_add, {3});  // already queued
    EXPECT_EQ(queue(), (std::vector<uint32_t>{1, 3, 5, 0, 0, 0, 0, 0}));
    set_queue({1, 2, 3, 4, 5, 6, 7, 0x55});
    call(profile_queue_add, {8});  // seven others: entry 7 whatever it held
    EXPECT_EQ(queue(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    set_queue({1, 2, 3, 5});
    // Removal takes out the profile's number, closes the gap and lowers each greater number by
    // one: in {1, 2, 3, 5} the 3 becomes 2 and the 5 becomes 4. Without the renumbering, the queue
    // would point one profile too far.
    call(profile_queue_remove, {2});
    EXPECT_EQ(queue(), (std::vector<uint32_t>{1, 2, 4, 0, 0, 0, 0, 0}));
    call(profile_queue_remove, {6});  // not queued
    EXPECT_EQ(queue(), (std::vector<uint32_t>{1, 2, 4, 0, 0, 0, 0, 0}));
    set_queue({8, 7, 6, 5, 4, 3, 2, 1});
    call(profile_queue_remove, {1});
    EXPECT_EQ(queue(), (std::vector<uint32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
}

// The queue before and after one match, with the winner and loser as profile numbers counted from
// 1. The first two places are the ones who played.
struct CountRow {
    const char* name;
    std::vector<uint32_t> before;
    uint32_t side;
    std::vector<uint32_t> after;
    uint32_t winner, loser;
};

class MatchCountTest : public SettingsTest, public ::testing::WithParamInterface<CountRow> {};

TEST_P(MatchCountTest, QueueAndCounters) {
    const CountRow& r = GetParam();
    set_queue(r.before);
    for (uint32_t k = 0; k < 8; ++k) {
        // Distinct start values show which counter moved. The largest is 71, so the limit of 99
        // plays no part in these rows.
        wr8(rdram_, kProfileWins + k, 10 * k);
        wr8(rdram_, kProfileLosses + k, 10 * k + 1);
    }
    call(match_result_count, {r.side});
    std::vector<uint32_t> want = r.after;
    want.resize(8, 0);
    EXPECT_EQ(queue(), want);
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(rd8(rdram_, kProfileWins + k), 10 * k + (k + 1 == r.winner ? 1 : 0)) << k;
        EXPECT_EQ(rd8(rdram_, kProfileLosses + k), 10 * k + 1 + (k + 1 == r.loser ? 1 : 0)) << k;
    }
}

// The winner keeps his place, the first one waiting takes the loser's place, and the loser goes to
// the end. With {1, 2, 3, 4} and side 1, profile 2 stays second, 3 moves to the front and 1 goes
// last. With two profiles nobody waits, so the order stays. Side 2 counts as a win for the first
// place, like side 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, MatchCountTest,
    ::testing::Values(CountRow{"FirstWins", {1, 2, 3, 4}, 0, {1, 3, 4, 2}, 1, 2},
                      CountRow{"SecondWins", {1, 2, 3, 4}, 1, {3, 2, 4, 1}, 2, 1},
                      CountRow{"TwoProfilesFirstWins", {3, 1}, 2, {3, 1}, 3, 1},
                      CountRow{"TwoProfilesSecondWins", {3, 1}, 1, {3, 1}, 1, 3},
                      CountRow{"FullQueue", {1, 2, 3, 4, 5, 6, 7, 8}, 0, {1, 3, 4, 5, 6, 7, 8, 2}, 1, 2},
                      CountRow{"FullQueueSecondWins", {1, 2, 3, 4, 5, 6, 7, 8}, 1, {3, 2, 4, 5, 6, 7, 8, 1}, 2, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The count is added in eight bits and only then limited to 99: 99 + 1 and 120 + 1 both give 99,
// but 255 + 1 wraps to 0, which is under the limit and stays.
TEST_F(SettingsTest, CountersStopAt99AndWrapFrom255) {
    set_queue({1, 2});
    wr8(rdram_, kProfileWins, 99);
    wr8(rdram_, kProfileLosses + 1, 255);
    call(match_result_count, {0});
    EXPECT_EQ(rd8(rdram_, kProfileWins), 99u);
    EXPECT_EQ(rd8(rdram_, kProfileLosses + 1), 0u);
    wr8(rdram_, kProfileWins, 120);
    // The queue is still {1, 2}, as a match between the only two profiles does not reorder it, so
    // the second win also goes to profile 1.
    call(match_result_count, {0});
    EXPECT_EQ(rd8(rdram_, kProfileWins), 99u);
}

// Fewer than two queued profiles: a count would land on profile 0 (the bytes before the
// counters); nothing of the block changes.
TEST_F(SettingsTest, CountWithFewerThanTwoProfilesChangesNothing) {
    for (uint32_t i = 0; i < kSettingsBlockSize; ++i) wr8(rdram_, kSettingsBlock + i, (i * 7) & 0xFF);
    for (const std::vector<uint32_t>& q : {std::vector<uint32_t>{}, std::vector<uint32_t>{4}}) {
        for (uint32_t side : {0u, 1u}) {
            set_queue(q);
            // Taken after set_queue, so the comparison covers the queue as well as the counters:
            // the lone profile must keep its place.
            const Block before = block();
            call(match_result_count, {side});
            EXPECT_EQ(block(), before) << q.size() << " " << side;
        }
    }
}

TEST_F(SettingsTest, NamesToRecordsSignsTheQueuedPlayersInOrder) {
    fakes_.add(kRecordsNameApply);
    set_queue({2, 5});
    wr32(rdram_, kProfileNames + 4, 0x42424200);
    wr32(rdram_, kProfileNames + 16, 0x45454500);
    // Each player has two pending words, so the first player's are 0x100 and 0x101 and the
    // second's 0x102 and 0x103. Distinct values prove that the pairs are not mixed up.
    for (uint32_t w = 0; w < 4; ++w) wr32(rdram_, kPendingRecords + 4 * w, 0x100 + w);
    testkit::ContextBuilder b(rdram_, kStack);
    // With 0 in the first argument no player is signed. The value 3 used below selects both, and
    // the second argument is passed on unchanged.
    b.arg(0, 0).arg(1, 0x777);
    profile_names_to_records(rdram_, b);
    EXPECT_EQ(fakes_.count(kRecordsNameApply), 0u);
    testkit::ContextBuilder c(rdram_, kStack);
    c.arg(0, 3).arg(1, 0x777);
    profile_names_to_records(rdram_, c);
    const auto calls = fakes_.calls_to(kRecordsNameApply);
    // An assertion, since the lines below index the two calls and must not run when one is
    // lacking.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a0, 0x42424200);
    EXPECT_EQ(calls[0].a1, 0x777);
    EXPECT_EQ(calls[0].a2, 0x100);
    EXPECT_EQ(calls[0].a3, 0x101);
    EXPECT_EQ(calls[1].a0, 0x45454500);
    EXPECT_EQ(calls[1].a2, 0x102);
    EXPECT_EQ(calls[1].a3, 0x103);
    EXPECT_EQ(static_cast<uint32_t>(c->sp), kStack);
}

// The expected third byte of the first group, for a given tier and value of option 0.
struct LeaveRow {
    uint32_t tier, option0, a2;
};

class LeavePrepareTest : public SettingsTest, public ::testing::WithParamInterface<LeaveRow> {};

// Option 0 has five values at level 5 (tier 6), four below; values 3 and 4 reach the match
// swapped when there are five.
TEST_P(LeavePrepareTest, MatchOptionsFromTheMaps) {
    const LeaveRow& r = GetParam();
    // Each option gets its own value, 0x40 plus its index, so a copied byte names the option it
    // came from. Option 0 is then overwritten by the row.
    for (uint32_t i = 0; i < kSettingValueCount; ++i) wr8(rdram_, kSettingValues + i, 0x40 + i);
    wr8(rdram_, kSettingValues, r.option0);
    wr8(rdram_, kOptionsTier, r.tier);
    // A map entry is an option index plus one, and zero means that the target byte is left alone.
    // In this map 9 copies option 8, value 0x48, and 34 copies the last option, value 0x61.
    const uint8_t map_a[5] = {0, 9, 1, 34, 0};
    const uint8_t map_b[10] = {2, 0, 0, 0, 0, 0, 0, 0, 10, 0};
    const uint8_t map_c[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1};
    for (uint32_t i = 0; i < 5; ++i) wr8(rdram_, kMatchOptionMapA + i, map_a[i]);
    for (uint32_t i = 0; i < 10; ++i) wr8(rdram_, kMatchOptionMapB + i, map_b[i]);
    for (uint32_t i = 0; i < 11; ++i) wr8(rdram_, kMatchOptionMapC + i, map_c[i]);
    // From the block's start to the setup entries: the three groups and the bytes around them.
    const uint32_t around = 0x80127B20u, around_size = 0x38;
    for (uint32_t i = 0; i < around_size; ++i) wr8(rdram_, around + i, 0xEE);
    call(fe_leave_prepare);
    // Gives the byte expected from a map entry: the 0xEE filler where the entry is zero, otherwise
    // the value of option m - 1.
    const auto value = [&](uint32_t m) { return m == 0 ? 0xEEu : rd8(rdram_, kSettingValues + m - 1); };
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rd8(rdram_, kSettingsMatchKind + i), i == 2 ? r.a2 : value(map_a[i])) << i;
    }
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(rd8(rdram_, kSettingsSwitchesA + i), value(map_b[i])) << i;
    for (uint32_t i = 0; i < 11; ++i) EXPECT_EQ(rd8(rdram_, kSettingsSwitchesB + i), value(map_c[i])) << i;
    for (uint32_t a = around; a < around + around_size; ++a) {
        const bool in_group = (a >= kSettingsMatchKind && a < kSettingsMatchKind + 5) ||
                              (a >= kSettingsSwitchesA && a < kSettingsSwitchesA + 10) ||
                              (a >= kSettingsSwitchesB && a < kSettingsSwitchesB + 11);
        if (!in_group) {
            EXPECT_EQ(rd8(rdram_, a), 0xEEu) << std::hex << a;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, LeavePrepareTest,
                         ::testing::Values(LeaveRow{6, 4, 3}, LeaveRow{6, 3, 4}, LeaveRow{6, 2, 2},
                                           LeaveRow{0, 3, 3}, LeaveRow{0, 4, 4}));

// A2 keeps its map's value for values below 3 with five values: the map is taken first.
TEST_F(SettingsTest, LeavePrepareKeepsTheMappedA2BelowThree) {
    wr8(rdram_, kOptionsTier, 6);
    wr8(rdram_, kSettingValues, 1);
    wr8(rdram_, kSettingValues + 5, 0x33);
    // Map value 6 leads to option 5, which holds 0x33, while option 0 holds 1. The result
    // therefore shows that option 0 replaces the mapped value only when it is 3 or 4.
    wr8(rdram_, kMatchOptionMapA + 2, 6);
    call(fe_leave_prepare);
    EXPECT_EQ(rd8(rdram_, kSettingsMatchKind + 2), 0x33u);
}

struct LevelRow {
    const char* name;
    uint32_t tier;
    uint32_t port, index, result;
    uint32_t level;
};

class LevelTest : public SettingsTest, public ::testing::WithParamInterface<LevelRow> {};

TEST_P(LevelTest, LevelAndUnlocks) {
    const LevelRow& r = GetParam();
    // 4 is the highest result that gives no level, so all but the one entry set by the row have no
    // effect.
    for (uint32_t i = 0; i < 32; ++i) wr8(rdram_, kProgressEntries + i, 4);
    wr8(rdram_, kProgressEntries + 16 * r.port + r.index, r.result);
    wr8(rdram_, kOptionsTier, r.tier);
    // Markers in the two words of the option's item record. The first is replaced at each level,
    // while the second is replaced only at level 5 and otherwise must keep its marker.
    wr32(rdram_, kOption0ItemRecord + 0x10, 0x11111111);
    wr32(rdram_, kOption0ItemRecord + 0x14, 0x22222222);
    call(unlock_level_update);
    EXPECT_EQ(rd8(rdram_, kProgressLevel), r.level);
    EXPECT_EQ(rd8(rdram_, kSettingValueCounts), r.level == 5 ? 5u : 4u);
    EXPECT_EQ(rd8(rdram_, kSettingValueCounts + 1), r.level >= 4 ? 6u : 5u);
    EXPECT_EQ(rd32(rdram_, kOption0ItemRecord + 0x10), r.level == 5 ? 0x80295234u : 0x80295248u);
    EXPECT_EQ(rd32(rdram_, kOption0ItemRecord + 0x14), r.level == 5 ? 0x80295240u : 0x22222222u);
}

// The level is the higher of two: the tier gives 0, 1, 1, 2, 3, 4, 5 for tiers 0 to 6, and the
// best result of either port gives 1 from 5, 2 from 55 and 3 from 120. So tier 4 with a result of
// 255 stays at 3, and only a tier reaches 4 or 5.
INSTANTIATE_TEST_SUITE_P(
    Rows, LevelTest,
    ::testing::Values(LevelRow{"Tier0", 0, 0, 0, 4, 0}, LevelRow{"Tier1", 1, 0, 0, 4, 1},
                      LevelRow{"Tier2", 2, 0, 0, 4, 1}, LevelRow{"Tier3", 3, 0, 0, 4, 2},
                      LevelRow{"Tier4", 4, 0, 0, 4, 3}, LevelRow{"Tier5", 5, 0, 0, 4, 4},
                      LevelRow{"Tier6", 6, 0, 0, 4, 5}, LevelRow{"Result5Port0", 0, 0, 3, 5, 1},
                      LevelRow{"Result54Port1", 0, 1, 15, 54, 1}, LevelRow{"Result55Port1", 0, 1, 0, 55, 2},
                      LevelRow{"Result119Port0", 0, 0, 9, 119, 2}, LevelRow{"Result120Port1", 0, 1, 9, 120, 3},
                      LevelRow{"Result255Tier4", 4, 0, 1, 255, 3}, LevelRow{"Result120Tier5", 5, 0, 1, 120, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Damaged saved fields (the queue's 4-bit values, counters, names, option values, set-ups,
// record names and values) run through every routine of the block: nothing outside the
// block, the tally and the pending codes is written, and the directory that steers the
// record writes stays as it was.
TEST_F(SettingsTest, SeededDamageStaysInsideTheBlock) {
    constexpr uint32_t kGuard = 64;
    uint32_t s = 0xC0FFEEu;
    // A fixed seed makes a failing run repeatable. The low eight bits are dropped because they
    // repeat quickly in such a generator; the lowest one just alternates. What is left has 24
    // bits, so shifting it up by 8 gives a name of three bytes with a zero at the end.
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    // Counts run from 1 to 6 while the values drawn below run from 0 to 7, so the check meets both
    // valid and invalid options.
    for (uint32_t i = 0; i < kSettingValueCount; ++i) wr8(rdram_, kSettingValueCounts + i, 1 + i % 6);
    for (int run = 0; run < 150; ++run) {
        SCOPED_TRACE(run);
        call(settings_block_reset);
        for (uint32_t a = kSettingsBlock - kGuard; a < kSettingsBlock; ++a) wr8(rdram_, a, 0xA5);
        for (uint32_t a = kSettingsBlock + kSettingsBlockSize; a < kSettingsBlock + kSettingsBlockSize + kGuard; ++a) {
            wr8(rdram_, a, 0xA5);
        }
        for (uint32_t k = 0; k < 8; ++k) {
            wr32(rdram_, kProfileNames + 4 * k, next() % 3 == 0 ? 0 : next() << 8);
            wr8(rdram_, kProfileWins + k, next());
            wr8(rdram_, kProfileLosses + k, next());
            // Four bits reach 15, so the queue can hold numbers beyond the eight profiles,
            // repeated profiles, and zeros in front of used places.
            wr8(rdram_, kProfileQueue + k, next() % 16);
        }
        for (uint32_t i = 0; i < kSettingValueCount; ++i) wr8(rdram_, kSettingValues + i, next() % 8);
        // Even runs draw only existing buttons, so repeats are the fault; odd runs draw whole
        // bytes, most of them beyond button 7.
        for (uint32_t i = 0; i < 60; ++i) wr8(rdram_, kSetupEntryTable + i, next() % (run % 2 == 0 ? 8 : 256));
        for (uint32_t i = 0; i < 32; ++i) wr8(rdram_, kProgressEntries + i, next());
        wr8(rdram_, kOptionsTier, next() % 8);
        // Covers tables 1 to 25, which lie end to end up to 0x801281F0. Table 0 is left out
        // because it is worked out from tables 1 to 3 by the overall ranking below.
        for (uint32_t a = 0x80127D90u; a < 0x801281F0u; a += 8) {
            wr32(rdram_, a, next() << 8);
            wr16(rdram_, a + 4, next());
        }
        // Taken after the damage and before the first routine, so it records the intact directory
        // left by the reset.
        std::vector<uint32_t> directory;
        for (uint32_t i = 0; i < 26 * 8; i += 4) directory.push_back(rd32(rdram_, kRecordDirectory + i));
        call(settings_validate);
        call(unlock_level_update);
        call(player_setups_from_choice);
        call(match_result_count, {next() % 3});
        call(profile_queue_add, {1 + next() % 8});
        call(profile_queue_remove, {1 + next() % 8});
        call(records_rank_overall);
        for (uint32_t p = 0; p < 2; ++p) {
            // Built by hand because the routine returns two words, in v0 and v1, and call() hands
            // back only the first.
            testkit::ContextBuilder b(rdram_, kStack);
            b.arg(0, next() % 300).arg(1, next() % 300).arg(2, next() % 300).arg(3, kSlotCharBestA + 11 * p);
            b.arg(4, kSlotCharBestB + 11 * p).arg(5, rd32(rdram_, kLastEntryNames + 4 * p)).arg(6, next() % 11);
            records_enter_results(rdram_, b);
            // The two words go to the player's pair of pending codes, which
            // profile_names_to_records reads afterwards; the records therefore have to be entered
            // before the names are signed.
            wr32(rdram_, kPendingRecords + 8 * p, static_cast<uint32_t>(b->v0));
            wr32(rdram_, kPendingRecords + 8 * p + 4, static_cast<uint32_t>(b->v1));
        }
        call(profile_names_to_records, {3, 0});
        call(fe_leave_prepare);
        for (uint32_t i = 0; i < 26 * 8; i += 4) EXPECT_EQ(rd32(rdram_, kRecordDirectory + i), directory[i / 4]) << i;
        // An assertion ends the whole test at the first changed guard byte, so one stray write
        // does not bring up a failure for each byte in each later run.
        for (uint32_t a = kSettingsBlock - kGuard; a < kSettingsBlock; ++a) ASSERT_EQ(rd8(rdram_, a), 0xA5u);
        for (uint32_t a = kSettingsBlock + kSettingsBlockSize; a < kSettingsBlock + kSettingsBlockSize + kGuard; ++a) {
            ASSERT_EQ(rd8(rdram_, a), 0xA5u);
        }
    }
}

}  // namespace
