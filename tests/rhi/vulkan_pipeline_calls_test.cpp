// Graphics pipelines as the driver sees them: every state block a pipeline description turns
// into, and the render pass made for it, caught at the device's function table. The pipeline
// itself is answered here (the driver is not asked to compile it); the render pass is real.
#include "testkit/guarded_array.h"
#include "testkit/vulkan_fixture.h"

#include "rhi_testing/shaders.h"

#include <string>
#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

// A deep copy of one graphics pipeline's create info.
struct CaughtPipeline {
    // The elements are copied, but the pName and pSpecializationInfo pointers inside them still
    // lead to memory that need only last for the call. They may be compared with each other, not
    // followed; what they pointed to is kept in entryPoints, specEntries and specData.
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<std::string> entryPoints;
    // Taken from the first stage only, and empty when that stage has no specialization or there is
    // no stage.
    std::vector<VkSpecializationMapEntry> specEntries;
    std::vector<uint32_t> specData;
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly = {};
    VkPipelineViewportStateCreateInfo viewport = {};
    VkPipelineRasterizationStateCreateInfo rasterization = {};
    VkPipelineMultisampleStateCreateInfo multisample = {};
    // True when the multisample block had a structure chained to it. The three fields after this
    // one mean something only then.
    bool hasSampleLocations = false;
    VkSampleCountFlagBits locationsPerPixel = VK_SAMPLE_COUNT_1_BIT;
    VkExtent2D locationGrid = {};
    std::vector<VkSampleLocationEXT> sampleLocations;
    VkPipelineDepthStencilStateCreateInfo depthStencil = {};
    // Its pAttachments pointer goes stale after the call; blendAttachments holds the contents.
    VkPipelineColorBlendStateCreateInfo colorBlend = {};
    std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    std::vector<VkDynamicState> dynamicStates;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    // Starts at a value no test expects, so a subpass that was never copied cannot pass for
    // subpass 0.
    uint32_t subpass = 99;
};

// What the tests read of one render pass's create info: all its attachments, and the references of
// its first subpass.
struct CaughtPass {
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colors;
    bool hasDepth = false;
    // Meaningful only when hasDepth is true.
    VkAttachmentReference depth = {};
    uint32_t subpassCount = 0;
};

// The records of the hooks below, in call order, and the driver's own functions that they replace.
// Vulkan entry points are plain function pointers with no room for a user argument, so the hooks
// can reach this state only through a global.
struct PipelineCalls {
    std::vector<CaughtPipeline> pipelines;
    std::vector<CaughtPass> passes;
    PFN_vkCreateRenderPass driverPass = nullptr;
    // Kept just so that TearDown can put it back: catchPipelines answers by itself and does not
    // call on.
    PFN_vkCreateGraphicsPipelines driverPipelines = nullptr;
    PFN_vkDestroyPipeline driverDestroy = nullptr;
};
// Shared by all tests of the fixture, and emptied in SetUp so that each one counts from zero.
PipelineCalls pipelineCalls;

// A non-null handle that no driver made. catchPipelines hands it out and catchDestroy recognises
// it.
const VkPipeline kFakePipeline = reinterpret_cast<VkPipeline>(uint64_t{0xF00D});

// Takes the place of vkCreateGraphicsPipelines. Everything the create info points to may be gone
// once the call returns, so arrays are copied element by element here, and the checks run later on
// the copy. It answers for a single pipeline, hence the check on count.
VkResult VKAPI_CALL catchPipelines(VkDevice, VkPipelineCache, uint32_t count, const VkGraphicsPipelineCreateInfo* infos,
                                   const VkAllocationCallbacks*, VkPipeline* pipelines) {
    EXPECT_EQ(count, 1u);
    const VkGraphicsPipelineCreateInfo& info = infos[0];
    CaughtPipeline c;
    for (uint32_t i = 0; i < info.stageCount; i++) {
        c.stages.push_back(info.pStages[i]);
        c.entryPoints.push_back(info.pStages[i].pName);
        const VkSpecializationInfo* spec = info.pStages[i].pSpecializationInfo;
        // Only the first stage's block is copied. The stages are expected to share one block,
        // which the colour pipeline test checks by comparing their pointers.
        if (i == 0 && spec != nullptr) {
            c.specEntries.assign(spec->pMapEntries, spec->pMapEntries + spec->mapEntryCount);
            const auto* words = static_cast<const uint32_t*>(spec->pData);
            // dataSize is in bytes and each constant takes four, so two constants give 8 / 4 = 2
            // words.
            c.specData.assign(words, words + spec->dataSize / 4);
        }
    }
    // This block and the other state blocks below are read without a null check, so the device has
    // to supply each of them, even for a pipeline that has no targets or no shaders.
    const VkPipelineVertexInputStateCreateInfo& input = *info.pVertexInputState;
    c.bindings.assign(input.pVertexBindingDescriptions,
                      input.pVertexBindingDescriptions + input.vertexBindingDescriptionCount);
    c.attributes.assign(input.pVertexAttributeDescriptions,
                        input.pVertexAttributeDescriptions + input.vertexAttributeDescriptionCount);
    c.inputAssembly = *info.pInputAssemblyState;
    c.viewport = *info.pViewportState;
    c.rasterization = *info.pRasterizationState;
    c.multisample = *info.pMultisampleState;
    // The only structure expected in this chain is the sample locations one; its type is checked
    // below, and so is that it is switched on.
    if (c.multisample.pNext != nullptr) {
        const auto* locations = static_cast<const VkPipelineSampleLocationsStateCreateInfoEXT*>(c.multisample.pNext);
        EXPECT_EQ(locations->sType, VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT);
        EXPECT_EQ(locations->sampleLocationsEnable, VK_TRUE);
        c.hasSampleLocations = true;
        const VkSampleLocationsInfoEXT& where = locations->sampleLocationsInfo;
        c.locationsPerPixel = where.sampleLocationsPerPixel;
        c.locationGrid = where.sampleLocationGridSize;
        c.sampleLocations.assign(where.pSampleLocations, where.pSampleLocations + where.sampleLocationsCount);
        // The copy would otherwise keep a pointer to the caller's structure, which need not exist
        // after the call.
        c.multisample.pNext = nullptr;
    }
    c.depthStencil = *info.pDepthStencilState;
    c.colorBlend = *info.pColorBlendState;
    // The pointer in the copied block is still valid here, because the call has not returned yet.
    c.blendAttachments.assign(c.colorBlend.pAttachments, c.colorBlend.pAttachments + c.colorBlend.attachmentCount);
    c.dynamicStates.assign(info.pDynamicState->pDynamicStates,
                           info.pDynamicState->pDynamicStates + info.pDynamicState->dynamicStateCount);
    c.layout = info.layout;
    c.renderPass = info.renderPass;
    c.subpass = info.subpass;
    // Adding an element can move the earlier ones, so a test should take a reference into this
    // vector only after its last pipeline has been created.
    pipelineCalls.pipelines.push_back(c);
    pipelines[0] = kFakePipeline;
    return VK_SUCCESS;
}

// Drops the made-up handle, which the driver must not see, and passes any other one on, so real
// pipelines are still released.
void VKAPI_CALL catchDestroy(VkDevice device, VkPipeline pipeline, const VkAllocationCallbacks* callbacks) {
    if (pipeline != kFakePipeline) {
        pipelineCalls.driverDestroy(device, pipeline, callbacks);
    }
}

// Records the description and then lets the driver make the pass, so the handle that ends up in
// the pipeline is a real one. The record is added before the driver answers and is there whatever
// the result.
VkResult VKAPI_CALL catchPass(VkDevice device, const VkRenderPassCreateInfo* info,
                              const VkAllocationCallbacks* callbacks, VkRenderPass* pass) {
    CaughtPass c;
    c.attachments.assign(info->pAttachments, info->pAttachments + info->attachmentCount);
    c.subpassCount = info->subpassCount;
    // Only the first subpass is read; subpassCount is kept so that a test can check there is no
    // other.
    const VkSubpassDescription& subpass = info->pSubpasses[0];
    EXPECT_EQ(subpass.pipelineBindPoint, VK_PIPELINE_BIND_POINT_GRAPHICS);
    c.colors.assign(subpass.pColorAttachments, subpass.pColorAttachments + subpass.colorAttachmentCount);
    // A null pointer means the subpass has no depth target, and then depth keeps its zeroed value.
    if (subpass.pDepthStencilAttachment != nullptr) {
        c.hasDepth = true;
        c.depth = *subpass.pDepthStencilAttachment;
    }
    pipelineCalls.passes.push_back(c);
    return pipelineCalls.driverPass(device, info, callbacks, pass);
}

// Swaps three entries of the device's function table for the hooks while a test runs. Pipelines
// held in a test body's local variables are destroyed before TearDown, so catchDestroy is still in
// place to absorb their made-up handles.
class VulkanPipelineCallsTest : public VulkanDeviceTest {
protected:
    void SetUp() override {
        VulkanDeviceTest::SetUp();
        // Must come before the driver's functions are saved, since it clears those fields along
        // with the records.
        pipelineCalls = {};
        pipelineCalls.driverPass = device->fn.vkCreateRenderPass;
        pipelineCalls.driverPipelines = device->fn.vkCreateGraphicsPipelines;
        pipelineCalls.driverDestroy = device->fn.vkDestroyPipeline;
        // Installed only after the driver's functions are saved. In the other order catchPass
        // would be saved as the driver's function and would call itself without end.
        device->fn.vkCreateRenderPass = &catchPass;
        device->fn.vkCreateGraphicsPipelines = &catchPipelines;
        device->fn.vkDestroyPipeline = &catchDestroy;
        // An empty layout is enough here, because the driver is never asked to check a pipeline
        // against it.
        layout = device->createPipelineLayout(RenderPipelineLayoutDesc{});
    }
    void TearDown() override {
        // Released first, while the device that made it still exists.
        layout.reset();
        if (device) {
            // The driver's functions go back before the base class tears the device down, so
            // whatever is destroyed from there on goes straight to the driver.
            device->fn.vkCreateRenderPass = pipelineCalls.driverPass;
            device->fn.vkCreateGraphicsPipelines = pipelineCalls.driverPipelines;
            device->fn.vkDestroyPipeline = pipelineCalls.driverDestroy;
        }
        VulkanDeviceTest::TearDown();
    }

    std::unique_ptr<RenderPipelineLayout> layout;
};

// Two render targets with their own blending, vertex input from two slots, specialization,
// fixed depth bias, both stencil faces and a logic operation: each field of the description
// in its place.
TEST_F(VulkanPipelineCallsTest, EveryFieldOfAColourPipelineLandsInItsState) {
    const auto vertexCode = rhi_testing::solidColorVertexShader();
    const auto pixelCode = rhi_testing::solidColorPixelShader();
    auto vertexShader = device->createShader(vertexCode.data, vertexCode.size, vertexCode.entryPoint,
                                             RenderShaderFormat::SPIRV);
    auto pixelShader =
        device->createShader(pixelCode.data, pixelCode.size, pixelCode.entryPoint, RenderShaderFormat::SPIRV);

    // The second slot sits at position 1 but has index 3, so the checks can tell a binding number
    // taken from the slot from one taken from its place in the array.
    const RenderInputSlot slots[] = {{0, 24, RenderInputSlotClassification::PER_VERTEX_DATA},
                                     {3, 40, RenderInputSlotClassification::PER_INSTANCE_DATA}};
    // The offsets 8 and 12 are set by hand and are not what tight packing from 0 would give, so
    // they must be carried over rather than computed.
    RenderInputElement elements[2];
    elements[0].location = 0;
    elements[0].format = RenderFormat::R32G32_FLOAT;
    elements[0].slotIndex = 0;
    elements[0].alignedByteOffset = 8;
    elements[1].location = 1;
    elements[1].format = RenderFormat::R32G32B32A32_FLOAT;
    elements[1].slotIndex = 3;
    elements[1].alignedByteOffset = 12;
    // Ends at a page that cannot be read: nothing past the count is touched.
    const testkit::GuardedArray<RenderSpecConstant> constants = {{7, 0xABCD}, {2, 5}};

    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.vertexShader = vertexShader.get();
    desc.pixelShader = pixelShader.get();
    desc.inputSlots = slots;
    desc.inputSlotsCount = 2;
    desc.inputElements = elements;
    desc.inputElementsCount = 2;
    desc.specConstants = constants.data();
    desc.specConstantsCount = 2;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_STRIP;
    desc.cullMode = RenderCullMode::BACK;
    desc.frontFace = RenderFrontFace::COUNTER_CLOCKWISE;
    // Vulkan states this the other way round: clipping switched off becomes depth clamping
    // switched on.
    desc.depthClipEnabled = false;
    // The three bias terms have different values, so two of them changing places would show.
    desc.depthBias = 3;
    desc.depthBiasClamp = 0.25f;
    desc.slopeScaledDepthBias = 1.5f;
    desc.alphaToCoverageEnabled = true;
    desc.depthEnabled = true;
    desc.depthWriteEnabled = false;
    desc.depthFunction = RenderComparisonFunction::GREATER_EQUAL;
    desc.stencilEnabled = true;
    // The description has one read mask, one write mask and one reference, while Vulkan keeps them
    // per face; both faces must receive them.
    desc.stencilReadMask = 0x3C;
    desc.stencilWriteMask = 0xA5;
    desc.stencilReference = 0x11;
    // The order is pass, fail, depth fail, comparison, as the checks on front and back below show.
    // Within a face the three operations differ, so a mix-up among them is caught.
    desc.stencilFrontFace = {RenderStencilOp::REPLACE, RenderStencilOp::ZERO, RenderStencilOp::INVERT,
                             RenderComparisonFunction::EQUAL};
    desc.stencilBackFace = {RenderStencilOp::INCREMENT_AND_WRAP, RenderStencilOp::DECREMENT_AND_CLAMP,
                            RenderStencilOp::KEEP, RenderComparisonFunction::NOT_EQUAL};
    desc.renderTargetCount = 2;
    desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    desc.renderTargetFormat[1] = RenderFormat::R16G16B16A16_FLOAT;
    // Enable flag first, then source, destination and operation for colour, the same three for
    // alpha, and the write mask.
    desc.renderTargetBlend[0] = {true,
                                 RenderBlend::SRC_ALPHA,
                                 RenderBlend::INV_SRC_ALPHA,
                                 RenderBlendOperation::ADD,
                                 RenderBlend::ONE,
                                 RenderBlend::INV_DEST_ALPHA,
                                 RenderBlendOperation::MAX,
                                 RenderColorWriteEnable::RED | RenderColorWriteEnable::ALPHA};
    // Blending is off for this target, yet its factors and operations are still expected to be
    // translated and its write mask to apply.
    desc.renderTargetBlend[1] = {false,
                                 RenderBlend::DEST_COLOR,
                                 RenderBlend::BLEND_FACTOR,
                                 RenderBlendOperation::REV_SUBTRACT,
                                 RenderBlend::SRC1_ALPHA,
                                 RenderBlend::ZERO,
                                 RenderBlendOperation::SUBTRACT,
                                 RenderColorWriteEnable::GREEN};
    desc.logicOpEnabled = true;
    desc.logicOp = RenderLogicOperation::XOR;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;

    auto pipeline = device->createGraphicsPipeline(desc);
    // Fatal, since the reference below needs the record to exist.
    ASSERT_EQ(pipelineCalls.pipelines.size(), 1u);
    const CaughtPipeline& p = pipelineCalls.pipelines[0];

    ASSERT_EQ(p.stages.size(), 2u);
    EXPECT_EQ(p.stages[0].stage, VK_SHADER_STAGE_VERTEX_BIT);
    EXPECT_EQ(p.stages[0].module, static_cast<const VulkanShader*>(vertexShader.get())->vk);
    EXPECT_EQ(p.entryPoints[0], vertexCode.entryPoint);
    EXPECT_EQ(p.stages[1].stage, VK_SHADER_STAGE_FRAGMENT_BIT);
    EXPECT_EQ(p.stages[1].module, static_cast<const VulkanShader*>(pixelShader.get())->vk);
    EXPECT_EQ(p.entryPoints[1], pixelCode.entryPoint);
    // Pointers are compared, not contents: both stages must be given the same block, as only the
    // first stage's constants were copied.
    EXPECT_EQ(p.stages[1].pSpecializationInfo, p.stages[0].pSpecializationInfo);
    ASSERT_EQ(p.specEntries.size(), 2u);
    // Constants keep the order of the description and are not sorted by id. Id 7 comes first at
    // offset 0, id 2 follows at offset 4, and the data words are in that same order.
    EXPECT_EQ(p.specEntries[0].constantID, 7u);
    EXPECT_EQ(p.specEntries[0].offset, 0u);
    EXPECT_EQ(p.specEntries[0].size, 4u);
    EXPECT_EQ(p.specEntries[1].constantID, 2u);
    EXPECT_EQ(p.specEntries[1].offset, 4u);
    EXPECT_EQ(p.specData, (std::vector<uint32_t>{0xABCD, 5}));

    ASSERT_EQ(p.bindings.size(), 2u);
    EXPECT_EQ(p.bindings[0].binding, 0u);
    EXPECT_EQ(p.bindings[0].stride, 24u);
    EXPECT_EQ(p.bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    EXPECT_EQ(p.bindings[1].binding, 3u);
    EXPECT_EQ(p.bindings[1].stride, 40u);
    EXPECT_EQ(p.bindings[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
    ASSERT_EQ(p.attributes.size(), 2u);
    // The element at location 1 must refer to binding 3, the slot's index, and not to its
    // position.
    EXPECT_EQ(p.attributes[1].location, 1u);
    EXPECT_EQ(p.attributes[1].binding, 3u);
    EXPECT_EQ(p.attributes[1].format, VK_FORMAT_R32G32B32A32_SFLOAT);
    EXPECT_EQ(p.attributes[1].offset, 12u);
    EXPECT_EQ(p.attributes[0].format, VK_FORMAT_R32G32_SFLOAT);
    EXPECT_EQ(p.attributes[0].offset, 8u);

    EXPECT_EQ(p.inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP);
    // Strips of triangles can be cut by a restart index; ViewportsBiasRestartAndSampleLocations
    // covers the topologies that cannot.
    EXPECT_EQ(p.inputAssembly.primitiveRestartEnable, VK_TRUE);
    // One viewport and one scissor for each of the two colour targets. Only the counts matter in
    // this block, as both are dynamic states, set while commands are recorded.
    EXPECT_EQ(p.viewport.viewportCount, 2u);
    EXPECT_EQ(p.viewport.scissorCount, 2u);

    EXPECT_EQ(p.rasterization.depthClampEnable, VK_TRUE);
    EXPECT_EQ(p.rasterization.rasterizerDiscardEnable, VK_FALSE);
    EXPECT_EQ(p.rasterization.polygonMode, VK_POLYGON_MODE_FILL);
    EXPECT_EQ(p.rasterization.cullMode, VkCullModeFlags(VK_CULL_MODE_BACK_BIT));
    EXPECT_EQ(p.rasterization.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
    EXPECT_EQ(p.rasterization.depthBiasEnable, VK_TRUE);
    // The description holds the bias as an integer; Vulkan wants a float.
    EXPECT_EQ(p.rasterization.depthBiasConstantFactor, 3.0f);
    EXPECT_EQ(p.rasterization.depthBiasClamp, 0.25f);
    EXPECT_EQ(p.rasterization.depthBiasSlopeFactor, 1.5f);
    EXPECT_EQ(p.rasterization.lineWidth, 1.0f);

    // No sample count was set, so this is the description's default, and no sample locations are
    // chained to the block.
    EXPECT_EQ(p.multisample.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(p.multisample.alphaToCoverageEnable, VK_TRUE);
    EXPECT_EQ(p.multisample.sampleShadingEnable, VK_FALSE);
    EXPECT_FALSE(p.hasSampleLocations);

    EXPECT_EQ(p.depthStencil.depthTestEnable, VK_TRUE);
    EXPECT_EQ(p.depthStencil.depthWriteEnable, VK_FALSE);
    EXPECT_EQ(p.depthStencil.depthCompareOp, VK_COMPARE_OP_GREATER_OR_EQUAL);
    // The description sets no depth bounds, so the test is off and the limits span the full 0 to
    // 1.
    EXPECT_EQ(p.depthStencil.depthBoundsTestEnable, VK_FALSE);
    EXPECT_EQ(p.depthStencil.minDepthBounds, 0.0f);
    EXPECT_EQ(p.depthStencil.maxDepthBounds, 1.0f);
    EXPECT_EQ(p.depthStencil.stencilTestEnable, VK_TRUE);
    const VkStencilOpState& front = p.depthStencil.front;
    EXPECT_EQ(front.passOp, VK_STENCIL_OP_REPLACE);
    EXPECT_EQ(front.failOp, VK_STENCIL_OP_ZERO);
    EXPECT_EQ(front.depthFailOp, VK_STENCIL_OP_INVERT);
    EXPECT_EQ(front.compareOp, VK_COMPARE_OP_EQUAL);
    const VkStencilOpState& back = p.depthStencil.back;
    EXPECT_EQ(back.passOp, VK_STENCIL_OP_INCREMENT_AND_WRAP);
    EXPECT_EQ(back.failOp, VK_STENCIL_OP_DECREMENT_AND_CLAMP);
    EXPECT_EQ(back.depthFailOp, VK_STENCIL_OP_KEEP);
    EXPECT_EQ(back.compareOp, VK_COMPARE_OP_NOT_EQUAL);
    for (const VkStencilOpState* face : {&front, &back}) {
        EXPECT_EQ(face->compareMask, 0x3Cu);
        EXPECT_EQ(face->writeMask, 0xA5u);
        EXPECT_EQ(face->reference, 0x11u);
    }

    EXPECT_EQ(p.colorBlend.logicOpEnable, VK_TRUE);
    EXPECT_EQ(p.colorBlend.logicOp, VK_LOGIC_OP_XOR);
    ASSERT_EQ(p.blendAttachments.size(), 2u);
    const VkPipelineColorBlendAttachmentState& b0 = p.blendAttachments[0];
    EXPECT_EQ(b0.blendEnable, VK_TRUE);
    EXPECT_EQ(b0.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
    EXPECT_EQ(b0.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(b0.colorBlendOp, VK_BLEND_OP_ADD);
    EXPECT_EQ(b0.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(b0.dstAlphaBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA);
    EXPECT_EQ(b0.alphaBlendOp, VK_BLEND_OP_MAX);
    EXPECT_EQ(b0.colorWriteMask, VkColorComponentFlags(VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_A_BIT));
    const VkPipelineColorBlendAttachmentState& b1 = p.blendAttachments[1];
    EXPECT_EQ(b1.blendEnable, VK_FALSE);
    EXPECT_EQ(b1.srcColorBlendFactor, VK_BLEND_FACTOR_DST_COLOR);
    // BLEND_FACTOR means the constant blend colour, which Vulkan names differently.
    EXPECT_EQ(b1.dstColorBlendFactor, VK_BLEND_FACTOR_CONSTANT_COLOR);
    EXPECT_EQ(b1.colorBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(b1.srcAlphaBlendFactor, VK_BLEND_FACTOR_SRC1_ALPHA);
    EXPECT_EQ(b1.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(b1.alphaBlendOp, VK_BLEND_OP_SUBTRACT);
    EXPECT_EQ(b1.colorWriteMask, VkColorComponentFlags(VK_COLOR_COMPONENT_G_BIT));

    EXPECT_EQ(p.dynamicStates, (std::vector<VkDynamicState>{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR}));
    EXPECT_EQ(p.layout, static_cast<const VulkanPipelineLayout*>(layout.get())->vk);
    EXPECT_EQ(p.subpass, 0u);
    EXPECT_NE(p.renderPass, VK_NULL_HANDLE);
    // The pipeline object keeps the render pass that was made for it, the same handle the driver
    // was given.
    EXPECT_EQ(static_cast<const VulkanGraphicsPipeline*>(pipeline.get())->renderPass, p.renderPass);

    // Its render pass: both targets, then the depth target, loaded and stored in place.
    ASSERT_EQ(pipelineCalls.passes.size(), 1u);
    const CaughtPass& pass = pipelineCalls.passes[0];
    EXPECT_EQ(pass.subpassCount, 1u);
    ASSERT_EQ(pass.attachments.size(), 3u);
    // Attachments are expected in this order: colour targets by index, then depth. With two colour
    // targets the depth one is attachment 2.
    const VkFormat formats[] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_D32_SFLOAT};
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const VkAttachmentDescription& a = pass.attachments[i];
        const bool depth = i == 2;
        EXPECT_EQ(a.format, formats[i]);
        EXPECT_EQ(a.samples, VK_SAMPLE_COUNT_1_BIT);
        EXPECT_EQ(a.loadOp, VK_ATTACHMENT_LOAD_OP_LOAD);
        EXPECT_EQ(a.storeOp, VK_ATTACHMENT_STORE_OP_STORE);
        // The stencil operations depend on whether the attachment is the depth target, not on its
        // format: D32_FLOAT has no stencil part and still gets load and store.
        EXPECT_EQ(a.stencilLoadOp, depth ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE);
        EXPECT_EQ(a.stencilStoreOp, depth ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE);
        const VkImageLayout layoutOf =
            depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        // With equal initial and final layouts the pass changes no layout. The image must already
        // be in this layout when the pass begins, and it is left in it.
        EXPECT_EQ(a.initialLayout, layoutOf);
        EXPECT_EQ(a.finalLayout, layoutOf);
    }
    ASSERT_EQ(pass.colors.size(), 2u);
    EXPECT_EQ(pass.colors[1].attachment, 1u);
    EXPECT_EQ(pass.colors[1].layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    ASSERT_TRUE(pass.hasDepth);
    EXPECT_EQ(pass.depth.attachment, 2u);
    EXPECT_EQ(pass.depth.layout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
}

// A depth-only pipeline still has one viewport; dynamic depth bias leaves the fixed factors
// alone and adds its dynamic state; no bias at all leaves biasing off; strips other than lines
// and triangles never restart; sample locations are spread over the device's coordinate range,
// one per sample and no more.
VkResult VKAPI_CALL refusePass(VkDevice, const VkRenderPassCreateInfo*, const VkAllocationCallbacks*, VkRenderPass*) {
    // Writes no handle. The code is -1, which the device's message prints as 0xFFFFFFFF.
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}

VkResult VKAPI_CALL refusePipelines(VkDevice, VkPipelineCache, uint32_t, const VkGraphicsPipelineCreateInfo*,
                                    const VkAllocationCallbacks*, VkPipeline* pipelines) {
    // An empty record is enough to count the call. The null handle is what the device must not
    // wrap in a pipeline object, and the code -2 is printed as 0xFFFFFFFE.
    pipelineCalls.pipelines.emplace_back();
    pipelines[0] = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// A render pass the driver refuses is said once, and no pipeline is asked for without it; a
// pipeline the driver refuses is said with its code. Either way the caller gets no pipeline
// (one with a null handle would be bound as if made), and one made is handed out.
TEST_F(VulkanPipelineCallsTest, ARefusedRenderPassIsSaidAndMakesNoPipeline) {
    RenderGraphicsPipelineDesc plain;
    plain.pipelineLayout = layout.get();
    plain.renderTargetCount = 1;
    plain.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    // Takes the place of catchPass for a single creation; catchPass is put back right after the
    // captured text is compared.
    device->fn.vkCreateRenderPass = &refusePass;
    testing::internal::CaptureStderr();
    auto pipeline = device->createGraphicsPipeline(plain);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vkCreateRenderPass failed with error code 0xFFFFFFFF.\n");
    device->fn.vkCreateRenderPass = &catchPass;
    // Creation has to stop at the failed render pass, before the pipeline function is called.
    EXPECT_TRUE(pipelineCalls.pipelines.empty());
    EXPECT_EQ(pipeline, nullptr);

    device->fn.vkCreateGraphicsPipelines = &refusePipelines;
    testing::internal::CaptureStderr();
    auto refused = device->createGraphicsPipeline(plain);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vkCreateGraphicsPipelines failed with error code 0xFFFFFFFE.\n");
    device->fn.vkCreateGraphicsPipelines = &catchPipelines;
    // The one record comes from refusePipelines, so the driver was asked once and there was no
    // second try.
    EXPECT_EQ(pipelineCalls.pipelines.size(), 1u);
    EXPECT_EQ(refused, nullptr);

    // The same description succeeds once the hooks are back, so the two failures left nothing
    // behind that blocks later pipelines.
    auto made = device->createGraphicsPipeline(plain);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<const VulkanGraphicsPipeline*>(made.get())->vk, kFakePipeline);

    // Without a layout (one the device refused) the driver is not asked at all.
    RenderGraphicsPipelineDesc noLayout = plain;
    noLayout.pipelineLayout = nullptr;
    EXPECT_EQ(device->createGraphicsPipeline(noLayout), nullptr);
    // Still two, the refused call and the successful one: the description without a layout added
    // none.
    EXPECT_EQ(pipelineCalls.pipelines.size(), 2u);
}

// Each stencil operation is its Vulkan one (one less than its value); a value outside the
// eight, just below or just above, is no operation the driver knows.
TEST_F(VulkanPipelineCallsTest, StencilOperationsAndValuesOutsideThem) {
    // Indexed by the description's value. Entries 0 and 9 lie outside the valid 1 to 8 and expect
    // the MAX_ENUM marker. Between them the Vulkan number is one less, for example 1 becomes KEEP,
    // which is 0.
    const VkStencilOp ops[] = {VK_STENCIL_OP_MAX_ENUM,         VK_STENCIL_OP_KEEP,
                               VK_STENCIL_OP_ZERO,             VK_STENCIL_OP_REPLACE,
                               VK_STENCIL_OP_INCREMENT_AND_CLAMP, VK_STENCIL_OP_DECREMENT_AND_CLAMP,
                               VK_STENCIL_OP_INVERT,           VK_STENCIL_OP_INCREMENT_AND_WRAP,
                               VK_STENCIL_OP_DECREMENT_AND_WRAP, VK_STENCIL_OP_MAX_ENUM};
    for (uint32_t value = 0; value <= 9; value++) {
        SCOPED_TRACE(value);
        // Cleared on each round, so that record 0 is the pipeline made in this round.
        pipelineCalls.pipelines.clear();
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        // The value goes into a different field on each face, which checks two places at once,
        // while passOp is left alone and must stay at its default KEEP.
        desc.stencilFrontFace.failOp = RenderStencilOp(value);
        desc.stencilBackFace.depthFailOp = RenderStencilOp(value);
        auto pipeline = device->createGraphicsPipeline(desc);
        ASSERT_EQ(pipelineCalls.pipelines.size(), 1u);
        const VkStencilOp expected = ops[value];
        EXPECT_EQ(pipelineCalls.pipelines[0].depthStencil.front.failOp, expected);
        EXPECT_EQ(pipelineCalls.pipelines[0].depthStencil.back.depthFailOp, expected);
        EXPECT_EQ(pipelineCalls.pipelines[0].depthStencil.front.passOp, VK_STENCIL_OP_KEEP);
    }
}

// Eight pipelines are made first and checked afterwards, by their position in the record: first is
// 0 and eighth is 7. Inserting a creation in the middle shifts every index used below.
TEST_F(VulkanPipelineCallsTest, ViewportsBiasRestartAndSampleLocations) {
    RenderGraphicsPipelineDesc depthOnly;
    depthOnly.pipelineLayout = layout.get();
    depthOnly.depthTargetFormat = RenderFormat::D32_FLOAT;
    depthOnly.dynamicDepthBiasEnabled = true;
    // Must not show up in the pipeline: with dynamic bias the constant factor is expected to stay
    // 0, because the value is supplied while commands are recorded.
    depthOnly.depthBias = 9;
    depthOnly.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    depthOnly.multisampling.sampleCount = 4;
    depthOnly.multisampling.sampleLocationsEnabled = true;
    // Five locations for four samples; the fifth must be left out.
    const RenderSampleLocation where[5] = {{-8, -8}, {7, 7}, {0, -3}, {5, -8}, {1, 1}};
    for (int k = 0; k < 5; k++) {
        depthOnly.multisampling.sampleLocations[k] = where[k];
    }
    // Overwrites what the device reported, so that the expected coordinates are the same on any
    // device. It has to happen before the pipeline is created, when the range is used.
    device->sampleLocationProperties.sampleLocationCoordinateRange[0] = 0.0f;
    device->sampleLocationProperties.sampleLocationCoordinateRange[1] = 0.9375f;
    auto first = device->createGraphicsPipeline(depthOnly);

    RenderGraphicsPipelineDesc plain;
    plain.pipelineLayout = layout.get();
    plain.renderTargetCount = 1;
    plain.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    plain.primitiveTopology = RenderPrimitiveTopology::LINE_STRIP;
    // The same description is changed step by step from here on, so a field keeps its value until
    // it is set again. That is why each bias term is set back to 0 before the next case.
    auto second = device->createGraphicsPipeline(plain);
    plain.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_FAN;
    plain.slopeScaledDepthBias = -0.5f;  // any one bias term turns biasing on
    auto third = device->createGraphicsPipeline(plain);
    plain.primitiveTopology = RenderPrimitiveTopology::POINT_LIST;
    plain.slopeScaledDepthBias = 0.0f;
    plain.depthBiasClamp = 2.0f;
    auto fourth = device->createGraphicsPipeline(plain);
    plain.depthBiasClamp = 0.0f;
    auto fifth = device->createGraphicsPipeline(plain);
    // Neither colour nor depth: no viewport at all.
    RenderGraphicsPipelineDesc bare;
    bare.pipelineLayout = layout.get();
    // With no targets there are no viewports and no scissors, and its render pass has no
    // attachments, but a pass is still made.
    auto sixth = device->createGraphicsPipeline(bare);
    // A constant bias alone turns biasing on and is the constant factor.
    plain.depthBias = -2;
    // The topology is still POINT_LIST and the other two bias terms are 0 again, so this pipeline
    // differs from the fifth only in its constant bias.
    auto seventh = device->createGraphicsPipeline(plain);
    // More samples than there are locations: the sixteen there are, no more.
    bare.multisampling.sampleCount = 32;
    bare.multisampling.sampleLocationsEnabled = true;
    // Only the number of locations is checked for this one: 32 samples must not make the device
    // read past the description's sixteen entries.
    auto eighth = device->createGraphicsPipeline(bare);

    // Fatal, since the checks below index the records up to 7.
    ASSERT_EQ(pipelineCalls.pipelines.size(), 8u);
    EXPECT_EQ(pipelineCalls.pipelines[6].rasterization.depthBiasEnable, VK_TRUE);
    EXPECT_EQ(pipelineCalls.pipelines[6].rasterization.depthBiasConstantFactor, -2.0f);
    EXPECT_EQ(pipelineCalls.pipelines[6].rasterization.depthBiasClamp, 0.0f);
    EXPECT_EQ(pipelineCalls.pipelines[6].rasterization.depthBiasSlopeFactor, 0.0f);
    ASSERT_TRUE(pipelineCalls.pipelines[7].hasSampleLocations);
    EXPECT_EQ(pipelineCalls.pipelines[7].sampleLocations.size(), 16u);
    EXPECT_EQ(pipelineCalls.pipelines[5].viewport.viewportCount, 0u);
    EXPECT_EQ(pipelineCalls.pipelines[5].viewport.scissorCount, 0u);
    const CaughtPipeline& d = pipelineCalls.pipelines[0];
    // The description named no shaders, so no stage is passed on. That works here because
    // catchPipelines answers without compiling anything.
    EXPECT_TRUE(d.stages.empty());
    EXPECT_EQ(d.viewport.viewportCount, 1u);
    EXPECT_EQ(d.viewport.scissorCount, 1u);
    // Clipping is on by default, which leaves clamping off.
    EXPECT_EQ(d.rasterization.depthClampEnable, VK_FALSE);
    EXPECT_EQ(d.rasterization.depthBiasEnable, VK_TRUE);
    EXPECT_EQ(d.rasterization.depthBiasConstantFactor, 0.0f);
    EXPECT_EQ(d.inputAssembly.primitiveRestartEnable, VK_FALSE);
    EXPECT_TRUE(d.blendAttachments.empty());
    // The bias state is added after the two that every pipeline has; the order counts in this
    // comparison.
    EXPECT_EQ(d.dynamicStates, (std::vector<VkDynamicState>{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                                            VK_DYNAMIC_STATE_DEPTH_BIAS}));
    EXPECT_EQ(d.multisample.rasterizationSamples, VK_SAMPLE_COUNT_4_BIT);
    ASSERT_TRUE(d.hasSampleLocations);
    EXPECT_EQ(d.locationsPerPixel, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(d.locationGrid.width, 1u);
    EXPECT_EQ(d.locationGrid.height, 1u);
    // Steps of 0.9375 / 15 = 1/16 from -8 (at 0).
    const float expected[4][2] = {{0.0f, 0.0f}, {0.9375f, 0.9375f}, {0.5f, 0.3125f}, {0.8125f, 0.0f}};
    // Location (0, -3) gives x = (0 + 8) / 16 = 0.5 and y = (-3 + 8) / 16 = 0.3125. Location (5,
    // -8) gives 13 / 16 = 0.8125 and 0. The top value 7 reaches 15 / 16 = 0.9375, the end of the
    // range.
    ASSERT_EQ(d.sampleLocations.size(), 4u);
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(d.sampleLocations[k].x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(d.sampleLocations[k].y, expected[k][1]) << k;
    }

    // One row for each of the second to fifth pipelines, in the order they were made. The last row
    // has all bias terms at 0 and so expects biasing to be off.
    const struct {
        VkPrimitiveTopology topology;
        VkBool32 restart, bias;
        float clamp, slope;
    } rows[] = {
        {VK_PRIMITIVE_TOPOLOGY_LINE_STRIP, VK_TRUE, VK_FALSE, 0.0f, 0.0f},
        {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN, VK_FALSE, VK_TRUE, 0.0f, -0.5f},
        {VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_FALSE, VK_TRUE, 2.0f, 0.0f},
        {VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_FALSE, VK_FALSE, 0.0f, 0.0f},
    };
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        // Record 0 is the depth-only pipeline, so row i belongs to record 1 + i.
        const CaughtPipeline& p = pipelineCalls.pipelines[1 + i];
        EXPECT_EQ(p.viewport.viewportCount, 1u);
        EXPECT_EQ(p.inputAssembly.topology, rows[i].topology);
        EXPECT_EQ(p.inputAssembly.primitiveRestartEnable, rows[i].restart);
        EXPECT_EQ(p.rasterization.depthBiasEnable, rows[i].bias);
        EXPECT_EQ(p.rasterization.depthBiasClamp, rows[i].clamp);
        EXPECT_EQ(p.rasterization.depthBiasSlopeFactor, rows[i].slope);
        // From here to the end of the loop the values are mostly the description's defaults: no
        // culling, clockwise front faces, clipping on, no sample locations and all four colour
        // channels written.
        EXPECT_EQ(p.rasterization.cullMode, VkCullModeFlags(VK_CULL_MODE_NONE));
        EXPECT_EQ(p.rasterization.frontFace, VK_FRONT_FACE_CLOCKWISE);
        EXPECT_EQ(p.rasterization.depthClampEnable, VK_FALSE);
        EXPECT_FALSE(p.hasSampleLocations);
        EXPECT_EQ(p.dynamicStates.size(), 2u);
        ASSERT_EQ(p.blendAttachments.size(), 1u);
        EXPECT_EQ(p.blendAttachments[0].colorWriteMask, VkColorComponentFlags(0xF));
    }
    ASSERT_EQ(pipelineCalls.passes.size(), 8u);  // one a pipeline
    EXPECT_EQ(pipelineCalls.passes[0].attachments.size(), 1u);
    // The attachment has to carry the pipeline's sample count, because Vulkan wants the two to
    // agree.
    EXPECT_EQ(pipelineCalls.passes[0].attachments[0].samples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_TRUE(pipelineCalls.passes[0].colors.empty());
    // With no colour targets in front of it, the depth target is attachment 0.
    EXPECT_EQ(pipelineCalls.passes[0].depth.attachment, 0u);
    EXPECT_FALSE(pipelineCalls.passes[1].hasDepth);
    EXPECT_TRUE(pipelineCalls.passes[5].attachments.empty());
    EXPECT_FALSE(pipelineCalls.passes[5].hasDepth);
}

// A coordinate range that starts above 0: every location is moved up by its start, x and y
// alike, and the steps are its fifteenth.
TEST_F(VulkanPipelineCallsTest, SampleLocationsStartAtTheLowEndOfTheRange) {
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout.get();
    desc.depthTargetFormat = RenderFormat::D32_FLOAT;
    desc.multisampling.sampleCount = 2;
    desc.multisampling.sampleLocationsEnabled = true;
    // Extreme values on opposite axes, so that swapping x and y would show. The third entry lies
    // past the two samples and must be ignored.
    const RenderSampleLocation where[3] = {{-8, 7}, {7, -8}, {-3, 2}};
    for (int k = 0; k < 3; k++) {
        desc.multisampling.sampleLocations[k] = where[k];
    }
    // A range that starts at 0 cannot show whether its start is added at all; this one can.
    device->sampleLocationProperties.sampleLocationCoordinateRange[0] = 0.25f;
    device->sampleLocationProperties.sampleLocationCoordinateRange[1] = 1.0f;
    auto pipeline = device->createGraphicsPipeline(desc);

    ASSERT_EQ(pipelineCalls.pipelines.size(), 1u);
    const CaughtPipeline& p = pipelineCalls.pipelines[0];
    ASSERT_TRUE(p.hasSampleLocations);
    EXPECT_EQ(p.locationsPerPixel, VK_SAMPLE_COUNT_2_BIT);
    // Steps of 0.75 / 15 = 0.05 from -8 (at 0.25); the third location is past the two samples.
    const float expected[2][2] = {{0.25f, 1.0f}, {1.0f, 0.25f}};
    // Location -8 is step 0 and gives 0.25, and 7 is step 15 and gives 0.25 + 15 * 0.05 = 1.0, so
    // both ends of the range are reached and not passed.
    ASSERT_EQ(p.sampleLocations.size(), 2u);
    for (int k = 0; k < 2; k++) {
        EXPECT_FLOAT_EQ(p.sampleLocations[k].x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(p.sampleLocations[k].y, expected[k][1]) << k;
    }
}

}  // namespace
}  // namespace rhi_test
