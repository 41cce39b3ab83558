#include "platform/crash.h"
#include "prism/gpu/thread_utils.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

TEST(FormatString, FormatsWholeTextsAndEmptyOnes) {
    const std::string seven = Prism::formatString("%s-%03d", "abc", 7);
    EXPECT_EQ(seven, "abc-007");
    EXPECT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven.back(), '7');
    EXPECT_EQ(Prism::formatString("%s", ""), "");
    // A text the formatter cannot write (a wide character the "C" locale has no byte for)
    // gives an empty string.
    EXPECT_EQ(Prism::formatString("%ls", L"\u00e9"), "");
    EXPECT_EQ(Prism::formatString("Tile %u of %u is %.1f%%", 2u, 8u, 12.5),
              "Tile 2 of 8 is 12.5%");
    const std::string longText = Prism::formatString("%0300d", 1);
    EXPECT_EQ(longText.size(), 300u);
    EXPECT_EQ(longText.back(), '1');
}

TEST(ThreadNames, TheSystemAndTheCrashReportsKnowTheName) {
    std::string comm;
    std::string description;
    std::thread([&] {
        Prism::setThreadName("Prism Workload");
        std::ifstream file("/proc/thread-self/comm");
        std::getline(file, comm);
        char text[64] = {};
        platform::thread_description(platform::current_thread_id(), text, sizeof(text));
        description = text;
    }).join();
    EXPECT_EQ(comm, "Prism Workload");
    EXPECT_EQ(description, "Prism Workload");

    std::thread([&] {
        Prism::setThreadName("Prism Stream Worker");
        std::ifstream file("/proc/thread-self/comm");
        std::getline(file, comm);
        char text[64] = {};
        platform::thread_description(platform::current_thread_id(), text, sizeof(text));
        description = text;
    }).join();
    EXPECT_EQ(comm.size(), 15u);
    EXPECT_EQ(description, "Prism Stream Worker");
}

TEST(ThreadPriority, LowersTheNiceValueOfTheCallingThreadOnly) {
    const int processNice = getpriority(PRIO_PROCESS, 0);
    struct Case {
        uint32_t index;
        int nice;  // the nice value asked for; -1: left as it is
    };
    const Case cases[] = {{0, 19}, {1, 5}, {2, 2}, {3, -1}, {4, -1}, {5, -1}, {6, -1}, {100, -1}};
    for (const Case& c : cases) {
        int before = 0;
        int after = 0;
        std::thread([&] {
            const id_t self = id_t(syscall(SYS_gettid));
            before = getpriority(PRIO_PROCESS, self);
            applyThreadPriority(c.index);
            after = getpriority(PRIO_PROCESS, self);
        }).join();
        if (c.nice < 0) {
            EXPECT_EQ(after, before) << c.index;
        } else if (c.nice < before) {
            // Going below the inherited value needs privileges: without them the thread
            // keeps its own.
            EXPECT_TRUE(after == c.nice || after == before) << c.index << ": " << after;
        } else {
            EXPECT_EQ(after, c.nice) << c.index;
        }
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), processNice);
}

TEST(Sleep, ReturnsAfterTheWait) {
    Prism::sleepMilliseconds(0);
    // It returns no sooner than asked (a lower bound only: the system may wake it later).
    const auto start = std::chrono::steady_clock::now();
    Prism::sleepMilliseconds(20);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
