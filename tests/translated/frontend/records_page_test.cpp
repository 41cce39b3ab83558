// One page of the records screen with its drawers faked: the layouts of the table pages and
// of the character pages, the heading's turn-in fraction, the picture loaded once per page
// entered into alternating slots, and the row texts as the drawer receives them.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/scene_sprites.h"
#include "translated/frontend/settings.h"
#include "translated/frontend/settings_block.h"
#include "translated/frontend/text.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;
using namespace bmk::translated::settings;

// The casts to int32_t sign-extend addresses from 0x80000000 up, the form in which a 64-bit
// register holds them.
uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
float rdf(const uint8_t* rd, uint32_t a) { return std::bit_cast<float>(rd32(rd, a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
// Comparing bit patterns tells -0.0f from 0.0f, which an ordinary float comparison would not; the
// heading checks rely on it.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

constexpr uint32_t kStack = 0x800F0000u;
constexpr int64_t kCallerRa = static_cast<int32_t>(0x80001234u);  // as a register holds it
// Passed as a0 to the page routine, which must hand the same address on to its drawers.
constexpr uint32_t kPointerWord = 0x8004A318u;
constexpr uint32_t kPool = 0x80300000u;
constexpr uint32_t kTexts = 0x80310000u;  // headings at +0x40 k, character names at +0x400 + 0x40 c
constexpr uint32_t kChains = 0x80311000u;
constexpr uint32_t kFrameCount = 0x1234;
// Returned by the text fakes as their result. Being 2 and not 1, it shows whether the page moves
// on by the returned count or merely by one per text.
constexpr uint32_t kDrawn = 2;  // matrices each text fake fills

// Table pages are checked against the heading of their own number, character pages against the
// last two.
const char* const kHeadings[6] = {"BEST", "WINS", "FLAGS", "LOW", "HIGH A", "HIGH B"};

std::string read_text(const uint8_t* rd, uint32_t a) {
    std::string s;
    for (uint32_t c; (c = rd8(rd, a)) != 0; ++a) s.push_back(static_cast<char>(c));
    return s;
}

// One recorded call. The text is copied during the call, so it stays right if the page reuses its
// buffer for the next row; matrix stays 0 for routines that draw no text.
struct Draw {
    uint32_t routine;
    std::string text;
    uint32_t matrix;
    uint32_t a0, a1, a2, a3;
    std::vector<uint32_t> stack;  // words 0x10 to 0x24
};

// Plants headings, names and tables, and replaces the drawers and loaders by fakes that append to
// one list, so a test can check the order across routines as well as the arguments.
class RecordsPageTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        wr32(rdram_, kFeMatrixPool, kPool);
        wr32(rdram_, kFeMatrixCount, 0);
        wr32(rdram_, kFeFrameCounter, kFrameCount);
        // The step is a double, and 0.3 does not divide 1 evenly, so the fraction passes 1 instead
        // of landing on it.
        dedara::sdc1(rdram_, static_cast<int32_t>(kRecordsFractionStep), 0.3);
        for (uint32_t k = 0; k < 6; ++k) {
            put_text(kTexts + 0x40 * k, kHeadings[k]);
            wr32(rdram_, kRecordHeadingTexts + 4 * k, kTexts + 0x40 * k);
        }
        // Character c's name through three loads.
        for (uint32_t c = 0; c < 10; ++c) {
            const uint32_t name = kTexts + 0x400 + 0x40 * c;
            // Character c has c + 2 equal letters, so both the letter and the length identify it:
            // character 1 is "BBB".
            put_text(name, std::string(c + 2, static_cast<char>('A' + c)));
            wr32(rdram_, kCharacterNameChains + 4 * c, kChains + 0x10 * c);
            wr32(rdram_, kChains + 0x10 * c, kChains + 0x10 * c + 8);
            wr32(rdram_, kChains + 0x10 * c + 8, name);
        }
        // Tables 0-25: the directory of the block, entries named by table and row.
        for (uint32_t t = 0; t < 26; ++t) {
            // Ten rows for the four table pages and five for the character tables. At 8 bytes a
            // row even ten fit within the 0x100 between tables.
            const uint32_t count = t < 4 ? 10 : 5;
            const uint32_t address = 0x80320000u + 0x100 * t;
            wr32(rdram_, kRecordDirectory + 8 * t, address);
            wr8(rdram_, kRecordDirectory + 8 * t + 4, count);
            for (uint32_t i = 0; i < count; ++i) {
                // Three letters and a zero byte in one word, with the value in the halfword after
                // it. Table 2, row 3 is "CdZ" with 203.
                wr32(rdram_, address + 8 * i, (0x41u + t) << 24 | (0x61u + i) << 16 | 0x5A00u);
                wr16(rdram_, address + 8 * i + 4, 100 * t + i);
            }
        }
        for (uint32_t r : {kFeTextDrawTabbed, kFeGlyphDraw3d}) {
            // Recording comes first, then v0 receives the matrix count that the page adds to its
            // running total.
            fakes_.add(r, [this, r](uint8_t* rd, DedaraContext* ctx) {
                draws_.push_back(capture(rd, ctx, r));
                ctx->v0 = kDrawn;
            });
        }
        for (uint32_t r : {kFeElementTransform, kFeSpriteDraw, kFeMapScreenData, kFeSpriteFramesLoad}) {
            fakes_.add(r, [this, r](uint8_t* rd, DedaraContext* ctx) { draws_.push_back(capture(rd, ctx, r)); });
        }
    }
    void put_text(uint32_t a, const std::string& s) {
        // The loop runs one past the last character to write the ending zero.
        for (size_t i = 0; i <= s.size(); ++i) wr8(rdram_, a + static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
    }
    Draw capture(const uint8_t* rd, const DedaraContext* ctx, uint32_t routine) const {
        Draw d{routine, {}, 0, static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1),
               static_cast<uint32_t>(ctx->a2), static_cast<uint32_t>(ctx->a3), {}};
        // Only these two routines get a matrix address in a1 and a text address in a2; reading a
        // text through another routine's a2 would follow a plain number.
        if (routine == kFeTextDrawTabbed || routine == kFeGlyphDraw3d) {
            d.text = read_text(rd, static_cast<uint32_t>(ctx->a2));
            d.matrix = static_cast<uint32_t>(ctx->a1);
        }
        // Under this calling convention the first four arguments travel in registers and their 16
        // bytes of stack stay reserved, so the fifth is at sp + 0x10. Six words are copied
        // whichever routine was called.
        for (uint32_t k = 0; k < 6; ++k) d.stack.push_back(rd32(rd, static_cast<uint32_t>(ctx->sp) + 0x10 + 4 * k));
        return d;
    }
    // Runs the page routine once and returns a copy of its calls, so a later draw does not change
    // an earlier result. The page goes in a2; a1 carries a junk value.
    std::vector<Draw> draw(int32_t page) {
        draws_.clear();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, 0xDEAD).arg(2, static_cast<uint32_t>(page));
        b->ra = kCallerRa;
        const testkit::RamModel above = testkit::caller_frame(rdram_, kStack, 0x10, 0x100);
        records_page_draw(rdram_, b);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
        EXPECT_EQ(b->ra, kCallerRa);
        for (const Draw& d : draws_) {
            // The two loading routines take a number in a0, a screen data index or a slot, and are
            // left out of the pointer check.
            if (d.routine != kFeMapScreenData && d.routine != kFeSpriteFramesLoad) {
                EXPECT_EQ(d.a0, kPointerWord);
            }
        }
        return draws_;
    }
    // Keeps the calls in the order they were made, so index i among the row texts is row i.
    std::vector<Draw> of(const std::vector<Draw>& v, uint32_t routine) const {
        std::vector<Draw> out;
        for (const auto& d : v) {
            if (d.routine == routine) out.push_back(d);
        }
        return out;
    }
    // The row text of an entry: fixed pitch, three letters, two blanks, the value in six.
    static std::string row(uint32_t t, uint32_t i) {
        std::string v = std::to_string(100 * t + i);
        // For table 2, row 3 this gives the byte 0x6A, "CdZ", two blanks, then "203" behind three
        // more blanks. The largest value, 2504, has four digits, so the padding count cannot go
        // below zero.
        return std::string("\x6A") + static_cast<char>('A' + t) + static_cast<char>('a' + i) + "Z  " +
               std::string(6 - v.size(), ' ') + v;
    }

    testkit::Fakes fakes_;
    std::vector<Draw> draws_;
};

TEST_F(RecordsPageTest, PagesFromFourteenDrawNothing) {
    // The three words start at values a drawn page would change, so finding them as they were
    // shows that the routine left before touching its state.
    wr32(rdram_, kRecordsLastPage, 2);
    dedara::swc1(rdram_, static_cast<int32_t>(kRecordsHeadingFraction), 0.5f);
    wr8(rdram_, kRecordsPageSlot, 1);
    for (int32_t page : {14, 15, 0x7FFFFFFF}) {
        EXPECT_TRUE(draw(page).empty()) << page;
        EXPECT_EQ(rd32(rdram_, kRecordsLastPage), 2u);
        EXPECT_EQ(rdf(rdram_, kRecordsHeadingFraction), 0.5f);
        EXPECT_EQ(rd8(rdram_, kRecordsPageSlot), 1u);
    }
}

TEST_F(RecordsPageTest, TablePageLayout) {
    // A last page other than 2 makes this draw count as entering the page, which starts the
    // heading at 0. The slot flips from 1 to 0 here although a table page loads no picture.
    wr32(rdram_, kRecordsLastPage, 9);
    wr8(rdram_, kRecordsPageSlot, 1);
    const auto d = draw(2);
    EXPECT_EQ(rd8(rdram_, kRecordsPageSlot), 0u);
    EXPECT_EQ(rd32(rdram_, kRecordsLastPage), 2u);
    // One element transform, one heading and ten rows.
    ASSERT_EQ(d.size(), 12u);
    EXPECT_EQ(d[0].routine, kFeElementTransform);
    EXPECT_EQ(d[0].a1, 1000u);
    EXPECT_EQ(static_cast<int32_t>(d[0].a2), -250);
    EXPECT_EQ(static_cast<int32_t>(d[0].a3), -600);
    EXPECT_EQ(d[0].stack[0], kFrameCount);
    const Draw& h = d[1];
    EXPECT_EQ(h.routine, kFeGlyphDraw3d);
    EXPECT_EQ(h.text, "FLAGS");
    EXPECT_EQ(h.matrix, kPool);
    // -34 for each of the five letters of "FLAGS", so -170.
    EXPECT_EQ(h.a3, bits(-34.0f * 5));
    EXPECT_EQ(h.stack[0], bits(260.0f));
    EXPECT_EQ(h.stack[1], bits(-600.0f));
    EXPECT_EQ(h.stack[2], bits(0.0f));
    EXPECT_EQ(h.stack[3], bits(-0.0f));  // the page opens: fraction 0
    EXPECT_EQ(h.stack[4], bits(0.0f));
    for (uint32_t i = 0; i < 10; ++i) {
        const Draw& r = d[2 + i];
        EXPECT_EQ(r.routine, kFeTextDrawTabbed);
        EXPECT_EQ(r.text, row(2, i));
        // The heading has already used two matrices of 64 bytes, so row 0 starts 128 bytes into
        // the pool and each further row 128 later.
        EXPECT_EQ(r.matrix, kPool + 64 * kDrawn * (1 + i));
        EXPECT_EQ(r.a3, bits(-277.0f));
        EXPECT_EQ(r.stack[0], bits(260.0f - 60.0f * static_cast<float>(i))) << i;
        EXPECT_EQ(r.stack[1], bits(-600.0f));
        for (uint32_t k = 2; k < 6; ++k) EXPECT_EQ(r.stack[k], 255u);
    }
    // Row 9 written out: 260 - 9 * 60.
    EXPECT_EQ(d[11].stack[0], bits(-280.0f));
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 11 * kDrawn);
}

TEST_F(RecordsPageTest, HeadingFractionGrowsToOneAndStops) {
    // Any last page but 0 will do; it makes the first of the seven draws an entry to the page.
    wr32(rdram_, kRecordsLastPage, 7);
    std::vector<uint32_t> seen;
    for (int k = 0; k < 7; ++k) seen.push_back(of(draw(0), kFeGlyphDraw3d).at(0).stack[3]);
    // The sums are formed in double precision and kept as floats.
    std::vector<uint32_t> want = {bits(-0.0f)};
    float f = 0.0f;
    for (int k = 1; k < 7; ++k) {
        // The limit is tested before adding, so the values run 0, 0.3, 0.6, 0.9, 1.2 and then stay
        // at 1.2. Adding in float could differ in the last bit, and the comparison is exact.
        if (f < 1.0f) f = static_cast<float>(static_cast<double>(f) + 0.3);
        want.push_back(bits(-f));
    }
    EXPECT_EQ(seen, want);
    EXPECT_GE(rdf(rdram_, kRecordsHeadingFraction), 1.0f);
    EXPECT_EQ(seen[5], seen[6]);
    // Another page starts again from 0.
    EXPECT_EQ(of(draw(1), kFeGlyphDraw3d).at(0).stack[3], bits(-0.0f));
}

TEST_F(RecordsPageTest, CharacterPageLayout) {
    // From page 4 on, page p shows character p - 4 and the tables 2p - 4 and 2p - 3, so page 5 has
    // tables 6 and 7.
    const auto d = draw(5);  // character 1
    // Load: screen data 129 of variant 0 into the buffer, then the frames of slot 1.
    ASSERT_EQ(of(d, kFeMapScreenData).size(), 1u);
    EXPECT_EQ(d[0].routine, kFeMapScreenData);
    // 128 plus the character's number.
    EXPECT_EQ(d[0].a0, 129u);
    EXPECT_EQ(d[0].a1, 0u);
    EXPECT_EQ(d[0].a2, 0x800F3F60u);
    EXPECT_EQ(d[0].a3, 1u);
    EXPECT_EQ(d[1].routine, kFeSpriteFramesLoad);
    EXPECT_EQ(d[1].a0, 1u);
    EXPECT_EQ(d[1].a1, 1u);
    EXPECT_EQ(d[1].a2, 1u);
    EXPECT_EQ(rd8(rdram_, kRecordsPageSlot), 1u);
    // The name: "BBB" (3 letters) at 370 - 63.
    EXPECT_EQ(d[2].routine, kFeTextDrawTabbed);
    EXPECT_EQ(d[2].text, "BBB");
    EXPECT_EQ(d[2].matrix, kPool);
    EXPECT_EQ(d[2].a3, bits(307.0f));
    EXPECT_EQ(d[2].stack, (std::vector<uint32_t>{bits(-460.0f), bits(-800.0f), 255, 255, 255, 255}));
    // The picture from slot 1.
    EXPECT_EQ(d[3].routine, kFeSpriteDraw);
    EXPECT_EQ(d[3].a1, 1u);
    // Positions reach the sprite drawer multiplied by 4096, so 500 arrives as 2048000.
    EXPECT_EQ(d[3].a2, 500u * 4096);
    EXPECT_EQ(d[3].a3, 370u * 4096);
    EXPECT_EQ(d[3].stack[0], 6144u);
    EXPECT_EQ(d[3].stack[1], bits(0.0f));
    EXPECT_EQ(d[3].stack[2], bits(0.0f));
    // Tables 6 and 7, five rows each.
    ASSERT_EQ(d.size(), 4u + 2 * 6);
    for (uint32_t k = 0; k < 2; ++k) {
        const Draw& h = d[4 + 6 * k];
        EXPECT_EQ(h.routine, kFeGlyphDraw3d);
        EXPECT_EQ(h.text, kHeadings[4 + k]);
        EXPECT_EQ(h.a3, bits(-390.0f));
        // Headings and rows have their own heights per table: the first rows start at 290, above
        // their heading's 270, the second at -160, below their heading's -70.
        EXPECT_EQ(h.stack[0], bits(k == 0 ? 270.0f : -70.0f));
        for (uint32_t i = 0; i < 5; ++i) {
            const Draw& r = d[5 + 6 * k + i];
            EXPECT_EQ(r.text, row(6 + k, i));
            EXPECT_EQ(r.a3, bits(-540.0f));
            EXPECT_EQ(r.stack[0], bits((k == 0 ? 290.0f : -160.0f) - 60.0f * static_cast<float>(i)));
        }
    }
    // The name, two headings and ten rows make 13 texts. The picture takes no matrix from the
    // pool.
    EXPECT_EQ(rd32(rdram_, kFeMatrixCount), 13 * kDrawn);
}

// Pages 5, 6 and 5 again (each drawn twice): the picture loads on entering only, into
// slots 1, 0, 1, and every call draws from the slot loaded last.
TEST_F(RecordsPageTest, PictureLoadedOncePerPageEnteredIntoAlternatingSlots) {
    std::vector<uint32_t> loads;
    for (int32_t page : {5, 5, 6, 6, 5, 5}) {
        const auto d = draw(page);
        // Page 5 must ask for 129 and page 6 for 130.
        for (const Draw& m : of(d, kFeMapScreenData)) EXPECT_EQ(m.a0, 128u + static_cast<uint32_t>(page) - 4);
        for (const Draw& f : of(d, kFeSpriteFramesLoad)) {
            loads.push_back(f.a0);
            EXPECT_EQ(f.a1, static_cast<uint32_t>(page) - 4);
        }
        // The slot is read after the draw, so on entering a page this is the slot just loaded, and
        // on the second draw the one kept from before.
        EXPECT_EQ(of(d, kFeSpriteDraw).at(0).a1, rd8(rdram_, kRecordsPageSlot));
        // Ties the two effects of entering a page together: the heading is at fraction 0 in
        // exactly those draws that load a picture.
        EXPECT_EQ(of(d, kFeGlyphDraw3d).at(0).stack[3] == bits(-0.0f), of(d, kFeMapScreenData).size() == 1);
    }
    // Three loads for six draws. Coming back to page 5 loads its picture again, since page 6 was
    // shown in between.
    EXPECT_EQ(loads, (std::vector<uint32_t>{1, 0, 1}));
}

TEST_F(RecordsPageTest, PageTwelvesPictureIsSmaller) {
    EXPECT_EQ(of(draw(12), kFeSpriteDraw).at(0).stack[0], 5324u);
    EXPECT_EQ(of(draw(13), kFeSpriteDraw).at(0).stack[0], 6144u);
}

// Both tables of a page take their number of rows from the page's own directory entry,
// not from their own entries.
TEST_F(RecordsPageTest, RowCountsComeFromThePagesDirectoryEntry) {
    struct Row {
        int32_t page;
        // Counts written over the defaults for one case. Giving the tables' own entries other
        // numbers than the page's shows which entry is read.
        std::vector<std::pair<uint32_t, uint32_t>> counts;  // directory entry, count byte
        std::vector<uint32_t> tables;
        uint32_t rows;
    };
    // The entry is picked by page number, not by table number: on page 5, entry 5 says 3, so
    // tables 6 and 7 both show three rows although their own entries say 5. A count of 0 leaves
    // the page without rows.
    const Row rows[] = {
        {2, {{2, 7}}, {2}, 7},
        {5, {{5, 3}, {6, 5}, {7, 5}}, {6, 7}, 3},
        {5, {{5, 5}, {6, 2}, {7, 1}}, {6, 7}, 5},
        {4, {{4, 2}, {5, 5}}, {4, 5}, 2},  // the second table counts by the first's entry
        {13, {{13, 1}, {22, 5}, {23, 5}}, {22, 23}, 1},
        {9, {{9, 0}}, {14, 15}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.page);
        for (const auto& [entry, count] : r.counts) wr8(rdram_, kRecordDirectory + 8 * entry + 4, count);
        std::vector<std::string> want, seen;
        for (uint32_t t : r.tables) {
            // All rows of the first table come before those of the second, so the comparison
            // checks the order as well as the number.
            for (uint32_t i = 0; i < r.rows; ++i) want.push_back(row(t, i));
        }
        for (const Draw& d : of(draw(r.page), kFeTextDrawTabbed)) {
            // The leading 0x6A separates rows from the character's name, which comes through the
            // same drawer. The empty test must come first, as it guards the index.
            if (!d.text.empty() && d.text[0] == '\x6A') seen.push_back(d.text);
        }
        EXPECT_EQ(seen, want);
        // Puts every count back, so a case cannot inherit rows from the one before.
        for (uint32_t t = 0; t < 26; ++t) wr8(rdram_, kRecordDirectory + 8 * t + 4, t < 4 ? 10 : 5);
    }
}

TEST_F(RecordsPageTest, EmptyNamesShowNothingAndValuesKeepTheirColumn) {
    const uint32_t t0 = rd32(rdram_, kRecordDirectory);
    // A name word of 0 has its first byte as the text's end, so row 9 is drawn as the 0x6A byte
    // alone and its value 1 does not appear.
    wr32(rdram_, t0 + 8 * 9, 0);
    wr16(rdram_, t0 + 8 * 9 + 4, 1);
    // Directory entries are 8 bytes, so offset 24 is table 3.
    const uint32_t t3 = rd32(rdram_, kRecordDirectory + 24);
    wr32(rdram_, t3, 0x4A4B4C00);
    wr16(rdram_, t3 + 4, 43);
    EXPECT_EQ(of(draw(0), kFeTextDrawTabbed).at(9).text, "\x6A");
    // Two blanks after the name plus four that pad "43" to six places give the six blanks here.
    EXPECT_EQ(of(draw(3), kFeTextDrawTabbed).at(0).text, "\x6AJKL      43");
}

}  // namespace
