#pragma once
// TLB emulation: 32 entries and the flat page table of the low 16 MiB derived from them.
#include <cstdint>
#include <vector>

#include "dedara/context.h"
#include "dedara/rdram.h"

namespace dedara {

struct TlbEntry {
    uint8_t valid;
    uint32_t virtual_address;
    uint32_t half_size;
    uint32_t even_physical;
    uint32_t odd_physical;
};

struct TlbSnapshotRecord {
    uint32_t valid;
    uint32_t virtual_address;
    uint32_t half_size;
    uint32_t even_physical;
    uint32_t odd_physical;
};
static_assert(sizeof(TlbSnapshotRecord) == 20);

inline constexpr uint32_t kTlbEntryCount = 32;
inline constexpr uint32_t kTlbNoPage = 0xFFFFFFFFu;

// Replacements of the console's map and unmap services (translated-function convention).
void map_tlb_entry(uint8_t* rdram, DedaraContext* ctx);
void unmap_tlb_entry(uint8_t* rdram, DedaraContext* ctx);

std::vector<TlbSnapshotRecord> tlb_snapshot();
void tlb_restore(const std::vector<TlbSnapshotRecord>& records);

// Copy of entry i (under the lock), for diagnostics and tests.
// Only the tests call this: to read back an entry.
TlbEntry tlb_entry(uint32_t index);
// Back to program-start state, log counter included (tests only).
void tlb_reset_for_tests();

}  // namespace dedara
