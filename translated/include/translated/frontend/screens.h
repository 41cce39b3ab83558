#pragma once
// The front end's screen runner, the screen starters and the core's screen routines.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void run_screen(uint8_t* rdram, DedaraContext* ctx);           // 0x801ADB1C: a0 background, a1 draw, a2 logic
void fe_mode5_draw(uint8_t* rdram, DedaraContext* ctx);        // 0x801ADE04
void fe_mode5_step(uint8_t* rdram, DedaraContext* ctx);        // 0x801ADE5C
void fe_scene_background(uint8_t* rdram, DedaraContext* ctx);  // 0x801ADEC0
void fe_mode1_draw(uint8_t* rdram, DedaraContext* ctx);        // 0x801ADF1C
void fe_mode1_step(uint8_t* rdram, DedaraContext* ctx);        // 0x801ADF50
void fe_mode8_draw(uint8_t* rdram, DedaraContext* ctx);        // 0x801ADF84
void fe_mode8_step(uint8_t* rdram, DedaraContext* ctx);        // 0x801ADFC8
void fe_mode4_step(uint8_t* rdram, DedaraContext* ctx);        // 0x801AE030
void fe_mode2_step(uint8_t* rdram, DedaraContext* ctx);        // 0x801AE064
void fe_mode6_step(uint8_t* rdram, DedaraContext* ctx);        // 0x801AE098
void fe_mode3_draw(uint8_t* rdram, DedaraContext* ctx);        // 0x801AE0CC
void fe_mode3_logic(uint8_t* rdram, DedaraContext* ctx);       // 0x801AE114
void fe_mode3_step(uint8_t* rdram, DedaraContext* ctx);        // 0x801AE388

}  // namespace bmk::translated
