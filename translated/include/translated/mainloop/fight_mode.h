#pragma once
// The fight-mode frame step: controllers to command words, one fight frame, the pause
// menu and the states that end the fight mode.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void run_fight_mode(uint8_t* rdram, DedaraContext* ctx);                 // 0x80011824
// Entries inside run_fight_mode's body, each running the rest of the step.
void run_fight_mode_pause_loop_80011D3C(uint8_t* rdram, DedaraContext* ctx);
void run_fight_mode_start_case0_80011F18(uint8_t* rdram, DedaraContext* ctx);
void run_fight_mode_start_case1_80011F44(uint8_t* rdram, DedaraContext* ctx);
void run_fight_mode_start_case2_80011F7C(uint8_t* rdram, DedaraContext* ctx);
void run_fight_mode_start_case3_80011F98(uint8_t* rdram, DedaraContext* ctx);
void run_fight_mode_start_case4_80011FB4(uint8_t* rdram, DedaraContext* ctx);
void pad_to_commands(uint8_t* rdram, DedaraContext* ctx);                // 0x8001205C, v0 = command word
void sound_handles_stop(uint8_t* rdram, DedaraContext* ctx);             // 0x80012724

}  // namespace bmk::translated
