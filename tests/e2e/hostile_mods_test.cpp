// The program started with hostile mod packages in its data folder: each package is
// refused with its own line, the scan goes on, the start reaches the game, and the next
// start does the same. A run that hangs on a package is ended from outside and fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "synthetic_game.h"
#include "testkit/mod_package.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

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
        // A start that hangs on a package is ended from outside, and fails.
        std::vector<std::string> command = {"timeout", "-s", "KILL", "300", BMK_SYNTHETIC_EXE};
        command.insert(command.end(), args.begin(), args.end());
        const e2e::RunResult r = e2e::run_under_x(dir, command);
        EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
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
