/*
 * Shows finished workloads in the window from a thread of its own. The producer queues ring
 * records with pushPresent; the thread takes them at readCursor, waits for the workload a record
 * names, hands the record to the present step and frees the slot by advancing releaseCursor.
 * Presented ids are published under their own mutex so that the workload queue can wait for them.
 * Each queue counts its waits inside the other, which lets either one detach and go away first.
 * setup starts the thread; stop, which the destructor runs too, ends the waits before it joins.
 */
#include "prism/queues/present_queue.h"

#include "prism/gpu/thread_utils.h"
#include "prism/queues/workload_queue.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

namespace Prism {

PresentQueue::~PresentQueue() {
    stop();
    presentProfiler.history.clear();
    setInspector(nullptr);
    presentSemaphores.clear();
    acquireSemaphore.reset();
    swapChainFramebuffers.clear();
    for (Present& present : presents) {
        present.rdramBytes.clear();
        present.framebufferOperations.clear();
    }
}

// Can run more than once, since the thread pointer is reset after the join. It must not be called
// from the present thread, which cannot join itself.
void PresentQueue::stop() {
    running.store(false);
    {
        // The empty critical section closes a gap: a waiter that has just read running as true and
        // is about to sleep still holds cursorMutex, so the notification below comes after its
        // sleep has begun. Without it the wake could be lost and the join would hang.
        std::lock_guard lock(cursorMutex);
    }
    cursorCondition.notify_all();
    // The workload thread may wait for one of this queue's ids: released here, it stops
    // asking once detached, before this queue can go away.
    wakePresentedIdWaiters();
    {
        // A workload queue that stopped first has already set this pointer to null through
        // detachWorkloadQueue, and then there is nothing left to detach from.
        std::lock_guard lock(workloadQueueMutex);
        if (external.workloadQueue != nullptr) {
            external.workloadQueue->detachPresentQueue();
            // The thread may sit in a wait for a workload that will never come.
            external.workloadQueue->wakeProcessedIdWaiters();
        }
    }
    if (external.sharedResources != nullptr) {
        external.sharedResources->wakePacingWaiters();
    }
    if (thread != nullptr) {
        thread->join();
        thread.reset();
    }
    wakePresentedIdWaiters();
}

void PresentQueue::setup(const External& newExternal) {
    external = newExternal;
    // Made here, at the start: a semaphore the device refuses ends the start with its line.
    if (external.device != nullptr) {
        acquireSemaphore = external.device->createCommandSemaphore();
        while (external.swapChain != nullptr && presentSemaphores.size() < external.swapChain->getTextureCount()) {
            presentSemaphores.push_back(external.device->createCommandSemaphore());
        }
    }
    // Set before the thread starts, because presentThreadLoop leaves as soon as it reads false.
    running.store(true);
    try {
        thread = std::make_unique<std::thread>(&PresentQueue::presentThreadLoop, this);
    } catch (const std::system_error&) {
        thread.reset();
        running.store(false);
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "the present thread cannot start");
    }
}

// Queues the record at writeCursor and moves the producer to the next slot. The mask wraps the
// index and needs kRingSize to be a power of two: with 8 slots, 7 + 1 = 8 and 8 & 7 = 0. It blocks
// while that next slot is not yet released, so the thread never reads a record that is being
// filled again. False means the queue stopped and the cursor did not move.
bool PresentQueue::pushPresent() {
    std::unique_lock lock(cursorMutex);
    const uint32_t next = (writeCursor + 1) & (kRingSize - 1);
    cursorCondition.wait(lock, [&] { return next != releaseCursor || !running.load(); });
    if (!running.load()) {
        return false;
    }
    writeCursor = next;
    lock.unlock();
    cursorCondition.notify_all();
    return true;
}

// Moves readCursor back so that the thread handles the newest record again. The slot was released
// the first time round, so the record's repeat flag has to be set, or the loop would advance
// releaseCursor twice for it.
void PresentQueue::repeatNewestPresent() {
    {
        std::lock_guard lock(cursorMutex);
        readCursor = newestIndex();
    }
    cursorCondition.notify_all();
}

// The loop holds presentMutex while it handles a record, so taking the lock once waits for that
// record to end.
void PresentQueue::syncWithThread() {
    std::lock_guard lock(presentMutex);
}

// The predicate is only tested again on a notification, so whoever clears callerRunning must also
// call wakePresentedIdWaiters. An id of 0 returns at once.
void PresentQueue::waitForPresentId(uint64_t id, const std::atomic<bool>* callerRunning) {
    std::unique_lock lock(presentedIdMutex);
    presentedIdCondition.wait(lock, [&] {
        return presentedId >= id || !running.load() || (callerRunning != nullptr && !callerRunning->load());
    });
}

void PresentQueue::wakePresentedIdWaiters() {
    {
        std::lock_guard lock(presentedIdMutex);
    }
    presentedIdCondition.notify_all();
}

void PresentQueue::publishPresentedId(uint64_t id) {
    {
        std::lock_guard lock(presentedIdMutex);
        presentedId = id;
    }
    presentedIdCondition.notify_all();
}

uint64_t PresentQueue::lastPresentedId() {
    std::lock_guard lock(presentedIdMutex);
    return presentedId;
}

// The pointer is cleared first, so no new wait can start, and then the waits already counted
// drain. The caller must have woken its own waiters before, or this would block on them.
void PresentQueue::detachWorkloadQueue() {
    std::unique_lock lock(workloadQueueMutex);
    external.workloadQueue = nullptr;
    workloadQueueIdle.wait(lock, [&] { return workloadQueueCalls == 0; });
}

void PresentQueue::waitForWorkload(uint64_t workloadId) {
    WorkloadQueue* workloads = nullptr;
    {
        std::lock_guard lock(workloadQueueMutex);
        workloads = external.workloadQueue;
        if (workloads == nullptr) {
            return;
        }
        // Counting the call keeps the workload queue alive through the wait below, which runs
        // without the mutex so that a detach can get in and clear the pointer.
        workloadQueueCalls++;
    }
    workloads->waitForWorkloadId(workloadId, &running);
    {
        std::lock_guard lock(workloadQueueMutex);
        workloadQueueCalls--;
    }
    workloadQueueIdle.notify_all();
}

void PresentQueue::setInspector(std::unique_ptr<PresentInspector> newInspector) {
    std::lock_guard lock(inspectorMutex);
    if (inspector != nullptr) {
        inspector->shutdown();
    }
    inspector = std::move(newInspector);
}

// Runs on the present thread under presentMutex. The two references carry the loop's state from
// one present to the next.
void PresentQueue::swapChainUpkeep(bool& swapChainValid, uint32_t& lastSwapChainRate, bool displayTiming) {
    rhi::RenderSwapChain* swapChain = external.swapChain;
    SharedResources* shared = external.sharedResources;
    PresentWindow* window = external.window;
    if (swapChain == nullptr) {
        return;
    }

    bool detectRate = false;
    if (swapChain->needsResize() || !swapChainValid) {
        if (external.presentGraphics != nullptr) {
            CommandWorkerScope flush(external.presentGraphics);
        }
        swapChainValid = swapChain->resize();
        swapChainFramebuffers.clear();
        // Counted before the semaphores are made, so a refused semaphore is not taken for a failed
        // resize.
        countFailedResize(swapChainValid);
        if (swapChainValid) {
            const uint32_t width = swapChain->getWidth();
            const uint32_t height = swapChain->getHeight();
            if (shared != nullptr) {
                shared->storeSwapChainSize(width, height);
            }
            try {
                while (external.device != nullptr && presentSemaphores.size() < swapChain->getTextureCount()) {
                    presentSemaphores.push_back(external.device->createCommandSemaphore());
                }
            } catch (const rhi::RenderRefused& e) {
                // Without a semaphore for each image nothing is presented: the swap chain is
                // made again at the next present.
                std::fprintf(stderr, "A frame was not presented: %s.\n", e.what());
                swapChainValid = false;
            }
        }
        detectRate = true;
    } else if (window != nullptr && window->detectWindowMoved()) {
        detectRate = true;
    }

    if (detectRate && window != nullptr) {
        window->detectRefreshRate();
        // lastSwapChainRate starts at the largest value, so the window's rate counts alone until
        // the swap chain reports one. With a window at 144 and a swap chain at 60 the result is
        // 60.
        const uint32_t rate = std::min(window->getRefreshRate(), lastSwapChainRate);
        if (shared != nullptr) {
            std::lock_guard lock(shared->mutex);
            shared->displayRefreshRate = rate;
        }
    }

    if (displayTiming) {
        uint32_t rate = swapChain->getRefreshRate();
        if (rate == 0) {
            // A swap chain rate of 0 means unknown; as the largest value it drops out of the
            // minimum below.
            rate = 0xFFFFFFFFu;
        }
        if (rate != lastSwapChainRate) {
            const uint32_t windowRate = window != nullptr ? window->getRefreshRate() : 0xFFFFFFFFu;
            if (shared != nullptr) {
                std::lock_guard lock(shared->mutex);
                shared->displayRefreshRate = std::min(rate, windowRate);
            }
            lastSwapChainRate = rate;
        }
    }
}

// Counts failures in a row: one success, or a window without an area, starts again at 0. Once the
// limit is reached pictureImpossible is set, and a later success here does not clear it.
void PresentQueue::countFailedResize(bool resized) {
    if (resized) {
        failedResizes = 0;
        return;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    if (external.window != nullptr) {
        external.window->clientSize(width, height);
    }
    // A minimised window has nothing to show and is no failure.
    if (width == 0 || height == 0) {
        failedResizes = 0;
        return;
    }
    if (++failedResizes >= kFailedResizeLimit) {
        pictureImpossible.store(true);
    }
}

void PresentQueue::presentThreadLoop() {
    setThreadName("Prism Present");
    rhi::RenderDevice* device = external.device;
    rhi::RenderSwapChain* swapChain = external.swapChain;

    bool displayTiming = false;
    if (device != nullptr) {
        presentWaitSupported = device->getCapabilities().presentWait;
        displayTiming = device->getCapabilities().displayTiming;
    }
    bool swapChainValid = swapChain == nullptr || !swapChain->needsResize();
    uint32_t lastSwapChainRate = 0xFFFFFFFFu;

    while (running.load()) {
        int32_t index = -1;
        bool morePending = false;
        {
            std::unique_lock lock(cursorMutex);
            cursorCondition.wait(lock, [&] { return readCursor != writeCursor || !running.load(); });
            if (!running.load()) {
                break;
            }
            index = int32_t(readCursor);
            readCursor = (readCursor + 1) & (kRingSize - 1);
            // Compared after the advance, so it tells whether a newer record already waits. This
            // one is then not drawn, but it still waits for its workload and publishes its id,
            // which keeps the waiters going.
            morePending = writeCursor != readCursor;
        }

        std::unique_lock presentLock(presentMutex);
        swapChainUpkeep(swapChainValid, lastSwapChainRate, displayTiming);
        const bool skip = morePending || (swapChain != nullptr && swapChain->isEmpty());

        Present& present = presents[uint32_t(index)];
        waitForWorkload(present.workloadId);
        if (!running.load()) {
            break;
        }

        if (skip || external.presentStep == nullptr) {
            SharedResources* shared = external.sharedResources;
            if (skip && shared != nullptr) {
                shared->retirePacing(present.workloadId);
            }
            publishPresentedId(present.presentId);
        } else {
            try {
                // On success, publishing the id is left to the step; only the skipped and refused
                // paths do it in this loop.
                external.presentStep->processPresent(*this, present, swapChainValid);
            } catch (const rhi::RenderRefused& e) {
                // Refused before an image was taken (the picture's targets or its copies):
                // this present shows nothing new, and no waiter waits for it.
                if (external.presentGraphics != nullptr) {
                    external.presentGraphics->finishOpenRecording();
                }
                std::fprintf(stderr, "A frame was not presented: %s.\n", e.what());
                publishPresentedId(present.presentId);
            }
        }

        if (!present.repeat) {
            // Emptied before releaseCursor advances, because the producer may fill the slot again
            // from that moment.
            if (!present.framebufferOperations.empty()) {
                std::lock_guard lock(framebufferOperationsMutex);
                operationsTexturePool.release(present.framebufferOperations.front().tileId);
                present.framebufferOperations.clear();
            }
            {
                std::lock_guard lock(cursorMutex);
                releaseCursor = (releaseCursor + 1) & (kRingSize - 1);
            }
            cursorCondition.notify_all();
        }
    }

    consumePendingAcquisition();
}

// Runs on the present thread after its loop. It acquires an image and submits a small barrier list
// that waits on acquireSemaphore, which uses up the signal of the acquisition. The wait at the end
// lets the destructor reset the semaphore with no submission still using it.
void PresentQueue::consumePendingAcquisition() {
    rhi::RenderSwapChain* swapChain = external.swapChain;
    CommandWorker* worker = external.presentGraphics;
    if (swapChain == nullptr || worker == nullptr || acquireSemaphore == nullptr || swapChain->isEmpty()) {
        return;
    }
    uint32_t imageIndex = 0;
    if (!swapChain->acquireTexture(acquireSemaphore.get(), &imageIndex)) {
        return;
    }
    rhi::RenderCommandList* list = worker->commandList.get();
    list->begin();
    const rhi::RenderTextureBarrier barrier{swapChain->getTexture(imageIndex), rhi::RenderTextureLayout::COLOR_WRITE};
    list->barriers(0, nullptr, 0, &barrier, 1);
    list->end();
    const rhi::RenderCommandList* lists[] = {list};
    rhi::RenderCommandSemaphore* waits[] = {acquireSemaphore.get()};
    worker->commandQueue->executeCommandLists(lists, 1, waits, 1, nullptr, 0, worker->commandFence.get());
    worker->wait();
}

}  // namespace Prism
