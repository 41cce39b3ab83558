// The renderer for one game window: built over the host's core record (window, RDRAM, the
// MI and VI register pointers, the check-interrupts callback), it reads its configuration,
// chooses the graphics API and device, builds the queues, workers, caches, fixed shaders
// and threads, runs display lists and screen updates, and tears everything down in a
// fixed order (a device always before its interface).
//
// Construction, setup, the per-frame operations, end and destruction run on one thread
// (the host's graphics thread). The event filter and the hot keys run on the thread that
// pumps the window's events.
#pragma once

#include "prism/app/application_window.h"
#include "prism/app/device_choice.h"
#include "prism/app/present_step.h"
#include "prism/common/timing.h"
#include "prism/common/user_config.h"
#include "prism/common/user_paths.h"
#include "prism/frame/frame_config.h"
#include "prism/frame/frame_flush.h"
#include "prism/inspector/game_editor.h"
#include "prism/frame/renderer_state.h"
#include "prism/frame/screen_update.h"
#include "prism/frame/vi_registers.h"
#include "prism/queues/present_queue.h"
#include "prism/queues/shared_resources.h"
#include "prism/queues/workload_queue.h"
#include "prism/rendering/game_frame_renderer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Prism {

class DisplayListDriver;
class SpecializedShaderCache;
class TextureCache;
struct BufferUploadThread;
struct CommandWorker;
struct ShaderLibrary;

struct ApplicationConfiguration {
    std::filesystem::path appId = "prism";
    std::filesystem::path dataFolder;
    bool useUserDataFolder = true;
    bool useConfigurationFile = true;
};

struct Application : public ApplicationWindow::Listener {
    // The host's record, 29 pointer-width fields.
    struct Core {
        SDL_Window* window = nullptr;
        uint8_t* reserved0 = nullptr;
        uint8_t* RDRAM = nullptr;
        uint8_t* reserved1 = nullptr;
        uint8_t* reserved2 = nullptr;
        uint32_t* miInterrupt = nullptr;
        std::array<uint32_t*, 8> reservedRegisters = {};
        // Control, origin, width, interrupt line, current line, burst, V sync, H sync, leap,
        // H start, V start, V burst, X scale, Y scale.
        std::array<uint32_t*, 14> viRegisters = {};
        void (*checkInterrupts)() = nullptr;

        // The fourteen VI registers through their pointers, with the hardware masks.
        VIRegisters readVIRegisters() const;
    };

    enum class SetupResult : uint32_t {
        Success = 0,
        LibrariesNotLoaded = 1,
        UnsupportedGraphicsAPI = 2,
        GraphicsAPIFailed = 3,
        NoCompatibleDevice = 4,
    };

    static constexpr uint32_t kBufferUploaderCount = 6;

    Core core;
    RenderUserConfig userConfig;
    EmulatorConfiguration emulatorConfig;
    EnhancementConfiguration enhancementConfig;
    ApplicationConfiguration appConfig;
    // 4 until setup chooses (0 Direct3D 12, 1 Vulkan).
    RenderUserConfig::GraphicsAPI chosenGraphicsAPI = RenderUserConfig::GraphicsAPI(4);
    std::atomic<bool> inspectorJustOpened{false};
    UserPaths userPaths;
    std::unique_ptr<DisplayListDriver> displayListDriver;
    std::unique_ptr<RendererState> rendererState;
    std::unique_ptr<ApplicationWindow> appWindow;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
    std::unique_ptr<CommandWorker> framebufferGraphicsWorker;
    std::array<std::unique_ptr<BufferUploadThread>, kBufferUploaderCount> bufferUploaders;
    std::unique_ptr<CommandWorker> textureDirectWorker;
    std::unique_ptr<CommandWorker> textureCopyWorker;
    std::unique_ptr<CommandWorker> workloadGraphicsWorker;
    std::unique_ptr<CommandWorker> presentGraphicsWorker;
    std::unique_ptr<SpecializedShaderCache> shaderCache;
    std::unique_ptr<TextureCache> textureCache;
    std::unique_ptr<ShaderLibrary> shaderLibrary;
    std::unique_ptr<WorkloadQueue> workloadQueue;
    std::unique_ptr<PresentQueue> presentQueue;
    std::unique_ptr<SharedResources> sharedResources;
    std::unique_ptr<rhi::RenderInterface> renderInterface;
    uint32_t threadsAvailable = 1;
    ProfilingTimer displayListTimer{120};
    ProfilingTimer screenUpdateTimer{120};

    // What setup derived, kept for the per-frame operations.
    bool usesHDR = false;
    bool usesHardwareResolve = false;
    // The texture cache's size limit set at setup (bytes).
    uint64_t textureCacheLimit = 0;
    // The present step the present thread runs, the frame renderer of the workload thread,
    // the frame flush's GPU work on this thread, and the inspector's game editor with the
    // screen update's target it makes.
    std::unique_ptr<SwapChainPresentStep> presentStep;
    std::unique_ptr<WorkloadFrameRenderer> frameRenderer;
    std::unique_ptr<GameFrameRenderer> gameFrameRenderer;
    std::unique_ptr<GameEditor> gameEditor;
    ScreenUpdateTarget screenUpdateTarget;

    // Replaceable steps (tests; the defaults are the platform's and the GPU frame renderer).
    std::function<bool()> loadLibraries;
    RenderInterfaceFactory interfaceFactory;
    std::function<std::unique_ptr<WindowSystem>()> windowSystemFactory;
    std::function<std::unique_ptr<PresentInspector>(Application&)> inspectorFactory;
    std::function<std::unique_ptr<WorkloadFrameRenderer>(Application&)> frameRendererFactory;
    // Set before `setup` when the window belongs to another thread: the window work the
    // renderer's threads need is posted through it (the window keeps it from set-up on).
    std::function<void(std::function<void()>)> windowThreadPost;
    // Set before `setup`: a thread (or memory) the system refused the workload thread after
    // set-up, as WorkloadQueue::Resources::threadRefused says.
    std::function<void(const std::string& what, bool doneWithout)> threadRefused;
    // Bytes of RDRAM the renderer may touch at core.RDRAM.
    uint64_t rdramSize = kMappedRDRAMSize;

    // May throw std::filesystem::filesystem_error when the data folder cannot be created.
    Application(const Core& core, const ApplicationConfiguration& config);
    ~Application() override;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    SetupResult setup(uint32_t threadId);
    void end();
    bool loadConfiguration();
    bool saveConfiguration();

    // Per frame.
    void processDisplayLists(uint8_t* memory, uint32_t startAddress, uint32_t endAddress, bool isHLE);
    void updateScreen();
    void updateMultisampling();
    // The sample counts the antialiasing setting can take on this device (bit n set: n
    // samples, bit 1 always); valid after a successful setup.
    uint32_t antialiasingSampleCounts() const;
    void updateUserConfig(bool rebuildRenderTargets);
    void updatePresentConfig();
    void setFullScreen(bool fullScreen);

    // Window listener.
    bool usesSDLEventFilter() override;
    bool sdlEventFilter(SDL_Event* event) override;
    bool windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) override;
    void runHotKey(uint32_t hotKeyIndex);

private:
    void releaseRenderer(bool callHooks);
    bool offerToInspector(const std::function<bool(PresentInspector&)>& offer);
    void wireFrameHooks();
    // Takes antialiasing off, with one line, when the colour and depth formats lack the
    // configured count.
    void fitAntialiasingToDevice();
};

// Compute, pipeline and stream thread counts of a hardware thread count.
struct ApplicationThreadCounts {
    uint32_t compileThreads;
    uint32_t pipelineThreads;
    uint32_t streamWorkers;
};
ApplicationThreadCounts applicationThreadCounts(uint32_t threadsAvailable);

// The sample counts that draw multisampled on a device (bit n set: n samples; bit 1 always):
// those both the colour format and the depth format support, and none above 1 without
// programmable sample positions, which the renderer's multisampling needs.
uint32_t availableSampleCounts(rhi::RenderDevice& device, bool usesHDR);

// The texture cache's size limit for a device's dedicated video memory.
uint64_t textureCacheLimitFor(uint64_t dedicatedVideoMemory);

}  // namespace Prism
