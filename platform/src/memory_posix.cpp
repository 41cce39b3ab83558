/*
 * Manages address ranges in steps: reserved without access, made usable by mprotect, and finally
 * unmapped.
 */
#include "platform/memory.h"

#include <sys/mman.h>

namespace platform {

void* reserve_address_space(std::size_t size) {
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool commit_read_write(void* base, std::size_t size) {
    return mprotect(base, size, PROT_READ | PROT_WRITE) == 0;
}

// The range stays mapped and accessible; private anonymous pages read as zero afterwards.
bool discard_pages(void* base, std::size_t size) {
    return madvise(base, size, MADV_DONTNEED) == 0;
}

void release_address_space(void* base, std::size_t size) {
    munmap(base, size);
}

}  // namespace platform
