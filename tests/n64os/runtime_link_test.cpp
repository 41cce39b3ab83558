// What the OS layer reads of the runtime before and after the runtime start installs it.
#include <gtest/gtest.h>

#include <string>

#include "n64os/runtime_link.h"

namespace {

struct Seen {
    static inline int waits = 0;
    static inline std::string cause;
};

// Each reading alone: nothing installed gives the start-up defaults; each function once
// installed is what the layer reads, whatever the others are.
TEST(RuntimeLinkTest, ReadsTheInstalledStateAndTheDefaultsWithoutIt) {
    n64os::set_runtime_link(n64os::RuntimeLink{});
    EXPECT_FALSE(n64os::exit_requested());
    EXPECT_FALSE(n64os::game_started());
    n64os::wait_renderer_shutdown();  // returns at once
    testing::internal::CaptureStderr();
    n64os::start_failed("no threads left");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no threads left\n");

    n64os::RuntimeLink started;
    started.game_started = [] { return true; };
    n64os::set_runtime_link(started);
    EXPECT_TRUE(n64os::game_started());
    EXPECT_FALSE(n64os::exit_requested());

    n64os::RuntimeLink exiting;
    exiting.exit_requested = [] { return true; };
    exiting.wait_renderer_shutdown = [] { ++Seen::waits; };
    exiting.start_failed = [](const char* cause) { Seen::cause = cause; };
    n64os::set_runtime_link(exiting);
    EXPECT_TRUE(n64os::exit_requested());
    EXPECT_FALSE(n64os::game_started());
    n64os::wait_renderer_shutdown();
    EXPECT_EQ(Seen::waits, 1);
    testing::internal::CaptureStderr();
    n64os::start_failed("no address space left");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Seen::cause, "no address space left");

    n64os::set_runtime_link(n64os::RuntimeLink{});
}

}  // namespace
