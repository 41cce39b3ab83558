#pragma once
// The front end's mode switch, music switch, waits for the tasks in flight, the menu entry
// for the chosen kind of game, the settings reset and the hand-over of a match.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void fe_music_change(uint8_t* rdram, DedaraContext* ctx);          // 0x801AEAD4: a0 tune
void fe_music_current(uint8_t* rdram, DedaraContext* ctx);         // 0x801AEB14: v0 tune
void fe_wait_pending_done(uint8_t* rdram, DedaraContext* ctx);     // 0x801AEB20
void fe_wait_pending_blanked(uint8_t* rdram, DedaraContext* ctx);  // 0x801AEBB0
void fe_set_mode(uint8_t* rdram, DedaraContext* ctx);              // 0x801AEC64: a0 mode
void fe_enter_menu(uint8_t* rdram, DedaraContext* ctx);            // 0x801AECB8: a0 controller
void fe_enter_menu_type0(uint8_t* rdram, DedaraContext* ctx);      // 0x801AED10
void fe_enter_menu_type1(uint8_t* rdram, DedaraContext* ctx);      // 0x801AED24
void fe_enter_menu_type2(uint8_t* rdram, DedaraContext* ctx);      // 0x801AED38
void fe_enter_menu_type3(uint8_t* rdram, DedaraContext* ctx);      // 0x801AED4C
void fe_enter_menu_type4(uint8_t* rdram, DedaraContext* ctx);      // 0x801AED5C
void settings_block_reset(uint8_t* rdram, DedaraContext* ctx);     // 0x801AED94
void fe_start_match(uint8_t* rdram, DedaraContext* ctx);           // 0x801AEE04: a0-a3 the match bytes

}  // namespace bmk::translated
