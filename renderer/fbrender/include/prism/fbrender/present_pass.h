// The present pass: draws the frame's output picture into the swap-chain image with one
// full-screen triangle, placed by fitVIRect (stretched to the window, or scaled to fit with
// its aspect kept and centred). Used on the present thread; the inspector's game editor
// calls fitVIRect to know where the picture lies in the window.
#pragma once

#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_library.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <memory>

namespace Prism {

struct VIPlacement {
    rhi::RenderViewport viewport;
    rhi::RenderRect scissor;
    // False when there is nothing to draw into (a zero picture or window size).
    bool visible = false;
};

// The picture of the VI (`viWidth` x `viHeight`, the VI's shown size) on a window of
// `swapWidth` x `swapHeight`. Without `useVISize` the picture is 320 x 240.
VIPlacement fitVIRect(uint32_t swapWidth, uint32_t swapHeight, int32_t viWidth, int32_t viHeight,
                      const float resolutionScale[2], uint32_t downsampleDivisor, bool useVISize, bool stretch);
VIPlacement fitVIRect(const rhi::RenderSwapChain* swapChain, int32_t viWidth, int32_t viHeight,
                      const float resolutionScale[2], uint32_t downsampleDivisor, bool useVISize, bool stretch);

// The present shaders' push constants: the picture's size in texels of the source texture,
// the size those texels are normalised by (the source texture's size; zero takes the
// texture's own), and the gamma exponent.
struct PresentConstants {
    float pictureSize[2] = {};
    float sizeValues[2] = {};
    float gamma = 1.0f;
};

static_assert(sizeof(PresentConstants) == 20);

class PresentPass {
public:
    struct Parameters {
        rhi::RenderDevice* device = nullptr;
        rhi::RenderCommandList* commandList = nullptr;
        const rhi::RenderTexture* sourceTexture = nullptr;
        const rhi::RenderSwapChain* swapChain = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        float resolutionScale[2] = {1.0f, 1.0f};
        uint32_t downsampleDivisor = 1;
        uint32_t sizeValues[2] = {};
        // 0 nearest, 1 linear, 2 pixel scaling (other values read linearly).
        uint32_t filterKind = 0;
        // The VI's shown picture size and its control (status) register.
        int32_t viWidth = 0;
        int32_t viHeight = 0;
        uint32_t viStatus = 0;
        bool useVISize = false;
        bool stretch = false;
    };

    PresentPass() = default;
    PresentPass(const PresentPass&) = delete;
    PresentPass& operator=(const PresentPass&) = delete;

    void draw(const Parameters& params);

    // The gamma exponent of the VI control register: 1/2.2 with the gamma bit (bit 3), else 1.
    static float gammaExponent(uint32_t viStatus) { return (viStatus & 0x8u) != 0 ? 1.0f / 2.2f : 1.0f; }

    std::unique_ptr<VideoInterfaceDescriptorSet> descriptorSet;
    const rhi::RenderSampler* descriptorSampler = nullptr;
};

}  // namespace Prism
