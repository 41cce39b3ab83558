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

#include <pthread.h>
#include <signal.h>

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

// A thread that never registered is described by the kernel's name for it; a thread that does
// not exist has no description.
TEST(ThreadNames, UnregisteredThreadsAreDescribedByTheirKernelName) {
    std::string seen = "unset";
    std::thread t([&] {
        pthread_setname_np(pthread_self(), "Loose Worker");
        char buf[64];
        const size_t n = platform::thread_description(platform::current_thread_id(), buf, sizeof buf);
        seen.assign(buf, n);
    });
    t.join();
    EXPECT_EQ(seen, "Loose Worker");

    char buf[64] = "stale";
    EXPECT_EQ(platform::thread_description(0x7FFFFFF0u, buf, sizeof buf), 0u);
    EXPECT_EQ(buf[0], '\0');
}

// Registration gives the thread a 256 KiB stack of its own for the fault handler, and
// unregistration takes it away again.
TEST(ThreadNames, RegisteredThreadsGetTheirOwnSignalStack) {
    stack_t before = {}, during = {}, after = {};
    std::thread t([&] {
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
