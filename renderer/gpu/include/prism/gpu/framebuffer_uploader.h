// The RDRAM uploader of a framebuffer: a pool of GPU buffers that framebuffer uploads and
// write-backs of one frame share, and the read-back buffers the write-backs are copied to.
#pragma once

#include "prism/gpu/command_worker.h"
#include "prism/shaders/descriptor_sets.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Prism {

struct FramebufferUploader {
    struct PoolEntry {
        std::unique_ptr<rhi::RenderBuffer> buffer;
        std::unique_ptr<rhi::RenderBuffer> stagingBuffer;
        std::unique_ptr<rhi::RenderBufferFormattedView> uploadView;
        std::unique_ptr<rhi::RenderBufferFormattedView> secondUploadView;
        std::unique_ptr<rhi::RenderBufferFormattedView> downloadView;
        std::unique_ptr<FramebufferChangesDescriptorSet> uploadSet;
        uint32_t bufferSize = 0;
        // Texel sizes the upload and the download views were made for.
        uint32_t uploadTexelSize = 0;
        uint32_t downloadTexelSize = 0;
    };

    struct ReadbackEntry {
        std::unique_ptr<rhi::RenderBuffer> buffer;
        uint64_t bufferSize = 0;
    };

    std::vector<PoolEntry> pool;
    uint32_t poolUseCount = 0;
    std::vector<ReadbackEntry> readbacks;
    uint32_t readbackUseCount = 0;
    uint32_t readbackReadIndex = 0;

    FramebufferUploader() = default;
    FramebufferUploader(const FramebufferUploader&) = delete;
    FramebufferUploader& operator=(const FramebufferUploader&) = delete;

    // The two entries trade everything they hold; nothing is released.
    static void exchange(PoolEntry& a, PoolEntry& b);
    // Drops the entry's descriptor set, views and staging buffer and gives it a new GPU
    // buffer of `size` bytes, replacing (and releasing) the old one.
    static void allocatePoolBuffer(CommandWorker* worker, PoolEntry& entry, uint32_t size);
};

}  // namespace Prism
