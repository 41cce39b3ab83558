#pragma once
// Step scripts drive unattended runs: the script named by BMK_STEPS is read once at
// start-up and run by the per-VI callback on the VI Thread, one or more steps per VI.
// Scripted buttons reach the game through the input callback.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "steps/step_script.h"

namespace bmk::steps {

// Start-up: reads BMK_CAPTURE_DIR and the BMK_STEPS script (nothing without BMK_STEPS).
void load_step_script();
// VI Thread, once per VI while game time is above 0.
void run_steps_for_vi();
// The controller reader, for each port it reads: adds the scripted buttons and stick.
void apply_step_input(int port, uint16_t& buttons, float& x, float& y);
// The end of the run (the game's threads have stopped): a script that has not finished is
// still waiting for its step, and that step fails; a run that reached its frame limit
// used to end with a success.
void end_step_script();
// True when the step list is not empty.
bool steps_loaded();
void set_steps_rdram(uint8_t* rdram);
bool steps_finished();
int steps_exit_code();

// The screenshot request of the diagnostics (label text, and what to call on the main
// thread once the picture was taken: whether its file was written); without one SCREENSHOT
// does nothing.
using ScreenshotDone = std::function<void(bool written)>;
using ScreenshotRequestFn = void (*)(const std::string& label, ScreenshotDone done);
void set_screenshot_request(ScreenshotRequestFn request);

// Tests: runs `steps` (as read from a script) from the first VI on, with `capture_dir`
// as the capture folder; reset forgets everything.
void set_steps_for_tests(std::vector<StepRecord> steps, const std::filesystem::path& capture_dir);
void reset_steps_for_tests();

}  // namespace bmk::steps
