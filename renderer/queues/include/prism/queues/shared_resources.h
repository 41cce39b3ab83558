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
//
// Pacing without a cycle: each of the two pacing records holds the frames of one workload,
// made into the record's own interpolation targets (`interpolatedTargetIndex`), so the frames
// of one workload never overwrite those of the workload before it. A present holds the record
// of the workload that drew the framebuffer it shows (found by that framebuffer among the
// record's presentable ones, never "whichever is current") from its first frame to its end,
// and waits only for frames of that record; the wait ends when the frame is ready, when the
// record is finished, or when a newer workload has taken the record. The workload thread
// waits for a record only while a present holds it, before it takes the record over: a held
// record belongs to a workload the thread has finished with, so the present ends without the
// thread and lets it go. Every change to a record wakes the other side.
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
    // The workload whose frames the record holds (0: none yet).
    uint64_t workloadId = 0;
    // A present is showing this record's frames (written by the present thread).
    bool held = false;
    // The workload's presentable framebuffers, newest pair first.
    std::vector<uint32_t> addresses;
};

// A present's hold on the pacing record of the workload it shows.
struct PacingHold {
    int32_t slot = -1;  // -1: no record holds that workload's frames any more
    uint64_t workloadId = 0;
    uint32_t frameCount = 1;
    // The framebuffers that workload may show, newest pair first.
    std::vector<uint32_t> addresses;
    bool valid() const { return slot >= 0; }
};

// How the wait for one frame of a held record ended.
enum class PacedFrame {
    Ready,     // the frame is in its interpolation target
    Ended,     // no more frames come for this present (finished, or the record moved on)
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
    // Only the tests call this: to read back a request.
    bool saveIsRequested();
    // A copy of the presentable framebuffer list, taken under renderTargetMutex so it never
    // overlaps a rewrite.
    // Only the tests call this: to read back the list.
    std::vector<uint32_t> copyWorkloadAddressList();
    // The active pacing record, copied under its mutex.
    // Only the tests call this: to read back the pacing.
    PresentPacing currentPacing();

    // Present thread: takes hold of the newest record of a workload up to `workloadId` (the
    // newest the present was queued after) one of whose presentable framebuffers `shows`
    // accepts, with its frame count and its framebuffers; frameCount 1 and no slot when none.
    template <typename Shows>
    PacingHold holdPacing(uint64_t workloadId, Shows shows) {
        PacingHold hold;
        std::lock_guard lock(presentPacingMutex);
        int32_t best = -1;
        for (uint32_t slot = 0; slot < presentPacing.size(); slot++) {
            const PresentPacing& pacing = presentPacing[slot];
            if (pacing.workloadId == 0 || pacing.workloadId > workloadId ||
                (best >= 0 && presentPacing[uint32_t(best)].workloadId >= pacing.workloadId)) {
                continue;
            }
            for (uint32_t address : pacing.addresses) {
                if (shows(address)) {
                    best = int32_t(slot);
                    break;
                }
            }
        }
        if (best >= 0) {
            PresentPacing& pacing = presentPacing[uint32_t(best)];
            pacing.held = true;
            hold.slot = best;
            hold.workloadId = pacing.workloadId;
            hold.frameCount = pacing.frameCount;
            hold.addresses = pacing.addresses;
        }
        return hold;
    }
    // Where frame n made for the record in `slot` goes among `interpolatedTargets`.
    static uint32_t interpolatedTargetIndex(uint32_t slot, uint32_t n) { return 2 * n + (slot & 1); }
    // Present thread: waits for frame j of the held record. `stopped` is asked on every
    // wake-up; a stop ends the wait as Ended.
    template <typename Stopped>
    PacedFrame waitForPacedFrame(const PacingHold& hold, uint32_t j, Stopped stopped, uint32_t* shownBefore = nullptr) {
        std::unique_lock lock(presentPacingMutex);
        PacedFrame result = PacedFrame::Ended;
        presentPacingCondition.wait(lock, [&] {
            const PresentPacing& pacing = presentPacing[uint32_t(hold.slot) & 1];
            if (!hold.valid() || pacing.workloadId != hold.workloadId || stopped()) {
                result = PacedFrame::Ended;
                return true;
            }
            if (pacing.readyCount > j) {
                result = PacedFrame::Ready;
                return true;
            }
            if (pacing.finished) {
                result = PacedFrame::Ended;
                return true;
            }
            return false;
        });
        if (shownBefore != nullptr && hold.valid()) {
            *shownBefore = presentPacing[uint32_t(hold.slot) & 1].shownCount;
        }
        return result;
    }
    // Present thread: the held record's frames up to `shownCount` are shown.
    void reportPacedFrames(const PacingHold& hold, uint32_t shownCount);
    // Present thread: lets the record go (the workload thread may reuse its targets).
    void releasePacing(PacingHold& hold);
    // Present thread, for a present retired unseen: every frame of the records of workloads up
    // to `workloadId` counts as shown.
    void retirePacing(uint64_t workloadId);
    // Wakes every pacing waiter so it re-checks its stop condition.
    void wakePacingWaiters();
};

}  // namespace Prism
