#include "platform/limits.h"

#include <sys/resource.h>

#include <string>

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
    return limits.empty() ? "the system's own limit on threads, or its memory, ran short" : limits;
}

std::string memory_limits_text() {
    std::string limits;
    append(limits, limit_text(RLIMIT_DATA, "the data limit (ulimit -d)", true));
    append(limits, limit_text(RLIMIT_AS, "the address-space limit (ulimit -v)", true));
    return limits;
}

}  // namespace platform
