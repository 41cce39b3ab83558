#include "common/shell_services.h"

#include <gtest/gtest.h>

namespace bmk {
namespace {

// Installed services are what the shell calls; a reset puts every slot back to its default.
TEST(ShellServicesTest, InstalledServicesAreCalledUntilAReset) {
    ShellServices services;
    services.steps_exit_code = [] { return 7; };
    services.menus_visible = [] { return true; };
    set_shell_services(std::move(services));
    EXPECT_EQ(shell_services().steps_exit_code(), 7);
    EXPECT_TRUE(shell_services().menus_visible());
    reset_shell_services_for_tests();
    EXPECT_EQ(shell_services().steps_exit_code(), 0);
    EXPECT_FALSE(shell_services().menus_visible());
}

}  // namespace
}  // namespace bmk
