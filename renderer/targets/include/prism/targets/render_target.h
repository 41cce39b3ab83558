// A render target: the GPU image standing for one of the game's colour or depth images (an
// RDRAM address) at the renderer's resolution scale, with the copies and framebuffers its
// own operations need. It grows on demand (losing its contents) and never shrinks.
//
// Operations record on the given worker's command list. A target has no lock: targets of
// the shared store are used only under the shared resources' mutex.
#pragma once

#include "prism/gpu/command_worker.h"
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/scratch_texture.h"
#include "rhi/rhi.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Prism {

struct RenderTarget {
    static constexpr uint32_t kColorKind = 1;
    static constexpr uint32_t kDepthKind = 2;

    std::unique_ptr<rhi::RenderTexture> texture;
    std::unique_ptr<rhi::RenderTexture> resolvedTexture;
    std::unique_ptr<rhi::RenderTextureView> textureView;
    std::unique_ptr<rhi::RenderTextureView> resolvedTextureView;
    std::unique_ptr<rhi::RenderTexture> downsampledTexture;
    uint32_t downsampledMultiplier = 0;
    std::unique_ptr<rhi::RenderTexture> dummyTexture;
    std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    std::unique_ptr<rhi::RenderFramebuffer> resolvedFramebuffer;
    rhi::RenderMultisampling multisampling;
    rhi::RenderFormat format = rhi::RenderFormat::UNKNOWN;
    std::unique_ptr<RenderTargetCopyDescriptorSet> copySourceSet;
    std::unique_ptr<TextureDescriptorSet> tileCopySet;
    std::unique_ptr<TextureDescriptorSet> resolveSourceSet;
    std::unique_ptr<BoxFilterDescriptorSet> downsampleSet;
    std::unique_ptr<FramebufferReadInputDescriptorSet> readbackSet;
    uint32_t address = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint64_t generation = 0;
    uint32_t kind = 0;
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    int32_t horizontalMisalignment = 0;
    int32_t downsampleMisalignment = 0;
    bool modified = false;
    bool usesHDR = false;

    RenderTarget(uint32_t address, uint32_t kind, const rhi::RenderMultisampling& multisampling, bool usesHDR);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // R16G16B16A16_UNORM with HDR, else R8G8B8A8_UNORM.
    static rhi::RenderFormat colorBufferFormat(bool usesHDR);
    static rhi::RenderFormat depthBufferFormat();

    void releaseTextures();
    // Grows the target to at least width x height; false (and nothing done) when it is that
    // large already.
    bool resize(CommandWorker* worker, uint32_t width, uint32_t height);
    void setupColor(CommandWorker* worker, uint32_t width, uint32_t height);
    void setupDepth(CommandWorker* worker, uint32_t width, uint32_t height);
    void ensureDummyTexture(CommandWorker* worker);
    void markModified() { modified = true; }

    void clearColor(CommandWorker* worker);
    void clearDepth(CommandWorker* worker);
    // Copies a target of the other kind over a rectangle in scaled pixels.
    void copyFromTarget(CommandWorker* worker, RenderTarget* source, uint32_t x, uint32_t y, uint32_t regionWidth,
                        uint32_t regionHeight, const ShaderLibrary* shaderLibrary);
    // Draws the changed pixels of a decoded RDRAM image (`rows` rows of `imageWidth` pixels
    // from `firstRow` on) into the target.
    void copyFromTexture(CommandWorker* worker, ScratchTexture* scratch, uint32_t imageWidth, uint32_t rows,
                         uint32_t firstRow, const ShaderLibrary* shaderLibrary);
    // Copies a (multisampled) target of the same kind into this one.
    void resolveFromTarget(CommandWorker* worker, RenderTarget* source, const ShaderLibrary* shaderLibrary);
    // Averages the samples of the texture bound in `sourceSet` (`sourceWidth` x
    // `sourceHeight` texels) over the region into the resolved texture, or the drawn one.
    void copyRegionWithShader(CommandWorker* worker, rhi::RenderDescriptorSet* sourceSet, uint32_t x, uint32_t y,
                              uint32_t regionWidth, uint32_t regionHeight, uint32_t sourceWidth,
                              uint32_t sourceHeight, const ShaderLibrary* shaderLibrary);
    void resolve(CommandWorker* worker, const ShaderLibrary* shaderLibrary);
    void downsample(CommandWorker* worker, const ShaderLibrary* shaderLibrary);

    rhi::RenderTexture* getResolvedTexture() const;
    rhi::RenderTextureView* getResolvedTextureView() const;
    bool isEmpty() const { return texture == nullptr; }

private:
    void setupTexture(CommandWorker* worker, uint32_t width, uint32_t height, bool depth);
    void ensureFramebuffer(CommandWorker* worker);
    void ensureResolvedFramebuffer(CommandWorker* worker);
    void makeResolveSourceSet(CommandWorker* worker);
};

// N64 sizes to scaled sizes: each side rounded and clamped to 1 .. 16384, and the
// misalignment of the scaled width against the width scaled vertically.
void computeScaledDimensions(uint32_t width, uint32_t height, const float scale[2], uint32_t& scaledWidth,
                             uint32_t& scaledHeight, int32_t& misalignment);

// Replaces scale[0] so that width x scale[0] rounds to an even pixel count, and returns the
// scale so changed.
// Only the tests call this: to check the rounding by itself.
std::array<float, 4> roundScaleToEvenWidth(uint32_t width, std::array<float, 4>& scale);

}  // namespace Prism
