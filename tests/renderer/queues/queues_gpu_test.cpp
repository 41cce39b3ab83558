// The queues' GPU work on Mesa's software Vulkan driver: the helpers the workload queue's
// setup builds on its worker, the idle dispatch the configuration switches on, the release
// of targets, and the image the present thread acquires and leaves unpresented at its end.
#include "queue_fakes.h"

#include "prism/fbrender/framebuffer_renderer.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace queues_test;

class QueuesGpuTest : public prism_test::ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        library = makeLibrary(false, 1);
        worker = std::make_unique<Prism::CommandWorker>(device.get(), "Workload Graphics",
                                                        rhi::RenderCommandListType::DIRECT);
    }
    void TearDown() override {
        queue.reset();
        worker.reset();
        library.reset();
        ShaderLibraryTest::TearDown();
    }

    std::unique_ptr<Prism::ShaderLibrary> library;
    std::unique_ptr<Prism::CommandWorker> worker;
    std::unique_ptr<Prism::WorkloadQueue> queue;
};

TEST_F(QueuesGpuTest, SetupBuildsTheRendererAndIdleWorkDispatches) {
    Prism::SharedResources shared;
    shared.userConfig.idleWorkActive = true;
    RecordingFrameRenderer renderer;
    queue = std::make_unique<Prism::WorkloadQueue>();
    Prism::WorkloadQueue::Resources resources;
    resources.device = device.get();
    resources.worker = worker.get();
    resources.shaderLibrary = library.get();
    resources.sharedResources = &shared;
    resources.frameRenderer = &renderer;
    queue->setup(resources);
    EXPECT_NE(queue->framebufferRenderer, nullptr);
    EXPECT_NE(queue->framebufferObjectCache, nullptr);
    EXPECT_NE(queue->rspProcessStage, nullptr);
    EXPECT_NE(queue->workloadComputeStage, nullptr);
    EXPECT_NE(queue->queryPool, nullptr);
    EXPECT_NE(queue->uploadFamilies.tiles.uploader, nullptr);
    EXPECT_NE(queue->uploadFamilies.lookAts.uploader, nullptr);
    EXPECT_NE(queue->uploadFamilies.world.uploader, nullptr);
    EXPECT_NE(queue->uploadFamilies.viewProj.uploader, nullptr);

    // The first workload applies the configuration, which wakes the idle thread.
    queue->currentWorkload().workloadId = 1;
    ASSERT_TRUE(queue->pushWorkload());
    queue->waitForWorkloadId(1);
    EXPECT_TRUE(eventually([&] { return queue->idleDispatchCount.load() >= 2; }));

    queue->stop();
    queue->sharedDepthTarget = std::make_unique<Prism::RenderTarget>(0, Prism::RenderTarget::kDepthKind,
                                                                     rhi::RenderMultisampling(), false);
    queue->releaseTargets();
    EXPECT_EQ(queue->sharedDepthTarget, nullptr);
    EXPECT_TRUE(queue->framebufferObjectCache->entries.empty());
}

// A swap chain of one real image whose acquisition signals the semaphore at once.
struct OneImageSwapChain : FakeSwapChain {
    rhi::RenderCommandQueue* signalQueue = nullptr;
    std::unique_ptr<rhi::RenderTexture> image;

    rhi::RenderTexture* getTexture(uint32_t) override { return image.get(); }
    bool acquireTexture(rhi::RenderCommandSemaphore* semaphore, uint32_t* index) override {
        acquisitions++;
        signalQueue->executeCommandLists(nullptr, 0, nullptr, 0, &semaphore, 1, nullptr);
        *index = 0;
        return true;
    }
};

TEST_F(QueuesGpuTest, PresentThreadConsumesOnePendingAcquisitionAtItsEnd) {
    OneImageSwapChain swapChain;
    auto signalQueue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    swapChain.signalQueue = signalQueue.get();
    swapChain.image = createTexture(64, 64, rhi::RenderFormat::B8G8R8A8_UNORM, rhi::RenderTextureFlag::RENDER_TARGET);
    Prism::CommandWorker presentGraphics(device.get(), "Present Graphics", rhi::RenderCommandListType::DIRECT);
    {
        Prism::PresentQueue presents;
        Prism::PresentQueue::External external;
        external.device = device.get();
        external.swapChain = &swapChain;
        external.presentGraphics = &presentGraphics;
        presents.setup(external);
        presents.currentPresent().presentId = 1;
        ASSERT_TRUE(presents.pushPresent());
        presents.waitForPresentId(1);
        EXPECT_EQ(swapChain.acquisitions.load(), 0u);
    }
    EXPECT_EQ(swapChain.acquisitions.load(), 1u);
    EXPECT_EQ(swapChain.presents.load(), 0u);

    // An empty swap chain acquires nothing.
    swapChain.empty = true;
    {
        Prism::PresentQueue presents;
        Prism::PresentQueue::External external;
        external.device = device.get();
        external.swapChain = &swapChain;
        external.presentGraphics = &presentGraphics;
        presents.setup(external);
    }
    EXPECT_EQ(swapChain.acquisitions.load(), 1u);
}

}  // namespace
