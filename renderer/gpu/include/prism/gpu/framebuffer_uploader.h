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

struct RenderTarget;
struct ScratchTexture;
struct ShaderLibrary;

// The transfers (upload, resetPool, download, copyDownloadedRows) are built with the
// framebuffer store (prism_framebuffers), which links the render targets they read.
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
        uint32_t secondUploadTexelSize = 0;
        uint32_t downloadTexelSize = 0;
    };

    struct ReadbackEntry {
        std::unique_ptr<FramebufferReadOutputDescriptorSet> set;
        std::unique_ptr<rhi::RenderBuffer> buffer;
        uint64_t bufferSize = 0;
    };

    // The changed-pixel counter of comparing uploads, its read-back copy and the set of the
    // pass that clears it; made by the first upload.
    std::unique_ptr<rhi::RenderBuffer> countBuffer;
    std::unique_ptr<rhi::RenderBuffer> countReadback;
    std::unique_ptr<FramebufferClearCountDescriptorSet> countSet;

    std::vector<PoolEntry> uploads;
    uint32_t uploadsUsed = 0;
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

    // Records the upload of `bytes` (N64 byte order, height rows of width pixels of pixel
    // size `siz`) into the next pool entry and its decoding into `scratch`; returns the
    // number of pixels that differ from the previous upload (in full mode, which the first
    // upload after a fresh start always is, every pixel with bytes: width x height, less the
    // last pixel of each row of a 4-bit image of odd width, which has none). Comparing
    // executes the command list and waits for it, then begins it again.
    uint32_t upload(CommandWorker* worker, ScratchTexture* scratch, uint32_t width, uint32_t height, uint32_t rowStart,
                    uint8_t siz, uint8_t fmt, const uint8_t* bytes, bool fullMode, const ShaderLibrary* shaderLibrary);
    // Before a frame's transfers: the newest used entry moves to the front so the next
    // upload compares against it, and the read-backs start over.
    void resetPool();
    // Records the encoding of rows [rowStart, rowEnd) of `target` into N64 pixels and their
    // copy into the next read-back buffer. kind: the N64 colour format, 5 for depth.
    void download(CommandWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                  uint8_t siz, uint32_t kind, uint32_t typeIndex, uint32_t counter,
                  const ShaderLibrary* shaderLibrary);
    // After the command list ran: the next download's rows [rowStart, rowEnd) (N64 byte
    // order) into `destination`. False, with nothing copied, when no download is left.
    bool copyDownloadedRows(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz, uint8_t* destination);
};

}  // namespace Prism
