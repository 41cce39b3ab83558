// The 64-bit key of a texture loaded into TMEM: XXH3-64 of the texel bytes the tile
// addresses, the palette bytes they use and a trailer of the draw's size, TLUT mode and tile.
// Every key version from 0 to 5 stays computable so that older texture packs keep matching.
#pragma once

#include "prism/textures/rdp_tile.h"

#include <cstdint>

namespace Prism {

struct TMEMHasher {
    static constexpr uint32_t CurrentHashVersion = 5;

    // `tmem` is the 4096-byte TMEM image; `version` 0 to 5 (higher values hash as 5).
    static uint64_t hash(const uint8_t* tmem, const RDPTile& tile, uint16_t width, uint16_t height, uint32_t tlut,
                         uint32_t version);
};

}  // namespace Prism
