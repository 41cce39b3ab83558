/*
 * Creates a render target's images and records the clears, copies, resolves and downsampling that
 * work on them. resize makes the main texture, plus a single-sample resolved texture for
 * multisampled colour, while framebuffers, descriptor sets, the dummy colour image and the
 * downsampled image are made when an operation first needs them. Drawing operations move the
 * images to the needed layouts, bind a framebuffer and draw one triangle confined to a region.
 * Clears and copies set `modified`; resolve uses that flag to refresh the resolved texture, and
 * downsample resolves first and then filters the result. Replacing the textures drops all objects
 * that refer to them.
 */
#include "prism/targets/render_target.h"

#include "prism/shaders/shader_constants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Prism {

namespace Barrier = rhi::RenderBarrierStage;
using rhi::RenderFormat;
using rhi::RenderTextureBarrier;
using rhi::RenderTextureLayout;

// Only records the settings. The target has no texture and a size of 0 x 0 until the first resize,
// so that has to come before any operation that records commands.
RenderTarget::RenderTarget(uint32_t address, uint32_t kind, const rhi::RenderMultisampling& multisampling,
                           bool usesHDR)
    : multisampling(multisampling), address(address), kind(kind), usesHDR(usesHDR) {}

// Takes things down from the users to the used: descriptor sets, then framebuffers, then views,
// then the images themselves. A new member that refers to a texture has to be released before that
// texture.
RenderTarget::~RenderTarget() {
    readbackSet.reset();
    downsampleSet.reset();
    resolveSourceSet.reset();
    tileCopySet.reset();
    copySourceSet.reset();
    resolvedFramebuffer.reset();
    framebuffer.reset();
    dummyTexture.reset();
    downsampledTexture.reset();
    resolvedTextureView.reset();
    textureView.reset();
    resolvedTexture.reset();
    texture.reset();
}

RenderFormat RenderTarget::colorBufferFormat(bool usesHDR) {
    // Computes the enumerator instead of branching: with HDR 0 * 9 + 11 = 11, without it 1 * 9 +
    // 11 = 20. The result depends on the numeric values of RenderFormat.
    return RenderFormat((1 - uint32_t(usesHDR)) * 9 + 11);
}

RenderFormat RenderTarget::depthBufferFormat() { return RenderFormat::D32_FLOAT; }

// Also drops what was made on demand, so the ensure methods and makeResolveSourceSet build it
// again for the next texture. Width and height are left as they are; setupTexture sets them on
// both its normal and its failing path.
void RenderTarget::releaseTextures() {
    // Framebuffers and sets refer to the textures: they go first.
    readbackSet.reset();
    downsampleSet.reset();
    resolveSourceSet.reset();
    tileCopySet.reset();
    copySourceSet.reset();
    resolvedFramebuffer.reset();
    framebuffer.reset();
    textureView.reset();
    resolvedTextureView.reset();
    texture.reset();
    resolvedTexture.reset();
    downsampledTexture.reset();
    dummyTexture.reset();
}

bool RenderTarget::resize(CommandWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    // Both sides have to fit for the target to be kept. A target not yet set up has size 0 x 0, so
    // any request with a side above 0 gets past this test.
    if (newWidth <= width && newHeight <= height) {
        return false;
    }
    // Takes the larger value for each side separately, so neither side shrinks: a 640 x 480 target
    // asked for 320 x 960 becomes 640 x 960.
    const uint32_t w = std::max(newWidth, width);
    const uint32_t h = std::max(newHeight, height);
    if (kind == kDepthKind) {
        setupDepth(worker, w, h);
    } else {
        setupColor(worker, w, h);
    }
    return true;
}

// Replaces the textures for both kinds. The old ones are released before the new ones are asked
// for, so a failure can't bring the old contents back. A refusal by the device is passed on to the
// caller after the target has been emptied.
void RenderTarget::setupTexture(CommandWorker* worker, uint32_t newWidth, uint32_t newHeight, bool depth) {
    releaseTextures();
    width = newWidth;
    height = newHeight;
    // 0 stands for no downsampled texture, which matches the release above.
    downsampledMultiplier = 0;
    format = depth ? depthBufferFormat() : colorBufferFormat(usesHDR);

    // These values equal those that clearColor and clearDepth use, and should change together with
    // them, since an optimized clear value helps only clears to that same value. The description
    // keeps a pointer to this local, so it has to live until the last createTexture below.
    rhi::RenderClearValue clearValue;
    clearValue.format = format;
    if (depth) {
        clearValue.depthStencil.depth = 1.0f;
        clearValue.depthStencil.stencil = 0;
    } else {
        clearValue.color[0] = clearValue.color[1] = clearValue.color[2] = 0.0f;
        clearValue.color[3] = 1.0f;
    }
    rhi::RenderTextureDesc desc = rhi::RenderTextureDesc::Texture2D(
        width, height, 1, format, depth ? rhi::RenderTextureFlag::DEPTH_TARGET : rhi::RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    desc.optimizedClearValue = &clearValue;
    rhi::RenderTextureViewDesc viewDesc;
    viewDesc.format = format;
    viewDesc.dimension = rhi::RenderTextureViewDimension::TEXTURE_2D;

    try {
        texture = worker->device->createTexture(desc);
        textureView = texture->createTextureView(viewDesc);
        texture->setName(std::string(depth ? "Render Target Depth #" : "Render Target Color #") +
                         std::to_string(address));
        // Counts the main textures made, so code that kept an earlier number can tell that the
        // image behind this target has been replaced.
        generation++;

        // Only multisampled colour gets a second image. Depth targets and single-sample colour
        // targets have none, and the getResolved methods then fall back to the main texture.
        if (!depth && multisampling.sampleCount >= 2) {
            // The description is used again with default multisampling, so the resolved texture
            // has the same size, format and clear value as the main one.
            desc.multisampling = rhi::RenderMultisampling();
            resolvedTexture = worker->device->createTexture(desc);
            resolvedTextureView = resolvedTexture->createTextureView(viewDesc);
            resolvedTexture->setName("Render Target Color Resolved #" + std::to_string(address));
        }
    } catch (const rhi::RenderRefused&) {
        // A target the device refused is left empty, of no size, so that the next frame makes
        // it again rather than drawing into a part of it.
        releaseTextures();
        // The size has to go back to 0 along with the textures: resize compares against it, and
        // with the refused size still stored it would return false for the same request and leave
        // the target without a texture.
        width = 0;
        height = 0;
        throw;
    }
}

void RenderTarget::setupColor(CommandWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    setupTexture(worker, newWidth, newHeight, false);
}

void RenderTarget::setupDepth(CommandWorker* worker, uint32_t newWidth, uint32_t newHeight) {
    setupTexture(worker, newWidth, newHeight, true);
}

// Gives depth targets a colour attachment. It has the size and sample count of the depth texture,
// as attachments of one framebuffer need matching sample counts, and releaseTextures drops it so
// that it follows each change of size.
void RenderTarget::ensureDummyTexture(CommandWorker* worker) {
    if (dummyTexture != nullptr) {
        return;
    }
    rhi::RenderTextureDesc desc = rhi::RenderTextureDesc::Texture2D(width, height, 1, colorBufferFormat(usesHDR),
                                                                    rhi::RenderTextureFlag::RENDER_TARGET);
    desc.multisampling = multisampling;
    dummyTexture = worker->device->createTexture(desc);
    dummyTexture->setName("Render Target Dummy");
}

// Made once per main texture. For depth the dummy image fills the colour slot, because the depth
// pipelines are described with a colour target format too.
void RenderTarget::ensureFramebuffer(CommandWorker* worker) {
    if (framebuffer != nullptr) {
        return;
    }
    rhi::RenderFramebufferDesc desc;
    const rhi::RenderTexture* colors[1];
    if (kind == kDepthKind) {
        ensureDummyTexture(worker);
        colors[0] = dummyTexture.get();
        desc.depthAttachment = texture.get();
    } else {
        colors[0] = texture.get();
    }
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    framebuffer = worker->device->createFramebuffer(desc);
}

// Needs a resolved texture; copyRegionWithShader checks for one before calling.
void RenderTarget::ensureResolvedFramebuffer(CommandWorker* worker) {
    if (resolvedFramebuffer != nullptr) {
        return;
    }
    const rhi::RenderTexture* colors[] = {resolvedTexture.get()};
    rhi::RenderFramebufferDesc desc;
    desc.colorAttachments = colors;
    desc.colorAttachmentsCount = 1;
    resolvedFramebuffer = worker->device->createFramebuffer(desc);
}

void RenderTarget::clearColor(CommandWorker* worker) {
    ensureFramebuffer(worker);
    rhi::RenderCommandList* list = worker->commandList.get();
    // The layout change is recorded before the framebuffer is bound and cleared, since the clear
    // writes to the texture in that layout.
    const RenderTextureBarrier barrier = {texture.get(), RenderTextureLayout::COLOR_WRITE};
    list->barriers(Barrier::GRAPHICS, nullptr, 0, &barrier, 1);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, rhi::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    modified = true;
}

void RenderTarget::clearDepth(CommandWorker* worker) {
    // The dummy has to exist before the barriers name it. Both attachments of the framebuffer are
    // moved to a writable layout, even though only depth is cleared.
    ensureDummyTexture(worker);
    ensureFramebuffer(worker);
    rhi::RenderCommandList* list = worker->commandList.get();
    const RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::DEPTH_WRITE},
                                             {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE}};
    list->barriers(Barrier::GRAPHICS, nullptr, 0, barriers, 2);
    list->setFramebuffer(framebuffer.get());
    list->clearDepth(true, false, 1.0f, 0);
    modified = true;
}

namespace {

// Sets the viewport, which places and scales the triangle, together with the scissor, which cuts
// off the parts of the triangle that reach past the region.
void setRegion(rhi::RenderCommandList* list, float x, float y, float w, float h, const rhi::RenderRect& scissor) {
    const rhi::RenderViewport viewport = {x, y, w, h, 0.0f, 1.0f};
    list->setViewports(&viewport, 1);
    list->setScissors(&scissor, 1);
}

// Turns an origin and size into edges: x 10, y 20, w 30, h 40 gives {10, 20, 40, 60}.
rhi::RenderRect rectOf(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    return {int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)};
}

}  // namespace

// Converts between depth and colour by drawing into this target while sampling the source. The
// region applies to this target's pixels, and the resolution scale and misalignments are not taken
// over, unlike in resolveFromTarget.
void RenderTarget::copyFromTarget(CommandWorker* worker, RenderTarget* source, uint32_t x, uint32_t y,
                                  uint32_t regionWidth, uint32_t regionHeight, const ShaderLibrary* shaderLibrary) {
    // The source's sample count picks the shader, since a multisampled image is read through a
    // different texture type. The MS pipelines also draw with the library's multisampling, so this
    // target needs that same sample count.
    const bool sourceMultisampled = source->multisampling.sampleCount >= 2;
    const PipelineEntry* entry = nullptr;
    RenderTextureLayout layout;
    bool withDummy = false;
    if (kind != kDepthKind && source->kind == kDepthKind) {
        ensureFramebuffer(worker);
        entry = sourceMultisampled ? &shaderLibrary->renderTargetCopyDepthToColorMS
                                   : &shaderLibrary->renderTargetCopyDepthToColor;
        layout = RenderTextureLayout::COLOR_WRITE;
    } else if (kind == kDepthKind && source->kind != kDepthKind) {
        ensureDummyTexture(worker);
        ensureFramebuffer(worker);
        entry = sourceMultisampled ? &shaderLibrary->renderTargetCopyColorToDepthMS
                                   : &shaderLibrary->renderTargetCopyColorToDepth;
        layout = RenderTextureLayout::DEPTH_WRITE;
        withDummy = true;
    } else {
        // A source of the same kind is resolved, not copied.
        return;
    }

    // The set belongs to the source, not to this target, so later copies out of the same source
    // use it again. It goes away with the source's textures.
    if (source->copySourceSet == nullptr) {
        // Taken once made: a set the device refused is asked for again.
        auto made = std::make_unique<RenderTargetCopyDescriptorSet>();
        makeRenderTargetCopyDescriptorSet(*made, worker->device);
        source->copySourceSet = std::move(made);
    }
    source->copySourceSet->get()->setTexture(source->copySourceSet->gInput, source->texture.get(),
                                             RenderTextureLayout::SHADER_READ, source->textureView.get());

    rhi::RenderCommandList* list = worker->commandList.get();
    // The dummy comes last so that the count can leave it out: a colour target has no dummy, and
    // its entry would hold a null texture.
    const RenderTextureBarrier barriers[] = {{texture.get(), layout},
                                             {source->texture.get(), RenderTextureLayout::SHADER_READ},
                                             {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE}};
    list->barriers(Barrier::GRAPHICS, nullptr, 0, barriers, withDummy ? 3 : 2);
    list->setFramebuffer(framebuffer.get());
    // Tells the shader whether this target, the one written, uses HDR; the source's setting is not
    // looked at.
    const RenderTargetCopyCB constants = {uint32_t(usesHDR)};
    setRegion(list, float(x), float(y), float(regionWidth), float(regionHeight),
              rectOf(x, y, regionWidth, regionHeight));
    list->setPipeline(entry->pipeline.get());
    list->setGraphicsPipelineLayout(entry->pipelineLayout.get());
    list->setGraphicsPushConstants(0, &constants);
    list->setGraphicsDescriptorSet(source->copySourceSet->get(), 0);
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    // Three vertices without a vertex buffer: the vertex shader has to make the triangle from the
    // vertex index. The other draws here work the same way.
    list->drawInstanced(3, 1, 0, 0);
    modified = true;
}

// Draws a decoded image over the rows it came from, converting from unscaled to scaled pixels. The
// scratch entry's own read set supplies both the decoded pixels and the marks of which ones
// changed.
void RenderTarget::copyFromTexture(CommandWorker* worker, ScratchTexture* scratch, uint32_t imageWidth,
                                   uint32_t rows, uint32_t firstRow, const ShaderLibrary* shaderLibrary) {
    const bool depth = kind == kDepthKind;
    if (depth) {
        ensureDummyTexture(worker);
    }
    ensureFramebuffer(worker);
    const PipelineEntry& entry =
        depth ? shaderLibrary->framebufferChangesDrawDepth : shaderLibrary->framebufferChangesDrawColor;

    rhi::RenderCommandList* list = worker->commandList.get();
    // As in copyFromTarget, the dummy stands last so that a colour target can leave it out through
    // the count.
    const RenderTextureBarrier barriers[] = {
        {texture.get(), depth ? RenderTextureLayout::DEPTH_WRITE : RenderTextureLayout::COLOR_WRITE},
        {scratch->texture.get(), RenderTextureLayout::SHADER_READ},
        {scratch->byteTexture.get(), RenderTextureLayout::SHADER_READ},
        {dummyTexture.get(), RenderTextureLayout::COLOR_WRITE}};
    list->barriers(Barrier::GRAPHICS, nullptr, 0, barriers, depth ? 4 : 3);
    list->setFramebuffer(framebuffer.get());

    // The image keeps its proportions: scaled by the smaller scale, centred along the other axis.
    const float sx = resolutionScale[0];
    const float sy = resolutionScale[1];
    const float w = float(imageWidth);
    const float r = float(rows);
    const float y0 = float(firstRow);
    float vx, vy, vw, vh;
    // With scales 2 and 4, a 320 x 240 image from row 0 is drawn 640 x 480. Its rows cover 960
    // scaled pixels, so vy = 480 - 240 = 240 leaves equal space above and below.
    if (sx <= sy) {
        vx = 0.0f;
        vw = w * sx;
        vh = r * sx;
        vy = (r * sy * 0.5f + sy * y0) - vh * 0.5f;
    } else {
        // With scales 3 and 2, an image 320 wide is drawn 640 wide. Its columns cover 960 scaled
        // pixels, so vx = 480 - 320 = 160.
        vw = w * sy;
        vx = w * sx * 0.5f - vw * 0.5f;
        vh = r * sy;
        vy = y0 * sy;
    }
    // Rounds outwards, so that pixels only partly covered by a fractional viewport are not cut off
    // at the edges.
    const rhi::RenderRect scissor = {int32_t(std::floor(vx)), int32_t(std::floor(vy)), int32_t(std::ceil(vx + vw)),
                                     int32_t(std::ceil(vy + vh))};
    setRegion(list, vx, vy, vw, vh, scissor);
    const FbChangesDrawCommonCB constants = {{imageWidth, rows}};
    list->setPipeline(entry.pipeline.get());
    list->setGraphicsPipelineLayout(entry.pipelineLayout.get());
    list->setGraphicsPushConstants(0, &constants);
    list->setGraphicsDescriptorSet(scratch->readSet.get(), 0);
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->drawInstanced(3, 1, 0, 0);
    modified = true;
}

void RenderTarget::makeResolveSourceSet(CommandWorker* worker) {
    if (resolveSourceSet != nullptr) {
        return;
    }
    // Taken once made: a set the device refused is asked for again.
    auto made = std::make_unique<TextureDescriptorSet>();
    makeTextureDescriptorSet(*made, worker->device);
    resolveSourceSet = std::move(made);
    // Written only once, when the set is made: the texture can't change under it, because
    // releaseTextures drops the set and the texture together.
    resolveSourceSet->get()->setTexture(resolveSourceSet->gInput, texture.get(), RenderTextureLayout::SHADER_READ,
                                        textureView.get());
}

// The caller has to record the barriers first: the source readable and the image drawn into
// writable. The pipeline is single-sample, so without a resolved texture the main texture must be
// single-sample as well. `modified` is left to the caller.
void RenderTarget::copyRegionWithShader(CommandWorker* worker, rhi::RenderDescriptorSet* sourceSet, uint32_t x,
                                        uint32_t y, uint32_t regionWidth, uint32_t regionHeight, uint32_t sourceWidth,
                                        uint32_t sourceHeight, const ShaderLibrary* shaderLibrary) {
    const rhi::RenderFramebuffer* target;
    if (resolvedTexture != nullptr) {
        ensureResolvedFramebuffer(worker);
        target = resolvedFramebuffer.get();
    } else {
        ensureFramebuffer(worker);
        target = framebuffer.get();
    }
    rhi::RenderCommandList* list = worker->commandList.get();
    list->setFramebuffer(target);
    setRegion(list, float(x), float(y), float(regionWidth), float(regionHeight),
              rectOf(x, y, regionWidth, regionHeight));
    // The region in the source's texture coordinates, as render_target_resolve.hlsl reads
    // its constants: it samples at uv x uvScale + uvScroll in 0-1 units of the source, so
    // the pixel origin and size are divided by the source's size (the triangle's 0 to 1
    // then runs over the region). Pixel values there would sample far outside the source.
    const TextureCopyCB constants = {{float(x) / float(sourceWidth), float(y) / float(sourceHeight)},
                                     {float(regionWidth) / float(sourceWidth),
                                      float(regionHeight) / float(sourceHeight)}};
    list->setPipeline(shaderLibrary->renderTargetResolve.pipeline.get());
    list->setGraphicsPipelineLayout(shaderLibrary->renderTargetResolve.pipelineLayout.get());
    list->setGraphicsPushConstants(0, &constants);
    list->setGraphicsDescriptorSet(sourceSet, 0);
    list->setVertexBuffers(0, nullptr, 0, nullptr);
    list->drawInstanced(3, 1, 0, 0);
}

void RenderTarget::resolveFromTarget(CommandWorker* worker, RenderTarget* source, const ShaderLibrary* shaderLibrary) {
    // The smaller of the two sizes on each side keeps the region inside both images, which may
    // have grown separately.
    const uint32_t regionWidth = std::min(source->width, width);
    const uint32_t regionHeight = std::min(source->height, height);
    rhi::RenderCommandList* list = worker->commandList.get();
    // Resolving a region with an explicit mode needs the device's resolveModes capability as well
    // as the library's setting. resolve has a whole-texture call and checks the setting alone.
    if (shaderLibrary->usesHardwareResolve && worker->device->getCapabilities().resolveModes) {
        const RenderTextureBarrier barriers[] = {{source->texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                 {texture.get(), RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(Barrier::COPY, nullptr, 0, barriers, 2);
        const rhi::RenderRect region = rectOf(0, 0, regionWidth, regionHeight);
        list->resolveTextureRegion(texture.get(), 0, 0, source->texture.get(), &region,
                                   rhi::RenderResolveMode::AVERAGE);
    } else {
        const RenderTextureBarrier barriers[] = {{source->texture.get(), RenderTextureLayout::SHADER_READ},
                                                 {texture.get(), RenderTextureLayout::COLOR_WRITE}};
        list->barriers(Barrier::GRAPHICS, nullptr, 0, barriers, 2);
        source->makeResolveSourceSet(worker);
        // The source's full size is passed, not the region's, because the texture coordinates are
        // fractions of the whole source: a region 640 wide in a source 1280 wide gets a scale of
        // 0.5.
        copyRegionWithShader(worker, source->resolveSourceSet->get(), 0, 0, regionWidth, regionHeight,
                             source->width, source->height, shaderLibrary);
    }
    // The pixels now have the source's scaling, so the values that describe it have to come along;
    // otherwise later copies and downsampling would place them by the old scale.
    resolutionScale[0] = source->resolutionScale[0];
    resolutionScale[1] = source->resolutionScale[1];
    downsampleMultiplier = source->downsampleMultiplier;
    horizontalMisalignment = source->horizontalMisalignment;
    downsampleMisalignment = source->downsampleMisalignment;
}

void RenderTarget::resolve(CommandWorker* worker, const ShaderLibrary* shaderLibrary) {
    // Skips the work when nothing was drawn since the last resolve. A target without a resolved
    // texture returns here too and keeps its flag set, as the flag is cleared only after a resolve
    // has been recorded.
    if (!modified || resolvedTexture == nullptr) {
        return;
    }
    rhi::RenderCommandList* list = worker->commandList.get();
    if (shaderLibrary->usesHardwareResolve) {
        const RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                 {resolvedTexture.get(), RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(Barrier::COPY, nullptr, 0, barriers, 2);
        list->resolveTexture(resolvedTexture.get(), texture.get());
    } else {
        const RenderTextureBarrier barriers[] = {{texture.get(), RenderTextureLayout::SHADER_READ},
                                                 {resolvedTexture.get(), RenderTextureLayout::COLOR_WRITE}};
        list->barriers(Barrier::GRAPHICS, nullptr, 0, barriers, 2);
        makeResolveSourceSet(worker);
        copyRegionWithShader(worker, resolveSourceSet->get(), 0, 0, width, height, width, height, shaderLibrary);
    }
    modified = false;
}

void RenderTarget::downsample(CommandWorker* worker, const ShaderLibrary* shaderLibrary) {
    // Has to come first, because the filter below reads the resolved texture, which would
    // otherwise lack the latest drawing.
    resolve(worker, shaderLibrary);
    // A changed multiplier means another output size. The set refers to the old texture, so it is
    // dropped before it.
    if (downsampledMultiplier != downsampleMultiplier) {
        downsampleSet.reset();
        downsampledTexture.reset();
        downsampledMultiplier = 0;
    }
    // A multiplier of 0 counts as 1, which keeps the divisions valid. The remainder is dropped and
    // each side stays at least 1: a width of 1000 with multiplier 3 gives 333, a width of 2 gives
    // 1.
    const uint32_t d = std::max(downsampleMultiplier, 1u);
    const uint32_t dw = width < d ? 1 : width / d;
    const uint32_t dh = height < d ? 1 : height / d;
    if (downsampledTexture == nullptr) {
        const rhi::RenderTextureDesc desc = rhi::RenderTextureDesc::Texture2D(
            dw, dh, 1, colorBufferFormat(usesHDR), rhi::RenderTextureFlag::STORAGE | rhi::RenderTextureFlag::UNORDERED_ACCESS);
        downsampledTexture = worker->device->createTexture(desc);
        downsampledTexture->setName("Render Target Downsampled");
        downsampledMultiplier = d;
    }
    if (downsampleSet == nullptr) {
        // Taken once made: a set the device refused is asked for again.
        auto made = std::make_unique<BoxFilterDescriptorSet>();
        makeBoxFilterDescriptorSet(*made, worker->device);
        downsampleSet = std::move(made);
    }
    rhi::RenderTexture* source = getResolvedTexture();
    // Both bindings are written on each call, so they hold whether the set is new or kept from an
    // earlier downsample.
    downsampleSet->get()->setTexture(downsampleSet->gInput, source, RenderTextureLayout::SHADER_READ,
                                     getResolvedTextureView());
    downsampleSet->get()->setTexture(downsampleSet->gOutput, downsampledTexture.get(), RenderTextureLayout::GENERAL);

    rhi::RenderCommandList* list = worker->commandList.get();
    const RenderTextureBarrier barriers[] = {{source, RenderTextureLayout::SHADER_READ},
                                             {downsampledTexture.get(), RenderTextureLayout::GENERAL}};
    list->barriers(Barrier::COMPUTE, nullptr, 0, barriers, 2);
    list->setPipeline(shaderLibrary->boxFilter.pipeline.get());
    list->setComputePipelineLayout(shaderLibrary->boxFilter.pipelineLayout.get());
    // `Resolution` is the downsampled size, not the target's: box_filter.hlsl takes it as
    // its output size and stops every thread outside it, so the groups that run past the
    // downsampled texture's edge (the dispatch rounds up to 8) write nothing out of bounds.
    const BoxFilterCB constants = {{int32_t(dw), int32_t(dh)}, {int32_t(d), int32_t(d)}, {downsampleMisalignment, 0}};
    list->setComputePushConstants(0, &constants);
    list->setComputeDescriptorSet(downsampleSet->get(), 0);
    // Rounds up to whole groups of 8 x 8 threads: 333 pixels need (333 + 7) / 8 = 42 groups, which
    // cover 336.
    list->dispatch((dw + 7) / 8, (dh + 7) / 8, 1);
}

rhi::RenderTexture* RenderTarget::getResolvedTexture() const {
    return resolvedTexture != nullptr ? resolvedTexture.get() : texture.get();
}

// Tests the resolved texture rather than its view, the same condition as getResolvedTexture, so
// the two always return a matching image and view.
rhi::RenderTextureView* RenderTarget::getResolvedTextureView() const {
    return resolvedTexture != nullptr ? resolvedTextureView.get() : textureView.get();
}

void computeScaledDimensions(uint32_t width, uint32_t height, const float scale[2], uint32_t& scaledWidth,
                             uint32_t& scaledHeight, int32_t& misalignment) {
    // The lower bound keeps a tiny scale from giving a side of 0. The clamp works on the signed
    // result of lround, before the conversion to unsigned.
    auto clampSize = [](long value) { return uint32_t(std::clamp(value, 1L, 16384L)); };
    scaledWidth = clampSize(std::lround(float(width) * scale[0]));
    scaledHeight = clampSize(std::lround(float(height) * scale[1]));
    const uint32_t vertical = clampSize(std::lround(float(width) * scale[1]));
    // At least 1, as it is used as a divisor below: a vertical scale of 0.4 would round to 0.
    const int64_t step = std::max(std::lround(scale[1]), 1L);
    const int64_t difference = std::llabs(int64_t(scaledWidth) - int64_t(vertical)) / 2;
    // The distance from half the width difference up to the next multiple of step. For width 320
    // and scales 4 and 3: 1280 and 960 differ by 320, half is 160, 160 % 3 = 1, so the result is
    // 2. The outer remainder turns a full step into 0, which keeps the result within 0 to step -
    // 1.
    misalignment = int32_t((step - difference % step) % step);
}

// Changes the caller's array and also returns a copy of it; the other three values stay as they
// are. Width is a divisor, so it must not be 0. Width 320 at scale 2.503 rounds to 801, goes up to
// 802 and gives 2.50625. The increment can't pass 16384, as that limit is even.
std::array<float, 4> roundScaleToEvenWidth(uint32_t width, std::array<float, 4>& scale) {
    uint32_t scaled = uint32_t(std::clamp(std::lround(scale[0] * float(width)), 1L, 16384L));
    if (scaled % 2 != 0) {
        scaled++;
    }
    scale[0] = float(scaled) / float(width);
    return scale;
}

}  // namespace Prism
