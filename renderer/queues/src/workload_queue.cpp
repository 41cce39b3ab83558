/*
 * Draws the game's workloads on a thread of its own and makes extra frames between them when the
 * display is faster than the game. The producer queues ring records with pushWorkload;
 * processRecords takes each one, waits for the present it names, and processWorkload matches it
 * against the previous workload, takes a pacing record and renders its frames. The processed id is
 * published after the first frame, so the present thread can start while later frames are still
 * being made, and the pacing record tells it how many are ready. A second thread submits small
 * idle dispatches when they are switched on. setup starts both threads and stop joins them.
 */
#include "prism/queues/workload_queue.h"

#include "prism/fbrender/framebuffer_renderer.h"
#include "prism/gpu/rsp_stages.h"
#include "prism/gpu/thread_utils.h"
#include "prism/queues/present_queue.h"
#include "prism/shaders/shader_library.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <system_error>

namespace Prism {

namespace {

// Keeps the error code that refusedByTheSystem looks for and replaces only the message. A
// std::bad_alloc passes through unchanged.
std::unique_ptr<std::thread> startThread(void (WorkloadQueue::*body)(), WorkloadQueue* queue) {
    try {
        return std::make_unique<std::thread>(body, queue);
    } catch (const std::system_error&) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "a workload queue thread cannot start");
    }
}

// A thread the system refused, or memory: what a thread start on the queue's thread fails
// with (std::thread allocates its state before it asks for the thread).
bool refusedByTheSystem(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return true;
    const auto* system = dynamic_cast<const std::system_error*>(&e);
    return system != nullptr && (system->code() == std::errc::resource_unavailable_try_again ||
                                 system->code() == std::errc::not_enough_memory);
}

// The flag is a plain bool that another thread may write, so it is read through an atomic
// reference. Relaxed order is enough because only the flag itself is used; it says nothing about
// the framebuffer's other fields.
bool framebufferPresented(Framebuffer& framebuffer) {
    return std::atomic_ref<bool>(framebuffer.presented).load(std::memory_order_relaxed);
}

}  // namespace

WorkloadQueue::WorkloadQueue() {
    // The queue owns the records; ring holds plain pointers to the same objects, which stay in
    // place for the queue's whole life.
    for (uint32_t i = 0; i < kRingSize; i++) {
        workloads[i] = std::make_unique<Workload>();
        ring.workloads[i] = workloads[i].get();
    }
}

WorkloadQueue::~WorkloadQueue() {
    // Joins both threads before anything they use is released.
    stop();
    for (WorkloadMatchState& state : matchStates) {
        state = WorkloadMatchState();
    }
    for (ProfilingTimer* timer : {&rendererCPUTimer, &rendererGPUTimer, &matchingTimer, &workloadTimer}) {
        timer->history.clear();
    }
    scratchTexturePool.entries.clear();
    queryPool.reset();
    sharedDepthTarget.reset();
    workloadComputeStage.reset();
    rspProcessStage.reset();
    uploadFamilies.viewProj.uploader.reset();
    uploadFamilies.world.uploader.reset();
    uploadFamilies.lookAts.uploader.reset();
    uploadFamilies.tiles.uploader.reset();
    framebufferObjectCache.reset();
    framebufferRenderer.reset();
    for (uint32_t i = kRingSize; i-- > 0;) {
        // The plain pointer is cleared before its record goes, so ring at no time points to a
        // destroyed workload.
        ring.workloads[i] = nullptr;
        workloads[i].reset();
    }
}

// Must be called from neither of the two threads it joins. A second call finds the thread pointers
// empty and joins nothing.
void WorkloadQueue::stop() {
    running.store(false);
    {
        std::lock_guard lock(ringMutex);
    }
    ringCondition.notify_all();
    {
        std::lock_guard lock(idleMutex);
    }
    idleCondition.notify_all();
    // The present thread may wait for one of this queue's ids: released here, it stops
    // asking once detached, before this queue can go away.
    wakeProcessedIdWaiters();
    {
        // The present queue clears its pointer to this one and waits until no call through it is
        // left. The waiters woken just above are what lets that count reach 0.
        std::lock_guard lock(presentQueueMutex);
        if (resources.presentQueue != nullptr) {
            resources.presentQueue->detachWorkloadQueue();
            // The thread may sit in a wait for a present that will never come.
            resources.presentQueue->wakePresentedIdWaiters();
        }
    }
    if (resources.sharedResources != nullptr) {
        {
            // Taken and let go so that a thread between its test of running and its sleep in
            // waitForPacing does not miss the notification.
            std::lock_guard lock(resources.sharedResources->presentPacingMutex);
        }
        resources.sharedResources->presentPacingCondition.notify_all();
    }
    if (workloadThread != nullptr) {
        workloadThread->join();
        workloadThread.reset();
    }
    if (idleThread != nullptr) {
        idleThread->join();
        idleThread.reset();
    }
    wakeProcessedIdWaiters();
}

// Everything the threads use is made before they start. Without a device or a worker the GPU
// objects stay empty, and the code that uses them tests for null.
void WorkloadQueue::setup(const Resources& newResources) {
    resources = newResources;
    rhi::RenderDevice* device = resources.device;
    if (device != nullptr && resources.worker != nullptr) {
        rspProcessStage = std::make_unique<RspProcessStage>(device);
        workloadComputeStage = std::make_unique<WorkloadComputeStage>(device);
        if (resources.shaderLibrary != nullptr) {
            framebufferRenderer = std::make_unique<FramebufferRenderer>(resources.worker, resources.shaderLibrary);
        }
        framebufferObjectCache = std::make_unique<FramebufferObjectCache>(device);
        queryPool = device->createQueryPool(2);
        uploadFamilies.create(device);
    }
    running.store(true);
    {
        std::lock_guard lock(processingMutex);
        // The warm-up is open only with a frame renderer, which is why warmUpStep can call it
        // without a null test. syncWithThread or the first record closes it.
        warmUpOpen = resources.frameRenderer != nullptr;
    }
    try {
        workloadThread = startThread(&WorkloadQueue::workloadThreadLoop, this);
        idleThread = startThread(&WorkloadQueue::idleThreadLoop, this);
    } catch (...) {
        // The workload thread may already be running when the idle thread is refused. Its pointer
        // is kept, so stop() still wakes and joins it.
        running.store(false);
        throw;
    }
}

// Blocks while the slot after writeCursor is not released yet, so the producer never fills a
// record the thread still reads. False means the queue stopped and the workload was not queued.
bool WorkloadQueue::pushWorkload() {
    std::unique_lock lock(ringMutex);
    const uint32_t next = (writeCursor + 1) & (kRingSize - 1);
    ringCondition.wait(lock, [&] { return next != releasedCursor || !running.load(); });
    if (!running.load()) {
        return false;
    }
    writeCursor = next;
    lock.unlock();
    ringCondition.notify_all();
    return true;
}

// The thread reads the newest record once more. Its slot was already released, so the record's
// repeat field must not be 0, or releasedCursor would advance twice for it.
void WorkloadQueue::repeatNewestWorkload() {
    {
        std::lock_guard lock(ringMutex);
        readCursor = newestIndex();
    }
    ringCondition.notify_all();
}

// Waits for the record or warm-up step that holds processingMutex, and then shuts the warm-up: a
// later warmUpStep finds it closed and does no work.
void WorkloadQueue::syncWithThread() {
    std::lock_guard lock(processingMutex);
    warmUpOpen = false;
}

// Called by the present thread with its own running flag. The flag is only read again on a
// notification, so clearing it has to be followed by wakeProcessedIdWaiters.
void WorkloadQueue::waitForWorkloadId(uint64_t id, const std::atomic<bool>* callerRunning) {
    std::unique_lock lock(idMutex);
    idCondition.wait(lock, [&] {
        return processedWorkloadId >= id || !running.load() || (callerRunning != nullptr && !callerRunning->load());
    });
}

void WorkloadQueue::wakeProcessedIdWaiters() {
    {
        std::lock_guard lock(idMutex);
    }
    idCondition.notify_all();
}

uint64_t WorkloadQueue::lastProcessedId() {
    std::lock_guard lock(idMutex);
    return processedWorkloadId;
}

// Clears the pointer first, so that no new call starts, then waits for the counted ones to return.
// After this no call of this queue into the present queue is left, and the present queue may be
// destroyed.
void WorkloadQueue::detachPresentQueue() {
    std::unique_lock lock(presentQueueMutex);
    resources.presentQueue = nullptr;
    presentQueueIdle.wait(lock, [&] { return presentQueueCalls == 0; });
}

void WorkloadQueue::waitForPresent(uint64_t presentId) {
    PresentQueue* presents = nullptr;
    {
        std::lock_guard lock(presentQueueMutex);
        presents = resources.presentQueue;
        if (presents == nullptr) {
            return;
        }
        // The count stands in for the mutex during the wait: detachPresentQueue can clear the
        // pointer meanwhile, but it does not return before this call is over.
        presentQueueCalls++;
    }
    presents->waitForPresentId(presentId, &running);
    {
        std::lock_guard lock(presentQueueMutex);
        presentQueueCalls--;
    }
    presentQueueIdle.notify_all();
}

// Takes no lock itself, so the caller has to keep the workload thread from drawing meanwhile.
void WorkloadQueue::releaseTargets() {
    if (framebufferObjectCache != nullptr) {
        framebufferObjectCache->clear();
    }
    sharedDepthTarget.reset();
    if (framebufferRenderer != nullptr) {
        framebufferRenderer->releaseDummyTargets();
    }
}

// With clockMicroseconds set, both ends of a measurement come from it, and otherwise both come
// from the stopwatch's own timer. The two must not be mixed, so the clock is not to be set or
// removed while a stopwatch is in use.
WorkloadQueue::Stopwatch WorkloadQueue::startStopwatch() const {
    Stopwatch stopwatch;
    if (resources.clockMicroseconds) {
        stopwatch.clockStart = resources.clockMicroseconds();
    }
    return stopwatch;
}

int64_t WorkloadQueue::elapsedMicros(const Stopwatch& stopwatch) const {
    if (resources.clockMicroseconds) {
        return resources.clockMicroseconds() - stopwatch.clockStart;
    }
    return stopwatch.timer.elapsedMicroseconds();
}

// The predicate runs with presentPacingMutex held: it may read the pacing records and
// presentPacingIndex, but must not lock that mutex again. The result is false only when no sleep
// was needed. True can also mean that the queue is stopping, so it does not prove that the
// predicate holds.
template <typename Predicate>
bool WorkloadQueue::waitForPacing(Predicate ready) {
    SharedResources* shared = resources.sharedResources;
    std::unique_lock lock(shared->presentPacingMutex);
    if (ready(shared->presentPacing)) {
        return false;
    }
    pacingWaitCount.fetch_add(1);
    shared->presentPacingCondition.wait(lock, [&] { return !running.load() || ready(shared->presentPacing); });
    return true;
}

bool WorkloadQueue::firstPictureShown() {
    PresentQueue* presents = nullptr;
    {
        std::lock_guard lock(presentQueueMutex);
        presents = resources.presentQueue;
        if (presents == nullptr) {
            // With no present queue there is no first picture to wait for, so the warm-up may go
            // ahead.
            return true;
        }
        presentQueueCalls++;
    }
    // Ids count from above 0 here: 0 is read as nothing presented yet.
    const bool shown = presents->lastPresentedId() != 0;
    {
        std::lock_guard lock(presentQueueMutex);
        presentQueueCalls--;
    }
    presentQueueIdle.notify_all();
    return shown;
}

// Does one step and returns true while more are wanted. It holds processingMutex, so a step never
// overlaps a record or syncWithThread. Every way out but the first ends the warm-up, except an
// exception passed on to workloadThreadLoop.
bool WorkloadQueue::warmUpStep() {
    std::lock_guard processing(processingMutex);
    try {
        if (warmUpOpen && warmUpWanted.load() && resources.frameRenderer->warmUp(*this)) {
            return true;
        }
    } catch (const rhi::RenderRefused& e) {
        // The warm-up only saves the first frames a wait: a target or buffer the device
        // refuses it ends it too, said, and the frames go on without it.
        finishOpenRecording();
        std::fprintf(stderr, "The warm-up ended: %s.\n", e.what());
        closeWarmUp();
        return false;
    } catch (const std::exception& e) {
        // The warm-up only saves the first frames a wait: a thread refused to its first step
        // (it starts upload threads of its own) ends it, and the frames go on without it.
        if (!refusedByTheSystem(e) || !resources.threadRefused) throw;
        closeWarmUp();
        resources.threadRefused(e.what(), true);
        return false;
    }
    closeWarmUp();
    return false;
}

// The caller holds processingMutex, which guards warmUpOpen.
void WorkloadQueue::closeWarmUp() {
    warmUpOpen = false;
    if (resources.frameRenderer != nullptr) {
        resources.frameRenderer->endWarmUp(*this);
    }
}

void WorkloadQueue::workloadThreadLoop() {
    setThreadName("Prism Workload");
    try {
        processRecords();
    } catch (const std::exception& e) {
        // A thread start that failed here ended the program in std::terminate: it is said,
        // and the queue stops, so that no producer or waiter is left waiting for this thread.
        if (!refusedByTheSystem(e) || !resources.threadRefused) throw;
        resources.threadRefused(e.what(), false);
        running.store(false);
        {
            std::lock_guard lock(ringMutex);
        }
        ringCondition.notify_all();
        wakeProcessedIdWaiters();
    }
}

void WorkloadQueue::processRecords() {
    ThreadState state;
    // Until the first record: warm-up steps while no record waits, once the window shows its
    // first picture (a step holds the device for long, and the first picture waited behind
    // it). The present thread does not wake this one: the check is repeated every 10 ms.
    bool warmingUp = resources.frameRenderer != nullptr;
    while (running.load()) {
        int32_t index = -1;
        {
            std::unique_lock lock(ringMutex);
            while (warmingUp && readCursor == writeCursor && running.load()) {
                // A warm-up step can be long and pushWorkload needs ringMutex, so the lock is let
                // go around it. The loop condition then reads the cursors again under the lock, so
                // a record that came meanwhile is not missed.
                lock.unlock();
                if (firstPictureShown()) {
                    warmingUp = warmUpStep();
                    lock.lock();
                } else {
                    lock.lock();
                    ringCondition.wait_for(lock, std::chrono::milliseconds(10),
                                           [&] { return readCursor != writeCursor || !running.load(); });
                }
            }
            ringCondition.wait(lock, [&] { return readCursor != writeCursor || !running.load(); });
            if (!running.load()) {
                break;
            }
            index = int32_t(readCursor);
            readCursor = (readCursor + 1) & (kRingSize - 1);
        }

        std::lock_guard processing(processingMutex);
        if (warmingUp) {
            // A record came before the warm-up was through: it is closed for good, under
            // processingMutex.
            warmingUp = false;
            closeWarmUp();
        }
        Workload& workload = *workloads[uint32_t(index)];
        // Holds the workload back until the present it names has been published. processingMutex
        // is held during this wait, so syncWithThread waits for it as well.
        waitForPresent(workload.presentId);
        if (!running.load()) {
            break;
        }

        const Stopwatch workloadTime = startStopwatch();
        workloadTimer.start();
        // A workload refused before it was queued still passes through the ring, so its id is
        // published in order and its slot is released.
        if (!workload.refusal.empty()) {
            dropRefusedWorkload(workload, workload.refusal.c_str());
        } else {
            try {
                processWorkload(uint32_t(index), state, workloadTime);
            } catch (const rhi::RenderRefused& e) {
                dropRefusedWorkload(workload, e.what());
            }
        }

        if (resources.sharedResources != nullptr) {
            resources.sharedResources->markConfigApplied();
        }
        // A repeated record was released the first time; a second advance would hand the producer
        // a slot that is still in use.
        if (workload.repeat == 0) {
            {
                std::lock_guard lock(ringMutex);
                releasedCursor = (releasedCursor + 1) & (kRingSize - 1);
            }
            ringCondition.notify_all();
        }
        workloadTimer.end();
        workloadTimer.log();
        workloadTimer.clear();
    }
}

// Takes a snapshot of the shared settings in one short lock and acts on it afterwards. Nothing
// waits or destroys targets while shared->mutex is held, so the present thread can go on storing
// sizes and rates.
void WorkloadQueue::updateParams(Workload& workload, ThreadState& state) {
    SharedResources* shared = resources.sharedResources;
    WorkloadParamsInputs inputs;
    inputs.viWidth = workload.viWidth;
    inputs.viHeight = workload.viHeight;
    bool dropTargets = false;
    bool configChanged = false;
    bool idleWork = false;
    {
        std::lock_guard lock(shared->mutex);
        const bool resized = shared->swapChainResized;
        // Read and cleared in the same lock, so that each resize drops the targets once and one
        // that comes later is seen by the next workload.
        shared->swapChainResized = false;
        inputs.swapChainWidth = shared->swapChainWidth;
        inputs.swapChainHeight = shared->swapChainHeight;
        inputs.displayRefreshRate = shared->displayRefreshRate;
        state.params = computeWorkloadParams(shared->userConfig, inputs);
        shared->resolutionScale[0] = state.params.resolutionScale[0];
        shared->resolutionScale[1] = state.params.resolutionScale[1];
        std::fill(std::begin(shared->resolutionScalePadding), std::end(shared->resolutionScalePadding), uint8_t(0));
        shared->targetRate = state.params.targetRate;
        state.params.postBlendNoise = shared->emulatorConfig.postBlendNoise;
        state.params.postBlendNoiseNegative = shared->emulatorConfig.postBlendNoiseNegative;
        dropTargets = shared->rebuildRenderTargets || resized;
        shared->rebuildRenderTargets = false;
        configChanged = shared->configChanged;
        idleWork = shared->userConfig.idleWorkActive;
    }

    if (dropTargets) {
        // No present may be showing from the targets while they go. A held record belongs to
        // a workload this thread has finished with, so its present ends without this thread.
        waitForPacing([&](const std::array<PresentPacing, 2>& pacing) { return !pacing[0].held && !pacing[1].held; });
        std::lock_guard lock(shared->renderTargetMutex);
        if (framebufferObjectCache != nullptr) {
            framebufferObjectCache->clear();
        }
        shared->renderTargetStore.destroyAll();
        shared->framebufferStore.tileCopies.clear();
        shared->interpolatedTargets.clear();
    }

    if (configChanged) {
        {
            std::lock_guard lock(idleMutex);
            idleActive = idleWork;
        }
        idleCondition.notify_all();
    }
}

// Runs on the workload thread under processingMutex, in a fixed order: settings, matching slot,
// framebuffer list, matching, frame count, pacing record, targets, frames. rhi::RenderRefused may
// leave it from the steps outside the frames, and processRecords then drops the workload.
void WorkloadQueue::processWorkload(uint32_t index, ThreadState& state, const Stopwatch& workloadTime) {
    SharedResources* shared = resources.sharedResources;
    Workload& workload = *workloads[index];
    const bool repeat = workload.repeat != 0;
    if (shared == nullptr) {
        // Nothing to pace against: the first frame is all there is.
        std::lock_guard lock(idMutex);
        processedWorkloadId = workload.workloadId;
        idCondition.notify_all();
        return;
    }
    updateParams(workload, state);
    const WorkloadParams& params = state.params;

    // Matching slot.
    bool switchSlots = true;
    // A repeat of the record already in the current slot keeps both slots. Flipping would make the
    // record its own predecessor and lose the workload before it.
    if (repeat) {
        const std::vector<uint32_t>& listed = matchStates[currentMatching].workloadIndices;
        if (listed.empty() || listed.front() == index) {
            switchSlots = false;
        }
    }
    if (switchSlots) {
        previousMatching = currentMatching;
        // Flips between 0 and 1, so the state filled last time becomes the previous one without a
        // copy.
        currentMatching ^= 1;
    }
    WorkloadMatchState& current = matchStates[currentMatching];
    WorkloadMatchState& previous = matchStates[previousMatching];
    current.prepare(ring, &index, 1);

    // Presentable framebuffers and the interpolation key.
    RenderTargetKey key;
    int32_t keyPairIndex = -1;
    std::vector<uint32_t> presentable;
    {
        std::lock_guard lock(shared->renderTargetMutex);
        shared->workloadAddressList.clear();
        shared->workloadAddressSet.clear();
        const uint32_t pairCount = std::min<uint32_t>(workload.pairCount, uint32_t(workload.framebufferPairs.size()));
        // Goes from the last pair to the first, so the last drawing to an address decides for it.
        // The set also takes addresses that are not opaque: with pairs A opaque, B opaque, A
        // blended, the last A blocks the first one and only B is listed.
        for (uint32_t k = pairCount; k-- > 0;) {
            const FramebufferPair& pair = workload.framebufferPairs[k];
            if (pair.drawColorArea.isEmpty() || shared->workloadAddressSet.count(pair.colorAddress) != 0) {
                continue;
            }
            const bool opaque = pair.avoidsMemoryAlphaBlend();
            if (opaque) {
                shared->workloadAddressList.push_back(pair.colorAddress);
            }
            shared->workloadAddressSet.insert(pair.colorAddress);
            if (opaque && key.isEmpty()) {
                Framebuffer* framebuffer = shared->framebufferStore.find(pair.colorAddress);
                // The key is the latest opaque framebuffer that has been presented before. Without
                // one it stays empty, and the workload gets a single frame.
                if (framebuffer != nullptr && framebufferPresented(*framebuffer)) {
                    key = RenderTargetKey(pair.colorAddress, pair.colorWidth, pair.colorSiz, RenderTarget::kColorKind);
                    keyPairIndex = int32_t(k);
                }
            }
        }
        presentable = shared->workloadAddressList;
    }

    // Matching.
    bool uploadsPending = false;
    bool tileUploads = false;
    bool lookAtUploads = false;
    // A target rate of 0 means that no frames are added, so matching is left out and the upload
    // flags stay false.
    if (params.targetRate != 0) {
        matchingTimer.clear();
        matchingTimer.start();
        current.match(resources.worker, ring, previous, resources.uploadThreads[1], uploadsPending, tileUploads,
                      lookAtUploads);
        matchingTimer.end();
        matchingTimer.log();
    }

    // Frame count.
    const uint32_t gameRate = workload.gameRate;
    // A repeat is never interpolated: it has one frame, with weights of its own.
    const WorkloadPacing::Decision decision = state.pacing.decide(gameRate, params.targetRate, !repeat && !key.isEmpty());
    {
        std::lock_guard lock(shared->mutex);
        shared->gameRate = gameRate;
    }

    // Pacing slot. The record taken over may be held by a present still showing frames of its
    // earlier workload from the record's targets: that present sees them out first (a
    // workload that had to wait for the display makes one frame fewer next time).
    if (workload.presentId != seenPresentId) {
        uint32_t nextSlot = 0;
        {
            std::lock_guard lock(shared->presentPacingMutex);
            // Two records take turns: the new present gets the one that is not active, while an
            // older present may still be showing from the active one.
            nextSlot = (shared->presentPacingIndex & 1) ^ 1;
        }
        const bool waited = waitForPacing(
            [&](const std::array<PresentPacing, 2>& pacing) { return !pacing[nextSlot].held; });
        if (waited && decision.interpolating) {
            state.pacing.catchUp = true;
        }
        std::lock_guard lock(shared->presentPacingMutex);
        shared->presentPacingIndex = nextSlot;
        // Remembered so that another workload for the same present stays on this record and does
        // not take the other slot.
        seenPresentId = workload.presentId;
    } else if (decision.interpolating) {
        // The same record is used again: its counts are reset below, so the frames already made
        // ready have to be shown first, unless no present holds it.
        waitForPacing([&](const std::array<PresentPacing, 2>& pacing) {
            const PresentPacing& active = pacing[shared->presentPacingIndex & 1];
            return !active.held || active.shownCount >= active.readyCount;
        });
    }
    uint32_t activeSlot = 0;
    {
        std::lock_guard lock(shared->presentPacingMutex);
        activeSlot = shared->presentPacingIndex & 1;
        PresentPacing& active = shared->presentPacing[activeSlot];
        // All fields change in one lock, so a present sees either the earlier workload's record or
        // this one's. held is left alone, as it belongs to the present.
        active.shownCount = 0;
        active.readyCount = 0;
        active.finished = false;
        active.frameCount = decision.frameCount;
        active.workloadId = workload.workloadId;
        // A present of this workload shows one of its framebuffers, whatever workload is the
        // newest by then.
        active.addresses = std::move(presentable);
    }
    // A present waiting on the record's earlier workload ends its wait.
    shared->presentPacingCondition.notify_all();

    // Interpolation targets. The sample count changes only while both queues are idle.
    const bool multisampled = shared->renderTargetStore.multisampling.sampleCount >= 2;
    // Without multisampling the first frame goes to the regular target and needs none of these: 3
    // interpolated frames need 2 targets, or 3 with multisampling. frameCount is at least 1, so
    // the subtraction cannot wrap.
    const uint32_t targetsNeeded =
        (!multisampled || !decision.interpolating) ? decision.frameCount - 1 : decision.frameCount;
    {
        std::lock_guard lock(shared->renderTargetMutex);
        const size_t entries = targetsNeeded != 0 ? SharedResources::interpolatedTargetIndex(activeSlot, targetsNeeded - 1) + 1 : 0;
        // The list only grows here and holds pointers, so targets handed out earlier keep their
        // place in memory.
        while (shared->interpolatedTargets.size() < entries) {
            shared->interpolatedTargets.push_back(std::make_unique<RenderTarget>(
                key.address, RenderTarget::kColorKind, rhi::RenderMultisampling(), shared->renderTargetStore.usesHDR));
        }
    }

    // Time budget.
    const int64_t frameMicros = gameRate != 0 ? 1000000 / int64_t(gameRate) : 0;
    const int64_t spent = elapsedMicros(workloadTime);
    const int64_t remaining = frameMicros - spent;
    const int64_t perFrame = decision.frameCount != 0 ? remaining / int64_t(decision.frameCount) : 0;

    WorkloadPacing& pacing = state.pacing;
    int64_t renderedMicros = 0;
    int64_t renderedCount = 0;
    uint32_t targetsUsed = 0;
    for (uint32_t i = 0; i < decision.frameCount && running.load(); i++) {
        if (frameMicros != 0 && i > 0) {
            const int64_t now = elapsedMicros(workloadTime) - spent;
            const int64_t average = renderedCount != 0 ? renderedMicros / renderedCount : 0;
            // Leaves a frame out when it starts behind schedule or would probably end past the
            // budget. With 14000 for each frame and a first frame of 15000, frame 1 is skipped, as
            // 15000 > 14000; frame 2 is made, as 15000 is below 28000 and 15000 + 15000 is within
            // 42000. Frame 0 is never skipped, because the present waits for it.
            if (now > int64_t(i) * perFrame || now + average > remaining) {
                // A skipped frame still uses its ticks. Otherwise the next frame's weights would
                // lag behind and the next workload would make too many frames.
                pacing.consumedTicks += gameRate;
                continue;
            }
        }
        const Stopwatch frameTime = startStopwatch();

        WorkloadFrame frame;
        frame.matchState = &current;
        frame.previousMatchState = &previous;
        frame.params = &params;
        frame.workload = &workload;
        frame.workloadIndex = index;
        frame.frameIndex = i;
        frame.frameDelta = decision.frameDelta;
        frame.interpolationKey = key;
        frame.keyPairIndex = keyPairIndex;
        frame.matchingUploadsPending = uploadsPending;
        frame.tileUploadsNeeded = tileUploads;
        frame.lookAtUploadsNeeded = lookAtUploads;
        if (decision.interpolating) {
            // Has to come before consumedTicks advances below, as the weights are taken from the
            // ticks used up to this frame.
            pacing.weights(gameRate, params.targetRate, frame.priorWeight, frame.frameWeight);
        } else if (repeat) {
            // The two weights add up to 1: a repeatWeight of 0.25 gives 0.25 and 0.75.
            frame.frameWeight = workload.repeatWeight;
            frame.priorWeight = 1.0f - workload.repeatWeight;
        } else {
            frame.priorWeight = 0.0f;
            frame.frameWeight = 1.0f;
        }

        if (decision.interpolating && !(i == 0 && !multisampled)) {
            // Counted by targets used and not by i, so a skipped frame leaves no gap. presentIndex
            // is one higher than n: the first extra target is 1.
            const uint32_t n = targetsUsed++;
            const uint32_t entry = SharedResources::interpolatedTargetIndex(activeSlot, n);
            {
                std::lock_guard lock(shared->renderTargetMutex);
                frame.interpolationTarget =
                    entry < shared->interpolatedTargets.size() ? shared->interpolatedTargets[entry].get() : nullptr;
            }
            frame.presentIndex = n + 1;
        }

        bool dropped = false;
        if (resources.frameRenderer != nullptr) {
            dropped = !renderFrameOrDrop(frame);
        }
        if (decision.interpolating) {
            pacing.consumedTicks += gameRate;
        }

        // Published after the first frame, even a dropped one, so the present thread goes on while
        // the rest is made.
        if (i == 0) {
            {
                std::lock_guard lock(idMutex);
                processedWorkloadId = workload.workloadId;
            }
            idCondition.notify_all();
        }

        if (dropped) {
            // No picture of it is made ready: the present shows the one before.
            continue;
        }

        // Only frames in the extra targets count as ready. The first one without multisampling
        // lies in the regular target and is covered by the processed id.
        if (decision.interpolating && (i > 0 || multisampled)) {
            bool newerWaiting = false;
            {
                std::lock_guard lock(ringMutex);
                newerWaiting = readCursor != writeCursor;
            }
            const bool framesRemain = i + 1 < decision.frameCount;
            // With a newer workload waiting, the remaining frames are given up, but not before one
            // extra frame has been made ready.
            const bool finished = framesRemain && newerWaiting;
            {
                std::lock_guard lock(shared->presentPacingMutex);
                PresentPacing& active = shared->presentPacing[activeSlot];
                active.finished = finished;
                active.readyCount++;
            }
            shared->presentPacingCondition.notify_all();
            if (finished) {
                // Uses up the ticks of the frames given up: stopping after i = 1 of 5 leaves 5 - 1
                // - 1 = 3 frames' worth.
                pacing.consumedTicks += uint64_t(decision.frameCount - i - 1) * gameRate;
                break;
            }
        }

        // Reached only by frames that were drawn and kept, so skipped and dropped ones do not pull
        // the average down.
        renderedMicros += elapsedMicros(frameTime);
        renderedCount++;
    }

    // No more frames come for this record, whether all were made, some dropped or the loop
    // stopped: a present waiting for one that will never come ends its wait.
    {
        std::lock_guard lock(shared->presentPacingMutex);
        shared->presentPacing[activeSlot].finished = true;
    }
    shared->presentPacingCondition.notify_all();
}

void WorkloadQueue::finishOpenRecording() {
    // The recordings of this thread finish their own before they let the submission lock go;
    // a list left open elsewhere (by the matching's uploads) is finished here, under it.
    if (resources.worker != nullptr) {
        std::lock_guard submission(submissionMutex);
        resources.worker->finishOpenRecording();
    }
}

void WorkloadQueue::dropRefusedWorkload(const Workload& workload, const char* refusal) {
    // Refused on the game side, or here before or between its frames (its matching, its
    // uploads or its targets): the workload is done with, so that no waiter and no present
    // waits for it.
    finishOpenRecording();
    droppedFrameCount.fetch_add(1);
    std::fprintf(stderr, "A frame was dropped: %s.\n", refusal);
    {
        std::lock_guard lock(idMutex);
        // The refusal can come after the first frame has published this id, or on a repeat; the
        // maximum keeps the published id from going back.
        processedWorkloadId = std::max(processedWorkloadId, workload.workloadId);
    }
    idCondition.notify_all();
    if (SharedResources* shared = resources.sharedResources) {
        {
            std::lock_guard lock(shared->presentPacingMutex);
            // If the refusal came before the slot was switched, this is the earlier workload's
            // record, which is finished already, so setting it again changes nothing.
            shared->presentPacing[shared->presentPacingIndex & 1].finished = true;
        }
        shared->presentPacingCondition.notify_all();
    }
}

// A refusal ends just this frame: false makes the loop in processWorkload go on to the next one
// without counting this one as ready.
bool WorkloadQueue::renderFrameOrDrop(const WorkloadFrame& frame) {
    try {
        resources.frameRenderer->renderWorkloadFrame(*this, frame);
        return true;
    } catch (const rhi::RenderRefused& e) {
        // Out of device or host memory, most often: the frame ends where the device refused,
        // what it recorded until then runs (its layouts and uploads stay true), and the next
        // frame tries again.
        finishOpenRecording();
        droppedFrameCount.fetch_add(1);
        std::fprintf(stderr, "A frame was dropped: %s.\n", e.what());
        return false;
    }
}

// While idleActive is set, submits one very small dispatch about every millisecond, and otherwise
// sleeps on idleCondition.
void WorkloadQueue::idleThreadLoop() {
    setThreadName("Prism Idle");
    CommandWorker* worker = resources.worker;
    const ShaderLibrary* library = resources.shaderLibrary;
    // Looked up once, so the idle pipeline has to exist before setup starts this thread.
    const bool canDispatch = worker != nullptr && library != nullptr && library->idle.pipeline != nullptr;
    while (running.load()) {
        {
            std::unique_lock lock(idleMutex);
            idleCondition.wait(lock, [&] { return idleActive || !running.load(); });
        }
        if (!running.load()) {
            break;
        }
        // Only tries the lock: when the workload thread is submitting, the GPU has work and this
        // turn is left out. When the lock is free, a real submission waits for one dispatch at
        // most.
        std::unique_lock submission(submissionMutex, std::try_to_lock);
        if (submission.owns_lock()) {
            if (canDispatch) {
                rhi::RenderCommandList* list = worker->commandList.get();
                list->begin();
                list->setPipeline(library->idle.pipeline.get());
                list->setComputePipelineLayout(library->idle.pipelineLayout.get());
                list->dispatch(1, 1, 1);
                list->end();
                worker->execute();
                worker->wait();
            }
            // Counts the turns that got the lock, also when there is no pipeline to dispatch.
            idleDispatchCount.fetch_add(1);
            submission.unlock();
        }
        sleepMilliseconds(1);
    }
}

}  // namespace Prism
