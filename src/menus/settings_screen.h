#pragma once
// The settings screen: a centred window with five tabs, each a list of rows (rows.h) that
// the keyboard, a controller or the mouse walks and changes, with the selected row's help
// line and a line of button hints. Drawn inside the menu frame with the menus' lock held.
#include <array>
#include <cstdint>
#include <string>

#include "menus/menu_layer.h"

namespace bmk::menus {

struct SettingsScreenState {
    int32_t tab = 0;
    std::array<int32_t, 5> selection = {-1, -1, -1, -1, -1};
    int32_t binding_slot_cursor = 0;
};

// Only the tests call this: to read and set the screen's state.
SettingsScreenState& settings_screen_state();

// How a stored controller binding name is shown in the given glyph style (the name itself
// when the table has none).
std::string controller_button_display_name(const std::string& stored, GlyphStyle style);

}  // namespace bmk::menus
