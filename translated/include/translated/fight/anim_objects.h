#pragma once
// Animation-script commands that spawn objects and move projectiles on, grab, place, pull
// and launch the opponent, take damage and move meters and counters, set up ramps, jump
// arcs and position presets, and change fields by bit operations and the scale pair; and
// the common exit of the CPU opponent's script run. Each is entered by the interpreter's
// dispatch with fp = the object, gp = its slot, a1 = the command (the reset chain by a jump
// from `cpu_ai_run`).
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Spawns and projectiles (t6 = the launch-speed word at 0x801BD458; the new record in s0
// or a2).
void anim_cmd_spawn_projectile_fast(uint8_t* rdram, DedaraContext* ctx);    // 0x801BD44C
void anim_cmd_spawn_projectile(uint8_t* rdram, DedaraContext* ctx);         // 0x801BD454
void anim_cmd_spawn_from_table(uint8_t* rdram, DedaraContext* ctx);         // 0x801BE94C, 6 bytes
void anim_cmd_launch_object(uint8_t* rdram, DedaraContext* ctx);            // 0x801BEB80, 8 bytes
void anim_cmd_spawn_on_opponent(uint8_t* rdram, DedaraContext* ctx);        // 0x801BEFE4
void anim_cmd_projectile_20_to_21(uint8_t* rdram, DedaraContext* ctx);      // 0x801BE7FC
void anim_cmd_projectile_21_to_22(uint8_t* rdram, DedaraContext* ctx);      // 0x801BE8C0
void anim_cmd_spawn_type_55(uint8_t* rdram, DedaraContext* ctx);            // 0x801BF9D8, 8 bytes
void anim_cmd_spawn_type_33(uint8_t* rdram, DedaraContext* ctx);            // 0x801BFA30, 6 bytes
void anim_cmd_spawn_type_48(uint8_t* rdram, DedaraContext* ctx);            // 0x801BFBB0, 6 bytes
void anim_cmd_converging_burst(uint8_t* rdram, DedaraContext* ctx);         // 0x801BFC94
void anim_cmd_release_projectile_attacks(uint8_t* rdram, DedaraContext* ctx);  // 0x801BFFA0

// Grab, hold and launch on the opponent.
void anim_cmd_set_grab_marker(uint8_t* rdram, DedaraContext* ctx);          // 0x801BF6E8
void anim_cmd_wait_grab_marker(uint8_t* rdram, DedaraContext* ctx);         // 0x801BF704
void anim_cmd_grab_opponent(uint8_t* rdram, DedaraContext* ctx);            // 0x801BF354
void anim_cmd_place_opponent(uint8_t* rdram, DedaraContext* ctx);           // 0x801BF3B8
void anim_cmd_pull_opponent(uint8_t* rdram, DedaraContext* ctx);            // 0x801BFD98
void anim_cmd_launch_opponent(uint8_t* rdram, DedaraContext* ctx);          // 0x801BFFE8
void anim_cmd_status_clear_opponent_flagged(uint8_t* rdram, DedaraContext* ctx);  // 0x801BFF08, 2 bytes
void anim_cmd_set_opponent_ext_byte(uint8_t* rdram, DedaraContext* ctx);    // 0x801BF6C4

// Damage, meters and counters.
void anim_cmd_damage_scaled(uint8_t* rdram, DedaraContext* ctx);            // 0x801BF720
void anim_cmd_damage_fixed(uint8_t* rdram, DedaraContext* ctx);             // 0x801BFED4
void anim_cmd_decrement_ext_52(uint8_t* rdram, DedaraContext* ctx);         // 0x801BF854, 2 bytes
void anim_cmd_meter_add_if(uint8_t* rdram, DedaraContext* ctx);             // 0x801BFC50
void anim_cmd_meter_add(uint8_t* rdram, DedaraContext* ctx);                // 0x801BFC64
void anim_cmd_count_action_once(uint8_t* rdram, DedaraContext* ctx);        // 0x801BFB80
void anim_cmd_set_grade_from_count(uint8_t* rdram, DedaraContext* ctx);     // 0x801BF9F4, 6 bytes
void anim_cmd_set_ext_timer(uint8_t* rdram, DedaraContext* ctx);            // 0x801BFB50
void anim_cmd_end_request(uint8_t* rdram, DedaraContext* ctx);              // 0x801BF868

// Motion, jump arcs and placement.
void anim_cmd_ramp_40(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BF304, 8 bytes
void anim_cmd_jump_across_distance(uint8_t* rdram, DedaraContext* ctx);     // 0x801BF5E8
void anim_cmd_jump_toward_opponent(uint8_t* rdram, DedaraContext* ctx);     // 0x801BF620, 6 bytes
void anim_cmd_set_gravity_96(uint8_t* rdram, DedaraContext* ctx);           // 0x801BFEFC, 2 bytes
void anim_cmd_reset_fighter_speed_pairs(uint8_t* rdram, DedaraContext* ctx);  // 0x801BFF58
void anim_cmd_position_preset(uint8_t* rdram, DedaraContext* ctx);          // 0x801C008C

// Fields, bits and the scale pair.
void anim_cmd_set_80(uint8_t* rdram, DedaraContext* ctx);                   // 0x801BF558
void anim_cmd_set_82_alt(uint8_t* rdram, DedaraContext* ctx);               // 0x801BF564
void anim_cmd_set_132(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BF570
void anim_cmd_set_134(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BF57C
void anim_cmd_set_ext_36_37(uint8_t* rdram, DedaraContext* ctx);            // 0x801BF6B0
void anim_cmd_set_ext_16_17(uint8_t* rdram, DedaraContext* ctx);            // 0x801BF928
void anim_cmd_or_byte(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BF93C
void anim_cmd_and_byte(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BF958
void anim_cmd_xor_byte(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BF974
void anim_cmd_add_half(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BFEA0
void anim_cmd_set_fade_head(uint8_t* rdram, DedaraContext* ctx);            // 0x801BFEBC
void anim_cmd_shrink_scale(uint8_t* rdram, DedaraContext* ctx);             // 0x801BFE54
void anim_cmd_clear_192(uint8_t* rdram, DedaraContext* ctx);                // 0x801BFF3C, 2 bytes
void anim_cmd_set_46_to_2(uint8_t* rdram, DedaraContext* ctx);              // 0x801BFF44, 2 bytes
void anim_cmd_clear_132_134(uint8_t* rdram, DedaraContext* ctx);            // 0x801BFF50, 2 bytes

// The CPU opponent's run exit: fp = the player's fight_object, k1 = its cpu_ai_record,
// sp = the run's 8-byte frame (ra, v1); t3 = the end of the clear at 0x801C0128.
void cpu_ai_reset(uint8_t* rdram, DedaraContext* ctx);                      // 0x801C011C
void cpu_ai_reset_entry_801C0120(uint8_t* rdram, DedaraContext* ctx);
void cpu_ai_reset_entry_801C0128(uint8_t* rdram, DedaraContext* ctx);
void cpu_ai_reset_entry_801C0138(uint8_t* rdram, DedaraContext* ctx);
void cpu_ai_reset_entry_801C013C(uint8_t* rdram, DedaraContext* ctx);

}  // namespace bmk::translated
