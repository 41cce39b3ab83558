// The work queues without GPU work: one frame's hand-over from the game side through
// "Prism Workload" to "Prism Present" and back, and a producer running ahead of the
// present thread.
#include "prism/queues/present_queue.h"
#include "prism/queues/workload_queue.h"

#include <benchmark/benchmark.h>

namespace {

struct PublishingStep : Prism::PresentStep {
    void processPresent(Prism::PresentQueue& queue, Prism::Present& present, bool&) override {
        queue.publishPresentedId(present.presentId);
    }
};

// Workload k, then present k showing it; waits until the present thread handled it.
void BM_QueuesFrameRoundTrip(benchmark::State& state) {
    Prism::SharedResources shared;
    PublishingStep step;
    Prism::WorkloadQueue workloads;
    Prism::PresentQueue presents;
    Prism::WorkloadQueue::Resources resources;
    resources.presentQueue = &presents;
    resources.sharedResources = &shared;
    Prism::PresentQueue::External external;
    external.workloadQueue = &workloads;
    external.sharedResources = &shared;
    external.presentStep = &step;
    workloads.setup(resources);
    presents.setup(external);

    uint64_t id = 0;
    for (auto _ : state) {
        id++;
        Prism::Workload& workload = workloads.currentWorkload();
        workload.workloadId = id;
        workload.presentId = id - 1;
        workload.gameRate = 60;
        workloads.pushWorkload();
        Prism::Present& present = presents.currentPresent();
        present.presentId = id;
        present.workloadId = id;
        presents.pushPresent();
        presents.waitForPresentId(id);
    }
    state.SetItemsProcessed(int64_t(id));
}
BENCHMARK(BM_QueuesFrameRoundTrip)->UseRealTime();

// Presents pushed back to back: the thread retires every record that has a newer one queued.
void BM_PresentQueueProducerAhead(benchmark::State& state) {
    Prism::PresentQueue presents;
    Prism::PresentQueue::External external;
    presents.setup(external);
    uint64_t id = 0;
    for (auto _ : state) {
        presents.currentPresent().presentId = ++id;
        presents.pushPresent();
    }
    presents.waitForPresentId(id);
    state.SetItemsProcessed(int64_t(id));
}
BENCHMARK(BM_PresentQueueProducerAhead)->UseRealTime();

}  // namespace
