// SPIR-V of the shaders the render hardware interface's tests and benchmarks run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rhi_testing {

struct ShaderCode {
    const uint32_t* data;
    size_t size;  // bytes
    const char* entryPoint;
};

// out[i] = in[i] * multiplier + i over `count` words; bindings 0 (out), 1 (in); push
// constants {multiplier, count}; 64 threads per group.
ShaderCode computeScaleShader();
// Texture at binding 0, sampler at 1; writes loaded (2) and sampled (3) texels packed as
// RGBA8 words; push constants {width, height}; 8x8 threads per group.
ShaderCode textureReadShader();
// Vertex shader (float2 position at location 0, float4 colour at location 1) and the pixel
// shader that writes the colour.
ShaderCode solidColorVertexShader();
ShaderCode solidColorPixelShader();

}  // namespace rhi_testing
