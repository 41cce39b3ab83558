#include "app/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace bmk {
namespace {

// A table replaces the process environment whole until it is reset.
TEST(EnvironmentTest, ATableHidesTheProcessEnvironmentUntilReset) {
    ::setenv("BMK_ENVIRONMENT_TEST", "from the process", 1);
    ::unsetenv("BMK_ENVIRONMENT_TEST_UNSET");
    set_environment_for_tests({{"BMK_ENVIRONMENT_TEST_UNSET", "from the table"}, {"BMK_EMPTY", ""}});
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST_UNSET"), "from the table");
    EXPECT_EQ(env_switch("BMK_EMPTY"), "");
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST"), std::nullopt);
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST_"), std::nullopt);
    reset_environment_for_tests();
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST"), "from the process");
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST_UNSET"), std::nullopt);
    ::unsetenv("BMK_ENVIRONMENT_TEST");
    EXPECT_EQ(env_switch("BMK_ENVIRONMENT_TEST"), std::nullopt);
}

}  // namespace
}  // namespace bmk
