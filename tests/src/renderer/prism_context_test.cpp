// The renderer bridge: the settings mapping, the present-mode switch, the resolution scale
// and API numbers as tables; on Mesa's software Vulkan driver under a private Xvfb server,
// a context over an SDL window: RDP list queueing and trimming, screens under the menus,
// the renderer's files kept in the data folder, and a start-up failure caught.
#include "renderer/prism_context.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "common/activity_counters.h"
#include "common/environment.h"
#include "common/shell_services.h"
#include "dedara/paths.h"
#include "diagnostics/frame_road.h"
#include "diagnostics/game_clock.h"
#include "diagnostics/screen_capture.h"
#include "n64os/vi.h"
#include "prism/app/application.h"
#include "prism/queues/present_queue.h"
#include "renderer/main_thread_work.h"
#include "rhi_testing/vulkan_env.h"
#include "settings/settings.h"
#include "../window/shell_test_support.h"

namespace bmk::test {
namespace {

using Config = Prism::RenderUserConfig;
using n64os::renderer::GraphicsConfig;

TEST(RendererBridgeTables, SettingsMapOntoTheRendererConfiguration) {
    struct Case {
        const char* what;
        GraphicsConfig settings;
        bool construction;
        Config::Resolution resolution;
        double multiplier;
        int32_t downsample;
        Config::AspectRatio extAspect;
        double extTarget;
        Config::AspectRatio aspect;
        Config::Antialiasing antialiasing;
        Config::RefreshRate refresh;
        Config::InternalColorFormat colorFormat;
        Config::GraphicsAPI api;
    };
    auto settings = [](int resolution, int downsampling, int ext, int aspect, int aa, int refresh, int hp, int api) {
        GraphicsConfig g;
        g.resolution = resolution;
        g.downsampling = downsampling;
        g.extended_aspect = ext;
        g.aspect_ratio = aspect;
        g.antialiasing = aa;
        g.refresh_rate = refresh;
        g.high_precision_framebuffer = hp;
        g.graphics_api = api;
        g.manual_refresh_rate = 144;
        return g;
    };
    const double untouched = 7.5;  // the multiplier and the target before mapping
    const Case cases[] = {
        {"original", settings(0, 0, 0, 0, 0, 0, 0, 0), true, Config::Resolution::Manual, 1.0, 1,
         Config::AspectRatio::Original, untouched, Config::AspectRatio::Original, Config::Antialiasing::None,
         Config::RefreshRate::Original, Config::InternalColorFormat::Automatic, Config::GraphicsAPI::Automatic},
        {"original downsampled", settings(0, 3, 1, 1, 1, 1, 1, 1), true, Config::Resolution::Manual, 3.0, 3,
         Config::AspectRatio::Manual, 16.0 / 9.0, Config::AspectRatio::Expand, Config::Antialiasing::MSAA2X,
         Config::RefreshRate::Display, Config::InternalColorFormat::High, Config::GraphicsAPI::D3D12},
        {"480p", settings(1, 2, 2, 3, 3, 2, 2, 2), true, Config::Resolution::Manual, 4.0, 2,
         Config::AspectRatio::Expand, untouched, Config::AspectRatio::Stretch, Config::Antialiasing::MSAA8X,
         Config::RefreshRate::Manual, Config::InternalColorFormat::Standard, Config::GraphicsAPI::Vulkan},
        {"fit window, out of range", settings(5, 4, 9, 4, 4, 3, -1, 3), true, Config::Resolution::WindowIntegerScale,
         untouched, 1, Config::AspectRatio::Original, untouched, Config::AspectRatio::Original,
         Config::Antialiasing::None, Config::RefreshRate::Original, Config::InternalColorFormat::Standard,
         Config::GraphicsAPI::Metal},
        {"unknown API", settings(1, 0, 0, 0, 0, 0, 0, 4), true, Config::Resolution::Manual, 2.0, 1,
         Config::AspectRatio::Original, untouched, Config::AspectRatio::Original, Config::Antialiasing::None,
         Config::RefreshRate::Original, Config::InternalColorFormat::Automatic, Config::GraphicsAPI::Automatic},
        // 4 less one would be Automatic too; 5 tells the bound apart.
        {"unknown API past 4", settings(1, 0, 0, 0, 0, 0, 0, 5), true, Config::Resolution::Manual, 2.0, 1,
         Config::AspectRatio::Original, untouched, Config::AspectRatio::Original, Config::Antialiasing::None,
         Config::RefreshRate::Original, Config::InternalColorFormat::Automatic, Config::GraphicsAPI::Automatic},
        {"apply keeps the API", settings(1, 0, 0, 0, 0, 0, 0, 2), false, Config::Resolution::Manual, 2.0, 1,
         Config::AspectRatio::Original, untouched, Config::AspectRatio::Original, Config::Antialiasing::None,
         Config::RefreshRate::Original, Config::InternalColorFormat::Automatic, Config::GraphicsAPI::Metal},
    };
    for (const Case& c : cases) {
        Config config;
        config.resolutionMultiplier = untouched;
        config.extAspectTarget = untouched;
        config.graphicsAPI = Config::GraphicsAPI::Metal;
        config.displayBuffering = Config::DisplayBuffering::Double;
        GraphicsConfig g = c.settings;
        g.developer_mode = true;
        renderer::map_graphics_config(g, config, c.construction);
        EXPECT_EQ(config.resolution, c.resolution) << c.what;
        EXPECT_EQ(config.resolutionMultiplier, c.multiplier) << c.what;
        EXPECT_EQ(config.downsampleMultiplier, c.downsample) << c.what;
        EXPECT_EQ(config.extAspectRatio, c.extAspect) << c.what;
        EXPECT_EQ(config.extAspectTarget, c.extTarget) << c.what;
        EXPECT_EQ(config.aspectRatio, c.aspect) << c.what;
        EXPECT_EQ(config.antialiasing, c.antialiasing) << c.what;
        EXPECT_EQ(config.refreshRate, c.refresh) << c.what;
        EXPECT_EQ(config.refreshRateTarget, 144) << c.what;
        EXPECT_EQ(config.internalColorFormat, c.colorFormat) << c.what;
        EXPECT_EQ(config.displayBuffering, Config::DisplayBuffering::Triple) << c.what;
        EXPECT_EQ(config.graphicsAPI, c.api) << c.what;
        EXPECT_EQ(config.developerMode, c.construction) << c.what;
    }
}

TEST(RendererBridgeTables, PresentModeSwitch) {
    struct Case {
        const char* value;  // null: unset
        uint32_t mode;
    };
    const Case cases[] = {{"skip", 1}, {"early", 2}, {"Skip", 0}, {"EARLY", 0}, {"skip ", 0}, {"", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        EnvironmentTable table;
        if (c.value != nullptr) table["BMK_PRESENT_MODE"] = c.value;
        ScopedEnvironment env(table);
        EXPECT_EQ(renderer::present_mode_from_switch(), c.mode) << (c.value ? c.value : "(unset)");
    }
}

TEST(RendererBridgeTables, ResolutionScaleAndApiNumbers) {
    Config config;
    config.resolution = Config::Resolution::Manual;
    config.resolutionMultiplier = 2.5;
    EXPECT_EQ(renderer::resolution_scale_for(config, 720), 2.5f);
    config.resolution = Config::Resolution::WindowIntegerScale;
    const std::pair<uint32_t, float> heights[] = {{0, 1.0f}, {200, 1.0f}, {240, 1.0f}, {241, 2.0f}, {720, 3.0f},
                                                  {1080, 5.0f}};
    for (const auto& [height, scale] : heights) EXPECT_EQ(renderer::resolution_scale_for(config, height), scale) << height;
    config.resolution = Config::Resolution::Original;
    EXPECT_EQ(renderer::resolution_scale_for(config, 720), 1.0f);

    EXPECT_EQ(renderer::runtime_api_number(0), 1);
    EXPECT_EQ(renderer::runtime_api_number(1), 2);
    EXPECT_EQ(renderer::runtime_api_number(2), 3);
    EXPECT_EQ(renderer::runtime_api_number(3), 0);
    EXPECT_EQ(renderer::runtime_api_number(4), 0);
}

class RendererBridgeTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(rhi_testing::useSoftwareVulkanDriver()) << "Mesa's software Vulkan driver is not installed";
        std::string error;
        ASSERT_TRUE(xvfb.start(&error)) << error;
        // Earlier tests keep SDL's video on its dummy driver, which has no Vulkan: this
        // fixture runs on X11 and puts the dummy driver back afterwards.
        video_was_on = quit_video();
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("bridge", 0, 0, 320, 240, SDL_WINDOW_VULKAN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        rdram.assign(8 << 20, 0);
        GraphicsConfig g;
        g.graphics_api = 2;  // Vulkan
        g.resolution = 0;
        n64os::renderer::set_graphics_config(g);
        std::memset(n64os::get_vi_regs(), 0, sizeof(n64os::ViRegisters));
    }
    void TearDown() override {
        context.reset();
        std::memset(n64os::get_vi_regs(), 0, sizeof(n64os::ViRegisters));
        if (window != nullptr) SDL_DestroyWindow(window);
        quit_video();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (video_was_on) {
            EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        ShellTest::TearDown();
    }

    // Ends SDL's video whatever its reference count; says whether it was on.
    static bool quit_video() {
        const bool on = SDL_WasInit(SDL_INIT_VIDEO) != 0;
        while (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return on;
    }

    void make_context() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        context = std::make_unique<renderer::PrismContext>(rdram.data(), n64os::WindowHandle{window, 0}, false);
        setup_out = testing::internal::GetCapturedStdout();
        setup_err = testing::internal::GetCapturedStderr();
    }

    // Writes host-order words into RDRAM.
    void put_words(uint32_t address, const std::vector<uint32_t>& words) {
        std::memcpy(&rdram[address], words.data(), words.size() * 4);
    }

    rhi_testing::XvfbServer xvfb;
    bool video_was_on = false;
    SDL_Window* window = nullptr;
    std::vector<uint8_t> rdram;
    std::unique_ptr<renderer::PrismContext> context;
    std::string setup_out, setup_err;
};

TEST_F(RendererBridgeTest, AContextIsSetUpWithTheRenderersFilesInTheDataFolder) {
    make_context();
    ASSERT_TRUE(context->valid()) << setup_err;
    EXPECT_EQ(context->setup_result(), 0);
    EXPECT_EQ(context->chosen_api(), 2);
    Prism::Application* app = context->application();
    EXPECT_EQ(app->appConfig.dataFolder, data_folder / "prism");
    EXPECT_FALSE(app->appConfig.useUserDataFolder);
    EXPECT_FALSE(app->appConfig.useConfigurationFile);
    EXPECT_EQ(app->userPaths.imguiIniPath, data_folder / "prism" / "prism-imgui.ini");
    EXPECT_TRUE(std::filesystem::is_directory(data_folder / "prism"));
    EXPECT_TRUE(app->emulatorConfig.postBlendNoiseNegative);
    EXPECT_EQ(app->enhancementConfig.presentationMode, 0u);
    EXPECT_EQ(context->resolution_scale(), 1.0f);  // "Original" with no downsampling

    // The renderer reads each of the 14 VI registers in the OS layer's record, in order.
    n64os::ViRegisters& regs = *n64os::get_vi_regs();
    const uint32_t values[14] = {0x3A1, 0x112, 0x280, 0x20D, 0x0F7, 0x1C4, 0x20C, 0x3B9,
                                 0x0C3, 0x06C, 0x025, 0x30E, 0x200, 0x1F1};
    regs = {values[0], values[1], values[2],  values[3],  values[4],  values[5],  values[6],
            values[7], values[8], values[9], values[10], values[11], values[12], values[13]};
    const Prism::VIRegisters read = app->core.readVIRegisters();
    for (size_t i = 0; i < 14; i++) EXPECT_EQ(read.words[i], values[i]) << "VI register " << i;

    // The rest of the core record: the window, RDRAM, and the bridge's own zeroed storage
    // for the 64-byte header, the two 4 KiB memories and the nine register words, each
    // distinct, and a callback.
    const Prism::Application::Core& core = app->core;
    EXPECT_EQ(core.window, window);
    EXPECT_EQ(core.RDRAM, rdram.data());
    const std::pair<const uint8_t*, size_t> areas[] = {{core.reserved0, 64}, {core.reserved1, 4096}, {core.reserved2, 4096}};
    for (const auto& [area, size] : areas) {
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(std::count(area, area + size, 0), ptrdiff_t(size));
    }
    EXPECT_NE(core.reserved0, core.reserved1);
    EXPECT_NE(core.reserved1, core.reserved2);
    EXPECT_NE(core.reserved0, core.reserved2);
    std::set<const uint32_t*> words = {core.miInterrupt};
    for (const uint32_t* word : core.reservedRegisters) words.insert(word);
    EXPECT_EQ(words.size(), 9u);
    for (const uint32_t* word : words) {
        ASSERT_NE(word, nullptr);
        EXPECT_EQ(*word, 0u);
    }
    EXPECT_NE(core.checkInterrupts, nullptr);

    // The settings offer the antialiasing this device draws: without programmable sample
    // positions (Mesa's software driver) none above "None".
    EXPECT_TRUE(config::choice_offered(config::Section::Graphics, "antialiasing", 0));
    if (!app->device->getCapabilities().sampleLocations) {
        for (uint32_t value = 1; value <= 3; value++) {
            EXPECT_FALSE(config::choice_offered(config::Section::Graphics, "antialiasing", value)) << value;
        }
    }

    // A changed setting is taken; the same settings are not.
    GraphicsConfig before = n64os::renderer::get_graphics_config();
    EXPECT_FALSE(context->apply_config(before, before));
    GraphicsConfig after = before;
    after.resolution = 1;
    EXPECT_TRUE(context->apply_config(before, after));
    EXPECT_EQ(context->resolution_scale(), 2.0f);
    // The window's integer scale: the swap chain's height in 240-line steps, rounded up.
    GraphicsConfig integer = after;
    integer.resolution = 2;
    EXPECT_TRUE(context->apply_config(after, integer));
    for (const auto& [height, scale] : {std::pair{720u, 3.0f}, std::pair{721u, 4.0f}, std::pair{0u, 1.0f}}) {
        {
            std::lock_guard lock(app->sharedResources->mutex);
            app->sharedResources->swapChainHeight = height;
        }
        EXPECT_EQ(context->resolution_scale(), scale) << height;
    }
    EXPECT_TRUE(context->apply_config(integer, after));

    context->early_present();
    EXPECT_EQ(app->enhancementConfig.presentationMode, 2u);
    context->shutdown();
    context.reset();
    config::reset_settings_for_tests();
}

// The factory the runtime's graphics thread calls: it hands RDRAM to the cheats and makes a
// working context on the window.
TEST_F(RendererBridgeTest, TheFactoryMakesAWorkingContextAndHandsRdramToTheCheats) {
    uint8_t* cheats_rdram = nullptr;
    ShellServices services = shell_services();
    services.set_cheats_rdram = [&cheats_rdram](uint8_t* r) { cheats_rdram = r; };
    set_shell_services(std::move(services));
    std::unique_ptr<n64os::renderer::RendererContext> made;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    renderer::create_renderer_context(made, rdram.data(), n64os::WindowHandle{window, 0}, false);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(cheats_rdram, rdram.data());
    ASSERT_NE(made, nullptr);
    auto* prism = dynamic_cast<renderer::PrismContext*>(made.get());
    ASSERT_NE(prism, nullptr);
    EXPECT_TRUE(made->valid()) << err;
    EXPECT_EQ(made->setup_result(), 0);
    EXPECT_EQ(made->chosen_api(), 2);
    made->shutdown();
    made.reset();
    config::reset_settings_for_tests();
}

TEST_F(RendererBridgeTest, FullScreenSwitchesRunOnTheMainThreadAndEndWithTheContext) {
    make_context();
    ASSERT_TRUE(context->valid()) << setup_err;
    renderer::run_main_thread_work();  // the start's windowed switch changes nothing
    GraphicsConfig windowed = n64os::renderer::get_graphics_config();
    GraphicsConfig full = windowed;
    full.window_mode = 1;
    const auto is_full = [&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; };

    EXPECT_TRUE(context->apply_config(windowed, full));
    EXPECT_FALSE(is_full()) << "the switch waits for the main thread's tick";
    renderer::run_main_thread_work();
    EXPECT_TRUE(is_full());

    // A switch the tick has not run yet goes with the context.
    EXPECT_TRUE(context->apply_config(full, windowed));
    context->shutdown();
    context.reset();
    renderer::run_main_thread_work();
    EXPECT_TRUE(is_full());
}

TEST_F(RendererBridgeTest, RdpListsAreQueuedWithinTheirLimitAndTrimmedBeforeADisplayList) {
    make_context();
    ASSERT_TRUE(context->valid()) << setup_err;
    context->send_rdp_list(0x100000, 0x100000 + 65536);
    ASSERT_EQ(context->queued_rdp_lists().size(), 1u);
    EXPECT_EQ(context->queued_rdp_lists()[0].bytes.size(), 65536u);
    context->send_rdp_list(0x100000, 0x100000 + 65544);  // too long
    context->send_rdp_list(0x100008, 0x100008);          // empty
    context->send_rdp_list(0x100010, 0x100008);          // reversed
    EXPECT_EQ(context->queued_rdp_lists().size(), 1u);
    EXPECT_EQ(activity_counters().rdplists.load(), 4u);
    context->update_screen();  // drawn whole (no-ops), queue emptied
    EXPECT_TRUE(context->queued_rdp_lists().empty());
    // The addresses lose their segment bits and their low three bits: every bit of RDRAM's
    // offset above them is kept.
    context->send_rdp_list(0xFC7FF7FFu, 0xFC7FFFFFu);
    ASSERT_EQ(context->queued_rdp_lists().size(), 1u);
    EXPECT_EQ(context->queued_rdp_lists()[0].start, 0x7FF7F8u);
    EXPECT_EQ(context->queued_rdp_lists()[0].bytes.size(), 0x800u);
    context->update_screen();

    // A list ending in a full sync: before a display list it loses the full sync (no frame
    // is flushed); before a screen update it keeps it.
    Prism::Application* app = context->application();
    const uint32_t list_start = 0x200000;
    put_words(list_start, {0xF7000000u, 0xF801F801u, 0xF6000000u | (20u << 14), 0, 0xE9000000u, 0});
    const uint32_t dl = 0x300000;
    put_words(dl, {0xB8000000u, 0});
    n64os::OSTask task{};
    task.type = 1;
    task.data_ptr = 0x80000000u | dl;
    task.ucode = 0x80310000u;
    task.ucode_data = 0x80320000u;
    testing::internal::CaptureStderr();
    context->send_rdp_list(list_start, list_start + 24);
    context->send_display_list(task);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(app->rendererState->workloadIdCounter, 0u);
    EXPECT_EQ(activity_counters().dls.load(), 1u);

    context->send_rdp_list(list_start, list_start + 24);
    context->update_screen();
    EXPECT_EQ(app->rendererState->workloadIdCounter, 1u);

    // Only the last queued list is trimmed, and every queued list is drawn in order: of two
    // lists ending in a full sync before a display list the first flushes a frame; a lone
    // full sync (8 bytes) before a display list is dropped whole; before a screen update a
    // list without a sync and then one with it flush one frame.
    const uint32_t plain = 0x210000;
    put_words(plain, {0xF7000000u, 0xF801F801u, 0xF6000000u | (20u << 14), 0});
    const uint32_t lone = 0x220000;
    put_words(lone, {0xE9000000u, 0});
    testing::internal::CaptureStderr();
    context->send_rdp_list(list_start, list_start + 24);
    context->send_rdp_list(list_start, list_start + 24);
    context->send_display_list(task);
    EXPECT_EQ(app->rendererState->workloadIdCounter, 2u);
    context->send_rdp_list(lone, lone + 8);
    context->send_display_list(task);
    EXPECT_EQ(app->rendererState->workloadIdCounter, 2u);
    testing::internal::GetCapturedStderr();
    context->send_rdp_list(plain, plain + 16);
    context->send_rdp_list(list_start, list_start + 24);
    context->update_screen();
    EXPECT_EQ(app->rendererState->workloadIdCounter, 3u);
    context->shutdown();
}

// The display list's address loses the top six bits of the task's word and keeps every bit
// below them: the per-list statistics name the list the renderer is given. The RDRAM dump
// is tagged with the first queued RDP list (its start and end), or 0 and 0 with none queued.
TEST_F(RendererBridgeTest, TheDisplayListAddressKeepsEveryBitBelowTheTopSix) {
    diagnostics::reset_frame_road_for_tests();
    const std::filesystem::path dumps = data_folder / "dumps";
    std::filesystem::create_directories(dumps);
    ScopedEnvironment env(EnvironmentTable{
        {"BMK_DL_STATS", "1"}, {"BMK_RDRAM_DUMP", "0,1,2"}, {"BMK_CAPTURE_DIR", dumps.string()}});
    make_context();
    ASSERT_TRUE(context->valid()) << setup_err;
    put_words(0x7FFFF8, {0xB8000000u, 0});
    n64os::OSTask task{};
    task.type = 1;
    task.data_ptr = 0xFC7FFFF8u;
    task.ucode = 0x80310000u;
    task.ucode_data = 0x80320000u;
    testing::internal::CaptureStderr();
    context->send_display_list(task);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[bmk] dl#0 @007FFFF8: cmds=1 calls=0 vtx=0 tri=0 fillrect=0 texrect=0 fill=00000000 cimg: "
                       "timg=0(nonzero 0, first 000000) prim=00000000 env=00000000 comb=000000:00000000 "
                       "omH=00000000 omL=00000000 timgs:\n"),
              std::string::npos)
        << err;

    put_words(0x200000, {0xF7000000u, 0xF801F801u, 0xF6000000u | (20u << 14), 0, 0xE7000000u, 0});
    context->send_rdp_list(0x200000, 0x200018);
    context->send_rdp_list(0x210000, 0x210010);
    testing::internal::CaptureStderr();
    context->send_display_list(task);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(context->queued_rdp_lists().empty());
    EXPECT_EQ(activity_counters().dls.load(), 2u);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dumps)) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"rdram_00000_000000_000000-7FFFF8.bin",
                                            "rdram_00001_200000_200018-7FFFF8.bin"}));
    context->shutdown();
    diagnostics::reset_frame_road_for_tests();
}

std::atomic<double> g_bridge_game_time{0.0};
double bridge_game_time() { return g_bridge_game_time.load(); }

// Rendering only near a capture at 20 s: long before it a display list is counted and its
// diagnostics run, but nothing is drawn and the RDP lists queued while rendering stay
// queued; from half a second before it the list flushes them and is drawn.
TEST_F(RendererBridgeTest, WhileRenderingIsOffADisplayListRunsOnlyItsDiagnostics) {
    diagnostics::reset_frame_road_for_tests();
    diagnostics::reset_screen_capture_for_tests();
    diagnostics::set_game_clock_for_tests(&bridge_game_time);
    ScopedEnvironment env(EnvironmentTable{{"BMK_DL_STATS", "1"}, {"BMK_CAPTURE", "20:shot"},
                                           {"BMK_CAPTURE_DIR", (data_folder / "shots").string()}});
    testing::internal::CaptureStderr();
    diagnostics::init_capture_schedule();
    diagnostics::set_render_only_near_captures(true);
    testing::internal::GetCapturedStderr();
    make_context();
    ASSERT_TRUE(context->valid()) << setup_err;
    put_words(0x300000, {0xB8000000u, 0});
    n64os::OSTask task{};
    task.type = 1;
    task.data_ptr = 0x80300000u;
    task.ucode = 0x80310000u;
    task.ucode_data = 0x80320000u;

    g_bridge_game_time = 19.5;
    context->send_rdp_list(0x200000, 0x200010);
    ASSERT_EQ(context->queued_rdp_lists().size(), 1u);
    g_bridge_game_time = 19.49;
    testing::internal::CaptureStderr();
    context->send_display_list(task);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[bmk] dl#0 @00300000: cmds=1 "), std::string::npos) << err;
    EXPECT_EQ(activity_counters().dls.load(), 1u);
    EXPECT_EQ(context->queued_rdp_lists().size(), 1u) << "not flushed";

    g_bridge_game_time = 19.5;
    testing::internal::CaptureStderr();
    context->send_display_list(task);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[bmk] dl#1 @00300000: cmds=1 "), std::string::npos) << err;
    EXPECT_EQ(activity_counters().dls.load(), 2u);
    EXPECT_TRUE(context->queued_rdp_lists().empty()) << "flushed before the list is drawn";
    context->shutdown();
    diagnostics::set_game_clock_for_tests(nullptr);
    diagnostics::reset_screen_capture_for_tests();
    diagnostics::reset_frame_road_for_tests();
}

TEST_F(RendererBridgeTest, ScreensUnderTheMenusArePresentedEachTime) {
    bool menus = true;
    ShellServices services;
    services.menus_visible = [&menus] { return menus; };
    set_shell_services(services);
    make_context();
    ASSERT_TRUE(context->valid()) << setup_err;
    Prism::Application* app = context->application();
    context->update_screen();
    context->update_screen();
    EXPECT_EQ(app->rendererState->lastPresentId, 2u);
    EXPECT_EQ(activity_counters().screens.load(), 2u);
    // The first update after the menus close presents once more (the closed menus would
    // stay on the screen); later ones of an unchanged picture present nothing.
    menus = false;
    context->update_screen();
    EXPECT_EQ(app->rendererState->lastPresentId, 3u);
    context->update_screen();
    context->update_screen();
    EXPECT_EQ(app->rendererState->lastPresentId, 3u);
    EXPECT_EQ(activity_counters().screens.load(), 5u);
    menus = true;

    n64os::get_vi_regs()->origin = 0x1000;
    context->update_screen();
    EXPECT_EQ(activity_counters().origin_changes.load(), 1u);
    context->shutdown();
}

// A swap chain whose every resize fails, on a window that keeps its size.
struct FailingSwapChain : rhi::RenderSwapChain {
    std::atomic<uint32_t> resizes{0};
    bool present(uint32_t, rhi::RenderCommandSemaphore**, uint32_t) override { return false; }
    void wait() override {}
    bool resize() override {
        resizes++;
        return false;
    }
    bool needsResize() const override { return true; }
    void setVsyncEnabled(bool) override {}
    bool isVsyncEnabled() const override { return true; }
    uint32_t getWidth() const override { return 0; }
    uint32_t getHeight() const override { return 0; }
    rhi::RenderTexture* getTexture(uint32_t) override { return nullptr; }
    uint32_t getTextureCount() const override { return 0; }
    bool acquireTexture(rhi::RenderCommandSemaphore*, uint32_t*) override { return false; }
    rhi::RenderWindow getWindow() const override { return {}; }
    bool isEmpty() const override { return true; }
    uint32_t getRefreshRate() const override { return 0; }
};

// When the present thread can make no picture (its swap chain failed to resize 60 times in a
// row on a window with a size), the next screen update asks the main thread to end the
// program: one line, status 1. Fewer failures end nothing.
TEST_F(RendererBridgeTest, ASwapChainThatMakesNoPictureEndsTheProgramWithStatusOne) {
    std::vector<int> ended;
    ShellServices services;
    services.menus_visible = [] { return true; };  // every update presents
    services.end_process = [&ended](int status) { ended.push_back(status); };
    set_shell_services(services);
    make_context();
    ASSERT_TRUE(context->valid()) << setup_err;
    Prism::Application* app = context->application();
    // The present thread goes on with the failing swap chain (it reads the swap chain under
    // its present lock).
    FailingSwapChain failing;
    rhi::RenderSwapChain* const real = app->presentQueue->external.swapChain;
    const auto useSwapChain = [&](rhi::RenderSwapChain* swapChain) {
        std::lock_guard lock(app->presentQueue->presentMutex);
        app->presentQueue->external.swapChain = swapChain;
    };
    useSwapChain(&failing);
    const auto updates = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            context->update_screen();
            app->presentQueue->waitForPresentId(app->rendererState->lastPresentId);
        }
        app->presentQueue->syncWithThread();
    };

    updates(59);
    EXPECT_EQ(failing.resizes.load(), 59u);
    testing::internal::CaptureStderr();
    renderer::run_main_thread_work();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(ended.empty());

    updates(1);  // the 60th failure
    context->update_screen();  // sees it
    testing::internal::CaptureStderr();
    renderer::run_main_thread_work();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] renderer: no picture can be made (the swap chain failed to resize 60 times in a row), "
              "quitting\n");
    EXPECT_EQ(ended, std::vector<int>{1});
    // Asked for once.
    updates(2);
    renderer::run_main_thread_work();
    EXPECT_EQ(ended, std::vector<int>{1});
    useSwapChain(real);
    context->shutdown();
    context.reset();
}

TEST_F(RendererBridgeTest, AStartUpFailureLeavesAnInvalidContext) {
    // The renderer's folder cannot be made: a file stands where the data folder is. That is
    // said as the data folder's, with the folder named, not as a failure of the graphics API.
    const std::filesystem::path blocked = data_folder / "blocked";
    std::ofstream(blocked) << "a file";
    dedara::set_data_folder_path(blocked);
    make_context();
    EXPECT_FALSE(context->valid());
    EXPECT_EQ(context->setup_result(), n64os::renderer::kSetupResourcesShort);
    EXPECT_EQ(context->chosen_api(), 0) << "no API was chosen";
    EXPECT_EQ(count_of(setup_err, "An error has been encountered on startup: the data folder " + blocked.string() +
                                      " cannot be written: can't create " + (blocked / "prism").string() +
                                      " (Not a directory)\n"),
              1)
        << setup_err;
    EXPECT_EQ(count_of(setup_err, "[bmk] renderer: start-up failed: "), 0) << setup_err;
    // Its slots do nothing harmful.
    context->send_rdp_list(0x100000, 0x100100);
    context->update_screen();
    EXPECT_EQ(context->display_refresh_rate(), 0u);
    EXPECT_EQ(context->resolution_scale(), 1.0f);
    context->shutdown();
}

}  // namespace
}  // namespace bmk::test
