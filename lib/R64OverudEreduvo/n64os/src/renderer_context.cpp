// The renderer callbacks and the stored graphics settings.
#include "n64os/renderer_context.h"

#include <atomic>
#include <mutex>

#include "dedara/context.h"
#include "n64os/events.h"

namespace n64os::renderer {

namespace {

// Holds the renderer factory, the API name function and the graphics settings in one state object.
// The callbacks are atomics, so one thread can replace them while another loads them; the settings
// are copied in and out under the mutex. A factory must be set before create_render_context runs,
// which otherwise reports a fatal error, while a missing name function only brings in the built-in
// names.
struct RendererState {
    std::atomic<RendererFactory> factory{nullptr};
    std::atomic<GraphicsApiNameFn> name_fn{nullptr};
    std::mutex config_mutex;  // the graphics-config mutex
    GraphicsConfig config;
};

RendererState& state() {
    // Never deleted, so no destructor runs at process exit under a thread still using it.
    static RendererState* s = new RendererState;
    return *s;
}

}  // namespace

void set_renderer_callbacks(RendererFactory factory, GraphicsApiNameFn name_fn) {
    state().factory.store(factory);
    state().name_fn.store(name_fn);
}

void create_render_context(std::unique_ptr<RendererContext>& out, uint8_t* rdram, WindowHandle window,
                           bool developer_mode) {
    RendererFactory factory = state().factory.load();
    if (!factory) {
        dedara::show_error_message("[Error] The mandatory render callback `create_render_context` was not registered");
        dedara::fatal_exit(__FILE__, __LINE__, "create_render_context", 1);
    }
    factory(out, rdram, window, developer_mode);
}

std::string get_graphics_api_name(int api) {
    if (GraphicsApiNameFn name_fn = state().name_fn.load()) {
        std::string out;
        name_fn(out, api);
        return out;
    }
    switch (api) {
        case kApiAuto: return "Auto";
        case kApiD3D12: return "D3D12";
        case kApiVulkan: return "Vulkan";
        case kApiMetal: return "Metal";
        default: return "[Unknown graphics API]";
    }
}

void set_graphics_config(const GraphicsConfig& config) {
    {
        std::lock_guard lock(state().config_mutex);
        state().config = config;
    }
    // Asked for after the inner block has stored the settings and released the mutex, so whoever
    // acts on the request can call get_graphics_config without blocking on this call.
    request_config_update();
}

GraphicsConfig get_graphics_config() {
    std::lock_guard lock(state().config_mutex);
    return state().config;
}

void reset_renderer_for_tests() {
    set_renderer_callbacks(nullptr, nullptr);
    std::lock_guard lock(state().config_mutex);
    state().config = GraphicsConfig{};
}

}  // namespace n64os::renderer
