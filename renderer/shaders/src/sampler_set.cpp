/*
 * Fills an array of samplers for a single filter, where a sampler's index encodes its address
 * modes, so callers can pick one by index alone.
 */
#include "prism/shaders/sampler_set.h"

#include <cfloat>

namespace Prism {

rhi::RenderSamplerDesc SamplerSet::describe(uint32_t index, rhi::RenderFilter filter) {
    using Mode = rhi::RenderTextureAddressMode;
    static constexpr Mode kModes[3] = {Mode::WRAP, Mode::MIRROR, Mode::CLAMP};
    rhi::RenderSamplerDesc desc;
    desc.minFilter = filter;
    desc.magFilter = filter;
    desc.mipmapMode = rhi::RenderMipmapMode::LINEAR;
    // Border stands outside the scheme below, which covers 0 to 8: index 7 gives CLAMP for U (7 /
    // 3 = 2) and MIRROR for V (7 % 3 = 1).
    if (index == Border) {
        desc.addressU = Mode::BORDER;
        desc.addressV = Mode::BORDER;
    } else {
        desc.addressU = kModes[index / 3];
        desc.addressV = kModes[index % 3];
    }
    desc.addressW = Mode::CLAMP;
    desc.mipLODBias = -0.25f;
    desc.maxAnisotropy = 16;
    desc.anisotropyEnabled = filter == rhi::RenderFilter::LINEAR;
    desc.comparisonFunc = rhi::RenderComparisonFunction::NEVER;
    desc.comparisonEnabled = false;
    desc.borderColor = rhi::RenderBorderColor::OPAQUE_BLACK;
    desc.minLOD = 0.0f;
    desc.maxLOD = FLT_MAX;
    desc.shaderVisibility = 0;  // all stages
    return desc;
}

bool SamplerSet::setup(rhi::RenderDevice* device, rhi::RenderFilter filter) {
    bool made = true;
    for (uint32_t i = 0; i < kCount; i++) {
        samplers[i] = device->createSampler(describe(i, filter));
        // One failure makes the result false, but the loop still tries the rest.
        made = made && samplers[i] != nullptr;
    }
    return made;
}

}  // namespace Prism
