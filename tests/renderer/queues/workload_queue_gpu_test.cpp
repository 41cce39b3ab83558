// The workload queue's setup on Mesa's software Vulkan driver: the GPU helpers it builds on
// its worker, the idle dispatch the configuration switches on, and the release of targets.
#include "queue_fakes.h"

#include "prism/fbrender/framebuffer_renderer.h"
#include "testkit/shader_test_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace queues_test;

// Holds the queue and the objects it is handed as raw pointers, so their lifetimes are managed
// here: the base fixture's device first, then library and worker, with each test making its own
// queue.
class WorkloadQueueGpuTest : public prism_test::ShaderLibraryTest {
protected:
    void SetUp() override {
        ShaderLibraryTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the lines below would go on without a usable device.
        if (HasFatalFailure()) {
            return;
        }
        library = makeLibrary(false, 1);
        worker = std::make_unique<Prism::CommandWorker>(device.get(), "Workload Graphics",
                                                        rhi::RenderCommandListType::DIRECT);
    }
    void TearDown() override {
        // Reverse order of use: the queue holds plain pointers to worker and library, and the
        // device they were given must outlast all three. Resetting an empty pointer does nothing,
        // so this also works after SetUp returned early.
        queue.reset();
        worker.reset();
        library.reset();
        ShaderLibraryTest::TearDown();
    }

    std::unique_ptr<Prism::ShaderLibrary> library;
    std::unique_ptr<Prism::CommandWorker> worker;
    std::unique_ptr<Prism::WorkloadQueue> queue;
};

TEST_F(WorkloadQueueGpuTest, SetupBuildsTheRendererAndIdleWorkDispatches) {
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
    EXPECT_NE(queue->uploadFamily1.uploader, nullptr);
    EXPECT_NE(queue->uploadFamily2.uploader, nullptr);
    EXPECT_NE(queue->uploadFamily3.uploader, nullptr);
    EXPECT_NE(queue->uploadFamily4.uploader, nullptr);

    // The first workload applies the configuration, which wakes the idle thread.
    queue->currentWorkload().workloadId = 1;
    ASSERT_TRUE(queue->pushWorkload());
    queue->waitForWorkloadId(1);
    // Polled because the idle thread runs on its own time; a count of two shows that it dispatches
    // repeatedly, not just once on waking.
    EXPECT_TRUE(eventually([&] { return queue->idleDispatchCount.load() >= 2; }));

    // The queue's thread has to end before the test swaps and releases targets from its own
    // thread.
    queue->stop();
    // Planted so that the null check below proves a release; a pointer that was never set would
    // pass it too.
    queue->sharedDepthTarget = std::make_unique<Prism::RenderTarget>(0, Prism::RenderTarget::kDepthKind,
                                                                     rhi::RenderMultisampling(), false);
    queue->releaseTargets();
    EXPECT_EQ(queue->sharedDepthTarget, nullptr);
    EXPECT_TRUE(queue->framebufferObjectCache->entries.empty());
}

}  // namespace
