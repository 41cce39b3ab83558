/*
 * Runs the input layer against virtual SDL controllers, simulated keys, fake pads and scripts, and
 * checks what each of the four ports reports to the game. A test sets up its devices, calls start
 * to load switches and settings, then changes device state. Plugging and unplugging take effect
 * when SDL events are delivered, while buttons, sticks and keys take effect at the next
 * poll_input. Results are read from the shared port state, from get_port_input, which also brings
 * in scripts and shell services, or from the log. Code indexes ports from 0; log lines,
 * controls.json and switches count from 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../window/shell_test_support.h"
#include "common/environment.h"
#include "common/shell_services.h"
#include "input/controls.h"
#include "input/ports.h"

namespace bmk {
namespace {

using nlohmann::json;
using test::count_of;
using test::read_file;
using test::VirtualPad;

// Fixture for the tests below: it brings up SDL and offers short ways to start input, deliver
// device events and read a port.
class PortsTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        init_sdl(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
        test::deliver_input_events();  // drop events of earlier tests
    }

    // Starts input with the given switches and controls file; returns the log.
    std::string start(EnvironmentTable env = {}, const char* controls = nullptr) {
        // The switches and the controls file must be in place before init_input, which works from
        // them. With controls null no file is written here, and the tests that do so rely on the
        // defaults, such as the keyboard driving port 1.
        set_environment_for_tests(std::move(env));
        if (controls) test::write_file(data_folder / "controls.json", controls);
        testing::internal::CaptureStderr();
        init_input();
        return testing::internal::GetCapturedStderr();
    }

    // Delivers waiting SDL events, such as a controller coming or going, and returns what was
    // logged meanwhile. It doesn't refresh the port state: a test that reads port() afterwards
    // calls poll_input first.
    std::string poll_events() {
        testing::internal::CaptureStderr();
        test::deliver_input_events();
        return testing::internal::GetCapturedStderr();
    }

    // index counts from 0, so port(1) is the port that the log calls port 2.
    static PortInput port(int index) { return shared_port_input(index); }
};

TEST_F(PortsTest, ControllersTakePortsByPreferenceThenInOrder) {
    VirtualPad generic("Generic Pad");
    VirtualPad xbox("XBOX Wireless Controller");
    // A preference matches any part of a controller's name, whatever the case: "xBoX" fits "XBOX
    // Wireless Controller". Generic Pad fits none and takes port 1, the first free one.
    const std::string log = start({}, R"({"pads": ["", "xBoX", "", ""]})");
    EXPECT_NE(log.find("[bmk] input: \"Generic Pad\" -> port 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[bmk] input: \"XBOX Wireless Controller\" -> port 2\n"), std::string::npos) << log;
    const auto names = port_controller_names();
    EXPECT_EQ(names[0], "Generic Pad");
    EXPECT_EQ(names[1], "XBOX Wireless Controller");
    EXPECT_EQ(names[2], "");

    // Three more: two fill ports 3 and 4, the fifth is turned away.
    VirtualPad third("Third");
    VirtualPad fourth("Fourth");
    VirtualPad fifth("Fifth");
    // These three were attached after init_input, so they reach the ports through device events.
    const std::string plugged = poll_events();
    EXPECT_NE(plugged.find("\"Third\" -> port 3"), std::string::npos) << plugged;
    EXPECT_NE(plugged.find("\"Fourth\" -> port 4"), std::string::npos) << plugged;
    EXPECT_NE(plugged.find("[bmk] input: \"Fifth\" ignored (all 4 ports in use)\n"), std::string::npos) << plugged;
}

TEST_F(PortsTest, PreferenceWinsOverAnEarlierEmptyPort) {
    VirtualPad xbox("Xbox 360 Controller");
    // Ports 1 and 2 are free and have no preference, yet the controller goes to port 3, because
    // "360" is part of its name.
    const std::string log = start({}, R"({"pads": ["", "", "360", ""]})");
    EXPECT_NE(log.find("\"Xbox 360 Controller\" -> port 3"), std::string::npos) << log;
}

// With every port preferring some other name, controllers take the free ports in order.
TEST_F(PortsTest, WithNoPreferenceMetTheFirstFreePortIsTaken) {
    VirtualPad pad("Zed Pad");
    VirtualPad other("Yak Pad");
    // A preference doesn't reserve its port: "alpha" doesn't match Zed Pad, which gets port 1 all
    // the same.
    const std::string log = start({}, R"({"pads": ["alpha", "beta", "gamma", "delta"]})");
    EXPECT_NE(log.find("[bmk] input: \"Zed Pad\" -> port 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[bmk] input: \"Yak Pad\" -> port 2\n"), std::string::npos) << log;
    EXPECT_EQ(port_controller_names(), (std::array<std::string, 4>{"Zed Pad", "Yak Pad", "", ""}));
}

TEST_F(PortsTest, UnplugAndPlugAgain) {
    VirtualPad first("First");
    VirtualPad second("Second");
    start();
    poll_input();
    EXPECT_TRUE(port(1).connected);

    second.detach();
    EXPECT_NE(poll_events().find("[bmk] input: port 2 disconnected\n"), std::string::npos);
    // The disconnect has been handled by now, but the shared state that port() reads is refreshed
    // by this poll.
    poll_input();
    EXPECT_FALSE(port(1).connected);
    EXPECT_TRUE(port(0).connected);

    second.attach();
    // Port 1 is still held by First, so port 2 is the first free one and Second gets its old place
    // back.
    EXPECT_NE(poll_events().find("\"Second\" -> port 2"), std::string::npos);
    EXPECT_EQ(port_controller_names()[1], "Second");
}

TEST_F(PortsTest, ControllerButtonsAxesAndDeadZone) {
    VirtualPad pad("Pad");
    // keyboard_port 0 turns the keyboard off, so every value below comes from the pad. deadzone is
    // in percent: 20 means 0.2 of full travel.
    start({}, R"({"keyboard_port": 0, "deadzone": 20})");
    pad.set_button(SDL_CONTROLLER_BUTTON_A, true);
    pad.set_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 10000);  // ~0.65 as a trigger reads: Z
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTY, -15000);      // ~0.46: not yet C-Up (0.5)
    pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, 20000);       // ~0.61: C-Right
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 19660);        // 0.6 right
    poll_input();
    PortInput p = port(0);
    EXPECT_TRUE(p.connected);
    // A, D-pad left, Z from the left trigger and C-Right from the right stick. C-Up, 0x0008, is
    // missing since its axis is short of half.
    EXPECT_EQ(p.buttons, 0x8000 | 0x0200 | 0x2000 | 0x0001);
    // Travel beyond the dead zone is stretched to the full 0 to 1 range, so there is no jump at
    // its edge: 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5.
    const float expected = (19660.0f / 32767.0f - 0.2f) / 0.8f;
    EXPECT_NEAR(p.x, expected, 1e-4);
    EXPECT_FLOAT_EQ(p.y, 0.0f);

    // An axis presses past half of 32767: 16384 does, 16383 does not.
    for (const auto& [raw, pressed] : {std::pair{16384, true}, std::pair{16383, false}}) {
        pad.set_axis(SDL_CONTROLLER_AXIS_RIGHTX, int16_t(raw));
        poll_input();
        EXPECT_EQ((port(0).buttons & 0x0001) != 0, pressed) << raw;
    }

    // Inside the dead zone the stick rests; full deflection is clamped to length 1.
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 6000);
    // 6000 / 32767 is about 0.18, inside the dead zone of 0.2.
    poll_input();
    EXPECT_FLOAT_EQ(port(0).x, 0.0f);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    poll_input();
    p = port(0);
    // Both axes at 1 would make a length of about 1.41; scaling back to 1 leaves about 0.707 on
    // each.
    EXPECT_NEAR(std::hypot(p.x, p.y), 1.0f, 1e-5);
    EXPECT_GT(p.y, 0.0f) << "up on the stick is positive y";
    // Each axis reads at most 1: the -32768 end weighs no more than the 32767 one, so
    // the full diagonal is exactly 45 degrees.
    EXPECT_FLOAT_EQ(p.x, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(p.y, std::sqrt(0.5f));
}

// Either trigger presses its input past a quarter of its travel, short of the half that other
// axes need. SDL reads a trigger's joystick range -32768..32767 as 0..32767.
TEST_F(PortsTest, BothTriggersPressPastAQuarter) {
    VirtualPad pad("Pad");
    start({}, R"({"keyboard_port": 0})");
    const struct {
        SDL_GameControllerAxis axis;
        uint16_t mask;
    } triggers[] = {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0x2000}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0x0010}};
    for (const auto& t : triggers) {
        SCOPED_TRACE(int(t.axis));
        // (-8192 + 32768) / 65535 is about 0.375: past the quarter a trigger needs, but it would
        // not press under the rule of one half for other axes.
        pad.set_axis(t.axis, -8192);  // 0.375
        poll_input();
        EXPECT_EQ(port(0).buttons, t.mask);
        pad.set_axis(t.axis, -24576);  // 0.125
        poll_input();
        EXPECT_EQ(port(0).buttons, 0);
        pad.set_axis(t.axis, -32768);
    }
}

TEST_F(PortsTest, KeyboardDrivesItsPortAndOverridesTheStickWhileHeld) {
    VirtualPad pad("Pad");
    start();
    pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, -32767);
    poll_input();
    EXPECT_FLOAT_EQ(port(0).x, -1.0f);

    test::set_key(SDL_SCANCODE_UP, true);
    test::set_key(SDL_SCANCODE_X, true);
    poll_input();
    // A held direction key replaces the controller's stick on both axes. Up alone gives (0, 1),
    // and the -1 on x is dropped, not added.
    EXPECT_FLOAT_EQ(port(0).x, 0.0f);
    EXPECT_FLOAT_EQ(port(0).y, 1.0f);
    EXPECT_EQ(port(0).buttons, 0x8000);

    test::set_key(SDL_SCANCODE_D, true);
    poll_input();
    // Up and right together are scaled to length 1, so a diagonal from the keyboard reaches no
    // further than a single direction: 1 / sqrt(2) on each axis.
    EXPECT_NEAR(port(0).x, 0.70710678f, 1e-6);
    EXPECT_NEAR(port(0).y, 0.70710678f, 1e-6);

    test::release_all_keys();
    poll_input();
    EXPECT_FLOAT_EQ(port(0).x, -1.0f) << "the controller's stick returns";
    EXPECT_EQ(port(0).buttons, 0);
}

// Every key held at once: each bound button of the default table is pressed but Start (its
// Return comes with Alt), and the four stick directions cancel, leaving the stick at rest.
TEST_F(PortsTest, EveryKeyHeldPressesEveryBoundButtonButStart) {
    start();
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) test::set_key(static_cast<SDL_Scancode>(code), true);
    poll_input();
    const PortInput p = port(0);
    // No controller is attached; the keyboard alone makes its port connected.
    EXPECT_TRUE(p.connected);
    // All fourteen masks but Start's 0x1000, together 0xEF3F.
    EXPECT_EQ(p.buttons, 0x8000 | 0x4000 | 0x2000 | 0x0020 | 0x0010 | 0x0008 | 0x0004 | 0x0002 | 0x0001 | 0x0800 |
                             0x0400 | 0x0200 | 0x0100);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    test::release_all_keys();
}

// With the keyboard's port off, held keys reach no port and connect none.
TEST_F(PortsTest, WithTheKeyboardOffKeysReachNoPort) {
    start({}, R"({"keyboard_port": 0})");
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) test::set_key(static_cast<SDL_Scancode>(code), true);
    poll_input();
    for (int i = 0; i < 4; ++i) {
        const PortInput p = port(i);
        // With neither a controller nor the keyboard on it, a port must read as empty, not as
        // connected and idle.
        EXPECT_FALSE(p.connected) << i;
        EXPECT_EQ(p.buttons, 0) << i;
        EXPECT_FLOAT_EQ(p.x, 0.0f) << i;
        EXPECT_FLOAT_EQ(p.y, 0.0f) << i;
    }
    test::release_all_keys();
}

TEST_F(PortsTest, AltReturnNeverReachesTheGameAsStart) {
    start({}, R"({"keyboard_port": 2})");
    test::set_key(SDL_SCANCODE_RETURN, true);
    poll_input();
    // Return alone is Start, on port 2, which is the port the keyboard was given.
    EXPECT_EQ(port(1).buttons, 0x1000);
    EXPECT_TRUE(port(1).connected);
    EXPECT_FALSE(port(0).connected);
    // Return stays down: adding Alt must take back the Start that was already being reported.
    test::set_key(SDL_SCANCODE_RALT, true);
    poll_input();
    EXPECT_EQ(port(1).buttons, 0);
}

TEST_F(PortsTest, AfterAMenuClosesInputWaitsUntilEveryPortIsIdle) {
    start();
    // Pressed before the menu opens and held until after it closes, which is the press that must
    // not leak into the game.
    test::set_key(SDL_SCANCODE_X, true);
    set_menu_open_for_input(true);
    poll_input();
    EXPECT_EQ(port(0).buttons, 0) << "an open menu keeps input from the game";
    // The port stays connected, so an open menu doesn't look like an unplugged controller.
    EXPECT_TRUE(port(0).connected);

    set_menu_open_for_input(false);
    poll_input();
    EXPECT_EQ(port(0).buttons, 0) << "A still held after the menu closed";
    test::set_key(SDL_SCANCODE_X, false);
    // X is let go and Left pressed before the next poll, so no poll has yet seen the port idle and
    // the wait goes on.
    test::set_key(SDL_SCANCODE_LEFT, true);
    poll_input();
    EXPECT_FLOAT_EQ(port(0).x, 0.0f) << "the stick is held too";
    test::set_key(SDL_SCANCODE_LEFT, false);
    // This is the idle poll that ends the wait. Without it the X pressed next would count as input
    // still held since the menu.
    poll_input();
    test::set_key(SDL_SCANCODE_X, true);
    poll_input();
    EXPECT_EQ(port(0).buttons, 0x8000) << "after a fully idle poll input flows again";
}

TEST_F(PortsTest, ScriptedInputOnAFakePadFollowsGameTime) {
    ShellServices services;
    // count_game_vi moves game time on only once the game has started, so the script's clock needs
    // this answer.
    services.is_game_started = [] { return true; };
    set_shell_services(services);
    // Two fake pads connect ports 1 and 2. The events overlap on port 2: the first runs from 1.0
    // to 1.5, the second from 1.2 to 1.35 by the default duration of 0.15 s.
    start({{"BMK_FAKE_PADS", "2"}, {"BMK_INPUT_SCRIPT", "1.0:2>A+START:0.5;1.2:2>X=0.25"}, {"BMK_INPUT_LOG", ""}});
    EXPECT_TRUE(port(1).connected);
    EXPECT_FALSE(port(2).connected);

    // Values that no read here should return, so outputs left unwritten would be noticed.
    uint16_t buttons = 0xFFFF;
    float x = 9, y = 9;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(get_port_input(1, &buttons, &x, &y));
    EXPECT_EQ(buttons, 0);

    auto run_vis = [](int n) {
        // Sixty calls make one second of game time, so 60, 12 and 18 calls add up to 1.5 s.
        for (int i = 0; i < n; ++i) count_game_vi();
    };
    run_vis(60);  // t = 1.0
    EXPECT_TRUE(get_port_input(1, &buttons, &x, &y));
    EXPECT_EQ(buttons, 0x9000);
    EXPECT_FLOAT_EQ(x, 0.0f);
    run_vis(12);  // t = 1.2
    EXPECT_TRUE(get_port_input(1, &buttons, &x, &y));
    // The second event sets only the stick, and the first one's buttons stay pressed: overlapping
    // events add up.
    EXPECT_EQ(buttons, 0x9000);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_TRUE(get_port_input(1, &buttons, &x, &y));  // unchanged: not logged again
    run_vis(18);  // t = 1.5: both over
    EXPECT_TRUE(get_port_input(1, &buttons, &x, &y));
    // An event's end is not part of it: at exactly 1.5 the buttons are already up.
    EXPECT_EQ(buttons, 0);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(count_of(log, "[bmk] game started "), 1);
    EXPECT_NE(log.find("[bmk] input: t=1.000 port 2 connected buttons=9000 stick=(0.00, 0.00)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[bmk] input: t=1.200 port 2 connected buttons=9000 stick=(0.25, 0.00)\n"), std::string::npos);
    // Five reads succeed on port 2 but one repeats the state before it, which leaves lines for t =
    // 0, 1.0, 1.2 and 1.5.
    EXPECT_EQ(count_of(log, "[bmk] input: t="), 4) << log;
    EXPECT_DOUBLE_EQ(game_time_seconds(), 1.5);

    EXPECT_FALSE(get_port_input(2, &buttons, &x, &y)) << "scripts press nothing on an absent port";
    EXPECT_FALSE(get_port_input(4, &buttons, &x, &y));
}

TEST_F(PortsTest, GameTimeCountsOnlyOnceTheGameHasStarted) {
    start();
    count_game_vi();
    // No is_game_started service is set here, so the call above adds nothing; counted, it would
    // have made 1/60 s.
    EXPECT_DOUBLE_EQ(game_time_seconds(), 0.0);
}

TEST_F(PortsTest, FakePadCountIsClamped) {
    struct Case {
        const char* value;
        std::array<bool, 4> connected;
    };
    // 9 gives all four ports, while -2 and x, which is no number, connect the same single port as
    // 1.
    const Case cases[] = {
        {"1", {true, false, false, false}},
        {"9", {true, true, true, true}},
        {"-2", {true, false, false, false}},
        {"x", {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Input is started anew for each value, so the last round's state must be cleared first.
        reset_input_for_tests();
        start({{"BMK_FAKE_PADS", c.value}});
        for (int p = 0; p < 4; ++p) EXPECT_EQ(port(p).connected != 0, c.connected[p]) << p;
    }
}

TEST_F(PortsTest, StepInputAndCheatsJoinTheRead) {
    std::vector<int> cheat_calls;
    ShellServices services;
    // The service gets the port counted from 0 and references to the values being read, so it can
    // add buttons and replace the stick before the game sees them.
    services.apply_step_input = [](int port, uint16_t& buttons, float& x, float& y) {
        if (port == 0) {
            buttons |= 0x0020;
            x = -0.5f;
            y = 0.75f;
        }
    };
    services.apply_unlock_cheats = [&] { cheat_calls.push_back(1); };
    set_shell_services(services);
    start();
    uint16_t buttons = 0;
    float x = 0, y = 0;
    // No key is held and no pad attached, so whatever this read returns comes from the service.
    ASSERT_TRUE(get_port_input(0, &buttons, &x, &y));
    EXPECT_EQ(buttons, 0x0020);
    EXPECT_FLOAT_EQ(x, -0.5f);
    EXPECT_FLOAT_EQ(y, 0.75f);
    EXPECT_EQ(cheat_calls.size(), 1u);
    // Index 1 is port 2: the read goes through the same path but must leave the cheat count at 1.
    get_port_input(1, &buttons, &x, &y);
    EXPECT_EQ(cheat_calls.size(), 1u) << "cheats run for port 1 reads only";
}

// A port number off the four is refused before anything else sees it.
TEST_F(PortsTest, APortOffTheFourIsRefusedUntouched) {
    std::vector<int> step_ports;
    int cheat_calls = 0;
    ShellServices services;
    services.apply_step_input = [&](int port, uint16_t&, float&, float&) { step_ports.push_back(port); };
    services.apply_unlock_cheats = [&] { ++cheat_calls; };
    set_shell_services(services);
    // All four ports are connected, so a refusal below is due to the port number and not to a
    // missing controller.
    start({{"BMK_FAKE_PADS", "4"}});
    for (const int off : {-1, 4}) {
        // Marker values: a refused read must leave the caller's variables as they were.
        uint16_t buttons = 0x1234;
        float x = 0.5f, y = -0.5f;
        EXPECT_FALSE(get_port_input(off, &buttons, &x, &y)) << off;
        EXPECT_EQ(buttons, 0x1234) << off;
        EXPECT_FLOAT_EQ(x, 0.5f) << off;
        EXPECT_FLOAT_EQ(y, -0.5f) << off;
    }
    EXPECT_TRUE(step_ports.empty());
    EXPECT_EQ(cheat_calls, 0);
    // Each output pointer may be null. The step service still runs, and since it takes references
    // the read has to give it variables of its own.
    ASSERT_TRUE(get_port_input(3, nullptr, nullptr, nullptr)) << "the last port is one of the four";
    EXPECT_EQ(step_ports, std::vector<int>{3});
}

TEST_F(PortsTest, ControllerPaksFromTheSwitchOrTheSettings) {
    // The switch is a row of port digits, not a number: "24" means ports 2 and 4.
    std::string log = start({{"BMK_PAKS", "24"}, {"BMK_FAKE_PADS", "4"}});
    EXPECT_NE(log.find("[bmk] input: controller paks in ports: 2 4\n"), std::string::npos) << log;
    // As these checks read the fields, accessory is 2 with a pak and 0 without; device is 1 for a
    // connected controller and 0 for none.
    EXPECT_EQ(get_connected_device_info(1).accessory, 2u);
    EXPECT_EQ(get_connected_device_info(1).device, 1u);
    EXPECT_EQ(get_connected_device_info(0).accessory, 0u);
    EXPECT_EQ(get_connected_device_info(9).device, 0u);

    reset_input_for_tests();
    bool pak_on_1 = false;
    ShellServices services;
    // Without BMK_PAKS this service decides. It captures pak_on_1 by reference, so changing the
    // variable later acts like changing the setting.
    services.controller_pak_enabled = [&](int port) { return port == 0 && pak_on_1; };
    set_shell_services(services);
    log = start({{"BMK_FAKE_PADS", "1"}});
    EXPECT_NE(log.find("[bmk] input: controller paks in ports:\n"), std::string::npos) << log;
    EXPECT_EQ(get_connected_device_info(0).accessory, 0u);
    EXPECT_EQ(get_connected_device_info(2).device, 0u) << "nothing connected on port 3";

    testing::internal::CaptureStderr();
    update_controller_paks();  // no change: no line
    pak_on_1 = true;
    update_controller_paks();
    log = testing::internal::GetCapturedStderr();
    // The whole log is compared, so a line from the first, unchanged update would fail the test
    // too.
    EXPECT_EQ(log, "[bmk] input: controller paks in ports: 1\n");
    EXPECT_EQ(get_connected_device_info(0).accessory, 2u);
    // Numbers off the four ports, one past either end, have no device.
    for (const int off : {-1, 4}) {
        EXPECT_EQ(get_connected_device_info(off).device, 0u) << off;
        EXPECT_EQ(get_connected_device_info(off).accessory, 0u) << off;
    }
}

TEST_F(PortsTest, ChangedPreferencesMoveControllers) {
    VirtualPad a("Alpha Pad");
    VirtualPad b("Beta Pad");
    start();
    // With no preferences set, the controllers sit in the order they were attached: Alpha on port
    // 1, Beta on port 2.
    EXPECT_EQ(port_controller_names()[0], "Alpha Pad");
    // This is a copy: editing it moves nothing until set_controls is called.
    json controls = controls_json_copy();
    controls["pads"] = {"beta", "", "", ""};
    testing::internal::CaptureStderr();
    set_controls(controls);
    const std::string log = testing::internal::GetCapturedStderr();
    const auto names = port_controller_names();
    // Beta now matches port 1's preference and takes it from Alpha, which moves to port 2, the
    // first port left. No device event is needed for this.
    EXPECT_EQ(names[0], "Beta Pad") << log;
    EXPECT_EQ(names[1], "Alpha Pad");
    // set_controls also saves the file, with the list of pads kept on one line.
    EXPECT_NE(read_file(data_folder / "controls.json").find("\"pads\": [\"beta\",\"\",\"\",\"\"]"), std::string::npos);
}

}  // namespace
}  // namespace bmk
