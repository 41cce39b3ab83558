// What the present thread does with each record it shows: picks the image the VI points at
// (the render target of the framebuffer at the VI origin, a framebuffer the debugger
// selected, one matched through the VI history, or a picture rebuilt from the record's RDRAM
// copy), then draws one frame (or every frame the workload thread generated) into the swap
// chain: cleared to black, the picture placed by the present pass, the menus' draw hook and
// the inspector over it, submitted, paced and presented.
//
// The last shown picture can be kept in CPU memory (`keepLastPicture`) for screenshots; a
// frame drawn without a picture keeps a black one, as the window shows.
#pragma once

#include "prism/fbrender/present_pass.h"
#include "prism/frame/vi_registers.h"
#include "prism/queues/present_queue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Prism {

// A picture as 8-bit RGBA rows, top row first.
struct PresentedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    uint64_t presentId = 0;
};

class SwapChainPresentStep : public PresentStep {
public:
    // The VI snapshots of the last shown pictures.
    VIHistory viHistory;
    PresentPass presentPass;
    std::atomic<bool> keepLastPicture{false};
    // Frames this step drew into the swap chain, and the times the draw hook ran.
    std::atomic<uint64_t> framesDrawn{0};
    std::atomic<uint64_t> drawHookCalls{0};

    SwapChainPresentStep() = default;
    ~SwapChainPresentStep() override;

    void processPresent(PresentQueue& queue, Present& present, bool& swapChainValid) override;

    // The last picture kept (false before the first one).
    bool lastPicture(PresentedPicture& out);
    // Whether a picture is kept (none before the first one is read back).
    bool hasPicture();

    // Releases the GPU objects of the step; the present thread has stopped.
    void releaseResources();

private:
    std::mutex pictureMutex;
    PresentedPicture picture;
    bool pictureValid = false;
    std::unique_ptr<rhi::RenderBuffer> readbackBuffer;
    uint64_t readbackSize = 0;
    uint32_t readbackWidth = 0;
    uint32_t readbackHeight = 0;
    uint32_t readbackRowWidth = 0;
    rhi::RenderFormat readbackFormat = rhi::RenderFormat::UNKNOWN;
    bool readbackPending = false;

    void recordReadback(PresentQueue& queue, rhi::RenderCommandList* list, rhi::RenderTexture* texture,
                        rhi::RenderFormat format, uint32_t width, uint32_t height);
    void finishReadback(uint64_t presentId);
    void keepBlackPicture(uint64_t presentId, const VIRegisters& vi);
};

}  // namespace Prism
