// The program's start in a forked child, up to its first decisions: the command line is
// read from the arguments after the program's name, --help prints the usage and ends with
// status 0, and a refused command line of an unattended run ends with status 1 and its
// message on standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xxhash.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../diagnostics/child_process.h"
#include "app/program.h"
#include "common/shell_services.h"
#include "dedara/controller_device.h"
#include "dedara/mods.h"
#include "dedara/paths.h"
#include "dedara/rdram.h"
#include "diagnostics/crash_handler.h"
#include "game/game_info.h"
#include "input/ports.h"
#include "n64os/timers.h"
#include "settings/settings.h"

// The message box stand-in of the window tests: set, it writes the box to stderr.
extern std::atomic<bool> g_record_message_boxes;

namespace bmk {
namespace {

constexpr const char* kUsage =
    "\nUsage: bmk [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR] [--console] [--load-state FILE] [rom]";

// What --console does, in the help.
constexpr const char* kConsoleHelp =
    "  --console  where standard output or standard error is closed, its lines go to the\n"
    "             terminal as well as to the log (logs/bmk.log in the data folder)\n";

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program_main on `args` (the program's name first) in a child. The argument vector
// stands after a word that is no argument, so that a start reading one slot early shows.
// `first` runs in the child just before program_main.
ProgramRun run_program(const std::vector<std::string>& args, const ProgramGame& game = {},
                       const std::function<void()>& first = {}) {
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
        if (first) first();
        program_main(int(copies.size()), slots.data() + 1, game);
    });
    ProgramRun run;
    run.status = WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
    run.out = diagtest::read_file(out);
    run.err = child.stderr_text;
    return run;
}

TEST(ProgramTest, HelpPrintsTheUsageAndEndsWithStatusZero) {
    // -h as well (it was taken as a ROM path), and before anything that would refuse a start.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"bmk", "--help"}, {"bmk", "-h"}, {"bmk", "--hidden", "-h"}, {"bmk", "-h", "x.z64"}}) {
        // A start that got past its command line would end at its data folder.
        const ProgramRun run = run_program(args, {}, [] {
            ::unsetenv("APPDATA");
            ::unsetenv("XDG_DATA_HOME");
            ::setenv("HOME", "/dev/null", 1);
        });
        EXPECT_EQ(run.status, 0) << args[1] << run.err;
        EXPECT_EQ(run.out, std::string("Brawlmark: Nativized ") + game::kVersionText + kUsage + "\n" + kConsoleHelp)
            << args[1];
    }
}

TEST(ProgramTest, ARefusedCommandLineOfAnUnattendedRunEndsWithItsMessage) {
    const ProgramRun run = run_program({"bmk", "--frames", "2", "--bogus"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("Unknown option: --bogus") + kUsage + "\n");
    EXPECT_EQ(run.out, "");
}

// A refused command line shows its message in a box too, unless the run was meant to be
// unattended: --frames or --hidden is a word anywhere on the line, even one taken as another
// option's value, after "--", or with a value the line refused. A --frames after the refused
// argument used to go unseen, as did one taken as a value ("--speed --frames 100"), and the
// box waited for a click. The first refusal is the one said.
TEST(ProgramTest, ARefusedCommandLineShowsABoxUnlessAFrameCountWasGiven) {
    const std::string hidden =
        "--hidden needs a frame count above 0 (--frames N): a hidden window shows no launcher to start the game from";
    const struct {
        std::vector<std::string> args;
        std::string message;
        bool box;
    } cases[] = {
        {{"bmk", "--bogus"}, "Unknown option: --bogus", true},
        {{"bmk", "--speed", "x"}, "Invalid value for --speed: x", true},
        {{"bmk", "--frames", "x"}, "Invalid value for --frames: x", false},
        {{"bmk", "--frames", "0", "--bogus"}, "Unknown option: --bogus", false},
        {{"bmk", "--frames", "3", "--bogus"}, "Unknown option: --bogus", false},
        {{"bmk", "--frames", "10", "--speed", "x", "rom.z64"}, "Invalid value for --speed: x", false},
        {{"bmk", "--speed", "x", "--frames", "10", "rom.z64"}, "Invalid value for --speed: x", false},
        {{"bmk", "--bogus", "--frames", "10", "rom.z64"}, "Unknown option: --bogus", false},
        {{"bmk", "--bogus", "rom.z64", "--frames", "10"}, "Unknown option: --bogus", false},
        {{"bmk", "--speed", "x", "--bogus", "--frames", "1"}, "Invalid value for --speed: x", false},
        {{"bmk", "--bogus", "--frames", "x"}, "Unknown option: --bogus", false},
        {{"bmk", "--bogus", "--frames"}, "Unknown option: --bogus", false},  // its value missing at the end
        {{"bmk", "--speed", "x", "--frames"}, "Invalid value for --speed: x", false},
        {{"bmk", "--bogus", "--frames", "0"}, "Unknown option: --bogus", false},
        // After "--" every argument is the ROM, and an option's value is no option; the word
        // still says the run is unattended.
        {{"bmk", "--bogus", "--", "--frames", "10"}, "Unknown option: --bogus", false},
        {{"bmk", "--speed", "x", "--", "--frames"}, "Invalid value for --speed: x", false},
        {{"bmk", "--bogus", "--data-dir", "--frames", "10"}, "Unknown option: --bogus", false},
        {{"bmk", "--speed", "--frames", "10"}, "Invalid value for --speed: --frames", false},
        {{"bmk", "--speed", "--frames", "100", "rom.z64"}, "Invalid value for --speed: --frames", false},
        {{"bmk", "--frames", "--speed", "2", "rom.z64"}, "Invalid value for --frames: --speed", false},
        {{"bmk", "--bogus", "--load-state", "--frames"}, "Unknown option: --bogus", false},
        {{"bmk", "--speed", "--hidden", "rom.z64"}, "Invalid value for --speed: --hidden", false},
        {{"bmk", "--bogus", "--data-dir", "--hidden"}, "Unknown option: --bogus", false},
        {{"bmk", "--bogus", "--", "--hidden"}, "Unknown option: --bogus", false},
        // Words that only look like them are other words.
        {{"bmk", "--speed", "x", "--bogus"}, "Invalid value for --speed: x", true},
        {{"bmk", "--speed", "--frame", "10"}, "Invalid value for --speed: --frame", true},
        {{"bmk", "--bogus", "--frames=10"}, "Unknown option: --bogus", true},
        {{"bmk", "--bogus", "--Hidden"}, "Unknown option: --bogus", true},
        {{"bmk", "--bogus", "-hidden", "frames"}, "Unknown option: --bogus", true},
        // A hidden run without a frame count: nothing could start the game or end the run.
        {{"bmk", "--hidden"}, hidden, false},
        {{"bmk", "--hidden", "rom.z64"}, hidden, false},
        {{"bmk", "--hidden", "--frames", "0"}, hidden, false},
        {{"bmk", "--frames", "0", "--mute", "--hidden"}, hidden, false},
        {{"bmk", "--hidden", "--bogus"}, "Unknown option: --bogus", false},
        {{"bmk", "--bogus", "--hidden"}, "Unknown option: --bogus", false},
    };
    for (const auto& c : cases) {
        // A start that got past its command line would end at its data folder.
        const ProgramRun run = run_program(c.args, {}, [] {
            g_record_message_boxes = true;
            ::unsetenv("APPDATA");
            ::unsetenv("XDG_DATA_HOME");
            ::setenv("HOME", "/dev/null", 1);
        });
        const std::string text = c.message + kUsage;
        // The box's lines are wrapped at 80 characters.
        const std::string boxed = c.message +
                                  "\nUsage: bmk [--frames N] [--speed N] [--mute] [--hidden] [--data-dir DIR]\n"
                                  "[--console] [--load-state FILE] [rom]";
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(run.err, text + "\n" + (c.box ? "<box flags=16 window=none>Brawlmark: Nativized|" + boxed + "\n" : ""))
            << line;
        EXPECT_EQ(run.status, 1) << line;
    }
}

// A start given no argument vector at all (not even the program's name, as execve allows)
// reads an empty command line and goes on to its data folder, here one that can't be made.
TEST(ProgramTest, AStartWithoutEvenTheProgramsNameReadsAnEmptyCommandLine) {
    const ProgramRun run = run_program({}, {}, [] {
        g_record_message_boxes = true;
        ::unsetenv("APPDATA");
        ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", "/dev/null", 1);
    });
    const std::string text = "Can't create the data folder /dev/null/.local/share/BMKNative: Not a directory";
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, text + "\n<box flags=16 window=none>Brawlmark: Nativized|" + text + "\n");
}

// A state file named on the command line that can't be loaded ends the start with its
// reason, before the game runs.
// A start that gets past the runtime's callbacks and then ends on a state file that can't
// be loaded: the cartridge's first word stored as the ROM the game's hash names.
ProgramRun run_to_the_state_load(const std::filesystem::path& data, const std::filesystem::path& state,
                                 const std::function<void()>& before = {}) {
    const std::string rom("\x80\x37\x12\x40", 4);
    std::ofstream(data / (std::string(game::kGameId) + ".z64"), std::ios::binary) << rom;
    ProgramGame game;
    game.rom_hash = XXH3_64bits(rom.data(), rom.size());
    return run_program({"bmk", "--data-dir", data.string(), "--console", "--frames", "5", "--load-state", state.string()},
                       game, before);
}

TEST(ProgramTest, AStateThatCantBeLoadedEndsTheStartWithItsReason) {
    diagtest::TempFolder data;
    const std::filesystem::path missing = data.path() / "missing.bmkstate";
    const ProgramRun run = run_to_the_state_load(data.path(), missing);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Can't load " + missing.string() + ": can't open " + missing.string() +
                           " (No such file or directory)\n"),
              std::string::npos)
        << run.err;
    // The start opened its log in the data folder before it said its version, and the log
    // took the lines written after it.
    const std::filesystem::path log = data.path() / "logs" / "bmk.log";
    EXPECT_NE(run.err.find(std::string("[bmk] Brawlmark: Nativized ") + game::kVersionText + "; log: " + log.string() +
                           "\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(diagtest::read_file(log).find("Can't load " + missing.string() + ": "), std::string::npos);
}

// A ROM named on the command line that is accepted lets an unattended start go on.
TEST(ProgramTest, AnAcceptedRomOnTheCommandLineLetsTheStartGoOn) {
    diagtest::TempFolder data;
    const std::string rom("\x80\x37\x12\x40", 4);
    const std::filesystem::path rom_path = data.path() / "picked.z64";
    std::ofstream(rom_path, std::ios::binary) << rom;
    ProgramGame game;
    game.rom_hash = XXH3_64bits(rom.data(), rom.size());
    const std::filesystem::path missing = data.path() / "missing.bmkstate";
    const ProgramRun run = run_program({"bmk", "--data-dir", data.path().string(), "--console", "--frames", "5",
                                        "--load-state", missing.string(), rom_path.string()},
                                       game);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Can't load " + missing.string() + ": can't open "), std::string::npos) << run.err;
    EXPECT_EQ(diagtest::read_file(data.path() / (std::string(game::kGameId) + ".z64")), rom);
}

// A ROM on the command line that is refused ends an unattended start with the reason; an
// interactive start goes on (to the launcher, which shows it), here as far as its video.
TEST(ProgramTest, ARefusedRomEndsOnlyAnUnattendedStart) {
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended);
        diagtest::TempFolder data;
        const std::filesystem::path rom_path = data.path() / "notes.z64";
        std::ofstream(rom_path, std::ios::binary) << "not a cartridge";
        std::vector<std::string> args = {"bmk", "--data-dir", data.path().string(), "--console"};
        if (unattended) args.insert(args.end(), {"--frames", "5"});
        args.push_back(rom_path.string());
        const ProgramRun run = run_program(args, {}, [] {
            g_record_message_boxes = true;
            ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        });
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("[bmk] ROM rejected: " + rom_path.string() + "\n"), std::string::npos) << run.err;
        const bool ended_on_the_rom = run.err.find("\nThat file is not an N64 ROM.\n") != std::string::npos;
        EXPECT_EQ(ended_on_the_rom, unattended) << run.err;
        EXPECT_EQ(run.err.find("Failed to initialize SDL2: no-such-driver not available\n") != std::string::npos,
                  !unattended)
            << run.err;
    }
}

// What the child reports at its exit, once program_main has installed its services.
std::function<void()> at_exit_report;
void report_at_exit() { at_exit_report(); }
// The child's standard error as it was before the program's log took it over: what the
// exit handler writes there is not lost with the log's pump.
int first_stderr = -1;

// The services the program installs answer from the settings: the sound section's volume
// and mute flag, each port's Controller Pak setting (the input's paks follow them), the
// saved window, and the full-screen switch that flips the window mode.
TEST(ProgramTest, TheInstalledServicesAnswerFromTheSettings) {
    diagtest::TempFolder data;
    std::ofstream(data.path() / "sound.json") << R"({"master_volume": 37, "mute_when_unfocused": true})";
    std::ofstream(data.path() / "general.json") << R"({"pak_port_1": true, "pak_port_2": true, "pak_port_3": false})";
    std::ofstream(data.path() / "window.json") << R"({"x": 12, "y": 34, "width": 641, "height": 402, "maximized": true})";
    std::ofstream(data.path() / "graphics.json") << R"({"window_mode": "Windowed"})";
    const ProgramRun run = run_to_the_state_load(data.path(), data.path() / "missing.bmkstate", [&] {
        ::setenv("BMK_FAKE_PADS", "4", 1);
        ::unsetenv("BMK_PAKS");
        dedara::set_data_folder_path(data.path());
        // Made before the exit handler is registered, so still there when it runs.
        (void)get_connected_device_info(0);
        (void)shell_services();
        (void)config::get_volume_settings();
        (void)config::controller_pak_enabled(0);
        (void)config::get_graphics_enum_option("window_mode");
        first_stderr = ::dup(STDERR_FILENO);
        at_exit_report = [] {
            const ShellServices& s = shell_services();
            const VolumeSettings v = s.get_volume_settings();
            std::string report = "<volume " + std::to_string(v.volume_percent) + " mute " +
                                 std::to_string(v.mute_when_unfocused) + " paks";
            for (int port = 0; port < 4; ++port) report += " " + std::to_string(s.controller_pak_enabled(port));
            init_input();
            report += " accessories";
            for (int port = 0; port < 4; ++port) report += " " + std::to_string(get_connected_device_info(port).accessory);
            // A Pak switched on in the settings reaches the input at once.
            config::set_config_value(config::Section::General, "pak_port_3", config::ConfigValue{true});
            report += " then " + std::to_string(get_connected_device_info(2).accessory);
            const WindowGeometry g = s.saved_window_geometry();
            report += " window";
            for (int n : {int(g.has_position), g.x, g.y, g.width, g.height, int(g.maximized)}) report += " " + std::to_string(n);
            s.toggle_fullscreen();
            report += " mode " + std::to_string(config::get_graphics_enum_option("window_mode")) + " full screen " +
                      std::to_string(s.window_mode_is_fullscreen()) + ">\n";
            (void)!::write(first_stderr, report.data(), report.size());
        };
        std::atexit(&report_at_exit);
    });
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("<volume 37 mute 1 paks 1 1 0 1 accessories 2 2 0 2 then 2 window 0 12 34 641 402 1 mode 1 full screen 1>\n"), std::string::npos) << run.err;
}

// The end of the process that the program installs (the lost display's and the renderer's
// way out) shuts the mod system down first, so that what it still has to write is written,
// and ends with the status it is given.
TEST(ProgramTest, TheInstalledEndOfTheProcessShutsTheModSystemDownFirst) {
    diagtest::TempFolder data;
    const ProgramRun run = run_to_the_state_load(data.path(), data.path() / "missing.bmkstate", [&] {
        dedara::set_data_folder_path(data.path());
        (void)shell_services();
        first_stderr = ::dup(STDERR_FILENO);
        at_exit_report = [] {
            dedara::ModSystem mods;
            mods.shutdown = [] { (void)!::write(first_stderr, "<mods shut down>\n", 17); };
            dedara::set_mod_system(std::move(mods));
            shell_services().end_process(3);
        };
        std::atexit(&report_at_exit);
    });
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("<mods shut down>\n"), std::string::npos) << run.err;
}

// A crash shows its box in an interactive run only: a run of a fixed frame count ends
// without one. Each run stops on a state file it can't load, then crashes at its exit.
TEST(ProgramTest, OnlyAnInteractiveRunShowsTheCrashBox) {
    for (const bool unattended : {true, false}) {
        SCOPED_TRACE(unattended);
        diagtest::TempFolder data;
        std::vector<std::string> args = {"bmk", "--data-dir", data.path().string(), "--console", "--load-state",
                                          (data.path() / "missing.bmkstate").string()};
        if (unattended) args.insert(args.end(), {"--frames", "5"});
        const ProgramRun run = run_program(args, {}, [&] {
            first_stderr = ::dup(STDERR_FILENO);
            at_exit_report = [] {
                diagnostics::set_crash_message_box(
                    [](const char*, const char*) { (void)!::write(first_stderr, "<crash box>\n", 12); });
                platform::FaultInfo fault;
                fault.signal = SIGSEGV;
                diagnostics::crash_filter(fault);
                (void)!::write(first_stderr, "<after the crash>\n", 18);
            };
            std::atexit(&report_at_exit);
        });
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("<after the crash>\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("<crash box>\n") != std::string::npos, !unattended) << run.err;
    }
}

// A start that gets as far as the runtime's start, whose video set-up then fails: the lines
// of the speed, the floating-point mode and the game's start on the way, and the runtime's
// device-info callback in place (the device kind 1 in the low word, the Pak 2 in the high).
TEST(ProgramTest, AStartThatReachesTheRuntimeSaysItsSpeedAndModeAndHandsItTheInput) {
    struct Case {
        const char* frames;
        const char* speed;
        const char* ftz;  // BMK_FTZ, null for unset
        const char* speed_line;
        const char* ftz_line;
    };
    const Case cases[] = {
        {"1", "1", nullptr, nullptr, "[bmk] FPU flush-to-zero on game threads: on\n"},
        {"5", "2", "0", "[bmk] speed: 2x real time, audio muted\n", "[bmk] FPU flush-to-zero on game threads: off (BMK_FTZ=0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        diagtest::TempFolder data;
        const std::string rom("\x80\x37\x12\x40", 4);
        std::ofstream(data.path() / (std::string(game::kGameId) + ".z64"), std::ios::binary) << rom;
        ProgramGame game;
        game.rom_hash = XXH3_64bits(rom.data(), rom.size());
        const ProgramRun run = run_program(
            {"bmk", "--data-dir", data.path().string(), "--console", "--frames", c.frames, "--speed", c.speed}, game, [&] {
                ::setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
                ::setenv("BMK_FAKE_PADS", "4", 1);
                ::setenv("BMK_PAKS", "124", 1);
                if (c.ftz) ::setenv("BMK_FTZ", c.ftz, 1);
                else ::unsetenv("BMK_FTZ");
                dedara::set_data_folder_path(data.path());
                init_input();
                first_stderr = ::dup(STDERR_FILENO);
                at_exit_report = [] {
                    std::string report = "<speed " + std::to_string(n64os::get_speed_multiplier()) +
                                         " rdram " + std::to_string(diagnostics::diagnostics_rdram_base() == dedara::rdram_reserve()) +
                                         " devices";
                    for (int port = 0; port < 4; ++port) {
                        char word[24];
                        std::snprintf(word, sizeof word, " %llx",
                                      static_cast<unsigned long long>(dedara::get_controller_device_info(port)));
                        report += word;
                    }
                    report += ">\n";
                    (void)!::write(first_stderr, report.data(), report.size());
                };
                std::atexit(&report_at_exit);
            });
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("[bmk] starting the game\nFailed to initialize SDL2: no-such-driver not available\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("[bmk] speed:") != std::string::npos, c.speed_line != nullptr) << run.err;
        if (c.speed_line) {
            EXPECT_NE(run.err.find(c.speed_line), std::string::npos) << run.err;
        }
        EXPECT_NE(run.err.find(c.ftz_line), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("<speed " + std::string(c.speed) + " rdram 1 devices 200000001 200000001 1 200000001>\n"),
                  std::string::npos)
            << run.err;
    }
}

}  // namespace
}  // namespace bmk
