// The character pictures' animated overlays, with the image drawer faked: which image each
// layer takes, where it goes and how each handler's counter moves.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "dedara/context.h"
#include "testkit/front_end_data.h"
#include "testkit/testkit.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/images.h"
#include "translated/frontend/picture_anims.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::frontend;

uint32_t rd32(const uint8_t* rd, uint32_t a) { return dedara::lwu(rd, static_cast<int32_t>(a)); }
void wr16(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sh(rd, static_cast<int32_t>(a), v); }
void wr32(uint8_t* rd, uint32_t a, uint32_t v) { dedara::sw(rd, static_cast<int32_t>(a), v); }
// Keeps the bits and changes only the type: 0x3F800000 becomes 1.0, where a plain cast would
// convert the integer's value.
float as_float(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

constexpr uint32_t kStack = 0x800F0000u;
// Holds the display list's write pointer; handlers and drawer share it through its address.
constexpr uint32_t kPointerWord = 0x8004A318u;
// Record 5 in an array of 140-byte records. The tests set its scale at 0x7E, where 1024 is full
// size, and its vertical offset at 0x80.
constexpr uint32_t kRecord = 0x801F2E28u + 5 * 140;
constexpr uint32_t kImageMark = 0x00100000u;  // a table word holds its own address + this

// One call of the image drawer as the fake saw it: the four register arguments, then the eleven
// stack words in order. x and y arrive as raw float bits, hence the two accessors.
struct Draw {
    uint32_t list, image, format, width;
    uint32_t words[11];  // height, tile_cols, tile_rows, col_first, row_first, col_end, row_end, x, y, scale, mirror
    float x() const { return as_float(words[7]); }
    float y() const { return as_float(words[8]); }
};

// Calls a handler by address and records what it asks of the faked image drawer. Handlers keep
// their frame counters in emulated memory, so a test plants a counter, calls once, then compares
// the recorded draws and the counter's new value.
class PictureAnimTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        data_ = std::make_unique<testkit::FrontEndData>(rdram_);
        wr32(rdram_, kFeFrameState, 0);
        wr32(rdram_, kPointerWord, kDisplayListArea);
        // Every image-table word: its own address plus the mark.
        for (uint32_t a = 0x801F35FCu; a < 0x801F3CE0u; a += 4) wr32(rdram_, a, a + kImageMark);
        // All but the first of these counters lie inside the range just filled with marks, so they
        // must be cleared after that loop, not before.
        for (uint32_t counter : {0x801F35F8u, 0x801F3844u, 0x801F3948u, 0x801F396Cu, 0x801F39D0u, 0x801F3A20u,
                                 0x801F3A24u, 0x801F3A4Cu, 0x801F3B90u, 0x801F3BB4u, 0x801F3C58u}) {
            wr32(rdram_, counter, 0);
        }
        wr16(rdram_, kRecord + 0x7E, 1024);
        wr16(rdram_, kRecord + 0x80, 0);
        // The fifth argument and those after it start at sp + 0x10, because the o32 convention
        // reserves 16 bytes for the four register arguments.
        fakes_.add(kTexrectImageDraw, [this](uint8_t* rd, DedaraContext* ctx) {
            Draw d{static_cast<uint32_t>(ctx->a0), static_cast<uint32_t>(ctx->a1), static_cast<uint32_t>(ctx->a2),
                   static_cast<uint32_t>(ctx->a3), {}};
            for (uint32_t i = 0; i < 11; ++i) d.words[i] = rd32(rd, static_cast<uint32_t>(ctx->sp) + 0x10 + 4 * i);
            draws_.push_back(d);
            // The drawer's own list commands, so that the handler's extra commands land around them.
            const uint32_t at = rd32(rd, kPointerWord);
            wr32(rd, at, 0xE4000000u);
            wr32(rd, kPointerWord, at + 8);
        });
    }
    // Forgets the earlier draws first, so draws_ holds those of one call; references into it do
    // not outlive the next call. x0 and y0 are the picture's origin, and the record and mirror
    // flag go on the stack as fifth and sixth arguments.
    void call(uint32_t handler, int32_t x0, int32_t y0, uint32_t clock, uint32_t mirror) {
        draws_.clear();
        testkit::ContextBuilder b(rdram_, kStack);
        b.arg(0, kPointerWord).arg(1, static_cast<uint32_t>(x0)).arg(2, static_cast<uint32_t>(y0)).arg(3, clock);
        b.arg(4, kRecord).arg(5, mirror);
        dedara::get_function(handler)(rdram_, b);  // the panels reach them by address
        EXPECT_EQ(static_cast<uint32_t>(b->sp), kStack);
    }
    // Taking the mark off gives back the address of the table word each image came from, so the
    // expectations can name entries by address.
    std::vector<uint32_t> images() const {
        std::vector<uint32_t> v;
        for (const Draw& d : draws_) v.push_back(d.image - kImageMark);
        return v;
    }

    std::unique_ptr<testkit::FrontEndData> data_;
    testkit::Fakes fakes_;
    std::vector<Draw> draws_;
};

// Each handler: which table entries it draws for a counter value and where the counter goes.
TEST_F(PictureAnimTest, CountersAndImageTables) {
    struct Row {
        uint32_t handler, counter;
        int32_t before;
        std::vector<uint32_t> images;
        int32_t after;
    };
    const Row rows[] = {
        {0x801BB054, 0x801F35F8, 52, {0x801F35FC + 8 * 52, 0x801F3600 + 8 * 52}, 2},
        {0x801BB054, 0x801F35F8, 0, {0x801F35FC, 0x801F3600}, 1},
        {0x801BB43C, 0x801F3844, 31, {0x801F3848 + 8 * 31, 0x801F384C + 8 * 31}, 0},
        {0x801BB640, 0x801F3948, 11, {0x801F394C + 8 * 3, 0x801F3950 + 8 * 3}, 0},
        {0x801BB640, 0x801F3948, 5, {0x801F394C + 8 * 1, 0x801F3950 + 8 * 1}, 6},
        {0x801BB850, 0x801F396C, 11, {0x801F3970 + 8 * 11, 0x801F3974 + 8 * 11}, 0},
        {0x801BBFF0, 0x801F3A4C, 39, {0x801F3A50 + 8 * 39, 0x801F3A54 + 8 * 39}, 0},
        {0x801BC224, 0x801F3B90, 10, {0x801F3B94 + 8 * 3, 0x801F3B98 + 8 * 3}, 11},
        {0x801BC430, 0x801F3BB4, 119, {0x801F3BB8 + 4 * 39}, 0},
        {0x801BC560, 0x801F3C58, 39, {0x801F3C5C + 4 * 19, 0x801F3CAC + 4 * 9}, 0},
        {0x801BC560, 0x801F3C58, 6, {0x801F3C5C + 4 * 3, 0x801F3CAC + 4 * 1}, 7},
        {0x801BBA44, 0x801F39D0, 33, {0x801F39D8, 0x801F39DC}, 0},
        {0x801BBA44, 0x801F39D0, 32, {0x801F39D8 + 8 * 6, 0x801F39DC + 8 * 8}, 33},
        {0x801BBA44, 0x801F39D0, 20, {0x801F39D8, 0x801F39DC + 8 * 5}, 21},
    };
    // The image follows from the counter's value before the call, and the counter moves on
    // afterwards. Some handlers hold an image for several calls: 0x801BB640 divides by 3, so 11
    // shows entry 3, and 0x801BC560 divides by 2 and by 4, so 39 shows entries 19 and 9. The first
    // handler goes from 52 back to 2, so its entries 0 and 1 are not part of the loop.
    for (const Row& r : rows) {
        wr32(rdram_, r.counter, static_cast<uint32_t>(r.before));
        call(r.handler, 0, 0, 0, 0);
        EXPECT_EQ(images(), r.images) << std::hex << r.handler << " " << std::dec << r.before;
        EXPECT_EQ(static_cast<int32_t>(rd32(rdram_, r.counter)), r.after) << std::hex << r.handler;
    }
}

TEST_F(PictureAnimTest, ClockHandlerTakesItsFramesFromThePanelClock) {
    // 100 / 8 = 12 picks entry 12 in both tables. At 104 the first layer goes on to 13 while the
    // second, with 13 frames, is back at 0.
    for (const auto& [clock, a, b] : {std::tuple{100u, 12u, 12u}, std::tuple{104u, 13u, 0u}}) {
        call(0x801BB24C, 0, 0, clock, 0);
        EXPECT_EQ(images(), (std::vector<uint32_t>{0x801F37A4 + 4 * a, 0x801F380C + 4 * b})) << clock;
    }
}

// Two counters with idle phases: layer A plays in calls 21-38 of 39, layer B in 28-45 of 46.
TEST_F(PictureAnimTest, TwoWindowedCounters) {
    struct Row {
        int32_t a, b;
        std::vector<uint32_t> images;
        int32_t a_after, b_after;
    };
    // Images last two calls: layer A at 37 shows (37 - 20) / 2 = 8, layer B at 44 shows (44 - 27)
    // / 2 = 8. Layer B takes its images from the same table but starts 44 * 18 = 792 bytes into
    // them, which is 18 rows of 44 one-byte pixels.
    const Row rows[] = {
        {19, 26, {}, 20, 27},
        {20, 27, {0x801F3A28, 0x801F3A28 + 44 * 18}, 21, 28},
        {37, 44, {0x801F3A28 + 4 * 8, 0x801F3A28 + 4 * 8 + 792}, 38, 45},
        {38, 45, {}, 0, 0},
        {30, 10, {0x801F3A28 + 4 * 5}, 31, 11},
    };
    for (const Row& r : rows) {
        wr32(rdram_, 0x801F3A20, static_cast<uint32_t>(r.a));
        wr32(rdram_, 0x801F3A24, static_cast<uint32_t>(r.b));
        call(0x801BBDB8, 0, 0, 0, 0);
        EXPECT_EQ(images(), r.images) << r.a;
        EXPECT_EQ(static_cast<int32_t>(rd32(rdram_, 0x801F3A20)), r.a_after) << r.a;
        EXPECT_EQ(static_cast<int32_t>(rd32(rdram_, 0x801F3A24)), r.b_after) << r.a;
    }
    call(0x801BBDB8, 0, 0, 0, 0);  // 0, 0 -> 1, 1: idle
    wr32(rdram_, 0x801F3A20, 20);
    wr32(rdram_, 0x801F3A24, 27);
    call(0x801BBDB8, 0, 0, 0, 1);
    ASSERT_EQ(draws_.size(), 2u);
    // Layer B is 44 wide and 26 high, so its last row is 25.
    EXPECT_EQ(draws_[1].width, 44u);
    EXPECT_EQ(draws_[1].words[0], 26u);
    EXPECT_EQ(draws_[1].words[6], 25u);
    EXPECT_EQ(draws_[1].x(), 2480.0f - 457.0f);  // Kx 461 - 4
    EXPECT_EQ(draws_[1].y(), 483.0f);
}

TEST_F(PictureAnimTest, PlacementScaleAndMirror) {
    wr32(rdram_, 0x801F35F8, 3);
    call(0x801BB054, 0, 0, 0, 0);
    ASSERT_EQ(draws_.size(), 2u);
    // This reference is good only until the next call(), which clears the vector; the later checks
    // index draws_ afresh.
    const Draw& a = draws_[0];
    EXPECT_EQ(a.list, kPointerWord);
    EXPECT_EQ(a.format, 2u);
    EXPECT_EQ(a.width, 44u);
    // Height 43, tiles of 44 by 43, first column and row 0, then the last column and row, which
    // are inclusive: 43 and 42.
    EXPECT_EQ(std::vector<uint32_t>(a.words, a.words + 7), (std::vector<uint32_t>{43, 44, 43, 0, 0, 43, 42}));
    EXPECT_EQ(a.x(), 316.0f);
    EXPECT_EQ(a.y(), 138.0f);
    EXPECT_EQ(a.words[9], 1024u);
    EXPECT_EQ(a.words[10], 0u);
    EXPECT_EQ(draws_[1].x(), 224.0f);
    EXPECT_EQ(draws_[1].y(), 296.0f);

    // Mirrored: 2480 - x; the origin moves x before mirroring and y; yo moves y.
    wr16(rdram_, kRecord + 0x80, 11);
    call(0x801BB054, 0, 0, 0, 1);
    EXPECT_EQ(draws_[0].x(), 2164.0f);
    EXPECT_EQ(draws_[1].x(), 2256.0f);
    // The record's vertical offset counts fourfold: 11 adds 44.
    EXPECT_EQ(draws_[0].y(), 138.0f + 44.0f);
    EXPECT_EQ(draws_[0].words[10], 1u);
    call(0x801BB054, 5, 7, 0, 1);
    // The origin counts fourfold too, so 5 becomes 20 and 7 becomes 28. x is mirrored only after
    // the origin is added: 2480 - 336 = 2144.
    EXPECT_EQ(draws_[0].x(), 2480.0f - (20.0f + 316.0f));
    EXPECT_EQ(draws_[0].y(), 28.0f + 138.0f + 44.0f);

    // Half scale: offsets and scale follow b.
    wr16(rdram_, kRecord + 0x7E, 512);
    call(0x801BB054, 0, 0, 0, 0);
    // 316 * 512 / 1024 = 158.
    EXPECT_EQ(draws_[0].x(), 158.0f);
    EXPECT_EQ(draws_[0].words[9], 512u);
}

TEST_F(PictureAnimTest, WideLayersScaleByFourThirdsAndMoveWhenMirrored) {
    call(0x801BB850, 0, 0, 0, 1);
    ASSERT_EQ(draws_.size(), 2u);
    EXPECT_EQ(draws_[0].x(), 2480.0f - 481.0f);
    // Four thirds of 1024, with the fraction dropped. The second layer keeps the record's own
    // scale.
    EXPECT_EQ(draws_[0].words[9], 1365u);
    EXPECT_EQ(draws_[1].words[9], 1024u);
    EXPECT_EQ(draws_[1].x(), 2480.0f - 300.0f);
    // A small scale shows the factor exactly: 3 * 4 / 3 = 4.
    wr16(rdram_, kRecord + 0x7E, 3);
    call(0x801BB850, 0, 0, 0, 0);
    EXPECT_EQ(draws_[0].words[9], 4u);
    // The one layer whose tiles are a row shorter than the image.
    call(0x801BB640, 0, 0, 0, 0);
    EXPECT_EQ(std::vector<uint32_t>(draws_[1].words, draws_[1].words + 7), (std::vector<uint32_t>{44, 44, 43, 0, 0, 43, 42}));
}

// The layer table of the handlers that follow the common steps, at scale 1024 and unmirrored
// (x = Kx, y = Ky), and a handler whose Kx moves with the mirror.
TEST_F(PictureAnimTest, LayerSizesAndPlacesOfEachHandler) {
    // The expected size, place and scale of one layer, compared with the drawer's arguments.
    struct Layer {
        uint32_t w, h;
        float x, y;
        uint32_t scale;
    };
    struct Row {
        uint32_t handler, mirror;
        std::vector<Layer> layers;
    };
    const Row rows[] = {
        {0x801BB24C, 0, {{40, 30, 288, 249, 1024}, {28, 38, 181, 284, 1024}}},
        {0x801BB43C, 0, {{44, 42, 416, 237, 1024}, {36, 51, 266, 229, 1024}}},
        {0x801BB640, 0, {{24, 84, 388, 140, 1024}, {44, 44, 228, 131, 1024}}},
        {0x801BBFF0, 0, {{52, 37, 292, 203, 1365}, {32, 64, 114, 214, 1365}}},
        {0x801BBFF0, 1, {{52, 37, 2480 - 314, 203, 1365}, {32, 64, 2480 - 136, 214, 1365}}},
        {0x801BC224, 0, {{44, 32, 196, 215, 1024}, {44, 43, 196, 339, 1024}}},
        {0x801BC430, 0, {{44, 43, 532, 550, 1024}}},
        {0x801BC560, 0, {{44, 22, 336, 352, 1024}, {24, 22, 419, 264, 1024}}},
    };
    // Sizes and places do not depend on the counters, which start at 0 and move on with each call.
    // For 0x801BBFF0 the mirrored rows add 22 to each Kx before taking it from 2480: 292 becomes
    // 314 and 114 becomes 136.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.handler << " mirror " << r.mirror);
        call(r.handler, 0, 0, 0, r.mirror);
        // Stops here on a wrong count, as the loop below indexes draws_ by the expected layers.
        ASSERT_EQ(draws_.size(), r.layers.size());
        for (size_t i = 0; i < r.layers.size(); ++i) {
            const Layer& l = r.layers[i];
            const Draw& d = draws_[i];
            EXPECT_EQ(d.width, l.w) << i;
            EXPECT_EQ(d.words[0], l.h) << i;
            EXPECT_EQ(d.words[5], l.w - 1) << i;
            EXPECT_EQ(d.x(), l.x) << i;
            EXPECT_EQ(d.y(), l.y) << i;
            EXPECT_EQ(d.words[9], l.scale) << i;
            EXPECT_EQ(d.words[10], r.mirror) << i;
        }
    }
}

TEST_F(PictureAnimTest, AlphaCompareAroundTheSecondLayer) {
    wr32(rdram_, 0x801F39D0, 5);
    call(0x801BBA44, 0, 0, 0, 0);
    std::vector<uint32_t> words;
    for (uint32_t at = kDisplayListArea; at < rd32(rdram_, kPointerWord); at += 4) words.push_back(rd32(rdram_, at));
    // Between the two draws the handler sets the combiner, puts 0xFA in the blend colour's alpha
    // and switches alpha compare to threshold mode, so the second layer's texels with a lower
    // alpha are dropped. The last command turns the compare off again; without it the mode would
    // carry over to whatever is drawn next. Each 0xE4000000 pair is the fake drawer's own command,
    // whose second word it leaves unwritten.
    EXPECT_EQ(words, (std::vector<uint32_t>{0xE4000000u, 0, 0xFCFFFFFFu, 0xFFFCF279u, 0xF9000000u, 0x000000FAu,
                                            0xB9000002u, 0x00000001u, 0xE4000000u, 0, 0xB9000002u, 0}));
    EXPECT_EQ(draws_[0].x(), 357.0f);
    EXPECT_EQ(draws_[1].y(), 848.0f);
    EXPECT_EQ(draws_[1].words[9], 1365u);
}

}  // namespace
