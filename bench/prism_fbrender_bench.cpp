// A fight-sized frame through the framebuffer renderer at 1x on the Vulkan backend (Mesa's
// software driver when installed): one 320 x 240 pair, a fill and 400 draw calls of ten
// triangles each (4,000 triangles) sampling 40 textures, recorded and executed in a
// workload's calling order. Arguments 0 and 1 take the textures the way a fight's are: 32 x 32
// RGBA16 tiles loaded into TMEM and uploaded through the texture cache (raw bytes and their
// decoded image), the cache's state copied and every draw's texture looked up each frame as
// the program does. Argument 0 draws with the ubershaders only; argument 1 with the
// specialised shaders of the frame's states, compiled before timing (the steady state of a
// running program); argument 2 with the ubershaders and tile copies of two sizes dealt to
// other slots every frame (a front end whose pictures change). Frames per second, the CPU
// time spent recording a frame, the CPU time of the whole process (the driver's threads
// included) per frame, and the texture groups the draws bind (more than one where the
// device's texture arrays hold fewer slots than the frame's textures take).
#include "prism/fbrender/framebuffer_renderer.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/raster/raster_ubershader.h"
#include "prism/raster/specialized_shader_cache.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/render_target.h"
#include "prism/textures/texture_cache.h"
#include "rhi_testing/vulkan_env.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Prism;

constexpr uint32_t kDrawCalls = 400;
constexpr uint32_t kTrianglesPerDraw = 10;
constexpr uint32_t kTextures = 40;

// The TMEM tile of the fight's textures: 32 x 32 RGBA16 at TMEM 0, wrapped in both
// directions.
RDPTile fightTextureTile() {
    RDPTile t;
    t.fmt = 0;
    t.siz = 2;
    t.line = 8;
    t.masks = t.maskt = 5;
    t.lrs = t.lrt = 31 << 2;
    return t;
}

uint64_t fightTextureHash(uint32_t t) { return 0x5EED0000ull + t; }

// Texture-cache tiles (`tileCopies` false) or tile copies with ids 100 and up.
void plantFightFrame(Workload& w, bool tileCopies) {
    w.reset(1);
    w.addFramebufferPair(0x100000, 0, 2, 320, 0x200000);
    FramebufferPair& pair = w.currentFramebufferPair();
    pair.drawColorArea = FixedPointRect(0, 0, 1280, 960);
    Projection& projection = pair.projections[pair.addProjection(0, 4)];
    projection.scissorArea = FixedPointRect(0, 0, 1280, 960);

    // Colour from the first texel, alpha one, in both cycles.
    const uint32_t ccL = (15u << 20) | (31u << 15) | (7u << 12) | (7u << 9) | (15u << 5) | 31u;
    const uint32_t ccH = (15u << 28) | (15u << 24) | (7u << 21) | (7u << 18) | (1u << 15) | (7u << 12) | (6u << 9) |
                         (1u << 6) | (7u << 3) | 6u;
    const auto addCall = [&](uint32_t index, uint32_t otherModeH, uint32_t triangles, uint32_t firstVertex,
                             uint32_t tile) {
        ProjectionDrawCall entry;
        DrawCall& dc = entry.drawCall;
        dc.callIndex = index;
        dc.triangleCount = triangles;
        dc.rect = FixedPointRect(0, 0, 1280, 960);
        dc.scissor = FixedPointRect(0, 0, 1280, 960);
        dc.rectLeftOrigin = dc.rectRightOrigin = dc.scissorLeftOrigin = dc.scissorRightOrigin = 2048;
        dc.otherModeH = otherModeH;
        dc.fillColor = 0x0001;
        dc.tileStart = tile;
        dc.tileCount = 1;
        entry.shaderDesc = {ccL, ccH, 0, 0, RenderFlags::smoothShading};
        entry.rawVertexStart = firstVertex;
        projection.addDrawCall(entry);
        pair.drawCount++;
        w.shaderDescriptions.push_back(entry.shaderDesc);
        w.drawConstants.emplace_back();
    };
    for (uint32_t t = 0; t < kTextures; t++) {
        interop::RDPTile& rdp = w.rdpTiles.emplace_back();
        w.gpuTiles.emplace_back();
        DrawCallTile tile;
        tile.valid = 1;
        if (tileCopies) {
            tile.usesTileCopy = 1;
            tile.textureId = 100 + t;
            tile.tileCopyWidth = tile.tileCopyHeight = 32;
        } else {
            // As the program turns the tile descriptor into the shader's record.
            tile.tile = fightTextureTile();
            tile.textureId = fightTextureHash(t);
            tile.sampleWidth = tile.sampleHeight = 32;
            tile.lineWidth = 32;
            rdp.fmt = 0;
            rdp.siz = 2;
            rdp.stride = 64;
            rdp.masks = rdp.maskt = 32;
            rdp.lrs = rdp.lrt = float(31 << 2);
            rdp.nativeSampler = 1;
        }
        w.drawCallTiles.push_back(tile);
    }
    addCall(0, 3u << 20, 1, 0, 0);  // the fill that clears the picture
    for (uint32_t d = 0; d < kDrawCalls; d++) {
        const float x0 = float((d * 37) % 280), y0 = float((d * 53) % 200);
        addCall(d + 1, 0, kTrianglesPerDraw, uint32_t(w.rawPositions.size() / 4), d % kTextures);
        for (uint32_t t = 0; t < kTrianglesPerDraw; t++) {
            const float s = float(t) * 3.0f;
            const float corners[3][2] = {{x0 + s, y0}, {x0 + s + 12.0f, y0 + 4.0f}, {x0 + s, y0 + 36.0f}};
            for (const auto& c : corners) {
                w.rawPositions.insert(w.rawPositions.end(), {c[0], c[1], 0.5f, 1.0f});
                w.rawTexcoords.insert(w.rawTexcoords.end(), {c[0] - x0, c[1] - y0});
                w.rawColors.insert(w.rawColors.end(), {1.0f, 1.0f, 1.0f, 1.0f});
            }
        }
    }
    w.faceIndices = {0, 0, 0};
    w.updateUploadRanges();
}

// Queues the frame's shader states and waits until the compile threads are done with them;
// false when a state got no specialised shader.
bool compileFrameShaders(SpecializedShaderCache& cache, const Workload& w) {
    for (const ProjectionDrawCall::ShaderDescription& d : w.shaderDescriptions) {
        cache.submit(RenderParams{d.combine0, d.combine1, d.otherModeL, d.otherModeH, d.renderFlags});
    }
    for (;;) {
        {
            std::lock_guard lock(cache.queueMutex);
            if (cache.compileQueue.empty() && cache.busyThreads == 0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (const ProjectionDrawCall::ShaderDescription& d : w.shaderDescriptions) {
        if (cache.getShader(RenderParams{d.combine0, d.combine1, d.otherModeL, d.otherModeH, d.renderFlags}) == nullptr)
            return false;
    }
    return true;
}

// CPU time of every thread of the process, the driver's included: a figure that a busy
// machine disturbs less than the time per frame.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_FramebufferRendererFightFrame(benchmark::State& state) {
    const bool specialized = state.range(0) == 1;
    // Argument 2: ubershaders only, with tile copies of two sizes dealt to other slots every
    // frame, as the front end's changing pictures are: a fresh renderer deals them from the
    // first slot on.
    const bool shuffled = state.range(0) == 2;
    rhi_testing::SoftwareDevice gpu;
    if (!gpu.open()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    rhi::RenderDevice* device = gpu.device.get();
    ShaderLibrary library(false, false);
    library.setupCommonShaders(gpu.renderInterface.get(), device);
    library.setupMultisamplingShaders(gpu.renderInterface.get(), device, rhi::RenderMultisampling());
    SpecializedShaderCache shaderCache(specialized ? 2 : 0, 1);
    shaderCache.setupUbershader(device, rhi::RenderShaderFormat::SPIRV, library, Multisampling());
    shaderCache.getUbershader()->waitForPipelines();

    CommandWorker worker(device, "Framebuffer renderer bench", rhi::RenderCommandListType::DIRECT);
    RenderTarget color(0x100000, RenderTarget::kColorKind, rhi::RenderMultisampling(), false);
    RenderTarget depth(0x200000, RenderTarget::kDepthKind, rhi::RenderMultisampling(), false);
    color.setupColor(&worker, 320, 240);
    depth.setupDepth(&worker, 320, 240);
    FramebufferObjectCache fboCache(device);
    FramebufferObjectKey key;
    key.color = RenderTargetKey(0x100000, 320, 2, RenderTarget::kColorKind);
    key.depth = RenderTargetKey(0x200000, 320, 2, RenderTarget::kDepthKind);
    FramebufferObjectCache::Entry* fbo = fboCache.get(key, &color, &depth);

    // The fight's textures: TMEM images of their own bytes, queued as the program queues a
    // loaded tile.
    CommandWorker textureWorker(device, "Framebuffer renderer bench textures", rhi::RenderCommandListType::DIRECT);
    CommandWorker copyWorker(device, "Framebuffer renderer bench copies", rhi::RenderCommandListType::COPY);
    TextureCache textureCache(&textureWorker, &copyWorker, 1, &library);
    if (!shuffled) {
        std::vector<uint8_t> tmem(kTMEMSize);
        uint32_t seed = 0x1234567u;
        for (uint32_t t = 0; t < kTextures; t++) {
            for (uint8_t& b : tmem) {
                seed = seed * 1664525u + 1013904223u;
                b = uint8_t(seed >> 24);
            }
            textureCache.queueGPUUploadTMEM(fightTextureHash(t), 0, tmem.data(), int32_t(tmem.size()), 32, 32, 0,
                                            fightTextureTile(), true);
        }
        textureCache.waitForGPUUploads();
    }

    FramebufferStore store;
    for (uint32_t t = 0; t < kTextures && shuffled; t++) {
        TileCopy& copy = store.tileCopies[100 + t];
        copy.id = 100 + t;
        // Copies of two widths, one a multiple of 32 that is not a power of two, made the
        // way the program makes them.
        copy.width = (t % 3) == 0 ? 96 : 32;
        copy.height = 32;
        store.ensureTileCopyTexture(&worker, copy, false, false);
    }

    auto workload = std::make_unique<Workload>();
    plantFightFrame(*workload, shuffled);
    if (specialized && !compileFrameShaders(shaderCache, *workload)) {
        state.SkipWithError("a specialised shader failed to compile");
        return;
    }
    auto rendererPtr = std::make_unique<FramebufferRenderer>(&worker, &library);
    BufferUploadThread drawDataThread(device);
    BufferUploadThread tileThread(device);

    double recordSeconds = 0.0;
    uint64_t frames = 0;
    const auto renderFrame = [&]() {
        const auto start = std::chrono::steady_clock::now();
        if (shuffled) {
            rendererPtr.reset();
            rendererPtr = std::make_unique<FramebufferRenderer>(&worker, &library);
            for (uint32_t t = 0; t < kTextures; t++) {
                workload->drawCallTiles[t].textureId = 100 + (t * 7 + uint32_t(frames) * 11) % kTextures;
            }
        }
        FramebufferRenderer& renderer = *rendererPtr;
        TextureCache* cache = shuffled ? nullptr : &textureCache;
        if (cache != nullptr) {
            cache->incrementLock();
            renderer.copyTextureCacheState(cache);
        }
        workload->uploadDrawData(&worker, &drawDataThread);
        renderer.resetFrame(&worker, false, 1.0f, rhi::RenderMultisampling());
        FramebufferRenderer::PassParameters p;
        p.worker = &worker;
        p.framebufferObjects = fbo;
        p.workload = workload.get();
        p.nativeWidth = 320;
        p.scaledWidth = 320;
        p.scaledHeight = 240;
        p.shaderCache = &shaderCache;
        p.ubershadersOnly = !specialized;
        p.maxDrawCalls = kDrawCalls + 1;
        renderer.addFramebufferPair(p);
        renderer.bindDrawTextures(workload->drawCallTiles.data(), uint32_t(workload->drawCallTiles.size()),
                                  workload->gpuTiles.data(), &store, cache, frames + 1);
        std::vector<BufferUploadThread::Upload> tileUploads(1);
        tileUploads[0].data = workload->gpuTiles.data();
        tileUploads[0].end = workload->gpuTiles.size();
        tileUploads[0].stride = sizeof(interop::GPUTile);
        tileUploads[0].bufferFlags = rhi::RenderBufferFlag::STORAGE;
        tileUploads[0].pair = &workload->buffers[Workload::kGPUTiles];
        tileThread.submit(&worker, tileUploads);
        worker.commandList->begin();
        renderer.endFrame(&worker, workload.get());
        std::vector<BufferUploadThread*> threads = {&drawDataThread, &tileThread};
        renderer.recordUploads(&worker, threads, nullptr, nullptr, nullptr);
        renderer.recordFramebuffer(&worker, 0);
        worker.commandList->end();
        recordSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        renderer.waitForUploads();
        worker.execute();
        worker.wait();
        if (cache != nullptr) {
            cache->decrementLock();
        }
        renderer.advanceFrameCounter();
    };
    // The driver builds its pipeline variants on the first frame.
    renderFrame();
    // Every texture of the frame is sampled from a slot of its own by every draw of it, each
    // draw through the arrays it binds (the texture group it is in when the frame's slots
    // reach past the device's arrays: without descriptor indexing they hold 32).
    const auto ownSlots = [&]() {
        const FramebufferRenderer& renderer = *rendererPtr;
        std::vector<uint32_t> slotOf(kTextures, FramebufferRenderer::kNoTextureGroup);
        std::vector<bool> taken;
        for (uint32_t d = 0; d < kDrawCalls; d++) {
            const uint32_t u = d + 1;  // after the fill
            const uint32_t t = d % kTextures;
            uint32_t slot = workload->gpuTiles[t].textureIndex;
            if (!renderer.textureGroups.empty()) {
                const uint32_t group = renderer.entryTextureGroups.at(u);
                if (group >= renderer.textureGroups.size() || slot >= renderer.textureGroups[group].size()) {
                    return false;
                }
                slot = renderer.textureGroups[group][slot];
            } else if (slot >= renderer.textureArrayLimit) {
                return false;
            }
            if (slotOf[t] == FramebufferRenderer::kNoTextureGroup) {
                if (slot < taken.size() && taken[slot]) {
                    return false;
                }
                taken.resize(std::max<size_t>(taken.size(), slot + 1), false);
                taken[slot] = true;
                slotOf[t] = slot;
            } else if (slotOf[t] != slot) {
                return false;
            }
        }
        return true;
    };
    if (!ownSlots()) {
        state.SkipWithError("the frame's textures share slots");
        return;
    }
    recordSeconds = 0.0;
    const double cpuStart = processCpuSeconds();
    for (auto _ : state) {
        renderFrame();
        frames++;
    }
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    if (!ownSlots()) {
        state.SkipWithError("the frame's textures share slots");
        return;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.counters["record_ms"] = frames > 0 ? recordSeconds * 1000.0 / double(frames) : 0.0;
    state.counters["cpu_ms"] = frames > 0 ? cpuSeconds * 1000.0 / double(frames) : 0.0;
    state.counters["triangles"] = double(kDrawCalls * kTrianglesPerDraw);
    state.counters["textures"] = double(kTextures);
    state.counters["array_slots"] = double(rendererPtr->textureArrayLimit);
    state.counters["texture_groups"] = double(std::max<size_t>(rendererPtr->textureGroups.size(), 1));
}
BENCHMARK(BM_FramebufferRendererFightFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
