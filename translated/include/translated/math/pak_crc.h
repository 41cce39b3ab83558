#pragma once
// CRC-8 (polynomial 0x85) of one 32-byte block of saved data.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void contpak_crc8(uint8_t* rdram, DedaraContext* ctx);  // 0x800412C0: a0 block -> v0 check value

}  // namespace bmk::translated
