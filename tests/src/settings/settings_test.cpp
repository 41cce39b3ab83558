// Settings sections: first start, normalising loads, typed access, the write path and
// the window placement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "dedara/paths.h"
#include "prism/queues/workload_queue.h"
#include "renderer/prism_context.h"
#include "rhi_testing/vulkan_env.h"
#include "settings/settings.h"
#include "settings/window_geometry.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace bmk::config;
using nlohmann::json;

// The search resumes one character after each hit, not after the whole match, so overlapping hits
// count separately: "aa" is found twice in "aaa". The log lines counted in this document can't
// overlap themselves, so there the result is the plain number of lines.
int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// One option of a schema as a line: id, name, description, hidden flag, then the kind with
// its choices, range and default.
std::string describe_option(const dedara::config::ConfigOption& o) {
    // The field order and the "|" separators are part of the contract:
    // TheSectionsHoldTheirOptionsInOrder compares these strings character for character, so a
    // change to the format here means changing the expected lines there too.
    std::ostringstream line;
    line << o.id << "|" << o.name << "|" << o.description << "|" << (o.hidden ? "hidden" : "shown") << "|";
    // The variant decides which fields are printed. get_if gives null for a kind that isn't held,
    // so at most one branch matches.
    if (const auto* b = std::get_if<dedara::config::ConfigOptionBool>(&o.variant)) {
        line << "bool " << (b->default_value ? "true" : "false");
    } else if (const auto* n = std::get_if<dedara::config::ConfigOptionNumber>(&o.variant)) {
        line << "number " << n->min << ".." << n->max << " step " << n->step << " precision " << n->precision
             << (n->percent ? " percent" : "") << " default " << n->default_value;
    } else if (const auto* e = std::get_if<dedara::config::ConfigOptionEnum>(&o.variant)) {
        line << "enum";
        // Each choice is printed as value=key/name. The value is what the program stores in
        // memory, the key is what the JSON file holds and the name is the text shown, so
        // "3=Stretch/Stretch to fill" pins all three.
        for (const auto& entry : e->options) line << " " << entry.value << "=" << entry.key << "/" << entry.name;
        line << " default " << e->default_value;
    } else {
        // An option of some further kind yields a line that matches no expectation, so it shows up
        // as a failed comparison.
        line << "other";
    }
    // The type tag is a field separate from the variant, so it is printed as well. In the expected
    // lines an enum goes with 1, a number with 2 and a bool with 4; an option whose tag and
    // variant disagree fails the comparison.
    line << " type " << static_cast<int>(o.type);
    return line.str();
}

// Keeps the schema's own order. The callers compare whole vectors, so an option that is added,
// removed or moved fails the test.
std::vector<std::string> describe_section(dedara::config::Config& section) {
    std::vector<std::string> lines;
    for (const auto& o : section.get_config_schema().options) lines.push_back(describe_option(o));
    return lines;
}

// Gives each test an empty data folder and freshly reset settings, and records what the settings
// code sends out: the last graphics settings applied, how often they were applied, and how often
// the pak update ran. A test first writes the files it wants found, then calls start(), which
// loads them; from then on it changes values and reads the files back.
class SettingsTest : public ::testing::Test {
protected:
    // The data folder is set before anything can load or save, so no test touches real settings.
    // The two callbacks are in place before a test calls start(), which is why the apply done
    // during start is counted.
    void SetUp() override {
        dir_ = temp_.path();
        dedara::set_data_folder_path(dir_);
        reset_settings_for_tests();
        set_graphics_sink([this](const GraphicsSettings& g) {
            applied_ = g;
            ++applies_;
        });
        set_controller_paks_updater([this] { ++pak_updates_; });
    }
    // Both callbacks capture this fixture, and gtest makes a new fixture object for each test.
    // They must be taken out here, or a later settings change would call into a destroyed object.
    void TearDown() override {
        set_graphics_sink({});
        set_controller_paks_updater({});
        reset_settings_for_tests();
    }
    // The stream is a temporary, so it is flushed and closed at the end of the statement: the text
    // is on disk before a following start() reads it. An existing file is truncated.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
    // A missing or malformed file makes the parser throw, which gtest reports as a failure of the
    // test, so callers needn't check that the file exists first.
    json read(const std::string& name) {
        std::ifstream in(dir_ / name);
        return json::parse(in);
    }
    // register_options with its log captured.
    std::string start() {
        // gtest allows one stderr capture at a time, so start() must not be called while a test
        // has its own capture open.
        testing::internal::CaptureStderr();
        register_options();
        return testing::internal::GetCapturedStderr();
    }

    // Declared before dir_, and alive until after TearDown, so the folder outlasts the final reset
    // of the settings.
    testkit::TempDir temp_;
    fs::path dir_;
    // Holds the most recent settings passed to the graphics sink, with enum options as their
    // numeric values: aspect_ratio is 3 for "Stretch".
    GraphicsSettings applied_{};
    int applies_ = 0;
    int pak_updates_ = 0;
};

// "Auto" resolution's help says what the renderer does with it: the picture is drawn at the
// smallest multiple of its 240 lines that is at least as tall as the window, and scaled down
// to it (a 750 px window draws 960 lines). It said "largest ... that fits the window".
TEST_F(SettingsTest, TheAutoResolutionsHelpSaysWhatIsRendered) {
    // Starting from a stored "Auto" puts the option's numeric value into applied_, which the
    // second half of the test hands to the renderer. The help text and the arithmetic are thus
    // checked against the same setting.
    write("graphics.json", R"({"resolution": "Auto"})");
    start();
    std::string help;
    // If no option has this id, help stays empty and the check of its ending fails.
    for (const auto& o : graphics_section().get_config_schema().options) {
        if (o.id == "resolution") help = o.description;
    }
    EXPECT_THAT(help, testing::EndsWith(" Auto: the smallest multiple of 240p at least as tall as the window, scaled "
                                        "down to fit it."));
    // Just the resolution is copied over; the other fields keep the defaults of GraphicsConfig, so
    // the heights below depend on the resolution mode alone.
    n64os::renderer::GraphicsConfig settings;
    settings.resolution = applied_.resolution;
    Prism::RenderUserConfig config;
    bmk::renderer::map_graphics_config(settings, config, true);
    const struct {
        uint32_t window_height;
        float lines;
    } heights[] = {{200, 240}, {240, 240}, {241, 480}, {480, 480}, {720, 720}, {721, 960}, {750, 960}, {1080, 1200}};
    // The table has a height below 240, exact multiples, and values one line past a multiple,
    // where the scale has to step up.
    for (const auto& h : heights) {
        SCOPED_TRACE(h.window_height);
        // The width is derived from the height at 4:3 in integer arithmetic (241 gives 321), the
        // same shape as the 320 by 240 picture.
        const Prism::WorkloadParams params =
            Prism::computeWorkloadParams(config, {320, 240, h.window_height * 4 / 3, h.window_height, 0});
        // Element 1 is the vertical scale, so multiplying by 240 gives the lines drawn. For a 241
        // px window 241 / 240 rounds up to 2, hence 480 lines; for 1080 px 4.5 rounds up to 5,
        // hence 1200.
        EXPECT_EQ(params.resolutionScale[1] * 240.0f, h.lines);
    }
}

// With an empty folder, start() has to create the five files, log the values and apply the
// graphics settings once.
TEST_F(SettingsTest, FirstStartWritesTheDefaults) {
    const std::string log = start();
    for (const char* f : {"general.json", "graphics.json", "sound.json", "cheats.json", "window.json"}) {
        EXPECT_TRUE(fs::exists(dir_ / f)) << f;
    }
    // The whole object is compared, so a key added to or dropped from the graphics section fails
    // here, not just a changed default. Enum options are stored by key, numbers as numbers.
    const json graphics = read("graphics.json");
    EXPECT_EQ(graphics, json::parse(R"({"antialiasing":"None","aspect_ratio":"Original","downsampling":1,
        "graphics_api":"Auto","high_precision_framebuffer":"Auto","refresh_rate":"Original",
        "refresh_rate_manual":60,"resolution":"Original","window_mode":"Windowed"})"));
    EXPECT_EQ(read("sound.json"), json::parse(R"({"master_volume":100,"mute_when_unfocused":false})"));
    EXPECT_EQ(read("general.json")["pak_port_3"], true);
    EXPECT_EQ(read("window.json")["width"], 1280);
    EXPECT_THAT(log, testing::HasSubstr("[bmk] config: graphics {\"antialiasing\":\"None\""));
    EXPECT_THAT(log, testing::HasSubstr("[bmk] config: sound {\"master_volume\":100,\"mute_when_unfocused\":false}\n"));
    // One apply for the whole start, not one per option: a sink that rebuilds something costly
    // would otherwise be run repeatedly while loading.
    EXPECT_EQ(applies_, 1);
    EXPECT_EQ(applied_.downsampling, 1);
    EXPECT_EQ(applied_.refresh_rate_manual, 60);
    // Files are indented by four spaces, members sorted.
    std::ifstream in(dir_ / "sound.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The bytes are compared, not the parsed value, so the indent, the sorted order and the
    // absence of a final newline all count.
    EXPECT_EQ(text, "{\n    \"master_volume\": 100,\n    \"mute_when_unfocused\": false\n}");
}

// Loading repairs each value by itself and writes the result back: one bad entry doesn't cost the
// others their stored values. Both the rewritten file and the values in use are checked, since
// they could differ.
TEST_F(SettingsTest, StoredValuesAreNormalised) {
    // Expected results: 9 is clamped to 4, "original2X" matches regardless of case and is written
    // back as "Original2x", 400 is clamped to 360, the number 2 is no key for antialiasing, and
    // "extra" is dropped as no such option exists.
    write("graphics.json", R"({"downsampling": 9, "resolution": "original2X", "aspect_ratio": "Stretch",
        "window_mode": "Fullscreen", "refresh_rate_manual": 400, "antialiasing": 2, "extra": 1})");
    write("sound.json", R"({"master_volume": 55.7})");
    write("window.json", R"({"x": 20000, "width": 100})");
    start();
    const json g = read("graphics.json");
    EXPECT_EQ(g["downsampling"], 4);
    EXPECT_EQ(g["resolution"], "Original2x");
    EXPECT_EQ(g["antialiasing"], "None");  // wrong kind: default
    EXPECT_FALSE(g.contains("extra"));
    // 55.7 is cut to 55, not rounded to 56, and the file gets the whole number too.
    EXPECT_EQ(read("sound.json")["master_volume"], 55);
    EXPECT_EQ(get_volume_settings().first, 55);
    // An enum's value need not be its place in the list: "Stretch" is second among the aspect
    // ratio choices but has the value 3.
    EXPECT_EQ(applied_.aspect_ratio, 3);
    EXPECT_EQ(applied_.resolution, 1);
    EXPECT_EQ(applied_.refresh_rate_manual, 360);
    EXPECT_EQ(applied_.downsampling, 4);
    // The flag follows window_mode already at start, without a call to toggle_fullscreen().
    EXPECT_TRUE(fullscreen_active.load());
    EXPECT_EQ(current_window_geometry().x, 16384);
    EXPECT_EQ(current_window_geometry().width, 320);
    EXPECT_EQ(read("window.json")["x"], 16384);
}

// The lower ends of the ranges: 0 becomes 1 for downsampling and -5 becomes 0 for the volume. The
// number 1 stored for resolution is not taken as the enum value of "Original2x"; a number where a
// key is expected gives the default, 0.
TEST_F(SettingsTest, LowValuesClampUp) {
    write("graphics.json", R"({"downsampling": 0, "resolution": 1})");
    write("sound.json", R"({"master_volume": -5})");
    start();
    EXPECT_EQ(applied_.downsampling, 1);
    EXPECT_EQ(applied_.resolution, 0);
    EXPECT_EQ(read("sound.json")["master_volume"], 0);
}

// The window's numbers: x and y within -16384..16384, the size within 320..16384, each
// truncated toward zero; the two flags as read.
TEST_F(SettingsTest, TheWindowGeometryIsReadClampedAndTruncated) {
    struct Case {
        const char* file;
        int32_t x, y, width, height;
        bool has_position, maximized;
    };
    // The first row is one past each limit and the second exactly on it. In the third, -10.9 must
    // give -10, where rounding down would give -11, and 16384.5 must give 16384. The last row
    // leaves out x and y, which then read as 0.
    const Case cases[] = {
        {R"({"x": -16385, "y": 16385, "width": 319, "height": 319})", -16384, 16384, 320, 320, false, false},
        {R"({"x": -16384, "y": 16384, "width": 320, "height": 320, "has_position": true})", -16384, 16384, 320, 320,
         true, false},
        {R"({"x": 10.9, "y": -10.9, "width": 16384.5, "height": 321.9, "maximized": true})", 10, -10, 16384, 321,
         false, true},
        {R"({"width": 16385, "height": 16385, "has_position": true, "maximized": true})", 0, 0, 16384, 16384, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // SetUp ran once for the whole test, so each row resets the settings itself; the file is
        // then written and loaded as at a first start.
        reset_settings_for_tests();
        write("window.json", c.file);
        start();
        const WindowGeometry g = current_window_geometry();
        EXPECT_EQ(g.x, c.x);
        EXPECT_EQ(g.y, c.y);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.has_position, c.has_position);
        EXPECT_EQ(g.maximized, c.maximized);
    }
}

// Three ways a file can be unusable: text that doesn't parse but has a good ".bak", valid JSON
// that isn't an object, and a directory under the file's name. The first recovers from the backup,
// the other two end with defaults, and start() gets through all of them.
TEST_F(SettingsTest, BrokenFilesFallBackToBackupThenDefaults) {
    write("sound.json", "{ not json");
    write("sound.json.bak", R"({"master_volume": 42, "mute_when_unfocused": true})");
    write("cheats.json", "[1, 2, 3]");
    fs::create_directory(dir_ / "general.json");  // a directory where the file should be
    start();
    EXPECT_EQ(get_volume_settings(), std::make_pair(42, true));
    // The recovered values are written back to the main file, so the next start no longer depends
    // on the backup.
    EXPECT_EQ(read("sound.json")["master_volume"], 42);
    EXPECT_FALSE(get_cheat_option("unlock_vorthak"));
    EXPECT_EQ(read("cheats.json")["unlock_options"], false);
    // No general.json could be read here, and the pak ports are on by default.
    EXPECT_TRUE(controller_pak_enabled(0));
}

TEST_F(SettingsTest, NamedReaders) {
    start();
    // The named reader clamps to 0..100 and truncates, so callers get a usable volume even from a
    // value that never went through a load: 150 reads as 100 and 37.9 as 37.
    const std::pair<double, int> volumes[] = {{150, 100}, {-20, 0}, {37.9, 37}};
    for (auto [stored, expect] : volumes) {
        testing::internal::CaptureStderr();
        set_config_value(Section::Sound, "master_volume", ConfigValue{stored});
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(get_volume_settings().first, expect) << stored;
    }
    EXPECT_TRUE(controller_pak_enabled(3));  // the last port, on by default
    testing::internal::CaptureStderr();
    // The argument of controller_pak_enabled counts from 0 and the keys from 1: "pak_port_4" is
    // index 3, and switching it off must leave port index 0 on.
    set_config_value(Section::General, "pak_port_4", ConfigValue{false});
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(controller_pak_enabled(0));
    EXPECT_FALSE(controller_pak_enabled(3));
    // Past the last port the answer is false, although the ports themselves default to on.
    EXPECT_FALSE(controller_pak_enabled(4));
    EXPECT_EQ(pak_port_key(0), "pak_port_1");
    // Wrong kinds and unknown keys give defaults instead of throwing: a number stored for
    // a switch that is on by default reads as on.
    testing::internal::CaptureStderr();
    set_config_value(Section::General, "pak_port_2", ConfigValue{0.0});
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(controller_pak_enabled(1));
    // Reading through the wrong type doesn't convert: the volume is 100, yet as a bool it is
    // false.
    EXPECT_FALSE(get_bool_option(sound_section(), "master_volume"));
    // An unknown key gives 3, the first of the two bounds passed in, and not 0.
    EXPECT_EQ(get_number_option(sound_section(), "nope", 3, 9), 3);
    // downsampling is a number option with default 1; the enum reader doesn't pass that number on
    // and gives 0.
    EXPECT_EQ(get_graphics_enum_option("downsampling"), 0u);
    // An empty variant is how "no such option" is told apart from a stored false or 0.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(get_section_option_value(Section::Cheats, "nope")));
}

// Follows set_config_value through its stages: store the value, rewrite that section's file, log
// one line, then run what belongs to the section. Each call has its own capture because the log is
// compared as a whole, so an extra line fails too.
TEST_F(SettingsTest, WritePathRewritesLogsAndRunsSideEffects) {
    start();
    const auto general_before = fs::last_write_time(dir_ / "general.json");

    testing::internal::CaptureStderr();
    set_config_value(Section::Cheats, "unlock_vorthak", ConfigValue{true});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] config: cheats.unlock_vorthak = true\n");
    EXPECT_EQ(read("cheats.json")["unlock_vorthak"], true);
    // The pak updater belongs to the general section; a cheat must not run it.
    EXPECT_EQ(pak_updates_, 0);

    testing::internal::CaptureStderr();
    set_config_value(Section::General, "pause_when_unfocused", ConfigValue{true});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] config: general.pause_when_unfocused = true\n");
    // The update runs for a general option that isn't a pak port as well: it hangs on the section,
    // not on the key.
    EXPECT_EQ(pak_updates_, 1);
    EXPECT_TRUE(pause_when_unfocused_enabled());

    testing::internal::CaptureStderr();
    // An enum is set by its numeric value but logged by its key, so 1 appears as "Expand". The
    // sink receives the number.
    set_config_value(Section::Graphics, "aspect_ratio", ConfigValue{uint32_t{1}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] config: graphics.aspect_ratio = \"Expand\"\n");
    EXPECT_EQ(applied_.aspect_ratio, 1);

    testing::internal::CaptureStderr();
    // An unknown key is neither stored nor written, and the log shows null as its value.
    set_config_value(Section::Sound, "no_such_key", ConfigValue{true});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] config: sound.no_such_key = null\n");
    EXPECT_FALSE(read("sound.json").contains("no_such_key"));

    // A value that names no section stores into the general section and rewrites
    // general.json, without the Controller Pak update of General.
    for (const uint32_t other : {4u, 0xFFFFFFFFu}) {
        // The value differs from the current one in each pass: it is true from the step above,
        // then false for 4, then true for 0xFFFFFFFF. A call that stored nothing would therefore
        // be noticed.
        const bool stored = other == 4u ? false : true;
        // With the file gone, reading the value back below proves that this call wrote
        // general.json, and not that an old copy happened to match.
        fs::remove(dir_ / "general.json");
        testing::internal::CaptureStderr();
        set_config_value(static_cast<Section>(other), "pause_when_unfocused", ConfigValue{stored});
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("[bmk] config: general.pause_when_unfocused = ") + (stored ? "true" : "false") + "\n")
            << other;
        EXPECT_EQ(pause_when_unfocused_enabled(), stored) << other;
        EXPECT_EQ(read("general.json")["pause_when_unfocused"], stored) << other;
        EXPECT_EQ(std::get<bool>(get_section_option_value(static_cast<Section>(other), "pause_when_unfocused")),
                  stored)
            << other;
        // Compares addresses: the fallback is the general section itself, not a copy of it.
        EXPECT_EQ(section_by_index(static_cast<Section>(other)), &general_section()) << other;
        // Still 1 from the earlier write to the general section, so neither pass ran the updater.
        EXPECT_EQ(pak_updates_, 1) << other;
    }
    (void)general_before;
}

TEST_F(SettingsTest, FailedSaveLogsAndKeepsTheValueInMemory) {
    start();
    fs::remove(dir_ / "cheats.json");
    fs::create_directories(dir_ / "cheats.json" / "inner");  // a folder the new file cannot replace
    testing::internal::CaptureStderr();
    // A failed write doesn't undo the change. The failure is logged first, then the usual value
    // line, and the new value stays in effect for this run.
    set_config_value(Section::Cheats, "unlock_options", ConfigValue{true});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[bmk] config: failed to write cheats.json (Is a directory)\n[bmk] config: cheats.unlock_options = true\n");
    EXPECT_TRUE(get_cheat_option("unlock_options"));
}

// The writes at start are said when they fail, each once, naming the file that failed; a
// file its owner made read-only is left as it is (content and mode) and its refusal said
// once in the run, however often the section is written again. The check is the
// program's own, on the mode bits, so it holds when the tests run as root.
TEST_F(SettingsTest, FailedWritesAtStartAreSaidOnceAndReadOnlyFilesAreKept) {
    // Holds one option, so a normal start would rewrite it with the remaining defaults. That it is
    // unchanged afterwards shows that the refusal worked.
    const std::string mine = "{\n    \"pause_when_unfocused\": true\n}";
    write("general.json", mine);
    fs::permissions(dir_ / "general.json", fs::perms::owner_read | fs::perms::group_read);
    write("window.json", "{}");
    fs::permissions(dir_ / "window.json", fs::perms::owner_read);
    // cheats.json is writable here and it is the backup that can't be made, so the message has to
    // name "cheats.json.bak" and not the file being saved.
    fs::create_directories(dir_ / "cheats.json.bak" / "inner");
    write("cheats.json", "{}");
    const std::string log = start();
    EXPECT_EQ(count_of(log, "[bmk] config: failed to write general.json (it is read-only)\n"), 1) << log;
    EXPECT_EQ(count_of(log, "[bmk] config: failed to write window.json (it is read-only)\n"), 1) << log;
    EXPECT_EQ(count_of(log, "[bmk] config: failed to write cheats.json.bak (Is a directory)\n"), 1) << log;
    // The total rules out a fourth failure line of any other wording or for another file, which
    // the three counts above would miss.
    EXPECT_EQ(count_of(log, "failed to write"), 3) << log;
    EXPECT_TRUE(pause_when_unfocused_enabled());  // read all the same

    // Both read-only sections are written a second time. The refusals were already said during
    // start, so the value line must be all there is.
    testing::internal::CaptureStderr();
    set_config_value(Section::General, "pak_port_1", ConfigValue{false});
    save_window_config();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] config: general.pak_port_1 = false\n");
    std::ifstream in(dir_ / "general.json");
    // Compared as text, since parsing would hide a rewrite that changed just the layout.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mine);
    EXPECT_EQ(fs::status(dir_ / "general.json").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(fs::status(dir_ / "window.json").permissions() & fs::perms::mask, fs::perms::owner_read);
    // The refusal comes before any backup is made, so no ".bak" may be left beside either file.
    EXPECT_FALSE(fs::exists(dir_ / "general.json.bak"));
    EXPECT_FALSE(fs::exists(dir_ / "window.json.bak"));

    // A file the user made writable again is written, and keeps the mode it was given.
    fs::permissions(dir_ / "general.json", fs::perms::owner_read | fs::perms::owner_write);
    // The read-only check is made anew for each write: after the mode change the same call
    // succeeds, though the file was refused earlier in the run.
    testing::internal::CaptureStderr();
    set_config_value(Section::General, "pak_port_1", ConfigValue{true});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[bmk] config: general.pak_port_1 = true\n");
    EXPECT_EQ(read("general.json")["pak_port_1"], true);
    EXPECT_EQ(fs::status(dir_ / "general.json").permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Under a file-size limit (as on a full disk) the line names the cause.
TEST_F(SettingsTest, AWriteUnderAFileSizeLimitSaysFileTooLarge) {
    // Run before the fork, so the child inherits loaded settings and existing files, and the one
    // write made under the limit is the one being tested.
    start();
    // The lines go to a pipe, which the limit does not cover.
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    // The file-size limit and the ignored signal apply to a whole process, so they are set in a
    // child and can't disturb the other tests. SIGXFSZ would by default kill the child; ignored,
    // the write fails with EFBIG instead, whose text is "File too large".
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(said[1], 2);
        ::signal(SIGXFSZ, SIG_IGN);
        // 16 bytes is less than the name of the option being saved takes with its quotes and
        // indent, so the file can't be completed.
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // After this the child leaves through _exit, which skips the fixture's TearDown and
        // gtest's own reporting; those belong to the parent.
        set_config_value(Section::Cheats, "unlock_options", ConfigValue{true});
        ::_exit(0);
    }
    int status = 0;
    // Waiting before reading works because the child's few lines fit in the pipe's buffer. Output
    // larger than that would block the child in its write while the parent waits for it to end.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so WIFEXITED catches the case where the limit
    // ended the process.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(said[1]);
    std::string log;
    char buffer[4096];
    // read returns 0 once every write end is closed: the child's went with its exit, and the
    // parent closes its own just above. With that one still open the loop would wait forever.
    for (ssize_t got; (got = ::read(said[0], buffer, sizeof buffer)) > 0;) log.append(buffer, static_cast<std::size_t>(got));
    ::close(said[0]);
    EXPECT_THAT(log, testing::HasSubstr("[bmk] config: failed to write cheats.json (File too large)\n"));
}

// A runner that keeps the writes for later, as the menus do inside a frame: the failure line
// still comes before the value line, and the side effect still runs at once.
TEST_F(SettingsTest, FailedDeferredSaveLogsTheFailureBeforeTheValue) {
    start();
    std::vector<std::function<void()>> kept;
    // The runner refers to the local vector, so it has to be removed at the end of the test,
    // before kept goes out of scope. The checks in between are EXPECTs, which don't return early
    // and skip that step.
    set_config_write_runner([&](std::function<void()> write) { kept.push_back(std::move(write)); });
    struct Case {
        Section section;
        const char* key;
        ConfigValue value;
        const char* file;
        const char* value_line;
    };
    // One section without a side effect and one with it, so that the immediate pak update is seen
    // both not to happen and to happen.
    const Case cases[] = {
        {Section::Cheats, "unlock_options", ConfigValue{true}, "cheats", "[bmk] config: cheats.unlock_options = true\n"},
        {Section::General, "pak_port_2", ConfigValue{false}, "general", "[bmk] config: general.pak_port_2 = false\n"},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / (std::string(c.file) + ".json"));
        fs::create_directories(dir_ / (std::string(c.file) + ".json") / "inner");  // a folder the file cannot replace
        const int paks_before = pak_updates_;
        testing::internal::CaptureStderr();
        set_config_value(c.section, c.key, c.value);
        // Checked before the kept writes are run, which is what shows that the side effect doesn't
        // wait for them.
        EXPECT_EQ(pak_updates_ - paks_before, c.section == Section::General ? 1 : 0) << c.key;
        // The failure can't be known before the write runs, so for its line to come first the
        // value line has to wait as well. The capture spans both the call and the run to see their
        // order.
        for (auto& run : kept) run();
        kept.clear();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[bmk] config: failed to write " + std::string(c.file) + ".json (Is a directory)\n" + c.value_line)
            << c.key;
    }
    set_config_write_runner({});
}

// Adds SDL's video part with the "dummy" driver, so windows can be created, moved and resized
// without a screen.
class WindowGeometryTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // SDL picks its driver when the video part starts, so the variable has to be set before
        // the call below.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    // Undone in the reverse order of SetUp. It also runs when the assertion in SetUp has failed.
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SettingsTest::TearDown();
    }
};

TEST_F(WindowGeometryTest, NoFileOpensCentredAtDefaultSize) {
    start();
    // current_window_geometry() is the tracked record, saved_window_geometry() the copy to open a
    // window with. The first keeps the stored numbers; the second may be fitted to the screen.
    const WindowGeometry tracked = current_window_geometry();
    EXPECT_FALSE(tracked.has_position);
    EXPECT_EQ(tracked.width, 1280);
    EXPECT_EQ(tracked.height, 960);
    EXPECT_FALSE(tracked.maximized);
    // On a smaller screen the window opens at the screen's size.
    SDL_Rect area;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0);
    testing::internal::CaptureStderr();
    // Captured because fitting the size may log a line; whether it does depends on the display, so
    // the text isn't checked here.
    const WindowGeometry g = saved_window_geometry();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(g.has_position);
    EXPECT_EQ(g.width, std::min(1280, area.w));
    EXPECT_EQ(g.height, std::min(960, area.h));
    EXPECT_FALSE(g.maximized);
}

TEST_F(WindowGeometryTest, OffScreenPositionsAreDropped) {
    SDL_Rect area;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0);
    struct Case {
        int x, y, width;
        bool kept;
    };
    // The test point is (x + width / 2, y + 8); the right and bottom edges are off.
    const Case cases[] = {
        {10, 10, 400, true},
        {area.x + area.w - 200, 10, 400, false},
        {area.x + area.w - 201, 10, 400, true},
        {10, area.y + area.h - 8, 400, false},
        {10, area.y + area.h - 9, 400, true},
        {10, area.y - 8, 400, true},
        {10, area.y - 9, 400, false},
        {area.x - 200, 10, 400, true},
        {area.x - 201, 10, 400, false},
        {area.x + area.w - 201, 10, 401, true},  // half of 401 is 200
        {area.x + area.w - 200, 10, 401, false},
        {-5000, 10, 400, false},
    };
    // For the second row the test point's x is area.x + area.w - 200 + 200, the first column past
    // the screen, so the position is dropped; one pixel further left it is kept. At the top, y =
    // area.y - 8 puts the point exactly on the first line, which still counts as on the screen.
    for (const Case& c : cases) {
        reset_settings_for_tests();
        // A height of 320 is the smallest allowed, so loading doesn't alter it. On a screen at
        // least 401 by 320 none of these sizes needs fitting either, and the sole line that can
        // appear is the one about the position.
        write("window.json",
              json{{"has_position", true}, {"x", c.x}, {"y", c.y}, {"width", c.width}, {"height", 320}}.dump());
        start();
        testing::internal::CaptureStderr();
        const WindowGeometry g = saved_window_geometry();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g.has_position, c.kept) << c.x << "," << c.y;
        // Something is logged exactly when the position was dropped.
        EXPECT_EQ(log.empty(), c.kept) << log;
        EXPECT_TRUE(current_window_geometry().has_position);  // only the copy drops it
    }
}

// A stored size is fitted to the usable area of the display the window opens on, each side
// alone, with one line; a size that fits (up to the area's own) is kept without one.
TEST_F(WindowGeometryTest, SizesLargerThanTheScreenAreFitted) {
    SDL_Rect area;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &area), 0);
    struct Case {
        bool positioned;
        int width, height;
        int fittedWidth, fittedHeight;
    };
    // Includes the area's own size, which must pass silently, and one pixel more on a single side,
    // which must shrink that side and leave the other alone.
    const Case cases[] = {
        {false, 16384, 16384, area.w, area.h},
        {true, 16384, 16384, area.w, area.h},
        {false, area.w, area.h, area.w, area.h},
        {false, area.w + 1, area.h, area.w, area.h},
        {false, area.w, area.h + 1, area.w, area.h},
        {true, 400, area.h + 1, 400, area.h},
        {false, 400, 320, 400, 320},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.positioned << " " << c.width << " x " << c.height);
        reset_settings_for_tests();
        json stored{{"width", c.width}, {"height", c.height}};
        if (c.positioned) {
            stored["has_position"] = true;
            stored["x"] = area.x;  // the test point (x + width / 2, y + 8) may lie off the screen
            stored["y"] = area.y;
        }
        write("window.json", stored.dump());
        start();
        testing::internal::CaptureStderr();
        const WindowGeometry g = saved_window_geometry();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g.width, c.fittedWidth);
        EXPECT_EQ(g.height, c.fittedHeight);
        const bool fitted = c.fittedWidth != c.width || c.fittedHeight != c.height;
        const std::string line = "[bmk] config: saved window size " + std::to_string(c.width) + " x " +
                                 std::to_string(c.height) + " is larger than the screen, fitting it to " +
                                 std::to_string(c.fittedWidth) + " x " + std::to_string(c.fittedHeight) + "\n";
        // The first check wants the exact line when a side was fitted; the second makes sure that
        // no size line of any wording appears when nothing was.
        EXPECT_EQ(log.find(line) != std::string::npos, fitted) << log;
        EXPECT_EQ(log.find("saved window size") != std::string::npos, fitted) << log;
        // Only the copy is fitted: the tracked geometry keeps the stored size.
        EXPECT_EQ(current_window_geometry().width, c.width);
    }
}

TEST_F(WindowGeometryTest, TrackingAndSavingAtExit) {
    // Tracking reads the window into memory, and save_window_config() writes that record to
    // window.json. The test checks when each step takes values over and where they are clamped.
    start();
    // Before the window exists there is nothing to track.
    track_window_geometry(nullptr);
    EXPECT_FALSE(current_window_geometry().has_position);
    EXPECT_EQ(current_window_geometry().width, 1280);
    SDL_Window* w = SDL_CreateWindow("t", 30, 40, 800, 600, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(w, nullptr);
    track_window_geometry(w);
    WindowGeometry g = current_window_geometry();
    EXPECT_TRUE(g.has_position);
    EXPECT_EQ(g.x, 30);
    EXPECT_EQ(g.y, 40);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);

    // While the graphics setting is full screen, events change nothing.
    testing::internal::CaptureStderr();
    // This changes the setting, not the SDL window, which stays an ordinary one. The new size of
    // 500 is thus ignored because of the setting alone.
    toggle_fullscreen();
    SDL_SetWindowSize(w, 500, 500);
    track_window_geometry(w);
    EXPECT_EQ(current_window_geometry().width, 800);
    toggle_fullscreen();
    const std::string log = testing::internal::GetCapturedStderr();
    // Just the two toggles are logged: tracking a window says nothing.
    EXPECT_EQ(log,
              "[bmk] config: graphics.window_mode = \"Fullscreen\"\n"
              "[bmk] config: graphics.window_mode = \"Windowed\"\n");
    EXPECT_FALSE(fullscreen_active.load());

    // Back in windowed mode, the next call picks up the size that was skipped before, so 500 by
    // 500 is what gets saved.
    track_window_geometry(w);
    save_window_config();
    const json saved = read("window.json");
    EXPECT_EQ(saved["width"], 500);
    EXPECT_EQ(saved["height"], 500);
    EXPECT_EQ(saved["x"], 30);
    EXPECT_EQ(saved["y"], 40);
    EXPECT_EQ(saved["has_position"], true);
    EXPECT_EQ(saved["maximized"], false);

    // Sizes outside 320..16384 are written clamped; the tracked record keeps them.
    SDL_SetWindowSize(w, 100, 20000);
    track_window_geometry(w);
    // An assertion, since the clamping check below means nothing if the window didn't really take
    // the small size.
    ASSERT_EQ(current_window_geometry().width, 100);
    save_window_config();
    const json clamped = read("window.json");
    EXPECT_EQ(clamped["width"], 320);
    EXPECT_EQ(clamped["height"], 16384);
    EXPECT_EQ(current_window_geometry().width, 100);
    // Each limit at its value and one past.
    const struct {
        int size, written;
    } limits[] = {{319, 320}, {320, 320}, {321, 321}, {16383, 16383}, {16384, 16384}, {16385, 16384}};
    for (const auto& l : limits) {
        SDL_SetWindowSize(w, l.size, l.size);
        track_window_geometry(w);
        ASSERT_EQ(current_window_geometry().width, l.size);
        save_window_config();
        const json limited = read("window.json");
        EXPECT_EQ(limited["width"], l.written) << l.size;
        EXPECT_EQ(limited["height"], l.written) << l.size;
    }
    SDL_DestroyWindow(w);
}

// A window that SDL has made full screen (with the setting still windowed) is not tracked:
// its place and size are the display's, not the ones to open with next time.
TEST_F(WindowGeometryTest, AFullScreenWindowIsNotTracked) {
    start();
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so testing that one
    // bit recognises both modes.
    for (const Uint32 mode : {Uint32(SDL_WINDOW_FULLSCREEN), Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP)}) {
        SCOPED_TRACE(mode);
        // Clears the tracked record alone, so the second mode starts from the defaults and can't
        // pass or fail on what the first left.
        reset_window_geometry_for_tests();
        SDL_Window* w = SDL_CreateWindow("t", 30, 40, 800, 600, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(SDL_SetWindowFullscreen(w, mode), 0) << SDL_GetError();
        ASSERT_NE(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(w, &x, &y);
        ASSERT_FALSE(x == 30 && y == 40);  // SDL reports the display's place
        // With the setting still windowed, the window's own flags are all that can stop the
        // tracking here.
        ASSERT_FALSE(fullscreen_active.load());
        track_window_geometry(w);
        const WindowGeometry g = current_window_geometry();
        EXPECT_FALSE(g.has_position);
        // The untouched defaults: neither the window's place before full screen nor the display's
        // was taken over.
        EXPECT_EQ(g.x, 0);
        EXPECT_EQ(g.y, 0);
        SDL_DestroyWindow(w);
    }
}

// A window manager's maximize needs a real display: an X server of the test's own, where
// SDL marks the window maximized at once.
class MaximizedWindowTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        std::string error;
        ASSERT_TRUE(xvfb.start(&error)) << error;
        // SDL counts the starts of a subsystem. While the count is above zero another start merely
        // raises it and keeps the old driver, so it is brought down to zero first; otherwise "x11"
        // would have no effect. The flag remembers whether to start video again afterwards.
        video_was_on = SDL_WasInit(SDL_INIT_VIDEO) != 0;
        while (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    // SDL lets go of its X connection here, while the server is still there: xvfb is a member and
    // is destroyed after TearDown. The driver then goes back to "dummy" for the tests that follow.
    void TearDown() override {
        while (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (video_was_on) {
            EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        }
        SettingsTest::TearDown();
    }
    rhi_testing::XvfbServer xvfb;
    bool video_was_on = false;
};

TEST_F(MaximizedWindowTest, AMaximizedWindowKeepsItsLastNormalPlaceAndSize) {
    start();
    SDL_Window* w = SDL_CreateWindow("t", 30, 40, 800, 600, SDL_WINDOW_RESIZABLE);
    ASSERT_NE(w, nullptr) << SDL_GetError();
    // Records the normal place and size first; these are the values that must survive the
    // maximize.
    track_window_geometry(w);
    EXPECT_FALSE(current_window_geometry().maximized);
    SDL_MaximizeWindow(w);
    ASSERT_NE(SDL_GetWindowFlags(w) & SDL_WINDOW_MAXIMIZED, 0u);
    // Stands for the size a maximized window has. Tracking may take over the maximized flag but
    // not this size, so that leaving the maximized state later has a sensible size to return to.
    SDL_SetWindowSize(w, 500, 500);
    track_window_geometry(w);
    const WindowGeometry g = current_window_geometry();
    EXPECT_TRUE(g.maximized);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    save_window_config();
    const json saved = read("window.json");
    EXPECT_EQ(saved["maximized"], true);
    EXPECT_EQ(saved["width"], 800);
    EXPECT_EQ(saved["height"], 600);
    SDL_DestroyWindow(w);
}

TEST_F(WindowGeometryTest, OddWindowModesToggleToFullscreen) {
    write("graphics.json", R"({"window_mode": "Windowed"})");
    start();
    testing::internal::CaptureStderr();
    // 5 is no choice of window_mode, whose values are 0 and 1. Toggling tests for full screen and
    // treats the rest as windowed, so the result is 1 and not some value computed from 5.
    set_config_value(Section::Graphics, "window_mode", ConfigValue{uint32_t{5}});
    toggle_fullscreen();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(get_graphics_enum_option("window_mode"), 1u);
    EXPECT_TRUE(fullscreen_active.load());
}

// Every section holds its options in registration order, each with its name, text,
// visibility, kind, range and default.
TEST_F(SettingsTest, TheSectionsHoldTheirOptionsInOrder) {
    start();
    // The four pak options differ in id and name alone and share this tail. The "<N>" is literally
    // part of the help text.
    const std::string pak = "|Saves go to saves/controllerpak_port<N>/ in the app folder.|shown|bool true type 4";
    EXPECT_EQ(describe_section(general_section()),
              (std::vector<std::string>{
                  "pak_port_1|Controller Pak in port 1" + pak, "pak_port_2|Controller Pak in port 2" + pak,
                  "pak_port_3|Controller Pak in port 3" + pak, "pak_port_4|Controller Pak in port 4" + pak,
                  "pause_when_unfocused|Pause when unfocused|Pauses the game while its window isn't the active "
                  "one.|shown|bool false type 4"}));
    EXPECT_EQ(describe_section(sound_section()),
              (std::vector<std::string>{
                  "master_volume|Master volume|0-100 (percent).|shown|number 0..100 step 1 precision 0 default 100 type 2",
                  "mute_when_unfocused|Mute when unfocused|Silences the game while its window isn't the active "
                  "one.|shown|bool false type 4"}));
    EXPECT_EQ(describe_section(cheats_section()),
              (std::vector<std::string>{
                  "infinite_health_p1|Infinite health (player 1)|Player 1's health stays full.|shown|bool false type 4",
                  "unlock_vorthak|Unlock Vorthak|Vorthak can be picked at the character select, as with the L R B L R A "
                  "code. Turning it off hides him again.|shown|bool false type 4",
                  "unlock_options|Unlock all options|All five tiers of the Options menu, as with the R L B R B L code. "
                  "Not written to the game's save: turning it off goes back to the tiers you have earned.|shown|bool "
                  "false type 4"}));
    // The window's options are hidden and have neither name nor text, as they are kept by the
    // program and not set by the user. Their ranges are the limits the clamping tests above rely
    // on.
    EXPECT_EQ(describe_section(window_section()),
              (std::vector<std::string>{
                  "has_position|||hidden|bool false type 4",
                  "x|||hidden|number -16384..16384 step 1 precision 0 default 0 type 2",
                  "y|||hidden|number -16384..16384 step 1 precision 0 default 0 type 2",
                  "width|||hidden|number 320..16384 step 1 precision 0 default 1280 type 2",
                  "height|||hidden|number 320..16384 step 1 precision 0 default 960 type 2",
                  "maximized|||hidden|bool false type 4"}));
    const std::vector<std::string> graphics = describe_section(graphics_section());
    // Stops the test before the indexing below could go past the end of a shorter list.
    ASSERT_EQ(graphics.size(), 9u);
    EXPECT_EQ(graphics[0],
              "resolution|Resolution|Original: 240p. Original2x: 480p. Auto: the smallest multiple of 240p at least as "
              "tall as the window, scaled down to fit it.|shown|enum 0=Original/Original (240p) 1=Original2x/Original 2x (480p) 2=Auto/Auto (fit "
              "window) default 0 type 1");
    EXPECT_EQ(graphics[1],
              "downsampling|Downsampling|Renders at N times the resolution and scales down (supersampling). "
              "Original/Original2x only.|shown|number 1..4 step 1 precision 0 default 1 type 2");
    EXPECT_EQ(graphics[2], "window_mode|Window mode||shown|enum 0=Windowed/Windowed 1=Fullscreen/Fullscreen default 0 type 1");
    // Compared from "|shown|" on, so the id, name and description of this option are not checked
    // here. The choices come in display order, with the value 3 before 1.
    EXPECT_EQ(graphics[3].substr(graphics[3].find("|shown|")),
              "|shown|enum 0=Original/Original 3=Stretch/Stretch to fill 1=Expand/Expand default 0 type 1");
    EXPECT_EQ(graphics[4],
              "antialiasing|Antialiasing||shown|enum 0=None/None 1=MSAA2X/MSAA 2x 2=MSAA4X/MSAA 4x 3=MSAA8X/MSAA 8x "
              "default 0 type 1");
    EXPECT_EQ(graphics[5],
              "refresh_rate|Refresh rate|Original: the game's rate. Display: the monitor's. Manual: "
              "refresh_rate_manual.|shown|enum 0=Original/Original 1=Display/Display 2=Manual/Manual default 0 type 1");
    EXPECT_EQ(graphics[6], "refresh_rate_manual|Manual refresh rate||shown|number 20..360 step 1 precision 0 default 60 type 2");
    EXPECT_EQ(graphics[7],
              "high_precision_framebuffer|High precision framebuffer||shown|enum 0=Auto/Auto 1=On/On 2=Off/Off default 0 "
              "type 1");
    EXPECT_EQ(graphics[8],
              "graphics_api|Graphics API|Takes effect on the next launch.|shown|enum 0=Auto/Auto 1=D3D12/D3D12 "
              "2=Vulkan/Vulkan default 0 type 1");
}

}  // namespace
