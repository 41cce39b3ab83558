#pragma once
// The resident helpers of the font, the screen texts and the packed scene data: the glyph
// decoder and the text drawer, the texture block and packed model unpackers, and the
// triangle scatter offsets. Each is a translated routine (RDRAM base, register record);
// the comment gives its N64 entry and arguments.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Font glyphs and screen text.
void func_800302E0(uint8_t* rdram, DedaraContext* ctx);          // 0x800302E0: coded glyph record, glyph slot
void draw_text_2d(uint8_t* rdram, DedaraContext* ctx);           // 0x80030558: list ptr, x, y, string, colour, size
void text_char_to_glyph(uint8_t* rdram, DedaraContext* ctx);     // 0x80030D90: character code -> glyph (v0)

// Texture blocks.
void scene_blocks_unpack(uint8_t* rdram, DedaraContext* ctx);    // 0x8002FEC0: sources, destinations, descriptors, count
void halfword_block_unpack(uint8_t* rdram, DedaraContext* ctx);  // 0x8002FF7C: coded bytes, destination, values

// Packed models.
void buffer_two_pass(uint8_t* rdram, DedaraContext* ctx);        // 0x8002FE7C: dl, items, vertices, count, textures, vtx dest, dl dest
void model_dl_expand(uint8_t* rdram, DedaraContext* ctx);        // 0x8002FA20: dl, items, vtx dest, textures, dl dest
void model_vertices_unpack(uint8_t* rdram, DedaraContext* ctx);  // 0x8002FC40: vertices, count, vtx dest

// Triangle scatter.
void func_800300B8(uint8_t* rdram, DedaraContext* ctx);          // 0x800300B8: empty
void random_offsets_fill(uint8_t* rdram, DedaraContext* ctx);    // 0x800300C0: vertices, records, vertex count
void func_8003021C(uint8_t* rdram, DedaraContext* ctx);          // 0x8003021C: vertices, records, vertex count

}  // namespace bmk::translated
