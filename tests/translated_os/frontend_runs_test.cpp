// The front end from power-on to the fight's set-up, run end to end on planted data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dedara/pak.h"
#include "frontend_run.h"

namespace frontend_run {
namespace {

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : "; ") + s;
    return out;
}

class FrontEndRunsTest : public FrontEndRunTest {
protected:
    bool logged(const std::string& line) {
        const auto e = journal().entries();
        return std::find(e.begin(), e.end(), line) != e.end();
    }
    // The menu pages' drawing and logic have translations (the runs through them use stand-ins
    // until then).
    static bool menu_pages_built() {
        const auto missing = FrontEndRunTest::missing_routines_of({"menu pages' drawing", "menu pages' logic"});
        return missing.empty();
    }
    bool logged_prefix(const std::string& prefix) {
        for (const auto& e : journal().entries()) {
            if (e.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    // Each confirmation announces its character's name: sound 200 + character.
    std::vector<int> announced() {
        std::vector<int> out;
        for (const auto& e : journal().entries()) {
            if (e.rfind("sound 0 2", 0) == 0 && e.size() == 11) out.push_back(std::stoi(e.substr(8)));
        }
        return out;
    }
};

// Power-on without a save: the title runs until its idle test moves the attract cycle on to the
// list of game types, START there takes game type 0, both controllers choose and confirm, and
// the stand-in sees the chosen match.
TEST_F(FrontEndRunsTest, ColdStartToTheChosenMatch) {
    max_frames = 3000;
    // START at 500 is only activity on a first power-on: the idle test counts again from there.
    script = {{500, 0, kStart}, {1600, 0, kStart}, {1700, 0, kRight}, {1700, 1, kLeft}, {1750, 0, kA}, {1780, 1, kA}};
    const auto handovers = run(1);
    EXPECT_EQ(joined(problems()), "");
    EXPECT_TRUE(logged_prefix("music 17 "));  // the title's tune
    EXPECT_EQ(first_frame_in_mode(5), 1600);
    ASSERT_EQ(handovers.size(), 1u) << "frames " << frames();
    const HandOver& h = handovers[0];
    const auto names = announced();
    ASSERT_EQ(names.size(), 2u) << joined(journal().entries());
    EXPECT_EQ(h.match_setup[0] + 200, names[0]);
    EXPECT_EQ(h.match_setup[1] + 200, names[1]);
    EXPECT_EQ(h.main_menu_choice, 0);
    EXPECT_GE(h.frame, 1780u);
    const auto used = stand_ins_used();
    if (!used.empty()) GTEST_SKIP() << "ran with stand-ins for routines not built yet: " << joined(used);
}

// After a reset the title takes START at once: game type 0, the selection where player 1
// steps right and player 2 left, both confirm, and the stand-in sees the chosen match.
TEST_F(FrontEndRunsTest, ResetToTheChosenMatch) {
    reset_type = 1;
    max_frames = 1500;
    script = {{30, 0, kStart}, {60, 0, kStart}, {150, 0, kRight}, {150, 1, kLeft}, {200, 0, kA}, {230, 1, kA}};
    const auto handovers = run(1);
    EXPECT_EQ(joined(problems()), "");
    EXPECT_EQ(first_frame_in_mode(5), 60);  // the second START opens the selection
    ASSERT_EQ(handovers.size(), 1u) << "frames " << frames();
    const HandOver& h = handovers[0];
    const auto names = announced();
    ASSERT_EQ(names.size(), 2u) << joined(journal().entries());
    EXPECT_EQ(h.match_setup[0] + 200, names[0]);
    EXPECT_EQ(h.match_setup[1] + 200, names[1]);
    EXPECT_NE(h.match_setup[0], h.match_setup[1]);
    EXPECT_EQ(h.main_menu_choice, 0);
    EXPECT_GE(h.frame, 230u);
    const auto used = stand_ins_used();
    if (!used.empty()) GTEST_SKIP() << "ran with stand-ins for routines not built yet: " << joined(used);
}

// START held on port 2 at power-on with a Controller Pak there: the visit opens on the
// Controller Pak page (the menu pages' mode) instead of the title.
TEST_F(FrontEndRunsTest, StartOnPort2WithAPakOpensThePakPage) {
    if (menu_pages_built()) {
        GTEST_SKIP() << "the menu pages are built but the fixture plants none of their page tables or item records yet";
    }
    max_frames = 300;
    paks = 0x2;
    // One note of this game on the Pak in port 2.
    std::filesystem::create_directories(dedara::pak_port_folder(1));
    {
        std::ofstream header(dedara::pak_header_path(1), std::ios::binary);
        const std::vector<char> empty(dedara::kPakNotes * dedara::kPakEntrySize, 0);
        header.write(empty.data(), static_cast<std::streamsize>(empty.size()));
    }
    dedara::PakNoteEntry note;
    note.size = 512;
    note.game_code = 0x4E424B45u;
    note.company_code = 0x3031;
    note.name[0] = 0x1A;
    note.name[1] = 0x1B;
    ASSERT_TRUE(dedara::pak_create_note_file(1, 0, note.size));
    ASSERT_TRUE(dedara::pak_write_header_entry(1, 0, note));
    script = {{0, 1, kStart, 200}};
    const auto handovers = run(1);
    EXPECT_EQ(joined(problems()), "");
    EXPECT_EQ(first_frame_in_mode(2), 0);
    EXPECT_EQ(first_frame_in_mode(5), -1);
    EXPECT_TRUE(handovers.empty());
    const auto used = stand_ins_used();
    if (!used.empty()) GTEST_SKIP() << "ran with stand-ins for routines not built yet: " << joined(used);
    // Missing: the page's list of notes read back from its texts.
    GTEST_SKIP() << "the Pak page's note list is not checked";
}

// Game type 7 after a reset: START opens the list of game types, seven steps down and START
// open the menu pages.
TEST_F(FrontEndRunsTest, GameType7OpensTheMenuPages) {
    if (menu_pages_built()) {
        GTEST_SKIP() << "the menu pages are built but the fixture plants none of their page tables or item records yet";
    }
    reset_type = 1;
    max_frames = 400;
    script = {{30, 0, kStart}};
    for (uint32_t k = 0; k < 7; ++k) script.push_back({40 + 6 * k, 0, kDown, 3});
    script.push_back({100, 0, kStart});
    const auto handovers = run(1);
    EXPECT_EQ(joined(problems()), "");
    EXPECT_EQ(first_frame_in_mode(2), 100);
    EXPECT_EQ(first_frame_in_mode(5), -1);
    EXPECT_TRUE(handovers.empty());
    const auto used = stand_ins_used();
    if (!used.empty()) GTEST_SKIP() << "ran with stand-ins for routines not built yet: " << joined(used);
    // Missing: an option changed and saved, and a second power-on that loads the file.
    GTEST_SKIP() << "the option change, its save and the second power-on are not scripted";
}

// The selection screen reached with the save thread waiting: the point where a state would be
// saved and restored in a fresh process.
TEST_F(FrontEndRunsTest, SelectionWithTheSaveThreadWaiting) {
    reset_type = 1;
    max_frames = 120;
    script = {{30, 0, kStart}, {60, 0, kStart}};
    run(1);
    EXPECT_EQ(joined(problems()), "");
    EXPECT_EQ(first_frame_in_mode(5), 60);
    // Missing: the state saved here, restored in a fresh process and run to the same match.
    GTEST_SKIP() << "no save state is taken or restored in this harness";
}

}  // namespace
}  // namespace frontend_run
