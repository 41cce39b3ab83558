// The framebuffer renderer on planted workloads: the entries a pair becomes, the commands
// its passes record (on a logging command list), and one frame drawn on the software
// driver and read back.
#include "prism/fbrender/framebuffer_renderer.h"
#include "prism/fbrender/present_pass.h"
#include "prism/fbrender/ubershader_warm_up.h"

#include "prism/framebuffers/framebuffer_store.h"
#include "prism/raster/raster_ubershader.h"
#include "prism/raster/specialized_shader_cache.h"
#include "prism/targets/render_target.h"
#include "prism/textures/texture.h"
#include "prism/textures/texture_cache.h"
#include "testkit/call_log_command_list.h"
#include "testkit/shader_test_fixture.h"
#include "testkit/workload_planting.h"
#include "rhi/vulkan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Prism;
using Type = FramebufferRenderer::PassEntryType;

// A command list that also keeps the rectangle count of each clear.
struct ClearLogCommandList : prism_test::CallLogCommandList {
    std::vector<uint32_t> clearRectCounts;
    std::vector<rhi::RenderColor> clearColors;
    std::vector<float> clearDepths;
    void clearColor(uint32_t, rhi::RenderColor color, const rhi::RenderRect*, uint32_t count) override {
        calls.push_back("clearColor");
        clearRectCounts.push_back(count);
        clearColors.push_back(color);
    }
    void clearDepth(bool, bool, float depth, uint32_t, const rhi::RenderRect*, uint32_t count) override {
        calls.push_back("clearDepth");
        clearRectCounts.push_back(count);
        clearDepths.push_back(depth);
    }
    // Every texture barrier, in order.
    std::vector<rhi::RenderTextureBarrier> textureBarriers;
    void barriers(uint32_t stages, const rhi::RenderBufferBarrier* buffers, uint32_t bufferCount,
                  const rhi::RenderTextureBarrier* textures, uint32_t textureCount) override {
        CallLogCommandList::barriers(stages, buffers, bufferCount, textures, textureCount);
        textureBarriers.insert(textureBarriers.end(), textures, textures + textureCount);
    }
};

// Stand-ins for the raster pipelines and their layout on a logging command list.
struct FakePipeline : rhi::RenderPipeline {
    void setName(const std::string&) override {}
    rhi::RenderPipelineProgram getProgram(const std::string&) const override { return {}; }
};
struct FakePipelineLayout : rhi::RenderPipelineLayout {};

// A descriptor set that keeps the last texture written to each element, and how many writes.
struct TextureWriteLog : rhi::RenderDescriptorSet {
    struct Write {
        const rhi::RenderTexture* texture = nullptr;
        rhi::RenderTextureLayout layout = rhi::RenderTextureLayout::UNKNOWN;
        const rhi::RenderTextureView* view = nullptr;
    };
    std::map<uint32_t, Write> elements;
    size_t writes = 0;
    void setBuffer(uint32_t, const rhi::RenderBuffer*, uint64_t, const rhi::RenderBufferStructuredView*,
                   const rhi::RenderBufferFormattedView*) override {}
    void setTexture(uint32_t index, const rhi::RenderTexture* texture, rhi::RenderTextureLayout layout,
                    const rhi::RenderTextureView* view) override {
        elements[index] = {texture, layout, view};
        writes++;
    }
    void setSampler(uint32_t, const rhi::RenderSampler*) override {}
    void setAccelerationStructure(uint32_t, const rhi::RenderAccelerationStructure*) override {}
};

size_t countOf(const std::vector<std::string>& calls, const std::string& name) {
    return size_t(std::count(calls.begin(), calls.end(), name));
}

class FramebufferRendererTest : public prism_test::ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        library = makeLibrary(false, 1);
        worker = std::make_unique<CommandWorker>(device.get(), "Framebuffer renderer test",
                                                 rhi::RenderCommandListType::DIRECT);
        renderer = std::make_unique<FramebufferRenderer>(worker.get(), library.get());
        colorTarget = std::make_unique<RenderTarget>(0x100000, RenderTarget::kColorKind, rhi::RenderMultisampling(),
                                                     false);
        depthTarget = std::make_unique<RenderTarget>(0x200000, RenderTarget::kDepthKind, rhi::RenderMultisampling(),
                                                     false);
        colorTarget->setupColor(worker.get(), kTargetSize, kTargetSize);
        depthTarget->setupDepth(worker.get(), kTargetSize, kTargetSize);
        fboCache = std::make_unique<FramebufferObjectCache>(device.get());
        FramebufferObjectKey key;
        key.color = RenderTargetKey(0x100000, kTargetSize, 2, RenderTarget::kColorKind);
        key.depth = RenderTargetKey(0x200000, kTargetSize, 2, RenderTarget::kDepthKind);
        fbo = fboCache->get(key, colorTarget.get(), depthTarget.get());
        FramebufferObjectKey depthOnlyKey;
        depthOnlyKey.depth = key.depth;
        depthOnlyKey.tag = 1;
        depthOnlyFbo = fboCache->get(depthOnlyKey, nullptr, depthTarget.get());
        workload = std::make_unique<Workload>();
        prism_test::plantFrame(*workload);
    }

    void TearDown() override {
        if (device) {
            device->fn.vkDeviceWaitIdle(device->vk);
        }
        renderer.reset();
        shaderCache.reset();
        workload.reset();
        fboCache.reset();
        colorTarget.reset();
        depthTarget.reset();
        worker.reset();
        library.reset();
        ShaderLibraryTest::TearDown();
    }

    // A 16:9 target at three times the game's height: 1280 x 720 for a 320 x 240 picture.
    FramebufferRenderer::PassParameters wideParameters(uint32_t maxDrawCalls = 0xFFFF) {
        FramebufferRenderer::PassParameters p;
        p.worker = worker.get();
        p.framebufferObjects = fbo;
        p.workload = workload.get();
        p.pairIndex = workload->currentFramebufferPairIndex();
        p.nativeWidth = 320;
        p.scaledWidth = 1280;
        p.scaledHeight = 720;
        p.shaderCache = shaderCache.get();
        p.resolutionScale[0] = 4.0f;
        p.resolutionScale[1] = 3.0f;
        p.gameAspectRatio = 4.0f / 3.0f;
        p.targetAspectRatio = 16.0f / 9.0f;
        p.extendedAspectPercentage = 1.0f;
        p.maxDrawCalls = maxDrawCalls;
        return p;
    }

    void startFrame() { renderer->resetFrame(worker.get(), false, 1.0f, rhi::RenderMultisampling()); }

    // A draw of the last projection with a scissor over the whole picture.
    ProjectionDrawCall& draw(uint32_t callIndex, uint32_t triangles = 1) {
        ProjectionDrawCall& call = prism_test::addDraw(*workload, 0, 0);
        call.drawCall.callIndex = callIndex;
        call.drawCall.triangleCount = triangles;
        call.drawCall.scissor = FixedPointRect(0, 0, 1280, 960);
        call.drawCall.scissorLeftOrigin = 2048;
        call.drawCall.scissorRightOrigin = 2048;
        call.drawCall.rectLeftOrigin = 2048;
        call.drawCall.rectRightOrigin = 2048;
        return call;
    }

    ProjectionDrawCall& fill(uint32_t callIndex, FixedPointRect rect, uint32_t fillColor) {
        ProjectionDrawCall& call = draw(callIndex);
        call.drawCall.otherModeH = 3u << 20;
        call.drawCall.rect = rect;
        call.drawCall.fillColor = fillColor;
        return call;
    }

    // The world viewport of the workload's first view-projection: 320 x 240 at the usual clip
    // ratios, with `origin`.
    void setWorldViewport(uint16_t origin) {
        workload->viewports[0] = RSPViewport{{160.0f, 120.0f, 1.0f}, {160.0f, 120.0f, 0.0f}};
        workload->viewportClipRatios[0] = {1, 1, -1, -1};
        workload->viewportOrigins[0] = origin;
    }

    // Replaces the worker's list with a logging one; draws and noise without a pipeline get
    // a stand-in, so that they are recorded.
    ClearLogCommandList* logCommands() {
        if (renderer->rasterPipelineLayout == nullptr) {
            renderer->rasterPipelineLayout = &fakeLayout;
        }
        for (const rhi::RenderPipeline** noise : {&renderer->ditherNoiseAddPipeline, &renderer->ditherNoiseSubPipeline,
                                                   &renderer->ditherNoiseSubOnlyPipeline}) {
            if (*noise == nullptr) {
                *noise = &fakePipeline;
            }
        }
        for (FramebufferRenderer::PassEntry& e : renderer->entries) {
            const bool isDraw = e.type == Type::RasterDraw || e.type == Type::ScreenDraw || e.type == Type::RectDraw;
            if (isDraw && e.draw.pipeline == nullptr) {
                e.draw.pipeline = &fakePipeline;
            }
        }
        auto log = std::make_unique<ClearLogCommandList>();
        ClearLogCommandList* raw = log.get();
        worker->commandList = std::move(log);
        return raw;
    }

    // The planted quad: a fill to green (RGBA5551), then two triangles from (4, 4) to
    // (12, 12) in the primitive colour, drawn with the ubershader onto the 16 x 16 target.
    void plantQuadWorkload(uint32_t compileThreads = 0) {
        shaderCache = std::make_unique<SpecializedShaderCache>(compileThreads, 1);
        shaderCache->setupUbershader(device.get(), rhi::RenderShaderFormat::SPIRV, *library, Multisampling());
        shaderCache->getUbershader()->waitForPipelines();

        FramebufferPair& pair = prism_test::addPair(*workload);
        pair.drawColorArea = FixedPointRect(0, 0, 64, 64);
        prism_test::addProjection(*workload, 4, 0, FixedPointRect(0, 0, 64, 64));
        ProjectionDrawCall& clear = fill(0, FixedPointRect(0, 0, 64, 64), 0x07C1);
        clear.drawCall.scissor = FixedPointRect(0, 0, 64, 64);
        ProjectionDrawCall& quad = draw(1, 2);
        quad.drawCall.scissor = FixedPointRect(0, 0, 64, 64);
        quad.rawVertexStart = 0;
        // Colour and alpha: (0 - 0) x 0 + primitive, in both cycles; one-cycle mode.
        const uint32_t ccL = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
        const uint32_t ccH = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (3u << 15) | (7u << 12) |
                             (3u << 9) | (3u << 6) | (7u << 3) | 3u;
        quad.shaderDesc = {ccL, ccH, 0, 0, RenderFlags::smoothShading};
        workload->shaderDescriptions = {clear.shaderDesc, quad.shaderDesc};
        workload->drawConstants.resize(2);
        workload->drawConstants[1].primColor[0] = 1.0f;
        workload->drawConstants[1].primColor[3] = 1.0f;
        const float corners[6][2] = {{4, 4}, {12, 4}, {4, 12}, {12, 4}, {12, 12}, {4, 12}};
        for (const auto& c : corners) {
            workload->rawPositions.insert(workload->rawPositions.end(), {c[0], c[1], 0.5f, 1.0f});
            workload->rawTexcoords.insert(workload->rawTexcoords.end(), {0.0f, 0.0f});
            workload->rawColors.insert(workload->rawColors.end(), {1.0f, 1.0f, 1.0f, 1.0f});
        }
        workload->rdpTiles.resize(1);
        workload->gpuTiles.resize(1);
        workload->drawCallTiles.resize(1);
        workload->faceIndices = {0, 0, 0};
        workload->updateUploadRanges();
        workload->growOutputBuffers(device.get());
    }

    // One frame of the planted workload in a workload's calling order, executed and waited
    // for; the texture-cache state is the one the test left in the renderer.
    void renderPlantedFrame(bool ubershadersOnly = true) {
        BufferUploadThread drawDataThread(device.get());
        workload->uploadDrawData(worker.get(), &drawDataThread);
        std::vector<BufferUploadThread::Upload> tileUploads(1);
        tileUploads[0].data = workload->gpuTiles.data();
        tileUploads[0].end = workload->gpuTiles.size();
        tileUploads[0].stride = sizeof(interop::GPUTile);
        tileUploads[0].bufferFlags = rhi::RenderBufferFlag::STORAGE;
        tileUploads[0].pair = &workload->buffers[Workload::kGPUTiles];
        BufferUploadThread tileThread(device.get());
        tileThread.submit(worker.get(), tileUploads);

        startFrame();
        FramebufferRenderer::PassParameters p = wideParameters();
        p.nativeWidth = kTargetSize;
        p.scaledWidth = kTargetSize;
        p.scaledHeight = kTargetSize;
        p.resolutionScale[0] = p.resolutionScale[1] = 1.0f;
        p.targetAspectRatio = p.gameAspectRatio;
        p.ubershadersOnly = ubershadersOnly;
        renderer->addFramebufferPair(p);

        worker->commandList->begin();
        renderer->endFrame(worker.get(), workload.get());
        std::vector<BufferUploadThread*> threads = {&drawDataThread, &tileThread};
        renderer->recordUploads(worker.get(), threads, nullptr, nullptr, nullptr);
        EXPECT_TRUE(threads.empty());
        renderer->recordFramebuffer(worker.get(), 0);
        worker->commandList->end();
        renderer->waitForUploads();
        worker->execute();
        worker->wait();
        renderer->advanceFrameCounter();
    }

    static constexpr uint32_t kTargetSize = 16;
    FakePipeline fakePipeline;
    FakePipelineLayout fakeLayout;
    std::unique_ptr<ShaderLibrary> library;
    std::unique_ptr<CommandWorker> worker;
    std::unique_ptr<SpecializedShaderCache> shaderCache;
    std::unique_ptr<FramebufferRenderer> renderer;
    std::unique_ptr<RenderTarget> colorTarget, depthTarget;
    std::unique_ptr<FramebufferObjectCache> fboCache;
    FramebufferObjectCache::Entry* fbo = nullptr;
    FramebufferObjectCache::Entry* depthOnlyFbo = nullptr;
    std::unique_ptr<Workload> workload;
};

// ---------------------------------------------------------------------------------------
// Pass building.

TEST_F(FramebufferRendererTest, NoDrawCallsAllowedStillWritesThePass) {
    prism_test::addPair(*workload);
    prism_test::addProjection(*workload, 4, 0);
    draw(0);
    startFrame();
    renderer->addFramebufferPair(wideParameters(0));
    ASSERT_EQ(renderer->passCount, 1u);
    ASSERT_EQ(renderer->passes.size(), 1u);
    const FramebufferRenderer::Pass& pass = renderer->passes[0];
    EXPECT_TRUE(pass.groups.empty());
    EXPECT_TRUE(pass.groupOrder.empty());
    EXPECT_TRUE(renderer->entries.empty());
    EXPECT_TRUE(renderer->renderIndices.empty());
    EXPECT_FLOAT_EQ(pass.viewport.width, 1280.0f);
    EXPECT_FLOAT_EQ(pass.viewport.height, 720.0f);
    const auto* params = static_cast<const interop::FramebufferParams*>(pass.framebufferParamsBuffer->map());
    ASSERT_NE(params, nullptr);
    EXPECT_FLOAT_EQ(params->resolution[0], 320.0f);
    EXPECT_FLOAT_EQ(params->resolution[1], 240.0f);
    EXPECT_FLOAT_EQ(params->resolutionScale[0], 4.0f);
    EXPECT_FLOAT_EQ(params->resolutionScale[1], 3.0f);
    pass.framebufferParamsBuffer->unmap();

    // The next frame reuses the record.
    const rhi::RenderBuffer* buffer = pass.framebufferParamsBuffer.get();
    startFrame();
    renderer->addFramebufferPair(wideParameters(0));
    EXPECT_EQ(renderer->passes.size(), 1u);
    EXPECT_EQ(renderer->passes[0].framebufferParamsBuffer.get(), buffer);
}

// Wider than tall is measured in whole pixels, each edge rounded up: a view from x = 1/4 to
// 240 1/4 pixels is 240 wide (1 to 241) over 240 rows, so squeezed; one to 241 pixels is
// stretched. The pair's drawn area lies within both.
TEST_F(FramebufferRendererTest, WiderThanTallCountsWholePixelsFromEachEdgeRoundedUp) {
    struct Case {
        int32_t left, right;  // quarter pixels
        float screenScaleX;
    };
    const Case cases[] = {{1, 961, 0.75f}, {0, 964, 1.0f}, {1, 965, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        SCOPED_TRACE(c.right);
        prism_test::plantFrame(*workload);
        setWorldViewport(2048);
        prism_test::addPair(*workload).drawColorArea = FixedPointRect(4, 0, 960, 960);
        const FixedPointRect scissor(c.left, 0, c.right, 960);
        prism_test::addProjection(*workload, 1, 0, scissor);
        draw(0).drawCall.scissor = scissor;
        startFrame();
        renderer->addFramebufferPair(wideParameters());
        ASSERT_EQ(renderer->entries.size(), 1u);
        EXPECT_FLOAT_EQ(renderer->entries[0].screenScale[0], c.screenScaleX);
    }
}

TEST_F(FramebufferRendererTest, FullWidthWorldViewStretchedNarrowerOneSqueezed) {
    struct Case {
        int32_t scissorLeft;  // quarter pixels
        uint16_t origin;
        float percentage;
        float screenScaleX;
        float offsetX;
        ScaledRect scissor;
    };
    const float pixel = 1.0f / 1280.0f;
    const Case cases[] = {
        // Wider than tall, covering the pair, no origin: stretched over the wide target.
        {0, 2048, 1.0f, 1.0f, pixel, {0, 0, 1280, 720}},
        // A quarter pixel narrower: squeezed to the picture's aspect and centred.
        {1, 2048, 1.0f, 0.75f, pixel, {163, 0, 1120, 720}},
        // A right-edge origin moves the view by all of the extra width (160 pixels of 640);
        // its clamp edges (320 and 1280) drop their remainders against the vertical scale.
        {0, 1024, 1.0f, 0.75f, 0.25f + pixel, {318, 0, 1120, 720}},
        // With a percentage of 0 the view stays centred; the clamp still drops 1120 mod 3.
        {0, 1024, 0.0f, 0.75f, pixel, {160, 0, 1119, 720}},
    };
    for (const Case& c : cases) {
        prism_test::plantFrame(*workload);
        setWorldViewport(c.origin);
        prism_test::addPair(*workload);
        prism_test::addProjection(*workload, 1, 0, FixedPointRect(c.scissorLeft, 0, 1280, 960));
        draw(0).drawCall.scissor = FixedPointRect(c.scissorLeft, 0, 1280, 960);
        startFrame();
        FramebufferRenderer::PassParameters p = wideParameters();
        p.extendedAspectPercentage = c.percentage;
        renderer->addFramebufferPair(p);
        ASSERT_EQ(renderer->entries.size(), 1u);
        const FramebufferRenderer::PassEntry& e = renderer->entries[0];
        EXPECT_EQ(e.type, Type::RasterDraw);
        EXPECT_FLOAT_EQ(e.screenScale[0], c.screenScaleX) << c.scissorLeft << " " << c.origin;
        EXPECT_FLOAT_EQ(e.screenScale[1], 1.0f);
        EXPECT_NEAR(e.screenOffset[0], c.offsetX, 1e-6f) << c.scissorLeft << " " << c.origin;
        EXPECT_NEAR(e.screenOffset[1], -1.0f / 720.0f, 1e-7f);
        EXPECT_EQ(e.scissor, c.scissor) << c.scissorLeft << " " << c.origin << ": " << e.scissor.left << ","
                                        << e.scissor.top << "," << e.scissor.right << "," << e.scissor.bottom;
    }
}

TEST_F(FramebufferRendererTest, FillsBecomeClears) {
    struct Case {
        FixedPointRect rect;
        uint32_t fillColor;
        uint32_t highlight;
        bool depthOnly;
        uint8_t colorSiz;
        float color[4];
        ScaledRect rectangle;
        bool noFramebuffers = false;
    };
    const FixedPointRect whole(0, 0, 1280, 960);
    const Case cases[] = {
        // Covering the drawn area: stretched, RGBA5551 red.
        {whole, 0xF801, 0, false, 2, {1, 0, 0, 1}, {0, 0, 1280, 720}},
        // Starting a quarter pixel right of it: narrowed to the picture's aspect.
        {FixedPointRect(1, 0, 1280, 960), 0xF801, 0, false, 2, {1, 0, 0, 1}, {163, 0, 1120, 720}},
        // A 32-bit image: RGBA8.
        {whole, 0x336699FF, 0, false, 3, {0.2f, 0.4f, 0.6f, 1.0f}, {0, 0, 1280, 720}},
        // A highlighted fill takes the highlight colour whatever the fill colour.
        {whole, 0xF801, 0x00FF00FF, false, 2, {0, 1, 0, 1}, {0, 0, 1280, 720}},
        // A depth-only pass decodes N64 depth: 0xFFFC is the far plane, 0 the near one.
        {whole, 0xFFFC, 0, true, 2, {1, 0, 0, 0}, {0, 0, 1280, 720}},
        {whole, 0x0000, 0, true, 2, {0, 0, 0, 0}, {0, 0, 1280, 720}},
        // A pass without framebuffers has no colour target either.
        {whole, 0xFFFC, 0, true, 2, {1, 0, 0, 0}, {0, 0, 1280, 720}, true},
    };
    for (const Case& c : cases) {
        prism_test::plantFrame(*workload);
        prism_test::addPair(*workload).colorSiz = c.colorSiz;
        prism_test::addProjection(*workload, 3, 0);
        fill(0, c.rect, c.fillColor);
        const std::vector<uint32_t> highlights = {c.highlight};
        startFrame();
        FramebufferRenderer::PassParameters p = wideParameters();
        p.highlightColors = &highlights;
        p.framebufferObjects = c.noFramebuffers ? nullptr : c.depthOnly ? depthOnlyFbo : fbo;
        renderer->addFramebufferPair(p);
        ASSERT_EQ(renderer->entries.size(), 1u);
        const FramebufferRenderer::PassEntry& e = renderer->entries[0];
        ASSERT_EQ(e.type, Type::Clear);
        const size_t channels = c.depthOnly ? 1 : 4;
        for (size_t i = 0; i < channels; i++) {
            EXPECT_NEAR(e.clear.color[i], c.color[i], 1e-6f) << std::hex << c.fillColor << " channel " << i;
        }
        const ScaledRect r{e.clear.left, e.clear.top, e.clear.right, e.clear.bottom};
        EXPECT_EQ(r, c.rectangle) << std::hex << c.fillColor << std::dec << ": " << r.left << "," << r.right;
        EXPECT_EQ(renderer->renderIndices[0].highlightColor, c.highlight);
    }
    // Only the cycle type (other mode bits 20-21) makes a fill: every other bit set changes
    // nothing, and the copy or 2-cycle types with them are no fill.
    for (const auto& [otherModeH, clears] :
         {std::pair{0xFFFFFFFFu, true}, std::pair{0xFFEFFFFFu, false}, std::pair{0xFFDFFFFFu, false}}) {
        SCOPED_TRACE(otherModeH);
        prism_test::plantFrame(*workload);
        prism_test::addPair(*workload).colorSiz = 2;
        prism_test::addProjection(*workload, 3, 0);
        fill(0, whole, 0xF801).drawCall.otherModeH = otherModeH;
        startFrame();
        FramebufferRenderer::PassParameters p = wideParameters();
        p.framebufferObjects = fbo;
        renderer->addFramebufferPair(p);
        ASSERT_EQ(renderer->entries.size(), 1u);
        EXPECT_EQ(renderer->entries[0].type == Type::Clear, clears);
    }
}

// The highlight list covers the calls up to its length: the last it covers takes its
// colour, the next none (its own fill colour), even when the list's storage runs further.
TEST_F(FramebufferRendererTest, HighlightColoursReachOnlyTheCallsTheListCovers) {
    const FixedPointRect whole(0, 0, 1280, 960);
    prism_test::plantFrame(*workload);
    prism_test::addPair(*workload).colorSiz = 2;
    prism_test::addProjection(*workload, 3, 0);
    fill(1, whole, 0xF801);  // red
    fill(2, whole, 0x07C1);  // green
    std::vector<uint32_t> highlights = {0x11111111, 0x0000FFFF, 0xFF0000FF};
    highlights.resize(2);  // the third stays in the storage, outside the list
    startFrame();
    FramebufferRenderer::PassParameters p = wideParameters();
    p.highlightColors = &highlights;
    renderer->addFramebufferPair(p);
    ASSERT_EQ(renderer->entries.size(), 2u);
    ASSERT_EQ(renderer->renderIndices.size(), 2u);
    EXPECT_EQ(renderer->renderIndices[0].highlightColor, 0x0000FFFFu);
    EXPECT_EQ(renderer->renderIndices[1].highlightColor, 0u);
    const float blue[4] = {0, 0, 1, 1};
    const float green[4] = {0, 1, 0, 1};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_NEAR(renderer->entries[0].clear.color[i], blue[i], 1e-6f) << i;
        EXPECT_NEAR(renderer->entries[1].clear.color[i], green[i], 1e-6f) << i;
    }
}

TEST_F(FramebufferRendererTest, ScissorSidesAndFullWidth) {
    struct Case {
        uint8_t widened;
        int8_t side;
        int32_t left, right;
    };
    // Scissor from 100 to 200 pixels, narrowed around the centre: 460 to 760 of 1280.
    const Case cases[] = {{0, -1, 0, 460}, {0, 0, 460, 760}, {0, 1, 760, 1280}, {1, 0, 0, 1280}, {1, 1, 0, 1280}};
    for (const Case& c : cases) {
        prism_test::plantFrame(*workload);
        prism_test::addPair(*workload);
        prism_test::addProjection(*workload, 4, 0);
        ProjectionDrawCall& call = draw(0);
        call.drawCall.scissor = FixedPointRect(400, 40, 800, 960);
        call.drawCall.widened = c.widened;
        call.drawCall.screenCopy = c.side;
        startFrame();
        renderer->addFramebufferPair(wideParameters());
        ASSERT_EQ(renderer->entries.size(), 1u);
        const FramebufferRenderer::PassEntry& e = renderer->entries[0];
        EXPECT_EQ(e.type, Type::ScreenDraw);
        EXPECT_EQ(e.scissor, (ScaledRect{c.left, 30, c.right, 720})) << int(c.widened) << " " << int(c.side);
        EXPECT_FLOAT_EQ(e.screenScale[0], 1.0f);
        EXPECT_FLOAT_EQ(e.screenOffset[0], 1.0f / 1280.0f);
    }
}

TEST_F(FramebufferRendererTest, RectanglesKeepOrStretchTheirAspect) {
    struct Case {
        uint8_t aspectMode;
        bool tileCopy;
        FixedPointRect rect;
        float left, right;  // scaled pixels
        uint16_t origin = 2048;  // of both edges
        float misalignment = 0.0f;
        int32_t rightOrigin = -1;  // the right edge's, when it differs
    };
    const FixedPointRect box(400, 400, 800, 800);  // 100..200 x 100..200
    const Case cases[] = {
        {0, false, box, 460, 760},  // automatic: kept (narrowed around the centre)
        {0, true, box, 400, 800},   // automatic, sampling a tile copy: stretched
        {2, true, box, 460, 760},   // on: kept
        {1, false, box, 400, 800},  // off: stretched
        {0, false, FixedPointRect(0, 0, 1280, 960), 0, 1280},  // full screen: stretched
        // Full width with an edge tied to a side, or a quarter pixel short of either side: kept.
        {0, false, FixedPointRect(0, 0, 1280, 960), 160, 960, 2048, 0.0f, 0},
        {0, false, FixedPointRect(0, 0, 1280, 960), 0, 1120, 0, 0.0f, 2048},
        {0, false, FixedPointRect(4, 0, 1280, 960), 163, 1120},
        {0, false, FixedPointRect(0, 0, 1276, 960), 160, 1117},
        // Edges tied to the left: kept, narrowed towards the left edge and moved left by the
        // misalignment (300, 600); stretched, snapped down to whole rows (400 - 1, 800 - 2)
        // and not moved.
        {2, false, box, 298, 598, 0, 2.0f},
        {1, false, box, 399, 798, 0, 2.0f},
    };
    for (const Case& c : cases) {
        prism_test::plantFrame(*workload);
        prism_test::addPair(*workload);
        DrawCallTile tile;
        tile.usesTileCopy = c.tileCopy ? 1 : 0;
        workload->drawCallTiles.push_back(tile);
        prism_test::addProjection(*workload, 3, 0);
        ProjectionDrawCall& call = draw(0);
        call.drawCall.rect = c.rect;
        call.drawCall.extendedRectMode = c.aspectMode;
        call.drawCall.rectLeftOrigin = call.drawCall.rectRightOrigin = c.origin;
        if (c.rightOrigin >= 0) {
            call.drawCall.rectRightOrigin = uint16_t(c.rightOrigin);
        }
        call.drawCall.tileStart = uint32_t(workload->drawCallTiles.size() - 1);
        call.drawCall.tileCount = 1;
        call.rawVertexStart = 12;
        startFrame();
        FramebufferRenderer::PassParameters p = wideParameters();
        p.horizontalMisalignment = c.misalignment;
        renderer->addFramebufferPair(p);
        ASSERT_EQ(renderer->entries.size(), 1u);
        const FramebufferRenderer::PassEntry& e = renderer->entries[0];
        EXPECT_EQ(e.type, Type::RectDraw);
        EXPECT_EQ(e.first, 12u);
        const float top = float(c.rect.top(true)) * 3.0f, bottom = float(c.rect.bottom(true)) * 3.0f;
        EXPECT_FLOAT_EQ(e.screenScale[0], (c.right - c.left) / 1280.0f) << int(c.aspectMode) << " " << c.tileCopy;
        EXPECT_FLOAT_EQ(e.screenScale[1], (bottom - top) / 720.0f);
        EXPECT_NEAR(e.screenOffset[0], ((c.right - c.left) / 2 + c.left - 640.0f) / 640.0f + 1.0f / 1280.0f, 1e-6f);
        EXPECT_NEAR(e.screenOffset[1], (360.0f - ((bottom - top) / 2 + top)) / 360.0f - 1.0f / 720.0f, 1e-6f);
    }
    // The last rectangle's draw pushes its index, scale and offset, each axis its own.
    const FramebufferRenderer::PassEntry e = renderer->entries[0];
    ASSERT_NE(e.screenOffset[0], e.screenOffset[1]);
    ASSERT_NE(e.screenScale[0], e.screenScale[1]);
    ClearLogCommandList* log = logCommands();
    renderer->recordFramebuffer(worker.get(), 0);
    ASSERT_EQ(log->graphicsPushes.size(), 1u);
    const prism_test::CallLogCommandList::PushConstants& push = log->graphicsPushes[0];
    EXPECT_EQ(push.rangeIndex, 0u);
    EXPECT_EQ(push.offset, 0u);
    ASSERT_EQ(push.size, 32u);
    uint32_t index = 99;
    float scale[2], offset[2];
    std::memcpy(&index, push.bytes.data(), 4);
    std::memcpy(scale, push.bytes.data() + 16, 8);
    std::memcpy(offset, push.bytes.data() + 24, 8);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(scale[0], e.screenScale[0]);
    EXPECT_EQ(scale[1], e.screenScale[1]);
    EXPECT_EQ(offset[0], e.screenOffset[0]);
    EXPECT_EQ(offset[1], e.screenOffset[1]);
}

TEST_F(FramebufferRendererTest, VertexDepthTestCollectsTheDrawsUntilItsEnd) {
    setWorldViewport(2048);
    prism_test::addPair(*workload);
    prism_test::addProjection(*workload, 1, 0);
    ProjectionDrawCall& begin = draw(0);
    begin.drawCall.vertexTestZMode = 1;
    begin.drawCall.vertexTestZIndex = 7;
    begin.faceStart = 30;
    draw(1, 2).faceStart = 33;
    draw(2, 1).faceStart = 39;
    draw(3).drawCall.vertexTestZMode = 2;
    draw(4, 1).faceStart = 99;
    startFrame();
    renderer->addFramebufferPair(wideParameters());
    const auto& e = renderer->entries;
    ASSERT_EQ(e.size(), 5u);
    ASSERT_EQ(e[0].type, Type::VertexTestZ);
    EXPECT_EQ(e[0].testZ.vertexIndex, 7u);
    EXPECT_EQ(e[0].testZ.srcIndexStart, 33u);
    EXPECT_EQ(e[0].testZ.dstIndexStart, 0u);
    EXPECT_EQ(e[0].testZ.indexCount, 9u);
    EXPECT_FLOAT_EQ(e[0].testZ.resolutionScale[0], 4.0f);
    EXPECT_EQ(e[1].type, Type::RasterDraw);
    EXPECT_EQ(e[1].first, 0u);
    EXPECT_EQ(e[1].drawFlags & FramebufferRenderer::kDrawFromTestZ, FramebufferRenderer::kDrawFromTestZ);
    EXPECT_EQ(e[2].first, 6u);
    EXPECT_EQ(e[2].drawFlags & FramebufferRenderer::kDrawFromTestZ, FramebufferRenderer::kDrawFromTestZ);
    EXPECT_EQ(e[3].type, Type::None);
    EXPECT_EQ(e[4].first, 99u);
    EXPECT_EQ(e[4].drawFlags & FramebufferRenderer::kDrawFromTestZ, 0);
    EXPECT_EQ(renderer->renderIndices.size(), 5u);
    EXPECT_EQ(renderer->renderIndices[2].faceIndicesStart, 39u);
    EXPECT_EQ(renderer->renderIndices[4].instanceIndex, 4u);
}

TEST_F(FramebufferRendererTest, DrawLimitAndNullScissorProjections) {
    prism_test::addPair(*workload);
    FixedPointRect null;
    null.reset();
    prism_test::addProjection(*workload, 4, 0, null);
    draw(0);
    draw(1);
    prism_test::addProjection(*workload, 4, 0);
    draw(2);
    draw(3);
    draw(4);
    startFrame();
    renderer->addFramebufferPair(wideParameters(2));
    ASSERT_EQ(renderer->renderIndices.size(), 2u);
    EXPECT_EQ(renderer->renderIndices[0].instanceIndex, 2u);
    EXPECT_EQ(renderer->renderIndices[1].instanceIndex, 3u);
    ASSERT_EQ(renderer->passes[0].groups.size(), 1u);
    EXPECT_EQ(renderer->passes[0].groups[0], (std::vector<uint32_t>{0, 1}));
}

TEST_F(FramebufferRendererTest, DrawsOfUnknownProjectionTypesRecordNothing) {
    prism_test::addPair(*workload);
    prism_test::addProjection(*workload, 0, 0);
    draw(0);
    fill(1, FixedPointRect(0, 0, 1280, 960), 0xF801);  // a fill is still a clear
    startFrame();
    renderer->addFramebufferPair(wideParameters());
    ASSERT_EQ(renderer->entries.size(), 2u);
    EXPECT_EQ(renderer->entries[0].type, Type::None);
    EXPECT_EQ(renderer->entries[1].type, Type::Clear);
    EXPECT_EQ(renderer->renderIndices.size(), 2u);
    ClearLogCommandList* log = logCommands();
    renderer->recordFramebuffer(worker.get(), 0);
    EXPECT_EQ(countOf(log->calls, "drawInstanced") + countOf(log->calls, "drawIndexedInstanced"), 0u);
    EXPECT_EQ(countOf(log->calls, "clearColor"), 1u);
}

// ---------------------------------------------------------------------------------------
// Recording.

TEST_F(FramebufferRendererTest, FrameWithoutPairsUploadsOnlyTheFrameConstants) {
    ClearLogCommandList* log = logCommands();
    startFrame();
    renderer->endFrame(worker.get(), workload.get());
    std::vector<BufferUploadThread*> none;
    renderer->recordUploads(worker.get(), none, nullptr, nullptr, nullptr);
    renderer->waitForUploads();
    // The empty render-index list is skipped: only the frame constants are copied.
    ASSERT_EQ(log->copies.size(), 1u);
    EXPECT_EQ(log->copies[0].size, sizeof(interop::FrameParams));
    EXPECT_EQ(log->copies[0].destination, renderer->frameParamsBuffers.gpuBuffer.get());
    EXPECT_EQ(countOf(log->calls, "drawInstanced") + countOf(log->calls, "drawIndexedInstanced"), 0u);
    EXPECT_EQ(countOf(log->calls, "setFramebuffer"), 0u);
    const auto* constants =
        static_cast<const interop::FrameParams*>(renderer->frameParamsBuffers.uploadBuffer->map());
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(constants->frameCount, 0u);
    EXPECT_FLOAT_EQ(constants->ditherNoiseStrength, 1.0f);
    renderer->frameParamsBuffers.uploadBuffer->unmap();
    // The first frame moves the dummy targets and the empty textures to the layouts they are
    // read in, each once; the next frame does not again.
    const std::vector<std::pair<const rhi::RenderTexture*, rhi::RenderTextureLayout>> expected = {
        {renderer->dummyColorTexture.get(), rhi::RenderTextureLayout::SHADER_READ},
        {renderer->dummyDepthTexture.get(), rhi::RenderTextureLayout::DEPTH_READ},
        {renderer->emptyImageTexture.get(), rhi::RenderTextureLayout::SHADER_READ},
        {renderer->emptyTMEMTexture.get(), rhi::RenderTextureLayout::SHADER_READ}};
    ASSERT_EQ(log->textureBarriers.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        ASSERT_NE(expected[i].first, nullptr) << i;
        EXPECT_EQ(log->textureBarriers[i].texture, expected[i].first) << i;
        EXPECT_EQ(log->textureBarriers[i].layout, expected[i].second) << i;
    }
    log->textureBarriers.clear();
    startFrame();
    renderer->endFrame(worker.get(), workload.get());
    std::vector<BufferUploadThread*> again;
    renderer->recordUploads(worker.get(), again, nullptr, nullptr, nullptr);
    renderer->waitForUploads();
    EXPECT_TRUE(log->textureBarriers.empty());
}

TEST_F(FramebufferRendererTest, IndexBufferRebindsWhenTheTestChoiceChanges) {
    setWorldViewport(2048);
    prism_test::addPair(*workload);
    prism_test::addProjection(*workload, 1, 0);
    draw(0);
    draw(1);
    draw(2);
    startFrame();
    renderer->addFramebufferPair(wideParameters());
    ASSERT_EQ(renderer->entries.size(), 3u);
    renderer->entries[1].drawFlags |= FramebufferRenderer::kDrawFromTestZ;
    ClearLogCommandList* log = logCommands();
    renderer->recordFramebuffer(worker.get(), 0);
    EXPECT_EQ(countOf(log->calls, "drawIndexedInstanced"), 3u);
    EXPECT_EQ(countOf(log->calls, "setIndexBuffer"), 3u);
    EXPECT_EQ(countOf(log->calls, "setVertexBuffers"), 3u);
    // The same scissor is set once.
    EXPECT_EQ(countOf(log->calls, "setScissors"), 1u);
}

TEST_F(FramebufferRendererTest, WholeTargetClearsWithoutRectangle) {
    prism_test::addPair(*workload);
    prism_test::addProjection(*workload, 3, 0);
    fill(0, FixedPointRect(0, 0, 64, 64), 0xF801);
    fill(1, FixedPointRect(0, 0, 60, 64), 0xF801);
    startFrame();
    FramebufferRenderer::PassParameters p = wideParameters();
    p.nativeWidth = kTargetSize;
    p.scaledWidth = kTargetSize;
    p.scaledHeight = kTargetSize;
    p.resolutionScale[0] = p.resolutionScale[1] = 1.0f;
    workload->currentFramebufferPair().drawColorArea = FixedPointRect(0, 0, 64, 64);
    for (FramebufferObjectCache::Entry* target : {fbo, depthOnlyFbo}) {
        startFrame();
        p.framebufferObjects = target;
        renderer->addFramebufferPair(p);
        ClearLogCommandList* log = logCommands();
        renderer->recordFramebuffer(worker.get(), 0);
        EXPECT_EQ(log->clearRectCounts, (std::vector<uint32_t>{0, 1})) << (target == fbo ? "colour" : "depth");
        EXPECT_EQ(countOf(log->calls, target == fbo ? "clearColor" : "clearDepth"), 2u);
    }
}

// With the ubershader, a draw's pipeline follows its other modes: copy mode (cycle type 2 in
// omH bits 20 and 21) neither tests nor writes depth; depth compare (omL bit 4) tests unless
// Z mode is 3 (omL bits 10 and 11 both set); depth update (bit 5) writes; bit 8 wraps coverage.
TEST_F(FramebufferRendererTest, UbershaderPipelinesFollowTheDrawsOtherModes) {
    shaderCache = std::make_unique<SpecializedShaderCache>(0, 1);
    shaderCache->setupUbershader(device.get(), rhi::RenderShaderFormat::SPIRV, *library, Multisampling());
    RasterUbershader* ubershader = shaderCache->getUbershader();
    ubershader->waitForPipelines();
    struct Row {
        const char* what;
        uint32_t otherModeH, otherModeL;
        bool depthTest, depthWrite, coverageWrap;
    };
    const Row rows[] = {
        {"one cycle, compare and update", 0u << 20, 0x30, true, true, false},
        {"two cycles, compare and update", 1u << 20, 0x30, true, true, false},
        {"copy, compare and update", 2u << 20, 0x30, false, false, false},
        {"copy beside a higher bit", (1u << 22) | (2u << 20), 0x30, false, false, false},
        {"a higher bit alone", 1u << 22, 0x30, true, true, false},
        {"compare alone", 0, 0x10, true, false, false},
        {"update alone", 0, 0x20, false, true, false},
        {"compare in Z mode 3", 0, 0xC10, false, false, false},
        {"compare in Z mode 2", 0, 0x810, true, false, false},
        {"compare in Z mode 1", 0, 0x410, true, false, false},
        {"coverage wrap", 0, 0x100, false, false, true},
        {"copy with coverage wrap", 2u << 20, 0x130, false, false, true},
    };
    prism_test::addPair(*workload);
    prism_test::addProjection(*workload, 1, 0);
    for (uint32_t i = 0; i < std::size(rows); i++) {
        ProjectionDrawCall& call = draw(i);
        call.shaderDesc.otherModeH = rows[i].otherModeH;
        call.shaderDesc.otherModeL = rows[i].otherModeL;
    }
    startFrame();
    FramebufferRenderer::PassParameters p = wideParameters();
    p.ubershadersOnly = true;
    renderer->addFramebufferPair(p);
    std::vector<const rhi::RenderPipeline*> drawn;
    for (const FramebufferRenderer::PassEntry& e : renderer->entries) {
        if (e.type == Type::RasterDraw || e.type == Type::ScreenDraw || e.type == Type::RectDraw) {
            drawn.push_back(e.draw.pipeline);
        }
    }
    ASSERT_EQ(drawn.size(), std::size(rows));
    for (uint32_t i = 0; i < std::size(rows); i++) {
        SCOPED_TRACE(rows[i].what);
        const rhi::RenderPipeline* expected =
            ubershader->getPipeline(rows[i].depthTest, rows[i].depthWrite, rows[i].coverageWrap);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(drawn[i], expected);
    }
}

TEST_F(FramebufferRendererTest, ZModeThreeSwitchesToReadOnlyDepth) {
    setWorldViewport(2048);
    prism_test::addPair(*workload);
    prism_test::addProjection(*workload, 1, 0);
    draw(0).shaderDesc.otherModeL = 0xC00;  // Z mode 3 (decal)
    draw(1).shaderDesc.otherModeL = 0xC00;
    draw(2).shaderDesc.otherModeL = 0x20;   // depth update
    draw(3).shaderDesc.otherModeL = 0xC00;
    startFrame();
    renderer->addFramebufferPair(wideParameters());
    // A second group of the same entries: it starts again from the depth-write framebuffer.
    FramebufferRenderer::Pass& pass = renderer->passes[0];
    pass.groups.push_back(pass.groups[0]);
    pass.groupOrder.emplace_back(1, false);
    ClearLogCommandList* log = logCommands();
    renderer->recordFramebuffer(worker.get(), 0);
    // Initial barrier and framebuffer; per group: read (draw 0), write (draw 2), read (draw 3);
    // before the second group, back to write.
    EXPECT_EQ(countOf(log->calls, "setFramebuffer"), 1u + 3u + 1u + 3u);
    EXPECT_EQ(countOf(log->calls, "barriers"), 1u + 3u + 1u + 3u);
    EXPECT_EQ(countOf(log->calls, "drawIndexedInstanced"), 8u);
    // Set 3 is bound with the group state (twice) and at each of the six switches.
    EXPECT_EQ(countOf(log->calls, "setGraphicsDescriptorSet"), 2u * 4u + 6u);
    EXPECT_TRUE(colorTarget->modified);
    EXPECT_TRUE(depthTarget->modified);

    // Only Z mode 3 (both bits) reads depth; Z modes 0 to 2 keep writing it, and a depth
    // update leaves read-only depth again. Each row is one group of draws: the framebuffer is
    // set once at the start and once per switch, each switch with its barrier.
    struct Row {
        const char* what;
        std::vector<uint32_t> otherModeL;
        uint32_t switches;
    };
    const Row rows[] = {
        {"Z mode 3", {0xC00}, 1},
        {"Z mode 3 with depth update", {0xC20}, 1},
        {"Z mode 1 with depth update", {0x420}, 0},
        {"Z mode 2 with depth update", {0x820}, 0},
        {"Z mode 1", {0x400}, 0},
        {"Z mode 2", {0x800}, 0},
        {"Z mode 3 twice", {0xC00, 0xC00}, 1},
        {"Z mode 3, then Z mode 1 with depth update", {0xC00, 0x420}, 2},
        {"Z mode 3, then Z mode 2 with depth update", {0xC00, 0x820}, 2},
        {"Z mode 3, then Z mode 1 without depth update", {0xC00, 0x400}, 1},
        {"depth update twice", {0x20, 0x20}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        renderer = std::make_unique<FramebufferRenderer>(worker.get(), library.get());
        prism_test::plantFrame(*workload);
        setWorldViewport(2048);
        prism_test::addPair(*workload);
        prism_test::addProjection(*workload, 1, 0);
        for (uint32_t i = 0; i < row.otherModeL.size(); i++) {
            draw(i).shaderDesc.otherModeL = row.otherModeL[i];
        }
        startFrame();
        renderer->addFramebufferPair(wideParameters());
        ClearLogCommandList* rowLog = logCommands();
        renderer->recordFramebuffer(worker.get(), 0);
        EXPECT_EQ(countOf(rowLog->calls, "setFramebuffer"), 1u + row.switches);
        EXPECT_EQ(countOf(rowLog->calls, "barriers"), 1u + row.switches);
        EXPECT_EQ(countOf(rowLog->calls, "drawIndexedInstanced"), row.otherModeL.size());
    }
}

TEST_F(FramebufferRendererTest, NoiseRangesDrawnThreeOrTwoTimes) {
    for (const bool negative : {false, true}) {
        prism_test::plantFrame(*workload);
        prism_test::addPair(*workload);
        prism_test::addProjection(*workload, 3, 0);
        ProjectionDrawCall& call = draw(0, 2);
        call.drawCall.rect = FixedPointRect(400, 400, 800, 800);
        call.shaderDesc.otherModeH = 2u << 6;  // RGB dither: noise
        draw(1).shaderDesc.otherModeH = 0;      // no dither: drawn once
        startFrame();
        FramebufferRenderer::PassParameters p = wideParameters();
        p.postBlendNoise = true;
        p.postBlendNoiseNegative = negative;
        renderer->addFramebufferPair(p);
        ASSERT_EQ(renderer->entries.size(), 2u);
        EXPECT_EQ(renderer->entries[0].drawFlags & FramebufferRenderer::kDrawNoise, FramebufferRenderer::kDrawNoise);
        EXPECT_EQ(renderer->entries[1].drawFlags & FramebufferRenderer::kDrawNoise, 0);
        ClearLogCommandList* log = logCommands();
        renderer->recordFramebuffer(worker.get(), 0);
        EXPECT_EQ(countOf(log->calls, "drawInstanced"), (negative ? 2u : 3u) + 1u) << negative;

        // Without the subtracting noise pipelines (the device did not make them) the range
        // is drawn without that noise, and nothing is bound that does not exist.
        renderer->ditherNoiseSubPipeline = nullptr;
        renderer->ditherNoiseSubOnlyPipeline = nullptr;
        log->calls.clear();
        renderer->recordFramebuffer(worker.get(), 0);
        EXPECT_EQ(countOf(log->calls, "drawInstanced"), (negative ? 1u : 2u) + 1u) << negative;
    }
}

TEST_F(FramebufferRendererTest, TileCopiesTakeFreeSlotsFromTheEndThenNewOnes) {
    FramebufferStore store;
    for (uint64_t id : {11u, 12u, 13u}) {
        TileCopy& copy = store.tileCopies[id];
        copy.id = id;
        copy.texture = createTexture(32, 64, rhi::RenderFormat::R8G8B8A8_UNORM);
        copy.textureWidth = 32;  // the texture is padded past the drawn copy
        copy.textureHeight = 64;
        copy.width = 24;
        copy.height = 48;
        copy.ulScaleS = 1;
        copy.ulScaleT = 0;
        copy.texelShift[0] = 1;
        copy.texelMask[1] = 7;
    }
    // A record the display-list side made for a copy no texture was made for yet.
    store.tileCopies[14].id = 14;
    std::vector<DrawCallTile> tiles(6);
    for (size_t i = 0; i < tiles.size(); i++) {
        tiles[i].valid = 1;
        tiles[i].usesTileCopy = 1;
        tiles[i].textureId = 11 + i;
        tiles[i].tileCopyWidth = 16;
        tiles[i].tileCopyHeight = 16;
    }
    tiles[1].tlutType = 2;  // read through a palette
    tiles[1].tileCopyWidth = 1;  // one texel wide: the copy's 24 over 1
    // Without a copy size the tile's sample size counts; a size of 0 scales by 1.
    tiles[2].tileCopyWidth = 0;
    tiles[2].sampleWidth = 0;
    tiles[2].tileCopyHeight = 0;
    tiles[2].sampleHeight = 12;
    tiles[3].textureId = 99;  // a copy the store no longer has
    tiles[4].valid = 0;
    tiles[5].textureId = 14;
    std::vector<interop::GPUTile> gpuTiles(6);
    for (interop::GPUTile& t : gpuTiles) {
        t.flags = 0xFFFFFFE0u | 0x8;  // high bits kept, low bits replaced
        t.textureIndex = 1234;
    }
    // Within the arrays of any device, so no texture group renumbers them.
    renderer->freeTextureIndices = {3, 5};
    renderer->textureCount = 6;
    renderer->bindDrawTextures(tiles.data(), 6, gpuTiles.data(), &store, nullptr, 1);
    EXPECT_EQ(gpuTiles[0].textureIndex, 5u);
    EXPECT_EQ(gpuTiles[1].textureIndex, 3u);
    EXPECT_EQ(gpuTiles[2].textureIndex, 6u);
    EXPECT_EQ(renderer->textureCount, 7u);
    EXPECT_EQ(gpuTiles[3].textureIndex, 1234u);
    EXPECT_EQ(gpuTiles[4].textureIndex, 1234u);
    EXPECT_EQ(gpuTiles[5].textureIndex, 1234u);  // nothing to bind: the tile is left alone
    EXPECT_EQ(gpuTiles[5].flags, 0xFFFFFFE0u | 0x8);
    EXPECT_EQ(gpuTiles[0].flags, 0xFFFFFFE0u | 7u);
    EXPECT_EQ(gpuTiles[1].flags, 0xFFFFFFE0u | 6u);
    // The drawn copy's size over the tile's: 24 / 16 and 48 / 16.
    EXPECT_FLOAT_EQ(gpuTiles[0].tcScale[0], 1.5f);
    EXPECT_FLOAT_EQ(gpuTiles[0].tcScale[1], 3.0f);
    EXPECT_FLOAT_EQ(gpuTiles[0].ulScale[0], 1.5f);
    EXPECT_FLOAT_EQ(gpuTiles[0].ulScale[1], 1.0f);
    EXPECT_EQ(gpuTiles[0].texelShift[0], 1u);
    EXPECT_EQ(gpuTiles[0].texelMask[1], 7u);
    EXPECT_FLOAT_EQ(gpuTiles[0].textureDimensions[0], 32.0f);
    EXPECT_FLOAT_EQ(gpuTiles[0].textureDimensions[1], 64.0f);
    EXPECT_FLOAT_EQ(gpuTiles[1].tcScale[0], 24.0f);
    EXPECT_FLOAT_EQ(gpuTiles[1].tcScale[1], 3.0f);
    EXPECT_FLOAT_EQ(gpuTiles[2].tcScale[0], 1.0f);
    EXPECT_FLOAT_EQ(gpuTiles[2].tcScale[1], 4.0f);  // 48 / 12
    EXPECT_FLOAT_EQ(gpuTiles[2].ulScale[0], 1.0f);
    EXPECT_FLOAT_EQ(gpuTiles[2].ulScale[1], 1.0f);
    EXPECT_EQ(renderer->tileCopyBindings.size(), 3u);
    EXPECT_EQ(renderer->sampledBarriers.size(), 3u);
}

// Each slot is written into both arrays at its own position: the image array with the
// slot's image (or the empty image), the TMEM array with its TMEM bytes (or the empty TMEM
// texture), and nothing else. A tile copy takes the slot after the cache's and holds no TMEM
// bytes; the frame after, with the copy gone, its slot gets both empty textures again.
TEST_F(FramebufferRendererTest, CacheSlotsAndTileCopiesWriteBothArraysAtTheirSlot) {
    std::vector<std::unique_ptr<Texture>> owned;
    for (int i = 0; i < 3; i++) {
        owned.push_back(std::make_unique<Texture>());
    }
    owned[0]->texture = createTexture(1, 1, rhi::RenderFormat::R8G8B8A8_UNORM);
    owned[0]->tmem = createTexture(1, 1, rhi::RenderFormat::R8G8B8A8_UNORM);
    owned[1]->tmem = createTexture(1, 1, rhi::RenderFormat::R8G8B8A8_UNORM);  // TMEM bytes alone
    owned[2]->texture = createTexture(1, 1, rhi::RenderFormat::R8G8B8A8_UNORM);  // an image alone
    // The arrays are made on a first frame whose slots hold nothing yet.
    renderer->textures.assign(3, nullptr);
    renderer->replacementTextures.assign(3, nullptr);
    renderer->textureVersions.assign(3, 0);
    renderer->textureCount = 3;
    startFrame();
    renderer->endFrame(worker.get(), workload.get());
    renderer->waitForUploads();
    ASSERT_NE(renderer->textureDescriptorSet, nullptr);
    ASSERT_NE(renderer->tmemDescriptorSet, nullptr);
    ASSERT_GT(renderer->textureArrayLimit, 3u);

    FramebufferStore store;
    TileCopy& copy = store.tileCopies[11];
    copy.id = 11;
    copy.texture = createTexture(4, 4, rhi::RenderFormat::R8G8B8A8_UNORM);
    copy.textureWidth = copy.textureHeight = copy.width = copy.height = 4;
    DrawCallTile tile;
    tile.valid = 1;
    tile.usesTileCopy = 1;
    tile.textureId = 11;
    interop::GPUTile gpuTile;

    TextureWriteLog images, tmem;
    std::unique_ptr<rhi::RenderDescriptorSet> realImages = std::move(renderer->textureDescriptorSet->descriptorSet);
    std::unique_ptr<rhi::RenderDescriptorSet> realTmem = std::move(renderer->tmemDescriptorSet->descriptorSet);
    renderer->textureDescriptorSet->descriptorSet.reset(&images);
    renderer->tmemDescriptorSet->descriptorSet.reset(&tmem);
    const uint32_t imagesBase = renderer->textureDescriptorSet->textures;
    const uint32_t tmemBase = renderer->tmemDescriptorSet->textures;

    renderer->textures = {owned[0].get(), owned[1].get(), owned[2].get()};
    renderer->textureVersions = {1, 1, 1};
    renderer->textureChangeCount = 1;
    startFrame();
    renderer->bindDrawTextures(&tile, 1, &gpuTile, &store, nullptr, 1);
    EXPECT_EQ(gpuTile.textureIndex, 3u);
    renderer->endFrame(worker.get(), workload.get());
    renderer->waitForUploads();
    const std::map<uint32_t, const rhi::RenderTexture*> expectedImages = {
        {imagesBase + 0, owned[0]->texture.get()},
        {imagesBase + 1, renderer->emptyImageTexture.get()},
        {imagesBase + 2, owned[2]->texture.get()},
        {imagesBase + 3, copy.texture.get()},
    };
    const std::map<uint32_t, const rhi::RenderTexture*> expectedTmem = {
        {tmemBase + 0, owned[0]->tmem.get()},
        {tmemBase + 1, owned[1]->tmem.get()},
        {tmemBase + 2, renderer->emptyTMEMTexture.get()},
        {tmemBase + 3, renderer->emptyTMEMTexture.get()},
    };
    const auto texturesOf = [](const TextureWriteLog& log) {
        std::map<uint32_t, const rhi::RenderTexture*> out;
        for (const auto& [index, write] : log.elements) {
            out[index] = write.texture;
            EXPECT_EQ(write.layout, rhi::RenderTextureLayout::SHADER_READ) << index;
        }
        return out;
    };
    EXPECT_EQ(texturesOf(images), expectedImages);
    EXPECT_EQ(texturesOf(tmem), expectedTmem);
    EXPECT_EQ(images.writes, 4u);
    EXPECT_EQ(tmem.writes, 4u);

    // The next frame draws no copy: only the copy's slot is written, with both empty textures.
    images.elements.clear();
    tmem.elements.clear();
    images.writes = tmem.writes = 0;
    renderer->tileCopyBindings.clear();
    startFrame();
    renderer->endFrame(worker.get(), workload.get());
    renderer->waitForUploads();
    (void)renderer->textureDescriptorSet->descriptorSet.release();
    (void)renderer->tmemDescriptorSet->descriptorSet.release();
    renderer->textureDescriptorSet->descriptorSet = std::move(realImages);
    renderer->tmemDescriptorSet->descriptorSet = std::move(realTmem);
    EXPECT_EQ(texturesOf(images), (std::map<uint32_t, const rhi::RenderTexture*>{
                                      {imagesBase + 3, renderer->emptyImageTexture.get()}}));
    EXPECT_EQ(texturesOf(tmem), (std::map<uint32_t, const rhi::RenderTexture*>{
                                    {tmemBase + 3, renderer->emptyTMEMTexture.get()}}));
    EXPECT_EQ(images.writes, 1u);
    EXPECT_EQ(tmem.writes, 1u);
}

TEST_F(FramebufferRendererTest, SwitchingReplacementsRewritesEveryWrittenSlot) {
    // Two cache slots with decoded textures and one replacement.
    std::vector<std::unique_ptr<Texture>> owned;
    for (int i = 0; i < 3; i++) {
        auto t = std::make_unique<Texture>();
        t->texture = createTexture(1, 1, rhi::RenderFormat::R8G8B8A8_UNORM);
        owned.push_back(std::move(t));
    }
    renderer->textures = {owned[0].get(), owned[1].get()};
    renderer->replacementTextures = {nullptr, owned[2].get()};
    renderer->textureVersions = {4, 6};
    renderer->textureCount = 2;
    renderer->textureChangeCount = 10;
    startFrame();
    renderer->endFrame(worker.get(), workload.get());
    renderer->waitForUploads();
    EXPECT_EQ(renderer->boundTextureVersions, (std::vector<uint32_t>{4, 6}));
    EXPECT_EQ(renderer->boundTextureChangeCount, 10u);

    // Nothing changed: the arrays keep what they hold.
    renderer->boundTextureVersions[0] = 99;  // marks what would be rewritten
    startFrame();
    renderer->endFrame(worker.get(), workload.get());
    renderer->waitForUploads();
    EXPECT_EQ(renderer->boundTextureVersions[0], 99u);

    // Replacements switched on: every slot is written again, with no version change.
    renderer->replacementsEnabled = true;
    startFrame();
    renderer->endFrame(worker.get(), workload.get());
    renderer->waitForUploads();
    EXPECT_EQ(renderer->boundTextureVersions, (std::vector<uint32_t>{4, 6}));
    EXPECT_TRUE(renderer->boundReplacementsEnabled);
}

// Slots past the texture arrays (the cache holds as many textures as the arrays do, and
// every tile copy takes a slot after them): the draws go, in recording order, into texture
// groups of at most the arrays' size, each tile's index the position of its own copy in its
// draw's group, and each group's arrays are bound before its first draw and only then.
TEST_F(FramebufferRendererTest, DrawsPastTheArraysGoInTextureGroupsOfTheirOwn) {
    const uint32_t limit = renderer->textureArrayLimit;
    ASSERT_GT(limit, 0u);
    const uint32_t copies = limit + limit / 2;
    const uint32_t draws = copies + 1;  // the last samples the first copy again
    FramebufferStore store;
    for (uint32_t c = 0; c < copies; c++) {
        TileCopy& copy = store.tileCopies[100 + c];
        copy.id = 100 + c;
        copy.texture = createTexture(4, 4, rhi::RenderFormat::R8G8B8A8_UNORM);
        copy.textureWidth = copy.textureHeight = 4;
    }
    prism_test::addPair(*workload);
    prism_test::addProjection(*workload, 4, 0);
    // Entry of draw d: one more from the first draw of the second group on, after an
    // untextured draw (no tiles) between the groups.
    const auto entryOf = [&](uint32_t d) { return d < limit ? d : d + 1; };
    for (uint32_t d = 0; d < draws; d++) {
        DrawCallTile tile;
        tile.valid = 1;
        tile.usesTileCopy = 1;
        tile.textureId = 100 + d % copies;
        tile.tileCopyWidth = tile.tileCopyHeight = 4;
        workload->drawCallTiles.push_back(tile);
        if (d == limit) {
            ProjectionDrawCall& untextured = draw(draws);
            untextured.drawCall.tileStart = d;
            untextured.drawCall.tileCount = 0;
        }
        ProjectionDrawCall& call = draw(d);
        call.drawCall.tileStart = d;
        call.drawCall.tileCount = 1;
    }
    workload->gpuTiles.resize(draws);
    renderer->textureCount = limit;
    renderer->textureVersions.assign(limit, 0);
    renderer->textures.assign(limit, nullptr);
    renderer->replacementTextures.assign(limit, nullptr);
    startFrame();
    renderer->addFramebufferPair(wideParameters());
    ASSERT_EQ(renderer->entries.size(), size_t(draws + 1));
    renderer->bindDrawTextures(workload->drawCallTiles.data(), draws, workload->gpuTiles.data(), &store, nullptr, 1);

    ASSERT_EQ(renderer->tileCopyBindings.size(), size_t(draws));
    ASSERT_EQ(renderer->textureGroups.size(), 2u);
    EXPECT_EQ(renderer->textureGroups[0].size(), size_t(limit));
    EXPECT_EQ(renderer->textureGroups[1].size(), size_t(draws - limit));
    // The untextured draw samples nothing: it is in no group.
    EXPECT_EQ(renderer->entryTextureGroups.at(limit), FramebufferRenderer::kNoTextureGroup);
    for (uint32_t d = 0; d < draws; d++) {
        const uint32_t group = renderer->entryTextureGroups.at(entryOf(d));
        EXPECT_EQ(group, d < limit ? 0u : 1u) << d;
        const uint32_t index = workload->gpuTiles[d].textureIndex;
        ASSERT_LT(index, renderer->textureGroups.at(group).size()) << d;
        const uint32_t slot = renderer->textureGroups[group][index];
        const auto binding = std::find_if(renderer->tileCopyBindings.begin(), renderer->tileCopyBindings.end(),
                                          [&](const auto& b) { return b.index == slot; });
        ASSERT_NE(binding, renderer->tileCopyBindings.end()) << d;
        EXPECT_EQ(binding->texture, store.tileCopies[100 + d % copies].texture.get()) << d;
    }

    renderer->endFrame(worker.get(), workload.get());
    renderer->waitForUploads();
    ASSERT_GE(renderer->textureGroupSets.size(), 2u);

    // Every position of both groups' arrays is written again each frame: the image array with
    // the draw's own copy at its position and the empty image past the group's slots, the
    // TMEM array (tile copies have no TMEM bytes) with the empty TMEM texture throughout.
    {
        std::vector<TextureWriteLog> logs(4);
        std::vector<std::unique_ptr<rhi::RenderDescriptorSet>> real;
        for (size_t g = 0; g < 2; g++) {
            real.push_back(std::move(renderer->textureGroupSets[g].images->descriptorSet));
            real.push_back(std::move(renderer->textureGroupSets[g].tmem->descriptorSet));
            renderer->textureGroupSets[g].images->descriptorSet.reset(&logs[2 * g]);
            renderer->textureGroupSets[g].tmem->descriptorSet.reset(&logs[2 * g + 1]);
        }
        renderer->endFrame(worker.get(), workload.get());
        renderer->waitForUploads();
        for (size_t g = 0; g < 2; g++) {
            (void)renderer->textureGroupSets[g].images->descriptorSet.release();
            (void)renderer->textureGroupSets[g].tmem->descriptorSet.release();
            renderer->textureGroupSets[g].images->descriptorSet = std::move(real[2 * g]);
            renderer->textureGroupSets[g].tmem->descriptorSet = std::move(real[2 * g + 1]);
        }
        // By hand: each draw's copy at the position its tile samples, the empty image elsewhere.
        std::vector<std::vector<const rhi::RenderTexture*>> expectedImages(
            2, std::vector<const rhi::RenderTexture*>(limit, renderer->emptyImageTexture.get()));
        for (uint32_t d = 0; d < draws; d++) {
            const uint32_t position = workload->gpuTiles[d].textureIndex;
            ASSERT_LT(position, limit) << d;
            expectedImages[d < limit ? 0 : 1][position] = store.tileCopies[100 + d % copies].texture.get();
        }
        for (uint32_t g = 0; g < 2; g++) {
            const TextureWriteLog& images = logs[2 * g];
            const TextureWriteLog& tmem = logs[2 * g + 1];
            const uint32_t imagesBase = renderer->textureGroupSets[g].images->textures;
            const uint32_t tmemBase = renderer->textureGroupSets[g].tmem->textures;
            EXPECT_EQ(images.writes, size_t(limit)) << g;
            EXPECT_EQ(tmem.writes, size_t(limit)) << g;
            for (uint32_t i = 0; i < limit; i++) {
                const rhi::RenderTexture* expected = expectedImages[g][i];
                ASSERT_EQ(images.elements.count(imagesBase + i), 1u) << g << " " << i;
                const TextureWriteLog::Write& w = images.elements.at(imagesBase + i);
                EXPECT_EQ(w.texture, expected) << g << " " << i;
                EXPECT_EQ(w.layout, rhi::RenderTextureLayout::SHADER_READ) << g << " " << i;
                EXPECT_EQ(w.view, nullptr) << g << " " << i;
                ASSERT_EQ(tmem.elements.count(tmemBase + i), 1u) << g << " " << i;
                EXPECT_EQ(tmem.elements.at(tmemBase + i).texture, renderer->emptyTMEMTexture.get()) << g << " " << i;
                EXPECT_EQ(tmem.elements.at(tmemBase + i).layout, rhi::RenderTextureLayout::SHADER_READ);
            }
        }
    }
    ClearLogCommandList* log = logCommands();
    renderer->recordFramebuffer(worker.get(), 0);
    EXPECT_EQ(countOf(log->calls, "drawInstanced"), size_t(draws + 1));
    // Sets 0 to 3 with the group state, then sets 1 and 2 again for the second group.
    EXPECT_EQ(countOf(log->calls, "setGraphicsDescriptorSet"), 4u + 2u);

    // A frame whose slots all fit the arrays draws with the shared ones again.
    startFrame();
    EXPECT_TRUE(renderer->textureGroups.empty());
}

// A tile copy takes the first slot after the cache's textures: at the arrays' last slot the
// draw uses the shared arrays, one slot on it goes into a texture group.
TEST_F(FramebufferRendererTest, ATileCopyAtTheArraysLastSlotNeedsNoGroup) {
    const uint32_t limit = renderer->textureArrayLimit;
    ASSERT_GT(limit, 1u);
    FramebufferStore store;
    TileCopy& copy = store.tileCopies[100];
    copy.id = 100;
    copy.texture = createTexture(4, 4, rhi::RenderFormat::R8G8B8A8_UNORM);
    copy.textureWidth = copy.textureHeight = 4;
    prism_test::addPair(*workload);
    prism_test::addProjection(*workload, 1, 0);
    DrawCallTile tile;
    tile.valid = 1;
    tile.usesTileCopy = 1;
    tile.textureId = 100;
    tile.tileCopyWidth = tile.tileCopyHeight = 4;
    workload->drawCallTiles.push_back(tile);
    ProjectionDrawCall& call = draw(0);
    call.drawCall.tileStart = 0;
    call.drawCall.tileCount = 1;
    workload->gpuTiles.resize(1);
    for (const auto& [cached, groups] : {std::pair{limit - 1, size_t(0)}, std::pair{limit, size_t(1)}}) {
        SCOPED_TRACE(cached);
        renderer->textureCount = cached;
        renderer->textureVersions.assign(cached, 0);
        renderer->textures.assign(cached, nullptr);
        renderer->replacementTextures.assign(cached, nullptr);
        startFrame();
        renderer->addFramebufferPair(wideParameters());
        renderer->bindDrawTextures(workload->drawCallTiles.data(), 1, workload->gpuTiles.data(), &store, nullptr, 1);
        ASSERT_FALSE(renderer->tileCopyBindings.empty());
        EXPECT_EQ(renderer->tileCopyBindings.back().index, cached);
        EXPECT_EQ(renderer->textureGroups.size(), groups);
    }
}

TEST_F(FramebufferRendererTest, PresentSetFollowsTheSampler) {
    PresentPass present;
    PresentPass::Parameters p;
    p.device = device.get();
    p.shaderLibrary = library.get();
    p.filterKind = 1;
    present.draw(p);
    const VideoInterfaceDescriptorSet* first = present.descriptorSet.get();
    ASSERT_NE(first, nullptr);
    p.filterKind = 2;
    present.draw(p);
    EXPECT_EQ(present.descriptorSet.get(), first);
    p.filterKind = 0;
    present.draw(p);
    EXPECT_NE(present.descriptorSet.get(), first);
    EXPECT_EQ(present.descriptorSampler, library->nearestSamplers.border());
    // A kind out of range reads linearly.
    p.filterKind = 7;
    present.draw(p);
    EXPECT_EQ(present.descriptorSampler, library->linearSamplers.border());
}

// The source texture goes into the pass's set at its one texture binding on every draw; a
// draw without a source writes nothing there, and a pass whose set could not be made (no
// device) writes into none.
TEST_F(FramebufferRendererTest, PresentBindsTheSourceIntoItsSetWhenThereIsOne) {
    auto source = createTexture(2, 2, rhi::RenderFormat::R8G8B8A8_UNORM);
    PresentPass present;
    PresentPass::Parameters p;
    p.device = device.get();
    p.shaderLibrary = library.get();
    p.filterKind = 1;
    present.draw(p);
    ASSERT_NE(present.descriptorSet, nullptr);
    TextureWriteLog log;
    std::unique_ptr<rhi::RenderDescriptorSet> real = std::move(present.descriptorSet->descriptorSet);
    present.descriptorSet->descriptorSet.reset(&log);
    const uint32_t binding = present.descriptorSet->gInput;
    present.draw(p);
    const size_t writesWithoutSource = log.writes;
    p.sourceTexture = source.get();
    present.draw(p);
    present.draw(p);
    (void)present.descriptorSet->descriptorSet.release();
    present.descriptorSet->descriptorSet = std::move(real);
    EXPECT_EQ(writesWithoutSource, 0u);
    EXPECT_EQ(log.writes, 2u);
    ASSERT_EQ(log.elements.size(), 1u);
    ASSERT_EQ(log.elements.count(binding), 1u);
    EXPECT_EQ(log.elements[binding].texture, source.get());
    EXPECT_EQ(log.elements[binding].layout, rhi::RenderTextureLayout::SHADER_READ);
    EXPECT_EQ(log.elements[binding].view, nullptr);

    PresentPass unmade;
    p.device = nullptr;
    unmade.draw(p);
    ASSERT_NE(unmade.descriptorSet, nullptr);
    EXPECT_EQ(unmade.descriptorSet->get(), nullptr);
}

// A swap chain of a size only: the present pass places the picture by it.
struct SizedSwapChain : rhi::RenderSwapChain {
    uint32_t width, height;
    SizedSwapChain(uint32_t w, uint32_t h) : width(w), height(h) {}
    bool present(uint32_t, rhi::RenderCommandSemaphore**, uint32_t) override { return false; }
    void wait() override {}
    bool resize() override { return false; }
    bool needsResize() const override { return false; }
    void setVsyncEnabled(bool) override {}
    bool isVsyncEnabled() const override { return false; }
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    rhi::RenderTexture* getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return 0; }
    bool acquireTexture(rhi::RenderCommandSemaphore*, uint32_t*) override { return false; }
    rhi::RenderWindow getWindow() const override { return {}; }
    bool isEmpty() const override { return false; }
    uint32_t getRefreshRate() const override { return 60; }
};

TEST_F(FramebufferRendererTest, PresentDrawsThePictureIntoItsPlaceAtEachFilterKind) {
    // A 2 x 2 picture (the VI's shown size) on an 8 x 6 window: scaled 3 times to 6 x 6 and
    // centred, columns 1 to 6; columns 0 and 7 keep the clear colour.
    const uint32_t picture[4] = {0xFF5010F0u, 0xFF78C820u, 0xFFE03060u, 0xFF0880A0u};  // ABGR
    auto source = uploadTexture(2, 2, rhi::RenderFormat::R8G8B8A8_UNORM, picture, 4);
    SizedSwapChain swapChain(8, 6);
    for (uint32_t kind : {0u, 2u}) {
        SCOPED_TRACE(kind);
        auto target = createTexture(8, 6, rhi::RenderFormat::B8G8R8A8_UNORM, rhi::RenderTextureFlag::RENDER_TARGET);
        auto framebuffer = createFramebuffer(target.get());
        PresentPass present;
        PresentPass::Parameters p;
        p.device = device.get();
        p.commandList = commandList.get();
        p.sourceTexture = source.get();
        p.swapChain = &swapChain;
        p.shaderLibrary = library.get();
        p.sizeValues[0] = 2;
        p.sizeValues[1] = 2;
        p.filterKind = kind;
        p.viWidth = 2;
        p.viHeight = 2;
        p.useVISize = true;
        commandList->begin();
        rhi::RenderTextureBarrier toDraw[] = {{target.get(), rhi::RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
        commandList->setFramebuffer(framebuffer.get());
        commandList->clearColor(0, {0.0f, 0.0f, 1.0f, 1.0f});
        present.draw(p);
        submitAndWait();

        const auto pixels = readTexture<uint32_t>(target.get(), 8, 6, rhi::RenderFormat::B8G8R8A8_UNORM);
        for (uint32_t y = 0; y < 6; y++) {
            for (uint32_t x = 0; x < 8; x++) {
                uint32_t expected = 0xFF0000FFu;  // the clear colour, blue (ARGB)
                if (x >= 1 && x <= 6) {
                    const uint32_t abgr = picture[(y / 3) * 2 + (x - 1) / 3];
                    // RGBA bytes to BGRA bytes.
                    expected = (abgr & 0xFF00FF00u) | ((abgr & 0xFFu) << 16) | ((abgr >> 16) & 0xFFu);
                }
                EXPECT_EQ(pixels[y * 8 + x], expected) << x << ", " << y;
            }
        }
    }
}

// A command list that also keeps the bytes of the graphics push constants.
struct PushLogCommandList : prism_test::CallLogCommandList {
    std::vector<uint8_t> graphicsConstants;
    void setGraphicsPushConstants(uint32_t, const void* data, uint32_t, uint32_t size) override {
        calls.push_back("setGraphicsPushConstants");
        const auto* bytes = static_cast<const uint8_t*>(data);
        graphicsConstants.assign(bytes, bytes + size);
    }
};

TEST_F(FramebufferRendererTest, PresentPushesThePictureSizeTheSizeValuesAndTheGamma) {
    struct Case {
        bool useVISize;
        int32_t viWidth, viHeight;
        float scale[2];
        uint32_t divisor, viStatus;
        float pictureWidth, pictureHeight, gamma;
    };
    const Case cases[] = {
        // Without the VI's size the picture is 320 x 240 whatever the VI shows: x (4, 3) / 2.
        {false, 100, 80, {4.0f, 3.0f}, 2, 0x8, 640.0f, 360.0f, 0.45454544f},
        {true, 300, 200, {1.0f, 1.0f}, 1, 0x3, 300.0f, 200.0f, 1.0f},
        // A divisor of 0 divides by 1.
        {true, 300, 200, {2.0f, 1.0f}, 0, 0x0, 600.0f, 200.0f, 1.0f},
    };
    SizedSwapChain swapChain(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.useVISize);
        PushLogCommandList log;
        PresentPass present;
        PresentPass::Parameters p;
        p.device = device.get();
        p.commandList = &log;
        p.swapChain = &swapChain;
        p.shaderLibrary = library.get();
        p.filterKind = 1;
        p.resolutionScale[0] = c.scale[0];
        p.resolutionScale[1] = c.scale[1];
        p.downsampleDivisor = c.divisor;
        p.sizeValues[0] = 1024;
        p.sizeValues[1] = 512;
        p.viWidth = c.viWidth;
        p.viHeight = c.viHeight;
        p.viStatus = c.viStatus;
        p.useVISize = c.useVISize;
        present.draw(p);
        ASSERT_EQ(log.graphicsConstants.size(), sizeof(PresentConstants));
        PresentConstants constants;
        std::memcpy(&constants, log.graphicsConstants.data(), sizeof(constants));
        EXPECT_FLOAT_EQ(constants.pictureSize[0], c.pictureWidth);
        EXPECT_FLOAT_EQ(constants.pictureSize[1], c.pictureHeight);
        EXPECT_FLOAT_EQ(constants.sizeValues[0], 1024.0f);
        EXPECT_FLOAT_EQ(constants.sizeValues[1], 512.0f);
        EXPECT_FLOAT_EQ(constants.gamma, c.gamma);
        EXPECT_EQ(countOf(log.calls, "drawInstanced"), 1u);
    }
}

// Everything one present records: the pipeline and layout of its filter kind (any kind past 2
// reads linearly), the picture's place (320 x 240 on 1920 x 1080: scaled 4.5 times and centred),
// the pass's own set at 0, the constants in one push and one triangle.
TEST_F(FramebufferRendererTest, PresentRecordsOneTriangleWithThePipelineOfItsFilterKind) {
    struct Case {
        uint32_t filterKind;
        const Prism::PipelineEntry* entry;
    };
    const Case cases[] = {
        {0, &library->videoInterfaceNearest},
        {1, &library->videoInterfaceLinear},
        {2, &library->videoInterfacePixelScaling},
        {3, &library->videoInterfaceLinear},
    };
    SizedSwapChain swapChain(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filterKind);
        prism_test::CallLogCommandList log;
        PresentPass present;
        PresentPass::Parameters p;
        p.device = device.get();
        p.commandList = &log;
        p.swapChain = &swapChain;
        p.shaderLibrary = library.get();
        p.filterKind = c.filterKind;
        present.draw(p);

        const std::vector<std::string> expectedCalls = {
            "setViewports",  "setScissors", "setPipeline", "setGraphicsPipelineLayout", "setGraphicsDescriptorSet",
            "setGraphicsPushConstants", "drawInstanced"};
        EXPECT_EQ(log.calls, expectedCalls);
        ASSERT_EQ(log.viewports.size(), 1u);
        const rhi::RenderViewport& v = log.viewports[0];
        EXPECT_EQ((std::array<float, 6>{v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth}),
                  (std::array<float, 6>{240, 0, 1440, 1080, 0, 1}));
        ASSERT_EQ(log.scissors.size(), 1u);
        const rhi::RenderRect& r = log.scissors[0];
        EXPECT_EQ((std::array<int32_t, 4>{r.left, r.top, r.right, r.bottom}),
                  (std::array<int32_t, 4>{240, 0, 1680, 1080}));
        ASSERT_NE(c.entry->pipeline, nullptr);
        EXPECT_EQ(log.pipelines, std::vector<const rhi::RenderPipeline*>{c.entry->pipeline.get()});
        EXPECT_EQ(log.graphicsLayouts, std::vector<const rhi::RenderPipelineLayout*>{c.entry->pipelineLayout.get()});
        ASSERT_NE(present.descriptorSet, nullptr);
        ASSERT_EQ(log.graphicsSets.size(), 1u);
        EXPECT_EQ(log.graphicsSets[0].set, present.descriptorSet->get());
        EXPECT_EQ(log.graphicsSets[0].index, 0u);
        ASSERT_EQ(log.graphicsPushes.size(), 1u);
        EXPECT_EQ(log.graphicsPushes[0].rangeIndex, 0u);
        EXPECT_EQ(log.graphicsPushes[0].offset, 0u);
        EXPECT_EQ(log.graphicsPushes[0].size, 20u);  // picture size, two size values, gamma: five 4-byte values
        ASSERT_EQ(log.draws.size(), 1u);
        const auto& d = log.draws[0];
        EXPECT_EQ((std::array<uint32_t, 4>{d.vertexCount, d.instanceCount, d.firstVertex, d.firstInstance}),
                  (std::array<uint32_t, 4>{3, 1, 0, 0}));
    }
}

// A picture with no place in the window (no swap chain, no window area, no VI size) records
// nothing on the command list.
TEST_F(FramebufferRendererTest, PresentRecordsNothingForAPictureWithoutAPlace) {
    struct Case {
        const char* what;
        uint32_t windowWidth, windowHeight;
        bool swapChain;
        int32_t viWidth;
    };
    const Case cases[] = {
        {"no swap chain", 1920, 1080, false, 300},
        {"an empty window", 0, 1080, true, 300},
        {"a VI of no width", 1920, 1080, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SizedSwapChain swapChain(c.windowWidth, c.windowHeight);
        PushLogCommandList log;
        PresentPass present;
        PresentPass::Parameters p;
        p.device = device.get();
        p.commandList = &log;
        p.swapChain = c.swapChain ? &swapChain : nullptr;
        p.shaderLibrary = library.get();
        p.filterKind = 1;
        p.viWidth = c.viWidth;
        p.viHeight = 200;
        p.useVISize = true;
        present.draw(p);
        EXPECT_TRUE(log.calls.empty());
    }
}

// ---------------------------------------------------------------------------------------
// A frame drawn on the device: a fill, then a rectangle of the primitive colour over the
// middle of a 16 x 16 target, in the calling order of a workload.

TEST_F(FramebufferRendererTest, PlantedWorkloadRendersAndReadsBack) {
    plantQuadWorkload();
    renderPlantedFrame();
    ASSERT_EQ(renderer->entries.size(), 2u);
    EXPECT_EQ(renderer->entries[0].type, Type::Clear);
    EXPECT_EQ(renderer->entries[1].type, Type::ScreenDraw);
    EXPECT_EQ(renderer->entries[1].draw.pipeline, shaderCache->getUbershader()->getPipeline(false, false, false));
    EXPECT_EQ(renderer->frameParams.frameCount, 1u);

    const std::vector<uint32_t> pixels =
        readTexture<uint32_t>(colorTarget->texture.get(), kTargetSize, kTargetSize, rhi::RenderFormat::R8G8B8A8_UNORM);
    // Pixels well inside and well outside the quad (its edges fall on pixel centres).
    for (uint32_t y = 0; y < kTargetSize; y++) {
        for (uint32_t x = 0; x < kTargetSize; x++) {
            const bool inside = x >= 6 && x <= 10 && y >= 6 && y <= 10;
            const bool outside = x <= 2 || x >= 14 || y <= 2 || y >= 14;
            const uint32_t pixel = pixels[y * kTargetSize + x];
            if (inside) {
                EXPECT_EQ(pixel & 0x00FFFFFFu, 0x0000FFu) << x << "," << y;
            } else if (outside) {
                EXPECT_EQ(pixel, 0xFF00FF00u) << x << "," << y;
            }
        }
    }
}

std::atomic<int> gRefusedCreates{0};

VkResult VKAPI_CALL refuseGraphicsPipelines(VkDevice, VkPipelineCache, uint32_t count,
                                            const VkGraphicsPipelineCreateInfo*, const VkAllocationCallbacks*,
                                            VkPipeline* pipelines) {
    gRefusedCreates++;
    for (uint32_t i = 0; i < count; i++) {
        pipelines[i] = VK_NULL_HANDLE;
    }
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

VkResult VKAPI_CALL refuseShaderModule(VkDevice, const VkShaderModuleCreateInfo*, const VkAllocationCallbacks*,
                                       VkShaderModule* module) {
    gRefusedCreates++;
    *module = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}

// The planted quad's key compiled on the cache's thread while the device refuses its
// pipeline or its shader modules: the key gets no specialised shader and is drawn by the
// ubershader, the picture is the same, the validation layer sees nothing bound that was not
// made, and the device is asked again only after the cache is cleared. With the device
// answering, the same key is drawn by its own shader.
TEST_F(FramebufferRendererTest, AKeyWhosePipelineTheDeviceRefusesIsDrawnByTheUbershader) {
    struct Case {
        const char* what;
        bool refusePipeline;
        int callsPerCompile;  // of the refused function for one try of the key
        const char* said;
    };
    const Case cases[] = {
        {"pipeline refused", true, 1, "vkCreateGraphicsPipelines failed with error code 0xFFFFFFFE.\n"},
        {"shader modules refused", false, 2, "vkCreateShaderModule failed with error code 0xFFFFFFFF.\n"},
        {"nothing refused", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer = std::make_unique<FramebufferRenderer>(worker.get(), library.get());
        workload = std::make_unique<Workload>();
        prism_test::plantFrame(*workload);
        plantQuadWorkload(1);
        const auto& sd = workload->shaderDescriptions[1];
        const RenderParams key{sd.combine0, sd.combine1, sd.otherModeL, sd.otherModeH, sd.renderFlags};
        const rhi::VulkanDeviceFunctions saved = device->fn;
        gRefusedCreates = 0;
        if (c.said != nullptr) {
            if (c.refusePipeline) {
                device->fn.vkCreateGraphicsPipelines = &refuseGraphicsPipelines;
            } else {
                device->fn.vkCreateShaderModule = &refuseShaderModule;
            }
        }
        // One try of the key on the compile thread, waited for.
        const auto compile = [&] {
            shaderCache->submit(key);
            for (bool queued = true; queued;) {
                std::lock_guard lock(shaderCache->queueMutex);
                queued = !shaderCache->compileQueue.empty();
            }
            shaderCache->waitForIdle();
        };
        testing::internal::CaptureStderr();
        compile();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(gRefusedCreates.load(), c.callsPerCompile);
        if (c.said != nullptr) {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_EQ(shaderCache->getShader(key), nullptr);
            EXPECT_EQ(shaderCache->shaderCount(), 0u);
            // Still requested: submitting it again asks the device for nothing.
            compile();
            EXPECT_EQ(gRefusedCreates.load(), c.callsPerCompile);
        } else {
            ASSERT_NE(shaderCache->getShader(key), nullptr);
        }

        renderPlantedFrame(false);
        ASSERT_EQ(renderer->entries.size(), 2u);
        const rhi::RenderPipeline* expected = c.said != nullptr
                                                  ? shaderCache->getUbershader()->getPipeline(false, false, false)
                                                  : shaderCache->getShader(key)->pipeline.get();
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(renderer->entries[1].draw.pipeline, expected);
        const std::vector<uint32_t> pixels = readTexture<uint32_t>(colorTarget->texture.get(), kTargetSize,
                                                                   kTargetSize, rhi::RenderFormat::R8G8B8A8_UNORM);
        EXPECT_EQ(pixels[8 * kTargetSize + 8] & 0x00FFFFFFu, 0x0000FFu);  // inside the quad
        EXPECT_EQ(pixels[1 * kTargetSize + 1], 0xFF00FF00u);               // outside it

        if (c.said != nullptr) {
            // After a clear the key is tried once more.
            shaderCache->clear();
            testing::internal::CaptureStderr();
            compile();
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(gRefusedCreates.load(), 2 * c.callsPerCompile);
            EXPECT_EQ(shaderCache->getShader(key), nullptr);
        }
        device->fn = saved;
        renderer.reset();
        shaderCache.reset();
    }
}

// A cache slot's texture evicted and deleted, and the slot filled again by a texture that
// has only its TMEM bytes, between two frames of this renderer (the game side renders to
// RAM only now and then): the image array must not keep the deleted image in that slot (the
// validation layer fails the test otherwise), and the frame still draws.
TEST_F(FramebufferRendererTest, ASlotRefilledWithOnlyTMEMKeepsNoDeletedImage) {
    plantQuadWorkload();
    const auto readable = [&](std::unique_ptr<rhi::RenderTexture> texture) {
        commandList->begin();
        const rhi::RenderTextureBarrier toRead{texture.get(), rhi::RenderTextureLayout::SHADER_READ};
        commandList->barriers(rhi::RenderBarrierStage::GRAPHICS | rhi::RenderBarrierStage::COMPUTE, nullptr, 0,
                              &toRead, 1);
        submitAndWait();
        return texture;
    };
    const auto tmemTexture = [&] {
        rhi::RenderTextureDesc desc;
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_1D;
        desc.width = 4096;
        desc.height = desc.depth = desc.mipLevels = desc.arraySize = 1;
        desc.format = rhi::RenderFormat::R8_UINT;
        return readable(device->createTexture(desc));
    };
    auto decoded = std::make_unique<Texture>();
    decoded->texture = readable(createTexture(8, 8, rhi::RenderFormat::R8G8B8A8_UNORM));
    decoded->tmem = tmemTexture();
    renderer->textures = {decoded.get()};
    renderer->replacementTextures = {nullptr};
    renderer->textureVersions = {1};
    renderer->textureCount = 1;
    renderer->textureChangeCount = 1;
    renderPlantedFrame();
    EXPECT_EQ(renderer->boundTextureVersions, (std::vector<uint32_t>{1}));

    decoded.reset();
    auto tmemOnly = std::make_unique<Texture>();
    tmemOnly->tmem = tmemTexture();
    renderer->textures = {tmemOnly.get()};
    renderer->textureVersions = {2};
    renderer->textureChangeCount = 2;
    renderPlantedFrame();
    EXPECT_EQ(renderer->boundTextureVersions, (std::vector<uint32_t>{2}));
    const std::vector<uint32_t> pixels =
        readTexture<uint32_t>(colorTarget->texture.get(), kTargetSize, kTargetSize, rhi::RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(pixels[8 * kTargetSize + 8] & 0x00FFFFFFu, 0x0000FFu);
}

// A fill reaching past the target (a game's fill over a larger colour image than the one
// drawn now, or a rectangle from past the picture's edge) clears only what the target has:
// the device takes no clear outside the render area (the validation layer fails the test
// otherwise). The fill's colour covers the whole target around the quad.
TEST_F(FramebufferRendererTest, AFillPastTheTargetClearsOnlyTheTarget) {
    plantQuadWorkload();
    workload->currentFramebufferPair().projections[0].drawCalls[0].drawCall.rect = FixedPointRect(0, 0, 4 * 40, 4 * 24);
    renderPlantedFrame();
    const std::vector<uint32_t> pixels =
        readTexture<uint32_t>(colorTarget->texture.get(), kTargetSize, kTargetSize, rhi::RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(pixels[0], 0xFF00FF00u);
    EXPECT_EQ(pixels[kTargetSize * kTargetSize - 1], 0xFF00FF00u);
    EXPECT_EQ(pixels[8 * kTargetSize + 8] & 0x00FFFFFFu, 0x0000FFu);
}

}  // namespace

namespace {

// The vertex depth test on the device: the faces after the test survive when the vertex is
// in front of the depth drawn so far (cleared to 0.5 here, or at it) and on the 16 x 16
// target once scaled to its pixels; the others become vertex 0 three times. The vertices off
// the target are at depth 0, in front of anything: a read past the image's edge gives 0, so
// only the bounds check keeps them out. Each row runs on a single-sample target (the
// single-sample shader) and on a 4-sample one (the multisampled shader, which reads the
// first sample).
TEST_F(FramebufferRendererTest, VertexDepthTestKeepsFacesOfVisibleVertices) {
    struct Case {
        const char* name;
        float x, y, z;
        float scaleX, scaleY;
        bool visible;
    };
    const float justBehind = std::nextafter(0.5f, 1.0f);
    const Case cases[] = {
        {"in front", 8.0f, 8.0f, 0.3f, 1, 1, true},
        {"behind", 8.0f, 8.0f, 0.7f, 1, 1, false},
        {"at the depth", 8.0f, 8.0f, 0.5f, 1, 1, true},
        {"just behind the depth", 8.0f, 8.0f, justBehind, 1, 1, false},
        {"first column", 0.0f, 8.0f, 0.3f, 1, 1, true},
        {"left of the first column", -0.25f, 8.0f, 0.0f, 1, 1, false},
        {"far left", -5.0f, 8.0f, 0.0f, 1, 1, false},
        {"last column", 15.5f, 8.0f, 0.5f, 1, 1, true},
        {"one past the last column", 16.0f, 8.0f, 0.0f, 1, 1, false},
        {"first row", 8.0f, 0.0f, 0.3f, 1, 1, true},
        {"above the first row", 8.0f, -0.25f, 0.0f, 1, 1, false},
        {"last row", 8.0f, 15.75f, 0.3f, 1, 1, true},
        {"one past the last row", 8.0f, 16.0f, 0.0f, 1, 1, false},
        // Scaled by (2, 0.5): x 7.9 -> 15.8 and 8 -> 16; y 31.9 -> 15.95 and 32 -> 16.
        {"scaled, last column", 7.9f, 4.0f, 0.3f, 2, 0.5f, true},
        {"scaled, one past the last column", 8.0f, 4.0f, 0.0f, 2, 0.5f, false},
        {"scaled, last row", 4.0f, 31.9f, 0.3f, 2, 0.5f, true},
        {"scaled, one past the last row", 4.0f, 32.0f, 0.0f, 2, 0.5f, false},
    };

    // The multisampled set: its own library, renderer, targets and framebuffer.
    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    std::unique_ptr<ShaderLibrary> msLibrary = makeLibrary(false, 4);
    auto msRenderer = std::make_unique<FramebufferRenderer>(worker.get(), msLibrary.get());
    auto msColor = std::make_unique<RenderTarget>(0x300000, RenderTarget::kColorKind, four, false);
    auto msDepth = std::make_unique<RenderTarget>(0x380000, RenderTarget::kDepthKind, four, false);
    msColor->setupColor(worker.get(), kTargetSize, kTargetSize);
    msDepth->setupDepth(worker.get(), kTargetSize, kTargetSize);
    FramebufferObjectKey msKey;
    msKey.color = RenderTargetKey(0x300000, kTargetSize, 2, RenderTarget::kColorKind);
    msKey.depth = RenderTargetKey(0x380000, kTargetSize, 2, RenderTarget::kDepthKind);
    FramebufferObjectCache::Entry* msFbo = fboCache->get(msKey, msColor.get(), msDepth.get());
    ASSERT_NE(msFbo, nullptr);
    ASSERT_EQ(static_cast<const rhi::VulkanTexture*>(msDepth->texture.get())->desc.multisampling.sampleCount, 4u);

    struct Rig {
        uint32_t samples;
        FramebufferRenderer* renderer;
        FramebufferObjectCache::Entry* fbo;
        RenderTarget* color;
        RenderTarget* depth;
        rhi::RenderMultisampling multisampling;
    };
    const Rig rigs[] = {{1, renderer.get(), fbo, colorTarget.get(), depthTarget.get(), rhi::RenderMultisampling()},
                        {4, msRenderer.get(), msFbo, msColor.get(), msDepth.get(), four}};
    for (const Rig& rig : rigs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << rig.samples << " samples");
            prism_test::plantFrame(*workload);
            setWorldViewport(2048);
            FramebufferPair& pair = prism_test::addPair(*workload);
            pair.drawColorArea = FixedPointRect(0, 0, 64, 64);
            prism_test::addProjection(*workload, 1, 0, FixedPointRect(0, 0, 64, 64));
            ProjectionDrawCall& begin = draw(0);
            begin.drawCall.vertexTestZMode = 1;
            begin.drawCall.vertexTestZIndex = 0;
            begin.faceStart = 0;
            // Two triangles whose indices are copied; an empty scissor draws nothing.
            ProjectionDrawCall& faces = draw(1, 2);
            faces.faceStart = 3;
            faces.drawCall.scissor = FixedPointRect(0, 0, 0, 0);
            draw(2).drawCall.vertexTestZMode = 2;
            workload->faceIndices = {0, 0, 0, 1, 2, 3, 3, 2, 1};
            workload->worldIndices.assign(4, 0);
            workload->vertexTestZVertexCount = 6;
            workload->updateUploadRanges();
            workload->growOutputBuffers(device.get());
            for (uint32_t list = 0; list < Workload::kUploadListCount; list++) {
                if (list != Workload::kFaceIndices) {
                    workload->uploadRanges[list] = UploadRange{};
                }
            }
            BufferUploadThread drawDataThread(device.get());
            workload->uploadDrawData(worker.get(), &drawDataThread);

            // The vertex's screen position, and the depth drawn so far; the output list
            // starts as a pattern neither outcome writes.
            const float position[4] = {c.x, c.y, c.z, 1.0f};
            auto upload = uploadBuffer(position, sizeof(position));
            const std::vector<uint32_t> pattern(6, 0xEEEEEEEEu);
            auto patternUpload = uploadBuffer(pattern.data(), pattern.size() * 4);
            rhi::RenderBuffer* screenPositions = workload->outputBuffers[Workload::kScreenPositions].buffer.get();
            rhi::RenderBuffer* testZIndices = workload->outputBuffers[Workload::kVertexTestZIndices].buffer.get();
            commandList->begin();
            rhi::RenderBufferBarrier toCopy[] = {{screenPositions, rhi::RenderBufferAccess::WRITE},
                                                 {testZIndices, rhi::RenderBufferAccess::WRITE}};
            rhi::RenderTextureBarrier toDepth[] = {{rig.depth->texture.get(), rhi::RenderTextureLayout::DEPTH_WRITE},
                                                   {rig.color->texture.get(), rhi::RenderTextureLayout::COLOR_WRITE}};
            commandList->barriers(rhi::RenderBarrierStage::COPY | rhi::RenderBarrierStage::GRAPHICS, toCopy, 2,
                                  toDepth, 2);
            commandList->copyBufferRegion(rhi::RenderBufferReference(screenPositions),
                                          rhi::RenderBufferReference(upload.get()), sizeof(position));
            commandList->copyBufferRegion(rhi::RenderBufferReference(testZIndices),
                                          rhi::RenderBufferReference(patternUpload.get()), pattern.size() * 4);
            commandList->setFramebuffer(rig.fbo->framebuffer.get());
            commandList->clearDepth(true, false, 0.5f, 0);
            rhi::RenderBufferBarrier toRead[] = {{screenPositions, rhi::RenderBufferAccess::READ},
                                                 {testZIndices, rhi::RenderBufferAccess::READ}};
            commandList->barriers(rhi::RenderBarrierStage::COMPUTE, toRead, 2, nullptr, 0);
            submitAndWait();

            rig.renderer->resetFrame(worker.get(), false, 1.0f, rig.multisampling);
            FramebufferRenderer::PassParameters p = wideParameters();
            p.framebufferObjects = rig.fbo;
            p.nativeWidth = kTargetSize;
            p.scaledWidth = kTargetSize;
            p.scaledHeight = kTargetSize;
            p.resolutionScale[0] = c.scaleX;
            p.resolutionScale[1] = c.scaleY;
            p.targetAspectRatio = p.gameAspectRatio;
            rig.renderer->addFramebufferPair(p);
            ASSERT_EQ(rig.renderer->entries.at(0).type, Type::VertexTestZ);
            ASSERT_EQ(rig.renderer->entries[0].testZ.indexCount, 6u);
            worker->commandList->begin();
            rig.renderer->endFrame(worker.get(), workload.get());
            std::vector<BufferUploadThread*> threads = {&drawDataThread};
            rig.renderer->recordUploads(worker.get(), threads, nullptr, nullptr, nullptr);
            rig.renderer->recordFramebuffer(worker.get(), 0);
            worker->commandList->end();
            rig.renderer->waitForUploads();
            worker->execute();
            worker->wait();

            const std::vector<uint32_t> out = readBuffer<uint32_t>(testZIndices, 6);
            const std::vector<uint32_t> expected =
                c.visible ? std::vector<uint32_t>{1, 2, 3, 3, 2, 1} : std::vector<uint32_t>(6, 0);
            EXPECT_EQ(out, expected);
        }
    }
    device->fn.vkDeviceWaitIdle(device->vk);
}

}  // namespace

namespace {

// Cache textures through the texture cache: its slots copied at the start of a frame, known
// hashes bound with their dimensions, unknown ones sampling slot 0, and the slot written into
// the TMEM array.
TEST_F(FramebufferRendererTest, CacheTexturesBoundBySlot) {
    auto copyWorker =
        std::make_unique<CommandWorker>(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    auto cache = std::make_unique<TextureCache>(worker.get(), copyWorker.get(), 1, library.get());
    std::vector<uint8_t> tmem(4096, 5);
    cache->queueGPUUploadTMEM(0x1234, 1, tmem.data(), 4096, 8, 4, 0, RDPTile(), false);
    cache->waitForGPUUploads();
    cache->incrementLock();
    renderer->copyTextureCacheState(cache.get());
    ASSERT_EQ(renderer->textureCount, 1u);
    ASSERT_NE(renderer->textures.at(0), nullptr);
    EXPECT_NE(renderer->textures[0]->tmem, nullptr);
    EXPECT_TRUE(renderer->freeTextureIndices.empty());

    std::vector<DrawCallTile> tiles(2);
    tiles[0].valid = tiles[1].valid = 1;
    tiles[0].textureId = 0x1234;
    tiles[1].textureId = 0x9999;  // never uploaded
    tiles[1].exceedsTmem = 1;
    std::vector<interop::GPUTile> gpuTiles(2);
    gpuTiles[1].textureIndex = 77;
    gpuTiles[1].tcScale[0] = 3.0f;
    gpuTiles[1].flags = 0x40;  // kept
    renderer->bindDrawTextures(tiles.data(), 2, gpuTiles.data(), nullptr, cache.get(), 1);
    EXPECT_EQ(gpuTiles[0].textureIndex, 0u);
    EXPECT_FLOAT_EQ(gpuTiles[0].textureDimensions[0], 8.0f);
    EXPECT_FLOAT_EQ(gpuTiles[0].textureDimensions[1], 4.0f);
    EXPECT_EQ(gpuTiles[0].texelMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(gpuTiles[1].textureIndex, 0u);
    EXPECT_FLOAT_EQ(gpuTiles[1].tcScale[0], 1.0f);
    EXPECT_FLOAT_EQ(gpuTiles[1].ulScale[0], 1.0f);
    EXPECT_EQ(gpuTiles[1].flags, 0x40u | (1u << 3));

    startFrame();
    renderer->endFrame(worker.get(), workload.get());
    renderer->waitForUploads();
    EXPECT_EQ(renderer->boundTextureVersions, renderer->textureVersions);
    cache->decrementLock();
    renderer.reset();
    cache.reset();
    copyWorker.reset();
}

}  // namespace

namespace {

// The warm-up's steps on the device: each draws its triangle with the ubershader pipeline
// its other mode picks into its own 12 x 12 targets (shade colour white over the cleared
// picture), the last step is followed by none, and without an ubershader nothing is drawn.
TEST_F(FramebufferRendererTest, WarmUpDrawsEachStepWithItsPipeline) {
    shaderCache = std::make_unique<SpecializedShaderCache>(0, 1);
    shaderCache->setupUbershader(device.get(), rhi::RenderShaderFormat::SPIRV, *library, Multisampling());
    RasterUbershader* ubershader = shaderCache->getUbershader();
    ASSERT_NE(ubershader, nullptr);
    UbershaderWarmUp warmUp(worker.get(), library.get(), shaderCache.get(), rhi::RenderMultisampling(), false);
    const bool expected[2][2] = {{false, false}, {true, true}};  // depth test, depth write per step
    // The renderer and the targets are made at the first step and serve every later one.
    const FramebufferRenderer* firstRenderer = nullptr;
    const RenderTarget* firstTarget = nullptr;
    for (uint32_t step = 0; step < UbershaderWarmUp::kStepOtherModes.size(); step++) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(warmUp.drawNextStep());
        EXPECT_EQ(warmUp.stepsDrawn(), step + 1);
        const FramebufferRenderer* drawn = warmUp.renderer();
        if (step == 0) {
            firstRenderer = drawn;
            firstTarget = warmUp.colorTarget();
        }
        EXPECT_EQ(drawn, firstRenderer);
        EXPECT_EQ(warmUp.colorTarget(), firstTarget);
        ASSERT_EQ(drawn->entries.size(), 1u);
        EXPECT_EQ(drawn->entries[0].type, Type::ScreenDraw);
        const rhi::RenderPipeline* pipeline = ubershader->getPipeline(expected[step][0], expected[step][1], false);
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(drawn->entries[0].draw.pipeline, pipeline);

        const uint32_t size = UbershaderWarmUp::kTargetSize;
        const std::vector<uint32_t> pixels =
            readTexture<uint32_t>(warmUp.colorTarget()->texture.get(), size, size, rhi::RenderFormat::R8G8B8A8_UNORM);
        // Inside the triangle (4,4)-(8,4)-(4,8), and outside it.
        EXPECT_EQ(pixels[5 * size + 5] & 0x00FFFFFFu, 0x00FFFFFFu);
        EXPECT_EQ(pixels[10 * size + 10] & 0x00FFFFFFu, 0u);
    }
    EXPECT_FALSE(warmUp.drawNextStep());
    EXPECT_EQ(warmUp.stepsDrawn(), uint32_t(UbershaderWarmUp::kStepOtherModes.size()));

    SpecializedShaderCache noUbershader(0, 1);
    UbershaderWarmUp nothing(worker.get(), library.get(), &noUbershader, rhi::RenderMultisampling(), false);
    EXPECT_FALSE(nothing.drawNextStep());
    EXPECT_EQ(nothing.colorTarget(), nullptr);

    // Without the shader cache, the worker or the library (each alone) nothing is drawn.
    UbershaderWarmUp noCache(worker.get(), library.get(), nullptr, rhi::RenderMultisampling(), false);
    UbershaderWarmUp noWorker(nullptr, library.get(), shaderCache.get(), rhi::RenderMultisampling(), false);
    UbershaderWarmUp noLibrary(worker.get(), nullptr, shaderCache.get(), rhi::RenderMultisampling(), false);
    for (UbershaderWarmUp* missing : {&noCache, &noWorker, &noLibrary}) {
        EXPECT_FALSE(missing->drawNextStep());
        EXPECT_EQ(missing->stepsDrawn(), 0u);
        EXPECT_EQ(missing->colorTarget(), nullptr);
    }
}

}  // namespace
