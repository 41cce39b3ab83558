// The solid-colour graphics pipeline that the tests and benchmarks draw with.
#pragma once

#include <cstdint>
#include <memory>

#include "rhi/rhi.h"

namespace rhi_testing {

struct SolidColorPipeline {
    std::unique_ptr<rhi::RenderShader> vertexShader;
    std::unique_ptr<rhi::RenderShader> pixelShader;
    std::unique_ptr<rhi::RenderPipeline> pipeline;
};

// Vertices of {float2 position, float4 colour} in input slot 0 with the given stride,
// one RGBA8 render target.
SolidColorPipeline createSolidColorPipeline(rhi::RenderDevice* device, rhi::RenderPipelineLayout* layout,
                                            uint32_t vertexStride);

}  // namespace rhi_testing
