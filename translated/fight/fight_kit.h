#pragma once
// Small helpers shared by the fight core's routines: register values from N64 addresses
// and game-RAM access by 32-bit address.
#include <cstdint>

#include "dedara/kit.h"
#include "translated/ram_access.h"
#include "translated/boot/ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/fight/routines.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/sections.h"

namespace bmk::translated::fight {

using namespace fight_ram;

using namespace ram_access;  // reg, u32, rd8 ... wrf

// The object slot of fighter or object `slot`, and a fighter's `player_ext` record by slot.
inline uint32_t slot_address(uint32_t slot) { return kFightObject + kFightObjectStride * slot; }
inline uint32_t ext_address(uint32_t slot) { return kPlayerExt + kPlayerExtStride * slot; }
// The `player_ext` record of the fighter whose object is at `object`.
inline constexpr uint32_t ext_of(uint32_t object) { return object - 2u * kPlayerExtStride; }

// Every general register (the return address first, then at to gp, the stack and frame
// pointers last) as 32-bit words in a 128-byte record at `base`, and back. The record's
// spare word (+116) keeps a value of the caller's choice.
inline constexpr uint32_t kRegisterRecordBytes = 128u;
inline constexpr uint32_t kRegisterRecordSpare = 116u;
void save_general_registers(uint8_t* rdram, const DedaraContext* ctx, int64_t base);
void restore_general_registers(const uint8_t* rdram, DedaraContext* ctx, int64_t base);

// Bound of every walk over game data that ends only at a marker (zero-ended byte lists,
// linked records): far more steps than any such list of the fight holds. A walk that
// runs past it meets broken game data and stops the program with a message naming it.
inline constexpr uint32_t kWalkLimit = 1u << 16;
[[noreturn]] void walk_overrun(const char* what, uint32_t start);
inline void walk_step(uint32_t& steps, const char* what, uint32_t start) {
    if (++steps > kWalkLimit) walk_overrun(what, start);
}

}  // namespace bmk::translated::fight
