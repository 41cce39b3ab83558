#pragma once
// Scene presets: the scene-wide lighting, global-illumination and tone-mapping values.
#include "prism/presets/preset_base.h"

#include <map>
#include <string>

namespace Prism {

class PresetScene : public PresetBase {
public:
    bool estimateAmbientLight = true;
    float ambientLightIntensity = 0.03f;
    // Colours: RGB in the first three floats; the fourth is always 0.
    float ambientBaseColor[4] = {0.03f, 0.03f, 0.03f, 0.0f};
    float ambientNoGIColor[4] = {0.03f, 0.03f, 0.03f, 0.0f};
    float eyeLightDiffuseColor[4] = {0.008f, 0.008f, 0.008f, 0.0f};
    float eyeLightSpecularColor[4] = {0.004f, 0.004f, 0.004f, 0.0f};
    float giDiffuseStrength = 1.5f;
    float giBackgroundStrength = 0.5f;
    float tonemapExposure = 0.35f;
    float tonemapWhite = 1.05f;
    float tonemapBlack = 0.0f;
    float minLuminance = 0.3f;
    float luminanceRange = 0.0f;
    float lumaUpdateTime = 1.1f;

    // Missing keys give the reading defaults (false, true, 0.03 and zeros), not the values
    // above.
    bool readJson(const json& document) override;
    bool writeJson(json& document) const override;
};

using ScenePresetLibrary = std::map<std::string, PresetScene>;

}  // namespace Prism
