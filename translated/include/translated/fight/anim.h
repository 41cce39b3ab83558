#pragma once
// The animation-script interpreter: the draw-order list, the animation starts, the
// fighter's state change and hit reaction, and the interpreter with its frame stepper and
// command dispatch. Also the game-RAM names of the tables and bytes these read.
#include <cstdint>

#include "dedara/context.h"
#include "translated/fight/fight_ram.h"

namespace bmk::translated {

// Draw order: s0 = slot (position found in t8); gp = slot, t8 = target position 1-40.
void draw_order_contains(uint8_t* rdram, DedaraContext* ctx);              // 0x801BC4FC
void draw_order_move(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BC52C

// Animation starts: s0 = animation number, t2 = the object (t7 = array, s0 = 8 x entry
// for the inner entry); a2 = animation number and fp = the fighter for the others.
void anim_start_by_character(uint8_t* rdram, DedaraContext* ctx);          // 0x801BC5A4
void anim_start(uint8_t* rdram, DedaraContext* ctx);                       // 0x801BC5C4
void anim_start_entry_801BC5D0(uint8_t* rdram, DedaraContext* ctx);
void anim_start_by_type(uint8_t* rdram, DedaraContext* ctx);               // 0x801BC890

// State change (a2 = state, fp, gp) and its fighter apply step (a1 = entry, fp).
void fighter_set_state(uint8_t* rdram, DedaraContext* ctx);                // 0x801BC60C
void fighter_set_state_entry_801BC61C(uint8_t* rdram, DedaraContext* ctx);
void fighter_set_state_entry_801BC818(uint8_t* rdram, DedaraContext* ctx);
// Hit reaction: a2 = reaction number, fp.
void fighter_start_reaction(uint8_t* rdram, DedaraContext* ctx);           // 0x801BC8E4
void fighter_start_reaction_entry_801BC920(uint8_t* rdram, DedaraContext* ctx);

// The interpreter: fp = object, gp = slot, ra = where it comes back.
void anim_script_run(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BCA80
void anim_cmd_restart(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BCB04, command 0
void anim_script_restart(uint8_t* rdram, DedaraContext* ctx);              // 0x801BCB60
void anim_command_dispatch(uint8_t* rdram, DedaraContext* ctx);            // 0x801BCC84, a2 = command
// The frame stepper's entries (a1 = script position, a0 as each says).
void anim_script_step(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BCCA0, past a 4-byte command
void anim_script_step_at(uint8_t* rdram, DedaraContext* ctx);              // 0x801BCCA4
void anim_script_step_loaded(uint8_t* rdram, DedaraContext* ctx);          // 0x801BCCA8, a0 = duration byte
void anim_script_tick(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BCCD8, a0 = timer before the frame
void anim_script_set_timer(uint8_t* rdram, DedaraContext* ctx);            // 0x801BCCDC, a0 = new timer
void anim_script_leave(uint8_t* rdram, DedaraContext* ctx);                // 0x801BCCE4

// Command handlers (a1 = the command, fp, gp, k1): fields, velocity and jumps.
void anim_cmd_vspeed_near_floor(uint8_t* rdram, DedaraContext* ctx);       // 0x801BCCF4, command 2
void anim_cmd_set_vspeed(uint8_t* rdram, DedaraContext* ctx);              // 0x801BCD04, command 14
void anim_cmd_set_field(uint8_t* rdram, DedaraContext* ctx);               // 0x801BCD20, command 1
void anim_cmd_set_field_at(uint8_t* rdram, DedaraContext* ctx);            // 0x801BCD24, a2 = field offset
void anim_cmd_set_player_field(uint8_t* rdram, DedaraContext* ctx);        // 0x801BCD78
void anim_cmd_jump_if_held(uint8_t* rdram, DedaraContext* ctx);            // 0x801BCF80, commands 5 and 13
void anim_cmd_set_accept_masks(uint8_t* rdram, DedaraContext* ctx);        // 0x801BCFC4, command 6
void anim_cmd_clear_and_jump(uint8_t* rdram, DedaraContext* ctx);          // 0x801BCFD4, command 12
void anim_cmd_jump(uint8_t* rdram, DedaraContext* ctx);                    // 0x801BCFDC, command 7
// Attack entries: the shape from the command (12 bytes) or from the preset (4 bytes).
void anim_cmd_attack_preset(uint8_t* rdram, DedaraContext* ctx);           // 0x801BCE6C
void anim_cmd_attack(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BCE7C, command 4
// The walk, once per frame while the walk direction is held and through its stop frames.
void anim_cmd_walk(uint8_t* rdram, DedaraContext* ctx);                    // 0x801BCD8C, command 3
// The opponent link: 4-byte entries, 6-byte entries with a hold time, and the inner point
// of range code 10 (t6 = the extra length, a3 = the mode, as the entry set them).
void anim_cmd_link_near(uint8_t* rdram, DedaraContext* ctx);               // 0x801BCFF0
void anim_cmd_link_near_hold(uint8_t* rdram, DedaraContext* ctx);          // 0x801BCFFC
void anim_cmd_link_near_timed(uint8_t* rdram, DedaraContext* ctx);         // 0x801BD008
void anim_cmd_link_near_range2000(uint8_t* rdram, DedaraContext* ctx);     // 0x801BD010
void anim_cmd_link_near_plain(uint8_t* rdram, DedaraContext* ctx);         // 0x801BD018, command 8

// Command handlers that hold, loop, jump and end (a1 = the command, fp, gp, k1).
void anim_cmd_hold_toward_target(uint8_t* rdram, DedaraContext* ctx);      // 0x801BD1C4, 2 bytes
void anim_cmd_set_motion(uint8_t* rdram, DedaraContext* ctx);              // 0x801BD23C, with a word
void anim_cmd_loop_until_landing(uint8_t* rdram, DedaraContext* ctx);      // 0x801BD2A4
void anim_cmd_halve_40(uint8_t* rdram, DedaraContext* ctx);                // 0x801BD2DC, 2 bytes
void anim_cmd_nop2(uint8_t* rdram, DedaraContext* ctx);                    // 0x801BD2E8, 2 bytes
void anim_cmd_draw_order(uint8_t* rdram, DedaraContext* ctx);              // 0x801BD2F0
void anim_cmd_set_40_take_pair(uint8_t* rdram, DedaraContext* ctx);        // 0x801BD32C
void set_40_take_pair(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BD334, a2 = the value
void set_byte_141_if_low(uint8_t* rdram, DedaraContext* ctx);              // 0x801BD390, a3 = byte +141
void anim_cmd_set_byte_field(uint8_t* rdram, DedaraContext* ctx);          // 0x801BD3A4, command 18
void anim_cmd_set_ext_byte(uint8_t* rdram, DedaraContext* ctx);            // 0x801BD3DC
void anim_cmd_face_fighters(uint8_t* rdram, DedaraContext* ctx);           // 0x801BD3F0
void anim_cmd_face_fighters2(uint8_t* rdram, DedaraContext* ctx);          // 0x801BD3F4, 2 bytes
void anim_cmd_script_end(uint8_t* rdram, DedaraContext* ctx);              // 0x801BD444, command 20
void anim_cmd_knockout_check(uint8_t* rdram, DedaraContext* ctx);          // 0x801BD6A0, 2 bytes
void anim_cmd_nop2_tail(uint8_t* rdram, DedaraContext* ctx);               // 0x801BD838, 2 bytes
void anim_cmd_opponent_reset(uint8_t* rdram, DedaraContext* ctx);          // 0x801BDC5C, 2 bytes
void anim_cmd_jump_if_flags_c0(uint8_t* rdram, DedaraContext* ctx);        // 0x801BDD50
void anim_cmd_jump_if_flag_80(uint8_t* rdram, DedaraContext* ctx);         // 0x801BDD5C
void anim_jump_if_a0(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BDD64, a0 = the condition
void anim_script_resume(uint8_t* rdram, DedaraContext* ctx);               // 0x801BDD78
void anim_cmd_jump_if_146_ge_300(uint8_t* rdram, DedaraContext* ctx);      // 0x801BDD80
void anim_cmd_jump_if_146_ge_70(uint8_t* rdram, DedaraContext* ctx);       // 0x801BDE9C
// Speeds and plain fields.
void anim_cmd_speed_from_base_if_flag(uint8_t* rdram, DedaraContext* ctx); // 0x801BDEBC
void anim_cmd_speed_from_base(uint8_t* rdram, DedaraContext* ctx);         // 0x801BDECC
void anim_cmd_speed_set(uint8_t* rdram, DedaraContext* ctx);               // 0x801BDEF0
void anim_cmd_speed_adjust_if_flag(uint8_t* rdram, DedaraContext* ctx);    // 0x801BDF34
void anim_cmd_speed_adjust(uint8_t* rdram, DedaraContext* ctx);            // 0x801BDF44
void anim_cmd_both_speed_if_flag(uint8_t* rdram, DedaraContext* ctx);      // 0x801BDF68
void anim_cmd_both_speed_from_base(uint8_t* rdram, DedaraContext* ctx);    // 0x801BDF78
void anim_cmd_set_148(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BDFB8
void anim_cmd_clear_148(uint8_t* rdram, DedaraContext* ctx);               // 0x801BDFC4, 2 bytes
void anim_cmd_set_164(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BE0AC
void anim_cmd_set_fight_byte(uint8_t* rdram, DedaraContext* ctx);          // 0x801BE0B8
void anim_cmd_set_82(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BE0F4
void anim_cmd_drop_to_floor(uint8_t* rdram, DedaraContext* ctx);           // 0x801BE7A0, 2 bytes
// Conditional jumps, waits and passes (s4 = the target of the waits at 0x801BEAFC).
void anim_cmd_jump_if_own_byte(uint8_t* rdram, DedaraContext* ctx);        // 0x801BE7C8
void jump_if_byte_at_offset(uint8_t* rdram, DedaraContext* ctx);           // 0x801BE7CC, a2 = offset
void anim_cmd_nop(uint8_t* rdram, DedaraContext* ctx);                     // 0x801BE7F4
void anim_cmd_wait_ext60_self(uint8_t* rdram, DedaraContext* ctx);         // 0x801BEAF8, 2 bytes
void wait_ext60_target(uint8_t* rdram, DedaraContext* ctx);                // 0x801BEAFC
void anim_cmd_wait_ext60_opponent(uint8_t* rdram, DedaraContext* ctx);     // 0x801BEB14, 2 bytes
void script_wait_48_frames(uint8_t* rdram, DedaraContext* ctx);            // 0x801BEC94
void anim_cmd_jump_health_check(uint8_t* rdram, DedaraContext* ctx);       // 0x801BEF28
void anim_cmd_rising_wait_if_opp_flag(uint8_t* rdram, DedaraContext* ctx); // 0x801BF124
void anim_cmd_rising_wait_if_40_negative(uint8_t* rdram, DedaraContext* ctx);  // 0x801BF154
void rising_close_wait(uint8_t* rdram, DedaraContext* ctx);                // 0x801BF160
void script_wait_frame(uint8_t* rdram, DedaraContext* ctx);                // 0x801BF1DC
// Targets (s4), default speeds and fight values.
void anim_cmd_target_self(uint8_t* rdram, DedaraContext* ctx);             // 0x801BEA84
void anim_cmd_speed_defaults_self(uint8_t* rdram, DedaraContext* ctx);     // 0x801BEA90
void anim_cmd_speed_defaults_opponent(uint8_t* rdram, DedaraContext* ctx); // 0x801BEA9C
void anim_cmd_speed_defaults_self_op(uint8_t* rdram, DedaraContext* ctx);  // 0x801BEAB4
void speed_defaults_target_op(uint8_t* rdram, DedaraContext* ctx);         // 0x801BEAB8, s4 = the target
void speed_defaults_target(uint8_t* rdram, DedaraContext* ctx);            // 0x801BEABC, s4 = the target
void anim_cmd_speed_defaults_opponent_op(uint8_t* rdram, DedaraContext* ctx);  // 0x801BEAE4
void func_801BEB28(uint8_t* rdram, DedaraContext* ctx);                    // 4 or 6 bytes
void anim_cmd_set_move_byte(uint8_t* rdram, DedaraContext* ctx);           // 0x801BEF50
void anim_cmd_health_add(uint8_t* rdram, DedaraContext* ctx);              // 0x801BEF64
void anim_cmd_set_marker_9224(uint8_t* rdram, DedaraContext* ctx);         // 0x801BF04C

// Replays, the end of a move, the deferred jumps (a3 = the target at 0x801BE264), jumps on
// health, the opponent, the distance and the hold owner, call and return, the mark s6.
void anim_cmd_hold_while_flag(uint8_t* rdram, DedaraContext* ctx);         // 0x801BE0CC, 2 bytes
void anim_cmd_end_unless_flag(uint8_t* rdram, DedaraContext* ctx);         // 0x801BE0E0, 2 bytes
void anim_cmd_arm_deferred_jump(uint8_t* rdram, DedaraContext* ctx);       // 0x801BE234
void deferred_jump_take(uint8_t* rdram, DedaraContext* ctx);               // 0x801BE264
void anim_cmd_repeat_on_press(uint8_t* rdram, DedaraContext* ctx);         // 0x801BE3E8
void anim_cmd_jump_if_no_health(uint8_t* rdram, DedaraContext* ctx);       // 0x801BE524
void jump_if_no_health(uint8_t* rdram, DedaraContext* ctx);                // 0x801BE574, a1 = behind the word
void anim_cmd_mark_here(uint8_t* rdram, DedaraContext* ctx);               // 0x801BE588
void anim_cmd_clear_mark(uint8_t* rdram, DedaraContext* ctx);              // 0x801BE590
void skip_command_word(uint8_t* rdram, DedaraContext* ctx);                // 0x801BE594
void anim_cmd_jump_if_no_health_plain(uint8_t* rdram, DedaraContext* ctx); // 0x801BE5AC
void anim_cmd_jump_if_ext_byte(uint8_t* rdram, DedaraContext* ctx);        // 0x801BE7BC
void anim_cmd_call(uint8_t* rdram, DedaraContext* ctx);                    // 0x801BF46C
void anim_cmd_return(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BF484
void anim_cmd_jump_if_opponent_flagged_first(uint8_t* rdram, DedaraContext* ctx);  // 0x801BF48C
void anim_cmd_jump_if_opponent_flagged(uint8_t* rdram, DedaraContext* ctx);        // 0x801BF498
void anim_cmd_jump_if_opponent_flagged_low(uint8_t* rdram, DedaraContext* ctx);    // 0x801BF4A0
void anim_cmd_jump_if_opponent_flagged_entry_801BF4A4(uint8_t* rdram, DedaraContext* ctx);
void anim_cmd_jump_if_opponent_flagged_entry_801BF4A8(uint8_t* rdram, DedaraContext* ctx);
void anim_cmd_jump_if_opponent_low(uint8_t* rdram, DedaraContext* ctx);    // 0x801BF51C
void anim_cmd_jump_if_far(uint8_t* rdram, DedaraContext* ctx);             // 0x801BF588
void anim_cmd_arm_deferred_jump_ext(uint8_t* rdram, DedaraContext* ctx);   // 0x801BF990
void anim_cmd_jump_if_hold_owner_self(uint8_t* rdram, DedaraContext* ctx); // 0x801BFDF4
void anim_cmd_jump_if_hold_owner_entry_801BFE1C(uint8_t* rdram, DedaraContext* ctx);
void anim_cmd_jump_if_hold_owner_opponent(uint8_t* rdram, DedaraContext* ctx);  // 0x801BFE3C
void anim_cmd_jump_to_type_script(uint8_t* rdram, DedaraContext* ctx);     // 0x801BFF84

// Sounds: n = the halfword at a1 + 2; t2 = behind the command, t3 = the return address
// while a request runs (a1 = the channel at 0x801BE308, a0 = the sound at 0x801BE398).
void anim_cmd_sound_group_voice(uint8_t* rdram, DedaraContext* ctx);       // 0x801BE2BC
void anim_cmd_sound_group(uint8_t* rdram, DedaraContext* ctx);             // 0x801BE2C8
void sound_group_step(uint8_t* rdram, DedaraContext* ctx);                 // 0x801BE308
void anim_cmd_sound_group_other_channel(uint8_t* rdram, DedaraContext* ctx);  // 0x801BE324
void anim_cmd_sound_group_opponent(uint8_t* rdram, DedaraContext* ctx);    // 0x801BE330
void anim_cmd_sound_cooled(uint8_t* rdram, DedaraContext* ctx);            // 0x801BE35C
void anim_cmd_sound(uint8_t* rdram, DedaraContext* ctx);                   // 0x801BE378
void sound_request_step(uint8_t* rdram, DedaraContext* ctx);               // 0x801BE398
void sound_request_step_saved(uint8_t* rdram, DedaraContext* ctx);         // 0x801BE39C
void anim_cmd_sound_player(uint8_t* rdram, DedaraContext* ctx);            // 0x801BE3B0
void anim_cmd_voice_then_sound(uint8_t* rdram, DedaraContext* ctx);        // 0x801BE5BC

// Placing at a distance from the opponent (t0 = the distance; s0 = the object placed and
// a0 = the reference at 0x801BDFE0), statuses (a3 = the target, a2 = the level, t0 = bits
// added) and byte commands on the object and its opponent (a2 = the byte, t0 = the value).
void anim_cmd_place_from_opponent_far(uint8_t* rdram, DedaraContext* ctx); // 0x801BDFD0
void place_at_distance(uint8_t* rdram, DedaraContext* ctx);                // 0x801BDFDC
void place_at_distance_s0(uint8_t* rdram, DedaraContext* ctx);             // 0x801BDFE0
void anim_cmd_place_from_opponent(uint8_t* rdram, DedaraContext* ctx);     // 0x801BE028
void place_from_opponent_body(uint8_t* rdram, DedaraContext* ctx);         // 0x801BE038
void anim_cmd_status_opponent_if_ext(uint8_t* rdram, DedaraContext* ctx);  // 0x801BE100
void anim_cmd_status_clear_opponent(uint8_t* rdram, DedaraContext* ctx);   // 0x801BE128
void anim_cmd_status_self(uint8_t* rdram, DedaraContext* ctx);             // 0x801BE16C
void status_apply_default(uint8_t* rdram, DedaraContext* ctx);             // 0x801BE184
void status_apply(uint8_t* rdram, DedaraContext* ctx);                     // 0x801BE18C
void status_apply_clear_169(uint8_t* rdram, DedaraContext* ctx);           // 0x801BE1B0
void anim_cmd_status_opponent(uint8_t* rdram, DedaraContext* ctx);         // 0x801BE1B8
void anim_cmd_set_opponent_byte(uint8_t* rdram, DedaraContext* ctx);       // 0x801BE274
void anim_cmd_adjust_opponent_byte(uint8_t* rdram, DedaraContext* ctx);    // 0x801BE450
void anim_cmd_adjust_own_byte(uint8_t* rdram, DedaraContext* ctx);         // 0x801BE494
void byte_adjust_clamped(uint8_t* rdram, DedaraContext* ctx);              // 0x801BE49C
void anim_cmd_adjust_opponent_ext_byte(uint8_t* rdram, DedaraContext* ctx);  // 0x801BE4BC
void anim_cmd_adjust_own_ext_byte(uint8_t* rdram, DedaraContext* ctx);     // 0x801BE4E4
void ext_byte_store_clamped(uint8_t* rdram, DedaraContext* ctx);           // 0x801BE510

// The effect list (fp = the owner; a2 = the record) and the fighter type changes
// (a3 = the handler number and a2 = the state at 0x801BE784, which leaves through the
// `restart_fighter_state` hook).
void anim_cmd_counted_effect(uint8_t* rdram, DedaraContext* ctx);          // 0x801BE614
void effect_entry_alloc(uint8_t* rdram, DedaraContext* ctx);               // 0x801BE638
void anim_cmd_take_opponent_type(uint8_t* rdram, DedaraContext* ctx);      // 0x801BE6B0
void anim_cmd_revert_type_restart(uint8_t* rdram, DedaraContext* ctx);     // 0x801BE720
void fighter_restart_with_type(uint8_t* rdram, DedaraContext* ctx);        // 0x801BE784
void fighter_restart_skip(uint8_t* rdram, DedaraContext* ctx);             // 0x801BE798

// Attack windows: t2 = the extra length (2 for the 6-byte forms), a3 = the kind, a0 = the
// flag byte at the gate.
void anim_cmd_attack_window_40_long(uint8_t* rdram, DedaraContext* ctx);   // 0x801BF1E4
void anim_cmd_attack_window_40(uint8_t* rdram, DedaraContext* ctx);        // 0x801BF1EC
void attack_window_40_entry(uint8_t* rdram, DedaraContext* ctx);           // 0x801BF1F0
void anim_cmd_attack_window_c0_long(uint8_t* rdram, DedaraContext* ctx);   // 0x801BF1FC
void anim_cmd_attack_window_c0(uint8_t* rdram, DedaraContext* ctx);        // 0x801BF204
void attack_window_c0_entry(uint8_t* rdram, DedaraContext* ctx);           // 0x801BF208
void anim_cmd_attack_window_01_long(uint8_t* rdram, DedaraContext* ctx);   // 0x801BF214
void anim_cmd_attack_window_01(uint8_t* rdram, DedaraContext* ctx);        // 0x801BF21C
void attack_window_01_entry(uint8_t* rdram, DedaraContext* ctx);           // 0x801BF220
void anim_cmd_attack_window_80_long(uint8_t* rdram, DedaraContext* ctx);   // 0x801BF228
void anim_cmd_attack_window_80(uint8_t* rdram, DedaraContext* ctx);        // 0x801BF230
void attack_window_80_entry(uint8_t* rdram, DedaraContext* ctx);           // 0x801BF234
void attack_window_gate(uint8_t* rdram, DedaraContext* ctx);               // 0x801BF23C
void attack_window_pass(uint8_t* rdram, DedaraContext* ctx);               // 0x801BF278
void attack_window_store(uint8_t* rdram, DedaraContext* ctx);              // 0x801BF2BC

// The end sequence: the lock of the pair, its start on a target, the end stage (s2 keeps
// the caller's ra) with the shared flags, the round's end for a winner, and the path record
// from the opponent (s4 = its source).
void func_801BE970(uint8_t* rdram, DedaraContext* ctx);                    // 2 bytes
void anim_cmd_end_sequence_start(uint8_t* rdram, DedaraContext* ctx);      // 0x801BEC9C
void end_sequence_flags(uint8_t* rdram, DedaraContext* ctx);               // 0x801BED94
void anim_cmd_end_stage_advance(uint8_t* rdram, DedaraContext* ctx);       // 0x801BEDC4, 2 bytes
void end_stage_advance(uint8_t* rdram, DedaraContext* ctx);                // 0x801BEDD4
void anim_cmd_end_round_for(uint8_t* rdram, DedaraContext* ctx);           // 0x801BEE28
void anim_cmd_opponent_path(uint8_t* rdram, DedaraContext* ctx);           // 0x801BEFB4
void opponent_path_setup(uint8_t* rdram, DedaraContext* ctx);              // 0x801BF06C

// Spawning: a2 = the new record, a3 = its handler number, s5 = the record it stands at.
void object_copy_position(uint8_t* rdram, DedaraContext* ctx);             // 0x801BD9C8
void object_copy_position_entry_801BD9CC(uint8_t* rdram, DedaraContext* ctx);

// Round end: the knock-out voice (a0 = voice, gp), the check and wait that end the fight
// frame, the opponent reset after a knock-down (fp, gp) and the reaction pick (fp).
void fight_voice_request(uint8_t* rdram, DedaraContext* ctx);              // 0x801BD938
void round_end_wait(uint8_t* rdram, DedaraContext* ctx);                   // 0x801BD9EC, a0 = lockout frames
void round_end_check(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BDA58
void fight_frame_abort(uint8_t* rdram, DedaraContext* ctx);                // 0x801BDC30
void func_801BDC84(uint8_t* rdram, DedaraContext* ctx);
void pick_reaction_39_or_40(uint8_t* rdram, DedaraContext* ctx);           // 0x801BDDD4

// Where a command at `a` keeps its 32-bit address word: at the 4-byte boundary reached
// from the end of its first `head` bytes (2 for a command without operands, 4 for one with
// two), so the word may overlap the operand bytes; the next item follows the word.
struct AnimCommandWord {
    uint32_t word;
    uint32_t next;
};
inline AnimCommandWord anim_command_word(uint32_t a, uint32_t head) {
    const uint32_t word = (a + head + 2) & ~3u;
    return {word, word + 4};
}

// The fighter that a side byte names (0: slot 0, 1: slot 1); any other
// value names no fighter, and a command that would write one is passed over.
inline bool anim_side_fighter(uint32_t side, uint32_t* fighter) {
    if (side > 1) return false;
    *fighter = fight_ram::kFightObject + fight_ram::kFightObjectStride * side;
    return true;
}

namespace anim_callee {

inline constexpr uint32_t kDrawOrderMove = 0x801BC52Cu;
inline constexpr uint32_t kAnimStartEntry801BC5D0 = 0x801BC5D0u;
inline constexpr uint32_t kFighterSetStateEntry801BC818 = 0x801BC818u;
inline constexpr uint32_t kAnimScriptRestart = 0x801BCB60u;
inline constexpr uint32_t kAnimCommandDispatch = 0x801BCC84u;
inline constexpr uint32_t kAnimScriptStep = 0x801BCCA0u;
inline constexpr uint32_t kAnimScriptStepAt = 0x801BCCA4u;
inline constexpr uint32_t kAnimScriptStepLoaded = 0x801BCCA8u;
inline constexpr uint32_t kAnimScriptTick = 0x801BCCD8u;
inline constexpr uint32_t kAnimScriptSetTimer = 0x801BCCDCu;
inline constexpr uint32_t kAnimScriptLeave = 0x801BCCE4u;
inline constexpr uint32_t kAnimCmdJump = 0x801BCFDCu;

}  // namespace anim_callee

namespace anim_ram {

// `anim_return_address`: where the interpreter goes when it is done with the object.
inline constexpr uint32_t kAnimReturnAddress = 0x801D88C8u;
// `draw_order_scratch`: the new order is built here, right behind `draw_order_list`.
inline constexpr uint32_t kDrawOrderScratch = 0x801D7428u;
inline constexpr uint32_t kDrawOrderSlots = 40u;

// CPU notices: one chance byte and one value byte per notice group.
inline constexpr uint32_t kCpuNoticeChance = 0x801D9E08u;  // `cpu_notice_chance`
inline constexpr uint32_t kCpuNoticeValue = 0x801D9E48u;   // `cpu_notice_value`
inline constexpr uint32_t kCpuNoticeGroups = 40u;          // groups 1-39 take part

// Fight bytes of the state change and the reaction.
inline constexpr uint32_t kLessonLinesShown = 0x801D8819u;   // `lesson_lines_shown`
inline constexpr uint32_t kLessonReaction = 0x801D8830u;     // `lesson_reaction`: 14 after player 2's change in kind 14
inline constexpr uint32_t kFightByte9DF8 = 0x801D9DF8u;      // 100 is reset to 0 by a reaction
inline constexpr uint32_t kReactionRemap = 0x801DA0A3u;      // nonzero: reactions 0, 3, ... 12 play two on

// Fight overlay data.
inline constexpr uint32_t kAnimTable = 0x801D1D90u;           // `anim_table`, 8-byte entries
inline constexpr uint32_t kFighterAnimTables = 0x801C4954u;   // `fighter_anim_tables`, one word per index
inline constexpr uint32_t kReactionAnimTables = 0x801C4980u;  // `reaction_anim_tables`
inline constexpr uint32_t kTypeAnimTables = 0x801C4B64u;      // `type_anim_tables`
inline constexpr uint32_t kAnimCommandTable = 0x801C4604u;    // `anim_command_table`, one handler per command
inline constexpr uint32_t kAnimScriptSetTable = 0x801C48D0u;  // `anim_script_set_table`
inline constexpr uint32_t kRefStateTable = 0x801C753Eu;       // `ref_state_table`, one byte per handler

// `walk_table_refs`: the walk table of each handler number (step and last stop frame in
// front of it, 64 cycle frames from it).
inline constexpr uint32_t kWalkTableRefs = 0x801C4B0Cu;
// `attack_shape_preset`: the four shape points of the preset attack, in the overlay's code.
inline constexpr uint32_t kAttackShapePreset = 0x801BCF78u;
// `link_block_flag`: nonzero blocks the opponent link.
inline constexpr uint32_t kLinkBlockFlag = 0x801DA098u;

// The byte at virtual address 0x49 (page 0 of the mapped segments) that command 0 tests.
inline constexpr uint32_t kPageZeroHoldByte = 0x49u;

// `anim_table_entry` fields.
inline constexpr uint32_t kEntryScript = 0u;     // word
inline constexpr uint32_t kEntryNumber = 4u;     // byte
inline constexpr uint32_t kEntryParam = 5u;      // byte
inline constexpr uint32_t kEntryFlags = 6u;      // byte
inline constexpr uint32_t kEntryExtra = 7u;      // byte
inline constexpr uint32_t kEntryBytes = 8u;

// `fight_object` fields of the interpreter (the script position +32 and the animation
// number +52 are the fight core's kObjScript and kObjAnimNumber).
using fight_ram::kObjFrame;       // byte: frame number of the pair last taken
using fight_ram::kObjFrameTimer;       // signed word, 1/256 frame; its low byte at +27
using fight_ram::kObjAnimEntryByte;      // byte
using fight_ram::kObjStateByte;
using fight_ram::kObjStateCopy;  // byte: copy of the state number
using fight_ram::kObjFacing;          // signed byte
using fight_ram::kObjFlags;       // byte (the halfword takes the latch +45 too)
using fight_ram::kObjAnimSpeed;       // signed halfword, 256 = normal
using fight_ram::kObjWaitByte;
using fight_ram::kObjTimeScaleBase;     // word, copied into +64 by the restart
using fight_ram::kObjSpawnerHandler;  // byte
using fight_ram::kObjGuardColumn;  // byte
using fight_ram::kObjMoveClass;  // halfword
using fight_ram::kObjStatusKind;  // halfword; bit 0x40 of its byte keeps it at a reaction
// `player_ext` fields.
using fight_ram::kExtStateNumber;  // byte: the fighter's state number
using fight_ram::kExtChangeCounter;

// Round end and knock-out.
inline constexpr uint32_t kArenaPairTable = 0x801BDC3Cu;     // by arena: record index, then the counter value it needs
inline constexpr uint32_t kPerfectFlag = 0x801D886Au;
inline constexpr uint32_t kRoundEndTune = 0x801D91BBu;       // copied to `fight_music_track` with the voice
inline constexpr uint32_t kArenaRecords = 0x801DA070u;       // record bytes by index (from 0x801DA06F by handler)
inline constexpr uint32_t kHandlerRecords = 0x801DA06Fu;
inline constexpr uint32_t kLossesToComputer = 0x801DA083u;
inline constexpr uint32_t kPropEventCounter = 0x801D7E84u;   // `prop_event_counter`
inline constexpr uint32_t kKnockoutWaits = 0x801D91ADu;      // last-bar waits for the opponent's move
// Flow, field and value commands.
inline constexpr uint32_t kDistanceMarginTable = 0x801C4FE0u;  // `distance_margin_table`, one byte per handler
inline constexpr uint32_t kFadeEntryHalf = 0x801D7E8Eu;        // halfword of the fade entry at 0x801D7E8C
inline constexpr uint32_t kTypeScriptTable = 0x801C48A4u;      // one script word per handler number

// A run that takes this many items (pairs and commands) without leaving meets a script
// that loops for ever; so does a reaction whose script scan passes this many words.
inline constexpr uint32_t kAnimItemLimit = 4096u;

}  // namespace anim_ram

}  // namespace bmk::translated
