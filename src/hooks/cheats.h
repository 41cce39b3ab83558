#pragma once
// The two unlock cheats of the cheats section and the options tier the player has earned.
// At every read of port 1 the cheats force a byte of the game's settings block (the hidden
// boss, the options tier) while their option is on, and put the game's own value back when
// it is turned off; three game hooks keep the earned tier, which the game's save stores in
// place of the forced one.
#include <cstdint>

#include "dedara/context.h"

namespace bmk {

// The RDRAM base; the cheats do nothing before it is given.
void set_cheats_rdram(uint8_t* rdram);
// At every read of port 1 (input mutex held).
void apply_unlock_cheats();

// Game hooks: the settings were loaded; the front end raises the tier to r2 + 1; the
// settings are saved with the tier in r9.
void remember_options_tier(uint8_t* rdram, DedaraContext* ctx);
void raise_earned_tier(uint8_t* rdram, DedaraContext* ctx);
void save_earned_tier(uint8_t* rdram, DedaraContext* ctx);

// Back to the state at start (tests).
void reset_cheats_for_tests();

}  // namespace bmk
