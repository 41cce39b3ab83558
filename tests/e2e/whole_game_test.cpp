// The whole game as a player meets it: the program with the game's translated code on the
// whole game's synthetic cartridge, run under a private X server on the software Vulkan
// device, driven by a step script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "program_run.h"
#include "testkit/process_limits.h"
#include "testkit/game_cartridge.h"
#include "testkit/temp_dir.h"
#include "translated/fight/fight_ram.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/frontend/results.h"
#include "translated/frontend/saves.h"
#include "translated/frontend/selection.h"
#include "ram_dump.h"
#include "whole_game.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

// Under the sanitizers the program's own code runs several times slower and the software
// device takes seconds over a frame: the whole game still plays through, but the presented
// pictures lag too far behind the game to be judged, so only the plain build checks them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPicturesJudged = false;
#else
constexpr bool kPicturesJudged = true;
#endif
using e2e::byte_at;
using e2e::word_at;

class WholeGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        rom_ = dir_ / "game.z64";
        e2e::write_whole_game_cartridge(rom_);
        data_ = dir_ / "data";
        captures_ = data_ / "captures";
        fs::create_directories(captures_);
    }

    // A run of the whole game's program on the data folder with `args`, played by the X11
    // driver through `steps` (its own log in driver.txt); `end_command` is the shell's, run
    // after the driver's last step and before the run is waited for. Status 99 where the
    // driver failed.
    e2e::RunResult drive(const std::string& args, const std::vector<std::string>& steps,
                         const std::string& end_command = "", const char* timeout_signal = "TERM") {
        std::string script = e2e::quoted(BMK_WHOLE_GAME_EXE) + " --data-dir " + e2e::quoted(data_.string()) + " " +
                             args + " &\nbmk=$!\n" + e2e::quoted(BMK_X11_DRIVER_EXE);
        for (const std::string& step : steps) script += " " + e2e::quoted(step);
        script += " 2> " + e2e::quoted((dir_ / "driver.txt").string()) +
                  "\ndriver=$?\nif [ $driver -ne 0 ]; then kill $bmk; fi\n" + end_command +
                  "wait $bmk\nstatus=$?\n[ $driver -eq 0 ] || exit 99\nexit $status\n";
        std::ofstream(dir_ / "user.sh") << script;
        std::vector<std::pair<std::string, std::string>> env = {{"MESA_SHADER_CACHE_DIR", BMK_E2E_SHADER_CACHE}};
        env.insert(env.end(), env_.begin(), env_.end());
        return e2e::run_under_x(dir_, {"timeout", "-s", timeout_signal, "600", "sh", (dir_ / "user.sh").string()},
                                env);
    }

    // One of the runs started together: its step script, its words before the ROM and its
    // environment beside the step script and the capture folder.
    struct RunSpec {
        std::string steps;
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
    };

    // Runs at once, each unattended on a data folder of its own (`data[i]`, which is also its
    // capture folder) with the step script `steps` and `args` before the ROM.
    std::vector<e2e::RunResult> runs_at_once(int count, const std::string& steps, const std::vector<std::string>& args,
                                             std::vector<fs::path>& data) {
        return runs_at_once(std::vector<RunSpec>(count, RunSpec{steps, args, {}}), data);
    }
    std::vector<e2e::RunResult> runs_at_once(const std::vector<RunSpec>& specs, std::vector<fs::path>& data) {
        const std::size_t count = specs.size();
        std::vector<e2e::RunResult> results(count);
        data.assign(count, {});
        std::vector<std::thread> runs;
        for (std::size_t i = 0; i < count; ++i) {
            const fs::path own = dir_ / ("run" + std::to_string(i));
            data[i] = own / "data";
            fs::create_directories(data[i]);
            std::ofstream(data[i] / "steps.txt") << specs[i].steps;
            std::vector<std::string> command = {BMK_WHOLE_GAME_EXE, "--data-dir", data[i].string()};
            command.insert(command.end(), specs[i].args.begin(), specs[i].args.end());
            command.push_back(rom_.string());
            std::vector<std::pair<std::string, std::string>> env = {
                {"BMK_STEPS", (data[i] / "steps.txt").string()},
                {"BMK_CAPTURE_DIR", data[i].string()},
                {"MESA_SHADER_CACHE_DIR", BMK_E2E_SHADER_CACHE}};
            env.insert(env.end(), specs[i].env.begin(), specs[i].env.end());
            runs.emplace_back([&results, i, own, command, env] { results[i] = e2e::run_under_x(own, command, env); });
        }
        for (auto& t : runs) t.join();
        return results;
    }

    // One unattended run of at most `frames` retraces with the step script `steps`, at
    // `speed` times real time; with `draw_only_near_captures` the renderer draws only in the
    // lead time of scheduled captures (one past the run's end: none).
    e2e::RunResult run(const std::string& steps, uint32_t frames, uint32_t speed = 1,
                       bool draw_only_near_captures = false, const fs::path& load_state = {}) {
        const fs::path script = data_ / "steps.txt";
        std::ofstream(script) << steps;
        std::vector<std::pair<std::string, std::string>> env = {{"BMK_STEPS", script.string()},
                                                                {"BMK_CAPTURE_DIR", captures_.string()},
                                                                {"MESA_SHADER_CACHE_DIR", BMK_E2E_SHADER_CACHE}};
        if (!layers_.empty()) env.emplace_back("VK_INSTANCE_LAYERS", layers_);
        if (draw_only_near_captures) env.emplace_back("BMK_CAPTURE", "100000:never");
        if (check_kept_registers_) env.emplace_back("BMK_CHECK_KEPT_REGISTERS", "1");
        env.insert(env.end(), env_.begin(), env_.end());
        std::vector<std::string> command = prefix_;
        for (const std::string& word : {std::string(BMK_WHOLE_GAME_EXE), std::string("--data-dir"), data_.string(),
                                        std::string("--hidden"), std::string("--speed"), std::to_string(speed),
                                        std::string("--frames"), std::to_string(frames)}) {
            command.push_back(word);
        }
        if (!load_state.empty()) {
            command.push_back("--load-state");
            command.push_back(load_state.string());
        }
        command.push_back(rom_.string());
        e2e::ProgramRun program(dir_, command, env);
        return program.wait(limit_);
    }

    // A state saved at the title, 30 VIs after its music starts, to `path` by a run of its own.
    void save_title_state(const fs::path& path) {
        char steps[256];
        std::snprintf(steps, sizeof steps, "WAIT_RAM %08X 8 == 17 3000\nWAIT 30\nSAVE_STATE %s\nEXIT 0\n",
                      e2e::kFeMusicByte, path.c_str());
        const e2e::RunResult r = run(steps, 20000);
        ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
        ASSERT_TRUE(fs::exists(path));
    }

    // The console's RAM as a DUMP_RAM step wrote it.
    std::vector<uint8_t> dump(const std::string& label) const { return e2e::read_ram_dump(captures_, label); }
    static void expect_clean(const e2e::RunResult& r) {
        for (const char* line : {"Failed to find function", "not registered", "overflow", "fatal",
                                 "Exiting with exit status", "[bmk] front end: ", "step FAIL", "CRASH"}) {
            EXPECT_THAT(r.output, Not(HasSubstr(line)));
        }
    }

    // The drawn run's screenshots: each screen's its own, the fight moving; the title, selection
    // and fight far from one colour. The result screen of a fight lost to the computer is the
    // continue countdown alone: its caption and digit on the black the selection set, about 1%
    // of it (a little less with the dim 9 of the screen's first frames, which a busy device
    // may still show when the digit in RAM stands at 4): one colour is a blank screen.
    void expect_screens_of_their_own() const {
        std::map<std::string, e2e::Picture> shots;
        for (const char* label : {"title", "selection", "fight", "later", "result"}) {
            shots[label] = e2e::read_bmp(captures_ / (std::string(label) + ".bmp"));
            ASSERT_FALSE(shots[label].empty()) << label;
            EXPECT_LT(e2e::most_common_colour_share(shots[label]), std::string(label) == "result" ? 0.995 : 0.9)
                << label;
        }
        for (const char* a : {"title", "selection", "fight", "result"}) {
            for (const char* b : {"title", "selection", "fight", "result"}) {
                if (std::string(a) < b) {
                    EXPECT_GT(e2e::changed_pixel_share(shots[a], shots[b]), 0.05) << a << " " << b;
                }
            }
        }
        EXPECT_GT(e2e::changed_pixel_share(shots["fight"], shots["later"]), 0.0);
    }

    // The fight's backdrop at the picture's left edge. Arena 0 is scene A, whose panorama list
    // (one per frame parity) starts the panorama x0 / 4 columns in while the camera stands left
    // of the middle and fills the columns left of it black (0 to q - 1, q = x0 / 4, when q is at
    // least 2). In rows 15, 30 and 60 the columns that both lists of the dump fill are black,
    // and from the first whole column that both panoramas cover 16 columns show the backdrop.
    // The picture may be of a frame just before or after the dump's, whose camera stood a
    // little elsewhere: the column at each boundary is not judged.
    void expect_backdrop_left_edge(const std::string& label) const {
        const std::vector<uint8_t> ram = dump(label);
        ASSERT_EQ(ram.size(), 0x800000u) << label;
        uint32_t black = 320, start = 0;
        for (uint32_t list : {0x80068820u, 0x80068E60u}) {
            uint32_t filled = 0, covered = 320;
            for (uint32_t a = list; a < list + 456; a += 8) {
                const uint32_t w0 = word_at(ram, a), w1 = word_at(ram, a + 4);
                if (w0 == 0xE9000000u) break;
                if (w0 >> 24 == 0xE4u) {
                    // The texture rectangle: its left edge in quarter pixels, then its second half.
                    covered = std::min(covered, (((w1 >> 12) & 0xFFFu) + 3) / 4);
                    a += 8;
                } else if (w0 >> 24 == 0xF6u && (w1 & 0xFFFFFFu) == 0 && (w0 >> 14 & 0x3FFu) < 319) {
                    filled = (w0 >> 14 & 0x3FFu) + 1;  // a fill from (0, 0) short of the right edge
                }
            }
            ASSERT_LT(covered, 320u) << label << " " << std::hex << list;
            black = std::min(black, filled);
            start = std::max(start, covered);
        }
        const e2e::Picture shot = e2e::read_bmp(captures_ / (label + ".bmp"));
        ASSERT_FALSE(shot.empty()) << label;
        ASSERT_EQ(shot.width, 320u) << label;
        for (uint32_t y : {15u, 30u, 60u}) {
            std::vector<uint32_t> lit, dark;
            for (uint32_t x = 0; x + 1 < black; x++) {
                const uint8_t* p = shot.at(x, y);
                if (std::max({p[0], p[1], p[2]}) >= 8) lit.push_back(x);
            }
            for (uint32_t x = start + 1; x < start + 17; x++) {
                const uint8_t* p = shot.at(x, y);
                if (p[0] + p[1] + p[2] <= 48) dark.push_back(x);
            }
            EXPECT_THAT(lit, testing::IsEmpty()) << label << " row " << y << ": filled black to column " << black;
            EXPECT_THAT(dark, testing::IsEmpty()) << label << " row " << y << ": backdrop from column " << start;
        }
    }

    testkit::TempDir temp_;
    fs::path dir_, rom_, data_, captures_;
    std::string layers_;  // Vulkan layers the run turns on
    bool check_kept_registers_ = false;  // a callee that changes its caller's s0-s7, gp, sp or fp ends the run
    std::vector<std::string> prefix_;    // put before the program on the command line
    std::vector<std::pair<std::string, std::string>> env_;  // more of the program's environment
    std::chrono::milliseconds limit_ = std::chrono::hours(24);  // a run still going then is killed
};

// Power-on: the runtime's start copies the boot range and enters the game's boot, whose
// threads inflate the resident block and, from the main loop, the front end's; the front end
// starts its title and asks for its tune (17). The boot's idle thread runs the runtime's
// idle loop (without it the boot ends the program at once).
TEST_F(WholeGameTest, PowerOnBootsIntoTheTitle) {
    char steps[160];
    std::snprintf(steps, sizeof steps, "WAIT_RAM %08X 8 == 17 3000\nWAIT 60\nEXIT 0\n", e2e::kFeMusicByte);
    const e2e::RunResult r = run(steps, 20000);
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[bmk] loaded seg0 at 8000F960"));
    EXPECT_THAT(r.output, HasSubstr("[bmk] loaded seg1 at 801ACB20"));
    EXPECT_THAT(r.output, HasSubstr("Device Name: "));
    expect_clean(r);
}

// The system refuses a host thread to a game thread the game makes (at its limit on
// threads or address space): once made by the Game Start Thread at the boot, once by the
// game's first thread. The start ends with "start-up failed: ", the cause and the limits
// that are set, status 1, once the runtime has shut down: no abort, no crash report.
TEST_F(WholeGameTest, AGameThreadTheSystemRefusesEndsTheStartWithItsCause) {
    // The Game Start Thread makes the Gfx, SP Task, VI and Timer Threads, the thread
    // cleaner and the save writer before the boot's first game thread.
    const char* const refused[] = {"Game Start Thre:7", "Game Thread 1:1"};
    const std::string asan_options = e2e::asan_options_for_preload();
    for (const char* which : refused) {
        SCOPED_TRACE(which);
        const fs::path script = data_ / "steps.txt";
        std::ofstream(script) << "WAIT 600\nEXIT 0\n";
        const e2e::RunResult r = e2e::run_under_x(
            dir_, {BMK_WHOLE_GAME_EXE, "--data-dir", data_.string(), "--hidden", "--frames", "600", rom_.string()},
            {{"BMK_STEPS", script.string()},
             {"MESA_SHADER_CACHE_DIR", BMK_E2E_SHADER_CACHE},
             {"LD_PRELOAD", BMK_REFUSE_THREAD_LIB},
             {"BMK_REFUSE_THREAD", which},
             {"ASAN_OPTIONS", asan_options}});
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, testing::ContainsRegex("start-up failed: can't start the host thread of N64 thread "
                                                     "[0-9]+: Resource temporarily unavailable; "));
        EXPECT_THAT(r.output, HasSubstr(": Resource temporarily unavailable; " + testkit::thread_limits_named() + "\n"));
        EXPECT_THAT(r.output, Not(HasSubstr("terminate called")));
    }
}

// A state file as the program writes it: whole, with its digest trailer after the rest.
bool whole_state(const std::string& bytes, std::size_t size) {
    if (bytes.size() != size || size < 16 || bytes.compare(size - 16, 8, "BMKXXH64") != 0) return false;
    const std::uint64_t digest = XXH3_64bits(bytes.data(), size - 8);
    std::uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + size - 8, 8);
    return stored == digest;
}

// A game thread as a state file holds it: its record's address, entry and started word,
// where its register record lies in the file, and its call chain ({call site, target},
// outermost first).
struct FileThread {
    uint32_t record = 0, entry = 0, started = 0;
    std::size_t context = 0;
    std::vector<std::pair<uint32_t, uint32_t>> chain;
};

uint32_t file_u32(const std::vector<uint8_t>& file, std::size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(file.at(at + i)) << (8 * i);
    return v;
}

std::vector<FileThread> file_threads(const std::vector<uint8_t>& file) {
    std::size_t at = 20 + 0x800000 + 4 + 4 + 96;  // header, RDRAM, idle thread, run queue, events
    at += 4 + 20 * static_cast<std::size_t>(file_u32(file, at));  // TLB entries
    at += 4 + 8 * static_cast<std::size_t>(file_u32(file, at));   // loaded sections
    const uint32_t overlays = file_u32(file, at);
    at += 4;
    for (uint32_t i = 0; i < overlays; ++i) at += 12 + file_u32(file, at + 8);
    at += 4;  // count generator
    const uint32_t count = file_u32(file, at);
    at += 4;
    std::vector<FileThread> threads;
    for (uint32_t i = 0; i < count; ++i) {
        FileThread t;
        t.record = file_u32(file, at);
        t.entry = file_u32(file, at + 4);
        t.started = file_u32(file, at + 12);
        t.context = at + 16;
        at = t.context + 544;
        const uint32_t frames = file_u32(file, at);
        at += 4;
        for (uint32_t f = 0; f < frames; ++f, at += 8) t.chain.emplace_back(file_u32(file, at), file_u32(file, at + 4));
        threads.push_back(std::move(t));
    }
    return threads;
}

// The state's ".bak" is the previous generation whole or absent at every moment: the
// program killed at moments while it saves a state again and again leaves a whole state
// and a whole ".bak" (or none yet); and under a file-size limit a state cannot be written,
// which the step's line says with its cause, keeping both files as they were.
TEST_F(WholeGameTest, StatesSavedAgainAndAgainKeepAWholeBackupThroughKillsAndASizeLimit) {
    const fs::path state = captures_ / "q.bmkstate";
    const fs::path bak = captures_ / "q.bmkstate.bak";
    char steps[240];
    std::snprintf(steps, sizeof steps,
                  "WAIT_RAM %08X 8 == 17 3000\nREPEAT 400\nSAVE_STATE q.bmkstate\nEND\nEXIT 0\n", e2e::kFeMusicByte);
    // Each run is killed a while after the loop's second state made the ".bak".
    const char* const kDelays[] = {"0.01", "0.09", "0.17", "0.26", "0.35", "0.5"};
    std::size_t size = 0;
    for (const char* delay : kDelays) {
        SCOPED_TRACE(delay);
        fs::remove(state);
        fs::remove(bak);
        prefix_ = {"sh", "-c",
                   std::string("\"$@\" & p=$!; until [ -e '") + bak.string() +
                       "' ] || ! kill -0 $p 2>/dev/null; do sleep 0.02; done; sleep " +
                       delay + "; kill -KILL $p; wait $p",
                   "sh"};
        const e2e::RunResult r = run(steps, 40000);
        ASSERT_EQ(r.status, 128 + SIGKILL) << e2e::outline(r) << r.output;
        const std::string saved = e2e::read_file(state);
        if (size == 0) size = saved.size();
        EXPECT_TRUE(whole_state(saved, size)) << saved.size() << " bytes of " << size;
        if (fs::exists(fs::symlink_status(bak))) {
            const std::string previous = e2e::read_file(bak);
            EXPECT_TRUE(whole_state(previous, size)) << "the .bak holds " << previous.size() << " bytes of " << size;
        }
    }
    ASSERT_GT(size, std::size_t{1} << 20);

    // Under a file-size limit: of 512 KiB, less than a state, which fails the state's own
    // file; and of 10 MiB, more than a state but less than an old file of 14 MiB (a state
    // with bytes after it), which fails the copy of the old file. The ".bak" is left the
    // whole previous state both times, and the step's line names the file that failed (the
    // state's own, or its ".bak") and the cause.
    std::snprintf(steps, sizeof steps, "WAIT_RAM %08X 8 == 17 3000\nSAVE_STATE q.bmkstate\nEXIT 0\n",
                  e2e::kFeMusicByte);
    ASSERT_LT(size, std::size_t{10} << 20);
    const std::string previous = e2e::read_file(bak);
    ASSERT_TRUE(whole_state(previous, size));
    std::string old_file = e2e::read_file(state);
    old_file.resize(std::size_t{14} << 20, 'x');
    const struct {
        const char* blocks;  // of 512 bytes
        bool larger_old_file;
    } limits[] = {{"1024", false}, {"20480", true}};
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.blocks);
        if (limit.larger_old_file) std::ofstream(state, std::ios::binary | std::ios::trunc) << old_file;
        const std::string saved = e2e::read_file(state);
        prefix_ = {"sh", "-c", std::string("ulimit -f ") + limit.blocks + " && exec \"$@\"", "sh"};
        const e2e::RunResult r = run(steps, 40000);
        EXPECT_NE(r.status, 0) << e2e::outline(r) << r.output;
        const fs::path failed = limit.larger_old_file ? bak : state;
        EXPECT_THAT(r.output, HasSubstr("(SAVE_STATE): couldn't write " + failed.string() + " (File too large)\n"))
            << r.output;
        if (limit.larger_old_file) {
            EXPECT_THAT(r.output, HasSubstr("[files] " + state.string() + " could not be copied whole to " +
                                            bak.string() + " (File too large); " + bak.string() +
                                            " is left as it was\n"))
                << r.output;
        }
        EXPECT_TRUE(e2e::read_file(state) == saved);
        EXPECT_TRUE(fs::exists(bak));
        EXPECT_TRUE(e2e::read_file(bak) == previous);
    }
}

// Save requests that meet are each served in turn, and each step waits for its own: a run
// that loads a state from the command line, saves every 0.05 s on its own and has its script
// save twenty states to files of their own, the first while the load is still pending,
// writes all twenty whole and ends with 0. (A save met by a pending request used to be
// dropped without a trace, and its step took the other request's result for its own: the
// first file, and most of the others, were never written, and the run still ended with 0.)
// The state loaded is one saved at the title.
TEST_F(WholeGameTest, SavesThatMeetOtherRequestsAreEachWrittenForTheirOwnStep) {
    const fs::path title = dir_ / "title.bmkstate";
    ASSERT_NO_FATAL_FAILURE(save_title_state(title));

    std::string script;
    for (int i = 0; i < 20; ++i) script += "SAVE_STATE s" + std::to_string(i) + ".bmkstate\n";
    script += "EXIT 0\n";
    env_ = {{"BMK_AUTO_STATE", "0.05"}};
    const e2e::RunResult r = run(script, 20000, 1, false, title);
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("step FAIL")));
    std::size_t size = 0;
    for (int i = 0; i < 20; ++i) {
        const fs::path saved = captures_ / ("s" + std::to_string(i) + ".bmkstate");
        SCOPED_TRACE(saved.string());
        const std::string bytes = e2e::read_file(saved);
        if (size == 0) size = bytes.size();
        EXPECT_TRUE(whole_state(bytes, size)) << bytes.size() << " bytes of " << size;
        EXPECT_THAT(r.output, HasSubstr("[bmk] save state: saved " + saved.string() + " ("));
    }
    EXPECT_GT(size, std::size_t{0x800000});
    // The first save was asked for while the load was pending, and was written after it.
    const std::size_t asked = r.output.find(" line 1: SAVE_STATE s0.bmkstate\n");
    const std::size_t loaded = r.output.find("[bmk] save state: loaded " + title.string() + " (");
    const std::size_t saved = r.output.find("[bmk] save state: saved " + (captures_ / "s0.bmkstate").string());
    ASSERT_NE(asked, std::string::npos) << r.output;
    EXPECT_LT(asked, loaded) << r.output;
    EXPECT_LT(loaded, saved) << r.output;
}

// A save's condition reads RAM as WAIT_RAM does, at any address: after each WAIT_RAM has
// seen its value, the SAVE_STATE on the same address, width and value saves at once. (The
// condition used to load a halfword or word as the host holds RAM, so at an address that
// was no multiple of its width it read other bytes and the save waited until the run
// ended.)
TEST_F(WholeGameTest, ASaveConditionSeesTheValueWaitRamSaw) {
    const struct {
        const char* address;
        int width;
        const char* value;  // the bytes 12 34 56 78 9A BC DE F0 written at 80700000, read big-endian
    } rows[] = {
        {"80700000", 32, "0x12345678"}, {"80700001", 32, "0x3456789A"}, {"80700002", 32, "0x56789ABC"},
        {"80700003", 32, "0x789ABCDE"}, {"80700001", 16, "0x3456"},     {"80700003", 16, "0x789A"},
        {"80700002", 16, "0x5678"},     {"80700005", 8, "0xBC"},
    };
    char line[160];
    std::snprintf(line, sizeof line, "WAIT_RAM %08X 8 == 17 3000\n", e2e::kFeMusicByte);
    std::string script = line;
    script += "WRITE_RAM 80700000 32 0x12345678\nWRITE_RAM 80700004 32 0x9ABCDEF0\n";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        std::snprintf(line, sizeof line, "WAIT_RAM %s %d == %s 60\nSAVE_STATE c%zu.bmkstate %s %d %s\n", rows[i].address,
                      rows[i].width, rows[i].value, i, rows[i].address, rows[i].width, rows[i].value);
        script += line;
    }
    script += "EXIT 0\n";
    // Far more retraces than the saves take; a save that waits for ever ends the run here.
    const e2e::RunResult r = run(script, 3600);
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(std::string(rows[i].address) + " " + std::to_string(rows[i].width));
        const fs::path saved = captures_ / ("c" + std::to_string(i) + ".bmkstate");
        EXPECT_THAT(r.output, HasSubstr("[bmk] save state: saved " + saved.string() + " ("));
        EXPECT_TRUE(fs::exists(saved));
    }
}

// A player's quick save and load in the settings, over the title: with the game paused, F5
// says that its save waits, and F7 that its load is not made while that save is pending
// (it used to say that the quick save, not written yet, could not be opened); once the
// game resumes the save is written, and F7 loads it.
TEST_F(WholeGameTest, AQuickSaveInTheSettingsWaitsAndALoadMeetingItSaysWhy) {
    const std::string out = (dir_ / "output.txt").string();
    const std::string quicksave = (data_ / "states" / "quicksave.bmkstate").string();
    const std::string waits = "[bmk] save state: save to " + quicksave + " waits: the game is paused\n";
    const std::string refused = "[bmk] save state: load from " + quicksave + " not made: another request is pending\n";
    const std::string saved = "[bmk] save state: saved " + quicksave + " (";
    const std::string loaded = "[bmk] save state: loaded " + quicksave + " (";
    const std::vector<std::string> steps = {
        "window", "Brawlmark: Nativized", "60000",
        "log", out, "[bmk] loaded seg1 at ", "120000",
        "log", out, "[bmk] ui: Vulkan backend ready", "120000",
        "key", "Escape", "log", out, "[bmk] game paused", "20000",
        "key", "F5", "log", out, waits, "20000",
        "key", "F7", "log", out, refused, "20000",
        "key", "Escape", "log", out, "[bmk] game resumed", "20000",
        "log", out, saved, "60000",
        "key", "F7", "log", out, loaded, "60000",
    };
    // A frame limit, and no step script: the player's notices are shown, and the run ends on
    // its own once the game has had its time.
    const e2e::RunResult r = drive("--frames 1200 " + e2e::quoted(rom_.string()), steps);
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output << "\n" << e2e::read_file(dir_ / "driver.txt");
    EXPECT_THAT(r.output, Not(HasSubstr("can't open")));
    const std::size_t waited = r.output.find(waits);
    const std::size_t resumed = r.output.find("[bmk] game resumed");
    ASSERT_NE(waited, std::string::npos);
    EXPECT_LT(waited, r.output.find(refused));
    EXPECT_LT(r.output.find(refused), resumed);
    EXPECT_LT(resumed, r.output.find(saved)) << "the save was made only once the game resumed";
}

// A quick save pressed under the settings, with the game paused, is made before the run
// ends whichever way the run is ended then (a paused game runs no step script and reaches
// no frame limit): by SIGTERM, by closing the window, or by the settings' "Quit game" (the
// menus' quit dropped the save, "not made: the run ended first", status 0 and no state). The
// game resumes for it. A second SIGTERM ends that wait: the end then says what became of the
// save, made or not made for that signal (it said "not made ... (no safe point came before
// the end)" while the save was being written, and "saved" followed).
TEST_F(WholeGameTest, AQuickSaveWaitingUnderTheSettingsIsMadeBeforeTheEnd) {
    const std::string out = (dir_ / "output.txt").string();
    const fs::path quicksave = data_ / "states" / "quicksave.bmkstate";
    const std::string waits = "[bmk] save state: save to " + quicksave.string() + " waits: the game is paused\n";
    const std::string saved = "[bmk] save state: saved " + quicksave.string() + " (";
    const std::string resumed = "[bmk] game resumed for the save to ";
    std::vector<std::string> quit_row;  // down to the last General row, "Quit game", pressed twice
    for (int i = 0; i < 12; ++i) quit_row.insert(quit_row.end(), {"key", "Down"});
    quit_row.insert(quit_row.end(), {"key", "Return", "key", "Return"});
    const std::string second_sigterm = e2e::quoted(BMK_X11_DRIVER_EXE) + " log " + e2e::quoted(out) + " " +
                                       e2e::quoted(resumed) + " 120000 2>> " +
                                       e2e::quoted((dir_ / "driver.txt").string()) + " && kill -TERM $bmk\n";
    const struct {
        const char* what;
        std::vector<std::string> end_steps;  // the driver's steps that end the run
        std::string end_command;             // and the shell's
        const char* quit_line;
        bool may_end_unmade;  // a second quit may end the wait before the save is made
    } cases[] = {
        {"SIGTERM", {}, "kill -TERM $bmk\n", "[bmk] SIGTERM received, quitting\n", false},
        {"the window closed", {"close"}, "", "[bmk] game resumed for the save to ", false},
        {"the settings' Quit game", quit_row, "", "[bmk] quit from the menu\n", false},
        {"SIGTERM, and again once the game resumed for the save", {}, "kill -TERM $bmk\n" + second_sigterm,
         "[bmk] SIGTERM received, quitting\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(data_ / "states");
        std::vector<std::string> steps = {
            "window", "Brawlmark: Nativized", "60000",
            "log", out, "[bmk] loaded seg1 at ", "120000",
            "log", out, "[bmk] ui: Vulkan backend ready", "120000",
            "key", "Escape", "log", out, "[bmk] game paused", "20000",
            "key", "F5", "log", out, waits, "20000",
        };
        steps.insert(steps.end(), c.end_steps.begin(), c.end_steps.end());
        // A frame limit far past the run: the run ends by the signal, the closed window or the
        // menu.
        const e2e::RunResult r = drive("--frames 100000 " + e2e::quoted(rom_.string()), steps, c.end_command, "KILL");
        ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output << "\n" << e2e::read_file(dir_ / "driver.txt");
        const std::size_t waited = r.output.find(waits);
        const std::size_t quit = r.output.find(c.quit_line);
        ASSERT_NE(waited, std::string::npos) << r.output;
        ASSERT_NE(quit, std::string::npos) << r.output;
        EXPECT_LT(waited, quit);
        EXPECT_LE(quit, r.output.find(resumed)) << r.output;
        EXPECT_THAT(r.output, Not(HasSubstr("no safe point came before the end"))) << r.output;
        EXPECT_THAT(r.output, Not(HasSubstr("not finished"))) << r.output;
        const bool made = r.output.find(saved) != std::string::npos;
        if (made || !c.may_end_unmade) {
            EXPECT_LT(quit, r.output.find(saved)) << r.output;
            EXPECT_THAT(r.output, Not(HasSubstr("not made")));
        } else {
            EXPECT_THAT(r.output, HasSubstr("[bmk] save state: save to " + quicksave.string() +
                                            " not made: the run ended first (the wait for it was ended by SIGTERM)\n"))
                << r.output;
        }
        EXPECT_EQ(fs::exists(quicksave), made || !c.may_end_unmade);
    }
}

// With automatic saves every 0.05 s, a run ended by a signal or by closing the window asks
// for none once its quit has begun: the end says of none that it was not made (an automatic
// save asked in the tick of the quit, or once the save the quit waited for was made, was said
// "not made: the run ended first" at the end of about half the runs).
TEST_F(WholeGameTest, AutomaticSavesStopOnceTheRunIsEnding) {
    const std::string out = (dir_ / "output.txt").string();
    const std::string auto_saved = "[bmk] save state: saved " + (data_ / "states" / "auto-2.bmkstate").string() + " (";
    env_ = {{"BMK_AUTO_STATE", "0.05"}};
    const struct {
        const char* what;
        std::vector<std::string> end_steps;
        const char* end_command;
    } ways[] = {
        {"SIGTERM", {}, "kill -TERM $bmk\n"},
        {"the window closed", {"close"}, ""},
    };
    for (int round = 0; round < 3; ++round) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.what) + ", round " + std::to_string(round));
            fs::remove_all(data_ / "states");
            std::vector<std::string> steps = {"window", "Brawlmark: Nativized", "60000",
                                              "log", out, "[bmk] loaded seg1 at ", "120000",
                                              "log", out, auto_saved, "60000"};
            steps.insert(steps.end(), way.end_steps.begin(), way.end_steps.end());
            const e2e::RunResult r = drive("--frames 100000 " + e2e::quoted(rom_.string()), steps, way.end_command, "KILL");
            ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output << "\n" << e2e::read_file(dir_ / "driver.txt");
            EXPECT_THAT(r.output, HasSubstr(auto_saved));
            EXPECT_THAT(r.output, Not(HasSubstr(" not made"))) << r.output;
            EXPECT_THAT(r.output, Not(HasSubstr(" not finished"))) << r.output;
        }
    }
}

// A load asked for on the command line of an interactive run waits for the game, which the
// launcher starts: a run ended on the launcher, by SIGTERM or by its Quit row, says that the
// load was not made, and why; the quit takes the road every quit takes, which waits for no
// game that never started. (It said nothing.)
TEST_F(WholeGameTest, ALoadFromTheCommandLineNotMadeBeforeTheEndIsSaidSo) {
    const fs::path state = dir_ / "title.bmkstate";
    save_title_state(state);
    const std::string out = (dir_ / "output.txt").string();
    const std::string not_made =
        "[bmk] save state: load from " + state.string() + " not made: the run ended first (the game did not start)\n";
    const struct {
        const char* what;
        std::vector<std::string> end_steps;  // the driver's steps that end the run
        const char* end_command;             // and the shell's
        const char* quit_line;
    } cases[] = {
        {"SIGTERM", {}, "kill -TERM $bmk\n", "[bmk] SIGTERM received, quitting\n"},
        // Down to the last row, with steps to spare (the last row stays), and Return.
        {"the launcher's Quit",
         {"key", "Down", "key", "Down", "key", "Down", "key", "Down", "key", "Return"},
         "",
         "[bmk] quit from the menu\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> steps = {"window", "Brawlmark: Nativized", "60000",
                                          "log",    out,                    "[bmk] ui: Vulkan backend ready",
                                          "120000"};
        steps.insert(steps.end(), c.end_steps.begin(), c.end_steps.end());
        const e2e::RunResult r = drive("--load-state " + e2e::quoted(state.string()), steps, c.end_command, "KILL");
        EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output << "\n" << e2e::read_file(dir_ / "driver.txt");
        EXPECT_THAT(r.output, HasSubstr(std::string(c.quit_line) + not_made)) << r.output;
        EXPECT_THAT(r.output, Not(HasSubstr("quitting once"))) << r.output;
    }
}

// A state file keeps the mode its owner gave it; one its owner made read-only is not
// replaced (its content and mode stay, no ".bak" is made from it), and a failed save names
// the file that failed: the state, its ".bak" when a folder has that name, or the folder
// that could not be made in a data folder the user made read-only (the program then runs
// without the power to override file permissions, as any user but root does). The
// read-only check is the program's own, on the mode bits, so it holds for root as well.
TEST_F(WholeGameTest, AStateMadeReadOnlyIsKeptAndAFailedSaveNamesWhatFailed) {
    using P = fs::perms;
    const fs::path state = captures_ / "q.bmkstate";
    const fs::path bak = captures_ / "q.bmkstate.bak";
    const auto mode_of = [](const fs::path& p) { return fs::status(p).permissions() & P::mask; };
    char steps[160];
    std::snprintf(steps, sizeof steps, "WAIT_RAM %08X 8 == 17 3000\nSAVE_STATE q.bmkstate\nEXIT 0\n",
                  e2e::kFeMusicByte);
    const e2e::RunResult first = run(steps, 40000);
    ASSERT_EQ(first.status, 0) << e2e::outline(first) << first.output;

    fs::permissions(state, P::owner_read | P::owner_write);
    const e2e::RunResult kept = run(steps, 40000);
    ASSERT_EQ(kept.status, 0) << e2e::outline(kept) << kept.output;
    EXPECT_EQ(mode_of(state), P::owner_read | P::owner_write);
    EXPECT_EQ(mode_of(bak), P::owner_read | P::owner_write);

    const P read_only = P::owner_read | P::group_read | P::others_read;
    fs::permissions(state, read_only);
    fs::remove(bak);
    const std::string saved = e2e::read_file(state);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const e2e::RunResult r = run(steps, 40000);
        EXPECT_EQ(r.status, 3) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr("(SAVE_STATE): couldn't write " + state.string() + " (it is read-only)\n"))
            << r.output;
        EXPECT_TRUE(e2e::read_file(state) == saved);
        EXPECT_EQ(mode_of(state), read_only);
        EXPECT_FALSE(fs::exists(bak));
    }

    fs::permissions(state, P::owner_read | P::owner_write);
    fs::create_directories(bak / "inner");
    const e2e::RunResult folder = run(steps, 40000);
    EXPECT_EQ(folder.status, 3) << e2e::outline(folder) << folder.output;
    EXPECT_THAT(folder.output, HasSubstr("(SAVE_STATE): couldn't write " + bak.string() + " (Is a directory)\n"))
        << folder.output;
    EXPECT_TRUE(e2e::read_file(state) == saved);

    // A read-only data folder: the states folder cannot be made there.
    const fs::path in_states = data_ / "states" / "q.bmkstate";
    std::snprintf(steps, sizeof steps, "WAIT_RAM %08X 8 == 17 3000\nSAVE_STATE %s\nEXIT 0\n", e2e::kFeMusicByte,
                  in_states.c_str());
    std::ofstream(data_ / "steps.txt") << steps;
    const auto set_writable = [&](bool writable) {
        std::vector<fs::path> all = {data_};
        for (const auto& e : fs::recursive_directory_iterator(data_)) all.push_back(e.path());
        for (const fs::path& p : all) {
            if (fs::is_symlink(fs::symlink_status(p))) continue;
            fs::permissions(p, P::owner_write | P::group_write | P::others_write,
                            writable ? fs::perm_options::add : fs::perm_options::remove);
        }
    };
    ASSERT_FALSE(fs::exists(data_ / "states"));
    set_writable(false);
    if (::geteuid() == 0) {
        prefix_ = {"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                   "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    const e2e::RunResult read_only_folder = run(steps, 40000);
    set_writable(true);
    EXPECT_EQ(read_only_folder.status, 3) << e2e::outline(read_only_folder) << read_only_folder.output;
    EXPECT_THAT(read_only_folder.output,
                HasSubstr("(SAVE_STATE): couldn't write " + in_states.string() + ": the folder " +
                          (data_ / "states").string() + " could not be made (Permission denied)\n"))
        << read_only_folder.output;
    EXPECT_FALSE(fs::exists(data_ / "states"));
}

// With the pointer checks on, a check that trips writes the console's RAM into the log
// folder. Here the display-list buffers' word is moved away in the demo fight, so the next
// head the game stores lies outside them. A FIFO with the image's name is left alone and
// said, and the fight runs on (a plain open of it held the game thread for good); with
// nothing there the image is the console's RAM, whole; one that replaces an image keeps its
// permissions.
TEST_F(WholeGameTest, APointerCheckThatTripsWritesItsImageAndWaitsOnNoFifo) {
    namespace fe = bmk::translated::frontend;
    namespace fr = bmk::translated::fight_ram;
    const fs::path image = data_ / "logs" / "ptrcheck-rdram.bin";
    env_ = {{"BMK_PTR_CHECK", "1"}};
    limit_ = std::chrono::minutes(10);
    char steps[640];
    std::snprintf(steps, sizeof steps,
                  "WAIT_RAM %08X 8 == 17 3000\n"
                  "WAIT_RAM %08X 32 == 1 6000\n"  // the attract cycle on to its demo fight
                  "WAIT_RAM %08X 8 == 3 3000\n"
                  "WAIT_RAM %08X 8 == 4 3000\n"
                  "WAIT_RAM %08X 32 == 10 600\n"
                  "WAIT 60\n"
                  "WRITE_RAM 8004A164 32 0x80700000\n"  // the buffers said to lie at the top of RAM
                  "WAIT_RAM %08X 32 & 0xFFFFFF00 3000\n"  // the fight's clock runs on to 256 frames
                  "EXIT 0\n",
                  e2e::kFeMusicByte, fe::kFeMode, fe::kAttractStep, fe::kAttractStep, fe::kFeMode, fr::kClockTicks);

    fs::create_directories(image.parent_path());
    ASSERT_EQ(::mkfifo(image.c_str(), 0644), 0);
    const e2e::RunResult held = run(steps, 20000, 8, true);
    ASSERT_EQ(held.status, 0) << e2e::outline(held) << held.output;
    EXPECT_THAT(held.output, HasSubstr("[bmk] display list check t="));
    EXPECT_THAT(held.output, HasSubstr("[bmk]   RDRAM not saved to " + image.string() + ": it is a FIFO\n"));
    EXPECT_EQ(fs::symlink_status(image).type(), fs::file_type::fifo);

    fs::remove(image);
    const e2e::RunResult r = run(steps, 20000, 8, true);
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[bmk]   RDRAM saved to " + image.string() + "\n"));
    const std::string saved = e2e::read_file(image);
    ASSERT_EQ(saved.size(), 8388608u);
    // RAM as the host holds it, each word in host order: the buffers' word the step wrote.
    uint32_t word = 0;
    std::memcpy(&word, saved.data() + 0x4A164, 4);
    EXPECT_EQ(word, 0x80700000u);

    // An image the user made private stays private when the next one replaces it (it was
    // made readable by everyone).
    ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
    const e2e::RunResult kept = run(steps, 20000, 8, true);
    ASSERT_EQ(kept.status, 0) << e2e::outline(kept) << kept.output;
    EXPECT_THAT(kept.output, HasSubstr("[bmk]   RDRAM saved to " + image.string() + "\n"));
    struct stat st {};
    ASSERT_EQ(::stat(image.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(e2e::read_file(image).size(), 8388608u);
}

// A state saved at the title, loaded by a fresh process, is saved again at once, while its
// threads wait where the state left them, and that second state loads and saves in turn.
// The save thread, which waits at the title for a command that never comes, keeps the chain
// it came back with: its one call, the receive from its queue. (A thread brought back by a
// load counted its chain without that innermost call until it ran again: the save thread,
// whose chain is that call alone, refused every later save with "thread 73's call chain
// can't be saved", and the other threads' chains were saved a call short.)
TEST_F(WholeGameTest, AStateLoadedAtTheTitleSavesAgainAndThatStateLoads) {
    namespace fe = bmk::translated::frontend;
    auto bytes_of = [](const fs::path& path) {
        const std::string s = e2e::read_file(path);
        return std::vector<uint8_t>(s.begin(), s.end());
    };
    auto save_thread = [](const std::vector<FileThread>& threads) {
        const auto it = std::find_if(threads.begin(), threads.end(),
                                     [](const FileThread& t) { return t.record == fe::kSaveThreadRecord; });
        return it == threads.end() ? FileThread{} : *it;
    };
    const fs::path title = dir_ / "title.bmkstate";
    ASSERT_NO_FATAL_FAILURE(save_title_state(title));
    const std::vector<FileThread> at_title = file_threads(bytes_of(title));
    const FileThread waiting = save_thread(at_title);
    ASSERT_EQ(waiting.started, 1u) << "no started save thread in the title's state";
    ASSERT_EQ(waiting.chain.size(), 1u);

    const fs::path again = dir_ / "again.bmkstate";
    const e2e::RunResult second = run("SAVE_STATE " + again.string() + "\nEXIT 0\n", 20000, 1, false, title);
    ASSERT_EQ(second.status, 0) << e2e::outline(second) << second.output;
    EXPECT_THAT(second.output, Not(HasSubstr("step FAIL")));
    EXPECT_THAT(second.output, Not(HasSubstr("call chain can't be saved")));
    EXPECT_THAT(second.output, HasSubstr("[bmk] save state: saved " + again.string() + " (" +
                                         std::to_string(at_title.size()) + " threads, "));
    const std::string saved = e2e::read_file(again);
    EXPECT_TRUE(whole_state(saved, saved.size()));
    const std::vector<FileThread> reloaded = file_threads(bytes_of(again));
    ASSERT_EQ(reloaded.size(), at_title.size());
    for (std::size_t i = 0; i < at_title.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reloaded[i].record, at_title[i].record);
        EXPECT_EQ(reloaded[i].started, at_title[i].started);
        if (reloaded[i].started == 1) {
            EXPECT_FALSE(reloaded[i].chain.empty());
        }
    }
    EXPECT_EQ(save_thread(reloaded).chain, waiting.chain);

    const fs::path third = dir_ / "third.bmkstate";
    const e2e::RunResult last = run("WAIT 30\nSAVE_STATE " + third.string() + "\nEXIT 0\n", 20000, 1, false, again);
    ASSERT_EQ(last.status, 0) << e2e::outline(last) << last.output;
    EXPECT_THAT(last.output, HasSubstr("[bmk] save state: loaded " + again.string() + " ("));
    EXPECT_THAT(last.output, HasSubstr("[bmk] save state: saved " + third.string() + " ("));
    expect_clean(last);
    EXPECT_EQ(save_thread(file_threads(bytes_of(third))).chain, waiting.chain);
}

// From the title to the chosen match, one controller against the computer, through the
// ports: after a power-on START on the title counts only as activity, so the title runs its
// 1001 idle frames until its idle test moves the attract cycle on to the game-type list;
// START there takes game type 0 and opens the selection with side 2 under the computer's
// control (one controller connected). Player 1 steps one character right and confirms; the
// computer's side picks and confirms on its own, and the selection completes. The run ends
// there, before the front end hands the match over to the fight.
// The game runs at twice real time with the renderer drawing nothing (no capture is due):
// the software device takes seconds over each new front-end frame, and the front end's
// waits for its pending frames would hold the title for minutes.
TEST_F(WholeGameTest, TheTitleLeadsThroughStartToTheChosenMatch) {
    namespace fe = bmk::translated::frontend;
    namespace sel = bmk::translated::frontend::selection;
    char steps[1024];
    std::snprintf(steps, sizeof steps,
                  "WAIT_RAM %08X 8 == 17 3000\n"       // the title's tune
                  "WAIT_RAM %08X 8 != 0 2400\n"        // the idle test moved the attract cycle on
                  "HOLD START\n"                       // each button held until the game has seen
                  "WAIT_RAM %08X 32 == 5 600\n"        // it (presses of a few retraces were missed
                  "RELEASE\n"                          // when a busy machine kept the game thread
                  "DUMP_RAM selection\n"               // from reading the controller meanwhile):
                  "WAIT_RAM %08X 8 == 40 1200\n"       // the selection, once it takes input
                  "HOLD DR\n"
                  "WAIT_RAM %08X 32 == 1 1200\n"       // one step right
                  "RELEASE\n"
                  "WAIT_RAM %08X 8 == 1 1200\n"
                  "HOLD A\n"
                  "WAIT_RAM %08X 8 & 1 1200\n"         // confirmed
                  "RELEASE\n"
                  "WAIT_RAM %08X 32 & 0x80 1200\n"     // complete
                  "DUMP_RAM chosen\n"
                  "EXIT 0\n",
                  e2e::kFeMusicByte, fe::kAttractStep, fe::kFeMode, sel::kInputDelay, sel::kTargetItem, sel::kCursorItem,
                  sel::kLockMask, fe::kFeStateFlags);
    const e2e::RunResult r = run(steps, 20000, 2, true);
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    expect_clean(r);
    EXPECT_THAT(r.output, Not(HasSubstr("loaded seg2")));

    const std::vector<uint8_t> selection = dump("selection");
    ASSERT_EQ(selection.size(), 0x800000u);
    EXPECT_EQ(byte_at(selection, fe::kControlMode), 2u);  // side 2 the computer's
    EXPECT_EQ(word_at(selection, sel::kTargetItem), 0u);
    EXPECT_EQ(byte_at(selection, sel::kLockMask), 0u);

    const std::vector<uint8_t> chosen = dump("chosen");
    ASSERT_EQ(chosen.size(), 0x800000u);
    EXPECT_EQ(word_at(chosen, fe::kFeMode), 5u);
    EXPECT_EQ(byte_at(chosen, sel::kLockMask), 3u);  // both sides confirmed
    EXPECT_EQ(byte_at(chosen, sel::kCursorItem), 1u);  // player 1's: one step right
    EXPECT_EQ(byte_at(chosen, sel::kFirstConfirmer), 0u);
    EXPECT_EQ(byte_at(chosen, fe::kControlMode), 2u);
}

// Nobody at the controller: the title's idle cycle and the game-type list's move the attract
// cycle on to the presentation of one fighter (front-end mode 1), whose film shows the
// fighter's picture, name and first page; then the row of three fighters, loaded from the
// cartridge's sprite records, until it has been shown long enough; then the demo fight of two
// computer players, handed over to the fight (mode 10), which runs. At eight times real time
// with the renderer drawing nothing.
TEST_F(WholeGameTest, NobodyAtTheControllerTheAttractCycleRunsOnToTheDemoFight) {
    namespace fe = bmk::translated::frontend;
    char steps[512];
    std::snprintf(steps, sizeof steps,
                  "WAIT_RAM %08X 8 == 17 3000\n"
                  "WAIT_RAM %08X 32 == 1 6000\n"  // the presentation
                  "WAIT_RAM %08X 8 == 3 3000\n"   // the row of fighters
                  "WAIT_RAM %08X 8 == 4 3000\n"   // the demo fight
                  "WAIT_RAM %08X 32 == 10 600\n"
                  "WAIT 600\n"
                  "EXIT 0\n",
                  e2e::kFeMusicByte, fe::kFeMode, fe::kAttractStep, fe::kAttractStep, fe::kFeMode);
    const e2e::RunResult r = run(steps, 20000, 8, true);
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    expect_clean(r);
    EXPECT_THAT(r.output, HasSubstr("[bmk] loaded seg2 at 801AD900"));
}

// The title a minute long on the renderer, under the Vulkan validation layer where it is
// installed: no error, no crash, while the title changes its textures and pictures from
// frame to frame. C up held the whole minute counts as activity on every frame (the title
// does nothing else with it), so its idle test never moves the attract cycle on and the title
// stays on screen for the whole minute; short presses were missed by a game thread that a
// busy machine kept from reading the controller while they lasted.
TEST_F(WholeGameTest, TheTitleRunsAMinuteOnTheRenderer) {
    namespace fe = bmk::translated::frontend;
    if (fs::exists("/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json")) {
        layers_ = "VK_LAYER_KHRONOS_validation";
    }
    char line[96];
    std::snprintf(line, sizeof line, "WAIT_RAM %08X 8 == 17 3000\n", e2e::kFeMusicByte);
    std::string steps = line;
    steps += "HOLD CU\n";
    for (int i = 0; i < 6; i++) steps += "WAIT 600\n";
    std::snprintf(line, sizeof line, "WAIT_RAM %08X 8 == 0 1\nRELEASE\nEXIT 0\n", fe::kAttractStep);  // still the title
    steps += line;
    const e2e::RunResult r = run(steps, 20000);
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    expect_clean(r);
    EXPECT_THAT(r.output, Not(HasSubstr("Validation Error")));
}

// A state whose game thread comes back with its stack pointer at the end of the console's
// RAM (0x80800000), its digest made anew to match: the thread's resumed frames read their
// saved words past RAM, so a return leads to no translated routine and the game's fatal
// error ends the run while the renderer, the graphics driver's threads and the main thread
// still run. Each run ends the same way: the error's line, the log file holding it, status
// 1, no crash. A handful run at once here; scripts/stress.sh repeats the test by hand.
std::vector<uint8_t> with_thread_stack_at_ram_end(std::vector<uint8_t> file) {
    bool changed = false;
    for (const FileThread& t : file_threads(file)) {
        if (t.started == 1) {
            const uint64_t sp = 0xFFFFFFFF80800000ull;  // r29, sign-extended
            for (int b = 0; b < 8; ++b) file.at(t.context + 29 * 8 + b) = static_cast<uint8_t>(sp >> (8 * b));
            changed = true;
            break;
        }
    }
    EXPECT_TRUE(changed) << "no started thread in the state";
    const uint64_t digest = XXH3_64bits(file.data(), file.size() - 8);
    for (int b = 0; b < 8; ++b) file[file.size() - 8 + b] = static_cast<uint8_t>(digest >> (8 * b));
    return file;
}

TEST_F(WholeGameTest, AFatalErrorOfTheGameEndsEveryRunWithItsLineAndStatusOne) {
    const fs::path saved = dir_ / "title.bmkstate";
    ASSERT_NO_FATAL_FAILURE(save_title_state(saved));
    std::ifstream in(saved, std::ios::binary);
    const std::vector<uint8_t> state((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(state.size(), 0x800000u);
    const fs::path broken = dir_ / "broken.bmkstate";
    const std::vector<uint8_t> bytes = with_thread_stack_at_ram_end(state);
    std::ofstream(broken, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    constexpr int kRuns = 4;
    std::vector<fs::path> data;
    const std::vector<e2e::RunResult> results = runs_at_once(
        kRuns, "WAIT 1200\nEXIT 0\n", {"--hidden", "--frames", "1200", "--load-state", broken.string()}, data);
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        const e2e::RunResult& r = results[i];
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, HasSubstr("[bmk] save state: loaded "));
        EXPECT_THAT(r.output, testing::ContainsRegex("Failed to find function at 0x[0-9A-F]{8}\n"));
        // A sanitizer's report ends the run with status 1 as well.
        EXPECT_THAT(r.output, Not(HasSubstr("Sanitizer")));
        const std::string log = e2e::read_file(data[i] / "logs" / "bmk.log");
        EXPECT_THAT(log, testing::ContainsRegex("Failed to find function at 0x[0-9A-F]{8}\n"));
    }
}

// A screenshot due in the game's first frames, before the device has shown its first picture
// (its pipelines take a while), on every road a screenshot takes: scheduled or asked for by
// a step, at the normal speed (where the game is not held for a scheduled one) and in
// lockstep, in a hidden window and a shown one. The game goes on until a picture is shown,
// and the picture is taken then; a later one is taken at its time. Held, the game handed
// over nothing more and the step's capture failed with no reason said; at the normal speed
// the scheduled one was taken at its time, before any picture, and failed ("no picture has
// been shown yet"). All the roads at once.
TEST_F(WholeGameTest, AScreenshotBeforeTheFirstPictureIsTakenOnceOneIsShown) {
    struct Row {
        bool scheduled;
        int speed;
        bool hidden;
    };
    std::vector<Row> rows;
    for (bool scheduled : {true, false}) {
        for (int speed : {1, 2}) {
            for (bool hidden : {true, false}) rows.push_back({scheduled, speed, hidden});
        }
    }
    std::vector<RunSpec> specs;
    for (const Row& row : rows) {
        RunSpec spec;
        spec.args = {"--frames", "1200", "--speed", std::to_string(row.speed)};
        if (row.hidden) spec.args.push_back("--hidden");
        if (row.scheduled) {
            spec.steps = "WAIT 240\nEXIT 0\n";
            spec.env = {{"BMK_CAPTURE", "0.05:early,3:later"}};
        } else {
            spec.steps = "WAIT 2\nSCREENSHOT early\nWAIT 178\nSCREENSHOT later\nEXIT 0\n";
        }
        specs.push_back(spec);
    }
    std::vector<fs::path> data;
    const std::vector<e2e::RunResult> results = runs_at_once(specs, data);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(std::string(row.scheduled ? "scheduled" : "step") + " at speed " + std::to_string(row.speed) +
                     (row.hidden ? ", hidden" : ", shown"));
        const e2e::RunResult& r = results[i];
        EXPECT_EQ(r.status, 0) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, testing::ContainsRegex("\\[bmk\\] capture: early at [0-9.]+s \\(game frame [0-9]+\\)\n"));
        EXPECT_THAT(r.output, testing::ContainsRegex("\\[bmk\\] capture: later at [0-9.]+s \\(game frame [0-9]+\\)\n"));
        EXPECT_THAT(r.output, Not(HasSubstr("FAILED")));
        EXPECT_THAT(r.output, Not(HasSubstr("can't take")));
        for (const char* label : {"early.bmp", "later.bmp"}) {
            const e2e::Picture shot = e2e::read_bmp(data[i] / label);
            EXPECT_FALSE(shot.empty()) << label;
        }
    }
}

// A state whose first started thread's call chain repeats itself to 256 frames, its digest
// made anew: the thread reaches its blocking call before the end of its chain, so the
// restore cannot go on, and the run ends with a line that says so, never saying the load
// was made. (The load took the thread's block for the end of its chain and logged "loaded"
// after the line that the game can't continue.) Where the thread goes on from its early
// block depends on which restored thread runs first: its resume fails (status 3), or it
// hands the turn to a restored thread that is not running yet, the OS layer's fatal error
// (status 1).
TEST_F(WholeGameTest, AStateWhoseChainRepeatsPastItsBlockingCallIsNeverSaidToBeLoaded) {
    const fs::path saved = dir_ / "title.bmkstate";
    ASSERT_NO_FATAL_FAILURE(save_title_state(saved));
    std::ifstream in(saved, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    bool changed = false;
    for (const FileThread& t : file_threads(file)) {
        if (t.started != 1 || t.chain.empty() || t.chain.size() >= 256) continue;
        const std::size_t length_at = t.context + 544;
        const auto first = file.begin() + static_cast<std::ptrdiff_t>(length_at + 4);
        const std::vector<uint8_t> chain(first, first + static_cast<std::ptrdiff_t>(8 * t.chain.size()));
        std::vector<uint8_t> repeated;
        while (repeated.size() < 256 * 8) repeated.insert(repeated.end(), chain.begin(), chain.end());
        repeated.resize(256 * 8);
        file.erase(first, first + static_cast<std::ptrdiff_t>(chain.size()));
        file.insert(file.begin() + static_cast<std::ptrdiff_t>(length_at + 4), repeated.begin(), repeated.end());
        for (int b = 0; b < 4; ++b) file[length_at + b] = static_cast<uint8_t>(256u >> (8 * b));
        changed = true;
        break;
    }
    ASSERT_TRUE(changed) << "no started thread with a chain to repeat";
    const uint64_t digest = XXH3_64bits(file.data(), file.size() - 8);
    for (int b = 0; b < 8; ++b) file[file.size() - 8 + b] = static_cast<uint8_t>(digest >> (8 * b));
    const fs::path repeated = dir_ / "repeated.bmkstate";
    std::ofstream(repeated, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

    const e2e::RunResult r = run("WAIT 600\nEXIT 0\n", 1200, 1, false, repeated);
    if (r.status == 3) {
        // Where the replay stops depends on where the title's state found the thread.
        EXPECT_THAT(r.output, testing::ContainsRegex("\\[bmk\\] save state: resuming a thread failed in [0-9A-F]{8} "
                                                     "[^\n]*frame [0-9]+ of 256[^\n]*; the game can't continue\n"));
    } else {
        EXPECT_EQ(r.status, 1) << e2e::outline(r) << r.output;
        EXPECT_THAT(r.output, testing::ContainsRegex("\n\\[bmk\\] The thread record at 0x[0-9A-F]{8} in a thread list has "
                                                     "no running thread\n"));
    }
    EXPECT_THAT(r.output, Not(HasSubstr("[bmk] save state: loaded ")));
}

// The status lines' audio peaks (the loudest sample the game's audio gave in each two
// seconds) from `from` to `to` in the output.
std::vector<uint64_t> audio_peaks(const std::string& output, std::size_t from, std::size_t to) {
    std::vector<uint64_t> peaks;
    const std::string key = "[bmk]   audio: ";
    for (std::size_t at = output.find(key, from); at != std::string::npos && at < to; at = output.find(key, at + 1)) {
        const std::size_t peak = output.find(" peak=", at);
        if (peak != std::string::npos) peaks.push_back(std::strtoull(output.c_str() + peak + 6, nullptr, 10));
    }
    return peaks;
}

// Steps that wait until the parity at `address` (`bits` wide) has flipped twice or three times
// (to 1, to 0, to 1): two frames more handed over, whatever it stood at.
std::string parity_flips(uint32_t address, int bits) {
    char steps[160];
    std::snprintf(steps, sizeof steps, "WAIT_RAM %08X %d == 1 6000\nWAIT_RAM %08X %d == 0 6000\nWAIT_RAM %08X %d == 1 6000\n",
                  address, bits, address, bits, address, bits);
    return steps;
}

// Steps that wait until two frames more have been handed over to the device (the frame
// parity byte flips at each hand-over): a screenshot then shows a frame built after what the
// steps before waited for. The front end's logic runs on every retrace while it hands over a
// frame only when fewer than two are pending, so on a busy device a value in RAM can run
// seconds ahead of the frames drawn.
std::string two_frames_on() { return parity_flips(bmk::translated::frontend::kFrameParityByte, 8); }

// Steps that wait until a front-end screen is on: two frames of the front end's own handed
// over (its frame state's parity flips only with them, where the boot's parity byte flips with
// the fight's too: a front end coming back from a demo fight sets its mode before the fight's
// last frames are out), its blank countdown out (a screen keeps the picture blank for its
// first three frames handed over, which its logic, running on every retrace, can outlast on a
// busy device), then two of its frames more.
std::string front_end_screen_on() {
    namespace fe = bmk::translated::frontend;
    const std::string flips = parity_flips(fe::kFeFrameState + fe::kStateParity, 32);
    char countdown[64];
    std::snprintf(countdown, sizeof countdown, "WAIT_RAM %08X 8 == 0 6000\n", fe::kFeBlankCountdown);
    return flips + countdown + flips;
}

// A step that waits until the title's flash has been built. The title's element, in the first
// frame it builds at an age of 36 retraces or more, turns the flame off and the clear colour
// white: the next frame is cleared white with nothing drawn over it (the title's picture comes
// in from age 40), and while that frame is built the element sets the colour back to near
// black (1) and the flame on again. A screenshot of the white frame is one colour. The fire's
// height is no cue for the flash: the fire rises a step with each frame built and the flash
// comes at a count of retraces, so a device that keeps up with the game has the fire up
// before the flash, and a screenshot after the fire's cue fell on the white frame. The
// game-type list after a demo fight shows the title's element anew from the row's clear
// colour 0, and flashes again.
std::string title_flash_over() {
    char steps[64];
    std::snprintf(steps, sizeof steps, "WAIT_RAM %08X 32 == 1 6000\n", bmk::translated::frontend::kFeFillRed);
    return steps;
}

// Steps that wait until the fire of the title or the game-type list is on the screen: the
// title's flash over, the fire risen past the middle (four heat bytes of its row `row`, 0x80
// cold, any of them warm), two frames more handed over (the white one among them: the
// picture on the screen can be some frames behind the last one handed over) and the screen on.
std::string fire_shown(uint32_t row) {
    namespace fe = bmk::translated::frontend;
    char fire[64];
    std::snprintf(fire, sizeof fire, "WAIT_RAM %08X 32 & 0x7F7F7F7F 6000\n", fe::kFlameHeat + row * 64 + 32);
    return title_flash_over() + fire + parity_flips(fe::kFeFrameState + fe::kStateParity, 32) + front_end_screen_on();
}

// The whole game as a player meets it, at real speed on the renderer with sound: the title
// (its idle time cut short by the script, as a player would press START on the title's image
// rather than watch its fire for 1001 frames at the software device's pace), START, the
// chosen match (as above), and the front end hands the match over; the main loop
// loads the fight overlay and runs the real fight set-up (the arena's set-up from the scene
// table, the fighters placed by the arena's start record), and the fight runs with the
// computer's side played by the real script interpreter on the cartridge's script: walk
// towards the opponent, ask for the strike, wait, strike again. Some seconds apart the clock
// and the script have moved on, and the screenshots show it (each waits until the renderer
// has shown what the game handed over before the request). Player 1 stands still; each of
// the computer's strikes takes half a health bar, so the fourth knocks player 1 out on the
// second bar and ends the round some ten seconds into the fight; the front end comes back
// with the fight's result, shows the result screen (side 2, the computer's, won: its records
// flag) until it times out, and returns to the title, which
// asks for its tune again. Screenshots of the title, the selection, the fight (twice) and the
// result each show a picture of their own; the audio output sounds during the fight; the
// Vulkan validation layer, where it is installed, reports nothing. A state saved in the middle
// of the fight through the program's own request, loaded by a fresh process, reaches the same
// result hand-over and the same result screen; a file of that state and one saved there,
// joined in the middle, is refused.
TEST_F(WholeGameTest, TheChosenMatchIsFoughtToAKnockOutAndTheResultLeadsBackToTheTitle) {
    namespace fe = bmk::translated::frontend;
    namespace sel = bmk::translated::frontend::selection;
    constexpr uint32_t kFighters = 0x801D34C0u, kFightClock = 0x801D5DE0u;
    constexpr uint32_t kRoundEndSlot = 0x801D8806u;  // 8 + the side that went down
    constexpr uint32_t kCpuRecord = 0x801D9548u + 32;  // side 2's script record
    constexpr uint32_t kEntryRecord = 0x8004A2D8u;     // word 0: the winner side the fight hands back
    constexpr uint32_t kResultFlags = 0x80295689u, kWinnerSide = 0x80295690u, kFightExitCode = 0x8004A2F9u;
    const std::string state = (dir_ / "mid-fight.bmkstate").string();
    if (e2e::validation_layer_installed()) layers_ = "VK_LAYER_KHRONOS_validation";
    check_kept_registers_ = true;
    // The result screen on the window. The front end keeps the screen blank from the screen's
    // start until it has ended three frames, and its countdown runs on every retrace while a
    // busy device draws its first frames (for seconds; the game draws only while fewer than
    // two are pending): the countdown's digit can stand at 4 before anything of the screen was
    // shown. So the script then waits until the screen is on by its own frames (a wait of two
    // seconds for the frame that turns it on was too short for a busy machine).
    const std::string result_shown = front_end_screen_on();
    // The title: its fire shown, after its flash (a fixed wait of 600 retraces stood for that).
    const std::string title_shown = fire_shown(24);
    // Timeouts are generous: with the renderer drawing, the game's frames come at the pace
    // of the software device, a few a second on a busy machine.
    char steps[4096];
    std::snprintf(steps, sizeof steps,
                  "WAIT_RAM %08X 8 == 17 3000\n"
                  "%s"                                        // the fire shown: the first frames wait
                                                              // for the device's pipelines, and the
                                                              // title's first three are blank
                  "SCREENSHOT title\n"
                  "WRITE_RAM %08X 32 0x80000000\n"           // the title's idle time up at once
                  "WAIT_RAM %08X 8 != 0 6000\n"
                  "HOLD START\n"                              // held until the game has seen it
                  "WAIT_RAM %08X 32 == 5 6000\n"
                  "RELEASE\n"
                  "WAIT_RAM %08X 8 == 40 6000\n"              // the selection takes input
                  "HOLD DR\n"
                  "WAIT_RAM %08X 32 == 1 6000\n"
                  "RELEASE\n"
                  "WAIT_RAM %08X 32 & 0xFFFFFFC0 6000\n"      // the panels' clock at 64: their fire
                  "SCREENSHOT selection\n"                    // risen, the pictures shown
                  "HOLD A\n"
                  "WAIT_RAM %08X 8 & 1 6000\n"
                  "RELEASE\n"
                  "WAIT_RAM %08X 32 == 10 9000\n"             // the front end hands the match over
                  "WAIT_RAM %08X 32 == 0x%08X 6000\n"         // the computer walks: its first command
                  "DUMP_RAM walk\n"
                  "WAIT_RAM %08X 32 != 2 6000\n"              // a fight frame drawn: until then the screen
                                                              // shows the cleared frame buffer
                  "WAIT_RAM %08X 8 == 1 6000\n"               // the clock at 91 (its digits step one by one,
                  "DUMP_RAM fight\n"                          // where a busy device can make the fight
                  "SCREENSHOT fight\n"                        // catch up frames between retraces; the
                  "WAIT_RAM %08X 8 == 8 6000\n"               // device's first fight frames take seconds)
                                                              // and at 88, before the knock-out at 82
                  "DUMP_RAM later\n"
                  "SAVE_STATE %s\n"
                  "WAIT_RAM %08X 32 != 2 6000\n"              // a frame drawn since on the screen: a busy
                  "SCREENSHOT later\n"                        // device can draw none in three seconds
                  "WAIT_RAM %08X 8 == 8 6000\n"               // player 1's side went down: the round ends
                  "DUMP_RAM knockout\n"
                  "WAIT_RAM %08X 32 != 0 9000\n"              // the front end is back with the winner
                  "WAIT_RAM %08X 32 == 3 6000\n"              // the result screen
                  "DUMP_RAM result\n"
                  "WAIT_RAM %08X 8 == 4 6000\n"               // the countdown at 4: the first front-end
                                                              // frames after the fight wait for the
                                                              // device's pipelines
                  "%s"
                  "SCREENSHOT result\n"
                  "WAIT_RAM %08X 32 == 0 12000\n"             // the title
                  "WAIT_RAM %08X 8 == 17 6000\n"
                  "DUMP_RAM title\n"
                  "EXIT 0\n",
                  e2e::kFeMusicByte, title_shown.c_str(), fe::kFeLastInputFrame, fe::kAttractStep, fe::kFeMode, sel::kInputDelay,
                  sel::kTargetItem, sel::kPanelClock, sel::kLockMask, fe::kFeMode, kCpuRecord, e2e::kCpuScript + 4,
                  fe::kPendingTaskCount, kFightClock + 1, kFightClock + 1, state.c_str(), fe::kPendingTaskCount,
                  kRoundEndSlot, kEntryRecord, fe::kFeMode, fe::kContinueDigit, result_shown.c_str(), fe::kFeMode,
                  e2e::kFeMusicByte);
    const e2e::RunResult r = run(steps, 200000);
    const e2e::TimelineOnFailure timeline{r};
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    expect_clean(r);
    EXPECT_THAT(r.output, Not(HasSubstr("Validation Error")));
    if (kPicturesJudged) {
        EXPECT_THAT(r.output, Not(HasSubstr("FAILED")));
    }
    const std::size_t fight_loaded = r.output.find("[bmk] loaded seg2 at 801AD900");
    ASSERT_NE(fight_loaded, std::string::npos);
    const std::size_t fight_left = r.output.find("[bmk] loaded seg1 at 801ACB20", fight_loaded);
    EXPECT_NE(fight_left, std::string::npos);

    const std::vector<uint8_t> walk = dump("walk");
    const std::vector<uint8_t> fight = dump("fight");
    const std::vector<uint8_t> later = dump("later");
    ASSERT_EQ(walk.size(), 0x800000u);
    ASSERT_EQ(fight.size(), 0x800000u);
    ASSERT_EQ(later.size(), 0x800000u);
    // Each side's fighter is its chosen character's: handler number character + 1.
    EXPECT_EQ(byte_at(walk, fe::kMatchSetup), 1u);  // player 1's choice
    for (uint32_t side = 0; side < 2; ++side) {
        EXPECT_EQ(byte_at(walk, kFighters + 256 * side), byte_at(walk, fe::kMatchSetup + side) + 1) << side;
    }
    // The computer's script: its timed walk under way, a direction held and no button.
    EXPECT_EQ(byte_at(walk, kCpuRecord + 4), 1u);
    const uint32_t direction = word_at(walk, kCpuRecord + 8);
    EXPECT_TRUE(direction == 0x100u || direction == 0x200u) << std::hex << direction;
    // The two looks three clock seconds apart. (Where the computer's script stands then
    // depends on how many of the fight's frames a busy machine caught up between retraces;
    // the knock-out below is its strikes' doing.)
    EXPECT_EQ(byte_at(fight, kFightClock + 1), 1u);
    EXPECT_EQ(byte_at(later, kFightClock + 1), 8u);
    // The computer's strikes knocked player 1 out, with the clock far from its end.
    const std::vector<uint8_t> knockout = dump("knockout");
    ASSERT_EQ(knockout.size(), 0x800000u);
    EXPECT_GE(byte_at(knockout, kFightClock + 2), 8u);

    // The result: side 2 (the computer's) won, which the result screen takes as a win under
    // the computer's control (records flag 8 << (2 - 2)); the fight ended normally.
    const std::vector<uint8_t> result = dump("result");
    ASSERT_EQ(result.size(), 0x800000u);
    EXPECT_EQ(word_at(result, kEntryRecord), 2u);
    EXPECT_EQ(byte_at(result, kWinnerSide), 2u);
    EXPECT_EQ(byte_at(result, kResultFlags), 8u);
    EXPECT_EQ(byte_at(result, kFightExitCode), 0u);
    // Back at the title, its attract cycle from the start.
    const std::vector<uint8_t> title = dump("title");
    ASSERT_EQ(title.size(), 0x800000u);
    EXPECT_EQ(byte_at(title, fe::kAttractStep), 0u);

    if (kPicturesJudged) {
        expect_screens_of_their_own();
        expect_backdrop_left_edge("fight");
        expect_backdrop_left_edge("later");
    }
    // The sound: the game's audio sounded in the fight.
    const std::vector<uint64_t> peaks = audio_peaks(r.output, fight_loaded, fight_left);
    EXPECT_THAT(peaks, testing::Contains(testing::Gt(0u)));

    // The state, loaded by a fresh process, plays on to the same result and result screen,
    // where that process saves another.
    EXPECT_THAT(r.output, HasSubstr("[bmk] save state: saved "));
    const std::string after_state = (dir_ / "result.bmkstate").string();
    if (kPicturesJudged) fs::rename(captures_ / "result.bmp", dir_ / "uninterrupted-result.bmp");
    std::snprintf(steps, sizeof steps,
                  "WAIT_RAM %08X 32 != 0 9000\n"
                  "WAIT_RAM %08X 32 == 3 6000\n"
                  "DUMP_RAM loaded_result\n"
                  "WAIT_RAM %08X 8 == 4 6000\n"
                  "%s"
                  "SCREENSHOT result\n"
                  "WAIT 2\n"
                  "SAVE_STATE %s\n"
                  "EXIT 0\n",
                  kEntryRecord, fe::kFeMode, fe::kContinueDigit, result_shown.c_str(), after_state.c_str());
    const e2e::RunResult loaded = run(steps, 200000, 1, false, state);
    ASSERT_EQ(loaded.status, 0) << e2e::outline(loaded) << loaded.output;
    expect_clean(loaded);
    EXPECT_THAT(loaded.output, HasSubstr("[bmk] save state: loaded "));
    EXPECT_THAT(loaded.output, Not(HasSubstr("Validation Error")));
    const std::vector<uint8_t> again = dump("loaded_result");
    ASSERT_EQ(again.size(), 0x800000u);
    for (uint32_t word = 0; word < 7; ++word) {
        EXPECT_EQ(word_at(again, kEntryRecord + 4 * word), word_at(result, kEntryRecord + 4 * word)) << word;
    }
    EXPECT_EQ(byte_at(again, kWinnerSide), byte_at(result, kWinnerSide));
    EXPECT_EQ(byte_at(again, kResultFlags), byte_at(result, kResultFlags));

    // The two states joined in the middle of their RAM, as a write torn between the two
    // saves leaves the file: the program refuses it by its digest.
    auto contents = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
    };
    const std::vector<uint8_t> mid_fight = contents(state), at_result = contents(after_state);
    ASSERT_GT(mid_fight.size(), 0x400000u);
    ASSERT_GT(at_result.size(), 0x400000u);
    std::vector<uint8_t> torn(mid_fight.begin(), mid_fight.begin() + 0x400000);
    torn.insert(torn.end(), at_result.begin() + 0x400000, at_result.end());
    ASSERT_TRUE(torn != mid_fight && torn != at_result);
    const fs::path torn_path = dir_ / "torn.bmkstate";
    std::ofstream(torn_path, std::ios::binary).write(reinterpret_cast<const char*>(torn.data()), torn.size());
    const e2e::RunResult refused = run("EXIT 0\n", 5, 1, false, torn_path);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_THAT(refused.output, HasSubstr("Can't load " + torn_path.string() +
                                          ": corrupt save state: its digest doesn't match its contents\n"));

    if (!kPicturesJudged) return;
    const e2e::Picture loaded_result = e2e::read_bmp(captures_ / "result.bmp");
    ASSERT_FALSE(loaded_result.empty());
    // The same screen; only the continue digit's grey, which fades with the countdown, may
    // differ (the front end's count at the capture follows the device's pace).
    EXPECT_LT(e2e::changed_pixel_share(loaded_result, e2e::read_bmp(dir_ / "uninterrupted-result.bmp")), 0.02);
}

// The attract cycle's picks, as a step script sets them at the title: the front end's
// opponent order (ten fighters, each with its arena) from its counter 0 on. The cycle takes
// the k-th next opponent as order[(counter + k) mod 10]: the presentation shows order[0]
// (and counts on), the row order[9], order[1] and order[0], and the demo fight sets order[9]
// against order[0] in order[1]'s arena.
std::string attract_pick_steps(const std::array<uint32_t, 10>& order) {
    namespace fe = bmk::translated::frontend;
    std::string steps;
    char line[96];
    for (uint32_t k = 0; k < order.size(); ++k) {
        std::snprintf(line, sizeof line, "WRITE_RAM %08X 8 %u\n", fe::kOpponentOrder + k, order[k]);
        steps += line;
    }
    std::snprintf(line, sizeof line, "WRITE_RAM %08X 32 0\n", fe::kOpponentCounter);
    return steps + line;
}

constexpr uint32_t kFightClock = 0x801D5DE0u;                   // +1 the ones digit, +2 the tens
// A byte of the matrix that the presentation's picture takes in the front end's matrix pool: 0
// until the picture is first placed (as it slides in, from path time 90; its text page then
// stays 500 frames).
constexpr uint32_t kPresentationPictureMatrix = bmk::translated::frontend::kFeMatrixPool + 0x4C68u;

// Steps that hold the attract cycle's row on its screen: each is preceded by writing the row's
// element slot "not started", so its clock starts again at the next frame built. The row moves
// the cycle on 241 retraces after its element starts, which the frames a busy device hands
// over for the steps' cues can outlast (the cycle then goes on into the demo fight before the
// row's screenshot).
std::string row_held(const std::string& steps) {
    namespace fe = bmk::translated::frontend;
    constexpr uint32_t kRowStartFrame =
        fe::kUiElementTable + fe::kUiElementSlotSize * testkit::game_cartridge::kFighterRowSlot + fe::kSlotStartFrame;
    char hold[64];
    std::snprintf(hold, sizeof hold, "WRITE_RAM %08X 32 0xFFFFFFFF\n", kRowStartFrame);
    std::string held;
    std::size_t start = 0;
    while (start < steps.size()) {
        const std::size_t end = steps.find('\n', start);
        held += hold + steps.substr(start, end - start + 1);
        start = end + 1;
    }
    return held;
}

// Steps that hold C up until the fire of the title or the game-type list is shown (as above),
// then take the screenshot and release the button (until the list's logic has seen the
// release). The screens take a button held as activity and do nothing with C up: on a busy
// device the wait could outlast their 1001 frames of idle time, and the attract cycle would
// move on by itself before the script. `row` is the heat row waited for: the game-type list's
// fire, risen from cold after the demo fight, is waited for higher up (row 20), as on a busy
// machine its picture at row 24 could still be mostly black.
std::string fire_screenshot_steps(const char* label, uint32_t row = 24) {
    char rest[160];
    std::snprintf(rest, sizeof rest, "SCREENSHOT %s\nRELEASE\nWAIT_RAM %08X 32 == 0 6000\n", label,
                  bmk::translated::frontend::kFePadPrevious + 4);
    return "HOLD CU\n" + fire_shown(row) + rest;
}

// The title's steps up to its screenshot (the first frames wait for the device's pipelines),
// then its idle time up at once, as if nobody had touched the controller for 1001 frames.
std::string title_steps() {
    namespace fe = bmk::translated::frontend;
    char idle[64];
    std::snprintf(idle, sizeof idle, "WRITE_RAM %08X 32 0x80000000\n", fe::kFeLastInputFrame);
    return fire_screenshot_steps("title") + idle;
}

// Nobody at the controller, drawn at real speed with sound and the validation layer where it
// is installed: the title; its idle time up, the game-type list and the attract cycle's
// presentation of one fighter (mode 1) with its picture and name; the row of
// three fighters; the demo fight of two computer players handed over to the fight (mode 10),
// its clock at 91 and three seconds later, until its demonstration time (1200
// frames) ends it; the front end comes back to the game-type list (attract step 5), and the
// cycle goes round again to the next presentation. The picks keep to arena 0, whose data the
// cartridge brings in full: fighter 0 presented (before arena 0), fighters 9, 0, 0 in the row,
// fighters 9 and 0 in arena 0, fighter 0 presented next. Each screenshot is far from one colour
// (but the row: its three fighters small on the black it fills, the cartridge's front end
// giving the row's two backdrop models no shape) and the screens differ from one another; the
// fight moved between its two; the game's audio sounds in the demo fight.
TEST_F(WholeGameTest, NobodyAtTheControllerTheAttractCycleIsDrawnAndGoesRoundAgain) {
    namespace fe = bmk::translated::frontend;
    namespace ml = bmk::translated::mainloop;
    if (e2e::validation_layer_installed()) layers_ = "VK_LAYER_KHRONOS_validation";
    char line[160];
    std::snprintf(line, sizeof line, "WAIT_RAM %08X 8 == 17 3000\n", e2e::kFeMusicByte);
    std::string steps = line + attract_pick_steps({0, 0, 0, 1, 2, 3, 4, 5, 6, 9}) + title_steps();
    // The row's wait in two steps, each shorter than the row's 241 retraces, with the row
    // held before each.
    const std::string on = two_frames_on(), shown = front_end_screen_on(), row = row_held("WAIT 100\nWAIT 100\n" + shown);
    char rest[4096];
    std::snprintf(rest, sizeof rest,
                  "WAIT_RAM %08X 32 == 1 9000\n"       // the presentation, once its picture
                  "WAIT_RAM %08X 8 != 0 6000\n"        // is placed
                  "%s"
                  "SCREENSHOT presentation\n"
                  "WAIT_RAM %08X 8 == 3 6000\n"        // the row, once loaded: its element's flag
                  "WAIT_RAM %08X 32 & 0x100 6000\n"    // set (the presentation's last picture
                  "%s"                                 // stays until then), held on its screen
                  "SCREENSHOT row\n"
                  "WAIT_RAM %08X 32 == 10 6000\n"      // the demo fight handed over
                  "WAIT_RAM %08X 8 == 1 6000\n"        // its clock at 91 (the device's first
                  "%s"                                 // fight frames take seconds)
                  "SCREENSHOT fight\n"
                  "DUMP_RAM fight\n"
                  "WAIT 180\n"                        // and three seconds on
                  "%s"
                  "SCREENSHOT later\n"
                  "WAIT_RAM %08X 32 == 0 12000\n"      // the front end back,
                  "WAIT_RAM %08X 8 == 5 6000\n"        // the game-type list again, its fire
                  "%s"                                 // risen from cold
                  "WRITE_RAM %08X 32 0x80000000\n"     // its idle time up at once
                  "WAIT_RAM %08X 32 == 1 9000\n"      // and the next presentation
                  "WAIT 2\n"
                  "EXIT 0\n",
                  fe::kFeMode, kPresentationPictureMatrix, shown.c_str(), fe::kAttractStep, fe::kFeStateFlags,
                  row.c_str(), fe::kFeMode,
                  kFightClock + 1, on.c_str(), on.c_str(), fe::kFeMode, fe::kAttractStep,
                  fire_screenshot_steps("again", 20).c_str(), fe::kFeLastInputFrame, fe::kFeMode);
    steps += rest;
    const e2e::RunResult r = run(steps, 200000);
    const e2e::TimelineOnFailure timeline{r};
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    expect_clean(r);
    EXPECT_THAT(r.output, Not(HasSubstr("Validation Error")));
    const std::size_t fight_loaded = r.output.find("[bmk] loaded seg2 at 801AD900");
    ASSERT_NE(fight_loaded, std::string::npos);
    const std::size_t fight_left = r.output.find("[bmk] loaded seg1 at 801ACB20", fight_loaded);
    EXPECT_NE(fight_left, std::string::npos);

    // The demo fight: two computer players, fighters 9 and 0, in arena 0.
    const std::vector<uint8_t> fight = dump("fight");
    ASSERT_EQ(fight.size(), 0x800000u);
    EXPECT_EQ(byte_at(fight, ml::kControlMode), 3u);
    EXPECT_EQ(byte_at(fight, ml::kSceneNumber), 0u);
    EXPECT_EQ(byte_at(fight, fe::kMatchSetup), 9u);
    EXPECT_EQ(byte_at(fight, fe::kMatchSetup + 1), 0u);
    EXPECT_THAT(audio_peaks(r.output, fight_loaded, fight_left), testing::Contains(testing::Gt(0u)));

    if (!kPicturesJudged) return;
    const char* const labels[] = {"title", "presentation", "row", "fight", "later", "again"};
    std::map<std::string, e2e::Picture> shots;
    for (const char* label : labels) {
        shots[label] = e2e::read_bmp(captures_ / (std::string(label) + ".bmp"));
        ASSERT_FALSE(shots[label].empty()) << label;
        EXPECT_LT(e2e::most_common_colour_share(shots[label]), std::string(label) == "row" ? 0.999 : 0.9) << label;
    }
    // Each screen its own.
    const char* const screens[] = {"title", "presentation", "row", "fight", "again"};
    for (const char* a : screens) {
        for (const char* b : screens) {
            if (std::string(a) < b) {
                EXPECT_GT(e2e::changed_pixel_share(shots[a], shots[b]), 0.05) << a << " " << b;
            }
        }
    }
    EXPECT_GT(e2e::changed_pixel_share(shots["fight"], shots["later"]), 0.0);
}

// Whether the cartridge brings arena `scene` data of its own: the scene's asset (the block its
// fight start inflates, as the boot range's segment table gives it) holds more than zeros. An
// arena without it has its set-up install lists that nothing fills.
bool cartridge_has_arena_data(const std::vector<uint8_t>& rom, uint32_t scene) {
    namespace ml = bmk::translated::mainloop;
    constexpr uint32_t kBootRom = 0x1000, kBootRam = 0x400;
    const auto rom_word = [&rom](uint32_t at) {
        return at + 4 <= rom.size() ? uint32_t(rom[at]) << 24 | uint32_t(rom[at + 1]) << 16 | uint32_t(rom[at + 2]) << 8 |
                                          rom[at + 3]
                                    : 0u;
    };
    const uint32_t entry = (ml::kSegmentRomTable & 0x7FFFFFu) - kBootRam + kBootRom + 8 * (ml::kSegmentAssetBase + scene);
    const uint32_t start = rom_word(entry), end = rom_word(entry + 4);
    if (start >= end || end > rom.size()) return false;
    std::vector<uint8_t> asset(0x80000);
    uLongf length = asset.size();
    if (uncompress(asset.data(), &length, rom.data() + start, end - start) != Z_OK) return false;
    return std::any_of(asset.begin(), asset.begin() + static_cast<std::ptrdiff_t>(length), [](uint8_t b) { return b != 0; });
}

// The attract cycle's picks, one short drawn run each: pick p presents fighter p and sets
// fighter (p + 9) mod 10 against fighter p in arena (p + 1) mod 10 in the demo fight (the
// order rotated by p), so that the ten runs draw every fighter's presentation and every arena
// the cycle can choose, each fighter in two demo fights (a fighter's presentation shows its own
// arena behind it). Each run ends a few clock seconds into its demo fight: no damaged list, no
// crash, the fighters and arena the picks asked for, and pictures that are drawn. A
// pick whose arenas the cartridge brings no data waits for that data.
class AttractPickTest : public WholeGameTest, public testing::WithParamInterface<uint32_t> {};

// Under the sanitizers the undrawn scene runs of test_e2e_game_data run every pick's set-up
// and frames; the drawn picks, ten runs of some minutes each there, are the plain build's.
TEST_P(AttractPickTest, ThePickIsDrawn) {
    namespace fe = bmk::translated::frontend;
    namespace ml = bmk::translated::mainloop;
    if (!kPicturesJudged) GTEST_SKIP() << "the drawn picks are judged on the plain build";
    const uint32_t p = GetParam();
    const std::vector<uint8_t> rom = e2e::whole_game_cartridge();
    for (uint32_t arena : {p, (p + 1) % 10}) {
        if (!cartridge_has_arena_data(rom, arena)) GTEST_SKIP() << "the cartridge brings arena " << arena << " no data";
    }
    std::array<uint32_t, 10> order;
    for (uint32_t k = 0; k < order.size(); ++k) order[k] = (p + k) % 10;
    char line[96];
    std::snprintf(line, sizeof line, "WAIT_RAM %08X 8 == 17 3000\n", e2e::kFeMusicByte);
    // The title's idle time up at once (the fire's rise is not waited for: on a busy machine the
    // cycle could move on first and the run meet the next round's picks).
    std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), "WRITE_RAM %08X 32 0x80000000\n",
                  fe::kFeLastInputFrame);
    std::string steps = line + attract_pick_steps(order);
    char rest[1024];
    std::snprintf(rest, sizeof rest,
                  "WAIT_RAM %08X 32 == 1 9000\n"  // the presentation, its last picture as the
                  "WAIT_RAM %08X 8 == 3 6000\n"   // row loads
                  "SCREENSHOT presentation\n"
                  "WAIT_RAM %08X 32 == 10 6000\n"  // the demo fight
                  "WAIT_RAM %08X 8 == 2 6000\n"    // its clock at 92
                  "%s"
                  "SCREENSHOT fight\n"
                  "DUMP_RAM fight\n"
                  "WAIT 2\n"
                  "EXIT 0\n",
                  fe::kFeMode, fe::kAttractStep, fe::kFeMode, kFightClock + 1, two_frames_on().c_str());
    steps += rest;
    const e2e::RunResult r = run(steps, 200000);
    const e2e::TimelineOnFailure timeline{r};
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    expect_clean(r);
    const std::vector<uint8_t> fight = dump("fight");
    ASSERT_EQ(fight.size(), 0x800000u);
    EXPECT_EQ(byte_at(fight, ml::kSceneNumber), (p + 1) % 10);
    EXPECT_EQ(byte_at(fight, fe::kMatchSetup), (p + 9) % 10);
    EXPECT_EQ(byte_at(fight, fe::kMatchSetup + 1), p);
    // The presentation far from one colour; the fight at least its gauges and clock (about 1%
    // of the picture: the cartridge's arenas but arena 0 bring models that only end, and in
    // some the fighters stay out of sight).
    for (const char* label : {"presentation", "fight"}) {
        const e2e::Picture shot = e2e::read_bmp(captures_ / (std::string(label) + ".bmp"));
        ASSERT_FALSE(shot.empty()) << label;
        EXPECT_LT(e2e::most_common_colour_share(shot), std::string(label) == "fight" ? 0.995 : 0.9) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFighterAndArena, AttractPickTest, testing::Range(0u, 10u));

}  // namespace
