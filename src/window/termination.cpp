// SIGHUP, SIGINT and SIGTERM: noted by a handler, acted on by the main thread's tick; a
// message box or dialog that is up when one comes is closed by the handler.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "log/log_file.h"
#include "platform/crash.h"
#include "window/window.h"

namespace bmk {
namespace {

// The termination signals noted and not yet taken, in the order they came: two bits each
// (1 SIGHUP, 2 SIGINT, 3 SIGTERM), the first in the lowest two, at most 32. Two that come
// between two ticks are two quits, the second ending the first's wait, and each is named in
// its turn (counts by kind named them in a fixed order). One that comes while 32 wait is only
// known to have come.
constexpr int kNotedSignals[3] = {SIGHUP, SIGINT, SIGTERM};
constexpr int kQueuedSignals = 32;
std::atomic<uint64_t> noted_queue{0};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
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
constexpr int kKeptChildren = 128;  // kept in the slot; a longer list in a mapping of its own
struct BoxThread {
    std::atomic<bool> claimed{false};
    std::atomic<pid_t> tid{0};     // set once the fields below are filled; 0 when free
    std::atomic<int> readers{0};   // handlers that look at the slot
    pid_t process = 0;             // the process that listed the thread (a forked box has the slots too)
    bool has_ending = false;
    BoxEnding ending = BoxEnding::exit_status(1);
    int before_count = 0;          // -1: the children from before could not be kept
    pid_t* before = nullptr;       // kept, or the mapping below
    pid_t kept[kKeptChildren] = {};
    std::size_t mapped_bytes = 0;
};
BoxThread box_threads[kBoxThreadSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

// `number` in decimal after `at`; answers the end. Async-signal-safe.
char* put_number(char* at, long number) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0 && count < 20);
    while (count > 0) *at++ = digits[--count];
    return at;
}

// "/proc/<pid>/task", with "/<tid>/children" when `tid` is given.
void task_path(char* path, pid_t pid, pid_t tid) {
    char* at = path;
    for (const char* part = "/proc/"; *part != '\0'; ++part) *at++ = *part;
    at = put_number(at, pid);
    for (const char* part = "/task"; *part != '\0'; ++part) *at++ = *part;
    if (tid > 0) {
        *at++ = '/';
        at = put_number(at, tid);
        for (const char* part = "/children"; *part != '\0'; ++part) *at++ = *part;
    }
    *at = '\0';
}

// Calls `each` with every child process of the thread `tid` of the process `pid`, as
// /proc/<pid>/task/<tid>/children lists them. Async-signal-safe: open, read and close, and
// no formatting of the library's.
template <typename Each>
void for_each_child(pid_t pid, pid_t tid, Each each) {
    char path[96];
    task_path(path, pid, tid);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char text[256];
    pid_t child = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text, sizeof text);
        if (n < 0 && errno == EINTR) continue;
        // The end of the list (or a failed read) ends the last number.
        for (ssize_t i = 0; i < (n > 0 ? n : 1); ++i) {
            const char c = n > 0 ? text[i] : ' ';
            if (c >= '0' && c <= '9') {
                child = child * 10 + (c - '0');
            } else {
                if (child > 0) each(child);
                child = 0;
            }
        }
        if (n <= 0) break;
    }
    ::close(fd);
}

// Calls `each` with every thread of the process `pid`, read from /proc/<pid>/task with the
// system call itself (the library's directory reading allocates). Async-signal-safe.
template <typename Each>
void for_each_task(pid_t pid, Each each) {
    char path[96];
    task_path(path, pid, 0);
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    alignas(8) char entries[1024];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short length = 0;
            std::memcpy(&length, entries + at + 16, sizeof length);
            const char* name = entries + at + 19;
            pid_t task = 0;
            for (; *name >= '0' && *name <= '9'; ++name) task = task * 10 + (*name - '0');
            if (*name == '\0' && task > 0) each(task);
            if (length == 0) break;
            at += length;
        }
    }
    ::close(fd);
}

// Whether the process has stopped or ended, by the state in /proc/<pid>/stat.
bool stopped_or_gone(pid_t pid) {
    char path[64];
    char* at = path;
    for (const char* part = "/proc/"; *part != '\0'; ++part) *at++ = *part;
    at = put_number(at, pid);
    for (const char* part = "/stat"; *part != '\0'; ++part) *at++ = *part;
    *at = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char text[512];
    ssize_t n;
    do {
        n = ::read(fd, text, sizeof text - 1);
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return true;
    // The state follows the last ')' (the name may hold any character).
    ssize_t close_paren = -1;
    for (ssize_t i = 0; i < n; ++i) {
        if (text[i] == ')') close_paren = i;
    }
    if (close_paren < 0 || close_paren + 2 >= n) return true;
    const char state = text[close_paren + 2];
    return state == 'T' || state == 't' || state == 'Z' || state == 'X' || state == 'x';
}

// Ends `pid` and every process below it: a box's program that is a wrapper (SDL's zenity
// found on PATH may be a script that starts the real one) leaves its dialog on screen when
// only the wrapper is ended, as the dialog is in this program's process group. Each is
// stopped before its children are read, so that it makes none after the read, and is killed
// after them (the children of one killed first would be handed to init, out of reach). A
// process that leads a group of its own takes its group with it. Async-signal-safe.
constexpr int kTreeDepth = 12;
void end_process_tree(pid_t pid, int depth) {
    if (::kill(pid, SIGSTOP) == 0) {
        // A stop takes effect once the process next runs: at most about 50 ms are waited.
        const timespec pause{0, 1000000};
        for (int i = 0; i < 50 && !stopped_or_gone(pid); ++i) ::nanosleep(&pause, nullptr);
    }
    if (depth < kTreeDepth) {
        for_each_task(pid, [&](pid_t task) {
            for_each_child(pid, task, [&](pid_t child) { end_process_tree(child, depth + 1); });
        });
    }
    if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Ends the processes made for the box of the thread `tid` since it listed itself: its
// children that the slot did not keep, each with the processes below it and the process group
// of one that leads its own (a dialog program started that way, with the helpers it forked;
// getpgid is a plain system call). SIGKILL, since a forked box inherits this program's
// handlers and would only note a SIGTERM. Answers how many it ended; none when the slot could
// not keep the children from before, which then can't be told apart. Async-signal-safe.
int end_box_processes(const BoxThread& slot, pid_t tid) {
    if (slot.before_count < 0) return 0;
    int ended = 0;
    for_each_child(::getpid(), tid, [&](pid_t child) {
        for (int i = 0; i < slot.before_count; ++i) {
            if (slot.before[i] == child) return;
        }
        end_process_tree(child, 0);
        ++ended;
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
            if (end_box_processes(slot, tid) == 0 && slot.has_ending && !run_ending.exchange(true)) {
                if (const int signal = take_termination_signal(); signal != 0) slot.ending.end_run(signal);
                run_ending.store(false);
            }
        }
        slot.readers.fetch_sub(1);
    }
}

void note_signal(int signal) {
    const int saved_errno = errno;
    uint64_t code = 0;
    for (int kind = 0; kind < 3; ++kind) {
        if (kNotedSignals[kind] == signal) code = static_cast<uint64_t>(kind + 1);
    }
    uint64_t queue = noted_queue.load();
    for (;;) {
        int length = 0;
        while (length < kQueuedSignals && ((queue >> (2 * length)) & 3) != 0) ++length;
        if (code == 0 || length == kQueuedSignals) break;
        if (noted_queue.compare_exchange_weak(queue, queue | code << (2 * length))) break;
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
    uint64_t queue = noted_queue.load();
    while (queue != 0 && !noted_queue.compare_exchange_weak(queue, queue >> 2)) {
    }
    return queue == 0 ? 0 : kNotedSignals[(queue & 3) - 1];
}

bool termination_signal_came() { return termination_came.load(); }

void reset_termination_for_tests() {
    noted_queue.store(0);
    termination_came.store(false);
}

int say_termination_signal() {
    const int signal = take_termination_signal();
    if (signal != 0) write_termination_line(signal);
    return signal;
}

void write_termination_line(int signal) {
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
}

void BoxEnding::end_run(int termination_signal) const {
    write_termination_line(termination_signal);
    wait_for_log_pumps();
    if (signal_ != 0) platform::end_process_by_signal(signal_);
    ::_exit(status_);
}

const char* termination_signal_name(int signal) {
    switch (signal) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

BoxClosedByTermination::BoxClosedByTermination() { list(nullptr); }

BoxClosedByTermination::BoxClosedByTermination(BoxEnding ending) { list(&ending); }

void BoxClosedByTermination::list(const BoxEnding* ending) {
    const pid_t self = ::gettid();
    for (BoxThread& slot : box_threads) {
        bool expected = false;
        if (!slot.claimed.compare_exchange_strong(expected, true)) continue;
        slot.process = ::getpid();
        slot.has_ending = ending != nullptr;
        if (ending != nullptr) slot.ending = *ending;
        // Every child from before is kept, however many the process inherited: a list cut
        // short could not tell the box's process from them, and the box outlived the run.
        // Only this thread makes its own children, so the list can only shrink between the
        // count and the copy. (A mapping, not the heap: a crash's box is listed in its
        // handler.)
        int count = 0;
        for_each_child(slot.process, self, [&](pid_t) { ++count; });
        slot.before = slot.kept;
        int capacity = kKeptChildren;
        if (count > kKeptChildren) {
            const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(pid_t);
            void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapping != MAP_FAILED) {
                slot.before = static_cast<pid_t*>(mapping);
                slot.mapped_bytes = bytes;
                capacity = count;
            }
        }
        int kept = 0;
        for_each_child(slot.process, self, [&](pid_t child) {
            if (kept >= 0 && kept < capacity) {
                slot.before[kept++] = child;
            } else {
                kept = -1;
            }
        });
        slot.before_count = kept;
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
    if (slot.mapped_bytes != 0) ::munmap(slot.before, slot.mapped_bytes);
    slot.before = nullptr;
    slot.mapped_bytes = 0;
    slot.claimed.store(false);
}

void wrap_box_text(const char* text, char* out, int columns) {
    int column = 0;           // characters on the line so far
    std::ptrdiff_t space = -1;  // the line's last space
    std::size_t i = 0;
    for (; text[i] != '\0'; ++i) {
        const char c = text[i];
        out[i] = c;
        if (c == '\n') {
            column = 0;
            space = -1;
            continue;
        }
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // inside a UTF-8 sequence
        if (c != ' ' && column + 1 > columns && space >= 0) {
            out[space] = '\n';
            column = 0;
            for (std::size_t j = static_cast<std::size_t>(space) + 1; j < i; ++j) {
                if ((static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) ++column;
            }
            space = -1;
        }
        if (c == ' ') space = static_cast<std::ptrdiff_t>(i);
        ++column;
    }
    out[i] = '\0';
}

bool show_message_box(uint32_t flags, const char* title, const char* text, SDL_Window* parent, BoxEnding ending) {
    BoxClosedByTermination box(ending);
    // After the thread is listed: a signal from here on closes the box, one before it
    // leaves the box unshown.
    if (termination_signal_came()) return true;
    // The wrapped text on the stack (a crash's box is shown from its handler, which may not
    // allocate); a longer one, which no crash box has, on the heap.
    char shown[8192];
    std::string longer;
    char* wrapped = shown;
    if (const std::size_t length = std::strlen(text); length >= sizeof shown) {
        longer.resize(length);
        wrapped = longer.data();
    }
    wrap_box_text(text, wrapped, kBoxColumns);
    SDL_ShowSimpleMessageBox(flags, title, wrapped, parent);
    return termination_signal_came();
}

}  // namespace bmk
