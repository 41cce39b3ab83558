#pragma once
// State handlers of the fight's spawned objects and the helpers they share: the reach
// test, the emitter and its objects, the ring burst, the rotated effect and the draw-order
// placements, and the small, linked, climbing and fading kinds. Handlers are entered with
// fp = the object, gp = its slot number, k1 = its pad-word pointer.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Reach test: t2 = packed reach word, s6 = options; t3 = 0 with t2 = the fighter reached.
void fighter_reach_test(uint8_t* rdram, DedaraContext* ctx);              // 0x801B3E6C
void fighter_reach_test_flags(uint8_t* rdram, DedaraContext* ctx);        // 0x801B3E70

// Emitter, emitted objects and the ring burst.
void object_emitter_step(uint8_t* rdram, DedaraContext* ctx);             // 0x801B29AC
void ring_burst_start(uint8_t* rdram, DedaraContext* ctx);                // 0x801B2BBC
void emitted_object_step(uint8_t* rdram, DedaraContext* ctx);             // 0x801B2CE4

// Rotated effect and placements.
void effect_spawn_rotated(uint8_t* rdram, DedaraContext* ctx);            // 0x801B42A4
void spawned_object_facing_anim(uint8_t* rdram, DedaraContext* ctx);      // 0x801B43AC
void object_draw_position_done(uint8_t* rdram, DedaraContext* ctx);       // 0x801B47A4
void draw_order_by_depth(uint8_t* rdram, DedaraContext* ctx);             // 0x801B487C

// Tumbling, following, spinning, still and breaking objects.
void object_tumble_step(uint8_t* rdram, DedaraContext* ctx);              // 0x801B3C98
void object_follow_target_step(uint8_t* rdram, DedaraContext* ctx);       // 0x801B3D18
void object_spin_fall_step(uint8_t* rdram, DedaraContext* ctx);           // 0x801B3DCC
void object_spin_advance(uint8_t* rdram, DedaraContext* ctx);             // 0x801B3E40
void object_spin_advance_a0(uint8_t* rdram, DedaraContext* ctx);          // 0x801B3E44
void object_still_frame_from_byte86(uint8_t* rdram, DedaraContext* ctx);  // 0x801B3E64
void object_touch_break_step(uint8_t* rdram, DedaraContext* ctx);         // 0x801B4070
void object_still_frame_2(uint8_t* rdram, DedaraContext* ctx);            // 0x801B4110
void object_still_frame(uint8_t* rdram, DedaraContext* ctx);              // 0x801B4114

// Linked, climbing, falling and fading objects.
void owner_linked_object_step(uint8_t* rdram, DedaraContext* ctx);        // 0x801B4130
void draw_order_climb_step(uint8_t* rdram, DedaraContext* ctx);           // 0x801B4268
void object_fall_move_step(uint8_t* rdram, DedaraContext* ctx);           // 0x801B428C
void linked_countdown_fade_step(uint8_t* rdram, DedaraContext* ctx);      // 0x801B434C

namespace object_kinds_ram {

// The arena rectangles of the emitted objects and the projectiles: x min, x max, z min,
// z max per arena (the fighters' bounds at 0x801C42A0 carry the name `arena_bounds_table`).
inline constexpr uint32_t kArenaBounds = 0x801C4310u;

}  // namespace object_kinds_ram

namespace fight_callee {

inline constexpr uint32_t kObjectClampToFloor = 0x801B686Cu;
inline constexpr uint32_t kSpawnedObjectStartAnim = 0x801BA51Cu;

}  // namespace fight_callee

}  // namespace bmk::translated
