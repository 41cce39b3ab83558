// Creation of the library's pipelines from the embedded shaders (internal).
#pragma once

#include "prism/shaders/descriptor_set_builder.h"
#include "prism/shaders/shader_library.h"

#include <string>

namespace Prism {

using GraphicsPipelineDesc = rhi::RenderGraphicsPipelineDesc;

class FixedPipelineBuilder {
public:
    // Reads the shader format; with one the library does not carry, says so on stderr once.
    FixedPipelineBuilder(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device, const char* stepName);

    // The embedded shader of that name, or null when the format is not SPIR-V or the program
    // does not carry it.
    std::unique_ptr<rhi::RenderShader> shader(const char* name, const char* entryPoint);
    void createVertexShader();
    void releaseVertexShader() { vertexShader_.reset(); }

    // Fill the entry (a layout from the builder, then the pipeline) when the shader exists;
    // otherwise the entry keeps what it held. `pipelineLayout` overrides the layout the
    // pipeline is created against.
    // A shader, layout or pipeline the device refuses leaves the entry's pipeline null and is
    // noted (the first one) in `refused`.
    void compute(PipelineEntry& entry, const PipelineLayoutBuilder& layout, const char* shaderName);
    void graphics(PipelineEntry& entry, const PipelineLayoutBuilder& layout, const char* shaderName,
                  const GraphicsPipelineDesc& desc, const rhi::RenderPipelineLayout* pipelineLayout = nullptr);

    // The state every full-screen pass shares, drawing into one target of `format`.
    static GraphicsPipelineDesc fullScreenDesc(rhi::RenderFormat format);
    // Colour: source alpha x source + (1 - source alpha) x destination; alpha: source +
    // (1 - source alpha) x destination.
    static rhi::RenderBlendDesc alphaBlend();

    rhi::RenderDevice* device() const { return device_; }

    // What the device refused first ("the composePS pipeline"), empty when nothing was.
    const std::string& refused() const { return refused_; }
    void noteRefused(const std::string& name) {
        if (refused_.empty()) {
            refused_ = name;
        }
    }

private:
    rhi::RenderDevice* device_;
    rhi::RenderShaderFormat format_;
    std::unique_ptr<rhi::RenderShader> vertexShader_;
    std::string refused_;
};

}  // namespace Prism
