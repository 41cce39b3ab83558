// A scratch texture entry: a decoded RDRAM region (colour, or depth when `kind` is not 0),
// the byte texture that marks its changed pixels, and the two descriptor sets over them
// (storage access for the passes that fill them, sampling for the passes that draw them).
// The workload's scratch pool creates and reuses entries; ids start at 1.
#pragma once

#include "prism/shaders/descriptor_sets.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <memory>

namespace Prism {

struct ScratchTexture {
    uint64_t id = 0;
    uint32_t kind = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<rhi::RenderTexture> texture;
    std::unique_ptr<rhi::RenderTexture> byteTexture;
    FramebufferChangesOutputDescriptorSet writeSet;
    FramebufferChangesDrawDescriptorSet readSet;
    uint8_t inUse = 0;
};

}  // namespace Prism
