// Device memory for the Vulkan backend: memory-type choice from the intended use,
// sub-allocation from large blocks, dedicated allocations, reference-counted mapping and
// custom pools. Internally synchronized: resources may be created and destroyed from
// several threads at once.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace rhi {

struct VulkanDeviceFunctions;

namespace VulkanAllocationFlag {
enum : uint32_t {
    NONE = 0x0,
    // A VkDeviceMemory of its own.
    DEDICATED_MEMORY = 0x1,
    // The CPU writes the memory sequentially (uploads).
    HOST_ACCESS_SEQUENTIAL_WRITE = 0x2,
    // The CPU reads and writes the memory in any order (read-back).
    HOST_ACCESS_RANDOM = 0x4,
};
}

enum class VulkanMemoryUsage : uint32_t {
    // Only the required and preferred flags steer the choice.
    UNKNOWN = 0,
    // The choice also follows the host-access flags and the resource's use.
    AUTO = 1,
};

struct VulkanAllocatorPool;

struct VulkanAllocationCreateInfo {
    uint32_t flags = VulkanAllocationFlag::NONE;
    VulkanMemoryUsage usage = VulkanMemoryUsage::AUTO;
    VkMemoryPropertyFlags requiredFlags = 0;
    VkMemoryPropertyFlags preferredFlags = 0;
    VulkanAllocatorPool* pool = nullptr;
};

struct VulkanAllocationInfo {
    uint32_t memoryType = UINT32_MAX;
    VkDeviceMemory deviceMemory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};

struct VulkanPoolCreateInfo {
    uint32_t memoryTypeIndex = 0;
    bool linearAlgorithm = false;
    VkDeviceSize blockSize = 0;  // 0: the allocator's default
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;  // 0: no limit
};

struct VulkanMemoryBlock;
struct VulkanBlockList;

// One allocation: a range of a block, or a whole dedicated block.
struct VulkanAllocation {
    VulkanMemoryBlock* block = nullptr;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    uint32_t mapCount = 0;
};

struct VulkanAllocatorCreateInfo {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    const VulkanDeviceFunctions* functions = nullptr;
    VkPhysicalDeviceMemoryProperties memoryProperties = {};
    VkPhysicalDeviceLimits limits = {};
    // Every allocation may back buffers with device addresses.
    bool bufferDeviceAddress = false;
    // Size of the blocks that small resources share; 0 picks one from the heap sizes.
    VkDeviceSize preferredBlockSize = 0;
};

class VulkanAllocator {
public:
    explicit VulkanAllocator(const VulkanAllocatorCreateInfo& info);
    ~VulkanAllocator();
    VulkanAllocator(const VulkanAllocator&) = delete;
    VulkanAllocator& operator=(const VulkanAllocator&) = delete;

    const VkPhysicalDeviceMemoryProperties& getMemoryProperties() const { return memoryProperties_; }

    // Memory type for the request among those in memoryTypeBits; bufferUsage (0 for images
    // and pools) lets AUTO tell a staging buffer from one the GPU reads. Returns
    // VK_ERROR_FEATURE_NOT_PRESENT when no type fits.
    VkResult findMemoryTypeIndex(uint32_t memoryTypeBits, const VulkanAllocationCreateInfo& request,
                                 VkBufferUsageFlags bufferUsage, uint32_t* memoryTypeIndex) const;

    // vkCreateBuffer + memory + bind; on failure nothing is left behind. alignment 0 keeps
    // the buffer's own requirement.
    VkResult createBuffer(const VkBufferCreateInfo& bufferInfo, const VulkanAllocationCreateInfo& request,
                          VkDeviceSize alignment, VkBuffer* buffer, VulkanAllocation** allocation,
                          VulkanAllocationInfo* allocationInfo);
    VkResult createImage(const VkImageCreateInfo& imageInfo, const VulkanAllocationCreateInfo& request,
                         VkImage* image, VulkanAllocation** allocation, VulkanAllocationInfo* allocationInfo);
    void destroyBuffer(VkBuffer buffer, VulkanAllocation* allocation);
    void destroyImage(VkImage image, VulkanAllocation* allocation);

    // Maps the allocation's memory; mappings of one block are counted, so several
    // allocations of a block may be mapped at once.
    VkResult mapMemory(VulkanAllocation* allocation, void** data);
    void unmapMemory(VulkanAllocation* allocation);

    VkResult createPool(const VulkanPoolCreateInfo& info, VulkanAllocatorPool** pool);
    void destroyPool(VulkanAllocatorPool* pool);

private:
    VkResult allocate(const VkMemoryRequirements& requirements, bool requiresDedicated, bool prefersDedicated,
                      bool linearResource, const VulkanAllocationCreateInfo& request, VkBufferUsageFlags bufferUsage,
                      VkBuffer dedicatedBuffer, VkImage dedicatedImage, VulkanAllocation** allocation);
    VkResult allocateDedicated(uint32_t memoryType, VkDeviceSize size, VkBuffer dedicatedBuffer,
                               VkImage dedicatedImage, VulkanAllocation** allocation);
    VkResult allocateFromList(VulkanBlockList& list, VkDeviceSize size, VkDeviceSize alignment,
                              VulkanAllocation** allocation);
    VkResult allocateDeviceMemory(uint32_t memoryType, VkDeviceSize size, const void* next, VkDeviceMemory* memory);
    void freeAllocation(VulkanAllocation* allocation);
    void releaseBlock(VulkanMemoryBlock* block);
    VkDeviceSize blockSizeFor(uint32_t memoryType) const;
    bool isCoherent(uint32_t memoryType) const;

    VkDevice device_;
    const VulkanDeviceFunctions* fn_;
    VkPhysicalDeviceMemoryProperties memoryProperties_;
    VkDeviceSize bufferImageGranularity_;
    VkDeviceSize nonCoherentAtomSize_;
    bool bufferDeviceAddress_;
    VkDeviceSize preferredBlockSize_;
    // Default block lists per memory type: [type][0] for buffers and linear images,
    // [type][1] for optimal images, so the two never share a granularity page.
    std::vector<std::unique_ptr<VulkanBlockList>> defaultLists_;
    std::vector<VulkanAllocatorPool*> pools_;
    mutable std::mutex mutex_;
};

}  // namespace rhi
