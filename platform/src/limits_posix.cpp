/*
 * Describes the process's soft resource limits as text and estimates whether the user's thread
 * limit leaves room for more threads. Limits that are infinite or cannot be read are left out of
 * the text. The thread text is built from strings, while the memory text is written into a
 * caller's buffer without allocating, and its string overload only wraps that.
 */
#include "platform/limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// "<name> is <value><unit>" for a soft limit that is set (sizes in KiB, as ulimit takes
// them); empty for none.
std::string limit_text(int resource, const char* name, bool in_kib) {
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
    return std::string(name) + " is " + std::to_string(in_kib ? limit.rlim_cur / 1024 : limit.rlim_cur) +
           (in_kib ? " KiB" : "");
}

void append(std::string& list, const std::string& item) {
    if (item.empty()) return;
    list += (list.empty() ? "" : ", ") + item;
}

}  // namespace

std::string thread_limits_text() {
    std::string limits;
    append(limits, limit_text(RLIMIT_NPROC, "the limit on processes and threads (ulimit -u)", false));
    append(limits, limit_text(RLIMIT_AS, "the address-space limit (ulimit -v)", true));
    // A thread's stack counts against the data limit.
    append(limits, limit_text(RLIMIT_DATA, "the data limit (ulimit -d)", true));
    // With no finite limit to name, the text falls back to a general cause, so it is never empty.
    return limits.empty() ? "the system's own limit on threads, or its memory, ran short" : limits;
}

// False also when the limit is infinite or cannot be read. With a limit of 100 and 95 threads
// counted, wanting 5 gives false (100 > 100) and wanting 6 gives true.
bool thread_limit_leaves_fewer_than(unsigned wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
    const uid_t user = ::getuid();
    // Linux does not hold root to this limit.
    if (user == 0) return false;
    // The system counts every thread of every process of the real user against the limit.
    uint64_t threads = 0;
    // If /proc cannot be opened the loop does not run and the count stays 0.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream status(entry.path() / "status");
        bool ours = false;
        uint64_t count = 0;
        for (std::string line; std::getline(status, line);) {
            unsigned long real = 0;
            unsigned long n = 0;
            // The first number on the Uid line is the real user; the space in the format also
            // matches the tab there.
            if (std::sscanf(line.c_str(), "Uid: %lu", &real) == 1) ours = real == user;
            if (std::sscanf(line.c_str(), "Threads: %lu", &n) == 1) count = n;
        }
        if (ours) threads += count;
    }
    return threads + wanted > limit.rlim_cur;
}

std::string memory_limits_text() {
    char text[160];
    return std::string(text, memory_limits_text(text, sizeof text));
}

// Returns the length without the terminator; text that does not fit is cut, and a capacity of 0
// writes nothing.
std::size_t memory_limits_text(char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    std::size_t length = 0;
    const auto put = [&](const char* text) {
        while (*text != '\0' && length + 1 < capacity) out[length++] = *text++;
    };
    for (const auto& [resource, name] : {std::pair{RLIMIT_DATA, "the data limit (ulimit -d) is "},
                                         std::pair{RLIMIT_AS, "the address-space limit (ulimit -v) is "}}) {
        rlimit limit{};
        if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
        if (length != 0) put(", ");
        put(name);
        char digits[24];
        std::size_t n = 0;
        uint64_t kib = limit.rlim_cur / 1024;
        // Digits come out lowest first and are reversed below: 512 is stored as 2, 1, 5. The
        // do-while still yields "0" for a limit under 1024 bytes.
        do {
            digits[n++] = static_cast<char>('0' + kib % 10);
            kib /= 10;
        } while (kib != 0);
        char number[24];
        for (std::size_t i = 0; i < n; ++i) number[i] = digits[n - 1 - i];
        number[n] = '\0';
        put(number);
        put(" KiB");
    }
    out[length] = '\0';
    return length;
}

}  // namespace platform
