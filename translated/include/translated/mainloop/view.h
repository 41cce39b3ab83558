#pragma once
// View set-up, the screen clear list and the frame-buffer clear.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void framebuffer_clear(uint8_t* rdram, DedaraContext* ctx);       // 0x80012390
void screen_clear_list(uint8_t* rdram, DedaraContext* ctx);       // 0x80012604, v0 = a0 + 72
void view_setup(uint8_t* rdram, DedaraContext* ctx);              // 0x800129A0
void view_perspective_build(uint8_t* rdram, DedaraContext* ctx);  // 0x80012B74

}  // namespace bmk::translated
