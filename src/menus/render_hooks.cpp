#include "menus/render_hooks.h"

#include <imgui.h>
#include <backends/imgui_impl_vulkan.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "common/start_limits.h"
#include "dedara/runtime.h"
#include "menus/menu_layer.h"
#include "prism/gbi/gbi.h"
#include "rhi/vulkan.h"

namespace bmk::menus {

namespace {

// ImGui's back end keeps one set of vertex and index buffers per frame in flight and takes
// them in turn. The present thread waits for each frame before it records the next, so the
// set a draw reuses is never still in use: two are enough, whatever number of images the
// renderer's swap chain keeps.
constexpr uint32_t kMenuFramesInFlight = 2;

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

// A step of the back end's set-up that failed, in words for the start-up failure line.
class SetupFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Set under the menus' lock while the back end is set up and the font atlas goes up: a
// Vulkan call of ImGui's back end that fails then ends the set-up, since the back end
// itself would go on with the object it did not get (and crash in the driver).
bool setting_up = false;

std::string vulkan_failure(const char* call, VkResult result) {
    char text[128];
    std::snprintf(text, sizeof text, "%s failed with error code 0x%X", call, unsigned(result));
    return text;
}

void check(const char* call, VkResult result) {
    if (result != VK_SUCCESS) throw SetupFailure(vulkan_failure(call, result));
}

void check_imgui_vulkan_result(VkResult result) {
    report_imgui_vulkan_error(result);
    if (setting_up && result < 0) throw SetupFailure(vulkan_failure("a Vulkan call of ImGui's back end", result));
}

// The atlas in RGBA, converted here rather than by ImGui, whose own conversion writes
// through an allocation it never checks.
void convert_font_pixels() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (atlas->TexPixelsRGBA32 != nullptr) return;
    unsigned char* alpha = nullptr;
    int width = 0;
    int height = 0;
    atlas->GetTexDataAsAlpha8(&alpha, &width, &height);
    if (alpha == nullptr || width <= 0 || height <= 0) throw SetupFailure("the menus' font atlas was not built");
    const std::size_t count = std::size_t(width) * std::size_t(height);
    auto* rgba = static_cast<unsigned int*>(ImGui::MemAlloc(count * 4));
    if (rgba == nullptr) throw SetupFailure("no memory for the menus' font atlas");
    for (std::size_t i = 0; i < count; i++) rgba[i] = IM_COL32(255, 255, 255, alpha[i]);
    atlas->TexPixelsRGBA32 = rgba;
}

// The font upload's own command buffer and fence, released on every path.
struct FontUpload {
    rhi::VulkanDevice* device;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;

    explicit FontUpload(rhi::VulkanDevice* d) : device(d) {}
    FontUpload(const FontUpload&) = delete;
    FontUpload& operator=(const FontUpload&) = delete;
    ~FontUpload() {
        if (fence != VK_NULL_HANDLE) device->fn.vkDestroyFence(device->vk, fence, nullptr);
        if (buffer != VK_NULL_HANDLE) device->fn.vkFreeCommandBuffers(device->vk, pool, 1, &buffer);
        if (pool != VK_NULL_HANDLE) device->fn.vkDestroyCommandPool(device->vk, pool, nullptr);
    }
};

// The font atlas goes up in a command buffer of its own on the presenting queue (under the
// queue's submission lock), and the fence is waited for. Every result is checked.
void upload_fonts(rhi::VulkanCommandList* list, rhi::VulkanDevice* device) {
    convert_font_pixels();
    const rhi::VulkanDeviceFunctions& fn = device->fn;
    FontUpload upload(device);
    VkCommandPoolCreateInfo pool_info = {};
    pool_info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    pool_info.queueFamilyIndex = list->queue->familyIndex;
    check("vkCreateCommandPool", fn.vkCreateCommandPool(device->vk, &pool_info, nullptr, &upload.pool));
    VkCommandBufferAllocateInfo buffer_info = {};
    buffer_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    buffer_info.commandPool = upload.pool;
    buffer_info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    buffer_info.commandBufferCount = 1;
    check("vkAllocateCommandBuffers", fn.vkAllocateCommandBuffers(device->vk, &buffer_info, &upload.buffer));
    VkCommandBufferBeginInfo begin_info = {};
    begin_info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin_info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check("vkBeginCommandBuffer", fn.vkBeginCommandBuffer(upload.buffer, &begin_info));
    if (!ImGui_ImplVulkan_CreateFontsTexture(upload.buffer)) throw SetupFailure("ImGui did not upload the font atlas");
    check("vkEndCommandBuffer", fn.vkEndCommandBuffer(upload.buffer));
    VkFenceCreateInfo fence_info = {};
    fence_info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    check("vkCreateFence", fn.vkCreateFence(device->vk, &fence_info, nullptr, &upload.fence));
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &upload.buffer;
    {
        std::lock_guard lock(*list->queue->queue->mutex);
        check("vkQueueSubmit", fn.vkQueueSubmit(list->queue->queue->vk, 1, &submit, upload.fence));
    }
    check("vkWaitForFences", fn.vkWaitForFences(device->vk, 1, &upload.fence, VK_TRUE, UINT64_MAX));
    ImGui_ImplVulkan_DestroyFontUploadObjects();
}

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
    info.CheckVkResultFn = check_imgui_vulkan_result;
    setting_up = true;
    try {
        if (!ImGui_ImplVulkan_Init(&info, framebuffer->renderPass)) {
            setting_up = false;
            destroy_pool();
            unsupported();
            return;
        }
        upload_fonts(list, device);
    } catch (const SetupFailure& e) {
        // No menus without their font; the start ends with the cause, as the game cannot
        // be left or set up without them.
        setting_up = false;
        if (ImGui::GetIO().BackendRendererUserData != nullptr) {
            ImGui_ImplVulkan_DestroyFontUploadObjects();
            ImGui_ImplVulkan_Shutdown();
        }
        destroy_pool();
        backend = MenuRenderBackend::Unsupported;
        std::fprintf(stderr, "[bmk] ui: the menus cannot be set up: %s\n", e.what());
        dedara::report_start_failure(std::string("the menus cannot be set up: ") + e.what());
        return;
    }
    setting_up = false;

    backend = MenuRenderBackend::Vulkan;
    std::fprintf(stderr, "[bmk] ui: Vulkan backend ready\n");
}

}  // namespace

void install_menu_render_hooks() {
    Prism::setRenderHooks(&setup_menu_rendering, &render_menus_hook, &shutdown_menu_rendering);
}

void setup_menu_rendering(rhi::RenderInterface*, rhi::RenderDevice* device) {
    // The first moment the device is known, before the renderer builds anything on it: the
    // software driver crashed under a data limit too small for it, inside the driver and in
    // the renderer's threads, where its memory ran short. The start ends with the limit's
    // line instead (the renderer's set-up passes the error on to its caller).
    const bool memory_in_process = device != nullptr && device->getDescription().type == rhi::RenderDeviceType::CPU;
    if (const std::string line = check_data_limit(memory_in_process); !line.empty()) throw start_limit_error(line);
}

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
