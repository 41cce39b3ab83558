#pragma once
// A code block of the game as its loader brings it from a cartridge: its packed block
// inflated to the size the block table gives.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "translated/hooks/game_hooks.h"

namespace e2e {

// Block n of the known blocks (0 resident, 1 front end, 2 fight) inflated from `rom`;
// empty when it does not inflate to its size.
inline std::vector<uint8_t> inflated_block(const std::vector<uint8_t>& rom, uint32_t n) {
    const auto& block = bmk::translated::hooks::kKnownOverlays[n];
    if (block.packed_rom >= rom.size()) return {};
    std::vector<uint8_t> out(block.size);
    uLongf length = out.size();
    uLong in = rom.size() - block.packed_rom;
    if (uncompress2(out.data(), &length, rom.data() + block.packed_rom, &in) != Z_OK || length != block.size) return {};
    return out;
}

}  // namespace e2e
