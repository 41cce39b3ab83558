#pragma once
// The limits a line about a refused thread names, as this process has them at the call (a
// program a test starts inherits them).
#include <sys/resource.h>

#include <string>

namespace testkit {

// The limit on processes and threads (ulimit -u), the address-space limit (ulimit -v) and
// the data limit (ulimit -d) where they are set, else the system's own limits.
inline std::string thread_limits_named() {
    const struct {
        int resource;
        const char* name;
        bool in_kib;
    } limits[] = {
        {RLIMIT_NPROC, "the limit on processes and threads (ulimit -u)", false},
        {RLIMIT_AS, "the address-space limit (ulimit -v)", true},
        {RLIMIT_DATA, "the data limit (ulimit -d)", true},
    };
    std::string text;
    for (const auto& each : limits) {
        rlimit limit{};
        if (::getrlimit(each.resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
        text += (text.empty() ? "" : ", ") + std::string(each.name) + " is " +
                std::to_string(each.in_kib ? limit.rlim_cur / 1024 : limit.rlim_cur) + (each.in_kib ? " KiB" : "");
    }
    return text.empty() ? "the system's own limit on threads, or its memory, ran short" : text;
}

}  // namespace testkit
