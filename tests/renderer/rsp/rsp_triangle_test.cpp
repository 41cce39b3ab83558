// Triangles: culling and winding, raw indices, drawn areas, projection records and
// view-projection sets, vertex depth tests and transform groups.
#include "testkit/rsp_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using Prism::FixedPointRect;
using prism_test::makeMatrix;
using prism_test::RspFixture;

constexpr uint32_t kCullFront = 0x1000, kCullBack = 0x2000, kCullBoth = 0x3000;

// Screen x = model x / 10 and screen y = model y / 10: the combined matrix scales by 1/10
// (y mirrored) and puts 160 into w, and the viewport scales by 160 around 0.
class RspTriangleTest : public ::testing::Test, public RspFixture {
protected:
    void SetUp() override {
        useF3D();
        rsp().applyMatrix(Prism::identityMatrix(), 0x1100, 1 | 2);
        rsp().applyMatrix(makeMatrix({0.1f, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 160}), 0x1000, 2);
        plantViewport(0x1800, 640, 640, 511, 0, 0, 511);
        rsp().setViewport(0x1800);
    }

    // Vertices at slots first.. with the given model x, y.
    void loadAt(uint32_t first, std::initializer_list<std::pair<int16_t, int16_t>> xy) {
        uint32_t address = 0x2000;
        for (auto [x, y] : xy) {
            plantVertex(address, x, y, 0);
            address += 16;
        }
        rsp().setVertex(0x2000, uint32_t(xy.size()), first);
    }

    std::vector<uint32_t> faces() const { return state->currentWorkload().faceIndices; }

    // Triangles of the closed draw calls of the current pair and of the open one.
    uint32_t triangles() {
        uint32_t total = state->drawCall.triangleCount;
        for (uint32_t p = 0; p < pair().projectionCount; p++) {
            for (uint32_t d = 0; d < pair().projections[p].drawCount; d++) {
                total += pair().projections[p].drawCalls[d].drawCall.triangleCount;
            }
        }
        return total;
    }
};

// Texture coordinates widen the bounds of the draw's tiles, each axis truncated for the
// minimum and rounded up for the maximum; a coordinate that is not finite on either axis
// alone, or a draw without tiles, leaves them as they were.
TEST_F(RspTriangleTest, TextureCoordinatesWidenTheTileBoundsWhenFinite) {
    Prism::Workload& w = state->currentWorkload();
    w.drawCallTiles.assign(3, Prism::DrawCallTile());
    state->drawCall.tileStart = 1;
    state->drawCall.tileCount = 1;
    struct Row {
        float s, t;
        int32_t minS, minT, maxS, maxT;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {2.5f, -3.5f, 0, -3, 3, 0},
        {nan, 40.0f, 0, -3, 3, 0},
        {40.0f, inf, 0, -3, 3, 0},
        {-7.25f, 9.75f, -7, -3, 3, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.s << " " << row.t);
        Prism::extendTextureUseBounds(*state, row.s, row.t);
        const Prism::DrawCallTile& tile = w.drawCallTiles[1];
        EXPECT_EQ(tile.minTexcoordS, row.minS);
        EXPECT_EQ(tile.minTexcoordT, row.minT);
        EXPECT_EQ(tile.maxTexcoordS, row.maxS);
        EXPECT_EQ(tile.maxTexcoordT, row.maxT);
    }
    for (size_t i : {0u, 2u}) {
        EXPECT_EQ(w.drawCallTiles[i].maxTexcoordS, 0) << i;
        EXPECT_EQ(w.drawCallTiles[i].minTexcoordS, 0) << i;
    }
    state->drawCall.tileCount = 0;
    Prism::extendTextureUseBounds(*state, 100.0f, 100.0f);
    EXPECT_EQ(w.drawCallTiles[1].maxTexcoordS, 3);
}

TEST_F(RspTriangleTest, CullModesDecideWindingAndDropping) {
    loadAt(10, {{0, 0}});            // workload vertex 0, so slots and indices differ
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> appended;
    };
    const Case cases[] = {
        {0, {1, 2, 3}}, {kCullBack, {1, 2, 3}}, {kCullFront, {3, 2, 1}}, {kCullBoth, {}}};
    for (const Case& c : cases) {
        rsp().modifyGeometryMode(~kCullBoth, c.mode);
        const size_t faceCount = workload().faceIndices.size();
        const uint32_t before = triangles();
        rsp().drawIndexedTri(0, 1, 2);
        const std::vector<uint32_t> all = faces();
        EXPECT_EQ(std::vector<uint32_t>(all.begin() + long(faceCount), all.end()), c.appended) << c.mode;
        EXPECT_EQ(triangles() - before, c.appended.empty() ? 0u : 1u) << c.mode;
    }

    // Raw indices are workload vertices, above 255 too, in both windings.
    for (uint32_t i = 0; i < 3; i++) {
        rsp().setVertex(0x2000, 100, 0);
    }
    rsp().modifyGeometryMode(~kCullBoth, 0);
    rsp().drawTriangle(300, 2, 250, true);
    rsp().modifyGeometryMode(~kCullBoth, kCullFront);
    rsp().drawTriangle(300, 2, 250, true);
    const std::vector<uint32_t> all = faces();
    EXPECT_EQ(std::vector<uint32_t>(all.end() - 6, all.end()), (std::vector<uint32_t>{300, 2, 250, 250, 2, 300}));
}

TEST_F(RspTriangleTest, WithoutMicrocodeConstantsEveryTriangleIsDropped) {
    rsp().setGBI(Prism::MicrocodeConstants{});
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    rsp().drawIndexedTri(0, 1, 2);
    EXPECT_TRUE(faces().empty());
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
}

TEST_F(RspTriangleTest, DrawnAreasInQuarterPixels) {
    // Screen x 10.3 .. 20.6, y 5 .. 15.
    loadAt(0, {{103, 50}, {206, 50}, {103, 150}});
    rsp().setOtherMode(0x00080CFF, 0x20);  // depth update
    rsp().drawIndexedTri(0, 2, 1);
    const Prism::FramebufferPair& p = pair();
    EXPECT_EQ(p.drawColorArea, FixedPointRect(41, 20, 84, 60));
    EXPECT_EQ(p.drawDepthArea, FixedPointRect(41, 20, 84, 60));
    EXPECT_EQ(p.scissorArea, FixedPointRect(0, 0, 8192, 8192));

    // The viewport's clip box cuts the area: clip ratio 1 of 160 keeps x below 160.
    loadAt(3, {{1000, 50}, {3000, 50}, {1000, 150}});
    rsp().setOtherMode(0x00080CFF, ~0x20u);  // every low bit but depth update
    rsp().drawIndexedTri(3, 5, 4);
    EXPECT_EQ(p.drawColorArea, FixedPointRect(41, 20, 640, 60));
    EXPECT_EQ(p.drawDepthArea, FixedPointRect(41, 20, 84, 60));
}

// The clip box's vertical edges are the clip ratios times the viewport's y scale, a scale
// with a fraction: ratios of 2 at a scale of 160.5 put them 321 pixels (1284) from the centre.
TEST_F(RspTriangleTest, TheClipBoxScalesItsRatiosByAFractionalViewportScale) {
    plantViewport(0x1800, 640, 642, 511, 0, 0, 511);
    rsp().setViewport(0x1800);
    rsp().setClipRatio(1, 2);
    rsp().setClipRatio(3, -2);
    // Model y from 50 to 8000: screen y well past 321 pixels.
    loadAt(0, {{103, 50}, {206, 50}, {103, 8000}});
    rsp().setOtherMode(0x00080CFF, 0);
    rsp().drawIndexedTri(0, 2, 1);
    EXPECT_EQ(pair().drawColorArea.lry, 1284);
}

// Each edge of the clip box from its own ratio, the translate and scale of its own axis:
// a viewport of scale (160, 60) about (170, 130) with ratios 1, 2, -1, -2 keeps pixels
// (10, 10) to (330, 250) of a triangle that covers them all.
TEST_F(RspTriangleTest, EachClipBoxEdgeTakesItsOwnRatioAndAxis) {
    plantViewport(0x1800, 640, 240, 511, 680, 520, 511);
    rsp().setViewport(0x1800);
    rsp().setClipRatio(0, 1);
    rsp().setClipRatio(1, 2);
    rsp().setClipRatio(2, -1);
    rsp().setClipRatio(3, -2);
    loadAt(0, {{-2000, 8000}, {30000, 8000}, {-2000, -30000}});
    rsp().setOtherMode(0x00080CFF, 0);
    rsp().drawIndexedTri(0, 2, 1);
    EXPECT_EQ(pair().drawColorArea, FixedPointRect(40, 40, 1320, 1000));
}

// A triangle of no area faces neither way and counts as visible under either culling: a
// line at screen y 10.3 (x 10.3 .. 30.3), and the single point of a vertex depth test.
TEST_F(RspTriangleTest, TrianglesOfNoAreaAreVisibleUnderCulling) {
    loadAt(3, {{103, 103}, {203, 103}, {303, 103}});
    struct Row {
        const char* what;
        uint32_t cull;
        bool point;
        FixedPointRect area;
    };
    const Row rows[] = {
        {"line, cull back", kCullBack, false, FixedPointRect(41, 41, 124, 44)},
        {"line, cull front", kCullFront, false, FixedPointRect(41, 41, 124, 44)},
        {"point, cull back", kCullBack, true, FixedPointRect(41, 41, 44, 44)},
        {"point, cull front", kCullFront, true, FixedPointRect(41, 41, 44, 44)},
    };
    for (const Row& row : rows) {
        pair().drawColorArea.reset();
        rsp().modifyGeometryMode(~kCullBoth, row.cull);
        if (row.point) {
            rsp().beginVertexZTest(3);
        } else {
            rsp().drawIndexedTri(3, 4, 5);
        }
        EXPECT_EQ(pair().drawColorArea, row.area) << row.what;
    }
}

TEST_F(RspTriangleTest, CulledAndUnscissoredTrianglesCountButLeaveTheAreas) {
    loadAt(0, {{100, 100}, {200, 100}, {100, 200}});
    rsp().modifyGeometryMode(~kCullBoth, kCullBack);
    // Screen (10, 10), (20, 10), (10, 20) in this order faces away under this test.
    rsp().drawIndexedTri(0, 1, 2);
    EXPECT_EQ(faces().size(), 3u);
    EXPECT_EQ(state->drawCall.triangleCount, 1u);
    EXPECT_TRUE(pair().drawColorArea.isNull());
    EXPECT_TRUE(pair().scissorArea.isNull());
    rsp().drawIndexedTri(0, 2, 1);
    EXPECT_EQ(pair().drawColorArea, FixedPointRect(40, 40, 80, 80));

    // An empty scissor: no area at all.
    pair().drawColorArea.reset();
    pair().scissorArea.reset();
    rdp().scissorStack.top().rect.reset();
    rsp().drawIndexedTri(0, 2, 1);
    EXPECT_EQ(faces().size(), 9u);
    EXPECT_EQ(state->drawCall.triangleCount, 3u);
    EXPECT_TRUE(pair().drawColorArea.isNull());
    EXPECT_TRUE(pair().scissorArea.isNull());
}

TEST_F(RspTriangleTest, ProjectionRecordsAndViewProjectionSets) {
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    const Prism::Workload& w = workload();
    EXPECT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(w.viewProjTransforms.size(), 2u);
    EXPECT_EQ(pair().projections[0].type, Prism::kProjectionOrthographic);
    EXPECT_EQ(pair().projections[0].transformIndex, 1u);
    rsp().drawIndexedTri(0, 1, 2);
    rsp().drawIndexedTri(0, 2, 1);
    EXPECT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(w.viewProjTransforms.size(), 2u);

    // Only the viewport changes: the next load starts a set and a record.
    rsp().setClipRatioAll(2);
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    rsp().drawIndexedTri(0, 1, 2);
    EXPECT_EQ(w.viewProjTransforms.size(), 3u);
    EXPECT_EQ(pair().projectionCount, 2u);
    EXPECT_EQ(pair().projections[1].transformIndex, 2u);

    // A perspective projection: type 1.
    rsp().applyMatrix(makeMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0}), 0x1140, 1 | 2);
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    EXPECT_EQ(pair().projections[2].type, Prism::kProjectionPerspective);

    // A new colour image opens a pair whose first triangle adds a record for the same set.
    rdp().setColorImage(0, 2, 320, 0x200000);
    rsp().drawIndexedTri(0, 1, 2);
    EXPECT_EQ(w.pairCount, 1u);
    EXPECT_EQ(pair().projectionCount, 1u);
    EXPECT_EQ(pair().projections[0].transformIndex, 3u);
    EXPECT_EQ(w.viewProjTransforms.size(), 4u);
}

TEST_F(RspTriangleTest, TrianglesWidenTheTexelBoundsOfTheDrawsTiles) {
    rsp().setTexture(0, 0, 1, 0x8000, 0x8000);  // texels = coordinate / 64
    plantVertex(0x2000, 0, 0, 0, 650, -130);
    plantVertex(0x2010, 100, 0, 0, 1300, 64);
    plantVertex(0x2020, 0, 100, 0, 700, 200);
    rsp().setVertex(0x2000, 3, 0);
    rsp().drawIndexedTri(0, 1, 2);  // applies the dirty state: the draw call is open now
    Prism::Workload& w = workload();
    Prism::DrawCallTile tile;
    tile.minTexcoordS = tile.minTexcoordT = INT32_MAX;
    tile.maxTexcoordS = tile.maxTexcoordT = INT32_MIN;
    // Both tiles of the draw widen alike.
    state->drawCall.tileStart = uint32_t(w.drawCallTiles.size());
    state->drawCall.tileCount = 2;
    w.drawCallTiles.push_back(tile);
    w.drawCallTiles.push_back(tile);
    rsp().drawIndexedTri(0, 1, 2);
    for (size_t k = w.drawCallTiles.size() - 2; k < w.drawCallTiles.size(); k++) {
        SCOPED_TRACE(k);
        const Prism::DrawCallTile& widened = w.drawCallTiles[k];
        EXPECT_EQ(widened.minTexcoordS, 10);  // 650 / 64 = 10.16
        EXPECT_EQ(widened.maxTexcoordS, 21);  // 1300 / 64 = 20.3
        EXPECT_EQ(widened.minTexcoordT, -2);  // -130 / 64 = -2.03, truncated
        EXPECT_EQ(widened.maxTexcoordT, 4);   // 200 / 64 = 3.1, the third vertex's
    }
}

// The texture command's tile, level count and switch reach the draw call with the next
// triangle; a change of any one of them alone closes the open draw call first, and the
// same values again keep it open.
TEST_F(RspTriangleTest, EachTextureFieldAloneReachesTheDrawCall) {
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    const auto closedCalls = [&] {
        uint32_t total = 0;
        for (uint32_t p = 0; p < pair().projectionCount; p++) {
            total += pair().projections[p].drawCount;
        }
        return total;
    };
    struct Case {
        const char* name;
        uint8_t tile, level, on;
        bool closes;
    };
    const Case cases[] = {
        {"the same", 2, 1, 1, false},
        {"another tile", 3, 1, 1, true},
        {"another level count", 2, 2, 1, true},
        {"texture off", 2, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rsp().setTexture(2, 1, 1, 0x8000, 0x8000);
        rsp().drawIndexedTri(0, 1, 2);
        const uint32_t closed = closedCalls();
        rsp().setTexture(c.tile, c.level, c.on, 0x8000, 0x8000);
        rsp().drawIndexedTri(0, 1, 2);
        EXPECT_EQ(closedCalls() - closed, c.closes ? 1u : 0u);
        EXPECT_EQ(state->drawCall.textureTile, c.tile);
        EXPECT_EQ(state->drawCall.textureLevels, c.level + 1);
        EXPECT_EQ(state->drawCall.textureOn, c.on);
        EXPECT_EQ(state->drawCall.triangleCount, c.closes ? 1u : 2u);
    }
}

TEST_F(RspTriangleTest, VertexDepthTestsMarkTheirDrawCalls) {
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    rsp().drawIndexedTri(0, 1, 2);
    rsp().beginVertexZTest(1);
    rsp().drawIndexedTri(0, 1, 2);
    rsp().endVertexZTest();
    rsp().drawIndexedTri(0, 1, 2);
    state->flush();
    const Prism::Projection& projection = pair().projections[0];
    ASSERT_EQ(projection.drawCount, 5u);
    const uint8_t modes[5] = {0, 1, 0, 2, 0};
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(projection.drawCalls[i].drawCall.vertexTestZMode, modes[i]) << i;
        EXPECT_EQ(projection.drawCalls[i].drawCall.triangleCount, 1u) << i;
    }
    EXPECT_EQ(projection.drawCalls[1].drawCall.vertexTestZIndex, 1u);
    const std::vector<uint32_t> all = faces();
    EXPECT_EQ(std::vector<uint32_t>(all.begin() + 3, all.begin() + 6), (std::vector<uint32_t>{1, 1, 1}));
    EXPECT_EQ(std::vector<uint32_t>(all.begin() + 9, all.begin() + 12), (std::vector<uint32_t>{1, 1, 1}));
}

// The test's closing draw names the workload's vertex itself, not a slot: after a second
// load the slots hold workload vertices 3 to 5, and the test of slot 1 opens and closes on
// vertex 4, which no slot of that number holds.
TEST_F(RspTriangleTest, VertexDepthTestClosesOnTheWorkloadsVertex) {
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    loadAt(0, {{10, 10}, {110, 10}, {10, 110}});
    rsp().beginVertexZTest(1);
    rsp().drawIndexedTri(0, 1, 2);
    rsp().endVertexZTest();
    state->flush();
    EXPECT_EQ(faces(), (std::vector<uint32_t>{4, 4, 4, 3, 4, 5, 4, 4, 4}));
}

// The first vertex of the workload is a vertex like any other: its test draws.
TEST_F(RspTriangleTest, VertexDepthTestOfWorkloadVertexZeroDraws) {
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    rsp().drawIndexedTri(0, 1, 2);
    rsp().beginVertexZTest(0);
    rsp().drawIndexedTri(0, 1, 2);
    state->flush();
    const Prism::Projection& projection = pair().projections[0];
    ASSERT_EQ(projection.drawCount, 3u);
    const uint8_t modes[3] = {0, 1, 0};
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(projection.drawCalls[i].drawCall.vertexTestZMode, modes[i]) << i;
        EXPECT_EQ(projection.drawCalls[i].drawCall.triangleCount, 1u) << i;
    }
    EXPECT_EQ(projection.drawCalls[1].drawCall.vertexTestZIndex, 0u);
    const std::vector<uint32_t> all = faces();
    EXPECT_EQ(std::vector<uint32_t>(all.begin() + 3, all.begin() + 6), (std::vector<uint32_t>{0, 0, 0}));
}

TEST_F(RspTriangleTest, TrianglesNamingVerticesTheWorkloadLacksAreDropped) {
    rsp().drawIndexedTri(0, 1, 2);  // after reset every slot maps to vertex 0 of an empty list
    rsp().drawTriangle(0, 0, 0, true);
    rsp().endVertexZTest();
    loadAt(0, {{0, 0}, {100, 0}, {0, 100}});
    rsp().drawTriangle(0, 1, 3, true);
    rsp().drawIndexedTri(0, 1, 256);
    EXPECT_TRUE(faces().empty());
    EXPECT_EQ(state->drawCall.triangleCount, 0u);
}

TEST_F(RspTriangleTest, TransformGroupsReachTheWorkloadAndEditModeChangesEditableOnes) {
    const std::array<uint8_t, 12> editable = {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    const std::array<uint8_t, 12> fixed = {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0};
    const std::array<uint8_t, 12> edited = {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1};
    plantFixedMatrix(0x1200, Prism::identityMatrix());
    plantFixedMatrix(0x1240, Prism::identityMatrix());

    rsp().matrixGroup(5, false, false, 0, editable, 0);
    rsp().matrixGroup(6, false, true, 0, fixed, 0);
    rsp().matrix(0x1200, 2);
    rsp().matrix(0x1240, 1 | 2);
    loadAt(0, {{0, 0}});
    Prism::Workload& w = workload();
    ASSERT_EQ(w.matrixGroups.size(), 3u);
    const uint32_t worldGroup = w.worldMatrixGroupIndices.back();
    const uint32_t setGroup = w.viewProjMatrixGroupIndices.back();
    EXPECT_EQ(w.matrixGroups[worldGroup].id, 5u);
    EXPECT_EQ(w.matrixGroups[setGroup].id, 6u);

    rsp().matrixGroup(0x1200, false, false, 9, edited, 3);
    rsp().matrixGroup(0x1240, false, true, 9, edited, 3);
    rsp().matrixGroup(0x1280, false, false, 9, edited, 3);  // nothing was loaded from there
    Prism::MatrixGroup expected;
    expected.id = 5;
    expected.decompose = 9;
    std::copy(edited.begin(), edited.end(), expected.modes);
    EXPECT_EQ(w.matrixGroups[worldGroup], expected);
    EXPECT_EQ(w.matrixGroups[setGroup].decompose, 0) << "EDIT 0 keeps the group";
    EXPECT_EQ(w.matrixGroups.size(), 3u);

    // A push at the top level overwrites it.
    for (uint32_t i = 0; i < 300; i++) {
        rsp().matrixGroup(1000 + i, true, false, 0, fixed, 0);
    }
    EXPECT_EQ(rsp().modelMatrixGroupIndex, 256);
    EXPECT_EQ(rsp().modelMatrixGroupStack[255].id, 1299u);
    EXPECT_EQ(rsp().modelMatrixGroupStack[254].id, 1253u);

    // A new workload: edits no longer find the matrices of the previous one.
    w.reset(1);
    rsp().matrixGroup(0x1200, false, false, 7, edited, 3);
    EXPECT_EQ(w.matrixGroups[0], Prism::MatrixGroup{});
}

// With the view-projection flag, a map entry past the end of the set group list names a
// world matrix: the edit goes to that matrix's group. A previous frame with more sets leaves
// its old group indices behind the shorter list of this one; none of them may be taken.
TEST_F(RspTriangleTest, ViewProjectionEditOfAWorldMatrixEditsItsGroup) {
    const std::array<uint8_t, 12> editable = {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1};
    const std::array<uint8_t, 12> fixed = {1, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0};
    const std::array<uint8_t, 12> edited = {0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1};
    for (uint32_t address : {0x1200u, 0x1240u, 0x1280u, 0x12C0u, 0x1300u}) {
        plantFixedMatrix(address, Prism::identityMatrix());
    }
    Prism::Workload& w = workload();
    // The previous frame: four world groups, then four sets of an editable set group.
    for (uint32_t k = 0; k < 4; k++) {
        rsp().matrixGroup(100 + k, false, false, 0, fixed, 0);
        rsp().matrix(0x1200, 2);
        loadAt(0, {{0, 0}});
    }
    rsp().matrixGroup(6, false, true, 0, editable, 0);
    for (uint32_t address : {0x1240u, 0x1280u, 0x12C0u, 0x1300u}) {
        rsp().matrix(address, 1 | 2);
        loadAt(0, {{0, 0}});
    }
    ASSERT_GE(w.viewProjMatrixGroupIndices.size(), 4u);
    // The four sets loaded under the one group share its one record, so an edit through any
    // of them reaches all four.
    const std::vector<uint32_t> sets(w.viewProjMatrixGroupIndices.end() - 4, w.viewProjMatrixGroupIndices.end());
    EXPECT_EQ(sets, std::vector<uint32_t>(4, sets[0]));
    const size_t records = w.matrixGroups.size();
    ASSERT_LT(sets[0], records);
    EXPECT_EQ(w.matrixGroups[sets[0]].id, 6u);
    rsp().matrixGroup(0x1280, false, true, 9, edited, 3);
    EXPECT_EQ(w.matrixGroups.size(), records);
    EXPECT_EQ(w.matrixGroups[sets[0]].decompose, 9);
    EXPECT_TRUE(std::equal(edited.begin(), edited.end(), w.matrixGroups[sets[0]].modes));

    // This frame: two world matrices of an editable group, no new set.
    w.reset(1);
    rsp().matrixGroup(5, false, false, 0, editable, 0);
    rsp().matrix(0x1200, 2);
    loadAt(0, {{0, 0}});
    rsp().matrix(0x1300, 2);
    loadAt(0, {{0, 0}});
    ASSERT_EQ(w.worldMatrixGroupIndices.size(), 3u);
    ASSERT_LE(w.viewProjMatrixGroupIndices.size(), 2u);
    const std::vector<Prism::MatrixGroup> before = w.matrixGroups;
    const uint32_t group = w.worldMatrixGroupIndices[2];
    ASSERT_LT(group, before.size());
    ASSERT_EQ(before[group].id, 5u);

    rsp().matrixGroup(0x1300, false, true, 9, edited, 3);
    std::vector<Prism::MatrixGroup> expected = before;
    expected[group].decompose = 9;
    std::copy(edited.begin(), edited.end(), expected[group].modes);
    EXPECT_EQ(w.matrixGroups, expected);
}

}  // namespace
