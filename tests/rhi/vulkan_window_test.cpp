// A swap chain on an SDL window under a private Xvfb server: frames presented, the window
// resized and more frames presented at the new size.
#include "testkit/vulkan_fixture.h"

#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

class VulkanWindowTest : public VulkanDeviceTest {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(xvfb.start(&error)) << error;
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("rhi", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 240,
                                  SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        VulkanDeviceTest::SetUp();
    }

    void TearDown() override {
        // Nothing a submission or a present still uses may be destroyed.
        waitIdle();
        framebuffers.clear();
        acquireSemaphores.clear();
        drawSemaphores.clear();
        swapChain.reset();
        VulkanDeviceTest::TearDown();
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A swap chain of two B8G8R8A8 textures over the window; nothing is made until its first resize.
    void makeSwapChain() {
        RenderSwapChainDesc desc;
        desc.window = window;
        desc.format = RenderFormat::B8G8R8A8_UNORM;
        desc.textureCount = 2;
        swapChain = queue->createSwapChain(desc);
    }

    void waitIdle() {
        if (device) {
            device->fn.vkDeviceWaitIdle(device->vk);
        }
    }

    void makeFramebuffers() {
        waitIdle();
        framebuffers.clear();
        drawSemaphores.clear();
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            const RenderTexture* attachments[] = {swapChain->getTexture(i)};
            RenderFramebufferDesc desc;
            desc.colorAttachments = attachments;
            desc.colorAttachmentsCount = 1;
            framebuffers.push_back(device->createFramebuffer(desc));
            drawSemaphores.push_back(device->createCommandSemaphore());
        }
    }

    // Acquires, clears and presents one frame; waits for its commands to finish.
    void presentFrame(uint32_t frame, RenderColor color) {
        RenderCommandSemaphore* acquired = acquireSemaphores[frame % acquireSemaphores.size()].get();
        uint32_t index = 0;
        ASSERT_TRUE(swapChain->acquireTexture(acquired, &index));
        ASSERT_LT(index, swapChain->getTextureCount());
        RenderTexture* texture = swapChain->getTexture(index);

        commandList->begin();
        RenderTextureBarrier toDraw[] = {{texture, RenderTextureLayout::COLOR_WRITE}};
        commandList->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, toDraw, 1);
        commandList->setFramebuffer(framebuffers[index].get());
        commandList->clearColor(0, color);
        RenderTextureBarrier toPresent[] = {{texture, RenderTextureLayout::PRESENT}};
        commandList->barriers(RenderBarrierStage::NONE, nullptr, 0, toPresent, 1);
        commandList->end();

        const RenderCommandList* lists[] = {commandList.get()};
        RenderCommandSemaphore* waits[] = {acquired};
        RenderCommandSemaphore* signals[] = {drawSemaphores[index].get()};
        queue->executeCommandLists(lists, 1, waits, 1, signals, 1, fence.get());
        EXPECT_TRUE(swapChain->present(index, signals, 1));
        queue->waitForCommandFence(fence.get());
    }

    rhi_testing::XvfbServer xvfb;
    SDL_Window* window = nullptr;
    std::unique_ptr<RenderSwapChain> swapChain;
    std::vector<std::unique_ptr<RenderFramebuffer>> framebuffers;
    std::vector<std::unique_ptr<RenderCommandSemaphore>> acquireSemaphores;
    std::vector<std::unique_ptr<RenderCommandSemaphore>> drawSemaphores;
};

TEST_F(VulkanWindowTest, PresentsFramesAndFollowsAResize) {
    makeSwapChain();
    auto* vkSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    ASSERT_NE(vkSwapChain->surface, VK_NULL_HANDLE);

    // Nothing exists until the first resize.
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
    EXPECT_EQ(swapChain->getWindow(), window);
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
    EXPECT_TRUE(swapChain->isVsyncEnabled());
    EXPECT_EQ(swapChain->getRefreshRate(), 0u);
    ASSERT_GE(swapChain->getTextureCount(), 2u);

    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
        acquireSemaphores.push_back(device->createCommandSemaphore());
    }
    makeFramebuffers();
    for (uint32_t frame = 0; frame < 4; frame++) {
        presentFrame(frame, {0.1f * frame, 0.5f, 0.2f, 1.0f});
    }

    SDL_SetWindowSize(window, 400, 300);
    for (int attempt = 0; attempt < 200 && !swapChain->needsResize(); attempt++) {
        SDL_PumpEvents();
        SDL_Delay(5);
    }
    ASSERT_TRUE(swapChain->needsResize());

    // Framebuffers of the old textures go before the resize and are made again after it.
    framebuffers.clear();
    ASSERT_TRUE(swapChain->resize());
    EXPECT_EQ(swapChain->getWidth(), 400u);
    EXPECT_EQ(swapChain->getHeight(), 300u);
    EXPECT_FALSE(swapChain->needsResize());
    makeFramebuffers();
    EXPECT_EQ(framebuffers[0]->getWidth(), 400u);
    for (uint32_t frame = 4; frame < 8; frame++) {
        presentFrame(frame, {0.8f, 0.1f * (frame - 4), 0.2f, 1.0f});
    }
}

// A swap chain given the window's client size takes it from there, never from the window
// system: a minimised answer leaves it empty, and an answer that differs from its size asks
// for a resize while the window itself is unchanged.
struct CaughtPresent {
    std::vector<VkSemaphore> waits;
    uint32_t swapchainCount = 0;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    uint32_t index = 0;
    const void* next = nullptr;
    uint32_t idCount = 0;  // of a chained present id
    uint64_t id = 0;
};
CaughtPresent caughtPresent;
VkResult presentAnswer = VK_SUCCESS;

VkResult VKAPI_CALL catchPresent(VkQueue, const VkPresentInfoKHR* info) {
    caughtPresent.waits.assign(info->pWaitSemaphores, info->pWaitSemaphores + info->waitSemaphoreCount);
    caughtPresent.swapchainCount = info->swapchainCount;
    caughtPresent.swapchain = info->pSwapchains[0];
    caughtPresent.index = info->pImageIndices[0];
    caughtPresent.next = info->pNext;
    const auto* chained = static_cast<const VkBaseInStructure*>(info->pNext);
    if (chained != nullptr && chained->sType == VK_STRUCTURE_TYPE_PRESENT_ID_KHR) {
        const auto* ids = reinterpret_cast<const VkPresentIdKHR*>(chained);
        caughtPresent.idCount = ids->swapchainCount;
        caughtPresent.id = ids->pPresentIds[0];
    }
    return presentAnswer;
}

// A present hands the driver every semaphore to wait for, in order, with the swap chain and
// the image; it succeeds when the driver answers success or "suboptimal".
TEST_F(VulkanWindowTest, APresentHandsOverEveryWaitAndTakesTheDriversAnswer) {
    makeSwapChain();
    ASSERT_TRUE(swapChain->resize());
    std::unique_ptr<RenderCommandSemaphore> semaphores[3];
    for (auto& s : semaphores) s = device->createCommandSemaphore();
    RenderCommandSemaphore* waits[] = {semaphores[0].get(), semaphores[1].get(), semaphores[2].get()};
    const auto driverPresent = device->fn.vkQueuePresentKHR;
    device->fn.vkQueuePresentKHR = &catchPresent;
    const struct {
        VkResult answer;
        bool presented;
    } rows[] = {{VK_SUCCESS, true}, {VK_SUBOPTIMAL_KHR, true}, {VK_ERROR_OUT_OF_DATE_KHR, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        presentAnswer = row.answer;
        caughtPresent = {};
        EXPECT_EQ(swapChain->present(1, waits, 3), row.presented);
        ASSERT_EQ(caughtPresent.waits.size(), 3u);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(caughtPresent.waits[i], static_cast<VulkanCommandSemaphore*>(waits[i])->vk);
        }
        EXPECT_EQ(caughtPresent.swapchainCount, 1u);
        EXPECT_EQ(caughtPresent.swapchain, static_cast<VulkanSwapChain*>(swapChain.get())->vk);
        EXPECT_EQ(caughtPresent.index, 1u);
        EXPECT_EQ(caughtPresent.next, nullptr);
    }
    // With present waits on, each present names the next id, counting from 1.
    auto* vkSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    vkSwapChain->desc.presentWaitEnabled = true;
    presentAnswer = VK_SUCCESS;
    for (uint64_t id = 1; id <= 2; id++) {
        caughtPresent = {};
        EXPECT_TRUE(swapChain->present(0, waits, 1));
        EXPECT_NE(caughtPresent.next, nullptr);
        EXPECT_EQ(caughtPresent.idCount, 1u);
        EXPECT_EQ(caughtPresent.id, id);
        EXPECT_EQ(vkSwapChain->currentPresentId, id);
    }
    vkSwapChain->desc.presentWaitEnabled = false;
    vkSwapChain->currentPresentId = 0;
    device->fn.vkQueuePresentKHR = driverPresent;
}

TEST_F(VulkanWindowTest, TheGivenClientSizeIsTheOneFollowed) {
    uint32_t answeredWidth = 0;
    uint32_t answeredHeight = 0;
    int questions = 0;
    RenderSwapChainDesc desc;
    desc.window = window;
    desc.format = RenderFormat::B8G8R8A8_UNORM;
    desc.clientSize = [&](uint32_t& width, uint32_t& height) {
        questions++;
        width = answeredWidth;
        height = answeredHeight;
    };
    swapChain = queue->createSwapChain(desc);
    EXPECT_FALSE(swapChain->resize());  // minimised
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());

    answeredWidth = 320;
    answeredHeight = 240;
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_FALSE(swapChain->needsResize());
    answeredWidth = 400;
    answeredHeight = 300;
    EXPECT_TRUE(swapChain->needsResize());
    answeredWidth = 320;
    answeredHeight = 240;
    EXPECT_FALSE(swapChain->needsResize());
    EXPECT_EQ(questions, 6);
    // Either side alone changed asks for a resize.
    answeredWidth = 321;
    EXPECT_TRUE(swapChain->needsResize());
    answeredWidth = 320;
    answeredHeight = 239;
    EXPECT_TRUE(swapChain->needsResize());
    answeredHeight = 240;

    // Minimised after its first sizing: empty, with the textures it had.
    const uint32_t textureCount = swapChain->getTextureCount();
    RenderTexture* first = swapChain->getTexture(0);
    answeredWidth = 0;
    answeredHeight = 0;
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getTextureCount(), textureCount);
    EXPECT_EQ(swapChain->getTexture(0), first);
    // Either side alone is enough.
    answeredWidth = 320;
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    answeredWidth = 0;
    answeredHeight = 240;
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    // Restored, it asks for a resize and is sized again.
    answeredWidth = 320;
    EXPECT_TRUE(swapChain->needsResize());
    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getWidth(), 320u);
    EXPECT_EQ(swapChain->getHeight(), 240u);
}

TEST_F(VulkanWindowTest, AFormatTheSurfaceLacksLeavesTheSwapChainEmpty) {
    RenderSwapChainDesc desc;
    desc.window = window;
    desc.format = RenderFormat::BC7_UNORM;
    testing::internal::CaptureStderr();
    swapChain = queue->createSwapChain(desc);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("No compatible surface formats were found.\n"), std::string::npos) << output;
    EXPECT_TRUE(swapChain->isEmpty());
    // No swap chain of an unchosen format is ever made (the validation layer would report it).
    EXPECT_FALSE(swapChain->resize());
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());
}

struct CaughtPresentWait {
    int calls = 0;
    VkSwapchainKHR swapChain = VK_NULL_HANDLE;
    uint64_t presentId = 0;
    uint64_t timeout = 0;
};
CaughtPresentWait caughtWait;

VkResult VKAPI_CALL catchPresentWait(VkDevice, VkSwapchainKHR swapChain, uint64_t presentId, uint64_t timeout) {
    caughtWait.calls++;
    caughtWait.swapChain = swapChain;
    caughtWait.presentId = presentId;
    caughtWait.timeout = timeout;
    return VK_SUCCESS;
}

// Waiting before a frame keeps at most the frame latency's presents in flight: with latency L
// after present n it waits for present n - (L - 1), for at most 100 ms; before the L-th
// present, with no latency, or without the present-wait call, it does not wait.
TEST_F(VulkanWindowTest, WaitingKeepsTheFrameLatencyOfPresentsInFlight) {
    makeSwapChain();
    ASSERT_TRUE(swapChain->resize());
    auto* vkSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());

    const auto driverWait = device->fn.vkWaitForPresentKHR;
    device->fn.vkWaitForPresentKHR = &catchPresentWait;
    const struct {
        uint32_t latency;
        uint64_t presented;
        uint64_t waitedFor;  // 0: no wait
    } rows[] = {{2, 1, 0}, {2, 2, 1}, {2, 5, 4}, {1, 1, 1}, {1, 0, 0}, {3, 7, 5}, {3, 2, 0}, {0, 9, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.latency) + " " + std::to_string(row.presented));
        caughtWait = {};
        vkSwapChain->desc.maxFrameLatency = row.latency;
        vkSwapChain->currentPresentId = row.presented;
        swapChain->wait();
        EXPECT_EQ(caughtWait.calls, row.waitedFor != 0 ? 1 : 0);
        if (row.waitedFor != 0) {
            EXPECT_EQ(caughtWait.swapChain, vkSwapChain->vk);
            EXPECT_EQ(caughtWait.presentId, row.waitedFor);
            EXPECT_EQ(caughtWait.timeout, 100000000ull);
        }
    }
    device->fn.vkWaitForPresentKHR = nullptr;
    caughtWait = {};
    vkSwapChain->desc.maxFrameLatency = 1;
    vkSwapChain->currentPresentId = 4;
    swapChain->wait();
    EXPECT_EQ(caughtWait.calls, 0);
    device->fn.vkWaitForPresentKHR = driverWait;
    vkSwapChain->currentPresentId = 0;
}

struct CaughtSwapChains {
    std::vector<VkSwapchainCreateInfoKHR> infos;
    std::vector<VkSwapchainKHR> made;
    PFN_vkCreateSwapchainKHR driver = nullptr;
};
CaughtSwapChains caughtSwapChains;

VkResult VKAPI_CALL catchSwapChain(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                   const VkAllocationCallbacks* callbacks, VkSwapchainKHR* swapChain) {
    caughtSwapChains.infos.push_back(*info);
    const VkResult res = caughtSwapChains.driver(device, info, callbacks, swapChain);
    caughtSwapChains.made.push_back(*swapChain);
    return res;
}

// A resize asks for the texture count, the picked format, the size clamped into what the
// surface allows on each side, the uses a frame needs and the present mode the vsync setting
// asks for, replacing the swap chain it had.
TEST_F(VulkanWindowTest, ResizesAskForTheSwapChainTheyDescribe) {
    uint32_t askedWidth = 1;
    uint32_t askedHeight = 100000;
    RenderSwapChainDesc desc;
    desc.window = window;
    desc.format = RenderFormat::B8G8R8A8_UNORM;
    desc.textureCount = 3;
    desc.clientSize = [&](uint32_t& width, uint32_t& height) {
        width = askedWidth;
        height = askedHeight;
    };
    swapChain = queue->createSwapChain(desc);
    auto* vkSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    VkSurfaceCapabilitiesKHR caps = {};
    renderInterface->fn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, vkSwapChain->surface, &caps);

    caughtSwapChains = {};
    caughtSwapChains.driver = device->fn.vkCreateSwapchainKHR;
    device->fn.vkCreateSwapchainKHR = &catchSwapChain;
    ASSERT_TRUE(swapChain->resize());
    askedWidth = 100000;
    askedHeight = 1;
    swapChain->setVsyncEnabled(false);
    ASSERT_TRUE(swapChain->resize());
    device->fn.vkCreateSwapchainKHR = caughtSwapChains.driver;

    ASSERT_EQ(caughtSwapChains.infos.size(), 2u);
    const VkPresentModeKHR modes[2] = {
        VK_PRESENT_MODE_FIFO_KHR,
        vkSwapChain->immediatePresentModeSupported ? VK_PRESENT_MODE_IMMEDIATE_KHR : VK_PRESENT_MODE_FIFO_KHR};
    const VkExtent2D extents[2] = {
        {std::min(std::max(1u, caps.minImageExtent.width), caps.maxImageExtent.width),
         std::min(std::max(100000u, caps.minImageExtent.height), caps.maxImageExtent.height)},
        {std::min(std::max(100000u, caps.minImageExtent.width), caps.maxImageExtent.width),
         std::min(std::max(1u, caps.minImageExtent.height), caps.maxImageExtent.height)}};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const VkSwapchainCreateInfoKHR& info = caughtSwapChains.infos[i];
        EXPECT_EQ(info.surface, vkSwapChain->surface);
        EXPECT_EQ(info.minImageCount, 3u);
        EXPECT_EQ(info.imageFormat, VK_FORMAT_B8G8R8A8_UNORM);
        EXPECT_EQ(info.imageExtent.width, extents[i].width);
        EXPECT_EQ(info.imageExtent.height, extents[i].height);
        EXPECT_EQ(info.imageArrayLayers, 1u);
        EXPECT_EQ(info.imageUsage, VkImageUsageFlags(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                                     VK_IMAGE_USAGE_TRANSFER_DST_BIT));
        EXPECT_EQ(info.imageSharingMode, VK_SHARING_MODE_EXCLUSIVE);
        EXPECT_EQ(info.preTransform, VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR);
        EXPECT_EQ(info.presentMode, modes[i]);
        EXPECT_EQ(info.clipped, VK_TRUE);
    }
    EXPECT_EQ(caughtSwapChains.infos[0].oldSwapchain, VK_NULL_HANDLE);
    EXPECT_EQ(caughtSwapChains.infos[1].oldSwapchain, caughtSwapChains.made[0]);
    EXPECT_EQ(vkSwapChain->vk, caughtSwapChains.made[1]);
    EXPECT_EQ(swapChain->getWidth(), extents[1].width);
    EXPECT_EQ(swapChain->getHeight(), extents[1].height);
    EXPECT_GE(swapChain->getTextureCount(), 3u);
}

// A driver that makes more images than asked for (here: asked for one more on the swap
// chain's behalf).
VkResult VKAPI_CALL askForOneMoreImage(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                       const VkAllocationCallbacks* callbacks, VkSwapchainKHR* swapChain) {
    caughtSwapChains.infos.push_back(*info);
    VkSwapchainCreateInfoKHR more = *info;
    more.minImageCount++;
    const VkResult res = caughtSwapChains.driver(device, &more, callbacks, swapChain);
    caughtSwapChains.made.push_back(*swapChain);
    return res;
}

struct CaughtImages {
    PFN_vkGetSwapchainImagesKHR driver = nullptr;
    uint32_t most = 0;  // the largest image count answered
};
CaughtImages caughtImages;

VkResult VKAPI_CALL answerFewerImages(VkDevice device, VkSwapchainKHR swapChain, uint32_t* count, VkImage* images) {
    const VkResult res = caughtImages.driver(device, swapChain, count, images);
    if (images == nullptr) {
        *count = std::min(*count, caughtImages.most);
    }
    return res;
}

// The swap chain takes as many textures as the driver made images, one on each image in
// its order, and asks for that many on its next resize.
TEST_F(VulkanWindowTest, TheTextureCountBecomesTheImageCount) {
    makeSwapChain();
    auto* vkSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    ASSERT_NE(vkSwapChain->surface, VK_NULL_HANDLE);
    VkSurfaceCapabilitiesKHR caps = {};
    renderInterface->fn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, vkSwapChain->surface, &caps);
    const uint32_t asked = std::clamp(2u, caps.minImageCount, std::max(caps.minImageCount, caps.maxImageCount));
    ASSERT_EQ(swapChain->getTextureCount(), asked);
    if (caps.maxImageCount != 0 && caps.maxImageCount < asked + 2) {
        GTEST_SKIP() << "the surface allows no more than " << caps.maxImageCount << " images";
    }

    caughtSwapChains = {};
    caughtSwapChains.driver = device->fn.vkCreateSwapchainKHR;
    device->fn.vkCreateSwapchainKHR = &askForOneMoreImage;
    ASSERT_TRUE(swapChain->resize());
    uint32_t imageCount = 0;
    device->fn.vkGetSwapchainImagesKHR(device->vk, vkSwapChain->vk, &imageCount, nullptr);
    std::vector<VkImage> images(imageCount);
    device->fn.vkGetSwapchainImagesKHR(device->vk, vkSwapChain->vk, &imageCount, images.data());
    ASSERT_GE(imageCount, asked + 1);
    EXPECT_EQ(swapChain->getTextureCount(), imageCount);
    ASSERT_EQ(vkSwapChain->textures.size(), imageCount);
    for (uint32_t i = 0; i < imageCount; i++) {
        SCOPED_TRACE(i);
        const auto* texture = static_cast<const VulkanTexture*>(swapChain->getTexture(i));
        EXPECT_EQ(texture->vk, images[i]);
        EXPECT_EQ(texture->imageFormat, VK_FORMAT_B8G8R8A8_UNORM);
        EXPECT_NE(texture->imageView, VkImageView(VK_NULL_HANDLE));
        EXPECT_EQ(texture->desc.width, 320u);
        EXPECT_EQ(texture->desc.height, 240u);
        EXPECT_EQ(texture->desc.format, RenderFormat::B8G8R8A8_UNORM);
        EXPECT_EQ(texture->desc.flags, uint32_t(RenderTextureFlag::RENDER_TARGET));
    }

    // The next swap chain is asked for the images this one has.
    ASSERT_TRUE(swapChain->resize());
    device->fn.vkCreateSwapchainKHR = caughtSwapChains.driver;
    ASSERT_EQ(caughtSwapChains.infos.size(), 2u);
    EXPECT_EQ(caughtSwapChains.infos[0].minImageCount, asked);
    EXPECT_EQ(caughtSwapChains.infos[1].minImageCount, imageCount);
}

// Fewer images than textures: the new swap chain is destroyed and the swap chain has none,
// keeping its texture count; it asks for a resize, which succeeds once the driver gives
// enough images.
TEST_F(VulkanWindowTest, FewerImagesThanTexturesLeaveNoSwapChain) {
    RenderSwapChainDesc desc;
    desc.window = window;
    desc.format = RenderFormat::B8G8R8A8_UNORM;
    desc.textureCount = 3;
    swapChain = queue->createSwapChain(desc);
    auto* vkSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    const uint32_t asked = swapChain->getTextureCount();

    caughtImages = {};
    caughtImages.driver = device->fn.vkGetSwapchainImagesKHR;
    caughtImages.most = asked - 1;
    device->fn.vkGetSwapchainImagesKHR = &answerFewerImages;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(swapChain->resize());
    const std::string said = testing::internal::GetCapturedStderr();
    device->fn.vkGetSwapchainImagesKHR = caughtImages.driver;
    EXPECT_EQ(said, "Image count differs from the texture count.\n");
    EXPECT_EQ(vkSwapChain->vk, VkSwapchainKHR(VK_NULL_HANDLE));
    EXPECT_TRUE(vkSwapChain->textures.empty());
    EXPECT_EQ(swapChain->getTextureCount(), asked);
    EXPECT_TRUE(swapChain->needsResize());

    ASSERT_TRUE(swapChain->resize());
    EXPECT_NE(vkSwapChain->vk, VkSwapchainKHR(VK_NULL_HANDLE));
    EXPECT_GE(swapChain->getTextureCount(), asked);
    EXPECT_FALSE(swapChain->needsResize());
}


VkResult VKAPI_CALL refuseSwapChain(VkDevice, const VkSwapchainCreateInfoKHR*, const VkAllocationCallbacks*,
                                    VkSwapchainKHR*) {
    return VK_ERROR_INITIALIZATION_FAILED;
}

VkResult VKAPI_CALL refuseImages(VkDevice device, VkSwapchainKHR swapChain, uint32_t* count, VkImage* images) {
    if (images != nullptr) {
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    }
    return caughtImages.driver(device, swapChain, count, images);
}

// A swap chain the driver refuses, or whose images it does not hand over, fails the resize
// with the call's error; the swap chain then has none and is empty, also with the size of
// an earlier resize still set.
int refreshQueries = 0;
VkResult VKAPI_CALL answerRefresh(VkDevice, VkSwapchainKHR, VkRefreshCycleDurationGOOGLE* duration) {
    refreshQueries++;
    duration->refreshDuration = 20000000;  // 20 ms: 50 Hz
    return VK_SUCCESS;
}

VkResult VKAPI_CALL refuseSurfaceSupport(VkPhysicalDevice, uint32_t, VkSurfaceKHR, VkBool32*) {
    return VK_ERROR_SURFACE_LOST_KHR;
}

// A surface whose present support cannot be asked about is said so and given back: the swap
// chain has no surface.
TEST_F(VulkanWindowTest, ASurfaceWhosePresentSupportIsRefusedIsGivenBack) {
    const auto driverSupport = renderInterface->fn.vkGetPhysicalDeviceSurfaceSupportKHR;
    renderInterface->fn.vkGetPhysicalDeviceSurfaceSupportKHR = &refuseSurfaceSupport;
    testing::internal::CaptureStderr();
    makeSwapChain();
    const std::string said = testing::internal::GetCapturedStderr();
    renderInterface->fn.vkGetPhysicalDeviceSurfaceSupportKHR = driverSupport;
    EXPECT_EQ(said, "vkGetPhysicalDeviceSurfaceSupportKHR failed with error code 0xC4653600.\n");
    EXPECT_EQ(static_cast<VulkanSwapChain*>(swapChain.get())->surface, VkSurfaceKHR(VK_NULL_HANDLE));
}

TEST_F(VulkanWindowTest, RefusedSwapChainsAndImagesLeaveNoSwapChain) {
    makeSwapChain();
    auto* vkSwapChain = static_cast<VulkanSwapChain*>(swapChain.get());
    const auto driverCreate = device->fn.vkCreateSwapchainKHR;
    device->fn.vkCreateSwapchainKHR = &refuseSwapChain;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(swapChain->resize());
    std::string said = testing::internal::GetCapturedStderr();
    device->fn.vkCreateSwapchainKHR = driverCreate;
    EXPECT_EQ(said, "vkCreateSwapchainKHR failed with error code 0xFFFFFFFD.\n");
    EXPECT_EQ(vkSwapChain->vk, VkSwapchainKHR(VK_NULL_HANDLE));
    EXPECT_TRUE(swapChain->isEmpty());
    // Without a swap chain there is no refresh rate to ask for, even where the device could.
    const auto driverRefresh = device->fn.vkGetRefreshCycleDurationGOOGLE;
    device->fn.vkGetRefreshCycleDurationGOOGLE = &answerRefresh;
    refreshQueries = 0;
    EXPECT_EQ(swapChain->getRefreshRate(), 0u);
    EXPECT_EQ(refreshQueries, 0);

    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
    EXPECT_EQ(swapChain->getRefreshRate(), 50u);
    EXPECT_EQ(refreshQueries, 1);
    device->fn.vkGetRefreshCycleDurationGOOGLE = driverRefresh;
    caughtImages = {};
    caughtImages.driver = device->fn.vkGetSwapchainImagesKHR;
    device->fn.vkGetSwapchainImagesKHR = &refuseImages;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(swapChain->resize());
    said = testing::internal::GetCapturedStderr();
    device->fn.vkGetSwapchainImagesKHR = caughtImages.driver;
    EXPECT_EQ(said, "vkGetSwapchainImagesKHR failed with error code 0xFFFFFFFF.\n");
    EXPECT_EQ(vkSwapChain->vk, VkSwapchainKHR(VK_NULL_HANDLE));
    EXPECT_NE(swapChain->getWidth(), 0u);
    EXPECT_NE(swapChain->getHeight(), 0u);
    EXPECT_TRUE(swapChain->isEmpty());
    EXPECT_TRUE(swapChain->needsResize());

    ASSERT_TRUE(swapChain->resize());
    EXPECT_FALSE(swapChain->isEmpty());
}

struct SurfaceAlpha {
    PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR driver = nullptr;
    VkCompositeAlphaFlagsKHR supported = 0;
};
SurfaceAlpha surfaceAlpha;

VkResult VKAPI_CALL answerSurfaceAlpha(VkPhysicalDevice physicalDevice, VkSurfaceKHR surface,
                                       VkSurfaceCapabilitiesKHR* caps) {
    const VkResult res = surfaceAlpha.driver(physicalDevice, surface, caps);
    caps->supportedCompositeAlpha = surfaceAlpha.supported;
    return res;
}

// The swap chain is opaque where the surface allows it, else it inherits the compositing
// mode; a surface with neither has no swap chain.
TEST_F(VulkanWindowTest, TheCompositeAlphaIsOpaqueElseInherited) {
    const struct {
        VkCompositeAlphaFlagsKHR supported;
        VkCompositeAlphaFlagBitsKHR picked;  // 0: none
    } rows[] = {
        {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR | VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR},
        {VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR},
        {VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR | VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
         VkCompositeAlphaFlagBitsKHR(0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.supported);
        surfaceAlpha.driver = renderInterface->fn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR;
        surfaceAlpha.supported = row.supported;
        renderInterface->fn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR = &answerSurfaceAlpha;
        testing::internal::CaptureStderr();
        makeSwapChain();
        caughtSwapChains = {};
        caughtSwapChains.driver = device->fn.vkCreateSwapchainKHR;
        device->fn.vkCreateSwapchainKHR = &catchSwapChain;
        const bool resized = swapChain->resize();
        device->fn.vkCreateSwapchainKHR = caughtSwapChains.driver;
        const std::string said = testing::internal::GetCapturedStderr();
        renderInterface->fn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR = surfaceAlpha.driver;
        if (row.picked == 0) {
            EXPECT_EQ(said, "No known supported alpha compositing mode\n");
            EXPECT_FALSE(resized);
            EXPECT_TRUE(caughtSwapChains.infos.empty());
            EXPECT_TRUE(swapChain->isEmpty());
        } else {
            EXPECT_EQ(said, "");
            EXPECT_TRUE(resized);
            ASSERT_EQ(caughtSwapChains.infos.size(), 1u);
            EXPECT_EQ(caughtSwapChains.infos[0].compositeAlpha, row.picked);
        }
        waitIdle();
        swapChain.reset();
    }
}

}  // namespace
// A server that does not act on the first SIGTERM (here: stopped, so the signal stays
// pending) is still gone when its owner ends, instead of holding the test for good.
TEST(XvfbServerTest, AServerThatIgnoresTheEndSignalIsKilled) {
    pid_t pid = -1;
    {
        rhi_testing::XvfbServer server;
        std::string error;
        if (!server.start(&error)) GTEST_SKIP() << error;
        pid = server.pid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
    }
    errno = 0;
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// True once process `pid` has ended: no such process, or one that has died and waits for
// its parent (a reaper that does not reap leaves it so).
static bool processEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) {
        return true;
    }
    const char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

// A test killed outright (by its time limit, or any SIGKILL) takes its server with it: a
// process that owns a running server is killed, and the server is gone soon after.
TEST(XvfbServerTest, TheServerEndsWhenItsOwnerIsKilled) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t owner = fork();
    ASSERT_GE(owner, 0);
    if (owner == 0) {
        close(fds[0]);
        rhi_testing::XvfbServer server;
        std::string error;
        const pid_t started = server.start(&error) ? server.pid() : -1;
        if (write(fds[1], &started, sizeof started) != sizeof started) {
            _exit(1);
        }
        for (;;) {
            pause();
        }
    }
    close(fds[1]);
    pid_t server = -1;
    const ssize_t got = read(fds[0], &server, sizeof server);
    close(fds[0]);
    ASSERT_EQ(kill(owner, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(owner, &status, 0), owner);
    if (got != sizeof server || server <= 0) {
        GTEST_SKIP() << "the owner could not start a server";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!processEnded(server) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const bool ended = processEnded(server);
    if (!ended) {
        kill(server, SIGKILL);
    }
    EXPECT_TRUE(ended) << "server " << server << " outlived its owner";
}

}  // namespace rhi_test
