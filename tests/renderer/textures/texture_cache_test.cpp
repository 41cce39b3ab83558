// The upload thread's batches and the cache's lookups, locks and eviction.
#include "testkit/texture_cache_fixture.h"
#include "testkit/thread_nice.h"
#include "rhi/vulkan.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace prism_test {
namespace {

using Prism::RDPTile;

TEST(TextureCacheCounts, StreamThreadsPerHardwareThreads) {
    EXPECT_EQ(Prism::streamThreadCountFor(0), 1u);
    EXPECT_EQ(Prism::streamThreadCountFor(1), 1u);
    EXPECT_EQ(Prism::streamThreadCountFor(7), 1u);
    EXPECT_EQ(Prism::streamThreadCountFor(8), 2u);
    EXPECT_EQ(Prism::streamThreadCountFor(11), 2u);
    EXPECT_EQ(Prism::streamThreadCountFor(16), 4u);
}

TEST(TextureCacheCounts, DecodeConstantsFromTheUpload) {
    Prism::TextureUpload upload;
    upload.width = 33;
    upload.height = 17;
    upload.tlut = 0xC000;
    upload.loadTile.fmt = 2;
    upload.loadTile.siz = 1;
    upload.loadTile.tmem = 0x100;
    upload.loadTile.line = 3;
    upload.loadTile.palette = 4;
    const Prism::TextureDecodeCB cb = Prism::textureDecodeConstants(upload);
    EXPECT_EQ(cb.Resolution[0], 33u);
    EXPECT_EQ(cb.Resolution[1], 17u);
    EXPECT_EQ(cb.fmt, 2u);
    EXPECT_EQ(cb.siz, 1u);
    EXPECT_EQ(cb.address, 0x800u);
    EXPECT_EQ(cb.stride, 24u);
    EXPECT_EQ(cb.tlut, 0xC000u);
    EXPECT_EQ(cb.palette, 4u);
}

// Whether a thread of this process may lower its nice value below the process's own (root,
// or a process given the right): a probe thread tries it on itself.
bool mayLowerNice() {
    const int own = getpriority(PRIO_PROCESS, 0);
    bool lowered = false;
    std::thread probe([&] { lowered = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), own - 1) == 0; });
    probe.join();
    return lowered;
}

VkResult VKAPI_CALL refuseLoaderPool(VkDevice, const VkCommandPoolCreateInfo*, const VkAllocationCallbacks*,
                                     VkCommandPool* pool) {
    *pool = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}
VkResult VKAPI_CALL refuseLoaderFence(VkDevice, const VkFenceCreateInfo*, const VkAllocationCallbacks*,
                                      VkFence* fence) {
    *fence = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}

// A texture cache whose loader the device refuses its command list or fence is not made (the
// renderer's start ends with the line), and no thread of it is left running.
TEST_F(TextureCacheTest, ARefusedLoaderListOrFenceEndsTheConstructionWithItsName) {
    cache.reset();
    struct Case {
        bool refuseList;
        const char* said;
    };
    const Case cases[] = {
        {true, "the graphics device refused the texture loader's command list"},
        {false, "the graphics device refused the texture loader's fence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const rhi::VulkanDeviceFunctions saved = device->fn;
        if (c.refuseList) {
            device->fn.vkCreateCommandPool = &refuseLoaderPool;
        } else {
            device->fn.vkCreateFence = &refuseLoaderFence;
        }
        std::string what;
        testing::internal::CaptureStderr();
        try {
            Prism::TextureCache refused(directWorker.get(), copyWorker.get(), 1, library.get());
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        testing::internal::GetCapturedStderr();
        device->fn = saved;
        EXPECT_EQ(what, c.said);
        EXPECT_TRUE(testkit::nice_values_of_threads("Prism Stream").empty());
    }
}

// The stream workers run at nice 2; in a process started above that, without the right to
// lower it, they stay at the process's own value.
TEST_F(TextureCacheTest, StreamWorkersRunAtNiceTwo) {
    cache->waitForStreamWorkers(false);  // every worker has set itself up
    const int own = getpriority(PRIO_PROCESS, 0);
    const int expected = own <= 2 || mayLowerNice() ? 2 : own;
    EXPECT_EQ(testkit::nice_values_of_threads("Prism Stream"), (std::vector<int>{expected}));
}

TEST_F(TextureCacheTest, UploadsWithoutBytesAndWithoutDecoding) {
    queuePlaceholder(10, 3);
    std::vector<uint8_t> tmem(4096, 7);
    // More than TMEM holds: only 4096 bytes are kept.
    std::vector<uint8_t> oversized(5000, 9);
    cache->queueGPUUploadTMEM(11, 3, tmem.data(), 4096, 8, 8, 0, RDPTile(), false);
    cache->queueGPUUploadTMEM(12, 3, oversized.data(), int32_t(oversized.size()), 8, 8, 0, RDPTile(), false);
    cache->queueGPUUploadTMEM(13, 3, tmem.data(), -5, 8, 8, 0, RDPTile(), false);
    // The fewest bytes kept are one; none for a count of 0.
    cache->queueGPUUploadTMEM(14, 3, tmem.data(), 1, 8, 8, 0, RDPTile(), false);
    cache->queueGPUUploadTMEM(15, 3, tmem.data(), 0, 8, 8, 0, RDPTile(), false);
    cache->waitForGPUUploads();

    uint32_t index = 0;
    ASSERT_TRUE(cache->useTexture(10, 3, index));
    const Prism::Texture* placeholder = cache->getTexture(index);
    EXPECT_NE(placeholder->tmem, nullptr);
    EXPECT_EQ(placeholder->texture, nullptr);
    EXPECT_TRUE(placeholder->bytesTMEM.empty());
    EXPECT_EQ(placeholder->creationFrame, 3u);

    ASSERT_TRUE(cache->useTexture(11, 3, index));
    const Prism::Texture* raw = cache->getTexture(index);
    EXPECT_EQ(raw->texture, nullptr);
    EXPECT_EQ(raw->format, uint32_t(RenderFormat::R8_UINT));
    EXPECT_EQ(raw->bytesTMEM, tmem);
    const auto texels = readTexture<uint8_t>(raw->tmem.get(), 4096, 1, RenderFormat::R8_UINT);
    EXPECT_EQ(texels, tmem);

    ASSERT_TRUE(cache->useTexture(12, 3, index));
    EXPECT_EQ(cache->getTexture(index)->bytesTMEM.size(), 4096u);
    ASSERT_TRUE(cache->useTexture(13, 3, index));
    EXPECT_TRUE(cache->getTexture(index)->bytesTMEM.empty());
    ASSERT_TRUE(cache->useTexture(14, 3, index));
    EXPECT_EQ(cache->getTexture(index)->bytesTMEM, std::vector<uint8_t>{7});
    ASSERT_TRUE(cache->useTexture(15, 3, index));
    EXPECT_TRUE(cache->getTexture(index)->bytesTMEM.empty());
}

// A decoded image needs both sides from 1 to 16384 (what Vulkan takes); any other upload is
// kept as TMEM alone, to be drawn from it.
TEST_F(TextureCacheTest, OnlySidesFromOneTo16384AreDecoded) {
    std::vector<uint8_t> tmem(4096, 3);
    RDPTile tile;
    tile.fmt = 4;
    tile.siz = 1;
    const struct {
        uint32_t width, height;
        bool decoded;
    } cases[] = {{0, 8, false}, {8, 0, false}, {1, 1, true}, {16384, 1, true},
                 {16385, 1, false}, {1, 16384, true}, {1, 16385, false}};
    uint64_t hash = 100;
    for (const auto& c : cases) {
        cache->queueGPUUploadTMEM(hash++, 0, tmem.data(), 4096, c.width, c.height, 0, tile, true);
    }
    cache->waitForGPUUploads();
    hash = 100;
    for (const auto& c : cases) {
        uint32_t index = 0;
        ASSERT_TRUE(cache->useTexture(hash++, 0, index)) << c.width << " x " << c.height;
        const Prism::Texture* texture = cache->getTexture(index);
        EXPECT_NE(texture->tmem, nullptr) << c.width << " x " << c.height;
        EXPECT_EQ(texture->texture != nullptr, c.decoded) << c.width << " x " << c.height;
    }
}

// Every TMEM image spans the whole of TMEM with zeros past the loaded bytes, and a decoded
// image has power-of-two extents, whatever the upload's size: the images bound for draws
// never differ in that from one draw to the next.
TEST_F(TextureCacheTest, ImagesSpanTMEMAndDecodeIntoPowerOfTwoExtents) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = uint8_t(i * 13 + 1);
    }
    RDPTile loadTile;
    loadTile.fmt = 2;
    loadTile.siz = 1;
    loadTile.line = 3;
    loadTile.palette = 5;
    cache->queueGPUUploadTMEM(21, 0, bytes.data(), int32_t(bytes.size()), 24, 12, 0x1A0, loadTile, true);
    queuePlaceholder(22, 0);
    cache->waitForGPUUploads();
    const auto extents = [](const rhi::RenderTexture* texture) {
        const auto* image = static_cast<const rhi::VulkanTexture*>(texture);
        return std::array<uint32_t, 2>{image->desc.width, image->desc.height};
    };
    // The rest of each image's description: dimension, depth, mip levels, array size, sample
    // count, format and flags.
    const auto described = [](const rhi::RenderTexture* texture) {
        const rhi::RenderTextureDesc& d = static_cast<const rhi::VulkanTexture*>(texture)->desc;
        return std::array<uint32_t, 7>{uint32_t(d.dimension), d.depth, d.mipLevels, d.arraySize,
                                       d.multisampling.sampleCount, uint32_t(d.format), d.flags};
    };
    const std::array<uint32_t, 7> tmemImage{uint32_t(rhi::RenderTextureDimension::TEXTURE_1D), 1, 1, 1, 1,
                                            uint32_t(RenderFormat::R8_UINT), 0};
    const std::array<uint32_t, 7> decodedImage{uint32_t(rhi::RenderTextureDimension::TEXTURE_2D), 1, 1, 1, 1,
                                               uint32_t(RenderFormat::R8G8B8A8_UNORM), 0x4u | 0x8u};
    // The last barrier each image went through: every image ends in the shader-read layout,
    // at the graphics and compute stages together (the decode reads TMEM in a compute
    // shader, draws sample both).
    const auto lastBarrier = [](const rhi::RenderTexture* texture) {
        const auto* image = static_cast<const rhi::VulkanTexture*>(texture);
        return std::pair{image->textureLayout, image->barrierStages};
    };
    const std::pair sampled{rhi::RenderTextureLayout::SHADER_READ, 0x1u | 0x2u};

    uint32_t index = 0;
    ASSERT_TRUE(cache->useTexture(21, 0, index));
    const Prism::Texture* loaded = cache->getTexture(index);
    ASSERT_NE(loaded->tmem, nullptr);
    ASSERT_EQ(extents(loaded->tmem.get()), (std::array<uint32_t, 2>{4096, 1}));
    EXPECT_EQ(described(loaded->tmem.get()), tmemImage);
    EXPECT_EQ(lastBarrier(loaded->tmem.get()), sampled);
    ASSERT_NE(loaded->texture, nullptr);
    EXPECT_EQ(described(loaded->texture.get()), decodedImage);
    EXPECT_EQ(lastBarrier(loaded->texture.get()), sampled);
    // The record: RGBA8 once decoded, the upload's size, palette address and tile.
    EXPECT_EQ(loaded->format, uint32_t(RenderFormat::R8G8B8A8_UNORM));
    EXPECT_EQ(loaded->width, 24u);
    EXPECT_EQ(loaded->height, 12u);
    EXPECT_EQ(loaded->tlut, 0x1A0u);
    EXPECT_EQ(loaded->loadTile.fmt, 2u);
    EXPECT_EQ(loaded->loadTile.siz, 1u);
    EXPECT_EQ(loaded->loadTile.line, 3u);
    EXPECT_EQ(loaded->loadTile.palette, 5u);
    EXPECT_TRUE(loaded->decodeTMEM);
    std::vector<uint8_t> expected(4096, 0);
    std::copy(bytes.begin(), bytes.end(), expected.begin());
    EXPECT_EQ(readTexture<uint8_t>(loaded->tmem.get(), 4096, 1, RenderFormat::R8_UINT), expected);
    EXPECT_EQ(loaded->bytesTMEM, bytes);
    ASSERT_NE(loaded->texture, nullptr);
    EXPECT_EQ(extents(loaded->texture.get()), (std::array<uint32_t, 2>{32, 16}));

    ASSERT_TRUE(cache->useTexture(22, 0, index));
    const Prism::Texture* placeholder = cache->getTexture(index);
    ASSERT_NE(placeholder->tmem, nullptr);
    ASSERT_EQ(extents(placeholder->tmem.get()), (std::array<uint32_t, 2>{4096, 1}));
    EXPECT_EQ(described(placeholder->tmem.get()), tmemImage);
    EXPECT_EQ(placeholder->texture, nullptr);
    EXPECT_EQ(placeholder->format, uint32_t(RenderFormat::R8_UINT));
    EXPECT_EQ(placeholder->width, 4u);
    EXPECT_EQ(placeholder->height, 4u);
    EXPECT_FALSE(placeholder->decodeTMEM);
    EXPECT_EQ(lastBarrier(placeholder->tmem.get()), sampled);
    EXPECT_EQ(readTexture<uint8_t>(placeholder->tmem.get(), 4096, 1, RenderFormat::R8_UINT),
              std::vector<uint8_t>(4096, 0));
}

TEST_F(TextureCacheTest, LookupOfAnUnknownHash) {
    uint32_t index = 77;
    float scale[2] = {5.0f, 5.0f};
    float dimensions[3] = {};
    bool hasReplacement = true;
    bool hasMipmaps = true;
    bool shiftHalf = true;
    EXPECT_FALSE(cache->useTexture(42, 0, index, scale, dimensions, hasReplacement, hasMipmaps, shiftHalf));
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(scale[0], 1.0f);
    EXPECT_EQ(scale[1], 1.0f);
    EXPECT_FALSE(hasMipmaps);
    EXPECT_FALSE(shiftHalf);

    queuePlaceholder(42, 0);
    cache->waitForGPUUploads();
    // A found texture without a replacement sets every output, whatever it held before.
    scale[0] = scale[1] = 5.0f;
    hasReplacement = hasMipmaps = shiftHalf = true;
    EXPECT_TRUE(cache->useTexture(42, 0, index, scale, dimensions, hasReplacement, hasMipmaps, shiftHalf));
    EXPECT_FALSE(hasReplacement);
    EXPECT_FALSE(hasMipmaps);
    EXPECT_FALSE(shiftHalf);
    EXPECT_EQ(scale[0], 1.0f);
    EXPECT_EQ(scale[1], 1.0f);
    EXPECT_EQ(dimensions[0], 4.0f);
    EXPECT_EQ(dimensions[1], 4.0f);
    EXPECT_EQ(dimensions[2], 1.0f);
}

TEST_F(TextureCacheTest, BatchesPublishOnlyFinishedTexturesAndKeepLateUploads) {
    std::vector<uint8_t> tmem(4096);
    for (size_t i = 0; i < tmem.size(); i++) {
        tmem[i] = uint8_t(i * 7);
    }
    RDPTile tile;
    tile.fmt = 4;
    tile.siz = 1;
    tile.line = 8;
    constexpr uint64_t kCount = 48;
    std::atomic<bool> stop{false};
    std::atomic<int> incomplete{0};
    // A frame thread looking every texture up while batches run: what it finds is complete.
    std::thread reader([&] {
        while (!stop) {
            for (uint64_t hash = 1; hash <= kCount; hash++) {
                uint32_t index = 0;
                cache->incrementLock();
                if (cache->useTexture(hash, 0, index)) {
                    const Prism::Texture* texture = cache->getTexture(index);
                    if ((texture == nullptr) || (texture->texture == nullptr) || (texture->tmem == nullptr)) {
                        incomplete++;
                    }
                }
                cache->decrementLock();
            }
        }
    });
    for (uint64_t hash = 1; hash <= kCount; hash++) {
        cache->queueGPUUploadTMEM(hash, 0, tmem.data(), 4096, 64, 64, 0, tile, true);
        if (hash % 16 == 0) {
            std::this_thread::yield();
        }
    }
    cache->waitForGPUUploads();
    // Every upload queued before the wait is in the map, also those queued during a batch.
    for (uint64_t hash = 1; hash <= kCount; hash++) {
        uint32_t index = 0;
        EXPECT_TRUE(cache->useTexture(hash, 0, index)) << hash;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(incomplete, 0);

    uint32_t index = 0;
    ASSERT_TRUE(cache->useTexture(kCount, 0, index));
    const auto texels =
        readTexture<std::array<uint8_t, 4>>(cache->getTexture(index)->texture.get(), 64, 64, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(texels[1][0], 7);
    EXPECT_EQ(texels[64 * 2][0], uint8_t(128 * 7));
}

TEST_F(TextureCacheTest, EvictionAfterIdleFrames) {
    queuePlaceholder(1, 100);  // short-lived: created and last used at frame 100
    cache->waitForGPUUploads();
    uint32_t index = 0;
    std::vector<uint64_t> evicted = {123};
    EXPECT_FALSE(cache->evictTextures(107, evicted));
    EXPECT_TRUE(evicted.empty());
    EXPECT_TRUE(cache->evictTextures(108, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{1});
    EXPECT_FALSE(cache->useTexture(1, 108, index));

    queuePlaceholder(2, 0);  // long-lived: created at frame 0, last used at 200
    cache->waitForGPUUploads();
    ASSERT_TRUE(cache->useTexture(2, 200, index));
    EXPECT_FALSE(cache->evictTextures(327, evicted));
    EXPECT_TRUE(cache->evictTextures(328, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{2});
}

TEST_F(TextureCacheTest, EvictionWalkPassesYoungEntriesAndStopsAtTheCurrentFrame) {
    for (uint64_t hash = 1; hash <= 3; hash++) {
        queuePlaceholder(hash, 0);
    }
    cache->waitForGPUUploads();
    uint32_t index = 0;
    // Access order, least recent first: 1 (used at 0), 2 (used at 20), 3 (used at 1).
    ASSERT_TRUE(cache->useTexture(1, 0, index));
    ASSERT_TRUE(cache->useTexture(2, 20, index));
    ASSERT_TRUE(cache->useTexture(3, 1, index));
    std::vector<uint64_t> evicted;
    // At 25: 1 is idle 25 (threshold 8); 2 is idle 5 (age 20, threshold 20) and is passed;
    // 3 is idle 24 (age 1, threshold 8).
    EXPECT_TRUE(cache->evictTextures(25, evicted));
    EXPECT_EQ(evicted, (std::vector<uint64_t>{1, 3}));

    // An entry used in the current frame ends the walk: 4, idle since frame 0, sits in front
    // of it and survives frame 40; at 41 the walk passes 2 and evicts 4.
    queuePlaceholder(4, 0);
    cache->waitForGPUUploads();
    ASSERT_TRUE(cache->useTexture(2, 40, index));
    ASSERT_TRUE(cache->useTexture(4, 0, index));
    EXPECT_FALSE(cache->evictTextures(40, evicted));
    EXPECT_TRUE(cache->evictTextures(41, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{4});
}

TEST_F(TextureCacheTest, EvictingAnOlderSlotOfARequeuedHashKeepsTheNewerOne) {
    queuePlaceholder(7, 0);
    cache->waitForGPUUploads();
    queuePlaceholder(7, 0);
    cache->waitForGPUUploads();
    uint32_t newer = 0;
    ASSERT_TRUE(cache->useTexture(7, 10, newer));
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(cache->evictTextures(10, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{7});
    uint32_t index = 0;
    ASSERT_TRUE(cache->useTexture(7, 10, index));
    EXPECT_EQ(index, newer);
}

TEST_F(TextureCacheTest, EvictedRecordsLiveUntilTheLockCountIsZeroAndSlotsAreReused) {
    queuePlaceholder(1, 0);
    cache->waitForGPUUploads();
    uint32_t first = 0;
    ASSERT_TRUE(cache->useTexture(1, 0, first));
    Prism::Texture* record = cache->getTexture(first);

    const auto evictedCount = [&] {
        size_t count = 0;
        cache->inspect([&](const Prism::TextureMap& map, const Prism::ReplacementMap&) {
            count = map.evictedTextures.size();
        });
        return count;
    };
    // The upload thread's batch gives its own lock back just after the queue empties: the
    // records go at whichever of the two last releases comes second.
    const auto freedSoon = [&] {
        for (int attempt = 0; attempt < 2000 && evictedCount() != 0; attempt++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return evictedCount() == 0;
    };
    cache->incrementLock();
    cache->incrementLock();
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache->evictTextures(8, evicted));
    EXPECT_EQ(cache->getTexture(first), nullptr);
    EXPECT_EQ(evictedCount(), 1u);
    cache->decrementLock();
    // Still valid at lock count 1 (the sanitizer run would catch a use after free).
    EXPECT_EQ(record->creationFrame, 0u);
    EXPECT_NE(record->tmem, nullptr);
    EXPECT_EQ(evictedCount(), 1u);
    cache->decrementLock();
    EXPECT_TRUE(freedSoon());
    // Back at 0, a lock taken and given back again frees what was evicted meanwhile.
    queuePlaceholder(2, 0);
    cache->waitForGPUUploads();
    ASSERT_TRUE(cache->evictTextures(20, evicted));
    EXPECT_EQ(evictedCount(), 1u);
    cache->incrementLock();
    cache->decrementLock();
    EXPECT_TRUE(freedSoon());

    queuePlaceholder(5, 9);
    cache->waitForGPUUploads();
    uint32_t second = 99;
    ASSERT_TRUE(cache->useTexture(5, 9, second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(cache->getTexture(second)->creationFrame, 9u);
}

TEST_F(TextureCacheTest, DestroyingWithQueuedUploadsJoinsCleanly) {
    std::vector<uint8_t> tmem(4096, 3);
    for (uint64_t hash = 1; hash <= 20; hash++) {
        cache->queueGPUUploadTMEM(hash, 0, tmem.data(), 4096, 32, 32, 0, RDPTile(), true);
    }
    cache->waitForStreamWorkers(false);
    cache.reset();
}

}  // namespace
}  // namespace prism_test
