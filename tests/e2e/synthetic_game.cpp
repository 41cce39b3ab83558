/*
 * Builds the cartridge image from constants alone, so the hash, taken over a fresh build, matches
 * an image written by another program.
 */
#include "synthetic_game.h"

#include <xxhash.h>

#include "testkit/cartridge.h"

namespace e2e {

std::vector<uint8_t> synthetic_cartridge() {
    testkit::CartridgeBuilder cart(0x200000);
    cart.internal_name("Brawlmark");
    // 256 words from 0x1000 to 0x13FC, the last being 0x135700FF.
    for (uint32_t i = 0; i < 0x100; ++i) cart.u32(0x1000 + 4 * i, 0x13570000u + i);
    return cart.z64();
}

uint64_t synthetic_cartridge_hash() {
    const std::vector<uint8_t> image = synthetic_cartridge();
    return XXH3_64bits(image.data(), image.size());
}

}  // namespace e2e
