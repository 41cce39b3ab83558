// The Controls tab's rows over the real controls: the keyboard port's cycle, the dead zone's
// limits, the controller choices of a port, the bindings page and the reset, each change
// installed at once and written to controls.json.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../window/shell_test_support.h"
#include "input/controls.h"
#include "input/ports.h"
#include "menus/controls_rows.h"
#include "menus/menu_layer.h"

namespace bmk::menus {
namespace {

class ControlsRowsTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        reset_menus_for_tests();
        testing::internal::CaptureStderr();
        load_controls();
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        reset_menus_for_tests();
        ShellTest::TearDown();
    }

    std::vector<Row> rows() {
        std::vector<Row> built;
        add_controls_rows(built);
        return built;
    }
    Row row(const std::string& label) {
        for (Row& r : rows()) {
            if (r.label == label) return r;
        }
        ADD_FAILURE() << "no row " << label;
        return Row{};
    }
    void change(const std::string& label, int step) {
        testing::internal::CaptureStderr();
        row(label).on_change(step);
        testing::internal::GetCapturedStderr();
    }
    void field(const char* key, const nlohmann::json& value) {
        testing::internal::CaptureStderr();
        set_controls_field(key, value);
        testing::internal::GetCapturedStderr();
    }
};

TEST_F(ControlsRowsTest, TheTabHasItsRowsInOrder) {
    struct Expected {
        RowKind kind;
        std::string label;
        std::string value;
        std::string description;
    };
    const std::string pad_text =
        "Now on this port: nothing. Pick a controller to keep it on this port; Any takes controllers in the order "
        "they connect.";
    std::vector<Expected> expected = {
        {RowKind::Heading, "Ports", "", ""},
        {RowKind::Value, "Keyboard port", "Port 1",
         "The controller port the keyboard plays on, merged with any controller on the same port."},
        {RowKind::Value, "Stick deadzone", "15%", "How far a controller's stick has to move before the game sees it."},
        {RowKind::Value, "Port 1 controller", "Any", pad_text},
        {RowKind::Value, "Port 2 controller", "Any", pad_text},
        {RowKind::Value, "Port 3 controller", "Any", pad_text},
        {RowKind::Value, "Port 4 controller", "Any", pad_text},
        {RowKind::Heading, "Bindings", "", ""},
        {RowKind::Value, "Bindings for", "Keyboard",
         "Which bindings the rows below show. Controller bindings apply to every controller."},
    };
    for (const char* input : {"A", "B", "Z", "Start", "L", "R", "C-Up", "C-Down", "C-Left", "C-Right", "D-Up", "D-Down",
                              "D-Left", "D-Right", "Stick-Up", "Stick-Down", "Stick-Left", "Stick-Right"}) {
        expected.push_back({RowKind::Binding, input, "", "Choose a slot and press the key to use (Esc cancels)."});
    }
    expected.push_back({RowKind::Action, "Reset controls to defaults", "",
                        "Keyboard on port 1, 15% deadzone, any controller on any port, and the default bindings."});
    const std::vector<Row> built = rows();
    ASSERT_EQ(built.size(), expected.size());
    for (size_t i = 0; i < built.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(built[i].kind, expected[i].kind);
        EXPECT_EQ(built[i].label, expected[i].label);
        EXPECT_EQ(built[i].label_color, 0u);
        EXPECT_EQ(built[i].value, expected[i].value);
        EXPECT_EQ(built[i].description, expected[i].description);
        EXPECT_EQ(built[i].input, built[i].kind == RowKind::Binding ? int32_t(i) - 9 : Row{}.input);
        EXPECT_EQ(bool(built[i].on_change), built[i].kind == RowKind::Value);
        EXPECT_EQ(bool(built[i].on_activate), built[i].kind == RowKind::Action);
    }
}

// Before any controls are read the rows show the defaults: the keyboard on port 1, 15%.
TEST_F(ControlsRowsTest, BeforeTheControlsAreReadTheRowsShowTheDefaults) {
    reset_controls_for_tests();
    EXPECT_EQ(row("Keyboard port").value, "Port 1");
    EXPECT_EQ(row("Stick deadzone").value, "15%");
    EXPECT_EQ(row("Port 1 controller").value, "Any");
}

TEST_F(ControlsRowsTest, ThePortCyclesAndTheDeadZoneStaysInItsLimits) {
    field("keyboard_port", 4);
    change("Keyboard port", +1);
    EXPECT_EQ(row("Keyboard port").value, "Off");
    change("Keyboard port", -1);
    EXPECT_EQ(row("Keyboard port").value, "Port 4");
    EXPECT_NE(test::read_file(controls_path()).find("\"keyboard_port\": 4"), std::string::npos);

    field("deadzone", 50);
    change("Stick deadzone", +1);
    EXPECT_EQ(row("Stick deadzone").value, "50%");
    field("deadzone", 0);
    change("Stick deadzone", -1);
    EXPECT_EQ(row("Stick deadzone").value, "0%");
    change("Stick deadzone", +1);
    EXPECT_EQ(row("Stick deadzone").value, "1%");
}

TEST_F(ControlsRowsTest, APortKeepsANameThatIsNotConnectedAsItsLastChoice) {
    // Nothing connected: only Any, which both steps store again.
    change("Port 2 controller", +1);
    EXPECT_EQ(row("Port 2 controller").value, "Any");
    nlohmann::json document = controls_json_copy();
    document["pads"][1] = "travel pad";
    testing::internal::CaptureStderr();
    set_controls(document);
    testing::internal::GetCapturedStderr();
    const Row kept = row("Port 2 controller");
    EXPECT_EQ(kept.value, "travel pad");
    testing::internal::CaptureStderr();
    kept.on_change(+2);  // round the two choices back to it
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(row("Port 2 controller").value, "travel pad");
    change("Port 2 controller", -1);
    EXPECT_EQ(row("Port 2 controller").value, "Any");
}

// The connected controllers follow Any as the choices, each name once in port order; a
// step goes forward through them and round again, the port keeping the one chosen.
TEST_F(ControlsRowsTest, ConnectedControllersAreTheChoicesAfterAnyEachNameOnce) {
    init_sdl(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    test::deliver_input_events();
    test::VirtualPad first("Alpha Pad");
    test::VirtualPad twin("Alpha Pad");
    test::VirtualPad other("Beta Pad");
    testing::internal::CaptureStderr();
    init_input();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(port_controller_names(), (std::array<std::string, 4>{"Alpha Pad", "Alpha Pad", "Beta Pad", ""}));
    EXPECT_NE(row("Port 1 controller").description.find("Now on this port: Alpha Pad."), std::string::npos);
    EXPECT_NE(row("Port 3 controller").description.find("Now on this port: Beta Pad."), std::string::npos);
    EXPECT_NE(row("Port 4 controller").description.find("Now on this port: nothing."), std::string::npos);

    // Choices: Any, Alpha Pad, Beta Pad. One step on from Any is the first pad.
    change("Port 4 controller", +1);
    EXPECT_EQ(row("Port 4 controller").value, "Alpha Pad");
    EXPECT_EQ(controls_json_copy()["pads"], (nlohmann::json{"", "", "", "Alpha Pad"}));
    // The preference moved a first Alpha Pad to port 4; one step back from it is Any.
    ASSERT_EQ(port_controller_names(), (std::array<std::string, 4>{"Alpha Pad", "Beta Pad", "", "Alpha Pad"}));
    change("Port 4 controller", -1);
    EXPECT_EQ(row("Port 4 controller").value, "Any");
    // Two steps on from Any pass the one Alpha Pad (a name listed twice would stop there).
    change("Port 1 controller", +2);
    EXPECT_EQ(row("Port 1 controller").value, "Beta Pad");
    EXPECT_EQ(controls_json_copy()["pads"], (nlohmann::json{"Beta Pad", "", "", ""}));
    // Three steps come round to the same choice.
    change("Port 1 controller", +3);
    EXPECT_EQ(row("Port 1 controller").value, "Beta Pad");
    // A choice on one port keeps the other ports' choices: port 2 steps back from Any to the
    // last choice, the Alpha Pad (Beta Pad now comes first, on port 1).
    ASSERT_EQ(port_controller_names(), (std::array<std::string, 4>{"Beta Pad", "Alpha Pad", "Alpha Pad", ""}));
    change("Port 2 controller", -1);
    EXPECT_EQ(controls_json_copy()["pads"], (nlohmann::json{"Beta Pad", "Alpha Pad", "", ""}));
}

TEST_F(ControlsRowsTest, TheBindingsPageAndTheReset) {
    row("Bindings for").on_change(+1);
    EXPECT_EQ(menu_state().binding_device_page, 1);
    EXPECT_EQ(row("Bindings for").value, "Controllers");
    EXPECT_EQ(row("Z").description,
              "Choose a slot and press the controller button or move the stick or trigger to use (Esc cancels).");

    const nlohmann::json keyboard = controls_json_copy()["keyboard"];
    field("keyboard_port", 3);
    field("deadzone", 40);
    // A field set keeps the others: the port set before, and the bindings.
    EXPECT_EQ(row("Keyboard port").value, "Port 3");
    EXPECT_EQ(row("Stick deadzone").value, "40%");
    EXPECT_EQ(controls_json_copy()["keyboard"], keyboard);
    testing::internal::CaptureStderr();
    row("Reset controls to defaults").on_activate();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(row("Keyboard port").value, "Port 1");
    EXPECT_EQ(row("Stick deadzone").value, "15%");
    EXPECT_EQ(controls_json_copy(), default_controls_json());
}

}  // namespace
}  // namespace bmk::menus
