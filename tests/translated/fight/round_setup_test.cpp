// Round set-up: the arena's start objects placed into the slots, the fighters' round
// values and the fight globals, and the two CPU tables from the CPU level.
#include <gtest/gtest.h>

#include "fight_fixture.h"

namespace fight_test {
namespace {

// Runs three set-up routines on planted tables and reads back the slots, player records and
// globals they write. Placement follows the stage byte to an arena record of counted entries; the
// player set-up takes its speeds from a five-row table, its handlers from the selection bytes, and
// also fills the CPU tables. Memory carries over between runs within a test, so loops plant again
// whatever their next check depends on. Many targets first get a marker or stale value, so that a
// write and a field left alone look different.
constexpr uint32_t kPlace = 0x801BAF8Cu;
constexpr uint32_t kSetupPlayers = 0x801BAD14u;
constexpr uint32_t kFillTables = 0x801BAF2Cu;
constexpr uint32_t kArenaStartTable = 0x801BB0B4u;
constexpr uint32_t kRoundSpeedTable = 0x801BACECu;
constexpr uint32_t kRecord = 0x80250000u;
constexpr uint32_t kSpeedIndex = 0x801DA092u;
constexpr uint32_t kRoundOption = 0x801DA09Au;
constexpr uint32_t kTables = 0x801D9E08u;
constexpr uint32_t kTablesWord = 0x801D9E00u;

// Mirrors the 20-byte record entry in field order, which the brace initialisers below rely on;
// plant() writes the fields out one by one at their offsets.
struct Entry {
    uint8_t b0, b1, b2, code;
    uint32_t x, z, height;
    uint16_t half16;
    uint8_t b18, flags;
};

class RoundSetupTest : public FightTest {
protected:
    // The start table holds one 4-byte pointer per arena number, so arena 8's lies 32 bytes in.
    void SetUp() override {
        FightTest::SetUp();
        w8(kStageByte, 8);
        w32(kArenaStartTable + 4 * 8, kRecord);
    }
    // The count is given apart from the entries so that a test can claim 0, 40 or 41 objects
    // without listing them. Entries begin 8 bytes into the record, after the marker word and the
    // count.
    void plant(std::initializer_list<Entry> entries, uint32_t count) {
        w32(kRecord, 0xDEADBEEF);
        w32(kRecord + 4, count);
        uint32_t r = kRecord + 8;
        for (const Entry& e : entries) {
            w8(r + 0, e.b0);
            w8(r + 1, e.b1);
            w8(r + 2, e.b2);
            w8(r + 3, e.code);
            w32(r + 4, e.x);
            w32(r + 8, e.z);
            w32(r + 12, e.height);
            w16(r + 16, e.half16);
            w8(r + 18, e.b18);
            w8(r + 19, e.flags);
            r += 20;
        }
    }
    // Bytes of slot `s` that an entry of handler 1 leaves alone, set to a marker.
    void mark_untouched(uint32_t s) {
        // The same offsets are checked again in PlacesTheArenasStartObjects; an offset added to
        // one list belongs in the other too.
        for (uint32_t off : {84u, 85u, 86u, 87u, 88u, 89u, 90u, 91u, 97u, 140u, 148u, 149u, 152u, 224u, 225u})
            w8(slot(s) + off, 0x5A);
    }
};

TEST_F(RoundSetupTest, PlacesTheArenasStartObjects) {
    // Three kinds of entry: a full one whose code has the top bit set, one for handler 1, and one
    // with code 0.
    plant({Entry{0x11, 0x22, 0x33, 0x85, 0xFFFF0000u, 0x00012345u, 0x400, 0x1234, 0x99, 0xF2},
           Entry{0x11, 0x22, 0x33, 0x01, 0x00001000u, 0xFFFFFFFFu, 0x800, 0x1234, 0x99, 0x05},
           Entry{0x44, 0x55, 0x66, 0x00, 7, 0, 0, 0x00AB, 0, 0x05}},
          3);
    // Set beforehand so that the entry with flags 0xF2 can be seen to keep this word, while the
    // one with flags 0x05 clears it.
    w32(slot(0) + 152, 777);
    mark_untouched(1);
    // Slot 3 lies just past the count of three and has to keep its 9.
    w8(slot(3) + kObjHandler, 9);
    run(kPlace);

    const uint32_t s0 = slot(0);
    // Code 0x85 is split: the low part gives handler 5 and the top bit goes to the next byte as
    // 0x80.
    EXPECT_EQ(r8(s0 + 0), 5u);
    EXPECT_EQ(r8(s0 + 1), 0x80u);
    EXPECT_EQ(r8(s0 + 86), 0x11u);
    EXPECT_EQ(r8(s0 + 84), 0x22u);
    EXPECT_EQ(r8(s0 + 85), 16u);
    EXPECT_EQ(r8(s0 + 140), 0x33u);
    // The low byte of 0x1234 moves to the upper half, giving 0x3400 in both words, while offset
    // 224 keeps the whole value.
    EXPECT_EQ(r16(s0 + 88), 0x3400u);
    EXPECT_EQ(r16(s0 + 90), 0x3400u);
    EXPECT_EQ(r16(s0 + 224), 0x1234u);
    EXPECT_EQ(r8(s0 + 148), 0xF0u);
    EXPECT_EQ(r8(s0 + 149), 1u);
    EXPECT_EQ(r32(s0 + 152), 777u);  // not on the floor
    EXPECT_EQ(r8s(s0 + 36), 2);
    EXPECT_EQ(r32(s0 + 4), 0xFFFF0000u);
    EXPECT_EQ(r32(s0 + 104), 0xFFFF0000u);
    // The low byte of the z word is cleared: 0x00012345 is stored as 0x00012300. In slot 1,
    // 0xFFFFFFFF likewise becomes 0xFFFFFF00.
    EXPECT_EQ(r32(s0 + 8), 0x00012300u);
    EXPECT_EQ(r8(s0 + 172), 0x05u);
    EXPECT_EQ(r32(s0 + 12), 0x400u);
    EXPECT_EQ(r32(s0 + 60), 96u);
    EXPECT_EQ(r32(s0 + 64), 0x01000100u);
    EXPECT_EQ(r32(s0 + 76), 0x01000100u);

    // Handler 1: facing +2 whatever the flags say, the entry's bytes not used.
    const uint32_t s1 = slot(1);
    EXPECT_EQ(r8(s1 + 0), 1u);
    EXPECT_EQ(r8(s1 + 1), 0u);
    EXPECT_EQ(r8s(s1 + 36), 2);
    for (uint32_t off : {84u, 85u, 86u, 87u, 88u, 89u, 90u, 91u, 97u, 140u, 148u, 149u, 152u, 224u, 225u})
        EXPECT_EQ(r8(s1 + off), 0x5Au) << off;
    EXPECT_EQ(r32(s1 + 8), 0xFFFFFF00u);
    EXPECT_EQ(r8(s1 + 172), 0x1Fu);
    EXPECT_EQ(r32(s1 + 104), 0x1000u);
    EXPECT_EQ(r32(s1 + 60), 96u);
    EXPECT_EQ(r32(s1 + 76), 0x01000100u);

    // Handler 0 leaves the slot free but still writes its fields; flags 0x05: on the floor,
    // facing -2.
    const uint32_t s2 = slot(2);
    EXPECT_EQ(r8(s2 + 0), 0u);
    EXPECT_EQ(r32(s2 + 152), 0u);
    EXPECT_EQ(r8(s2 + 97), 40u);
    EXPECT_EQ(r8(s2 + 149), 0u);
    EXPECT_EQ(r8(s2 + 148), 0u);
    EXPECT_EQ(r8s(s2 + 36), -2);
    EXPECT_EQ(r16(s2 + 224), 0x00ABu);
    EXPECT_EQ(r16(s2 + 88), 0xAB00u);
    EXPECT_EQ(r32(s2 + 4), 7u);
    EXPECT_EQ(r8(slot(3) + kObjHandler), 9u);  // past the count
}

TEST_F(RoundSetupTest, OneEntryPlacesSlotZeroOnly) {
    plant({Entry{0, 0, 0, 0x05, 100, 0, 0, 0, 0, 0}}, 1);
    // Slot 1 gets values of its own so that a loop running one entry too far would be seen.
    w8(slot(1) + kObjHandler, 7);
    w32(slot(1) + 4, 1234);
    run(kPlace);
    EXPECT_EQ(r8(slot(0) + kObjHandler), 5u);
    EXPECT_EQ(r8(slot(1) + kObjHandler), 7u);
    EXPECT_EQ(r32(slot(1) + 4), 1234u);
}

TEST_F(RoundSetupTest, BadCountStopsBeforeAnythingIsWritten) {
    plant({Entry{0, 0, 0, 0x05, 100, 0, 0, 0, 0, 0}}, 0);
    // The death check runs in a child process, so nothing written there reaches this test's
    // memory; the text is matched against what the child prints to standard error.
    EXPECT_DEATH(run(kPlace), "Arena 8's start record at 0x80250000 asks for 0 objects; the fight has slots for 1-40");
    plant({Entry{0, 0, 0, 0x05, 100, 0, 0, 0, 0, 0}}, 41);
    EXPECT_DEATH(run(kPlace), "asks for 41 objects");
    // Forty is the most there is room for.
    plant({}, 40);
    // Byte 3 of the fortieth entry is its code; the entries sit 20 bytes apart after the 8-byte
    // head.
    w8(kRecord + 8 + 20 * 39 + 3, 0x06);
    run(kPlace);
    EXPECT_EQ(r8(slot(39) + kObjHandler), 6u);
    EXPECT_EQ(r32(slot(39) + 64), 0x01000100u);
    EXPECT_EQ(r8(0x801D5CC0u), 0u);  // the spare record after slot 39 stays untouched
}

class PlayersTest : public RoundSetupTest {
protected:
    void SetUp() override {
        RoundSetupTest::SetUp();
        // Both words of a row carry its number, so any value read back tells which row was used:
        // row 4 gives 0x01000104 and 0xA4.
        for (uint32_t k = 0; k < 5; ++k) {
            w32(kRoundSpeedTable + 8 * k, 0x01000100u + k);
            w32(kRoundSpeedTable + 8 * k + 4, 0xA0 + k);
        }
    }
};

TEST_F(PlayersTest, SpeedEntryAndWords) {
    struct Row { uint32_t index, entry; };
    // Index 4 is the last valid one; 5 and 255 fall back to row 0 instead of reading past the
    // table.
    for (const Row r : {Row{0, 0}, Row{4, 4}, Row{5, 0}, Row{255, 0}}) {
        w8(kSpeedIndex, r.index);
        run(kSetupPlayers);
        const uint32_t w = 0x01000100u + r.entry;
        for (uint32_t s : {0u, 1u}) {
            EXPECT_EQ(r32(slot(s) + 64), w) << r.index;
            EXPECT_EQ(r32(slot(s) + 76), w) << r.index;
        }
        EXPECT_EQ(r32(0x801D9F34u), w);
        EXPECT_EQ(r32(kRoundSpeedWord), w);
        EXPECT_EQ(r32(0x801D9F3Cu), 0xA0 + r.entry);
    }
    // The half word is a logical shift of the whole word.
    w8(kSpeedIndex, 0);
    // With 0x80000002 an arithmetic shift would give 0xC0000001 instead of 0x40000001. 0x01010100
    // shows that the word shifts as a whole, with bits crossing from one byte into the next.
    for (const auto& [w, half] : {std::pair{0x01000100u, 0x00800080u}, std::pair{0x01010100u, 0x00808080u},
                                  std::pair{0x80000002u, 0x40000001u}}) {
        w32(kRoundSpeedTable, w);
        run(kSetupPlayers);
        EXPECT_EQ(r32(0x801D9F2Cu), half) << std::hex << w;
    }
}

TEST_F(PlayersTest, FightersAndGlobals) {
    // From here to the run, stale values are planted in what the set-up should reset. Facing 2 for
    // player 2 has to turn into -2, and the health words have to be filled.
    w8(slot(1) + 36, 2);
    w8(0x801D9FC8u, 9);
    w32(slot(0) + 88, 0xFFFFFFFFu);
    w32(slot(1) + 88, 0xFFFFFFFFu);
    w8(slot(0) + kObjLastBar, 7);
    // Both mark bytes are 1, which would mark both fighters under fight state 1; under state 2 the
    // planted 7 and the 0 stay.
    w8(0x8004A329u, 1);
    w8(0x8004A339u, 1);
    w8(kFightState, 2);
    // The order list is planted backwards, so finding entry i equal to i shows that all forty were
    // rewritten.
    for (uint32_t i = 0; i < 40; ++i) w8(kDrawOrderList + i, 39 - i);
    w8(kDrawOrderList + 40, 0x77);
    w32(0x801D8860u, 5);
    w32(kClockTicks, 5);
    run(kSetupPlayers);
    EXPECT_EQ(r8s(slot(1) + 36), -2);
    EXPECT_EQ(r8(0x801D9FC8u), 0u);
    for (uint32_t s : {0u, 1u}) {
        EXPECT_EQ(r32(slot(s) + kObjHealth), 0x78000000u);
        EXPECT_EQ(r32(slot(s) + 88), 0u);
        EXPECT_EQ(r8(slot(s) + 187), 0u);  // the round option is off
    }
    EXPECT_EQ(r8(slot(0) + kObjLastBar), 7u);  // only the first game type marks the fighters
    EXPECT_EQ(r8(slot(1) + kObjLastBar), 0u);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(r8(kDrawOrderList + i), i);
    EXPECT_EQ(r8(kDrawOrderList + 40), 0x77u);  // the byte after the 40 is not the list's
    EXPECT_EQ(r32(kFightClock), 0xC0090900u);
    EXPECT_EQ(r32(0x801D8860u), 0u);
    EXPECT_EQ(r32(kClockTicks), 0u);
    EXPECT_EQ(r32(0x801D88F0u), 0x10000u);
    EXPECT_EQ(r16(kIntroCountdown), 0x7000u);

    w8(kFightState, 1);
    // Player 1's byte is still 1 and player 2's is now 2, so under fight state 1 just the first
    // fighter gets a mark.
    w8(0x8004A339u, 2);
    w8(slot(0) + kObjLastBar, 0);
    w8(kRoundOption, 1);
    run(kSetupPlayers);
    EXPECT_EQ(r8(slot(0) + kObjLastBar), 1u);
    EXPECT_EQ(r8(slot(1) + kObjLastBar), 0u);
    // Player 2's mark follows the second byte of its own list alone.
    for (const uint32_t own : {1u, 2u}) {
        // The neighbouring bytes get the opposite value, 2 for 1 and 1 for 2, so reading the wrong
        // byte would turn the result round.
        w8(0x8004A337u, 3u - own);
        w8(0x8004A338u, 3u - own);
        w8(0x8004A339u, own);
        w8(slot(1) + kObjLastBar, 0);
        run(kSetupPlayers);
        EXPECT_EQ(r8(slot(1) + kObjLastBar), own == 1u ? 1u : 0u) << own;
    }
    // With the round option on, set before the first of these runs, both fighters carry its
    // values.
    for (uint32_t s : {0u, 1u}) {
        EXPECT_EQ(r8(slot(s) + 187), 5u);
        EXPECT_EQ(r8(ext(s) + 151), 5u);
        EXPECT_EQ(r8(ext(s) + 84), 31u);
    }
    // The starting clock depends on the fight state: 0xC0090900 under state 2 above, 0x60090000
    // under state 4.
    w8(kFightState, 4);
    run(kSetupPlayers);
    EXPECT_EQ(r32(kFightClock), 0x60090000u);
}

TEST_F(PlayersTest, SelectionBytesGiveHandlersAndPaletteWords) {
    struct Row { uint32_t a, a2, b, b2; uint32_t h1, h2, sel1, sel2; bool same; };
    // The handler is the first byte plus one, wrapping from 0xFF to 0. Offset 167 joins the low
    // digits of the second and first bytes: 0x23 with 0x01 gives 0x13, and 0xFF with 0x12 gives
    // 0x2F. The first row counts as the same pick, as 0x23 and 0x13 share the low digit 3.
    const Row rows[] = {{0x23, 0x01, 0x13, 0x02, 0x24, 0x14, 0x13, 0x23, true},
                        {0x23, 0x01, 0x24, 0x0F, 0x24, 0x25, 0x13, 0xF4, false},
                        {0xFF, 0x12, 0x00, 0x00, 0x00, 0x01, 0x2F, 0x00, false}};
    for (const Row& r : rows) {
        for (uint32_t s : {0u, 1u}) {
            // The word at 92 is written in both cases, but the one at 120 just for differing
            // picks, so its marker has to survive when `same` is set.
            w32(ext(s) + 92, 0);
            w32(ext(s) + 120, 0x11111111u);
        }
        w8(kFightPlayerInfo, r.a);
        w8(kFightPlayerInfo + 1, r.a2);
        w8(kFightPlayerInfo + 4, r.b);
        w8(kFightPlayerInfo + 5, r.b2);
        run(kSetupPlayers);
        EXPECT_EQ(r8(slot(0) + kObjHandler), r.h1) << std::hex << r.a;
        EXPECT_EQ(r8(slot(1) + kObjHandler), r.h2) << std::hex << r.b;
        EXPECT_EQ(r8(slot(0) + 167), r.sel1) << std::hex << r.a;
        EXPECT_EQ(r8(slot(1) + 167), r.sel2) << std::hex << r.b;
        if (r.same) {
            EXPECT_EQ(r32(ext(0) + 92), 0x88378000u);
            EXPECT_EQ(r32(ext(1) + 92), 0x884B8000u);
            EXPECT_EQ(r32(ext(0) + 120), 0x11111111u);
            EXPECT_EQ(r32(ext(1) + 120), 0x11111111u);
        } else {
            EXPECT_EQ(r32(ext(0) + 92), 0x88246360u);
            EXPECT_EQ(r32(ext(0) + 120), 0x88246360u);
            EXPECT_EQ(r32(ext(1) + 92), 0x884E6360u);
            EXPECT_EQ(r32(ext(1) + 120), 0x884E6360u);
        }
    }
}

TEST_F(PlayersTest, CpuTablesFromTheLevel) {
    struct Row { uint32_t level, a, b; };
    // The first table holds 5 * (level + 1), capped at 255: level 50 reaches exactly 255 and 51
    // stays there. The second holds 59 - level as a byte, which wraps: level 60 gives -1, stored
    // as 255, and level 255 gives 60.
    for (const Row r : {Row{0, 5, 59}, Row{1, 10, 58}, Row{50, 255, 9}, Row{51, 255, 8}, Row{60, 255, 255},
                        Row{255, 255, 60}}) {
        w8(kCpuLevel, r.level);
        // The word ahead of the tables is filled with ones to show that the routine clears it.
        w32(kTablesWord, 0xFFFFFFFFu);
        run(kFillTables);
        EXPECT_EQ(r32(kTablesWord), 0u);
        for (uint32_t i = 0; i < 64; ++i) {
            ASSERT_EQ(r8(kTables + i), r.a) << r.level << " " << i;
            ASSERT_EQ(r8(kTables + 64 + i), r.b) << r.level << " " << i;
        }
        // The two tables take 128 bytes in a row; this is the byte after them.
        EXPECT_EQ(r8(kTables + 128), 0u);
    }
    // The player set-up ends with the same tables.
    w8(kCpuLevel, 2);
    run(kSetupPlayers);
    EXPECT_EQ(r8(kTables), 15u);
    EXPECT_EQ(r8(kTables + 127), 57u);
}

}  // namespace
}  // namespace fight_test
