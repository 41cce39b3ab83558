// The Gfx Thread, the SP Task Thread, task submission and the events start-up.
#include "n64os/events.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "dedara/context.h"
#include "internal.h"
#include "n64os/messages.h"
#include "n64os/records.h"
#include "n64os/rsp.h"
#include "n64os/runtime_link.h"
#include "n64os/threads.h"

namespace n64os {

namespace {

struct EventsState {
    // First in, first out whichever thread queued: a queue of one sub-queue per producer
    // would let one busy producer's actions overtake another's indefinitely.
    std::deque<GfxAction> gfx_queue;  // guarded by the task mutex
    moodycamel::LightweightSemaphore gfx_semaphore;
    moodycamel::ConcurrentQueue<OSTask*> sp_queue{192};
    moodycamel::LightweightSemaphore sp_semaphore;
    std::atomic<int> gfx_pending{0};
    std::atomic<int> gfx_actions{0};  // queued or in hand on the Gfx Thread
    std::atomic<int> sp_pending{0};
    std::mutex task_mutex;  // guards submitted and completed, and the Gfx action queue
    std::condition_variable task_cv;
    uint64_t submitted = 0;
    uint64_t completed = 0;
    std::atomic<int> setup_result{0};
    std::atomic<int> chosen_api{0};
    std::atomic<uint32_t> refresh_rate{0};
    std::atomic<float> resolution_scale{0.0f};
    std::atomic<EventCallback> per_vi{nullptr};
    std::atomic<EventCallback> graphics_ready{nullptr};
    std::atomic<int> async_gfx{-1};  // -1 until read at the first graphics submission
    // The newest retrace's screen update and dummy workload, and whether an action for
    // each waits in the queue; guarded by the events mutex.
    ViRegisters latest_screen{};
    uint32_t latest_dummy = 0;
    bool screen_queued = false;
    bool dummy_queued = false;
    uint8_t* rdram = nullptr;
    std::thread gfx_thread;
    moodycamel::LightweightSemaphore gfx_ended;  // signalled as the Gfx Thread's last act
    std::thread sp_thread;
    std::thread vi_thread;
};

// How long the end waits for the Gfx Thread after the quit. Its shutdown lets the renderer's
// work in hand finish (a pipeline compile of the software driver takes seconds under load);
// a driver that lost one of its own threads never finishes its work and never ends.
constexpr uint32_t kGfxThreadEndSeconds = 30;

// Lives for the whole process: the event threads use it until they are joined.
EventsState& events() {
    static EventsState* s = new EventsState;
    return *s;
}

void post_event(detail::EventPair pair, MessageSource source) {
    std::lock_guard lock(detail::events_mutex());
    detail::post_event_locked(pair, source);
}

bool async_gfx() {
    int value = events().async_gfx.load();
    if (value < 0) {
        value = std::getenv("BMK_ASYNC_GFX") != nullptr ? 1 : 0;
        events().async_gfx.store(value);
    }
    return value == 1;
}

// Counts one graphics submission and returns the completed count that ends it.
uint64_t count_submission() {
    EventsState& s = events();
    s.gfx_pending.fetch_add(1);
    std::lock_guard lock(s.task_mutex);
    return ++s.submitted;
}

void complete_graphics_work() {
    EventsState& s = events();
    {
        std::lock_guard lock(s.task_mutex);
        ++s.completed;
    }
    s.task_cv.notify_all();
}

// Called after the semaphore gave one action.
GfxAction take_gfx_action() {
    EventsState& s = events();
    std::lock_guard lock(s.task_mutex);
    GfxAction action = s.gfx_queue.front();
    s.gfx_queue.pop_front();
    return action;
}

std::string startup_message(int result, int api) {
    static constexpr const char* kSuffix = "\nPlease make sure your GPU drivers and your OS are up to date.";
    const std::string api_name = renderer::get_graphics_api_name(api);
    switch (result) {
        case renderer::kSetupLibrariesFailed:
            return "Failed to load dynamic libraries. Make sure the DLLs are next to the dedara executable.";
        case renderer::kSetupApiNotSupported:
            return api_name + " is not supported on this platform. Please select a different graphics API.";
        case renderer::kSetupApiFailed:
            return "Unable to initialize " + api_name + "." + kSuffix;
        case renderer::kSetupNoDevice:
            return std::string("Unable to find compatible graphics device.") + kSuffix;
        default:
            return {};
    }
}

}  // namespace

namespace detail {

void push_gfx_action(const GfxAction& action) {
    EventsState& s = events();
    s.gfx_actions.fetch_add(1);
    {
        std::lock_guard lock(s.task_mutex);
        s.gfx_queue.push_back(action);
    }
    s.gfx_semaphore.signal();
}

void push_screen_update(const ViRegisters& regs) {
    EventsState& s = events();
    {
        std::lock_guard lock(events_mutex());
        s.latest_screen = regs;
        if (s.screen_queued) return;
        s.screen_queued = true;
    }
    push_gfx_action(ScreenUpdateAction{regs});
}

void push_dummy_workload(uint32_t framebuffer) {
    EventsState& s = events();
    {
        std::lock_guard lock(events_mutex());
        s.latest_dummy = framebuffer;
        if (s.dummy_queued) return;
        s.dummy_queued = true;
    }
    push_gfx_action(DummyWorkloadAction{framebuffer});
}

ViRegisters take_screen_update() {
    EventsState& s = events();
    std::lock_guard lock(events_mutex());
    s.screen_queued = false;
    return s.latest_screen;
}

uint32_t take_dummy_workload() {
    EventsState& s = events();
    std::lock_guard lock(events_mutex());
    s.dummy_queued = false;
    return s.latest_dummy;
}

int gfx_pending() { return events().gfx_pending.load(); }

int sp_pending() { return events().sp_pending.load(); }

EventCallback per_vi_callback() { return events().per_vi.load(); }

}  // namespace detail

void submit_sp_task(uint8_t* rdram, uint32_t task) {
    OSTask* record = game_record<OSTask>(rdram, task, "RSP task");
    if (record->type == kGraphicsTask) {
        const uint64_t target = count_submission();
        SpTaskAction action;
        std::memcpy(&action.task, record, sizeof(OSTask));
        detail::push_gfx_action(action);
        wait_gfx_task_done(target);
    } else {
        events().sp_pending.fetch_add(1);
        events().sp_queue.enqueue(record);
        events().sp_semaphore.signal();
    }
}

void submit_rdp_list(uint32_t start, uint32_t end) {
    const uint64_t target = count_submission();
    detail::push_gfx_action(RdpListAction{start, end});
    wait_gfx_task_done(target);
}

void wait_gfx_task_done(uint64_t target_completed) {
    if (async_gfx()) return;
    EventsState& s = events();
    std::unique_lock lock(s.task_mutex);
    // A renderer that takes longer releases the game anyway; the work still completes.
    s.task_cv.wait_for(lock, std::chrono::milliseconds(kGfxWaitMs), [&] { return s.completed >= target_completed; });
}

void request_config_update() { detail::push_gfx_action(UpdateConfigAction{}); }

bool graphics_idle() { return events().gfx_actions.load() == 0; }

bool no_rsp_task_pending() { return events().gfx_pending.load() == 0 && events().sp_pending.load() == 0; }

void set_events_callbacks(EventCallback per_vi, EventCallback graphics_ready) {
    events().per_vi.store(per_vi);
    events().graphics_ready.store(graphics_ready);
}

void task_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* started) {
    set_host_thread_name("SP Task Thread");
    set_host_thread_priority(1);
    started->signal();
    EventsState& s = events();
    for (;;) {
        s.sp_semaphore.wait();
        OSTask* task = nullptr;
        while (!s.sp_queue.try_dequeue(task)) {
        }
        if (!task) return;
        if (!run_rsp_task(rdram, *task)) {
            std::fprintf(stderr, "Failed to execute task type: %u\n", task->type);
            dedara::fatal_exit(__FILE__, __LINE__, "task_thread_func", 1);
        }
        post_event(detail::EventPair::Sp, MessageSource::SP);
        s.sp_pending.fetch_sub(1);
    }
}

void gfx_thread_main(WindowHandle window, moodycamel::LightweightSemaphore* started, uint8_t* rdram) {
    set_host_thread_name("Gfx Thread");
    set_host_thread_priority(1);
    EventsState& s = events();
    renderer::GraphicsConfig kept = renderer::get_graphics_config();

    std::unique_ptr<renderer::RendererContext> context;
    renderer::create_render_context(context, rdram, window, kept.developer_mode);
    if (!context) {
        // A factory that made nothing: a set-up failure without a message of its own.
        s.setup_result.store(-1);
        started->signal();
        return;
    }
    s.chosen_api.store(context->chosen_api());
    if (!context->valid()) {
        s.setup_result.store(context->setup_result());
        started->signal();
        context.reset();
        return;
    }
    if (EventCallback ready = s.graphics_ready.load()) ready();
    rsp_init();
    started->signal();

    while (!exit_requested()) {
        if (!s.gfx_semaphore.wait(1000)) continue;
        const GfxAction action = take_gfx_action();
        if (const auto* sp = std::get_if<SpTaskAction>(&action)) {
            post_event(detail::EventPair::Sp, MessageSource::SP);
            context->send_display_list(sp->task);
            complete_graphics_work();
            post_event(detail::EventPair::Dp, MessageSource::DP);
            s.gfx_pending.fetch_sub(1);
        } else if (std::holds_alternative<ScreenUpdateAction>(action)) {
            detail::present_vi_regs(detail::take_screen_update());
            context->update_screen();
            s.refresh_rate.store(context->display_refresh_rate());
            s.resolution_scale.store(context->resolution_scale());
        } else if (std::holds_alternative<UpdateConfigAction>(action)) {
            const renderer::GraphicsConfig next = renderer::get_graphics_config();
            if (context->apply_config(kept, next)) kept = next;
        } else if (std::holds_alternative<DummyWorkloadAction>(action)) {
            context->dummy_workload(detail::take_dummy_workload());
        } else if (const auto* rdp = std::get_if<RdpListAction>(&action)) {
            context->send_rdp_list(rdp->start, rdp->end);
            complete_graphics_work();
            post_event(detail::EventPair::Dp, MessageSource::DP);
            s.gfx_pending.fetch_sub(1);
        }
        s.gfx_actions.fetch_sub(1);
    }
    wait_renderer_shutdown();
    context->shutdown();
    context.reset();
}

void events_startup(uint8_t* rdram, WindowHandle window) {
    EventsState& s = events();
    moodycamel::LightweightSemaphore gfx_started;
    moodycamel::LightweightSemaphore sp_started;
    s.rdram = rdram;
    s.gfx_thread = start_runtime_thread("Gfx Thread", [=, &gfx_started, &s] {
        gfx_thread_main(window, &gfx_started, rdram);
        s.gfx_ended.signal();
    });
    try {
        s.sp_thread =
            start_runtime_thread("SP Task Thread", [=, &sp_started] { task_thread_func(rdram, &sp_started); });
    } catch (const host_thread_failure&) {
        // The Gfx Thread signals its start semaphore, which lives in this frame, once.
        gfx_started.wait();
        throw;
    }
    gfx_started.wait();
    sp_started.wait();

    const int result = s.setup_result.load();
    if (result == renderer::kSetupSuccess) {
        s.vi_thread = start_runtime_thread("VI Thread", vi_thread_main);
        return;
    }
    const std::string message = startup_message(result, s.chosen_api.load());
    if (!message.empty()) {
        dedara::show_error_message(("An error has been encountered on startup: " + message).c_str());
    }
    throw std::runtime_error("Failed to initialize the renderer");
}

bool join_event_threads() {
    EventsState& s = events();
    bool gfx_ended = true;
    if (s.gfx_thread.joinable()) {
        // A Gfx Thread stuck in its graphics driver held the program forever after the quit,
        // deaf to every signal but SIGKILL: it is left behind, and the end goes on without it.
        // The line says only what is known: a renderer merely slow to end meets it too, and it
        // blamed the driver for either.
        if (s.gfx_ended.wait(std::int64_t{kGfxThreadEndSeconds} * 1000000)) {
            s.gfx_thread.join();
        } else {
            std::fprintf(stderr, "[bmk] renderer: did not end within %u s of the quit; ending without it\n",
                         kGfxThreadEndSeconds);
            s.gfx_thread.detach();
            gfx_ended = false;
        }
    }
    if (s.vi_thread.joinable()) s.vi_thread.join();
    if (s.sp_thread.joinable()) {
        s.sp_queue.enqueue(nullptr);
        s.sp_semaphore.signal();
        s.sp_thread.join();
    }
    return gfx_ended;
}

void reset_events_for_tests() {
    EventsState& s = events();
    {
        std::lock_guard lock(s.task_mutex);
        s.gfx_queue.clear();
    }
    while (s.gfx_semaphore.tryWait()) {
    }
    OSTask* task;
    while (s.sp_queue.try_dequeue(task)) {
    }
    while (s.sp_semaphore.tryWait()) {
    }
    while (s.gfx_ended.tryWait()) {
    }
    s.gfx_pending.store(0);
    s.gfx_actions.store(0);
    s.sp_pending.store(0);
    {
        std::lock_guard lock(s.task_mutex);
        s.submitted = 0;
        s.completed = 0;
    }
    s.setup_result.store(0);
    s.chosen_api.store(0);
    s.refresh_rate.store(0);
    s.resolution_scale.store(0.0f);
    s.per_vi.store(nullptr);
    s.graphics_ready.store(nullptr);
    s.async_gfx.store(-1);
    {
        std::lock_guard lock(detail::events_mutex());
        s.latest_screen = {};
        s.latest_dummy = 0;
        s.screen_queued = false;
        s.dummy_queued = false;
    }
    s.rdram = nullptr;
}

}  // namespace n64os
