// The screen update: at every VI update the host reports, the renderer state follows the
// VI registers (their history gives the game's frame rate), brings the shown framebuffer's
// render target up to date when the CPU drew into its RDRAM, copies the picture the VI shows
// out of RDRAM and queues a present when the registers or the picture changed, or when the
// present is forced (the frame flush presenting early, the shell's menus). While the
// debugger is paused the newest frame is shown again instead.
#pragma once

#include "prism/frame/vi_registers.h"
#include "prism/framebuffers/framebuffer_operations.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace Prism {

class RendererState;
class ScratchTexturePool;
struct CommandWorker;
struct ShaderLibrary;
class TextureCache;

// The present side, as the application wires it to its present queue.
struct ScreenUpdateTarget {
    // The hot key that turns "Present Early" off.
    std::function<bool()> presentEarlyBlocked;
    // The picture storage and the operation list of the record the present queue fills next
    // (both emptied here).
    std::function<std::vector<uint8_t>&()> pictureStorage;
    std::function<std::vector<FramebufferOperation>&()> operationStorage;
    // Publishes that record with these values.
    std::function<void(const VIRegisters&, uint64_t presentId, uint64_t workloadId)> pushPresent;
    // Updates that are not forced ask this first: while the debugger is paused it shows the
    // newest frame again and answers true, and the update ends there.
    std::function<bool()> whilePaused;

    // The upload of the shown framebuffer when the CPU drew into it: recorded on `worker`
    // ("Framebuffer Graphics", submitted and waited for) under `framebufferLock` with
    // scratch textures of `uploadPool`, which the present queue frees after the present.
    // Without a worker, lock, pool or shader library nothing is uploaded.
    CommandWorker* worker = nullptr;
    std::mutex* framebufferLock = nullptr;
    ScratchTexturePool* uploadPool = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    TextureCache* textureCache = nullptr;
};

// What one update did.
struct ScreenUpdateResult {
    bool paused = false;  // ended by `whilePaused`
    bool viChanged = false;
    bool uploaded = false;
    bool pictureChanged = false;
    bool presented = false;
};

ScreenUpdateResult updateScreen(RendererState& state, const ScreenUpdateTarget& target, const VIRegisters& vi,
                                bool force);

}  // namespace Prism
