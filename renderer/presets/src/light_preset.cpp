/*
 * Converts light presets between JSON, their stored description and the light layout used by a
 * frame. Reading starts from a set of reading defaults and replaces the values that the document
 * holds. Preset lights are kept by name, and an enabled light of an enabled preset is appended to
 * the frame's list just as it was stored.
 */
#include "prism/presets/light_preset.h"

#include <bit>

namespace Prism {

using namespace presetjson;

// Values for keys that a document leaves out. Members not set here keep the initial values of the
// type, so a change to those also changes how incomplete documents are read.
LightDescription LightDescription::readingDefaults() {
    LightDescription d;
    d.direction[1] = -10.0f;
    d.diffuseColor[0] = d.diffuseColor[1] = d.diffuseColor[2] = 1.0f;
    d.attenuationRadius = 500.0f;
    d.pointRadius = 5.0f;
    d.spotFalloffCosine = 1.0f;
    d.spotMaxCosine = 1.0f;
    d.specularColor[0] = d.specularColor[1] = d.specularColor[2] = 0.5f;
    d.shadowOffset = 5.0f;
    d.attenuationExponent = 1.0f;
    d.flickerIntensity = 0.0f;
    d.groupBits = 1;
    return d;
}

// The bits are reinterpreted, not converted field by field. The compiler checks that both types
// have the same size and are trivially copyable, but not that their fields line up, so a change in
// the order of one must be made in the other.
ProjectionPointLight toFrameLight(const LightDescription& light) { return std::bit_cast<ProjectionPointLight>(light); }

LightDescription fromFrameLight(const ProjectionPointLight& light) { return std::bit_cast<LightDescription>(light); }

LightDescription readLightDescription(const json& document) {
    LightDescription d = LightDescription::readingDefaults();
    // The vector readers leave their target alone when the key is missing, so the default
    // survives. An array shorter than three raises an error and further elements are ignored.
    presetjson::readFloat3(document, "position", d.position);
    presetjson::readFloat3(document, "direction", d.direction);
    // The current value is passed as the fallback: without this key the radius stays 500.
    d.attenuationRadius = readFloat(document, "attenuationRadius", d.attenuationRadius);
    d.pointRadius = readFloat(document, "pointRadius", d.pointRadius);
    d.spotFalloffCosine = readFloat(document, "spotFalloffCosine", d.spotFalloffCosine);
    d.spotMaxCosine = readFloat(document, "spotMaxCosine", d.spotMaxCosine);
    presetjson::readFloat3(document, "diffuseColor", d.diffuseColor);
    presetjson::readFloat3(document, "specularColor", d.specularColor);
    d.shadowOffset = readFloat(document, "shadowOffset", d.shadowOffset);
    d.attenuationExponent = readFloat(document, "attenuationExponent", d.attenuationExponent);
    d.flickerIntensity = readFloat(document, "flickerIntensity", d.flickerIntensity);
    d.groupBits = readU32(document, "groupBits", d.groupBits);
    return d;
}

void writeLightDescription(const LightDescription& light, json& document) {
    // Indexing with a missing key creates it, and the writer then fills that new element with an
    // array of three numbers.
    Prism::writeFloat3(light.position, document["position"]);
    Prism::writeFloat3(light.direction, document["direction"]);
    writeFloat(document, "attenuationRadius", light.attenuationRadius);
    writeFloat(document, "pointRadius", light.pointRadius);
    writeFloat(document, "spotFalloffCosine", light.spotFalloffCosine);
    writeFloat(document, "spotMaxCosine", light.spotMaxCosine);
    Prism::writeFloat3(light.diffuseColor, document["diffuseColor"]);
    Prism::writeFloat3(light.specularColor, document["specularColor"]);
    writeFloat(document, "shadowOffset", light.shadowOffset);
    writeFloat(document, "attenuationExponent", light.attenuationExponent);
    writeFloat(document, "flickerIntensity", light.flickerIntensity);
    writeUnsigned(document, "groupBits", light.groupBits);
}

bool PresetLights::readJson(const json& document) {
    if (!PresetBase::readJson(document)) {
        return false;
    }
    // A document without the list is refused, but the enabled flag has already been taken from it
    // by then.
    if (!document.contains("lights")) {
        return false;
    }
    for (const json& element : document.at("lights")) {
        // An incomplete entry is skipped and the rest are still read. A value of the wrong type
        // raises an error instead, which ends the whole read.
        if (!element.contains("name") || !element.contains("description") || !element.contains("enabled")) {
            continue;
        }
        const std::string name = element.at("name").get<std::string>();
        if (name.empty()) {
            continue;
        }
        LightPresetEntry entry;
        entry.description = readLightDescription(element.at("description"));
        entry.enabled = element.at("enabled").get<bool>();
        // Entries are merged into the lights already held, and a repeated name replaces the
        // earlier one: of two entries with the same name, the second stays.
        lights[name] = entry;
    }
    return true;
}

bool PresetLights::writeJson(json& document) const {
    if (!PresetBase::writeJson(document)) {
        return false;
    }
    for (const auto& [name, entry] : lights) {
        json element = json::object();
        element["name"] = name;
        json description = json::object();
        writeLightDescription(entry.description, description);
        element["description"] = std::move(description);
        element["enabled"] = entry.enabled;
        // The first push turns the missing element into an array. If the document already has a
        // "lights" array, the entries are added to its end.
        document["lights"].push_back(std::move(element));
    }
    return true;
}

// Both switches have to be on, the preset's and the light's own. Positions are used as stored,
// unlike in applyMaterial, which places them relative to a model. Lights already in the list stay.
void appendEnabledPresetLights(const LightPresetLibrary& library, std::vector<ProjectionPointLight>& frameLights) {
    for (const auto& [presetName, preset] : library) {
        if (!preset.enabled) {
            continue;
        }
        for (const auto& [lightName, entry] : preset.lights) {
            if (entry.enabled) {
                frameLights.push_back(toFrameLight(entry.description));
            }
        }
    }
}

}  // namespace Prism
