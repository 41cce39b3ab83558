#pragma once
// Helpers of the drawing cases of the sprite-object draw pass: the pass's frame words, the
// current object's fields, appends through `local_dl_pointer` and the arguments of the
// callees the cases share.
#include <cstdint>

#include "dedara/kit.h"
#include "translated/drawing/drawn_list.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/ram_access.h"
#include "translated/sprites/sprite_object_draw.h"

namespace bmk::translated::sprite_object_kinds::kit {

using namespace ram_access;
using namespace sprite_object_frame;

// Frame words of the cases.
inline constexpr int64_t kKeptWord = 112;         // kept across a lookup
inline constexpr int64_t kKeptWord2 = 120;
inline constexpr int64_t kKind18SizeFactor = 324;  // in quarters
inline constexpr int64_t kClipLeft = 328;
inline constexpr int64_t kClipRight = 332;
inline constexpr int64_t kKind18Mode = 355;        // draw mode kept across set_draw_colour
inline constexpr int64_t kArgSecondRecord = 16;    // fifth argument of sprite_table_lookup

// `fight_object` fields.
using fight_ram::kObjSpawnerHandler;
using fight_ram::kObjOwner;
using fight_ram::kObjFixedImage;
using fight_ram::kObjScreenX;
using fight_ram::kObjScreenY;
using fight_ram::kObjDepth;
using fight_ram::kObjColour;
using fight_ram::kObjFade;
using fight_ram::kObjProjectileTracked;        // the clip's right edge
using fight_ram::kObjProjectileTrackedSecond;  // its left edge

inline constexpr uint32_t kBlitMode5 = 5;
inline constexpr uint32_t kScissor = 0xED000000u;
inline constexpr uint32_t kScreenWidth = 320u, kScreenHeight = 240u;

inline uint32_t fb(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) { return dedara::lbu(rdram, ctx->sp + off); }
inline uint32_t fw(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) { return dedara::lwu(rdram, ctx->sp + off); }
inline void fsetb(uint8_t* rdram, DedaraContext* ctx, int64_t off, uint32_t v) { dedara::sb(rdram, ctx->sp + off, v); }
inline void fset(uint8_t* rdram, DedaraContext* ctx, int64_t off, uint32_t v) { dedara::sw(rdram, ctx->sp + off, v); }

inline void put(uint8_t* rdram, DedaraContext* ctx, uint32_t w0, uint32_t w1) {
    dedara::dl_append(rdram, u32(ctx->s6), drawn_list_buffer(rdram), w0, w1);
}

inline uint32_t obj_field8(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd8(rdram, u32(ctx->s0) + off); }
inline uint32_t obj_word(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return rd32(rdram, u32(ctx->s0) + off); }

// Position / 16 toward zero, from 16 to 12 fraction bits.
inline int32_t to_blit_fx(uint32_t v) {
    const int32_t s = static_cast<int32_t>(v);
    return (s < 0 ? static_cast<int32_t>(v + 15u) : s) >> 4;
}
// Low 32 bits of the product, shifted logically by 12.
inline uint32_t scaled(uint32_t a, uint32_t b) { return (a * b) >> 12; }

// A pixel value as a 10.2 scissor coordinate: single-precision product by f20, truncated,
// masked to 12 bits.
inline uint32_t scissor_x(DedaraContext* ctx, uint32_t v) {
    const float product = static_cast<float>(static_cast<int32_t>(v)) * dedara::fpr_s(ctx, 20);
    return static_cast<uint32_t>(dedara::trunc_w_s(product)) & 0xFFFu;
}
// Word 1 of the full-screen scissor under `view_context`'s shift.
inline uint32_t screen_corner(const uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t s = rd8(rdram, mainloop::kViewContext) & 31u;
    return scissor_x(ctx, kScreenWidth << s) << 12 | scissor_x(ctx, kScreenHeight << s);
}

// The blitter's arguments from the object's screen fields.
inline void blit_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t x_scale, uint32_t y_scale, uint32_t mode,
                           uint32_t mirror_x, uint32_t mirror_y, uint32_t site) {
    ctx->a0 = ctx->s6;
    ctx->a1 = to_blit_fx(obj_word(rdram, ctx, kObjScreenX));
    ctx->a2 = to_blit_fx(obj_word(rdram, ctx, kObjScreenY));
    ctx->a3 = reg(x_scale);
    fset(rdram, ctx, kArgYScale, y_scale);
    fset(rdram, ctx, kArgMode, mode);
    fset(rdram, ctx, kArgMirrorX, mirror_x);
    fset(rdram, ctx, kArgMirrorY, mirror_y);
    ctx->ra = reg(site + 8u);
}

inline void lookup_arguments(uint8_t* rdram, DedaraContext* ctx, uint32_t entry, uint32_t record, uint32_t side) {
    ctx->a0 = reg(entry);
    ctx->a1 = reg(record);
    ctx->a2 = ctx->s5;
    ctx->a3 = side & 0xFFu;
    fset(rdram, ctx, kArgSecondRecord, 0);
}

inline void colour_arguments(DedaraContext* ctx, uint32_t colour, uint32_t fade) {
    ctx->a0 = ctx->s6;
    ctx->a1 = colour;
    ctx->a2 = fade;
}

inline uint32_t entry_address(uint32_t n) { return boot_ram::kSegmentEntry + boot_ram::kSegmentEntrySize * n; }

}  // namespace bmk::translated::sprite_object_kinds::kit
