// One frame of the game as the GPU side renders it: every vertex, matrix, draw call, tile and
// TMEM load the frame's display lists produced, grouped into framebuffer pairs (one colour
// and depth image each) and projections, with the settings the GPU side needs. The game side
// fills the record at the workload queue's write cursor; the frame flush publishes it and
// the workload thread renders it. Records are reused: lists keep their storage from frame
// to frame and only their counts return to zero.
#pragma once

#include "prism/common/geometry.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/framebuffers/rdram_snapshot.h"
#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/projection.h"
#include "prism/gpu/rsp_stages.h"
#include "prism/raster/raster_layouts.h"
#include "prism/rsp/matrix_group.h"
#include "prism/targets/scratch_texture.h"
#include "prism/textures/rdp_tile.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Prism {

// One TMEM load, in command order; the frame flush replays them into TMEM between draws.
struct LoadOperation {
    LoadType type = LoadType::Tile;
    RDPTile tile;                 // the load tile after the load set its size fields
    RDPTextureImage textureImage;
    uint8_t tileIndex = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;             // dxt for a block load

    RDPLoadRecord record() const { return {type, tile, textureImage}; }
};

// A tile a draw samples, as the frame state derived it (parallel to the RDPTiles list).
struct DrawCallTile {
    RDPTile tile;
    uint64_t textureId = 0;       // texture hash override or tile-copy id
    uint16_t sampleWidth = 0;
    uint16_t sampleHeight = 0;
    uint16_t lineWidth = 0;       // texels per TMEM row
    uint32_t tlutType = 0;
    int32_t minTexcoordS = 0;
    int32_t minTexcoordT = 0;
    int32_t maxTexcoordS = 0;
    int32_t maxTexcoordT = 0;
    uint8_t syncRequired = 0;
    uint8_t usesTileCopy = 0;
    uint16_t tileCopyWidth = 0;
    uint16_t tileCopyHeight = 0;
    uint8_t reinterpret = 0;
    uint8_t reinterpretSiz = 0;
    uint8_t reinterpretFmt = 0;
    uint8_t exceedsTmem = 0;
    uint8_t valid = 0;
};

static_assert(sizeof(DrawCallTile) == 72);

// Whether a tile sampled over `sampleWidth` x `sampleHeight` texels can address more bytes
// than TMEM holds for it: 2048 bytes for 32-bit RGBA or with a TLUT (other-mode H bits
// 14-15 in `tlutType`), 4096 otherwise. Counted as the console's 32-bit unsigned sum of the
// first row and the rows after it.
inline bool tileExceedsTmem(const RDPTile& tile, uint16_t sampleWidth, uint16_t sampleHeight, uint32_t tlutType) {
    const uint32_t siz = tile.siz & 3u;
    const bool rgba32 = tile.fmt == 0 && siz == 3;
    const uint32_t capacity = (rgba32 || tlutType != 0) ? 2048u : 4096u;
    const uint32_t rowBytes = (uint32_t(sampleWidth) << (siz < 2 ? siz : 2u)) >> 1;
    const uint32_t bytes = rowBytes + (uint32_t(sampleHeight) * 8u - 8u) * uint32_t(tile.line);
    return bytes > capacity;
}

// A contiguous run of draw calls that the S2DEX background commands produced together.
struct DrawCallGroup {
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t drawCallIndex = 0;
    uint32_t count = 0;
    const void* key = nullptr;  // null: no group open
    uint64_t textureHash = 0;   // the background texture the commands drew
};

// A developer message stored with the frame for the inspector. `index` is a frame-wide
// load-operation or texture-tile index, or for a draw call the pair index (with the
// projection and the call within it).
struct WorkloadMessage {
    static constexpr uint32_t kLoadOperation = 0;
    static constexpr uint32_t kTextureTile = 1;
    static constexpr uint32_t kDrawCall = 2;
    uint32_t kind = 0;
    uint32_t index = 0;
    std::string text;
    uint32_t projectionIndex = 0;
    uint32_t callIndex = 0;
};

// The draws into one colour image (and its depth image), in projections.
struct FramebufferPair {
    uint32_t colorAddress = 0;
    uint8_t colorFmt = 0;
    uint8_t colorSiz = 0;
    uint16_t colorWidth = 0;
    uint8_t colorNeedsSync = 0;
    uint32_t depthAddress = 0;
    uint8_t depthNeedsSync = 0;
    uint8_t clearsNextDepth = 0;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    std::vector<Projection> projections;  // only the first projectionCount are live
    uint32_t projectionCount = 0;
    uint32_t drawCount = 0;
    uint8_t depthRead = 0;
    uint8_t depthWrite = 0;
    uint8_t needsResolve = 0;
    uint8_t fillOnly = 1;
    std::vector<uint32_t> discards;
    std::vector<FramebufferOperation> beforeOperations;
    std::vector<FramebufferOperation> afterOperations;
    uint32_t drawCountsByCycle[4] = {};
    // Draws per RGB dither mode (other mode high bits 6 and 7). The colour image's dither
    // counts are taken from these, not from the cycle counts: summed by cycle type they made
    // the write-back dither a one-cycle game's pictures with the magic square whatever mode
    // the game chose.
    uint32_t drawCountsByDither[4] = {};
    FixedPointRect scissorArea;
    FixedPointRect drawColorArea;
    FixedPointRect drawDepthArea;
    uint32_t flushReason = 0;

    void reset();
    // Appends the draw to the last projection (one of type 0 is opened when there is none).
    void addDrawCall(const DrawCall& drawCall);
    bool lastProjectionMatches(uint32_t transformIndex, uint32_t type) const;
    uint32_t addProjection(uint32_t transformIndex, uint32_t type);
    bool isEmpty() const { return drawCount == 0 && beforeOperations.empty() && afterOperations.empty(); }
    bool avoidsMemoryAlphaBlend() const;
};

// The framebuffers of a pair as its game-side rendering needs them.
struct PairFramebuffers {
    uint32_t height = 0;
    uint32_t colorWidth = 0;
    uint32_t depthWidth = 0;
    Framebuffer* colorFramebuffer = nullptr;
    Framebuffer* depthFramebuffer = nullptr;
    int32_t colorTop = 0;
    int32_t colorBottom = 0;
    int32_t depthTop = 0;
    int32_t depthBottom = 0;
};

// Pooled GPU textures for RDRAM uploads and tile copies, reused by kind and by size rounded
// up to multiples of 32. Ids start at 1 and are never reused.
class ScratchTexturePool : public ScratchTextureSource {
public:
    uint64_t nextId = 1;
    std::map<uint64_t, std::unique_ptr<ScratchTexture>> entries;
    const ShaderLibrary* shaderLibrary = nullptr;  // unused; the set layouts are fixed

    ScratchTexturePool() = default;
    ScratchTexturePool(const ScratchTexturePool&) = delete;
    ScratchTexturePool& operator=(const ScratchTexturePool&) = delete;

    // A free entry of the kind and rounded size, marked in use; a new one when none is free.
    ScratchTexture* get(rhi::RenderDevice* device, uint32_t kind, uint32_t width, uint32_t height, bool usesHDR);
    ScratchTexture* get(CommandWorker* worker, bool depth, uint32_t width, uint32_t height, bool usesHDR) override;
    void resetUsage();
    ScratchTexture* find(uint64_t id) override;
    // Frees exactly the entry `id` (nothing when there is none).
    void release(uint64_t id);

    static uint32_t roundedSize(uint32_t value) { return value == 0 ? 0 : ((value - 1) & ~31u) + 32; }
};

// The element range of a list that the next upload copies.
struct UploadRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

// The debugger's free camera as a frame uses it: when enabled, the perspective projections of
// projection group `groupIndex` are drawn with these matrices instead of the game's.
struct WorkloadFreeCamera {
    uint8_t enabled = 0;
    uint32_t groupIndex = 0;
    float4x4 view = identityMatrix();
    float4x4 projection = identityMatrix();
};

// A vertex-pass output buffer of a workload.
struct WorkloadOutputBuffer {
    std::unique_ptr<rhi::RenderBuffer> buffer;
    uint64_t capacity = 0;
    uint64_t used = 0;
};

struct Workload {
    // The uploaded lists, in upload-range order.
    enum UploadList : uint32_t {
        kPositions, kVelocities, kTexcoords, kTexcoordVelocities, kColors, kViewProjIndices, kWorldIndices,
        kFogIndices, kLightIndices, kLightCounts, kLookAtIndices, kFaceIndices, kScreenModifications,
        kDrawConstants, kMaterials, kShaderDescriptions, kViewProjTransforms, kWorldTransforms, kRDPTiles,
        kGPUTiles, kDrawCallTiles, kViewports, kFogs, kLights, kLookAts, kLoadOperations, kRawPositions,
        kRawTexcoords, kRawColors, kUploadListCount
    };
    enum OutputBuffer : uint32_t {
        kScreenPositions, kScreenTexcoords, kScreenColors, kWorldPositions, kWorldNormals, kWorldMotion,
        kVertexTestZIndices, kOutputBufferCount
    };

    uint64_t frameIndex = 0;

    // Per vertex (every vertex list shares one index).
    std::vector<float> positions;           // 3 per vertex
    std::vector<float> velocities;          // 3
    std::vector<float> texcoords;           // 2
    std::vector<float> texcoordVelocities;  // 2
    std::vector<uint8_t> colors;            // 4: colour or normal bytes
    std::vector<uint16_t> viewProjIndices;
    std::vector<uint16_t> worldIndices;
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    std::vector<uint32_t> faceIndices;           // three per RSP triangle
    std::vector<uint32_t> screenModifications;   // pairs: 2 x vertex + component, raw value
    std::vector<float4> clipPositions;
    std::vector<float4> screenPositions;

    // Per draw call.
    std::vector<interop::RDPParams> drawConstants;  // `primColor` through `convertK` of each draw
    std::vector<MaterialAttributes> materials;
    std::vector<ProjectionDrawCall::ShaderDescription> shaderDescriptions;

    // Per view-projection set.
    std::vector<float4x4> viewTransforms;
    std::vector<float4x4> projTransforms;
    std::vector<float4x4> viewProjTransforms;
    // Blended copies of the view, projection and view-projection transforms at the
    // previous and current weights, kept by the GPU side.
    std::array<std::vector<float4x4>, 6> blendedViewProjLists;
    std::vector<float4x4> worldTransforms;
    // Blended world transforms at both weights and the world inverse transposes.
    std::array<std::vector<float4x4>, 3> blendedWorldLists;

    std::vector<interop::RDPTile> rdpTiles;
    std::vector<interop::RDPTile> interpolatedRDPTiles;
    std::vector<interop::GPUTile> gpuTiles;
    std::vector<DrawCallTile> drawCallTiles;

    std::vector<RSPViewport> viewports;
    std::vector<std::array<int16_t, 4>> viewportClipRatios;
    std::vector<uint16_t> viewportOrigins;
    std::vector<RSPFog> fogs;
    std::vector<RSPLight> lights;
    std::vector<RSPLookAt> lookAts;
    std::vector<RSPLookAt> interpolatedLookAts;

    std::vector<LoadOperation> loadOperations;

    // Rectangles and RDP triangles.
    std::vector<float> rawPositions;  // 4 per vertex
    std::vector<float> rawTexcoords;  // 2
    std::vector<float> rawColors;     // 4

    std::vector<MatrixGroup> matrixGroups;
    std::vector<uint32_t> worldMatrixGroupIndices;
    std::vector<uint32_t> viewProjMatrixGroupIndices;
    std::vector<uint32_t> worldSegmentedAddresses;
    std::vector<uint32_t> worldPhysicalAddresses;
    std::vector<uint32_t> worldFirstVertices;

    // During the frame the end of the load-operation range is the load-operation mark.
    std::array<UploadRange, kUploadListCount> uploadRanges = {};
    std::array<BufferPair, kUploadListCount> buffers;
    // The world transforms at the previous weight and the world inverse transposes, which
    // only frame interpolation's world uploads write.
    BufferPair prevWorldTransformBuffer;
    BufferPair invTWorldTransformBuffer;
    std::array<WorkloadOutputBuffer, kOutputBufferCount> outputBuffers;

    std::vector<FramebufferPair> framebufferPairs;
    std::vector<WorkloadMessage> messages;
    std::vector<DrawCallGroup> drawCallGroups;
    std::vector<ProjectionPointLight> pointLights;
    WorkloadFreeCamera freeCamera;
    // The debugger's colour of each draw call by its frame-wide index (0: none); empty when
    // the debugger colours nothing of this frame.
    std::vector<uint32_t> highlightColors;
    uint32_t pairCount = 0;
    uint32_t closedPairCount = 0;
    uint32_t drawCallCount = 0;

    ScratchTexturePool scratchPool;
    RDRAMSnapshot rdramSnapshot;

    uint32_t gameRate = 0;
    uint32_t viWidth = 0;
    uint32_t viHeight = 0;
    uint32_t debuggerPairLimit = 0xFFFFFFFF;
    uint32_t debuggerDrawCallLimit = 0xFFFFFFFF;
    std::array<std::set<uint64_t>, 2> gpuSideSets;

    uint64_t workloadId = 0;
    // What the device refused while the game side made the workload's uploads or drew it to
    // RAM ("" when nothing): such a workload is not drawn.
    std::string refusal;
    uint64_t presentId = 0;
    uint8_t repeat = 0;
    // The debugger's blend weight of a repeated record (the previous frame's is 1 - weight).
    float repeatWeight = 1.0f;
    uint32_t vertexTestZVertexCount = 0;
    float extendedScale = 1.0f;
    float texcoordInterpolationParams[2] = {8092.0f, 8092.0f};

    Workload();
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    void reset(uint64_t newFrameIndex);
    uint32_t currentFramebufferPairIndex() const { return pairCount == 0 ? 0 : pairCount - 1; }
    FramebufferPair& currentFramebufferPair() { return framebufferPairs[currentFramebufferPairIndex()]; }
    void addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                            uint32_t depthAddress);
    // The current size of each uploaded list, in elements.
    uint64_t uploadListSize(uint32_t list) const;
    void updateUploadRanges();
    void markUploaded();
    // Hands the 23 GPU-read lists to the upload thread.
    void uploadDrawData(CommandWorker* worker, BufferUploadThread* thread);
    void growOutputBuffers(rhi::RenderDevice* device);
    void clearScreenOutputCounts();
    void clearWorldOutputCounts();
    // False (nothing written) when the pair drew no colour.
    bool resolvePairFramebuffers(uint32_t pairIndex, FramebufferStore& store, PairFramebuffers& out);
    uint32_t vertexCount() const { return uint32_t(worldIndices.size()); }

private:
    std::vector<BufferUploadThread::Upload> uploadJobs;
};

}  // namespace Prism
