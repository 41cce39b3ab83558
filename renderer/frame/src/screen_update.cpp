/*
 * Decides on a screen update whether the picture has changed and a new present is needed.
 * updateScreen compares the video registers with the last ones, lets uploadShownFramebuffer carry
 * CPU writes into the render target, and hashes a copy of the shown pixels; a change in one of
 * them, or force, leads to a present. The last registers, hashes and counters are kept between
 * calls, so each result depends on the updates before it.
 */
#include "prism/frame/screen_update.h"

#include "prism/frame/renderer_state.h"
#include "prism/gpu/command_worker.h"

#include <xxhash.h>

#include <array>
#include <unordered_set>

namespace Prism {

namespace {

// The shown framebuffer's render target follows RDRAM when the CPU drew into it: true when
// a write of the changed bytes was recorded into `operations`.
bool uploadShownFramebuffer(RendererState& rs, const ScreenUpdateTarget& target, uint32_t address, uint32_t width,
                            uint32_t pixelSize, std::vector<FramebufferOperation>* operations) {
    Framebuffer* framebuffer = rs.framebufferStore.find(address);
    // Width and pixel size have to match the shown image; otherwise the stored hash describes a
    // different picture.
    if (framebuffer == nullptr || framebuffer->width != width || framebuffer->siz != pixelSize) {
        return false;
    }
    // The bytes the store knows of the image, cut at the end of RDRAM.
    uint64_t bytes = framebuffer->sizeBytes;
    // Handled apart, since the unsigned subtraction below would wrap for an address past the end.
    if (address >= rs.rdramSize) {
        bytes = 0;
    } else if (bytes > rs.rdramSize - address) {
        bytes = rs.rdramSize - address;
    }
    const uint64_t hash = XXH3_64bits(rs.rdram + address, size_t(bytes));
    if (hash == framebuffer->ramHash) {
        return false;
    }
    // ramHash is left as it was, so the same difference is found again on the next call.
    if (operations == nullptr || target.worker == nullptr || target.framebufferLock == nullptr ||
        target.uploadPool == nullptr || target.shaderLibrary == nullptr) {
        return false;
    }
    {
        CommandWorkerScope scope(target.worker);
        std::lock_guard lock(*target.framebufferLock);
        Framebuffer* const list[] = {framebuffer};
        std::vector<uint32_t> discards;
        rs.framebufferStore.checkRAMChanges(target.worker, list, 1, *target.uploadPool, rs.rdram, false, *operations,
                                            discards, target.shaderLibrary);
        if (!operations->empty()) {
            const RDRAMSnapshot noSnapshot;
            const std::array<float, 4> unitScale = {1.0f, 1.0f, 1.0f, 1.0f};
            std::unordered_set<RenderTarget*> resizedTargets;
            rs.framebufferStore.prepareAndPerformOperations(target.worker, *target.uploadPool, noSnapshot,
                                                            target.shaderLibrary, target.textureCache, *operations,
                                                            rs.renderTargetStore, unitScale, 0, rs.frameCounter,
                                                            resizedTargets);
        }
    }
    // The hash is updated only after a write was recorded, so identical bytes are not uploaded
    // twice. Operations of another kind are dropped.
    if (!operations->empty() && operations->front().type == FramebufferOperation::kWriteChanges) {
        framebuffer->ramHash = hash;
        return true;
    }
    operations->clear();
    return false;
}

}  // namespace

// A forced update skips the pause check, the register comparison and the early return, and it
// always presents.
ScreenUpdateResult updateScreen(RendererState& rs, const ScreenUpdateTarget& target, const VIRegisters& vi,
                                bool force) {
    ScreenUpdateResult result;
    // Returns before lastVIRegisters is touched, so a register change made during the pause is
    // still noticed afterwards.
    if (!force && target.whilePaused && target.whilePaused()) {
        result.paused = true;
        return result;
    }
    std::vector<uint8_t>* picture = target.pictureStorage ? &target.pictureStorage() : nullptr;
    if (picture != nullptr) {
        picture->clear();
    }
    std::vector<FramebufferOperation>* operations = target.operationStorage ? &target.operationStorage() : nullptr;
    if (operations != nullptr) {
        operations->clear();
    }
    const bool presentEarly = rs.enhancementConfig().presentationMode == 2 &&
                              !(target.presentEarlyBlocked && target.presentEarlyBlocked());
    const uint32_t address = vi.framebufferAddress();
    const VISize size = vi.framebufferSize();
    const uint32_t pixelSize = vi.pixelSize();
    const bool visible = vi.isVisible();

    if (!force) {
        // Compared before the stored registers are overwritten; in the other order no change would
        // be seen.
        result.viChanged = vi.differs(rs.lastVIRegisters);
        rs.lastVIRegisters = vi;
        if (visible && result.viChanged) {
            rs.viChangedTimer.logAndRestart();
            rs.viHistory.push(vi, size.width);
            // The added 1 is this update itself: after two unchanged ones the sample is 3.
            rs.viHistory.pushRateSample(rs.viUnchangedCount + 1);
            rs.viUnchangedCount = 0;
        } else if (visible) {
            rs.viUnchangedCount++;
        }
        // In this mode the call keeps the register history up to date but uploads and presents
        // nothing.
        if (presentEarly) {
            return result;
        }
    }

    rs.updateScreenTimer.start();
    if (visible) {
        result.uploaded = uploadShownFramebuffer(rs, target, address, size.width, pixelSize, operations);
        // Size 2 takes 2 bytes per pixel and size 3 takes 4, so 320 x 240 at size 2 is 76800 << 1
        // = 153600 bytes.
        if (pixelSize >= 2 && picture != nullptr) {
            // The copy stops at the end of RDRAM.
            uint64_t bytes = (uint64_t(size.width) * size.height) << (pixelSize - 1);
            if (address >= rs.rdramSize) {
                bytes = 0;
            } else if (bytes > rs.rdramSize - address) {
                bytes = rs.rdramSize - address;
            }
            picture->assign(rs.rdram + address, rs.rdram + address + bytes);
            const uint64_t hash = XXH3_64bits(picture->data(), picture->size());
            result.pictureChanged = hash != rs.lastScreenHash;
            rs.lastScreenHash = hash;
        }
    }

    if (result.viChanged || result.uploaded || force || result.pictureChanged) {
        rs.lastPresentId++;
        if (target.pushPresent) {
            target.pushPresent(vi, rs.lastPresentId, rs.workloadIdCounter);
        }
        result.presented = true;
        // A change of the picture alone samples the count without adding 1, since the unchanged
        // branch above has already counted this update.
        if (result.pictureChanged && !result.viChanged && !result.uploaded && !force) {
            rs.viHistory.pushRateSample(rs.viUnchangedCount);
            rs.viUnchangedCount = 0;
        }
    }
    rs.updateScreenTimer.end();
    rs.updateScreenTimer.log();
    rs.updateScreenTimer.clear();
    return result;
}

}  // namespace Prism
