// Frame interpolation's matching of a fight-sized workload against its predecessor: 100 model
// parts (two fighters of 35 parts matched by their place in draw calls, 30 arena parts by
// explicit id), each with 32 moving vertices and one scrolling tile, under one perspective
// and one orthographic projection. Times one prepare and match per game frame.
#include "prism/interpolation/match_state.h"
#include "testkit/match_queue.h"
#include "testkit/workload_planting.h"

#include <benchmark/benchmark.h>

namespace {

using Prism::MatrixGroup;

// Plants two versions of one scene, a step of 1 apart, and times the matcher as it goes back and
// forth between them. plantFightFrame adds camera, groups, transforms, vertices, tiles and draws
// in the same order for both frames, so a part has the same place in each. Since the two slots
// alternate, each pass compares a frame with the other one, and no planting is timed.
constexpr uint32_t kFighterParts = 70;
constexpr uint32_t kArenaParts = 30;
constexpr uint32_t kVertices = 32;

void plantFightFrame(Prism::Workload& w, float step) {
    using namespace prism_test;
    plantFrame(w);
    const uint32_t camera = addCamera(w, Prism::translationMatrix(step, 0, -200), perspectiveMatrix(),
                                      addGroup(w, matrixGroup(0xFFFFFFFF)));
    addPair(w);
    addProjection(w, 1, camera);
    MatrixGroup fighter = matrixGroup(0xFFFFFFFF);
    fighter.modes[MatrixGroup::kPos] = fighter.modes[MatrixGroup::kRot] = 2;
    fighter.modes[MatrixGroup::kVert] = 1;
    fighter.modes[MatrixGroup::kTile] = 1;
    // Fighter parts share this one group, so its id cannot tell them apart. Arena parts each add
    // their own, with ids 1070 to 1099.
    const uint32_t fighterGroup = addGroup(w, fighter);
    std::vector<float> positions(3 * kVertices), texcoords(2 * kVertices);
    for (uint32_t part = 0; part < kFighterParts + kArenaParts; part++) {
        const bool arena = part >= kFighterParts;
        MatrixGroup g = matrixGroup(arena ? 1000 + part : 0xFFFFFFFF);
        const uint32_t groupIndex = arena ? addGroup(w, g) : fighterGroup;
        const uint32_t world =
            addWorld(w, Prism::translationMatrix(float(part) + step, float(part % 7), float(part % 5)), groupIndex);
        for (uint32_t v = 0; v < kVertices; v++) {
            // Fighter vertices shift with `step`; arena vertices are equal in both frames, and
            // there the motion comes from the world transform.
            positions[3 * v] = float(v) + (arena ? 0.0f : step);
            positions[3 * v + 1] = float(part);
            positions[3 * v + 2] = float(v % 3);
            texcoords[2 * v] = float(v);
            texcoords[2 * v + 1] = float(part);
        }
        addVertices(w, positions, texcoords);
        Prism::interop::RDPTile tile;
        tile.masks = tile.maskt = 32;
        tile.uls = float(part) + step;
        const uint32_t t = addTile(w, tile, part);
        // Part 70, the first arena part, opens the second projection before its draw is added, so
        // it and later parts fall under it.
        if (part == kFighterParts) {
            addProjection(w, 2, camera);
        }
        // Counts cycle through 30 to 33, so neighbouring draws differ in size.
        addDraw(w, uint16_t(world), uint16_t(world), t, 1).drawCall.triangleCount = 30 + part % 4;
    }
}

void BM_MatchFightWorkload(benchmark::State& state) {
    prism_test::MatchQueue q;
    plantFightFrame(q[0], 0.0f);
    plantFightFrame(q[1], 1.0f);
    uint32_t next = 0;
    // Run once untimed, so the first timed pass already has a processed predecessor.
    q.process(next++ & 1);
    for (auto _ : state) {
        q.process(next++ & 1);
    }
    uint32_t matched = 0;
    // `next` has moved on, so next - 1 names the slot processed last. The count shows whether
    // matching really succeeded.
    for (const Prism::TransformInterpolation& record : q.slot((next - 1) & 1).worldTransforms) {
        matched += record.matched;
    }
    state.counters["worldMatched"] = double(matched);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatchFightWorkload)->Unit(benchmark::kMicrosecond);

}  // namespace
