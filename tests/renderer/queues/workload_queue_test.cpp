// The workload queue on its real threads with a recording frame renderer: the ring and its
// stops, repeats, frame counts and blend weights between game frames and display frames,
// the interpolation targets, the early end when a newer workload waits, dropped frames on
// an injected clock, the presentable framebuffers, and the configuration flags.
#include "queue_fakes.h"

#include "testkit/address_space_limit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <system_error>

namespace {

using namespace queues_test;
using Prism::RenderUserConfig;
using Prism::SharedResources;
using Prism::WorkloadQueue;

constexpr uint32_t kPicture = 0x100000;

struct WorkloadRig {
    SharedResources shared;
    RecordingFrameRenderer renderer;
    std::atomic<int64_t> clockMicros{1000000};
    std::unique_ptr<WorkloadQueue> queue = std::make_unique<WorkloadQueue>();

    WorkloadRig() {
        shared.userConfig.refreshRate = RenderUserConfig::RefreshRate::Manual;
        shared.userConfig.refreshRateTarget = 120;
        shared.userConfig.idleWorkActive = false;
        shared.framebufferStore.acquire(kPicture, 2, 320, 240).presented = true;
    }
    void start(uint32_t targetRate, uint32_t sampleCount = 1) {
        shared.userConfig.refreshRateTarget = int32_t(targetRate);
        shared.renderTargetStore.multisampling.sampleCount = sampleCount;
        WorkloadQueue::Resources resources;
        resources.sharedResources = &shared;
        resources.frameRenderer = &renderer;
        resources.clockMicroseconds = [this] { return clockMicros.load(); };
        queue->setup(resources);
    }
    // Fills the record at the write cursor with one 320 x 240 picture and publishes it.
    bool push(uint64_t id, uint32_t gameRate = 60, uint64_t presentId = 0) {
        Prism::Workload& workload = queue->currentWorkload();
        workload.reset(id);
        workload.workloadId = id;
        workload.presentId = presentId;
        workload.gameRate = gameRate;
        workload.repeat = 0;
        workload.viWidth = 320;
        workload.viHeight = 240;
        addPair(workload, kPicture);
        return queue->pushWorkload();
    }
    static void addPair(Prism::Workload& workload, uint32_t address, bool drawn = true) {
        if (workload.framebufferPairs.size() <= workload.pairCount) {
            workload.framebufferPairs.resize(workload.pairCount + 1);
        }
        Prism::FramebufferPair& pair = workload.framebufferPairs[workload.pairCount++];
        pair.reset();
        pair.colorAddress = address;
        pair.colorWidth = 320;
        pair.colorSiz = 2;
        if (drawn) {
            pair.drawColorArea = Prism::FixedPointRect(0, 0, 320 * 4, 240 * 4);
        }
    }
    // Waits until workload `id` is processed completely.
    void settle(uint64_t id) {
        queue->waitForWorkloadId(id);
        queue->syncWithThread();
    }
    std::vector<uint32_t> frameCounts(uint64_t first, uint64_t last) {
        std::vector<uint32_t> counts;
        for (uint64_t id = first; id <= last; id++) {
            counts.push_back(uint32_t(renderer.framesOf(id).size()));
        }
        return counts;
    }
    Prism::PresentPacing pacing(uint32_t slot) {
        std::lock_guard lock(shared.presentPacingMutex);
        return shared.presentPacing[slot];
    }
    uint32_t releasedCursor() {
        std::lock_guard lock(queue->ringMutex);
        return queue->releasedCursor;
    }
    uint32_t activeSlot() {
        std::lock_guard lock(shared.presentPacingMutex);
        return shared.presentPacingIndex & 1;
    }
};

struct WorkloadFixture : testing::Test, WorkloadRig {};

TEST_F(WorkloadFixture, SixtyToOneTwentyMakesTwoFramesWithTheirTargets) {
    for (const uint32_t samples : {1u, 4u}) {
        SCOPED_TRACE(samples);
        queue = std::make_unique<WorkloadQueue>();
        renderer.frames.clear();
        shared.interpolatedTargets.clear();
        start(120, samples);
        ASSERT_TRUE(push(1));
        settle(1);

        const auto frames = renderer.framesOf(1);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_FLOAT_EQ(frames[0].priorWeight, 0.0f);
        EXPECT_FLOAT_EQ(frames[0].frameWeight, 0.5f);
        EXPECT_FLOAT_EQ(frames[1].priorWeight, 0.5f);
        EXPECT_FLOAT_EQ(frames[1].frameWeight, 1.0f);
        EXPECT_EQ(frames[0].keyPairIndex, 0);
        const Prism::PresentPacing record = pacing(activeSlot());
        EXPECT_EQ(record.frameCount, 2u);
        EXPECT_EQ(record.workloadId, 1u);
        // Every frame was made: the record is complete, with nothing dropped.
        EXPECT_TRUE(record.finished);
        if (samples == 1) {
            // Frame 0 goes to the game's own targets, frame 1 to interpolation target 0.
            EXPECT_FALSE(frames[0].hasTarget);
            EXPECT_EQ(frames[0].presentIndex, 0u);
            EXPECT_TRUE(frames[1].hasTarget);
            EXPECT_EQ(frames[1].presentIndex, 1u);
            EXPECT_EQ(shared.interpolatedTargets.size(), 1u);
            EXPECT_EQ(record.readyCount, 1u);
        } else {
            EXPECT_TRUE(frames[0].hasTarget);
            EXPECT_EQ(frames[0].presentIndex, 1u);
            EXPECT_EQ(frames[1].presentIndex, 2u);
            // The record's frames go to every other entry: the other record's lie between.
            EXPECT_EQ(shared.interpolatedTargets.size(), 3u);
            EXPECT_NE(frames[0].target, frames[1].target);
            EXPECT_EQ(record.readyCount, 2u);
        }
        EXPECT_EQ(shared.interpolatedTargets[0]->address, kPicture);
        EXPECT_EQ(shared.interpolatedTargets[0]->multisampling.sampleCount, 1u);
        std::lock_guard lock(shared.mutex);
        EXPECT_EQ(shared.gameRate, 60u);
        EXPECT_EQ(shared.targetRate, 120u);
    }
}

TEST_F(WorkloadFixture, SixtyToOneFortyFourRepeatsItsPattern) {
    start(144);
    for (uint64_t id = 1; id <= 10; id++) {
        ASSERT_TRUE(push(id));
        settle(id);
    }
    EXPECT_EQ(frameCounts(1, 10), (std::vector<uint32_t>{2, 2, 3, 2, 3, 2, 2, 3, 2, 3}));
}

TEST(WorkloadQueueSingle, OneFrameWithoutInterpolationAndTheAccumulatorsRestart) {
    // Two 60 -> 144 workloads leave 48 ticks: a third would make 3 frames. A workload that
    // cannot be interpolated in between makes one frame and starts the count again.
    enum class Break { EqualRates, NoKey, Repeat };
    for (const Break kind : {Break::EqualRates, Break::NoKey, Break::Repeat}) {
        SCOPED_TRACE(int(kind));
        WorkloadRig f;
        f.start(144);
        ASSERT_TRUE(f.push(1));
        f.settle(1);
        ASSERT_TRUE(f.push(2));
        f.settle(2);
        if (kind == Break::Repeat) {
            Prism::Workload& newest = *f.queue->workloads[f.queue->newestIndex()];
            newest.workloadId = 3;
            newest.repeat = 1;
            newest.repeatWeight = 0.25f;
            const uint32_t released = f.releasedCursor();
            f.queue->repeatNewestWorkload();
            f.settle(3);
            EXPECT_EQ(f.releasedCursor(), released);
        } else {
            if (kind == Break::NoKey) {
                f.shared.framebufferStore.find(kPicture)->presented = false;
            }
            ASSERT_TRUE(f.push(3, kind == Break::EqualRates ? 144 : 60));
            f.settle(3);
            f.shared.framebufferStore.find(kPicture)->presented = true;
        }
        ASSERT_TRUE(f.push(4));
        f.settle(4);
        EXPECT_EQ(f.frameCounts(1, 4), (std::vector<uint32_t>{2, 2, 1, 2}));
        const auto single = f.renderer.framesOf(3);
        ASSERT_EQ(single.size(), 1u);
        EXPECT_FALSE(single[0].hasTarget);
        EXPECT_FLOAT_EQ(single[0].priorWeight, kind == Break::Repeat ? 0.75f : 0.0f);
        EXPECT_FLOAT_EQ(single[0].frameWeight, kind == Break::Repeat ? 0.25f : 1.0f);
    }
}

// Multisampled, frame 0 of two is announced too: a newer workload waiting then ends the
// record after it, as frames remain; while frame 0 is made the record is not finished.
TEST_F(WorkloadFixture, ANewerWorkloadEndsAMultisampledRecordAfterItsFirstFrame) {
    start(120, 4);  // 2 frames per workload
    std::vector<bool> finishedDuring;
    uint32_t slot = 0;  // workload 1's record, set before the gate opens
    renderer.onFrame = [&](const Prism::WorkloadFrame& frame) {
        if (frame.workload->workloadId == 1) {
            std::lock_guard lock(shared.presentPacingMutex);
            finishedDuring.push_back(shared.presentPacing[slot].finished);
        }
    };
    renderer.gate.close();
    ASSERT_TRUE(push(1, 60, 1));
    ASSERT_TRUE(renderer.gate.waitForArrivals(1));
    slot = activeSlot();
    ASSERT_TRUE(push(2, 60, 2));
    renderer.gate.release();
    settle(2);
    EXPECT_EQ(renderer.framesOf(1).size(), 1u);
    EXPECT_EQ(finishedDuring, std::vector<bool>{false});
    const Prism::PresentPacing ended = pacing(slot);
    EXPECT_EQ(ended.workloadId, 1u);
    EXPECT_TRUE(ended.finished);
    EXPECT_EQ(ended.readyCount, 1u);
    renderer.onFrame = nullptr;
}

TEST_F(WorkloadFixture, NewerWorkloadEndsTheFramesEarlyAndTheNextCatchesUp) {
    start(240);  // 4 frames per workload
    renderer.gate.close();
    ASSERT_TRUE(push(1, 60, 1));
    ASSERT_TRUE(renderer.gate.waitForArrivals(1));
    // A present shows workload 1's picture and frames from now on.
    Prism::PacingHold hold = shared.holdPacing(1, [](uint32_t address) { return address == kPicture; });
    ASSERT_TRUE(hold.valid());
    EXPECT_EQ(hold.workloadId, 1u);
    EXPECT_EQ(hold.frameCount, 4u);
    EXPECT_EQ(hold.addresses, std::vector<uint32_t>{kPicture});
    ASSERT_TRUE(push(2, 60, 2));  // a newer present: the pacing slot switches
    renderer.gate.release();

    // Workload 1 stops after announcing frame 1.
    settle(2);
    const uint32_t first = activeSlot() ^ 1;
    const Prism::PresentPacing ended = pacing(first);
    EXPECT_EQ(ended.workloadId, 1u);
    EXPECT_TRUE(ended.finished);
    EXPECT_EQ(ended.readyCount, 1u);
    EXPECT_EQ(ended.frameCount, 4u);
    EXPECT_EQ(renderer.framesOf(1).size(), 2u);
    // Workload 2 makes its frames into targets of its own while the present holds workload 1's.
    const auto second = renderer.framesOf(2);
    ASSERT_EQ(second.size(), 4u);
    for (const RecordedFrame& frame : second) {
        EXPECT_NE(frame.target, renderer.framesOf(1)[1].target);
    }
    EXPECT_EQ(queue->pacingWaitCount.load(), 0u);

    // Workload 3 takes over workload 1's record: it waits until the present let it go, and
    // the workload after it makes one frame fewer to catch up.
    ASSERT_TRUE(push(3, 60, 3));
    ASSERT_TRUE(eventually([&] { return queue->pacingWaitCount.load() == 1; }));
    EXPECT_TRUE(renderer.framesOf(3).empty());
    shared.reportPacedFrames(hold, 1);
    EXPECT_EQ(pacing(first).shownCount, 1u);
    shared.releasePacing(hold);
    // A released hold is spent: the present's second release at the end of its scope lets no
    // other record go.
    EXPECT_FALSE(hold.valid());
    settle(3);
    EXPECT_EQ(renderer.framesOf(3).size(), 4u);
    EXPECT_EQ(pacing(first).workloadId, 3u);
    ASSERT_TRUE(push(4, 60, 4));
    settle(4);
    EXPECT_EQ(renderer.framesOf(4).size(), 3u);
}

// A workload of the same present as the one before takes over the active record while it
// interpolates: it waits while a present holds that record with frames still to show, and
// goes on once the present has shown every ready frame, let the record go, or was retired
// unseen (which counts every frame as shown). Record 0 is the active one here, the other
// record (workload 1's) is free.
TEST_F(WorkloadFixture, AWorkloadOfTheSamePresentWaitsForTheActiveRecordsFramesToBeShown) {
    enum class End { Shown, Released, Retired };
    for (const End end : {End::Shown, End::Released, End::Retired}) {
        SCOPED_TRACE(end == End::Shown ? "shown" : end == End::Released ? "released" : "retired");
        queue = std::make_unique<WorkloadQueue>();
        renderer.frames.clear();
        start(240);  // 4 frames per workload
        ASSERT_TRUE(push(1, 60, 1));
        settle(1);
        ASSERT_TRUE(push(2, 60, 2));
        settle(2);
        ASSERT_EQ(activeSlot(), 0u);
        Prism::PacingHold hold = shared.holdPacing(2, [](uint32_t address) { return address == kPicture; });
        ASSERT_TRUE(hold.valid());
        // Frame 0 goes to the game's own targets, frames 1 to 3 to interpolation targets.
        EXPECT_EQ(pacing(0).readyCount, 3u);
        EXPECT_FALSE(pacing(1).held);
        shared.reportPacedFrames(hold, 2);  // one ready frame still to show

        ASSERT_TRUE(push(3, 60, 2));
        ASSERT_TRUE(eventually([&] { return queue->pacingWaitCount.load() == 1; }));
        EXPECT_TRUE(renderer.framesOf(3).empty());
        switch (end) {
        case End::Shown: shared.reportPacedFrames(hold, 3); break;
        case End::Released: shared.releasePacing(hold); break;
        case End::Retired: shared.retirePacing(2); break;
        }
        // The waiting thread is woken (it would wait until the queue stops otherwise).
        ASSERT_TRUE(eventually([&] { return queue->lastProcessedId() >= 3; }));
        settle(3);
        EXPECT_EQ(renderer.framesOf(3).size(), 4u);
        EXPECT_EQ(activeSlot(), 0u);
        EXPECT_EQ(pacing(0).workloadId, 3u);
        EXPECT_EQ(queue->pacingWaitCount.load(), 1u);
        shared.releasePacing(hold);
        queue.reset();
    }
}

TEST_F(WorkloadFixture, LateFramesAreDroppedByTheClock) {
    start(120);
    // Frame 0 takes 10 ms of a 16.6 ms game frame: frame 1 would come after its slot.
    renderer.onFrame = [&](const Prism::WorkloadFrame& frame) {
        if (frame.workload->workloadId == 1) {
            clockMicros += 10000;
        }
    };
    ASSERT_TRUE(push(1));
    settle(1);
    EXPECT_EQ(renderer.framesOf(1).size(), 1u);
    const Prism::PresentPacing record = pacing(activeSlot());
    EXPECT_TRUE(record.finished);
    EXPECT_EQ(record.readyCount, 0u);
    // The dropped frame was consumed: the next workload makes its two frames.
    ASSERT_TRUE(push(2));
    settle(2);
    EXPECT_EQ(renderer.framesOf(2).size(), 2u);
}

// Frames are dropped when they would come after their slot, or when the time they take on
// average would run past the game frame: 60 -> 240 gives four slots of 4166 us in 16666 us.
// A first frame of 10 ms leaves frames 1 and 2 past their slots and frame 3, inside its
// slot, one average frame too late; one of 8 ms leaves frames 2 and 3 inside both.
TEST_F(WorkloadFixture, LateFramesAreDroppedBySlotAndByAverage) {
    struct Case {
        int64_t firstFrameMicros;
        uint32_t frames;
    } cases[] = {{10000, 1}, {8000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstFrameMicros);
        renderer.frames.clear();
        queue = std::make_unique<WorkloadQueue>();
        start(240);
        renderer.onFrame = [&](const Prism::WorkloadFrame& frame) {
            if (frame.workload->workloadId == 1 && frame.frameIndex == 0) {
                clockMicros += c.firstFrameMicros;
            }
        };
        ASSERT_TRUE(push(1));
        settle(1);
        queue->stop();
        renderer.onFrame = nullptr;
        EXPECT_EQ(renderer.framesOf(1).size(), c.frames);
    }
}

// A workload made without interpolation (game and target at the same rate) announces no
// frame to the present, multisampled or not.
TEST_F(WorkloadFixture, AFrameMadeWithoutInterpolationIsNotAnnounced) {
    for (const uint32_t samples : {1u, 4u}) {
        SCOPED_TRACE(samples);
        renderer.frames.clear();
        queue = std::make_unique<WorkloadQueue>();
        start(60, samples);
        ASSERT_TRUE(push(1));
        settle(1);
        EXPECT_EQ(renderer.framesOf(1).size(), 1u);
        const Prism::PresentPacing record = pacing(activeSlot());
        EXPECT_EQ(record.workloadId, 1u);
        EXPECT_EQ(record.readyCount, 0u);
        queue->stop();
    }
}

// Workloads are matched against the one before only when frames are paced to a target rate.
TEST_F(WorkloadFixture, MatchingRunsOnlyWithATargetRate) {
    for (uint32_t target : {0u, 120u}) {
        SCOPED_TRACE(target);
        renderer.frames.clear();
        queue = std::make_unique<WorkloadQueue>();
        std::vector<uint32_t> matched;
        renderer.onFrame = [&](const Prism::WorkloadFrame& frame) { matched.push_back(frame.matchState->matched); };
        start(target);
        ASSERT_TRUE(push(1));
        settle(1);
        ASSERT_TRUE(push(2));
        settle(2);
        queue->stop();
        renderer.onFrame = nullptr;
        ASSERT_FALSE(matched.empty());
        for (uint32_t m : matched) {
            EXPECT_EQ(m, target != 0 ? 1u : 0u);
        }
    }
}

TEST_F(WorkloadFixture, FullRingWaitsForAReleaseAndEverythingEndsAtStop) {
    start(0);
    renderer.gate.close();
    ASSERT_TRUE(push(1));
    ASSERT_TRUE(renderer.gate.waitForArrivals(1));
    ASSERT_TRUE(push(2));
    // Record 3 is the one released last: the third push waits for record 0.
    auto third = std::async(std::launch::async, [&] { return push(3); });
    EXPECT_EQ(third.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    renderer.gate.release();
    EXPECT_TRUE(third.get());
    settle(3);
    EXPECT_EQ(frameCounts(1, 3), (std::vector<uint32_t>{1, 1, 1}));

    // Held again: the ring fills, then stopping ends the push, the id wait and the thread.
    renderer.gate.close();
    const uint32_t arrived = renderer.gate.arrivalCount();
    ASSERT_TRUE(push(4));
    ASSERT_TRUE(renderer.gate.waitForArrivals(arrived + 1));
    ASSERT_TRUE(push(5));
    auto blocked = std::async(std::launch::async, [&] { return push(6); });
    auto waiter = std::async(std::launch::async, [&] { queue->waitForWorkloadId(100); });
    EXPECT_EQ(blocked.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    queue->stop();
    EXPECT_FALSE(blocked.get());
    waiter.get();
    EXPECT_FALSE(push(7));
    queue.reset();
}

TEST_F(WorkloadFixture, RepeatOfTheNewestRightAfterSetupProcessesRecordThree) {
    start(0);
    Prism::Workload& last = *queue->workloads[3];
    last.workloadId = 9;
    last.repeat = 1;
    queue->repeatNewestWorkload();
    settle(9);
    EXPECT_EQ(renderer.framesOf(9).size(), 1u);
    EXPECT_EQ(releasedCursor(), 3u);
    // Repeats never free a record for the game side.
    last.workloadId = 10;
    queue->repeatNewestWorkload();
    settle(10);
    EXPECT_EQ(renderer.framesOf(10).size(), 1u);
    EXPECT_EQ(releasedCursor(), 3u);
}

// Processing the newest workload again keeps the match states where they were: the current
// one is prepared again for that workload and the previous one still holds the workload
// before it; the next new workload makes the repeated one's state the previous.
TEST_F(WorkloadFixture, ARepeatedWorkloadKeepsThePreviousMatchState) {
    start(0);
    auto indices = [&](uint32_t state) { return queue->matchStates[state].workloadIndices; };
    using Indices = std::vector<uint32_t>;
    ASSERT_TRUE(push(1));
    settle(1);
    ASSERT_TRUE(push(2));
    settle(2);
    ASSERT_EQ(indices(queue->currentMatching), Indices{1});
    ASSERT_EQ(indices(queue->previousMatching), Indices{0});
    const uint32_t current = queue->currentMatching;

    Prism::Workload& newest = *queue->workloads[1];
    newest.workloadId = 3;
    newest.repeat = 1;
    queue->repeatNewestWorkload();
    settle(3);
    EXPECT_EQ(queue->currentMatching, current);
    EXPECT_EQ(indices(queue->currentMatching), Indices{1});
    EXPECT_EQ(indices(queue->previousMatching), Indices{0});

    ASSERT_TRUE(push(4));
    settle(4);
    EXPECT_EQ(indices(queue->currentMatching), Indices{2});
    EXPECT_EQ(indices(queue->previousMatching), Indices{1});
}

// Too little address space for a thread's stack: setup reports it and the queue stays stopped,
// so a push gives up at once. Run in a child process, as the limit is the whole process's.
TEST(WorkloadQueueStop, AThreadThatCannotStartLeavesTheQueueStopped) {
    auto run = [] {
        WorkloadQueue queue;
        const bool held = queues_test::refused_start_held([&] { queue.setup({}); }, "a workload queue thread cannot start",
                                                          [&] { return queue.isRunning(); },
                                                          [&] { return queue.pushWorkload(); });
        std::exit(held ? 0 : 1);
    };
    // A fresh process: one that ran threads before keeps their stacks for new ones.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST(WorkloadQueueStop, StoppingWithTheThreadWaitingForAPresentReturns) {
    Prism::PresentQueue presents;
    presents.setup({});
    SharedResources shared;
    auto queue = std::make_unique<WorkloadQueue>();
    WorkloadQueue::Resources resources;
    resources.presentQueue = &presents;
    resources.sharedResources = &shared;
    queue->setup(resources);
    Prism::Workload& workload = queue->currentWorkload();
    workload.workloadId = 1;
    workload.presentId = 5;  // never presented
    ASSERT_TRUE(queue->pushWorkload());
    // The thread holds its record while it waits.
    EXPECT_TRUE(eventually([&] {
        if (queue->processingMutex.try_lock()) {
            queue->processingMutex.unlock();
            return false;
        }
        return true;
    }));
    queue.reset();
    EXPECT_EQ(presents.lastPresentedId(), 0u);
}

TEST_F(WorkloadFixture, PresentableFramebuffersNewestFirstAndTheKeyPair) {
    const uint32_t other = 0x200000;
    shared.framebufferStore.acquire(other, 2, 320, 240);
    start(120);
    Prism::Workload& workload = queue->currentWorkload();
    workload.reset(1);
    workload.workloadId = 1;
    workload.gameRate = 60;
    addPair(workload, kPicture);
    addPair(workload, other);
    addPair(workload, kPicture);
    addPair(workload, 0x300000, false);  // drew nothing
    // One rectangle blending with the memory's alpha (1-cycle, FORCE_BL): never presentable.
    addPair(workload, 0x400000);
    {
        Prism::FramebufferPair& blended = workload.framebufferPairs[workload.pairCount - 1];
        blended.addProjection(0, 3);
        Prism::DrawCall draw;
        draw.otherModeL = 0x0C840000 | (1u << 14);
        blended.addDrawCall(draw);
    }
    ASSERT_TRUE(queue->pushWorkload());
    settle(1);
    EXPECT_EQ(shared.copyWorkloadAddressList(), (std::vector<uint32_t>{kPicture, other}));
    const auto frames = renderer.framesOf(1);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].keyPairIndex, 2);
}

TEST_F(WorkloadFixture, ConfigurationFlagsTargetsAndIdleWork) {
    const Prism::RenderTargetKey stale(0x300000, 320, 2, 1);
    shared.renderTargetStore.get(stale);
    start(0);
    ASSERT_TRUE(push(1));
    settle(1);
    // The first frame applied the configuration and dropped the render targets.
    EXPECT_TRUE(shared.saveIsRequested());
    EXPECT_TRUE(shared.renderTargetStore.targets.empty());
    EXPECT_FALSE(shared.rebuildRenderTargets);
    EXPECT_EQ(queue->idleDispatchCount.load(), 0u);

    // A resize drops the targets made since; idle work follows the configuration.
    shared.renderTargetStore.get(stale);
    shared.storeSwapChainSize(1280, 720);
    RenderUserConfig config = shared.userConfig;
    config.idleWorkActive = true;
    config.aspectRatio = RenderUserConfig::AspectRatio::Expand;
    shared.updateUserConfig(config, false);
    EXPECT_FALSE(shared.saveIsRequested());
    ASSERT_TRUE(push(2));
    settle(2);
    EXPECT_TRUE(shared.renderTargetStore.targets.empty());
    EXPECT_TRUE(shared.saveIsRequested());
    EXPECT_FALSE(shared.swapChainResized);
    EXPECT_TRUE(eventually([&] { return queue->idleDispatchCount.load() > 0; }));
    {
        std::lock_guard lock(shared.mutex);
        EXPECT_FLOAT_EQ(shared.resolutionScale[0], 4.0f);  // 3 x (16:9 over 4:3)
        EXPECT_FLOAT_EQ(shared.resolutionScale[1], 3.0f);  // ceil(720 / 240)
    }
}

}  // namespace

namespace {

// Each thread waits for the other queue: the workload for a present that never comes, the
// present for a workload that never comes. Either queue may go first.
TEST(QueuesTeardown, CrossWaitingThreadsEndInEitherOrder) {
    for (const bool workloadsFirst : {true, false}) {
        SCOPED_TRACE(workloadsFirst);
        SharedResources shared;
        RecordingPresentStep step;
        auto workloads = std::make_unique<WorkloadQueue>();
        auto presents = std::make_unique<Prism::PresentQueue>();
        WorkloadQueue::Resources resources;
        resources.presentQueue = presents.get();
        resources.sharedResources = &shared;
        Prism::PresentQueue::External external;
        external.workloadQueue = workloads.get();
        external.sharedResources = &shared;
        external.presentStep = &step;
        workloads->setup(resources);
        presents->setup(external);

        Prism::Workload& workload = workloads->currentWorkload();
        workload.workloadId = 1;
        workload.presentId = 5;
        ASSERT_TRUE(workloads->pushWorkload());
        presents->currentPresent().presentId = 1;
        presents->currentPresent().workloadId = 7;
        ASSERT_TRUE(presents->pushPresent());
        const auto holding = [](std::mutex& mutex) {
            return eventually([&] {
                if (mutex.try_lock()) {
                    mutex.unlock();
                    return false;
                }
                return true;
            });
        };
        ASSERT_TRUE(holding(workloads->processingMutex));
        ASSERT_TRUE(holding(presents->presentMutex));

        if (workloadsFirst) {
            workloads.reset();
            presents.reset();
        } else {
            presents.reset();
            workloads.reset();
            // A stopped present queue draws nothing more (gone first, the workload queue
            // only ends the present thread's wait, and the picture may still be drawn).
            EXPECT_TRUE(step.drawnIds().empty());
        }
    }
}

}  // namespace

namespace {

// A frame renderer with warm-up steps (always more to come) that wait at a gate, noting
// whether the window had shown a picture when each step began.
struct WarmingFrameRenderer : RecordingFrameRenderer {
    Gate warmGate;
    std::atomic<uint32_t> steps{0};
    std::atomic<uint32_t> ends{0};
    std::atomic<bool> stepBeforePicture{false};
    // Changed by the test while the workload thread steps.
    std::atomic<Prism::PresentQueue*> presents{nullptr};

    bool warmUp(WorkloadQueue& queue) override {
        Prism::PresentQueue* shown = presents.load();
        if (shown != nullptr && shown->lastPresentedId() == 0) {
            stepBeforePicture = true;
        }
        steps++;
        warmGate.pass([&] { return queue.isRunning(); });
        return true;
    }
    void endWarmUp(WorkloadQueue&) override { ends++; }
};

struct WarmUpFixture : testing::Test {
    SharedResources shared;
    WarmingFrameRenderer renderer;
    Prism::PresentQueue presents;
    std::unique_ptr<WorkloadQueue> queue = std::make_unique<WorkloadQueue>();
    std::function<void(const std::string&, bool)> refused;

    void start() {
        presents.setup({});
        renderer.presents = &presents;
        WorkloadQueue::Resources resources;
        resources.sharedResources = &shared;
        resources.frameRenderer = &renderer;
        resources.presentQueue = &presents;
        resources.threadRefused = refused;
        queue->setup(resources);
    }
    // The window's first picture handled by the present thread.
    void showFirstPicture() {
        presents.currentPresent().presentId = 1;
        ASSERT_TRUE(presents.pushPresent());
        presents.waitForPresentId(1);
    }
    bool push(uint64_t id) {
        Prism::Workload& workload = queue->currentWorkload();
        workload.reset(id);
        workload.workloadId = id;
        workload.presentId = 1;
        return queue->pushWorkload();
    }
    void TearDown() override {
        renderer.warmGate.release();
        queue.reset();
        presents.stop();
    }
};

// Steps start once the window has shown a picture, one after another while no record
// waits; a record taken during a step ends the warm-up after that step, and later records
// bring no more steps.
TEST_F(WarmUpFixture, StepsRunAfterTheFirstPictureUntilARecordComes) {
    renderer.warmGate.close();
    start();
    showFirstPicture();
    ASSERT_TRUE(renderer.warmGate.waitForArrivals(1));
    ASSERT_TRUE(push(1));
    renderer.warmGate.release();
    queue->waitForWorkloadId(1);
    ASSERT_TRUE(push(2));
    queue->waitForWorkloadId(2);
    queue->syncWithThread();
    EXPECT_EQ(renderer.steps.load(), 1u);
    EXPECT_EQ(renderer.ends.load(), 1u);
    EXPECT_FALSE(renderer.stepBeforePicture.load());

    // Without a record the steps go on.
    queue = std::make_unique<WorkloadQueue>();
    renderer.steps = 0;
    renderer.ends = 0;
    WorkloadQueue::Resources resources;
    resources.sharedResources = &shared;
    resources.frameRenderer = &renderer;
    resources.presentQueue = &presents;
    queue->setup(resources);
    EXPECT_TRUE(eventually([&] { return renderer.steps.load() >= 3; }));
}

// The game's first display list (stopWarmUp, which never waits: the step in progress is the
// last) and a sync of the thread (returning only once it is outside a step: none starts
// after it) each end the warm-up.
TEST_F(WarmUpFixture, StopAndSyncEndTheWarmUp) {
    for (const bool sync : {false, true}) {
        SCOPED_TRACE(sync);
        queue = std::make_unique<WorkloadQueue>();
        renderer.steps = 0;
        renderer.ends = 0;
        renderer.warmGate.close();
        if (!sync) {
            start();
            showFirstPicture();
        } else {
            WorkloadQueue::Resources resources;
            resources.sharedResources = &shared;
            resources.frameRenderer = &renderer;
            resources.presentQueue = &presents;
            queue->setup(resources);
        }
        ASSERT_TRUE(renderer.warmGate.waitForArrivals(sync ? 2 : 1));
        uint32_t stepsBefore = 1;
        if (sync) {
            auto synced = std::async(std::launch::async, [&] { queue->syncWithThread(); });
            // The step holds the thread: the sync waits for it.
            EXPECT_EQ(synced.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
            renderer.warmGate.release();
            synced.get();
            stepsBefore = renderer.steps.load();
        } else {
            queue->stopWarmUp();
            renderer.warmGate.release();
        }
        EXPECT_TRUE(eventually([&] { return renderer.ends.load() == 1; }));
        EXPECT_EQ(renderer.steps.load(), stepsBefore);
    }
}

// A present queue that stops lets go of the workload thread (which asked it for the first
// picture during the warm-up); without one the warm-up steps go on.
TEST_F(WarmUpFixture, AStoppedPresentQueueLeavesTheStepsGoingWithoutIt) {
    // A present queue of the test's own: it is stopped here, while the workload queue lives.
    Prism::PresentQueue windowPresents;
    Prism::PresentQueue::External external;
    external.sharedResources = &shared;
    external.workloadQueue = queue.get();
    windowPresents.setup(external);
    renderer.presents = &windowPresents;
    WorkloadQueue::Resources resources;
    resources.sharedResources = &shared;
    resources.frameRenderer = &renderer;
    resources.presentQueue = &windowPresents;
    queue->setup(resources);
    windowPresents.currentPresent().presentId = 1;
    ASSERT_TRUE(windowPresents.pushPresent());
    windowPresents.waitForPresentId(1);
    ASSERT_TRUE(eventually([&] { return renderer.steps.load() >= 2; }));
    windowPresents.stop();
    renderer.presents = nullptr;
    const uint32_t steps = renderer.steps.load();
    EXPECT_TRUE(eventually([&] { return renderer.steps.load() >= steps + 2; }));
    EXPECT_EQ(renderer.ends.load(), 0u);
}

// A thread (or memory) the system refuses the workload thread: in a warm-up step it ends
// the warm-up, said as done without, and the records that come are rendered as ever; while a
// record is rendered it is said as fatal and the queue stops, so that a producer and a
// waiter for the record go on. Either ended the program in std::terminate.
TEST_F(WarmUpFixture, AThreadTheSystemRefusesEndsTheWarmUpOrStopsTheQueue) {
    const std::system_error refusedThread(std::make_error_code(std::errc::resource_unavailable_try_again),
                                          "a buffer upload thread cannot start");
    const struct {
        bool inWarmUp;
        bool badAlloc;
    } rows[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.inWarmUp ? "warm-up" : "record") + (row.badAlloc ? ", memory" : ", thread"));
        const std::string expected = row.badAlloc ? std::bad_alloc().what() : refusedThread.what();
        std::mutex mutex;
        std::vector<std::pair<std::string, bool>> calls;
        refused = [&](const std::string& what, bool doneWithout) {
            std::lock_guard lock(mutex);
            calls.emplace_back(what, doneWithout);
        };
        const auto said = [&] {
            std::lock_guard lock(mutex);
            return calls;
        };
        struct Refusing : WarmingFrameRenderer {
            std::function<void()> fail;
            bool inWarmUp = false;
            bool warmUp(WorkloadQueue& queue) override {
                if (inWarmUp) fail();
                return WarmingFrameRenderer::warmUp(queue);
            }
        };
        queue = std::make_unique<WorkloadQueue>();
        renderer.steps = 0;
        renderer.ends = 0;
        renderer.warmGate.release();
        Refusing refusing;
        refusing.inWarmUp = row.inWarmUp;
        refusing.fail = [&] {
            if (row.badAlloc) throw std::bad_alloc();
            throw refusedThread;
        };
        if (!row.inWarmUp) refusing.onFrame = [&](const Prism::WorkloadFrame&) { refusing.fail(); };
        Prism::PresentQueue rowPresents;
        rowPresents.setup({});
        refusing.presents = &rowPresents;
        WorkloadQueue::Resources resources;
        resources.sharedResources = &shared;
        resources.frameRenderer = &refusing;
        resources.presentQueue = &rowPresents;
        resources.threadRefused = refused;
        queue->setup(resources);
        rowPresents.currentPresent().presentId = 1;
        ASSERT_TRUE(rowPresents.pushPresent());
        rowPresents.waitForPresentId(1);
        if (row.inWarmUp) {
            ASSERT_TRUE(eventually([&] { return !said().empty(); }));
            EXPECT_TRUE(eventually([&] { return refusing.ends.load() == 1; }));
            ASSERT_TRUE(push(1));
            queue->waitForWorkloadId(1);
            EXPECT_EQ(queue->lastProcessedId(), 1u);
            EXPECT_FALSE(refusing.framesOf(1).empty());
            EXPECT_TRUE(queue->isRunning());
            EXPECT_EQ(refusing.steps.load(), 0u);
            EXPECT_EQ(said(), (std::vector<std::pair<std::string, bool>>{{expected, true}}));
        } else {
            ASSERT_TRUE(eventually([&] { return refusing.steps.load() >= 1; }));
            ASSERT_TRUE(push(1));
            // The waiter for the record and the next producer are let go.
            queue->waitForWorkloadId(1);
            EXPECT_TRUE(eventually([&] { return !queue->isRunning(); }));
            EXPECT_EQ(queue->lastProcessedId(), 0u);
            EXPECT_FALSE(push(2));
            EXPECT_EQ(said(), (std::vector<std::pair<std::string, bool>>{{expected, false}}));
        }
        queue.reset();
        rowPresents.stop();
    }
}

}  // namespace
