#pragma once
// The preset libraries the renderer state owns, one per kind, with the edit state of the
// inspector's two library windows. All of them start empty; nothing in the renderer fills
// them, so the per-frame use of the presets finds nothing until a tool does.
#include "prism/presets/draw_call_preset.h"
#include "prism/presets/light_preset.h"
#include "prism/presets/material_preset.h"
#include "prism/presets/preset_library_window.h"
#include "prism/presets/scene_preset.h"

namespace Prism {

struct PresetLibrary {
    DrawCallPresetLibrary drawCalls;
    LightPresetLibrary lights;
    MaterialPresetLibrary materials;
    ScenePresetLibrary scenes;
    PresetLibraryWindow drawCallWindow;
    MaterialLibraryWindow materialWindow;

    // The materials to apply to a draw, in order (indices into `drawCalls.materials`).
    std::span<const uint32_t> matchMaterials(const DrawCall& call, const std::vector<DrawCallTile>& textures) {
        return drawCalls.match(DrawCallKey::fromDrawCall(call, textures), materials);
    }
};

}  // namespace Prism
