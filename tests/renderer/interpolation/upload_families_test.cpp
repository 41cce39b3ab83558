#include "prism/interpolation/upload_families.h"
#include "testkit/match_queue.h"
#include "testkit/shader_test_fixture.h"
#include "testkit/workload_planting.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include <cstring>

namespace {

using Prism::float4x4;
using Prism::MatrixGroup;
using Prism::Workload;
using Prism::WorkloadUploadInputs;
using namespace prism_test;

constexpr uint32_t kAuto = 0xFFFFFFFF;

float4x4 scaledFirstColumn(float4x4 m, float f) {
    for (int r = 0; r < 4; r++) {
        m[r][0] *= f;
    }
    return m;
}

float4x4 product(const float4x4& a, const float4x4& b) {
    float4x4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            for (int k = 0; k < 4; k++) {
                r[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return r;
}

void expectNear(const float4x4& actual, const float4x4& expected, const std::string& what) {
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR(actual[r][c], expected[r][c], 1e-4f) << what << " [" << r << "][" << c << "]";
        }
    }
}

// Three game frames of one camera moving along x, one world transform (explicit id, all
// parts blended) moving along y, a tile scrolling by 4 quarter texels a frame in s (its t
// corners by 2 and 6) plus one no
// draw uses, and a lookAt turning; frame f sits at ring index f. With `bothTilesScroll` the draw
// uses the second tile too, and it scrolls by 2 a frame.
struct ThreeFrames {
    MatchQueue q;

    explicit ThreeFrames(uint8_t aspectMode = 0, bool bothTilesScroll = false) {
        for (uint32_t f = 0; f < 3; f++) {
            Workload& w = q[f];
            MatrixGroup view = matrixGroup(kAuto);
            view.modes[MatrixGroup::kAspect] = aspectMode;
            addCamera(w, Prism::translationMatrix(float(f), 0, 0), perspectiveMatrix(), addGroup(w, view));
            addPair(w);
            addProjection(w, 1, 1);
            MatrixGroup world = matrixGroup(20);
            for (auto mode : {MatrixGroup::kPos, MatrixGroup::kRot, MatrixGroup::kSca, MatrixGroup::kTile}) {
                world.modes[mode] = 1;
            }
            addWorld(w, Prism::translationMatrix(0, 2.0f * float(f), 0), addGroup(w, world));
            addVertices(w, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, (1 << 2) | 1);
            w.faceIndices = {0, 1, 2};
            Prism::interop::RDPTile tile;
            tile.masks = tile.maskt = 32;
            tile.uls = 4.0f * float(f);
            tile.lrs = 124.0f + 4.0f * float(f);
            tile.ult = 2.0f * float(f);
            tile.lrt = 30.0f + 6.0f * float(f);
            addTile(w, tile);
            Prism::interop::RDPTile unused;
            unused.uls = 50.0f;
            if (bothTilesScroll) {
                unused.masks = unused.maskt = 32;
                unused.uls += 2.0f * float(f);
            }
            addTile(w, unused);
            addLookAt(w, Prism::RSPLookAt{{0, 0, 1}, {0, 1, 0}});
            addLookAt(w, Prism::RSPLookAt{{0.1f * float(f), 0, 1}, {0, 1, 0.2f * float(f)}});
            addDraw(w, 1, 1, 0, bothTilesScroll ? 2 : 1, 0x00020000 | 0x00040000, 0);
        }
        for (uint32_t f = 0; f < 3; f++) {
            q.process(f);
        }
    }

    WorkloadUploadInputs inputs(float curFrameWeight, float prevFrameWeight = 0.0f, float aspectScale = 1.0f,
                                bool interpolation = true) {
        WorkloadUploadInputs in;
        in.ring = &q.ring;
        in.matchState = &q.currentState();
        in.previousMatchState = interpolation ? &q.previousState() : nullptr;
        in.curFrameWeight = curFrameWeight;
        in.prevFrameWeight = prevFrameWeight;
        in.aspectScale = aspectScale;
        return in;
    }
};

TEST(UploadFamilies, TilesMoveFromTheirPreviousToTheirCurrentCoordinates) {
    ThreeFrames frames;
    Prism::WorkloadUploadFamily1 family;
    ASSERT_EQ(frames.q.slot(2).tiles[0].matched, 1);
    ASSERT_EQ(frames.q.slot(2).tiles[1].matched, 0);
    for (float weight : {0.0f, 0.25f, 1.0f}) {
        family.prepare(frames.inputs(weight));
        const auto& tiles = frames.q[2].interpolatedRDPTiles;
        ASSERT_EQ(tiles.size(), 2u);
        EXPECT_FLOAT_EQ(tiles[0].uls, 4.0f + 4.0f * weight) << weight;
        EXPECT_FLOAT_EQ(tiles[0].lrs, 128.0f + 4.0f * weight) << weight;
        EXPECT_FLOAT_EQ(tiles[0].ult, 2.0f + 2.0f * weight) << weight;
        EXPECT_FLOAT_EQ(tiles[0].lrt, 36.0f + 6.0f * weight) << weight;
        EXPECT_EQ(tiles[0].masks, 32);
        EXPECT_FLOAT_EQ(tiles[1].uls, 50.0f) << weight;
    }
    // Without a previous state nothing is blended or listed.
    frames.q[2].interpolatedRDPTiles.clear();
    family.prepare(frames.inputs(0.0f, 0.0f, 1.0f, false));
    EXPECT_TRUE(frames.q[2].interpolatedRDPTiles.empty());
    family.submit(frames.inputs(0.0f, 0.0f, 1.0f, false));
    EXPECT_TRUE(family.uploads.empty());
    // With a previous state, a workload whose slot is not valid is neither blended nor listed.
    frames.q.slot(2).valid = 0;
    family.prepare(frames.inputs(0.5f));
    EXPECT_TRUE(frames.q[2].interpolatedRDPTiles.empty());
    family.submit(frames.inputs(0.5f));
    EXPECT_TRUE(family.uploads.empty());
    frames.q.slot(2).valid = 1;

    // Every matched tile is blended, not only the first.
    ThreeFrames both(0, true);
    ASSERT_EQ(both.q.slot(2).tiles[1].matched, 1);
    for (float weight : {0.0f, 0.5f, 1.0f}) {
        family.prepare(both.inputs(weight));
        const auto& tiles = both.q[2].interpolatedRDPTiles;
        ASSERT_EQ(tiles.size(), 2u);
        EXPECT_FLOAT_EQ(tiles[0].uls, 4.0f + 4.0f * weight) << weight;
        EXPECT_FLOAT_EQ(tiles[1].uls, 52.0f + 2.0f * weight) << weight;
    }
}

TEST(UploadFamilies, LookAtsGoBackByTheirChangeTimesTheRestOfTheWeight) {
    ThreeFrames frames;
    Prism::WorkloadUploadFamily2 family;
    Workload& w = frames.q[2];
    // Each lookAt as x then y; the turning one is {0.2, 0, 1}, {0, 1, 0.4} now.
    auto expectLookAts = [&](const float (&expected)[2][6], const std::string& what) {
        ASSERT_EQ(w.interpolatedLookAts.size(), 2u) << what;
        for (int i = 0; i < 2; i++) {
            for (int c = 0; c < 3; c++) {
                EXPECT_FLOAT_EQ(w.interpolatedLookAts[i].x[c], expected[i][c]) << what << " lookAt " << i << " x" << c;
                EXPECT_FLOAT_EQ(w.interpolatedLookAts[i].y[c], expected[i][3 + c])
                    << what << " lookAt " << i << " y" << c;
            }
        }
    };
    const float current[2][6] = {{0, 0, 1, 0, 1, 0}, {0.2f, 0, 1, 0, 1, 0.4f}};
    for (float weight : {0.0f, 0.5f, 1.0f}) {
        family.prepare(frames.inputs(weight));
        const float blended[2][6] = {{0, 0, 1, 0, 1, 0}, {0.1f + 0.1f * weight, 0, 1, 0, 1, 0.2f + 0.2f * weight}};
        expectLookAts(blended, "weight " + std::to_string(weight));
    }
    family.prepare(frames.inputs(1.0f));
    EXPECT_EQ(std::memcmp(w.interpolatedLookAts.data(), w.lookAts.data(), 48), 0);

    // One upload of the interpolated lookAts into the lookAt buffer.
    family.submit(frames.inputs(1.0f));
    ASSERT_EQ(family.uploads.size(), 1u);
    EXPECT_EQ(family.uploads[0].data, w.interpolatedLookAts.data());
    EXPECT_EQ(family.uploads[0].begin, 0u);
    EXPECT_EQ(family.uploads[0].end, 2u);
    EXPECT_EQ(family.uploads[0].stride, 24u);
    EXPECT_EQ(family.uploads[0].bufferFlags, 4u);
    EXPECT_TRUE(family.uploads[0].formats.empty());
    EXPECT_EQ(family.uploads[0].pair, &w.buffers[Workload::kLookAts]);

    // An unmatched record, or none at all, leaves the current lookAt as it is.
    frames.q.slot(2).lookAts[1].matched = 0;
    family.prepare(frames.inputs(0.0f));
    expectLookAts(current, "unmatched");
    frames.q.slot(2).lookAts[1].matched = 1;
    frames.q.slot(2).lookAts.pop_back();
    family.prepare(frames.inputs(0.0f));
    expectLookAts(current, "no record");

    // Without a previous state, or with a slot that is not valid, nothing is blended or listed.
    w.interpolatedLookAts.clear();
    family.prepare(frames.inputs(0.0f, 0.0f, 1.0f, false));
    EXPECT_TRUE(w.interpolatedLookAts.empty());
    family.submit(frames.inputs(0.0f, 0.0f, 1.0f, false));
    EXPECT_TRUE(family.uploads.empty());
    frames.q.slot(2).valid = 0;
    family.prepare(frames.inputs(0.0f));
    EXPECT_TRUE(w.interpolatedLookAts.empty());
    family.submit(frames.inputs(0.0f));
    EXPECT_TRUE(family.uploads.empty());
}

TEST(UploadFamilies, WorldTransformsBlendWhenInterpolatedAndOtherwiseUploadThePlainOnes) {
    ThreeFrames frames;
    Prism::WorkloadUploadFamily3 family;
    Workload& w = frames.q[2];
    family.prepare(frames.inputs(1.0f, 0.0f));
    const auto& lists = w.blendedWorldLists;
    ASSERT_EQ(lists[Prism::kWorldAtCurrent].size(), w.worldTransforms.size());
    expectNear(lists[Prism::kWorldAtCurrent][1], w.worldTransforms[1], "current weight 1");
    expectNear(lists[Prism::kWorldAtPrevious][1], frames.q[1].worldTransforms[1], "previous weight 0");
    expectNear(lists[Prism::kWorldInverseTransposes][1], Prism::inverseTranspose(w.worldTransforms[1]), "inverse");
    family.prepare(frames.inputs(0.5f, 0.25f));
    expectNear(lists[Prism::kWorldAtCurrent][1], Prism::translationMatrix(0, 3.0f, 0), "current weight 0.5");
    expectNear(lists[Prism::kWorldAtPrevious][1], Prism::translationMatrix(0, 2.5f, 0), "previous weight 0.25");
    expectNear(lists[Prism::kWorldAtCurrent][0], w.worldTransforms[0], "unmatched");

    // A record whose previous index is the previous list's size (one past its end) is not
    // followed: the current matrix at both weights.
    ASSERT_EQ(frames.q.slot(2).worldTransforms[1].previousIndex, 1u);
    frames.q[1].worldTransforms.pop_back();
    family.prepare(frames.inputs(0.5f, 0.25f));
    expectNear(lists[Prism::kWorldAtCurrent][1], w.worldTransforms[1], "previous index at the end, current");
    expectNear(lists[Prism::kWorldAtPrevious][1], w.worldTransforms[1], "previous index at the end, previous");

    // No previous state: only the inverse transposes, and the plain matrices uploaded twice.
    w.worldTransforms[1][0][0] = 0.0f;  // singular: its inverse transpose is the identity
    family.prepare(frames.inputs(0.5f, 0.25f, 1.0f, false));
    EXPECT_TRUE(lists[Prism::kWorldAtCurrent].empty());
    EXPECT_TRUE(lists[Prism::kWorldAtPrevious].empty());
    ASSERT_EQ(lists[Prism::kWorldInverseTransposes].size(), 2u);
    EXPECT_EQ(lists[Prism::kWorldInverseTransposes][1], Prism::identityMatrix());
    family.submit(frames.inputs(0.5f, 0.25f, 1.0f, false));
    ASSERT_EQ(family.uploads.size(), 3u);
    EXPECT_EQ(family.uploads[0].data, w.worldTransforms.data());
    EXPECT_EQ(family.uploads[1].data, w.worldTransforms.data());
    EXPECT_EQ(family.uploads[1].pair, &w.prevWorldTransformBuffer);
    EXPECT_EQ(family.uploads[2].pair, &w.invTWorldTransformBuffer);
    EXPECT_EQ(family.uploads[2].end, 2u);
    EXPECT_EQ(family.uploads[2].stride, 64u);
}

// A listed workload the ring no longer holds is passed over by every family: the others
// get exactly the uploads and tables they get without it.
TEST(UploadFamilies, AWorkloadMissingFromTheRingIsPassedOver) {
    struct Upload {
        const void* data;
        uint64_t end, stride;
        const Prism::BufferPair* pair;
        bool operator==(const Upload&) const = default;
    };
    auto run = [](auto& family, const WorkloadUploadInputs& in) {
        family.prepare(in);
        family.submit(in);
        std::vector<Upload> out;
        for (const auto& u : family.uploads) {
            out.push_back({u.data, u.end, u.stride, u.pair});
        }
        return out;
    };
    auto runAll = [&](ThreeFrames& frames) {
        Prism::WorkloadUploadFamily1 tiles;
        Prism::WorkloadUploadFamily2 lookAts;
        Prism::WorkloadUploadFamily3 world;
        Prism::WorkloadUploadFamily4 views;
        const WorkloadUploadInputs in = frames.inputs(0.5f, 0.25f, 2.0f);
        std::vector<std::vector<Upload>> all = {run(tiles, in), run(lookAts, in), run(world, in), run(views, in)};
        return all;
    };
    ThreeFrames plain(2);
    const auto expected = runAll(plain);
    ASSERT_EQ(expected.size(), 4u);
    for (const auto& uploads : expected) {
        EXPECT_FALSE(uploads.empty());
    }
    const Workload& plainLast = plain.q[2];

    ThreeFrames missing(2);
    missing.q.ring.workloads[3] = nullptr;
    // Its slot still reads as matched: only the missing workload keeps it out.
    missing.q.currentState().slots[3].valid = 1;
    auto& indices = missing.q.currentState().workloadIndices;
    indices.insert(indices.begin(), 3);
    indices.push_back(3);
    const auto got = runAll(missing);
    ASSERT_EQ(got.size(), 4u);
    const Workload& last = missing.q[2];
    // The uploads name the same members of their own workload.
    auto relative = [](const std::vector<Upload>& uploads, const Workload& w) {
        std::vector<std::pair<std::ptrdiff_t, uint64_t>> out;
        for (const Upload& u : uploads) {
            out.emplace_back(reinterpret_cast<const char*>(u.pair) - reinterpret_cast<const char*>(&w), u.end);
        }
        return out;
    };
    for (size_t f = 0; f < 4; f++) {
        EXPECT_EQ(relative(got[f], last), relative(expected[f], plainLast)) << "family " << f + 1;
    }
    EXPECT_EQ(last.blendedWorldLists[Prism::kWorldAtCurrent], plainLast.blendedWorldLists[Prism::kWorldAtCurrent]);
    EXPECT_EQ(last.interpolatedLookAts.size(), plainLast.interpolatedLookAts.size());
}

TEST(UploadFamilies, AspectCorrectionFollowsTheGroupModeAndTheProjectionArea) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint16_t origin;
        Prism::FixedPointRect area;
        float viewportWidth, viewportHeight;  // the viewport's scale and translation in x and in y
        bool viewportListed;                  // false: the viewport list ends before the camera
        bool halved;
        std::array<int16_t, 4> clipRatios = {1, 1, -1, -1};  // left, top, right, bottom
        bool originListed = true;                             // false: the origin list ends before the camera
    };
    const Prism::FixedPointRect full(0, 0, 1280, 960);
    const Case cases[] = {
        {"automatic, full width and landscape", 0, 2048, full, 160, 120, true, true},
        {"automatic with an origin", 0, 100, full, 160, 120, true, false},
        {"automatic, narrower than the drawn area", 0, 2048, Prism::FixedPointRect(4, 0, 1280, 960), 160, 120, true,
         false},
        {"automatic, taller than wide", 0, 2048, Prism::FixedPointRect(0, 0, 1280, 2400), 160, 300, true, false},
        // The viewport spans y 0 to 960 of the area's -400 to 960, under its x span of 0 to 1600.
        {"automatic, the viewport lower than the area", 0, 2048, Prism::FixedPointRect(0, -400, 1280, 960), 200, 120,
         true, true},
        {"automatic, no viewport for the camera", 0, 2048, full, 160, 120, false, false},
        {"automatic, no origin for the camera", 0, 2048, full, 160, 120, true, false, {1, 1, -1, -1}, false},
        {"automatic, short of the drawn area's right edge", 0, 2048, Prism::FixedPointRect(0, 0, 1276, 960), 160, 120,
         true, false},
        // Whole pixels with every edge rounded up: 320 by 320 once the bottom is, 320 by 319 once
        // the top is, 321 by 320 once the right edge is.
        {"automatic, square once the bottom rounds up", 0, 2048, Prism::FixedPointRect(0, 0, 1280, 1277), 200, 200,
         true, false},
        {"automatic, landscape once the top rounds up", 0, 2048, Prism::FixedPointRect(0, 3, 1280, 1280), 200, 200,
         true, true},
        {"automatic, landscape once the right edge rounds up", 0, 2048, Prism::FixedPointRect(0, 0, 1281, 1280), 200,
         200, true, true},
        // A top clip ratio of 0 starts the viewport at its centre, y 800: 320 by 200 pixels
        // (the left ratio's 1 would start it at 0, 320 by 400).
        {"automatic, the top clip ratio apart from the left", 0, 2048, Prism::FixedPointRect(0, 0, 1280, 2400), 160,
         200, true, true, {1, 0, -1, -1}},
        // Each edge of the viewport comes from its own axis: x 0 to 400 and y 0 to 320 pixels
        // (against x 40 and y 40 taken from the other axis), so the area is 320 by 320, or 320
        // by 300 cut by the area.
        {"automatic, the viewport's top from its own axis", 0, 2048, Prism::FixedPointRect(0, 0, 1280, 1280), 200,
         160, true, false},
        {"automatic, the viewport's left from its own axis", 0, 2048, Prism::FixedPointRect(0, 0, 1280, 1200), 160,
         200, true, true},
        {"always", 2, 100, Prism::FixedPointRect(400, 0, 800, 960), 160, 120, true, true},
        {"never", 1, 2048, full, 160, 120, true, false},
        {"always, empty area", 2, 2048, Prism::FixedPointRect(), 160, 120, true, false},
    };
    for (const Case& c : cases) {
        MatchQueue q;
        Workload& w = q[0];
        MatrixGroup view = matrixGroup(kAuto);
        view.modes[MatrixGroup::kAspect] = c.mode;
        const uint32_t t = addCamera(w, Prism::translationMatrix(1, 2, 3), perspectiveMatrix(), addGroup(w, view));
        w.viewportOrigins[t] = c.origin;
        w.viewports[t].scale[0] = w.viewports[t].translate[0] = c.viewportWidth;
        w.viewports[t].scale[1] = w.viewports[t].translate[1] = c.viewportHeight;
        w.viewportClipRatios[t] = c.clipRatios;
        if (!c.viewportListed) {
            w.viewports.pop_back();
        }
        if (!c.originListed) {
            w.viewportOrigins.pop_back();
        }
        addPair(w);
        addProjection(w, 1, t, c.area);
        q.process(0, false);
        WorkloadUploadInputs in;
        in.ring = &q.ring;
        in.matchState = &q.currentState();
        in.aspectScale = 2.0f;
        Prism::WorkloadUploadFamily4 family;
        family.prepare(in);
        const float f = c.halved ? 0.5f : 1.0f;
        const auto& lists = w.blendedViewProjLists;
        const float4x4 projection = scaledFirstColumn(perspectiveMatrix(), f);
        expectNear(lists[Prism::kProjectionAtCurrent][t], projection, c.name);
        expectNear(lists[Prism::kProjectionAtPrevious][t], projection, c.name);
        expectNear(lists[Prism::kViewProjAtCurrent][t], product(w.viewTransforms[t], projection), c.name);
        expectNear(lists[Prism::kViewProjAtPrevious][t], product(w.viewTransforms[t], projection), c.name);
        expectNear(lists[Prism::kViewAtCurrent][t], w.viewTransforms[t], c.name);
        family.submit(in);
        ASSERT_EQ(family.uploads.size(), 1u);
        EXPECT_EQ(family.uploads[0].data, lists[Prism::kViewProjAtCurrent].data());
        EXPECT_EQ(family.uploads[0].end, w.viewProjTransforms.size());
    }

    // A camera missing from the view or the view-projection list (its index one past the
    // list's end) is left as it is, even where the correction always applies.
    for (const bool viewListed : {false, true}) {
        MatchQueue q;
        Workload& w = q[0];
        MatrixGroup view = matrixGroup(kAuto);
        view.modes[MatrixGroup::kAspect] = 2;
        const uint32_t t = addCamera(w, Prism::translationMatrix(1, 2, 3), perspectiveMatrix(), addGroup(w, view));
        addPair(w);
        addProjection(w, 1, t, Prism::FixedPointRect(400, 0, 800, 960));
        (viewListed ? w.viewProjTransforms : w.viewTransforms).pop_back();
        q.process(0, false);
        WorkloadUploadInputs in;
        in.ring = &q.ring;
        in.matchState = &q.currentState();
        in.aspectScale = 2.0f;
        Prism::WorkloadUploadFamily4 family;
        family.prepare(in);
        expectNear(w.blendedViewProjLists[Prism::kProjectionAtCurrent][t], perspectiveMatrix(),
                   viewListed ? "no view-projection" : "no view");
    }

    // Two cameras form two groups: each group's projections are corrected.
    {
        MatchQueue q;
        Workload& w = q[0];
        MatrixGroup view = matrixGroup(kAuto);
        view.modes[MatrixGroup::kAspect] = 2;
        addPair(w);
        uint32_t cameras[2] = {};
        for (uint32_t i = 0; i < 2; i++) {
            cameras[i] = addCamera(w, Prism::translationMatrix(float(i) * 5.0f, 2, 3), perspectiveMatrix(),
                                   addGroup(w, view));
            addProjection(w, 1, cameras[i], Prism::FixedPointRect(400, 0, 800, 960));
        }
        q.process(0, false);
        ASSERT_EQ(q.currentState().groupsType1.size(), 2u);
        WorkloadUploadInputs in;
        in.ring = &q.ring;
        in.matchState = &q.currentState();
        in.aspectScale = 2.0f;
        Prism::WorkloadUploadFamily4 family;
        family.prepare(in);
        for (const uint32_t t : cameras) {
            expectNear(w.blendedViewProjLists[Prism::kProjectionAtCurrent][t],
                       scaledFirstColumn(perspectiveMatrix(), 0.5f), "two groups");
        }
    }
}

// A previous camera whose view or projection is past its list is not followed, nor is a
// record left unmatched this frame (its blend flags kept): the current camera at both weights.
TEST(UploadFamilies, APreviousCameraPastItsListsIsNotBlended) {
    for (const char* why : {"no previous view", "no previous projection", "record not matched"}) {
        SCOPED_TRACE(why);
        ThreeFrames frames;
        Workload& w = frames.q[2];
        Prism::TransformInterpolation& record = frames.q.slot(2).viewTransforms[1];
        ASSERT_EQ(record.previousIndex, 1u);
        ASSERT_EQ(record.matched, 1);
        ASSERT_TRUE(record.interpolatePosition);
        const std::string_view what = why;
        if (what == "record not matched") {
            record.matched = 0;
        } else {
            (what == "no previous view" ? frames.q[1].viewTransforms : frames.q[1].projTransforms).pop_back();
        }
        Prism::WorkloadUploadFamily4 family;
        family.prepare(frames.inputs(0.5f, 0.0f));
        expectNear(w.blendedViewProjLists[Prism::kViewAtCurrent][1], Prism::translationMatrix(2, 0, 0), "current");
        expectNear(w.blendedViewProjLists[Prism::kViewAtPrevious][1], Prism::translationMatrix(2, 0, 0), "previous");
    }
}

// A camera record that blends its position or its rotation blends its projection too (here
// the previous frame zoomed out: 3 where the current has 1.5); one that blends neither keeps
// the current projection at both weights.
TEST(UploadFamilies, ProjectionsBlendWithTheCameraRecord) {
    const struct {
        bool position, rotation;
    } rows[] = {{true, false}, {false, true}, {false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.position) + " " + std::to_string(row.rotation));
        ThreeFrames frames;
        Workload& w = frames.q[2];
        Prism::TransformInterpolation& record = frames.q.slot(2).viewTransforms[1];
        ASSERT_EQ(record.matched, 1);
        record.interpolatePosition = row.position;
        record.interpolateRotation = row.rotation;
        frames.q[1].projTransforms[record.previousIndex][0][0] = 3.0f;
        Prism::WorkloadUploadFamily4 family;
        family.prepare(frames.inputs(0.5f, 0.25f));
        float4x4 atCurrent = perspectiveMatrix(), atPrevious = perspectiveMatrix();
        if (row.position || row.rotation) {
            atCurrent[0][0] = 2.25f;
            atPrevious[0][0] = 2.625f;
        }
        expectNear(w.blendedViewProjLists[Prism::kProjectionAtCurrent][1], atCurrent, "current");
        expectNear(w.blendedViewProjLists[Prism::kProjectionAtPrevious][1], atPrevious, "previous");
    }
}

TEST(UploadFamilies, TheFreeCameraReplacesItsGroupAndStopsViewBlending) {
    ThreeFrames frames;
    Workload& w = frames.q[2];
    Prism::WorkloadUploadFamily4 family;

    // Blended: the view halfway between the frames' cameras.
    family.prepare(frames.inputs(0.5f, 0.0f));
    ASSERT_EQ(frames.q.slot(2).viewTransforms[1].matched, 1);
    expectNear(w.blendedViewProjLists[Prism::kViewAtCurrent][1], Prism::translationMatrix(1.5f, 0, 0), "halfway");
    expectNear(w.blendedViewProjLists[Prism::kViewAtPrevious][1], Prism::translationMatrix(1.0f, 0, 0), "weight 0");

    w.freeCamera.enabled = 1;
    w.freeCamera.groupIndex = 0;
    w.freeCamera.view = Prism::translationMatrix(7, 8, 9);
    w.freeCamera.projection = Prism::identityMatrix();
    family.prepare(frames.inputs(0.5f, 0.0f));
    for (uint32_t list : {Prism::kViewAtCurrent, Prism::kViewAtPrevious, Prism::kViewProjAtCurrent}) {
        expectNear(w.blendedViewProjLists[list][1], Prism::translationMatrix(7, 8, 9), "free camera");
    }
    // A camera for another group leaves this one to the game, unblended.
    w.freeCamera.groupIndex = 1;
    family.prepare(frames.inputs(0.5f, 0.0f));
    expectNear(w.blendedViewProjLists[Prism::kViewAtCurrent][1], w.viewTransforms[1], "other group");
    expectNear(w.blendedViewProjLists[Prism::kViewProjAtCurrent][1], w.viewProjTransforms[1], "other group");
}

// The families and the matching's delta uploads into the workload's GPU buffers.
class UploadFamiliesGpuTest : public ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        worker = std::make_unique<Prism::CommandWorker>(device.get(), "Families Test", RenderCommandListType::DIRECT);
    }
    void TearDown() override {
        worker.reset();
        ShaderLibraryTest::TearDown();
    }

    void runCopies(Prism::BufferUploadThread& thread) {
        worker->commandList->begin();
        thread.recordPreCopyBarriers(worker.get());
        thread.recordCopies(worker.get());
        thread.recordPostCopyBarriers(worker.get());
        thread.waitForCompletion();
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }

    template <typename Family>
    void upload(Family& family, const WorkloadUploadInputs& in) {
        family.prepare(in);
        family.submit(in);
        runCopies(*family.uploader);
    }

    std::unique_ptr<Prism::CommandWorker> worker;
};

TEST_F(UploadFamiliesGpuTest, BlendedTablesReachTheWorkloadBuffers) {
    ThreeFrames frames(2);
    Workload& w = frames.q[2];
    Prism::WorkloadUploadFamily1 tiles;
    Prism::WorkloadUploadFamily2 lookAts;
    Prism::WorkloadUploadFamily3 world;
    Prism::WorkloadUploadFamily4 views;
    tiles.create(device.get());
    lookAts.create(device.get());
    world.create(device.get());
    views.create(device.get());
    const Prism::BufferUploadThread* firstUploader = views.uploader.get();
    views.create(device.get());
    EXPECT_NE(views.uploader.get(), firstUploader);

    for (float weight : {0.0f, 1.0f}) {
        WorkloadUploadInputs in = frames.inputs(weight, 0.0f, 2.0f);
        in.worker = worker.get();
        upload(tiles, in);
        const auto gpuTiles =
            readBuffer<Prism::interop::RDPTile>(w.buffers[Workload::kRDPTiles].gpuBuffer.get(), 2);
        EXPECT_FLOAT_EQ(gpuTiles[0].uls, weight == 0.0f ? 4.0f : 8.0f);
        EXPECT_FLOAT_EQ(gpuTiles[1].uls, 50.0f);

        // The turning lookAt is {0.2, 0, 1}, {0, 1, 0.4} now and was {0.1, 0, 1}, {0, 1, 0.2}.
        upload(lookAts, in);
        ASSERT_NE(w.buffers[Workload::kLookAts].gpuBuffer, nullptr) << weight;
        const auto gpuLookAts = readBuffer<Prism::RSPLookAt>(w.buffers[Workload::kLookAts].gpuBuffer.get(), 2);
        const float turned[2][6] = {{0, 0, 1, 0, 1, 0}, {0.1f + 0.1f * weight, 0, 1, 0, 1, 0.2f + 0.2f * weight}};
        for (int i = 0; i < 2; i++) {
            for (int c = 0; c < 3; c++) {
                EXPECT_FLOAT_EQ(gpuLookAts[i].x[c], turned[i][c]) << weight << " lookAt " << i << " x" << c;
                EXPECT_FLOAT_EQ(gpuLookAts[i].y[c], turned[i][3 + c]) << weight << " lookAt " << i << " y" << c;
            }
        }
    }

    // The view-projection at weight 1 with the first column halved (ASPECT always).
    WorkloadUploadInputs in = frames.inputs(1.0f, 0.0f, 2.0f);
    in.worker = worker.get();
    upload(views, in);
    const auto viewProj = readBuffer<float4x4>(w.buffers[Workload::kViewProjTransforms].gpuBuffer.get(), 2);
    expectNear(viewProj[1], product(w.viewTransforms[1], scaledFirstColumn(perspectiveMatrix(), 0.5f)), "halved");
    expectNear(viewProj[0], w.viewProjTransforms[0], "no projection uses it");

    // An empty area: the plain view-projection goes up unchanged.
    w.framebufferPairs[0].projections[0].scissorArea.reset();
    upload(views, in);
    expectNear(readBuffer<float4x4>(w.buffers[Workload::kViewProjTransforms].gpuBuffer.get(), 2)[1],
               w.viewProjTransforms[1], "empty area");

    // No previous state: plain world matrices into both world buffers, with inverse transposes.
    w.worldTransforms[1] = Prism::rotationMatrixY(0.5f);
    w.worldTransforms[1][3] = {1, 2, 3, 1};
    WorkloadUploadInputs plain = frames.inputs(0.5f, 0.0f, 1.0f, false);
    plain.worker = worker.get();
    upload(world, plain);
    const auto current = readBuffer<float4x4>(w.buffers[Workload::kWorldTransforms].gpuBuffer.get(), 2);
    const auto previous = readBuffer<float4x4>(w.prevWorldTransformBuffer.gpuBuffer.get(), 2);
    const auto inverse = readBuffer<float4x4>(w.invTWorldTransformBuffer.gpuBuffer.get(), 2);
    EXPECT_EQ(current[1], w.worldTransforms[1]);
    EXPECT_EQ(previous[1], w.worldTransforms[1]);
    expectNear(inverse[1], Prism::inverseTranspose(w.worldTransforms[1]), "inverse transpose");
    // The tile and lookAt families upload nothing without a previous state: their buffers keep weight 1.
    upload(tiles, plain);
    EXPECT_FLOAT_EQ(readBuffer<Prism::interop::RDPTile>(w.buffers[Workload::kRDPTiles].gpuBuffer.get(), 1)[0].uls,
                    8.0f);
    w.interpolatedLookAts[1].x[0] = 7.0f;
    upload(lookAts, plain);
    EXPECT_FLOAT_EQ(readBuffer<Prism::RSPLookAt>(w.buffers[Workload::kLookAts].gpuBuffer.get(), 2)[1].x[0], 0.2f);
}

TEST_F(UploadFamiliesGpuTest, FamiliesRunInOrderWhenTheirTablesChangeMeaning) {
    struct Case {
        const char* name;
        bool interpolation;
        float aspectScale;
        bool freeCamera, tilesChanged, lookAtsChanged;
        std::vector<int> ran;  // 1 tiles, 2 lookAts, 3 world, 4 view-projection
    };
    const Case cases[] = {
        {"plain", false, 1.0f, false, false, false, {}},
        {"plain, aspect within a millionth", false, 1.0000005f, false, false, false, {}},
        {"widened", false, 2.0f, false, false, false, {4}},
        {"free camera", false, 1.0f, true, false, false, {4}},
        {"interpolated", true, 1.0f, false, false, false, {4, 3}},
        {"interpolated with moving tiles and lookAts", true, 1.0f, false, true, true, {4, 3, 1, 2}},
    };
    ThreeFrames frames;
    Prism::WorkloadUploadFamilies families;
    families.create(device.get());
    for (const Case& c : cases) {
        frames.q[2].freeCamera.enabled = c.freeCamera;
        WorkloadUploadInputs in = frames.inputs(1.0f, 0.0f, c.aspectScale, c.interpolation);
        in.worker = worker.get();
        std::vector<Prism::BufferUploadThread*> ran;
        families.run(in, c.tilesChanged, c.lookAtsChanged, ran);
        std::vector<int> which;
        for (Prism::BufferUploadThread* thread : ran) {
            which.push_back(thread == families.tiles.uploader.get()     ? 1
                            : thread == families.lookAts.uploader.get() ? 2
                            : thread == families.world.uploader.get()   ? 3
                                                                        : 4);
            runCopies(*thread);
        }
        EXPECT_EQ(which, c.ran) << c.name;
    }
}

TEST_F(UploadFamiliesGpuTest, TheMatchingQueuesTheDeltasOfMovedVertices) {
    // Two vertices of one world transform, paired by its id or (ORDER set) by its place in
    // an equal draw call; the first vertex moves by 1 in z and in s from frame 0 to frame 1.
    struct Case {
        const char* name;
        uint32_t id;
        uint8_t order, vert, tc;
        std::vector<float> positionDeltas, texcoordDeltas;  // empty: no buffer goes up
    };
    const Case cases[] = {
        {"by id, positions", 3, 0, 1, 0, {0, 0, 1, 0, 0, 0}, {}},
        {"by order, positions", 77, 1, 1, 0, {0, 0, 1, 0, 0, 0}, {}},
        {"by order, texcoords", 77, 1, 0, 1, {}, {1, 0, 0, 0}},
        {"by order, both", 77, 1, 1, 1, {0, 0, 1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchQueue q;
        for (uint32_t f = 0; f < 2; f++) {
            Workload& w = q[f];
            const uint32_t camera =
                addCamera(w, Prism::identityMatrix(), perspectiveMatrix(), addGroup(w, matrixGroup(kAuto)));
            addPair(w);
            addProjection(w, 1, camera);
            MatrixGroup g = matrixGroup(c.id, c.order);
            g.modes[MatrixGroup::kVert] = c.vert;
            g.modes[MatrixGroup::kTc] = c.tc;
            const uint32_t world = addWorld(w, Prism::identityMatrix(), addGroup(w, g));
            addVertices(w, {0, 0, float(f), 5, 5, 5}, {float(f), 0, 0, 0});
            addDraw(w, uint16_t(world), uint16_t(world));
        }
        Prism::BufferUploadThread thread(device.get());
        uint32_t index = 0;
        q.states[1].prepare(q.ring, &index, 1);
        bool queued = false, tilesChanged = false, lookAtsChanged = false;
        q.states[1].match(worker.get(), q.ring, q.states[0], &thread, queued, tilesChanged, lookAtsChanged);
        EXPECT_FALSE(queued);
        index = 1;
        q.states[0].prepare(q.ring, &index, 1);
        q.states[0].match(worker.get(), q.ring, q.states[1], &thread, queued, tilesChanged, lookAtsChanged);
        EXPECT_TRUE(queued);
        runCopies(thread);
        const Prism::BufferPair& velocities = q[1].buffers[Workload::kVelocities];
        const Prism::BufferPair& texcoordVelocities = q[1].buffers[Workload::kTexcoordVelocities];
        if (c.positionDeltas.empty()) {
            EXPECT_EQ(velocities.gpuBuffer, nullptr);
        } else {
            ASSERT_NE(velocities.gpuBuffer, nullptr);
            EXPECT_EQ(readBuffer<float>(velocities.gpuBuffer.get(), 6), c.positionDeltas);
            EXPECT_EQ(velocities.formattedViews.size(), 1u);
        }
        if (c.texcoordDeltas.empty()) {
            EXPECT_EQ(texcoordVelocities.gpuBuffer, nullptr);
        } else {
            ASSERT_NE(texcoordVelocities.gpuBuffer, nullptr);
            EXPECT_EQ(readBuffer<float>(texcoordVelocities.gpuBuffer.get(), 4), c.texcoordDeltas);
            EXPECT_EQ(texcoordVelocities.formattedViews.size(), 1u);
        }
    }
}

}  // namespace
