#pragma once
// Graphics and RSP tasks. A graphics task goes, copied, to the Gfx Thread, which owns the
// renderer context and feeds it display lists, RDP lists, screen updates and settings; any
// other task goes to the SP Task Thread and the RSP task runner. Both threads raise the
// SP and DP events as host messages.
#include <concurrentqueue.h>  // before the semaphore header, which relies on it
#include <lightweightsemaphore.h>

#include <cstdint>
#include <variant>

#include "n64os/renderer_context.h"
#include "n64os/task.h"
#include "n64os/vi.h"

namespace n64os {

struct SpTaskAction {
    OSTask task;  // a copy of the game's record
};
struct ScreenUpdateAction {
    ViRegisters regs;
};
struct UpdateConfigAction {};
struct DummyWorkloadAction {
    uint32_t framebuffer;
};
struct RdpListAction {
    uint32_t start;  // physical addresses
    uint32_t end;
};
// The order of the alternatives is the action's tag.
using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction, DummyWorkloadAction, RdpListAction>;

// How long a submitter waits for the Gfx Thread unless BMK_ASYNC_GFX is set.
inline constexpr int kGfxWaitMs = 500;

void submit_sp_task(uint8_t* rdram, uint32_t task);
void submit_rdp_list(uint32_t start, uint32_t end);
void wait_gfx_task_done(uint64_t target_completed);
void request_config_update();
bool no_rsp_task_pending();
// Whether the Gfx Thread has handled every action queued so far (none waits or is in hand).
bool graphics_idle();

using EventCallback = void (*)();
void set_events_callbacks(EventCallback per_vi, EventCallback graphics_ready);

// Starts the Gfx and SP Task Threads and, when the renderer is set up, the VI Thread.
// A renderer that cannot be set up is reported and raises "Failed to initialize the renderer".
void events_startup(uint8_t* rdram, WindowHandle window);
// Joins the event threads once the exit flag is set and the renderer's shutdown is released.
// A Gfx Thread that has not ended 30 s later (stuck in its graphics driver) is said with a
// line and left behind: false then.
bool join_event_threads();

void gfx_thread_main(WindowHandle window, moodycamel::LightweightSemaphore* started, uint8_t* rdram);
void task_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* started);

// Tests: forget queued work, counters, results and callbacks (the event threads must have
// been joined), and read BMK_ASYNC_GFX again at the next submission.
void reset_events_for_tests();

}  // namespace n64os
