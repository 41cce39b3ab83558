/*
 * Reads and writes material presets and applies one to a draw call. A preset holds a full set of
 * attributes plus a bit field that says which of them replace the draw's own values. It may also
 * name a light preset, whose enabled lights are then placed at the model's origin, scaled, tinted
 * with the draw's colours and added to the frame's lights. Light presets are looked up by name on
 * each application, so the light library must be passed in along with the draw.
 */
#include "prism/presets/material_preset.h"

#include <algorithm>

namespace Prism {

using namespace presetjson;
namespace MA = MaterialAttribute;

bool PresetMaterial::readJson(const json& document) {
    if (!PresetBase::readJson(document)) {
        return false;
    }
    if (!document.contains("description")) {
        return false;
    }
    const json& d = document.at("description");
    // Everything is gathered in a local set first, so an error in one attribute leaves the
    // preset's previous attributes whole.
    MaterialAttributes a{};
    a.ignoreNormalFactor = readFloat(d, "ignoreNormalFactor", 0.0f);
    a.uvDetailScale = readFloat(d, "uvDetailScale", 0.0f);
    a.reflectionFactor = readFloat(d, "reflectionFactor", 0.0f);
    a.reflectionFresnelFactor = readFloat(d, "reflectionFresnelFactor", 0.0f);
    a.roughnessFactor = readFloat(d, "roughnessFactor", 0.0f);
    a.refractionFactor = readFloat(d, "refractionFactor", 0.0f);
    a.shadowCatcherFactor = readFloat(d, "shadowCatcherFactor", 0.0f);
    // The vector reader does not touch its target when the key is missing, so the default of 1 has
    // to be in place before the call.
    std::fill(std::begin(a.specularColor), std::end(a.specularColor), 1.0f);
    presetjson::readFloat3(d, "specularColor", a.specularColor);
    a.specularExponent = readFloat(d, "specularExponent", 1.0f);
    a.solidAlphaMultiplier = readFloat(d, "solidAlphaMultiplier", 1.0f);
    a.shadowAlphaMultiplier = readFloat(d, "shadowAlphaMultiplier", 1.0f);
    a.depthOrderBias = readFloat(d, "depthOrderBias", 0.0f);
    a.depthDecalBias = readFloat(d, "depthDecalBias", 0.0f);
    a.shadowRayBias = readFloat(d, "shadowRayBias", 0.0f);
    presetjson::readFloat3(d, "selfLight", a.selfLight);
    a.lightGroupMaskBits = readU32(d, "lightGroupMaskBits", 0);
    presetjson::readFloat4(d, "diffuseColorMix", a.diffuseColorMix);
    a.rspLightDiffuseMix = readFloat(d, "rspLightDiffuseMix", 0.0f);
    // Without this key no bit is set, and applyMaterial then leaves all of the draw's attributes
    // as they are, whatever values were read above.
    a.enabledAttributes = readU32(d, "enabledAttributes", 0);
    attributes = a;

    // These values sit at the top level of the document, beside "description" and not inside it.
    lightPresetName = readString(document, "lightPresetName", std::string());
    lightPrimColorTint = readFloat(document, "lightPrimColorTint", 0.0f);
    lightPrimAlphaAttenuation = readFloat(document, "lightPrimAlphaAttenuation", 0.0f);
    lightEnvColorTint = readFloat(document, "lightEnvColorTint", 0.0f);
    lightEnvAlphaAttenuation = readFloat(document, "lightEnvAlphaAttenuation", 0.0f);
    // The default of 1 keeps light offsets and radii at their stored size; 0 would collapse the
    // lights onto the model origin with no radius.
    lightScale = readFloat(document, "lightScale", 1.0f);
    interpolationEnabled = readBool(document, "interpolationEnabled", true);
    return true;
}

bool PresetMaterial::writeJson(json& document) const {
    if (!PresetBase::writeJson(document)) {
        return false;
    }
    const MaterialAttributes& a = attributes;
    json d = json::object();
    // Attributes are written even when their bit is off, so a value that is switched off is still
    // there after a save and a load.
    writeFloat(d, "ignoreNormalFactor", a.ignoreNormalFactor);
    writeFloat(d, "uvDetailScale", a.uvDetailScale);
    writeFloat(d, "reflectionFactor", a.reflectionFactor);
    writeFloat(d, "reflectionFresnelFactor", a.reflectionFresnelFactor);
    writeFloat(d, "roughnessFactor", a.roughnessFactor);
    writeFloat(d, "refractionFactor", a.refractionFactor);
    writeFloat(d, "shadowCatcherFactor", a.shadowCatcherFactor);
    Prism::writeFloat3(a.specularColor, d["specularColor"]);
    writeFloat(d, "specularExponent", a.specularExponent);
    writeFloat(d, "solidAlphaMultiplier", a.solidAlphaMultiplier);
    writeFloat(d, "shadowAlphaMultiplier", a.shadowAlphaMultiplier);
    writeFloat(d, "depthOrderBias", a.depthOrderBias);
    writeFloat(d, "depthDecalBias", a.depthDecalBias);
    writeFloat(d, "shadowRayBias", a.shadowRayBias);
    Prism::writeFloat3(a.selfLight, d["selfLight"]);
    writeUnsigned(d, "lightGroupMaskBits", a.lightGroupMaskBits);
    Prism::writeFloat4(a.diffuseColorMix, d["diffuseColorMix"]);
    writeFloat(d, "rspLightDiffuseMix", a.rspLightDiffuseMix);
    // Has to be saved with the values, since it alone decides which of them take effect when the
    // preset is applied.
    writeUnsigned(d, "enabledAttributes", a.enabledAttributes);
    document["description"] = std::move(d);

    document["lightPresetName"] = lightPresetName;
    writeFloat(document, "lightPrimColorTint", lightPrimColorTint);
    writeFloat(document, "lightPrimAlphaAttenuation", lightPrimAlphaAttenuation);
    writeFloat(document, "lightEnvColorTint", lightEnvColorTint);
    writeFloat(document, "lightEnvAlphaAttenuation", lightEnvAlphaAttenuation);
    writeFloat(document, "lightScale", lightScale);
    document["interpolationEnabled"] = interpolationEnabled;
    return true;
}

void applyMaterial(const PresetMaterial& material, const LightPresetLibrary& lightLibrary,
                   const float4x4& modelTransform, ProjectionDrawCall& entry,
                   std::vector<ProjectionPointLight>& frameLights) {
    DrawCall& call = entry.drawCall;
    // A reference into the entry, so the assignments below change the draw itself.
    MaterialAttributes& c = call.materialAttributes;
    const MaterialAttributes& m = material.attributes;
    const uint32_t bits = m.enabledAttributes;
    const auto copy3 = [](float* dst, const float* src) { std::copy(src, src + 3, dst); };
    // Each bit guards one attribute, and an attribute whose bit is off keeps the draw's value.
    // When several materials are applied in turn they therefore add up, and the last one that
    // enables an attribute decides it.
    if (bits & MA::IgnoreNormalFactor) c.ignoreNormalFactor = m.ignoreNormalFactor;
    if (bits & MA::UVDetailScale) c.uvDetailScale = m.uvDetailScale;
    if (bits & MA::ReflectionFactor) c.reflectionFactor = m.reflectionFactor;
    if (bits & MA::ReflectionFresnelFactor) c.reflectionFresnelFactor = m.reflectionFresnelFactor;
    if (bits & MA::RoughnessFactor) c.roughnessFactor = m.roughnessFactor;
    if (bits & MA::RefractionFactor) c.refractionFactor = m.refractionFactor;
    if (bits & MA::ShadowCatcherFactor) c.shadowCatcherFactor = m.shadowCatcherFactor;
    if (bits & MA::SpecularColor) copy3(c.specularColor, m.specularColor);
    if (bits & MA::SpecularExponent) c.specularExponent = m.specularExponent;
    if (bits & MA::SolidAlphaMultiplier) c.solidAlphaMultiplier = m.solidAlphaMultiplier;
    if (bits & MA::ShadowAlphaMultiplier) c.shadowAlphaMultiplier = m.shadowAlphaMultiplier;
    if (bits & MA::DepthOrderBias) c.depthOrderBias = m.depthOrderBias;
    if (bits & MA::DepthDecalBias) c.depthDecalBias = m.depthDecalBias;
    if (bits & MA::ShadowRayBias) c.shadowRayBias = m.shadowRayBias;
    if (bits & MA::SelfLight) copy3(c.selfLight, m.selfLight);
    if (bits & MA::LightGroupMaskBits) c.lightGroupMaskBits = m.lightGroupMaskBits;
    if (bits & MA::DiffuseColorMix) std::copy(m.diffuseColorMix, m.diffuseColorMix + 4, c.diffuseColorMix);
    if (bits & MA::RSPLightDiffuseMix) c.rspLightDiffuseMix = m.rspLightDiffuseMix;

    // No bit guards this flag, so the last material applied decides it. It is set before the light
    // lookup because the returns below would otherwise skip it for materials without lights.
    entry.interpolationEnabled = material.interpolationEnabled ? 1 : 0;

    if (material.lightPresetName.empty()) {
        return;
    }
    // An unknown name adds no lights and is not an error. The enabled flag of the light preset is
    // not consulted here, only that of each light, so a preset kept out of the frame-wide list can
    // still serve a material.
    const auto preset = lightLibrary.find(material.lightPresetName);
    if (preset == lightLibrary.end()) {
        return;
    }
    const float t = material.lightPrimColorTint;
    const float a = material.lightPrimAlphaAttenuation;
    const float u = material.lightEnvColorTint;
    const float b = material.lightEnvAlphaAttenuation;
    const float s = material.lightScale;
    // The fourth row of the model transform is taken as the model's position.
    const float4& origin = modelTransform[3];
    for (const auto& [name, light] : preset->second.lights) {
        if (!light.enabled) {
            continue;
        }
        // Works on a copy because the same preset light may be placed again for other draws, each
        // time from its stored values.
        LightDescription placed = light.description;
        for (int i = 0; i < 3; i++) {
            // The stored position is an offset from the model: origin 100, scale 2 and offset 5
            // give 110.
            placed.position[i] = origin[i] + s * light.description.position[i];
            if (t > 0.0f) {
                // Blends from no change at 0 to the full primitive colour at 1: strength 0.5 and
                // colour 0.2 give 1 + 0.5 * (0.2 - 1) = 0.6. A strength of zero or less skips the
                // step.
                const float f = 1.0f + t * (call.primColor[i] - 1.0f);
                placed.diffuseColor[i] *= f;
                placed.specularColor[i] *= f;
            }
            if (u > 0.0f) {
                // Multiplies on top of the primitive tint, so factors of 0.6 and 0.5 leave 0.3 of
                // the stored colour.
                const float f = 1.0f + u * (call.envColor[i] - 1.0f);
                placed.diffuseColor[i] *= f;
                placed.specularColor[i] *= f;
            }
        }
        // The radius follows the same scale as the offset and is then dimmed by the alphas: radius
        // 500 at scale 2 is 1000, and with attenuation 1 and primitive alpha 0.25 it becomes 250.
        placed.attenuationRadius = light.description.attenuationRadius * s;
        if (a > 0.0f) {
            placed.attenuationRadius *= 1.0f + a * (call.primColor[3] - 1.0f);
        }
        // Applied after the primitive alpha, so both reductions multiply. At an attenuation of 1
        // and an alpha of 0 the radius ends at 0, yet the light is still added.
        if (b > 0.0f) {
            placed.attenuationRadius *= 1.0f + b * (call.envColor[3] - 1.0f);
        }
        frameLights.push_back(toFrameLight(placed));
    }
}

}  // namespace Prism
