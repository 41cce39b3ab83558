// TMEM loads read from framebuffers the frame drew: a load from the current pair's drawn
// rows closes the pair, loads from a known framebuffer schedule tile copies (one per region
// while the framebuffer is unchanged) that the next draw samples, and the hash of a
// background's load region.
#include "testkit/frame_fixture.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <vector>

namespace {

using Prism::FramebufferOperation;
using prism_test::FrameFixture;

constexpr uint32_t kColor = 0x100000;  // 320 x 240, 16-bit: 640-byte rows
constexpr uint32_t kDepth = 0x200000;
constexpr uint32_t kOther = 0x300000;
constexpr uint32_t kRowBytes = 640;

class FramebufferLoadsTest : public ::testing::Test, public FrameFixture {
protected:
    void SetUp() override {
        // 1-cycle, TEXEL0 in the cycle-2 colour a field.
        rdp().setCombine((uint64_t(0xFFFFFFFF) << 32) | 0xFC000000u | (1u << 5) | 31u);
        state->drawCall.textureOn = 1;
        // Tile 0: 64 texels of 16 bits per row (16 words).
        rdp().setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    }

    // Draws one call into the colour image at `address`, covering rows [0, rows).
    void drawInto(uint32_t address, int32_t rows, uint32_t depthAddress = kDepth) {
        rdp().setColorImage(0, 2, 320, address);
        rdp().setDepthImage(depthAddress);
        draw(1);
        markColorDrawn(0, rows, 320);
    }

    // A tile load of rows [top, top + rows) and 64 texels from the image at `address`.
    void loadRows(uint32_t address, uint32_t top, uint32_t rows) {
        rdp().setTextureImage(0, 2, 320, address);
        rdp().loadTile(0, 0, uint16_t(top << 2), 63 << 2, uint16_t((top + rows - 1) << 2));
    }

    // The tile copies scheduled so far: those of the closed pairs, then the pending ones.
    std::vector<FramebufferOperation> tileCopies() {
        std::vector<FramebufferOperation> copies;
        auto collect = [&](const std::vector<FramebufferOperation>& operations) {
            for (const FramebufferOperation& op : operations) {
                if (op.type == FramebufferOperation::kCreateTileCopy) {
                    copies.push_back(op);
                }
            }
        };
        for (uint32_t i = 0; i < workload().closedPairCount; i++) {
            collect(workload().framebufferPairs[i].beforeOperations);
        }
        collect(state->pendingFramebufferOperations);
        return copies;
    }
};

TEST_F(FramebufferLoadsTest, ALoadFromTheDrawnColourRowsClosesThePair) {
    drawInto(kColor, 100);
    loadRows(kColor, 10, 2);
    EXPECT_EQ(workload().closedPairCount, 1u);
    EXPECT_EQ(workload().framebufferPairs[0].flushReason, 1u);
    EXPECT_EQ(workload().framebufferPairs[0].drawCount, 1u);
    EXPECT_EQ(workload().loadOperations.size(), 1u);

    // The next draw opens a pair on the same images.
    draw(1);
    ASSERT_EQ(workload().pairCount, 2u);
    EXPECT_EQ(pair().colorAddress, kColor);
    EXPECT_EQ(pair().depthAddress, kDepth);
    EXPECT_EQ(rdp().colorImage.changed, 0);
}

TEST_F(FramebufferLoadsTest, LoadsOutsideTheDrawnRowsLeaveThePairOpen) {
    drawInto(kColor, 100);
    pair().drawColorArea = Prism::FixedPointRect(0, 50 * 4, 1280, 100 * 4);
    loadRows(kColor, 10, 2);       // above the drawn rows
    loadRows(kColor, 100, 4);      // below them
    loadRows(kColor - 4096, 0, 2); // before the image
    EXPECT_EQ(workload().closedPairCount, 0u);
    EXPECT_EQ(workload().loadOperations.size(), 3u);
}

// A load from the drawn depth rows closes the pair with the depth reason while the pair reads
// or writes depth; with neither, or with no depth rows drawn, it leaves the pair open.
TEST_F(FramebufferLoadsTest, ALoadFromTheDrawnDepthRowsClosesWithTheDepthReason) {
    struct Case {
        const char* what;
        uint8_t depthRead, depthWrite;
        int32_t depthRows;
        bool closes;
    };
    const Case cases[] = {
        {"depth written", 0, 1, 40, true},
        {"depth read", 1, 0, 40, true},
        {"depth read and written", 1, 1, 40, true},
        {"no depth use", 0, 0, 40, false},
        {"no depth rows drawn", 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drawInto(kColor, 100);
        const uint32_t closed = workload().closedPairCount;
        pair().depthRead = c.depthRead;
        pair().depthWrite = c.depthWrite;
        pair().drawDepthArea = c.depthRows > 0 ? Prism::FixedPointRect(0, 0, 1280, c.depthRows * 4)
                                               : Prism::FixedPointRect();
        loadRows(kDepth, 60, 1);  // under the colour rows' height but not drawn in depth
        EXPECT_EQ(workload().closedPairCount, closed);
        loadRows(kDepth, 20, 1);
        ASSERT_EQ(workload().closedPairCount, closed + (c.closes ? 1 : 0));
        if (c.closes) {
            EXPECT_EQ(workload().framebufferPairs[closed].flushReason, 2u);
        }
    }
}

TEST_F(FramebufferLoadsTest, IdenticalLoadsShareOneTileCopyUntilTheFramebufferIsDrawnAgain) {
    drawInto(kColor, 100);
    drawInto(kOther, 10);  // closes the first pair: the store knows the colour image
    ASSERT_NE(state->framebufferStore.find(kColor), nullptr);

    loadRows(kColor, 10, 2);
    loadRows(kColor, 10, 2);
    std::vector<FramebufferOperation> copies = tileCopies();
    ASSERT_EQ(copies.size(), 1u);
    const uint64_t firstId = copies[0].tileId;
    EXPECT_EQ(copies[0].address, kColor);
    EXPECT_EQ(copies[0].region.left, 0u);
    EXPECT_EQ(copies[0].region.top, 10u);
    EXPECT_EQ(copies[0].region.right, 64u);
    EXPECT_EQ(copies[0].region.bottom, 12u);
    EXPECT_EQ(workload().closedPairCount, 1u);

    // The next draw samples the copy in place of TMEM.
    draw(1);
    const Prism::DrawCallTile& tile = workload().drawCallTiles[state->drawCall.tileStart];
    EXPECT_EQ(tile.usesTileCopy, 1);
    EXPECT_EQ(tile.textureId, firstId);
    EXPECT_EQ(tile.tileCopyWidth, 64);
    EXPECT_EQ(tile.tileCopyHeight, 2);
    EXPECT_EQ(tile.reinterpret, 0);
    EXPECT_EQ(workload().rdpTiles[state->drawCall.tileStart].nativeSampler, 0u);
    // The loaded rows were drawn this frame, but the copy serves them: no resolve.
    EXPECT_EQ(tile.syncRequired, 1);
    EXPECT_EQ(pair().needsResolve, 0);

    // Without "Copy with GPU" the draw samples TMEM, which needs the drawn rows in RDRAM.
    emulator.copyWithGPU = false;
    rdp().setTileSize(0, 0, 10 << 2, 63 << 2, 11 << 2);
    draw(1);
    EXPECT_EQ(workload().drawCallTiles[state->drawCall.tileStart].usesTileCopy, 0);
    EXPECT_EQ(workload().drawCallTiles[state->drawCall.tileStart].syncRequired, 1);
    EXPECT_EQ(pair().needsResolve, 1);
    emulator.copyWithGPU = true;

    // Drawn again, the image takes a new copy.
    drawInto(kColor, 100);
    drawInto(kOther, 10);
    loadRows(kColor, 10, 2);
    copies = tileCopies();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[1].tileId, firstId);
    // The pending copies went with the pairs they were made under.
    EXPECT_EQ(workload().framebufferPairs[1].beforeOperations.size(), 1u);
}

TEST_F(FramebufferLoadsTest, ATileOfAnotherPixelSizeReinterpretsTheCopy) {
    drawInto(kColor, 100);
    drawInto(kOther, 10);
    loadRows(kColor, 10, 2);
    // Sampled as 8-bit texels: the same 16 words a row hold 128 of them.
    rdp().setTile(1, 0, 1, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().setTileSize(1, 0, 0, 127 << 2, 1 << 2);
    state->drawCall.textureTile = 1;
    draw(1);
    const Prism::DrawCallTile& tile = workload().drawCallTiles[state->drawCall.tileStart];
    EXPECT_EQ(tile.usesTileCopy, 1);
    EXPECT_EQ(tile.tileCopyWidth, 128);
    EXPECT_EQ(tile.tileCopyHeight, 2);
    EXPECT_EQ(tile.reinterpret, 1);
    EXPECT_EQ(tile.reinterpretSiz, 2);
    EXPECT_EQ(tile.lineWidth, 128);

    // Read as 4-bit texels with a line that does not match, it is no copy.
    rdp().setTile(1, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0);
    draw(1);
    EXPECT_EQ(workload().drawCallTiles[state->drawCall.tileStart].usesTileCopy, 0);
}

TEST_F(FramebufferLoadsTest, LoadsFromAFramebufferTrackTheirTmemWords) {
    drawInto(kColor, 100);
    drawInto(kOther, 10);
    loadRows(kColor, 10, 2);
    // Two rows of 16 words with a 16-word line: words [0, 32).
    ASSERT_EQ(state->framebufferStore.tmemLoads.size(), 1u);
    EXPECT_EQ(state->framebufferStore.tmemLoads.front().start, 0u);
    EXPECT_EQ(state->framebufferStore.tmemLoads.front().end, 32u);

    // A load from plain RDRAM over the same words removes them.
    loadRows(0x400000, 0, 1);
    EXPECT_EQ(state->framebufferStore.tmemLoads.size(), 1u);
    EXPECT_EQ(state->framebufferStore.tmemLoads.front().start, 16u);

    // A palette from the framebuffer is tracked without a copy.
    rdp().setTile(1, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp().setTextureImage(0, 2, 320, kColor);
    rdp().loadTLUT(1, 0, 20 << 2, 15 << 2, 20 << 2);
    EXPECT_EQ(state->framebufferStore.tmemLoads.back().start, 256u);
    EXPECT_EQ(state->framebufferStore.tmemLoads.back().tileId, 0u);
    EXPECT_EQ(tileCopies().size(), 1u);

    // Only the rows drawn this frame count as drawn: with 21 of them, a palette from row 20
    // was drawn and one from row 21 was not, though the image still reaches it.
    Prism::Framebuffer* fb = state->framebufferStore.find(kColor);
    ASSERT_NE(fb, nullptr);
    fb->maxHeight = 21;
    for (const auto& [row, drawn] : {std::pair<uint16_t, bool>{20, true}, std::pair<uint16_t, bool>{21, false}}) {
        rdp().loadTLUT(1, 0, uint16_t(row << 2), 15 << 2, uint16_t(row << 2));
        ASSERT_FALSE(state->framebufferStore.tmemLoads.empty());
        EXPECT_EQ(state->framebufferStore.tmemLoads.back().start, 256u) << row;
        EXPECT_EQ(state->framebufferStore.tmemLoads.back().drawnThisFrame, drawn) << row;
    }
}

TEST_F(FramebufferLoadsTest, BackgroundTileCopiesNeedAFramebufferRegion) {
    drawInto(kColor, 100);
    drawInto(kOther, 10);
    rdp().setTextureImage(0, 2, 320, kColor);
    EXPECT_TRUE(rdp().checkBackgroundTileCopy(0, 0, 0, 63 << 2, 3 << 2));
    // Four rows from column 8 of a tile of line 0: the region is four rows of the row's rest.
    rdp().setTile(1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(rdp().checkBackgroundTileCopy(1, 8 << 2, 0, 63 << 2, 3 << 2));
    EXPECT_FALSE(rdp().checkBackgroundTileCopy(0, 8, 0, 4, 3 << 2));
    rdp().setTextureImage(0, 2, 320, 0x400000);
    EXPECT_FALSE(rdp().checkBackgroundTileCopy(0, 0, 0, 63 << 2, 3 << 2));
    rdp().setTextureImage(0, 2, 320, kColor);
    emulator.copyWithGPU = false;
    EXPECT_FALSE(rdp().checkBackgroundTileCopy(0, 0, 0, 63 << 2, 3 << 2));
}

TEST_F(FramebufferLoadsTest, LoadRegionHashes) {
    for (uint32_t i = 0; i < 4096; i++) {
        rdram[0x8000 + i] = uint8_t(i * 13);
    }
    rdp().setTextureImage(0, 2, 64, 0x8000);  // 128-byte rows
    uint64_t hash = 0x5555;
    EXPECT_FALSE(rdp().hashLoadRegion(0, 8, 0, 4, 0, 1, 2, 3, 4, &hash));
    EXPECT_EQ(hash, 0x5555u);

    // Texels 2..17 of rows 1..3: 4 words a row from byte 4, three rows.
    EXPECT_FALSE(rdp().hashLoadRegion(0, 2 << 2, 1 << 2, 17 << 2, 3 << 2, 0xA1, 0xB2, 0xC3D4, 0xE5F6, &hash));
    const uint32_t start = 0x8000 + 128 + 4;
    const uint32_t length = ((17 - 2) >> 2) * 8 + 128 * 2 + 8;
    std::vector<uint8_t> input(rdram.begin() + start, rdram.begin() + start + length);
    for (uint8_t b : {0xA1, 0xB2, 0xD4, 0xC3, 0xF6, 0xE5}) {
        input.push_back(b);
    }
    EXPECT_EQ(hash, XXH3_64bits(input.data(), input.size()));

    // Columns and rows past 1023 (bit 10 of the texel coordinate), over bytes that differ.
    for (uint32_t i = 0; i < 256; i++) {
        rdram[0x8000 + 128 * 1025 + i] = uint8_t(i * 7 + 1);
    }
    struct Far {
        uint32_t width;  // texels a row
        uint16_t uls, ult, lrs, lrt;
        uint32_t start, length;
    };
    // Texels 1026..1041 of row 0 of 4096-byte rows: from byte 2052; texels 2..17 of row 1025
    // of 128-byte rows: from byte 128 x 1025 + 4.
    // Texels 300..315 (bit 8 set) of row 0 of 4096-byte rows: from byte 600; texels 2..17 of
    // row 300: from byte 128 x 300 + 4.
    for (uint32_t i = 0; i < 256; i++) {
        rdram[0x8000 + 128 * 300 + i] = uint8_t(i * 5 + 3);
    }
    // Bit 12 of the texel coordinate (4096 and up): texels 4090..4105 and 4096..4111 of row 0
    // of 16384-byte rows, from bytes 8180 and 8192; texels 2..17 of rows 4095..4096 of
    // 128-byte rows (three words a row and one row on, 128 + 32 bytes) and of row 4096 alone.
    for (uint32_t i = 0; i < 64; i++) {
        rdram[0x8000 + 8176 + i] = uint8_t(i * 11 + 5);
    }
    for (uint32_t i = 0; i < 512; i++) {
        rdram[0x8000 + 128 * 4095 + i] = uint8_t(i * 3 + 7);
    }
    const Far far[] = {{2048, 1026 << 2, 0, 1041 << 2, 0, 2052, 32},
                       {64, 2 << 2, 1025 << 2, 17 << 2, 1025 << 2, 128 * 1025 + 4, 32},
                       {2048, 300 << 2, 0, 315 << 2, 0, 600, 32},
                       {64, 2 << 2, 300 << 2, 17 << 2, 300 << 2, 128 * 300 + 4, 32},
                       {8192, 4090 << 2, 0, 4105 << 2, 0, 8180, 32},
                       {8192, 4096 << 2, 0, 4111 << 2, 0, 8192, 32},
                       {64, 2 << 2, 4095 << 2, 17 << 2, 4096 << 2, 128 * 4095 + 4, 128 + 32},
                       {64, 2 << 2, 4096 << 2, 17 << 2, 4096 << 2, 128 * 4096 + 4, 32}};
    for (const Far& f : far) {
        rdp().setTextureImage(0, 2, f.width, 0x8000);
        EXPECT_FALSE(rdp().hashLoadRegion(0, f.uls, f.ult, f.lrs, f.lrt, 0xA1, 0xB2, 0xC3D4, 0xE5F6, &hash));
        std::vector<uint8_t> bytes(rdram.begin() + 0x8000 + f.start, rdram.begin() + 0x8000 + f.start + f.length);
        for (uint8_t b : {0xA1, 0xB2, 0xD4, 0xC3, 0xF6, 0xE5}) {
            bytes.push_back(b);
        }
        EXPECT_EQ(hash, XXH3_64bits(bytes.data(), bytes.size())) << f.width;
    }
    // The edges of the range and the two sizes: the image's for the row bytes and the first
    // byte, the tile's for the words of a row. A length of zero or less hashes nothing.
    struct Edge {
        uint8_t imageSiz, tileSiz;
        uint16_t width;
        uint16_t uls, ult, lrs, lrt;
        uint32_t start, length;  // 0: refused
    };
    const Edge edges[] = {
        {2, 2, 64, 5 << 2, 2 << 2, 5 << 2, 2 << 2, 128 * 2 + 10, 8},  // one column (lrs = uls)
        {2, 2, 64, 5, 2 << 2, 4, 2 << 2, 0, 0},                       // lrs one below uls, same texel
        {2, 2, 4, 0, 1 << 2, 0, 0, 0, 0},                             // 0 + 8 x -1 + 8 = 0 bytes
        {2, 2, 4, 0, 1 << 2, 4 << 2, 0, 8, 8},                        // 8 + 8 x -1 + 8 = 8 bytes
        {1, 1, 256, 10 << 2, 1 << 2, 25 << 2, 2 << 2, 256 + 10, 8 + 256 + 8},  // 8-bit texels
        {3, 3, 32, 3 << 2, 0, 10 << 2, 0, 12, 3 * 8 + 8},                      // 32-bit texels
        {2, 3, 64, 3 << 2, 0, 10 << 2, 0, 6, 3 * 8 + 8},   // the image's size places the start,
        {3, 2, 64, 3 << 2, 0, 10 << 2, 0, 12, 1 * 8 + 8},  // the tile's the words of a row
    };
    for (const Edge& e : edges) {
        rdp().setTile(0, 0, e.tileSiz, 16, 0, 0, 0, 0, 0, 0, 0, 0);
        rdp().setTextureImage(0, e.imageSiz, e.width, 0x8000);
        hash = 0x5555;
        EXPECT_FALSE(rdp().hashLoadRegion(0, e.uls, e.ult, e.lrs, e.lrt, 0xA1, 0xB2, 0xC3D4, 0xE5F6, &hash));
        if (e.length == 0) {
            EXPECT_EQ(hash, 0x5555u) << e.uls << " " << e.lrs << " " << e.ult << " " << e.lrt;
            continue;
        }
        std::vector<uint8_t> bytes(rdram.begin() + 0x8000 + e.start, rdram.begin() + 0x8000 + e.start + e.length);
        for (uint8_t b : {0xA1, 0xB2, 0xD4, 0xC3, 0xF6, 0xE5}) {
            bytes.push_back(b);
        }
        EXPECT_EQ(hash, XXH3_64bits(bytes.data(), bytes.size()))
            << int(e.imageSiz) << " " << int(e.tileSiz) << " " << e.uls << " " << e.lrs;
    }
    rdp().setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);

    // A region running past RDRAM's end: no hash.
    rdp().setTextureImage(0, 2, 64, uint32_t(rdram.size()) - 64);
    hash = 0x5555;
    EXPECT_FALSE(rdp().hashLoadRegion(0, 0, 0, 17 << 2, 1 << 2, 1, 2, 3, 4, &hash));
    EXPECT_EQ(hash, 0x5555u);
}

}  // namespace
