// A raster shader specialised for one draw key, with its graphics pipeline. SPIR-V: the
// prebuilt specialisation modules get the key's words as their constants through the
// specializer. DXIL (Direct3D 12 only): a few lines of HLSL naming the key are compiled and
// linked with the prebuilt raster libraries.
#pragma once

#include "prism/raster/render_params.h"
#include "prism/raster/shader_specializer.h"
#include "rhi/rhi.h"

#include <memory>
#include <string>

namespace Prism {

class ShaderCompiler;

// Specializer slots of the raster modules: 0 and 1 vertex (with and without smooth
// shading), 2 and 3 pixel with smooth shading (one sample, multisampled), 8 and 9 pixel
// without it.
constexpr uint32_t kSpecializerSlotCount = 10;

struct RasterShader {
    RenderParams key;
    rhi::RenderDevice* device = nullptr;
    std::unique_ptr<rhi::RenderPipeline> pipeline;

    // Builds the shaders and the pipeline. When a module slot never parsed, the
    // specializer fails or the device creates no pipeline, `pipeline` stays null and the
    // key is left to the ubershader.
    RasterShader(rhi::RenderDevice* device, const RenderParams& key, const rhi::RenderPipelineLayout* pipelineLayout,
                 rhi::RenderShaderFormat shaderFormat, const Multisampling& multisampling, ShaderCompiler* compiler,
                 const ShaderSpecializer* modules);
    ~RasterShader();
    RasterShader(const RasterShader&) = delete;
    RasterShader& operator=(const RasterShader&) = delete;

    // The slots a key uses.
    static uint32_t vertexSlot(const RenderParams& key);
    static uint32_t pixelSlot(const RenderParams& key, const Multisampling& multisampling);
};

// The HLSL of the entry points of a key's shaders (vertex first, pixel second), which call
// the prebuilt RasterVS and RasterPS with the key.
struct SpecializedSource {
    std::string vertex;
    std::string pixel;
};
SpecializedSource generateSpecializedSource(const RenderParams& key);

}  // namespace Prism
