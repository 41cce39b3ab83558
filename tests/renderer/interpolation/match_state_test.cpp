#include "prism/interpolation/match_state.h"
#include "testkit/match_queue.h"
#include "testkit/workload_planting.h"

#include <gtest/gtest.h>

namespace {

using Prism::float4x4;
using Prism::ProjectionRef;
using Prism::Workload;
using Prism::WorkloadMatchState;
using namespace prism_test;

constexpr uint32_t kAuto = 0xFFFFFFFF;

float4x4 perspective() { return perspectiveMatrix(); }

// The refs of a group list, for comparing.
std::vector<std::vector<ProjectionRef>> groupsOf(const std::vector<Prism::ProjectionGroup>& groups) {
    return {groups.begin(), groups.end()};
}

TEST(MatchStatePrepare, WorkloadsWithoutWorldProjectionsHaveNoGroups) {
    MatchQueue q;
    q.process(0, false);  // no pairs at all
    EXPECT_TRUE(q.currentState().groupsType1.empty());
    EXPECT_TRUE(q.currentState().groupsType2.empty());

    const uint32_t camera = addCamera(q[1], Prism::identityMatrix(), perspective(), 0);
    addPair(q[1]);
    addProjection(q[1], 3, camera);
    addProjection(q[1], 4, camera);
    addProjection(q[1], 0, camera);
    q.process(1, false);
    EXPECT_TRUE(q.currentState().groupsType1.empty());
    EXPECT_TRUE(q.currentState().groupsType2.empty());
    EXPECT_EQ(q.currentState().workloadIndices, std::vector<uint32_t>{1});

    // Storage past the counts (kept from an earlier frame) is not read: a world projection in
    // the pair just past `pairCount`, and one just past a pair's `projectionCount`.
    addPair(q[2]);
    addProjection(q[2], 3, camera);
    addProjection(q[2], 1, camera);
    q[2].framebufferPairs[0].projectionCount = 1;
    addPair(q[2]);
    addProjection(q[2], 1, camera);
    addProjection(q[2], 2, camera);
    q[2].pairCount = 1;
    q[2].viewTransforms = q[1].viewTransforms;
    q[2].projTransforms = q[1].projTransforms;
    q.process(2, false);
    EXPECT_TRUE(q.currentState().groupsType1.empty());
    EXPECT_TRUE(q.currentState().groupsType2.empty());
    q[2].pairCount = 2;
    q.process(2, false);
    EXPECT_EQ(groupsOf(q.currentState().groupsType1), (std::vector<std::vector<ProjectionRef>>{{{2, 1, 0}}}));
    EXPECT_EQ(groupsOf(q.currentState().groupsType2), (std::vector<std::vector<ProjectionRef>>{{{2, 1, 1}}}));
}

TEST(MatchStatePrepare, MembershipIsTestedAgainstTheFirstEntryWithinOneMillionth) {
    MatchQueue q;
    Workload& w = q[0];
    auto cameraAt = [&](float x, float projectionOffset) {
        float4x4 p = perspective();
        p[0][0] += projectionOffset;
        return addCamera(w, Prism::translationMatrix(x, 0, 0), p, 0);
    };
    const uint32_t a = cameraAt(0.0f, 0.0f);
    const uint32_t b = cameraAt(6e-7f, 0.0f);    // near a
    const uint32_t c = cameraAt(1.2e-6f, 0.0f);  // near b, not a
    const uint32_t d = cameraAt(1e-6f, 0.0f);    // exactly 1e-6 from a
    float4x4 pe = perspective();
    pe[3][3] = 1e-6f;  // projection exactly 1e-6 from a's
    const uint32_t e = addCamera(w, Prism::identityMatrix(), pe, 0);
    ASSERT_EQ(Prism::matrixDistance(w.viewTransforms[a], w.viewTransforms[d]), 1e-6f);
    ASSERT_EQ(Prism::matrixDistance(w.projTransforms[a], w.projTransforms[e]), 1e-6f);
    addPair(w);
    for (uint32_t t : {a, b, c, d, e}) {
        addProjection(w, 1, t);
    }
    addProjection(w, 2, c);
    addProjection(w, 2, a);
    // A projection half a unit from a's (the same view) is not near it.
    float4x4 pg = perspective();
    pg[3][3] = 0.5f;
    addProjection(w, 1, addCamera(w, Prism::identityMatrix(), pg, 0));
    // A camera with a projection but no view (a's values left past the end of the view list):
    // it joins no group.
    const uint32_t f = addCamera(w, Prism::identityMatrix(), perspective(), 0);
    w.viewTransforms.pop_back();
    addProjection(w, 1, f);
    q.process(0, false);
    const std::vector<std::vector<ProjectionRef>> type1 = {{{0, 0, 0}, {0, 0, 1}, {0, 0, 3}, {0, 0, 4}},
                                                           {{0, 0, 2}},
                                                           {{0, 0, 7}},
                                                           {{0, 0, 8}}};
    const std::vector<std::vector<ProjectionRef>> type2 = {{{0, 0, 5}}, {{0, 0, 6}}};
    EXPECT_EQ(groupsOf(q.currentState().groupsType1), type1);
    EXPECT_EQ(groupsOf(q.currentState().groupsType2), type2);
}

// A camera missing its view or its projection (the value left past the end of the list)
// joins no group, whether it comes first or second: the other camera equals it.
TEST(MatchStatePrepare, ACameraMissingAMatrixSharesNoGroup) {
    struct Case {
        const char* name;
        bool dropView;
        bool brokenFirst;
    };
    const Case cases[] = {
        {"no projection, second", false, false},
        {"no view, second", true, false},
        {"no projection, first", false, true},
        {"no view, first", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchQueue q;
        Workload& w = q[0];
        const uint32_t whole = addCamera(w, Prism::identityMatrix(), perspective(), 0);
        const uint32_t broken = addCamera(w, Prism::identityMatrix(), perspective(), 0);
        if (c.dropView) {
            w.viewTransforms.pop_back();
        } else {
            w.projTransforms.pop_back();
        }
        addPair(w);
        addProjection(w, 1, c.brokenFirst ? broken : whole);
        addProjection(w, 1, c.brokenFirst ? whole : broken);
        q.process(0, false);
        EXPECT_EQ(groupsOf(q.currentState().groupsType1),
                  (std::vector<std::vector<ProjectionRef>>{{{0, 0, 0}}, {{0, 0, 1}}}));
    }
}

// A reference resolves only within its workload's pair count and its pair's projection
// count, and within the lists' storage.
TEST(MatchStatePrepare, ReferencesResolveOnlyWithinTheCounts) {
    MatchQueue q;
    Workload& w = q[1];
    const uint32_t camera = addCamera(w, Prism::identityMatrix(), perspective(), 0);
    addPair(w);
    addProjection(w, 1, camera);
    addProjection(w, 2, camera);
    addPair(w);
    addProjection(w, 1, camera);
    const Prism::Projection* first = &w.framebufferPairs[0].projections[0];
    const Prism::Projection* second = &w.framebufferPairs[0].projections[1];
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, 0, 0}), first);
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, 0, 1}), second);
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, 1, 0}), &w.framebufferPairs[1].projections[0]);
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, 0, 2}), nullptr);  // past the projection count
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, 2, 0}), nullptr);  // past the pair count
    // Counts larger than the storage: the storage bounds the reference.
    w.framebufferPairs[0].projectionCount = uint32_t(w.framebufferPairs[0].projections.size()) + 1;
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, 0, uint32_t(w.framebufferPairs[0].projections.size())}), nullptr);
    w.framebufferPairs[0].projectionCount = 1;
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, 0, 1}), nullptr);
    w.pairCount = uint32_t(w.framebufferPairs.size()) + 1;
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, uint32_t(w.framebufferPairs.size()), 0}), nullptr);
    w.pairCount = 1;
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, 1, 0}), nullptr);
    // A workload the ring does not hold, or an index past the ring.
    q.ring.workloads[3] = nullptr;
    EXPECT_EQ(Prism::resolveProjection(q.ring, {3, 0, 0}), nullptr);
    EXPECT_EQ(Prism::resolveProjection(q.ring, {4, 0, 0}), nullptr);
    EXPECT_EQ(Prism::resolveProjection(q.ring, {1, 0, 0}), first);
}

// The group of a world or view transform: only for an index within the transforms and the
// group index list, whose entry is within the groups.
TEST(MatchStatePrepare, TransformGroupsResolveOnlyWithinTheirLists) {
    Workload w;
    w.matrixGroups.resize(3);
    w.worldTransforms.resize(2);
    w.viewProjTransforms.resize(2);
    // One entry more than there are transforms; the second names the last group, the third
    // one past it.
    w.worldMatrixGroupIndices = {1, 2, 0};
    w.viewProjMatrixGroupIndices = {2, 1, 0};
    EXPECT_EQ(Prism::worldMatrixGroup(w, 0), &w.matrixGroups[1]);
    EXPECT_EQ(Prism::worldMatrixGroup(w, 1), &w.matrixGroups[2]);
    EXPECT_EQ(Prism::worldMatrixGroup(w, 2), nullptr);  // past the transforms
    EXPECT_EQ(Prism::viewMatrixGroup(w, 0), &w.matrixGroups[2]);
    EXPECT_EQ(Prism::viewMatrixGroup(w, 1), &w.matrixGroups[1]);
    EXPECT_EQ(Prism::viewMatrixGroup(w, 2), nullptr);
    w.worldMatrixGroupIndices = {3, 2};
    w.viewProjMatrixGroupIndices = {0, 3};
    EXPECT_EQ(Prism::worldMatrixGroup(w, 0), nullptr);  // an entry past the groups
    EXPECT_EQ(Prism::worldMatrixGroup(w, 1), &w.matrixGroups[2]);
    EXPECT_EQ(Prism::viewMatrixGroup(w, 0), &w.matrixGroups[0]);
    EXPECT_EQ(Prism::viewMatrixGroup(w, 1), nullptr);
    // More transforms than group entries: the index list bounds the lookup.
    w.worldTransforms.resize(3);
    w.viewProjTransforms.resize(3);
    EXPECT_EQ(Prism::worldMatrixGroup(w, 2), nullptr);
    EXPECT_EQ(Prism::viewMatrixGroup(w, 2), nullptr);
}

TEST(MatchStatePrepare, PairsShareAGroupByColourImageAndByDepthOnlyWhenBothUseIt) {
    struct Case {
        const char* name;
        uint32_t color2, depth2;
        uint8_t depthRead1, depthWrite1, depthRead2, depthWrite2;
        uint16_t width2;
        bool together;
        uint8_t fmt2 = 0, siz2 = 2;  // the first pair's colour format and pixel size
    };
    const Case cases[] = {
        {"other depth, second pair without depth", 0x100000, 0x300000, 1, 1, 0, 0, 320, true},
        {"other depth, first pair without depth", 0x100000, 0x300000, 0, 2, 1, 1, 320, true},
        {"other depth, both read it", 0x100000, 0x300000, 1, 0, 1, 0, 320, false},
        {"other depth, both write it", 0x100000, 0x300000, 0, 1, 0, 1, 320, false},
        {"same depth, both use it", 0x100000, 0x200000, 1, 1, 1, 1, 320, true},
        {"other colour image", 0x180000, 0x200000, 0, 0, 0, 0, 320, false},
        {"other width", 0x100000, 0x200000, 0, 0, 0, 0, 640, false},
        {"other colour format", 0x100000, 0x200000, 0, 0, 0, 0, 320, false, 1, 2},
        {"other pixel size", 0x100000, 0x200000, 0, 0, 0, 0, 320, false, 0, 3},
    };
    for (const Case& c : cases) {
        MatchQueue q;
        Workload& w = q[0];
        const uint32_t camera = addCamera(w, Prism::identityMatrix(), perspective(), 0);
        Prism::FramebufferPair& first = addPair(w);
        first.depthRead = c.depthRead1;
        first.depthWrite = c.depthWrite1;
        addProjection(w, 1, camera);
        Prism::FramebufferPair& second = addPair(w, c.color2, c.depth2, c.width2);
        second.depthRead = c.depthRead2;
        second.depthWrite = c.depthWrite2;
        second.colorFmt = c.fmt2;
        second.colorSiz = c.siz2;
        addProjection(w, 1, camera);
        q.process(0, false);
        EXPECT_EQ(q.currentState().groupsType1.size(), c.together ? 1u : 2u) << c.name;
    }
}

// Workloads prepared together share groups across them: their pairs are compared even when
// both are the first pair of their workload.
TEST(MatchStatePrepare, PairsOfOtherWorkloadsAreComparedAtTheSameIndex) {
    for (const bool sameImage : {true, false}) {
        MatchQueue q;
        for (uint32_t i : {0u, 1u}) {
            Workload& w = q[i];
            const uint32_t camera = addCamera(w, Prism::identityMatrix(), perspective(), 0);
            addPair(w, i == 1 && !sameImage ? 0x180000 : 0x100000);
            addProjection(w, 1, camera);
        }
        const uint32_t both[] = {0, 1};
        q.currentState().prepare(q.ring, both, 2);
        EXPECT_EQ(q.currentState().groupsType1.size(), sameImage ? 1u : 2u) << sameImage;
    }
}

TEST(MatchStatePrepare, TypeOneProjectionsGetThePresetLightsAndTheStateStartsOver) {
    MatchQueue q;
    Workload& w = q[0];
    const uint32_t camera = addCamera(w, Prism::identityMatrix(), perspective(), 0);
    addPair(w);
    Prism::Projection& perspectiveProjection = addProjection(w, 1, camera);
    Prism::Projection& orthographic = addProjection(w, 2, camera);
    Prism::ProjectionPointLight built;
    built.values[0] = 9.0f;
    perspectiveProjection.addLight(built);
    orthographic.addLight(built);

    // No preset lights: the lights the frame built stay.
    q.process(0, false);
    EXPECT_EQ(perspectiveProjection.pointLightCount, 1u);

    Prism::ProjectionPointLight a, b;
    a.values[0] = 1.0f;
    b.values[0] = 2.0f;
    w.pointLights = {a, b};
    q.process(0, false);
    ASSERT_EQ(perspectiveProjection.pointLightCount, 3u);
    EXPECT_EQ(perspectiveProjection.pointLights[1].values[0], 1.0f);
    EXPECT_EQ(perspectiveProjection.pointLights[2].values[0], 2.0f);
    EXPECT_EQ(orthographic.pointLightCount, 1u);

    // A matched state is emptied by the next prepare, its scene settings back at their
    // defaults.
    WorkloadMatchState& state = q.process(0);
    state.scene.tonemapExposure = 2.0f;
    state.scene.enabled = false;
    for (Prism::WorkloadInterpolation& slot : state.slots) {
        slot.valid = 1;
        slot.previousWorkloadIndex = 5;
        slot.viewTransforms.resize(1);
        slot.worldTransforms.resize(2);
        slot.tiles.resize(3);
        slot.lookAts.resize(4);
        slot.previousWorldMatched.assign(5, 1);
        slot.previousTilesMatched.assign(6, 1);
        slot.previousLookAtsMatched.assign(7, 1);
    }
    state.prepare(q.ring, std::vector<uint32_t>{0}.data(), 1);
    EXPECT_EQ(state.matched, 0);
    for (const Prism::WorkloadInterpolation& slot : state.slots) {
        EXPECT_EQ(slot.valid, 0);
        EXPECT_EQ(slot.previousWorkloadIndex, 0u);
        EXPECT_TRUE(slot.viewTransforms.empty());
        EXPECT_TRUE(slot.worldTransforms.empty());
        EXPECT_TRUE(slot.tiles.empty());
        EXPECT_TRUE(slot.lookAts.empty());
        EXPECT_TRUE(slot.previousWorldMatched.empty());
        EXPECT_TRUE(slot.previousTilesMatched.empty());
        EXPECT_TRUE(slot.previousLookAtsMatched.empty());
    }
    EXPECT_EQ(state.scene.tonemapExposure, Prism::PresetScene().tonemapExposure);
    EXPECT_TRUE(state.scene.enabled);
}

TEST(MatchStatePrepare, FreeCameraIsSeenInAnyListedWorkload) {
    MatchQueue q;
    WorkloadMatchState empty;
    q[2].freeCamera.enabled = 1;
    EXPECT_FALSE(empty.usesFreeCamera(q.ring));
    EXPECT_FALSE(q.process(0, false).usesFreeCamera(q.ring));
    EXPECT_TRUE(q.process(2, false).usesFreeCamera(q.ring));
    const uint32_t both[] = {0, 2};
    q.currentState().prepare(q.ring, both, 2);
    EXPECT_TRUE(q.currentState().usesFreeCamera(q.ring));
    const uint32_t outside[] = {7};
    q.currentState().prepare(q.ring, outside, 1);
    EXPECT_FALSE(q.currentState().usesFreeCamera(q.ring));
}

}  // namespace
