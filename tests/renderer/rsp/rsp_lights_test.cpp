// Light sets, lookAt, fog, viewports and clip ratios, single-vertex changes, depth branches,
// and the indices the decoders pass unchecked.
#include "testkit/rsp_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using prism_test::RspFixture;

// Geometry mode bit that turns lighting on. A vertex load appends a light set to the workload only
// while this bit is set.
constexpr uint32_t kLit = 0x00020000;
// On its own this bit changes nothing. A point light also needs the microcode table to allow it
// and low bits in the colour word.
constexpr uint32_t kPointBit = 0x00400000;

// The vertices lie 16 bytes apart from 0x2000, so one call to load() fills three neighbouring
// slots. Both matrices are identity, which gives each vertex w 1 and leaves depth at 0; the branch
// test computes its thresholds from that.
class RspLightsTest : public ::testing::Test, public RspFixture {
protected:
    void SetUp() override {
        useF3D();
        rsp().applyMatrix(Prism::identityMatrix(), 0, 1 | 2);
        rsp().applyMatrix(Prism::identityMatrix(), 0, 2);
        plantVertex(0x2000, 0, 0, 0, 32, 32);
        plantVertex(0x2010, 1, 0, 0, 64, 64);
        plantVertex(0x2020, 0, 1, 0, 96, 96);
    }

    // The arguments swap order on the way through: setVertex takes the count before the first
    // slot.
    void load(uint32_t first = 0, uint32_t count = 3) { rsp().setVertex(0x2000, count, first); }
};

TEST_F(RspLightsTest, ALightSetEndsWithTheAmbientLightAndIsAppendedOncePerChange) {
    plantLight(0x1000, 255, 128, 0, 0, 0, 127);
    plantLight(0x1010, 10, 20, 30, 0, 0, 0);
    rsp().setGeometryMode(kLit);
    rsp().setLightCount(1);
    // Setting the same light twice must still give one set, because the append happens at the load
    // and not in setLight.
    rsp().setLight(0, 0x1000);
    rsp().setLight(0, 0x1000);
    rsp().setLight(1, 0x1010);
    load();
    load();
    const Prism::Workload& w = workload();
    ASSERT_EQ(w.lights.size(), 2u);
    const Prism::RSPLight& light = w.lights[0];
    EXPECT_EQ(light.col[0], 1.0f);
    EXPECT_EQ(light.col[1], 128 / 255.0f);
    EXPECT_EQ(light.colc[1], 128 / 255.0f);
    EXPECT_EQ(light.posDir[2], 127.0f);  // the direction itself, not normalised
    EXPECT_EQ(light.kc, 0u);
    EXPECT_EQ(w.lights[1].col[2], 30 / 255.0f);
    // The stored count includes the ambient light, so a light count of 1 is recorded as 2.
    EXPECT_EQ(w.lightCounts[0], 2);
    // Index 5 is the last vertex of the second load. It still points at the set starting at 0,
    // since nothing changed between the two loads.
    EXPECT_EQ(w.lightIndices[5], 0);
    EXPECT_EQ(rsp().lightsChanged, 0);

    // A load with lighting off keeps the change for the next lit load.
    rsp().setLightCount(0);
    rsp().clearGeometryMode(kLit);
    load();
    EXPECT_EQ(w.lights.size(), 2u);
    EXPECT_EQ(w.lightCounts.back(), 0);
    rsp().setGeometryMode(kLit);
    load();
    // With a light count of 0 the set is the ambient light alone, taken from slot 0. One entry
    // joins the two already there, so the new set starts at index 2 and has length 1.
    ASSERT_EQ(w.lights.size(), 3u);
    EXPECT_EQ(w.lightIndices.back(), 2);
    EXPECT_EQ(w.lightCounts.back(), 1);
}

TEST_F(RspLightsTest, AColourWordWithLowBitsMakesAPointLightWhereTheMicrocodeAllows) {
    // Position (100, -200, 300) and kq 9 around the colour words.
    setN64Bytes(0x1000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0xFF, 0x38, 0x01, 0x2C, 9, 0});
    struct Case {
        uint8_t tableAllows;
        uint32_t mode;
        bool point;
    };
    // The first case meets both conditions; the others each drop one, the table's permission or
    // the mode bit, and must fall back to a directional light.
    const Case cases[] = {{1, kLit | kPointBit, true}, {0, kLit | kPointBit, false}, {1, kLit, false}};
    for (const Case& c : cases) {
        useF3D(c.tableAllows);
        // The first argument keeps none of the earlier mode bits. Otherwise the point bit of the
        // second case would survive into the third.
        rsp().modifyGeometryMode(0, c.mode);
        rsp().setLight(0, 0x1000);
        // This must follow setLight, which would overwrite the colour with the zero bytes planted
        // above. The one call fills both colour words, so kc and kl both read 1 below.
        rsp().setLightColor(0, 0xFF000001);
        load();
        const Prism::RSPLight& light = workload().lights[workload().lights.size() - 1];
        EXPECT_EQ(light.col[0], 1.0f);
        EXPECT_EQ(light.col[1], 0.0f);
        if (c.point) {
            EXPECT_EQ(light.posDir[0], 100.0f);
            EXPECT_EQ(light.posDir[1], -200.0f);
            EXPECT_EQ(light.posDir[2], 300.0f);
            EXPECT_EQ(light.kc, 1u);
            EXPECT_EQ(light.kl, 1u);
            EXPECT_EQ(light.kq, 9u);
        } else {
            EXPECT_EQ(light.kc, 0u) << int(c.tableAllows) << " " << c.mode;
            EXPECT_EQ(light.posDir[1], 100.0f);  // direction bytes 0, 100, -1
            EXPECT_EQ(light.posDir[2], -1.0f);
        }
    }
}

TEST_F(RspLightsTest, LookAtDirectionsAreNormalisedUnlessZero) {
    struct Case {
        int8_t dx, dy, dz;
        float x, y, z;
    };
    // (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0). The zero vector has no length to divide by
    // and must stay zero.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0}, {0, 0, 127, 0, 0, 1}, {3, 4, 0, 0.6f, 0.8f, 0}, {-128, 0, 0, -1, 0, 0}};
    for (const Case& c : cases) {
        plantLight(0x1000, 0, 0, 0, c.dx, c.dy, c.dz);
        rsp().setLookAt(1, 0x1000);
        rsp().setLookAt(0, 0x1000);
        for (const auto* v : {&rsp().lookAtX, &rsp().lookAtY}) {
            EXPECT_FLOAT_EQ((*v)[0], c.x);
            EXPECT_FLOAT_EQ((*v)[1], c.y);
            EXPECT_FLOAT_EQ((*v)[2], c.z);
        }
    }
    rsp().setLookAtVectors({0, 1, 0}, {1, 0, 0});
    rsp().setGeometryMode(kLit | 0x00040000);
    load();
    ASSERT_EQ(workload().lookAts.size(), 1u);
    EXPECT_EQ(workload().lookAts[0].x[1], 1.0f);
    EXPECT_EQ(workload().lookAts[0].y[0], 1.0f);
}

TEST_F(RspLightsTest, FogViewportsAndClipRatios) {
    // Both halves are signed 16-bit values: 0xFF00 is 65280 - 65536 = -256.
    rsp().setFog(0xFF00, 0x0100);
    EXPECT_EQ(rsp().fog.mul, -256.0f);
    EXPECT_EQ(rsp().fog.offset, 256.0f);

    plantViewport(0x1800, 640, 480, 511, 640, 480, 511);
    rsp().setViewport(0x1800);
    const Prism::RSPViewport& v = rsp().viewportStack[0];
    // X and y are planted in quarter pixels, 640 / 4 = 160, while z is divided by 1024: 511 / 1024
    // is about 0.499.
    EXPECT_EQ(v.scale[0], 160.0f);
    EXPECT_EQ(v.scale[1], 120.0f);
    EXPECT_NEAR(v.scale[2], 0.499f, 0.0001f);
    EXPECT_EQ(v.translate[0], 160.0f);
    EXPECT_EQ(v.translate[1], 120.0f);
    EXPECT_EQ(v.translate[2], v.scale[2]);
    EXPECT_EQ(rsp().viewportChanged, 1);

    // An origin below 2048 moves x by colour width x origin / 256 quarter pixels.
    rdp().setColorImage(0, 2, 320, 0x100000);
    // The push comes first so that the alignment and viewport below land on level 1 and level 0
    // keeps its 160.
    rsp().pushViewport();
    rsp().setViewportAlignment(0x200, 8, -4);
    rsp().setViewport(0x1800);
    // The origin adds 320 x 0x200 / 256 = 640 quarter pixels, so x is (640 + 640 + 8) / 4 = 322.
    EXPECT_EQ(rsp().viewportStack[1].translate[0], (640 + 640 + 8) / 4.0f);
    EXPECT_EQ(rsp().viewportStack[1].translate[1], (480 - 4) / 4.0f);
    EXPECT_EQ(rsp().viewportOriginStack[1], 0x200);
    EXPECT_EQ(rsp().viewportStack[0].translate[0], 160.0f);

    rsp().setClipRatioAll(2);
    EXPECT_EQ(rsp().clipRatios, (std::array<int16_t, 4>{2, 2, -2, -2}));
    // A single ratio is stored with the sign it is given, whereas setClipRatioAll negates the last
    // two itself.
    rsp().setClipRatio(3, -5);
    EXPECT_EQ(rsp().clipRatios[3], -5);

    // A set carries the viewport level, its origin and the clip ratios.
    load();
    const Prism::Workload& w = workload();
    EXPECT_EQ(w.viewports.back().translate[0], 322.0f);
    EXPECT_EQ(w.viewportOrigins.back(), 0x200);
    EXPECT_EQ(w.viewportClipRatios.back(), (std::array<int16_t, 4>{2, 2, -2, -5}));
}

TEST_F(RspLightsTest, VertexChangesApplyInPlaceOrToACopyOnceATriangleUsedTheVertex) {
    load();
    Prism::Workload& w = workload();
    // No triangle has used slot 0 yet, so the colour is rewritten in place and the vertex count
    // stays 3.
    rsp().modifyVertex(0, 0x10, 0xAABBCCDD);
    EXPECT_EQ(w.vertexCount(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(w.colors.begin(), w.colors.begin() + 4),
              (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));

    rsp().drawIndexedTri(0, 1, 2);
    ASSERT_EQ(w.faceIndices.size(), 3u);
    struct Case {
        uint32_t where;
        uint32_t value;
    };
    // Texture coordinates are in 1/32 units: 64 gives 2 and 0xFFE0, which is -32, gives -1. Screen
    // x and y are in quarter pixels: 40 gives 10 and 0xFFF8, which is -8, gives -2. Screen z is
    // 16.16 fixed point: 0x18000 gives 1.5.
    const Case cases[] = {{0x12, 0}, {0x14, (64u << 16) | 0xFFE0u}, {0x18, (40u << 16) | 0xFFF8u}, {0x1C, 0x18000}};
    uint32_t count = 3;
    for (const Case& c : cases) {
        // The previous change left slot 1 on a fresh, unused copy. Without this draw the next
        // change would be made in place and the count would not grow.
        rsp().drawIndexedTri(0, 1, 2);  // every change sees a used slot
        const uint32_t old = rsp().vertexWorkloadIndex[1];
        const float oldS = w.texcoords[2 * old];
        rsp().modifyVertex(1, c.where, c.value);
        count++;
        ASSERT_EQ(w.vertexCount(), count) << c.where;
        EXPECT_EQ(rsp().vertexWorkloadIndex[1], count - 1) << c.where;
        EXPECT_FALSE(rsp().vertexUsed(1));
        EXPECT_EQ(w.texcoords[2 * old], oldS) << "earlier triangles keep the old vertex";
        // The per-vertex arrays run in parallel, so a copy has to extend each of them or later
        // indices would go out of step.
        EXPECT_EQ(w.positions.size(), 3 * size_t(count));
        EXPECT_EQ(w.screenPositions.size(), count);
        EXPECT_EQ(w.lookAtIndices.size(), count);
    }
    // The last three copies come from the last three cases: i - 2 has the texture coordinates, i -
    // 1 screen x and y, and i screen z.
    const uint32_t i = count - 1;
    EXPECT_EQ(w.texcoords[2 * (i - 2)], 2.0f);
    EXPECT_EQ(w.texcoords[2 * (i - 2) + 1], -1.0f);
    EXPECT_EQ(w.screenPositions[i - 1].x, 10.0f);
    EXPECT_EQ(w.screenPositions[i - 1].y, -2.0f);
    EXPECT_EQ(w.screenPositions[i].z, 1.5f);
    // Entries are pairs of a key and the raw value. The key is twice the vertex index, plus 1 for
    // a z change; with i = 6 the keys are 10 and 13.
    EXPECT_EQ(w.screenModifications,
              (std::vector<uint32_t>{2 * (i - 1), (40u << 16) | 0xFFF8u, 2 * i + 1, 0x18000}));
    // Later triangles use the copy.
    rsp().drawIndexedTri(0, 1, 2);
    // The second index from the end is the middle corner of the last triangle, which is slot 1.
    EXPECT_EQ(w.faceIndices[w.faceIndices.size() - 2], i);
}

TEST_F(RspLightsTest, DepthAndWBranches) {
    const uint32_t refusedBefore = state->refusedRangeCount();
    uint8_t* cursor = nullptr;
    // Before any load every slot names a vertex the workload does not hold: a compared
    // branch is not taken, a forced one is, whatever the depth.
    EXPECT_FALSE(rsp().branchZ(0x3000, 0, 0xFFFFFFFF, cursor));
    EXPECT_FALSE(rsp().branchW(0x3000, 0, 0xFFFFFFFF, cursor));
    enhancement.forceBranch = true;
    EXPECT_TRUE(rsp().branchZ(0x3000, 0, 0, cursor));
    // The cursor lands one 8-byte command before the target, so a reader that then steps on by one
    // command arrives at it.
    EXPECT_EQ(cursor, rdram.data() + 0x3000 - 8);
    cursor = nullptr;
    EXPECT_TRUE(rsp().branchW(0x3000, 0, 0, cursor));
    EXPECT_EQ(cursor, rdram.data() + 0x3000 - 8);
    enhancement.forceBranch = false;

    plantViewport(0x1800, 640, 480, 511, 640, 480, 511);
    rsp().setViewport(0x1800);
    load();
    // Screen z 511/1024 at depth 0: the branch needs value / 65536 > 511.
    const uint32_t threshold = 511u << 16;
    struct Case {
        const char* name;
        uint32_t slot;
        uint32_t value;
        bool configForce, stateForce;
        bool taken;
    };
    // Either force switch is enough by itself. Slot 256 is past the last slot, so a comparison
    // there fails, but a forced branch needs no vertex.
    const Case cases[] = {
        {"deeper", 0, threshold + 0x10000, false, false, true},
        {"equal", 0, threshold, false, false, false},
        {"nearer", 0, 0x10000, false, false, false},
        {"Force Branch option", 0, 0, true, false, true},
        {"forced by the list", 0, 0, false, true, true},
        {"slot 256", 256, threshold + 0x10000, false, false, false},
        {"slot 256 forced", 256, 0, true, true, true},
    };
    for (const Case& c : cases) {
        enhancement.forceBranch = c.configForce;
        rsp().setForceBranch(c.stateForce);
        cursor = nullptr;
        EXPECT_EQ(rsp().branchZ(0x3000, c.slot, c.value, cursor), c.taken) << c.name;
        EXPECT_EQ(cursor, c.taken ? rdram.data() + 0x3000 - 8 : nullptr) << c.name;
    }
    // Both switches must be off again, or the untaken branchW below would be forced.
    enhancement.forceBranch = false;
    rsp().setForceBranch(false);
    EXPECT_TRUE(rsp().branchW(0x3000, 1, 2, cursor));   // w is 1
    EXPECT_FALSE(rsp().branchW(0x3000, 1, 1, cursor));
    // A target outside RDRAM is not followed.
    rsp().setForceBranch(true);
    // Segment 1 now starts just past the end of RDRAM, so 0x01000000 resolves to the first byte
    // outside. With the branch forced, only the target can stop it.
    rsp().setSegment(1, kRDRAMBytes);
    cursor = nullptr;
    EXPECT_FALSE(rsp().branchW(0x01000000, 1, 2, cursor));
    EXPECT_EQ(cursor, nullptr);
    // Just the bad target counts as a refused range; the untaken branches and the slots without a
    // vertex add nothing.
    EXPECT_EQ(state->refusedRangeCount() - refusedBefore, 1u);
}

TEST_F(RspLightsTest, IndicesPastTheTablesChangeNothing) {
    plantLight(0x1000, 1, 2, 3, 4, 5, 6);
    rsp().setLightCount(0);
    // These are copies by value, taken before the calls below, so the comparisons would show any
    // stray write.
    const auto lights = rsp().lights;
    const auto clip = rsp().clipRatios;
    // Clearing both flags here means a nonzero value later can only come from the out-of-range
    // calls.
    rsp().lightsChanged = 0;
    rsp().viewportChanged = 0;
    // Each index is out of range, and most are the first one past their table: light slots end at
    // 7, clip ratios at 3 and extended pairs at 1.
    rsp().setLight(8, 0x1000);
    rsp().setLightColor(9, 0xFFFFFFFF);
    rsp().setClipRatio(4, 7);
    rsp().setExtendedPair(true, 2, 0x1000, 0x1000);
    rsp().modifyVertex(300, 0x10, 0);
    rsp().beginVertexZTest(256);
    EXPECT_EQ(rsp().lights, lights);
    EXPECT_EQ(rsp().lightsChanged, 0);
    EXPECT_EQ(rsp().clipRatios, clip);
    EXPECT_EQ(rsp().viewportChanged, 0);
    EXPECT_EQ(rsp().overrideEnabled, (std::array<uint8_t, 2>{0, 0}));
    EXPECT_EQ(rsp().vertexTestZMode, 0);

    // A count of 255 is taken as 7: the ambient light is slot 7.
    rsp().setLightCount(255);
    EXPECT_EQ(rsp().lightCount, 7u);
    rsp().setLight(7, 0x1000);
    rsp().setGeometryMode(kLit);
    load();
    // Seven lights plus the ambient one fill all eight slots, the largest set possible.
    ASSERT_EQ(workload().lights.size(), 8u);
    EXPECT_EQ(workload().lights[7].col[2], 3 / 255.0f);
    EXPECT_EQ(workload().lightCounts[0], 8);
}

}  // namespace
