// The hook services' defaults (what the hooks see before the program installs its own) and
// the installation, which keeps the default of every slot left empty.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "hooks_fixture.h"
#include "testkit/ram_model.h"

namespace {

namespace hooks = bmk::translated::hooks;

// The tests pin two promises of the hook services: without an installation a hook gets neutral
// answers and no side effects, and an installation replaces just the slots it fills. Both read the
// shared services through hook_services(), which set_hook_services and reset_hook_services change
// for the whole process. The fixture therefore resets them before each test, so one test's
// services don't reach the next.
class ServicesTest : public hooks_test::HooksTest {
protected:
    void SetUp() override {
        HooksTest::SetUp();
        hooks::reset_hook_services();
    }
};

// The default read_switch looks the name up in the process environment, so the test needs a name
// of its own that no real setting uses.
constexpr const char* kSwitch = "BMK_HOOK_SERVICES_TEST_SWITCH";

TEST_F(ServicesTest, DefaultsAnswerNothingAndChangeNothing) {
    const hooks::HookServices& s = hooks::hook_services();
    EXPECT_EQ(s.game_time_seconds(), 0.0);
    EXPECT_FALSE(s.exit_requested());
    EXPECT_FALSE(s.dispatch_trace_active(0.0));
    EXPECT_FALSE(s.dispatch_trace_active(1.5));
    EXPECT_EQ(s.aspect_ratio(), 0);
    EXPECT_EQ(s.cpu_count(), 0u);
    ::setenv(kSwitch, "on", 1);
    EXPECT_EQ(s.read_switch(kSwitch), std::optional<std::string>("on"));
    ::unsetenv(kSwitch);
    // The second call sees the unset variable through the same reference, so the default looks it
    // up on each call and keeps no copy.
    EXPECT_EQ(s.read_switch(kSwitch), std::nullopt);

    // The tier and cheat hooks change no register and no game RAM by default.
    testkit::scribble(rdram_, 0x80000000u, 0x4000u);
    const std::vector<uint8_t> ram = testkit::ram_bytes(rdram_, 0x80000000u, 0x4000u);
    testkit::ContextBuilder ctx(rdram_);
    ctx->t1 = 0x1234;
    ctx->v0 = 7;
    DedaraContext before;
    // A byte copy takes any padding along too, which the memcmp below compares; plain assignment
    // need not copy it.
    std::memcpy(&before, static_cast<DedaraContext*>(ctx), sizeof before);
    s.apply_infinite_health(rdram_);
    s.raise_earned_tier(rdram_, ctx);
    s.remember_options_tier(rdram_, ctx);
    s.save_earned_tier(rdram_, ctx);
    s.submit_rdp_list(0x100000u, 0x100040u);
    s.wait_host_message_for(rdram_, 1);
    s.preemption_check(rdram_);
    EXPECT_EQ(std::memcmp(&before, static_cast<DedaraContext*>(ctx), sizeof before), 0);
    EXPECT_EQ(testkit::ram_bytes(rdram_, 0x80000000u, 0x4000u), ram);
}

TEST_F(ServicesTest, InstallingKeepsTheDefaultOfEveryEmptySlot) {
    hooks::HookServices mine;
    mine.aspect_ratio = [] { return int32_t{1}; };
    mine.game_time_seconds = [] { return 2.5; };
    hooks::set_hook_services(mine);
    const hooks::HookServices& s = hooks::hook_services();
    EXPECT_EQ(s.aspect_ratio(), 1);
    EXPECT_EQ(s.game_time_seconds(), 2.5);
    // Every other slot holds its default.
    ASSERT_NE(s.dispatch_trace_active, nullptr);
    EXPECT_FALSE(s.dispatch_trace_active(1.5));
    ASSERT_NE(s.cpu_count, nullptr);
    EXPECT_EQ(s.cpu_count(), 0u);
    ASSERT_NE(s.exit_requested, nullptr);
    EXPECT_FALSE(s.exit_requested());
    ASSERT_NE(s.read_switch, nullptr);
    // This slot is checked for presence and not called.
    ASSERT_NE(s.park_forever, nullptr);
    ASSERT_NE(s.preemption_check, nullptr);
    ASSERT_NE(s.wait_host_message_for, nullptr);
    ASSERT_NE(s.submit_rdp_list, nullptr);
    ASSERT_NE(s.apply_infinite_health, nullptr);
    ASSERT_NE(s.raise_earned_tier, nullptr);
    ASSERT_NE(s.remember_options_tier, nullptr);
    ASSERT_NE(s.save_earned_tier, nullptr);
    // Back to the defaults.
    hooks::reset_hook_services();
    // Fetched anew, so the check doesn't lean on the reference taken before the reset.
    EXPECT_EQ(hooks::hook_services().aspect_ratio(), 0);
    EXPECT_EQ(hooks::hook_services().game_time_seconds(), 0.0);
}

}  // namespace
