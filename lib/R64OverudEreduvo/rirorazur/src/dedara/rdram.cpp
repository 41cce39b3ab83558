// The RDRAM reservation and the page table that low addresses go through.
#include "dedara/rdram.h"

#include <mutex>

#include "platform/memory.h"

namespace dedara {

namespace {
constexpr TlbPageTable make_unmapped_table() {
    TlbPageTable t{};
    // Value initialization leaves each slot at 0, so the unmapped mark of -1 has to be written
    // into every one.
    for (int32_t& s : t.slot) s = -1;
    return t;
}

std::mutex g_rdram_mutex;
uint8_t* g_rdram = nullptr;
}  // namespace

// Filled at compile time, so even static initializers in other sources find the slots marked
// unmapped.
constinit TlbPageTable tlb_page_table = make_unmapped_table();

void rdram_read_bytes(const uint8_t* rdram, int64_t addr, void* dst, uint32_t size) {
    auto* out = static_cast<uint8_t*>(dst);
    for (uint32_t i = 0; i < size; ++i) out[i] = lbu(rdram, addr + i);
}

void rdram_write_bytes(uint8_t* rdram, int64_t addr, const void* src, uint32_t size) {
    const auto* in = static_cast<const uint8_t*>(src);
    for (uint32_t i = 0; i < size; ++i) sb(rdram, addr + i, in[i]);
}

// Later calls return the same base. If the commit fails, the address range is given back and
// g_rdram stays null, so another call can try again.
uint8_t* rdram_reserve() {
    std::lock_guard lock(g_rdram_mutex);
    if (g_rdram) return g_rdram;
    void* base = platform::reserve_address_space(kRdramReserveSize);
    if (!base) return nullptr;
    if (!platform::commit_read_write(base, kRdramWritableSize)) {
        platform::release_address_space(base, kRdramReserveSize);
        return nullptr;
    }
    g_rdram = static_cast<uint8_t*>(base);
    return g_rdram;
}

// Null until rdram_reserve has succeeded.
uint8_t* rdram_base() {
    std::lock_guard lock(g_rdram_mutex);
    return g_rdram;
}

}  // namespace dedara
