/*
 * Puts the process on SDL's dummy drivers, gives the test fixture a clean start, and fakes
 * controller and key input. A controller value goes through the pad's mapping into SDL's event
 * queue and reaches the input code once deliver_input_events drains it; a key goes straight into
 * SDL's state array, with no event. SDL's game controller subsystem must be up (init_sdl) before a
 * VirtualPad is constructed, as the constructor attaches it.
 */
#include "shell_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "audio/audio_output.h"
#include "common/activity_counters.h"
#include "common/environment.h"
#include "common/shell_services.h"
#include "common/startup_options.h"
#include "dedara/paths.h"
#include "input/ports.h"
#include "window/window.h"

namespace bmk::test {
namespace {

// Before anything touches SDL: the dummy drivers, and death tests that re-run the binary.
struct ProcessSetUp {
    // Runs during static initialisation, so the variables are set before main and override values
    // from the caller's environment.
    ProcessSetUp() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
} process_set_up;

}  // namespace

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Matches do not overlap: "aa" in "aaaa" counts 2, as the search resumes after the whole match.
// The needle must not be empty, or the search would never advance.
int count_of(const std::string& text, const std::string& needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

void ShellTest::init_sdl(Uint32 flags) { ASSERT_EQ(SDL_InitSubSystem(flags), 0) << SDL_GetError(); }

void ShellTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes that run at once apart, including a death test's re-run
    // of the binary, which passes through SetUp again.
    data_folder = std::filesystem::temp_directory_path() /
                  ("bmk-shell-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(data_folder);
    std::filesystem::create_directories(data_folder);
    dedara::set_data_folder_path(data_folder);
    reset_environment_for_tests();
    set_environment_for_tests({});
    reset_shell_services_for_tests();
    set_startup_options({});
    reset_activity_counters_for_tests();
    reset_input_for_tests();
    reset_window_state_for_tests();
    reset_audio_for_tests();
}

void ShellTest::TearDown() {
    reset_input_for_tests();
    reset_audio_for_tests();
    reset_window_state_for_tests();
    reset_shell_services_for_tests();
    reset_environment_for_tests();
    set_startup_options({});
    // SDL's key array belongs to the process, not the test, so a key left down would still be down
    // in the next one.
    release_all_keys();
    // With an error code, a folder that cannot be removed does not throw out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(data_folder, ec);
}

VirtualPad::VirtualPad(const char* name) : name_(name) { attach(); }

VirtualPad::~VirtualPad() { detach(); }

void VirtualPad::attach() {
    if (index_ >= 0) return;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.nhats = 1;
    desc.name = name_.c_str();
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index_, 0) << SDL_GetError();
    // Two handles on one device: the joystick takes the virtual values, the controller supplies
    // the mapping that says where they go.
    joystick_ = SDL_JoystickOpen(index_);
    controller_ = SDL_GameControllerOpen(index_);
}

void VirtualPad::detach() {
    if (index_ < 0) return;
    if (controller_) SDL_GameControllerClose(controller_);
    if (joystick_) SDL_JoystickClose(joystick_);
    controller_ = nullptr;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index_);
    // Indices shift when devices go away: find ours by instance id.
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
    joystick_ = nullptr;
    // Makes a second detach, such as the destructor's, return at once, and lets attach plug the
    // pad in again.
    index_ = -1;
}

SDL_JoystickID VirtualPad::instance_id() const { return SDL_JoystickInstanceID(joystick_); }

void VirtualPad::set_button(SDL_GameControllerButton button, bool down) {
    const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(controller_, button);
    if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON) {
        SDL_JoystickSetVirtualButton(joystick_, bind.value.button, down ? 1 : 0);
    } else if (bind.bindType == SDL_CONTROLLER_BINDTYPE_HAT) {
        // Writes the whole hat, not one bit: right (2) pressed after up (1) leaves 2, not 3, and a
        // release centres it.
        SDL_JoystickSetVirtualHat(joystick_, bind.value.hat.hat, down ? bind.value.hat.hat_mask : 0);
    }
    SDL_JoystickUpdate();
}

void VirtualPad::set_axis(SDL_GameControllerAxis axis, int16_t value) {
    const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(controller_, axis);
    // An axis the mapping lacks fails the test here and nothing is moved.
    ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_AXIS);
    SDL_JoystickSetVirtualAxis(joystick_, bind.value.axis, value);
    SDL_JoystickUpdate();
}

void deliver_input_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_input_event(event);
}

void set_key(SDL_Scancode code, bool down) {
    int count = 0;
    auto* keys = const_cast<Uint8*>(SDL_GetKeyboardState(&count));
    // SDL hands the array out as const, hence the cast; a code past its end is ignored.
    if (code < count) keys[code] = down ? 1 : 0;
}

void release_all_keys() {
    int count = 0;
    auto* keys = const_cast<Uint8*>(SDL_GetKeyboardState(&count));
    for (int i = 0; i < count; ++i) keys[i] = 0;
}

}  // namespace bmk::test
