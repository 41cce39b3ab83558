#pragma once
// Small helpers shared by the fight core's routines: register values from N64 addresses
// and game-RAM access by 32-bit address.
#include <cstdint>

#include "dedara/kit.h"
#include "translated/boot/ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace bmk::translated::fight {

using namespace fight_ram;

// A 32-bit value as a register holds it (sign-extended).
inline int64_t reg(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

inline uint32_t rd8(const uint8_t* rdram, uint32_t a) { return dedara::lbu(rdram, reg(a)); }
inline int32_t rd8s(const uint8_t* rdram, uint32_t a) { return dedara::lb(rdram, reg(a)); }
inline uint32_t rd16(const uint8_t* rdram, uint32_t a) { return dedara::lhu(rdram, reg(a)); }
inline uint32_t rd32(const uint8_t* rdram, uint32_t a) { return dedara::lwu(rdram, reg(a)); }
inline int32_t rd32s(const uint8_t* rdram, uint32_t a) { return dedara::lw(rdram, reg(a)); }
inline float rdf(const uint8_t* rdram, uint32_t a) { return dedara::lwc1(rdram, reg(a)); }
inline void wr8(uint8_t* rdram, uint32_t a, uint32_t v) { dedara::sb(rdram, reg(a), v); }
inline void wr16(uint8_t* rdram, uint32_t a, uint32_t v) { dedara::sh(rdram, reg(a), v); }
inline void wr32(uint8_t* rdram, uint32_t a, uint32_t v) { dedara::sw(rdram, reg(a), v); }
inline void wrf(uint8_t* rdram, uint32_t a, float v) { dedara::swc1(rdram, reg(a), v); }

// The object slot of fighter or object `slot`, and a fighter's `player_ext` record.
inline uint32_t slot_address(uint32_t slot) { return kFightObject + kFightObjectStride * slot; }
inline uint32_t ext_address(uint32_t slot) { return kPlayerExt + kPlayerExtStride * slot; }

// Every general register (the return address first, then at to gp, the stack and frame
// pointers last) as 32-bit words in a 128-byte record at `base`, and back. The record's
// spare word (+116) keeps a value of the caller's choice.
inline constexpr uint32_t kRegisterRecordBytes = 128u;
inline constexpr uint32_t kRegisterRecordSpare = 116u;
void save_general_registers(uint8_t* rdram, const DedaraContext* ctx, int64_t base);
void restore_general_registers(const uint8_t* rdram, DedaraContext* ctx, int64_t base);

}  // namespace bmk::translated::fight
