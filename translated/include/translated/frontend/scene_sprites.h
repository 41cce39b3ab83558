#pragma once
// Fighters as sprites in the front end's scenes: the mode-6 scene's start, the screen data
// of one fighter loaded and mapped through TLB entry 0, its frames prepared in one of the
// three front-end sprite slots, and the sprite drawn with an optional dark squashed pass.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void fe_copy_match_bytes(uint8_t* rdram, DedaraContext* ctx);    // 0x801C5010: a0 side (1, 2; 0 nothing)
void fe_scene_start(uint8_t* rdram, DedaraContext* ctx);         // 0x801C504C: a0 selector, a1 flag
void fe_scene_start_case_1(uint8_t* rdram, DedaraContext* ctx);  // 0x801C5170
void fe_scene_start_case_2(uint8_t* rdram, DedaraContext* ctx);  // 0x801C5190
void fe_scene_start_case_4(uint8_t* rdram, DedaraContext* ctx);  // 0x801C51AC
void fe_mode6_exit_stub(uint8_t* rdram, DedaraContext* ctx);     // 0x801C5208
// a0 character byte (bit 7: the front end's container), a1 variant, a2 buffer, a3 resource;
// v0 the bytes of the buffer in use.
void fe_map_screen_data(uint8_t* rdram, DedaraContext* ctx);     // 0x801C57B0
void fe_sprite_frames_load(uint8_t* rdram, DedaraContext* ctx);  // 0x801C58B4: a0 slot, a1 record, a2 frame
// a0 list pointer word, a1 slot, a2 x, a3 y; sp+16 scale, +20 flags, +24 grey.
void fe_sprite_draw(uint8_t* rdram, DedaraContext* ctx);         // 0x801C5978

namespace frontend {
inline constexpr uint32_t kFeMapScreenData = 0x801C57B0u;
inline constexpr uint32_t kFeSpriteFramesLoad = 0x801C58B4u;
inline constexpr uint32_t kFeSpriteDraw = 0x801C5978u;
}  // namespace frontend

}  // namespace bmk::translated
