// The screen update: at every VI update the host reports, the renderer state follows the
// VI registers (their history gives the game's frame rate), copies the picture the VI shows
// out of RDRAM and queues a present when the registers or the picture changed, or when the
// present is forced (the frame flush presenting early, the shell's menus).
#pragma once

#include "prism/frame/vi_registers.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Prism {

class RendererState;

// The present side, as the application wires it to its present queue.
struct ScreenUpdateTarget {
    // The hot key that turns "Present Early" off.
    std::function<bool()> presentEarlyBlocked;
    // The picture storage of the record the present queue fills next (emptied here).
    std::function<std::vector<uint8_t>&()> pictureStorage;
    // Publishes that record with these values.
    std::function<void(const VIRegisters&, uint64_t presentId, uint64_t workloadId)> pushPresent;
};

// What one update did.
struct ScreenUpdateResult {
    bool viChanged = false;
    bool pictureChanged = false;
    bool presented = false;
};

ScreenUpdateResult updateScreen(RendererState& state, const ScreenUpdateTarget& target, const VIRegisters& vi,
                                bool force);

}  // namespace Prism
