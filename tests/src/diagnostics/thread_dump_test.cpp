// Thread dumps: every other thread with its name and stack.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "child_process.h"
#include "common/environment.h"
#include "diagnostics/crash_handler.h"
#include "diagnostics/report_writer.h"
#include "platform/crash.h"

namespace diagtest {

__attribute__((noinline)) void wait_in_dump_test(std::atomic<int>& release, std::atomic<int>& parked) {
    parked.fetch_add(1);
    release.wait(0);
    asm volatile("");
}

// Parks the thread 40 calls deep.
__attribute__((noinline)) int park_deep(int depth, std::atomic<int>& release, std::atomic<int>& parked) {
    if (depth == 0) {
        wait_in_dump_test(release, parked);
        return 0;
    }
    const int below = park_deep(depth - 1, release, parked);
    asm volatile("");
    return below + 1;
}

}  // namespace diagtest

// A routine with a one-letter name.
extern "C" [[gnu::noinline]] int K(int x) {
    asm volatile("");
    return x * 3 + 1;
}

namespace {

using namespace bmk::diagnostics;

// Threads parked in a known routine until the test ends.
class ParkedThreads {
public:
    explicit ParkedThreads(std::initializer_list<const char*> names, bool block_signals = false) {
        for (const char* name : names) {
            threads_.emplace_back([this, name, block_signals] {
                if (block_signals) {
                    sigset_t all;
                    sigfillset(&all);
                    pthread_sigmask(SIG_BLOCK, &all, nullptr);
                }
                platform::ScopedThreadRegistration reg(name);
                ids_[index_.fetch_add(1)] = platform::current_thread_id();
                diagtest::wait_in_dump_test(release_, parked_);
            });
        }
        while (parked_.load() < static_cast<int>(names.size())) std::this_thread::yield();
    }
    ~ParkedThreads() {
        release_.store(1);
        release_.notify_all();
        for (auto& t : threads_) t.join();
    }
    uint64_t id(int i) const { return ids_[i]; }

private:
    std::atomic<int> release_{0};
    std::atomic<int> parked_{0};
    std::atomic<int> index_{0};
    uint64_t ids_[8] = {};
    std::vector<std::thread> threads_;
};

std::string dump_to_text(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    {
        ReportWriter out(fd);
        dump_all_threads(out);
    }
    ::close(fd);
    return diagtest::read_file(file);
}

TEST(ThreadDump, ListsEveryOtherThreadWithItsNameAndStack) {
    diagtest::TempFolder dir;
    ParkedThreads threads({"Dump Subject", "Dump Subject With A Long Name"});
    const std::string dump = dump_to_text(dir.path() / "dump.txt");

    EXPECT_EQ(dump.rfind("\n[bmk] ==== THREAD DUMP ====\n", 0), 0u) << dump;
    EXPECT_TRUE(dump.ends_with("[bmk] ==== END THREAD DUMP ====\n")) << dump;
    for (const char* name : {"Dump Subject", "Dump Subject With A Long Name"}) {
        const std::regex listed(std::string(R"(\[bmk\] thread \d+ ")") + name +
                                R"("\n(  #\d\d [^\n]*\n)*  #\d\d 0x[0-9a-f]{16}  test_shell\+0x[0-9a-f]+  diagtest::wait_in_dump_test\+0x)");
        EXPECT_TRUE(std::regex_search(dump, listed)) << name << "\n" << dump;
    }
    // Not the thread that writes the dump.
    EXPECT_EQ(dump.find("[bmk] thread " + std::to_string(platform::current_thread_id()) + "\n"), std::string::npos);
    EXPECT_EQ(dump.find("[bmk] thread " + std::to_string(platform::current_thread_id()) + " "), std::string::npos);
}

TEST(ThreadDump, StacksAreLimitedTo24Frames) {
    diagtest::TempFolder dir;
    ParkedThreads threads({"Dump Subject"});
    // A thread parked deeper than that shows its 24 innermost frames.
    std::atomic<int> release{0};
    std::atomic<int> parked{0};
    std::thread deep([&] {
        platform::ScopedThreadRegistration reg("Deep Dump Subject");
        diagtest::park_deep(40, release, parked);
    });
    while (parked.load() == 0) std::this_thread::yield();
    const std::string dump = dump_to_text(dir.path() / "dump.txt");
    release.store(1);
    release.notify_all();
    deep.join();
    EXPECT_EQ(dump.find("  #24 "), std::string::npos) << dump;
    const size_t at = dump.find("\"Deep Dump Subject\"\n");
    ASSERT_NE(at, std::string::npos) << dump;
    const std::string section = dump.substr(at, dump.find("[bmk] ", at) - at);
    EXPECT_EQ(diagtest::count_of(section, "\n  #"), 24u) << section;
    EXPECT_NE(section.find("\n  #23 0x"), std::string::npos) << section;
}

// A code address line names the module and, when it has one, the routine: even one whose
// name is a single letter.
TEST(ThreadDump, CodeAddressLinesNameTheRoutine) {
    diagtest::TempFolder dir;
    const std::filesystem::path file = dir.path() / "lines.txt";
    const auto k = reinterpret_cast<uint64_t>(&K);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    {
        init_symbols();
        ReportWriter out(fd);
        print_code_address(out, k + 2);
    }
    ::close(fd);
    char address[20];
    std::snprintf(address, sizeof address, "0x%016llx", static_cast<unsigned long long>(k + 2));
    EXPECT_TRUE(std::regex_match(diagtest::read_file(file),
                                 std::regex(std::string(address) + "  test_shell\\+0x[0-9a-f]+  K\\+0x2\n")))
        << diagtest::read_file(file);
}

TEST(ThreadCapture, ThreadsThatCannotAnswerOrDoNotExist) {
    ParkedThreads threads({"Deaf Thread"}, /*block_signals=*/true);
    uintptr_t pcs[8];
    size_t count = 99;
    EXPECT_EQ(platform::capture_thread_stack(threads.id(0), pcs, 8, &count, 20), platform::CaptureResult::kNoAnswer);
    EXPECT_EQ(count, 0u);
    // Thread ids stay below the kernel's pid limit.
    EXPECT_EQ(platform::capture_thread_stack(0x7FFFFFF0u, pcs, 8, &count, 20), platform::CaptureResult::kGone);
    // The wait ends at its timeout, also where the milliseconds carry the deadline into the
    // next second: not a second or more later.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::capture_thread_stack(threads.id(0), pcs, 8, &count, 999), platform::CaptureResult::kNoAnswer);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(999));
    EXPECT_LT(waited, std::chrono::milliseconds(1900));
}

// A thread that answers is captured within any timeout, also one whose milliseconds carry the
// deadline into the next second (1500 ms, 999 ms): the wait never gives up early.
TEST(ThreadCapture, AnsweringThreadsAreCapturedWhateverTheTimeout) {
    ParkedThreads threads({"Answering Thread"});
    for (const int timeout_ms : {1500, 999, 1001, 1000, 2750}) {
        for (int round = 0; round < 8; round++) {
            uintptr_t pcs[8] = {};
            size_t count = 99;
            ASSERT_EQ(platform::capture_thread_stack(threads.id(0), pcs, 8, &count, timeout_ms),
                      platform::CaptureResult::kCaptured)
                << timeout_ms << " ms, round " << round;
            EXPECT_GT(count, 0u);
            EXPECT_LE(count, 8u);
        }
    }
}

// A request that timed out is closed: a thread that takes it late (when it unblocks the
// signal) answers nothing, and the next capture waits for its own thread's answer.
TEST(ThreadCapture, ALateAnswerToATimedOutRequestIsDropped) {
    std::atomic<uint64_t> deaf_id{0};
    std::atomic<int> stage{0};  // 1: unblock now; 2: unblocked; 3: end
    std::thread deaf([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        deaf_id.store(platform::current_thread_id());
        while (stage.load() < 1) std::this_thread::yield();
        pthread_sigmask(SIG_UNBLOCK, &all, nullptr);  // the pending request is taken here
        stage.store(2);
        while (stage.load() < 3) std::this_thread::yield();
    });
    while (deaf_id.load() == 0) std::this_thread::yield();
    ParkedThreads answering({"Answering Thread"});

    uintptr_t pcs[8];
    size_t count = 99;
    EXPECT_EQ(platform::capture_thread_stack(deaf_id.load(), pcs, 3, &count, 20), platform::CaptureResult::kNoAnswer);
    stage.store(1);
    while (stage.load() < 2) std::this_thread::yield();

    count = 0;
    EXPECT_EQ(platform::capture_thread_stack(answering.id(0), pcs, 8, &count, 1000),
              platform::CaptureResult::kCaptured);
    EXPECT_GT(count, 3u);  // the parked thread's own stack, not the late three frames
    stage.store(3);
    deaf.join();
}

TEST(ThreadDump, DumpAfterSwitchWritesOneDumpOnStandardError) {
    diagtest::TempFolder dir;
    const auto child = diagtest::run_child(dir.path(), [&] {
        bmk::set_environment_for_tests({{"BMK_DUMP_AFTER", " 0s"}});
        install_crash_handler(dir.path());
        set_interactive(false);
        // Wait for the dump thread's work to show up in our own standard error.
        for (int i = 0; i < 10000; ++i) {
            if (diagtest::read_file(dir.path() / "stderr.txt").find("END THREAD DUMP") != std::string::npos) _exit(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        _exit(3);
    });
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.stderr_text;
    EXPECT_EQ(diagtest::count_of(child.stderr_text, "==== THREAD DUMP ===="), 1u);
    // The child's main thread is listed, by the system's name for it (it has no name of its
    // own, and was listed with none).
    EXPECT_TRUE(std::regex_search(child.stderr_text, std::regex(R"(\[bmk\] thread \d+ "test_shell"\n  #00 )")))
        << child.stderr_text;
}

}  // namespace
