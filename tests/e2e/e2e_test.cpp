// The program as a user starts it: a child process of the real start-up (with a
// synthetic game registered in place of the cartridge's), run under a private X server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "testkit/process_limits.h"
#include "synthetic_game.h"
#include "testkit/planted_links.h"
#include "testkit/sanitizer.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

using e2e::RunResult;

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        rom_ = dir_ / "synthetic.z64";
        const std::vector<uint8_t> image = e2e::synthetic_cartridge();
        std::ofstream(rom_, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        data_ = dir_ / "data";
    }

    // Runs the program under its own X server with the given arguments, with the Khronos validation
    // layer on where it is installed; a validation error fails the test.
    RunResult run(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {}) {
        std::vector<std::string> command = prefix_;
        command.insert(command.end(), program_.begin(), program_.end());
        command.insert(command.end(), args.begin(), args.end());
        if (e2e::validation_layer_installed()) env.emplace_back("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
        RunResult r = e2e::run_under_x(dir_, command, env, screen_);
        EXPECT_THAT(r.output, testing::Not(HasSubstr("Validation Error"))) << r.output;
        return r;
    }
    std::string read(const fs::path& p) { return e2e::read_file(p); }

    testkit::TempDir temp_;
    fs::path dir_, rom_, data_;
    // Put before the program on the command line (a time limit for interactive runs).
    std::vector<std::string> prefix_;
    // What runs under the X server.
    std::vector<std::string> program_ = {BMK_SYNTHETIC_EXE};
    // The X server's screen.
    const char* screen_ = "1280x1024x24";
};

TEST_F(ProgramTest, UnattendedStartStoresTheRomAndWritesItsFiles) {
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "30", rom_.string()});
    // The run reaches its frame limit and ends.
    EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, testing::Not(HasSubstr("not registered")));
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
    EXPECT_EQ(again.status, 0);
    EXPECT_THAT(again.output, testing::Not(HasSubstr("No ROM stored yet")));
    EXPECT_TRUE(fs::exists(data_ / "logs" / "bmk.1.log"));
}

// The synthetic game fills its framebuffer with one colour through the renderer every
// retrace: a step script finds the colour in RDRAM and on screen, and the run writes nothing
// outside its data folder.
TEST_F(ProgramTest, TheGameIsDrawnIntoRdramAndOnScreen) {
    const fs::path captures = data_ / "captures";
    const fs::path home = dir_ / "home";
    fs::create_directories(captures);
    fs::create_directories(home);
    const fs::path script = data_ / "steps.txt";
    // The first frame waits for the renderer's ubershader pipelines, which the software
    // driver builds in seconds: the script waits (up to 50 s of game time) for the last
    // pixel to take the colour, then dumps RAM and, once the picture was presented (the
    // first present also starts the menus' drawing, 3 s of game time are left for it),
    // takes the screenshot.
    char last_pixel[80];
    std::snprintf(last_pixel, sizeof last_pixel, "WAIT_RAM %08X 16 == 0x%04X 3000\n",
                  0x80000000u | (e2e::kFramebuffer + (320u * 240 - 1) * 2), unsigned(e2e::kFillColor));
    std::ofstream(script) << last_pixel << "DUMP_RAM fill\nWAIT 180\nSCREENSHOT shot\nWAIT 4\nEXIT 0\n";
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "3600", rom_.string()},
                            {{"BMK_STEPS", script.string()},
                             {"BMK_CAPTURE_DIR", captures.string()},
                             {"HOME", home.string()},
                             {"XDG_DATA_HOME", (home / "data").string()},
                             {"XDG_CONFIG_HOME", (home / "config").string()},
                             {"XDG_CACHE_HOME", (home / "cache").string()},
                             // The driver's own shader cache is not the program's.
                             {"MESA_SHADER_CACHE_DISABLE", "true"}});
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, testing::Not(HasSubstr("not registered")));
    EXPECT_THAT(r.output, HasSubstr("Device Name: "));
    // The menus' drawing starts with the first present, with no menu shown.
    EXPECT_THAT(r.output, HasSubstr("[bmk] ui: Vulkan backend ready"));

    // The dump is the console's big-endian RAM: the framebuffer holds the fill colour.
    const std::string dump = read(captures / "fill.bin");
    ASSERT_EQ(dump.size(), 8u << 20);
    for (uint32_t pixel : {0u, 319u, 160u * 320 + 100, 239u * 320 + 319}) {
        const uint32_t at = e2e::kFramebuffer + pixel * 2;
        const uint16_t value = uint16_t(uint8_t(dump[at]) << 8 | uint8_t(dump[at + 1]));
        EXPECT_EQ(value, e2e::kFillColor) << pixel;
    }

    // The screenshot: red at the middle.
    EXPECT_TRUE(e2e::middle_is_red(e2e::read_bmp(captures / "shot.bmp")));

    // Nothing outside the data folder: the renderer's own files are in data/prism.
    EXPECT_TRUE(fs::is_directory(data_ / "prism"));
    EXPECT_TRUE(fs::is_empty(home)) << fs::begin(fs::directory_iterator(home))->path();
    for (const auto& entry : fs::directory_iterator(dir_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "data" || name == "home" || name == "synthetic.z64" || name == "output.txt")
            << name;
    }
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
    EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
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
// One test per form: every start brings the renderer up on the software driver.
struct HostileForm {
    const char* name;
    std::string text;  // empty with `folder`
    bool folder;
    const char* reason;
};

const HostileForm kHostileForms[] = {
    {"garbage", "{ this is not json", false, "is not valid JSON"},
    {"empty", "", false, "is empty"},
    {"nul_bytes", std::string("{\"a\":\0\0\0 1}", 10), false, "is not valid JSON"},
    {"invalid_utf8", "{\"a\": \"\xC3\x28\xA0\xA1\xFF\"}", false, "is not valid JSON"},
    {"deep_nesting", "{\"a\": " + std::string(100000, '[') + std::string(100000, ']') + "}", false,
     "is nested more than 64 levels deep"},
    {"folder", "", true, "is a folder"},
};

class HostileDataFileTest : public ProgramTest, public testing::WithParamInterface<size_t> {};

TEST_P(HostileDataFileTest, IsKeptAsideAndTheNextStartIsClean) {
    const HostileForm& form = kHostileForms[GetParam()];
    const char* files[] = {"general.json", "graphics.json", "sound.json", "cheats.json", "window.json", "controls.json"};
    bool rom_stored = false;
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
        EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr("[bmk] smoke: ")) << "start-up went on to the runtime";
        EXPECT_THAT(r.output, HasSubstr(path.string() + " " + form.reason)) << r.output;
        EXPECT_THAT(r.output, HasSubstr(aside.string())) << r.output;
        if (form.folder) {
            EXPECT_TRUE(fs::is_directory(aside / "inner"));
        }
        else EXPECT_EQ(read(aside), form.text);
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(testkit::temporary_files(path), std::vector<std::string>{});

        // The next start reads what this one wrote, without a word about it.
        const RunResult again = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
        expect_orderly(again, what + ", next start");
        EXPECT_EQ(again.status, 0);
        EXPECT_THAT(again.output, HasSubstr("[bmk] starting the game"));
        EXPECT_THAT(again.output, testing::Not(HasSubstr(path.string() + " "))) << again.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, HostileDataFileTest, testing::Range<size_t>(0, std::size(kHostileForms)),
                         [](const testing::TestParamInfo<size_t>& info) { return kHostileForms[info.param].name; });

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
            EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
            EXPECT_THAT(r.output, HasSubstr(message)) << r.output;
            EXPECT_THAT(r.output, HasSubstr("[bmk] smoke: ")) << r.output;
            EXPECT_EQ(read(data_ / c.name), "mine");
        }
    }
}

// Folders the system will not let the program make are said with the system's reason,
// and the start goes on. The program runs without the power to override file permissions,
// as any user but root does.
TEST_F(ProgramTest, FoldersTheProgramMayNotMakeAreSaidWithTheSystemsReason) {
    const RunResult first = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    ASSERT_EQ(first.status, 0) << e2e::outline(first) << first.output;
    fs::remove_all(data_ / "mods");
    fs::remove_all(data_ / "mod_config");
    const fs::perms before = fs::status(data_).permissions();
    fs::permissions(data_, fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() == 0) {
        prefix_ = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                   "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
    fs::permissions(data_, before);
    expect_orderly(r, "a data folder that may not be written");
    EXPECT_THAT(r.output, HasSubstr("Can't create the folder " + (data_ / "mods").string() +
                                    " (Permission denied); no mods are opened\n"))
        << r.output;
    EXPECT_THAT(r.output, HasSubstr("Can't create the folder " + (data_ / "mod_config").string() +
                                    " (Permission denied); mod settings are not kept\n"))
        << r.output;
    EXPECT_THAT(r.output, HasSubstr("[bmk] smoke: ")) << r.output;
    EXPECT_FALSE(fs::exists(data_ / "mods"));
    EXPECT_FALSE(fs::exists(data_ / "mod_config"));
}

// Without a sound device (ALSA pointed at a card that is not there, or an audio driver that
// does not exist), a muted run goes on with SDL's dummy output to its end; an unmuted one
// ends at once, with SDL's reason and how to start without a device.
TEST_F(ProgramTest, WithoutASoundDeviceAMutedRunPlaysIntoNothing) {
    const fs::path alsa = dir_ / "alsa.conf";
    std::ofstream(alsa) << "pcm.!default { type hw card 7 }\nctl.!default { type hw card 7 }\n";
    const std::string advice = " (to start without a sound device, give --mute or set SDL_AUDIODRIVER=dummy)\n";
    const struct {
        const char* driver;
        bool mute;
        int status;
        std::string line;
    } cases[] = {
        {"alsa", true, 0, "; muted, so SDL's dummy output is used\n"},
        {"alsa", false, 1, "SDL error opening audio device: ALSA: Couldn't open audio device: " + std::string() +
                               "No such file or directory" + advice},
        {"nosuch", true, 0, "[bmk] audio: Audio target 'nosuch' not available; muted, so SDL's dummy output is used\n"},
        {"nosuch", false, 1, "SDL error initializing audio: Audio target 'nosuch' not available" + advice},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.driver) + (c.mute ? " --mute" : "");
        std::vector<std::string> args = {"--data-dir", data_.string(), "--hidden", "--frames", "60", rom_.string()};
        if (c.mute) args.insert(args.begin(), "--mute");
        const RunResult r = run(args, {{"SDL_AUDIODRIVER", c.driver}, {"ALSA_CONFIG_PATH", alsa.string()}});
        expect_orderly(r, what);
        EXPECT_EQ(r.status, c.status) << what << "\n" << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.line)) << what;
        if (c.mute) {
            EXPECT_THAT(r.output, HasSubstr("[bmk] audio: driver dummy, ")) << what;
            EXPECT_THAT(r.output, HasSubstr("[bmk] smoke: ")) << what;
        } else {
            EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] starting the game"))) << what;
        }
    }
}

// A stored window of 16384 x 16384 on a 640 x 480 screen opens at the screen's size, with one
// line: its swap chain holds pictures of that size (not of gigabytes), and the run shows them
// to its end.
TEST_F(ProgramTest, AStoredWindowLargerThanTheScreenOpensAtTheScreensSize) {
    screen_ = "640x480x24";
    fs::create_directories(data_);
    std::ofstream(data_ / "window.json") << R"({"has_position": false, "width": 16384, "height": 16384})";
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "240", rom_.string()});
    expect_orderly(r, "a stored 16384 x 16384 window");
    EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[bmk] config: saved window size 16384 x 16384 is larger than the screen, "
                                    "fitting it to 640 x 480\n"));
    EXPECT_THAT(r.output, testing::Not(HasSubstr("vkCreateSwapchainKHR failed"))) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[bmk] smoke: ")) << r.output;
}

// Under a file-size limit (ulimit -f) below the ROM's size, storing it fails: the program
// says so and ends as for any refused ROM, rather than being ended by the limit's signal
// without a word, and leaves no temporary file behind.
TEST_F(ProgramTest, AFileSizeLimitBelowTheRomIsSaidAndLeavesNoTemporaryFile) {
    prefix_ = {"sh", "-c", "ulimit -f 1024 && exec \"$@\"", "sh"};  // 1 MiB; the ROM has 2
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    expect_orderly(r, "under ulimit -f 1024");
    EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[bmk] ROM rejected: " + rom_.string()));
    EXPECT_THAT(r.output, HasSubstr("That is the right ROM, but it could not be stored as " +
                                    (data_ / "bmk.us.z64").string() + " (File too large)."));
    EXPECT_FALSE(fs::exists(data_ / "bmk.us.z64"));
    EXPECT_EQ(testkit::temporary_files(data_ / "bmk.us.z64"), std::vector<std::string>{});
}

// A start that the system cannot give a thread it needs (at its limit on threads or on
// address space) ends with "start-up failed: ", the cause and the limits that are set,
// status 1, once the runtime has shut down: no abort, no crash report. The refused thread is the second (the SP Task
// Thread, made while the Gfx Thread sets the renderer up) or the fourth (the Timer Thread,
// with the event threads running) that the Game Start Thread makes.
TEST_F(ProgramTest, AThreadTheSystemRefusesEndsTheStartWithItsCause) {
    const struct {
        const char* refused;
        const char* cause;
    } cases[] = {
        {"Game Start Thre:2", "can't start the SP Task Thread: Resource temporarily unavailable"},
        {"Game Start Thre:4", "can't start the Timer Thread: Resource temporarily unavailable"},
    };
    const std::string asan_options = e2e::asan_options_for_preload();
    for (const auto& c : cases) {
        const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()},
                                {{"LD_PRELOAD", BMK_REFUSE_THREAD_LIB},
                                 {"BMK_REFUSE_THREAD", c.refused},
                                 {"ASAN_OPTIONS", asan_options}});
        expect_orderly(r, c.refused);
        EXPECT_EQ(r.status, 1) << c.refused << "\n" << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr(std::string("start-up failed: ") + c.cause + "; " +
                                        testkit::thread_limits_named() + "\n"))
            << c.refused;
    }
}

// A user allowed one process (ulimit -u 1), or two, has no room for the log's pump threads,
// the first threads the program starts: the start ends with a line that names the thread and
// the cause, status 1 (it ended in an uncaught exception, status 134). The limit counts all
// of a user's processes, so the program runs as a user of its own, which root becomes in the
// child.
TEST_F(ProgramTest, NoRoomForTheLogsThreadsEndsTheStartWithItsCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs the program as a user of its own, which needs root";
    const uid_t user = 1000000 + static_cast<uid_t>(::getpid());  // a user that runs nothing else
    // The data folder is the user's own in /tmp, which every user may pass through (the
    // test's folder may lie in folders only root may enter); the program is reached through
    // a descriptor taken before the user changes.
    char data_template[] = "/tmp/bmk-nproc-XXXXXX";
    ASSERT_NE(::mkdtemp(data_template), nullptr);
    const fs::path data = data_template;
    ASSERT_EQ(::chown(data.c_str(), user, user), 0);
    const int program = ::open(BMK_SYNTHETIC_EXE, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(program, 0);
    const struct {
        rlim_t processes;
        const char* thread;
    } cases[] = {{1, "Log pump (stdout)"}, {2, "Log pump (stderr)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thread);
        const fs::path out = dir_ / "output.txt";
        std::vector<std::string> args = {"bmk", "--data-dir", data.string(), "--hidden", "--frames", "5"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const rlimit limit{c.processes, c.processes};
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(fd, STDOUT_FILENO);
            ::dup2(fd, STDERR_FILENO);
            if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setrlimit(RLIMIT_NPROC, &limit) != 0 ||
                ::setuid(user) != 0) {
                _exit(126);
            }
            ::fexecve(program, argv.data(), environ);
            _exit(127);
        }
        ::close(fd);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::string output = read(out);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << output;
        EXPECT_THAT(output, HasSubstr(std::string("start-up failed: can't start the ") + c.thread +
                                      " thread: Resource temporarily unavailable; the limit on processes and "
                                      "threads (ulimit -u) is " +
                                      std::to_string(c.processes)));
        EXPECT_THAT(output, testing::Not(HasSubstr("terminate called")));
    }
    ::close(program);
    fs::remove_all(data);
}

// With few file descriptors left (ulimit -n), the menu font passes the existence check and
// then cannot be opened: the start ends with a line that names it, status 1.
TEST_F(ProgramTest, AMenuFontThatCannotBeOpenedEndsTheStartWithItsCause) {
    // The sanitizers' own checks need descriptors too: with none left they report objects
    // they cannot examine as bad ones.
    if (testkit::kSanitizerBuild) GTEST_SKIP() << "a sanitizer cannot run with so few file descriptors";
    // The ROM is stored first: storing it takes more descriptors than the fonts.
    const RunResult first = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    ASSERT_EQ(first.status, 0) << first.output;
    prefix_ = {"sh", "-c", "ulimit -n 8 && exec \"$@\"", "sh"};
    // Now and then another thread holds a descriptor for a moment just as the display is
    // opened, and the start ends there, saying so; the run is then made again.
    RunResult r;
    for (int attempt = 0; attempt < 4; ++attempt) {
        r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
        const std::string no_display = "no display could be opened (DISPLAY is \"";
        if (r.output.find(no_display) == std::string::npos) break;
        EXPECT_THAT(r.output, HasSubstr("; Too many open files)\n"));
    }
    expect_orderly(r, "under ulimit -n 8");
    EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("start-up failed: the font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "
                                    "cannot be opened (Too many open files)\n"));
    EXPECT_THAT(r.output, testing::Not(HasSubstr("Could not load font file!")));
}

// Copies of the program started at once on one data folder, each given the ROM, all
// start, whether or not a good stored copy was there before; none leaves a temporary
// file in the folder.
TEST_F(ProgramTest, CopiesStartedAtOnceOnOneDataFolderAllStart) {
    constexpr int kCopies = 3;
    std::vector<std::pair<std::string, std::string>> env;
    if (e2e::validation_layer_installed()) env.emplace_back("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
    for (const bool stored_before : {false, true}) {
        SCOPED_TRACE(stored_before ? "over a good stored copy" : "first start");
        ASSERT_EQ(fs::exists(data_ / "bmk.us.z64"), stored_before);
        // Each copy's X server comes up in its own time: each copy says it is ready and
        // waits until all of them are, so that they start together.
        const fs::path go = dir_ / "go";
        fs::remove(go);
        std::vector<RunResult> results(kCopies);
        std::vector<std::thread> copies;
        for (int i = 0; i < kCopies; ++i) {
            const fs::path out = dir_ / ("copy" + std::to_string(i));
            fs::create_directories(out);
            fs::remove(out / "ready");
            std::vector<std::string> command = {
                "sh", "-c", "touch \"$0/ready\" && while [ ! -e \"$1\" ]; do sleep 0.005; done; shift; exec \"$@\"",
                out.string(), go.string()};
            command.insert(command.end(), program_.begin(), program_.end());
            for (const char* arg : {"--data-dir", data_.c_str(), "--hidden", "--frames", "5", rom_.c_str()}) {
                command.emplace_back(arg);
            }
            copies.emplace_back([&results, i, out, command, env] { results[i] = e2e::run_under_x(out, command, env); });
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int i = 0; i < kCopies; ++i) {
            const fs::path ready = dir_ / ("copy" + std::to_string(i)) / "ready";
            while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        std::ofstream(go) << "go";
        for (std::thread& copy : copies) copy.join();
        for (int i = 0; i < kCopies; ++i) {
            const RunResult& r = results[i];
            SCOPED_TRACE("copy " + std::to_string(i));
            expect_orderly(r, "copy " + std::to_string(i));
            EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
            EXPECT_THAT(r.output, testing::Not(HasSubstr("ROM rejected"))) << r.output;
            EXPECT_THAT(r.output, HasSubstr("[bmk] smoke: ")) << r.output;
        }
        EXPECT_EQ(read(data_ / "bmk.us.z64").size(), e2e::synthetic_cartridge().size());
        for (const auto& entry : fs::directory_iterator(data_)) {
            EXPECT_EQ(entry.path().filename().string().find(".temp"), std::string::npos) << entry.path();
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

// A step script's status is the process's: every status of eight bits (EXIT 65 to EXIT 255
// used to end the process with 0), while one past eight bits is refused when the script is
// read (EXIT 256 used to end the process with 0), and a step that would write outside the
// capture folder fails the run as other failed steps do. So do a NUL in a line (it cut the
// checked label short, and the dump escaped the folder), a FIFO at a dump's name (it held the
// program for good), a number with trailing text, a label too long for a file name, a
// WAIT_RAM that times out (its value said in hexadecimal with "0x", "value 11" read as
// eleven), and a script still waiting when the frame limit ends the run (named by the step
// that waited: a WAIT in the middle of the script used to name the step after it). A WAIT_RAM comparator other than
// ==, != and & (it meant a mask test), a value written wider than its width (it was cut to
// it, status 0) and a screenshot label naming a sub-folder (it failed when the picture was
// taken, with no reason) are refused at their line when the script is read, and a script of
// the largest size, nested deep, is read and run.
TEST_F(ProgramTest, AStepScriptEndsTheProcessWithItsStatus) {
    using namespace std::string_literals;
    const fs::path captures = data_ / "captures" / "run";
    fs::create_directories(captures);
    ASSERT_EQ(::mkfifo((captures / "fifo.bin").c_str(), 0600), 0);
    fs::create_directories(captures / "sub");
    // 1 MiB: 47,000 blocks deep around 75,000 steps, then the EXIT.
    std::string nested_script;
    for (int i = 0; i < 47000; ++i) nested_script += "REPEAT\n";
    for (int i = 0; i < 75000; ++i) nested_script += "WAIT 0\n";
    for (int i = 0; i < 47000; ++i) nested_script += "END\n";
    nested_script += "EXIT 6\n";
    ASSERT_LE(nested_script.size(), std::size_t{1} << 20);
    struct Case {
        std::string script;
        int status;
        std::string line;
        const char* frames = "3600";
    };
    const Case cases[] = {
        {"WAIT 2\nEXIT 256\n", 3, "[bmk] steps: line 2: exit code 256 is not a number from 0 to 255\n"},
        {"DUMP_RAM ../../escaped\nEXIT 0\n", 3,
         "[bmk] step FAIL line 1 (DUMP_RAM): ../../escaped is outside the capture folder " + captures.string() + "\n"},
        {"WAIT 2\nEXIT 7\n", 7, "[bmk] steps finished (exit code 7), quitting\n"},
        {"WAIT 2\nDUMP_RAM ../../escaped\0/../cap/inner/x\nEXIT 0\n"s, 3,
         "[bmk] steps: line 2: holds a control byte (0x00)\n"},
        {"WAIT 2\nDUMP_RAM fifo\nEXIT 0\n", 3,
         "[bmk] step FAIL line 2 (DUMP_RAM): can't write " + (captures / "fifo.bin").string() + ": it is a FIFO\n"},
        {"WRITE_RAM 80l00000 32 1\nEXIT 0\n", 3,
         "[bmk] step FAIL line 1 (WRITE_RAM): address 80l00000 is not a hexadecimal number\n"},
        {"DUMP_RAM " + std::string(4500, 'x') + "\nEXIT 0\n", 3,
         "[bmk] step FAIL line 1 (DUMP_RAM): the label is too long (4500 bytes; a file name holds at most 255 with "
         "\".bin\")\n"},
        {"WAIT 100000\n", 3, "[bmk] step FAIL line 1 (WAIT): still waiting when the run ended\n", "30"},
        // The WAIT that was waiting, not the step after it that never began.
        {"WAIT 30\nWAIT 6000\nSCREENSHOT never\nEXIT 0\n", 3,
         "[bmk] step FAIL line 2 (WAIT): still waiting when the run ended\n", "120"},
        {"WAIT 2\nWRITE_RAM 807FFF00 8 0x11\nWAIT_RAM 807FFF00 8 == 0x12 2\nEXIT 0\n", 3,
         "[bmk] step FAIL line 3 (WAIT_RAM): timed out after 2 VIs (value 0x11)\n"},
        {"WAIT 2\nEXIT 65\n", 65, "[bmk] steps finished (exit code 65), quitting\n"},
        {"WAIT 2\nEXIT 255\n", 255, "[bmk] steps finished (exit code 255), quitting\n"},
        {"WAIT_RAM 80000000 8 > 0 2\nEXIT 0\n", 3, "[bmk] steps: line 1: WAIT_RAM comparator > is not ==, != or &\n"},
        {"WAIT 2\nWRITE_RAM 807FFFF0 8 0x1FF\nEXIT 0\n", 3,
         "[bmk] steps: line 2: WRITE_RAM value 0x1FF does not fit in 8 bits\n"},
        {"WAIT 2\nSCREENSHOT sub/x\nEXIT 0\n", 3,
         "[bmk] steps: line 2: SCREENSHOT label sub/x is no file name (a screenshot is one file in the capture "
         "folder)\n"},
        {nested_script, 6, "[bmk] steps finished (exit code 6), quitting\n"},
    };
    for (const Case& c : cases) {
        const fs::path script = dir_ / "steps.txt";
        std::ofstream(script, std::ios::binary) << c.script;
        const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", c.frames, rom_.string()},
                                {{"BMK_STEPS", script.string()}, {"BMK_CAPTURE_DIR", captures.string()}});
        const std::string shown = c.script.substr(0, 40);
        EXPECT_EQ(r.status, c.status) << shown << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.line)) << shown;
        // Not the frame limit, but where the script waited for it.
        EXPECT_EQ(r.output.find("smoke:") != std::string::npos, std::string(c.frames) != "3600") << shown;
    }
    EXPECT_FALSE(fs::exists(data_ / "escaped.bin"));
    EXPECT_FALSE(fs::exists(data_ / "escaped"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(captures)) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"fifo.bin", "sub"}));
    EXPECT_TRUE(fs::is_empty(captures / "sub"));
}

// A loop of steps without a wait runs every step in one retrace: it stops between two steps
// when a SIGTERM ends the run, which then ends as a termination ends (the step that was next
// fails, status 3), and the program ends when its display goes away. (It used to run on past
// SIGTERM until its million steps were done, half an hour, and on after its X server had
// gone.) The bounds are generous: the loop alone would run for far longer.
TEST_F(ProgramTest, AStepLoopWithoutWaitsEndsOnSigtermAndWithItsDisplay) {
    const fs::path captures = dir_ / "captures";
    fs::create_directories(captures);
    {
        std::ofstream image(captures / "image.bin", std::ios::binary);
        const std::vector<char> zeros(0x800000, 0);
        image.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    const fs::path script = dir_ / "loop.txt";
    // 600,000 reads of an 8 MiB file: a quarter of an hour at the least.
    std::ofstream(script) << "WAIT 20\nREPEAT 600000\nLOAD_RAM image.bin 0 4\nEND\n";
    struct Case {
        const char* what;
        bool sigterm;
        bool display_gone;
    };
    const Case cases[] = {{"SIGTERM", true, false}, {"SIGTERM, then the display gone", true, true},
                          {"the display gone", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::ProgramRun run(dir_,
                            {BMK_SYNTHETIC_EXE, "--data-dir", data_.string(), "--hidden", "--frames", "3600000",
                             rom_.string()},
                            {{"BMK_STEPS", script.string()}, {"BMK_CAPTURE_DIR", captures.string()}});
        ASSERT_EQ(run.error(), "");
        ASSERT_TRUE(run.wait_for_output("line 3: LOAD_RAM image.bin 0 4\n", std::chrono::minutes(3)))
            << e2e::read_file(dir_ / "output.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (c.sigterm) run.signal(SIGTERM);
        if (c.sigterm && c.display_gone) std::this_thread::sleep_for(std::chrono::seconds(1));
        if (c.display_gone) run.end_display();
        const RunResult r = run.wait(std::chrono::seconds(90));
        ASSERT_NE(r.status, -1) << e2e::outline(r) << r.output.substr(0, 4000);
        if (c.sigterm && !c.display_gone) {
            EXPECT_EQ(r.status, 3) << e2e::outline(r);
            EXPECT_THAT(r.output, HasSubstr("[bmk] step FAIL line 3 (LOAD_RAM): still waiting when the run ended\n"));
        } else if (!c.sigterm) {
            // One line and status 1, and no crash while the other threads run on.
            EXPECT_EQ(r.status, 1) << e2e::outline(r);
            EXPECT_THAT(r.output, HasSubstr("[bmk] the display has gone away, quitting\n"));
        } else {
            EXPECT_NE(r.status, 0) << e2e::outline(r);
        }
    }
}

// SIGHUP at any time, and SIGINT or SIGTERM before the window is up (sent once the banner is
// out), end the run as a termination between steps does: a line that names the signal, the
// step that was waiting fails (status 3), and the log holds the run to its end. (They ended
// the program by the default action, status 129, 130 or 143, without a line and with the log
// cut short.) The signal is acted on whenever it comes, so the moment it is sent does not
// change the outcome.
TEST_F(ProgramTest, TerminationSignalsEndTheRunAsAQuitDoes) {
    const fs::path script = dir_ / "wait.txt";
    std::ofstream(script) << "WAIT 1000000\n";
    const struct {
        int signal;
        const char* name;
        const char* after;  // the line the signal is sent after
    } cases[] = {
        {SIGHUP, "SIGHUP", "[bmk] Brawlmark: Nativized"},
        {SIGHUP, "SIGHUP", "[bmk] game started"},
        {SIGINT, "SIGINT", "[bmk] Brawlmark: Nativized"},
        {SIGTERM, "SIGTERM", "[bmk] Brawlmark: Nativized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " after " + c.after);
        fs::remove_all(data_ / "logs");
        e2e::ProgramRun run(dir_,
                            {BMK_SYNTHETIC_EXE, "--data-dir", data_.string(), "--hidden", "--frames", "3600000",
                             rom_.string()},
                            {{"BMK_STEPS", script.string()}});
        ASSERT_EQ(run.error(), "");
        ASSERT_TRUE(run.wait_for_output(c.after, std::chrono::minutes(3))) << e2e::read_file(dir_ / "output.txt");
        run.signal(c.signal);
        const RunResult r = run.wait(std::chrono::minutes(3));
        EXPECT_EQ(r.status, 3) << e2e::outline(r) << r.output;
        const std::string said = std::string("[bmk] ") + c.name + " received, quitting\n";
        const std::string failed = "[bmk] step FAIL line 1 (WAIT): still waiting when the run ended\n";
        EXPECT_THAT(r.output, HasSubstr(said)) << r.output;
        EXPECT_THAT(r.output, HasSubstr(failed)) << r.output;
        const std::string log = read(data_ / "logs" / "bmk.log");
        EXPECT_THAT(log, HasSubstr(said)) << log;
        EXPECT_THAT(log, HasSubstr(failed)) << log;
    }
}

// The child processes of `pid`'s threads.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) found.push_back(child);
    }
    return found;
}

// Whether the process runs (it is there and no zombie: an init that does not reap keeps
// ended orphans as zombies).
bool process_runs(pid_t pid) {
    const std::string stat = e2e::read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(") ");
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z' && stat[end + 2] != 'X';
}

// The windows on the X display whose name is `title`; -1 when the display can't be opened.
// A window that goes while it is looked at is passed over.
int windows_titled(const std::string& display_name, const char* title) {
    static const bool errors_ignored = [] {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        return true;
    }();
    (void)errors_ignored;
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return -1;
    // The name as the window keeps it, in either property and of any text type (SDL's own
    // box names itself in UTF-8 only, which XFetchName does not read).
    const Atom names[] = {XInternAtom(display, "_NET_WM_NAME", False), XA_WM_NAME};
    const auto named = [&](Window window) {
        for (const Atom property : names) {
            Atom type = 0;
            int format = 0;
            unsigned long length = 0, after = 0;
            unsigned char* value = nullptr;
            if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &length,
                                   &after, &value) != Success) {
                continue;
            }
            const bool match = value != nullptr && format == 8 &&
                               std::string(reinterpret_cast<const char*>(value), length) == title;
            if (value != nullptr) XFree(value);
            if (match) return true;
        }
        return false;
    };
    int count = 0;
    std::vector<Window> left = {DefaultRootWindow(display)};
    while (!left.empty()) {
        const Window window = left.back();
        left.pop_back();
        count += named(window) ? 1 : 0;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &n) != 0) left.insert(left.end(), children, children + n);
        if (children != nullptr) XFree(children);
    }
    XCloseDisplay(display);
    return count;
}

// The processes below `pid`: its threads' children, theirs, and so on.
std::vector<pid_t> descendants_of(pid_t pid) {
    std::vector<pid_t> found = children_of(pid);
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const pid_t below : children_of(found[i])) found.push_back(below);
    }
    return found;
}

// Every message box ends the run on SIGTERM, SIGHUP or SIGINT with the status the run has
// once its box is closed, however SDL draws it: the start's own box (an interactive run whose
// --load-state file is missing) and the renderer's start-up box (its first thread refused)
// with the failed start's 1, a crash's box with the crash's own end (SIGSEGV, 139). The box
// goes, the signal's line is said and reaches the log. Whichever box SDL shows: the fork of
// the program it draws its own box in, that box in the program's own process when the system
// refuses it a process, zenity (which SDL takes where its own box can't reach an X display:
// only the start's box comes before the game's window needs one), or a `zenity` on PATH
// that is a wrapper of the real one. The box drawn in the
// program's own process held the renderer's start until SIGKILL, and ended a crash as a
// quit, status 0; the real zenity under a wrapper stayed on screen. Processes the program
// inherited at exec are not the box's and run on, however many: a wrapper's `tee` that the
// log runs through (killed with the box, it took the signal's line with it), a job the
// wrapper left running, 130 jobs (past 128 the box's process outlived the program). The box
// is found by its window on the run's X server.
TEST_F(ProgramTest, ATerminationSignalClosesAMessageBoxAndEndsTheRun) {
    const std::string missing = (dir_ / "nonexistent.bmkstate").string();
    const std::string cant_load = "Can't load " + missing + ": ";
    const fs::path wrapper_pids = dir_ / "wrapper-pids";
    const fs::path piped_log = dir_ / "run.log";
    const fs::path tee_wrapper = dir_ / "tee-wrapper.sh";
    std::ofstream(tee_wrapper) << "sleep 120 &\necho $! > " << e2e::quoted(wrapper_pids.string()) << "\n"
                               << "exec > >(exec tee " << e2e::quoted(piped_log.string()) << ") 2>&1\n"
                               << "echo $! >> " << e2e::quoted(wrapper_pids.string()) << "\n"
                               << "exec \"$@\"\n";
    const fs::path jobs_wrapper = dir_ / "jobs-wrapper.sh";
    std::ofstream(jobs_wrapper) << "for i in $(seq 130); do sleep 120 & echo $! >> "
                                << e2e::quoted(wrapper_pids.string()) << "; done\nexec \"$@\"\n";
    // SDL shows its box through zenity when its own can't reach the display (under a Wayland
    // session with no X server): the program is given a display that is not there, and the
    // zenity on its PATH shows the real one on the run's display, once the test has written
    // it. One becomes zenity; the other starts zenity and waits for it, as a wrapper script
    // does.
    const fs::path real_display = dir_ / "display";
    for (const auto& [folder, start] : {std::pair{"zenity-exec", "exec /usr/bin/zenity \"$@\"\n"},
                                        std::pair{"zenity-wrapper", "/usr/bin/zenity \"$@\"\n"}}) {
        fs::create_directories(dir_ / folder);
        std::ofstream(dir_ / folder / "zenity")
            << "#!/bin/sh\nwhile [ ! -s " << e2e::quoted(real_display.string()) << " ]; do sleep 0.05; done\n"
            << "DISPLAY=$(cat " << e2e::quoted(real_display.string()) << ")\nexport DISPLAY\n" << start;
        fs::permissions(dir_ / folder / "zenity", fs::perms::owner_all);
    }
    const std::string asan_options = e2e::asan_options_for_preload();

    enum class Box { Start, Renderer, Crash };
    enum class Drawn { Forked, InProcess, Zenity, ZenityWrapper, LogThroughTee, ManyJobs };
    const struct {
        Box box;
        Drawn drawn;
        int signal;
    } cases[] = {
        {Box::Start, Drawn::Forked, SIGTERM},          {Box::Start, Drawn::Forked, SIGHUP},
        {Box::Start, Drawn::Forked, SIGINT},           {Box::Start, Drawn::InProcess, SIGTERM},
        {Box::Start, Drawn::InProcess, SIGHUP},        {Box::Start, Drawn::Zenity, SIGTERM},
        {Box::Start, Drawn::Zenity, SIGHUP},           {Box::Start, Drawn::ZenityWrapper, SIGTERM},
        {Box::Start, Drawn::ZenityWrapper, SIGHUP},    {Box::Start, Drawn::LogThroughTee, SIGTERM},
        {Box::Start, Drawn::ManyJobs, SIGTERM},        {Box::Start, Drawn::ManyJobs, SIGHUP},
        {Box::Renderer, Drawn::Forked, SIGTERM},       {Box::Renderer, Drawn::Forked, SIGHUP},
        {Box::Renderer, Drawn::InProcess, SIGTERM},    {Box::Renderer, Drawn::InProcess, SIGHUP},
        {Box::Crash, Drawn::Forked, SIGTERM},          {Box::Crash, Drawn::Forked, SIGHUP},
        {Box::Crash, Drawn::InProcess, SIGTERM},       {Box::Crash, Drawn::InProcess, SIGHUP},
    };
    for (const auto& c : cases) {
        const char* boxes[] = {"the start's box", "the renderer's start-up box", "a crash's box"};
        const char* kinds[] = {"SDL's own box in a fork", "in the program's own process", "through zenity",
                               "through a zenity that is a wrapper", "under a wrapper whose log runs through tee",
                               "under a wrapper that left 130 jobs running"};
        const std::string name = c.signal == SIGTERM ? "SIGTERM" : c.signal == SIGHUP ? "SIGHUP" : "SIGINT";
        SCOPED_TRACE(name + ", " + boxes[static_cast<int>(c.box)] + ", " + kinds[static_cast<int>(c.drawn)]);
        // A crash on purpose is the sanitizer's to report there, not the program's.
        if (c.box == Box::Crash && testkit::kSanitizerBuild) continue;
        fs::remove_all(data_ / "logs");
        fs::remove(piped_log);
        fs::remove(wrapper_pids);
        std::vector<std::string> command = {BMK_SYNTHETIC_EXE, "--data-dir", data_.string()};
        std::vector<std::pair<std::string, std::string>> env;
        std::string box_line;
        int status = 1;
        int windows_before = 1;  // the game's window, titled as the box is
        switch (c.box) {
            case Box::Start:
                command.insert(command.end(), {"--load-state", missing});
                box_line = cant_load;
                windows_before = 0;
                break;
            case Box::Renderer:
                command.push_back(rom_.string());
                env.insert(env.end(), {{"LD_PRELOAD", BMK_REFUSE_THREAD_LIB},
                                       {"BMK_REFUSE_THREAD", "Gfx Thread:1:libstdc++"},
                                       {"ASAN_OPTIONS", asan_options}});
                box_line = "An error has been encountered on startup: the system refused the renderer a thread";
                break;
            case Box::Crash:
                command.push_back(rom_.string());
                env.emplace_back("BMK_CRASH_AFTER", "3");
                box_line = "[bmk] crash report saved to ";
                status = 128 + SIGSEGV;
                break;
        }
        switch (c.drawn) {
            case Drawn::Forked: break;
            case Drawn::InProcess:
                if (c.box != Box::Renderer) {
                    env.insert(env.end(), {{"LD_PRELOAD", BMK_REFUSE_THREAD_LIB}, {"ASAN_OPTIONS", asan_options}});
                }
                env.emplace_back("BMK_REFUSE_FORK", "1");
                break;
            case Drawn::Zenity:
            case Drawn::ZenityWrapper: {
                const char* folder = c.drawn == Drawn::Zenity ? "zenity-exec" : "zenity-wrapper";
                env.insert(env.end(), {{"PATH", (dir_ / folder).string() + ":/usr/bin:/bin"}, {"DISPLAY", ":65533"}});
                fs::remove(real_display);
                break;
            }
            case Drawn::LogThroughTee: command.insert(command.begin(), {"bash", tee_wrapper.string()}); break;
            case Drawn::ManyJobs: command.insert(command.begin(), {"bash", jobs_wrapper.string()}); break;
        }
        e2e::ProgramRun run(dir_, command, env);
        if (c.box == Box::Crash) run.expect_crash();
        ASSERT_EQ(run.error(), "");
        std::ofstream(real_display) << run.display();
        ASSERT_TRUE(run.wait_for_output(box_line, std::chrono::minutes(1))) << e2e::read_file(dir_ / "output.txt");
        // The box is up once its window is.
        bool up = false;
        for (int i = 0; i < 1200 && !up && kill(run.pid(), 0) == 0; ++i) {
            up = windows_titled(run.display(), "Brawlmark: Nativized") > windows_before;
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(up) << "no message box came up\n" << e2e::read_file(dir_ / "output.txt");
        std::vector<pid_t> inherited;
        if (c.drawn == Drawn::LogThroughTee || c.drawn == Drawn::ManyJobs) {
            std::ifstream pids(wrapper_pids);
            for (pid_t pid = 0; pids >> pid;) inherited.push_back(pid);
            ASSERT_EQ(inherited.size(), c.drawn == Drawn::ManyJobs ? 130u : 2u);
        }
        std::vector<pid_t> box;
        for (const pid_t pid : descendants_of(run.pid())) {
            if (std::find(inherited.begin(), inherited.end(), pid) == inherited.end()) box.push_back(pid);
        }
        EXPECT_EQ(box.empty(), c.drawn == Drawn::InProcess) << box.size() << " processes of the box";
        if (c.drawn == Drawn::ZenityWrapper) {
            EXPECT_EQ(box.size(), 2u) << "the wrapper and the real zenity";
        }
        run.signal(c.signal);
        const RunResult r = run.wait(std::chrono::seconds(30));
        EXPECT_EQ(r.status, status) << e2e::outline(r) << r.output;
        const std::string said = "[bmk] " + name + " received, quitting\n";
        const std::string log = read(data_ / "logs" / "bmk.log");
        EXPECT_THAT(log, HasSubstr(box_line)) << log;
        EXPECT_THAT(log, HasSubstr(said)) << log;
        if (c.drawn == Drawn::LogThroughTee) {
            // tee writes the rest of the run once the program has gone.
            for (int i = 0; i < 600 && read(piped_log).find(said) == std::string::npos; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_THAT(read(piped_log), HasSubstr(said));
            inherited.pop_back();  // the tee, which ends with its input
        } else {
            EXPECT_THAT(r.output, HasSubstr(said)) << r.output;
        }
        int jobs_running = 0;
        for (const pid_t pid : inherited) {
            jobs_running += process_runs(pid) ? 1 : 0;
            kill(pid, SIGKILL);
        }
        EXPECT_EQ(jobs_running, static_cast<int>(inherited.size())) << "the wrapper's jobs were ended";
        // The box's windows and processes go (a forked box, or the real zenity under a
        // wrapper, would outlive the program).
        int left = 1;
        for (int i = 0; i < 200 && left != 0; ++i) {
            left = windows_titled(run.display(), "Brawlmark: Nativized");
            for (const pid_t pid : box) left += process_runs(pid) ? 1 : 0;
            if (left != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(left, 0) << "the box is still up";
        for (const pid_t pid : box) kill(pid, SIGKILL);
    }
}

// A display that cannot be opened ends the start with a line and status 1: the game does
// not run on in a window shown nowhere. A driver asked for by name is taken as it is.
TEST_F(ProgramTest, ADisplayThatCannotBeOpenedEndsTheStart) {
    for (const char* display : {":65535", ""}) {
        SCOPED_TRACE(display);
        const RunResult r =
            run({"--data-dir", data_.string(), "--hidden", "--frames", "30", rom_.string()}, {{"DISPLAY", display}});
        EXPECT_EQ(r.status, 1) << e2e::outline(r);
        EXPECT_THAT(r.output, HasSubstr(std::string("Failed to initialize SDL2: no display could be opened (DISPLAY is \"") +
                                        display + "\")\n"));
        EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] game started")));
    }
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "30", rom_.string()},
                            {{"DISPLAY", ":65535"}, {"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_THAT(r.output, HasSubstr("SDL video driver: offscreen\n")) << e2e::outline(r);
    EXPECT_THAT(r.output, testing::Not(HasSubstr("no display could be opened")));
}

TEST_F(ProgramTest, AnInteractiveRunWaitsOnTheLauncher) {
    // The ROM is stored by an unattended run first.
    ASSERT_EQ(run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()}).status, 0);
    // Without a frame count, or with a count of 0 (no limit), the launcher comes up and the
    // game does not start by itself; the run is ended from outside after a while, and the
    // retraces after that quit are not the game's (they were: "game started" was said).
    const struct {
        std::vector<std::string> count;
        const char* signal;
    } cases[] = {{{}, "TERM"}, {{"--frames", "0"}, "INT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count.empty() ? "no frame count" : "--frames 0");
        prefix_ = {"timeout", "-s", c.signal, "25"};
        std::vector<std::string> args = {"--data-dir", data_.string()};
        args.insert(args.end(), c.count.begin(), c.count.end());
        const RunResult r = run(args, {{"MESA_SHADER_CACHE_DISABLE", "true"}});
        EXPECT_THAT(r.output, HasSubstr("[bmk] ui: Vulkan backend ready"));
        EXPECT_THAT(r.output, HasSubstr(std::string("[bmk] SIG") + c.signal + " received, quitting\n"));
        EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] starting the game")));
        EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] game started")));
        EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] smoke: ")));
        EXPECT_THAT(r.output, testing::Not(HasSubstr("No ROM stored yet")));
    }
}

// A picture the X driver saved: binary PPM, 8 bits per channel.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    bool near(int x, int y, int r, int g, int b, int tolerance) const {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return std::abs(uint8_t(rgb[at]) - r) <= tolerance && std::abs(uint8_t(rgb[at + 1]) - g) <= tolerance &&
               std::abs(uint8_t(rgb[at + 2]) - b) <= tolerance;
    }
    // Pixels within `tolerance` of (r, g, b) in rows [top, bottom).
    int count(int r, int g, int b, int tolerance, int top, int bottom) const {
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < width; ++x) n += near(x, y, r, g, b, tolerance) ? 1 : 0;
        }
        return n;
    }
};

Picture read_ppm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int depth = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> depth;
    in.get();
    p.rgb.resize(size_t(p.width) * size_t(p.height) * 3);
    in.read(p.rgb.data(), std::streamsize(p.rgb.size()));
    if (magic != "P6" || depth != 255 || !in) p = Picture{};
    return p;
}

using e2e::quoted;

// Runs the program at a visible window with `args` while the X driver takes `steps`; the
// driver's failure ends the program and the run's status is 99. With `window_manager_` set,
// openbox manages the display from before the program starts (status 98 when it does not
// come up).
class UserRunTest : public ProgramTest {
protected:
    RunResult run_as_user(const std::vector<std::string>& args, const std::vector<std::string>& steps,
                          std::vector<std::pair<std::string, std::string>> env = {}) {
        std::string script;
        if (window_manager_) {
            script = "openbox --sm-disable > " + quoted((dir_ / "openbox.txt").string()) + " 2>&1 &\nwm=$!\n" +
                     quoted(BMK_X11_DRIVER_EXE) + " wm 60000 2> " + quoted((dir_ / "driver.txt").string()) +
                     " || exit 98\n";
        }
        script += quoted(BMK_SYNTHETIC_EXE);
        for (const std::string& arg : args) script += " " + quoted(arg);
        script += " &\nbmk=$!\n" + quoted(BMK_X11_DRIVER_EXE);
        for (const std::string& step : steps) script += " " + quoted(step);
        script += " 2> " + quoted((dir_ / "driver.txt").string()) +
                  "\ndriver=$?\nif [ $driver -ne 0 ]; then kill $bmk; fi\nwait $bmk\nstatus=$?\n" +
                  std::string(window_manager_ ? "kill $wm\nwait $wm\n" : "") +
                  "[ $driver -eq 0 ] || exit 99\nexit $status\n";
        std::ofstream(dir_ / "user.sh") << script;
        program_ = {"sh", (dir_ / "user.sh").string()};
        prefix_ = {"timeout", "-s", "TERM", "600"};
        env.emplace_back("MESA_SHADER_CACHE_DISABLE", "true");
        return run({}, env);
    }

    bool window_manager_ = false;
};

// Quick saves and loads pressed while an automatic save is pending (every 0.05 s; the
// synthetic game never reaches a safe point, so one stays pending) are not made, and each
// press says so with a line (they used to be dropped without a word; a load said that the
// quick save, never written, could not be opened).
TEST_F(UserRunTest, QuickSavesAndLoadsThatCannotBeMadeAreSaid) {
    const std::string out = (dir_ / "output.txt").string();
    const std::string quicksave = (data_ / "states" / "quicksave.bmkstate").string();
    const std::string save_refused = "[bmk] save state: save to " + quicksave + " not made: another request is pending\n";
    const std::string load_refused = "[bmk] save state: load from " + quicksave + " not made: another request is pending\n";
    std::vector<std::string> steps = {
        "window", "Brawlmark: Nativized", "60000",
        "log", out, "[e2e] boot entry reached", "120000",
        "sleep", "500",
    };
    for (int i = 0; i < 8; ++i) steps.insert(steps.end(), {"key", "F5", "sleep", "50", "key", "F7", "sleep", "50"});
    steps.insert(steps.end(), {"log", out, load_refused, "10000", "sleep", "1000"});
    const RunResult r = run_as_user({"--data-dir", data_.string(), "--frames", "1200", rom_.string()}, steps,
                                    {{"BMK_AUTO_STATE", "0.05"}});
    ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
    for (const std::string& refused : {save_refused, load_refused}) {
        std::size_t said = 0;
        for (std::size_t at = r.output.find(refused); at != std::string::npos; at = r.output.find(refused, at + 1)) ++said;
        EXPECT_EQ(said, 8u) << refused << r.output;
    }
    EXPECT_THAT(r.output, testing::Not(HasSubstr("can't open")));
    EXPECT_FALSE(fs::exists(data_ / "states" / "quicksave.bmkstate"));
}

// A user's run without a frame count, at a visible window: the launcher's picture, "Start
// game" with Return, Escape over the running game pausing it under the dimmed settings, a
// General option changed with Return and written to its file, Escape resuming, and the quit
// row pressed twice.
TEST_F(UserRunTest, TheLauncherStartsTheGameAndTheSettingsPauseIt) {
    ASSERT_EQ(run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()}).status, 0);
    const std::string general = read(data_ / "general.json");
    ASSERT_THAT(general, HasSubstr("\"pak_port_1\": true"));

    const std::string out = (dir_ / "output.txt").string();
    const std::string title = "Brawlmark: Nativized";
    std::vector<std::string> steps = {
        "window", title, "60000",
        "log", out, "[bmk] ui: Vulkan backend ready", "120000",
        // The launcher's gradient at its top and bottom edges.
        "pixel", "0.02", "0.005", "44", "32", "12", "8", "120000",
        "pixel", "0.02", "0.995", "8", "6", "4", "8", "10000",
        "sleep", "500", "grab", (dir_ / "launcher.ppm").string(),
        "key", "Return",
        "log", out, "[bmk] starting the game", "10000",
        // The game's red picture, with no menu over it.
        "pixel", "0.5", "0.5", "255", "0", "0", "24", "180000",
        "key", "Escape",
        "log", out, "[bmk] game paused", "10000",
        // The game dimmed around the settings window.
        "pixel", "0.004", "0.5", "105", "0", "0", "16", "20000",
        "sleep", "500", "grab", (dir_ / "settings.ppm").string(),
        // The first General row, the Controller Pak of port 1, turned off by accept (a key
        // press, where an arrow counts only while the program sees it held).
        "key", "Return",
        "log", (data_ / "general.json").string(), "\"pak_port_1\": false", "10000",
        "key", "Escape",
        "log", out, "[bmk] game resumed", "10000",
        "pixel", "0.5", "0.5", "255", "0", "0", "24", "20000",
        // Back to the settings, down to the last General row, "Quit game", pressed twice.
        "key", "Escape",
    };
    for (int i = 0; i < 12; ++i) steps.insert(steps.end(), {"key", "Down"});
    steps.insert(steps.end(), {"key", "Return", "key", "Return", "log", out, "[bmk] quit from the menu", "10000"});

    const RunResult r = run_as_user({"--data-dir", data_.string()}, steps);
    ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
    expect_orderly(r, "the user's run");
    EXPECT_THAT(r.output, HasSubstr("[bmk] starting the game\n"));
    EXPECT_THAT(r.output, HasSubstr("[bmk] game paused\n"));
    EXPECT_THAT(r.output, HasSubstr("[bmk] game resumed\n"));
    EXPECT_THAT(r.output, HasSubstr("[bmk] quit from the menu\n"));
    EXPECT_THAT(r.output, HasSubstr("[e2e] boot entry reached"));

    // The launcher: the gradient, the title's and the ready ROM line's colours, the accent of
    // the product line and the selected row, and nothing of the game.
    const Picture launcher = read_ppm(dir_ / "launcher.ppm");
    ASSERT_GT(launcher.width, 0);
    const int h = launcher.height;
    EXPECT_TRUE(launcher.near(2, 1, 44, 32, 12, 6));
    EXPECT_TRUE(launcher.near(2, h - 2, 8, 6, 4, 6));
    EXPECT_GT(launcher.count(232, 238, 245, 12, h * 16 / 100, h * 26 / 100), 500) << "title";
    EXPECT_GT(launcher.count(110, 200, 120, 12, h * 41 / 100, h * 48 / 100), 100) << "ROM ready";
    EXPECT_EQ(launcher.count(240, 190, 80, 12, h * 41 / 100, h * 48 / 100), 0) << "no-ROM line";
    EXPECT_GT(launcher.count(79, 163, 255, 12, h * 54 / 100, h * 62 / 100), 500) << "outline of \"Start game\"";
    EXPECT_EQ(launcher.count(255, 0, 0, 40, 0, h), 0);

    // The settings over the game: the dimmed game at the edges, the accent of the tab strip.
    const Picture settings = read_ppm(dir_ / "settings.ppm");
    ASSERT_GT(settings.width, 0);
    EXPECT_TRUE(settings.near(3, settings.height / 2, 105, 0, 0, 16));
    EXPECT_TRUE(settings.near(settings.width - 4, settings.height / 2, 105, 0, 0, 16));
    EXPECT_GT(settings.count(79, 163, 255, 12, 0, settings.height / 4), 200);

    // The changed option's file, rewritten whole with the other values as they were.
    std::string expected = general;
    expected.replace(expected.find("\"pak_port_1\": true"), 18, "\"pak_port_1\": false");
    EXPECT_EQ(read(data_ / "general.json"), expected);
}

// F5 and F7 on the launcher, before the game runs, make no request: each says so with a line,
// and a notice is drawn in the window's corner. (They did nothing and said nothing.)
TEST_F(UserRunTest, QuickSavesAndLoadsOnTheLauncherSayTheGameMustRun) {
    const std::string out = (dir_ / "output.txt").string();
    const std::string save_line = "[bmk] save state: quick save not made: the game has not started\n";
    const std::string load_line = "[bmk] save state: quick load not made: the game has not started\n";
    const std::vector<std::string> steps = {
        "window", "Brawlmark: Nativized", "60000",
        "log", out, "[bmk] ui: Vulkan backend ready", "120000",
        "pixel", "0.02", "0.005", "44", "32", "12", "8", "120000",
        "sleep", "500",
        "key", "F5",
        "log", out, save_line, "10000",
        // The notice's box in the corner, left of its text.
        "pixel", "0.015", "0.015", "18", "24", "34", "10", "10000",
        "key", "F7",
        "log", out, load_line, "10000",
        "key", "Down", "key", "Down", "key", "Down", "key", "Down", "key", "Return",
        "log", out, "[bmk] quit from the menu", "10000",
    };
    const RunResult r = run_as_user({"--data-dir", data_.string(), rom_.string()}, steps);
    ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
    expect_orderly(r, "F5 and F7 on the launcher");
    EXPECT_THAT(r.output, HasSubstr(save_line));
    EXPECT_THAT(r.output, HasSubstr(load_line));
    EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] starting the game")));
    EXPECT_FALSE(fs::exists(data_ / "states" / "quicksave.bmkstate"));
}

// "--frames 0" sets no limit: the run is the user's, whose launcher starts the game with
// Return and whose settings quit it; no frame count ends it.
TEST_F(UserRunTest, AFrameCountOfZeroIsAUsersRun) {
    ASSERT_EQ(run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()}).status, 0);
    const std::string out = (dir_ / "output.txt").string();
    std::vector<std::string> steps = {
        "window", "Brawlmark: Nativized", "60000",
        "log", out, "[bmk] ui: Vulkan backend ready", "120000",
        "pixel", "0.02", "0.005", "44", "32", "12", "8", "120000",
        "sleep", "500",
        "key", "Return",
        "log", out, "[bmk] starting the game", "10000",
        "pixel", "0.5", "0.5", "255", "0", "0", "24", "180000",
        "key", "Escape",
        "log", out, "[bmk] game paused", "10000",
    };
    for (int i = 0; i < 12; ++i) steps.insert(steps.end(), {"key", "Down"});
    steps.insert(steps.end(), {"key", "Return", "key", "Return", "log", out, "[bmk] quit from the menu", "10000"});
    const RunResult r = run_as_user({"--data-dir", data_.string(), "--frames", "0"}, steps);
    ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
    expect_orderly(r, "--frames 0");
    EXPECT_THAT(r.output, HasSubstr("[bmk] starting the game\n"));
    EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] smoke: ")));
}

// Without a stored ROM and with a file that is not one on the command line, the start goes
// on to the launcher: the waiting ROM line, the rejection in status lines, "Choose ROM..."
// selected; Down to "Quit" and Return quit.
TEST_F(UserRunTest, WithoutARomTheLauncherSaysWhyAndQuits) {
    std::ofstream(dir_ / "notes.txt") << "not a cartridge";
    const std::string out = (dir_ / "output.txt").string();
    const std::vector<std::string> steps = {
        "window", "Brawlmark: Nativized", "60000",
        "log", out, "[bmk] ui: Vulkan backend ready", "120000",
        "pixel", "0.02", "0.005", "44", "32", "12", "8", "120000",
        "sleep", "500", "grab", (dir_ / "launcher.ppm").string(),
        // Two rows down, with steps to spare (the last row stays).
        "key", "Down", "key", "Down", "key", "Down", "key", "Down", "key", "Return",
        "log", out, "[bmk] quit from the menu", "10000",
    };
    const RunResult r = run_as_user({"--data-dir", data_.string(), (dir_ / "notes.txt").string()}, steps);
    ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
    expect_orderly(r, "the run without a ROM");
    EXPECT_THAT(r.output, HasSubstr("[bmk] ROM rejected: "));
    EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] starting the game")));
    EXPECT_THAT(r.output, testing::Not(HasSubstr("[e2e] boot entry reached")));

    const Picture launcher = read_ppm(dir_ / "launcher.ppm");
    ASSERT_GT(launcher.width, 0);
    const int h = launcher.height;
    EXPECT_GT(launcher.count(240, 190, 80, 12, h * 41 / 100, h * 48 / 100), 100) << "no-ROM line";
    EXPECT_EQ(launcher.count(110, 200, 120, 12, h * 41 / 100, h * 48 / 100), 0) << "ROM ready";
    EXPECT_GT(launcher.count(240, 100, 90, 12, h * 45 / 100, h * 52 / 100), 50) << "status line";
    // "Start game" is drawn dim and the outline sits on the second row.
    EXPECT_GT(launcher.count(80, 88, 100, 12, h * 54 / 100, h * 62 / 100), 100);
    EXPECT_EQ(launcher.count(232, 238, 245, 12, h * 54 / 100, h * 60 / 100), 0);
    EXPECT_GT(launcher.count(232, 238, 245, 12, h * 62 / 100, h * 68 / 100), 100);
}

// The ROM's dialog is a program of its own, up beside the window (here stand-ins for zenity,
// first on PATH, under openbox). While it is up the window answers its window manager's
// pings and the main thread's ticks go on (its two-second lines); the dialog is put over the
// window as its transient; the answer is taken as soon as the program has given it, though
// it left a helper running with its output; and a close of the window, or a termination
// signal, while the dialog is up quits at once, the dialog's program with it. The dialog's program gets no descriptor of
// the log.
TEST_F(UserRunTest, TheWindowAnswersWhileTheRomDialogIsUp) {
    ASSERT_EQ(std::system("command -v openbox > /dev/null"), 0) << "openbox is missing (scripts/setup.sh installs it)";
    window_manager_ = true;
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    const std::string out = (dir_ / "output.txt").string();
    const std::string title = "Brawlmark: Nativized";
    const fs::path args = dir_ / "dialog-args";
    const fs::path fds = dir_ / "dialog-fds";
    const fs::path dialog_pid = dir_ / "dialog-pid";
    const fs::path helper_pid = dir_ / "helper-pid";
    const fs::path window_id = dir_ / "window-id";
    const std::vector<std::string> launcher = {
        "window", title, "60000",
        "log", out, "[bmk] ui: Vulkan backend ready", "120000",
        "where", (dir_ / "where").string(), "60000",
        "sleep", "1000", "id", window_id.string(),
        // "Choose ROM..." is selected without a ROM.
        "key", "Return",
        "log", out, "[dialog] up", "20000",
    };
    const struct {
        const char* name;
        std::string tail;  // of the dialog program, once it is up
        std::vector<std::string> steps;
    } cases[] = {
        {"an answer that comes late and leaves a helper",
         "sleep 3\nsleep 120 &\necho $! > " + quoted(helper_pid.string()) + "\necho '[dialog] answering' >&2\n" +
             "echo " + quoted(rom_.string()),
         {"ping", "3000", "log", out, "[bmk] ROM picked: ", "20000", "ping", "3000",
          // Up to "Start game" and Return start it: the launcher takes input again.
          "sleep", "500", "key", "Up", "key", "Return", "log", out, "[bmk] starting the game", "20000", "close",
          "gone", "20000"}},
        {"a close while the dialog is up",
         "sleep 60\necho /late",
         {"ping", "3000", "close", "gone", "20000"}},
        {"a termination signal while the dialog is up",
         "kill -TERM $PPID\nsleep 60\necho /late",
         {"gone", "20000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(data_);
        for (const fs::path& f : {args, fds, dialog_pid, helper_pid, window_id}) fs::remove(f);
        std::ofstream(bin / "zenity") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << quoted(args.string())
                                      << "\nfor f in /proc/$$/fd/*; do readlink \"$f\"; done > " << quoted(fds.string())
                                      << "\necho $$ > " << quoted(dialog_pid.string())
                                      << "\necho '[dialog] up' >&2\n" << c.tail << "\n";
        fs::permissions(bin / "zenity", fs::perms::owner_all);
        std::vector<std::string> steps = launcher;
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        const RunResult r = run_as_user({"--data-dir", data_.string()}, steps,
                                        {{"PATH", bin.string() + ":" + std::getenv("PATH")}});
        ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
        expect_orderly(r, c.name);

        // Over the program's window.
        std::string id;
        std::ifstream(window_id) >> id;
        ASSERT_FALSE(id.empty());
        const std::string given = read(args);
        EXPECT_EQ(given, "--file-selection\n--title=Choose the ROM\n--file-filter=N64 ROM | *.z64 *.v64 *.n64\n"
                         "--attach=" + id + "\n");
        const std::string descriptors = read(fds);
        EXPECT_THAT(descriptors, testing::Not(HasSubstr((data_ / "logs").string()))) << descriptors;

        pid_t dialog = 0;
        std::ifstream(dialog_pid) >> dialog;
        ASSERT_GT(dialog, 0);
        EXPECT_FALSE(process_runs(dialog)) << "the dialog's program was left running";
        pid_t helper = 0;
        std::ifstream(helper_pid) >> helper;
        if (helper > 0) {
            // The answer was taken while the helper lived on.
            EXPECT_TRUE(process_runs(helper));
            ::kill(helper, SIGKILL);
            // The main thread ticked while the dialog was up: a two-second line between its
            // start and its answer.
            const std::size_t up = r.output.find("[dialog] up");
            const std::size_t tick = r.output.find("[bmk] t=", up);
            EXPECT_LT(tick, r.output.find("[dialog] answering")) << r.output;
            EXPECT_THAT(r.output, HasSubstr("[bmk] ROM picked: " + rom_.string() + "\n"));
            EXPECT_TRUE(fs::exists(data_));
        } else {
            EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] ROM picked")));
            EXPECT_THAT(r.output, testing::Not(HasSubstr("[bmk] starting the game")));
        }
        const bool signalled = c.tail.find("kill -TERM") != std::string::npos;
        EXPECT_EQ(r.output.find("[bmk] SIGTERM received, quitting\n") != std::string::npos, signalled) << r.output;
    }
}

// With the system's own zenity: its file selection comes up as the window's transient, which
// the window manager keeps above it when the window is raised (zenity's file selection takes
// no parent of its own), and a close of the window while it is up takes it down.
TEST_F(UserRunTest, TheSystemsDialogIsTheWindowsTransient) {
    ASSERT_EQ(std::system("command -v openbox > /dev/null && command -v zenity > /dev/null"), 0)
        << "openbox or zenity is missing (scripts/setup.sh installs them)";
    window_manager_ = true;
    const std::string out = (dir_ / "output.txt").string();
    const RunResult r = run_as_user({"--data-dir", data_.string()},
                                    {"window", "Brawlmark: Nativized", "60000",
                                     "log", out, "[bmk] ui: Vulkan backend ready", "120000",
                                     "where", (dir_ / "where").string(), "60000",
                                     "sleep", "1000", "key", "Return",
                                     "transient", "Choose the ROM", "60000",
                                     "sleep", "500", "above", "Choose the ROM", "10000",
                                     "ping", "3000", "close", "gone", "20000",
                                     "absent", "Choose the ROM", "20000"});
    ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
    expect_orderly(r, "the system's dialog");
}

// A run that ends with the ROM's dialog up (here killed by the dialog's program) leaves the
// dialog's helpers running: they hold none of the run's files, so the next start takes its
// log, not "held by a running copy".
TEST_F(UserRunTest, ARunEndedWithTheDialogUpLeavesTheNextStartItsLog) {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    const std::string out = (dir_ / "output.txt").string();
    const fs::path helper_pid = dir_ / "helper-pid";
    std::ofstream(bin / "zenity") << "#!/bin/sh\nsetsid sleep 120 < /dev/null > /dev/null 2>&1 &\necho $! > "
                                  << quoted(helper_pid.string()) << "\necho ending > " << quoted((dir_ / "dialog-said").string()) << "\n"
                                  << "kill -9 $PPID\nsleep 5\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const RunResult ended = run_as_user({"--data-dir", data_.string()},
                                        {"window", "Brawlmark: Nativized", "60000",
                                         "log", out, "[bmk] ui: Vulkan backend ready", "120000",
                                         "sleep", "1000", "key", "Return",
                                         "log", (dir_ / "dialog-said").string(), "ending", "20000"},
                                        {{"PATH", bin.string() + ":" + std::getenv("PATH")}});
    EXPECT_EQ(ended.status, 128 + SIGKILL) << ended.output << "\n" << read(dir_ / "driver.txt");
    pid_t helper = 0;
    std::ifstream(helper_pid) >> helper;
    ASSERT_GT(helper, 0);
    ASSERT_TRUE(process_runs(helper));

    prefix_.clear();
    program_ = {BMK_SYNTHETIC_EXE};
    const RunResult next = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    ::kill(helper, SIGKILL);
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_THAT(next.output, testing::Not(HasSubstr("in use by another running copy"))) << next.output;
    EXPECT_THAT(read(data_ / "logs" / "bmk.log"), HasSubstr("[bmk] starting the game"));
}

// The window opens where it was closed, start after start, with a window manager that
// frames it (openbox, which puts a new window's frame at the position asked for) and without
// one: the first start centres it; the second opens it there, and the user moves it; the
// third opens it where it was moved; one kept at the screen's corner opens with its frame in
// that corner, start after start; and (under openbox) one closed maximized opens maximized and
// comes back where it was when its user restores it. Each place is seen from outside (the
// client area's corner on the screen, once the window is shown in its frame, or the frame's)
// and read back from window.json. Under openbox the window used to open lower by its title bar
// at every start, and one kept at the corner opened with its title bar above the screen.
TEST_F(UserRunTest, TheWindowOpensWhereItWasClosed) {
    ASSERT_EQ(std::system("command -v openbox > /dev/null"), 0) << "openbox is missing (scripts/setup.sh installs it)";
    const std::string out = (dir_ / "output.txt").string();
    const std::string title = "Brawlmark: Nativized";
    const std::string boot = "[e2e] boot entry reached";
    const auto stored = [&] {
        const std::string text = read(data_ / "window.json");
        const auto member = [&](const std::string& name) {
            const std::size_t at = text.find("\"" + name + "\": ");
            return at == std::string::npos ? std::string("?") : text.substr(at + name.size() + 4,
                                                                             text.find_first_of(",\n}", at) -
                                                                                 (at + name.size() + 4));
        };
        return member("has_position") + " " + member("x") + " " + member("y");
    };
    for (const bool wm : {true, false}) {
        SCOPED_TRACE(wm ? "under openbox" : "without a window manager");
        window_manager_ = wm;
        fs::remove_all(data_);
        const fs::path where = dir_ / "where.txt";
        fs::remove(where);
        const std::vector<std::string> args = {"--data-dir", data_.string(), "--frames", "36000", rom_.string()};

        RunResult r = run_as_user(args, {"window", title, "60000", "log", out, boot, "120000",
                                         "where", where.string(), "30000", "close"});
        ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
        std::istringstream first_place(read(where));
        int x = 0, y = 0;
        ASSERT_TRUE(first_place >> x >> y) << read(where);
        // 1280 x 960, centred on the 1280 x 1024 screen: the frame's corner at (0, 32).
        if (!wm) {
            EXPECT_EQ(std::to_string(x) + " " + std::to_string(y), "0 32");
        }
        EXPECT_EQ(stored(), "true " + std::to_string(x) + " " + std::to_string(y));

        r = run_as_user(args, {"window", title, "60000", "at", std::to_string(x), std::to_string(y), "60000",
                               "log", out, boot, "120000", "at", std::to_string(x), std::to_string(y), "1000",
                               "move", "200", "90", "at", "200", "90", "30000", "close"});
        ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
        EXPECT_EQ(stored(), "true 200 90");

        r = run_as_user(args, {"window", title, "60000", "at", "200", "90", "60000", "log", out, boot, "120000",
                               "at", "200", "90", "1000", "close"});
        ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
        EXPECT_EQ(stored(), "true 200 90");

        // Kept at the screen's corner (as a window moved there without a frame is): the frame
        // opens there, its title bar on the screen, and the next start opens it at the same place.
        std::string text = read(data_ / "window.json");
        for (const char* member : {"\"x\": 200", "\"y\": 90"}) {
            const std::size_t at = text.find(member);
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, std::strlen(member), std::string(member, 5) + "0");
        }
        std::ofstream(data_ / "window.json") << text;
        ASSERT_EQ(stored(), "true 0 0");
        const fs::path frame = dir_ / "frame.txt";
        r = run_as_user(args, {"window", title, "60000", "log", out, boot, "120000", "sleep", "1000",
                               "frame", frame.string(), "30000", "where", where.string(), "30000", "close"});
        ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
        EXPECT_EQ(read(frame), "0 0\n");
        std::istringstream corner_place(read(where));
        ASSERT_TRUE(corner_place >> x >> y) << read(where);
        if (wm) {
            EXPECT_GT(y, 0) << "the client area lies below the title bar";
        } else {
            EXPECT_EQ(std::to_string(x) + " " + std::to_string(y), "0 0");
        }
        EXPECT_EQ(stored(), "true " + std::to_string(x) + " " + std::to_string(y));
        r = run_as_user(args, {"window", title, "60000", "log", out, boot, "120000", "sleep", "1000",
                               "frame", frame.string(), "30000", "at", std::to_string(x), std::to_string(y), "1000",
                               "close"});
        ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
        EXPECT_EQ(read(frame), "0 0\n");
        if (!wm) continue;

        // Closed maximized: the next start opens maximized, and restored by its user the window
        // is back where it was before.
        r = run_as_user(args, {"window", title, "60000", "log", out, boot, "120000", "move", "200", "90",
                               "at", "200", "90", "30000", "close"});
        ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
        text = read(data_ / "window.json");
        const std::size_t flag = text.find("\"maximized\": false");
        ASSERT_NE(flag, std::string::npos) << text;
        text.replace(flag, std::strlen("\"maximized\": false"), "\"maximized\": true");
        std::ofstream(data_ / "window.json") << text;
        r = run_as_user(args, {"window", title, "60000", "log", out, boot, "120000", "unmaximize", "60000",
                               "at", "200", "90", "60000", "close"});
        ASSERT_EQ(r.status, 0) << r.output << "\n" << read(dir_ / "driver.txt");
        EXPECT_EQ(stored(), "true 200 90");
    }
}

TEST_F(ProgramTest, HelpPrintsTheUsageLine) {
    const RunResult r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.output, HasSubstr("Usage: bmk [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] "
                                    "[--console] [--load-state FILE] [rom]"));
}

// A ROM whose name begins with a dash, named after "--" from the folder it is in, is
// checked and stored like any other.
TEST_F(ProgramTest, ARomNamedAfterTheEndOfOptionsIsTaken) {
    fs::copy_file(rom_, dir_ / "-x.z64");
    prefix_ = {"env", "-C", dir_.string()};
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", "--", "-x.z64"});
    expect_orderly(r, "-x.z64");
    EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, testing::Not(HasSubstr("ROM rejected"))) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[bmk] starting the game")) << r.output;
    EXPECT_EQ(read(data_ / "bmk.us.z64"), read(rom_));
}

// A 100 GiB file (a disc image chosen by mistake) is refused by its size, both as the ROM
// named on the command line and as the stored copy, which is set aside unread; the next
// start with the ROM goes on as ever.
TEST_F(ProgramTest, AHugeFileIsRefusedByItsSizeAsTheRomAndAsTheStoredCopy) {
    const std::string size =
        " is 100 GiB (107374182400 bytes), 107307073536 bytes larger than any N64 ROM (64 MiB at most)";
    const fs::path huge = dir_ / "disc.iso";
    std::ofstream(huge, std::ios::binary) << read(rom_).substr(0, 0x1000);
    fs::resize_file(huge, std::uint64_t{100} << 30);
    const RunResult named = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", huge.string()});
    expect_orderly(named, "the huge file named");
    EXPECT_EQ(named.status, 1) << named.output;
    EXPECT_THAT(named.output, HasSubstr("Could not open that file.\n\n" + huge.string() + size + ".\n"))
        << named.output;
    EXPECT_FALSE(fs::exists(data_ / "bmk.us.z64"));

    const fs::path stored = data_ / "bmk.us.z64";
    const fs::path aside = data_ / "bmk.us.z64.invalid";
    std::ofstream(stored, std::ios::binary) << read(rom_).substr(0, 0x1000);
    fs::resize_file(stored, std::uint64_t{100} << 30);
    const RunResult kept = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
    expect_orderly(kept, "the huge stored copy");
    EXPECT_EQ(kept.status, 1) << kept.output;
    EXPECT_THAT(kept.output,
                HasSubstr("[rom] The stored ROM " + stored.string() + size + "; it was set aside as " + aside.string() + "\n"))
        << kept.output;
    EXPECT_THAT(kept.output, HasSubstr("No ROM stored yet. Run once as: bmk path/to/rom.z64")) << kept.output;
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(fs::file_size(aside), std::uint64_t{100} << 30);

    const RunResult again = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    EXPECT_EQ(again.status, 0) << e2e::outline(again) << again.output;
    EXPECT_EQ(read(stored), read(rom_));
    EXPECT_TRUE(fs::exists(aside));
}

// A stored copy damaged between two starts is set aside as ".invalid" with a line saying
// so, ahead of the message that no ROM is stored; it is not lost.
TEST_F(ProgramTest, ADamagedStoredCopyIsSetAsideAndSaid) {
    const RunResult first = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    ASSERT_EQ(first.status, 0) << e2e::outline(first) << first.output;
    const fs::path stored = data_ / "bmk.us.z64";
    std::string damaged = read(stored);
    ASSERT_GT(damaged.size(), 0x2000u);
    damaged[0x1800] = static_cast<char>(damaged[0x1800] ^ 0x5A);
    std::ofstream(stored, std::ios::binary | std::ios::trunc) << damaged;

    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
    expect_orderly(r, "the damaged stored copy");
    EXPECT_EQ(r.status, 1) << r.output;
    const fs::path aside = data_ / "bmk.us.z64.invalid";
    EXPECT_THAT(r.output, HasSubstr("[rom] The stored ROM " + stored.string() +
                                    " was damaged (it does not match the game's ROM); it was set aside as " +
                                    aside.string() + "\n"))
        << r.output;
    EXPECT_THAT(r.output, HasSubstr("No ROM stored yet. Run once as: bmk path/to/rom.z64")) << r.output;
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(read(aside), damaged);
}

// A stored copy that only may not be opened is not damaged: the program says it cannot be
// read and leaves it where it is, then stores the ROM it is given over it. The program
// runs without the power to override file permissions, as any user but root does.
TEST_F(ProgramTest, AStoredCopyThatMayNotBeOpenedIsSaidAndLeftWhereItIs) {
    const RunResult first = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    ASSERT_EQ(first.status, 0) << e2e::outline(first) << first.output;
    const fs::path stored = data_ / "bmk.us.z64";
    fs::permissions(stored, fs::perms::none);

    // Root overrides file permissions; any other user runs the program as it is.
    if (::geteuid() == 0) {
        prefix_ = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                   "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
    expect_orderly(r, "the stored copy that may not be opened");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[rom] The stored ROM " + stored.string() +
                                    " cannot be read (Permission denied); it is left where it is\n"))
        << r.output;
    EXPECT_THAT(r.output, testing::Not(HasSubstr("set aside"))) << r.output;
    EXPECT_FALSE(fs::exists(data_ / "bmk.us.z64.invalid"));
    EXPECT_EQ(fs::status(stored).permissions(), fs::perms::none);
    EXPECT_EQ(fs::file_size(stored), fs::file_size(rom_));

    const RunResult again = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    EXPECT_EQ(again.status, 0) << e2e::outline(again) << again.output;
    EXPECT_EQ(read(stored), read(rom_));
}

// Before it stores the ROM the program removes what killed writers left beside the
// stored copy, saying each removal, and only that: a user's files that merely look like
// its temporary files (notes at "<name>.temp", a copy "<name>.temp.MyCopy", a FIFO with
// a name of six letters) are left as they are.
TEST_F(ProgramTest, OnlyTheWritersOwnLeftoversAreRemovedAndEachIsSaid) {
    fs::create_directories(data_);
    const fs::path stored = data_ / "bmk.us.z64";
    const std::string mine = "my notes, not the program's";
    for (const char* name : {"bmk.us.z64.temp", "bmk.us.z64.temp.MyCopy"}) std::ofstream(data_ / name) << mine;
    ASSERT_EQ(::mkfifo((data_ / "bmk.us.z64.temp.FIFOAA").c_str(), 0600), 0);
    std::ofstream(data_ / "bmk.us.z64.temp.0a1b2c") << "half of a copy a killed writer left";

    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[files] removed " + (data_ / "bmk.us.z64.temp.0a1b2c").string() +
                                    ", a temporary file that an unfinished write left behind\n"))
        << r.output;
    EXPECT_FALSE(fs::exists(data_ / "bmk.us.z64.temp.0a1b2c"));
    EXPECT_EQ(read(data_ / "bmk.us.z64.temp"), mine);
    EXPECT_EQ(read(data_ / "bmk.us.z64.temp.MyCopy"), mine);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(data_ / "bmk.us.z64.temp.FIFOAA")));
    EXPECT_EQ(read(stored), read(rom_));
}

// The log is opened as the program's other files are. With the old logs made folders (so
// the rotation fails at its first step, which is said) and bmk.log a link to a file outside
// the data folder, or a FIFO, the program neither writes through the link nor waits on the
// FIFO: it says once that this run is not logged, names no log in its banner, and runs on.
// A run that waits on the FIFO is ended by the time limit, which fails the case.
TEST_F(ProgramTest, ALogThatIsALinkOrFifoIsRefusedAndTheRunGoesOn) {
    const fs::path logs = data_ / "logs";
    const fs::path outside = dir_ / "outside.txt";
    prefix_ = {"timeout", "-s", "KILL", "120"};
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        fs::remove_all(logs);
        for (const char* old : {"bmk.1.log", "bmk.2.log"}) {
            fs::create_directories(logs / old);
            std::ofstream(logs / old / "mine.txt") << "kept";
        }
        std::ofstream(outside) << "not the program's\n";
        if (fifo) {
            ASSERT_EQ(::mkfifo((logs / "bmk.log").c_str(), 0600), 0);
        }
        else fs::create_symlink(outside, logs / "bmk.log");

        const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
        expect_orderly(r, fifo ? "FIFO" : "link");
        EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
        const std::string log = (logs / "bmk.log").string();
        EXPECT_THAT(r.output, HasSubstr("[bmk] Can't remove the oldest log " + (logs / "bmk.2.log").string() +
                                        " (Directory not empty); this run is not logged\n"))
            << r.output;
        EXPECT_THAT(r.output, HasSubstr("[bmk] Brawlmark: Nativized 0.4.1; log: none\n")) << r.output;
        EXPECT_THAT(r.output, testing::Not(HasSubstr("; log: /"))) << r.output;
        EXPECT_THAT(r.output, HasSubstr("[bmk] smoke: ")) << r.output;
        EXPECT_EQ(read(outside), "not the program's\n");
        EXPECT_EQ(fifo, fs::is_fifo(fs::symlink_status(logs / "bmk.log")));
        EXPECT_EQ(read(logs / "bmk.1.log" / "mine.txt"), "kept");
        EXPECT_EQ(read(logs / "bmk.2.log" / "mine.txt"), "kept");
    }
}

// Copies started one after another on one data folder, each while the one before still
// runs: a copy that finds the log held by a running copy leaves the logs as they are and
// runs without one, so the running copy's log is whole when it ends and is not rotated away.
TEST_F(ProgramTest, ACopyStartedWhileAnotherRunsLeavesItsLogAlone) {
    const RunResult first = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    ASSERT_EQ(first.status, 0) << e2e::outline(first) << first.output;
    const fs::path logs = data_ / "logs";
    const std::string previous = read(logs / "bmk.log");

    // The running copy: ten seconds of game time.
    std::vector<std::pair<std::string, std::string>> env;
    if (e2e::validation_layer_installed()) env.emplace_back("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
    const fs::path out = dir_ / "running";
    fs::create_directories(out);
    std::vector<std::string> command = program_;
    for (const char* arg : {"--data-dir", data_.c_str(), "--hidden", "--frames", "600"}) command.emplace_back(arg);
    RunResult running;
    std::atomic<bool> running_ended{false};
    std::thread copy([&] {
        running = e2e::run_under_x(out, command, env);
        running_ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Its log is held from its first line on (once it has moved the first run's log away).
    while ((read(logs / "bmk.1.log") != previous ||
            read(logs / "bmk.log").find("[bmk] Brawlmark: Nativized") == std::string::npos) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const RunResult second = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
    const bool overlapped = !running_ended.load();
    copy.join();
    EXPECT_TRUE(overlapped) << "the running copy ended before the second copy did";
    ASSERT_EQ(running.status, 0) << e2e::outline(running) << running.output;
    EXPECT_EQ(second.status, 0) << e2e::outline(second) << second.output;
    EXPECT_THAT(second.output, HasSubstr("[bmk] The log file " + (logs / "bmk.log").string() +
                                         " is in use by another running copy of the program; this run is not "
                                         "logged\n"))
        << second.output;
    EXPECT_THAT(second.output, HasSubstr("[bmk] Brawlmark: Nativized 0.4.1; log: none\n")) << second.output;
    // The running copy's whole output is its log; the log before it is the first run's.
    EXPECT_EQ(read(logs / "bmk.log"), running.output);
    EXPECT_EQ(read(logs / "bmk.1.log"), previous);
    EXPECT_FALSE(fs::exists(logs / "bmk.2.log"));
}

// RDRAM dumps are written as the other captures are: a link planted at a dump's name is
// not written through (the file outside keeps its content), a FIFO there does not hold the
// run, each refusal is said, and the run ends with status 0. Before it writes, the program
// removes the temporary files a killed run left in the capture folder, each with a line.
TEST_F(ProgramTest, RdramDumpsFollowNoLinkWaitOnNoFifoAndLeftoversAreRemoved) {
    const fs::path captures = data_ / "captures";
    fs::create_directories(captures);
    const std::vector<std::pair<std::string, std::string>> env = {{"BMK_CAPTURE_DIR", captures.string()},
                                                                  {"BMK_RDRAM_DUMP", "0,1,1"}};
    std::ofstream(captures / ".bmk-write-Kill01") << "6 MiB of a killed dump";
    std::ofstream(captures / ".bmk-write-mine") << "the user's";
    prefix_ = {"timeout", "-s", "KILL", "120"};
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "30", rom_.string()}, env);
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[files] removed " + (captures / ".bmk-write-Kill01").string() +
                                    ", a temporary file that an unfinished write left behind\n"))
        << r.output;
    std::vector<std::string> dumps;
    for (const auto& e : fs::directory_iterator(captures)) dumps.push_back(e.path().filename());
    std::sort(dumps.begin(), dumps.end());
    ASSERT_EQ(dumps.size(), 2u) << testing::PrintToString(dumps);
    EXPECT_EQ(dumps[0], ".bmk-write-mine");
    const fs::path dump = captures / dumps[1];
    ASSERT_EQ(dumps[1].rfind("rdram_00000_", 0), 0u) << dumps[1];
    EXPECT_EQ(fs::file_size(dump), 8u << 20);

    const fs::path outside = dir_ / "outside.bin";
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link");
        std::ofstream(outside) << "kept";
        fs::remove(dump);
        if (fifo) {
            ASSERT_EQ(::mkfifo(dump.c_str(), 0600), 0);
        }
        else fs::create_symlink(outside, dump);
        const RunResult again = run({"--data-dir", data_.string(), "--hidden", "--frames", "30"}, env);
        expect_orderly(again, fifo ? "FIFO" : "link");
        EXPECT_EQ(again.status, 0) << e2e::outline(again) << again.output;
        EXPECT_THAT(again.output, HasSubstr("[bmk] RDRAM dump: can't write " + dump.string() + ": it is a " +
                                            (fifo ? "FIFO" : "link") + "\n"))
            << again.output;
        EXPECT_EQ(read(outside), "kept");
        EXPECT_EQ(fifo, fs::is_fifo(fs::symlink_status(dump)));
        EXPECT_EQ(!fifo, fs::is_symlink(fs::symlink_status(dump)));
    }
    EXPECT_EQ(read(captures / ".bmk-write-mine"), "the user's");
}

// In a data folder the user made read-only (folders and files), the program says what it
// cannot do, once each: the log it cannot move up (and names none in its banner), and each
// settings file it cannot write at start; and it runs. The program runs without the power
// to override file permissions, as any user but root does.
TEST_F(ProgramTest, AReadOnlyDataFolderIsSaidOnceForEachFileAndTheRunGoesOn) {
    const RunResult first = run({"--data-dir", data_.string(), "--hidden", "--frames", "5", rom_.string()});
    ASSERT_EQ(first.status, 0) << e2e::outline(first) << first.output;
    const auto make_read_only = [](const fs::path& root, bool writable) {
        const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        std::vector<fs::path> all = {root};
        for (const auto& e : fs::recursive_directory_iterator(root)) all.push_back(e.path());
        for (const fs::path& p : all) {
            if (fs::is_symlink(fs::symlink_status(p))) continue;
            fs::permissions(p, write, writable ? fs::perm_options::add : fs::perm_options::remove);
        }
    };
    make_read_only(data_, false);
    if (::geteuid() == 0) {
        prefix_ = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                   "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    const RunResult r = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
    make_read_only(data_, true);
    expect_orderly(r, "a read-only data folder");
    EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    const std::string log = (data_ / "logs" / "bmk.log").string();
    EXPECT_THAT(r.output, HasSubstr("[bmk] Can't move the log " + log + " to " + (data_ / "logs" / "bmk.1.log").string() +
                                    " (Permission denied); this run is not logged\n[bmk] Brawlmark: Nativized 0.4.1; "
                                    "log: none\n"))
        << r.output;
    for (const char* section : {"general", "graphics", "sound", "cheats", "window"}) {
        const std::string line = std::string("[bmk] config: failed to write ") + section + ".json (Permission denied)\n";
        std::size_t count = 0;
        for (auto at = r.output.find(line); at != std::string::npos; at = r.output.find(line, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << section << "\n" << r.output;
    }
    EXPECT_THAT(r.output, HasSubstr("[bmk] smoke: ")) << r.output;
    EXPECT_EQ(read(data_ / "logs" / "bmk.log"), first.output);

    // Without the renderer's folder, which a data folder the user cannot write cannot take:
    // the start ends with a line that names the data folder, status 1. It was said as a
    // failure of the graphics API ("Unable to initialize").
    fs::remove_all(data_ / "prism");
    make_read_only(data_, false);
    const RunResult unwritable = run({"--data-dir", data_.string(), "--hidden", "--frames", "5"});
    make_read_only(data_, true);
    EXPECT_EQ(unwritable.status, 1) << e2e::outline(unwritable) << unwritable.output;
    EXPECT_THAT(unwritable.output, HasSubstr("\nAn error has been encountered on startup: the data folder " +
                                             data_.string() + " cannot be written: can't create " +
                                             (data_ / "prism").string() + " (Permission denied)\n"))
        << unwritable.output;
    EXPECT_THAT(unwritable.output, testing::Not(HasSubstr("Unable to initialize")));
    EXPECT_FALSE(fs::exists(data_ / "prism"));
}

}  // namespace
