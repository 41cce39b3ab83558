#pragma once
// The runtime's front door and its boot path. The shell registers its game, sets the
// data folder, fills a RuntimeConfiguration with its callbacks and calls runtime_start,
// which installs the callbacks, prepares the mods folders, reserves RDRAM, starts the
// "Game Start Thread" and turns the calling (main) thread into a pump that ticks the
// shell once a millisecond until the exit flag is set; then it joins the runtime's
// threads and returns. The Game Start Thread waits until the game is started
// (start_game), loads the stored ROM, copies the boot segment into RDRAM, sets the boot
// variables, prepares mods, the dedara heap and saves, and calls the game's entry.
#include <array>
#include <cstdint>
#include <string>

#include "dedara/context.h"
#include "dedara/os_replacements.h"
#include "dedara/version.h"
#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/renderer_context.h"
#include "n64os/rsp.h"
#include "n64os/threads.h"

namespace dedara {

// What the create-graphics callback hands back; passed to create-window and to every
// update call.
using GraphicsData = uint64_t;

struct RspConfig {
    n64os::RspMicrocodeLookup get_rsp_microcode = nullptr;
};

struct RendererConfig {
    n64os::renderer::RendererFactory create_render_context = nullptr;
    n64os::renderer::GraphicsApiNameFn get_graphics_api_name = nullptr;
};

struct GraphicsCallbacks {
    GraphicsData (*create_gfx)() = nullptr;
    void (*create_window)(n64os::WindowHandle& out, GraphicsData gfx) = nullptr;
    // The main thread's tick.
    void (*update_gfx)(GraphicsData gfx) = nullptr;
};

struct EventsCallbacks {
    n64os::EventCallback vi_callback = nullptr;        // on every retrace
    n64os::EventCallback gfx_init_callback = nullptr;  // once the renderer is ready
};

// A window handle of {null, kNoWindowThread} asks the runtime to have the shell create
// the window.
inline constexpr uint32_t kNoWindowThread = 0xFFFFFFFFu;

struct RuntimeConfiguration {
    Version version;
    n64os::WindowHandle window_handle{nullptr, kNoWindowThread};
    RspConfig rsp;
    RendererConfig renderer;
    AudioCallbacks audio;
    InputCallbacks input;
    GraphicsCallbacks gfx;
    EventsCallbacks events;
    ErrorCallback error_callback = nullptr;
    n64os::ThreadNameCallback thread_name = nullptr;
    // Per host-message source, in the order timer, SP, SI, AI, VI, PI, DP: a message that
    // finds its queue full is posted again instead of dropped.
    std::array<bool, n64os::kMessageSourceCount> message_requeue{};
};

// Boot layout: cartridge bytes 0x1000-0x100FFF become the boot segment.
inline constexpr uint32_t kBootRomOffset = 0x1000u;
inline constexpr uint32_t kBootSegmentSize = 0x100000u;
// Boot variables (32-bit words in RDRAM) and their values.
inline constexpr uint32_t kTvTypeAddress = 0x80000300u;      // 1: NTSC
inline constexpr uint32_t kRomBaseAddress = 0x80000308u;     // 0xB0000000: cartridge base
inline constexpr uint32_t kResetTypeAddress = 0x8000030Cu;   // 0: cold start
inline constexpr uint32_t kMemorySizeAddress = 0x80000318u;  // 0x00800000: 8 MiB

// Runs the runtime; returns when it has shut down, or at once when RDRAM cannot be
// reserved. The result is empty, or the cause of the failure: RDRAM that could not be
// reserved, or the first start-up step that failed on one of the runtime's threads
// (report_start_failure), once the runtime has shut down.
std::string runtime_start(const RuntimeConfiguration& config);

// A start-up step failed (the system refused a thread the runtime needs): keeps the first
// cause for runtime_start to return and quits, so that the runtime shuts down.
void report_start_failure(const std::string& cause);

// Copies each callback record into the module that uses it (the graphics callbacks
// stay with runtime_start, which calls them itself).
void install_runtime_callbacks(const RuntimeConfiguration& config);

// On the Game Start Thread: marks it a game thread, starts the event threads with the
// window, the Timer Thread, the audio at 48000 Hz and the thread cleaner.
void start_os_layer(uint8_t* rdram, n64os::WindowHandle window);

// One attempt to boot the started game with the boot thread's register record. True
// when the Game Start Thread is done (the entry returned, or there is nothing to boot);
// false when mods failed to load and the next start_game should be waited for.
bool run_game_entry(uint8_t* rdram, DedaraContext* ctx);

// The body of the Game Start Thread.
void game_start_thread(uint8_t* rdram, n64os::WindowHandle window);

}  // namespace dedara
