#pragma once
// Light presets: named sets of named lights. The lights of every enabled light preset join
// each frame's light list as they are; a material that names a light preset places that
// preset's lights at the draw calls it is applied to.
#include "prism/gpu/projection.h"
#include "prism/presets/preset_base.h"

#include <map>
#include <string>
#include <vector>

namespace Prism {

// One light; the frame's light list holds records of this layout (80 bytes).
struct LightDescription {
    float position[3] = {};
    float direction[3] = {};
    float diffuseColor[3] = {};
    float attenuationRadius = 0.0f;
    float pointRadius = 0.0f;
    float spotFalloffCosine = 0.0f;
    float spotMaxCosine = 0.0f;
    float specularColor[3] = {};
    float shadowOffset = 0.0f;
    float attenuationExponent = 0.0f;
    float flickerIntensity = 0.0f;
    uint32_t groupBits = 0;

    // The values a document's missing keys give.
    static LightDescription readingDefaults();
    bool operator==(const LightDescription&) const = default;
};

static_assert(sizeof(LightDescription) == 80);
static_assert(sizeof(LightDescription) == sizeof(ProjectionPointLight));

// The frame light-list record of a light, and back.
ProjectionPointLight toFrameLight(const LightDescription& light);
// Only the tests call this: it serves the developer tools, which the program never opens.
LightDescription fromFrameLight(const ProjectionPointLight& light);

// A light description from a "description" object (keys missing: reading defaults), and the
// object written back.
LightDescription readLightDescription(const json& document);
void writeLightDescription(const LightDescription& light, json& document);

struct LightPresetEntry {
    LightDescription description;
    bool enabled = false;

    bool operator==(const LightPresetEntry&) const = default;
};

class PresetLights : public PresetBase {
public:
    std::map<std::string, LightPresetEntry> lights;  // by name, byte order

    // False when the document has no "lights". Elements without a "name", a "description"
    // or an "enabled" key, and elements with an empty name, are skipped; a name read again
    // replaces the earlier light of that name.
    bool readJson(const json& document) override;
    // Appends one {"name", "description", "enabled"} element per light to "lights" (no key
    // at all when the preset has no lights).
    bool writeJson(json& document) const override;
};

using LightPresetLibrary = std::map<std::string, PresetLights>;

// The lights that join every frame: each enabled light of each enabled light preset, in name
// order, appended unchanged.
void appendEnabledPresetLights(const LightPresetLibrary& library, std::vector<ProjectionPointLight>& frameLights);

}  // namespace Prism
