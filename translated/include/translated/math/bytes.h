#pragma once
// Forward byte copy, length of a zero-terminated string and byte search in one.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void byte_copy(uint8_t* rdram, DedaraContext* ctx);       // 0x80033F80: dst, src, n -> dst
void text_length(uint8_t* rdram, DedaraContext* ctx);     // 0x80033FAC: s -> length
void text_find_byte(uint8_t* rdram, DedaraContext* ctx);  // 0x80033FD4: s, c -> address or 0

}  // namespace bmk::translated
