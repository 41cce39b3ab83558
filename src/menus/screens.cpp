#include "menus/screens.h"

#include "menus/menu_layer.h"

namespace bmk::menus {

// The settings screen has no tabs yet; going back still closes it.
void draw_settings() {
    MenuState& state = menu_state();
    if (state.nav_back) state.screen = state.settings_return_screen;
}

}  // namespace bmk::menus
