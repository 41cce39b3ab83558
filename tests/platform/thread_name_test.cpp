#include <gtest/gtest.h>

#include "platform/thread.h"

TEST(ThreadNames, LongNamesKeepTheirNumber) {
    EXPECT_EQ(platform::short_thread_name("Gfx Thread"), "Gfx Thread");
    EXPECT_EQ(platform::short_thread_name("Game Thread 3"), "Game Thread 3");
    EXPECT_EQ(platform::short_thread_name("Game Thread 123"), "Game Thread 123");
    EXPECT_EQ(platform::short_thread_name("Game Thread 1234"), "Game Threa 1234");
    EXPECT_EQ(platform::short_thread_name("Game Start Thread"), "Game Start Thre");
    EXPECT_LE(platform::short_thread_name("Prism Stream Worker 12").size(), 15u);
}

#include <thread>

#include "platform/crash.h"

TEST(ThreadNames, CrashReportsSeeTheFullName) {
    std::string seen;
    std::thread t([&] {
        platform::set_current_thread_name("Game Thread 12345");
        char buf[64];
        const size_t n = platform::thread_description(platform::current_thread_id(), buf, sizeof buf);
        seen.assign(buf, n);
    });
    t.join();
    EXPECT_EQ(seen, "Game Thread 12345");
}
