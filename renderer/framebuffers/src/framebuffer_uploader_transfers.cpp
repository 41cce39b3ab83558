// The transfers of a framebuffer's RDRAM uploader: uploads that decode RDRAM pixels into a
// scratch image (counting the pixels that changed) and downloads that encode a render
// target back into N64 pixels for RDRAM.
#include "prism/gpu/framebuffer_uploader.h"
#include "prism/shaders/shader_constants.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/render_target.h"
#include "prism/targets/scratch_texture.h"

#include <cstring>

namespace Prism {

namespace {

namespace Barrier = rhi::RenderBarrierStage;
namespace Access = rhi::RenderBufferAccess;
using rhi::RenderBufferBarrier;
using rhi::RenderTextureBarrier;
using rhi::RenderTextureLayout;

// Sizes 0 and 1 share the byte format, since 4-bit pixels are packed two to a byte and have no
// view format of their own here; siz itself reaches the shader as a constant.
rhi::RenderFormat texelFormat(uint32_t siz) {
    switch (siz) {
    case 0:
    case 1:
        return rhi::RenderFormat::R8_UINT;
    case 2:
        return rhi::RenderFormat::R16_UINT;
    case 3:
        return rhi::RenderFormat::R32_UINT;
    default:
        return rhi::RenderFormat::UNKNOWN;
    }
}

// The entry's view for pixel size `siz`: its first upload view when made for it, else its
// second one, made again when needed.
const rhi::RenderBufferFormattedView* viewFor(FramebufferUploader::PoolEntry& entry, uint32_t siz) {
    // The first view is left alone because the entry's own upload set is bound to it; an image of
    // another pixel size compared against this buffer gets the second view.
    if (entry.uploadView != nullptr && entry.uploadTexelSize == siz) {
        return entry.uploadView.get();
    }
    if (entry.secondUploadView == nullptr || entry.secondUploadTexelSize != siz) {
        entry.secondUploadView = entry.buffer->createBufferFormattedView(texelFormat(siz));
        entry.secondUploadTexelSize = siz;
    }
    return entry.secondUploadView.get();
}

// Where a write-back finds the N64 pixels of rows [rowStart, rowStart + rows) of an image
// `width` pixels wide in a target drawn at `scale`: the inverse of the placement of an
// uploaded image in a target, which keeps the image's proportions at the smaller scale and
// centres it along the other axis.
void placeScaledImage(const float scale[2], uint32_t width, uint32_t rowStart, uint32_t rows, FbCommonCB& constants) {
    const float sx = scale[0];
    const float sy = scale[1];
    // The smaller scale is used on both axes and the spare room on the other axis is halved.
    // Scales 2 and 3 with rows 0 to 240 give scale 2 and a vertical origin of (3 - 2) * 120 = 120;
    // scales 3 and 2 with width 320 give a horizontal origin of 160. Equal scales give no offset.
    if (sx <= sy) {
        constants.resolutionScale[0] = constants.resolutionScale[1] = sx;
        constants.scaledOrigin[0] = 0.0f;
        constants.scaledOrigin[1] = (sy - sx) * (float(rowStart) + float(rows) * 0.5f);
    } else {
        constants.resolutionScale[0] = constants.resolutionScale[1] = sy;
        constants.scaledOrigin[0] = float(width) * (sx - sy) * 0.5f;
        constants.scaledOrigin[1] = 0.0f;
    }
}

}  // namespace

// Takes the next pool entry, copies the bytes through its staging buffer into its GPU buffer, and
// decodes them into the scratch images with a compute pass. Compare mode also counts the pixels
// that differ from the previous entry. The command list must be open on entry and is open again on
// return, but compare mode submits it and waits in between, so work recorded earlier runs too.
uint32_t FramebufferUploader::upload(CommandWorker* worker, ScratchTexture* scratch, uint32_t width, uint32_t height,
                                     uint32_t /*rowStart*/, uint8_t siz, uint8_t fmt, const uint8_t* bytes,
                                     bool fullMode, const ShaderLibrary* shaderLibrary) {
    // Each row is rounded down before the multiplication: 5 pixels at siz 0 take 2 bytes, so 10
    // rows take 20.
    const uint32_t byteCount = height * ((width << siz) / 2);
    if (byteCount == 0 || scratch == nullptr) {
        return 0;
    }
    rhi::RenderDevice* device = worker->device;
    rhi::RenderCommandList* list = worker->commandList.get();
    if (countBuffer == nullptr) {
        // All three are made before any is kept: a create the device refused leaves none, and
        // they are asked for again.
        auto buffer = device->createBuffer(rhi::RenderBufferDesc::DefaultBuffer(
            4, rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::UNORDERED_ACCESS));
        auto readback = device->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(4));
        auto set = std::make_unique<FramebufferClearCountDescriptorSet>();
        makeFramebufferClearCountDescriptorSet(*set, device);
        const rhi::RenderBufferStructuredView counter = {4, 0};
        set->get()->setBuffer(set->gOutputCount, buffer.get(), 4, &counter, nullptr);
        countSet = std::move(set);
        countReadback = std::move(readback);
        countBuffer = std::move(buffer);
    }

    const uint32_t previousUses = uploadsUsed;
    if (uploads.size() <= uploadsUsed) {
        uploads.resize(uploadsUsed + 1);
    }
    // The reference is taken after the resize, which may move the entries.
    PoolEntry& entry = uploads[uploadsUsed];
    uploadsUsed++;
    if (entry.bufferSize < byteCount || entry.buffer == nullptr) {
        // The views refer to the old buffer and the staging buffer has its size, so they all go
        // before the buffer is replaced.
        entry.uploadSet.reset();
        entry.uploadView.reset();
        entry.secondUploadView.reset();
        entry.downloadView.reset();
        entry.stagingBuffer.reset();
        allocatePoolBuffer(worker, entry, byteCount);
    }
    if (entry.stagingBuffer == nullptr) {
        entry.stagingBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(entry.bufferSize));
    }
    if (entry.uploadView == nullptr || entry.uploadTexelSize != siz) {
        entry.uploadView = entry.buffer->createBufferFormattedView(texelFormat(siz));
        entry.uploadTexelSize = siz;
    }
    if (entry.uploadSet == nullptr) {
        // Taken once made: a set the device refused is asked for again.
        auto made = std::make_unique<FramebufferChangesDescriptorSet>();
        makeFramebufferChangesDescriptorSet(*made, device);
        entry.uploadSet = std::move(made);
    }

    // Nothing to compare with before the first upload, nor in a previous buffer too small
    // for this image.
    fullMode = fullMode || previousUses == 0 || uploads[previousUses - 1].buffer == nullptr ||
               uploads[previousUses - 1].bufferSize < byteCount;
    rhi::RenderDescriptorSet* readSet = entry.uploadSet->get();
    readSet->setBuffer(entry.uploadSet->gNewInput, entry.buffer.get(), 0, nullptr, entry.uploadView.get());
    if (!fullMode) {
        PoolEntry& previous = uploads[previousUses - 1];
        // The previous bytes are viewed at the new pixel size, so both inputs have texels of the
        // same width even when the earlier image had another size.
        readSet->setBuffer(entry.uploadSet->gCurInput, previous.buffer.get(), 0, nullptr, viewFor(previous, siz));
        const rhi::RenderBufferStructuredView counter = {4, 0};
        readSet->setBuffer(entry.uploadSet->gOutputCount, countBuffer.get(), 4, &counter, nullptr);
    }

    void* mapped = entry.stagingBuffer->map();
    if (mapped != nullptr) {
        // Recorded copies run at submission, so each entry needs its own staging buffer; sharing
        // one would let a later upload overwrite bytes still waiting to be copied.
        std::memcpy(mapped, bytes, byteCount);
        entry.stagingBuffer->unmap();
    }

    // The counter is cleared by a dispatch in the same list. The second barrier orders that clear
    // before the compare pass, which writes its count to the same buffer.
    if (!fullMode) {
        RenderBufferBarrier toClear[] = {{countBuffer.get(), Access::WRITE}};
        list->barriers(Barrier::COMPUTE, toClear, 1, nullptr, 0);
        list->setPipeline(shaderLibrary->framebufferClearCount.pipeline.get());
        list->setComputePipelineLayout(shaderLibrary->framebufferClearCount.pipelineLayout.get());
        list->setComputeDescriptorSet(countSet->get(), 0);
        list->dispatch(1, 1, 1);
        list->barriers(Barrier::COMPUTE, toClear, 1, nullptr, 0);
    }
    const PipelineEntry& read =
        fullMode ? shaderLibrary->framebufferChangesWrite : shaderLibrary->framebufferChangesCompare;

    // The buffer goes from copy destination to shader input; without the second barrier the pass
    // could read bytes from before the copy.
    RenderBufferBarrier toCopy[] = {{entry.buffer.get(), Access::WRITE}};
    list->barriers(Barrier::COPY, toCopy, 1, nullptr, 0);
    list->copyBufferRegion({entry.buffer.get(), 0}, {entry.stagingBuffer.get(), 0}, byteCount);
    RenderBufferBarrier toRead[] = {{entry.buffer.get(), Access::READ}};
    list->barriers(Barrier::COMPUTE, toRead, 1, nullptr, 0);

    const FbCommonCB constants = {
        {0, 0}, {width, height}, fmt, siz, 0, 0, shaderLibrary->usesHDR ? 1u : 0u, {1.0f, 1.0f}, {0.0f, 0.0f}};
    RenderBufferBarrier counterWrite[] = {{countBuffer.get(), Access::READ | Access::WRITE}};
    RenderTextureBarrier toGeneral[] = {{scratch->texture.get(), RenderTextureLayout::GENERAL},
                                        {scratch->byteTexture.get(), RenderTextureLayout::GENERAL}};
    list->barriers(Barrier::COMPUTE, counterWrite, 1, toGeneral, 2);
    list->setPipeline(read.pipeline.get());
    list->setComputePipelineLayout(read.pipelineLayout.get());
    list->setComputeDescriptorSet(readSet, 0);
    list->setComputeDescriptorSet(scratch->writeSet.get(), 1);
    list->setComputePushConstants(0, &constants);
    // The pass is dispatched in blocks of 8 by 8 pixels, rounded up so the edges are covered: 320
    // by 237 gives 40 by 30 groups.
    list->dispatch((width + 7) / 8, (height + 7) / 8, 1);
    RenderTextureBarrier toShaderRead[] = {{scratch->texture.get(), RenderTextureLayout::SHADER_READ},
                                           {scratch->byteTexture.get(), RenderTextureLayout::SHADER_READ}};
    list->barriers(Barrier::GRAPHICS | Barrier::COMPUTE | Barrier::COPY, nullptr, 0, toShaderRead, 2);

    // Nothing was counted, so the size serves as the result: 5 by 10 pixels at siz 0 give 4 * 10 =
    // 40. The work stays recorded in the caller's open list.
    if (fullMode) {
        // Every pixel with bytes of its own: the last pixel of a 4-bit row of odd width has none.
        return (siz == 0 ? width & ~1u : width) * height;
    }
    RenderBufferBarrier toReadback[] = {{countBuffer.get(), Access::READ}, {countReadback.get(), Access::WRITE}};
    list->barriers(Barrier::COPY, toReadback, 2, nullptr, 0);
    list->copyBufferRegion({countReadback.get(), 0}, {countBuffer.get(), 0}, 4);
    // The CPU needs the number now, so the list is closed, run and waited for, then reopened for
    // the caller. A readback that cannot be mapped gives a count of 0.
    list->end();
    worker->execute();
    worker->wait();
    list->begin();
    uint32_t count = 0;
    const rhi::RenderRange range = {0, 4};
    if (const void* counted = countReadback->map(0, &range); counted != nullptr) {
        std::memcpy(&count, counted, 4);
        countReadback->unmap();
    }
    return count;
}

// Must follow the completion of the recorded work, since the next frame reuses the same buffers.
void FramebufferUploader::resetPool() {
    if (uploadsUsed > 1) {
        // The newest upload leads the next frame, so its first compare is against it.
        exchange(uploads[0], uploads[uploadsUsed - 1]);
        // Slot 0 stays counted as used. After three uploads slot 2 has moved to slot 0, and the
        // next upload takes slot 1 and compares against slot 0.
        uploadsUsed = 1;
    }
    // Both indices go back to the start, so readbacks not yet copied are given up while their
    // buffers remain for reuse.
    readbackUseCount = 0;
    readbackReadIndex = 0;
}

// Encodes rows of the target as N64 pixels into the newest pool entry, then records a copy to a
// readback buffer. Writing into that entry keeps it in step with what goes to RDRAM, so a later
// compare upload of the same bytes does not count them as changed. The work is only recorded;
// copyDownloadedRows can read it after the list has run.
void FramebufferUploader::download(CommandWorker* worker, RenderTarget* target, uint32_t width, uint32_t rowStart,
                                   uint32_t rowEnd, uint8_t siz, uint32_t kind, uint32_t typeIndex, uint32_t counter,
                                   const ShaderLibrary* shaderLibrary) {
    const uint32_t bytesPerRow = (width << siz) >> 1;
    // Rows keep the offsets they have in the whole image, so the size runs from row 0. Rows 100 to
    // 200 of 640 bytes need 128000 bytes, with 64000 copied from offset 64000.
    const uint32_t total = rowEnd * bytesPerRow;
    if (total == 0 || rowStart >= rowEnd || target == nullptr || target->isEmpty()) {
        return;
    }
    rhi::RenderDevice* device = worker->device;
    rhi::RenderCommandList* list = worker->commandList.get();
    target->resolve(worker, shaderLibrary);
    if (target->readbackSet == nullptr) {
        // Taken once made: a set the device refused is asked for again.
        auto made = std::make_unique<FramebufferReadInputDescriptorSet>();
        makeFramebufferReadInputDescriptorSet(*made, device);
        target->readbackSet = std::move(made);
        target->readbackSet->get()->setTexture(target->readbackSet->gInput, target->getResolvedTexture(),
                                               RenderTextureLayout::SHADER_READ, target->getResolvedTextureView());
    }

    if (uploads.empty()) {
        uploads.resize(1);
    }
    // Counting slot 0 as used lets the next upload compare with what is written here instead of
    // overwriting it.
    if (uploadsUsed == 0) {
        uploadsUsed = 1;
    }
    PoolEntry* entry = &uploads[uploadsUsed - 1];
    PoolEntry* replaced = nullptr;
    if (entry->bufferSize < total || entry->buffer == nullptr) {
        if (entry->buffer != nullptr) {
            // The entry holds earlier work of this frame: move on, keeping its contents.
            replaced = entry;
            // The resize may move the entries, so the pointer to the old one is taken again.
            if (uploads.size() <= uploadsUsed) {
                uploads.resize(uploadsUsed + 1);
                replaced = &uploads[uploadsUsed - 1];
            }
            entry = &uploads[uploadsUsed];
            uploadsUsed++;
        }
        allocatePoolBuffer(worker, *entry, total);
    }
    if (entry->downloadView == nullptr || entry->downloadTexelSize != siz) {
        entry->downloadView = entry->buffer->createBufferFormattedView(texelFormat(siz));
        entry->downloadTexelSize = siz;
    }

    // A download that gets this far takes the next readback, and copyDownloadedRows takes them in
    // the same order.
    if (readbacks.size() <= readbackUseCount) {
        readbacks.resize(readbackUseCount + 1);
    }
    ReadbackEntry& readback = readbacks[readbackUseCount];
    readbackUseCount++;
    if (readback.bufferSize < total || readback.buffer == nullptr) {
        readback.buffer = device->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(total));
        readback.bufferSize = total;
    }
    if (readback.set == nullptr) {
        // Taken once made: a set the device refused is asked for again.
        auto made = std::make_unique<FramebufferReadOutputDescriptorSet>();
        makeFramebufferReadOutputDescriptorSet(*made, device);
        readback.set = std::move(made);
    }
    readback.set->get()->setBuffer(readback.set->gOutput, entry->buffer.get(), total, nullptr,
                                   entry->downloadView.get());

    // Rows outside this download must survive the move to the larger buffer. The old size is below
    // total here, so the whole old buffer is copied.
    if (replaced != nullptr && replaced->buffer != nullptr) {
        RenderBufferBarrier toCopy[] = {{replaced->buffer.get(), Access::READ}, {entry->buffer.get(), Access::WRITE}};
        list->barriers(Barrier::COPY, toCopy, 2, nullptr, 0);
        list->copyBufferRegion({entry->buffer.get(), 0}, {replaced->buffer.get(), 0}, replaced->bufferSize);
    }
    // Depth has its own pipelines, with a separate one for two or more samples; colour uses one
    // pipeline for any sample count.
    const bool depth = kind == 5;
    const PipelineEntry& pipeline = !depth                                  ? shaderLibrary->framebufferReadColor
                                    : target->multisampling.sampleCount < 2 ? shaderLibrary->framebufferReadDepth
                                                                            : shaderLibrary->framebufferReadDepthMS;
    const uint32_t rows = rowEnd - rowStart;
    RenderBufferBarrier toWrite[] = {{entry->buffer.get(), Access::WRITE}};
    RenderTextureBarrier toRead[] = {{target->getResolvedTexture(), RenderTextureLayout::SHADER_READ}};
    list->barriers(Barrier::COMPUTE, toWrite, 1, toRead, 1);
    list->setPipeline(pipeline.pipeline.get());
    list->setComputePipelineLayout(pipeline.pipelineLayout.get());
    // Unlike in upload, the first pair carries rowStart, so the encoded rows land at their place
    // in the whole image.
    FbCommonCB constants = {{0, rowStart}, {width, rows}, kind, siz, typeIndex, counter,
                            shaderLibrary->usesHDR ? 1u : 0u};
    placeScaledImage(target->resolutionScale, width, rowStart, rows, constants);
    list->setComputePushConstants(0, &constants);
    list->setComputeDescriptorSet(readback.set->get(), 0);
    list->setComputeDescriptorSet(target->readbackSet->get(), 1);
    list->dispatch((width + 7) / 8, (rows + 7) / 8, 1);
    RenderBufferBarrier toReadback[] = {{entry->buffer.get(), Access::READ}, {readback.buffer.get(), Access::WRITE}};
    list->barriers(Barrier::COPY, toReadback, 2, nullptr, 0);
    const uint64_t offset = uint64_t(rowStart) * bytesPerRow;
    list->copyBufferRegion({readback.buffer.get(), offset}, {entry->buffer.get(), offset}, uint64_t(rows) * bytesPerRow);
}

// Reads the oldest readback not yet taken, so calls must follow the order of the downloads and
// pass the same rows, width and siz. The first requested row lands at the start of destination,
// which must have room for all the rows.
bool FramebufferUploader::copyDownloadedRows(uint32_t rowStart, uint32_t rowEnd, uint32_t width, uint8_t siz,
                                             uint8_t* destination) {
    if (readbackReadIndex >= readbackUseCount || rowStart >= rowEnd) {
        return false;
    }
    ReadbackEntry& readback = readbacks[readbackReadIndex];
    // Advanced before the checks below, so a failed read still uses up its turn and later calls
    // stay matched.
    readbackReadIndex++;
    const uint64_t bytesPerRow = (width << siz) >> 1;
    const rhi::RenderRange range = {rowStart * bytesPerRow, rowEnd * bytesPerRow};
    if (readback.buffer == nullptr || range.end > readback.bufferSize) {
        return false;
    }
    const auto* mapped = static_cast<const uint8_t*>(readback.buffer->map(0, &range));
    if (mapped == nullptr) {
        return false;
    }
    std::memcpy(destination, mapped + range.begin, range.end - range.begin);
    readback.buffer->unmap();
    return true;
}

}  // namespace Prism
