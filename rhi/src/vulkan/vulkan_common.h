// Helpers shared by the Vulkan backend's sources.
#pragma once

#include "rhi/vulkan.h"

#include <cstdio>

namespace rhi {

// One line on stderr for a failed native call.
inline void reportVulkanError(const char* call, VkResult res) {
    fprintf(stderr, "%s failed with error code 0x%X.\n", call, static_cast<uint32_t>(res));
}

VkShaderStageFlags toVulkanShaderStages(uint32_t renderStageFlags);
VkDescriptorType toVulkanDescriptorType(RenderDescriptorRangeType type);
VkCompareOp toVulkanCompareOp(RenderComparisonFunction function);
VkImageAspectFlags vulkanTextureAspect(const VulkanTexture* texture);

}  // namespace rhi
