#pragma once
// RDRAM addressing. The console's big-endian memory is held as host-order 32-bit words:
// a byte at N64 address A sits at offset (A - 0x80000000) ^ 3, a halfword at ^ 2, and a
// doubleword is two words, high word first. Addresses with bits 24-31 clear go through
// the TLB page table first.
//
// Every access takes the address as translated code holds it (64-bit, sign-extended)
// and works on its low 32 bits, so any address lands inside the 4 GiB reservation.
#include <cstdint>
#include <cstring>

#include "dedara/context.h"

namespace dedara {

inline constexpr uint64_t kRdramReserveSize = 0x100000000ull;   // 4 GiB of address space
inline constexpr uint32_t kRdramWritableSize = 0x20000000u;      // the first 512 MiB
inline constexpr uint32_t kConsoleRamSize = 0x800000u;           // 8 MiB of console RAM
inline constexpr uint32_t kPatchDataStart = 0x80801000u;
inline constexpr uint32_t kModCodeStart = 0x81000000u;

// One slot per 4 KiB page of the low 16 MiB: -1 when unmapped, else the page's
// physical address (which is also its offset from the RDRAM base).
struct TlbPageTable {
    int32_t slot[4096];
};
extern TlbPageTable tlb_page_table;

// Host offset of an access at `addr`; `lane` is 3 for bytes, 2 for halfwords, 0 otherwise.
inline uint32_t rdram_offset(int64_t addr, uint32_t lane) {
    const uint32_t a = static_cast<uint32_t>(addr);
    if ((a & 0xFF000000u) == 0) [[unlikely]] {
        const int32_t s = tlb_page_table.slot[a >> 12];
        if (s >= 0) return ((a & 0xFFFu) ^ lane) | static_cast<uint32_t>(s);
    }
    return (a + 0x80000000u) ^ lane;
}

// Host pointer of a word-aligned N64 address (no lane adjustment).
inline uint8_t* rdram_ptr(uint8_t* rdram, int64_t addr) { return rdram + rdram_offset(addr, 0); }

// Loads.
inline int8_t lb(const uint8_t* rdram, int64_t addr) {
    return static_cast<int8_t>(rdram[rdram_offset(addr, 3)]);
}
inline uint8_t lbu(const uint8_t* rdram, int64_t addr) { return rdram[rdram_offset(addr, 3)]; }
inline int16_t lh(const uint8_t* rdram, int64_t addr) {
    int16_t v;
    std::memcpy(&v, rdram + rdram_offset(addr, 2), 2);
    return v;
}
inline uint16_t lhu(const uint8_t* rdram, int64_t addr) { return static_cast<uint16_t>(lh(rdram, addr)); }
inline int32_t lw(const uint8_t* rdram, int64_t addr) {
    int32_t v;
    std::memcpy(&v, rdram + rdram_offset(addr, 0), 4);
    return v;
}
inline uint32_t lwu(const uint8_t* rdram, int64_t addr) { return static_cast<uint32_t>(lw(rdram, addr)); }
inline int64_t ld(const uint8_t* rdram, int64_t addr) {
    return static_cast<int64_t>((static_cast<uint64_t>(lwu(rdram, addr)) << 32) | lwu(rdram, addr + 4));
}
inline float lwc1(const uint8_t* rdram, int64_t addr) {
    float f;
    const uint32_t w = lwu(rdram, addr);
    std::memcpy(&f, &w, 4);
    return f;
}
inline double ldc1(const uint8_t* rdram, int64_t addr) {
    double d;
    const uint64_t w = static_cast<uint64_t>(ld(rdram, addr));
    std::memcpy(&d, &w, 8);
    return d;
}

// Stores.
inline void sb(uint8_t* rdram, int64_t addr, uint64_t value) {
    rdram[rdram_offset(addr, 3)] = static_cast<uint8_t>(value);
}
inline void sh(uint8_t* rdram, int64_t addr, uint64_t value) {
    const uint16_t v = static_cast<uint16_t>(value);
    std::memcpy(rdram + rdram_offset(addr, 2), &v, 2);
}
inline void sw(uint8_t* rdram, int64_t addr, uint64_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    std::memcpy(rdram + rdram_offset(addr, 0), &v, 4);
}
inline void sd(uint8_t* rdram, int64_t addr, uint64_t value) {
    sw(rdram, addr, value >> 32);
    sw(rdram, addr + 4, value);
}
inline void swc1(uint8_t* rdram, int64_t addr, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    sw(rdram, addr, w);
}
inline void sdc1(uint8_t* rdram, int64_t addr, double d) {
    uint64_t w;
    std::memcpy(&w, &d, 8);
    sd(rdram, addr, w);
}

// Unaligned word forms, big-endian semantics. `rt` is the register's current value;
// the merged 32-bit result is returned sign-extended.
inline int64_t lwl(const uint8_t* rdram, int64_t addr, int64_t rt) {
    const uint32_t k = static_cast<uint32_t>(addr) & 3u;
    const uint32_t w = lwu(rdram, addr - k);
    const uint32_t keep = k == 0 ? 0u : (0xFFFFFFFFu >> (32 - 8 * k));
    const uint32_t v = (w << (8 * k)) | (static_cast<uint32_t>(rt) & keep);
    return static_cast<int32_t>(v);
}
inline int64_t lwr(const uint8_t* rdram, int64_t addr, int64_t rt) {
    const uint32_t k = static_cast<uint32_t>(addr) & 3u;
    const uint32_t w = lwu(rdram, addr - k);
    const uint32_t shift = 8 * (3 - k);
    const uint32_t keep = k == 3 ? 0u : ~(0xFFFFFFFFu >> shift);
    const uint32_t v = (w >> shift) | (static_cast<uint32_t>(rt) & keep);
    return static_cast<int32_t>(v);
}
inline void swl(uint8_t* rdram, int64_t addr, int64_t rt) {
    const uint32_t k = static_cast<uint32_t>(addr) & 3u;
    const uint32_t v = static_cast<uint32_t>(rt);
    for (uint32_t i = 0; i < 4 - k; ++i) sb(rdram, addr + i, v >> (24 - 8 * i));
}
inline void swr(uint8_t* rdram, int64_t addr, int64_t rt) {
    const uint32_t k = static_cast<uint32_t>(addr) & 3u;
    const uint32_t v = static_cast<uint32_t>(rt);
    for (uint32_t i = 0; i <= k; ++i) sb(rdram, addr - i, v >> (8 * i));
}

// Single-precision view of floating-point register n: even registers use the low half
// of their own slot, odd ones follow odd_float_base (shared or own slot by FR mode).
inline float& fpr_s(DedaraContext* ctx, int n) {
    if (n & 1) return *reinterpret_cast<float*>(ctx->odd_float_base + 2 * (n - 1));
    return ctx->fpr[n].f;
}
inline uint32_t& fpr_w(DedaraContext* ctx, int n) {
    if (n & 1) return *(ctx->odd_float_base + 2 * (n - 1));
    return ctx->fpr[n].u32;
}
inline double& fpr_d(DedaraContext* ctx, int n) { return ctx->fpr[n].d; }

// Byte-order aware copies between RDRAM and byte-ordered host buffers.
void rdram_read_bytes(const uint8_t* rdram, int64_t addr, void* dst, uint32_t size);
void rdram_write_bytes(uint8_t* rdram, int64_t addr, const void* src, uint32_t size);

// The process-wide RDRAM reservation. `rdram_reserve` makes it once (4 GiB reserved,
// the first 512 MiB read/write) and returns the base, or null when it cannot be made.
uint8_t* rdram_reserve();
uint8_t* rdram_base();

}  // namespace dedara
