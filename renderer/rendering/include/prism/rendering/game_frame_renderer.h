// The frame flush's GPU work on the game side. At the RDP full sync the display-list driver
// runs the frame flush through this object: the draw data and the transforms of the frame
// go to the buffer-upload threads, the frame's TMEM loads are replayed, textures the cache
// no longer holds are forgotten, and the workload is published to the workload queue, whose
// next record the renderer state then fills.
//
// With "Render to RAM" on, the framebuffer pairs of the frame are also rendered here, on the
// game-side worker, and what they drew is written back into RDRAM, so that the game can
// read it before the frame ends (a framebuffer sampled as a texture, a copy made by the
// CPU). This rendering uses only the renderer state's own framebuffer store, render-target
// store and framebuffer renderer; the texture cache, the shader cache and the device's
// queues, which the workload thread uses too, are each used under their own lock.
//
// Everything here runs on the display-list thread.
#pragma once

#include "prism/fbrender/framebuffer_renderer.h"
#include "prism/frame/frame_flush.h"
#include "prism/frame/renderer_state.h"
#include "prism/frame/vi_registers.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Prism {

class DisplayListDriver;
class SpecializedShaderCache;
class WorkloadQueue;
struct PairTargetSet;
struct PresetLibrary;

// What the frame flush works with besides the renderer state. Every entry may be null or
// empty; what is missing is skipped.
struct FrameFlushServices {
    // Receives the finished workloads; the renderer state fills its write record.
    WorkloadQueue* workloadQueue = nullptr;
    // Specialised shaders are requested here, and its ubershader's pipelines waited for.
    SpecializedShaderCache* shaderCache = nullptr;
    // Material and light presets applied to the frame.
    PresetLibrary* presets = nullptr;
    // Developer mode: the inspector window, once per frame.
    std::function<void(RendererState&)> inspect;
    // "Present Early": the forced screen update for a VI snapshot that shows a framebuffer
    // the frame drew, and whether the hot key turned presenting early off.
    std::function<void(const VIRegisters&)> presentEarly;
    std::function<bool()> presentEarlyBlocked;
    // Stamps the debugger's view and limits into each published workload.
    std::function<void(Workload&)> stampDebugger;
};

// The pair rendering of one frame flush into RDRAM.
struct PairRenderContext {
    // Pairs [0, nextPair) are in RDRAM already.
    uint32_t nextPair = 0;
    // Draw calls whose per-draw records were queued, and how many the workload has.
    uint32_t uploadedDrawCalls = 0;
    uint32_t recordedDrawCalls = 0;
    // The vertex pass ran for this workload.
    bool rspProcessed = false;
    // The next render pass of the framebuffer renderer.
    int32_t passIndex = 0;
    std::array<float, 4> scale = {1.0f, 1.0f, 0.0f, 0.0f};
};

class GameFrameRenderer {
public:
    // Completes the renderer state's set-up (after RendererState::setup): the framebuffer
    // renderer of the game-side worker. Without a device, worker or shader library the
    // flush does its CPU work only.
    explicit GameFrameRenderer(RendererState& state);
    ~GameFrameRenderer();
    GameFrameRenderer(const GameFrameRenderer&) = delete;
    GameFrameRenderer& operator=(const GameFrameRenderer&) = delete;

    // The driver's full sync runs the frame flush with these services from now on; the
    // renderer state fills the queue's write record.
    void connect(DisplayListDriver& driver, const FrameFlushServices& services);
    // The hooks the flush runs with (connect's services).
    const FrameFlushHooks& hooks() const { return flushHooks; }
    // Runs one frame flush now.
    void flush();

    // The flush's GPU step after its draw pass: uploads, the loads replayed, with
    // `renderToRam` the pairs rendered into RDRAM, then the texture cache's eviction.
    void renderFrame(bool renderToRam);
    // The frame itself; `cacheLocked` says whether it holds the texture cache's lock.
    void drawFrame(bool renderToRam, bool& cacheLocked);
    // Renders pairs [context.nextPair, end) of the current workload into RDRAM.
    void renderPairsToRAM(uint32_t end);
    // New multisampling settings, while no frame is being flushed: the renderer state's
    // framebuffer objects, render targets and shared depth target go (made again on first
    // use), as do the framebuffer renderer's dummy targets; the sample shift follows a
    // count of 1, 2, 4 or 8.
    void updateMultisampling(const rhi::RenderMultisampling& multisampling);

    RendererState& state;
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    PairRenderContext context;
    // Frames whose pairs were rendered into RDRAM, and the render-to-RAM submissions made.
    uint64_t framesRenderedToRAM = 0;
    uint64_t pairSubmissions = 0;
    // The running count of the framebuffer downloads (write-backs) and RDRAM row uploads
    // recorded here; a write-back's dither noise is seeded with its place in it.
    uint32_t transferCount = 0;

private:
    FrameFlushServices services;
    FrameFlushHooks flushHooks;
    DisplayListDriver* driver = nullptr;

    bool gpuReady();
    void uploadDrawData();
    void startPairFrame();
    bool preparePair(uint32_t pairIndex, PairTargetSet& out);
    void growTargets(bool growDepth);
    void addFrameLights(Workload& w);
    void applyMaterialPresets(Workload& w, ProjectionDrawCall& entry);
    void estimateProjectionLight(Projection& projection);
};

}  // namespace Prism
