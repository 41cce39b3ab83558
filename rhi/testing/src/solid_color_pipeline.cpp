/*
 * Creates both shaders, describes a pipeline around them and returns all three objects together,
 * owned by the caller.
 */
#include "rhi_testing/solid_color_pipeline.h"

#include "rhi_testing/shaders.h"

namespace rhi_testing {

using namespace rhi;

SolidColorPipeline createSolidColorPipeline(RenderDevice* device, RenderPipelineLayout* layout, uint32_t vertexStride) {
    SolidColorPipeline out;
    const ShaderCode vs = solidColorVertexShader();
    const ShaderCode ps = solidColorPixelShader();
    out.vertexShader = device->createShader(vs.data, vs.size, vs.entryPoint, RenderShaderFormat::SPIRV);
    out.pixelShader = device->createShader(ps.data, ps.size, ps.entryPoint, RenderShaderFormat::SPIRV);
    const RenderInputSlot slot = {0, vertexStride, RenderInputSlotClassification::PER_VERTEX_DATA};
    RenderInputElement elements[2];
    elements[0] = {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
    // The colour follows the position's two 4-byte floats, so it starts at byte 8 and ends at byte
    // 24: tightly packed vertices have a stride of 24.
    elements[1] = {"COLOR", 0, 1, RenderFormat::R32G32B32A32_FLOAT, 0, 8};
    RenderGraphicsPipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout;
    pipelineDesc.vertexShader = out.vertexShader.get();
    pipelineDesc.pixelShader = out.pixelShader.get();
    pipelineDesc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
    pipelineDesc.renderTargetCount = 1;
    // The description holds plain pointers to these locals and to the shaders, so they must stay
    // alive until createGraphicsPipeline has returned.
    pipelineDesc.inputSlots = &slot;
    pipelineDesc.inputSlotsCount = 1;
    pipelineDesc.inputElements = elements;
    pipelineDesc.inputElementsCount = 2;
    out.pipeline = device->createGraphicsPipeline(pipelineDesc);
    return out;
}

}  // namespace rhi_testing
