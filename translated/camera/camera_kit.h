#pragma once
// Small helpers of the camera routines: game-RAM access by N64 address, float arguments
// that travel as bit patterns, and the stack frame of the routine being run.
#include <bit>
#include <cstdint>

#include "dedara/kit.h"
#include "translated/boot/ram.h"
#include "translated/camera/camera_ram.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace bmk::translated::camera_detail {

inline int64_t at(uint32_t addr) { return static_cast<int32_t>(addr); }
inline int64_t reg(uint32_t value) { return static_cast<int32_t>(value); }
inline uint32_t u32(int64_t reg) { return static_cast<uint32_t>(reg); }

inline float rdf(const uint8_t* rdram, uint32_t addr) { return dedara::lwc1(rdram, at(addr)); }
inline void wrf(uint8_t* rdram, uint32_t addr, float v) { dedara::swc1(rdram, at(addr), v); }
inline double rdd(const uint8_t* rdram, uint32_t addr) { return dedara::ldc1(rdram, at(addr)); }
inline int32_t rd32(const uint8_t* rdram, uint32_t addr) { return dedara::lw(rdram, at(addr)); }
inline void wr32(uint8_t* rdram, uint32_t addr, uint32_t v) { dedara::sw(rdram, at(addr), v); }
inline uint32_t rd8(const uint8_t* rdram, uint32_t addr) { return dedara::lbu(rdram, at(addr)); }
inline void wr8(uint8_t* rdram, uint32_t addr, uint32_t v) { dedara::sb(rdram, at(addr), v); }

// A float passed in an integer register or stack word, and back.
inline float reg_float(int64_t r) { return std::bit_cast<float>(static_cast<uint32_t>(r)); }
inline int64_t float_reg(float f) { return static_cast<int32_t>(std::bit_cast<uint32_t>(f)); }

// Sign flip as the FPU's negation does it.
inline float neg(float f) { return std::bit_cast<float>(std::bit_cast<uint32_t>(f) ^ 0x80000000u); }

// Words of the running routine's stack frame.
inline float frame_f(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) {
    return dedara::lwc1(rdram, ctx->sp + off);
}
inline void frame_set_f(uint8_t* rdram, const DedaraContext* ctx, int64_t off, float v) {
    dedara::swc1(rdram, ctx->sp + off, v);
}
inline double frame_d(const uint8_t* rdram, const DedaraContext* ctx, int64_t off) {
    return dedara::ldc1(rdram, ctx->sp + off);
}
inline void frame_set_d(uint8_t* rdram, const DedaraContext* ctx, int64_t off, double v) {
    dedara::sdc1(rdram, ctx->sp + off, v);
}

// The scene byte of the scene state block.
inline uint32_t scene_number(const uint8_t* rdram) { return rd8(rdram, boot_ram::kSceneNumber); }
inline uint32_t frame_parity(const uint8_t* rdram) { return rd8(rdram, boot_ram::kFrameParityByte); }

// One step of an angle by +360 or -360 degrees. A step that changes nothing (an
// infinity, or a magnitude where 360 is below half a unit in the last place) ends the
// loop that makes it: the value stays as it is.
inline bool angle_step(float& a, float by) {
    const float n = a + by;
    if (n == a) return false;
    a = n;
    return true;
}

}  // namespace bmk::translated::camera_detail
