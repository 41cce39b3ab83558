#pragma once
// Command-move recognition: `move_command_match` with its entries (the record walk, the
// sequence walk over the input history, the start arbitration and the pending-move retry)
// and the 25 condition handlers that move sequences run. Also the game-RAM names of the
// move scripts' tables and of the match bytes.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Empty routine just before the matcher.
void empty_return_801BB918(uint8_t* rdram, DedaraContext* ctx);

// The matcher. In: a0 = stance column, v1 = newly pressed attack buttons, t9 = newly
// released ones, fp = the fighter, gp = its slot. Out: a2 = state number or -1, s4 = X.
void move_command_match(uint8_t* rdram, DedaraContext* ctx);                    // 0x801BB920
void move_record_test(uint8_t* rdram, DedaraContext* ctx);                      // 0x801BB948, a1 = record
void move_match_none(uint8_t* rdram, DedaraContext* ctx);                       // 0x801BB9E8
void move_match_clear_trigger(uint8_t* rdram, DedaraContext* ctx);              // 0x801BB9EC
void move_match_drop_restore(uint8_t* rdram, DedaraContext* ctx);               // 0x801BB9F8, a2 = gauge
void move_sequence_start(uint8_t* rdram, DedaraContext* ctx);                   // 0x801BBA18
void move_sequence_done(uint8_t* rdram, DedaraContext* ctx);                    // 0x801BBA20, t4 = 0 matched
// Retry of a pending move: a2 = M, s4 = X, s7 = release flag.
void move_command_match_entry_801BBAEC(uint8_t* rdram, DedaraContext* ctx);
void move_element_next(uint8_t* rdram, DedaraContext* ctx);                     // 0x801BBCE0
void move_element_verdict(uint8_t* rdram, DedaraContext* ctx);                  // 0x801BBD70, t5 < 0 holds
void move_sequence_fail(uint8_t* rdram, DedaraContext* ctx);                    // 0x801BBD78

// Condition handlers: t2 = just past the element [code, b1, b2], t5 = b1.
void move_cond_near(uint8_t* rdram, DedaraContext* ctx);                        // 224, 0x801BBDD4
void move_cond_far(uint8_t* rdram, DedaraContext* ctx);                         // 234, 0x801BBE40
void move_cond_held_recently(uint8_t* rdram, DedaraContext* ctx);               // 225, 0x801BBE84
void move_cond_value_reached(uint8_t* rdram, DedaraContext* ctx);               // 246, 0x801BBEF8
void move_cond_value_reached_entry_801BBF00(uint8_t* rdram, DedaraContext* ctx);  // 229
void move_cond_value_reached_entry_801BBF08(uint8_t* rdram, DedaraContext* ctx);  // 226
void move_cond_opponent_value_reached(uint8_t* rdram, DedaraContext* ctx);      // 232, 0x801BBF98
void move_cond_opponent_weak(uint8_t* rdram, DedaraContext* ctx);               // 233, 0x801BC04C
void move_cond_state_is(uint8_t* rdram, DedaraContext* ctx);                    // 230, 0x801BC1F0
void move_cond_state_is_entry_801BC1F8(uint8_t* rdram, DedaraContext* ctx);     // 227
void move_cond_opponent_flag(uint8_t* rdram, DedaraContext* ctx);               // 228, 0x801BC220
void move_cond_opponent_low(uint8_t* rdram, DedaraContext* ctx);                // 231, 0x801BC244
void move_cond_opponent_high(uint8_t* rdram, DedaraContext* ctx);               // 235, 0x801BC268
void move_cond_no_own_object18(uint8_t* rdram, DedaraContext* ctx);             // 236, 0x801BC288
void move_cond_player_state_min(uint8_t* rdram, DedaraContext* ctx);            // 237, 0x801BC2D0
void move_cond_spend_gauge(uint8_t* rdram, DedaraContext* ctx);                 // 238, 0x801BC2E4
void move_cond_struggling(uint8_t* rdram, DedaraContext* ctx);                  // 239, 0x801BC318
void move_cond_health_min(uint8_t* rdram, DedaraContext* ctx);                  // 240, 0x801BC344
void move_cond_ext35_is(uint8_t* rdram, DedaraContext* ctx);                    // 241, 0x801BC368
void move_cond_pair_byte_is(uint8_t* rdram, DedaraContext* ctx);                // 242, 0x801BC394
void move_set_param(uint8_t* rdram, DedaraContext* ctx);                        // 243, 0x801BC3B0
void move_set_param_entry_801BC3BC(uint8_t* rdram, DedaraContext* ctx);         // t5 low byte = param
void move_set_param_entry_801BC3C4(uint8_t* rdram, DedaraContext* ctx);
void move_cond_alt_move(uint8_t* rdram, DedaraContext* ctx);                    // 244, 0x801BC3CC
void move_cond_linked(uint8_t* rdram, DedaraContext* ctx);                      // 245, 0x801BC400
void move_cond_ext_timer_running(uint8_t* rdram, DedaraContext* ctx);           // 247, 0x801BC434
void move_cond_fight_byte_clear(uint8_t* rdram, DedaraContext* ctx);            // 248, 0x801BC440

namespace move_ram {

// Fight overlay data.
inline constexpr uint32_t kMoveListTable = 0x801C49A0u;      // `move_list_table`: 4 words per handler number
inline constexpr uint32_t kMoveWindowTable = 0x801C4BBCu;    // `move_window_table`: one word per handler number
inline constexpr uint32_t kHandlerWidthTable = 0x801C4FB4u;  // `handler_width_table`: one byte per handler number
// `direction_code_table`: 80 halfwords in the matcher's code area; the view of a fighter
// facing the other way starts 10 halfwords further.
inline constexpr uint32_t kDirectionCodeTable = 0x801BBC40u;
inline constexpr uint32_t kDirectionMirrorBytes = 20u;
inline constexpr uint32_t kMoveOpcodeTable = 0x801BC498u;    // `move_opcode_table`: handlers of codes 224-248

// Match bytes, shared by both fighters. The collision pass clears the four with one word at
// the start of each pass, and while `match_trigger_mask` is nonzero during a pass it throws
// out projectile contacts (a projectile carrier's hit sets it to 18).
inline constexpr uint32_t kMatchTriggerMask = 0x801DA0B4u;   // `match_trigger_mask`
inline constexpr uint32_t kMatchEndCode = 0x801DA0B5u;       // `match_end_code`
inline constexpr uint32_t kMatchMoveParam = 0x801DA0B6u;     // `match_move_param`, cleared with the next byte
inline constexpr uint32_t kMatchActionCode = 0x801DA0B7u;    // `match_action_code`
inline constexpr uint32_t kMatchStateHint = 0x801D9F6Cu;     // `match_state_hint`

// Fight bytes that the conditions test.
inline constexpr uint32_t kFightByte922A = 0x801D922Au;
inline constexpr uint32_t kFightByteA095 = 0x801DA095u;
inline constexpr uint32_t kFightByteA099 = 0x801DA099u;
inline constexpr uint32_t kLooseHealthRule = 0x801DA09Fu;
// The byte in the mapped page 0 that condition 232 adds for an opponent count of 1.
inline constexpr uint32_t kPageZeroCountByte = 0xB9u;

// Element codes and the ring.
inline constexpr uint32_t kFirstCondition = 224u;
inline constexpr uint32_t kLastCondition = 248u;
inline constexpr uint32_t kTerminatorFrom = 254u;
inline constexpr uint32_t kPressElement = 255u;
inline constexpr uint32_t kLatchOnly = 255u;

// Bounds of the walks over script data that only an end marker stops.
inline constexpr uint32_t kMoveRecordLimit = 4096u;      // records of one walk
inline constexpr uint32_t kSequenceElementLimit = 4096u; // triples before a terminator
inline constexpr uint32_t kWindowListLimit = 4096u;      // bytes of one window list
inline constexpr uint32_t kConditionLimit = 8192u;       // condition elements run by one walk

}  // namespace move_ram

}  // namespace bmk::translated
