#pragma once
// The process limits the program checks before it starts: the stack of every thread it
// starts, the main thread's stack limit (ulimit -s) and the address-space limit (ulimit -v).
// Where one is too small, the line that ends the program names it and what it needs.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bmk {

// The stack every thread gets that does not choose its own (the renderer's, the
// runtime's, the driver's and SDL's): the usual Linux default, whatever `ulimit -s` says.
inline constexpr std::size_t kThreadStackBytes = std::size_t{8} << 20;

// The stack the main thread takes past main (read off whole-game runs, unattended and at
// the launcher, with a margin), and the limit it raises a lower soft limit to when the hard
// limit lets it. The main thread needs the first on top of what its arguments and its
// environment already take at main (main_stack_need).
inline constexpr uint64_t kMainStackDepthBytes = uint64_t{40} << 10;
inline constexpr uint64_t kMainStackWantedBytes = uint64_t{8} << 20;

// The stack limit the main thread needs, called from main: kMainStackDepthBytes on top of
// what is in use at the call, in whole KiB.
uint64_t main_stack_need();

// The address space the program needs with `cpus` processors: the console's RAM
// reservation (4 GiB), the renderer and its software driver, and the threads whose
// number grows with the processors (each with its stack and its allocator's arena).
uint64_t address_space_need(unsigned cpus);

// Called first thing in main, before any thread exists and before anything with a deep
// stack: makes kThreadStackBytes the stack of every thread started from here on that does
// not choose its own, and raises a soft stack limit below kMainStackWantedBytes towards it
// as far as the hard limit allows. Where the main thread's stack limit stays below
// main_stack_need, writes the line that says the limit and the figure the program
// needs and ends the process with status 1.
void prepare_main_thread();

// The address-space limit: a soft limit below what the program needs is raised as far
// as the hard limit allows. Empty when it is enough; else the line that says the limit
// and the figure the program needs.
std::string check_address_space_limit();

// What ran short when the system refused `who` a thread or memory (`reason`, the
// system's text): the limit on processes and threads (ulimit -u) and on address space
// (ulimit -v) where they are set, else the system's own limits.
std::string resource_shortage_text(const std::string& who, const std::string& reason);

}  // namespace bmk
