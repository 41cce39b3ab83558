#pragma once
// A recording renderer: while a FakeRenderer exists, the runtime's renderer factory makes
// contexts that record every operation the Gfx Thread calls, in order, and answer with
// the settings the test chose.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "n64os/renderer_context.h"
#include "n64os/vi.h"

namespace testkit {

struct RendererCall {
    std::string op;  // "create", "valid", "setup_result", "chosen_api", "apply_config", "early_present",
                     // "send_display_list", "send_rdp_list", "dummy_workload", "update_screen",
                     // "shutdown", "display_refresh_rate", "resolution_scale", "destroy"
    uint32_t a = 0;  // create: developer mode; send_display_list: the task's data pointer;
    uint32_t b = 0;  // send_rdp_list: start and end; dummy_workload: the framebuffer
    n64os::OSTask task{};       // send_display_list
    n64os::ViRegisters vi{};    // update_screen: the presented registers at the call
    n64os::renderer::GraphicsConfig old_config, new_config;  // apply_config
    n64os::WindowHandle window{};                             // create
};

class FakeRenderer {
public:
    struct Answers {
        bool valid = true;
        int setup_result = 0;
        int chosen_api = n64os::renderer::kApiVulkan;
        bool accept_config = true;
        uint32_t refresh_rate = 60;
        float resolution_scale = 1.0f;
    };

    FakeRenderer();  // registers the factory
    ~FakeRenderer();  // unregisters it
    // Registers the factory again (after the OS layer has been reset).
    void install();
    FakeRenderer(const FakeRenderer&) = delete;
    FakeRenderer& operator=(const FakeRenderer&) = delete;

    // What the contexts answer; read at each call.
    void set_answers(const Answers& a);
    Answers answers() const;

    std::vector<RendererCall> calls() const;
    // Operation names in order, optionally without the queries the Gfx Thread makes
    // after every screen update.
    std::vector<std::string> ops(bool with_queries = true) const;
    std::size_t count(const std::string& op) const;
    // Waits until `op` has been called `n` times; false after `limit`.
    bool wait_for(const std::string& op, std::size_t n,
                  std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    void clear();

    // While held, send_display_list blocks (until released, or `limit` at most).
    void hold_display_lists();
    void release_display_lists();

    // While held, update_screen and dummy_workload block (until released, or `limit` at most)
    // before they are recorded.
    void hold_screen_updates();
    void release_screen_updates();
    // How many calls wait in a hold now.
    std::size_t waiting() const;

    // Called on the Gfx Thread with each display list's task as the renderer receives it,
    // before the call is recorded and answered (the game threads wait for the answer, so the
    // task's RAM is as the game sent it). Empty to remove.
    using DisplayListCheck = std::function<void(const n64os::OSTask& task)>;
    void on_display_list(DisplayListCheck check);

    // Used by the recording context.
    void record(RendererCall call);
    void wait_while_held();
    void wait_while_screens_held();
    void check_display_list(const n64os::OSTask& task);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<RendererCall> calls_;
    Answers answers_;
    bool held_ = false;
    bool screens_held_ = false;
    std::size_t waiting_ = 0;
    DisplayListCheck check_;
};

}  // namespace testkit
