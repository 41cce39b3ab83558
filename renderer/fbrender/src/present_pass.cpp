/*
 * Places the picture inside the window and records the draw that shows it. The first fitVIRect
 * does the arithmetic from plain sizes, and the swap chain overload only supplies the window size
 * to it. draw picks a pipeline and sampler from the filter kind, keeps a descriptor set that
 * matches the sampler, asks for the placement, then records state, constants and a three-vertex
 * draw. The descriptor set and its sampler are the state carried from one draw to the next.
 */
#include "prism/fbrender/present_pass.h"

#include <cmath>

namespace Prism {

VIPlacement fitVIRect(uint32_t swapWidth, uint32_t swapHeight, int32_t viWidth, int32_t viHeight,
                      const float resolutionScale[2], uint32_t downsampleDivisor, bool useVISize, bool stretch) {
    VIPlacement out;
    const float ex = useVISize ? float(viWidth) : 320.0f;
    const float ey = useVISize ? float(viHeight) : 240.0f;
    // A divisor of 0 counts as 1, so the divisions below stay finite.
    const float divisor = float(downsampleDivisor == 0 ? 1 : downsampleDivisor);
    const float fx = ex * resolutionScale[0] / divisor;
    const float fy = ey * resolutionScale[1] / divisor;
    const float W = float(swapWidth);
    const float H = float(swapHeight);
    // A picture or window without area has no placement (the scale would be infinite).
    if (!(fx > 0.0f) || !(fy > 0.0f) || !(W > 0.0f) || !(H > 0.0f)) {
        return out;
    }
    float kx, ky;
    if (stretch) {
        // Each axis fills the window on its own, so the aspect ratio may change: 320x240 in
        // 1920x1080 gets factors 6 and 4.5.
        kx = W / fx;
        ky = H / fy;
    } else {
        // The smaller factor wins, so the whole picture fits. For 320x240 in 1920x1080, 1.33 is
        // below 1.78, so k is 1080 / 240 = 4.5 and the picture is 1440x1080 at x = 240. Doubling
        // both resolution scales halves k and gives the same rectangle.
        const float k = (fx / fy < W / H) ? H / fy : W / fx;
        kx = ky = k;
    }
    out.viewport.width = kx * fx;
    out.viewport.height = ky * fy;
    out.viewport.x = W / 2.0f - out.viewport.width / 2.0f;
    out.viewport.y = H / 2.0f - out.viewport.height / 2.0f;
    out.viewport.minDepth = 0.0f;
    out.viewport.maxDepth = 1.0f;
    // Both edges are rounded from the exact viewport, not the left edge plus a rounded width. In a
    // 1281x720 window the 960 wide picture spans 160.5 to 1120.5, which rounds away from zero to
    // 161 and 1121.
    out.scissor.left = int32_t(std::lround(out.viewport.x));
    out.scissor.top = int32_t(std::lround(out.viewport.y));
    out.scissor.right = int32_t(std::lround(out.viewport.x + out.viewport.width));
    out.scissor.bottom = int32_t(std::lround(out.viewport.y + out.viewport.height));
    out.visible = true;
    return out;
}

VIPlacement fitVIRect(const rhi::RenderSwapChain* swapChain, int32_t viWidth, int32_t viHeight,
                      const float resolutionScale[2], uint32_t downsampleDivisor, bool useVISize, bool stretch) {
    if (swapChain == nullptr) {
        return VIPlacement{};
    }
    return fitVIRect(swapChain->getWidth(), swapChain->getHeight(), viWidth, viHeight, resolutionScale,
                     downsampleDivisor, useVISize, stretch);
}

void PresentPass::draw(const Parameters& params) {
    const ShaderLibrary& library = *params.shaderLibrary;
    // Nearest (0) and pixel scaling (2) have their own entries; linear (1), and any value out
    // of range, reads linearly.
    const PipelineEntry* entry = &library.videoInterfaceLinear;
    const rhi::RenderSampler* sampler = library.linearSamplers.border();
    if (params.filterKind == 0) {
        entry = &library.videoInterfaceNearest;
        sampler = library.nearestSamplers.border();
    } else if (params.filterKind == 2) {
        entry = &library.videoInterfacePixelScaling;
    }
    // The set is built around one sampler, so it is remade only when the sampler changes.
    // Switching between linear and pixel scaling keeps it, as both use the linear sampler.
    if (descriptorSet == nullptr || descriptorSampler != sampler) {
        // Taken once made: a set the device refused is asked for again.
        auto made = std::make_unique<VideoInterfaceDescriptorSet>();
        makeVideoInterfaceDescriptorSet(*made, sampler, params.device);
        descriptorSet = std::move(made);
        descriptorSampler = sampler;
    }
    if (descriptorSet->get() != nullptr && params.sourceTexture != nullptr) {
        descriptorSet->get()->setTexture(descriptorSet->gInput, params.sourceTexture,
                                         rhi::RenderTextureLayout::SHADER_READ);
    }
    const VIPlacement placement = params.swapChain != nullptr
                                      ? fitVIRect(params.swapChain, params.viWidth, params.viHeight,
                                                  params.resolutionScale, params.downsampleDivisor, params.useVISize,
                                                  params.stretch)
                                      : VIPlacement{};
    // Nothing has been recorded up to here, so leaving early does not touch the command list.
    if (!placement.visible || entry->pipeline == nullptr || params.commandList == nullptr) {
        return;
    }
    rhi::RenderCommandList* list = params.commandList;
    list->setViewports(&placement.viewport, 1);
    list->setScissors(&placement.scissor, 1);
    list->setPipeline(entry->pipeline.get());
    list->setGraphicsPipelineLayout(entry->pipelineLayout.get());
    list->setGraphicsDescriptorSet(descriptorSet->get(), 0);
    PresentConstants constants;
    const float divisor = float(params.downsampleDivisor == 0 ? 1 : params.downsampleDivisor);
    const float ex = params.useVISize ? float(params.viWidth) : 320.0f;
    const float ey = params.useVISize ? float(params.viHeight) : 240.0f;
    // This repeats the size computed in fitVIRect before the window factor, and the two must stay
    // in step. A scale of 4 with a divisor of 2 gives 640x480 from 320x240.
    constants.pictureSize[0] = ex * params.resolutionScale[0] / divisor;
    constants.pictureSize[1] = ey * params.resolutionScale[1] / divisor;
    constants.sizeValues[0] = float(params.sizeValues[0]);
    constants.sizeValues[1] = float(params.sizeValues[1]);
    constants.gamma = gammaExponent(params.viStatus);
    list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list->drawInstanced(3, 1, 0, 0);
}

}  // namespace Prism
