// Command lists, command queues, fences, semaphores and timestamp query pools.
#include "vulkan_common.h"

#include <algorithm>

namespace rhi {

namespace {

// Translates the engine's stage bits into Vulkan pipeline stages for barriers. The result may be
// zero when no known bit is set, and Vulkan does not accept an empty stage mask in its original
// barrier call, so barriers() adds a top or bottom of pipe bit on each side.
VkPipelineStageFlags toVulkanStages(uint32_t stages, const RenderDeviceCapabilities& capabilities) {
    VkPipelineStageFlags flags = 0;
    if (stages & RenderBarrierStage::GRAPHICS) {
        flags |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        // Vulkan only allows the geometry stage in a mask when the geometry shader feature is
        // available, so the bit depends on the device capability rather than being set for all
        // graphics barriers.
        if (capabilities.geometryShader) {
            flags |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
        }
    }
    if (stages & RenderBarrierStage::COMPUTE) {
        flags |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
        // Ray tracing has no stage bit of its own in the engine's enum as used here. A caller that
        // synchronises acceleration structure builds or ray tracing shaders has to pass COMPUTE,
        // and the two extension stages are added only where the device supports them.
        if (capabilities.raytracing) {
            flags |= VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR |
                     VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
        }
    }
    if (stages & RenderBarrierStage::COPY) {
        // The host stage is included along with transfers, so a copy barrier also orders CPU
        // access to mapped memory, as needed when a read-back buffer is filled by the GPU and then
        // read by the host.
        flags |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    }
    return flags;
}

// Converts edges to an offset and a size, with right and bottom exclusive: left 10, top 20, right
// 110, bottom 70 gives offset (10, 20) and extent 100 by 50. Right must not be less than left, nor
// bottom less than top, because a negative difference would turn into a huge unsigned extent.
VkRect2D toVulkanRect(const RenderRect& rect) {
    VkRect2D result;
    result.offset = {rect.left, rect.top};
    result.extent = {static_cast<uint32_t>(rect.right - rect.left), static_cast<uint32_t>(rect.bottom - rect.top)};
    return result;
}

VkViewport toVulkanViewport(const RenderViewport& viewport) {
    return {viewport.x, viewport.y, viewport.width, viewport.height, viewport.minDepth, viewport.maxDepth};
}

// These two masks are passed to pushConstants(), which intersects them with the stages of the
// range, so that each bind point updates only the stages that belong to it.
constexpr VkShaderStageFlags kGraphicsStages = VK_SHADER_STAGE_VERTEX_BIT |
                                               VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT |
                                               VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT |
                                               VK_SHADER_STAGE_GEOMETRY_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
constexpr VkShaderStageFlags kRaytracingStages = VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_ANY_HIT_BIT_KHR |
                                                 VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR | VK_SHADER_STAGE_MISS_BIT_KHR |
                                                 VK_SHADER_STAGE_INTERSECTION_BIT_KHR |
                                                 VK_SHADER_STAGE_CALLABLE_BIT_KHR;

// The device keeps its family indices in a fixed order: slot 0 for direct work, slot 1 for
// compute, slot 2 for copy. Any type other than COPY or COMPUTE falls to the direct slot. Both the
// command pool and the queue are chosen through this function, which matters because a command
// buffer may only be submitted to a queue of the family its pool was created for.
uint32_t familyForType(const VulkanDevice* device, RenderCommandListType type) {
    switch (type) {
        case RenderCommandListType::COPY: return device->queueFamilyIndices[2];
        case RenderCommandListType::COMPUTE: return device->queueFamilyIndices[1];
        default: return device->queueFamilyIndices[0];
    }
}

VkDeviceAddress bufferAddress(const VulkanDevice* device, const RenderBufferReference& reference) {
    const auto* buffer = static_cast<const VulkanBuffer*>(reference.ref);
    // A reference without a buffer yields address 0 and its offset is ignored, so callers get a
    // plain null address instead of a small bogus one.
    if (buffer == nullptr) {
        return 0;
    }
    VkBufferDeviceAddressInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = buffer->vk;
    // The reference's byte offset is added to the start of the buffer, so the result points
    // straight at the referenced data. Vulkan requires the buffer to have been created with the
    // device address usage for this query.
    return device->fn.vkGetBufferDeviceAddress(device->vk, &info) + reference.offset;
}

}  // namespace

// Maps the engine's layout to the Vulkan one, both for barriers and for the layout arguments of
// copy commands. Anything unlisted becomes UNDEFINED, which Vulkan accepts as the old layout of a
// transition, where it lets the contents be dropped, but not as the new one.
VkImageLayout toVulkanImageLayout(RenderTextureLayout layout) {
    switch (layout) {
        case RenderTextureLayout::GENERAL: return VK_IMAGE_LAYOUT_GENERAL;
        case RenderTextureLayout::SHADER_READ: return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        case RenderTextureLayout::COLOR_WRITE: return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        case RenderTextureLayout::DEPTH_WRITE: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        case RenderTextureLayout::DEPTH_READ: return VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
        case RenderTextureLayout::COPY_SOURCE:
        // Resolves share the transfer layouts because vkCmdResolveImage, like the copy commands,
        // works on images in the transfer source and destination layouts.
        case RenderTextureLayout::RESOLVE_SOURCE: return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
        case RenderTextureLayout::COPY_DEST:
        case RenderTextureLayout::RESOLVE_DEST: return VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        case RenderTextureLayout::PRESENT: return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        default: return VK_IMAGE_LAYOUT_UNDEFINED;
    }
}

// ---------------------------------------------------------------------------------------
// Command list
// ---------------------------------------------------------------------------------------

VulkanCommandList::VulkanCommandList(VulkanCommandQueue* queue) : queue(queue) {
    VulkanDevice* device = queue->device;
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // This flag is what permits begin() to reset the command buffer individually; without it only
    // the whole pool could be reset.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = familyForType(device, queue->type);
    VkResult res = device->fn.vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateCommandPool", res);
        commandPool = VK_NULL_HANDLE;
        return;
    }

    VkCommandBufferAllocateInfo allocateInfo = {};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    res = device->fn.vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkAllocateCommandBuffers", res);
        // The null handle is the failure signal: createCommandList() tests it and hands out no
        // list.
        vk = VK_NULL_HANDLE;
    }
}

// Safe teardown depends on the caller: Vulkan forbids freeing a command buffer that is still
// pending on the GPU, so the last submission must have completed first. The buffer goes before its
// pool, and both checks allow for a constructor that stopped half way.
VulkanCommandList::~VulkanCommandList() {
    VulkanDevice* device = queue->device;
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    }
    if (commandPool != VK_NULL_HANDLE) {
        device->fn.vkDestroyCommandPool(device->vk, commandPool, nullptr);
    }
}

const VulkanDeviceFunctions& VulkanCommandList::fn() const {
    return queue->device->fn;
}

// Drops whatever was recorded before and starts afresh. The previous submission of this list must
// have finished executing, since a pending command buffer may not be reset; waiting on the fence
// given to executeCommandLists() is the way to know that.
void VulkanCommandList::begin() {
    fn().vkResetCommandBuffer(vk, 0);
    VkCommandBufferBeginInfo beginInfo = {};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // One-time submit means that a recording may be executed once only; the list has to go through
    // begin() and end() again before it is submitted another time.
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    const VkResult res = fn().vkBeginCommandBuffer(vk, &beginInfo);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkBeginCommandBuffer", res);
        return;
    }
    recording = true;
}

void VulkanCommandList::end() {
    // A render pass opened lazily by a draw or clear is still open at this point, and Vulkan does
    // not allow a command buffer to end inside one.
    endActiveRenderPass();
    recording = false;
    const VkResult res = fn().vkEndCommandBuffer(vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkEndCommandBuffer", res);
        return;
    }
    // The framebuffer and layouts are per-recording state. Clearing them means the next recording
    // has to set its own and cannot carry on with pointers to objects that may have been destroyed
    // in the meantime.
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

// Opens the render pass on demand. setFramebuffer() only remembers the target, and the draws and
// attachment clears call this first, so barriers and copies placed between setFramebuffer() and
// the first draw do not split a pass. It does nothing if a pass is already open or no framebuffer
// is set.
void VulkanCommandList::checkActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE || targetFramebuffer == nullptr) {
        return;
    }
    VkRenderPassBeginInfo beginInfo = {};
    beginInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    beginInfo.renderPass = targetFramebuffer->renderPass;
    beginInfo.framebuffer = targetFramebuffer->vk;
    beginInfo.renderArea.offset = {0, 0};
    // The render area is always the full framebuffer; narrower regions are left to scissors and
    // clear rectangles.
    beginInfo.renderArea.extent = {targetFramebuffer->width, targetFramebuffer->height};
    fn().vkCmdBeginRenderPass(vk, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);
    // The stored handle doubles as the "pass is open" flag, which the next call and
    // endActiveRenderPass() test.
    activeRenderPass = targetFramebuffer->renderPass;
}

// Closes the pass if there is one and is harmless otherwise, so it can be called ahead of any
// command that must be recorded outside a render pass. targetFramebuffer is kept, so the next draw
// or clear reopens a pass on the same target.
void VulkanCommandList::endActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        fn().vkCmdEndRenderPass(vk);
        activeRenderPass = VK_NULL_HANDLE;
    }
}

// Records one pipeline barrier for all given buffers and textures. The caller names only the new
// stages and layouts; the old ones come from the state stored in each resource, which is then
// updated. That state follows the order of recording on the CPU, not execution on the GPU, so
// lists touching the same resource have to be submitted in the order in which they were recorded.
void VulkanCommandList::barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers,
                                 uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                 uint32_t textureBarriersCount) {
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    // A general layout transition is not allowed inside a render pass, so the open one is closed
    // and the next draw starts a new one.
    endActiveRenderPass();

    const RenderDeviceCapabilities& capabilities = queue->device->capabilities;
    // The scratch vectors are kept per thread to reuse their capacity between calls. Vulkan reads
    // the arrays while the command is being recorded, so they can be cleared and refilled on the
    // next call.
    thread_local std::vector<VkBufferMemoryBarrier> bufferMemoryBarriers;
    thread_local std::vector<VkImageMemoryBarrier> imageMemoryBarriers;
    bufferMemoryBarriers.clear();
    imageMemoryBarriers.clear();

    // The added bottom and top of pipe bits keep both masks non-zero, for instance when a resource
    // has never been used and its stored stages are 0. They add no waiting of their own on real
    // work.
    const VkPipelineStageFlags dstStages = toVulkanStages(stages, capabilities) | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    VkPipelineStageFlags srcStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
    // Access is deliberately broad: all memory reads and writes on both sides. This makes the
    // barrier valid for every stage combination, with precision coming from the stage masks alone.
    const VkAccessFlags access = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;

    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        auto* buffer = static_cast<VulkanBuffer*>(bufferBarriers[i].buffer);
        // The source mask is the union over all resources in the call. If one buffer was last used
        // by COPY and another by COMPUTE, the single barrier waits for both stages on behalf of
        // both buffers.
        srcStages |= toVulkanStages(buffer->barrierStages, capabilities);
        VkBufferMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = access;
        barrier.dstAccessMask = access;
        // Ignored family indices mean that no queue family ownership transfer takes place; the
        // barrier only orders work and makes memory visible.
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer->vk;
        barrier.offset = 0;
        barrier.size = buffer->desc.size;
        bufferMemoryBarriers.push_back(barrier);
        buffer->barrierStages = stages;
    }

    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto* texture = static_cast<VulkanTexture*>(textureBarriers[i].texture);
        srcStages |= toVulkanStages(texture->barrierStages, capabilities);
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = access;
        barrier.dstAccessMask = access;
        // The old layout must be what the image is really in, or UNDEFINED, so any code that
        // changes an image's layout by other means has to update textureLayout as well.
        barrier.oldLayout = toVulkanImageLayout(texture->textureLayout);
        barrier.newLayout = toVulkanImageLayout(textureBarriers[i].layout);
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = texture->vk;
        barrier.subresourceRange.aspectMask = vulkanTextureAspect(texture);
        barrier.subresourceRange.baseMipLevel = 0;
        // One layout is stored for the whole texture, so the transition has to cover all mips and
        // all layers. Moving a single mip here would leave the stored value wrong for the others.
        barrier.subresourceRange.levelCount = VK_REMAINING_MIP_LEVELS;
        barrier.subresourceRange.baseArrayLayer = 0;
        barrier.subresourceRange.layerCount = VK_REMAINING_ARRAY_LAYERS;
        imageMemoryBarriers.push_back(barrier);
        texture->textureLayout = textureBarriers[i].layout;
        texture->barrierStages = stages;
    }

    fn().vkCmdPipelineBarrier(vk, srcStages, dstStages, 0, 0, nullptr,
                              static_cast<uint32_t>(bufferMemoryBarriers.size()), bufferMemoryBarriers.data(),
                              static_cast<uint32_t>(imageMemoryBarriers.size()), imageMemoryBarriers.data());
}

// The three counts are workgroups, not shader invocations: with a local size of 8 by 8, covering
// 1920 by 1080 pixels takes 240 by 135 groups.
void VulkanCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) {
    fn().vkCmdDispatch(vk, x, y, z);
}

// Launches rays using four tables that all live in one shader binding table buffer. Each group
// describes its part by offset, stride and size relative to that buffer's address. The ray tracing
// pipeline, its layout and descriptor sets have to be bound beforehand.
void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                  RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo& groupsInfo) {
    const VkDeviceAddress base = bufferAddress(queue->device, shaderBindingTable);
    auto region = [base](const RenderShaderBindingGroupInfo& group) {
        VkStridedDeviceAddressRegionKHR result = {};
        // An empty group keeps the zeroed region, which Vulkan takes as a table that is not used.
        // Computing an address for it would yield a pointer with nothing behind it.
        if (group.size != 0) {
            // The start index selects a record inside the group. With a base of 65536, offset 256,
            // index 2 and stride 64, the address is 65536 + 256 + 128 = 65920. The cast makes the
            // multiplication 64-bit.
            result.deviceAddress = base + group.offset + uint64_t(group.startIndex) * group.stride;
            result.stride = group.stride;
            result.size = group.size;
        }
        return result;
    };
    VkStridedDeviceAddressRegionKHR rayGen = region(groupsInfo.rayGen);
    // Vulkan requires the ray generation region to hold exactly one record, that is, a size equal
    // to its stride, whatever size the whole group has. The start index above decides which record
    // that is.
    rayGen.size = rayGen.stride;
    const VkStridedDeviceAddressRegionKHR miss = region(groupsInfo.miss);
    const VkStridedDeviceAddressRegionKHR hitGroup = region(groupsInfo.hitGroup);
    const VkStridedDeviceAddressRegionKHR callable = region(groupsInfo.callable);
    fn().vkCmdTraceRaysKHR(vk, &rayGen, &miss, &hitGroup, &callable, width, height, depth);
}

void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    // The render pass has to be open before the draw is recorded. Pipeline, descriptors and
    // dynamic state may have been set before this point, as those commands are valid both inside
    // and outside a pass.
    checkActiveRenderPass();
    fn().vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

// baseVertexLocation is signed and is added to each index after it has been fetched, so several
// meshes can share one vertex buffer while keeping indices that start at zero.
void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndexLocation, int32_t baseVertexLocation,
                                             uint32_t startInstanceLocation) {
    checkActiveRenderPass();
    fn().vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                          startInstanceLocation);
}

// The type stored in the base class picks both the bind point and the downcast, so it must agree
// with the real class of the object. The three bind points are independent: binding a compute
// pipeline leaves the graphics one in place. An unknown type binds nothing.
void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* base = static_cast<const VulkanPipeline*>(pipeline);
    switch (base->type) {
        case RenderPipelineType::COMPUTE:
            fn().vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_COMPUTE,
                                   static_cast<const VulkanComputePipeline*>(base)->vk);
            break;
        case RenderPipelineType::GRAPHICS:
            fn().vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                   static_cast<const VulkanGraphicsPipeline*>(base)->vk);
            break;
        case RenderPipelineType::RAYTRACING:
            fn().vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR,
                                   static_cast<const VulkanRaytracingPipeline*>(base)->vk);
            break;
        default:
            break;
    }
}

// Nothing is recorded here. The layout is only remembered, because Vulkan wants it as an argument
// with every push constant and descriptor set command. It therefore has to be set, after begin(),
// before setComputePushConstants() or setComputeDescriptorSet(), which dereference it without a
// check. The graphics and ray tracing variants work the same way.
void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

// Shared by the three bind points. The offset is relative to the chosen range, not to the whole
// push constant block: for a range at 16 with 32 bytes, offset 4 and size 8 write bytes 20 to 27.
// A size of 0 stands for the size of the range, so offset 0 with size 0 writes all 32 bytes.
// rangeIndex is not checked and must be valid for the layout.
void VulkanCommandList::pushConstants(const VulkanPipelineLayout* pipelineLayout, VkShaderStageFlags bindPointStages,
                                      uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    const VkPushConstantRange& range = pipelineLayout->pushConstantRanges[rangeIndex];
    fn().vkCmdPushConstants(vk, pipelineLayout->vk, range.stageFlags & bindPointStages, range.offset + offset,
                            size != 0 ? size : range.size, data);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                uint32_t size) {
    pushConstants(activeComputePipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, rangeIndex, data, offset, size);
}

// Binds one set at the given index with no dynamic offsets. The layout passed in must be
// compatible with that of the pipeline used later, otherwise Vulkan treats the set as not bound
// for it.
void VulkanCommandList::setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* pipelineLayout,
                                         RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    const auto* set = static_cast<const VulkanDescriptorSet*>(descriptorSet);
    fn().vkCmdBindDescriptorSets(vk, bindPoint, pipelineLayout->vk, setIndex, 1, &set->vk, 0, nullptr);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

// Uses the layout of the last setGraphicsPipelineLayout() call. Data is copied into the command
// buffer during recording, so the caller's memory is free again on return.
void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                 uint32_t size) {
    pushConstants(activeGraphicsPipelineLayout, kGraphicsStages, rangeIndex, data, offset, size);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsRootDescriptor(RenderBufferReference, uint32_t) {}

void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeRaytracingPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                   uint32_t size) {
    pushConstants(activeRaytracingPipelineLayout, kRaytracingStages, rangeIndex, data, offset, size);
}

// Ray tracing has its own bind point in Vulkan, so sets bound for compute are not seen by
// traceRays() and have to be bound again through this method.
void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, activeRaytracingPipelineLayout, descriptorSet,
                     setIndex);
}

// A null view, an unlisted format or an unsupported 8-bit format returns early and records
// nothing, which leaves the previously bound index buffer in effect for later draws.
void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        return;
    }
    VkIndexType indexType;
    switch (view->format) {
        case RenderFormat::R32_UINT:
            indexType = VK_INDEX_TYPE_UINT32;
            break;
        case RenderFormat::R16_UINT:
            indexType = VK_INDEX_TYPE_UINT16;
            break;
        case RenderFormat::R8_UINT:
            // 8-bit indices exist only where their extension was enabled.
            if (!queue->device->uint8IndexSupported) {
                fprintf(stderr, "8-bit index buffers are not supported by this device.\n");
                return;
            }
            indexType = VK_INDEX_TYPE_UINT8_EXT;
            break;
        default:
            return;
    }
    const auto* buffer = static_cast<const VulkanBuffer*>(view->buffer.ref);
    fn().vkCmdBindIndexBuffer(vk, buffer != nullptr ? buffer->vk : VK_NULL_HANDLE, view->buffer.offset, indexType);
}

// Binds viewCount consecutive slots beginning at startSlot. With startSlot 2 and three views,
// slots 2, 3 and 4 change and the others keep their buffers.
void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                         const RenderInputSlot*) {
    if (views == nullptr || viewCount == 0) {
        return;
    }
    thread_local std::vector<VkBuffer> buffers;
    thread_local std::vector<VkDeviceSize> offsets;
    buffers.clear();
    offsets.clear();
    // The device's null buffer stands in for views without a buffer, since Vulkan does not accept
    // a null handle here unless the null descriptor feature is enabled. Keeping an entry for such
    // a view also keeps the following views in their proper slots.
    const auto* fallback = static_cast<const VulkanBuffer*>(queue->device->nullBuffer.get());
    for (uint32_t i = 0; i < viewCount; i++) {
        const auto* buffer = static_cast<const VulkanBuffer*>(views[i].buffer.ref);
        if (buffer != nullptr) {
            buffers.push_back(buffer->vk);
        } else {
            buffers.push_back(fallback != nullptr ? fallback->vk : VK_NULL_HANDLE);
        }
        offsets.push_back(views[i].buffer.offset);
    }
    fn().vkCmdBindVertexBuffers(vk, startSlot, viewCount, buffers.data(), offsets.data());
}

void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    // The usual single viewport is converted on the stack, without going through the scratch
    // vector; the recorded command is the same. setScissors() follows the same pattern.
    if (count == 1) {
        const VkViewport viewport = toVulkanViewport(viewports[0]);
        fn().vkCmdSetViewport(vk, 0, 1, &viewport);
        return;
    }
    thread_local std::vector<VkViewport> scratch;
    scratch.clear();
    for (uint32_t i = 0; i < count; i++) {
        scratch.push_back(toVulkanViewport(viewports[i]));
    }
    fn().vkCmdSetViewport(vk, 0, count, scratch.data());
}

void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    if (count == 1) {
        const VkRect2D rect = toVulkanRect(scissorRects[0]);
        fn().vkCmdSetScissor(vk, 0, 1, &rect);
        return;
    }
    thread_local std::vector<VkRect2D> scratch;
    scratch.clear();
    for (uint32_t i = 0; i < count; i++) {
        scratch.push_back(toVulkanRect(scissorRects[i]));
    }
    fn().vkCmdSetScissor(vk, 0, count, scratch.data());
}

// Switching targets closes the current pass but does not open the new one; that is left to the
// next draw or clear. Calling it with the framebuffer already in use therefore still splits the
// pass. A null framebuffer is accepted and leaves draws without a pass to open.
void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    endActiveRenderPass();
    targetFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer);
}

// The bias values take effect only for pipelines that were created with depth bias enabled and as
// dynamic state, as Vulkan defines it.
void VulkanCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    fn().vkCmdSetDepthBias(vk, depthBias, depthBiasClamp, slopeScaledDepthBias);
}

// Fills the rectangles for vkCmdClearAttachments. A count of zero means the whole framebuffer, in
// which case framebuffer must not be null and rects is not read. Otherwise each rectangle must lie
// within the render area, as Vulkan does not clip it. Only the first layer is cleared.
static void buildClearRects(const VulkanFramebuffer* framebuffer, const RenderRect* rects, uint32_t count,
                            std::vector<VkClearRect>& out) {
    out.clear();
    if (count == 0) {
        VkClearRect clearRect = {};
        clearRect.rect.offset = {0, 0};
        clearRect.rect.extent = {framebuffer->width, framebuffer->height};
        clearRect.baseArrayLayer = 0;
        clearRect.layerCount = 1;
        out.push_back(clearRect);
        return;
    }
    for (uint32_t i = 0; i < count; i++) {
        VkClearRect clearRect = {};
        clearRect.rect = toVulkanRect(rects[i]);
        clearRect.baseArrayLayer = 0;
        clearRect.layerCount = 1;
        out.push_back(clearRect);
    }
}

// Clears inside the render pass, so the pass is opened first and a framebuffer must have been set.
// The clear is ordered with the draws around it and can be limited to rectangles, unlike a load
// operation at the start of the pass.
void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    checkActiveRenderPass();
    thread_local std::vector<VkClearRect> rects;
    buildClearRects(targetFramebuffer, clearRects, clearRectsCount, rects);
    VkClearAttachment attachment = {};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    // This is the position among the colour attachments of the subpass, not an index into all
    // attachments of the framebuffer.
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color.float32[0] = colorValue.r;
    attachment.clearValue.color.float32[1] = colorValue.g;
    attachment.clearValue.color.float32[2] = colorValue.b;
    attachment.clearValue.color.float32[3] = colorValue.a;
    fn().vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::clearDepth(bool clearDepthAspect, bool clearStencilAspect, float depthValue,
                                   uint32_t stencilValue, const RenderRect* clearRects, uint32_t clearRectsCount) {
    checkActiveRenderPass();
    VkClearAttachment attachment = {};
    attachment.aspectMask |= clearDepthAspect ? VK_IMAGE_ASPECT_DEPTH_BIT : 0;
    attachment.aspectMask |= clearStencilAspect ? VK_IMAGE_ASPECT_STENCIL_BIT : 0;
    // With neither aspect requested there is nothing to clear, and Vulkan rejects an empty aspect
    // mask. The render pass has already been opened by then, which is harmless.
    if (attachment.aspectMask == 0) {
        return;
    }
    thread_local std::vector<VkClearRect> rects;
    buildClearRects(targetFramebuffer, clearRects, clearRectsCount, rects);
    attachment.clearValue.depthStencil.depth = depthValue;
    attachment.clearValue.depthStencil.stencil = stencilValue;
    fn().vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                         uint64_t size) {
    // Transfer commands are not allowed inside a render pass.
    endActiveRenderPass();
    const auto* dst = static_cast<const VulkanBuffer*>(dstBuffer.ref);
    const auto* src = static_cast<const VulkanBuffer*>(srcBuffer.ref);
    VkBufferCopy region = {};
    region.srcOffset = srcBuffer.offset;
    region.dstOffset = dstBuffer.offset;
    region.size = size;
    // Vulkan takes the source first, whereas this interface takes the destination first, so the
    // order is swapped here. If both references name the same buffer, the two ranges must not
    // overlap.
    fn().vkCmdCopyBuffer(vk, src->vk, dst->vk, 1, &region);
}

// Chooses among three commands by the kind of each location: footprint to subresource is an
// upload, subresource to footprint a read-back, and what remains is treated as image to image.
// Textures must already be in a layout valid for the transfer, since the stored layout is passed
// on and no transition is made here.
void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                          const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox* srcBox) {
    endActiveRenderPass();
    // The cast by itself reads nothing. For a read-back the destination is a buffer, and this
    // pointer is then left unused.
    const auto* dstTexture = static_cast<const VulkanTexture*>(dstLocation.texture);
    if (dstLocation.type == RenderTextureCopyType::SUBRESOURCE &&
        srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto* srcBuffer = static_cast<const VulkanBuffer*>(srcLocation.buffer);
        const auto& footprint = srcLocation.placedFootprint;
        const bool blockCompressed = RenderFormatIsBlockCompressed(dstTexture->desc.format);
        VkBufferImageCopy region = {};
        region.bufferOffset = footprint.offset;
        // Vulkan counts the row length in texels and, for block formats, wants a multiple of the
        // block size. The rounding assumes blocks of 4 by 4 texels: a rowWidth of 10 becomes 13 /
        // 4 * 4 = 12, while 8 stays 11 / 4 * 4 = 8. The height is handled alike.
        region.bufferRowLength = blockCompressed ? (footprint.rowWidth + 3) / 4 * 4 : footprint.rowWidth;
        region.bufferImageHeight = blockCompressed ? (footprint.height + 3) / 4 * 4 : footprint.height;
        region.imageSubresource.aspectMask = vulkanTextureAspect(dstTexture);
        region.imageSubresource.mipLevel = dstLocation.subresource.index;
        region.imageSubresource.baseArrayLayer = dstLocation.subresource.arrayIndex;
        region.imageSubresource.layerCount = 1;
        region.imageOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        // The extent is the true size of the copied area, not the padded one used for the row
        // length. Vulkan accepts an extent that is no multiple of the block size if it reaches the
        // edge of the mip level, as small mips do.
        region.imageExtent = {footprint.width, footprint.height, footprint.depth};
        fn().vkCmdCopyBufferToImage(vk, srcBuffer->vk, dstTexture->vk,
                                    toVulkanImageLayout(dstTexture->textureLayout), 1, &region);
        return;
    }

    const auto* srcTexture = static_cast<const VulkanTexture*>(srcLocation.texture);
    if (dstLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT &&
        srcLocation.type == RenderTextureCopyType::SUBRESOURCE) {
        // Texture to buffer (read-back): the mirror of the upload above.
        const auto* dstBuffer = static_cast<const VulkanBuffer*>(dstLocation.buffer);
        const auto& footprint = dstLocation.placedFootprint;
        const bool blockCompressed = RenderFormatIsBlockCompressed(srcTexture->desc.format);
        VkBufferImageCopy region = {};
        region.bufferOffset = footprint.offset;
        region.bufferRowLength = blockCompressed ? (footprint.rowWidth + 3) / 4 * 4 : footprint.rowWidth;
        region.bufferImageHeight = blockCompressed ? (footprint.height + 3) / 4 * 4 : footprint.height;
        region.imageSubresource.aspectMask = vulkanTextureAspect(srcTexture);
        region.imageSubresource.mipLevel = srcLocation.subresource.index;
        region.imageSubresource.baseArrayLayer = srcLocation.subresource.arrayIndex;
        region.imageSubresource.layerCount = 1;
        // The box limits what is read from the texture, with right, bottom and back exclusive.
        // Without one, the copy starts at the origin and takes its size from the footprint. The
        // row length and height above come from the footprint in both cases, so they must be large
        // enough for the box.
        if (srcBox != nullptr) {
            region.imageOffset = {srcBox->left, srcBox->top, srcBox->front};
            region.imageExtent = {static_cast<uint32_t>(srcBox->right - srcBox->left),
                                  static_cast<uint32_t>(srcBox->bottom - srcBox->top),
                                  static_cast<uint32_t>(srcBox->back - srcBox->front)};
        } else {
            region.imageOffset = {0, 0, 0};
            region.imageExtent = {footprint.width, footprint.height, footprint.depth};
        }
        fn().vkCmdCopyImageToBuffer(vk, srcTexture->vk, toVulkanImageLayout(srcTexture->textureLayout),
                                    dstBuffer->vk, 1, &region);
        return;
    }

    // Here both locations are expected to be subresources. One mip of one layer is copied, with
    // the position in the destination given by dstX, dstY and dstZ.
    VkImageCopy region = {};
    region.srcSubresource.aspectMask = vulkanTextureAspect(srcTexture);
    region.srcSubresource.mipLevel = srcLocation.subresource.index;
    region.srcSubresource.baseArrayLayer = srcLocation.subresource.arrayIndex;
    region.srcSubresource.layerCount = 1;
    region.dstSubresource.aspectMask = vulkanTextureAspect(dstTexture);
    region.dstSubresource.mipLevel = dstLocation.subresource.index;
    region.dstSubresource.baseArrayLayer = dstLocation.subresource.arrayIndex;
    region.dstSubresource.layerCount = 1;
    region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
    if (srcBox != nullptr) {
        region.srcOffset = {srcBox->left, srcBox->top, srcBox->front};
        region.extent = {static_cast<uint32_t>(srcBox->right - srcBox->left),
                         static_cast<uint32_t>(srcBox->bottom - srcBox->top),
                         static_cast<uint32_t>(srcBox->back - srcBox->front)};
    } else {
        region.srcOffset = {0, 0, 0};
        region.extent = {srcTexture->desc.width, srcTexture->desc.height, srcTexture->desc.depth};
    }
    fn().vkCmdCopyImage(vk, srcTexture->vk, toVulkanImageLayout(srcTexture->textureLayout), dstTexture->vk,
                        toVulkanImageLayout(dstTexture->textureLayout), 1, &region);
}

void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    endActiveRenderPass();
    const auto* dst = static_cast<const VulkanBuffer*>(dstBuffer);
    const auto* src = static_cast<const VulkanBuffer*>(srcBuffer);
    VkBufferCopy region = {};
    // The amount is the destination's full size, with both offsets left at zero, so the source has
    // to be at least as large.
    region.size = dst->desc.size;
    fn().vkCmdCopyBuffer(vk, src->vk, dst->vk, 1, &region);
}

void VulkanCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    endActiveRenderPass();
    const auto* dst = static_cast<const VulkanTexture*>(dstTexture);
    const auto* src = static_cast<const VulkanTexture*>(srcTexture);
    thread_local std::vector<VkImageCopy> regions;
    regions.clear();
    // The loop follows the destination's mip count and sizes, so the source needs at least as many
    // mips with matching dimensions. All regions go into one command.
    for (uint32_t mip = 0; mip < dst->desc.mipLevels; mip++) {
        VkImageCopy region = {};
        region.srcSubresource = {vulkanTextureAspect(src), mip, 0, 1};
        region.dstSubresource = {vulkanTextureAspect(dst), mip, 0, 1};
        // Each mip halves the size, rounding down but never below 1. For a 256 by 64 texture, mip
        // 7 is 2 wide, and 64 >> 7 would be 0, so the height is held at 1; a zero extent is not
        // valid.
        region.extent.width = std::max(dst->desc.width >> mip, 1u);
        region.extent.height = std::max(dst->desc.height >> mip, 1u);
        region.extent.depth = std::max(dst->desc.depth >> mip, 1u);
        regions.push_back(region);
    }
    fn().vkCmdCopyImage(vk, src->vk, toVulkanImageLayout(src->textureLayout), dst->vk,
                        toVulkanImageLayout(dst->textureLayout), static_cast<uint32_t>(regions.size()),
                        regions.data());
}

void VulkanCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr, RenderResolveMode::AVERAGE);
}

void VulkanCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture* srcTexture, const RenderRect* srcRect,
                                             RenderResolveMode) {
    const auto* dst = static_cast<const VulkanTexture*>(dstTexture);
    const auto* src = static_cast<const VulkanTexture*>(srcTexture);
    thread_local std::vector<VkImageResolve> regions;
    regions.clear();
    for (uint32_t mip = 0; mip < dst->desc.mipLevels; mip++) {
        VkImageResolve region = {};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
        region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, 1};
        region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), 0};
        if (srcRect != nullptr) {
            region.srcOffset = {srcRect->left, srcRect->top, 0};
            region.extent = {static_cast<uint32_t>(srcRect->right - srcRect->left),
                             static_cast<uint32_t>(srcRect->bottom - srcRect->top), dst->desc.depth};
        } else {
            region.srcOffset = {0, 0, 0};
            region.extent = {dst->desc.width, dst->desc.height, dst->desc.depth};
        }
        regions.push_back(region);
    }
    fn().vkCmdResolveImage(vk, src->vk, toVulkanImageLayout(src->textureLayout), dst->vk,
                           toVulkanImageLayout(dst->textureLayout), static_cast<uint32_t>(regions.size()),
                           regions.data());
}

// Records a full build, not an update, of a bottom level structure from the geometry prepared in
// buildInfo. The scratch memory must stay untouched by other work until the build is done on the
// GPU, and a barrier is needed before the structure is used for a top level build or for tracing.
void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                           RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo& buildInfo) {
    const auto* structure = static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure);
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags |= buildInfo.preferFastTrace ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR : 0;
    geometryInfo.flags |= buildInfo.preferFastBuild ? VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR : 0;
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure = structure->vk;
    geometryInfo.geometryCount = buildInfo.meshCount;
    // buildData is a byte container holding an array of Vulkan geometry records. It must contain
    // at least meshCount of them, and the addresses inside them must still be valid when the build
    // executes.
    geometryInfo.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    geometryInfo.scratchData.deviceAddress = bufferAddress(queue->device, scratchBuffer);

    // One range per geometry, each with its mesh's own primitive count: the driver reads as
    // many ranges as there are geometries, so a single range of the total let it read past
    // the record for a build of two meshes or more.
    thread_local std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
    // The list has one entry per element of meshPrimitiveCounts, so that container must be as long
    // as meshCount. The zeroed entries keep primitiveOffset, firstVertex and transformOffset at 0,
    // which makes each geometry start at the address in its own record.
    ranges.assign(buildInfo.meshPrimitiveCounts.size(), VkAccelerationStructureBuildRangeInfoKHR{});
    for (size_t i = 0; i < ranges.size(); i++) {
        ranges[i].primitiveCount = buildInfo.meshPrimitiveCounts[i];
    }
    // The command expects an array of pointers, one for each structure being built. With a single
    // build, the address of this one pointer serves as that array.
    const VkAccelerationStructureBuildRangeInfoKHR* rangeList = ranges.data();
    fn().vkCmdBuildAccelerationStructuresKHR(vk, 1, &geometryInfo, &rangeList);
}

// Builds the structure over instances, which refer to bottom level structures that must have been
// built before this executes on the GPU. A top level build takes exactly one geometry of the
// instances type, hence the fixed count of 1.
void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                        RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                        const RenderTopLevelASBuildInfo& buildInfo) {
    const auto* structure = static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure);
    VkAccelerationStructureGeometryKHR geometry = {};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    // False means that the buffer holds the instance records themselves, one after another, rather
    // than a list of addresses to them.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = bufferAddress(queue->device, instancesBuffer);

    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure = structure->vk;
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    geometryInfo.scratchData.deviceAddress = bufferAddress(queue->device, scratchBuffer);

    VkAccelerationStructureBuildRangeInfoKHR range = {};
    // For an instances geometry, a primitive is an instance, so three objects in the scene give a
    // count of 3 regardless of how many triangles they have.
    range.primitiveCount = buildInfo.instanceCount;
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    fn().vkCmdBuildAccelerationStructuresKHR(vk, 1, &geometryInfo, &ranges);
}

void VulkanCommandList::discardTexture(const RenderTexture*) {}

// Queries must be reset on the GPU before they are written again; a timestamp written to a query
// that was not reset is invalid in Vulkan. The usual order is this call, then writeTimestamp(),
// then queryResults() once the work has completed.
void VulkanCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                                       uint32_t queryCount) {
    const auto* pool = static_cast<const VulkanQueryPool*>(queryPool);
    fn().vkCmdResetQueryPool(vk, pool->vk, queryFirstIndex, queryCount);
}

void VulkanCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    const auto* pool = static_cast<const VulkanQueryPool*>(queryPool);
    // At the bottom of the pipe, the time is taken once all earlier commands have finished, so the
    // difference between two such queries covers the work recorded between them.
    fn().vkCmdWriteTimestamp(vk, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, pool->vk, queryIndex);
}

// ---------------------------------------------------------------------------------------
// Command queue
// ---------------------------------------------------------------------------------------

VulkanCommandQueue::VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type)
    : device(device), type(type) {
    familyIndex = familyForType(device, type);
    VulkanQueueFamily& family = device->queueFamilies[familyIndex];
    uint32_t best = 0;
    for (uint32_t i = 1; i < family.queues.size(); i++) {
        // The strict comparison keeps the lowest index on a tie. With 2, 1 and 1 registrations,
        // index 1 is chosen; with all of them equal, index 0.
        if (family.queues[i].virtualQueues.size() < family.queues[best].virtualQueues.size()) {
            best = i;
        }
    }
    queueIndex = best;
    queue = &family.queues[best];
    // The mutex belongs to the Vulkan queue and is made by its first user, so that every object
    // sharing the queue locks the same one.
    if (!queue->mutex) {
        queue->mutex = std::make_unique<std::mutex>();
    }
    queue->virtualQueues.insert(this);
}

// Removing the registration frees the place for the balancing done in the constructor. The Vulkan
// queue itself belongs to the device and is not destroyed.
VulkanCommandQueue::~VulkanCommandQueue() {
    if (queue != nullptr) {
        queue->virtualQueues.erase(this);
    }
}

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
    // A pool or command buffer the device refused (and that was reported) makes no list.
    auto list = std::make_unique<VulkanCommandList>(this);
    if (list->vk == VK_NULL_HANDLE) {
        return nullptr;
    }
    return list;
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<VulkanSwapChain>(this, desc);
}

// Submits all lists as one batch: they start in array order after the wait semaphores have been
// signalled, and the signal semaphores and the fence fire when the whole batch is complete. The
// call does not wait for the GPU. Each list must have been closed with end().
void VulkanCommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore* const* waitSemaphores,
                                             uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore* const* signalSemaphores,
                                             uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    thread_local std::vector<VkSemaphore> waitHandles;
    thread_local std::vector<VkPipelineStageFlags> waitStages;
    thread_local std::vector<VkSemaphore> signalHandles;
    thread_local std::vector<VkCommandBuffer> commandBuffers;
    waitHandles.clear();
    waitStages.clear();
    signalHandles.clear();
    commandBuffers.clear();

    // Direct work waits where it starts writing colour; compute and copy queues may have no
    // graphics stages at all, so their work waits from the start.
    const VkPipelineStageFlags waitStage = type == RenderCommandListType::DIRECT
                                               ? VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT
                                               : VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waitHandles.push_back(static_cast<const VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
        // Vulkan reads one stage mask per wait semaphore from a parallel array, so the two vectors
        // must grow together.
        waitStages.push_back(waitStage);
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        signalHandles.push_back(static_cast<const VulkanCommandSemaphore*>(signalSemaphores[i])->vk);
    }
    for (uint32_t i = 0; i < commandListCount; i++) {
        commandBuffers.push_back(static_cast<const VulkanCommandList*>(commandLists[i])->vk);
    }

    VkSubmitInfo submitInfo = {};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.waitSemaphoreCount = static_cast<uint32_t>(waitHandles.size());
    submitInfo.pWaitSemaphores = waitHandles.empty() ? nullptr : waitHandles.data();
    submitInfo.pWaitDstStageMask = waitStages.empty() ? nullptr : waitStages.data();
    submitInfo.commandBufferCount = static_cast<uint32_t>(commandBuffers.size());
    submitInfo.pCommandBuffers = commandBuffers.data();
    submitInfo.signalSemaphoreCount = static_cast<uint32_t>(signalHandles.size());
    submitInfo.pSignalSemaphores = signalHandles.data();

    // The fence is optional. When given, it must be unsignalled and not in use by another
    // submission, which waitForCommandFence() provides for by resetting it after a successful
    // wait.
    const VkFence fence =
        signalFence != nullptr ? static_cast<const VulkanCommandFence*>(signalFence)->vk : VK_NULL_HANDLE;
    VkResult res;
    {
        // Vulkan requires calls on one queue to be synchronised by the application, and other
        // objects may share this queue from other threads. The lock covers only the submission,
        // not the preparation above or the error report below.
        std::lock_guard lock(*queue->mutex);
        res = device->fn.vkQueueSubmit(queue->vk, 1, &submitInfo, fence);
    }
    if (res != VK_SUCCESS) {
        reportVulkanError("vkQueueSubmit", res);
    }
}

// Blocks without a time limit until the fence is signalled, then resets it for the next
// submission. The fence has to belong to a submission already made, and each one can be waited for
// only once, since a second wait would find it unsignalled again.
void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    auto* vulkanFence = static_cast<VulkanCommandFence*>(fence);
    const VkResult res = device->fn.vkWaitForFences(device->vk, 1, &vulkanFence->vk, VK_TRUE, UINT64_MAX);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkWaitForFences", res);
        return;
    }
    device->fn.vkResetFences(device->vk, 1, &vulkanFence->vk);
}

// ---------------------------------------------------------------------------------------
// Fence and semaphore
// ---------------------------------------------------------------------------------------

VulkanCommandFence::VulkanCommandFence(VulkanDevice* device) : device(device) {
    VkFenceCreateInfo fenceInfo = {};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    const VkResult res = device->fn.vkCreateFence(device->vk, &fenceInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateFence", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyFence(device->vk, vk, nullptr);
    }
}

// Creates a binary semaphore, as no timeline type is requested: each signal is consumed by one
// wait, so signals and waits have to come in pairs across submissions.
VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice* device) : device(device) {
    VkSemaphoreCreateInfo semaphoreInfo = {};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    const VkResult res = device->fn.vkCreateSemaphore(device->vk, &semaphoreInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateSemaphore", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroySemaphore(device->vk, vk, nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// Query pool
// ---------------------------------------------------------------------------------------

uint64_t vulkanTimestampToNanoseconds(uint64_t ticks, float timestampPeriod) {
    const uint64_t period = static_cast<uint64_t>(double(timestampPeriod) * 65536.0);
    // The product needs 128 bits: even with a period of 1.0, whose factor is 65536, tick counts
    // from 2 to the power of 48 upwards would overflow 64 bits before the shift.
    const unsigned __int128 product = static_cast<unsigned __int128>(ticks) * period;
    return static_cast<uint64_t>(product >> 16);
}

VulkanQueryPool::VulkanQueryPool(VulkanDevice* device, uint32_t queryCount) : device(device) {
    VkQueryPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    poolInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
    poolInfo.queryCount = queryCount;
    const VkResult res = device->fn.vkCreateQueryPool(device->vk, &poolInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateQueryPool", res);
        vk = VK_NULL_HANDLE;
        return;
    }
    // The results are sized only after the pool exists, so an empty vector also marks a pool that
    // failed to be created, and queryResults() returns at once for it.
    results.resize(queryCount, 0);
}

VulkanQueryPool::~VulkanQueryPool() {
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyQueryPool(device->vk, vk, nullptr);
    }
}

// Reads all timestamps of the pool and stores them in nanoseconds. No wait flag is passed, so if
// any query is not yet available the call returns a status other than success, which is reported.
// It should therefore run after the fence of the submission has been waited for, with every query
// in the pool written.
void VulkanQueryPool::queryResults() {
    if (results.empty()) {
        return;
    }
    // Fetched aside, so a partial answer leaves the previous results in place.
    thread_local std::vector<uint64_t> fetched;
    const uint32_t count = static_cast<uint32_t>(results.size());
    fetched.resize(count);
    // The stride is the size of one 64-bit value, so the values are packed without availability
    // words and fit the vector exactly.
    const VkResult res = device->fn.vkGetQueryPoolResults(device->vk, vk, 0, count, count * sizeof(uint64_t),
                                                          fetched.data(), sizeof(uint64_t), VK_QUERY_RESULT_64_BIT);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkGetQueryPoolResults", res);
        return;
    }
    const float period = device->physicalDeviceProperties.limits.timestampPeriod;
    for (uint32_t i = 0; i < count; i++) {
        results[i] = vulkanTimestampToNanoseconds(fetched[i], period);
    }
}

// The pointer stays valid for the life of the pool, as the vector is sized once in the
// constructor. The values are zero until the first successful queryResults() and are overwritten
// in place by later ones.
const uint64_t* VulkanQueryPool::getResults() const {
    return results.data();
}

uint32_t VulkanQueryPool::getCount() const {
    return static_cast<uint32_t>(results.size());
}

}  // namespace rhi
