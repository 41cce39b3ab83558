#include "menus/render_hooks.h"

#include <imgui.h>
#include <backends/imgui_impl_vulkan.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "menus/menu_layer.h"
#include "prism/gbi/gbi.h"
#include "rhi/vulkan.h"

namespace bmk::menus {

namespace {

// The renderer's swap chain keeps three images (triple buffering), and the present thread
// waits for each frame before it records the next: ImGui's per-frame vertex buffers are
// reused after this many draws.
constexpr uint32_t kMenuFramesInFlight = 3;

MenuRenderBackend backend = MenuRenderBackend::None;
VkDescriptorPool descriptor_pool = VK_NULL_HANDLE;
rhi::VulkanDevice* pool_device = nullptr;

struct LoaderData {
    PFN_vkGetInstanceProcAddr get_instance_proc_addr;
    VkInstance instance;
};

PFN_vkVoidFunction load_vulkan_function(const char* name, void* user_data) {
    const auto* data = static_cast<const LoaderData*>(user_data);
    return data->get_instance_proc_addr(data->instance, name);
}

class CurrentContext {
public:
    explicit CurrentContext(ImGuiContext* ctx) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(ctx); }
    ~CurrentContext() { ImGui::SetCurrentContext(previous_); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;

private:
    ImGuiContext* previous_;
};

void unsupported() {
    std::fprintf(stderr, "[bmk] ui: unsupported graphics API, no menus\n");
    backend = MenuRenderBackend::Unsupported;
}

void destroy_pool() {
    if (descriptor_pool != VK_NULL_HANDLE && pool_device != nullptr) {
        pool_device->fn.vkDestroyDescriptorPool(pool_device->vk, descriptor_pool, nullptr);
    }
    descriptor_pool = VK_NULL_HANDLE;
    pool_device = nullptr;
}

void init_vulkan(rhi::VulkanCommandList* list, const rhi::VulkanFramebuffer* framebuffer) {
    rhi::VulkanDevice* device = framebuffer->device;
    rhi::VulkanInterface* render_interface = device != nullptr ? device->renderInterface : nullptr;
    if (render_interface == nullptr || list->queue == nullptr || list->queue->queue == nullptr) {
        unsupported();
        return;
    }
    LoaderData loader{render_interface->global.vkGetInstanceProcAddr, render_interface->instance};
    ImGui_ImplVulkan_LoadFunctions(load_vulkan_function, &loader);

    // The back end frees its font set when it shuts down, hence the free flag.
    destroy_pool();
    const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1};
    VkDescriptorPoolCreateInfo pool_info = {};
    pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool_info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = 1;
    pool_info.pPoolSizes = &size;
    const VkResult result = device->fn.vkCreateDescriptorPool(device->vk, &pool_info, nullptr, &descriptor_pool);
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "vkCreateDescriptorPool failed with error code 0x%X.\n", unsigned(result));
        descriptor_pool = VK_NULL_HANDLE;
        unsupported();
        return;
    }
    pool_device = device;

    ImGui_ImplVulkan_InitInfo info = {};
    info.Instance = render_interface->instance;
    info.PhysicalDevice = device->physicalDevice;
    info.Device = device->vk;
    info.QueueFamily = list->queue->familyIndex;
    info.Queue = list->queue->queue->vk;
    info.PipelineCache = VK_NULL_HANDLE;
    info.DescriptorPool = descriptor_pool;
    info.Subpass = 0;
    info.MinImageCount = 2;
    info.ImageCount = kMenuFramesInFlight;
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.Allocator = nullptr;
    info.CheckVkResultFn = report_imgui_vulkan_error;
    if (!ImGui_ImplVulkan_Init(&info, framebuffer->renderPass)) {
        destroy_pool();
        unsupported();
        return;
    }

    // The font atlas goes up in a command list of its own on the same queue; the queue's
    // submission lock is taken by the submission, and the fence is waited for.
    std::unique_ptr<rhi::RenderCommandList> upload = list->queue->createCommandList();
    std::unique_ptr<rhi::RenderCommandFence> fence = device->createCommandFence();
    upload->begin();
    ImGui_ImplVulkan_CreateFontsTexture(static_cast<rhi::VulkanCommandList*>(upload.get())->vk);
    upload->end();
    const rhi::RenderCommandList* lists[] = {upload.get()};
    list->queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    list->queue->waitForCommandFence(fence.get());
    ImGui_ImplVulkan_DestroyFontUploadObjects();

    backend = MenuRenderBackend::Vulkan;
    std::fprintf(stderr, "[bmk] ui: Vulkan backend ready\n");
}

}  // namespace

void install_menu_render_hooks() {
    Prism::setRenderHooks(&setup_menu_rendering, &render_menus_hook, &shutdown_menu_rendering);
}

void setup_menu_rendering(rhi::RenderInterface*, rhi::RenderDevice*) {}

void render_menus_hook(rhi::RenderCommandList* list, rhi::RenderFramebuffer* framebuffer) {
    std::lock_guard lock(get_menus_mutex());
    ImGuiContext* context = menus_context();
    if (context == nullptr) return;
    CurrentContext current(context);

    if (backend == MenuRenderBackend::None) {
        auto* vulkan_list = dynamic_cast<rhi::VulkanCommandList*>(list);
        auto* vulkan_framebuffer = dynamic_cast<const rhi::VulkanFramebuffer*>(framebuffer);
        if (vulkan_list != nullptr && vulkan_framebuffer != nullptr) {
            init_vulkan(vulkan_list, vulkan_framebuffer);
        } else {
            // Direct3D 12's ImGui back end does not exist on this platform.
            unsupported();
        }
        set_menu_render_ready(backend == MenuRenderBackend::Direct3D12 || backend == MenuRenderBackend::Vulkan);
    }

    if (!menu_render_ready() || !menus_visible()) return;
    ImDrawData* draw_data = ImGui::GetDrawData();
    if (draw_data == nullptr || draw_data->CmdListsCount == 0) return;
    if (backend == MenuRenderBackend::Vulkan) {
        auto* vulkan_list = static_cast<rhi::VulkanCommandList*>(list);
        vulkan_list->ensureRenderPass();
        ImGui_ImplVulkan_RenderDrawData(draw_data, vulkan_list->vk);
    }
}

void shutdown_menu_rendering() {
    std::lock_guard lock(get_menus_mutex());
    set_menu_render_ready(false);
    if (backend == MenuRenderBackend::Vulkan) {
        ImGuiContext* context = menus_context();
        if (context != nullptr) {
            CurrentContext current(context);
            ImGui_ImplVulkan_Shutdown();
        }
        destroy_pool();
    }
    backend = MenuRenderBackend::None;
}

MenuRenderBackend menu_render_backend() {
    std::lock_guard lock(get_menus_mutex());
    return backend;
}

void report_imgui_vulkan_error(VkResult result) {
    if (result == VK_SUCCESS) return;
    std::fprintf(stderr, "[bmk] ui: ImGui Vulkan backend error 0x%X\n", uint32_t(result));
}

void set_menu_render_ready_for_tests(bool ready) { set_menu_render_ready(ready); }

}  // namespace bmk::menus
