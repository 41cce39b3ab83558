// Copies of RDRAM ranges taken while a frame's display lists are decoded, each under the
// id of the framebuffer pair that was current and its RDRAM address, so that the GPU side
// later uploads the bytes RDRAM held at that point. The bytes keep host word order.
// Owned by a workload and used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

namespace Prism {

struct RDRAMSnapshot {
    struct Entry {
        uint32_t id = 0;
        uint32_t address = 0;
        uint32_t offset = 0;
        uint32_t length = 0;
    };

    uint32_t usedBytes = 0;
    std::vector<uint8_t> store;
    std::vector<Entry> entries;

    // Copies `length` bytes from `source` behind the bytes in use; the store grows to 1.5
    // times the bytes in use when it is too small.
    void append(uint32_t id, uint32_t address, const uint8_t* source, uint32_t length);
    // The last entry appended at `address` whose id is not above `id`; null when none.
    const Entry* find(uint32_t id, uint32_t address) const;
    // The entry's bytes; valid until the next append.
    const uint8_t* dataOf(const Entry& entry) const { return store.data() + entry.offset; }
    // Forgets every entry and the bytes in use; the store keeps its memory.
    void clear();
};

}  // namespace Prism
