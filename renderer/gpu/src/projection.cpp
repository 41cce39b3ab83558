#include "prism/gpu/projection.h"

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
    if (drawCalls.capacity() < size_t(index) + 1) {
        drawCalls.reserve(2 * (size_t(index) + 1));
    }
    if (drawCalls.size() < size_t(index) + 1) {
        // A new entry: zero fields and empty rectangles.
        drawCalls.resize(size_t(index) + 1);
    }
    drawCalls[index] = entry;
    if (!entry.drawCall.scissor.isNull()) {
        scissorArea.merge(entry.drawCall.scissor);
    }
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
