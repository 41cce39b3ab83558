// The interpolated uploads: before each picture of a workload, four families rebuild
// blended copies of four workload tables at the picture's frame weights and upload them
// into the GPU buffers the vertex and raster passes read, in place of the plain tables.
//
//   1 texture tiles      -> tile buffer
//   2 lookAt directions  -> lookAt buffer
//   3 world matrices     -> world, previous-world and inverse-transpose buffers
//   4 view, projection and view-projection matrices (aspect correction, free camera)
//                        -> view-projection buffer
//
// Everything runs on the workload thread. A family's upload thread reads the blended tables
// from submit until the framebuffer renderer has waited for it; they must not change before.
#pragma once

#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/command_worker.h"
#include "prism/interpolation/match_state.h"

#include <memory>
#include <vector>

namespace Prism {

// Indices of Workload::blendedViewProjLists and Workload::blendedWorldLists.
enum BlendedViewProjList : uint32_t {
    kViewAtCurrent, kProjectionAtCurrent, kViewProjAtCurrent, kViewAtPrevious, kProjectionAtPrevious,
    kViewProjAtPrevious
};
enum BlendedWorldList : uint32_t { kWorldAtCurrent, kWorldAtPrevious, kWorldInverseTransposes };

struct WorkloadUploadInputs {
    CommandWorker* worker = nullptr;
    const WorkloadRing* ring = nullptr;
    const WorkloadMatchState* matchState = nullptr;
    // Null when interpolation is off.
    const WorkloadMatchState* previousMatchState = nullptr;
    float curFrameWeight = 1.0f;
    float prevFrameWeight = 0.0f;
    // Target aspect ratio over the game's own (1 unless the picture is widened).
    float aspectScale = 1.0f;

    // The workload is blended: interpolation is on and the matching filled its slot.
    bool interpolated(uint32_t workloadIndex) const;
};

struct WorkloadUploadFamily {
    std::unique_ptr<BufferUploadThread> uploader;
    std::vector<BufferUploadThread::Upload> uploads;

    WorkloadUploadFamily() = default;
    WorkloadUploadFamily(const WorkloadUploadFamily&) = delete;
    WorkloadUploadFamily& operator=(const WorkloadUploadFamily&) = delete;

    // A new upload thread on the device, replacing the previous one.
    void create(rhi::RenderDevice* device);

protected:
    void addUpload(const void* data, uint64_t count, uint64_t stride, BufferPair* pair);
    void submitUploads(const WorkloadUploadInputs& inputs);
};

// Texture tiles: matched tiles move from their previous coordinates to the current ones.
struct WorkloadUploadFamily1 : WorkloadUploadFamily {
    void prepare(const WorkloadUploadInputs& inputs);
    void submit(const WorkloadUploadInputs& inputs);
};

// LookAt directions: current minus the change times (1 - weight).
struct WorkloadUploadFamily2 : WorkloadUploadFamily {
    void prepare(const WorkloadUploadInputs& inputs);
    void submit(const WorkloadUploadInputs& inputs);
};

// World matrices at both weights and the inverse transposes of the current-weight ones.
struct WorkloadUploadFamily3 : WorkloadUploadFamily {
    void prepare(const WorkloadUploadInputs& inputs);
    void submit(const WorkloadUploadInputs& inputs);
};

// View, projection and view-projection at both weights, with the aspect correction and the
// free camera applied per projection group.
struct WorkloadUploadFamily4 : WorkloadUploadFamily {
    void prepare(const WorkloadUploadInputs& inputs);
    void submit(const WorkloadUploadInputs& inputs);
};

// The four families as the workload queue owns them.
struct WorkloadUploadFamilies {
    WorkloadUploadFamily1 tiles;
    WorkloadUploadFamily2 lookAts;
    WorkloadUploadFamily3 world;
    WorkloadUploadFamily4 viewProj;

    void create(rhi::RenderDevice* device);
    // The uploads of one rendering of the workload thread. Prepares and submits, in this
    // order, the view-projection family when the picture is widened, the previous state was
    // matched or a free camera is on; the world family when the previous state was matched;
    // the tile and lookAt families when the matching changed their deltas. Appends the
    // upload threads of the families that ran to `ran`.
    void run(const WorkloadUploadInputs& inputs, bool tileDeltasChanged, bool lookAtDeltasChanged,
             std::vector<BufferUploadThread*>& ran);
};

// The aspect factor of a projection: 1 / aspectScale when its transform group's ASPECT mode
// is 2, or 0 (automatic) with no horizontal origin and an area that spans the pair's drawn
// width and is wider than tall; 1 otherwise.
float projectionAspectFactor(const Workload& workload, const FramebufferPair& pair, const Projection& projection,
                             float aspectScale);
// The quarter-pixel rectangle of a viewport at its clip ratios.
FixedPointRect viewportRect(const RSPViewport& viewport, const std::array<int16_t, 4>& clipRatios);

}  // namespace Prism
