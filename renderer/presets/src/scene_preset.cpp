/*
 * Loads and saves the scene-wide lighting, global illumination, tonemapping and luminance settings
 * of a preset as JSON. Both directions run the PresetBase step first and stop with false if it
 * fails, before touching any field or key handled here. The two methods share no key table, so a
 * key renamed in one must be renamed in the other or the setting no longer survives a save and
 * reload.
 */
#include "prism/presets/scene_preset.h"

namespace Prism {

using namespace presetjson;

bool PresetScene::readJson(const json& document) {
    if (!PresetBase::readJson(document)) {
        return false;
    }
    static constexpr float kBlack[4] = {};
    estimateAmbientLight = readBool(document, "estimateAmbientLight", true);
    ambientLightIntensity = readFloat(document, "ambientLightIntensity", 0.03f);
    // Entry i here pairs with key i in kColorKeys, so both arrays must keep the same order.
    float* const colors[4] = {ambientBaseColor, ambientNoGIColor, eyeLightDiffuseColor, eyeLightSpecularColor};
    static constexpr const char* kColorKeys[4] = {"ambientBaseColor", "ambientNoGIColor", "eyeLightDiffuseColor",
                                                  "eyeLightSpecularColor"};
    for (int i = 0; i < 4; i++) {
        // Starts again from black for each colour, so no component carries over from the previous
        // one.
        float value[3] = {kBlack[0], kBlack[1], kBlack[2]};
        presetjson::readFloat3(document, kColorKeys[i], value);
        // Copies components 0 to 2 only; the loop writes no further element of the destination.
        colors[i][0] = value[0];
        colors[i][1] = value[1];
        colors[i][2] = value[2];
    }
    giDiffuseStrength = readFloat(document, "giDiffuseStrength", 0.0f);
    giBackgroundStrength = readFloat(document, "giBackgroundStrength", 0.0f);
    tonemapExposure = readFloat(document, "tonemapExposure", 0.0f);
    tonemapWhite = readFloat(document, "tonemapWhite", 0.0f);
    tonemapBlack = readFloat(document, "tonemapBlack", 0.0f);
    minLuminance = readFloat(document, "minLuminance", 0.0f);
    luminanceRange = readFloat(document, "luminanceRange", 0.0f);
    lumaUpdateTime = readFloat(document, "lumaUpdateTime", 0.0f);
    return true;
}

bool PresetScene::writeJson(json& document) const {
    if (!PresetBase::writeJson(document)) {
        return false;
    }
    document["estimateAmbientLight"] = estimateAmbientLight;
    writeFloat(document, "ambientLightIntensity", ambientLightIntensity);
    // The colour comes first and its destination entry second, unlike the writeFloat calls, which
    // take document, key and value.
    Prism::writeFloat3(ambientBaseColor, document["ambientBaseColor"]);
    Prism::writeFloat3(ambientNoGIColor, document["ambientNoGIColor"]);
    Prism::writeFloat3(eyeLightDiffuseColor, document["eyeLightDiffuseColor"]);
    Prism::writeFloat3(eyeLightSpecularColor, document["eyeLightSpecularColor"]);
    writeFloat(document, "giDiffuseStrength", giDiffuseStrength);
    writeFloat(document, "giBackgroundStrength", giBackgroundStrength);
    writeFloat(document, "tonemapExposure", tonemapExposure);
    writeFloat(document, "tonemapWhite", tonemapWhite);
    writeFloat(document, "tonemapBlack", tonemapBlack);
    writeFloat(document, "minLuminance", minLuminance);
    writeFloat(document, "luminanceRange", luminanceRange);
    writeFloat(document, "lumaUpdateTime", lumaUpdateTime);
    return true;
}

}  // namespace Prism
