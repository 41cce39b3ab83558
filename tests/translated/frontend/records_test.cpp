// The record tables: insertion in a table's order, the overall table scored from tables 1 to
// 3, one player's results entered with the code of their positions and the name written
// later into those positions, and the six-character decimal text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/math/math_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::settings;
using bmk::translated::math_ram::kRandomQuadraticState;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);  // as a register holds it
constexpr uint32_t kNameList = 0x80330000u;
constexpr uint32_t kBytesA = 0x80331000u, kBytesB = 0x80331010u;
constexpr uint32_t kName = 0x58595A00u;  // "XYZ"
uint32_t default_name(uint32_t k) { return (0x41u + k) * 0x01010100u; }
// A name as the records keep it: zero letters become blanks, the fourth byte ends it.
uint32_t blanked(uint32_t name) {
    uint32_t out = 0;
    for (int b = 0; b < 3; ++b) {
        const uint32_t c = (name >> (24 - 8 * b)) & 0xFF;
        out |= (c == 0 ? 0x20u : c) << (24 - 8 * b);
    }
    return out;
}

struct Entry {
    uint32_t name, value;
    bool operator==(const Entry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Entry& e) {
    return os << std::hex << "{" << e.name << ", " << std::dec << e.value << "}";
}

class RecordsTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (uint32_t k = 0; k < 10; ++k) wr32(rdram_, kNameList + 4 * k, default_name(k));
        wr32(rdram_, kRecordDefaultNames, kNameList);
        wr32(rdram_, kRandomQuadraticState, 0x13579BDu);
    }
    void defaults() { call(records_set_defaults); }

    int64_t call(void (*routine)(uint8_t*, DedaraContext*), std::initializer_list<uint32_t> args = {}) {
        testkit::ContextBuilder b(rdram_, kStack);
        unsigned n = 0;
        for (uint32_t a : args) b.arg(n++, a);
        b->ra = kCallerRa;
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame(rdram_, kStack, 0x40, 0x1C0);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        routine(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(b->ra, kCallerRa);
        return b->v0;
    }
    int64_t insert(uint32_t table, int32_t value, uint32_t name = kName) {
        return call(record_insert, {table, static_cast<uint32_t>(value), name});
    }
    uint64_t enter(const std::array<uint32_t, 3>& main, const std::array<uint8_t, 10>& a,
                   const std::array<uint8_t, 10>& b, uint32_t character, uint32_t name = kName) {
        for (uint32_t c = 0; c < 10; ++c) {
            wr8(rdram_, kBytesA + c, a[c]);
            wr8(rdram_, kBytesB + c, b[c]);
        }
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, main[0]).arg(1, main[1]).arg(2, main[2]).arg(3, kBytesA).arg(4, kBytesB).arg(5, name).arg(6, character);
        ctx->ra = kCallerRa;
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above_1 = testkit::caller_frame(rdram_, kStack, 0x40, 0x1C0);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before_1 = ctx->ra;
        records_enter_results(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before_1) << "the return address";
        EXPECT_EQ(ctx->ra, kCallerRa);
        return static_cast<uint64_t>(static_cast<uint32_t>(ctx->v0)) << 32 | static_cast<uint32_t>(ctx->v1);
    }
    void apply(uint32_t name, uint64_t code) {
        call(records_name_apply, {name, 0x999, static_cast<uint32_t>(code >> 32), static_cast<uint32_t>(code)});
    }

    uint32_t table_address(uint32_t t) const { return rd32(rdram_, kRecordDirectory + 8 * t); }
    uint32_t table_count(uint32_t t) const { return rd8(rdram_, kRecordDirectory + 8 * t + 4); }
    std::vector<Entry> table(uint32_t t) const {
        std::vector<Entry> v;
        for (uint32_t i = 0; i < table_count(t); ++i) {
            v.push_back({rd32(rdram_, table_address(t) + 8 * i), rd16(rdram_, table_address(t) + 8 * i + 4)});
        }
        return v;
    }
    std::vector<std::vector<Entry>> all_tables() const {
        std::vector<std::vector<Entry>> v;
        for (uint32_t t = 0; t < 26; ++t) v.push_back(table(t));
        return v;
    }
    // A table of its own, at `address`: the given values, names 0x100 + i, pad bytes 0xC0 + i.
    void plant(uint32_t t, uint32_t address, uint32_t order, const std::vector<uint32_t>& values) {
        wr32(rdram_, kRecordDirectory + 8 * t, address);
        wr8(rdram_, kRecordDirectory + 8 * t + 4, static_cast<uint32_t>(values.size()));
        wr8(rdram_, kRecordDirectory + 8 * t + 5, order);
        for (uint32_t i = 0; i < values.size(); ++i) {
            wr32(rdram_, address + 8 * i, 0x100 + i);
            wr16(rdram_, address + 8 * i + 4, values[i]);
            wr16(rdram_, address + 8 * i + 6, 0xC0 + i);
        }
    }
    // Table 0 as an independent model scores tables 1 to 3: 10 - position per entry, names by
    // points with the first met first among equals, then empty entries worth 1.
    std::vector<Entry> overall() const {
        std::vector<Entry> tally;
        for (uint32_t t = 1; t <= 3; ++t) {
            const auto e = table(t);
            for (uint32_t i = 0; i < e.size(); ++i) {
                auto it = std::find_if(tally.begin(), tally.end(), [&](const Entry& x) { return x.name == e[i].name; });
                if (it == tally.end()) {
                    tally.push_back({e[i].name, 10 - i});
                } else {
                    it->value += 10 - i;
                }
            }
        }
        std::stable_sort(tally.begin(), tally.end(), [](const Entry& a, const Entry& b) { return a.value > b.value; });
        while (tally.size() < 10) tally.push_back({0, 1});
        tally.resize(10);
        return tally;
    }
};

TEST_F(RecordsTest, DefaultsOfTheTables) {
    defaults();
    const std::vector<uint32_t> descending = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    const std::vector<uint32_t> table3 = {16, 19, 22, 25, 28, 31, 34, 37, 40, 43};
    for (uint32_t t = 1; t <= 3; ++t) {
        const auto e = table(t);
        ASSERT_EQ(e.size(), 10u);
        std::vector<uint32_t> names;
        for (uint32_t i = 0; i < 10; ++i) {
            EXPECT_EQ(e[i].value, (t == 3 ? table3 : descending)[i]);
            names.push_back(e[i].name);
            // Consecutive names of the list, from a place of the table's own.
            EXPECT_EQ((e[i].name >> 24) - 0x41, ((e[0].name >> 24) - 0x41 + i) % 10);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    }
    for (uint32_t c = 0; c < 11; ++c) {
        EXPECT_EQ(table_address(4 + 2 * c), 0x80127E80 + 40 * c);
        EXPECT_EQ(table_address(5 + 2 * c), 0x80128038 + 40 * c);
        const auto a = table(4 + 2 * c);
        const auto b = table(5 + 2 * c);
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(a[i].value, 15 - 2 * i);
            EXPECT_EQ(b[i].value, 35 - 5 * i);
        }
    }
    EXPECT_EQ(rd32(rdram_, kSettingsBlock), 100u);
    EXPECT_EQ(rd32(rdram_, kSettingsBlock + 4), 100u);
    EXPECT_EQ(rd32(rdram_, kLastEntryNames), 0x2E2E2E00u);
    EXPECT_EQ(rd32(rdram_, kLastEntryNames + 4), 0x2E2E2E00u);
}

TEST_F(RecordsTest, InsertInATablesOrder) {
    plant(1, 0x80340000u, 1, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
    plant(3, 0x80340100u, 0, {16, 19, 22, 25, 28, 31, 34, 37, 40, 43});
    plant(5, 0x80340200u, 1, {15, 13, 11, 9, 7});
    // Equal to the last is not enough; an equal value goes below the existing one.
    EXPECT_EQ(insert(1, 2), 0);
    EXPECT_EQ(insert(1, 11), 2);
    auto t1 = table(1);
    EXPECT_EQ(t1[0], (Entry{0x100, 11}));
    EXPECT_EQ(t1[1], (Entry{kName, 11}));
    EXPECT_EQ(t1[2], (Entry{0x101, 10}));
    EXPECT_EQ(t1[9], (Entry{0x108, 3}));  // the old last (2) dropped out
    EXPECT_EQ(rd16(rdram_, 0x80340000u + 8 * 9 + 6), 0xC8u);  // pad bytes move with their entries
    // Lower first: 16 goes below the existing 16; 43 and 100 are not placed.
    EXPECT_EQ(insert(3, 43), 0);
    EXPECT_EQ(insert(3, 100), 0);
    EXPECT_EQ(insert(3, 16), 2);
    EXPECT_EQ(table(3)[1], (Entry{kName, 16}));
    EXPECT_EQ(table(3)[9], (Entry{0x108, 40}));
    // Five entries: the last place is written without moving any; the first moves four.
    EXPECT_EQ(insert(5, 8), 5);
    EXPECT_EQ(table(5), (std::vector<Entry>{{0x100, 15}, {0x101, 13}, {0x102, 11}, {0x103, 9}, {kName, 8}}));
    EXPECT_EQ(rd16(rdram_, 0x80340200u + 8 * 4 + 6), 0xC4u);
    EXPECT_EQ(insert(5, 20, 0x4D4D4D00), 1);
    EXPECT_EQ(table(5), (std::vector<Entry>{{0x4D4D4D00, 20}, {0x100, 15}, {0x101, 13}, {0x102, 11}, {0x103, 9}}));
    // A table of no entries places nothing.
    plant(7, 0x80340300u, 1, {});
    EXPECT_EQ(insert(7, 50), 0);
    // A table of one entry: its only place is written, nothing moves.
    plant(9, 0x80340400u, 1, {5});
    wr32(rdram_, 0x80340400u - 8, 0x77777777u);
    EXPECT_EQ(insert(9, 9), 1);
    EXPECT_EQ(table(9), (std::vector<Entry>{{kName, 9}}));
    EXPECT_EQ(rd32(rdram_, 0x80340400u - 8), 0x77777777u);
}

// Table 0 with fewer than ten names: the names by points, then empty entries worth 1.
TEST_F(RecordsTest, OverallTableFromFewNames) {
    defaults();
    const uint32_t names[4] = {0x50000000, 0x51000000, 0x52000000, 0x53000000};
    for (uint32_t t = 1; t <= 3; ++t) {
        for (uint32_t i = 0; i < 10; ++i) wr32(rdram_, table_address(t) + 8 * i, names[(i + t) % 4]);
    }
    call(records_rank_overall);
    const std::vector<Entry> want = overall();
    EXPECT_EQ(want[4], (Entry{0, 1}));
    EXPECT_EQ(table(0), want);
}

TEST_F(RecordsTest, CharacterTenEntersNothing) {
    defaults();
    const auto before = all_tables();
    EXPECT_EQ(enter({50, 50, 1}, {}, {}, 10), 0u);
    EXPECT_EQ(all_tables(), before);
}

// Values equal to each table's last entry place nowhere, whatever the order: the sum stays 0
// and table 0, out of step with tables 1 to 3 here, is not ranked again.
TEST_F(RecordsTest, ResultsThatPlaceNowhereLeaveTheOverallTableAlone) {
    defaults();
    wr8(rdram_, kSettingValues + 29, 1);  // the character tables left out
    wr32(rdram_, table_address(0), 0xABCDu);
    wr16(rdram_, table_address(0) + 4, 77);
    const auto before = all_tables();
    EXPECT_EQ(enter({before[1].back().value, before[2].back().value, before[3].back().value}, {}, {}, 3), 0u);
    EXPECT_EQ(all_tables(), before);
}

TEST_F(RecordsTest, SettingBytesKeepTheCharacterTablesOut) {
    for (uint32_t byte : {29u, 31u}) {
        SCOPED_TRACE(byte);
        defaults();
        wr8(rdram_, kSettingValues + byte, 1);
        std::array<uint8_t, 10> high{};
        high.fill(200);
        const auto before = all_tables();
        const uint64_t code = enter({50, 50, 1}, high, high, 3);
        EXPECT_EQ(code, 1u + 11 * 1 + 121 * 1);
        EXPECT_LT(code, 1331u);
        for (uint32_t t = 4; t < 26; ++t) EXPECT_EQ(table(t), before[t]) << t;
        wr8(rdram_, kSettingValues + byte, 0);
    }
}

// Every table taken at its last place gives the largest code; the name then lands in
// exactly those places, with blanks for its zero bytes.
TEST_F(RecordsTest, LargestCodeAndTheNameWrittenInto) {
    defaults();
    std::array<uint8_t, 10> a{}, b{};
    a.fill(8);   // 15 13 11 9 [8] 7
    b.fill(16);  // 35 30 25 20 [16] 15
    // The bytes behind the ten characters' are no results: character 10's pair stays out.
    wr8(rdram_, kBytesA + 10, 200);
    wr8(rdram_, kBytesB + 10, 200);
    const auto entered = all_tables();
    const uint64_t code = enter({3, 3, 40}, a, b, 0);
    EXPECT_EQ(all_tables()[24], entered[24]);
    EXPECT_EQ(all_tables()[25], entered[25]);
    uint64_t six20 = 1;
    for (int i = 0; i < 20; ++i) six20 *= 6;
    EXPECT_EQ(code, 1331 * six20 - 1);
    const auto before = all_tables();
    apply(0x41000000, code);
    const auto after = all_tables();
    for (uint32_t t = 1; t < 24; ++t) {
        for (uint32_t i = 0; i < after[t].size(); ++i) {
            const bool last = i + 1 == after[t].size();
            EXPECT_EQ(after[t][i].name, last ? 0x41202000u : before[t][i].name) << t << " " << i;
            EXPECT_EQ(after[t][i].value, before[t][i].value);
        }
    }
    EXPECT_EQ(after[24], before[24]);
    EXPECT_EQ(after[25], before[25]);
    EXPECT_EQ(after[0], overall());  // rebuilt with the new name
}

// A seeded run of results: the code decodes (an independent base-11/base-6 model) to the
// places where the values now stand, and the later name goes to exactly those places.
TEST_F(RecordsTest, CodeDesignatesThePlacesReached) {
    defaults();
    uint32_t s = 12345;
    auto next = [&] {
        s = s * 1103515245u + 12345u;
        return s >> 16;
    };
    for (int run = 0; run < 20; ++run) {
        std::array<uint8_t, 10> a{}, b{};
        for (auto& x : a) x = static_cast<uint8_t>(next() % 20);
        for (auto& x : b) x = static_cast<uint8_t>(next() % 45);
        const std::array<uint32_t, 3> main = {next() % 14, next() % 14, 10 + next() % 40};
        const uint32_t name = 0x60000000u + (static_cast<uint32_t>(run) << 16);
        uint64_t code = enter(main, a, b, next() % 10, name);
        const uint64_t kept = code;
        std::vector<uint32_t> places(24, 0);
        for (uint32_t t = 1; t <= 23; ++t) {
            const uint32_t base = t <= 3 ? 11 : 6;
            places[t] = static_cast<uint32_t>(code % base);
            code /= base;
        }
        EXPECT_EQ(code, 0u);
        for (uint32_t t = 1; t <= 23; ++t) {
            if (places[t] == 0) continue;
            const uint32_t value = t <= 3 ? main[t - 1] : (t % 2 == 0 ? a[(t - 4) / 2] : b[(t - 5) / 2]);
            EXPECT_EQ(table(t).at(places[t] - 1), (Entry{name, value})) << run << " table " << t;
        }
        apply(name | 0x0000FF00u, kept);
        for (uint32_t t = 1; t <= 23; ++t) {
            if (places[t] != 0) {
                EXPECT_EQ(table(t)[places[t] - 1].name, blanked(name | 0x0000FF00u)) << t;
            }
        }
    }
}

TEST_F(RecordsTest, CodeZeroChangesNoEntryButRebuildsTableZero) {
    defaults();
    const auto before = all_tables();
    for (uint32_t i = 0; i < 10; ++i) wr32(rdram_, kFirstRecordTable + 8 * i, 0x77777700);
    apply(0x41424300, 0);
    EXPECT_EQ(all_tables(), before);
}

struct DecimalRow {
    int32_t value;
    const char* text;
};

class DecimalTextTest : public RecordsTest, public ::testing::WithParamInterface<DecimalRow> {};

TEST_P(DecimalTextTest, SixCharactersRightAligned) {
    const DecimalRow& r = GetParam();
    constexpr uint32_t kAt = 0x80340000u;
    for (uint32_t i = 0; i < 8; ++i) wr8(rdram_, kAt + i, '#');
    EXPECT_EQ(call(decimal_text, {kAt + 1, static_cast<uint32_t>(r.value)}), -1);
    std::string got;
    for (uint32_t i = 0; i < 8; ++i) got.push_back(static_cast<char>(rd8(rdram_, kAt + i)));
    EXPECT_EQ(got, "#" + std::string(r.text) + "#");
}

INSTANTIATE_TEST_SUITE_P(Rows, DecimalTextTest,
                         ::testing::Values(DecimalRow{0, "     0"}, DecimalRow{7, "     7"}, DecimalRow{123, "   123"},
                                           DecimalRow{100, "   100"}, DecimalRow{999999, "999999"},
                                           DecimalRow{1234567, "234567"}, DecimalRow{65535, " 65535"}));

}  // namespace
