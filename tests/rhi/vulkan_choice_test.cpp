// The Vulkan backend's pure decisions: device choice, queue families, layouts and timestamps.
#include "rhi/vulkan.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace rhi_test {
namespace {

using rhi::VulkanPhysicalDeviceCandidate;

TEST(VulkanDeviceChoiceTest, ScoresByTypeAndPrefersTheNamedDevice) {
    const std::vector<VulkanPhysicalDeviceCandidate> integratedThenDiscrete = {
        {"Integrated", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU},
        {"Discrete", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU},
    };
    EXPECT_EQ(rhi::chooseVulkanPhysicalDevice(integratedThenDiscrete, ""), 1);
    EXPECT_EQ(rhi::chooseVulkanPhysicalDevice(integratedThenDiscrete, "Integrated"), 0);
    EXPECT_EQ(rhi::chooseVulkanPhysicalDevice(integratedThenDiscrete, "Missing"), 1);

    const std::vector<VulkanPhysicalDeviceCandidate> twoDiscrete = {
        {"First", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU},
        {"Second", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU},
    };
    EXPECT_EQ(rhi::chooseVulkanPhysicalDevice(twoDiscrete, ""), 0);

    const std::vector<VulkanPhysicalDeviceCandidate> onlyOther = {{"Other", VK_PHYSICAL_DEVICE_TYPE_OTHER}};
    EXPECT_EQ(rhi::chooseVulkanPhysicalDevice(onlyOther, ""), -1);
    EXPECT_EQ(rhi::chooseVulkanPhysicalDevice(onlyOther, "Other"), 0);

    const std::vector<VulkanPhysicalDeviceCandidate> cpuAndVirtual = {
        {"CPU", VK_PHYSICAL_DEVICE_TYPE_CPU},
        {"Virtual", VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU},
        {"Unknown type", VkPhysicalDeviceType(9)},
    };
    EXPECT_EQ(rhi::chooseVulkanPhysicalDevice(cpuAndVirtual, ""), 1);
    EXPECT_EQ(rhi::chooseVulkanPhysicalDevice(cpuAndVirtual, "Unknown type"), 1);
    EXPECT_EQ(rhi::chooseVulkanPhysicalDevice({}, ""), -1);
}

VkQueueFamilyProperties family(VkQueueFlags flags, uint32_t count) {
    VkQueueFamilyProperties props = {};
    props.queueFlags = flags;
    props.queueCount = count;
    return props;
}

TEST(VulkanQueueFamilyTest, PicksTheMostSpecialisedFamilies) {
    const VkQueueFlags all = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const VkQueueFlags compute = VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    const auto typical = rhi::pickVulkanQueueFamilies(
        {family(all, 16), family(compute, 2), family(VK_QUEUE_TRANSFER_BIT, 1)});
    EXPECT_EQ(typical, (std::array<uint32_t, 3>{0, 1, 2}));

    // The same families the other way round: each slot still finds its own.
    const auto reversed = rhi::pickVulkanQueueFamilies(
        {family(VK_QUEUE_TRANSFER_BIT, 1), family(compute, 2), family(all, 16)});
    EXPECT_EQ(reversed, (std::array<uint32_t, 3>{2, 1, 0}));

    const auto single = rhi::pickVulkanQueueFamilies({family(all, 1)});
    EXPECT_EQ(single, (std::array<uint32_t, 3>{0, 0, 0}));

    // Two equal compute families: the one with more queues wins; with equal counts, the one
    // not yet chosen for another slot.
    const auto moreQueues = rhi::pickVulkanQueueFamilies({family(all, 1), family(compute, 1), family(compute, 4)});
    EXPECT_EQ(moreQueues[1], 2u);
    const auto unchosen = rhi::pickVulkanQueueFamilies({family(all, 1), family(compute, 2), family(compute, 2)});
    EXPECT_EQ(unchosen[1], 1u);
    EXPECT_EQ(unchosen[2], 2u);

    // No family qualifies: family 0.
    EXPECT_EQ(rhi::pickVulkanQueueFamilies({family(VK_QUEUE_GRAPHICS_BIT, 1)}), (std::array<uint32_t, 3>{0, 0, 0}));
}

TEST(VulkanLayoutTest, TextureLayoutsMapToImageLayouts) {
    using rhi::RenderTextureLayout;
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::UNKNOWN), VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::SHADER_READ), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::RESOLVE_SOURCE), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::RESOLVE_DEST), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::PRESENT), VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::GENERAL), VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::COLOR_WRITE), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::DEPTH_WRITE),
              VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::DEPTH_READ), VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::COPY_SOURCE), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout::COPY_DEST), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(rhi::toVulkanImageLayout(RenderTextureLayout(11)), VK_IMAGE_LAYOUT_UNDEFINED);
}

TEST(VulkanTimestampTest, ConvertsTicksWithFixedPointPeriod) {
    EXPECT_EQ(rhi::vulkanTimestampToNanoseconds(123456789, 1.0f), 123456789u);
    EXPECT_EQ(rhi::vulkanTimestampToNanoseconds(3, 41.666668f), 124u);
    // The product is formed in 128 bits: a large tick count does not overflow.
    EXPECT_EQ(rhi::vulkanTimestampToNanoseconds(0xFFFFFFFFFFFFull, 4.0f), 0xFFFFFFFFFFFFull * 4);
}

}  // namespace
}  // namespace rhi_test

namespace rhi_test {
namespace {

// The instance is made for the application "rhi" 1.0.0 of the engine "rhi" 1.0.0 on
// Vulkan 1.2, and the interface gives the loader back when it goes: nothing else here
// holds it then.
TEST(VulkanInterfaceTest, NamesTheApplicationAndGivesTheLoaderBack) {
    ASSERT_EQ(::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr) << "the loader is held already";
    {
        rhi::VulkanInterface vulkan;
        EXPECT_EQ(vulkan.appInfo.sType, VK_STRUCTURE_TYPE_APPLICATION_INFO);
        EXPECT_STREQ(vulkan.appInfo.pApplicationName, "rhi");
        EXPECT_EQ(vulkan.appInfo.applicationVersion, 0x400000u);
        EXPECT_STREQ(vulkan.appInfo.pEngineName, "rhi");
        EXPECT_EQ(vulkan.appInfo.engineVersion, 0x400000u);
        EXPECT_EQ(vulkan.appInfo.apiVersion, 0x402000u);
        ASSERT_NE(vulkan.loaderLibrary, nullptr);
    }
    EXPECT_EQ(::dlopen("libvulkan.so.1", RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// A loader that does not export vkGetInstanceProcAddr is reported as a failed
// initialisation, and the interface stops there. Run in a fresh process whose library path
// finds the stand-in loader first.
TEST(VulkanInterfaceDeathTest, ALoaderWithoutItsEntryPointIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* before = getenv("LD_LIBRARY_PATH");
    const std::string saved = before != nullptr ? before : "";
    setenv("LD_LIBRARY_PATH", BMK_FAKE_LOADER_DIR, 1);
    EXPECT_EXIT(
        {
            rhi::VulkanInterface vulkan;
            const bool stopped = vulkan.global.vkGetInstanceProcAddr == nullptr && vulkan.instance == VK_NULL_HANDLE;
            fflush(stderr);
            std::_Exit(stopped ? 0 : 1);
        },
        testing::ExitedWithCode(0), "^volkInitialize failed with error code 0xFFFFFFFD\\.\n$");
    if (before != nullptr) {
        setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    } else {
        unsetenv("LD_LIBRARY_PATH");
    }
}

}  // namespace
}  // namespace rhi_test
