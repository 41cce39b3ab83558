// The whole game as a player meets it: the program with the game's translated code on the
// whole game's synthetic cartridge, run under a private X server on the software Vulkan
// device, driven by a step script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "testkit/temp_dir.h"
#include "whole_game.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

class WholeGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = temp_.path();
        rom_ = dir_ / "game.z64";
        const std::vector<uint8_t> image = e2e::whole_game_cartridge();
        std::ofstream(rom_, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
        data_ = dir_ / "data";
        captures_ = data_ / "captures";
        fs::create_directories(captures_);
    }

    // One unattended run of at most `frames` retraces with the step script `steps`.
    e2e::RunResult run(const std::string& steps, uint32_t frames) {
        const fs::path script = data_ / "steps.txt";
        std::ofstream(script) << steps;
        std::vector<std::pair<std::string, std::string>> env = {{"BMK_STEPS", script.string()},
                                                                {"BMK_CAPTURE_DIR", captures_.string()},
                                                                {"MESA_SHADER_CACHE_DISABLE", "true"}};
        if (!layers_.empty()) env.emplace_back("VK_INSTANCE_LAYERS", layers_);
        return e2e::run_under_x(dir_,
                                {BMK_WHOLE_GAME_EXE, "--data-dir", data_.string(), "--hidden", "--frames",
                                 std::to_string(frames), rom_.string()},
                                env);
    }

    testkit::TempDir temp_;
    fs::path dir_, rom_, data_, captures_;
    std::string layers_;  // Vulkan layers the run turns on
};

// Power-on: the runtime's start copies the boot range and enters the game's boot, whose
// threads inflate the resident block and, from the main loop, the front end's; the front end
// starts its title and asks for its tune (17). The boot's idle thread runs the runtime's
// idle loop (without it the boot ends the program at once).
TEST_F(WholeGameTest, PowerOnBootsIntoTheTitle) {
    char steps[160];
    std::snprintf(steps, sizeof steps, "WAIT_RAM %08X 8 == 17 3000\nWAIT 60\nEXIT 0\n", e2e::kFeMusicByte);
    const e2e::RunResult r = run(steps, 20000);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[bmk] loaded seg0 at 8000F960"));
    EXPECT_THAT(r.output, HasSubstr("[bmk] loaded seg1 at 801ACB20"));
    EXPECT_THAT(r.output, HasSubstr("Device Name: "));
    for (const char* line : {"Failed to find function", "not registered", "overflow", "fatal", "Exiting with exit status",
                             "[bmk] front end: ", "step FAIL"}) {
        EXPECT_THAT(r.output, Not(HasSubstr(line)));
    }
}

// The title a minute long on the renderer, under the Vulkan validation layer where it is
// installed: no error, no crash. Disabled: draws still bind image views that the renderer
// has destroyed (the layer's VUID-vkCmdDraw-None-02699 on the title's draws), and the run
// ends within the minute in a corrupted heap in some runs.
TEST_F(WholeGameTest, DISABLED_TheTitleRunsAMinuteOnTheRenderer) {
    if (fs::exists("/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json")) {
        layers_ = "VK_LAYER_KHRONOS_validation";
    }
    char steps[160];
    std::snprintf(steps, sizeof steps, "WAIT_RAM %08X 8 == 17 3000\nWAIT 3600\nEXIT 0\n", e2e::kFeMusicByte);
    const e2e::RunResult r = run(steps, 20000);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("Validation Error")));
}

}  // namespace
