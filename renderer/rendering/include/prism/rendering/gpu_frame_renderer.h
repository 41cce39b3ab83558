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
#pragma once

#include "prism/queues/workload_queue.h"

#include <atomic>
#include <cstdint>

namespace Prism {

class GpuFrameRenderer final : public WorkloadFrameRenderer {
public:
    GpuFrameRenderer() = default;

    void renderWorkloadFrame(WorkloadQueue& queue, const WorkloadFrame& frame) override;

    // Frames rendered and render passes recorded so far.
    std::atomic<uint64_t> framesRendered{0};
    std::atomic<uint64_t> passesRecorded{0};
};

}  // namespace Prism
