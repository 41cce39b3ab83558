// The data limit at the start: a soft limit below the figure is raised to the hard one. Once
// the graphics device is known: checked only where the device keeps its memory in the
// process's own (the software driver); a soft limit below the figure is raised to the hard
// one, and a hard limit below it is refused with its line. And the stack of the threads made
// after the start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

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

// Before the device is known, a soft limit below the figure (any processor count's is above
// 1 GiB) is raised as far as the hard one allows; one above it, and a hard one, stay.
TEST(DataLimit, ASoftLimitBelowTheFigureIsRaisedAtTheStart) {
    constexpr rlim_t kKiB = 1024;
    const struct {
        rlim_t soft, hard, after;
    } rows[] = {
        {300000 * kKiB, RLIM_INFINITY, RLIM_INFINITY},
        {600000 * kKiB, 64 * kGiB, 64 * kGiB},
        {300000 * kKiB, 600000 * kKiB, 600000 * kKiB},
        {300000 * kKiB, 300000 * kKiB, 300000 * kKiB},
        {64 * kGiB, RLIM_INFINITY, 64 * kGiB},
        {RLIM_INFINITY, RLIM_INFINITY, RLIM_INFINITY},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.soft / kKiB) + " KiB soft, " + std::to_string(row.hard / kKiB) + " KiB hard");
        static rlim_t after;
        after = row.after;
        EXPECT_EQ(in_child(row.soft, row.hard, "0",
                           [] {
                               bmk::raise_data_limit();
                               const rlimit now = data_limit();
                               return now.rlim_cur == after && now.rlim_max >= after;
                           }),
                  0);
    }
}

// Threads made without a stack size of their own (std::thread, the driver's, SDL's) get
// one of 8 MiB after the start, whatever the stack limit was when the process began (the
// size such threads take from it is fixed then; a start under `ulimit -s 64` gave 64 KiB).
TEST(StackLimit, ThreadsMadeAfterTheStartGetAStackOfTheirOwn) {
    const rlimit data = data_limit();
    EXPECT_EQ(in_child(data.rlim_cur, data.rlim_max, "0",
                       [] {
                           pthread_attr_t small;
                           if (pthread_attr_init(&small) != 0 || pthread_attr_setstacksize(&small, 64 << 10) != 0 ||
                               pthread_setattr_default_np(&small) != 0) {
                               return false;
                           }
                           pthread_attr_destroy(&small);
                           bmk::prepare_main_thread();
                           std::size_t size = 0;
                           std::thread([&size] {
                               pthread_attr_t attr;
                               if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
                               pthread_attr_getstacksize(&attr, &size);
                               pthread_attr_destroy(&attr);
                           }).join();
                           return size >= (std::size_t{8} << 20);
                       }),
              0);
}

}  // namespace
