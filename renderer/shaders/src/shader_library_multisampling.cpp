// The entries whose pipelines depend on the antialiasing sample count.
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_library.h"
#include "shader_library_build.h"

#include <string>

namespace Prism {

using namespace rhi;

namespace {

// Makes a finished pipeline layout in one call. The order of the list gives the set numbers:
// {&raster, &textures, &textures, &constants} puts the same texture array at sets 1 and 2. With a
// push constant size of 0 no range is added, and the stage flags are not used.
PipelineLayoutBuilder layoutWith(uint32_t pushConstantSize, uint32_t stageFlags,
                                 std::initializer_list<const DescriptorSetBuilder*> sets) {
    PipelineLayoutBuilder layout;
    layout.begin();
    if (pushConstantSize > 0) {
        layout.addPushConstant(0, 0, pushConstantSize, stageFlags);
    }
    for (const DescriptorSetBuilder* set : sets) {
        layout.addDescriptorSet(*set);
    }
    layout.end();
    return layout;
}

// The sample counts for which the shaders with a count in their name are asked for. With any other
// count, such as 1, the two MS copy entries and renderTargetResolve are not built here.
bool hasMultisampledVariants(uint32_t sampleCount) {
    return sampleCount == 2 || sampleCount == 4 || sampleCount == 8;
}

}  // namespace

void ShaderLibrary::setupMultisamplingShaders(RenderInterface* renderInterface, RenderDevice* device,
                                              const RenderMultisampling& multisampling) {
    FixedPipelineBuilder build(renderInterface, device, "multisampling");
    const bool raytracing = device->getCapabilities().raytracing;
    const uint32_t sampleCount = multisampling.sampleCount;
    const bool variants = hasMultisampledVariants(sampleCount);
    // Ends the names of the per-count shaders: with 4 samples the depth to colour copy asks for
    // "renderTargetCopyDepthToColorPS4".
    const std::string countSuffix = std::to_string(sampleCount);
    build.createVertexShader();

    const RenderFormat targetFormat = colorFormat();
    GraphicsPipelineDesc singleSample = FixedPipelineBuilder::fullScreenDesc(targetFormat);
    // The two descriptions differ only in their multisampling. The one to use follows from the
    // image drawn into, not from the image read.
    GraphicsPipelineDesc multisampled = singleSample;
    multisampled.multisampling = multisampling;
    // Takes the description by value, so the shared one stays without depth. The depth test has to
    // be on for depth to be written, and ALWAYS lets every drawn pixel replace what is there.
    auto withDepth = [](GraphicsPipelineDesc desc) {
        desc.depthEnabled = true;
        desc.depthWriteEnabled = true;
        desc.depthFunction = RenderComparisonFunction::ALWAYS;
        desc.depthTargetFormat = kDepthFormat;
        return desc;
    };
    auto withBlend = [](GraphicsPipelineDesc desc) {
        desc.renderTargetBlend[0] = FixedPipelineBuilder::alphaBlend();
        return desc;
    };

    {
        FramebufferChangesDrawDescriptorSet set;
        makeFramebufferChangesDrawDescriptorSet(set);
        // The 8 bytes are the image width and row count that RenderTarget::copyFromTexture pushes;
        // the size has to change together with those constants.
        const PipelineLayoutBuilder layout = layoutWith(8, RenderShaderStageFlag::PIXEL, {&set});
        build.graphics(framebufferChangesDrawColor, layout, "framebufferChangesDrawColorPS", multisampled);
        build.graphics(framebufferChangesDrawDepth, layout, "framebufferChangesDrawDepthPS", withDepth(multisampled));
    }
    {
        RenderTargetCopyDescriptorSet set;
        makeRenderTargetCopyDescriptorSet(set);
        const PipelineLayoutBuilder layout = layoutWith(4, RenderShaderStageFlag::PIXEL, {&set});
        build.graphics(renderTargetCopyDepthToColor, layout, "renderTargetCopyDepthToColorPS1", singleSample);
        if (variants) {
            // Passes the layout held by the single-sample entry, so that entry has to be built
            // first. The colour to depth pair below depends on the same order.
            build.graphics(renderTargetCopyDepthToColorMS, layout,
                           ("renderTargetCopyDepthToColorPS" + countSuffix).c_str(), multisampled,
                           renderTargetCopyDepthToColor.pipelineLayout.get());
        }
        build.graphics(renderTargetCopyColorToDepth, layout, "renderTargetCopyColorToDepthPS1",
                       withDepth(singleSample));
        if (variants) {
            build.graphics(renderTargetCopyColorToDepthMS, layout,
                           ("renderTargetCopyColorToDepthPS" + countSuffix).c_str(), withDepth(multisampled),
                           renderTargetCopyColorToDepth.pipelineLayout.get());
        }
    }
    {
        PostProcessDescriptorSet set;
        makePostProcessDescriptorSet(set, linearSamplers);
        build.graphics(postProcess, layoutWith(0, 0, {&set}), "postProcessPS", withBlend(multisampled));
    }
    {
        RasterDescriptorSet raster;
        TextureArrayDescriptorSet textures;
        ConstantsTexturesDescriptorSet constants;
        makeRasterDescriptorSet(raster, linearSamplers, nearestSamplers, raytracing);
        makeTextureArrayDescriptorSet(textures, 0);
        // The range is fitted before layoutWith reads the set, so that the layout is made from the
        // fitted range.
        fitBoundlessRangeToDevice(textures, device);
        makeConstantsTexturesDescriptorSet(constants);
        const PipelineLayoutBuilder layout = layoutWith(0, 0, {&raster, &textures, &textures, &constants});
        build.graphics(rtVisualization, layout, "rtVisualizationPS", withBlend(multisampled));
    }
    {
        RSPVertexTestZDescriptorSet set;
        ConstantsTexturesDescriptorSet constants;
        makeRSPVertexTestZDescriptorSet(set);
        makeConstantsTexturesDescriptorSet(constants);
        const PipelineLayoutBuilder layout = layoutWith(24, RenderShaderStageFlag::COMPUTE, {&set, &constants});
        build.compute(rspVertexTestZ, layout, "rspVertexTestZCS");
        build.compute(rspVertexTestZMS, layout, "rspVertexTestZMSCS");
    }
    // A resolve reads a multisampled image but draws into a single-sample one, hence the count in
    // the shader's name beside the singleSample description. The 16 bytes are the offset and scale
    // that RenderTarget::copyRegionWithShader pushes.
    if (variants) {
        TextureDescriptorSet set;
        makeTextureDescriptorSet(set);
        build.graphics(renderTargetResolve, layoutWith(16, RenderShaderStageFlag::PIXEL, {&set}),
                       ("renderTargetResolvePS" + countSuffix).c_str(), singleSample);
    }
    build.releaseVertexShader();
    // Keeps a refusal that is already recorded; the result of this build is taken only when there
    // is none.
    if (refused.empty()) {
        refused = build.refused();
    }
}

}  // namespace Prism
