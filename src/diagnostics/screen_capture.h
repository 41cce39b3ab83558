#pragma once
// Screenshots at chosen moments of game time (BMK_CAPTURE "time:label,...") and on
// request of step scripts, each a 24-bit BMP named after its label in the capture folder
// (BMK_CAPTURE_DIR, else "."). While a requested capture (or, in fast-forward runs, any
// capture) is due, the VI Thread waits until the renderer has shown what the game handed
// over and the main thread has taken it; fast-forward runs render only the half second
// before each capture. A capture due before the renderer has shown its first picture is
// taken once one is shown, whether the game is held for it or not.
//
// The picture comes from a capture source, which the renderer registers: it reads back
// the last presented image.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

namespace bmk::diagnostics {

// An image as RGB rows, top row first, three bytes per pixel.
struct CapturedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // The last presented image; false when there is none. Called on the main thread,
    // under the capture lock.
    virtual bool read_presented_image(CapturedImage& out) = 0;
    // Whether the presented image shows everything the game had handed over; a capture
    // waits for it (a while at most) before it reads the image. Called on the VI Thread,
    // under the capture lock.
    virtual bool presented_up_to_date() { return true; }
    // Whether a picture has been shown at all (the device's first frames take it a while); a
    // due capture, held for or not, lets the game go on until one has (a while at most).
    // Called on the VI Thread and on the main thread, under the capture lock.
    virtual bool picture_shown() { return true; }
};

// Registers the source (null: none). Waits for a capture in progress, so a source may
// remove itself before it goes away.
void set_capture_source(CaptureSource* source);

struct CaptureItem {
    double time = 0;  // seconds of game time
    std::string label;
    bool taken = false;
    // A request's caller, told whether the file was written (main thread, under the
    // capture lock: it must not call back into the captures).
    std::function<void(bool written)> done;
};

// Window creation: reads BMK_CAPTURE_DIR and BMK_CAPTURE.
void init_capture_schedule();
// Right after it: true when the speed multiplier is above 1.
void set_render_only_near_captures(bool on);
// VI Thread (step scripts): a capture now; `done` is told whether its file was written.
void request_capture(const std::string& label, std::function<void(bool written)> done = {});
// VI Thread, after the step scripts: holds the game while a capture is due.
void wait_for_capture();
// Main thread, every tick: takes the captures that are due.
void capture_window(SDL_Window* window);
// Whether a requested capture is still to be taken (a finished step script's quit waits for
// the screenshot it asked for last).
bool capture_request_pending();
// Whether the renderer draws a display list, RDP list or screen update now.
bool rendering_enabled();

// The 24-bit bottom-up BMP file of an image.
std::vector<uint8_t> encode_bmp(const CapturedImage& image);

// Only the tests call this and capture_list: to read back the schedule.
std::filesystem::path capture_folder();
std::vector<CaptureItem> capture_list();
void reset_screen_capture_for_tests();

}  // namespace bmk::diagnostics
