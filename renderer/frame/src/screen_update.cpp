#include "prism/frame/screen_update.h"

#include "prism/frame/renderer_state.h"

#include <xxhash.h>

namespace Prism {

ScreenUpdateResult updateScreen(RendererState& rs, const ScreenUpdateTarget& target, const VIRegisters& vi,
                                bool force) {
    ScreenUpdateResult result;
    std::vector<uint8_t>* picture = target.pictureStorage ? &target.pictureStorage() : nullptr;
    if (picture != nullptr) {
        picture->clear();
    }
    const bool presentEarly = rs.enhancementConfig().presentationMode == 2 &&
                              !(target.presentEarlyBlocked && target.presentEarlyBlocked());
    const uint32_t address = vi.framebufferAddress();
    const VISize size = vi.framebufferSize();
    const uint32_t pixelSize = vi.pixelSize();
    const bool visible = vi.isVisible();

    if (!force) {
        result.viChanged = vi.differs(rs.lastVIRegisters);
        rs.lastVIRegisters = vi;
        if (visible && result.viChanged) {
            rs.viHistory.push(vi, size.width);
            rs.viHistory.pushRateSample(rs.viUnchangedCount + 1);
            rs.viUnchangedCount = 0;
        } else if (visible) {
            rs.viUnchangedCount++;
        }
        if (presentEarly) {
            return result;
        }
    }

    if (visible && pixelSize >= 2 && picture != nullptr) {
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

    if (!result.viChanged && !force && !result.pictureChanged) {
        return result;
    }
    rs.lastPresentId++;
    if (target.pushPresent) {
        target.pushPresent(vi, rs.lastPresentId, rs.workloadIdCounter);
    }
    result.presented = true;
    if (result.pictureChanged && !result.viChanged && !force) {
        rs.viHistory.pushRateSample(rs.viUnchangedCount);
        rs.viUnchangedCount = 0;
    }
    return result;
}

}  // namespace Prism
