// The data limit once the graphics device is known: checked only where the device keeps its
// memory in the process's own (the software driver); a soft limit below the figure is raised
// to the hard one, and a hard limit below it is refused with its line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/start_limits.h"

namespace {

constexpr rlim_t kGiB = rlim_t{1} << 30;

// Runs `body` in a child under the data limit {soft, hard} with LP_NUM_THREADS set to
// `threads`; its exit status (0 when every check in it held).
int in_child(rlim_t soft, rlim_t hard, const char* threads, bool (*body)()) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("LP_NUM_THREADS", threads, 1);
        const rlimit limit{soft, hard};
        if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

rlimit data_limit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_DATA, &limit);
    return limit;
}

TEST(DataLimit, IsCheckedOnlyOnADeviceThatKeepsItsMemoryInTheProcess) {
    // 1 GiB is below the figure of any processor count: the console RAM's writable 512 MiB and
    // the driver's memory besides.
    EXPECT_EQ(in_child(kGiB, kGiB, "0",
                       [] {
                           return bmk::check_data_limit(false).empty() &&
                                  bmk::check_data_limit(true).rfind(
                                      "The data limit (ulimit -d) is 1048576 KiB; this program needs at least ", 0) == 0 &&
                                  data_limit().rlim_cur == kGiB;
                       }),
              0);
    // A soft limit below the figure is raised to the hard one; a hard one above the figure
    // is the limit then.
    EXPECT_EQ(in_child(kGiB, RLIM_INFINITY, "0",
                       [] { return bmk::check_data_limit(true).empty() && data_limit().rlim_cur == RLIM_INFINITY; }),
              0);
    EXPECT_EQ(in_child(kGiB, 64 * kGiB, "0",
                       [] { return bmk::check_data_limit(true).empty() && data_limit().rlim_cur == 64 * kGiB; }),
              0);
}

}  // namespace
