// The game editor over a headless inspector that the present queue owns: each `inspect` is one
// inspector frame whose text is logged and whose controls are pressed through ImGui's item
// activation. The changed records are copied into the shared resources by their marks; the
// paused screen update hands the newest records back with new ids.
#include <cfloat>
#include "prism/inspector/game_editor.h"

#include "headless_inspector.h"
#include "platform/file_dialog.h"
#include "prism/queues/present_queue.h"
#include "prism/queues/shared_resources.h"
#include "prism/queues/workload_queue.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/render_target.h"
#include "testkit/frame_fixture.h"
#include "testkit/pack_images.h"
#include "testkit/pack_zip.h"
#include "testkit/temp_dir.h"
#include "testkit/texture_cache_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace inspector_test {
namespace {

using Config = Prism::RenderUserConfig;

// A device that only answers the capability and sample-count questions.
class AnsweringDevice : public rhi::RenderDevice {
public:
    rhi::RenderDeviceCapabilities capabilities;
    rhi::RenderDeviceDescription description;
    rhi::RenderSampleCounts colorCounts = 1;
    rhi::RenderSampleCounts depthCounts = 1;

    std::unique_ptr<rhi::RenderDescriptorSet> createDescriptorSet(const rhi::RenderDescriptorSetDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderShader> createShader(const void*, uint64_t, const char*, rhi::RenderShaderFormat) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderSampler> createSampler(const rhi::RenderSamplerDesc&) override { return nullptr; }
    std::unique_ptr<rhi::RenderPipeline> createComputePipeline(const rhi::RenderComputePipelineDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderPipeline> createGraphicsPipeline(const rhi::RenderGraphicsPipelineDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderPipeline> createRaytracingPipeline(const rhi::RenderRaytracingPipelineDesc&,
                                                                  const rhi::RenderPipeline*) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderCommandQueue> createCommandQueue(rhi::RenderCommandListType) override { return nullptr; }
    std::unique_ptr<rhi::RenderBuffer> createBuffer(const rhi::RenderBufferDesc&) override { return nullptr; }
    std::unique_ptr<rhi::RenderTexture> createTexture(const rhi::RenderTextureDesc&) override { return nullptr; }
    std::unique_ptr<rhi::RenderAccelerationStructure> createAccelerationStructure(
        const rhi::RenderAccelerationStructureDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderPool> createPool(const rhi::RenderPoolDesc&) override { return nullptr; }
    std::unique_ptr<rhi::RenderPipelineLayout> createPipelineLayout(const rhi::RenderPipelineLayoutDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderCommandFence> createCommandFence() override { return nullptr; }
    std::unique_ptr<rhi::RenderCommandSemaphore> createCommandSemaphore() override { return nullptr; }
    std::unique_ptr<rhi::RenderFramebuffer> createFramebuffer(const rhi::RenderFramebufferDesc&) override {
        return nullptr;
    }
    std::unique_ptr<rhi::RenderQueryPool> createQueryPool(uint32_t) override { return nullptr; }
    void setBottomLevelASBuildInfo(rhi::RenderBottomLevelASBuildInfo&, const rhi::RenderBottomLevelASMesh*, uint32_t,
                                   bool, bool) override {}
    void setTopLevelASBuildInfo(rhi::RenderTopLevelASBuildInfo&, const rhi::RenderTopLevelASInstance*, uint32_t, bool,
                                bool) override {}
    void setShaderBindingTableInfo(rhi::RenderShaderBindingTableInfo&, const rhi::RenderShaderBindingGroups&,
                                   const rhi::RenderPipeline*, rhi::RenderDescriptorSet**, uint32_t) override {}
    const rhi::RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const rhi::RenderDeviceDescription& getDescription() const override { return description; }
    rhi::RenderSampleCounts getSampleCountsSupported(rhi::RenderFormat format) const override {
        return format == Prism::RenderTarget::depthBufferFormat() ? depthCounts : colorCounts;
    }
};

// Widget IDs inside the editor's tabs (the tab bar and an open tab push their IDs).
ImGuiID tabId(const char* tab) {
    return ImHashStr(tab, 0, ImHashStr("##tabs", 0, ImHashStr("Game editor", 0, 0)));
}
ImGuiID tabWidgetId(const char* tab, const char* label) { return ImHashStr(label, 0, tabId(tab)); }

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The editor over a headless inspector owned by a present queue that is not started.
struct EditorHarness {
    EditorHarness() {
        auto owned = std::make_unique<Prism::InspectorImGui>(nullptr, nullptr, -1, nullptr);
        inspector = owned.get();
        withContext([this] {
            ImGuiIO& io = ImGui::GetIO();
            io.DisplaySize = ImVec2(1280.0f, 720.0f);
            io.DeltaTime = 1.0f / 60.0f;
            hook.Type = ImGuiContextHookType_NewFramePost;
            hook.UserData = this;
            hook.Callback = [](ImGuiContext*, ImGuiContextHook* h) {
                auto* test = static_cast<EditorHarness*>(h->UserData);
                ImGui::SetClipboardText("");
                ImGui::LogToClipboard();
                if (test->pendingActivation != 0) {
                    ImGui::ActivateItem(test->pendingActivation);
                    test->pendingActivation = 0;
                }
            };
            ImGui::AddContextHook(inspector->context(), &hook);
        });
        presentQueue.setInspector(std::move(owned));
        services.presentQueue = &presentQueue;
        services.sharedResources = &shared;
        editor.setServices(services);
        shared.configChanged = false;
        shared.rebuildRenderTargets = false;
        Prism::capturedColorFormat = 3;
    }
    ~EditorHarness() { platform::FileDialog::set_program_for_tests("zenity"); }
    EditorHarness(const EditorHarness&) = delete;
    EditorHarness& operator=(const EditorHarness&) = delete;

    template <class F>
    void withContext(F&& body) {
        std::lock_guard<std::recursive_mutex> lock(Prism::imguiMutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(inspector->context());
        body();
        ImGui::SetCurrentContext(previous);
    }

    // One editor frame; returns the text it logged (up to the first popup that closed).
    std::string inspect() {
        editor.inspect();
        std::string text;
        withContext([&] { text = ImGui::GetClipboardText(); });
        return text;
    }
    // Asks for `id` to be pressed, draws the frame that presses it and returns the text of
    // the frame after it.
    std::string press(ImGuiID id) {
        pendingActivation = id;
        inspect();
        inspect();
        return inspect();
    }
    // Chooses entry `index` (`label`) of combo `combo` in tab `tab`.
    void choose(const char* tab, const char* combo, int index, const char* label) {
        press(tabWidgetId(tab, combo));  // the list opens
        pendingActivation = comboItemIdIn(*inspector, index, label);
        ASSERT_NE(pendingActivation, 0u) << combo;
        inspect();
        inspect();
    }
    void openTab(const char* tab) { press(tabId(tab)); }

    // The dialog program answers with `path`, or is cancelled when it is empty.
    void dialogAnswers(const std::string& path) {
        const std::filesystem::path script = temp.path() / ("dialog" + std::to_string(scripts++));
        std::ofstream(script) << "#!/bin/sh\n" << (path.empty() ? std::string("exit 1") : "echo '" + path + "'") << "\n";
        ::chmod(script.c_str(), 0755);
        platform::FileDialog::set_program_for_tests(script.string());
    }

    prism_test::FrameFixture frame;
    Prism::SharedResources shared;
    // A workload queue the present queue may call into until the present queue is gone.
    std::unique_ptr<Prism::WorkloadQueue> runningWorkloads = std::make_unique<Prism::WorkloadQueue>();
    Prism::PresentQueue presentQueue;
    Prism::GameEditor editor{*frame.state};
    Prism::GameEditor::Services services;
    Prism::InspectorImGui* inspector = nullptr;
    ImGuiContextHook hook;
    ImGuiID pendingActivation = 0;
    testkit::TempDir temp;
    int scripts = 0;
};

class GameEditorTest : public ::testing::Test, public EditorHarness {};

TEST_F(GameEditorTest, EachMarkCopiesOnlyItsRecord) {
    Prism::ShaderLibrary library(false, true);
    services.shaderLibrary = &library;
    editor.setServices(services);
    shared.saveRequested = true;

    std::string text = inspect();
    for (const char* part : {"User Configuration (persistent)", "Emulator Configuration (not persistent)",
                             "Enhancement Configuration (not persistent)", "Post Blend Noise Negative",
                             "Framebuffer Fast Path"}) {
        EXPECT_TRUE(has(text, part)) << part;
    }
    EXPECT_FALSE(has(text, "Resolution Multiplier"));
    EXPECT_FALSE(shared.configChanged);

    // Emulator mark: only the emulator record is copied.
    press(tabWidgetId("Configuration", "Render to RAM"));
    EXPECT_FALSE(frame.emulator.renderToRAM);
    EXPECT_FALSE(shared.emulatorConfig.renderToRAM);
    EXPECT_FALSE(shared.configChanged);
    EXPECT_FALSE(editor.configSavePending.load());

    // Enhancement mark (an emulator record changed without its mark is not copied).
    frame.emulator.renderToRAM = true;
    press(tabWidgetId("Configuration", "Scale LOD"));
    EXPECT_TRUE(shared.enhancementConfig.scaleLOD);
    EXPECT_FALSE(shared.emulatorConfig.renderToRAM);
    choose("Configuration", "Mode##Presentation", 2, "Present Early");
    EXPECT_EQ(frame.enhancement.presentationMode, 2u);
    EXPECT_EQ(shared.enhancementConfig.presentationMode, 2u);
    EXPECT_FALSE(shared.configChanged);

    // User mark: the whole configuration, no target rebuild, a save pending.
    frame.user.downsampleMultiplier = 0;  // out of range: clamped when copied
    frame.enhancement.scaleLOD = false;      // changed without its mark: not copied
    press(tabWidgetId("Configuration", "Three-Point Filtering"));
    EXPECT_TRUE(shared.enhancementConfig.scaleLOD);
    EXPECT_FALSE(shared.emulatorConfig.renderToRAM);
    EXPECT_FALSE(frame.user.threePointFiltering);
    EXPECT_TRUE(shared.configChanged);
    EXPECT_FALSE(shared.rebuildRenderTargets);
    EXPECT_FALSE(shared.saveRequested);
    EXPECT_TRUE(editor.configSavePending.load());
    EXPECT_EQ(frame.user.downsampleMultiplier, 1);
    EXPECT_EQ(shared.userConfig, frame.user);

    // "Hardware Resolve" also switches the shader library at once.
    choose("Configuration", "Hardware Resolve", 0, "Disabled");
    EXPECT_FALSE(library.usesHardwareResolve);
    EXPECT_EQ(shared.userConfig.hardwareResolve, Config::HardwareResolve::Disabled);

    // Recreate mark: "Manual" resolution shows its multiplier and rebuilds the targets.
    shared.configChanged = false;
    choose("Configuration", "Resolution Mode", 2, "Manual");
    EXPECT_EQ(shared.userConfig.resolution, Config::Resolution::Manual);
    EXPECT_TRUE(shared.configChanged);
    EXPECT_TRUE(shared.rebuildRenderTargets);
    EXPECT_TRUE(has(inspect(), "Resolution Multiplier"));
}

// Every combo and checkbox of the "Configuration" tab, changed alone in its frame, raises its
// own record's mark: the record reaches the shared resources, and only the user marks ask for
// a save (with the targets rebuilt for the resolution and aspect modes).
TEST_F(GameEditorTest, EveryConfigurationWidgetMarksItsRecord) {
    enum Mark { User, Recreate, Emulator, Enhancement };
    using Field = int (*)(const Config&, const Prism::EmulatorConfiguration&, const Prism::EnhancementConfiguration&);
    struct Row {
        const char* widget;
        int index;  // -1: a checkbox, -2: the "+" button of a number input
        const char* item;
        Mark mark;
        Field field;
    };
#define FIELD(record, name) [](const Config& u, const Prism::EmulatorConfiguration& m, \
                               const Prism::EnhancementConfiguration& e) { (void)u, (void)m, (void)e; return int(record.name); }
    const Row rows[] = {
        {"Graphics API", 1, "Vulkan", User, FIELD(u, graphicsAPI)},
        {"Resolution Mode", 0, "Original", Recreate, FIELD(u, resolution)},
        {"Filtering", 0, "Nearest", User, FIELD(u, filtering)},
        {"Aspect Ratio Mode", 1, "Expand", Recreate, FIELD(u, aspectRatio)},
        {"Extended GBI Aspect Ratio Mode", 1, "Expand", User, FIELD(u, extAspectRatio)},
        {"Upscale 2D Mode", 2, "All", User, FIELD(u, upscale2D)},
        {"Downsample Multiplier", -2, nullptr, User, FIELD(u, downsampleMultiplier)},
        {"Refresh Rate Mode", 1, "Display", User, FIELD(u, refreshRate)},
        {"Refresh Rate Mode", 2, "Manual", User, FIELD(u, refreshRate)},
        {"Refresh Rate Target", -2, nullptr, User, FIELD(u, refreshRateTarget)},
        {"Color Format", 1, "High", User, FIELD(u, internalColorFormat)},
        {"Hardware Resolve", 1, "Enabled", User, FIELD(u, hardwareResolve)},
        {"Three-Point Filtering", -1, nullptr, User, FIELD(u, threePointFiltering)},
        {"High Performance State", -1, nullptr, User, FIELD(u, idleWorkActive)},
        {"Post Blend Noise", -1, nullptr, Emulator, FIELD(m, postBlendNoise)},
        {"Post Blend Noise Negative", -1, nullptr, Emulator, FIELD(m, postBlendNoiseNegative)},
        {"Render to RAM", -1, nullptr, Emulator, FIELD(m, renderToRAM)},
        {"Copy with GPU", -1, nullptr, Emulator, FIELD(m, copyWithGPU)},
        {"Reinterpretation Fix ULS", -1, nullptr, Enhancement, FIELD(e, reinterpretationFixULS)},
        {"Mode##Presentation", 0, "Console", Enhancement, FIELD(e, presentationMode)},
        {"Remove Black Borders", -1, nullptr, Enhancement, FIELD(e, removeBlackBorders)},
        {"Fix LR with Scissor", -1, nullptr, Enhancement, FIELD(e, fixRectLR)},
        {"Force Branch", -1, nullptr, Enhancement, FIELD(e, forceBranch)},
        {"Fix Bilerp Mismatch", -1, nullptr, Enhancement, FIELD(e, fixBilerpMismatch)},
        {"Framebuffer Fast Path", -1, nullptr, Enhancement, FIELD(e, framebufferFastPath)},
        {"Scale LOD", -1, nullptr, Enhancement, FIELD(e, scaleLOD)},
    };
#undef FIELD
    inspect();
    shared.userConfig = frame.user;
    shared.emulatorConfig = frame.emulator;
    shared.enhancementConfig = frame.enhancement;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.widget);
        const int before = row.field(frame.user, frame.emulator, frame.enhancement);
        shared.configChanged = false;
        shared.rebuildRenderTargets = false;
        editor.configSavePending.store(false);
        if (row.index == -2) {
            press(ImHashStr("+", 0, tabWidgetId("Configuration", row.widget)));
        } else if (row.index < 0) {
            press(tabWidgetId("Configuration", row.widget));
        } else {
            choose("Configuration", row.widget, row.index, row.item);
        }
        const int now = row.field(frame.user, frame.emulator, frame.enhancement);
        EXPECT_NE(now, before);
        EXPECT_EQ(row.field(shared.userConfig, shared.emulatorConfig, shared.enhancementConfig), now);
        const bool user = row.mark == User || row.mark == Recreate;
        EXPECT_EQ(shared.configChanged, user);
        EXPECT_EQ(editor.configSavePending.load(), user);
        EXPECT_EQ(shared.rebuildRenderTargets, row.mark == Recreate);
    }
}

TEST_F(GameEditorTest, RestartAndPlatformTexts) {
    frame.state->services.graphicsAPI = 1;
    struct Case {
        Config::GraphicsAPI api;
        bool unavailable;
        bool restart;
    };
    for (const Case& c : {Case{Config::GraphicsAPI::Metal, true, false}, Case{Config::GraphicsAPI::Vulkan, false, false},
                          Case{Config::GraphicsAPI::Automatic, false, false},
                          Case{Config::GraphicsAPI::D3D12, false, true}}) {
        frame.user.graphicsAPI = c.api;
        const std::string text = inspect();
        EXPECT_EQ(has(text, "This API is not available on this platform!"), c.unavailable) << int(c.api);
        EXPECT_EQ(has(text, "You must restart the application"), c.restart) << int(c.api);
    }
    // Choosing Metal is a change of the configuration, which its own validation turns back
    // into "Automatic" on this platform.
    frame.user.graphicsAPI = Config::GraphicsAPI::Vulkan;
    choose("Configuration", "Graphics API", 2, "Metal");
    EXPECT_TRUE(shared.configChanged);
    EXPECT_EQ(frame.user.graphicsAPI, Config::GraphicsAPI::Automatic);
    EXPECT_EQ(shared.userConfig.graphicsAPI, Config::GraphicsAPI::Automatic);

    // The colour format asks for a restart while it differs from the one first seen.
    frame.user.graphicsAPI = Config::GraphicsAPI::Vulkan;
    EXPECT_FALSE(has(inspect(), "You must restart the application"));
    frame.user.internalColorFormat = Config::InternalColorFormat::High;
    EXPECT_TRUE(has(inspect(), "You must restart the application"));
    EXPECT_EQ(Prism::capturedColorFormat, int32_t(Config::InternalColorFormat::Automatic));
}

// Each mode's target field is shown under its Manual mode only, whatever the other modes.
TEST_F(GameEditorTest, ManualModesShowTheirTargets) {
    using Aspect = Config::AspectRatio;
    using Rate = Config::RefreshRate;
    frame.user.aspectTarget = 1.234567;
    frame.user.extAspectTarget = 2.345678;
    frame.user.refreshRateTarget = 87;
    for (const Aspect aspect : {Aspect::Original, Aspect::Expand, Aspect::Manual, Aspect::Stretch}) {
        for (const Aspect extended : {Aspect::Original, Aspect::Expand, Aspect::Manual}) {
            for (const Rate rate : {Rate::Original, Rate::Display, Rate::Manual}) {
                frame.user.aspectRatio = aspect;
                frame.user.extAspectRatio = extended;
                frame.user.refreshRate = rate;
                const std::string text = inspect();
                SCOPED_TRACE(std::to_string(int(aspect)) + " " + std::to_string(int(extended)) + " " +
                             std::to_string(int(rate)));
                EXPECT_EQ(has(text, "1.234567"), aspect == Aspect::Manual) << text;
                EXPECT_EQ(has(text, "2.345678"), extended == Aspect::Manual);
                EXPECT_EQ(has(text, "Refresh Rate Target"), rate == Rate::Manual);
            }
        }
    }
}

TEST_F(GameEditorTest, AntialiasingOffersWhatBothFormatsSupport) {
    AnsweringDevice device;
    device.colorCounts = 1 | 2 | 4 | 8;
    device.depthCounts = 1 | 2 | 4;
    services.device = &device;
    uint32_t multisamplingUpdates = 0;
    services.updateMultisampling = [&] { multisamplingUpdates++; };
    editor.setServices(services);

    device.capabilities.sampleLocations = true;
    const std::string text = press(tabWidgetId("Configuration", "Antialiasing"));
    EXPECT_TRUE(has(text, "MSAA 2X"));
    EXPECT_TRUE(has(text, "MSAA 4X"));
    EXPECT_FALSE(has(text, "MSAA 8X"));  // no 8-sample depth

    pendingActivation = comboItemIdIn(*inspector, 2, "MSAA 4X");
    inspect();
    inspect();
    EXPECT_EQ(frame.user.antialiasing, Config::Antialiasing::MSAA4X);
    EXPECT_EQ(shared.userConfig.antialiasing, Config::Antialiasing::MSAA4X);
    EXPECT_EQ(multisamplingUpdates, 1u);
    // Frames that leave the sample count as it is update nothing.
    inspect();
    inspect();
    EXPECT_EQ(multisamplingUpdates, 1u);

    // The list open when the device goes away offers the single sample only.
    frame.user.antialiasing = Config::Antialiasing::None;
    press(tabWidgetId("Configuration", "Antialiasing"));
    services.device = nullptr;
    editor.setServices(services);
    const std::string without = inspect();
    EXPECT_FALSE(has(without, "MSAA")) << without;
}

TEST_F(GameEditorTest, TexturesTabButtonsAndDumping) {
    openTab("Textures");
    std::string text = inspect();
    // Without loaded packs only the button row.
    for (const char* part : {"Load pack", "Load directory", "Save directory", "Start dumping textures", "Load packs",
                             "Load directories"}) {
        EXPECT_TRUE(has(text, part)) << part;
    }
    for (const char* part : {"Texture replacement path", "Default Shift", "Unload textures", "Remove unused entries"}) {
        EXPECT_FALSE(has(text, part)) << part;
    }

    // Without a texture cache a chosen pack or folder loads nothing.
    dialogAnswers((temp.path() / "pack.prz").string());
    press(widgetIdIn(*inspector, "##textureReplacements", "Load pack"));
    dialogAnswers(temp.path().string());
    text = press(widgetIdIn(*inspector, "##textureReplacements", "Load directory"));
    EXPECT_FALSE(has(text, "Texture replacement path"));
    // Nor do the buttons that choose several (a dialog answering once, then cancelled), and
    // saving has nothing to save.
    for (const char* button : {"Load packs", "Load directories", "Save directory"}) {
        const std::filesystem::path script = temp.path() / ("once" + std::to_string(scripts++));
        const std::filesystem::path answered = script.string() + ".answered";
        std::ofstream(script) << "#!/bin/sh\n[ -e '" << answered.string() << "' ] && exit 1\ntouch '"
                              << answered.string() << "'\necho '" << temp.path().string() << "'\n";
        ::chmod(script.c_str(), 0755);
        platform::FileDialog::set_program_for_tests(script.string());
        text = press(widgetIdIn(*inspector, "##textureReplacements", button));
        EXPECT_FALSE(has(text, "Texture replacement path")) << button;
    }

    // A cancelled folder dialog leaves dumping off.
    dialogAnswers("");
    text = press(widgetIdIn(*inspector, "##textureReplacements", "Start dumping textures"));
    EXPECT_TRUE(frame.state->textureDumpFolder.empty());
    EXPECT_TRUE(has(text, "Start dumping textures"));

    // A chosen folder starts it over with no hash dumped yet; "Stop" ends it.
    frame.state->uploadedTextureHashes.dumpedHashes.insert(0x1234);
    const std::string folder = (temp.path() / "dump").string();
    dialogAnswers(folder);
    text = press(widgetIdIn(*inspector, "##textureReplacements", "Start dumping textures"));
    EXPECT_EQ(frame.state->textureDumpFolder.string(), folder);
    EXPECT_TRUE(frame.state->uploadedTextureHashes.dumpedHashes.empty());
    EXPECT_TRUE(has(text, "Stop dumping textures"));
    press(widgetIdIn(*inspector, "##textureReplacements", "Stop dumping textures"));
    EXPECT_TRUE(frame.state->textureDumpFolder.empty());
}

TEST_F(GameEditorTest, RenderTabStatistics) {
    Prism::WorkloadQueue workloadQueue;
    services.workloadQueue = &workloadQueue;
    AnsweringDevice device;
    device.description.vendor = 0x10DE;
    device.capabilities.presentWait = true;
    services.device = &device;
    services.windowRefreshRate = [] { return 144u; };
    // Every other series its own time, so each average line shows its own timer.
    Prism::ProfilingTimer displayList{120};
    Prism::ProfilingTimer updateScreen{120};
    services.displayListTimer = &displayList;
    services.updateScreenTimer = &updateScreen;
    editor.setServices(services);
    for (int i = 0; i < 120; i++) {
        presentQueue.presentProfiler.logValue(4.0);
        workloadQueue.workloadTimer.logValue(i < 60 ? 10.0 : 30.0);
    }
    for (int i = 0; i < 120; i++) {
        workloadQueue.rendererCPUTimer.logValue(2.0);
        workloadQueue.rendererGPUTimer.logValue(5.0);
        workloadQueue.matchingTimer.logValue(8.0);
        displayList.logValue(16.0);
        frame.state->gameTimer.logValue(25.0);
        updateScreen.logValue(12.5);
        frame.state->viChangedTimer.logValue(20.0);
    }
    frame.state->services.graphicsAPI = 1;

    openTab("Render");
    std::string text = inspect();
    for (const char* part : {"Frametimes", "Average Present (OS): 4.000000ms (250.0 FPS)",
                             "Average Workload: 20.000000ms (50.0 FPS)",
                             "Average Renderer (CPU): 2.000000ms (500.0 FPS)",
                             "Average Renderer (GPU): 5.000000ms (200.0 FPS)",
                             "Average Matching (CPU): 8.000000ms (125.0 FPS)",
                             "Average Display List (API): 16.000000ms (62.5 FPS)",
                             "Average Display List (CPU): 25.000000ms (40.0 FPS)",
                             "Average Update Screen (API): 12.500000ms (80.0 FPS)",
                             "Average Update Screen (VI Changed): 20.000000ms (50.0 FPS)",
                             // A timer without samples: no time and no rate.
                             "Average Update Screen (CPU): 0.000000ms (0.0 FPS)",
                             "Specialized Shaders: 0", "Graphics API: Vulkan", "Display Refresh Rate (OS): 144",
                             "Vendor ID: 0x000010de", "Present Wait: 1", "Display Timing: 0"}) {
        EXPECT_TRUE(has(text, part)) << part;
    }
    EXPECT_FALSE(has(text, "Display Refresh Rate (RHI)"));
    // Under the plot its scale, then a legend naming each series in order, five to a row.
    EXPECT_TRUE(has(text, "\nFrametimes\n30.00 ms\n"
                          "Present Renderer (CPU) Renderer (GPU) Matching Workload\n"
                          "Display List (API) Display List (CPU) Update Screen (API) Update Screen (VI Changed) "
                          "Update Screen (CPU)\nAverage Present (OS)"))
        << text;
    // The plot's scale is its highest sample, 30 ms: the Present line (4 ms, the first
    // series' colour) lies 4/30 of the plot's 160 pixels above its bottom.
    withContext([&] {
        const ImGuiWindow* window = ImGui::FindWindowByName("Game editor");
        ASSERT_NE(window, nullptr);
        float plotTop = FLT_MAX;
        float plotLeft = FLT_MAX;
        float plotRight = -FLT_MAX;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            if (v.col == IM_COL32(20, 20, 20, 255)) {
                plotTop = std::min(plotTop, v.pos.y);
                plotLeft = std::min(plotLeft, v.pos.x);
                plotRight = std::max(plotRight, v.pos.x);
            }
        }
        // The flat Present line runs from the plot's left edge to its right edge, oldest sample first.
        float lineLeft = FLT_MAX;
        float lineRight = -FLT_MAX;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            if (v.col == IM_COL32(230, 80, 80, 255) && v.pos.y <= plotTop + 160.0f) {
                lineLeft = std::min(lineLeft, v.pos.x);
                lineRight = std::max(lineRight, v.pos.x);
            }
        }
        ASSERT_LT(plotLeft + 100.0f, plotRight);
        EXPECT_NEAR(lineLeft, plotLeft, 0.01f);
        EXPECT_NEAR(lineRight, plotRight, 0.01f);
        float sum = 0.0f;
        int count = 0;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            if (v.col == IM_COL32(230, 80, 80, 255) && v.pos.y <= plotTop + 160.0f) {
                sum += v.pos.y;
                count++;
            }
        }
        ASSERT_GT(count, 0);
        EXPECT_NEAR(sum / float(count), plotTop + 160.0f * (1.0f - 4.0f / 30.0f), 1.0f);
        // Every series with samples is drawn as an opaque line of its own colour (its
        // anti-aliased edges fade to clear): the Present line and the Workload one at least.
        std::set<ImU32> lineColours;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer) {
            const bool inPlot = v.pos.x >= plotLeft - 1.0f && v.pos.x <= plotRight + 1.0f && v.pos.y >= plotTop - 1.0f &&
                                v.pos.y <= plotTop + 161.0f;
            const ImU32 alpha = v.col & IM_COL32_A_MASK;
            if (inPlot && v.col != IM_COL32(20, 20, 20, 255) && alpha != 0) {
                EXPECT_EQ(alpha, IM_COL32_A_MASK) << std::hex << v.col;
                lineColours.insert(v.col);
            }
        }
        EXPECT_GE(lineColours.size(), 2u);
        EXPECT_EQ(lineColours.count(IM_COL32(230, 80, 80, 255)), 1u);
    });

    press(tabWidgetId("Render", "Ubershaders Only"));
    EXPECT_TRUE(workloadQueue.ubershadersOnly.load());
    EXPECT_FALSE(workloadQueue.ubershadersVisible.load());
}

TEST_F(GameEditorTest, ARightClickOnThePicturePicksTheCallUnderIt) {
    // A 320 x 240 picture on a 1280 x 720 window: scaled by 3 and centred from x = 160.
    frame.state->lastVIRegisters.words[Prism::VIRegisters::kStatus] = 2;
    frame.state->lastVIRegisters.words[Prism::VIRegisters::kWidth] = 320;
    frame.state->lastVIRegisters.words[Prism::VIRegisters::kHorizontalVideo] = 108u << 16 | 748;
    frame.state->lastVIRegisters.words[Prism::VIRegisters::kVerticalVideo] = 37u << 16 | 511;
    frame.state->lastVIRegisters.words[Prism::VIRegisters::kXScale] = 0x200;
    frame.state->lastVIRegisters.words[Prism::VIRegisters::kYScale] = 0x400;
    Prism::Workload& w = frame.workload();
    w.addFramebufferPair(0x100000, 0, 2, 320, 0);
    w.currentFramebufferPair().addProjection(0, 3);
    Prism::DrawCall draw;
    draw.callIndex = w.drawCallCount++;
    draw.triangleCount = 2;
    draw.rect = Prism::FixedPointRect(40, 40, 80, 80);  // pixels 10..20
    w.currentFramebufferPair().addDrawCall(draw);

    const auto rightClick = [&](float x, float y) {
        withContext([&] {
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = ImVec2(x, y);
            io.MouseDown[ImGuiMouseButton_Right] = true;
        });
        inspect();
        withContext([&] { ImGui::GetIO().MouseDown[ImGuiMouseButton_Right] = false; });
        inspect();
    };
    rightClick(160.0f + 5.0f * 3.0f, 5.0f * 3.0f);  // native (5, 5): outside the call
    EXPECT_TRUE(editor.debugger.popupCalls.empty());
    rightClick(160.0f + 15.0f * 3.0f, 15.0f * 3.0f);  // native (15, 15)
    EXPECT_EQ(editor.debugger.popupCalls, (std::vector<Prism::CallIndices>{{0, 0, 0}}));

    // Drawn at 4 x 3 the picture is 1280 x 720 and fills the window: native (15, 15) is at
    // (60, 45).
    shared.resolutionScale[0] = 4.0f;
    shared.resolutionScale[1] = 3.0f;
    rightClick(5.0f * 4.0f, 5.0f * 3.0f);
    EXPECT_TRUE(editor.debugger.popupCalls.empty());
    rightClick(15.0f * 4.0f, 15.0f * 3.0f);
    EXPECT_EQ(editor.debugger.popupCalls, (std::vector<Prism::CallIndices>{{0, 0, 0}}));

    // A swap chain of 640 x 720 (the window's size is not used then): the picture is drawn at 2
    // x 2 from y = 120, so native (15, 15) is at (30, 150). A swap chain size with a zero side
    // is not used.
    shared.resolutionScale[0] = 1.0f;
    shared.resolutionScale[1] = 1.0f;
    shared.swapChainWidth = 640;
    shared.swapChainHeight = 720;
    rightClick(5.0f * 2.0f, 120.0f + 5.0f * 2.0f);
    EXPECT_TRUE(editor.debugger.popupCalls.empty());
    rightClick(15.0f * 2.0f, 120.0f + 15.0f * 2.0f);
    EXPECT_EQ(editor.debugger.popupCalls, (std::vector<Prism::CallIndices>{{0, 0, 0}}));
    for (const auto& [width, height] : {std::pair{0u, 720u}, std::pair{640u, 0u}}) {
        shared.swapChainWidth = width;
        shared.swapChainHeight = height;
        rightClick(15.0f * 2.0f, 120.0f + 15.0f * 2.0f);  // left of the picture placed in the window
        EXPECT_TRUE(editor.debugger.popupCalls.empty()) << width << " x " << height;
        rightClick(160.0f + 15.0f * 3.0f, 15.0f * 3.0f);
        EXPECT_EQ(editor.debugger.popupCalls, (std::vector<Prism::CallIndices>{{0, 0, 0}}));
    }

    // Without shared resources the picture is placed at scale 1 in the window, as at first.
    services.sharedResources = nullptr;
    editor.setServices(services);
    rightClick(160.0f + 5.0f * 3.0f, 5.0f * 3.0f);
    EXPECT_TRUE(editor.debugger.popupCalls.empty());
    rightClick(160.0f + 15.0f * 3.0f, 15.0f * 3.0f);
    EXPECT_EQ(editor.debugger.popupCalls, (std::vector<Prism::CallIndices>{{0, 0, 0}}));

    // A call over the whole picture: a right click on the editor's own window is the window's
    // (ImGui takes the mouse), one beside it picks the call.
    w.framebufferPairs[0].projections[0].drawCalls[0].drawCall.rect = Prism::FixedPointRect(0, 0, 1280, 960);
    ImVec2 inside;
    ImVec2 beside;
    withContext([&] {
        ImGui::SetWindowPos("Game editor", ImVec2(400.0f, 200.0f));
        const ImGuiWindow* window = ImGui::FindWindowByName("Game editor");
        ASSERT_NE(window, nullptr);
        inside = ImVec2(window->Pos.x + 20.0f, window->Pos.y + 40.0f);
        beside = ImVec2(window->Pos.x + window->Size.x + 20.0f, window->Pos.y + 40.0f);
    });
    ASSERT_GT(inside.x, 160.0f);
    ASSERT_LT(beside.x, 1120.0f);
    rightClick(inside.x, inside.y);
    EXPECT_TRUE(editor.debugger.popupCalls.empty());
    rightClick(beside.x, beside.y);
    EXPECT_EQ(editor.debugger.popupCalls, (std::vector<Prism::CallIndices>{{0, 0, 0}}));
}

// Without shared resources a mark changes the editor's records and copies them nowhere.
TEST_F(GameEditorTest, WithoutSharedResourcesMarksCopyNothing) {
    services.sharedResources = nullptr;
    editor.setServices(services);
    inspect();
    press(tabWidgetId("Configuration", "Scale LOD"));
    EXPECT_TRUE(frame.enhancement.scaleLOD);
    press(tabWidgetId("Configuration", "Render to RAM"));
    EXPECT_FALSE(frame.emulator.renderToRAM);
    EXPECT_FALSE(shared.enhancementConfig.scaleLOD);
    EXPECT_TRUE(shared.emulatorConfig.renderToRAM);
}

// With the mouse outside the window ImGui has no position (-FLT_MAX): the free camera holds
// still and keeps the last position it saw, and a drag then goes on from there.
TEST_F(GameEditorTest, TheFreeCameraHoldsStillWithoutAMousePosition) {
    editor.debugger.camera.enabled = true;
    const auto at = [&](float x, float y) {
        withContext([&] {
            ImGuiIO& io = ImGui::GetIO();
            io.MousePos = ImVec2(x, y);
            io.MouseDown[ImGuiMouseButton_Middle] = true;
        });
        inspect();
    };
    at(100.0f, 50.0f);
    const auto seen = editor.debugger.camera.view[3];
    at(-FLT_MAX, -FLT_MAX);
    EXPECT_EQ(editor.lastCursor.x, 100);
    EXPECT_EQ(editor.lastCursor.y, 50);
    for (int i = 0; i < 3; i++) EXPECT_EQ(editor.debugger.camera.view[3][i], seen[i]) << i;
    at(740.0f, 50.0f);  // half the 1280-wide display from where it was seen: a pan by half the speed
    EXPECT_NEAR(editor.debugger.camera.view[3][0] - seen[0], (1000.0f - 1.0f) / 5.0f * 0.5f, 1e-3f);
    EXPECT_EQ(editor.debugger.camera.view[3][1], seen[1]);
    withContext([&] { ImGui::GetIO().MouseDown[ImGuiMouseButton_Middle] = false; });
}

// Opening the inspector switches the free camera off once; without the flag, or with it
// clear, the camera stays on.
TEST_F(GameEditorTest, OpeningTheInspectorSwitchesTheFreeCameraOff) {
    editor.debugger.camera.enabled = true;
    inspect();
    EXPECT_TRUE(editor.debugger.camera.enabled);
    std::atomic<bool> justOpened{false};
    services.inspectorJustOpened = &justOpened;
    editor.setServices(services);
    inspect();
    EXPECT_TRUE(editor.debugger.camera.enabled);
    justOpened = true;
    inspect();
    EXPECT_FALSE(editor.debugger.camera.enabled);
    EXPECT_FALSE(justOpened.load());
    editor.debugger.camera.enabled = true;
    inspect();
    EXPECT_TRUE(editor.debugger.camera.enabled);
}

TEST_F(GameEditorTest, APausedScreenUpdateHandsTheNewestRecordsBack) {
    Prism::WorkloadQueue workloadQueue;
    services.workloadQueue = &workloadQueue;
    editor.setServices(services);
    Prism::RendererState& state = *frame.state;
    state.workloadIdCounter = 5;
    state.lastPresentId = 7;
    workloadQueue.writeCursor = 2;
    presentQueue.writeCursor = 3;
    frame.user.developerMode = true;

    Prism::Debugger& debugger = editor.debugger;
    debugger.paused = true;
    debugger.viewFramebufferIndex = 0;  // the first pair: a selection all the same
    debugger.viewedFramebufferAddress = 0x200000;
    debugger.viewDrawCallIndex = -1;
    debugger.interpolationWeight = 0.25f;
    debugger.camera.enabled = true;
    debugger.camera.targetIndex = 2;

    const Prism::ScreenUpdateTarget target = editor.screenUpdateTarget();
    Prism::VIRegisters vi;
    vi.words[Prism::VIRegisters::kStatus] = 2;
    int frames = 0;
    withContext([&] { frames = ImGui::GetFrameCount(); });
    const Prism::ScreenUpdateResult r = Prism::updateScreen(state, target, vi, false);
    EXPECT_TRUE(r.paused);
    EXPECT_FALSE(r.presented);
    withContext([&] { EXPECT_EQ(ImGui::GetFrameCount(), frames + 1); });  // the inspector stayed usable

    const Prism::Workload& newest = *workloadQueue.workloads[1];
    EXPECT_EQ(newest.workloadId, 6u);
    EXPECT_EQ(newest.presentId, 7u);
    EXPECT_EQ(newest.repeat, 1u);
    EXPECT_EQ(newest.repeatWeight, 0.25f);
    EXPECT_EQ(newest.debuggerPairLimit, 0u);
    EXPECT_EQ(newest.debuggerDrawCallLimit, 0xFFFFFFFFu);
    EXPECT_EQ(newest.freeCamera.enabled, 1u);
    EXPECT_EQ(newest.freeCamera.groupIndex, 2u);
    const Prism::Present& present = presentQueue.presents[2];
    EXPECT_EQ(present.presentId, 8u);
    EXPECT_EQ(present.workloadId, 6u);
    EXPECT_TRUE(present.repeat);
    EXPECT_TRUE(present.debuggerViewActive);
    EXPECT_EQ(present.debuggerFramebufferAddress, 0x200000u);
    EXPECT_EQ(workloadQueue.readCursor, 1u);
    EXPECT_EQ(presentQueue.readCursor, 2u);
    EXPECT_EQ(state.lastVIRegisters.words[Prism::VIRegisters::kStatus], 0u);  // the VI waits

    // Resumed: the update goes on as usual (a present that is no repeat), and forced updates
    // never stop.
    debugger.paused = false;
    const uint32_t slot = presentQueue.writeCursor;
    presentQueue.presents[slot].repeat = true;
    const Prism::ScreenUpdateResult resumed = Prism::updateScreen(state, target, vi, false);
    EXPECT_FALSE(resumed.paused);
    ASSERT_TRUE(resumed.presented);
    EXPECT_TRUE(presentQueue.presents[slot].debuggerViewActive);
    EXPECT_FALSE(presentQueue.presents[slot].repeat);
    EXPECT_EQ(presentQueue.presents[slot].debuggerFramebufferAddress, 0x200000u);
    EXPECT_EQ(state.lastVIRegisters.words[Prism::VIRegisters::kStatus], 2u);
    debugger.paused = true;
    EXPECT_FALSE(Prism::updateScreen(state, target, vi, true).paused);
}

TEST_F(GameEditorTest, TheInspectedFrameTakesTheDebuggersView) {
    Prism::Workload& w = frame.workload();
    w.drawCallCount = 2;
    editor.debugger.highlightColors = {0, 0x11223344};
    editor.debugger.viewDrawCallIndex = 1;
    // A workload about to be published takes the colours of its count.
    editor.stampWorkload(w);
    EXPECT_EQ(w.highlightColors, (std::vector<uint32_t>{0, 0x11223344}));
    // Colours of another frame are not carried over.
    editor.debugger.highlightColors = {1, 2, 3};
    editor.stampWorkload(w);
    EXPECT_TRUE(w.highlightColors.empty());

    editor.debugger.highlightColors = {0, 0x11223344};
    presentQueue.setInspector(nullptr);  // also with the inspector closed
    editor.inspect();
    EXPECT_EQ(w.debuggerDrawCallLimit, 1u);
    EXPECT_EQ(w.debuggerPairLimit, 0xFFFFFFFFu);
    EXPECT_EQ(w.freeCamera.enabled, 0u);
    // No Debugger tab drew these colours.
    EXPECT_TRUE(w.highlightColors.empty());

    // Index 0 limits the frame to the first pair or call; a negative index limits nothing.
    struct Row {
        int32_t pairIndex, drawCallIndex;
        uint32_t pairLimit, drawCallLimit;
    };
    for (const Row& row : {Row{0, -1, 0, 0xFFFFFFFFu}, Row{-1, 0, 0xFFFFFFFFu, 0}, Row{2, 3, 2, 3}}) {
        editor.debugger.viewFramebufferIndex = row.pairIndex;
        editor.debugger.viewDrawCallIndex = row.drawCallIndex;
        editor.inspect();
        EXPECT_EQ(w.debuggerPairLimit, row.pairLimit) << row.pairIndex;
        EXPECT_EQ(w.debuggerDrawCallLimit, row.drawCallLimit) << row.drawCallIndex;
    }
}

// The call colours the Debugger tab drew reach the frame; once another tab is shown, the
// following frames (the same calls) are drawn without them.
TEST_F(GameEditorTest, CallColoursEndWhenTheDebuggerTabStopsDrawing) {
    Prism::Workload& w = frame.workload();
    w.addFramebufferPair(0x100000, 0, 2, 320, 0);
    w.currentFramebufferPair().addProjection(0, 3);
    for (uint32_t i = 0; i < 2; i++) {
        Prism::DrawCall draw;
        draw.callIndex = w.drawCallCount++;
        draw.triangleCount = 2;
        w.currentFramebufferPair().addDrawCall(draw);
    }
    // Calls without tiles are grey under "View Native Samplers".
    editor.debugger.viewNativeSamplers = true;
    const uint32_t grey = Prism::DebuggerColors::grey();
    openTab("Debugger");
    inspect();
    EXPECT_EQ(w.highlightColors, (std::vector<uint32_t>{grey, grey}));
    editor.stampWorkload(w);
    EXPECT_EQ(w.highlightColors, (std::vector<uint32_t>{grey, grey}));

    openTab("Configuration");
    inspect();
    EXPECT_TRUE(w.highlightColors.empty());
    editor.stampWorkload(w);
    EXPECT_TRUE(w.highlightColors.empty());

    // Shown again, the tab colours the calls again.
    openTab("Debugger");
    inspect();
    EXPECT_EQ(w.highlightColors, (std::vector<uint32_t>{grey, grey}));
}

TEST_F(GameEditorTest, PausedUpdatesKeepTheRunningQueuesShowingTheNewestFrame) {
    Prism::WorkloadQueue* workloadQueue = runningWorkloads.get();
    workloadQueue->setup({});
    Prism::PresentQueue::External external;
    external.workloadQueue = workloadQueue;
    presentQueue.setup(external);
    services.workloadQueue = workloadQueue;
    editor.setServices(services);
    frame.user.developerMode = true;
    Prism::RendererState& state = *frame.state;
    const Prism::ScreenUpdateTarget target = editor.screenUpdateTarget();

    // Three frames run: each workload, then a VI showing a new origin.
    for (uint32_t k = 1; k <= 3; k++) {
        Prism::Workload& workload = workloadQueue->currentWorkload();
        workload.workloadId = ++state.workloadIdCounter;
        workload.presentId = state.lastPresentId;
        ASSERT_TRUE(workloadQueue->pushWorkload());
        Prism::VIRegisters vi;
        vi.words[Prism::VIRegisters::kOrigin] = 0x100000 * k;
        EXPECT_TRUE(Prism::updateScreen(state, target, vi, false).presented);
    }
    // Paused, every VI update hands the newest records back and waits for them to be shown.
    editor.debugger.paused = true;
    for (uint32_t i = 1; i <= 5; i++) {
        EXPECT_TRUE(Prism::updateScreen(state, target, Prism::VIRegisters{}, false).paused);
        EXPECT_EQ(state.workloadIdCounter, 3u + i);
        EXPECT_EQ(state.lastPresentId, 3u + i);
    }
    workloadQueue->waitForWorkloadId(state.workloadIdCounter);
    presentQueue.waitForPresentId(state.lastPresentId);
    EXPECT_EQ(presentQueue.lastPresentedId(), 8u);

    editor.debugger.paused = false;
    Prism::VIRegisters vi;
    vi.words[Prism::VIRegisters::kOrigin] = 0x400000;
    EXPECT_TRUE(Prism::updateScreen(state, target, vi, false).presented);
    presentQueue.waitForPresentId(state.lastPresentId);
    EXPECT_EQ(presentQueue.lastPresentedId(), 9u);
    presentQueue.stop();
    workloadQueue->stop();
}

// The textures tab over a real texture cache (software device) and folder packs on disk.
class GameEditorPackTest : public prism_test::TextureCacheTest {
protected:
    void SetUp() override {
        prism_test::TextureCacheTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        editor = std::make_unique<EditorHarness>();
        editor->services.textureCache = cache.get();
        editor->editor.setServices(editor->services);
        editor->openTab("Textures");
    }
    void TearDown() override {
        editor.reset();
        prism_test::TextureCacheTest::TearDown();
    }
    // A folder pack holding only its database.
    std::filesystem::path pack(const std::string& name) {
        const std::filesystem::path root = editor->temp.path() / name;
        std::filesystem::create_directories(root);
        const nlohmann::json database = {{"configuration", {{"configurationVersion", 3}, {"hashVersion", 5}}},
                                         {"textures", nlohmann::json::array()}};
        std::ofstream(root / "prism.json") << database.dump();
        return root;
    }
    // A folder pack of two 8 x 8 images read as `operation`: b.png replaces 0x5678 and a.png
    // has an entry without a hash, which resolves under hash 0 (no texture's hash while the
    // pack's hash version is in use).
    std::filesystem::path imagePack(const std::string& name, const std::string& operation) {
        const std::filesystem::path root = editor->temp.path() / name;
        std::filesystem::create_directories(root);
        const auto entry = [&](const char* hash, const char* path) {
            return nlohmann::json{
                {"path", path}, {"hashes", {{"prism", hash}, {"rice", ""}}}, {"operation", operation}};
        };
        const nlohmann::json database = {{"configuration", {{"configurationVersion", 3}, {"hashVersion", 5}}},
                                         {"textures", {entry("", "a"), entry("0000000000005678", "b")}}};
        std::ofstream(root / "prism.json") << database.dump();
        const std::vector<uint8_t> png = testkit::png_file(8, 8, 4, std::vector<uint8_t>(8 * 8 * 4, 0x80));
        testkit::write_file(root / "a.png", png);
        testkit::write_file(root / "b.png", png);
        return root;
    }
    // The tab's "Load directory" with the dialog choosing `folder`; returns the next frame's text.
    std::string loadFromTheTab(const std::filesystem::path& folder) {
        editor->dialogAnswers(folder.string());
        return editor->press(widgetIdIn(*editor->inspector, "##textureReplacements", "Load directory"));
    }
    std::string unloadFromTheTab() {
        return editor->press(widgetIdIn(*editor->inspector, "##textureReplacements", "Unload textures"));
    }
    // The replacement attached to the texture of `hash` once the uploads are done.
    const Prism::Texture* replacementOf(uint64_t hash) {
        cache->waitForGPUUploads();
        const Prism::Texture* replacement = nullptr;
        cache->inspect([&](const Prism::TextureMap& map, const Prism::ReplacementMap&) {
            const auto it = map.hashMap.find(hash);
            replacement = (it == map.hashMap.end()) ? nullptr : map.replacementTextures[it->second];
        });
        return replacement;
    }
    // The same for a streamed replacement, which arrives after the stream thread read it.
    const Prism::Texture* streamedReplacementOf(uint64_t hash) {
        for (int attempt = 0; attempt < 5000; attempt++) {
            cache->waitForStreamWorkers(false);
            if (const Prism::Texture* replacement = replacementOf(hash)) {
                return replacement;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }
    // Nothing of a pack is left: no source, no resolved path, no hash version, no request.
    void expectNoPack() {
        cache->inspect([](const Prism::TextureMap&, const Prism::ReplacementMap& replacements) {
            EXPECT_TRUE(replacements.fileSystems.empty());
            EXPECT_TRUE(replacements.resolvedPathMaps.empty());
            EXPECT_TRUE(replacements.fileSystemHashVersions.empty());
            EXPECT_TRUE(replacements.hashVersions.empty());
            EXPECT_TRUE(replacements.requestedPaths.empty());
            EXPECT_TRUE(replacements.pendingChecks.empty());
            EXPECT_TRUE(replacements.directories.empty());
            EXPECT_TRUE(replacements.loadedTextures.empty());
        });
        EXPECT_FALSE(cache->hasReplacement(0x5678));
        EXPECT_FALSE(cache->hasReplacement(0));
    }

    std::unique_ptr<EditorHarness> editor;
};

TEST_F(GameEditorPackTest, ASingleFolderPackIsEditableAndItsDefaultsApplyAtOnce) {
    const std::filesystem::path root = pack("one");
    ASSERT_TRUE(cache->loadReplacementDirectory({root, ""}));
    std::string text = editor->inspect();
    EXPECT_TRUE(has(text, ("Texture replacement path: " + root.string()).c_str())) << text;
    for (const char* part : {"Default Shift", "Default Operation", "Remove unused entries", "Unload textures"}) {
        EXPECT_TRUE(has(text, part)) << part;
    }
    EXPECT_FALSE(has(text, "Operation modes other than 'Stream'"));
    EXPECT_FALSE(has(text, "Properties can only be edited"));

    editor->choose("Textures", "Default Operation", 0, "Preload");
    text = editor->inspect();
    EXPECT_TRUE(has(text, "Operation modes other than 'Stream' are not good for performance.")) << text;
    EXPECT_TRUE(has(text, "Only set this if you know what you're doing!"));
    uint32_t operation = 99;
    cache->inspect([&](const Prism::TextureMap&, const Prism::ReplacementMap& replacements) {
        operation = uint32_t(replacements.database.config.defaultOperation);
    });
    EXPECT_EQ(operation, uint32_t(Prism::ReplacementOperation::Preload));

    // "Unload textures" leaves only the buttons.
    text = editor->press(widgetIdIn(*editor->inspector, "##textureReplacements", "Unload textures"));
    EXPECT_FALSE(has(text, "Texture replacement path")) << text;
}

TEST_F(GameEditorPackTest, TheDatabaseIsSavedOnlyWhenSaveIsPressed) {
    const std::filesystem::path root = pack("saved");
    ASSERT_TRUE(cache->loadReplacementDirectory({root, ""}));
    std::filesystem::remove(root / "prism.json");
    for (int i = 0; i < 3; i++) {
        editor->inspect();
    }
    EXPECT_FALSE(std::filesystem::exists(root / "prism.json"));
    editor->press(widgetIdIn(*editor->inspector, "##textureReplacements", "Save directory"));
    EXPECT_TRUE(std::filesystem::exists(root / "prism.json"));
}

TEST_F(GameEditorPackTest, SeveralSourcesAreReadOnly) {
    const std::filesystem::path a = pack("a");
    const std::filesystem::path b = pack("b");
    ASSERT_TRUE(cache->loadReplacementDirectories({{a, ""}, {b, ""}}));
    const std::string text = editor->inspect();
    EXPECT_TRUE(has(text, ("Texture replacement path: " + a.string()).c_str()));
    EXPECT_TRUE(has(text, ("Texture replacement path: " + b.string()).c_str()));
    EXPECT_TRUE(has(text, "Properties can only be edited when loading a texture pack as a single directory."));
    EXPECT_FALSE(has(text, "Remove unused entries"));
    EXPECT_TRUE(has(text, "Unload textures"));
}

// "Unload textures" takes the packs away: textures uploaded afterwards get no replacement,
// not even the entry without a hash, which every texture would match with no hash version.
TEST_F(GameEditorPackTest, UnloadedPacksReplaceNothing) {
    const std::filesystem::path root = imagePack("p", "stall");
    const std::string text = loadFromTheTab(root);
    ASSERT_TRUE(has(text, ("Texture replacement path: " + root.string()).c_str())) << text;
    queuePlaceholder(0x5678, 0);
    queuePlaceholder(0x1234, 0);
    ASSERT_NE(replacementOf(0x5678), nullptr);
    EXPECT_EQ(replacementOf(0x1234), nullptr);

    EXPECT_FALSE(has(unloadFromTheTab(), "Texture replacement path"));
    EXPECT_EQ(replacementOf(0x5678), nullptr);
    queuePlaceholder(0x1234, 1);
    queuePlaceholder(0x4321, 1);
    EXPECT_EQ(replacementOf(0x1234), nullptr);
    EXPECT_EQ(replacementOf(0x4321), nullptr);
    expectNoPack();
}

// A load that fails clears the packs that were loaded before it, all of them.
// A cancelled dialog of any load button keeps the pack loaded, and says nothing.
TEST_F(GameEditorPackTest, ACancelledLoadKeepsThePack) {
    loadFromTheTab(imagePack("p", "stall"));
    queuePlaceholder(0x5678, 0);
    const Prism::Texture* replacement = replacementOf(0x5678);
    ASSERT_NE(replacement, nullptr);
    for (const char* button : {"Load pack", "Load directory", "Load packs", "Load directories"}) {
        editor->dialogAnswers("");
        testing::internal::CaptureStderr();
        const std::string text = editor->press(widgetIdIn(*editor->inspector, "##textureReplacements", button));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << button;
        EXPECT_TRUE(has(text, "Texture replacement path")) << button;
        EXPECT_EQ(replacementOf(0x5678), replacement) << button;
    }
}

TEST_F(GameEditorPackTest, AFailedLoadLeavesNoPackBehind) {
    const std::filesystem::path root = imagePack("p", "stall");
    loadFromTheTab(root);
    queuePlaceholder(0x5678, 0);
    ASSERT_NE(replacementOf(0x5678), nullptr);

    testing::internal::CaptureStderr();
    const std::string text = loadFromTheTab(editor->temp.path() / "missing");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to identify what type of filesystem the path is.\n");
    EXPECT_FALSE(has(text, "Texture replacement path")) << text;
    EXPECT_EQ(replacementOf(0x5678), nullptr);
    queuePlaceholder(0x1234, 1);
    EXPECT_EQ(replacementOf(0x1234), nullptr);
    expectNoPack();
}

// Textures uploaded between an unload and the next load of a streamed pack queue no check
// for the unloaded pack (whose pending checks had grown storage before the unload); the new
// load streams its own images as usual.
TEST_F(GameEditorPackTest, TexturesUploadedAfterAnUnloadThenALoadAgain) {
    const std::filesystem::path root = imagePack("p", "stream");
    loadFromTheTab(root);
    queuePlaceholder(0x5678, 0);
    ASSERT_NE(streamedReplacementOf(0x5678), nullptr);
    unloadFromTheTab();
    for (uint64_t i = 0; i < 16; i++) {
        queuePlaceholder(0x1000 + i, 1);
    }
    cache->waitForGPUUploads();
    expectNoPack();

    const std::string text = loadFromTheTab(root);
    EXPECT_TRUE(has(text, ("Texture replacement path: " + root.string()).c_str())) << text;
    const Prism::Texture* streamed = streamedReplacementOf(0x5678);
    ASSERT_NE(streamed, nullptr);
    cache->inspect([&](const Prism::TextureMap& map, const Prism::ReplacementMap& replacements) {
        EXPECT_EQ(streamed, replacements.getLoadedTexture(0, "b.png"));
        EXPECT_EQ(replacements.loadedTextures.size(), 1u);
        EXPECT_EQ(replacements.requestedPaths.at(0), (std::unordered_set<std::string>{"b.png"}));
        EXPECT_TRUE(replacements.pendingChecks.at(0).empty());
        for (uint64_t i = 0; i < 16; i++) {
            EXPECT_EQ(map.replacementTextures[map.hashMap.at(0x1000 + i)], nullptr) << i;
        }
    });
}

}  // namespace
}  // namespace inspector_test
