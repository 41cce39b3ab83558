// The termination signals' handler closes the boxes that are up: the child processes of a
// thread that waits on one, whether they started before the signal or after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "window/window.h"

namespace bmk {
namespace {

class TerminationTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
        install_termination_signals();
        reset_termination_for_tests();
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
        reset_termination_for_tests();
    }

    // A child that waits until it is killed, as a box does until it is closed.
    static pid_t start_box() {
        const pid_t pid = fork();
        if (pid == 0) {
            for (;;) pause();
        }
        return pid;
    }
    // How the child ended within `ms`: the signal that killed it, 0 when it still runs (it
    // is then killed here). The handler has sent its kill by the time raise returns.
    static int end_of(pid_t pid, int ms) {
        int status = 0;
        for (int i = 0; i < ms / 10; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return 0;
    }

    static constexpr int kSignals[3] = {SIGHUP, SIGINT, SIGTERM};
    struct sigaction saved_[3] = {};
};

TEST_F(TerminationTest, ASignalClosesTheBoxesOfTheThreadsThatWaitOnThem) {
    const struct {
        const char* what;
        int signal;
        bool box;           // the thread waits on a box
        bool signal_first;  // the signal comes before the box's process starts
        int ended_by;       // 0: it runs on
    } cases[] = {
        {"SIGTERM with a box up", SIGTERM, true, false, SIGKILL},
        {"SIGHUP with a box up", SIGHUP, true, false, SIGKILL},
        {"SIGINT before the box's process starts", SIGINT, true, true, SIGKILL},
        {"a child of a thread with no box", SIGTERM, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_termination_for_tests();
        int ended_by = -2;
        bool came = false;
        std::thread waiter([&] {
            std::optional<BoxClosedByTermination> box;
            if (c.box) box.emplace();
            if (c.signal_first) raise(c.signal);
            const pid_t child = start_box();
            if (!c.signal_first) raise(c.signal);
            ended_by = end_of(child, c.ended_by != 0 ? 5000 : 200);
            came = termination_signal_came();
        });
        waiter.join();
        EXPECT_EQ(ended_by, c.ended_by);
        EXPECT_TRUE(came);
        EXPECT_EQ(take_termination_signal(), c.signal);
    }
}

// A box that would come up after a termination signal is not shown.
TEST_F(TerminationTest, AMessageBoxAfterASignalIsNotShown) {
    raise(SIGTERM);
    EXPECT_TRUE(show_message_box(0x10, "title", "text", nullptr));
}

}  // namespace
}  // namespace bmk
