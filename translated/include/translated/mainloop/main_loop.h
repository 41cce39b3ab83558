#pragma once
// One pass of the game's top level: front end, fight set-up, then the fight frame by frame
// (drawn frames, logic-only frames, pause steps) until the fight mode ends.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void game_main_loop(uint8_t* rdram, DedaraContext* ctx);  // 0x8000FAA0

}  // namespace bmk::translated
