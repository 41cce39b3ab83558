// Frame interpolation as a player with a fast display meets it: the program in a visible
// window under a private X server, refresh rate "Manual" above the game's 60 frames a second,
// the synthetic game moving a square 8 pixels to the right every game frame. Display lists
// must keep coming for ten seconds of play, and grabs of the window must show the square at
// positions between two game frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "synthetic_game.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGrabs = 40;
constexpr int kGrabPeriodMs = 250;
constexpr int kRunsPerRate = 5;
constexpr int kSettleAfterGrabsMs = 4000;

using e2e::quoted;
using e2e::read_file;

// Where the square's left edge lies in a grab, in the game's 320-pixel picture; negative when
// the grab does not show one whole square over the picture.
double square_left(const fs::path& ppm) {
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    int depth = 0;
    in >> magic >> width >> height >> depth;
    in.get();
    std::string rgb(size_t(width) * size_t(height) * 3, '\0');
    in.read(rgb.data(), std::streamsize(rgb.size()));
    if (magic != "P6" || depth != 255 || !in || width <= 0) return -1.0;
    const auto green = [&](int x, int y) { return uint8_t(rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + 1]); };
    const auto blue = [&](int x, int y) { return uint8_t(rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + 2]); };
    // The picture: the dark blue background's extent on a row above the square.
    const int top = height / 10;
    int picture_left = -1;
    int picture_right = -1;
    for (int x = 0; x < width; ++x) {
        if (blue(x, top) > 120 && green(x, top) < 60) {
            if (picture_left < 0) picture_left = x;
            picture_right = x;
        }
    }
    if (picture_left < 0 || picture_right <= picture_left) return -1.0;
    const double scale = double(picture_right - picture_left + 1) / 320.0;
    // The square: the white run on the middle row.
    const int row = height / 2;
    std::vector<int> edges;
    for (int x = picture_left + 1; x <= picture_right; ++x) {
        if ((green(x, row) > 128) != (green(x - 1, row) > 128)) edges.push_back(x);
    }
    if (edges.size() != 2) return -1.0;
    const double left = (edges[0] - picture_left) / scale;
    const double size = (edges[1] - edges[0]) / scale;
    if (std::abs(size - e2e::kSquareSize) > 2.0) return -1.0;
    return left;
}

struct RunOutcome {
    int status = -1;
    std::string output;
    std::string driver;
    std::vector<double> lefts;  // one per grab that shows the square
};

class InterpolationRunTest : public testing::TestWithParam<int> {
protected:
    // One run of the program at `rate`: the driver waits for the moving picture, then grabs the
    // window kGrabs times; the program is then asked to quit.
    RunOutcome run(int rate) {
        testkit::TempDir temp;
        const fs::path dir = temp.path();
        const fs::path rom = dir / "synthetic.z64";
        const std::vector<uint8_t> image = e2e::synthetic_cartridge();
        std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        const fs::path data = dir / "data";
        fs::create_directories(data);
        std::ofstream(data / "graphics.json")
            << "{\n    \"antialiasing\": \"None\",\n    \"aspect_ratio\": \"Original\",\n    \"downsampling\": 1,\n"
               "    \"graphics_api\": \"Auto\",\n    \"high_precision_framebuffer\": \"Auto\",\n"
               "    \"refresh_rate\": \"Manual\",\n    \"refresh_rate_manual\": "
            << rate << ",\n    \"resolution\": \"Original\",\n    \"window_mode\": \"Windowed\"\n}\n";
        const fs::path out = dir / "output.txt";

        std::string steps = "window 'Brawlmark: Nativized' 60000 log " + quoted(out.string()) +
                            " '[bmk] ui: Vulkan backend ready' 180000"
                            // The dark blue picture, then half a second for the square to move.
                            " pixel 0.5 0.1 0 0 189 48 180000 sleep 500";
        for (int i = 0; i < kGrabs; ++i) {
            steps += " grab " + quoted((dir / ("grab" + std::to_string(i) + ".ppm")).string()) + " sleep " +
                     std::to_string(kGrabPeriodMs);
        }
        // The status lines come every two seconds, so the first one after the picture and the
        // last one before the end may each lie up to two seconds inside the run: keep the game
        // running long enough after the grabs (however quick they were) that ten seconds lie
        // between those two lines.
        steps += " sleep " + std::to_string(kSettleAfterGrabsMs);
        const std::string script = "BMK_E2E_SCENE=moving " + quoted(BMK_SYNTHETIC_EXE) + " --data-dir " +
                                   quoted(data.string()) + " --frames 36000 " + quoted(rom.string()) +
                                   " &\nbmk=$!\n" + quoted(BMK_X11_DRIVER_EXE) + " " + steps + " 2> " +
                                   quoted((dir / "driver.txt").string()) +
                                   "\ndriver=$?\nkill -TERM $bmk\nwait $bmk\nstatus=$?\n"
                                   "[ $driver -eq 0 ] || exit 99\nexit $status\n";
        std::ofstream(dir / "user.sh") << script;

        const e2e::RunResult result = e2e::run_under_x(
            dir, {"timeout", "-s", "KILL", "600", "sh", (dir / "user.sh").string()}, {{"MESA_SHADER_CACHE_DISABLE", "true"}});
        RunOutcome outcome;
        outcome.status = result.status;
        outcome.output = result.output;
        outcome.driver = read_file(dir / "driver.txt");
        for (int i = 0; i < kGrabs; ++i) {
            const double left = square_left(dir / ("grab" + std::to_string(i) + ".ppm"));
            if (left >= 0.0) outcome.lefts.push_back(left);
        }
        return outcome;
    }
};

// Status lines: (seconds, display lists so far).
std::vector<std::pair<double, unsigned long long>> status_lines(const std::string& output) {
    std::vector<std::pair<double, unsigned long long>> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        double t = 0.0;
        unsigned long long dls = 0;
        if (std::sscanf(line.c_str(), "[bmk] t=%lfs dls=%llu", &t, &dls) == 2) lines.emplace_back(t, dls);
    }
    return lines;
}

// How far past a game frame's position a left edge lies, in picture pixels, 0 to 8.
double phase(double left) {
    const double d = std::fmod(left - e2e::kMoveFirstLeft, double(e2e::kMoveStep));
    return d < 0.0 ? d + e2e::kMoveStep : d;
}

TEST_P(InterpolationRunTest, DisplayListsKeepComingAndInBetweenPositionsReachTheWindow) {
    const int rate = GetParam();
    int game_positions = 0;
    for (int r = 0; r < kRunsPerRate; ++r) {
        SCOPED_TRACE("run " + std::to_string(r + 1) + " at " + std::to_string(rate));
        const RunOutcome run_outcome = run(rate);
        ASSERT_EQ(run_outcome.status, 0) << run_outcome.output << "\n" << run_outcome.driver;
        EXPECT_EQ(run_outcome.output.find("terminate called"), std::string::npos);

        // From the first drawn picture on, the run lasts ten seconds at least and display lists
        // keep coming to its end: a stalled present holds the game for good, so the count stands
        // still in the last status lines. (The first frames may take seconds on a busy machine
        // while the device compiles its shaders; that is not a stall of the game.)
        const auto lines = status_lines(run_outcome.output);
        size_t first = 0;
        while (first < lines.size() && lines[first].second < 2) ++first;
        ASSERT_LT(first + 2, lines.size()) << run_outcome.output;
        EXPECT_GE(lines.back().first - lines[first].first, 10.0) << run_outcome.output;
        const auto& last = lines.back();
        const auto& before_last = lines[lines.size() - 3];
        EXPECT_GT(last.second, before_last.second)
            << "display lists stopped by t=" << before_last.first << "\n" << run_outcome.output;

        // The grabs: the square at positions between two game frames, at 120 half-way (an odd
        // multiple of 4 pixels from the first position).
        ASSERT_GE(run_outcome.lefts.size(), size_t(kGrabs / 2)) << run_outcome.output;
        int between = 0;
        int half_way = 0;
        std::string seen;
        for (const double left : run_outcome.lefts) {
            const double p = phase(left);
            seen += std::to_string(left) + " ";
            // The picture's edge lands within a pixel of the drawn one.
            if (p <= 1.25 || p >= 6.75) ++game_positions;
            if (p >= 2.0 && p <= 6.0) ++between;
            if (p >= 3.0 && p <= 5.5) ++half_way;
        }
        EXPECT_GT(between, 0) << "left edges: " << seen;
        // The picture moved while the grabs were taken.
        std::vector<double> positions = run_outcome.lefts;
        std::sort(positions.begin(), positions.end());
        const auto distinct = std::unique(positions.begin(), positions.end(),
                                          [](double a, double b) { return std::abs(a - b) < 1.0; });
        EXPECT_GE(distinct - positions.begin(), 4) << "left edges: " << seen;
        if (rate == 120) {
            EXPECT_GT(half_way, 0) << "left edges: " << seen;
        }
    }
    EXPECT_GT(game_positions, 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, InterpolationRunTest, testing::Values(90, 120, 144),
                         [](const testing::TestParamInfo<int>& info) { return "Manual" + std::to_string(info.param); });

}  // namespace
