#include "window/exit_with_message.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/startup_options.h"
#include "log/log_file.h"
#include "window/window.h"

namespace bmk {

namespace {

// Ends the start from the signal handler when its box can't be closed (SDL draws it in this
// process when the system refuses it one, and it holds this thread until its user closes
// it): the signal's line, the log copied out, status 1, as the start ends once its box is
// closed. Async-signal-safe: one write(2), the wait for the log's pumps, _exit.
[[noreturn]] void end_start_from_handler(int signal) {
    char line[64];
    std::size_t length = 0;
    for (const char* part : {"[bmk] ", termination_signal_name(signal), " received, quitting\n"}) {
        for (; *part != '\0' && length < sizeof line; ++part) line[length++] = *part;
    }
    for (std::size_t written = 0; written < length;) {
        const ssize_t n = ::write(STDERR_FILENO, line + written, length - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    wait_for_log_pumps();
    ::_exit(1);
}

}  // namespace

void exit_with_message(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    if (!unattended_run()) {
        show_message_box(SDL_MESSAGEBOX_ERROR, kProductName, text.c_str(), nullptr, &end_start_from_handler);
    }
    // A termination signal that came before the end, or closed the box, is said: the box
    // used to stay up past SIGTERM, SIGHUP and SIGINT until SIGKILL. The start ends with
    // status 1 either way.
    say_termination_signal();
    std::exit(1);
}

}  // namespace bmk
