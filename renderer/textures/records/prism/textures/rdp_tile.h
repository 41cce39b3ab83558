// The RDP's texture state as the texture cache and the texture dumps see it: a tile
// descriptor, a texture image and the record of the load that last wrote a TMEM word.
#pragma once

#include <cstdint>

namespace Prism {

// One RDP tile descriptor. `line` and `tmem` count 64-bit words; uls..lrt are 10.2 fixed
// point as the RDP holds them.
struct RDPTile {
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t line = 0;
    uint16_t tmem = 0;
    uint8_t palette = 0;
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;

    bool operator==(const RDPTile&) const = default;
};

// The RDP's texture image: where a load reads from in RDRAM.
struct RDPTextureImage {
    uint32_t address = 0;
    uint8_t fmt = 0;
    uint8_t siz = 0;
    uint16_t width = 0;
};

// The kind of the load that brought bytes into TMEM.
enum class LoadType : uint32_t { Tile = 0, Block = 1, TLUT = 2 };

// The palette type of a draw's tile.
enum class TlutType : uint32_t { None = 0, RGBA16 = 1, IA16 = 2 };

// The load that last wrote one TMEM word address.
struct RDPLoadRecord {
    LoadType type = LoadType::Tile;
    RDPTile tile;
    RDPTextureImage texture;
};

// TMEM: 4096 bytes, 512 word addresses.
constexpr uint32_t kTMEMSize = 4096;
constexpr uint32_t kTMEMWordCount = 512;

// Other-mode TLUT bits.
constexpr uint32_t kTlutRGBA16 = 0x8000;
constexpr uint32_t kTlutIA16 = 0xC000;

}  // namespace Prism
