// Workloads whose indices point past their lists (as a damaged display list can leave them):
// the matching and the uploads skip what they cannot follow and match the rest.
#include "prism/interpolation/upload_families.h"
#include "testkit/match_queue.h"
#include "testkit/workload_planting.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

namespace {

using Prism::MatrixGroup;
using Prism::Workload;
using namespace prism_test;

// A group with this id is left out of matching by id, so its transform can pair only through the
// order of the draw calls.
constexpr uint32_t kAuto = 0xFFFFFFFF;

// Two world transforms (one by id with vertex deltas, one by position), a tile and a lookAt
// drawn by one lit, texture-generating call under one camera.
void plantFrame2(Workload& w, float step) {
    addCamera(w, Prism::translationMatrix(step, 0, 0), perspectiveMatrix(), addGroup(w, matrixGroup(kAuto)));
    addPair(w);
    // Type 1 under camera 1: a workload starts with a view and a world transform of its own at
    // index 0, so the planted camera is 1 and the planted world transforms are 1 and 2.
    addProjection(w, 1, 1);
    MatrixGroup byId = matrixGroup(4);
    byId.modes[MatrixGroup::kVert] = 1;
    byId.modes[MatrixGroup::kTc] = 1;
    addWorld(w, Prism::translationMatrix(0, step, 0), addGroup(w, byId));
    // Two vertices, of which only the z of the first moves with the step. The last argument is the
    // vertices' lookAt index: the list index sits above the two low bits, so (1 << 2) | 1 selects
    // lookAt 1, the one that moves.
    addVertices(w, {0, 0, step, 1, 1, 1}, {step, 0, 1, 1}, (1 << 2) | 1);
    MatrixGroup byPosition = matrixGroup(kAuto);
    byPosition.modes[MatrixGroup::kTile] = 1;
    addWorld(w, Prism::translationMatrix(step, step, 0), addGroup(w, byPosition));
    addVertices(w, {2, 2, 2}, {}, (1 << 2) | 1);
    w.faceIndices = {0, 1, 2};
    Prism::interop::RDPTile tile;
    tile.masks = 32;
    tile.uls = 4.0f * step;
    addTile(w, tile);
    addLookAt(w, Prism::RSPLookAt{{0, 0, 1}, {0, 1, 0}});
    addLookAt(w, Prism::RSPLookAt{{step, 0, 1}, {0, 1, 0}});
    // The call covers world transform 2 only. Transform 1 belongs to no call, so it keeps matching
    // by id in the cases where the call pairs with nothing.
    addDraw(w, 2, 2, 0, 1, 0x00020000 | 0x00040000, 0);
}

// Needs a planted frame: the pair, projection and call are indexed without a check.
Prism::ProjectionDrawCall& firstDraw(Workload& w) { return w.framebufferPairs[0].projections[0].drawCalls[0]; }

TEST(MatchingBadInput, IndicesPastTheirListsAreSkippedAndTheRestMatches) {
    struct Case {
        const char* name;
        std::function<void(Workload&)> damage;
        // The expected outcome for each planted item, in the order in which the loop below checks
        // them.
        bool worldById, worldByPosition, tile, lookAt, positionDeltas;
    };
    const Case cases[] = {
        {"intact", [](Workload&) {}, true, true, true, true, true},
        {"face index past the list", [](Workload& w) { firstDraw(w).faceStart = 99; }, true, true, true, false, true},
        {"vertex past the list", [](Workload& w) { w.faceIndices[0] = 1000; }, true, true, true, false, true},
        {"lookAt past the list", [](Workload& w) { w.lookAtIndices[0] = (50 << 2) | 1; }, true, true, true, false,
         true},
        {"tiles past the list", [](Workload& w) { firstDraw(w).drawCall.tileStart = 7; }, true, true, false, true,
         true},
        {"tile range wrapping around", [](Workload& w) { firstDraw(w).drawCall.tileStart = 0xFFFFFFFF;
                                                         // In 32 bits, 0xFFFFFFFF + 2 wraps to 1, which looks
                                                         // like a valid end for a list of one tile. A check
                                                         // of the end alone would let this range through.
                                                         firstDraw(w).drawCall.tileCount = 2; },
         true, true, false, true, true},
        {"vertex range past the vertices", [](Workload& w) { w.worldFirstVertices[1] = 500; }, true, true, true, true,
         false},
        // The call's key changes with its transform range: nothing of it pairs.
        {"world transforms past the list", [](Workload& w) { firstDraw(w).drawCall.maxWorldIndex = 40; }, true,
         false, false, false, true},
        {"transform group past the list", [](Workload& w) { w.worldMatrixGroupIndices[1] = 77; }, false, true, true,
         true, false},
        // The last transform has no group entry: it never matches and the call's key changes.
        {"fewer transform groups than transforms", [](Workload& w) { w.worldMatrixGroupIndices.pop_back(); }, true,
         false, false, false, true},
        {"camera past the list", [](Workload& w) { w.framebufferPairs[0].projections[0].transformIndex = 9; }, true,
         false, false, false, true},
        {"view group past the list", [](Workload& w) { w.viewProjMatrixGroupIndices[1] = 1234; }, true, true, true,
         true, true},
    };
    for (const Case& c : cases) {
        MatchQueue q;
        plantFrame2(q[0], 1.0f);
        plantFrame2(q[1], 2.0f);
        // Only the current frame is damaged, and before either frame is processed, so the previous
        // frame still offers a counterpart for everything.
        c.damage(q[1]);
        q.process(0);
        q.process(1);
        const Prism::WorkloadInterpolation& slot = q.slot(1);
        EXPECT_EQ(slot.worldTransforms[1].matched, c.worldById) << c.name;
        EXPECT_EQ(slot.worldTransforms[2].matched, c.worldByPosition) << c.name;
        EXPECT_EQ(slot.tiles[0].matched, c.tile) << c.name;
        EXPECT_EQ(slot.lookAts[1].matched, c.lookAt) << c.name;
        // Component 2 is the z of vertex 0, which goes from 1 to 2. The delta is 1 when the range
        // can be followed and 0 when it is skipped or its transform finds no match.
        EXPECT_EQ(q[1].velocities[2], c.positionDeltas ? 1.0f : 0.0f) << c.name;
    }
}

// A bounded seeded run of damaged index fields and values: nothing reads outside its list.
TEST(MatchingBadInput, SeededDamageNeverReadsOutsideTheLists) {
    // The fixed seed and the plain remainder below repeat the same draws in each run; adding or
    // reordering a draw changes all later rounds.
    std::mt19937 random(0x1F2E3D4C);
    // NaN makes ordered comparisons false, infinities can subtract to NaN, and 1e30 overflows a
    // float to infinity when squared.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 0.0f, 1e30f, -1e-30f};
    // Gives 0 to bound - 1; the bound must not be 0.
    auto any = [&](uint32_t bound) { return uint32_t(random() % bound); };
    // Mixes small values that may still be in range, values around the 16-bit limit, values just
    // below the 32-bit wrap and arbitrary ones. Fields cast to uint16_t keep the low half, so
    // 65537 becomes 1.
    auto wild = [&]() -> uint32_t {
        switch (any(4)) {
        case 0: return any(8);
        case 1: return any(70000);
        case 2: return 0xFFFFFFFF - any(4);
        default: return random();
        }
    };
    for (int round = 0; round < 400; round++) {
        MatchQueue q;
        for (uint32_t f = 0; f < 3; f++) {
            plantFrame2(q[f], float(f + 1));
        }
        // Frame 0 stays intact. Damage in frame 1 is met twice, first as the current frame and
        // then as the previous one; damage in frame 2 only as the current one.
        Workload& w = q[1 + any(2)];
        for (int change = 0, changes = 1 + any(4); change < changes; change++) {
            Prism::FramebufferPair& pair = w.framebufferPairs[0];
            Prism::ProjectionDrawCall& draw = firstDraw(w);
            // The bounds used to pick an element follow the planted sizes: three faces, vertices
            // and world transforms, two views, nine position floats. They must change along with
            // plantFrame2, or the test itself would index outside a list.
            switch (any(16)) {
            case 0: pair.projections[0].transformIndex = wild(); break;
            case 1: draw.drawCall.minWorldIndex = uint16_t(wild()); break;
            case 2: draw.drawCall.maxWorldIndex = uint16_t(wild()); break;
            case 3: draw.drawCall.tileStart = wild(); break;
            case 4: draw.drawCall.tileCount = any(5); break;
            case 5: draw.faceStart = wild(); break;
            case 6: w.faceIndices[any(3)] = wild(); break;
            case 7: w.lookAtIndices[any(3)] = uint16_t(wild()); break;
            case 8: w.worldFirstVertices[any(3)] = wild(); break;
            case 9: w.worldMatrixGroupIndices[any(3)] = wild(); break;
            case 10: w.viewProjMatrixGroupIndices[any(2)] = wild(); break;
            case 11: w.worldTransforms[any(3)][any(4)][any(4)] = specials[any(6)]; break;
            case 12: w.viewTransforms[any(2)][any(4)][any(4)] = specials[any(6)]; break;
            case 13: w.rdpTiles[0].uls = specials[any(6)]; break;
            case 14: w.positions[any(9)] = specials[any(6)]; break;
            default: w.texcoordInterpolationParams[any(2)] = specials[any(6)]; break;
            }
        }
        for (uint32_t f = 0; f < 3; f++) {
            q.process(f);
        }
        // The inputs point into the queue, so it has to outlive the prepare and submit calls.
        // After the loop above, the current state is that of frame 2.
        Prism::WorkloadUploadInputs in;
        in.ring = &q.ring;
        in.matchState = &q.currentState();
        in.previousMatchState = &q.previousState();
        in.curFrameWeight = 0.5f;
        in.aspectScale = 2.0f;
        Prism::WorkloadUploadFamily1 tiles;
        Prism::WorkloadUploadFamily2 lookAts;
        Prism::WorkloadUploadFamily3 world;
        Prism::WorkloadUploadFamily4 views;
        tiles.prepare(in);
        lookAts.prepare(in);
        world.prepare(in);
        views.prepare(in);
        views.submit(in);
        // Whatever was damaged, the views still make exactly one upload. The other three families
        // are only prepared, with no result compared. A failure ends the test, and the round
        // number tells where in the seeded sequence it happened.
        ASSERT_EQ(views.uploads.size(), 1u) << "round " << round;
    }
}

}  // namespace
