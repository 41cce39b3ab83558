/*
 * Places Vulkan buffers and images in device memory, carving most of them out of large shared
 * blocks and giving the rest a VkDeviceMemory of their own. Creation makes the handle, queries its
 * requirements, picks a memory type, then takes a range from a pool's list, from a default list or
 * from a dedicated block, and binds it. Freeing returns the range to its block and may return the
 * block to the driver. Mapping is counted per allocation and per block, because neighbours share
 * one mapping. A single mutex guards lists, blocks and map counts, and resources must be destroyed
 * before the pool or allocator that backs them.
 */
#include "rhi/vulkan_memory.h"

#include "rhi/vulkan_functions.h"

#include <algorithm>
#include <bit>
#include <climits>

namespace rhi {

namespace {

constexpr VkDeviceSize kDefaultLargeBlockSize = 64ull * 1024 * 1024;
constexpr VkDeviceSize kSmallHeapLimit = 1024ull * 1024 * 1024;

// Uses division instead of a bit mask, so the alignment need not be a power of two; 0 and 1 both
// leave the value alone. With alignment 64, 100 becomes 128 and 128 stays 128.
VkDeviceSize alignUp(VkDeviceSize value, VkDeviceSize alignment) {
    if (alignment <= 1) {
        return value;
    }
    return (value + alignment - 1) / alignment * alignment;
}

// Counterpart of alignUp for the start of a range: with alignment 64, 100 becomes 64.
VkDeviceSize alignDown(VkDeviceSize value, VkDeviceSize alignment) {
    if (alignment <= 1) {
        return value;
    }
    return value / alignment * alignment;
}

}  // namespace

// One VkDeviceMemory object and the bookkeeping for the ranges handed out of it. A dedicated block
// has no list and an empty free map, since its single allocation covers it entirely.
struct VulkanMemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
    // Host address of the block's first byte, valid while mapCount is above zero. Allocations add
    // their own offset to it.
    void* mapped = nullptr;
    // Sum of the open maps of the allocations in this block. The block is mapped when it leaves
    // zero and unmapped when it returns there.
    uint32_t mapCount = 0;
    uint32_t allocationCount = 0;
    // Free ranges by offset; touching ranges are always merged.
    std::map<VkDeviceSize, VkDeviceSize> freeRanges;
    // The list the block belongs to, null for a dedicated allocation.
    VulkanBlockList* list = nullptr;

    // First fit by lowest offset. The alignment padding in front and the remainder behind go back
    // as free ranges, so they stay usable. Taking 100 bytes at alignment 64 from the range 100 to
    // 400 yields offset 128 and leaves 100 to 128 and 228 to 400 free.
    bool tryAllocate(VkDeviceSize allocSize, VkDeviceSize alignment, VkDeviceSize* offset) {
        for (auto it = freeRanges.begin(); it != freeRanges.end(); ++it) {
            const VkDeviceSize rangeStart = it->first;
            const VkDeviceSize rangeEnd = it->first + it->second;
            const VkDeviceSize start = alignUp(rangeStart, alignment);
            if (start + allocSize > rangeEnd) {
                continue;
            }
            // Erasing invalidates the iterator, which is why the range bounds were copied out
            // first and the loop is left right after the split.
            freeRanges.erase(it);
            if (start > rangeStart) {
                freeRanges.emplace(rangeStart, start - rangeStart);
            }
            if (start + allocSize < rangeEnd) {
                freeRanges.emplace(start + allocSize, rangeEnd - (start + allocSize));
            }
            *offset = start;
            allocationCount++;
            return true;
        }
        return false;
    }

    // Gives a range back and joins it with free neighbours on both sides. Offset and size must be
    // exactly those tryAllocate handed out. With 0 to 64 and 128 to 256 free, releasing 64 to 128
    // leaves the single range 0 to 256.
    void release(VkDeviceSize offset, VkDeviceSize allocSize) {
        VkDeviceSize start = offset;
        VkDeviceSize length = allocSize;
        // The released range is not in the map, so this finds the first free range behind it, and
        // the entry before that is the only candidate for joining in front.
        auto next = freeRanges.lower_bound(offset);
        if (next != freeRanges.begin()) {
            auto prev = std::prev(next);
            if (prev->first + prev->second == start) {
                start = prev->first;
                length += prev->second;
                // Erasing from a std::map leaves other iterators intact, so next can still be used
                // below.
                freeRanges.erase(prev);
            }
        }
        if (next != freeRanges.end() && next->first == offset + allocSize) {
            length += next->second;
            freeRanges.erase(next);
        }
        freeRanges.emplace(start, length);
        allocationCount--;
    }
};

// A group of blocks of one memory type that are searched in order for space. Blocks keep a pointer
// to their list, so a list must stay at one address while it has blocks.
struct VulkanBlockList {
    uint32_t memoryType = 0;
    VkDeviceSize blockSize = 0;
    // Blocks of a default list start small and grow; pool blocks have one size.
    bool growBlocks = true;
    // Blocks up to this count are kept even when they are empty.
    uint32_t minBlockCount = 0;
    // Zero means no limit.
    uint32_t maxBlockCount = 0;
    // Pools hold buffers and images side by side: offsets and sizes are rounded to the
    // buffer-image granularity.
    VkDeviceSize granularity = 1;
    std::vector<VulkanMemoryBlock*> blocks;
};

// Wraps a list with caller-chosen limits. It lives on the heap and is passed around by pointer,
// which keeps the list address stored in its blocks valid.
struct VulkanAllocatorPool {
    VulkanBlockList list;
};

// Sets up empty lists only; device memory is first requested when an allocation or a pool needs
// it. The two limits are raised to at least 1 so they can serve as alignments directly.
VulkanAllocator::VulkanAllocator(const VulkanAllocatorCreateInfo& info)
    : device_(info.device),
      fn_(info.functions),
      memoryProperties_(info.memoryProperties),
      bufferImageGranularity_(std::max<VkDeviceSize>(info.limits.bufferImageGranularity, 1)),
      nonCoherentAtomSize_(std::max<VkDeviceSize>(info.limits.nonCoherentAtomSize, 1)),
      bufferDeviceAddress_(info.bufferDeviceAddress),
      preferredBlockSize_(info.preferredBlockSize) {
    // Two lists per memory type: index type * 2 serves linear resources and type * 2 + 1 the
    // others. Keeping them in separate blocks means the buffer-image granularity never has to be
    // applied in default lists.
    defaultLists_.resize(memoryProperties_.memoryTypeCount * 2);
    for (uint32_t type = 0; type < memoryProperties_.memoryTypeCount; type++) {
        for (uint32_t kind = 0; kind < 2; kind++) {
            auto list = std::make_unique<VulkanBlockList>();
            list->memoryType = type;
            list->blockSize = blockSizeFor(type);
            defaultLists_[type * 2 + kind] = std::move(list);
        }
    }
}

// Frees every block still held by a pool or default list, whether or not allocations remain in it.
// Dedicated blocks are in no list, so they have to go through freeAllocation beforehand. No lock
// is taken, so other threads must be done with the allocator.
VulkanAllocator::~VulkanAllocator() {
    for (VulkanAllocatorPool* pool : pools_) {
        for (VulkanMemoryBlock* block : pool->list.blocks) {
            releaseBlock(block);
        }
        delete pool;
    }
    for (auto& list : defaultLists_) {
        for (VulkanMemoryBlock* block : list->blocks) {
            releaseBlock(block);
        }
    }
}

// A configured size wins for every memory type. Otherwise a small heap is split into eighths so
// that one block cannot claim most of it: a 256 MiB heap gives 32 MiB blocks.
VkDeviceSize VulkanAllocator::blockSizeFor(uint32_t memoryType) const {
    if (preferredBlockSize_ != 0) {
        return preferredBlockSize_;
    }
    const VkDeviceSize heapSize = memoryProperties_.memoryHeaps[memoryProperties_.memoryTypes[memoryType].heapIndex].size;
    if (heapSize <= kSmallHeapLimit) {
        return alignUp(heapSize / 8, 32);
    }
    return kDefaultLargeBlockSize;
}

bool VulkanAllocator::isCoherent(uint32_t memoryType) const {
    return (memoryProperties_.memoryTypes[memoryType].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
}

// Filters the types by the allowed bits and the required flags, then takes the one with the lowest
// cost. The output is written only on success.
VkResult VulkanAllocator::findMemoryTypeIndex(uint32_t memoryTypeBits, const VulkanAllocationCreateInfo& request,
                                              VkBufferUsageFlags bufferUsage, uint32_t* memoryTypeIndex) const {
    VkMemoryPropertyFlags required = request.requiredFlags;
    VkMemoryPropertyFlags preferred = request.preferredFlags;
    VkMemoryPropertyFlags notPreferred = 0;
    const bool sequentialWrite = (request.flags & VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE) != 0;
    const bool randomAccess = (request.flags & VulkanAllocationFlag::HOST_ACCESS_RANDOM) != 0;

    // Memory the CPU is going to touch must be mappable, whatever the usage says.
    if (sequentialWrite || randomAccess) {
        required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        // Coherence is only a preference, because mapMemory and unmapMemory invalidate and flush
        // memory that lacks it.
        preferred |= VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    }

    // Only AUTO derives placement from how the memory is accessed; for other usage values the
    // flags in the request decide, plus the host access flags above.
    if (request.usage == VulkanMemoryUsage::AUTO) {
        if (randomAccess) {
            preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        } else if (sequentialWrite) {
            // Purely sequential writes gain nothing from a CPU cache, so cached types are avoided
            // where another one fits.
            notPreferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
            const VkBufferUsageFlags transferOnly = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            // True when the buffer has transfer usage and nothing else. Images pass a usage of 0
            // and therefore never count as staging.
            const bool stagingBuffer = (bufferUsage != 0) && ((bufferUsage & ~transferOnly) == 0);
            if (stagingBuffer) {
                // Staging data is just copied from or to, so device-local memory is left for
                // resources the GPU uses repeatedly.
                notPreferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            } else {
                preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            }
        } else {
            preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        }
    }

    uint32_t best = UINT32_MAX;
    int bestCost = INT_MAX;
    for (uint32_t i = 0; i < memoryProperties_.memoryTypeCount; i++) {
        if (((memoryTypeBits >> i) & 1) == 0) {
            continue;
        }
        const VkMemoryPropertyFlags props = memoryProperties_.memoryTypes[i].propertyFlags;
        if ((props & required) != required) {
            continue;
        }
        // Protected memory cannot be accessed by the host or by ordinary queue work, so it is used
        // only when asked for explicitly.
        if ((props & VK_MEMORY_PROPERTY_PROTECTED_BIT) && !(required & VK_MEMORY_PROPERTY_PROTECTED_BIT)) {
            continue;
        }
        // One point for each preferred flag that is missing and for each unwanted flag that is
        // present. For a uniform buffer written sequentially, a device-local, visible and coherent
        // type costs 0, a visible and coherent one 1, and adding cached to the latter makes it 2.
        const int cost = std::popcount(preferred & ~props) + std::popcount(notPreferred & props);
        // The strict comparison lets the lower index win a tie.
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }

    if (best == UINT32_MAX) {
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    *memoryTypeIndex = best;
    return VK_SUCCESS;
}

// Common path for list blocks and dedicated memory. The caller's extension chain is hung behind
// the flags structure when device addresses are enabled.
VkResult VulkanAllocator::allocateDeviceMemory(uint32_t memoryType, VkDeviceSize size, const void* next,
                                               VkDeviceMemory* memory) {
    VkMemoryAllocateFlagsInfo flagsInfo = {};
    flagsInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
    flagsInfo.pNext = next;
    // Memory bound to a buffer whose device address is queried must carry this flag. As a block
    // does not know which buffers will land in it, all memory gets the flag while the feature is
    // on.
    flagsInfo.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;

    VkMemoryAllocateInfo allocInfo = {};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.pNext = bufferDeviceAddress_ ? static_cast<const void*>(&flagsInfo) : next;
    allocInfo.allocationSize = size;
    allocInfo.memoryTypeIndex = memoryType;
    return fn_->vkAllocateMemory(device_, &allocInfo, nullptr, memory);
}

// Gives one resource its own memory object. At most one of the two handles may be set, and the
// size must be the unrounded size from the memory requirements, as Vulkan demands for dedicated
// memory.
VkResult VulkanAllocator::allocateDedicated(uint32_t memoryType, VkDeviceSize size, VkBuffer dedicatedBuffer,
                                            VkImage dedicatedImage, VulkanAllocation** allocation) {
    VkMemoryDedicatedAllocateInfo dedicatedInfo = {};
    dedicatedInfo.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    dedicatedInfo.buffer = dedicatedBuffer;
    dedicatedInfo.image = dedicatedImage;

    VkDeviceMemory memory = VK_NULL_HANDLE;
    const VkResult res = allocateDeviceMemory(memoryType, size, &dedicatedInfo, &memory);
    if (res != VK_SUCCESS) {
        return res;
    }

    auto* block = new VulkanMemoryBlock();
    block->memory = memory;
    block->size = size;
    block->memoryType = memoryType;
    // Set by hand because tryAllocate is not involved. The null list later tells freeAllocation to
    // release the whole block.
    block->allocationCount = 1;

    auto* alloc = new VulkanAllocation();
    alloc->block = block;
    alloc->offset = 0;
    alloc->size = size;
    *allocation = alloc;
    return VK_SUCCESS;
}

// Tries the existing blocks first and adds a new one only if none has room. The caller must hold
// the mutex, or own the list exclusively.
VkResult VulkanAllocator::allocateFromList(VulkanBlockList& list, VkDeviceSize size, VkDeviceSize alignment,
                                           VulkanAllocation** allocation) {
    if (list.granularity > 1) {
        // Both values are powers of two in Vulkan, so the larger one satisfies both. With
        // granularity 1024, a request for 1500 bytes at alignment 256 becomes 2048 bytes at
        // alignment 1024, and no two allocations share a granularity page.
        alignment = std::max(alignment, list.granularity);
        size = alignUp(size, list.granularity);
    }

    VkDeviceSize offset = 0;
    VulkanMemoryBlock* target = nullptr;
    for (VulkanMemoryBlock* block : list.blocks) {
        if (block->tryAllocate(size, alignment, &offset)) {
            target = block;
            break;
        }
    }

    if (target == nullptr) {
        if (list.maxBlockCount != 0 && list.blocks.size() >= list.maxBlockCount) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        // Matters for pools; in default lists, allocate already sends anything above half a block
        // to dedicated memory.
        if (size > list.blockSize) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }

        VkDeviceSize newBlockSize = list.blockSize;
        if (list.growBlocks) {
            // The first blocks of a memory type are smaller: 1/8, 1/4, 1/2 of the full size.
            const size_t shift = list.blocks.size() < 3 ? 3 - list.blocks.size() : 0;
            for (size_t s = shift; s > 0; s--) {
                const VkDeviceSize candidate = list.blockSize >> s;
                // A smaller block is taken only if it holds the request twice. With 64 MiB blocks
                // and an empty list, 1 MiB gets an 8 MiB block, 6 MiB gets 16 MiB, and 20 MiB gets
                // the full 64 MiB.
                if (candidate >= size * 2) {
                    newBlockSize = candidate;
                    break;
                }
            }
        }

        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkResult res = allocateDeviceMemory(list.memoryType, newBlockSize, nullptr, &memory);
        // One retry at half the size, but never below the aligned request: if 64 MiB fails for a 5
        // MiB request, 32 MiB is tried. A block that was already exactly the requested size is not
        // retried.
        if (res != VK_SUCCESS && newBlockSize > size) {
            newBlockSize = std::max(alignUp(size, alignment), newBlockSize / 2);
            res = allocateDeviceMemory(list.memoryType, newBlockSize, nullptr, &memory);
        }
        if (res != VK_SUCCESS) {
            return res;
        }

        auto* block = new VulkanMemoryBlock();
        block->memory = memory;
        block->size = newBlockSize;
        block->memoryType = list.memoryType;
        block->list = &list;
        // The whole block starts as one free range at offset 0, which meets any alignment.
        block->freeRanges.emplace(0, newBlockSize);
        list.blocks.push_back(block);
        if (!block->tryAllocate(size, alignment, &offset)) {
            return VK_ERROR_OUT_OF_DEVICE_MEMORY;
        }
        target = block;
    }

    auto* alloc = new VulkanAllocation();
    alloc->block = target;
    alloc->offset = offset;
    // Stores the size after rounding, because freeAllocation hands it to release and must return
    // the full range.
    alloc->size = size;
    *allocation = alloc;
    return VK_SUCCESS;
}

// Chooses between pool, default list and dedicated memory. It holds the mutex throughout, so the
// helpers it calls take no lock themselves.
VkResult VulkanAllocator::allocate(const VkMemoryRequirements& requirements, bool requiresDedicated,
                                   bool prefersDedicated, bool linearResource,
                                   const VulkanAllocationCreateInfo& request, VkBufferUsageFlags bufferUsage,
                                   VkBuffer dedicatedBuffer, VkImage dedicatedImage, VulkanAllocation** allocation) {
    std::lock_guard lock(mutex_);
    VkResult res = VK_SUCCESS;
    if (request.pool != nullptr) {
        VulkanBlockList& list = request.pool->list;
        // A pool is tied to one memory type, so instead of a search there is only a check that the
        // resource accepts that type. Pool requests also have no dedicated fallback, which keeps
        // maxBlockCount a real limit.
        if (((requirements.memoryTypeBits >> list.memoryType) & 1) == 0) {
            return VK_ERROR_FEATURE_NOT_PRESENT;
        }
        res = allocateFromList(list, requirements.size, requirements.alignment, allocation);
    } else {
        uint32_t memoryType = 0;
        res = findMemoryTypeIndex(requirements.memoryTypeBits, request, bufferUsage, &memoryType);
        if (res != VK_SUCCESS) {
            return res;
        }
        VulkanBlockList& list = *defaultLists_[memoryType * 2 + (linearResource ? 0 : 1)];
        // Requests above half a block would leave much of it hard to fill. With 64 MiB blocks, 32
        // MiB still goes to the list and anything larger gets its own memory.
        const bool dedicated = requiresDedicated || prefersDedicated ||
                               (request.flags & VulkanAllocationFlag::DEDICATED_MEMORY) ||
                               requirements.size > list.blockSize / 2;
        if (dedicated) {
            res = allocateDedicated(memoryType, requirements.size, dedicatedBuffer, dedicatedImage, allocation);
        } else {
            res = allocateFromList(list, requirements.size, requirements.alignment, allocation);
            if (res != VK_SUCCESS) {
                // A list can fail because no new block fits in the heap, while memory of just the
                // requested size may still be available.
                res = allocateDedicated(memoryType, requirements.size, dedicatedBuffer, dedicatedImage, allocation);
            }
        }
    }
    return res;
}

// Hands the memory back to the driver and deletes the block. It does not touch any list, so the
// caller has to remove the block or discard the list.
void VulkanAllocator::releaseBlock(VulkanMemoryBlock* block) {
    if (block->mapCount > 0) {
        fn_->vkUnmapMemory(device_, block->memory);
    }
    fn_->vkFreeMemory(device_, block->memory, nullptr);
    delete block;
}

// Accepts null. The allocation is deleted here, and the buffer or image bound to it should already
// be destroyed.
void VulkanAllocator::freeAllocation(VulkanAllocation* allocation) {
    if (allocation == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    VulkanMemoryBlock* block = allocation->block;
    // A mapping left open by its owner is closed with the allocation.
    if (allocation->mapCount > 0) {
        // Takes away only this allocation's share, so neighbours that are still mapped keep the
        // block mapped.
        block->mapCount -= std::min(block->mapCount, allocation->mapCount);
        if (block->mapCount == 0 && block->mapped != nullptr) {
            fn_->vkUnmapMemory(device_, block->memory);
            // With the count at zero, releaseBlock below will not unmap the memory a second time.
            block->mapped = nullptr;
        }
    }

    VulkanBlockList* list = block->list;
    if (list == nullptr) {
        releaseBlock(block);
    } else {
        block->release(allocation->offset, allocation->size);
        // A pool with minBlockCount 3 keeps its three blocks even if all of them are empty.
        if (block->allocationCount == 0 && list->blocks.size() > list->minBlockCount) {
            // Keep at most one empty block per list.
            const bool anotherEmpty = std::any_of(list->blocks.begin(), list->blocks.end(), [block](VulkanMemoryBlock* b) {
                return b != block && b->allocationCount == 0;
            });
            // The last empty block stays as a reserve, so that freeing and allocating in turn does
            // not go to the driver each time.
            if (anotherEmpty) {
                // The block must leave the list before it is deleted, or the next search would run
                // into a dangling pointer.
                list->blocks.erase(std::find(list->blocks.begin(), list->blocks.end(), block));
                releaseBlock(block);
            }
        }
    }
    delete allocation;
}

// Null info means the caller does not want the details. For pool allocations the reported size is
// the one rounded to the granularity.
static void fillAllocationInfo(const VulkanAllocation* allocation, VulkanAllocationInfo* info) {
    if (info == nullptr) {
        return;
    }
    info->memoryType = allocation->block->memoryType;
    info->deviceMemory = allocation->block->memory;
    info->offset = allocation->offset;
    info->size = allocation->size;
}

// Creates, allocates and binds as one unit: on failure every earlier step is undone and both
// outputs are null, so the caller has nothing to clean up.
VkResult VulkanAllocator::createBuffer(const VkBufferCreateInfo& bufferInfo, const VulkanAllocationCreateInfo& request,
                                       VkDeviceSize alignment, VkBuffer* buffer, VulkanAllocation** allocation,
                                       VulkanAllocationInfo* allocationInfo) {
    *buffer = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult res = fn_->vkCreateBuffer(device_, &bufferInfo, nullptr, buffer);
    if (res != VK_SUCCESS) {
        *buffer = VK_NULL_HANDLE;
        return res;
    }

    VkBufferMemoryRequirementsInfo2 reqInfo = {};
    reqInfo.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2;
    reqInfo.buffer = *buffer;
    VkMemoryDedicatedRequirements dedicatedReqs = {};
    dedicatedReqs.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 reqs = {};
    reqs.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    // The driver fills the chained structure in the same query, and its answers steer the
    // dedicated choice in allocate.
    reqs.pNext = &dedicatedReqs;
    fn_->vkGetBufferMemoryRequirements2(device_, &reqInfo, &reqs);
    // The caller can only tighten the alignment: if the driver needs 256, asking for 64 still
    // gives 256, and 0 changes nothing.
    reqs.memoryRequirements.alignment = std::max(reqs.memoryRequirements.alignment, alignment);

    res = allocate(reqs.memoryRequirements, dedicatedReqs.requiresDedicatedAllocation,
                   dedicatedReqs.prefersDedicatedAllocation, true, request, bufferInfo.usage, *buffer,
                   VK_NULL_HANDLE, allocation);
    if (res == VK_SUCCESS) {
        {
            // Binding reads the block's memory, which a map or unmap on another thread writes.
            std::lock_guard lock(mutex_);
            res = fn_->vkBindBufferMemory(device_, *buffer, (*allocation)->block->memory, (*allocation)->offset);
        }
        if (res != VK_SUCCESS) {
            // Runs after the lock scope has ended, since freeAllocation takes the same mutex.
            freeAllocation(*allocation);
            *allocation = nullptr;
        }
    }
    if (res != VK_SUCCESS) {
        fn_->vkDestroyBuffer(device_, *buffer, nullptr);
        *buffer = VK_NULL_HANDLE;
        return res;
    }
    fillAllocationInfo(*allocation, allocationInfo);
    return VK_SUCCESS;
}

// Follows the same steps and the same unwinding as createBuffer, without a caller-supplied
// alignment.
VkResult VulkanAllocator::createImage(const VkImageCreateInfo& imageInfo, const VulkanAllocationCreateInfo& request,
                                      VkImage* image, VulkanAllocation** allocation,
                                      VulkanAllocationInfo* allocationInfo) {
    *image = VK_NULL_HANDLE;
    *allocation = nullptr;
    VkResult res = fn_->vkCreateImage(device_, &imageInfo, nullptr, image);
    if (res != VK_SUCCESS) {
        *image = VK_NULL_HANDLE;
        return res;
    }

    VkImageMemoryRequirementsInfo2 reqInfo = {};
    reqInfo.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
    reqInfo.image = *image;
    VkMemoryDedicatedRequirements dedicatedReqs = {};
    dedicatedReqs.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 reqs = {};
    reqs.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    reqs.pNext = &dedicatedReqs;
    fn_->vkGetImageMemoryRequirements2(device_, &reqInfo, &reqs);

    // Only linear tiling may share default blocks with buffers; any other tiling goes to the
    // second list of the memory type.
    const bool linear = imageInfo.tiling == VK_IMAGE_TILING_LINEAR;
    res = allocate(reqs.memoryRequirements, dedicatedReqs.requiresDedicatedAllocation,
                   dedicatedReqs.prefersDedicatedAllocation, linear, request, 0, VK_NULL_HANDLE, *image, allocation);
    if (res == VK_SUCCESS) {
        {
            // Binding reads the block's memory, which a map or unmap on another thread writes.
            std::lock_guard lock(mutex_);
            res = fn_->vkBindImageMemory(device_, *image, (*allocation)->block->memory, (*allocation)->offset);
        }
        if (res != VK_SUCCESS) {
            freeAllocation(*allocation);
            *allocation = nullptr;
        }
    }
    if (res != VK_SUCCESS) {
        fn_->vkDestroyImage(device_, *image, nullptr);
        *image = VK_NULL_HANDLE;
        return res;
    }
    fillAllocationInfo(*allocation, allocationInfo);
    return VK_SUCCESS;
}

// The buffer goes first so that its memory is not freed while still bound. Either argument may be
// null, and the other is still cleaned up.
void VulkanAllocator::destroyBuffer(VkBuffer buffer, VulkanAllocation* allocation) {
    if (buffer != VK_NULL_HANDLE) {
        fn_->vkDestroyBuffer(device_, buffer, nullptr);
    }
    freeAllocation(allocation);
}

void VulkanAllocator::destroyImage(VkImage image, VulkanAllocation* allocation) {
    if (image != VK_NULL_HANDLE) {
        fn_->vkDestroyImage(device_, image, nullptr);
    }
    freeAllocation(allocation);
}

// Returns a pointer to the allocation's first byte. Calls nest, and each successful one needs its
// own unmapMemory. The allocation must come from a host-visible memory type.
VkResult VulkanAllocator::mapMemory(VulkanAllocation* allocation, void** data) {
    *data = nullptr;
    if (allocation == nullptr) {
        return VK_ERROR_MEMORY_MAP_FAILED;
    }
    std::lock_guard lock(mutex_);
    VulkanMemoryBlock* block = allocation->block;
    if (block->mapCount == 0) {
        // Vulkan does not allow a memory object to be mapped twice at once, so the whole block is
        // mapped on first use and every allocation in it shares the pointer.
        const VkResult res = fn_->vkMapMemory(device_, block->memory, 0, VK_WHOLE_SIZE, 0, &block->mapped);
        if (res != VK_SUCCESS) {
            block->mapped = nullptr;
            return res;
        }
    }
    block->mapCount++;
    allocation->mapCount++;

    // Makes device writes visible to the CPU. This depends on the allocation's own range, so it
    // happens on every call, not just when the block is first mapped.
    if (!isCoherent(block->memoryType)) {
        VkMappedMemoryRange range = {};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = block->memory;
        range.offset = alignDown(allocation->offset, nonCoherentAtomSize_);
        const VkDeviceSize end = alignUp(allocation->offset + allocation->size, nonCoherentAtomSize_);
        // Ranges must consist of whole atoms or reach the end of the memory. With atom size 64,
        // offset 100 and size 50, the range runs from 64 to 192; if the rounded end meets or
        // passes the block's end, VK_WHOLE_SIZE is used.
        range.size = end >= block->size ? VK_WHOLE_SIZE : end - range.offset;
        fn_->vkInvalidateMappedMemoryRanges(device_, 1, &range);
    }

    *data = static_cast<uint8_t*>(block->mapped) + allocation->offset;
    return VK_SUCCESS;
}

void VulkanAllocator::unmapMemory(VulkanAllocation* allocation) {
    if (allocation == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    // An unmatched call is ignored; otherwise it would lower the shared block count and could
    // unmap a neighbour's memory.
    if (allocation->mapCount == 0) {
        return;
    }
    VulkanMemoryBlock* block = allocation->block;
    // CPU writes are flushed on each unmap, and before the block may be unmapped below, because a
    // range has to be mapped while it is flushed.
    if (!isCoherent(block->memoryType)) {
        VkMappedMemoryRange range = {};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = block->memory;
        range.offset = alignDown(allocation->offset, nonCoherentAtomSize_);
        const VkDeviceSize end = alignUp(allocation->offset + allocation->size, nonCoherentAtomSize_);
        range.size = end >= block->size ? VK_WHOLE_SIZE : end - range.offset;
        fn_->vkFlushMappedMemoryRanges(device_, 1, &range);
    }
    allocation->mapCount--;
    block->mapCount--;
    if (block->mapCount == 0) {
        fn_->vkUnmapMemory(device_, block->memory);
        block->mapped = nullptr;
    }
}

// Allocates the minimum number of blocks up front, so a pool either exists with all of them or is
// not created at all.
VkResult VulkanAllocator::createPool(const VulkanPoolCreateInfo& info, VulkanAllocatorPool** pool) {
    *pool = nullptr;
    if (info.memoryTypeIndex >= memoryProperties_.memoryTypeCount) {
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    auto* newPool = new VulkanAllocatorPool();
    VulkanBlockList& list = newPool->list;
    list.memoryType = info.memoryTypeIndex;
    list.blockSize = info.blockSize != 0 ? info.blockSize : blockSizeFor(info.memoryTypeIndex);
    // Every pool block is requested at the full block size, without the smaller starter blocks of
    // default lists.
    list.growBlocks = false;
    list.minBlockCount = info.minBlockCount;
    list.maxBlockCount = info.maxBlockCount;
    // Turns on the rounding in allocateFromList, needed because linear and optimal resources share
    // these blocks.
    list.granularity = bufferImageGranularity_;

    std::lock_guard lock(mutex_);
    for (uint32_t i = 0; i < info.minBlockCount; i++) {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        const VkResult res = allocateDeviceMemory(list.memoryType, list.blockSize, nullptr, &memory);
        if (res != VK_SUCCESS) {
            // The pool is not in pools_ yet, so releasing its blocks and deleting it is the
            // complete cleanup.
            for (VulkanMemoryBlock* block : list.blocks) {
                releaseBlock(block);
            }
            delete newPool;
            return res;
        }
        auto* block = new VulkanMemoryBlock();
        block->memory = memory;
        block->size = list.blockSize;
        block->memoryType = list.memoryType;
        block->list = &list;
        block->freeRanges.emplace(0, list.blockSize);
        list.blocks.push_back(block);
    }
    pools_.push_back(newPool);
    *pool = newPool;
    return VK_SUCCESS;
}

// Releases all blocks, including those still in use or mapped. Allocations from the pool must be
// freed first, since they point to their block.
void VulkanAllocator::destroyPool(VulkanAllocatorPool* pool) {
    if (pool == nullptr) {
        return;
    }
    std::lock_guard lock(mutex_);
    for (VulkanMemoryBlock* block : pool->list.blocks) {
        releaseBlock(block);
    }
    // Without this the destructor would release the pool a second time.
    pools_.erase(std::remove(pools_.begin(), pools_.end(), pool), pools_.end());
    delete pool;
}

}  // namespace rhi
