// The Vulkan backend of the render hardware interface.
#pragma once

#include "rhi/rhi.h"
#include "rhi/vulkan_functions.h"
#include "rhi/vulkan_memory.h"

#include <array>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rhi {

// Implements the abstract Render types on Vulkan, mostly by pairing a raw handle called vk with a
// pointer back to the object it depends on. Control runs downwards: a VulkanInterface creates a
// VulkanDevice, the device creates resources, pipelines and command queues, and a queue creates
// command lists and swap chains. The create methods hand ownership to the caller as unique_ptr,
// while the links back are plain pointers, so objects have to be destroyed before whatever made
// them. A frame acquires a swap-chain texture, records into a command list between begin and end,
// submits it through the queue and presents, with semaphores ordering these steps on the GPU.
// Textures and buffers carry their last layout or barrier stages, which is the state that
// successive barriers share.
struct VulkanInterface;
struct VulkanDevice;
struct VulkanCommandQueue;
struct VulkanSwapChain;
struct VulkanPool;
struct VulkanTexture;
struct VulkanTextureView;

// ---------------------------------------------------------------------------------------
// Resources
// ---------------------------------------------------------------------------------------

struct VulkanBuffer : RenderBuffer {
    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // Plain pointer, so the pool is not kept alive by the resources made from it and has to
    // outlast them.
    VulkanPool* pool = nullptr;
    VulkanAllocation* allocation = nullptr;
    VulkanAllocationInfo allocationInfo = {};
    // A copy held by value, so the size and flags stay readable after the caller's description is
    // gone.
    RenderBufferDesc desc;
    // Stages of the last barrier (RenderBarrierStage bits).
    uint32_t barrierStages = RenderBarrierStage::NONE;

    VulkanBuffer() = default;
    VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    // Vulkan gives a buffer an address only if the bufferDeviceAddress feature is on and the
    // buffer was created with the matching usage bit; the device records the feature in
    // bufferDeviceAddressEnabled.
    uint64_t getDeviceAddress() const override;
};

struct VulkanBufferFormattedView : RenderBufferFormattedView {
    VkBufferView vk = VK_NULL_HANDLE;
    // The view has no device pointer of its own, so the VkDevice needed to destroy a VkBufferView
    // can be reached only through this buffer. The buffer object therefore has to outlive its
    // views.
    VulkanBuffer* buffer = nullptr;

    VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;
};

struct VulkanTexture : RenderTexture {
    VkImage vk = VK_NULL_HANDLE;
    // One view over the whole texture, made by createImageView separately from the image. Its
    // format is an argument, so it need not come from the description. Other views come from
    // createTextureView and belong to their callers.
    VkImageView imageView = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange imageSubresourceRange = {};
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    VulkanAllocation* allocation = nullptr;
    VulkanAllocationInfo allocationInfo = {};
    // A Vulkan barrier names both the old and the new layout, so the current one has to be
    // remembered between barriers. A wrong value here makes the next transition start from a
    // layout the image is not in, which is invalid and may lose its contents.
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    // Vulkan needs the earlier stages as the source half of the next barrier; NONE means there is
    // nothing recorded to wait for.
    uint32_t barrierStages = RenderBarrierStage::NONE;
    // Tells an image this object must destroy from one it merely wraps. It starts false because a
    // swap-chain image belongs to its VkSwapchainKHR and must not be passed to vkDestroyImage.
    bool ownership = false;
    RenderTextureDesc desc;

    VulkanTexture() = default;
    VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc);
    // Wraps an image owned elsewhere (a swap-chain image).
    VulkanTexture(VulkanDevice* device, VkImage image);
    ~VulkanTexture() override;
    void createImageView(VkFormat format);
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
    // Separate from the destructor so that the view can go while the wrapper stays. A swap chain
    // needs this, since views of its images must be gone before the images are.
    void releaseImageView();
};

// A view of part of a texture, or of one aspect of it. The default mask gives depth alone for a
// depth target, so a view that is to cover stencil as well has to pass both bits: depth 2 |
// stencil 4 = 6.
struct VulkanTextureView : RenderTextureView {
    VkImageView vk = VK_NULL_HANDLE;
    // Also the only route from the view to the device, so the texture object must still exist when
    // the view is destroyed.
    VulkanTexture* texture = nullptr;
    RenderTextureViewDesc desc;

    // aspectMask 0 takes the texture's own aspect (depth for depth targets, else colour).
    VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc, VkImageAspectFlags aspectMask = 0);
    ~VulkanTextureView() override;
};

struct VulkanSampler : RenderSampler {
    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc);
    ~VulkanSampler() override;
};

// Groups allocations under one allocator pool. Buffers and textures made here receive a pointer to
// this object, so release them before the pool.
struct VulkanPool : RenderPool {
    VulkanAllocatorPool* vk = nullptr;
    VulkanDevice* device = nullptr;

    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    ~VulkanPool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
};

// Vulkan creates an acceleration structure over a range of an existing buffer. No buffer is held
// here, so whoever supplied the one in the description must keep it alive as long as this object
// is in use.
struct VulkanAccelerationStructure : RenderAccelerationStructure {
    VkAccelerationStructureKHR vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::BOTTOM_LEVEL;

    VulkanAccelerationStructure(VulkanDevice* device, const RenderAccelerationStructureDesc& desc);
    ~VulkanAccelerationStructure() override;
};

// ---------------------------------------------------------------------------------------
// Descriptor sets and layouts
// ---------------------------------------------------------------------------------------

struct VulkanDescriptorSetLayout {
    VkDescriptorSetLayout vk = VK_NULL_HANDLE;
    std::vector<VkDescriptorSetLayoutBinding> setBindings;
    // Per flat descriptor index: the flat index of its range's first descriptor, and the
    // index of its binding (range).
    std::vector<uint32_t> descriptorIndexBases;
    // With the array above, this turns a flat index into a binding and an array element. For a
    // range of 3 descriptors followed by a range of 2, the bases are 0,0,0,3,3 and the binding
    // indices 0,0,0,1,1; flat index 4 is then entry 1 of setBindings, element 4 - 3 = 1. Both
    // arrays must have one entry per descriptor.
    std::vector<uint32_t> descriptorBindingIndices;
    VulkanDevice* device = nullptr;

    VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSetLayout();
};

// Built from a description rather than from a pipeline layout, so it brings its own set layout.
// Vulkan accepts the set with a pipeline layout whose set layout at that index is identically
// defined; the two need not be the same object.
struct VulkanDescriptorSet : RenderDescriptorSet {
    VkDescriptorSet vk = VK_NULL_HANDLE;
    VulkanDescriptorSetLayout* setLayout = nullptr;
    // Holds this one set. Destroying the pool frees the set with it, so the set needs no separate
    // free and must not be used afterwards.
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    // Descriptors the set was allocated with: the layout's, except that a variable-count
    // last binding holds only the count asked for at allocation.
    uint32_t descriptorCount = 0;

    VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc);
    ~VulkanDescriptorSet() override;
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    // The layout goes into the descriptor and is not a transition. The image has to be in that
    // same layout when a shader reads it, so a barrier must bring it there first.
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;

    // A pool for one set, from descriptor type -> pool size; null on failure.
    static VkDescriptorPool createDescriptorPool(VulkanDevice* device,
                                                 const std::unordered_map<VkDescriptorType, uint32_t>& typeCounts,
                                                 bool updateAfterBind);

private:
    // The common end of the public setters. A Vulkan descriptor write reads just one of the three
    // info pointers, chosen by descriptor type, so a setter fills the one it needs. An
    // acceleration structure uses none of them and is passed as an extension structure through
    // next.
    void setDescriptor(uint32_t descriptorIndex, const VkDescriptorBufferInfo* bufferInfo,
                       const VkDescriptorImageInfo* imageInfo, const VkBufferView* texelBufferView, void* next);
};

struct VulkanPipelineLayout : RenderPipelineLayout {
    VkPipelineLayout vk = VK_NULL_HANDLE;
    // Kept after creation because the command list's push methods name a range by its index here,
    // and Vulkan requires a push to state the shader stages of the ranges it touches.
    std::vector<VkPushConstantRange> pushConstantRanges;
    // The position in this vector is the set number that shaders declare and that the command
    // list's setIndex refers to.
    std::vector<VulkanDescriptorSetLayout*> descriptorSetLayouts;
    VulkanDevice* device = nullptr;

    VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc);
    ~VulkanPipelineLayout() override;
};

// ---------------------------------------------------------------------------------------
// Shaders and pipelines
// ---------------------------------------------------------------------------------------

struct VulkanShader : RenderShader {
    VkShaderModule vk = VK_NULL_HANDLE;
    // An owned string, because Vulkan wants the entry point name again when a pipeline is created,
    // by which time the caller's pointer may be gone.
    std::string entryPointName;
    VulkanDevice* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;

    VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                 RenderShaderFormat format);
    ~VulkanShader() override;
};

struct VulkanPipeline : RenderPipeline {
    VulkanDevice* device = nullptr;
    // Tells the concrete type behind a RenderPipeline pointer. The vk handle is declared in each
    // derived struct and not here, so code must choose the right cast from this value before it
    // can bind the pipeline.
    RenderPipelineType type = RenderPipelineType::UNKNOWN;

    VulkanPipeline(VulkanDevice* device, RenderPipelineType type) : device(device), type(type) {}
};

struct VulkanComputePipeline : VulkanPipeline {
    VkPipeline vk = VK_NULL_HANDLE;

    VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc);
    ~VulkanComputePipeline() override;
    void setName(const std::string& name) override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

struct VulkanGraphicsPipeline : VulkanPipeline {
    VkPipeline vk = VK_NULL_HANDLE;
    // The pass the pipeline was created against. Drawing may happen inside another pass, such as
    // the framebuffer's own, as long as the two are compatible: attachment formats and sample
    // counts must match, while load and store operations and layouts may differ.
    VkRenderPass renderPass = VK_NULL_HANDLE;

    VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc);
    ~VulkanGraphicsPipeline() override;
    void setName(const std::string& name) override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
    // A render pass compatible with framebuffers of these formats and sample count.
    static VkRenderPass createRenderPass(VulkanDevice* device, const VkFormat* renderTargetFormats,
                                         uint32_t renderTargetCount, VkFormat depthTargetFormat,
                                         VkSampleCountFlagBits sampleCount);
};

struct VulkanRaytracingPipeline : VulkanPipeline {
    VkPipeline vk = VK_NULL_HANDLE;
    // Unlike compute and graphics pipelines, this one holds several programs, so lookup by name
    // needs a table.
    std::unordered_map<std::string, RenderPipelineProgram> nameProgramMap;
    // Vulkan returns shader group handles as one packed array for a range of groups: handle i
    // begins at i x shaderGroupHandleSize. This count bounds i and gives the size of the array.
    uint32_t groupCount = 0;

    VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc,
                             const RenderPipeline* previousPipeline);
    ~VulkanRaytracingPipeline() override;
    void setName(const std::string& name) override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

// ---------------------------------------------------------------------------------------
// Framebuffers, fences, semaphores, queries
// ---------------------------------------------------------------------------------------

struct VulkanFramebuffer : RenderFramebuffer {
    VulkanDevice* device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    // Not owned. The textures must outlive the framebuffer, because the VkFramebuffer refers to
    // their image views.
    std::vector<const VulkanTexture*> colorAttachments;
    const VulkanTexture* depthAttachment = nullptr;
    // Owned here, unlike the attachments. As a member it is destroyed after the destructor's body
    // has run, so it outlasts any step there that destroys the VkFramebuffer using it.
    std::unique_ptr<VulkanTextureView> depthStencilView;
    bool depthAttachmentReadOnly = false;
    uint32_t width = 0;
    uint32_t height = 0;

    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    ~VulkanFramebuffer() override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
};

// Lets the CPU wait for a submission. Vulkan requires a fence to be unsignalled when it is
// submitted, so one that has fired has to be reset before its next use.
struct VulkanCommandFence : RenderCommandFence {
    VkFence vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    explicit VulkanCommandFence(VulkanDevice* device);
    ~VulkanCommandFence() override;
};

// Orders work on the GPU without involving the CPU. These are passed to swap-chain acquire and
// present, which take only binary semaphores, so a signal satisfies one wait and must be paired
// with it.
struct VulkanCommandSemaphore : RenderCommandSemaphore {
    VkSemaphore vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    explicit VulkanCommandSemaphore(VulkanDevice* device);
    ~VulkanCommandSemaphore() override;
};

struct VulkanQueryPool : RenderQueryPool {
    VulkanDevice* device = nullptr;
    // CPU copy of the query values, so reading them does not touch the pool. Raw timestamps count
    // in units of the device's timestampPeriod: at 1.5 ns per tick, P is 98304 and 1000 ticks
    // become 98304000 >> 16 = 1500 ns.
    std::vector<uint64_t> results;
    VkQueryPool vk = VK_NULL_HANDLE;

    VulkanQueryPool(VulkanDevice* device, uint32_t queryCount);
    ~VulkanQueryPool() override;
    // Refreshes the CPU copy, so it has to run after the GPU has finished the list that wrote the
    // queries and before getResults is read.
    void queryResults() override;
    const uint64_t* getResults() const override;
    uint32_t getCount() const override;
};

// Ticks to nanoseconds: (ticks x P) >> 16 with P = timestampPeriod x 65536, in 128 bits.
uint64_t vulkanTimestampToNanoseconds(uint64_t ticks, float timestampPeriod);

// ---------------------------------------------------------------------------------------
// Command lists, queues, swap chains
// ---------------------------------------------------------------------------------------

struct VulkanCommandList : RenderCommandList {
    VkCommandBuffer vk = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VulkanCommandQueue* queue = nullptr;
    // Remembered by setFramebuffer, because the render pass is begun later, when a command first
    // needs it. The framebuffer must stay alive until then.
    const VulkanFramebuffer* targetFramebuffer = nullptr;
    // One layout per bind point, since compute, graphics and ray tracing keep separate descriptor
    // bindings. The descriptor and push constant methods take no layout argument, so the matching
    // layout has to be set before them.
    const VulkanPipelineLayout* activeComputePipelineLayout = nullptr;
    const VulkanPipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const VulkanPipelineLayout* activeRaytracingPipelineLayout = nullptr;
    // Null means that no render pass is open. It is the test that keeps a pass from being begun
    // twice or ended when none is active.
    VkRenderPass activeRenderPass = VK_NULL_HANDLE;
    bool recording = false;

    explicit VulkanCommandList(VulkanCommandQueue* queue);
    ~VulkanCommandList() override;
    void begin() override;
    void end() override;
    bool isRecording() const override { return recording; }
    // Vulkan restricts barriers inside a render pass to dependencies the pass declares, so general
    // transitions belong outside one. The stages given here become what the next barrier on the
    // same resources has to wait for.
    void barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    // Dispatches are illegal inside a render pass, so an open one must be ended first. The same
    // holds for tracing rays, copies, resolves and acceleration structure builds.
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    // The target is given only as an index into the colour attachments of the framebuffer last
    // set, so a framebuffer must be set before clearing.
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                    const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    // Reads the bottom-level structures that the instances refer to. If those were built earlier
    // in the same list, a barrier has to separate the builds, as Vulkan does not order them by
    // itself.
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo& buildInfo) override;
    void discardTexture(const RenderTexture* texture) override;
    // Vulkan requires a query to be reset before it is written again, and the reset must be
    // recorded outside a render pass.
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;
    // Begins the render pass of the framebuffer last set, over its whole size, unless one is
    // active (for drawing code outside this interface, such as ImGui's back end).
    void ensureRenderPass() { checkActiveRenderPass(); }

private:
    // The list has no device pointer; the table is reached through queue, then device, then fn.
    // That makes the queue a requirement for every recorded command, so it must outlive the list.
    const VulkanDeviceFunctions& fn() const;
    void checkActiveRenderPass();
    void endActiveRenderPass();
    // One body for the three public setters, which differ in bind point and active layout. The
    // layout must be set by then, as Vulkan binds sets against it.
    void setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* pipelineLayout,
                          RenderDescriptorSet* descriptorSet, uint32_t setIndex);
    // Vulkan requires offset and size to be multiples of 4 and the stage flags to cover each range
    // the bytes overlap. Push constants are not kept per bind point, so a push for one can
    // overwrite the bytes of another.
    void pushConstants(const VulkanPipelineLayout* pipelineLayout, VkShaderStageFlags bindPointStages,
                       uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size);
};

// The device's record of one hardware queue.
struct VulkanQueue {
    VkQueue vk = VK_NULL_HANDLE;
    // Vulkan wants a queue used by one thread at a time, and several command queues can share this
    // one, so submits and presents must lock it. It is held by pointer because a std::mutex cannot
    // be moved, while the vector of queues needs elements that can. It starts null and has to be
    // allocated before the first lock.
    std::unique_ptr<std::mutex> mutex;
    // The command queues sharing this hardware queue. They are not owned, so each has to be taken
    // out before it dies.
    std::unordered_set<VulkanCommandQueue*> virtualQueues;
};

struct VulkanQueueFamily {
    std::vector<VulkanQueue> queues;
};

struct VulkanCommandQueue : RenderCommandQueue {
    VulkanDevice* device = nullptr;
    uint32_t familyIndex = 0;
    uint32_t queueIndex = 0;
    // The record at familyIndex and queueIndex in the device's queueFamilies. It points into a
    // vector, so those vectors must not grow or shrink once command queues exist.
    VulkanQueue* queue = nullptr;
    // Non-owning, because createSwapChain gives the swap chain to its caller. An entry left behind
    // after the swap chain's destruction would dangle.
    std::unordered_set<VulkanSwapChain*> swapChains;
    RenderCommandListType type = RenderCommandListType::UNKNOWN;

    VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type);
    ~VulkanCommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // The lists must have been ended, since Vulkan submits only command buffers that finished
    // recording. Waits and signals apply to the batch as a whole, and the fence fires once all of
    // it has completed.
    void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;
};

struct VulkanSwapChain : RenderSwapChain {
    RenderSwapChainDesc desc;
    VkSwapchainKHR vk = VK_NULL_HANDLE;
    VulkanCommandQueue* commandQueue = nullptr;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
    // Kept so that a resize can recreate the swap chain by changing what differs, instead of
    // choosing everything again.
    VkSwapchainCreateInfoKHR createInfo = {};
    VkSurfaceFormatKHR pickedSurfaceFormat = {};
    // The mode the current VkSwapchainKHR was made with, as opposed to the one wanted below.
    // Vulkan fixes the mode at creation, so a vsync change takes effect through recreation. Both
    // start as FIFO, the one mode every presentable surface must support.
    VkPresentModeKHR createdPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkPresentModeKHR requiredPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkCompositeAlphaFlagBitsKHR pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // Wrappers around images that the swap chain owns. Recreating it brings new images, so views
    // and framebuffers made for the old ones can no longer be used.
    std::vector<std::unique_ptr<VulkanTexture>> textures;
    // Vulkan requires present ids to rise with each present on a swap chain and reads 0 as no id,
    // so the starting value means that nothing has been presented yet.
    uint64_t currentPresentId = 0;
    // Immediate mode is optional for a surface, so turning vsync off has to check this before
    // asking for it.
    bool immediatePresentModeSupported = false;

    VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~VulkanSwapChain() override;
    // Takes the index that acquireTexture gave. The image must already be in the present layout,
    // and the semaphores must be ones that the rendering submission signals, or the display could
    // show unfinished work.
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                 uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    // The index can come back before the display has released the image. The first submission that
    // writes to the image must therefore wait on this semaphore.
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override;
    // Vulkan does not allow a swap chain with a zero extent, so nothing can be created for a
    // minimised window, and rendering has to be skipped until it has a size again.
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;

    // The window's drawable size; 0 x 0 while it is minimised.
    void getWindowSize(uint32_t& dstWidth, uint32_t& dstHeight) const;
    // Must come before the swap chain is destroyed or replaced, because the views refer to images
    // that go with it.
    void releaseImageViews();
};

// ---------------------------------------------------------------------------------------
// Device and interface
// ---------------------------------------------------------------------------------------

struct VulkanDevice : RenderDevice {
    VkDevice vk = VK_NULL_HANDLE;
    // Not owned; the interface holds the instance the device came from, so it must be destroyed
    // after the device.
    VulkanInterface* renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties = {};
    std::unique_ptr<VulkanAllocator> allocator;
    // Direct, compute and copy family, in the order pickVulkanQueueFamilies returns them. Entries
    // can coincide: with a single family, 0 is the only valid index for all three. Device creation
    // must name each family once, so repeats have to be merged there.
    uint32_t queueFamilyIndices[3] = {};
    std::vector<VulkanQueueFamily> queueFamilies;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // Source of the sizes used for shader binding tables. A handle of 32 bytes with handle
    // alignment 32 and base alignment 64 stays 32 after the first rounding and becomes a stride of
    // 64 after the second.
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtPipelineProperties = {};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationProperties = {};
    std::unique_ptr<RenderBuffer> nullBuffer;
    // A load or store operation of NONE is legal only where this support is present, so check the
    // flag before putting one in a render pass.
    bool loadStoreOpNoneSupported = false;
    // Without this feature Vulkan rejects a null handle in a buffer descriptor, and a real buffer
    // has to be bound in its place.
    bool nullDescriptorSupported = false;
    // 8-bit indices need their extension and feature.
    bool uint8IndexSupported = false;
    bool bufferDeviceAddressEnabled = false;
    // Entry points resolved for this VkDevice. They must not be called with another device's
    // handles, so each device has its own table.
    VulkanDeviceFunctions fn;

    VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName);
    ~VulkanDevice() override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    // The pipeline has to be a ray-tracing one, as only that kind has shader group handles to
    // place in the table. The parameter type does not enforce this.
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    RenderSampleCounts getSampleCountsSupported(RenderFormat format) const override;

    // Members are destroyed only after the destructor's body, but the allocator and the null
    // buffer need a live VkDevice to free their memory. They must be reset before the device is
    // destroyed, with the buffer ahead of the allocator it came from.
    void release();
};

// Debug settings for development and tests: the validation layer and a messenger that
// receives its messages from instance creation on. Off for the renderer.
struct VulkanDebugOptions {
    bool validationLayer = false;
    PFN_vkDebugUtilsMessengerCallbackEXT messengerCallback = nullptr;
    // Passed back unchanged on each message. Messages can arrive while the instance is being
    // created and during teardown, so what it points to must outlive the interface.
    void* messengerUserData = nullptr;
};

struct VulkanInterface : RenderInterface {
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo appInfo = {};
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
    // Function tables load in stages: these need no instance and include the call that creates
    // one, the instance table below needs that instance, and each device then fills its own.
    VulkanGlobalFunctions global;
    VulkanInstanceFunctions fn;
    // Function pointers from the loader are valid only while the library stays loaded, so it has
    // to be closed last, after the instance is destroyed.
    void* loaderLibrary = nullptr;
    VulkanDebugOptions debugOptions;
    // Belongs to the instance and must be destroyed before it.
    VkDebugUtilsMessengerEXT debugMessenger = VK_NULL_HANDLE;

    explicit VulkanInterface(const VulkanDebugOptions& debugOptions = {});
    ~VulkanInterface() override;
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;
};

// ---------------------------------------------------------------------------------------
// Device choice (pure logic, used by the device and its tests)
// ---------------------------------------------------------------------------------------

struct VulkanPhysicalDeviceCandidate {
    std::string name;
    // Left at OTHER, a candidate scores 0 and is taken only by name. For an integrated A, then
    // discrete B and C, an empty choice list of names aside, a preferred name that matches none
    // gives 1, the first of the two scoring 4; preferring A gives 0.
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
};

// Index of the device to use, or -1: the preferred name wins when present, otherwise the
// first device of the highest score (discrete 4, integrated 3, virtual 2, CPU 1); a device
// of type "other" (score 0) only when preferred.
int chooseVulkanPhysicalDevice(const std::vector<VulkanPhysicalDeviceCandidate>& candidates,
                               const std::string& preferredDeviceName);

// Queue families for direct, compute and copy work (in that order).
std::array<uint32_t, 3> pickVulkanQueueFamilies(const std::vector<VkQueueFamilyProperties>& families);

// Whether a device prefers render targets of high precision: more than 512 MiB of
// dedicated video memory.
bool vulkanPrefersHDR(uint64_t dedicatedVideoMemory);

// The Vulkan layout of a texture layout.
VkImageLayout toVulkanImageLayout(RenderTextureLayout layout);

// ---------------------------------------------------------------------------------------
// Ray-tracing pipeline layout (pure logic, used by the pipeline and its tests)
// ---------------------------------------------------------------------------------------

struct VulkanRaytracingStagePlan {
    // Zero is no valid stage, so an entry must have this filled in before it can describe a
    // pipeline stage.
    VkShaderStageFlagBits stage = VkShaderStageFlagBits(0);
    // Borrowed, like the entry point and the constants below, so a plan is usable only while the
    // description it was made from is alive.
    const RenderShader* shader = nullptr;
    const char* entryPoint = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct VulkanRaytracingPlan {
    // Groups refer to shaders by position in this vector, so reordering or removing a stage breaks
    // the indices stored in groups.
    std::vector<VulkanRaytracingStagePlan> stages;
    // The position here is the index used for shader group handles. For symbols in the order ray
    // generation, closest hit, miss plus one hit group, ray generation gets group 0, miss 1 and
    // the hit group 2; the closest-hit symbol has no general group and is reached through the hit
    // group.
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    // Program name -> group index: the general groups of the ray-generation and miss
    // symbols in symbol order, then the hit groups.
    std::unordered_map<std::string, uint32_t> programs;
};

// Makes no Vulkan object, so numbering can be checked without a device. Program indices must match
// the order in which the groups are handed to pipeline creation.
VulkanRaytracingPlan planVulkanRaytracingPipeline(const RenderRaytracingPipelineDesc& desc);

// Record stride of a shader binding table: the handle size rounded up to the handle
// alignment, then to the group base alignment.
uint32_t vulkanShaderBindingStride(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment);

}  // namespace rhi
