#pragma once
// The animated overlays of the character pictures on the selection screen's side panels:
// one handler per character, reached by the address in its record. Each takes a0 the list
// pointer word, a1 and a2 the side's origin in pixels, a3 the panel clock, sp+0x10 the
// character record and sp+0x14 the mirror flag (1 for the right side).
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void picture_anim_801BB054(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BB24C(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BB43C(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BB640(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BB850(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BBA44(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BBDB8(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BBFF0(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BC224(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BC430(uint8_t* rdram, DedaraContext* ctx);
void picture_anim_801BC560(uint8_t* rdram, DedaraContext* ctx);

}  // namespace bmk::translated
