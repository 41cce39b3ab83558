#pragma once
// A run of a program under a private X server (Xvfb), as the end-to-end tests start it:
// its output (stdout and stderr) in a file of the test's folder, read back with its status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "rhi_testing/vulkan_env.h"

namespace e2e {

// ASAN_OPTIONS for a run with a library put in with LD_PRELOAD: an instrumented program
// otherwise wants its sanitizer's library first and ends at once.
inline std::string asan_options_for_preload() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
}

// The lines of a run's output that tell of a damaged display list met by the renderer (a
// walk that found no end, left RDRAM or nested too deep, a range cut at RDRAM's end) or of a
// crash. Such a run fails whatever else it shows: the picture of a list walked that way is
// not the game's, and a crash report means the program died.
inline std::vector<std::string> damage_lines(const std::string& output) {
    static const char* const kMarkers[] = {
        " ran past ",                            // a walk that reached its command budget
        "runs out of RDRAM; walk stopped",       // a walk past the end of RDRAM
        "run past their buffer; walk stopped",   // raw RDP commands past their buffer
        "jumps outside RDRAM",                   // a call or branch to no RDRAM
        "lies outside RDRAM; not walked",        // a list handed over outside RDRAM
        "reaches past the end of RDRAM",         // a load or image cut at RDRAM's end
        "display-list call nested deeper than",  // a call stack overflow
        "[bmk] ==== CRASH ====",                 // the crash handler's report
        "[bmk] crash report saved to ",
    };
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        for (const char* marker : kMarkers) {
            if (line.find(marker) != std::string::npos) {
                lines.push_back(line);
                break;
            }
        }
        start = end + 1;
    }
    return lines;
}

struct RunResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string output;  // stdout and stderr of the child
};

// A few lines that tell why a run ended, put ahead of its whole output in a failure message
// (a CI log keeps only the head and tail of a long message): the failed step and the step
// before it, the last status line and any crash lines.
inline std::string outline(const RunResult& r) {
    std::string last_step, failed, last_status, crash;
    std::size_t start = 0;
    while (start < r.output.size()) {
        std::size_t end = r.output.find('\n', start);
        if (end == std::string::npos) end = r.output.size();
        const std::string line = r.output.substr(start, end - start);
        if (line.rfind("[bmk] step FAIL", 0) == 0) {
            if (failed.empty()) failed = line + "\n";
        } else if (line.rfind("[bmk] step vi=", 0) == 0) {
            if (failed.empty()) last_step = line + "\n";
        } else if (line.rfind("[bmk] t=", 0) == 0) {
            last_status = line + "\n";
        } else if (line.find("CRASH") != std::string::npos || line.find("crash report") != std::string::npos) {
            crash += line + "\n";
        }
        start = end + 1;
    }
    return "status " + std::to_string(r.status) + "\n" + last_step + failed + last_status + crash + "---- whole output:\n";
}

// The course of a run that ended well but showed the wrong thing: every step with the retrace
// and time it ran at, the segment loads, the screenshots' own lines and every tenth status
// line, so a failed check on its pictures or dumps tells when each was taken.
inline std::string timeline(const RunResult& r) {
    std::string out = "---- timeline:\n";
    std::size_t start = 0, statuses = 0;
    while (start < r.output.size()) {
        std::size_t end = r.output.find('\n', start);
        if (end == std::string::npos) end = r.output.size();
        const std::string line = r.output.substr(start, end - start);
        const bool status = line.rfind("[bmk] t=", 0) == 0;
        if (line.rfind("[bmk] step", 0) == 0 || line.rfind("[bmk] loaded seg", 0) == 0 ||
            line.rfind("[bmk] capture:", 0) == 0 || (status && statuses++ % 10 == 0)) {
            out += line + "\n";
        }
        start = end + 1;
    }
    return out;
}

// Prints a run's timeline when the test has failed by the end of the scope it is made in.
struct TimelineOnFailure {
    const RunResult& run;
    ~TimelineOnFailure() {
        if (testing::Test::HasFailure()) std::fprintf(stderr, "%s", timeline(run).c_str());
    }
};


inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A screenshot as the program writes it (a 24-bit BMP, rows bottom-up), as RGB rows top
// row first; empty when the file is missing or not such a picture.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;

    bool empty() const { return rgb.empty(); }
    const uint8_t* at(uint32_t x, uint32_t y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

inline Picture read_bmp(const std::filesystem::path& p) {
    const std::string bmp = read_file(p);
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return {};
    const auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 | uint32_t(uint8_t(bmp[at + 2])) << 16 |
               uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    Picture picture;
    const uint32_t offset = u32(10);
    picture.width = u32(18);
    picture.height = u32(22);
    const size_t stride = (size_t(picture.width) * 3 + 3) & ~size_t(3);
    if (picture.width == 0 || picture.height == 0 || picture.width > 16384 || picture.height > 16384 ||
        uint8_t(bmp[28]) != 24 || offset + stride * picture.height > bmp.size()) {
        return {};
    }
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    for (uint32_t y = 0; y < picture.height; ++y) {
        const char* row = bmp.data() + offset + stride * (picture.height - 1 - y);
        for (uint32_t x = 0; x < picture.width; ++x) {
            uint8_t* out = picture.rgb.data() + (size_t(y) * picture.width + x) * 3;
            out[0] = uint8_t(row[3 * x + 2]);
            out[1] = uint8_t(row[3 * x + 1]);
            out[2] = uint8_t(row[3 * x]);
        }
    }
    return picture;
}

// Whether the picture's middle pixel is a full red (the synthetic game's fill).
inline bool middle_is_red(const Picture& p) {
    if (p.empty()) return false;
    const uint8_t* middle = p.at(p.width / 2, p.height / 2);
    return middle[0] > 240 && middle[1] < 16 && middle[2] < 16;
}

// The share of the picture's pixels that have its most common colour (1: one colour).
inline double most_common_colour_share(const Picture& p) {
    if (p.empty()) return 1.0;
    std::map<uint32_t, size_t> counts;
    size_t most = 0;
    for (size_t i = 0; i < p.rgb.size(); i += 3) {
        const uint32_t colour = uint32_t(p.rgb[i]) << 16 | uint32_t(p.rgb[i + 1]) << 8 | p.rgb[i + 2];
        most = std::max(most, ++counts[colour]);
    }
    return double(most) / double(p.rgb.size() / 3);
}

// The share of pixels that differ between two pictures of one size (1 for different sizes).
inline double changed_pixel_share(const Picture& a, const Picture& b) {
    if (a.empty() || a.width != b.width || a.height != b.height) return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3) {
        changed += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
    }
    return double(changed) / double(a.rgb.size() / 3);
}

// Whether the Khronos validation layer is installed (its manifest where Debian's
// vulkan-validationlayers puts it).
inline bool validation_layer_installed() {
    for (const char* dir : {"/usr/share/vulkan/explicit_layer.d", "/etc/vulkan/explicit_layer.d"}) {
        if (std::filesystem::exists(std::filesystem::path(dir) / "VkLayer_khronos_validation.json")) return true;
    }
    return false;
}

// `text` quoted for the shell.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A run of `command` with a private X server of its own, SDL's dummy audio driver and no step
// script or Vulkan layer unless `env` names them, which the test may act on while it runs (see
// run_under_x). The server picks a free display itself: xvfb-run's search for one raced
// between runs started together, and a program then reached another run's server, was
// refused ("Authorization required") and fell back to a window with no Vulkan surface.
class ProgramRun {
public:
    ProgramRun(const std::filesystem::path& dir, const std::vector<std::string>& command,
               const std::vector<std::pair<std::string, std::string>>& env = {},
               const char* screen = "1280x1024x24")
        : out_(dir / "output.txt") {
        if (!server_.start(&error_, screen)) {
            error_ = "Xvfb: " + error_;
            return;
        }
        // Everything the child needs is made before the fork: runs are started from several
        // threads at once, and a child that allocated (setenv, a string) could wait forever on
        // a lock another thread held at the fork.
        std::vector<std::string> argv = command;
        std::vector<std::string> envs;
        const std::vector<std::string> dropped = {"SDL_AUDIODRIVER", "DISPLAY", "XAUTHORITY", "BMK_STEPS",
                                                  "VK_INSTANCE_LAYERS"};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            bool drop = std::find(dropped.begin(), dropped.end(), name) != dropped.end();
            for (const auto& kv : env) drop = drop || kv.first == name;
            if (!drop) envs.push_back(entry);
        }
        bool display_given = false, audio_given = false;
        for (const auto& kv : env) {
            display_given = display_given || kv.first == "DISPLAY";
            audio_given = audio_given || kv.first == "SDL_AUDIODRIVER";
        }
        if (!audio_given) envs.push_back("SDL_AUDIODRIVER=dummy");
        if (!display_given) envs.push_back("DISPLAY=" + server_.display());
        for (const auto& [name, value] : env) envs.push_back(name + "=" + value);
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        std::vector<char*> cenvs;
        for (auto& e : envs) cenvs.push_back(e.data());
        cenvs.push_back(nullptr);
        // The output file is emptied before the fork: a wait for output that began before the
        // child had opened it found the lines of the run before, and the test then ended the
        // display or sent its signal before this program had even started.
        const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            error_ = "can't open " + out_.string() + ": " + std::strerror(errno);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            // The program starts with its three standard descriptors only, whatever the test
            // runner left open: a run under a descriptor limit then meets it at the same place.
            closefrom(3);
            execvpe(cargs[0], cargs.data(), cenvs.data());
            _exit(127);
        }
        ::close(fd);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;
    // A run the test left is killed.
    ~ProgramRun() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // Why the run could not start ("" when it started).
    const std::string& error() const { return error_; }
    // Waits until the program's output holds `text`, or for `limit` at most; false then, or
    // when the program ended first.
    bool wait_for_output(const std::string& text, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (read_file(out_).find(text) != std::string::npos) return true;
            if (!running()) return read_file(out_).find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The X display the program runs on.
    const std::string& display() const { return server_.display(); }
    // The program's process id (-1 when it did not start).
    pid_t pid() const { return pid_; }
    void signal(int sig) {
        if (pid_ > 0 && !ended_) ::kill(pid_, sig);
    }
    // Ends the X server under the running program.
    void end_display() { ::kill(server_.pid(), SIGTERM); }

    // Waits for the program's end, for `limit` at most: past it the program is killed and
    // the result says so (status -1, its output after a line telling it). The run's output
    // is checked as run_under_x says.
    RunResult wait(std::chrono::milliseconds limit = std::chrono::hours(24)) {
        RunResult r;
        if (!error_.empty() || pid_ <= 0) {
            r.status = 126;
            r.output = error_.empty() ? "fork failed" : error_;
            return r;
        }
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        bool timed_out = false;
        for (;;) {
            const pid_t waited = waitpid(pid_, &status, WNOHANG);
            if (waited == pid_) break;
            if (waited < 0 && errno != EINTR) {
                ADD_FAILURE() << "waiting for the program failed: " << std::strerror(errno);
                ended_ = true;
                return r;
            }
            if (std::chrono::steady_clock::now() >= end) {
                timed_out = true;
                ::kill(pid_, SIGKILL);
                while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ended_ = true;
        r.status = timed_out ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.output = (timed_out ? std::string("[test] the program was still running; killed\n") : std::string()) +
                   read_file(out_);
        // A program that ended well prints its version line at least: an empty output means its
        // lines were lost between it and the file, which the checks on them would take for a
        // clean run.
        if (r.output.empty()) {
            std::error_code ec;
            const auto size = std::filesystem::file_size(out_, ec);
            ADD_FAILURE() << "the run (status " << r.status << ") left no output in " << out_.string() << " ("
                          << (ec ? ec.message() : std::to_string(size) + " bytes") << ")";
        }
        // Every run: the first few such lines fail the test that started it (a crash's own
        // lines, in a run that crashes on purpose, do not).
        std::vector<std::string> damaged = damage_lines(r.output);
        if (crash_expected_) {
            std::erase_if(damaged, [](const std::string& line) {
                return line.find("[bmk] ==== CRASH ====") != std::string::npos ||
                       line.find("[bmk] crash report saved to ") != std::string::npos;
            });
        }
        for (std::size_t i = 0; i < damaged.size() && i < 5; ++i) ADD_FAILURE() << "the run reported: " << damaged[i];
        if (damaged.size() > 5) ADD_FAILURE() << "and " << damaged.size() - 5 << " more such lines";
        return r;
    }

    // The run crashes on purpose: its crash report's lines are no damage.
    void expect_crash() { crash_expected_ = true; }

    // Whether the program still runs (its end is left for wait to collect).
    bool running() {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
        return info.si_pid == 0;
    }

private:

    std::filesystem::path out_;
    rhi_testing::XvfbServer server_;
    std::string error_;
    pid_t pid_ = -1;
    bool ended_ = false;
    bool crash_expected_ = false;
};

// Runs `command` as ProgramRun does and waits for its end; a run whose output tells of a
// damaged display list or a crash (damage_lines) fails the test. A server that does not start
// is status 126, with the reason. `screen` is the server's one screen (width x height x depth).
inline RunResult run_under_x(const std::filesystem::path& dir, const std::vector<std::string>& command,
                             const std::vector<std::pair<std::string, std::string>>& env = {},
                             const char* screen = "1280x1024x24") {
    ProgramRun run(dir, command, env, screen);
    return run.wait();
}

}  // namespace e2e
