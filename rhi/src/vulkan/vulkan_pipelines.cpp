// Shaders, compute pipelines and graphics pipelines (with their render passes).
#include "vulkan_common.h"

namespace rhi {

namespace {

// Fills one specialization record from the constants; returns null when there are none.
const VkSpecializationInfo* buildSpecialization(const RenderSpecConstant* constants, uint32_t count,
                                                std::vector<VkSpecializationMapEntry>& entries,
                                                std::vector<uint32_t>& data, VkSpecializationInfo& info) {
    // The vectors belong to the caller, which keeps them in thread_local storage, so entries from
    // the previous pipeline built on this thread are still there and must go before new ones are
    // added.
    entries.clear();
    data.clear();
    if (count == 0) {
        // A null specialization pointer makes Vulkan use the default values compiled into the
        // shader, so callers can store the result in a stage without checking it.
        return nullptr;
    }
    for (uint32_t k = 0; k < count; k++) {
        VkSpecializationMapEntry entry = {};
        entry.constantID = constants[k].index;
        // Values are packed as consecutive 32-bit words in the same order as the entries. Three
        // constants get offsets 0, 4 and 8, and dataSize below becomes 12. The constant's index is
        // only its ID in the shader and does not affect where its value is stored.
        entry.offset = k * sizeof(uint32_t);
        entry.size = sizeof(uint32_t);
        entries.push_back(entry);
        data.push_back(constants[k].value);
    }
    info.mapEntryCount = count;
    // Both data() pointers are taken only after the loop, because push_back may reallocate the
    // vectors. They stay valid until the vectors change again, so the result must be used before
    // the next build with the same vectors.
    info.pMapEntries = entries.data();
    info.dataSize = count * sizeof(uint32_t);
    info.pData = data.data();
    return &info;
}

// Maps by name rather than by casting, so the two enums need not share numeric values. A topology
// without a case yields the MAX_ENUM marker, which is not a usable Vulkan value, so a new
// enumerator needs its own case here. The cull, blend and logic converters below follow the same
// pattern.
VkPrimitiveTopology toVulkanTopology(RenderPrimitiveTopology topology) {
    switch (topology) {
        case RenderPrimitiveTopology::POINT_LIST: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case RenderPrimitiveTopology::LINE_LIST: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case RenderPrimitiveTopology::LINE_STRIP: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case RenderPrimitiveTopology::TRIANGLE_LIST: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        case RenderPrimitiveTopology::TRIANGLE_STRIP: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case RenderPrimitiveTopology::TRIANGLE_FAN: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN;
        default: return VK_PRIMITIVE_TOPOLOGY_MAX_ENUM;
    }
}

VkCullModeFlags toVulkanCullMode(RenderCullMode mode) {
    switch (mode) {
        case RenderCullMode::NONE: return VK_CULL_MODE_NONE;
        case RenderCullMode::FRONT: return VK_CULL_MODE_FRONT_BIT;
        case RenderCullMode::BACK: return VK_CULL_MODE_BACK_BIT;
        default: return VK_CULL_MODE_FLAG_BITS_MAX_ENUM;
    }
}

// Relies on RenderStencilOp listing its operations in Vulkan's order but starting at 1. Value 1
// becomes 0 (VK_STENCIL_OP_KEEP) and 8 becomes 7 (VK_STENCIL_OP_DECREMENT_AND_WRAP), while 0 or
// anything above 8 yields MAX_ENUM. Reordering the source enum would silently change the results.
VkStencilOp toVulkanStencilOp(RenderStencilOp op) {
    const uint32_t value = static_cast<uint32_t>(op);
    return (value >= 1 && value <= 8) ? static_cast<VkStencilOp>(value - 1) : VK_STENCIL_OP_MAX_ENUM;
}

// Serves both the colour and the alpha factors of a render target. The SRC1 factors read a second
// fragment output and need the device's dualSrcBlend feature.
VkBlendFactor toVulkanBlendFactor(RenderBlend blend) {
    switch (blend) {
        case RenderBlend::ZERO: return VK_BLEND_FACTOR_ZERO;
        case RenderBlend::ONE: return VK_BLEND_FACTOR_ONE;
        case RenderBlend::SRC_COLOR: return VK_BLEND_FACTOR_SRC_COLOR;
        case RenderBlend::INV_SRC_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case RenderBlend::SRC_ALPHA: return VK_BLEND_FACTOR_SRC_ALPHA;
        case RenderBlend::INV_SRC_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case RenderBlend::DEST_ALPHA: return VK_BLEND_FACTOR_DST_ALPHA;
        case RenderBlend::INV_DEST_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case RenderBlend::DEST_COLOR: return VK_BLEND_FACTOR_DST_COLOR;
        case RenderBlend::INV_DEST_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case RenderBlend::SRC_ALPHA_SAT: return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
        case RenderBlend::BLEND_FACTOR: return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case RenderBlend::INV_BLEND_FACTOR: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
        case RenderBlend::SRC1_COLOR: return VK_BLEND_FACTOR_SRC1_COLOR;
        case RenderBlend::INV_SRC1_COLOR: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_COLOR;
        case RenderBlend::SRC1_ALPHA: return VK_BLEND_FACTOR_SRC1_ALPHA;
        case RenderBlend::INV_SRC1_ALPHA: return VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA;
        default: return VK_BLEND_FACTOR_MAX_ENUM;
    }
}

// MIN and MAX compare the source and destination values directly, so Vulkan ignores the blend
// factors for those two operations.
VkBlendOp toVulkanBlendOp(RenderBlendOperation op) {
    switch (op) {
        case RenderBlendOperation::ADD: return VK_BLEND_OP_ADD;
        case RenderBlendOperation::SUBTRACT: return VK_BLEND_OP_SUBTRACT;
        case RenderBlendOperation::REV_SUBTRACT: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case RenderBlendOperation::MIN: return VK_BLEND_OP_MIN;
        case RenderBlendOperation::MAX: return VK_BLEND_OP_MAX;
        default: return VK_BLEND_OP_MAX_ENUM;
    }
}

// The graphics constructor calls this even when logic operations are disabled. Vulkan ignores the
// value in that case, so a MAX_ENUM result matters only when logicOpEnabled is set.
VkLogicOp toVulkanLogicOp(RenderLogicOperation op) {
    switch (op) {
        case RenderLogicOperation::CLEAR: return VK_LOGIC_OP_CLEAR;
        case RenderLogicOperation::SET: return VK_LOGIC_OP_SET;
        case RenderLogicOperation::COPY: return VK_LOGIC_OP_COPY;
        case RenderLogicOperation::COPY_INVERTED: return VK_LOGIC_OP_COPY_INVERTED;
        case RenderLogicOperation::NOOP: return VK_LOGIC_OP_NO_OP;
        case RenderLogicOperation::INVERT: return VK_LOGIC_OP_INVERT;
        case RenderLogicOperation::AND: return VK_LOGIC_OP_AND;
        case RenderLogicOperation::NAND: return VK_LOGIC_OP_NAND;
        case RenderLogicOperation::OR: return VK_LOGIC_OP_OR;
        case RenderLogicOperation::NOR: return VK_LOGIC_OP_NOR;
        case RenderLogicOperation::XOR: return VK_LOGIC_OP_XOR;
        case RenderLogicOperation::EQUIV: return VK_LOGIC_OP_EQUIVALENT;
        case RenderLogicOperation::AND_REVERSE: return VK_LOGIC_OP_AND_REVERSE;
        case RenderLogicOperation::AND_INVERTED: return VK_LOGIC_OP_AND_INVERTED;
        case RenderLogicOperation::OR_REVERSE: return VK_LOGIC_OP_OR_REVERSE;
        case RenderLogicOperation::OR_INVERTED: return VK_LOGIC_OP_OR_INVERTED;
        default: return VK_LOGIC_OP_MAX_ENUM;
    }
}

// Negative zero compares equal to 0.0f, so it counts as zero and does not switch on depth bias by
// itself.
bool nonZero(float value) {
    return !(value == 0.0f);  // a NaN counts as non-zero
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Shader
// ---------------------------------------------------------------------------------------

VulkanShader::VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                           RenderShaderFormat format)
    : entryPointName(entryPointName != nullptr ? entryPointName : ""), device(device), format(format) {
    // The object is fully constructed even if module creation fails, and a null vk is then the
    // sign of failure. A null entry point name has already become an empty string, since
    // std::string cannot be built from a null pointer.
    VkShaderModuleCreateInfo moduleInfo = {};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan takes the size in bytes although pCode points to 32-bit words, so size must be a
    // multiple of 4 and data must be aligned for uint32_t.
    moduleInfo.codeSize = size;
    moduleInfo.pCode = static_cast<const uint32_t*>(data);
    const VkResult res = device->fn.vkCreateShaderModule(device->vk, &moduleInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateShaderModule", res);
        // Resetting the handle after a failure keeps the destructor from passing an unusable value
        // to vkDestroyShaderModule.
        vk = VK_NULL_HANDLE;
    }
}

VulkanShader::~VulkanShader() {
    // The module is needed only while pipelines are being created from it, so a shader may be
    // destroyed while pipelines already built from it live on.
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyShaderModule(device->vk, vk, nullptr);
    }
}

// ---------------------------------------------------------------------------------------
// Compute pipeline
// ---------------------------------------------------------------------------------------

VulkanComputePipeline::VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::COMPUTE) {
    // Per-thread scratch storage keeps its capacity between constructions, which saves
    // allocations, and lets several threads build pipelines without sharing buffers.
    thread_local std::vector<VkSpecializationMapEntry> specEntries;
    thread_local std::vector<uint32_t> specData;
    VkSpecializationInfo specInfo = {};
    const VkSpecializationInfo* spec =
        buildSpecialization(desc.specConstants, desc.specConstantsCount, specEntries, specData, specInfo);

    // These casts do no runtime check, so the descriptor must hold objects created by this Vulkan
    // backend. Casting a null pointer gives null, which is why the test can follow the casts.
    const auto* shader = static_cast<const VulkanShader*>(desc.computeShader);
    const auto* layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout);
    // Without its shader or layout (one the device refused) there is nothing to build.
    if (shader == nullptr || layout == nullptr) {
        return;
    }

    VkComputePipelineCreateInfo pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = shader->vk;
    // The name pointer refers to the string stored in the shader object, which therefore has to
    // outlive the creation call but not the pipeline.
    pipelineInfo.stage.pName = shader->entryPointName.c_str();
    pipelineInfo.stage.pSpecializationInfo = spec;
    pipelineInfo.layout = layout->vk;

    // No pipeline cache and no custom allocator are passed. The destructor has to match this by
    // passing a null allocator as well.
    const VkResult res =
        device->fn.vkCreateComputePipelines(device->vk, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateComputePipelines", res);
        // Clearing the handle makes a failed pipeline recognisable by its null vk, and the
        // destructor then skips it.
        vk = VK_NULL_HANDLE;
    }
}

VulkanComputePipeline::~VulkanComputePipeline() {
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

// The name is ignored and is not forwarded to Vulkan.
void VulkanComputePipeline::setName(const std::string&) {}

// Returns a value-initialized program whatever name is asked for, so a result from here carries no
// information about the shader.
RenderPipelineProgram VulkanComputePipeline::getProgram(const std::string&) const {
    return {};
}

// ---------------------------------------------------------------------------------------
// Graphics pipeline
// ---------------------------------------------------------------------------------------

VkRenderPass VulkanGraphicsPipeline::createRenderPass(VulkanDevice* device, const VkFormat* renderTargetFormats,
                                                      uint32_t renderTargetCount, VkFormat depthTargetFormat,
                                                      VkSampleCountFlagBits sampleCount) {
    // The scratch vectors are separate from those in the constructor, so the format array that the
    // constructor passes in is not disturbed by the clearing below.
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    attachments.clear();
    colorReferences.clear();

    for (uint32_t i = 0; i < renderTargetCount; i++) {
        VkAttachmentDescription attachment = {};
        attachment.format = renderTargetFormats[i];
        attachment.samples = sampleCount;
        // Loading and storing keep what the target already holds, so a pass can begin again on the
        // same image without losing earlier drawing. This pass never clears a colour target
        // itself.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // The initial and final layouts are equal, so the pass performs no layout change. The
        // image must already be in the colour attachment layout when the pass begins, and it is
        // still in that layout when the pass ends.
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(attachment);
        // Attachment i is also colour reference i, so a fragment output at location i writes to
        // render target i.
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }

    VkAttachmentReference depthReference = {};
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorReferences.size());
    // Taken after the loop, when the vector can no longer reallocate. With no render targets the
    // count is 0 and Vulkan does not read the pointer.
    subpass.pColorAttachments = colorReferences.data();
    // With an undefined depth format the subpass keeps its null depth-stencil pointer, which tells
    // Vulkan that the pass has no depth attachment.
    if (depthTargetFormat != VK_FORMAT_UNDEFINED) {
        VkAttachmentDescription attachment = {};
        attachment.format = depthTargetFormat;
        attachment.samples = sampleCount;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // Unlike the colour targets, stencil contents are loaded and stored here, because a
        // combined depth-stencil image may carry stencil values from one pass to the next.
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // The index is read before the push, so it names the slot that the depth attachment is
        // about to take. With two colour targets at 0 and 1, depth becomes attachment 2.
        depthReference.attachment = static_cast<uint32_t>(attachments.size());
        depthReference.layout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachments.push_back(attachment);
        subpass.pDepthStencilAttachment = &depthReference;
    }

    VkRenderPassCreateInfo passInfo = {};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
    passInfo.pAttachments = attachments.data();
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;

    VkRenderPass renderPass = VK_NULL_HANDLE;
    const VkResult res = device->fn.vkCreateRenderPass(device->vk, &passInfo, nullptr, &renderPass);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateRenderPass", res);
        return VK_NULL_HANDLE;
    }
    // Ownership passes to the caller. The constructor below keeps the handle in renderPass, and
    // the destructor releases it.
    return renderPass;
}

VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc)
    : VulkanPipeline(device, RenderPipelineType::GRAPHICS) {
    thread_local std::vector<VkSpecializationMapEntry> specEntries;
    thread_local std::vector<uint32_t> specData;
    thread_local std::vector<VkPipelineShaderStageCreateInfo> stages;
    thread_local std::vector<VkVertexInputBindingDescription> vertexBindings;
    thread_local std::vector<VkVertexInputAttributeDescription> vertexAttributes;
    thread_local std::vector<VkSampleLocationEXT> sampleLocations;
    thread_local std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    thread_local std::vector<VkDynamicState> dynamicStates;
    thread_local std::vector<VkFormat> renderTargetFormats;
    // Without a layout (one the device refused) there is nothing to build.
    if (desc.pipelineLayout == nullptr) {
        return;
    }
    // The vectors are cleared on entry rather than on exit, so leftovers from an earlier
    // construction that returned early do no harm. The two specialization vectors are missing here
    // because buildSpecialization clears them.
    stages.clear();
    vertexBindings.clear();
    vertexAttributes.clear();
    sampleLocations.clear();
    blendAttachments.clear();
    dynamicStates.clear();
    renderTargetFormats.clear();

    VkSpecializationInfo specInfo = {};
    const VkSpecializationInfo* spec =
        buildSpecialization(desc.specConstants, desc.specConstantsCount, specEntries, specData, specInfo);

    // Null shaders are skipped, so optional stages such as geometry simply add no entry. Each
    // stage gets the same specialization data, which works because Vulkan ignores map entries
    // whose ID a module does not use.
    auto addStage = [&](const RenderShader* renderShader, VkShaderStageFlagBits stage) {
        if (renderShader == nullptr) {
            return;
        }
        const auto* shader = static_cast<const VulkanShader*>(renderShader);
        VkPipelineShaderStageCreateInfo stageInfo = {};
        stageInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stageInfo.stage = stage;
        stageInfo.module = shader->vk;
        stageInfo.pName = shader->entryPointName.c_str();
        stageInfo.pSpecializationInfo = spec;
        stages.push_back(stageInfo);
    };
    addStage(desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT);
    addStage(desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT);
    addStage(desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT);

    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        VkVertexInputBindingDescription binding = {};
        // The binding number comes from the slot's index and not from its array position, so slots
        // may be sparse or unordered. Elements refer to the same number through slotIndex: a slot
        // with index 3 is binding 3 even if it is listed first.
        binding.binding = slot.index;
        binding.stride = slot.stride;
        binding.inputRate = slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA
                                ? VK_VERTEX_INPUT_RATE_INSTANCE
                                : VK_VERTEX_INPUT_RATE_VERTEX;
        vertexBindings.push_back(binding);
    }
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        VkVertexInputAttributeDescription attribute = {};
        attribute.location = element.location;
        attribute.binding = element.slotIndex;
        attribute.format = static_cast<VkFormat>(toVulkanFormat(element.format));
        attribute.offset = element.alignedByteOffset;
        vertexAttributes.push_back(attribute);
    }

    VkPipelineVertexInputStateCreateInfo vertexInput = {};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(vertexBindings.size());
    vertexInput.pVertexBindingDescriptions = vertexBindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(vertexAttributes.size());
    vertexInput.pVertexAttributeDescriptions = vertexAttributes.data();

    VkPipelineInputAssemblyStateCreateInfo inputAssembly = {};
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = toVulkanTopology(desc.primitiveTopology);
    // Restart lets a special index value (0xFFFF for 16-bit indices, 0xFFFFFFFF for 32-bit) end
    // one strip and begin another in the same draw. With strip topologies that value therefore
    // cannot be used as an ordinary vertex index.
    inputAssembly.primitiveRestartEnable = desc.primitiveTopology == RenderPrimitiveTopology::LINE_STRIP ||
                                           desc.primitiveTopology == RenderPrimitiveTopology::TRIANGLE_STRIP;

    uint32_t viewportCount = desc.renderTargetCount;
    // A depth-only pipeline has no render targets but still needs a viewport to rasterize, so the
    // count is raised from 0 to 1.
    if (viewportCount == 0 && desc.depthTargetFormat != RenderFormat::UNKNOWN) {
        viewportCount = 1;
    }
    VkPipelineViewportStateCreateInfo viewportState = {};
    viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the viewport and scissor rectangles are dynamic. Their count is fixed in the pipeline,
    // so command recording has to supply this many of each before drawing.
    viewportState.viewportCount = viewportCount;
    viewportState.scissorCount = viewportCount;

    VkPipelineRasterizationStateCreateInfo rasterization = {};
    rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    // The flag is inverted because Vulkan expresses this as clamping: enabling the clamp turns off
    // clipping against the near and far planes. It needs the device's depthClamp feature.
    rasterization.depthClampEnable = !desc.depthClipEnabled;
    rasterization.rasterizerDiscardEnable = VK_FALSE;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = toVulkanCullMode(desc.cullMode);
    rasterization.frontFace = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                                                   : VK_FRONT_FACE_CLOCKWISE;
    // Any width other than 1.0 would need the wideLines feature.
    rasterization.lineWidth = 1.0f;
    // With dynamic bias the three factors stay at zero, since Vulkan ignores them and takes the
    // values set in the command buffer. Otherwise bias is switched on only if at least one of the
    // values is non-zero.
    if (desc.dynamicDepthBiasEnabled) {
        rasterization.depthBiasEnable = VK_TRUE;
    } else if (desc.depthBias != 0 || nonZero(desc.depthBiasClamp) || nonZero(desc.slopeScaledDepthBias)) {
        rasterization.depthBiasEnable = VK_TRUE;
        rasterization.depthBiasConstantFactor = static_cast<float>(desc.depthBias);
        rasterization.depthBiasClamp = desc.depthBiasClamp;
        rasterization.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    }

    const uint32_t sampleCount = desc.multisampling.sampleCount;
    VkPipelineMultisampleStateCreateInfo multisample = {};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // The cast works because each Vulkan sample count flag has the count as its numeric value, for
    // example VK_SAMPLE_COUNT_4_BIT is 4. The count must therefore be a power of two, and 0 is not
    // valid.
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(sampleCount);
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    multisample.sampleShadingEnable = VK_FALSE;

    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocationsState = {};
    if (desc.multisampling.sampleLocationsEnabled) {
        const float lo = device->sampleLocationProperties.sampleLocationCoordinateRange[0];
        const float hi = device->sampleLocationProperties.sampleLocationCoordinateRange[1];
        // Sample positions lie on a 16-step grid from -8 to 7, which leaves 15 intervals between
        // the ends of the device's range. For a range of 0 to 0.9375 the step is 0.0625, so -8
        // maps to 0, 0 maps to 0.5 and 7 maps to 0.9375.
        const float step = (hi - lo) / 15.0f;
        for (uint32_t k = 0; k < sampleCount && k < 16; k++) {
            const RenderSampleLocation& location = desc.multisampling.sampleLocations[k];
            sampleLocations.push_back({(location.x + 8) * step + lo, (location.y + 8) * step + lo});
        }
        sampleLocationsState.sType = VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT;
        sampleLocationsState.sampleLocationsEnable = VK_TRUE;
        sampleLocationsState.sampleLocationsInfo.sType = VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT;
        sampleLocationsState.sampleLocationsInfo.sampleLocationsPerPixel =
            static_cast<VkSampleCountFlagBits>(sampleCount);
        sampleLocationsState.sampleLocationsInfo.sampleLocationGridSize = {1, 1};
        sampleLocationsState.sampleLocationsInfo.sampleLocationsCount = static_cast<uint32_t>(sampleLocations.size());
        sampleLocationsState.sampleLocationsInfo.pSampleLocations = sampleLocations.data();
        // The chained structure is declared outside this block so that it still exists when the
        // pipeline is created. Without custom locations pNext stays null and the standard sample
        // positions apply.
        multisample.pNext = &sampleLocationsState;
    }

    VkPipelineDepthStencilStateCreateInfo depthStencil = {};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = desc.depthEnabled;
    // Vulkan performs no depth writes while the depth test is off, so this flag has an effect only
    // together with depthEnabled.
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = toVulkanCompareOp(desc.depthFunction);
    depthStencil.depthBoundsTestEnable = VK_FALSE;
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    // Operations and comparison differ per face, but the masks and the reference value are shared
    // by both. They are not in the dynamic state list, so changing the reference value requires
    // another pipeline.
    auto stencilState = [&desc](const RenderStencilOpDesc& face) {
        VkStencilOpState state = {};
        state.failOp = toVulkanStencilOp(face.failOp);
        state.passOp = toVulkanStencilOp(face.passOp);
        state.depthFailOp = toVulkanStencilOp(face.depthFailOp);
        state.compareOp = toVulkanCompareOp(face.compareFunction);
        state.compareMask = desc.stencilReadMask;
        state.writeMask = desc.stencilWriteMask;
        state.reference = desc.stencilReference;
        return state;
    };
    depthStencil.front = stencilState(desc.stencilFrontFace);
    depthStencil.back = stencilState(desc.stencilBackFace);

    // The clamp keeps the loop within kMaxRenderTargets, and the same clamped count goes to
    // createRenderPass, so blend states and colour attachments match in number as Vulkan requires.
    const uint32_t renderTargetCount = std::min(desc.renderTargetCount, kMaxRenderTargets);
    for (uint32_t i = 0; i < renderTargetCount; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState attachment = {};
        attachment.blendEnable = blend.blendEnabled;
        attachment.srcColorBlendFactor = toVulkanBlendFactor(blend.srcBlend);
        attachment.dstColorBlendFactor = toVulkanBlendFactor(blend.dstBlend);
        attachment.colorBlendOp = toVulkanBlendOp(blend.blendOp);
        attachment.srcAlphaBlendFactor = toVulkanBlendFactor(blend.srcBlendAlpha);
        attachment.dstAlphaBlendFactor = toVulkanBlendFactor(blend.dstBlendAlpha);
        attachment.alphaBlendOp = toVulkanBlendOp(blend.blendOpAlpha);
        // The mask is passed on without conversion, so its bits must already follow Vulkan's
        // order: red 1, green 2, blue 4, alpha 8. A value of 15 writes all four channels.
        attachment.colorWriteMask = blend.renderTargetWriteMask;
        blendAttachments.push_back(attachment);
        renderTargetFormats.push_back(static_cast<VkFormat>(toVulkanFormat(desc.renderTargetFormat[i])));
    }

    VkPipelineColorBlendStateCreateInfo colorBlend = {};
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    // While a logic operation is enabled, Vulkan turns off blending for the colour attachments,
    // whatever their blendEnable says.
    colorBlend.logicOpEnable = desc.logicOpEnabled;
    colorBlend.logicOp = toVulkanLogicOp(desc.logicOp);
    colorBlend.attachmentCount = static_cast<uint32_t>(blendAttachments.size());
    colorBlend.pAttachments = blendAttachments.data();

    // State listed here is left out of the pipeline and must be set in the command buffer before
    // drawing. This is why viewportState has counts but no rectangles.
    dynamicStates.push_back(VK_DYNAMIC_STATE_VIEWPORT);
    dynamicStates.push_back(VK_DYNAMIC_STATE_SCISSOR);
    if (desc.dynamicDepthBiasEnabled) {
        dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    }
    VkPipelineDynamicStateCreateInfo dynamicState = {};
    dynamicState.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamicState.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
    dynamicState.pDynamicStates = dynamicStates.data();

    // The pass has to exist before the pipeline, which is compiled against it. It uses the same
    // sample count as the multisample state, because the two must agree.
    renderPass = createRenderPass(device, renderTargetFormats.data(), renderTargetCount,
                                  static_cast<VkFormat>(toVulkanFormat(desc.depthTargetFormat)),
                                  static_cast<VkSampleCountFlagBits>(sampleCount));
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }

    VkGraphicsPipelineCreateInfo pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    pipelineInfo.stageCount = static_cast<uint32_t>(stages.size());
    pipelineInfo.pStages = stages.data();
    pipelineInfo.pVertexInputState = &vertexInput;
    pipelineInfo.pInputAssemblyState = &inputAssembly;
    pipelineInfo.pViewportState = &viewportState;
    pipelineInfo.pRasterizationState = &rasterization;
    pipelineInfo.pMultisampleState = &multisample;
    pipelineInfo.pDepthStencilState = &depthStencil;
    pipelineInfo.pColorBlendState = &colorBlend;
    pipelineInfo.pDynamicState = &dynamicState;
    pipelineInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    pipelineInfo.renderPass = renderPass;
    pipelineInfo.subpass = 0;

    // The create info points at locals and thread_local vectors. Vulkan reads them only during
    // this call, so they may be reused afterwards.
    const VkResult res =
        device->fn.vkCreateGraphicsPipelines(device->vk, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateGraphicsPipelines", res);
        // The render pass is kept when pipeline creation fails, and the destructor still releases
        // it.
        vk = VK_NULL_HANDLE;
    }
}

VulkanGraphicsPipeline::~VulkanGraphicsPipeline() {
    // The two handles are tested separately because a render pass can exist without a pipeline.
    // The GPU must have finished all work using the pipeline before this runs.
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyPipeline(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        device->fn.vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

void VulkanGraphicsPipeline::setName(const std::string&) {}

// Behaves like the compute version and returns a value-initialized program for any name.
RenderPipelineProgram VulkanGraphicsPipeline::getProgram(const std::string&) const {
    return {};
}

}  // namespace rhi
