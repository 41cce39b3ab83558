#pragma once
// Button pictures of the menus: key caps of the keyboard style, face buttons and shoulder
// caps of the Xbox, PlayStation and Nintendo styles, and right-aligned lines of
// glyph-plus-label hints that can be clicked. Drawn inside the menu frame (main thread).
#include <cstdint>
#include <vector>

#include <imgui.h>

namespace bmk::menus {

enum class MenuGlyph : int32_t { Accept = 0, Back = 1, Clear = 2, PreviousTab = 3, NextTab = 4, Menu = 5 };

struct MenuHint {
    MenuGlyph glyph = MenuGlyph::Accept;
    const char* label = "";
};

// Draws the action's glyph in the current glyph style with its top-left corner at `pos`,
// `h` pixels tall; answers its width.
float draw_button_glyph(ImDrawList* list, ImVec2 pos, float h, MenuGlyph glyph);
// A circular face button (index 0 accept, 1 back, 2 clear) of diameter `h`; answers `h`.
float draw_face_button(ImDrawList* list, ImVec2 pos, float h, int32_t index);
// Hints in the band from `y` to `y + h` of the current window, the last label ending at
// `right_x`; answers the index of the hint clicked this frame, or -1.
int32_t draw_hint_line(float y, float h, const std::vector<MenuHint>& hints, float right_x);

}  // namespace bmk::menus
