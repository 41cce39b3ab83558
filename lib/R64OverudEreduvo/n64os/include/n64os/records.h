#pragma once
// Host views of the records that the game hands the OS layer by N64 address: message
// queues, their message slots and the words a receive writes, thread records and the
// head words of their lists, timers, RSP tasks and VI modes. Each address comes from game
// registers or game RAM (a save state's included), so every view is taken through the one
// check here: the record aligned as its host type needs and wholly inside the console's
// 8 MiB of RAM, in the direct window or in a run of mapped TLB pages (the same RAM that a
// save state holds and its checks accept). An address that
// fails ends the run as the console's address error does: one line on standard error,
// then a bus error at the address, which the crash handler reports with its N64 address.
// The layer never makes the access a bad address would give.
#include <cstdint>

#include "dedara/rdram.h"

namespace n64os {

// The rest of game_record: a record below 0x01000000 through the TLB page table, else
// the address error.
uint8_t* mapped_record(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t align, const char* what);

// Host pointer of the `size`-byte record at `address`, aligned to `align` (a power of two);
// `what` names the record in the address error.
inline uint8_t* game_record(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t align, const char* what) {
    const uint32_t offset = address - 0x80000000u;
    const bool aligned = (address & (align - 1)) == 0;
    const bool inside = size <= dedara::kConsoleRamSize && offset <= dedara::kConsoleRamSize - size;
    if (aligned & inside) [[likely]] return rdram + offset;
    return mapped_record(rdram, address, size, align, what);
}

template <class T>
T* game_record(uint8_t* rdram, uint32_t address, const char* what) {
    return reinterpret_cast<T*>(game_record(rdram, address, sizeof(T), alignof(T), what));
}

// The console's address error for the record at `address`: writes
// "[n64os] address error: <what> at 0x%08X ..." on standard error, then raises the bus
// error.
[[noreturn]] void record_address_error(uint8_t* rdram, uint32_t address, uint32_t size, uint32_t align,
                                       const char* what);

}  // namespace n64os
