/*
 * Splits each upload between two threads that meet at the upload buffers: the background thread
 * fills mapped memory while the owner records the buffer-to-buffer copies and their barriers. Both
 * walk the same list, which submit replaces under uploadMutex. The pending flag is the handshake:
 * submit raises it, the thread lowers it after its pass, and waitForCompletion sleeps until it is
 * down. A recorded copy reads its upload buffer only when the list executes, which is why
 * recording can overlap the filling.
 */
#include "prism/gpu/buffer_upload.h"

#include "prism/gpu/thread_utils.h"

#include <cstring>
#include <system_error>

namespace Prism {

namespace {

// Barrier lists reused by every recording of the calling thread.
thread_local std::vector<rhi::RenderBufferBarrier> t_bufferBarriers;

}  // namespace

BufferUploadThread::BufferUploadThread(rhi::RenderDevice* device) : device(device) {
    // Set before the thread starts, since threadLoop tests it on entry and would return at once.
    running = true;
    try {
        thread = std::thread(&BufferUploadThread::threadLoop, this);
    } catch (const std::system_error& e) {
        // Named, as the renderer's refused threads are said with the limits.
        throw std::system_error(e.code(), "a buffer upload thread cannot start");
    }
}

BufferUploadThread::~BufferUploadThread() {
    {
        // Under the lock the change cannot fall between the thread's test of its wait condition
        // and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(uploadMutex);
        running = false;
    }
    uploadCondition.notify_all();
    if (thread.joinable()) {
        // The thread may still be copying from the list, so it is joined before the list is
        // cleared.
        thread.join();
    }
    uploads.clear();
}

uint64_t BufferUploadThread::allocationSize(uint64_t required) {
    // For example, 1000 bytes become 1500 and then 1536, while 100 become 150 and then 256. Zero
    // bytes also give 256, so an empty upload still gets a real buffer.
    uint64_t size = 3 * required / 2;
    if (size <= 256) {
        size = 256;
    }
    return (size + 255) / 256 * 256;
}

void BufferUploadThread::prepareBuffers(CommandWorker* worker, std::vector<Upload>& list) {
    for (Upload& upload : list) {
        BufferPair* pair = upload.pair;
        // Sized by end, not by end - begin, because elements keep their array offsets in both
        // buffers.
        const uint64_t required = upload.stride * upload.end;
        const bool missing = pair->gpuBuffer == nullptr;
        // A missing pair is created even for an inactive upload; an existing one is replaced only
        // when an active upload outgrows it.
        if (!missing && !(upload.isActive() && pair->allocatedSize < required)) {
            continue;
        }
        // All of the pair is made before any of it is replaced: a create the device refuses
        // (it throws) leaves the pair as it was, its size and its buffers agreeing.
        const uint64_t size = allocationSize(required);
        std::unique_ptr<rhi::RenderBuffer> uploadBuffer =
            worker->device->createBuffer({size, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
        std::unique_ptr<rhi::RenderBuffer> gpuBuffer =
            worker->device->createBuffer({size, rhi::RenderHeapType::DEFAULT, upload.bufferFlags, false});
        std::vector<std::unique_ptr<rhi::RenderBufferFormattedView>> views;
        for (rhi::RenderFormat format : upload.formats) {
            views.push_back(gpuBuffer->createBufferFormattedView(format));
        }
        // The old views are destroyed here, while the GPU buffer they refer to still exists.
        pair->formattedViews = std::move(views);
        pair->gpuBuffer = std::move(gpuBuffer);
        pair->uploadBuffer = std::move(uploadBuffer);
        pair->allocatedSize = size;
        // A new pair holds nothing yet: the whole array is copied. An upload the caller
        // left inactive stays inactive.
        if (upload.isActive()) {
            // Changes the stored list, so the thread's memcpy and the recorded copy both start at
            // element 0.
            upload.begin = 0;
        }
    }
}

void BufferUploadThread::submit(CommandWorker* worker, const std::vector<Upload>& uploadList) {
    {
        std::lock_guard<std::mutex> lock(uploadMutex);
        // The stored list itself may be passed in again; it is then used in place.
        if (&uploadList != &uploads) {
            uploads = uploadList;
        }
        prepareBuffers(worker, uploads);
        pending = true;
    }
    uploadCondition.notify_all();
}

void BufferUploadThread::recordPreCopyBarriers(CommandWorker* worker) {
    t_bufferBarriers.clear();
    for (const Upload& upload : uploads) {
        if (upload.isActive()) {
            t_bufferBarriers.push_back({upload.pair->gpuBuffer.get(), rhi::RenderBufferAccess::WRITE});
        }
    }
    if (!t_bufferBarriers.empty()) {
        worker->commandList->barriers(rhi::RenderBarrierStage::COPY, t_bufferBarriers.data(),
                                      uint32_t(t_bufferBarriers.size()), nullptr, 0);
    }
}

void BufferUploadThread::recordCopies(CommandWorker* worker) {
    for (const Upload& upload : uploads) {
        if (!upload.isActive()) {
            continue;
        }
        // With stride 16, begin 4 and end 10, this copies 96 bytes at offset 64 in both buffers.
        const uint64_t offset = upload.begin * upload.stride;
        worker->commandList->copyBufferRegion({upload.pair->gpuBuffer.get(), offset},
                                              {upload.pair->uploadBuffer.get(), offset},
                                              (upload.end - upload.begin) * upload.stride);
    }
}

void BufferUploadThread::recordPostCopyBarriers(CommandWorker* worker) {
    t_bufferBarriers.clear();
    for (const Upload& upload : uploads) {
        if (upload.isActive()) {
            t_bufferBarriers.push_back({upload.pair->gpuBuffer.get(), rhi::RenderBufferAccess::READ});
        }
    }
    if (!t_bufferBarriers.empty()) {
        const uint32_t stages =
            rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE | rhi::RenderBarrierStage::COPY;
        worker->commandList->barriers(stages, t_bufferBarriers.data(), uint32_t(t_bufferBarriers.size()), nullptr, 0);
    }
}

void BufferUploadThread::waitForCompletion() {
    std::unique_lock<std::mutex> lock(completionMutex);
    completionCondition.wait(lock, [this] { return !pending; });
}

void BufferUploadThread::threadLoop() {
    setThreadName("Prism Buffer");
    while (running) {
        std::unique_lock<std::mutex> lock(uploadMutex);
        // The condition is tested before sleeping, so a submit made before the thread got here is
        // not missed.
        uploadCondition.wait(lock, [this] { return !running || pending; });
        if (running) {
            for (const Upload& upload : uploads) {
                if (!upload.isActive() || upload.pair->uploadBuffer == nullptr) {
                    continue;
                }
                const uint64_t first = upload.begin * upload.stride;
                const uint64_t last = upload.end * upload.stride;
                auto* mapped = static_cast<uint8_t*>(upload.pair->uploadBuffer->map(0, nullptr));
                if (mapped == nullptr) {
                    continue;
                }
                std::memcpy(mapped + first, static_cast<const uint8_t*>(upload.data) + first, last - first);
                const rhi::RenderRange written = {first, last};
                upload.pair->uploadBuffer->unmap(0, &written);
            }
        }
        {
            std::lock_guard<std::mutex> completion(completionMutex);
            // uploadMutex is still held here, so no new submit can raise the flag between the
            // copies and this reset and have its request wiped out. On shutdown the flag is
            // lowered as well, which releases a waiter.
            pending = false;
        }
        completionCondition.notify_all();
    }
}

}  // namespace Prism
