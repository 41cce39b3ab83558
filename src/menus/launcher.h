#pragma once
// The launcher: the first screen of an interactive run, over an opaque gradient: the
// title, the product line, whether a ROM is stored, the last ROM choice's messages, and
// four rows (start the game, choose the ROM, the settings, quit). The rows queue their
// actions for the menu driver; the settings row switches screens at once.
#include <cstdint>

namespace bmk::menus {

// The highlighted row (-1 before the first frame); kept across visits.
// Only the tests call this: to read and set the highlighted row.
int32_t& launcher_selection();

}  // namespace bmk::menus
