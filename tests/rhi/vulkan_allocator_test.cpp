// The Vulkan memory allocator over a stand-in driver: which requests get memory of their own,
// where sub-allocations land in their blocks, how freed ranges join again, and what the
// driver is asked for and given back.
#include "rhi/vulkan_functions.h"
#include "rhi/vulkan_memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace rhi_test {
namespace {

using namespace rhi;

constexpr VkDeviceSize kKiB = 1024;

struct MemoryCall {
    VkDeviceSize size = 0;
    uint32_t type = 0;
    bool dedicated = false;
    VkBuffer dedicatedBuffer = VK_NULL_HANDLE;
    VkImage dedicatedImage = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

struct FakeDriver {
    uint64_t nextHandle = 0x100;
    // What the next resource needs.
    VkMemoryRequirements requirements = {};
    bool requiresDedicated = false;
    bool prefersDedicated = false;
    std::vector<MemoryCall> allocations;
    std::vector<VkDeviceMemory> freed;
    std::vector<std::pair<VkDeviceMemory, VkDeviceSize>> binds;
    // What the driver answers to a memory request and to a bind.
    VkResult allocateResult = VK_SUCCESS;
    // Memory larger than this is refused (and its size noted).
    VkDeviceSize largestGiven = ~VkDeviceSize(0);
    std::vector<VkDeviceSize> refusedSizes;
    VkResult bindResult = VK_SUCCESS;
    std::vector<uint64_t> destroyed;  // buffers and images, in order
};
FakeDriver driver;

template <typename Handle>
Handle fakeHandle() {
    return reinterpret_cast<Handle>(driver.nextHandle++);
}

VkResult VKAPI_CALL fakeCreateBuffer(VkDevice, const VkBufferCreateInfo*, const VkAllocationCallbacks*,
                                     VkBuffer* buffer) {
    *buffer = fakeHandle<VkBuffer>();
    return VK_SUCCESS;
}
void VKAPI_CALL fakeDestroyBuffer(VkDevice, VkBuffer buffer, const VkAllocationCallbacks*) {
    driver.destroyed.push_back(reinterpret_cast<uint64_t>(buffer));
}
VkResult VKAPI_CALL fakeCreateImage(VkDevice, const VkImageCreateInfo*, const VkAllocationCallbacks*,
                                    VkImage* image) {
    *image = fakeHandle<VkImage>();
    return VK_SUCCESS;
}
void VKAPI_CALL fakeDestroyImage(VkDevice, VkImage image, const VkAllocationCallbacks*) {
    driver.destroyed.push_back(reinterpret_cast<uint64_t>(image));
}

void fillRequirements(VkMemoryRequirements2* reqs) {
    reqs->memoryRequirements = driver.requirements;
    auto* dedicated = static_cast<VkMemoryDedicatedRequirements*>(reqs->pNext);
    if (dedicated != nullptr) {
        dedicated->requiresDedicatedAllocation = driver.requiresDedicated;
        dedicated->prefersDedicatedAllocation = driver.prefersDedicated;
    }
}
void VKAPI_CALL fakeBufferRequirements(VkDevice, const VkBufferMemoryRequirementsInfo2*, VkMemoryRequirements2* r) {
    fillRequirements(r);
}
void VKAPI_CALL fakeImageRequirements(VkDevice, const VkImageMemoryRequirementsInfo2*, VkMemoryRequirements2* r) {
    fillRequirements(r);
}

VkResult VKAPI_CALL fakeAllocateMemory(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                                       VkDeviceMemory* memory) {
    if (driver.allocateResult != VK_SUCCESS) {
        return driver.allocateResult;
    }
    if (info->allocationSize > driver.largestGiven) {
        driver.refusedSizes.push_back(info->allocationSize);
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    MemoryCall call;
    call.size = info->allocationSize;
    call.type = info->memoryTypeIndex;
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next != nullptr; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO) {
            const auto* dedicated = reinterpret_cast<const VkMemoryDedicatedAllocateInfo*>(next);
            call.dedicated = true;
            call.dedicatedBuffer = dedicated->buffer;
            call.dedicatedImage = dedicated->image;
        }
    }
    *memory = fakeHandle<VkDeviceMemory>();
    call.memory = *memory;
    driver.allocations.push_back(call);
    return VK_SUCCESS;
}
void VKAPI_CALL fakeFreeMemory(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*) {
    driver.freed.push_back(memory);
}
VkResult VKAPI_CALL fakeBindBuffer(VkDevice, VkBuffer, VkDeviceMemory memory, VkDeviceSize offset) {
    driver.binds.push_back({memory, offset});
    return driver.bindResult;
}
VkResult VKAPI_CALL fakeBindImage(VkDevice, VkImage, VkDeviceMemory memory, VkDeviceSize offset) {
    driver.binds.push_back({memory, offset});
    return driver.bindResult;
}

class VulkanAllocatorTest : public testing::Test {
protected:
    void SetUp() override {
        driver = {};
        functions.vkCreateBuffer = &fakeCreateBuffer;
        functions.vkDestroyBuffer = &fakeDestroyBuffer;
        functions.vkCreateImage = &fakeCreateImage;
        functions.vkDestroyImage = &fakeDestroyImage;
        functions.vkGetBufferMemoryRequirements2 = &fakeBufferRequirements;
        functions.vkGetImageMemoryRequirements2 = &fakeImageRequirements;
        functions.vkAllocateMemory = &fakeAllocateMemory;
        functions.vkFreeMemory = &fakeFreeMemory;
        functions.vkBindBufferMemory = &fakeBindBuffer;
        functions.vkBindImageMemory = &fakeBindImage;

        VulkanAllocatorCreateInfo info;
        info.functions = &functions;
        info.memoryProperties.memoryHeapCount = 1;
        info.memoryProperties.memoryHeaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        info.memoryProperties.memoryTypeCount = 2;
        info.memoryProperties.memoryTypes[0] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0};
        info.memoryProperties.memoryTypes[1] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
        info.limits.bufferImageGranularity = 1;
        info.limits.nonCoherentAtomSize = 1;
        info.preferredBlockSize = 1024 * kKiB;  // blocks start at 128 KiB and grow
        allocator = std::make_unique<VulkanAllocator>(info);
    }

    struct Made {
        VkBuffer buffer = VK_NULL_HANDLE;
        VulkanAllocation* allocation = nullptr;
        VulkanAllocationInfo info;
    };

    Made buffer(VkDeviceSize size, uint32_t flags = VulkanAllocationFlag::NONE, VkDeviceSize alignment = 256) {
        driver.requirements = {size, alignment, 0x3};
        VkBufferCreateInfo bufferInfo = {};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bufferInfo.size = size;
        bufferInfo.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        VulkanAllocationCreateInfo request;
        request.flags = flags;
        Made made;
        EXPECT_EQ(allocator->createBuffer(bufferInfo, request, 0, &made.buffer, &made.allocation, &made.info),
                  VK_SUCCESS);
        return made;
    }

    void destroy(const Made& made) { allocator->destroyBuffer(made.buffer, made.allocation); }

    VulkanDeviceFunctions functions = {};
    std::unique_ptr<VulkanAllocator> allocator;
};

// Three 16 KiB buffers share the first (128 KiB) block at 0, 16 and 32 KiB. Freed ranges join
// their neighbours on both sides: with the first and third freed, freeing the second leaves one
// range of 48 KiB at 0, where a 48 KiB buffer then lands; with only the first two freed, a 32
// KiB buffer lands at 0.
TEST_F(VulkanAllocatorTest, FreedRangesJoinTheirNeighboursOnBothSides) {
    const Made a = buffer(16 * kKiB);
    const Made b = buffer(16 * kKiB);
    const Made c = buffer(16 * kKiB);
    ASSERT_EQ(driver.allocations.size(), 1u);
    EXPECT_EQ(driver.allocations[0].size, 128 * kKiB);
    EXPECT_EQ(driver.allocations[0].type, 1u);  // device local
    EXPECT_FALSE(driver.allocations[0].dedicated);
    const VkDeviceMemory block = driver.allocations[0].memory;
    const VkDeviceSize offsets[] = {a.info.offset, b.info.offset, c.info.offset};
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 16 * kKiB);
    EXPECT_EQ(offsets[2], 32 * kKiB);
    for (const Made& made : {a, b, c}) {
        EXPECT_EQ(made.info.deviceMemory, block);
        EXPECT_EQ(made.info.size, 16 * kKiB);
        EXPECT_EQ(made.info.memoryType, 1u);
    }
    ASSERT_EQ(driver.binds.size(), 3u);
    EXPECT_EQ(driver.binds[1], std::make_pair(block, 16 * kKiB));

    destroy(a);
    destroy(c);
    destroy(b);
    const Made whole = buffer(48 * kKiB);
    EXPECT_EQ(whole.info.deviceMemory, block);
    EXPECT_EQ(whole.info.offset, 0u);

    const Made d = buffer(16 * kKiB);
    EXPECT_EQ(d.info.offset, 48 * kKiB);
    destroy(whole);
    const Made e = buffer(16 * kKiB);
    const Made f = buffer(16 * kKiB);
    EXPECT_EQ(e.info.offset, 0u);
    EXPECT_EQ(f.info.offset, 16 * kKiB);
    destroy(e);
    destroy(f);
    const Made g = buffer(32 * kKiB);
    EXPECT_EQ(g.info.offset, 0u);
    EXPECT_EQ(g.info.deviceMemory, block);
    EXPECT_EQ(driver.allocations.size(), 1u);
    EXPECT_TRUE(driver.freed.empty());
    destroy(g);
    destroy(d);
}

// A list keeps one empty block for later; a block that still holds a resource stays however
// many others are empty, and a second empty block goes back to the driver.
TEST_F(VulkanAllocatorTest, OneEmptyBlockIsKeptAndOnlyEmptyOnesGoBack) {
    const Made x1 = buffer(64 * kKiB);
    const Made x2 = buffer(64 * kKiB);
    const Made y1 = buffer(64 * kKiB);
    const Made y2 = buffer(64 * kKiB);
    ASSERT_EQ(driver.allocations.size(), 2u);
    ASSERT_EQ(x2.info.deviceMemory, driver.allocations[0].memory);
    ASSERT_EQ(y1.info.deviceMemory, driver.allocations[1].memory);
    ASSERT_EQ(y2.info.deviceMemory, driver.allocations[1].memory);
    destroy(x1);
    destroy(x2);
    destroy(y1);
    EXPECT_TRUE(driver.freed.empty());
    destroy(y2);
    EXPECT_EQ(driver.freed, std::vector<VkDeviceMemory>{driver.allocations[1].memory});
}

// A resource gets memory of its own when the driver requires or prefers it, when asked for,
// or when it is larger than half a block; half a block exactly is still sub-allocated. Memory
// of its own names its resource, starts at 0, and goes back to the driver with it.
// Each buffer starts at the first multiple of its alignment (256) past the one before: after
// 257 bytes at 0 the next starts at 512, after 1 byte more (at 768) the next at 1024.
TEST_F(VulkanAllocatorTest, BuffersStartAtTheNextMultipleOfTheirAlignment) {
    const Made a = buffer(257);
    const Made b = buffer(256);
    const Made c = buffer(1);
    const Made d = buffer(256);
    EXPECT_EQ(a.info.offset, 0u);
    EXPECT_EQ(b.info.offset, 512u);
    EXPECT_EQ(c.info.offset, 768u);
    EXPECT_EQ(d.info.offset, 1024u);
    // Without an alignment of their own (1), buffers lie byte against byte: in the gap after
    // the first buffer, from 257 on.
    const Made e = buffer(3, VulkanAllocationFlag::NONE, 1);
    const Made f = buffer(5, VulkanAllocationFlag::NONE, 1);
    EXPECT_EQ(e.info.offset, 257u);
    EXPECT_EQ(f.info.offset, 260u);
    // An alignment of 2 moves the next one from 265 to 266.
    const Made g = buffer(2, VulkanAllocationFlag::NONE, 2);
    EXPECT_EQ(g.info.offset, 266u);
    for (const Made& made : {a, b, c, d, e, f, g}) destroy(made);
}

// A pool's blocks have the pool's block size from the first on: they do not start small as
// the allocator's own blocks of a memory type do.
// A memory type's first blocks are 1/8, 1/4 and 1/2 of the full size (each the smallest of
// those that holds twice the request), then full: 60 KiB buffers fill 128 KiB with two, 256
// KiB with four and 512 KiB with eight before the fifteenth takes a block of 1 MiB.
TEST_F(VulkanAllocatorTest, TheFirstBlocksOfATypeGrowToTheFullSize) {
    std::vector<Made> made;
    for (int i = 0; i < 15; ++i) made.push_back(buffer(60 * kKiB));
    std::vector<VkDeviceSize> sizes;
    for (const MemoryCall& call : driver.allocations) sizes.push_back(call.size);
    EXPECT_EQ(sizes, (std::vector<VkDeviceSize>{128 * kKiB, 256 * kKiB, 512 * kKiB, 1024 * kKiB}));
    for (const Made& m : made) destroy(m);
}

// A first block too small for twice the request is passed over for the next size up: 100 KiB
// takes a quarter block (256 KiB), 200 KiB half a block (512 KiB).
TEST_F(VulkanAllocatorTest, TheFirstBlockIsTheSmallestThatHoldsTwiceTheRequest) {
    const Made quarter = buffer(100 * kKiB);
    ASSERT_EQ(driver.allocations.size(), 1u);
    EXPECT_EQ(driver.allocations[0].size, 256 * kKiB);
    destroy(quarter);
    driver = {};
    SetUp();  // a fresh allocator: its first block again
    const Made half = buffer(200 * kKiB);
    ASSERT_EQ(driver.allocations.size(), 1u);
    EXPECT_EQ(driver.allocations[0].size, 512 * kKiB);
    destroy(half);
}

TEST_F(VulkanAllocatorTest, APoolsBlocksHaveTheirFullSizeFromTheFirst) {
    VulkanPoolCreateInfo poolInfo;
    poolInfo.memoryTypeIndex = 1;
    poolInfo.blockSize = 1024 * kKiB;
    VulkanAllocatorPool* pool = nullptr;
    ASSERT_EQ(allocator->createPool(poolInfo, &pool), VK_SUCCESS);
    driver.requirements = {16 * kKiB, 256, 0x3};
    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 16 * kKiB;
    bufferInfo.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    VulkanAllocationCreateInfo request;
    request.pool = pool;
    Made made;
    ASSERT_EQ(allocator->createBuffer(bufferInfo, request, 0, &made.buffer, &made.allocation, &made.info), VK_SUCCESS);
    ASSERT_EQ(driver.allocations.size(), 1u);
    EXPECT_EQ(driver.allocations[0].size, 1024 * kKiB);
    EXPECT_EQ(driver.allocations[0].type, 1u);
    destroy(made);
    allocator->destroyPool(pool);
    EXPECT_EQ(driver.freed, std::vector<VkDeviceMemory>{driver.allocations[0].memory});

    // A pool with a least block count has that many blocks from the start.
    poolInfo.minBlockCount = 2;
    poolInfo.maxBlockCount = 4;
    driver = {};
    ASSERT_EQ(allocator->createPool(poolInfo, &pool), VK_SUCCESS);
    ASSERT_EQ(driver.allocations.size(), 2u);
    for (const MemoryCall& call : driver.allocations) {
        EXPECT_EQ(call.size, 1024 * kKiB);
        EXPECT_EQ(call.type, 1u);
    }
    allocator->destroyPool(pool);
    EXPECT_EQ(driver.freed.size(), 2u);

    // A memory type the device does not have (the second is the last) makes no pool.
    poolInfo.memoryTypeIndex = 2;
    driver = {};
    pool = reinterpret_cast<VulkanAllocatorPool*>(&poolInfo);
    EXPECT_EQ(allocator->createPool(poolInfo, &pool), VK_ERROR_FEATURE_NOT_PRESENT);
    EXPECT_EQ(pool, nullptr);
    EXPECT_TRUE(driver.allocations.empty());
}

// A resource whose memory cannot be had is destroyed again and handed back as no handle and no
// allocation, with the reason: no memory type fits, the driver refuses the memory (both the
// block and memory of its own), or it refuses the bind (the memory then goes back too).
TEST_F(VulkanAllocatorTest, AResourceWithoutMemoryIsDestroyedAndGivesTheReason) {
    const struct {
        const char* reason;
        uint32_t typeBits;
        bool dedicated;
        VkResult allocateResult, bindResult, expected;
        size_t allocations, binds;
    } rows[] = {
        {"no type fits", 0x0, false, VK_SUCCESS, VK_SUCCESS, VK_ERROR_FEATURE_NOT_PRESENT, 0, 0},
        {"only an unmappable type fits", 0x2, false, VK_SUCCESS, VK_SUCCESS, VK_ERROR_FEATURE_NOT_PRESENT, 0, 0},
        {"memory refused", 0x3, false, VK_ERROR_OUT_OF_DEVICE_MEMORY, VK_SUCCESS, VK_ERROR_OUT_OF_DEVICE_MEMORY, 0, 0},
        {"own memory refused", 0x3, true, VK_ERROR_OUT_OF_HOST_MEMORY, VK_SUCCESS, VK_ERROR_OUT_OF_HOST_MEMORY, 0, 0},
        {"bind refused", 0x3, true, VK_SUCCESS, VK_ERROR_OUT_OF_DEVICE_MEMORY, VK_ERROR_OUT_OF_DEVICE_MEMORY, 1, 1},
    };
    for (const auto& row : rows) {
        for (const bool image : {false, true}) {
            SCOPED_TRACE(std::string(row.reason) + (image ? " (image)" : " (buffer)"));
            driver = {};
            driver.requirements = {16 * kKiB, 256, row.typeBits};
            driver.requiresDedicated = row.dedicated;
            driver.allocateResult = row.allocateResult;
            driver.bindResult = row.bindResult;
            const uint64_t handle = driver.nextHandle;
            VulkanAllocationCreateInfo request;
            // The second row asks for memory the CPU writes: only type 0 is mappable.
            request.flags = row.typeBits == 0x2 ? VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE
                                                : VulkanAllocationFlag::NONE;
            VulkanAllocation* allocation = reinterpret_cast<VulkanAllocation*>(&driver);
            VulkanAllocationInfo info;
            info.offset = 77;
            VkResult res;
            uint64_t made = 1;
            if (image) {
                VkImageCreateInfo imageInfo = {};
                imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
                VkImage vk = VK_NULL_HANDLE;
                res = allocator->createImage(imageInfo, request, &vk, &allocation, &info);
                made = reinterpret_cast<uint64_t>(vk);
            } else {
                VkBufferCreateInfo bufferInfo = {};
                bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
                bufferInfo.size = 16 * kKiB;
                bufferInfo.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
                VkBuffer vk = VK_NULL_HANDLE;
                res = allocator->createBuffer(bufferInfo, request, 0, &vk, &allocation, &info);
                made = reinterpret_cast<uint64_t>(vk);
            }
            EXPECT_EQ(res, row.expected);
            EXPECT_EQ(made, 0u);
            EXPECT_EQ(allocation, nullptr);
            EXPECT_EQ(info.offset, 77u);
            EXPECT_EQ(driver.destroyed, std::vector<uint64_t>{handle});
            ASSERT_EQ(driver.allocations.size(), row.allocations);
            EXPECT_EQ(driver.binds.size(), row.binds);
            if (row.allocations == 1) {
                EXPECT_EQ(driver.freed, std::vector<VkDeviceMemory>{driver.allocations[0].memory});
            } else {
                EXPECT_TRUE(driver.freed.empty());
            }
        }
    }
}

// Without a preferred block size a block is an eighth of its heap (rounded up to 32 bytes) for
// heaps of up to 1 GiB, and 64 MiB for larger ones: 1 GiB gives 128 MiB, one byte more 64 MiB,
// 100000 bytes 12512 (12500 rounded up).
TEST(VulkanAllocatorBlockSizeTest, DefaultBlocksFollowTheirHeapsSize) {
    driver = {};
    VulkanDeviceFunctions functions = {};
    functions.vkAllocateMemory = &fakeAllocateMemory;
    functions.vkFreeMemory = &fakeFreeMemory;
    VulkanAllocatorCreateInfo info;
    info.functions = &functions;
    info.memoryProperties.memoryHeapCount = 3;
    info.memoryProperties.memoryHeaps[0] = {1ull << 30, 0};
    info.memoryProperties.memoryHeaps[1] = {(1ull << 30) + 1, 0};
    info.memoryProperties.memoryHeaps[2] = {100000, 0};
    info.memoryProperties.memoryTypeCount = 3;
    // Type i on heap 2 - i: the heap is looked up by the type's heap index.
    for (uint32_t i = 0; i < 3; i++) {
        info.memoryProperties.memoryTypes[i] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 2 - i};
    }
    VulkanAllocator allocator(info);
    const VkDeviceSize expected[] = {12512, 64ull << 20, 128ull << 20};
    for (uint32_t type = 0; type < 3; type++) {
        SCOPED_TRACE(type);
        driver.allocations.clear();
        VulkanPoolCreateInfo poolInfo;
        poolInfo.memoryTypeIndex = type;
        poolInfo.minBlockCount = 1;
        VulkanAllocatorPool* pool = nullptr;
        ASSERT_EQ(allocator.createPool(poolInfo, &pool), VK_SUCCESS);
        ASSERT_EQ(driver.allocations.size(), 1u);
        EXPECT_EQ(driver.allocations[0].size, expected[type]);
        EXPECT_EQ(driver.allocations[0].type, type);
        allocator.destroyPool(pool);
    }
}

// A block the driver refuses is asked for again at half its size, or at the (aligned) request
// where that is larger; a block no larger than the request is not asked for again; with no
// block at all, a resource gets memory of its own. A pool at
// its most blocks, or asked for more than one block holds, gives nothing.
TEST_F(VulkanAllocatorTest, ARefusedBlockIsAskedForAgainAtHalfItsSize) {
    auto poolBuffer = [this](VulkanAllocatorPool* pool, VkDeviceSize size, Made* made) {
        driver.requirements = {size, 256, 0x3};
        VkBufferCreateInfo bufferInfo = {};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bufferInfo.size = size;
        bufferInfo.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        VulkanAllocationCreateInfo request;
        request.pool = pool;
        return allocator->createBuffer(bufferInfo, request, 0, &made->buffer, &made->allocation, &made->info);
    };

    // The first block of the type would be 128 KiB (an eighth): refused, 64 KiB is taken.
    driver.largestGiven = 64 * kKiB;
    const Made small = buffer(16 * kKiB);
    EXPECT_EQ(driver.refusedSizes, std::vector<VkDeviceSize>{128 * kKiB});
    ASSERT_EQ(driver.allocations.size(), 1u);
    EXPECT_EQ(driver.allocations[0].size, 64 * kKiB);
    EXPECT_FALSE(driver.allocations[0].dedicated);
    destroy(small);

    // Both sizes of a new block refused (256 KiB, then 128 KiB): the buffer gets memory of its own.
    driver.allocations.clear();
    driver.refusedSizes.clear();
    driver.largestGiven = 110 * kKiB;
    const Made own = buffer(100 * kKiB);
    EXPECT_EQ(driver.refusedSizes, (std::vector<VkDeviceSize>{256 * kKiB, 128 * kKiB}));
    ASSERT_EQ(driver.allocations.size(), 1u);
    EXPECT_EQ(driver.allocations[0].size, 100 * kKiB);
    EXPECT_TRUE(driver.allocations[0].dedicated);
    EXPECT_EQ(driver.allocations[0].dedicatedBuffer, own.buffer);
    destroy(own);

    VulkanPoolCreateInfo poolInfo;
    poolInfo.memoryTypeIndex = 1;
    poolInfo.blockSize = 64 * kKiB;
    poolInfo.maxBlockCount = 1;
    VulkanAllocatorPool* pool = nullptr;
    ASSERT_EQ(allocator->createPool(poolInfo, &pool), VK_SUCCESS);

    // 64 KiB refused; half of it is less than the 48 KiB asked for, so 48 KiB is asked for.
    driver = {};
    driver.largestGiven = 50 * kKiB;
    Made inPool;
    ASSERT_EQ(poolBuffer(pool, 48 * kKiB, &inPool), VK_SUCCESS);
    EXPECT_EQ(driver.refusedSizes, std::vector<VkDeviceSize>{64 * kKiB});
    ASSERT_EQ(driver.allocations.size(), 1u);
    EXPECT_EQ(driver.allocations[0].size, 48 * kKiB);
    // The pool has its one block: a second buffer finds no room and no block is added.
    Made past;
    driver.largestGiven = ~VkDeviceSize(0);
    EXPECT_EQ(poolBuffer(pool, 16 * kKiB, &past), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(past.allocation, nullptr);
    EXPECT_EQ(driver.allocations.size(), 1u);
    destroy(inPool);
    allocator->destroyPool(pool);

    // A pool with no limit: more than a block is refused outright, and a block the size of
    // the request is not asked for twice.
    poolInfo.maxBlockCount = 0;
    ASSERT_EQ(allocator->createPool(poolInfo, &pool), VK_SUCCESS);
    driver = {};
    Made tooLarge;
    EXPECT_EQ(poolBuffer(pool, 64 * kKiB + 256, &tooLarge), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_TRUE(driver.allocations.empty());
    EXPECT_TRUE(driver.refusedSizes.empty());
    driver.largestGiven = 32 * kKiB;
    Made whole;
    EXPECT_EQ(poolBuffer(pool, 64 * kKiB, &whole), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(driver.refusedSizes, std::vector<VkDeviceSize>{64 * kKiB});
    EXPECT_EQ(whole.allocation, nullptr);
    allocator->destroyPool(pool);
}

// Buffers and linear images share the blocks of their memory type; images of optimal tiling
// have blocks of their own, so that no page holds both kinds.
TEST_F(VulkanAllocatorTest, OptimalImagesKeepToBlocksOfTheirOwn) {
    const Made first = buffer(16 * kKiB);
    auto image = [](VkImageTiling tiling) {
        driver.requirements = {16 * kKiB, 256, 0x3};
        VkImageCreateInfo imageInfo = {};
        imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        imageInfo.tiling = tiling;
        return imageInfo;
    };
    VkImage linear = VK_NULL_HANDLE, optimal = VK_NULL_HANDLE, secondOptimal = VK_NULL_HANDLE;
    VulkanAllocation *linearAllocation = nullptr, *optimalAllocation = nullptr, *secondAllocation = nullptr;
    VulkanAllocationInfo linearInfo, optimalInfo, secondInfo;
    const VulkanAllocationCreateInfo request;
    ASSERT_EQ(allocator->createImage(image(VK_IMAGE_TILING_LINEAR), request, &linear, &linearAllocation, &linearInfo),
              VK_SUCCESS);
    ASSERT_EQ(allocator->createImage(image(VK_IMAGE_TILING_OPTIMAL), request, &optimal, &optimalAllocation,
                                     &optimalInfo),
              VK_SUCCESS);
    ASSERT_EQ(allocator->createImage(image(VK_IMAGE_TILING_OPTIMAL), request, &secondOptimal, &secondAllocation,
                                     &secondInfo),
              VK_SUCCESS);
    ASSERT_EQ(driver.allocations.size(), 2u);
    EXPECT_EQ(first.info.deviceMemory, driver.allocations[0].memory);
    EXPECT_EQ(linearInfo.deviceMemory, driver.allocations[0].memory);
    EXPECT_EQ(linearInfo.offset, 16 * kKiB);
    EXPECT_EQ(optimalInfo.deviceMemory, driver.allocations[1].memory);
    EXPECT_EQ(optimalInfo.offset, 0u);
    EXPECT_EQ(secondInfo.deviceMemory, driver.allocations[1].memory);
    EXPECT_EQ(secondInfo.offset, 16 * kKiB);
    allocator->destroyImage(secondOptimal, secondAllocation);
    allocator->destroyImage(optimal, optimalAllocation);
    allocator->destroyImage(linear, linearAllocation);
    destroy(first);
}

// An image the CPU writes is no staging buffer: on a layout with plain system memory (type 0)
// and mappable video memory (type 1) it goes to video memory, where a transfer-only buffer
// with the same request stays in system memory.
TEST_F(VulkanAllocatorTest, AnImageTheHostWritesGoesToMappableVideoMemory) {
    VulkanAllocatorCreateInfo info;
    info.functions = &functions;
    info.memoryProperties.memoryHeapCount = 2;
    info.memoryProperties.memoryHeaps[0] = {16ull << 30, 0};
    info.memoryProperties.memoryHeaps[1] = {256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    info.memoryProperties.memoryTypeCount = 2;
    info.memoryProperties.memoryTypes[0] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
    info.memoryProperties.memoryTypes[1] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                            1};
    info.limits.bufferImageGranularity = 1;
    info.limits.nonCoherentAtomSize = 1;
    VulkanAllocator twoHeaps(info);
    VulkanAllocationCreateInfo request;
    request.flags = VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE;

    driver.requirements = {4 * kKiB, 256, 0x3};
    VkImageCreateInfo imageInfo = {};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.tiling = VK_IMAGE_TILING_LINEAR;
    VkImage image = VK_NULL_HANDLE;
    VulkanAllocation* imageAllocation = nullptr;
    VulkanAllocationInfo imageMade;
    ASSERT_EQ(twoHeaps.createImage(imageInfo, request, &image, &imageAllocation, &imageMade), VK_SUCCESS);

    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = 4 * kKiB;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkBuffer staging = VK_NULL_HANDLE;
    VulkanAllocation* stagingAllocation = nullptr;
    VulkanAllocationInfo stagingMade;
    ASSERT_EQ(twoHeaps.createBuffer(bufferInfo, request, 0, &staging, &stagingAllocation, &stagingMade), VK_SUCCESS);

    ASSERT_EQ(driver.allocations.size(), 2u);
    EXPECT_EQ(driver.allocations[0].type, 1u);
    EXPECT_EQ(imageMade.memoryType, 1u);
    EXPECT_EQ(driver.allocations[1].type, 0u);
    EXPECT_EQ(stagingMade.memoryType, 0u);
    twoHeaps.destroyBuffer(staging, stagingAllocation);
    twoHeaps.destroyImage(image, imageAllocation);
}

// A destroyed buffer gives its allocation record back: making and destroying many keeps no
// memory of this process.
TEST_F(VulkanAllocatorTest, DestroyedBuffersKeepNoMemory) {
    destroy(buffer(16 * kKiB));
    // The fake driver's own records of the calls must not grow meanwhile.
    driver.binds.reserve(driver.binds.size() + 8192);
    driver.allocations.reserve(driver.allocations.size() + 8192);
    driver.freed.reserve(driver.freed.size() + 8192);
    driver.destroyed.reserve(driver.destroyed.size() + 8192);
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 4096; i++) destroy(buffer(16 * kKiB));
    EXPECT_LT(mallinfo2().uordblks, before + 16 * 1024);
}

TEST_F(VulkanAllocatorTest, DedicatedMemoryForEachReasonAlone) {
    const struct {
        const char* reason;
        bool requires_, prefers;
        uint32_t flags;
        VkDeviceSize size;
        bool dedicated;
        VkDeviceSize memorySize;  // what the driver is asked for
        bool givenBack;           // when the resource goes
    } rows[] = {
        {"required", true, false, 0, 16 * kKiB, true, 16 * kKiB, true},
        {"preferred", false, true, 0, 16 * kKiB, true, 16 * kKiB, true},
        {"asked for", false, false, VulkanAllocationFlag::DEDICATED_MEMORY, 16 * kKiB, true, 16 * kKiB, true},
        {"past half a block", false, false, 0, 512 * kKiB + 256, true, 512 * kKiB + 256, true},
        // The first block of the list: 128 KiB, kept when it empties; the second, for half a
        // block, the full size, given back when it empties since the first is empty too.
        {"small", false, false, 0, 16 * kKiB, false, 128 * kKiB, false},
        {"half a block", false, false, 0, 512 * kKiB, false, 1024 * kKiB, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        driver.allocations.clear();
        driver.freed.clear();
        driver.requiresDedicated = row.requires_;
        driver.prefersDedicated = row.prefers;
        const Made made = buffer(row.size, row.flags);
        ASSERT_NE(made.allocation, nullptr);
        ASSERT_EQ(driver.allocations.size(), 1u);
        const MemoryCall& call = driver.allocations[0];
        EXPECT_EQ(call.dedicated, row.dedicated);
        EXPECT_EQ(made.info.offset, 0u);
        EXPECT_EQ(made.info.size, row.size);
        EXPECT_EQ(call.size, row.memorySize);
        EXPECT_EQ(call.type, 1u);
        EXPECT_EQ(call.dedicatedBuffer, row.dedicated ? made.buffer : VK_NULL_HANDLE);
        EXPECT_EQ(call.dedicatedImage, VK_NULL_HANDLE);
        destroy(made);
        if (row.givenBack) {
            EXPECT_EQ(driver.freed, std::vector<VkDeviceMemory>{call.memory});
        } else {
            EXPECT_TRUE(driver.freed.empty());
        }
    }
}


struct MapCalls {
    int maps = 0, unmaps = 0;
    std::vector<VkMappedMemoryRange> invalidated, flushed;
    uint8_t memory[1 << 18] = {};
};
MapCalls mapCalls;

VkResult VKAPI_CALL fakeMap(VkDevice, VkDeviceMemory, VkDeviceSize offset, VkDeviceSize size, VkMemoryMapFlags,
                            void** data) {
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, VK_WHOLE_SIZE);
    mapCalls.maps++;
    *data = mapCalls.memory;
    return VK_SUCCESS;
}
void VKAPI_CALL fakeUnmap(VkDevice, VkDeviceMemory) { mapCalls.unmaps++; }
VkResult VKAPI_CALL fakeInvalidate(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges) {
    mapCalls.invalidated.insert(mapCalls.invalidated.end(), ranges, ranges + count);
    return VK_SUCCESS;
}
VkResult VKAPI_CALL fakeFlush(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges) {
    mapCalls.flushed.insert(mapCalls.flushed.end(), ranges, ranges + count);
    return VK_SUCCESS;
}

// Mappings of one block share one driver mapping, made by the first and ended by the last;
// each allocation's pointer is the block's plus its offset. On memory that is not coherent a
// map invalidates and an unmap flushes the allocation's range widened to whole atoms (64
// bytes here), the whole block when the range reaches its end; on coherent memory neither.
TEST_F(VulkanAllocatorTest, MappingsAreCountedAndNonCoherentRangesKeptInAtoms) {
    mapCalls = {};
    functions.vkMapMemory = &fakeMap;
    functions.vkUnmapMemory = &fakeUnmap;
    functions.vkInvalidateMappedMemoryRanges = &fakeInvalidate;
    functions.vkFlushMappedMemoryRanges = &fakeFlush;
    VulkanAllocatorCreateInfo info;
    info.functions = &functions;
    info.memoryProperties.memoryHeapCount = 1;
    info.memoryProperties.memoryHeaps[0] = {8ull << 30, 0};
    info.memoryProperties.memoryTypeCount = 2;
    info.memoryProperties.memoryTypes[0] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0};
    info.memoryProperties.memoryTypes[1] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
    info.limits.bufferImageGranularity = 1;
    info.limits.nonCoherentAtomSize = 64;
    info.preferredBlockSize = 1024 * kKiB;
    VulkanAllocator local(info);

    auto make = [&](uint32_t typeBits, VkDeviceSize size, VkDeviceSize alignment) {
        driver.requirements = {size, alignment, typeBits};
        VkBufferCreateInfo bufferInfo = {};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bufferInfo.size = size;
        bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        VulkanAllocationCreateInfo request;
        request.flags = VulkanAllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
        Made made;
        EXPECT_EQ(local.createBuffer(bufferInfo, request, 0, &made.buffer, &made.allocation, &made.info), VK_SUCCESS);
        return made;
    };
    // Not coherent: 100 bytes at 0, then 50 bytes at 128 (aligned to 32); the block is 128 KiB.
    const Made a = make(0x1, 100, 32);
    const Made b = make(0x1, 50, 32);
    ASSERT_EQ(a.info.memoryType, 0u);
    ASSERT_EQ(b.info.offset, 128u);

    void* pa = nullptr;
    void* pb = nullptr;
    ASSERT_EQ(local.mapMemory(a.allocation, &pa), VK_SUCCESS);
    ASSERT_EQ(local.mapMemory(b.allocation, &pb), VK_SUCCESS);
    EXPECT_EQ(mapCalls.maps, 1);
    EXPECT_EQ(pa, static_cast<void*>(mapCalls.memory));
    EXPECT_EQ(pb, static_cast<void*>(mapCalls.memory + 128));
    ASSERT_EQ(mapCalls.invalidated.size(), 2u);
    EXPECT_EQ(mapCalls.invalidated[0].memory, a.info.deviceMemory);
    EXPECT_EQ(mapCalls.invalidated[0].offset, 0u);
    EXPECT_EQ(mapCalls.invalidated[0].size, 128u);  // 0..100 in whole atoms
    EXPECT_EQ(mapCalls.invalidated[1].offset, 128u);
    EXPECT_EQ(mapCalls.invalidated[1].size, 64u);  // 128..178: one atom from 128
    local.unmapMemory(a.allocation);
    EXPECT_EQ(mapCalls.unmaps, 0);
    local.unmapMemory(a.allocation);  // not mapped any more: nothing
    EXPECT_EQ(mapCalls.flushed.size(), 1u);
    local.unmapMemory(b.allocation);
    EXPECT_EQ(mapCalls.unmaps, 1);
    ASSERT_EQ(mapCalls.flushed.size(), 2u);
    EXPECT_EQ(mapCalls.flushed[0].offset, 0u);
    EXPECT_EQ(mapCalls.flushed[0].size, 128u);
    EXPECT_EQ(mapCalls.flushed[1].offset, 128u);
    EXPECT_EQ(mapCalls.flushed[1].size, 64u);

    // A range that reaches the end of its (dedicated) block, in whole atoms exactly or past
    // it, is the whole size.
    const Made whole = make(0x1, 600 * kKiB, 64);
    const Made past = make(0x1, 600 * kKiB + 10, 64);
    for (const Made* made : {&whole, &past}) {
        void* pw = nullptr;
        ASSERT_EQ(local.mapMemory(made->allocation, &pw), VK_SUCCESS);
        ASSERT_EQ(mapCalls.invalidated.back().memory, made->info.deviceMemory);
        EXPECT_EQ(mapCalls.invalidated.back().offset, 0u);
        EXPECT_EQ(mapCalls.invalidated.back().size, VK_WHOLE_SIZE);
        local.unmapMemory(made->allocation);
        EXPECT_EQ(mapCalls.flushed.back().size, VK_WHOLE_SIZE);
    }
    ASSERT_EQ(mapCalls.invalidated.size(), 4u);

    // Coherent memory: no invalidation or flush.
    const Made coherent = make(0x2, 64, 16);
    ASSERT_EQ(coherent.info.memoryType, 1u);
    void* pc = nullptr;
    ASSERT_EQ(local.mapMemory(coherent.allocation, &pc), VK_SUCCESS);
    local.unmapMemory(coherent.allocation);
    EXPECT_EQ(mapCalls.invalidated.size(), 4u);
    EXPECT_EQ(mapCalls.flushed.size(), 4u);
    EXPECT_EQ(mapCalls.maps, 4);
    EXPECT_EQ(mapCalls.unmaps, 4);

    // Allocations destroyed while still mapped (one of them twice) give up their share of
    // the block's mapping: the last one ends it.
    const Made twice = make(0x1, 40, 32);
    const Made once = make(0x1, 40, 32);
    void* p = nullptr;
    ASSERT_EQ(local.mapMemory(twice.allocation, &p), VK_SUCCESS);
    ASSERT_EQ(local.mapMemory(twice.allocation, &p), VK_SUCCESS);
    ASSERT_EQ(local.mapMemory(once.allocation, &p), VK_SUCCESS);
    EXPECT_EQ(mapCalls.maps, 5);
    local.destroyBuffer(twice.buffer, twice.allocation);
    EXPECT_EQ(mapCalls.unmaps, 4);
    local.destroyBuffer(once.buffer, once.allocation);
    EXPECT_EQ(mapCalls.unmaps, 5);
    for (const Made& made : {a, b, whole, past, coherent}) {
        local.destroyBuffer(made.buffer, made.allocation);
    }
}
}  // namespace
}  // namespace rhi_test
