#pragma once
// The kept-register check over the game's routines: the calls to the routines of the areas
// that keep the console's standard convention (boot, main loop, drawing, sprites, camera,
// front end) must give the caller back s0-s7, gp, sp and fp. The fight, the computer
// opponent and the audio players hand registers on between their routines and are left out.
#include <string_view>
#include <vector>

#include "dedara/calls.h"

namespace bmk::translated {

// The host functions the check covers: the routines and entries of those areas, less the
// inner entries that are reached only by jumps.
// Only the tests call what this header declares: the kept-register check runs in the whole-game
// test.
std::vector<dedara::Func*> kept_register_callees();
// True when the registering file lies in one of the checked areas.
bool kept_register_area(std::string_view source_file);
// Turns the check on over those functions; no report: a change is fatal.
void check_kept_registers(dedara::KeptRegisterReport* report = nullptr);
// BMK_CHECK_KEPT_REGISTERS set to anything but "" or "0".
bool kept_register_check_requested();

}  // namespace bmk::translated
