// The checked views of game records: the TLB-mapped ones and the address error.
#include "n64os/records.h"

#include <cstdio>

#include "platform/crash.h"

namespace n64os {

namespace {

constexpr uint32_t kPageSize = 0x1000u;
constexpr uint32_t kMappedEnd = 0x01000000u;  // addresses below go through the TLB page table

}  // namespace

uint8_t* mapped_record(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t align, const char* what) {
    // The layer's records are host structures, so a mapped record must lie in pages
    // that follow each other in RDRAM as they do in the game's view.
    if ((address & (align - 1)) == 0 && address < kMappedEnd && size != 0 && size <= kMappedEnd - address) {
        const uint32_t last = address + size - 1;
        const int32_t first_page = dedara::tlb_page_table.slot[address / kPageSize];
        bool whole = first_page >= 0;
        for (uint32_t page = address / kPageSize + 1; whole && page <= last / kPageSize; ++page) {
            const int64_t expected = int64_t{first_page} + int64_t{kPageSize} * (page - address / kPageSize);
            whole = dedara::tlb_page_table.slot[page] == expected;
        }
        const uint32_t offset = whole ? (address % kPageSize) | static_cast<uint32_t>(first_page) : 0;
        if (whole && size <= dedara::kConsoleRamSize && offset <= dedara::kConsoleRamSize - size) return rdram + offset;
    }
    record_address_error(rdram, address, size, align, what);
}

void record_address_error(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t align, const char* what) {
    const bool misaligned = (address & (align - 1)) != 0;
    if (misaligned) {
        std::fprintf(stderr, "[n64os] address error: %s at 0x%08X is not %u-byte aligned\n", what, address, align);
    } else {
        std::fprintf(stderr, "[n64os] address error: %s at 0x%08X (%u bytes) is not wholly inside RAM\n", what, address,
                     size);
    }
    std::fflush(stderr);
    // The place in the reservation that the crash report reads back as this N64 address.
    platform::raise_bus_error(reinterpret_cast<uintptr_t>(rdram) + (address ^ 0x80000000u), misaligned);
}

}  // namespace n64os
