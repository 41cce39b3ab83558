// The program's start in a forked child, up to its first decisions: the command line is
// read from the arguments after the program's name, --help prints the usage and ends with
// status 0, and a refused command line of an unattended run ends with status 1 and its
// message on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xxhash.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../diagnostics/child_process.h"
#include "app/program.h"
#include "game/game_info.h"

namespace bmk {
namespace {

constexpr const char* kUsage =
    "\nUsage: bmk [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] [--console] [--load-state FILE] [rom]";

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program_main on `args` (the program's name first) in a child. The argument vector
// stands after a word that is no argument, so that a start reading one slot early shows.
ProgramRun run_program(const std::vector<std::string>& args, const ProgramGame& game = {}) {
    diagtest::TempFolder dir;
    const std::filesystem::path out = dir.path() / "stdout.txt";
    std::fflush(nullptr);  // what this process has buffered is not the child's to print
    const diagtest::ChildResult child = diagtest::run_child(dir.path(), [&] {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::dup2(fd, STDOUT_FILENO);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // a start that gets as far as the audio needs no device
        std::vector<char*> slots;
        std::string before = "--not-an-argument";
        slots.push_back(before.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) slots.push_back(a.data());
        slots.push_back(nullptr);
        program_main(int(copies.size()), slots.data() + 1, game);
    });
    ProgramRun run;
    run.status = WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
    run.out = diagtest::read_file(out);
    run.err = child.stderr_text;
    return run;
}

TEST(ProgramTest, HelpPrintsTheUsageAndEndsWithStatusZero) {
    const ProgramRun run = run_program({"bmk", "--help"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string("Brawlmark: Nativized ") + game::kVersionText + kUsage + "\n");
}

TEST(ProgramTest, ARefusedCommandLineOfAnUnattendedRunEndsWithItsMessage) {
    const ProgramRun run = run_program({"bmk", "--frames", "2", "--bogus"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("Unknown option: --bogus") + kUsage + "\n");
    EXPECT_EQ(run.out, "");
}

// A state file named on the command line that can't be loaded ends the start with its
// reason, before the game runs.
TEST(ProgramTest, AStateThatCantBeLoadedEndsTheStartWithItsReason) {
    diagtest::TempFolder data;
    // The stored ROM the game's hash names: the cartridge's first word and nothing else.
    const std::string rom("\x80\x37\x12\x40", 4);
    std::ofstream(data.path() / (std::string(game::kGameId) + ".z64"), std::ios::binary) << rom;
    ProgramGame game;
    game.rom_hash = XXH3_64bits(rom.data(), rom.size());
    const std::filesystem::path missing = data.path() / "missing.bmkstate";
    const ProgramRun run = run_program(
        {"bmk", "--data-dir", data.path().string(), "--console", "--frames", "5", "--load-state", missing.string()},
        game);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Can't load " + missing.string() + ": can't open " + missing.string() +
                           " (No such file or directory)\n"),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace bmk
