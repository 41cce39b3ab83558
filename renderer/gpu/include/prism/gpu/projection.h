// A frame's draw records: the draw call as the renderer state builds it, the entry a
// projection keeps for it, and the projection (a group of draws under one view-projection
// set). Projections and their draw lists keep their storage from frame to frame.
#pragma once

#include "prism/common/geometry.h"
#include "prism/gpu/rsp_stages.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Prism {

// Per-draw material parameters (the same record and order as a material preset's
// attributes); 108 bytes.
struct MaterialAttributes {
    float rspLightDiffuseMix = 0.0f;
    uint32_t reserved = 0;
    float ignoreNormalFactor = 0.0f;
    float uvDetailScale = 0.0f;
    float reflectionFactor = 0.0f;
    float reflectionFresnelFactor = 0.0f;
    float roughnessFactor = 0.0f;
    float refractionFactor = 0.0f;
    float shadowCatcherFactor = 0.0f;
    float specularColor[3] = {};
    float specularExponent = 0.0f;
    float solidAlphaMultiplier = 0.0f;
    float shadowAlphaMultiplier = 0.0f;
    float depthOrderBias = 0.0f;
    float depthDecalBias = 0.0f;
    float shadowRayBias = 0.0f;
    float selfLight[3] = {};
    uint32_t lightGroupMaskBits = 0;
    float diffuseColorMix[4] = {};
    uint32_t enabledAttributes = 0;
};

static_assert(sizeof(MaterialAttributes) == 108);

struct DrawCall {
    uint32_t callIndex = 0;
    uint16_t minWorldIndex = 0;
    uint16_t maxWorldIndex = 0;
    uint32_t triangleCount = 0;
    FixedPointRect rect;
    int16_t dsdx = 0;
    int16_t dtdy = 0;
    uint16_t rectLeftOrigin = 0;
    uint16_t rectRightOrigin = 0;
    FixedPointRect scissor;
    uint16_t scissorLeftOrigin = 0;
    uint16_t scissorRightOrigin = 0;
    uint32_t combine0 = 0;
    uint32_t combine1 = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    float primColor[4] = {};
    float primLodFrac = 0.0f;
    float primLodMin = 0.0f;
    float primDepthZ = 0.0f;
    float primDepthDz = 0.0f;
    float envColor[4] = {};
    float fogColor[4] = {};
    float blendColor[4] = {};
    float keyCenter[3] = {};
    float keyScale[3] = {};
    float keyWidth[3] = {};
    int32_t convertK[6] = {};
    uint32_t fillColor = 0;
    uint32_t tileStart = 0;
    uint32_t tileCount = 0;
    uint32_t loadOpStart = 0;
    uint32_t loadOpCount = 0;
    uint8_t extendedRectMode = 0;
    uint8_t scissorMode = 0;
    uint8_t textureOn = 0;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t noN = 0;
    uint8_t widened = 0;
    int8_t screenCopy = 0;
    uint32_t geometryMode = 0;
    uint32_t objectRenderMode = 0;
    uint32_t cullBothMask = 0;
    uint32_t shadingSmoothMask = 0;
    uint8_t vertexTestZMode = 0;
    uint32_t vertexTestZIndex = 0;
    uint32_t extendedFlags = 0;
    MaterialAttributes materialAttributes;
    uint32_t dirtyFlags = 0;

    // A rectangle drawn at one texel per pixel (either direction).
    bool isOneToOneRect() const { return (dsdx == 1024 || dsdx == -1024) && (dtdy == 1024 || dtdy == -1024); }
};

// The element of a projection's draw list: the draw call and what the frame flush adds.
struct ProjectionDrawCall {
    struct ShaderDescription {
        uint32_t combine0 = 0;
        uint32_t combine1 = 0;
        uint32_t otherModeL = 0;
        uint32_t otherModeH = 0;
        uint32_t renderFlags = 0;
    };

    DrawCall drawCall;
    ShaderDescription shaderDesc;
    uint32_t rawVertexStart = 0;
    uint32_t faceStart = 0;
    uint32_t reserved = 0;
    uint8_t interpolationEnabled = 0;
};

// A point-light record of a projection (80 bytes, laid out by the light estimate).
struct ProjectionPointLight {
    float values[20] = {};
};

// A light the RSP held for a lit draw of the projection: the console record (host word order),
// whether the draw lit point lights (then a record with console byte 3 set is a point light),
// and whether it is the ambient light that ends each draw's set.
struct ProjectionRspLight {
    std::array<uint8_t, 16> record = {};
    uint8_t point = 0;
    uint8_t ambient = 0;
};

struct Projection {
    // 1 perspective, 2 orthographic (both world vertices from the RSP), 3 rectangles, 4 RDP
    // triangles; 0 in a cleared record.
    uint32_t type = 0;
    uint32_t transformIndex = 0;
    // Only grown: entries past drawCount are storage kept for later frames.
    std::vector<ProjectionDrawCall> drawCalls;
    uint32_t drawCount = 0;
    // The lights of its lit draws in draw order: each draw's directional lights, then its
    // ambient light; what the frame's light estimate is taken from.
    std::vector<ProjectionRspLight> rspLights;
    std::vector<ProjectionPointLight> pointLights;
    uint32_t pointLightCount = 0;
    // The union of the non-null scissors of its draws.
    FixedPointRect scissorArea;
    uint8_t flag = 0;

    bool usesWorldVertices() const { return type == 1 || type == 2; }
    // Empties the record, keeping the storage of its lists.
    void clear();
    // Copies the entry into the next draw slot (the storage doubles past what is needed when
    // short) and widens the scissor area by the entry's scissor unless that is null.
    void addDrawCall(const ProjectionDrawCall& entry);
    // Gathers a directional light of a lit draw.
    void addLight(const uint8_t record[16], bool point);
    // Ends a lit draw's set with its ambient light.
    void finishLights(const uint8_t ambientRecord[16]);
    // Appends a light to the first pointLightCount entries (the storage doubles past what is
    // needed when short).
    void addLight(const ProjectionPointLight& light);
};

}  // namespace Prism
