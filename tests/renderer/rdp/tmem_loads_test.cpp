// Tile, block and palette loads: what the commands record, and the TMEM layout the writers
// produce when the records are replayed (odd rows with exchanged halves, 32-bit RGBA split
// into two halves, dxt parity, palette entries four times, rows skipped past the
// wrap-around), checked against the worked layouts and a plain row-by-row model; loads that
// reach outside RDRAM are skipped and logged once per walk.
#include "testkit/frame_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using Prism::LoadType;
using Prism::RDP;
using prism_test::FrameFixture;

// Each test issues load commands through rdp(), which only add records to the workload, and then
// calls replayLoads() to run the TMEM writers on them. RDRAM contents go in first through
// setN64Byte or fillRDRAM, since the writers read the image at replay and not when the command is
// issued.
class TmemLoadsTest : public ::testing::Test, public FrameFixture {
protected:
    // Replays the workload's load records into TMEM, as the frame flush does.
    void replayLoads() {
        // Replay follows command order, so a later load overwrites an earlier one where they
        // overlap. The whole list is replayed on every call: a test that loads more than once must
        // clear loadOperations first, or the old records are written to TMEM again.
        for (const Prism::LoadOperation& op : workload().loadOperations) {
            rdp().tmemLoadMap[op.tile.tmem] = op;
            switch (op.type) {
            case LoadType::Tile: rdp().copyTileToTmem(op.tile, op.textureImage, false); break;
            case LoadType::Block: rdp().copyBlockToTmem(op.tile, op.textureImage, false); break;
            case LoadType::TLUT: rdp().copyTlutToTmem(op.tile, op.textureImage, false); break;
            }
        }
    }

    // N64 bytes [address, address + count) = seed, seed + 1, ...
    void fillRDRAM(uint32_t address, uint32_t count, uint8_t seed = 0) {
        for (uint32_t i = 0; i < count; i++) {
            // The factor 7 makes neighbouring bytes differ, and adding i >> 8 keeps one 256-byte
            // block from repeating the last: with seed 0, bytes 0, 1, 2 are 0, 7, 14, and byte 256
            // is 1 instead of 0. A row read from the wrong place therefore shows up.
            setN64Byte(address + i, uint8_t(seed + i * 7 + (i >> 8)));
        }
    }
    uint8_t rdramValue(uint32_t address, uint32_t start, uint8_t seed = 0) const {
        // Recomputes what fillRDRAM stored, so both formulas must change together. The caller
        // passes the same start and seed as the fill, and an address not below start, as the
        // subtraction is unsigned.
        const uint32_t i = address - start;
        return uint8_t(seed + i * 7 + (i >> 8));
    }
};

// The ranges the check-only writers give, every field, worked by hand from the load formulas.
TEST(LoadExtents, EveryFieldOfTheThreeKinds) {
    struct Case {
        const char* name;
        LoadType type;
        uint8_t fmt, siz;
        // Tile and palette rows give these in quarter texels, so uls 13 means texel 3; block rows
        // give whole texels.
        uint16_t line, tmem, uls, ult, lrs, lrt;
        uint32_t address;
        uint8_t imageSiz;
        uint16_t width;
        uint64_t start, end;
        uint32_t tmemWords, mask, texelsPerRow, rows;
        bool rgba32;
    };
    // First row traced: it starts at 4096 + 5 x 200 + 3 x 2 = 5102. Its 18 texels are 36 bytes,
    // read as five whole words, so the end is 5102 + 4 x 200 + 40 = 5942, exclusive. In TMEM, four
    // strides of 13 words plus the last row's 5 give 57. The 32-bit RGBA tile has half the words
    // per row in each TMEM half, so 2 x 7 + 2 = 16 against 2 x 7 + 4 = 18 for the other format.
    // Inverted ranges must give end equal to start, never an end below it.
    const Case cases[] = {
        // (3, 5) to (20, 9) of a 100-texel 16-bit image: 200 bytes a row, 5 words a row.
        {"16-bit tile", LoadType::Tile, 0, 2, 13, 0x40, 13, 23, 80, 38, 0x1000, 2, 100, 5102, 5942, 57, 511, 52, 5, false},
        {"16-bit tile, one row", LoadType::Tile, 0, 2, 13, 0x40, 13, 23, 80, 23, 0x1000, 2, 100, 5102, 5142, 5, 511, 52,
         1, false},
        {"16-bit tile, no rows", LoadType::Tile, 0, 2, 13, 0x40, 13, 20, 80, 16, 0x1000, 2, 100, 5102, 5102, 0, 511, 52,
         0, false},
        // (2, 1) to (9, 3) of a 33-texel 32-bit image: 132 bytes a row, 4 words a row.
        {"32-bit RGBA tile", LoadType::Tile, 0, 3, 7, 0x100, 8, 4, 36, 12, 0x2000, 3, 33, 8332, 8628, 16, 255, 28, 3, true},
        {"32-bit tile of another format", LoadType::Tile, 2, 3, 7, 0x100, 8, 4, 36, 12, 0x2000, 3, 33, 8332, 8628, 18,
         511, 14, 3, false},
        // Whole texels; lrt is dxt and plays no part.
        {"16-bit block", LoadType::Block, 0, 2, 0, 0x20, 10, 2, 73, 0x155, 0x3000, 2, 64, 12564, 12692, 16, 511, 0, 0,
         false},
        {"32-bit RGBA block", LoadType::Block, 0, 3, 0, 0x20, 1, 0, 6, 0x800, 0x4000, 3, 16, 16388, 16412, 1, 255, 0, 0,
         true},
        {"block ending before it starts", LoadType::Block, 0, 2, 0, 0x20, 10, 2, 5, 0, 0x3000, 2, 64, 12564, 12564, 0,
         511, 0, 0, false},
        // Entries 4 to 19 of a 256-texel 16-bit image.
        {"palette row", LoadType::TLUT, 0, 0, 1, 0x100, 16, 0, 76, 0, 0x5000, 2, 256, 20488, 20616, 4, 511, 0, 1, false},
        {"palette of two rows", LoadType::TLUT, 0, 0, 3, 0x100, 0, 4, 28, 8, 0x5000, 2, 256, 20992, 21568, 14, 511, 0,
         2, false},
        {"palette of two rows without entries", LoadType::TLUT, 0, 0, 1, 0x100, 20, 0, 16, 4, 0x5000, 2, 256, 20490,
         20490, 0, 511, 0, 2, false},
        {"palette without rows", LoadType::TLUT, 0, 0, 1, 0x100, 0, 8, 0, 4, 0x5000, 2, 256, 21504, 21504, 0, 511, 0, 0,
         false},
        {"palette through a 32-bit RGBA tile", LoadType::TLUT, 0, 3, 1, 0x100, 16, 0, 76, 0, 0x5000, 2, 256, 20488,
         20616, 2, 255, 0, 1, true},
    };
    for (const Case& c : cases) {
        Prism::RDPTile tile;
        tile.fmt = c.fmt;
        tile.siz = c.siz;
        tile.line = c.line;
        tile.tmem = c.tmem;
        tile.uls = c.uls;
        tile.ult = c.ult;
        tile.lrs = c.lrs;
        tile.lrt = c.lrt;
        Prism::RDPTextureImage image;
        image.address = c.address;
        image.siz = c.imageSiz;
        image.width = c.width;
        const Prism::LoadExtent e = c.type == LoadType::Tile    ? RDP::tileLoadExtent(tile, image)
                                    : c.type == LoadType::Block ? RDP::blockLoadExtent(tile, image)
                                                                : RDP::tlutLoadExtent(tile, image);
        EXPECT_EQ(e.start, c.start) << c.name;
        EXPECT_EQ(e.end, c.end) << c.name;
        // The start is expected as the tile holds it, not reduced by the mask: the 32-bit RGBA
        // tile keeps 0x100 although its mask is 255. Code that indexes TMEM with it has to apply
        // tmemMask itself.
        EXPECT_EQ(e.tmemStart, c.tmem) << c.name;
        EXPECT_EQ(e.tmemWords, c.tmemWords) << c.name;
        EXPECT_EQ(e.tmemMask, c.mask) << c.name;
        EXPECT_EQ(e.texelsPerRow, c.texelsPerRow) << c.name;
        EXPECT_EQ(e.rows, c.rows) << c.name;
        EXPECT_EQ(e.rgba32, c.rgba32) << c.name;
    }
}

// Two rows of four 16-bit texels, each exactly one 8-byte word with a line of one word. Row 1
// holds bytes 8 to 15 and is stored with address bit 2 flipped, so 12 to 15 come before 8 to 11.
TEST_F(TmemLoadsTest, OddRowsOfATileLoadHaveTheirHalvesExchanged) {
    for (uint32_t i = 0; i < 16; i++) {
        setN64Byte(0x1000 + i, uint8_t(i));
    }
    rdp().setTextureImage(0, 2, 4, 0x1000);
    rdp().setTile(0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    // Lower-right coordinates are inclusive and in quarter texels: 3 << 2 and 1 << 2 load four
    // texels by two rows.
    rdp().loadTile(0, 0, 0, 3 << 2, 1 << 2);
    replayLoads();
    const std::array<uint8_t, 16> expected = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 8, 9, 10, 11};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rdp().tmem.begin()));
}

// The red and green bytes of a texel go to the lower 2048 bytes of TMEM and its blue and alpha
// bytes to the same offset in the upper 2048. One 8-byte source word therefore fills four bytes in
// each half.
TEST_F(TmemLoadsTest, ThirtyTwoBitTexelsAreSplitOverBothHalves) {
    const uint8_t texels[8] = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24};  // R0 G0 B0 A0 R1 G1 B1 A1
    for (uint32_t i = 0; i < 8; i++) {
        setN64Byte(0x2000 + i, texels[i]);
    }
    rdp().setTextureImage(0, 3, 2, 0x2000);
    rdp().setTile(0, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTile(0, 0, 0, 1 << 2, 0);
    replayLoads();
    EXPECT_EQ((std::array<uint8_t, 4>{rdp().tmem[0], rdp().tmem[1], rdp().tmem[2], rdp().tmem[3]}),
              (std::array<uint8_t, 4>{0x11, 0x12, 0x21, 0x22}));
    EXPECT_EQ((std::array<uint8_t, 4>{rdp().tmem[2048], rdp().tmem[2049], rdp().tmem[2050], rdp().tmem[2051]}),
              (std::array<uint8_t, 4>{0x13, 0x14, 0x23, 0x24}));
}

TEST_F(TmemLoadsTest, BlockLoadsFlipParityEveryDxtOverflow) {
    fillRDRAM(0x3000, 128);
    struct Case {
        uint16_t dxt;
        // A dxt of 2048 stands for one whole row per 64-bit word, so this is 2048 / dxt: 1024
        // changes row every 2 words and 512 every 4. With dxt 0 the counter never overflows and
        // the block stays on one even row.
        uint32_t wordsPerFlip;  // 0: never
        uint16_t line = 0;      // words skipped at each flip
    };
    for (const Case c : {Case{1024, 2}, Case{0, 0}, Case{2048, 1}, Case{512, 4}, Case{1024, 2, 1}, Case{512, 4, 3}}) {
        rdp().tmem.fill(0);
        workload().loadOperations.clear();
        rdp().setTextureImage(0, 2, 64, 0x3000);
        rdp().setTile(7, 0, 2, c.line, 0, 0, 0, 0, 0, 0, 0, 0);
        // Texels 0 to 60 are 122 bytes, which the load rounds up to 16 whole words; that is why
        // 128 bytes were filled and all 16 words are compared.
        rdp().loadBlock(7, 0, 0, 60, c.dxt);  // 16 words
        replayLoads();
        for (uint32_t w = 0; w < 16; w++) {
            const uint32_t flips = c.wordsPerFlip == 0 ? 0 : w / c.wordsPerFlip;
            const uint32_t parity = flips & 1;
            const uint32_t at = 8 * (w + c.line * flips);
            for (uint32_t k = 0; k < 8; k++) {
                ASSERT_EQ(rdp().tmem[(at + k) ^ (4 * parity)], rdramValue(0x3000 + 8 * w + k, 0x3000))
                    << "dxt " << c.dxt << " word " << w;
            }
        }
    }
}

// The writer may leave out leading rows that later ones would overwrite, while the model below
// copies every row. Both must end with the same TMEM, including the parity of the first row kept:
// it has to follow the row's number in the load, not its place among the copied rows.
TEST_F(TmemLoadsTest, WrappingTileLoadsMatchARowByRowCopy) {
    struct Case {
        uint8_t siz;
        uint8_t fmt;
        uint16_t line;
        uint16_t tmemWord;
        uint32_t texels;  // per row
        uint32_t rows;
        uint32_t image = 0x40000;
    };
    const Case cases[] = {
        {2, 0, 64, 0, 256, 10},   // 8 rows survive, 2 skipped (even)
        {2, 0, 64, 100, 256, 11}, // 3 skipped: the first copied row is odd
        {1, 0, 48, 7, 384, 9},    // 384-byte rows: ceil(4096 / 384) = 11 rows fit, nothing skipped
        {2, 0, 32, 3, 60, 19},    // rows narrower than their stride, 3 skipped
        {3, 0, 32, 16, 64, 12},   // 32-bit RGBA: 2048-byte halves
        {2, 0, 16, 5, 60, 3, 0x40002},  // rows that start inside an RDRAM word
        {1, 0, 8, 9, 61, 5, 0x40007},
    };
    for (const Case& c : cases) {
        // Texel size siz means 4 << siz bits, so the shift pair gives bytes: 256 texels at siz 2
        // are 512 bytes, 61 at siz 1 are 61.
        const uint32_t rowBytes = (c.texels << c.siz) >> 1;
        const uint32_t image = c.image;
        fillRDRAM(image, rowBytes * c.rows + 64, uint8_t(c.line));  // the last row reads whole words
        rdp().tmem.fill(0);
        workload().loadOperations.clear();
        rdp().setTextureImage(c.fmt, c.siz, uint16_t(c.texels), image);
        rdp().setTile(0, c.fmt, c.siz, c.line, c.tmemWord, 0, 0, 0, 0, 0, 0, 0);
        rdp().loadTile(0, 0, 0, uint16_t((c.texels - 1) << 2), uint16_t((c.rows - 1) << 2));
        ASSERT_EQ(workload().loadOperations.size(), 1u);
        replayLoads();

        // Every row in turn at tmem + row x line words, odd rows with exchanged halves.
        std::array<uint8_t, 4096> model = {};
        const bool rgba32 = c.siz == 3;
        const uint32_t wrap = rgba32 ? 2048 : 4096;
        // A word holds 16 >> siz texels and a partly used word is copied whole: 61 8-bit texels
        // take (60 >> 3) + 1 = 8 words, 60 16-bit texels take 15.
        const uint32_t words = ((c.texels - 1) >> (4 - c.siz)) + 1;
        for (uint32_t row = 0; row < c.rows; row++) {
            const uint32_t swap = 4 * (row & 1);
            // Every row restarts from its own line multiple rather than from where the previous
            // row stopped, so rows narrower than the stride leave gaps.
            uint32_t dst = (c.tmemWord * 8 + row * c.line * 8) % wrap;
            for (uint32_t w = 0; w < words; w++) {
                const uint32_t src = image + row * rowBytes + 8 * w;
                for (uint32_t k = 0; k < 8; k++) {
                    const uint8_t value = rdramValue(src + k, image, uint8_t(c.line));
                    if (!rgba32) {
                        // The wrap comes before the exchange of halves. Flipping bit 2 afterwards
                        // cannot leave TMEM, and a row that crosses the end goes on at byte 0 with
                        // the same parity.
                        model[((dst + k) % 4096) ^ swap] = value;
                    } else {
                        const uint32_t slot = (k & 1) + ((k >> 2) << 1);  // bytes 0,1,4,5 -> 0..3
                        // Bytes 0, 1, 4, 5 of a source word take slots 0 to 3 of the lower half,
                        // and bytes 2, 3, 6, 7 the same slots of the upper half. Byte 6 gives slot
                        // 2 and, having bit 1 set, goes to index | 2048.
                        const uint32_t index = ((dst + slot) % 2048) ^ swap;
                        model[(k & 2) ? (index | 2048) : index] = value;
                    }
                }
                dst = (dst + (rgba32 ? 4 : 8)) % wrap;
            }
        }
        // All 4096 bytes are compared, so a write into the gaps between rows fails as well as a
        // wrong texel.
        EXPECT_EQ(rdp().tmem, model) << "line " << c.line << " rows " << c.rows;
    }
}

TEST_F(TmemLoadsTest, PaletteEntriesAreRepeatedFourTimes) {
    for (uint32_t i = 0; i < 32; i++) {
        setN64Byte(0x5000 + i, uint8_t(0x40 + i));
    }
    rdp().setTextureImage(0, 2, 16, 0x5000);
    // TMEM word 256 is byte 2048. Sixteen entries of four 2-byte copies fill bytes 2048 to 2175,
    // and the two checks after the loop look at the bytes just outside that range.
    rdp().setTile(0, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTLUT(0, 0, 0, 15 << 2, 0);
    replayLoads();
    for (uint32_t e = 0; e < 16; e++) {
        for (uint32_t copy = 0; copy < 4; copy++) {
            EXPECT_EQ(rdp().tmem[2048 + 8 * e + 2 * copy], 0x40 + 2 * e) << e;
            EXPECT_EQ(rdp().tmem[2048 + 8 * e + 2 * copy + 1], 0x41 + 2 * e) << e;
        }
    }
    EXPECT_EQ(rdp().tmem[2048 + 128], 0);
    EXPECT_EQ(rdp().tmem[2047], 0);

    // 32-bit RGBA tiles take two copies in each half.
    rdp().tmem.fill(0);
    workload().loadOperations.clear();
    // With this tile, entry e takes four bytes at offset 4 x e in both halves, so entry 1 appears
    // at byte 4 and again at 2052.
    rdp().setTile(1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTLUT(1, 0, 0, 1 << 2, 0);
    replayLoads();
    EXPECT_EQ((std::array<uint8_t, 8>{rdp().tmem[0], rdp().tmem[1], rdp().tmem[2], rdp().tmem[3], rdp().tmem[4],
                                       rdp().tmem[5], rdp().tmem[6], rdp().tmem[7]}),
              (std::array<uint8_t, 8>{0x40, 0x41, 0x40, 0x41, 0x42, 0x43, 0x42, 0x43}));
    EXPECT_EQ(rdp().tmem[2048], 0x40);
    EXPECT_EQ(rdp().tmem[2052], 0x42);

    // A second row (32 bytes on, one 32-byte line down) is an odd row: its copies go to the
    // other four bytes of the word.
    for (uint32_t i = 32; i < 64; i++) {
        setN64Byte(0x5000 + i, uint8_t(0x40 + i));
    }
    rdp().tmem.fill(0);
    workload().loadOperations.clear();
    rdp().setTile(2, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTLUT(2, 0, 0, 0, 1 << 2);
    replayLoads();
    for (uint32_t half : {0u, 2048u}) {
        SCOPED_TRACE(half);
        const auto at = [&](uint32_t i) { return rdp().tmem[half + i]; };
        EXPECT_EQ((std::array<uint8_t, 4>{at(0), at(1), at(2), at(3)}), (std::array<uint8_t, 4>{0x40, 0x41, 0x40, 0x41}));
        // Byte 32 of the image holds 0x60, the second row's only entry. Its two copies land at 36
        // to 39 and leave 32 to 35 at zero.
        EXPECT_EQ((std::array<uint8_t, 8>{at(32), at(33), at(34), at(35), at(36), at(37), at(38), at(39)}),
                  (std::array<uint8_t, 8>{0, 0, 0, 0, 0x60, 0x61, 0x60, 0x61}));
    }
}

TEST_F(TmemLoadsTest, PaletteLoadsWithoutEntriesCopyNothing) {
    fillRDRAM(0x5000, 64);
    rdp().setTextureImage(0, 2, 16, 0x5000);
    rdp().setTile(0, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    // The entry range runs from 8 back to 2. Unlike an inverted tile or block load, the command is
    // still recorded, so the writer itself has to treat the count as zero instead of letting the
    // subtraction wrap.
    rdp().loadTLUT(0, 8 << 2, 0, 2 << 2, 0);
    ASSERT_EQ(workload().loadOperations.size(), 1u);
    replayLoads();
    EXPECT_EQ(rdp().tmem, (std::array<uint8_t, 4096>{}));
}

TEST_F(TmemLoadsTest, LoadCommandsRecordTheLoadAndItsTile) {
    rdp().setTextureImage(0, 2, 32, 0x6000);
    rdp().setTile(3, 0, 2, 8, 64, 0, 0, 0, 0, 0, 0, 0);
    // Clears what the setup commands may have raised, so the mask checked below comes from
    // loadTile alone.
    state->dirtyMask = 0;
    rdp().loadTile(3, 4, 8, 124, 60);
    ASSERT_EQ(workload().loadOperations.size(), 1u);
    const Prism::LoadOperation& op = workload().loadOperations[0];
    EXPECT_EQ(op.type, LoadType::Tile);
    EXPECT_EQ(op.tileIndex, 3);
    EXPECT_EQ(op.tile.tmem, 64);
    EXPECT_EQ(op.tile.uls, 4);
    EXPECT_EQ(op.tile.lrt, 60);
    EXPECT_EQ(op.textureImage.address, 0x6000u);
    EXPECT_EQ((std::array<uint16_t, 4>{op.uls, op.ult, op.lrs, op.lrt}), (std::array<uint16_t, 4>{4, 8, 124, 60}));
    EXPECT_EQ(state->dirtyMask, 1u << 8);

    // Inverted or too long: the size fields change, nothing is recorded or raised.
    state->dirtyMask = 0;
    rdp().loadTile(3, 40, 0, 20, 8);
    EXPECT_EQ(rdp().tiles[3].uls, 40);
    EXPECT_EQ(rdp().tiles[3].lrs, 20);
    // Texels 0 to 2048 are one more than a block load accepts; the load to 2047 further down is
    // the longest that is recorded. The next call is refused because it ends before it starts.
    rdp().loadBlock(3, 0, 0, 2048, 0);
    rdp().loadBlock(3, 10, 0, 9, 0);
    EXPECT_EQ(workload().loadOperations.size(), 1u);
    EXPECT_EQ(state->dirtyMask, 0u);
    // Block loads keep dxt in the tile's lrt. The inverted tile load left 8 there, so reading 0
    // shows that the refused block loads still updated the tile.
    EXPECT_EQ(rdp().tiles[3].lrt, 0);

    rdp().loadBlock(3, 0, 0, 2047, 0x100);
    rdp().loadTLUT(3, 0, 0, 0, 0);
    ASSERT_EQ(workload().loadOperations.size(), 3u);
    EXPECT_EQ(workload().loadOperations[1].type, LoadType::Block);
    EXPECT_EQ(workload().loadOperations[1].lrt, 0x100);
    EXPECT_EQ(workload().loadOperations[2].type, LoadType::TLUT);
}

TEST_F(TmemLoadsTest, DeveloperModeWarnsOfPixelSizeMismatches) {
    rdp().setTextureImage(0, 2, 32, 0x6000);
    rdp().setTile(1, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTile(1, 0, 0, 28, 0);
    EXPECT_TRUE(workload().messages.empty());

    user.developerMode = true;
    rdp().loadTile(1, 0, 0, 28, 0);
    rdp().loadBlock(1, 0, 0, 15, 0);
    rdp().setTextureImage(0, 1, 32, 0x6000);
    rdp().loadTLUT(1, 0, 0, 12, 0);
    // Three loads give four messages, because the palette load breaks two expectations: its image
    // is not 16-bit and its tile is not 4-bit. The messages number loads by their index in
    // loadOperations, and the silent load before developer mode took index 0, so they begin at #1.
    ASSERT_EQ(workload().messages.size(), 4u);
    EXPECT_EQ(workload().messages[0].text,
              "Load Operation #1: RDP::loadTile called with texture image siz 2 and tile descriptor #1 with siz 1. "
              "Pixel size mismatch might not work correctly.");
    EXPECT_EQ(workload().messages[0].index, 1u);
    EXPECT_EQ(workload().messages[1].text.rfind("Load Operation #2: RDP::loadBlock called with", 0), 0u);
    EXPECT_EQ(workload().messages[2].text,
              "Load Operation #3: RDP::loadTLUT called with incorrect texture image siz 1. Loading TLUTs that don't "
              "use 16-bit formats might not work correctly.");
    EXPECT_EQ(workload().messages[3].text,
              "Load Operation #3: RDP::loadTLUT called with incorrect tile descriptor #1 with siz 1. Loading TLUTs "
              "that don't use 4-bit formats as their tile size might not work correctly.");
    EXPECT_EQ(workload().loadOperations.size(), 4u);

    // A palette of a 16-bit image through a 4-bit tile is what a TLUT load expects.
    rdp().setTextureImage(0, 2, 32, 0x6000);
    rdp().setTile(2, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0);
    rdp().loadTLUT(2, 0, 0, 12, 0);
    EXPECT_EQ(workload().messages.size(), 4u);
    EXPECT_EQ(workload().loadOperations.size(), 5u);

    // A load refused for its range is not warned about.
    ::testing::internal::CaptureStderr();
    // The 16-bit image still mismatches the 8-bit tile 1, so this load would add a message if the
    // range check did not come first. Only 128 bytes remain before the 8 MiB end, too few for four
    // rows.
    rdp().setTextureImage(0, 2, 64, 0x7FFF80);
    rdp().loadTile(1, 0, 0, 63 << 2, 3 << 2);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(workload().messages.size(), 4u);
    EXPECT_EQ(workload().loadOperations.size(), 5u);
}

TEST_F(TmemLoadsTest, LoadsReachingOutsideRDRAMAreSkippedAndLoggedOncePerWalk) {
    rdp().setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    state->beginWalk();
    state->dirtyMask = 0;
    ::testing::internal::CaptureStderr();
    rdp().setTextureImage(0, 2, 64, 0x7FFF80);  // 128-byte rows from 128 bytes before the end
    state->dirtyMask = 0;
    rdp().loadTile(0, 0, 0, 63 << 2, 3 << 2);
    // Row 1 of the image starts exactly at the end of RDRAM, so the whole block lies outside. The
    // palette load after it starts inside, but 256 entries need more than the 128 bytes left.
    rdp().loadBlock(0, 0, 1, 63, 0);
    rdp().loadTLUT(0, 0, 0, 255 << 2, 0);
    state->setExtendedAddressing(true);
    rdp().setTextureImage(0, 2, 64, 0x90000000);  // 256 MiB: mapped, but not in this RDRAM
    state->dirtyMask = 0;
    rdp().loadTile(0, 0, 0, 4, 4);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("outside RDRAM"), std::string::npos);
    // Every refusal is counted although only the first of the walk is logged, so the count is what
    // shows that all four loads were refused.
    EXPECT_EQ(state->refusedRangeCount(), 4u);
    EXPECT_TRUE(workload().loadOperations.empty());
    EXPECT_EQ(state->dirtyMask, 0u);

    // The first row alone fits; the next walk logs again.
    state->setExtendedAddressing(false);
    rdp().setTextureImage(0, 2, 64, 0x7FFF80);
    // One row of 64 16-bit texels is 128 bytes and ends exactly at the end of RDRAM, which is
    // still accepted because the range's end is exclusive.
    rdp().loadTile(0, 0, 0, 63 << 2, 0);
    EXPECT_EQ(workload().loadOperations.size(), 1u);
    state->beginWalk();
    ::testing::internal::CaptureStderr();
    rdp().loadTile(0, 0, 0, 63 << 2, 1 << 2);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    // A record whose image no longer fits is not written either.
    Prism::RDPTextureImage image{0x7FFFF8, 0, 2, 64};
    Prism::RDPTile tile = rdp().tiles[0];
    tile.uls = 0;
    tile.lrs = 63 << 2;
    tile.ult = tile.lrt = 0;
    // A nonzero fill tells an untouched byte apart from one overwritten with zero.
    rdp().tmem.fill(0xAB);
    EXPECT_FALSE(rdp().copyTileToTmem(tile, image, false));
    EXPECT_EQ(rdp().tmem[0], 0xAB);
}

}  // namespace
