// The renderer's fixed GPU programs (every pipeline but the raster ubershader's), with the
// pipeline layouts their callers bind and the two sampler sets.
//
// Built on the application's thread while no GPU work uses it: setupCommonShaders once,
// then setupMultisamplingShaders, again after every sample-count change. Afterwards the
// library is only read, from any renderer thread, without locks.
//
// Only SPIR-V is carried. An entry whose shader the program does not carry (or, with any
// other shader format, every entry) stays null.
#pragma once

#include "prism/shaders/sampler_set.h"
#include "rhi/rhi.h"

#include <array>
#include <memory>
#include <string>

namespace Prism {

struct PipelineEntry {
    std::unique_ptr<rhi::RenderPipeline> pipeline;
    std::unique_ptr<rhi::RenderPipelineLayout> pipelineLayout;
};

struct ShaderLibrary {
    SamplerSet linearSamplers;
    SamplerSet nearestSamplers;
    bool usesHDR = false;
    // True: multisampled targets resolve with the device's resolve command; false: with the
    // renderTargetResolve pass.
    bool usesHardwareResolve = false;

    PipelineEntry bicubicScaling;
    PipelineEntry boxFilter;
    PipelineEntry compose;
    PipelineEntry rtVisualization;
    PipelineEntry framebufferClearCount;
    PipelineEntry framebufferChangesDrawColor;
    PipelineEntry framebufferChangesDrawDepth;
    PipelineEntry framebufferChangesCompare;
    PipelineEntry framebufferChangesWrite;
    PipelineEntry framebufferReinterpret;
    PipelineEntry framebufferReadColor;
    PipelineEntry framebufferReadDepth;
    PipelineEntry framebufferReadDepthMS;
    PipelineEntry textureFilter;
    PipelineEntry histogramAverage;
    PipelineEntry histogramClear;
    PipelineEntry histogramSet;
    PipelineEntry idle;
    PipelineEntry luminanceHistogram;
    PipelineEntry postProcess;
    PipelineEntry rspModify;
    PipelineEntry rspProcess;
    PipelineEntry rspSmoothNormal;
    PipelineEntry rspVertexTestZ;
    PipelineEntry rspVertexTestZMS;
    PipelineEntry rspWorld;
    PipelineEntry renderTargetCopyColorToDepth;
    PipelineEntry renderTargetCopyDepthToColor;
    PipelineEntry renderTargetCopyColorToDepthMS;
    PipelineEntry renderTargetCopyDepthToColorMS;
    PipelineEntry textureDecode;
    PipelineEntry textureCopy;
    PipelineEntry renderTargetResolve;
    PipelineEntry videoInterfaceLinear;
    PipelineEntry videoInterfaceNearest;
    PipelineEntry videoInterfacePixelScaling;

    // What the device refused first in the set-ups so far ("the composePS pipeline", "the
    // linear samplers"), empty while everything was made. A refused entry's pipeline is null.
    std::string refused;

    static constexpr size_t kEntryCount = 36;
    struct EntryName {
        const char* name;
        PipelineEntry ShaderLibrary::*entry;
    };
    // Every entry with its name, in declaration order.
    // Only the tests call this: to check every entry's name.
    static const std::array<EntryName, kEntryCount>& entryNames();

    // Creates nothing. The destructor releases the entries from the last to the first, then
    // the nearest and the linear samplers.
    ShaderLibrary(bool usesHDR, bool usesHardwareResolve);
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // The samplers and the entries that do not depend on the sample count.
    void setupCommonShaders(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device);
    // The entries that depend on the sample count, replacing those of an earlier run. With
    // a count other than 2, 4 or 8 the multisampled copies and renderTargetResolve keep
    // what they held.
    void setupMultisamplingShaders(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device,
                                   const rhi::RenderMultisampling& multisampling);

    // Colour format of the render-target passes: R16G16B16A16_UNORM with HDR, else
    // R8G8B8A8_UNORM.
    rhi::RenderFormat colorFormat() const;
    static constexpr rhi::RenderFormat kDepthFormat = rhi::RenderFormat::D32_FLOAT;
    static constexpr rhi::RenderFormat kComposeFormat = rhi::RenderFormat::R32G32B32A32_FLOAT;
    static constexpr rhi::RenderFormat kVideoOutputFormat = rhi::RenderFormat::B8G8R8A8_UNORM;
};

}  // namespace Prism
