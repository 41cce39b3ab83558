#pragma once
// Connects the game hooks, the save states and the step scripts to their neighbours:
// the OS layer, the settings, the diagnostics and the shell's services. The program
// entry calls these once at start-up, before the runtime starts.
#include "common/shell_services.h"

namespace bmk {

// The services of the game hooks, the count generator's seed (from BMK_COUNT_SEED, read
// by the diagnostics), the boot routines' hook seams and the machine parts that save
// states capture beyond RAM and threads.
void install_game_hook_services();

// Fills the save-state, step-script and FPU-flag slots of the shell's services.
void add_save_state_services(ShellServices& services);

// The infinite-health cheat of player 1, once per fight frame.
void apply_infinite_health(uint8_t* rdram);

}  // namespace bmk
