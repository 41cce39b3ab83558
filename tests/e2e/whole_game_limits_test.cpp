// The whole game under the limits a user's shell may set (ulimit): a limit the program
// cannot run under ends the start with a line that names it and the figure it needs,
// status 1; a small stack limit is no limit on the stacks of the program's threads; a thread
// the system refuses the renderer, or a driver that cannot start under a limit on memory, is
// said as such, not blamed on the drivers; and a driver that lost one of its threads does
// not hold the end of the run forever.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_run.h"
#include "testkit/process_limits.h"
#include "testkit/sanitizer.h"
#include "testkit/temp_dir.h"
#include "whole_game.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

class WholeGameLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        rom_ = dir_ / "game.z64";
        e2e::write_whole_game_cartridge(rom_);
        data_ = dir_ / "data";
        fs::create_directories(data_);
        std::ofstream(data_ / "steps.txt") << "WAIT 30\nEXIT 0\n";
    }

    // A run of 30 retraces at most after the shell command `limits` (ulimit), with `env`.
    e2e::RunResult run(const std::string& limits, std::vector<std::pair<std::string, std::string>> env = {}) {
        return run_in(dir_, limits, std::move(env));
    }

    // The same run in a folder of its own (its output and its data folder), beside others.
    e2e::RunResult run_in(const fs::path& dir, const std::string& limits,
                          std::vector<std::pair<std::string, std::string>> env) {
        const fs::path data = dir / "data";
        if (dir != dir_) {
            fs::create_directories(data);
            fs::copy_file(data_ / "steps.txt", data / "steps.txt", fs::copy_options::overwrite_existing);
        }
        env.emplace_back("BMK_STEPS", (data / "steps.txt").string());
        env.emplace_back("MESA_SHADER_CACHE_DIR", BMK_E2E_SHADER_CACHE);
        return e2e::run_under_x(dir, {"sh", "-c", limits + " && exec \"$@\"", "sh", BMK_WHOLE_GAME_EXE,
                                      "--data-dir", data.string(), "--hidden", "--frames", "300", rom_.string()},
                                env);
    }

    testkit::TempDir temp_;
    fs::path dir_, rom_, data_;
};

// The figure of KiB a refusal line names after "needs at least " (0 when it names none).
uint64_t needed_kib(const std::string& output) {
    std::smatch m;
    static const std::regex figure("needs at least ([0-9]+) KiB");
    return std::regex_search(output, m, figure) ? std::stoull(m[1]) : 0;
}

// Limits the program cannot run under. Below the 4 GiB the console's RAM takes, and below
// what the software driver needs besides (it crashed there without checking its own
// allocations); a main-thread stack too small for the start-up (it overflowed, and every
// other thread took the same limit as its stack); a data limit that leaves no room for the
// RAM's writable 512 MiB (its line names the limit, which it did not). Each run ends with
// its line and status 1, and the figure a refusal names is above the limit it refused.
TEST_F(WholeGameLimitsTest, ALimitTheProgramCannotRunUnderEndsTheStartWithItsLine) {
    if (testkit::kSanitizerBuild) {
        GTEST_SKIP() << "the sanitizers map terabytes of their own and run before the program's first line";
    }
    const struct {
        const char* limits;
        const char* line;
        uint64_t limit_kib;  // the refused limit, 0 when the line names no figure
    } cases[] = {
        {"ulimit -v 4000000", "The address-space limit (ulimit -v) is 4000000 KiB; this program needs at least ",
         4000000},
        {"ulimit -v 8000000", "The address-space limit (ulimit -v) is 8000000 KiB; this program needs at least ",
         8000000},
        {"ulimit -s 32", "The stack limit (ulimit -s) is 32 KiB; this program needs at least ", 32},
        {"ulimit -d 300000",
         "start-up failed: can't reserve the console's RAM (4 GiB of address space, 512 MiB of it writable): Cannot "
         "allocate memory; the data limit (ulimit -d) is 300000 KiB\n",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limits);
        const e2e::RunResult r = run(c.limits);
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.line)) << r.output;
        if (c.limit_kib != 0) {
            EXPECT_GT(needed_kib(r.output), c.limit_kib) << r.output;
        }
        EXPECT_THAT(r.output, Not(HasSubstr("STACK_OVERFLOW")));
        EXPECT_THAT(r.output, Not(HasSubstr("step vi=")));
    }
    // The address space named is the RAM's 4 GiB and more.
    const e2e::RunResult r = run("ulimit -v 2000000");
    EXPECT_EQ(r.status, 1);
    EXPECT_GT(needed_kib(r.output), uint64_t{4} << 20) << r.output;
}

// Limits the program runs under: a small stack limit, as the program's threads take stacks
// of its own choosing (every thread made with std::thread took the limit as its stack, and
// the renderer's overflowed at start); and soft limits below what it needs, which it raises
// to the hard ones (a soft data limit failed the start before the device was known: the
// console's RAM, or the driver's start, was refused). Each run passes its first frames and ends as its script says.
TEST_F(WholeGameLimitsTest, ASmallStackLimitOrASoftLimitItRaisesLetsTheGameRun) {
    if (testkit::kSanitizerBuild) {
        GTEST_SKIP() << "an instrumented build's frames are larger than those its stack figure is read off, and "
                        "the sanitizers map terabytes of their own before the program's first line";
    }
    for (const char* limits :
         {"ulimit -s 64", "ulimit -S -s 32", "ulimit -S -v 4000000", "ulimit -S -d 300000", "ulimit -S -d 600000"}) {
        SCOPED_TRACE(limits);
        const e2e::RunResult r = run(limits);
        EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr("line 2: EXIT 0"));
        EXPECT_THAT(r.output, Not(HasSubstr("STACK_OVERFLOW")));
    }
}

// A thread the system refuses the renderer (at the limit on processes and threads, or on
// address space) is said as that, with the limit, not as a failure of the graphics drivers:
// one line of the start-up's, status 1.
TEST_F(WholeGameLimitsTest, AThreadTheSystemRefusesTheRendererIsNotBlamedOnTheDrivers) {
    const std::string asan_options = e2e::asan_options_for_preload();
    // The refusal comes from the library put in, under a soft limit on processes that is not
    // reached (a hard limit below it keeps the soft limit below it too).
    for (const char* refused : {"Gfx Thread:1:libstdc++", "Gfx Thread:3:libstdc++"}) {
        SCOPED_TRACE(refused);
        const e2e::RunResult r = run("{ ulimit -S -u 4000000 2>/dev/null || true; }",
                                     {{"LD_PRELOAD", BMK_REFUSE_THREAD_LIB},
                                      {"BMK_REFUSE_THREAD", refused},
                                      {"ASAN_OPTIONS", asan_options}});
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, testing::ContainsRegex(
                                  "An error has been encountered on startup: the system refused the renderer a thread "
                                  "or memory \\([^\n]*Resource temporarily unavailable\\): "));
        EXPECT_THAT(r.output, HasSubstr("Resource temporarily unavailable): " + testkit::thread_limits_named() + "\n"));
        EXPECT_THAT(r.output, Not(HasSubstr("GPU drivers")));
        EXPECT_THAT(r.output, Not(HasSubstr("terminate called")));
    }
}

// The start-up's other threads the system refuses: the mod manager's settings thread and a
// delay switch's thread end the start with their line, status 1; the pointer check's thread
// leaves the check off, said, and the run goes on. Each ended the program with an uncaught
// exception.
TEST_F(WholeGameLimitsTest, AStartUpThreadTheSystemRefusesIsSaidNotThrown) {
    const std::string asan_options = e2e::asan_options_for_preload();
    // The main thread's own threads, in order: the two log pumps, the switches' threads, the
    // mod manager's.
    const struct {
        const char* refused;
        std::vector<std::pair<std::string, std::string>> env;
        int status;
        const char* line;
    } cases[] = {
        {"bmk_whole_game:3:libstdc++",
         {},
         1,
         "start-up failed: can't start the mod-config save thread: Resource temporarily unavailable; "},
        {"bmk_whole_game:3:libstdc++",
         {{"BMK_DUMP_AFTER", "100000"}},
         1,
         "start-up failed: can't start the BMK_DUMP_AFTER thread: Resource temporarily unavailable; "},
        {"Gfx Thread:1:libstdc++",
         {{"BMK_PTR_CHECK", "1"}},
         0,
         "[bmk] pointer check is off: can't start the pointer check thread: Resource temporarily unavailable; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        std::vector<std::pair<std::string, std::string>> env = c.env;
        env.insert(env.end(), {{"LD_PRELOAD", BMK_REFUSE_THREAD_LIB},
                               {"BMK_REFUSE_THREAD", c.refused},
                               {"ASAN_OPTIONS", asan_options}});
        const e2e::RunResult r = run("{ ulimit -S -u 4000000 2>/dev/null || true; }", env);
        EXPECT_EQ(r.status, c.status) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.line)) << r.output;
        if (c.status == 0) {
            EXPECT_THAT(r.output, HasSubstr("line 2: EXIT 0"));
        }
        EXPECT_THAT(r.output, HasSubstr(testkit::thread_limits_named() + "\n"));
        EXPECT_THAT(r.output, Not(HasSubstr("terminate called")));
        EXPECT_THAT(r.output, Not(HasSubstr("==== CRASH ====")));
    }
}

// Data limits (ulimit -d) the program cannot start under, as the stacks of its threads and
// of its graphics driver's, and the driver's own memory, count against them: wherever the
// start fails (a thread of the runtime's, the renderer's or the driver's refused, or the
// driver's device, or the data limit's own check once the device is known), its line names
// the data limit, not the drivers or a limit on threads that was not reached.
TEST_F(WholeGameLimitsTest, ADataLimitTheStartRunsShortUnderIsNamed) {
    if (testkit::kSanitizerBuild) GTEST_SKIP() << "the sanitizers' own mappings count against the data limit";
    for (const char* kib : {"580000", "600000", "640000"}) {
        SCOPED_TRACE(kib);
        const e2e::RunResult r = run(std::string("ulimit -d ") + kib);
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, testing::ContainsRegex(std::string("[Tt]he data limit \\(ulimit -d\\) is ") + kib +
                                                     " KiB(\n|; this program needs at least )"))
            << r.output;
        EXPECT_THAT(r.output, Not(HasSubstr("GPU drivers")));
        EXPECT_THAT(r.output, Not(HasSubstr("terminate called")));
        EXPECT_THAT(r.output, Not(HasSubstr("step vi=")));
    }
}

// A graphics device the driver cannot make: under a limit on memory the line names the limit
// (the driver's memory counts against it, and its refusals carry no reason); with no such
// limit it is a failure of the drivers, as before, unless the driver said it ran out of
// memory. The device is refused by refusing the driver its first thread.
TEST_F(WholeGameLimitsTest, ADeviceTheDriverCannotMakeNamesALimitOnMemoryOnlyWhereOneIsSet) {
    const std::string asan_options = e2e::asan_options_for_preload();
    const std::vector<std::pair<std::string, std::string>> refused = {{"LD_PRELOAD", BMK_REFUSE_THREAD_LIB},
                                                                      {"BMK_REFUSE_THREAD", "Gfx Thread:1:lvp"},
                                                                      {"ASAN_OPTIONS", asan_options}};
    if (!testkit::kSanitizerBuild) {
        const e2e::RunResult r = run("ulimit -d 4000000", refused);
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr("\nAn error has been encountered on startup: the graphics driver could not "
                                        "start under the limits on memory: the data limit (ulimit -d) is 4000000 "
                                        "KiB\n"))
            << r.output;
        EXPECT_THAT(r.output, Not(HasSubstr("GPU drivers")));
    }
    rlimit data{}, address_space{};
    ::getrlimit(RLIMIT_DATA, &data);
    ::getrlimit(RLIMIT_AS, &address_space);
    if (data.rlim_cur != RLIM_INFINITY || address_space.rlim_cur != RLIM_INFINITY) {
        GTEST_SKIP() << "the tests run under a limit on memory";
    }
    const e2e::RunResult r = run("true", refused);
    EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Please make sure your GPU drivers and your OS are up to date.\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("limits on memory")));
    // A driver that says it ran out of memory (a layer in front of it answers so) is not a
    // failure of the drivers either.
    const e2e::RunResult out_of_memory =
        run("true", {{"VK_INSTANCE_LAYERS", "VK_LAYER_BMK_out_of_memory"}, {"VK_LAYER_PATH", BMK_OOM_LAYER_DIR}});
    EXPECT_EQ(out_of_memory.status, 1) << e2e::outline(out_of_memory) << out_of_memory.output;
    EXPECT_THAT(out_of_memory.output, HasSubstr("vkCreateDevice failed with error code 0xFFFFFFFF.\n"));
    EXPECT_THAT(out_of_memory.output, HasSubstr("\nAn error has been encountered on startup: the graphics driver ran "
                                                "out of memory at its start\n"));
    EXPECT_THAT(out_of_memory.output, Not(HasSubstr("GPU drivers")));
}

// A graphics driver refused one of its own threads (here the software driver's second)
// loses the work it gave that thread, and the renderer's wait for it never ends: the end of
// the run waited for the renderer forever after "steps finished", deaf to SIGTERM. The end
// now waits a while, says so, and goes on without it, with the status the run earned.
TEST_F(WholeGameLimitsTest, ARendererStuckInItsDriverDoesNotHoldTheEndForever) {
    const std::string asan_options = e2e::asan_options_for_preload();
    e2e::ProgramRun program(dir_,
                            {BMK_WHOLE_GAME_EXE, "--data-dir", data_.string(), "--hidden", "--frames", "300",
                             rom_.string()},
                            {{"BMK_STEPS", (data_ / "steps.txt").string()},
                             {"MESA_SHADER_CACHE_DIR", BMK_E2E_SHADER_CACHE},
                             {"LD_PRELOAD", BMK_REFUSE_THREAD_LIB},
                             {"BMK_REFUSE_THREAD", "Gfx Thread:2:lvp"},
                             {"ASAN_OPTIONS", asan_options}});
    // Far past the wait the end allows the renderer, and far below forever.
    const e2e::RunResult r = program.wait(std::chrono::minutes(3));
    EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[bmk] steps finished (exit code 0), quitting\n"));
    EXPECT_THAT(r.output, HasSubstr("[bmk] renderer: did not end within 30 s of the quit; ending without it\n"));
}

// Under a limit on processes and threads (ulimit -u) the system holds the program to (it
// holds no superuser to it: the run is made as a user of its own, with no other process),
// a graphics device the driver cannot make for the threads it was refused names the limit:
// it was blamed on the drivers, and on Direct3D 12, which Linux does not have. Under 8 to 10
// the driver's first threads are refused; under 20, one of the renderer's (fewer than any
// start takes, on any number of processors).
TEST_F(WholeGameLimitsTest, ADeviceTheDriverCannotMakeUnderALimitOnThreadsNamesIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs the program as another user, which takes the superuser";
    // A user of the test's own, that no other process has.
    const std::string user = std::to_string(40000 + ::getpid() % 20000);
    // Its files in a folder of /tmp, which the user can reach (the test's own folder may lie
    // in folders only the superuser enters).
    std::string name = "/tmp/bmk-user-XXXXXX";
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    const fs::path own = name;
    struct Removed {
        fs::path path;
        ~Removed() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } removed{own};
    fs::permissions(own, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::copy_file(rom_, own / "game.z64");
    fs::permissions(own / "game.z64", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    for (const char* limit : {"8", "9", "10", "20"}) {
        SCOPED_TRACE(limit);
        const fs::path dir = own / (std::string("limit") + limit);
        const fs::path data = dir / "data";
        fs::create_directories(data / "shaders");
        fs::copy_file(data_ / "steps.txt", data / "steps.txt");
        for (const fs::path& p : {dir, data, data / "shaders", data / "steps.txt"}) {
            ASSERT_EQ(::chown(p.c_str(), std::stoul(user), std::stoul(user)), 0) << p;
        }
        const e2e::RunResult r = e2e::run_under_x(
            dir,
            {"prlimit", std::string("--nproc=") + limit, "setpriv", "--reuid", user, "--regid", user,
             "--clear-groups", BMK_WHOLE_GAME_EXE, "--data-dir", data.string(), "--hidden",
             "--frames", "300", (own / "game.z64").string()},
            {{"BMK_STEPS", (data / "steps.txt").string()}, {"MESA_SHADER_CACHE_DIR", (data / "shaders").string()}});
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr(std::string("the limit on processes and threads (ulimit -u) is ") + limit))
            << r.output;
        EXPECT_THAT(r.output, Not(HasSubstr("GPU drivers")));
        EXPECT_THAT(r.output, Not(HasSubstr("Unable to initialize D3D12")));
        EXPECT_THAT(r.output, Not(HasSubstr("terminate called")));
    }
}

// The roads a user takes, for the table of refused threads below: each runs the game its
// own way, so that the threads of every road are listed (a thread the first road never
// starts, as the pipelines' warm-up's, was never refused).
struct Road {
    const char* name;
    std::string steps;  // the unattended runs' script (none for the launcher)
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    bool launcher = false;  // the window's launcher, ended by SIGTERM
};

// Every thread the roads a user takes start, refused one at a time, from the first to the
// last: the log pumps', the runtime's, SDL's, the renderer's and its driver's, and the
// game's, on the unattended run, the launcher (its menus, and the pipelines' warm-up, which
// runs there while the game waits), a state loaded at the start, the pointer check and a
// screenshot. A first run of each road lists its threads (by the thread that starts each,
// and its place among that thread's); a run for each thread no earlier road listed then
// refuses that one on its road. A thread of the program's own or SDL's ends the start (or
// the run) with its line, which names the limits, status 1, or is done without, said with
// the limits, and the run goes on; a thread of the graphics driver's ends the start with the
// device's line, or the run goes on without it (the driver makes do, or loses the work it
// gave that thread, which the end of the run says). Never a terminate, an abort or a crash:
// a texture cache whose stream thread was refused left its upload thread joinable, and a
// warm-up's upload thread refused on the workload thread was never caught, each ending the
// program in std::terminate.
TEST_F(WholeGameLimitsTest, EveryThreadTheSystemRefusesEndsTheStartWithItsLineOrIsDoneWithout) {
    const std::string asan_options = e2e::asan_options_for_preload();
    const std::string limits = testkit::thread_limits_named();
    // A state to load: the game a second in.
    const fs::path state = dir_ / "start.bmkstate";
    {
        const fs::path saving = dir_ / "saving";
        fs::create_directories(saving / "data");
        std::ofstream(saving / "data" / "steps.txt") << "WAIT 60\nSAVE_STATE " << state.string() << "\nEXIT 0\n";
        const e2e::RunResult saved = e2e::run_under_x(
            saving, {BMK_WHOLE_GAME_EXE, "--data-dir", (saving / "data").string(), "--hidden", "--frames", "300",
                     rom_.string()},
            {{"BMK_STEPS", (saving / "data" / "steps.txt").string()}, {"MESA_SHADER_CACHE_DIR", BMK_E2E_SHADER_CACHE}});
        ASSERT_EQ(saved.status, 0) << e2e::outline(saved) << saved.output;
    }
    const std::string waited = "WAIT 30\nEXIT 0\n";
    const std::vector<Road> roads = {
        {"unattended", waited, {}, {}},
        {"the launcher", "", {}, {}, true},
        {"a state loaded", waited, {"--load-state", state.string()}, {}},
        {"the pointer check", waited, {}, {{"BMK_PTR_CHECK", "1"}}},
        {"a screenshot", "WAIT 30\nSCREENSHOT shot\nEXIT 0\n", {}, {}},
    };
    // One run of `road` in `dir`, refusing `refused` ("" for none), listing the threads it
    // was given or refused in dir/threads.txt.
    const auto run_road = [&](const Road& road, const fs::path& dir, const std::string& refused) {
        const fs::path data = dir / "data";
        fs::create_directories(data);
        std::vector<std::pair<std::string, std::string>> env = road.env;
        env.insert(env.end(), {{"LD_PRELOAD", BMK_REFUSE_THREAD_LIB},
                               {"BMK_THREAD_LIST", (dir / "threads.txt").string()},
                               {"BMK_CAPTURE_DIR", dir.string()},
                               {"ASAN_OPTIONS", asan_options},
                               {"MESA_SHADER_CACHE_DIR", BMK_E2E_SHADER_CACHE}});
        if (!refused.empty()) env.emplace_back("BMK_REFUSE_THREAD", refused);
        std::vector<std::string> command = {BMK_WHOLE_GAME_EXE, "--data-dir", data.string()};
        if (!road.launcher) {
            std::ofstream(data / "steps.txt") << road.steps;
            env.emplace_back("BMK_STEPS", (data / "steps.txt").string());
            command.insert(command.end(), {"--hidden", "--frames", "300"});
        }
        command.insert(command.end(), road.args.begin(), road.args.end());
        command.push_back(rom_.string());
        e2e::ProgramRun program(dir, command, env);
        if (road.launcher) {
            // Listed: once the warm-up's second upload thread is asked for, the last the
            // launcher starts. Refused: once the refusal is said (its line ends with the
            // limits) or the run ends by itself.
            const auto settled = [&] {
                return refused.empty() ? e2e::read_file(dir / "threads.txt").find("Prism Workload:2\t") != std::string::npos
                                       : e2e::read_file(dir / "output.txt").find(limits + "\n") != std::string::npos;
            };
            const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
            while (!settled() && program.running() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            program.signal(SIGTERM);
        }
        return program.wait(std::chrono::minutes(5));
    };

    struct Position {
        const Road* road;
        std::string refused;  // "<creator>:<n>"
        bool drivers;         // the graphics driver's thread
    };
    std::vector<Position> positions;
    {
        std::vector<e2e::RunResult> listed(roads.size());
        std::vector<std::thread> listings;
        for (std::size_t i = 0; i < roads.size(); ++i) {
            listings.emplace_back([&, i] { listed[i] = run_road(roads[i], dir_ / ("listed" + std::to_string(i)), ""); });
        }
        for (std::thread& listing : listings) listing.join();
        std::set<std::string> seen;
        for (std::size_t i = 0; i < roads.size(); ++i) {
            SCOPED_TRACE(roads[i].name);
            const fs::path list = dir_ / ("listed" + std::to_string(i)) / "threads.txt";
            ASSERT_EQ(listed[i].status, 0) << e2e::outline(listed[i]) << listed[i].output;
            if (roads[i].launcher) {
                ASSERT_THAT(e2e::read_file(list), HasSubstr("Prism Workload:2\t"));
            }
            std::ifstream in(list);
            for (std::string line; std::getline(in, line);) {
                const std::size_t tab = line.find('\t');
                // The warm-up's threads are refused on the launcher, which starts them every
                // time; the other roads only when the first picture is shown before the
                // game's first frame.
                if (!roads[i].launcher && line.rfind("Prism Workload:", 0) == 0) continue;
                if (!seen.insert(line.substr(0, tab)).second) continue;
                positions.push_back({&roads[i], line.substr(0, tab), line.find("libvulkan", tab) != std::string::npos});
            }
        }
    }
    // The log pumps', the mod manager's, SDL's, the start's, the renderer's, the driver's,
    // the warm-up's and the game's at the least.
    ASSERT_GT(positions.size(), 20u);
    if (testkit::kSanitizerBuild) {
        // The driver is not instrumented, and most of its refused threads hold the end of
        // the run for its 30 s: under the sanitizers only the program's own threads are
        // refused, where a start that fails halfway frees what its threads may still use.
        std::erase_if(positions, [](const Position& p) { return p.drivers; });
    }
    // The driver's first: most of them take the 30 s the end waits for the renderer, spent
    // waiting, beside the others.
    std::stable_partition(positions.begin(), positions.end(), [](const Position& p) { return p.drivers; });

    std::vector<e2e::RunResult> results(positions.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    // Under the sanitizers a program run holds more than a gigabyte of shadow memory and
    // heap, and ctest runs two other programs beside this test: half as many at once there.
    const unsigned at_once = testkit::kSanitizerBuild ? 4u : 8u;
    for (unsigned w = 0; w < std::clamp(std::thread::hardware_concurrency(), 1u, at_once); ++w) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < positions.size();) {
                results[i] = run_road(*positions[i].road, dir_ / ("refused" + std::to_string(i)), positions[i].refused);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    static const std::regex start_line(
        "(^|\n)(start-up failed: can't start the [^\n]*|An error has been encountered( on startup)?: [^\n]*|SDL "
        "error opening audio device: [^\n]*)\n");
    // A thread the run does without: its line names what is off.
    static const std::regex done_without("(^|\n)\\[bmk\\] [^\n]* is off: [^\n]*\n");
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Position& p = positions[i];
        const e2e::RunResult& r = results[i];
        SCOPED_TRACE(p.refused + " on " + p.road->name + (p.drivers ? " (the driver's)" : ""));
        EXPECT_THAT(r.output, Not(HasSubstr("terminate called")));
        EXPECT_THAT(r.output, Not(HasSubstr("==== CRASH ====")));
        // A thread that comes only at some starts (the warm-up's on the unattended roads)
        // may not have been asked for.
        if (e2e::read_file(dir_ / ("refused" + std::to_string(i)) / "threads.txt").find(p.refused + "\t") ==
            std::string::npos) {
            EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
            continue;
        }
        const std::string normal_end = p.road->launcher ? "[bmk] SIGTERM received, quitting\n" : "line 2: EXIT 0";
        std::smatch line;
        const bool said = std::regex_search(r.output, line, start_line);
        std::smatch without;
        const bool done = std::regex_search(r.output, without, done_without);
        if (p.drivers && r.status == 0) {
            EXPECT_THAT(r.output, HasSubstr(normal_end));
        } else if (p.drivers) {
            EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
            EXPECT_TRUE(said) << r.output;
        } else if (r.status == 0 && done) {
            EXPECT_THAT(r.output, HasSubstr(normal_end));
            EXPECT_THAT(without[0].str(), testing::EndsWith(limits + "\n"));
            EXPECT_FALSE(said) << r.output;
        } else {
            EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
            EXPECT_TRUE(said) << r.output;
            if (said) {
                EXPECT_THAT(line[2].str(), testing::EndsWith(limits));
                // The renderer's line names its thread too.
                if (line[2].str().find("refused the renderer") != std::string::npos) {
                    EXPECT_THAT(line[2].str(), testing::ContainsRegex("\\((an?|the) [a-z ]+ thread cannot start: "));
                }
            }
        }
    }
}

}  // namespace

namespace {

// The figure of KiB a refusal line of `limit` ("stack", "address-space", "data") names, with
// the limit it names: {0, 0} when the output holds no such line.
std::pair<uint64_t, uint64_t> refused_figures(const std::string& output, const std::string& limit) {
    std::smatch m;
    const std::regex line("The " + limit + " limit \\(ulimit -.\\) is ([0-9]+) KiB; this program needs at least ([0-9]+) KiB");
    if (!std::regex_search(output, m, line)) return {0, 0};
    return {std::stoull(m[1]), std::stoull(m[2])};
}

// The processors the software driver may start a drawing thread on, each.
unsigned processors() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return std::max<unsigned>(online > 0 ? unsigned(online) : 1u, std::thread::hardware_concurrency());
}

}  // namespace

// The main thread's stack figure is one for every start of the same command: the system
// places the stack at random, and the figure took 44 to 52 KiB, so that a limit raised to
// the figure one start named was refused on the next. Every refusal names the same figure,
// a limit of that figure lets the game run, and one a page below it is refused.
TEST_F(WholeGameLimitsTest, TheMainStacksFigureIsTheSameOnEveryStart) {
    if (testkit::kSanitizerBuild) {
        GTEST_SKIP() << "an instrumented build's frames are larger than those its stack figure is read off";
    }
    std::vector<uint64_t> figures;
    for (int start = 0; start < 8; ++start) {
        const e2e::RunResult r = run("ulimit -s 32");
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        figures.push_back(refused_figures(r.output, "stack").second);
    }
    const uint64_t figure = figures.front();
    ASSERT_GT(figure, 32u);
    EXPECT_THAT(figures, testing::Each(figure));
    // Whole pages: the stack grows by them, and a limit between two is the lower one.
    EXPECT_EQ(figure % 4, 0u);
    for (int start = 0; start < 2; ++start) {
        const e2e::RunResult r = run("ulimit -s " + std::to_string(figure));
        EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr("line 2: EXIT 0"));
    }
    const e2e::RunResult below = run("ulimit -s " + std::to_string(figure - 4));
    EXPECT_EQ(below.status, 1) << e2e::outline(below) << below.output;
    EXPECT_EQ(refused_figures(below.output, "stack"), std::make_pair(figure - 4, figure)) << below.output;
}

// The address-space figure counts the drawing threads the software driver starts: as many
// as LP_NUM_THREADS says where it is set (read as C reads a number; at most 32), else one a
// processor. With more threads than processors, runs at the processors' figure crashed in
// the driver. Each figure is compared with the one without the variable; a run at the
// figure for 32 threads passes, and one 1 KiB below it is refused.
TEST_F(WholeGameLimitsTest, TheAddressSpaceFigureCountsTheDriversThreads) {
    if (testkit::kSanitizerBuild) {
        GTEST_SKIP() << "the sanitizers map terabytes of their own and run before the program's first line";
    }
    const unsigned cpus = processors();
    if (cpus >= 32) GTEST_SKIP() << "the driver starts its most threads on " << cpus << " processors already";
    const auto figure = [&](const char* threads) {
        std::vector<std::pair<std::string, std::string>> env;
        if (threads != nullptr) env.emplace_back("LP_NUM_THREADS", threads);
        const e2e::RunResult r = run("ulimit -v 4000000", env);
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        return refused_figures(r.output, "address-space").second;
    };
    const uint64_t processors_figure = figure(nullptr);
    const uint64_t most = figure("32");
    ASSERT_GT(processors_figure, uint64_t{4} << 20);
    EXPECT_GT(most, processors_figure);
    EXPECT_LT(figure("0"), processors_figure);
    const std::string as_many = std::to_string(cpus);
    const struct {
        std::string threads;
        uint64_t figure;
    } cases[] = {
        {"64", most},           {"0x20", most},           {"-1", most},
        {as_many, processors_figure}, {" " + as_many, processors_figure}, {"abc", processors_figure},
        {"", processors_figure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("LP_NUM_THREADS=" + c.threads);
        EXPECT_EQ(figure(c.threads.c_str()), c.figure);
    }
    EXPECT_LT(figure(std::to_string(cpus - 1).c_str()), processors_figure);

    const e2e::RunResult at = run("ulimit -v " + std::to_string(most), {{"LP_NUM_THREADS", "32"}});
    EXPECT_EQ(at.status, 0) << e2e::outline(at) << at.output;
    EXPECT_THAT(at.output, HasSubstr("line 2: EXIT 0"));
    const e2e::RunResult below = run("ulimit -v " + std::to_string(most - 1), {{"LP_NUM_THREADS", "32"}});
    EXPECT_EQ(below.status, 1) << e2e::outline(below) << below.output;
    EXPECT_EQ(refused_figures(below.output, "address-space"), std::make_pair(most - 1, most)) << below.output;
}

// A data limit too small for the software driver, which keeps its device's memory in the
// program's data: runs under 1.1 to 1.5 GiB crashed, inside the driver, with a fatal
// allocator error on a renderer thread or an uncaught std::bad_alloc on the Gfx Thread, and
// some ended with a line. Once the device is known the start ends with the data limit's
// line and its figure, every time; a soft limit below the figure is raised to the hard one,
// a limit at the figure lets the game run and one 1 KiB below it is refused. The figure
// grows with the driver's threads (eight here, so that it lies above every limit tried).
TEST_F(WholeGameLimitsTest, ADataLimitTooSmallForTheSoftwareDriverEndsTheStartWithItsFigure) {
    if (testkit::kSanitizerBuild) GTEST_SKIP() << "the sanitizers' own mappings count against the data limit";
    const std::vector<std::pair<std::string, std::string>> eight = {{"LP_NUM_THREADS", "8"}};
    uint64_t figure = 0;
    for (const uint64_t kib : {1100000u, 1200000u, 1400000u, 1500000u}) {
        SCOPED_TRACE(kib);
        const e2e::RunResult r = run("ulimit -d " + std::to_string(kib), eight);
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        const auto [limit, need] = refused_figures(r.output, "data");
        EXPECT_EQ(limit, kib) << r.output;
        EXPECT_GT(need, kib);
        if (figure == 0) figure = need;
        EXPECT_EQ(need, figure);
        EXPECT_THAT(r.output, HasSubstr("\nAn error has been encountered on startup: The data limit (ulimit -d) is " +
                                        std::to_string(kib) + " KiB; this program needs at least "));
        EXPECT_THAT(r.output, Not(HasSubstr("==== CRASH ====")));
        EXPECT_THAT(r.output, Not(HasSubstr("terminate called")));
        EXPECT_THAT(r.output, Not(HasSubstr("Fatal glibc error")));
        EXPECT_THAT(r.output, Not(HasSubstr("step vi=")));
    }
    ASSERT_NE(figure, 0u);
    for (const std::string& limits : {"ulimit -d " + std::to_string(figure), std::string("ulimit -S -d 1400000")}) {
        SCOPED_TRACE(limits);
        const e2e::RunResult r = run(limits, eight);
        EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr("line 2: EXIT 0"));
    }
    const e2e::RunResult below = run("ulimit -d " + std::to_string(figure - 1), eight);
    EXPECT_EQ(below.status, 1) << e2e::outline(below) << below.output;
    EXPECT_EQ(refused_figures(below.output, "data"), std::make_pair(figure - 1, figure)) << below.output;
    // More drawing threads, more data.
    const e2e::RunResult more = run("ulimit -d 1100000", {{"LP_NUM_THREADS", "16"}});
    EXPECT_GT(refused_figures(more.output, "data").second, figure) << more.output;
}
