#include "platform/file_dialog.h"

#include "dialog_transient_xcb.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

extern char** environ;

namespace platform {

namespace {
// How often a dialog that waits for its answer looks at its program and its close check.
constexpr int kLookMs = 50;
// How often a dialog looks at its program's windows while it is up.
constexpr int64_t kTransientLookMs = 100;
// What one look at a running dialog reads of its output at most.
constexpr std::size_t kPipeBytes = 65536;

std::mutex g_program_mutex;
std::string g_program = "zenity";
std::atomic<unsigned long> g_parent_window{0};

std::string find_on_path(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}
}  // namespace

FileDialog::FileDialog() = default;
FileDialog::~FileDialog() { close(); }

void FileDialog::set_parent_window(unsigned long x11_window) { g_parent_window.store(x11_window); }

void FileDialog::set_program_for_tests(const std::string& program) {
    std::lock_guard lock(g_program_mutex);
    g_program = program;
}

bool FileDialog::init() {
    std::string program;
    {
        std::lock_guard lock(g_program_mutex);
        program = g_program;
    }
    program_path_ = find_on_path(program);
    if (program_path_.empty()) {
        error_ = program + " was not found";
        return false;
    }
    return true;
}

DialogResult FileDialog::open_single(const std::string& filter_name, const std::string& extensions,
                                     std::string& out_path) {
    return run(DialogKind::Open, {{filter_name, extensions}}, "Choose the ROM", out_path);
}

DialogResult FileDialog::run(DialogKind kind, const std::vector<DialogFilter>& filters, const std::string& title,
                             std::string& out_path) {
    if (const DialogResult started = start(kind, filters, title); started != DialogResult::Okay) return started;
    for (;;) {
        if (const std::optional<DialogResult> answer = poll(out_path)) return *answer;
        // Woken by the program's output; its end is seen at the next look at the latest
        // (a pipe that ended, or that a helper still holds, says nothing of the program).
        pollfd ready{pipe_ended_ ? -1 : pipe_, POLLIN, 0};
        ::poll(&ready, 1, kLookMs);
    }
}

DialogResult FileDialog::start(DialogKind kind, const std::vector<DialogFilter>& filters, const std::string& title) {
    close();
    std::vector<std::string> args = {program_path_, "--file-selection"};
    if (kind == DialogKind::Save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    } else if (kind == DialogKind::Folder) {
        args.push_back("--directory");
    }
    if (!title.empty()) args.push_back("--title=" + title);
    if (kind != DialogKind::Folder) {
        for (const DialogFilter& f : filters) {
            std::string patterns;
            std::stringstream exts(f.extensions);
            std::string ext;
            while (std::getline(exts, ext, ',')) {
                if (!patterns.empty()) patterns += ' ';
                patterns += "*." + ext;
            }
            args.push_back("--file-filter=" + f.name + " | " + patterns);
        }
    }
    // The dialog is the window's transient: kept above it, and not lost behind it when the
    // window is clicked.
    if (const unsigned long parent = g_parent_window.load(); parent != 0) {
        args.push_back("--attach=" + std::to_string(parent));
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Both ends close on exec: the program gets the write end as its output only, and no
    // other program this process starts meanwhile gets either end.
    int out_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        error_ = "cannot create a pipe";
        return DialogResult::Error;
    }
    // Read without waiting: the caller looks at the dialog between its own work.
    ::fcntl(out_pipe[0], F_SETFL, ::fcntl(out_pipe[0], F_GETFL) | O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    // The program runs in a process group of its own, which is ended whole: a dialog program
    // that runs its dialog in a child of its own hands that child the pipe, and ending the
    // program alone left the child.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program_path_.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    if (rc != 0) {
        ::close(out_pipe[0]);
        error_ = "cannot start " + program_path_;
        return DialogResult::Error;
    }
    pid_ = pid;
    pipe_ = out_pipe[0];
    pipe_ended_ = false;
    transient_done_ = g_parent_window.load() == 0;
    next_transient_look_ms_ = 0;
    output_.clear();
    error_.clear();
    return DialogResult::Okay;
}

void FileDialog::read_available(std::size_t most) {
    char buf[4096];
    while (!pipe_ended_ && most > 0) {
        const ssize_t n = ::read(pipe_, buf, std::min(sizeof buf, most));
        if (n > 0) {
            output_.append(buf, static_cast<std::size_t>(n));
            most -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            pipe_ended_ = true;
        }
    }
}

void FileDialog::keep_above_parent() {
    if (transient_done_) return;
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    if (now < next_transient_look_ms_) return;
    next_transient_look_ms_ = now + kTransientLookMs;
    if (!transient_) transient_ = std::make_unique<detail::DialogTransient>();
    if (!transient_->look(pid_, g_parent_window.load())) {
        transient_done_ = true;
        transient_->end();
    }
}

void FileDialog::close() {
    if (transient_) transient_->end();
    if (pid_ <= 0) return;
    // The group is the program's until it is waited for below, so its number is not reused
    // by another process before then.
    ::kill(-pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(pipe_);
    pid_ = 0;
    pipe_ = -1;
    output_.clear();
}

std::optional<DialogResult> FileDialog::poll(std::string& out_path) {
    if (pid_ <= 0) return std::nullopt;
    if (close_when_ != nullptr && close_when_()) {
        close();
        return DialogResult::Cancel;
    }
    // The pipe is read as the program writes, or a long answer would fill it and the
    // program would wait on us as we wait on it; a pipe's worth at a look, so that a
    // program that writes without end does not hold the caller.
    read_available(kPipeBytes);
    int status = 0;
    pid_t waited = 0;
    do {
        waited = ::waitpid(pid_, &status, WNOHANG);
    } while (waited < 0 && errno == EINTR);
    if (waited == 0) {
        keep_above_parent();
        return std::nullopt;
    }
    if (transient_) transient_->end();
    // The program has ended, and what it wrote is in the pipe: that is its answer. What a
    // helper it left running writes from now on is not (nor is its end waited for).
    int buffered = 0;
    if (::ioctl(pipe_, FIONREAD, &buffered) == 0 && buffered > 0) read_available(static_cast<std::size_t>(buffered));
    ::close(pipe_);
    pid_ = 0;
    pipe_ = -1;
    std::string output = std::move(output_);
    output_.clear();
    // A process that ignores its children's ends has no status to wait for (ECHILD): the
    // answer counts as the dialog's.
    if (waited > 0 && !WIFEXITED(status)) {
        error_ = "the dialog ended abnormally";
        return DialogResult::Error;
    }
    if (waited > 0 && WEXITSTATUS(status) == 1) return DialogResult::Cancel;
    if (waited > 0 && WEXITSTATUS(status) != 0) {
        error_ = "the dialog failed with status " + std::to_string(WEXITSTATUS(status));
        return DialogResult::Error;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) return DialogResult::Cancel;
    out_path = output;
    return DialogResult::Okay;
}

}  // namespace platform
