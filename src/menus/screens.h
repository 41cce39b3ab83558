#pragma once
// The two menu screens, drawn inside the menu frame with the menus' lock held.
namespace bmk::menus {

void draw_launcher();
void draw_settings();

}  // namespace bmk::menus
