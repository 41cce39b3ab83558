// Moves between RDRAM's host word order (the byte of N64 address A at host offset A XOR 3)
// and N64 byte order, which GPU buffers hold.
#pragma once

#include <cstdint>

namespace Prism {

// dst[i] = the byte of N64 offset i of the word-aligned host words at `words`: complete
// words reversed, a tail of one to three bytes read from its word through XOR 3 (the word
// must lie in readable memory).
void readN64Bytes(uint8_t* dst, const uint8_t* words, uint32_t count);

// Stores `count` N64-order bytes at N64 offset `phase` + i of the word-aligned host words
// at `words`, each through XOR 3 addressing: complete words are reversed, bytes of a word
// the range covers only partly are placed one by one and the word's other bytes kept.
void writeN64Bytes(uint8_t* words, uint32_t phase, const uint8_t* src, uint32_t count);

}  // namespace Prism
