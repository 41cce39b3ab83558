#pragma once
// Fighter control, from the control root to the upkeep step: the root with its change
// counter and gate, the line-up change, the sequence counter and stand-off target, the
// input gate with its pad override, the upkeep step and the fighter field resets. The
// steps hand over to each other by continuations with fp = the fighter, gp = its slot and
// k1 = its pad record. Also the game-RAM names that only these steps use.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Field resets: fp = a fighter; no register but at changes.
void fighter_clear_move_globals(uint8_t* rdram, DedaraContext* ctx);           // 0x801B03B8
void object_clear_motion_fields(uint8_t* rdram, DedaraContext* ctx);           // 0x801B03EC
void fighter_clear_flags(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B0414

// Control root and its gate (a1 = change counter for the second entry).
void sequence_object_spawn(uint8_t* rdram, DedaraContext* ctx);                // 0x801B01B4
void fighter_control_root(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B027C
void fighter_control_gate(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B063C
void fighter_control_gate_entry_801B0640(uint8_t* rdram, DedaraContext* ctx);

// Line-up change: t0 = the line-up record, a2 = position, a3 = member count on entry.
void lineup_advance(uint8_t* rdram, DedaraContext* ctx);                       // 0x801B0434
void lineup_member_enter(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B0528
void clear_words(uint8_t* rdram, DedaraContext* ctx);                          // 0x801B06B8, a0 .. a1

void sequence_counter_step(uint8_t* rdram, DedaraContext* ctx);                // 0x801B06CC

// Input gate (v1 = pad word for the entry) and pad override (v1 = direction; a0 = held
// and pressed halves; a0 = held, v1 = pressed).
void fighter_input_gate(uint8_t* rdram, DedaraContext* ctx);                   // 0x801B084C
void fighter_input_gate_entry_801B0850(uint8_t* rdram, DedaraContext* ctx);
void pad_override(uint8_t* rdram, DedaraContext* ctx);                         // 0x801B09E8
void pad_override_entry_801B09F4(uint8_t* rdram, DedaraContext* ctx);
void pad_override_entry_801B09F8(uint8_t* rdram, DedaraContext* ctx);

// Upkeep (v1 = health for the entry) and the countdowns (v1 = byte +164 for the entry).
void fighter_upkeep(uint8_t* rdram, DedaraContext* ctx);                       // 0x801B0A08
void fighter_upkeep_entry_801B0A0C(uint8_t* rdram, DedaraContext* ctx);
void func_801B0C1C(uint8_t* rdram, DedaraContext* ctx);
void fighter_countdowns(uint8_t* rdram, DedaraContext* ctx);                   // 0x801B0C54
void fighter_countdowns_entry_801B0C5C(uint8_t* rdram, DedaraContext* ctx);

// Timer step (v1 = half `player_ext` +168 for the entry) and hold step (v0 = newly pressed
// buttons for the entry; leaves k0 = the handler's parameter record, a2 = last frame's hold
// latch, a0 = the hold bit). The limit test takes a1 = recovery counter, t2 = limit (and
// at for its entry).
void fighter_timers_step(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B0CC8
void fighter_timers_step_entry_801B0CCC(uint8_t* rdram, DedaraContext* ctx);
void fighter_hold_step(uint8_t* rdram, DedaraContext* ctx);                    // 0x801B1020
void fighter_hold_step_entry_801B1024(uint8_t* rdram, DedaraContext* ctx);
void fighter_recovery_limit_test(uint8_t* rdram, DedaraContext* ctx);          // 0x801B11B8
void fighter_recovery_limit_test_entry_801B11BC(uint8_t* rdram, DedaraContext* ctx);
void fighter_script_reset(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B11D4

// Release step (a2 = last frame's latch, a0 = the hold bit), the zero-health steps, the
// count report (t2 = counting fighter, a3 = count) and the vertical step.
void fighter_release_step(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B11F0
void fighter_release_reaction(uint8_t* rdram, DedaraContext* ctx);             // 0x801B12AC
void func_801B12C4(uint8_t* rdram, DedaraContext* ctx);
void damage_percent_update(uint8_t* rdram, DedaraContext* ctx);                // 0x801B1344, t4 = percentage
void damage_percent_update_entry_801B13D8(uint8_t* rdram, DedaraContext* ctx);
void damage_percent_update_entry_801B1464(uint8_t* rdram, DedaraContext* ctx);
void fighter_pending_handler_step(uint8_t* rdram, DedaraContext* ctx);         // 0x801B1484
void fighter_pending_handler_step_entry_801B1490(uint8_t* rdram, DedaraContext* ctx);
void fighter_zero_health_test(uint8_t* rdram, DedaraContext* ctx);             // 0x801B14A0
void fighter_zero_health_reaction(uint8_t* rdram, DedaraContext* ctx);         // 0x801B14DC
void fighter_vertical_step(uint8_t* rdram, DedaraContext* ctx);                // 0x801B1560

// Action step (a0 = the new height, a2 = the floor level; leaves v0 = newly pressed << 16 |
// held) and the script starts behind it (t0 = the script), which fall into the fighter step.
void fighter_action_step(uint8_t* rdram, DedaraContext* ctx);                  // 0x801B15FC
void fighter_resume_script(uint8_t* rdram, DedaraContext* ctx);                // 0x801B1A04
void fighter_start_script(uint8_t* rdram, DedaraContext* ctx);                 // 0x801B1A08
void fighter_set_script(uint8_t* rdram, DedaraContext* ctx);                   // 0x801B1A10

// Script link step (t0 = the next script; leaves t0 = the press-accept mask, a0 = the linked
// slot and a3 = the guard test's value).
void fighter_script_link_step(uint8_t* rdram, DedaraContext* ctx);             // 0x801B1A24

// Guard test (a0 = the object guarded against, a3 = side value, or its handler number for
// the entry; v0 = pressed << 16 | held, t0 = press-accept mask), the animation start by type
// (a2 = animation), the round-end gate, and the slowed state change (a2 = state table,
// t2 = the state-setting entry that `jump_to_t2` reaches).
void fighter_guard_step(uint8_t* rdram, DedaraContext* ctx);                   // 0x801B1C78
void fighter_guard_step_entry_801B1C94(uint8_t* rdram, DedaraContext* ctx);
void fighter_action_anim_start(uint8_t* rdram, DedaraContext* ctx);            // 0x801B1D80
void fighter_round_end_gate(uint8_t* rdram, DedaraContext* ctx);               // 0x801B1DB4
void fighter_slow_state(uint8_t* rdram, DedaraContext* ctx);                   // 0x801B1F08
void jump_to_t2(uint8_t* rdram, DedaraContext* ctx);                           // 0x801B1F30

// Move-match step (v0 as above, t0 = press-accept mask): a command move, a pending move
// tried again, or the crouch.
void fighter_move_match_step(uint8_t* rdram, DedaraContext* ctx);              // 0x801B1F38

// State restart (a2 = the new state) and the fighter step that it falls into; both end in
// `object_state_done`.
void fighter_state_restart(uint8_t* rdram, DedaraContext* ctx);                // 0x801B20F4
void fighter_step(uint8_t* rdram, DedaraContext* ctx);                         // 0x801B2144

namespace control_callee {

inline constexpr uint32_t kFighterTimersStep = 0x801B0CC8u;
inline constexpr uint32_t kFighterTimersStepEntry801B0CCC = 0x801B0CCCu;
inline constexpr uint32_t kFunc801B9FBC = 0x801B9FBCu;            // the sequence's timed events
inline constexpr uint32_t kFillTable801D9E08 = 0x801BAF2Cu;       // CPU notice tables from `cpu_level`
inline constexpr uint32_t kObjectCopyPosition = 0x801BD9C8u;
inline constexpr uint32_t kFighterActionStep = 0x801B15FCu;
inline constexpr uint32_t kFighterFaceOpponent = 0x801B616Cu;
inline constexpr uint32_t kEffectSpawnRotated = 0x801B42A4u;
inline constexpr uint32_t kObjectApplyGravity = 0x801B65F0u;
inline constexpr uint32_t kStageObjectEffect = 0x801B6770u;
inline constexpr uint32_t kPickReaction39Or40 = 0x801BDDD4u;
inline constexpr uint32_t kFighterRestartWithType = 0x801BE784u;

}  // namespace control_callee

namespace control_ram {

inline constexpr uint32_t kFightByteA093 = 0x801DA093u;     // nonzero: the root marks `player_ext` +112
inline constexpr uint32_t kFightByteA094 = 0x801DA094u;     // nonzero: acts as fight state 3 for the mark
inline constexpr uint32_t kEnteringSlot = 0x801D91B2u;       // slot of the member that entered last
inline constexpr uint32_t kLowHealthTune = 0x801D91B9u;      // tune for the last member's low health
inline constexpr uint32_t kFightByte9F30 = 0x801D9F30u;      // nonzero clears the pads
inline constexpr uint32_t kFightWord9F44 = 0x801D9F44u;
inline constexpr uint32_t kFightWord9F48 = 0x801D9F48u;
inline constexpr uint32_t kEndPose = 0x801D9F41u;           // pose byte of the round-end command
// Fight overlay data.
inline constexpr uint32_t kChangeStateTable = 0x801C754Au;   // `change_state_table`, by change count
inline constexpr uint32_t kStandOffTable = 0x801C4FF5u;      // `stand_off_table`: 12 x row + handler
inline constexpr uint32_t kStandOffRowBytes = 12u;
inline constexpr uint32_t kSpawnPickTable = 0x801B9BA8u;     // `spawn_pick_table`, 8 bytes
inline constexpr uint32_t kHandlerParamTable = 0x801C4928u;  // `handler_param_table`, a word by handler
inline constexpr uint32_t kHandlerScriptTable = 0x801C4AE0u; // `handler_script_table`, a word by handler
inline constexpr uint32_t kZeroHealthReactionTable = 0x801C4FF6u;  // `zero_health_reaction_table`, by handler
inline constexpr uint32_t kDrawOrderRequest = 0x801D91AAu;   // `draw_order_request`: 0x80 + slot

// `player_lists` record: position, count, then the member codes.
inline constexpr uint32_t kLineupBytes = 16u;
inline constexpr uint32_t kLineupPosition = 0u;
inline constexpr uint32_t kLineupCount = 1u;
inline constexpr uint32_t kLineupMembers = 2u;
inline constexpr uint32_t kLineupMaxMembers = 14u;

// The CPU opponent's areas a CPU member's entry clears (from the ai area's names).
inline constexpr uint32_t kCpuLearnDecayedBytes = 1600u;
inline constexpr uint32_t kCpuAiRecordsBytes = 64u;
inline constexpr uint32_t kCpuAiRingsBytes = 512u;

}  // namespace control_ram

}  // namespace bmk::translated
