/*
 * Holds the state that the present and workload threads share, each group behind its own mutex:
 * configuration and sizes, render targets, and the pacing of frames. Pacing uses two records, one
 * for the newest present and one that an earlier present may still hold, and each change to them
 * wakes the waiters.
 */
#include "prism/queues/shared_resources.h"

namespace Prism {

SharedResources::SharedResources() {
    workloadAddressSet.max_load_factor(1.0f);
    workloadAddressSet.rehash(8);
}

void SharedResources::updateUserConfig(const RenderUserConfig& config, bool rebuildTargets) {
    std::lock_guard lock(mutex);
    userConfig = config;
    configChanged = true;
    rebuildRenderTargets = rebuildTargets;
    saveRequested = false;
}

// The resized flag is raised only for a real change, so an equal size does not make updateParams
// drop the render targets.
bool SharedResources::storeSwapChainSize(uint32_t width, uint32_t height) {
    std::lock_guard lock(mutex);
    if (width == swapChainWidth && height == swapChainHeight) {
        return false;
    }
    swapChainWidth = width;
    swapChainHeight = height;
    swapChainResized = true;
    return true;
}

void SharedResources::markConfigApplied() {
    std::lock_guard lock(mutex);
    if (configChanged) {
        saveRequested = true;
        configChanged = false;
    }
}

bool SharedResources::saveIsRequested() {
    std::lock_guard lock(mutex);
    return saveRequested;
}

std::vector<uint32_t> SharedResources::copyWorkloadAddressList() {
    std::lock_guard lock(renderTargetMutex);
    return workloadAddressList;
}

PresentPacing SharedResources::currentPacing() {
    std::lock_guard lock(presentPacingMutex);
    return presentPacing[presentPacingIndex & 1];
}

void SharedResources::reportPacedFrames(const PacingHold& hold, uint32_t shownCount) {
    if (!hold.valid()) {
        return;
    }
    {
        std::lock_guard lock(presentPacingMutex);
        PresentPacing& pacing = presentPacing[uint32_t(hold.slot) & 1];
        // The record may have been taken over by a newer workload since; a late count must not
        // land on it.
        if (pacing.workloadId != hold.workloadId) {
            return;
        }
        pacing.shownCount = shownCount;
    }
    presentPacingCondition.notify_all();
}

void SharedResources::releasePacing(PacingHold& hold) {
    if (!hold.valid()) {
        return;
    }
    {
        std::lock_guard lock(presentPacingMutex);
        // Released by slot alone: a repeat can give a held record another workload id, and the
        // hold still has to end.
        presentPacing[uint32_t(hold.slot) & 1].held = false;
    }
    presentPacingCondition.notify_all();
    hold.slot = -1;
}

void SharedResources::retirePacing(uint64_t workloadId) {
    {
        std::lock_guard lock(presentPacingMutex);
        for (PresentPacing& pacing : presentPacing) {
            // An id of 0 marks a record not used yet. With records for workloads 7 and 8, retiring
            // 7 marks only the first as fully shown.
            if (pacing.workloadId != 0 && pacing.workloadId <= workloadId) {
                pacing.shownCount = pacing.frameCount;
            }
        }
    }
    presentPacingCondition.notify_all();
}

void SharedResources::wakePacingWaiters() {
    {
        std::lock_guard lock(presentPacingMutex);
    }
    presentPacingCondition.notify_all();
}

}  // namespace Prism
