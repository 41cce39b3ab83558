#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "../window/shell_test_support.h"
#include "common/shell_services.h"
#include "common/startup_options.h"
#include "log/log_file.h"

namespace bmk {
namespace {

using test::read_file;
using test::write_file;

class LogFileTest : public test::ShellTest {
protected:
    std::filesystem::path log_file() const { return data_folder / "logs" / "bmk.log"; }
};

TEST_F(LogFileTest, EachStartKeepsTwoOlderGenerations) {
    const auto folder = data_folder / "logs";
    std::filesystem::create_directories(folder);
    for (int run = 1; run <= 4; ++run) {
        rotate_log_generations(folder);
        write_file(log_generation_path(folder, 0), "run " + std::to_string(run));
    }
    EXPECT_EQ(read_file(folder / "bmk.log"), "run 4");
    EXPECT_EQ(read_file(folder / "bmk.1.log"), "run 3");
    EXPECT_EQ(read_file(folder / "bmk.2.log"), "run 2");
    EXPECT_FALSE(std::filesystem::exists(folder / "bmk.3.log"));
}

// The redirection replaces the process's own stdout and stderr, so each case runs in a
// child process; the parent checks the files. The child's stderr, which gtest captures,
// is where the pump forwards the bytes: the matcher sees them there.
TEST_F(LogFileTest, BothStreamsReachTheFileAndTheirOldTargets) {
    const auto forwarded = data_folder / "stdout.txt";
    EXPECT_EXIT(
        {
            const int fd = ::open(forwarded.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, STDOUT_FILENO);
            open_log(data_folder, false);
            std::printf("[bmk] a line on stdout\n");
            std::fprintf(stderr, "[bmk] a line on stderr\n");
            drain_log_pipes();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "a line on stderr");
    const std::string log = read_file(log_file());
    EXPECT_NE(log.find("[bmk] a line on stdout\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[bmk] a line on stderr\n"), std::string::npos) << log;
    EXPECT_EQ(read_file(forwarded), "[bmk] a line on stdout\n");
}

// Waits until the pumps have taken everything written so far: both pipes empty and each
// pump thread blocked in its poll for more. The write ends are the standard descriptors; a
// pipe's fill is seen from either end.
void wait_until_the_pumps_wait() {
    const auto pump_waits = [](const std::filesystem::path& task) {
        if (read_file(task / "comm").rfind("Log pump", 0) != 0) return true;
        const std::string call = read_file(task / "syscall");
        const long number = std::strtol(call.c_str(), nullptr, 10);
        if (call.rfind("running", 0) == 0) return false;
#ifdef SYS_poll
        if (number == SYS_poll) return true;
#endif
        return number == SYS_ppoll;
    };
    for (;;) {
        int out = 0, err = 0;
        bool waiting = ::ioctl(STDOUT_FILENO, FIONREAD, &out) == 0 && ::ioctl(STDERR_FILENO, FIONREAD, &err) == 0 &&
                       out == 0 && err == 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            waiting = waiting && pump_waits(task.path());
        }
        if (waiting) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The log and a target both streams share get whole lines, whichever stream they came from:
// the start of a line waits for the rest while the other stream's lines go by, and a drain
// writes out a start that has no newline yet. Each case writes its parts in turn, each part
// taken by the pumps before the next is written.
TEST_F(LogFileTest, TheTwoStreamsLinesNeverRunTogether) {
    struct Part {
        int fd;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Part> parts;
        const char* expected;
    };
    const Case cases[] = {
        {"a line in two parts, a line of the other stream between",
         {{STDOUT_FILENO, "[bmk] out "}, {STDERR_FILENO, "[bmk] err line\n"}, {STDOUT_FILENO, "line\n"}},
         "[bmk] err line\n[bmk] out line\n"},
        {"whole lines and a start in one write",
         {{STDERR_FILENO, "a\nb\nc"}, {STDOUT_FILENO, "d\n"}, {STDERR_FILENO, "e"}, {STDOUT_FILENO, "f\n"},
          {STDERR_FILENO, "\n"}},
         "a\nb\nd\nf\nce\n"},
        {"a start left without its newline", {{STDOUT_FILENO, "x\n"}, {STDERR_FILENO, "[bmk] the end"}},
         "x\n[bmk] the end"},
    };
    const auto forwarded = data_folder / "forwarded.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data_folder / "logs");
        EXPECT_EXIT(
            {
                ::alarm(20);
                const int fd = ::open(forwarded.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
                ::dup2(fd, STDOUT_FILENO);
                ::dup2(fd, STDERR_FILENO);
                open_log(data_folder, false);
                for (const Part& part : c.parts) {
                    if (::write(part.fd, part.text, std::strlen(part.text)) < 0) std::_Exit(2);
                    wait_until_the_pumps_wait();
                }
                drain_log_pipes();
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(read_file(log_file()), c.expected);
        EXPECT_EQ(read_file(forwarded), c.expected);
    }
}

// A line longer than the pumps hold back for its newline is written as it comes, in pieces
// of 64 KiB at the least, and reaches the log whole and in order.
TEST_F(LogFileTest, ALongLineIsNotHeldForItsNewline) {
    constexpr size_t kLength = 300000;
    EXPECT_EXIT(
        {
            ::alarm(20);
            ::close(STDERR_FILENO);
            open_log(data_folder, false);
            const std::string line(kLength, 'x');
            if (::write(STDERR_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::_Exit(2);
            wait_until_the_pumps_wait();
            // What is held back is less than 64 KiB and a read (4 KiB) of the pump.
            std::error_code ec;
            const auto written = std::filesystem::file_size(data_folder / "logs" / "bmk.log", ec);
            if (ec || written + 65536 + 4096 <= kLength) std::_Exit(3);
            std::fputs("\n", stderr);
            drain_log_pipes();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(log_file()), std::string(kLength, 'x') + "\n");
}

// Started without standard output and standard error, in a session whose controlling
// terminal is a pseudo-terminal: the lines of both streams reach the log file and, with
// the console switch only, the terminal. Returns what the terminal received.
std::string run_without_streams(const std::filesystem::path& data_folder, bool console) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_ends[0]);
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (::setsid() < 0 || master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::_Exit(2);
        const int terminal = ::open(::ptsname(master), O_RDWR);  // becomes the controlling terminal
        if (terminal < 0) std::_Exit(3);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
        open_log(data_folder, console);
        std::printf("[bmk] out line\n");
        std::fprintf(stderr, "[bmk] err line\n");
        drain_log_pipes();
        std::string got;
        pollfd ready = {master, POLLIN, 0};
        char buffer[512];
        while (::poll(&ready, 1, 300) > 0) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        // The terminal is opened once: the descriptors on it are the one kept and each
        // stream's copy.
        int on_terminal = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            on_terminal += std::filesystem::read_symlink(entry.path(), ec) == "/dev/tty" ? 1 : 0;
        }
        got += "<descriptors on /dev/tty: " + std::to_string(on_terminal) + ">";
        if (::write(pipe_ends[1], got.data(), got.size()) < 0) std::_Exit(4);
        std::_Exit(0);
    }
    ::close(pipe_ends[1]);
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child status " + std::to_string(status) + ">";
    return got;
}

TEST_F(LogFileTest, ClosedStreamsGoToTheTerminalOnlyWithTheConsoleSwitch) {
    for (const bool console : {true, false}) {
        const std::string terminal = run_without_streams(data_folder, console);
        EXPECT_EQ(terminal.find("<child"), std::string::npos) << terminal;
        EXPECT_EQ(terminal.find("[bmk] out line") != std::string::npos, console) << terminal;
        EXPECT_EQ(terminal.find("[bmk] err line") != std::string::npos, console) << terminal;
        EXPECT_NE(terminal.find(console ? "<descriptors on /dev/tty: 3>" : "<descriptors on /dev/tty: 0>"),
                  std::string::npos)
            << terminal;
        const std::string log = read_file(log_file());
        EXPECT_NE(log.find("[bmk] out line\n"), std::string::npos) << log;
        EXPECT_NE(log.find("[bmk] err line\n"), std::string::npos) << log;
        // Each line once and nothing else: the log file, opened on a free standard
        // descriptor, is not taken over by a stream's redirection.
        EXPECT_EQ(log.size(), std::string("[bmk] out line\n[bmk] err line\n").size()) << log;
    }
}

TEST_F(LogFileTest, ALineWrittenJustBeforeExitIsInTheFile) {
    EXPECT_EXIT(
        {
            open_log(data_folder, false);
            std::fprintf(stderr, "[bmk] last words\n");
            std::exit(0);  // the exit handler drains the pipes
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(log_file()), "[bmk] last words\n");
}

TEST_F(LogFileTest, MoreThanAPipeBufferArrivesWholeAndInOrder) {
    EXPECT_EXIT(
        {
            ::close(STDOUT_FILENO);  // nowhere to forward: the bytes only go to the file
            open_log(data_folder, false);
            for (int i = 0; i < 20000; ++i) std::printf("line %05d\n", i);
            drain_log_pipes();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::string log = read_file(log_file());
    ASSERT_EQ(log.size(), 20000u * 11u);
    EXPECT_EQ(log.substr(0, 11), "line 00000\n");
    EXPECT_EQ(log.substr(log.size() - 11), "line 19999\n");
    for (int i = 0; i < 20000; i += 997) EXPECT_EQ(log.substr(static_cast<size_t>(i) * 11, 10), "line " + std::to_string(100000 + i).substr(1));
}

TEST_F(LogFileTest, WithoutALogFileThePumpsStillForward) {
    write_file(data_folder / "logs", "a file where the folder should be");
    EXPECT_EXIT(
        {
            open_log(data_folder, false);
            std::fprintf(stderr, "[bmk] still visible\n");
            drain_log_pipes();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "still visible");
    EXPECT_EQ(read_file(data_folder / "logs"), "a file where the folder should be");
}

// With no descriptor left for a pipe, or for moving a pipe's end off 0-2 (standard input
// closed), a stream keeps its own target, and every descriptor taken for it is given back.
TEST_F(LogFileTest, AStreamWithoutAPipeGivesItsDescriptorsBack) {
    write_file(data_folder / "logs", "a file where the folder should be");
    for (const bool stdin_closed : {false, true}) {
        SCOPED_TRACE(stdin_closed ? "an end left on descriptor 0" : "no pipe");
        EXPECT_EXIT(
            {
                if (stdin_closed) ::close(STDIN_FILENO);
                // The two lowest free descriptors above 2.
                const int first = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
                const int second = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
                ::close(first);
                ::close(second);
                // Room for the target's copy and, with 0 free, the pipe's other end.
                rlimit limit;
                limit.rlim_cur = limit.rlim_max = rlim_t(stdin_closed ? second : first) + 1;
                ::setrlimit(RLIMIT_NOFILE, &limit);
                open_log(data_folder, false);
                std::fprintf(stderr, "[bmk] still visible\n");
                for (const int fd : {first, second}) {
                    std::fprintf(stderr, "<%s>", ::fcntl(fd, F_GETFD) == -1 ? "given back" : "kept");
                }
                std::fprintf(stderr, "<0 %s>\n", ::fcntl(0, F_GETFD) == -1 ? "free" : "taken");
                std::_Exit(0);
            },
            testing::ExitedWithCode(0),
            stdin_closed ? "still visible\n<given back><given back><0 free>\n"
                         : "still visible\n<given back><given back><0 taken>\n");
    }
}

TEST_F(LogFileTest, ThePreviousLogIsRotatedAtOpen) {
    std::filesystem::create_directories(data_folder / "logs");
    write_file(log_file(), "previous run\n");
    EXPECT_EXIT(
        {
            open_log(data_folder, false);
            std::fprintf(stderr, "this run\n");
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(log_file()), "this run\n");
    EXPECT_EQ(read_file(data_folder / "logs" / "bmk.1.log"), "previous run\n");
}

// Under a file-size limit the log ends at the limit and standard error's target is told
// once that the rest of the run is not logged. The lines go to stdout, forwarded nowhere,
// so that only the log file meets the limit.
TEST_F(LogFileTest, ALogCutAtAFileSizeLimitIsSaidOnStandardError) {
    const auto forwarded = data_folder / "stderr.txt";
    EXPECT_EXIT(
        {
            const int fd = ::open(forwarded.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, STDERR_FILENO);
            ::close(STDOUT_FILENO);
            std::signal(SIGXFSZ, SIG_IGN);
            open_log(data_folder, false);
            rlimit limit;
            limit.rlim_cur = limit.rlim_max = 2000;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            for (int i = 0; i < 100; ++i) std::printf("line %02d of a few bytes\n", i);
            drain_log_pipes();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::string log = read_file(log_file());
    EXPECT_EQ(log.size(), 2000u);
    EXPECT_EQ(log.substr(0, 23), "line 00 of a few bytes\n");
    EXPECT_EQ(read_file(forwarded), "[bmk] Can't write to the log file " + log_file().string() +
                                        " (File too large); the rest of this run is not logged\n");
}

// A drain gives up after about a second while the pumps can't move their bytes on: here a
// forwarding target that nobody reads.
TEST_F(LogFileTest, ADrainWaitsAboutASecondAtMost) {
    EXPECT_EXIT(
        {
            int stuck[2];
            if (::pipe(stuck) != 0) std::_Exit(2);
            ::fcntl(stuck[1], F_SETPIPE_SZ, 4096);
            ::dup2(stuck[1], STDERR_FILENO);
            open_log(data_folder, false);
            const std::string block(8192, 'x');
            std::fputs(block.c_str(), stderr);
            const auto start = std::chrono::steady_clock::now();
            drain_log_pipes();
            const auto waited = std::chrono::steady_clock::now() - start;
            std::_Exit(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() / 100));
        },
        [](int status) {
            // Tenths of a second: the rounds and the last 20 ms, with room for a busy machine.
            return WIFEXITED(status) && WEXITSTATUS(status) >= 10 && WEXITSTATUS(status) <= 40;
        },
        "");
}

// Once every byte is in the file a drain returns at once: only its last 20 ms are spent.
TEST_F(LogFileTest, ADrainWithNothingWaitingReturnsAtOnce) {
    EXPECT_EXIT(
        {
            open_log(data_folder, false);
            std::fputs("[bmk] a line\n", stderr);
            drain_log_pipes();
            const auto start = std::chrono::steady_clock::now();
            drain_log_pipes();
            const auto waited = std::chrono::steady_clock::now() - start;
            std::_Exit(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() / 100));
        },
        [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) <= 4; }, "");
    EXPECT_EQ(read_file(log_file()), "[bmk] a line\n");
}

// A log that can't be created (a logs folder the user may not write to) leaves the run
// unlogged, and that is said where the lines still go.
TEST_F(LogFileTest, ALogThatCannotBeCreatedIsSaid) {
    const auto forwarded = data_folder / "stderr.txt";
    std::filesystem::create_directories(data_folder / "logs");
    std::filesystem::permissions(data_folder / "logs", std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
    EXPECT_EXIT(
        {
            // Without its capabilities even root may not write there.
            __user_cap_header_struct header;
            header.version = _LINUX_CAPABILITY_VERSION_3;
            header.pid = 0;
            __user_cap_data_struct none[2];
            std::memset(none, 0, sizeof none);
            ::syscall(SYS_capset, &header, none);
            const int fd = ::open(forwarded.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, STDERR_FILENO);
            ::close(STDOUT_FILENO);
            open_log(data_folder, false);
            drain_log_pipes();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::filesystem::permissions(data_folder / "logs", std::filesystem::perms::owner_all);
    EXPECT_FALSE(std::filesystem::exists(log_file()));
    EXPECT_EQ(read_file(forwarded), "[bmk] Can't open the log file " + log_file().string() +
                                        " (Permission denied); this run is not logged\n");
}

// What is at each name in the logs folder: a plain file's bytes, a folder's names, a link's
// target, or only its kind.
std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const auto status = std::filesystem::symlink_status(entry.path());
        if (std::filesystem::is_symlink(status)) {
            contents[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (std::filesystem::is_directory(status)) {
            std::string names = "folder:";
            for (const auto& inner : std::filesystem::directory_iterator(entry.path())) {
                names += " " + inner.path().filename().string() + "=" + read_file(inner.path());
            }
            contents[name] = names;
        } else if (std::filesystem::is_regular_file(status)) {
            contents[name] = "file " + std::to_string(std::filesystem::hard_link_count(entry.path())) + ": " +
                             read_file(entry.path());
        } else {
            contents[name] = "something else";
        }
    }
    return contents;
}

// A rotation step that can't be done ends the rotation: every log stays where it was (the
// oldest one too, bmk.log as it was) and the run goes on unlogged, saying which step failed.
// Names that are no plain file of their own are moved up as they are, never followed or
// opened. Each case runs without capabilities, so that a folder mode holds for root too; a
// child that waits on a FIFO is ended by its alarm, which fails the case.
TEST_F(LogFileTest, ARotationThatCannotBeDoneKeepsEveryLog) {
    namespace fs = std::filesystem;
    const auto folder = data_folder / "logs";
    const auto outside = data_folder / "outside.txt";
    const std::string gen0 = log_file().string(), gen1 = (folder / "bmk.1.log").string(),
                      gen2 = (folder / "bmk.2.log").string();
    const auto oldest_a_folder = [](const fs::path& f) {
        fs::create_directories(f / "bmk.2.log");
        write_file(f / "bmk.2.log" / "mine.txt", "kept");
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path& folder, const fs::path& outside)> plant;
        bool read_only;   // the logs folder at mode 555
        std::string why;  // the step that failed; empty when the logs move up
    };
    const Case cases[] = {
        {"the oldest a folder",
         [&](const fs::path& f, const fs::path&) {
             write_file(f / "bmk.log", "run 3\n");
             write_file(f / "bmk.1.log", "run 2\n");
             oldest_a_folder(f);
         },
         false, "Can't remove the oldest log " + gen2 + " (Directory not empty)"},
        {"a folder that can't be written, three logs",
         [](const fs::path& f, const fs::path&) {
             write_file(f / "bmk.log", "run 3\n");
             write_file(f / "bmk.1.log", "run 2\n");
             write_file(f / "bmk.2.log", "run 1\n");
         },
         true, "Can't remove the oldest log " + gen2 + " (Permission denied)"},
        {"a folder that can't be written, two logs",
         [](const fs::path& f, const fs::path&) {
             write_file(f / "bmk.log", "run 2\n");
             write_file(f / "bmk.1.log", "run 1\n");
         },
         true, "Can't move the log " + gen1 + " to " + gen2 + " (Permission denied)"},
        {"a folder that can't be written, the last log only",
         [](const fs::path& f, const fs::path&) { write_file(f / "bmk.log", "run 1\n"); }, true,
         "Can't move the log " + gen0 + " to " + gen1 + " (Permission denied)"},
        {"a link at bmk.log, the oldest a folder",
         [&](const fs::path& f, const fs::path& out) {
             fs::create_symlink(out, f / "bmk.log");
             oldest_a_folder(f);
         },
         false, "Can't remove the oldest log " + gen2 + " (Directory not empty)"},
        {"a FIFO at bmk.log, the oldest a folder",
         [&](const fs::path& f, const fs::path&) {
             ASSERT_EQ(::mkfifo((f / "bmk.log").c_str(), 0600), 0);
             oldest_a_folder(f);
         },
         false, "Can't remove the oldest log " + gen2 + " (Directory not empty)"},
        {"a link at bmk.log", [](const fs::path& f, const fs::path& out) { fs::create_symlink(out, f / "bmk.log"); },
         false, ""},
        {"a second name at bmk.log",
         [](const fs::path& f, const fs::path& out) { fs::create_hard_link(out, f / "bmk.log"); }, false, ""},
        {"a FIFO at bmk.log", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::mkfifo((f / "bmk.log").c_str(), 0600), 0); },
         false, ""},
        {"a folder at bmk.log and bmk.1.log",
         [](const fs::path& f, const fs::path&) {
             fs::create_directories(f / "bmk.log");
             write_file(f / "bmk.log" / "a.txt", "a");
             fs::create_directories(f / "bmk.1.log");
         },
         false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        write_file(outside, "not the program's\n");
        c.plant(folder, outside);
        const auto before = folder_contents(folder);
        if (c.read_only) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        const auto err = data_folder / "stderr.txt";
        EXPECT_EXIT(
            {
                ::alarm(10);
                __user_cap_header_struct header;
                header.version = _LINUX_CAPABILITY_VERSION_3;
                header.pid = 0;
                __user_cap_data_struct none[2];
                std::memset(none, 0, sizeof none);
                ::syscall(SYS_capset, &header, none);
                const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(fd, STDERR_FILENO);
                open_log(data_folder, false);
                std::fprintf(stderr, "[bmk] a line\n");
                std::fprintf(stderr, "[bmk] logged to '%s'\n", log_file_path().c_str());
                drain_log_pipes();
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), "");
        fs::permissions(folder, fs::perms::owner_all);
        const auto after = folder_contents(folder);
        EXPECT_EQ(read_file(outside), "not the program's\n");
        if (!c.why.empty()) {
            EXPECT_EQ(read_file(err), "[bmk] " + c.why + "; this run is not logged\n[bmk] a line\n[bmk] logged to ''\n");
            EXPECT_EQ(after, before);
            continue;
        }
        const std::string lines = "[bmk] a line\n[bmk] logged to '" + gen0 + "'\n";
        EXPECT_EQ(read_file(err), lines);
        auto moved = before;
        moved.erase("bmk.2.log");
        if (before.count("bmk.1.log")) moved["bmk.2.log"] = before.at("bmk.1.log");
        moved["bmk.1.log"] = before.at("bmk.log");
        moved["bmk.log"] = "file 1: " + lines;
        EXPECT_EQ(after, moved);
    }
}

// A copy that finds the log locked by a running copy leaves every log as it is (rotating
// would move the running copy's log away) and runs without one; a log nobody holds any
// more is rotated as usual. The running copy is a child that holds its log until told.
TEST_F(LogFileTest, ALogHeldByARunningCopyIsNotRotated) {
    const auto folder = data_folder / "logs";
    const auto ready = data_folder / "ready";
    const auto go = data_folder / "go";
    std::filesystem::create_directories(folder);
    write_file(folder / "bmk.1.log", "older run\n");
    const pid_t running = ::fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        ::alarm(20);
        ::close(STDERR_FILENO);
        open_log(data_folder, false);
        std::fprintf(stderr, "first copy\n");
        drain_log_pipes();
        write_file(ready, "");
        while (!std::filesystem::exists(go)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::fprintf(stderr, "first copy, later\n");
        drain_log_pipes();
        std::_Exit(0);
    }
    for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::filesystem::exists(ready));
    const std::string held = "[bmk] The log file " + log_file().string() +
                             " is in use by another running copy of the program; this run is not logged\n";
    EXPECT_EXIT(
        {
            open_log(data_folder, false);
            std::fprintf(stderr, "second copy, logged to '%s'\n", log_file_path().c_str());
            drain_log_pipes();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), testing::HasSubstr(held + "second copy, logged to ''\n"));
    write_file(go, "");
    int status = 0;
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // As the first copy's start left them.
    EXPECT_EQ(read_file(log_file()), "first copy\nfirst copy, later\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "bmk.1.log"));
    EXPECT_EQ(read_file(folder / "bmk.2.log"), "older run\n");

    // Held by any process, not only a copy of the program: the lock is what counts.
    const int holder = ::open(log_file().c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    EXPECT_EXIT(
        {
            open_log(data_folder, false);
            drain_log_pipes();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), testing::HasSubstr(held));
    ::close(holder);
    EXPECT_EQ(read_file(log_file()), "first copy\nfirst copy, later\n");

    // Once nobody holds it, the next start rotates it.
    EXPECT_EXIT(
        {
            ::close(STDERR_FILENO);
            open_log(data_folder, false);
            std::fprintf(stderr, "third copy\n");
            drain_log_pipes();
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(log_file()), "third copy\n");
    EXPECT_EQ(read_file(folder / "bmk.1.log"), "first copy\nfirst copy, later\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "bmk.2.log"));
}

// Two starts at once take turns: a start that finds the logs folder locked by another one
// waits, and rotates and takes the log as soon as the lock is free; a lock that is never
// given up is waited for about two seconds, then the start goes on without it. The child's
// exit status is the tenths of a second its open took.
TEST_F(LogFileTest, AStartWaitsForTheOtherStartsFolderLock) {
    const auto folder = data_folder / "logs";
    std::filesystem::create_directories(folder);
    const auto ready = data_folder / "ready";
    const auto open_in_tenths = [&] {
        ::close(STDERR_FILENO);
        const auto start = std::chrono::steady_clock::now();
        open_log(data_folder, false);
        const auto took = std::chrono::steady_clock::now() - start;
        std::_Exit(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count() / 100));
    };

    // Given up after 500 ms; until then the log is where it was (the holder checks), and the
    // start goes on well before its two seconds are up, with room for a busy machine.
    write_file(log_file(), "older run\n");
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::alarm(20);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) std::_Exit(2);
        write_file(ready, "");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (read_file(log_file()) != "older run\n") std::_Exit(3);
        std::_Exit(0);  // the lock goes with the process
    }
    for (int i = 0; i < 2000 && !std::filesystem::exists(ready); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(std::filesystem::exists(ready));
    EXPECT_EXIT(open_in_tenths(),
                [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) <= 15; },
                "");
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(folder / "bmk.1.log"), "older run\n");
    EXPECT_EQ(read_file(log_file()), "");

    // Never given up: about two seconds, then the log is rotated all the same.
    write_file(log_file(), "second run\n");
    const int holder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EXIT(open_in_tenths(),
                [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) >= 19 && WEXITSTATUS(status) <= 40; },
                "");
    ::close(holder);
    EXPECT_EQ(read_file(folder / "bmk.1.log"), "second run\n");
    EXPECT_EQ(read_file(folder / "bmk.2.log"), "older run\n");
}

TEST_F(LogFileTest, ErrorBoxLogsTheTextAndTheTrace) {
    set_startup_options({.frame_limit = 1});  // unattended: no message box
    ShellServices services;
    services.dump_trace_ring = [](std::FILE* out) { std::fprintf(out, "[bmk]   trace: entered foo\n"); };
    set_shell_services(services);
    testing::internal::CaptureStderr();
    show_error_box("Something broke");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] Something broke\n[bmk]   trace: entered foo\n");
}

TEST_F(LogFileTest, LogFolderPath) {
    EXPECT_EXIT(
        {
            open_log(data_folder, false);
            std::fprintf(stderr, "%s\n", log_folder_path().c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0), (data_folder / "logs").string());
}

}  // namespace
}  // namespace bmk
