#include "prism/framebuffers/n64_bytes.h"

#include <cstring>

namespace Prism {

namespace {

inline uint32_t reversed(uint32_t word) { return __builtin_bswap32(word); }

// Complete words, 32 bytes a step: the compiler turns the eight independent swaps into
// vector shuffles.
void reverseWords(uint8_t* dst, const uint8_t* src, uint32_t wordCount) {
    uint32_t i = 0;
    for (; i + 8 <= wordCount; i += 8) {
        uint32_t block[8];
        std::memcpy(block, src + i * 4, sizeof(block));
        for (uint32_t& word : block) {
            word = reversed(word);
        }
        std::memcpy(dst + i * 4, block, sizeof(block));
    }
    for (; i < wordCount; i++) {
        uint32_t word;
        std::memcpy(&word, src + i * 4, 4);
        word = reversed(word);
        std::memcpy(dst + i * 4, &word, 4);
    }
}

}  // namespace

void readN64Bytes(uint8_t* dst, const uint8_t* words, uint32_t count) {
    const uint32_t whole = count / 4;
    reverseWords(dst, words, whole);
    for (uint32_t i = whole * 4; i < count; i++) {
        dst[i] = words[i ^ 3];
    }
}

void writeN64Bytes(uint8_t* words, uint32_t phase, const uint8_t* src, uint32_t count) {
    uint32_t i = 0;
    // Bytes before the first word boundary.
    for (; i < count && ((phase + i) & 3) != 0; i++) {
        words[(phase + i) ^ 3] = src[i];
    }
    const uint32_t whole = (count - i) / 4;
    reverseWords(words + phase + i, src + i, whole);
    i += whole * 4;
    for (; i < count; i++) {
        words[(phase + i) ^ 3] = src[i];
    }
}

}  // namespace Prism
