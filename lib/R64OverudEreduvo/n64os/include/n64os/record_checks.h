#pragma once
// Read-only checks of the layer's records in a RAM image that is about to become the
// console's RAM (a save state's), made before any of it is written back. The layer walks
// thread lists and uses message-queue records as it finds them in RAM, so a record that
// is cut off, misaligned or outside RAM, or a list that runs into itself, would make the
// layer itself fault or never return. These functions only read the image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "n64os/messages.h"
#include "n64os/task.h"
#include "n64os/threads.h"

namespace n64os {

// A console RAM image in host word order, starting at N64 address 0x80000000.
class RamImage {
public:
    explicit RamImage(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // A record of `size` bytes at `address`, aligned to `align` and wholly inside the image.
    bool holds(uint32_t address, uint64_t size, uint32_t align) const;
    // Why `holds` refuses such a record ("" when it accepts it): "outside RAM", or
    // "is not <align>-byte aligned" for a record inside the image at a bad address.
    std::string placement_fault(uint32_t address, uint64_t size, uint32_t align) const;
    // The host-order word at a 4-aligned address that `holds` accepted.
    uint32_t word(uint32_t address) const;
    // A copy of a record that `holds` accepted.
    void copy(uint32_t address, void* out, std::size_t size) const;

private:
    std::span<const uint8_t> bytes_;
};

inline constexpr uint32_t kImageBase = 0x80000000u;
inline constexpr uint32_t kThreadRecordSize = sizeof(N64Thread);
inline constexpr uint32_t kThreadRecordAlign = alignof(N64Thread);
inline constexpr uint32_t kQueueRecordSize = sizeof(N64MesgQueue);
inline constexpr uint32_t kQueueRecordAlign = alignof(N64MesgQueue);
inline constexpr uint32_t kTaskRecordAlign = alignof(OSTask);

// Whether `thread` names a thread record the layer can use, and why not.
bool thread_record_ok(const RamImage& ram, uint32_t thread);
std::string thread_record_fault(const RamImage& ram, uint32_t thread);

// The threads of the list `list` that starts at `first` (the value of its head word), in
// order, appended to `out`. The walk stops at a record the layer can't use, a thread met
// twice, a list longer than `limit` or a member whose queue field is not `list` (the id
// the layer gives a thread it inserts); the fault names the link it could not follow.
struct ListFault {
    bool ok = true;
    uint32_t at = 0;
};
ListFault walk_thread_list(const RamImage& ram, uint32_t list, uint32_t first, std::size_t limit,
                           std::vector<uint32_t>& out);

// Why the message-queue record at `mq` can't be used ("" when it can): the record is not
// whole, aligned RAM; its capacity, count or first index are out of range; its slots
// run outside RAM.
std::string queue_record_fault(const RamImage& ram, uint32_t mq);

}  // namespace n64os
