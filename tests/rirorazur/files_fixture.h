#pragma once

#include <utility>
// A scratch data folder per test, and small file helpers for the runtime-files tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dedara/paths.h"
#include "testkit/temp_dir.h"

namespace filestest {

namespace fs = std::filesystem;

using TempDir = testkit::TempDir;

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Runs `body` in a forked child and waits for it: the wait status.
template <typename F>
int wait_status_of_child(F&& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The signal that ended the child running `body` (0 when it exited normally).
template <typename F>
int run_in_child(F&& body) {
    const int status = wait_status_of_child(std::forward<F>(body));
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The exit status of the child running `body`, or -1 when a signal ended it.
template <typename F>
int exit_status_of_child(F&& body) {
    const int status = wait_status_of_child(std::forward<F>(body));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a child: every write that would make a file larger than `bytes` fails (EFBIG), as
// on a full disk.
inline void on_a_full_disk(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A test with its own data folder.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override { dedara::set_data_folder_path(dir_.path()); }
    void TearDown() override { dedara::set_data_folder_path({}); }
    TempDir dir_;
};

}  // namespace filestest
