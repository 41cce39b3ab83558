#pragma once
// Builders of the 4x4 single-precision matrix (row-major, row vectors, translation in
// row 3) in game RAM. Angles are in degrees.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void mtx_ident_f(uint8_t* rdram, DedaraContext* ctx);        // 0x80037180: mf
void mtx_translate_f(uint8_t* rdram, DedaraContext* ctx);    // 0x80033780: mf, x, y, z
void mtx_scale_f(uint8_t* rdram, DedaraContext* ctx);        // 0x80033ED0: mf, x, y, z
void mtx_rotate_f(uint8_t* rdram, DedaraContext* ctx);       // 0x80033820: mf, angle, x, y, z
void mtx_rotate_rpy_f(uint8_t* rdram, DedaraContext* ctx);   // 0x80036CD0: mf, rx, ry, rz
void mtx_perspective_f(uint8_t* rdram, DedaraContext* ctx);  // 0x80032C90: mf, norm, fovy, aspect, near, far, scale
void mtx_ortho_f(uint8_t* rdram, DedaraContext* ctx);        // 0x800373F0: mf, l, r, b, t, near, far, scale
void mtx_mul_f(uint8_t* rdram, DedaraContext* ctx);          // 0x80036F10: a, b, result
void mtx_xform_point_f(uint8_t* rdram, DedaraContext* ctx);  // 0x80036E70: mf, x, y, z, &ox, &oy, &oz

}  // namespace bmk::translated
