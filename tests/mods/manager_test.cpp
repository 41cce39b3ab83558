// The mod manager: registration, the scan of the mods folder, enabling with dependencies
// (also while a game runs) and the queries.
#include "dedara/mods/manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "testkit/mod_package.h"

namespace {

using namespace dedara::mods;
using testkit::ManifestBuilder;
namespace fs = std::filesystem;

// Sorting makes the comparison independent of the order in which the scan meets the folder's
// entries, while a line printed twice still counts twice. "b\na\n" becomes {"a", "b"}, and empty
// text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// GoogleTest builds a new fixture for each test, so registered games, types and opened mods don't
// carry over. Tests address mods by their index in opened_mods, which follows the order of
// opening.
class ModManagerTest : public ::testing::Test {
protected:
    // A folder package in the mods folder with the given manifest.
    fs::path add_folder_mod(const std::string& folder, const ManifestBuilder& manifest,
                            testkit::PackageFiles extra = {}) {
        // The list was taken by value, so putting the manifest in front leaves the caller's copy
        // as it was.
        extra.insert(extra.begin(), manifest.entry());
        testkit::write_folder_package(data_.mods() / folder, extra);
        return data_.mods() / folder;
    }
    // A manifest that doesn't set game_id belongs to "brawlmark", which is why most tests register
    // that id before they open anything.
    static ManifestBuilder mod(const std::string& id) { return ManifestBuilder().set("id", id); }
    // Both lists are written even when empty. An entry is a bare id, or an id with a minimum
    // version after a colon, as in "B:1.0.0".
    static ManifestBuilder mod(const std::string& id, std::vector<std::string> deps,
                               std::vector<std::string> optional = {}) {
        return mod(id).set("dependencies", deps).set("optional_dependencies", optional);
    }

    // Opens the packages in the order given (the scan's order is the platform's).
    void open_in_order(const std::vector<fs::path>& paths) {
        // The first path becomes opened_mods[0], the next one opened_mods[1], and the tests rely
        // on these numbers. ASSERT needs a function returning void, and a failure leaves this
        // helper without ending the calling test.
        for (const fs::path& p : paths) {
            std::string detail;
            ASSERT_EQ(open_mod_at_path(manager_, p, detail, {}, true), ModOpenStatus::Good) << p << " " << detail;
        }
    }

    // The scan reports in two ways: refused packages come back as errors, while opened and skipped
    // entries are named on standard output. GoogleTest allows one stdout capture at a time, so the
    // capture must be closed here before the next scan.
    std::vector<ModScanError> scan(std::string* out = nullptr) {
        testing::internal::CaptureStdout();
        std::vector<ModScanError> errors = manager_.scan_mods_folder(data_.mods());
        const std::string text = testing::internal::GetCapturedStdout();
        if (out) *out = text;
        return errors;
    }

    // Members are destroyed in reverse order, so the manager goes first and data_, whose folder
    // its packages were opened from, goes last. Keep this order of declaration.
    testkit::ModDataFolder data_;
    ModManager manager_{std::chrono::milliseconds(50)};
};

TEST_F(ModManagerTest, ConstructionRegistersContentsAndContainerAndRefusesBadContainers) {
    ASSERT_EQ(manager_.content_types.size(), 2u);
    EXPECT_EQ(manager_.content_types[0].content_file_name, "mod_syms.bin");
    EXPECT_EQ(manager_.content_types[1].content_file_name, "patch.bps");
    EXPECT_FALSE(manager_.content_types[0].allow_runtime_toggle);
    // An operation that is left out tests as false: the code type has one for enabling, the patch
    // type has none.
    EXPECT_TRUE(manager_.content_types[0].on_enabled);
    EXPECT_FALSE(manager_.content_types[1].on_enabled);
    // A content type's id is its index in content_types, so these two ids depend on the order of
    // registration.
    EXPECT_EQ(manager_.code_content_type_id, 0u);
    EXPECT_EQ(manager_.rom_patch_content_type_id, 1u);
    // Checked before the lookups below, because operator[] would insert a missing entry.
    ASSERT_TRUE(manager_.container_types.contains(".dmod"));
    EXPECT_TRUE(manager_.container_types[".dmod"].supported_content_types.empty());
    EXPECT_TRUE(manager_.container_types[".dmod"].requires_manifest);

    struct Case {
        std::string extension;
        std::vector<std::size_t> ids;
        bool accepted;
    } cases[] = {
        {"dmod", {}, false},  // already registered
        {".dmod", {}, false},
        {"a.b", {}, false},
        {"nrm", {2}, false},  // id equal to the number of content types
        {"nrm", {1}, true},
    };
    // The cases share one manager, so their order matters. "nrm" with id 2 is refused because only
    // ids 0 and 1 exist, and the refusal must leave nothing behind, or the last case would fail as
    // already registered.
    for (const Case& c : cases) {
        EXPECT_EQ(manager_.add_container_type(c.extension, c.ids, false), c.accepted) << c.extension;
    }
    // The extension was given as "nrm" but is stored with its dot, which is also why "dmod" and
    // ".dmod" both clash with the built-in entry.
    EXPECT_EQ(manager_.container_types[".nrm"].supported_content_types, std::vector<std::size_t>{1});
    EXPECT_EQ(manager_.add_content_type(ModContentType{"extra.bin", true, {}, {}}), 2u);
}

// The pair holds the game's index and whether it was newly added. The repeated call takes up no
// index, so "other" gets 1 and not 2.
TEST_F(ModManagerTest, RegisteringAModGameIdTwiceKeepsItsIndex) {
    EXPECT_EQ(manager_.register_mod_game_id("brawlmark"), std::make_pair(std::size_t{0}, true));
    EXPECT_EQ(manager_.register_mod_game_id("brawlmark"), std::make_pair(std::size_t{0}, false));
    EXPECT_EQ(manager_.register_mod_game_id("other"), std::make_pair(std::size_t{1}, true));
}

TEST_F(ModManagerTest, ScanOpensPackagesByExtensionAndSkipsTheRest) {
    manager_.register_mod_game_id("brawlmark");
    testkit::write_zip_package(data_.mods() / "MyMod.dmod", {mod("first").entry()});
    testkit::write_zip_package(data_.mods() / "X.offline.dmod", {mod("second").entry()});
    // No container is registered for this extension here; the "nrm" of the construction test
    // belongs to another fixture's manager.
    testkit::write_zip_package(data_.mods() / "MyMod.NRM", {mod("third").entry()});
    testkit::write_zip_package(data_.mods() / "Upper.DMOD", {mod("fourth").entry()});
    std::ofstream(data_.mods() / "notes.txt") << "not a mod";
    // A folder is opened whatever its extension. The printed name drops just the last extension,
    // so this one shows as "Extra" and X.offline.dmod as "X.offline".
    add_folder_mod("Extra.old", mod("fifth"));
    // The extension fits but the target doesn't exist, so the link is skipped like any non-mod.
    fs::create_symlink(data_.mods() / "nowhere", data_.mods() / "dangling.dmod");

    std::string out;
    // Skipped entries appear in the output and not in the returned errors.
    EXPECT_TRUE(scan(&out).empty());
    EXPECT_EQ(lines_of(out), (std::vector<std::string>{
                                 "Opening mod Extra",
                                 "Opening mod MyMod",
                                 "Opening mod X.offline",
                                 "Skipping non-mod MyMod.NRM",
                                 "Skipping non-mod Upper.DMOD",
                                 "Skipping non-mod dangling.dmod",
                                 "Skipping non-mod notes.txt",
                             }));
    EXPECT_EQ(manager_.opened_mods.size(), 3u);
    for (const char* id : {"first", "second", "fifth"}) EXPECT_TRUE(manager_.opened_index_by_id.contains(id)) << id;
    EXPECT_EQ(manager_.mod_order.size(), 3u);
}

TEST_F(ModManagerTest, WithoutAModGameIdEveryParsedPackageIsRefused) {
    // The program registers its game without a mod game id.
    add_folder_mod("one", mod("same_id"));
    // The same id as in "one", so the second of the two to be scanned meets an id that is already
    // taken, although the first was refused.
    add_folder_mod("two", mod("same_id"));
    add_folder_mod("three", mod("other_id").set("game_id", "elsewhere"));
    // A missing field is reported ahead of the unregistered game, so this package fails with a
    // different status from the others.
    add_folder_mod("broken", mod("x").remove("authors"));

    const std::vector<ModScanError> errors = scan();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_TRUE(manager_.opened_mods.empty());

    // Filled in the order of the errors, which is the scan's order. Either folder may come first,
    // so the checks below go by position and not by folder name.
    std::vector<std::pair<ModOpenStatus, std::string>> same;
    for (const ModScanError& e : errors) {
        const std::string name = e.path.filename().string();
        if (name == "three") {
            EXPECT_EQ(e.status, ModOpenStatus::WrongGame);
        }
        if (name == "three") {
            EXPECT_EQ(e.detail, "elsewhere");
        }
        if (name == "broken") {
            EXPECT_EQ(e.status, ModOpenStatus::MissingManifestField);
        }
        if (name == "one" || name == "two") same.emplace_back(e.status, e.detail);
    }
    // Whichever comes first is for a different game; the second is then a duplicate.
    ASSERT_EQ(same.size(), 2u);
    EXPECT_EQ(same[0], std::make_pair(ModOpenStatus::WrongGame, std::string("brawlmark")));
    EXPECT_EQ(same[1], std::make_pair(ModOpenStatus::DuplicateMod, std::string("same_id")));
}

TEST_F(ModManagerTest, ScanFailuresAndEmptyOrMissingFolders) {
    std::string out;
    // A mods folder that exists but is empty gives neither errors nor output.
    EXPECT_TRUE(scan(&out).empty());
    EXPECT_EQ(out, "");

    // A folder that cannot be read ends the scan with a line, not an exception.
    fs::remove_all(data_.mods());
    EXPECT_TRUE(scan(&out).empty());
    EXPECT_NE(out.find("Error reading the mods folder"), std::string::npos) << out;

    // A folder package needs a manifest; a zip file that is not one is refused.
    // Their failures carry no detail, whatever the mods opened before them left: the packages
    // of another game each name it, and a link to nothing is skipped, not a folder failure.
    fs::create_directories(data_.mods() / "empty");
    std::ofstream(data_.mods() / "junk.dmod") << "not a zip";
    // The order of a directory listing is unspecified; with five such packages, it is likely that
    // at least one is opened before "empty" or "junk.dmod" and leaves its detail "other" behind.
    for (const char* name : {"other_a", "other_b", "other_c", "other_d", "other_e"})
        add_folder_mod(name, mod(name).set("game_id", "other"));
    fs::create_symlink(data_.path() / "nowhere.dmod", data_.mods() / "dangling.dmod");
    manager_.register_mod_game_id("brawlmark");
    std::vector<ModScanError> errors = scan(&out);
    EXPECT_EQ(out.find("Error reading the mods folder"), std::string::npos) << out;
    EXPECT_NE(out.find("Skipping non-mod dangling.dmod\n"), std::string::npos) << out;
    // By path, "empty" comes first, then "junk.dmod", then the five "other_" folders, which gives
    // the fixed positions used below.
    std::sort(errors.begin(), errors.end(), [](auto& a, auto& b) { return a.path < b.path; });
    // One folder without a manifest, one bad zip and five packages of another game make 7; the
    // dangling link adds none.
    ASSERT_EQ(errors.size(), 7u);
    EXPECT_EQ(errors[0].path, data_.mods() / "empty");
    EXPECT_EQ(errors[0].status, ModOpenStatus::NoManifest);
    EXPECT_EQ(errors[0].detail, "");
    EXPECT_EQ(errors[1].status, ModOpenStatus::InvalidZip);
    EXPECT_EQ(errors[1].detail, "");
    for (std::size_t i = 2; i < errors.size(); ++i) {
        EXPECT_EQ(errors[i].status, ModOpenStatus::WrongGame) << errors[i].path;
        EXPECT_EQ(errors[i].detail, "other") << errors[i].path;
    }
}

TEST_F(ModManagerTest, ASecondScanClosesTheMods) {
    manager_.register_mod_game_id("brawlmark");
    add_folder_mod("a", mod("a"));
    ASSERT_TRUE(scan().empty());
    // Gives the second scan an enabled id to clear, which the last check looks for.
    manager_.set_mod_enabled("a", true, false);
    // The same id again is no duplicate: the first scan's mods and ids are gone.
    EXPECT_TRUE(scan().empty());
    EXPECT_EQ(manager_.opened_mods.size(), 1u);
    EXPECT_TRUE(manager_.enabled_mod_ids_copy().empty());
}

TEST_F(ModManagerTest, ModsInMemoryOpenAfterTheFolderUnlessTheirIdIsOpen) {
    manager_.register_mod_game_id("brawlmark");
    add_folder_mod("disk", mod("on_disk"));
    const std::vector<uint8_t> image = testkit::zip_image({mod("in_memory").entry()});
    const std::vector<uint8_t> same = testkit::zip_image({mod("on_disk").entry()});
    const std::vector<uint8_t> junk = {1, 2, 3};
    const std::vector<uint8_t> bare = testkit::zip_image({{"code.bin", "x"}});  // a zip with no manifest
    // The first string of an entry serves as the path in its error. Of these four, "in_memory"
    // opens, "on_disk" is passed over without an error because the folder already supplied that
    // id, and the other two fail.
    manager_.in_memory_mods = {{"in_memory", image}, {"on_disk", same}, {"junk", junk}, {"bare", bare}};

    const std::vector<ModScanError> errors = scan();
    ASSERT_EQ(errors.size(), 2u);
    // The map removes the order from the comparison. The size check before it matters, since two
    // errors with the same path would collapse into one entry.
    std::map<fs::path, ModOpenStatus> by_path;
    for (const ModScanError& e : errors) by_path[e.path] = e.status;
    EXPECT_EQ(by_path, (std::map<fs::path, ModOpenStatus>{{"junk", ModOpenStatus::InvalidZip},
                                                          {"bare", ModOpenStatus::NoManifest}}));
    ASSERT_EQ(manager_.opened_mods.size(), 2u);
    // Index 0 is the package from the folder, so the mod in memory comes second. It has no file
    // behind it, hence the empty path.
    EXPECT_EQ(manager_.get_mod_id(1), "in_memory");
    EXPECT_TRUE(manager_.get_mod_path(1).empty());
}

TEST_F(ModManagerTest, EnablingFollowsRequiredDependencies) {
    manager_.register_mod_game_id("brawlmark");
    // The chain is A to B to C, with E as an optional wish of A. D also needs C, plus an id that
    // no package has.
    open_in_order({add_folder_mod("A", mod("A", {"B:1.0.0"}, {"E"})), add_folder_mod("B", mod("B", {"C"})),
                   add_folder_mod("C", mod("C")), add_folder_mod("D", mod("D", {"C", "missing"})),
                   add_folder_mod("E", mod("E"))});
    using Set = std::set<std::string>;

    // Mods chosen by the user and mods pulled in by dependencies are kept in separate sets.
    // Enabling A must reach C through B, not just A's direct dependency.
    manager_.set_mod_enabled("A", true, false);
    EXPECT_EQ(manager_.enabled_mod_ids_copy(), Set{"A"});
    EXPECT_EQ(manager_.auto_enabled_mod_ids_copy(), (Set{"B", "C"}));  // never the optional E
    manager_.set_mod_enabled("A", false, false);
    EXPECT_EQ(manager_.auto_enabled_mod_ids_copy(), Set{});

    manager_.set_mod_enabled("A", true, false);
    manager_.set_mod_enabled("D", true, false);
    // A required id is recorded as auto-enabled even when no opened mod has it.
    EXPECT_EQ(manager_.auto_enabled_mod_ids_copy(), (Set{"B", "C", "missing"}));
    manager_.set_mod_enabled("A", false, false);
    // With A gone nothing needs B, but D still holds C, so C has to survive.
    EXPECT_EQ(manager_.auto_enabled_mod_ids_copy(), (Set{"C", "missing"}));
    EXPECT_EQ(manager_.enabled_mod_ids_copy(), Set{"D"});

    // An auto-enabled mod that the user disables stays needed.
    manager_.set_mod_enabled("C", true, false);
    manager_.set_mod_enabled("C", false, false);
    EXPECT_EQ(manager_.auto_enabled_mod_ids_copy(), (Set{"C", "missing"}));

    // Unlike a missing dependency, an unknown id that is enabled directly is ignored and recorded
    // nowhere.
    manager_.set_mod_enabled("nobody", true, false);
    EXPECT_EQ(manager_.enabled_mod_ids_copy(), Set{"D"});
}

TEST_F(ModManagerTest, WhileAGameRunsOnlyToggleableModsOfThatGameChange) {
    manager_.register_mod_game_id("brawlmark");
    manager_.register_mod_game_id("sequel");
    int enabled_calls = 0, disabled_calls = 0;
    std::vector<std::string> enabled_ids;
    // The lambdas hold references to this test's locals, while manager_ is a fixture member and
    // outlives them. Mods must therefore not be toggled after the test body ends, for example in a
    // TearDown.
    manager_.add_content_type(ModContentType{"extra.bin", true,
                                             [&](ModTables&, ModEntry& e) {
                                                 ++enabled_calls;
                                                 enabled_ids.push_back(e.manifest.mod_id);
                                             },
                                             [&](ModTables&, ModEntry&) { ++disabled_calls; }});
    // Two kinds with one operation each: the missing one is skipped.
    int on_calls = 0, off_calls = 0;
    manager_.add_content_type(ModContentType{"on_only.bin", true, [&](ModTables&, ModEntry&) { ++on_calls; }, {}});
    manager_.add_content_type(ModContentType{"off_only.bin", true, {}, [&](ModTables&, ModEntry&) { ++off_calls; }});
    // The indexes used below are toggle 0, dep 1, code 2, sequel_only 3 and halves 4.
    open_in_order({add_folder_mod("t", mod("toggle", {"dep"}), {{"extra.bin", "x"}}),
                   add_folder_mod("d", mod("dep"), {{"extra.bin", "x"}}),
                   add_folder_mod("c", mod("code"), {{"extra.bin", "x"}, {"mod_syms.bin", "x"}}),
                   add_folder_mod("s", mod("sequel_only").set("game_id", "sequel"), {{"extra.bin", "x"}}),
                   add_folder_mod("h", mod("halves"), {{"on_only.bin", "x"}, {"off_only.bin", "x"}})});
    EXPECT_TRUE(manager_.opened_mods[0].runtime_toggleable);
    // Its extra.bin could be toggled, but one content type that forbids it, here mod_syms.bin,
    // rules it out for the whole mod.
    EXPECT_FALSE(manager_.opened_mods[2].runtime_toggleable);

    // This is the index returned by register_mod_game_id: 0 is "brawlmark", 1 is "sequel", and -1
    // means that no game runs.
    manager_.running_game_index = 0;
    // Both requests are dropped without a change: "code" can't be toggled at runtime, and
    // "sequel_only" belongs to game 1 while game 0 runs.
    manager_.set_mod_enabled("code", true, false);
    manager_.set_mod_enabled("sequel_only", true, false);
    EXPECT_TRUE(manager_.enabled_mod_ids_copy().empty());

    manager_.set_mod_enabled("toggle", true, false);
    // The operation runs for the requested mod first and for its dependency after it.
    EXPECT_EQ(enabled_ids, (std::vector<std::string>{"toggle", "dep"}));
    manager_.set_mod_enabled("toggle", true, false);  // already enabled: nothing runs
    EXPECT_EQ(enabled_calls, 2);
    manager_.set_mod_enabled("toggle", false, false);
    EXPECT_EQ(disabled_calls, 2);  // the mod and the dependency nobody needs now

    // Stops the test if the mod can't be toggled, since the counts below would then say nothing
    // about missing operations.
    ASSERT_TRUE(manager_.opened_mods[4].runtime_toggleable);
    manager_.set_mod_enabled("halves", true, false);
    EXPECT_EQ(on_calls, 1);
    EXPECT_EQ(off_calls, 0);
    // Disabling meets on_only.bin, which has no operation for it. Calling an empty function object
    // would throw, so it has to be tested first.
    EXPECT_NO_THROW(manager_.set_mod_enabled("halves", false, false));
    EXPECT_EQ(on_calls, 1);
    EXPECT_EQ(off_calls, 1);
    EXPECT_TRUE(manager_.enabled_mod_ids_copy().empty());

    // Without a running game the operations do not run.
    manager_.running_game_index = -1;
    manager_.set_mod_enabled("toggle", true, false);
    // Still the 2 calls from the first enabling, toggle and dep.
    EXPECT_EQ(enabled_calls, 2);
}

TEST_F(ModManagerTest, CodeContentJoinsTheCodeModsWhenLoaded) {
    manager_.register_mod_game_id("brawlmark");
    // A minimum of 0.0.0 is met by whatever version the program has, so the result doesn't depend
    // on it.
    open_in_order({add_folder_mod("c", mod("code").set("minimum_dedara_version", "0.0.0"), {{"mod_syms.bin", "x"}})});
    std::string error;
    EXPECT_EQ(prepare_mod_load(manager_, manager_.opened_mods[0], error), dedara::mods::ModLoadStatus::Good);
    EXPECT_TRUE(manager_.code_mods.empty());  // not loaded
    // Entered by hand in place of a real load. The value is the mod's index in opened_mods, and
    // the same index then shows up in code_mods.
    manager_.loaded_index_by_id["code"] = 0;
    EXPECT_EQ(prepare_mod_load(manager_, manager_.opened_mods[0], error), dedara::mods::ModLoadStatus::Good);
    EXPECT_EQ(manager_.code_mods, std::vector<std::size_t>{0});
}

TEST_F(ModManagerTest, DependencyStatus) {
    manager_.register_mod_game_id("brawlmark");
    open_in_order({add_folder_mod("m", mod("user", {"base:1.2.3"}, {"extra"})), add_folder_mod("b", mod("base")),
                   add_folder_mod("x", mod("extra"))});
    EXPECT_EQ(manager_.get_dependency_status(0, "unrelated"), DependencyStatus::NotDeclared);
    // Declared and even opened, but a dependency counts only once its id is in loaded_index_by_id.
    EXPECT_EQ(manager_.get_dependency_status(0, "base"), DependencyStatus::NotLoaded);
    // The values point into opened_mods, so "base" must be 1 and "extra" 2, as opened above.
    manager_.loaded_index_by_id = {{"base", 1}, {"extra", 2}};
    EXPECT_EQ(manager_.get_dependency_status(0, "extra"), DependencyStatus::Met);  // optional, no version

    struct Case {
        dedara::Version loaded;
        DependencyStatus expected;
    } cases[] = {
        {{1, 2, 3, ""}, DependencyStatus::Met},          {{1, 3, 0, ""}, DependencyStatus::Met},
        {{1, 2, 2, ""}, DependencyStatus::WrongVersion}, {{0, 9, 9, ""}, DependencyStatus::WrongVersion},
        {{2, 0, 0, ""}, DependencyStatus::Met},          {{1, 2, 3, "-beta"}, DependencyStatus::Met},
    };
    // The declared version 1.2.3 is a lower bound without an upper one: 1.2.2 fails, while 2.0.0
    // passes despite its new major number. A suffix doesn't lower a version, so 1.2.3-beta still
    // meets 1.2.3.
    for (const Case& c : cases) {
        // The status is computed from the version in the opened manifest at each call, so changing
        // it here is enough and nothing has to be reopened.
        manager_.opened_mods[1].manifest.version = c.loaded;
        EXPECT_EQ(manager_.get_dependency_status(0, "base"), c.expected) << dedara::version_to_string(c.loaded);
    }
}

TEST_F(ModManagerTest, QueriesOfAnOpenedMod) {
    manager_.register_mod_game_id("brawlmark");
    open_in_order({add_folder_mod("pkg", mod("the_mod", {"dep:2.0.0"})
                                             .set("display_name", "The Mod")
                                             .set("description", "long")
                                             .set("version", "1.2.3-rc1")
                                             .set("enabled_by_default", false)
                                             .set("custom_gamemode", true)
                                             .option({{"id", "speed"}, {"name", "Speed"}, {"type", "Number"},
                                                      {"default", 2.5}}))});
    const std::optional<ModDetails> d = manager_.get_mod_details("the_mod");
    // Ends the test here if the mod isn't found, because the lines below dereference the optional.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->display_name, "The Mod");
    EXPECT_EQ(d->description, "long");
    EXPECT_EQ(dedara::version_to_string(d->version), "1.2.3-rc1");
    ASSERT_EQ(d->dependencies.size(), 1u);
    EXPECT_EQ(d->dependencies[0].mod_id, "dep");
    // The package holds nothing but a manifest, so no content type stands against toggling it.
    EXPECT_TRUE(d->runtime_toggleable);
    EXPECT_FALSE(d->enabled_by_default);
    EXPECT_TRUE(d->custom_gamemode);
    EXPECT_FALSE(manager_.get_mod_details("nobody"));

    EXPECT_EQ(manager_.get_mod_display_name(0), "The Mod");
    EXPECT_EQ(manager_.get_mod_path(0), data_.mods() / "pkg");
    EXPECT_EQ(manager_.get_mod_order_index(0), kNoOrderIndex);  // before the mod list is applied
    // No value was stored for the option, so the manifest's default of 2.5 comes back.
    EXPECT_EQ(manager_.get_mod_config_value(0, "speed"), dedara::config::ConfigValue(2.5));
    EXPECT_EQ(manager_.get_mod_config_value(0, "nothing"), dedara::config::ConfigValue());
    // Index 1 is past the only opened mod. Like an unknown option, it yields a default ConfigValue
    // and not an exception.
    EXPECT_EQ(manager_.get_mod_config_value(1, "speed"), dedara::config::ConfigValue());
}

}  // namespace
