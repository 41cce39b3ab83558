// Buffer upload threads: a background thread ("Prism Buffer") copies CPU arrays into the
// mapped upload buffers of buffer pairs while the owning thread records commands; the owner
// then records the copies from the upload buffers into the GPU buffers, with barriers.
//
// Per frame, on the owning thread: submit -> recordPreCopyBarriers -> recordCopies ->
// recordPostCopyBarriers -> (other recording) -> waitForCompletion -> execute -> wait.
// The source arrays must stay alive and unchanged from submit until waitForCompletion
// returns, and a pair's buffers must no longer be in use by the GPU when submit may
// replace them.
#pragma once

#include "prism/gpu/command_worker.h"
#include "rhi/rhi.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Prism {

// An upload buffer and a GPU buffer of the same size, with formatted views of the GPU
// buffer. Owned by whoever owns the uploaded data; it only grows.
struct BufferPair {
    std::unique_ptr<rhi::RenderBuffer> uploadBuffer;
    std::unique_ptr<rhi::RenderBuffer> gpuBuffer;
    std::vector<std::unique_ptr<rhi::RenderBufferFormattedView>> formattedViews;
    uint64_t allocatedSize = 0;

    BufferPair() = default;
    BufferPair(BufferPair&&) = default;
    // The views of the GPU buffer go before the buffer they read.
    BufferPair& operator=(BufferPair&& other) noexcept {
        if (this != &other) {
            formattedViews.clear();
            gpuBuffer = std::move(other.gpuBuffer);
            uploadBuffer = std::move(other.uploadBuffer);
            formattedViews = std::move(other.formattedViews);
            allocatedSize = other.allocatedSize;
        }
        return *this;
    }
};

struct BufferUploadThread {
    struct Upload {
        // Element 0 of the source array; null: nothing to upload.
        const void* data = nullptr;
        // Elements [begin, end) are copied; end is also the element count the GPU buffer holds.
        uint64_t begin = 0;
        uint64_t end = 0;
        uint64_t stride = 0;
        uint32_t bufferFlags = 0;
        // One formatted view of the GPU buffer per format, in this order.
        std::vector<rhi::RenderFormat> formats;
        BufferPair* pair = nullptr;

        bool isActive() const { return data != nullptr && begin < end; }
    };

    std::thread thread;
    std::atomic<bool> running{false};
    bool pending = false;
    std::mutex uploadMutex;
    std::mutex completionMutex;
    std::condition_variable uploadCondition;
    std::condition_variable completionCondition;
    rhi::RenderDevice* device = nullptr;
    std::vector<Upload> uploads;

    explicit BufferUploadThread(rhi::RenderDevice* device);
    // Stops and joins the thread, then frees the list.
    ~BufferUploadThread();
    BufferUploadThread(const BufferUploadThread&) = delete;
    BufferUploadThread& operator=(const BufferUploadThread&) = delete;

    // Replaces the list, (re)creates the pairs that need it on the worker's device and wakes
    // the thread. Waits for a copy phase in progress.
    void submit(CommandWorker* worker, const std::vector<Upload>& uploadList);
    void recordPreCopyBarriers(CommandWorker* worker);
    void recordCopies(CommandWorker* worker);
    void recordPostCopyBarriers(CommandWorker* worker);
    // Returns once the thread has copied the submitted list (at once when nothing is pending).
    void waitForCompletion();

    // Byte size a pair is created with for `required` bytes: 1.5 times, at least 256,
    // rounded up to a multiple of 256.
    static uint64_t allocationSize(uint64_t required);

private:
    void prepareBuffers(CommandWorker* worker, std::vector<Upload>& list);
    void threadLoop();
};

}  // namespace Prism
