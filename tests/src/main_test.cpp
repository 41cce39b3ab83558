// The built program itself, started as a user starts it: its entry hands the command line
// and the game it carries to the start-up. Without the supported cartridge image (a build
// made without its digests accepts none) a start shows what it registered in two ways: the
// refusal of a file named as the ROM, and a state file checked against its code sections.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "diagnostics/child_process.h"
#include "savestate/state_file.h"
#include "savestate/state_samples.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "\nUsage: bmk [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] [--console] [--load-state FILE] [rom]";

struct BmkRun {
    int status = -1;
    std::string output;  // standard output and error
};

// Runs the built program with `args` in a plain environment: no display (a message box
// can't be shown and is not waited for), a dummy sound device, its home in `dir`.
BmkRun run_bmk(const fs::path& dir, const std::vector<std::string>& args) {
    std::vector<std::string> words = {BMK_EXE};
    words.insert(words.end(), args.begin(), args.end());
    const std::vector<std::string> environment = {"HOME=" + dir.string(), "SDL_AUDIODRIVER=dummy",
                                                  std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "")};
    const diagtest::ChildResult child = diagtest::run_child(dir, [&] {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        std::vector<char*> argv;
        std::vector<std::string> a = words;
        for (std::string& w : a) argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<std::string> e = environment;
        std::vector<char*> envp;
        for (std::string& w : e) envp.push_back(w.data());
        envp.push_back(nullptr);
        ::execve(BMK_EXE, argv.data(), envp.data());
        std::_Exit(127);
    });
    return {WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1, child.stderr_text};
}

// A file named as the ROM is checked against the game the program registered, and an
// unattended start ends with the reason. A file with the game's header name is the game's
// other image in a build with the digest; a build without one says it accepts no ROM.
TEST(ProgramEntryTest, AFileGivenAsTheRomIsCheckedAndRefusedWithItsReason) {
    diagtest::TempFolder dir;
    std::string header(0x40, '\0');
    header.replace(0, 4, "\x80\x37\x12\x40");
    header.replace(0x20, 9, "Brawlmark");
    const std::string wrong_version = BMK_ROM_XXH3 == 0
        ? "This build was made without the digest of the supported ROM, so it can accept none.\n"
          "Run scripts/rom-digests.sh path/to/rom.z64 and build again with the two settings it prints\n"
          "(-DBMK_ROM_XXH3=... -DBMK_ROM_SHA1=...), as the README shows."
        : std::string("That is not the right game or version.\n\nThis build needs Brawlmark (USA) (Rev 2) (v1.2)\n"
                      "(sha1 ") + BMK_ROM_SHA1 + "; .z64, .v64 or .n64).";
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"notes.z64", "not a cartridge", "That file is not an N64 ROM."},
        {"other.z64", header, wrong_version},
    };
    for (const auto& c : cases) {
        const fs::path rom = dir / c.name;
        std::ofstream(rom, std::ios::binary) << c.bytes;
        const BmkRun run = run_bmk(dir.path(), {"--data-dir", (dir / "data").string(), "--frames", "5", rom.string()});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("[bmk] ROM rejected: " + rom.string() + "\n" + c.reason + "\n"), std::string::npos)
            << run.output;
    }
    // The command line is the program's own, from its first argument.
    const BmkRun refused = run_bmk(dir.path(), {"--bogus", "--frames", "5"});
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_EQ(refused.output, std::string("Unknown option: --bogus") + kUsage + "\n");
}

// A state file is checked against the code sections the program registered: the game's four
// translated sections, the fight overlay's linked at 801AD900. A state that has it loaded
// elsewhere is refused with both addresses (a program without its sections finds no section
// 3 to compare with, nor section 0).
TEST(ProgramEntryTest, AStateFileIsCheckedAgainstTheGamesCodeSections) {
    diagtest::TempFolder dir;
    bmk::savestate::State state = savestate_test::sample_state();
    state.sections = {{0, 0x80000400u}, {3, 0x80300000u}};
    const fs::path file = dir / "moved.bmkstate";
    std::string failure;
    ASSERT_TRUE(bmk::savestate::write_state_file(file, state, &failure)) << failure;
    // Without a frame count: a start that needs no stored ROM to reach the state file.
    const BmkRun run = run_bmk(dir.path(), {"--data-dir", (dir / "data").string(), "--load-state", file.string()});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("Can't load " + file.string() +
                              ": corrupt save state: section 3 loaded at 80300000, linked at 801AD900\n"),
              std::string::npos)
        << run.output;
}

}  // namespace
