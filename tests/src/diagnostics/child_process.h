/*
 * Lets a test crash on purpose and look at what is left. The child's wait status and error text
 * come back from run_child, while crash_reports finds the files left in the logs folder and
 * count_of counts a phrase in such text.
 */
#pragma once
// Runs a test body in a forked child whose standard error goes to a file, and waits
// for it: crash handlers end the process they run in.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>

#include "testkit/temp_dir.h"

namespace diagtest {

struct ChildResult {
    int status = 0;
    std::string stderr_text;
    // The signal number means something only when a signal ended the child, so that is asked
    // first.
    bool signalled(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline ChildResult run_child(const std::filesystem::path& dir, const std::function<void()>& body) {
    const std::filesystem::path err = dir / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        // A crash made on purpose should leave no core file.
        rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, STDERR_FILENO);
        body();
        // Without this the child would return into the test runner and go on as a second copy of
        // it.
        _exit(0);
    }
    ChildResult result;
    waitpid(pid, &result.status, 0);
    result.stderr_text = read_file(err);
    return result;
}

using TempFolder = testkit::TempDir;

inline std::vector<std::filesystem::path> crash_reports(const std::filesystem::path& data_folder) {
    std::vector<std::filesystem::path> found;
    // With the error code, a missing logs folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(data_folder / "logs", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("crash-", 0) == 0) found.push_back(entry.path());
    }
    return found;
}

inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Moving on by one character counts overlaps too: "aa" is found twice in "aaa".
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

}  // namespace diagtest
