// What the present queue needs of the inspector's ImGui side. The application creates the
// inspector when the developer opens it and hands it to the present queue, which owns it
// under its inspector mutex: the present step draws it into the frame's command list, the
// window's event filters pass it their input, and the queue shuts it down before freeing it.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;

namespace rhi {
struct RenderCommandList;
}

namespace Prism {

class PresentInspector {
public:
    virtual ~PresentInspector() = default;

    // The settings file ImGui loads and saves its window layout with.
    virtual void setIniPath(const std::string& path) = 0;
    // True when the inspector takes the window message (it goes no further).
    virtual bool handleWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
    // True when the inspector takes the SDL event.
    virtual bool handleSDLEvent(const SDL_Event* event) = 0;
    // Renders the inspector's latest ImGui draw data into `commandList`, under the
    // inspector's own mutex.
    virtual void draw(rhi::RenderCommandList* commandList) = 0;
    // Tears down the ImGui back ends and contexts; called once, before the inspector is freed.
    virtual void shutdown() = 0;
};

}  // namespace Prism
