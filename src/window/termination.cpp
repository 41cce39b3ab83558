// SIGHUP, SIGINT and SIGTERM: noted by a handler, acted on by the main thread's tick; a
// message box or dialog that is up when one comes is closed by the handler.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "window/window.h"

namespace bmk {
namespace {

// The termination signals noted and not yet taken, counted by kind (SIGHUP, SIGINT,
// SIGTERM): two that come between two ticks are two quits, the second ending the first's
// wait. One slot for the last signal counted them as one.
constexpr int kNotedSignals[3] = {SIGHUP, SIGINT, SIGTERM};
std::atomic<unsigned> noted_counts[3];
static_assert(std::atomic<unsigned>::is_always_lock_free);
std::atomic<bool> termination_came{false};  // stays set once a termination signal came

// The threads that wait on a message box or dialog. SDL shows its message boxes through a
// child process (zenity, or a fork of the program for its own X11 box), and the file dialog
// is zenity too: the thread that waits for it is blocked in a read or a wait that a noted
// signal does not end, so the tick that acts on the signal never came while a box was up.
constexpr int kBoxThreadSlots = 8;
std::atomic<pid_t> box_threads[kBoxThreadSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Kills the child processes of the thread `tid` of this process, as
// /proc/self/task/<tid>/children lists them. Async-signal-safe: open, read, kill and
// close, and no formatting of the library's. SIGKILL, since a forked box inherits this
// program's handlers and would only note a SIGTERM.
void kill_children_of(pid_t tid) {
    char path[64] = "/proc/self/task/";
    std::size_t at = 16;
    char digits[16];
    int count = 0;
    for (pid_t rest = tid; rest > 0 && count < 15; rest /= 10) digits[count++] = static_cast<char>('0' + rest % 10);
    while (count > 0) path[at++] = digits[--count];
    for (const char* tail = "/children"; *tail != '\0'; ++tail) path[at++] = *tail;
    path[at] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char text[512];
    const ssize_t n = ::read(fd, text, sizeof text);
    ::close(fd);
    pid_t pid = 0;
    for (ssize_t i = 0; i <= n; ++i) {
        const char c = i < n ? text[i] : ' ';
        if (c >= '0' && c <= '9') {
            pid = pid * 10 + (c - '0');
        } else {
            if (pid > 0) ::kill(pid, SIGKILL);
            pid = 0;
        }
    }
}

void close_boxes() {
    for (std::atomic<pid_t>& slot : box_threads) {
        if (const pid_t tid = slot.load(); tid > 0) kill_children_of(tid);
    }
}

void note_signal(int signal) {
    const int saved_errno = errno;
    for (int kind = 0; kind < 3; ++kind) {
        if (kNotedSignals[kind] == signal) noted_counts[kind].fetch_add(1);
    }
    termination_came.store(true);
    close_boxes();
    errno = saved_errno;
}

// A box whose process starts after the handler looked for it is closed here: the flag is
// set before the handler reads the children, and a fork after that read sees it.
void after_fork_in_parent() {
    if (!termination_came.load()) return;
    const pid_t self = ::gettid();
    for (std::atomic<pid_t>& slot : box_threads) {
        if (slot.load() == self) kill_children_of(self);
    }
}

}  // namespace

void install_termination_signals() {
    // SDL would put its own handlers for SIGINT and SIGTERM in place when its video starts,
    // and before that nothing handled them: a SIGHUP at any time, or a SIGINT or SIGTERM
    // before the window was up, ended the program by the default action, without a line and
    // with its log cut short.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    static std::once_flag fork_hook;
    std::call_once(fork_hook, [] { pthread_atfork(nullptr, &after_fork_in_parent, nullptr); });
    struct sigaction action = {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

int take_termination_signal() {
    for (int kind = 0; kind < 3; ++kind) {
        unsigned count = noted_counts[kind].load();
        while (count > 0 && !noted_counts[kind].compare_exchange_weak(count, count - 1)) {
        }
        if (count > 0) return kNotedSignals[kind];
    }
    return 0;
}

bool termination_signal_came() { return termination_came.load(); }

void reset_termination_for_tests() {
    for (std::atomic<unsigned>& count : noted_counts) count.store(0);
    termination_came.store(false);
}

int say_termination_signal() {
    const int signal = take_termination_signal();
    if (signal != 0) std::fprintf(stderr, "[bmk] %s received, quitting\n", termination_signal_name(signal));
    return signal;
}

const char* termination_signal_name(int signal) {
    switch (signal) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

BoxClosedByTermination::BoxClosedByTermination() {
    const pid_t self = ::gettid();
    for (std::atomic<pid_t>& slot : box_threads) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, self)) {
            slot_ = static_cast<int>(&slot - box_threads);
            break;
        }
    }
}

BoxClosedByTermination::~BoxClosedByTermination() {
    if (slot_ >= 0) box_threads[slot_].store(0);
}

bool show_message_box(uint32_t flags, const char* title, const char* text, SDL_Window* parent) {
    BoxClosedByTermination box;
    // After the thread is listed: a signal from here on closes the box, one before it
    // leaves the box unshown.
    if (termination_signal_came()) return true;
    SDL_ShowSimpleMessageBox(flags, title, text, parent);
    return termination_signal_came();
}

}  // namespace bmk
