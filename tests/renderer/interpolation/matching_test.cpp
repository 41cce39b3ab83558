#include "prism/interpolation/match_state.h"
#include "testkit/match_queue.h"
#include "testkit/workload_planting.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace {

using Prism::float4x4;
using Prism::MatrixGroup;
using Prism::Workload;
using namespace prism_test;

constexpr uint32_t kAuto = 0xFFFFFFFF;
constexpr uint32_t kLightingTextureGen = 0x00020000 | 0x00040000;

// One pair with one perspective projection over an automatic camera; returns the camera.
uint32_t plantScene(Workload& w) {
    const uint32_t camera = addCamera(w, Prism::identityMatrix(), perspectiveMatrix(), addGroup(w, matrixGroup(kAuto)));
    addPair(w);
    addProjection(w, 1, camera);
    return camera;
}

// Every field of a record against one written out by hand.
void expectDecomposition(const Prism::TransformDecomposition& actual, const Prism::TransformDecomposition& expected,
                         const std::string& where) {
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(actual.rotation[i], expected.rotation[i]) << where << " rotation " << i;
        EXPECT_FLOAT_EQ(actual.perspective[i], expected.perspective[i]) << where << " perspective " << i;
    }
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(actual.scale[i], expected.scale[i]) << where << " scale " << i;
        EXPECT_FLOAT_EQ(actual.skew[i], expected.skew[i]) << where << " skew " << i;
        EXPECT_FLOAT_EQ(actual.translation[i], expected.translation[i]) << where << " translation " << i;
    }
    EXPECT_EQ(actual.mirrored, expected.mirrored) << where;
    EXPECT_EQ(actual.valid, expected.valid) << where;
}

void expectRecord(const Prism::TransformInterpolation& actual, const Prism::TransformInterpolation& expected,
                  const std::string& where) {
    expectDecomposition(actual.decompositions[0], expected.decompositions[0], where + " slot 0");
    expectDecomposition(actual.decompositions[1], expected.decompositions[1], where + " slot 1");
    EXPECT_EQ(actual.lastTranslationDelta, expected.lastTranslationDelta) << where;
    EXPECT_EQ(actual.currentSlot, expected.currentSlot) << where;
    EXPECT_EQ(actual.interpolatePosition, expected.interpolatePosition) << where;
    EXPECT_EQ(actual.interpolateRotation, expected.interpolateRotation) << where;
    EXPECT_EQ(actual.interpolateScale, expected.interpolateScale) << where;
    EXPECT_EQ(actual.interpolateSkew, expected.interpolateSkew) << where;
    EXPECT_EQ(actual.interpolatePerspective, expected.interpolatePerspective) << where;
    EXPECT_EQ(actual.decompose, expected.decompose) << where;
    EXPECT_EQ(actual.previousIndex, expected.previousIndex) << where;
    EXPECT_EQ(actual.matched, expected.matched) << where;
}

TEST(Matching, TheFirstWorkloadMatchesNothing) {
    MatchQueue q;
    plantScene(q[0]);
    MatrixGroup g = matrixGroup(5);
    g.modes[MatrixGroup::kVert] = 1;
    addWorld(q[0], Prism::translationMatrix(1, 2, 3), addGroup(q[0], g));
    addVertices(q[0], {1, 2, 3}, {});
    addDraw(q[0], 1, 1);
    q.process(0);
    EXPECT_EQ(q.currentState().matched, 1);
    EXPECT_EQ(q.slot(0).valid, 0);
    EXPECT_TRUE(q.slot(0).worldTransforms.empty());
    EXPECT_TRUE(q.slot(0).viewTransforms.empty());
    EXPECT_FALSE(q.uploadsQueued || q.tileDeltasChanged || q.lookAtDeltasChanged);
}

TEST(Matching, ViewTransformsPairByPositionAndLaterProjectionsCopyTheFirstMatch) {
    struct Case {
        std::vector<uint32_t> currentIds;
        std::vector<uint32_t> previousIds;
        // Per current position: the previous position it matched, none for a default record.
        std::vector<std::optional<uint32_t>> matchedTo;
    };
    const Case cases[] = {
        {{0, kAuto, kAuto}, {kAuto, kAuto, kAuto}, {std::nullopt, 1u, 1u}},
        {{5, 7, kAuto}, {6, 7, 9}, {std::nullopt, 1u, 1u}},
        {{kAuto, kAuto}, {kAuto}, {0u, 0u}},
        {{0, 0}, {kAuto}, {std::nullopt, std::nullopt}},
        {{5, kAuto}, {5, 6}, {0u, 0u}},
        {{kAuto, 0, 3}, {kAuto, kAuto, 3}, {0u, 0u, 0u}},
    };
    for (const Case& c : cases) {
        MatchQueue q;
        auto plant = [&](Workload& w, const std::vector<uint32_t>& ids) {
            addPair(w);
            for (uint32_t id : ids) {
                // Equal matrices, one transform index and group per position.
                const uint32_t t = addCamera(w, Prism::identityMatrix(), perspectiveMatrix(), addGroup(w, matrixGroup(id)));
                addProjection(w, 1, t);
            }
        };
        plant(q[0], c.previousIds);
        plant(q[1], c.currentIds);
        q.process(0);
        q.process(1);
        ASSERT_EQ(q.currentState().groupsType1.size(), 1u);
        const Prism::WorkloadInterpolation& slot = q.slot(1);
        ASSERT_EQ(slot.valid, 1);
        EXPECT_EQ(slot.previousWorkloadIndex, 0u);
        for (size_t e = 0; e < c.currentIds.size(); e++) {
            const Prism::TransformInterpolation& r = slot.viewTransforms[1 + e];
            const std::string where = "case " + std::to_string(&c - cases) + " position " + std::to_string(e);
            EXPECT_EQ(r.matched, c.matchedTo[e].has_value()) << where;
            EXPECT_EQ(r.previousIndex, c.matchedTo[e] ? 1 + *c.matchedTo[e] : 0u) << where;
        }
        // Automatic view transforms keep no decompositions; explicit ones do.
        if (c.currentIds[0] == kAuto && c.matchedTo[0]) {
            EXPECT_EQ(slot.viewTransforms[1].decompose, 0);
            EXPECT_EQ(slot.viewTransforms[1].interpolateRotation, 1);
        }
    }
}

// An explicit camera in automatic position mode learns each step from the previous view to
// the current one: the first step has nothing to follow and is not blended, the same step
// again is (its length, about 4.1, is under 5).
TEST(Matching, AnExplicitCameraLearnsItsStepAndBlendsItOnceTheStepRepeats) {
    MatchQueue q;
    for (uint32_t f = 0; f < 3; f++) {
        MatrixGroup g = matrixGroup(5);
        g.modes[MatrixGroup::kPos] = 2;
        const float k = float(f);
        addPair(q[f]);
        addProjection(q[f], 1,
                      addCamera(q[f], Prism::translationMatrix(1 + 3 * k, 2 - 2 * k, 3 + 2 * k), perspectiveMatrix(),
                                addGroup(q[f], g)));
        q.process(f);
        if (f == 0) continue;
        const Prism::TransformInterpolation& r = q.slot(f).viewTransforms[1];
        EXPECT_EQ(r.matched, 1) << f;
        EXPECT_EQ(r.previousIndex, 1u) << f;
        EXPECT_EQ(r.lastTranslationDelta, (Prism::float4{3, -2, 2, 0})) << f;
        EXPECT_EQ(r.interpolatePosition, f == 2) << f;
    }
}

// A camera over three frames, at view transform 1 in even frames and 2 in odd ones. An
// explicit id brings its group's modes and decompose flag (the perspective mode is not used
// for views); an automatic id blends position, rotation, scale and skew whatever its group
// says and keeps no decompositions. Either way the slots alternate and the history passes
// from frame to frame.
TEST(Matching, AMatchedViewTransformRecordHoldsItsModesAndBothDecompositions) {
    struct Modes {
        uint8_t pos, rot, sca, skew, persp;
    };
    const Modes modes[3] = {{0, 0, 0, 0, 0}, {2, 2, 1, 2, 1}, {2, 0, 2, 1, 1}};
    // Rows 0 to 2 of each frame's upper-left 3x3; the translation is (f, 0, 0).
    const std::array<float, 9> bases[3] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1}, {2, 0, 0, 1, 3, 0, 0, 0, 4}, {3, 0, 0, 0, 2, 0, 0, 1, 5}};

    Prism::TransformDecomposition first;  // scale (2, 3, 4), the xy shear 1 / 3
    first.rotation = {0, 0, 0, 1};
    first.scale = {2, 3, 4, 0};
    first.skew = {0, 0, 1.0f / 3.0f, 0};
    first.translation = {1, 0, 0, 0};
    first.perspective = {0, 0, 0, 1};
    first.valid = 1;
    Prism::TransformDecomposition second;  // scale (3, 2, 5), the yz shear 1 / 5
    second.rotation = {0, 0, 0, 1};
    second.scale = {3, 2, 5, 0};
    second.skew = {0.2f, 0, 0, 0};
    second.translation = {2, 0, 0, 0};
    second.perspective = {0, 0, 0, 1};
    second.valid = 1;

    for (const bool automatic : {false, true}) {
        Prism::TransformInterpolation expected[3];
        if (!automatic) {
            // The first step (1, 0, 0) after none is not blended; the same step again is.
            expected[1].decompositions[1] = first;
            expected[1].lastTranslationDelta = {1, 0, 0, 0};
            expected[1].interpolateRotation = 1;
            expected[1].interpolateScale = 1;
            expected[1].interpolateSkew = 1;
            expected[2].decompositions[0] = second;
            expected[2].decompositions[1] = first;
            expected[2].lastTranslationDelta = {1, 0, 0, 0};
            expected[2].interpolatePosition = 1;
            expected[2].interpolateSkew = 1;
        } else {
            for (uint32_t f : {1u, 2u}) {
                expected[f].interpolatePosition = 1;
                expected[f].interpolateRotation = 1;
                expected[f].interpolateScale = 1;
                expected[f].interpolateSkew = 1;
                expected[f].decompose = 0;
            }
        }
        expected[1].currentSlot = 1;
        expected[2].currentSlot = 0;

        MatchQueue q;
        uint32_t index[3] = {};
        for (uint32_t f = 0; f < 3; f++) {
            Workload& w = q[f];
            if (f % 2 == 1) {
                addCamera(w, Prism::translationMatrix(9, 9, 9), perspectiveMatrix(), 0);
            }
            MatrixGroup g = matrixGroup(automatic ? kAuto : 5);
            if (!automatic) {
                g.modes[MatrixGroup::kPos] = modes[f].pos;
                g.modes[MatrixGroup::kRot] = modes[f].rot;
                g.modes[MatrixGroup::kSca] = modes[f].sca;
                g.modes[MatrixGroup::kSkew] = modes[f].skew;
                g.modes[MatrixGroup::kPersp] = modes[f].persp;
            }
            float4x4 view = Prism::translationMatrix(float(f), 0, 0);
            for (int r = 0; r < 3; r++) {
                for (int c = 0; c < 3; c++) {
                    view[r][c] = bases[f][size_t(r * 3 + c)];
                }
            }
            index[f] = addCamera(w, view, perspectiveMatrix(), addGroup(w, g));
            addPair(w);
            addProjection(w, 1, index[f]);
        }
        for (uint32_t f = 0; f < 3; f++) {
            q.process(f);
            if (f == 0) continue;
            const Prism::WorkloadInterpolation& slot = q.slot(f);
            ASSERT_EQ(slot.viewTransforms.size(), index[f] + 1u) << f;
            expected[f].previousIndex = index[f - 1];
            expected[f].matched = 1;
            for (uint32_t i = 0; i < slot.viewTransforms.size(); i++) {
                expectRecord(slot.viewTransforms[i], i == index[f] ? expected[f] : Prism::TransformInterpolation(),
                             std::string(automatic ? "automatic" : "explicit") + " frame " + std::to_string(f) +
                                 " view " + std::to_string(i));
            }
        }
    }
}

// A group whose projection holds a NaN scores NaN against every previous group and is
// paired after every group with a number, even when it comes later in the list.
TEST(Matching, AGroupWithANaNScorePairsLast) {
    MatchQueue q;
    plantScene(q[0]);
    Workload& w = q[1];
    addPair(w);
    const uint32_t plain = addCamera(w, Prism::identityMatrix(), perspectiveMatrix(), addGroup(w, matrixGroup(kAuto)));
    float4x4 broken = perspectiveMatrix();
    broken[0][0] = std::nanf("");
    const uint32_t nan = addCamera(w, Prism::identityMatrix(), broken, addGroup(w, matrixGroup(kAuto)));
    addProjection(w, 1, plain);
    addProjection(w, 1, nan);
    q.process(0);
    q.process(1);
    ASSERT_EQ(q.currentState().groupsType1.size(), 2u);
    const Prism::WorkloadInterpolation& slot = q.slot(1);
    EXPECT_EQ(slot.viewTransforms[plain].matched, 1);
    EXPECT_EQ(slot.viewTransforms[plain].previousIndex, 1u);
    EXPECT_EQ(slot.viewTransforms[nan].matched, 0);
}

TEST(Matching, GroupsPairInCreationOrderOnEqualScoresAndASharedTransformIsCopied) {
    MatchQueue q;
    Workload& previous = q[0];
    const uint32_t g0 = addGroup(previous, matrixGroup(kAuto));
    const uint32_t u1 = addCamera(previous, Prism::identityMatrix(), perspectiveMatrix(), g0);
    const uint32_t u2 = addCamera(previous, Prism::identityMatrix(), perspectiveMatrix(), g0);
    addPair(previous, 0x100000);
    addProjection(previous, 1, u1);
    addPair(previous, 0x180000);
    addProjection(previous, 1, u2);

    Workload& current = q[1];
    const uint32_t g1 = addGroup(current, matrixGroup(kAuto));
    addCamera(current, Prism::translationMatrix(0, 0, 1), perspectiveMatrix(), g1);  // index 1: far from both
    const uint32_t t1 = addCamera(current, Prism::identityMatrix(), perspectiveMatrix(), g1);
    const uint32_t t2 = addCamera(current, Prism::identityMatrix(), perspectiveMatrix(), g1);
    addPair(current, 0x100000);
    addProjection(current, 1, t1);
    addPair(current, 0x180000);
    addProjection(current, 1, t1);
    addProjection(current, 1, t2);
    addPair(current, 0x1C0000);
    addProjection(current, 1, 1);  // a third group, no previous counterpart left

    q.process(0);
    q.process(1);
    ASSERT_EQ(q.currentState().groupsType1.size(), 3u);
    const Prism::WorkloadInterpolation& slot = q.slot(1);
    EXPECT_EQ(slot.viewTransforms[t1].matched, 1);
    EXPECT_EQ(slot.viewTransforms[t1].previousIndex, u1);
    EXPECT_EQ(slot.viewTransforms[t2].matched, 1);
    EXPECT_EQ(slot.viewTransforms[t2].previousIndex, u1);
    EXPECT_EQ(slot.viewTransforms[1].matched, 0);
}

TEST(Matching, WorldTransformsMatchByIdOrByPositionInDrawCallsWithEqualKeys) {
    struct Case {
        const char* name;
        uint32_t previousTriangles;
        uint32_t previousFourthId;
        std::vector<std::optional<uint32_t>> matchedTo;  // world transforms 1 to 5
    };
    const Case cases[] = {
        {"equal keys", 1, 42, {std::nullopt, 2u, 3u, std::nullopt, 4u}},
        {"other keys", 2, 42, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 4u}},
        // The walk over both id lists steps past a previous id lower than every current one.
        {"an id only the previous frame has", 1, 30, {std::nullopt, 2u, 3u, std::nullopt, 5u}},
    };
    for (const Case& c : cases) {
        MatchQueue q;
        auto plant = [&](Workload& w, uint32_t fourthId, uint32_t triangles) {
            plantScene(w);
            addWorld(w, Prism::translationMatrix(1, 0, 0), addGroup(w, matrixGroup(0, 1)));
            addWorld(w, Prism::translationMatrix(2, 0, 0), addGroup(w, matrixGroup(kAuto)));
            addWorld(w, Prism::translationMatrix(3, 0, 0), addGroup(w, matrixGroup(77, 1)));
            addWorld(w, Prism::translationMatrix(4, 0, 0), addGroup(w, matrixGroup(fourthId)));
            addWorld(w, Prism::translationMatrix(5, 0, 0), addGroup(w, matrixGroup(42)));
            addDraw(w, 1, 3).drawCall.triangleCount = triangles;
        };
        plant(q[0], c.previousFourthId, c.previousTriangles);  // with 42: two transforms with id 42, 4 and 5
        plant(q[1], 99, 1);
        q.process(0);
        q.process(1);
        const Prism::WorkloadInterpolation& slot = q.slot(1);
        for (uint32_t i = 1; i <= 5; i++) {
            const auto& expected = c.matchedTo[i - 1];
            EXPECT_EQ(slot.worldTransforms[i].matched, expected.has_value()) << c.name << " world " << i;
            if (expected) {
                EXPECT_EQ(slot.worldTransforms[i].previousIndex, *expected) << c.name << " world " << i;
                EXPECT_EQ(slot.previousWorldMatched[*expected], 1) << c.name << " world " << i;
            }
        }
    }
}

// One transform with id 10 over four frames, at index 1 in even frames and 2 in odd ones
// (after a transform with id 0), under modes that change every frame. Each matched record
// holds the modes of its frame, the step from the previous translation, the current matrix
// decomposed into the slot that held the older decomposition and, from the third frame on,
// the previous frame's decomposition inherited beside it.
TEST(Matching, AMatchedWorldTransformRecordHoldsItsModesAndBothDecompositions) {
    struct Frame {
        // Rows 0 to 2 of the upper-left 3x3; the translation is (f, 0, 0).
        std::array<float, 9> basis;
        uint8_t pos, rot, sca, skew, persp, decompose;
    };
    const Frame frames[4] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0, 0, 0, 0, 0, 1},
        // Scale (2, 3, 4), the xy shear 1 / 3.
        {{2, 0, 0, 1, 3, 0, 0, 0, 4}, 2, 2, 2, 0, 1, 1},
        // Scale (3, 2, 5), the yz shear 1 / 5.
        {{3, 0, 0, 0, 2, 0, 0, 1, 5}, 2, 1, 0, 1, 0, 1},
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 1, 0, 2, 2, 2, 0},
    };
    MatchQueue q;
    uint32_t index[4] = {};
    for (uint32_t f = 0; f < 4; f++) {
        Workload& w = q[f];
        plantScene(w);
        if (f % 2 == 1) {
            addWorld(w, Prism::translationMatrix(9, 9, 9), addGroup(w, matrixGroup(0)));
        }
        MatrixGroup g = matrixGroup(10);
        g.modes[MatrixGroup::kPos] = frames[f].pos;
        g.modes[MatrixGroup::kRot] = frames[f].rot;
        g.modes[MatrixGroup::kSca] = frames[f].sca;
        g.modes[MatrixGroup::kSkew] = frames[f].skew;
        g.modes[MatrixGroup::kPersp] = frames[f].persp;
        g.decompose = frames[f].decompose;
        float4x4 m = Prism::translationMatrix(float(f), 0, 0);
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                m[r][c] = frames[f].basis[size_t(r * 3 + c)];
            }
        }
        index[f] = addWorld(w, m, addGroup(w, g));
    }

    Prism::TransformDecomposition first;  // of frame 1's matrix
    first.rotation = {0, 0, 0, 1};
    first.scale = {2, 3, 4, 0};
    first.skew = {0, 0, 1.0f / 3.0f, 0};
    first.translation = {1, 0, 0, 0};
    first.perspective = {0, 0, 0, 1};
    first.valid = 1;
    Prism::TransformDecomposition second;  // of frame 2's matrix
    second.rotation = {0, 0, 0, 1};
    second.scale = {3, 2, 5, 0};
    second.skew = {0.2f, 0, 0, 0};
    second.translation = {2, 0, 0, 0};
    second.perspective = {0, 0, 0, 1};
    second.valid = 1;

    Prism::TransformInterpolation expected[4];
    // Nothing to inherit yet: the first step (1, 0, 0) after none is not blended.
    expected[1].decompositions[1] = first;
    expected[1].currentSlot = 1;
    expected[1].lastTranslationDelta = {1, 0, 0, 0};
    expected[1].interpolatePosition = 0;
    expected[1].interpolateRotation = 1;
    expected[1].interpolateScale = 1;
    expected[1].interpolatePerspective = 1;
    expected[1].decompose = 1;
    // The same step again is blended; frame 1's decomposition becomes the previous one.
    expected[2].decompositions[0] = second;
    expected[2].decompositions[1] = first;
    expected[2].currentSlot = 0;
    expected[2].lastTranslationDelta = {1, 0, 0, 0};
    expected[2].interpolatePosition = 1;
    expected[2].interpolateRotation = 1;
    expected[2].interpolateSkew = 1;
    expected[2].decompose = 1;
    // Without decompositions the older slot is cleared over frame 1's.
    expected[3].decompositions[0] = second;
    expected[3].currentSlot = 1;
    expected[3].interpolatePosition = 1;
    expected[3].decompose = 0;

    for (uint32_t f = 0; f < 4; f++) {
        q.process(f);
        if (f == 0) continue;
        const Prism::WorkloadInterpolation& slot = q.slot(f);
        ASSERT_EQ(slot.worldTransforms.size(), index[f] + 1u) << f;
        expected[f].previousIndex = index[f - 1];
        expected[f].matched = 1;
        for (uint32_t i = 0; i < slot.worldTransforms.size(); i++) {
            expectRecord(slot.worldTransforms[i], i == index[f] ? expected[f] : Prism::TransformInterpolation(),
                         "frame " + std::to_string(f) + " world " + std::to_string(i));
        }
        std::vector<uint8_t> previousMatched(index[f - 1] + 1u, 0);
        previousMatched[index[f - 1]] = 1;
        EXPECT_EQ(std::vector<uint8_t>(slot.previousWorldMatched.begin(), slot.previousWorldMatched.end()),
                  previousMatched)
            << f;
    }
}

// A transform with an explicit id pairs by order only when its group asks for ORDER in both
// frames: both calls need the order flag.
TEST(Matching, OrderPairingNeedsTheOrderFlagOfBothCalls) {
    const struct {
        uint8_t previousOrder, currentOrder;
        bool matched;
    } rows[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
    for (const auto& row : rows) {
        MatchQueue q;
        uint32_t index[2] = {};
        for (uint32_t f = 0; f < 2; f++) {
            plantScene(q[f]);
            const uint8_t order = f == 0 ? row.previousOrder : row.currentOrder;
            index[f] = addWorld(q[f], Prism::translationMatrix(3, 0, 0), addGroup(q[f], matrixGroup(77, order)));
            addDraw(q[f], uint16_t(index[f]), uint16_t(index[f]));
        }
        q.process(0);
        q.process(1);
        const Prism::WorkloadInterpolation& slot = q.slot(1);
        SCOPED_TRACE(testing::Message() << "ORDER " << int(row.previousOrder) << " then " << int(row.currentOrder));
        ASSERT_LT(index[1], slot.worldTransforms.size());
        EXPECT_EQ(slot.worldTransforms[index[1]].matched, row.matched ? 1 : 0);
        if (row.matched) {
            EXPECT_EQ(slot.worldTransforms[index[1]].previousIndex, index[0]);
        }
    }
}

// A transform whose group index is past the group list counts as id 0 in the key: the call
// still pairs by order, the transform beside it pairs, and the one without a group does not,
// on either side.
TEST(Matching, OrderPairingPassesOverTransformsWithoutAGroup) {
    for (uint32_t damaged : {0u, 1u}) {
        MatchQueue q;
        uint32_t first[2] = {}, second[2] = {};
        for (uint32_t f = 0; f < 2; f++) {
            plantScene(q[f]);
            first[f] = addWorld(q[f], Prism::translationMatrix(1, 0, 0), addGroup(q[f], matrixGroup(kAuto)));
            second[f] = addWorld(q[f], Prism::translationMatrix(2, 0, 0), addGroup(q[f], matrixGroup(0)));
            addDraw(q[f], uint16_t(first[f]), uint16_t(second[f]));
        }
        q[damaged].worldMatrixGroupIndices[second[damaged]] = 77;
        q.process(0);
        q.process(1);
        const Prism::WorkloadInterpolation& slot = q.slot(1);
        SCOPED_TRACE(damaged == 0 ? "previous frame damaged" : "current frame damaged");
        EXPECT_EQ(slot.worldTransforms[first[1]].matched, 1);
        EXPECT_EQ(slot.worldTransforms[first[1]].previousIndex, first[0]);
        EXPECT_EQ(slot.worldTransforms[second[1]].matched, 0);
    }
}

TEST(Matching, TransformsOfCallsWithEqualKeysPairWithTheNearestUnmirroredCounterpart) {
    struct Case {
        const char* name;
        // The x of the first and second transforms in the previous and the current workload.
        float previousX[2], currentX[2];
        // The upper-left 3x3 of the previous second transform, none for a plain translation.
        std::optional<std::array<float, 9>> previousSecondBasis;
        std::optional<uint32_t> firstMatchedTo, secondMatchedTo;
        // The axis the "x" values move along (0, 1, 2).
        int axis = 0;
    };
    const Case cases[] = {
        {"swapped places", {10, 0}, {0.1f, 10.1f}, std::nullopt, 2u, 1u},
        // Distances along y and along z alone: each axis counts towards the length.
        {"swapped places along y", {20, 10}, {10.1f, 20.1f}, std::nullopt, 2u, 1u, 1},
        {"swapped places along z", {20, 10}, {10.1f, 20.1f}, std::nullopt, 2u, 1u, 2},
        // Equal orientations add 0 each, so a distance of 2e-8 still decides.
        {"nearer by 2e-8", {0, 2e-8f}, {2e-8f, 10}, std::nullopt, 2u, 1u},
        // The near counterpart of the first is mirrored, so that pair is invalid; the second
        // takes the other one first, being nearer to it, and the first is left without.
        {"near counterpart mirrored", {10, 0}, {0.1f, 10.1f}, std::array<float, 9>{-1, 0, 0, 0, 1, 0, 0, 0, 1},
         std::nullopt, 1u},
        // Mirrored with every row taking part in the determinant (-1).
        {"near counterpart mirrored and sheared", {10, 0}, {0.1f, 10.1f},
         std::array<float, 9>{-1, 0, 0, 1, 1, -3, 1, 0, 1}, std::nullopt, 1u},
        // Rows (1, 2, 0), (0, 1, 1), (0, 3, 1): 1 * (1 - 3) - 2 * (0 - 0) + 0 = -2, mirrored;
        // the third row's columns differ, so a determinant that read the wrong one (+4) shows.
        {"near counterpart mirrored through every column", {10, 0}, {0.1f, 10.1f},
         std::array<float, 9>{1, 2, 0, 0, 1, 1, 0, 3, 1}, std::nullopt, 1u},
        // Rows (1, 0, 1), (0, 1, 0), (2, 0, 1): 1 + 1 * (0 - 1 * 2) = -1, mirrored through the
        // last term alone.
        {"near counterpart mirrored through the last term", {10, 0}, {0.1f, 10.1f},
         std::array<float, 9>{1, 0, 1, 0, 1, 0, 2, 0, 1}, std::nullopt, 1u},
        // Rows (1, 1, 0), (0, 1, -2), (1, 0, 1): 1 - 1 * (0 - (-2) * 1) = -1, mirrored through the
        // second term's product of the middle row's last column and the last row's first.
        {"near counterpart mirrored through the second term", {10, 0}, {0.1f, 10.1f},
         std::array<float, 9>{1, 1, 0, 0, 1, -2, 1, 0, 1}, std::nullopt, 1u},
    };
    for (const Case& c : cases) {
        MatchQueue q;
        auto along = [&](float v) {
            return Prism::translationMatrix(c.axis == 0 ? v : 0, c.axis == 1 ? v : 0, c.axis == 2 ? v : 0);
        };
        auto plant = [&](Workload& w, float firstX, float secondX, const std::optional<std::array<float, 9>>& basis) {
            plantScene(w);
            const uint32_t group = addGroup(w, matrixGroup(kAuto));
            addWorld(w, along(firstX), group);
            float4x4 second = along(secondX);
            if (basis) {
                for (int r = 0; r < 3; r++) {
                    for (int col = 0; col < 3; col++) {
                        second[r][col] = (*basis)[size_t(r * 3 + col)];
                    }
                }
            }
            addWorld(w, second, group);
            addDraw(w, 1, 1);
            addDraw(w, 2, 2);
        };
        plant(q[0], c.previousX[0], c.previousX[1], c.previousSecondBasis);
        plant(q[1], c.currentX[0], c.currentX[1], std::nullopt);
        q.process(0);
        q.process(1);
        const auto& records = q.slot(1).worldTransforms;
        EXPECT_EQ(records[1].matched, c.firstMatchedTo.has_value()) << c.name;
        EXPECT_EQ(records[1].previousIndex, c.firstMatchedTo.value_or(0)) << c.name;
        EXPECT_EQ(records[2].matched, c.secondMatchedTo.has_value()) << c.name;
        EXPECT_EQ(records[2].previousIndex, c.secondMatchedTo.value_or(0)) << c.name;
    }
}

// The parts of a pair's score: the distance between the translations (the previous one
// moved on by the record's last step), one minus the cosine between each pair of basis rows,
// and the distance between the translations through each side's camera, divided by w.
TEST(Matching, WorldTransformPairScoreParts) {
    auto transform = [](std::array<float, 9> basis, float tx, float ty, float tz) {
        float4x4 m = Prism::translationMatrix(tx, ty, tz);
        for (int r = 0; r < 3; r++) {
            for (int c = 0; c < 3; c++) {
                m[r][c] = basis[size_t(r * 3 + c)];
            }
        }
        return m;
    };
    const float4x4 current = transform({2, 0, 0, 0, 1, 1, 0, -1, 1}, 1, 2, 3);
    const float4x4 previous = transform({3, 4, 0, -4, 3, 0, 0, 0, 2}, 0.5f, -1, 4);
    float4x4 currentViewProj = Prism::identityMatrix();
    currentViewProj[0][0] = 2;
    currentViewProj[1][1] = 3;
    currentViewProj[2][2] = 4;
    float4x4 previousViewProj = Prism::identityMatrix();
    previousViewProj[3][3] = 2;
    // Rows: 1 - 0.6, 1 - 3 / (5 sqrt 2), 1 - 1 / sqrt 2.
    const float kOrientation = 1.2686291501f;
    // Through the cameras: (2, 6, 12) against (0.5, -1, 4) / 2.
    const float kScreen = 12.0545634512f;

    Prism::WorldTransformScore s =
        Prism::scoreWorldTransformPair(current, currentViewProj, previous, previousViewProj, nullptr);
    EXPECT_TRUE(s.valid);
    EXPECT_NEAR(s.distance, 3.2015621187f, 1e-5f);  // |(0.5, 3, -1)|
    EXPECT_NEAR(s.orientation, kOrientation, 1e-5f);
    EXPECT_NEAR(s.screen, kScreen, 1e-5f);

    Prism::TransformInterpolation record;
    record.lastTranslationDelta = {0.25f, 0.5f, -1.0f, 0.0f};
    s = Prism::scoreWorldTransformPair(current, currentViewProj, previous, previousViewProj, &record);
    EXPECT_NEAR(s.distance, 2.5124689053f, 1e-5f);  // |(0.25, 2.5, 0)|
    EXPECT_NEAR(s.orientation, kOrientation, 1e-5f);
    EXPECT_NEAR(s.screen, kScreen, 1e-5f);

    // A camera that takes z into x as well: (1 x 2 + 3 x 1, 6, 12) against (0.25, -0.5, 2).
    float4x4 skewedViewProj = currentViewProj;
    skewedViewProj[2][0] = 1;
    s = Prism::scoreWorldTransformPair(current, skewedViewProj, previous, previousViewProj, nullptr);
    EXPECT_NEAR(s.screen, 12.8379320765f, 1e-5f);  // |(4.75, 6.5, 10)|

    // One side mirrored: no score; both mirrored: a score again.
    const float4x4 mirroredCurrent = transform({-2, 0, 0, 0, 1, 1, 0, -1, 1}, 1, 2, 3);
    const float4x4 mirroredPrevious = transform({-3, -4, 0, -4, 3, 0, 0, 0, 2}, 0.5f, -1, 4);
    s = Prism::scoreWorldTransformPair(current, currentViewProj, mirroredPrevious, previousViewProj, nullptr);
    EXPECT_FALSE(s.valid);
    EXPECT_EQ(s.distance, 0.0f);
    EXPECT_EQ(s.orientation, 0.0f);
    EXPECT_EQ(s.screen, 0.0f);
    s = Prism::scoreWorldTransformPair(mirroredCurrent, currentViewProj, previous, previousViewProj, nullptr);
    EXPECT_FALSE(s.valid);
    s = Prism::scoreWorldTransformPair(mirroredCurrent, currentViewProj, mirroredPrevious, previousViewProj, nullptr);
    EXPECT_TRUE(s.valid);
    EXPECT_NEAR(s.distance, 3.2015621187f, 1e-5f);
}

// Projections of the second type form their own groups and match the previous workload's.
TEST(Matching, SecondTypeProjectionsMatchAmongThemselves) {
    struct Case {
        uint32_t previousType, currentType;
        bool matched;
    };
    for (const Case& c : {Case{2, 2, true}, Case{1, 2, false}, Case{2, 1, false}}) {
        MatchQueue q;
        auto plant = [](Workload& w, uint32_t type) {
            const uint32_t camera =
                addCamera(w, Prism::identityMatrix(), perspectiveMatrix(), addGroup(w, matrixGroup(kAuto)));
            addPair(w);
            addProjection(w, type, camera);
            addWorld(w, Prism::translationMatrix(1, 0, 0), addGroup(w, matrixGroup(kAuto)));
            addDraw(w, 1, 1);
        };
        plant(q[0], c.previousType);
        plant(q[1], c.currentType);
        q.process(0);
        q.process(1);
        const Prism::WorkloadInterpolation& slot = q.slot(1);
        ASSERT_EQ(slot.worldTransforms.size(), 2u);
        EXPECT_EQ(slot.worldTransforms[1].matched, c.matched) << c.previousType << " " << c.currentType;
        EXPECT_EQ(slot.viewTransforms[1].matched, c.matched) << c.previousType << " " << c.currentType;
    }
}

// The id map: one entry per explicit id matched by id (its lowest index), none for automatic
// groups or groups matched by order, and the transforms whose id is 0 (or that have no group).
TEST(Matching, TransformIdMapListsEachIdOnceAndTheZeroIds) {
    Workload w;  // transform 0 is the workload's own, in an automatic group
    addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(kAuto)));  // 1
    addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(9)));      // 2
    addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(0)));      // 3
    addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(4)));      // 4
    addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(9)));      // 5
    addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(6, 1)));   // 6: paired by order
    addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(0)));      // 7
    addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(4)));      // 8
    w.worldTransforms.push_back(Prism::identityMatrix());  // 9: its group past the list, as if it had none
    w.worldMatrixGroupIndices.push_back(99);
    Prism::TransformIdMap map;
    map.entries = {{1, 1}};
    map.zeroIds = {5};
    Prism::buildTransformIdMap(w, map);
    EXPECT_EQ(map.entries, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 4}, {9, 2}}));
    EXPECT_EQ(map.zeroIds, (std::vector<uint32_t>{3, 7, 9}));
}

// Five calls with equal keys in one projection: each call's own transform range pairs, the
// fifth (draw index 4) as well as the first.
// 300 draws: call indices with every bit up to 256 set.
TEST(Matching, EveryDrawOfAProjectionPairsThroughItsOwnRange) {
    constexpr uint16_t kDraws = 300;
    MatchQueue q;
    auto plant = [](Workload& w, float offset) {
        plantScene(w);
        const uint32_t group = addGroup(w, matrixGroup(kAuto));
        for (uint16_t i = 0; i < kDraws; i++) {
            addWorld(w, Prism::translationMatrix(10.0f * float(i) + offset, 0, 0), group);
        }
        for (uint16_t i = 1; i <= kDraws; i++) {
            addDraw(w, i, i);
        }
    };
    plant(q[0], 0.0f);
    plant(q[1], 0.1f);
    q.process(0);
    q.process(1);
    const auto& records = q.slot(1).worldTransforms;
    ASSERT_EQ(records.size(), kDraws + 1u);
    for (uint32_t i = 1; i <= kDraws; i++) {
        EXPECT_EQ(records[i].matched, 1) << i;
        EXPECT_EQ(records[i].previousIndex, i) << i;
    }
}

TEST(Matching, DrawCallsPastTheGroupPositionFieldStayUnmatched) {
    // 1,025 projections under one camera form one group; the draw of the last one has no
    // position its entry can hold, so its world transform is not paired by order.
    MatchQueue q;
    for (uint32_t f = 0; f < 2; f++) {
        Workload& w = q[f];
        const uint32_t camera = addCamera(w, Prism::identityMatrix(), perspectiveMatrix(), 0);
        const uint32_t group = addGroup(w, matrixGroup(kAuto));
        addPair(w);
        for (uint32_t p = 0; p < 1025; p++) {
            addProjection(w, 1, camera);
            const uint32_t world = addWorld(w, Prism::translationMatrix(float(p), 0, 0), group);
            addDraw(w, uint16_t(world), uint16_t(world));
        }
    }
    q.process(0);
    q.process(1);
    ASSERT_EQ(q.currentState().groupsType1.size(), 1u);
    const Prism::WorkloadInterpolation& slot = q.slot(1);
    EXPECT_EQ(slot.worldTransforms[1].matched, 1);
    EXPECT_EQ(slot.worldTransforms[1024].matched, 1);
    EXPECT_EQ(slot.worldTransforms[1024].previousIndex, 1024u);
    EXPECT_EQ(slot.worldTransforms[1025].matched, 0);
}

TEST(Matching, VertexDeltasAreWrittenOnlyForRangesOfEqualLength) {
    struct Case {
        const char* name;
        uint8_t vert, tc;
        float wrap;
        std::vector<float> previousPositions, currentPositions;
        std::vector<float> previousTexcoords, currentTexcoords;
        std::vector<float> positionDeltas, texcoordDeltas;
    };
    const std::vector<float> p2 = {0, 0, 0, 1, 1, 1};
    const std::vector<float> p2moved = {1, 0, -2, 1, 3, 1};
    const std::vector<float> t2 = {70, 1, 10, 10};
    const std::vector<float> t2moved = {2, 3, 10, 12};
    const Case cases[] = {
        {"moved", 1, 0, 8092, p2, p2moved, t2, t2, {1, 0, -2, 0, 2, 0}, {0, 0, 0, 0}},
        {"unchanged", 1, 0, 8092, p2, p2, t2, t2, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
        {"unequal counts", 1, 1, 8092, {0, 0, 0}, p2moved, {0, 0}, t2moved, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
        {"no vertices", 1, 1, 8092, {}, {}, {}, {}, {}, {}},
        {"texcoords wrap", 0, 1, 64, p2, p2, t2, t2moved, {0, 0, 0, 0, 0, 0}, {-4, 2, 0, 2}},
        {"texcoords without wrap", 0, 1, 0, p2, p2, t2, t2moved, {0, 0, 0, 0, 0, 0}, {-68, 2, 0, 2}},
        // A change of exactly half the period is kept as it is, not wrapped to minus half.
        {"texcoords half a period apart", 0, 1, 64, p2, p2, t2, {102, 1, 10, 10}, {0, 0, 0, 0, 0, 0}, {32, 0, 0, 0}},
        {"texcoords while moving", 0, 2, 64, p2, p2moved, t2, t2moved, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
        {"texcoords standing", 1, 2, 64, p2, p2, t2, t2moved, {0, 0, 0, 0, 0, 0}, {-4, 2, 0, 2}},
    };
    for (const Case& c : cases) {
        MatchQueue q;
        auto plant = [&](Workload& w, const std::vector<float>& positions, const std::vector<float>& texcoords) {
            plantScene(w);
            MatrixGroup g = matrixGroup(10);
            g.modes[MatrixGroup::kVert] = c.vert;
            g.modes[MatrixGroup::kTc] = c.tc;
            addWorld(w, Prism::identityMatrix(), addGroup(w, g));
            addVertices(w, positions, texcoords);
            // A second transform after the range, so the range does not run to the end.
            addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(0)));
            addVertices(w, {9, 9, 9}, {});
            w.texcoordInterpolationParams[0] = w.texcoordInterpolationParams[1] = c.wrap;
        };
        plant(q[0], c.previousPositions, c.previousTexcoords);
        plant(q[1], c.currentPositions, c.currentTexcoords);
        q.process(0);
        q.process(1);
        ASSERT_EQ(q.slot(1).worldTransforms[1].matched, 1) << c.name;
        std::vector<float> positionDeltas = c.positionDeltas, texcoordDeltas = c.texcoordDeltas;
        positionDeltas.insert(positionDeltas.end(), 3, 0.0f);  // the other transform's vertex
        texcoordDeltas.insert(texcoordDeltas.end(), 2, 0.0f);
        EXPECT_EQ(q[1].velocities, positionDeltas) << c.name;
        EXPECT_EQ(q[1].texcoordVelocities, texcoordDeltas) << c.name;
    }
}

// A frame drawing one tile through a world transform whose group has the TILE mode.
void plantTileFrame(Workload& w, const Prism::interop::RDPTile& tile, uint8_t tileMode, uint64_t textureId) {
    plantScene(w);
    MatrixGroup g = matrixGroup(kAuto);
    g.modes[MatrixGroup::kTile] = tileMode;
    addWorld(w, Prism::identityMatrix(), addGroup(w, g));
    const uint32_t t = addTile(w, tile, textureId);
    addDraw(w, 1, 1, t, 1);
}

Prism::interop::RDPTile tileAt(float uls, int32_t masks, int32_t cms) {
    Prism::interop::RDPTile tile;
    tile.siz = 2;
    tile.stride = 64;
    tile.masks = masks;
    tile.maskt = masks;
    tile.cms = cms;
    tile.uls = uls;
    tile.lrs = uls + 124;
    tile.lrt = 124;
    return tile;
}

TEST(Matching, TileDeltasFollowTheWrapOfTheirMaskAndInheritTheirHistory) {
    struct Case {
        const char* name;
        int32_t masks, cms;
        float uls[3];
        float delta1, back1;  // after the second frame
        float delta2, back2;  // after the third
    };
    const Case cases[] = {
        {"steady", 16, 0, {0, 8, 16.3f}, 8, 8, 8, 8.3f},
        {"clamped axis never continues", 16, 2, {0, 8, 16.3f}, 8, 8, 8.3f, 8.3f},
        {"wraps at four times the mask", 16, 0, {48, 56, 0.25f}, 8, 56, 8, -7.75f},
        {"jump past twice the mask keeps the delta", 16, 0, {0, 8, 48}, 8, 8, 8, 40},
        {"mask 0 keeps the inherited delta", 0, 0, {0, 8, 16}, 0, 8, 0, 16},
    };
    for (const Case& c : cases) {
        MatchQueue q;
        for (uint32_t f = 0; f < 3; f++) {
            plantTileFrame(q[f], tileAt(c.uls[f], c.masks, c.cms), 1, 0);
        }
        q.process(0);
        EXPECT_FALSE(q.tileDeltasChanged);
        q.process(1);
        EXPECT_TRUE(q.tileDeltasChanged) << c.name;
        ASSERT_EQ(q.slot(1).tiles[0].matched, 1) << c.name;
        EXPECT_FLOAT_EQ(q.slot(1).tiles[0].delta[0], c.delta1) << c.name;
        EXPECT_FLOAT_EQ(q.slot(1).tiles[0].back[0], c.back1) << c.name;
        // The T axis and the lower-right T did not move.
        EXPECT_FLOAT_EQ(q.slot(1).tiles[0].back[1], 0.0f) << c.name;
        EXPECT_FLOAT_EQ(q.slot(1).tiles[0].back[3], 124.0f) << c.name;
        q.process(2);
        ASSERT_EQ(q.slot(2).tiles[0].matched, 1) << c.name;
        EXPECT_FLOAT_EQ(q.slot(2).tiles[0].delta[0], c.delta2) << c.name;
        EXPECT_FLOAT_EQ(q.slot(2).tiles[0].back[0], c.back2) << c.name;
    }
    // A tile that stays where it was is matched without raising the flag.
    MatchQueue still;
    plantTileFrame(still[0], tileAt(8, 16, 0), 1, 0);
    plantTileFrame(still[1], tileAt(8, 16, 0), 1, 0);
    still.process(0);
    still.process(1);
    ASSERT_EQ(still.slot(1).tiles[0].matched, 1);
    EXPECT_FALSE(still.tileDeltasChanged);
}

TEST(Matching, TilesPairOnlyWithTheSameLayoutAndTextureWhenAsked) {
    struct Case {
        const char* name;
        uint8_t tileMode;
        uint64_t previousTexture;
        int32_t previousFmt;
        float previousShift;
        bool matched;
        int previousTileMode = -1;  // the previous frame's TILE mode, when it differs
        int32_t previousSiz = 2, previousStride = 64;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        // Both calls need the tile flag, and both the same-texture flag for the texture check.
        {"tiles only before", 0, 1, 0, 1.0f, false, 1},
        {"tiles only now", 1, 1, 0, 1.0f, false, 0},
        {"same texture asked only now", 2, 2, 0, 1.0f, true, 1},
        {"same texture asked only before", 1, 2, 0, 1.0f, true, 2},
        {"any texture", 1, 2, 0, 1.0f, true},
        {"same texture asked, other texture", 2, 2, 0, 1.0f, false},
        {"same texture asked and found", 2, 1, 0, 1.0f, true},
        {"other format", 1, 1, 3, 1.0f, false},
        {"other texel size", 1, 1, 0, 1.0f, false, -1, 3, 64},
        {"other stride", 1, 1, 0, 1.0f, false, -1, 2, 32},
        {"unordered shift", 1, 1, 0, nan, false},
        {"tiles off", 0, 1, 0, 1.0f, false},
    };
    for (const Case& c : cases) {
        MatchQueue q;
        Prism::interop::RDPTile before = tileAt(4, 16, 0);
        before.fmt = c.previousFmt;
        before.shifts = c.previousShift;
        before.siz = c.previousSiz;
        before.stride = c.previousStride;
        plantTileFrame(q[0], before, c.previousTileMode < 0 ? c.tileMode : uint8_t(c.previousTileMode), c.previousTexture);
        plantTileFrame(q[1], tileAt(8, 16, 0), c.tileMode, 1);
        q.process(0);
        q.process(1);
        EXPECT_EQ(q.slot(1).tiles[0].matched, c.matched) << c.name;
        EXPECT_EQ(q.tileDeltasChanged, c.matched) << c.name;
    }
}

TEST(Matching, LookAtsPairThroughTheFirstVertexOfLitTextureGeneratingCalls) {
    // Both bits are needed, whatever other bits the mode has.
    const std::pair<uint32_t, bool> modes[] = {
        {kLightingTextureGen, true}, {0x00040000u, false}, {0x00020000u, false}, {kLightingTextureGen | 0x4u, true}};
    for (const auto& [geometryMode, lit] : modes) {
        MatchQueue q;
        auto plant = [&](Workload& w, float x) {
            plantScene(w);
            addLookAt(w, Prism::RSPLookAt{{0, 0, 1}, {0, 1, 0}});
            addLookAt(w, Prism::RSPLookAt{{x, 0.6f, 0}, {0, 0.8f, x}});
            addWorld(w, Prism::identityMatrix(), addGroup(w, matrixGroup(kAuto)));
            addVertices(w, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, (1 << 2) | 1);
            w.faceIndices = {0, 1, 2};
            addDraw(w, 1, 1, 0, 0, geometryMode, 0);
        };
        plant(q[0], 0.8f);
        plant(q[1], 0.5f);
        q.process(0);
        q.process(1);
        EXPECT_EQ(q.lookAtDeltasChanged, lit) << geometryMode;
        EXPECT_EQ(q.slot(1).lookAts[0].matched, 0);
        ASSERT_EQ(q.slot(1).lookAts[1].matched, lit);
        if (lit) {
            EXPECT_FLOAT_EQ(q.slot(1).lookAts[1].deltaX[0], 0.5f - 0.8f);
            EXPECT_FLOAT_EQ(q.slot(1).lookAts[1].deltaX[1], 0.0f);
            EXPECT_FLOAT_EQ(q.slot(1).lookAts[1].deltaY[2], 0.5f - 0.8f);
            EXPECT_EQ(q.slot(1).previousLookAtsMatched[1], 1);
        }
    }
}

}  // namespace
