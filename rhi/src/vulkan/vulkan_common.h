// Helpers shared by the Vulkan backend's sources.
#pragma once

#include "rhi/vulkan.h"

#include <cstdio>
#include <memory>
#include <string>

namespace rhi {

// One line on stderr for a failed native call.
inline void reportVulkanError(const char* call, VkResult res) {
    fprintf(stderr, "%s failed with error code 0x%X.\n", call, static_cast<uint32_t>(res));
}

// The object the device made, or RenderRefused naming it when the device refused its native
// handle (the refusal itself was reported by the object's constructor).
template <typename Interface, typename Made>
std::unique_ptr<Interface> madeOrRefused(std::unique_ptr<Made> object, bool made, const std::string& what) {
    if (!made) {
        throw RenderRefused("the graphics device refused " + what);
    }
    return object;
}

// The buffer or texture made, or RenderRefused naming its size.
std::unique_ptr<RenderBuffer> madeVulkanBuffer(std::unique_ptr<VulkanBuffer> buffer);
std::unique_ptr<RenderTexture> madeVulkanTexture(std::unique_ptr<VulkanTexture> texture);

VkShaderStageFlags toVulkanShaderStages(uint32_t renderStageFlags);
VkDescriptorType toVulkanDescriptorType(RenderDescriptorRangeType type);
VkCompareOp toVulkanCompareOp(RenderComparisonFunction function);
VkImageAspectFlags vulkanTextureAspect(const VulkanTexture* texture);

}  // namespace rhi
