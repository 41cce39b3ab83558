// Triangles into the workload's face list and the pair's drawn areas, view-projection sets,
// vertex depth tests and transform groups.
#include "prism/rsp/rsp_state.h"

#include "matrix_math.h"
#include "prism/frame/renderer_state.h"
#include "prism/rdp/rdp.h"

#include <algorithm>
#include <cmath>

namespace Prism {

namespace {

// A finite float to int32, saturating at the ends of the range.
int32_t saturate(float v) {
    // 2147483520 is the largest float below 2^31, so a value from there up returns INT32_MAX and
    // the cast further down never sees a number it cannot hold. Infinities saturate here too, but
    // NaN fails both comparisons, so callers must filter it out first.
    if (v >= 2147483520.0f) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(v);
}

}  // namespace

// Widens the texel range of the tiles owned by the current draw call to take in one vertex's
// texture coordinate. It must run once the draw call is the one the triangle joins, because the
// tile span is read from it.
void extendTextureUseBounds(RendererState& state, float s, float t) {
    Workload& w = state.currentWorkload();
    const DrawCall& d = state.drawCall;
    if (d.tileCount == 0 || !std::isfinite(s) || !std::isfinite(t)) {
        return;
    }
    // The span is cut to the tiles that exist, and the sum is done in size_t so it cannot wrap in
    // a narrower type.
    const size_t end = std::min<size_t>(size_t(d.tileStart) + d.tileCount, w.drawCallTiles.size());
    // The minimum drops the fraction and the maximum rounds up, so s = 3.25 widens the range to
    // 3..4 and takes in both neighbouring texels.
    const int32_t minS = saturate(std::trunc(s));
    const int32_t minT = saturate(std::trunc(t));
    const int32_t maxS = saturate(std::ceil(s));
    const int32_t maxT = saturate(std::ceil(t));
    for (size_t i = d.tileStart; i < end; i++) {
        DrawCallTile& tile = w.drawCallTiles[i];
        tile.minTexcoordS = std::min(tile.minTexcoordS, minS);
        tile.minTexcoordT = std::min(tile.minTexcoordT, minT);
        tile.maxTexcoordS = std::max(tile.maxTexcoordS, maxS);
        tile.maxTexcoordT = std::max(tile.maxTexcoordT, maxT);
    }
}

uint32_t RspState::projectionType() const {
    const float4x4& p = projectionEstimateStack[size_t(projectionIndex - 1)];
    // A zero in the last element together with a usable y scale marks a perspective matrix.
    // Anything else, including a matrix whose y scale is almost zero, counts as orthographic.
    return (p[3].w == 0.0f && std::fabs(p[1].y) > 1e-6f) ? kProjectionPerspective : kProjectionOrthographic;
}

// Records the current view, projection and viewport as a new set when one of them changed, then
// registers the set in use with the current framebuffer pair. Callers flush first, so triangles
// already gathered keep their earlier projection.
void RspState::updateViewProjection(uint32_t type) {
    Workload& w = owner->currentWorkload();
    // The group goes in before the set, because the set stores viewProjMatrixGroupRecordIndex.
    if (viewProjMatrixGroupChanged != 0) {
        viewProjMatrixGroupRecordIndex = uint32_t(w.matrixGroups.size());
        w.matrixGroups.push_back(viewProjMatrixGroupStack[size_t(viewProjMatrixGroupIndex - 1)]);
        viewProjMatrixGroupChanged = 0;
    }
    if (projectionChanged != 0 || viewportChanged != 0) {
        const size_t k = size_t(projectionIndex - 1);
        const size_t v = size_t(viewportIndex - 1);
        // The map has to be fetched before the lists grow: currentAddressMap compares its
        // remembered sizes with the lists and clears itself on a difference.
        AddressMap& map = currentAddressMap(w);
        vertexViewProjIndex = uint16_t(w.viewProjTransforms.size());
        map.entries.emplace(projectionPhysicalAddress[k], uint32_t(w.viewProjMatrixGroupIndices.size()));
        w.viewTransforms.push_back(rspmath::multiply(viewAdjustInverse, viewEstimateStack[k]));
        w.projTransforms.push_back(rspmath::multiply(projectionAdjustInverse, projectionEstimateStack[k]));
        // World matrices are stored multiplied by worldAdjust, so the inverse on the left here
        // cancels it: (M * A) * (A^-1 * P) = M * P.
        w.viewProjTransforms.push_back(rspmath::multiply(worldAdjustInverse, projectionStack[k]));
        w.viewProjMatrixGroupIndices.push_back(viewProjMatrixGroupRecordIndex);
        w.viewports.push_back(viewportStack[v]);
        w.viewportOrigins.push_back(viewportOriginStack[v]);
        w.viewportClipRatios.push_back(clipRatios);
        // Without this the growth above would look foreign to the next currentAddressMap call, and
        // the entry just added would be dropped.
        noteAddressMapSizes(w);
        projectionChanged = 0;
        viewportChanged = 0;
    }
    framebufferProjectionIndex = int32_t(w.currentFramebufferPair().addProjection(vertexViewProjIndex, type));
}

// Adds one triangle to the draw call. With raw set, a, b and c are workload vertex indices;
// otherwise they are slots, translated through vertexWorkloadIndex. The early returns come before
// any flush or state change, so a dropped triangle leaves no trace.
void RspState::drawTriangle(uint32_t a, uint32_t b, uint32_t c, bool raw) {
    const uint32_t mode = geometryMode();
    if ((mode & cullBothMask) == cullBothMask) {
        return;
    }
    // A triangle naming a vertex the workload does not hold is dropped like a culled one.
    Workload& w = owner->currentWorkload();
    for (uint32_t index : {a, b, c}) {
        if (raw ? index >= w.vertexCount() : slotVertex(index) < 0) {
            return;
        }
    }

    // This comes before the pair is first consulted, so the projection check and the area merges
    // below work on the pair that is current after the change.
    owner->rdp->applyPendingFramebufferChange();
    const uint32_t type = projectionType();
    if (!w.currentFramebufferPair().lastProjectionMatches(vertexViewProjIndex, type)) {
        // The flush must precede the update, which changes framebufferProjectionIndex under the
        // triangles gathered so far.
        owner->flush();
        updateViewProjection(type);
    }
    DrawCall& d = owner->drawCall;
    // Texture settings are compared here rather than when they are set, so switching them back and
    // forth between triangles does not split the draw call.
    if (d.textureOn != textureOn || d.textureTile != textureTile || d.textureLevels != textureLevels) {
        d.textureOn = textureOn;
        d.textureTile = textureTile;
        d.textureLevels = textureLevels;
        owner->setDirtyFlag(kTextureDirtyBit);
    }
    if (owner->flushIfDirty()) {
        owner->applyDirtyState();
    }

    // Exchanging two corners reverses the winding, which lets the single facing test below serve
    // both cull modes.
    if ((mode & cullBothMask) == cullFrontMask) {
        std::swap(a, c);
    }
    uint32_t indices[3] = {a, b, c};
    if (!raw) {
        for (uint32_t& index : indices) {
            // A used mark makes modifyVertex work on a copy, so this triangle keeps the values it
            // was drawn with.
            markVertexUsed(index);
            index = vertexWorkloadIndex[index];
        }
    }
    for (uint32_t index : indices) {
        extendTextureUseBounds(*owner, w.texcoords[2 * size_t(index)], w.texcoords[2 * size_t(index) + 1]);
        w.faceIndices.push_back(index);
        const uint16_t world = w.worldIndices[index];
        // The draw call tracks the lowest and highest world matrix index its vertices refer to.
        d.minWorldIndex = std::min(d.minWorldIndex, world);
        d.maxWorldIndex = std::max(d.maxWorldIndex, world);
    }

    const float4& p0 = w.screenPositions[indices[0]];
    const float4& p1 = w.screenPositions[indices[1]];
    const float4& p2 = w.screenPositions[indices[2]];
    bool visible = true;
    if ((mode & cullBothMask) != 0) {
        // Twice the signed area decides the facing. Corners (0,0), (0,10), (10,0) give 10 * 10 - 0
        // * 0 = 100 and count as visible. A zero area also passes, while NaN fails. The result
        // affects the areas below, not the faces already added.
        visible = (p1.y - p0.y) * (p2.x - p0.x) - (p2.y - p0.y) * (p1.x - p0.x) >= 0.0f;
    }
    const FixedPointRect& scissor = owner->rdp->scissorStack.top().rect;
    if (visible && !scissor.isNull()) {
        FramebufferPair& pair = w.currentFramebufferPair();
        pair.scissorArea.merge(scissor);
        // Bounds of vertices without a finite screen position (w = 0) are not tracked.
        bool finite = true;
        FixedPointRect bounds;
        for (const float4* p : {&p0, &p1, &p2}) {
            // Once one vertex fails, finite stays false for the rest of the loop, and the drawn
            // areas are then left alone.
            finite = finite && std::isfinite(p->x) && std::isfinite(p->y);
            if (finite) {
                // Bounds are in quarter pixels. For x = 10.3 the left edge is trunc(41.2) = 41,
                // while the right edge is rounded up to a whole pixel first: 4 * 11 = 44.
                bounds.ulx = std::min(bounds.ulx, saturate(std::trunc(4.0f * p->x)));
                bounds.uly = std::min(bounds.uly, saturate(std::trunc(4.0f * p->y)));
                bounds.lrx = std::max(bounds.lrx, saturate(4.0f * std::ceil(p->x)));
                bounds.lry = std::max(bounds.lry, saturate(4.0f * std::ceil(p->y)));
            }
        }
        const RSPViewport& viewport = viewportStack[size_t(viewportIndex - 1)];
        auto edge = [](float translate, int16_t ratio, float scale) {
            // With translate 160 and scale 160, a ratio of 2 gives 4 * (160 - 320) = -640 and a
            // ratio of -2 gives 1920.
            const float v = std::round(4.0f * (translate - float(ratio) * scale));
            return std::isfinite(v) ? saturate(v) : 0;
        };
        const int32_t l = edge(viewport.translate[0], clipRatios[0], viewport.scale[0]);
        const int32_t t = edge(viewport.translate[1], clipRatios[1], viewport.scale[1]);
        const int32_t r = edge(viewport.translate[0], clipRatios[2], viewport.scale[0]);
        const int32_t bottom = edge(viewport.translate[1], clipRatios[3], viewport.scale[1]);
        // A negative scale or ratio can exchange opposite edges, so they are sorted before the
        // rectangle is built.
        const FixedPointRect view(std::min(l, r), std::min(t, bottom), std::max(l, r), std::max(t, bottom));
        if (finite) {
            const FixedPointRect area = view.intersection(scissor.intersection(bounds));
            if (!area.isEmpty()) {
                pair.drawColorArea.merge(area);
                if ((otherMode().low & 0x20) != 0) {
                    pair.drawDepthArea.merge(area);
                }
            }
        }
    }
    // Triangles facing away are counted as well, because their three indices are already in
    // faceIndices and the two must stay in step.
    d.triangleCount += 1;
}

// Draws a degenerate triangle on one vertex with test mode 1. The dirty flag is set on both sides
// so that the draw shares no draw call with triangles before or after it.
void RspState::beginVertexZTest(uint32_t slot) {
    const int64_t vertex = slotVertex(slot);
    if (vertex < 0) {
        return;
    }
    vertexTestZMode = 1;
    // The workload index is kept instead of the slot, since the slot may be reloaded before
    // endVertexZTest runs.
    vertexTestZIndex = uint32_t(vertex);
    owner->setDirtyFlag(kVertexTestDirtyBit);
    drawTriangle(slot, slot, slot, false);
    vertexTestZMode = 0;
    owner->setDirtyFlag(kVertexTestDirtyBit);
}

void RspState::endVertexZTest() {
    vertexTestZMode = 2;
    owner->setDirtyFlag(kVertexTestDirtyBit);
    // The stored value is already a workload index, hence raw; if the workload no longer holds it,
    // drawTriangle drops the triangle.
    drawTriangle(vertexTestZIndex, vertexTestZIndex, vertexTestZIndex, true);
    vertexTestZMode = 0;
    owner->setDirtyFlag(kVertexTestDirtyBit);
}

void RspState::matrixGroup(uint32_t idOrAddress, bool push, bool viewProjection, uint8_t decompose,
                           const std::array<uint8_t, MatrixGroup::kModeCount>& modes, uint8_t editMode) {
    // Edit mode 3 changes groups already recorded in the workload, found by matrix address. Other
    // modes write the top of the stack, which is recorded later, when vertices or a
    // view-projection set need it.
    if (editMode == 3) {
        Workload& w = owner->currentWorkload();
        // One address can map to several records when its matrix was loaded more than once, so the
        // whole range is visited.
        const auto range = currentAddressMap(w).entries.equal_range(segmentedToPhysical(idOrAddress));
        for (auto it = range.first; it != range.second; ++it) {
            const uint32_t i = it->second;
            uint32_t record = 0;
            if (viewProjection && i < w.viewProjMatrixGroupIndices.size()) {
                record = w.viewProjMatrixGroupIndices[i];
            } else if (i < w.worldMatrixGroupIndices.size()) {
                record = w.worldMatrixGroupIndices[i];
            } else {
                continue;
            }
            if (record >= w.matrixGroups.size()) {
                continue;
            }
            MatrixGroup& group = w.matrixGroups[record];
            if (group.modes[MatrixGroup::kEdit] == 1) {
                group.decompose = decompose;
                // The copy also replaces the kEdit entry, so the modes passed here decide whether
                // this record accepts another edit.
                std::copy(modes.begin(), modes.end(), group.modes);
            }
        }
        return;
    }
    auto& stack = viewProjection ? viewProjMatrixGroupStack : modelMatrixGroupStack;
    int32_t& index = viewProjection ? viewProjMatrixGroupIndex : modelMatrixGroupIndex;
    // At full depth a push does not move the index, and the top group is overwritten.
    if (push && index < int32_t(kGroupDepth)) {
        index++;
    }
    MatrixGroup& group = stack[size_t(index - 1)];
    group.id = idOrAddress;
    group.decompose = decompose;
    std::copy(modes.begin(), modes.end(), group.modes);
    (viewProjection ? viewProjMatrixGroupChanged : modelMatrixGroupChanged) = 1;
}

void RspState::popMatrixGroup(uint8_t count, bool viewProjection) {
    int32_t& index = viewProjection ? viewProjMatrixGroupIndex : modelMatrixGroupIndex;
    // The lowest group always stays, because the index is one-based and index - 1 must remain
    // valid.
    for (uint32_t i = 0; i < count && index >= 2; i++) {
        index--;
        (viewProjection ? viewProjMatrixGroupChanged : modelMatrixGroupChanged) = 1;
    }
}

}  // namespace Prism
