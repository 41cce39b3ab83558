#pragma once
// The menus on screen: the renderer's three UI hooks. The draw hook runs on the present
// thread once per present; on the first one it starts Dear ImGui's Vulkan back end on the
// renderer's device, and on every one it records the menus' last completed ImGui frame
// into the presented framebuffer, over the game picture and under the inspector. The
// shutdown hook takes the back end down when the renderer ends.
#include <cstdint>

#include <vulkan/vulkan_core.h>

namespace rhi {
struct RenderCommandList;
struct RenderDevice;
struct RenderFramebuffer;
struct RenderInterface;
}  // namespace rhi

namespace bmk::menus {

enum class MenuRenderBackend : int32_t { None = 0, Direct3D12 = 1, Vulkan = 2, Unsupported = 3 };

// Registers the three hooks; once, before the renderer is set up.
void install_menu_render_hooks();

void setup_menu_rendering(rhi::RenderInterface* render_interface, rhi::RenderDevice* device);
void render_menus_hook(rhi::RenderCommandList* list, rhi::RenderFramebuffer* framebuffer);
void shutdown_menu_rendering();

// The back end in use; whether it is running is the menu layer's menu_render_ready().
// Only the tests call this: to read back the back end chosen.
MenuRenderBackend menu_render_backend();
// The result check handed to ImGui's Vulkan back end.
void report_imgui_vulkan_error(VkResult result);

// Marks the back end ready without one (headless tests of the driver).
void set_menu_render_ready_for_tests(bool ready);

}  // namespace bmk::menus
