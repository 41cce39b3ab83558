// Descriptor set layouts, descriptor sets and pipeline layouts.
#include "vulkan_common.h"

namespace rhi {

// Turns the renderer's descriptor and push-constant descriptions into Vulkan set layouts, sets and
// pipeline layouts. A set layout numbers the descriptors of all its ranges in one run and keeps
// two tables leading from such a number back to its binding. A descriptor set builds its own
// layout and pool, allocates itself from them, and its typed setters all end in setDescriptor,
// which reads those tables. A pipeline layout owns one further set layout per set description.
// When a native call fails, the constructors report it and leave a null handle, which has to be
// tested before the object is used.
VkShaderStageFlags toVulkanShaderStages(uint32_t flags) {
    VkShaderStageFlags stages = 0;
    stages |= (flags & RenderShaderStageFlag::VERTEX) ? VK_SHADER_STAGE_VERTEX_BIT : 0;
    stages |= (flags & RenderShaderStageFlag::GEOMETRY) ? VK_SHADER_STAGE_GEOMETRY_BIT : 0;
    stages |= (flags & RenderShaderStageFlag::PIXEL) ? VK_SHADER_STAGE_FRAGMENT_BIT : 0;
    stages |= (flags & RenderShaderStageFlag::COMPUTE) ? VK_SHADER_STAGE_COMPUTE_BIT : 0;
    stages |= (flags & RenderShaderStageFlag::RAYGEN) ? VK_SHADER_STAGE_RAYGEN_BIT_KHR : 0;
    stages |= (flags & RenderShaderStageFlag::ANY_HIT) ? VK_SHADER_STAGE_ANY_HIT_BIT_KHR : 0;
    stages |= (flags & RenderShaderStageFlag::CLOSEST_HIT) ? VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR : 0;
    stages |= (flags & RenderShaderStageFlag::MISS) ? VK_SHADER_STAGE_MISS_BIT_KHR : 0;
    stages |= (flags & RenderShaderStageFlag::CALLABLE) ? VK_SHADER_STAGE_CALLABLE_BIT_KHR : 0;
    return stages;
}

// Structured and byte-address buffers, read-only or writable, all become storage buffers, since
// Vulkan has one descriptor type for them. Layout bindings and pool sizes both go through this
// function, so the pool holds the types the layout asks for. A type not listed gives
// VK_DESCRIPTOR_TYPE_MAX_ENUM, which is no real descriptor type.
VkDescriptorType toVulkanDescriptorType(RenderDescriptorRangeType type) {
    switch (type) {
        case RenderDescriptorRangeType::CONSTANT_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        case RenderDescriptorRangeType::FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
        case RenderDescriptorRangeType::TEXTURE: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        case RenderDescriptorRangeType::READ_WRITE_TEXTURE: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
        case RenderDescriptorRangeType::SAMPLER: return VK_DESCRIPTOR_TYPE_SAMPLER;
        case RenderDescriptorRangeType::STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
            return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        case RenderDescriptorRangeType::ACCELERATION_STRUCTURE:
            return VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
        default:
            return VK_DESCRIPTOR_TYPE_MAX_ENUM;
    }
}

// ---------------------------------------------------------------------------------------
// Descriptor set layout
// ---------------------------------------------------------------------------------------

VulkanDescriptorSetLayout::VulkanDescriptorSetLayout(VulkanDevice* device, const RenderDescriptorSetDesc& desc)
    : device(device) {
    // All sampler handles are gathered before any binding is filled, because the bindings point
    // into this vector. Pushing while bindings were being built could reallocate it and leave the
    // earlier pointers dangling. The vector is kept per thread to reuse its storage, hence the
    // clear.
    thread_local std::vector<VkSampler> immutableSamplers;
    immutableSamplers.clear();
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        if (range.immutableSampler != nullptr) {
            for (uint32_t j = 0; j < range.count; j++) {
                const auto* sampler = static_cast<const VulkanSampler*>(range.immutableSampler[j]);
                immutableSamplers.push_back(sampler->vk);
            }
        }
    }

    // Walks the ranges in the same order as the gathering loop, so this running index stays on the
    // first sampler of the current range. With immutable ranges of 2 and 3 samplers, the first
    // binding points at entry 0 and the second at entry 2.
    uint32_t immutableIndex = 0;
    for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        VkDescriptorSetLayoutBinding binding = {};
        binding.binding = range.binding;
        binding.descriptorType = toVulkanDescriptorType(range.type);
        binding.descriptorCount = range.count;
        // Bindings are made visible to every stage; the stage translation above serves the push
        // constants alone in this part of the backend.
        binding.stageFlags = VK_SHADER_STAGE_ALL;
        if (range.immutableSampler != nullptr) {
            binding.pImmutableSamplers = &immutableSamplers[immutableIndex];
            immutableIndex += range.count;
        }
        // Each descriptor gets an entry in both tables: the flat index where its range starts, and
        // the position of its range in setBindings. Ranges of 2 and 3 descriptors give bases
        // 0,0,2,2,2 and binding positions 0,0,1,1,1, so flat index 4 is element 4 - 2 = 2 of the
        // second range. The position is not the shader's binding number, which is range.binding
        // and may have gaps.
        const uint32_t indexBase = static_cast<uint32_t>(descriptorIndexBases.size());
        for (uint32_t j = 0; j < range.count; j++) {
            descriptorIndexBases.push_back(indexBase);
            descriptorBindingIndices.push_back(i);
        }
        // Exactly one binding is pushed per range, which keeps the range number i stored above
        // valid as an index into setBindings.
        setBindings.push_back(binding);
    }

    VkDescriptorSetLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = static_cast<uint32_t>(setBindings.size());
    layoutInfo.pBindings = setBindings.data();

    thread_local std::vector<VkDescriptorBindingFlags> bindingFlags;
    // Declared outside the branch because layoutInfo.pNext may point at it until the create call
    // has run.
    VkDescriptorSetLayoutBindingFlagsCreateInfo flagsInfo = {};
    if (desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0) {
        // Vulkan wants one flags entry per binding, so the regular ones get 0 and the last alone
        // is boundless. Its array may be partly unwritten, may be written after the set is bound,
        // and has its real length chosen at allocation. Vulkan allows a variable count only on the
        // binding with the highest number, so the boundless range must carry that number as well
        // as come last.
        bindingFlags.assign(setBindings.size(), 0);
        bindingFlags.back() = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT |
                              VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT |
                              VK_DESCRIPTOR_BINDING_VARIABLE_DESCRIPTOR_COUNT_BIT;
        flagsInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
        flagsInfo.bindingCount = static_cast<uint32_t>(bindingFlags.size());
        flagsInfo.pBindingFlags = bindingFlags.data();
        layoutInfo.pNext = &flagsInfo;
        // A layout with this flag can only be allocated from a pool created for update-after-bind;
        // VulkanDescriptorSet derives its pool flag from the same boundless condition.
        layoutInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    }

    const VkResult res = device->fn.vkCreateDescriptorSetLayout(device->vk, &layoutInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateDescriptorSetLayout", res);
        // The null handle is how the owners of this layout learn of the refusal, and it keeps the
        // destructor from destroying something that was not created.
        vk = VK_NULL_HANDLE;
    }

    // The immutable samplers were only needed for the create call.
    for (VkDescriptorSetLayoutBinding& binding : setBindings) {
        // setBindings lives on for setDescriptor, while these pointers aim into a per-thread
        // vector that the next layout built on this thread clears. Left in place they would
        // dangle.
        binding.pImmutableSamplers = nullptr;
    }
}

// Whoever created the layout deletes it: a descriptor set its single one, a pipeline layout its
// whole list. A refused layout has nothing native to destroy.
VulkanDescriptorSetLayout::~VulkanDescriptorSetLayout() {
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyDescriptorSetLayout(device->vk, vk, nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// Descriptor set
// ---------------------------------------------------------------------------------------

VkDescriptorPool VulkanDescriptorSet::createDescriptorPool(
    VulkanDevice* device, const std::unordered_map<VkDescriptorType, uint32_t>& typeCounts, bool updateAfterBind) {
    // Turns the per-type totals into the array form Vulkan takes. The map has one entry per Vulkan
    // type, so ranges that translate to the same type, such as a structured and a byte-address
    // buffer, share one pool size.
    thread_local std::vector<VkDescriptorPoolSize> poolSizes;
    poolSizes.clear();
    for (const auto& [type, count] : typeCounts) {
        poolSizes.push_back({type, count});
    }

    VkDescriptorPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.flags = updateAfterBind ? VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT : 0;
    // Each set has a pool to itself, sized exactly for it. Sets therefore never compete for pool
    // space, and destroying the pool is enough to free the set.
    poolInfo.maxSets = 1;
    poolInfo.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    poolInfo.pPoolSizes = poolSizes.data();

    VkDescriptorPool pool = VK_NULL_HANDLE;
    const VkResult res = device->fn.vkCreateDescriptorPool(device->vk, &poolInfo, nullptr, &pool);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateDescriptorPool", res);
        return VK_NULL_HANDLE;
    }
    return pool;
}

VulkanDescriptorSet::VulkanDescriptorSet(VulkanDevice* device, const RenderDescriptorSetDesc& desc) : device(device) {
    thread_local std::unordered_map<VkDescriptorType, uint32_t> typeCounts;
    typeCounts.clear();

    // The same condition as in the layout's constructor. The two must stay alike, or the pool flag
    // and the variable count would not match the layout they are used with.
    const bool boundless = desc.lastRangeIsBoundless && desc.descriptorRangesCount > 0;
    uint32_t boundlessCount = 0;
    const uint32_t regularRanges = boundless ? desc.descriptorRangesCount - 1 : desc.descriptorRangesCount;
    if (boundless) {
        const RenderDescriptorRange& last = desc.descriptorRanges[desc.descriptorRangesCount - 1];
        // The pool is charged for the size this set asks for, not for the range's count in the
        // layout, which acts as the upper limit. A requested size of 0 is raised to 1.
        boundlessCount = std::max(desc.boundlessRangeSize, 1u);
        typeCounts[toVulkanDescriptorType(last.type)] += boundlessCount;
    }
    for (uint32_t i = 0; i < regularRanges; i++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[i];
        typeCounts[toVulkanDescriptorType(range.type)] += range.count;
    }

    setLayout = new VulkanDescriptorSetLayout(device, desc);
    descriptorCount = static_cast<uint32_t>(setLayout->descriptorBindingIndices.size());
    if (boundless) {
        const uint32_t layoutCount = desc.descriptorRanges[desc.descriptorRangesCount - 1].count;
        // Swaps the last range's layout count for the number really allocated, so that
        // setDescriptor refuses indices beyond it. With 3 regular descriptors, a last range of
        // 1000 and a requested size of 64, the 1003 table entries give 1003 - 1000 + 64 = 67
        // usable ones. The minimum keeps the limit within the tables.
        descriptorCount = descriptorCount - layoutCount + std::min(boundlessCount, layoutCount);
    }

    if (setLayout->vk == VK_NULL_HANDLE) {
        return;  // refused and said: no set can be allocated
    }
    descriptorPool = createDescriptorPool(device, typeCounts, boundless);
    if (descriptorPool == VK_NULL_HANDLE) {
        return;
    }

    VkDescriptorSetAllocateInfo allocateInfo = {};
    allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocateInfo.descriptorPool = descriptorPool;
    allocateInfo.descriptorSetCount = 1;
    allocateInfo.pSetLayouts = &setLayout->vk;

    VkDescriptorSetVariableDescriptorCountAllocateInfo countInfo = {};
    if (boundless) {
        countInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_VARIABLE_DESCRIPTOR_COUNT_ALLOCATE_INFO;
        countInfo.descriptorSetCount = 1;
        // Gives the length of the last binding for the one set being allocated. Without this
        // record Vulkan would take the variable count as zero.
        countInfo.pDescriptorCounts = &boundlessCount;
        allocateInfo.pNext = &countInfo;
    }

    const VkResult res = device->fn.vkAllocateDescriptorSets(device->vk, &allocateInfo, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkAllocateDescriptorSets", res);
        vk = VK_NULL_HANDLE;
    }
}

// Destroying the pool frees the set with it, so there is no separate free call. The layout is
// deleted even when pool or set were refused, since the constructor creates it before any early
// return.
VulkanDescriptorSet::~VulkanDescriptorSet() {
    if (descriptorPool != VK_NULL_HANDLE) {
        device->fn.vkDestroyDescriptorPool(device->vk, descriptorPool, nullptr);
    }
    delete setLayout;
}

void VulkanDescriptorSet::setDescriptor(uint32_t descriptorIndex, const VkDescriptorBufferInfo* bufferInfo,
                                        const VkDescriptorImageInfo* imageInfo, const VkBufferView* texelBufferView,
                                        void* next) {
    // A set that was never allocated, or one without descriptors, ignores writes silently; its
    // refusal has already been reported at construction.
    if (vk == VK_NULL_HANDLE || setLayout->descriptorBindingIndices.empty()) {
        return;
    }
    // An index past the last descriptor would name an array element beyond its binding's
    // count (for a variable-count binding, the count the set was allocated with), which
    // Vulkan does not allow: such a write is refused rather than made.
    if (descriptorIndex >= descriptorCount) {
        fprintf(stderr, "Descriptor index %u is past the %u descriptors of its set; nothing was written.\n",
                descriptorIndex, descriptorCount);
        return;
    }
    const uint32_t k = descriptorIndex;
    const uint32_t indexBase = setLayout->descriptorIndexBases[k];
    // Two steps lead from the flat index to the binding: the table gives the range's position, and
    // setBindings at that position holds the Vulkan binding number and type.
    const VkDescriptorSetLayoutBinding& binding = setLayout->setBindings[setLayout->descriptorBindingIndices[k]];

    VkWriteDescriptorSet write = {};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    // Carries the acceleration structure record, which Vulkan takes through the chain; the other
    // setters pass null.
    write.pNext = next;
    write.dstSet = vk;
    write.dstBinding = binding.binding;
    write.dstArrayElement = descriptorIndex - indexBase;
    write.descriptorCount = 1;
    write.descriptorType = binding.descriptorType;
    // Vulkan reads just the pointer that suits descriptorType and ignores the others, so callers
    // may leave the rest null, or pass a buffer record beside a texel view.
    write.pBufferInfo = bufferInfo;
    write.pImageInfo = imageInfo;
    write.pTexelBufferView = texelBufferView;
    device->fn.vkUpdateDescriptorSets(device->vk, 1, &write, 0, nullptr);
}

void VulkanDescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                    const RenderBufferStructuredView* bufferStructuredView,
                                    const RenderBufferFormattedView* bufferFormattedView) {
    if (buffer == nullptr) {
        return;
    }
    const auto* vulkanBuffer = static_cast<const VulkanBuffer*>(buffer);
    VkDescriptorBufferInfo bufferInfo = {};
    bufferInfo.buffer = vulkanBuffer->vk;
    // A structured view moves the start of the binding: a stride of 16 and first element 10 give
    // byte offset 160. The cast makes the product 64-bit, so large buffers do not wrap at 4 GiB.
    // When a formatted view is given too, the offset stays 0, because the texel view describes its
    // own part of the buffer.
    if (bufferStructuredView != nullptr && bufferFormattedView == nullptr) {
        bufferInfo.offset =
            uint64_t(bufferStructuredView->structureByteStride) * bufferStructuredView->firstElement;
    }
    bufferInfo.range = bufferSize != 0 ? bufferSize : vulkanBuffer->desc.size;

    const VkBufferView* texelView = nullptr;
    if (bufferFormattedView != nullptr) {
        texelView = &static_cast<const VulkanBufferFormattedView*>(bufferFormattedView)->vk;
    }
    setDescriptor(descriptorIndex, &bufferInfo, nullptr, texelView, nullptr);
}

void VulkanDescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture,
                                     RenderTextureLayout textureLayout, const RenderTextureView* textureView) {
    if (texture == nullptr) {
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    // An explicit view selects what the shader sees; without one the texture's own view is bound.
    if (textureView != nullptr) {
        imageInfo.imageView = static_cast<const VulkanTextureView*>(textureView)->vk;
    } else {
        imageInfo.imageView = static_cast<const VulkanTexture*>(texture)->imageView;
    }
    // This must be the layout the image is in when the shader reads it; the write itself performs
    // no transition.
    imageInfo.imageLayout = toVulkanImageLayout(textureLayout);
    setDescriptor(descriptorIndex, nullptr, &imageInfo, nullptr, nullptr);
}

void VulkanDescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr) {
        return;
    }
    VkDescriptorImageInfo imageInfo = {};
    imageInfo.sampler = static_cast<const VulkanSampler*>(sampler)->vk;
    setDescriptor(descriptorIndex, nullptr, &imageInfo, nullptr, nullptr);
}

void VulkanDescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                   const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr) {
        return;
    }
    const auto* structure = static_cast<const VulkanAccelerationStructure*>(accelerationStructure);
    // Acceleration structures have no pointer field in the ordinary write, so the handle travels
    // in this chained record. It lives on the stack, which is enough because
    // vkUpdateDescriptorSets consumes it before setDescriptor returns.
    VkWriteDescriptorSetAccelerationStructureKHR structureWrite = {};
    structureWrite.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR;
    structureWrite.accelerationStructureCount = 1;
    structureWrite.pAccelerationStructures = &structure->vk;
    setDescriptor(descriptorIndex, nullptr, nullptr, nullptr, &structureWrite);
}

// ---------------------------------------------------------------------------------------
// Pipeline layout
// ---------------------------------------------------------------------------------------

VulkanPipelineLayout::VulkanPipelineLayout(VulkanDevice* device, const RenderPipelineLayoutDesc& desc)
    : device(device) {
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        VkPushConstantRange vkRange = {};
        vkRange.stageFlags = toVulkanShaderStages(range.stageFlags);
        vkRange.offset = range.offset;
        vkRange.size = range.size;
        pushConstantRanges.push_back(vkRange);
    }

    thread_local std::vector<VkDescriptorSetLayout> setLayoutHandles;
    setLayoutHandles.clear();
    for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
        // Every layout is stored in the member list as soon as it is made, refused or not. The
        // destructor thus frees all of them even when the constructor gives up before the pipeline
        // layout. The position in the list is the set number shaders use.
        auto* setLayout = new VulkanDescriptorSetLayout(device, desc.descriptorSetDescs[i]);
        descriptorSetLayouts.push_back(setLayout);
        setLayoutHandles.push_back(setLayout->vk);
    }
    // A set layout the device refused (and reported) leaves the pipeline layout unmade.
    for (VkDescriptorSetLayout handle : setLayoutHandles) {
        if (handle == VK_NULL_HANDLE) {
            return;
        }
    }

    VkPipelineLayoutCreateInfo layoutInfo = {};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layoutInfo.setLayoutCount = static_cast<uint32_t>(setLayoutHandles.size());
    layoutInfo.pSetLayouts = setLayoutHandles.data();
    layoutInfo.pushConstantRangeCount = static_cast<uint32_t>(pushConstantRanges.size());
    layoutInfo.pPushConstantRanges = pushConstantRanges.data();

    const VkResult res = device->fn.vkCreatePipelineLayout(device->vk, &layoutInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreatePipelineLayout", res);
        vk = VK_NULL_HANDLE;
    }
}

// Releases the pipeline layout first and then the set layouts it was built from. After an early
// return in the constructor only the second part has work to do.
VulkanPipelineLayout::~VulkanPipelineLayout() {
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyPipelineLayout(device->vk, vk, nullptr);
    }
    for (VulkanDescriptorSetLayout* setLayout : descriptorSetLayouts) {
        delete setLayout;
    }
}

}  // namespace rhi
