// Memory-type choice of the Vulkan memory allocator on a discrete GPU's memory layout.
#include "rhi/vulkan_memory.h"

#include <gtest/gtest.h>

namespace rhi_test {
namespace {

using namespace rhi;

// Type 0: device local; 1: host visible and coherent (system memory); 2: host visible,
// coherent and cached; 3: device local and host visible (resizable BAR).
VulkanAllocatorCreateInfo discreteGpu() {
    VulkanAllocatorCreateInfo info;
    VkPhysicalDeviceMemoryProperties& props = info.memoryProperties;
    props.memoryHeapCount = 2;
    props.memoryHeaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    props.memoryHeaps[1] = {16ull << 30, 0};
    props.memoryTypeCount = 4;
    props.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    props.memoryTypes[1] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 1};
    props.memoryTypes[2] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT |
                                VK_MEMORY_PROPERTY_HOST_CACHED_BIT,
                            1};
    props.memoryTypes[3] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                            0};
    info.limits.bufferImageGranularity = 1024;
    info.limits.nonCoherentAtomSize = 64;
    return info;
}

TEST(VulkanMemoryTypeTest, ChoosesByHostAccessAndUse) {
    VulkanAllocator allocator(discreteGpu());
    auto choose = [&](uint32_t flags, VkMemoryPropertyFlags required, VkMemoryPropertyFlags preferred,
                      VkBufferUsageFlags usage, uint32_t bits = 0xF) {
        VulkanAllocationCreateInfo request;
        request.flags = flags;
        request.requiredFlags = required;
        request.preferredFlags = preferred;
        // A refusal answers VK_ERROR_FEATURE_NOT_PRESENT and leaves the index alone.
        uint32_t type = 77;
        const VkResult res = allocator.findMemoryTypeIndex(bits, request, usage, &type);
        if (res != VK_SUCCESS) {
            EXPECT_EQ(res, VK_ERROR_FEATURE_NOT_PRESENT);
            EXPECT_EQ(type, 77u);
        }
        return res == VK_SUCCESS ? int64_t{type} : -1;
    };
    // GPU-only data goes to video memory.
    EXPECT_EQ(choose(0, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT), 0);
    // Without host access even a transfer-only buffer goes to video memory by itself.
    EXPECT_EQ(choose(0, 0, 0, VK_BUFFER_USAGE_TRANSFER_DST_BIT), 0);
    EXPECT_EQ(choose(0, 0, 0, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT), 0);
    // A staging buffer (transfer only) stays in system memory, uncached.
    EXPECT_EQ(choose(VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE, 0, 0, VK_BUFFER_USAGE_TRANSFER_SRC_BIT), 1);
    // Upload memory the GPU reads directly prefers the device-local, mappable type.
    EXPECT_EQ(choose(VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE, 0, 0,
                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
              3);
    // Read-back prefers cached memory.
    EXPECT_EQ(choose(VulkanAllocationFlag::HOST_ACCESS_RANDOM, 0, 0, VK_BUFFER_USAGE_TRANSFER_DST_BIT), 2);
    // GPU upload requires device-local and host-visible.
    EXPECT_EQ(choose(VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE,
                     VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0,
                     VK_BUFFER_USAGE_TRANSFER_SRC_BIT),
              3);
    // The resource's allowed types bound the choice; none left is an error.
    EXPECT_EQ(choose(0, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, 0x6), 1);
    EXPECT_EQ(choose(VulkanAllocationFlag::HOST_ACCESS_RANDOM, 0, 0, 0, 0x1), -1);
}

// Protected memory is taken only when it is asked for: type 0 is device local and protected,
// type 1 the same without protection.
TEST(VulkanMemoryTypeTest, ProtectedMemoryOnlyWhenRequired) {
    VulkanAllocatorCreateInfo info = discreteGpu();
    info.memoryProperties.memoryTypeCount = 2;
    info.memoryProperties.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_PROTECTED_BIT, 0};
    info.memoryProperties.memoryTypes[1] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    VulkanAllocator allocator(info);
    VulkanAllocationCreateInfo request;
    uint32_t type = UINT32_MAX;
    ASSERT_EQ(allocator.findMemoryTypeIndex(0x3, request, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, &type), VK_SUCCESS);
    EXPECT_EQ(type, 1u);
    request.requiredFlags = VK_MEMORY_PROPERTY_PROTECTED_BIT;
    ASSERT_EQ(allocator.findMemoryTypeIndex(0x3, request, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, &type), VK_SUCCESS);
    EXPECT_EQ(type, 0u);
}

TEST(VulkanMemoryTypeTest, HostAccessMakesMemoryMappableWhateverTheUsage) {
    VulkanAllocator allocator(discreteGpu());
    VulkanAllocationCreateInfo request;
    request.usage = VulkanMemoryUsage::UNKNOWN;
    request.flags = VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
    uint32_t type = UINT32_MAX;
    ASSERT_EQ(allocator.findMemoryTypeIndex(0xFFFFFFFFu, request, 0, &type), VK_SUCCESS);
    EXPECT_NE(type, 0u);
    EXPECT_TRUE(allocator.getMemoryProperties().memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
}

}  // namespace
}  // namespace rhi_test
