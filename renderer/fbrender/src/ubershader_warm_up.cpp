/*
 * Draws one small triangle per call, each with the next entry of a list of other modes, so that
 * the ubershader is exercised on targets of its own. drawNextStep waits for the ubershader,
 * creates the renderer and targets on first use, has plantStep fill a one-draw workload, then
 * uploads, records, executes and waits for it. The caller repeats the call until it returns false.
 * Targets, renderer and workload are reused between steps, which works because each step finishes
 * on the GPU before the next begins.
 */
#include "prism/fbrender/ubershader_warm_up.h"

#include "prism/raster/raster_ubershader.h"
#include "prism/raster/specialized_shader_cache.h"
#include "prism/shaders/shader_library.h"

#include <vector>

namespace Prism {

namespace {

// Addresses the warm-up's own targets are keyed by; they are never the game's, as the
// targets live outside the game's stores.
constexpr uint32_t kColorAddress = 0x100000;
constexpr uint32_t kDepthAddress = 0x200000;

}  // namespace

// Only stores what it is given; GPU objects are made by the first drawNextStep that finds an
// ubershader.
UbershaderWarmUp::UbershaderWarmUp(CommandWorker* worker, const ShaderLibrary* library,
                                   SpecializedShaderCache* shaderCache, const rhi::RenderMultisampling& multisampling,
                                   bool usesHDR)
    : worker(worker), library(library), shaderCache(shaderCache), multisampling(multisampling), usesHDR(usesHDR) {}

// The order is spelled out so that it does not depend on how the members are declared: the
// renderer and the framebuffer objects go before the targets they were used with.
UbershaderWarmUp::~UbershaderWarmUp() {
    framebufferRenderer.reset();
    framebufferObjects.reset();
    drawDataThread.reset();
    color.reset();
    depth.reset();
}

void UbershaderWarmUp::plantStep(uint32_t otherModeL) {
    Workload& w = workload;
    // Uses nextStep before drawNextStep advances it, so the first step resets the workload with 1.
    w.reset(nextStep + 1);
    w.addFramebufferPair(kColorAddress, 0, 2, uint16_t(kTargetSize), kDepthAddress);
    FramebufferPair& pair = w.currentFramebufferPair();
    // Rectangle coordinates are in quarter pixels, hence the factor of 4; the same rectangle
    // serves as draw area, scissor and draw bounds.
    const FixedPointRect whole(0, 0, int32_t(kTargetSize * 4), int32_t(kTargetSize * 4));
    pair.drawColorArea = whole;
    Projection& projection = pair.projections[pair.addProjection(0, 4)];
    projection.scissorArea = whole;

    // The shade colour in both cycles, one-cycle mode.
    const uint32_t combineLow = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
    const uint32_t combineHigh = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (4u << 15) | (7u << 12) |
                                 (4u << 9) | (4u << 6) | (7u << 3) | 4u;
    ProjectionDrawCall entry;
    DrawCall& dc = entry.drawCall;
    dc.callIndex = 0;
    dc.triangleCount = 1;
    dc.rect = whole;
    dc.scissor = whole;
    dc.rectLeftOrigin = dc.rectRightOrigin = dc.scissorLeftOrigin = dc.scissorRightOrigin = 2048;
    // The other mode is the only draw state that differs between steps. It goes into both the draw
    // call and the shader description, which must agree.
    dc.otherModeL = otherModeL;
    entry.shaderDesc = {combineLow, combineHigh, otherModeL, 0, RenderFlags::smoothShading};
    entry.rawVertexStart = 0;
    projection.addDrawCall(entry);
    pair.drawCount++;
    // One description and one set of constants go with the single draw call, whose callIndex is 0.
    w.shaderDescriptions.push_back(entry.shaderDesc);
    w.drawConstants.emplace_back();
    // One triangle over a few pixels in the middle, at mid depth.
    const float corners[3][2] = {{4.0f, 4.0f}, {8.0f, 4.0f}, {4.0f, 8.0f}};
    for (const auto& c : corners) {
        w.rawPositions.insert(w.rawPositions.end(), {c[0], c[1], 0.5f, 1.0f});
        w.rawTexcoords.insert(w.rawTexcoords.end(), {0.0f, 0.0f});
        w.rawColors.insert(w.rawColors.end(), {1.0f, 1.0f, 1.0f, 1.0f});
    }
    w.faceIndices = {0, 0, 0};
    // Comes last, once every array of the step has been filled, so that the ranges cover all of
    // its data.
    w.updateUploadRanges();
}

bool UbershaderWarmUp::drawNextStep() {
    // False means that no step was drawn, either because the list is used up or because something
    // needed is absent. nextStep is left alone in both cases.
    if (nextStep >= kStepOtherModes.size() || shaderCache == nullptr || worker == nullptr || library == nullptr) {
        return false;
    }
    RasterUbershader* ubershader = shaderCache->getUbershader();
    if (ubershader == nullptr) {
        return false;
    }
    // Blocks until creation has finished, since the draw below is restricted to the ubershader.
    ubershader->waitForCreation();
    rhi::RenderDevice* device = worker->device;
    // The renderer pointer stands for the whole group: the upload thread, both targets and the
    // framebuffer cache are created along with it, once.
    if (framebufferRenderer == nullptr) {
        framebufferRenderer = std::make_unique<FramebufferRenderer>(worker, library);
        drawDataThread = std::make_unique<BufferUploadThread>(device);
        color = std::make_unique<RenderTarget>(kColorAddress, RenderTarget::kColorKind, multisampling, usesHDR);
        depth = std::make_unique<RenderTarget>(kDepthAddress, RenderTarget::kDepthKind, multisampling, usesHDR);
        color->setupColor(worker, kTargetSize, kTargetSize);
        depth->setupDepth(worker, kTargetSize, kTargetSize);
        framebufferObjects = std::make_unique<FramebufferObjectCache>(device);
    }
    // The keys repeat the address, size and kind the targets were created with, and are the same
    // in every step.
    FramebufferObjectKey key;
    key.color = RenderTargetKey(kColorAddress, kTargetSize, 2, RenderTarget::kColorKind);
    key.depth = RenderTargetKey(kDepthAddress, kTargetSize, 2, RenderTarget::kDepthKind);
    FramebufferObjectCache::Entry* fbo = framebufferObjects->get(key, color.get(), depth.get());

    plantStep(kStepOtherModes[nextStep]);
    nextStep++;

    FramebufferRenderer& renderer = *framebufferRenderer;
    workload.uploadDrawData(worker, drawDataThread.get());
    renderer.resetFrame(worker, false, 1.0f, multisampling);
    FramebufferRenderer::PassParameters p;
    p.worker = worker;
    p.framebufferObjects = fbo;
    p.workload = &workload;
    p.nativeWidth = kTargetSize;
    // Scaled and native sizes are equal, so the step runs at a resolution scale of 1.
    p.scaledWidth = kTargetSize;
    p.scaledHeight = kTargetSize;
    p.shaderCache = shaderCache;
    // Keeps the draw on the ubershader even if a specialized shader is available in the cache.
    p.ubershadersOnly = true;
    p.maxDrawCalls = 1;
    renderer.addFramebufferPair(p);
    worker->commandList->begin();
    // Cleared targets: every step draws its triangle (the depth test passes).
    color->clearColor(worker);
    depth->clearDepth(worker);
    renderer.endFrame(worker, &workload);
    std::vector<BufferUploadThread*> threads = {drawDataThread.get()};
    renderer.recordUploads(worker, threads, nullptr, nullptr, nullptr);
    renderer.recordFramebuffer(worker, 0);
    worker->commandList->end();
    // The upload threads must be done before the list is submitted, because the GPU work recorded
    // above depends on their data.
    renderer.waitForUploads();
    worker->execute();
    // Waiting here lets the next call overwrite the workload, and lets the destructor release the
    // objects, with no step still running.
    worker->wait();
    renderer.advanceFrameCounter();
    return true;
}

}  // namespace Prism
