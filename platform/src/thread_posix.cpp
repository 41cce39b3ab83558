#include "platform/thread.h"

#include "platform/crash.h"

#include <pthread.h>

#include <cctype>

namespace platform {

std::string short_thread_name(const std::string& name) {
    constexpr std::size_t kMax = 15;
    if (name.size() <= kMax) return name;
    // Keep a trailing number whole: "Game Thread 123" -> "Game Thr 123"-like names
    // stay unique per id.
    std::size_t digits = 0;
    while (digits < name.size() && std::isdigit(static_cast<unsigned char>(name[name.size() - 1 - digits]))) {
        ++digits;
    }
    if (digits == 0 || digits >= kMax - 1) return name.substr(0, kMax);
    std::string tail = name.substr(name.size() - digits);
    std::string head = name.substr(0, name.size() - digits);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    std::size_t room = kMax - digits - 1;
    if (head.size() > room) head.resize(room);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    return head + " " + tail;
}

namespace {
// A named thread is known to the crash reports by its full name until it ends.
struct CrashReportName {
    bool registered = false;
    ~CrashReportName() {
        if (registered) unregister_current_thread();
    }
};
thread_local CrashReportName t_crash_report_name;
}  // namespace

void set_current_thread_name(const std::string& name) {
    pthread_setname_np(pthread_self(), short_thread_name(name).c_str());
    register_current_thread(name.c_str());
    t_crash_report_name.registered = true;
}

}  // namespace platform
