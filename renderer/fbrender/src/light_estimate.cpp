/*
 * Gathers console light records and boils the directional ones down to a single light description.
 * Records arrive from the RSP state or from a projection's list, and the sums keep growing until
 * reset clears them, so reset comes before each new gathering. Lights that share a direction merge
 * into one sum; estimateLight then picks the heaviest sum without changing it, so it can be called
 * repeatedly.
 */
#include "prism/fbrender/light_estimate.h"

#include "prism/gpu/projection.h"
#include "prism/rsp/rsp_state.h"

#include <cmath>

namespace Prism {

namespace {

// Byte i of the console record sits at host offset i ^ 3.
uint8_t consoleByte(const uint8_t record[16], uint32_t i) { return record[i ^ 3]; }

}  // namespace

void LightEstimate::reset() {
    directionalSums.clear();
    pointSums.clear();
    ambientSum[0] = ambientSum[1] = ambientSum[2] = 0.0f;
    ambientCount = 0;
}

void LightEstimate::addDirectional(const RspState& rsp, uint32_t index, bool skipPointLights) {
    // An index past the end of the light list adds nothing.
    if (index < rsp.lights.size()) {
        addDirectional(rsp.lights[index].data(), skipPointLights);
    }
}

void LightEstimate::addAmbient(const RspState& rsp, uint32_t index) {
    if (index < rsp.lights.size()) {
        addAmbient(rsp.lights[index].data());
    }
}

void LightEstimate::addDirectional(const uint8_t record[16], bool skipPointLights) {
    // A nonzero byte 3 rejects the record only when the caller asks for this check; otherwise
    // bytes 8 to 10 are taken as a direction regardless.
    if (skipPointLights && consoleByte(record, 3) != 0) {
        return;
    }
    const float r = float(consoleByte(record, 0)) / 255.0f;
    const float g = float(consoleByte(record, 1)) / 255.0f;
    const float b = float(consoleByte(record, 2)) / 255.0f;
    // Weighting by squared brightness lets strong lights dominate the average. Reds of 1.0 and 0.5
    // weigh 1 and 0.25, so they average to 1.125 / 1.25 = 0.9, not 0.75.
    const float w = r * r + g * g + b * b;
    const float direction[3] = {float(int8_t(consoleByte(record, 8))) / 127.0f,
                                float(int8_t(consoleByte(record, 9))) / 127.0f,
                                float(int8_t(consoleByte(record, 10))) / 127.0f};
    for (DirectionalSum& sum : directionalSums) {
        // Exact float comparison is enough here: equal signed bytes divided by 127 give equal
        // floats.
        if (sum.direction[0] == direction[0] && sum.direction[1] == direction[1] && sum.direction[2] == direction[2]) {
            sum.colorSum[0] += r * w;
            sum.colorSum[1] += g * w;
            sum.colorSum[2] += b * w;
            sum.weight += w;
            return;
        }
    }
    DirectionalSum sum;
    for (int i = 0; i < 3; i++) {
        sum.direction[i] = direction[i];
    }
    sum.colorSum[0] = r * w;
    sum.colorSum[1] = g * w;
    sum.colorSum[2] = b * w;
    sum.weight = w;
    directionalSums.push_back(sum);
}

void LightEstimate::addAmbient(const uint8_t record[16]) {
    for (uint32_t i = 0; i < 3; i++) {
        ambientSum[i] += float(consoleByte(record, i)) / 255.0f;
    }
    ambientCount++;
}

void LightEstimate::addProjectionLights(const Projection& projection) {
    for (const ProjectionRspLight& light : projection.rspLights) {
        if (light.ambient != 0) {
            addAmbient(light.record.data());
        } else {
            addDirectional(light.record.data(), light.point != 0);
        }
    }
}

void LightEstimate::estimateLight(LightDescription& out, float intensity, float distance) const {
    const DirectionalSum* chosen = nullptr;
    for (const DirectionalSum& sum : directionalSums) {
        // Black lights weigh zero and are passed over, which also keeps the division by weight
        // below from dividing by zero. On a tie the sum added first wins.
        if (sum.weight > 0.0f && (chosen == nullptr || sum.weight > chosen->weight)) {
            chosen = &sum;
        }
    }
    float color[3] = {0.8f, 0.7f, 0.6f};
    float direction[3] = {0.5f, 1.0f, 0.0f};
    if (chosen != nullptr) {
        for (int i = 0; i < 3; i++) {
            color[i] = chosen->colorSum[i] / chosen->weight;
            direction[i] = chosen->direction[i];
        }
    }
    float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    if (length == 0.0f) {
        // A zero direction has no place to put the light: the default direction stands in.
        direction[0] = 0.5f;
        direction[1] = 1.0f;
        direction[2] = 0.0f;
        length = std::sqrt(1.25f);
    }
    out = LightDescription{};
    for (int i = 0; i < 3; i++) {
        // Only the position uses the unit vector, putting the light exactly distance from the
        // origin; out.direction keeps its original length.
        out.position[i] = direction[i] / length * distance;
        out.direction[i] = direction[i];
        out.diffuseColor[i] = color[i] * intensity;
        out.specularColor[i] = color[i] * intensity * 0.5f;
    }
    out.attenuationRadius = 1e11f;
    out.pointRadius = distance * 0.01f;
    out.spotFalloffCosine = 1.0f;
    out.spotMaxCosine = 1.0f;
    out.shadowOffset = 0.0f;
    out.attenuationExponent = 1.0f;
    out.flickerIntensity = 0.0f;
    out.groupBits = 1;
}

}  // namespace Prism
