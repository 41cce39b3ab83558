// Both threads together: the workload thread makes interpolated frames and the present
// thread, through a present step that keeps the frame contract (wait until frame j is
// ready, report it shown), shows them.
#include "queue_fakes.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

using namespace queues_test;

constexpr uint32_t kPicture = 0x100000;
using Prism::PresentPacing;

// The present step's frame loop without the GPU: holds the record of the workload the
// present was queued after, waits for each interpolated frame of it, reports what it showed
// and lets the record go, through the same calls the real step makes.
struct ContractStep : Prism::PresentStep {
    Prism::SharedResources* shared = nullptr;
    std::mutex mutex;
    // (present id, frame, interpolation target shown or -1 for the game's own).
    std::vector<std::tuple<uint64_t, uint32_t, int32_t>> shown;
    // Called after each shown frame (the display taking its time).
    std::function<void(uint64_t presentId, uint32_t frame)> afterFrame;

    void processPresent(Prism::PresentQueue& queue, Prism::Present& present, bool&) override {
        Prism::PacingHold hold = shared->holdPacing(present.workloadId, [](uint32_t address) { return address == kPicture; });
        int64_t frames = hold.frameCount;
        for (int64_t i = 0; i < frames; i++) {
            uint32_t report = 0;
            int32_t target = -1;
            if (frames >= 2 && i > 0) {
                const uint32_t j = uint32_t(i - 1);
                uint32_t shownBefore = 0;
                const Prism::PacedFrame paced =
                    shared->waitForPacedFrame(hold, j, [&] { return !queue.isRunning(); }, &shownBefore);
                if (paced == Prism::PacedFrame::Ready) {
                    target = int32_t(j);
                    report = shownBefore + 1;
                } else {
                    frames = std::min<int64_t>(i + 1, j);
                    report = hold.frameCount;
                }
            } else {
                report = frames == 1 ? hold.frameCount : 0;
            }
            if (i < frames) {
                std::lock_guard lock(mutex);
                shown.emplace_back(present.presentId, uint32_t(i), target);
            }
            if (report != 0) {
                shared->reportPacedFrames(hold, report);
            }
            if (i + 1 >= frames) {
                shared->releasePacing(hold);
            }
            if (i == 0) {
                queue.publishPresentedId(present.presentId);
            }
            if (afterFrame) {
                afterFrame(present.presentId, uint32_t(i));
            }
        }
    }
    std::vector<std::tuple<uint64_t, uint32_t, int32_t>> shownFrames() {
        std::lock_guard lock(mutex);
        return shown;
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
        shared.framebufferStore.acquire(kPicture, 2, 320, 240).presented = true;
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
        workload.framebufferPairs[0].colorAddress = kPicture;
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
    EXPECT_EQ(queues.step.shownFrames(), expected);
    EXPECT_EQ(queues.workloads->pacingWaitCount.load(), 0u);
}

// The display is slow: each present reaches its second frame only once the workload thread
// has begun the next workload (switched records and made that workload's first frame). The
// present still shows the frame of its own workload, and neither thread waits for the other
// for good.
TEST(PacingContract, APresentBehindTheNextWorkloadShowsItsOwnFrames) {
    BothQueues queues(120);
    std::mutex mutex;
    std::condition_variable condition;
    uint64_t begun = 0;  // the newest workload whose first frame was made
    queues.renderer.onFrame = [&](const Prism::WorkloadFrame& frame) {
        if (frame.frameIndex == 0) {
            {
                std::lock_guard lock(mutex);
                begun = frame.workload->workloadId;
            }
            condition.notify_all();
        }
    };
    constexpr uint64_t kFrames = 6;
    queues.step.afterFrame = [&](uint64_t presentId, uint32_t frame) {
        if (frame == 0 && presentId < kFrames) {
            std::unique_lock lock(mutex);
            condition.wait_for(lock, std::chrono::seconds(10), [&] { return begun > presentId; });
        }
    };
    // Each game frame comes once the previous present has begun, so none is retired unseen.
    queues.gameFrame(1);
    for (uint64_t k = 2; k <= kFrames; k++) {
        queues.presents->waitForPresentId(k - 1);
        queues.gameFrame(k);
    }
    ASSERT_TRUE(eventually([&] { return queues.presents->lastPresentedId() == kFrames; }));
    queues.presents->syncWithThread();
    // Each present shows exactly the frames its own workload made: the first from the game's
    // target, the in-between one from interpolation target 0 (a workload after a wait for the
    // display catches up by making one frame fewer).
    std::vector<std::tuple<uint64_t, uint32_t, int32_t>> expected;
    uint32_t interpolated = 0;
    for (uint64_t k = 1; k <= kFrames; k++) {
        const size_t made = queues.renderer.framesOf(k).size();
        ASSERT_GE(made, 1u);
        expected.emplace_back(k, 0, -1);
        if (made == 2) {
            expected.emplace_back(k, 1, 0);
            interpolated++;
        }
    }
    EXPECT_EQ(queues.step.shownFrames(), expected);
    EXPECT_GE(interpolated, kFrames / 2);
    EXPECT_EQ(queues.workloads->lastProcessedId(), kFrames);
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
