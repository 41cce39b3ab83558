// The fixed descriptor-set kinds of the renderer. Each kind is a set builder with one
// member per range holding that range's descriptor index, named after the shader variable
// bound there. Each make operation builds the layout into the given set (replacing what it
// held) and, when a device is given, creates the set; without a device only the layout is
// built, as pipeline layouts need.
#pragma once

#include "prism/shaders/descriptor_set_builder.h"
#include "prism/shaders/sampler_set.h"

namespace Prism {

struct BicubicScalingDescriptorSet : DescriptorSetBuilder {
    uint32_t gInput = 0;
    uint32_t gOutput = 0;
    uint32_t gSampler = 0;  // immutable: nearest clamp/clamp
};

struct BoxFilterDescriptorSet : DescriptorSetBuilder {
    uint32_t gInput = 0;
    uint32_t gOutput = 0;
};

struct ComposeDescriptorSet : DescriptorSetBuilder {
    uint32_t gSampler = 0;  // immutable: linear clamp/clamp
    uint32_t texture1 = 0;
    uint32_t gDiffuse = 0;
    uint32_t gDirectLight = 0;
    uint32_t gIndirectLight = 0;
    uint32_t gReflection = 0;
    uint32_t gRefraction = 0;
    uint32_t gTransparent = 0;
};

struct FramebufferClearCountDescriptorSet : DescriptorSetBuilder {
    uint32_t gOutputCount = 0;
};

struct FramebufferChangesDescriptorSet : DescriptorSetBuilder {
    uint32_t gNewInput = 0;
    uint32_t gCurInput = 0;
    uint32_t gOutputCount = 0;
};

struct FramebufferChangesOutputDescriptorSet : DescriptorSetBuilder {
    uint32_t gOutputChangeColor = 0;
    uint32_t gOutputChangeDepth = 0;
    uint32_t gOutputChangeBoolean = 0;
};

struct FramebufferReinterpretDescriptorSet : DescriptorSetBuilder {
    uint32_t gInputColor = 0;
    uint32_t gInputTLUT = 0;
    uint32_t gOutput = 0;
};

struct FramebufferReadOutputDescriptorSet : DescriptorSetBuilder {
    uint32_t gOutput = 0;
};

struct FramebufferReadInputDescriptorSet : DescriptorSetBuilder {
    uint32_t gInput = 0;
};

struct TextureFilterDescriptorSet : DescriptorSetBuilder {
    uint32_t gInput = 0;
    uint32_t gOutput = 0;
    uint32_t gSampler = 0;  // immutable: nearest clamp/clamp
};

struct HistogramAverageDescriptorSet : DescriptorSetBuilder {
    uint32_t LuminanceHistogram = 0;
    uint32_t LuminanceOutput = 0;
};

struct HistogramClearDescriptorSet : DescriptorSetBuilder {
    uint32_t LuminanceHistogram = 0;
};

struct HistogramSetDescriptorSet : DescriptorSetBuilder {
    uint32_t LuminanceOutput = 0;
};

struct LuminanceHistogramDescriptorSet : DescriptorSetBuilder {
    uint32_t HDRTexture = 0;
    uint32_t LuminanceHistogram = 0;
};

struct RSPModifyDescriptorSet : DescriptorSetBuilder {
    uint32_t srcModifyPos = 0;
    uint32_t screenPos = 0;
};

struct RSPProcessDescriptorSet : DescriptorSetBuilder {
    uint32_t srcPos = 0;
    uint32_t srcVel = 0;
    uint32_t srcTc = 0;
    uint32_t srcTcVel = 0;
    uint32_t srcCol = 0;
    uint32_t srcNorm = 0;
    uint32_t srcViewProjIndices = 0;
    uint32_t srcWorldIndices = 0;
    uint32_t srcFogIndices = 0;
    uint32_t srcLightIndices = 0;
    uint32_t srcLightCounts = 0;
    uint32_t srcLookAtIndices = 0;
    uint32_t rspViewportVector = 0;
    uint32_t rspFogVector = 0;
    uint32_t rspLightVector = 0;
    uint32_t rspLookAtVector = 0;
    uint32_t viewProjTransforms = 0;
    uint32_t worldTransforms = 0;
    uint32_t dstPos = 0;
    uint32_t dstTc = 0;
    uint32_t dstCol = 0;
};

struct RSPSmoothNormalDescriptorSet : DescriptorSetBuilder {
    uint32_t srcWorldPos = 0;
    uint32_t srcCol = 0;
    uint32_t srcFaceIndices = 0;
    uint32_t dstWorldNorm = 0;
};

struct RSPWorldDescriptorSet : DescriptorSetBuilder {
    uint32_t srcPos = 0;
    uint32_t srcVel = 0;
    uint32_t srcNorm = 0;
    uint32_t srcIndices = 0;
    uint32_t worldMats = 0;
    uint32_t invTWorldMats = 0;
    uint32_t prevWorldMats = 0;
    uint32_t dstPos = 0;
    uint32_t dstNorm = 0;
    uint32_t dstVel = 0;
};

struct TextureDescriptorSet : DescriptorSetBuilder {
    uint32_t gInput = 0;
};

struct TextureDecodeDescriptorSet : DescriptorSetBuilder {
    uint32_t TMEM = 0;
    uint32_t RGBA32 = 0;
};

struct VideoInterfaceDescriptorSet : DescriptorSetBuilder {
    uint32_t gInput = 0;
    uint32_t gSampler = 0;  // immutable: the caller's sampler
};

struct FramebufferChangesDrawDescriptorSet : DescriptorSetBuilder {
    uint32_t gColor = 0;
    uint32_t gDepth = 0;
    uint32_t gBoolean = 0;
};

struct RenderTargetCopyDescriptorSet : DescriptorSetBuilder {
    uint32_t gInput = 0;
};

struct PostProcessDescriptorSet : DescriptorSetBuilder {
    uint32_t RtParams = 0;
    uint32_t gInput = 0;
    uint32_t gFlow = 0;
    uint32_t gLumaAvg = 0;
    uint32_t gSampler = 0;  // immutable: linear clamp/clamp
};

// The raster set shared by the raster ubershader and the framebuffer renderer.
struct RasterDescriptorSet : DescriptorSetBuilder {
    uint32_t FrParams = 0;              // binding 1
    uint32_t instanceRDPParams = 0;     // 2
    uint32_t RDPTiles = 0;              // 3
    uint32_t GPUTiles = 0;              // 4
    uint32_t instanceRenderIndices = 0; // 5
    uint32_t DynamicRenderParams = 0;   // 6
    uint32_t gLinearWrapWrapSampler = 0;  // 7-15: the linear set's first nine
    uint32_t gLinearWrapMirrorSampler = 0;
    uint32_t gLinearWrapClampSampler = 0;
    uint32_t gLinearMirrorWrapSampler = 0;
    uint32_t gLinearMirrorMirrorSampler = 0;
    uint32_t gLinearMirrorClampSampler = 0;
    uint32_t gLinearClampWrapSampler = 0;
    uint32_t gLinearClampMirrorSampler = 0;
    uint32_t gLinearClampClampSampler = 0;
    uint32_t gNearestWrapWrapSampler = 0;  // 16-24: the nearest set's first nine
    uint32_t gNearestWrapMirrorSampler = 0;
    uint32_t gNearestWrapClampSampler = 0;
    uint32_t gNearestMirrorWrapSampler = 0;
    uint32_t gNearestMirrorMirrorSampler = 0;
    uint32_t gNearestMirrorClampSampler = 0;
    uint32_t gNearestClampWrapSampler = 0;
    uint32_t gNearestClampMirrorSampler = 0;
    uint32_t gNearestClampClampSampler = 0;
    uint32_t RtParams = 0;               // 25
    uint32_t accelerationStructure = 0;  // 26, only with an acceleration structure (else 0)
    uint32_t byteAddressBuffers[9] = {};          // 27-35
    uint32_t structuredBuffers[5] = {};           // 36-40
    uint32_t readWriteFormattedBuffers[4] = {};   // 41-44
    uint32_t image45 = 0;                // 45-66: ray-tracing images
    uint32_t gShadingPosition = 0;
    uint32_t gShadingNormal = 0;
    uint32_t gShadingSpecular = 0;
    uint32_t gDiffuse = 0;
    uint32_t gInstanceId = 0;
    uint32_t gDirectLightAccum = 0;
    uint32_t gIndirectLightAccum = 0;
    uint32_t gReflection = 0;
    uint32_t gRefraction = 0;
    uint32_t gTransparent = 0;
    uint32_t gFlow = 0;
    uint32_t gReactiveMask = 0;
    uint32_t gLockMask = 0;
    uint32_t image59 = 0;
    uint32_t gDepth = 0;
    uint32_t image61 = 0;
    uint32_t image62 = 0;
    uint32_t image63 = 0;
    uint32_t image64 = 0;
    uint32_t gFilteredDirectLight = 0;
    uint32_t gFilteredIndirectLight = 0;
    uint32_t texture67 = 0;              // 67
};

// One boundless range of up to 8192 textures at binding 0; the set gets `upperRange`
// descriptors (at least 1). On a device without descriptor indexing the range is laid out
// at that size instead (see fitBoundlessRangeToDevice).
struct TextureArrayDescriptorSet : DescriptorSetBuilder {
    static constexpr uint32_t kMaxTextures = 8192;
    uint32_t upperRange = 0;
    uint32_t textures = 0;
};

struct ConstantsTexturesDescriptorSet : DescriptorSetBuilder {
    uint32_t FbParams = 0;
    uint32_t texture1 = 0;
    uint32_t gBackgroundDepth = 0;
};

struct RSPVertexTestZDescriptorSet : DescriptorSetBuilder {
    uint32_t screenPos = 0;
    uint32_t srcFaceIndices = 0;
    uint32_t dstFaceIndices = 0;
};

// A device without descriptor indexing cannot take a variable-size last range: there the
// boundless range of an ended set becomes a fixed range of the size the set would get (its
// boundless range size, at least 1). Sets for other devices are left as they are. A
// pipeline layout for such a device is built from fitted sets.
void fitBoundlessRangeToDevice(DescriptorSetBuilder& set, const rhi::RenderDevice* device);

void makeBicubicScalingDescriptorSet(BicubicScalingDescriptorSet& set, const SamplerSet& nearestSamplers,
                                     rhi::RenderDevice* device = nullptr);
void makeBoxFilterDescriptorSet(BoxFilterDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeComposeDescriptorSet(ComposeDescriptorSet& set, const SamplerSet& linearSamplers,
                              rhi::RenderDevice* device = nullptr);
void makeFramebufferClearCountDescriptorSet(FramebufferClearCountDescriptorSet& set,
                                            rhi::RenderDevice* device = nullptr);
void makeFramebufferChangesDescriptorSet(FramebufferChangesDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeFramebufferChangesOutputDescriptorSet(FramebufferChangesOutputDescriptorSet& set,
                                               rhi::RenderDevice* device = nullptr);
void makeFramebufferReinterpretDescriptorSet(FramebufferReinterpretDescriptorSet& set,
                                             rhi::RenderDevice* device = nullptr);
void makeFramebufferReadOutputDescriptorSet(FramebufferReadOutputDescriptorSet& set,
                                            rhi::RenderDevice* device = nullptr);
void makeFramebufferReadInputDescriptorSet(FramebufferReadInputDescriptorSet& set,
                                           rhi::RenderDevice* device = nullptr);
void makeTextureFilterDescriptorSet(TextureFilterDescriptorSet& set, const SamplerSet& nearestSamplers,
                                    rhi::RenderDevice* device = nullptr);
void makeHistogramAverageDescriptorSet(HistogramAverageDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeHistogramClearDescriptorSet(HistogramClearDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeHistogramSetDescriptorSet(HistogramSetDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeLuminanceHistogramDescriptorSet(LuminanceHistogramDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeRSPModifyDescriptorSet(RSPModifyDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeRSPProcessDescriptorSet(RSPProcessDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeRSPSmoothNormalDescriptorSet(RSPSmoothNormalDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeRSPWorldDescriptorSet(RSPWorldDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeTextureDescriptorSet(TextureDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeTextureDecodeDescriptorSet(TextureDecodeDescriptorSet& set, rhi::RenderDevice* device = nullptr);
// The set keeps a copy of the sampler pointer: the sampler must outlive every set created.
void makeVideoInterfaceDescriptorSet(VideoInterfaceDescriptorSet& set, const rhi::RenderSampler* sampler,
                                     rhi::RenderDevice* device = nullptr);
void makeFramebufferChangesDrawDescriptorSet(FramebufferChangesDrawDescriptorSet& set,
                                             rhi::RenderDevice* device = nullptr);
void makeRenderTargetCopyDescriptorSet(RenderTargetCopyDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makePostProcessDescriptorSet(PostProcessDescriptorSet& set, const SamplerSet& linearSamplers,
                                  rhi::RenderDevice* device = nullptr);
void makeRasterDescriptorSet(RasterDescriptorSet& set, const SamplerSet& linearSamplers,
                             const SamplerSet& nearestSamplers, bool withAccelerationStructure,
                             rhi::RenderDevice* device = nullptr);
void makeTextureArrayDescriptorSet(TextureArrayDescriptorSet& set, uint32_t upperRange,
                                   rhi::RenderDevice* device = nullptr);
void makeConstantsTexturesDescriptorSet(ConstantsTexturesDescriptorSet& set, rhi::RenderDevice* device = nullptr);
void makeRSPVertexTestZDescriptorSet(RSPVertexTestZDescriptorSet& set, rhi::RenderDevice* device = nullptr);

}  // namespace Prism
