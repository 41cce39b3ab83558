// The program's manager in the runtime's mod-system slot: game registration, the scan and
// the mod list at start, the game start, and the shutdown before the process ends.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dedara/game.h"
#include "dedara/mods.h"
#include "dedara/mods/hooks.h"
#include "dedara/mods/manager.h"
#include "testkit/mod_package.h"
#include "testkit/rdram_fixture.h"

namespace {

using namespace dedara::mods;
namespace fs = std::filesystem;

TEST(ModManagerInstall, TheRuntimeDrivesTheProgramsManager) {
    testkit::ModDataFolder data;
    testkit::write_folder_package(data.mods() / "pkg", {testkit::ManifestBuilder().set("id", "one").entry()});
    testkit::write_folder_package(data.mods() / "elsewhere",
                                  {testkit::ManifestBuilder().set("id", "two").set("game_id", "other").entry()});
    install_mod_manager();

    dedara::GameRecord game;
    game.display_name = "Brawlmark";
    game.game_id = "bmk.us";
    game.mod_game_id = "brawlmark";
    dedara::register_game(game);
    EXPECT_TRUE(mod_manager().mod_game_ids.contains("brawlmark"));

    std::vector<dedara::ModOpenFailure> failures;
    testing::internal::CaptureStdout();
    dedara::with_mod_system([&](const dedara::ModSystem& m) {
        m.set_mods_file(dedara::mods_file_path());
        m.set_config_folder(dedara::mod_config_folder_path());
        failures = m.scan_mod_folder(dedara::mods_folder_path());
    });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mod_manager().mod_config_folder(), dedara::mod_config_folder_path());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, data.mods() / "elsewhere");
    EXPECT_EQ(failures[0].status, "Mod is for a different game");
    EXPECT_EQ(failures[0].detail, "other");

    dedara::with_mod_system([&](const dedara::ModSystem& m) {
        m.load_mod_list();
        EXPECT_EQ(m.mod_name("one"), std::optional<std::string>("Test Mod"));
        EXPECT_EQ(m.mod_name("two"), std::nullopt);
    });
    EXPECT_EQ(mod_manager().enabled_mod_ids_copy(), std::set<std::string>{"one"});

    // The game start asks for the mod list; the shutdown writes it at once.
    dedara::start_game("bmk.us", "arcade");
    dedara::shutdown_mod_system();
    std::ifstream in(data.path() / "mods.json");
    std::ostringstream text;
    text << in.rdbuf();
    nlohmann::json doc;
    ASSERT_TRUE(dedara::config::parse_json_text(text.str(), doc)) << text.str();
    EXPECT_EQ(doc["latest_game_mode"], "arcade");
    EXPECT_EQ(doc["enabled_mods"], nlohmann::json::array({"one"}));

    dedara::reset_mod_system_for_tests();
    dedara::reset_games_for_tests();
}

// A load that fails comes back through the system as the mod (here the game) it names, the
// status's text and its detail.
TEST(ModManagerInstall, LoadFailuresComeBackThroughTheSystem) {
    testkit::ModDataFolder data;
    install_mod_manager();
    dedara::GameRecord game;
    game.game_id = "bmk.us";
    game.mod_game_id = "not_registered";
    std::vector<dedara::ModLoadFailure> failures;
    uint32_t code_size = 7;
    dedara::with_mod_system([&](const dedara::ModSystem& m) {
        failures = m.load_all_mods(game, "", nullptr, 0x81000000u, code_size);
    });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_id, "not_registered");
    EXPECT_EQ(failures[0].status, "Invalid game");
    EXPECT_EQ(failures[0].detail, "");
    EXPECT_EQ(code_size, 0u);
    dedara::reset_mod_system_for_tests();
}

// The runtime start asks the installed system for the exports mods link against: the config
// functions and the hook return readers, each under its name.
class ModManagerInstallExports : public testkit::RdramTest {};

TEST_F(ModManagerInstallExports, TheSystemRegistersTheConfigAndHookReturnExports) {
    ASSERT_EQ(dedara::find_base_export("dedara_free_config_string"), nullptr);  // the fixture starts empty
    install_mod_manager();
    dedara::with_mod_system([](const dedara::ModSystem& m) { m.register_config_exports(); });
    for (const char* name : {"dedara_free_config_string", "dedara_get_save_file_path", "dedara_get_mod_folder_path"})
        EXPECT_NE(dedara::find_base_export(name), nullptr) << name;
    for (const char* name : {"dedara_get_config_u32", "dedara_get_config_double", "dedara_get_config_string",
                             "dedara_get_mod_version", "dedara_change_save_file", "dedara_get_mod_file_path",
                             "dedara_is_dependency_met"})
        EXPECT_NE(dedara::find_mod_export(name), nullptr) << name;
    EXPECT_EQ(dedara::find_base_export("dedarahook_get_return_s32"), nullptr);
    dedara::with_mod_system([](const dedara::ModSystem& m) { m.register_hook_return_exports(); });
    EXPECT_EQ(dedara::find_base_export("dedarahook_get_return_ptr"), &dedarahook_get_return_ptr);
    dedara::reset_mod_system_for_tests();
}

}  // namespace
