// SIGHUP, SIGINT and SIGTERM: noted by a handler, acted on by the main thread's tick; a
// message box or dialog that is up when one comes is closed by the handler.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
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
//
// A slot keeps the thread's children from before it listed itself: those were not made for
// the box. The main thread's children include what the process inherited at exec (a `tee`
// that a wrapper's log runs through, a job it left running), and ending every child ended
// them too.
constexpr int kBoxThreadSlots = 8;
constexpr int kKeptChildren = 128;
struct BoxThread {
    std::atomic<bool> claimed{false};
    std::atomic<pid_t> tid{0};     // set once the fields below are filled; 0 when free
    std::atomic<int> readers{0};   // handlers that look at the slot
    pid_t process = 0;             // the process that listed the thread (a forked box has the slots too)
    void (*end_run)(int) = nullptr;
    int before_count = 0;          // -1: more children than the slot keeps
    pid_t before[kKeptChildren] = {};
};
BoxThread box_threads[kBoxThreadSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Calls `each` with every child process of the thread `tid` of this process, as
// /proc/self/task/<tid>/children lists them. Async-signal-safe: open, read and close, and
// no formatting of the library's.
template <typename Each>
void for_each_child(pid_t tid, Each each) {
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
    char text[256];
    pid_t pid = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text, sizeof text);
        if (n < 0 && errno == EINTR) continue;
        // The end of the list (or a failed read) ends the last number.
        for (ssize_t i = 0; i < (n > 0 ? n : 1); ++i) {
            const char c = n > 0 ? text[i] : ' ';
            if (c >= '0' && c <= '9') {
                pid = pid * 10 + (c - '0');
            } else {
                if (pid > 0) each(pid);
                pid = 0;
            }
        }
        if (n <= 0) break;
    }
    ::close(fd);
}

// Ends the processes made for the box of the thread `tid` since it listed itself: its
// children that the slot did not keep, and the process group of each that leads one of its
// own (a dialog program started that way, with the helpers it forked; getpgid is a plain
// system call). SIGKILL, since a forked box inherits this program's handlers and would
// only note a SIGTERM. Answers how many it ended; none when the slot could not keep the
// children from before, which then can't be told apart. Async-signal-safe.
int end_box_processes(const BoxThread& slot, pid_t tid) {
    if (slot.before_count < 0) return 0;
    int ended = 0;
    for_each_child(tid, [&](pid_t child) {
        for (int i = 0; i < slot.before_count; ++i) {
            if (slot.before[i] == child) return;
        }
        if (::getpgid(child) == child) ::kill(-child, SIGKILL);
        if (::kill(child, SIGKILL) == 0) ++ended;
    });
    return ended;
}

std::atomic<bool> run_ending{false};  // a handler ends the run in place of a box it can't close

void close_boxes() {
    const pid_t self = ::getpid();
    for (BoxThread& slot : box_threads) {
        slot.readers.fetch_add(1);
        if (const pid_t tid = slot.tid.load(); tid > 0 && slot.process == self) {
            // A box with no process of its own to end is drawn in this process (SDL does so
            // when the system refuses it a process) and holds its thread until its user
            // closes it: its owner ends the run from here, once, unless the thread took the
            // signal itself first (its box came down and it says the signal).
            if (end_box_processes(slot, tid) == 0 && slot.end_run != nullptr && !run_ending.exchange(true)) {
                if (const int signal = take_termination_signal(); signal != 0) slot.end_run(signal);
                run_ending.store(false);
            }
        }
        slot.readers.fetch_sub(1);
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
    for (BoxThread& slot : box_threads) {
        if (slot.tid.load() == self && slot.process == ::getpid()) end_box_processes(slot, self);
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

BoxClosedByTermination::BoxClosedByTermination(void (*end_run)(int signal)) {
    const pid_t self = ::gettid();
    for (BoxThread& slot : box_threads) {
        bool expected = false;
        if (!slot.claimed.compare_exchange_strong(expected, true)) continue;
        slot.process = ::getpid();
        slot.end_run = end_run;
        int count = 0;
        for_each_child(self, [&](pid_t child) {
            if (count >= 0 && count < kKeptChildren) {
                slot.before[count++] = child;
            } else {
                count = -1;
            }
        });
        slot.before_count = count;
        slot.tid.store(self);
        slot_ = static_cast<int>(&slot - box_threads);
        break;
    }
}

BoxClosedByTermination::~BoxClosedByTermination() {
    if (slot_ < 0) return;
    BoxThread& slot = box_threads[slot_];
    slot.tid.store(0);
    // A handler on another thread may still read the slot's children.
    while (slot.readers.load() != 0) sched_yield();
    slot.claimed.store(false);
}

bool show_message_box(uint32_t flags, const char* title, const char* text, SDL_Window* parent,
                      void (*end_run)(int signal)) {
    BoxClosedByTermination box(end_run);
    // After the thread is listed: a signal from here on closes the box, one before it
    // leaves the box unshown.
    if (termination_signal_came()) return true;
    SDL_ShowSimpleMessageBox(flags, title, text, parent);
    return termination_signal_came();
}

}  // namespace bmk
