#pragma once
// Small helpers shared by the drawing routines: game-RAM access by N64 address, float
// bit patterns, and the bounded append of one command at a display-list pointer word.
#include <bit>
#include <cstdint>

#include "dedara/kit.h"
#include "translated/ram_access.h"
#include "translated/drawing/drawing_ram.h"
#include "translated/drawing/drawn_list.h"

namespace bmk::translated::drawing {

using namespace drawing_ram;

using namespace ram_access;  // reg, u32, rd8 ... wrf
inline float bits_float(uint32_t v) { return std::bit_cast<float>(v); }

// Words of the routine's own N64 stack frame.
inline uint32_t frame_rd(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) {
    return dedara::lwu(rdram, ctx->sp + off);
}
inline void frame_wr(uint8_t* rdram, const DedaraContext* ctx, int64_t off, uint32_t v) {
    dedara::sw(rdram, ctx->sp + off, v);
}

inline uint32_t frame_parity(const uint8_t* rdram) { return rd8(rdram, kFrameParityByte) & 1u; }

// The display-list buffer of the frame being built: the list of the current parity of the
// mode that draws (the fight's or the front end's).
inline dedara::DlBuffer frame_dl_buffer(const uint8_t* rdram) { return drawn_list_buffer(rdram); }

// Appends (w0, w1) at the position held by the word `pointer_word` and advances it by 8;
// the command is written only inside the frame's buffer, so an overlong pass leaves the
// other buffer and the RAM behind them alone and the list's owner drops it at the close.
inline void dl_append(uint8_t* rdram, uint32_t pointer_word, uint32_t w0, uint32_t w1) {
    dedara::dl_append(rdram, pointer_word, frame_dl_buffer(rdram), w0, w1);
}

// Render commands the passes share.
inline constexpr uint32_t kPipeSync = 0xE7000000u;
inline constexpr uint32_t kCallList = 0x06000000u;
inline constexpr uint32_t kPopMatrix = 0xBD000000u;
inline constexpr uint32_t kOtherModeLAlphaCompare = 0xB9000002u;

}  // namespace bmk::translated::drawing
