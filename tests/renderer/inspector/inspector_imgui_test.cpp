// The inspector's ImGui context on an SDL window under a private Xvfb server and Mesa's
// software Vulkan driver (validation on): opened and closed repeatedly without leaving
// anything behind, frames drawn into the swap chain, input forwarding and the settings file.
#include "prism/inspector/inspector_imgui.h"

#include "headless_inspector.h"
#include "prism/common/imgui_lock.h"
#include "testkit/call_log_command_list.h"
#include "testkit/temp_dir.h"
#include "testkit/vulkan_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace inspector_test {
namespace {

// An inspector whose Vulkan back end is not bound still runs its frames, draws nothing into
// the command list and shuts down.
void expectFramesWithoutTheVulkanBackEnd(Prism::InspectorImGui& inspector) {
    EXPECT_FALSE(inspector.vulkanBackendBound());
    EXPECT_EQ(inspector.vulkanResources(), nullptr);
    inspector.newFrame();
    inspector.endFrame();
    prism_test::CallLogCommandList log;
    inspector.draw(&log);
    EXPECT_TRUE(log.calls.empty());
    inspector.shutdown();
}

class InspectorVulkanTest : public rhi_test::VulkanDeviceTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xvfb.start(&error)) << error;
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("inspector", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240,
                                  SDL_WINDOW_VULKAN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        VulkanDeviceTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        rhi::RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = 2;
        swapChain = queue->createSwapChain(desc);
        ASSERT_TRUE(swapChain->resize());
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            acquireSemaphores.push_back(device->createCommandSemaphore());
            drawSemaphores.push_back(device->createCommandSemaphore());
        }
    }

    void TearDown() override {
        if (device) {
            device->fn.vkDeviceWaitIdle(device->vk);
        }
        acquireSemaphores.clear();
        drawSemaphores.clear();
        swapChain.reset();
        VulkanDeviceTest::TearDown();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Records the inspector into a swap-chain image, presents it and waits for the commands;
    // with `clearFirst` the image is cleared before (as a picture is drawn before the
    // inspector), so that the render pass is already begun when the inspector draws.
    void presentFrame(Prism::InspectorImGui& inspector, bool clearFirst = false) {
        rhi::RenderCommandSemaphore* acquired = acquireSemaphores[frames++ % acquireSemaphores.size()].get();
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired, &index));
        rhi::RenderTexture* texture = swapChain->getTexture(index);
        const rhi::RenderTexture* attachments[] = {texture};
        rhi::RenderFramebufferDesc desc;
        desc.colorAttachments = attachments;
        desc.colorAttachmentsCount = 1;
        std::unique_ptr<rhi::RenderFramebuffer> framebuffer = device->createFramebuffer(desc);

        commandList->begin();
        rhi::RenderTextureBarrier toDraw[] = {{texture, rhi::RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
        commandList->setFramebuffer(framebuffer.get());
        if (clearFirst) {
            commandList->clearColor(0, rhi::RenderColor{}, nullptr, 0);
        }
        inspector.draw(commandList.get());
        drawBeganPass = static_cast<rhi::VulkanCommandList*>(commandList.get())->activeRenderPass != VK_NULL_HANDLE;
        rhi::RenderTextureBarrier toPresent[] = {{texture, rhi::RenderTextureLayout::PRESENT}};
        commandList->barriers(rhi::RenderBarrierStage::NONE, nullptr, 0, toPresent, 1);
        commandList->end();
        const rhi::RenderCommandList* lists[] = {commandList.get()};
        rhi::RenderCommandSemaphore* waits[] = {acquired};
        rhi::RenderCommandSemaphore* signals[] = {drawSemaphores[index].get()};
        queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
        EXPECT_TRUE(swapChain->present(index, signals, 1));
        queue->waitForCommandFence(fence.get());
    }

    rhi_testing::XvfbServer xvfb;
    SDL_Window* window = nullptr;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> acquireSemaphores;
    std::vector<std::unique_ptr<rhi::RenderCommandSemaphore>> drawSemaphores;
    uint32_t frames = 0;
    bool drawBeganPass = false;  // whether the last presentFrame's draw began the render pass
};

ImGuiContext* currentContext() {
    std::lock_guard<std::recursive_mutex> lock(Prism::imguiMutex());
    return ImGui::GetCurrentContext();
}

TEST_F(InspectorVulkanTest, OpeningAndClosingLeavesNothingBehind) {
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        auto inspector = std::make_unique<Prism::InspectorImGui>(device.get(), swapChain.get(), 1, window, 3);
        EXPECT_TRUE(inspector->sdlBackendBound());
        ASSERT_TRUE(inspector->vulkanBackendBound());
        ASSERT_NE(inspector->vulkanResources(), nullptr);
        EXPECT_NE(inspector->vulkanResources()->renderPass, VK_NULL_HANDLE);
        EXPECT_NE(inspector->vulkanResources()->descriptorPool, VK_NULL_HANDLE);
        EXPECT_EQ(inspector->vulkanResources()->device, device->vk);
        EXPECT_EQ(currentContext(), nullptr);  // creating it does not make it current

        // Before any frame was finished nothing is recorded, and the frame mutex is free.
        prism_test::CallLogCommandList log;
        inspector->draw(&log);
        EXPECT_TRUE(log.calls.empty());
        ASSERT_TRUE(inspector->frameMutex.try_lock());
        inspector->frameMutex.unlock();
        // Nor into a swap-chain image: no render pass is begun for a frame not yet drawn.
        presentFrame(*inspector);
        EXPECT_FALSE(drawBeganPass);

        for (int frame = 0; frame < 4; frame++) {
            inspector->newFrame();
            EXPECT_EQ(ImGui::GetCurrentContext(), inspector->context());
            ImGui::Begin("Game editor");
            ImGui::Text("Frame %d", frame);
            ImGui::End();
            inspector->endFrame();
            // The last two frames draw into the render pass a clear began.
            presentFrame(*inspector, frame >= 2);
            EXPECT_TRUE(drawBeganPass);
        }
        EXPECT_EQ(currentContext(), nullptr);

        inspector->shutdown();
        EXPECT_EQ(inspector->vulkanResources(), nullptr);
        EXPECT_EQ(inspector->context(), nullptr);
        EXPECT_FALSE(inspector->vulkanBackendBound());
        EXPECT_FALSE(inspector->sdlBackendBound());
        inspector.reset();
        EXPECT_EQ(currentContext(), nullptr);
    }
    // The validation layer reports any render pass, pool or set still alive when the device
    // goes (checked by the fixture's tear-down).
}

// A render pass or descriptor pool the driver refuses leaves the back end unbound: the
// inspector runs its frames without it, and whichever of the two was made is destroyed
// (the validation layer reports a leak at the fixture's tear-down).
VKAPI_ATTR VkResult VKAPI_CALL refuseRenderPass(VkDevice, const VkRenderPassCreateInfo*, const VkAllocationCallbacks*,
                                                VkRenderPass*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}
VKAPI_ATTR VkResult VKAPI_CALL refusePool(VkDevice, const VkDescriptorPoolCreateInfo*, const VkAllocationCallbacks*,
                                          VkDescriptorPool*) {
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

TEST_F(InspectorVulkanTest, ARefusedRenderPassOrPoolLeavesTheBackEndUnbound) {
    for (const bool refuseThePass : {true, false}) {
        SCOPED_TRACE(refuseThePass);
        const auto createPass = device->fn.vkCreateRenderPass;
        const auto createPool = device->fn.vkCreateDescriptorPool;
        if (refuseThePass) {
            device->fn.vkCreateRenderPass = refuseRenderPass;
        } else {
            device->fn.vkCreateDescriptorPool = refusePool;
        }
        {
            Prism::InspectorImGui inspector(device.get(), swapChain.get(), 1, window, 3);
            device->fn.vkCreateRenderPass = createPass;
            device->fn.vkCreateDescriptorPool = createPool;
            EXPECT_TRUE(inspector.sdlBackendBound());
            expectFramesWithoutTheVulkanBackEnd(inspector);
        }
        device->fn.vkCreateRenderPass = createPass;
        device->fn.vkCreateDescriptorPool = createPool;
    }
}

// What the back end asks the driver for: a render pass with one colour attachment of the
// swap chain's format at one sample and no depth, and a pool of one combined image sampler
// (the font's) without update-after-bind.
struct CreatedObjects {
    PFN_vkCreateRenderPass createPass = nullptr;
    PFN_vkCreateDescriptorPool createPool = nullptr;
    std::vector<VkAttachmentDescription> attachments;
    bool depth = true;
    VkDescriptorPoolCreateFlags poolFlags = 0xFFFFFFFFu;
    std::vector<VkDescriptorPoolSize> poolSizes;
};
CreatedObjects created;

VKAPI_ATTR VkResult VKAPI_CALL recordRenderPass(VkDevice device, const VkRenderPassCreateInfo* info,
                                                const VkAllocationCallbacks* allocator, VkRenderPass* pass) {
    created.attachments.assign(info->pAttachments, info->pAttachments + info->attachmentCount);
    created.depth = info->subpassCount > 0 && info->pSubpasses[0].pDepthStencilAttachment != nullptr;
    return created.createPass(device, info, allocator, pass);
}
VKAPI_ATTR VkResult VKAPI_CALL recordPool(VkDevice device, const VkDescriptorPoolCreateInfo* info,
                                          const VkAllocationCallbacks* allocator, VkDescriptorPool* pool) {
    created.poolFlags = info->flags;
    created.poolSizes.assign(info->pPoolSizes, info->pPoolSizes + info->poolSizeCount);
    return created.createPool(device, info, allocator, pool);
}

TEST_F(InspectorVulkanTest, TheRenderPassAndPoolItAsksFor) {
    created = CreatedObjects{};
    created.createPass = device->fn.vkCreateRenderPass;
    created.createPool = device->fn.vkCreateDescriptorPool;
    device->fn.vkCreateRenderPass = recordRenderPass;
    device->fn.vkCreateDescriptorPool = recordPool;
    {
        Prism::InspectorImGui inspector(device.get(), swapChain.get(), 1, window, 2);
        device->fn.vkCreateRenderPass = created.createPass;
        device->fn.vkCreateDescriptorPool = created.createPool;
        EXPECT_TRUE(inspector.vulkanBackendBound());
        // A bound back end given no command list records nothing and does not fail.
        inspector.newFrame();
        inspector.endFrame();
        inspector.draw(nullptr);
    }
    device->fn.vkCreateRenderPass = created.createPass;
    device->fn.vkCreateDescriptorPool = created.createPool;
    const auto* vkSwapChain = static_cast<rhi::VulkanSwapChain*>(swapChain.get());
    ASSERT_EQ(created.attachments.size(), 1u);
    EXPECT_EQ(created.attachments[0].format, vkSwapChain->pickedSurfaceFormat.format);
    EXPECT_EQ(created.attachments[0].samples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_FALSE(created.depth);
    EXPECT_EQ(created.poolFlags, 0u);
    ASSERT_EQ(created.poolSizes.size(), 1u);
    EXPECT_EQ(created.poolSizes[0].type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
    EXPECT_EQ(created.poolSizes[0].descriptorCount, 1u);
}

// A failing result of the back end is reported with its code; success says nothing.
TEST(InspectorImGui, VulkanResultsAreReportedOnlyWhenTheyFail) {
    testing::internal::CaptureStderr();
    Prism::checkImGuiVulkanResult(VK_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    Prism::checkImGuiVulkanResult(VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ImGui Vulkan Backend failed with error code 0xFFFFFFFC.\n");
}

// The Vulkan back end needs both the device and the swap chain: with either missing the
// inspector runs its frames without it.
TEST_F(InspectorVulkanTest, TheVulkanBackEndNeedsTheDeviceAndTheSwapChain) {
    for (const bool withDevice : {false, true}) {
        SCOPED_TRACE(withDevice);
        Prism::InspectorImGui inspector(withDevice ? device.get() : nullptr, withDevice ? nullptr : swapChain.get(), 1,
                                        window, 3);
        expectFramesWithoutTheVulkanBackEnd(inspector);
    }
}

TEST_F(InspectorVulkanTest, InputIsSwallowedByEventType) {
    Prism::InspectorImGui inspector(device.get(), swapChain.get(), 1, window, 2);
    auto event = [](uint32_t type) {
        SDL_Event e = {};
        e.type = type;
        if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
            e.key.keysym.scancode = SDL_SCANCODE_A;
        }
        if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) {
            e.button.button = SDL_BUTTON_LEFT;
        }
        if (type == SDL_WINDOWEVENT) {
            e.window.event = SDL_WINDOWEVENT_RESIZED;
        }
        return e;
    };
    auto swallowed = [&](uint32_t type) {
        const SDL_Event e = event(type);
        return inspector.handleSDLEvent(&e);
    };
    inspector.newFrame();
    inspector.endFrame();
    // Nothing of ImGui's wants input yet.
    for (uint32_t type : {uint32_t(SDL_KEYUP), uint32_t(SDL_KEYDOWN), uint32_t(SDL_MOUSEBUTTONDOWN),
                          uint32_t(SDL_MOUSEWHEEL), uint32_t(SDL_WINDOWEVENT), uint32_t(SDL_QUIT)}) {
        EXPECT_FALSE(swallowed(type)) << type;
    }

    // A text field with the keyboard focus: ImGui wants the keyboard from the next frame on.
    char text[16] = {};
    for (int frame = 0; frame < 3; frame++) {
        inspector.newFrame();
        ImGui::Begin("Game editor");
        if (frame == 0) {
            ImGui::SetKeyboardFocusHere();
        }
        ImGui::InputText("Name", text, sizeof(text));
        ImGui::End();
        inspector.endFrame();
    }
    EXPECT_TRUE(swallowed(SDL_KEYUP));
    EXPECT_TRUE(swallowed(SDL_KEYDOWN));
    EXPECT_FALSE(swallowed(SDL_WINDOWEVENT));
    EXPECT_FALSE(swallowed(SDL_QUIT));
    EXPECT_FALSE(swallowed(SDL_MOUSEBUTTONDOWN));  // the mouse is not over the window
    EXPECT_FALSE(inspector.handleSDLEvent(nullptr));
    EXPECT_FALSE(inspector.handleWindowMessage(0x0100, 0, 0));

    // Once shut down, events no longer reach the SDL back end.
    inspector.shutdown();
    EXPECT_FALSE(swallowed(SDL_KEYDOWN));
    EXPECT_FALSE(swallowed(SDL_MOUSEBUTTONDOWN));
}

TEST(InspectorImGui, TheSettingsFileIsWrittenOnlyWithAUserFolder) {
    testkit::TempDir dir;
    const std::filesystem::path workingDirectory = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        HeadlessInspector headless;
        {
            std::lock_guard<std::recursive_mutex> lock(Prism::imguiMutex());
            ImGui::SetCurrentContext(headless.inspector.context());
            EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
            ImGui::SetCurrentContext(nullptr);
        }
        headless.frame([] {
            ImGui::Begin("Game editor");
            ImGui::End();
        });
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    const std::filesystem::path ini = dir.path() / "user" / "prism-imgui.ini";
    std::filesystem::create_directories(ini.parent_path());
    {
        HeadlessInspector headless;
        headless.inspector.setIniPath(ini.string());
        EXPECT_EQ(Prism::inspectorIniPath, ini.string());
        headless.frame([] {
            ImGui::Begin("Game editor");
            ImGui::End();
        });
    }
    std::filesystem::current_path(workingDirectory);
    EXPECT_TRUE(std::filesystem::exists(ini));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "imgui.ini"));
}

TEST(InspectorImGui, WithoutAGraphicsBackEndFramesStillRun) {
    HeadlessInspector headless;
    EXPECT_FALSE(headless.inspector.vulkanBackendBound());
    EXPECT_FALSE(headless.inspector.sdlBackendBound());
    prism_test::CallLogCommandList log;
    headless.inspector.draw(&log);
    headless.frame([] { ImGui::Text("x"); });
    headless.inspector.draw(&log);
    EXPECT_TRUE(log.calls.empty());
}

}  // namespace
}  // namespace inspector_test
