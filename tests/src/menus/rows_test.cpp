// The settings rows built from the real option schemas: headings, the quit row, entry-order
// wrap of enumerations, number and volume steps with the faster steps of a long hold,
// booleans, and snapshots that change from the value they showed.
#include <gtest/gtest.h>

#include <algorithm>

#include <functional>
#include <string>
#include <vector>

#include "../window/shell_test_support.h"
#include "menus/menu_layer.h"
#include "menus/rows.h"
#include "rhi/rhi.h"
#include "settings/settings.h"

namespace bmk::menus {
namespace {

using config::Section;
using dedara::config::ConfigValue;

class RowsTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        reset_menus_for_tests();
        quit_armed() = false;
        config::reset_settings_for_tests();
        config::set_graphics_sink([](const config::GraphicsSettings&) {});
        testing::internal::CaptureStderr();
        config::register_options();
        testing::internal::GetCapturedStderr();
        MenuEnvironment env = default_menu_environment();
        env.is_game_started = [this] { return started; };
        set_menu_environment(env);
    }
    void TearDown() override {
        quit_armed() = false;
        config::reset_settings_for_tests();
        reset_menus_for_tests();
        ShellTest::TearDown();
    }

    // The row labelled `label` of a tab.
    Row row(int tab, const std::string& label) {
        for (Row& r : build_rows(tab)) {
            if (r.label == label) return r;
        }
        ADD_FAILURE() << "no row " << label;
        return Row{};
    }

    void change(int tab, const std::string& label, int step) {
        testing::internal::CaptureStderr();
        row(tab, label).on_change(step);
        testing::internal::GetCapturedStderr();
    }

    void set(Section section, const char* key, const ConfigValue& value) {
        testing::internal::CaptureStderr();
        config::set_config_value(section, key, value);
        testing::internal::GetCapturedStderr();
    }

    bool started = false;
};

TEST_F(RowsTest, TabsHoldTheirSectionsAndTheGeneralTabTheQuitRow) {
    EXPECT_TRUE(build_rows(5).empty());
    EXPECT_TRUE(build_rows(-1).empty());
    std::vector<Row> general = build_rows(0);
    ASSERT_FALSE(general.empty());
    EXPECT_EQ(general.front().kind, RowKind::Heading);
    EXPECT_EQ(general.front().label, "Options");
    EXPECT_EQ(general.back().label, "Pause when unfocused");
    std::vector<std::string> labels;
    for (const Row& r : general) labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Options", "Controller Pak in port 1", "Controller Pak in port 2",
                                                "Controller Pak in port 3", "Controller Pak in port 4",
                                                "Pause when unfocused"}));
    for (const Row& r : build_rows(2)) {
        EXPECT_EQ(r.kind, RowKind::Value);
        EXPECT_FALSE(r.label.empty());  // no hidden option
    }
    EXPECT_EQ(row(3, "Master volume").value, "100%");
    EXPECT_EQ(row(4, "Unlock all options").value, "Off");
    // Each row carries its option's description, a heading none.
    EXPECT_EQ(general.front().description, "");
    EXPECT_EQ(general.back().description, "Pauses the game while its window isn't the active one.");
    EXPECT_EQ(row(3, "Master volume").description, "0-100 (percent).");

    // While a game runs: the "Game" heading and the quit row, armed by its first activation.
    started = true;
    general = build_rows(0);
    ASSERT_GE(general.size(), 2u);
    EXPECT_EQ(general[general.size() - 2].label, "Game");
    Row quit = general.back();
    EXPECT_EQ(quit.kind, RowKind::Action);
    EXPECT_EQ(quit.label, "Quit game");
    EXPECT_EQ(quit.label_color, 0u);
    quit.on_activate();
    EXPECT_EQ(menu_state().pending_action, MenuAction::None);
    quit = build_rows(0).back();
    EXPECT_EQ(quit.label, "Press again to quit");
    EXPECT_EQ(quit.label_color, 0xFF5A64F0u);
    quit.on_activate();
    EXPECT_EQ(menu_state().pending_action, MenuAction::Quit);
    EXPECT_EQ(build_rows(0).back().label, "Quit game");
}

TEST_F(RowsTest, EnumerationsStepInEntryOrderAndWrap) {
    // "Original" (0), "Stretch to fill" (3), "Expand" (1), then back.
    const char* const forward[] = {"Stretch to fill", "Expand", "Original"};
    for (const char* expected : forward) {
        change(2, "Aspect ratio", +1);
        EXPECT_EQ(row(2, "Aspect ratio").value, expected);
    }
    change(2, "Aspect ratio", -1);
    EXPECT_EQ(row(2, "Aspect ratio").value, "Expand");
    EXPECT_EQ(std::get<uint32_t>(config::get_section_option_value(Section::Graphics, "aspect_ratio")), 1u);
    // A value that matches no entry shows the first; +1 gives the second, -1 the last.
    set(Section::Graphics, "aspect_ratio", ConfigValue{uint32_t(7)});
    ASSERT_EQ(std::get<uint32_t>(config::get_section_option_value(Section::Graphics, "aspect_ratio")), 7u);
    EXPECT_EQ(row(2, "Aspect ratio").value, "Original");
    row(2, "Aspect ratio").on_change(-1);
    EXPECT_EQ(row(2, "Aspect ratio").value, "Expand");
}

// Choices this machine cannot carry out are not offered: Direct3D 12 where it does not
// exist, antialiasing counts the device cannot draw. A stored choice that is not offered
// shows as the first offered one.
TEST_F(RowsTest, OnlyOfferedChoicesAreShownAndStepped) {
    ASSERT_FALSE(rhi::d3d12Available());
    for (const char* expected : {"Vulkan", "Auto", "Vulkan"}) {
        change(2, "Graphics API", +1);
        EXPECT_EQ(row(2, "Graphics API").value, expected);
    }
    set(Section::Graphics, "graphics_api", ConfigValue{uint32_t(1)});
    EXPECT_EQ(row(2, "Graphics API").value, "Auto");

    config::limit_choices(Section::Graphics, "antialiasing", {0, 2});
    for (const char* expected : {"MSAA 4x", "None", "MSAA 4x"}) {
        change(2, "Antialiasing", +1);
        EXPECT_EQ(row(2, "Antialiasing").value, expected);
    }
    change(2, "Antialiasing", -1);
    EXPECT_EQ(std::get<uint32_t>(config::get_section_option_value(Section::Graphics, "antialiasing")), 0u);
}

TEST_F(RowsTest, NumbersStepAndTheVolumeByFive) {
    set(Section::Sound, "master_volume", ConfigValue{97.0});
    EXPECT_EQ(row(3, "Master volume").value, "97%");
    change(3, "Master volume", +1);
    EXPECT_EQ(row(3, "Master volume").value, "100%");
    change(3, "Master volume", +1);
    EXPECT_EQ(std::get<double>(config::get_section_option_value(Section::Sound, "master_volume")), 100.0);
    // The volume's step is never multiplied.
    menu_state().nav_repeats[kLeft] = 12;
    change(3, "Master volume", -1);
    EXPECT_EQ(row(3, "Master volume").value, "95%");

    // Other numbers step by 1, by 5 after nine repeats of the hold, and stop at the maximum.
    menu_state().nav_repeats = {};
    set(Section::Graphics, "refresh_rate_manual", ConfigValue{358.0});
    change(2, "Manual refresh rate", -1);
    EXPECT_EQ(row(2, "Manual refresh rate").value, "357");
    menu_state().nav_repeats[kRight] = 9;
    change(2, "Manual refresh rate", +1);
    EXPECT_EQ(row(2, "Manual refresh rate").value, "360");
    // Eight repeats still step by 1; nine of either direction by 5.
    menu_state().nav_repeats = {};
    menu_state().nav_repeats[kLeft] = 8;
    change(2, "Manual refresh rate", -1);
    EXPECT_EQ(row(2, "Manual refresh rate").value, "359");
    menu_state().nav_repeats[kLeft] = 9;
    change(2, "Manual refresh rate", -1);
    EXPECT_EQ(row(2, "Manual refresh rate").value, "354");
    // Two steps of one row both start from the value it showed.
    menu_state().nav_repeats = {};
    set(Section::Graphics, "refresh_rate_manual", ConfigValue{10.0 + 50.0});
    Row snapshot = row(2, "Manual refresh rate");
    testing::internal::CaptureStderr();
    snapshot.on_change(+1);
    snapshot.on_change(+1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(row(2, "Manual refresh rate").value, "61");
    // Halves round away from zero.
    set(Section::Graphics, "refresh_rate_manual", ConfigValue{60.5});
    EXPECT_EQ(row(2, "Manual refresh rate").value, "61");
}

TEST_F(RowsTest, BooleansToggleEitherWay) {
    change(4, "Unlock all options", -1);
    EXPECT_EQ(row(4, "Unlock all options").value, "On");
    change(4, "Unlock all options", +1);
    EXPECT_EQ(row(4, "Unlock all options").value, "Off");
    EXPECT_FALSE(config::get_cheat_option("unlock_options"));
}

// Option kinds the program's own sections do not use: a section with a string option, a
// hidden one, an enumeration with two entries of one value and fractional numbers.
TEST_F(RowsTest, HiddenAndStringOptionsGiveNoRowAndValuesShowAsRead) {
    dedara::config::Config& cheats = config::cheats_section();
    dedara::config::ConfigOption text;
    text.id = "note";
    text.name = "Note";
    text.type = dedara::config::ConfigOptionType::String;
    text.variant = dedara::config::ConfigOptionString{"hello"};
    cheats.add_option(text);
    cheats.add_bool_option("secret", "Secret", "", true, true);
    cheats.add_enum_option("twins", "Twins", "", {{0, "first", "First"}, {1, "left", "Left"}, {1, "right", "Right"}}, 1);
    cheats.add_number_option("offset", "Offset", "", -10, 10, 0.5, 1, false, 2.5);

    std::vector<std::string> labels;
    for (const Row& r : build_rows(4)) labels.push_back(r.label);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Note"), 0);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Secret"), 0);
    EXPECT_EQ(labels.back(), "Offset");
    // Of two entries with the value read, the later one shows; +1 wraps to the first entry.
    EXPECT_EQ(row(4, "Twins").value, "Right");
    change(4, "Twins", +1);
    EXPECT_EQ(row(4, "Twins").value, "First");
    // Halves round away from zero either way.
    EXPECT_EQ(row(4, "Offset").value, "3");
    set(Section::Cheats, "offset", ConfigValue{-2.5});
    EXPECT_EQ(row(4, "Offset").value, "-3");
    // A step of one from the value read, not from the rounded text.
    change(4, "Offset", +1);
    EXPECT_EQ(std::get<double>(config::get_section_option_value(Section::Cheats, "offset")), -1.5);
    // A step below the minimum stops there; a step that changes nothing stores nothing.
    set(Section::Cheats, "offset", ConfigValue{-9.5});
    change(4, "Offset", -1);
    EXPECT_EQ(std::get<double>(config::get_section_option_value(Section::Cheats, "offset")), -10.0);
    std::vector<std::string> stored;
    config::set_config_write_runner([&](std::function<void()>) { stored.push_back("write"); });
    change(4, "Offset", -1);
    EXPECT_TRUE(stored.empty());
    change(4, "Offset", +1);
    EXPECT_EQ(stored.size(), 1u);
    config::set_config_write_runner({});
    EXPECT_EQ(std::get<double>(config::get_section_option_value(Section::Cheats, "offset")), -9.0);
}

}  // namespace
}  // namespace bmk::menus
