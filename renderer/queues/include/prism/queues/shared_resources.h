// The one object through which the game side, "Prism Workload" and "Prism Present" exchange
// settings and window facts: the swap chain's size, the display refresh rate, copies of the
// three configuration records, the flags that say when the configuration changed, when
// render targets must be rebuilt and when the configuration file may be written, the stores
// of framebuffers and render targets the renderer threads share, and the pacing records of
// the frames the workload thread makes for one workload and the present thread shows.
//
// Locks: `mutex` guards every member declared before it, one member group per critical
// section, and nobody waits for anything while holding it. `renderTargetMutex` guards the two
// stores when render targets are dropped, the workload's presentable framebuffer list and
// the interpolation targets. `presentPacingMutex` with `presentPacingCondition` guards the
// pacing records. `frameMutex` is held by the workload thread while it renders a frame and by
// the present step while it picks the picture to show.
#pragma once

#include "prism/common/user_config.h"
#include "prism/frame/frame_config.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/targets/render_target.h"
#include "prism/targets/render_target_store.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace Prism {

// Frames of one workload: made by the workload thread, shown by the present thread.
struct PresentPacing {
    uint32_t shownCount = 0;  // written by the present thread
    uint32_t readyCount = 0;
    uint32_t frameCount = 0;
    bool finished = false;
};

struct SharedResources {
    uint32_t swapChainWidth = 0;
    uint32_t swapChainHeight = 0;
    uint32_t displayRefreshRate = 0;
    float resolutionScale[2] = {1.0f, 1.0f};
    uint8_t resolutionScalePadding[8] = {};
    uint32_t targetRate = 0;
    RenderUserConfig userConfig;
    EnhancementConfiguration enhancementConfig;
    EmulatorConfiguration emulatorConfig;
    bool swapChainResized = false;
    bool reservedFlag = true;
    bool configChanged = true;
    bool rebuildRenderTargets = true;
    bool saveRequested = false;
    // The game's picture rate the workload thread published last (0: unknown).
    uint32_t gameRate = 0;
    std::mutex mutex;

    FramebufferStore framebufferStore;
    RenderTargetStore renderTargetStore;
    std::mutex renderTargetMutex;
    // Framebuffer addresses of the newest workload that may be shown, newest pair first.
    std::vector<uint32_t> workloadAddressList;
    std::unordered_set<uint32_t> workloadAddressSet;
    // Frame j that the workload thread makes between two game frames is drawn into entry j.
    std::vector<std::unique_ptr<RenderTarget>> interpolatedTargets;

    std::array<PresentPacing, 2> presentPacing = {};
    uint32_t presentPacingIndex = 0;
    std::mutex presentPacingMutex;
    std::condition_variable presentPacingCondition;
    std::mutex frameMutex;

    SharedResources();
    SharedResources(const SharedResources&) = delete;
    SharedResources& operator=(const SharedResources&) = delete;

    // A writer's copy of the user configuration: the record whole, configChanged set,
    // rebuildRenderTargets = `rebuildTargets`, saveRequested cleared.
    void updateUserConfig(const RenderUserConfig& config, bool rebuildTargets);
    // Stores the swap chain's size; swapChainResized is set only when it differs.
    // True when it differed.
    bool storeSwapChainSize(uint32_t width, uint32_t height);
    // After the workload thread processed a frame: a changed configuration is now applied,
    // so the game side may write it.
    void markConfigApplied();
    // The game side's question: may the configuration file be written?
    bool saveIsRequested();
    // A copy of the presentable framebuffer list, taken under renderTargetMutex so it never
    // overlaps a rewrite.
    std::vector<uint32_t> copyWorkloadAddressList();
    // The active pacing record, copied under its mutex.
    PresentPacing currentPacing();
};

}  // namespace Prism
