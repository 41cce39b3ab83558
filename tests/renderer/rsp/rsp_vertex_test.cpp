// Vertex loads: slot ranges, the three formats, texture coordinates and generation,
// override buffers, the per-vertex record indices and the transformed positions.
#include "testkit/rsp_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Prism::float4x4;
using prism_test::makeMatrix;
using prism_test::referenceMultiply;
using prism_test::referenceTransform;
using prism_test::RspFixture;
using prism_test::scaleTranslate;

class RspVertexTest : public ::testing::Test, public RspFixture {
protected:
    void SetUp() override {
        useF3D();
        rsp().applyMatrix(Prism::identityMatrix(), 0, 1 | 2);
        rsp().applyMatrix(Prism::identityMatrix(), 0, 2);
    }
};

TEST_F(RspVertexTest, LoadsPastTheLastSlotAreRefused) {
    for (uint32_t i = 0; i < 8; i++) {
        plantVertex(0x2000 + 16 * i, int16_t(i), 0, 0);
    }
    struct Case {
        uint32_t first, count;
        bool loaded;
    };
    const Case cases[] = {{255, 1, true}, {250, 7, false}, {256, 0, false}, {0, 0xFFFFFFFF, false}, {249, 7, true}};
    for (const Case& c : cases) {
        const uint32_t before = workload().vertexCount();
        rsp().setVertex(0x2000, c.count, c.first);
        EXPECT_EQ(workload().vertexCount() - before, c.loaded ? c.count : 0) << c.first << "+" << c.count;
    }
    EXPECT_EQ(rsp().vertexWorkloadIndex[255], 7u);  // the last vertex of the 249 + 7 load
}

TEST_F(RspVertexTest, TextureCoordinatesAreScaledOrReplacedByTheScalesForGeneration) {
    plantVertex(0x2000, 0, 0, 0, 32, -64);
    rsp().setTexture(0, 0, 1, 0x8000, 0xFFFF);
    rsp().setVertex(0x2000, 1, 0);
    EXPECT_EQ(workload().texcoords[0], 0.5f);
    EXPECT_EQ(workload().texcoords[1], float(double(-64 * 65535) / 2097152.0));

    // Generation needs lighting as well.
    rsp().setGeometryMode(0x00040000);
    rsp().setTexture(0, 0, 1, 0xFFFF, 0xFFFF);
    rsp().setVertex(0x2000, 1, 1);
    EXPECT_EQ(workload().texcoords[2], float(double(32 * 65535) / 2097152.0));
    rsp().setGeometryMode(0x00020000);
    rsp().setVertex(0x2000, 1, 2);
    EXPECT_EQ(workload().texcoords[4], 65535.0f);
    EXPECT_EQ(workload().texcoords[5], 65535.0f);
    EXPECT_EQ(workload().lookAtIndices[2], 1);  // lookAt record 0, not linear
    rsp().setGeometryMode(0x00080000);
    rsp().setVertex(0x2000, 1, 3);
    EXPECT_EQ(workload().lookAtIndices[3], 3);
    EXPECT_EQ(workload().lookAts.size(), 1u);
}

TEST_F(RspVertexTest, ColourIndexedAndVelocityFormats) {
    // Colour-indexed: 12-byte records whose byte 7 indexes the colour table.
    rsp().setSegment(5, 0x3000);
    setN64Bytes(0x3000 + 6, {0xAA, 0xBB, 0xCC, 0xDD});  // entry at offset 6, across two words
    setN64Bytes(0x2000, {0, 1, 0, 2, 0, 3, 0, 6, 0, 32, 0, 64});
    setN64Bytes(0x200C, {0, 4, 0, 5, 0, 6, 0, 0, 0, 0, 0, 0});
    setN64Bytes(0x3000, {1, 2, 3, 4});
    rsp().setVertexColorBase(0x05000000);
    rsp().vertices[2].fill(0x5A);
    const auto third = rsp().vertices[2];
    rsp().setVertexColorIndexed(0x2000, 2, 0);
    const Prism::Workload& w = workload();
    ASSERT_EQ(w.vertexCount(), 2u);
    // The second slot's colour is its four table bytes, and the slot after it stays as it was.
    for (uint32_t b = 0; b < 4; b++) {
        EXPECT_EQ(rsp().vertices[1][(12 + b) ^ 3], b + 1) << b;
    }
    EXPECT_EQ(rsp().vertices[2], third);
    EXPECT_EQ(std::vector<float>(w.positions.begin(), w.positions.end()), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(std::vector<uint8_t>(w.colors.begin(), w.colors.end()),
              (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4}));
    EXPECT_EQ(w.velocities, std::vector<float>(6, 0.0f));

    // Velocity format: the velocity is the position minus the second position.
    plantVertex(0x4000, 10, 20, 30);
    setN64Half(0x4010, 7);
    setN64Half(0x4012, 20);
    setN64Half(0x4014, uint16_t(-5));
    plantVertex(0x4018, 1, 2, 3);
    setN64Half(0x4028, 1);
    setN64Half(0x402A, 2);
    setN64Half(0x402C, 3);
    rsp().setVertexExtended(0x4000, 2, 10);
    ASSERT_EQ(w.vertexCount(), 4u);
    EXPECT_EQ(std::vector<float>(w.velocities.begin() + 6, w.velocities.end()),
              (std::vector<float>{3, 0, 35, 0, 0, 0}));
    EXPECT_EQ(w.texcoordVelocities.size(), 8u);
    EXPECT_EQ(rsp().vertexWorkloadIndex[11], 3u);
}

TEST_F(RspVertexTest, OverrideBuffersReplacePositionsAndVelocities) {
    for (uint32_t i = 0; i < 3; i++) {
        plantVertex(0x2000 + 16 * i, 1, 1, 1);
    }
    for (uint32_t f = 0; f < 9; f++) {
        setN64Float(0x5000 + 4 * f, float(100 + f));
        setN64Float(0x6000 + 4 * f, float(-1.0f - float(f)));
    }
    rsp().setExtendedPair(true, 0, 0x5000, 0x2000);
    rsp().setExtendedPair(true, 1, 0x6000, 0x1FF0);  // the load starts one vertex into the buffer
    rsp().setExtendedPair(true, 2, 0x7000, 0x2000);  // no third buffer
    rsp().setVertex(0x2000, 2, 0);
    const Prism::Workload& w = workload();
    EXPECT_EQ(std::vector<float>(w.positions.begin(), w.positions.end()),
              (std::vector<float>{100, 101, 102, 103, 104, 105}));
    EXPECT_EQ(std::vector<float>(w.velocities.begin(), w.velocities.end()),
              (std::vector<float>{-4, -5, -6, -7, -8, -9}));
    // The clip position comes from the overridden position.
    EXPECT_EQ(w.clipPositions[0], (Prism::float4{100, 101, 102, 1}));
    EXPECT_EQ(rsp().overrideEnabled[0], 1);
}

TEST_F(RspVertexTest, PerVertexRecordsAndPositions) {
    const float4x4 mv = scaleTranslate(2, 1, 2, 3);
    const float4x4 p = makeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -0.01f, 0, 0, 0, 1});
    plantViewport(0x1800, 640, 480, 511, 640, 480, 511);
    rsp().applyMatrix(p, 0, 1 | 2);
    rsp().applyMatrix(mv, 0, 2);
    rsp().setViewport(0x1800);
    rsp().setGeometryMode(0x00010000 | 0x00020000);
    rsp().setFog(0x0100, 0xFF00);
    plantLight(0x1900, 255, 0, 0, 0, 0, 127);
    rsp().setLight(0, 0x1900);
    plantVertex(0x2000, 10, -20, 30, 0, 0, 0x11223344);
    plantVertex(0x2010, -5, 5, 100);

    // A load of no vertices still appends what changed.
    rsp().setVertex(0x2000, 0, 0);
    const Prism::Workload& w = workload();
    EXPECT_EQ(w.vertexCount(), 0u);
    EXPECT_EQ(w.worldTransforms.size(), 2u);
    EXPECT_EQ(w.viewProjTransforms.size(), 2u);
    EXPECT_EQ(w.fogs.size(), 1u);
    EXPECT_EQ(w.lights.size(), 1u);  // light count 0: only the ambient slot

    rsp().setVertex(0x2000, 2, 4);
    ASSERT_EQ(w.vertexCount(), 2u);
    EXPECT_EQ(w.worldTransforms.size(), 2u);
    EXPECT_EQ(w.fogs.size(), 1u);
    EXPECT_EQ(w.viewProjIndices[0], 1);
    EXPECT_EQ(w.worldIndices[0], 1);
    EXPECT_EQ(w.fogIndices[0], 1);
    EXPECT_EQ(w.lightIndices[0], 0);
    EXPECT_EQ(w.lightCounts[0], 1);
    EXPECT_EQ(w.lookAtIndices[0], 0);
    EXPECT_EQ(std::vector<uint8_t>(w.colors.begin(), w.colors.begin() + 4),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(w.fogs[0].mul, 256.0f);
    EXPECT_EQ(w.fogs[0].offset, -256.0f);

    const float4x4 mvp = referenceMultiply(rsp().modelViewStack[0], rsp().projectionStack[0]);
    for (uint32_t i = 0; i < 2; i++) {
        const float* v = &w.positions[3 * i];
        const Prism::float4 clip = referenceTransform(v[0], v[1], v[2], mvp);
        EXPECT_EQ(w.clipPositions[i], clip);
        EXPECT_FLOAT_EQ(w.screenPositions[i].x, clip.x / clip.w * 160.0f + 160.0f);
        EXPECT_FLOAT_EQ(w.screenPositions[i].y, 120.0f - clip.y / clip.w * 120.0f);
        EXPECT_FLOAT_EQ(w.screenPositions[i].z, clip.z / clip.w * (511.0f / 1024.0f) + 511.0f / 1024.0f);
        EXPECT_EQ(w.screenPositions[i].w, 0.0f);
    }
}

// Where a load reads: bit 31 with extended addressing is a physical address taken as it is
// (bit 31 dropped); otherwise the segmented address aligned down to the 8-byte record.
TEST_F(RspVertexTest, LoadAddressesWithAndWithoutExtendedAddressing) {
    plantVertex(0x2000, 1, 2, 3);
    plantVertex(0x2100, 7, 8, 9);
    plantVertex(0x7F2100, 4, 5, 6);
    struct Case {
        bool extended;
        uint32_t address;
        float x, y, z;
    };
    const Case cases[] = {
        {true, 0x80002100, 7, 8, 9},
        {false, 0x80002100, 7, 8, 9},
        {false, 0x00002104, 7, 8, 9},
        {true, 0x00002004, 1, 2, 3},
        {true, 0x807F2100, 4, 5, 6},  // every address bit below bit 31 kept
    };
    for (const Case& c : cases) {
        state->setExtendedAddressing(c.extended);
        const uint32_t before = workload().vertexCount();
        rsp().setVertex(c.address, 1, 0);
        ASSERT_EQ(workload().vertexCount(), before + 1) << std::hex << c.address;
        const float* v = &workload().positions[3 * before];
        EXPECT_EQ(v[0], c.x) << std::hex << c.address;
        EXPECT_EQ(v[1], c.y) << std::hex << c.address;
        EXPECT_EQ(v[2], c.z) << std::hex << c.address;
    }
}

// The colour-indexed loader aligns its address to 4 bytes, the others to 8. A resolved
// address with bit 31 drops only that bit with extended addressing on; with it off, the
// address keeps its low 24 bits, whatever bits 24-30 hold.
TEST_F(RspVertexTest, LoadAlignmentByFormatAndBitThirtyOneByTheFlag) {
    // Halfwords 1..8 from 0x2000: a record at 0x2000 starts 1, 2, 3; one at 0x2004, 3, 4, 5.
    for (uint16_t i = 0; i < 8; i++) {
        setN64Half(0x2000 + 2 * i, uint16_t(i + 1));
    }
    rsp().setVertexColorBase(0x3000);
    rsp().setSegment(1, 0x8F002000);  // bit 31 and bits 24-30 set
    enum Format { kStandard, kColourIndexed };
    struct Case {
        Format format;
        bool extended;
        uint32_t address;
        bool loaded;
        float x;
    };
    const Case cases[] = {
        {kColourIndexed, false, 0x00002004, true, 3},
        {kColourIndexed, true, 0x00002004, true, 3},
        {kColourIndexed, true, 0x80002004, true, 3},
        {kColourIndexed, false, 0x00002002, true, 1},
        {kStandard, false, 0x00002004, true, 1},
        {kStandard, false, 0x01000004, true, 1},  // segment 1: 0x8F002004 kept as 0x002000
        {kColourIndexed, false, 0x01000004, true, 3},
        {kStandard, true, 0x01000004, false, 0},  // 0x0F002004: outside RDRAM
        {kColourIndexed, true, 0x01000004, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.extended << " " << std::hex << c.address);
        state->setExtendedAddressing(c.extended);
        const uint32_t before = workload().vertexCount();
        if (c.format == kStandard) {
            rsp().setVertex(c.address, 1, 0);
        } else {
            rsp().setVertexColorIndexed(c.address, 1, 0);
        }
        ASSERT_EQ(workload().vertexCount(), before + (c.loaded ? 1 : 0));
        if (c.loaded) {
            const float* v = &workload().positions[3 * before];
            EXPECT_EQ(v[0], c.x);
            EXPECT_EQ(v[1], c.x + 1);
            EXPECT_EQ(v[2], c.x + 2);
        }
    }
}

TEST_F(RspVertexTest, SourcesOutsideRDRAMChangeNothing) {
    plantVertex(0x2000, 1, 2, 3);
    rsp().setVertex(0x2000, 1, 0);
    const uint32_t refusedBefore = state->refusedRangeCount();
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"vertices", [&] { rsp().setVertex(kRDRAMBytes - 16, 2, 0); }},
        {"colour table", [&] {
             rsp().setVertexColorBase(kRDRAMBytes - 8);
             setN64Byte(0x2007, 0x10);  // the record's colour offset
             rsp().setVertexColorIndexed(0x2000, 1, 0);
         }},
        {"velocity vertices", [&] { rsp().setVertexExtended(0x7FFFF0, 1, 0); }},
    };
    for (const Case& c : cases) {
        c.run();
        EXPECT_EQ(workload().vertexCount(), 1u) << c.name;
        EXPECT_EQ(workload().velocities.size(), 3u) << c.name;
    }
    EXPECT_EQ(rsp().vertexWorkloadIndex[0], 0u);
    EXPECT_EQ(state->refusedRangeCount() - refusedBefore, 3u);

    // An override buffer reaching past RDRAM keeps the vertices' own positions.
    rsp().setExtendedPair(true, 0, kRDRAMBytes - 8, 0x2000);
    rsp().setVertex(0x2000, 1, 1);
    EXPECT_EQ(workload().positions[3], 1.0f);
}

}  // namespace
