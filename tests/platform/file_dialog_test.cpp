// The file dialogs run as a child program: finding it, the arguments it gets and how its exit
// and output become the result.
#include "platform/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Sets PATH for a scope and puts the old value back.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        ::setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() {
        if (old_) {
            ::setenv("PATH", old_->c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }

private:
    std::optional<std::string> old_;
};

// A stand-in for the dialog program: a shell script that records its arguments, one a line.
class PlatformFileDialogTest : public testing::Test {
protected:
    void TearDown() override {
        platform::FileDialog::set_program_for_tests("zenity");
        platform::FileDialog::set_parent_window(0);
    }

    fs::path write_script(const fs::path& path, const std::string& body, mode_t mode = 0755) {
        std::ofstream out(path);
        out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir_ / "args").string()
            << "'\n"
            << body << "\n";
        out.close();
        ::chmod(path.c_str(), mode);
        return path;
    }

    std::vector<std::string> arguments() {
        std::ifstream in(dir_ / "args");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    testkit::TempDir dir_;
};

// A bare program name is looked up along PATH: empty entries and folders where the name is
// there but not executable are passed over, the first executable one is run.
TEST_F(PlatformFileDialogTest, ABareNameIsTheFirstExecutableOnThePath) {
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    fs::create_directories(dir_ / "c");
    write_script(dir_ / "a" / "picker", "echo /from/a", 0644);
    write_script(dir_ / "b" / "picker", "echo /from/b");
    write_script(dir_ / "c" / "picker", "echo /from/c");
    ScopedPath path(":" + (dir_ / "a").string() + "::" + (dir_ / "b").string() + ":" + (dir_ / "c").string());
    platform::FileDialog::set_program_for_tests("picker");

    platform::FileDialog dialog;
    ASSERT_TRUE(dialog.init()) << dialog.last_error();
    std::string chosen;
    EXPECT_EQ(dialog.open_single("ROM images", "z64,n64", chosen), platform::DialogResult::Okay);
    EXPECT_EQ(chosen, "/from/b");
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--title=Choose the ROM",
                                                     "--file-filter=ROM images | *.z64 *.n64"}));

    platform::FileDialog::set_program_for_tests("no-such-picker");
    platform::FileDialog missing;
    EXPECT_FALSE(missing.init());
    EXPECT_EQ(missing.last_error(), "no-such-picker was not found");
}

// Each kind's arguments in order; an empty title adds none; trailing line ends are cut from
// the answer; exit 1 or no output is a cancel, another status or a signal an error.
TEST_F(PlatformFileDialogTest, ArgumentsAndResultsOfEachKind) {
    platform::FileDialog::set_program_for_tests(
        write_script(dir_ / "dialog", "printf '/chosen/one two\\r\\n\\n'").string());
    platform::FileDialog dialog;
    ASSERT_TRUE(dialog.init());
    const std::vector<platform::DialogFilter> filters = {{"Saves", "sav"}, {"All", "a,bb,ccc"}};

    std::string chosen;
    EXPECT_EQ(dialog.run(platform::DialogKind::Save, filters, "", chosen), platform::DialogResult::Okay);
    EXPECT_EQ(chosen, "/chosen/one two");
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                                     "--file-filter=Saves | *.sav",
                                                     "--file-filter=All | *.a *.bb *.ccc"}));
    EXPECT_EQ(dialog.run(platform::DialogKind::Folder, filters, "Pick", chosen), platform::DialogResult::Okay);
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--directory", "--title=Pick"}));
    EXPECT_EQ(dialog.run(platform::DialogKind::Open, {}, "", chosen), platform::DialogResult::Okay);
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection"}));
    // Over the program's window, once it is known, as its transient; each kind the same.
    platform::FileDialog::set_parent_window(0x1a00007);
    EXPECT_EQ(dialog.run(platform::DialogKind::Open, filters, "T", chosen), platform::DialogResult::Okay);
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--title=T", "--file-filter=Saves | *.sav",
                                                     "--file-filter=All | *.a *.bb *.ccc", "--attach=27262983"}));
    EXPECT_EQ(dialog.run(platform::DialogKind::Folder, {}, "", chosen), platform::DialogResult::Okay);
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--directory", "--attach=27262983"}));
    platform::FileDialog::set_parent_window(0);
    EXPECT_EQ(dialog.run(platform::DialogKind::Save, {}, "", chosen), platform::DialogResult::Okay);
    EXPECT_EQ(arguments(), (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite"}));

    const struct {
        const char* body;
        platform::DialogResult result;
        const char* error;
    } rows[] = {
        {"exit 1", platform::DialogResult::Cancel, ""},
        {"exit 0", platform::DialogResult::Cancel, ""},
        {"printf '\\n\\r\\n'", platform::DialogResult::Cancel, ""},
        {"echo /x; exit 2", platform::DialogResult::Error, "the dialog failed with status 2"},
        {"kill -9 $$", platform::DialogResult::Error, "the dialog ended abnormally"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        platform::FileDialog::set_program_for_tests(
            write_script(dir_ / ("dialog" + std::to_string(n++)), row.body).string());
        platform::FileDialog each;
        ASSERT_TRUE(each.init());
        std::string out = "kept";
        EXPECT_EQ(each.run(platform::DialogKind::Open, filters, "T", out), row.result);
        EXPECT_EQ(out, "kept");
        EXPECT_EQ(each.last_error(), row.error);
    }
}

// A path with a slash is taken as it is, when it may be run; with no PATH a bare name is
// found nowhere. A program gone when the dialog starts, and a pipe the system refuses, are
// errors that leave the answer alone. An answer longer than one read arrives whole.
TEST_F(PlatformFileDialogTest, ProgramsThatCannotRunAndLongAnswers) {
    const fs::path plain = write_script(dir_ / "plain", "echo /x", 0644);
    platform::FileDialog::set_program_for_tests(plain.string());
    platform::FileDialog not_runnable;
    EXPECT_FALSE(not_runnable.init());
    EXPECT_EQ(not_runnable.last_error(), plain.string() + " was not found");
    {
        write_script(dir_ / "picker", "echo /x");
        ScopedPath path(dir_.path().string());
        ::unsetenv("PATH");
        platform::FileDialog::set_program_for_tests("picker");
        platform::FileDialog no_path;
        EXPECT_FALSE(no_path.init());
        EXPECT_EQ(no_path.last_error(), "picker was not found");
    }

    // Each run closes what it opened.
    auto open_descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = open_descriptors();
    const std::string long_path = "/" + std::string(9000, 'p');
    const fs::path script = write_script(dir_ / "long", "printf '%s\\n' '" + long_path + "'");
    platform::FileDialog::set_program_for_tests(script.string());
    platform::FileDialog dialog;
    ASSERT_TRUE(dialog.init());
    std::string chosen;
    EXPECT_EQ(dialog.run(platform::DialogKind::Open, {}, "", chosen), platform::DialogResult::Okay);
    EXPECT_EQ(chosen, long_path);
    EXPECT_EQ(open_descriptors(), before);
    // An answer of one byte, in one read of one byte.
    platform::FileDialog::set_program_for_tests(write_script(dir_ / "short", "printf /").string());
    platform::FileDialog one;
    ASSERT_TRUE(one.init());
    EXPECT_EQ(one.run(platform::DialogKind::Open, {}, "", chosen), platform::DialogResult::Okay);
    EXPECT_EQ(chosen, "/");

    // The end of the answer ends the read whatever errno holds from before (in a child, which
    // an alarm ends should the read go on for ever).
    auto run_after_an_interruption = [&] {
        ::alarm(10);
        errno = EINTR;
        std::string out;
        const bool read = one.run(platform::DialogKind::Open, {}, "", out) == platform::DialogResult::Okay && out == "/";
        std::_Exit(read ? 0 : 1);
    };
    EXPECT_EXIT(run_after_an_interruption(), testing::ExitedWithCode(0), "");

    // Signals that interrupt the read while the dialog is open do not end it: the answer that
    // comes after them arrives (in a child, whose timer signals it every 20 ms, without
    // restarting the calls it interrupts).
    platform::FileDialog::set_program_for_tests(write_script(dir_ / "slow", "sleep 0.3; printf /late").string());
    platform::FileDialog slow;
    ASSERT_TRUE(slow.init());
    auto run_while_signalled = [&] {
        struct sigaction sa = {};
        sa.sa_handler = [](int) {};
        sigemptyset(&sa.sa_mask);
        ::sigaction(SIGALRM, &sa, nullptr);
        const struct itimerval every = {{0, 20000}, {0, 20000}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
        std::string out;
        const bool read = slow.run(platform::DialogKind::Open, {}, "", out) == platform::DialogResult::Okay &&
                          out == "/late";
        std::_Exit(read ? 0 : 1);
    };
    EXPECT_EXIT(run_while_signalled(), testing::ExitedWithCode(0), "");

    // A process that ignores its children's ends has no status to wait for: the answer
    // counts as the dialog's (in a child, which an alarm ends should the wait go on for ever).
    auto run_with_children_ignored = [&] {
        ::signal(SIGCHLD, SIG_IGN);
        ::alarm(10);
        std::string out;
        const bool read = one.run(platform::DialogKind::Open, {}, "", out) == platform::DialogResult::Okay && out == "/";
        std::_Exit(read ? 0 : 1);
    };
    EXPECT_EXIT(run_with_children_ignored(), testing::ExitedWithCode(0), "");

    // A close asked for while the program was starting ends it once it has started: the
    // dialog answers Cancel, not what the program would have said after its sleep (in a
    // child, which an alarm ends should the program be waited for); a check that answers no
    // leaves the program to give its answer.
    platform::FileDialog::set_program_for_tests(write_script(dir_ / "sleepy", "sleep 20; printf /late").string());
    platform::FileDialog sleepy;
    ASSERT_TRUE(sleepy.init());
    auto run_closed_once_started = [&] {
        ::alarm(10);
        sleepy.close_when([] { return true; });
        std::string out = "kept";
        const bool closed = sleepy.run(platform::DialogKind::Open, {}, "", out) == platform::DialogResult::Cancel &&
                            out == "kept";
        std::_Exit(closed ? 0 : 1);
    };
    EXPECT_EXIT(run_closed_once_started(), testing::ExitedWithCode(0), "");
    // A close asked for while the dialog is up ends it although its program forked a child
    // that holds the pipe: the program's whole group goes, and the pipe is not waited on
    // after the close, not even for a child that left the group. The dialog answers Cancel
    // at once, not when the children's sleep ends (in a child that reaps the orphans and
    // that an alarm ends should the read go on).
    for (const bool leaves_group : {false, true}) {
        SCOPED_TRACE(leaves_group ? "a child that left the group" : "a child in the group");
        const fs::path held = dir_ / "held";
        const fs::path ready = dir_ / "ready";
        fs::remove(held);
        fs::remove(ready);
        const std::string body = std::string(leaves_group ? "setsid " : "") + "sleep 20 &\necho $! > '" +
                                 held.string() + "'\ntouch '" + ready.string() + "'\nwait\nprintf /late";
        platform::FileDialog::set_program_for_tests(write_script(dir_ / "forking", body).string());
        platform::FileDialog forking;
        ASSERT_TRUE(forking.init());
        auto run_closed_while_up = [&] {
            ::prctl(PR_SET_CHILD_SUBREAPER, 1);
            ::alarm(10);
            static std::atomic<bool> close{false};
            forking.close_when([] { return close.load(); });
            std::thread closer([&] {
                while (!fs::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                close.store(true);
            });
            std::string out = "kept";
            const bool closed =
                forking.run(platform::DialogKind::Open, {}, "", out) == platform::DialogResult::Cancel && out == "kept";
            closer.join();
            pid_t child = 0;
            std::ifstream(held) >> child;
            int status = 0;
            if (leaves_group) {
                // It runs on until it is ended here.
                const bool running = child > 0 && ::waitpid(child, &status, WNOHANG) == 0;
                ::kill(child, SIGKILL);
                std::_Exit(closed && running ? 0 : 1);
            }
            const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
                               WTERMSIG(status) == SIGKILL;
            std::_Exit(closed && ended ? 0 : 1);
        };
        EXPECT_EXIT(run_closed_while_up(), testing::ExitedWithCode(0), "");
    }
    slow.close_when([] { return false; });
    std::string answered;
    EXPECT_EQ(slow.run(platform::DialogKind::Open, {}, "", answered), platform::DialogResult::Okay);
    EXPECT_EQ(answered, "/late");

    // No descriptor left for the pipe (in a child: the limit is the process's).
    auto run_without_descriptors = [&] {
        const struct rlimit none = {3, 3};
        ::setrlimit(RLIMIT_NOFILE, &none);
        std::string out = "kept";
        const bool refused = dialog.run(platform::DialogKind::Open, {}, "", out) == platform::DialogResult::Error &&
                             dialog.last_error() == "cannot create a pipe" && out == "kept";
        std::_Exit(refused ? 0 : 1);
    };
    EXPECT_EXIT(run_without_descriptors(), testing::ExitedWithCode(0), "");

    fs::remove(script);
    std::string out = "kept";
    EXPECT_EQ(dialog.run(platform::DialogKind::Open, {}, "", out), platform::DialogResult::Error);
    EXPECT_EQ(dialog.last_error(), "cannot start " + script.string());
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(open_descriptors(), before);
}

// The answer is the program's, taken once the program itself has ended: a helper it leaves
// running with its output (as a dialog program that hands work to a daemon does) is not
// waited for, by the waiting form or by the looks of a caller that goes on meanwhile. The
// program gets the pipe as its output and nowhere else. (In children, which reap the
// orphans and which an alarm ends should the read wait for the helper.)
TEST_F(PlatformFileDialogTest, TheAnswerIsTakenWhenTheProgramEnds) {
    const fs::path helper = dir_ / "helper";
    const fs::path go = dir_ / "go";
    const std::string body = "sleep 30 &\necho $! > '" + helper.string() + "'\nwhile [ ! -e '" + go.string() +
                             "' ]; do sleep 0.02; done\nprintf '/picked\\n'";
    platform::FileDialog::set_program_for_tests(write_script(dir_ / "leaves", body).string());
    const auto helper_runs = [&] {
        pid_t pid = 0;
        std::ifstream(helper) >> pid;
        int status = 0;
        const bool running = pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
        if (pid > 0) ::kill(pid, SIGKILL);
        return running;
    };
    auto wait_for_the_answer = [&] {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ::alarm(10);
        std::ofstream(go).close();
        platform::FileDialog dialog;
        std::string out;
        const bool answered = dialog.init() &&
                              dialog.run(platform::DialogKind::Open, {}, "", out) == platform::DialogResult::Okay &&
                              out == "/picked";
        std::_Exit(answered && helper_runs() ? 0 : 1);
    };
    EXPECT_EXIT(wait_for_the_answer(), testing::ExitedWithCode(0), "");
    fs::remove(go);

    auto look_while_it_runs = [&] {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ::alarm(10);
        platform::FileDialog dialog;
        std::string out = "kept";
        if (!dialog.init() || dialog.start(platform::DialogKind::Open, {}, "") != platform::DialogResult::Okay) {
            std::_Exit(2);
        }
        // Looks while the program waits answer nothing, at once.
        for (int i = 0; i < 5; ++i) {
            if (dialog.poll(out).has_value() || !dialog.running()) std::_Exit(3);
        }
        std::ofstream(go).close();
        std::optional<platform::DialogResult> answer;
        while (!(answer = dialog.poll(out))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool answered = *answer == platform::DialogResult::Okay && out == "/picked" && !dialog.running() &&
                              !dialog.poll(out).has_value();
        std::_Exit(answered && helper_runs() ? 0 : 1);
    };
    EXPECT_EXIT(look_while_it_runs(), testing::ExitedWithCode(0), "");

    // Closed while it is up: its whole group ends, and it answers nothing after.
    fs::remove(go);
    fs::remove(helper);
    auto close_while_up = [&] {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ::alarm(10);
        platform::FileDialog dialog;
        std::string out = "kept";
        if (!dialog.init() || dialog.start(platform::DialogKind::Open, {}, "") != platform::DialogResult::Okay) {
            std::_Exit(2);
        }
        while (!fs::exists(helper)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pid_t pid = 0;
        while (pid == 0) std::ifstream(helper) >> pid;
        dialog.close();
        // The helper is gone: ours to reap once the program is (killed), or already reaped by
        // the program's shell, which waits for any child and may see the helper die of the
        // group's kill before that kill reaches the shell itself. Each way to fail has its status.
        for (;;) {
            int status = 0;
            const pid_t waited = ::waitpid(pid, &status, WNOHANG);
            if (waited == pid) {
                if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) std::_Exit(4);
                break;
            }
            if (waited < 0 && errno == ECHILD && ::kill(pid, 0) != 0 && errno == ESRCH) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::_Exit(!dialog.running() && !dialog.poll(out).has_value() && out == "kept" ? 0 : 5);
    };
    EXPECT_EXIT(close_while_up(), testing::ExitedWithCode(0), "");

    // The descriptors of the program that lead to the pipe: its output alone.
    const fs::path listed = dir_ / "listed";
    platform::FileDialog::set_program_for_tests(
        write_script(dir_ / "lister",
                     "out=$(readlink /proc/$$/fd/1)\nfds=\nfor f in /proc/$$/fd/*; do [ \"$(readlink $f)\" = \"$out\" ] && "
                     "fds=\"$fds${f##*/}\n\"; done\nprintf \"$fds\" > '" + listed.string() + "'\necho /x")
            .string());
    platform::FileDialog dialog;
    ASSERT_TRUE(dialog.init());
    std::string out;
    ASSERT_EQ(dialog.run(platform::DialogKind::Open, {}, "", out), platform::DialogResult::Okay);
    std::ifstream in(listed);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, std::vector<std::string>{"1"});
}

}  // namespace
