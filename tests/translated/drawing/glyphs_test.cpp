// The font loader's glyph decoder: run-length records into the glyph slots.
#include <algorithm>
#include <random>
#include <string>

#include "drawing_fixture.h"
#include "translated/drawing/unpackers.h"

namespace drawing_test {
namespace {

constexpr uint32_t kRecord = 0x80200000u;
constexpr uint32_t kInfo = 0x80069D38u;
constexpr uint32_t kBitmaps = 0x80069E60u;
constexpr uint32_t kSlotSize = 288u;
constexpr uint32_t kSlots = 72u;
constexpr uint32_t kFill = 0xAAu;
// Everything the decoder may touch, with a margin on both sides.
constexpr uint32_t kWatchFrom = kInfo - 64;
constexpr uint32_t kWatchTo = kBitmaps + kSlotSize * kSlots + 512;

uint32_t stride_of(uint32_t w) { return (w + 7u) & ~7u; }

// Run-length codes of one row of texels (each a multiple of 16), runs of 1-16.
std::vector<uint8_t> encode_row(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out;
    for (std::size_t c = 0; c < row.size();) {
        std::size_t n = 1;
        while (n < 16 && c + n < row.size() && row[c + n] == row[c]) ++n;
        out.push_back(static_cast<uint8_t>(row[c] | (n - 1)));
        c += n;
    }
    return out;
}

// The slot bytes a glyph of these rows should leave: rows of the padded stride, odd
// rows with the halves of every 8-byte group swapped, then a zero row.
std::vector<uint8_t> expected_slot(uint32_t w, const std::vector<std::vector<uint8_t>>& rows) {
    const uint32_t s = stride_of(w);
    std::vector<uint8_t> out((rows.size() + 1) * s, 0);
    for (uint32_t r = 0; r < rows.size(); ++r)
        for (uint32_t c = 0; c < w; ++c) out[r * s + (c ^ ((r & 1u) ? 4u : 0u))] = rows[r][c];
    return out;
}

class GlyphTest : public DrawingTest {
protected:
    void SetUp() override {
        DrawingTest::SetUp();
        for (uint32_t a = kWatchFrom; a < kWatchTo; ++a) w8(a, kFill);
    }
    void plant(uint32_t w, uint32_t h, uint32_t b2, uint32_t b3, const std::vector<uint8_t>& codes) {
        w8(kRecord, w);
        w8(kRecord + 1, h);
        w8(kRecord + 2, b2);
        w8(kRecord + 3, b3);
        w32(kRecord + 4, 8 + static_cast<uint32_t>(codes.size()));
        for (uint32_t i = 0; i < codes.size(); ++i) w8(kRecord + 8 + i, codes[i]);
    }
    void decode(uint32_t slot) {
        testkit::ContextBuilder ctx = context();
        ctx.arg(0, kRecord).arg(1, slot);
        func_800302E0(rdram_, ctx);
    }
    std::vector<uint8_t> slot_bytes(uint32_t slot, uint32_t n) const {
        std::vector<uint8_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(r8(kBitmaps + kSlotSize * slot + i)));
        return out;
    }
    std::vector<uint8_t> watched() const {
        std::vector<uint8_t> out;
        for (uint32_t a = kWatchFrom; a < kWatchTo; ++a) out.push_back(static_cast<uint8_t>(r8(a)));
        return out;
    }
    // The watched bytes with slot g's entry and bitmap taken out.
    static std::vector<uint8_t> outside_slot(std::vector<uint8_t> bytes, uint32_t g) {
        const auto at = [](uint32_t a) { return static_cast<std::ptrdiff_t>(a - kWatchFrom); };
        std::fill(bytes.begin() + at(kInfo + 4 * g), bytes.begin() + at(kInfo + 4 * g + 4), 0);
        std::fill(bytes.begin() + at(kBitmaps + kSlotSize * g), bytes.begin() + at(kBitmaps + kSlotSize * (g + 1)), 0);
        return bytes;
    }
};

TEST_F(GlyphTest, WorkedExampleRowsSwappedHalvesAndClosingRow) {
    plant(5, 2, 0xFE, 0x03, {0x42, 0x81, 0xF5, 0x3F});
    decode(7);
    EXPECT_EQ(r32(kInfo + 28), 0x0502FE03u);
    const std::vector<uint8_t> want = {
        0x40, 0x40, 0x40, 0x80, 0x80, 0x00, 0x00, 0x00,  // row 0
        0xF0, 0xF0, 0x00, 0x00, 0xF0, 0xF0, 0xF0, 0xF0,  // row 1: odd, its run passes w by one
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // closing zero row
        kFill,                                           // untouched
    };
    EXPECT_EQ(slot_bytes(7, 25), want);
}

TEST_F(GlyphTest, RowsAlwaysStartWithANewRunAndOddRowsSwapEveryGroup) {
    struct Case {
        const char* what;
        uint32_t w, h;
        std::vector<uint8_t> codes;
        std::vector<uint8_t> want;  // slot bytes from 0; the byte after them keeps the fill
    };
    const Case cases[] = {
        {"a run past the stride lands in the next row, which its own codes overwrite", 3, 2,
         {0x1F, 0x20, 0x31},
         {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,  //
          0x00, 0x00, 0x00, 0x00, 0x20, 0x30, 0x30, 0x00,  //
          0, 0, 0, 0, 0, 0, 0, 0}},
        {"columns 8-11 of an odd row at bytes 12-15", 9, 2,
         {0x18, 0x23, 0x43, 0x50},
         {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0, 0, 0, 0, 0, 0, 0,
          0x40, 0x40, 0x40, 0x40, 0x20, 0x20, 0x20, 0x20, 0, 0, 0, 0, 0x50, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"h = 0: one zero row and no run code", 10, 0, {0x11}, std::vector<uint8_t>(16, 0)},
        {"w = 0: stride 0, no bitmap byte", 0, 3, {0x11}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        plant(c.w, c.h, 0, 0, c.codes);
        decode(2);
        EXPECT_EQ(r32(kInfo + 8), c.w << 24 | c.h << 16);
        std::vector<uint8_t> want = c.want;
        want.push_back(kFill);
        EXPECT_EQ(slot_bytes(2, static_cast<uint32_t>(want.size())), want);
    }
}

TEST_F(GlyphTest, EncodedGlyphsRoundTripIntoTheSlotLayout) {
    std::mt19937 rng(1202);
    for (int round = 0; round < 300; ++round) {
        SetUp();
        const uint32_t w = 1 + rng() % 24;
        const uint32_t s = stride_of(w);
        const uint32_t h = rng() % (kSlotSize / s);  // (h + 1) x s fits the slot
        std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w));
        std::vector<uint8_t> codes;
        for (auto& row : rows) {
            const uint8_t solid = static_cast<uint8_t>((rng() % 16) << 4);
            for (auto& t : row) t = rng() % 3 == 0 ? static_cast<uint8_t>((rng() % 16) << 4) : solid;
            const std::vector<uint8_t> rc = encode_row(row);
            codes.insert(codes.end(), rc.begin(), rc.end());
        }
        const uint32_t g = rng() % kSlots;
        plant(w, h, rng() & 0xFF, rng() & 0xFF, codes);
        const std::vector<uint8_t> before = watched();
        decode(g);
        std::vector<uint8_t> want = expected_slot(w, rows);
        EXPECT_EQ(slot_bytes(g, static_cast<uint32_t>(want.size())), want) << "w " << w << " h " << h;
        EXPECT_EQ(outside_slot(watched(), g), outside_slot(before, g)) << "w " << w << " h " << h;
        if (HasFailure()) break;
    }
}

TEST_F(GlyphTest, SlotPastTheFontIsRefusedAndLoggedOnce) {
    plant(8, 2, 1, 2, {0x17, 0x27});
    const std::vector<uint8_t> before = watched();
    testing::internal::CaptureStderr();
    decode(72);
    decode(0xFFFFFFFFu);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(watched(), before);
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1);
}

// Each of the two reports is written by the first case of its kind in a process, and only
// once: run in a process of its own, where neither has been written yet.
TEST_F(GlyphTest, EachReportIsWrittenOnceByTheFirstCase) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            plant(8, 2, 1, 2, {0x17, 0x27});
            decode(72);
            decode(0xFFFFFFFFu);
            std::vector<uint8_t> codes(20, 0x5F);
            plant(16, 20, 0, 0, codes);
            decode(71);
            decode(71);
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        "^\\[bmk\\] font: glyph slot 72 is past the font's 72 glyphs; the record is ignored\n"
        "\\[bmk\\] font: glyph 71 does not fit its 288-byte slot; the bytes past it are dropped\n$");
}

TEST_F(GlyphTest, RowsPastTheSlotAreDroppedAndTheNextGlyphKeepsItsBytes) {
    struct Case {
        const char* what;
        uint32_t w, h;
    };
    const Case cases[] = {
        {"rows of 16 beyond 288 bytes", 16, 20},
        {"a wide glyph whose closing row passes the end", 200, 1},
        {"the widest glyph, tallest", 255, 255},
    };
    std::string log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint8_t> codes;
        for (uint32_t r = 0; r < c.h; ++r)
            for (uint32_t n = 0; n < c.w; n += 16) codes.push_back(static_cast<uint8_t>(0x5F));
        plant(c.w, c.h, 0, 0, codes);
        const std::vector<uint8_t> before = watched();
        testing::internal::CaptureStderr();
        decode(71);  // the last slot: the bytes after it are not the font's
        log += testing::internal::GetCapturedStderr();
        EXPECT_EQ(outside_slot(watched(), 71), outside_slot(before, 71));
        // Inside the slot the first row is decoded as usual.
        EXPECT_EQ(slot_bytes(71, 1), std::vector<uint8_t>{0x50});
    }
    // One line for the whole run, not one per dropped byte (none here when an earlier test
    // of this process has logged it already).
    if (!log.empty()) {
        EXPECT_EQ(log, "[bmk] font: glyph 71 does not fit its 288-byte slot; the bytes past it are dropped\n");
    }
}

// Seeded damage to coded records: a glyph never writes outside its own slot, whatever
// its header and codes say.
TEST_F(GlyphTest, MutatedRecordsWriteOnlyTheirSlot) {
    std::mt19937 rng(7211);
    std::vector<uint8_t> record(8 + 600);
    for (int round = 0; round < 400; ++round) {
        SetUp();
        for (auto& b : record) b = static_cast<uint8_t>(rng());
        const uint32_t g = rng() % 80;  // some slots past the font
        for (uint32_t i = 0; i < record.size(); ++i) w8(kRecord + i, record[i]);
        const std::vector<uint8_t> before = watched();
        testing::internal::CaptureStderr();
        decode(g);
        testing::internal::GetCapturedStderr();
        if (g >= kSlots) {
            EXPECT_EQ(watched(), before) << "round " << round;
        } else {
            EXPECT_EQ(outside_slot(watched(), g), outside_slot(before, g)) << "round " << round;
        }
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace drawing_test
