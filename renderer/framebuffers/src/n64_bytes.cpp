/*
 * Converts runs of bytes between N64 order and host memory that stores each 32-bit word
 * byte-reversed. Whole words are reversed in bulk, while loose bytes are reached by flipping the
 * low two bits of their index, so byte 4 sits at index 7.
 */
#include "prism/framebuffers/n64_bytes.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Prism {

namespace {

inline uint32_t reversed(uint32_t word) { return __builtin_bswap32(word); }

#if defined(__SSE2__)
// Reverses the bytes of each 32-bit lane: bytes swapped within 16-bit halves, then halves.
inline __m128i reverseLanes(__m128i v) {
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
}
#endif

// Complete words, 32 bytes a step.
void reverseWords(uint8_t* dst, const uint8_t* src, uint32_t wordCount) {
    uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= wordCount; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4 + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4), reverseLanes(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4 + 16), reverseLanes(b));
    }
#endif
    for (; i < wordCount; i++) {
        uint32_t word;
        std::memcpy(&word, src + i * 4, 4);
        word = reversed(word);
        std::memcpy(dst + i * 4, &word, 4);
    }
}

}  // namespace

// words must point at a word boundary. With a count of 6, bytes 4 and 5 come from indices 7 and 6,
// so the last word must be readable in full.
void readN64Bytes(uint8_t* dst, const uint8_t* words, uint32_t count) {
    const uint32_t whole = count / 4;
    reverseWords(dst, words, whole);
    for (uint32_t i = whole * 4; i < count; i++) {
        dst[i] = words[i ^ 3];
    }
}

// words points at a word boundary and phase is the offset of the first byte from it. Phase 2 with
// 7 bytes writes indices 1 and 0, one whole word at 4, and then index 11.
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
