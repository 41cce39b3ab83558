// Game registration, the game status and the mod system's slot.
#include "dedara/game.h"

#include <gtest/gtest.h>

#include <thread>

#include "dedara/exit_flag.h"
#include "dedara/mods.h"
#include "dedara/paths.h"

namespace {

// The registry, the game status, the mod system slot and the exit flag belong to the process, not
// to an object, so the reset runs before and after each test: a test neither sees what ran earlier
// nor leaves anything behind.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        dedara::reset_games_for_tests();
        dedara::reset_mod_system_for_tests();
        dedara::clear_exit_flag_for_tests();
    }
    // The record has no mod_game_id set, so as it stands it is a game without mods; a test that
    // needs mods sets that field itself.
    static dedara::GameRecord record(const std::string& id, const std::string& name) {
        dedara::GameRecord g;
        g.game_id = id;
        g.display_name = name;
        g.save_type = 1;
        return g;
    }
};

// In a process of its own, before anything installs or starts: no mod system (and none is
// called), no exit asked for, the game not started.
TEST(GameStartTest, NothingIsInstalledOrStartedAtProgramStart) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh run of the program, not a fork
    // Each check that fails sets its own bit, and the sum becomes the exit code: 10 would be 2 +
    // 8, a callback accepted without a mod system and an exit flag already set. Expectations
    // failing in the child would not count in the parent, hence the code.
    EXPECT_EXIT(
        {
            int wrong = 0;
            bool called = false;
            if (dedara::has_mod_system()) wrong |= 1;
            if (dedara::with_mod_system([&](const dedara::ModSystem&) { called = true; })) wrong |= 2;
            if (called) wrong |= 4;
            if (dedara::exit_flag_is_set()) wrong |= 8;
            if (dedara::get_game_status() != dedara::kGameNotStarted) wrong |= 16;
            std::_Exit(wrong);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(GameTest, SecondRegistrationOfAnIdKeepsTheFirst) {
    EXPECT_TRUE(dedara::register_game(record("bmk.us", "First")));
    // A repeated id also answers true, so the result does not tell which record was kept; the
    // lookup and the count below do.
    EXPECT_TRUE(dedara::register_game(record("bmk.us", "Second")));
    ASSERT_TRUE(dedara::find_game("bmk.us"));
    EXPECT_EQ(dedara::find_game("bmk.us")->display_name, "First");
    EXPECT_EQ(dedara::registered_games().size(), 1u);
}

TEST_F(GameTest, StartSetsTheCurrentGameAndWakesWaiters) {
    dedara::register_game(record("bmk.us", "Brawlmark"));
    int32_t seen = -1;
    // The waiter may reach its wait before or after the start; both orders must give the same
    // answer. It writes seen, which is read only after the join, so the two threads never touch it
    // at once.
    std::thread waiter([&] { seen = dedara::wait_for_game_status(); });
    EXPECT_FALSE(dedara::is_game_started());
    dedara::start_game("bmk.us", "mode");
    // If the start did not wake the waiter, the test would hang here instead of failing an
    // expectation.
    waiter.join();
    EXPECT_EQ(seen, dedara::kGameStarted);
    EXPECT_TRUE(dedara::is_game_started());
    EXPECT_EQ(dedara::get_current_game_id(), "bmk.us");
    EXPECT_EQ(dedara::get_game_mode(), "mode");
    ASSERT_TRUE(dedara::current_game());

    // A second start only rewrites the id, the mode and the status.
    dedara::start_game("other", "");
    EXPECT_EQ(dedara::get_game_status(), dedara::kGameStarted);
    // "other" was never registered: starting a game does not need a record for its id.
    EXPECT_EQ(dedara::get_current_game_id(), "other");
    EXPECT_FALSE(dedara::exit_flag_is_set());
}

TEST_F(GameTest, QuitBeforeStartReleasesTheWaiter) {
    int32_t seen = -1;
    std::thread waiter([&] { seen = dedara::wait_for_game_status(); });
    // Quitting a game that never started gives the status a third value, so a thread waiting for
    // the start is let go and can tell the two outcomes apart.
    dedara::quit_game();
    waiter.join();
    EXPECT_EQ(seen, dedara::kGameQuitBeforeStart);
    EXPECT_TRUE(dedara::exit_flag_is_set());
    // A true answer here does not mean that a game runs; only comparing the status with
    // kGameStarted tells that.
    EXPECT_TRUE(dedara::is_game_started());  // "not 0"
}

TEST_F(GameTest, QuitAfterStartKeepsTheStatusAndClearsTheId) {
    dedara::start_game("bmk.us", "");
    dedara::quit_game();
    // Once started, a quit shows only in the exit flag and the emptied id; the status stays until
    // reset_game_status.
    EXPECT_EQ(dedara::get_game_status(), dedara::kGameStarted);
    EXPECT_EQ(dedara::get_current_game_id(), "");
    EXPECT_TRUE(dedara::exit_flag_is_set());
    dedara::reset_game_status();
    EXPECT_EQ(dedara::get_game_status(), dedara::kGameNotStarted);
}

TEST_F(GameTest, ModSystemIsToldOfModGamesAndGameModes) {
    std::vector<std::string> calls;
    dedara::ModSystem m;
    // Both callbacks append to one list, so the comparison below also checks their order.
    m.register_game = [&](const std::string& id) { calls.push_back("register " + id); };
    m.set_latest_game_mode = [&](const std::string& mode) { calls.push_back("mode " + mode); };
    dedara::set_mod_system(m);
    EXPECT_TRUE(dedara::has_mod_system());

    dedara::register_game(record("plain", "No mods"));
    dedara::GameRecord modded = record("modded", "Mods");
    // The mod system is given this id, not game_id: "register mm", never "register modded". The
    // plain game leaves no entry.
    modded.mod_game_id = "mm";
    dedara::register_game(modded);
    dedara::start_game("modded", "story");
    EXPECT_EQ(calls, (std::vector<std::string>{"register mm", "mode story"}));

    int asked = 0;
    // The result says whether a mod system was installed and the callback ran, not what the
    // callback found.
    EXPECT_TRUE(dedara::with_mod_system([&](const dedara::ModSystem& s) { asked += s.register_game ? 1 : 0; }));
    EXPECT_EQ(asked, 1);

    dedara::clear_mod_system();
    EXPECT_FALSE(dedara::has_mod_system());
    dedara::start_game("modded", "again");  // nothing to tell
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_FALSE(dedara::with_mod_system([&](const dedara::ModSystem&) { ++asked; }));
    EXPECT_EQ(asked, 1);
}

// The shutdown runs once a call while a mod system is installed, outside the mod mutex
// (it may ask the mod system again); with none installed it does nothing.
TEST_F(GameTest, ShutdownRunsTheInstalledModSystemsShutdownOutsideTheMutex) {
    int shutdowns = 0;
    bool installed_seen = false;
    dedara::ModSystem m;
    m.shutdown = [&] {
        ++shutdowns;
        // Were the mutex still held here, the same thread would lock it a second time.
        installed_seen = dedara::has_mod_system();  // takes the mod mutex
    };
    dedara::shutdown_mod_system();  // none yet
    dedara::set_mod_system(m);
    dedara::shutdown_mod_system();
    EXPECT_EQ(shutdowns, 1);
    EXPECT_TRUE(installed_seen);
    // A shutdown leaves the mod system installed, so a second call runs it again and the count
    // goes from 1 to 2.
    dedara::shutdown_mod_system();
    EXPECT_EQ(shutdowns, 2);

    dedara::clear_mod_system();
    dedara::shutdown_mod_system();
    EXPECT_EQ(shutdowns, 2);

    dedara::ModSystem without;  // installed, with no shutdown of its own
    dedara::set_mod_system(without);
    dedara::shutdown_mod_system();
    EXPECT_EQ(shutdowns, 2);
}

TEST_F(GameTest, ModPathsLiveInTheDataFolder) {
    dedara::set_data_folder_path("/data");
    EXPECT_EQ(dedara::mods_folder_path(), std::filesystem::path("/data/mods"));
    EXPECT_EQ(dedara::mod_config_folder_path(), std::filesystem::path("/data/mod_config"));
    EXPECT_EQ(dedara::mods_file_path(), std::filesystem::path("/data/mods.json"));
    // The data folder is not part of the fixture's reset, so the test empties it itself.
    dedara::set_data_folder_path({});
}

}  // namespace
