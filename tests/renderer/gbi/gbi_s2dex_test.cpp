// The sprite microcodes: texture-load objects with their status words, background copies in
// strips, scaled backgrounds against the scissor, the S2DEX texture rectangle and the
// extended GBI's sub-commands.
#include "gbi_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using prism_test::GbiFixture;
using testkit::DisplayListBuilder;
using testkit::GbiFamily;

class GbiS2dexTest : public ::testing::Test, public GbiFixture {
protected:
    static constexpr uint32_t kObject = 0x200000;
    static constexpr uint32_t kImage = 0x210000;

    void SetUp() override {
        enhancement.framebufferFastPath = false;
    }

    // A background record: positions and sizes in the record's fixed-point forms.
    void plantBackground(uint32_t address, uint16_t imageW, uint16_t imageH, int16_t frameX, int16_t frameY,
                         uint16_t frameW, uint16_t frameH, uint16_t scaleW, uint16_t scaleH, uint8_t fmt = 0,
                         uint8_t siz = 2) {
        setN64Half(address + 0, 0);
        setN64Half(address + 2, imageW);
        setN64Half(address + 4, uint16_t(frameX));
        setN64Half(address + 6, frameW);
        setN64Half(address + 8, 0);
        setN64Half(address + 10, imageH);
        setN64Half(address + 12, uint16_t(frameY));
        setN64Half(address + 14, frameH);
        setN64Word(address + 16, kImage);
        setN64Half(address + 20, 0);
        setN64Bytes(address + 22, {fmt, siz});
        setN64Half(address + 24, 0);
        setN64Half(address + 26, 0);
        setN64Half(address + 28, scaleW);
        setN64Half(address + 30, scaleH);
        setN64Word(address + 32, 0);
    }

    void plantObjectLoad(uint32_t address, uint32_t type, uint16_t statusId, uint32_t flag, uint32_t mask) {
        setN64Word(address + 0, type);
        setN64Word(address + 4, kImage);
        setN64Half(address + 8, 0);
        setN64Half(address + 10, 63);
        setN64Half(address + 12, 16);
        setN64Half(address + 14, statusId);
        setN64Word(address + 16, flag);
        setN64Word(address + 20, mask);
    }
};

// One strip of a scaled background as drawn: its rectangle's rows (10.2) and its loads, each
// as the picture row it starts from (-1: the row above the picture), its TMEM word, its rows,
// its lower-right s and the byte within the row it starts at.
struct StripLoad {
    int32_t row;
    uint16_t tmem;
    uint16_t rows;
    uint16_t lrs = 256;  // 17 TMEM words a row: (17 - 1) x 16
    int32_t column = 0;
};
struct Strip {
    int32_t top, bottom;
    std::vector<StripLoad> loads;
    int16_t dsdx = 0, dtdy = 0;  // the rectangle's steps
};

// The draw calls so far: the closed ones in order, then the open one.
std::vector<const Prism::DrawCall*> drawCalls(GbiFixture& f) {
    std::vector<const Prism::DrawCall*> calls;
    const Prism::Workload& w = f.workload();
    for (uint32_t p = 0; p < std::max<uint32_t>(w.pairCount, 1); p++) {
        const Prism::FramebufferPair& fp = w.framebufferPairs[p];
        for (uint32_t j = 0; j < fp.projectionCount; j++) {
            for (uint32_t d = 0; d < fp.projections[j].drawCount; d++) {
                calls.push_back(&fp.projections[j].drawCalls[d].drawCall);
            }
        }
    }
    if (f.state->drawCall.triangleCount != 0) {
        calls.push_back(&f.state->drawCall);
    }
    return calls;
}

// The strips drawn after the first `skip` draw calls, each with the loads it samples.
std::vector<Strip> drawnStrips(GbiFixture& f, size_t skip, uint32_t image, uint32_t stride) {
    const Prism::Workload& w = f.workload();
    const std::vector<const Prism::DrawCall*> calls = drawCalls(f);
    std::vector<Strip> strips;
    for (size_t k = skip; k < calls.size(); k++) {
        const Prism::DrawCall* d = calls[k];
        Strip s{d->rect.uly, d->rect.lry, {}, d->dsdx, d->dtdy};
        for (uint32_t i = d->loadOpStart; i < d->loadOpStart + d->loadOpCount; i++) {
            const Prism::LoadOperation& op = w.loadOperations[i];
            const int32_t offset = int32_t(op.textureImage.address - image);
            const int32_t row = offset >= 0 ? offset / int32_t(stride) : -int32_t((-offset + stride - 1) / stride);
            s.loads.push_back({row, op.tile.tmem, uint16_t((op.lrt + 1) / 4), op.lrs, offset - row * int32_t(stride)});
        }
        strips.push_back(s);
    }
    return strips;
}

TEST_F(GbiS2dexTest, TextureLoadObjectsKeepTheirStatusWords) {
    useFamily(Prism::kGbiS2DEX2);
    struct Case {
        uint16_t statusId;
        uint32_t flag, mask;
        bool loads;
        uint32_t opcode = 0x05;  // the four forms, 0x05 to 0x08, load alike
    };
    const Case cases[] = {
        {4, 0x10, 0xF0, true},           // status word 1 becomes 0x10
        {4, 0x10, 0xF0, false, 0x06},    // already loaded
        {4, 0x20, 0xF0, true, 0x08},
        {4, 0x01, 0x0F, true},           // the low bits join: 0x21
        {4, 0x20, 0xF0, false},          // loaded under its mask, whatever the bits outside it
        {16, 0x10, 0xF0, true, 0x07},    // beyond the four status words: always loads
        {16, 0x10, 0xF0, true},
        {16, 0x80, 0xF0, true},
        {15, 0x10, 0xF0, true},          // the last status word, 3, keeps its own
        {15, 0x10, 0xF0, false},
    };
    for (const Case& c : cases) {
        const size_t before = workload().loadOperations.size();
        driver.objectLoad.loadMarker = 0x80;
        plantObjectLoad(kObject, 0x33, c.statusId, c.flag, c.mask);
        DisplayListBuilder list(GbiFamily::S2DEX2);
        list.raw(c.opcode << 24 | 23, kObject).end();
        run(list);
        EXPECT_EQ(workload().loadOperations.size(), before + (c.loads ? 1 : 0)) << c.statusId << " " << c.flag;
        EXPECT_EQ(driver.objectLoad.loadMarker, c.loads ? 0x81 : 0x80);
    }
    EXPECT_EQ(driver.objectLoad.status, (std::array<uint32_t, 4>{0, 0x21, 0, 0x10}));
    // A record of 24 bytes of which only 16 lie inside RDRAM is not read.
    driver.objectLoad.loadMarker = 0x80;
    const uint32_t last = kRDRAMBytes - 16;
    setN64Word(last, 0x33);
    setN64Word(last + 4, kImage);
    setN64Half(last + 8, 0);
    setN64Half(last + 10, 63);
    setN64Half(last + 12, 16);
    setN64Half(last + 14, 16);
    DisplayListBuilder cut(GbiFamily::S2DEX2);
    cut.raw(0x05u << 24 | 23, last).end();
    run(cut);
    EXPECT_EQ(driver.objectLoad.loadMarker, 0x80);
}

// A block load object sets up tile 7 from its type, size and TMEM fields and the texture
// image from its image and size; the other tiles keep theirs.
TEST_F(GbiS2dexTest, TextureLoadObjectSetsUpTileSevenAndTheImage) {
    useFamily(Prism::kGbiS2DEX2);
    // type: bits 16-23 = 2, bits 8-15 = 0x69, block load; size 65, TMEM 0x40, line 16.
    plantObjectLoad(kObject, 0x00026933, 16, 0, 0);
    setN64Half(kObject + 8, 0x40);
    setN64Half(kObject + 10, 65);
    Prism::RDPTile preset;
    preset.fmt = 4;
    preset.siz = 3;
    preset.line = 5;
    preset.tmem = 7;
    preset.palette = 9;
    preset.cms = 1;
    preset.cmt = 2;
    preset.masks = 3;
    preset.maskt = 4;
    preset.shifts = 5;
    preset.shiftt = 6;
    for (Prism::RDPTile& t : rdp().tiles) {
        t = preset;
    }
    // The record's address is taken down to its 8-byte word, an extended one as well.
    state->extendedAddressing = 1;
    DisplayListBuilder list(GbiFamily::S2DEX2);
    list.raw(0x05u << 24 | 23, 0x80000000u | (kObject + 4)).end();
    run(list);
    // tw = 0x690000 | (2 AND 66) << 7 | 0x40 = 0x690140.
    const Prism::RDPTile& t = rdp().tiles[7];
    EXPECT_EQ(t.fmt, 3);
    EXPECT_EQ(t.siz, 1);
    EXPECT_EQ(t.line, 0x80);
    EXPECT_EQ(t.tmem, 0x140);
    EXPECT_EQ(t.palette, 0);
    EXPECT_EQ(t.cms, 0);
    EXPECT_EQ(t.cmt, 0);
    EXPECT_EQ(t.masks, 0);
    EXPECT_EQ(t.maskt, 0);
    EXPECT_EQ(t.shifts, 0);
    EXPECT_EQ(t.shiftt, 0);
    // The block load over it: from texel 0 to the size's 65 words (260), dxt the line (16).
    EXPECT_EQ(t.uls, 0);
    EXPECT_EQ(t.ult, 0);
    EXPECT_EQ(t.lrs, 260);
    EXPECT_EQ(t.lrt, 16);
    for (uint32_t i = 0; i < 7; i++) {
        EXPECT_EQ(rdp().tiles[i], preset) << i;
    }
    EXPECT_EQ(rdp().textureImage.fmt, 0);
    EXPECT_EQ(rdp().textureImage.siz, 2);
    EXPECT_EQ(rdp().textureImage.width, 66);
    EXPECT_EQ(rdp().textureImage.address, kImage);
}

TEST_F(GbiS2dexTest, BackgroundCopyDrawsWholeStripsOnly) {
    useFamily(Prism::kGbiS2DEX);
    for (uint32_t i = 0; i < 8; i++) {
        Prism::RDPTile& t = rdp().tiles[i];
        t.fmt = 4;
        t.siz = 3;
        t.line = 5;
        t.tmem = 7;
        t.palette = 9;
        t.cms = t.cmt = 1;
        t.masks = t.maskt = 3;
        t.shifts = t.shiftt = 2;
    }
    const Prism::RDPTile preset = rdp().tiles[1];
    // 64 x 24 pixels, 16 rows per load: one whole strip and half of another.
    plantBackground(kObject, 64 * 4, 24 * 4, 0, 0, 64 * 4, 24 * 4, 0, 16 * 4);
    setN64Half(kObject + 24, 0x1A5);  // palette
    DisplayListBuilder list(GbiFamily::S2DEX);
    list.backgroundCopy(kObject).end();
    run(list);
    EXPECT_EQ(workload().rawPositions.size() / 4, 6u);
    EXPECT_EQ(workload().loadOperations.size(), 1u);
    // Tiles 7 and 0: the picture's format and size, 256 bytes a row (16 words), TMEM 0, the
    // palette's low four bits, nothing else; the others keep theirs.
    for (uint32_t i : {0u, 7u}) {
        SCOPED_TRACE(i);
        const Prism::RDPTile& t = rdp().tiles[i];
        EXPECT_EQ(t.fmt, 0);
        EXPECT_EQ(t.siz, 2);
        EXPECT_EQ(t.line, 16);
        EXPECT_EQ(t.tmem, 0);
        EXPECT_EQ(t.palette, 5);
        EXPECT_EQ(t.cms, 0);
        EXPECT_EQ(t.cmt, 0);
        EXPECT_EQ(t.masks, 0);
        EXPECT_EQ(t.maskt, 0);
        EXPECT_EQ(t.shifts, 0);
        EXPECT_EQ(t.shiftt, 0);
    }
    EXPECT_EQ(rdp().tiles[1], preset);

    // A record past RDRAM's end: nothing, the tiles untouched.
    const size_t loads = workload().loadOperations.size();
    rdp().tiles[0] = preset;
    rdp().tiles[7] = preset;
    for (uint32_t opcode : {0x01u, 0x02u}) {
        DisplayListBuilder outside(GbiFamily::S2DEX);
        outside.raw(opcode << 24, 0x7FFFE8).end();
        run(outside);
        EXPECT_EQ(workload().rawPositions.size() / 4, 6u) << opcode;
        EXPECT_EQ(workload().loadOperations.size(), loads) << opcode;
        EXPECT_EQ(rdp().tiles[0], preset) << opcode;
        EXPECT_EQ(rdp().tiles[7], preset) << opcode;
    }

    // No rows per load: nothing split, tile 0 keeps its size. A picture of height 0: no
    // strip, but tile 0 still takes the strips' size (the width less 4, the rows less 4).
    const struct {
        uint16_t imageH, rows;
        uint16_t lrs, lrt;
    } empty[] = {{96, 0, 0x11, 0x22}, {0, 64, 252, 60}};
    for (const auto& e : empty) {
        SCOPED_TRACE(e.rows);
        rdp().tiles[0].uls = 0x33;
        rdp().tiles[0].ult = 0x44;
        rdp().tiles[0].lrs = 0x11;
        rdp().tiles[0].lrt = 0x22;
        plantBackground(kObject, 64 * 4, e.imageH, 0, 0, 64 * 4, 24 * 4, 0, e.rows);
        run(list);
        EXPECT_EQ(workload().rawPositions.size() / 4, 6u);
        EXPECT_EQ(workload().loadOperations.size(), loads);
        EXPECT_EQ(rdp().tiles[0].uls, e.rows == 0 ? 0x33 : 0);
        EXPECT_EQ(rdp().tiles[0].ult, e.rows == 0 ? 0x44 : 0);
        EXPECT_EQ(rdp().tiles[0].lrs, e.lrs);
        EXPECT_EQ(rdp().tiles[0].lrt, e.lrt);
    }
    // 64 x 40 pixels: two whole strips, each with its load.
    plantBackground(kObject, 64 * 4, 40 * 4, 0, 0, 64 * 4, 40 * 4, 0, 16 * 4);
    run(list);
    EXPECT_EQ(workload().rawPositions.size() / 4, 6u + 12u);
    EXPECT_EQ(workload().loadOperations.size(), 1u + 2u);
}

// A 64 x 40 picture at frame (8, 12) in copy mode, 16 rows a load: two strips, each loaded
// into TMEM from its own first row and drawn unflipped at its place, 4 texels a pixel across
// in the record's steps and so 1 after copy mode's division.
TEST_F(GbiS2dexTest, BackgroundCopyLoadsAndDrawsEachStripInOrder) {
    useFamily(Prism::kGbiS2DEX);
    plantBackground(kObject, 64 * 4, 40 * 4, 8 * 4, 12 * 4, 64 * 4, 40 * 4, 0, 16 * 4);
    DisplayListBuilder list(GbiFamily::S2DEX);
    list.otherMode(true, 20, 2, 2u << 20).backgroundCopy(kObject).end();
    run(list);

    const Prism::RDPTile& size = rdp().tiles[0];
    EXPECT_EQ((std::array<uint32_t, 4>{size.uls, size.ult, size.lrs, size.lrt}),
              (std::array<uint32_t, 4>{0, 0, 252, 60}));
    const auto& loads = workload().loadOperations;
    ASSERT_EQ(loads.size(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const Prism::LoadOperation& op = loads[i];
        EXPECT_EQ(op.type, Prism::LoadType::Tile);
        EXPECT_EQ(op.tileIndex, 7);
        EXPECT_EQ((std::array<uint32_t, 4>{op.uls, op.ult, op.lrs, op.lrt}),
                  (std::array<uint32_t, 4>{0, 64 * i, 252, 64 * i + 60}));
        EXPECT_EQ(op.textureImage.address, kImage);
        EXPECT_EQ(op.textureImage.width, 64);
        EXPECT_EQ(op.tile.tmem, 0);
    }
    // Copy mode takes the rectangles out to whole pixels: columns 8 to 71, rows 12 to 27 and
    // 28 to 43.
    const std::vector<const Prism::DrawCall*> calls = drawCalls(*this);
    ASSERT_EQ(calls.size(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i]->triangleCount, 2u);
        EXPECT_EQ(calls[i]->rect, Prism::FixedPointRect(32, 48 + 64 * i, 287, 111 + 64 * i));
        EXPECT_EQ(calls[i]->dsdx, 0x400);
        EXPECT_EQ(calls[i]->dtdy, 0x400);
    }
    // Each strip from texel (0, 0) to (64, 16), corner by corner: upper left, upper right,
    // lower left, lower right, upper right, lower left.
    const std::vector<float> strip = {0, 0, 64, 0, 0, 16, 64, 16, 64, 0, 0, 16};
    std::vector<float> both = strip;
    both.insert(both.end(), strip.begin(), strip.end());
    EXPECT_EQ(workload().rawTexcoords, both);
}

// A 64-pixel-wide picture of 40 rows: the tiles' line is its width in 8-byte words at its texel
// size (32-bit texels count as 16-bit ones, their other half lying in the upper TMEM), and a
// colour-indexed picture loads half the rows the record gives at a time.
TEST_F(GbiS2dexTest, BackgroundCopyLineAndRowsFollowTheTexelSizeAndFormat) {
    useFamily(Prism::kGbiS2DEX);
    struct Case {
        uint8_t fmt, siz;
        uint16_t scaleH;  // rows per load in 10.2
        uint16_t line;
        size_t loads;
    };
    const Case cases[] = {
        {0, 0, 32 * 4, 64, 1},  // 4-bit: 32 bytes a row, 8 words
        {0, 1, 32 * 4, 32, 1},
        {0, 2, 32 * 4, 16, 1},
        {0, 3, 32 * 4, 16, 1},
        {2, 1, 32 * 4, 32, 2},  // colour-indexed: 16 rows a load, two strips
        {1, 1, 32 * 4, 32, 1},
        {3, 1, 32 * 4, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fmt) + "/" + std::to_string(c.siz));
        const size_t before = workload().loadOperations.size();
        plantBackground(kObject, 64 * 4, 40 * 4, 0, 0, 64 * 4, 40 * 4, 0, c.scaleH, c.fmt, c.siz);
        DisplayListBuilder list(GbiFamily::S2DEX);
        list.backgroundCopy(kObject).end();
        run(list);
        for (uint32_t i : {0u, 7u}) {
            EXPECT_EQ(rdp().tiles[i].fmt, c.fmt) << i;
            EXPECT_EQ(rdp().tiles[i].siz, c.siz) << i;
            EXPECT_EQ(rdp().tiles[i].line, c.line) << i;
        }
        EXPECT_EQ(workload().loadOperations.size() - before, c.loads);
        EXPECT_EQ(rdp().textureImage.fmt, c.fmt);
        EXPECT_EQ(rdp().textureImage.siz, c.siz);
        EXPECT_EQ(rdp().textureImage.width, 64);
        EXPECT_EQ(rdp().textureImage.address, kImage);
    }
}

// Under the framebuffer fast path a picture no framebuffer holds is drawn in strips as without
// it; one a framebuffer holds is drawn as one rectangle over the whole frame, in a group.
TEST_F(GbiS2dexTest, BackgroundCopyTakesTheFastPathOnlyForAFramebuffersPicture) {
    useFamily(Prism::kGbiS2DEX);
    enhancement.framebufferFastPath = true;
    // 64 x 24 pixels, 16 rows per load.
    plantBackground(kObject, 64 * 4, 24 * 4, 0, 0, 64 * 4, 24 * 4, 0, 16 * 4);
    DisplayListBuilder list(GbiFamily::S2DEX);
    list.backgroundCopy(kObject).end();
    run(list);
    EXPECT_EQ(workload().rawPositions.size() / 4, 6u);  // the whole strip only
    EXPECT_EQ(state->drawCall.rect.bottom(true), 15);   // its last row

    DisplayListBuilder drawn(GbiFamily::S2DEX);
    drawn.colorImage(0, 2, 64, kImage).fillRect(0, 0, 63 * 4, 23 * 4).colorImage(0, 2, 320, 0x300000);
    drawn.backgroundCopy(kObject).end();
    run(drawn);
    EXPECT_EQ(workload().rawPositions.size() / 4, 6u + 6u + 6u);  // the fill, then one rectangle
    EXPECT_EQ(state->drawCall.rect.top(true), 0);
    EXPECT_EQ(state->drawCall.rect.left(true), 0);
    EXPECT_EQ(state->drawCall.rect.bottom(true), 23);  // the frame's last row and column
    EXPECT_EQ(state->drawCall.rect.right(true), 63);
    const std::vector<const Prism::DrawCall*> calls = drawCalls(*this);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back()->dsdx, 0x1000);
    EXPECT_EQ(calls.back()->dtdy, 0x400);
}

// A scaled background of a framebuffer's picture takes the fast path too: the texture image
// it leaves is the picture's rows as 16-bit RGBA, 64 pixels a row.
TEST_F(GbiS2dexTest, ScaledBackgroundOfAFramebuffersPictureTakesTheFastPath) {
    useFamily(Prism::kGbiS2DEX);
    enhancement.framebufferFastPath = true;
    plantBackground(kObject, 64 * 4, 24 * 4, 0, 0, 64 * 4, 24 * 4, 1024, 1024);
    DisplayListBuilder drawn(GbiFamily::S2DEX);
    drawn.colorImage(0, 2, 64, kImage).fillRect(0, 0, 63 * 4, 23 * 4).colorImage(0, 2, 320, 0x300000);
    drawn.background1Cycle(kObject).end();
    run(drawn);
    EXPECT_EQ(workload().rawPositions.size() / 4, 6u + 6u);  // the fill, then one rectangle
    EXPECT_EQ(rdp().textureImage.fmt, 0);
    EXPECT_EQ(rdp().textureImage.siz, 2);
    EXPECT_EQ(rdp().textureImage.width, 64);
    EXPECT_EQ(rdp().textureImage.address, kImage);
}

TEST_F(GbiS2dexTest, ScaledBackgroundClipsAgainstTheScissor) {
    useFamily(Prism::kGbiS2DEX);
    rdp().setScissor(0, 400, 0, 1280, 960);
    // Entirely left of the scissor: nothing, and no draw-call group.
    plantBackground(kObject, 64 * 4, 64 * 4, 0, 0, 64 * 4, 64 * 4, 1024, 1024);
    DisplayListBuilder list(GbiFamily::S2DEX);
    list.background1Cycle(kObject).end();
    run(list);
    EXPECT_EQ(workload().rawPositions.size(), 0u);
    EXPECT_EQ(state->drawCallGroup.key, nullptr);

    // Inside it, at scale 0 (taken as a divisor of 1): drawn, in strips of loads.
    plantBackground(kObject, 64 * 4, 64 * 4, 400, 0, 64 * 4, 64 * 4, 0, 0);
    run(list);
    EXPECT_GT(workload().rawPositions.size(), 0u);
    EXPECT_GT(workload().loadOperations.size(), 0u);

    // Frames at the scissor's right and bottom edges: nothing while no column or row shows,
    // tile 0 untouched; one more and a strip is drawn.
    rdp().setScissor(0, 0, 0, 400, 400);
    struct Edge {
        int16_t frameX, frameY;
        bool draws;
    };
    const Edge edges[] = {{400, 0, false}, {396, 0, true}, {0, 400, false}, {0, 396, true}};
    for (const Edge& e : edges) {
        Prism::RDPTile& t0 = rdp().tiles[0];
        t0.fmt = 4;
        t0.line = 5;
        t0.masks = 3;
        const Prism::RDPTile preset = t0;
        const size_t before = workload().rawPositions.size();
        plantBackground(kObject, 64 * 4, 64 * 4, e.frameX, e.frameY, 64 * 4, 64 * 4, 1024, 1024);
        run(list);
        EXPECT_EQ(workload().rawPositions.size() > before, e.draws) << e.frameX << " " << e.frameY;
        if (!e.draws) {
            EXPECT_EQ(rdp().tiles[0], preset) << e.frameX << " " << e.frameY;
        }
    }
    rdp().setScissor(0, 400, 0, 1280, 960);

    // Pictures without width or height draw nothing.
    const size_t drawn = workload().rawPositions.size();
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{0, 256}, std::pair<uint16_t, uint16_t>{256, 0}}) {
        plantBackground(kObject, w, h, 400, 0, 64 * 4, 64 * 4, 1024, 1024);
        run(list);
        EXPECT_EQ(workload().rawPositions.size(), drawn);
    }
}

TEST_F(GbiS2dexTest, ScaledBackgroundSplitsIntoLoadsOfWholeTmemRows) {
    useFamily(Prism::kGbiS2DEX2);
    // 64 x 64 16-bit pixels at scale 1, shown from picture row 16: rows of 17 TMEM words, 30
    // rows per load. The 63 visible rows (the scaled picture is 63 wide and high) are strips
    // of 14 (the rest of the first load), 30 and 19 rows; the last load of 20 rows passes the
    // picture's bottom and is split into its last 4 rows and 16 rows from the top.
    plantBackground(kObject, 64 * 4, 64 * 4, 0, 0, 64 * 4, 64 * 4, 1024, 1024);
    setN64Half(kObject + 8, 16 * 32);
    setN64Half(kObject + 24, 0x1A5);  // palette
    DisplayListBuilder list(GbiFamily::S2DEX2);
    list.background1Cycle(kObject).end();
    run(list);
    EXPECT_EQ(workload().rawPositions.size() / 4, 18u);
    EXPECT_EQ(workload().loadOperations.size(), 4u);
    EXPECT_EQ(state->drawCall.rect, Prism::FixedPointRect(0, 176, 252, 252));
    EXPECT_EQ(rdp().tiles[0].line, 17);
    // Tile 0 whole: the picture's format and size, line 17, TMEM 0, the palette's low four
    // bits (of 0x1A5), clamp/mirror 1 and masks 15 on both axes, no shifts, size 0.
    const Prism::RDPTile tile0 = {.fmt = 0, .siz = 2, .line = 17, .tmem = 0, .palette = 5, .cms = 1, .cmt = 1,
                                  .masks = 15, .maskt = 15, .shifts = 0, .shiftt = 0};
    EXPECT_EQ(rdp().tiles[0], tile0);
}

// A picture shown from column 5 (imageX 160 in 10.5): the strips load from the 128-texel
// column its start lies in, so they start sampling at texel 5 - 4 = 1.
TEST_F(GbiS2dexTest, ScaledBackgroundStartsAtItsColumnWithinTheLoad) {
    useFamily(Prism::kGbiS2DEX2);
    plantBackground(kObject, 64 * 4, 64 * 4, 0, 0, 64 * 4, 64 * 4, 1024, 1024);
    setN64Half(kObject + 0, 160);
    DisplayListBuilder list(GbiFamily::S2DEX2);
    list.background1Cycle(kObject).end();
    run(list);
    ASSERT_GE(workload().rawTexcoords.size(), 2u);
    EXPECT_FLOAT_EQ(workload().rawTexcoords[0], 1.0f);
}

TEST_F(GbiS2dexTest, ScaledBackgroundStripsEndAtTheVisibleHeight) {
    useFamily(Prism::kGbiS2DEX2);
    // 64 x 64 16-bit pixels in a 64 x 64 frame, 128 bytes a row: rows of 17 TMEM words, so
    // 30 rows per load. A strip cut at the visible height loads only the rows it shows plus
    // one, R + 1 + (overshoot x sH >> 10), and its first load is cut the same way from the
    // rows left of the current load.
    struct Case {
        const char* name;
        uint16_t firstRow;    // the picture row shown at the frame's top
        uint16_t scaleH;      // 5.10
        int32_t scissorBottom;
        std::vector<Strip> strips;
        uint16_t firstColumn = 0;  // the picture column shown at the frame's left
        uint16_t imageRows = 64;
        int32_t origin = 0;           // the picture's y origin (10.5)
        uint32_t renderMode = 0;      // the object render mode
        uint32_t filter = 0;          // the other mode's texture filter bits (high word)
        bool fixBilerpMismatch = true;
    };
    const Case cases[] = {
        // Not cut: 28 frame rows of the 14 left of the first load, then the 36 left need 18
        // rows (19 with the row past the cut) of the next load of 30.
        {"magnified, first strip whole", 16, 512, 960, {{0, 112, {{16, 0, 14}}}, {112, 256, {{30, 0, 19}}}}},
        // The visible height ends where the first load does: not cut, all 14 rows loaded.
        {"first strip ends at the visible height", 16, 1024, 56, {{0, 56, {{16, 0, 14}}}}},
        // Cut within the first strip: 20 of its 28 frame rows, 14 - 4 + 1 rows loaded.
        {"magnified, cut in the first strip", 16, 512, 80, {{0, 80, {{16, 0, 11}}}}},
        // At scale 1, 10 of the 14 rows left of the first load: 11 loaded.
        {"cut in the first strip", 16, 1024, 40, {{0, 40, {{16, 0, 11}}}}},
        // The first strip whole (14 rows), the second cut to 26 of 30 rows: 27 loaded.
        {"cut in the second strip", 16, 1024, 160, {{0, 56, {{16, 0, 14}}}, {56, 160, {{30, 0, 27}}}}},
        // From row 48 (one whole load before it, 18 rows into the second): 12 rows to row
        // 60, then a strip cut to 13 rows whose 14 loaded rows pass the picture's bottom: 10
        // from the top into TMEM word 17 x 4 and the 4 last rows at word 0.
        {"cut where the load passes the bottom", 48, 1024, 100,
         {{0, 48, {{48, 0, 12}}}, {48, 100, {{0, 68, 10}, {60, 0, 4}}}}},
        // From column 16 the span wraps across the picture's right edge, which costs the
        // second strip one of the 4 rows left to the bottom: cut to 2 frame rows it loads 3,
        // still all below its start.
        // (Column 16 is byte 32 of each row.)
        {"wrapping across, cut a row above the bottom", 48, 1024, 56,
         {{0, 48, {{48, 0, 12, 256, 32}}}, {48, 56, {{60, 0, 3, 256, 32}}}}, 16},
        // From column 1 the span (63 columns, x 32 + 2016 in 10.5) ends at the picture's right
        // edge, which counts as wrapping across: the second strip's 4 rows (3 shown and the
        // next) no longer fit the 4 rows left to the bottom less the wrap's one, so the
        // wrapped columns come from the row above the picture into word 16 + 17 x 2 (one
        // word: lower-right s 0) and from row 62 into words 17 x 2 (16 words), two rows each,
        // then the 3 rows left at word 0. From column 0 the span ends a column short of the
        // edge: one load of the 4 rows.
        {"span ending at the right edge", 48, 1024, 60,
         {{0, 48, {{48, 0, 12, 256, 0}}}, {48, 60, {{-1, 50, 2, 0, 0}, {62, 34, 2, 240, 0}, {60, 0, 3, 256, 0}}}},
         1},
        {"span ending a column short of the right edge", 48, 1024, 60,
         {{0, 48, {{48, 0, 12, 256, 0}}}, {48, 60, {{60, 0, 4, 256, 0}}}}},
        // Wrapping across with the load of 14 rows passing the bottom, 4 rows left (even):
        // 10 rows from the top into word 17 x 4; the wrapped columns of the picture's last
        // row, its 12 columns from the right edge (96 bytes) in words 12 + 17 x 2 from the
        // row above the picture and its first columns in words 17 x 2 from row 62, each
        // two rows (lower-right t 7); then the 3 rows left at word 0.
        {"wrapping across where the load passes the bottom", 48, 1024, 100,
         {{0, 48, {{48, 0, 12, 256, 32}}},
          {48, 100, {{0, 68, 10, 256, 32}, {-1, 46, 2, 64, 0}, {62, 34, 2, 176, 32}, {60, 0, 3, 256, 32}}}},
         16},
        // The same on a picture of 65 rows, 5 rows left (odd): the rows from the top start a
        // row above it, the wrapped columns take one row each (lower-right t 3) from the top
        // row and from row 64, then the 4 rows left.
        {"wrapping across where the load passes the bottom, odd rows left", 48, 1024, 100,
         {{0, 48, {{48, 0, 12, 256, 32}}},
          {48, 100, {{-1, 68, 10, 256, 32}, {0, 80, 1, 64, 0}, {64, 68, 1, 176, 32}, {60, 0, 4, 256, 32}}}},
         16, 65},
        // On a picture of 61 rows one row is left when the second strip comes, and the wrap
        // leaves none below it: its 14 rows start a row above the top, the wrapped columns
        // take one row each from the top row and row 60, and nothing more is loaded.
        {"wrapping across with one row left", 48, 1024, 100,
         {{0, 48, {{48, 0, 12, 256, 32}}}, {48, 100, {{-1, 0, 14, 256, 32}, {0, 12, 1, 64, 0}, {60, 0, 1, 176, 32}}}},
         16, 61},
        // A y origin of 100 (10.5) past the top row shown: (0 - 100) x 32 / 1024 = -3.125 whole
        // rows, L = -4 << 10, one load back (M = -1) leaves L = 26 << 10, so the first row is
        // -30 + 3 + 26 = -1, row 63 once wrapped, and the first strip is the 4 rows left of
        // that load: 1 row left to the bottom (odd), so the rows from the top start a row
        // above it; then loads of 30 rows from row 3, the last cut to 29 frame rows.
        {"y origin past the first row shown", 0, 1024, 960,
         {{0, 16, {{-1, 0, 4}, {63, 0, 1}}}, {16, 136, {{3, 0, 30}}}, {136, 252, {{33, 0, 30}}}}, 0, 64, 100},
        // Bit 3 of the object render mode with bilinear filtering pads every load by a row:
        // 512 / 17 - 1 = 29 rows a load, so the 16 rows left of the first load come as a strip
        // of 13 rows (14 loaded), then one cut to the 3 rows left (4 and the pad loaded).
        // Unpadded: 14 rows, then 2 (3 loaded).
        {"bilinear pad", 16, 1024, 64, {{0, 52, {{16, 0, 14}}}, {52, 64, {{29, 0, 5}}}}, 0, 64, 0, 8, 0x2000},
        // Without bilinear filtering the pad is 1 less the mismatch fix; 0x3000 is not bilinear.
        {"pad without bilinear, fix on", 16, 1024, 64, {{0, 56, {{16, 0, 14}}}, {56, 64, {{30, 0, 3}}}}, 0, 64, 0, 8,
         0x0000},
        {"pad without bilinear, fix off", 16, 1024, 64, {{0, 52, {{16, 0, 14}}}, {52, 64, {{29, 0, 5}}}}, 0, 64, 0,
         8, 0x0000, false},
        {"filter bits 0x3000 are not bilinear", 16, 1024, 64, {{0, 56, {{16, 0, 14}}}, {56, 64, {{30, 0, 3}}}}, 0,
         64, 0, 8, 0x3000},
        // Every other bit of the render mode leaves the pad off.
        {"render mode without bit 3", 16, 1024, 64, {{0, 56, {{16, 0, 14}}}, {56, 64, {{30, 0, 3}}}}, 0, 64, 0, ~8u,
         0x2000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = drawCalls(*this).size();
        rdp().setScissor(0, 0, 0, 1280, c.scissorBottom);
        rdp().otherMode.H = (rdp().otherMode.H & ~0x3000u) | c.filter;
        enhancement.fixBilerpMismatch = c.fixBilerpMismatch;
        plantBackground(kObject, 64 * 4, uint16_t(c.imageRows * 4), 0, 0, 64 * 4, 64 * 4, 1024, c.scaleH);
        setN64Half(kObject + 8, uint16_t(c.firstRow * 32));
        setN64Half(kObject + 0, uint16_t(c.firstColumn * 32));
        setN64Word(kObject + 32, uint32_t(c.origin));
        DisplayListBuilder list(GbiFamily::S2DEX2);
        list.raw(0x0Bu << 24, c.renderMode).background1Cycle(kObject).end();  // object render mode first
        run(list);
        const std::vector<Strip> strips = drawnStrips(*this, before, kImage, 128);
        ASSERT_EQ(strips.size(), c.strips.size());
        for (size_t i = 0; i < strips.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(strips[i].top, c.strips[i].top);
            EXPECT_EQ(strips[i].bottom, c.strips[i].bottom);
            EXPECT_EQ(strips[i].dsdx, 1024);  // the record's scales step s and t
            EXPECT_EQ(strips[i].dtdy, int16_t(c.scaleH));
            ASSERT_EQ(strips[i].loads.size(), c.strips[i].loads.size());
            for (size_t j = 0; j < strips[i].loads.size(); j++) {
                EXPECT_EQ(strips[i].loads[j].row, c.strips[i].loads[j].row) << "load " << j;
                EXPECT_EQ(strips[i].loads[j].tmem, c.strips[i].loads[j].tmem) << "load " << j;
                EXPECT_EQ(strips[i].loads[j].rows, c.strips[i].loads[j].rows) << "load " << j;
                EXPECT_EQ(strips[i].loads[j].lrs, c.strips[i].loads[j].lrs) << "load " << j;
                EXPECT_EQ(strips[i].loads[j].column, c.strips[i].loads[j].column) << "load " << j;
            }
        }
    }
}

// A picture of one row (height 7 in 10.2) shown from y 55 with a y origin of -31 (10.5): the
// first row works out to 0 + (-31 / 32 = 0) + ((55 + 31) x 32 / 1024 = 2) = 2, one picture
// height back is 1, still past the last row, so it starts at row 0. The strip of 1 frame row
// (the scaled picture is 4 high) loads 2 rows: from the row above the picture at TMEM 0,
// then row 0.
TEST_F(GbiS2dexTest, ScaledBackgroundFirstRowStaysInsideThePicture) {
    useFamily(Prism::kGbiS2DEX2);
    plantBackground(kObject, 64 * 4, 7, 0, 0, 64 * 4, 64 * 4, 1024, 1024);
    setN64Half(kObject + 8, 55);
    setN64Word(kObject + 32, uint32_t(-31));
    DisplayListBuilder list(GbiFamily::S2DEX2);
    list.background1Cycle(kObject).end();
    run(list);
    const std::vector<Strip> strips = drawnStrips(*this, 0, kImage, 128);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].top, 0);
    EXPECT_EQ(strips[0].bottom, 4);
    ASSERT_EQ(strips[0].loads.size(), 2u);
    EXPECT_EQ(strips[0].loads[0].row, -1);
    EXPECT_EQ(strips[0].loads[0].rows, 2);
    EXPECT_EQ(strips[0].loads[0].tmem, 0);
    EXPECT_EQ(strips[0].loads[1].row, 0);
    EXPECT_EQ(strips[0].loads[1].rows, 1);
    EXPECT_EQ(strips[0].loads[1].tmem, 0);
}

// A picture of three rows (height 12 in 10.2) shown from y 95 (10.5) with a y origin of -31:
// the first row works out to 0 + (-31 / 32 = 0) + ((95 + 31) x 32 / 1024 = 3) = 3, the
// picture's height, which wraps to row 0 (not the last row, 2).
TEST_F(GbiS2dexTest, ScaledBackgroundFirstRowPastTheBottomWrapsToTheTop) {
    useFamily(Prism::kGbiS2DEX2);
    plantBackground(kObject, 64 * 4, 3 * 4, 0, 0, 64 * 4, 64 * 4, 1024, 1024);
    setN64Half(kObject + 8, 95);
    setN64Word(kObject + 32, uint32_t(-31));
    DisplayListBuilder list(GbiFamily::S2DEX2);
    list.background1Cycle(kObject).end();
    run(list);
    // The scaled picture is 8 high (10.2): one strip of 2 rows, loading them and the one after
    // from row 0, all inside the picture.
    const std::vector<Strip> strips = drawnStrips(*this, 0, kImage, 128);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].top, 0);
    EXPECT_EQ(strips[0].bottom, 8);
    ASSERT_EQ(strips[0].loads.size(), 1u);
    EXPECT_EQ(strips[0].loads[0].row, 0);
    EXPECT_EQ(strips[0].loads[0].tmem, 0);
    EXPECT_EQ(strips[0].loads[0].rows, 3);
    EXPECT_EQ(strips[0].loads[0].column, 0);
}

// A picture of 64 rows shown from y 2048 (10.5), its full height, with a y origin of 16: the
// start wraps to y 0 and the origin with it to 16 - 2048. Then L = (2032 x 32 / 1024 = 63) <<
// 10, K = 30 << 10, M = 2, L = 3 << 10 after the whole loads, and the first row is 60 +
// (-2032 / 32 = -63) + 3 = 0. Cut at 108 (27 frame rows, the 30 - 3 rows left of the load),
// the one strip loads rows 0 to 26 at TMEM 0.
TEST_F(GbiS2dexTest, ScaledBackgroundShownFromItsFullHeightWrapsToTheTop) {
    useFamily(Prism::kGbiS2DEX2);
    rdp().setScissor(0, 0, 0, 1280, 108);
    plantBackground(kObject, 64 * 4, 64 * 4, 0, 0, 64 * 4, 64 * 4, 1024, 1024);
    setN64Half(kObject + 8, 64 * 32);
    setN64Word(kObject + 32, 16);
    DisplayListBuilder list(GbiFamily::S2DEX2);
    list.background1Cycle(kObject).end();
    run(list);
    const std::vector<Strip> strips = drawnStrips(*this, 0, kImage, 128);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0].top, 0);
    EXPECT_EQ(strips[0].bottom, 108);
    ASSERT_EQ(strips[0].loads.size(), 1u);
    EXPECT_EQ(strips[0].loads[0].row, 0);
    EXPECT_EQ(strips[0].loads[0].tmem, 0);
    EXPECT_EQ(strips[0].loads[0].rows, 27);
    EXPECT_EQ(strips[0].loads[0].column, 0);
}

TEST_F(GbiS2dexTest, TextureRectangleNeedsItsHalfCommand) {
    useFamily(Prism::kGbiS2DEX);
    DisplayListBuilder list(GbiFamily::S2DEX);
    list.raw(0xE4000000 | (64 << 12) | 32, 0).fillColor(6).end();
    run(list);
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
    EXPECT_EQ(rdp().fillColorStack.top(), 6u);
    DisplayListBuilder rect(GbiFamily::S2DEX);
    rect.texRect(0, 0, 64, 32, 0, 0, 0, 1024, 1024).end();
    run(rect);
    EXPECT_EQ(state->drawCall.triangleCount, 2u);

    // S2DEX2 numbers its half commands 0xE1 and 0xF1: the same rectangle there, one more quad.
    useFamily(Prism::kGbiS2DEX2);
    const size_t before = workload().rawPositions.size();
    DisplayListBuilder lone(GbiFamily::S2DEX2);
    lone.raw(0xE4000000 | (64 << 12) | 32, 0).fillColor(7).end();
    run(lone);
    EXPECT_EQ(workload().rawPositions.size(), before);
    EXPECT_EQ(rdp().fillColorStack.top(), 7u);
    DisplayListBuilder halves(GbiFamily::S2DEX2);
    halves.texRect(0, 0, 64, 32, 0, 0, 0, 1024, 1024).end();
    run(halves);
    EXPECT_EQ(workload().rawPositions.size(), before + 6 * 4);
}

// Extended GBI.

TEST_F(GbiS2dexTest, ExtendedControlAndSubCommands) {
    useFamily(Prism::kGbiF3D);
    setN64Word(0x1000, 0);
    DisplayListBuilder list(GbiFamily::F3D);
    list.raw(0x00505265, 0x10000064)   // not the control word: nothing
        .extendedControl(0, 0x1000)     // detection answer
        .extendedControl(0, 0x2C1238)   // and at an address of many bits, every one kept
        .extendedControl(0, 0x7FFFFFC)  // past RDRAM's end: nothing written
        .extendedControl(1, 0x64)
        .extended(0x64, 50, 0x0008FFFC)  // frame offset pair (2, -1)
        .extended(0x64, 52, 0x00100010)  // no such sub-command
        .extended(0x64, 9, 30)
        .extended(0x64, 51, 2)
        .extended(0x64, 2, 0x00000080)   // flipped, left origin 0x10
        .raw(0x00100010, 0x00400040)
        .raw(0, 0x04000400)
        .extended(0x64, 49, 0x00000007)  // slot 3: ignored
        .raw(0x00001000, 0x00002000)
        .end();
    testing::internal::CaptureStderr();
    run(list);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(driver.extendedOpcode, 0x64);
    uint32_t answer;
    std::memcpy(&answer, rdram.data() + 0x1000, 4);
    EXPECT_EQ(answer, 1u);
    std::memcpy(&answer, rdram.data() + 0x2C1238, 4);
    EXPECT_EQ(answer, 1u);
    EXPECT_FLOAT_EQ(state->texcoordInterpolationParams[0], 2.0f);
    EXPECT_FLOAT_EQ(state->texcoordInterpolationParams[1], -1.0f);
    EXPECT_EQ(state->gameRateOverride, 30);
    EXPECT_EQ(rdp().extendedRectMode, 2);
    EXPECT_EQ(state->drawCall.rectLeftOrigin, 0x10);
    EXPECT_EQ(state->drawCall.triangleCount, 2u);
    EXPECT_EQ(rsp().overrideEnabled, (std::array<uint8_t, 2>{0, 0}));
}

// Sub-commands whose fields a wrong bit range, sign or scale would misread: each row runs
// its commands under opcode 0x64 and checks what they set.
TEST_F(GbiS2dexTest, ExtendedSubCommandFields) {
    useFamily(Prism::kGbiF3D);
    constexpr uint32_t kVertices = 0x3000;
    for (uint32_t i = 0; i < 3; i++) {
        for (uint32_t b = 0; b < 24; b++) {
            setN64Byte(kVertices + 24 * i + b, uint8_t(0x10 * (i + 1) + b));
        }
    }
    // A viewport record: scale 160, 120, 0x1FF / 1024; translate 160, 120, 0x1FF / 1024.
    constexpr uint32_t kViewport = 0x3100;
    for (uint32_t i = 0; i < 8; i++) {
        setN64Half(kViewport + 2 * i, std::array<uint16_t, 8>{0x280, 0x1E0, 0x1FF, 0, 0x280, 0x1E0, 0x1FF, 0}[i]);
    }
    // Sixteen floats, row by row: diag(2, 3, 4, 1) with the last row (5, 6, 7, 1).
    constexpr uint32_t kMatrix = 0x3200;
    const uint32_t matrixWords[16] = {0x40000000, 0, 0, 0, 0, 0x40400000, 0, 0,
                                      0, 0, 0x40800000, 0, 0x40A00000, 0x40C00000, 0x40E00000, 0x3F800000};
    for (uint32_t i = 0; i < 16; i++) {
        setN64Word(kMatrix + 4 * i, matrixWords[i]);
    }
    const auto expectMatrix = [](const Prism::float4x4& m) {
        const float expected[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {5, 6, 7, 1}};
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                EXPECT_FLOAT_EQ(m[r][c], expected[r][c]) << r << "," << c;
            }
        }
    };
    struct Row {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> commands;  // the sub-command's w1, then whole commands
        uint32_t sub;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"3: filled rectangle with origins w1[11:0] and w1[23:12]",
         {{0x456123, 0}, {0, 0x00400040}},
         3,
         [&] {
             EXPECT_EQ(state->drawCall.rectLeftOrigin, 0x123);
             EXPECT_EQ(state->drawCall.rectRightOrigin, 0x456);
         }},
        {"4: viewport from the next w1 with origin w1[11:0]",
         {{0x123, 0}, {0, kViewport}},
         4,
         [&] {
             const size_t k = size_t(rsp().viewportIndex - 1);
             EXPECT_EQ(rsp().viewportOriginStack[k], 0x123);
             EXPECT_FLOAT_EQ(rsp().viewportStack[k].scale[0], 160.0f);
             EXPECT_FLOAT_EQ(rsp().viewportStack[k].translate[1], 120.0f);
         }},
        {"5: scissor with mode w1[1:0], origins w1[13:2] and w1[25:14]",
         {{2u | 0x123u << 2 | 0x456u << 14, 0}, {0, 0x00400040}},
         5,
         [&] {
             EXPECT_EQ(rdp().scissorStack.top().mode, 2);
             EXPECT_EQ(rdp().scissorStack.top().leftOrigin, 0x123);
             EXPECT_EQ(rdp().scissorStack.top().rightOrigin, 0x456);
         }},
        {"6: rectangle alignment, signed offsets, no bounds",
         {{0x456123, 0}, {0xFFFC0008, 0xFFF40010}},
         6,
         [&] {
             const Prism::AlignmentRecord& a = rdp().rectAlign;
             EXPECT_EQ(a.leftOrigin, 0x123);
             EXPECT_EQ(a.rightOrigin, 0x456);
             EXPECT_EQ(a.ulxOffset, -4);
             EXPECT_EQ(a.ulyOffset, 8);
             EXPECT_EQ(a.lrxOffset, -12);
             EXPECT_EQ(a.lryOffset, 16);
             EXPECT_EQ(a.minX, int32_t(0x80000000));
             EXPECT_EQ(a.maxY, 0x7FFFFFFF);
         }},
        {"7: viewport alignment, origin w1[11:0], signed offsets in the next w0",
         {{0x123, 0}, {0xFFFC0008, 0}},
         7,
         [&] {
             EXPECT_EQ(rsp().viewportOrigin, 0x123);
             EXPECT_EQ(rsp().viewportOffsetX, -4);
             EXPECT_EQ(rsp().viewportOffsetY, 8);
         }},
        {"8: scissor alignment, signed offsets, zero-extended bounds",
         {{0x456123, 0}, {0xFFFC0008, 0xFFF40010}, {0x80000010, 0xFFFF00F0}},
         8,
         [&] {
             const Prism::AlignmentRecord& a = rdp().scissorAlign;
             EXPECT_EQ(a.leftOrigin, 0x123);
             EXPECT_EQ(a.rightOrigin, 0x456);
             EXPECT_EQ(a.ulxOffset, -4);
             EXPECT_EQ(a.ulyOffset, 8);
             EXPECT_EQ(a.lrxOffset, -12);
             EXPECT_EQ(a.lryOffset, 16);
             EXPECT_EQ(a.minX, 0x8000);
             EXPECT_EQ(a.minY, 0x10);
             EXPECT_EQ(a.maxX, 0xFFFF);
             EXPECT_EQ(a.maxY, 0xF0);
         }},
        {"8: scissor alignment bounds with every bit of their low halves set",
         {{0x456123, 0}, {0xFFFC0008, 0xFFF40010}, {0x1234FFFF, 0x4321FFFF}},
         8,
         [&] {
             const Prism::AlignmentRecord& a = rdp().scissorAlign;
             EXPECT_EQ(a.minX, 0x1234);
             EXPECT_EQ(a.minY, 0xFFFF);
             EXPECT_EQ(a.maxX, 0x4321);
             EXPECT_EQ(a.maxY, 0xFFFF);
         }},
        {"12: matrix group, flags in bits 0-2 and twelve mode fields",
         {{0xABCD, 0}, {0x2DEC9CD, 0}},
         12,
         [&] {
             const Prism::MatrixGroup& group = rsp().modelMatrixGroupStack[size_t(rsp().modelMatrixGroupIndex - 1)];
             EXPECT_EQ(group.id, 0xABCDu);
             EXPECT_EQ(group.decompose, 1);
             const std::vector<uint8_t> modes(group.modes, group.modes + Prism::MatrixGroup::kModeCount);
             EXPECT_EQ(modes, (std::vector<uint8_t>{1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 1}));
         }},
        {"20: 24-byte vertices, count w1[15:8] from slot w1[7:0]",
         {{0x0205, 0}, {0, kVertices}},
         20,
         [&] {
             for (uint32_t i = 0; i < 2; i++) {
                 EXPECT_EQ(std::memcmp(rsp().vertices[5 + i].data(), rdram.data() + kVertices + 24 * i, 16), 0) << i;
             }
             EXPECT_NE(std::memcmp(rsp().vertices[7].data(), rdram.data() + kVertices + 48, 16), 0);
             EXPECT_NE(std::memcmp(rsp().vertices[4].data(), rdram.data() + kVertices, 16), 0);
         }},
        {"10: vertex depth test on slot w1[7:0]",
         {{0x106, 0}},
         10,
         [&] {
             EXPECT_NE(rsp().vertexWorkloadIndex[6], 0u);
             EXPECT_EQ(rsp().vertexTestZIndex, rsp().vertexWorkloadIndex[6]);
         }},
        // A draw call's test mode takes effect when the next draw call starts: the second
        // begin closes the end's draw call.
        {"11: ends the depth test that 10 began",
         {{6, 0}, {0x6400000B, 0}, {0x6400000A, 6}},
         10,
         [&] { EXPECT_EQ(state->vertexTestZActive, 0); }},
        // Groups 1, 2, 3 pushed, two popped, 4 and 5 pushed, then 0x12 pops all but the base.
        {"13: pops count w1[7:0] model groups",
         {{0xFF, 0},
          {0x6400000C, 1}, {1, 0}, {0x6400000C, 2}, {1, 0}, {0x6400000C, 3}, {1, 0},
          {0x6400000D, 2},
          {0x6400000C, 4}, {1, 0}, {0x6400000C, 5}, {1, 0},
          {0x6400000D, 0x12}},
         13,
         [&] {
             EXPECT_EQ(rsp().modelMatrixGroupIndex, 1);
             EXPECT_EQ(rsp().modelMatrixGroupStack[1].id, 1u);
             EXPECT_EQ(rsp().modelMatrixGroupStack[2].id, 4u);
         }},
        {"43: frame scale w1[15:0] / 1024", {{0x0600, 0}}, 43,
         [&] { EXPECT_FLOAT_EQ(state->extendedScale, 1.5f); }},
        {"44: bit 0 set turns extended addressing on", {{1, 0}}, 44,
         [&] { EXPECT_EQ(state->extendedAddressing, 1); }},
        {"44: bit 0 clear turns it off", {{2, 0}}, 44, [&] { EXPECT_EQ(state->extendedAddressing, 0); }},
        {"45: float matrix into the projection-side adjust slot", {{kMatrix, 0}}, 45,
         [&] { expectMatrix(rsp().projectionAdjust); }},
        {"46: float matrix into the view-side adjust slot", {{kMatrix, 0}}, 46,
         [&] { expectMatrix(rsp().viewAdjust); }},
        // F3D's push value is 4: load (2) XOR 4 loads and pushes the modelview.
        {"48: float matrix, parameters w1[7:0] XOR the push value",
         {{0x02, 0}, {0, kMatrix}},
         48,
         [&] {
             EXPECT_EQ(rsp().modelViewIndex, 2);
             expectMatrix(rsp().modelViewStack[1]);
         }},
        {"2: texture rectangle: tile w1[2:0], origins w1[14:3] and w1[26:15]; the rectangle in "
         "the next command; s, t, dsdx and dtdy in the halves of the third",
         {{5u | 0x123u << 3 | 0x456u << 15, 0}, {0x00100020, 0x00400080}, {0xF8400820, 0x04000200}},
         2,
         [&] {
             const auto& tc = workload().rawTexcoords;
             ASSERT_GE(tc.size(), 12u);
             EXPECT_FLOAT_EQ(tc[tc.size() - 12], -1984.0f / 32.0f);  // s 0xF840
             EXPECT_FLOAT_EQ(tc[tc.size() - 11], 2080.0f / 32.0f);   // t 0x0820
             const Prism::DrawCall& d = state->drawCall;
             EXPECT_EQ(d.textureTile, 5);
             EXPECT_EQ(d.rectLeftOrigin, 0x123);
             EXPECT_EQ(d.rectRightOrigin, 0x456);
             EXPECT_EQ(d.dsdx, 0x400);
             EXPECT_EQ(d.dtdy, 0x200);
             EXPECT_EQ(d.rect.ulx, 0x10);
             EXPECT_EQ(d.rect.uly, 0x20);
             EXPECT_EQ(d.rect.lrx, 0x40);
             EXPECT_EQ(d.rect.lry, 0x80);
         }},
        // The flag commands read only their low bits: each row sets a neighbouring bit as well.
        // The flags keep their bits from row to row: each row looks at its own.
        {"14: flag A from w1 bit 0", {{3, 0}}, 14, [&] { EXPECT_EQ(rdp().extendedFlags & 1u, 1u); }},
        {"14: w1 bit 0 clear turns flag A off", {{2, 0}}, 14, [&] { EXPECT_EQ(rdp().extendedFlags & 1u, 0u); }},
        {"15: flag B from w1[1:0] into bits 1-2", {{7, 0}}, 15, [&] { EXPECT_EQ(rdp().extendedFlags & 6u, 6u); }},
        {"15: flag B's low bit alone", {{5, 0}}, 15, [&] { EXPECT_EQ(rdp().extendedFlags & 6u, 2u); }},
        {"16: flag C from w1 bit 0 into bit 3", {{3, 0}}, 16, [&] { EXPECT_EQ(rdp().extendedFlags & 8u, 8u); }},
        {"16: w1 bit 0 clear turns flag C off", {{2, 0}}, 16, [&] { EXPECT_EQ(rdp().extendedFlags & 8u, 0u); }},
        {"17: forced branches from w1 bit 0", {{3, 0}}, 17, [&] { EXPECT_EQ(rsp().forceBranch, 1); }},
        {"17: w1 bit 0 clear leaves them off", {{2, 0}}, 17, [&] { EXPECT_EQ(rsp().forceBranch, 0); }},
        {"18: render-to-RAM override from w1 bit 0", {{3, 0}}, 18,
         [&] { EXPECT_EQ(state->renderToRamOverride, 1); }},
        {"18: w1 bit 0 clear overrides it off", {{2, 0}}, 18, [&] { EXPECT_EQ(state->renderToRamOverride, 0); }},
        {"49: pair slot w1[4:1] (the last one, 1) enabled by w1 bit 0, addresses in the next command",
         {{3, 0}, {0x00123450, 0x00678900}},
         49,
         [&] {
             EXPECT_EQ(rsp().overrideEnabled, (std::array<uint8_t, 2>{0, 1}));
             EXPECT_EQ(rsp().overrideBufferAddress[1], 0x00123450u);
             EXPECT_EQ(rsp().overrideBaseAddress[1], 0x00678900u);
             EXPECT_EQ(rsp().overrideBufferAddress[0], 0u);
         }},
        {"47: bit 0 set turns near clipping on", {{1, 0}}, 47, [&] { EXPECT_EQ(rsp().noN, 0); }},
        {"47: bit 0 clear turns it off", {{0, 0}}, 47, [&] { EXPECT_EQ(rsp().noN, 1); }},
        // Last, as it loads a modelview too. Group 7 open to edits (EDIT, w0 bit 19), a
        // modelview loaded without a push from kMatrix (6 XOR 4) and a vertex that records
        // both; 19 then rewrites that recorded group's flag and modes in place.
        {"19: edits the recorded group of the matrices loaded from w1",
         {{7, 0}, {0x80001, 0},
          {0x64000030, 0x06}, {0, kMatrix},
          {0x64000014, 0x0100}, {0, kVertices},
          {0x64000013, kMatrix}, {0x2DEC9CD, 0}},
         12,
         [&] {
             ASSERT_FALSE(workload().worldMatrixGroupIndices.empty());
             const Prism::MatrixGroup& group = workload().matrixGroups.at(workload().worldMatrixGroupIndices.back());
             EXPECT_EQ(group.id, 7u);
             EXPECT_EQ(group.decompose, 1);
             const std::vector<uint8_t> modes(group.modes, group.modes + Prism::MatrixGroup::kModeCount);
             EXPECT_EQ(modes, (std::vector<uint8_t>{1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 1}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DisplayListBuilder list(GbiFamily::F3D);
        list.extendedControl(1, 0x64).extended(0x64, row.sub, row.commands[0].first);
        for (size_t i = 1; i < row.commands.size(); i++) {
            list.raw(row.commands[i].first, row.commands[i].second);
        }
        list.end();
        run(list);
        row.check();
    }
}

// An alignment whose following commands lie past RDRAM's end records nothing: the walk
// stops with one line and the record keeps what it held.
TEST_F(GbiS2dexTest, AlignmentsCutOffByRdramsEndRecordNothing) {
    useFamily(Prism::kGbiF3D);
    struct Row {
        const char* what;
        uint32_t sub;
        std::vector<std::pair<uint32_t, uint32_t>> following;  // whole commands that still fit
    };
    const Row rows[] = {
        {"6: rectangle alignment without its offsets", 6, {}},
        {"7: viewport alignment without its offsets", 7, {}},
        {"8: scissor alignment without its offsets", 8, {}},
        {"8: scissor alignment without its bounds", 8, {{0xFFFC0008, 0xFFF40010}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Prism::AlignmentRecord held;
        held.leftOrigin = 7;
        held.rightOrigin = 9;
        held.ulxOffset = 3;
        held.lryOffset = 5;
        held.minX = 11;
        held.maxY = 13;
        rdp().setRectAlign(held);
        rdp().setScissorAlign(held);
        rsp().setViewportAlignment(21, 22, 23);
        DisplayListBuilder list(GbiFamily::F3D);
        list.extendedControl(1, 0x64).extended(0x64, row.sub, 0x456123);
        for (const auto& [w0, w1] : row.following) {
            list.raw(w0, w1);
        }
        testing::internal::CaptureStderr();
        run(list, kRDRAMBytes - list.size());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("runs out of RDRAM"), std::string::npos) << log;
        for (const Prism::AlignmentRecord* a : {&rdp().rectAlign, &rdp().scissorAlign}) {
            EXPECT_EQ(a->leftOrigin, 7);
            EXPECT_EQ(a->rightOrigin, 9);
            EXPECT_EQ(a->ulxOffset, 3);
            EXPECT_EQ(a->lryOffset, 5);
            EXPECT_EQ(a->minX, 11);
            EXPECT_EQ(a->maxY, 13);
        }
        EXPECT_EQ(rsp().viewportOrigin, 21);
        EXPECT_EQ(rsp().viewportOffsetX, 22);
        EXPECT_EQ(rsp().viewportOffsetY, 23);
    }
}

// A call (mode 3) returns to the command after it when the called list ends; a branch
// (mode 4) does not.
TEST_F(GbiS2dexTest, ExtendedControlCallsReturnAndBranchesDoNot) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder called(GbiFamily::F3D);
    called.envColor(0x20000000).end();
    called.plant(rdram.data(), 0x2000);
    for (const auto& [mode, after] : {std::pair{3u, 0x30u}, {4u, 0x20u}}) {
        SCOPED_TRACE(mode);
        DisplayListBuilder list(GbiFamily::F3D);
        list.envColor(0x10000000).extendedControl(mode, 0x2000).envColor(0x30000000).end();
        run(list);
        EXPECT_FLOAT_EQ(rdp().envColorStack.top().x, float(after) / 255.0f);
        EXPECT_TRUE(state->displayListStack.empty());
    }
}

TEST_F(GbiS2dexTest, ExtendedPushesAndPopsKeepSixteenLevels) {
    useFamily(Prism::kGbiF3D);
    DisplayListBuilder list(GbiFamily::F3D);
    list.extendedControl(1, 0x64).envColor(0x10000000);
    for (int i = 0; i < 20; i++) {
        list.extended(0x64, 31, 0);  // push env colour
    }
    list.envColor(0x20000000);
    for (int i = 0; i < 20; i++) {
        list.extended(0x64, 32, 0);  // pop
    }
    list.end();
    run(list);
    EXPECT_EQ(rdp().envColorStack.depth, 1);
    EXPECT_FLOAT_EQ(rdp().envColorStack.top().x, 0x10 / 255.0f);

    // The other mode comes back from its own stack (push 25, pop 26).
    DisplayListBuilder modes(GbiFamily::F3D);
    modes.extendedControl(1, 0x64).raw(0xB900031D, 0x18).extended(0x64, 25, 0).raw(0xB900031D, 0x28);
    modes.extended(0x64, 26, 0).end();
    run(modes);
    EXPECT_EQ(rsp().otherMode().low, 0x18u);
    EXPECT_EQ(rdp().otherMode.L, 0x18u);
}

// Each colour's push and pop commands save and bring back that colour alone: set, push, set
// again, pop gives the first value; a push leaves the other colours' stacks as they were.
TEST_F(GbiS2dexTest, ExtendedColourPushesAndPopsKeepTheirOwnStacks) {
    useFamily(Prism::kGbiF3D);
    constexpr uint32_t kFirst = 0x10203040;
    constexpr uint32_t kSecond = 0x50607080;
    // The colour of each stack as four bytes (the fill colour is a word already).
    static const auto bytes = [](const Prism::float4& c) {
        const auto byte = [](float v) { return uint32_t(v * 255.0f + 0.5f); };
        return byte(c.x) << 24 | byte(c.y) << 16 | byte(c.z) << 8 | byte(c.w);
    };
    struct Row {
        const char* name;
        uint32_t push, pop;
        uint8_t setCommand;  // the RDP command that sets the colour
        int32_t (*depth)(Prism::RDP&);
        uint32_t (*top)(Prism::RDP&);
    };
    using R = Prism::RDP&;
    const Row rows[] = {
        {"env", 31, 32, 0x3B, [](R r) { return r.envColorStack.depth; },
         [](R r) { return bytes(r.envColorStack.top()); }},
        {"blend", 33, 34, 0x39, [](R r) { return r.blendColorStack.depth; },
         [](R r) { return bytes(r.blendColorStack.top()); }},
        {"fog", 35, 36, 0x38, [](R r) { return r.fogColorStack.depth; },
         [](R r) { return bytes(r.fogColorStack.top()); }},
        {"fill", 37, 38, 0x37, [](R r) { return r.fillColorStack.depth; }, [](R r) { return r.fillColorStack.top(); }},
        {"prim", 39, 40, 0x3A, [](R r) { return r.primColorStack.depth; },
         [](R r) { return bytes(r.primColorStack.top()); }},
    };
    // The primitive colour's command also carries a minimum level and LOD fraction (0x10 and
    // 0x40 with the first colour).
    const auto set = [](DisplayListBuilder& list, const Row& row, uint32_t c) -> DisplayListBuilder& {
        return list.rdp(row.setCommand, row.setCommand == 0x3A ? (c >> 24 & 31) << 8 | (c & 0xFF) : 0, c);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DisplayListBuilder list(GbiFamily::F3D);
        list.extendedControl(1, 0x64);
        set(list, row, kFirst).extended(0x64, row.push, 0);
        set(list, row, kSecond).extended(0x64, row.pop, 0).end();
        run(list);
        EXPECT_EQ(row.depth(rdp()), 1);
        EXPECT_EQ(row.top(rdp()), kFirst);
        if (row.setCommand == 0x3A) {
            // The primitive colour's LOD fraction and minimum level come back with it.
            EXPECT_FLOAT_EQ(rdp().primLod[0].x, 0x40 / 256.0f);
            EXPECT_FLOAT_EQ(rdp().primLod[0].y, 0x10 / 32.0f);
        }

        DisplayListBuilder pushOnly(GbiFamily::F3D);
        pushOnly.extendedControl(1, 0x64).extended(0x64, row.push, 0).end();
        run(pushOnly);
        for (const Row& other : rows) {
            EXPECT_EQ(other.depth(rdp()), &other == &row ? 2 : 1) << other.name;
        }
        DisplayListBuilder popOnly(GbiFamily::F3D);
        popOnly.extendedControl(1, 0x64).extended(0x64, row.pop, 0).end();
        run(popOnly);
        EXPECT_EQ(row.depth(rdp()), 1);
    }
}

}  // namespace
