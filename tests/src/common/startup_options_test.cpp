/*
 * Sets the shared startup options and reads them back, first with values given, then with
 * defaults.
 */
#include "common/startup_options.h"

#include <gtest/gtest.h>

namespace bmk {
namespace {

TEST(StartupOptionsTest, TheOptionsAreKeptAndASpeedOfZeroIsOne) {
    const struct {
        uint32_t given;
        uint32_t kept;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {7, 7}};
    for (const auto& c : cases) {
        set_startup_options({.mute = true, .speed_multiplier = c.given, .frame_limit = 41, .hidden = true});
        const StartupOptions& o = startup_options();
        EXPECT_EQ(o.speed_multiplier, c.kept) << c.given;
        EXPECT_TRUE(o.mute);
        EXPECT_EQ(o.frame_limit, 41u);
        EXPECT_TRUE(o.hidden);
        EXPECT_TRUE(unattended_run());
    }
    // The options outlast a loop pass, so defaults are set last; mute and the unattended state
    // must not stick from the case before.
    set_startup_options({});
    EXPECT_EQ(startup_options().speed_multiplier, 1u);
    EXPECT_FALSE(startup_options().mute);
    EXPECT_FALSE(unattended_run());
}

}  // namespace
}  // namespace bmk
