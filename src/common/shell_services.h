#pragma once
// What the shell's window, audio and input code needs from its neighbours: the runtime's
// game status, the settings and menus, save states, step scripts, diagnostics and the
// OS layer's VI registers. The program entry installs the real functions before the
// runtime starts; until then (and in tests) each slot holds a harmless default.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "settings/window_geometry.h"

union SDL_Event;
struct SDL_Window;

namespace bmk {

// Saved window placement (the settings' record).
using WindowGeometry = config::WindowGeometry;

// The sound section's volume (percent, 0-100) and mute-when-unfocused flag.
struct VolumeSettings {
    int32_t volume_percent = 100;
    bool mute_when_unfocused = false;
};

// Save only when the RAM word at `address` holds `value` (address 0: always).
struct SaveCondition {
    uint32_t address = 0;
    uint32_t width = 32;
    uint32_t value = 0;
};

// What became of a save-state request, as its notice in the window says it (the message
// says it whole, paths and all, for the log).
enum class SaveStateOutcome : uint8_t {
    Failed,       // not made, for a reason of no kind below
    Made,         // saved or loaded
    Busy,         // another request was pending
    NoFile,       // the state to load is not there
    Unusable,     // the state can't be read, or is not one this game can load
    NoSafePoint,  // the game came to no point to save or load at in time
    ModCode,      // mods with code are loaded
    NotWritten,   // the file could not be written
};

// The outcome of the last save-state request; `counter` grows with every result.
struct SaveStateResult {
    uint64_t counter = 0;
    bool ok = false;  // `outcome` is Made
    bool was_load = false;
    bool quiet = false;
    std::string message;
    SaveStateOutcome outcome = SaveStateOutcome::Failed;
};

// The VI registers of the last presented screen, as the statistics print them.
struct PresentedViRegisters {
    uint32_t origin = 0;
    uint32_t width = 0;
    uint32_t status = 0;
    uint32_t h_start = 0;
    uint32_t v_start = 0;
    uint32_t x_scale = 0;
    uint32_t y_scale = 0;
};

struct ShellServices {
    // Runtime: game status and quitting.
    std::function<bool()> is_game_started = [] { return false; };
    std::function<void()> quit_game = [] {};
    // Ends the process at once with `status` (output flushed, pending mod settings written),
    // without the runtime's orderly stop; on the main thread.
    std::function<void(int status)> end_process = [](int) {};

    // Settings and menus.
    std::function<WindowGeometry()> saved_window_geometry = [] { return WindowGeometry{}; };
    std::function<bool()> window_mode_is_fullscreen = [] { return false; };
    std::function<void(SDL_Window*)> track_window_geometry = [](SDL_Window*) {};
    std::function<void()> toggle_fullscreen = [] {};
    // The window and whether the launcher gets its callbacks (not in unattended runs).
    std::function<void(SDL_Window*, bool with_launcher)> init_menus = [](SDL_Window*, bool) {};
    std::function<void(const SDL_Event&)> menu_event_hook = [](const SDL_Event&) {};
    std::function<void()> drive_menus = [] {};
    // Whether a menu is on screen (the renderer then shows the last game frame under it).
    std::function<bool()> menus_visible = [] { return false; };
    // The cheats' view of RDRAM, given when the renderer context is created.
    std::function<void(uint8_t*)> set_cheats_rdram = [](uint8_t*) {};
    std::function<void(const std::string& text, bool error)> show_toast = [](const std::string&, bool) {};
    std::function<VolumeSettings()> get_volume_settings = [] { return VolumeSettings{}; };
    std::function<bool(int port)> controller_pak_enabled = [](int) { return false; };
    // Port 0's cheat bytes; called under the input mutex.
    std::function<void()> apply_unlock_cheats = [] {};

    // Save states.
    std::function<std::filesystem::path()> quicksave_path = [] { return std::filesystem::path("quicksave.bmkstate"); };
    // True when the save was queued (false: refused, with a line and a failed result).
    std::function<bool(const std::filesystem::path&, const SaveCondition&, bool quiet)> request_save_state =
        [](const std::filesystem::path&, const SaveCondition&, bool) { return false; };
    std::function<bool(const std::filesystem::path&)> request_load_state = [](const std::filesystem::path&) {
        return false;
    };
    std::function<bool()> save_state_busy = [] { return false; };
    // The game is paused (by the settings over it): a request waits until it resumes.
    std::function<bool()> game_paused = [] { return false; };
    // Lets the paused game run (a quit resumes it for a save or load still waiting).
    std::function<void()> resume_game = [] {};
    // The save or load still waiting whose result no caller takes: "save to PATH" or
    // "load from PATH"; empty when none.
    std::function<std::string()> untaken_request_pending = [] { return std::string(); };
    std::function<SaveStateResult()> save_state_last_result = [] { return SaveStateResult{}; };

    // Step scripts.
    std::function<bool()> steps_loaded = [] { return false; };
    std::function<bool()> steps_finished = [] { return false; };
    std::function<int()> steps_exit_code = [] { return 0; };
    std::function<void(int port, uint16_t& buttons, float& x, float& y)> apply_step_input =
        [](int, uint16_t&, float&, float&) {};

    // Diagnostics.
    std::function<void(std::FILE*)> dump_trace_ring = [](std::FILE*) {};
    std::function<void()> init_capture_schedule = [] {};
    std::function<void(bool)> set_render_only_near_captures = [](bool) {};
    std::function<void(SDL_Window*)> capture_window = [](SDL_Window*) {};
    std::function<bool()> capture_pending = [] { return false; };

    // OS layer and game hooks.
    std::function<PresentedViRegisters()> get_vi_regs = [] { return PresentedViRegisters{}; };
    std::function<uint32_t()> fpu_sticky_flags = [] { return 0u; };
};

// Installed once by the program entry before the runtime starts (and by tests).
void set_shell_services(ShellServices services);
const ShellServices& shell_services();
void reset_shell_services_for_tests();

}  // namespace bmk
