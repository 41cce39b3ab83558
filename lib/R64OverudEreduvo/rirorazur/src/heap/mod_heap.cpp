// ModHeap: bins of power-of-two size classes, each a doubly linked list of free
// fragments; fragments also form an address-ordered list for merging. All references
// are offsets from the arena's start, so an arena holds no host pointers.
#include <algorithm>
#include <bit>
#include <cstring>

#include "dedara/heap.h"

namespace dedara {

namespace {

// Hands out blocks from one caller-supplied memory range and keeps all bookkeeping inside it. Init
// files the whole capacity as one free fragment; alloc takes a fragment from the lowest suitable
// bin and files what it splits off; free merges a fragment with its free neighbours and files the
// result. A bitmask marks the non-empty bins, so alloc walks no list. Nothing here locks, so calls
// on one arena must not overlap.
constexpr uint32_t kMaskOffset = 128;
constexpr uint32_t kCapacityOffset = 136;
constexpr uint32_t kAllocatedOffset = 140;
constexpr uint32_t kPeakOffset = 144;
constexpr uint32_t kLargestOffset = 148;
constexpr uint32_t kFailedOffset = 152;

// Offsets within a fragment. The two free links lie past the 16-byte header, in the block's own
// first 8 bytes, so they are valid only while the fragment is free. As a link, 0 means none,
// because the arena's header sits at offset 0.
constexpr uint32_t kNext = 0, kPrev = 4, kSize = 8, kUsed = 12, kNextFree = 16, kPrevFree = 20;
constexpr uint32_t kFragmentHeader = 16;
constexpr uint32_t kMinFragment = 32;

struct Arena {
    uint8_t* base;

    uint32_t u32(uint32_t off) const {
        uint32_t v;
        std::memcpy(&v, base + off, 4);
        return v;
    }
    void set_u32(uint32_t off, uint32_t v) { std::memcpy(base + off, &v, 4); }
    uint64_t u64(uint32_t off) const {
        uint64_t v;
        std::memcpy(&v, base + off, 8);
        return v;
    }
    void set_u64(uint32_t off, uint64_t v) { std::memcpy(base + off, &v, 8); }

    uint32_t head(uint32_t bin) const { return u32(bin * 4); }
    void set_head(uint32_t bin, uint32_t f) { set_u32(bin * 4, f); }
    uint32_t mask() const { return u32(kMaskOffset); }
    void set_mask(uint32_t m) { set_u32(kMaskOffset, m); }

    uint32_t next(uint32_t f) const { return u32(f + kNext); }
    uint32_t prev(uint32_t f) const { return u32(f + kPrev); }
    uint32_t size(uint32_t f) const { return u32(f + kSize); }
    bool used(uint32_t f) const { return base[f + kUsed] != 0; }
    void set_next(uint32_t f, uint32_t v) { set_u32(f + kNext, v); }
    void set_prev(uint32_t f, uint32_t v) { set_u32(f + kPrev, v); }
    void set_size(uint32_t f, uint32_t v) { set_u32(f + kSize, v); }
    void set_used(uint32_t f, bool v) { base[f + kUsed] = v ? 1 : 0; }
    uint32_t next_free(uint32_t f) const { return u32(f + kNextFree); }
    uint32_t prev_free(uint32_t f) const { return u32(f + kPrevFree); }
    void set_next_free(uint32_t f, uint32_t v) { set_u32(f + kNextFree, v); }
    void set_prev_free(uint32_t f, uint32_t v) { set_u32(f + kPrevFree, v); }

    bool is_free(uint32_t f) const { return f != 0 && !used(f); }

    // Sizes 32 to 63 give bin 0 and 64 to 127 give bin 1; 896 / 32 = 28 is five bits wide, so bin
    // 4. A size below 32 would wrap to a huge bin number.
    static uint32_t bin_of(uint32_t size) { return static_cast<uint32_t>(std::bit_width(size / kMinFragment)) - 1; }

    // Pushes f onto the front of its bin's list. Its size must be final by now, since the size
    // picks the bin.
    void file(uint32_t f) {
        const uint32_t b = bin_of(size(f));
        const uint32_t old = head(b);
        set_next_free(f, old);
        set_prev_free(f, 0);
        if (old) set_prev_free(old, f);
        set_head(b, f);
        set_mask(mask() | (1u << b));
    }

    // Must run before the size changes: the bin is worked out from it again, and a new size could
    // name the wrong list.
    void unfile(uint32_t f) {
        const uint32_t b = bin_of(size(f));
        const uint32_t n = next_free(f);
        const uint32_t p = prev_free(f);
        if (p) set_next_free(p, n);
        if (n) set_prev_free(n, p);
        if (head(b) == f) {
            set_head(b, n);
            // A bit left set for an empty bin would make alloc take offset 0 as a fragment.
            if (n == 0) set_mask(mask() & ~(1u << b));
        }
    }
};

}  // namespace

void* mod_heap_init(void* arena, std::size_t size) {
    if (!arena || (reinterpret_cast<uintptr_t>(arena) % 16) != 0 || size < 192) return nullptr;
    Arena a{static_cast<uint8_t*>(arena)};
    std::memset(a.base, 0, kModHeapHeaderSize);
    uint64_t capacity = size - kModHeapHeaderSize;
    if (capacity > 0x80000000ull) capacity = 0x80000000ull;
    // Starting from a multiple of 32 keeps later splits and merges at multiples of 32 too.
    capacity &= ~uint64_t{kMinFragment - 1};
    a.set_u32(kCapacityOffset, static_cast<uint32_t>(capacity));
    const uint32_t first = kModHeapHeaderSize;
    std::memset(a.base + first, 0, 24);
    a.set_size(first, static_cast<uint32_t>(capacity));
    a.file(first);
    return arena;
}

void* mod_heap_alloc(void* arena, uint32_t size) {
    if (size == 0) return nullptr;
    Arena a{static_cast<uint8_t*>(arena)};
    // Recorded before the capacity test, so requests that fail count as well.
    if (size > a.u32(kLargestOffset)) a.set_u32(kLargestOffset, size);
    const uint32_t capacity = a.u32(kCapacityOffset);
    auto fail = [&]() -> void* {
        a.set_u64(kFailedOffset, a.u64(kFailedOffset) + 1);
        return nullptr;
    };
    // Subtracting the header from capacity avoids the 32-bit overflow that size + 16 could have.
    if (capacity < kFragmentHeader || size > capacity - kFragmentHeader) return fail();

    // A request for 100 bytes needs 116 with its header and rounds up to 128, which is bin 2.
    const uint64_t need = std::bit_ceil(std::max<uint64_t>(uint64_t{size} + kFragmentHeader, kMinFragment));
    // Every fragment of bin k is at least 32 << k bytes: the lowest bin at or above
    // need's class holds only fragments large enough.
    const uint32_t want = Arena::bin_of(static_cast<uint32_t>(need));
    // Drops the bits of bins below want; the lowest bit left is the smallest class that fits.
    const uint32_t candidates = want >= 32 ? 0u : (a.mask() & ~((1u << want) - 1u));
    if (candidates == 0) return fail();
    const uint32_t bin = static_cast<uint32_t>(std::countr_zero(candidates));
    const uint32_t f = a.head(bin);
    a.unfile(f);

    const uint32_t fsize = a.size(f);
    // Both sizes are multiples of 32, so the difference is 0 or enough for a fragment. Taking 128
    // from 1024 leaves 896, filed in bin 4.
    if (fsize - need >= kMinFragment) {
        const uint32_t rest = f + static_cast<uint32_t>(need);
        const uint32_t n = a.next(f);
        a.set_next(rest, n);
        a.set_prev(rest, f);
        a.set_size(rest, fsize - static_cast<uint32_t>(need));
        a.set_used(rest, false);
        if (n) a.set_prev(n, rest);
        a.set_next(f, rest);
        a.set_size(f, static_cast<uint32_t>(need));
        a.file(rest);
    }
    a.set_used(f, true);
    // Counts the whole fragment, header and rounding included: 128 for a 100-byte request.
    const uint32_t allocated = a.u32(kAllocatedOffset) + a.size(f);
    a.set_u32(kAllocatedOffset, allocated);
    if (allocated > a.u32(kPeakOffset)) a.set_u32(kPeakOffset, allocated);
    return a.base + f + kFragmentHeader;
}

void mod_heap_free(void* arena, void* block) {
    if (!block) return;
    Arena a{static_cast<uint8_t*>(arena)};
    // A pointer below the arena wraps to a huge value and fails the upper bound below.
    const uintptr_t at = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(a.base);
    const uint32_t capacity = a.u32(kCapacityOffset);
    // Only a block in use of this arena is freed: a stray pointer or a second free of
    // the same block would otherwise tear the lists apart.
    if (at < kModHeapHeaderSize + kFragmentHeader || at >= uint64_t{kModHeapHeaderSize} + capacity) return;
    const uint32_t f = static_cast<uint32_t>(at) - kFragmentHeader;
    if ((f - kModHeapHeaderSize) % kMinFragment != 0 || !a.used(f)) return;

    a.set_used(f, false);
    a.set_u32(kAllocatedOffset, a.u32(kAllocatedOffset) - a.size(f));
    const uint32_t p = a.prev(f);
    const uint32_t n = a.next(f);
    const bool p_free = a.is_free(p);
    const bool n_free = a.is_free(n);
    if (p_free && n_free) {
        // Free neighbours leave their bins while their old sizes still hold; the merged fragment
        // is filed once its size is final.
        a.unfile(p);
        a.unfile(n);
        a.set_size(p, a.size(p) + a.size(f) + a.size(n));
        // The absorbed headers now lie inside p, which keeps its address and takes over the link
        // to nn.
        a.set_size(f, 0);
        a.set_size(n, 0);
        const uint32_t nn = a.next(n);
        a.set_next(p, nn);
        if (nn) a.set_prev(nn, p);
        a.file(p);
    } else if (p_free) {
        a.unfile(p);
        a.set_size(p, a.size(p) + a.size(f));
        a.set_size(f, 0);
        a.set_next(p, n);
        if (n) a.set_prev(n, p);
        a.file(p);
    } else if (n_free) {
        a.unfile(n);
        a.set_size(f, a.size(f) + a.size(n));
        a.set_size(n, 0);
        const uint32_t nn = a.next(n);
        a.set_next(f, nn);
        if (nn) a.set_prev(nn, f);
        a.file(f);
    } else {
        a.file(f);
    }
}

ModHeapStats mod_heap_stats(const void* arena) {
    // The cast only satisfies Arena's pointer type; nothing is written here.
    Arena a{static_cast<uint8_t*>(const_cast<void*>(arena))};
    return ModHeapStats{a.u32(kCapacityOffset), a.u32(kAllocatedOffset), a.u32(kPeakOffset),
                        a.u32(kLargestOffset), a.u64(kFailedOffset),  a.mask()};
}

}  // namespace dedara
