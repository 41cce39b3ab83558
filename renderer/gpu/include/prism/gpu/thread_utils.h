// Small thread utilities of the renderer and its printf-style text formatting.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

namespace Prism {

// Names the calling thread for the system (cut to what Linux keeps) and for crash reports
// (the full name).
void setThreadName(const std::string& name);

// Suspends the calling thread for `milliseconds`.
void sleepMilliseconds(uint32_t milliseconds);

// printf-style formatting; an empty text when the format fails.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatStringV(const char* format, va_list args);

}  // namespace Prism

// The nice value index `index` of the priority table gives the calling thread: 0 idle (19),
// 1 lowest (5), 2 below normal (2); 3 to 5 (normal and above) and indices above 5 leave the
// thread as it is, since raising a thread's priority needs privileges. A nice value the
// system refuses (going back up from a lower priority) leaves the thread as it is.
void applyThreadPriority(uint32_t index);
