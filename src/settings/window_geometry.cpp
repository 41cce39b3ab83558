/*
 * Holds one mutex-guarded record of the window's placement for the whole run. The record is seeded
 * from the window section, kept current by window events and written back through save_section.
 * Window creation gets an adjusted copy, so fitting to a display leaves the record itself
 * unchanged. Seeding has to come first, or the copy carries the struct's defaults.
 */
#include "settings/window_geometry.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "settings/settings.h"

namespace bmk::config {

namespace {
std::mutex window_geometry_mutex;
WindowGeometry window_geometry;

// The same range the seeding reads sizes with, so a written size is valid at the next start: 200
// becomes 320, 20000 becomes 16384.
int32_t clamp_size(int32_t v) { return v < 320 ? 320 : (v > 16384 ? 16384 : v); }
}  // namespace

void seed_window_geometry() {
    std::lock_guard lock(window_geometry_mutex);
    Config& w = window_section();
    window_geometry.has_position = get_bool_option(w, "has_position");
    window_geometry.x = static_cast<int32_t>(get_number_option(w, "x", -16384, 16384));
    window_geometry.y = static_cast<int32_t>(get_number_option(w, "y", -16384, 16384));
    window_geometry.width = static_cast<int32_t>(get_number_option(w, "width", 320, 16384));
    window_geometry.height = static_cast<int32_t>(get_number_option(w, "height", 320, 16384));
    window_geometry.maximized = get_bool_option(w, "maximized");
}

WindowGeometry saved_window_geometry() {
    std::lock_guard lock(window_geometry_mutex);
    WindowGeometry copy = window_geometry;
    // The display the window opens on: the one holding the saved point, else the first (a
    // centred window opens there).
    int display = copy.has_position ? -1 : 0;
    if (copy.has_position) {
        // The probe is the middle of the top edge, 8 pixels down. With x = 1800 and width = 1280
        // it lies at 2440, so a lone 1920-wide display at 0 fails the test although 120 columns
        // would show.
        const int px = copy.x + copy.width / 2;
        const int py = copy.y + 8;
        const int displays = SDL_GetNumVideoDisplays();
        for (int i = 0; i < displays && display < 0; ++i) {
            SDL_Rect area;
            if (SDL_GetDisplayUsableBounds(i, &area) != 0) continue;
            if (area.x <= px && px < area.x + area.w && area.y <= py && py < area.y + area.h) display = i;
        }
        if (display < 0) {
            std::fprintf(stderr, "[bmk] config: saved window position (%d, %d) is off-screen, centring\n", copy.x,
                         copy.y);
            copy.has_position = false;
            display = 0;
        }
    }
    // The size is fitted to that display's usable area: a stored size far beyond the screen
    // (16384 x 16384 on a 640 x 480 screen) made a window and swap chain of gigabytes that no
    // screen shows, and under a memory limit no picture at all.
    SDL_Rect area;
    // Each side is cut on its own, so the proportions can change: 1280 x 960 on a 1024 x 1200 area
    // gives 1024 x 960. If SDL reports no bounds, the size stays as saved.
    if (SDL_GetDisplayUsableBounds(display, &area) == 0 && area.w > 0 && area.h > 0 &&
        (copy.width > area.w || copy.height > area.h)) {
        std::fprintf(stderr,
                     "[bmk] config: saved window size %d x %d is larger than the screen, fitting it to %d x %d\n",
                     copy.width, copy.height, std::min(copy.width, area.w), std::min(copy.height, area.h));
        copy.width = std::min(copy.width, area.w);
        copy.height = std::min(copy.height, area.h);
    }
    return copy;
}

void track_window_geometry(SDL_Window* window) {
    if (!window || fullscreen_active.load()) return;
    const Uint32 flags = SDL_GetWindowFlags(window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_MINIMIZED)) return;
    std::lock_guard lock(window_geometry_mutex);
    window_geometry.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    // While maximized, only the flag changes; position and size keep their last normal values,
    // which un-maximizing can return to.
    if (!window_geometry.maximized) {
        SDL_GetWindowPosition(window, &window_geometry.x, &window_geometry.y);
        SDL_GetWindowSize(window, &window_geometry.width, &window_geometry.height);
        window_geometry.has_position = true;
    }
}

void save_window_config() {
    WindowGeometry copy;
    {
        // The lock covers just the copy, so window events never wait for the file write.
        std::lock_guard lock(window_geometry_mutex);
        copy = window_geometry;
    }
    Config& w = window_section();
    // Starting from the section's current document keeps its other keys.
    nlohmann::json doc = w.get_json_config();
    doc["has_position"] = copy.has_position;
    doc["x"] = copy.x;
    doc["y"] = copy.y;
    doc["width"] = clamp_size(copy.width);
    doc["height"] = clamp_size(copy.height);
    doc["maximized"] = copy.maximized;
    save_section(w, doc);
}

void toggle_fullscreen() {
    const uint32_t current = get_graphics_enum_option("window_mode");
    // Every mode but 1 goes to 1, so a 2 also becomes 1; only 1 goes to 0.
    const uint32_t next = current != 1 ? 1u : 0u;
    set_config_value(Section::Graphics, "window_mode", ConfigValue{next});
}

WindowGeometry current_window_geometry() {
    std::lock_guard lock(window_geometry_mutex);
    return window_geometry;
}

void reset_window_geometry_for_tests() {
    std::lock_guard lock(window_geometry_mutex);
    window_geometry = WindowGeometry{};
}

}  // namespace bmk::config
