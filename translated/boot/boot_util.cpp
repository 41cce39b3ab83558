#include "boot_util.h"

namespace bmk::translated::boot_util {

void copy_forward(uint8_t* rdram, uint32_t dst, uint32_t src, uint32_t n) {
    if (n == 0) return;
    uint8_t* d = host_span(rdram, dst, n);
    const uint8_t* s = host_span(rdram, src, n);
    if (!d || !s) {
        for (uint32_t i = 0; i < n; ++i) dedara::sb(rdram, s32(dst + i), dedara::lbu(rdram, s32(src + i)));
        return;
    }
    // Host offsets of the two ranges (d and s point at their first word-lane positions).
    const uint32_t doff = dst + 0x80000000u;
    const uint32_t soff = src + 0x80000000u;
    const bool repeats = dst > src && dst - src < n;
    if (!repeats && ((dst ^ src) & 3u) == 0) {
        // Same byte lanes: whole words move as host words.
        uint32_t i = 0;
        while (i < n && ((dst + i) & 3u) != 0) {
            rdram[(doff + i) ^ 3u] = rdram[(soff + i) ^ 3u];
            ++i;
        }
        const uint32_t words = (n - i) & ~3u;
        if (words) std::memmove(rdram + doff + i, rdram + soff + i, words);
        i += words;
        for (; i < n; ++i) rdram[(doff + i) ^ 3u] = rdram[(soff + i) ^ 3u];
        return;
    }
    (void)d;
    (void)s;
    // Different lanes, or a repeating pattern: byte by byte, forward.
    for (uint32_t i = 0; i < n; ++i) rdram[(doff + i) ^ 3u] = rdram[(soff + i) ^ 3u];
}

void clear_bytes(uint8_t* rdram, uint32_t dst, uint32_t n) {
    if (n == 0) return;
    if (!host_span(rdram, dst, n)) {
        for (uint32_t i = 0; i < n; ++i) dedara::sb(rdram, s32(dst + i), 0);
        return;
    }
    const uint32_t doff = dst + 0x80000000u;
    uint32_t i = 0;
    while (i < n && ((dst + i) & 3u) != 0) rdram[(doff + i++) ^ 3u] = 0;
    const uint32_t words = (n - i) & ~3u;
    if (words) std::memset(rdram + doff + i, 0, words);
    i += words;
    for (; i < n; ++i) rdram[(doff + i) ^ 3u] = 0;
}

}  // namespace bmk::translated::boot_util
