#pragma once
// The front end's entry: one visit from the main loop, with its mode loop and the further
// entries the attract cycle's jump table names.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void front_end_main(uint8_t* rdram, DedaraContext* ctx);         // 0x801ACB20: a0 `fight_results_block`
void front_end_loop_head(uint8_t* rdram, DedaraContext* ctx);    // 0x801AD2CC
void attract_title(uint8_t* rdram, DedaraContext* ctx);          // 0x801AD318: attract step 0
void attract_image_load(uint8_t* rdram, DedaraContext* ctx);     // 0x801AD344: attract steps 1 and 5
void attract_presentation(uint8_t* rdram, DedaraContext* ctx);   // 0x801AD3B0: attract step 2
void attract_fighter_row(uint8_t* rdram, DedaraContext* ctx);    // 0x801AD3E4: attract step 3
void attract_demo_fight(uint8_t* rdram, DedaraContext* ctx);     // 0x801AD470: attract step 4

}  // namespace bmk::translated
