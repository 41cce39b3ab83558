#pragma once
// Address-space reservation: reserve, commit read/write, discard and release.
#include <cstddef>

namespace platform {

// Reserves `size` bytes of address space with no access. Returns null on failure.
void* reserve_address_space(std::size_t size);

// Makes [base, base + size) readable and writable. Returns false on failure.
bool commit_read_write(void* base, std::size_t size);

// Gives the pages of [base, base + size) back to the system; they read as zero afterwards
// and keep their protection.
// Only the tests call this: to hand a fixture's pages back between cases.
bool discard_pages(void* base, std::size_t size);

// Releases a reservation made by reserve_address_space.
void release_address_space(void* base, std::size_t size);

}  // namespace platform
