#pragma once
// The arena scenes' set-ups and the callbacks they install. Each has the translated-function
// signature.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// --- scene D ---------------------------------------------------------------------------------
void scene_d_setup(uint8_t* rdram, DedaraContext* ctx);        // 0x800162A8
void scene_tables_select(uint8_t* rdram, DedaraContext* ctx);  // 0x800167B0: a0 entries hidden per group
void scene_d_draw_hook(uint8_t* rdram, DedaraContext* ctx);    // 0x80016874
void scene_d_object_none(uint8_t* rdram, DedaraContext* ctx);  // 0x80016958
void scene_d_frame(uint8_t* rdram, DedaraContext* ctx);        // 0x80016960

}  // namespace bmk::translated
