#pragma once
// The entry of the resident game section and the creation of the main thread's queue.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void game_main(uint8_t* rdram, DedaraContext* ctx);           // 0x8000F960, never returns
void frame_queue_create(uint8_t* rdram, DedaraContext* ctx);  // 0x8000FA70

}  // namespace bmk::translated
