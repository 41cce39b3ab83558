/*
 * Packs copied byte ranges back to back in one reusable store and looks them up again by address
 * and id.
 */
#include "prism/framebuffers/rdram_snapshot.h"

#include <cstring>

namespace Prism {

void RDRAMSnapshot::append(uint32_t id, uint32_t address, const uint8_t* source, uint32_t length) {
    const uint32_t offset = usedBytes;
    usedBytes += length;
    if (store.size() < usedBytes) {
        store.resize(size_t(usedBytes) * 3 / 2, 0);
    }
    if (length > 0) {
        std::memcpy(store.data() + offset, source, length);
    }
    entries.push_back({id, address, offset, length});
}

const RDRAMSnapshot::Entry* RDRAMSnapshot::find(uint32_t id, uint32_t address) const {
    const Entry* found = nullptr;
    for (const Entry& entry : entries) {
        // The scan does not stop at a match, so the entry appended last wins, even over one with a
        // higher id.
        if (entry.address == address && entry.id <= id) {
            found = &entry;
        }
    }
    return found;
}

void RDRAMSnapshot::clear() {
    // The store keeps its size, so later appends overwrite it without growing it.
    usedBytes = 0;
    entries.clear();
}

}  // namespace Prism
