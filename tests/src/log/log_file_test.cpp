#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../window/shell_test_support.h"
#include "app/shell_services.h"
#include "app/startup_options.h"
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
