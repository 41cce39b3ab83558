/*
 * Stands in for the renderer and records the calls made to it, so tests can check their order and
 * arguments. The active FakeRenderer is reached through a global pointer when the runtime asks for
 * a context, and that context forwards its calls to it. Calls, answers and hold flags are guarded
 * by one mutex, since tests and renderer threads use them together. Tests can also hold display
 * lists or screen updates to stop the renderer at a known point.
 */
#include "testkit/fake_renderer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace testkit {

namespace {

// make_context is a plain callback without a user pointer, so it finds its owner here. The last
// FakeRenderer installed wins.
std::atomic<FakeRenderer*> g_active{nullptr};

class RecordingRendererContext final : public n64os::renderer::RendererContext {
public:
    // The context keeps a reference and records even its own destruction, so the owner must
    // outlive it.
    explicit RecordingRendererContext(FakeRenderer& owner) : owner_(owner) {}
    ~RecordingRendererContext() override { note("destroy"); }

    // Each answer is taken before the call is recorded: a test that reacts to the record
    // changes only later answers.
    bool valid() override {
        const bool answer = owner_.answers().valid;
        note("valid");
        return answer;
    }
    int setup_result() override {
        const int answer = owner_.answers().setup_result;
        note("setup_result");
        return answer;
    }
    int chosen_api() override {
        const int answer = owner_.answers().chosen_api;
        note("chosen_api");
        return answer;
    }
    bool apply_config(const n64os::renderer::GraphicsConfig& old_config,
                      const n64os::renderer::GraphicsConfig& new_config) override {
        const bool answer = owner_.answers().accept_config;
        RendererCall call;
        call.op = "apply_config";
        call.old_config = old_config;
        call.new_config = new_config;
        owner_.record(std::move(call));
        return answer;
    }
    void early_present() override { note("early_present"); }
    void send_display_list(const n64os::OSTask& task) override {
        // The order matters: while held, the list is neither checked nor recorded, so a test sees
        // no call until the hold ends. The check runs before the record, so its work is done once
        // wait_for reports the call.
        owner_.wait_while_held();
        owner_.check_display_list(task);
        RendererCall call;
        call.op = "send_display_list";
        call.a = task.data_ptr;
        call.task = task;
        owner_.record(std::move(call));
    }
    void send_rdp_list(uint32_t start, uint32_t end) override { note("send_rdp_list", start, end); }
    void dummy_workload(uint32_t framebuffer) override {
        owner_.wait_while_screens_held();
        note("dummy_workload", framebuffer);
    }
    void update_screen() override {
        owner_.wait_while_screens_held();
        RendererCall call;
        call.op = "update_screen";
        // The registers are copied after the hold, so the record shows their values when the
        // update goes on, not when it was requested.
        call.vi = *n64os::get_vi_regs();
        owner_.record(std::move(call));
    }
    void shutdown() override { note("shutdown"); }
    uint32_t display_refresh_rate() override {
        const uint32_t answer = owner_.answers().refresh_rate;
        note("display_refresh_rate");
        return answer;
    }
    float resolution_scale() override {
        const float answer = owner_.answers().resolution_scale;
        note("resolution_scale");
        return answer;
    }

private:
    void note(const char* op, uint32_t a = 0, uint32_t b = 0) {
        RendererCall call;
        call.op = op;
        call.a = a;
        call.b = b;
        owner_.record(std::move(call));
    }

    FakeRenderer& owner_;
};

void make_context(std::unique_ptr<n64os::renderer::RendererContext>& out, uint8_t*, n64os::WindowHandle window,
                  bool developer_mode) {
    // Without an active FakeRenderer the test fails and out is left as it was.
    FakeRenderer* owner = g_active.load();
    if (!owner) {
        ADD_FAILURE() << "renderer created without a FakeRenderer";
        return;
    }
    RendererCall call;
    call.op = "create";
    call.a = developer_mode ? 1 : 0;
    call.window = window;
    owner->record(std::move(call));
    out = std::make_unique<RecordingRendererContext>(*owner);
}

}  // namespace

FakeRenderer::FakeRenderer() { install(); }

void FakeRenderer::install() {
    // The pointer is stored before the callback is registered, so a context created right away
    // finds its owner. Calling this again makes the object active once more.
    g_active.store(this);
    n64os::renderer::set_renderer_callbacks(&make_context, nullptr);
}

FakeRenderer::~FakeRenderer() {
    // Threads held at a display list are let go first. The callbacks are then removed before the
    // pointer is cleared, so a creation in between does not find a null owner.
    release_display_lists();
    n64os::renderer::set_renderer_callbacks(nullptr, nullptr);
    g_active.store(nullptr);
}

void FakeRenderer::set_answers(const Answers& a) {
    std::lock_guard lock(mutex_);
    answers_ = a;
}

FakeRenderer::Answers FakeRenderer::answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
}

void FakeRenderer::record(RendererCall call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    // Wakes wait_for, which counts the calls again after each record.
    cv_.notify_all();
}

std::vector<RendererCall> FakeRenderer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeRenderer::ops(bool with_queries) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const RendererCall& c : calls_) {
        // The two queries are left out unless asked for, so a comparison of call order does not
        // depend on how often they are made.
        if (!with_queries && (c.op == "display_refresh_rate" || c.op == "resolution_scale")) continue;
        out.push_back(c.op);
    }
    return out;
}

std::size_t FakeRenderer::count(const std::string& op) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const RendererCall& c : calls_) n += c.op == op ? 1 : 0;
    return n;
}

// Counts the calls since the last clear(), including those made before this one, so it returns at
// once if n were already recorded. False means the limit passed first.
bool FakeRenderer::wait_for(const std::string& op, std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] {
        std::size_t seen = 0;
        for (const RendererCall& c : calls_) seen += c.op == op ? 1 : 0;
        return seen >= n;
    });
}

void FakeRenderer::clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void FakeRenderer::hold_display_lists() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void FakeRenderer::release_display_lists() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    cv_.notify_all();
}

void FakeRenderer::hold_screen_updates() {
    std::lock_guard lock(mutex_);
    screens_held_ = true;
}

void FakeRenderer::release_screen_updates() {
    {
        std::lock_guard lock(mutex_);
        screens_held_ = false;
    }
    cv_.notify_all();
}

void FakeRenderer::wait_while_screens_held() {
    // The wait ends after 10 seconds even if nobody releases the hold, so a failed test cannot
    // block the renderer thread forever.
    std::unique_lock lock(mutex_);
    ++waiting_;
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !screens_held_; });
    --waiting_;
}

void FakeRenderer::on_display_list(DisplayListCheck check) {
    std::lock_guard lock(mutex_);
    check_ = std::move(check);
}

void FakeRenderer::check_display_list(const n64os::OSTask& task) {
    DisplayListCheck check;
    {
        std::lock_guard lock(mutex_);
        // The check is copied under the lock and run outside it, so it may call methods here that
        // take the mutex, and a slow check does not block other threads.
        check = check_;
    }
    if (check) check(task);
}

void FakeRenderer::wait_while_held() {
    std::unique_lock lock(mutex_);
    // Both kinds of hold share this counter. With a hold in place, a test can poll waiting() to
    // learn that a thread has reached it.
    ++waiting_;
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !held_; });
    --waiting_;
}

std::size_t FakeRenderer::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace testkit
