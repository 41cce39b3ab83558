// The queues' GPU work on Mesa's software Vulkan driver: the helpers the workload queue's
// setup builds on its worker, the idle dispatch the configuration switches on, the release
// of targets, and the image the present thread acquires and leaves unpresented at its end.
#include "queue_fakes.h"

#include "prism/fbrender/framebuffer_renderer.h"
#include "testkit/call_log_command_list.h"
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
    queue->framebufferObjectCache->entries[7] = Prism::FramebufferObjectCache::Entry{};
    queue->releaseTargets();
    EXPECT_EQ(queue->sharedDepthTarget, nullptr);
    EXPECT_TRUE(queue->framebufferObjectCache->entries.empty());

    // A queue never set up has no cache or renderer: only its depth target goes.
    Prism::WorkloadQueue bare;
    bare.sharedDepthTarget = std::make_unique<Prism::RenderTarget>(0, Prism::RenderTarget::kDepthKind,
                                                                   rhi::RenderMultisampling(), false);
    bare.releaseTargets();
    EXPECT_EQ(bare.sharedDepthTarget, nullptr);
}

// A swap chain of one real image whose acquisition signals the semaphore at once.
struct OneImageSwapChain : FakeSwapChain {
    rhi::RenderCommandQueue* signalQueue = nullptr;
    std::unique_ptr<rhi::RenderTexture> image;

    rhi::RenderCommandSemaphore* acquiredWith = nullptr;

    rhi::RenderTexture* getTexture(uint32_t) override { return image.get(); }
    bool acquireTexture(rhi::RenderCommandSemaphore* semaphore, uint32_t* index) override {
        acquisitions++;
        acquiredWith = semaphore;
        signalQueue->executeCommandLists(nullptr, 0, nullptr, 0, &semaphore, 1, nullptr);
        *index = 0;
        return true;
    }
};

// A command list that logs its recording like the call log and also records it on a real
// list, which the noting queue submits in its place.
struct ForwardingList : prism_test::CallLogCommandList {
    std::unique_ptr<rhi::RenderCommandList> real;

    void begin() override {
        CallLogCommandList::begin();
        real->begin();
    }
    void end() override {
        CallLogCommandList::end();
        real->end();
    }
    void barriers(uint32_t stages, const rhi::RenderBufferBarrier* buffers, uint32_t bufferCount,
                  const rhi::RenderTextureBarrier* textures, uint32_t textureCount) override {
        CallLogCommandList::barriers(stages, buffers, bufferCount, textures, textureCount);
        real->barriers(stages, buffers, bufferCount, textures, textureCount);
    }
};

// A queue that notes what each submission waits on and signals, then hands it on.
struct NotingQueue : rhi::RenderCommandQueue {
    struct Submission {
        uint32_t lists = 0;
        std::vector<rhi::RenderCommandSemaphore*> waits;
        uint32_t signals = 0;
        rhi::RenderCommandFence* fence = nullptr;
    };
    std::unique_ptr<rhi::RenderCommandQueue> real;
    std::vector<Submission> submissions;
    ForwardingList* forwarding = nullptr;

    std::unique_ptr<rhi::RenderCommandList> createCommandList() override { return real->createCommandList(); }
    std::unique_ptr<rhi::RenderSwapChain> createSwapChain(const rhi::RenderSwapChainDesc& desc) override {
        return real->createSwapChain(desc);
    }
    void executeCommandLists(const rhi::RenderCommandList* const* lists, uint32_t listCount,
                             rhi::RenderCommandSemaphore* const* waits, uint32_t waitCount,
                             rhi::RenderCommandSemaphore* const* signals, uint32_t signalCount,
                             rhi::RenderCommandFence* fence) override {
        submissions.push_back({listCount, std::vector<rhi::RenderCommandSemaphore*>(waits, waits + waitCount),
                               signalCount, fence});
        std::vector<const rhi::RenderCommandList*> handed(lists, lists + listCount);
        for (const rhi::RenderCommandList*& list : handed) {
            if (forwarding != nullptr && list == forwarding) {
                list = forwarding->real.get();
            }
        }
        real->executeCommandLists(handed.data(), listCount, waits, waitCount, signals, signalCount, fence);
    }
    void waitForCommandFence(rhi::RenderCommandFence* fence) override { real->waitForCommandFence(fence); }
};

// A worker without a shader library has no idle pipeline to dispatch: the idle thread still
// takes its turns.
TEST_F(QueuesGpuTest, IdleWorkWithoutAShaderLibraryDispatchesNothing) {
    Prism::SharedResources shared;
    shared.userConfig.idleWorkActive = true;
    RecordingFrameRenderer renderer;
    queue = std::make_unique<Prism::WorkloadQueue>();
    Prism::WorkloadQueue::Resources resources;
    resources.worker = worker.get();
    resources.sharedResources = &shared;
    resources.frameRenderer = &renderer;
    queue->setup(resources);
    queue->currentWorkload().workloadId = 1;
    ASSERT_TRUE(queue->pushWorkload());
    queue->waitForWorkloadId(1);
    EXPECT_TRUE(eventually([&] { return queue->idleDispatchCount.load() >= 2; }));
    queue->stop();
}

TEST_F(QueuesGpuTest, PresentThreadConsumesOnePendingAcquisitionAtItsEnd) {
    OneImageSwapChain swapChain;
    auto signalQueue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    swapChain.signalQueue = signalQueue.get();
    swapChain.image = createTexture(64, 64, rhi::RenderFormat::B8G8R8A8_UNORM, rhi::RenderTextureFlag::RENDER_TARGET);
    Prism::CommandWorker presentGraphics(device.get(), "Present Graphics", rhi::RenderCommandListType::DIRECT);
    auto noting = std::make_unique<NotingQueue>();
    NotingQueue* submitted = noting.get();
    noting->real = std::move(presentGraphics.commandQueue);
    presentGraphics.commandQueue = std::move(noting);
    auto forwarding = std::make_unique<ForwardingList>();
    ForwardingList* recorded = forwarding.get();
    forwarding->real = std::move(presentGraphics.commandList);
    submitted->forwarding = recorded;
    presentGraphics.commandList = std::move(forwarding);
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
    // Its one submission (the image's barrier) waits for the acquisition, on the worker's fence.
    ASSERT_EQ(submitted->submissions.size(), 1u);
    const NotingQueue::Submission& barrier = submitted->submissions[0];
    EXPECT_EQ(barrier.lists, 1u);
    ASSERT_EQ(barrier.waits.size(), 1u);
    EXPECT_EQ(barrier.waits[0], swapChain.acquiredWith);
    EXPECT_NE(barrier.waits[0], nullptr);
    EXPECT_EQ(barrier.signals, 0u);
    EXPECT_EQ(barrier.fence, presentGraphics.commandFence.get());
    // What it records: the acquired image alone into the colour-write layout, no stage.
    EXPECT_EQ(recorded->calls, (std::vector<std::string>{"begin", "barriers", "end"}));
    EXPECT_EQ(recorded->barrierStages, (std::vector<uint32_t>{0}));
    EXPECT_EQ(recorded->barrierBufferCounts, (std::vector<uint32_t>{0}));
    EXPECT_EQ(recorded->textureBarrierCounts, (std::vector<uint32_t>{1}));
    ASSERT_EQ(recorded->textureBarriers.size(), 1u);
    EXPECT_EQ(recorded->textureBarriers[0].texture, swapChain.image.get());
    EXPECT_EQ(recorded->textureBarriers[0].layout, rhi::RenderTextureLayout::COLOR_WRITE);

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

    // A failed acquisition records and submits nothing.
    FakeSwapChain refusing;
    {
        Prism::PresentQueue presents;
        Prism::PresentQueue::External external;
        external.device = device.get();
        external.swapChain = &refusing;
        external.presentGraphics = &presentGraphics;
        presents.setup(external);
    }
    EXPECT_EQ(refusing.acquisitions.load(), 1u);
    EXPECT_EQ(submitted->submissions.size(), 1u);
    EXPECT_EQ(recorded->calls.size(), 3u);

    // Without a device there is no semaphore to acquire with, and without the present worker
    // nothing to record on: either way the swap chain is not asked.
    for (const bool withDevice : {false, true}) {
        FakeSwapChain unasked;
        {
            Prism::PresentQueue presents;
            Prism::PresentQueue::External external;
            external.device = withDevice ? device.get() : nullptr;
            external.swapChain = &unasked;
            external.presentGraphics = withDevice ? nullptr : &presentGraphics;
            presents.setup(external);
        }
        EXPECT_EQ(unasked.acquisitions.load(), 0u) << (withDevice ? "no worker" : "no device");
    }
    EXPECT_EQ(submitted->submissions.size(), 1u);
}

}  // namespace
