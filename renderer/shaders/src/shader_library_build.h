// Creation of the library's pipelines from the embedded shaders (internal).
#pragma once

#include "prism/shaders/descriptor_set_builder.h"
#include "prism/shaders/shader_library.h"

namespace Prism {

using GraphicsPipelineDesc = rhi::RenderGraphicsPipelineDesc;

class FixedPipelineBuilder {
public:
    // Reads the shader format; with one the library does not carry, says so on stderr once.
    FixedPipelineBuilder(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device, const char* stepName);

    // The embedded shader of that name, or null when the format is not SPIR-V or the program
    // does not carry it.
    std::unique_ptr<rhi::RenderShader> shader(const char* name, const char* entryPoint) const;
    void createVertexShader();
    void releaseVertexShader() { vertexShader_.reset(); }

    // Fill the entry (a layout from the builder, then the pipeline) when the shader exists;
    // otherwise the entry keeps what it held. `pipelineLayout` overrides the layout the
    // pipeline is created against.
    void compute(PipelineEntry& entry, const PipelineLayoutBuilder& layout, const char* shaderName) const;
    void graphics(PipelineEntry& entry, const PipelineLayoutBuilder& layout, const char* shaderName,
                  const GraphicsPipelineDesc& desc, const rhi::RenderPipelineLayout* pipelineLayout = nullptr) const;

    // The state every full-screen pass shares, drawing into one target of `format`.
    static GraphicsPipelineDesc fullScreenDesc(rhi::RenderFormat format);
    // Colour: source alpha x source + (1 - source alpha) x destination; alpha: source +
    // (1 - source alpha) x destination.
    static rhi::RenderBlendDesc alphaBlend();

    rhi::RenderDevice* device() const { return device_; }

private:
    rhi::RenderDevice* device_;
    rhi::RenderShaderFormat format_;
    std::unique_ptr<rhi::RenderShader> vertexShader_;
};

}  // namespace Prism
