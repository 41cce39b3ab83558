// The renderer's frame path on a device, as the renderer application builds it: the shader
// library, the game-side worker with its three upload threads, the shader cache with its
// ubershader, the texture cache, the renderer state set up over them, the frame flush
// connected to a display-list driver, and (optionally) the workload queue whose thread
// renders every published workload. Used by the frame-rendering tests and benchmarks; the
// caller owns the device, the renderer state and the driver, and must call `teardown`
// before any of them goes.
#pragma once

#include "prism/gbi/gbi.h"
#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/command_worker.h"
#include "prism/raster/raster_ubershader.h"
#include "prism/raster/specialized_shader_cache.h"
#include "prism/rendering/game_frame_renderer.h"
#include "prism/rendering/gpu_frame_renderer.h"
#include "prism/queues/shared_resources.h"
#include "prism/queues/workload_queue.h"
#include "prism/shaders/shader_library.h"
#include "prism/textures/texture_cache.h"

#include <array>
#include <memory>

namespace prism_test {

struct FrameRenderingRig {
    rhi::RenderDevice* device = nullptr;
    std::unique_ptr<Prism::ShaderLibrary> library;
    std::unique_ptr<Prism::CommandWorker> gameWorker;
    std::unique_ptr<Prism::CommandWorker> workloadWorker;
    std::unique_ptr<Prism::CommandWorker> textureDirect;
    std::unique_ptr<Prism::CommandWorker> textureCopy;
    std::array<std::unique_ptr<Prism::BufferUploadThread>, 3> gameThreads;
    std::array<std::unique_ptr<Prism::BufferUploadThread>, 3> workloadThreads;
    std::unique_ptr<Prism::SpecializedShaderCache> shaderCache;
    std::unique_ptr<Prism::TextureCache> textureCache;
    Prism::SharedResources shared;
    Prism::GpuFrameRenderer frameRenderer;
    std::unique_ptr<Prism::WorkloadQueue> queue;
    std::unique_ptr<Prism::GameFrameRenderer> game;
    Prism::RendererState* state = nullptr;

    // Everything above over `device`; with `withQueue` the workload thread runs and takes
    // the flushed workloads.
    void build(rhi::RenderInterface* renderInterface, rhi::RenderDevice* newDevice, Prism::RendererState& rendererState,
               Prism::DisplayListDriver& driver, bool withQueue) {
        device = newDevice;
        state = &rendererState;
        library = std::make_unique<Prism::ShaderLibrary>(false, false);
        library->setupCommonShaders(renderInterface, device);
        rhi::RenderMultisampling single;
        single.sampleCount = 1;
        library->setupMultisamplingShaders(renderInterface, device, single);
        gameWorker = std::make_unique<Prism::CommandWorker>(device, "Framebuffer Graphics",
                                                            rhi::RenderCommandListType::DIRECT);
        workloadWorker = std::make_unique<Prism::CommandWorker>(device, "Workload Graphics",
                                                                rhi::RenderCommandListType::DIRECT);
        textureDirect = std::make_unique<Prism::CommandWorker>(device, "Texture Direct",
                                                               rhi::RenderCommandListType::DIRECT);
        textureCopy = std::make_unique<Prism::CommandWorker>(device, "Texture Copy", rhi::RenderCommandListType::COPY);
        for (uint32_t i = 0; i < 3; i++) {
            gameThreads[i] = std::make_unique<Prism::BufferUploadThread>(device);
            workloadThreads[i] = std::make_unique<Prism::BufferUploadThread>(device);
        }
        shaderCache = std::make_unique<Prism::SpecializedShaderCache>(0, 1);
        shaderCache->setupUbershader(device, rhi::RenderShaderFormat::SPIRV, *library, Prism::Multisampling());
        shaderCache->getUbershader()->waitForPipelines();
        textureCache = std::make_unique<Prism::TextureCache>(textureDirect.get(), textureCopy.get(), 1, library.get());

        Prism::RendererState::Services services = rendererState.services;
        services.device = device;
        services.gameWorker = gameWorker.get();
        services.shaderLibrary = library.get();
        services.drawDataUploadThread = gameThreads[0].get();
        services.transformUploadThread = gameThreads[1].get();
        services.pairParamsUploadThread = gameThreads[2].get();
        services.textureCache = textureCache.get();
        rendererState.setup(services);
        game = std::make_unique<Prism::GameFrameRenderer>(rendererState);

        Prism::FrameFlushServices flush;
        flush.shaderCache = shaderCache.get();
        if (withQueue) {
            queue = std::make_unique<Prism::WorkloadQueue>();
            Prism::WorkloadQueue::Resources resources;
            resources.device = device;
            resources.worker = workloadWorker.get();
            for (uint32_t i = 0; i < 3; i++) {
                resources.uploadThreads[i] = workloadThreads[i].get();
            }
            resources.sharedResources = &shared;
            resources.shaderCache = shaderCache.get();
            resources.textureCache = textureCache.get();
            resources.shaderLibrary = library.get();
            resources.graphicsAPI = 1;
            resources.frameRenderer = &frameRenderer;
            queue->setup(resources);
            flush.workloadQueue = queue.get();
        }
        game->connect(driver, flush);
    }

    // The colour target the workload thread drew the image at `address` into.
    Prism::RenderTarget* sharedColorTarget(uint32_t address, uint32_t width, uint8_t siz) {
        return shared.renderTargetStore.get(
            Prism::RenderTargetKey(address, width, siz, Prism::RenderTarget::kColorKind));
    }

    void teardown() {
        if (queue != nullptr) {
            queue->stop();
        }
        if (state != nullptr) {
            state->setCurrentWorkload(nullptr);
        }
        queue.reset();
        game.reset();
        if (textureCache != nullptr) {
            textureCache->waitForStreamWorkers(true);
        }
        textureCache.reset();
        shaderCache.reset();
        for (auto& thread : gameThreads) {
            thread.reset();
        }
        for (auto& thread : workloadThreads) {
            thread.reset();
        }
        {
            std::lock_guard lock(shared.renderTargetMutex);
            shared.renderTargetStore.destroyAll();
            shared.framebufferStore.clearTileCopies();
            shared.framebufferStore.framebuffers.clear();
            shared.interpolatedTargets.clear();
        }
        textureCopy.reset();
        textureDirect.reset();
        workloadWorker.reset();
        gameWorker.reset();
        // The renderer state is the test's, and may be gone before a second teardown.
        state = nullptr;
    }
};

}  // namespace prism_test
