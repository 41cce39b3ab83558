#include <gtest/gtest.h>

#include "platform/thread.h"

TEST(ThreadNames, LongNamesKeepTheirNumber) {
    EXPECT_EQ(platform::short_thread_name("Gfx Thread"), "Gfx Thread");
    EXPECT_EQ(platform::short_thread_name("Game Thread 3"), "Game Thread 3");
    EXPECT_EQ(platform::short_thread_name("Game Thread 123"), "Game Thread 123");
    EXPECT_EQ(platform::short_thread_name("Game Thread 1234"), "Game Threa 1234");
    EXPECT_EQ(platform::short_thread_name("Game Start Thread"), "Game Start Thre");
    EXPECT_EQ(platform::short_thread_name("Prism Stream Worker 12"), "Prism Stream 12");
    // Fifteen characters are kept as they are, spaces before the number too; a longer name
    // loses the spaces before its number, and the spaces a cut leaves at the end of its name.
    EXPECT_EQ(platform::short_thread_name("Game Thread  12"), "Game Thread  12");
    EXPECT_EQ(platform::short_thread_name("Gfx Thread    12"), "Gfx Thread 12");
    EXPECT_EQ(platform::short_thread_name("Audio Mix Worker 1234"), "Audio Mix 1234");
    // A number joined to the name is set apart from it by one space.
    EXPECT_EQ(platform::short_thread_name("Worker Thread1234"), "Worker Thr 1234");
    EXPECT_EQ(platform::short_thread_name("1234567890123456"), "123456789012345");
    // A number of 13 digits keeps one character of the name before it; one of 14 or more
    // leaves no room, and the name is cut like one without a number.
    EXPECT_EQ(platform::short_thread_name("ABC1234567890123"), "A 1234567890123");
    EXPECT_EQ(platform::short_thread_name("AB12345678901234"), "AB1234567890123");
    EXPECT_EQ(platform::short_thread_name("A123456789012345"), "A12345678901234");
}

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/crash.h"
#include "testkit/sanitizer.h"
#include "testkit/standard_input_closed.h"

// The kernel holds the short name and the crash reports the full one, until the thread ends:
// then the thread is known to neither.
TEST(ThreadNames, CrashReportsSeeTheFullName) {
    std::string seen;
    char kernel[32] = {};
    uint64_t id = 0;
    std::thread t([&] {
        platform::set_current_thread_name("Game Thread 12345");
        pthread_getname_np(pthread_self(), kernel, sizeof kernel);
        id = platform::current_thread_id();
        char buf[64];
        const size_t n = platform::thread_description(id, buf, sizeof buf);
        seen.assign(buf, n);
    });
    t.join();
    EXPECT_EQ(seen, "Game Thread 12345");
    EXPECT_STREQ(kernel, "Game Thre 12345");
    // The kernel lets a joined thread's entry go a moment after the join.
    const std::string task = "/proc/self/task/" + std::to_string(id);
    for (int i = 0; i < 2000 && ::access(task.c_str(), F_OK) == 0; ++i) ::usleep(1000);
    char buf[64] = "stale";
    EXPECT_EQ(platform::thread_description(id, buf, sizeof buf), 0u) << buf;
}

// A thread that never registered, or registered without a name (as the crash handler does the
// main thread), is described by the kernel's name for it; a thread that does not exist has no
// description.
TEST(ThreadNames, UnregisteredThreadsAreDescribedByTheirKernelName) {
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered without a name" : "not registered");
        std::string seen = "unset";
        std::thread t([&] {
            pthread_setname_np(pthread_self(), "Loose Worker");
            if (registered) platform::register_current_thread("");
            char buf[64];
            const size_t n = platform::thread_description(platform::current_thread_id(), buf, sizeof buf);
            seen.assign(buf, n);
            if (registered) platform::unregister_current_thread();
        });
        t.join();
        EXPECT_EQ(seen, "Loose Worker");
    }

    char buf[64] = "stale";
    EXPECT_EQ(platform::thread_description(0x7FFFFFF0u, buf, sizeof buf), 0u);
    EXPECT_EQ(buf[0], '\0');
}

// With the standard input closed the kernel's files are read through descriptor 0.
TEST(ThreadNames, TheKernelsFilesAreReadThroughDescriptorZeroToo) {
    std::string seen = "unset";
    uint64_t other = 0;
    std::atomic<bool> done{false};
    std::atomic<bool> named{false};
    std::thread t([&] {
        pthread_setname_np(pthread_self(), "Zero Worker");
        other = platform::current_thread_id();
        named.store(true);
        while (!done.load()) std::this_thread::yield();
    });
    while (!named.load()) std::this_thread::yield();
    size_t n = 0;
    size_t listed = 0;
    uint64_t ids[64] = {};
    char buf[64];
    {
        testkit::StandardInputClosed closed;
        n = platform::thread_description(other, buf, sizeof buf);
        listed = platform::list_process_threads(ids, 64);
    }
    done.store(true);
    t.join();
    EXPECT_EQ(std::string(buf, n), "Zero Worker");
    EXPECT_GE(listed, 2u);
    EXPECT_NE(std::find(ids, ids + listed, other), ids + listed);
}

// Registration gives a thread without a signal stack a 256 KiB one of its own for the fault
// handler, and unregistration takes it away again.
TEST(ThreadNames, RegisteredThreadsGetTheirOwnSignalStack) {
    stack_t before = {}, during = {}, after = {};
    std::thread t([&] {
        // A thread without a signal stack (a sanitizer may have given it one of its own).
        stack_t none = {};
        none.ss_flags = SS_DISABLE;
        sigaltstack(&none, nullptr);
        sigaltstack(nullptr, &before);
        platform::register_current_thread("Stacked Thread");
        sigaltstack(nullptr, &during);
        platform::unregister_current_thread();
        sigaltstack(nullptr, &after);
    });
    t.join();
    EXPECT_TRUE(before.ss_flags & SS_DISABLE);
    EXPECT_FALSE(during.ss_flags & SS_DISABLE);
    EXPECT_EQ(during.ss_size, 256u * 1024u);
    EXPECT_NE(during.ss_sp, nullptr);
    EXPECT_TRUE(after.ss_flags & SS_DISABLE);
}

// A thread that has a signal stack of its own keeps it: registration makes none and
// unregistration takes none away.
TEST(ThreadNames, AThreadsOwnSignalStackIsLeftAlone) {
    stack_t during = {}, after = {};
    std::vector<char> own(128 * 1024);
    std::thread t([&] {
        stack_t mine = {};
        mine.ss_sp = own.data();
        mine.ss_size = own.size();
        sigaltstack(&mine, nullptr);
        platform::register_current_thread("Own Stack Thread");
        sigaltstack(nullptr, &during);
        platform::unregister_current_thread();
        sigaltstack(nullptr, &after);
        stack_t off = {};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    });
    t.join();
    for (const stack_t& seen : {during, after}) {
        EXPECT_FALSE(seen.ss_flags & SS_DISABLE);
        EXPECT_EQ(seen.ss_sp, own.data());
        EXPECT_EQ(seen.ss_size, own.size());
    }
}

// A registered name is the description, also when the thread registers again under another
// name; names longer than the slot keep their first 127 characters, and a short buffer takes
// the start of the name with its terminator. Unregistering goes back to the kernel's name.
TEST(ThreadNames, RegisteredNamesAndBuffersOfEverySize) {
    std::vector<std::string> seen;
    std::vector<size_t> lengths;
    std::thread t([&] {
        pthread_setname_np(pthread_self(), "kernel name");
        const uint64_t self = platform::current_thread_id();
        char buf[200];
        auto look = [&](size_t capacity) {
            std::memset(buf, 'x', sizeof buf);
            lengths.push_back(platform::thread_description(self, buf, capacity));
            seen.emplace_back(buf, capacity == 0 ? 0 : std::strlen(buf));
        };
        platform::register_current_thread("Audio Thread");
        look(sizeof buf);
        platform::register_current_thread("Renamed Worker");
        look(sizeof buf);
        look(6);
        look(14);  // one short of the name and its terminator
        look(15);
        look(1);
        look(0);
        platform::register_current_thread(std::string(150, 'n').c_str());
        look(sizeof buf);
        platform::unregister_current_thread();
        look(sizeof buf);
    });
    t.join();
    EXPECT_EQ(seen, (std::vector<std::string>{"Audio Thread", "Renamed Worker", "Renam", "Renamed Worke",
                                              "Renamed Worker", "", "",
                                              std::string(127, 'n'), "kernel name"}));
    EXPECT_EQ(lengths, (std::vector<size_t>{12, 14, 5, 13, 14, 0, 0, 127, 11}));
}

// The process's threads are listed by their kernel ids, the caller and a thread it started
// among them; a short list holds as many as fit.
TEST(ThreadNames, TheProcessThreadsAreListed) {
    std::atomic<uint64_t> other{0};
    std::atomic<bool> done{false};
    std::thread t([&] {
        other.store(platform::current_thread_id());
        while (!done.load()) std::this_thread::yield();
    });
    while (other.load() == 0) std::this_thread::yield();
    uint64_t ids[64] = {};
    const size_t n = platform::list_process_threads(ids, 64);
    const std::vector<uint64_t> listed(ids, ids + n);
    EXPECT_GE(n, 2u);
    EXPECT_NE(std::find(listed.begin(), listed.end(), platform::current_thread_id()), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), other.load()), listed.end());
    uint64_t one[2] = {0, 0x5555};
    EXPECT_EQ(platform::list_process_threads(one, 1), 1u);
    EXPECT_EQ(one[0], listed[0]);
    EXPECT_EQ(one[1], 0x5555u);
    done.store(true);
    t.join();
}

#include <filesystem>
#include <set>

// Every thread is listed once by its whole id, whatever its digits (threads are made until
// their ids hold every digit), and nothing else in the folder is taken for a thread.
TEST(ThreadNames, EveryThreadIsListedByItsWholeId) {
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    std::vector<std::atomic<uint64_t>> ids(64);
    std::set<char> digits;
    for (size_t i = 0; i < ids.size() && digits.size() < 10; ++i) {
        threads.emplace_back([&, i] {
            ids[i].store(platform::current_thread_id());
            while (!done.load()) std::this_thread::yield();
        });
        while (ids[i].load() == 0) std::this_thread::yield();
        for (const char c : std::to_string(ids[i].load())) digits.insert(c);
    }
    EXPECT_EQ(digits.size(), 10u);
    std::set<uint64_t> expected;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        expected.insert(std::stoull(e.path().filename().string()));
    }
    uint64_t listed[256] = {};
    const size_t n = platform::list_process_threads(listed, 256);
    done.store(true);
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<uint64_t>(listed, listed + n), expected);
    EXPECT_EQ(n, expected.size());
    for (size_t i = 0; i < threads.size(); ++i) EXPECT_EQ(expected.count(ids[i].load()), 1u) << ids[i].load();
}

// A thread cannot capture its own stack: that is no answer, and nothing is captured.
TEST(StackWalk, AThreadDoesNotCaptureItself) {
    uintptr_t pcs[8] = {};
    size_t count = 99;
    EXPECT_EQ(platform::capture_thread_stack(platform::current_thread_id(), pcs, 8, &count, 20),
              platform::CaptureResult::kNoAnswer);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(pcs[0], 0u);
}

#include <ucontext.h>

// A walk from a saved context takes up to the frames asked for, the first at the saved
// place; none when none are asked for or there is no context.
TEST(StackWalk, TakesUpToTheFramesAskedFor) {
    ucontext_t context;
    ASSERT_EQ(getcontext(&context), 0);
    uintptr_t pcs[8] = {};
    EXPECT_EQ(platform::walk_stack_from_context(&context, pcs, 0), 0u);
    EXPECT_EQ(platform::walk_stack_from_context(nullptr, pcs, 8), 0u);
    EXPECT_EQ(pcs[0], 0u);
    EXPECT_EQ(platform::walk_stack_from_context(&context, pcs, 1), 1u);
    EXPECT_EQ(pcs[0], static_cast<uintptr_t>(context.uc_mcontext.gregs[REG_RIP]));
    EXPECT_EQ(pcs[1], 0u);
    EXPECT_GE(platform::walk_stack_from_context(&context, pcs, 8), 2u);
    // A context stopped at address zero has no frame to give, not even the first.
    ucontext_t at_zero = context;
    at_zero.uc_mcontext.gregs[REG_RIP] = 0;
    pcs[0] = 0x5555;
    EXPECT_EQ(platform::walk_stack_from_context(&at_zero, pcs, 8), 0u);
    EXPECT_EQ(pcs[0], 0x5555u);
}

// A thread named where the system refuses every allocation (its data limit reached, as under
// `ulimit -d`) runs on with its name: naming a thread ended the process with "Fatal glibc
// error: failed to register TLS destructor". Its full name leaves the crash reports at its
// end all the same. In a child, whose memory the test spends.
TEST(ThreadNames, AThreadNamedWhereTheSystemRefusesMemoryRunsOnWithItsName) {
    if (testkit::kSanitizerBuild) GTEST_SKIP() << "the sanitizers' allocators end the process where memory runs out";
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::atomic<bool> go{false};
        uint64_t id = 0;
        int result = 0;
        // Made before memory runs out: its text is longer than a string keeps in place.
        const std::string name = "Prism Buffer Thread 7";
        std::thread t([&] {
            while (!go.load()) std::this_thread::yield();
            // Every allocation refused, first: the system's memory spent up to the limit.
            long refused = 0;
            for (long i = 0; i < 100000000 && refused == 0; ++i) refused = std::malloc(64) == nullptr ? 1 : 0;
            if (refused == 0) {
                result = 3;
                return;
            }
            platform::set_current_thread_name(name);
            char kernel[16] = {};
            pthread_getname_np(pthread_self(), kernel, sizeof kernel);
            id = platform::current_thread_id();
            char described[64];
            const size_t n = platform::thread_description(id, described, sizeof described);
            if (std::string_view(kernel) != "Prism Buffer 7") result = 4;
            else if (std::string_view(described, n) != name) result = 5;
        });
        // The data in use now is the limit: no more is given.
        std::ifstream status("/proc/self/status");
        std::string line;
        rlim_t data_kib = 0;
        while (std::getline(status, line)) {
            if (line.rfind("VmData:", 0) == 0) data_kib = std::strtoull(line.c_str() + 7, nullptr, 10);
        }
        const rlimit limit{data_kib * 1024, data_kib * 1024};
        if (data_kib == 0 || ::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(2);
        go.store(true);
        t.join();
        if (result != 0) ::_exit(result);
        const std::string task = "/proc/self/task/" + std::to_string(id);
        for (int i = 0; i < 2000 && ::access(task.c_str(), F_OK) == 0; ++i) ::usleep(1000);
        char buf[64];
        ::_exit(platform::thread_description(id, buf, sizeof buf) == 0 ? 0 : 6);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: memory was not refused; 4: kernel name; 5: full name; 6: kept after "
                                         "its end";
}
