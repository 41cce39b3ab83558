// SIGHUP, SIGINT and SIGTERM: noted by a handler, acted on by the main thread's tick.
#include <SDL2/SDL.h>
#include <signal.h>

#include <atomic>

#include "window/window.h"

namespace bmk {
namespace {

std::atomic<int> noted_signal{0};  // the last termination signal not yet taken; 0 for none
static_assert(std::atomic<int>::is_always_lock_free);

void note_signal(int signal) { noted_signal.store(signal); }

}  // namespace

void install_termination_signals() {
    // SDL would put its own handlers for SIGINT and SIGTERM in place when its video starts,
    // and before that nothing handled them: a SIGHUP at any time, or a SIGINT or SIGTERM
    // before the window was up, ended the program by the default action, without a line and
    // with its log cut short.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

int take_termination_signal() { return noted_signal.exchange(0); }

const char* termination_signal_name(int signal) {
    switch (signal) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

}  // namespace bmk
