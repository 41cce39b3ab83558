#pragma once
// The menu layer: the launcher and the settings screen drawn with Dear ImGui over the
// game's picture. The main thread sets it up with the window, hands it every SDL event
// (which it turns into navigation requests) and drives it once per tick: queued actions,
// pause and resume, held directions repeating, the interface scale and at most one ImGui
// frame every 8 ms. The present thread draws the last built frame (render_hooks.h).
//
// All of the state below is main-thread state, except `menus_visible` (atomic) and the
// ImGui context, which every user takes `get_menus_mutex` for.
#include <SDL.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

struct ImFont;
struct ImGuiContext;

namespace bmk::menus {

enum class MenuScreen : int32_t { None = 0, Launcher = 1, Settings = 2 };
enum class MenuAction : int32_t { None = 0, ChooseRom = 1, StartGame = 2, Quit = 3 };
enum MenuDirection : int32_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };
enum class GlyphStyle : int32_t { Keyboard = 0, Xbox = 1, PlayStation = 2, Nintendo = 3 };

// What only the shell can do for the launcher. Empty callables are skipped.
struct LauncherCallbacks {
    std::function<bool()> rom_ready;
    // The ROM's file dialog, which stays up beside the window: pick_rom puts it up (nothing
    // once it is up, else the text to show at once), and rom_picked, looked at each tick
    // while it is up, gives the text to show once the user has answered. The launcher takes
    // no input meanwhile.
    std::function<std::optional<std::string>()> pick_rom;
    std::function<std::optional<std::string>()> rom_picked;
    std::function<void()> launch_game;
    std::string status_text;
};

// A running capture of one binding slot (binding_capture.h).
struct BindingCapture {
    bool active = false;
    int32_t input = 0;
    int32_t slot = 0;
    int32_t device = 0;  // 0 keyboard, 1 controllers
    int64_t started_ns = 0;
};

struct MenuState {
    bool initialised = false;
    SDL_Window* window = nullptr;
    MenuScreen screen = MenuScreen::None;
    MenuAction pending_action = MenuAction::None;
    MenuScreen settings_return_screen = MenuScreen::None;
    int32_t binding_device_page = 0;  // 0 keyboard, 1 controllers
    bool scroll_to_selection = false;
    GlyphStyle glyph_style = GlyphStyle::Keyboard;

    // Requests since the last drawn frame.
    std::array<int32_t, 4> nav_count = {};  // by MenuDirection
    bool nav_accept = false;
    bool nav_back = false;
    bool nav_clear = false;
    bool nav_previous_tab = false;
    bool nav_next_tab = false;
    bool mouse_moved = false;

    std::array<bool, 4> key_held = {};
    std::array<bool, 4> dpad_held = {};
    std::array<bool, 4> stick_held = {};
    std::array<bool, 4> nav_held_before = {};
    std::array<int64_t, 4> nav_next_repeat_ns = {};
    std::array<int32_t, 4> nav_repeats = {};  // auto-repeat steps of the current hold
    bool nav_wait_release = false;

    bool window_unfocused = false;
    bool game_paused = false;
    int32_t last_mouse_x = INT32_MIN;
    int32_t last_mouse_y = INT32_MIN;
    float ui_scale = 1.0f;
    bool style_built = false;
    int64_t last_menu_frame_ns = 0;
    ImFont* font_regular = nullptr;
    ImFont* font_bold = nullptr;
    ImFont* font_black = nullptr;
    std::string launcher_status;
    LauncherCallbacks callbacks;
    bool rom_dialog_up = false;

    BindingCapture capture;
    std::string toast_text;
    bool toast_is_error = false;
    int64_t toast_expiry_ns = 0;
};

// The layer's state (main thread).
MenuState& menu_state();

// What the layer uses of the rest of the program; tests replace it.
struct MenuEnvironment {
    std::function<int64_t()> now_ns;
    std::function<bool()> is_game_started;
    std::function<void()> quit_game;
    std::function<void(bool)> set_game_paused;
    std::function<void(bool)> set_menu_open_for_input;
    std::function<bool()> pause_when_unfocused_enabled;
};
MenuEnvironment default_menu_environment();
// Only the tests call this: to drive the menus without a window.
void set_menu_environment(MenuEnvironment environment);
const MenuEnvironment& menu_environment();
int64_t menu_now_ns();

// Where the menu fonts are looked for (DejaVu Sans and Sans Bold).
// Only the tests call this: with fonts of their own.
void set_menu_fonts_folder(const std::string& folder);

// Set-up with the window; `callbacks` null: no launcher (a run of a fixed frame count).
// False, with `error` set ("the font <path> cannot be opened (<reason>)"), when a menu
// font that is there cannot be read; the menus are then not set up.
bool init_menus(SDL_Window* window, const LauncherCallbacks* callbacks, std::string* error = nullptr);
// Never swallows an event.
void menu_event_hook(const SDL_Event& event);
void drive_menus();
// A menu screen or a toast is shown; any thread.
bool menus_visible();
// Guards the ImGui context (the process-wide ImGui lock).
std::recursive_mutex& get_menus_mutex();
// The menus' own ImGui context (null before init_menus).
ImGuiContext* menus_context();

// The renderer's menu back end is running, as the render hooks report it: menu frames are
// built only then. Any thread.
bool menu_render_ready();
void set_menu_render_ready(bool ready);

// The glyph style of an open controller (Xbox for anything unknown).
GlyphStyle controller_glyph_style(SDL_JoystickID instance_id);
// The interface scale of a display size.
float menu_scale_for(float width, float height);

// Files are never written while the menus' lock is held (the present thread waits on it):
// inside a menu frame the write is kept and run by drive_menus after it unlocks, in the
// same tick; elsewhere it runs at once.
void write_menu_file(std::function<void()> write);

// Drops the ImGui context and every piece of state (tests).
void reset_menus_for_tests();

}  // namespace bmk::menus
