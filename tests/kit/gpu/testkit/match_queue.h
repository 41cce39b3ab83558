// A ring of four planted workloads and the two alternating match states, processed the way
// the workload thread processes them.
#pragma once

#include "prism/interpolation/match_state.h"
#include "testkit/workload_planting.h"

#include <array>
#include <memory>
#include <utility>

namespace prism_test {

struct MatchQueue {
    std::array<std::unique_ptr<Prism::Workload>, 4> workloads;
    Prism::WorkloadRing ring;
    Prism::WorkloadMatchState states[2];
    uint32_t current = 0;
    uint32_t previous = 1;
    bool uploadsQueued = false;
    bool tileDeltasChanged = false;
    bool lookAtDeltasChanged = false;

    MatchQueue() {
        for (uint32_t i = 0; i < 4; i++) {
            workloads[i] = std::make_unique<Prism::Workload>();
            plantFrame(*workloads[i]);
            ring.workloads[i] = workloads[i].get();
        }
    }

    Prism::Workload& operator[](uint32_t i) { return *workloads[i]; }
    Prism::WorkloadMatchState& currentState() { return states[current]; }
    Prism::WorkloadMatchState& previousState() { return states[previous]; }
    Prism::WorkloadInterpolation& slot(uint32_t i) { return states[current].slots[i]; }

    // Makes the other state current, prepares it for workload i and matches it: the queue's
    // way with a new workload (a repeated one may keep its state; the workload queue's own
    // tests cover that).
    Prism::WorkloadMatchState& process(uint32_t i, bool matching = true) {
        std::swap(current, previous);
        states[current].prepare(ring, &i, 1);
        uploadsQueued = tileDeltasChanged = lookAtDeltasChanged = false;
        if (matching) {
            states[current].match(nullptr, ring, states[previous], nullptr, uploadsQueued, tileDeltasChanged,
                                  lookAtDeltasChanged);
        }
        return states[current];
    }
};

}  // namespace prism_test
