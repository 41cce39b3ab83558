// The command worker's submission and wait, and the scope that records, submits and waits
// once, seen through a logging list and queue put in place of the worker's own.
#include "prism/gpu/command_worker.h"
#include "testkit/call_log_command_list.h"
#include "testkit/vulkan_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Notes each submission and wait in the list's call log, and what they were given.
struct LoggingQueue : rhi::RenderCommandQueue {
    std::vector<std::string>* calls = nullptr;
    std::vector<const rhi::RenderCommandList*> lists;
    uint32_t waitCount = 99;
    uint32_t signalCount = 99;
    const void* waits = this;
    const void* signals = this;
    rhi::RenderCommandFence* executedFence = nullptr;
    rhi::RenderCommandFence* waitedFence = nullptr;

    std::unique_ptr<rhi::RenderCommandList> createCommandList() override { return nullptr; }
    std::unique_ptr<rhi::RenderSwapChain> createSwapChain(const rhi::RenderSwapChainDesc&) override { return nullptr; }
    void executeCommandLists(const rhi::RenderCommandList* const* commandLists, uint32_t listCount,
                             rhi::RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             rhi::RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             rhi::RenderCommandFence* fence) override {
        calls->push_back("execute");
        lists.assign(commandLists, commandLists + listCount);
        waits = waitSemaphores;
        waitCount = waitSemaphoreCount;
        signals = signalSemaphores;
        signalCount = signalSemaphoreCount;
        executedFence = fence;
    }
    void waitForCommandFence(rhi::RenderCommandFence* fence) override {
        calls->push_back("wait");
        waitedFence = fence;
    }
};

class CommandWorkerTest : public rhi_test::VulkanDeviceTest {};

TEST_F(CommandWorkerTest, TheScopeRecordsSubmitsItsOneListOnItsFenceAndWaits) {
    Prism::CommandWorker worker(device.get(), "Scoped", rhi::RenderCommandListType::DIRECT);
    EXPECT_EQ(worker.name, "Scoped");
    ASSERT_NE(worker.commandQueue, nullptr);
    ASSERT_NE(worker.commandList, nullptr);
    ASSERT_NE(worker.commandFence, nullptr);
    auto list = std::make_unique<prism_test::CallLogCommandList>();
    prism_test::CallLogCommandList* log = list.get();
    auto queue = std::make_unique<LoggingQueue>();
    LoggingQueue* noted = queue.get();
    noted->calls = &log->calls;
    std::unique_ptr<rhi::RenderCommandQueue> realQueue = std::move(worker.commandQueue);
    std::unique_ptr<rhi::RenderCommandList> realList = std::move(worker.commandList);
    worker.commandQueue = std::move(queue);
    worker.commandList = std::move(list);

    { Prism::CommandWorkerScope scope(&worker); }
    EXPECT_EQ(log->calls, (std::vector<std::string>{"begin", "end", "execute", "wait"}));
    EXPECT_EQ(noted->lists, (std::vector<const rhi::RenderCommandList*>{log}));
    EXPECT_EQ(noted->waitCount, 0u);
    EXPECT_EQ(noted->waits, nullptr);
    EXPECT_EQ(noted->signalCount, 0u);
    EXPECT_EQ(noted->signals, nullptr);
    EXPECT_EQ(noted->executedFence, worker.commandFence.get());
    EXPECT_EQ(noted->waitedFence, worker.commandFence.get());

    // The worker's own steps alone.
    log->calls.clear();
    noted->executedFence = nullptr;
    worker.execute();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"execute"}));
    EXPECT_EQ(noted->executedFence, worker.commandFence.get());
    worker.wait();
    EXPECT_EQ(log->calls, (std::vector<std::string>{"execute", "wait"}));

    // The real queue and list go back before the worker ends (the list was made by the queue).
    worker.commandList = std::move(realList);
    worker.commandQueue = std::move(realQueue);
}

// The three objects a worker owns, each noting its own end in one shared log.
struct EndNotedFence : rhi::RenderCommandFence {
    std::vector<std::string>* ends = nullptr;
    ~EndNotedFence() override { ends->push_back("fence"); }
};
struct EndNotedList : prism_test::CallLogCommandList {
    std::vector<std::string>* ends = nullptr;
    ~EndNotedList() override { ends->push_back("list"); }
};
struct EndNotedQueue : LoggingQueue {
    std::vector<std::string>* ends = nullptr;
    ~EndNotedQueue() override { ends->push_back("queue"); }
};

TEST_F(CommandWorkerTest, DestructionReleasesTheFenceThenTheListThenTheQueue) {
    std::vector<std::string> ends;
    {
        auto worker =
            std::make_unique<Prism::CommandWorker>(device.get(), "Ending", rhi::RenderCommandListType::DIRECT);
        // The device's own objects end here, the list before the queue that made it.
        worker->commandList.reset();
        worker->commandQueue.reset();
        worker->commandFence.reset();
        auto fence = std::make_unique<EndNotedFence>();
        fence->ends = &ends;
        auto list = std::make_unique<EndNotedList>();
        list->ends = &ends;
        auto queue = std::make_unique<EndNotedQueue>();
        queue->ends = &ends;
        worker->commandFence = std::move(fence);
        worker->commandList = std::move(list);
        worker->commandQueue = std::move(queue);
        ASSERT_TRUE(ends.empty());
        worker.reset();
    }
    EXPECT_EQ(ends, (std::vector<std::string>{"fence", "list", "queue"}));
}

}  // namespace

namespace {

VkResult VKAPI_CALL refuseCommandPool(VkDevice, const VkCommandPoolCreateInfo*, const VkAllocationCallbacks*,
                                      VkCommandPool* pool) {
    *pool = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
}
VkResult VKAPI_CALL refuseFence(VkDevice, const VkFenceCreateInfo*, const VkAllocationCallbacks*, VkFence* fence) {
    *fence = VK_NULL_HANDLE;
    return VK_ERROR_OUT_OF_DEVICE_MEMORY;
}

// A worker whose command list or fence the device refuses is not made: its construction (part
// of the renderer's start) fails naming what and whose, after the driver's own line.
TEST_F(CommandWorkerTest, ARefusedListOrFenceEndsTheConstructionWithItsName) {
    struct Case {
        bool refuseList;
        const char* said;
        const char* driverSaid;
    };
    const Case cases[] = {
        {true, "the graphics device refused the command list of \"Texture Copy\"",
         "vkCreateCommandPool failed with error code 0xFFFFFFFF.\n"},
        {false, "the graphics device refused the fence of \"Texture Copy\"",
         "vkCreateFence failed with error code 0xFFFFFFFE.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const rhi::VulkanDeviceFunctions saved = device->fn;
        if (c.refuseList) {
            device->fn.vkCreateCommandPool = &refuseCommandPool;
        } else {
            device->fn.vkCreateFence = &refuseFence;
        }
        std::string what;
        testing::internal::CaptureStderr();
        try {
            Prism::CommandWorker worker(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        const std::string driverSaid = testing::internal::GetCapturedStderr();
        device->fn = saved;
        EXPECT_EQ(what, c.said);
        EXPECT_EQ(driverSaid, c.driverSaid);
    }
    // Answered, the same worker is made.
    Prism::CommandWorker worker(device.get(), "Texture Copy", rhi::RenderCommandListType::COPY);
    EXPECT_NE(worker.commandList, nullptr);
    EXPECT_NE(worker.commandFence, nullptr);
}

}  // namespace
