#pragma once
// The front end's image drawers: an image or a rectangle of it cut into tiles, each tile a
// texture load and a scissored texture rectangle; and the masked tile drawer, which skips
// absent tiles and draws present ones in runs of up to five.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// a0 list pointer word, a1 image, a2 format, a3 width; sp+0x10 height, +0x14 tile_cols,
// +0x18 tile_rows, +0x1C col_first, +0x20 row_first, +0x24 col_end, +0x28 row_end, +0x2C x,
// +0x30 y (quarter pixels), +0x34 scale (1024 = 1.0), +0x38 mirror.
void texrect_image_draw(uint8_t* rdram, DedaraContext* ctx);  // 0x801BD180
// As above with x, y in pixels, sp+0x38 grey and sp+0x3C the mask table; a negative tile
// width mirrors.
void texrect_tile_draw(uint8_t* rdram, DedaraContext* ctx);   // 0x801BDB40

namespace frontend {
inline constexpr uint32_t kTexrectImageDraw = 0x801BD180u;
inline constexpr uint32_t kTexrectTileDraw = 0x801BDB40u;
}  // namespace frontend

}  // namespace bmk::translated
