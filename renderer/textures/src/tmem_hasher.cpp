#include "prism/textures/tmem_hasher.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <bitset>

namespace Prism {

namespace {

// One call's hashing state: the XXH3 stream, the addressed half size and the palette entries
// that the hashed texel bytes refer to.
struct SpanHasher {
    XXH3_state_t state;
    const uint8_t* tmem = nullptr;
    uint32_t addressedSize = 0;
    uint32_t version = 0;
    bool marksPalette = false;
    uint8_t siz = 0;
    uint8_t seenBytes[256] = {};

    // Hashes `count` texel bytes from position `address` of the half at `base`. Positions past
    // the end of TMEM would wrap inside the half; hash's spans never get there (row addresses
    // are multiples of 8 and spans end at the addressed size: odd-row tails end inside too).
    void texels(uint32_t base, uint32_t address, uint32_t count) {
        if (count == 0) {
            return;
        }
        const uint8_t* bytes = tmem + base + address;
        if (base + address + count <= kTMEMSize) {
            XXH3_64bits_update(&state, bytes, count);
            mark(bytes, count);
            return;
        }
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* byte = tmem + base + ((address + i) % addressedSize);
            XXH3_64bits_update(&state, byte, 1);
            mark(byte, 1);
        }
    }

    // Records the byte values; the palette entries they refer to are taken from them once
    // all texels are hashed (see usedEntries).
    void mark(const uint8_t* bytes, uint32_t count) {
        if (!marksPalette) {
            return;
        }
        for (uint32_t i = 0; i < count; i++) {
            seenBytes[bytes[i]] = 1;
        }
    }

    // The palette entries the texel bytes refer to: both nibbles of each byte for 4-bit
    // texels, the byte value for any other size.
    std::bitset<256> usedEntries() const {
        std::bitset<256> entries;
        for (uint32_t value = 0; value < 256; value++) {
            if (seenBytes[value] == 0) {
                continue;
            }
            if (siz == 0) {
                entries.set(value >> 4);
                entries.set(value & 0xF);
            } else {
                entries.set(value);
            }
        }
        return entries;
    }

    void span(uint32_t base, uint32_t address, uint64_t length, bool oddRow) {
        const uint32_t spanStart = address;
        if (address + length > addressedSize) {
            const uint32_t n = addressedSize - address;
            texels(base, address, n);
            address = 0;
            length = std::min<uint64_t>(length - n, spanStart);
        }
        if (oddRow && (version >= 4)) {
            const uint32_t whole = uint32_t(length & ~uint64_t(7));
            texels(base, address, whole);
            address += whole;
            const uint32_t tail = uint32_t(length & 7);
            if (tail >= 5) {
                texels(base, address, tail - 4);
                texels(base, address + 4, 4);
            } else if (tail >= 1) {
                texels(base, address + 4, tail);
            }
        } else {
            texels(base, address, uint32_t(length));
        }
    }
};

template <typename T>
void hashValue(XXH3_state_t* state, T value) {
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); i++) {
        bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    }
    XXH3_64bits_update(state, bytes, sizeof(T));
}

}  // namespace

uint64_t TMEMHasher::hash(const uint8_t* tmem, const RDPTile& tile, uint16_t width, uint16_t height, uint32_t tlut,
                          uint32_t version) {
    SpanHasher hasher;
    XXH3_64bits_reset(&hasher.state);
    hasher.tmem = tmem;
    hasher.version = version;
    hasher.siz = tile.siz;
    hasher.marksPalette = (version >= 5) && (tlut != 0);

    const bool isRGBA32 = (tile.fmt == 0) && (tile.siz == 3);
    const bool halfTMEM = isRGBA32 || ((tlut != 0) && (version >= 3));
    hasher.addressedSize = halfTMEM ? 2048 : 4096;
    const uint32_t addressMask = halfTMEM ? 0x7FF : 0xFFF;
    const uint32_t shift = isRGBA32 ? 2 : tile.siz;
    // 32-bit arithmetic; sizes that shift every bit out (not the RDP's) leave no nibbles.
    const uint32_t rowNibbles = (shift < 32) ? (uint32_t(width) << shift) : 0;
    const uint32_t rowBytes = (rowNibbles < 2) ? 1 : (rowNibbles / 2);
    const uint32_t stride = uint32_t(tile.line) * 8;
    const uint32_t start = (uint32_t(tile.tmem) * 8) & addressMask;
    // A height of 0 hashes the texels of one row.
    const uint32_t rows = std::max<uint32_t>(height, 1);

    const bool contiguous = (version < 2) || (stride <= rowBytes);
    const int halves = isRGBA32 ? 2 : 1;
    for (int h = 0; h < halves; h++) {
        const uint32_t base = (h == 0) ? 0 : 2048;
        if (contiguous) {
            hasher.span(base, start, uint64_t(stride) * (rows - 1) + rowBytes, false);
        } else {
            for (uint32_t r = 0; r < rows; r++) {
                hasher.span(base, (start + r * stride) & addressMask, rowBytes, (r & 1) != 0);
            }
        }
    }

    if (tlut != 0) {
        // The RDP's palette number has four bits.
        const uint32_t blockStart = (tile.siz == 0) ? (2048 + (uint32_t(tile.palette) & 0xF) * 128) : 2048;
        const uint32_t blockSize = (tile.siz == 0) ? 128 : 2048;
        if (version < 5) {
            XXH3_64bits_update(&hasher.state, tmem + blockStart, blockSize);
        } else {
            const uint32_t entries = blockSize / 8;
            const std::bitset<256> used = hasher.usedEntries();
            for (uint32_t e = 0; e < entries; e++) {
                if (used.test(e)) {
                    XXH3_64bits_update(&hasher.state, tmem + blockStart + e * 8, 8);
                }
            }
        }
    }

    hashValue<uint16_t>(&hasher.state, width);
    hashValue<uint16_t>(&hasher.state, height);
    hashValue<uint32_t>(&hasher.state, tlut);
    hashValue<uint16_t>(&hasher.state, tile.line);
    hashValue<uint8_t>(&hasher.state, tile.siz);
    hashValue<uint8_t>(&hasher.state, tile.fmt);
    return XXH3_64bits_digest(&hasher.state);
}

}  // namespace Prism
