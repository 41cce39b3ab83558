// The save image of the settings block: glyph codes, set-up groups and saved settings,
// profiles and their queue, the record tables' names and values, the progress ratings; the
// check bytes; the EEPROM image written and read back through the runtime's save memory; a
// seeded run over damaged images with their check bytes recomputed.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "dedara/exit_flag.h"
#include "dedara/paths.h"
#include "dedara/save.h"
#include "testkit/byte_mutator.h"
#include "testkit/temp_dir.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/settings.h"
#include "translated/hooks/hook_services.h"
#include "translated/frontend/settings_block.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::settings;
using namespace bmk::translated::saves;

// The cast to int32_t makes an address such as 0x800F0000 negative, which is the sign-extended
// form a 32-bit address has in a 64-bit MIPS register. The other accessors below do the same.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd16(const uint8_t* rd, uint32_t a) { return dedara::lhu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }

constexpr uint32_t kStack = 0x800F0000u;
// Kept as a sign-extended 64-bit value, because call() compares the whole ra register with it and
// not just its low half.
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);
// A record entry takes 8 bytes: a name word, a value halfword and a halfword outside the image.
// Thirty entries from here end at 0x80127D90 + 240 = 0x80127E80, where kCharTablesA begins, so
// that table's first entry is image entry 30.
constexpr uint32_t kTableOne = 0x80127D90u;
constexpr uint32_t kCharTablesA = 0x80127E80u, kCharTablesB = 0x80128038u;

// The Controller Pak data check of 32 bytes, written from its definition: the bytes and one
// zero byte shifted bit by bit, most significant first, through an 8-bit register whose
// carry out applies the generator 0x85.
uint32_t crc8(const uint8_t* rd, uint32_t at) {
    uint32_t crc = 0;
    // The range includes 32 on purpose: the extra zero byte pushes the last eight data bits
    // through the register. Without it the final byte would not be fully divided.
    for (uint32_t i = 0; i <= 32; ++i) {
        const uint32_t byte = i < 32 ? rd8(rd, at + i) : 0u;
        for (int bit = 7; bit >= 0; --bit) {
            // The top bit has to be read before the shift, since the mask to 8 bits drops it. With
            // 0x80 in the register and a 0 bit coming in, the shift gives 0 and the carry turns
            // that into 0x85.
            const bool carry = (crc & 0x80u) != 0;
            crc = ((crc << 1) | ((byte >> bit) & 1u)) & 0xFFu;
            if (carry) crc ^= 0x85u;
        }
    }
    return crc;
}
// Check byte j is the sum, modulo 256, of the CRCs of piece j of each 128-byte block, so 512 bytes
// give four terms per sum and 768 give six. The image's last four bytes, where the check bytes
// live, belong to piece 3 of the last block; callers must set them to 0 first or c[3] comes out
// different.
std::array<uint32_t, 4> model_checks(const uint8_t* rd, uint32_t image, uint32_t length) {
    std::array<uint32_t, 4> c{};
    for (uint32_t b = 0; b < length / 128; ++b) {
        for (uint32_t j = 0; j < 4; ++j) c[j] = (c[j] + crc8(rd, image + 128 * b + 32 * j)) & 0xFFu;
    }
    return c;
}

// Shared fixture: it runs translated routines against the RDRAM of the base class and gathers the
// pack and unpack steps that the tests and the two derived fixtures use.
class SaveImageTest : public testkit::RdramTest {
protected:
    // Runs one routine as a guest caller would, with the arguments placed in order. The 0x800
    // bytes below the stack pointer are scribbled first, so a routine that relies on leftover
    // stack contents gives itself away. Afterwards the stack pointer, the caller's frame and ra
    // must be as they were.
    int64_t call(void (*routine)(uint8_t*, DedaraContext*), std::initializer_list<uint32_t> args = {}) {
        testkit::ContextBuilder b(rdram_, kStack);
        unsigned n = 0;
        for (uint32_t a : args) b.arg(n++, a);
        b->ra = kCallerRa;
        testkit::scribble(rdram_, static_cast<uint32_t>(b->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (b->ra == 0) b->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = b->ra;
        routine(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(b->ra, ra_before) << "the return address";
        EXPECT_EQ(b->ra, kCallerRa);
        // The full 64-bit v0 is handed back. An address result is sign-extended there, so tests
        // that compare addresses narrow it to uint32_t first.
        return b->v0;
    }
    // Saved: options 0, 1, 4 and 7 (counts neither 0 nor 255), an odd number with option 9.
    void plant_counts() {
        for (uint32_t i = 0; i < kSettingValueCount; ++i) wr8(rdram_, kSettingValueCounts + i, 0);
        for (uint32_t i : {0u, 1u, 4u, 7u, 9u}) wr8(rdram_, kSettingValueCounts + i, 5);
        // A count of 255 keeps option 2 out of the image just as a 0 does. That leaves the five
        // options 0, 1, 4, 7 and 9, which fill two bytes and the low half of a third.
        wr8(rdram_, kSettingValueCounts + 2, 255);
    }
    // Fills the parts of the EEPROM image from the block, but leaves the check bytes to the
    // caller, who must run save_checks_write afterwards where a valid image is needed. The encoder
    // answers the address behind its last byte: 140 entries of 3 bytes make 420.
    void pack_all() {
        call(setup_table_pack, {kEepromImage});
        call(profiles_pack, {kImageProfiles});
        EXPECT_EQ(static_cast<uint32_t>(call(records_names_encode, {kImageRecordNames})), kImageRecordNames + 420);
        call(progress_ratings_pack, {kImageProgressRatings});
    }
    // Mirror of pack_all, with no look at the check bytes. The image carries no option numbers, so
    // the setting counts must be the same here as they were when it was packed.
    void unpack_all() {
        call(setup_table_unpack, {kEepromImage});
        call(profiles_unpack, {kImageProfiles});
        EXPECT_EQ(static_cast<uint32_t>(call(records_names_decode, {kImageRecordNames})), kImageRecordNames + 420);
        call(progress_ratings_unpack, {kImageProgressRatings});
    }
    // Copies the block through rd8, so an index into the vector is the guest's offset from
    // kSettingsBlock. Tests compare two such copies to show that nothing else changed.
    std::vector<uint8_t> block() const {
        std::vector<uint8_t> v(kSettingsBlockSize);
        for (uint32_t i = 0; i < kSettingsBlockSize; ++i) v[i] = static_cast<uint8_t>(rd8(rdram_, kSettingsBlock + i));
        return v;
    }
};

TEST_F(SaveImageTest, GlyphCodesFollowTheTable) {
    struct Row {
        uint32_t c, g;
    };
    // Letters A to Z take glyphs 0 to 25 and five signs take 27 to 31. The remaining rows sit just
    // outside those ranges, or are small letters and digits, and fall back to the space's glyph
    // 27.
    for (const Row r : {Row{65, 0}, Row{90, 25}, Row{32, 27}, Row{46, 28}, Row{47, 29}, Row{58, 30}, Row{44, 31},
                        Row{97, 27}, Row{48, 27}, Row{0, 27}, Row{33, 27}, Row{59, 27}, Row{64, 27}, Row{91, 27},
                        Row{255, 27}}) {
        EXPECT_EQ(call(font_char_to_glyph, {r.c}), r.g) << "character " << r.c;
    }
    // The way back is not one to one: glyphs 26 and 27 both give a space, and so do 32 and
    // 0xFFFFFFFF, which lie outside the 32 codes. The last one would slip past an upper bound
    // compared as a signed number.
    for (const Row r : {Row{65, 0}, Row{90, 25}, Row{32, 26}, Row{32, 27}, Row{46, 28}, Row{47, 29}, Row{58, 30},
                        Row{44, 31}, Row{32, 32}, Row{32, 0xFFFFFFFFu}}) {
        EXPECT_EQ(call(font_glyph_to_char, {r.g}), r.c) << "glyph " << r.g;
    }
    // The jump tables' entries.
    EXPECT_EQ(call(font_glyph_to_char_801C0748), 44);
    // No character is passed here; this entry answers the fixed glyph 27 by itself.
    EXPECT_EQ(call(font_char_to_glyph_801C094C), 27);
}

// Six 3-bit values make 18 bits, stored low byte first in 3 bytes per entry. Ten entries fill the
// image up to 0x1E, where the saved settings follow as 4-bit values, two to a byte.
TEST_F(SaveImageTest, SetupGroupsAndOddSettingsPackIntoTheirBits) {
    plant_counts();
    static constexpr uint8_t kEntry[6] = {6, 1, 3, 7, 2, 0};
    for (uint32_t k = 0; k < kSetupEntryCount; ++k) {
        // Entry 3 gets 7 down to 2, so its last value reaches bits 16 and 17 and the third byte is
        // tested with something in it. The other entries end in 0 and leave that byte empty.
        for (uint32_t j = 0; j < 6; ++j) wr8(rdram_, kSetupEntryTable + 6 * k + j, k == 3 ? 7 - j : kEntry[j]);
    }
    static constexpr uint8_t kValues[5] = {3, 4, 1, 15, 9};  // options 0, 1, 4, 7, 9
    const uint32_t saved[5] = {0, 1, 4, 7, 9};
    for (uint32_t i = 0; i < 5; ++i) wr8(rdram_, kSettingValues + saved[i], kValues[i]);
    wr8(rdram_, kSettingValues + 2, 6);  // a tier header: not saved
    // Dirt in the byte that will hold the odd last setting: the result must be 0x09, so packing
    // has to clear the upper half and not merge into it.
    wr8(rdram_, kEepromImage + 0x20, 0xEE);
    call(setup_table_pack, {kEepromImage});
    // 6 + 8*1 + 64*3 + 512*7 + 4096*2 = 11982 = 0x2ECE.
    EXPECT_EQ(rd8(rdram_, kEepromImage + 0), 0xCEu);
    EXPECT_EQ(rd8(rdram_, kEepromImage + 1), 0x2Eu);
    EXPECT_EQ(rd8(rdram_, kEepromImage + 2), 0x00u);
    // Entry 3: 7,6,5,4,3,2 = 7 + 48 + 320 + 2048 + 12288 + 65536 = 80247 = 0x13977.
    EXPECT_EQ(rd8(rdram_, kEepromImage + 9), 0x77u);
    EXPECT_EQ(rd8(rdram_, kEepromImage + 10), 0x39u);
    EXPECT_EQ(rd8(rdram_, kEepromImage + 11), 0x01u);
    // The earlier option goes into the low half: 3 + 16 * 4 = 0x43 for options 0 and 1, then 1 +
    // 16 * 15 = 0xF1 for options 4 and 7.
    EXPECT_EQ(rd8(rdram_, kEepromImage + 0x1E), 0x43u);
    EXPECT_EQ(rd8(rdram_, kEepromImage + 0x1F), 0xF1u);
    EXPECT_EQ(rd8(rdram_, kEepromImage + 0x20), 0x09u);  // the odd last value alone
    EXPECT_EQ(rd8(rdram_, kEepromImage + 0x21), 0u);

    // Unpacking: every setting outside the image becomes 0.
    for (uint32_t i = 0; i < kSettingValueCount; ++i) wr8(rdram_, kSettingValues + i, 0xAA);
    for (uint32_t i = 0; i < 60; ++i) wr8(rdram_, kSetupEntryTable + i, 0);
    call(setup_table_unpack, {kEepromImage});
    for (uint32_t i = 0; i < kSettingValueCount; ++i) {
        uint32_t expected = 0;
        // The expected value stays 0 unless i is one of the saved options. Option 2 held 6 before
        // packing and must therefore come back as 0, not as 6 or the planted 0xAA.
        for (uint32_t s = 0; s < 5; ++s) expected = saved[s] == i ? kValues[s] : expected;
        EXPECT_EQ(rd8(rdram_, kSettingValues + i), expected) << "option " << i;
    }
    for (uint32_t j = 0; j < 6; ++j) {
        EXPECT_EQ(rd8(rdram_, kSetupEntryTable + j), kEntry[j]);
        // Offset 18 is entry 3 at 6 bytes an entry, the one packed with 7 down to 2.
        EXPECT_EQ(rd8(rdram_, kSetupEntryTable + 18 + j), 7 - j);
    }
}

// The second argument picks the group: group 1 is read from image bytes 3 to 5 and goes to bytes 6
// to 11 of the entry table. The whole block is compared, so a write to a neighbouring entry shows.
TEST_F(SaveImageTest, OneSetupGroupUnpacksIntoItsEntryOnly) {
    wr8(rdram_, kEepromImage + 3, 0xCE);
    wr8(rdram_, kEepromImage + 4, 0x2E);
    wr8(rdram_, kEepromImage + 5, 0xFC);  // bits above 17 are not values
    // 0x11 does not fit in 3 bits, so a value left unwritten cannot pass for an unpacked one.
    for (uint32_t i = 0; i < 60; ++i) wr8(rdram_, kSetupEntryTable + i, 0x11);
    const std::vector<uint8_t> before = block();
    call(settings_bytes_unpack, {kEepromImage, 1});
    std::vector<uint8_t> expected = before;
    const uint8_t entry[6] = {6, 1, 3, 7, 2, 0};
    for (uint32_t j = 0; j < 6; ++j) expected[kSetupEntryTable - kSettingsBlock + 6 + j] = entry[j];
    EXPECT_EQ(block(), expected);
}

// A round trip that loses information on purpose. The block is planted with values the image can't
// hold exactly, packed, overwritten and unpacked, and each result is compared with what the
// narrower format is able to keep.
TEST_F(SaveImageTest, NamesRecordsProfilesAndRatingsComeBackAsTheImageKeepsThem) {
    plant_counts();
    wr32(rdram_, kProfileNames + 0, 0x41427A00u);   // "ABz": the small letter comes back a space
    wr32(rdram_, kProfileNames + 4, 0x20202000u);   // three spaces: a free profile
    wr32(rdram_, kProfileNames + 8, 0);             // empty
    wr32(rdram_, kProfileNames + 12, 0x2E2F3A00u);  // ". /:" signs keep their glyphs
    for (uint32_t k = 0; k < 8; ++k) {
        wr8(rdram_, kProfileWins + k, 10 + k);
        wr8(rdram_, kProfileLosses + k, 99 - k);
    }
    const uint8_t queue[8] = {3, 1, 2, 0, 0, 0, 0, 0};
    for (uint32_t j = 0; j < 8; ++j) wr8(rdram_, kProfileQueue + j, queue[j]);
    wr32(rdram_, kTableOne, 0x5A313200u);       // "Z12" -> "Z  "
    wr16(rdram_, kTableOne + 4, 300);           // keeps its low byte
    wr16(rdram_, kTableOne + 6, 0xBEEF);        // not saved, not touched
    wr32(rdram_, kTableOne + 8, 0x20202000u);
    wr32(rdram_, kTableOne + 16, 0);
    // The fifth entry of the eleventh table of this group: 10 tables of 40 bytes, then 4 entries
    // of 8. It is image entry 139, whose 3 bytes start at 417 and end the 420-byte area.
    wr32(rdram_, kCharTablesB + 40 * 10 + 32, 0x2C415300u);  // the last entry of the image
    wr16(rdram_, kCharTablesB + 40 * 10 + 36, 77);
    wr32(rdram_, kCharTablesA, 0x41424300u);  // table 4's first entry: image entry 30
    wr16(rdram_, kCharTablesA + 4, 0x191);
    // Progress: the better of the two ports, rated and given back as the band's floor.
    const uint8_t p0[10] = {4, 5, 54, 55, 119, 120, 255, 0, 3, 200};
    const uint8_t p1[10] = {0, 0, 0, 0, 0, 0, 0, 60, 7, 0};
    for (uint32_t i = 0; i < 10; ++i) {
        wr8(rdram_, kProgressEntries + i, p0[i]);
        wr8(rdram_, kProgressEntries + 16 + i, p1[i]);
    }
    // Progress bytes 10 to 15 have no place in the image. Each port gets its own marks here so
    // that an unpack running past the tenth byte is noticed.
    for (uint32_t i = 10; i < 16; ++i) {
        wr8(rdram_, kProgressEntries + i, 0x40 + i);
        wr8(rdram_, kProgressEntries + 16 + i, 0x50 + i);
    }
    pack_all();
    // A name is three 5-bit glyphs in a 16-bit word, high byte first. A, B and the space for the
    // small letter give 0 + 32 + 27 = 0x003B, hence bytes 0x00 and 0x3B.
    EXPECT_EQ(rd8(rdram_, kImageProfiles + 0), ((0u << 10 | 1u << 5 | 27u) >> 8));
    EXPECT_EQ(rd8(rdram_, kImageProfiles + 1), ((0u << 10 | 1u << 5 | 27u) & 0xFF));
    // The queue follows the 32 bytes of the eight profiles, with the earlier place in the low half
    // of each byte: 3 + 16 * 1 = 0x13.
    EXPECT_EQ(rd8(rdram_, kImageProfiles + 32), 0x13u);  // queue 3, 1 in one byte
    // 300 is 0x12C, and the one byte a record value gets in the image keeps 0x2C = 44.
    EXPECT_EQ(rd8(rdram_, kImageRecordNames + 2), 44u);
    EXPECT_EQ(rd8(rdram_, kImageRecordNames + 3 * 30 + 2), 0x91u);
    EXPECT_EQ(rd8(rdram_, kImageRecordNames + 3 * 139 + 2), 77u);

    // Ratings 0,1,1,2,2,3,3,2,1,3: Q then Q again from bit 20.
    uint64_t q = 0;
    const uint32_t ratings[10] = {0, 1, 1, 2, 2, 3, 3, 2, 1, 3};
    for (uint32_t i = 0; i < 10; ++i) q |= static_cast<uint64_t>(ratings[i]) << (2 * i);
    // Ten ratings of 2 bits fill 20 bits, here 0xDBE94. The same bits repeated from bit 20 make 40
    // bits, so the five bytes read 0x94, 0xBE, 0x4D, 0xE9, 0xDB.
    const uint64_t r = q | q << 20;
    for (uint32_t j = 0; j < 5; ++j) EXPECT_EQ(rd8(rdram_, kImageProgressRatings + j), (r >> (8 * j)) & 0xFF);
    // Five bytes and no more: the image's byte behind them stays.
    wr8(rdram_, kImageProgressRatings + 5, 0xA5);
    call(progress_ratings_pack, {kImageProgressRatings});
    for (uint32_t j = 0; j < 5; ++j) EXPECT_EQ(rd8(rdram_, kImageProgressRatings + j), (r >> (8 * j)) & 0xFF);
    EXPECT_EQ(rd8(rdram_, kImageProgressRatings + 5), 0xA5u);

    // The source fields are overwritten before unpacking, so that a matching result has to come
    // from the image and not from what was planted above.
    for (uint32_t a = kProfileNames; a < kProfileQueue + 8; ++a) wr8(rdram_, a, 0x77);
    for (uint32_t i = 0; i < 10; ++i) wr8(rdram_, kProgressEntries + i, 0x99);
    wr32(rdram_, kTableOne, 0);
    // With 0xFFFF in place, the 44 expected below also shows that unpacking writes the whole
    // halfword and clears its high byte.
    wr16(rdram_, kTableOne + 4, 0xFFFF);
    wr32(rdram_, kCharTablesA, 0);
    wr16(rdram_, kCharTablesA + 4, 0);
    unpack_all();
    EXPECT_EQ(rd32(rdram_, kCharTablesA), 0x41424300u);
    EXPECT_EQ(rd16(rdram_, kCharTablesA + 4), 0x91u);
    EXPECT_EQ(rd32(rdram_, kProfileNames + 0), 0x41422000u);
    // A profile name made of blanks comes back as 0, the mark of a free profile. Record names
    // differ: further down a blank or empty one comes back as three spaces.
    EXPECT_EQ(rd32(rdram_, kProfileNames + 4), 0u);
    EXPECT_EQ(rd32(rdram_, kProfileNames + 8), 0u);
    EXPECT_EQ(rd32(rdram_, kProfileNames + 12), 0x2E2F3A00u);
    for (uint32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(rd8(rdram_, kProfileWins + k), 10 + k);
        EXPECT_EQ(rd8(rdram_, kProfileLosses + k), 99 - k);
        EXPECT_EQ(rd8(rdram_, kProfileQueue + k), queue[k]);
    }
    EXPECT_EQ(rd32(rdram_, kTableOne), 0x5A202000u);
    EXPECT_EQ(rd16(rdram_, kTableOne + 4), 44u);
    EXPECT_EQ(rd16(rdram_, kTableOne + 6), 0xBEEFu);
    EXPECT_EQ(rd32(rdram_, kTableOne + 8), 0x20202000u);
    EXPECT_EQ(rd32(rdram_, kTableOne + 16), 0x20202000u);  // an empty name comes back as spaces
    EXPECT_EQ(rd32(rdram_, kCharTablesB + 40 * 10 + 32), 0x2C415300u);
    EXPECT_EQ(rd16(rdram_, kCharTablesB + 40 * 10 + 36), 77u);
    // Ratings 0, 1, 2 and 3 return as 0, 5, 55 and 120. Both ports receive the same bytes, so port
    // 1's planted zeros are replaced by port 0's better results.
    const uint8_t back[10] = {0, 5, 5, 55, 55, 120, 120, 55, 5, 120};
    for (uint32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(rd8(rdram_, kProgressEntries + i), back[i]) << i;
        EXPECT_EQ(rd8(rdram_, kProgressEntries + 16 + i), back[i]) << i;
    }
    for (uint32_t i = 10; i < 16; ++i) {
        EXPECT_EQ(rd8(rdram_, kProgressEntries + i), 0x40 + i);
        EXPECT_EQ(rd8(rdram_, kProgressEntries + 16 + i), 0x50 + i);
    }
}

// With nothing to do, both routines must answer the image address they were given, since their
// result is where the next table's entries start.
TEST_F(SaveImageTest, CountsOfZeroWriteNothingAndGlyph26IsASpace) {
    wr32(rdram_, kTableOne, 0x11223344u);
    EXPECT_EQ(static_cast<uint32_t>(call(name_entries_decode, {kImageRecordNames, kTableOne, 0})), kImageRecordNames);
    EXPECT_EQ(static_cast<uint32_t>(call(name_entries_encode, {kImageRecordNames, kTableOne, 0})), kImageRecordNames);
    // 0xFFFFFFFF is -1 as a signed count and has to act like 0. Taken as unsigned it would run on
    // through memory.
    EXPECT_EQ(static_cast<uint32_t>(call(name_entries_decode, {kImageRecordNames, kTableOne, 0xFFFFFFFFu})),
              kImageRecordNames);
    EXPECT_EQ(rd32(rdram_, kTableOne), 0x11223344u);
    EXPECT_EQ(rd8(rdram_, kImageRecordNames), 0u);
    // Glyphs 26, 0, 26 with bit 15 set: bit 15 is ignored.
    const uint32_t w = 0x8000u | 26u << 10 | 0u << 5 | 26u;
    // The word is 0x8000 + 0x6800 + 0x1A = 0xE81A, stored as 0xE8 and 0x1A. Ignoring the top bit
    // leaves space, A, space, which is the 0x20412000 expected below.
    wr8(rdram_, kImageRecordNames, w >> 8);
    wr8(rdram_, kImageRecordNames + 1, w & 0xFF);
    wr8(rdram_, kImageRecordNames + 2, 9);
    EXPECT_EQ(static_cast<uint32_t>(call(name_entries_decode, {kImageRecordNames, kTableOne, 1})), kImageRecordNames + 3);
    EXPECT_EQ(rd32(rdram_, kTableOne), 0x20412000u);
    EXPECT_EQ(rd16(rdram_, kTableOne + 4), 9u);
}

// Places are read low half first. In the second row 0x21, 0x93 gives 1, 2, 3 and then 9, which is
// above the eight profiles, so the queue stops after three places and the rest become 0 even
// though later bytes hold valid numbers. A 0 ends it the same way, as the last row shows.
TEST_F(SaveImageTest, AQueueEndsAtItsFirstValueThatNamesNoProfile) {
    struct Row {
        std::array<uint8_t, 4> image;
        std::array<uint8_t, 8> queue;
    };
    for (const Row& r : {Row{{0x21, 0x43, 0x65, 0x87}, {1, 2, 3, 4, 5, 6, 7, 8}},
                         Row{{0x21, 0x93, 0x65, 0x87}, {1, 2, 3, 0, 0, 0, 0, 0}},
                         Row{{0xF1, 0x22, 0x11, 0x11}, {1, 0, 0, 0, 0, 0, 0, 0}},
                         Row{{0x20, 0x11, 0x11, 0x11}, {0, 0, 0, 0, 0, 0, 0, 0}}}) {
        for (uint32_t j = 0; j < 4; ++j) wr8(rdram_, kImageProfiles + 32 + j, r.image[j]);
        call(profiles_unpack, {kImageProfiles});
        for (uint32_t j = 0; j < 8; ++j) EXPECT_EQ(rd8(rdram_, kProfileQueue + j), r.queue[j]) << j;
    }
}

TEST_F(SaveImageTest, CheckBytesSumThePiecesOfEachBlock) {
    for (const uint32_t length : {512u, 768u}) {
        const uint32_t image = length == 512 ? kEepromImage : kSaveImage;
        for (uint32_t i = 0; i < length; ++i) wr8(rdram_, image + i, 0);
        // The CRC of zero bytes is 0, so the four sums are 0 too and match the zero check bytes. A
        // blank image therefore passes.
        EXPECT_EQ(call(save_checks_verify, {image, length}), 0) << "zeros pass";
        for (uint32_t i = 0; i < length - 4; ++i) wr8(rdram_, image + i, (i * 37 + length) & 0xFF);
        // These bytes lie directly behind the image. A routine that summed one block too many
        // would pick them up and disagree with the model.
        for (uint32_t i = 0; i < 32; ++i) wr8(rdram_, image + length + i, 0xA5 ^ i);  // not a piece of it
        EXPECT_EQ(call(save_checks_write, {image, length}), 0);
        const std::array<uint32_t, 4> before = {rd8(rdram_, image + length - 4), rd8(rdram_, image + length - 3),
                                                rd8(rdram_, image + length - 2), rd8(rdram_, image + length - 1)};
        // The sums are defined with the check bytes at 0, so they are taken out before the model
        // runs and put back before the verify.
        for (uint32_t j = 0; j < 4; ++j) wr8(rdram_, image + length - 4 + j, 0);
        EXPECT_EQ(before, model_checks(rdram_, image, length));
        for (uint32_t j = 0; j < 4; ++j) wr8(rdram_, image + length - 4 + j, before[j]);
        EXPECT_EQ(call(save_checks_verify, {image, length}), 0);
        // Verifying consumes the check bytes: it leaves them at 0 even on success. An image must
        // get them again from save_checks_write before it can be verified a second time or stored,
        // which is why the write is repeated next.
        for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(rd8(rdram_, image + length - 4 + j), 0u) << "left at 0";

        // One changed byte in piece 2 of block 1 changes check byte 2 only.
        call(save_checks_write, {image, length});
        // Offset 197 is 69 within block 1, inside piece 2, which covers 64 to 95. One flipped bit
        // changes that piece's CRC for certain, and with the other terms unchanged the sum modulo
        // 256 changes as well.
        wr8(rdram_, image + 128 + 64 + 5, rd8(rdram_, image + 128 + 64 + 5) ^ 0x10);
        // The old check bytes are still in the image at this point. That check byte 3 comes out
        // unchanged shows that the write leaves its previous results out of the sum.
        call(save_checks_write, {image, length});
        const std::array<uint32_t, 4> after = {rd8(rdram_, image + length - 4), rd8(rdram_, image + length - 3),
                                               rd8(rdram_, image + length - 2), rd8(rdram_, image + length - 1)};
        EXPECT_EQ(after[0], before[0]);
        EXPECT_EQ(after[1], before[1]);
        EXPECT_NE(after[2], before[2]);
        EXPECT_EQ(after[3], before[3]);
        wr8(rdram_, image + length - 1, after[3] ^ 1);
        EXPECT_EQ(call(save_checks_verify, {image, length}), 1);
    }
}

// Adds the runtime's save memory, kept in a temporary folder of the test's own. The save type is
// left open: a test or derived fixture must call start() before it uses a save routine.
class EepromImageTest : public SaveImageTest {
protected:
    void SetUp() override {
        SaveImageTest::SetUp();
        dedara::set_data_folder_path(dir_.path());
        dedara::clear_exit_flag_for_tests();
        dedara::reset_saves_for_tests();
    }
    // The saves are reset while the folder path still points to the temporary folder, and the path
    // is cleared afterwards. dir_ is a member and so outlives this whole method.
    void TearDown() override {
        dedara::reset_saves_for_tests();
        dedara::clear_exit_flag_for_tests();
        dedara::set_data_folder_path({});
        SaveImageTest::TearDown();
    }
    // The type has to be set before init_saves, which sets up the save memory for it.
    void start(int32_t type) {
        dedara::set_save_type(type);
        dedara::init_saves(rdram_, "bmk.us");
    }
    testkit::TempDir dir_;
};

TEST_F(EepromImageTest, TheImageGoesToTheEepromAndComesBackChecked) {
    start(dedara::kSaveEeprom4k);
    // The pattern stops at 508 because the last four bytes of the 512 belong to the checks that
    // eeprom_save_write adds.
    for (uint32_t i = 0; i < 508; ++i) wr8(rdram_, kEepromImage + i, (i * 11) & 0xFF);
    call(eeprom_save_write, {kEepromImage});
    EXPECT_EQ(rd8(rdram_, kEepromKind), 1u);
    const std::array<uint32_t, 4> checks = {rd8(rdram_, kEepromImage + 508), rd8(rdram_, kEepromImage + 509),
                                            rd8(rdram_, kEepromImage + 510), rd8(rdram_, kEepromImage + 511)};
    uint8_t saved[512];
    dedara::save_read(saved, 0, 512);
    // Comparing all 512 bytes includes the checks, so they must have been put into the image
    // before it went to the save memory.
    for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(saved[i], rd8(rdram_, kEepromImage + i)) << i;
    EXPECT_NE(checks, (std::array<uint32_t, 4>{0, 0, 0, 0}));

    for (uint32_t i = 0; i < 512; ++i) wr8(rdram_, kEepromImage + i, 0xA5);
    // 9 is a value the routine has to replace, showing that the read finds out the EEPROM kind
    // anew and does not rely on the earlier write.
    wr8(rdram_, kEepromKind, 9);
    EXPECT_EQ(call(eeprom_save_read, {kEepromImage}), 0);
    EXPECT_EQ(rd8(rdram_, kEepromKind), 1u);
    for (uint32_t i = 0; i < 508; ++i) ASSERT_EQ(rd8(rdram_, kEepromImage + i), (i * 11) & 0xFF) << i;

    // A damaged byte in the saved data: the read answers 1 and keeps what it read.
    saved[300] ^= 0x40;
    dedara::save_write(saved, 0, 512);
    EXPECT_EQ(call(eeprom_save_read, {kEepromImage}), 1);
    // 300 * 11 = 3300, whose low byte is 0xE4, and the flipped bit makes it 0xA4. The caller has
    // to go by the answer 1, because the damaged data is already in the image.
    EXPECT_EQ(rd8(rdram_, kEepromImage + 300), ((300 * 11) & 0xFF) ^ 0x40u);
    for (uint32_t j = 508; j < 512; ++j) EXPECT_EQ(rd8(rdram_, kEepromImage + j), 0u);
}

TEST_F(EepromImageTest, WithoutAnEepromTheChecksAreStillWrittenAndNothingIsRead) {
    start(dedara::kSaveSram);
    for (uint32_t i = 0; i < 512; ++i) wr8(rdram_, kEepromImage + i, 0);
    // A single nonzero byte is enough to make the check bytes differ from zero; an empty image
    // would give four zeros whether or not they were written.
    wr8(rdram_, kEepromImage + 7, 1);
    call(eeprom_save_write, {kEepromImage});
    EXPECT_EQ(rd8(rdram_, kEepromKind), 0u);
    std::array<uint32_t, 4> written{};
    for (uint32_t j = 0; j < 4; ++j) {
        written[j] = rd8(rdram_, kEepromImage + 508 + j);
        // Cleared while being collected, because model_checks expects the check bytes to be 0.
        wr8(rdram_, kEepromImage + 508 + j, 0);
    }
    EXPECT_EQ(written, model_checks(rdram_, kEepromImage, 512));
    EXPECT_NE(written, (std::array<uint32_t, 4>{0, 0, 0, 0}));
    for (uint32_t i = 0; i < 512; ++i) wr8(rdram_, kEepromImage + i, 0x5A);
    // The answer is 1, the same as for damaged data, but here the image keeps its former contents.
    // kEepromKind is what tells the two cases apart.
    EXPECT_EQ(call(eeprom_save_read, {kEepromImage}), 1);
    for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(rd8(rdram_, kEepromImage + i), 0x5Au);
}

// Damaged images that still carry matching check bytes: the unpackers write only the block's
// saved fields, and the queue holds profile numbers alone.
TEST_F(SaveImageTest, DamagedImagesWithMatchingChecksUnpackInsideTheBlock) {
    // The counts live in the block and not in the image, so the damage below can change the saved
    // values but not which options receive them.
    plant_counts();
    for (uint32_t k = 0; k < 10; ++k) {
        for (uint32_t j = 0; j < 6; ++j) wr8(rdram_, kSetupEntryTable + 6 * k + j, (k + j) & 7);
    }
    wr32(rdram_, kProfileNames, 0x41424300u);
    wr8(rdram_, kProfileQueue, 1);
    pack_all();
    call(save_checks_write, {kEepromImage, 512});
    std::vector<uint8_t> good(512);
    for (uint32_t i = 0; i < 512; ++i) good[i] = static_cast<uint8_t>(rd8(rdram_, kEepromImage + i));

    constexpr uint32_t kGuard = 0x1000;  // bytes watched on each side of the block
    // A fixed seed gives the same 400 images on each execution, so a reported run number can be
    // reproduced.
    testkit::ByteMutator mutator(0x5AFE106u);
    for (int run = 0; run < 400; ++run) {
        std::vector<uint8_t> bytes = mutator.mutate(good, true);
        // Brings a mutated image back to 512 bytes if its length changed; a shorter one is filled
        // up with zeros.
        bytes.resize(512);
        for (uint32_t i = 0; i < 512; ++i) wr8(rdram_, kEepromImage + i, bytes[i]);
        // Recomputing the checks lets the damage through the verify, so the unpackers have to cope
        // with the contents by themselves.
        call(save_checks_write, {kEepromImage, 512});
        ASSERT_EQ(call(save_checks_verify, {kEepromImage, 512}), 0);
        // The first half keeps the bytes before the block and the second half those behind it.
        // They are taken again in each run, so a difference belongs to that run's unpack.
        std::vector<uint8_t> before(2 * kGuard);
        for (uint32_t i = 0; i < kGuard; ++i) {
            before[i] = static_cast<uint8_t>(rd8(rdram_, kSettingsBlock - kGuard + i));
            before[kGuard + i] = static_cast<uint8_t>(rd8(rdram_, kSettingsBlock + kSettingsBlockSize + i));
        }
        const uint32_t ladder = rd32(rdram_, kLadderOrder);
        unpack_all();
        for (uint32_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(rd8(rdram_, kSettingsBlock - kGuard + i), before[i]) << "run " << run;
            ASSERT_EQ(rd8(rdram_, kSettingsBlock + kSettingsBlockSize + i), before[kGuard + i]) << "run " << run;
        }
        ASSERT_EQ(rd32(rdram_, kLadderOrder), ladder);
        bool ended = false;
        for (uint32_t j = 0; j < 8; ++j) {
            const uint32_t v = rd8(rdram_, kProfileQueue + j);
            // A half byte can hold up to 15, so the bound of 8 holds because the unpacker cuts the
            // queue off. Once a 0 is seen, the remaining places must be 0 too, with no gaps in the
            // queue.
            ASSERT_LE(v, 8u) << "run " << run;
            if (ended) {
                ASSERT_EQ(v, 0u) << "run " << run;
            }
            ended = ended || v == 0;
        }
        for (uint32_t i = 0; i < 60; ++i) ASSERT_LE(rd8(rdram_, kSetupEntryTable + i), 7u);
    }
}

// Loading and saving the block, with the Controller Pak note's routines and the block's
// checks standing in by address.
class SettingsLoadSaveTest : public EepromImageTest {
protected:
    void SetUp() override {
        EepromImageTest::SetUp();
        start(dedara::kSaveEeprom4k);
        using namespace bmk::translated::frontend;
        fakes_.add(kUnlockLevelUpdate);
        fakes_.add(kSettingsValidate, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = validate_; });
        fakes_.add(kPakLoad, [this](uint8_t* rd, DedaraContext* ctx) {
            if (pak_load_ == 0) {
                // The note: port progress byte k = 70 + k, setup group of every port 6,1,3,7,2,0.
                for (uint32_t k = 0; k < 12; ++k) {
                    wr32(rd, kSaveImage + 0x10 + 8 * k, 0);
                    // Each progress value takes two words, the upper one first. The port number in
                    // a0 adds 0x100, so port 1's first value is 326 = 0x146, and the tests expect
                    // its low byte 70 in the block.
                    wr32(rd, kSaveImage + 0x14 + 8 * k, 70 + k + 0x100 * ctx->a0);
                }
                for (uint32_t g = 0; g < 10; ++g) {
                    // 0x2ECE holds 6, 1, 3, 7, 2, 0 from the low bits up. It goes into all ten
                    // groups, so a test can see how many of them the load takes over.
                    wr8(rd, kEepromImage + 3 * g, 0xCE);
                    wr8(rd, kEepromImage + 3 * g + 1, 0x2E);
                    wr8(rd, kEepromImage + 3 * g + 2, 0);
                }
            }
            ctx->v0 = pak_load_;
        });
        fakes_.add(kPakSave, [this](uint8_t*, DedaraContext* ctx) { ctx->v0 = pak_save_; });
        plant_counts();
    }
    void TearDown() override {
        // The hook services are global, so one set by a test has to be removed or it would act in
        // the next test.
        bmk::translated::hooks::reset_hook_services();
        EepromImageTest::TearDown();
    }
    // A valid EEPROM image of the block as it is now, with `tier` in its tier byte.
    void store_eeprom(uint32_t tier) {
        // The order matters: the tier byte must be in place before the checks are computed, and
        // the checks before the bytes are stored. The block itself is left as it is, so a test can
        // change it afterwards and see what a load brings back.
        pack_all();
        wr8(rdram_, kImageOptionsTier, tier);
        call(save_checks_write, {kEepromImage, 512});
        uint8_t bytes[512];
        for (uint32_t i = 0; i < 512; ++i) bytes[i] = static_cast<uint8_t>(rd8(rdram_, kEepromImage + i));
        dedara::save_write(bytes, 0, 512);
        for (uint32_t i = 0; i < 768; ++i) wr8(rdram_, kSaveImage + i, 0);
    }
    testkit::Fakes fakes_;
    // By default the settings are valid and the Controller Pak answers 5, which a load treats as
    // having no note.
    int64_t validate_ = 0, pak_load_ = 5, pak_save_ = 0;
};

TEST_F(SettingsLoadSaveTest, TheTierIsTakenUpToSixAndBadChecksChangeNothing) {
    for (const uint32_t tier : {9u, 6u, 7u, 3u}) {
        // 2 is not among the expected results, so a tier that was never written would show. Stored
        // tiers 7 and 9 come back as 0, while 6 and 3 are taken.
        wr8(rdram_, kOptionsTier, 2);
        store_eeprom(tier);
        EXPECT_EQ(call(settings_load), 0) << tier;
        EXPECT_EQ(rd8(rdram_, kOptionsTier), tier > 6 ? 0u : tier);
    }
    // One damaged byte of the EEPROM: the load answers 1 and no byte of the block changes.
    store_eeprom(4);
    uint8_t bytes[512];
    dedara::save_read(bytes, 0, 512);
    bytes[0x4F] ^= 1;
    dedara::save_write(bytes, 0, 512);
    // A pattern over the whole block, including fields the image does not cover, makes a partial
    // unpack visible at its first byte.
    for (uint32_t i = 0; i < kSettingsBlockSize; ++i) wr8(rdram_, kSettingsBlock + i, (i * 7) & 0xFF);
    const std::vector<uint8_t> before = block();
    // The loads above have already reached the Controller Pak, so the count must start again to
    // speak for the failed load alone.
    fakes_.clear_calls();
    EXPECT_EQ(call(settings_load), 1);
    EXPECT_EQ(block(), before);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kPakLoad), 0u);
}

TEST_F(SettingsLoadSaveTest, PortZerosNoteGivesItsExactProgressAndFirstSetup) {
    // The EEPROM keeps 60 only as rating 2, which comes back as 55. Port 0 then receives the
    // note's exact values over it, twelve of them, so byte 12 still holds 0xE0 + 12 = 0xEC.
    for (uint32_t i = 0; i < 16; ++i) wr8(rdram_, kProgressEntries + i, i < 10 ? 60 : 0xE0 + i);
    store_eeprom(1);
    for (uint32_t i = 0; i < 60; ++i) wr8(rdram_, kSetupEntryTable + i, 0);
    pak_load_ = 0;
    EXPECT_EQ(call(settings_load), 0);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x802955B8u);
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(rd8(rdram_, kProgressEntries + k), 70 + k);
    EXPECT_EQ(rd8(rdram_, kProgressEntries + 12), 0xECu);
    for (uint32_t k = 0; k < 10; ++k) EXPECT_EQ(rd8(rdram_, kProgressEntries + 16 + k), 55u) << "rated";
    const uint8_t entry[6] = {6, 1, 3, 7, 2, 0};
    for (uint32_t j = 0; j < 6; ++j) {
        EXPECT_EQ(rd8(rdram_, kSetupEntryTable + j), entry[j]);
        // The note carried the same group ten times, yet entry 1 stays 0: port 0's note supplies
        // entry 0 alone, and the rest is what the EEPROM held.
        EXPECT_EQ(rd8(rdram_, kSetupEntryTable + 6 + j), 0u);
    }
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kUnlockLevelUpdate), 2u);

    // Port 1 on its own.
    EXPECT_EQ(call(settings_load_pak), 0);
    EXPECT_EQ(rd32(rdram_, kSaveMessage), 0x802955D4u);
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(rd8(rdram_, kProgressEntries + 16 + k), 70 + k);
    pak_load_ = 5;
    // Loading the pak by itself passes the note's error code on, whereas settings_load answers 0
    // when port 0 has no note.
    EXPECT_EQ(call(settings_load_pak), 5);
}

TEST_F(SettingsLoadSaveTest, BadSettingsStopTheLoadBeforeProfilesAndRecords) {
    wr32(rdram_, kProfileNames, 0x41424300u);
    store_eeprom(2);
    // Changed after the image was stored, so the name in the block tells whether the load reached
    // the profiles.
    wr32(rdram_, kProfileNames, 0x58585800u);
    validate_ = 2;
    EXPECT_EQ(call(settings_load), 1);
    // The tier is already taken over when the validation fails, so a load that answers 1 for this
    // reason has still changed part of the block.
    EXPECT_EQ(rd8(rdram_, kOptionsTier), 2u);
    EXPECT_EQ(rd32(rdram_, kProfileNames), 0x58585800u);
    EXPECT_EQ(fakes_.count(bmk::translated::frontend::kPakLoad), 0u);
    // Without a note of port 0 the EEPROM data stays and the load answers 0.
    validate_ = 0;
    EXPECT_EQ(call(settings_load), 0);
    EXPECT_EQ(rd32(rdram_, kProfileNames), 0x41424300u);
}

TEST_F(SettingsLoadSaveTest, SavesReportTheirTargetsOutcome) {
    for (uint32_t i = 0; i < 12; ++i) wr8(rdram_, kProgressEntries + 16 + i, 100 + i);
    wr8(rdram_, kOptionsTier, 6);
    // 0xFFFFFFFF, which is -1, selects the EEPROM; 0 and 1 select the note of that port.
    EXPECT_EQ(call(settings_save, {0xFFFFFFFFu}), 0);
    EXPECT_EQ(rd8(rdram_, kSaveImage), 2u);
    EXPECT_EQ(rd32(rdram_, kSaveImage + 8), 0u);
    EXPECT_EQ(rd32(rdram_, kSaveImage + 12), 0u);
    uint8_t bytes[512];
    dedara::save_read(bytes, 0, 512);
    EXPECT_EQ(bytes[0x2A], 6u);
    for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(bytes[i], rd8(rdram_, kEepromImage + i));
    // This has to follow the comparison above, since verifying sets the check bytes in RAM to 0
    // and the image would no longer equal the stored bytes.
    EXPECT_EQ(call(save_checks_verify, {kEepromImage, 512}), 0);

    // The earned tier from the hook, not the forced one.
    bmk::translated::hooks::HookServices services;
    services.save_earned_tier = [](uint8_t*, DedaraContext* ctx) { ctx->r9 = 3; };
    bmk::translated::hooks::set_hook_services(services);
    pak_save_ = 7;
    // The head of the note's image and the progress values are written whole, and nothing
    // below the image: the 0x60 bytes before it, the header and the twelve values scribbled.
    testkit::scribble(rdram_, kSaveImage - 0x60, 0xD0);
    // The range is 0x60 bytes before the image, 0x10 of header and 0x60 of progress: 0xD0 in all.
    // Header bytes that the model does not set, such as 1 to 7, have to keep their scribbled
    // values.
    testkit::RamModel want = testkit::ram_model(rdram_, kSaveImage - 0x60, 0xD0);
    want.set8(kSaveImage, 2);
    want.set32(kSaveImage + 8, 0);
    want.set32(kSaveImage + 12, 0);
    for (uint32_t k = 0; k < 12; ++k) {
        want.set32(kSaveImage + 0x10 + 8 * k, 0);
        want.set32(kSaveImage + 0x14 + 8 * k, 100 + k);
    }
    EXPECT_EQ(call(settings_save, {1}), 7);
    EXPECT_EQ(rd8(rdram_, kImageOptionsTier), 3u);
    EXPECT_EQ(testkit::ram_differences(rdram_, want), "");
    // The note's checks cover 768 bytes, unlike the 512 of the EEPROM image.
    EXPECT_EQ(call(save_checks_verify, {kSaveImage, 768}), 0);
    dedara::save_read(bytes, 0, 512);
    EXPECT_EQ(bytes[0x2A], 6u) << "the EEPROM is not touched";
    // Port 0's note takes port 0's progress; the EEPROM's save leaves the note's words alone.
    for (uint32_t i = 0; i < 12; ++i) wr8(rdram_, kProgressEntries + i, 40 + i);
    EXPECT_EQ(call(settings_save, {0}), 7);
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(rd32(rdram_, kSaveImage + 0x14 + 8 * k), 40 + k) << k;
    // Marks the upper word of each progress value. A note save would set these words to 0, so the
    // marks surviving shows that the EEPROM save skips that step.
    for (uint32_t k = 0; k < 12; ++k) dedara::sw(rdram_, static_cast<int32_t>(kSaveImage + 0x10 + 8 * k), 0xEE);
    call(settings_save, {0xFFFFFFFFu});
    for (uint32_t k = 0; k < 12; ++k) EXPECT_EQ(rd32(rdram_, kSaveImage + 0x10 + 8 * k), 0xEEu) << k;
}

// Built on EepromImageTest because SettingsLoadSaveTest would already have started an EEPROM. With
// SRAM as the save type the save answers 1 although the settings are valid, and kEepromKind reads
// 0.
TEST_F(EepromImageTest, AnEepromSaveWithoutAnEepromAnswersOne) {
    start(dedara::kSaveSram);
    testkit::Fakes fakes;
    fakes.add(bmk::translated::frontend::kUnlockLevelUpdate);
    fakes.add(bmk::translated::frontend::kSettingsValidate, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
    EXPECT_EQ(call(settings_save, {0xFFFFFFFFu}), 1);
    EXPECT_EQ(rd8(rdram_, kEepromKind), 0u);
}

}  // namespace
