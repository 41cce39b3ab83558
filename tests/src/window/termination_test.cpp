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
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "common/startup_options.h"
#include "diagnostics/crash_handler.h"
#include "log/log_file.h"
#include "platform/crash.h"
#include "testkit/sanitizer.h"
#include "testkit/temp_dir.h"
#include "window/exit_with_message.h"
#include "window/window.h"

extern std::atomic<int> g_box_signal;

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

    // A child that waits until it is killed, as a box does until it is closed. A quiet one
    // holds none of this process's descriptors (a death test's output is read to its end).
    static pid_t start_box(bool quiet = false) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (quiet) closefrom(0);
            for (;;) pause();
        }
        return pid;
    }
    // A box with a helper it forked (`helper`, which the test process, a subreaper, collects
    // once the box has gone): in a process group the box leads, or in this process's group,
    // as a dialog program that is a wrapper leaves the real one (SDL starts its zenity so).
    static pid_t start_box_with_helper(bool own_group, pid_t& helper) {
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            if (own_group) setpgid(0, 0);
            const pid_t inner = fork();
            if (inner == 0) {
                for (;;) pause();
            }
            (void)!write(ready[1], &inner, sizeof inner);
            for (;;) pause();
        }
        if (own_group) setpgid(pid, pid);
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
    enum class Helper { None, OwnGroup, SameGroup };
    const struct {
        const char* what;
        int signal;
        bool box;           // the thread waits on a box
        bool signal_first;  // the signal comes before the box's process starts
        int earlier;        // children the thread had before it listed itself
        Helper helper;      // a process the box's process forked
        int ended_by;       // 0: it runs on
    } cases[] = {
        {"SIGTERM with a box up", SIGTERM, true, false, 0, Helper::None, SIGKILL},
        {"SIGHUP with a box up", SIGHUP, true, false, 0, Helper::None, SIGKILL},
        {"SIGINT before the box's process starts", SIGINT, true, true, 0, Helper::None, SIGKILL},
        {"a child of a thread with no box", SIGTERM, false, false, 0, Helper::None, 0},
        {"a child from before the box, then the box", SIGTERM, true, false, 1, Helper::None, SIGKILL},
        {"a child from before the box, signal before the box's process", SIGTERM, true, true, 1, Helper::None,
         SIGKILL},
        {"a box with its own group and a helper in it", SIGTERM, true, false, 0, Helper::OwnGroup, SIGKILL},
        {"a box whose helper is in this process's group", SIGTERM, true, false, 0, Helper::SameGroup, SIGKILL},
        {"a box whose helper is in this process's group, SIGHUP", SIGHUP, true, false, 0, Helper::SameGroup,
         SIGKILL},
        {"128 children from before, then the box", SIGTERM, true, false, 128, Helper::None, SIGKILL},
        {"129 children from before, then the box", SIGTERM, true, false, 129, Helper::None, SIGKILL},
        {"300 children from before, signal before the box's process", SIGHUP, true, true, 300, Helper::None,
         SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_termination_for_tests();
        int ended_by = -2;
        int helper_ended_by = -2;
        int earlier_running = 0;
        bool came = false;
        std::thread waiter([&] {
            std::vector<pid_t> earlier;
            for (int i = 0; i < c.earlier; ++i) earlier.push_back(start_box());
            std::optional<BoxClosedByTermination> box;
            if (c.box) box.emplace();
            if (c.signal_first) raise(c.signal);
            pid_t helper = -1;
            const pid_t child =
                c.helper == Helper::None ? start_box() : start_box_with_helper(c.helper == Helper::OwnGroup, helper);
            if (!c.signal_first) raise(c.signal);
            ended_by = end_of(child, c.ended_by != 0 ? 5000 : 200);
            if (helper > 0) helper_ended_by = end_of(helper, 5000);
            // Each from before still runs (end_of waits for none of them: they run on).
            for (const pid_t pid : earlier) {
                siginfo_t info{};
                waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
                earlier_running += info.si_pid == 0 ? 1 : 0;
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            came = termination_signal_came();
        });
        waiter.join();
        EXPECT_EQ(ended_by, c.ended_by);
        if (c.helper != Helper::None) {
            EXPECT_EQ(helper_ended_by, SIGKILL) << "the box's helper runs on";
        }
        EXPECT_EQ(earlier_running, c.earlier) << "a process from before the box was ended";
        EXPECT_TRUE(came);
        EXPECT_EQ(take_termination_signal(), c.signal);
    }
}

// Signals that come together are taken in the order they came, each once.
TEST_F(TerminationTest, SignalsAreTakenInTheOrderTheyCame) {
    const std::vector<std::vector<int>> orders = {
        {SIGTERM, SIGHUP}, {SIGHUP, SIGTERM}, {SIGINT, SIGTERM, SIGHUP}, {SIGTERM, SIGHUP, SIGTERM, SIGINT, SIGHUP}};
    for (const std::vector<int>& order : orders) {
        reset_termination_for_tests();
        for (const int signal : order) raise(signal);
        std::vector<int> taken;
        while (const int signal = take_termination_signal()) taken.push_back(signal);
        EXPECT_EQ(taken, order);
    }
}

// A box with no process of its own (drawn in this process) ends the run by its ending, from
// the handler, with the signal's line: an exit status, or a crash's signal; a box whose
// process is up is closed instead and the thread goes on. Each in a child process.
TEST_F(TerminationTest, ABoxWithNoProcessOfItsOwnEndsTheRunByItsEnding) {
    const auto box_in_this_process = [&](int signal, BoxEnding ending) {
        BoxClosedByTermination box(ending);
        raise(signal);
        std::_Exit(1);
    };
    EXPECT_EXIT(box_in_this_process(SIGTERM, BoxEnding::exit_status(40)), testing::ExitedWithCode(40),
                "^\\[bmk\\] SIGTERM received, quitting\n$");
    EXPECT_EXIT(box_in_this_process(SIGHUP, BoxEnding::exit_status(41)), testing::ExitedWithCode(41),
                "^\\[bmk\\] SIGHUP received, quitting\n$");
    EXPECT_EXIT(box_in_this_process(SIGTERM, BoxEnding::crash_signal(SIGSEGV)), testing::KilledBySignal(SIGSEGV),
                "^\\[bmk\\] SIGTERM received, quitting\n$");
    EXPECT_EXIT(box_in_this_process(SIGHUP, BoxEnding::crash_signal(SIGABRT)), testing::KilledBySignal(SIGABRT),
                "^\\[bmk\\] SIGHUP received, quitting\n$");
    const auto box_with_a_process = [&] {
        BoxClosedByTermination box(BoxEnding::exit_status(40));
        const pid_t child = start_box();
        raise(SIGTERM);
        std::_Exit(end_of(child, 5000) == SIGKILL && take_termination_signal() == SIGTERM ? 0 : 1);
    };
    EXPECT_EXIT(box_with_a_process(), testing::ExitedWithCode(0), "");
    // A child from before the box is not the box's: the run ends and it runs on.
    static pid_t earlier = -1;
    int written[2];
    ASSERT_EQ(pipe(written), 0);
    const auto box_beside_an_earlier_child = [&] {
        earlier = start_box(true);
        (void)!write(written[1], &earlier, sizeof earlier);
        BoxClosedByTermination box(BoxEnding::exit_status(42));
        raise(SIGINT);
        std::_Exit(3);
    };
    EXPECT_EXIT(box_beside_an_earlier_child(), testing::ExitedWithCode(42), "SIGINT received");
    close(written[1]);
    pid_t pid = -1;
    ASSERT_EQ(read(written[0], &pid, sizeof pid), static_cast<ssize_t>(sizeof pid));
    close(written[0]);
    EXPECT_EQ(kill(pid, 0), 0) << "the child from before the box was ended";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Every box of the program, drawn in this process (which no signal closes), ends the run on
// a signal with the end it has once its box is closed: the start's box and the runtime's
// error box (the renderer's start-up) with the failed start's 1, a crash's box by the
// crash's signal, the box of memory the system refused with its 1. The runtime's box and the
// crash's passed no ending: the run went on until SIGKILL, or ended a crash as a quit.
TEST_F(TerminationTest, EveryBoxDrawnInThisProcessEndsTheRunOnASignalByItsEnding) {
    testkit::TempDir data;
    const auto in_box = [&](int signal, const std::function<void()>& show) {
        set_startup_options({});  // an interactive run
        ::setenv("DISPLAY", ":0", 1);
        diagnostics::install_crash_handler(data.path());
        diagnostics::set_crash_message_box(nullptr);
        g_box_signal = signal;
        alarm(20);  // a box that held its run
        show();
        std::_Exit(7);
    };
    const std::function<void()> start = [] { exit_with_message("start-up failed: a test"); };
    const std::function<void()> runtime = [] { show_error_box("An error has been encountered on startup: a test"); };
    const std::function<void()> crash = [] {
        volatile int* volatile target = nullptr;
        *target = 0;
    };
    const std::function<void()> refused_memory = [] {
        platform::FaultInfo fault;
        fault.signal = SIGABRT;
        fault.uncaught_exception = true;
        fault.out_of_memory = true;
        diagnostics::crash_filter(fault);
    };
    for (const int signal : {SIGTERM, SIGHUP}) {
        const std::string said = std::string("\\[bmk\\] ") + termination_signal_name(signal) + " received, quitting\n$";
        SCOPED_TRACE(termination_signal_name(signal));
        EXPECT_EXIT(in_box(signal, start), testing::ExitedWithCode(1), said);
        EXPECT_EXIT(in_box(signal, runtime), testing::ExitedWithCode(1), said);
        // A sanitizer takes the signal of a crash made on purpose for its own report.
        if (!testkit::kSanitizerBuild) {
            EXPECT_EXIT(in_box(signal, crash), testing::KilledBySignal(SIGSEGV), said);
        }
        EXPECT_EXIT(in_box(signal, refused_memory), testing::ExitedWithCode(1), said);
    }
}

// A box that would come up after a termination signal is not shown.
TEST_F(TerminationTest, AMessageBoxAfterASignalIsNotShown) {
    raise(SIGTERM);
    EXPECT_TRUE(show_message_box(0x10, "title", "text", nullptr, BoxEnding::exit_status(1)));
}

}  // namespace
}  // namespace bmk
