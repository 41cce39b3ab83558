#pragma once
// The helpers that all fight code shares: object slots and their release, attack-entry
// release, the fight's random number, sound requests, the motion step and the shared ends
// of the object state handlers. Each takes and leaves its values in the registers the game
// code uses for it.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Sound requests: a0 = sound number (numbers of 4000 and up are voices).
void object_voice_request(uint8_t* rdram, DedaraContext* ctx);            // 0x801B2708, fp
void voice_request_checked(uint8_t* rdram, DedaraContext* ctx);           // 0x801B2714, a0 = voice entry
void voice_request_lock_test(uint8_t* rdram, DedaraContext* ctx);         // 0x801B2744
void voice_table_request(uint8_t* rdram, DedaraContext* ctx);             // 0x801B274C, a1 = block value
void func_801B2778(uint8_t* rdram, DedaraContext* ctx);                   // a0 += 4000, then the group play
void fight_sound_group_play(uint8_t* rdram, DedaraContext* ctx);          // 0x801B277C, a0 id, v1 list, a1 selector
void sound_group_list_search(uint8_t* rdram, DedaraContext* ctx);         // 0x801B2798, v1 = group list
void func_801B27BC(uint8_t* rdram, DedaraContext* ctx);                   // v1 += a2, then the object's request
void fight_sound_request_for_object(uint8_t* rdram, DedaraContext* ctx);  // 0x801B27C0
void sound_group_pick_member(uint8_t* rdram, DedaraContext* ctx);         // 0x801B27DC, v1 group, a0 return address
void fight_sound_request_p2(uint8_t* rdram, DedaraContext* ctx);          // 0x801B2814
void fight_sound_request(uint8_t* rdram, DedaraContext* ctx);             // 0x801B2818
void fight_sound_request_tail(uint8_t* rdram, DedaraContext* ctx);        // 0x801B281C, at = a0 < 4000
void empty_return_801B286C(uint8_t* rdram, DedaraContext* ctx);

// Motion step: fp = the object; s6 the scale, s7 the velocity component between entries.
void object_move_step_signed(uint8_t* rdram, DedaraContext* ctx);         // 0x801B28FC
void object_move_step(uint8_t* rdram, DedaraContext* ctx);                // 0x801B2904
void object_move_step_from_s6(uint8_t* rdram, DedaraContext* ctx);        // 0x801B2908
void object_apply_velocity(uint8_t* rdram, DedaraContext* ctx);           // 0x801B2930
void object_apply_velocity_s7(uint8_t* rdram, DedaraContext* ctx);        // 0x801B2934
void object_motion_return(uint8_t* rdram, DedaraContext* ctx);            // 0x801B29A4

// Shared ends of the state handlers: entered by a jump, they end at object_state_done.
void object_move_then_fade_step(uint8_t* rdram, DedaraContext* ctx);     // 0x801B2ED8
void object_fade_script_step(uint8_t* rdram, DedaraContext* ctx);         // 0x801B2EE0
void object_remove_with_attacks(uint8_t* rdram, DedaraContext* ctx);      // 0x801B2F1C
void object_remove_done(uint8_t* rdram, DedaraContext* ctx);              // 0x801B2F2C
void object_done_tail(uint8_t* rdram, DedaraContext* ctx);                // 0x801B2F34
void object_fade_counter_add(uint8_t* rdram, DedaraContext* ctx);         // 0x801B55EC: s4 sum, t8 step

// Slots, references, attack entries and the random number.
void object_slot_alloc(uint8_t* rdram, DedaraContext* ctx);               // 0x801B5A6C: a2 = the record
void attack_entries_clear_owner_self(uint8_t* rdram, DedaraContext* ctx); // 0x801B5AA8, fp
void attack_entries_clear_owner(uint8_t* rdram, DedaraContext* ctx);      // 0x801B5AB8, t0 = owner slot
void object_references_release(uint8_t* rdram, DedaraContext* ctx);       // 0x801B5AF8, fp
void object_clear_self(uint8_t* rdram, DedaraContext* ctx);               // 0x801B5B48, fp
void game_random(uint8_t* rdram, DedaraContext* ctx);                     // 0x801B6578: a2 = the value

namespace fight_callee {

inline constexpr uint32_t kAnimScriptRun = 0x801BCA80u;
// The upper half that the helpers leave in at (they reach the fight globals through it).
inline constexpr uint32_t kAtUpperHalf = 0x801Eu << 16;

}  // namespace fight_callee

}  // namespace bmk::translated
