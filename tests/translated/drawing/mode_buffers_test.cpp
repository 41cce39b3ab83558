// The fight's mode buffers from a synthetic cartridge: six raw-deflate blocks inflated
// end to end, image banks and images at odd addresses, decoded with the real inflater and
// run-length decoder into the image slots and glyph tables; images that do not fit their
// buffers refused; a set-up saved while it waited for the cartridge; slots 6-9.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "testkit/image_banks.h"
#include "testkit/rle_image.h"
#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "testkit/thread_snapshot.h"
#include "translated/boot/ram.h"
#include "translated/drawing/mode_buffers.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::mode_buffers_ram;

constexpr uint32_t kRomDmaRead = 0x80000740u;
constexpr uint32_t kStack = 0x80300000u;
constexpr uint32_t kSegment = 0x8004CDC0u;

uint32_t slot_rec(uint32_t slot) { return kSegment + 28 * slot; }

using testkit::image_banks::Banks;

class ModeBuffersTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes.add(kRomDmaRead, [this](uint8_t* rdram, DedaraContext* ctx) {
            ++reads;
            if (on_read) on_read(ctx);
            const auto& rom = cart.z64();
            dedara::rdram_write_bytes(rdram, static_cast<int32_t>(ctx->a1), rom.data() + static_cast<uint32_t>(ctx->a0),
                                      static_cast<uint32_t>(ctx->a2));
        });
        std::vector<uint8_t> palette(512);
        for (uint32_t k = 0; k < palette.size(); ++k) palette[k] = static_cast<uint8_t>(k * 2 + 0x40);
        put(kImagePalette, palette);
        std::vector<uint8_t> codes(26, 0);
        codes[0] = 0;
        codes[2] = 7;
        codes[3] = 7;  // the later image stands
        codes[4] = 3;
        codes[25] = 18;
        put(kGlyphCodeTable, codes);
    }
    void TearDown() override {
        fakes.reset();
        RdramTest::TearDown();
    }
    // The packed range: the inflated run cut into six pieces at odd places, each a block
    // of a big-endian distance and a stream, with a few filler bytes between.
    void pack(const std::vector<uint8_t>& inflated) {
        std::vector<uint8_t> range;
        ASSERT_NO_THROW(range = testkit::image_banks::packed_range(inflated));
        cart.bytes(kPackedRangeRom, range);
    }
    void setup() {
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx->s0 = 0x10;
        ctx->s1 = 0x11;
        ctx->s2 = 0x12;
        testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
        const testkit::RamModel above = testkit::caller_frame_whole(rdram_, kStack, 0x200);
        if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
        const int64_t ra_before = ctx->ra;
        game_buffers_setup(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        EXPECT_EQ(ctx->ra, ra_before) << "the return address";
        EXPECT_EQ(ctx->s0, 0x10);
        EXPECT_EQ(ctx->s1, 0x11);
        EXPECT_EQ(ctx->s2, 0x12);
    }
    void put(uint32_t at, const std::vector<uint8_t>& b) {
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(at), b.data(), b.size());
    }
    std::vector<uint8_t> read(uint32_t at, uint32_t n) {
        std::vector<uint8_t> b(n);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(at), b.data(), n);
        return b;
    }
    uint32_t r8(uint32_t a) { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r32(uint32_t a) { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    struct Glyph {
        uint32_t texture, x, y, row, rows;
        bool operator==(const Glyph&) const = default;
    };
    Glyph glyph(uint32_t g) {
        const uint32_t r = kGlyphRecords + 8 * g;
        return {r32(kGlyphImageTable + 4 * g), r16(r), r16(r + 2), r16(r + 4), r16(r + 6)};
    }
    static uint32_t s16(uint32_t w) { return (w + 5) & 0xFFFC; }

    testkit::CartridgeBuilder cart{0x900000};
    testkit::Fakes fakes;
    int reads = 0;
    std::function<void(DedaraContext*)> on_read;
};

TEST_F(ModeBuffersTest, SlotsAndGlyphTablesFromThePackedRange) {
    Banks banks;
    pack(banks.inflated());
    setup();
    EXPECT_EQ(reads, 1);
    const auto dma = fakes.calls_to(kRomDmaRead);
    EXPECT_EQ(static_cast<uint32_t>(dma[0].a0), 0x8F6AD0u);
    EXPECT_EQ(static_cast<uint32_t>(dma[0].a1), 0x802D4000u);
    EXPECT_EQ(static_cast<uint32_t>(dma[0].a2), 0x34C0u);
    // The six outputs lie end to end from 0x802D74C0.
    const std::vector<uint8_t> want = banks.inflated();
    const std::vector<uint8_t> got = read(kInflatedBanks, static_cast<uint32_t>(want.size()));
    EXPECT_TRUE(std::equal(want.begin() + 64, want.end(), got.begin() + 64));  // past the glyph alpha bytes

    EXPECT_EQ(r32(0x8004E968u), 29u);
    struct Slot {
        uint32_t slot, colour, alpha, x, y, w, rows;
    };
    const Slot slots[] = {
        {4, 0x800507D0u, 0x8004F290u, 0, 0, 20, 3},       {5, 0x80051C70u, 0x8004FD30u, 50, 51, 8, 1},
        {12, 0x80053110u, 0x80054088u, 400, 0, 7, 1},     {13, 0x80053638u, 0x80054088u, 401, 1, 7, 1},
        {14, 0x80053B60u, 0x80054088u, 402, 2, 7, 1},     {30, 0x8005E2E8u, 0, 505, 5, 9, 1},
        {29, 0x8005AEA8u, 0, 500, 0, 9, 1},
    };
    for (const Slot& s : slots) {
        SCOPED_TRACE(s.slot);
        const uint32_t rec = slot_rec(s.slot);
        EXPECT_EQ(r32(rec), s.colour);
        EXPECT_EQ(r32(rec + 4), s.alpha);
        EXPECT_EQ(r16(rec + 8), s.x);
        EXPECT_EQ(r16(rec + 0x0A), s.y);
        EXPECT_EQ(r16(rec + 0x10), s16(s.w));
        EXPECT_EQ(r16(rec + 0x0E), s.rows);
        // Pixel 1 of row 0: the run's first pixel.
        EXPECT_NE(r16(s.colour + 2), 0u);
        EXPECT_EQ(r16(s.colour + 2) & 1u, 1u);
    }
    // Slot 4's third row (even) from its alpha map: the run is opaque.
    EXPECT_EQ(r8(0x8004F290u + 2 * 24 + 5), 255u);

    // Glyphs from bank 1 by the code table.
    const uint32_t g0 = 0x80054348u;
    EXPECT_EQ(glyph(0), (Glyph{g0, 100, 0, s16(1), 1}));
    EXPECT_EQ(glyph(7), (Glyph{g0 + 864 * 7, 103, 3, s16(4), 1}));  // index 3 after index 2
    EXPECT_EQ(glyph(3), (Glyph{g0 + 864 * 3, 104, 4, s16(5), 1}));
    EXPECT_EQ(glyph(18), (Glyph{g0 + 864 * 18, 125, 25, s16(26), 1}));
    EXPECT_EQ(glyph(5), (Glyph{g0, 0, 0, 16, 1}));  // named by no index
    // Bank 2: glyphs 19-30; bank 3: 31-35 from images 0, 1, 2, 4, 5.
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(glyph(19 + i), (Glyph{0x8005A278u + 288 * i, 200 + i, i, 8, 1}));
    EXPECT_EQ(glyph(29), (Glyph{0x80058368u, 210, 10, 8, 1}));
    EXPECT_EQ(glyph(30), (Glyph{0x8005ADB8u, 211, 11, 8, 1}));
    const uint32_t bank3[5][2] = {{0x800586A8u, 0}, {0x80058C48u, 1}, {0x80058FA8u, 2}, {0x80059558u, 4}, {0x80059BE8u, 5}};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(glyph(31 + i), (Glyph{bank3[i][0], 300 + bank3[i][1], bank3[i][1], s16(5), 1})) << i;
    }
    // Glyph textures: glyph 7's first run pixel is image 3's colour.
    EXPECT_EQ(r16(g0 + 864 * 7 + 2), (static_cast<uint32_t>(0x44 | (0x46 << 8))) | 1u);
}

TEST_F(ModeBuffersTest, ImagesThatDoNotFitAreRefusedWithOneLine) {
    Banks banks;
    banks.b0[1] = testkit::rle_solid_image(200, 40);  // slot 5: 2 x 204 x 40 bytes for 5280
    banks.b2[11] = testkit::rle_solid_image(30, 4);   // glyph 30: 256 bytes for 240
    std::vector<uint8_t> codes(26, 0);
    codes[6] = 40;  // a glyph number without a buffer
    put(kGlyphCodeTable, codes);
    pack(banks.inflated());
    const std::vector<uint8_t> records_behind = read(kGlyphRecords + 8 * 36, 8 * 8);
    testing::internal::CaptureStderr();
    setup();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("image slot 5: the 200x40 image does not fit its buffer"), std::string::npos) << log;
    EXPECT_NE(log.find("glyph 30: the 30x4 image does not fit its buffer"), std::string::npos) << log;
    EXPECT_NE(log.find("glyph 40:"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
    // Nothing of the refused images written; slot 5's size fields untouched.
    EXPECT_EQ(read(0x80051C70u, 5280), std::vector<uint8_t>(5280, 0));
    EXPECT_EQ(read(0x8004FD30u, 2720), std::vector<uint8_t>(2720, 0));
    EXPECT_EQ(r32(slot_rec(5)), 0x80051C70u);
    EXPECT_EQ(r16(slot_rec(5) + 0x0E), 0u);
    EXPECT_EQ(glyph(30), (Glyph{0x80054348u, 0, 0, 16, 1}));
    EXPECT_EQ(read(0x8005ADB8u, 240), std::vector<uint8_t>(240, 0));
    EXPECT_EQ(read(kGlyphRecords + 8 * 36, 8 * 8), records_behind);
    // The rest is decoded as usual.
    EXPECT_EQ(r16(slot_rec(4) + 0x0E), 3u);
    EXPECT_EQ(glyph(29).x, 210u);
    EXPECT_EQ(r32(0x8004E968u), 29u);
}

// A glyph's alpha bytes go over the start of the inflated banks: a glyph whose colour fits
// its buffer but whose alpha bytes outgrow bank 0 is refused too.
TEST_F(ModeBuffersTest, AGlyphWhoseAlphaBytesOutgrowBankZeroIsRefused) {
    Banks banks;
    banks.b1[0] = testkit::rle_solid_image(16, 20);  // glyph 0: its colour fits 864 bytes
    pack(banks.inflated());
    testing::internal::CaptureStderr();
    setup();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[bmk] glyph 0: the 16x20 image does not fit its buffer; not decoded\n");
    EXPECT_EQ(glyph(0), (Glyph{0x80054348u, 0, 0, 16, 1}));
    EXPECT_EQ(glyph(7), (Glyph{0x80054348u + 864 * 7, 103, 3, s16(4), 1}));  // the others as usual
}

TEST_F(ModeBuffersTest, ASetUpSavedWhileReadingTheCartridgeFinishesAfterTheRestore) {
    Banks banks;
    pack(banks.inflated());
    std::optional<testkit::ThreadSnapshot> saved;
    on_read = [&](DedaraContext* ctx) {
        if (!saved) {
            saved = testkit::capture_thread(ctx);
            throw testkit::ThreadAbandoned{};
        }
    };
    testkit::ContextBuilder ctx(rdram_, kStack);
    ctx->s0 = 0x10;
    ctx->s2 = 0x12;
    EXPECT_THROW(game_buffers_setup(rdram_, ctx), testkit::ThreadAbandoned);
    ASSERT_TRUE(saved.has_value());
    testkit::resume_thread(rdram_, *saved, &game_buffers_setup);
    EXPECT_EQ(reads, 2);  // the read is made again on re-entry
    EXPECT_EQ(static_cast<uint32_t>(saved->ctx.sp), kStack);
    EXPECT_EQ(saved->ctx.s0, 0x10);
    EXPECT_EQ(saved->ctx.s2, 0x12);
    EXPECT_EQ(r32(0x8004E968u), 29u);
    EXPECT_EQ(glyph(7), (Glyph{0x80054348u + 864 * 7, 103, 3, s16(4), 1}));
    EXPECT_EQ(r16(slot_rec(30) + 8), 505u);
    EXPECT_EQ(dedara::game_thread_locals.resume.depth, 0u);
}

TEST_F(ModeBuffersTest, SlotsSixToNineAndTheShownValues) {
    auto raw = [&](uint32_t at, uint32_t w, uint32_t h) {
        put(at, {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                 static_cast<uint8_t>(w), 0, 0, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)});
    };
    raw(0x80046FA0u, 32, 16);
    raw(0x80046DD0u, 7, 5);
    raw(0x8011E560u, 40, 20);
    raw(0x8011E880u, 0xFFFF, 3);  // -1 as a signed width: half of it rounds to 0
    dedara::sw(rdram_, static_cast<int32_t>(0x8004E968u), 13);
    dedara::sw(rdram_, static_cast<int32_t>(kHealthDisplay), 0x12345678);
    dedara::sh(rdram_, static_cast<int32_t>(kGaugeShown), 0x9ABC);
    dedara::sb(rdram_, static_cast<int32_t>(kBlinkCounter), 77);
    testkit::ContextBuilder ctx(rdram_, kStack);
    testkit::scribble(rdram_, static_cast<uint32_t>(ctx->sp) - 0x800, 0x800);
    const testkit::RamModel above_1 = testkit::caller_frame_whole(rdram_, kStack, 0x200);
    if (ctx->ra == 0) ctx->ra = static_cast<int32_t>(0x80001230u);  // a return address that shows if it is lost
    const int64_t ra_before_1 = ctx->ra;
    segment_entries_6_9_init(rdram_, ctx);
    EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
    EXPECT_EQ(testkit::ram_differences(rdram_, above_1), "") << "the caller's frame";
    EXPECT_EQ(ctx->ra, ra_before_1) << "the return address";
    EXPECT_EQ(r32(0x8004E968u), 13u);
    const uint32_t want[4][5] = {{0x80046FA8u, 32, 16, 16, 8},
                                 {0x80046DD8u, 7, 5, 3, 2},
                                 {0x8011E568u, 40, 20, 20, 10},
                                 {0x8011E888u, 0xFFFF, 3, 0, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(6 + i);
        const uint32_t rec = slot_rec(6 + i);
        EXPECT_EQ(r32(rec + 4), want[i][0]);
        EXPECT_EQ(r16(rec + 0x0C), want[i][1]);
        EXPECT_EQ(r16(rec + 0x0E), want[i][2]);
        EXPECT_EQ(r16(rec + 0x08), want[i][3]);
        EXPECT_EQ(r16(rec + 0x0A), want[i][4]);
        EXPECT_EQ(r16(rec + 0x18), 7u);
    }
    EXPECT_EQ(r32(kHealthDisplay), 0u);
    EXPECT_EQ(r16(kGaugeShown), 0u);
    EXPECT_EQ(r8(kBlinkCounter), 0u);
}

TEST_F(ModeBuffersTest, SeededImageSizesNeverWriteOutsideTheBuffers) {
    // Random widths and heights in the image headers: whatever fits is decoded, the rest
    // refused; RAM outside the slot records, the buffers, the glyph tables, the work areas
    // and the inflater's state stays as it was.
    struct Range {
        uint32_t start, end;
    };
    const Range writable[] = {
        {0x8000BF70u, 0x8000BF90u},                  // inflater state
        {kSegment, kSegment + 28 * 31},              // slot records
        {0x8004E968u, 0x8004E96Cu},                  // image_slot_index
        {0x8004F290u, kGlyphRecords + 8 * 36},       // buffers and glyph tables
        {0x802D4000u, 0x80400000u},                  // staging, banks, stack, inflate work area
    };
    auto outside = [&](uint32_t a) {
        for (const Range& r : writable) {
            if (a >= r.start && a < r.end) return false;
        }
        return true;
    };
    std::mt19937 rng(2417);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        Banks banks;
        for (auto* b : {&banks.b0, &banks.b1, &banks.b2, &banks.b3, &banks.b4, &banks.b5}) {
            for (auto& image : *b) {
                if (rng() % 3 != 0) continue;
                const uint32_t w = rng() % 300, h = rng() % 64;
                image[4] = static_cast<uint8_t>(w);
                image[5] = static_cast<uint8_t>(w >> 8);
                image[6] = static_cast<uint8_t>(h);
                image[7] = 0;
            }
        }
        pack(banks.inflated());
        const std::vector<uint8_t> before = read(0x80000000u, 0x400000);
        testing::internal::CaptureStderr();
        setup();
        testing::internal::GetCapturedStderr();
        const std::vector<uint8_t> after = read(0x80000000u, 0x400000);
        uint32_t stray = 0;
        for (uint32_t i = 0; i < before.size(); ++i) {
            if (before[i] != after[i] && outside(0x80000000u + i) && stray++ == 0) {
                ADD_FAILURE() << std::hex << "written outside: " << 0x80000000u + i;
            }
        }
        EXPECT_EQ(stray, 0u);
        EXPECT_EQ(r32(0x8004E968u), 29u);
    }
}

}  // namespace
