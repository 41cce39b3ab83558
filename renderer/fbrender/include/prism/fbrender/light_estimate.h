// The renderer's own light for a projection, estimated from the lights the game loaded into
// the RSP for the draws under it: the directional lights are summed by direction, weighted
// by their brightness, and the strongest direction becomes one light placed far away along
// it. Used on the display-list thread only.
#pragma once

#include "prism/presets/light_preset.h"

#include <cstdint>
#include <vector>

namespace Prism {

class RspState;
struct Projection;

struct LightEstimate {
    struct DirectionalSum {
        float direction[3] = {};
        float colorSum[3] = {};
        float weight = 0.0f;
    };

    std::vector<DirectionalSum> directionalSums;
    std::vector<DirectionalSum> pointSums;  // emptied with the rest; nothing adds to it yet
    float ambientSum[3] = {};
    uint32_t ambientCount = 0;

    void reset();
    // Light `index` of the RSP state; a point light (console byte 3 non-zero) is ignored
    // when `skipPointLights` is set.
    // Only the tests call these two: the frame flush estimates from a projection's light list, and
    // only when estimation is switched on, which nothing does.
    void addDirectional(const RspState& rsp, uint32_t index, bool skipPointLights);
    void addAmbient(const RspState& rsp, uint32_t index);
    // The same from a light record in the RSP's host word order.
    void addDirectional(const uint8_t record[16], bool skipPointLights);
    void addAmbient(const uint8_t record[16]);
    // The lights a projection gathered from its lit draws, in order: each directional light
    // (its point lights skipped when its draw lit points), each ambient light.
    void addProjectionLights(const Projection& projection);
    // The strongest gathered direction (the first on ties), or the default light when none
    // has any weight, as a light `distance` away along it.
    void estimateLight(LightDescription& out, float intensity, float distance) const;
};

}  // namespace Prism
