// The workload queue carries finished frames from the game side, which fills the record at
// the write cursor and publishes it at the frame flush, to the thread "Prism Workload". The
// thread takes records in order, works out each frame's render parameters (resolution scale,
// aspect, target refresh rate) from the live configuration, matches the workload against the
// one before for interpolation, lists the framebuffers that may be shown, decides how many
// frames to make from the workload and with which blend weights, renders them, hands them to
// the present thread through the pacing records and publishes the id of the last workload
// whose first frame is done. "Prism Idle" keeps the GPU busy with a tiny dispatch while the
// configuration asks for it.
//
// Frame rendering is reached through WorkloadFrameRenderer, so the ring, ids and pacing run
// the same whether or not a GPU renders the frames. Waits end when the queue stops: a push
// into a full ring gives up (false), and every wait of the thread returns.
//
// Lock order in the workload thread: processingMutex -> the shared frame lock ->
// submissionMutex. ringMutex, idMutex, the shared main lock and the pacing lock are taken
// alone, except that the parameter step takes the pacing lock, the render-target lock or
// idleMutex inside the shared main lock.
#pragma once

#include "prism/common/elapsed_timer.h"
#include "prism/common/timing.h"
#include "prism/frame/workload.h"
#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/command_worker.h"
#include "prism/interpolation/match_state.h"
#include "prism/interpolation/upload_families.h"
#include "prism/queues/shared_resources.h"
#include "prism/targets/render_target_store.h"
#include "rhi/rhi.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Prism {

class FramebufferRenderer;
class PresentQueue;
class SpecializedShaderCache;
class TextureCache;
class WorkloadQueue;
struct RspProcessStage;
struct ShaderLibrary;
struct WorkloadComputeStage;

// How one workload is drawn, worked out from the configuration and the window.
struct WorkloadParams {
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    float originalAspect = 4.0f / 3.0f;
    float targetAspect = 4.0f / 3.0f;
    float aspectScale = 1.0f;
    float extendedAspectProportion = 0.0f;
    uint32_t targetRate = 0;
    bool postBlendNoise = false;
    bool postBlendNoiseNegative = false;
};

// The facts the parameters are worked out from.
struct WorkloadParamsInputs {
    uint32_t viWidth = 0;
    uint32_t viHeight = 0;
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    uint32_t displayRefreshRate = 0;
};

// The parameters for `config` (the emulator's dither options are not included).
WorkloadParams computeWorkloadParams(const RenderUserConfig& config, const WorkloadParamsInputs& inputs);

// How many frames one workload is shown as, and their blend weights, as game frames and
// display frames go by. Kept by the workload thread across workloads.
struct WorkloadPacing {
    uint64_t accumulatedTicks = 0;
    uint64_t consumedTicks = 0;
    uint32_t lastGameRate = 0;
    uint32_t lastTargetRate = 0;
    bool catchUp = false;

    struct Decision {
        uint32_t frameCount = 1;
        bool interpolating = false;
        float frameDelta = 1.0f / 30.0f;
    };

    // `canInterpolate`: the workload is no repeat and has a framebuffer to interpolate.
    Decision decide(uint32_t gameRate, uint32_t targetRate, bool canInterpolate);
    // (prior, frame) weights of the next frame while interpolating.
    void weights(uint32_t gameRate, uint32_t targetRate, float& priorWeight, float& frameWeight) const;
};

// Everything one displayed frame of a workload is rendered with.
struct WorkloadFrame {
    WorkloadMatchState* matchState = nullptr;
    WorkloadMatchState* previousMatchState = nullptr;
    const WorkloadParams* params = nullptr;
    Workload* workload = nullptr;
    uint32_t workloadIndex = 0;
    uint32_t frameIndex = 0;
    float frameWeight = 1.0f;
    float priorWeight = 0.0f;
    float frameDelta = 0.0f;
    RenderTargetKey interpolationKey;
    int32_t keyPairIndex = -1;
    // Null: the frame goes to the game's own targets (present index 0).
    RenderTarget* interpolationTarget = nullptr;
    uint32_t presentIndex = 0;
    bool matchingUploadsPending = false;
    bool tileUploadsNeeded = false;
    bool lookAtUploadsNeeded = false;
};

// Renders one displayed frame and waits for the GPU; runs on the workload thread.
class WorkloadFrameRenderer {
public:
    virtual ~WorkloadFrameRenderer() = default;
    virtual void renderWorkloadFrame(WorkloadQueue& queue, const WorkloadFrame& frame) = 0;
    // Before the first record, while none waits: one step of the work that readies the device
    // for the first frames (waiting for it); false once no step is left.
    virtual bool warmUp(WorkloadQueue&) { return false; }
    // No warm-up step comes any more: what the steps used may go.
    virtual void endWarmUp(WorkloadQueue&) {}
};

class WorkloadQueue {
public:
    static constexpr uint32_t kRingSize = 4;

    struct Resources {
        rhi::RenderDevice* device = nullptr;
        CommandWorker* worker = nullptr;  // "Workload Graphics"
        BufferUploadThread* uploadThreads[3] = {};
        PresentQueue* presentQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        SpecializedShaderCache* shaderCache = nullptr;
        TextureCache* textureCache = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        uint32_t graphicsAPI = 4;
        // Null: frames are counted and paced but nothing is rendered.
        WorkloadFrameRenderer* frameRenderer = nullptr;
        // Microseconds of the steady clock the frame budget is measured with; the
        // renderer's steady clock when empty.
        std::function<int64_t()> clockMicroseconds;
        // A thread (or memory) the system refused this queue's thread, with the error's text.
        // `doneWithout`: the warm-up, which then ends and the frames go on without it; else
        // the thread cannot go on, and stops the queue once this returns. Empty: the error
        // leaves the thread as it was.
        std::function<void(const std::string& what, bool doneWithout)> threadRefused;
    };

    Resources resources;
    std::array<std::unique_ptr<Workload>, kRingSize> workloads;
    // The records by ring index, as the frame matching addresses them.
    WorkloadRing ring;
    uint32_t readCursor = 0;
    uint32_t writeCursor = 0;
    uint32_t releasedCursor = kRingSize - 1;
    std::mutex ringMutex;
    // Wakes the thread when a record is published and producers when one is released.
    std::condition_variable ringCondition;
    uint64_t processedWorkloadId = 0;
    uint64_t seenPresentId = 0;
    std::mutex idMutex;
    std::condition_variable idCondition;
    std::unique_ptr<std::thread> workloadThread;
    std::unique_ptr<std::thread> idleThread;
    bool idleActive = false;
    std::mutex idleMutex;
    std::condition_variable idleCondition;
    std::mutex submissionMutex;
    std::mutex processingMutex;
    std::atomic<bool> running{false};
    std::atomic<bool> debugToggle{false};
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};
    // Idle dispatches submitted so far, and the pacing waits that had to block (the present
    // thread had not shown the frames yet).
    std::atomic<uint64_t> idleDispatchCount{0};
    std::atomic<uint64_t> pacingWaitCount{0};
    // Frames whose drawing ended at a resource the device refused.
    std::atomic<uint64_t> droppedFrameCount{0};

    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<FramebufferObjectCache> framebufferObjectCache;
    WorkloadUploadFamilies uploadFamilies;
    std::unique_ptr<RspProcessStage> rspProcessStage;
    std::unique_ptr<WorkloadComputeStage> workloadComputeStage;
    std::unique_ptr<RenderTarget> sharedDepthTarget;
    std::unique_ptr<rhi::RenderQueryPool> queryPool;
    ScratchTexturePool scratchTexturePool;
    ProfilingTimer rendererCPUTimer{120};
    ProfilingTimer rendererGPUTimer{120};
    ProfilingTimer matchingTimer{120};
    ProfilingTimer workloadTimer{120};
    std::array<WorkloadMatchState, 2> matchStates;
    uint32_t previousMatching = 1;
    uint32_t currentMatching = 0;

    WorkloadQueue();
    // Stops the queue, then frees the GPU helpers and the records.
    ~WorkloadQueue();
    WorkloadQueue(const WorkloadQueue&) = delete;
    WorkloadQueue& operator=(const WorkloadQueue&) = delete;

    // Stops both threads (the workload thread finishes the record it holds) and joins them;
    // every push and wait in progress returns. The queue takes no records afterwards. The
    // workload and present queues are stopped from one thread (either first).
    void stop();
    // Builds the GPU helpers on the resources' worker (none without one) and starts
    // "Prism Workload", then "Prism Idle". Throws std::system_error when a thread cannot
    // start.
    void setup(const Resources& newResources);

    // Publishes the record at the write cursor. Waits while the ring is full; false (nothing
    // published) once the queue has stopped.
    bool pushWorkload();
    // The thread processes the newest record again (the caller marked it a repeat).
    void repeatNewestWorkload();
    uint32_t newestIndex() const { return writeCursor == 0 ? kRingSize - 1 : writeCursor - 1; }
    Workload& currentWorkload() { return *workloads[writeCursor]; }
    // Returns once the thread is outside a record and outside a warm-up step; no warm-up step
    // starts afterwards.
    void syncWithThread();
    // The game's frames have begun: no further warm-up step starts (one in progress ends
    // first). Never blocks.
    void stopWarmUp() { warmUpWanted.store(false); }
    // Waits until the workload `id` has its first frame done, or the queue (or the caller,
    // through `callerRunning`) stops.
    void waitForWorkloadId(uint64_t id, const std::atomic<bool>* callerRunning = nullptr);
    // Wakes every waitForWorkloadId so it re-checks its stop flags.
    void wakeProcessedIdWaiters();
    // Only the tests call this: to wait for a given workload.
    uint64_t lastProcessedId();
    // The present queue is going away: the thread stops asking it for present ids. Returns
    // once no call into it is in progress (its own stop has released them).
    void detachPresentQueue();
    // Drops the framebuffer objects, the shared depth target and the renderer's dummy
    // targets; both queues are idle.
    void releaseTargets();
    bool isRunning() const { return running.load(); }

private:
    struct ThreadState {
        WorkloadParams params;
        WorkloadPacing pacing;
    };

    // Guards `resources.presentQueue` after setup and counts the thread's calls into it.
    std::mutex presentQueueMutex;
    std::condition_variable presentQueueIdle;
    uint32_t presentQueueCalls = 0;

    // The frame renderer's warm-up may still run: until the first record is taken or a sync
    // closes it. Under processingMutex.
    bool warmUpOpen = false;
    std::atomic<bool> warmUpWanted{true};

    void waitForPresent(uint64_t presentId);
    // The thread's loop: warm-up steps, then records until the queue stops.
    void processRecords();
    // One warm-up step under processingMutex; false (and the warm-up ended) when none is left.
    bool warmUpStep();
    // Whether the present thread has handled a record (true without a present queue).
    bool firstPictureShown();
    void closeWarmUp();
    void workloadThreadLoop();
    void idleThreadLoop();
    // The time since a workload, or one of its frames, began: the renderer's elapsed timer,
    // or the resources' clock when one is set.
    struct Stopwatch {
        ElapsedTimer timer;
        int64_t clockStart = 0;
    };
    Stopwatch startStopwatch() const;
    int64_t elapsedMicros(const Stopwatch& stopwatch) const;
    void processWorkload(uint32_t index, ThreadState& state, const Stopwatch& workloadTime);
    // Renders one frame; false (said on one line) when a create the frame needed was refused.
    bool renderFrameOrDrop(const WorkloadFrame& frame);
    // A workload whose processing a refused create ended outside its frames: said, and done.
    void dropRefusedWorkload(const Workload& workload, const char* refusal);
    // Ends, runs and waits for a recording of the worker that a refusal left open.
    void finishOpenRecording();
    void updateParams(Workload& workload, ThreadState& state);
    // Waits on the pacing condition until `ready` answers true or the queue stops; true
    // when it had to block.
    template <typename Predicate>
    bool waitForPacing(Predicate ready);
};

}  // namespace Prism
