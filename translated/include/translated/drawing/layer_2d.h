#pragma once
// The 2D layer of a fight: the layer itself, its animation phases, the health bars painted
// in software, the gauge bars, the glyph panel and the message sprite, and the span fill
// that paints the health bars' rows. Each is a translated routine (RDRAM base, register
// record); the comment gives its N64 entry and arguments.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void draw_2d_layer(uint8_t* rdram, DedaraContext* ctx);          // 0x80025430: list ptr
void anim_counters_step(uint8_t* rdram, DedaraContext* ctx);     // 0x80026B00
void health_bar_build(uint8_t* rdram, DedaraContext* ctx);       // 0x8002585C: slot, health, side, last-bar flag
void health_bar_tip_column(uint8_t* rdram, DedaraContext* ctx);  // 0x80025DB8: x, colour, alpha, side
void draw_gauge_bar(uint8_t* rdram, DedaraContext* ctx);         // 0x80026024: list ptr, x, y, side, value
void draw_2d_panel(uint8_t* rdram, DedaraContext* ctx);          // 0x80026798: list ptr
void draw_message_sprite(uint8_t* rdram, DedaraContext* ctx);    // 0x80026A0C: list ptr

// Span fill: a0 = first pixel, a1 = count, a2 = colour, a3 = odd-row flag; the rows are
// the words `span_row_pixels` and `span_row_alpha`.
void span_fill(uint8_t* rdram, DedaraContext* ctx);              // 0x80032200
// Its middle and remainder (t0, t1, t3, t9, t5 = -8, a1, a3), entered from the swizzled
// leading stores.
void span_fill_tail(uint8_t* rdram, DedaraContext* ctx);         // 0x80032274
// The remainder chain: step j stores pixels 6 - j down to 0 from t0 and t1.
void span_fill_step_800322E4(uint8_t* rdram, DedaraContext* ctx);
void span_fill_step_800322EC(uint8_t* rdram, DedaraContext* ctx);
void span_fill_step_800322F4(uint8_t* rdram, DedaraContext* ctx);
void span_fill_step_800322FC(uint8_t* rdram, DedaraContext* ctx);
void span_fill_step_80032304(uint8_t* rdram, DedaraContext* ctx);
void span_fill_step_8003230C(uint8_t* rdram, DedaraContext* ctx);
void span_fill_step_80032314(uint8_t* rdram, DedaraContext* ctx);

}  // namespace bmk::translated
