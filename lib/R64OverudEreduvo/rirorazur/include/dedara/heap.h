#pragma once
// ModHeap, a constant-time allocator over one arena of power-of-two size classes, and
// the dedara heap: a ModHeap whose arena lies in RDRAM above the console's memory and
// the loaded mods, so that its blocks have N64 addresses.
//
// Arena layout (offsets from the arena's start, host-order integers): 32 u32 bin heads,
// u32 mask of non-empty bins, 4 reserved bytes, u32 capacity, u32 allocated bytes, u32
// peak allocated bytes, u32 largest request, u64 failed requests; fragments from offset
// 160. Fragment: u32 next, u32 prev (address order, 0 = none), u32 size (header
// included, a multiple of 32), u8 used; a free fragment also u32 next free and u32 prev
// free at +16 and +20. A block starts 16 bytes into its fragment.
#include <cstddef>
#include <cstdint>

#include "dedara/context.h"

namespace dedara {

inline constexpr uint32_t kModHeapHeaderSize = 160;
inline constexpr uint32_t kModHeapBins = 32;

struct ModHeapStats {
    uint32_t capacity;
    uint32_t allocated;
    uint32_t peak_allocated;
    uint32_t largest_request;
    uint64_t failed_requests;
    uint32_t bin_mask;
};

// Sets up an arena; null when `arena` is null or not 16-byte aligned, or size < 192.
void* mod_heap_init(void* arena, std::size_t size);
// A 16-byte-aligned block of at least `size` bytes, or null.
void* mod_heap_alloc(void* arena, uint32_t size);
// Frees a block and merges it with free neighbours. Null does nothing; so does a pointer
// that is not a block in use of this arena.
void mod_heap_free(void* arena, void* block);
// Only the tests call this: it serves mods, which are never loaded.
ModHeapStats mod_heap_stats(const void* arena);

// The dedara heap: arena from `start_vram` (rounded up to 16) to the end of the writable
// RDRAM. Prints its offset and size.
void init_dedara_heap(uint8_t* rdram, uint32_t start_vram);
// RDRAM offset of the arena (0 before init).
uint32_t dedara_heap_offset();
void* dedara_heap_alloc_host(uint8_t* rdram, uint32_t size);
void dedara_heap_free_host(uint8_t* rdram, void* block);

// Exported to mods: a0 = size, v0 = N64 address of the block (0 when none); a0 = block.
void dedara_alloc(uint8_t* rdram, DedaraContext* ctx);
void dedara_free(uint8_t* rdram, DedaraContext* ctx);
// Registers the two exports by name.
void register_heap_exports();

// Forgets the heap offset (tests only).
void reset_dedara_heap_for_tests();

}  // namespace dedara
