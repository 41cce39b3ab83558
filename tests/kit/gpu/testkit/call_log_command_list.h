// A command list that records nothing on a GPU: it logs the name of every call, and keeps
// the arguments the renderer's recording steps are checked by.
#pragma once

#include "rhi/rhi.h"

#include <string>
#include <vector>

namespace prism_test {

// Turns a recorded command sequence into plain data a test can inspect. Each override appends its
// own name to one shared log, so call order across kinds of command can be checked, and some
// overrides also append their arguments to a vector for that kind of command. Entry n of such a
// vector belongs to the nth call of that kind, not to entry n of the name log. Viewports and
// scissors differ: they hold just the latest values set. Nothing here clears the data, so a reused
// object keeps adding to what it already holds.
struct CallLogCommandList : rhi::RenderCommandList {
    std::vector<std::string> calls;
    // Gets one entry per barriers() call, as do barrierBufferCounts and textureBarrierCounts, so
    // the same index in all three describes the same call.
    std::vector<uint32_t> barrierStages;
    std::vector<uint32_t> barrierBufferCounts;
    // The buffer barriers of every call, one after the other (barrierBufferCounts splits them).
    std::vector<rhi::RenderBufferBarrier> bufferBarriers;
    // Filled by copyBufferRegion() alone. A copyBuffer() or texture copy shows up in the name log
    // but leaves no entry here.
    struct Copy {
        const rhi::RenderBuffer* destination;
        uint64_t destinationOffset;
        const rhi::RenderBuffer* source;
        uint64_t sourceOffset;
        uint64_t size;
    };
    // The pointers kept in this and the other vectors are not owned. Comparing them with the
    // address of a live object is fine, but following one requires that the object still exists.
    std::vector<Copy> copies;
    struct Dispatch {
        uint32_t x, y, z;
    };
    std::vector<Dispatch> dispatches;
    // Replaced by each setViewports() call, so after two calls with 2 and then 1 viewports this
    // holds 1 element. The number of calls has to be read from the name log.
    std::vector<rhi::RenderViewport> viewports;
    std::vector<rhi::RenderRect> scissors;
    // The texture barriers of every call, one after the other (textureBarrierCounts splits them).
    std::vector<rhi::RenderTextureBarrier> textureBarriers;
    std::vector<uint32_t> textureBarrierCounts;
    // Compute and graphics pipelines would land here alike, in call order, because setPipeline()
    // is not split by kind the way the layout calls are.
    std::vector<const rhi::RenderPipeline*> pipelines;
    // Layouts set for compute or ray tracing are not kept, just their call names.
    std::vector<const rhi::RenderPipelineLayout*> graphicsLayouts;
    std::vector<const rhi::RenderFramebuffer*> framebuffers;
    struct DescriptorSetBinding {
        rhi::RenderDescriptorSet* set;
        uint32_t index;
    };
    std::vector<DescriptorSetBinding> graphicsSets;
    struct PushConstants {
        uint32_t rangeIndex, offset, size;
        std::vector<uint8_t> bytes;  // the `size` bytes given; none when the size is left to the range
    };
    std::vector<PushConstants> graphicsPushes;
    // Holds non-indexed draws. An indexed draw is logged by name without its counts, so the size
    // of the draws vector is not the total number of draw calls.
    struct Draw {
        uint32_t vertexCount, instanceCount, firstVertex, firstInstance;
    };
    std::vector<Draw> draws;

    // Logs the name and resets nothing, so a second recording on the same object follows the first
    // one in all the logs.
    void begin() override { calls.push_back("begin"); }
    void end() override { calls.push_back("end"); }
    void barriers(uint32_t stages, const rhi::RenderBufferBarrier* buffers, uint32_t bufferCount,
                  const rhi::RenderTextureBarrier* textures, uint32_t textureCount) override {
        calls.push_back("barriers");
        barrierStages.push_back(stages);
        barrierBufferCounts.push_back(bufferCount);
        // Flattens the array into one vector. With calls that pass 2 and then 1 buffer barriers,
        // the vector holds 3 and the counts are {2, 1}, so the second call's barrier sits at index
        // 2. A null array is fine as long as its count is 0, since the range is then empty.
        bufferBarriers.insert(bufferBarriers.end(), buffers, buffers + bufferCount);
        // Pushed even when the count is 0. Skipping it for a call without textures would shift
        // later counts against barrierStages.
        textureBarrierCounts.push_back(textureCount);
        textureBarriers.insert(textureBarriers.end(), textures, textures + textureCount);
    }
    void dispatch(uint32_t x, uint32_t y, uint32_t z) override {
        calls.push_back("dispatch");
        dispatches.push_back({x, y, z});
    }
    void traceRays(uint32_t, uint32_t, uint32_t, rhi::RenderBufferReference,
                   const rhi::RenderShaderBindingGroupsInfo&) override {
        calls.push_back("traceRays");
    }
    void drawInstanced(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex,
                       uint32_t firstInstance) override {
        calls.push_back("drawInstanced");
        draws.push_back({vertexCount, instanceCount, firstVertex, firstInstance});
    }
    void drawIndexedInstanced(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {
        calls.push_back("drawIndexedInstanced");
    }
    void setPipeline(const rhi::RenderPipeline* pipeline) override {
        calls.push_back("setPipeline");
        pipelines.push_back(pipeline);
    }
    void setComputePipelineLayout(const rhi::RenderPipelineLayout*) override {
        calls.push_back("setComputePipelineLayout");
    }
    void setComputePushConstants(uint32_t, const void*, uint32_t, uint32_t) override {
        calls.push_back("setComputePushConstants");
    }
    void setComputeDescriptorSet(rhi::RenderDescriptorSet*, uint32_t) override {
        calls.push_back("setComputeDescriptorSet");
    }
    void setGraphicsPipelineLayout(const rhi::RenderPipelineLayout* layout) override {
        calls.push_back("setGraphicsPipelineLayout");
        graphicsLayouts.push_back(layout);
    }
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override {
        calls.push_back("setGraphicsPushConstants");
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Copies the bytes out, so the caller may reuse or free its data once the call returns.
        // The offset is stored but not applied to the pointer: with offset 16 and size 8, the
        // bytes kept are data[0] to data[7]. The pointer must cover `size` bytes, and may be null
        // when that is 0.
        graphicsPushes.push_back({rangeIndex, offset, size, std::vector<uint8_t>(bytes, bytes + size)});
    }
    void setGraphicsDescriptorSet(rhi::RenderDescriptorSet* set, uint32_t index) override {
        calls.push_back("setGraphicsDescriptorSet");
        graphicsSets.push_back({set, index});
    }
    void setGraphicsRootDescriptor(rhi::RenderBufferReference, uint32_t) override {
        calls.push_back("setGraphicsRootDescriptor");
    }
    void setRaytracingPipelineLayout(const rhi::RenderPipelineLayout*) override {
        calls.push_back("setRaytracingPipelineLayout");
    }
    void setRaytracingPushConstants(uint32_t, const void*, uint32_t, uint32_t) override {
        calls.push_back("setRaytracingPushConstants");
    }
    void setRaytracingDescriptorSet(rhi::RenderDescriptorSet*, uint32_t) override {
        calls.push_back("setRaytracingDescriptorSet");
    }
    void setIndexBuffer(const rhi::RenderIndexBufferView*) override { calls.push_back("setIndexBuffer"); }
    void setVertexBuffers(uint32_t, const rhi::RenderVertexBufferView*, uint32_t, const rhi::RenderInputSlot*) override {
        calls.push_back("setVertexBuffers");
    }
    void setViewports(const rhi::RenderViewport* values, uint32_t count) override {
        calls.push_back("setViewports");
        // Uses assign, not insert, so the earlier set is dropped. A count of 0 leaves the vector
        // empty.
        viewports.assign(values, values + count);
    }
    void setScissors(const rhi::RenderRect* values, uint32_t count) override {
        calls.push_back("setScissors");
        scissors.assign(values, values + count);
    }
    void setFramebuffer(const rhi::RenderFramebuffer* framebuffer) override {
        calls.push_back("setFramebuffer");
        framebuffers.push_back(framebuffer);
    }
    void setDepthBias(float, float, float) override { calls.push_back("setDepthBias"); }
    void clearColor(uint32_t, rhi::RenderColor, const rhi::RenderRect*, uint32_t) override {
        calls.push_back("clearColor");
    }
    void clearDepth(bool, bool, float, uint32_t, const rhi::RenderRect*, uint32_t) override {
        calls.push_back("clearDepth");
    }
    void copyBufferRegion(rhi::RenderBufferReference destination, rhi::RenderBufferReference source,
                          uint64_t size) override {
        calls.push_back("copyBufferRegion");
        // Splits each buffer reference into its buffer pointer and offset, with the destination
        // first. The order has to match the members of Copy, because the aggregate is filled by
        // position and swapping the two sides would still compile.
        copies.push_back({destination.ref, destination.offset, source.ref, source.offset, size});
    }
    void copyTextureRegion(const rhi::RenderTextureCopyLocation&, const rhi::RenderTextureCopyLocation&, uint32_t,
                           uint32_t, uint32_t, const rhi::RenderBox*) override {
        calls.push_back("copyTextureRegion");
    }
    void copyBuffer(const rhi::RenderBuffer*, const rhi::RenderBuffer*) override { calls.push_back("copyBuffer"); }
    void copyTexture(const rhi::RenderTexture*, const rhi::RenderTexture*) override { calls.push_back("copyTexture"); }
    void resolveTexture(const rhi::RenderTexture*, const rhi::RenderTexture*) override {
        calls.push_back("resolveTexture");
    }
    void resolveTextureRegion(const rhi::RenderTexture*, uint32_t, uint32_t, const rhi::RenderTexture*,
                              const rhi::RenderRect*, rhi::RenderResolveMode) override {
        calls.push_back("resolveTextureRegion");
    }
    void buildBottomLevelAS(const rhi::RenderAccelerationStructure*, rhi::RenderBufferReference,
                            const rhi::RenderBottomLevelASBuildInfo&) override {
        calls.push_back("buildBottomLevelAS");
    }
    void buildTopLevelAS(const rhi::RenderAccelerationStructure*, rhi::RenderBufferReference,
                         rhi::RenderBufferReference, const rhi::RenderTopLevelASBuildInfo&) override {
        calls.push_back("buildTopLevelAS");
    }
    void discardTexture(const rhi::RenderTexture*) override { calls.push_back("discardTexture"); }
    void resetQueryPool(const rhi::RenderQueryPool*, uint32_t, uint32_t) override { calls.push_back("resetQueryPool"); }
    void writeTimestamp(const rhi::RenderQueryPool*, uint32_t) override { calls.push_back("writeTimestamp"); }
};

}  // namespace prism_test
