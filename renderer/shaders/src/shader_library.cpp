/*
 * Fills the library's pipeline entries that share the common setup, and gives a table from entry
 * names to members. The setup creates the vertex shader and both sampler sets first, since
 * graphics pipelines need the former and several layouts the latter. For each shader it then
 * describes the descriptor sets without a device, joins them with a push-constant size into a
 * layout, and hands entry, layout and shader name to a FixedPipelineBuilder. The first thing the
 * device refused ends up in `refused`.
 */
#include "prism/shaders/shader_library.h"

#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_constants.h"
#include "shader_library_build.h"

namespace Prism {

using namespace rhi;

// Maps each name to a pointer to member, so one table serves every ShaderLibrary object. The macro
// makes both from the same word, which keeps a name and its member from drifting apart. The table
// is built once, on the first call. A new entry needs a line here and a matching kEntryCount: too
// many lines do not compile, too few leave empty entries at the end.
const std::array<ShaderLibrary::EntryName, ShaderLibrary::kEntryCount>& ShaderLibrary::entryNames() {
#define PRISM_ENTRY(name) EntryName{#name, &ShaderLibrary::name}
    static const std::array<EntryName, kEntryCount> names = {
        PRISM_ENTRY(bicubicScaling),
        PRISM_ENTRY(boxFilter),
        PRISM_ENTRY(compose),
        PRISM_ENTRY(rtVisualization),
        PRISM_ENTRY(framebufferClearCount),
        PRISM_ENTRY(framebufferChangesDrawColor),
        PRISM_ENTRY(framebufferChangesDrawDepth),
        PRISM_ENTRY(framebufferChangesCompare),
        PRISM_ENTRY(framebufferChangesWrite),
        PRISM_ENTRY(framebufferReinterpret),
        PRISM_ENTRY(framebufferReadColor),
        PRISM_ENTRY(framebufferReadDepth),
        PRISM_ENTRY(framebufferReadDepthMS),
        PRISM_ENTRY(textureFilter),
        PRISM_ENTRY(histogramAverage),
        PRISM_ENTRY(histogramClear),
        PRISM_ENTRY(histogramSet),
        PRISM_ENTRY(idle),
        PRISM_ENTRY(luminanceHistogram),
        PRISM_ENTRY(postProcess),
        PRISM_ENTRY(rspModify),
        PRISM_ENTRY(rspProcess),
        PRISM_ENTRY(rspSmoothNormal),
        PRISM_ENTRY(rspVertexTestZ),
        PRISM_ENTRY(rspVertexTestZMS),
        PRISM_ENTRY(rspWorld),
        PRISM_ENTRY(renderTargetCopyColorToDepth),
        PRISM_ENTRY(renderTargetCopyDepthToColor),
        PRISM_ENTRY(renderTargetCopyColorToDepthMS),
        PRISM_ENTRY(renderTargetCopyDepthToColorMS),
        PRISM_ENTRY(textureDecode),
        PRISM_ENTRY(textureCopy),
        PRISM_ENTRY(renderTargetResolve),
        PRISM_ENTRY(videoInterfaceLinear),
        PRISM_ENTRY(videoInterfaceNearest),
        PRISM_ENTRY(videoInterfacePixelScaling),
    };
#undef PRISM_ENTRY
    return names;
}

ShaderLibrary::ShaderLibrary(bool usesHDR, bool usesHardwareResolve)
    : usesHDR(usesHDR), usesHardwareResolve(usesHardwareResolve) {}

// Pipelines that draw into a target of this format are tied to it, so usesHDR has to be settled
// before setupCommonShaders runs.
RenderFormat ShaderLibrary::colorFormat() const {
    return usesHDR ? RenderFormat::R16G16B16A16_UNORM : RenderFormat::R8G8B8A8_UNORM;
}

namespace {

// A compute entry: `sets` in order after the push-constant block (none when size is 0).
template <typename... Sets>
PipelineLayoutBuilder computeLayout(uint32_t pushConstantSize, const Sets&... sets) {
    PipelineLayoutBuilder layout;
    layout.begin();
    // A zero size adds no block at all, as idle shows with neither constants nor sets.
    if (pushConstantSize > 0) {
        layout.addPushConstant(0, 0, pushConstantSize, RenderShaderStageFlag::COMPUTE);
    }
    (layout.addDescriptorSet(sets), ...);
    layout.end();
    return layout;
}

// Same as computeLayout, but the constants are visible to the pixel stage. The fold adds the sets
// from left to right, so the order of the arguments decides the set numbers that the shader sees.
template <typename... Sets>
PipelineLayoutBuilder pixelLayout(uint32_t pushConstantSize, const Sets&... sets) {
    PipelineLayoutBuilder layout;
    layout.begin();
    if (pushConstantSize > 0) {
        layout.addPushConstant(0, 0, pushConstantSize, RenderShaderStageFlag::PIXEL);
    }
    (layout.addDescriptorSet(sets), ...);
    layout.end();
    return layout;
}

}  // namespace

// Expects a valid interface and device. Entries that are not named here, such as postProcess or
// rtVisualization, are left as they were.
void ShaderLibrary::setupCommonShaders(RenderInterface* renderInterface, RenderDevice* device) {
    FixedPipelineBuilder build(renderInterface, device, "common");
    // The vertex shader has to exist before the first graphics() call, which otherwise returns
    // without building anything.
    build.createVertexShader();

    // Both sets are tried before either result is checked. If both fail, the nearest one is named.
    const bool nearestMade = nearestSamplers.setup(device, RenderFilter::NEAREST);
    const bool linearMade = linearSamplers.setup(device, RenderFilter::LINEAR);
    if (!nearestMade || !linearMade) {
        // The descriptor sets hold the samplers: nothing is built without them.
        if (refused.empty()) {
            // An earlier refusal is kept, so the text names the first problem and not the latest.
            refused = nearestMade ? "the linear samplers" : "the nearest samplers";
        }
        return;
    }

    {
        BicubicScalingDescriptorSet set;
        makeBicubicScalingDescriptorSet(set, nearestSamplers);
        // The number is the size of the push-constant block in bytes and has to agree with the
        // block the shader declares.
        build.compute(bicubicScaling, computeLayout(16, set), "bicubicScalingCS");
    }
    {
        BoxFilterDescriptorSet set;
        makeBoxFilterDescriptorSet(set);
        build.compute(boxFilter, computeLayout(24, set), "boxFilterCS");
    }
    {
        ComposeDescriptorSet set;
        makeComposeDescriptorSet(set, linearSamplers);
        // Compose blends over what its target already holds, so only the blend state of the shared
        // full-screen description is replaced.
        GraphicsPipelineDesc desc = FixedPipelineBuilder::fullScreenDesc(kComposeFormat);
        desc.renderTargetBlend[0] = FixedPipelineBuilder::alphaBlend();
        build.graphics(compose, pixelLayout(0, set), "composePS", desc);
    }
    build.compute(idle, computeLayout(0), "idleCS");
    {
        FramebufferClearCountDescriptorSet set;
        makeFramebufferClearCountDescriptorSet(set);
        build.compute(framebufferClearCount, computeLayout(0, set), "framebufferClearCountCS");
    }
    {
        // Compare and write use one layout description, with the changes as the first set and the
        // output as the second. Each entry still creates its own layout object from it.
        FramebufferChangesDescriptorSet changes;
        FramebufferChangesOutputDescriptorSet output;
        makeFramebufferChangesDescriptorSet(changes);
        makeFramebufferChangesOutputDescriptorSet(output);
        const PipelineLayoutBuilder layout = computeLayout(sizeof(FbCommonCB), changes, output);
        build.compute(framebufferChangesCompare, layout, "framebufferChangesCompareCS");
        build.compute(framebufferChangesWrite, layout, "framebufferChangesWriteCS");
    }
    {
        FramebufferReinterpretDescriptorSet set;
        makeFramebufferReinterpretDescriptorSet(set);
        build.compute(framebufferReinterpret, computeLayout(52, set), "framebufferReinterpretCS");
    }
    {
        FramebufferReadOutputDescriptorSet output;
        FramebufferReadInputDescriptorSet input;
        makeFramebufferReadOutputDescriptorSet(output);
        makeFramebufferReadInputDescriptorSet(input);
        // The size comes from the struct, so the layout follows when a field is added to
        // FbCommonCB; the shaders must follow too. The output set is first here, the input second.
        const PipelineLayoutBuilder layout = computeLayout(sizeof(FbCommonCB), output, input);
        build.compute(framebufferReadColor, layout, "framebufferReadColorCS");
        build.compute(framebufferReadDepth, layout, "framebufferReadDepthCS");
        build.compute(framebufferReadDepthMS, layout, "framebufferReadDepthMSCS");
    }
    {
        TextureFilterDescriptorSet set;
        makeTextureFilterDescriptorSet(set, nearestSamplers);
        build.compute(textureFilter, computeLayout(16, set), "textureFilterCS");
    }
    {
        HistogramAverageDescriptorSet set;
        makeHistogramAverageDescriptorSet(set);
        build.compute(histogramAverage, computeLayout(20, set), "histogramAverageCS");
    }
    {
        HistogramClearDescriptorSet set;
        makeHistogramClearDescriptorSet(set);
        build.compute(histogramClear, computeLayout(0, set), "histogramClearCS");
    }
    {
        HistogramSetDescriptorSet set;
        makeHistogramSetDescriptorSet(set);
        build.compute(histogramSet, computeLayout(4, set), "histogramSetCS");
    }
    {
        LuminanceHistogramDescriptorSet set;
        makeLuminanceHistogramDescriptorSet(set);
        build.compute(luminanceHistogram, computeLayout(16, set), "luminanceHistogramCS");
    }
    {
        RSPModifyDescriptorSet set;
        makeRSPModifyDescriptorSet(set);
        build.compute(rspModify, computeLayout(4, set), "rspModifyCS");
    }
    {
        RSPProcessDescriptorSet set;
        makeRSPProcessDescriptorSet(set);
        build.compute(rspProcess, computeLayout(16, set), "rspProcessCS");
    }
    {
        RSPSmoothNormalDescriptorSet set;
        makeRSPSmoothNormalDescriptorSet(set);
        build.compute(rspSmoothNormal, computeLayout(8, set), "rspSmoothNormalCS");
    }
    {
        RSPWorldDescriptorSet set;
        makeRSPWorldDescriptorSet(set);
        build.compute(rspWorld, computeLayout(16, set), "rspWorldCS");
    }
    {
        TextureDescriptorSet set;
        makeTextureDescriptorSet(set);
        // The target format follows usesHDR, unlike compose and the video passes, which use fixed
        // constants.
        build.graphics(textureCopy, pixelLayout(16, set), "textureCopyPS",
                       FixedPipelineBuilder::fullScreenDesc(colorFormat()));
    }
    {
        TextureDecodeDescriptorSet set;
        makeTextureDecodeDescriptorSet(set);
        build.compute(textureDecode, computeLayout(32, set), "textureDecodeCS");
    }
    {
        // The filter is chosen by layout, not by shader: the nearest and linear entries run the
        // same videoInterfacePS, and only the immutable sampler in their layouts differs. Both
        // take the border sampler, which gives opaque black outside the image.
        VideoInterfaceDescriptorSet nearestSet;
        VideoInterfaceDescriptorSet linearSet;
        makeVideoInterfaceDescriptorSet(nearestSet, nearestSamplers.border());
        makeVideoInterfaceDescriptorSet(linearSet, linearSamplers.border());
        const PipelineLayoutBuilder nearestLayout = pixelLayout(20, nearestSet);
        const PipelineLayoutBuilder linearLayout = pixelLayout(20, linearSet);
        const GraphicsPipelineDesc desc = FixedPipelineBuilder::fullScreenDesc(kVideoOutputFormat);
        build.graphics(videoInterfaceNearest, nearestLayout, "videoInterfacePS", desc);
        build.graphics(videoInterfaceLinear, linearLayout, "videoInterfacePS", desc);
        // Pixel scaling has a shader of its own but reuses the linear layout.
        build.graphics(videoInterfacePixelScaling, linearLayout, "videoInterfacePixelScalingPS", desc);
    }
    // Must follow the last graphics() call. The finished pipelines no longer need the shader
    // object.
    build.releaseVertexShader();
    // Copies the builder's first refusal, unless the library already holds one.
    if (refused.empty()) {
        refused = build.refused();
    }
}

}  // namespace Prism
