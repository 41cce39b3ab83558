// The AVX2 forms of the ROM hash and reordering. This file alone is built with -mavx2 and is
// only entered after the processor was asked: it uses no header inline functions besides
// xxhash's own (static here), so no AVX2 copy of a shared inline function can reach the rest
// of the program through the linker.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <immintrin.h>

#include "rom_hash.h"

namespace dedara::rom_hash {

namespace {

// Reordered and hashed a block at a time: the hash reads each block from the first-level
// cache the reordering left it in.
constexpr std::size_t kBlock = 16 * 1024;

inline void swap_tail(uint8_t* b, std::size_t n, bool swap16) {
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        const uint8_t b0 = b[i], b1 = b[i + 1], b2 = b[i + 2], b3 = b[i + 3];
        if (swap16) {
            b[i] = b1, b[i + 1] = b0, b[i + 2] = b3, b[i + 3] = b2;
        } else {
            b[i] = b3, b[i + 1] = b2, b[i + 2] = b1, b[i + 3] = b0;
        }
    }
}

inline void reorder_block(uint8_t* b, std::size_t n, __m256i mask, bool swap16) {
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        auto* p = reinterpret_cast<__m256i*>(b + i);
        const __m256i v0 = _mm256_loadu_si256(p), v1 = _mm256_loadu_si256(p + 1);
        const __m256i v2 = _mm256_loadu_si256(p + 2), v3 = _mm256_loadu_si256(p + 3);
        _mm256_storeu_si256(p, _mm256_shuffle_epi8(v0, mask));
        _mm256_storeu_si256(p + 1, _mm256_shuffle_epi8(v1, mask));
        _mm256_storeu_si256(p + 2, _mm256_shuffle_epi8(v2, mask));
        _mm256_storeu_si256(p + 3, _mm256_shuffle_epi8(v3, mask));
    }
    for (; i + 32 <= n; i += 32) {
        auto* p = reinterpret_cast<__m256i*>(b + i);
        _mm256_storeu_si256(p, _mm256_shuffle_epi8(_mm256_loadu_si256(p), mask));
    }
    swap_tail(b + i, n - i, swap16);
}

inline __m256i shuffle_mask(bool swap16) {
    return swap16 ? _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7, 6, 9,
                                     8, 11, 10, 13, 12, 15, 14)
                  : _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11,
                                     10, 9, 8, 15, 14, 13, 12);
}

}  // namespace

uint64_t hash_avx2(const uint8_t* bytes, std::size_t size) { return XXH3_64bits(bytes, size); }

void reorder_avx2(uint8_t* bytes, std::size_t size, bool swap16) {
    reorder_block(bytes, size, shuffle_mask(swap16), swap16);
}

uint64_t reorder_and_hash_avx2(uint8_t* bytes, std::size_t size, bool swap16) {
    const __m256i mask = shuffle_mask(swap16);
    XXH3_state_t state;
    XXH3_INITSTATE(&state);
    XXH3_64bits_reset(&state);
    for (std::size_t at = 0; at < size; at += kBlock) {
        const std::size_t n = size - at < kBlock ? size - at : kBlock;
        reorder_block(bytes + at, n, mask, swap16);
        XXH3_64bits_update(&state, bytes + at, n);
    }
    return XXH3_64bits_digest(&state);
}

}  // namespace dedara::rom_hash
