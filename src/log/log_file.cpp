#include "log/log_file.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/shell_services.h"
#include "common/startup_options.h"
#include "n64os/threads.h"
#include "platform/thread.h"
#include "window/exit_with_message.h"
#include "window/window.h"

namespace bmk {
namespace {

constexpr size_t kPumpChunk = 4096;
constexpr int kPipeBuffer = 65536;
// A line held back for its newline is written as it is once it reaches this size.
constexpr size_t kLongestLine = 65536;
constexpr int kDrainRounds = 100;
constexpr std::chrono::milliseconds kDrainRound{10};
constexpr int kFlushCheckMs = 5;

struct LogPump {
    int pipe_read = -1;  // -1 when the stream was not redirected
    int target = -1;     // where the bytes go besides the log file; -1 for none
    std::atomic<uint64_t> in_flight{0};  // reads under way: taken but not yet written everywhere
    // The start of a line read but not yet written: its newline has not come. Guarded by the
    // log mutex.
    std::string partial;
    // Whether `partial` holds bytes; set by the pump only.
    std::atomic<bool> holding{false};
    // A drain asks the pump to write out its partial line by counting `flush_asked` up and
    // waits until `flushed` reaches the number it asked with. While the pump holds a
    // partial line it looks for that every kFlushCheckMs; a wake-up descriptor instead would
    // take two more of the few a process may have (ulimit -n).
    std::atomic<uint64_t> flush_asked{0};
    std::atomic<uint64_t> flushed{0};
};

struct LogState {
    // Guards the log file writes, the writes to the pumps' targets, the held partial
    // lines, the folder path and the pumps' targets.
    std::mutex mutex;
    std::filesystem::path folder;
    std::filesystem::path file_path;  // the log this run writes; empty when there is none
    int file = -1;
    bool file_failed = false;  // a write to the file failed; nothing more is written to it
    LogPump pumps[2];
    bool opened = false;
    bool console_tried = false;
    int console = -1;
};

LogState& state() {
    static LogState* s = new LogState;  // lives until the process ends
    return *s;
}
std::atomic<bool> log_opened{false};  // set once open_log has made the state

// 0, or the error of the write that failed.
int write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// A log file that can't take more (a file-size limit, a full disk) is given up once, and
// that is said where the lines still go: standard error's old target, else standard
// output's. The log file itself ends where the failed write began. Called under the log
// mutex.
void give_up_log_file(LogState& s, int error) {
    const std::string line = "[bmk] Can't write to the log file " + log_generation_path(s.folder, 0).string() + " (" +
                             std::strerror(error) + "); the rest of this run is not logged\n";
    s.file_failed = true;
    for (const int index : {1, 0}) {
        if (s.pumps[index].target < 0) continue;
        write_all(s.pumps[index].target, line.data(), line.size());
        return;
    }
}

// Writes bytes a pump read to the log file and the pump's target. Called under the log
// mutex: one call's bytes reach both as a whole, never run into another stream's.
void write_out(LogState& s, LogPump& pump, const char* data, size_t size) {
    if (size == 0) return;
    if (s.file >= 0 && !s.file_failed) {
        if (const int error = write_all(s.file, data, size); error != 0) give_up_log_file(s, error);
    }
    if (pump.target >= 0) write_all(pump.target, data, size);
}

// Writes the whole lines of `data` (after the partial line held before it) and holds the
// rest back for its newline; a held line that grows to kLongestLine is written as it is.
// Called under the log mutex. Writing each read as it came made two streams' lines run
// together in the log and on a shared terminal ("[bmk] out line[bmk] err line") when a
// line reached its pipe in two writes, or was read in two parts, and the other stream's
// line came in between.
void take_bytes(LogState& s, LogPump& pump, const char* data, size_t size) {
    const char* end = data + size;
    const char* last_newline = nullptr;
    for (const char* p = end; p != data; --p) {
        if (p[-1] == '\n') {
            last_newline = p;
            break;
        }
    }
    if (last_newline != nullptr) {
        if (pump.partial.empty()) {
            write_out(s, pump, data, static_cast<size_t>(last_newline - data));
        } else {
            pump.partial.append(data, last_newline);
            write_out(s, pump, pump.partial.data(), pump.partial.size());
            pump.partial.clear();
        }
        data = last_newline;
    }
    pump.partial.append(data, end);
    if (pump.partial.size() >= kLongestLine) {
        write_out(s, pump, pump.partial.data(), pump.partial.size());
        pump.partial.clear();
    }
    pump.holding.store(!pump.partial.empty());
}

// Writes out the partial line the pump holds. Called under the log mutex.
void write_partial(LogState& s, LogPump& pump) {
    write_out(s, pump, pump.partial.data(), pump.partial.size());
    pump.partial.clear();
    pump.holding.store(false);
}

void log_pump(LogPump* pump, int pipe_read) {
    // A target whose reader went away must not end the process: with SIGPIPE blocked
    // on this thread the write fails with EPIPE instead. The termination signals are
    // blocked too: their handler may end the run and wait for the pumps to copy its line,
    // which a pump it ran on could not do.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&pipe_signal, signal);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    LogState& s = state();
    char buffer[kPumpChunk];
    for (;;) {
        // Wait until bytes are there, and count a pass in flight before reading them: the
        // bytes are then always seen by a drain, first as unread in the pipe, then in flight.
        pollfd ready{pipe_read, POLLIN, 0};
        const int polled = ::poll(&ready, 1, pump->holding.load() ? kFlushCheckMs : -1);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) break;
        if (polled > 0) {
            pump->in_flight.fetch_add(1);
            const ssize_t n = ::read(pipe_read, buffer, sizeof buffer);
            if (n <= 0) {
                pump->in_flight.fetch_sub(1);
                if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                break;
            }
            {
                std::lock_guard lock(s.mutex);
                take_bytes(s, *pump, buffer, static_cast<size_t>(n));
            }
            pump->in_flight.fetch_sub(1);
        }
        const uint64_t asked = pump->flush_asked.load();
        if (asked != pump->flushed.load()) {
            {
                std::lock_guard lock(s.mutex);
                write_partial(s, *pump);
            }
            pump->flushed.store(asked);
        }
    }
    // The stream has no writer left: what is held of its last line goes out as it is.
    std::lock_guard lock(s.mutex);
    write_partial(s, *pump);
}

// Keeps a descriptor of ours off 0-2, which may be free when a standard stream is
// closed and would then be taken over by the redirection.
int above_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

bool descriptor_is_open(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0;
}

// Where a stream's bytes go besides the log file.
int stream_target(LogState& s, int fd, bool console) {
    if (descriptor_is_open(fd)) return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (!console) return -1;
    if (!s.console_tried) {
        s.console_tried = true;
        s.console = above_standard(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
    }
    if (s.console < 0) return -1;
    return ::fcntl(s.console, F_DUPFD_CLOEXEC, 3);
}

// Replaces the stream's descriptor by a pipe that a pump of its own empties. A pipe that
// can't be made leaves the stream as it was; a pump that can't be started (the system
// refuses a thread: one process allowed, under ulimit -u) does too, and answers why, as
// the start can't go on without threads.
std::string redirect_stream(LogState& s, int index, std::FILE* stream, int fd, bool console) {
    LogPump& pump = s.pumps[index];
    const int target = stream_target(s, fd, console);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        if (target >= 0) ::close(target);
        return "";
    }
    ends[0] = above_standard(ends[0]);
    ends[1] = above_standard(ends[1]);
    if (ends[0] < 0 || ends[1] < 0) {
        if (ends[0] >= 0) ::close(ends[0]);
        if (ends[1] >= 0) ::close(ends[1]);
        if (target >= 0) ::close(target);
        return "";
    }
    ::fcntl(ends[1], F_SETPIPE_SZ, kPipeBuffer);

    {
        // The other stream's pump reads it when it tells of a log file given up.
        std::lock_guard lock(s.mutex);
        pump.target = target;
    }
    // The pump is started before the stream is moved onto its pipe, so that a pump the
    // system refuses leaves the stream as it was. An uncaught std::system_error from here
    // used to end the program with "terminate called ..." and status 134.
    const char* name = index == 0 ? "Log pump (stdout)" : "Log pump (stderr)";
    const int pipe_read = ends[0];
    try {
        std::thread([&pump, name, pipe_read] {
            platform::set_current_thread_name(name);
            log_pump(&pump, pipe_read);
        }).detach();
    } catch (const std::system_error& e) {
        {
            std::lock_guard lock(s.mutex);
            pump.target = -1;
        }
        ::close(ends[0]);
        ::close(ends[1]);
        if (target >= 0) ::close(target);
        return n64os::host_thread_failure(e.code(), std::string(name) + " thread").what();
    }
    pump.pipe_read = pipe_read;

    std::fflush(stream);
    if (::dup2(ends[1], fd) < 0) {
        // The pump meets the pipe's end and stops; the stream stays as it was.
        ::close(ends[1]);
        return "";
    }
    ::close(ends[1]);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    return "";
}

uint64_t bytes_waiting() {
    uint64_t total = 0;
    for (LogPump& pump : state().pumps) {
        if (pump.pipe_read < 0) continue;
        int available = 0;
        if (::ioctl(pump.pipe_read, FIONREAD, &available) == 0 && available > 0) total += available;
        total += pump.in_flight.load();
    }
    return total;
}

}  // namespace

std::filesystem::path log_generation_path(const std::filesystem::path& log_folder, int generation) {
    if (generation == 0) return log_folder / "bmk.log";
    return log_folder / ("bmk." + std::to_string(generation) + ".log");
}

namespace {

// What a name in the logs folder is when it is no plain file of its own, as the end of a
// sentence that starts with the name; empty for a plain file and for nothing there.
std::string log_name_problem(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "it is a link";
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (S_ISFIFO(st.st_mode)) return "it is a FIFO";
    if (S_ISSOCK(st.st_mode)) return "it is a socket";
    if (!S_ISREG(st.st_mode)) return "it is a device";
    if (st.st_nlink > 1) return "it is a second name of another file";
    return "";
}

// Whether another process holds the lock of the log `path` (a copy of the program that is
// running with it as its log).
bool log_held_elsewhere(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) != 0 &&
                      errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Holds the logs folder's lock while a start-up looks at the log, rotates the generations
// and takes the new log: two copies started together would otherwise both find the log
// free and one would move the other's new log away. Waits a while at most, then goes on
// without it.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
        if (fd_ < 0) return;
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// Opens generation 0 for this run, emptied and locked: the descriptor, or -1 with
// `problem` set to the end of a sentence that starts with the log's name. Like the
// program's other files it is never reached through a link, and only a plain file of its
// own is written: truncating what a link or second name led to emptied a file outside the
// data folder, and opening a FIFO waited for a reader that never came.
int open_new_log(const std::filesystem::path& path, std::string& problem) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        problem = log_name_problem(st);
        if (!problem.empty()) return -1;
    }
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
        problem = errno == ELOOP ? "it is a link" : std::strerror(errno);
        return -1;
    }
    // The name may have changed between the look and the open.
    if (::fstat(fd, &st) != 0) {
        problem = std::strerror(errno);
    } else {
        problem = log_name_problem(st);
    }
    if (problem.empty() && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        problem = "it is in use by another running copy of the program";
    }
    if (problem.empty() && ::ftruncate(fd, 0) != 0) problem = std::strerror(errno);
    if (!problem.empty()) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::string rotate_log_generations(const std::filesystem::path& log_folder) {
    // The first step that fails for another reason than a missing file ends the rotation:
    // going on moved bmk.log over the bmk.1.log that could not be moved (a folder at
    // bmk.2.log), and in a logs folder that can't be written the caller then emptied and
    // reused bmk.log, so the last run's log was lost.
    std::error_code ec;
    const auto gen = [&](int n) { return log_generation_path(log_folder, n); };
    std::filesystem::remove(gen(2), ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return "Can't remove the oldest log " + gen(2).string() + " (" + ec.message() + ")";
    }
    for (const int from : {1, 0}) {
        std::filesystem::rename(gen(from), gen(from + 1), ec);
        if (ec && ec != std::errc::no_such_file_or_directory) {
            return "Can't move the log " + gen(from).string() + " to " + gen(from + 1).string() + " (" +
                   ec.message() + ")";
        }
    }
    return "";
}

std::string open_log(const std::filesystem::path& data_folder, bool console) {
    LogState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.opened) return "";
        s.opened = true;
        s.folder = data_folder / "logs";
    }
    log_opened.store(true);
    std::error_code ec;
    std::filesystem::create_directories(s.folder, ec);
    std::string problem;
    const std::filesystem::path file = log_generation_path(s.folder, 0);
    if (ec || !std::filesystem::is_directory(s.folder, ec)) {
        std::error_code ignored;
        const bool taken = std::filesystem::exists(std::filesystem::symlink_status(s.folder, ignored));
        problem = "Can't create the log folder " + s.folder.string() + " (" +
                  (taken ? std::string("a file has that name") : ec.message()) + ")";
    } else {
        const FolderLock rotating(s.folder);
        if (log_held_elsewhere(file)) {
            // Rotating would move the running copy's log away while it writes to it.
            problem = "The log file " + file.string() + " is in use by another running copy of the program";
        } else {
            // A rotation that could not be done leaves every log where it is, bmk.log too.
            problem = rotate_log_generations(s.folder);
            if (problem.empty()) {
                std::string why;
                s.file = above_standard(open_new_log(file, why));
                if (s.file < 0) problem = "Can't open the log file " + file.string() + " (" + why + ")";
            }
        }
    }
    if (s.file >= 0) {
        std::lock_guard lock(s.mutex);
        s.file_path = file;
    }

    std::string failure = redirect_stream(s, 0, stdout, STDOUT_FILENO, console);
    if (failure.empty()) failure = redirect_stream(s, 1, stderr, STDERR_FILENO, console);
    std::atexit(drain_log_pipes);
    // Said where the lines go, once the log (if any) takes them.
    if (!problem.empty()) std::fprintf(stderr, "[bmk] %s; this run is not logged\n", problem.c_str());
    return failure;
}

std::filesystem::path log_file_path() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.file_path;
}

std::filesystem::path log_folder_path() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.folder;
}

void drain_log_pipes() {
    std::fflush(stdout);
    std::fflush(stderr);
    wait_for_log_pumps();
}

void wait_for_log_pumps() {
    // Before the log is opened there are no pumps to wait for (and its state is not made
    // here, which a signal handler could not do).
    if (!log_opened.load()) return;
    // Waits while bytes are unread or being written, at most 100 rounds of 10 ms in all.
    int round = 0;
    for (; round < kDrainRounds; ++round) {
        if (bytes_waiting() == 0) break;
        std::this_thread::sleep_for(kDrainRound);
    }
    // Then the pumps write out the lines they hold back for a newline that has not come:
    // all that was written so far is in the log, the start of a line too.
    uint64_t asked[2] = {0, 0};
    for (int index = 0; index < 2; ++index) {
        LogPump& pump = state().pumps[index];
        if (pump.pipe_read >= 0 && pump.holding.load()) asked[index] = pump.flush_asked.fetch_add(1) + 1;
    }
    const auto flushed = [&] {
        for (int index = 0; index < 2; ++index) {
            if (asked[index] != 0 && state().pumps[index].flushed.load() < asked[index]) return false;
        }
        return true;
    };
    const auto budget = std::chrono::steady_clock::now() + (kDrainRounds - round) * kDrainRound;
    while (!flushed() && std::chrono::steady_clock::now() < budget) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The pumps may still be between their read and their writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void show_error_box(const char* text) {
    std::fprintf(stderr, "[bmk] %s\n", text);
    shell_services().dump_trace_ring(stderr);
    // A termination signal closes the box and stays noted: the main thread's next tick says
    // it and quits by the road every quit takes. (The box quit by itself, past a quick save
    // still waiting, which was then dropped.) A box drawn in this process, which no signal
    // closes, holds its thread (the renderer's, in its start, with the main thread waiting
    // on it): the run then ends on the signal with status 1, that of the start that fails
    // after nearly every such error.
    if (!unattended_run()) {
        show_message_box(SDL_MESSAGEBOX_ERROR, kProductName, text, main_window(), BoxEnding::exit_status(1));
    }
}

}  // namespace bmk
