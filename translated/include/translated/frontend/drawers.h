#pragma once
// Small drawers of the front end's screens: a character's palettes and their colour-table
// load, and the elements that take their matrices from the frame's matrix pool.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void menu_texture_copy(uint8_t* rdram, DedaraContext* ctx);       // 0x801B790C: a0 record (0 allowed), a1 side
void menu_ci_texture_load(uint8_t* rdram, DedaraContext* ctx);    // 0x801B7A18: a0 list pointer word, a1 record, a2 side; v0 2 or 0
void fe_element_matrices(uint8_t* rdram, DedaraContext* ctx);     // 0x801C15E0: a0 list pointer word
void fe_element_draw_tinted(uint8_t* rdram, DedaraContext* ctx);  // 0x801C17D0: a0 list word, a1-a3 x y z; sp+16.. r g b a

}  // namespace bmk::translated
