// The renderer state with a device: its set-up, and framebuffers the CPU changed in RDRAM
// found and uploaded on the game-side worker before the next draw (a large change discards
// the framebuffer, a small one becomes a WriteChanges operation of the pair), on Mesa's
// software Vulkan driver.
#include "prism/gpu/command_worker.h"
#include "prism/textures/texture_cache.h"
#include "testkit/frame_fixture.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

namespace {

using Prism::FramebufferOperation;

class RendererStateGPUTest : public prism_test::ShaderLibraryTest {
protected:
    void TearDown() override {
        frame.reset();
        worker.reset();
        library.reset();
        ShaderLibraryTest::TearDown();
    }

    std::unique_ptr<prism_test::FrameFixture> frame = std::make_unique<prism_test::FrameFixture>();
    std::unique_ptr<Prism::CommandWorker> worker;
    std::unique_ptr<Prism::ShaderLibrary> library;
};

TEST_F(RendererStateGPUTest, SetupTakesTheDeviceAndTheSampleCount) {
    Prism::RendererState& state = *frame->state;
    frame->user.antialiasing = Prism::RenderUserConfig::Antialiasing::MSAA4X;
    Prism::RendererState::Services services = state.services;
    services.device = device.get();
    services.usesHDR = true;
    state.setup(services);
    // The game side's targets take the count the raster pipelines are built for: none above
    // 1 without programmable sample positions.
    const bool multisampled = device->getCapabilities().sampleLocations;
    EXPECT_EQ(state.msaaSampleShift, multisampled ? 2u : 0u);
    EXPECT_EQ(state.renderTargetStore.multisampling.sampleCount, multisampled ? 4u : 1u);
    EXPECT_TRUE(state.renderTargetStore.usesHDR);
    EXPECT_NE(state.rspProcessStage, nullptr);
    EXPECT_NE(state.framebufferObjectCache, nullptr);

    frame->user.antialiasing = Prism::RenderUserConfig::Antialiasing::None;
    state.setup(services);
    EXPECT_EQ(state.msaaSampleShift, 0u);
}

TEST_F(RendererStateGPUTest, ALoadRegionKnownByHashLeavesTheTexturesLastUse) {
    worker = std::make_unique<Prism::CommandWorker>(device.get(), "Texture Direct", rhi::RenderCommandListType::DIRECT);
    auto copyWorker = std::make_unique<Prism::CommandWorker>(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    library = makeLibrary(false, 1);
    auto cache = std::make_unique<Prism::TextureCache>(worker.get(), copyWorker.get(), 1, library.get());
    Prism::RendererState& state = *frame->state;

    // A 16-bit image of 64-texel rows; the region's hash before the cache is wired.
    frame->rdp().setTile(0, 0, 2, 16, 0, 0, 0, 0, 0, 0, 0, 0);
    frame->rdp().setTextureImage(0, 2, 64, 0x8000);
    for (uint32_t i = 0; i < 512; i++) {
        frame->setN64Byte(0x8000 + i, uint8_t(i * 7));
    }
    uint64_t hash = 0;
    EXPECT_FALSE(frame->rdp().hashLoadRegion(0, 0, 0, 63 << 2, 3 << 2, 1, 2, 3, 4, &hash));

    std::vector<uint8_t> tmem(4096, 0x5A);
    cache->queueGPUUploadTMEM(hash, 3, tmem.data(), 4096, 64, 4, 0, Prism::RDPTile(), false);
    cache->waitForGPUUploads();
    auto lastUseOf = [&] {
        uint64_t lastUse = ~uint64_t(0);
        cache->inspect([&](const Prism::TextureMap& map, const Prism::ReplacementMap&) {
            uint32_t slot = 0;
            if (map.find(hash, slot)) {
                lastUse = map.accessPositions[slot]->lastUse;
            }
        });
        return lastUse;
    };
    const uint64_t lastUse = lastUseOf();
    ASSERT_NE(lastUse, ~uint64_t(0));

    // Asking whether the cache holds the region's texture is no use of it: a later frame's
    // question leaves the slot's last use (and so its eviction age) where it was.
    state.services.textureCache = cache.get();
    frame->workload().frameIndex = 500;
    uint64_t again = 0;
    EXPECT_TRUE(frame->rdp().hashLoadRegion(0, 0, 0, 63 << 2, 3 << 2, 1, 2, 3, 4, &again));
    EXPECT_EQ(again, hash);
    EXPECT_EQ(lastUseOf(), lastUse);
    uint64_t other = 0;
    EXPECT_FALSE(frame->rdp().hashLoadRegion(0, 0, 0, 63 << 2, 3 << 2, 1, 2, 3, 5, &other));
    state.services.textureCache = nullptr;
    cache.reset();
    copyWorker.reset();
}

TEST_F(RendererStateGPUTest, ChangedFramebuffersAreUploadedBeforeTheNextDraw) {
    worker = std::make_unique<Prism::CommandWorker>(device.get(), "Game Graphics", rhi::RenderCommandListType::DIRECT);
    library = makeLibrary(false, 1);
    Prism::RendererState& state = *frame->state;
    state.services.gameWorker = worker.get();
    state.services.shaderLibrary = library.get();

    // Two 16 x 4 16-bit images the CPU filled; the second is part of a far larger image, so
    // its 128 changed bytes stay under a quarter of it.
    for (const uint32_t address : {0x100000u, 0x200000u}) {
        Prism::Framebuffer& framebuffer = state.framebufferStore.acquire(address, 2, 16, 4);
        framebuffer.sizeBytes = address == 0x100000 ? 128 : 0x10000;
        for (uint32_t i = 0; i < 128; i++) {
            frame->setN64Byte(address + i, uint8_t(0x80 + i));
        }
    }
    frame->rdp().setColorImage(0, 2, 320, 0x300000);
    frame->draw(1);
    state.flushFramebufferChanges();

    EXPECT_EQ(state.pendingDiscards, (std::vector<uint32_t>{0x100000}));
    EXPECT_EQ(state.framebufferStore.find(0x100000), nullptr);
    ASSERT_EQ(state.pendingFramebufferOperations.size(), 1u);
    const FramebufferOperation& write = state.pendingFramebufferOperations[0];
    EXPECT_EQ(write.type, FramebufferOperation::kWriteChanges);
    EXPECT_EQ(write.address, 0x200000u);
    EXPECT_NE(frame->workload().scratchPool.find(write.tileId), nullptr);

    // Both go with the pair they were found under.
    state.closeFramebufferPair(5);
    EXPECT_EQ(frame->pair().discards, (std::vector<uint32_t>{0x100000}));
    ASSERT_EQ(frame->pair().beforeOperations.size(), 1u);
    EXPECT_EQ(frame->pair().beforeOperations[0].address, 0x200000u);
    EXPECT_TRUE(state.pendingFramebufferOperations.empty());
    EXPECT_TRUE(state.pendingDiscards.empty());
}

}  // namespace
