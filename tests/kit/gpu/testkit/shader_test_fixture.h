// A Vulkan device (validation on, any message fails the test) with the fixed shader library
// and the steps the pass tests share: textures filled from memory, targets, read-back and
// full-screen draws.
#pragma once

#include "prism/shaders/shader_library.h"
#include "testkit/vulkan_fixture.h"

#include <cstring>
#include <memory>
#include <vector>

namespace prism_test {

using namespace rhi;

// The helpers record into the one command list inherited from the device fixture. Those that fill
// or read textures and buffers begin that list, put barriers around a copy, then submit and wait,
// so they must not be called while a test has its own recording open. The dispatch and draw
// helpers only record: the caller begins the list, issues barriers, binds the framebuffer and
// submits.
class ShaderLibraryTest : public rhi_test::VulkanDeviceTest {
protected:
    // Runs both setup steps, so the result also has the multisampling shaders for this sample
    // count; a test that needs another count makes another library.
    std::unique_ptr<Prism::ShaderLibrary> makeLibrary(bool usesHDR, uint32_t sampleCount) {
        auto library = std::make_unique<Prism::ShaderLibrary>(usesHDR, false);
        library->setupCommonShaders(renderInterface.get(), device.get());
        RenderMultisampling multisampling;
        multisampling.sampleCount = sampleCount;
        library->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling);
        return library;
    }

    std::unique_ptr<RenderTexture> createTexture(uint32_t width, uint32_t height, RenderFormat format,
                                                 uint32_t flags = RenderTextureFlag::NONE, uint32_t samples = 1) {
        RenderTextureDesc desc = RenderTextureDesc::Texture2D(width, height, 1, format, flags);
        // Set after Texture2D has filled the description; the default of 1 gives the single-sample
        // kind that the upload and read-back copies work with.
        desc.multisampling.sampleCount = samples;
        return device->createTexture(desc);
    }

    // A texture of `width` x `height` texels of `texelSize` bytes holding `texels`, left
    // ready for shader reads.
    std::unique_ptr<RenderTexture> uploadTexture(uint32_t width, uint32_t height, RenderFormat format,
                                                 const void* texels, uint32_t texelSize,
                                                 uint32_t flags = RenderTextureFlag::NONE) {
        auto texture = createTexture(width, height, format, flags);
        // Widened to 64 bits before multiplying, so a large size doesn't wrap. The texels are
        // tightly packed: 4 x 2 texels of 4 bytes take 32 bytes.
        auto upload = uploadBuffer(texels, uint64_t(width) * height * texelSize);
        commandList->begin();
        RenderTextureBarrier toCopy[] = {{texture.get(), RenderTextureLayout::COPY_DEST}};
        commandList->barriers(RenderBarrierStage::COPY, nullptr, 0, toCopy, 1);
        // The last argument is the row length in texels; being equal to the width, it means rows
        // without padding.
        commandList->copyTextureRegion(
            RenderTextureCopyLocation::Subresource(texture.get()),
            RenderTextureCopyLocation::PlacedFootprint(upload.get(), format, width, height, 1, width));
        RenderTextureBarrier toRead[] = {{texture.get(), RenderTextureLayout::SHADER_READ}};
        // Both stages are named so that either a draw or a dispatch may sample the texture next.
        commandList->barriers(RenderBarrierStage::GRAPHICS | RenderBarrierStage::COMPUTE, nullptr, 0, toRead, 1);
        // The upload buffer is a local, so the copy has to finish before the return frees it.
        submitAndWait();
        return texture;
    }

    // The texels of a single-sample texture (colour or depth), row after row.
    template <typename Texel>
    std::vector<Texel> readTexture(RenderTexture* texture, uint32_t width, uint32_t height, RenderFormat format) {
        // Texel must be as large as one texel of the format, since this size governs both the
        // buffer and the memcpy: 4 x 4 texels of uint32_t give 64 bytes.
        const uint64_t size = uint64_t(width) * height * sizeof(Texel);
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));
        commandList->begin();
        // The texture stays in the copy-source layout afterwards; a test that samples or draws to
        // it again has to record a barrier first.
        RenderTextureBarrier toCopy[] = {{texture, RenderTextureLayout::COPY_SOURCE}};
        RenderBufferBarrier toWrite[] = {{readback.get(), RenderBufferAccess::WRITE}};
        commandList->barriers(RenderBarrierStage::COPY, toWrite, 1, toCopy, 1);
        commandList->copyTextureRegion(
            RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, width, height, 1, width),
            RenderTextureCopyLocation::Subresource(texture));
        // Makes the copy's writes visible to the host before the buffer is mapped.
        RenderBufferBarrier toHost[] = {{readback.get(), RenderBufferAccess::READ}};
        commandList->barriers(RenderBarrierStage::COPY, toHost, 1, nullptr, 0);
        submitAndWait();
        std::vector<Texel> texels(size_t(width) * height);
        const void* mapped = readback->map();
        // EXPECT records the failure but carries on, so the test below is still needed; the caller
        // then gets value-initialized texels.
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr) {
            std::memcpy(texels.data(), mapped, size);
            readback->unmap();
        }
        return texels;
    }

    // A GPU buffer shaders can read and write, holding `data` (zeroes when null).
    std::unique_ptr<RenderBuffer> storageBuffer(const void* data, uint64_t size) {
        auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(
            size, RenderBufferFlag::STORAGE | RenderBufferFlag::UNORDERED_ACCESS));
        // Declared outside the branch so that the zeroes are still alive when the upload buffer is
        // filled from them.
        std::vector<uint8_t> zeroes;
        if (data == nullptr) {
            zeroes.assign(size, 0);
            data = zeroes.data();
        }
        auto upload = uploadBuffer(data, size);
        commandList->begin();
        RenderBufferBarrier toCopy[] = {{buffer.get(), RenderBufferAccess::WRITE}};
        commandList->barriers(RenderBarrierStage::COPY, toCopy, 1, nullptr, 0);
        commandList->copyBuffer(buffer.get(), upload.get());
        RenderBufferBarrier toShaders[] = {{buffer.get(), RenderBufferAccess::READ | RenderBufferAccess::WRITE}};
        // Only the compute stage is covered here, for reads and writes alike.
        commandList->barriers(RenderBarrierStage::COMPUTE, toShaders, 1, nullptr, 0);
        submitAndWait();
        return buffer;
    }

    // Copies the first count elements, starting at offset 0, so the buffer must hold at least that
    // many and T must be a type memcpy can fill. The buffer is left in read access.
    template <typename T>
    std::vector<T> readBuffer(RenderBuffer* buffer, size_t count) {
        const uint64_t size = count * sizeof(T);
        auto readback = device->createBuffer(RenderBufferDesc::ReadbackBuffer(size));
        commandList->begin();
        RenderBufferBarrier toCopy[] = {{buffer, RenderBufferAccess::READ},
                                        {readback.get(), RenderBufferAccess::WRITE}};
        commandList->barriers(RenderBarrierStage::COPY, toCopy, 2, nullptr, 0);
        commandList->copyBufferRegion({readback.get(), 0}, {buffer, 0}, size);
        RenderBufferBarrier toHost[] = {{readback.get(), RenderBufferAccess::READ}};
        commandList->barriers(RenderBarrierStage::COPY, toHost, 1, nullptr, 0);
        submitAndWait();
        std::vector<T> values(count);
        const void* mapped = readback->map();
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr) {
            std::memcpy(values.data(), mapped, size);
            readback->unmap();
        }
        return values;
    }

    // Records a dispatch of a compute entry with one set at index 0.
    void dispatch(const Prism::PipelineEntry& entry, RenderDescriptorSet* set, const void* pushConstants,
                  uint32_t groupsX, uint32_t groupsY = 1) {
        commandList->setPipeline(entry.pipeline.get());
        commandList->setComputePipelineLayout(entry.pipelineLayout.get());
        if (pushConstants != nullptr) {
            // No size is passed, so the block must match what the entry's layout declares for
            // range 0.
            commandList->setComputePushConstants(0, pushConstants);
        }
        if (set != nullptr) {
            commandList->setComputeDescriptorSet(set, 0);
        }
        // These are thread groups, not pixels: a shader with 8 x 8 threads per group covers 64 x
        // 32 pixels with 8 x 4 groups.
        commandList->dispatch(groupsX, groupsY, 1);
    }

    std::unique_ptr<RenderFramebuffer> createFramebuffer(RenderTexture* color, RenderTexture* depth = nullptr) {
        // The description points at this local array, which is enough because it is used only
        // during the create call. A null depth leaves the framebuffer with colour alone.
        const RenderTexture* colors[] = {color};
        RenderFramebufferDesc desc;
        desc.colorAttachments = colors;
        desc.colorAttachmentsCount = 1;
        desc.depthAttachment = depth;
        return device->createFramebuffer(desc);
    }

    // Records a full-screen draw of `entry` into the bound framebuffer of that size.
    void drawFullScreen(const Prism::PipelineEntry& entry, RenderDescriptorSet* set, uint32_t width, uint32_t height,
                        const void* pushConstants = nullptr) {
        const RenderViewport viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
        // Same rectangle as the viewport; it cuts off whatever a triangle larger than the screen
        // covers beyond it.
        const RenderRect scissor = {0, 0, int32_t(width), int32_t(height)};
        commandList->setViewports(&viewport, 1);
        commandList->setScissors(&scissor, 1);
        commandList->setPipeline(entry.pipeline.get());
        commandList->setGraphicsPipelineLayout(entry.pipelineLayout.get());
        if (pushConstants != nullptr) {
            commandList->setGraphicsPushConstants(0, pushConstants);
        }
        if (set != nullptr) {
            commandList->setGraphicsDescriptorSet(set, 0);
        }
        // One triangle with no vertex buffer bound here, so the entry's vertex shader has to
        // derive the three corners from the vertex index.
        commandList->drawInstanced(3, 1, 0, 0);
    }
};

}  // namespace prism_test
