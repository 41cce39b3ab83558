// The menu layer without a renderer: SDL's dummy video driver, the menus' ImGui context with
// its fonts, and an injected clock. Navigation and its repeat timing, the stick's
// hysteresis, the keys that open, accept and go back, pause and resume, actions, toasts,
// binding capture and set_binding, and the glyphs and hint lines read back from ImGui's
// draw lists.
#include <imgui.h>
#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../window/shell_test_support.h"
#include "input/controls.h"
#include "menus/binding_capture.h"
#include "menus/glyphs.h"
#include "menus/menu_layer.h"
#include "menus/render_hooks.h"

namespace bmk::menus {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kStart = 1000 * kMs;

SDL_Event key(Uint32 type, SDL_Scancode code, bool repeat = false, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event button(Uint32 type, SDL_GameControllerButton b, SDL_JoystickID which = 9999) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.button = uint8_t(b);
    e.cbutton.which = which;
    return e;
}

SDL_Event axis(SDL_GameControllerAxis a, float v, SDL_JoystickID which = 9999) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = uint8_t(a);
    e.caxis.value = int16_t(std::lround(v * 32767.0f));
    e.caxis.which = which;
    return e;
}

SDL_Event window_event(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

class MenuLayerTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        init_sdl(SDL_INIT_VIDEO);
        reset_menus_for_tests();
        window = SDL_CreateWindow("menus", 0, 0, 1440, 1080, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        MenuEnvironment env;
        env.now_ns = [this] { return now; };
        env.is_game_started = [this] { return started; };
        env.quit_game = [this] { quits++; };
        env.set_game_paused = [this](bool p) { pauses.push_back(p); };
        env.set_menu_open_for_input = [this](bool open) { menu_open = open; };
        env.pause_when_unfocused_enabled = [this] { return pause_unfocused; };
        set_menu_environment(env);
    }

    void TearDown() override {
        set_menu_render_ready_for_tests(false);
        reset_menus_for_tests();
        if (window != nullptr) SDL_DestroyWindow(window);
        ShellTest::TearDown();
    }

    void init(const LauncherCallbacks* callbacks = nullptr) {
        testing::internal::CaptureStderr();
        init_menus(window, callbacks);
        init_log = testing::internal::GetCapturedStderr();
    }

    // One driver tick at `t`; answers what it logged.
    std::string tick(int64_t t) {
        now = t;
        testing::internal::CaptureStderr();
        drive_menus();
        return testing::internal::GetCapturedStderr();
    }

    SDL_Window* window = nullptr;
    int64_t now = kStart;
    bool started = false;
    bool pause_unfocused = false;
    bool menu_open = false;
    int quits = 0;
    std::vector<bool> pauses;
    std::string init_log;
};

TEST_F(MenuLayerTest, ScaleFollowsTheSmallerRatioWithAFloor) {
    EXPECT_FLOAT_EQ(menu_scale_for(1440, 1080), 1.0f);
    EXPECT_FLOAT_EQ(menu_scale_for(2880, 1080), 1.0f);
    EXPECT_FLOAT_EQ(menu_scale_for(400, 300), 0.45f);
    EXPECT_FLOAT_EQ(menu_scale_for(2160, 1620), 1.5f);
    EXPECT_FLOAT_EQ(menu_scale_for(NAN, 1080), 1.0f);  // the other ratio still counts
    EXPECT_FLOAT_EQ(menu_scale_for(NAN, NAN), 0.45f);
}

TEST_F(MenuLayerTest, MissingFontsFallBackToTheBuiltInOne) {
    set_menu_fonts_folder((data_folder / "no-fonts").string());
    init();
    set_menu_fonts_folder("/usr/share/fonts/truetype/dejavu");
    EXPECT_EQ(init_log, "[bmk] ui: DejaVu Sans not found, using ImGui's built-in font\n");
    ASSERT_NE(menu_state().font_regular, nullptr);
    EXPECT_EQ(menu_state().font_bold, menu_state().font_regular);
    EXPECT_EQ(menu_state().font_black, menu_state().font_regular);
    EXPECT_FLOAT_EQ(menu_state().font_regular->FontSize, 48.0f);
    // Frames are still built with it.
    set_menu_render_ready_for_tests(true);
    show_toast("State saved", false);
    tick(kStart);
    EXPECT_EQ(menu_state().last_menu_frame_ns, kStart);
}

// A font that is there but cannot be read, or one that cannot be looked for (a fonts folder
// that is a loop of links), fails the set-up with a reason that names it (the caller ends
// the start with it); ImGui's own loading would end on an assertion. Only a font that is not
// there falls back to the built-in one.
TEST_F(MenuLayerTest, AFontThatCannotBeReadFailsTheSetUpWithItsPath) {
    const std::filesystem::path system_fonts = "/usr/share/fonts/truetype/dejavu";
    // A fonts folder with the two fonts, one of them (`broken`) replaced by a folder.
    const auto fonts_with_a_folder_for = [&](const char* broken) {
        const std::filesystem::path folder = data_folder / (std::string("fonts-") + broken);
        std::filesystem::create_directories(folder);
        for (const char* font : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
            if (std::string(font) == broken) {
                std::filesystem::create_directory(folder / font);
            } else {
                std::filesystem::copy_file(system_fonts / font, folder / font);
            }
        }
        return folder;
    };
    const std::filesystem::path loop = data_folder / "fonts-loop";
    std::filesystem::create_directory_symlink(loop, loop);
    const struct {
        std::filesystem::path folder;
        std::string error;
    } cases[] = {
        {fonts_with_a_folder_for("DejaVuSans.ttf"),
         "the font " + (data_folder / "fonts-DejaVuSans.ttf" / "DejaVuSans.ttf").string() + " is a folder"},
        {fonts_with_a_folder_for("DejaVuSans-Bold.ttf"),
         "the font " + (data_folder / "fonts-DejaVuSans-Bold.ttf" / "DejaVuSans-Bold.ttf").string() + " is a folder"},
        {loop, "the font " + (loop / "DejaVuSans.ttf").string() +
                   " cannot be looked up (Too many levels of symbolic links)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        reset_menus_for_tests();
        set_menu_fonts_folder(c.folder.string());
        std::string error;
        testing::internal::CaptureStderr();
        const bool set_up = init_menus(window, nullptr, &error);
        const std::string log = testing::internal::GetCapturedStderr();
        set_menu_fonts_folder(system_fonts.string());
        EXPECT_FALSE(set_up);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(log, "");
        EXPECT_FALSE(menu_state().initialised);
    }
}

TEST_F(MenuLayerTest, TheFontsComeFromTheFontsFolder) {
    init();
    EXPECT_EQ(init_log, "");
    EXPECT_NE(menu_state().font_regular, menu_state().font_bold);
    EXPECT_FLOAT_EQ(menu_state().font_bold->FontSize, 48.0f);
    EXPECT_FLOAT_EQ(menu_state().font_black->FontSize, 112.0f);
}

TEST_F(MenuLayerTest, HeldDownStepsTenTimesInTheFirstSecond) {
    init();
    started = true;
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    ASSERT_EQ(menu_state().screen, MenuScreen::Settings);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_DOWN));
    // No render back end: no frame is built, so the requests add up.
    std::vector<int64_t> steps;
    int32_t seen = 0;
    for (int64_t t = 0; t < 1000; ++t) {
        tick(kStart + t * kMs);
        if (menu_state().nav_count[kDown] != seen) {
            seen = menu_state().nav_count[kDown];
            steps.push_back(t);
        }
    }
    EXPECT_EQ(steps, (std::vector<int64_t>{0, 400, 470, 540, 610, 680, 750, 820, 890, 960}));
    EXPECT_EQ(menu_state().nav_repeats[kDown], 9);
    EXPECT_EQ(menu_state().nav_count[kUp], 0);

    // A step due between two ticks falls on the next tick, and the next one counts from it.
    menu_event_hook(key(SDL_KEYUP, SDL_SCANCODE_DOWN));
    tick(kStart + 2000 * kMs);
    menu_state().nav_count = {};
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_DOWN));
    tick(kStart + 3000 * kMs);
    tick(kStart + 3405 * kMs);
    tick(kStart + 3470 * kMs);
    EXPECT_EQ(menu_state().nav_count[kDown], 2);
    tick(kStart + 3475 * kMs);
    EXPECT_EQ(menu_state().nav_count[kDown], 3);
}

TEST_F(MenuLayerTest, TheStickHoldsWithHysteresis) {
    init();
    started = true;
    menu_event_hook(button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_BACK));
    ASSERT_EQ(menu_state().screen, MenuScreen::Settings);
    struct Case {
        SDL_GameControllerAxis axis;
        float v;
        std::array<bool, 4> held;  // Up, Down, Left, Right
    };
    constexpr auto Y = SDL_CONTROLLER_AXIS_LEFTY;
    constexpr auto X = SDL_CONTROLLER_AXIS_LEFTX;
    // Each way of each axis: pressed past 0.6, kept down to 0.35, released below it.
    const Case cases[] = {
        {Y, 0.59f, {false, false, false, false}},  {Y, 0.61f, {false, true, false, false}},
        {Y, 0.4f, {false, true, false, false}},    {Y, 0.36f, {false, true, false, false}},
        {Y, 0.34f, {false, false, false, false}},  {Y, 0.5f, {false, false, false, false}},
        {Y, -0.59f, {false, false, false, false}}, {Y, -0.61f, {true, false, false, false}},
        {Y, -0.4f, {true, false, false, false}},   {Y, -0.36f, {true, false, false, false}},
        {Y, -0.34f, {false, false, false, false}}, {Y, -0.5f, {false, false, false, false}},
        {X, -0.59f, {false, false, false, false}}, {X, -0.61f, {false, false, true, false}},
        {X, -0.36f, {false, false, true, false}},  {X, -0.34f, {false, false, false, false}},
        {X, 0.59f, {false, false, false, false}},  {X, 0.61f, {false, false, false, true}},
        {X, 0.36f, {false, false, false, true}},   {X, 0.34f, {false, false, false, false}},
        // From one way past the other: the first is let go at once, the other pressed.
        {X, -0.7f, {false, false, true, false}},   {X, 0.7f, {false, false, false, true}},
        {X, -0.7f, {false, false, true, false}},
    };
    for (const Case& c : cases) {
        menu_event_hook(axis(c.axis, c.v));
        for (int d = 0; d < 4; ++d) EXPECT_EQ(menu_state().stick_held[d], c.held[d]) << c.axis << " " << c.v << " " << d;
    }
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_RIGHTX, 0.0f));  // other axes are ignored
    EXPECT_TRUE(menu_state().stick_held[kLeft]);
    // An instance that names no open controller gives the Xbox glyphs.
    EXPECT_EQ(menu_state().glyph_style, GlyphStyle::Xbox);
}

TEST_F(MenuLayerTest, KeysOpenAcceptAndGoBack) {
    LauncherCallbacks callbacks;
    callbacks.status_text = "ready";
    init(&callbacks);
    EXPECT_EQ(menu_state().screen, MenuScreen::Launcher);
    EXPECT_EQ(menu_state().launcher_status, "ready");
    EXPECT_TRUE(menus_visible());

    // Escape before the game has started does nothing on the launcher.
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(menu_state().screen, MenuScreen::Launcher);
    EXPECT_FALSE(menu_state().nav_back);

    // Alt+Enter is the full-screen key; Enter alone accepts.
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, false, KMOD_LALT));
    EXPECT_FALSE(menu_state().nav_accept);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, true));
    EXPECT_FALSE(menu_state().nav_accept);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER));
    EXPECT_TRUE(menu_state().nav_accept);

    struct Case {
        SDL_Scancode code;
        bool MenuState::*flag;
    };
    const Case cases[] = {{SDL_SCANCODE_BACKSPACE, &MenuState::nav_back},
                          {SDL_SCANCODE_DELETE, &MenuState::nav_clear},
                          {SDL_SCANCODE_Q, &MenuState::nav_previous_tab},
                          {SDL_SCANCODE_PAGEUP, &MenuState::nav_previous_tab},
                          {SDL_SCANCODE_E, &MenuState::nav_next_tab},
                          {SDL_SCANCODE_PAGEDOWN, &MenuState::nav_next_tab}};
    for (const Case& c : cases) {
        menu_state().*c.flag = false;
        menu_event_hook(key(SDL_KEYDOWN, c.code));
        EXPECT_TRUE(menu_state().*c.flag) << SDL_GetScancodeName(c.code);
    }
    menu_state().nav_accept = false;
    menu_event_hook(button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START));
    EXPECT_TRUE(menu_state().nav_accept);
    EXPECT_EQ(menu_state().glyph_style, GlyphStyle::Xbox);
    menu_event_hook(button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    EXPECT_TRUE(menu_state().dpad_held[kLeft]);
    menu_event_hook(button(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    EXPECT_FALSE(menu_state().dpad_held[kLeft]);
    // A key switches the glyphs back to the keyboard's.
    menu_event_hook(key(SDL_KEYUP, SDL_SCANCODE_A));
    EXPECT_EQ(menu_state().glyph_style, GlyphStyle::Keyboard);

    // With no menu shown and the game running: Escape opens the settings on the keyboard
    // page, a controller's Back on the controllers page; Escape on the settings goes back.
    menu_state().screen = MenuScreen::None;
    started = true;
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(menu_state().screen, MenuScreen::Settings);
    EXPECT_EQ(menu_state().binding_device_page, 0);
    EXPECT_EQ(menu_state().settings_return_screen, MenuScreen::None);
    EXPECT_TRUE(menu_state().scroll_to_selection);
    menu_state().nav_back = false;
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    EXPECT_TRUE(menu_state().nav_back);
    menu_state().screen = MenuScreen::None;
    menu_event_hook(button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_GUIDE));
    EXPECT_EQ(menu_state().screen, MenuScreen::Settings);
    EXPECT_EQ(menu_state().binding_device_page, 1);
}

TEST_F(MenuLayerTest, MouseMotionCountsOnlyWhenThePointerMoved) {
    init();
    started = true;
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    menu_event_hook(motion);
    EXPECT_TRUE(menu_state().mouse_moved);  // the first position is always new
    menu_state().mouse_moved = false;
    menu_event_hook(motion);
    EXPECT_FALSE(menu_state().mouse_moved);
    menu_state().glyph_style = GlyphStyle::Xbox;
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    menu_event_hook(click);
    EXPECT_EQ(menu_state().glyph_style, GlyphStyle::Keyboard);
}

TEST_F(MenuLayerTest, SettingsOverTheRunningGamePauseItAndClosingResumes) {
    LauncherCallbacks callbacks;
    init(&callbacks);
    // The settings opened from the launcher before the game starts: no pause, nothing logged.
    menu_state().screen = MenuScreen::Settings;
    EXPECT_EQ(tick(kStart), "");
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(menu_open);

    menu_state().screen = MenuScreen::None;
    started = true;
    EXPECT_EQ(tick(kStart + kMs), "");
    EXPECT_FALSE(menu_open);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(tick(kStart + 2 * kMs), "[bmk] game paused\n");
    EXPECT_EQ(tick(kStart + 3 * kMs), "");
    menu_state().screen = MenuScreen::None;
    EXPECT_EQ(tick(kStart + 4 * kMs), "[bmk] game resumed\n");
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));

    // Unfocused with the option on pauses with no menu shown; off, it does not.
    menu_event_hook(window_event(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(tick(kStart + 5 * kMs), "");
    pause_unfocused = true;
    EXPECT_EQ(tick(kStart + 6 * kMs), "[bmk] game paused\n");
    menu_event_hook(window_event(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(tick(kStart + 7 * kMs), "[bmk] game resumed\n");
}

TEST_F(MenuLayerTest, ActionsRunOnTheTickWithoutTheLock) {
    std::vector<std::string> calls;
    LauncherCallbacks callbacks;
    callbacks.pick_rom = [&] {
        calls.push_back("pick");
        return std::string("picked");
    };
    callbacks.launch_game = [&] {
        // The launcher is already hidden when the game's start runs.
        calls.push_back(menu_state().screen == MenuScreen::None ? "launch hidden" : "launch shown");
    };
    init(&callbacks);
    menu_state().pending_action = MenuAction::ChooseRom;
    tick(kStart);
    EXPECT_EQ(menu_state().launcher_status, "picked");
    menu_state().pending_action = MenuAction::StartGame;
    tick(kStart + kMs);
    EXPECT_EQ(calls, (std::vector<std::string>{"pick", "launch hidden"}));
    EXPECT_EQ(menu_state().pending_action, MenuAction::None);
    menu_state().pending_action = MenuAction::Quit;
    EXPECT_EQ(tick(kStart + 2 * kMs), "[bmk] quit from the menu\n");
    EXPECT_EQ(quits, 1);
}

// The ROM's dialog stays up beside the window over several ticks: the launcher looks at it
// at each and takes no input meanwhile (presses of every kind, Escape, held directions from
// before), asks for no second dialog, and shows the dialog's text once it has answered;
// then input counts again.
TEST_F(MenuLayerTest, WhileTheRomDialogIsUpTheLauncherTakesNoInput) {
    int picks = 0;
    int looks = 0;
    std::optional<std::string> answer;
    LauncherCallbacks callbacks;
    callbacks.status_text = "before";
    callbacks.pick_rom = [&]() -> std::optional<std::string> {
        ++picks;
        return std::nullopt;
    };
    callbacks.rom_picked = [&] {
        ++looks;
        return answer;
    };
    init(&callbacks);
    menu_state().key_held[kDown] = true;
    menu_state().pending_action = MenuAction::ChooseRom;
    tick(kStart);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(looks, 1);
    EXPECT_TRUE(menu_state().rom_dialog_up);
    EXPECT_FALSE(menu_state().key_held[kDown]);
    EXPECT_EQ(menu_state().launcher_status, "before");

    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 700;
    click.button.y = 640;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 20;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    const struct {
        const char* name;
        SDL_Event event;
    } presses[] = {
        {"Return", key(SDL_KEYDOWN, SDL_SCANCODE_RETURN)},
        {"Down", key(SDL_KEYDOWN, SDL_SCANCODE_DOWN)},
        {"Escape", key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)},
        {"Backspace", key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE)},
        {"controller A", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A)},
        {"controller Back", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_BACK)},
        {"d-pad down", button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN)},
        {"stick down", axis(SDL_CONTROLLER_AXIS_LEFTY, 1.0f)},
        {"click", click},
        {"motion", motion},
        {"wheel", wheel},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        menu_event_hook(press.event);
        EXPECT_FALSE(menu_state().nav_accept);
        EXPECT_FALSE(menu_state().nav_back);
        EXPECT_EQ(menu_state().nav_count, (std::array<int32_t, 4>{}));
        EXPECT_EQ(menu_state().key_held, (std::array<bool, 4>{}));
        EXPECT_EQ(menu_state().dpad_held, (std::array<bool, 4>{}));
        EXPECT_EQ(menu_state().stick_held, (std::array<bool, 4>{}));
        EXPECT_FALSE(menu_state().mouse_moved);
        EXPECT_EQ(menu_state().screen, MenuScreen::Launcher);
        EXPECT_EQ(menu_state().glyph_style, GlyphStyle::Keyboard);
    }
    // No second dialog while one is up.
    menu_state().pending_action = MenuAction::ChooseRom;
    tick(kStart + kMs);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(looks, 2);
    EXPECT_TRUE(menu_state().rom_dialog_up);

    answer = "That file is not an N64 ROM.";
    tick(kStart + 2 * kMs);
    EXPECT_EQ(looks, 3);
    EXPECT_FALSE(menu_state().rom_dialog_up);
    EXPECT_EQ(menu_state().launcher_status, "That file is not an N64 ROM.");
    tick(kStart + 3 * kMs);
    EXPECT_EQ(looks, 3);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    EXPECT_TRUE(menu_state().nav_accept);

    // A dialog closed from outside (the run quitting) answers "": the launcher takes input.
    menu_state().pending_action = MenuAction::ChooseRom;
    answer = "";
    tick(kStart + 4 * kMs);
    EXPECT_EQ(picks, 2);
    EXPECT_FALSE(menu_state().rom_dialog_up);
    EXPECT_EQ(menu_state().launcher_status, "");
}

TEST_F(MenuLayerTest, AToastKeepsFramesComingUntilItExpires) {
    init();
    set_menu_render_ready_for_tests(true);
    EXPECT_FALSE(menus_visible());
    now = kStart;
    show_toast("State saved", false);
    tick(kStart);
    EXPECT_TRUE(menus_visible());
    const int64_t first = menu_state().last_menu_frame_ns;
    EXPECT_EQ(first, kStart);
    tick(kStart + 5 * kMs);  // within 8 ms of the last frame: none, the toast still shown
    EXPECT_EQ(menu_state().last_menu_frame_ns, first);
    EXPECT_TRUE(menus_visible());
    tick(kStart + 8 * kMs - 1);
    EXPECT_EQ(menu_state().last_menu_frame_ns, first);
    tick(kStart + 8 * kMs);  // 8 ms to the nanosecond
    EXPECT_EQ(menu_state().last_menu_frame_ns, kStart + 8 * kMs);
    tick(kStart + 1999 * kMs);
    EXPECT_TRUE(menus_visible());
    tick(kStart + 2000 * kMs);
    EXPECT_FALSE(menus_visible());
    EXPECT_EQ(menu_state().last_menu_frame_ns, kStart + 1999 * kMs);
    EXPECT_TRUE(toast_visible(kStart + 2000 * kMs - 1)) << "2 s to the nanosecond";

    // An error stays 4 s; a second toast replaces the first and restarts the timer.
    now = kStart + 3000 * kMs;
    show_toast("Save state: disk full", true);
    EXPECT_TRUE(toast_visible(kStart + 6999 * kMs));
    EXPECT_TRUE(toast_visible(kStart + 7000 * kMs - 1));
    EXPECT_FALSE(toast_visible(kStart + 7000 * kMs));
    now = kStart + 6000 * kMs;
    show_toast("State loaded", false);
    EXPECT_FALSE(menu_state().toast_is_error);
    EXPECT_TRUE(toast_visible(kStart + 7999 * kMs));
    EXPECT_TRUE(toast_visible(kStart + 8000 * kMs - 1));
    EXPECT_FALSE(toast_visible(kStart + 8000 * kMs));
}

// The toast at scale 1: a box 14 px from the corner, padded 14 px round the text at 30 px,
// in its colour; the text light, or red for an error. Nothing else is drawn: no window
// decoration of ImGui's own.
TEST_F(MenuLayerTest, TheToastIsABoxWithItsTextInTheCorner) {
    init();
    set_menu_render_ready_for_tests(true);
    constexpr ImU32 kBox = 0xF6221812;
    struct Case {
        const char* text;
        bool error;
        ImU32 colour;
    };
    const Case cases[] = {{"State saved", false, 0xFFF5EEE8}, {"Save state: disk full", true, 0xFF5A64F0}};
    int64_t t = kStart;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        now = t;
        show_toast(c.text, c.error);
        tick(t);
        tick(t + 10 * kMs);  // a second frame, as ImGui adds a window's decorations once it knows its size
        t += 5000 * kMs;
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        // A window that takes no input and no focus, and that keeps no settings.
        const ImGuiWindow* toast = ImGui::FindWindowByName("##toast");
        const ImGuiWindowFlags flags = toast != nullptr ? toast->Flags : 0;
        EXPECT_EQ(flags, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
                             ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus |
                             ImGuiWindowFlags_NoFocusOnAppearing);
        const ImVec2 size = menu_state().font_regular->CalcTextSizeA(30.0f, FLT_MAX, 0.0f, c.text);
        // The window is the box: at (14, 14), the text's size plus 14 px on each side, in the
        // whole pixels ImGui keeps.
        ASSERT_NE(toast, nullptr);
        EXPECT_FLOAT_EQ(toast->Pos.x, 14.0f);
        EXPECT_FLOAT_EQ(toast->Pos.y, 14.0f);
        EXPECT_FLOAT_EQ(toast->Size.x, std::floor(size.x + 28.0f));
        EXPECT_FLOAT_EQ(toast->Size.y, std::floor(size.y + 28.0f));
        // The box and the text are clipped to the whole display only, not to the window's
        // padded inside; and the clip rectangle pushed for them is taken off again, so the
        // window ends with the display's area as ImGui opened it.
        const ImVec4 display(0.0f, 0.0f, 1440.0f, 1080.0f);
        const auto same = [](const ImVec4& a, const ImVec4& b) {
            return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
        };
        int drawn = 0;
        for (const ImDrawCmd& cmd : toast->DrawList->CmdBuffer) {
            if (cmd.ElemCount == 0) continue;
            drawn++;
            EXPECT_TRUE(same(cmd.ClipRect, display))
                << cmd.ClipRect.x << ", " << cmd.ClipRect.y << ", " << cmd.ClipRect.z << ", " << cmd.ClipRect.w;
        }
        EXPECT_GT(drawn, 0);
        const ImRect& clip = toast->ClipRect;
        EXPECT_TRUE(same(ImVec4(clip.Min.x, clip.Min.y, clip.Max.x, clip.Max.y), display))
            << clip.Min.x << ", " << clip.Min.y << ", " << clip.Max.x << ", " << clip.Max.y;
        ImVec2 box_lo(FLT_MAX, FLT_MAX), box_hi(-FLT_MAX, -FLT_MAX), text_lo(FLT_MAX, FLT_MAX);
        ImVec2 text_hi(-FLT_MAX, -FLT_MAX);
        int strange = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; data != nullptr && l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                if (v.col == kBox) {
                    box_lo = ImVec2(std::min(box_lo.x, v.pos.x), std::min(box_lo.y, v.pos.y));
                    box_hi = ImVec2(std::max(box_hi.x, v.pos.x), std::max(box_hi.y, v.pos.y));
                } else if (v.col == c.colour) {
                    text_lo = ImVec2(std::min(text_lo.x, v.pos.x), std::min(text_lo.y, v.pos.y));
                    text_hi = ImVec2(std::max(text_hi.x, v.pos.x), std::max(text_hi.y, v.pos.y));
                } else if (v.col != (kBox & ~IM_COL32_A_MASK)) {
                    strange++;
                }
            }
        }
        ImGui::SetCurrentContext(previous);
        EXPECT_EQ(strange, 0);
        // The opaque part of the box lies half a pixel inside it.
        EXPECT_NEAR(box_lo.x, 14.5f, 0.01f);
        EXPECT_NEAR(box_lo.y, 14.5f, 0.01f);
        EXPECT_NEAR(box_hi.x, 14.0f + size.x + 28.0f - 0.5f, 0.01f);
        EXPECT_NEAR(box_hi.y, 14.0f + size.y + 28.0f - 0.5f, 0.01f);
        // The text from (28, 28), inside its line.
        EXPECT_GE(text_lo.x, 28.0f);
        EXPECT_LT(text_lo.x, 28.0f + 4.0f);
        EXPECT_GE(text_lo.y, 28.0f);
        EXPECT_LE(text_hi.x, 28.0f + size.x + 1.0f);
        EXPECT_LE(text_hi.y, 28.0f + size.y);
    }
}

// Each frame's style is ImGui's dark one with a 14 px scrollbar rounded by 7, every size scaled
// with the display; it is built on the first frame and again when the scale changes.
TEST_F(MenuLayerTest, TheStyleIsBuiltAtTheFirstFrameAndScaledWithTheDisplay) {
    init();
    set_menu_render_ready_for_tests(true);
    struct Case {
        int width, height;
        float scale, scrollbar, rounding, padding;  // ImGui floors the scaled sizes
    };
    const Case cases[] = {
        {1440, 1080, 1.0f, 14.0f, 7.0f, 8.0f},
        {720, 540, 0.5f, 7.0f, 3.0f, 4.0f},
        {2160, 1620, 1.5f, 21.0f, 10.0f, 12.0f},
    };
    int64_t t = kStart;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SDL_SetWindowSize(window, c.width, c.height);
        show_toast("State saved", false);
        tick(t);
        t += 100 * kMs;
        EXPECT_EQ(menu_state().last_menu_frame_ns, t - 100 * kMs) << "a frame was built";
        EXPECT_FLOAT_EQ(menu_state().ui_scale, c.scale);
        std::lock_guard lock(get_menus_mutex());
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
        const ImGuiStyle& style = ImGui::GetStyle();
        EXPECT_FLOAT_EQ(style.ScrollbarSize, c.scrollbar);
        EXPECT_FLOAT_EQ(style.ScrollbarRounding, c.rounding);
        EXPECT_FLOAT_EQ(style.WindowPadding.x, c.padding);
        EXPECT_FLOAT_EQ(style.WindowPadding.y, c.padding);
        EXPECT_FLOAT_EQ(ImGui::GetIO().FontGlobalScale, c.scale * 32.0f / 48.0f);
        ImGui::SetCurrentContext(previous);
    }
}

TEST_F(MenuLayerTest, NoFrameWithoutBackEndOrForAHiddenScreen) {
    init();
    started = true;
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    tick(kStart);
    EXPECT_EQ(menu_state().last_menu_frame_ns, 0);
    set_menu_render_ready_for_tests(true);
    SDL_MinimizeWindow(window);
    SDL_PumpEvents();
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) {
        tick(kStart + 10 * kMs);
        EXPECT_EQ(menu_state().last_menu_frame_ns, 0);
    }
    SDL_RestoreWindow(window);
    SDL_PumpEvents();
    menu_state().nav_accept = true;
    tick(kStart + 20 * kMs);
    EXPECT_EQ(menu_state().last_menu_frame_ns, kStart + 20 * kMs);
    EXPECT_FLOAT_EQ(menu_state().ui_scale, 1.0f);
    EXPECT_FALSE(menu_state().nav_accept);  // requests end with the frame
}

// ---------------------------------------------------------------------------------------
// Binding capture and set_binding

class BindingTest : public MenuLayerTest {
protected:
    void SetUp() override {
        MenuLayerTest::SetUp();
        testing::internal::CaptureStderr();
        load_controls();
        testing::internal::GetCapturedStderr();
        init();
    }

    std::vector<std::string> pad(int input) { return bindings_for_input(controls_json_copy(), true, input); }
    std::vector<std::string> keys(int input) { return bindings_for_input(controls_json_copy(), false, input); }

    void seed_pad(int input, const std::vector<std::string>& names) {
        nlohmann::json document = controls_json_copy();
        document["gamepad"][n64_input_name(input)] = names;
        testing::internal::CaptureStderr();
        set_controls(document);
        testing::internal::GetCapturedStderr();
    }

    void start(int device, int input, int slot) {
        menu_state().capture = BindingCapture{true, input, slot, device, now};
        menu_state().nav_wait_release = false;
    }
};

TEST_F(BindingTest, SetBindingTable) {
    using Names = std::vector<std::string>;
    struct Case {
        Names before;
        int slot;
        const char* name;
        Names after;
    };
    const Case cases[] = {
        {{"a", "x"}, 0, "x", {"x"}},
        {{"a", "x"}, 1, "a", {"x", "a"}},
        {{"a", "x"}, 0, "", {"x"}},
        {{"a", "x"}, 1, "", {"a"}},
        {{"a"}, 1, "x", {"a", "x"}},
        {{"a"}, 1, "", {"a"}},
        {{"a"}, 5, "x", {"a", "x"}},
        {{}, 0, "y", {"y"}},
        {{"a", "x"}, 2, "y", {"a", "x"}},
    };
    constexpr int kInput = 1;  // "B"
    for (const Case& c : cases) {
        seed_pad(kInput, c.before);
        testing::internal::CaptureStderr();
        set_binding(1, kInput, c.slot, c.name);
        // The list is cut to its two slots before it is installed: the controls have
        // nothing to cut and say only where the keyboard is.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] controls: keyboard on port 1, deadzone 15%\n")
            << c.name << " into slot " << c.slot;
        EXPECT_EQ(pad(kInput), c.after) << c.name << " into slot " << c.slot;
    }
    // The file is written at once outside a menu frame.
    const std::string file = test::read_file(controls_path());
    EXPECT_NE(file.find("\"B\": [\"a\",\"x\"]"), std::string::npos) << file;
    // Out-of-range inputs and slots are refused, with room left for a binding: the
    // controls stay as they were, every page and input.
    seed_pad(kInput, {"a"});
    const nlohmann::json kept = controls_json_copy();
    for (const int device : {0, 1}) {
        testing::internal::CaptureStderr();
        set_binding(device, 18, 0, "a");
        set_binding(device, -1, 0, "a");
        set_binding(device, kInput, -1, "y");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing installed again";
        EXPECT_EQ(controls_json_copy(), kept) << device;
    }
    EXPECT_EQ(pad(kInput), (Names{"a"}));
}

TEST_F(BindingTest, KeyboardCaptureRules) {
    const int start_key = 3;  // "Start"
    // Return held while the capture starts: its repeats are ignored; a new press binds it.
    start(0, start_key, 0);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, true));
    EXPECT_TRUE(menu_state().capture.active);
    menu_event_hook(key(SDL_KEYUP, SDL_SCANCODE_RETURN));
    EXPECT_TRUE(menu_state().capture.active);
    EXPECT_FALSE(menu_state().nav_wait_release);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    EXPECT_FALSE(menu_state().capture.active);
    EXPECT_TRUE(menu_state().nav_wait_release);
    EXPECT_EQ(keys(start_key)[0], "Space");

    // Controller input switches the glyphs but stores nothing; B cancels.
    start(0, start_key, 1);
    menu_event_hook(button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A));
    EXPECT_TRUE(menu_state().capture.active);
    EXPECT_EQ(menu_state().glyph_style, GlyphStyle::Xbox);
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_LEFTX, 0.9f));
    EXPECT_TRUE(menu_state().capture.active);
    menu_event_hook(button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B));
    EXPECT_FALSE(menu_state().capture.active);
    EXPECT_EQ(keys(start_key), (std::vector<std::string>{"Space"}));

    // Escape cancels; a mouse click cancels without consuming and without reaching ImGui.
    start(0, start_key, 0);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(menu_state().capture.active);
    EXPECT_EQ(menu_state().screen, MenuScreen::None);
    start(0, start_key, 0);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    menu_event_hook(click);
    EXPECT_FALSE(menu_state().capture.active);
    EXPECT_FALSE(menu_state().nav_wait_release);
    EXPECT_EQ(keys(start_key)[0], "Space");

    // Time-out after 5 s, nothing stored.
    start(0, start_key, 0);
    tick(now + 5000 * kMs);
    EXPECT_TRUE(menu_state().capture.active);
    tick(now + 1);
    EXPECT_FALSE(menu_state().capture.active);
}

TEST_F(BindingTest, ControllerCaptureRules) {
    const int c_left = 8;  // controller bindings "rightx-", "y"
    const int z = 2;
    // B is stored as "b" during a controller capture.
    start(1, z, 0);
    menu_event_hook(button(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B));
    EXPECT_FALSE(menu_state().capture.active);
    EXPECT_EQ(pad(z)[0], "b");

    // A keyboard key other than Escape stores nothing and the capture goes on.
    start(1, c_left, 0);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_K));
    EXPECT_TRUE(menu_state().capture.active);
    EXPECT_EQ(menu_state().glyph_style, GlyphStyle::Keyboard);
    // Small stick movements neither store nor end anything, nor does an axis SDL has no
    // name for.
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_LEFTY, -0.59f));
    EXPECT_TRUE(menu_state().capture.active);
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_MAX, 1.0f));
    EXPECT_TRUE(menu_state().capture.active);
    // The stick up beyond 0.6 stores "lefty-"; navigation then waits for the release.
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_LEFTY, -0.61f));
    EXPECT_FALSE(menu_state().capture.active);
    EXPECT_EQ(pad(c_left), (std::vector<std::string>{"lefty-", "y"}));
    EXPECT_TRUE(menu_state().nav_wait_release);
    started = true;
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_LEFTY, -0.9f));
    tick(now + kMs);
    EXPECT_EQ(menu_state().nav_count[kUp], 0);
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_LEFTY, 0.0f));
    tick(now + kMs);
    EXPECT_FALSE(menu_state().nav_wait_release);
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_LEFTY, -0.9f));
    tick(now + kMs);
    EXPECT_EQ(menu_state().nav_count[kUp], 1);

    // A trigger at 0.5 stores its name; at 0.49 nothing happens.
    start(1, z, 1);
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.49f));
    EXPECT_TRUE(menu_state().capture.active);
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.5f));
    EXPECT_FALSE(menu_state().capture.active);
    EXPECT_EQ(pad(z), (std::vector<std::string>{"b", "righttrigger"}));
    // The left one alike: its name with no direction, at the trigger's 0.5 and not the stick's 0.6.
    start(1, z, 0);
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.49f));
    EXPECT_TRUE(menu_state().capture.active);
    menu_event_hook(axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.5f));
    EXPECT_FALSE(menu_state().capture.active);
    EXPECT_EQ(pad(z), (std::vector<std::string>{"lefttrigger", "righttrigger"}));
}

// A capture that ends consumes what is still held: navigation waits until no direction is
// held, each one alone keeping it waiting, and a hold it counted before does not.
TEST_F(BindingTest, NavigationWaitsUntilEveryDirectionIsReleased) {
    started = true;
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    ASSERT_EQ(menu_state().screen, MenuScreen::Settings);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_UP));
    tick(now + kMs);
    ASSERT_EQ(menu_state().nav_count[kUp], 1);
    start(0, 3, 0);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    ASSERT_TRUE(menu_state().nav_wait_release);
    tick(now + kMs);
    EXPECT_TRUE(menu_state().nav_wait_release) << "up still held";
    menu_event_hook(key(SDL_KEYUP, SDL_SCANCODE_UP));
    tick(now + kMs);
    EXPECT_FALSE(menu_state().nav_wait_release);
    EXPECT_EQ(menu_state().nav_count[kUp], 1);
    menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_UP));
    tick(now + kMs);
    EXPECT_EQ(menu_state().nav_count[kUp], 2);
    menu_event_hook(key(SDL_KEYUP, SDL_SCANCODE_UP));
    tick(now + kMs);

    const SDL_Scancode keys[] = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT};
    for (int d = 0; d < 4; ++d) {
        start(0, 3, 0);
        menu_event_hook(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
        menu_event_hook(key(SDL_KEYDOWN, keys[d]));
        tick(now + kMs);
        EXPECT_TRUE(menu_state().nav_wait_release) << d;
        menu_event_hook(key(SDL_KEYUP, keys[d]));
        tick(now + kMs);
        EXPECT_FALSE(menu_state().nav_wait_release) << d;
    }
    EXPECT_EQ(menu_state().nav_count, (std::array<int32_t, 4>{2, 0, 0, 0})) << "nothing held in a wait counts";
}

// ---------------------------------------------------------------------------------------
// Glyphs and hint lines, read back from the draw lists

class GlyphTest : public MenuLayerTest {
protected:
    void SetUp() override {
        MenuLayerTest::SetUp();
        init();
        lock = std::unique_lock(get_menus_mutex());
        previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(menus_context());
    }

    void TearDown() override {
        if (in_frame) end_frame();
        ImGui::SetCurrentContext(previous);
        lock.unlock();
        MenuLayerTest::TearDown();
    }

    // A frame with one full-display window whose draw list the glyphs go into.
    ImDrawList* begin_frame(ImVec2 mouse = ImVec2(-1, -1), bool mouse_down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1440, 1080);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = mouse_down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("glyphs", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoDecoration);
        in_frame = true;
        return ImGui::GetWindowDrawList();
    }

    void end_frame() {
        ImGui::End();
        ImGui::EndFrame();
        in_frame = false;
    }

    // The bounding box of the vertices from `first` on with colour `colour` (on the display:
    // the hint line measures its glyphs far outside it).
    static bool bounds(const ImDrawList* list, int first, ImU32 colour, ImVec2& min, ImVec2& max) {
        bool any = false;
        for (int i = first; i < list->VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list->VtxBuffer[i];
            if (v.col != colour || v.pos.x < 0 || v.pos.y < 0) continue;
            if (!any) {
                min = max = v.pos;
                any = true;
            }
            min = ImVec2(std::min(min.x, v.pos.x), std::min(min.y, v.pos.y));
            max = ImVec2(std::max(max.x, v.pos.x), std::max(max.y, v.pos.y));
        }
        return any;
    }

    // Whether a character of `font` was drawn from vertex `first` on, in `colour`.
    static bool drew_char(const ImDrawList* list, int first, ImFont* font, char c, ImU32 colour) {
        const ImFontGlyph* glyph = font->FindGlyph(ImWchar(c));
        for (int i = first; i < list->VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list->VtxBuffer[i];
            if (v.col == colour && v.uv.x == glyph->U0 && v.uv.y == glyph->V0) return true;
        }
        return false;
    }

    float text_width(ImFont* font, float size, const char* text) {
        return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text).x;
    }

    std::unique_lock<std::recursive_mutex> lock;
    ImGuiContext* previous = nullptr;
    bool in_frame = false;
};

TEST_F(GlyphTest, KeyCapsAreSquareUnlessTheirTextIsWide) {
    ImDrawList* list = begin_frame();
    menu_state().glyph_style = GlyphStyle::Keyboard;
    ImFont* bold = menu_state().font_bold;
    const float h = 40.0f;
    struct Case {
        MenuGlyph glyph;
        const char* text;
    };
    const Case cases[] = {{MenuGlyph::Accept, "Enter"}, {MenuGlyph::Back, "Esc"},  {MenuGlyph::Clear, "Del"},
                          {MenuGlyph::PreviousTab, "Q"}, {MenuGlyph::NextTab, "E"}, {MenuGlyph::Menu, "Esc"}};
    for (const Case& c : cases) {
        const int first = list->VtxBuffer.Size;
        const float w = draw_button_glyph(list, ImVec2(100, 200), h, c.glyph);
        const float tw = text_width(bold, 0.62f * h, c.text);
        EXPECT_FLOAT_EQ(w, tw > 0.4f * h ? 0.6f * h + tw : h) << c.text;
        ImVec2 min;
        ImVec2 max;
        ASSERT_TRUE(bounds(list, first, 0xFF50423A, min, max)) << c.text;
        // The opaque part lies half a pixel inside (anti-aliased edges).
        EXPECT_NEAR(min.x, 100.5f, 0.01f);
        EXPECT_NEAR(min.y, 200.5f, 0.01f);
        EXPECT_NEAR(max.x, 100.0f + w - 0.5f, 0.01f) << c.text;
        EXPECT_NEAR(max.y, 200.0f + h - 0.5f, 0.01f);
        // Corners rounded by 0.28h: the straight top edge begins that far in from the left.
        float top_edge = 1e9f;
        for (int i = first; i < list->VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list->VtxBuffer[i];
            if (v.col == 0xFF50423A && std::fabs(v.pos.y - min.y) < 0.01f) top_edge = std::min(top_edge, v.pos.x);
        }
        EXPECT_NEAR(top_edge, 100.0f + 0.28f * h, 0.3f) << c.text;
        EXPECT_TRUE(drew_char(list, first, bold, c.text[0], 0xFFF5EEE8)) << c.text;
        // The text is centred in the cap: it covers what a model of it drawn in bold at
        // 0.62h from position + ((w - tw) / 2, (h - th) / 2) covers.
        const ImVec2 t = bold->CalcTextSizeA(0.62f * h, FLT_MAX, 0.0f, c.text);
        const int model = list->VtxBuffer.Size;
        list->AddText(bold, 0.62f * h, ImVec2(100.0f + (w - t.x) / 2, 200.0f + (h - t.y) / 2), 0xFF010203, c.text);
        ImVec2 model_min;
        ImVec2 model_max;
        ASSERT_TRUE(bounds(list, first, 0xFFF5EEE8, min, max)) << c.text;
        ASSERT_TRUE(bounds(list, model, 0xFF010203, model_min, model_max)) << c.text;
        EXPECT_NEAR(min.x, model_min.x, 0.01f) << c.text;
        EXPECT_NEAR(min.y, model_min.y, 0.01f) << c.text;
        EXPECT_NEAR(max.x, model_max.x, 0.01f) << c.text;
        EXPECT_NEAR(max.y, model_max.y, 0.01f) << c.text;
    }
    // "Enter" is wide; Nintendo's "-" gives a square cap.
    EXPECT_GT(draw_button_glyph(list, ImVec2(0, 0), h, MenuGlyph::Accept), h);
    menu_state().glyph_style = GlyphStyle::Nintendo;
    EXPECT_FLOAT_EQ(draw_button_glyph(list, ImVec2(0, 0), h, MenuGlyph::Menu), h);
}

TEST_F(GlyphTest, ControllerStylesDrawTheirButtons) {
    ImDrawList* list = begin_frame();
    ImFont* bold = menu_state().font_bold;
    const float h = 50.0f;
    struct Case {
        GlyphStyle style;
        MenuGlyph glyph;
        ImU32 disc;
        char letter;  // 0: a shape
        ImU32 shape;
        char kind;  // the shape: 'x' a cross, 'o' a circle, 's' a square
    };
    const Case cases[] = {
        {GlyphStyle::Xbox, MenuGlyph::Accept, 0xFF4AC26C, 'A', 0},
        {GlyphStyle::Xbox, MenuGlyph::Back, 0xFF3F47E0, 'B', 0},
        {GlyphStyle::Xbox, MenuGlyph::Clear, 0xFFE08B3D, 'X', 0},
        {GlyphStyle::Nintendo, MenuGlyph::Accept, 0xFF524A46, 'B', 0},
        {GlyphStyle::Nintendo, MenuGlyph::Back, 0xFF524A46, 'A', 0},
        {GlyphStyle::Nintendo, MenuGlyph::Clear, 0xFF524A46, 'Y', 0},
        {GlyphStyle::PlayStation, MenuGlyph::Accept, 0xFF342C28, 0, 0xFFE8B27C, 'x'},
        {GlyphStyle::PlayStation, MenuGlyph::Back, 0xFF342C28, 0, 0xFF6666FF, 'o'},
        {GlyphStyle::PlayStation, MenuGlyph::Clear, 0xFF342C28, 0, 0xFFC49FE7, 's'},
    };
    for (const Case& c : cases) {
        menu_state().glyph_style = c.style;
        const int first = list->VtxBuffer.Size;
        EXPECT_FLOAT_EQ(draw_button_glyph(list, ImVec2(300, 300), h, c.glyph), h);
        ImVec2 min;
        ImVec2 max;
        ASSERT_TRUE(bounds(list, first, c.disc, min, max));
        // The disc's centre and radius.
        EXPECT_NEAR((min.x + max.x) / 2, 325.0f, 0.6f);
        EXPECT_NEAR((min.y + max.y) / 2, 325.0f, 0.6f);
        EXPECT_NEAR(max.x - min.x, h, 1.5f);
        if (c.letter != 0) {
            EXPECT_TRUE(drew_char(list, first, bold, c.letter, 0xFFFFFFFF)) << c.letter;
            // The letter, at 0.66h, is centred on the disc: it covers what a model of it
            // drawn there covers.
            const char text[2] = {c.letter, 0};
            const ImVec2 t = bold->CalcTextSizeA(0.66f * h, FLT_MAX, 0.0f, text);
            const int model = list->VtxBuffer.Size;
            list->AddText(bold, 0.66f * h, ImVec2(325.0f - t.x / 2, 325.0f - t.y / 2), 0xFF010203, text);
            ImVec2 model_min;
            ImVec2 model_max;
            ASSERT_TRUE(bounds(list, first, 0xFFFFFFFF, min, max));
            ASSERT_TRUE(bounds(list, model, 0xFF010203, model_min, model_max));
            EXPECT_NEAR(min.x, model_min.x, 0.01f) << c.letter;
            EXPECT_NEAR(min.y, model_min.y, 0.01f) << c.letter;
            EXPECT_NEAR(max.x, model_max.x, 0.01f) << c.letter;
            EXPECT_NEAR(max.y, model_max.y, 0.01f) << c.letter;
        } else {
            ASSERT_TRUE(bounds(list, first, c.shape, min, max));
            // The shapes reach r = 0.24h from the centre, plus half the line.
            const float t = std::max(0.09f * h, 1.5f);
            EXPECT_NEAR(max.x - 325.0f, 0.24f * h + t / 2, 1.5f);
            // The opaque edge of each line, about the centre (ImGui strokes half a pixel in):
            // a cross's edges run across its two diagonals' ends, a square's corners lie on
            // the diagonals, a circle's edges keep to its radius.
            const float r = 0.24f * h;
            int seen = 0;
            int falls = 0;  // the stroke from top-left to bottom-right
            int rises = 0;  // the one from bottom-left to top-right
            for (int i = first; i < list->VtxBuffer.Size; ++i) {
                const ImDrawVert& v = list->VtxBuffer[i];
                if (v.col != c.shape) continue;
                seen++;
                const float dx = v.pos.x - 325.0f;
                const float dy = v.pos.y - 325.0f;
                if (c.kind == 'x') {
                    const bool falling = std::fabs(std::fabs(dx + dy - 1.0f) - 2 * r) < 0.05f;
                    const bool rising = std::fabs(std::fabs(dx - dy) - 2 * r) < 0.05f;
                    EXPECT_TRUE(falling || rising) << dx << ", " << dy;
                    // The ends of each stroke: near its own diagonal, far from the centre.
                    falls += std::fabs(dx - dy) < t + 1 && std::fabs(dx + dy) > r ? 1 : 0;
                    rises += std::fabs(dx + dy) < t + 1 && std::fabs(dx - dy) > r ? 1 : 0;
                } else if (c.kind == 's') {
                    EXPECT_NEAR(std::fabs(dx), std::fabs(dy), 0.05f);
                } else {
                    EXPECT_NEAR(std::hypot(dx, dy), r, t / 2 + 1.0f) << dx << ", " << dy;
                }
            }
            EXPECT_GE(seen, c.kind == 'o' ? 24 : 4);
            if (c.kind == 'x') {  // both strokes of the cross
                EXPECT_GE(falls, 4);
                EXPECT_GE(rises, 4);
            }
        }
    }

    // Shoulder caps per style; the tab hint shows both.
    struct Shoulder {
        GlyphStyle style;
        const char* previous;
        const char* next;
        const char* menu;
    };
    const Shoulder shoulders[] = {{GlyphStyle::Xbox, "LB", "RB", "View"},
                                  {GlyphStyle::PlayStation, "L1", "R1", "Share"},
                                  {GlyphStyle::Nintendo, "L", "R", "-"}};
    for (const Shoulder& s : shoulders) {
        menu_state().glyph_style = s.style;
        auto cap = [&](const char* text) { return std::max(0.6f * h + text_width(bold, 0.62f * h, text), h); };
        int first = list->VtxBuffer.Size;
        EXPECT_FLOAT_EQ(draw_button_glyph(list, ImVec2(0, 0), h, MenuGlyph::PreviousTab), cap(s.previous));
        EXPECT_TRUE(drew_char(list, first, bold, s.previous[0], 0xFFF5EEE8));
        first = list->VtxBuffer.Size;
        EXPECT_FLOAT_EQ(draw_button_glyph(list, ImVec2(0, 0), h, MenuGlyph::NextTab), cap(s.next));
        EXPECT_TRUE(drew_char(list, first, bold, s.next[0], 0xFFF5EEE8));
        first = list->VtxBuffer.Size;
        EXPECT_FLOAT_EQ(draw_button_glyph(list, ImVec2(0, 0), h, MenuGlyph::Menu), cap(s.menu));
        EXPECT_TRUE(drew_char(list, first, bold, s.menu[0], 0xFFF5EEE8));
    }
}

TEST_F(GlyphTest, HintLinesEndAtTheRightEdge) {
    menu_state().glyph_style = GlyphStyle::Keyboard;
    ImDrawList* list = begin_frame();
    const float h = 40.0f;
    const float right = 1400.0f;
    // Nothing to draw: -1 and no vertices.
    const int before = list->VtxBuffer.Size;
    EXPECT_EQ(draw_hint_line(1000, h, {}, right), -1);
    EXPECT_EQ(list->VtxBuffer.Size, before);

    // One hint: its button ends exactly at the edge, and its glyph starts where the model
    // of glyph + gap + label says.
    EXPECT_EQ(draw_hint_line(1000, h, {{MenuGlyph::Back, "Back"}}, right), -1);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectMax().x, right);
    const float label = text_width(menu_state().font_regular, 0.7f * h, "Back");
    const float glyph = std::max(0.6f * h + text_width(menu_state().font_bold, 0.62f * h, "Esc"), h);
    EXPECT_NEAR(ImGui::GetItemRectMin().x, right - (glyph + 0.35f * h + label), 0.01f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().y, 1000.0f);
    EXPECT_FLOAT_EQ(ImGui::GetItemRectMax().y, 1000.0f + h);

    // The tabs hint shows the Q and E caps, 0.15h apart.
    const int first = list->VtxBuffer.Size;
    draw_hint_line(900, h, {{MenuGlyph::PreviousTab, "Tabs"}}, right);
    ImVec2 min;
    ImVec2 max;
    ASSERT_TRUE(bounds(list, first, 0xFF50423A, min, max));
    auto cap = [&](const char* text) {
        return std::max(0.6f * h + text_width(menu_state().font_bold, 0.62f * h, text), h);
    };
    EXPECT_NEAR(max.x - min.x, cap("Q") + 0.15f * h + cap("E") - 1.0f, 0.01f);
    // Both caps count in the line's width: it still ends at the edge.
    EXPECT_FLOAT_EQ(ImGui::GetItemRectMax().x, right);
    const float tabs = text_width(menu_state().font_regular, 0.7f * h, "Tabs");
    EXPECT_NEAR(ImGui::GetItemRectMin().x, right - (cap("Q") + 0.15f * h + cap("E") + 0.35f * h + tabs), 0.01f);
    EXPECT_TRUE(drew_char(list, first, menu_state().font_bold, 'Q', 0xFFF5EEE8));
    EXPECT_TRUE(drew_char(list, first, menu_state().font_bold, 'E', 0xFFF5EEE8));
    EXPECT_TRUE(drew_char(list, first, menu_state().font_regular, 'T', 0xFFA8968A));
}

TEST_F(GlyphTest, ClicksSelectTheHintUnderTheMouse) {
    menu_state().glyph_style = GlyphStyle::Keyboard;
    const float h = 40.0f;
    const float right = 1400.0f;
    const std::vector<MenuHint> hints = {{MenuGlyph::Accept, "Select"}, {MenuGlyph::Back, "Back"}};
    // Where the second hint starts, and the gap before it.
    const float back_label = text_width(menu_state().font_regular, 0.7f * h, "Back");
    const float esc = std::max(0.6f * h + text_width(menu_state().font_bold, 0.62f * h, "Esc"), h);
    const float second = right - (esc + 0.35f * h + back_label);
    struct Case {
        float x;
        int expected;
    };
    begin_frame();  // the window exists from the second frame on
    end_frame();
    const Case cases[] = {{second + 2, 1},            // on the second glyph
                          {right - 2, 1},             // on its label's end
                          {second - 0.5f * h, -1},    // in the gap between the hints
                          {second - 1.1f * h - 2, 0},  // on the first label's end
                          {right + 5, -1}};
    for (const Case& c : cases) {
        const ImVec2 mouse(c.x, 1000 + h / 2);
        begin_frame(mouse, true);
        draw_hint_line(1000, h, hints, right);
        end_frame();
        begin_frame(mouse, false);
        EXPECT_EQ(draw_hint_line(1000, h, hints, right), c.expected) << c.x;
        end_frame();
    }
}

}  // namespace
}  // namespace bmk::menus
