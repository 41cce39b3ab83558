#pragma once
// Bit reader over a byte stream (least significant bit first) and the adaptive arithmetic
// decoder of byte values that reads from it.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void bitreader_init(uint8_t* rdram, DedaraContext* ctx);      // 0x800325F0: a0 first byte
void bitreader_read_bit(uint8_t* rdram, DedaraContext* ctx);  // 0x8003262C: -> v0 bit
// 0x80032688: a0 count tree T, a1 counts F, a2 index-to-byte P, a3 byte-to-index Q -> v0 byte.
void bitstream_decode(uint8_t* rdram, DedaraContext* ctx);

}  // namespace bmk::translated
