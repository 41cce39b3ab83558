// The present queue carries finished pictures from the game side's screen update to the
// thread "Prism Present", which shows them in the window's swap chain. Records go round a
// ring of four with write, read and release cursors: the producer fills the record at the
// write cursor and publishes it; the thread takes records in order, retires without drawing
// every record that has a newer one queued behind it, keeps the swap chain sized to the
// window, publishes the display refresh rate, hands each surviving record to the present
// step, and publishes the id of the last record it handled. At most three records are in
// flight; a producer facing a full ring waits for a release and gives up once the queue
// stops.
//
// The window's queries and the present step are reached through the interfaces below, so
// the ring, the ids and the skips run the same whether or not a GPU draws the pictures.
#pragma once

#include "prism/common/timing.h"
#include "prism/frame/workload.h"
#include "prism/framebuffers/framebuffer_operations.h"
#include "prism/gpu/command_worker.h"
#include "prism/queues/present_inspector.h"
#include "prism/queues/shared_resources.h"
#include "rhi/rhi.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Prism {

struct ShaderLibrary;
class WorkloadQueue;
class PresentQueue;

// One picture to show.
struct Present {
    // The 14 VI registers in hardware order, as the screen update saw them.
    std::array<uint32_t, 14> vi = {};
    // The RDRAM bytes of the framebuffer at the VI origin, for pictures built from RDRAM.
    std::vector<uint8_t> rdramBytes;
    // Operations the screen update queued for this picture; each names its scratch texture
    // in `tileId`.
    std::vector<FramebufferOperation> framebufferOperations;
    uint32_t debuggerFramebufferAddress = 0;
    bool debuggerViewActive = false;
    // A re-submission of a record already released (the debugger is paused).
    bool repeat = false;
    uint64_t presentId = 0;
    uint64_t workloadId = 0;
};

// The window facts the present thread asks for.
class PresentWindow {
public:
    virtual ~PresentWindow() = default;
    // True when the window moved since the last call.
    virtual bool detectWindowMoved() = 0;
    // Reads the refresh rate of the window's display again.
    virtual void detectRefreshRate() = 0;
    // The last detected refresh rate in hertz.
    virtual uint32_t getRefreshRate() const = 0;
    // The window's client size (0 x 0 while minimised).
    virtual void clientSize(uint32_t& width, uint32_t& height) = 0;
};

// Draws and presents one record's picture; runs on the present thread with the queue's
// present mutex held. It publishes the record's id itself (`publishPresentedId`) and may
// clear `swapChainValid`.
class PresentStep {
public:
    virtual ~PresentStep() = default;
    virtual void processPresent(PresentQueue& queue, Present& present, bool& swapChainValid) = 0;
};

class PresentQueue {
public:
    static constexpr uint32_t kRingSize = 4;

    struct External {
        PresentWindow* window = nullptr;
        rhi::RenderDevice* device = nullptr;
        rhi::RenderSwapChain* swapChain = nullptr;
        CommandWorker* presentGraphics = nullptr;  // "Present Graphics"
        WorkloadQueue* workloadQueue = nullptr;
        SharedResources* sharedResources = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        uint32_t graphicsAPI = 4;
        // Null: records are handled without drawing (their ids are still published).
        PresentStep* presentStep = nullptr;
    };

    External external;
    std::array<Present, kRingSize> presents;
    uint32_t readCursor = 0;
    uint32_t writeCursor = 0;
    uint32_t releaseCursor = 0;
    std::mutex cursorMutex;
    // Wakes the thread when a record is published and producers when one is released.
    std::condition_variable cursorCondition;
    uint64_t presentedId = 0;
    std::mutex presentedIdMutex;
    std::condition_variable presentedIdCondition;
    std::unique_ptr<std::thread> thread;
    // Held by the thread for the whole handling of one record.
    std::mutex presentMutex;
    std::atomic<bool> running{false};
    std::recursive_mutex inspectorMutex;
    std::mutex framebufferOperationsMutex;
    Framebuffer rdramFramebuffer;
    ScratchTexturePool rdramTexturePool;
    ScratchTexturePool operationsTexturePool;
    // Debug switch: build every picture from RDRAM.
    std::atomic<bool> presentFromRDRAM{false};
    std::vector<std::unique_ptr<rhi::RenderFramebuffer>> swapChainFramebuffers;
    std::unique_ptr<rhi::RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> presentSemaphores;
    std::unique_ptr<PresentInspector> inspector;
    ProfilingTimer presentProfiler{120};
    // Failed swap-chain resizes in a row, after which no picture can be made: about a second
    // of presents on a window that has a size (a minimised one starts the count again).
    static constexpr uint32_t kFailedResizeLimit = 60;
    int64_t lastPresentTime = 0;
    bool presentWaitSupported = false;

    PresentQueue() = default;
    // Stops the queue, then frees the inspector and the GPU objects.
    ~PresentQueue();
    PresentQueue(const PresentQueue&) = delete;
    PresentQueue& operator=(const PresentQueue&) = delete;

    // Stops the thread (it finishes the record it holds) and joins it; every push and wait
    // in progress returns. The queue takes no records afterwards.
    void stop();
    // Starts "Prism Present". Throws std::system_error when the thread cannot start.
    void setup(const External& newExternal);

    // Publishes the record at the write cursor, which the caller filled. Waits while the
    // ring is full; false (nothing published) once the queue has stopped.
    bool pushPresent();
    // The caller rewrote the newest record as a repeat; the thread handles it again.
    void repeatNewestPresent();
    uint32_t newestIndex() const { return writeCursor == 0 ? kRingSize - 1 : writeCursor - 1; }
    Present& currentPresent() { return presents[writeCursor]; }
    // Returns once the thread is outside a record.
    void syncWithThread();
    // Waits until the record with `id` was handled, or the queue (or the caller, through
    // `callerRunning`) stops.
    void waitForPresentId(uint64_t id, const std::atomic<bool>* callerRunning = nullptr);
    // Wakes every waitForPresentId so it re-checks its stop flags.
    void wakePresentedIdWaiters();
    // Records `id` as handled and wakes its waiters.
    void publishPresentedId(uint64_t id);
    uint64_t lastPresentedId();
    bool isRunning() const { return running.load(); }
    // The swap chain of a window that has a size failed to resize kFailedResizeLimit times in
    // a row: nothing this queue presents can be shown. Stays true once set.
    bool noPictureCanBeMade() const { return pictureImpossible.load(); }

    // The workload queue is going away: the thread stops asking it for workload ids. Returns
    // once no call into it is in progress (its own stop has released them).
    void detachWorkloadQueue();

    // Hands the inspector over (null closes it); the previous one is shut down and freed.
    void setInspector(std::unique_ptr<PresentInspector> newInspector);

private:
    // Guards `external.workloadQueue` after setup and counts the thread's calls into it.
    std::mutex workloadQueueMutex;
    std::condition_variable workloadQueueIdle;
    uint32_t workloadQueueCalls = 0;
    // Present thread only.
    uint32_t failedResizes = 0;
    std::atomic<bool> pictureImpossible{false};

    void waitForWorkload(uint64_t workloadId);
    void presentThreadLoop();
    void swapChainUpkeep(bool& swapChainValid, uint32_t& lastSwapChainRate, bool displayTiming);
    // Counts a failed resize of a window that has a size; any other outcome starts the count again.
    void countFailedResize(bool resized);
    void consumePendingAcquisition();
};

}  // namespace Prism
