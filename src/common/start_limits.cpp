#include "common/start_limits.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>  // program_invocation_name
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// The most the system's random placement of the stack puts between the texts of the
// arguments and the random bytes below them: a gap below 8 KiB, its alignment to 16 bytes,
// the name of the platform and the random bytes themselves.
constexpr uint64_t kStackPlacementBytes = (uint64_t{8} << 10) + 64;

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// The address space the program needs: see address_space_need.
constexpr uint64_t kBaseNeedBytes = 8 * kGiB;
constexpr uint64_t kPerDriverThreadNeedBytes = 160ull << 20;
constexpr uint64_t kPerCpuNeedBytes = 32ull << 20;

// The data the program needs with the software driver: see data_need.
constexpr uint64_t kBaseDataBytes = 1280ull << 20;
constexpr uint64_t kPerDriverThreadDataBytes = 24ull << 20;
constexpr uint64_t kPerCpuDataBytes = 8ull << 20;

// The most drawing threads the software driver starts, whatever LP_NUM_THREADS asks: runs
// with 32, 48 and 64 took the same memory.
constexpr unsigned kDriverMaxThreads = 32;

// The processors the allocator and the software driver size themselves by: the larger of
// the ones online and the ones this process may run on.
unsigned processor_count() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    const unsigned usable = std::thread::hardware_concurrency();
    return std::max(online > 0 ? static_cast<unsigned>(online) : 1u, usable);
}

// The drawing threads the software driver starts: LP_NUM_THREADS where it begins with a
// number, read as C reads one (blanks before it, a sign, 0x for hex, 0 for octal) and the
// rest ignored: 0 draws on the caller's thread, a number below 0 takes the most; else one a
// processor. At most kDriverMaxThreads. (Runs with " 4", 0x10 and -1 took the memory of 4,
// 16 and 32 threads, and one with "abc" that of the processors.)
unsigned driver_thread_count(unsigned cpus) {
    if (const char* set = std::getenv("LP_NUM_THREADS")) {
        char* end = nullptr;
        const long long n = std::strtoll(set, &end, 0);
        if (end != set) {
            if (n < 0) return kDriverMaxThreads;
            return static_cast<unsigned>(std::min<long long>(n, kDriverMaxThreads));
        }
    }
    return std::min(cpus, kDriverMaxThreads);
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

// The address space the program needs with `cpus` processors and `driver_threads` drawing
// threads of the software driver: the console's RAM reservation (4 GiB), the renderer and
// its driver, and the threads whose number grows with those (each with its stack and its
// allocator's arena).
uint64_t address_space_need(unsigned cpus, unsigned driver_threads) {
    // Read off whole-game runs on the software driver: their peak address space was 7.7 GiB
    // on one processor, 8.4 on 4, 9.0 on 8 and 9.9 on 15; 7.7 on 15 with LP_NUM_THREADS=0,
    // 7.9 with 1, 10.0 with 16, 11.2 with 24 and 12.4 with 32 (or more). Each drawing thread
    // of the driver takes about 146 MiB (its stack and an arena of the allocator), each
    // processor besides about 15 MiB (the renderer's threads); under a lower limit the runs
    // failed or crashed. The figure keeps a margin of about half a GiB and more over those.
    return kBaseNeedBytes + kPerDriverThreadNeedBytes * driver_threads + kPerCpuNeedBytes * std::max(cpus, 1u);
}

// The data (ulimit -d) the program needs on the software driver, which keeps the device's
// memory in the process's own: with `cpus` processors and `driver_threads` drawing threads.
uint64_t data_need(unsigned cpus, unsigned driver_threads) {
    // Read off the same runs' peak data: 1.17 GiB on one processor, 1.24 on 4, 1.30 on 8
    // and 1.40 on 15; 1.19 on 15 with LP_NUM_THREADS=0 or 1, 1.44 with 16, 1.57 with 24 and
    // 1.69 with 32. Each drawing thread takes about 16.4 MiB (its 8 MiB stack and its
    // arena), and the console RAM's writable 512 MiB is in the base. Under 1,100,000 to
    // 1,500,000 KiB they crashed on 15 processors, inside the driver and in the renderer's
    // threads, above the peaks read: the figure keeps a margin of a tenth of a GiB and more.
    return kBaseDataBytes + kPerDriverThreadDataBytes * driver_threads + kPerCpuDataBytes * std::max(cpus, 1u);
}

// The stack limit the main thread needs, called from main: kMainStackDepthBytes on top of
// what is in use at the call, counting the gap the system leaves at random in the stack at
// its largest, in whole pages (the stack grows by pages). The same on every start of the
// same command.
uint64_t main_stack_need() {
    const char here = 0;
    const auto at = reinterpret_cast<uintptr_t>(&here);
    // The system lays the stack out from its top down: one pointer's room, the name the
    // program was started by (AT_EXECFN), the texts of the environment and the arguments
    // (the first argument's the lowest), a gap of random size, the 16 random bytes AT_RANDOM
    // points at, the vectors of the arguments, the environment and the values, and the
    // frames down to here. Counted as it fell, the gap made the figure 44 to 52 KiB from
    // start to start of the same command.
    const auto* name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    const uintptr_t top =
        name != nullptr ? reinterpret_cast<uintptr_t>(name) + std::strlen(name) + 1 + sizeof(void*) : 0;
    const auto texts = reinterpret_cast<uintptr_t>(program_invocation_name);
    const auto random = static_cast<uintptr_t>(::getauxval(AT_RANDOM));
    uint64_t in_use = top > at ? top - at : 0;
    if (at < random && random < texts && texts < top) in_use = (top - texts) + (random - at);
    in_use += kStackPlacementBytes;
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    return (in_use + kMainStackDepthBytes + page - 1) / page * page;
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
    const unsigned cpus = processor_count();
    const uint64_t need = address_space_need(cpus, driver_thread_count(cpus));
    // Raised as far as the hard limit allows, not only to the figure: that is a measured one.
    const rlim_t limit = raise_soft_limit(RLIMIT_AS, need, RLIM_INFINITY);
    if (limit == RLIM_INFINITY || limit >= need) return {};
    return "The address-space limit (ulimit -v) is " + kib_text(limit) + " KiB; this program needs at least " +
           kib_text(need) + " KiB (" + std::to_string((need + kGiB - 1) / kGiB) +
           " GiB). Raise it with: ulimit -v unlimited";
}

void raise_data_limit() {
    // A soft limit the hard one would let the run raise failed the start before the device
    // was known: the RAM's reservation was refused, or the driver's start.
    const unsigned cpus = processor_count();
    raise_soft_limit(RLIMIT_DATA, data_need(cpus, driver_thread_count(cpus)), RLIM_INFINITY);
}

std::string check_data_limit(bool device_memory_in_process) {
    if (!device_memory_in_process) return {};
    const unsigned cpus = processor_count();
    const uint64_t need = data_need(cpus, driver_thread_count(cpus));
    const rlim_t limit = raise_soft_limit(RLIMIT_DATA, need, RLIM_INFINITY);
    if (limit == RLIM_INFINITY || limit >= need) return {};
    return "The data limit (ulimit -d) is " + kib_text(limit) + " KiB; this program needs at least " +
           kib_text(need) + " KiB with the software graphics driver (its memory counts against the limit). " +
           "Raise it with: ulimit -d unlimited";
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
