// Bounds of RDRAM ranges that come from display lists: addresses and sizes there are the
// game's, so every range the renderer reads or writes is first cut at RDRAM's end.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace Prism {

// Bytes of mapped RDRAM (the console with its memory expansion).
inline constexpr uint32_t kRDRAMSize = 0x800000;

// The length of [address, address + length) that lies inside mapped RDRAM: `length` when
// the whole range does, the part up to RDRAM's end when it reaches past it, 0 when it
// starts past it. The first range cut is reported once on stderr.
inline uint32_t boundedRDRAMLength(uint32_t address, uint32_t length) {
    if (address < kRDRAMSize && length <= kRDRAMSize - address) {
        return length;
    }
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        std::fprintf(stderr, "RDRAM range 0x%08X + %u bytes reaches past the end of RDRAM; cut there\n", address,
                     length);
    }
    return address < kRDRAMSize ? kRDRAMSize - address : 0;
}

}  // namespace Prism
