// ROM hashing and reordering: the baseline forms and the choice of the AVX2 ones.
#include "rom_hash.h"

#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace dedara::rom_hash {

namespace {

// Each general entry point chooses between an AVX2 form and a baseline one by a processor check
// that is made once and kept; off x86-64 the check is always false. Images are changed in place,
// and the combined form hashes each block right after reordering it, so its result equals a single
// hash of the finished image.
bool have_avx2() {
#if defined(__x86_64__)
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

// Eight bytes at a time, then the last whole word.
void reorder_plain(uint8_t* b, std::size_t n, bool swap16) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, b + i, 8);
        // Pair swapping turns 37 80 40 12 into 80 37 12 40. Otherwise the 64-bit byte reversal
        // also exchanges the two words, and the rotation puts them back: bytes 0 to 7 end as 3 2 1
        // 0 7 6 5 4.
        w = swap16 ? (((w & 0x00FF00FF00FF00FFull) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFull))
                   : std::rotl(__builtin_bswap64(w), 32);
        std::memcpy(b + i, &w, 8);
    }
    // Fewer than 8 bytes remain, so at most one word is left; 1 to 3 bytes after it would stay
    // unchanged.
    if (i + 4 <= n) {
        uint32_t w;
        std::memcpy(&w, b + i, 4);
        w = swap16 ? (((w & 0x00FF00FFu) << 8) | ((w >> 8) & 0x00FF00FFu)) : __builtin_bswap32(w);
        std::memcpy(b + i, &w, 4);
    }
}

// Must stay a multiple of 4, or a word would be split between two blocks and not reordered.
constexpr std::size_t kBlock = 16 * 1024;

struct StateDeleter {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
};

}  // namespace

void reorder_baseline(uint8_t* bytes, std::size_t size, bool swap16) { reorder_plain(bytes, size, swap16); }

uint64_t reorder_and_hash_baseline(uint8_t* bytes, std::size_t size, bool swap16) {
    const std::unique_ptr<XXH3_state_t, StateDeleter> state(XXH3_createState());
    if (!state) {  // no memory for the streaming state: two passes
        reorder_plain(bytes, size, swap16);
        return XXH3_64bits(bytes, size);
    }
    XXH3_64bits_reset(state.get());
    for (std::size_t at = 0; at < size; at += kBlock) {
        const std::size_t n = std::min(kBlock, size - at);
        reorder_plain(bytes + at, n, swap16);
        XXH3_64bits_update(state.get(), bytes + at, n);
    }
    return XXH3_64bits_digest(state.get());
}

uint64_t hash(const uint8_t* bytes, std::size_t size) {
    if (have_avx2()) return hash_avx2(bytes, size);
    return XXH3_64bits(bytes, size);
}

void reorder(uint8_t* bytes, std::size_t size, bool swap16) {
    if (have_avx2()) return reorder_avx2(bytes, size, swap16);
    reorder_plain(bytes, size, swap16);
}

uint64_t reorder_and_hash(uint8_t* bytes, std::size_t size, bool swap16) {
    if (have_avx2()) return reorder_and_hash_avx2(bytes, size, swap16);
    return reorder_and_hash_baseline(bytes, size, swap16);
}

}  // namespace dedara::rom_hash
