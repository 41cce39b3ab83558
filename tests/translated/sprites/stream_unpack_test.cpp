// Entropy-coded sprite frames: images and span entries against a texel model of the run
// grammar, the worked rows of the format, the box placement, and damaged frames, which
// end inside the images and the span tables.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "dedara/registry.h"
#include "testkit/sprite_frames.h"
#include "testkit/testkit.h"
#include "translated/math/spans.h"
#include "translated/sections.h"
#include "translated/sprites/routines.h"
#include "translated/sprites/sprites_ram.h"

namespace {

using namespace bmk::translated;
using namespace bmk::translated::sprites_ram;
using testkit::StreamRow;
using testkit::StreamRun;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSlot = 2;
constexpr uint32_t kFrameAt = 0x80200000u;
constexpr uint32_t kLevels = 0x80210000u;
constexpr uint32_t kColours = 0x80240000u;
constexpr uint32_t kPalettePhysical = 0x00400000u;
constexpr uint32_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;
constexpr uint8_t kStale = 0xCC;
constexpr uint32_t kSpanGuard = 8;  // the words below the span tables belong to the lookup

uint16_t palette(uint32_t s) { return static_cast<uint16_t>(0x0843 * (s + 1) ^ 0x5A5A); }

struct Model {
    std::vector<std::vector<uint32_t>> level, colour;  // [row][column 0 .. W + 1]
    std::vector<std::pair<uint32_t, uint32_t>> spans;
};

// Texel model of the run grammar, independent of the decoder's byte clears.
// s: texels per colour row. A run at position 0 zeroes the colour texel before its row,
// which in the other row parity is texel (s - 1) XOR 2 of the row above.
Model model(uint32_t w, uint32_t s, const std::vector<StreamRow>& rows) {
    Model m;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<uint32_t> lv(w + 2, 0), co(w + 2, 0);
        auto set = [&](int64_t col, uint32_t c, int64_t l) {
            if (col < 0 || col >= static_cast<int64_t>(w + 2)) return;
            co[col] = c;
            if (l >= 0) lv[col] = static_cast<uint32_t>(l);
        };
        const StreamRow& row = rows[r];
        const bool ends_by_empty = r + 1 < rows.size() && rows[r + 1].empty();
        for (size_t i = 0; i < row.size(); ++i) {
            const StreamRun& run = row[i];
            const int64_t x = run.position, n = static_cast<int64_t>(run.pixels.size());
            set(x - 1, 0, -1);  // colour texel of position x - 2
            if (x == 0 && r > 0 && ((s - 1) ^ 2) < w + 2) m.colour[r - 1][(s - 1) ^ 2] = 0;
            set(x, palette(run.pixels[0]), (run.edge & 7) << 5);
            for (int64_t k = 0; k < n; ++k) set(x + 1 + k, palette(run.pixels[k]), 255);
            set(x + n + 1, palette(run.pixels.back()), ((run.edge >> 4) & 3) << 6);
            set(x + n + 2, 0, -1);
            const bool gap_follows = i + 1 < row.size() || !ends_by_empty;
            if (gap_follows && x + n + 1 < static_cast<int64_t>(w + 2)) {
                co[x + n + 1] &= 0xFF00;
                const int64_t t = i + 1 < row.size() ? row[i + 1].position : w;
                for (int64_t c = x + n + 2; c <= t + 1 && c < static_cast<int64_t>(w + 2); ++c) set(c, 0, 0);
            }
        }
        m.level.push_back(lv);
        m.colour.push_back(co);
        if (row.empty()) {
            m.spans.push_back({255, 0});
        } else {
            m.spans.push_back({static_cast<uint32_t>(row.front().position),
                               static_cast<uint32_t>(row.back().position + row.back().pixels.size() + 2)});
        }
    }
    return m;
}

class StreamUnpackTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        testkit::ContextBuilder map(rdram_);
        map.arg(0, 0).arg(1, 0).arg(2, 0).arg(3, kPalettePhysical).arg(4, 0xFFFFFFFFu).arg(5, 0xFFFFFFFFu);
        dedara::map_tlb_entry(rdram_, map);
        for (uint32_t s = 0; s < 16; ++s) dedara::sh(rdram_, 2 * s, palette(s));
        trees = testkit::sprite_trees();
        plant(kBlock4kHigh, trees.code_tree);
        plant(kBlock4kLow, trees.pixel_trees);
        w32(kCodeTreePtr, kBlock4kHigh);
        w32(kPixelTreesPtr, kBlock4kLow);
        w32(kImageSlotIndex, kSlot);
        w32(slot() + kSegBuffer, kColours);
        w32(slot() + kSegImage, kLevels);
    }
    uint32_t slot() const { return kSegmentEntry + 28 * kSlot; }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r8(uint32_t a) { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r32(uint32_t a) { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    int32_t rs16(uint32_t a) { return dedara::lh(rdram_, static_cast<int32_t>(a)); }
    void plant(uint32_t at, const Bytes& b) {
        for (size_t i = 0; i < b.size(); ++i) w8(at + static_cast<uint32_t>(i), b[i]);
    }
    void fill(uint32_t at, uint32_t n, uint8_t v) {
        for (uint32_t i = 0; i < n; ++i) w8(at + i, v);
    }
    // Images of s texels per row, h rows: stale content inside, guard bytes around.
    void prepare(uint32_t s, uint32_t h) {
        stride = s;
        level_row = (s + 7) & ~7u;
        rows = h;
        fill(kLevels - kGuard, level_row * h + 2 * kGuard, kGuardByte);
        fill(kColours - kGuard, 2 * s * h + 2 * kGuard, kGuardByte);
        fill(kLevels, level_row * h, kStale);
        fill(kColours, 2 * s * h, kStale);
        fill(kSpanTable - kSpanGuard, 2048 + kSpanGuard, kGuardByte);
        w32(kSpriteBufferWord1, 0x13572468);
    }
    uint32_t level(uint32_t r, uint32_t c) {
        const uint32_t a = kLevels + r * level_row + c;
        return r8((r & 1) ? a ^ 4 : a);
    }
    uint32_t colour(uint32_t r, uint32_t c) {
        const uint32_t a = kColours + r * 2 * stride + 2 * c;
        return r16((r & 1) ? a ^ 4 : a);
    }
    void expect_inside() {
        for (uint32_t i = 1; i <= kGuard; ++i) {
            ASSERT_EQ(r8(kLevels - i), kGuardByte);
            ASSERT_EQ(r8(kLevels + level_row * rows - 1 + i), kGuardByte);
            ASSERT_EQ(r8(kColours - i), kGuardByte);
            ASSERT_EQ(r8(kColours + 2 * stride * rows - 1 + i), kGuardByte);
        }
        for (uint32_t i = 1; i <= kSpanGuard; ++i) ASSERT_EQ(r8(kSpanTable - i), kGuardByte);
        ASSERT_EQ(r32(kSpriteBufferWord1), 0x13572468u);
    }
    void run(const Bytes& frame, uint32_t cursor) {
        plant(kFrameAt, frame);
        w32(kSpanCursor, cursor);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kFrameAt);
        stream_unpack(rdram_, ctx);
    }
    void run_in_box(const Bytes& frame, uint32_t cursor, int32_t d, uint32_t above, uint32_t below) {
        plant(kFrameAt, frame);
        w32(kSpanCursor, cursor);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kFrameAt).arg(1, static_cast<uint32_t>(d)).arg(2, (above << 16) | below);
        stream_unpack_in_box(rdram_, ctx);
    }
    std::pair<uint32_t, uint32_t> span(uint32_t at) { return {r16(at), r16(at + 2)}; }
    // Images and spans against the model, rows from `first`.
    void expect_model(uint32_t w, const std::vector<StreamRow>& frame_rows, uint32_t first, uint32_t spans_at) {
        const Model m = model(w, stride, frame_rows);
        for (uint32_t r = 0; r < frame_rows.size(); ++r) {
            for (uint32_t c = 0; c < w + 2; ++c) {
                ASSERT_EQ(level(first + r, c), m.level[r][c]) << "row " << r << " column " << c;
                if (m.level[r][c] != 0) {
                    ASSERT_EQ(colour(first + r, c), m.colour[r][c]) << "row " << r << " column " << c;
                }
            }
            ASSERT_EQ(span(spans_at + 4 * (first + r)), m.spans[r]) << "row " << r;
        }
    }
    testkit::SpriteTrees trees;
    uint32_t stride = 0, level_row = 0, rows = 0;
};

std::vector<StreamRow> random_rows(std::mt19937& rng, uint32_t w, uint32_t h) {
    std::vector<StreamRow> rows(h);
    bool any = false;
    for (auto& row : rows) {
        if (rng() % 4 == 0) continue;
        int32_t pos = static_cast<int32_t>(rng() % 6);
        while (true) {
            const int32_t room = static_cast<int32_t>(w) - pos;
            if (room < 1) break;
            const int32_t n = 1 + static_cast<int32_t>(rng() % std::min<uint32_t>(room, 12));
            StreamRun run{pos, static_cast<uint8_t>(rng() & 0xF7), {}};
            for (int32_t k = 0; k < n; ++k) run.pixels.push_back(static_cast<uint8_t>(rng() % 16));
            row.push_back(run);
            pos += n + 1 + static_cast<int32_t>(rng() % 5);
            if (rng() % 3 == 0) break;
        }
        any = any || !row.empty();
    }
    if (!any) rows[0].push_back({0, 0x11, {3}});
    return rows;
}

TEST_F(StreamUnpackTest, FramesMatchTheTexelModel) {
    std::mt19937 rng(20261217);
    for (int iteration = 0; iteration < 40; ++iteration) {
        SCOPED_TRACE(iteration);
        const uint32_t w = 1 + rng() % 40, h = 1 + rng() % 12;
        const auto frame_rows = random_rows(rng, w, h);
        const uint32_t s = (w + 5) & ~3u;
        prepare(s, h);
        const Bytes frame = testkit::stream_frame_encode(trees, -3, 7, static_cast<uint16_t>(w), frame_rows);
        run(frame, kSpanTable + 1024);
        const auto reference = testkit::stream_frame_reference_levels(trees, frame);
        for (uint32_t r = 0; r < h; ++r)
            for (uint32_t c = 0; c < w + 2; ++c) ASSERT_EQ(level(r, c), reference[r][c]) << "row " << r << " column " << c;
        EXPECT_EQ(rs16(slot() + kSegOriginX), -3);
        EXPECT_EQ(rs16(slot() + kSegOriginY), 7);
        EXPECT_EQ(rs16(slot() + kSegWidth), static_cast<int32_t>(w));
        EXPECT_EQ(rs16(slot() + kSegHeight), static_cast<int32_t>(h));
        EXPECT_EQ(rs16(slot() + kSegWidth2), static_cast<int32_t>(s));
        expect_model(w, frame_rows, 0, kSpanTable + 1024);
        EXPECT_EQ(r32(kSpanCursor), kSpanTable + 1024 + 4 * h);
        expect_inside();
    }
}

TEST_F(StreamUnpackTest, WorkedRows) {
    const uint16_t w = 30;
    prepare((w + 5) & ~3u, 3);
    const uint16_t c = 0x7BDF;
    for (uint32_t sym = 0; sym < 16; ++sym) dedara::sh(rdram_, 2 * sym, sym == 5 ? c : palette(sym));
    // Row 0: a single pixel with edge 0x35 at 10, gap 4, a run at 15, the row ends by 255.
    // Row 1 is empty. Row 2: a run at 16, its gap carried past the frame's end.
    testkit::SpriteStreamWriter sw(trees);
    sw.code(10).code(0x35).code(1).pixels({5}).code(4);
    sw.code(0x12).code(2).pixels({5, 5}).code(255);
    sw.code(16).code(0x01).code(1).pixels({5}).code(w - 17);
    run(sw.frame(0, 0, w, 3), kSpanTable);
    EXPECT_EQ(colour(0, 9), 0u);    // position 8
    EXPECT_EQ(colour(0, 10), c);    // left edge, position 9
    EXPECT_EQ(level(0, 10), 160u);
    EXPECT_EQ(colour(0, 11), c);
    EXPECT_EQ(level(0, 11), 255u);
    EXPECT_EQ(colour(0, 12), 0x7B00u);  // right edge after a gap keeps its first byte
    EXPECT_EQ(level(0, 12), 192u);
    EXPECT_EQ(colour(0, 13), 0u);
    EXPECT_EQ(level(0, 15), 64u);       // the run at 15: edge code 0x12
    EXPECT_EQ(colour(0, 18), c);        // right edge before 255 keeps all of it
    EXPECT_EQ(level(0, 18), 64u);
    EXPECT_EQ(span(kSpanTable), (std::pair<uint32_t, uint32_t>{10, 19}));
    EXPECT_EQ(span(kSpanTable + 4), (std::pair<uint32_t, uint32_t>{255, 0}));
    EXPECT_EQ(span(kSpanTable + 8), (std::pair<uint32_t, uint32_t>{16, 19}));
    for (uint32_t col = 0; col < w + 2u; ++col) EXPECT_EQ(level(1, col), 0u);
    expect_inside();
}

// The colour texels where the intensity is 0 come out of the clears alone: which the
// leading clear, the gap clear and an empty row after an odd row zero, and which keep the
// stale content of the colour image. W = 30, S = 32.
TEST_F(StreamUnpackTest, ColourTexelsOutsideTheRunsFollowTheClears) {
    const uint16_t w = 30;
    const uint32_t s = (w + 5) & ~3u;
    ASSERT_EQ(s, 32u);
    prepare(s, 5);
    // Row 0 (even): a run at 8, the row ended by 255, so row 1 is empty; 255 again makes
    // row 2 empty after the odd row 1. Row 3 (odd): a run at 1, a gap of 13 to a run at 16,
    // ended by 255; row 4 is empty after it.
    testkit::SpriteStreamWriter sw(trees);
    sw.code(8).code(0x11).code(1).pixels({1}).code(255).code(255);
    sw.code(1).code(0x11).code(2).pixels({2, 3}).code(13).code(0x11).code(1).pixels({4}).code(255);
    sw.code(0);
    run(sw.frame(0, 0, w, 5), kSpanTable);
    constexpr uint32_t kSt = 0xCCCC;
    const uint32_t p1 = palette(1), p2 = palette(2), p3 = palette(3), p4 = palette(4);
    // Columns [from, to) of a row set to v.
    auto row = [](std::initializer_list<std::tuple<uint32_t, uint32_t, uint32_t>> parts) {
        std::vector<uint32_t> r(32, 0xFFFFFFFFu);
        for (auto [from, to, v] : parts)
            for (uint32_t c = from; c < to; ++c) r[c] = v;
        return r;
    };
    const std::vector<uint32_t> colours[5] = {
        // The leading clear stops after columns 0-7: 8 x 1 reaches the run at 8.
        row({{0, 8, 0}, {8, 11, p1}, {11, 12, 0}, {12, 32, kSt}}),
        row({{0, 32, kSt}}),  // empty after an even row: not written
        row({{0, 32, 0}}),    // empty after an odd row: cleared
        // The gap clear from column 4 runs in 8-column steps up to the one that reaches
        // column 17 (position 16), its colour steps 4 columns further: 0 up to column 27.
        row({{0, 1, 0}, {1, 3, p2}, {3, 4, p3}, {4, 5, p3 & 0xFF00u}, {5, 16, 0}, {16, 19, p4}, {19, 28, 0},
             {28, 32, kSt}}),
        row({{0, 32, 0}}),
    };
    const std::vector<uint32_t> levels[5] = {
        row({{0, 8, 0}, {8, 9, 32}, {9, 10, 255}, {10, 11, 64}, {11, 32, 0}}),
        row({{0, 32, 0}}),
        row({{0, 32, 0}}),
        row({{0, 1, 0}, {1, 2, 32}, {2, 4, 255}, {4, 5, 64}, {5, 16, 0}, {16, 17, 32}, {17, 18, 255}, {18, 19, 64},
             {19, 32, 0}}),
        row({{0, 32, 0}}),
    };
    for (uint32_t r = 0; r < 5; ++r) {
        for (uint32_t c = 0; c < s; ++c) {
            EXPECT_EQ(colour(r, c), colours[r][c]) << "row " << r << " column " << c;
            EXPECT_EQ(level(r, c), levels[r][c]) << "row " << r << " column " << c;
        }
    }
    EXPECT_EQ(span(kSpanTable + 12), (std::pair<uint32_t, uint32_t>{1, 19}));
    expect_inside();
}

TEST_F(StreamUnpackTest, EscapesOfSkipsAndGaps) {
    const uint16_t w = 600;
    // Leading 243 + 3 = 257; gap 254 + 3 = 257; then a plain gap 243; carried to the end.
    const std::vector<StreamRow> rows = {{{257, 0x11, {1}}, {515, 0x22, {2}}}, {{254, 0x33, {3, 4}}, {499, 0x11, {6}}}};
    prepare((w + 5) & ~3u, 2);
    testkit::SpriteStreamWriter sw(trees);
    sw.code(243).code(3).code(0x11).code(1).pixels({1}).code(254).code(3).code(0x22).code(1).pixels({2});
    sw.code(254).code(84).code(0x33)  // gap 338: 516 + 338 - 600 carries the skip 254
        .code(2).pixels({3, 4}).code(243).code(0x11).code(1).pixels({6});
    sw.code(254).code(100);  // carried past the last row
    run(sw.frame(0, 0, w, 2), kSpanTable);
    expect_model(w, rows, 0, kSpanTable);
    // A first code of 254 is a plain skip.
    prepare((w + 5) & ~3u, 1);
    testkit::SpriteStreamWriter plain(trees);
    plain.code(254).code(0).code(1).pixels({9}).code(254).code(600 - 255 - 254);
    run(plain.frame(0, 0, w, 1), kSpanTable);
    expect_model(w, {{{254, 0, {9}}}}, 0, kSpanTable);
    expect_inside();
}

TEST_F(StreamUnpackTest, GapCarriedIntoTheNextRow) {
    const uint16_t w = 20;
    prepare((w + 5) & ~3u, 2);
    testkit::SpriteStreamWriter sw(trees);
    sw.code(12).code(0).code(4).pixels({1, 2, 3, 4}).code(10);  // ends at 15, right edge 16
    sw.code(0).code(2).pixels({5, 6}).code(20 - 8);
    run(sw.frame(0, 0, w, 2), kSpanTable);
    EXPECT_EQ(span(kSpanTable), (std::pair<uint32_t, uint32_t>{12, 18}));
    EXPECT_EQ(span(kSpanTable + 4), (std::pair<uint32_t, uint32_t>{6, 10}));
    expect_model(w, {{{12, 0, {1, 2, 3, 4}}}, {{6, 0, {5, 6}}}}, 0, kSpanTable);
}

TEST_F(StreamUnpackTest, NoSpansWithoutACursor) {
    prepare(12, 2);
    run(testkit::stream_frame_encode(trees, 0, 0, 8, {{{1, 0x11, {1, 2}}}, {}}), 0);
    EXPECT_EQ(r32(kSpanCursor), 0u);
    for (uint32_t i = 0; i < 2048; ++i) ASSERT_EQ(r8(kSpanTable + i), kGuardByte);
}

TEST_F(StreamUnpackTest, FrameInABox) {
    // Box of W = 24 (D = 5), stride 32, 2 rows above, 6 frame rows, 3 below.
    const uint32_t s = 32, h = 11, w = 24;
    prepare(s, h);
    w16(slot() + kSegWidth, w);
    w16(slot() + kSegHeight, h);
    w16(slot() + kSegWidth2, s);
    std::vector<StreamRow> frame_rows = {{{8, 0x11, {1, 2}}}, {}, {}, {{5, 0x23, {4}}, {12, 0x31, {7, 7, 7}}}, {{20, 0x11, {9}}}, {}};
    run_in_box(testkit::stream_frame_encode(trees, 0, 0, w, frame_rows, 5), kSpanTable, 5, 2, 3);
    expect_model(w, frame_rows, 2, kSpanTable);
    EXPECT_EQ(level(3, 0), 0u);  // the skip 3 of the first row started its run at 8
    for (uint32_t r : {0u, 1u, 8u, 9u, 10u}) {
        EXPECT_EQ(span(kSpanTable + 4 * r), (std::pair<uint32_t, uint32_t>{255, 0})) << r;
        for (uint32_t col = 0; col < s; ++col) ASSERT_EQ(level(r, col), 0u) << r << "," << col;
    }
    EXPECT_EQ(r32(kSpanCursor), kSpanTable + 4 * h);
    expect_inside();
}

// A box entry wider than its stride (a damaged entry): the texels past the stride of the
// last row would lie past both images, and are dropped.
TEST_F(StreamUnpackTest, ABoxWiderThanItsStrideWritesInsideTheImages) {
    const uint32_t s = 16, h = 3, w = 40;
    for (const uint32_t column : {15u, 16u, 30u}) {
        SCOPED_TRACE(column);
        prepare(s, h);
        w16(slot() + kSegWidth, w);
        w16(slot() + kSegHeight, h);
        w16(slot() + kSegWidth2, s);
        run_in_box(testkit::stream_frame_encode(trees, 0, 0, w, {{}, {}, {{static_cast<int32_t>(column), 0x11, {1, 2, 3}}}}),
                   kSpanTable, 0, 0, 0);
        expect_inside();
        if (column == 15) {
            EXPECT_NE(level(2, 15), 0u);  // the last texel of the row is kept
        }
    }
}

TEST_F(StreamUnpackTest, DamagedFramesEndInsideTheImages) {
    const uint16_t w = 16;
    const uint32_t s = (w + 5) & ~3u;
    struct Case {
        const char* what;
        Bytes frame;
        uint32_t cursor;
    };
    testkit::SpriteStreamWriter endless(trees);
    for (int i = 0; i < 400; ++i) endless.code(255);
    testkit::SpriteStreamWriter wide(trees);
    wide.code(10).code(0x11).code(9).pixels({1, 1, 1, 1, 1, 1, 1, 1, 1}).code(0);
    testkit::SpriteStreamWriter far_skip(trees);
    far_skip.code(16).code(0x11).code(1).pixels({1});
    testkit::SpriteStreamWriter zero_run(trees);
    zero_run.code(2).code(0x11).code(0).code(0).code(0);
    testkit::SpriteStreamWriter rows_by_255(trees);
    rows_by_255.code(0).code(0x11).code(2).pixels({1, 2}).code(255);
    for (int i = 0; i < 300; ++i) rows_by_255.code(255);
    auto good = testkit::stream_frame_encode(trees, 0, 0, w, {{{3, 0x11, {1, 2, 3}}}, {{0, 0x11, {4}}}, {{14, 0x22, {5, 6}}}});
    const Case cases[] = {
        {"endless empty rows", endless.frame(0, 0, w, 6), kSpanTable + 2048 - 8},
        {"a run past the row", wide.frame(0, 0, w, 6), kSpanTable},
        {"a skip past the row", far_skip.frame(0, 0, w, 6), kSpanTable},
        {"a run of length 0", zero_run.frame(0, 0, w, 6), kSpanTable},
        {"rows ended by 255 past the box", rows_by_255.frame(0, 0, w, 6), kSpanTable + 1024 - 8},
        {"truncated", Bytes(good.begin(), good.begin() + 12), kSpanTable + 2048 - 4},
        {"taller than its stream", testkit::stream_frame_encode(trees, 0, 0, w, {{{3, 0x11, {1}}}, {}, {}}), kSpanTable + 2044},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(s, 6);
        fill(kFrameAt, 4096, 0);
        run(c.frame, c.cursor);
        expect_inside();
    }
}

// A frame that ends early keeps one span entry per row: the damaged row closes with what
// its runs drew, the rows after it become empty rows, and the box rows below follow.
TEST_F(StreamUnpackTest, DamagedFrameLeavesOneSpanEntryPerRow) {
    using Span = std::pair<uint32_t, uint32_t>;
    const uint16_t w = 16;
    const uint32_t h = 5;
    struct Case {
        const char* what;
        Bytes frame;
        uint32_t empty_from;  // first frame row left empty
        uint32_t level_from;  // columns of the row before it cleared from here (0: not checked)
        std::vector<Span> kept;  // (column, level) of that row that stay
        std::vector<Span> spans;
    };
    testkit::SpriteStreamWriter far_skip(trees);  // row 2 starts past the row
    far_skip.code(3).code(0x11).code(2).pixels({1, 2}).code(255).code(16);
    testkit::SpriteStreamWriter wide(trees);  // row 1's second run passes the row
    wide.code(3).code(0x11).code(3).pixels({1, 2, 3}).code(11);
    wide.code(0x11).code(2).pixels({4, 5}).code(3).code(0x11).code(15).pixels({6});
    testkit::SpriteStreamWriter zero_run(trees);  // row 0's first run has length 0
    zero_run.code(2).code(0x11).code(0);
    const Span empty{255, 0};
    const Case cases[] = {
        {"a skip past the row", far_skip.frame(0, 0, w, h), 1, 0, {{3, 32}, {4, 255}, {5, 255}, {6, 64}},
         {{3, 7}, empty, empty, empty, empty}},
        {"a run past the row", wide.frame(0, 0, w, h), 2, 6, {{1, 32}, {2, 255}, {3, 255}, {4, 64}},
         {{3, 8}, {1, 8}, empty, empty, empty}},
        {"a run of length 0", zero_run.frame(0, 0, w, h), 1, 2, {}, {{2, 4}, empty, empty, empty, empty}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alone, then in a box of 2 rows above and 3 below (D = 0).
        for (const bool in_box : {false, true}) {
            SCOPED_TRACE(in_box ? "in a box" : "alone");
            const uint32_t above = in_box ? 2 : 0, below = in_box ? 3 : 0, rows_all = h + above + below;
            const uint32_t s = in_box ? 24 : 20;  // the box's stride is a multiple of 8
            prepare(s, rows_all);
            if (in_box) {
                w16(slot() + kSegWidth, w);
                w16(slot() + kSegHeight, rows_all);
                w16(slot() + kSegWidth2, s);
                run_in_box(c.frame, kSpanTable + 1024, 0, above, below);
            } else {
                run(c.frame, kSpanTable + 1024);
                ASSERT_EQ(rs16(slot() + kSegWidth2), static_cast<int32_t>(s));
            }
            EXPECT_EQ(r32(kSpanCursor), kSpanTable + 1024 + 4 * rows_all);
            std::vector<Span> want(above, empty);
            want.insert(want.end(), c.spans.begin(), c.spans.end());
            want.insert(want.end(), below, empty);
            for (uint32_t r = 0; r < rows_all; ++r) EXPECT_EQ(span(kSpanTable + 1024 + 4 * r), want[r]) << "row " << r;
            for (uint32_t r = above + c.empty_from; r < rows_all; ++r)
                for (uint32_t col = 0; col < s; ++col) ASSERT_EQ(level(r, col), 0u) << "row " << r << " column " << col;
            const uint32_t before = above + c.empty_from - 1;
            for (uint32_t col = c.level_from; c.level_from > 0 && col < s; ++col)
                ASSERT_EQ(level(before, col), 0u) << "column " << col;
            for (auto [col, lv] : c.kept) EXPECT_EQ(level(before, col), lv) << "column " << col;
            expect_inside();
        }
    }
}

TEST_F(StreamUnpackTest, TallImagesKeepTheirSpansInsideTheTables) {
    // 300 rows from the second table: entries past its end would overwrite the cursor.
    std::vector<StreamRow> tall(300, StreamRow{{{1, 0x11, {2, 3}}}});
    prepare(8, 300);
    run(testkit::stream_frame_encode(trees, 0, 0, 4, tall), kSpanTable + 1024);
    EXPECT_EQ(r32(kSpanCursor), kSpanTable + 1024 + 4 * 300);
    EXPECT_EQ(span(kSpanTable + 2044), (std::pair<uint32_t, uint32_t>{1, 5}));
    EXPECT_EQ(level(299, 2), 255u);
    expect_inside();
}

TEST_F(StreamUnpackTest, SeededMutationsStayInside) {
    std::mt19937 rng(0x5EED);
    for (int iteration = 0; iteration < 1500; ++iteration) {
        const uint32_t w = 1 + rng() % 30, h = 1 + rng() % 10;
        Bytes frame = testkit::stream_frame_encode(trees, 0, 0, static_cast<uint16_t>(w), random_rows(rng, w, h));
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < edits; ++k) {
            const size_t at = rng() % frame.size();
            switch (rng() % 3) {
                case 0: frame[at] = static_cast<uint8_t>(rng()); break;
                case 1: frame[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
                default: frame.resize(at + 1); break;
            }
        }
        if (frame.size() < 8) frame.resize(8, 0);
        const uint32_t fw = frame[4] | (frame[5] << 8), fh = frame[6] | (frame[7] << 8);
        if (fw > 200 || fh > 24) {  // keep the box small enough for the guards
            frame[5] = 0;
            frame[4] = static_cast<uint8_t>(fw % 200);
            frame[7] = 0;
            frame[6] = static_cast<uint8_t>(fh % 24);
        }
        const uint32_t mw = frame[4] | (frame[5] << 8), mh = frame[6] | (frame[7] << 8);
        prepare((mw + 5) & ~3u, mh);
        fill(kFrameAt, 4096, static_cast<uint8_t>(rng()));
        run(frame, (rng() % 2) ? kSpanTable + 2048 - 4 * (rng() % 8) : 0);
        ASSERT_NO_FATAL_FAILURE(expect_inside()) << "iteration " << iteration;
    }
}

// --- Inner entries -------------------------------------------------------------------------

// A frame in a box whose rows reach every inner entry in both parities, decoded once from
// the main entry with the walkers watched: each entry, run from the registers and images
// of a point the main entry passed, finishes the same images, spans and cursor, and
// returns with the caller's registers.
class StreamUnpackEntryTest : public StreamUnpackTest {
protected:
    static constexpr uint32_t kS = 24, kH = 12, kW = 20, kD = 2;
    static constexpr uint32_t kSp = testkit::kDefaultStack;
    struct Step {
        DedaraContext pre, post;
        Bytes state;
    };
    Bytes snapshot() {
        Bytes b(kS * kH + 2 * kS * kH + 2048 + 4);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(kLevels), b.data(), kS * kH);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(kColours), b.data() + kS * kH, 2 * kS * kH);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(kSpanTable), b.data() + 3 * kS * kH, 2048);
        const uint32_t cursor = r32(kSpanCursor);
        std::memcpy(b.data() + 3 * kS * kH + 2048, &cursor, 4);
        return b;
    }
    void restore(const Bytes& b) {
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(kLevels), b.data(), kS * kH);
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(kColours), b.data() + kS * kH, 2 * kS * kH);
        dedara::rdram_write_bytes(rdram_, static_cast<int32_t>(kSpanTable), b.data() + 3 * kS * kH, 2048);
        uint32_t cursor;
        std::memcpy(&cursor, b.data() + 3 * kS * kH + 2048, 4);
        w32(kSpanCursor, cursor);
    }
    static void caller_registers(DedaraContext* c) {
        for (int i = 0; i < 8; ++i) c->gpr[16 + i] = 0x1000 + i;
        c->gp = 0x2828;
        c->fp = 0x3030;
        c->ra = static_cast<int32_t>(0x80001234u);
        c->sp = static_cast<int32_t>(kSp);
    }
    void expect_caller_registers(const DedaraContext* c) {
        for (int i = 0; i < 8; ++i) EXPECT_EQ(c->gpr[16 + i], 0x1000 + i);
        EXPECT_EQ(c->gp, 0x2828);
        EXPECT_EQ(c->fp, 0x3030);
        EXPECT_EQ(c->ra, static_cast<int32_t>(0x80001234u));
        EXPECT_EQ(c->sp, static_cast<int32_t>(kSp));
    }
    void SetUp() override {
        StreamUnpackTest::SetUp();
        testkit::SpriteStreamWriter sw(trees);
        sw.code(255).code(255).code(2);                                                        // rows 1, 2 empty; row 3 (odd)
        sw.code(0x31).code(3).pixels({1, 2, 3}).code(3).code(0x12).code(2).pixels({4, 5}).code(255);
        sw.code(1);                                                                            // row 4 empty
        sw.code(0x21).code(4).pixels({6, 7, 8, 9}).code(15);                                   // row 5, carried
        sw.code(0x13).code(2).pixels({10, 11}).code(4).code(0x22).code(3).pixels({12, 13, 14}).code(255);
        sw.code(4);                                                                            // row 7 empty
        sw.code(0x11).code(5).pixels({15, 0, 1, 2, 3}).code(10);                               // row 8, carried
        sw.code(0x33).code(2).pixels({4, 5}).code(20);                                         // row 9, past the end
        frame = sw.frame(0, 0, 18, 9);
        prepare(kS, kH);
        w16(slot() + kSegWidth, kW);
        w16(slot() + kSegHeight, kH);
        w16(slot() + kSegWidth2, kS);
        plant(kFrameAt, frame);
        w32(kSpanCursor, kSpanTable + 16);
        before = snapshot();

        testkit::Fakes fakes;
        auto watch = [this](dedara::Func* walker) {
            return [this, walker](uint8_t* rd, DedaraContext* c) {
                Step step{*c, {}, snapshot()};
                walker(rd, c);
                step.post = *c;
                steps.push_back(step);
            };
        };
        fakes.add(0x80032510u, watch(bmk::translated::flagged_list_skip_wide));
        fakes.add(0x800324A0u, watch(bmk::translated::flagged_list_skip));
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, kFrameAt).arg(1, kD).arg(2, (1u << 16) | 2u);
        caller_registers(ctx);
        stream_unpack_in_box(rdram_, ctx);
        expect_caller_registers(ctx);
        after = snapshot();
    }
    // The first walker call with the row in s0, the run position in s1 and, when n is
    // given, that run's n pixels decoded (the call that reads the code after the run).
    const Step& at(int64_t row, int64_t x, int64_t n = -1) {
        for (const Step& st : steps) {
            if (st.pre.s0 == row && st.pre.s1 == x && (n < 0 || (st.pre.s2 == n && st.pre.s3 == n))) return st;
        }
        ADD_FAILURE() << "no walker call at row " << row << ", position " << x;
        return steps.front();
    }
    void expect_rest(dedara::Func* entry, DedaraContext c, const Bytes& state) {
        restore(state);
        entry(rdram_, &c);
        EXPECT_EQ(snapshot(), after);
        expect_caller_registers(&c);
        expect_inside();
    }
    Bytes frame, before, after;
    std::vector<Step> steps;
};

TEST_F(StreamUnpackEntryTest, MainEntryKeepsOneEntryPerBoxRow) {
    EXPECT_EQ(r32(kSpanCursor), kSpanTable + 16 + 4 * kH);
    EXPECT_EQ(span(kSpanTable + 16 + 4 * 3), (std::pair<uint32_t, uint32_t>{4, 14}));
    EXPECT_EQ(span(kSpanTable + 16 + 4 * 9), (std::pair<uint32_t, uint32_t>{3, 7}));
    for (uint32_t r : {0u, 1u, 2u, 4u, 7u, 10u, 11u}) EXPECT_EQ(span(kSpanTable + 16 + 4 * r), (std::pair<uint32_t, uint32_t>{255, 0})) << r;
}

TEST_F(StreamUnpackEntryTest, BodyAndExitEntries) {
    {
        SCOPED_TRACE("body");
        restore(before);
        testkit::ContextBuilder ctx(rdram_);
        caller_registers(ctx);
        ctx->sp = static_cast<int32_t>(kSp - 48);  // the frame the main entry left, saved words and all
        ctx.arg(0, kFrameAt).reg(21, kW).reg(22, kS).reg(23, kD).arg(2, (1u << 16) | 2u);
        expect_rest(bmk::translated::func_80031028, ctx.ctx(), before);
    }
    {
        SCOPED_TRACE("exit");
        testkit::ContextBuilder ctx(rdram_);
        ctx->sp = static_cast<int32_t>(kSp - 48);
        expect_rest(bmk::translated::func_800314DC, ctx.ctx(), after);
    }
}

TEST_F(StreamUnpackEntryTest, EntriesInsideTheRowsRunTheRest) {
    struct Row {
        const char* what;
        dedara::Func* entry;
        int64_t row, x, n;  // the walker call the state is taken at
        bool after_code;    // the state after that call's code (else before the call)
        int64_t skip = -1;  // v0: a row start's skip
        int64_t row_ended = -1, end = 0;  // a row end: the row it closes and its end value
    };
    const Row table[] = {
        {"row start, odd", bmk::translated::func_800311C8, 3, 4, -1, false, 2},
        {"row start, even", bmk::translated::func_800311D4, 8, 6, -1, false, 4},
        {"run loop, even", bmk::translated::func_8003124C, 6, 10, -1, false},
        {"run loop, odd", bmk::translated::func_80031588, 3, 10, -1, false},
        {"gap step, even", bmk::translated::func_800313E4, 6, 10, 3, false},
        {"gap step, odd", bmk::translated::func_8003176C, 3, 4, 3, false},
        {"row end by 255, even", bmk::translated::func_8003132C, 6, 10, 3, true},
        {"row end by 255, odd", bmk::translated::func_800316A8, 3, 10, 2, true},
        {"row end, even", bmk::translated::func_800314A0, 9, 3, -1, false, 1, 8, 13},
        {"row end, odd", bmk::translated::func_80031894, 6, 4, -1, false, 2, 5, 9},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.what);
        const Step& st = at(r.row, r.x, r.n);
        DedaraContext c = r.after_code ? st.post : st.pre;
        if (r.after_code) {
            EXPECT_EQ(c.v0, 255);
        }
        if (r.skip >= 0) c.v0 = r.skip;
        Bytes state = st.state;
        if (r.row_ended >= 0) {  // back to before the row's end: its entry open, the cursor on it
            c.s0 = r.row_ended;
            c.s4 = r.end;
            uint32_t cursor;
            std::memcpy(&cursor, state.data() + state.size() - 4, 4);
            cursor -= 4;
            std::memcpy(state.data() + state.size() - 4, &cursor, 4);
        }
        expect_rest(r.entry, c, state);
    }
}

// The stream unpacker, the record unpacker and the additive unpacker with their inner
// entries, in the resident section.
TEST(SpriteUnpackRegistry, RoutinesAndInnerEntriesAreRegistered) {
    const std::pair<uint32_t, const char*> rows[] = {
        {0x80030EF0, "stream_unpack_in_box"}, {0x80030F60, "stream_unpack"},
        {0x80031028, "func_80031028"}, {0x800311C8, "func_800311C8"}, {0x800311D4, "func_800311D4"},
        {0x8003124C, "func_8003124C"}, {0x8003132C, "func_8003132C"}, {0x800313E4, "func_800313E4"},
        {0x800314A0, "func_800314A0"}, {0x800314DC, "func_800314DC"}, {0x80031588, "func_80031588"},
        {0x800316A8, "func_800316A8"}, {0x8003176C, "func_8003176C"}, {0x80031894, "func_80031894"},
        {0x800318D8, "record_unpack"}, {0x800319B4, "func_800319B4"}, {0x800319E8, "func_800319E8"},
        {0x80031A54, "func_80031A54"}, {0x80031AE0, "func_80031AE0"}, {0x80031B48, "func_80031B48"},
        {0x80031BB4, "func_80031BB4"}, {0x80031C70, "additive_frame_unpack"}, {0x80031DA4, "func_80031DA4"},
        {0x80031E34, "func_80031E34"}, {0x80031EA0, "func_80031EA0"}, {0x80031EB0, "func_80031EB0"},
        {0x80031F00, "func_80031F00"}, {0x80031F88, "func_80031F88"}, {0x80032098, "func_80032098"},
        {0x80032104, "func_80032104"}, {0x80032114, "func_80032114"}, {0x8003216C, "func_8003216C"},
    };
    const auto& span = kSectionSpans[kSectionResident];
    const auto list = dedara::build_function_list(kSectionResident, span.ram, span.size);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto [vram, name] = rows[i];
        EXPECT_STREQ(dedara::registered_function_name(kSectionResident, vram), name);
        if (i + 1 == std::size(rows)) continue;  // the last one runs to the next routine
        bool found = false;
        for (const auto& e : list) {
            if (e.offset != vram - span.ram) continue;
            found = true;
            EXPECT_EQ(e.rom_size, rows[i + 1].first - vram) << name;
        }
        EXPECT_TRUE(found) << name;
    }
}

// The lookup with the real palette selection and unpackers: a frame alone, then composed
// with an overlay frame of levels.
TEST_F(StreamUnpackTest, LookupUnpacksThroughTheRealUnpackers) {
    constexpr uint32_t kSet = 0x80280000u, kOverlaySet = 0x80281000u, kTable = 0x80282000u;
    for (uint32_t sym = 0; sym < 16; ++sym) w16(kFighterPalette1 + 2 * sym, palette(sym));
    for (uint32_t sym = 0; sym < 16; ++sym) dedara::sh(rdram_, 2 * sym, 0);
    const std::vector<StreamRow> rows = {{{2, 0x11, {1, 2, 3}}}, {}, {{0, 0x22, {4, 5}}, {6, 0x11, {6}}}};
    auto frame = testkit::stream_frame_encode(trees, 4, 6, 10, rows);
    auto le = [](Bytes& b, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    Bytes set{0, 0};
    le(set, 1, 2);
    le(set, 0x100, 4);
    le(set, 12, 4);
    set.resize(12, 0);
    set.insert(set.end(), frame.begin(), frame.end());
    plant(kSet, set);
    Bytes overlay_set{0, 0};
    le(overlay_set, 1, 2);
    le(overlay_set, 0x100, 4);
    le(overlay_set, 12, 4);
    const Bytes overlay = testkit::row_packed_encode(5, 6, 5, {{0x20, 0x20, 0x20, 0x20, 0x20}});
    overlay_set.insert(overlay_set.end(), overlay.begin(), overlay.end());
    plant(kOverlaySet, overlay_set);
    w32(kSpriteTable + 24 * 40, kSet);
    w32(kSpriteTable + 24 * 41 + 4, kOverlaySet);
    w8(kFightObject + kFighterColourSet, 2);
    w32(kLevelColourSets + 8, kTable);
    w16(kTable + 0x20 / 4, 0x0842);
    w32(kImageSlotIndex, 0);
    w32(kSegmentEntry + kSegBuffer, kColours);
    w32(kSegmentEntry + kSegImage, kLevels);
    auto lookup = [&](uint32_t overlay_record) {
        w32(kSpanCursor, kSpanTable);
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, 0).arg(1, 40).arg(2, 1).arg(3, 0).arg(4, overlay_record);
        sprite_table_lookup(rdram_, ctx);
    };

    w32(kImageSlotIndex, kSlot);  // the lookup names its own slot
    prepare(12, 3);
    lookup(0);
    EXPECT_EQ(r32(kImageSlotIndex), 0u);
    EXPECT_EQ(rs16(kSegmentEntry + kSegWidth2), 12);
    expect_model(10, rows, 0, kSpanTable);
    EXPECT_EQ(r32(kSpanCursor), kSpanTable + 12);

    // Composed: the overlay's anchor 5 - 1 = 4 meets the frame's, its row lands on the
    // frame's last row (anchor y 6 = 6, one row high, so 2 rows above it).
    prepare(16, 3);
    lookup(41);
    EXPECT_EQ(rs16(kSegmentEntry + kSegWidth2), 16);
    EXPECT_EQ(rs16(kSegmentEntry + kSegColourSet), 2);
    EXPECT_EQ(r32(kSpanCursor), r32(kSpriteBufferWord1));  // the overlay keeps no spans
    EXPECT_EQ(level(0, 3), 255u);       // frame row 0 untouched by the overlay
    EXPECT_EQ(level(0, 0), 0u);
    EXPECT_EQ(level(2, 0), 64u + 32u);  // left edge 64 + the overlay's 32
    EXPECT_EQ(level(2, 1), 255u);       // 255 + 32 saturates
    EXPECT_EQ(level(2, 3), 128u + 32u);  // right edge
    EXPECT_EQ(level(2, 4), 0x20u);      // an empty texel takes level and colour
    EXPECT_EQ(colour(2, 4), 0x0842u);
    EXPECT_EQ(level(2, 5), 0u);
    for (uint32_t col = 10; col < 16; ++col) EXPECT_EQ(level(0, col), 0u);  // padding cleared
    expect_inside();
}

}  // namespace
