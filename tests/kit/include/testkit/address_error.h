#pragma once
// The OS layer's address error in death tests: the child writes the error's line and ends
// by the bus error, or, under a sanitizer that takes the signal, by the sanitizer's report
// of it.
//
//   EXPECT_EXIT(n64os::mesg_recv(rdram_, 0x80100001u, 0, 0), testkit::ended_by_address_error,
//               testkit::misaligned_record_line("message queue", 0x80100001u, 4));
#include <sys/wait.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "testkit/sanitizer.h"

namespace testkit {

inline bool ended_by_address_error(int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGBUS;
    return kSanitizerBuild && WIFEXITED(status) && WEXITSTATUS(status) != 0;
}

// A death-test pattern matching `text` literally.
inline std::string literal_pattern(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// The line of a record at an address that is not a multiple of `align`.
inline std::string misaligned_record_line(const char* what, uint32_t address, uint32_t align) {
    char text[160];
    std::snprintf(text, sizeof text, "[n64os] address error: %s at 0x%08X is not %u-byte aligned\n", what, address,
                  align);
    return literal_pattern(text);
}

// The line of a `size`-byte record that does not lie wholly in RAM.
inline std::string outside_record_line(const char* what, uint32_t address, uint32_t size) {
    char text[160];
    std::snprintf(text, sizeof text, "[n64os] address error: %s at 0x%08X (%u bytes) is not wholly inside RAM\n", what,
                  address, size);
    return literal_pattern(text);
}

}  // namespace testkit
