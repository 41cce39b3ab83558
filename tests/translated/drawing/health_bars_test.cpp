// The health bars painted into their images, with the real span fill and byte-plane clear,
// against a pixel model of the bar and the worked cases.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "layer_2d_fixture.h"
#include "testkit/testkit.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/layer_2d.h"

namespace {

using namespace bmk::translated;
namespace dr = bmk::translated::drawing_ram;

// Paints health bars through health_bar_build into a colour plane and an alpha plane in emulated
// memory, then checks the pixels. A test plants a known picture, builds a bar over it and reads
// the planes back, either whole, against the same picture painted by model, or at chosen pixels.
// Both sides share the same two planes, so a picture has to be planted again before a build whose
// untouched pixels matter. The shape tables written in SetUp are the same constants that model
// reads, which keeps the two in step.
constexpr uint32_t kStack = 0x80390000u;
constexpr uint32_t kColourPlane = 0x80200000u;
constexpr uint32_t kAlphaPlane = 0x80204000u;
constexpr uint32_t kWidth = 132u;  // a multiple of 4; the alpha rows are 136 bytes
constexpr uint32_t kAlphaStride = 136u;
constexpr uint32_t kRows = 16u;
// First bar column of each side, indexed by side: side 0 spans columns 4 to 123 and side 1 columns
// 3 to 122.
constexpr uint32_t kBases[2] = {4u, 3u};
// Bar length in pixels for rows 2 to 9, so the row is the index plus 2. Side 1 shortens a row at
// its right end, side 0 at its left end.
constexpr std::array<uint32_t, 8> kExtents = {116, 118, 120, 120, 120, 119, 118, 116};
// Heights of the tip columns that hang below the bar from row 10; index 0 is column 6. The zero at
// index 4 means column 10 has no tip pixel, so the tests must skip it.
constexpr std::array<uint32_t, 13> kTips0 = {1, 2, 3, 4, 0, 2, 3, 1, 2, 4, 3, 2, 1};
// The same for side 1, with index 0 at column 111; column 114 has height zero.
constexpr std::array<uint32_t, 14> kTips1 = {2, 1, 3, 0, 4, 2, 1, 3, 2, 4, 1, 2, 3, 5};
constexpr uint32_t kGreen = 0x07C0u, kRed = 0xF800u, kWhite = 0xFFFFu;

struct Plane {
    std::vector<uint32_t> colour, alpha;  // [r * kWidth + x]
    bool operator==(const Plane&) const = default;
};

class HealthBarTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        layer_2d_test::route_span_fill_tail(fakes);
        w8(dr::kHealthBarShape, kBases[0]);
        w8(dr::kHealthBarShape + 1, kBases[1]);
        for (uint32_t i = 0; i < 8; ++i) w8(dr::kHealthBarShape + 4 + i, kExtents[i]);
        for (uint32_t i = 0; i < 13; ++i) w8(dr::kHealthBarShape + 0xC + i, kTips0[i]);
        for (uint32_t i = 0; i < 14; ++i) w8(dr::kHealthBarShape + 0x1C + i, kTips1[i]);
        // Bytes around the tables that no lookup may reach.
        w8(dr::kHealthBarShape + 0x19, 0x7F);
        w8(dr::kHealthBarShape + 0x2A, 0x7F);
        // Slots 4 and 5 serve sides 0 and 1 and point at the same planes, so one reader covers
        // both.
        for (uint32_t slot : {4u, 5u}) {
            const uint32_t e = dr::kSegmentEntry + dr::kSegmentEntrySize * slot;
            w32(e, kColourPlane);
            w32(e + 4, kAlphaPlane);
            dedara::sh(rdram_, static_cast<int32_t>(e + 0x10), kWidth);
        }
    }
    testkit::Fakes fakes;
    uint32_t r8(uint32_t a) const { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }

    // Pixel (r, x) in the texture-memory row layout of the data model.
    uint32_t colour_addr(uint32_t r, uint32_t x) const {
        // Odd rows swap pixel pairs within each group of four. With a width that is a multiple of
        // 4 the swap stays in its row: row 1, x 0 is index 132 ^ 2 = 134, byte offset 268.
        return kColourPlane + 2 * ((r * kWidth + x) ^ (r & 1 ? 2u : 0u));
    }
    // Odd rows swap the halves of each 8-byte group. Columns 128 to 131 then land on bytes 132 to
    // 135, which is why the stride is 136 and not 132.
    uint32_t alpha_addr(uint32_t r, uint32_t x) const { return kAlphaPlane + ((r * kAlphaStride + x) ^ (r & 1 ? 4u : 0u)); }

    // A picture whose every pixel differs from the bar's colours and alphas.
    Plane picture() const {
        Plane p{std::vector<uint32_t>(kRows * kWidth), std::vector<uint32_t>(kRows * kWidth)};
        for (uint32_t i = 0; i < kRows * kWidth; ++i) {
            // Colours run from 0x1001 to 0x1840 and alphas from 0x40 to 0x6F, so a pixel painted
            // by mistake, or one left unpainted, differs from the model.
            p.colour[i] = 0x1001u + i;
            p.alpha[i] = 0x40u + (i % 0x30u);
        }
        return p;
    }
    void plant(const Plane& p) {
        for (uint32_t r = 0; r < kRows; ++r)
            for (uint32_t x = 0; x < kWidth; ++x) {
                dedara::sh(rdram_, static_cast<int32_t>(colour_addr(r, x)), p.colour[r * kWidth + x]);
                w8(alpha_addr(r, x), p.alpha[r * kWidth + x]);
            }
    }
    Plane read() const {
        // Used for its size only; the loop overwrites every pixel.
        Plane p = picture();
        for (uint32_t r = 0; r < kRows; ++r)
            for (uint32_t x = 0; x < kWidth; ++x) {
                p.colour[r * kWidth + x] = r16(colour_addr(r, x));
                p.alpha[r * kWidth + x] = r8(alpha_addr(r, x));
            }
        return p;
    }

    void build(uint32_t side, uint32_t health, uint32_t flag) {
        // The slot number goes both into the current slot index and into the first argument.
        w32(dr::kImageSlotIndex, 4 + side);
        testkit::ContextBuilder ctx(rdram_, kStack);
        ctx.arg(0, 4 + side).arg(1, health).arg(2, side).arg(3, flag);
        health_bar_build(rdram_, ctx);
    }
};

// The bar as the data model describes it, painted pixel by pixel.
Plane model(Plane p, uint32_t side, uint32_t health, uint32_t fill) {
    // Health is 8.8 fixed point, capped at 120 pixels: 0x18FF gives 24, and 0x7900 and 0xFFFF both
    // give 120.
    const int32_t h = static_cast<int32_t>(std::min<uint32_t>(health >> 8, 120));
    const int32_t b = static_cast<int32_t>(kBases[side]);
    auto px = [&](int32_t r, int32_t x) -> uint32_t& { return p.colour[r * kWidth + x]; };
    auto al = [&](int32_t r, int32_t x) -> uint32_t& { return p.alpha[r * kWidth + x]; };
    for (int32_t r = 2; r <= 9; ++r) {
        const int32_t t = static_cast<int32_t>(kExtents[r - 2]);
        if (side == 1) {
            // Side 1 fills rightwards from its base and stops at the row's own length. At h = 120,
            // row 2 ends at 3 + 116 = 119 and its white edge is column 118.
            const int32_t filled_to = std::max(b, std::min(b + t, b + h));
            for (int32_t x = b; x < filled_to; ++x) px(r, x) = fill, al(r, x) = 0xC0;
            // The emptied part loses only its alpha; its colour stays as it was in the picture.
            for (int32_t x = filled_to; x < b + t; ++x) al(r, x) = 0;
            // An empty bar has no last filled pixel, so the edge falls on the base column, whose
            // alpha the loop above has just cleared.
            px(r, filled_to == b ? b : filled_to - 1) = kWhite;
        } else {
            const int32_t row_start = b + 120 - t;
            // Side 0 fills leftwards from column 124, so the edge is the first filled column: at h
            // = 120, row 2 starts at 124 - 116 = 8.
            const int32_t filled_from = std::max(row_start, b + 120 - h);
            for (int32_t x = row_start; x < filled_from; ++x) al(r, x) = 0;
            for (int32_t x = filled_from; x < b + 120; ++x) px(r, x) = fill, al(r, x) = 0xC0;
            // At h = 0 this is column 124, one past the bar. Only its colour changes, and its
            // alpha keeps the picture's value.
            px(r, filled_from) = kWhite;
        }
    }
    auto tip = [&](int32_t x, uint32_t c, uint32_t a) {
        const uint32_t height = side == 0 ? kTips0[x - 6] : kTips1[x - 111];
        for (uint32_t r = 10; r < 10 + height; ++r) px(r, x) = c, al(r, x) = a;
    };
    if (side == 1) {
        // The tip's edge is column h + 2, in line with the bar's last filled column 3 + h - 1. At
        // h = 109 it is column 111; at h = 108 it lies left of the tip and the whole tip is
        // cleared.
        for (int32_t x = 111; x <= 123; ++x) {
            if (x >= h + 3) tip(x, 0, 0);
            else tip(x, x == h + 2 ? kWhite : fill, 0xC0);
        }
    } else {
        // Here the tip's edge is column 126 - h, two to the right of the bar's own edge at 124 -
        // h. It moves from column 18 at h = 108 to column 6 at h = 120.
        const int32_t e = 126 - h;
        for (int32_t x = 6; x <= 18; ++x) {
            if (x < e) tip(x, 0, 0);
            else tip(x, x == e ? kWhite : fill, 0xC0);
        }
    }
    return p;
}

// "" when equal, else the first pixel that differs.
std::string first_difference(const Plane& got, const Plane& want) {
    for (uint32_t i = 0; i < kRows * kWidth; ++i)
        if (got.colour[i] != want.colour[i] || got.alpha[i] != want.alpha[i]) {
            char text[128];
            std::snprintf(text, sizeof text, "row %u x %u: colour %04X alpha %02X, expected %04X %02X", i / kWidth,
                          i % kWidth, got.colour[i], got.alpha[i], want.colour[i], want.alpha[i]);
            return text;
        }
    return "";
}

TEST_F(HealthBarTest, PlanesMatchTheModelByteForByte) {
    struct Row {
        uint32_t health, flag, fill;
    };
    // Includes full, empty, over-full and one-pixel bars, and both sides of the tip's start at 108
    // and 109. The flagged rows stay at 24 pixels or more, where the red does not pulse.
    const Row rows[] = {
        {0x7800, 0, kGreen}, {0x6C00, 0, kGreen}, {0x6D00, 1, kRed}, {0x0000, 0, kGreen}, {0x18FF, 1, kRed},
        {0x3A80, 0, kGreen}, {0x7900, 0, kGreen}, {0xFFFF, 1, kRed},  {0x0100, 0, kGreen}, {0x7700, 1, kRed},
    };
    for (uint32_t side = 0; side < 2; ++side)
        for (const Row& row : rows) {
            plant(picture());
            build(side, row.health, row.flag);
            EXPECT_EQ(first_difference(read(), model(picture(), side, row.health, row.fill)), "")
                << "side " << side << " health " << std::hex << row.health;
            // The display copy keeps all 16 bits, neither capped nor rounded: 0xFFFF is stored
            // although the bar is drawn as 120.
            EXPECT_EQ(r16(dr::kHealthDisplay + 2 * side), row.health);
        }
}

TEST_F(HealthBarTest, FullBarWorkedCases) {
    plant(picture());
    build(0, 0x7800, 0);
    for (uint32_t r = 2; r <= 9; ++r) {
        const uint32_t row_start = kBases[0] + 120 - kExtents[r - 2];
        EXPECT_EQ(r16(colour_addr(r, row_start)), kWhite) << r;
        EXPECT_EQ(r16(colour_addr(r, row_start + 1)), kGreen) << r;
        EXPECT_EQ(r8(alpha_addr(r, kBases[0] + 119)), 0xC0u) << r;
    }
    EXPECT_EQ(r16(colour_addr(10, 6)), kWhite);
    for (uint32_t x = 7; x <= 18; ++x)
        if (x != 10) {
            EXPECT_EQ(r16(colour_addr(10, x)), kGreen) << x;
        }

    plant(picture());
    build(1, 0x7800, 0);
    for (uint32_t r = 2; r <= 9; ++r) EXPECT_EQ(r16(colour_addr(r, kBases[1] + kExtents[r - 2] - 1)), kWhite) << r;
    EXPECT_EQ(r16(colour_addr(10, 122)), kWhite);
    EXPECT_EQ(r16(colour_addr(10, 121)), kGreen);
    // Even a full bar on side 1 ends at column 122, so the last tip column is cleared in colour
    // and alpha.
    EXPECT_EQ(r16(colour_addr(10, 123)), 0u);
    EXPECT_EQ(r8(alpha_addr(10, 123)), 0u);
}

TEST_F(HealthBarTest, TipColumnsAtH108And109) {
    plant(picture());
    build(0, 0x6C00, 0);
    for (uint32_t x = 6; x <= 17; ++x)
        if (kTips0[x - 6] != 0) {
            EXPECT_EQ(r8(alpha_addr(10, x)), 0u) << x;
        }
    EXPECT_EQ(r16(colour_addr(10, 18)), kWhite);
    plant(picture());
    build(1, 0x6C00, 0);
    for (uint32_t x = 111; x <= 123; ++x)
        if (kTips1[x - 111] != 0) {
            EXPECT_EQ(r8(alpha_addr(10, x)), 0u) << x;
        }
    plant(picture());
    build(1, 0x6D00, 0);
    EXPECT_EQ(r16(colour_addr(10, 111)), kWhite);
    EXPECT_EQ(r8(alpha_addr(10, 111)), 0xC0u);
}

TEST_F(HealthBarTest, EmptyBarPutsItsEdgeAtTheAnchor) {
    plant(picture());
    build(1, 0, 0);
    for (uint32_t r = 2; r <= 9; ++r) {
        EXPECT_EQ(r16(colour_addr(r, kBases[1])), kWhite) << r;
        EXPECT_EQ(r8(alpha_addr(r, kBases[1])), 0u) << r;
    }
    plant(picture());
    build(0, 0, 0);
    for (uint32_t r = 2; r <= 9; ++r) EXPECT_EQ(r16(colour_addr(r, kBases[0] + 120)), kWhite) << r;
}

// The pulse steps through its eight reds below 24 pixels; from 24 on the red is plain.
TEST_F(HealthBarTest, LowHealthPulse) {
    const uint32_t reds[8] = {0x2000, 0x4000, 0x6000, 0x8000, 0x9000, 0xB000, 0xD000, 0xF000};
    for (uint32_t counter = 0; counter < 40; ++counter) {
        w8(dr::kBlinkCounter, counter);
        plant(picture());
        // 0x17FF is 23 pixels, just under the limit. The white edge is then at column 25, so
        // column 3 shows the fill colour.
        build(1, 0x17FF, 1);
        // Each red lasts two counts and the cycle repeats after 16: counter 37 gives 5 >> 1 = 2,
        // which is 0x6000.
        EXPECT_EQ(r16(colour_addr(2, kBases[1])), reds[(counter & 15) >> 1]) << counter;
        build(1, 0x1800, 1);
        EXPECT_EQ(r16(colour_addr(2, kBases[1])), kRed) << counter;
        // Without the flag the bar stays green, even below 24 pixels.
        build(1, 0x1700, 0);
        EXPECT_EQ(r16(colour_addr(2, kBases[1])), kGreen) << counter;
    }
}

}  // namespace
