// TLB emulation: the 32 entries, the page-table rebuild and the map/unmap replacements.
#include "dedara/tlb.h"

#include <cstdio>
#include <mutex>

namespace dedara {

namespace {
// Keeps the TLB entries under a mutex and derives from them a flat table that gives each virtual
// page its physical address, or -1. Mapping, unmapping and restoring each edit the entries and
// then rebuild the whole table under the same lock, so no page of a replaced entry lingers.
// Snapshots carry the entries alone, since the table follows from them.
struct TlbState {
    std::mutex mutex;
    TlbEntry entries[kTlbEntryCount]{};
    int32_t map_log_count = 0;
};
TlbState& tlb() {
    static TlbState s;
    return s;
}

void add_pages(uint32_t virtual_base, uint32_t half_size, uint32_t physical) {
    if (physical == kTlbNoPage || half_size == 0) return;
    for (uint32_t h = 0; h < half_size; h += 0x1000) {
        const uint32_t v = virtual_base + h;
        // Only addresses below 16 MB have a slot: 0x00402000 uses slot 0x402. The mask drops the
        // segment bits, so 0x80200000 becomes 0x00200000.
        if (v <= 0x00FFFFFFu) tlb_page_table.slot[v >> 12] = static_cast<int32_t>((physical & 0x1FFFFFFFu) + h);
        // Stops before h + 0x1000 wraps to 0, which would loop forever for a half_size above
        // 0xFFFFF000.
        if (h > 0xFFFFFFFFu - 0x1000u) break;
    }
}

// Caller holds the lock.
void rebuild_page_table(const TlbEntry* entries) {
    for (int32_t& s : tlb_page_table.slot) s = -1;
    // Where entries overlap, the higher index wins.
    for (uint32_t i = 0; i < kTlbEntryCount; ++i) {
        const TlbEntry& e = entries[i];
        if (e.valid != 1) continue;
        add_pages(e.virtual_address, e.half_size, e.even_physical);
        add_pages(e.virtual_address + e.half_size, e.half_size, e.odd_physical);
    }
}
}  // namespace

void map_tlb_entry(uint8_t* rdram, DedaraContext* ctx) {
    // The fifth argument is passed on the stack.
    const uint32_t odd = lwu(rdram, ctx->sp + 0x10);
    const uint32_t index = static_cast<uint32_t>(ctx->a0) & 31u;
    // The smallest pair is two 4 KB pages. An a1 of 0x1E000 gives mask 0x1FFFF and half_size
    // 0x10000, and a2 0x00412345 rounds down to 0x00400000.
    const uint32_t mask = static_cast<uint32_t>(ctx->a1) | 0x1FFFu;
    auto& s = tlb();
    std::lock_guard lock(s.mutex);
    TlbEntry& e = s.entries[index];
    e.valid = 1;
    e.virtual_address = static_cast<uint32_t>(ctx->a2) & ~mask;
    e.half_size = (mask + 1u) >> 1;
    e.even_physical = static_cast<uint32_t>(ctx->a3);
    e.odd_physical = odd;
    rebuild_page_table(s.entries);
    if (s.map_log_count < 64 || index == 1 || index == 6) {
        ++s.map_log_count;
        std::fprintf(stderr, "[bmk] osMapTLB %u: %08X (+%X x2) -> even %08X odd %08X\n", index, e.virtual_address,
                     e.half_size, e.even_physical, e.odd_physical);
    }
}

void unmap_tlb_entry(uint8_t*, DedaraContext* ctx) {
    auto& s = tlb();
    std::lock_guard lock(s.mutex);
    s.entries[static_cast<uint32_t>(ctx->a0) & 31u].valid = 0;
    rebuild_page_table(s.entries);
}

std::vector<TlbSnapshotRecord> tlb_snapshot() {
    auto& s = tlb();
    std::lock_guard lock(s.mutex);
    std::vector<TlbSnapshotRecord> out;
    out.reserve(kTlbEntryCount);
    for (const TlbEntry& e : s.entries) {
        out.push_back(TlbSnapshotRecord{e.valid, e.virtual_address, e.half_size, e.even_physical, e.odd_physical});
    }
    return out;
}

void tlb_restore(const std::vector<TlbSnapshotRecord>& records) {
    auto& s = tlb();
    std::lock_guard lock(s.mutex);
    for (uint32_t i = 0; i < kTlbEntryCount; ++i) {
        if (i < records.size()) {
            const TlbSnapshotRecord& r = records[i];
            // Any nonzero flag becomes 1, the only value rebuild_page_table accepts.
            s.entries[i] = TlbEntry{static_cast<uint8_t>(r.valid != 0 ? 1 : 0), r.virtual_address, r.half_size,
                                    r.even_physical, r.odd_physical};
        } else {
            // Entries without a record become invalid.
            s.entries[i] = TlbEntry{0, 0, 0, kTlbNoPage, kTlbNoPage};
        }
    }
    rebuild_page_table(s.entries);
}

TlbEntry tlb_entry(uint32_t index) {
    auto& s = tlb();
    std::lock_guard lock(s.mutex);
    return s.entries[index & 31u];
}

void tlb_reset_for_tests() {
    auto& s = tlb();
    std::lock_guard lock(s.mutex);
    for (TlbEntry& e : s.entries) e = TlbEntry{};
    s.map_log_count = 0;
    for (int32_t& slot : tlb_page_table.slot) slot = -1;
}

}  // namespace dedara
