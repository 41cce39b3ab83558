// The key of a raster draw, the multisampling record and the raster pipeline description
// every raster graphics pipeline is made from.
#pragma once

#include "rhi/rhi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Prism {

// The 20-byte key of a draw: the two combiner words, the two other-mode words and the
// renderer's flags word (RenderFlags). The same bytes on the CPU, in the
// DynamicRenderParams buffer and in the shaders' RenderParams.
struct RenderParams {
    uint32_t ccL = 0;
    uint32_t ccH = 0;
    uint32_t omL = 0;
    uint32_t omH = 0;
    uint32_t flags = 0;

    // XXH3-64 (seed 0) of the 20 bytes.
    static uint64_t hash(const RenderParams& key);
    uint64_t hash() const { return hash(*this); }

    // The statements that build `rp` with this key's words, for generated HLSL.
    std::string toSource() const;

    bool operator==(const RenderParams&) const = default;
};
static_assert(sizeof(RenderParams) == 20);

// The bits of RenderParams::flags.
namespace RenderFlags {
enum : uint32_t {
    rectangle = 1u << 0,
    noDepthClip = 1u << 1,
    culling = 1u << 2,
    smoothShading = 1u << 3,
    linearFiltering = 1u << 4,
    blenderApproximationShift = 5,  // 2 bits
    blenderApproximationMask = 3u << 5,
    dynamicTiles = 1u << 7,
    tmemOverrun = 1u << 8,
    cms0Shift = 9,  // 2 bits each: cms0, cmt0, cms1, cmt1
    cmt0Shift = 11,
    cms1Shift = 13,
    cmt1Shift = 15,
    usesTexture0 = 1u << 17,
    usesTexture1 = 1u << 18,
    nativeSampler0Shift = 19,  // 4 bits each
    nativeSampler1Shift = 23,
    upscaled = 1u << 27,
    scaleLOD = 1u << 28,
    usesHDR = 1u << 29,
    sampleCountLog2Shift = 30,  // 2 bits
};
}  // namespace RenderFlags

// Other-mode fields the pipeline state reads.
namespace OtherMode {
constexpr uint32_t cycleType(uint32_t omH) { return (omH >> 20) & 3; }
enum CycleType : uint32_t { OneCycle = 0, TwoCycle = 1, Copy = 2, Fill = 3 };
constexpr bool depthCompare(uint32_t omL) { return (omL & (1u << 4)) != 0; }
constexpr bool depthUpdate(uint32_t omL) { return (omL & (1u << 5)) != 0; }
constexpr uint32_t depthMode(uint32_t omL) { return (omL >> 10) & 3; }
constexpr bool coverageWrap(uint32_t omL) { return (omL & (1u << 8)) != 0; }
constexpr bool forceBlend(uint32_t omL) { return (omL & (1u << 14)) != 0; }
}  // namespace OtherMode

// Whether the blender of the other mode reads the framebuffer colour, so the draw's
// pipeline needs dual-source blending.
bool blendReadsMemory(uint32_t omL, uint32_t omH);

// Multisample antialiasing in force: the sample count and, on devices that can program
// them, the sample positions in eighths of a pixel from the pixel's top-left corner.
struct Multisampling {
    uint32_t sampleCount = 1;
    uint8_t samplePositions[32] = {};  // x, y per sample
    uint8_t customPositions = 0;

    Multisampling() = default;
    // From the requested sample count and whether the device supports programmable sample
    // locations (without them multisampling is off).
    Multisampling(uint32_t requestedSampleCount, bool supportsSampleLocations);

    // The render interface's record: positions as sixteenths of a pixel from its centre.
    rhi::RenderMultisampling toRender() const;
};

// Everything a raster graphics pipeline is made from. Owns nothing.
struct RasterPipelineDesc {
    rhi::RenderDevice* device = nullptr;
    const rhi::RenderPipelineLayout* pipelineLayout = nullptr;
    const rhi::RenderShader* vertexShader = nullptr;
    const rhi::RenderShader* pixelShader = nullptr;
    uint8_t dualSourceBlend = 0;
    uint8_t cullFront = 0;
    uint8_t noDepthClip = 0;
    uint8_t depthTest = 0;
    uint8_t depthWrite = 0;
    uint8_t coverageWrap = 0;
    uint8_t usesHDR = 0;
    std::vector<rhi::RenderSpecConstant> specConstants;
    Multisampling multisampling;

    // The seven switches of a draw key.
    void setSwitches(const RenderParams& key);

    // The graphics-pipeline description of this record; it points into the record and into
    // the raster input layout.
    rhi::RenderGraphicsPipelineDesc describe() const;

    // Creates the pipeline on the device (null when the device fails).
    std::unique_ptr<rhi::RenderPipeline> create() const;
};

}  // namespace Prism
