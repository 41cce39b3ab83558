// What the RSP graphics microcode keeps in its data memory while it walks a display list:
// segments, the modelview and projection stacks with the combined matrix, 256 vertex slots,
// lights, lookAt, fog, viewports, clip ratios, texture, geometry and other modes, and the
// renderer's extensions (transform groups, adjust matrices, vertex override buffers).
//
// The command decoders call these operations with decoded values. Setters only store state
// and raise change flags; vertex loads, view-projection updates and triangles append what
// changed to the current workload. Display-list thread only; nothing here is locked.
#pragma once

#include "prism/common/geometry.h"
#include "prism/gpu/rsp_stages.h"
#include "prism/rsp/matrix_group.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace Prism {

class RendererState;
struct Workload;

// The family constants of the current microcode, as its command table holds them.
struct MicrocodeConstants {
    uint8_t noN = 0;
    uint8_t pointLighting = 0;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t projectionFlag = 0;
    uint32_t loadFlag = 0;
    uint32_t pushFlag = 0;
    uint32_t shadingSmoothMask = 0;

    // From a command table's constant map (keys 10, 8, 1, 3, 5, 7; a missing key is 0), its
    // no-near-clipping flag byte and its point-lighting byte.
    static MicrocodeConstants fromTable(const std::unordered_map<uint32_t, uint32_t>& constants, uint8_t noNFlag,
                                        uint8_t pointLighting);
};

// Projection types of the projection records: perspective or orthographic.
inline constexpr uint32_t kProjectionPerspective = 1;
inline constexpr uint32_t kProjectionOrthographic = 2;

// Geometry-mode bits the vertex path reads (the same in every family).
inline constexpr uint32_t kGeometryFog = 0x00010000;
inline constexpr uint32_t kGeometryLighting = 0x00020000;
inline constexpr uint32_t kGeometryTextureGen = 0x00040000;
inline constexpr uint32_t kGeometryTextureGenLinear = 0x00080000;
inline constexpr uint32_t kGeometryPointLighting = 0x00400000;

class RspState {
public:
    static constexpr uint32_t kModelViewDepth = 32;
    static constexpr uint32_t kStackDepth = 16;  // projection, viewport, geometry and other modes
    static constexpr uint32_t kGroupDepth = 256;
    static constexpr uint32_t kVertexSlots = 256;
    static constexpr uint32_t kLightSlots = 8;
    static constexpr uint32_t kClipRatios = 4;
    static constexpr uint32_t kOverrideSlots = 2;

    static constexpr uint32_t kTextureDirtyBit = 8;
    static constexpr uint32_t kGeometryModeDirtyBit = 11;
    static constexpr uint32_t kLightsDirtyBit = 18;
    static constexpr uint32_t kObjectRenderModeDirtyBit = 25;
    static constexpr uint32_t kVertexTestDirtyBit = 26;

    struct OtherModeWords {
        uint32_t low = 0;
        uint32_t high = 0;
    };

    using VertexRecord = std::array<uint8_t, 16>;  // console vertex, RDRAM word order
    using LightRecord = std::array<uint8_t, 16>;   // console light, RDRAM word order

    RendererState* owner = nullptr;

    alignas(16) std::array<float4x4, kModelViewDepth> modelViewStack = {};
    std::array<uint32_t, kModelViewDepth> modelViewSegmentedAddress = {};
    std::array<uint32_t, kModelViewDepth> modelViewPhysicalAddress = {};
    int32_t modelViewIndex = 1;
    alignas(16) std::array<float4x4, kStackDepth> viewEstimateStack = {};
    alignas(16) std::array<float4x4, kStackDepth> projectionEstimateStack = {};
    alignas(16) std::array<float4x4, kStackDepth> projectionStack = {};
    alignas(16) std::array<float4x4, kStackDepth> projectionInverseStack = {};
    std::array<uint32_t, kStackDepth> projectionSegmentedAddress = {};
    std::array<uint32_t, kStackDepth> projectionPhysicalAddress = {};
    int32_t projectionIndex = 1;
    uint16_t vertexViewProjIndex = 0;
    uint16_t vertexWorldIndex = 0;
    uint16_t vertexFogIndex = 0;
    uint16_t vertexLightIndex = 0;
    uint16_t vertexLookAtIndex = 0;
    uint8_t vertexLightCount = 0;
    uint8_t projectionChanged = 0;
    uint8_t projectionInverseValid = 0;
    uint8_t viewportChanged = 0;
    alignas(16) float4x4 modelViewProj = {};
    uint8_t modelViewProjChanged = 0;
    uint8_t modelViewProjInserted = 0;
    int32_t framebufferProjectionIndex = -1;
    std::array<RSPViewport, kStackDepth> viewportStack = {};
    int32_t viewportIndex = 1;
    std::array<int16_t, kClipRatios> clipRatios = {1, 1, -1, -1};
    std::array<VertexRecord, kVertexSlots> vertices = {};
    std::array<uint32_t, kVertexSlots> vertexWorkloadIndex = {};
    std::array<uint64_t, 4> vertexUsedBits = {};
    std::array<LightRecord, kLightSlots> lights = {};
    uint32_t lightCount = 0;
    int32_t fogRecordIndex = 0;
    int32_t lightRecordIndex = 0;
    uint32_t lightRecordCount = 0;
    int32_t lookAtRecordIndex = 0;
    uint32_t vertexColorTableAddress = 0;
    uint8_t fogChanged = 1;
    uint8_t lightsChanged = 0;
    uint8_t lookAtChanged = 1;
    std::array<float, 3> lookAtX = {};
    std::array<float, 3> lookAtY = {};
    std::array<OtherModeWords, kStackDepth> otherModeStack = {};
    int32_t otherModeIndex = 1;
    std::array<uint32_t, kStackDepth> geometryModeStack = {};
    int32_t geometryModeIndex = 1;
    uint8_t textureTile = 0;
    uint8_t textureLevels = 0;
    uint8_t textureOn = 0;
    uint16_t textureScaleS = 0;
    uint16_t textureScaleT = 0;
    uint32_t objectRenderMode = 0;
    RSPFog fog = {};
    uint8_t noN = 0;
    uint32_t cullBothMask = 0;
    uint32_t cullFrontMask = 0;
    uint32_t projectionFlag = 0;
    uint32_t loadFlag = 0;
    uint32_t pushFlag = 0;
    uint32_t shadingSmoothMask = 0;
    uint8_t pointLighting = 0;  // the current microcode lights points
    std::array<uint32_t, 16> segments = {};
    uint16_t viewportOrigin = 0x800;
    int16_t viewportOffsetX = 0;
    int16_t viewportOffsetY = 0;
    std::array<uint16_t, kStackDepth> viewportOriginStack = {};
    uint8_t vertexTestZMode = 0;  // 0 none, 1 the next triangle begins a depth test, 2 ends it
    uint32_t vertexTestZIndex = 0;
    std::array<MatrixGroup, kGroupDepth> modelMatrixGroupStack = {};
    int32_t modelMatrixGroupIndex = 1;
    uint8_t modelMatrixGroupChanged = 0;
    uint32_t modelMatrixGroupRecordIndex = 0;
    std::array<MatrixGroup, kGroupDepth> viewProjMatrixGroupStack = {};
    int32_t viewProjMatrixGroupIndex = 1;
    uint8_t viewProjMatrixGroupChanged = 0;
    uint32_t viewProjMatrixGroupRecordIndex = 0;
    alignas(16) float4x4 viewAdjust = {};
    alignas(16) float4x4 projectionAdjust = {};
    alignas(16) float4x4 worldAdjust = {};
    float3x4 worldAdjustRotation = {};
    alignas(16) float4x4 viewAdjustInverse = {};
    alignas(16) float4x4 projectionAdjustInverse = {};
    alignas(16) float4x4 worldAdjustInverse = {};
    std::array<uint32_t, kOverrideSlots> overrideBufferAddress = {};
    std::array<uint32_t, kOverrideSlots> overrideBaseAddress = {};
    std::array<uint8_t, kOverrideSlots> overrideEnabled = {};
    uint8_t forceBranch = 0;

    explicit RspState(RendererState* owner);
    RspState(const RspState&) = delete;
    RspState& operator=(const RspState&) = delete;

    // The task-start state. The microcode constants, the object render mode, the upper stack
    // levels and the model group record index stay.
    void reset();
    // The per-frame defaults of the renderer's own extensions (depth test of vertices,
    // viewport origin and offsets, transform groups, adjustments, override buffers, forced
    // branches); every frame starts with them.
    void applyDefaults();
    uint32_t geometryMode() const { return geometryModeStack[size_t(geometryModeIndex - 1)]; }
    const OtherModeWords& otherMode() const { return otherModeStack[size_t(otherModeIndex - 1)]; }

    // Addressing.
    uint32_t segmentedToPhysicalUnmasked(uint32_t address) const;
    uint32_t segmentedToPhysical(uint32_t address) const;
    void setSegment(uint32_t segment, uint32_t base) { segments[segment & 15] = base; }

    // Matrices.
    void matrix(uint32_t address, uint8_t params);
    void matrixFloat(uint32_t address, uint8_t params);
    void applyMatrix(const float4x4& m, uint32_t address, uint8_t params);
    void popMatrix(uint32_t count);
    void pushProjectionMatrix();
    void popProjectionMatrix();
    void modifyMatrix(int16_t offset, uint32_t value);
    void forceMatrix(uint32_t address);
    void setModelViewProjectionChanged(uint8_t value) { modelViewProjChanged = value; }
    void computeModelViewProjection();
    void loadFloatMatrixB(uint32_t address);
    void loadFloatMatrixA(uint32_t address);

    // Modes and microcode constants.
    void setGeometryMode(uint32_t bits);
    void clearGeometryMode(uint32_t bits);
    void modifyGeometryMode(uint32_t keepMask, uint32_t setBits);
    void pushGeometryMode();
    void popGeometryMode();
    void setOtherMode(uint32_t high, uint32_t low);
    void setOtherModeL(uint8_t length, uint8_t shift, uint32_t data);
    void setOtherModeH(uint8_t length, uint8_t shift, uint32_t data);
    void pushOtherMode();
    void popOtherMode();
    void setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT);
    void setObjectRenderMode(uint32_t mode);
    void setPerspectiveNormalization(uint32_t) {}
    void setNoNearClipping(bool value);
    void setGBI(const MicrocodeConstants& constants);
    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);

    // Vertex loading.
    void setVertex(uint32_t address, uint32_t count, uint32_t first);
    void setVertexColorIndexed(uint32_t address, uint32_t count, uint32_t first);
    void setVertexExtended(uint32_t address, uint32_t count, uint32_t first);
    void setVertexColorBase(uint32_t address) { vertexColorTableAddress = segmentedToPhysical(address); }
    void setExtendedPair(bool enabled, uint32_t slot, uint32_t bufferAddress, uint32_t baseAddress);

    // Lights, lookAt, fog, viewport.
    void setLight(uint32_t slot, uint32_t address);
    void setLightColor(uint32_t slot, uint32_t color);
    void setLightCount(uint32_t count);
    void setLookAt(uint32_t which, uint32_t address);
    void setLookAtVectors(const std::array<float, 3>& x, const std::array<float, 3>& y);
    void setFog(uint16_t multiplier, uint16_t offset);
    void setViewport(uint32_t address);
    void setViewportWithAlignment(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY);
    void setViewportAlignment(uint16_t origin, int16_t offsetX, int16_t offsetY);
    void pushViewport();
    void popViewport();
    void setClipRatio(uint32_t index, int16_t value);
    void setClipRatioAll(int16_t ratio);

    // Single vertices and depth branches. The branches move `cursor` (a host pointer to the
    // command being run) to eight bytes before the target list's first command and answer
    // whether they did.
    void modifyVertex(uint32_t slot, uint32_t where, uint32_t value);
    bool branchZ(uint32_t displayListAddress, uint32_t slot, uint32_t value, uint8_t*& cursor);
    bool branchW(uint32_t displayListAddress, uint32_t slot, uint32_t value, uint8_t*& cursor);
    void setForceBranch(bool value) { forceBranch = value ? 1 : 0; }

    // Triangles, view-projection sets and transform groups.
    void drawIndexedTri(uint32_t a, uint32_t b, uint32_t c) { drawTriangle(a, b, c, false); }
    void drawTriangle(uint32_t a, uint32_t b, uint32_t c, bool raw);
    uint32_t projectionType() const;
    void updateViewProjection(uint32_t type);
    void beginVertexZTest(uint32_t slot);
    void endVertexZTest();
    // `editMode` 3 edits the groups already recorded for the matrices loaded from the
    // segmented address `idOrAddress`; otherwise `idOrAddress` is the id of a new group.
    void matrixGroup(uint32_t idOrAddress, bool push, bool viewProjection, uint8_t decompose,
                     const std::array<uint8_t, MatrixGroup::kModeCount>& modes, uint8_t editMode);
    void popMatrixGroup(uint8_t count, bool viewProjection);

    bool vertexUsed(uint32_t slot) const { return ((vertexUsedBits[slot >> 6] >> (slot & 63)) & 1) != 0; }

private:
    // Matrices and view-projection sets entered into the current workload, by the physical
    // address they were loaded from; dropped when the workload was reset or replaced.
    struct AddressMap {
        const Workload* workload = nullptr;
        size_t worldCount = 0;
        size_t setCount = 0;
        std::unordered_multimap<uint32_t, uint32_t> entries;
    };
    AddressMap addressMap;

    void loadVertices(uint32_t address, uint32_t count, uint32_t first, uint32_t stride);
    void appendVertices(uint32_t physicalAddress, uint32_t first, uint32_t end, uint32_t stride,
                        bool velocitiesAppended);
    void appendWorldMatrix(Workload& w, const float4x4& world, uint32_t base);
    void appendLightSet(Workload& w);
    void loadAdjustMatrix(uint32_t address, bool projectionSide);
    bool readWords(uint32_t physicalAddress, uint32_t* words, uint32_t count);
    bool branchTarget(uint32_t displayListAddress, uint8_t*& cursor);
    // The workload vertex of a slot, or -1 when the slot or its vertex lies outside.
    int64_t slotVertex(uint32_t slot) const;
    bool branchForced() const;
    AddressMap& currentAddressMap(Workload& w);
    void noteAddressMapSizes(const Workload& w);
    void setOtherModeWord(bool high, uint8_t length, uint8_t shift, uint32_t data);
    void markVertexUsed(uint32_t slot) { vertexUsedBits[slot >> 6] |= uint64_t(1) << (slot & 63); }
    void clearVertexUsed(uint32_t slot) { vertexUsedBits[slot >> 6] &= ~(uint64_t(1) << (slot & 63)); }
};

// Widens the texel bounds of every tile the renderer state's current draw call samples by
// the point (s, t), in texels.
void extendTextureUseBounds(RendererState& state, float s, float t);

}  // namespace Prism
