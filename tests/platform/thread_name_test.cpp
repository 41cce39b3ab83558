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
