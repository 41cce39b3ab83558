#pragma once
// Material presets: per-draw material attributes, each override switched on by one bit of
// `enabledAttributes`, and the light preset whose lights are placed at every draw call that
// gets the material.
#include "prism/common/geometry.h"
#include "prism/gpu/projection.h"
#include "prism/presets/light_preset.h"
#include "prism/presets/preset_base.h"

#include <map>
#include <string>
#include <vector>

namespace Prism {

// Enable bits of `MaterialAttributes::enabledAttributes` (0x1000 and the bits above 0x40000
// select nothing).
namespace MaterialAttribute {
enum : uint32_t {
    IgnoreNormalFactor = 0x1,
    UVDetailScale = 0x2,
    ReflectionFactor = 0x4,
    ReflectionFresnelFactor = 0x8,
    RoughnessFactor = 0x10,
    RefractionFactor = 0x20,
    ShadowCatcherFactor = 0x40,
    SpecularColor = 0x80,
    SpecularExponent = 0x100,
    SolidAlphaMultiplier = 0x200,
    ShadowAlphaMultiplier = 0x400,
    DepthOrderBias = 0x800,
    ShadowRayBias = 0x2000,
    SelfLight = 0x4000,
    LightGroupMaskBits = 0x8000,
    DiffuseColorMix = 0x10000,
    RSPLightDiffuseMix = 0x20000,
    DepthDecalBias = 0x40000,
};
}

class PresetMaterial : public PresetBase {
public:
    MaterialAttributes attributes;  // "description"
    std::string lightPresetName;
    float lightPrimColorTint = 0.0f;
    float lightPrimAlphaAttenuation = 0.0f;
    float lightEnvColorTint = 0.0f;
    float lightEnvAlphaAttenuation = 0.0f;
    float lightScale = 1.0f;
    bool interpolationEnabled = true;

    // False (with `enabled` read) when the document has no "description".
    bool readJson(const json& document) override;
    bool writeJson(json& document) const override;
};

using MaterialPresetLibrary = std::map<std::string, PresetMaterial>;

// Applies a matched material to a draw: the attributes its mask selects, its interpolation
// switch, and the enabled lights of the light preset it names, placed at the translation of
// `modelTransform` (row 3) and tinted by the draw's primitive and environment colours, which
// are appended to `frameLights`. Materials applied one after another override in order.
void applyMaterial(const PresetMaterial& material, const LightPresetLibrary& lightLibrary,
                   const float4x4& modelTransform, ProjectionDrawCall& entry,
                   std::vector<ProjectionPointLight>& frameLights);

}  // namespace Prism
