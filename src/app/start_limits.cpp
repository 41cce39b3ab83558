#include "app/start_limits.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/limits.h"

namespace bmk {

namespace {

// The stack every thread gets that does not choose its own (the renderer's, the
// runtime's, the driver's and SDL's): the usual Linux default, whatever `ulimit -s` says.
constexpr std::size_t kThreadStackBytes = std::size_t{8} << 20;

// The stack the main thread takes past main (read off whole-game runs, unattended and at
// the launcher, with a margin), and the limit it raises a lower soft limit to when the hard
// limit lets it. The main thread needs the first on top of what its arguments and its
// environment already take at main (main_stack_need).
constexpr uint64_t kMainStackDepthBytes = uint64_t{40} << 10;
constexpr uint64_t kMainStackWantedBytes = uint64_t{8} << 20;

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// The address space the program needs: see address_space_need.
constexpr uint64_t kBaseNeedBytes = 8 * kGiB;
constexpr uint64_t kPerCpuNeedBytes = 192ull << 20;

// The processors the allocator and the software driver size themselves by: the larger of
// the ones online and the ones this process may run on.
unsigned processor_count() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    const unsigned usable = std::thread::hardware_concurrency();
    return std::max(online > 0 ? static_cast<unsigned>(online) : 1u, usable);
}

std::string kib_text(uint64_t bytes) { return std::to_string(bytes / kKiB); }

// A soft limit of `resource` below `below` is raised to `to` or, when the hard limit is
// lower, to the hard limit. The soft limit in effect after it (RLIM_INFINITY for none).
rlim_t raise_soft_limit(int resource, rlim_t below, rlim_t to) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0) return RLIM_INFINITY;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= below) return limit.rlim_cur;
    rlimit raised = limit;
    raised.rlim_cur = std::min(limit.rlim_max, to);
    if (::setrlimit(resource, &raised) != 0) return limit.rlim_cur;
    return raised.rlim_cur;
}

// The address space the program needs with `cpus` processors: the console's RAM
// reservation (4 GiB), the renderer and its software driver, and the threads whose number
// grows with the processors (each with its stack and its allocator's arena).
uint64_t address_space_need(unsigned cpus) {
    // Read off whole-game runs on the software driver: their peak address space was 7.7 GiB
    // on one processor, 8.2 on 4, 8.9 on 8 and 10.0 on 15, about 165 MiB a processor (the
    // driver's threads and the renderer's, each with its stack and an arena of the
    // allocator), and under a lower limit they failed or crashed. The figure keeps a margin
    // of half a GiB and more over those.
    return kBaseNeedBytes + kPerCpuNeedBytes * std::max(cpus, 1u);
}

// The stack limit the main thread needs, called from main: kMainStackDepthBytes on top of
// what is in use at the call, in whole KiB.
uint64_t main_stack_need() {
    // The stack's top lies just above the name the program was started by (AT_EXECFN): the
    // arguments, the environment and the gap the system leaves below them lie between it
    // and here.
    const char here = 0;
    const auto top = static_cast<uintptr_t>(::getauxval(AT_EXECFN));
    const auto at = reinterpret_cast<uintptr_t>(&here);
    const uint64_t in_use = top > at ? top - at : 0;
    return (in_use + kMainStackDepthBytes + kKiB - 1) / kKiB * kKiB;
}

}  // namespace

void prepare_main_thread() {
    // A thread made without a stack size of its own (std::thread, the driver's, SDL's)
    // took the stack limit as its size: under `ulimit -s 64` the renderer's thread
    // overflowed its stack at start.
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        if (pthread_attr_setstacksize(&attr, kThreadStackBytes) == 0) pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
    // A main thread with too small a stack overflowed in the start-up without a word.
    const rlim_t limit = raise_soft_limit(RLIMIT_STACK, kMainStackWantedBytes, kMainStackWantedBytes);
    const uint64_t need = main_stack_need();
    if (limit == RLIM_INFINITY || limit >= need) return;
    const std::string line = "The stack limit (ulimit -s) is " + kib_text(limit) +
                             " KiB; this program needs at least " + kib_text(need) +
                             " KiB. Raise it with: ulimit -s " + kib_text(kMainStackWantedBytes) + "\n";
    // Written with one call, and no message box: a print to the unbuffered stderr takes a
    // buffer of 8 KiB on the stack, a box far more.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    std::_Exit(1);
}

std::string check_address_space_limit() {
    const uint64_t need = address_space_need(processor_count());
    // Raised as far as the hard limit allows, not only to the figure: that is a measured one.
    const rlim_t limit = raise_soft_limit(RLIMIT_AS, need, RLIM_INFINITY);
    if (limit == RLIM_INFINITY || limit >= need) return {};
    return "The address-space limit (ulimit -v) is " + kib_text(limit) + " KiB; this program needs at least " +
           kib_text(need) + " KiB (" + std::to_string((need + kGiB - 1) / kGiB) +
           " GiB). Raise it with: ulimit -v unlimited";
}

std::string resource_shortage_text(const std::string& who, const std::string& reason) {
    return "the system refused " + who + " a thread or memory (" + reason + "): " + platform::thread_limits_text();
}

std::string memory_shortage_text(bool out_of_memory) {
    const std::string limits = platform::memory_limits_text();
    if (!limits.empty()) return "the graphics driver could not start under the limits on memory: " + limits;
    return out_of_memory ? "the graphics driver ran out of memory at its start" : std::string();
}

}  // namespace bmk
