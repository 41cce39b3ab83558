// The program started with hostile mod packages in its data folder: each package is
// refused with its own line, the scan goes on, the start reaches the game, and the next
// start does the same. A run that hangs on a package is ended from outside and fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "synthetic_game.h"
#include "testkit/mod_package.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct ProgramRun {
    int status = -1;
    std::string output;
};

// One start of the program under xvfb-run, ended by a signal after `limit_seconds`.
ProgramRun start_program(const fs::path& dir, const std::vector<std::string>& args, int limit_seconds) {
    std::vector<std::string> argv = {"timeout", "-s", "KILL", std::to_string(limit_seconds),
                                     "xvfb-run", "-a", "-f", (dir / "Xauthority").string(), BMK_SYNTHETIC_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    const fs::path out = dir / "output.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("BMK_STEPS");
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execvp(cargs[0], cargs.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ProgramRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    r.output = text.str();
    return r;
}

TEST(HostileModPackages, EachIsRefusedWithItsLineAndTheStartGoesOn) {
    testkit::TempDir temp;
    const fs::path dir = temp.path();
    const fs::path rom = dir / "synthetic.z64";
    const std::vector<uint8_t> image = e2e::synthetic_cartridge();
    std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    const fs::path data = dir / "data";
    const fs::path mods = data / "mods";
    fs::create_directories(mods);

    // 8 MB of "[" in a package of a few kilobytes; 100 MB of it in one of about a hundred.
    testkit::write_zip_package(mods / "Deep.dmod", {{"mod.json", std::string(8u << 20, '[')}});
    testkit::write_zip_package(mods / "Huge.dmod", {{"mod.json", std::string(100u << 20, '[')}});
    ASSERT_LT(fs::file_size(mods / "Huge.dmod"), 200u << 10);
    // A FIFO where the manifest should be, and one in place of a whole package.
    fs::create_directories(mods / "Fifo");
    ASSERT_EQ(::mkfifo((mods / "Fifo" / "mod.json").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((mods / "Pipe.dmod").c_str(), 0600), 0);
    // A manifest that is a link out of its package.
    std::ofstream(dir / "secret.json") << R"({"game_id": "", "id": "secret"})";
    fs::create_directories(mods / "LinkOut");
    fs::create_symlink(dir / "secret.json", mods / "LinkOut" / "mod.json");

    const std::vector<std::string> lines = {
        "Error opening mod " + (mods / "Deep.dmod").string() +
            ": Failed to parse mod's mod.json (is nested more than 64 levels deep)\n",
        "Error opening mod " + (mods / "Huge.dmod").string() +
            ": Error reading mod file(s) (mod.json is larger than 16 MiB)\n",
        "Error opening mod " + (mods / "Fifo").string() + ": Error reading mod file(s) (mod.json is a FIFO)\n",
        "Error opening mod " + (mods / "LinkOut").string() +
            ": Error reading mod file(s) (mod.json links outside the package)\n",
        "Skipping non-mod Pipe.dmod\n",
    };
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "next start");
        std::vector<std::string> args = {"--data-dir", data.string(), "--hidden", "--frames", "5"};
        if (start == 0) args.push_back(rom.string());
        const ProgramRun r = start_program(dir, args, 300);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_THAT(r.output, testing::Not(HasSubstr("terminate called")));
        EXPECT_THAT(r.output, testing::Not(HasSubstr("crash report")));
        for (const std::string& line : lines) EXPECT_THAT(r.output, HasSubstr(line));
        EXPECT_THAT(r.output, HasSubstr("[bmk] starting the game"));
        // The packages are left as the user made them.
        EXPECT_TRUE(fs::is_fifo(mods / "Fifo" / "mod.json"));
        EXPECT_TRUE(fs::is_symlink(mods / "LinkOut" / "mod.json"));
    }
}

}  // namespace
