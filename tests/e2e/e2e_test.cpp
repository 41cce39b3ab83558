// The program as a user starts it: a child process of the real start-up (with a
// synthetic game registered in place of the cartridge's), run under a private X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstdio>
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

    // Runs the program under xvfb-run with the given arguments. The X authority file lies in
    // the test's own folder, so xvfb-run makes and removes no folder of its own in /tmp (its
    // removal failing there turned a run's status into 5).
    RunResult run(std::vector<std::string> args) {
        const fs::path out = dir_ / "output.txt";
        std::vector<std::string> argv = {"xvfb-run", "-a", "-f", (dir_ / "Xauthority").string(), BMK_SYNTHETIC_EXE};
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
        std::string message;
    };
    fs::create_directories(dir_ / "a-folder.z64");
    fs::create_directories(dir_ / "taken" / "bmk.us.z64");
    std::ofstream(dir_ / "notes.txt") << "not a cartridge";
    const Case cases[] = {
        {{"--frames", "5", "--bogus"}, "Unknown option: --bogus\nUsage: bmk [--frames N]"},
        {{"--frames", "5", "--data-dir", data_.string(), "--frames"}, "Missing value for --frames\nUsage: bmk ["},
        {{"--frames", "5", "--data-dir", data_.string(), (dir_ / "missing.z64").string()},
         "Could not open that file.\n\nNo such file or directory."},
        {{"--frames", "5", "--data-dir", data_.string(), (dir_ / "a-folder.z64").string()},
         "Could not open that file.\n\nIt is a folder."},
        {{"--frames", "5", "--data-dir", data_.string(), (dir_ / "notes.txt").string()}, "That file is not an N64 ROM."},
        {{"--frames", "5", "--data-dir", data_.string()}, "No ROM stored yet. Run once as: bmk path/to/rom.z64"},
        {{"--frames", "5", "--data-dir", "/proc/bmk-cannot-exist"}, "Can't create the data folder /proc/bmk-cannot-exist"},
        {{"--frames", "5", "--data-dir", (dir_ / "taken").string()},
         "The stored ROM " + (dir_ / "taken" / "bmk.us.z64").string() +
             " is a folder. Move it away, then run once as: bmk path/to/rom.z64"},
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

// A run that ended on its own: an exit status, not a signal (128 + signal number).
void expect_orderly(const RunResult& r, const std::string& what) {
    EXPECT_LT(r.status, 128) << what << "\n" << r.output;
    EXPECT_THAT(r.output, testing::Not(HasSubstr("terminate called"))) << what;
    EXPECT_THAT(r.output, testing::Not(HasSubstr("crash report"))) << what;
}

// Each file of the data folder that the program reads, in each form a user (or a broken
// disk) can leave it in: a clear line naming it, the start carries on with the defaults,
// the user's file is kept aside as ".invalid", and the next start finds a usable folder.
TEST_F(ProgramTest, HostileDataFilesAreKeptAsideAndTheNextStartIsClean) {
    struct Form {
        const char* name;
        std::string text;  // empty with `folder`
        bool folder;
        const char* reason;
    };
    const Form forms[] = {
        {"garbage", "{ this is not json", false, "is not valid JSON"},
        {"empty", "", false, "is empty"},
        {"NUL bytes", std::string("{\"a\":\0\0\0 1}", 10), false, "is not valid JSON"},
        {"invalid UTF-8", "{\"a\": \"\xC3\x28\xA0\xA1\xFF\"}", false, "is not valid JSON"},
        {"deep nesting", "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}", false,
         "is nested more than 64 levels deep"},
        {"a folder", "", true, "is a folder"},
    };
    const char* files[] = {"general.json", "graphics.json", "sound.json", "cheats.json", "window.json", "controls.json"};
    bool rom_stored = false;
    for (const Form& form : forms) {
        for (const char* file : files) {
            const std::string what = std::string(file) + " as " + form.name;
            SCOPED_TRACE(what);
            const fs::path path = data_ / file;
            const fs::path aside = data_ / (std::string(file) + ".invalid");
            fs::create_directories(data_);
            fs::remove_all(path);
            fs::remove_all(aside);
            if (form.folder) fs::create_directories(path / "inner");
            else std::ofstream(path, std::ios::binary) << form.text;

            std::vector<std::string> args = {"--data-dir", data_.string(), "--hidden", "--frames", "5"};
            if (!rom_stored) args.push_back(rom_.string());
            const RunResult r = run(args);
            rom_stored = true;
            expect_orderly(r, what);
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_THAT(r.output, HasSubstr("create_render_context")) << "start-up went on to the runtime";
            EXPECT_THAT(r.output, HasSubstr(path.string() + " " + form.reason)) << r.output;
            EXPECT_THAT(r.output, HasSubstr(aside.string())) << r.output;
            if (form.folder) EXPECT_TRUE(fs::is_directory(aside / "inner"));
            else EXPECT_EQ(read(aside), form.text);
            EXPECT_TRUE(fs::is_regular_file(path));
            EXPECT_FALSE(fs::exists(data_ / (std::string(file) + ".temp")));

            // The next start reads what this one wrote, without a word about it.
            const RunResult again = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
            expect_orderly(again, what + ", next start");
            EXPECT_EQ(again.status, 1);
            EXPECT_THAT(again.output, HasSubstr("[bmk] starting the game"));
            EXPECT_THAT(again.output, testing::Not(HasSubstr(path.string() + " "))) << again.output;
        }
    }
}

// Folders the program makes, taken by files of the same name: each is said once and the
// start carries on; the next start behaves the same.
TEST_F(ProgramTest, FilesWhereTheProgramMakesItsFoldersAreSaidAndTheStartGoesOn) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"mods", "Can't create the folder %s (a file has that name); no mods are opened"},
        {"mod_config", "Can't create the folder %s (a file has that name); mod settings are not kept"},
        {"logs", "[bmk] Can't create the log folder %s (a file has that name); this run is not logged"},
    };
    bool rom_stored = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_);
        fs::create_directories(data_);
        std::ofstream(data_ / c.name) << "mine";
        char message[512];
        std::snprintf(message, sizeof message, c.message, (data_ / c.name).string().c_str());
        for (int start = 0; start < 2; ++start) {
            std::vector<std::string> args = {"--data-dir", data_.string(), "--hidden", "--frames", "5"};
            if (!rom_stored || start == 0) args.push_back(rom_.string());
            const RunResult r = run(args);
            rom_stored = true;
            expect_orderly(r, c.name);
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_THAT(r.output, HasSubstr(message)) << r.output;
            EXPECT_THAT(r.output, HasSubstr("create_render_context")) << r.output;
            EXPECT_EQ(read(data_ / c.name), "mine");
        }
    }
}

TEST_F(ProgramTest, BadFlagsEndWithTheirMessageAndTheUsageLine) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--frames", "-1"}, "Invalid value for --frames: -1\nUsage: bmk ["},
        {{"--frames", "abc"}, "Invalid value for --frames: abc\nUsage: bmk ["},
        {{"--frames", "0x10"}, "Invalid value for --frames: 0x10\nUsage: bmk ["},
        {{"--frames", "99999999999999999999999"}, "Invalid value for --frames: 99999999999999999999999\n"},
        {{"--frames", "5", "--speed", "-1"}, "Invalid value for --speed: -1\nUsage: bmk ["},
        {{"--frames", "5", "--speed", "4294967296"}, "Invalid value for --speed: 4294967296\n"},
        {{"--frames", "5", "--speed"}, "Missing value for --speed\nUsage: bmk ["},
        {{"--frames", "5", "--data-dir", ""}, "Invalid value for --data-dir: an empty path\nUsage: bmk ["},
        {{"--frames", "5", "--load-state"}, "Missing value for --load-state\nUsage: bmk ["},
        {{"--frames", "5", "--data-dir", (dir_ / std::string(300, 'n')).string()}, ": File name too long"},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        expect_orderly(r, c.message);
        EXPECT_EQ(r.status, 1) << c.message << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << r.output;
    }
}

// A state file that cannot be loaded ends the start with its reason, said once; a huge
// file is refused by its header without being read.
TEST_F(ProgramTest, LoadStateErrorsAreSaidOnce) {
    const fs::path huge = dir_ / "huge.bmkstate";
    std::ofstream(huge, std::ios::binary) << "NOTSTATE";
    fs::resize_file(huge, 3ull << 30);
    struct Case {
        fs::path file;
        std::string reason;
    };
    const Case cases[] = {
        {huge, "not a save state"},
        {dir_ / "missing.bmkstate", "can't open " + (dir_ / "missing.bmkstate").string() + " (No such file or directory)"},
    };
    for (const Case& c : cases) {
        const RunResult r =
            run({"--data-dir", data_.string(), "--frames", "5", "--load-state", c.file.string(), rom_.string()});
        expect_orderly(r, c.reason);
        EXPECT_EQ(r.status, 1);
        const std::string message = "Can't load " + c.file.string() + ": " + c.reason + "\n";
        EXPECT_THAT(r.output, HasSubstr(message)) << r.output;
        EXPECT_EQ(r.output.find(c.reason), r.output.rfind(c.reason)) << r.output;
    }
}

TEST_F(ProgramTest, HelpPrintsTheUsageLine) {
    const RunResult r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.output, HasSubstr("Usage: bmk [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] "
                                    "[--console] [--load-state FILE] [rom]"));
}

}  // namespace
