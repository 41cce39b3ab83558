// Swap chains on SDL windows, and framebuffers with their render passes.
#include "vulkan_common.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cmath>

namespace rhi {

// ---------------------------------------------------------------------------------------
// Swap chain
// ---------------------------------------------------------------------------------------

VulkanSwapChain::VulkanSwapChain(VulkanCommandQueue* commandQueue, const RenderSwapChainDesc& desc)
    : desc(desc), commandQueue(commandQueue) {
    // The constructor settles what stays fixed for the life of the surface: image count, composite
    // alpha, format and colour space. It creates no swap chain; `resize` does that from these
    // choices, so a caller has to call `resize` successfully before acquiring or presenting.
    // `commandQueue` must outlive this object, because the destructor still reaches the device
    // through it.
    VulkanDevice* device = commandQueue->device;
    VulkanInterface* renderInterface = device->renderInterface;

    if (!SDL_Vulkan_CreateSurface(desc.window, renderInterface->instance, &surface)) {
        fprintf(stderr, "SDL_Vulkan_CreateSurface failed: %s.\n", SDL_GetError());
        surface = VK_NULL_HANDLE;
        return;
    }

    // A construction that stops past this point leaves no surface, so that `resize` never
    // makes a swap chain without a chosen format or composite-alpha mode (a swap chain of
    // format UNDEFINED otherwise).
    const auto abandon = [&] {
        renderInterface->fn.vkDestroySurfaceKHR(renderInterface->instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
    };

    // Present support belongs to the pair of queue family and surface, so it can only be asked
    // once the surface exists. The family tested is that of the command queue whose queue
    // `present` later submits to.
    VkBool32 presentSupported = VK_FALSE;
    VkResult res = renderInterface->fn.vkGetPhysicalDeviceSurfaceSupportKHR(
        device->physicalDevice, commandQueue->familyIndex, surface, &presentSupported);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkGetPhysicalDeviceSurfaceSupportKHR", res);
        abandon();
        return;
    }
    if (!presentSupported) {
        fprintf(stderr, "Command queue does not support present.\n");
        abandon();
        return;
    }

    VkSurfaceCapabilitiesKHR surfaceCapabilities = {};
    renderInterface->fn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface,
                                                                  &surfaceCapabilities);
    // The capability field is a mask of every supported mode, while swap chain creation takes
    // exactly one bit. Opaque is preferred because window alpha then has no effect on the picture;
    // inherit is the second choice.
    if (surfaceCapabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    } else if (surfaceCapabilities.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR) {
        pickedAlphaFlag = VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    } else {
        fprintf(stderr, "No known supported alpha compositing mode\n");
        abandon();
        return;
    }

    // `std::clamp` needs a lower bound no greater than the upper one, and Vulkan reports a
    // `maxImageCount` of 0 when there is no limit. Taking the larger value keeps the range valid:
    // with limits 2 and 8, a request for 1 becomes 2 and a request for 12 becomes 8. The parameter
    // hides the member here, so the result is written through `this->desc`, where `resize` reads
    // it.
    const uint32_t maxCount = std::max(surfaceCapabilities.minImageCount, surfaceCapabilities.maxImageCount);
    this->desc.textureCount = std::clamp(desc.textureCount, surfaceCapabilities.minImageCount, maxCount);

    uint32_t formatCount = 0;
    renderInterface->fn.vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> surfaceFormats(formatCount);
    renderInterface->fn.vkGetPhysicalDeviceSurfaceFormatsKHR(device->physicalDevice, surface, &formatCount,
                                                             surfaceFormats.data());
    // The second call writes back how many entries it filled, which can be fewer than the first
    // call announced. Trimming keeps zero-filled leftovers out of the search below.
    surfaceFormats.resize(formatCount);

    uint32_t modeCount = 0;
    renderInterface->fn.vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount,
                                                                  nullptr);
    std::vector<VkPresentModeKHR> presentModes(modeCount);
    renderInterface->fn.vkGetPhysicalDeviceSurfacePresentModesKHR(device->physicalDevice, surface, &modeCount,
                                                                  presentModes.data());
    presentModes.resize(modeCount);
    immediatePresentModeSupported =
        std::find(presentModes.begin(), presentModes.end(), VK_PRESENT_MODE_IMMEDIATE_KHR) != presentModes.end();

    // Only an exact format match is accepted, with no fallback to a similar one. The first match
    // also brings its colour space, and `resize` uses the two together because the surface
    // supports them as a pair.
    const VkFormat requestedFormat = static_cast<VkFormat>(toVulkanFormat(desc.format));
    bool formatFound = false;
    for (const VkSurfaceFormatKHR& surfaceFormat : surfaceFormats) {
        if (surfaceFormat.format == requestedFormat) {
            pickedSurfaceFormat = surfaceFormat;
            formatFound = true;
            break;
        }
    }
    if (!formatFound) {
        fprintf(stderr, "No compatible surface formats were found.\n");
        abandon();
        return;
    }

    // This goes through the setter so that `requiredPresentMode` holds a usable mode before the
    // first `resize`. The queue learns of the swap chain only here, after every check has passed,
    // so an abandoned construction is never registered.
    setVsyncEnabled(true);
    commandQueue->swapChains.insert(this);
}

VulkanSwapChain::~VulkanSwapChain() {
    VulkanDevice* device = commandQueue->device;
    // Teardown runs from dependent to owner: the views refer to images that belong to the swap
    // chain, and the swap chain must be gone before its surface is destroyed. The null checks
    // cover objects whose construction stopped early or that were never given a swap chain.
    releaseImageViews();
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroySwapchainKHR(device->vk, vk, nullptr);
    }
    if (surface != VK_NULL_HANDLE) {
        device->renderInterface->fn.vkDestroySurfaceKHR(device->renderInterface->instance, surface, nullptr);
    }
    commandQueue->swapChains.erase(this);
    textures.clear();
}

void VulkanSwapChain::getWindowSize(uint32_t& dstWidth, uint32_t& dstHeight) const {
    dstWidth = 0;
    dstHeight = 0;
    // A supplied `clientSize` callback replaces the SDL query entirely, including the minimised
    // check. The outputs were zeroed first, so a callback that writes nothing reads as a window
    // without area.
    if (desc.clientSize) {
        desc.clientSize(dstWidth, dstHeight);
        return;
    }
    if (desc.window == nullptr || (SDL_GetWindowFlags(desc.window) & SDL_WINDOW_MINIMIZED)) {
        return;
    }
    int w = 0;
    int h = 0;
    // The drawable size is in pixels, which can differ from the window size on high-density
    // displays, and swap chain extents are in pixels too. Negative values are raised to 0 before
    // the cast, since -1 would otherwise become 4294967295.
    SDL_Vulkan_GetDrawableSize(desc.window, &w, &h);
    dstWidth = static_cast<uint32_t>(std::max(w, 0));
    dstHeight = static_cast<uint32_t>(std::max(h, 0));
}

void VulkanSwapChain::releaseImageViews() {
    for (auto& texture : textures) {
        texture->releaseImageView();
    }
}

bool VulkanSwapChain::resize() {
    // `resize` builds the swap chain the first time and replaces it afterwards. It does not wait
    // for the GPU, so the caller must make sure that no submitted work still uses the old images
    // or their views. Texture pointers obtained from `getTexture` before a successful call are
    // invalid after it.
    if (surface == VK_NULL_HANDLE) {
        return false;
    }
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    getWindowSize(windowWidth, windowHeight);
    if (windowWidth == 0 || windowHeight == 0) {
        // A minimised window has no picture: the size follows it to 0 so that `isEmpty`
        // answers true (it kept the last size, and the present thread went on drawing into a
        // swap chain it cannot show); the swap chain and its textures stay as they are.
        width = 0;
        height = 0;
        return false;
    }

    VulkanDevice* device = commandQueue->device;
    VulkanInterface* renderInterface = device->renderInterface;
    releaseImageViews();

    VkSurfaceCapabilitiesKHR surfaceCapabilities = {};
    renderInterface->fn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device->physicalDevice, surface,
                                                                  &surfaceCapabilities);
    // The surface limits are queried again on each call because they can change with the window.
    // An extent outside them is not allowed at creation, so the size read from the window is
    // pulled into the range, and the adjusted size is what `width` and `height` record.
    windowWidth = std::min(std::max(windowWidth, surfaceCapabilities.minImageExtent.width),
                           surfaceCapabilities.maxImageExtent.width);
    windowHeight = std::min(std::max(windowHeight, surfaceCapabilities.minImageExtent.height),
                            surfaceCapabilities.maxImageExtent.height);

    createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = surface;
    createInfo.minImageCount = desc.textureCount;
    createInfo.imageFormat = pickedSurfaceFormat.format;
    createInfo.imageColorSpace = pickedSurfaceFormat.colorSpace;
    createInfo.imageExtent = {windowWidth, windowHeight};
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    createInfo.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    createInfo.compositeAlpha = pickedAlphaFlag;
    createInfo.presentMode = requiredPresentMode;
    createInfo.clipped = VK_TRUE;
    // Passing the current handle lets the driver hand resources over to the replacement; on the
    // first call it is null, which Vulkan accepts. Retiring a swap chain this way does not destroy
    // it, so that is done separately once the new one exists.
    createInfo.oldSwapchain = vk;

    VkSwapchainKHR newSwapChain = VK_NULL_HANDLE;
    VkResult res = device->fn.vkCreateSwapchainKHR(device->vk, &createInfo, nullptr, &newSwapChain);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateSwapchainKHR", res);
        return false;
    }

    // Recording the mode actually used is what makes `needsResize` stop asking for a rebuild after
    // a vsync change.
    createdPresentMode = requiredPresentMode;
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroySwapchainKHR(device->vk, vk, nullptr);
    }
    vk = newSwapChain;
    textures.clear();

    uint32_t imageCount = 0;
    device->fn.vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, nullptr);
    // On this path and the next failure the handle is reset to null, so `isEmpty` and
    // `needsResize` both answer true and a later `resize` starts without an old swap chain.
    if (imageCount < desc.textureCount) {
        device->fn.vkDestroySwapchainKHR(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
        fprintf(stderr, "Image count differs from the texture count.\n");
        return false;
    }
    // The driver may create more images than the minimum requested. If 2 were asked for and 3 were
    // made, the count becomes 3, so that callers can size per-image data from `getTextureCount`,
    // and the next `resize` asks for 3.
    desc.textureCount = imageCount;

    std::vector<VkImage> images(imageCount);
    res = device->fn.vkGetSwapchainImagesKHR(device->vk, vk, &imageCount, images.data());
    if (res != VK_SUCCESS) {
        device->fn.vkDestroySwapchainKHR(device->vk, vk, nullptr);
        vk = VK_NULL_HANDLE;
        reportVulkanError("vkGetSwapchainImagesKHR", res);
        return false;
    }

    width = windowWidth;
    height = windowHeight;
    for (uint32_t i = 0; i < imageCount; i++) {
        auto texture = std::make_unique<VulkanTexture>(device, images[i]);
        texture->desc = RenderTextureDesc::Texture2D(width, height, 1, desc.format, RenderTextureFlag::RENDER_TARGET);
        texture->imageFormat = pickedSurfaceFormat.format;
        // Images of a new swap chain start with undefined contents and layout, so no known layout
        // may be assumed before the first transition.
        texture->textureLayout = RenderTextureLayout::UNKNOWN;
        texture->createImageView(pickedSurfaceFormat.format);
        textures.push_back(std::move(texture));
    }
    return true;
}

bool VulkanSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores,
                              uint32_t waitSemaphoreCount) {
    // The vector is kept per thread so that its storage is reused from one present to the next. It
    // must be cleared first, or semaphores from the previous call would be waited on again.
    thread_local std::vector<VkSemaphore> waitHandles;
    waitHandles.clear();
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waitHandles.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
    }

    VkPresentInfoKHR presentInfo = {};
    presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    presentInfo.waitSemaphoreCount = static_cast<uint32_t>(waitHandles.size());
    presentInfo.pWaitSemaphores = waitHandles.data();
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &vk;
    presentInfo.pImageIndices = &textureIndex;

    // The structure is declared outside the condition because `pNext` points to it until the
    // present call has returned. The counter is raised before use, as Vulkan requires each id to
    // be greater than the previous one on the same swap chain.
    VkPresentIdKHR presentId = {};
    if (desc.presentWaitEnabled) {
        currentPresentId++;
        presentId.sType = VK_STRUCTURE_TYPE_PRESENT_ID_KHR;
        presentId.swapchainCount = 1;
        presentId.pPresentIds = &currentPresentId;
        presentInfo.pNext = &presentId;
    }

    VkResult res;
    {
        // Vulkan requires access to a queue to be synchronised by the application, so the present
        // takes the mutex kept with that queue. The scope ends right after the call to hold the
        // lock no longer than needed.
        std::lock_guard lock(*commandQueue->queue->mutex);
        res = commandQueue->device->fn.vkQueuePresentKHR(commandQueue->queue->vk, &presentInfo);
    }
    // Suboptimal still means that the image was queued, so it counts as success. Other results,
    // such as an out-of-date swap chain, come back as false without being printed.
    return res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR;
}

void VulkanSwapChain::wait() {
    // This limits how many presents may be outstanding. With a latency of 2 and a latest id of 10
    // it waits for id 9, leaving one frame pending; with a latency of 1 it waits for the latest.
    // The first test keeps the unsigned subtraction from going below id 1. The timeout is in
    // nanoseconds, so the wait gives up after 0.1 seconds, and its result is not passed on.
    if (currentPresentId >= desc.maxFrameLatency && desc.maxFrameLatency > 0 &&
        commandQueue->device->fn.vkWaitForPresentKHR != nullptr) {
        const uint64_t waitId = currentPresentId - (desc.maxFrameLatency - 1);
        commandQueue->device->fn.vkWaitForPresentKHR(commandQueue->device->vk, vk, waitId, 100000000ull);
    }
}

bool VulkanSwapChain::needsResize() const {
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    getWindowSize(windowWidth, windowHeight);
    // While a window is minimised both sizes are 0 and no size difference is seen; once restored,
    // the window size differs from the stored 0 and a rebuild is requested. A changed vsync choice
    // is noticed through the present modes.
    return vk == VK_NULL_HANDLE || windowWidth != width || windowHeight != height ||
           requiredPresentMode != createdPresentMode;
}

void VulkanSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    // This only records the wish; the running swap chain keeps its mode until the next successful
    // `resize`. FIFO is the one mode that Vulkan guarantees, so it also serves when vsync is
    // switched off but immediate presentation is unavailable.
    requiredPresentMode = (vsyncEnabled || !immediatePresentModeSupported) ? VK_PRESENT_MODE_FIFO_KHR
                                                                          : VK_PRESENT_MODE_IMMEDIATE_KHR;
}

bool VulkanSwapChain::isVsyncEnabled() const {
    // The answer comes from the mode of the existing swap chain, so it can lag behind
    // `setVsyncEnabled` until `resize` has run.
    return createdPresentMode == VK_PRESENT_MODE_FIFO_KHR || createdPresentMode == VK_PRESENT_MODE_MAILBOX_KHR;
}

uint32_t VulkanSwapChain::getWidth() const {
    return width;
}

uint32_t VulkanSwapChain::getHeight() const {
    return height;
}

RenderTexture* VulkanSwapChain::getTexture(uint32_t textureIndex) {
    // The index is not checked and must be below the number of created textures. The swap chain
    // keeps ownership of the returned object.
    return textures[textureIndex].get();
}

uint32_t VulkanSwapChain::getTextureCount() const {
    // Before the first successful `resize` this is the clamped request, although no textures exist
    // yet.
    return desc.textureCount;
}

bool VulkanSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    VulkanDevice* device = commandQueue->device;
    const VkSemaphore semaphore =
        signalSemaphore != nullptr ? static_cast<VulkanCommandSemaphore*>(signalSemaphore)->vk : VK_NULL_HANDLE;
    // The call blocks without a timeout until an image is available. A suboptimal result has still
    // acquired the image and will signal the semaphore, so it must be treated as success.
    const VkResult res =
        device->fn.vkAcquireNextImageKHR(device->vk, vk, UINT64_MAX, semaphore, VK_NULL_HANDLE, textureIndex);
    return res == VK_SUCCESS || res == VK_SUBOPTIMAL_KHR;
}

RenderWindow VulkanSwapChain::getWindow() const {
    return desc.window;
}

bool VulkanSwapChain::isEmpty() const {
    return vk == VK_NULL_HANDLE || width == 0 || height == 0;
}

uint32_t VulkanSwapChain::getRefreshRate() const {
    VulkanDevice* device = commandQueue->device;
    // The entry point is null when the device does not offer display timing. In that case, and for
    // every other failure here, 0 stands for an unknown rate.
    if (device->fn.vkGetRefreshCycleDurationGOOGLE == nullptr || vk == VK_NULL_HANDLE) {
        return 0;
    }
    VkRefreshCycleDurationGOOGLE duration = {};
    const VkResult res = device->fn.vkGetRefreshCycleDurationGOOGLE(device->vk, vk, &duration);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkGetRefreshCycleDurationGOOGLE", res);
        return 0;
    }
    if (duration.refreshDuration == 0) {
        return 0;
    }
    // The duration is a period in nanoseconds, so 16666667 gives about 59.9999988 and rounds to
    // 60; plain truncation would give 59.
    return static_cast<uint32_t>(std::lround(1e9 / double(duration.refreshDuration)));
}

// ---------------------------------------------------------------------------------------
// Framebuffer
// ---------------------------------------------------------------------------------------

VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc) : device(device) {
    depthAttachmentReadOnly = desc.depthAttachmentReadOnly;

    // These lists are reused per thread, and the create calls read them before the constructor
    // returns. `attachments` and `imageViews` must stay in the same order, because the render pass
    // and the framebuffer match their entries by index: colours first, then depth.
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    thread_local std::vector<VkImageView> imageViews;
    attachments.clear();
    colorReferences.clear();
    imageViews.clear();

    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const VulkanTexture* texture = nullptr;
        VkImageView view = VK_NULL_HANDLE;
        VkFormat format = VK_FORMAT_UNDEFINED;
        const RenderTextureView* renderView =
            desc.colorAttachmentViews != nullptr ? desc.colorAttachmentViews[i] : nullptr;
        // An explicit view takes precedence over the texture in the same slot, and its own format
        // is used because a view may interpret the image differently from the texture's format.
        if (renderView != nullptr) {
            const auto* textureView = static_cast<const VulkanTextureView*>(renderView);
            texture = textureView->texture;
            view = textureView->vk;
            format = static_cast<VkFormat>(toVulkanFormat(textureView->desc.format));
        } else {
            texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
            view = texture->imageView;
            format = texture->imageFormat;
        }
        colorAttachments.push_back(texture);
        imageViews.push_back(view);

        VkAttachmentDescription attachment = {};
        attachment.format = format;
        attachment.samples = static_cast<VkSampleCountFlagBits>(texture->desc.multisampling.sampleCount);
        // The pass keeps existing contents and never clears by itself. Equal initial and final
        // layouts mean that it performs no transition either, so the images must already be in the
        // attachment layout when the pass begins.
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachments.push_back(attachment);
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});

        // The first colour attachment sets the framebuffer size; Vulkan requires the others to be
        // at least as large.
        if (i == 0) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
    }

    VkAttachmentReference depthReference = {};
    const bool hasDepth = desc.depthAttachment != nullptr || desc.depthAttachmentView != nullptr;
    if (hasDepth) {
        const VulkanTexture* texture = nullptr;
        VkImageView view = VK_NULL_HANDLE;
        VkFormat format = VK_FORMAT_UNDEFINED;
        const auto* givenView = static_cast<const VulkanTextureView*>(desc.depthAttachmentView);
        if (givenView != nullptr) {
            texture = givenView->texture;
            view = givenView->vk;
            format = static_cast<VkFormat>(toVulkanFormat(givenView->desc.format));
        } else {
            texture = static_cast<const VulkanTexture*>(desc.depthAttachment);
            view = texture->imageView;
            format = texture->imageFormat;
        }

        if (texture->desc.format == RenderFormat::D32_FLOAT_S8_UINT) {
            // The attachment must cover depth and stencil; the default view covers depth only.
            RenderTextureViewDesc viewDesc;
            if (givenView != nullptr) {
                viewDesc = givenView->desc;
            } else {
                viewDesc.format = texture->desc.format;
                viewDesc.dimension = RenderTextureViewDimension::TEXTURE_2D;
                viewDesc.mipLevels = texture->desc.mipLevels;
                viewDesc.arraySize = texture->desc.arraySize;
            }
            // The wider view is owned by the framebuffer and replaces the given or default one
            // only for this attachment. A given view's description is copied, so its mip and array
            // selection is preserved.
            depthStencilView = std::make_unique<VulkanTextureView>(
                const_cast<VulkanTexture*>(texture), viewDesc, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
            view = depthStencilView->vk;
            if (view == VK_NULL_HANDLE) {
                // The refused view was reported; no framebuffer is made without it.
                return;
            }
        }
        depthAttachment = texture;
        imageViews.push_back(view);

        if (desc.colorAttachmentsCount == 0) {
            width = texture->desc.width;
            height = texture->desc.height;
        }

        const VkImageLayout layout = desc.depthAttachmentReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                                  : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // Depth follows the colours, so its index equals their count: with two colours at 0 and 1,
        // depth is attachment 2.
        depthReference = {desc.colorAttachmentsCount, layout};

        // A plain store counts as a write even when the depth layout is read-only. The NONE
        // operations avoid that access where the device supports them; otherwise load and store
        // preserve the contents. Stencil follows the same choice.
        const bool noneOps = desc.depthAttachmentReadOnly && device->loadStoreOpNoneSupported;
        VkAttachmentDescription attachment = {};
        attachment.format = format;
        attachment.samples = static_cast<VkSampleCountFlagBits>(texture->desc.multisampling.sampleCount);
        attachment.loadOp = noneOps ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = noneOps ? VK_ATTACHMENT_STORE_OP_NONE_EXT : VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = attachment.loadOp;
        attachment.stencilStoreOp = attachment.storeOp;
        attachment.initialLayout = layout;
        attachment.finalLayout = layout;
        attachments.push_back(attachment);
    }

    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorReferences.size());
    subpass.pColorAttachments = colorReferences.data();
    subpass.pDepthStencilAttachment = hasDepth ? &depthReference : nullptr;

    VkRenderPassCreateInfo passInfo = {};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
    passInfo.pAttachments = attachments.data();
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    VkResult res = device->fn.vkCreateRenderPass(device->vk, &passInfo, nullptr, &renderPass);
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateRenderPass", res);
        renderPass = VK_NULL_HANDLE;
        return;
    }

    VkFramebufferCreateInfo framebufferInfo = {};
    framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebufferInfo.renderPass = renderPass;
    framebufferInfo.attachmentCount = static_cast<uint32_t>(imageViews.size());
    framebufferInfo.pAttachments = imageViews.data();
    framebufferInfo.width = width;
    framebufferInfo.height = height;
    framebufferInfo.layers = 1;
    res = device->fn.vkCreateFramebuffer(device->vk, &framebufferInfo, nullptr, &vk);
    // The render pass stays alive when only the framebuffer fails, and the destructor releases it.
    if (res != VK_SUCCESS) {
        reportVulkanError("vkCreateFramebuffer", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanFramebuffer::~VulkanFramebuffer() {
    // The framebuffer refers to the depth-stencil view, so it is destroyed before that view is
    // released.
    if (vk != VK_NULL_HANDLE) {
        device->fn.vkDestroyFramebuffer(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        device->fn.vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
    depthStencilView.reset();
}

uint32_t VulkanFramebuffer::getWidth() const {
    return width;
}

uint32_t VulkanFramebuffer::getHeight() const {
    return height;
}

}  // namespace rhi
