/*
 * Builds the descriptor set descriptions that pipeline layouts are made from. A make function
 * resets the set it is given, adds ranges and immutable samplers at fixed binding numbers, and
 * keeps what each add returns in a member of the set. It then closes the description and, when a
 * device is given, creates the real set from it. With a null device only the description is
 * filled, which is enough for a layout. Sampler sets passed in must be set up beforehand, as their
 * pointers are taken during the call.
 */
#include "prism/shaders/descriptor_sets.h"

#include <algorithm>

namespace Prism {

namespace {

using Type = rhi::RenderDescriptorRangeType;

// Assigns a fresh value of the concrete type before begin(), so a set that is filled a second time
// keeps no old ranges or member values. It is a template because assigning through the
// DescriptorSetBuilder base would leave the members of the derived type as they were.
template <typename Set>
void start(Set& set) {
    set = Set{};
    set.begin();
}

// Takes the base type, since the members of the derived type are already filled by now. The
// defaults describe a set whose ranges all have a fixed size.
void finish(DescriptorSetBuilder& set, rhi::RenderDevice* device, bool lastRangeIsBoundless = false,
            uint32_t boundlessRangeSize = 0) {
    set.end(lastRangeIsBoundless, boundlessRangeSize);
    // A null device means that only the description is wanted; it is not an error.
    if (device != nullptr) {
        set.create(device);
    }
}

}  // namespace

// Turns a boundless last range into one of fixed size on a device without descriptor indexing. It
// edits the description in place, so it has to run between end() and create(), as in
// makeTextureArrayDescriptorSet.
void fitBoundlessRangeToDevice(DescriptorSetBuilder& set, const rhi::RenderDevice* device) {
    rhi::RenderDescriptorSetDesc& desc = set.descriptorSetDesc;
    // The order of the tests matters: the device is asked, and so must not be null, only for a
    // boundless set that has a range. back() below needs that range to exist.
    if (!desc.lastRangeIsBoundless || set.descriptorRanges.empty() || device->getCapabilities().descriptorIndexing) {
        return;
    }
    // The count never falls below 1: a size of 512 gives 512 descriptors, a size of 0 gives 1.
    set.descriptorRanges.back().count = std::max(desc.boundlessRangeSize, 1u);
    // With the flag cleared, a second call returns early and leaves the count alone.
    desc.lastRangeIsBoundless = false;
    desc.boundlessRangeSize = 0;
}

void makeBicubicScalingDescriptorSet(BicubicScalingDescriptorSet& set, const SamplerSet& nearestSamplers,
                                     rhi::RenderDevice* device) {
    start(set);
    // The last argument is the binding number and has to match the shader's own declaration, so
    // the two must be changed together.
    set.gInput = set.addRange(Type::TEXTURE, 1, 1);
    set.gOutput = set.addRange(Type::READ_WRITE_TEXTURE, 1, 2);
    // An immutable sampler becomes part of the layout, so it must stay alive while the set is in
    // use.
    set.gSampler = set.addImmutableSampler(3, nearestSamplers.get(SamplerSet::ClampClamp));
    finish(set, device);
}

void makeBoxFilterDescriptorSet(BoxFilterDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.gInput = set.addRange(Type::TEXTURE, 1, 1);
    set.gOutput = set.addRange(Type::READ_WRITE_TEXTURE, 1, 2);
    finish(set, device);
}

// Serves a pixel pass: the image it draws into is a render target of the pipeline and therefore
// has no range here. The sampler takes binding 0 and the textures 1 to 7.
void makeComposeDescriptorSet(ComposeDescriptorSet& set, const SamplerSet& linearSamplers,
                              rhi::RenderDevice* device) {
    start(set);
    set.gSampler = set.addImmutableSampler(0, linearSamplers.get(SamplerSet::ClampClamp));
    set.texture1 = set.addRange(Type::TEXTURE, 1, 1);
    set.gDiffuse = set.addRange(Type::TEXTURE, 1, 2);
    set.gDirectLight = set.addRange(Type::TEXTURE, 1, 3);
    set.gIndirectLight = set.addRange(Type::TEXTURE, 1, 4);
    set.gReflection = set.addRange(Type::TEXTURE, 1, 5);
    set.gRefraction = set.addRange(Type::TEXTURE, 1, 6);
    set.gTransparent = set.addRange(Type::TEXTURE, 1, 7);
    finish(set, device);
}

void makeFramebufferClearCountDescriptorSet(FramebufferClearCountDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.gOutputCount = set.addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, 0);
    finish(set, device);
}

// Comes first in the layouts of the compare and write pipelines, with the output set below second.
void makeFramebufferChangesDescriptorSet(FramebufferChangesDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.gNewInput = set.addRange(Type::FORMATTED_BUFFER, 1, 1);
    set.gCurInput = set.addRange(Type::FORMATTED_BUFFER, 1, 2);
    set.gOutputCount = set.addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, 3);
    finish(set, device);
}

// Bindings start again at 0 because this is a set of its own: binding 1 here and binding 1 in the
// changes set are different resources.
void makeFramebufferChangesOutputDescriptorSet(FramebufferChangesOutputDescriptorSet& set,
                                               rhi::RenderDevice* device) {
    start(set);
    set.gOutputChangeColor = set.addRange(Type::READ_WRITE_TEXTURE, 1, 0);
    set.gOutputChangeDepth = set.addRange(Type::READ_WRITE_TEXTURE, 1, 1);
    set.gOutputChangeBoolean = set.addRange(Type::READ_WRITE_TEXTURE, 1, 2);
    finish(set, device);
}

void makeFramebufferReinterpretDescriptorSet(FramebufferReinterpretDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.gInputColor = set.addRange(Type::TEXTURE, 1, 1);
    set.gInputTLUT = set.addRange(Type::TEXTURE, 1, 2);
    set.gOutput = set.addRange(Type::READ_WRITE_TEXTURE, 1, 3);
    finish(set, device);
}

// Output and input are separate sets, so one can be rebound without the other. The read pipelines
// list this one first and the input second.
void makeFramebufferReadOutputDescriptorSet(FramebufferReadOutputDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.gOutput = set.addRange(Type::READ_WRITE_FORMATTED_BUFFER, 1, 1);
    finish(set, device);
}

// Three read pipelines share this description, since the range names only the kind of resource and
// not its format.
void makeFramebufferReadInputDescriptorSet(FramebufferReadInputDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.gInput = set.addRange(Type::TEXTURE, 1, 0);
    finish(set, device);
}

void makeTextureFilterDescriptorSet(TextureFilterDescriptorSet& set, const SamplerSet& nearestSamplers,
                                    rhi::RenderDevice* device) {
    start(set);
    set.gInput = set.addRange(Type::TEXTURE, 1, 1);
    set.gOutput = set.addRange(Type::READ_WRITE_TEXTURE, 1, 2);
    set.gSampler = set.addImmutableSampler(3, nearestSamplers.get(SamplerSet::ClampClamp));
    finish(set, device);
}

// The histogram is read-only here, yet writable in the clear set at binding 0 and in the luminance
// set at binding 2. The value kept in LuminanceHistogram belongs to this type only and cannot be
// carried over to those sets.
void makeHistogramAverageDescriptorSet(HistogramAverageDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.LuminanceHistogram = set.addRange(Type::BYTE_ADDRESS_BUFFER, 1, 1);
    set.LuminanceOutput = set.addRange(Type::READ_WRITE_TEXTURE, 1, 2);
    finish(set, device);
}

void makeHistogramClearDescriptorSet(HistogramClearDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.LuminanceHistogram = set.addRange(Type::READ_WRITE_BYTE_ADDRESS_BUFFER, 1, 0);
    finish(set, device);
}

// The output is at binding 1 here but at 2 in the average set, which has the histogram before it.
void makeHistogramSetDescriptorSet(HistogramSetDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.LuminanceOutput = set.addRange(Type::READ_WRITE_TEXTURE, 1, 1);
    finish(set, device);
}

void makeLuminanceHistogramDescriptorSet(LuminanceHistogramDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.HDRTexture = set.addRange(Type::TEXTURE, 1, 1);
    set.LuminanceHistogram = set.addRange(Type::READ_WRITE_BYTE_ADDRESS_BUFFER, 1, 2);
    finish(set, device);
}

void makeRSPModifyDescriptorSet(RSPModifyDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.srcModifyPos = set.addRange(Type::FORMATTED_BUFFER, 1, 1);
    set.screenPos = set.addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, 2);
    finish(set, device);
}

// Gathers pointers to the members so that one loop per range type can fill them. The order inside
// the arrays is the binding order: moving or inserting a member shifts the bindings after it, and
// the shader has to follow.
void makeRSPProcessDescriptorSet(RSPProcessDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    uint32_t* formatted[] = {&set.srcPos,          &set.srcVel,          &set.srcTc,
                             &set.srcTcVel,        &set.srcCol,          &set.srcNorm,
                             &set.srcViewProjIndices, &set.srcWorldIndices, &set.srcFogIndices,
                             &set.srcLightIndices, &set.srcLightCounts,  &set.srcLookAtIndices};
    uint32_t* structured[] = {&set.rspViewportVector, &set.rspFogVector,       &set.rspLightVector,
                              &set.rspLookAtVector,   &set.viewProjTransforms, &set.worldTransforms};
    uint32_t* written[] = {&set.dstPos, &set.dstTc, &set.dstCol};
    // The counter runs on through all three loops: the 12 formatted buffers get 1 to 12, the 6
    // structured ones 13 to 18 and the 3 written ones 19 to 21. srcNorm, the sixth entry, gets
    // binding 6.
    uint32_t binding = 1;
    for (uint32_t* member : formatted) {
        *member = set.addRange(Type::FORMATTED_BUFFER, 1, binding++);
    }
    for (uint32_t* member : structured) {
        *member = set.addRange(Type::STRUCTURED_BUFFER, 1, binding++);
    }
    for (uint32_t* member : written) {
        *member = set.addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, binding++);
    }
    finish(set, device);
}

// srcCol is a structured buffer here but a formatted one in the process set, so the two
// descriptors are not interchangeable.
void makeRSPSmoothNormalDescriptorSet(RSPSmoothNormalDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.srcWorldPos = set.addRange(Type::STRUCTURED_BUFFER, 1, 1);
    set.srcCol = set.addRange(Type::STRUCTURED_BUFFER, 1, 2);
    set.srcFaceIndices = set.addRange(Type::STRUCTURED_BUFFER, 1, 3);
    set.dstWorldNorm = set.addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, 4);
    finish(set, device);
}

void makeRSPWorldDescriptorSet(RSPWorldDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    uint32_t* formatted[] = {&set.srcPos, &set.srcVel, &set.srcNorm, &set.srcIndices};
    uint32_t* structured[] = {&set.worldMats, &set.invTWorldMats, &set.prevWorldMats};
    uint32_t* written[] = {&set.dstPos, &set.dstNorm, &set.dstVel};
    // Numbered on as in the process set: 1 to 4 formatted, 5 to 7 structured, 8 to 10 written,
    // which puts worldMats at 5 and dstVel at 10.
    uint32_t binding = 1;
    for (uint32_t* member : formatted) {
        *member = set.addRange(Type::FORMATTED_BUFFER, 1, binding++);
    }
    for (uint32_t* member : structured) {
        *member = set.addRange(Type::STRUCTURED_BUFFER, 1, binding++);
    }
    for (uint32_t* member : written) {
        *member = set.addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, binding++);
    }
    finish(set, device);
}

void makeTextureDescriptorSet(TextureDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.gInput = set.addRange(Type::TEXTURE, 1, 1);
    finish(set, device);
}

void makeTextureDecodeDescriptorSet(TextureDecodeDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.TMEM = set.addRange(Type::TEXTURE, 1, 1);
    set.RGBA32 = set.addRange(Type::READ_WRITE_TEXTURE, 1, 2);
    finish(set, device);
}

// Takes one sampler instead of a SamplerSet because the filter varies between callers. As the
// sampler is immutable, each choice needs a set and a layout of its own.
void makeVideoInterfaceDescriptorSet(VideoInterfaceDescriptorSet& set, const rhi::RenderSampler* sampler,
                                     rhi::RenderDevice* device) {
    start(set);
    set.gInput = set.addRange(Type::TEXTURE, 1, 1);
    set.gSampler = set.addImmutableSampler(2, sampler);
    finish(set, device);
}

// Bindings are one higher than in the output set: colour is 0 there and 1 here.
void makeFramebufferChangesDrawDescriptorSet(FramebufferChangesDrawDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.gColor = set.addRange(Type::TEXTURE, 1, 1);
    set.gDepth = set.addRange(Type::TEXTURE, 1, 2);
    set.gBoolean = set.addRange(Type::TEXTURE, 1, 3);
    finish(set, device);
}

void makeRenderTargetCopyDescriptorSet(RenderTargetCopyDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.gInput = set.addRange(Type::TEXTURE, 1, 1);
    finish(set, device);
}

void makePostProcessDescriptorSet(PostProcessDescriptorSet& set, const SamplerSet& linearSamplers,
                                  rhi::RenderDevice* device) {
    start(set);
    set.RtParams = set.addRange(Type::CONSTANT_BUFFER, 1, 0);
    set.gInput = set.addRange(Type::TEXTURE, 1, 1);
    set.gFlow = set.addRange(Type::TEXTURE, 1, 2);
    set.gLumaAvg = set.addRange(Type::TEXTURE, 1, 3);
    set.gSampler = set.addImmutableSampler(4, linearSamplers.get(SamplerSet::ClampClamp));
    finish(set, device);
}

// Declares the largest set. Bindings are written by hand up to 26 and counted from 27 on, so the
// lengths of the three buffer arrays in the set decide where every image lands.
void makeRasterDescriptorSet(RasterDescriptorSet& set, const SamplerSet& linearSamplers,
                             const SamplerSet& nearestSamplers, bool withAccelerationStructure,
                             rhi::RenderDevice* device) {
    start(set);
    set.FrParams = set.addRange(Type::CONSTANT_BUFFER, 1, 1);
    set.instanceRDPParams = set.addRange(Type::STRUCTURED_BUFFER, 1, 2);
    set.RDPTiles = set.addRange(Type::STRUCTURED_BUFFER, 1, 3);
    set.GPUTiles = set.addRange(Type::STRUCTURED_BUFFER, 1, 4);
    set.instanceRenderIndices = set.addRange(Type::STRUCTURED_BUFFER, 1, 5);
    set.DynamicRenderParams = set.addRange(Type::STRUCTURED_BUFFER, 1, 6);

    // Listed by U mode, then V mode, the order in which SamplerSet::describe reads an index.
    // MirrorClamp is entry 5, as 5 / 3 = 1 is mirror and 5 % 3 = 2 is clamp. An entry out of order
    // would get the wrong sampler.
    uint32_t* linear[] = {&set.gLinearWrapWrapSampler,     &set.gLinearWrapMirrorSampler,
                          &set.gLinearWrapClampSampler,    &set.gLinearMirrorWrapSampler,
                          &set.gLinearMirrorMirrorSampler, &set.gLinearMirrorClampSampler,
                          &set.gLinearClampWrapSampler,    &set.gLinearClampMirrorSampler,
                          &set.gLinearClampClampSampler};
    uint32_t* nearest[] = {&set.gNearestWrapWrapSampler,     &set.gNearestWrapMirrorSampler,
                           &set.gNearestWrapClampSampler,    &set.gNearestMirrorWrapSampler,
                           &set.gNearestMirrorMirrorSampler, &set.gNearestMirrorClampSampler,
                           &set.gNearestClampWrapSampler,    &set.gNearestClampMirrorSampler,
                           &set.gNearestClampClampSampler};
    // Linear samplers take bindings 7 to 15, nearest ones 16 to 24.
    for (uint32_t i = 0; i < 9; i++) {
        *linear[i] = set.addImmutableSampler(7 + i, linearSamplers.get(i));
    }
    for (uint32_t i = 0; i < 9; i++) {
        *nearest[i] = set.addImmutableSampler(16 + i, nearestSamplers.get(i));
    }
    set.RtParams = set.addRange(Type::CONSTANT_BUFFER, 1, 25);
    // Without an acceleration structure binding 26 stays a gap, so later bindings are the same in
    // both variants. The member then holds only what start() gave it and must not be used.
    if (withAccelerationStructure) {
        set.accelerationStructure = set.addRange(Type::ACCELERATION_STRUCTURE, 1, 26);
    }
    // Runs on through four loops and into texture67. With 18 buffers in total, the images begin at
    // 27 + 18 = 45, matching image45, and the 22 images end at 66.
    uint32_t binding = 27;
    for (uint32_t& member : set.byteAddressBuffers) {
        member = set.addRange(Type::BYTE_ADDRESS_BUFFER, 1, binding++);
    }
    for (uint32_t& member : set.structuredBuffers) {
        member = set.addRange(Type::STRUCTURED_BUFFER, 1, binding++);
    }
    for (uint32_t& member : set.readWriteFormattedBuffers) {
        member = set.addRange(Type::READ_WRITE_FORMATTED_BUFFER, 1, binding++);
    }
    // The numbered names help to check the order: image59 is the fifteenth entry, so 45 + 14 = 59.
    uint32_t* images[] = {&set.image45,
                          &set.gShadingPosition,
                          &set.gShadingNormal,
                          &set.gShadingSpecular,
                          &set.gDiffuse,
                          &set.gInstanceId,
                          &set.gDirectLightAccum,
                          &set.gIndirectLightAccum,
                          &set.gReflection,
                          &set.gRefraction,
                          &set.gTransparent,
                          &set.gFlow,
                          &set.gReactiveMask,
                          &set.gLockMask,
                          &set.image59,
                          &set.gDepth,
                          &set.image61,
                          &set.image62,
                          &set.image63,
                          &set.image64,
                          &set.gFilteredDirectLight,
                          &set.gFilteredIndirectLight};
    for (uint32_t* member : images) {
        *member = set.addRange(Type::READ_WRITE_TEXTURE, 1, binding++);
    }
    set.texture67 = set.addRange(Type::TEXTURE, 1, binding);
    finish(set, device);
}

void makeTextureArrayDescriptorSet(TextureArrayDescriptorSet& set, uint32_t upperRange, rhi::RenderDevice* device) {
    start(set);
    // Has to come after start(), which would reset it.
    set.upperRange = upperRange;
    set.textures = set.addRange(Type::TEXTURE, TextureArrayDescriptorSet::kMaxTextures, 0);
    // Does the steps of finish() by hand, because the range has to be fitted to the device between
    // end() and create(). With a null device the description stays boundless.
    set.end(true, upperRange);
    if (device != nullptr) {
        fitBoundlessRangeToDevice(set, device);
        set.create(device);
    }
}

void makeConstantsTexturesDescriptorSet(ConstantsTexturesDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.FbParams = set.addRange(Type::CONSTANT_BUFFER, 1, 0);
    set.texture1 = set.addRange(Type::TEXTURE, 1, 1);
    set.gBackgroundDepth = set.addRange(Type::TEXTURE, 1, 2);
    finish(set, device);
}

// screenPos is read-only here, while the modify set writes it.
void makeRSPVertexTestZDescriptorSet(RSPVertexTestZDescriptorSet& set, rhi::RenderDevice* device) {
    start(set);
    set.screenPos = set.addRange(Type::STRUCTURED_BUFFER, 1, 1);
    set.srcFaceIndices = set.addRange(Type::STRUCTURED_BUFFER, 1, 2);
    set.dstFaceIndices = set.addRange(Type::READ_WRITE_STRUCTURED_BUFFER, 1, 3);
    finish(set, device);
}

}  // namespace Prism
