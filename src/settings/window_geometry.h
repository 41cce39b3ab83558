#pragma once
// The main window's saved placement ("window.json") and the full-screen toggle.
#include <cstdint>

struct SDL_Window;

namespace bmk::config {

struct WindowGeometry {
    bool has_position = false;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 1280;
    int32_t height = 960;
    bool maximized = false;
};

// Start-up read from the window section (called by register_options).
void seed_window_geometry();
// A copy for window creation; a position no display shows is dropped from the copy, and a
// size larger than the usable area of the display the window opens on is fitted to it.
WindowGeometry saved_window_geometry();
// Keeps the last normal placement current; called for every window event.
void track_window_geometry(SDL_Window* window);
// Writes window.json with the tracked placement (once, at exit).
void save_window_config();
// Flips the graphics option window_mode between Windowed and Fullscreen.
void toggle_fullscreen();

// The tracked record as it is (tests).
// Only the tests call this: to read back the tracked geometry.
WindowGeometry current_window_geometry();
void reset_window_geometry_for_tests();

}  // namespace bmk::config
