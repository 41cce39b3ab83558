#pragma once
// Scene effects and helper draws: the screen matrices and shaded wedges, the overlay image,
// the 2D effect table and its sprite rows, the particle bursts and the arithmetic-coded
// scene blocks. Each is a translated routine (RDRAM base, register record); the comment
// gives its N64 entry and arguments.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

// Screen matrices and the shaded wedge of a fight object.
void ortho_matrix_init(uint8_t* rdram, DedaraContext* ctx);           // 0x80027CB0
void shaded_wedge_draw(uint8_t* rdram, DedaraContext* ctx);           // 0x80027D2C: list ptr, object

// Overlay image.
void overlay_image_load(uint8_t* rdram, DedaraContext* ctx);          // 0x800280D4: selector
void draw_overlay_image_list(uint8_t* rdram, DedaraContext* ctx);     // 0x80028140: list -> v0 list end

// 2D effect table.
void fx_setup(uint8_t* rdram, DedaraContext* ctx);                    // 0x800284CC: rows, step div, size div, level
void fx_timer_step(uint8_t* rdram, DedaraContext* ctx);               // 0x800285D4
void fx_table_update(uint8_t* rdram, DedaraContext* ctx);             // 0x800286A0
void fx_entry_reset(uint8_t* rdram, DedaraContext* ctx);              // 0x800295C8: row, index
void draw_sprite_node(uint8_t* rdram, DedaraContext* ctx);            // 0x800288BC: list ptr, row

// Particle bursts.
void particle_bursts_reset(uint8_t* rdram, DedaraContext* ctx);       // 0x8002962C
void particle_burst_spawn(uint8_t* rdram, DedaraContext* ctx);        // 0x80029660: f12 x, f14 y, z, speed base, life, size
void particle_bursts_update(uint8_t* rdram, DedaraContext* ctx);      // 0x8002996C
void particle_bursts_draw(uint8_t* rdram, DedaraContext* ctx);        // 0x80029A9C: list -> v0 list end
void mtx_rotate_yxz_f(uint8_t* rdram, DedaraContext* ctx);            // 0x80029E94: mf, ax, ay, az

// Arithmetic-coded scene blocks.
void arith_decoder_start(uint8_t* rdram, DedaraContext* ctx);         // 0x8002A070
void arith_model_init(uint8_t* rdram, DedaraContext* ctx);            // 0x8002A0E4
void bitstream_delta_rle_decode(uint8_t* rdram, DedaraContext* ctx);  // 0x8002A190: stream, dest, count
void bitstream_block_decode(uint8_t* rdram, DedaraContext* ctx);      // 0x8002A29C: block, dest

}  // namespace bmk::translated
