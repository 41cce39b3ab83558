#pragma once
// Encoder of the game's adaptive arithmetic code over bytes: a 16-bit coder with a model of
// 257 slots (256 byte values and an end slot that is never coded) whose counts start at 1
// and go back to 1 when their total reaches 16383. Bits go out least significant first
// within each byte, and 32 zero bits follow the last one, so a decoder may read ahead.
#include <cstdint>
#include <vector>

namespace testkit {

std::vector<uint8_t> arith_encode(const std::vector<uint8_t>& data);

}  // namespace testkit
