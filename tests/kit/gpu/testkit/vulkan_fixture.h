// A Vulkan device on the software driver with the validation layer on; a test fails when
// the layer reports an error.
#pragma once

#include "rhi/vulkan.h"
#include "rhi_testing/vulkan_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace rhi_test {

// SetUp builds a fresh interface, device, direct queue, command list and fence for each test,
// which records into commandList and runs it with submitAndWait. TearDown destroys them in reverse
// and only then reads the errors in validation, so one reported during destruction also fails the
// test. A fatal failure in SetUp skips the test body but not TearDown, which therefore has to
// accept null members.
class VulkanDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rhi_testing::useSoftwareVulkanDriver()) << "Mesa's software Vulkan driver is not installed";
        renderInterface = std::make_unique<rhi::VulkanInterface>(validation.options());
        ASSERT_NE(renderInterface->instance, VK_NULL_HANDLE);
        auto created = renderInterface->createDevice("");
        ASSERT_NE(created, nullptr);
        device.reset(static_cast<rhi::VulkanDevice*>(created.release()));
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        commandList = queue->createCommandList();
        fence = device->createCommandFence();
    }

    void TearDown() override {
        if (device) {
            // Submitted work may still be using the objects destroyed below.
            device->fn.vkDeviceWaitIdle(device->vk);
        }
        fence.reset();
        commandList.reset();
        queue.reset();
        device.reset();
        renderInterface.reset();
        const auto errors = validation.errors();
        // The message is evaluated only on failure, so front() never runs on an empty list.
        EXPECT_TRUE(errors.empty()) << errors.size() << " validation errors, first: " << errors.front();
    }

    // Ends the command list, submits it and waits for it.
    void submitAndWait() {
        commandList->end();
        const rhi::RenderCommandList* lists[] = {commandList.get()};
        queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
    }

    std::unique_ptr<rhi::RenderBuffer> uploadBuffer(const void* data, uint64_t size) {
        auto buffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(size));
        void* mapped = buffer->map();
        // Not ASSERT_NE, which needs a void function; after a failed map the buffer is returned
        // unfilled.
        EXPECT_NE(mapped, nullptr);
        if (mapped != nullptr) {
            std::memcpy(mapped, data, size);
            buffer->unmap();
        }
        return buffer;
    }

    // Declared first so that it is destroyed last, after the interface created with its options.
    rhi_testing::ValidationRecorder validation;
    std::unique_ptr<rhi::VulkanInterface> renderInterface;
    std::unique_ptr<rhi::VulkanDevice> device;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
    std::unique_ptr<rhi::RenderCommandList> commandList;
    std::unique_ptr<rhi::RenderCommandFence> fence;
};

}  // namespace rhi_test
