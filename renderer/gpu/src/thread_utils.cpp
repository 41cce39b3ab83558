#include "prism/gpu/thread_utils.h"

#include "platform/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace Prism {

void setThreadName(const std::string& name) { platform::set_current_thread_name(name); }

void sleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string formatStringV(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) {
        return std::string();
    }
    std::string text(size_t(length), '\0');
    // The text's own terminator slot takes the formatter's terminating zero.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string formatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatStringV(format, args);
    va_end(args);
    return text;
}

}  // namespace Prism

void applyThreadPriority(uint32_t index) {
    static constexpr int kNiceValues[] = {19, 5, 2};
    if (index >= sizeof(kNiceValues) / sizeof(kNiceValues[0])) {
        return;
    }
    // On Linux a nice value set for a thread id applies to that thread alone.
    const id_t thread = id_t(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, thread, kNiceValues[index]);
}
