#pragma once
// The inspector's own ImGui context: bound to the renderer's window (ImGui's SDL2 back end)
// and device (ImGui's Vulkan back end), it opens and closes each inspector frame, forwards
// window input and records the finished draw data into the present command list.
//
// It exists only while the inspector is open; the present queue owns it under its mutex.
// Every operation takes the process's one ImGui lock and makes this context current for its
// run; a frame holds the lock (and `frameMutex`) from `newFrame` to `endFrame`, so the lock
// order is: present queue mutex, then `frameMutex`, then the ImGui lock.
//
// Graphics APIs: 1 Vulkan; any other value binds no graphics back end (Direct3D 12 does not
// exist on this platform), and then the font atlas is built on the CPU so frames can still
// be built. Without an SDL window no platform back end is bound: the caller sets ImGui's
// display size and input itself (window messages of other platforms are never taken).
#include "prism/queues/present_inspector.h"

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct ImGuiContext;
struct SDL_Window;

namespace rhi {
struct RenderDevice;
struct RenderSwapChain;
struct RenderCommandList;
}  // namespace rhi

namespace Prism {

// The UTF-8 path of the inspector's settings file. ImGui's settings-file name points into
// it, so it lives for the whole run; empty until a user folder is given.
extern std::string inspectorIniPath;

// Prints "ImGui Vulkan Backend failed with error code 0x%X.\n" to stderr for a non-zero result.
void checkImGuiVulkanResult(VkResult result);

class InspectorImGui : public PresentInspector {
public:
    static constexpr int32_t kGraphicsAPID3D12 = 0;
    static constexpr int32_t kGraphicsAPIVulkan = 1;

    // The render pass and descriptor pool made for ImGui's Vulkan back end.
    struct VulkanResources {
        VkDevice device = VK_NULL_HANDLE;
        VkRenderPass renderPass = VK_NULL_HANDLE;
        VkDescriptorPool descriptorPool = VK_NULL_HANDLE;
    };

    // `framesInFlight`: how many present command lists may be in flight at once; the Vulkan
    // back end keeps that many vertex and index buffers and rotates over them.
    InspectorImGui(rhi::RenderDevice* device, rhi::RenderSwapChain* swapChain, int32_t graphicsAPI,
                   SDL_Window* sdlWindow, uint32_t framesInFlight = 2);
    // Shuts down when `shutdown` was not called.
    ~InspectorImGui() override;
    InspectorImGui(const InspectorImGui&) = delete;
    InspectorImGui& operator=(const InspectorImGui&) = delete;

    // ImGui loads and saves its window layout from this file from now on.
    void setIniPath(const std::string& path) override;

    // Starts an inspector frame and returns with `frameMutex` and the ImGui lock held and
    // this context current; `endFrame` on the same thread ends it.
    void newFrame();
    void endFrame();

    // Records the last finished frame's draw data into the command list (nothing before the
    // first `endFrame`). The command list's framebuffer is the swap-chain image's.
    void draw(rhi::RenderCommandList* commandList) override;

    // No platform here delivers window messages: always false.
    bool handleWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    // Passes the event to ImGui's SDL2 back end; true when ImGui wants the mouse (mouse
    // motion, buttons, wheel) or the keyboard (key down and up) and took the event.
    bool handleSDLEvent(const SDL_Event* event) override;

    void shutdown() override;

    ImGuiContext* context() const { return imguiContext; }
    const VulkanResources* vulkanResources() const { return vulkan.get(); }
    bool vulkanBackendBound() const { return vulkanBound; }
    bool sdlBackendBound() const { return sdlBound; }

    rhi::RenderDevice* const device;
    rhi::RenderSwapChain* const swapChain;
    const int32_t graphicsAPI;
    SDL_Window* const sdlWindow;
    std::mutex frameMutex;

private:
    void initVulkan(uint32_t framesInFlight);
    // False when the device refused the command list or fence of the upload.
    bool uploadFonts();
    void releaseVulkanResources();

    std::unique_ptr<VulkanResources> vulkan;
    ImGuiContext* imguiContext = nullptr;
    ImGuiContext* previousContext = nullptr;  // put back by `endFrame`
    bool vulkanBound = false;
    bool sdlBound = false;
    bool shutDown = false;
};

}  // namespace Prism
