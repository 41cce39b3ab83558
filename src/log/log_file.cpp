#include "log/log_file.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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
#include <thread>

#include "app/exit_with_message.h"
#include "app/shell_services.h"
#include "app/startup_options.h"
#include "platform/thread.h"
#include "window/window.h"

namespace bmk {
namespace {

constexpr size_t kPumpChunk = 4096;
constexpr int kPipeBuffer = 65536;
constexpr int kDrainRounds = 100;
constexpr std::chrono::milliseconds kDrainRound{10};

struct LogPump {
    int pipe_read = -1;  // -1 when the stream was not redirected
    int target = -1;     // where the bytes go besides the log file; -1 for none
    std::atomic<uint64_t> in_flight{0};  // reads under way: taken but not yet written everywhere
};

struct LogState {
    std::mutex mutex;  // guards the log file writes, the folder path and the pumps' targets
    std::filesystem::path folder;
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

void log_pump(LogPump* pump) {
    // A target whose reader went away must not end the process: with SIGPIPE blocked
    // on this thread the write fails with EPIPE instead.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    LogState& s = state();
    char buffer[kPumpChunk];
    for (;;) {
        // Wait until bytes are there, and count a pass in flight before reading them: the
        // bytes are then always seen by a drain, first as unread in the pipe, then in flight.
        pollfd ready{pump->pipe_read, POLLIN, 0};
        const int polled = ::poll(&ready, 1, -1);
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) break;
        pump->in_flight.fetch_add(1);
        const ssize_t n = ::read(pump->pipe_read, buffer, sizeof buffer);
        if (n <= 0) {
            pump->in_flight.fetch_sub(1);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            break;
        }
        if (s.file >= 0) {
            std::lock_guard lock(s.mutex);
            if (!s.file_failed) {
                if (const int error = write_all(s.file, buffer, static_cast<size_t>(n)); error != 0) {
                    give_up_log_file(s, error);
                }
            }
        }
        if (pump->target >= 0) write_all(pump->target, buffer, static_cast<size_t>(n));
        pump->in_flight.fetch_sub(1);
    }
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

void redirect_stream(LogState& s, int index, std::FILE* stream, int fd, bool console) {
    LogPump& pump = s.pumps[index];
    const int target = stream_target(s, fd, console);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        if (target >= 0) ::close(target);
        return;
    }
    ends[0] = above_standard(ends[0]);
    ends[1] = above_standard(ends[1]);
    if (ends[0] < 0 || ends[1] < 0) {
        if (ends[0] >= 0) ::close(ends[0]);
        if (ends[1] >= 0) ::close(ends[1]);
        if (target >= 0) ::close(target);
        return;
    }
    ::fcntl(ends[1], F_SETPIPE_SZ, kPipeBuffer);

    std::fflush(stream);
    if (::dup2(ends[1], fd) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        if (target >= 0) ::close(target);
        return;
    }
    ::close(ends[1]);
    std::setvbuf(stream, nullptr, _IONBF, 0);

    pump.pipe_read = ends[0];
    {
        // The other stream's pump reads it when it tells of a log file given up.
        std::lock_guard lock(s.mutex);
        pump.target = target;
    }
    const char* name = index == 0 ? "Log pump (stdout)" : "Log pump (stderr)";
    std::thread([&pump, name] {
        platform::set_current_thread_name(name);
        log_pump(&pump);
    }).detach();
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

void rotate_log_generations(const std::filesystem::path& log_folder) {
    std::error_code ec;
    std::filesystem::remove(log_generation_path(log_folder, 2), ec);
    std::filesystem::rename(log_generation_path(log_folder, 1), log_generation_path(log_folder, 2), ec);
    std::filesystem::rename(log_generation_path(log_folder, 0), log_generation_path(log_folder, 1), ec);
}

void open_log(const std::filesystem::path& data_folder, bool console) {
    LogState& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.opened) return;
        s.opened = true;
        s.folder = data_folder / "logs";
    }
    std::error_code ec;
    std::filesystem::create_directories(s.folder, ec);
    std::string problem;
    if (ec || !std::filesystem::is_directory(s.folder, ec)) {
        std::error_code ignored;
        const bool taken = std::filesystem::exists(std::filesystem::symlink_status(s.folder, ignored));
        problem = "Can't create the log folder " + s.folder.string() + " (" +
                  (taken ? std::string("a file has that name") : ec.message()) + ")";
    } else {
        rotate_log_generations(s.folder);
        const std::filesystem::path file = log_generation_path(s.folder, 0);
        s.file = above_standard(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (s.file < 0) problem = "Can't open the log file " + file.string() + " (" + std::strerror(errno) + ")";
    }

    redirect_stream(s, 0, stdout, STDOUT_FILENO, console);
    redirect_stream(s, 1, stderr, STDERR_FILENO, console);
    std::atexit(drain_log_pipes);
    // Said where the lines still go: this run has no log file.
    if (!problem.empty()) std::fprintf(stderr, "[bmk] %s; this run is not logged\n", problem.c_str());
}

std::filesystem::path log_folder_path() {
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    return s.folder;
}

void drain_log_pipes() {
    std::fflush(stdout);
    std::fflush(stderr);
    // Waits while bytes are unread or being written, at most 100 rounds of 10 ms.
    for (int round = 0; round < kDrainRounds; ++round) {
        if (bytes_waiting() == 0) break;
        std::this_thread::sleep_for(kDrainRound);
    }
    // The pumps may still be between their read and their writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void show_error_box(const char* text) {
    std::fprintf(stderr, "[bmk] %s\n", text);
    shell_services().dump_trace_ring(stderr);
    if (!unattended_run()) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kProductName, text, main_window());
    }
}

}  // namespace bmk
