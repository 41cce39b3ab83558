#pragma once
// Small helpers shared by the boot area's routines.
#include <cstdint>
#include <cstring>

#include "dedara/kit.h"

namespace bmk::translated::boot_util {

// A 32-bit value as a register holds it (sign-extended).
inline int64_t s32(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t u32(int64_t r) { return static_cast<uint32_t>(r); }

// Host pointer of [addr, addr + size) when the whole range is direct-mapped RAM that lies
// in one piece inside the writable part of the RDRAM reservation, else null (then the
// caller goes through the byte accessors, which keep any address inside the reservation).
inline uint8_t* host_span(uint8_t* rdram, uint32_t addr, uint32_t size) {
    const uint32_t off = addr + 0x80000000u;
    if (static_cast<uint64_t>(off) + size > dedara::kRdramWritableSize) return nullptr;
    return rdram + off;
}

// Copies n bytes from src to dst strictly forward, one byte after the other as far as
// the result goes: a destination inside the source range ahead of its start repeats
// the bytes already written.
void copy_forward(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t n);

// Sets n bytes from dst to zero.
void clear_bytes(uint8_t* rdram, uint32_t dst, uint32_t n);

// Little-endian fields of game data, assembled from single bytes.
inline uint32_t le16(const uint8_t* rdram, uint32_t addr) {
    return static_cast<uint32_t>(dedara::lbu(rdram, s32(addr))) |
           (static_cast<uint32_t>(dedara::lbu(rdram, s32(addr + 1))) << 8);
}
inline uint32_t le32(const uint8_t* rdram, uint32_t addr) {
    return le16(rdram, addr) | (le16(rdram, addr + 2) << 16);
}

}  // namespace bmk::translated::boot_util
