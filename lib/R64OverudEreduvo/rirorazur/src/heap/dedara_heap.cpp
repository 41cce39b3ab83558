// The dedara heap: a ModHeap arena inside RDRAM whose blocks have N64 addresses.
#include <atomic>
#include <cstdio>

#include "dedara/heap.h"
#include "dedara/rdram.h"
#include "dedara/sections.h"

namespace dedara {

namespace {

// Places one ModHeap arena inside RDRAM and translates between host pointers and N64 addresses.
// Init must run first, since the stored offset is how later calls find the arena. The exported
// pair reads its argument from a0, and the allocating one answers in v0.
std::atomic<uint32_t> g_heap_offset{0};

void* arena(uint8_t* rdram) { return rdram + g_heap_offset.load(); }

}  // namespace

void init_dedara_heap(uint8_t* rdram, uint32_t start_vram) {
    // Rounds up to 16, which mod_heap_init requires of the offset: 0x80400004 becomes 0x80400010,
    // so offset 0x400010.
    const uint32_t offset = ((start_vram + 15u) & ~15u) - 0x80000000u;
    const uint32_t size = kRdramWritableSize - offset;
    std::printf("Initializing dedara heap at offset 0x%08X with size 0x%08X\n", offset, size);
    std::fflush(stdout);
    g_heap_offset.store(offset);
    mod_heap_init(rdram + offset, size);
}

uint32_t dedara_heap_offset() { return g_heap_offset.load(); }

void* dedara_heap_alloc_host(uint8_t* rdram, uint32_t size) { return mod_heap_alloc(arena(rdram), size); }

void dedara_heap_free_host(uint8_t* rdram, void* block) {
    if (!block) return;
    mod_heap_free(arena(rdram), block);
}

void dedara_alloc(uint8_t* rdram, DedaraContext* ctx) {
    void* block = dedara_heap_alloc_host(rdram, static_cast<uint32_t>(ctx->a0));
    if (!block) {
        ctx->v0 = 0;  // no block: the null address
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(static_cast<uint8_t*>(block) - rdram);
    // The signed cast gives a negative number, which sign-extends if the register is wider, as
    // MIPS expects of such addresses.
    ctx->v0 = static_cast<int32_t>(0x80000000u + offset);
}

void dedara_free(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t vram = static_cast<uint32_t>(ctx->a0);
    // Null must be caught before translation: subtracting the base would turn it into a non-null
    // host pointer.
    if (vram == 0) return;
    dedara_heap_free_host(rdram, rdram + (vram - 0x80000000u));
}

void register_heap_exports() {
    register_base_export("dedara_alloc", dedara_alloc);
    register_base_export("dedara_free", dedara_free);
}

// Forgets only the offset; the arena's bytes in RDRAM stay as they were.
void reset_dedara_heap_for_tests() { g_heap_offset.store(0); }

}  // namespace dedara
