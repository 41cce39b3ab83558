#pragma once
// Display-list and wide-screen adjustments, and the count generator. In the Expand
// aspect mode these hooks widen the game's horizontal drawing ranges, rewrite the
// horizontal extent of texture rectangles and mark rectangles and lists for the
// renderer; in other modes only the texture-rectangle count patch and the flag resets
// act. The count-register reads of the game go through `next_count_value`, which a seed
// turns into a reproducible sequence.
//
// Marks read by the renderer:
//   - a display-list call command 0x06008000 | n: the n texture rectangles that follow
//     in the list are also drawn one colour-image width to the left and to the right;
//   - bits 31-30 of a texture rectangle's second word: 31 = placed for the widened
//     screen (not repeated into the margins); 30 = stored one colour-image width to the
//     right of where it is drawn.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated::hooks {

inline constexpr int32_t kAspectExpand = 1;

// `draw_overlay_image_list` 0x80028140: a0 = start of the list being built.
void remember_dl_start(uint8_t* rdram, DedaraContext* ctx);
// `draw_overlay_image_list`: a1 = current end of the list; writes the rectangle count
// into the list's first command.
void patch_dl_texrect_count(uint8_t* rdram, DedaraContext* ctx);

// `draw_sprite_node` 0x800288BC.
void expand_left_offset(uint8_t* rdram, DedaraContext* ctx);
void expand_right_offset(uint8_t* rdram, DedaraContext* ctx);
void expand_stack_x(uint8_t* rdram, DedaraContext* ctx);
void expand_mark_command(uint8_t* rdram, DedaraContext* ctx);

// `sprite_blit` 0x8001ECB4.
void expand_scissor_reset(uint8_t* rdram, DedaraContext* ctx);
void expand_widen_range(uint8_t* rdram, DedaraContext* ctx);
// `reg` is 24 (t8) or 15 (t7; any other value).
void expand_scale_x(uint8_t* rdram, DedaraContext* ctx, int reg);
void expand_mark_texrects(uint8_t* rdram, DedaraContext* ctx);

// `texrect_tile_draw` 0x801BDB40 and `texrect_image_draw` 0x801BD180.
void expand_clip_range_a(uint8_t* rdram, DedaraContext* ctx);
void expand_clip_range_b(uint8_t* rdram, DedaraContext* ctx);
// The common rewrite of one texture rectangle at `rect` with its 0xB3 half command at
// `half`: x0 and x1 in 10.2 fixed point, S the new first texel.
void widen_texrect(uint8_t* rdram, uint32_t rect, uint32_t half, int32_t x0, int32_t x1, uint32_t s);

// In place of the count-register reads of `game_random` 0x801B6578 and `hit_push_setup`;
// the caller sign-extends the value into the destination register.
uint32_t next_count_value();

// Start-up seeding (from BMK_COUNT_SEED, read by the diagnostics): `on` turns the
// generator on with `state`.
void seed_count_generator(bool on, uint32_t state);
// Save states: the state word; a load stores it only while the generator is on.
uint32_t get_count_generator_state();
void set_count_generator_state(uint32_t state);
// Only the tests call this: to read back the switch.
bool count_generator_on();

// Forgets the module's flags and remembered positions and turns the generator off (tests).
void reset_adjustments_for_tests();

}  // namespace bmk::translated::hooks
