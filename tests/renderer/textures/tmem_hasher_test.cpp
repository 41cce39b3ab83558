// TMEM hashing: every version's key against the byte stream built by hand from the texel
// spans, the palette bytes and the trailer.
#include "prism/textures/tmem_hasher.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using Prism::RDPTile;
using Prism::TMEMHasher;

std::vector<uint8_t> plantedTMEM(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> tmem(4096);
    for (auto& byte : tmem) {
        byte = uint8_t(random());
    }
    return tmem;
}

RDPTile tile(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette = 0) {
    RDPTile t;
    t.fmt = fmt;
    t.siz = siz;
    t.line = line;
    t.tmem = tmem;
    t.palette = palette;
    return t;
}

// The expected stream: TMEM byte ranges, then the trailer.
struct Stream {
    const std::vector<uint8_t>& tmem;
    std::vector<uint8_t> bytes;

    Stream& range(uint32_t begin, uint32_t end) {
        bytes.insert(bytes.end(), tmem.begin() + begin, tmem.begin() + end);
        return *this;
    }
    uint64_t key(uint16_t width, uint16_t height, uint32_t tlut, const RDPTile& t) {
        const uint8_t trailer[] = {uint8_t(width),      uint8_t(width >> 8),  uint8_t(height),  uint8_t(height >> 8),
                                   uint8_t(tlut),       uint8_t(tlut >> 8),   uint8_t(tlut >> 16), uint8_t(tlut >> 24),
                                   uint8_t(t.line),     uint8_t(t.line >> 8), t.siz,            t.fmt};
        bytes.insert(bytes.end(), trailer, trailer + sizeof(trailer));
        return XXH3_64bits(bytes.data(), bytes.size());
    }
};

TEST(TMEMHasher, VersionsMatchTheirByteStreams) {
    const auto tmem = plantedTMEM(7);
    const uint8_t* t = tmem.data();

    // RGBA16, 4 x 2, stride 16 bytes: contiguous before version 2, row by row after.
    const RDPTile rgba16 = tile(0, 2, 2, 0);
    EXPECT_EQ(TMEMHasher::hash(t, rgba16, 4, 2, 0, 0), Stream{tmem}.range(0, 24).key(4, 2, 0, rgba16));
    EXPECT_EQ(TMEMHasher::hash(t, rgba16, 4, 2, 0, 1), Stream{tmem}.range(0, 24).key(4, 2, 0, rgba16));
    for (uint32_t version = 2; version <= 5; version++) {
        EXPECT_EQ(TMEMHasher::hash(t, rgba16, 4, 2, 0, version),
                  Stream{tmem}.range(0, 8).range(16, 24).key(4, 2, 0, rgba16))
            << version;
    }

    // The same from word 0x90 (byte 0x480): every address bit of the full TMEM counts.
    const RDPTile high = tile(0, 2, 2, 0x90);
    EXPECT_EQ(TMEMHasher::hash(t, high, 4, 2, 0, 5),
              Stream{tmem}.range(0x480, 0x488).range(0x490, 0x498).key(4, 2, 0, high));

    // RGBA16, 3 x 2, stride 8: the odd row's 6-byte tail follows the swapped words from
    // version 4 (2 bytes at the address, then the 4 bytes of the word after).
    const RDPTile odd = tile(0, 2, 1, 2);
    EXPECT_EQ(TMEMHasher::hash(t, odd, 3, 2, 0, 3), Stream{tmem}.range(16, 22).range(24, 30).key(3, 2, 0, odd));
    EXPECT_EQ(TMEMHasher::hash(t, odd, 3, 2, 0, 4),
              Stream{tmem}.range(16, 22).range(24, 26).range(28, 32).key(3, 2, 0, odd));
    // A 2-texel odd row (4-byte tail) takes the other word only.
    EXPECT_EQ(TMEMHasher::hash(t, odd, 2, 2, 0, 5), Stream{tmem}.range(16, 20).range(28, 32).key(2, 2, 0, odd));
    // Odd rows longer than a word, stride 16: the whole 8 bytes at 16 as they lie, then the
    // tail from the next word (24), swapped; row 0 (from 0) is hashed straight.
    const RDPTile wider = tile(0, 2, 2, 0);
    struct OddRow {
        uint16_t width;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };
    const OddRow oddRows[] = {
        {4, {{0, 8}, {16, 24}}},                       // tail 0
        {5, {{0, 10}, {16, 24}, {28, 30}}},            // tail 2: the other word only
        {7, {{0, 14}, {16, 24}, {24, 26}, {28, 32}}},  // tail 6: 2 bytes, then the other word
    };
    for (const OddRow& row : oddRows) {
        Stream expected{tmem};
        for (const auto& [begin, end] : row.ranges) {
            expected.range(begin, end);
        }
        EXPECT_EQ(TMEMHasher::hash(t, wider, row.width, 2, 0, 4), expected.key(row.width, 2, 0, wider)) << row.width;
    }

    // Row bytes not smaller than the stride: one contiguous span at every version.
    const RDPTile packed = tile(0, 2, 1, 0);
    for (uint32_t version = 0; version <= 5; version++) {
        EXPECT_EQ(TMEMHasher::hash(t, packed, 4, 3, 0, version), Stream{tmem}.range(0, 24).key(4, 3, 0, packed));
    }
    // Rows exactly as long as the stride are still one span: 9 rows of 512 bytes from byte 8
    // run to the end of TMEM and wrap to the start only as far as the span began.
    const RDPTile full = tile(0, 2, 64, 1);
    for (uint32_t version = 2; version <= 5; version++) {
        EXPECT_EQ(TMEMHasher::hash(t, full, 256, 9, 0, version),
                  Stream{tmem}.range(8, 4096).range(0, 8).key(256, 9, 0, full))
            << version;
    }
}

TEST(TMEMHasher, SpansWrapWithinTheirHalf) {
    const auto tmem = plantedTMEM(11);
    const uint8_t* t = tmem.data();

    // RGBA32, 8 x 1 from word 255 (2040): wraps at 2048, low half first, then the high half.
    const RDPTile rgba32 = tile(0, 3, 4, 255);
    EXPECT_EQ(TMEMHasher::hash(t, rgba32, 8, 1, 0, 5),
              Stream{tmem}.range(2040, 2048).range(0, 8).range(4088, 4096).range(2048, 2056).key(8, 1, 0, rgba32));

    // An odd row of 10 bytes from 4088 (RGBA16, stride 16, from byte 4072): its first 8
    // bytes run to the end, and its 2-byte remainder from 0 is a tail, taken from the word
    // after (4), from version 4.
    const RDPTile oddEnd = tile(0, 2, 2, 509);
    EXPECT_EQ(TMEMHasher::hash(t, oddEnd, 5, 2, 0, 3),
              Stream{tmem}.range(4072, 4082).range(4088, 4096).range(0, 2).key(5, 2, 0, oddEnd));
    EXPECT_EQ(TMEMHasher::hash(t, oddEnd, 5, 2, 0, 4),
              Stream{tmem}.range(4072, 4082).range(4088, 4096).range(4, 6).key(5, 2, 0, oddEnd));

    // An 8-bit span of 4096 bytes from byte 8 wraps once and stops at its own start.
    const RDPTile wide = tile(4, 1, 0, 1);
    EXPECT_EQ(TMEMHasher::hash(t, wide, 4096, 1, 0, 5), Stream{tmem}.range(8, 4096).range(0, 8).key(4096, 1, 0, wide));
}

TEST(TMEMHasher, PaletteTextures) {
    auto tmem = plantedTMEM(13);
    // 4-bit texels using entries 0 and 3 of palette 2.
    tmem[0] = 0x03;
    tmem[1] = 0x30;
    const RDPTile ci4 = tile(2, 0, 1, 0, 2);
    const uint32_t block = 2048 + 2 * 128;
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), ci4, 4, 1, 0x8000, 5),
              Stream{tmem}.range(0, 2).range(block, block + 8).range(block + 24, block + 32).key(4, 1, 0x8000, ci4));
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), ci4, 4, 1, 0x8000, 4),
              Stream{tmem}.range(0, 2).range(block, block + 128).key(4, 1, 0x8000, ci4));

    // Only the low four bits of the palette number count: 0x1A is palette 10.
    const RDPTile ci4High = tile(2, 0, 1, 0, 0x1A);
    const uint32_t block10 = 2048 + 10 * 128;
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), ci4High, 4, 1, 0x8000, 4),
              Stream{tmem}.range(0, 2).range(block10, block10 + 128).key(4, 1, 0x8000, ci4High));

    // Texels using all 16 entries: the used entries are the whole palette.
    const uint8_t all[] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::copy(std::begin(all), std::end(all), tmem.begin());
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), ci4, 16, 1, 0x8000, 5),
              TMEMHasher::hash(tmem.data(), ci4, 16, 1, 0x8000, 4));

    // 8-bit texels from byte 2400: the whole 4096 bytes address them before version 3, the
    // low half after; version 5 hashes the used entries in ascending order.
    const RDPTile ci8 = tile(2, 1, 1, 300);
    const uint8_t texels[] = {9, 2, 2, 200, 0, 9, 17, 2};
    // Other bytes at 2400 than at 352, the low half's alias, so that each version shows which it read.
    std::copy(std::rbegin(texels), std::rend(texels), tmem.begin() + 2400);
    std::copy(std::begin(texels), std::end(texels), tmem.begin() + 352);
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), ci8, 8, 1, 0xC000, 2),
              Stream{tmem}.range(2400, 2408).range(2048, 4096).key(8, 1, 0xC000, ci8));
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), ci8, 8, 1, 0xC000, 3),
              Stream{tmem}.range(352, 360).range(2048, 4096).key(8, 1, 0xC000, ci8));
    Stream used{tmem};
    used.range(352, 360);
    for (uint32_t entry : {0u, 2u, 9u, 17u, 200u}) {
        used.range(2048 + entry * 8, 2048 + entry * 8 + 8);
    }
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), ci8, 8, 1, 0xC000, 5), used.key(8, 1, 0xC000, ci8));
}

// A contiguous span is hashed straight, its last bytes unswapped, from version 4 on too:
// line 0 makes any row contiguous.
TEST(TMEMHasher, ContiguousSpansKeepTheirTailInPlace) {
    const auto tmem = plantedTMEM(29);
    const RDPTile i8 = tile(4, 1, 0, 0);
    for (uint32_t version : {4u, 5u}) {
        EXPECT_EQ(TMEMHasher::hash(tmem.data(), i8, 5, 1, 0, version), Stream{tmem}.range(0, 5).key(5, 1, 0, i8))
            << version;
        EXPECT_EQ(TMEMHasher::hash(tmem.data(), i8, 3, 2, 0, version), Stream{tmem}.range(0, 3).key(3, 2, 0, i8))
            << version;
    }
}

TEST(TMEMHasher, TrailerTellsLoadsApart) {
    const auto tmem = plantedTMEM(17);
    const RDPTile i8 = tile(4, 1, 1, 0);
    // The TLUT mode enters as four bytes also when 0.
    EXPECT_EQ(TMEMHasher::hash(tmem.data(), i8, 8, 1, 0, 5), Stream{tmem}.range(0, 8).key(8, 1, 0, i8));
    EXPECT_NE(TMEMHasher::hash(tmem.data(), i8, 8, 1, 0, 5), TMEMHasher::hash(tmem.data(), i8, 8, 1, 0x4000, 2));
    EXPECT_NE(TMEMHasher::hash(tmem.data(), i8, 8, 1, 0, 5), TMEMHasher::hash(tmem.data(), tile(3, 1, 1, 0), 8, 1, 0, 5));
}

}  // namespace

namespace {

// Tiles straight from display lists: every field at random, all versions. The hash reads
// only TMEM (checked under AddressSanitizer) and stays a pure function of its inputs.
TEST(TMEMHasher, SeededRandomTilesStayInsideTMEM) {
    const auto tmem = plantedTMEM(19);
    std::mt19937 random(23);
    for (int i = 0; i < 400; i++) {
        RDPTile t;
        t.fmt = uint8_t(random());
        t.siz = uint8_t((i % 3 == 0) ? random() : random() % 4);
        t.line = uint16_t(random());
        t.tmem = uint16_t(random());
        t.palette = uint8_t(random());
        const uint16_t width = uint16_t(random());
        const uint16_t height = uint16_t((i % 40 == 0) ? random() : random() % 64);
        const uint32_t tlut = (i % 2 == 0) ? 0 : uint32_t(random());
        const uint32_t version = uint32_t(random() % 7);
        const uint64_t key = TMEMHasher::hash(tmem.data(), t, width, height, tlut, version);
        EXPECT_EQ(key, TMEMHasher::hash(tmem.data(), t, width, height, tlut, version));
    }
}

}  // namespace
