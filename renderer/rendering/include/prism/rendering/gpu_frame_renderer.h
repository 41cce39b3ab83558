// The workload thread's rendering of one displayed frame: the workloads the current frame
// matching lists (normally the one being processed) become GPU work on the "Workload
// Graphics" worker: the matching-driven uploads, the vertex pass, the framebuffers brought
// up to date from the workload's RDRAM snapshot, one render pass per framebuffer pair, the
// resolve into the interpolation target, and two timestamps. It waits for the GPU before it
// returns.
//
// It works with the queue's own helpers (framebuffer renderer, framebuffer-object cache,
// upload families, compute stages, query pool, scratch pool) and the shared resources'
// framebuffer and render-target stores, under the shared frame lock; recording and
// execution hold the queue's submission lock.
//
// Before the first record its warm-up draws with the ubershader's pipelines into targets of
// its own (UbershaderWarmUp), a step per call, so that the device builds their machine code
// before the game's first frame needs it.
#pragma once

#include "prism/fbrender/ubershader_warm_up.h"
#include "prism/queues/workload_queue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Prism {

class GpuFrameRenderer final : public WorkloadFrameRenderer {
public:
    GpuFrameRenderer() = default;

    void renderWorkloadFrame(WorkloadQueue& queue, const WorkloadFrame& frame) override;
    bool warmUp(WorkloadQueue& queue) override;
    void endWarmUp(WorkloadQueue& queue) override;

    // Frames rendered and render passes recorded so far.
    std::atomic<uint64_t> framesRendered{0};
    std::atomic<uint64_t> passesRecorded{0};
    // Warm-up steps drawn so far.
    std::atomic<uint32_t> warmUpSteps{0};

private:
    std::unique_ptr<UbershaderWarmUp> ubershaderWarmUp;
};

}  // namespace Prism
