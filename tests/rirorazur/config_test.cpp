// The configuration store: schema, defaults, the file and its bad forms, rules.
#include "dedara/config.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <cmath>
#include <fstream>
#include <limits>
#include <unistd.h>

#include "dedara/backup_writer.h"
#include "dedara/version.h"
#include "files_fixture.h"
#include "testkit/planted_links.h"

namespace {

using namespace filestest;
using namespace dedara::config;
using nlohmann::json;

// Fixture for tests that touch the store's files. Sections come from a factory rather than a
// member, so two of them in one test share nothing but the file on disk, and a value seen in the
// second must have gone through a save and a load.
class ConfigTest : public DataFolderTest {
protected:
    // A section with one row of each kind.
    static Config make_section() {
        // The second argument is the id. It names the file, so this section lives in
        // "graphics.json", which file() and the literal paths below rely on.
        Config c("Graphics", "graphics");
        // Entry values are 0, 1 and 5, with a gap, so a value cannot be mistaken for a position in
        // the list. The last argument, the default, is a value too: 1 means "Expand".
        c.add_enum_option("aspect", "Aspect", "", {{0, "Original", "4:3"}, {1, "Expand", "Wide"}, {5, "Manual", ""}}, 1);
        // After the description come minimum, maximum, step, precision, the percent flag and the
        // default. Precision 0 makes this an integer row, stored as a JSON integer; "gamma" below
        // has precision 1 and is stored as a float.
        c.add_number_option("scale", "Scale", "", 1, 8, 1, 0, false, 2);
        c.add_number_option("gamma", "Gamma", "", 0.5, 2.0, 0.1, 1, false, 1.0);
        c.add_bool_option("vsync", "V-Sync", "", true);
        // A string row is built by hand as a whole ConfigOption, so the fields must follow the
        // struct's order, and the type must agree with the alternative held in the last field.
        c.add_option(ConfigOption{"title", "Title", "", false, ConfigOptionType::String, ConfigOptionString{"bmk"}});
        return c;
    }
    fs::path file() const { return dir_ / "graphics.json"; }
    // json::parse throws on text that is not valid JSON, so reading a file through this helper
    // also checks that the store left a whole document there.
    json stored(const fs::path& p) const { return json::parse(slurp(p)); }
};

// Reads a value as the alternative the test expects. std::get throws when the variant holds
// another one, std::monostate included, so a wrong kind fails the test instead of being converted.
template <typename T>
T as(const ConfigValue& v) {
    return std::get<T>(v);
}

// With no file present the load still succeeds, and it saves the defaults as a side effect. Enums
// are stored by key: the default value 1 appears as "Expand".
TEST_F(ConfigTest, FirstLoadOfASectionWritesItsDefaults) {
    Config c = make_section();
    ASSERT_TRUE(c.load_config());
    const json doc = stored(file());
    EXPECT_EQ(doc, json::parse(R"({"aspect":"Expand","scale":2,"gamma":1.0,"vsync":true,"title":"bmk"})"));
    // The comparison above cannot tell 2 from 2.0, because nlohmann::json compares integers and
    // floats by numeric value. The stored kind therefore needs checks of its own.
    EXPECT_TRUE(doc["scale"].is_number_integer());
    EXPECT_TRUE(doc["gamma"].is_number_float());
    EXPECT_EQ(slurp(file()).back(), '}');  // no line break after the last brace
    EXPECT_NE(slurp(file()).find("\n    \"aspect\""), std::string::npos);  // four-space indent
}

// The helpers make whole rows: every field of each kind read back from the schema, with
// values that tell the fields apart, and the row's place by its id.
TEST_F(ConfigTest, TheRowHelpersFillEveryFieldOfTheirRow) {
    Config c("General", "general");
    c.add_enum_option("aspect", "Aspect", "Shape", {{0, "Original", "4:3"}, {5, "Manual", "Set"}}, 5, true);
    c.add_number_option("gamma", "Gamma", "Brightness", 0.5, 2.0, 0.1, 2, true, 1.25, true);
    c.add_bool_option("vsync", "V-Sync", "Sync", true, true);
    c.add_number_option("scale", "Scale", "", -3, 9, 0.25, 0, false, 4);
    const ConfigSchema& schema = c.get_config_schema();
    // An ASSERT rather than an EXPECT, since the lines below index the rows up to 3 and would read
    // past the end of a shorter list.
    ASSERT_EQ(schema.options.size(), 4u);

    const ConfigOption& e = schema.options[0];
    EXPECT_EQ(e.id, "aspect");
    EXPECT_EQ(e.name, "Aspect");
    EXPECT_EQ(e.description, "Shape");
    EXPECT_TRUE(e.hidden);
    EXPECT_EQ(e.type, ConfigOptionType::Enum);
    const auto& ev = std::get<ConfigOptionEnum>(e.variant);
    ASSERT_EQ(ev.options.size(), 2u);
    EXPECT_EQ(ev.options[1].value, 5);
    EXPECT_EQ(ev.options[1].key, "Manual");
    EXPECT_EQ(ev.options[1].name, "Set");
    // The default is kept as the entry's value, 5, and not as its position, which would be 1 in
    // this list of two.
    EXPECT_EQ(ev.default_value, 5u);

    const ConfigOption& n = schema.options[1];
    EXPECT_EQ(n.id, "gamma");
    EXPECT_EQ(n.name, "Gamma");
    EXPECT_EQ(n.description, "Brightness");
    EXPECT_TRUE(n.hidden);
    EXPECT_EQ(n.type, ConfigOptionType::Number);
    const auto& nv = std::get<ConfigOptionNumber>(n.variant);
    EXPECT_EQ(nv.min, 0.5);
    EXPECT_EQ(nv.max, 2.0);
    EXPECT_EQ(nv.step, 0.1);
    EXPECT_EQ(nv.precision, 2);
    EXPECT_TRUE(nv.percent);
    EXPECT_EQ(nv.default_value, 1.25);

    const ConfigOption& b = schema.options[2];
    EXPECT_EQ(b.id, "vsync");
    EXPECT_EQ(b.name, "V-Sync");
    EXPECT_EQ(b.description, "Sync");
    EXPECT_TRUE(b.hidden);
    EXPECT_EQ(b.type, ConfigOptionType::Bool);
    EXPECT_TRUE(std::get<ConfigOptionBool>(b.variant).default_value);

    // This row leaves out the trailing hidden argument and passes integers, which must arrive as
    // the doubles -3.0, 9.0 and 4.0.
    const auto& sv = std::get<ConfigOptionNumber>(schema.options[3].variant);
    EXPECT_FALSE(schema.options[3].hidden);  // the default
    EXPECT_EQ(sv.min, -3.0);
    EXPECT_EQ(sv.max, 9.0);
    EXPECT_EQ(sv.step, 0.25);
    EXPECT_EQ(sv.precision, 0);
    EXPECT_FALSE(sv.percent);
    EXPECT_EQ(sv.default_value, 4.0);

    // options_by_id maps an id to its index in the options vector, in the order the rows were
    // added. Rules name rows by these same indexes, so inserting a row ahead of others shifts what
    // they refer to.
    for (const auto& [id, place] : {std::pair<const char*, std::size_t>{"aspect", 0}, {"gamma", 1}, {"vsync", 2},
                                    {"scale", 3}}) {
        EXPECT_EQ(schema.options_by_id.at(id), place) << id;
    }
    // Nothing has been loaded or set here: a row holds its default from the moment it is added.
    EXPECT_EQ(as<uint32_t>(c.get_option_value("aspect")), 5u);
    EXPECT_EQ(as<double>(c.get_option_value("gamma")), 1.25);
    EXPECT_TRUE(as<bool>(c.get_option_value("vsync")));
}

TEST_F(ConfigTest, SavedValuesLoadBackAndEnumKeysIgnoreCase) {
    Config c = make_section();
    // The argument's type picks the variant alternative, hence uint32_t for an enum and 4.0 rather
    // than 4 for a number. The setters change memory; the file gets the values from save_config().
    c.set_option_value("aspect", uint32_t{5});
    c.set_option_value("scale", 4.0);
    c.set_option_value("vsync", false);
    c.set_option_value("title", std::string("mine"));
    ASSERT_TRUE(c.save_config());

    Config d = make_section();
    ASSERT_TRUE(d.load_config());
    EXPECT_EQ(as<uint32_t>(d.get_option_value("aspect")), 5u);
    EXPECT_EQ(as<double>(d.get_option_value("scale")), 4.0);
    EXPECT_FALSE(as<bool>(d.get_option_value("vsync")));
    EXPECT_EQ(as<std::string>(d.get_option_value("title")), "mine");

    // The file now has a single member, while d still holds scale 4.0 from the load before.
    // Reading 2.0 afterwards shows that a load resets absent rows to their defaults instead of
    // keeping what was in memory.
    spit(file(), R"({"aspect":"mAnUaL"})");
    ASSERT_TRUE(d.load_config());
    EXPECT_EQ(as<uint32_t>(d.get_option_value("aspect")), 5u);
    EXPECT_EQ(as<double>(d.get_option_value("scale")), 2.0);  // missing member: default
    // Every letter counts, the last as much as the first: no entry is "ManuaX".
    spit(file(), R"({"aspect":"ManuaX"})");
    ASSERT_TRUE(d.load_config());
    // The load before this one left 5 here, so 1 is the row's default and not a value carried
    // over.
    EXPECT_EQ(as<uint32_t>(d.get_option_value("aspect")), 1u);
    spit(file(), R"({"aspect":"MANUAL"})");
    ASSERT_TRUE(d.load_config());
    EXPECT_EQ(as<uint32_t>(d.get_option_value("aspect")), 5u);
    spit(file(), R"({"aspect":"eXPAND"})");
    ASSERT_TRUE(d.load_config());
    EXPECT_EQ(as<uint32_t>(d.get_option_value("aspect")), 1u);
}

TEST_F(ConfigTest, NumbersAreWrittenByTheirPrecision) {
    Config c = make_section();
    struct Case {
        const char* id;
        double value;
        json expect;
    };
    // An integer row is truncated toward zero, so 7.9 gives 7 and -2.5 gives -2, then held to the
    // signed 32-bit ends, so 1e12 gives 2147483647. The row's own range of 1 to 8 plays no part,
    // as -2 shows. Gamma has a precision above 0 and keeps 7.9 as it is, though its maximum is
    // 2.0.
    const Case cases[] = {
        {"scale", 7.9, 7},          {"scale", -2.5, -2},          {"gamma", 7.9, 7.9},
        {"scale", 1e12, 2147483647}, {"scale", -1e12, -2147483648LL},
        // Each end of the signed 32-bit range at its value and one inside it.
        {"scale", 2147483647.0, 2147483647},   {"scale", 2147483646.0, 2147483646},
        {"scale", 2147483646.5, 2147483646},   {"scale", -2147483648.0, -2147483648LL},
        {"scale", -2147483647.0, -2147483647}, {"scale", -2147483647.5, -2147483647},
    };
    for (const Case& k : cases) {
        c.set_option_value(k.id, k.value);
        // get_json_config() builds the document from memory, so no file is involved and one Config
        // can serve all the cases, each set replacing the last.
        EXPECT_EQ(c.get_json_config()[k.id], k.expect) << k.id << " " << k.value;
    }
    // The setter takes the value, but an enum is written by its key and 3 has none here, so the
    // member is dropped from the document.
    c.set_option_value("aspect", uint32_t{3});  // no entry has it: left out
    EXPECT_FALSE(c.get_json_config().contains("aspect"));
}

// These texts are valid JSON with unusable content. That is a milder case than a file that does
// not parse: the rows fall back to their defaults, the load succeeds and the file stays in place.
TEST_F(ConfigTest, UnusableStoredValuesGiveTheDefaults) {
    struct Case {
        const char* text;
        const char* what;
    };
    const Case cases[] = {
        {R"([1, 2, 3])", "an array"},
        {R"("text")", "a string"},
        {R"(42)", "a number"},
        {R"(null)", "null"},
        {R"({"aspect": 1, "scale": "big", "gamma": true, "vsync": 1, "title": 5})", "wrong kinds"},
        {R"({"aspect": "Nothing", "scale": 1e40, "gamma": null, "vsync": "yes", "title": {}})", "unknown key, huge"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        spit(file(), k.text);
        Config c = make_section();
        // Moved away from its default of true before the load, so the check below passes if the
        // load itself puts the default back, even when the document is not an object at all.
        c.set_option_value("vsync", false);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(c.load_config());
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[config] "), std::string::npos);
        EXPECT_EQ(as<uint32_t>(c.get_option_value("aspect")), 1u);
        EXPECT_EQ(as<double>(c.get_option_value("scale")), 2.0);
        EXPECT_EQ(as<double>(c.get_option_value("gamma")), 1.0);
        EXPECT_TRUE(as<bool>(c.get_option_value("vsync")));
        EXPECT_EQ(as<std::string>(c.get_option_value("title")), "bmk");
        EXPECT_EQ(slurp(file()), k.text);  // a document that parses is not rewritten
    }
}

// A stored member converted for its row: the value when the member is of the row's kind
// (an enum by its key, letters in any case), else the row's default. A section's integer
// row takes only what a signed 32-bit integer holds; a mod's takes any number.
TEST_F(ConfigTest, AStoredMemberConvertsByItsRowsKind) {
    const Config section = make_section();
    Config mod = Config::Config_for_mod();
    mod.add_number_option("level", "Level", "", 0, 10, 1, 0, false, 3);
    // Finds a row by going from its id to its index and from there to the options vector. Both
    // lookups use at(), so a mistyped id in the table throws instead of reading some other row.
    auto row = [](const Config& c, const std::string& id) -> const ConfigOption& {
        return c.get_config_schema().options.at(c.get_config_schema().options_by_id.at(id));
    };
    struct Case {
        const Config* config;
        const char* id;
        const char* member;
        // Comparing ConfigValue variants compares the alternative as well as the value, so
        // uint32_t{5} does not equal 5.0 and the table checks the kind of each result too.
        ConfigValue expected;
    };
    // Defaults mark a refusal: 1 for aspect, 2.0 for scale, 1.0 for gamma, true for vsync, 3.0 for
    // level. Scale keeps 7.5 here although its precision is 0, because truncation belongs to
    // writing. It refuses 2147483648, one past the signed 32-bit maximum, while gamma takes
    // 3000000000 since the limit applies to integer rows of a section, and the mod's integer row
    // takes it as well.
    const Case cases[] = {
        {&section, "aspect", R"("Manual")", uint32_t{5}},
        {&section, "aspect", R"("oRIGINAL")", uint32_t{0}},
        {&section, "aspect", R"("Nothing")", uint32_t{1}},
        {&section, "aspect", "5", uint32_t{1}},  // a number is never an enum value
        {&section, "aspect", "null", uint32_t{1}},
        {&section, "scale", "7", 7.0},
        {&section, "scale", "-4", -4.0},
        {&section, "scale", "7.5", 7.5},
        {&section, "scale", "99", 99.0},  // not clamped to the row's range
        {&section, "scale", "2147483647", 2147483647.0},
        {&section, "scale", "2147483648", 2.0},
        {&section, "scale", "18446744073709551615", 2.0},
        {&section, "scale", R"("7")", 2.0},
        {&section, "scale", "true", 2.0},
        {&section, "gamma", "1.75", 1.75},
        {&section, "gamma", "3000000000", 3e9},
        {&section, "gamma", "[1.5]", 1.0},
        {&section, "vsync", "false", false},
        {&section, "vsync", "0", true},
        {&section, "vsync", R"("false")", true},
        {&section, "title", R"("mine")", std::string("mine")},
        {&section, "title", R"("")", std::string()},
        {&section, "title", "5", std::string("bmk")},
        {&section, "title", "{}", std::string("bmk")},
        {&mod, "level", "3000000000", 3e9},
        {&mod, "level", "18446744073709551615", 18446744073709551615.0},
        {&mod, "level", R"("x")", 3.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.id << " <- " << k.member);
        // The conversion is called directly on a parsed member, without a file or a load, and it
        // does not change the Config, which is const here.
        EXPECT_EQ(k.config->parse_option_value(row(*k.config, k.id), json::parse(k.member)), k.expected);
    }
}

// The rows allow 1 to 8 and 0.5 to 2.0. A load neither clamps to those limits nor falls back to
// the default, so code that uses a value must not assume that it lies within them.
TEST_F(ConfigTest, ANumberOutsideTheRowRangeIsLoadedUnchanged) {
    spit(file(), R"({"scale": 99, "gamma": -3.25})");
    Config c = make_section();
    ASSERT_TRUE(c.load_config());
    EXPECT_EQ(as<double>(c.get_option_value("scale")), 99.0);
    EXPECT_EQ(as<double>(c.get_option_value("gamma")), -3.25);
}

// An integer row of the program's own settings takes a stored number the signed 32-bit range
// holds, each end at its value, and refuses the number one past it (the row keeps its default).
TEST_F(ConfigTest, AnIntegerRowLoadsTheSigned32BitRangeAndNoFurther) {
    // The result 2.0 is the row's default and marks a refusal. The limit is tested on the number
    // as stored, before any truncation: -2147483648.5 is refused although cutting off its fraction
    // would bring it into range.
    const std::pair<const char*, double> cases[] = {
        {"-2147483648", -2147483648.0}, {"-2147483649", 2.0},          {"-2147483648.5", 2.0},
        {"2147483647", 2147483647.0},   {"2147483648", 2.0},           {"2147483647.5", 2.0},
    };
    for (const auto& [text, expect] : cases) {
        SCOPED_TRACE(text);
        spit(file(), std::string(R"({"scale": )") + text + "}");
        Config c = make_section();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(c.load_config());
        // Ends the capture. GoogleTest allows one stderr capture at a time, so it has to be closed
        // before the next pass opens another.
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(as<double>(c.get_option_value("scale")), expect);
    }
}

TEST_F(ConfigTest, ABrokenFileFallsBackToItsBak) {
    // Written once, ahead of the loop: each pass breaks the main file again, so a load that
    // recovers must leave a .bak that still gives 3 on the next pass.
    spit(dir_ / "graphics.json.bak", R"({"scale": 3})");
    // A document cut off before its closing brace, an empty file and bytes that are not UTF-8 all
    // take the same way to the previous copy.
    for (const char* broken : {"{\"scale\": 4", "", "\xff\xfe garbage"}) {
        spit(file(), broken);
        Config c = make_section();
        ASSERT_TRUE(c.load_config());
        EXPECT_EQ(as<double>(c.get_option_value("scale")), 3.0) << broken;
    }
    // A missing main file does not count as a first start while a .bak exists: the load gives 3,
    // not the default 2.
    fs::remove(file());  // a .bak only
    Config c = make_section();
    ASSERT_TRUE(c.load_config());
    EXPECT_EQ(as<double>(c.get_option_value("scale")), 3.0);
}

// What the user wrote is never lost: a file the store cannot use is moved aside as
// ".invalid" with one line saying so, and the section's own file takes its place.
TEST_F(ConfigTest, AnUnusableFileIsKeptAsideAndSaidSo) {
    struct Case {
        const char* what;
        std::string text;  // empty with `folder`: a folder by the file's name
        bool folder;
        const char* reason;
    };
    // The NUL case passes its length, 13, because a std::string made from the bare literal would
    // stop at the NUL. In the UTF-8 case C3 opens a two-byte character but 28 cannot continue one.
    // The nested case goes 100000 brackets deep inside an object, far past the limit of 64, and
    // must be refused with a message rather than exhaust the stack.
    const Case cases[] = {
        {"garbage", "{ not json", false, "is not valid JSON"},
        {"empty", "", false, "is empty"},
        {"NUL bytes", std::string("{\"scale\"\0: 4}", 13), false, "is not valid JSON"},
        {"invalid UTF-8", "{\"title\": \"\xC3\x28\xFF\"}", false, "is not valid JSON"},
        {"deep nesting", "{\"scale\": " + std::string(100000, '[') + std::string(100000, ']') + "}", false,
         "is nested more than 64 levels deep"},
        {"a folder", "", true, "is a folder"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Both names are cleared before each pass. The last pass left a rewritten settings file
        // and an .invalid copy, and this pass must start with neither. remove_all is used because
        // either may be a folder.
        fs::remove_all(file());
        fs::remove_all(dir_ / "graphics.json.invalid");
        // The inner folder gives the folder some content, so finding it later under ".invalid"
        // shows that the folder was moved whole and not replaced by an empty one.
        if (k.folder) fs::create_directories(file() / "inner");
        else spit(file(), k.text);
        Config c = make_section();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(c.load_config());
        const std::string log = testing::internal::GetCapturedStderr();
        // The whole log is compared, so a second line would fail the test. No .bak exists in these
        // cases, which is why the message ends with the defaults and not with the previous copy.
        EXPECT_EQ(log, "[config] " + file().string() + " " + k.reason + "; kept it as " + file().string() +
                           ".invalid, using the defaults\n");
        EXPECT_EQ(as<double>(c.get_option_value("scale")), 2.0);
        // The defaults are also written to the file's own name, which is what lets the second load
        // below run silently.
        EXPECT_EQ(stored(file())["scale"], 2);
        if (k.folder) {
            EXPECT_TRUE(fs::is_directory(dir_ / "graphics.json.invalid" / "inner"));
        }
        else EXPECT_EQ(slurp(dir_ / "graphics.json.invalid"), k.text);
        EXPECT_EQ(testkit::temporary_files(dir_ / "graphics.json"), std::vector<std::string>{});

        // The next load reads the rewritten file without a word.
        Config again = make_section();
        testing::internal::CaptureStderr();
        ASSERT_TRUE(again.load_config());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(ConfigTest, AnEarlierCopyThatIsAFolderWithContentIsKeptToo) {
    // A folder with content cannot be replaced by a rename, so the name ".invalid" is taken and
    // the broken file has to go to the next free one, ".invalid.1".
    fs::create_directories(dir_ / "graphics.json.invalid" / "inner");
    spit(file(), "{ broken");
    Config c = make_section();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(c.load_config());
    // The comma in the searched text pins the end of the name, so ".invalid.10" would not match.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("kept it as " + file().string() + ".invalid.1,"),
              std::string::npos);
    EXPECT_EQ(slurp(dir_ / "graphics.json.invalid.1"), "{ broken");
    EXPECT_TRUE(fs::is_directory(dir_ / "graphics.json.invalid" / "inner"));
}

// A save killed while it copies the old file to ".bak" leaves the earlier ".bak" whole,
// and the file itself as it was.
void kill_while_copying(dedara::BackupStep step, const fs::path&) {
    // SIGKILL cannot be caught, so no handler or destructor gets to tidy up: the disk stays
    // exactly as it was at the moment the copy began.
    if (step == dedara::BackupStep::BackupCopyBegun) ::raise(SIGKILL);
}

TEST_F(ConfigTest, ASaveKilledWhileItCopiesTheOldFileKeepsTheEarlierBak) {
    Config c = make_section();
    ASSERT_TRUE(c.load_config());  // scale 2
    // Three generations are needed. The defaults hold 2, this save puts 3 in the file and moves 2
    // to the .bak, and the save of 4 is the one that gets killed.
    c.set_option_value("scale", 3.0);
    ASSERT_TRUE(c.save_config());
    c.set_option_value("scale", 4.0);
    EXPECT_EQ(run_in_child([&] {
                  // The hook is installed inside the child process, so it dies with the child and
                  // later saves in the test process run without it.
                  dedara::set_backup_step_hook(kill_while_copying);
                  c.save_config();
              }),
              SIGKILL);
    // The file still holds 3, so the new text does not take its place before the old file has been
    // copied. The .bak still holds 2 although its copy had begun, so that copy is not written
    // straight over it.
    EXPECT_EQ(stored(file())["scale"], 3);
    EXPECT_EQ(stored(dir_ / "graphics.json.bak")["scale"], 2);
}

// Saving a section never writes through a link planted beside its file, and a file
// larger than any settings file is set aside rather than copied to ".bak".
TEST_F(ConfigTest, SavingWritesNoLinkAndCopiesNoOversizedFile) {
    for (const testkit::PlantedLink& link : testkit::kPlantedLinks) {
        SCOPED_TRACE(testkit::describe(link));
        testkit::OutsideFile outside;
        // Each kind of link starts from a clean pair. Without the removal, the load would read the
        // 5 saved in the last pass, and the .bak would not end up holding 2.
        fs::remove(file());
        fs::remove(dir_ / "graphics.json.bak");
        Config c = make_section();
        ASSERT_TRUE(c.load_config());  // writes the defaults
        // Planted after the defaults are written and before the save, so the save is the step that
        // meets the link.
        outside.plant(file(), link);
        c.set_option_value("scale", 5.0);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(c.save_config());
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(outside.untouched());
        // Both names must end up as ordinary files, so a link found at either one is replaced and
        // not followed.
        EXPECT_TRUE(testkit::plain_file(file()));
        EXPECT_TRUE(testkit::plain_file(dir_ / "graphics.json.bak"));
        EXPECT_EQ(stored(file())["scale"], 5);
        EXPECT_EQ(stored(dir_ / "graphics.json.bak")["scale"], 2);
    }

    spit(file(), "{}");
    // Lengthens the two-byte file to one byte over the limit without the test having to write out
    // 16 MiB itself.
    ASSERT_EQ(::truncate(file().c_str(), static_cast<off_t>(kMaxJsonFileSize + 1)), 0);
    testing::internal::CaptureStderr();
    Config c = make_section();
    // This section was never loaded, so it saves its default scale of 2. The oversized file is
    // moved aside first, the save still succeeds, and the .bak from the last pass of the loop
    // stays as it was.
    EXPECT_TRUE(c.save_config());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is larger than 16 MiB; kept it as " + file().string() +
                                                          ".invalid rather than copy it"),
              std::string::npos);
    EXPECT_EQ(fs::file_size(dir_ / "graphics.json.invalid"), kMaxJsonFileSize + 1);
    EXPECT_EQ(stored(dir_ / "graphics.json.bak")["scale"], 2);
    EXPECT_EQ(stored(file())["scale"], 2);
}

TEST_F(ConfigTest, AnUnreadableFileIsKeptAsideWithItsReason) {
    // Root ignores permission bits, so the file would open normally and the case could not arise.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    spit(file(), R"({"scale": 5})");
    fs::permissions(file(), fs::perms::none);
    Config c = make_section();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(c.load_config());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be opened (Permission denied); kept it as"),
              std::string::npos);
    // The file was moved with its mode unchanged and still grants nobody access. The owner's read
    // right is restored so that the test can compare the content.
    fs::permissions(dir_ / "graphics.json.invalid", fs::perms::owner_read);
    EXPECT_EQ(slurp(dir_ / "graphics.json.invalid"), R"({"scale": 5})");
}

// Falling back to the .bak does not discard the broken file: the values come from the previous
// copy, and the unusable text is still kept as ".invalid".
TEST_F(ConfigTest, ABrokenFileWithAGoodBakUsesItAndKeepsTheBrokenOne) {
    spit(file(), "{ not json");
    spit(dir_ / "graphics.json.bak", R"({"scale": 3})");
    Config c = make_section();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(c.load_config());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("using its previous copy"), std::string::npos);
    EXPECT_EQ(as<double>(c.get_option_value("scale")), 3.0);
    EXPECT_EQ(slurp(dir_ / "graphics.json.invalid"), "{ not json");
}

TEST_F(ConfigTest, AnUnusableValueIsLoggedAsAShortExcerpt) {
    // An array in a string row is unusable, and the log quotes it as JSON text. The value is over
    // 100000 bytes long, while the whole log, path included, must stay under 300.
    spit(file(), "{\"title\": [\"" + std::string(100000, 'x') + "\"]}");
    Config c = make_section();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(c.load_config());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_LT(log.size(), 300u) << log.substr(0, 300);
    EXPECT_NE(log.find("unusable value [\"xxxx"), std::string::npos) << log.substr(0, 300);
    EXPECT_NE(log.find("... for \"title\"; using its default"), std::string::npos);

    // The excerpt's 60 bytes end before a character they would split: the 61st byte is the
    // first of a two-byte character, or the second.
    std::string e40;
    for (int i = 0; i < 40; ++i) e40 += "\xC3\xA9";  // é
    std::string e29, e28;
    for (int i = 0; i < 29; ++i) e29 += "\xC3\xA9";
    for (int i = 0; i < 28; ++i) e28 += "\xC3\xA9";
    // Repeats a whole multi-byte character. The std::string constructor that takes a count repeats
    // a single byte and cannot do this.
    auto rep = [](const char* c, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += c;
        return out;
    };
    // The opening bracket and quote take 2 bytes, so 29 two-byte characters end exactly at byte
    // 60. With an "a" in front, 3 + 28 * 2 = 59 and the 29th character would be split, so it is
    // dropped. For three-byte characters the excerpts hold 2 + 19 * 3 = 59, 3 + 19 * 3 = 60 and 4
    // + 18 * 3 = 58 bytes.
    const struct {
        std::string title;
        std::string excerpt;
    } cases[] = {
        {"[\"" + e40 + "\"]", "[\"" + e29 + "..."},
        {"[\"a" + e40 + "\"]", "[\"a" + e28 + "..."},
        // A second byte with every low bit set (U+00FF), and three-byte characters (U+20AC)
        // cut at their second and at their third byte.
        {"[\"" + rep("\xC3\xBF", 40) + "\"]", "[\"" + rep("\xC3\xBF", 29) + "..."},
        {"[\"a" + rep("\xC3\xBF", 40) + "\"]", "[\"a" + rep("\xC3\xBF", 28) + "..."},
        {"[\"" + rep("\xE2\x82\xAC", 30) + "\"]", "[\"" + rep("\xE2\x82\xAC", 19) + "..."},
        {"[\"a" + rep("\xE2\x82\xAC", 30) + "\"]", "[\"a" + rep("\xE2\x82\xAC", 19) + "..."},
        {"[\"ab" + rep("\xE2\x82\xAC", 30) + "\"]", "[\"ab" + rep("\xE2\x82\xAC", 18) + "..."},
    };
    for (const auto& k : cases) {
        spit(file(), "{\"title\": " + k.title + "}");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(c.load_config());
        const std::string line = testing::internal::GetCapturedStderr();
        // The text that follows the excerpt is part of the search, so an excerpt even one
        // character longer or shorter would not be found.
        EXPECT_NE(line.find("unusable value " + k.excerpt + " for \"title\""), std::string::npos) << line;
    }
}

TEST(ConfigJson, DepthLimitCountsBracketsOutsideStrings) {
    nlohmann::json out;
    std::string why;
    // Exactly kMaxJsonDepth nested arrays, the deepest text still accepted. One more pair around
    // it makes 65 levels and is refused.
    const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(parse_json_text(deepest, out, &why));
    EXPECT_FALSE(parse_json_text("[" + deepest + "]", out, &why));
    EXPECT_EQ(why, "is nested more than 64 levels deep");
    // Brackets inside strings (and escaped quotes) do not count.
    EXPECT_TRUE(parse_json_text("[\"\\\"" + std::string(200, '[') + "\"]", out, &why)) << why;
    // The escaped quote counts as one character beside the 200 brackets. Had it been taken for the
    // end of the string, the brackets would have counted as nesting and the text would have been
    // refused.
    EXPECT_EQ(out[0].get<std::string>().size(), 201u);
}

// A stream is read whole and parsed: a missing file, text that does not parse and a file
// past the size limit read as nothing; one of exactly the limit is read.
TEST_F(ConfigTest, JsonStreamsAreReadWholeUpToTheSizeLimit) {
    // Starts as an empty object, not null, so the comparison after the failed read shows that a
    // missing file leaves the caller's value untouched.
    json out = json::object();
    std::ifstream missing(dir_ / "missing.json");
    EXPECT_FALSE(read_json_file(missing, out));
    EXPECT_EQ(out, json::object());

    spit(dir_ / "good.json", R"({"a": [1, 2]})");
    std::ifstream good(dir_ / "good.json");
    EXPECT_TRUE(read_json_file(good, out));
    EXPECT_EQ(out, json::parse(R"({"a": [1, 2]})"));
    // The reader closes the stream it was given, after a successful read and, as checked below,
    // after a failed parse too. A caller cannot go on reading from it.
    EXPECT_FALSE(good.is_open());

    spit(dir_ / "broken.json", R"({"a": [1, 2})");
    std::ifstream broken(dir_ / "broken.json");
    EXPECT_FALSE(read_json_file(broken, out));
    EXPECT_FALSE(broken.is_open());

    // 16 MiB of text: a number and spaces after it.
    constexpr std::size_t kLimit = std::size_t{16} << 20;
    for (const auto& [size, read] : {std::pair{kLimit, true}, std::pair{kLimit + 1, false}}) {
        // Spaces after the number are valid JSON whitespace, so both texts parse to 7 and the size
        // alone decides the outcome.
        std::string text = "7";
        text.resize(size, ' ');
        spit(dir_ / "large.json", text);
        std::ifstream large(dir_ / "large.json");
        // Reset before the read, so a 7 left by an earlier pass cannot stand in for a value read
        // in this one.
        out = json();
        EXPECT_EQ(read_json_file(large, out), read) << size;
        if (read) {
            EXPECT_EQ(out, json(7)) << size;
        }
    }
}

TEST_F(ConfigTest, AFullDiskFailsTheSaveAndKeepsTheFile) {
    Config c = make_section();
    ASSERT_TRUE(c.load_config());
    const std::string before = slurp(file());
    c.set_option_value("scale", 6.0);
    // A full disk: a writer that may not make files longer than 16 bytes.
    EXPECT_EQ(exit_status_of_child([&] {
                  // The limit is set in the child, which leaves the test process free to save
                  // afterwards. The child's exit status is inverted: 0 means that the save
                  // reported failure, as it must.
                  on_a_full_disk(16);
                  ::_exit(c.save_config() ? 1 : 0);
              }),
              0);
    EXPECT_EQ(slurp(file()), before);
    // The failed save also has to remove its partly written temporary file, not merely leave the
    // real one alone.
    EXPECT_EQ(testkit::temporary_files(dir_ / "graphics.json"), std::vector<std::string>{});
    // The value 6 was set before the child was started and is still held in memory here, so once
    // there is room the same object can simply save again.
    EXPECT_TRUE(c.save_config());
    EXPECT_EQ(stored(file())["scale"], 6);
}

// An unknown id is not an error: reading it gives std::monostate and setting it is ignored. In
// particular, setting does not create a row that would later reach the file.
TEST_F(ConfigTest, UnknownIdsReadNoneAndSetNothing) {
    Config c = make_section();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(c.get_option_value("nope")));
    c.set_option_value("nope", 1.0);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(c.get_option_value("nope")));
    EXPECT_FALSE(c.get_json_config().contains("nope"));
}

TEST_F(ConfigTest, RulesDisableAndHideDependents) {
    Config c("General", "general");
    c.add_enum_option("mode", "Mode", "", {{0, "Off", ""}, {1, "On", ""}}, 0);
    c.add_bool_option("detail", "Detail", "", false);
    c.add_bool_option("secret", "Secret", "", false, /*hidden=*/true);
    // Taken by reference, so the rules added below go into the Config's own schema. They are in
    // place before load_config(), which evaluates them.
    auto& schema = c.get_config_schema();
    // The arguments are the dependent row, the row it depends on and the values that trigger the
    // rule, with rows given by index. This one disables "detail" (1) while "mode" (0) holds 1; the
    // next hides it while "mode" holds 0.
    add_option_rule(schema.disable_rules, 1, 0, {uint32_t{1}});
    add_option_rule(schema.hide_rules, 1, 0, {uint32_t{0}});
    add_option_rule(schema.hide_rules, 2, 0, {uint32_t{1}});
    ASSERT_TRUE(c.load_config());

    EXPECT_FALSE(c.is_option_disabled(1));
    EXPECT_TRUE(c.is_option_hidden(1));
    EXPECT_TRUE(c.is_option_hidden(2));
    // Setting a value applies the rules of its row at once, without another load, and setting it
    // back to 0 lifts the effect again.
    c.set_option_value("mode", uint32_t{1});
    EXPECT_TRUE(c.is_option_disabled(1));
    EXPECT_FALSE(c.is_option_hidden(1));
    EXPECT_TRUE(c.is_option_hidden(2));  // a hidden row stays hidden
    c.set_option_value("mode", uint32_t{0});
    EXPECT_FALSE(c.is_option_disabled(1));
    // At 0 the hide rule of this row does not match, yet the row stays hidden through its own
    // flag. A rule can add hiding but cannot reveal such a row.
    EXPECT_TRUE(c.is_option_hidden(2));
    EXPECT_FALSE(c.is_option_hidden(3));  // past the rows: neither
    EXPECT_FALSE(c.is_option_disabled(3));

    // Loading applies the rules of every row, not only the first's: a row far down the
    // list disables its dependent from its default value on.
    Config d("Audio", "audio");
    d.add_bool_option("a", "A", "", false);
    d.add_bool_option("b", "B", "", false);
    d.add_enum_option("level", "Level", "", {{0, "Low", ""}, {1, "High", ""}}, 1);
    d.add_bool_option("tint", "Tint", "", false);
    add_option_rule(d.get_config_schema().disable_rules, 3, 2, {uint32_t{1}});
    // The dependent, row 1, stands before the row that controls it, row 2, so the result must not
    // hinge on rows being handled in list order.
    add_option_rule(d.get_config_schema().hide_rules, 1, 2, {uint32_t{1}});
    ASSERT_TRUE(d.load_config());
    EXPECT_TRUE(d.is_option_disabled(3));
    EXPECT_TRUE(d.is_option_hidden(1));
    EXPECT_FALSE(d.is_option_disabled(0));
    EXPECT_FALSE(d.is_option_hidden(0));
    // The first load found no file and wrote the defaults, so this one takes the other path and
    // reads "level" from disk.
    ASSERT_TRUE(d.load_config());  // and from a stored file
    EXPECT_TRUE(d.is_option_disabled(3));
    EXPECT_TRUE(d.is_option_hidden(1));

    // A value of another alternative never matches; a NaN matches nothing.
    EXPECT_FALSE(evaluate_option_rules(schema.disable_rules, 0, 1.0).at(1));
    // A NaN is unequal even to itself, so a rule that holds NaN does not match a NaN value. The
    // at() calls also require an entry in the result for a dependent whose rule did not match,
    // holding false, since a missing entry would throw.
    ConfigOptionRules r;
    add_option_rule(r, 4, 3, {std::nan("")});
    EXPECT_FALSE(evaluate_option_rules(r, 3, std::nan("")).at(4));
}

// A mod's whole-number row keeps any number, truncated toward zero: a JSON integer while a
// 64-bit integer holds it, else the whole double.
TEST_F(ConfigTest, AModsWholeNumbersAreStoredTruncatedAsIntegersWhileTheyFit) {
    Config m = Config::Config_for_mod();
    m.set_id("numbers");
    m.add_number_option("level", "Level", "", -1e30, 1e30, 1, 0, false, 0);
    // A signed 64-bit integer reaches from -2^63 to 2^63 - 1, so the two ends differ: -2^63 still
    // fits and 2^63 does not. Doubles lie 1024 apart just below 2^63 and 2048 apart just beyond
    // -2^63, which gives the neighbours used here.
    const std::pair<double, const char*> cases[] = {
        {-3.7, "-3"},
        {5.9, "5"},
        {-9223372036854775808.0, "-9223372036854775808"},  // -2^63: still an integer
        {-9223372036854777856.0, "-9.223372036854778e+18"},  // the next double below
        {9223372036854774784.0, "9223372036854774784"},  // the largest double below 2^63
        {9223372036854775808.0, "9.223372036854776e+18"},  // 2^63
        {-1e20, "-1e+20"},
    };
    for (const auto& [value, text] : cases) {
        m.set_option_value("level", value);
        // Compares the dumped text, because comparing json values would treat an integer and a
        // float of equal value as the same and miss a wrong kind.
        EXPECT_EQ(m.get_json_config()["storage"]["level"].dump(), text) << value;
    }
    // No number at all: left out.
    for (double value : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // JSON has no form for NaN or infinity, so the member is omitted, and a later load finds
        // it missing.
        m.set_option_value("level", value);
        EXPECT_FALSE(m.get_json_config()["storage"].contains("level")) << value;
    }
}

TEST_F(ConfigTest, AModConfigLivesInModConfigWrappedWithItsIdentity) {
    // The project version is shared by the whole process and ends up in the saved document as
    // "dedara_version". It is reset at the end of the test so that later tests do not see it.
    dedara::set_project_version({0, 4, 1, ""});
    fs::create_directory(dir_ / "mod_config");
    Config m = Config::Config_for_mod();
    EXPECT_EQ(m.get_name(), "Mod Config");
    EXPECT_FALSE(m.requires_confirmation());
    m.set_id("coolmod");
    m.set_mod_version("1.0.0");
    m.add_bool_option("fast", "Fast", "", false);
    ASSERT_TRUE(m.load_config());
    EXPECT_FALSE(fs::exists(dir_ / "mod_config" / "coolmod.json"));  // a mod writes no defaults

    m.set_option_value("fast", true);
    ASSERT_TRUE(m.save_config());
    const json doc = stored(dir_ / "mod_config" / "coolmod.json");
    EXPECT_EQ(doc, json::parse(R"({"mod_id":"coolmod","mod_version":"1.0.0","dedara_version":"0.4.1",
                                   "storage":{"fast":true}})"));

    // The load passes the whole parsed document to this check before it takes any value from it.
    // The order of the terms matters: indexing a const json by key needs an object that has the
    // key, so is_object() and contains() come first.
    auto accept_own = [](const json& d) {
        return d.is_object() && d.contains("mod_id") && d["mod_id"] == "coolmod" && d.contains("storage") &&
               d["storage"].is_object();
    };
    Config n = Config::Config_for_mod();
    n.set_id("coolmod");
    n.add_bool_option("fast", "Fast", "", false);
    ASSERT_TRUE(n.load_config(accept_own));
    EXPECT_TRUE(as<bool>(n.get_option_value("fast")));

    spit(dir_ / "mod_config" / "coolmod.json", R"({"mod_id":"other","storage":{"fast":false}})");
    // Set to the opposite of the stored false, so a refused document that was applied all the same
    // would show. A refusal returns false and leaves the values alone; it does not reset them to
    // the defaults.
    n.set_option_value("fast", true);
    EXPECT_FALSE(n.load_config(accept_own));
    EXPECT_TRUE(as<bool>(n.get_option_value("fast")));  // unchanged

    // A mod's whole-number row takes a stored number past the signed 32-bit range as it is.
    Config w = Config::Config_for_mod();
    w.set_id("coolmod");
    // Precision 0 makes this an integer row. In a section the value -3000000000 would be refused
    // as outside the signed 32-bit range and the default would be used.
    w.add_number_option("level", "Level", "", -1e30, 1e30, 1, 0, false, 0);
    spit(dir_ / "mod_config" / "coolmod.json", R"({"mod_id":"coolmod","storage":{"level":-3000000000}})");
    ASSERT_TRUE(w.load_config(accept_own));
    EXPECT_EQ(as<double>(w.get_option_value("level")), -3000000000.0);

    spit(dir_ / "mod_config" / "coolmod.json", R"({"mod_id":"coolmod"})");  // no storage: defaults
    testing::internal::CaptureStderr();
    // No check is passed this time, so a document without "storage" is accepted. The value goes
    // from true to its default false, unlike the refused load above, which kept it.
    EXPECT_TRUE(n.load_config());
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(as<bool>(n.get_option_value("fast")));
    dedara::set_project_version({});
}

TEST(ConfigEnum, EntriesAreFoundByKeyOrValue) {
    const std::vector<ConfigEnumEntry> e = {{0, "Original", ""}, {3, "Expand", ""}};
    // Keys match over their full length with case ignored, so the shorter "Expan" and the longer
    // "Expand " with its trailing space both give end(). A result must be compared with end()
    // before it is dereferenced, unless the key is known to exist.
    EXPECT_EQ(find_enum_entry_by_key(e, "EXPAND")->value, 3);
    EXPECT_EQ(find_enum_entry_by_key(e, "Expan"), e.end());
    EXPECT_EQ(find_enum_entry_by_key(e, "Expand "), e.end());
    EXPECT_EQ(find_enum_entry_by_value(e, 3)->key, "Expand");
    EXPECT_EQ(find_enum_entry_by_value(e, 1), e.end());
    EXPECT_TRUE(enum_entry_is_new({}, "x", 0));
    // An entry is new when neither its key, in any case, nor its value is taken: "original"
    // clashes by key although 9 is free, and "New" clashes by value with the 3 of "Expand".
    EXPECT_FALSE(enum_entry_is_new(e, "original", 9));
    EXPECT_FALSE(enum_entry_is_new(e, "New", 3));
    EXPECT_TRUE(enum_entry_is_new(e, "New", 4));
}

}  // namespace
