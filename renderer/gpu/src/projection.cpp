/*
 * Gathers one projection's draw calls, point lights and raw light records, and the union of its
 * calls' scissors. Clearing resets the call count but leaves the old elements in drawCalls, so
 * readers must go by drawCount and not by the vector's size.
 */
#include "prism/gpu/projection.h"

#include <algorithm>

namespace Prism {

void Projection::clear() {
    type = 0;
    transformIndex = 0;
    flag = 0;
    drawCount = 0;
    pointLightCount = 0;
    scissorArea.reset();
    rspLights.clear();
    pointLights.clear();
}

void Projection::addDrawCall(const ProjectionDrawCall& entry) {
    const uint32_t index = drawCount;
    drawCount = index + 1;
    // Reserves twice the needed length, so repeated appends seldom reallocate: with capacity 4,
    // the fifth call (index 4) reserves 10.
    if (drawCalls.capacity() < size_t(index) + 1) {
        drawCalls.reserve(2 * (size_t(index) + 1));
    }
    if (drawCalls.size() < size_t(index) + 1) {
        // A new entry: zero fields and empty rectangles.
        drawCalls.resize(size_t(index) + 1);
    }
    // Overwrites the whole element, since after a clear this slot can still hold a call from
    // before.
    drawCalls[index] = entry;
    if (!entry.drawCall.scissor.isNull()) {
        scissorArea.merge(entry.drawCall.scissor);
    }
}

void Projection::addLight(const uint8_t record[16], bool point) {
    ProjectionRspLight light;
    std::copy_n(record, light.record.size(), light.record.begin());
    light.point = point ? 1 : 0;
    rspLights.push_back(light);
}

void Projection::finishLights(const uint8_t ambientRecord[16]) {
    ProjectionRspLight light;
    std::copy_n(ambientRecord, light.record.size(), light.record.begin());
    light.ambient = 1;
    rspLights.push_back(light);
}

void Projection::addLight(const ProjectionPointLight& light) {
    const uint32_t index = pointLightCount;
    pointLightCount = index + 1;
    if (pointLights.capacity() < size_t(index) + 1) {
        pointLights.reserve(2 * (size_t(index) + 1));
    }
    if (pointLights.size() < size_t(index) + 1) {
        pointLights.resize(size_t(index) + 1);
    }
    pointLights[index] = light;
}

}  // namespace Prism
