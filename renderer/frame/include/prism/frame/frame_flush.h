// The end of a frame: the RDP full sync closes the last draw call and pair, checks the
// sampled tiles and blenders, derives each draw's render flags and shader descriptor, gives
// each draw its material defaults, replays the frame's TMEM loads so every sampled tile has
// a texture id, stamps the workload and hands it on, then starts the next frame.
//
// What lives above the frame state (the shader cache, the material and light presets, the
// GPU work of the frame, the inspector and the workload queue) is reached through
// FrameFlushHooks; an empty hook is skipped.
#pragma once

#include "prism/frame/vi_registers.h"
#include "prism/frame/workload.h"

#include <cstdint>
#include <functional>

namespace Prism {

class RendererState;

struct FrameFlushHooks {
    // A specialised shader for a draw's descriptor is wanted (not asked for fill draws).
    std::function<void(const ProjectionDrawCall::ShaderDescription&)> prepareShader;
    // The frame's enabled light presets become point lights of the workload.
    std::function<void(Workload&)> addFrameLights;
    // The material presets matching the draw are applied over its defaults.
    std::function<void(Workload&, ProjectionDrawCall&)> applyMaterialPresets;
    // A world-vertex projection (with the renderer state's estimate switch on) receives one
    // far light estimated from the lights its draws used.
    std::function<void(Projection&)> estimateProjectionLight;
    // The frame's GPU work after the draw pass: uploads, and with `renderToRam` the pairs
    // rendered into RDRAM. Empty: the loads are replayed and the tiles resolved only.
    std::function<void(RendererState&, bool renderToRam)> renderFrame;
    // Developer mode: the inspector window.
    std::function<void(RendererState&)> inspect;
    // Publishes the stamped record and answers the record the next frame fills (null: the
    // same record is reused).
    std::function<Workload*(Workload&)> pushWorkload;
    // "Present Early": the screen update, forced, for a VI snapshot of the history that
    // shows a framebuffer the frame drew. `presentEarlyBlocked` answers whether the hot key
    // turned presenting early off.
    std::function<void(const VIRegisters&)> updateScreen;
    std::function<bool()> presentEarlyBlocked;
    // The display-list driver stops taking extended commands.
    std::function<void()> clearExtendedOpcode;
    // Stamps the debugger's view and limits into the published record.
    std::function<void(Workload&)> stampDebugger;
};

// Render flag bits of a draw.
namespace RenderFlag {
enum : uint32_t {
    kRect = 1u << 0,
    kNoN = 1u << 1,
    kCulling = 1u << 2,
    kSmoothShade = 1u << 3,
    kLinearFiltering = 1u << 4,
    kBlenderApproximationShift = 5,
    kGenericTiles = 1u << 7,
    kExceedsTmem = 1u << 8,
    kTile0AddressShift = 9,
    kTile1AddressShift = 13,
    kUsesTexture0 = 1u << 17,
    kUsesTexture1 = 1u << 18,
    kTile0SamplerShift = 19,
    kTile1SamplerShift = 23,
    kUpscale2D = 1u << 27,
    kScaleLOD = 1u << 28,
    kHDR = 1u << 29,
    kSampleShiftShift = 30,
};
}

// The developer texts of the frame flush.
extern const char* const kHorizontalClampText;
extern const char* const kVerticalClampText;
extern const char* const kTmemOverflowText;
extern const char* const kBlenderText;

// Key of one reinterpretation of a tile copy within a frame (hashed with XXH3-64).
struct ReinterpretKey {
    uint64_t srcTileId = 0;
    uint64_t tlutHash = 0;
    uint8_t dstSiz = 0;
    uint8_t dstFmt = 0;
    uint8_t ulScaleS = 1;
    uint8_t ulScaleT = 1;
    uint32_t texelShiftS = 0;
    uint32_t texelShiftT = 0;
    uint32_t texelMaskS = 0xFFFFFFFFu;
    uint32_t texelMaskT = 0xFFFFFFFFu;
    uint32_t zero = 0;
};
static_assert(sizeof(ReinterpretKey) == 40);

// Ends the frame (see above).
void frameFlush(RendererState& state, const FrameFlushHooks& hooks);

// Replays the loads of pair `pairIndex`'s draws into TMEM and gives each valid tile its
// texture id; both cursors advance in place.
void replayLoadsAndResolveTiles(RendererState& state, uint32_t pairIndex, uint32_t& loadCursor,
                                uint32_t& tileCursor);

// The render flags of one draw that come from its own state and the configuration (bits 0
// to 6, 17 to 18 and 27 to 31), before the tiles are looked at.
struct RenderFlagInputs {
    uint32_t projectionType = 0;
    bool threePointFiltering = true;
    uint32_t upscale2D = 1;
    bool scaleLOD = false;
    bool usesHDR = false;
    uint32_t msaaSampleShift = 0;
};
uint32_t drawRenderFlags(const DrawCall& draw, const RenderFlagInputs& inputs);
// The render flags a draw's tiles give (bits 7 to 16 and 19 to 26): a tile past the end of
// TMEM; the first two tiles' address modes and native samplers, or, with level of detail on,
// the first tile's for both, and generic tiles where a later tile differs from the first in
// mode, format or size. `drawTiles` and `tiles` hold `tileCount` entries each.
uint32_t tileRenderFlags(const DrawCallTile* drawTiles, const interop::RDPTile* tiles, uint32_t tileCount,
                         uint32_t otherModeH);

// Sets the material attributes of a draw to the frame's defaults.
void setDefaultMaterial(DrawCall& draw, bool useDefaultValue, float defaultValue);

}  // namespace Prism
