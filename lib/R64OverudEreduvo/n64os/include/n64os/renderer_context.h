#pragma once
// The interface through which the runtime drives a renderer. The runtime does not draw: a
// factory registered by the shell creates a RendererContext on the Gfx Thread, and every
// operation of the context is called on that thread.
#include <cstdint>
#include <memory>
#include <string>

#include "n64os/task.h"

namespace n64os {

// The shell's window: its native handle and the id of the thread that created it.
struct WindowHandle {
    void* window;
    uint32_t thread_id;
};

namespace renderer {

// Graphics API numbers.
inline constexpr int kApiAuto = 0;
inline constexpr int kApiD3D12 = 1;
inline constexpr int kApiVulkan = 2;
inline constexpr int kApiMetal = 3;

// Setup results of a context.
inline constexpr int kSetupSuccess = 0;
inline constexpr int kSetupLibrariesFailed = 1;
inline constexpr int kSetupApiNotSupported = 2;
inline constexpr int kSetupApiFailed = 3;
inline constexpr int kSetupNoDevice = 4;
// The context has said itself why it failed (the system refused it a thread or memory).
inline constexpr int kSetupResourcesShort = 5;

// Graphics settings, from the shell's settings to the renderer. The runtime reads only the
// developer mode and otherwise copies the record whole.
class GraphicsConfig {
public:
    virtual ~GraphicsConfig() = default;

    bool developer_mode = false;
    int resolution = 0;
    int window_mode = 0;  // 1 = full screen
    int extended_aspect = 0;
    int graphics_api = 0;
    int aspect_ratio = 0;  // 1 = expand
    int antialiasing = 0;
    int refresh_rate = 0;
    int high_precision_framebuffer = 0;
    int manual_refresh_rate = 0;  // 20 to 360
    int downsampling = 0;         // 1 to 4
};

class RendererContext {
public:
    virtual ~RendererContext() = default;
    virtual bool valid() = 0;
    virtual int setup_result() = 0;
    virtual int chosen_api() = 0;
    // True when the renderer took the new settings.
    virtual bool apply_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) = 0;
    // Switches the renderer's presentation to its early mode (not called by the runtime).
    virtual void early_present() = 0;
    virtual void send_display_list(const OSTask& task) = 0;
    virtual void send_rdp_list(uint32_t start, uint32_t end) = 0;
    virtual void dummy_workload(uint32_t framebuffer) = 0;
    // The renderer reads the presented VI registers through get_vi_regs.
    virtual void update_screen() = 0;
    virtual void shutdown() = 0;
    virtual uint32_t display_refresh_rate() = 0;
    virtual float resolution_scale() = 0;
};

using RendererFactory = void (*)(std::unique_ptr<RendererContext>& out, uint8_t* rdram, WindowHandle window,
                                 bool developer_mode);
using GraphicsApiNameFn = void (*)(std::string& out, int api);

void set_renderer_callbacks(RendererFactory factory, GraphicsApiNameFn name_fn);
// Calls the factory; a missing factory is fatal.
void create_render_context(std::unique_ptr<RendererContext>& out, uint8_t* rdram, WindowHandle window,
                           bool developer_mode);
std::string get_graphics_api_name(int api);

// Stores a copy and asks the Gfx Thread to hand it to the renderer.
void set_graphics_config(const GraphicsConfig& config);
// A copy of the stored settings, taken under their mutex.
GraphicsConfig get_graphics_config();

// Tests: forget the callbacks and zero the stored settings.
void reset_renderer_for_tests();

}  // namespace renderer
}  // namespace n64os
