// The termination signals' handler closes the boxes that are up: the child processes that a
// thread that waits on one started for it, whether before the signal or after it, with the
// group of one that leads its own; the thread's children from before are left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override {
        prctl(PR_SET_CHILD_SUBREAPER, 0);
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
    // A box that leads a process group of its own, with a helper it forked in that group
    // (`helper`, which the test process, a subreaper, collects once the box has gone).
    static pid_t start_group_box(pid_t& helper) {
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const pid_t inner = fork();
            if (inner == 0) {
                for (;;) pause();
            }
            (void)!write(ready[1], &inner, sizeof inner);
            for (;;) pause();
        }
        setpgid(pid, pid);
        close(ready[1]);
        helper = -1;
        if (read(ready[0], &helper, sizeof helper) != sizeof helper) helper = -1;
        close(ready[0]);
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
        bool earlier;       // the thread had a child before it listed itself
        bool own_group;     // the box's process leads a group of its own, with a helper in it
        int ended_by;       // 0: it runs on
    } cases[] = {
        {"SIGTERM with a box up", SIGTERM, true, false, false, false, SIGKILL},
        {"SIGHUP with a box up", SIGHUP, true, false, false, false, SIGKILL},
        {"SIGINT before the box's process starts", SIGINT, true, true, false, false, SIGKILL},
        {"a child of a thread with no box", SIGTERM, false, false, false, false, 0},
        {"a child from before the box, then the box", SIGTERM, true, false, true, false, SIGKILL},
        {"a child from before the box, signal before the box's process", SIGTERM, true, true, true, false, SIGKILL},
        {"a box with its own group and a helper in it", SIGTERM, true, false, false, true, SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_termination_for_tests();
        int ended_by = -2;
        int helper_ended_by = -2;
        int earlier_ended_by = -2;
        bool came = false;
        std::thread waiter([&] {
            const pid_t earlier = c.earlier ? start_box() : -1;
            std::optional<BoxClosedByTermination> box;
            if (c.box) box.emplace();
            if (c.signal_first) raise(c.signal);
            pid_t helper = -1;
            const pid_t child = c.own_group ? start_group_box(helper) : start_box();
            if (!c.signal_first) raise(c.signal);
            ended_by = end_of(child, c.ended_by != 0 ? 5000 : 200);
            if (helper > 0) helper_ended_by = end_of(helper, 5000);
            if (earlier > 0) earlier_ended_by = end_of(earlier, 200);
            came = termination_signal_came();
        });
        waiter.join();
        EXPECT_EQ(ended_by, c.ended_by);
        if (c.own_group) {
            EXPECT_EQ(helper_ended_by, SIGKILL);
        }
        if (c.earlier) {
            EXPECT_EQ(earlier_ended_by, 0) << "a process from before the box was ended";
        }
        EXPECT_TRUE(came);
        EXPECT_EQ(take_termination_signal(), c.signal);
    }
}

// A box with no process of its own (drawn in this process) is ended through its owner's
// ender, from the handler, with the signal; a box whose process is up is closed instead and
// the thread goes on. Each in a child process, which the ender ends with 40 + the signal.
TEST_F(TerminationTest, ABoxWithNoProcessOfItsOwnIsEndedThroughItsOwner) {
    const auto ender = [](int signal) { std::_Exit(40 + signal); };
    const auto box_in_this_process = [&](int signal) {
        BoxClosedByTermination box(ender);
        raise(signal);
        std::_Exit(1);
    };
    EXPECT_EXIT(box_in_this_process(SIGTERM), testing::ExitedWithCode(40 + SIGTERM), "");
    EXPECT_EXIT(box_in_this_process(SIGHUP), testing::ExitedWithCode(40 + SIGHUP), "");
    const auto box_with_a_process = [&] {
        BoxClosedByTermination box(ender);
        const pid_t child = start_box();
        raise(SIGTERM);
        std::_Exit(end_of(child, 5000) == SIGKILL && take_termination_signal() == SIGTERM ? 0 : 1);
    };
    EXPECT_EXIT(box_with_a_process(), testing::ExitedWithCode(0), "");
    // A child from before the box is not the box's: it still runs when the ender is called
    // (which then ends it, as it would hold the death test's output open).
    static pid_t earlier = -1;
    const auto box_beside_an_earlier_child = [&] {
        earlier = start_box();
        BoxClosedByTermination box([](int signal) {
            siginfo_t info{};
            waitid(P_PID, static_cast<id_t>(earlier), &info, WEXITED | WNOHANG | WNOWAIT);
            const bool running = info.si_pid == 0;
            kill(earlier, SIGKILL);
            std::_Exit(running ? 40 + signal : 2);
        });
        raise(SIGINT);
        kill(earlier, SIGKILL);
        std::_Exit(3);
    };
    EXPECT_EXIT(box_beside_an_earlier_child(), testing::ExitedWithCode(40 + SIGINT), "");
}

// A box that would come up after a termination signal is not shown.
TEST_F(TerminationTest, AMessageBoxAfterASignalIsNotShown) {
    raise(SIGTERM);
    EXPECT_TRUE(show_message_box(0x10, "title", "text", nullptr));
}

}  // namespace
}  // namespace bmk
