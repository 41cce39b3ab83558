#pragma once
// Viewing-matrix builders that also fill the 32-byte look-at record (the view's X and Y
// axes as signed bytes) and, for the highlight form, the 16-byte highlight record.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// 0x80033A10: mf, lookat, eye x, y, z, at x, y, z, up x, y, z.
void mtx_lookat_f(uint8_t* rdram, DedaraContext* ctx);
// 0x80032F50: mf, lookat, hilite, eye, at, up, light 1, light 2 (x, y, z each), width, height.
void mtx_lookat_hilite_f(uint8_t* rdram, DedaraContext* ctx);

}  // namespace bmk::translated
