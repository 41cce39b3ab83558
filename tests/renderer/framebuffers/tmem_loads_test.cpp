// TMEM loads read from framebuffers: tile regions of RDRAM ranges, the TMEM-load list with
// its erasing, splitting and wrapping, the tile-copy queries of draws, and the tile-copy ids
// handed out on the display-list thread.
#include "prism/framebuffers/framebuffer_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <vector>

namespace {

using Prism::FramebufferOperation;
using Prism::FramebufferStore;
using Prism::TileCopySource;
using Prism::TileRegion;
using Prism::TmemLoad;

constexpr uint32_t kBase = 0x100000;

struct RegionCase {
    const char* name;
    uint8_t siz;
    uint32_t width;
    uint32_t height;
    int32_t start;  // offset from kBase
    uint32_t length;
    uint32_t loadWidth;
    uint32_t loadRows;
    bool valid;
    uint32_t left, top, right, bottom, lineWidth;
};

TEST(TileRegionTest, RangesMapOntoFramebufferRectangles) {
    const RegionCase cases[] = {
        // A 320-pixel 16-bit image (640-byte rows): 64 pixels of row 10 from pixel 32.
        {"tile load inside a row", 2, 320, 240, 640 * 10 + 64, 128, 64, 1, true, 32, 10, 96, 11, 64},
        {"block load of whole rows", 2, 320, 240, 640 * 4, 640 * 3, 0, 0, true, 0, 4, 320, 7, 320},
        {"block load shorter than a row", 2, 320, 240, 640 * 2 + 40, 100, 0, 0, true, 20, 2, 320, 3, 300},
        // Starts three and a half rows before the image: moved on by four rows, to the middle
        // of row 0, where one row's rest remains.
        {"load starting before the image", 2, 320, 240, -(640 * 3 + 320), 640 * 5, 0, 0, true, 160, 0, 320, 1, 160},
        {"32-bit image, start 2 bytes into a row", 3, 100, 50, 400 * 3 + 2, 64, 16, 1, false},
        {"multi-row block load starting mid-row", 2, 320, 240, 640 * 3 + 2, 640 * 2, 0, 0, false},
        {"load past the image's end", 2, 320, 240, 640 * 240, 640, 0, 0, false},
        {"an empty range inside a row", 2, 320, 240, 640 * 2 + 64, 0, 0, 0, false},
        {"one byte inside a row", 2, 320, 240, 640 * 2 + 64, 1, 0, 0, true, 32, 2, 320, 3, 288},
        {"rows clamp to the image's height", 2, 320, 240, 640 * 238, 1280, 320, 8, true, 0, 238, 320, 240, 320},
        {"width clamps to the image's width", 2, 320, 240, 640 * 5 + 600, 40, 64, 1, true, 300, 5, 320, 6, 64},
        {"4-bit image counts two pixels per byte", 0, 64, 16, 32 * 3 + 4, 8, 16, 1, true, 8, 3, 24, 4, 16},
        // A given row count wins over the range's length, shorter or longer than it: 64 pixels
        // of rows 10-12 from pixel 32 (a range of two rows and 128 bytes, from mid-row) ...
        {"tile load of three rows from mid-row", 2, 320, 240, 640 * 10 + 64, 640 * 2 + 128, 64, 3, true, 32, 10, 96,
         13, 64},
        // ... and two whole rows of a four-row range.
        {"tile load of fewer rows than its range", 2, 320, 240, 640 * 4, 640 * 4, 320, 2, true, 0, 4, 320, 6, 320},
        // Rows stop at the row the range ends in: on a row's first byte, at the row before it;
        // two bytes further, that row is drawn too.
        {"tile load ending on a row boundary", 2, 320, 240, 640 * 4, 640 * 2, 320, 3, true, 0, 4, 320, 6, 320},
        {"tile load ending inside a row", 2, 320, 240, 640 * 4, 640 * 2 + 2, 320, 3, true, 0, 4, 320, 7, 320},
        // No whole rows to step through: must fail rather than loop or divide by zero.
        {"image of width 0", 2, 0, 240, 0, 640, 0, 0, false},
        {"4-bit image one pixel wide", 0, 1, 240, 0, 640, 0, 0, false},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferStore store;
        Prism::Framebuffer& framebuffer = store.acquire(kBase, c.siz, c.width, c.height);
        framebuffer.fmt = 3;
        framebuffer.ditherCounts[2] = 5;
        framebuffer.ditherCounts[1] = 4;
        const uint32_t start = uint32_t(int64_t(kBase) + c.start);
        const auto region = Prism::computeTileRegion(framebuffer, start, start + c.length, c.loadWidth, c.loadRows);
        ASSERT_EQ(region.has_value(), c.valid);
        if (!c.valid) {
            continue;
        }
        EXPECT_EQ(region->address, kBase);
        EXPECT_EQ(region->siz, c.siz);
        EXPECT_EQ(region->fmt, 3);
        EXPECT_EQ(region->spare[0] | region->spare[1], 0);
        EXPECT_EQ(region->ditherPattern, 2u);  // the framebuffer's most used one
        EXPECT_EQ(region->left, c.left);
        EXPECT_EQ(region->top, c.top);
        EXPECT_EQ(region->right, c.right);
        EXPECT_EQ(region->bottom, c.bottom);
        EXPECT_EQ(region->lineWidth, c.lineWidth);
    }
}

struct Range {
    uint32_t start;
    uint32_t end;
    uint64_t tileId;
    bool hasRegion;
    bool operator==(const Range&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Range& r) {
    return out << "[" << r.start << ", " << r.end << ") id " << r.tileId << (r.hasRegion ? " region" : "");
}

std::vector<Range> rangesOf(const FramebufferStore& store) {
    std::vector<Range> ranges;
    for (const TmemLoad& load : store.tmemLoads) {
        ranges.push_back({load.start, load.end, load.tileId, load.region.isValid()});
    }
    return ranges;
}

TileRegion regionOf(uint8_t siz, uint8_t fmt, uint32_t width, uint32_t height, uint32_t lineWidth) {
    TileRegion region;
    region.address = kBase;
    region.siz = siz;
    region.fmt = fmt;
    region.right = width;
    region.bottom = height;
    region.lineWidth = lineWidth;
    return region;
}

// One load [start, end) served by tile copy `id` over `region`.
void addLoad(FramebufferStore& store, uint32_t start, uint32_t end, uint64_t id, const TileRegion& region,
             bool drawn = false) {
    std::vector<TmemLoad*> added;
    store.recordTmemLoad(kBase, start, end - start, 511, false, drawn, &added);
    for (TmemLoad* load : added) {
        load->region = region;
        load->tileId = id;
    }
}

TEST(TmemLoadsTest, ErasingCutsSplitsAndRemovesRecords) {
    struct Case {
        const char* name;
        uint32_t word, count;
        std::vector<Range> expected;
    };
    const Case cases[] = {
        {"inside: split in two, both without region", 100, 20, {{90, 100, 5, false}, {120, 200, 5, false}}},
        {"from the record's start: only the tail piece stays", 90, 30, {{120, 200, 5, false}}},
        {"over the head", 80, 15, {{95, 200, 5, false}}},
        {"over the tail", 150, 100, {{90, 150, 5, false}}},
        {"over the whole record", 50, 200, {}},
        {"elsewhere: untouched, region kept", 0, 10, {{90, 200, 5, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferStore store;
        addLoad(store, 90, 200, 5, regionOf(2, 0, 64, 4, 64), true);
        store.eraseTmemRange(c.word, c.count, 511);
        EXPECT_EQ(rangesOf(store), c.expected);
        for (const TmemLoad& load : store.tmemLoads) {
            EXPECT_TRUE(load.drawnThisFrame);
            if (!load.region.isValid()) {
                const TileRegion empty;
                EXPECT_EQ(std::memcmp(&load.region, &empty, sizeof(empty)), 0) << "all 32 bytes zeroed";
            }
        }
    }
}

TEST(TmemLoadsTest, ErasingAndRecordingWrapAtTheMask) {
    FramebufferStore store;
    addLoad(store, 0, 20, 1, regionOf(2, 0, 8, 1, 8));
    addLoad(store, 490, 512, 2, regionOf(2, 0, 8, 1, 8));
    // 20 words from word 500 erase [500, 512) and [0, 8).
    store.eraseTmemRange(500, 20, 511);
    EXPECT_EQ(rangesOf(store), (std::vector<Range>{{8, 20, 1, false}, {490, 500, 2, false}}));
    // Masked start: word 1012 is 500.
    store.eraseTmemRange(1012, 4, 511);
    EXPECT_EQ(rangesOf(store), (std::vector<Range>{{8, 20, 1, false}, {490, 500, 2, false}}));

    store.tmemLoads.clear();
    std::vector<TmemLoad*> added;
    store.recordTmemLoad(kBase, 500, 20, 511, false, true, &added);
    EXPECT_EQ(rangesOf(store), (std::vector<Range>{{500, 512, 0, false}, {0, 8, 0, false}}));
    EXPECT_EQ(added.size(), 2u);
    for (const TmemLoad& load : store.tmemLoads) {
        EXPECT_EQ(load.region.address, kBase);
        EXPECT_TRUE(load.drawnThisFrame);
    }

    // A 32-bit RGBA load (mask 255) takes the same words in the upper half too.
    store.tmemLoads.clear();
    store.recordTmemLoad(kBase, 250, 10, 255, true, false, &added);
    EXPECT_EQ(rangesOf(store), (std::vector<Range>{{250, 256, 0, false},
                                                   {0, 4, 0, false},
                                                   {506, 512, 0, false},
                                                   {256, 260, 0, false}}));
    EXPECT_EQ(added.size(), 4u);

    store.clearDrawnFlags();
    store.recordTmemLoad(kBase, 0, 4, 511, false, true);
    store.clearDrawnFlags();
    for (const TmemLoad& load : store.tmemLoads) {
        EXPECT_FALSE(load.drawnThisFrame);
    }
}

// A query no copy serves answers only whether it reads this frame's drawing.
void expectNoSource(const TileCopySource& source, bool readsDrawn) {
    EXPECT_EQ(source.tileId, 0u);
    EXPECT_EQ(source.width, 0u);
    EXPECT_EQ(source.height, 0u);
    EXPECT_EQ(source.lineWidth, 0u);
    EXPECT_EQ(source.siz, 0);
    EXPECT_EQ(source.fmt, 0);
    EXPECT_FALSE(source.needsReinterpret);
    EXPECT_EQ(source.readsDrawnFramebuffer, readsDrawn);
}

TEST(TmemLoadsTest, DrawTilesFindTheirTileCopies) {
    struct Case {
        const char* name;
        TileRegion region;
        uint32_t start, end, lineWidth;
        uint8_t siz, fmt;
        uint64_t id;
        uint32_t width;
        bool reinterpret;
    };
    // A 16-bit RGBA framebuffer region 64 pixels wide and 4 rows, loaded into words [0, 32).
    const TileRegion rgba16 = regionOf(2, 0, 64, 4, 64);
    const Case cases[] = {
        {"16-bit RGBA tile of the same line width", rgba16, 0, 32, 64, 2, 0, 7, 64, false},
        {"part of the loaded words", rgba16, 4, 20, 64, 2, 0, 7, 64, false},
        {"8-bit tile of twice the line width doubles the width", rgba16, 0, 32, 128, 1, 2, 7, 128, true},
        {"4-bit tile of four times the line width", rgba16, 0, 32, 256, 0, 2, 7, 256, true},
        {"8-bit tile of another line width", rgba16, 0, 32, 100, 1, 2, 0, 0, false},
        {"16-bit tile of another line width", rgba16, 0, 32, 32, 2, 0, 0, 0, false},
        {"IA16 tile on RGBA16 pixels", rgba16, 0, 32, 64, 2, 3, 7, 64, true},
        {"depth read as 16-bit RGBA", regionOf(2, 5, 64, 4, 64), 0, 32, 64, 2, 0, 7, 64, false},
        {"16-bit RGBA read as depth", rgba16, 0, 32, 64, 2, 5, 7, 64, false},
        // Only depth and RGBA stand for each other: with IA on either side the bits change.
        {"depth read as 16-bit IA", regionOf(2, 5, 64, 4, 64), 0, 32, 64, 2, 3, 7, 64, true},
        {"16-bit IA read as depth", regionOf(2, 3, 64, 4, 64), 0, 32, 64, 2, 5, 7, 64, true},
        {"16-bit IA read as RGBA", regionOf(2, 3, 64, 4, 64), 0, 32, 64, 2, 0, 7, 64, true},
        {"8-bit framebuffer always reinterprets", regionOf(1, 4, 64, 4, 64), 0, 32, 64, 1, 4, 7, 64, true},
        {"32-bit framebuffer read as 16-bit doubles the width", regionOf(3, 0, 64, 4, 64), 0, 32, 128, 2, 0, 7, 128,
         true},
        {"words beyond the load", rgba16, 30, 40, 64, 2, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferStore store;
        addLoad(store, 0, 32, 7, c.region);
        const TileCopySource source = store.findTileCopySource(c.start, c.end, c.lineWidth, c.siz, c.fmt, false, 0);
        EXPECT_EQ(source.tileId, c.id);
        EXPECT_EQ(source.width, c.width);
        EXPECT_EQ(source.needsReinterpret, c.reinterpret);
        if (c.id != 0) {
            EXPECT_EQ(source.height, 4u);
            EXPECT_EQ(source.lineWidth, c.lineWidth);
            EXPECT_EQ(source.siz, c.region.siz);
            EXPECT_EQ(source.fmt, c.region.fmt);
        } else {
            expectNoSource(source, false);
        }
    }
}

TEST(TmemLoadsTest, ThirtyTwoBitTilesNeedBothHalves) {
    FramebufferStore store;
    const TileRegion rgba32 = regionOf(3, 0, 32, 2, 32);
    addLoad(store, 0, 16, 3, rgba32);
    expectNoSource(store.findTileCopySource(0, 16, 32, 3, 0, false, 0), false);
    // Read as another 32-bit format, the words stand alone: served, reinterpreted.
    const TileCopySource other = store.findTileCopySource(0, 16, 32, 3, 3, false, 0);
    EXPECT_EQ(other.tileId, 3u);
    EXPECT_TRUE(other.needsReinterpret);
    addLoad(store, 256, 272, 4, rgba32);
    {
        SCOPED_TRACE("upper half of another copy");
        expectNoSource(store.findTileCopySource(0, 16, 32, 3, 0, false, 0), false);
    }
    store.tmemLoads.back().tileId = 3;
    const TileCopySource source = store.findTileCopySource(0, 16, 32, 3, 0, false, 0);
    EXPECT_EQ(source.tileId, 3u);
    EXPECT_FALSE(source.needsReinterpret);
    // An upper half of the same copy from the right word on, but shorter, is no twin.
    FramebufferStore shorter;
    addLoad(shorter, 0, 16, 3, rgba32);
    addLoad(shorter, 256, 264, 3, rgba32);
    expectNoSource(shorter.findTileCopySource(0, 16, 32, 3, 0, false, 0), false);
}

TEST(TmemLoadsTest, DrawsReadingThisFramesPixelsOrPalettes) {
    FramebufferStore store;
    // Drawn this frame but without a region (a load that did not map onto a rectangle).
    store.recordTmemLoad(kBase, 40, 8, 511, false, true);
    // A palette of 16 entries (palette 1 of a 4-bit texture) loaded from a drawn image.
    store.recordTmemLoad(kBase, 272, 16, 511, false, true);
    addLoad(store, 0, 32, 9, regionOf(2, 0, 64, 4, 64), false);

    TileCopySource source = store.findTileCopySource(44, 46, 8, 2, 0, false, 0);
    EXPECT_EQ(source.tileId, 0u);
    EXPECT_TRUE(source.readsDrawnFramebuffer);

    EXPECT_FALSE(store.findTileCopySource(100, 120, 8, 0, 2, true, 0).readsDrawnFramebuffer) << "palette 0";
    EXPECT_TRUE(store.findTileCopySource(100, 120, 8, 0, 2, true, 1).readsDrawnFramebuffer) << "palette 1";
    EXPECT_FALSE(store.findTileCopySource(100, 120, 8, 0, 2, false, 1).readsDrawnFramebuffer) << "no palette check";
    EXPECT_TRUE(store.findTileCopySource(100, 120, 8, 1, 2, true, 0).readsDrawnFramebuffer) << "8-bit: whole half";
    // A drawn palette 3 (words 304 to 320) is read by palette 3 only, not by palette 2 ending at it.
    FramebufferStore later;
    later.recordTmemLoad(kBase, 304, 16, 511, false, true);
    EXPECT_FALSE(later.findTileCopySource(100, 120, 8, 0, 2, true, 2).readsDrawnFramebuffer) << "palette 2";
    EXPECT_TRUE(later.findTileCopySource(100, 120, 8, 0, 2, true, 3).readsDrawnFramebuffer) << "palette 3";
    // 32-bit RGBA reads its upper-half twin of the same words, other 32-bit formats the half.
    EXPECT_TRUE(store.findTileCopySource(30, 36, 8, 3, 0, true, 0).readsDrawnFramebuffer) << "RGBA32 twin drawn";
    EXPECT_FALSE(store.findTileCopySource(100, 120, 8, 3, 0, true, 1).readsDrawnFramebuffer) << "RGBA32 twin";
    EXPECT_TRUE(store.findTileCopySource(100, 120, 8, 3, 3, true, 1).readsDrawnFramebuffer) << "32-bit IA";

    // A served tile that read no drawn words.
    source = store.findTileCopySource(0, 32, 64, 2, 0, true, 1);
    EXPECT_EQ(source.tileId, 9u);
    EXPECT_FALSE(source.readsDrawnFramebuffer);

    store.clearDrawnFlags();
    EXPECT_FALSE(store.findTileCopySource(44, 46, 8, 2, 0, true, 1).readsDrawnFramebuffer);
}

TEST(TileCopyIdsTest, IdsAreNeverHandedOutTwiceInAFrame) {
    FramebufferStore store;
    EXPECT_EQ(store.findOrCreateTileCopy(64, 32), 1u);
    std::set<uint64_t> ids = {1};
    for (uint32_t i = 0; i < 40; i++) {
        EXPECT_TRUE(ids.insert(store.findOrCreateTileCopy(64, 32)).second);
    }
    // In a later frame a record of the same size rounded to 32 is reused, each once: records
    // without a texture (the display-list side's) count the size last asked for.
    const uint64_t before = store.findOrCreateTileCopy(60, 20);
    EXPECT_EQ(ids.count(before), 0u) << "every id is in use in this frame";
    store.advanceFrame();
    std::set<uint64_t> reused;
    for (uint32_t i = 0; i < 3; i++) {
        const uint64_t id = store.findOrCreateTileCopy(60, 20);
        EXPECT_LE(id, before);
        EXPECT_TRUE(reused.insert(id).second);
        EXPECT_EQ(store.tileCopies[id].width, 60u);
        EXPECT_EQ(store.tileCopies[id].lastUsedFrame, 1u);
    }
    EXPECT_GT(store.findOrCreateTileCopy(100, 20), before) << "no record of that size";
}

// A record is reused in a later frame when both sides round up to the same multiple of 32:
// 33 and 1 round to 64 and 32; 32 stays 32; one past a multiple goes to the next one.
TEST(TileCopyIdsTest, ReuseComparesSizesRoundedUpTo32) {
    struct Row {
        uint32_t firstWidth, firstHeight, laterWidth, laterHeight;
        bool reused;
    };
    const Row rows[] = {
        {33, 1, 64, 32, true},   {1, 1, 32, 32, true},    {64, 32, 33, 17, true},
        {32, 32, 33, 32, false}, {64, 32, 65, 32, false}, {64, 32, 64, 33, false},
        {64, 32, 32, 32, false}, {64, 32, 64, 31, true},
    };
    for (const Row& row : rows) {
        FramebufferStore store;
        const uint64_t first = store.findOrCreateTileCopy(row.firstWidth, row.firstHeight);
        store.advanceFrame();
        const uint64_t later = store.findOrCreateTileCopy(row.laterWidth, row.laterHeight);
        EXPECT_EQ(later == first, row.reused) << row.firstWidth << "x" << row.firstHeight << " then "
                                              << row.laterWidth << "x" << row.laterHeight;
        EXPECT_EQ(store.tileCopies[later].width, row.laterWidth);
        EXPECT_EQ(store.tileCopies[later].height, row.laterHeight);
    }
}

TEST(TileCopyIdsTest, RecordsWithoutTexturesGoAfterEightFrames) {
    FramebufferStore store;
    for (uint32_t frame = 0; frame < 100; frame++) {
        for (uint32_t i = 0; i < 5; i++) {
            store.findOrCreateTileCopy(16, 16);
        }
        store.advanceFrame();
        EXPECT_LE(store.tileCopies.size(), 5u * Prism::FramebufferStore::kTileCopyRecordFrames);
    }
    const uint64_t id = store.findOrCreateTileCopy(16, 16);
    for (uint32_t i = 0; i < 7; i++) {
        store.advanceFrame();
    }
    EXPECT_NE(store.findTileCopy(id), nullptr) << "handed out 7 frames ago";
    store.advanceFrame();
    EXPECT_EQ(store.findTileCopy(id), nullptr);
}

TEST(TileCopyIdsTest, RegionsShareACopyUntilTheImageIsDrawnOrTheFrameEnds) {
    FramebufferStore store;
    Prism::Framebuffer& framebuffer = store.acquire(kBase, 2, 320, 240);
    std::vector<FramebufferOperation> pending;
    std::vector<TmemLoad*> added;
    const TileRegion region = regionOf(2, 0, 64, 4, 64);

    store.recordTmemLoad(kBase, 0, 32, 511, false, false, &added);
    const uint64_t first = store.assignRegionTileCopy(framebuffer, region, added, pending);
    store.recordTmemLoad(kBase, 64, 32, 511, false, false, &added);
    EXPECT_EQ(store.assignRegionTileCopy(framebuffer, region, added, pending), first);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].type, FramebufferOperation::kCreateTileCopy);
    EXPECT_EQ(pending[0].address, kBase);
    EXPECT_EQ(pending[0].tileId, first);
    EXPECT_EQ(pending[0].region.hash(), region.hash());
    EXPECT_EQ(store.tileCopies[first].width, 64u);  // the region's 64 columns by 4 rows
    EXPECT_EQ(store.tileCopies[first].height, 4u);
    for (const TmemLoad& load : store.tmemLoads) {
        EXPECT_EQ(load.tileId, first);
        EXPECT_EQ(load.region.right, 64u);
    }

    TileRegion other = region;
    other.top = 1;
    other.left = 8;
    const uint64_t inner = store.assignRegionTileCopy(framebuffer, other, {}, pending);
    EXPECT_NE(inner, first);
    EXPECT_EQ(pending.size(), 2u);
    EXPECT_EQ(store.tileCopies[inner].width, 56u);  // columns 8-63 of rows 1-3
    EXPECT_EQ(store.tileCopies[inner].height, 3u);

    framebuffer.writeSequence = store.nextSequence();
    EXPECT_NE(store.assignRegionTileCopy(framebuffer, region, {}, pending), first) << "drawn again";
    store.advanceFrame();
    store.assignRegionTileCopy(framebuffer, region, {}, pending);
    ASSERT_EQ(pending.size(), 4u) << "next frame: the region is copied again";
}

// Loads and erases of display-list-sized (and oversized) word ranges against a word-level
// model of which TMEM words hold framebuffer bytes, in the load handlers' order (erase,
// then record).
TEST(TmemLoadsTest, SeededLoadsKeepTheRecordsInStepWithTheWords) {
    std::mt19937 random(1234);
    FramebufferStore store;
    std::vector<bool> covered(768, false);
    for (uint32_t step = 0; step < 20000; step++) {
        const bool rgba32 = random() % 4 == 0;
        const uint32_t mask = rgba32 ? 255 : 511;
        const uint32_t word = random() % 4096;
        const uint32_t count = random() % 8 == 0 ? random() % 5000 : 1 + random() % 300;
        for (uint32_t i = 0; i < std::min(count, mask + 1); i++) {
            covered[(word + i) & mask] = false;
        }
        store.eraseTmemRange(word, count, mask);
        if (random() % 2 == 0) {
            const uint32_t recorded = std::min(count, 512u);
            for (uint32_t i = 0; i < std::min(recorded, mask + 1); i++) {
                covered[(word + i) & mask] = true;
                if (rgba32) {
                    covered[((word + i) & mask) + 256] = true;
                }
            }
            store.recordTmemLoad(kBase, word, recorded, mask, rgba32, random() % 2 == 0);
        }
        std::vector<bool> actual(768, false);
        for (const TmemLoad& load : store.tmemLoads) {
            ASSERT_LT(load.start, load.end);
            ASSERT_LE(load.end, 768u);
            for (uint32_t w = load.start; w < load.end; w++) {
                actual[w] = true;
            }
        }
        ASSERT_EQ(actual, covered) << "step " << step;
        const uint32_t start = random() % 512;
        const TileCopySource source =
            store.findTileCopySource(start, start + 1 + random() % 64, 1 + random() % 512, uint8_t(random() % 4),
                                     uint8_t(random() % 6), random() % 2 == 0, random() % 16);
        ASSERT_EQ(source.tileId, 0u) << "no record has a region";
    }
}

// Regions of damaged or extreme ranges and images: no region reaches outside the image.
TEST(TileRegionTest, SeededRangesStayInsideTheImage) {
    std::mt19937 random(99);
    for (uint32_t step = 0; step < 50000; step++) {
        FramebufferStore store;
        const uint32_t address = random() % 4 == 0 ? 0xFFFFF000u + random() % 0x1000 : random() % 0x800000;
        const uint32_t width = random() % 8 == 0 ? random() % 3 : random() % 1024;
        const uint32_t height = random() % 600;
        Prism::Framebuffer& framebuffer = store.acquire(address, uint8_t(random() % 4), width, height);
        const uint32_t start = random() % 2 == 0 ? address + random() % 0x100000 - 0x8000 : random();
        const uint32_t end = random() % 4 == 0 ? random() : start + random() % 0x20000;
        const uint32_t loadWidth = random() % 4 == 0 ? random() : random() % 1100;
        const uint32_t rows = random() % 4 == 0 ? random() : random() % 300;
        const auto region = Prism::computeTileRegion(framebuffer, start, end, loadWidth, rows);
        if (region) {
            ASSERT_TRUE(region->isValid());
            ASSERT_LE(region->right, framebuffer.width);
            ASSERT_LE(region->bottom, framebuffer.height);
            ASSERT_EQ(region->address, address);
        }
    }
}

}  // namespace
