// Vulkan function pointers, loaded at run time from the system's Vulkan loader: the global
// functions from the library, the instance functions through the instance and the device
// functions through the device.
#pragma once

#include <vulkan/vulkan.h>

namespace rhi {

#define RHI_VK_GLOBAL_FUNCTIONS(X)        \
    X(vkCreateInstance)                   \
    X(vkEnumerateInstanceExtensionProperties) \
    X(vkEnumerateInstanceLayerProperties) \
    X(vkEnumerateInstanceVersion)

#define RHI_VK_INSTANCE_FUNCTIONS(X)              \
    X(vkDestroyInstance)                          \
    X(vkEnumeratePhysicalDevices)                 \
    X(vkGetPhysicalDeviceProperties)              \
    X(vkGetPhysicalDeviceProperties2)             \
    X(vkGetPhysicalDeviceFeatures)                \
    X(vkGetPhysicalDeviceFeatures2)               \
    X(vkGetPhysicalDeviceQueueFamilyProperties)   \
    X(vkGetPhysicalDeviceMemoryProperties)        \
    X(vkGetPhysicalDeviceFormatProperties)        \
    X(vkEnumerateDeviceExtensionProperties)       \
    X(vkCreateDevice)                             \
    X(vkGetDeviceProcAddr)                        \
    X(vkDestroySurfaceKHR)                        \
    X(vkGetPhysicalDeviceSurfaceSupportKHR)       \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR)  \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR)       \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR)  \
    X(vkCreateDebugUtilsMessengerEXT)             \
    X(vkDestroyDebugUtilsMessengerEXT)

#define RHI_VK_DEVICE_FUNCTIONS(X)          \
    X(vkDestroyDevice)                      \
    X(vkGetDeviceQueue)                     \
    X(vkDeviceWaitIdle)                     \
    X(vkQueueWaitIdle)                      \
    X(vkQueueSubmit)                        \
    X(vkAllocateMemory)                     \
    X(vkFreeMemory)                         \
    X(vkMapMemory)                          \
    X(vkUnmapMemory)                        \
    X(vkFlushMappedMemoryRanges)            \
    X(vkInvalidateMappedMemoryRanges)       \
    X(vkBindBufferMemory)                   \
    X(vkBindImageMemory)                    \
    X(vkGetBufferMemoryRequirements2)       \
    X(vkGetImageMemoryRequirements2)        \
    X(vkCreateBuffer)                       \
    X(vkDestroyBuffer)                      \
    X(vkCreateBufferView)                   \
    X(vkDestroyBufferView)                  \
    X(vkCreateImage)                        \
    X(vkDestroyImage)                       \
    X(vkCreateImageView)                    \
    X(vkDestroyImageView)                   \
    X(vkCreateSampler)                      \
    X(vkDestroySampler)                     \
    X(vkCreateShaderModule)                 \
    X(vkDestroyShaderModule)                \
    X(vkCreateComputePipelines)             \
    X(vkCreateGraphicsPipelines)            \
    X(vkDestroyPipeline)                    \
    X(vkCreatePipelineLayout)               \
    X(vkDestroyPipelineLayout)              \
    X(vkCreateDescriptorSetLayout)          \
    X(vkDestroyDescriptorSetLayout)         \
    X(vkCreateDescriptorPool)               \
    X(vkDestroyDescriptorPool)              \
    X(vkAllocateDescriptorSets)             \
    X(vkUpdateDescriptorSets)               \
    X(vkCreateRenderPass)                   \
    X(vkDestroyRenderPass)                  \
    X(vkCreateFramebuffer)                  \
    X(vkDestroyFramebuffer)                 \
    X(vkCreateCommandPool)                  \
    X(vkDestroyCommandPool)                 \
    X(vkAllocateCommandBuffers)             \
    X(vkFreeCommandBuffers)                 \
    X(vkResetCommandBuffer)                 \
    X(vkBeginCommandBuffer)                 \
    X(vkEndCommandBuffer)                   \
    X(vkCreateFence)                        \
    X(vkDestroyFence)                       \
    X(vkWaitForFences)                      \
    X(vkResetFences)                        \
    X(vkCreateSemaphore)                    \
    X(vkDestroySemaphore)                   \
    X(vkCreateQueryPool)                    \
    X(vkDestroyQueryPool)                   \
    X(vkGetQueryPoolResults)                \
    X(vkGetBufferDeviceAddress)             \
    X(vkCmdPipelineBarrier)                 \
    X(vkCmdDispatch)                        \
    X(vkCmdDraw)                            \
    X(vkCmdDrawIndexed)                     \
    X(vkCmdBindPipeline)                    \
    X(vkCmdPushConstants)                   \
    X(vkCmdBindDescriptorSets)              \
    X(vkCmdBindIndexBuffer)                 \
    X(vkCmdBindVertexBuffers)               \
    X(vkCmdSetViewport)                     \
    X(vkCmdSetScissor)                      \
    X(vkCmdSetDepthBias)                    \
    X(vkCmdBeginRenderPass)                 \
    X(vkCmdEndRenderPass)                   \
    X(vkCmdClearAttachments)                \
    X(vkCmdCopyBuffer)                      \
    X(vkCmdCopyBufferToImage)               \
    X(vkCmdCopyImageToBuffer)               \
    X(vkCmdCopyImage)                       \
    X(vkCmdResolveImage)                    \
    X(vkCmdResetQueryPool)                  \
    X(vkCmdWriteTimestamp)                  \
    X(vkCreateSwapchainKHR)                 \
    X(vkDestroySwapchainKHR)                \
    X(vkGetSwapchainImagesKHR)              \
    X(vkAcquireNextImageKHR)                \
    X(vkQueuePresentKHR)                    \
    X(vkWaitForPresentKHR)                  \
    X(vkGetRefreshCycleDurationGOOGLE)      \
    X(vkCreateAccelerationStructureKHR)     \
    X(vkDestroyAccelerationStructureKHR)    \
    X(vkGetAccelerationStructureBuildSizesKHR) \
    X(vkCmdBuildAccelerationStructuresKHR)  \
    X(vkCreateRayTracingPipelinesKHR)       \
    X(vkGetRayTracingShaderGroupHandlesKHR) \
    X(vkCmdTraceRaysKHR)

#define RHI_VK_DECLARE_FUNCTION(name) PFN_##name name = nullptr;

struct VulkanGlobalFunctions {
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    RHI_VK_GLOBAL_FUNCTIONS(RHI_VK_DECLARE_FUNCTION)
};

struct VulkanInstanceFunctions {
    RHI_VK_INSTANCE_FUNCTIONS(RHI_VK_DECLARE_FUNCTION)
};

// Functions of extensions the device did not enable stay null.
struct VulkanDeviceFunctions {
    RHI_VK_DEVICE_FUNCTIONS(RHI_VK_DECLARE_FUNCTION)
};

#undef RHI_VK_DECLARE_FUNCTION

}  // namespace rhi
