#pragma once
// The display lists' 64-byte fixed-point matrix (16 integer halves, then 16 fraction
// halves, row-major), its conversions to and from the float matrix, and the fixed-point
// wrappers of the float builders (destination first, then the builder's parameters).
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void mtx_f_to_fixed(uint8_t* rdram, DedaraContext* ctx);     // 0x80037080: mf, m
void mtx_fixed_to_f(uint8_t* rdram, DedaraContext* ctx);     // 0x80037238: mf, m
void mtx_ident(uint8_t* rdram, DedaraContext* ctx);          // 0x80037208
void mtx_translate(uint8_t* rdram, DedaraContext* ctx);      // 0x800337C8
void mtx_scale(uint8_t* rdram, DedaraContext* ctx);          // 0x80033F24
void mtx_rotate(uint8_t* rdram, DedaraContext* ctx);         // 0x800339B4
void mtx_rotate_rpy(uint8_t* rdram, DedaraContext* ctx);     // 0x80036E1C
void mtx_perspective(uint8_t* rdram, DedaraContext* ctx);    // 0x80032EC0
void mtx_ortho(uint8_t* rdram, DedaraContext* ctx);          // 0x80037544
void mtx_lookat(uint8_t* rdram, DedaraContext* ctx);         // 0x80033E50
void mtx_lookat_hilite(uint8_t* rdram, DedaraContext* ctx);  // 0x800336BC

}  // namespace bmk::translated
