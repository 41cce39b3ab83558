#include "platform/file_dialog.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

extern char** environ;

namespace platform {

namespace {
// How often a dialog with a close check looks at it while it waits for the answer.
constexpr int kCloseCheckMs = 50;

std::mutex g_program_mutex;
std::string g_program = "zenity";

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
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        error_ = "cannot create a pipe";
        return DialogResult::Error;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    // The program runs in a process group of its own, which is ended whole: a dialog program
    // that runs its dialog in a child of its own hands that child the pipe, and ending the
    // program alone left the read below waiting for the child.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program_path_.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        error_ = "cannot start " + program_path_;
        return DialogResult::Error;
    }
    // The group is the program's until it is waited for below, so its number is not reused
    // by another process before then.
    const auto close_dialog = [&] { ::kill(-pid, SIGKILL); };
    bool closed = close_when_ != nullptr && close_when_();
    if (closed) close_dialog();
    std::string output;
    char buf[4096];
    while (!closed) {
        // With a close check the read looks at it between waits: once it answers true the
        // dialog is closed and its pipe is not waited on any more, whatever process of the
        // dialog's may still hold it (one that left the group too).
        pollfd ready{out_pipe[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, close_when_ != nullptr ? kCloseCheckMs : -1);
        if (close_when_ != nullptr && close_when_()) {
            closed = true;
            close_dialog();
            break;
        }
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) continue;
        const ssize_t n = read(out_pipe[0], buf, sizeof buf);
        if (n > 0) {
            output.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(out_pipe[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (closed) return DialogResult::Cancel;
    if (!WIFEXITED(status)) {
        error_ = "the dialog ended abnormally";
        return DialogResult::Error;
    }
    if (WEXITSTATUS(status) == 1) return DialogResult::Cancel;
    if (WEXITSTATUS(status) != 0) {
        error_ = "the dialog failed with status " + std::to_string(WEXITSTATUS(status));
        return DialogResult::Error;
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) return DialogResult::Cancel;
    out_path = output;
    return DialogResult::Okay;
}

}  // namespace platform
