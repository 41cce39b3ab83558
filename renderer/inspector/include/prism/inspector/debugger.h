#pragma once
// The renderer debugger: the state behind the inspector's "Debugger" tab and the pieces the
// game editor calls around it. `draw` shows the newest frame's statistics and the controls
// that steer the renderer while a frame is studied (pause, one framebuffer pair, the first N
// draw calls, the depth image, the interpolation weight of a paused frame, two colourings of
// the draw calls, the free camera); `pickCalls` finds the draw calls under a right click in
// the game picture and opens the call-indices popup with them, nearest first; the popup
// selects one, and the tree of the tab then opens exactly that call's branch.
//
// Everything runs on the display-list thread inside an inspector frame (the inspector's
// context current, its frame mutex held). Indices from the debugger's own fields are checked
// against the workload before use.
#include "prism/frame/workload.h"
#include "prism/inspector/debugger_camera.h"
#include "prism/presets/draw_call_preset.h"

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace Prism {

class TextureCache;
class FramebufferStore;

// A draw call of a workload: framebuffer pair, projection within the pair, call within the
// projection.
struct CallIndices {
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t callIndex = 0;

    auto operator<=>(const CallIndices&) const = default;
};

// The 14 video-interface registers in register order (status first).
using VIRegisterWords = std::array<uint32_t, 14>;

// Call colours (RGBA8, red in the top byte).
struct DebuggerColors {
    static uint32_t hover();
    // Only the tests call grey(): it serves the developer tools, which the program never opens.
    static uint32_t grey();  // no transform group; a call without tiles
};

// What the texture hash panel needs: the texture cache and its three popups' names.
struct TextureHashPanelContext {
    TextureCache* textureCache = nullptr;
    const char* directoryOnlyPopup = "Replace directory only";
    const char* outdatedPopup = "Replace outdated";
    const char* errorPopup = "Replace error";
};

// The panel of one texture: its hash, "Replace" (an image of the loaded folder pack chosen
// in the file dialog becomes its replacement), "Copy hash", and the shift and operation of
// its current replacement. `shiftHint` (0 none, 2 auto) goes with a new replacement.
void drawTextureHashPanel(const TextureHashPanelContext& context, uint64_t hash, uint32_t shiftHint);

// The path of `chosen` relative to the pack folder, both made canonical as far as they exist;
// empty when there is none, when it climbs out of the folder ("..") or when the file system
// refuses.
std::string replacementRelativePath(const std::filesystem::path& chosen, const std::filesystem::path& packFolder);

// One cycle (0 or 1) of the RDP combiner (combineL the set-combine command's first word,
// combineH its second) as a formula, e.g.
// "(C_TEXEL0(1) - C_COMBINED(0)) * C_SHADE(4) + C_COMBINED(0)".
std::string combinerColorFormula(uint32_t combineL, uint32_t combineH, uint32_t cycle);
std::string combinerAlphaFormula(uint32_t combineL, uint32_t combineH, uint32_t cycle);
// "C_COMBINED" ... "C_ZERO" by name index, "C_UNKNOWN" past the end.
const char* combinerColorInputName(uint32_t nameIndex);

// "Framebuffers #n" and "<type> #j" (Perspective, Orthographic, Rectangle, Triangle, Unknown).
std::string framebufferPairLabel(uint32_t pairIndex);
std::string projectionLabel(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex);

class Debugger {
public:
    static constexpr const char* kCallIndicesPopup = "##popupCallindices";
    // The popup's ID does not depend on the window it is opened or drawn from.
    static unsigned int callIndicesPopupId();
    // The hover triple while no call is hovered (so the first call of a frame is coloured too).
    static constexpr uint32_t kNoCall = 0xFFFFFFFFu;

    int32_t selectedLoadIndex = -1;
    int32_t selectedTileIndex = -1;
    uint32_t selectedPairIndex = 0;
    uint32_t selectedProjectionIndex = 0;
    uint32_t selectedCallIndex = 0;
    uint32_t hoveredPairIndex = kNoCall;
    uint32_t hoveredProjectionIndex = kNoCall;
    uint32_t hoveredCallIndex = kNoCall;
    bool openSelection = false;
    std::vector<CallIndices> popupCalls;
    bool paused = false;
    bool viewDepthBuffer = false;
    int32_t viewFramebufferIndex = -1;
    uint32_t viewedFramebufferAddress = 0;
    int32_t viewDrawCallIndex = -1;
    float interpolationWeight = 1.0f;
    DebuggerCamera camera;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;
    // The colour of every draw call of the newest frame, by its frame-wide index (the draw
    // call's `callIndex`); the renderer hands it to the raster shaders. 0: none.
    std::vector<uint32_t> highlightColors;
    // Built by `draw` for the texture panels of the tab.
    TextureHashPanelContext hashPanelContext;

    // The Debugger tab's contents for the newest frame. `createPreset` comes back true (and
    // `key` filled) when the user asked to turn a draw call into a draw-call preset.
    void draw(const VIRegisterWords& viRegisters, Workload& workload, FramebufferStore& framebufferStore,
              TextureCache* textureCache, DrawCallKey& key, bool& createPreset);

    // Draws the call-indices popup while it is open (an entry no longer in the workload is
    // left out) and returns `openSelection`; the game editor then opens the Debugger tab.
    bool drawCallIndicesPopup(const Workload& workload);

    // The draw calls under `x`, `y` (native pixels of the frame): rectangles containing the
    // point and triangles whose inside holds it at a depth in 0..1, nearest first and each
    // call once, become the popup's list and the popup opens. No hit changes nothing.
    void pickCalls(const Workload& workload, float x, float y);

    // The free camera switched on: started from the first perspective projection of each pair
    // in turn (so the last such pair's wins); without one it keeps the matrices it had.
    void enableFreeCamera(const Workload& workload);
    // Starts the free camera at the game's view and projection of the projection.
    void initFreeCamera(const Workload& workload, uint32_t pairIndex, uint32_t projectionIndex);

    // For the tree's headers: with a selection pending, forces the next header open exactly
    // when it lies on the selected path; returns whether it does.
    bool forceSelectionOpenState(bool onSelectedPath) const;

    // The colour slot of a draw call of `workload` (null when the call has none).
    uint32_t* highlightColorOf(const Workload& workload, const ProjectionDrawCall& call);

private:
    void colourCalls(Workload& workload, uint32_t& drawCalls, uint32_t& triangles, uint32_t& rdramSyncs);
    uint32_t callColour(const Workload& workload, const Projection& projection, const DrawCall& call) const;
};

}  // namespace Prism
