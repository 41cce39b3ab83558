#pragma once
// Shared set-up of the shell's tests: SDL runs on its dummy video and audio drivers,
// each test gets a fresh data folder, and every module's state is reset around it.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace bmk::test {

// Reads a whole file ("" when missing).
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);

// Counts the occurrences of `needle` in `text`.
int count_of(const std::string& text, const std::string& needle);

// A fresh data folder per test; all shell state reset before and after.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Initialises the SDL subsystems (kept for the process).
    static void init_sdl(Uint32 flags);

    std::filesystem::path data_folder;
};

// An SDL virtual game controller standing in for a real one.
class VirtualPad {
public:
    explicit VirtualPad(const char* name);
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // Unplugs it (idempotent).
    void detach();
    void attach();
    // Sets a controller button or axis through the pad's mapping; SDL sees it on the
    // next joystick update.
    void set_button(SDL_GameControllerButton button, bool down);
    void set_axis(SDL_GameControllerAxis axis, int16_t value);
    int device_index() const { return index_; }
    SDL_JoystickID instance_id() const;

private:
    std::string name_;
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
    SDL_GameController* controller_ = nullptr;
};

// Delivers pending SDL events to the input code (as the tick does).
void deliver_input_events();

// Writes into SDL's keyboard state array (the dummy video driver has no keyboard).
void set_key(SDL_Scancode code, bool down);
void release_all_keys();

}  // namespace bmk::test
