// Workloads planted by hand for frame interpolation: cameras, world transforms with their
// transform groups and vertices, framebuffer pairs, projections, draw calls, tiles and
// lookAts, recorded the way the frame state records them.
#pragma once

#include "prism/frame/workload.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace prism_test {

// A transform group with the given id; every mode off unless set afterwards.
inline Prism::MatrixGroup matrixGroup(uint32_t id, uint8_t order = 0) {
    Prism::MatrixGroup g;
    g.id = id;
    for (uint8_t& mode : g.modes) {
        mode = 0;
    }
    g.modes[Prism::MatrixGroup::kOrder] = order;
    return g;
}

// A perspective projection (near 1, far 3 or so; the values only need to be plausible).
inline Prism::float4x4 perspectiveMatrix() {
    Prism::float4x4 p = {};
    p[0][0] = 1.5f;
    p[1][1] = 2.0f;
    p[2][2] = -1.0f;
    p[2][3] = -1.0f;
    p[3][2] = -2.0f;
    return p;
}

// Empties the workload: the reset's index-0 entries stay (an identity camera and world
// transform in an automatic group).
inline void plantFrame(Prism::Workload& w) { w.reset(1); }

inline uint32_t addGroup(Prism::Workload& w, const Prism::MatrixGroup& g) {
    w.matrixGroups.push_back(g);
    return uint32_t(w.matrixGroups.size() - 1);
}

// A view and projection (their product the view-projection) with a 320x240 viewport at the
// usual clip ratios and no horizontal origin.
inline uint32_t addCamera(Prism::Workload& w, const Prism::float4x4& view, const Prism::float4x4& projection,
                          uint32_t groupIndex) {
    Prism::float4x4 product;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) {
                sum += view[i][k] * projection[k][j];
            }
            product[i][j] = sum;
        }
    }
    w.viewTransforms.push_back(view);
    w.projTransforms.push_back(projection);
    w.viewProjTransforms.push_back(product);
    w.viewProjMatrixGroupIndices.push_back(groupIndex);
    w.viewports.push_back(Prism::RSPViewport{{160.0f, 120.0f, 1.0f}, {160.0f, 120.0f, 0.0f}});
    w.viewportClipRatios.push_back({1, 1, -1, -1});
    w.viewportOrigins.push_back(2048);
    return uint32_t(w.viewTransforms.size() - 1);
}

// A world transform whose vertices are those added until the next world transform.
inline uint32_t addWorld(Prism::Workload& w, const Prism::float4x4& m, uint32_t groupIndex) {
    w.worldTransforms.push_back(m);
    w.worldMatrixGroupIndices.push_back(groupIndex);
    w.worldSegmentedAddresses.push_back(0);
    w.worldPhysicalAddresses.push_back(0);
    w.worldFirstVertices.push_back(w.vertexCount());
    return uint32_t(w.worldTransforms.size() - 1);
}

// Vertices of the last world transform: three position floats and two texture coordinates
// each (`texcoords` may be empty for zeros).
inline void addVertices(Prism::Workload& w, const std::vector<float>& positions, const std::vector<float>& texcoords,
                        uint16_t lookAtWord = 0) {
    const size_t count = positions.size() / 3;
    for (size_t v = 0; v < count; v++) {
        for (int c = 0; c < 3; c++) {
            w.positions.push_back(positions[3 * v + c]);
            w.velocities.push_back(0.0f);
        }
        for (int c = 0; c < 2; c++) {
            w.texcoords.push_back(texcoords.empty() ? 0.0f : texcoords[2 * v + c]);
            w.texcoordVelocities.push_back(0.0f);
        }
        for (int c = 0; c < 4; c++) {
            w.colors.push_back(0);
        }
        w.viewProjIndices.push_back(0);
        w.worldIndices.push_back(uint16_t(w.worldTransforms.size() - 1));
        w.fogIndices.push_back(0);
        w.lightIndices.push_back(0);
        w.lightCounts.push_back(0);
        w.lookAtIndices.push_back(lookAtWord);
    }
}

// A new framebuffer pair (even after one without draws) drawing 320x240 pixels of a 16-bit
// colour image `width` pixels wide.
inline Prism::FramebufferPair& addPair(Prism::Workload& w, uint32_t colorAddress = 0x100000,
                                       uint32_t depthAddress = 0x200000, uint16_t width = 320) {
    w.pairCount += 1;
    if (w.framebufferPairs.size() < w.pairCount) {
        w.framebufferPairs.resize(w.pairCount);
    }
    Prism::FramebufferPair& pair = w.currentFramebufferPair();
    pair.reset();
    pair.colorAddress = colorAddress;
    pair.colorFmt = 0;
    pair.colorSiz = 2;
    pair.colorWidth = width;
    pair.depthAddress = depthAddress;
    pair.drawColorArea = Prism::FixedPointRect(0, 0, 320 * 4, 240 * 4);
    return pair;
}

// A projection of the last pair covering `area` (quarter pixels; the whole 320x240 frame by
// default).
inline Prism::Projection& addProjection(Prism::Workload& w, uint32_t type, uint32_t transformIndex,
                                        Prism::FixedPointRect area = Prism::FixedPointRect(0, 0, 1280, 960)) {
    Prism::FramebufferPair& pair = w.currentFramebufferPair();
    Prism::Projection& projection = pair.projections[pair.addProjection(transformIndex, type)];
    projection.scissorArea = area;
    return projection;
}

// A draw call of the last projection over world transforms [minWorld, maxWorld] (none when
// max < min), with its tiles and first face index.
inline Prism::ProjectionDrawCall& addDraw(Prism::Workload& w, uint16_t minWorld, uint16_t maxWorld,
                                          uint32_t tileStart = 0, uint32_t tileCount = 0, uint32_t geometryMode = 0,
                                          uint32_t faceStart = 0) {
    Prism::FramebufferPair& pair = w.currentFramebufferPair();
    Prism::Projection& projection = pair.projections[pair.projectionCount - 1];
    Prism::ProjectionDrawCall entry;
    entry.drawCall.minWorldIndex = minWorld;
    entry.drawCall.maxWorldIndex = maxWorld;
    entry.drawCall.triangleCount = 1;
    entry.drawCall.combine0 = 0x00121824;
    entry.drawCall.otherModeH = 0x00100000;
    entry.drawCall.tileStart = tileStart;
    entry.drawCall.tileCount = tileCount;
    entry.drawCall.geometryMode = geometryMode;
    entry.faceStart = faceStart;
    projection.addDrawCall(entry);
    pair.drawCount++;
    return projection.drawCalls[projection.drawCount - 1];
}

// A tile of the frame with its texture hash.
inline uint32_t addTile(Prism::Workload& w, const Prism::interop::RDPTile& tile, uint64_t textureId = 0) {
    w.rdpTiles.push_back(tile);
    Prism::DrawCallTile callTile;
    callTile.textureId = textureId;
    callTile.valid = 1;
    w.drawCallTiles.push_back(callTile);
    return uint32_t(w.rdpTiles.size() - 1);
}

inline uint32_t addLookAt(Prism::Workload& w, const Prism::RSPLookAt& lookAt) {
    w.lookAts.push_back(lookAt);
    return uint32_t(w.lookAts.size() - 1);
}

}  // namespace prism_test
