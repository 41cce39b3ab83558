#pragma once
// The limits a user's shell sets the process (ulimit), as lines that name them.
#include <cstddef>
#include <string>

namespace platform {

// What ran short when the system refused a thread: the limit on processes and threads
// (ulimit -u), the address-space limit (ulimit -v) and the data limit (ulimit -d) where they
// are set, as "the limit on processes and threads (ulimit -u) is N, the address-space limit
// (ulimit -v) is N KiB, the data limit (ulimit -d) is N KiB"; "the system's own limit on
// threads, or its memory, ran short" where none is.
std::string thread_limits_text();

// Whether the limit on processes and threads (ulimit -u) leaves this user's processes room
// for fewer than `wanted` more threads: false where no limit is set, and for the superuser,
// whom the system does not hold to it.
bool thread_limit_leaves_fewer_than(unsigned wanted);

// The limits on memory that are set: the data limit (ulimit -d) and the address-space
// limit (ulimit -v), as "the data limit (ulimit -d) is N KiB, the address-space limit
// (ulimit -v) is N KiB"; empty where neither is.
std::string memory_limits_text();

// The same into `out` (at most `capacity` - 1 characters and a terminator), allocating
// nothing: for a thread whose memory the system refused. Returns the length (0: none set).
std::size_t memory_limits_text(char* out, std::size_t capacity);

}  // namespace platform
