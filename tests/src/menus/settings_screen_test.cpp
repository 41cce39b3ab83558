// The settings screen in headless menu frames (SDL's dummy video, a 1440 x 1080 window,
// ImGui without a renderer) over the real settings: tab wrap, steps over headings, value
// steps, back, the quit row's two presses and the controller names per glyph style.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../window/shell_test_support.h"
#include "menus/menu_layer.h"
#include "menus/render_hooks.h"
#include "menus/rows.h"
#include "menus/settings_screen.h"
#include "settings/settings.h"

namespace bmk::menus {
namespace {

constexpr int64_t kMs = 1'000'000;

class SettingsScreenTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        init_sdl(SDL_INIT_VIDEO);
        reset_menus_for_tests();
        settings_screen_state() = SettingsScreenState{};
        quit_armed() = false;
        config::reset_settings_for_tests();
        config::set_graphics_sink([](const config::GraphicsSettings&) {});
        testing::internal::CaptureStderr();
        config::register_options();
        testing::internal::GetCapturedStderr();
        window = SDL_CreateWindow("settings", 0, 0, 1440, 1080, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        MenuEnvironment env = default_menu_environment();
        env.now_ns = [this] { return now; };
        env.is_game_started = [this] { return started; };
        env.quit_game = [] {};
        env.set_game_paused = [](bool) {};
        env.set_menu_open_for_input = [](bool) {};
        env.pause_when_unfocused_enabled = [] { return false; };
        set_menu_environment(env);
        testing::internal::CaptureStderr();
        init_menus(window, nullptr);
        testing::internal::GetCapturedStderr();
        set_menu_render_ready_for_tests(true);
        menu_state().screen = MenuScreen::Settings;
        menu_state().settings_return_screen = MenuScreen::None;
    }

    void TearDown() override {
        set_menu_render_ready_for_tests(false);
        reset_menus_for_tests();
        settings_screen_state() = SettingsScreenState{};
        quit_armed() = false;
        config::reset_settings_for_tests();
        if (window != nullptr) SDL_DestroyWindow(window);
        ShellTest::TearDown();
    }

    // One menu frame with these requests.
    void frame(int up = 0, int down = 0, int left = 0, int right = 0) {
        now += 10 * kMs;
        MenuState& state = menu_state();
        state.nav_count[kUp] = up;
        state.nav_count[kDown] = down;
        state.nav_count[kLeft] = left;
        state.nav_count[kRight] = right;
        testing::internal::CaptureStderr();
        drive_menus();
        testing::internal::GetCapturedStderr();
    }

    int32_t& selection() { return settings_screen_state().selection[size_t(settings_screen_state().tab)]; }

    SDL_Window* window = nullptr;
    int64_t now = 1000 * kMs;
    bool started = true;
};

TEST_F(SettingsScreenTest, TabsWrapBothWays) {
    menu_state().nav_previous_tab = true;
    frame();
    EXPECT_EQ(settings_screen_state().tab, 4);
    menu_state().nav_next_tab = true;
    frame();
    EXPECT_EQ(settings_screen_state().tab, 0);
    menu_state().nav_previous_tab = true;
    menu_state().nav_next_tab = true;
    frame();
    EXPECT_EQ(settings_screen_state().tab, 1);
}

TEST_F(SettingsScreenTest, StepsSkipHeadingsAndStopAtTheEnds) {
    frame();
    EXPECT_EQ(selection(), 1);  // row 0 is the "Options" heading
    frame(1);
    EXPECT_EQ(selection(), 1);
    const int32_t rows = int32_t(build_rows(0).size());
    frame(0, 100);
    EXPECT_EQ(selection(), rows - 1);  // the quit row, past the "Game" heading
    frame(1);
    EXPECT_EQ(selection(), rows - 3);
}

TEST_F(SettingsScreenTest, ValueRowsStepFromTheirSnapshot) {
    settings_screen_state().tab = 3;  // Sound: master volume first
    testing::internal::CaptureStderr();
    config::set_config_value(config::Section::Sound, "master_volume", dedara::config::ConfigValue{50.0});
    testing::internal::GetCapturedStderr();
    frame(0, 0, 1, 3);
    // Three steps up from 50 and one down, each from the row's 50.
    EXPECT_EQ(std::get<double>(config::get_section_option_value(config::Section::Sound, "master_volume")), 45.0);
    // The file was written after the frame, with the last value.
    EXPECT_NE(test::read_file(data_folder / "sound.json").find("45"), std::string::npos);
}

TEST_F(SettingsScreenTest, SettingsFilesAreWrittenOutsideTheMenusLock) {
    // Inside a frame the write waits; outside one it runs at once.
    std::vector<bool> locked_at_write;
    config::set_config_write_runner([&](std::function<void()> write) {
        write_menu_file([&, write] {
            const bool free = get_menus_mutex().try_lock();
            if (free) get_menus_mutex().unlock();
            // A recursive lock taken on this thread also succeeds: ask another thread.
            bool other_free = false;
            std::thread([&] {
                other_free = get_menus_mutex().try_lock();
                if (other_free) get_menus_mutex().unlock();
            }).join();
            locked_at_write.push_back(!other_free);
            write();
        });
    });
    settings_screen_state().tab = 4;
    frame(0, 0, 0, 1);  // a cheat toggled inside the frame
    EXPECT_EQ(locked_at_write, (std::vector<bool>{false}));
    EXPECT_NE(test::read_file(data_folder / "cheats.json").find("true"), std::string::npos);
}

TEST_F(SettingsScreenTest, TheQuitRowNeedsTwoPressesOnTheSameRow) {
    frame(0, 100);
    menu_state().nav_accept = true;
    frame();
    EXPECT_TRUE(quit_armed());
    EXPECT_EQ(build_rows(0).back().label, "Press again to quit");
    // Moving away and back disarms it.
    frame(1);
    EXPECT_FALSE(quit_armed());
    frame(0, 1);
    menu_state().nav_accept = true;
    frame();
    EXPECT_TRUE(quit_armed());
    menu_state().nav_accept = true;
    frame();
    EXPECT_EQ(menu_state().pending_action, MenuAction::Quit);
}

TEST_F(SettingsScreenTest, BackReturnsToWhereTheScreenWasOpened) {
    menu_state().settings_return_screen = MenuScreen::Launcher;
    quit_armed() = true;
    menu_state().nav_back = true;
    frame();
    EXPECT_EQ(menu_state().screen, MenuScreen::Launcher);
    EXPECT_FALSE(quit_armed());
}

TEST_F(SettingsScreenTest, ControllerNamesFollowTheGlyphStyle) {
    EXPECT_EQ(controller_button_display_name("lefttrigger", GlyphStyle::Xbox), "LT");
    EXPECT_EQ(controller_button_display_name("lefttrigger", GlyphStyle::PlayStation), "L2");
    EXPECT_EQ(controller_button_display_name("lefttrigger", GlyphStyle::Nintendo), "ZL");
    EXPECT_EQ(controller_button_display_name("lefttrigger", GlyphStyle::Keyboard), "LT");
    EXPECT_EQ(controller_button_display_name("a", GlyphStyle::Nintendo), "B");
    EXPECT_EQ(controller_button_display_name("paddle1", GlyphStyle::PlayStation), "paddle1");
}

}  // namespace
}  // namespace bmk::menus
