/*
 * Checks how the key and gamepad bindings are read from controls.json, normalised, written back
 * and handed to the input code. A file test plants a text, loads it with the log captured, then
 * looks at the log, the rewritten file or the bindings in memory. Those bindings are shared by the
 * process, so a test loads or sets controls before it reads them. Further tests cover files that
 * can't be used, when a rewrite happens and the queries made for menus. The last test needs no
 * file and fixes the input table whose order the binding indexes follow.
 */
#include <gtest/gtest.h>

#include <array>

#include "../window/shell_test_support.h"
#include "dedara/paths.h"
#include "input/controls.h"
#include "testkit/planted_links.h"

namespace bmk {
namespace {

using nlohmann::json;
using test::read_file;
using test::write_file;

class ControlsTest : public test::ShellTest {
protected:
    // Loads the given file text (nothing when null) and returns the log lines.
    std::string load(const char* text) {
        // Null leaves the disk alone, so load(nullptr) gives the defaults in a fresh folder, but
        // reads back whatever an earlier load wrote or the test planted.
        if (text) write_file(controls_path(), text);
        testing::internal::CaptureStderr();
        load_controls();
        return testing::internal::GetCapturedStderr();
    }
};

// The normalised form is compared byte for byte, so a change to a default binding, the indentation
// or the order of the inputs has to be made here too. The inputs stand in the order of the input
// table, not the alphabet, and binding lists stay on one line. The port counts from 1 and the dead
// zone is a percentage.
const char* const kDefaultFile =
    "{\n"
    "    \"keyboard_port\": 1,\n"
    "    \"deadzone\": 15,\n"
    "    \"pads\": [\"\",\"\",\"\",\"\"],\n"
    "    \"keyboard\": {\n"
    "        \"A\": [\"X\"],\n"
    "        \"B\": [\"C\"],\n"
    "        \"Z\": [\"Z\",\"Left Shift\"],\n"
    "        \"Start\": [\"Return\"],\n"
    "        \"L\": [\"Q\"],\n"
    "        \"R\": [\"E\"],\n"
    "        \"C-Up\": [\"I\"],\n"
    "        \"C-Down\": [\"K\"],\n"
    "        \"C-Left\": [\"J\"],\n"
    "        \"C-Right\": [\"L\"],\n"
    "        \"D-Up\": [\"T\"],\n"
    "        \"D-Down\": [\"G\"],\n"
    "        \"D-Left\": [\"F\"],\n"
    "        \"D-Right\": [\"H\"],\n"
    "        \"Stick-Up\": [\"Up\",\"W\"],\n"
    "        \"Stick-Down\": [\"Down\",\"S\"],\n"
    "        \"Stick-Left\": [\"Left\",\"A\"],\n"
    "        \"Stick-Right\": [\"Right\",\"D\"]\n"
    "    },\n"
    "    \"gamepad\": {\n"
    "        \"A\": [\"a\"],\n"
    "        \"B\": [\"x\"],\n"
    "        \"Z\": [\"lefttrigger\"],\n"
    "        \"Start\": [\"start\"],\n"
    "        \"L\": [\"leftshoulder\"],\n"
    "        \"R\": [\"rightshoulder\",\"righttrigger\"],\n"
    "        \"C-Up\": [\"righty-\"],\n"
    "        \"C-Down\": [\"righty+\",\"b\"],\n"
    "        \"C-Left\": [\"rightx-\",\"y\"],\n"
    "        \"C-Right\": [\"rightx+\"],\n"
    "        \"D-Up\": [\"dpup\"],\n"
    "        \"D-Down\": [\"dpdown\"],\n"
    "        \"D-Left\": [\"dpleft\"],\n"
    "        \"D-Right\": [\"dpright\"],\n"
    "        \"Stick-Up\": [\"lefty-\"],\n"
    "        \"Stick-Down\": [\"lefty+\"],\n"
    "        \"Stick-Left\": [\"leftx-\"],\n"
    "        \"Stick-Right\": [\"leftx+\"]\n"
    "    }\n"
    "}\n";

TEST_F(ControlsTest, MissingFileGivesTheDefaultsSilentlyAndWritesTheLayout) {
    const std::string log = load(nullptr);
    // The summary must be the whole log: a missing file is the normal first start and gets no
    // warning.
    EXPECT_EQ(log, "[bmk] controls: keyboard on port 1, deadzone 15%\n");
    EXPECT_EQ(read_file(controls_path()), kDefaultFile);

    const InputBindings& b = input_bindings();
    // In memory the port counts from 0, so the file's 1 becomes 0, and the dead zone is a
    // fraction, so 15 becomes 0.15.
    EXPECT_EQ(b.keyboard_port, 0);
    EXPECT_FLOAT_EQ(b.dead_zone, 0.15f);
    // The index is the place in the input table: 0 is A, 2 is Z and 14 is Stick-Up.
    EXPECT_EQ(b.keys[0], std::vector<int32_t>{SDL_SCANCODE_X});
    EXPECT_EQ(b.keys[2], (std::vector<int32_t>{SDL_SCANCODE_Z, SDL_SCANCODE_LSHIFT}));
    // A gamepad binding holds its kind, the SDL code and a direction, which is 0 for a button and
    // 1 or -1 for an axis.
    EXPECT_EQ(b.gamepad[0], (std::vector<GamepadBinding>{{GamepadBinding::Button, SDL_CONTROLLER_BUTTON_A, 0}}));
    EXPECT_EQ(b.gamepad[14], (std::vector<GamepadBinding>{{GamepadBinding::Axis, SDL_CONTROLLER_AXIS_LEFTY, -1}}));
    EXPECT_EQ(b.gamepad[2], (std::vector<GamepadBinding>{{GamepadBinding::Axis, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1}}));
}

// Normalising must settle after one pass. If the written form read back differently, each start
// would change the player's file again.
TEST_F(ControlsTest, TheNormalisedFileReadsBackUnchanged) {
    load(nullptr);
    const std::string first = read_file(controls_path());
    load(nullptr);
    EXPECT_EQ(read_file(controls_path()), first);
}

TEST_F(ControlsTest, NumbersAreTruncatedClampedOrDefaulted) {
    struct Case {
        const char* text;
        int keyboard_port;  // as written back
        int deadzone;
        const char* line;
    };
    // Numbers lose their fraction and are then held to 0 to 4 for the port and 0 to 50 for the
    // dead zone: 2.9 gives 2, 7 gives 4 and 80 gives 50. Values of another type, such as "2" or
    // true, give the default, not a converted number. 1e300 doesn't fit an int, so it has to be
    // limited while still a floating-point value; it ends as port 4.
    const Case cases[] = {
        {R"({"keyboard_port": 0})", 0, 15, "[bmk] controls: keyboard on no port, deadzone 15%\n"},
        {R"({"keyboard_port": 7})", 4, 15, "[bmk] controls: keyboard on port 4, deadzone 15%\n"},
        {R"({"keyboard_port": 2.9})", 2, 15, "[bmk] controls: keyboard on port 2, deadzone 15%\n"},
        {R"({"keyboard_port": "2"})", 1, 15, "[bmk] controls: keyboard on port 1, deadzone 15%\n"},
        {R"({"keyboard_port": -3, "deadzone": true})", 0, 15, "[bmk] controls: keyboard on no port, deadzone 15%\n"},
        {R"({"deadzone": 80})", 1, 50, "[bmk] controls: keyboard on port 1, deadzone 50%\n"},
        {R"({"deadzone": -5})", 1, 0, "[bmk] controls: keyboard on port 1, deadzone 0%\n"},
        {R"({"deadzone": 12.7, "keyboard_port": 1e300})", 4, 12, "[bmk] controls: keyboard on port 4, deadzone 12%\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(load(c.text), c.line);
        const json written = json::parse(read_file(controls_path()));
        EXPECT_EQ(written["keyboard_port"], c.keyboard_port);
        EXPECT_EQ(written["deadzone"], c.deadzone);
        // Port 0 in the file means no port and becomes -1 in memory, which matches none of the
        // four.
        EXPECT_EQ(input_bindings().keyboard_port, c.keyboard_port - 1);
        EXPECT_FLOAT_EQ(input_bindings().dead_zone, static_cast<float>(c.deadzone) / 100.0f);
    }
}

TEST_F(ControlsTest, BindingListsFollowTheRules) {
    // One text carries a case for each rule: an empty list, too many entries, a value that is no
    // list, wrong letter case, a non-string entry and unknown names. A bad entry costs only
    // itself; the rest of its list is kept.
    const std::string log = load(R"({
        "keyboard": {"A": [], "B": ["X", "C", "V"], "Z": "Z", "Start": ["return", 5, "left shift"],
                      "L": ["NoSuchKey", "Q"]},
        "gamepad": {"A": ["lefttrigger-"], "B": ["LEFTY-", "bogus+"], "Z": ["righttrigger+"]}
    })");
    // The limit of two drops V from X, C, V.
    EXPECT_NE(log.find("[bmk] controls: keyboard B has more than 2 bindings; using the first 2\n"), std::string::npos);
    EXPECT_NE(log.find("[bmk] controls: keyboard L: unknown key \"NoSuchKey\"\n"), std::string::npos);
    EXPECT_NE(log.find("[bmk] controls: gamepad B: unknown input \"bogus+\"\n"), std::string::npos);

    const json written = json::parse(read_file(controls_path()));
    // An empty list is a choice to leave the input unbound, so it must not be refilled with
    // defaults as a missing one is.
    EXPECT_EQ(written["keyboard"]["A"], json::array());
    EXPECT_EQ(written["keyboard"]["B"], json({"X", "C"}));
    EXPECT_EQ(written["keyboard"]["Z"], json({"Z", "Left Shift"})) << "a value that is not an array gives the defaults";
    EXPECT_EQ(written["keyboard"]["Start"], json({"Return", "Left Shift"})) << "canonical names, non-strings ignored";
    // The unknown name is dropped and isn't replaced by a default; Q is there because the file
    // lists it.
    EXPECT_EQ(written["keyboard"]["L"], json({"Q"}));
    EXPECT_EQ(written["keyboard"]["R"], json({"E"})) << "a missing input keeps its default";
    EXPECT_EQ(written["gamepad"]["A"], json({"lefttrigger"})) << "trigger axes are written without a sign";
    EXPECT_EQ(written["gamepad"]["B"], json({"lefty-"}));
    EXPECT_EQ(written["gamepad"]["Z"], json({"righttrigger"}));

    const InputBindings& b = input_bindings();
    EXPECT_TRUE(b.keys[0].empty());
    // The direction -1 is kept in memory for this session, although the file written from it shows
    // the trigger without a sign. Only the next load turns it into 1.
    EXPECT_EQ(b.gamepad[0], (std::vector<GamepadBinding>{{GamepadBinding::Axis, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1}}));
    EXPECT_EQ(b.gamepad[1], (std::vector<GamepadBinding>{{GamepadBinding::Axis, SDL_CONTROLLER_AXIS_LEFTY, -1}}));

    // The unsigned trigger reads back as the positive direction.
    load(nullptr);
    EXPECT_EQ(input_bindings().gamepad[0],
              (std::vector<GamepadBinding>{{GamepadBinding::Axis, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1}}));
}

TEST_F(ControlsTest, PadPreferencesKeepStringsAndCompareInLowerCase) {
    load(R"({"pads": ["Xbox", 3, "", "DualSense", "extra"]})");
    // The place in the array is the port, so the number 3 becomes an empty string instead of being
    // removed, which would move DualSense to port 3. The fifth entry has no port and is dropped.
    const json written = json::parse(read_file(controls_path()));
    EXPECT_EQ(written["pads"], json({"Xbox", "", "", "DualSense"}));
    const auto& prefs = input_bindings().pad_preferences;
    // The file keeps the player's spelling, while the copy used for matching is in lower case.
    EXPECT_EQ(prefs[0], "xbox");
    EXPECT_EQ(prefs[1], "");
    EXPECT_EQ(prefs[3], "dualsense");
    // A name beyond ASCII is written as its UTF-8 bytes, not escaped.
    load("{\"pads\": [\"Ma\xC3\xB1" "ana\"]}");
    // The literal is split after \xB1 because a hex escape takes in all the hex digits that
    // follow, and the a of "ana" is one.
    EXPECT_NE(read_file(controls_path()).find("    \"pads\": [\"Ma\xC3\xB1" "ana\",\"\",\"\",\"\"],\n"),
              std::string::npos)
        << read_file(controls_path());
    // Only the ASCII M is lowered; the two bytes of the UTF-8 letter must pass through untouched.
    EXPECT_EQ(input_bindings().pad_preferences[0], "ma\xC3\xB1" "ana");

    // Arrays shorter than the four ports: the ports past the end get no preference.
    struct Row {
        const char* text;
        std::array<const char*, 4> prefs;
    };
    const Row rows[] = {
        {R"({"pads": []})", {"", "", "", ""}},
        {R"({"pads": ["A", "B"]})", {"a", "b", "", ""}},
        {R"({"pads": ["A", "B", "C"]})", {"a", "b", "c", ""}},
        {R"({"pads": [1, "B", "C", "D"]})", {"", "b", "c", "d"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Comparing the whole log shows that short arrays and entries of the wrong type are put
        // right without a warning.
        EXPECT_EQ(load(row.text), "[bmk] controls: keyboard on port 1, deadzone 15%\n");
        for (int port = 0; port < 4; ++port) EXPECT_EQ(input_bindings().pad_preferences[port], row.prefs[port]) << port;
    }
}

TEST_F(ControlsTest, UnreadableFilesFallBackToTheDefaultsAndAreKeptAside) {
    struct Case {
        std::string text;  // empty with `folder`: a folder by the file's name
        bool folder;
        const char* reason;
    };
    // The reasons are told apart because the log names them to the player. The explicit length of
    // 15 carries the text through its zero byte, where a string built from the bare literal would
    // stop. \xC3\x28 is a UTF-8 lead byte without its continuation. The 100000 brackets must be
    // refused by depth, with a reason of their own, before nesting that deep can exhaust the stack
    // of a recursive parser.
    const Case cases[] = {
        {"{\"keyboard_port\": 2,", false, "is not valid JSON"},
        {"[1, 2, 3]", false, "is not a JSON object"},
        {"\"text\"", false, "is not a JSON object"},
        {"\xff\xfe garbage", false, "is not valid JSON"},
        {"", false, "is empty"},
        {std::string("{\"deadzone\": 5\0}", 15), false, "is not valid JSON"},
        {"{\"pads\": [\"\xC3\x28\"]}", false, "is not valid JSON"},
        {"{\"keyboard\": " + std::string(100000, '[') + "}", false, "is nested more than 64 levels deep"},
        {"", true, "is a folder"},
    };
    std::filesystem::path aside = controls_path();
    // Appending with += gives controls.json.invalid beside the file; /= would name an entry inside
    // it.
    aside += ".invalid";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // remove_all, not remove, since either path may be a folder that isn't empty. Clearing
        // both also keeps one case's leftovers from passing the next.
        std::filesystem::remove_all(controls_path());
        std::filesystem::remove_all(aside);
        // The inner folder shows below that the whole folder was moved, contents included, and not
        // just replaced by an empty one.
        if (c.folder) std::filesystem::create_directories(controls_path() / "inner");
        else write_file(controls_path(), c.text);
        const std::string log = load(nullptr);
        EXPECT_NE(log.find("[bmk] controls: " + controls_path().string() + " " + c.reason + ", using the defaults\n"),
                  std::string::npos)
            << log;
        // The defaults take the old file's place at once, which for the folder case works only
        // after it has been moved out of the way.
        EXPECT_EQ(read_file(controls_path()), kDefaultFile);
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(aside / "inner"));
        }
        else EXPECT_EQ(read_file(aside), c.text) << "the player's file is not lost";
        EXPECT_NE(log.find("kept as " + aside.string()), std::string::npos);
        // The replacement must leave no temporary file behind.
        EXPECT_EQ(testkit::temporary_files(data_folder / "controls.json"), std::vector<std::string>{});
    }
}

// The file is replaced through the backup writer, and only when its normalised form
// differs from what is stored: a start with a normalised file leaves it as it is.
TEST_F(ControlsTest, TheFileIsRewrittenOnlyWhenItChanges) {
    namespace fs = std::filesystem;
    // 80 is out of range, so this load has to rewrite the file, and the text it replaces becomes
    // the backup.
    load(R"({"deadzone": 80})");
    const std::string normalised = read_file(controls_path());
    EXPECT_NE(normalised.find("\"deadzone\": 50,"), std::string::npos);
    EXPECT_EQ(read_file(data_folder / "controls.json.bak"), R"({"deadzone": 80})");

    const auto stamp = fs::last_write_time(controls_path());
    // The time is set back an hour so that a rewrite shows even where file times are coarse. The
    // backup is removed for the same purpose: a second write would make a new one.
    fs::last_write_time(controls_path(), stamp - std::chrono::hours(1));
    fs::remove(data_folder / "controls.json.bak");
    load(nullptr);
    EXPECT_EQ(fs::last_write_time(controls_path()), stamp - std::chrono::hours(1)) << "rewritten unchanged";
    EXPECT_FALSE(fs::exists(data_folder / "controls.json.bak"));
    EXPECT_EQ(read_file(controls_path()), normalised);
}

TEST_F(ControlsTest, AFileThatCannotBeWrittenIsReported) {
    // The folder doesn't exist and isn't created for the player, so the write fails and the log
    // must name the full path.
    dedara::set_data_folder_path(data_folder / "missing");
    const std::string log = load(nullptr);
    EXPECT_NE(log.find("[bmk] controls: could not write " + (data_folder / "missing" / "controls.json").string()),
              std::string::npos);
    EXPECT_EQ(input_bindings().keyboard_port, 0) << "the bindings are still in use";
}

TEST_F(ControlsTest, DefaultsAndBindingQueriesForTheMenus) {
    // The menus work on a JSON copy of the settings, so this file differs from the defaults in
    // both tables to show which one an answer came from.
    load(R"({"keyboard_port": 3, "keyboard": {"A": ["V"]}, "gamepad": {"A": ["b", "y"]}})");
    const json current = controls_json_copy();
    // The flag picks the table, false for keyboard and true for gamepad, and the number is the
    // input's index.
    EXPECT_EQ(bindings_for_input(current, false, 0), std::vector<std::string>{"V"});
    EXPECT_EQ(bindings_for_input(current, true, 0), (std::vector<std::string>{"b", "y"}));
    // The query reports just what the JSON holds: a missing table, or a plain string where a list
    // belongs, gives an empty answer and not the defaults.
    EXPECT_TRUE(bindings_for_input(json::object(), true, 0).empty());
    EXPECT_TRUE(bindings_for_input(json{{"keyboard", {{"A", "X"}}}}, false, 0).empty());
    // An index past either end of the table names no input, not the entry "" of a hand-made file.
    const json unnamed{{"keyboard", {{"", {"V"}}, {"A", {"X"}}, {"Stick-Right", {"L"}}}}};
    // 0 and 17 are the two ends of the table, so together with -1 and 18 below they fix its exact
    // bounds.
    EXPECT_EQ(bindings_for_input(unnamed, false, 0), std::vector<std::string>{"X"});
    EXPECT_EQ(bindings_for_input(unnamed, false, 17), std::vector<std::string>{"L"});
    EXPECT_TRUE(bindings_for_input(unnamed, false, -1).empty());
    EXPECT_TRUE(bindings_for_input(unnamed, false, 18).empty());

    const json defaults = default_controls_json();
    EXPECT_EQ(defaults["keyboard_port"], 1);
    EXPECT_EQ(defaults["keyboard"]["A"], json({"X"}));
    EXPECT_EQ(defaults["gamepad"]["C-Down"], json({"righty+", "b"}));

    testing::internal::CaptureStderr();
    // set_controls must both write the file and change the bindings in use. The file loaded above
    // had port 3, so port 0 in memory shows that the defaults took effect without another load.
    set_controls(defaults);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(controls_path()), kDefaultFile);
    EXPECT_EQ(input_bindings().keyboard_port, 0);
}

TEST(ControlsNames, InputTable) {
    EXPECT_EQ(n64_input_count(), 18);
    EXPECT_EQ(max_bindings_per_input(), 2);
    EXPECT_STREQ(n64_input_name(3), "Start");
    EXPECT_STREQ(n64_input_name(17), "Stick-Right");
    // Past either end of the table: no name.
    EXPECT_STREQ(n64_input_name(18), "");
    EXPECT_STREQ(n64_input_name(-1), "");
    // The masks are the N64 controller's button bits, joined with OR into one 16-bit word.
    EXPECT_EQ(n64_input_mask(9), 0x0001);
    EXPECT_EQ(n64_input_mask(13), 0x0100);
    // Stick directions run 0 to 3 for up, down, left and right. Index 16 is Stick-Left and so
    // gives 2, while A isn't part of the stick and gives -1.
    EXPECT_EQ(n64_stick_direction(16), 2);
    EXPECT_EQ(n64_stick_direction(0), -1);
    // The whole table, in order: the buttons have no stick direction, the stick no mask.
    const struct {
        const char* name;
        uint16_t mask;
        int stick;
    } rows[18] = {
        {"A", 0x8000, -1},        {"B", 0x4000, -1},          {"Z", 0x2000, -1},         {"Start", 0x1000, -1},
        {"L", 0x0020, -1},        {"R", 0x0010, -1},          {"C-Up", 0x0008, -1},      {"C-Down", 0x0004, -1},
        {"C-Left", 0x0002, -1},   {"C-Right", 0x0001, -1},    {"D-Up", 0x0800, -1},      {"D-Down", 0x0400, -1},
        {"D-Left", 0x0200, -1},   {"D-Right", 0x0100, -1},    {"Stick-Up", 0, 0},        {"Stick-Down", 0, 1},
        {"Stick-Left", 0, 2},     {"Stick-Right", 0, 3},
    };
    // Saved files refer to inputs by name and the binding arrays by index, so a row moved here
    // would attach a player's bindings to another button.
    for (int i = 0; i < 18; ++i) {
        EXPECT_STREQ(n64_input_name(i), rows[i].name) << i;
        EXPECT_EQ(n64_input_mask(i), rows[i].mask) << i;
        EXPECT_EQ(n64_stick_direction(i), rows[i].stick) << i;
    }
}

}  // namespace
}  // namespace bmk
