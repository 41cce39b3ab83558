#pragma once
// Binding capture and the toast. A capture records the next key, controller button, stick
// direction or trigger into one slot of one N64 input (keyboard or controller bindings) and
// stores it in the bindings file at once; the toast is a short notice in the window's
// top-left corner (2 s, 4 s for an error), drawn over the game and over any menu.
#include <SDL.h>

#include <cstdint>
#include <string>

namespace bmk::menus {

// Capture rules for one event while a capture is active (the event hook's job).
void capture_event(const SDL_Event& event);
// Ends the running capture without storing anything when it is older than 5 s.
void check_capture_time_out(int64_t now_ns);

// Writes one slot of an input's bindings (device 0 keyboard, 1 controllers); an empty
// name clears it. A name is never bound twice to one input on one device.
void set_binding(int32_t device, int32_t input, int32_t slot, const std::string& name);

void show_toast(const std::string& text, bool is_error);
bool toast_visible(int64_t now_ns);
// Inside the menu frame, while the toast is visible.
void draw_toast();

}  // namespace bmk::menus
