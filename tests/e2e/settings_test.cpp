// The program under the graphics settings a user can store: each run starts the real
// program (with the synthetic game) under a private X server with a stored graphics.json,
// the Khronos validation layer on where it is installed, and a step script that waits for
// the game's picture in RDRAM and takes a screenshot of it. Each run ends with status 0,
// with the picture in RDRAM and on screen, and without a validation error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
using testing::HasSubstr;
using testing::Not;

using e2e::read_file;

struct Setting {
    const char* name;
    const char* graphics;  // the stored graphics.json
};

// Every value of resolution, aspect ratio and antialiasing at least once, high precision on,
// 120 frames per second by hand and Direct3D 12, in four runs.
const Setting kSettings[] = {
    {"Original_None",
     R"({"antialiasing": "None", "aspect_ratio": "Original", "downsampling": 1, "graphics_api": "Auto",
         "high_precision_framebuffer": "Auto", "refresh_rate": "Original", "refresh_rate_manual": 60,
         "resolution": "Original", "window_mode": "Windowed"})"},
    {"Original2x_Expand_MSAA4x_HighPrecision_Manual120_D3D12",
     R"({"antialiasing": "MSAA4X", "aspect_ratio": "Expand", "downsampling": 1, "graphics_api": "D3D12",
         "high_precision_framebuffer": "On", "refresh_rate": "Manual", "refresh_rate_manual": 120,
         "resolution": "Original2x", "window_mode": "Windowed"})"},
    {"Auto_MSAA2x",
     R"({"antialiasing": "MSAA2X", "aspect_ratio": "Original", "downsampling": 1, "graphics_api": "Vulkan",
         "high_precision_framebuffer": "Off", "refresh_rate": "Display", "refresh_rate_manual": 60,
         "resolution": "Auto", "window_mode": "Windowed"})"},
    {"Original_Expand_MSAA8x",
     R"({"antialiasing": "MSAA8X", "aspect_ratio": "Expand", "downsampling": 2, "graphics_api": "Auto",
         "high_precision_framebuffer": "Auto", "refresh_rate": "Original", "refresh_rate_manual": 60,
         "resolution": "Original", "window_mode": "Windowed"})"},
};

class SettingsRunTest : public testing::TestWithParam<size_t> {
protected:
    // The program under its own X server, its output in the test's folder.
    e2e::RunResult run(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env) {
        std::vector<std::string> command = {BMK_SYNTHETIC_EXE};
        command.insert(command.end(), args.begin(), args.end());
        return e2e::run_under_x(dir_, command, env);
    }

    testkit::TempDir temp_;
    fs::path dir_ = temp_.path();
};

TEST_P(SettingsRunTest, DrawsIntoRdramAndOnScreenWithoutValidationErrors) {
    const Setting& setting = kSettings[GetParam()];
    const fs::path data = dir_ / "data";
    const fs::path captures = data / "captures";
    fs::create_directories(captures);
    const fs::path rom = dir_ / "synthetic.z64";
    const std::vector<uint8_t> image = e2e::synthetic_cartridge();
    std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    std::ofstream(data / "graphics.json") << setting.graphics;

    // The last pixel takes the colour (the software driver builds the raster pipelines first,
    // in seconds), then 3 s of game time for the first presents before the screenshot.
    char wait[80];
    std::snprintf(wait, sizeof wait, "WAIT_RAM %08X 16 == 0x%04X 3000\n",
                  0x80000000u | (e2e::kFramebuffer + (320u * 240 - 1) * 2), unsigned(e2e::kFillColor));
    const fs::path script = data / "steps.txt";
    std::ofstream(script) << wait << "DUMP_RAM fill\nWAIT 180\nSCREENSHOT shot\nWAIT 4\nEXIT 0\n";

    std::vector<std::pair<std::string, std::string>> env = {{"BMK_STEPS", script.string()},
                                                            {"BMK_CAPTURE_DIR", captures.string()},
                                                            {"MESA_SHADER_CACHE_DISABLE", "true"}};
    const bool validation = e2e::validation_layer_installed();
    if (validation) env.emplace_back("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
    else std::fprintf(stderr, "[e2e] the Khronos validation layer is not installed: runs without it\n");

    const e2e::RunResult r = run({"--data-dir", data.string(), "--hidden", "--frames", "3600", rom.string()}, env);
    // BMK_E2E_KEEP names a folder that receives each run's output and screenshot.
    if (const char* keep = std::getenv("BMK_E2E_KEEP")) {
        std::ofstream(fs::path(keep) / (std::string(setting.name) + ".txt")) << r.output;
        std::error_code ignored;
        fs::copy_file(captures / "shot.bmp", fs::path(keep) / (std::string(setting.name) + ".bmp"),
                      fs::copy_options::overwrite_existing, ignored);
        fs::copy_file(rom, fs::path(keep) / "synthetic.z64", fs::copy_options::overwrite_existing, ignored);
    }
    ASSERT_EQ(r.status, 0) << e2e::outline(r) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Device Name: "));
    EXPECT_THAT(r.output, Not(HasSubstr("Validation Error"))) << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("Unable to initialize")));
    if (std::string(setting.graphics).find("\"D3D12\"") != std::string::npos) {
        EXPECT_THAT(r.output, HasSubstr("[prism] Direct3D 12 is not available on this platform; the graphics API is "
                                        "Automatic\n"));
    }
    // The once-a-second status line shows the registers the game set: its 320-wide picture.
    EXPECT_THAT(r.output, testing::ContainsRegex("VI origin=[0-9A-F]*[1-9A-F][0-9A-F]* width=320 status=0000[0-9A-F]"
                                                 "*[1-9A-F]"))
        << r.output;

    const std::string dump = read_file(captures / "fill.bin");
    ASSERT_EQ(dump.size(), 8u << 20);
    for (uint32_t pixel : {0u, 319u, 160u * 320 + 100, 239u * 320 + 319}) {
        const uint32_t at = e2e::kFramebuffer + pixel * 2;
        EXPECT_EQ(uint16_t(uint8_t(dump[at]) << 8 | uint8_t(dump[at + 1])), e2e::kFillColor) << pixel;
    }

    // The screenshot: red at the middle.
    EXPECT_TRUE(e2e::middle_is_red(e2e::read_bmp(captures / "shot.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsRunTest, testing::Range<size_t>(0, std::size(kSettings)),
                         [](const testing::TestParamInfo<size_t>& info) { return kSettings[info.param].name; });

}  // namespace
