/*
 * Collects one frame's debug shapes and turns them into draw lists grouped by layer and primitive
 * kind. reset empties the lists and takes in the frame's input; endFrame then adds the unsorted
 * lists as they stand, has sortSortedSet order the sorted ones by distance from the reference
 * point, and adds the text. The vertex lists sit in flat arrays indexed by layer and kind. Draw
 * lists point into those arrays, so they hold good only until the vertices change or are cleared.
 */
#include "prism/inspector/debug_draw.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace Prism {

namespace {

constexpr uint32_t kVerticesPerPrimitive[DebugDrawContext::kKindCount] = {3, 2, 1};

// A primitive waiting to be ordered: its mean squared distance from the reference point and its
// first vertex. Sorting these small entries spares moving whole vertices on each swap.
struct SortEntry {
    float key = 0.0f;
    DebugDrawVertex* first = nullptr;
};
static_assert(sizeof(SortEntry) == 16);

// One buffer per kind, kept from frame to frame and shared by every context.
std::array<DebugDrawArray<SortEntry>, DebugDrawContext::kKindCount>& sortBuffers() {
    static std::array<DebugDrawArray<SortEntry>, DebugDrawContext::kKindCount> buffers;
    return buffers;
}

bool isInfinite(float value) { return (std::bit_cast<uint32_t>(value) & 0x7FFFFFFFu) == 0x7F800000u; }

DebugDrawContext staticContext;
DebugDrawContext* currentContext = &staticContext;

}  // namespace

// An infinite plane counts as unset in reset, so input that fills in no planes gives a culling
// plane count of 0.
DebugDrawContext::FrameInput::FrameInput() {
    for (auto& plane : planes) {
        for (float& component : plane) {
            component = std::numeric_limits<float>::infinity();
        }
    }
}

DebugDrawContext::DebugDrawContext() {
    matrixStack.push(DebugDrawMatrix{});
    wordStack.push(0xFFFFFFFFu);
    sizeStack.push(1.0f);
    alphaStack.push(1.0f);
    flagStack.push(0);
    pushLayer(0);
    idSeedStack.push(0x811C9DC5u);
}

DebugDrawContext::~DebugDrawContext() {
    for (uint32_t i = 0; i < unsortedLists.size(); i++) {
        delete unsortedLists[i];
    }
    for (uint32_t i = 0; i < sortedLists.size(); i++) {
        delete sortedLists[i];
    }
    for (uint32_t i = 0; i < textLists.size(); i++) {
        delete textLists[i];
    }
}

void DebugDrawContext::clearInteraction() {
    activeId = 0;
    hoveredId = 0;
    activeDepth = std::numeric_limits<float>::max();
}

void DebugDrawContext::reset() {
    primitiveMode = 0;
    primitiveKind = kNoKind;

    for (uint32_t i = 0; i < unsortedLists.size(); i++) {
        unsortedLists[i]->vertices.clear();
    }
    for (uint32_t i = 0; i < sortedLists.size(); i++) {
        sortedLists[i]->vertices.clear();
    }
    drawLists.clear();
    for (uint32_t i = 0; i < textLists.size(); i++) {
        textLists[i]->clear();
    }
    textDrawLists.clear();
    textBuffer.clear();
    sortedThisFrame = false;
    frameEnded = false;

    float* direction = frameInput.direction;
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                   direction[2] * direction[2]);
    // A zero direction stays zero rather than becoming NaN.
    if (length > 0.0f) {
        for (int i = 0; i < 3; i++) {
            direction[i] /= length;
        }
    }

    // The old state has to be saved before the new one overwrites it, or the press test below
    // would never see a change.
    for (uint32_t i = 0; i < kActionCount; i++) {
        actionsBefore[i] = actionsNow[i];
        actionsNow[i] = frameInput.actions[i];
    }

    cullingPlaneCount = 0;
    for (int plane = frameInput.dropFirstPlane ? 1 : 0; plane < 6; plane++) {
        // Planes with an infinite fourth component are left out and the rest are packed together.
        // With only planes 0 and 3 finite the count is 2, or 1 when dropFirstPlane is set.
        if (!isInfinite(frameInput.planes[plane][3])) {
            std::copy(frameInput.planes[plane], frameInput.planes[plane] + 4, cullingPlanes[cullingPlaneCount++]);
        }
    }

    // True only in the frame where an action goes from up to down, so holding it changes the mode
    // once. When several start together, action 4 wins over 2, and 2 over 3.
    auto pressed = [this](int action) { return actionsNow[action] && !actionsBefore[action]; };
    int newMode = -1;
    if (pressed(4)) {
        newMode = 0;
    } else if (pressed(2)) {
        newMode = 1;
    } else if (pressed(3)) {
        newMode = 2;
    }
    if (newMode >= 0) {
        mode = newMode;
        clearInteraction();
    }
    if (pressed(1)) {
        localFlag = !localFlag;
        clearInteraction();
    }
}

void DebugDrawContext::pushLayer(int32_t layer) {
    uint32_t index = 0;
    while (index < layerMap.size() && layerMap[index] != layer) {
        index++;
    }
    // A new layer adds one list per kind to both sets and one text list, all at matching
    // positions, which keeps `index * kKindCount + kind` valid. A layer seen before gets its old
    // lists back.
    if (index == layerMap.size()) {
        layerMap.push(layer);
        for (uint32_t kind = 0; kind < kKindCount; kind++) {
            unsortedLists.push(new DebugDrawVertexList());
            sortedLists.push(new DebugDrawVertexList());
        }
        textLists.push(new DebugDrawArray<DebugDrawText>());
    }
    layerStack.push(layer);
    currentLayerIndex = index;
}

void DebugDrawContext::endFrame() {
    frameEnded = true;
    for (uint32_t i = 0; i < unsortedLists.size(); i++) {
        const DebugDrawArray<DebugDrawVertex>& vertices = unsortedLists[i]->vertices;
        if (!vertices.empty()) {
            // The flat position splits back into layer and kind: with three kinds, i = 4 is kind 1
            // of the second layer.
            drawLists.push({uint32_t(layerMap[i / kKindCount]), i % kKindCount, vertices.data(), vertices.size()});
        }
    }
    // The sort appends to drawLists, so a second run in the same frame would add its lists twice.
    if (!sortedThisFrame) {
        sortSortedSet();
    }
    for (uint32_t i = 0; i < textLists.size(); i++) {
        const DebugDrawArray<DebugDrawText>& records = *textLists[i];
        if (!records.empty()) {
            textDrawLists.push({uint32_t(layerMap[i]), records.data(), records.size(), &textBuffer});
        }
    }
}

void DebugDrawContext::sortSortedSet() {
    auto& buffers = sortBuffers();
    const float* reference = frameInput.referencePoint;
    for (uint32_t layer = 0; layer < layerMap.size(); layer++) {
        for (uint32_t kind = 0; kind < kKindCount; kind++) {
            DebugDrawArray<SortEntry>& buffer = buffers[kind];
            // Cleared even when the kind turns out to be empty: the buffers are shared, and the
            // merge below would otherwise read entries left by the previous layer or by another
            // context.
            buffer.clear();
            DebugDrawArray<DebugDrawVertex>& vertices = sortedLists[layer * kKindCount + kind]->vertices;
            if (vertices.empty()) {
                continue;
            }
            const uint32_t perPrimitive = kVerticesPerPrimitive[kind];
            const uint32_t vertexCount = vertices.size();
            const uint32_t primitiveCount = vertexCount / perPrimitive;
            buffer.reserve(std::max<uint32_t>(8, primitiveCount));
            for (uint32_t p = 0; p < primitiveCount; p++) {
                DebugDrawVertex* first = &vertices[p * perPrimitive];
                float sum = 0.0f;
                for (uint32_t v = 0; v < perPrimitive; v++) {
                    const float dx = first[v].position[0] - reference[0];
                    const float dy = first[v].position[1] - reference[1];
                    const float dz = first[v].position[2] - reference[2];
                    sum += dx * dx + dy * dy + dz * dz;
                }
                // Dividing by the vertex count makes keys of different kinds comparable in the
                // merge. Squared distances need no root, as only their order matters.
                buffer.push({sum / float(perPrimitive), first});
            }
            std::sort(buffer.data(), buffer.data() + buffer.size(),
                      [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; });

            const uint32_t newCapacity = std::max<uint32_t>(8, vertexCount);
            // The entries still point into the old vertices, so the sorted copy needs a block of
            // its own. Each entry is moved to its new address before adopt replaces the storage.
            DebugDrawVertex* storage = DebugDrawArray<DebugDrawVertex>::allocate(newCapacity);
            for (uint32_t p = 0; p < buffer.size(); p++) {
                std::copy(buffer[p].first, buffer[p].first + perPrimitive, storage + p * perPrimitive);
                buffer[p].first = storage + p * perPrimitive;
            }
            // Vertices past the last whole primitive keep their place at the end.
            std::copy(vertices.data() + primitiveCount * perPrimitive, vertices.data() + vertexCount,
                      storage + primitiveCount * perPrimitive);
            vertices.adopt(storage, vertexCount, newCapacity);
        }

        // Merge the three kinds into draw lists, farthest first.
        uint32_t cursor[kKindCount] = {};
        auto remaining = [&](uint32_t kind) { return cursor[kind] < buffers[kind].size(); };
        uint32_t current = 0;
        bool firstStep = true;
        while (remaining(0) || remaining(1) || remaining(2)) {
            while (!remaining(current)) {
                current = (current + 1) % kKindCount;
            }
            uint32_t chosen = current;
            for (uint32_t step = 1; step < kKindCount; step++) {
                const uint32_t kind = (current + step) % kKindCount;
                // The comparison is strict, so on equal keys the current kind goes on and its run
                // isn't split.
                if (remaining(kind) && buffers[kind][cursor[kind]].key > buffers[chosen][cursor[chosen]].key) {
                    chosen = kind;
                }
            }
            const uint32_t layerId = uint32_t(layerMap[layer]);
            // A run can grow while layer and kind stay the same, because its vertices are then
            // contiguous. Triangles keyed 9 and 4 with a line keyed 6 give three lists: triangle,
            // line, triangle. `firstStep` forces a new list for each layer, since the last one may
            // be an unsorted list whose vertices lie elsewhere.
            if (firstStep || drawLists.empty() || drawLists.back().layer != layerId || drawLists.back().kind != chosen) {
                drawLists.push({layerId, chosen, buffers[chosen][cursor[chosen]].first, 0});
            }
            drawLists.back().vertexCount += kVerticesPerPrimitive[chosen];
            firstStep = false;
            current = chosen;
            cursor[chosen]++;
        }
    }
    sortedThisFrame = true;
}

DebugDrawContext* currentDebugDrawContext() { return currentContext; }

// The context isn't owned and must outlive its time as the current one. A null pointer is stored
// as it is.
void setCurrentDebugDrawContext(DebugDrawContext* context) { currentContext = context; }

}  // namespace Prism
