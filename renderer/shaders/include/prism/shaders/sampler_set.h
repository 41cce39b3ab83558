// The ten fixed samplers of one filter, used as immutable samplers by the fixed layouts.
#pragma once

#include "rhi/rhi.h"

#include <cstdint>
#include <memory>

namespace Prism {

struct SamplerSet {
    // Index of each sampler: address modes U then V.
    enum Index : uint32_t {
        WrapWrap = 0,
        WrapMirror = 1,
        WrapClamp = 2,
        MirrorWrap = 3,
        MirrorMirror = 4,
        MirrorClamp = 5,
        ClampWrap = 6,
        ClampMirror = 7,
        ClampClamp = 8,
        Border = 9,
    };
    static constexpr uint32_t kCount = 10;

    std::unique_ptr<rhi::RenderSampler> samplers[kCount];

    // The description of sampler `index` of a set: linear filtering with anisotropy for the
    // linear set, nearest without it for the nearest set.
    static rhi::RenderSamplerDesc describe(uint32_t index, rhi::RenderFilter filter);

    // Creates the ten samplers (replacing earlier ones); false when the device refused one
    // (that one stays null).
    bool setup(rhi::RenderDevice* device, rhi::RenderFilter filter);

    const rhi::RenderSampler* get(uint32_t index) const { return samplers[index].get(); }
    const rhi::RenderSampler* border() const { return samplers[Border].get(); }
};

}  // namespace Prism
