// Row-packed level frames: unpacked into an image slot's 8-bit image, and drawn
// additively onto a composed image. Images are read back through the odd-row word swap;
// guard bytes around them show that nothing is written outside.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "testkit/sprite_frames.h"
#include "testkit/testkit.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;
using testkit::row_packed_record;
using Bytes = std::vector<uint8_t>;

// Plants frames in emulated RAM, calls translated routines through a register context and compares
// the resulting bytes texel by texel. The slot record ties the steps together: the base fixture
// stores the image addresses there, the plain unpacker writes the frame's geometry into it, and
// the additive drawer works from geometry already in it. A test that runs both must therefore set
// the slot up again between them. Tests of the inner entries first take the main entry's result as
// the reference, then start in mid-frame with hand-set registers and expect the same remainder.
constexpr uint32_t kSlot = 3;
constexpr uint32_t kFrameAt = 0x80200000u;
constexpr uint32_t kLevels = 0x80210000u;   // 8-bit image
constexpr uint32_t kColours = 0x80220000u;  // colour image
constexpr uint32_t kColourTable = 0x80230000u;
constexpr uint32_t kGuard = 64;
// Unpacked levels are multiples of 0x10, so neither a level nor a cleared texel written by the
// plain unpacker can pass for this value.
constexpr uint8_t kGuardByte = 0xA5;

class RecordUnpackTest : public testkit::RdramTest {
protected:
    // Slot records are 28 bytes apart, so slot 3 starts 84 bytes into the table. A non-zero index
    // also makes the routine's own index arithmetic count.
    uint32_t slot() const { return kSegmentEntry + 28 * kSlot; }
    void SetUp() override {
        RdramTest::SetUp();
        w32(kImageSlotIndex, kSlot);
        w32(slot() + kSegBuffer, kColours);
        w32(slot() + kSegImage, kLevels);
    }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r8(uint32_t a) { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    int32_t rs16(uint32_t a) { return dedara::lh(rdram_, static_cast<int32_t>(a)); }
    void plant(uint32_t at, const Bytes& b) {
        for (size_t i = 0; i < b.size(); ++i) w8(at + static_cast<uint32_t>(i), b[i]);
    }
    void fill(uint32_t at, uint32_t n, uint8_t v) {
        for (uint32_t i = 0; i < n; ++i) w8(at + i, v);
    }
    // Texel x of row r of an image of `stride` bytes per row: odd rows swap the words.
    static uint32_t at(uint32_t base, uint32_t stride, uint32_t r, uint32_t x) {
        // The swap acts on 4-byte words within each 8 bytes, so base and stride must be multiples
        // of 8 or the XOR would leave the row. In row 1 of a 16-byte stride, x = 1 gives offset
        // 17, which becomes 21.
        const uint32_t a = base + r * stride + x;
        return (r & 1u) ? (a ^ 4u) : a;
    }
    // Returns the rows in texel order with the odd-row swap undone, so expectations can be written
    // left to right. pw is the padded row length, not the frame's width: a frame 21 wide needs 24
    // here.
    std::vector<Bytes> levels(uint32_t pw, uint32_t rows) {
        std::vector<Bytes> out(rows, Bytes(pw));
        for (uint32_t r = 0; r < rows; ++r)
            for (uint32_t x = 0; x < pw; ++x) out[r][x] = static_cast<uint8_t>(r8(at(kLevels, pw, r, x)));
        return out;
    }
    // The ASSERTs leave only this helper, so a caller that must stop at the first damaged guard
    // has to wrap the call in ASSERT_NO_FATAL_FAILURE. The image must have been surrounded with
    // guard bytes beforehand.
    void expect_guards(uint32_t base, uint32_t size) {
        for (uint32_t i = 1; i <= kGuard; ++i) {
            ASSERT_EQ(r8(base - i), kGuardByte) << "before the image, byte " << i;
            ASSERT_EQ(r8(base + size - 1 + i), kGuardByte) << "after the image, byte " << i;
        }
    }
    // The routine gets the frame's address but no length, so what it reads is bounded only by the
    // header and the records themselves.
    void unpack(const Bytes& frame) {
        plant(kFrameAt, frame);
        testkit::ContextBuilder ctx(rdram_);
        // Register 2 is v0. Starting it at 77 means the zero expected below has to come from the
        // routine.
        ctx.arg(0, kFrameAt).reg(2, 77);
        record_unpack(rdram_, ctx);
        EXPECT_EQ(ctx->v0, 0);
    }
    // One row of width 16 from a record body.
    Bytes unpack_row(const Bytes& body) {
        Bytes frame = testkit::sprite_frame_header(0, 0, 16, 1);
        const Bytes rec = row_packed_record(body);
        frame.insert(frame.end(), rec.begin(), rec.end());
        // 0xEE is no possible level, so a texel the unpacker leaves out shows up, including the
        // zeros it must write after the last code.
        fill(kLevels, 16, 0xEE);
        unpack(frame);
        return levels(16, 1)[0];
    }
};

// Pads the listed texels with zeros to 16, because the rest of a row that its codes do not reach
// is expected to be cleared.
Bytes row16(std::initializer_list<uint8_t> head) {
    Bytes r(head);
    r.resize(16, 0);
    return r;
}

TEST_F(RecordUnpackTest, CodesOfARow) {
    struct Case {
        Bytes body;
        Bytes texels;
    };
    // The first body byte counts leading zeros; codes follow. A code's high nibble is the level. A
    // low nibble of 1 to 7 is a run length, and 0 takes the length from the next byte. 8 to B add
    // a second texel 1 to 4 steps of 0x10 higher, C to F one 1 to 4 steps lower. So 0xFB gives
    // 0xF0 and 0xF0 + 0x40 = 0x130, stored as 0x30, while 0x2E would give 0x20 - 0x30, which is
    // negative, and only 0x20 is written.
    const Case cases[] = {
        {{}, row16({})},                                    // L = 1
        {{3}, row16({})},                                   // L = 2: a leading count only
        {{2, 0x00, 0, 0x11}, row16({0, 0, 0x10})},          // a zero run of 0
        {{0, 0x0C, 0x11}, row16({0x00, 0x10})},             // the pair's second texel would be -16
        {{0, 0xF8}, row16({0xF0, 0x00})},
        {{0, 0xFB}, row16({0xF0, 0x30})},
        {{0, 0x2E, 0x11}, row16({0x20, 0x10})},
        {{0, 0x2D, 0x11}, row16({0x20, 0x00, 0x10})},
        {{1, 0x30, 5, 0x21}, row16({0, 0x30, 0x30, 0x30, 0x30, 0x30, 0x20})},
        {{0, 0x23, 0x00, 2, 0x42}, row16({0x20, 0x20, 0x20, 0, 0, 0x40, 0x40})},
        {{0, 0x07, 0x11}, row16({0, 0, 0, 0, 0, 0, 0, 0x10})},
        // Damaged records: a long run of 0 draws nothing, a count byte past the end ends
        // the row, texels past the row are dropped.
        {{0, 0x30, 0, 0x11}, row16({0x10})},
        {{0, 0x11, 0x30}, row16({0x10})},
        {{0, 0x11, 0x00}, row16({0x10})},
        {{14, 0x57}, row16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x50, 0x50})},
        {{0, 0x50, 255, 0x50, 255}, Bytes(16, 0x50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.body));
        EXPECT_EQ(unpack_row(c.body), c.texels);
    }
}

TEST_F(RecordUnpackTest, HeaderFieldsAndOddRowLayout) {
    // Four little-endian halfwords: origin x 3, origin y 0xFFFB = -5, width 10, height 2. Reading
    // the origins back as signed values checks that the sign survives.
    Bytes frame = {0x03, 0x00, 0xFB, 0xFF, 0x0A, 0x00, 0x02, 0x00};
    for (int r = 0; r < 2; ++r) {
        const auto rec = row_packed_record({0, 0x11, 0x21, 0x31, 0x41, 0x51, 0x61, 0x71, 0x81});
        frame.insert(frame.end(), rec.begin(), rec.end());
    }
    unpack(frame);
    EXPECT_EQ(rs16(slot() + kSegOriginX), 3);
    EXPECT_EQ(rs16(slot() + kSegOriginY), -5);
    EXPECT_EQ(rs16(slot() + kSegWidth), 10);
    EXPECT_EQ(rs16(slot() + kSegHeight), 2);
    // The row length is the width rounded up to a multiple of 8, so 10 becomes 16 and row 1 starts
    // at byte 16.
    EXPECT_EQ(rs16(slot() + kSegWidth2), 16);
    const Bytes row{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    Bytes mem0, mem1;
    // These reads bypass at() on purpose. Going through it would hide a wrong layout if the helper
    // and the unpacker shared the same mistake.
    for (uint32_t i = 0; i < 8; ++i) {
        mem0.push_back(static_cast<uint8_t>(r8(kLevels + i)));
        mem1.push_back(static_cast<uint8_t>(r8(kLevels + 16 + i)));
    }
    EXPECT_EQ(mem0, row);
    EXPECT_EQ(mem1, (Bytes{0x50, 0x60, 0x70, 0x80, 0x10, 0x20, 0x30, 0x40}));
    // Clearing runs to the padded row length: columns 10 to 15 lie outside the width of 10 and are
    // still zero.
    for (uint32_t i = 8; i < 16; ++i) EXPECT_EQ(r8(kLevels + 16 + i), 0u);
}

TEST_F(RecordUnpackTest, EmptyGeometryWritesTheFieldsOnly) {
    // 0xFFF9 is -7 as a signed halfword, and rounding that up to a multiple of 8 gives 0, so a
    // negative width counts as empty. The fields still receive the raw header values.
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{0, 4}, {0xFFF9, 4}, {12, 0}}) {
        fill(kLevels - kGuard, 2 * kGuard, kGuardByte);
        unpack(testkit::sprite_frame_header(1, 2, w, h));
        EXPECT_EQ(r16(slot() + kSegWidth), w);
        EXPECT_EQ(r16(slot() + kSegHeight), h);
        EXPECT_EQ(r8(kLevels), kGuardByte);
    }
}

TEST_F(RecordUnpackTest, EncodedImagesRoundTripWithinGuards) {
    // 21 x 5 levels of runs of every length class.
    std::vector<Bytes> rows(5, Bytes(21, 0));
    for (uint32_t r = 0; r < 5; ++r)
        for (uint32_t x = 0; x < 21; ++x)
            rows[r][x] = static_cast<uint8_t>(x < r ? 0 : x < 2 + 3 * r ? 0x10 * (r + 1) : x < 15 ? 0xF0 : (x % 3) * 0x10);
    const uint32_t pw = 24;
    fill(kLevels - kGuard, pw * 5 + 2 * kGuard, kGuardByte);
    unpack(testkit::row_packed_encode(0, 0, 21, rows));
    auto got = levels(pw, 5);
    // The encoder was given 21 columns, but the unpacker also clears columns 21 to 23 of each
    // 24-byte row.
    for (auto& r : rows) r.resize(pw, 0);
    EXPECT_EQ(got, rows);
    expect_guards(kLevels, pw * 5);
}

TEST_F(RecordUnpackTest, MalformedRecordsStayInsideTheImage) {
    // L = 0 acts as 1; over-wide runs; a final record cut short by the frame's end.
    Bytes frame = testkit::sprite_frame_header(0, 0, 8, 4);
    // The first byte of each record is its length, itself included. The last one claims 9 bytes
    // but has 3, so its long run takes its count from whatever follows in RAM. That row's texels
    // are therefore not compared, only the guards.
    for (const Bytes& rec : {Bytes{0}, Bytes{5, 0, 0xF0, 200, 0x30}, Bytes{4, 7, 0x27, 0x37}, Bytes{9, 0, 0x10}})
        frame.insert(frame.end(), rec.begin(), rec.end());
    fill(kLevels - kGuard, 8 * 4 + 2 * kGuard, kGuardByte);
    unpack(frame);
    expect_guards(kLevels, 8 * 4);
    const auto got = levels(8, 4);
    EXPECT_EQ(got[0], Bytes(8, 0));
    EXPECT_EQ(got[1], Bytes(8, 0xF0));
    // Seven leading zeros leave one column, so the run of seven from 0x27 places a single 0x20 and
    // the code 0x37 places nothing.
    EXPECT_EQ(got[2], (Bytes{0, 0, 0, 0, 0, 0, 0, 0x20}));
}

// The inner entries, each from a planted register state of a point inside the frame,
// write the rest of the image as the main entry does and nothing before the point.
TEST_F(RecordUnpackTest, InnerEntriesWriteTheRestOfTheImage) {
    Bytes frame = testkit::sprite_frame_header(0, 0, 12, 3);
    for (const Bytes& body : {Bytes{2, 0x31, 0x00, 3, 0x5A}, Bytes{1, 0x40, 4, 0x23}, Bytes{0, 0x9C, 0x17}}) {
        const Bytes rec = row_packed_record(body);
        frame.insert(frame.end(), rec.begin(), rec.end());
    }
    // Records start after the 8-byte header. Their lengths are the body plus the length byte: 6
    // for row 0 and 5 for row 1. Changing a body means recomputing these and the read positions in
    // the cases.
    const uint32_t r0 = kFrameAt + 8, r1 = r0 + 6, r2 = r1 + 5, d = kLevels;
    fill(kLevels, 48, 0xEE);
    unpack(frame);
    const std::vector<Bytes> whole = levels(16, 3);
    // The main entry's result is pinned first, because the inner entries are judged only against
    // it.
    ASSERT_EQ(whole[0], row16({0, 0, 0x30, 0, 0, 0, 0x50, 0x80}));
    ASSERT_EQ(whole[1], row16({0, 0x40, 0x40, 0x40, 0x40, 0x20, 0x20, 0x20}));
    ASSERT_EQ(whole[2], row16({0x90, 0x80, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10}));
    struct Case {
        const char* what;
        dedara::Func* entry;
        uint32_t a0, a1, a2, a3;  // read position, record end, write position, row end
        uint32_t t3, t4;          // the texel writer's level and count
        // A negative value means that no second texel is pending; -1 is used for that in the
        // cases.
        int32_t t5;               // and the pair's second level
    };
    // Each point has to agree with the records. In the odd texel writer, the run 0x40 of 4 starts
    // at column 1 of row 1; at d + 19, column 3, two texels remain, and the read position is
    // already past the count byte.
    const Case cases[] = {
        {"even row start", bmk::translated::func_800319B4, r2, 0, d + 32, 0, 0, 0, -1},
        {"even next code", bmk::translated::func_800319E8, r0 + 2, r0 + 6, d + 2, d + 16, 0, 0, -1},
        {"even texel writer", bmk::translated::func_80031A54, r0 + 6, r0 + 6, d + 6, d + 16, 0x50, 1, 0x80},
        {"odd next code", bmk::translated::func_80031B48, r1 + 4, r1 + 5, d + 21, d + 32, 0, 0, -1},
        {"odd texel writer", bmk::translated::func_80031BB4, r1 + 4, r1 + 5, d + 19, d + 32, 0x40, 2, -1},
        {"exit", bmk::translated::func_80031AE0, 0, 0, d + 48, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(kLevels, 48, 0xEE);
        testkit::ContextBuilder ctx(rdram_);
        // Registers 8 and 9 hold the end of the image, 3 rows of 16 bytes, and the row length. The
        // main entry would have worked them out from the header, which the inner entries do not
        // pass through.
        ctx.arg(0, c.a0).arg(1, c.a1).arg(2, c.a2).arg(3, c.a3).reg(8, d + 48).reg(9, 16);
        ctx.reg(11, c.t3).reg(12, c.t4).reg(13, c.t5).reg(2, 77);
        c.entry(rdram_, ctx);
        EXPECT_EQ(ctx->v0, 0);
        const std::vector<Bytes> got = levels(16, 3);
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(got[r][x], r * 16 + x < c.a2 - d ? 0xEE : whole[r][x]) << "row " << r << " texel " << x;
    }
}

// --- additive drawing -------------------------------------------------------------------

class AdditiveUnpackTest : public RecordUnpackTest {
protected:
    static constexpr uint32_t kStride = 16;
    static constexpr uint32_t kRows = 6;
    void SetUp() override {
        RecordUnpackTest::SetUp();
        w16(slot() + kSegWidth, 5);  // padding from column 8
        w16(slot() + kSegWidth2, kStride);
        w16(slot() + kSegBoxHeight, kRows);
        w16(slot() + kSegColourSet, 2);
        w32(kLevelColourSets + 8, kColourTable);
        // Entries are 4 bytes apart with the colour in the first halfword. Twenty are needed: a
        // pair's second level can reach 0xF0 + 0x40 = 0x130, which is entry 19. Distinct colours
        // show which entry was used.
        for (uint32_t e = 0; e < 20; ++e) w16(kColourTable + 4 * e, 0x0100 + e);
        // The guards are laid first across image and margins, then the interior is zeroed; the
        // other order would overwrite the image with guard bytes.
        fill(kLevels - kGuard, kStride * kRows + 2 * kGuard, kGuardByte);
        fill(kColours - kGuard, 2 * kStride * kRows + 2 * kGuard, kGuardByte);
        fill(kLevels, kStride * kRows, 0);
        fill(kColours, 2 * kStride * kRows, 0);
    }
    void draw(const Bytes& frame, int32_t x0, uint32_t y0) {
        plant(kFrameAt, frame);
        testkit::ContextBuilder ctx(rdram_);
        // The row comes from the upper half of the third argument. The non-zero lower half checks
        // that those bits have no influence on the position.
        ctx.arg(0, kFrameAt).arg(1, static_cast<uint32_t>(x0)).arg(2, (y0 << 16) | 0x1234);
        additive_frame_unpack(rdram_, ctx);
    }
    Bytes one_row(const Bytes& body) {
        Bytes f = testkit::sprite_frame_header(0, 0, 8, 1);
        const Bytes rec = row_packed_record(body);
        f.insert(f.end(), rec.begin(), rec.end());
        return f;
    }
    uint32_t level(uint32_t r, uint32_t x) { return r8(at(kLevels, kStride, r, x)); }
    uint32_t colour(uint32_t r, uint32_t x) {
        // Colour pixels are 2 bytes, so both stride and column double. The same XOR by 4 then
        // moves whole pairs of pixels in odd rows.
        const uint32_t a = at(kColours, 2 * kStride, r, 2 * x);
        return r16(a);
    }
    void put(uint32_t r, uint32_t x, uint32_t lv, uint32_t c) {
        w8(at(kLevels, kStride, r, x), lv);
        w16(at(kColours, 2 * kStride, r, 2 * x), c);
    }
};

TEST_F(AdditiveUnpackTest, LevelsAndColoursAddWithSaturation) {
    struct Case {
        uint32_t e, p;     // the image's intensity and colour under the pixel
        uint32_t level;    // drawn level (colour from the table unless overridden)
        uint32_t c;        // level colour
        uint32_t e_after, p_after;
    };
    // Colours add as whole 16-bit words, and each 5-bit field that overflows is then set to its
    // maximum, with the carry left in the next field. 0xF83E + 0x0842 gives 0x0080 plus a lost top
    // bit; filling the top and bottom fields gives 0xF8BE. Bit 0 carries upwards too, hence 0x0001
    // + 0x0001 = 0x0002.
    const Case cases[] = {
        {0, 0x1234, 0x50, 0x0842, 0x50, 0x0842},   // empty texel: level and colour taken
        {200, 0, 96, 0, 255, 0},
        {100, 0, 48, 0, 148, 0},
        {1, 0xF83E, 0x10, 0x0842, 17, 0xF8BE},
        {1, 0x4210, 0x10, 0x4210, 17, 0x8420},
        {1, 0x0002, 0x10, 0xFFFE, 17, 0xFFFE},
        {1, 0x0001, 0x10, 0x0001, 17, 0x0002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.p << " + " << c.c);
        put(1, 2, c.e, c.p);
        // Entry level / 16 at 4 bytes each is offset level / 4: level 0x50 uses offset 20, entry
        // 5.
        w16(kColourTable + c.level / 4, c.c);
        draw(one_row({2, static_cast<uint8_t>(c.level | 1)}), 0, 1);
        EXPECT_EQ(level(1, 2), c.e_after);
        EXPECT_EQ(colour(1, 2), c.p_after);
    }
}

TEST_F(AdditiveUnpackTest, CodesDrawSkipAndPlacePixels) {
    struct Case {
        Bytes body;
        std::vector<std::pair<uint32_t, uint32_t>> drawn;  // (column, level) from x0 = 1
    };
    // Unlike in plain unpacking, the two ways to write zeros differ. 0x00 with a count moves on
    // without touching the image, whereas 0x07 draws seven pixels of level 0, which take colour
    // entry 0 on an empty image.
    const Case cases[] = {
        {{0, 0x00, 0, 0x11}, {{1, 0x10}}},
        {{0, 0x07}, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}},
        {{1, 0x30, 5}, {{2, 0x30}, {3, 0x30}, {4, 0x30}, {5, 0x30}, {6, 0x30}}},
        {{0, 0x9C}, {{1, 0x90}, {2, 0x80}}},
        {{0, 0x58}, {{1, 0x50}, {2, 0x60}}},
        {{0, 0x1F, 0x21}, {{1, 0x10}, {2, 0x20}}},
        {{0, 0xFB}, {{1, 0xF0}, {2, 0x130}}},   // a second level past 255 reads entry 19
        {{0, 0x00, 3, 0x21}, {{4, 0x20}}},
        {{0, 0x30, 0, 0x11}, {{1, 0x10}}},       // a long run of 0 draws nothing
        {{12, 0x57}, {{13, 0x50}, {14, 0x50}, {15, 0x50}}},  // the rest past the row is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.body));
        // Drawing adds to what is there, so each case needs the images emptied again.
        SetUp();
        draw(one_row(c.body), 1, 2);
        for (uint32_t x = 0; x < kStride; ++x) {
            uint32_t want_colour = 0, want_level = 0;
            for (auto [col, lv] : c.drawn) {
                if (col == x) {
                    want_colour = 0x0100 + lv / 16;
                    // The level is stored as a byte but the colour lookup uses the full value:
                    // 0x130 leaves 0x30 in the image and the colour 0x0113.
                    want_level = lv & 0xFF;
                }
            }
            EXPECT_EQ(colour(2, x), want_colour) << "column " << x;
            EXPECT_EQ(level(2, x), want_level) << "column " << x;
        }
        expect_guards(kLevels, kStride * kRows);
        expect_guards(kColours, 2 * kStride * kRows);
    }
}

TEST_F(AdditiveUnpackTest, PaddingClearsAndRowParity) {
    // The padding starts at the slot's width rounded up to a multiple of 8; at the stride
    // there is none.
    struct Row {
        uint32_t width, padding_from;
    };
    for (const Row& w : {Row{5, 8}, Row{8, 8}, Row{9, kStride}}) {
        SCOPED_TRACE(w.width);
        w16(slot() + kSegWidth, w.width);
        fill(kLevels, kStride * kRows, 0x77);
        fill(kColours, 2 * kStride * kRows, 0x66);
        // Two frame rows from row 3 (odd: swapped words).
        Bytes f = testkit::sprite_frame_header(0, 0, 8, 2);
        // The second record has no codes, yet its row still counts as a frame row and loses its
        // colour padding.
        for (const Bytes& rec : {Bytes{0, 0x21}, Bytes{}}) {
            const Bytes b = row_packed_record(rec);
            f.insert(f.end(), b.begin(), b.end());
        }
        draw(f, 0, 3);
        for (uint32_t r = 0; r < kRows; ++r) {
            const bool frame_row = r == 3 || r == 4;
            for (uint32_t x = 0; x < kStride; ++x) {
                const bool padding = x >= w.padding_from;
                // Level padding is cleared in all six rows, colour padding only in the rows the
                // frame covers. The one drawn pixel, 0x21 at column 0 of row 3, adds 0x20 to the
                // level.
                const uint32_t want_level = padding ? 0 : (r == 3 && x == 0) ? 0x77 + 0x20 : 0x77;
                EXPECT_EQ(level(r, x), want_level) << r << "," << x;
                const uint32_t want_colour = (padding && frame_row) ? 0 : (r == 3 && x == 0) ? 0x6666 + 0x0102 : 0x6666;  // no channel carries
                EXPECT_EQ(colour(r, x), want_colour) << r << "," << x;
            }
        }
        // Height 0: the padding of the rows above only.
        fill(kLevels, kStride * kRows, 0x77);
        // With no frame rows the routine stops after the rows above the start row, so rows 2 to 5
        // keep their padding levels.
        draw(testkit::sprite_frame_header(0, 0, 8, 0), 0, 2);
        for (uint32_t r = 0; r < kRows; ++r) {
            EXPECT_EQ(level(r, 12), r < 2 && w.padding_from <= 12 ? 0u : 0x77u) << r;
        }
    }
}

TEST_F(AdditiveUnpackTest, FramesTallerThanTheImageAndEmptyRecordsStayInside) {
    Bytes f = testkit::sprite_frame_header(0, 0, 8, 40);
    // Even records are 3 bytes long with a run of seven 0xF0. Odd ones have length 0, which
    // advances by one byte, so from there on the remaining bytes are read out of step as record
    // lengths. Only the bounds can be checked.
    for (int i = 0; i < 40; ++i) f.push_back(i % 2 ? 0 : 3), f.push_back(0), f.push_back(0xF7);
    draw(f, 0, 4);
    expect_guards(kLevels, kStride * kRows);
    expect_guards(kColours, 2 * kStride * kRows);
    // A start column of -3 puts the first three of the seven pixels left of column 0, in the last
    // row of the image.
    draw(f, -3, 5);
    expect_guards(kLevels, kStride * kRows);
    expect_guards(kColours, 2 * kStride * kRows);
}

// Seeded damage to row-packed frames, unpacked and drawn additively: both stay inside.
TEST_F(AdditiveUnpackTest, SeededMutationsStayInside) {
    std::mt19937 rng(0xADD);
    for (int iteration = 0; iteration < 1500; ++iteration) {
        std::vector<Bytes> levels_in(1 + rng() % 8, Bytes(1 + rng() % 12));
        for (auto& row : levels_in)
            for (auto& t : row) t = static_cast<uint8_t>((rng() % 3 == 0) ? 0 : (rng() % 16) << 4);
        Bytes frame = testkit::row_packed_encode(0, 0, static_cast<uint16_t>(levels_in[0].size()), levels_in);
        for (int k = 1 + static_cast<int>(rng() % 6); k > 0; --k) {
            // Offsets start at 8 so that damage hits records and leaves the header's sizes alone.
            const size_t at = 8 + rng() % (frame.size() - 8);
            if (rng() % 4 == 0) {
                frame.resize(at);
                break;
            }
            frame[at] = static_cast<uint8_t>(rng());
        }
        // Covers the bytes after a truncated frame, so reads beyond its end meet this iteration's
        // filler and not leftovers of a longer, earlier frame.
        frame.resize(frame.size() + 300, static_cast<uint8_t>(rng()));  // whatever follows in RAM
        // Additive onto a 16 x 6 image.
        draw(frame, static_cast<int32_t>(rng() % 20) - 4, rng() % 8);
        ASSERT_NO_FATAL_FAILURE(expect_guards(kLevels, kStride * kRows)) << "iteration " << iteration;
        ASSERT_NO_FATAL_FAILURE(expect_guards(kColours, 2 * kStride * kRows)) << "iteration " << iteration;
        // Unpacked alone, with a header that fits the guarded area.
        const uint32_t width = 1 + rng() % 16, height = 1 + rng() % 6;
        frame[4] = static_cast<uint8_t>(width);
        frame[5] = 0;
        frame[6] = static_cast<uint8_t>(height);
        frame[7] = 0;
        const uint32_t pw = (width + 7) & ~7u;
        fill(kLevels - kGuard, pw * height + 2 * kGuard, kGuardByte);
        unpack(frame);
        ASSERT_NO_FATAL_FAILURE(expect_guards(kLevels, pw * height)) << "iteration " << iteration;
        // unpack has replaced the slot's width and row length with those of this frame, and the
        // next draw depends on them.
        SetUp();
    }
}

// The inner entries of the additive unpacker, each from a planted register state of a
// point inside the frame: the rest of the images as the main entry draws them, nothing
// before the point.
TEST_F(AdditiveUnpackTest, InnerEntriesDrawTheRestOfTheFrame) {
    for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t x = 0; x < kStride; ++x) put(r, x, x % 3 == 0 ? 0 : 0x40 + r, 0x1000 + 0x21 * x + r);
    std::vector<Bytes> initial_levels(kRows, Bytes(kStride));
    std::vector<std::vector<uint32_t>> initial_colours(kRows, std::vector<uint32_t>(kStride));
    for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t x = 0; x < kStride; ++x) {
            initial_levels[r][x] = static_cast<uint8_t>(level(r, x));
            initial_colours[r][x] = colour(r, x);
        }
    auto reset_image = [&] {
        for (uint32_t r = 0; r < kRows; ++r)
            for (uint32_t x = 0; x < kStride; ++x) put(r, x, initial_levels[r][x], initial_colours[r][x]);
    };
    Bytes f = testkit::sprite_frame_header(0, 0, 8, 3);
    for (const Bytes& body : {Bytes{1, 0x32, 0x00, 2, 0x9C}, Bytes{0, 0x40, 3, 0x58}, Bytes{}}) {
        const Bytes rec = row_packed_record(body);
        f.insert(f.end(), rec.begin(), rec.end());
    }
    // Row 1 of the image uses the record at r0, row 2 the one at r1 and row 3 the one at r2,
    // because the frame is drawn from row 1.
    const uint32_t r0 = kFrameAt + 8, r1 = r0 + 6, r2 = r1 + 5;
    draw(f, 1, 1);
    std::vector<Bytes> whole_levels(kRows, Bytes(kStride));
    std::vector<std::vector<uint32_t>> whole_colours(kRows, std::vector<uint32_t>(kStride));
    for (uint32_t r = 0; r < kRows; ++r)
        for (uint32_t x = 0; x < kStride; ++x) {
            whole_levels[r][x] = static_cast<uint8_t>(level(r, x));
            whole_colours[r][x] = colour(r, x);
        }
    // Spot checks of the main entry: 0x9C draws 0x90 onto an empty column 6 of row 1 and
    // adds 0x80 onto column 7; rows 1-3 lose their padding, the others their 8-bit padding.
    EXPECT_EQ(whole_levels[1][6], 0x90u);
    EXPECT_EQ(whole_colours[1][6], 0x0109u);
    EXPECT_EQ(whole_levels[1][7], 0x41u + 0x80u);
    EXPECT_EQ(whole_levels[2][5], 0x42u + 0x60u);
    EXPECT_EQ(whole_colours[0][12], initial_colours[0][12]);
    for (uint32_t r = 0; r < kRows; ++r) EXPECT_EQ(whole_levels[r][12], 0u) << r;

    const uint32_t colour_of = 0x0100;  // the table's colour of level L is 0x0100 + L / 16
    struct Case {
        const char* what;
        dedara::Func* entry;
        uint32_t row, x;  // the point: rows before it keep, and inside a row its columns before x and its padding
        uint32_t a0, t0, t1;
        uint32_t v0, a2;
        int32_t a3;
    };
    const uint32_t row1 = kLevels + kStride, row2 = kLevels + 2 * kStride;
    // Here t0 is the start of the next record, t1 the level address of the current row and a2 the
    // pixels left in the run. At the end of a step a2 still includes the pixel just drawn: in the
    // even case columns 1 and 2 of a run of three are done, and 2 stands for column 2 plus the one
    // to come.
    const Case cases[] = {
        {"even row head", bmk::translated::func_80031DA4, 2, 0, r1, 0, row2, 0, 0, -1},
        {"even next code", bmk::translated::func_80031E34, 2, 1, r1 + 2, r2, row2, 0, 0, -1},
        {"even run start", bmk::translated::func_80031EA0, 2, 4, r2, r2, row2, 0x50, 1, 0x60},
        {"even pixel step", bmk::translated::func_80031EB0, 2, 1, r1 + 4, r2, row2, 0x40, 3, -1},
        {"end of an even pixel step", bmk::translated::func_80031F00, 2, 3, r1 + 4, r2, row2, 0x40, 2, -1},
        {"odd next code", bmk::translated::func_80032098, 1, 4, r0 + 3, r1, row1, 0, 0, -1},
        {"odd run start", bmk::translated::func_80032104, 1, 6, r1, r1, row1, 0x90, 1, 0x80},
        {"odd pixel step", bmk::translated::func_80032114, 1, 3, r0 + 3, r1, row1, 0x30, 1, -1},
        {"end of an odd pixel step", bmk::translated::func_8003216C, 1, 7, r1, r1, row1, 0x90, 1, 0x80},
        {"finish", bmk::translated::func_80031F88, 4, 0, 0, 0, kLevels + 4 * kStride, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_image();
        testkit::ContextBuilder ctx(rdram_);
        // x0, the frame's geometry and the images as the main entry's set-up leaves them.
        ctx.arg(1, 1).reg(11, kLevels + 4 * kStride).reg(12, kStride).reg(13, 8).reg(14, kLevels).reg(15, kColours);
        ctx.reg(24, kColourTable).reg(25, kRows);
        // The point: the end-of-step entries find the column of the pixel just drawn.
        const uint32_t column = c.entry == bmk::translated::func_80031F00 || c.entry == bmk::translated::func_8003216C
                                    ? c.x - 1
                                    : c.x;
        ctx.arg(0, c.a0).reg(8, c.t0).reg(9, c.t1).reg(10, column).reg(2, c.v0).reg(3, colour_of + c.v0 / 16);
        ctx.arg(2, c.a2).reg(7, c.a3);
        c.entry(rdram_, ctx);
        for (uint32_t r = 0; r < kRows; ++r)
            for (uint32_t x = 0; x < kStride; ++x) {
                // A row's padding is cleared at its head, so an entry in mid-row leaves that row's
                // columns from 8 on as they were. With x = 0 the head itself runs and clears them.
                const bool before = r < c.row || (r == c.row && c.x > 0 && (x < c.x || x >= 8));
                EXPECT_EQ(level(r, x), before ? initial_levels[r][x] : whole_levels[r][x]) << r << "," << x;
                EXPECT_EQ(colour(r, x), before ? initial_colours[r][x] : whole_colours[r][x]) << r << "," << x;
            }
        expect_guards(kLevels, kStride * kRows);
        expect_guards(kColours, 2 * kStride * kRows);
    }
}

}  // namespace
