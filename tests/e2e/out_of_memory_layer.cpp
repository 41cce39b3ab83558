// A Vulkan layer put in front of the driver by a test (VK_INSTANCE_LAYERS with
// VK_LAYER_PATH naming the folder of its manifest): every device creation is refused with
// VK_ERROR_OUT_OF_HOST_MEMORY, as a driver out of memory answers. Everything else passes on
// to the driver.
#include <vulkan/vk_layer.h>
#include <vulkan/vulkan.h>

#include <cstring>

namespace {

PFN_vkGetInstanceProcAddr g_next_instance_proc = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL create_instance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks* allocator,
                                               VkInstance* instance) {
    auto* link = static_cast<const VkLayerInstanceCreateInfo*>(info->pNext);
    while (link != nullptr && !(link->sType == VK_STRUCTURE_TYPE_LOADER_INSTANCE_CREATE_INFO &&
                                link->function == VK_LAYER_LINK_INFO)) {
        link = static_cast<const VkLayerInstanceCreateInfo*>(link->pNext);
    }
    if (link == nullptr) return VK_ERROR_INITIALIZATION_FAILED;
    g_next_instance_proc = link->u.pLayerInfo->pfnNextGetInstanceProcAddr;
    // The next layer finds its own link.
    const_cast<VkLayerInstanceCreateInfo*>(link)->u.pLayerInfo = link->u.pLayerInfo->pNext;
    const auto next_create =
        reinterpret_cast<PFN_vkCreateInstance>(g_next_instance_proc(VK_NULL_HANDLE, "vkCreateInstance"));
    return next_create(info, allocator, instance);
}

VKAPI_ATTR VkResult VKAPI_CALL create_device(VkPhysicalDevice, const VkDeviceCreateInfo*,
                                             const VkAllocationCallbacks*, VkDevice*) {
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}

}  // namespace

extern "C" VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL bmk_oom_GetDeviceProcAddr(VkDevice, const char*) {
    return nullptr;  // no device is ever made through this layer
}

extern "C" VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL bmk_oom_GetInstanceProcAddr(VkInstance instance,
                                                                                 const char* name) {
    if (std::strcmp(name, "vkGetInstanceProcAddr") == 0) {
        return reinterpret_cast<PFN_vkVoidFunction>(&bmk_oom_GetInstanceProcAddr);
    }
    if (std::strcmp(name, "vkCreateInstance") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&create_instance);
    if (std::strcmp(name, "vkCreateDevice") == 0) return reinterpret_cast<PFN_vkVoidFunction>(&create_device);
    return g_next_instance_proc != nullptr ? g_next_instance_proc(instance, name) : nullptr;
}
