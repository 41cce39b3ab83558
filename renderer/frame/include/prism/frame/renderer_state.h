// The game side of the renderer: the one object through which the display-list decoders turn
// commands into the draw calls of the current frame. It owns the RSP and RDP state, the draw
// call under construction with the dirty mask of the state pieces it still has to take, the
// draw-call groups of the background commands, the display-list call stack, the framebuffer
// operations waiting for the current framebuffer pair, and the GPU helpers the frame flush
// drives. Display-list thread only; nothing here is locked.
#pragma once

#include "prism/common/timing.h"
#include "prism/common/user_config.h"
#include "prism/frame/combiner.h"
#include "prism/frame/frame_config.h"
#include "prism/frame/rsp_state.h"
#include "prism/frame/vi_registers.h"
#include "prism/frame/workload.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/gpu/command_worker.h"
#include "prism/gpu/rsp_stages.h"
#include "prism/targets/render_target_store.h"
#include "prism/textures/texture_upload_tracker.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Prism {

// The draw attribute of bit `bit` of a draw call's change mask ("Zero", "UID", "Tris", ...,
// "Unknown" for a bit without attribute).
const char* drawAttributeName(uint32_t bit);

class DisplayListDriver;
class RDP;
class TextureCache;
struct ShaderLibrary;

// The RDRAM the renderer may touch: the first 512 MiB of the console's address space.
inline constexpr uint64_t kMappedRDRAMSize = 0x20000000;

class RendererState {
public:
    // Objects of the application the renderer state works with. Entries may be null where
    // the renderer runs without them (tests, the frame state alone).
    struct Services {
        rhi::RenderDevice* device = nullptr;
        CommandWorker* gameWorker = nullptr;  // game-side GPU work
        const ShaderLibrary* shaderLibrary = nullptr;
        BufferUploadThread* drawDataUploadThread = nullptr;
        BufferUploadThread* transformUploadThread = nullptr;
        BufferUploadThread* pairParamsUploadThread = nullptr;
        TextureCache* textureCache = nullptr;
        EmulatorConfiguration* emulatorConfig = nullptr;
        EnhancementConfiguration* enhancementConfig = nullptr;
        RenderUserConfig* userConfig = nullptr;
        bool usesHDR = false;          // the shader library's colour format
        uint32_t graphicsAPI = 1;      // 0 D3D12, 1 Vulkan, 2 Metal
    };

    uint8_t* rdram = nullptr;
    uint64_t rdramSize = kMappedRDRAMSize;
    uint32_t* miInterruptRegister = nullptr;
    std::function<void()> checkInterrupts;
    std::unique_ptr<RspState> rsp;
    std::unique_ptr<RDP> rdp;
    TextureUploadTracker uploadedTextureHashes;
    FramebufferStore framebufferStore;
    ScratchTexturePool scratchTexturePool;
    RenderTargetStore renderTargetStore;
    std::unique_ptr<FramebufferObjectCache> framebufferObjectCache;
    std::unique_ptr<RspProcessStage> rspProcessStage;
    uint64_t frameCounter = 0;
    std::vector<uint64_t> evictedTextureHashes;
    std::unique_ptr<RenderTarget> sharedDepthTarget;
    DrawCall drawCall;
    uint32_t dirtyMask = 0x0FFFFFFF;
    DrawCallGroup drawCallGroup;
    uint8_t lightingActive = 0;
    std::vector<FramebufferOperation> pendingFramebufferOperations;
    std::vector<uint32_t> pendingDiscards;
    std::vector<uint64_t> displayListStack;
    std::vector<Framebuffer*> changedFramebuffers;
    float lightEstimateIntensity = 1.5f;
    float lightEstimateDistance = 25000.0f;
    uint8_t estimateProjectionLights = 0;
    uint8_t useDefaultMaterialValue = 0;
    float defaultMaterialValue = 1.0f;
    uint32_t currentDisplayListAddress = 0;
    uint64_t displayListCounter = 0;
    uint8_t framebufferChangesPending = 1;
    uint32_t workloadCursorAtFlush = 0;
    VIRegisters lastVIRegisters;
    uint64_t lastScreenHash = 0;
    uint32_t viUnchangedCount = 0;
    VIHistory viHistory;
    ProfilingTimer gameTimer{120};
    ProfilingTimer flushTimer{120};
    ProfilingTimer inspectorTimer{120};
    // The screen update's "Update Screen (VI Changed)" (ticked at each VI change) and
    // "Update Screen (CPU)" timers.
    ProfilingTimer viChangedTimer{120};
    ProfilingTimer updateScreenTimer{120};
    // While not empty, every texture a frame samples is dumped into this folder once.
    std::filesystem::path textureDumpFolder;
    uint64_t workloadIdCounter = 0;
    uint64_t lastPresentId = 0;
    uint32_t msaaSampleShift = 0;
    Services services;
    float texcoordInterpolationParams[2] = {8092.0f, 8092.0f};
    uint8_t texcoordInterpolationPadding[8] = {};
    uint16_t gameRateOverride = 0xFFFF;
    uint8_t renderToRamOverride = 0xFF;
    uint8_t vertexTestZActive = 0;
    float extendedScale = 1.0f;
    uint8_t extendedAddressing = 0;
    // The display-list driver that walks into this state (it sets itself), and the words the
    // RDP half commands leave for the command after them.
    DisplayListDriver* displayListDriver = nullptr;
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;

    // `rdramSize`: the bytes at `rdram` the renderer may read and write (all of the mapped
    // RDRAM in the program; less in tests).
    RendererState(uint8_t* rdram, uint32_t* miInterruptRegister, std::function<void()> checkInterrupts,
                  uint64_t rdramSize = kMappedRDRAMSize);
    ~RendererState();
    RendererState(const RendererState&) = delete;
    RendererState& operator=(const RendererState&) = delete;

    void setup(const Services& newServices);

    // The record at the workload queue's write cursor; the state's own record until the
    // queue hands one over.
    Workload& currentWorkload() { return *workload; }
    void setCurrentWorkload(Workload* record) { workload = record != nullptr ? record : ownWorkload.get(); }

    // RDRAM access. `rdramRange` answers the host bytes of [address, address + length) or
    // null when any of it lies outside the RDRAM the renderer may touch; the first refusal
    // of a display-list walk is logged.
    uint8_t* fromRDRAM(uint32_t offset) { return rdram + offset; }
    uint8_t* rdramRange(uint64_t address, uint64_t length);
    bool rdramRangeValid(uint64_t address, uint64_t length) const {
        return address <= rdramSize && length <= rdramSize - address;
    }
    // A new display-list walk: the next refused range is logged again.
    void beginWalk() { rangeRefusedThisWalk = false; }
    uint32_t refusedRangeCount() const { return refusedRanges; }

    void setDirtyFlag(uint32_t bit) { dirtyMask |= 1u << (bit % 32); }
    bool flushIfDirty();
    void flush();
    void applyDirtyState();
    void closeFramebufferPair(uint32_t reason);
    void flushFramebufferChanges();

    // The call stack grows as deep as the lists call; the walk's command budget bounds it.
    void pushReturnAddress(uint64_t position) { displayListStack.push_back(position); }
    // 0 when the stack is empty.
    uint64_t popReturnAddress();
    void beginDrawCallGroup(const void* key);
    void endDrawCallGroup();

    void raiseDPInterrupt();
    void raiseSPInterrupt();

    void setGameRateOverride(uint16_t value) { gameRateOverride = value; }
    void setRenderToRamOverride(uint8_t value) { renderToRamOverride = value; }
    void setExtendedScale(float value) { extendedScale = value; }
    void setExtendedAddressing(bool value) { extendedAddressing = value ? 1 : 0; }
    void setTexcoordInterpolationParams(int16_t a, int16_t b);

    // Only the tests call this: it serves the developer tools, which the program never opens.
    static const char* flushReasonText(uint32_t reason);

    // The configuration records through the services, their defaults when none is wired.
    const EmulatorConfiguration& emulatorConfig() const;
    const EnhancementConfiguration& enhancementConfig() const;
    const RenderUserConfig& userConfig() const;

private:
    std::unique_ptr<Workload> ownWorkload;
    Workload* workload = nullptr;
    bool rangeRefusedThisWalk = false;
    uint32_t refusedRanges = 0;

    void deriveDrawCallTiles(Workload& w, bool copyWithGPU);
};

}  // namespace Prism
