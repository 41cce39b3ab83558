/*
 * Turns embedded SPIR-V shaders into pipelines. A builder reads the device's shader format once;
 * compute() and graphics() then look up a shader by name, create a layout and create the pipeline
 * against it. Graphics pipelines also need the shared vertex shader, so createVertexShader() comes
 * before them and releaseVertexShader() after the last. A format other than SPIR-V or a name that
 * is not embedded is skipped quietly, while the first refusal by the device is noted.
 */
#include "shader_library_build.h"

#include "prism/shaders/shader_blobs.h"

#include <cstdio>

namespace Prism {

using namespace rhi;

// With another format the object stays usable, but shader() returns null each time, so no entry is
// touched and nothing is noted as refused.
FixedPipelineBuilder::FixedPipelineBuilder(RenderInterface* renderInterface, RenderDevice* device,
                                           const char* stepName)
    : device_(device), format_(renderInterface->getCapabilities().shaderFormat) {
    if (format_ != RenderShaderFormat::SPIRV) {
        fprintf(stderr, "The fixed shaders are carried as SPIR-V only: shader format %u gets no %s pipelines.\n",
                static_cast<unsigned>(format_), stepName);
    }
}

std::unique_ptr<RenderShader> FixedPipelineBuilder::shader(const char* name, const char* entryPoint) {
    if (format_ != RenderShaderFormat::SPIRV) {
        return nullptr;
    }
    const ShaderBlob* blob = findShaderBlob(name);
    // A shader that is not embedded is no refusal, so it is not noted.
    if (blob == nullptr) {
        return nullptr;
    }
    std::unique_ptr<RenderShader> made = device_->createShader(blob->data, blob->size, entryPoint, format_);
    if (made == nullptr) {
        noteRefused(std::string("the ") + name + " shader");
    }
    return made;
}

void FixedPipelineBuilder::createVertexShader() {
    vertexShader_ = shader("fullScreenVS", "VSMain");
}

// The shader object lives only for this call, which is enough, as it is needed just while the
// pipeline is created.
void FixedPipelineBuilder::compute(PipelineEntry& entry, const PipelineLayoutBuilder& layout,
                                   const char* shaderName) {
    std::unique_ptr<RenderShader> computeShader = shader(shaderName, "CSMain");
    if (computeShader == nullptr) {
        return;
    }
    entry.pipelineLayout = layout.create(device_);
    // Drops the old pipeline first, so a failure below leaves null and not a pipeline from an
    // earlier setup.
    entry.pipeline.reset();
    if (entry.pipelineLayout != nullptr) {
        RenderComputePipelineDesc desc;
        desc.pipelineLayout = entry.pipelineLayout.get();
        desc.computeShader = computeShader.get();
        entry.pipeline = device_->createComputePipeline(desc);
    }
    if (entry.pipeline == nullptr) {
        noteRefused(std::string("the ") + shaderName + " pipeline");
    }
}

void FixedPipelineBuilder::graphics(PipelineEntry& entry, const PipelineLayoutBuilder& layout,
                                    const char* shaderName, const GraphicsPipelineDesc& desc,
                                    const RenderPipelineLayout* pipelineLayout) {
    std::unique_ptr<RenderShader> pixelShader = shader(shaderName, "PSMain");
    if (pixelShader == nullptr || vertexShader_ == nullptr) {
        return;
    }
    entry.pipelineLayout = layout.create(device_);
    entry.pipeline.reset();
    GraphicsPipelineDesc pipelineDesc = desc;
    // The entry's own layout is created and kept even when an override is given. The override is
    // only borrowed for the creation call.
    pipelineDesc.pipelineLayout = pipelineLayout != nullptr ? pipelineLayout : entry.pipelineLayout.get();
    pipelineDesc.vertexShader = vertexShader_.get();
    pipelineDesc.pixelShader = pixelShader.get();
    if (pipelineDesc.pipelineLayout != nullptr) {
        entry.pipeline = device_->createGraphicsPipeline(pipelineDesc);
    }
    if (entry.pipeline == nullptr) {
        noteRefused(std::string("the ") + shaderName + " pipeline");
    }
}

// Leaves the layout and both shaders open, since graphics() fills them in. Callers may change the
// returned copy, as compose does with its blend state.
GraphicsPipelineDesc FixedPipelineBuilder::fullScreenDesc(RenderFormat format) {
    GraphicsPipelineDesc desc;
    desc.geometryShader = nullptr;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    desc.frontFace = RenderFrontFace::CLOCKWISE;
    desc.depthClipEnabled = false;
    desc.depthBias = 0;
    desc.depthBiasClamp = 0.0f;
    desc.slopeScaledDepthBias = 0.0f;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    // Has no effect while the depth test is off.
    desc.depthFunction = RenderComparisonFunction::NEVER;
    desc.stencilEnabled = false;
    desc.stencilReadMask = 0xFFFFFFFF;
    desc.stencilWriteMask = 0xFFFFFFFF;
    desc.stencilReference = 0;
    desc.stencilFrontFace = RenderStencilOpDesc();
    desc.stencilBackFace = RenderStencilOpDesc();
    desc.renderTargetFormat[0] = format;
    desc.renderTargetBlend[0] = RenderBlendDesc();
    desc.renderTargetCount = 1;
    desc.logicOpEnabled = false;
    desc.alphaToCoverageEnabled = false;
    desc.multisampling = RenderMultisampling();
    desc.depthTargetFormat = RenderFormat::UNKNOWN;
    return desc;
}

// With source alpha 0.25, a source colour of 0.8 over 0.4 gives 0.2 + 0.3 = 0.5. Alpha uses ONE
// for the source, so an opaque target stays opaque: 0.25 + 0.75 x 1 = 1.
RenderBlendDesc FixedPipelineBuilder::alphaBlend() {
    RenderBlendDesc blend;
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::SRC_ALPHA;
    blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
    blend.blendOp = RenderBlendOperation::ADD;
    blend.srcBlendAlpha = RenderBlend::ONE;
    blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = RenderColorWriteEnable::ALL;
    return blend;
}

}  // namespace Prism
