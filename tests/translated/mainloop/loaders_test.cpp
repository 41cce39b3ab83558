// Loaders of the resident section: the fight's results for the front end, the overlay,
// fighter data and asset loads, and the two small-image walks.
#include <gtest/gtest.h>

#include "harness.h"
#include "translated/mainloop/loaders.h"

namespace mainloop_test {
namespace {

using namespace bmk::translated;

uint32_t rd8(const uint8_t* rd, uint32_t a) { return dedara::lbu(rd, static_cast<int32_t>(a)); }
uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr8(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sb(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
// Register fields are 64 bits wide and hold sign-extended 32-bit values, so 0x80300000 is compared
// as 0xFFFFFFFF80300000. A plain widening to int64_t would give a positive number and never match
// an address argument.
int64_t sx(uint32_t v) { return static_cast<int32_t>(v); }

std::vector<uint8_t> read_bytes(const uint8_t* rd, uint32_t a, std::size_t n) {
    std::vector<uint8_t> out(n);
    dedara::rdram_read_bytes(rd, static_cast<int32_t>(a), out.data(), static_cast<uint32_t>(n));
    return out;
}

class LoadersTest : public testkit::RdramTest {
protected:
    // The base set-up comes first because the harness is handed rdram_ and keeps it.
    void SetUp() override {
        RdramTest::SetUp();
        h = std::make_unique<Harness>(rdram_);
        h->plant_cartridge();
    }
    void TearDown() override {
        // The harness holds the RAM pointer, so it goes before the base class tears down.
        h.reset();
        RdramTest::TearDown();
    }
    // Runs a loader on a fresh register record with both arguments sign-extended. Every call also
    // checks that the routine gives back the stack pointer it was entered with.
    void call(void (*routine)(uint8_t*, DedaraContext*), uint32_t a0 = 0, uint32_t a1 = 0) {
        DedaraContext ctx = fresh_context();
        ctx.a0 = sx(a0);
        ctx.a1 = sx(a1);
        routine(rdram_, &ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx.sp), kTestStack);
    }
    std::unique_ptr<Harness> h;
};

// The expected time is the tick count divided by 70, unsigned and rounded down, less 3. The
// expected flag is 1 for script bytes above 1, with 255 counting as large and not as -1.
struct ResultsCase {
    uint32_t step_counter;
    uint32_t script_byte;
    int32_t expected_time;
    uint32_t expected_flag;
};

class FightResultsTest : public LoadersTest, public ::testing::WithParamInterface<ResultsCase> {};

TEST_P(FightResultsTest, BlockIsFilledFromTheFightBeforeTheFrontEndLoads) {
    const ResultsCase& rc = GetParam();
    wr32(rdram_, ml::kFightWinnerWord, 2);
    for (uint32_t i = 0; i < 4; ++i) wr32(rdram_, ml::kMaxCountByPlayer + 4 * i, 10 + i);
    wr32(rdram_, ml::kClockTicks, rc.step_counter);
    wr8(rdram_, ml::kFightScriptWord, rc.script_byte);
    wr8(rdram_, ml::kFightScriptWord + 2, 1);
    // A guard byte just past the last one the loader fills, which must still be 0x77 afterwards.
    wr8(rdram_, ml::kFightResultsBlock + 0x1E, 0x77);
    // This runs at the moment the overlay is entered, so it shows that the image is already
    // unpacked at its entry address and that a0 carries the results block.
    h->fakes.add(callee::kFrontEndMain, [&](uint8_t* rd, DedaraContext* ctx) {
        EXPECT_EQ(ctx->a0, sx(ml::kFightResultsBlock));
        EXPECT_EQ(read_bytes(rd, callee::kFrontEndMain, h->front_end_image.size()), h->front_end_image);
    });
    call(load_front_end_overlay);
    const uint32_t b = ml::kFightResultsBlock;
    EXPECT_EQ(rd32(rdram_, b + 0x00), 2u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(rd32(rdram_, b + 0x04 + 4 * i), 10 + i);
    EXPECT_EQ(rd32(rdram_, b + 0x14), rc.expected_flag);
    EXPECT_EQ(static_cast<int32_t>(rd32(rdram_, b + 0x18)), rc.expected_time);
    EXPECT_EQ(rd8(rdram_, b + 0x1C), rc.script_byte);
    EXPECT_EQ(rd8(rdram_, b + 0x1D), 1u);
    EXPECT_EQ(rd8(rdram_, b + 0x1E), 0x77u);
    EXPECT_EQ(h->fakes.count(callee::kFrontEndMain), 1u);
}

// 69 and 70 straddle one step of the division (0 - 3 = -3, 1 - 3 = -2), as do 209 and 210 (-1 and
// 0). The largest count gives 61356675 - 3 = 61356672, which a signed division would miss.
INSTANTIATE_TEST_SUITE_P(Counters, FightResultsTest,
                         ::testing::Values(ResultsCase{0, 1, -3, 0}, ResultsCase{69, 2, -3, 1}, ResultsCase{70, 255, -2, 1},
                                           ResultsCase{209, 0, -1, 0}, ResultsCase{210, 3, 0, 1},
                                           ResultsCase{0xFFFFFFFFu, 0, 61356672, 0}));

TEST_F(LoadersTest, FrontEndOverlayIsReadWholeAndInflatedOverTheFightOverlay) {
    call(load_front_end_overlay);
    const auto calls = h->fakes.calls();
    std::vector<uint32_t> order;
    for (const auto& c : calls) order.push_back(c.vram);
    EXPECT_EQ(order, (std::vector<uint32_t>{callee::kNoop80002C20, callee::kNoop80002CA0,
                                            callee::kRomDmaReadBlocks, callee::kInflate, callee::kFrontEndMain}));
    // The two ranges meet: 0x801ACB20 + 137696 is 0x801CE500, where the second one starts.
    EXPECT_EQ(calls[0].a0, sx(0x801ACB20u));
    EXPECT_EQ(calls[0].a1, 137696);
    EXPECT_EQ(calls[1].a0, sx(0x801CE500u));
    EXPECT_EQ(calls[1].a1, 815456);
    EXPECT_EQ(calls[2].a0, sx(kRomFrontEnd));
    EXPECT_EQ(calls[2].a1, sx(0x802D6000u));
    // The read length is the difference between a segment table word and the overlay's start, so
    // it follows the planted image's size.
    EXPECT_EQ(calls[2].a2, static_cast<int64_t>(rd32(rdram_, ml::kSegmentRomTable + 12) - kRomFrontEnd));
    EXPECT_EQ(calls[3].a0, sx(0x802D6000u));
    EXPECT_EQ(calls[3].a1, sx(0x801ACB20u));
    EXPECT_EQ(calls[3].a2, sx(0x802D4000u));
}

// 0x105 must load character 5, so the upper bits of the argument are dropped before the table is
// indexed.
TEST_F(LoadersTest, FighterDataUsesTheLowByteOfEachCharacter) {
    call(fighter_data_load, 0x105, 2);
    EXPECT_EQ(read_bytes(rdram_, ml::kFighterData0, 3000), h->fighter_image(5));
    EXPECT_EQ(read_bytes(rdram_, ml::kFighterData1, 3000), h->fighter_image(2));
    const auto inflates = h->fakes.calls_to(callee::kInflate);
    ASSERT_EQ(inflates.size(), 2u);
    // Both fighters go through the same staging and work areas, so the first must be unpacked
    // before the second is read.
    for (const auto& c : inflates) {
        EXPECT_EQ(c.a0, sx(ml::kStagingArea));
        EXPECT_EQ(c.a2, sx(ml::kInflateWorkArea));
    }
}

// Asset 0x203 is likewise cut to 3, whose destination lies 3 * 0x1000 past the base.
TEST_F(LoadersTest, CompressedAssetGoesToItsTableDestination) {
    call(compressed_asset_load, 0x203);
    EXPECT_EQ(read_bytes(rdram_, kAssetDestination + 0x3000, 2000), h->asset_image(3));
    const auto calls = h->fakes.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].vram, callee::kNoop80002C20);
    EXPECT_EQ(calls[1].vram, callee::kNoop80002CA0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(calls[i].a0, sx(0x802D4000u));
        EXPECT_EQ(calls[i].a1, 600000);
    }
    EXPECT_EQ(calls[2].vram, callee::kRomDmaRead);
    EXPECT_EQ(calls[2].a1, sx(0x80313090u));
    EXPECT_EQ(calls[3].a1, sx(kAssetDestination + 0x3000));
    EXPECT_EQ(calls[3].a2, sx(0x80311090u));
}

// --- Small images -----------------------------------------------------------------------

class SmallImagesTest : public LoadersTest {
protected:
    void SetUp() override {
        LoadersTest::SetUp();
        // Replaces the planted cartridge with zeros. A zero length ends the encoded walk, so a
        // test that writes no encoded record starts with an empty list.
        h->rom.assign(ml::kSmallImagesRawRom + ml::kSmallImagesRawBytes + 64, 0);
    }
    // Takes the offset by value, so callers advance their own copy. There is no bounds check: the
    // ROM must already reach past the bytes written.
    void put(uint32_t rom, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) h->rom[rom++] = b;
    }
    // An encoded record: header {w, h, extra, extra}, big-endian length, payload.
    void encoded(uint32_t& rom, uint8_t w, uint8_t hh, uint32_t length) {
        put(rom, {w, hh, 0x11, 0x22, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                  static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        // The length counts from the record's first byte and so includes the 8 header bytes; a
        // record of length 20 carries 12 bytes of payload.
        rom += length;
    }
    // A raw record is two big-endian words, width and height, then the texels, with no length
    // field. A 4 by 2 image takes 8 + 8 = 16 bytes.
    void raw(uint32_t& rom, int32_t w, int32_t hh, std::initializer_list<uint8_t> texels) {
        auto word = [&](int32_t v) {
            const uint32_t u = static_cast<uint32_t>(v);
            put(rom, {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
                      static_cast<uint8_t>(u)});
            rom += 4;
        };
        word(w);
        word(hh);
        put(rom, texels);
        rom += static_cast<uint32_t>(texels.size());
    }
    // Pairs of staged record address and image index, in call order.
    std::vector<std::pair<int64_t, int64_t>> decodes() const {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (const auto& c : h->fakes.calls_to(callee::kFunc800302E0)) out.emplace_back(c.a0, c.a1);
        return out;
    }
    // If no such read was made, at() throws and the test fails instead of reading past the list.
    int64_t raw_destination() const { return h->fakes.calls_to(callee::kRomDmaRead).at(0).a1; }
};

// The records end at 20 + 13 = 33 bytes (0x21), and the raw block is staged at the next multiple
// of 16, 0x30. Raw images continue the numbering, so the first of them is image 2.
TEST_F(SmallImagesTest, EncodedRecordsThenRawRecordsInLoadOrder) {
    uint32_t rom = ml::kSmallImagesEncodedRom;
    encoded(rom, 4, 3, 20);
    encoded(rom, 2, 2, 13);  // walk ends at 0x80300021 (length 0 follows)
    rom = ml::kSmallImagesRawRom;
    raw(rom, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});  // the block's records keep word alignment
    raw(rom, 0, 5, {});
    dedara::sb(rdram_, static_cast<int32_t>(ml::kSmallImagePixels + 288 * 2 + 8), 0xEE);  // past image 2's bytes
    call(small_images_load);
    EXPECT_EQ(rd8(rdram_, ml::kSmallImagePixels + 288 * 2 + 8), 0xEEu);
    EXPECT_EQ(decodes(), (std::vector<std::pair<int64_t, int64_t>>{{sx(0x80300000u), 0}, {sx(0x80300014u), 1}}));
    EXPECT_EQ(raw_destination(), sx(0x80300030u));
    // Each image has a 4-byte entry with the width in the top byte and the height in the next: 4
    // by 2 gives 0x04020000.
    EXPECT_EQ(rd32(rdram_, ml::kGlyphInfo + 8), 0x04020000u);
    EXPECT_EQ(rd32(rdram_, ml::kGlyphInfo + 12), 0x00050000u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(rd8(rdram_, ml::kSmallImagePixels + 288 * 2 + i), i + 1);
    // Image 3 is 0 wide, so it gets an entry but no pixels.
    EXPECT_EQ(rd8(rdram_, ml::kSmallImagePixels + 288 * 3), 0u);
}

// With no encoded images the raw ones are numbered from 0, so the 8 by 1 image fills the first
// entry.
TEST_F(SmallImagesTest, FirstLengthZeroStagesTheRawBlockAtTheStart) {
    uint32_t rom = ml::kSmallImagesRawRom;
    raw(rom, 8, 1, {9, 9, 9, 9, 9, 9, 9, 9});
    call(small_images_load);
    EXPECT_TRUE(decodes().empty());
    EXPECT_EQ(raw_destination(), sx(0x80300000u));
    EXPECT_EQ(rd32(rdram_, ml::kGlyphInfo), 0x08010000u);
}

// One record as long as the whole block: the walk must stop on reaching the end, without looking
// for another length there. 0xF20 is already a multiple of 16, so nothing is added.
TEST_F(SmallImagesTest, WalkEndingExactlyAtTheBlockEndStagesThere) {
    uint32_t rom = ml::kSmallImagesEncodedRom;
    encoded(rom, 1, 1, ml::kSmallImagesEncodedBytes);
    call(small_images_load);
    EXPECT_EQ(decodes().size(), 1u);
    EXPECT_EQ(raw_destination(), sx(0x80300F20u));
}

// The single ROM read shows that the ordinary image load still runs beside the extra mapping call.
TEST_F(SmallImagesTest, Character13VariantAlsoMapsItsData) {
    call(small_images_load_char13);
    const auto maps = h->fakes.calls_to(callee::kSpriteSetLoad);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].a0, 1);
    EXPECT_EQ(maps[0].a1, 13);
    EXPECT_EQ(maps[0].a2, 0);
    EXPECT_EQ(h->fakes.count(callee::kRomDmaRead), 1u);
}

using SmallImagesDeathTest = SmallImagesTest;

// Width 1 by height -16 is -16 texels; with the 8 header bytes each step moves by -8, so the walk
// would never reach its end. EXPECT_DEATH runs the call in a child process, which leaves the test
// run alive.
TEST_F(SmallImagesDeathTest, RawRecordsThatStepBackwardsEndTheProgram) {
    uint32_t rom = ml::kSmallImagesRawRom;
    raw(rom, 1, -16, {});
    EXPECT_DEATH(call(small_images_load), "raw image records do not end");
}

TEST_F(SmallImagesDeathTest, EncodedRecordsThatNeverEndEndTheProgram) {
    uint32_t rom = ml::kSmallImagesEncodedRom;
    encoded(rom, 1, 1, 8);
    // Offset 8 plus 0xFFFFFFF8 wraps to 0 in 32 bits, so the walk would alternate between the two
    // records for ever.
    encoded(rom, 1, 1, 0xFFFFFFF8u);  // steps back onto the first record
    EXPECT_DEATH(call(small_images_load), "encoded image records do not end");
}

}  // namespace
}  // namespace mainloop_test
