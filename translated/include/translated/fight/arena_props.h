#pragma once
// The arena's own objects: debris fragments and their spawner, breakable, scripted,
// counting, signalling, reactive, animated and swinging props, the bouncing object and the
// arena particle emitter. State handlers are entered with fp = the object and gp = its slot
// number; the steps and entries between them keep the registers each names.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Debris: the spawner (fp = parent, k0 = parameter table, k1 = count, s3 = height offset,
// t4 = first direction) and the fragments' state handler with its steps.
void debris_spawn_three(uint8_t* rdram, DedaraContext* ctx);             // 0x801B4E14
void debris_spawn_angle0(uint8_t* rdram, DedaraContext* ctx);            // 0x801B4E18
void debris_spawn(uint8_t* rdram, DedaraContext* ctx);                   // 0x801B4E1C
void debris_spawn_next(uint8_t* rdram, DedaraContext* ctx);              // 0x801B4E24
void debris_spawn_launch(uint8_t* rdram, DedaraContext* ctx);            // 0x801B4F7C
void effect_spawn_saving_return(uint8_t* rdram, DedaraContext* ctx);     // 0x801B5040
void debris_stop_and_play(uint8_t* rdram, DedaraContext* ctx);           // 0x801B5050, a1 = speed
void debris_step(uint8_t* rdram, DedaraContext* ctx);                    // 0x801B5078
void debris_bounce_from_velocity(uint8_t* rdram, DedaraContext* ctx);    // 0x801B5174
void debris_bounce(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B5178, a1 = speed
void debris_fly(uint8_t* rdram, DedaraContext* ctx);                     // 0x801B51D4, a1 = above floor
void debris_draw_order_done(uint8_t* rdram, DedaraContext* ctx);         // 0x801B524C
void debris_draw_order_done_s4(uint8_t* rdram, DedaraContext* ctx);      // 0x801B5250, s4 = depth

// Breakable arena props.
void prop_step_random_spawn(uint8_t* rdram, DedaraContext* ctx);         // 0x801B43BC
void prop_step_flagged(uint8_t* rdram, DedaraContext* ctx);              // 0x801B4420
void prop_step(uint8_t* rdram, DedaraContext* ctx);                      // 0x801B4428
void prop_restart_anim(uint8_t* rdram, DedaraContext* ctx);              // 0x801B4464
void prop_hit_check(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B4494
void prop_hit_timers(uint8_t* rdram, DedaraContext* ctx);                // 0x801B464C
void prop_hit_timers_from_t3(uint8_t* rdram, DedaraContext* ctx);        // 0x801B4650
void prop_shake(uint8_t* rdram, DedaraContext* ctx);                     // 0x801B4764, t3 = count
void prop_shake_from_t4(uint8_t* rdram, DedaraContext* ctx);             // 0x801B4768
void prop_hit_sparks(uint8_t* rdram, DedaraContext* ctx);                // 0x801B47B4, t9 = x speed

// Scripted, counting and signalling props and the bouncing object.
void scripted_prop_step(uint8_t* rdram, DedaraContext* ctx);             // 0x801B4810
void counter_prop_step(uint8_t* rdram, DedaraContext* ctx);              // 0x801B4928
void counter_prop_count(uint8_t* rdram, DedaraContext* ctx);             // 0x801B4974, a0, k0
void counter_prop_show(uint8_t* rdram, DedaraContext* ctx);              // 0x801B4994, a1
void reach_signal_prop_step(uint8_t* rdram, DedaraContext* ctx);         // 0x801B49A4
void bouncing_object_step(uint8_t* rdram, DedaraContext* ctx);           // 0x801B49E0
void bouncing_object_clamp_x(uint8_t* rdram, DedaraContext* ctx);        // 0x801B4B94, v1 = x
void bouncing_object_clamp_y(uint8_t* rdram, DedaraContext* ctx);        // 0x801B4B98
void bouncing_object_depth_done(uint8_t* rdram, DedaraContext* ctx);     // 0x801B4BFC, v1 = z
void bouncing_object_floor(uint8_t* rdram, DedaraContext* ctx);          // 0x801B4C04, a0, a2

// Reactive props.
void reach_direction_prop_step(uint8_t* rdram, DedaraContext* ctx);      // 0x801B4C70
void anim_level_prop_step(uint8_t* rdram, DedaraContext* ctx);           // 0x801B4CD4
void breakable_prop_step(uint8_t* rdram, DedaraContext* ctx);            // 0x801B4FCC
void rumble_emitter_start(uint8_t* rdram, DedaraContext* ctx);           // 0x801B56AC, s6
void rumble_emitter_tick(uint8_t* rdram, DedaraContext* ctx);            // 0x801B56B4, s6
void explosive_prop_step(uint8_t* rdram, DedaraContext* ctx);            // 0x801B5760

// Animated props.
void swell_object_init(uint8_t* rdram, DedaraContext* ctx);              // 0x801B50E8, a1, a3
void counting_prop_step(uint8_t* rdram, DedaraContext* ctx);             // 0x801B52AC
void prop_anim_run_9(uint8_t* rdram, DedaraContext* ctx);                // 0x801B52F0
void prop_anim_run(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B52F8
void bobbing_prop_step(uint8_t* rdram, DedaraContext* ctx);              // 0x801B5330
void object_draw_position_tail(uint8_t* rdram, DedaraContext* ctx);      // 0x801B5404
void swell_object_step(uint8_t* rdram, DedaraContext* ctx);              // 0x801B55A0
void fading_overlay_step(uint8_t* rdram, DedaraContext* ctx);            // 0x801B5600
void follower_step(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B5644

// Swinging props.
void swing_prop_step(uint8_t* rdram, DedaraContext* ctx);                // 0x801B5414
void swing_prop_push(uint8_t* rdram, DedaraContext* ctx);                // 0x801B5448
void swing_prop_swing(uint8_t* rdram, DedaraContext* ctx);               // 0x801B54C0, t1
void swing_update(uint8_t* rdram, DedaraContext* ctx);                   // 0x801B5508, a0, t0
void hanging_prop_step(uint8_t* rdram, DedaraContext* ctx);              // 0x801B5814

// The arena particle emitter and its continuations.
void particle_emitter_arena16(uint8_t* rdram, DedaraContext* ctx);       // 0x801B5904
void particle_emitter_return(uint8_t* rdram, DedaraContext* ctx);        // 0x801B595C
void particle_emitter_done(uint8_t* rdram, DedaraContext* ctx);          // 0x801B5960
void particle_emitter_rare_burst(uint8_t* rdram, DedaraContext* ctx);    // 0x801B5970
void particle_emitter_step(uint8_t* rdram, DedaraContext* ctx);          // 0x801B59BC
void particle_emitter_spawn(uint8_t* rdram, DedaraContext* ctx);         // 0x801B5A50

namespace props_ram {

// Debris parameter tables: nine of 24 bytes back to back (overlay data).
inline constexpr uint32_t kDebrisTables = 0x801B4D3Cu;
inline constexpr uint32_t kDebrisTableBytes = 24u;

}  // namespace props_ram

}  // namespace bmk::translated
