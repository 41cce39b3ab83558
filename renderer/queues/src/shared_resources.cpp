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

}  // namespace Prism
