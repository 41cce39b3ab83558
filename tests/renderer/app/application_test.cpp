// The renderer application on Mesa's software Vulkan driver (validation on) over an SDL
// window of a private Xvfb server: set-up and its failures, teardown, the hot keys through
// SDL events, the VI snapshot, display-list interrupts and a picture presented from RDRAM.
#include "prism/app/application.h"
#include "prism/common/file_dialog.h"

#include "prism/frame/renderer_state.h"
#include "prism/gpu/command_worker.h"
#include "prism/targets/render_target.h"
#include "prism/gbi/gbi.h"
#include "prism/inspector/inspector_imgui.h"
#include "prism/presets/preset_library.h"
#include "prism/raster/raster_shader_blobs.h"
#include "prism/rdp/rdp.h"
#include "prism/textures/texture_cache.h"
#include "rhi/vulkan.h"
#include "rhi_testing/vulkan_env.h"
#include "testkit/fake_render_device.h"
#include "testkit/temp_dir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using API = Prism::RenderUserConfig::GraphicsAPI;
using Result = Prism::Application::SetupResult;

constexpr uint64_t kRdramSize = 8 << 20;
constexpr uint32_t kPictureAddress = 0x100000;

// The red, green and blue bytes of one pixel of a presented picture.
std::array<int, 3> rgbAt(const Prism::PresentedPicture& picture, uint32_t x, uint32_t y) {
    const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
    return {p[0], p[1], p[2]};
}

int interruptChecks = 0;
void countInterruptCheck() { interruptChecks++; }

int drawHookCalls = 0;
void countingDrawHook(rhi::RenderCommandList*, rhi::RenderFramebuffer*) { drawHookCalls++; }

struct RecordingInspector : Prism::PresentInspector {
    std::vector<std::string>* log;
    explicit RecordingInspector(std::vector<std::string>* l) : log(l) { log->push_back("created"); }
    void setIniPath(const std::string& path) override { log->push_back("ini " + path); }
    bool handleWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) override {
        // Logs each message and takes the left button's (0x201) only.
        log->push_back("message " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                       std::to_string(lParam));
        return message == 0x201;
    }
    bool handleSDLEvent(const SDL_Event* event) override {
        // Takes mouse buttons only.
        return event->type == SDL_MOUSEBUTTONDOWN;
    }
    void draw(rhi::RenderCommandList*) override {}
    void shutdown() override { log->push_back("shutdown"); }
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rhi_testing::useSoftwareVulkanDriver()) << "Mesa's software Vulkan driver is not installed";
        std::string error;
        ASSERT_TRUE(xvfb.start(&error)) << error;
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("app", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240,
                                  SDL_WINDOW_VULKAN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        rdram.assign(kRdramSize, 0);
        interruptChecks = 0;
        drawHookCalls = 0;
    }

    void TearDown() override {
        app.reset();
        Prism::setRenderHooks(nullptr, nullptr, nullptr);
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const auto errors = validation.errors();
        EXPECT_TRUE(errors.empty()) << errors.size() << " validation errors, first: " << errors.front();
    }

    std::unique_ptr<Prism::Application> makeApp(bool developerMode = false) {
        Prism::Application::Core core;
        core.window = window;
        core.RDRAM = rdram.data();
        core.miInterrupt = &miInterrupt;
        for (size_t i = 0; i < 14; i++) {
            core.viRegisters[i] = &vi[i];
        }
        core.checkInterrupts = &countInterruptCheck;
        Prism::ApplicationConfiguration config;
        config.dataFolder = temp.path() / "prism";
        config.useUserDataFolder = false;
        config.useConfigurationFile = false;
        auto made = std::make_unique<Prism::Application>(core, config);
        made->rdramSize = rdram.size();
        made->userConfig.developerMode = developerMode;
        made->interfaceFactory = [this](API api) -> std::unique_ptr<rhi::RenderInterface> {
            if (api != API::Vulkan) {
                return nullptr;
            }
            return std::make_unique<rhi::VulkanInterface>(validation.options());
        };
        made->inspectorFactory = [this](Prism::Application&) {
            return std::make_unique<RecordingInspector>(&inspectorLog);
        };
        return made;
    }

    // A set-up of a new application with `hook` run when its device is made: what the set-up
    // threw ("" for none) and what was said on standard error. The hook is taken off after.
    struct SetUpOutcome {
        std::string what;
        std::string err;
    };
    SetUpOutcome setUpWithHook(Prism::RenderHookInit hook) {
        Prism::setRenderHooks(hook, nullptr, nullptr);
        auto application = makeApp();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        SetUpOutcome outcome;
        try {
            application->setup(42);
        } catch (const std::runtime_error& e) {
            outcome.what = e.what();
        }
        testing::internal::GetCapturedStdout();
        outcome.err = testing::internal::GetCapturedStderr();
        application.reset();
        Prism::setRenderHooks(nullptr, nullptr, nullptr);
        return outcome;
    }

    // The application reads its display lists as F3D; what the driver prints on choosing the
    // microcode is kept off the output.
    static void useF3D(Prism::Application& application) {
        application.displayListDriver->setFallbackFamily(Prism::kGbiF3D);
        testing::internal::CaptureStderr();
        application.displayListDriver->selectMicrocode(0x300000, 0x300800, true);
        testing::internal::GetCapturedStderr();
    }

    Result setupQuietly(Prism::Application& application, std::string* out = nullptr, std::string* err = nullptr) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const Result result = application.setup(42);
        const std::string o = testing::internal::GetCapturedStdout();
        const std::string e = testing::internal::GetCapturedStderr();
        if (out != nullptr) *out = o;
        if (err != nullptr) *err = e;
        return result;
    }

    // A set-up application that keeps its last picture, drawing with the F3D microcode.
    void startKeepingPicturesWithF3D() {
        app = makeApp();
        ASSERT_EQ(setupQuietly(*app), Result::Success);
        app->presentStep->keepLastPicture.store(true);
        useF3D(*app);
    }

    // Runs `list`, placed at 0x200000, as the application's one workload while the screen
    // shows the picture's framebuffer, and waits for that workload.
    template <size_t N>
    void drawWhileThePictureIsShown(const uint32_t (&list)[N]) {
        std::memcpy(&rdram[0x200000], list, sizeof(list));
        vi = {0x00003002, kPictureAddress + 640, 320, 0x200, 0, 0, 0x20D, 0, 0, 0x006C02EC, 0x002501FF, 0,
              0x200, 0x400};
        app->processDisplayLists(rdram.data(), 0x200000, 0, true);
        ASSERT_EQ(app->rendererState->workloadIdCounter, 1u);
        app->workloadQueue->waitForWorkloadId(1);
    }

    // A 320 x 240 16-bit picture at kPictureAddress: the VI registers and the pixels (left
    // half red, right half green), in RDRAM's host word order.
    void plantPicture() {
        vi = {0x00003002, kPictureAddress + 640, 320, 0x200, 0, 0, 0x20D, 0, 0, 0x006C02EC, 0x002501FF, 0,
              0x200, 0x400};
        for (uint32_t y = 0; y < 240; y++) {
            for (uint32_t x = 0; x < 320; x++) {
                const uint32_t address = kPictureAddress + (y * 320 + x) * 2;
                const uint16_t pixel = x < 160 ? 0xF801 : 0x07C1;
                std::memcpy(&rdram[address ^ 2], &pixel, 2);
            }
        }
    }

    rhi_testing::XvfbServer xvfb;
    rhi_testing::ValidationRecorder validation;
    testkit::TempDir temp;
    SDL_Window* window = nullptr;
    std::vector<uint8_t> rdram;
    uint32_t miInterrupt = 0;
    std::array<uint32_t, 14> vi = {};
    std::vector<std::string> inspectorLog;
    std::unique_ptr<Prism::Application> app;
};

TEST_F(ApplicationTest, SetupBuildsTheRendererAndEndReleasesItOnce) {
    app = makeApp();
    EXPECT_EQ(app->chosenGraphicsAPI, API(4));
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "prism"));
    EXPECT_EQ(app->userPaths.imguiIniPath, temp.path() / "prism" / "prism-imgui.ini");

    std::string out;
    std::string err;
    ASSERT_EQ(setupQuietly(*app, &out, &err), Result::Success) << err;
    EXPECT_NE(out.find("Device Name: "), std::string::npos) << out;
    EXPECT_NE(out.find("Device Vendor: 0x"), std::string::npos) << out;
    EXPECT_NE(out.find("Driver Version: 0x"), std::string::npos) << out;
    EXPECT_EQ(app->chosenGraphicsAPI, API::Vulkan);
    EXPECT_NE(app->swapChain, nullptr);
    EXPECT_NE(app->shaderLibrary, nullptr);
    EXPECT_NE(app->textureCache, nullptr);
    EXPECT_GE(app->textureCacheLimit, 512ull << 20);
    uint64_t poolUsed = 1, poolCached = 1, poolLimit = 0;
    app->textureCache->getPoolStatistics(poolUsed, poolCached, poolLimit);
    EXPECT_EQ(poolLimit, app->textureCacheLimit);
    EXPECT_TRUE(app->workloadQueue->isRunning());
    EXPECT_TRUE(app->presentQueue->isRunning());
    // Upload threads 0 to 2 serve the renderer state, 3 to 5 the workload queue.
    const Prism::RendererState::Services& services = app->rendererState->services;
    EXPECT_EQ(services.drawDataUploadThread, app->bufferUploaders[0].get());
    EXPECT_EQ(services.transformUploadThread, app->bufferUploaders[1].get());
    EXPECT_EQ(services.pairParamsUploadThread, app->bufferUploaders[2].get());
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(app->workloadQueue->resources.uploadThreads[i], app->bufferUploaders[3 + i].get()) << i;
    }
    // The configuration file is switched off: nothing is written.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "prism" / "prism.json"));
    {
        std::lock_guard lock(app->sharedResources->mutex);
        EXPECT_TRUE(app->sharedResources->configChanged);
        EXPECT_FALSE(app->sharedResources->rebuildRenderTargets);
        EXPECT_EQ(app->sharedResources->swapChainWidth, app->swapChain->getWidth());
    }
    // The shared copy follows updateUserConfig, whose switch always wins.
    app->updateUserConfig(true);
    app->updateUserConfig(false);
    {
        std::lock_guard lock(app->sharedResources->mutex);
        EXPECT_FALSE(app->sharedResources->rebuildRenderTargets);
    }

    // The screen update's hooks reach into the editor and the present queue until the end.
    EXPECT_TRUE(app->screenUpdateTarget.pushPresent);
    EXPECT_TRUE(app->screenUpdateTarget.presentEarlyBlocked);
    app->end();
    EXPECT_EQ(app->device, nullptr);
    EXPECT_EQ(app->renderInterface, nullptr);
    EXPECT_EQ(app->workloadQueue, nullptr);
    EXPECT_FALSE(app->screenUpdateTarget.pushPresent);
    EXPECT_FALSE(app->screenUpdateTarget.presentEarlyBlocked);
    EXPECT_FALSE(app->screenUpdateTarget.pictureStorage);
    EXPECT_FALSE(app->screenUpdateTarget.whilePaused);
    EXPECT_NE(app->appWindow, nullptr);
    EXPECT_NE(app->displayListDriver, nullptr);
    app.reset();

    // Destruction without end releases everything too, the device before its interface.
    app = makeApp();
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    app.reset();
}

// The swap chain: 3 textures for triple buffering, else 2; the present wait only on a device
// that can wait for a present, then with a frame latency of 2 under Vulkan, and none without.
// (The device is made beforehand, its present-wait capability set for the row; nothing is
// presented. A surface whose least image count is 3 takes 3 for double buffering too.)
TEST_F(ApplicationTest, TheSwapChainFollowsTheBufferingAndThePresentWait) {
    using Buffering = Prism::RenderUserConfig::DisplayBuffering;
    struct Case {
        Buffering buffering;
        bool presentWait;
        uint32_t textures;
        uint32_t latency;
    };
    for (const Case& c : {Case{Buffering::Double, false, 2, 0}, Case{Buffering::Triple, false, 3, 0},
                          Case{Buffering::Double, true, 2, 2}, Case{Buffering::Triple, true, 3, 2}}) {
        SCOPED_TRACE(int(c.buffering) * 2 + int(c.presentWait));
        app = makeApp();
        app->userConfig.graphicsAPI = API::Vulkan;
        app->userConfig.displayBuffering = c.buffering;
        app->renderInterface = std::make_unique<rhi::VulkanInterface>(validation.options());
        app->device = app->renderInterface->createDevice("");
        ASSERT_NE(app->device, nullptr);
        static_cast<rhi::VulkanDevice*>(app->device.get())->capabilities.presentWait = c.presentWait;
        std::string err;
        ASSERT_EQ(setupQuietly(*app, nullptr, &err), Result::Success) << err;
        const auto* swapChain = dynamic_cast<const rhi::VulkanSwapChain*>(app->swapChain.get());
        ASSERT_NE(swapChain, nullptr);
        EXPECT_EQ(swapChain->desc.format, rhi::RenderFormat::B8G8R8A8_UNORM);
        // The surface may ask for more images than that (this one's least is what it gets).
        VkSurfaceCapabilitiesKHR surface = {};
        const auto* vulkan = static_cast<const rhi::VulkanInterface*>(app->renderInterface.get());
        vulkan->fn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(
            static_cast<const rhi::VulkanDevice*>(app->device.get())->physicalDevice, swapChain->surface, &surface);
        EXPECT_EQ(swapChain->desc.textureCount, std::max(c.textures, surface.minImageCount));
        EXPECT_EQ(swapChain->desc.presentWaitEnabled, c.presentWait);
        EXPECT_EQ(swapChain->desc.maxFrameLatency, c.latency);
        app->end();
        app.reset();
    }
}

TEST_F(ApplicationTest, SetupFailuresAnswerTheirResultAndMessage) {
    struct Case {
        const char* what;
        std::function<void(Prism::Application&)> arrange;
        Result result;
        const char* message;
    };
    const Case cases[] = {
        {"libraries", [](Prism::Application& a) { a.loadLibraries = [] { return false; }; },
         Result::LibrariesNotLoaded,
         "Failed to load dynamic libraries. Make sure the dependencies are next to the Plugin's DLL.\n"},
        {"Metal", [](Prism::Application& a) { a.userConfig.graphicsAPI = API::Metal; },
         Result::UnsupportedGraphicsAPI,
         "Metal is not supported on this platform. Please select a different Graphics API.\n"},
        {"no interface",
         [](Prism::Application& a) {
             a.userConfig.graphicsAPI = API::Vulkan;
             a.interfaceFactory = [](API) { return nullptr; };
         },
         Result::GraphicsAPIFailed, "Unable to initialize graphics API.\n"},
        {"no device",
         [](Prism::Application& a) {
             a.userConfig.graphicsAPI = API::Vulkan;
             a.interfaceFactory = [](API) { return std::make_unique<prism_test::FakeRenderInterface>(); };
         },
         Result::NoCompatibleDevice, "Unable to find compatible graphics device.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto application = makeApp();
        c.arrange(*application);
        std::string err;
        EXPECT_EQ(setupQuietly(*application, nullptr, &err), c.result);
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(application->device, nullptr);
        EXPECT_EQ(application->workloadQueue, nullptr);
        if (c.result == Result::LibrariesNotLoaded) {
            EXPECT_EQ(application->appWindow, nullptr);
            EXPECT_EQ(application->renderInterface, nullptr);
            EXPECT_EQ(application->chosenGraphicsAPI, API(4));
        }
        if (c.result == Result::NoCompatibleDevice) {
            EXPECT_NE(application->renderInterface, nullptr);
        }
    }
}

// What the device is made to refuse at set-up: the full-screen pipelines (no vertex input),
// the raster ones (the ubershader's, with their vertex input), or the shader module of the
// ubershader's vertex shader; and the driver's own functions.
PFN_vkCreateGraphicsPipelines gDriverPipelines = nullptr;
PFN_vkCreateShaderModule gDriverModules = nullptr;
std::atomic<bool> gRefuseRaster{false};
std::atomic<bool> gRefuseUbershaderModule{false};
VkResult VKAPI_CALL refuseSomePipelines(VkDevice device, VkPipelineCache cache, uint32_t count,
                                        const VkGraphicsPipelineCreateInfo* infos, const VkAllocationCallbacks* callbacks,
                                        VkPipeline* pipelines) {
    const bool raster = infos[0].pVertexInputState->vertexAttributeDescriptionCount != 0;
    if (!gRefuseUbershaderModule.load() && raster == gRefuseRaster.load()) {
        pipelines[0] = VK_NULL_HANDLE;
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return gDriverPipelines(device, cache, count, infos, callbacks, pipelines);
}
VkResult VKAPI_CALL refuseUbershaderModule(VkDevice device, const VkShaderModuleCreateInfo* info,
                                           const VkAllocationCallbacks* callbacks, VkShaderModule* module) {
    const Prism::RasterShaderBlob& vertex = Prism::rasterShaderBlobs().ubershaderVertex;
    if (gRefuseUbershaderModule.load() && info->codeSize == vertex.size &&
        std::memcmp(info->pCode, vertex.data, vertex.size) == 0) {
        *module = VK_NULL_HANDLE;
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return gDriverModules(device, info, callbacks, module);
}
void refusePipelinesAtInit(rhi::RenderInterface*, rhi::RenderDevice* device) {
    auto* vulkan = static_cast<rhi::VulkanDevice*>(device);
    gDriverPipelines = vulkan->fn.vkCreateGraphicsPipelines;
    gDriverModules = vulkan->fn.vkCreateShaderModule;
    vulkan->fn.vkCreateGraphicsPipelines = &refuseSomePipelines;
    vulkan->fn.vkCreateShaderModule = &refuseUbershaderModule;
}

// A pipeline of the start that the device refuses ends the set-up with a line naming it (the
// shell says it as a failed start), after the driver's own line; nothing that was refused is
// drawn with.
TEST_F(ApplicationTest, ARefusedStartUpPipelineEndsTheSetUpWithItsLine) {
    struct Case {
        bool refuseRaster;
        bool refuseModule;
        const char* said;
        const char* driverSaid;
    };
    const Case cases[] = {
        {false, false, "the graphics device refused the composePS pipeline",
         "vkCreateGraphicsPipelines failed with error code 0xFFFFFFFE.\n"},
        {true, false, "the graphics device refused the raster pipeline 0",
         "vkCreateGraphicsPipelines failed with error code 0xFFFFFFFE.\n"},
        {false, true, "the graphics device refused the raster pipeline 0",
         "vkCreateShaderModule failed with error code 0xFFFFFFFF.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        gRefuseRaster = c.refuseRaster;
        gRefuseUbershaderModule = c.refuseModule;
        const auto [what, err] = setUpWithHook(&refusePipelinesAtInit);
        EXPECT_EQ(what, c.said);
        EXPECT_NE(err.find(c.driverSaid), std::string::npos) << err;
    }
    gRefuseUbershaderModule = false;
}

// The device's creates of resources, each refusing from the device's start on (as a device
// without the memory for them does), with the driver's own functions kept.
rhi::VulkanDeviceFunctions gStartDriver;
int gStartRefused = 0;  // which function refuses: the index of the row
VkResult VKAPI_CALL startImage(VkDevice d, const VkImageCreateInfo* i, const VkAllocationCallbacks* a, VkImage* o) {
    return gStartRefused == 0 ? VK_ERROR_OUT_OF_DEVICE_MEMORY : gStartDriver.vkCreateImage(d, i, a, o);
}
VkResult VKAPI_CALL startImageView(VkDevice d, const VkImageViewCreateInfo* i, const VkAllocationCallbacks* a,
                                   VkImageView* o) {
    return gStartRefused == 1 ? VK_ERROR_OUT_OF_HOST_MEMORY : gStartDriver.vkCreateImageView(d, i, a, o);
}
VkResult VKAPI_CALL startBuffer(VkDevice d, const VkBufferCreateInfo* i, const VkAllocationCallbacks* a, VkBuffer* o) {
    return gStartRefused == 2 ? VK_ERROR_OUT_OF_DEVICE_MEMORY : gStartDriver.vkCreateBuffer(d, i, a, o);
}
VkResult VKAPI_CALL startSets(VkDevice d, const VkDescriptorSetAllocateInfo* i, VkDescriptorSet* o) {
    return gStartRefused == 3 ? VK_ERROR_OUT_OF_POOL_MEMORY : gStartDriver.vkAllocateDescriptorSets(d, i, o);
}
VkResult VKAPI_CALL startSemaphore(VkDevice d, const VkSemaphoreCreateInfo* i, const VkAllocationCallbacks* a,
                                   VkSemaphore* o) {
    return gStartRefused == 4 ? VK_ERROR_OUT_OF_HOST_MEMORY : gStartDriver.vkCreateSemaphore(d, i, a, o);
}
void refuseResourcesAtInit(rhi::RenderInterface*, rhi::RenderDevice* device) {
    auto* vulkan = static_cast<rhi::VulkanDevice*>(device);
    gStartDriver = vulkan->fn;
    vulkan->fn.vkCreateImage = &startImage;
    vulkan->fn.vkCreateImageView = &startImageView;
    vulkan->fn.vkCreateBuffer = &startBuffer;
    vulkan->fn.vkAllocateDescriptorSets = &startSets;
    vulkan->fn.vkCreateSemaphore = &startSemaphore;
}

// A buffer, descriptor set or semaphore of the start that the device refuses ends the
// set-up with a line naming it (the shell says it as a failed start), after the driver's own
// line; nothing is drawn with what was refused. The start asks for no image or view.
TEST_F(ApplicationTest, ARefusedStartUpResourceEndsTheSetUpWithItsLine) {
    struct Case {
        const char* said;  // the start of the line; "" for a start that asks for none
        const char* driverSaid;
    };
    const Case cases[] = {
        // The start makes no image and no view of its own (targets come with the frames).
        {"", "vmaCreateImage failed"},
        {"", "vkCreateImageView failed"},
        {"the graphics device refused a buffer of ", "vmaCreateBuffer failed with error code 0xFFFFFFFE.\n"},
        {"the graphics device refused a descriptor set",
         "vkAllocateDescriptorSets failed with error code 0xC4642878.\n"},
        {"the graphics device refused a semaphore", "vkCreateSemaphore failed with error code 0xFFFFFFFF.\n"},
    };
    for (int row = 0; row < int(std::size(cases)); row++) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.driverSaid);
        gStartRefused = row;
        const auto [what, err] = setUpWithHook(&refuseResourcesAtInit);
        if (*c.said == '\0') {
            EXPECT_EQ(what, "");
            EXPECT_EQ(err.find(c.driverSaid), std::string::npos) << err;
        } else {
            EXPECT_EQ(what.rfind(c.said, 0), 0u) << what;
            EXPECT_NE(err.find(c.driverSaid), std::string::npos) << err;
        }
    }
    gStartRefused = -1;
}

// With the configuration file on, set-up reads "prism.json" from the data folder and writes
// the defaults there when the file is missing or unreadable; a file it read stays as it was.
TEST_F(ApplicationTest, SetupReadsTheConfigurationFileOrWritesTheDefaults) {
    struct Case {
        const char* what;
        const char* file;  // nullptr: no file
        bool developerMode;
        bool rewritten;
    };
    const Case cases[] = {
        {"missing", nullptr, false, true},
        {"read", R"({"configuration": {"developerMode": true}})", true, false},
        {"not JSON", "{", false, true},
    };
    const std::filesystem::path path = temp.path() / "prism" / "prism.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto application = makeApp();
        application->appConfig.useConfigurationFile = true;
        application->interfaceFactory = [](API) { return std::make_unique<prism_test::FakeRenderInterface>(); };
        std::filesystem::remove(path);
        if (c.file != nullptr) {
            std::ofstream(path) << c.file;
        }
        EXPECT_EQ(setupQuietly(*application), Result::NoCompatibleDevice);
        EXPECT_EQ(application->userConfig.developerMode, c.developerMode);
        ASSERT_TRUE(std::filesystem::exists(path));
        std::ifstream stream(path);
        const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (!c.rewritten) {
            EXPECT_EQ(text, c.file);
            continue;
        }
        EXPECT_NE(text, c.file != nullptr ? c.file : "");
        Prism::RenderUserConfig written;
        written.developerMode = true;
        std::istringstream back(text);
        EXPECT_TRUE(written.read(back));
        EXPECT_FALSE(written.developerMode);
    }
}

// Direct3D 12 does not exist here: a stored choice of it starts on Vulkan, said in one line,
// where it used to end the start-up with "Unable to initialize graphics API.".
// SDL's window system, but for a display mode of 143 Hz whose readers are recorded.
struct RecordingModeSystem : Prism::WindowSystem {
    std::unique_ptr<Prism::WindowSystem> sdl = Prism::sdlWindowSystem();
    std::mutex mutex;
    std::vector<std::thread::id> modeReaders;

    bool videoInitialized() override { return sdl->videoInitialized(); }
    SDL_Window* createWindow(const char* title, int32_t x, int32_t y, int32_t w, int32_t h) override {
        return sdl->createWindow(title, x, y, w, h);
    }
    bool screenSize(int32_t& w, int32_t& h) override { return sdl->screenSize(w, h); }
    bool isMaximized(SDL_Window* window) override { return sdl->isMaximized(window); }
    Prism::WindowRect windowRect(SDL_Window* window) override { return sdl->windowRect(window); }
    void setDesktopFullScreen(SDL_Window* window, bool on) override { sdl->setDesktopFullScreen(window, on); }
    void maximize(SDL_Window* window) override { sdl->maximize(window); }
    void restore(SDL_Window* window, const Prism::WindowRect& rect) override { sdl->restore(window, rect); }
    bool displayOf(SDL_Window*, int32_t& display) override {
        display = 0;
        return true;
    }
    bool displayMode(int32_t, uint32_t& rate, bool& interlaced) override {
        std::lock_guard lock(mutex);
        modeReaders.push_back(std::this_thread::get_id());
        rate = 143;
        interlaced = false;
        return true;
    }
    void clientSize(SDL_Window* window, uint32_t& w, uint32_t& h) override { sdl->clientSize(window, w, h); }
    void getEventFilter(SDL_EventFilter* filter, void** data) override { sdl->getEventFilter(filter, data); }
    void setEventFilter(SDL_EventFilter filter, void* data) override { sdl->setEventFilter(filter, data); }
};

// The application's full-screen switch reaches its window, both ways.
TEST_F(ApplicationTest, FullScreenReachesTheWindow) {
    app = makeApp();
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    ASSERT_NE(app->appWindow, nullptr);
    app->setFullScreen(true);
    EXPECT_TRUE(app->appWindow->fullScreen);
    app->setFullScreen(false);
    EXPECT_FALSE(app->appWindow->fullScreen);
    app->end();
}

// The set-up reads the display's refresh rate itself, on its own thread before any renderer
// thread asks for it.
TEST_F(ApplicationTest, SetupReadsTheRefreshRateOfTheWindowsDisplay) {
    app = makeApp();
    RecordingModeSystem* system = nullptr;
    app->windowSystemFactory = [&system]() -> std::unique_ptr<Prism::WindowSystem> {
        auto made = std::make_unique<RecordingModeSystem>();
        system = made.get();
        return made;
    };
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(app->appWindow->getRefreshRate(), 143u);
    {
        std::lock_guard lock(system->mutex);
        ASSERT_FALSE(system->modeReaders.empty());
        EXPECT_EQ(system->modeReaders.front(), std::this_thread::get_id());
    }
    app->end();
}

// Without the configuration file switched on, a file in its place is neither read nor
// rewritten.
TEST_F(ApplicationTest, TheConfigurationFileIsUsedOnlyWhenSwitchedOn) {
    const std::filesystem::path path = temp.path() / "prism" / "prism.json";
    std::filesystem::create_directories(path.parent_path());
    const std::string file = R"({"configuration": {"developerMode": true}})";
    std::ofstream(path) << file;
    auto application = makeApp();
    application->interfaceFactory = [](API) { return std::make_unique<prism_test::FakeRenderInterface>(); };
    EXPECT_EQ(setupQuietly(*application), Result::NoCompatibleDevice);
    EXPECT_FALSE(application->userConfig.developerMode);
    std::ifstream stream(path);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>()), file);
}

TEST_F(ApplicationTest, AStoredDirect3D12ChoiceIsTakenAsAutomatic) {
    ASSERT_FALSE(rhi::d3d12Available());
    app = makeApp();
    app->userConfig.graphicsAPI = API::D3D12;
    std::string err;
    ASSERT_EQ(setupQuietly(*app, nullptr, &err), Result::Success) << err;
    EXPECT_EQ(app->chosenGraphicsAPI, API::Vulkan);
    EXPECT_EQ(app->userConfig.graphicsAPI, API::Automatic);
    const std::string line = "[prism] Direct3D 12 is not available on this platform; the graphics API is Automatic\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line));
    app->end();
}

// The sample counts offered for antialiasing: those both the colour format (RGBA16 under
// HDR, else RGBA8) and the D32 depth format support, of 2, 4 and 8, and always 1; only 1
// without programmable sample positions or without a device.
TEST_F(ApplicationTest, AntialiasingSampleCountsAreThoseOfBothFormats) {
    struct CountsDevice : prism_test::FakeRenderDevice {
        uint32_t rgba8 = 0, rgba16 = 0, depth = 0;
        rhi::RenderSampleCounts getSampleCountsSupported(rhi::RenderFormat format) const override {
            switch (format) {
            case rhi::RenderFormat::R8G8B8A8_UNORM: return rgba8;
            case rhi::RenderFormat::R16G16B16A16_UNORM: return rgba16;
            case rhi::RenderFormat::D32_FLOAT: return depth;
            default: return 0x7F;
            }
        }
    };
    struct Case {
        const char* what;
        bool hdr;
        uint32_t rgba8, rgba16, depth;
        bool sampleLocations;
        uint32_t expected;
    };
    const Case cases[] = {
        {"colour 1-8, depth 1 and 4", false, 0x0F, 0x01, 0x05, true, 0x05},
        {"HDR takes RGBA16's counts", true, 0x01, 0x0B, 0x0E, true, 0x0B},
        {"16 samples and more are never offered", false, 0x7F, 0x00, 0x7F, true, 0x0F},
        {"1 is offered even when not reported", false, 0x0E, 0x00, 0x0E, true, 0x0F},
        {"no depth counts", false, 0x0F, 0x0F, 0x00, true, 0x01},
        {"no programmable sample positions", false, 0x0F, 0x0F, 0x0F, false, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app = makeApp();
        EXPECT_EQ(app->antialiasingSampleCounts(), 1u);  // no device yet
        auto device = std::make_unique<CountsDevice>();
        device->rgba8 = c.rgba8;
        device->rgba16 = c.rgba16;
        device->depth = c.depth;
        device->capabilities.sampleLocations = c.sampleLocations;
        app->device = std::move(device);
        app->usesHDR = c.hdr;
        EXPECT_EQ(app->antialiasingSampleCounts(), c.expected);
        app->device.reset();
        app.reset();
    }
}

// Every antialiasing setting, read from the configuration file: the render targets of both
// renderer threads and of the game side, and the pipelines that draw into them, take one
// sample count, the one the device can draw (one sample without programmable sample
// positions). A count the colour and depth formats lack is said once and antialiasing is off;
// any other choice stays the user's, in the file written after set-up as well. A frame drawn
// and rendered into RDRAM then presented, with the inspector's game editor and both preset
// windows open over it, stays free of validation errors.
TEST_F(ApplicationTest, EveryAntialiasingSettingDrawsWithOneSampleCount) {
    using AA = Prism::RenderUserConfig::Antialiasing;
    const std::filesystem::path path = temp.path() / "prism" / "prism.json";
    for (const AA setting : {AA::None, AA::MSAA2X, AA::MSAA4X, AA::MSAA8X}) {
        const uint32_t requested = Prism::RenderUserConfig::msaaSampleCount(setting);
        SCOPED_TRACE(requested);
        app = makeApp(true);
        app->inspectorFactory = [](Prism::Application& a) -> std::unique_ptr<Prism::PresentInspector> {
            return std::make_unique<Prism::InspectorImGui>(a.device.get(), a.swapChain.get(),
                                                           int32_t(a.chosenGraphicsAPI), a.appWindow->sdlWindow);
        };
        app->appConfig.useConfigurationFile = true;
        {
            Prism::RenderUserConfig stored;
            stored.developerMode = true;
            stored.antialiasing = setting;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream file(path);
            ASSERT_TRUE(stored.write(file));
        }
        std::string err;
        ASSERT_EQ(setupQuietly(*app, nullptr, &err), Result::Success) << err;
        app->runHotKey(0);
        ASSERT_NE(app->presentQueue->inspector, nullptr);
        app->gameEditor->presets.drawCallWindow.openRequest = true;
        app->gameEditor->presets.materialWindow.openRequest = true;
        // What the device offers, found independently: both formats' counts, drawn only with
        // programmable sample positions.
        const rhi::RenderFormat color =
            app->usesHDR ? rhi::RenderFormat::R16G16B16A16_UNORM : rhi::RenderFormat::R8G8B8A8_UNORM;
        const uint32_t formats = app->device->getSampleCountsSupported(color) &
                                 app->device->getSampleCountsSupported(rhi::RenderFormat::D32_FLOAT);
        const bool kept = requested == 1 || (formats & requested) != 0;
        const bool drawable = requested == 1 || (app->device->getCapabilities().sampleLocations && kept);
        const uint32_t expected = drawable ? requested : 1;
        EXPECT_EQ(app->sharedResources->renderTargetStore.multisampling.sampleCount, expected);
        EXPECT_EQ(app->rendererState->renderTargetStore.multisampling.sampleCount, expected);
        const AA chosen = kept ? setting : AA::None;
        EXPECT_EQ(app->userConfig.antialiasing, chosen);
        const std::string line = "[prism] antialiasing: " + std::to_string(requested) +
                                 " samples are not available on this device; drawing without it\n";
        EXPECT_EQ(err.find(line) != std::string::npos, !kept) << err;
        EXPECT_EQ((app->antialiasingSampleCounts() & requested) != 0, drawable);
        ASSERT_TRUE(app->saveConfiguration());
        {
            Prism::RenderUserConfig written;
            std::ifstream file(path);
            ASSERT_TRUE(written.read(file));
            EXPECT_EQ(written.antialiasing, chosen);
        }

        // A frame: a fill and a full sync, rendered into RDRAM by the game side and by the
        // workload thread, then shown.
        useF3D(*app);
        const uint32_t list[] = {0xFF100000u | (320 - 1), kPictureAddress,  // colour image, 16-bit, 320 wide
                                 0xED000000u, (320u << 14) | (240u << 2),  // scissor
                                 0xBA001402u, 0x00300000u,                 // cycle type fill
                                 0xF7000000u, 0x07C107C1u,                 // fill colour
                                 0xF64FC3BCu, 0x00000000u,                 // fill (0, 0)-(319, 239)
                                 0xE9000000u, 0,                           // full sync
                                 0xB8000000u, 0};
        std::memcpy(&rdram[0x200000], list, sizeof(list));
        app->processDisplayLists(rdram.data(), 0x200000, 0, true);
        ASSERT_EQ(app->rendererState->workloadIdCounter, 1u);
        app->workloadQueue->waitForWorkloadId(1);
        uint16_t last = 0;
        const uint32_t lastAddress = kPictureAddress + (320 * 240 - 1) * 2;
        std::memcpy(&last, &rdram[lastAddress ^ 2], 2);
        EXPECT_EQ(last, 0x07C1);
        vi = {0x00003002, kPictureAddress + 640, 320, 0x200, 0, 0, 0x20D, 0, 0, 0x006C02EC, 0x002501FF, 0, 0x200, 0x400};
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->rendererState->lastPresentId);
        EXPECT_GE(app->presentStep->framesDrawn.load(), 1u);
        app->runHotKey(0);
        app->end();
        app.reset();
        const auto errors = validation.errors();
        ASSERT_TRUE(errors.empty()) << errors.size() << " validation errors, first: " << errors.front();
    }
}

// Without programmable sample positions every multisampling has one sample: a changed
// antialiasing setting is left as it is, with nothing printed and nothing rebuilt.
TEST_F(ApplicationTest, MultisamplingUpdateWithoutSampleLocationsChangesNothing) {
    using AA = Prism::RenderUserConfig::Antialiasing;
    app = makeApp();
    std::string err;
    ASSERT_EQ(setupQuietly(*app, nullptr, &err), Result::Success) << err;
    if (app->device->getCapabilities().sampleLocations) {
        GTEST_SKIP() << "the device has programmable sample positions";
    }
    const Prism::RenderUserConfig shared = app->sharedResources->userConfig;
    for (const AA setting : {AA::MSAA2X, AA::MSAA4X, AA::MSAA8X}) {
        app->userConfig.antialiasing = setting;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        app->updateMultisampling();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed + out, "");
        EXPECT_EQ(app->userConfig.antialiasing, setting);
        EXPECT_EQ(app->sharedResources->renderTargetStore.multisampling.sampleCount, 1u);
        EXPECT_TRUE(app->sharedResources->userConfig == shared);
    }
    app->end();
}

TEST_F(ApplicationTest, HotKeysArriveThroughSDLEvents) {
    app = makeApp(true);
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    app->updateScreen();  // installs the filter

    auto key = [](SDL_Scancode scancode) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = scancode;
        // SDL answers 0 when a filter dropped the event.
        return SDL_PushEvent(&event);
    };
    auto replacementsEnabled = [&] {
        bool enabled = false;
        app->textureCache->inspect(
            [&](const Prism::TextureMap& map, const Prism::ReplacementMap&) { enabled = map.replacementMapEnabled != 0; });
        return enabled;
    };

    // F3 builds every picture from RDRAM and keeps the frame flush and the screen update from
    // presenting early.
    auto presentEarlyBlocked = [&] {
        const Prism::FrameFlushHooks& hooks = app->gameFrameRenderer->hooks();
        const bool flush = hooks.presentEarlyBlocked && hooks.presentEarlyBlocked();
        const bool screen = app->screenUpdateTarget.presentEarlyBlocked && app->screenUpdateTarget.presentEarlyBlocked();
        EXPECT_EQ(flush, screen);
        return flush;
    };
    EXPECT_FALSE(presentEarlyBlocked());
    EXPECT_EQ(key(SDL_SCANCODE_F3), 0);
    EXPECT_TRUE(app->presentQueue->presentFromRDRAM.load());
    EXPECT_TRUE(presentEarlyBlocked());
    EXPECT_EQ(key(SDL_SCANCODE_F4), 0);
    EXPECT_FALSE(replacementsEnabled());
    EXPECT_EQ(key(SDL_SCANCODE_F2), 0);  // taken, nothing happens
    EXPECT_EQ(key(SDL_SCANCODE_A), 1);
    EXPECT_EQ(key(SDL_SCANCODE_F5), 1);  // the hot keys are F1 to F4 only
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_EQ(SDL_PushEvent(&motion), 1);  // no inspector open: other events pass

    EXPECT_EQ(key(SDL_SCANCODE_F1), 0);
    const std::string ini = "ini " + (temp.path() / "prism" / "prism-imgui.ini").string();
    EXPECT_EQ(inspectorLog, (std::vector<std::string>{"created", ini}));
    EXPECT_TRUE(app->inspectorJustOpened);
    // The open inspector sees events first.
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    EXPECT_EQ(SDL_PushEvent(&click), 0);
    EXPECT_EQ(key(SDL_SCANCODE_F1), 0);
    EXPECT_EQ(inspectorLog.back(), "shutdown");
    EXPECT_EQ(app->presentQueue->inspector, nullptr);

    // Developer mode switched off after the filter went in: F1 says so, F3 and F4 still act.
    app->userConfig.developerMode = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(key(SDL_SCANCODE_F1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Inspector is not available: developer mode is not enabled in the configuration.\n");
    EXPECT_EQ(key(SDL_SCANCODE_F3), 0);
    EXPECT_FALSE(app->presentQueue->presentFromRDRAM.load());
    EXPECT_FALSE(presentEarlyBlocked());
    EXPECT_EQ(key(SDL_SCANCODE_F4), 0);
    EXPECT_TRUE(replacementsEnabled());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    app.reset();

    // Without developer mode at set-up no filter is installed: keys pass.
    app = makeApp(false);
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    app->updateScreen();
    EXPECT_EQ(key(SDL_SCANCODE_F3), 1);
    EXPECT_FALSE(app->presentQueue->presentFromRDRAM.load());
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Window messages (the window's native message hook) act as the SDL events do: a key-down
// message (0x100) of F1 to F4 (0x70 - 0x73) runs that hot key, and an open inspector sees
// every message first, with its two parameters as they came.
TEST_F(ApplicationTest, WindowMessagesRunHotKeysAndReachTheOpenInspectorFirst) {
    app = makeApp(true);
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    EXPECT_TRUE(app->windowMessageFilter(0x100, 0x72, 0));  // F3
    EXPECT_TRUE(app->presentQueue->presentFromRDRAM.load());
    EXPECT_FALSE(app->windowMessageFilter(0x101, 0x72, 0));  // a key-up does nothing
    EXPECT_FALSE(app->windowMessageFilter(0x100, 0x6F, 0));  // F1 - 1 and F5 are no hot keys
    EXPECT_FALSE(app->windowMessageFilter(0x100, 0x74, 0));
    EXPECT_TRUE(app->presentQueue->presentFromRDRAM.load());
    EXPECT_TRUE(app->windowMessageFilter(0x100, 0x72, 0));
    EXPECT_FALSE(app->presentQueue->presentFromRDRAM.load());

    EXPECT_TRUE(app->windowMessageFilter(0x100, 0x70, 0));  // F1 opens the inspector
    ASSERT_EQ(inspectorLog.size(), 2u);
    EXPECT_EQ(inspectorLog[0], "created");
    EXPECT_TRUE(app->windowMessageFilter(0x201, 7, -5));
    EXPECT_EQ(inspectorLog.back(), "message 513 7 -5");
    // Developer mode switched off, or a file dialog open: the open inspector is passed by.
    app->userConfig.developerMode = false;
    EXPECT_FALSE(app->windowMessageFilter(0x201, 7, -5));
    app->userConfig.developerMode = true;
    Prism::fileDialogOpen = true;
    EXPECT_FALSE(app->windowMessageFilter(0x201, 7, -5));
    Prism::fileDialogOpen = false;
    EXPECT_EQ(inspectorLog.size(), 3u);
    // A message the inspector leaves goes on to the hot keys: F1 closes it.
    EXPECT_TRUE(app->windowMessageFilter(0x100, 0x70, 0));
    ASSERT_EQ(inspectorLog.size(), 5u);
    EXPECT_EQ(inspectorLog[3], "message 256 112 0");
    EXPECT_EQ(inspectorLog[4], "shutdown");
    EXPECT_EQ(app->presentQueue->inspector, nullptr);
    EXPECT_FALSE(app->windowMessageFilter(0x201, 7, -5));
    EXPECT_EQ(inspectorLog.size(), 5u);
}

// A present's framebuffer work runs at the shared resolution scale, each axis at its own:
// a tile copy of the 20 x 5 pixels from (10, 20) at scale 2 x 3 is 40 x 15 from (20, 60).
TEST_F(ApplicationTest, APresentsFramebufferWorkTakesEachAxisOfTheResolutionScale) {
    app = makeApp();
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    Prism::SharedResources& shared = *app->sharedResources;
    {
        std::lock_guard lock(shared.mutex);
        shared.resolutionScale[0] = 2.0f;
        shared.resolutionScale[1] = 3.0f;
    }
    {
        std::lock_guard lock(app->presentQueue->framebufferOperationsMutex);
        shared.framebufferStore.acquire(kPictureAddress, 2, 320, 240);
    }
    Prism::TileRegion region;
    region.address = kPictureAddress;
    region.siz = 2;
    region.left = 10;
    region.top = 20;
    region.right = 30;
    region.bottom = 25;
    region.lineWidth = 320;
    Prism::Present& present = app->presentQueue->currentPresent();
    present = Prism::Present();
    present.framebufferOperations = {Prism::makeTileCopyOperation(7, region)};
    present.presentId = 1;
    ASSERT_TRUE(app->presentQueue->pushPresent());
    app->presentQueue->waitForPresentId(1);
    {
        std::lock_guard lock(app->presentQueue->framebufferOperationsMutex);
        ASSERT_EQ(shared.framebufferStore.tileCopies.count(7), 1u);
        const Prism::TileCopy& copy = shared.framebufferStore.tileCopies.at(7);
        EXPECT_FALSE(copy.invalid);
        EXPECT_EQ(copy.width, 40u);
        EXPECT_EQ(copy.height, 15u);
        EXPECT_EQ(copy.left, 20u);
        EXPECT_EQ(copy.top, 60u);
    }
    app->end();
}

TEST_F(ApplicationTest, ViSnapshotMasksTheRegisters) {
    app = makeApp();
    vi.fill(0xFFFFFFFFu);
    const Prism::VIRegisters snapshot = app->core.readVIRegisters();
    const uint32_t expected[14] = {0xFFFFFFFFu, 0xFFFFFFu, 0xFFFu, 0x3FFu, 0x3FFu, 0xFFFFFFFFu, 0x3FFu,
                                   0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                   0xFFFFFFFFu};
    for (int i = 0; i < 14; i++) {
        EXPECT_EQ(snapshot.words[i], expected[i]) << i;
    }
}

// The threads the application counts on: the hardware's, one when it reports none.
TEST_F(ApplicationTest, ThreadsAvailableAreTheHardwaresThreads) {
    app = makeApp();
    const uint32_t hardware = std::thread::hardware_concurrency();
    EXPECT_EQ(app->threadsAvailable, hardware == 0 ? 1u : hardware);
}

TEST_F(ApplicationTest, DisplayListsRaiseTheSPInterruptAndRawListsDoNot) {
    app = makeApp();
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    useF3D(*app);
    // An end-of-list command alone.
    const uint32_t endList[2] = {0xB8000000u, 0};
    std::memcpy(&rdram[0x200000], endList, sizeof(endList));
    app->processDisplayLists(rdram.data(), 0x200000, 0, true);
    EXPECT_EQ(miInterrupt, 0x01u);
    EXPECT_EQ(interruptChecks, 1);

    miInterrupt = 0;
    interruptChecks = 0;
    std::vector<uint8_t> raw(8, 0);  // one RDP no-op
    app->processDisplayLists(raw.data(), 0, 8, false);
    EXPECT_EQ(miInterrupt, 0u);
    EXPECT_EQ(interruptChecks, 0);
    // The commands from the start address to the end address: a no-op and a full sync, which
    // raises DP once; the fill colour in the bytes before them is not set.
    std::vector<uint8_t> synced(0x40, 0);
    const uint32_t fillColor[2] = {0xF7000000u, 0x12345678u};
    const uint32_t fullSync[2] = {0xE9000000u, 0};
    std::memcpy(&synced[0x18], fillColor, sizeof(fillColor));
    std::memcpy(&synced[0x30], fullSync, sizeof(fullSync));
    const uint32_t fillBefore = app->rendererState->rdp->fillColorStack.top();
    ASSERT_NE(fillBefore, 0x12345678u);
    app->processDisplayLists(synced.data() + 0x20, 0x08, 0x18, false);
    EXPECT_EQ(miInterrupt, 0x20u);
    EXPECT_EQ(interruptChecks, 1);
    EXPECT_EQ(app->rendererState->rdp->fillColorStack.top(), fillBefore);
    miInterrupt = 0;
    interruptChecks = 0;

    // While the debugger holds a frame nothing runs: a display list raises DP and SP, a raw
    // list DP only.
    app->gameEditor->debugger.paused = true;
    app->processDisplayLists(rdram.data(), 0x200000, 0, true);
    EXPECT_EQ(miInterrupt, 0x21u);
    EXPECT_EQ(interruptChecks, 2);
    miInterrupt = 0;
    interruptChecks = 0;
    app->processDisplayLists(raw.data(), 0, 8, false);
    EXPECT_EQ(miInterrupt, 0x20u);
    EXPECT_EQ(interruptChecks, 1);
    app->gameEditor->debugger.paused = false;
}

TEST_F(ApplicationTest, AFrameCarriesTheDebuggersView) {
    app = makeApp();
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    useF3D(*app);
    // A full sync ends the frame; the end-of-list command follows.
    const uint32_t list[4] = {0xE9000000u, 0, 0xB8000000u, 0};
    std::memcpy(&rdram[0x200000], list, sizeof(list));
    app->gameEditor->debugger.viewDrawCallIndex = 5;
    app->gameEditor->debugger.viewFramebufferIndex = 2;
    app->processDisplayLists(rdram.data(), 0x200000, 0, true);
    ASSERT_EQ(app->rendererState->workloadIdCounter, 1u);
    app->workloadQueue->waitForWorkloadId(1);
    const Prism::Workload& published = *app->workloadQueue->workloads[app->workloadQueue->newestIndex()];
    EXPECT_EQ(published.debuggerDrawCallLimit, 5u);
    EXPECT_EQ(published.debuggerPairLimit, 2u);
    app->end();
}

TEST_F(ApplicationTest, APictureInRDRAMIsPresentedAndReadBack) {
    Prism::setRenderHooks(nullptr, &countingDrawHook, nullptr);
    app = makeApp();
    ASSERT_EQ(setupQuietly(*app), Result::Success);
    app->presentStep->keepLastPicture.store(true);
    plantPicture();
    // Before the first present there is no picture to give, and the caller's is left alone.
    Prism::PresentedPicture none;
    none.width = 7;
    EXPECT_FALSE(app->presentStep->lastPicture(none));
    EXPECT_EQ(none.width, 7u);
    EXPECT_EQ(none.presentId, 0u);

    app->updateScreen();
    const uint64_t id = app->rendererState->lastPresentId;
    ASSERT_EQ(id, 1u);
    app->presentQueue->waitForPresentId(id);
    EXPECT_EQ(drawHookCalls, 1);
    EXPECT_EQ(app->presentStep->drawHookCalls.load(), 1u);
    EXPECT_EQ(app->presentStep->framesDrawn.load(), 1u);

    Prism::PresentedPicture picture;
    ASSERT_TRUE(app->presentStep->lastPicture(picture));
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    EXPECT_EQ(picture.presentId, id);
    auto pixel = [&](uint32_t x, uint32_t y) { return rgbAt(picture, x, y); };
    EXPECT_EQ(pixel(10, 10), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(300, 200), (std::array<int, 3>{0, 255, 0}));

    // An unchanged screen presents nothing more.
    app->updateScreen();
    EXPECT_EQ(app->rendererState->lastPresentId, id);
    EXPECT_EQ(drawHookCalls, 1);

    // A blanked screen is presented black, and so is the picture kept: not the last one drawn.
    vi[0] = 0x00003000;
    app->updateScreen();
    const uint64_t blank = app->rendererState->lastPresentId;
    ASSERT_EQ(blank, id + 1);
    app->presentQueue->waitForPresentId(blank);
    EXPECT_EQ(app->presentStep->framesDrawn.load(), 2u);
    ASSERT_TRUE(app->presentStep->lastPicture(picture));
    EXPECT_EQ(picture.presentId, blank);
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    EXPECT_EQ(pixel(10, 10), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(pixel(300, 200), (std::array<int, 3>{0, 0, 0}));
    // Every pixel of it black and opaque.
    std::vector<uint8_t> black(size_t(320) * 240 * 4, 0);
    for (size_t i = 0; i < black.size(); i += 4) {
        black[i + 3] = 255;
    }
    EXPECT_TRUE(picture.rgba == black);
    app->end();
}

// The present's creates, refusing while `gPresentRefusing` is set: its images, or only the
// read-back buffers the size of a 320 x 240 picture or more.
rhi::VulkanDeviceFunctions gPresentDriver;
std::atomic<int> gPresentRefusing{0};  // 0: none, 1: images, 2: the read-back buffer
VkResult VKAPI_CALL presentImage(VkDevice d, const VkImageCreateInfo* i, const VkAllocationCallbacks* a, VkImage* o) {
    return gPresentRefusing.load() == 1 ? VK_ERROR_OUT_OF_DEVICE_MEMORY : gPresentDriver.vkCreateImage(d, i, a, o);
}
VkResult VKAPI_CALL presentBuffer(VkDevice d, const VkBufferCreateInfo* i, const VkAllocationCallbacks* a,
                                  VkBuffer* o) {
    if (gPresentRefusing.load() == 2 && i->usage == VK_BUFFER_USAGE_TRANSFER_DST_BIT && i->size >= 320 * 240) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return gPresentDriver.vkCreateBuffer(d, i, a, o);
}
void refusePresentCreatesAtInit(rhi::RenderInterface*, rhi::RenderDevice* device) {
    auto* vulkan = static_cast<rhi::VulkanDevice*>(device);
    gPresentDriver = vulkan->fn;
    vulkan->fn.vkCreateImage = &presentImage;
    vulkan->fn.vkCreateBuffer = &presentBuffer;
}

// A present whose picture target the device refuses is not presented, said on one line, and
// its waiter is not left waiting; one whose read-back buffer is refused is presented and said,
// and keeps no picture. Once the device answers, the next present is drawn and kept.
TEST_F(ApplicationTest, APresentTheDeviceRefusesIsSaidAndTheNextIsDrawn) {
    struct Case {
        int refusing;
        const char* said;
        uint64_t framesDrawn;  // by the refused present
    };
    const Case cases[] = {
        {1, "A frame was not presented: the graphics device refused a 320x240 texture.\n", 0},
        {2, "The shown picture was not kept: the graphics device refused a buffer of ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        Prism::setRenderHooks(&refusePresentCreatesAtInit, nullptr, nullptr);
        app = makeApp();
        ASSERT_EQ(setupQuietly(*app), Result::Success);
        app->presentStep->keepLastPicture.store(true);
        plantPicture();
        gPresentRefusing = c.refusing;
        testing::internal::CaptureStderr();
        app->updateScreen();
        const uint64_t id = app->rendererState->lastPresentId;
        ASSERT_EQ(id, 1u);
        app->presentQueue->waitForPresentId(id);
        const std::string said = testing::internal::GetCapturedStderr();
        gPresentRefusing = 0;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(app->presentStep->framesDrawn.load(), c.framesDrawn);
        Prism::PresentedPicture picture;
        EXPECT_FALSE(app->presentStep->lastPicture(picture));

        // The device answers again: the next present (the same picture, its VI moved on) is
        // drawn and kept.
        vi[Prism::VIRegisters::kVerticalInterrupt] += 2;
        testing::internal::CaptureStderr();
        app->updateScreen();
        const uint64_t next = app->rendererState->lastPresentId;
        ASSERT_EQ(next, id + 1);
        app->presentQueue->waitForPresentId(next);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(app->presentStep->framesDrawn.load(), c.framesDrawn + 1);
        ASSERT_TRUE(app->presentStep->lastPicture(picture));
        EXPECT_EQ(picture.presentId, next);
        ASSERT_EQ(picture.width, 320u);
        EXPECT_EQ(rgbAt(picture, 10, 10), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(rgbAt(picture, 300, 200), (std::array<int, 3>{0, 255, 0}));
        app->end();
        app.reset();
        Prism::setRenderHooks(nullptr, nullptr, nullptr);
    }
}

// Read back from both colour precisions: 8 bits a channel copied as they are, 16 bits a
// channel rounded to 8.
TEST_F(ApplicationTest, APictureIsReadBackWholeAtEitherColourPrecision) {
    using Format = Prism::RenderUserConfig::InternalColorFormat;
    for (const Format format : {Format::Standard, Format::High}) {
        SCOPED_TRACE(int(format));
        app = makeApp();
        app->userConfig.internalColorFormat = format;
        ASSERT_EQ(setupQuietly(*app), Result::Success);
        EXPECT_EQ(app->usesHDR, format == Format::High);
        app->presentStep->keepLastPicture.store(true);
        plantPicture();
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->rendererState->lastPresentId);
        Prism::PresentedPicture picture;
        ASSERT_TRUE(app->presentStep->lastPicture(picture));
        ASSERT_EQ(picture.width, 320u);
        ASSERT_EQ(picture.height, 240u);
        auto pixel = [&](uint32_t x, uint32_t y) { return rgbAt(picture, x, y); };
        EXPECT_EQ(pixel(10, 10), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(pixel(300, 200), (std::array<int, 3>{0, 255, 0}));
        app->end();
        app.reset();
    }
}

// A picture the GPU drew is presented from its colour target; where the same framebuffer was
// drawn last as another pair's depth image, the depth target's picture is copied over that
// area first, and only over it: elsewhere the colour target's own picture shows.
TEST_F(ApplicationTest, AFramebufferLastDrawnAsDepthIsShownFromItsDepthTarget) {
    ASSERT_NO_FATAL_FAILURE(startKeepingPicturesWithF3D());
    constexpr uint32_t kOtherColor = 0x140000;
    // A rectangle command over (ulx, uly)-(lrx, lry) in pixels, as quarter pixels.
    const auto rectangle = [](uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
        return std::array<uint32_t, 2>{0xF6000000u | (lrx * 4 << 12) | (lry * 4), (ulx * 4 << 12) | (uly * 4)};
    };
    // The band the first pair paints in one cycle with a primitive green of 128, which no
    // 16-bit pixel holds: taken through the depth target it would come back as 132.
    const auto band = rectangle(20, 20, 140, 120);
    // The depth rectangle, inside the band.
    const auto depth = rectangle(40, 30, 100, 80);
    const uint32_t list[] = {0xFF100000u | (320 - 1), kPictureAddress,  // colour image, 16-bit, 320 wide
                             0xED000000u, (320u << 14) | (240u << 2),  // scissor
                             0xBA001402u, 0x00300000u,                 // cycle type fill
                             0xF7000000u, 0x07C107C1u,                 // fill colour: green
                             0xF64FC3BCu, 0x00000000u,                 // fill (0, 0)-(319, 239)
                             0xE7000000u, 0,                           // pipe sync
                             0xBA001402u, 0x00000000u,                 // one cycle
                             0xBA000602u, 0x000000C0u,                 // no colour dither
                             0xFCFFFFFFu, 0xFFFDF6FBu,                 // combiner: primitive colour
                             0xFA000000u, 0x008000FFu,                 // primitive colour (0, 128, 0)
                             band[0], band[1],
                             0xE7000000u, 0,  // pipe sync
                             // The picture's framebuffer as the depth image of another pair.
                             0xFF100000u | (320 - 1), kOtherColor, 0xFE000000u, kPictureAddress,
                             0xB9000020u, 0x00000024u,  // all of the low word: Z source primitive, Z update
                             0xEE000000u, 0x40000000u,  // primitive depth 0x4000 of 0x7FFF: one half
                             depth[0], depth[1],
                             0xE9000000u, 0,  // full sync
                             0xB8000000u, 0};
    ASSERT_NO_FATAL_FAILURE(drawWhileThePictureIsShown(list));
    const Prism::Framebuffer* fb = app->sharedResources->framebufferStore.find(kPictureAddress);
    ASSERT_NE(fb, nullptr);
    ASSERT_EQ(fb->modifierKind, 2u);
    // Only the depth rectangle, in quarter pixels.
    ASSERT_EQ(fb->modifiedArea, Prism::FixedPointRect(160, 120, 400, 320));

    // "Console" presentation: the framebuffer the VI shows is taken with its workload's frames.
    {
        std::lock_guard lock(app->sharedResources->mutex);
        app->sharedResources->enhancementConfig.presentationMode = 0;
    }
    app->updateScreen();
    const uint64_t id = app->rendererState->lastPresentId;
    ASSERT_NE(id, 0u);
    app->presentQueue->waitForPresentId(id);
    EXPECT_EQ(app->presentStep->framesDrawn.load(), 1u);
    Prism::PresentedPicture picture;
    ASSERT_TRUE(app->presentStep->lastPicture(picture));
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    auto pixel = [&](uint32_t x, uint32_t y) { return rgbAt(picture, x, y); };
    // The one frame shown is reported to the pacing record of the workload that drew it,
    // which the present holds no more.
    {
        std::lock_guard lock(app->sharedResources->presentPacingMutex);
        size_t records = 0;
        for (const Prism::PresentPacing& pacing : app->sharedResources->presentPacing) {
            if (pacing.workloadId == 1) {
                records++;
                EXPECT_EQ(pacing.frameCount, 1u);
                EXPECT_EQ(pacing.shownCount, 1u);
                EXPECT_FALSE(pacing.held);
            }
        }
        EXPECT_EQ(records, 1u);
    }
    // The framebuffer taken from that record is marked as presented.
    EXPECT_TRUE(app->sharedResources->framebufferStore.find(kPictureAddress)->presented);
    // The whole picture: the depth rectangle shows the depth target, where one half travels as
    // the 16-bit word 0x8000, an RGBA5551 pixel of red 16 of 31; the rest of the band and the
    // fill show the colour target.
    const auto inside = [](uint32_t x, uint32_t y, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        return x >= left && x < right && y >= top && y < bottom;
    };
    const std::array<int, 3> shownDepth{132, 0, 0};
    const std::array<int, 3> bandGreen{0, 128, 0};
    const std::array<int, 3> green{0, 255, 0};
    int wrong = 0;
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < 320; x++) {
            const std::array<int, 3> expected = inside(x, y, 40, 30, 100, 80)    ? shownDepth
                                                : inside(x, y, 20, 20, 140, 120) ? bandGreen
                                                                                 : green;
            if (pixel(x, y) != expected && wrong++ < 8) {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << pixel(x, y)[0] << " " << pixel(x, y)[1] << " "
                              << pixel(x, y)[2];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    app->end();
}

// "Skip Buffering": of the framebuffers the newest workload drew (newest first), the picture
// is the first that an entry of the VI history showed: at that address, of that width and
// pixel size, in the geometry the VI has now. The VI shows A (green) while the workload drew
// A and then B (red), so B is looked at first. With no such entry the framebuffer at the VI
// origin is shown; so it is under "Console" presentation and while the debugger views one.
TEST_F(ApplicationTest, SkipBufferingShowsTheNewestFramebufferTheVIHistoryShowed) {
    ASSERT_NO_FATAL_FAILURE(startKeepingPicturesWithF3D());
    constexpr uint32_t kOther = 0x140000;
    const uint32_t list[] = {0xFF100000u | (320 - 1), kPictureAddress,  // colour image A, 16-bit, 320 wide
                             0xED000000u, (320u << 14) | (240u << 2),  // scissor
                             0xBA001402u, 0x00300000u,                 // cycle type fill
                             0xF7000000u, 0x07C107C1u,                 // fill colour: green
                             0xF64FC3BCu, 0x00000000u,                 // fill (0, 0)-(319, 239)
                             0xE7000000u, 0,                           // pipe sync
                             0xFF100000u | (320 - 1), kOther,          // colour image B
                             0xF7000000u, 0xF801F801u,                 // fill colour: red
                             0xF64FC3BCu, 0x00000000u,                 // fill (0, 0)-(319, 239)
                             0xE9000000u, 0,                           // full sync
                             0xB8000000u, 0};
    ASSERT_NO_FATAL_FAILURE(drawWhileThePictureIsShown(list));

    Prism::VIRegisters showingA;
    std::copy(vi.begin(), vi.end(), showingA.words);
    Prism::VIRegisters showingB = showingA;
    showingB.words[Prism::VIRegisters::kOrigin] = kOther + 640;
    Prism::VIRegisters showingB32 = showingB;  // B's address as a 32-bit picture (lines of 1280 bytes)
    showingB32.words[Prism::VIRegisters::kStatus] = 0x00003003;
    showingB32.words[Prism::VIRegisters::kOrigin] = kOther + 1280;
    Prism::VIRegisters showingBScaled = showingB;  // B in another X scale
    showingBScaled.words[Prism::VIRegisters::kXScale] = 0x201;

    const std::array<int, 3> green{0, 255, 0};
    const std::array<int, 3> red{255, 0, 0};
    struct Case {
        const char* name;
        uint32_t mode;
        bool debuggerView;
        Prism::VIHistory::Entry entries[3];
        std::array<int, 3> shown;
        bool aPresented, bPresented;  // after the present; A is unmarked and B marked before
    };
    const Case cases[] = {
        {"B's address is in no entry, A's is", 1, false, {{}, {}, {showingA, 320}}, green, true, false},
        {"the newest entry is B's", 1, false, {{showingA, 320}, {showingB, 320}, {}}, red, false, true},
        {"B's entry in its first slot", 1, false, {{showingB, 320}, {}, {}}, red, false, true},
        {"B's entry of another width", 1, false, {{}, {showingB, 640}, {}}, green, false, true},
        {"B's entry of another pixel size", 1, false, {{}, {showingB32, 320}, {}}, green, false, true},
        {"B's entry of another geometry", 1, false, {{}, {showingBScaled, 320}, {}}, green, false, true},
        {"console presentation", 0, false, {{}, {showingB, 320}, {}}, green, true, false},
        {"the debugger views A", 1, true, {{}, {showingB, 320}, {}}, green, true, false},
    };
    Prism::SharedResources& shared = *app->sharedResources;
    uint32_t presents = 0;
    uint64_t lastId = app->rendererState->lastPresentId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(shared.mutex);
            shared.enhancementConfig.presentationMode = c.mode;
        }
        app->gameEditor->debugger.viewFramebufferIndex = c.debuggerView ? 0 : -1;
        app->gameEditor->debugger.viewedFramebufferAddress = c.debuggerView ? kPictureAddress : 0;
        {
            std::lock_guard lock(app->presentQueue->presentMutex);
            Prism::VIHistory& history = app->presentStep->viHistory;
            std::copy(std::begin(c.entries), std::end(c.entries), history.entries);
            history.entryIndex = 2;
            std::lock_guard frameLock(shared.frameMutex);
            shared.framebufferStore.find(kPictureAddress)->presented = false;
            shared.framebufferStore.find(kOther)->presented = true;
        }
        // A new vertical interrupt line: the VI changed, its picture and geometry did not.
        vi[Prism::VIRegisters::kVerticalInterrupt] = 0x200 + ++presents;
        app->updateScreen();
        const uint64_t id = app->rendererState->lastPresentId;
        ASSERT_EQ(id, lastId + 1);
        lastId = id;
        app->presentQueue->waitForPresentId(id);
        app->presentQueue->syncWithThread();
        Prism::PresentedPicture picture;
        ASSERT_TRUE(app->presentStep->lastPicture(picture));
        ASSERT_EQ(picture.presentId, id);
        ASSERT_EQ(picture.width, 320u);
        ASSERT_EQ(picture.height, 240u);
        EXPECT_EQ(rgbAt(picture, 10, 10), c.shown);
        EXPECT_EQ(rgbAt(picture, 300, 200), c.shown);
        // The walk of the workload's list unmarks each framebuffer it passes and marks the one
        // it takes; the one at the VI origin shown for want of a match is not marked, and with
        // no match nothing is walked.
        std::lock_guard frameLock(shared.frameMutex);
        EXPECT_EQ(shared.framebufferStore.find(kPictureAddress)->presented, c.aPresented);
        EXPECT_EQ(shared.framebufferStore.find(kOther)->presented, c.bPresented);
    }

    // A repeat (the debugger holding its frame) draws the newest record again and pushes
    // nothing onto the history, though the history does not hold the record's VI.
    {
        std::lock_guard lock(app->presentQueue->presentMutex);
        Prism::VIHistory& history = app->presentStep->viHistory;
        std::fill(std::begin(history.entries), std::end(history.entries), Prism::VIHistory::Entry{});
        history.entryIndex = 2;
    }
    const uint64_t drawnBefore = app->presentStep->framesDrawn.load();
    app->gameEditor->debugger.paused = true;
    app->updateScreen();
    app->gameEditor->debugger.paused = false;
    const uint64_t repeatId = app->rendererState->lastPresentId;
    ASSERT_EQ(repeatId, lastId + 1);
    app->presentQueue->waitForPresentId(repeatId);
    app->presentQueue->syncWithThread();
    EXPECT_EQ(app->presentStep->framesDrawn.load(), drawnBefore + 1);
    {
        std::lock_guard lock(app->presentQueue->presentMutex);
        const Prism::VIHistory& history = app->presentStep->viHistory;
        EXPECT_EQ(history.entryIndex, 2u);
        for (const Prism::VIHistory::Entry& entry : history.entries) {
            EXPECT_EQ(entry.width, 0u);
            EXPECT_EQ(entry.registers.words[Prism::VIRegisters::kOrigin], 0u);
        }
    }
    app->end();
}

// A picture the GPU drew at a resolution scale and shown downsampled: the shown texture's
// size, which the video pass and the picture kept are both given, is the target's divided by
// the factor (rounded down: 640 / 3 = 213). Left half red, right half green, read back whole.
TEST_F(ApplicationTest, ADownsampledPictureIsShownWhole) {
    const uint32_t list[] = {0xFF100000u | (320 - 1), kPictureAddress,  // colour image, 16-bit, 320 wide
                             0xED000000u, (320u << 14) | (240u << 2),  // scissor
                             0xBA001402u, 0x00300000u,                 // cycle type fill
                             0xF7000000u, 0xF801F801u,                 // fill colour: red
                             0xF627C3BCu, 0x00000000u,                 // fill (0, 0)-(159, 239)
                             0xF7000000u, 0x07C107C1u,                 // fill colour: green
                             0xF64FC3BCu, 0x00280000u,                 // fill (160, 0)-(319, 239)
                             0xE9000000u, 0,                           // full sync
                             0xB8000000u, 0};
    const struct {
        double scale;
        int32_t downsample;
        uint32_t targetWidth;
        uint32_t shownWidth, shownHeight;
    } cases[] = {{3.0, 3, 960, 320, 240}, {2.0, 3, 640, 213, 160}, {2.0, 2, 640, 320, 240}, {2.0, 1, 640, 640, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "scale " << c.scale << ", downsample " << c.downsample);
        app = makeApp();
        app->userConfig.resolution = Prism::RenderUserConfig::Resolution::Manual;
        app->userConfig.resolutionMultiplier = c.scale;
        app->userConfig.downsampleMultiplier = c.downsample;
        ASSERT_EQ(setupQuietly(*app), Result::Success);
        app->presentStep->keepLastPicture.store(true);
        useF3D(*app);
        ASSERT_NO_FATAL_FAILURE(drawWhileThePictureIsShown(list));
        app->updateScreen();
        app->presentQueue->waitForPresentId(app->rendererState->lastPresentId);
        {
            std::lock_guard lock(app->sharedResources->frameMutex);
            const Prism::RenderTarget* target =
                app->sharedResources->renderTargetStore.get(Prism::RenderTargetKey(kPictureAddress, 320, 2, 1));
            ASSERT_NE(target, nullptr);
            EXPECT_EQ(target->width, c.targetWidth);
            EXPECT_EQ(target->downsampleMultiplier, uint32_t(c.downsample));
        }
        // The picture kept is the shown texture, read back at the size the pass was given.
        Prism::PresentedPicture picture;
        ASSERT_TRUE(app->presentStep->lastPicture(picture));
        ASSERT_EQ(picture.width, c.shownWidth);
        ASSERT_EQ(picture.height, c.shownHeight);
        const std::array<int, 3> red{255, 0, 0};
        const std::array<int, 3> green{0, 255, 0};
        for (double fy : {0.05, 0.95}) {
            const uint32_t y = uint32_t(fy * c.shownHeight);
            EXPECT_EQ(rgbAt(picture, uint32_t(0.03 * c.shownWidth), y), red) << y;
            EXPECT_EQ(rgbAt(picture, uint32_t(0.47 * c.shownWidth), y), red) << y;
            EXPECT_EQ(rgbAt(picture, uint32_t(0.53 * c.shownWidth), y), green) << y;
            EXPECT_EQ(rgbAt(picture, uint32_t(0.97 * c.shownWidth), y), green) << y;
        }
        app->end();
        app.reset();
    }
}

// The usual depth clear: the colour image is set to the depth image and filled with the
// farthest depth, then set back for drawing with depth compare. The fill reaches the depth
// compare of the next pair, which fills the picture red: over the filled left half a blue
// rectangle at one half depth passes, over the right half RDRAM's 0x0000 (nearest) depth
// still hides it.
TEST_F(ApplicationTest, AFillIntoTheDepthImageClearsTheDepthTheNextPairCompares) {
    ASSERT_NO_FATAL_FAILURE(startKeepingPicturesWithF3D());
    // The depth image, all 0x0000 in RDRAM.
    constexpr uint32_t kDepthAddress = 0x180000;
    const uint32_t list[] = {0xFE000000u, kDepthAddress,                 // depth image
                             0xFF100000u | (320 - 1), kDepthAddress,     // colour image: the depth image
                             0xED000000u, (320u << 14) | (240u << 2),    // scissor
                             0xBA001402u, 0x00300000u,                   // cycle type fill
                             0xF7000000u, 0xFFFCFFFCu,                   // fill colour: farthest depth
                             0xF6000000u | (159u * 4 << 12) | (239u * 4), 0x00000000u,  // fill (0, 0)-(159, 239)
                             0xE7000000u, 0,                             // pipe sync
                             0xFF100000u | (320 - 1), kPictureAddress,   // colour image: the picture
                             0xF7000000u, 0xF801F801u,                   // fill colour: red
                             0xF64FC3BCu, 0x00000000u,                   // fill (0, 0)-(319, 239)
                             0xE7000000u, 0,                             // pipe sync
                             0xBA001402u, 0x00000000u,                   // one cycle
                             0xBA000602u, 0x000000C0u,                   // no colour dither
                             // All of the low word: Z source primitive, Z compare, Z update.
                             0xB9000020u, 0x00000034u,
                             0xFCFFFFFFu, 0xFFFDF6FBu,                   // combiner: primitive colour
                             0xFA000000u, 0x0000FFFFu,                   // primitive colour (0, 0, 255)
                             0xEE000000u, 0x40000000u,                   // primitive depth: one half
                             // Rectangle (40, 60)-(280, 180) over both halves.
                             0xF6000000u | (280u * 4 << 12) | (180u * 4), (40u * 4 << 12) | (60u * 4),
                             0xE9000000u, 0,  // full sync
                             0xB8000000u, 0};
    ASSERT_NO_FATAL_FAILURE(drawWhileThePictureIsShown(list));
    {
        std::lock_guard lock(app->sharedResources->mutex);
        app->sharedResources->enhancementConfig.presentationMode = 0;
    }
    app->updateScreen();
    const uint64_t id = app->rendererState->lastPresentId;
    ASSERT_NE(id, 0u);
    app->presentQueue->waitForPresentId(id);
    Prism::PresentedPicture picture;
    ASSERT_TRUE(app->presentStep->lastPicture(picture));
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 240u);
    const std::array<int, 3> blue{0, 0, 255};
    const std::array<int, 3> red{255, 0, 0};
    int wrong = 0;
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < 320; x++) {
            const bool shown = x >= 40 && x < 160 && y >= 60 && y < 180;
            const std::array<int, 3> expected = shown ? blue : red;
            const std::array<int, 3> got = rgbAt(picture, x, y);
            if (got != expected && wrong++ < 8) {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << got[0] << " " << got[1] << " " << got[2];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    app->end();
}

// A workload with interpolated frames: at one sample its own target first, then the
// interpolation targets of frames 0, 1, ... (frame i - 1 on pass i); from two samples on every
// pass shows frame i. Each interpolated frame is reported as shown when drawn; a frame that
// never comes ends the present (the workload's frame count is reported). The interpolation
// targets tell apart by their sizes; the picture kept is the last frame's.
TEST_F(ApplicationTest, InterpolatedFramesFollowTheSampleCountAndEndWithTheLastReadyFrame) {
    struct Case {
        const char* what;
        uint32_t samples, frameCount, readyCount;
        uint64_t drawn;
        uint32_t shown, width, height;
    };
    const Case cases[] = {
        {"one sample", 1, 3, 3, 3, 2, 24, 16},
        {"one sample, frame 1 never comes", 1, 3, 1, 2, 3, 16, 8},
        {"one sample, frame 0 never comes", 1, 2, 0, 1, 2, 320, 240},
        {"four samples", 4, 3, 3, 3, 3, 32, 24},
        {"two samples", 2, 2, 2, 2, 2, 24, 16},
        {"four samples, one frame", 4, 1, 3, 1, 1, 320, 240},
    };
    const uint32_t list[] = {0xFF100000u | (320 - 1), kPictureAddress,  // colour image, 16-bit, 320 wide
                             0xED000000u, (320u << 14) | (240u << 2),  // scissor
                             0xBA001402u, 0x00300000u,                 // cycle type fill
                             0xF7000000u, 0x07C107C1u,                 // fill colour: green
                             0xF64FC3BCu, 0x00000000u,                 // fill (0, 0)-(319, 239)
                             0xE9000000u, 0,                           // full sync
                             0xB8000000u, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app = makeApp();
        ASSERT_EQ(setupQuietly(*app), Result::Success);
        ASSERT_EQ(app->sharedResources->renderTargetStore.multisampling.sampleCount, 1u);
        app->presentStep->keepLastPicture.store(true);
        useF3D(*app);
        ASSERT_NO_FATAL_FAILURE(drawWhileThePictureIsShown(list));

        Prism::SharedResources& shared = *app->sharedResources;
        {
            std::lock_guard lock(shared.mutex);
            shared.enhancementConfig.presentationMode = 0;
        }
        // The device here draws with one sample only: the present alone is told of more (it
        // reads the count from the store), after the workload is drawn.
        shared.renderTargetStore.multisampling.sampleCount = c.samples;
        // The record's frames as the workload thread leaves them.
        uint32_t slot = 2;
        {
            std::lock_guard lock(shared.presentPacingMutex);
            for (uint32_t s = 0; s < shared.presentPacing.size(); s++) {
                if (shared.presentPacing[s].workloadId == 1) {
                    slot = s;
                }
            }
            ASSERT_LT(slot, 2u);
            Prism::PresentPacing& pacing = shared.presentPacing[slot];
            pacing.frameCount = c.frameCount;
            pacing.readyCount = c.readyCount;
            pacing.finished = true;
            pacing.shownCount = 0;
        }
        // Frame n of the record goes to entry 2n + (slot AND 1): 16 x 8 pixels for frame 0,
        // 24 x 16 for frame 1, 32 x 24 for frame 2.
        {
            Prism::CommandWorker filler(app->device.get(), "Interpolated frames", rhi::RenderCommandListType::DIRECT);
            std::lock_guard lock(shared.renderTargetMutex);
            shared.interpolatedTargets.clear();
            filler.commandList->begin();
            for (uint32_t entry = 0; entry < 6; entry++) {
                const uint32_t n = entry / 2;
                auto target = std::make_unique<Prism::RenderTarget>(
                    0x80400000u + entry, Prism::RenderTarget::kColorKind, rhi::RenderMultisampling(), false);
                target->resize(&filler, 16 + 8 * n, 8 + 8 * n);
                target->clearColor(&filler);
                shared.interpolatedTargets.push_back(std::move(target));
            }
            filler.commandList->end();
            filler.execute();
            filler.wait();
        }

        app->updateScreen();
        const uint64_t id = app->rendererState->lastPresentId;
        ASSERT_NE(id, 0u);
        app->presentQueue->waitForPresentId(id);
        // The present holds the record from its first frame and lets it go after its last.
        for (int tries = 0; tries < 1000 && app->presentStep->framesDrawn.load() < c.drawn; tries++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        {
            std::unique_lock lock(shared.presentPacingMutex);
            ASSERT_TRUE(shared.presentPacingCondition.wait_for(lock, std::chrono::seconds(10),
                                                               [&] { return !shared.presentPacing[slot].held; }));
            EXPECT_EQ(shared.presentPacing[slot].shownCount, c.shown);
        }
        EXPECT_EQ(app->presentStep->framesDrawn.load(), c.drawn);
        Prism::PresentedPicture picture;
        ASSERT_TRUE(app->presentStep->lastPicture(picture));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        shared.renderTargetStore.multisampling.sampleCount = 1;
        app->end();
        app.reset();
    }
}

}  // namespace
