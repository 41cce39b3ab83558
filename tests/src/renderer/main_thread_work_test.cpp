#include "renderer/main_thread_work.h"

#include <gtest/gtest.h>

#include <string>

namespace bmk::renderer {
namespace {

// Work runs once, in the order it was posted; a cancel drops only its owner's work.
TEST(MainThreadWorkTest, PostedWorkRunsOnceInOrderAndACancelDropsOnlyItsOwners) {
    const int first = 0, second = 0;
    std::string ran;
    post_main_thread_work(&first, [&] { ran += "a"; });
    post_main_thread_work(&second, [&] { ran += "b"; });
    post_main_thread_work(&first, [&] { ran += "c"; });
    post_main_thread_work(&second, [&] { ran += "d"; });
    cancel_main_thread_work(&first);
    run_main_thread_work();
    EXPECT_EQ(ran, "bd");
    run_main_thread_work();
    EXPECT_EQ(ran, "bd") << "work runs once";

    post_main_thread_work(&first, [&] { ran += "e"; });
    post_main_thread_work(&second, [&] { ran += "f"; });
    run_main_thread_work();
    EXPECT_EQ(ran, "bdef");
    cancel_main_thread_work(&second);  // nothing left to cancel
    run_main_thread_work();
    EXPECT_EQ(ran, "bdef");
}

}  // namespace
}  // namespace bmk::renderer
