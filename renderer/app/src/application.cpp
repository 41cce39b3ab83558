/*
 * Builds, drives and tears down the renderer. Set-up reads the configuration, then makes the
 * window, the device, the workers, the shader and texture caches and the two queues in dependency
 * order, handing plain pointers from one to the next; release undoes this in an order that keeps
 * each pointer valid while it is used. Once set up, the game enters through processDisplayLists
 * and updateScreen. Window events enter through the listener methods, which offer them to the
 * inspector before looking for hot keys. Configuration lives in the members here, and copies for
 * the queues' threads go into the shared resources.
 */
#include "prism/app/application.h"

#include "prism/app/dynamic_libraries.h"
#include "prism/common/file_dialog.h"
#include "prism/gbi/gbi.h"
#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/command_worker.h"
#include "prism/inspector/inspector_imgui.h"
#include "prism/raster/render_params.h"
#include "prism/raster/specialized_shader_cache.h"
#include "prism/rendering/gpu_frame_renderer.h"
#include "prism/shaders/shader_library.h"
#include "prism/textures/texture_cache.h"
#include "platform/folder_file.h"
#include "platform/input_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace Prism {

namespace {

// One mask for each VI register, in register order: bits outside the mask are dropped on reading,
// so a host word of 0x12345 in the third register is read as 0x345.
constexpr uint32_t kViMasks[14] = {0xFFFFFFFFu, 0xFFFFFFu,    0xFFFu,       0x3FFu,       0x3FFu,
                                   0xFFFFFFFFu, 0x3FFu,       0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                   0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

// SDL scancodes of F1 to F4, and the window messages of other platforms.
constexpr uint32_t kScancodeF1 = 58;
// The hot-key tests below rely on the codes of F1 to F4 being consecutive, both as scancodes and
// as virtual keys.
constexpr uint32_t kKeyDownEvent = 0x300;
constexpr uint32_t kWindowMessageKeyDown = 0x100;
constexpr uint64_t kVirtualKeyF1 = 0x70;

}  // namespace

// Takes a snapshot by value, so one screen update works on the same words throughout even if the
// game writes the registers meanwhile.
VIRegisters Application::Core::readVIRegisters() const {
    VIRegisters vi;
    for (uint32_t i = 0; i < 14; i++) {
        // A register the host gave no pointer for reads as 0.
        vi.words[i] = viRegisters[i] != nullptr ? (*viRegisters[i] & kViMasks[i]) : 0;
    }
    return vi;
}

// Splits the processor's threads between shader compilation, pipeline creation and texture
// streaming. With 8 threads that is 4, 6 and 2; with 4 it is 2, 2 and 1. The small cases are
// caught first because threads - 2 is unsigned and would wrap for 0 or 1, and because no pool may
// come out empty. The pools may add up to more than the thread count.
ApplicationThreadCounts applicationThreadCounts(uint32_t threads) {
    ApplicationThreadCounts counts;
    counts.compileThreads = threads < 2 ? 1 : threads / 2;
    counts.pipelineThreads = threads < 4 ? 1 : threads - 2;
    counts.streamWorkers = threads < 4 ? 1 : threads / 4;
    return counts;
}

// Two thirds of the video memory, but at least 512 MiB. The two meet at 768 MiB; a device that
// reports 0 gets 512 MiB, and one with 8 GiB gets 5726623061 bytes.
uint64_t textureCacheLimitFor(uint64_t dedicatedVideoMemory) {
    return std::max<uint64_t>(536870912ull, 2 * dedicatedVideoMemory / 3);
}

// Prepares paths and the replaceable factories; no window or device is made before setup. A
// factory can therefore be exchanged between construction and setup.
Application::Application(const Core& newCore, const ApplicationConfiguration& config) {
    FileDialog::initialize();
    core = newCore;
    // The caller may pass this object's own appConfig, in which case the strings are already in
    // place.
    if (&config != &appConfig) {
        appConfig.appId = config.appId;
        appConfig.dataFolder = config.dataFolder;
    }
    appConfig.useUserDataFolder = config.useUserDataFolder;
    appConfig.useConfigurationFile = config.useConfigurationFile;
    // The standard allows 0 here when the count cannot be told; it is taken as one thread.
    const uint32_t hardware = std::thread::hardware_concurrency();
    threadsAvailable = hardware == 0 ? 1 : hardware;
    inspectorJustOpened = false;
    // The per-user folder takes the place of any dataFolder given in the configuration.
    if (appConfig.useUserDataFolder) {
        appConfig.dataFolder = UserPaths::getLocalDataFolder(appConfig.appId);
    }
    userPaths.setup(appConfig.dataFolder);
    if (!appConfig.dataFolder.empty()) {
        // This overload throws when the folder cannot be made, so construction can fail here. An
        // empty dataFolder skips it.
        std::filesystem::create_directories(appConfig.dataFolder);
    }
    loadLibraries = &loadDynamicLibraries;
    interfaceFactory = platformRenderInterfaceFactory();
    windowSystemFactory = [] { return sdlWindowSystem(); };
    frameRendererFactory = [](Application&) -> std::unique_ptr<WorkloadFrameRenderer> {
        return std::make_unique<GpuFrameRenderer>();
    };
    // The device, swap chain and window are read when the factory is called, not when it is
    // stored, so it must run after setup has made them.
    inspectorFactory = [](Application& app) -> std::unique_ptr<PresentInspector> {
        return std::make_unique<InspectorImGui>(app.device.get(), app.swapChain.get(), int32_t(app.chosenGraphicsAPI),
                                                app.appWindow != nullptr ? app.appWindow->sdlWindow : nullptr);
    };
}

// Releases without the shell's deinit hook, which only end() calls. After end() the release runs a
// second time over empty pointers and does nothing more. The window goes after it because the swap
// chain's size callback and the present queue hold plain pointers to the window.
Application::~Application() {
    releaseRenderer(false);
    appWindow.reset();
    displayListDriver.reset();
}

// False means that no usable file was read, and setup then writes one from the current values.
// That covers a missing file as well as one that does not parse.
bool Application::loadConfiguration() {
    if (!appConfig.useConfigurationFile || userPaths.isEmpty()) {
        return false;
    }
    // A FIFO or a device in the file's place would hold the reader: it is refused and
    // replaced by the file the caller writes.
    if (const std::string reason = platform::special_file_reason(userPaths.userConfigPath); !reason.empty()) {
        std::fprintf(stderr, "JSON parsing error: the configuration %s %s\n", userPaths.userConfigPath.string().c_str(),
                     reason.c_str());
        return false;
    }
    std::ifstream stream(userPaths.userConfigPath);
    if (!stream.is_open()) {
        return false;
    }
    const bool read = userConfig.read(stream);
    // Runs even when the read failed, since the values in userConfig are used either way.
    userConfig.validate();
    return read;
}

// Serialises into memory first, so a failed serialisation leaves the existing file as it was.
// False when files are switched off, when there is no folder or when the write fails.
bool Application::saveConfiguration() {
    if (!appConfig.useConfigurationFile || userPaths.isEmpty()) {
        return false;
    }
    std::error_code error;
    // The error code overload keeps a failure from throwing. Its result is not looked at because
    // the directory test that follows decides, and that also covers a plain file standing at the
    // folder's name.
    std::filesystem::create_directories(userPaths.folder, error);
    if (!std::filesystem::is_directory(userPaths.folder, error)) {
        return false;
    }
    // Written whole through a temporary file renamed into place, never through a link, FIFO
    // or device at the name: a plain open with truncation wrote through a link planted there
    // and waited for good on a FIFO.
    std::ostringstream stream;
    if (!userConfig.write(stream)) {
        return false;
    }
    const std::string text = stream.str();
    std::string why;
    return platform::write_file_at(userPaths.userConfigPath, text.data(), text.size(), why);
}

// Runs once, in the numbered order, as later steps take pointers to what earlier ones made. An
// expected failure comes back as a SetupResult; shaders or pipelines refused by the device throw
// std::runtime_error. In both cases the parts built so far stay in their members until
// releaseRenderer, which copes with a partly built renderer.
Application::SetupResult Application::setup(uint32_t threadId) {
    // 1. Shader-compiler libraries.
    if (loadLibraries && !loadLibraries()) {
        std::fprintf(stderr,
                     "Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's DLL.\n");
        return SetupResult::LibrariesNotLoaded;
    }

    // 2. Configuration.
    if (!loadConfiguration()) {
        saveConfiguration();
    }

    // 3-4. Driver and renderer state.
    displayListDriver = std::make_unique<DisplayListDriver>();
    // Stays an empty function when the host has no interrupt check, rather than wrapping a null
    // pointer.
    std::function<void()> check;
    if (core.checkInterrupts != nullptr) {
        check = core.checkInterrupts;
    }
    rendererState = std::make_unique<RendererState>(core.RDRAM, core.miInterrupt, check, rdramSize);
    displayListDriver->setRendererState(rendererState.get());

    // 5. Window.
    appWindow = std::make_unique<ApplicationWindow>(windowSystemFactory ? windowSystemFactory() : sdlWindowSystem());
    // A host window is adopted; without one the renderer opens its own. Either way this object
    // becomes the window's listener.
    if (core.window != nullptr) {
        appWindow->setup(core.window, this, threadId);
    } else {
        appWindow->setup("Prism", this);
    }
    // postToWindowThread is not set yet, so the display is asked right here and the rate is known
    // when the shared resources get their first values. Asked after the assignment below, the
    // answer could arrive too late for that.
    appWindow->detectRefreshRate();
    // Before any renderer thread starts, as the present thread asks the window through it.
    appWindow->postToWindowThread = windowThreadPost;

    // 6-8. Graphics API and device.
    // A stored Direct3D 12 choice on a platform without it would keep the renderer from
    // starting at every launch: it is taken as Automatic.
    if (userConfig.graphicsAPI == RenderUserConfig::GraphicsAPI::D3D12 && !rhi::d3d12Available()) {
        std::fprintf(stderr, "[prism] Direct3D 12 is not available on this platform; the graphics API is Automatic\n");
        userConfig.graphicsAPI = RenderUserConfig::GraphicsAPI::Automatic;
    }
    // Kept apart from chosenGraphicsAPI because only a configured Automatic permits the fallback
    // to the other API; the resolved value no longer tells whether the user insisted on it.
    const RenderUserConfig::GraphicsAPI configured = userConfig.graphicsAPI;
    chosenGraphicsAPI = resolve_graphics_api(configured);
    // A device already in place is used as it is. The render interface must then be there too, or
    // the check below answers GraphicsAPIFailed.
    if (device == nullptr) {
        DeviceChoice choice;
        choice.chosen = chosenGraphicsAPI;
        const DeviceChoiceResult result = createInterfaceAndDevice(choice, configured, interfaceFactory);
        chosenGraphicsAPI = choice.chosen;
        renderInterface = std::move(choice.renderInterface);
        device = std::move(choice.device);
        if (result != DeviceChoiceResult::Success) {
            // The cast holds because both enumerations use the same numbers, for example 3 for
            // GraphicsAPIFailed. A new value must be added to both.
            return SetupResult(uint32_t(result));
        }
    }
    // The choice answers Success even when it produced no interface or no device, so both are
    // tested here, the interface first.
    if (renderInterface == nullptr) {
        std::fprintf(stderr, "Unable to initialize graphics API.\n");
        return SetupResult::GraphicsAPIFailed;
    }
    if (device == nullptr) {
        std::fprintf(stderr, "Unable to find compatible graphics device.\n");
        return SetupResult::NoCompatibleDevice;
    }

    // 9. Device description.
    rhi::RenderDeviceDescription description = device->getDescription();
    std::fprintf(stdout, "Device Name: %s\n", description.name.c_str());
    std::fprintf(stdout, "Device Vendor: 0x%X\n", description.vendor);
    std::fprintf(stdout, "Driver Version: 0x%llx\n", static_cast<unsigned long long>(description.driverVersion));
    std::fflush(stdout);

    // 10. Workarounds.
    usesHardwareResolve = deviceUsesHardwareResolve(description, chosenGraphicsAPI, userConfig.hardwareResolve);
    {
        // Ownership moves into the choice, which may release both objects and make others, and
        // moves back before the result is tested, so the members are right on failure as well.
        DeviceChoice choice;
        choice.chosen = chosenGraphicsAPI;
        choice.renderInterface = std::move(renderInterface);
        choice.device = std::move(device);
        const DeviceChoiceResult result =
            applyDeviceWorkarounds(choice, configured, userConfig.internalColorFormat, interfaceFactory);
        chosenGraphicsAPI = choice.chosen;
        renderInterface = std::move(choice.renderInterface);
        device = std::move(choice.device);
        if (result != DeviceChoiceResult::Success) {
            return SetupResult(uint32_t(result));
        }
        // The workaround may have exchanged the device. The texture cache limit further down is
        // computed from this description.
        description = device->getDescription();
    }

    // 11. Colour precision.
    switch (userConfig.internalColorFormat) {
        case RenderUserConfig::InternalColorFormat::High:
            usesHDR = true;
            break;
        case RenderUserConfig::InternalColorFormat::Automatic:
            usesHDR = device->getCapabilities().preferHDR;
            break;
        default:
            usesHDR = false;
            break;
    }

    // 12. The shell's set-up hook.
    if (RenderHookInit init = getRenderHookInit()) {
        init(renderInterface.get(), device.get());
    }

    // 13-14. Upload threads and command workers.
    for (auto& uploader : bufferUploaders) {
        uploader = std::make_unique<BufferUploadThread>(device.get());
    }
    framebufferGraphicsWorker =
        std::make_unique<CommandWorker>(device.get(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
    textureDirectWorker =
        std::make_unique<CommandWorker>(device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT);
    textureCopyWorker = std::make_unique<CommandWorker>(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    workloadGraphicsWorker =
        std::make_unique<CommandWorker>(device.get(), "Workload Graphics", rhi::RenderCommandListType::DIRECT);
    presentGraphicsWorker =
        std::make_unique<CommandWorker>(device.get(), "Present Graphics", rhi::RenderCommandListType::DIRECT);

    // 15. Swap chain.
    rhi::RenderSwapChainDesc swapChainDesc;
    swapChainDesc.window = appWindow->windowHandle;
    // The window's size as the window's own thread read it: SDL's window queries belong there.
    swapChainDesc.clientSize = [window = appWindow.get()](uint32_t& width, uint32_t& height) {
        window->clientSize(width, height);
    };
    swapChainDesc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
    // Every setting other than Triple gives two textures.
    swapChainDesc.textureCount = userConfig.displayBuffering == RenderUserConfig::DisplayBuffering::Triple ? 3 : 2;
    // With present wait, Vulkan may have two frames in flight and Direct3D 12 one; without it the
    // latency limit is left at 0.
    if (device->getCapabilities().presentWait) {
        swapChainDesc.presentWaitEnabled = true;
        swapChainDesc.maxFrameLatency = chosenGraphicsAPI == RenderUserConfig::GraphicsAPI::Vulkan ? 2 : 1;
    } else {
        swapChainDesc.presentWaitEnabled = false;
        swapChainDesc.maxFrameLatency = 0;
    }
    // Created from the present worker's command queue, which is why release drops the swap chain
    // before that worker.
    swapChain = presentGraphicsWorker->commandQueue->createSwapChain(swapChainDesc);

    // 16. Multisampling check.
    fitAntialiasingToDevice();

    // 17-18. Multisampling and the shader library.
    const Multisampling multisampling(userConfig.msaaSampleCount(), device->getCapabilities().sampleLocations);
    shaderLibrary = std::make_unique<ShaderLibrary>(usesHDR, usesHardwareResolve);
    shaderLibrary->setupCommonShaders(renderInterface.get(), device.get());
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling.toRender());
    // The library names what the device would not create; an empty name means that everything was
    // made.
    if (!shaderLibrary->refused.empty()) {
        throw std::runtime_error("the graphics device refused " + shaderLibrary->refused);
    }

    // 19. Shader cache.
    const ApplicationThreadCounts counts = applicationThreadCounts(threadsAvailable);
    shaderCache = std::make_unique<SpecializedShaderCache>(counts.compileThreads, counts.pipelineThreads);
    // Starts building the ubershader's pipelines while the remaining steps go on; the end of
    // set-up waits for them.
    shaderCache->setupUbershader(device.get(), renderInterface->getCapabilities().shaderFormat, *shaderLibrary,
                                 multisampling);

    // 20. Texture cache.
    textureCache = std::make_unique<TextureCache>(textureDirectWorker.get(), textureCopyWorker.get(),
                                                  counts.streamWorkers, shaderLibrary.get());
    textureCacheLimit = textureCacheLimitFor(description.dedicatedVideoMemory);
    textureCache->setPoolLimit(textureCacheLimit);

    // 21. Queues and shared resources.
    workloadQueue = std::make_unique<WorkloadQueue>();
    presentQueue = std::make_unique<PresentQueue>();
    sharedResources = std::make_unique<SharedResources>();

    // 22. First values of the shared resources.
    sharedResources->updateUserConfig(userConfig, false);
    {
        std::lock_guard lock(sharedResources->mutex);
        sharedResources->emulatorConfig = emulatorConfig;
    }
    {
        std::lock_guard lock(sharedResources->mutex);
        sharedResources->enhancementConfig = enhancementConfig;
    }
    if (swapChain != nullptr) {
        sharedResources->storeSwapChainSize(swapChain->getWidth(), swapChain->getHeight());
    }
    {
        std::lock_guard lock(sharedResources->mutex);
        sharedResources->displayRefreshRate = appWindow->getRefreshRate();
    }
    sharedResources->renderTargetStore.setMultisampling(multisampling.toRender());
    sharedResources->renderTargetStore.setUsesHDR(usesHDR);

    // 23. Workload queue.
    if (frameRendererFactory) {
        frameRenderer = frameRendererFactory(*this);
    }
    WorkloadQueue::Resources resources;
    resources.device = device.get();
    resources.worker = workloadGraphicsWorker.get();
    resources.uploadThreads[0] = bufferUploaders[3].get();
    resources.uploadThreads[1] = bufferUploaders[4].get();
    resources.uploadThreads[2] = bufferUploaders[5].get();
    // The present queue is handed over before its own setup has run; here only its address is
    // needed.
    resources.presentQueue = presentQueue.get();
    resources.sharedResources = sharedResources.get();
    resources.shaderCache = shaderCache.get();
    resources.textureCache = textureCache.get();
    resources.shaderLibrary = shaderLibrary.get();
    resources.graphicsAPI = uint32_t(chosenGraphicsAPI);
    resources.frameRenderer = frameRenderer.get();
    resources.threadRefused = threadRefused;
    workloadQueue->setup(resources);

    // 24. Present queue.
    presentStep = std::make_unique<SwapChainPresentStep>();
    PresentQueue::External external;
    external.window = appWindow.get();
    external.device = device.get();
    external.swapChain = swapChain.get();
    external.presentGraphics = presentGraphicsWorker.get();
    external.workloadQueue = workloadQueue.get();
    external.sharedResources = sharedResources.get();
    external.shaderLibrary = shaderLibrary.get();
    external.graphicsAPI = uint32_t(chosenGraphicsAPI);
    external.presentStep = presentStep.get();
    presentQueue->setup(external);

    // 25. Renderer state.
    RendererState::Services services;
    services.device = device.get();
    services.gameWorker = framebufferGraphicsWorker.get();
    services.shaderLibrary = shaderLibrary.get();
    services.drawDataUploadThread = bufferUploaders[0].get();
    services.transformUploadThread = bufferUploaders[1].get();
    services.pairParamsUploadThread = bufferUploaders[2].get();
    services.textureCache = textureCache.get();
    // The renderer state gets pointers to the three configurations and sees a change at once. The
    // shared resources hold copies, which updateUserConfig and updatePresentConfig refresh.
    services.emulatorConfig = &emulatorConfig;
    services.enhancementConfig = &enhancementConfig;
    services.userConfig = &userConfig;
    services.usesHDR = usesHDR;
    services.graphicsAPI = uint32_t(chosenGraphicsAPI);
    rendererState->setup(services);
    // Needs the renderer state with its services and both queues, so it follows them.
    wireFrameHooks();

    // 26. The raw RDP command table.
    rdpCommandTable(displayListDriver->registry);

    // The ubershader's pipelines, built while the rest was set up, draw every key that has
    // no specialised shader yet: without one of them the game cannot be drawn.
    if (RasterUbershader* ubershader = shaderCache->getUbershader()) {
        // The workers are joined by the first frame; here they only need to have tried.
        ubershader->waitForCreation();
        if (const char* missing = ubershader->missingPipeline()) {
            throw std::runtime_error(std::string("the graphics device refused ") + missing);
        }
    }
    return SetupResult::Success;
}

// Connects the editor and the frame renderer to the driver. The callbacks capture this and look
// the members up when called, so they may run only while those members exist. The editor comes
// first because the frame renderer's services take its presets and use the screen update target it
// supplies.
void Application::wireFrameHooks() {
    gameEditor = std::make_unique<GameEditor>(*rendererState);
    GameEditor::Services editorServices;
    editorServices.presentQueue = presentQueue.get();
    editorServices.workloadQueue = workloadQueue.get();
    editorServices.sharedResources = sharedResources.get();
    editorServices.shaderCache = shaderCache.get();
    editorServices.shaderLibrary = shaderLibrary.get();
    editorServices.textureCache = textureCache.get();
    editorServices.device = device.get();
    editorServices.swapChain = swapChain.get();
    editorServices.framebufferWorker = framebufferGraphicsWorker.get();
    editorServices.displayListTimer = &displayListTimer;
    editorServices.updateScreenTimer = &screenUpdateTimer;
    editorServices.windowRefreshRate = [this] { return appWindow->getRefreshRate(); };
    editorServices.updateMultisampling = [this] { updateMultisampling(); };
    editorServices.inspectorJustOpened = &inspectorJustOpened;
    // The F3 hot key builds every picture from RDRAM: no frame is presented early then.
    editorServices.presentEarlyBlocked = [this] { return presentQueue->presentFromRDRAM.load(); };
    gameEditor->setServices(editorServices);
    screenUpdateTarget = gameEditor->screenUpdateTarget();

    gameFrameRenderer = std::make_unique<GameFrameRenderer>(*rendererState);
    FrameFlushServices flushServices;
    flushServices.workloadQueue = workloadQueue.get();
    flushServices.shaderCache = shaderCache.get();
    flushServices.presets = &gameEditor->presets;
    flushServices.inspect = [this](RendererState&) { gameEditor->inspect(); };
    // The early path shares the target with the regular update and differs in the last argument,
    // true here and false in Application::updateScreen.
    flushServices.presentEarly = [this](const VIRegisters& vi) {
        Prism::updateScreen(*rendererState, screenUpdateTarget, vi, true);
    };
    flushServices.stampDebugger = [this](Workload& workload) { gameEditor->stampWorkload(workload); };
    flushServices.presentEarlyBlocked = editorServices.presentEarlyBlocked;
    gameFrameRenderer->connect(*displayListDriver, flushServices);
}

// The order matters. Producers of work go first, then both queues are stopped before either is
// destroyed, then their helpers, the GPU objects, the device and last the interface. Pointers are
// tested or merely reset, so it may run after a partial set-up or twice. callHooks decides whether
// the shell's deinit hook runs.
void Application::releaseRenderer(bool callHooks) {
    if (displayListDriver != nullptr) {
        // Cut the driver off from the frame renderer before that is destroyed below.
        displayListDriver->frameFlush = nullptr;
        // The driver must not keep pointing at the state released below.
        displayListDriver->setRendererState(nullptr);
    }
    screenUpdateTarget = ScreenUpdateTarget();
    gameFrameRenderer.reset();
    gameEditor.reset();
    rendererState.reset();
    // Both threads must stand still before anything is freed: the workload queue holds a pointer
    // to the present queue and the present queue one to the workload queue.
    if (workloadQueue != nullptr) {
        workloadQueue->stop();
    }
    if (presentQueue != nullptr) {
        presentQueue->stop();
    }
    workloadQueue.reset();
    // After the workload queue, which holds a plain pointer to it.
    frameRenderer.reset();
    if (presentQueue != nullptr) {
        // The inspector was built on the device and swap chain, so it goes while both still exist.
        presentQueue->setInspector(nullptr);
    }
    if (presentStep != nullptr) {
        // Frees the step's GPU objects, which requires the present thread to have stopped.
        presentStep->releaseResources();
    }
    presentQueue.reset();
    presentStep.reset();
    // By now neither queue runs, yet the device is still alive, so the shell can free what it made
    // in its init hook.
    if (callHooks) {
        if (RenderHookDeinit deinit = getRenderHookDeinit()) {
            deinit();
        }
    }
    for (auto& uploader : bufferUploaders) {
        uploader.reset();
    }
    sharedResources.reset();
    shaderCache.reset();
    textureCache.reset();
    framebufferGraphicsWorker.reset();
    textureDirectWorker.reset();
    textureCopyWorker.reset();
    // The swap chain goes before the worker whose queue made it, and every remaining GPU object
    // before the device.
    swapChain.reset();
    workloadGraphicsWorker.reset();
    presentGraphicsWorker.reset();
    shaderLibrary.reset();
    device.reset();
    renderInterface.reset();
}

void Application::end() {
    releaseRenderer(true);
    FileDialog::finish();
}

// Runs one task of the game. With isHLE the address is that of a display list, and the SP
// interrupt follows it; otherwise the range holds raw RDP commands and no SP interrupt is raised
// here. Afterwards it writes a configuration save the editor has left pending.
void Application::processDisplayLists(uint8_t* memory, uint32_t startAddress, uint32_t endAddress, bool isHLE) {
    // The game's frames have begun: the device is theirs.
    if (workloadQueue != nullptr) {
        workloadQueue->stopWarmUp();
    }
    if (gameEditor != nullptr && gameEditor->debugger.paused) {
        // The debugger holds the frame: nothing runs, the game still sees its interrupts.
        rendererState->raiseDPInterrupt();
        if (isHLE) {
            rendererState->raiseSPInterrupt();
        }
    } else if (isHLE) {
        displayListTimer.logAndRestart();
        displayListDriver->runDisplayList(startAddress, memory + startAddress);
        rendererState->raiseSPInterrupt();
    } else {
        // An end address of 0 means that no end is given and is passed on as null, not as the
        // start of memory.
        displayListDriver->runRdpCommands(startAddress, memory + startAddress,
                                          endAddress != 0 ? memory + endAddress : nullptr);
    }
    // The save waits for two flags: the editor's pending flag, cheap to test on each call, and
    // then saveRequested, read under the shared mutex. While the second is unset the save stays
    // pending for a later call.
    if (gameEditor == nullptr || !gameEditor->configSavePending.load()) {
        return;
    }
    {
        std::lock_guard lock(sharedResources->mutex);
        if (!sharedResources->saveRequested) {
            return;
        }
    }
    // Outside the lock, so that the other threads do not wait on the mutex during file access.
    saveConfiguration();
    gameEditor->configSavePending.store(false);
}

// Called for each screen update of the game. The event filter is looked at every time because
// developerMode, which decides whether it is wanted, can change while running.
void Application::updateScreen() {
    appWindow->installEventFilterIfNeeded();
    screenUpdateTimer.logAndRestart();
    const VIRegisters vi = core.readVIRegisters();
    Prism::updateScreen(*rendererState, screenUpdateTarget, vi, false);
}

// Returns a set of bits in which each bit's value is the sample count itself. A count must work
// for colour and depth alike: colour 15 (1, 2, 4, 8) and depth 7 (1, 2, 4) give 7. One sample is
// always included, and counts above 8 are left out.
uint32_t availableSampleCounts(rhi::RenderDevice& device, bool usesHDR) {
    const rhi::RenderFormat colorFormat =
        usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
    const uint32_t supported = uint32_t(device.getSampleCountsSupported(colorFormat) &
                                        device.getSampleCountsSupported(rhi::RenderFormat::D32_FLOAT));
    if (!device.getCapabilities().sampleLocations) {
        return 1;
    }
    return (supported & (2u | 4u | 8u)) | 1u;
}

// Answers one sample while there is no device, so it may be asked before setup.
uint32_t Application::antialiasingSampleCounts() const {
    return device != nullptr ? availableSampleCounts(*device, usesHDR) : 1u;
}

void Application::fitAntialiasingToDevice() {
    // Only the formats' own counts: a device without programmable sample positions draws one
    // sample whatever is chosen (the multisampling description sees to that), and the choice
    // stays the user's, in the configuration file too.
    const uint32_t requested = userConfig.msaaSampleCount();
    const rhi::RenderFormat colorFormat =
        usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
    const uint32_t formats = uint32_t(device->getSampleCountsSupported(colorFormat) &
                                      device->getSampleCountsSupported(rhi::RenderFormat::D32_FLOAT));
    // The count serves as its own bit: 8 requested against formats 7 gives 0, and antialiasing is
    // switched off in userConfig; 4 against 7 passes.
    if (requested <= 1 || (formats & requested) != 0) {
        return;
    }
    std::fprintf(stderr, "[prism] antialiasing: %u samples are not available on this device; drawing without it\n",
                 requested);
    userConfig.antialiasing = RenderUserConfig::Antialiasing::None;
}

// Rebuilds everything that depends on the sample count. The steps are ordered: drain both queues,
// empty the shader cache, rebuild the shaders, let waiters go, then drop the old targets. Needs a
// finished setup.
void Application::updateMultisampling() {
    // The configured count is not compared with the device's here: set-up did that once, and
    // the settings offer only the counts the device draws.
    if (!device->getCapabilities().sampleLocations) {
        return;
    }
    // Waits for the last workload before the last present, since a present may show what that
    // workload draws; the syncs then bring both threads to rest before shaders and targets are
    // replaced.
    workloadQueue->waitForWorkloadId(rendererState->workloadIdCounter);
    presentQueue->waitForPresentId(rendererState->lastPresentId);
    workloadQueue->syncWithThread();
    presentQueue->syncWithThread();
    // Idle first, then clear: a compilation still running could otherwise add a shader for the old
    // sample count to the emptied cache.
    shaderCache->waitForIdle();
    shaderCache->clear();
    const Multisampling multisampling(userConfig.msaaSampleCount(), device->getCapabilities().sampleLocations);
    shaderLibrary->setupMultisamplingShaders(renderInterface.get(), device.get(), multisampling.toRender());
    shaderCache->setupUbershader(device.get(), renderInterface->getCapabilities().shaderFormat, *shaderLibrary,
                                 multisampling);
    {
        // Marks all pacing entries finished, so that no thread goes on waiting for a frame whose
        // targets are destroyed below. The flags change under the mutex so that a waiter between
        // its test and its wait cannot miss the notification.
        std::lock_guard lock(sharedResources->presentPacingMutex);
        for (PresentPacing& pacing : sharedResources->presentPacing) {
            pacing.finished = true;
        }
    }
    sharedResources->presentPacingCondition.notify_all();
    {
        std::lock_guard lock(sharedResources->renderTargetMutex);
        // The old targets go before the store takes the new sample count, under one lock, so no
        // other holder of the mutex sees a mixture.
        sharedResources->renderTargetStore.destroyAll();
        sharedResources->renderTargetStore.setMultisampling(multisampling.toRender());
    }
    workloadQueue->releaseTargets();
    if (gameFrameRenderer != nullptr) {
        gameFrameRenderer->updateMultisampling(multisampling.toRender());
    }
    if (RasterUbershader* ubershader = shaderCache->getUbershader()) {
        // Returns only when the new pipelines are built, as the cleared cache leaves the
        // ubershader to draw every key at first.
        ubershader->waitForPipelines();
    }
}

void Application::updateUserConfig(bool rebuildRenderTargets) {
    sharedResources->updateUserConfig(userConfig, rebuildRenderTargets);
}

// Publishes the enhancement settings to the threads that read the shared copy; a change to
// enhancementConfig alone does not reach them.
void Application::updatePresentConfig() {
    std::lock_guard lock(sharedResources->mutex);
    sharedResources->enhancementConfig = enhancementConfig;
}

void Application::setFullScreen(bool fullScreen) {
    if (appWindow != nullptr) {
        appWindow->setFullScreen(fullScreen);
    }
}

bool Application::usesSDLEventFilter() { return userConfig.developerMode; }

// Offers an event to the open inspector and tells whether it was taken. The mutex is held during
// the call, so the inspector cannot be closed in the middle of an event. It is free again on
// return, which matters because runHotKey locks it next.
bool Application::offerToInspector(const std::function<bool(PresentInspector&)>& offer) {
    if (!userConfig.developerMode || presentQueue == nullptr || rendererState == nullptr || fileDialogOpen.load()) {
        return false;
    }
    std::lock_guard lock(presentQueue->inspectorMutex);
    return presentQueue->inspector != nullptr && offer(*presentQueue->inspector);
}

// True means that the event was used up. The inspector has the first say, so a function key it
// takes does not also act as a hot key.
bool Application::sdlEventFilter(SDL_Event* event) {
    if (offerToInspector([event](PresentInspector& inspector) { return inspector.handleSDLEvent(event); })) {
        return true;
    }
    if (event->type != kKeyDownEvent) {
        return false;
    }
    const uint32_t scancode = uint32_t(event->key.keysym.scancode);
    // Passes on the distance from F1: F3 has scancode 60, which gives index 2.
    if (scancode >= kScancodeF1 && scancode < kScancodeF1 + 4) {
        runHotKey(scancode - kScancodeF1);
        return true;
    }
    return false;
}

// The same order and hot keys as sdlEventFilter, for hosts that deliver window messages: a key
// code of 0x72 gives index 2.
bool Application::windowMessageFilter(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (offerToInspector([&](PresentInspector& inspector) {
            return inspector.handleWindowMessage(message, wParam, lParam);
        })) {
        return true;
    }
    if (message != kWindowMessageKeyDown) {
        return false;
    }
    if (wParam >= kVirtualKeyF1 && wParam < kVirtualKeyF1 + 4) {
        runHotKey(uint32_t(wParam - kVirtualKeyF1));
        return true;
    }
    return false;
}

// Index 0 toggles the inspector, 2 the presenting from RDRAM and 3 the texture replacements. Each
// tolerates being pressed before setup has made the part it acts on.
void Application::runHotKey(uint32_t hotKeyIndex) {
    switch (hotKeyIndex) {
        case 0: {
            if (!userConfig.developerMode) {
                std::fprintf(stdout,
                             "Inspector is not available: developer mode is not enabled in the configuration.\n");
                return;
            }
            if (presentQueue == nullptr) {
                return;
            }
            // Held from the test to the exchange, so that the inspector found here is still the
            // current one when it is replaced.
            std::lock_guard lock(presentQueue->inspectorMutex);
            if (presentQueue->inspector != nullptr) {
                presentQueue->setInspector(nullptr);
            } else {
                std::unique_ptr<PresentInspector> inspector = inspectorFactory ? inspectorFactory(*this) : nullptr;
                if (inspector == nullptr) {
                    return;
                }
                if (!userPaths.isEmpty()) {
                    // Set before the present queue receives the inspector, so the path is in place
                    // when the present thread first uses it.
                    inspector->setIniPath(userPaths.imguiIniPath.string());
                }
                presentQueue->setInspector(std::move(inspector));
                inspectorJustOpened = true;
            }
            break;
        }
        case 2:
            if (presentQueue != nullptr) {
                // Flips the flag as one atomic step. When another thread changes it in between,
                // the failed exchange reloads expected and the loop tries again with the new
                // value.
                bool expected = presentQueue->presentFromRDRAM.load();
                while (!presentQueue->presentFromRDRAM.compare_exchange_weak(expected, !expected)) {
                }
            }
            break;
        case 3:
            if (textureCache != nullptr) {
                // The hot keys are the flag's only writer after setup.
                bool enabled = true;
                // Only copies the flag out; the change is made after inspect has returned, not
                // from inside its callback.
                textureCache->inspect(
                    [&](const TextureMap& map, const ReplacementMap&) { enabled = map.replacementMapEnabled != 0; });
                textureCache->setReplacementsEnabled(!enabled);
            }
            break;
        default:
            // F2 is taken without effect.
            break;
    }
}

}  // namespace Prism
