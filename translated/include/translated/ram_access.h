#pragma once
// Game-RAM access by 32-bit N64 address, for translated routines: the address is taken as a
// register holds it (sign-extended) and read or written through the runtime's accessors.
#include <bit>
#include <cstdint>

#include "dedara/rdram.h"

namespace bmk::translated::ram_access {

// A 32-bit value as a register holds it (sign-extended), and back.
inline int64_t reg(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }
inline uint32_t float_bits(float f) { return std::bit_cast<uint32_t>(f); }

inline uint32_t rd8(const uint8_t* rdram, uint32_t a) { return dedara::lbu(rdram, reg(a)); }
inline int32_t rd8s(const uint8_t* rdram, uint32_t a) { return dedara::lb(rdram, reg(a)); }
inline uint32_t rd16(const uint8_t* rdram, uint32_t a) { return dedara::lhu(rdram, reg(a)); }
inline int32_t rd16s(const uint8_t* rdram, uint32_t a) { return dedara::lh(rdram, reg(a)); }
inline uint32_t rd32(const uint8_t* rdram, uint32_t a) { return dedara::lwu(rdram, reg(a)); }
inline int32_t rd32s(const uint8_t* rdram, uint32_t a) { return dedara::lw(rdram, reg(a)); }
inline float rdf(const uint8_t* rdram, uint32_t a) { return dedara::lwc1(rdram, reg(a)); }
inline double rdd(const uint8_t* rdram, uint32_t a) { return dedara::ldc1(rdram, reg(a)); }
inline void wr8(uint8_t* rdram, uint32_t a, uint32_t v) { dedara::sb(rdram, reg(a), v); }
inline void wr16(uint8_t* rdram, uint32_t a, uint32_t v) { dedara::sh(rdram, reg(a), v); }
inline void wr32(uint8_t* rdram, uint32_t a, uint32_t v) { dedara::sw(rdram, reg(a), v); }
inline void wrf(uint8_t* rdram, uint32_t a, float v) { dedara::swc1(rdram, reg(a), v); }

}  // namespace bmk::translated::ram_access
