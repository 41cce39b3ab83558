// The program as a user starts it: a child process of the real start-up (with a
// synthetic game registered in place of the cartridge's), run under a private X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "synthetic_game.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

struct RunResult {
    int status = -1;
    std::string output;  // stdout and stderr of the child
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        rom_ = dir_ / "synthetic.z64";
        const std::vector<uint8_t> image = e2e::synthetic_cartridge();
        std::ofstream(rom_, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        data_ = dir_ / "data";
    }

    // Runs the program under xvfb-run with the given arguments.
    RunResult run(std::vector<std::string> args) {
        const fs::path out = dir_ / "output.txt";
        std::vector<std::string> argv = {"xvfb-run", "-a", BMK_SYNTHETIC_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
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
        RunResult r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        r.output = ss.str();
        return r;
    }
    std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    testkit::TempDir temp_;
    fs::path dir_, rom_, data_;
};

TEST_F(ProgramTest, UnattendedStartStoresTheRomAndWritesItsFiles) {
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "30", rom_.string()});
    // This build has no renderer: the runtime stops at its start-up with its message.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("create_render_context"));
    const std::string log = read(data_ / "logs" / "bmk.log");
    EXPECT_THAT(log, HasSubstr("[bmk] Brawlmark: Nativized 0.4.1; log: " + (data_ / "logs" / "bmk.log").string()));
    EXPECT_THAT(log, HasSubstr("[bmk] config: graphics {"));
    EXPECT_THAT(log, HasSubstr("[bmk] starting the game"));
    EXPECT_TRUE(fs::exists(data_ / "controls.json"));
    EXPECT_TRUE(fs::exists(data_ / "bmk.us.z64"));
    for (const char* f : {"general.json", "graphics.json", "sound.json", "cheats.json", "window.json"}) {
        EXPECT_TRUE(fs::exists(data_ / f)) << f;
    }

    // The second start finds the stored ROM; the first log becomes the older generation.
    const RunResult again = run({"--data-dir", data_.string(), "--hidden", "--frames", "30"});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.output, testing::Not(HasSubstr("No ROM stored yet")));
    EXPECT_TRUE(fs::exists(data_ / "logs" / "bmk.1.log"));
}

TEST_F(ProgramTest, BadInputEndsWithAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    fs::create_directories(dir_ / "a-folder.z64");
    std::ofstream(dir_ / "notes.txt") << "not a cartridge";
    const Case cases[] = {
        {{"--frames", "5", "--bogus"}, "Unknown option: --bogus\nUsage: bmk [--frames N]"},
        {{"--frames", "5", "--data-dir", data_.string(), "--frames"}, "Missing value for --frames\nUsage: bmk ["},
        {{"--frames", "5", "--data-dir", data_.string(), (dir_ / "missing.z64").string()}, "Could not open that file."},
        {{"--frames", "5", "--data-dir", data_.string(), (dir_ / "a-folder.z64").string()}, "Could not open that file."},
        {{"--frames", "5", "--data-dir", data_.string(), (dir_ / "notes.txt").string()}, "That file is not an N64 ROM."},
        {{"--frames", "5", "--data-dir", data_.string()}, "No ROM stored yet. Run once as: bmk path/to/rom.z64"},
        {{"--frames", "5", "--data-dir", "/proc/bmk-cannot-exist"}, "Can't create the data folder /proc/bmk-cannot-exist"},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.message << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << r.output;
    }
}

TEST_F(ProgramTest, CorruptControlsFileFallsBackAndIsKept) {
    fs::create_directories(data_);
    std::ofstream(data_ / "controls.json") << "{ this is not json";
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "10", rom_.string()});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("is not valid JSON, using the defaults"));
    EXPECT_EQ(read(data_ / "controls.json.invalid"), "{ this is not json");
    EXPECT_THAT(read(data_ / "controls.json"), HasSubstr("\"keyboard\""));
}

TEST_F(ProgramTest, HelpPrintsTheUsageLine) {
    const RunResult r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.output, HasSubstr("Usage: bmk [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] "
                                    "[--console] [--load-state FILE] [rom]"));
}

}  // namespace
