#pragma once
// The renderer bridge: the runtime's renderer context, implemented over the renderer
// application. It maps the graphics settings onto the renderer's configuration, feeds the
// diagnostics around each graphics event, counts activity, keeps the RDP command lists the
// game submits directly until the next display list or screen update, and offers the last
// presented picture to the screenshots.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "n64os/renderer_context.h"

namespace Prism {
struct Application;
struct RenderUserConfig;
}  // namespace Prism

namespace bmk::renderer {

// An RDP command list copied out of RDRAM (host word order).
struct QueuedRdpList {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
};

// RDP lists longer than this are ignored.
inline constexpr uint32_t kMaxRdpListBytes = 65536;

// The graphics settings' share of the renderer configuration. `at_construction` adds the
// graphics API and the developer mode.
void map_graphics_config(const n64os::renderer::GraphicsConfig& settings, Prism::RenderUserConfig& config,
                         bool at_construction);

// The presentation mode BMK_PRESENT_MODE selects: "skip" 1, "early" 2, anything else 0.
uint32_t present_mode_from_switch();

// The resolution scale slot's rule for a configuration and swap-chain height.
float resolution_scale_for(const Prism::RenderUserConfig& config, uint32_t swap_chain_height);

// The renderer's chosen API as the runtime numbers it (renderer value + 1 below 3, else 0).
int runtime_api_number(uint32_t renderer_api);

// Where the renderer keeps its own files: <data folder>/prism.
std::string renderer_data_folder();

class PrismContext : public n64os::renderer::RendererContext {
public:
    // `window`: the shell's SDL window. Never throws: a failure of the application's
    // construction or set-up leaves an invalid context with one log line.
    PrismContext(uint8_t* rdram, n64os::WindowHandle window, bool developer_mode);
    ~PrismContext() override;

    bool valid() override;
    int setup_result() override;
    int chosen_api() override;
    bool apply_config(const n64os::renderer::GraphicsConfig& old_config,
                      const n64os::renderer::GraphicsConfig& new_config) override;
    void early_present() override;
    void send_display_list(const n64os::OSTask& task) override;
    void send_rdp_list(uint32_t start, uint32_t end) override;
    void dummy_workload(uint32_t framebuffer) override;
    void update_screen() override;
    void shutdown() override;
    uint32_t display_refresh_rate() override;
    float resolution_scale() override;

    Prism::Application* application() { return application_.get(); }
    const std::vector<QueuedRdpList>& queued_rdp_lists() const { return queued_; }
    // Draws the queued lists in order; with `trim` the last one loses a final full sync.
    void flush_rdp_lists(bool trim);

private:
    int setup_result_ = 0;
    int chosen_api_ = 0;
    std::unique_ptr<Prism::Application> application_;
    std::vector<QueuedRdpList> queued_;
    uint8_t* rdram_ = nullptr;
    uint32_t last_origin_ = 0;
    // The menus were on the picture at the last screen update (Gfx Thread only).
    bool menus_were_visible_ = false;
    // The end for a swap chain that makes no picture was asked for (Gfx Thread only).
    bool no_picture_reported_ = false;
    // The id of the newest present the screen updates asked for (written on the Gfx Thread,
    // read by screenshots).
    std::atomic<uint64_t> newest_present_{0};
    class Capture;
    std::unique_ptr<Capture> capture_;
};

// The renderer factory the runtime calls on its graphics thread.
void create_renderer_context(std::unique_ptr<n64os::renderer::RendererContext>& out, uint8_t* rdram,
                             n64os::WindowHandle window, bool developer_mode);

}  // namespace bmk::renderer
