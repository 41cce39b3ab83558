// The screens a player reaches from the title, drawn: the program with the game's translated
// code on the whole game's synthetic cartridge, at real speed on the software Vulkan device
// under the validation layer where it is installed, driven by step scripts. Each run passes
// through one group of screens as a player would and takes a screenshot of each; every
// screenshot is far from one colour and differs from the run's others.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"
#include "testkit/temp_dir.h"
#include "translated/frontend/fighter_presentation.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/menu_pages.h"
#include "translated/frontend/presentation.h"
#include "translated/frontend/results.h"
#include "translated/frontend/selection.h"
#include "translated/frontend/settings_block.h"
#include "ram_dump.h"
#include "whole_game.h"

namespace {

namespace fs = std::filesystem;
namespace fe = bmk::translated::frontend;
namespace mp = bmk::translated::menu_pages;
namespace sel = bmk::translated::frontend::selection;
namespace st = bmk::translated::settings;
using e2e::byte_at;
using e2e::word_at;

// Under the sanitizers the software device takes seconds over a frame and the pictures lag
// too far behind the game to be judged: only the plain build checks them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPicturesJudged = false;
#else
constexpr bool kPicturesJudged = true;
#endif

// The title's fire, four heat bytes of its row 24 (0x80 cold): risen past the middle once any
// of them is warm, by when the device's first pipelines are built and the title is shown.
constexpr uint32_t kFireRow24 = fe::kFlameHeat + 24 * 64 + 32;
// The length in frames of the film's scene 0 (a float).
constexpr uint32_t kSceneZeroLength = 0x80291E90u;
// The team size of each side, 2 to 11.
constexpr uint32_t kTeamSize = st::kCharacterListSizes;

// A step script, line by line.
class Script {
public:
    Script& line(const std::string& text) {
        text_ += text + "\n";
        return *this;
    }
    // Waits until the `bits`-wide value at `address` compares with `value` (==, != or &).
    Script& until(uint32_t address, int bits, const char* op, uint32_t value, uint32_t timeout = 6000) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "WAIT_RAM %08X %d %s 0x%X %u", address, bits, op, value, timeout);
        return line(buffer);
    }
    Script& write(uint32_t address, int bits, uint32_t value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "WRITE_RAM %08X %d 0x%X", address, bits, value);
        return line(buffer);
    }
    Script& wait(uint32_t vis) { return line("WAIT " + std::to_string(vis)); }
    // Holds `buttons` until the game has acted on them (the value at `address` == `value`): a
    // game thread that waits for the device between frames misses a short press.
    // Released, it waits until the screen's logic has seen the release (its controller's
    // previous input word back at 0), so that the next press counts as new.
    Script& hold_until(const std::string& buttons, uint32_t address, int bits, uint32_t value) {
        return line("HOLD " + buttons).until(address, bits, "==", value).released(port_of(buttons));
    }
    // Presses `buttons` (their mask `mask`) until the screen's logic has seen them (its
    // controller's previous input word holds them), then releases them until it has seen the
    // release: one press the logic takes, however slow the device's frames.
    Script& seen_press(const std::string& buttons, uint32_t mask) {
        const uint32_t port = port_of(buttons);
        return line("HOLD " + buttons).until(pad_previous(port), 32, "&", mask).released(port);
    }
    // Waits for `n` frames drawn by the front end: each flips the parity of the next frame.
    Script& frames(int n) {
        for (int k = 0; k < n; ++k) until(fe::kFeFrameState, 32, "==", (k + 1) % 2, 3000);
        return *this;
    }
    Script& shot(const std::string& label) { return line("SCREENSHOT " + label); }
    Script& dump(const std::string& label) { return line("DUMP_RAM " + label); }
    // The last screenshot taken, the run ends.
    std::string end() { return text_ + "WAIT 30\nEXIT 0\n"; }

    // Waits for `n` drawn frames with a C button held, which the title's and the list's logic
    // take as activity only: the title and the list of game types each move the attract cycle
    // on after 1001 frames without input, which a busy device's slow frames can use up before
    // a script is done with them.
    Script& active_frames(int n) { return line("HOLD CU").frames(n).released(); }
    // Released, until the logic of the screen has seen the release on controller `port`.
    Script& released(uint32_t port = 0) { return line("RELEASE").until(pad_previous(port), 32, "==", 0); }
    // From power-on to the title's picture, kept active: its tune, its flash over, its fire
    // risen, then frames of it drawn (a busy device's first frames wait for its pipelines, the
    // title's first three are blank, and the picture on the screen can be some frames behind
    // the last one handed over). The title's element, in the first frame it builds at an age
    // of 36 retraces or more, makes the next frame a white one without the fire and, while
    // that one is built, sets the clear colour back to near black (1): a fixed wait of 600
    // retraces stood for that, which a device slow enough to draw no more than two frames in
    // ten seconds could outlast.
    Script& to_the_title() {
        until(e2e::kFeMusicByte, 8, "==", 17, 3000).line("HOLD CU").until(fe::kFeFillRed, 32, "==", 1);
        return until(kFireRow24, 32, "&", 0x7F7F7F7F, 6000).frames(6).released();
    }
    // From the title to its list of game types: its idle time up at once (as a player who
    // pressed nothing) and the attract cycle on the list.
    Script& to_the_game_types() {
        return write(fe::kFeLastInputFrame, 32, 0x80000000u).until(fe::kAttractStep, 8, "==", 1);
    }

private:
    // The port of a step's buttons ("2>" for the second controller) and the screen logic's
    // previous input word of a port.
    static uint32_t port_of(const std::string& buttons) { return buttons.rfind("2>", 0) == 0 ? 1 : 0; }
    static uint32_t pad_previous(uint32_t port) { return fe::kFePadPrevious + 8 * port + 4; }

    std::string text_;
};

class WholeGameScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        rom_ = dir_ / "game.z64";
        e2e::write_whole_game_cartridge(rom_);
        data_ = dir_ / "data";
        captures_ = data_ / "captures";
        fs::create_directories(captures_);
        if (e2e::validation_layer_installed()) env_.emplace_back("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
    }
    // With E2E_KEEP_DIR set, the run's output and captures are kept there, a folder per test.
    void TearDown() override {
        const char* keep = std::getenv("E2E_KEEP_DIR");
        if (keep == nullptr || *keep == 0) return;
        const fs::path to = fs::path(keep) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::error_code ec;
        fs::create_directories(to, ec);
        fs::copy(captures_, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        fs::copy_file(dir_ / "output.txt", to / "output.txt", fs::copy_options::overwrite_existing, ec);
    }

    // One drawn run at real speed of at most `frames` retraces with the step script `steps`.
    e2e::RunResult run(const std::string& steps, uint32_t frames = 200000) {
        const fs::path script = data_ / "steps.txt";
        std::ofstream(script) << steps;
        std::vector<std::pair<std::string, std::string>> env = {{"BMK_STEPS", script.string()},
                                                                {"BMK_CAPTURE_DIR", captures_.string()},
                                                                {"MESA_SHADER_CACHE_DIR", BMK_E2E_SHADER_CACHE}};
        env.insert(env.end(), env_.begin(), env_.end());
        return e2e::run_under_x(dir_, {BMK_WHOLE_GAME_EXE, "--data-dir", data_.string(), "--hidden", "--frames",
                                       std::to_string(frames), rom_.string()},
                                env);
    }

    // The console's RAM as a DUMP_RAM step wrote it.
    std::vector<uint8_t> dump(const std::string& label) const { return e2e::read_ram_dump(captures_, label); }

    // Exit 0 with nothing the program, the renderer or the layer reports as wrong: no missing
    // routine, no damaged list, no crash, no validation error.
    static void expect_clean(const e2e::RunResult& r) {
        const auto line_of = [&r](const std::string& text) {
            const std::size_t at = r.output.find(text);
            if (at == std::string::npos) return std::string();
            const std::size_t start = r.output.rfind('\n', at) + 1;
            return r.output.substr(start, r.output.find('\n', at) - start);
        };
        EXPECT_EQ(r.status, 0) << line_of("step FAIL") << line_of("CRASH");
        for (const char* text : {"Failed to find function", "not registered", "overflow", "fatal",
                                 "Exiting with exit status", "[bmk] front end: ", "step FAIL", "CRASH", "ran past",
                                 "reaches past the end of RDRAM", "unknown command", "Validation Error"}) {
            EXPECT_EQ(line_of(text), "") << text;
        }
    }

    e2e::Picture shot(const std::string& label) const { return e2e::read_bmp(captures_ / (label + ".bmp")); }
    // The run's screenshots of screens of their own: each far from one colour, and each pair
    // differing in more than `least` of its pixels (5%; pages of text over one backdrop differ
    // in their lines only).
    void expect_screens_of_their_own(const std::vector<std::string>& labels, double least = 0.05) const {
        if (!kPicturesJudged) return;
        std::vector<e2e::Picture> shots;
        for (const std::string& label : labels) {
            shots.push_back(shot(label));
            ASSERT_FALSE(shots.back().empty()) << label;
            EXPECT_LT(e2e::most_common_colour_share(shots.back()), 0.9) << label;
        }
        for (std::size_t a = 0; a < labels.size(); ++a) {
            for (std::size_t b = a + 1; b < labels.size(); ++b) {
                EXPECT_GT(e2e::changed_pixel_share(shots[a], shots[b]), least) << labels[a] << " " << labels[b];
            }
        }
    }
    // Two screenshots of one screen that a step changed.
    void expect_changed(const std::string& a, const std::string& b, bool far_from_one_colour = true) const {
        if (!kPicturesJudged) return;
        const e2e::Picture first = shot(a), second = shot(b);
        ASSERT_FALSE(first.empty()) << a;
        ASSERT_FALSE(second.empty()) << b;
        if (far_from_one_colour) {
            EXPECT_LT(e2e::most_common_colour_share(second), 0.9) << b;
        }
        EXPECT_GT(e2e::changed_pixel_share(first, second), 0.0) << a << " " << b;
    }

    // The share of near-white pixels in the top eighth of `label`'s left or right half.
    double white_at_the_top(const std::string& label, bool right) const {
        const e2e::Picture p = shot(label);
        if (p.empty()) return 0.0;
        uint32_t white = 0, all = 0;
        for (uint32_t y = 0; y < p.height / 8; ++y) {
            for (uint32_t x = right ? p.width / 2 : 0; x < (right ? p.width : p.width / 2); ++x, ++all) {
                const uint8_t* c = p.at(x, y);
                if (c[0] > 200 && c[1] > 200 && c[2] > 200) ++white;
            }
        }
        return static_cast<double>(white) / all;
    }

    testkit::TempDir temp_;
    fs::path dir_, rom_, data_, captures_;
    std::vector<std::pair<std::string, std::string>> env_;
};

// The list of game types under the title, down one to the team match and START: the
// selection opens in its team mode, both sides setting their team sizes, side 2 the
// computer's. Player 1 sets a team of three; a second controller's START makes side 2 a
// player's, who starts in its own team-size phase, goes down to the smallest team (two) and
// one up. Each side setting its size shows its heading over its team's boxes.
TEST_F(WholeGameScreensTest, TheGameTypeListLeadsToTheTeamSelectionThatASecondPlayerJoins) {
    env_.emplace_back("BMK_FAKE_PADS", "2");
    Script script;
    script.to_the_title().shot("title").to_the_game_types().active_frames(6).shot("types");
    script.hold_until("DD", st::kMainMenuChoice, 8, 1).active_frames(6).shot("teams_chosen");
    script.hold_until("START", fe::kFeMode, 32, 5).until(sel::kInputDelay, 8, "==", 40).dump("selection");
    script.hold_until("DL", kTeamSize, 8, 4).hold_until("DL", kTeamSize, 8, 3);
    script.until(sel::kPanelClock, 32, "&", 0xFFFFFFC0u, 6000).frames(4).shot("team_size");
    script.hold_until("2>START", bmk::translated::mainloop::kControlMode, 8, 0).dump("joined");
    for (int k = 0; k < 12; ++k) script.seen_press("2>DL", 0x0200);  // whatever size the computer's team had
    script.until(kTeamSize + 1, 8, "==", 2).hold_until("2>DR", kTeamSize + 1, 8, 3).frames(6).shot("joined");
    script.dump("sizes");
    const e2e::RunResult r = run(script.end());
    expect_clean(r);
    const std::vector<uint8_t> selection = dump("selection");
    ASSERT_EQ(selection.size(), 0x800000u);
    EXPECT_EQ(byte_at(selection, sel::kSelector), 0x38u);  // team mode, both sides setting their sizes
    EXPECT_EQ(byte_at(selection, bmk::translated::mainloop::kControlMode), 2u);
    const std::vector<uint8_t> joined = dump("joined");
    ASSERT_EQ(joined.size(), 0x800000u);
    EXPECT_EQ(byte_at(joined, sel::kSelector) & 0x20u, 0x20u);  // side 2 setting its size
    const std::vector<uint8_t> sizes = dump("sizes");
    ASSERT_EQ(sizes.size(), 0x800000u);
    EXPECT_EQ(byte_at(sizes, kTeamSize), 3u);
    EXPECT_EQ(byte_at(sizes, kTeamSize + 1), 3u);
    expect_screens_of_their_own({"title", "team_size"});
    expect_screens_of_their_own({"types", "team_size", "joined"});
    expect_changed("title", "types");  // the list under the title
    expect_changed("types", "teams_chosen");  // the list turned to the team match
    // Each side setting its size has its white heading at the top of its panel.
    if (kPicturesJudged) {
        EXPECT_GT(white_at_the_top("team_size", false), 0.01);
        EXPECT_GT(white_at_the_top("joined", false), 0.01);
        EXPECT_GT(white_at_the_top("joined", true), 0.01);
    }
}

// The records pages and the option pages from the list of game types. Z opens the records,
// which turn their pages by themselves; START leaves for the list. Seven
// steps down the list and START open the option pages: the options, down to their last row
// (past the tier header) and A for the saves page, down to its last row and A back to the
// options, down to the button set-ups and A; START leaves.
TEST_F(WholeGameScreensTest, TheGameTypeListLeadsToTheRecordsAndTheOptionPages) {
    Script script;
    script.to_the_title().to_the_game_types().active_frames(2);
    // The first page or the next (the pages turn every 160 frames, which a busy device can
    // take for one), then one of the third page on.
    script.hold_until("Z", fe::kFeMode, 32, 3).until(fe::kRecordsPage, 32, "==", 0).frames(1).shot("records");
    script.until(fe::kRecordsPage, 32, "&", 0xFFFFFFFEu).frames(2).shot("records_next");
    // Back on the list, which the records left.
    script.hold_until("START", fe::kFeMode, 32, 0).until(fe::kAttractStep, 8, "==", 1).active_frames(2);
    for (uint32_t type = 1; type <= 7; ++type) script.hold_until("DD", st::kMainMenuChoice, 8, type);
    script.hold_until("START", fe::kFeMode, 32, 2).until(mp::kMenuPage, 8, "==", 0).frames(8).shot("options");
    for (uint32_t row : {1u, 2u, 4u, 5u, 6u, 7u}) script.hold_until("DD", mp::kMenuCursor, 8, row);
    script.hold_until("A", mp::kMenuPage, 8, 1).frames(6).shot("saves");
    for (uint32_t row = 1; row <= 3; ++row) script.hold_until("DD", mp::kMenuCursor, 8, row);
    script.hold_until("A", mp::kMenuPage, 8, 0);
    for (uint32_t row : {1u, 2u, 4u}) script.hold_until("DD", mp::kMenuCursor, 8, row);
    script.hold_until("A", mp::kMenuPage, 8, 3).frames(6).shot("buttons");
    script.hold_until("START", fe::kFeMode, 32, 0).frames(2);
    const e2e::RunResult r = run(script.end());
    expect_clean(r);
    expect_screens_of_their_own({"records", "options", "saves", "buttons"}, 0.02);
    expect_changed("records", "records_next");
}

// START held on the first controller at power-on, a Controller Pak in it: the front end opens
// the option pages on the Controller Pak's page, its notes listed; after its guard START
// leaves for the title.
TEST_F(WholeGameScreensTest, StartHeldAtPowerOnOpensTheControllerPakPage) {
    env_.emplace_back("BMK_PAKS", "1");
    Script script;
    script.line("HOLD START").until(fe::kFeMode, 32, "==", 2, 3000).line("RELEASE");
    script.until(mp::kMenuPage, 8, "==", 5).wait(600).frames(8).shot("pak").dump("pak");
    script.hold_until("START", fe::kFeMode, 32, 0).to_the_title().shot("title");
    const e2e::RunResult r = run(script.end());
    expect_clean(r);
    const std::vector<uint8_t> pak = dump("pak");
    ASSERT_EQ(pak.size(), 0x800000u);
    EXPECT_EQ(byte_at(pak, fe::kPakManagerPort), 1u);
    expect_screens_of_their_own({"pak", "title"});
}

// The end of a run as the front end plans it after the last fight won by player 1: the
// presentation film of side 1's character, then the text roll, then the records. The plan's
// words are written from the title as the re-entry after that fight writes them (the winner,
// the mode after the film, the film), as the whole-game cartridge's fight is lost to the
// computer. The film plays its scene, then shows its closing text; START ends the roll.
TEST_F(WholeGameScreensTest, TheEndOfARunShowsThePresentationFilmAndTheTextRoll) {
    Script script;
    script.to_the_title().shot("title");
    script.write(fe::kFeWinnerSide, 8, 1).write(fe::kFeModeAfterTransition, 32, 4).write(fe::kFeMode, 32, 8);
    script.until(fe::kFeMode, 32, "==", 8, 1200).until(fe::kPresentationFlags, 8, "&", fe::kPresentationSceneBit);
    // The scene some frames on (a busy device's first frame of it waits for its pipelines, so
    // the cartridge's scene lasts a minute), then its length cut to nothing, which ends it on
    // the next frame and starts the closing text, shot once its fade-in is over.
    script.dump("film").frames(6).shot("film_scene").dump("film_scene").write(kSceneZeroLength, 32, 0);
    script.until(fe::kPresentationFlags, 8, "==", fe::kPresentationTextBit, 6000).frames(20).shot("film_text");
    script.until(fe::kFeMode, 32, "==", 4, 12000).frames(30).shot("roll").dump("roll");
    script.hold_until("START", fe::kFeMode, 32, 3).dump("after").frames(2);
    const e2e::RunResult r = run(script.end());
    expect_clean(r);
    const std::vector<uint8_t> roll = dump("roll");
    ASSERT_EQ(roll.size(), 0x800000u);
    EXPECT_GE(static_cast<int8_t>(byte_at(roll, fe::kRollTune)), 0);  // the roll's music under way
    const std::vector<uint8_t> film = dump("film");
    ASSERT_EQ(film.size(), 0x800000u);
    EXPECT_EQ(byte_at(film, fe::kPresentationFlags), fe::kPresentationSceneBit | fe::kPresentationTextBit);
    // The scene still under way when its screenshot was taken.
    EXPECT_EQ(byte_at(dump("film_scene"), fe::kPresentationFlags) & fe::kPresentationSceneBit,
              fe::kPresentationSceneBit);
    expect_screens_of_their_own({"title", "film_text"});
    // The scene: its fighter and captions over the arena's haze, a picture of its own (the
    // arena's floor is not drawn in the front end yet, so most of it is the haze's one colour).
    for (const char* other : {"title", "film_text", "roll"}) expect_changed(other, "film_scene", false);
    expect_screens_of_their_own({"title", "roll"});
    // The closing text and the roll: white lines over the same backdrop.
    expect_changed("film_text", "roll");
}

}  // namespace
