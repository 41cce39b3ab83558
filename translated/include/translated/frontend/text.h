#pragma once
// The front end's text: strings drawn as rows of glyph models, flat-coloured (the tabbed and
// the scaled drawer) or lit by a circling reflection (the glyph-model text), and the two
// drawers that measure a string first to centre it or end it at a point.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// a0 list pointer word, a1 matrices, a2 text, a3 x; sp+0x10 y, +0x14 z, +0x18..+0x24 r g b a.
// v0 = slots filled (1 + glyphs).
void fe_text_draw_tabbed(uint8_t* rdram, DedaraContext* ctx);  // 0x801BE610
// As above, then sp+0x28 scale (negative: the character to pulse). v0 = slots filled.
void fe_text_draw_3d(uint8_t* rdram, DedaraContext* ctx);      // 0x801BEA3C
// a0 list pointer word, a1 matrices, a2 text, a3 x; sp+16 y, +20 z, +24 mode, +28 scale, +32 angle.
void fe_glyph_draw_3d(uint8_t* rdram, DedaraContext* ctx);     // 0x801BEF64
// a3 x of the right end; sp+16 y, +20 z, +24..+36 r g b a, +40 scale.
void fe_draw_text(uint8_t* rdram, DedaraContext* ctx);         // 0x801BF510
// a3 x of the centre; sp+16 y, +20 z, +24 scale.
void fe_draw_text_models(uint8_t* rdram, DedaraContext* ctx);  // 0x801BF630

namespace frontend {
inline constexpr uint32_t kFeTextDrawTabbed = 0x801BE610u;
inline constexpr uint32_t kFeTextDraw3d = 0x801BEA3Cu;
inline constexpr uint32_t kFeGlyphDraw3d = 0x801BEF64u;
inline constexpr uint32_t kFeDrawText = 0x801BF510u;
inline constexpr uint32_t kFeDrawTextModels = 0x801BF630u;
}  // namespace frontend

}  // namespace bmk::translated
