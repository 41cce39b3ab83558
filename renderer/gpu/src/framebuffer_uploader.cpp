/*
 * Swaps pool entries and gives an entry a new default-heap buffer of the requested size, first
 * releasing its descriptor set, views and staging buffer so that none of them outlives the buffer
 * being replaced.
 */
#include "prism/gpu/framebuffer_uploader.h"

#include <utility>

namespace Prism {

void FramebufferUploader::exchange(PoolEntry& a, PoolEntry& b) { std::swap(a, b); }

void FramebufferUploader::allocatePoolBuffer(CommandWorker* worker, PoolEntry& entry, uint32_t size) {
    entry.uploadSet.reset();
    entry.uploadView.reset();
    entry.secondUploadView.reset();
    entry.downloadView.reset();
    entry.stagingBuffer.reset();
    const uint32_t flags =
        rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED | rhi::RenderBufferFlag::UNORDERED_ACCESS;
    entry.buffer = worker->device->createBuffer({size, rhi::RenderHeapType::DEFAULT, flags, false});
    entry.bufferSize = size;
}

}  // namespace Prism
