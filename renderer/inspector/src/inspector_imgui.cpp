/*
 * Owns an ImGui context and carries it through each frame, with SDL input and a Vulkan back end
 * that may each be absent. A frame runs newFrame, the windows' own ImGui calls and endFrame; draw
 * then records the finished draw data into a command list. newFrame takes the frame mutex and the
 * ImGui lock and endFrame gives them back, so the two must be paired on one thread. Other code
 * here that touches the context does so under the same ImGui lock and puts the previous context
 * back.
 */
#include "prism/inspector/inspector_imgui.h"

#include "prism/common/imgui_lock.h"
#include "prism/inspector/debug_draw.h"
#include "rhi/vulkan.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>
#include <backends/imgui_impl_vulkan.h>

#include <cstdio>
#include <unordered_map>

namespace Prism {

// ImGui keeps the IniFilename pointer without copying the text, so the string has to outlive the
// call that sets it.
std::string inspectorIniPath;

void checkImGuiVulkanResult(VkResult result) {
    if (result != VK_SUCCESS) {
        std::fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", static_cast<unsigned>(result));
    }
}

namespace {

// Makes `context` current under the ImGui lock for a scope and puts the previous one back.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* context) : lock(imguiMutex()), previous(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    // Declared first, so the lock is held before the current context is read, and released only
    // after the destructor body has restored that context. The mutex is recursive, so a scope may
    // nest on a thread that already holds it.
    std::lock_guard<std::recursive_mutex> lock;
    ImGuiContext* previous;
};

struct LoaderData {
    PFN_vkGetInstanceProcAddr getInstanceProcAddr;
    VkInstance instance;
};

PFN_vkVoidFunction loadVulkanFunction(const char* name, void* userData) {
    const auto* data = static_cast<const LoaderData*>(userData);
    return data->getInstanceProcAddr(data->instance, name);
}

}  // namespace

InspectorImGui::InspectorImGui(rhi::RenderDevice* device, rhi::RenderSwapChain* swapChain, int32_t graphicsAPI,
                               SDL_Window* sdlWindow, uint32_t framesInFlight)
    : device(device), swapChain(swapChain), graphicsAPI(graphicsAPI), sdlWindow(sdlWindow) {
    // The scope's restore also covers the SetCurrentContext below: the caller gets back the
    // context it had, not the new one.
    ContextScope scope(nullptr);
    IMGUI_CHECKVERSION();
    imguiContext = ImGui::CreateContext();
    ImGui::SetCurrentContext(imguiContext);
    // The inspector gets no plotting (ImPlot) context: no plotting library is part of this
    // build, and none of the inspector's windows draws a plot.
    ImGuiIO& io = ImGui::GetIO();
    // No settings file until a user folder is given (ImGui would write into the working
    // directory otherwise).
    io.IniFilename = nullptr;
    ImGui::StyleColorsDark();

    if (sdlWindow != nullptr) {
        sdlBound = ImGui_ImplSDL2_InitForVulkan(sdlWindow);
    }
    if (graphicsAPI == kGraphicsAPIVulkan && device != nullptr && swapChain != nullptr) {
        initVulkan(framesInFlight);
    }
    if (!vulkanBound) {
        // No graphics back end builds the font atlas; frames still need it.
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
}

InspectorImGui::~InspectorImGui() {
    if (!shutDown) {
        shutdown();
    }
}

void InspectorImGui::initVulkan(uint32_t framesInFlight) {
    auto* vkDevice = static_cast<rhi::VulkanDevice*>(device);
    auto* vkSwapChain = static_cast<rhi::VulkanSwapChain*>(swapChain);
    rhi::VulkanInterface* renderInterface = vkDevice->renderInterface;

    LoaderData loader{renderInterface->global.vkGetInstanceProcAddr, renderInterface->instance};
    ImGui_ImplVulkan_LoadFunctions(loadVulkanFunction, &loader);

    releaseVulkanResources();
    vulkan = std::make_unique<VulkanResources>();
    vulkan->device = vkDevice->vk;
    const VkFormat format = vkSwapChain->pickedSurfaceFormat.format;
    // ImGui builds its pipeline against this pass, and the pass active in draw has to be
    // compatible with it, hence the swap chain's format and a single sample. The pool's one image
    // descriptor is for the font texture.
    vulkan->renderPass = rhi::VulkanGraphicsPipeline::createRenderPass(vkDevice, &format, 1, VK_FORMAT_UNDEFINED,
                                                                       VK_SAMPLE_COUNT_1_BIT);
    vulkan->descriptorPool = rhi::VulkanDescriptorSet::createDescriptorPool(
        vkDevice, {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}}, false);
    if (vulkan->renderPass == VK_NULL_HANDLE || vulkan->descriptorPool == VK_NULL_HANDLE) {
        releaseVulkanResources();
        return;
    }

    // At least 2 images are reported, matching MinImageCount: 1 frame in flight becomes 2, while 3
    // stays 3.
    const uint32_t imageCount = framesInFlight < 2 ? 2 : framesInFlight;
    ImGui_ImplVulkan_InitInfo info = {};
    info.Instance = renderInterface->instance;
    info.PhysicalDevice = vkDevice->physicalDevice;
    info.Device = vkDevice->vk;
    info.QueueFamily = vkSwapChain->commandQueue->familyIndex;
    info.Queue = vkSwapChain->commandQueue->queue->vk;
    info.DescriptorPool = vulkan->descriptorPool;
    info.MinImageCount = 2;
    info.ImageCount = imageCount;
    info.CheckVkResultFn = checkImGuiVulkanResult;
    vulkanBound = ImGui_ImplVulkan_Init(&info, vulkan->renderPass);
    if (vulkanBound && !uploadFonts()) {
        // Without its font texture the back end draws nothing that exists.
        ImGui_ImplVulkan_Shutdown();
        vulkanBound = false;
    }
}

bool InspectorImGui::uploadFonts() {
    auto* vkSwapChain = static_cast<rhi::VulkanSwapChain*>(swapChain);
    std::unique_ptr<rhi::RenderCommandList> commandList = vkSwapChain->commandQueue->createCommandList();
    std::unique_ptr<rhi::RenderCommandFence> fence = device->createCommandFence();
    if (commandList == nullptr || fence == nullptr) {
        return false;  // the device refused them and said so
    }
    commandList->begin();
    ImGui_ImplVulkan_CreateFontsTexture(static_cast<rhi::VulkanCommandList*>(commandList.get())->vk);
    commandList->end();
    const rhi::RenderCommandList* lists[] = {commandList.get()};
    vkSwapChain->commandQueue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    // The GPU reads the upload buffer until the fence is signalled, so the wait has to come before
    // the upload objects are destroyed.
    vkSwapChain->commandQueue->waitForCommandFence(fence.get());
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    return true;
}

// Copes with a setup that stopped half-way: null handles are skipped, and a second call finds
// vulkan empty and returns.
void InspectorImGui::releaseVulkanResources() {
    if (!vulkan) {
        return;
    }
    auto* vkDevice = static_cast<rhi::VulkanDevice*>(device);
    if (vulkan->renderPass != VK_NULL_HANDLE) {
        vkDevice->fn.vkDestroyRenderPass(vulkan->device, vulkan->renderPass, nullptr);
    }
    if (vulkan->descriptorPool != VK_NULL_HANDLE) {
        vkDevice->fn.vkDestroyDescriptorPool(vulkan->device, vulkan->descriptorPool, nullptr);
    }
    vulkan.reset();
}

void InspectorImGui::setIniPath(const std::string& path) {
    ContextScope scope(imguiContext);
    inspectorIniPath = path;
    // Fetched after the assignment, which may move the string's storage.
    ImGui::GetIO().IniFilename = inspectorIniPath.c_str();
}

void InspectorImGui::newFrame() {
    // The frame mutex comes before the ImGui lock, as in draw; opposite orders in the two places
    // could deadlock. Both stay held until endFrame.
    frameMutex.lock();
    imguiMutex().lock();
    previousContext = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imguiContext);
    if (sdlBound) {
        ImGui_ImplSDL2_NewFrame();
    }
    if (vulkanBound) {
        ImGui_ImplVulkan_NewFrame();
    }
    ImGui::NewFrame();
    currentDebugDrawContext()->reset();
}

void InspectorImGui::endFrame() {
    // Has to run while the inspector's context is still current; only then is the previous one
    // restored and the locks released in reverse order.
    ImGui::Render();
    currentDebugDrawContext()->endFrame();
    ImGui::SetCurrentContext(previousContext);
    previousContext = nullptr;
    imguiMutex().unlock();
    frameMutex.unlock();
}

void InspectorImGui::draw(rhi::RenderCommandList* commandList) {
    // Waits for a frame under construction, so the draw data is complete. This mutex is not
    // recursive, so draw must not be called between newFrame and endFrame on the same thread.
    std::lock_guard<std::mutex> frameLock(frameMutex);
    ContextScope scope(imguiContext);
    ImDrawData* drawData = ImGui::GetDrawData();
    if (drawData == nullptr || !vulkanBound || commandList == nullptr) {
        return;
    }
    auto* list = static_cast<rhi::VulkanCommandList*>(commandList);
    // ImGui draws inside the swap-chain framebuffer's render pass, which the command list
    // begins only when it first draws.
    if (list->activeRenderPass == VK_NULL_HANDLE && list->targetFramebuffer != nullptr) {
        const rhi::VulkanFramebuffer* target = list->targetFramebuffer;
        VkRenderPassBeginInfo beginInfo = {};
        beginInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        beginInfo.renderPass = target->renderPass;
        beginInfo.framebuffer = target->vk;
        beginInfo.renderArea.extent = {target->width, target->height};
        static_cast<rhi::VulkanDevice*>(device)->fn.vkCmdBeginRenderPass(list->vk, &beginInfo,
                                                                         VK_SUBPASS_CONTENTS_INLINE);
        // Records the open pass on the list; without it the check below would return before
        // anything is drawn.
        list->activeRenderPass = target->renderPass;
    }
    if (list->activeRenderPass == VK_NULL_HANDLE) {
        return;
    }
    ImGui_ImplVulkan_RenderDrawData(drawData, list->vk);
}

bool InspectorImGui::handleWindowMessage(uint32_t, uint64_t, int64_t) { return false; }

// ImGui sees the event first, and the result tells the caller whether ImGui claims it. A key press
// while a text field has focus returns true; event types outside the two groups still reach ImGui
// but return false.
bool InspectorImGui::handleSDLEvent(const SDL_Event* event) {
    if (event == nullptr || !sdlBound) {
        return false;
    }
    ContextScope scope(imguiContext);
    if (!ImGui_ImplSDL2_ProcessEvent(event)) {
        return false;
    }
    const ImGuiIO& io = ImGui::GetIO();
    switch (event->type) {
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return io.WantCaptureKeyboard;
        default:
            return false;
    }
}

void InspectorImGui::shutdown() {
    if (shutDown) {
        return;
    }
    shutDown = true;
    std::lock_guard<std::recursive_mutex> lock(imguiMutex());
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(imguiContext);
    // The order matters: the back end frees its objects while the descriptor pool and the context
    // still exist, then the pool and render pass go, and the context goes last.
    if (vulkanBound) {
        ImGui_ImplVulkan_Shutdown();
        vulkanBound = false;
    }
    releaseVulkanResources();
    if (sdlBound) {
        ImGui_ImplSDL2_Shutdown();
        sdlBound = false;
    }
    ImGui::DestroyContext(imguiContext);
    // If the inspector's context was the current one, null is set instead of a destroyed context.
    // ContextScope would restore it blindly, so the switch is done by hand here.
    ImGui::SetCurrentContext(previous == imguiContext ? nullptr : previous);
    imguiContext = nullptr;
}

}  // namespace Prism
