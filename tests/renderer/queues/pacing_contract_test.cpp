// Both threads together: the workload thread makes interpolated frames and the present
// thread, through a present step that keeps the frame contract (wait until frame j is
// ready, report it shown), shows them.
#include "queue_fakes.h"

#include <gtest/gtest.h>

namespace {

using namespace queues_test;
using Prism::PresentPacing;

// Shows every frame of the workload its record belongs to, as the present step does.
struct ContractStep : Prism::PresentStep {
    Prism::SharedResources* shared = nullptr;
    std::mutex mutex;
    // (present id, frame, interpolation target shown or -1 for the game's own).
    std::vector<std::tuple<uint64_t, uint32_t, int32_t>> shown;

    void processPresent(Prism::PresentQueue& queue, Prism::Present& present, bool&) override {
        uint32_t slot = 0;
        int64_t frames = 0;
        {
            std::lock_guard lock(shared->presentPacingMutex);
            slot = shared->presentPacingIndex & 1;
            frames = shared->presentPacing[slot].frameCount;
        }
        for (int64_t i = 0; i < frames; i++) {
            uint32_t report = 0;
            int32_t target = -1;
            if (frames >= 2 && i > 0) {
                const uint32_t j = uint32_t(i - 1);
                std::unique_lock lock(shared->presentPacingMutex);
                PresentPacing& pacing = shared->presentPacing[slot];
                shared->presentPacingCondition.wait(lock, [&] {
                    return pacing.readyCount > j || (pacing.readyCount == j && pacing.finished) || !queue.isRunning();
                });
                if (pacing.readyCount > j) {
                    target = int32_t(j);
                    report = pacing.shownCount + 1;
                } else {
                    frames = std::min<int64_t>(i + 1, j);
                    report = pacing.frameCount;
                }
            } else {
                std::lock_guard lock(shared->presentPacingMutex);
                report = frames == 1 ? shared->presentPacing[slot].frameCount : 0;
            }
            if (i < frames) {
                std::lock_guard lock(mutex);
                shown.emplace_back(present.presentId, uint32_t(i), target);
            }
            if (report != 0) {
                {
                    std::lock_guard lock(shared->presentPacingMutex);
                    shared->presentPacing[slot].shownCount = report;
                }
                shared->presentPacingCondition.notify_all();
            }
            if (i == 0) {
                queue.publishPresentedId(present.presentId);
            }
        }
    }
};

struct BothQueues {
    Prism::SharedResources shared;
    ContractStep step;
    RecordingFrameRenderer renderer;
    std::unique_ptr<Prism::WorkloadQueue> workloads = std::make_unique<Prism::WorkloadQueue>();
    std::unique_ptr<Prism::PresentQueue> presents = std::make_unique<Prism::PresentQueue>();

    explicit BothQueues(uint32_t targetRate) {
        shared.userConfig.refreshRate = Prism::RenderUserConfig::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = int32_t(targetRate);
        shared.framebufferStore.acquire(0x100000, 2, 320, 240).presented = true;
        step.shared = &shared;
        Prism::WorkloadQueue::Resources resources;
        resources.presentQueue = presents.get();
        resources.sharedResources = &shared;
        resources.frameRenderer = &renderer;
        resources.clockMicroseconds = [] { return int64_t(0); };
        Prism::PresentQueue::External external;
        external.workloadQueue = workloads.get();
        external.sharedResources = &shared;
        external.presentStep = &step;
        workloads->setup(resources);
        presents->setup(external);
    }
    ~BothQueues() {
        workloads.reset();
        presents.reset();
    }
    // Game frame k: its workload (flushed after present k - 1), then its present.
    void gameFrame(uint64_t k) {
        Prism::Workload& workload = workloads->currentWorkload();
        workload.reset(k);
        workload.workloadId = k;
        workload.presentId = k - 1;
        workload.gameRate = 60;
        workload.viWidth = 320;
        workload.viHeight = 240;
        workload.pairCount = 1;
        workload.framebufferPairs[0].colorAddress = 0x100000;
        workload.framebufferPairs[0].colorWidth = 320;
        workload.framebufferPairs[0].colorSiz = 2;
        workload.framebufferPairs[0].drawColorArea = Prism::FixedPointRect(0, 0, 320 * 4, 240 * 4);
        ASSERT_TRUE(workloads->pushWorkload());
        Prism::Present& present = presents->currentPresent();
        present.presentId = k;
        present.workloadId = k;
        ASSERT_TRUE(presents->pushPresent());
    }
};

TEST(PacingContract, EveryInterpolatedFrameIsShownOnce) {
    BothQueues queues(120);
    for (uint64_t k = 1; k <= 5; k++) {
        queues.gameFrame(k);
        queues.presents->waitForPresentId(k);
        queues.presents->syncWithThread();
    }
    std::vector<std::tuple<uint64_t, uint32_t, int32_t>> expected;
    for (uint64_t k = 1; k <= 5; k++) {
        expected.emplace_back(k, 0, -1);
        expected.emplace_back(k, 1, 0);
        EXPECT_EQ(queues.renderer.framesOf(k).size(), 2u);
    }
    std::lock_guard lock(queues.step.mutex);
    EXPECT_EQ(queues.step.shown, expected);
    EXPECT_EQ(queues.workloads->pacingWaitCount.load(), 0u);
}

TEST(PacingContract, GameRunningFreelyNeverStallsEitherThread) {
    for (const uint32_t target : {120u, 144u, 240u}) {
        SCOPED_TRACE(target);
        BothQueues queues(target);
        for (uint64_t k = 1; k <= 40; k++) {
            queues.gameFrame(k);
        }
        queues.presents->waitForPresentId(40);
        EXPECT_EQ(queues.presents->lastPresentedId(), 40u);
        EXPECT_EQ(queues.workloads->lastProcessedId(), 40u);
    }
}

}  // namespace
