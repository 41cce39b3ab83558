#pragma once
// The computer opponent's script interpreter, its script choice and its test-and-jump
// commands, and the addresses of the neighbours it reaches through the function table.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Interpreter: one routine with eight entries.
void cpu_ai_run(uint8_t* rdram, DedaraContext* ctx);                 // 0x801C0150, v1 = player
void cpu_ai_select_script(uint8_t* rdram, DedaraContext* ctx);       // 0x801C09FC
void cpu_ai_reload_command(uint8_t* rdram, DedaraContext* ctx);      // 0x801C0B54
void cpu_ai_next_command(uint8_t* rdram, DedaraContext* ctx);        // 0x801C0B58
void cpu_ai_dispatch_loaded(uint8_t* rdram, DedaraContext* ctx);     // 0x801C0B5C
void cpu_ai_continue_command(uint8_t* rdram, DedaraContext* ctx);    // 0x801C0BAC
void cpu_ai_end_frame(uint8_t* rdram, DedaraContext* ctx);           // 0x801C0BD4
void cpu_ai_end_frame_keep_ra(uint8_t* rdram, DedaraContext* ctx);   // 0x801C0BD8
void cpu_ai_fallback_script(uint8_t* rdram, DedaraContext* ctx);     // 0x801C0BE8, t9 = script
void cpu_ai_start_script(uint8_t* rdram, DedaraContext* ctx);        // 0x801C0BF4, t3 = category

// Test-and-jump commands and their shared tails.
void ai_cmd_jump_if_opponent_byte(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1578
void ai_cmd_jump_if_own_byte(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1580
void ai_byte_test_body(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1584
void ai_cmd_jump_if_in_reach(uint8_t* rdram, DedaraContext* ctx);  // 0x801C15C4
void ai_compare_branch(uint8_t* rdram, DedaraContext* ctx);  // 0x801C15E0
void ai_compare_branch_aligned(uint8_t* rdram, DedaraContext* ctx);  // 0x801C15E4
void ai_cmd_jump_if_distance_at_least(uint8_t* rdram, DedaraContext* ctx);  // 0x801C15FC
void ai_cmd_jump_if_state_at_least(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1610
void ai_cmd_jump_if_level_at_least(uint8_t* rdram, DedaraContext* ctx);  // 0x801C161C
void ai_cmd_jump_if_level_at_most(uint8_t* rdram, DedaraContext* ctx);  // 0x801C162C
void ai_cmd_jump_if_opponent_height_at_least(uint8_t* rdram, DedaraContext* ctx);  // 0x801C163C
void ai_cmd_jump_if_opponent_height_at_most(uint8_t* rdram, DedaraContext* ctx);  // 0x801C164C
void ai_cmd_jump_if_opponent_vspeed_at_least(uint8_t* rdram, DedaraContext* ctx);  // 0x801C165C
void ai_cmd_jump_if_opponent_vspeed_at_most(uint8_t* rdram, DedaraContext* ctx);  // 0x801C166C
void ai_cmd_jump_by_chance(uint8_t* rdram, DedaraContext* ctx);  // 0x801C167C
void ai_cmd_jump_if_opponent_status_40(uint8_t* rdram, DedaraContext* ctx);  // 0x801C16A0
void ai_cmd_jump_if_recent_status_40(uint8_t* rdram, DedaraContext* ctx);  // 0x801C16AC
void ai_cmd_jump_if_opponent_status_clear(uint8_t* rdram, DedaraContext* ctx);  // 0x801C16B8
void ai_cmd_jump_if_recent_status_clear(uint8_t* rdram, DedaraContext* ctx);  // 0x801C16C4
void ai_cmd_jump_if_chance_recent_80(uint8_t* rdram, DedaraContext* ctx);  // 0x801C16D0
void ai_skip_target(uint8_t* rdram, DedaraContext* ctx);  // 0x801C170C
void ai_cmd_jump_if_opponent_status_80(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1718
void ai_status_test_opponent(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1730
void ai_status_test_recent_80(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1738
void ai_status_test_recent(uint8_t* rdram, DedaraContext* ctx);  // 0x801C175C
void ai_status_test_level(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1778
void ai_cmd_jump_if_level_at_least_alt(uint8_t* rdram, DedaraContext* ctx);  // 0x801C17AC
void ai_cmd_jump_if_opponent_status_10(uint8_t* rdram, DedaraContext* ctx);  // 0x801C17BC
void ai_cmd_select_1(uint8_t* rdram, DedaraContext* ctx);  // 0x801C17F4
void ai_cmd_select_2(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1800
void ai_cmd_select_3(uint8_t* rdram, DedaraContext* ctx);  // 0x801C180C
void ai_cmd_select_4(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1818
void ai_select_cases(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1820
void ai_select_next_case(uint8_t* rdram, DedaraContext* ctx);  // 0x801C1828
void ai_select_case_false(uint8_t* rdram, DedaraContext* ctx);  // 0x801C185C

namespace ai_callee {

inline constexpr uint32_t kCpuAiReset = 0x801C011Cu;
inline constexpr uint32_t kCpuAiResetEntry801C0120 = 0x801C0120u;
inline constexpr uint32_t kCpuAiResetEntry801C0128 = 0x801C0128u;
inline constexpr uint32_t kCpuAiResetEntry801C0138 = 0x801C0138u;
inline constexpr uint32_t kCpuAiResetEntry801C013C = 0x801C013Cu;
inline constexpr uint32_t kCpuAiHealthLead = 0x801C1870u;   // s6 = own health lead
inline constexpr uint32_t kCpuAiDropScript = 0x801C1AA4u;
inline constexpr uint32_t kCpuAiThreatScan = 0x801C1B10u;   // t3 = squared distance of the nearest threat
inline constexpr uint32_t kAiCondFlagClear = 0x801C1970u;   // select case kinds 0 to 2
inline constexpr uint32_t kAiCondAhead = 0x801C1938u;
inline constexpr uint32_t kAiCondBehind = 0x801C1954u;

}  // namespace ai_callee

}  // namespace bmk::translated
