// The front end from power-on to the fight's set-up, run end to end on planted data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
            if (e.rfind("sound 2", 0) == 0 && e.size() == 9) out.push_back(std::stoi(e.substr(6)));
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
    EXPECT_TRUE(logged("music 17"));  // the title's tune
    EXPECT_GT(audio_tasks(), 0u);     // the audio driver ran beside the front end
    // The title's tune, one note of the music bank's instrument, reaches the output.
    EXPECT_GT(sounding_audio_buffers(), 0u) << audio_buffers() << " audio buffers";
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
    // The first confirmation's name, a tone of the sound bank, reaches the output through the
    // sound player, the synthesizer and the audio microcode: silence before it is asked for
    // (the title's tune is over), sound within the next few buffers.
    const auto asked = sounds_asked();
    const auto first = std::find_if(asked.begin(), asked.end(), [&](const SoundAsked& s) { return s.number == names[0]; });
    ASSERT_NE(first, asked.end());
    const auto levels = sounding();
    ASSERT_GE(first->buffers, 20u);
    ASSERT_LE(first->buffers + 10, levels.size());
    const auto at = levels.begin() + first->buffers;
    EXPECT_EQ(std::count(at - 20, at, true), 0) << "sound before the name was asked for";
    EXPECT_GT(std::count(at, at + 10, true), 0) << "no sound after the name was asked for";
    const auto used = stand_ins_used();
    if (!used.empty()) GTEST_SKIP() << "ran with stand-ins for routines not built yet: " << joined(used);
}

}  // namespace
}  // namespace frontend_run
