// Checks of the layer's records in a RAM image before it becomes the console's RAM.
#include "n64os/record_checks.h"

#include <algorithm>
#include <cstring>

namespace n64os {

// Addresses become offsets from kImageBase and are compared with the image's size in 64 bits, so a
// huge size cannot wrap round to a small one. word and copy make no such test: the list walk and
// the queue check first pass a record through holds or placement_fault and only then read it.
// Faults described as text use an empty string for none.
bool RamImage::holds(uint32_t address, uint64_t size, uint32_t align) const {
    if (address < kImageBase || (address & (align - 1)) != 0) return false;
    return static_cast<uint64_t>(address - kImageBase) + size <= bytes_.size();
}

std::string RamImage::placement_fault(uint32_t address, uint64_t size, uint32_t align) const {
    if (address < kImageBase || static_cast<uint64_t>(address - kImageBase) + size > bytes_.size()) return "outside RAM";
    if ((address & (align - 1)) != 0) return "is not " + std::to_string(align) + "-byte aligned";
    return "";
}

uint32_t RamImage::word(uint32_t address) const {
    uint32_t v = 0;
    std::memcpy(&v, bytes_.data() + (address - kImageBase), sizeof v);
    return v;
}

void RamImage::copy(uint32_t address, void* out, std::size_t size) const {
    std::memcpy(out, bytes_.data() + (address - kImageBase), size);
}

bool thread_record_ok(const RamImage& ram, uint32_t thread) {
    return ram.holds(thread, kThreadRecordSize, kThreadRecordAlign);
}

std::string thread_record_fault(const RamImage& ram, uint32_t thread) {
    return ram.placement_fault(thread, kThreadRecordSize, kThreadRecordAlign);
}

ListFault walk_thread_list(const RamImage& ram, uint32_t list, uint32_t first, std::size_t limit,
                           std::vector<uint32_t>& out) {
    // Entries already in out, from lists walked earlier, count neither as repeats nor towards the
    // limit.
    const std::size_t start = out.size();
    for (uint32_t t = first; t != 0;) {
        const bool seen = std::find(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), t) != out.end();
        // The placement test stands before the read of the queue field, which would otherwise go
        // outside the image. A list running A, B, A ends here with a fault at the second A, and A
        // and B stay in out.
        if (seen || out.size() - start >= limit || !thread_record_ok(ram, t) ||
            ram.word(t + offsetof(N64Thread, queue)) != list) {
            return ListFault{false, t};
        }
        out.push_back(t);
        t = ram.word(t + offsetof(N64Thread, next));
    }
    return {};
}

std::string queue_record_fault(const RamImage& ram, uint32_t mq) {
    if (std::string fault = ram.placement_fault(mq, kQueueRecordSize, kQueueRecordAlign); !fault.empty()) return fault;
    N64MesgQueue q;
    ram.copy(mq, &q, sizeof q);
    if (q.capacity < 0) return "has a negative capacity";
    if (q.capacity == 0) {
        // Never stored into nor taken from.
        if (q.valid_count != 0 || q.first != 0) return "holds messages but has no slots";
        return "";
    }
    // With a capacity of 8, counts 0 to 8 and first slots 0 to 7 pass, as the modulo arithmetic on
    // slots needs.
    if (q.valid_count < 0 || q.valid_count > q.capacity) return "holds a bad message count";
    if (q.first < 0 || q.first >= q.capacity) return "has a bad first slot";
    // The product is taken in 64 bits because four times a large capacity overflows 32.
    if (!ram.holds(q.messages, 4 * static_cast<uint64_t>(q.capacity), 4)) return "has slots outside RAM";
    return "";
}

}  // namespace n64os
