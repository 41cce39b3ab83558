#pragma once
// A planted fight frame for the sprite-object draw pass: two fighters and 38 objects of
// every drawing kind (character, tinted, effect and shared sprites, built-in images, quads,
// scene models, spinning models, lit models, floor images, screen-listed objects) in scene
// 2, with the segment entries, colour table, prop tables, camera and display-list buffers
// they read. The pass runs with its real neighbours (placement, colours, frame search,
// blitter, model drawing, quads) except those stood in for by fakes: the fighter draw
// (48 commands per fighter), the frame lookup (it fills the image slot's record), the
// cartridge frame load and the scene's object callback.
#include <cstdint>

#include "testkit/fakes.h"

namespace testkit {

inline constexpr uint32_t kSceneListBuffer = 0x80100000u;  // parity 0's buffer; parity 1's follows
inline constexpr uint32_t kSceneListBufferSize = 29600u;
inline constexpr uint32_t kSceneDisplayListPointer = 0x8004A318u;
inline constexpr uint32_t kSceneStack = 0x80390000u;
inline constexpr uint32_t kSceneFighterCommands = 48u;

// Plants the scene into RDRAM that was cleared before.
void plant_sprite_object_scene(uint8_t* rdram);
// Puts the stand-in fakes in place.
void add_sprite_object_scene_fakes(Fakes& fakes);
// Resets what one frame starts from: the display-list pointer at the buffer's start and the
// frame's model count.
void start_sprite_object_frame(uint8_t* rdram);

}  // namespace testkit
