// The first draws of the raster ubershader's pipelines, made before the game's first frame.
//
// A driver may build the machine code of a pipeline only at its first draw, for the state
// bound with it: Mesa's software driver does, on its one queue thread, and nothing else given
// to the device runs meanwhile. Left to the game, the first frames wait for it. The warm-up
// draws one small triangle per step, each step with one pipeline and the way a game frame
// binds it (the framebuffer renderer's sets and texture arrays, targets of the game's formats
// and sample count whose sides are no power of two, as a game's targets), the pipelines a
// game's frames use most first. The owner draws the steps while the device has nothing else
// to do and stops when the game's first frame comes.
#pragma once

#include "prism/fbrender/framebuffer_renderer.h"
#include "prism/frame/workload.h"
#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/command_worker.h"
#include "prism/targets/render_target.h"
#include "prism/targets/render_target_store.h"
#include "rhi/rhi.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Prism {

class SpecializedShaderCache;
struct ShaderLibrary;

class UbershaderWarmUp {
public:
    // Side of the square targets drawn into.
    static constexpr uint32_t kTargetSize = 12;
    // The other-mode low word of each step's draw, in the order they are drawn: no depth
    // (fills, rectangles, the 2-D layers), then depth test and update (opaque models). Each
    // step costs the device one build of the ubershader's machine code (about a second of
    // one core on the software driver), during which the pictures of the window wait; the
    // rarer pipelines are left to the frames that use them.
    static constexpr std::array<uint32_t, 2> kStepOtherModes = {0x000, 0x030};

    // `multisampling` and `usesHDR` are those of the game's render targets; `shaderCache`
    // holds the ubershader. Nothing is made on the device before the first step.
    UbershaderWarmUp(CommandWorker* worker, const ShaderLibrary* library, SpecializedShaderCache* shaderCache,
                     const rhi::RenderMultisampling& multisampling, bool usesHDR);
    ~UbershaderWarmUp();
    UbershaderWarmUp(const UbershaderWarmUp&) = delete;
    UbershaderWarmUp& operator=(const UbershaderWarmUp&) = delete;

    // Waits until the ubershader's pipelines are made, draws the next step on the worker and
    // waits for the device. False when no step was left (or there is no ubershader to draw
    // with); the caller records nothing on the worker meanwhile.
    bool drawNextStep();
    uint32_t stepsDrawn() const { return nextStep; }
    // The targets drawn into (null before the first step).
    RenderTarget* colorTarget() const { return color.get(); }
    // The pass entries of the last step.
    const FramebufferRenderer* renderer() const { return framebufferRenderer.get(); }

private:
    void plantStep(uint32_t otherModeL);

    CommandWorker* worker = nullptr;
    const ShaderLibrary* library = nullptr;
    SpecializedShaderCache* shaderCache = nullptr;
    rhi::RenderMultisampling multisampling;
    bool usesHDR = false;
    uint32_t nextStep = 0;
    std::unique_ptr<FramebufferRenderer> framebufferRenderer;
    std::unique_ptr<RenderTarget> color;
    std::unique_ptr<RenderTarget> depth;
    std::unique_ptr<FramebufferObjectCache> framebufferObjects;
    std::unique_ptr<BufferUploadThread> drawDataThread;
    Workload workload;
};

}  // namespace Prism
