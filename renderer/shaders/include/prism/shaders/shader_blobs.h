// The compiled fixed shaders embedded in the program, by name. Only SPIR-V is carried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace Prism {

struct ShaderBlob {
    const char* name;
    const uint32_t* data;
    size_t size;  // bytes
};

// Every embedded shader, in build order.
std::span<const ShaderBlob> shaderBlobs();

// The shader of that name, or null when the program carries none.
const ShaderBlob* findShaderBlob(std::string_view name);

}  // namespace Prism
