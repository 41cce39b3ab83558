#pragma once
// The process limits the program checks before it starts: the stack of every thread it
// starts, the main thread's stack limit (ulimit -s) and the address-space limit (ulimit -v).
// Where one is too small, the line that ends the program names it and what it needs.
#include <stdexcept>
#include <string>

namespace bmk {

// Called first thing in main, before any thread exists and before anything with a deep
// stack: gives every thread started from here on that does not choose its own stack one of
// 8 MiB, and raises a soft stack limit below 8 MiB towards it as far as the hard limit
// allows. Where the main thread's stack limit stays below what it needs, writes the line
// that says the limit and the figure and ends the process with status 1.
void prepare_main_thread();

// The address-space limit: a soft limit below what the program needs is raised as far
// as the hard limit allows. Empty when it is enough; else the line that says the limit
// and the figure the program needs.
std::string check_address_space_limit();

// The data limit (ulimit -d) at the start, before the graphics device is known: a soft limit
// below what the program needs with the software driver is raised as far as the hard limit
// allows (the console's RAM and the driver's start come before check_data_limit).
void raise_data_limit();

// The data limit (ulimit -d), once the graphics device is known: where the device keeps
// its memory in the process's own (`device_memory_in_process`: the software driver), a soft
// limit below what the program needs there is raised as far as the hard limit allows.
// Empty when it is enough, or on another device; else the line that says the limit and the
// figure the program needs.
std::string check_data_limit(bool device_memory_in_process);

// A limit found too small once the start has begun, raised through the renderer's set-up to
// the start, which ends with its text as its line.
class start_limit_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What ran short when the system refused `who` a thread or memory (`reason`, the
// system's text): the limits on processes and threads (ulimit -u), on address space
// (ulimit -v) and on data (ulimit -d) where they are set, else the system's own limits.
std::string resource_shortage_text(const std::string& who, const std::string& reason);

// What kept the graphics driver from starting when memory may have run short: the limits
// on memory (ulimit -d, ulimit -v) where they are set, else, when the driver said it ran out
// of memory (`out_of_memory`), that; empty where neither holds (a failure of the driver).
std::string memory_shortage_text(bool out_of_memory);

}  // namespace bmk
