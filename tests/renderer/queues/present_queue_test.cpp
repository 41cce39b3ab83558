// The present queue on its real thread with a recording present step: skipping records that
// have newer ones behind them, the full ring, repeats, ids, stopping with waiters and a
// blocked thread, and the swap-chain and refresh-rate upkeep.
#include "queue_fakes.h"

#include "testkit/address_space_limit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <string>
#include <system_error>

namespace {

using namespace queues_test;
using Prism::PresentQueue;
using Prism::SharedResources;

struct PresentFixture : testing::Test {
    SharedResources shared;
    RecordingPresentStep step;
    PresentQueue queue;

    void start(PresentQueue::External external = {}) {
        external.sharedResources = &shared;
        external.presentStep = &step;
        queue.setup(external);
    }
    // Fills the record at the write cursor and publishes it.
    bool push(uint64_t id, uint64_t workloadId = 0) {
        Prism::Present& present = queue.currentPresent();
        present.presentId = id;
        present.workloadId = workloadId;
        present.repeat = false;
        return queue.pushPresent();
    }
    // Waits until the record with `id` was handled and the thread left it.
    void settle(uint64_t id) {
        queue.waitForPresentId(id);
        queue.syncWithThread();
    }
    uint32_t releaseCursor() {
        std::lock_guard lock(queue.cursorMutex);
        return queue.releaseCursor;
    }
};

TEST_F(PresentFixture, TwoPushesWhileBusyRetireTheFirstAndDrawTheSecond) {
    shared.presentPacing[0].frameCount = 3;
    shared.presentPacing[0].workloadId = 7;
    step.gate.close();
    start();
    ASSERT_TRUE(push(1, 7));
    ASSERT_TRUE(step.gate.waitForArrivals(1));
    ASSERT_TRUE(push(2, 7));
    ASSERT_TRUE(push(3, 7));
    step.gate.release();
    settle(3);

    EXPECT_EQ(step.drawnIds(), (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(queue.lastPresentedId(), 3u);
    EXPECT_EQ(shared.currentPacing().shownCount, 3u);  // the retired record counts as shown
    EXPECT_EQ(releaseCursor(), 3u);
}

TEST_F(PresentFixture, EmptySwapChainRetiresWithoutDrawing) {
    FakeSwapChain swapChain;
    swapChain.empty = true;
    shared.presentPacing[0].frameCount = 2;
    shared.presentPacing[0].workloadId = 7;
    PresentQueue::External external;
    external.swapChain = &swapChain;
    start(external);
    ASSERT_TRUE(push(1, 7));
    settle(1);
    EXPECT_TRUE(step.drawnIds().empty());
    EXPECT_EQ(shared.currentPacing().shownCount, 2u);
}

TEST_F(PresentFixture, FullRingWaitsForAReleaseAndGivesUpWhenStopped) {
    EXPECT_EQ(queue.newestIndex(), 3u);
    step.gate.close();
    start();
    ASSERT_TRUE(push(1));
    ASSERT_TRUE(step.gate.waitForArrivals(1));
    ASSERT_TRUE(push(2));
    ASSERT_TRUE(push(3));
    EXPECT_EQ(queue.newestIndex(), 2u);

    // Three in flight: the fourth waits until the thread releases record 1.
    auto fourth = std::async(std::launch::async, [&] { return push(4); });
    EXPECT_EQ(fourth.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    step.gate.release();
    EXPECT_TRUE(fourth.get());
    settle(4);
    EXPECT_EQ(queue.newestIndex(), 3u);

    // Again with the thread held: stopping the queue ends the wait and drops the record.
    step.gate.close();
    const uint32_t arrived = step.gate.arrivalCount();
    ASSERT_TRUE(push(5));
    ASSERT_TRUE(step.gate.waitForArrivals(arrived + 1));
    ASSERT_TRUE(push(6));
    ASSERT_TRUE(push(7));
    auto eighth = std::async(std::launch::async, [&] { return push(8); });
    EXPECT_EQ(eighth.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    queue.stop();
    EXPECT_FALSE(eighth.get());
    EXPECT_FALSE(push(9));
}

TEST_F(PresentFixture, RepeatDrawsAgainWithoutMovingTheReleaseCursor) {
    start();
    ASSERT_TRUE(push(1));
    settle(1);
    ASSERT_EQ(releaseCursor(), 1u);

    for (uint64_t id = 2; id <= 3; id++) {
        Prism::Present& newest = queue.presents[queue.newestIndex()];
        newest.presentId = id;
        newest.repeat = true;
        queue.repeatNewestPresent();
        settle(id);
        EXPECT_EQ(releaseCursor(), 1u);
    }
    EXPECT_EQ(step.drawnIds(), (std::vector<uint64_t>{1, 2, 3}));
    // The ring still takes the next record after the repeats.
    ASSERT_TRUE(push(4));
    settle(4);
    EXPECT_EQ(releaseCursor(), 2u);
}

TEST(PresentQueue, WaitForPresentIdReturnsAtOnceWhenNotRunning) {
    PresentQueue queue;
    queue.waitForPresentId(1000);  // never set up
    EXPECT_EQ(queue.lastPresentedId(), 0u);
    queue.stop();
    queue.waitForPresentId(1000);
}

// Too little address space for a thread's stack: setup reports it and the queue stays stopped,
// so a push gives up at once instead of filling a ring nobody drains. Run in a child process,
// as the limit is the whole process's.
TEST(PresentQueue, AThreadThatCannotStartLeavesTheQueueStopped) {
    auto run = [] {
        PresentQueue queue;
        RecordingPresentStep step;
        PresentQueue::External external;
        external.presentStep = &step;
        const bool held = queues_test::refused_start_held([&] { queue.setup(external); }, "the present thread cannot start",
                                                          [&] { return queue.isRunning(); },
                                                          [&] { return queue.pushPresent(); });
        std::exit(held ? 0 : 1);
    };
    // A fresh process: one that ran threads before keeps their stacks for new ones.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

TEST(PresentQueue, StoppingWithTheThreadWaitingForAWorkloadReturns) {
    Prism::WorkloadQueue workloads;
    workloads.setup({});
    RecordingPresentStep step;
    auto queue = std::make_unique<PresentQueue>();
    PresentQueue::External external;
    external.workloadQueue = &workloads;
    external.presentStep = &step;
    queue->setup(external);

    // The workload this present shows never comes.
    queue->currentPresent().presentId = 1;
    queue->currentPresent().workloadId = 7;
    ASSERT_TRUE(queue->pushPresent());
    auto waiter = std::async(std::launch::async, [&] { queue->waitForPresentId(1); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    queue->stop();
    waiter.get();
    EXPECT_EQ(queue->lastPresentedId(), 0u);
    queue.reset();
    EXPECT_TRUE(step.drawnIds().empty());
}

// With and without display timing on the device.
struct PresentUpkeepFixture : PresentFixture, testing::WithParamInterface<bool> {};

TEST_P(PresentUpkeepFixture, SwapChainSizeAndRefreshRateUpkeep) {
    const bool displayTiming = GetParam();
    FakeDevice device;
    device.capabilities.displayTiming = displayTiming;
    FakeSwapChain swapChain;
    FakeWindow window;
    window.rate = 75;
    PresentQueue::External external;
    external.device = &device;
    external.swapChain = &swapChain;
    external.window = &window;
    start(external);
    uint64_t id = 0;
    const auto present = [&] {
        ASSERT_TRUE(push(++id));
        settle(id);
    };
    const auto displayRate = [&] {
        std::lock_guard lock(shared.mutex);
        return shared.displayRefreshRate;
    };

    // An unmoved window of unchanged size asks nothing; a swap-chain rate of 0 is no rate.
    present();
    EXPECT_EQ(window.detections.load(), 0u);
    EXPECT_EQ(device.semaphoresMade.load(), 3u);  // acquire + one per image
    // A moved window re-detects its display's rate, which is published as it is.
    window.moved = true;
    present();
    EXPECT_EQ(window.detections.load(), 1u);
    EXPECT_EQ(displayRate(), 75u);
    present();
    EXPECT_EQ(window.detections.load(), 1u);
    // The swap chain's own rate under display timing wins when lower; without display timing
    // it is not asked.
    swapChain.refreshRate = 50;
    present();
    EXPECT_EQ(displayRate(), displayTiming ? 50u : 75u);
    window.rate = 40;
    window.moved = true;
    present();
    EXPECT_EQ(displayRate(), 40u);

    // A resize publishes the new size once and adds semaphores for new images.
    swapChain.width = 800;
    swapChain.height = 600;
    swapChain.textureCount = 3;
    swapChain.resizeWanted = true;
    present();
    {
        std::lock_guard lock(shared.mutex);
        EXPECT_EQ(shared.swapChainWidth, 800u);
        EXPECT_EQ(shared.swapChainHeight, 600u);
        EXPECT_TRUE(shared.swapChainResized);
        shared.swapChainResized = false;
    }
    EXPECT_EQ(device.semaphoresMade.load(), 4u);
    EXPECT_EQ(window.detections.load(), 3u);

    // A failed resize publishes nothing and is tried again with the next record.
    swapChain.resizeSucceeds = false;
    swapChain.width = 1024;
    swapChain.resizeWanted = true;
    present();
    const uint32_t resizes = swapChain.resizes.load();
    swapChain.resizeSucceeds = true;
    present();
    EXPECT_EQ(swapChain.resizes.load(), resizes + 1);
    std::lock_guard lock(shared.mutex);
    EXPECT_EQ(shared.swapChainWidth, 1024u);
    EXPECT_TRUE(shared.swapChainResized);
}

INSTANTIATE_TEST_SUITE_P(DisplayTiming, PresentUpkeepFixture, testing::Bool());

// Without a window the swap chain's rate under display timing is published alone, a rate
// of 0 as no rate at all (0xFFFFFFFF); an unchanged rate publishes nothing.
TEST_F(PresentFixture, WithoutAWindowTheSwapChainRateIsPublishedAlone) {
    FakeDevice device;
    device.capabilities.displayTiming = true;
    FakeSwapChain swapChain;
    PresentQueue::External external;
    external.device = &device;
    external.swapChain = &swapChain;
    // Before any rate is known the thread takes none: a first rate of 0 publishes nothing.
    shared.displayRefreshRate = 123;
    start(external);
    uint64_t id = 0;
    const auto presentAt = [&](uint32_t swapChainRate) {
        swapChain.refreshRate = swapChainRate;
        EXPECT_TRUE(push(++id));
        settle(id);
        std::lock_guard lock(shared.mutex);
        return shared.displayRefreshRate;
    };
    EXPECT_EQ(presentAt(0), 123u);
    EXPECT_EQ(presentAt(60), 60u);
    EXPECT_EQ(presentAt(0), 0xFFFFFFFFu);
    {
        std::lock_guard lock(shared.mutex);
        shared.displayRefreshRate = 123;
    }
    EXPECT_EQ(presentAt(0), 123u);
    EXPECT_EQ(presentAt(0xFFFFFFFEu), 0xFFFFFFFEu);
}

// A swap chain that fails to resize 60 times in a row on a window that has a size makes no
// picture; a success or a minimised window (either side 0) in between starts the count again.
TEST_F(PresentFixture, ASwapChainThatKeepsFailingMakesNoPicture) {
    FakeDevice device;
    FakeSwapChain swapChain;
    swapChain.resizeSucceeds = false;
    FakeWindow window;
    PresentQueue::External external;
    external.device = &device;
    external.swapChain = &swapChain;
    external.window = &window;
    start(external);
    uint64_t id = 0;
    const auto present = [&](uint32_t times) {
        for (uint32_t i = 0; i < times; i++) {
            swapChain.resizeWanted = true;
            ASSERT_TRUE(push(++id));
            settle(id);
        }
    };
    present(59);
    EXPECT_FALSE(queue.noPictureCanBeMade());
    // A success ends the run of failures.
    swapChain.resizeSucceeds = true;
    present(1);
    swapChain.resizeSucceeds = false;
    present(59);
    EXPECT_FALSE(queue.noPictureCanBeMade());
    // So does a minimised window, whichever side is 0.
    for (const auto& [width, height] : {std::pair{0u, 480u}, {640u, 0u}}) {
        window.width = width;
        window.height = height;
        present(1);
        window.width = 640;
        window.height = 480;
        present(59);
        EXPECT_FALSE(queue.noPictureCanBeMade()) << width << " x " << height;
    }
    present(1);
    EXPECT_TRUE(queue.noPictureCanBeMade());
    // And stays so.
    swapChain.resizeSucceeds = true;
    present(1);
    EXPECT_TRUE(queue.noPictureCanBeMade());
}

}  // namespace

namespace {

struct CountingInspector : Prism::PresentInspector {
    std::atomic<int>* shutdowns;
    explicit CountingInspector(std::atomic<int>* counter) : shutdowns(counter) {}
    void setIniPath(const std::string&) override {}
    bool handleWindowMessage(uint32_t, uint64_t, int64_t) override { return false; }
    bool handleSDLEvent(const SDL_Event*) override { return false; }
    void draw(rhi::RenderCommandList*) override {}
    void shutdown() override { (*shutdowns)++; }
};

TEST(PresentQueue, InspectorIsShutDownWhenReplacedAndWithTheQueue) {
    std::atomic<int> shutdowns{0};
    auto queue = std::make_unique<PresentQueue>();
    queue->setInspector(std::make_unique<CountingInspector>(&shutdowns));
    queue->setInspector(std::make_unique<CountingInspector>(&shutdowns));
    EXPECT_EQ(shutdowns.load(), 1);
    queue.reset();
    EXPECT_EQ(shutdowns.load(), 2);
}

TEST_F(PresentFixture, ReleasedRecordsGiveBackTheirOperationsTexture) {
    start();
    const auto usedTexture = [&](uint64_t id) {
        auto texture = std::make_unique<Prism::ScratchTexture>();
        texture->id = id;
        texture->inUse = 1;
        queue.operationsTexturePool.entries[id] = std::move(texture);
    };
    const auto inUse = [&](uint64_t id) {
        std::lock_guard lock(queue.framebufferOperationsMutex);
        return queue.operationsTexturePool.entries.at(id)->inUse;
    };
    usedTexture(5);
    usedTexture(6);
    Prism::Present& present = queue.currentPresent();
    present.framebufferOperations = {Prism::makeWriteChangesOperation(0x100000, 5)};
    ASSERT_TRUE(push(1));
    settle(1);
    EXPECT_TRUE(queue.presents[0].framebufferOperations.empty());
    EXPECT_EQ(inUse(5), 0);

    // A repeat keeps its list: the texture is given back once, by the first release.
    Prism::Present& newest = queue.presents[queue.newestIndex()];
    newest.presentId = 2;
    newest.repeat = true;
    newest.framebufferOperations = {Prism::makeWriteChangesOperation(0x100000, 6)};
    queue.repeatNewestPresent();
    settle(2);
    EXPECT_EQ(newest.framebufferOperations.size(), 1u);
    EXPECT_EQ(inUse(6), 1);
}

}  // namespace
