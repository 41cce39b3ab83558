#pragma once
// Small helpers shared by the audio routines: game-RAM access by 32-bit N64 address,
// register values, the list primitives' bodies and the guard of list walks.
#include <cstdint>

#include "dedara/kit.h"
#include "translated/ram_access.h"
#include "translated/audio/audio_ram.h"

namespace bmk::translated::audio {

using namespace audio_ram;

using namespace ram_access;  // reg, u32, rd8 ... wrf
inline int32_t s32(int64_t r) { return static_cast<int32_t>(r); }

// Words of the running routine's N64 stack frame.
inline uint32_t frame_rd(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) {
    return dedara::lwu(rdram, ctx->sp + off);
}
inline void frame_wr(uint8_t* rdram, const DedaraContext* ctx, uint32_t off, uint32_t v) {
    dedara::sw(rdram, ctx->sp + off, v);
}

// The bodies of `list_unlink` and `list_link`, for the helpers that the game inlines.
inline void node_unlink(uint8_t* rdram, uint32_t node) {
    const uint32_t next = rd32(rdram, node + kNodeNext);
    const uint32_t prev = rd32(rdram, node + kNodePrev);
    if (next != 0) wr32(rdram, next + kNodePrev, prev);
    if (prev != 0) wr32(rdram, prev + kNodeNext, next);
}
inline void node_link(uint8_t* rdram, uint32_t node, uint32_t after) {
    const uint32_t next = rd32(rdram, after + kNodeNext);
    wr32(rdram, node + kNodePrev, after);
    wr32(rdram, node + kNodeNext, next);
    if (next != 0) wr32(rdram, next + kNodePrev, node);
    wr32(rdram, after + kNodeNext, node);
}

// Bound of every walk over a list in game RAM: far more nodes than the audio heap can
// hold. A list that does not end within it is broken; the walk stops the program.
inline constexpr uint32_t kListWalkLimit = 1u << 16;
[[noreturn]] void list_walk_overrun(const char* what, uint32_t head);
inline void list_walk_step(uint32_t& steps, const char* what, uint32_t head) {
    if (++steps > kListWalkLimit) list_walk_overrun(what, head);
}

}  // namespace bmk::translated::audio
