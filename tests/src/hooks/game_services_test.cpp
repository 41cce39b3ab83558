// The binding of the game hooks and save states to their neighbours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "common/environment.h"
#include "dedara/paths.h"
#include "diagnostics/hook_switches.h"
#include "hooks/game_services.h"
#include "input/ports.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/renderer_context.h"
#include "n64os/threads.h"
#include "n64os/timers.h"
#include "n64os/vi.h"
#include "n64os/renderer_context.h"
#include "savestate/requests.h"
#include "savestate/safe_point.h"
#include "settings/settings.h"
#include "steps/step_runner.h"
#include "steps/step_script.h"
#include "testkit/testkit.h"
#include "translated/boot/hooks.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"

namespace {

namespace hooks = bmk::translated::hooks;

// The tests install the services they need themselves, and what they bind to is state of the whole
// process. TearDown therefore puts the services, switches, save state requests and adjustments
// back, so that no test sees another's. State outside that list, such as loaded steps, the pause
// and the sticky FPU flags, is reset inside the test that changes it.
class GameServicesTest : public testkit::RdramTest {
protected:
    void TearDown() override {
        hooks::reset_hook_services();
        hooks::reset_adjustments_for_tests();
        bmk::translated::boot_hooks::reset();
        bmk::diagnostics::reset_hook_switches_for_tests();
        bmk::savestate::reset_machine_parts_for_tests();
        bmk::savestate::reset_save_state_requests_for_tests();
        RdramTest::TearDown();
    }
};

TEST_F(GameServicesTest, HooksReadSwitchesThroughTheShellAndTheSeedOfTheDiagnostics) {
    // The environment has to be in place before init_hook_switches reads it, and it lasts until
    // the end of the test.
    bmk::ScopedEnvironment env({{"BMK_COUNT_SEED", "0x10"}, {"BMK_LOG_INFLATE", "1"}});
    bmk::diagnostics::init_hook_switches();
    bmk::install_game_hook_services();
    EXPECT_TRUE(hooks::hook_services().read_switch("BMK_LOG_INFLATE").has_value());
    // A switch absent from the list above reads as no value, which is different from an empty one.
    EXPECT_FALSE(hooks::hook_services().read_switch("BMK_RDP_DUMP").has_value());
    EXPECT_TRUE(hooks::count_generator_on());
    // The seed text is read as hexadecimal, so 0x10 counts as 16. The sum is unsigned and wraps at
    // 32 bits: 16 * 0x9E3779B1 leaves 0xE3779B10, and adding 1 gives 0xE3779B11.
    EXPECT_EQ(hooks::get_count_generator_state(), 1u + 16u * 0x9E3779B1u);
}

// The hooks reach the runtime's own routines, the shell's cheats and its game clock.
TEST_F(GameServicesTest, HooksReachTheRuntimesRoutines) {
    bmk::install_game_hook_services();
    const hooks::HookServices& s = hooks::hook_services();
    // These compare function addresses and call nothing, so a service bound to a wrapper or to a
    // neighbouring routine fails here even if it would behave alike.
    EXPECT_EQ(s.submit_rdp_list, &n64os::submit_rdp_list);
    EXPECT_EQ(s.wait_host_message_for, &n64os::wait_host_message_for);
    EXPECT_EQ(s.preemption_check, &n64os::preemption_check);
    EXPECT_EQ(s.cpu_count, &n64os::get_cpu_count);
    EXPECT_EQ(s.dispatch_trace_active, &bmk::diagnostics::dispatch_trace_active);
    EXPECT_EQ(s.apply_infinite_health, &bmk::apply_infinite_health);
    EXPECT_EQ(s.game_time_seconds, &bmk::game_time_seconds);
}

TEST_F(GameServicesTest, WideScreenHooksFollowTheGraphicsConfiguration) {
    bmk::install_game_hook_services();
    // The services are installed before the configuration changes and aren't installed again, so
    // the aspect ratio must be asked of the renderer at each call. A value copied at install time
    // would fail one of the two checks.
    n64os::renderer::GraphicsConfig config;
    config.aspect_ratio = 1;
    n64os::renderer::set_graphics_config(config);
    EXPECT_EQ(hooks::hook_services().aspect_ratio(), hooks::kAspectExpand);
    n64os::renderer::reset_renderer_for_tests();
    EXPECT_EQ(hooks::hook_services().aspect_ratio(), 0);
}

TEST_F(GameServicesTest, WithoutASeedTheCountRegisterIsRead) {
    bmk::ScopedEnvironment env({});
    bmk::diagnostics::init_hook_switches();
    bmk::install_game_hook_services();
    // With no seed the generator stays off and its state stays 0, unlike the seeded test above,
    // where the state starts from the seed.
    EXPECT_FALSE(hooks::count_generator_on());
    EXPECT_EQ(hooks::get_count_generator_state(), 0u);
}

TEST_F(GameServicesTest, ShellServicesReachSaveStatesAndSteps) {
    bmk::ShellServices services;
    bmk::add_save_state_services(services);
    // The folder is set after the services were filled in, so quicksave_path has to look it up
    // when called.
    bmk::savestate::set_states_folder("/data/states");
    EXPECT_EQ(services.quicksave_path(), std::filesystem::path("/data/states/quicksave.bmkstate"));
    // A state file that isn't there can't be asked for: the save states say why.
    testing::internal::CaptureStderr();
    // The refusal comes at the request itself: nothing is queued, which is why save_state_busy is
    // still false below, yet a result is recorded for the shell to show.
    EXPECT_FALSE(services.request_load_state("/data/states/missing.bmkstate"));
    // rfind with position 0 is a test for a prefix. It leaves room for further text after the
    // path.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind(
                  "[bmk] save state: load failed: can't open /data/states/missing.bmkstate", 0),
              0u);
    // This is a copy, so its counter can still be compared after later results have replaced the
    // current one.
    const bmk::SaveStateResult refused = services.save_state_last_result();
    EXPECT_TRUE(refused.was_load);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message.rfind("load failed: can't open /data/states/missing.bmkstate", 0), 0u) << refused.message;
    EXPECT_FALSE(services.save_state_busy());
    // The save is queued with its path, its condition and its quietness, each as given.
    EXPECT_TRUE(services.request_save_state("/data/states/a.bmkstate", bmk::SaveCondition{0x80100000u, 16, 7}, true));
    EXPECT_TRUE(services.save_state_busy());
    // A second is refused (and said: its line is the save states' own).
    testing::internal::CaptureStderr();
    // The refused request must leave the first one whole. The checks below find the kind,
    // condition and path of a.bmkstate, not those of b.bmkstate.
    EXPECT_FALSE(services.request_save_state("/data/states/b.bmkstate", bmk::SaveCondition{}, false));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bmk::savestate::pending_request_kind(), bmk::savestate::RequestKind::Save);
    const bmk::SaveCondition condition = bmk::savestate::pending_save_condition();
    EXPECT_EQ(condition.address, 0x80100000u);
    EXPECT_EQ(condition.width, 16u);
    EXPECT_EQ(condition.value, 7u);
    EXPECT_EQ(bmk::savestate::take_pending_request().path, std::filesystem::path("/data/states/a.bmkstate"));
    testing::internal::CaptureStderr();
    // No machine runs here, so the test plays its part: it takes the pending request, then reports
    // the outcome, which ends the busy state.
    bmk::savestate::finish_save_state_request(bmk::SaveStateOutcome::Made, false, "saved");
    testing::internal::GetCapturedStderr();
    const bmk::SaveStateResult saved = services.save_state_last_result();
    EXPECT_TRUE(saved.ok);
    EXPECT_FALSE(saved.was_load);
    // The quietness comes from the request made above, as the finishing call isn't given it.
    EXPECT_TRUE(saved.quiet);
    // Refusals count as results too. From a counter of n after the failed load, the refused second
    // save makes n + 1 and the finished save n + 2.
    EXPECT_EQ(saved.counter, refused.counter + 2);
    // Whether the game is paused is the OS layer's.
    EXPECT_FALSE(services.game_paused());
    n64os::set_game_paused(true);
    EXPECT_TRUE(services.game_paused());
    n64os::set_game_paused(false);
    EXPECT_FALSE(services.save_state_busy());
    EXPECT_FALSE(services.steps_loaded());
    EXPECT_EQ(services.steps_exit_code(), 0);
    // The flags are one global that the service reads at each call, so the test stores 0 again
    // afterwards.
    hooks::fpu_sticky_flags.store(0x21);
    EXPECT_EQ(services.fpu_sticky_flags(), 0x21u);
    hooks::fpu_sticky_flags.store(0);
}

// The input a step script holds reaches the port's read through the services: its buttons
// added, its stick's x and y each in its own place.
TEST_F(GameServicesTest, ShellServicesHandOverTheStepScriptsHeldInput) {
    bmk::ShellServices services;
    bmk::add_save_state_services(services);
    // Ports are counted from 1 in a script and from 0 in apply_step_input, so the 2 here is the 1
    // passed below.
    std::istringstream script("HOLD 2>B+X=0.5+Y=-0.75\n");
    bmk::steps::ParsedScript parsed = bmk::steps::parse_step_script(script);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    bmk::steps::set_steps_for_tests(std::move(parsed.steps), std::filesystem::temp_directory_path());
    bmk::steps::set_steps_rdram(rdram_);
    testing::internal::CaptureStderr();
    // One VI is enough to run the HOLD line; before it, the script holds nothing.
    bmk::steps::run_steps_for_vi();
    testing::internal::GetCapturedStderr();
    uint16_t buttons = 0x0001;
    float x = 0.25f, y = 0.125f;
    services.apply_step_input(1, buttons, x, y);
    // The script's B, 0x4000, is joined to the 0x0001 already pressed, giving 0x4001. The stick is
    // replaced instead: 0.25 becomes 0.5, not 0.75.
    EXPECT_EQ(buttons, 0x4001);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, -0.75f);
    bmk::steps::reset_steps_for_tests();
}

// The tick quits when the services say the script has finished and ends the process with its
// code: a script read from BMK_STEPS that waits one VI and then exits with 7.
TEST_F(GameServicesTest, ShellServicesTellWhenTheStepScriptFinishesAndItsCode) {
    // The process id in the name keeps test processes running side by side from sharing the file.
    const auto script = std::filesystem::temp_directory_path() / ("bmk_services_steps_" + std::to_string(::getpid()));
    {
        // The inner block closes the stream, so the whole script is on disk before it is loaded.
        std::ofstream out(script);
        out << "WAIT 1\nEXIT 7\n";
    }
    bmk::ShellServices services;
    bmk::add_save_state_services(services);
    bmk::ScopedEnvironment env({{"BMK_STEPS", script.string()}});
    testing::internal::CaptureStderr();
    bmk::steps::load_step_script();
    bmk::steps::set_steps_rdram(rdram_);
    EXPECT_TRUE(services.steps_loaded());
    EXPECT_FALSE(services.steps_finished());
    EXPECT_EQ(services.steps_exit_code(), 0);
    // The bound of four VIs makes a script that never finishes fail the check below instead of
    // hanging the test.
    for (int vi = 0; vi < 4 && !services.steps_finished(); ++vi) bmk::steps::run_steps_for_vi();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(services.steps_finished());
    EXPECT_EQ(services.steps_exit_code(), 7);
    bmk::steps::reset_steps_for_tests();
    std::filesystem::remove(script);
}

TEST_F(GameServicesTest, InfiniteHealthFollowsTheCheat) {
    const auto dir = std::filesystem::temp_directory_path() / ("bmk_services_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    dedara::set_data_folder_path(dir);
    bmk::config::reset_settings_for_tests();
    testing::internal::CaptureStderr();
    bmk::config::register_options();
    // The first call is the control: with the cheat at its default the health halfword must stay
    // 0, so the 0x7800 read later can only come from the option.
    bmk::apply_infinite_health(rdram_);
    EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(0x801D3514u)), 0);
    // Setting the option writes nothing to game RAM by itself. The next apply_infinite_health call
    // reads it and stores the value.
    bmk::config::set_config_value(bmk::config::Section::Cheats, "infinite_health_p1", bmk::config::ConfigValue{true});
    testing::internal::GetCapturedStderr();
    bmk::apply_infinite_health(rdram_);
    EXPECT_EQ(dedara::lhu(rdram_, static_cast<int32_t>(0x801D3514u)), 0x7800);
    bmk::config::reset_settings_for_tests();
    std::filesystem::remove_all(dir);
}

}  // namespace
