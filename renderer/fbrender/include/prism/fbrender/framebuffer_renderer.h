// The framebuffer renderer: turns one workload's framebuffer pairs into GPU work on its
// owner's thread. Each pair becomes a pass (entries with their scissors, pipelines and
// per-draw screen transforms); the per-entry index records and the frame constants are
// uploaded through the renderer's own upload thread, the frame's buffers and the texture
// arrays are bound into the raster descriptor sets, and each pass is recorded into the
// worker's command list.
//
// Per workload, on the owner's thread: copyTextureCacheState -> resetFrame ->
// addFramebufferPair (once per pair with a render target) -> bindDrawTextures -> (begin the
// list) endFrame -> recordUploads -> recordFramebuffer per pass -> (end the list)
// waitForUploads -> execute; after the last workload advanceFrameCounter.
//
// The renderer holds no lock: all of it runs on its owner's thread.
#pragma once

#include "prism/common/geometry.h"
#include "prism/frame/workload.h"
#include "prism/gpu/buffer_upload.h"
#include "prism/gpu/command_worker.h"
#include "prism/raster/raster_layouts.h"
#include "prism/raster/render_params.h"
#include "prism/shaders/descriptor_sets.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/render_target_store.h"
#include "rhi/rhi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Prism {

class SpecializedShaderCache;
class TextureCache;
struct FramebufferStore;
struct Texture;
struct RspProcessStage;
struct WorkloadComputeStage;

namespace interop {

// Push constants of the vertex depth-test compute pipeline.
struct RSPVertexTestZCB {
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t vertexIndex = 0;
    uint32_t srcIndexStart = 0;
    uint32_t dstIndexStart = 0;
    uint32_t indexCount = 0;
};

static_assert(sizeof(RSPVertexTestZCB) == 24);
static_assert(offsetof(RSPVertexTestZCB, resolutionScale) == 0);
static_assert(offsetof(RSPVertexTestZCB, vertexIndex) == 8);
static_assert(offsetof(RSPVertexTestZCB, srcIndexStart) == 12);
static_assert(offsetof(RSPVertexTestZCB, dstIndexStart) == 16);
static_assert(offsetof(RSPVertexTestZCB, indexCount) == 20);

// The layouts the raster shaders read, field by field.
static_assert(offsetof(FrameParams, frameCount) == 0);
static_assert(offsetof(FrameParams, viewUbershaders) == 4);
static_assert(offsetof(FrameParams, ditherNoiseStrength) == 8);
static_assert(offsetof(RenderIndices, instanceIndex) == 0);
static_assert(offsetof(RenderIndices, faceIndicesStart) == 4);
static_assert(offsetof(RenderIndices, rdpTileIndex) == 8);
static_assert(offsetof(RenderIndices, rdpTileCount) == 12);
static_assert(offsetof(RenderIndices, highlightColor) == 16);
static_assert(offsetof(FramebufferParams, resolution) == 0);
static_assert(offsetof(FramebufferParams, resolutionScale) == 8);
static_assert(offsetof(FramebufferParams, horizontalMisalignment) == 16);
static_assert(offsetof(RasterParams, renderIndex) == 0);
static_assert(offsetof(RasterParams, screenScale) == 16);
static_assert(offsetof(RasterParams, screenOffset) == 24);
static_assert(offsetof(GPUTile, ulScale) == 0);
static_assert(offsetof(GPUTile, tcScale) == 8);
static_assert(offsetof(GPUTile, texelShift) == 16);
static_assert(offsetof(GPUTile, texelMask) == 24);
static_assert(offsetof(GPUTile, textureIndex) == 32);
static_assert(offsetof(GPUTile, textureDimensions) == 36);
static_assert(offsetof(GPUTile, flags) == 48);

}  // namespace interop

// A rectangle in scaled pixels.
struct ScaledRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const ScaledRect&) const = default;
};

// Where an edge with a horizontal origin lies on an N64 picture `width` wide: origins below
// 2048 are in 1/1024 of the width, moved `percentage` of the way from the centre; 2048 and
// above means no origin (the centre).
float originBase(uint16_t origin, uint32_t width, float percentage);

// A rectangle (quarter pixels) on the scaled target, its edges with an origin widened by
// `factor` around their origin base and pulled left by `shift` plus the edge's remainder
// against the vertical scale. All zero for a null rectangle.
ScaledRect scaleRectangle(const FixedPointRect& rect, const float scale[2], uint32_t width, float factor,
                          float percentage, int32_t shift, uint16_t leftOrigin, uint16_t rightOrigin);

// The aspect factor of a pair whose drawn colour area is `drawArea`: game over target aspect
// when the area has the game's aspect (within 0.1), else 1.
float aspectFactor(const FixedPointRect& drawArea, float gameAspectRatio, float targetAspectRatio);

class FramebufferRenderer {
public:
    enum class PassEntryType : uint32_t { None = 0, RasterDraw = 2, ScreenDraw = 3, RectDraw = 4, Clear = 5, VertexTestZ = 6 };

    // drawFlags bits.
    static constexpr uint8_t kDrawFromTestZ = 0x1;
    static constexpr uint8_t kDrawNoise = 0x2;
    static constexpr uint8_t kDrawNoiseSubOnly = 0x4;

    struct DrawPayload {
        uint32_t combinerLow = 0;
        uint32_t combinerHigh = 0;
        uint32_t otherModeLow = 0;
        uint32_t otherModeHigh = 0;
        uint32_t renderFlags = 0;
        uint32_t padding = 0;
        const rhi::RenderPipeline* pipeline = nullptr;
    };
    struct ClearPayload {
        int32_t left = 0;
        int32_t top = 0;
        int32_t right = 0;
        int32_t bottom = 0;
        float color[4] = {};  // a depth-only pass keeps its depth in color[0]
    };

    struct PassEntry {
        PassEntryType type = PassEntryType::None;
        union {
            DrawPayload draw;
            ClearPayload clear;
            interop::RSPVertexTestZCB testZ;
        };
        float screenScale[2] = {1.0f, 1.0f};
        float screenOffset[2] = {};
        ScaledRect scissor;
        uint32_t first = 0;
        uint32_t triangleCount = 0;
        uint8_t drawFlags = 0;

        PassEntry() : draw() {}
    };

    struct Pass {
        std::unique_ptr<rhi::RenderBuffer> framebufferParamsBuffer;
        std::unique_ptr<ConstantsTexturesDescriptorSet> depthReadSet;
        std::unique_ptr<ConstantsTexturesDescriptorSet> depthWriteSet;
        FramebufferObjectCache::Entry* framebufferObjects = nullptr;
        std::vector<std::vector<uint32_t>> groups;
        std::vector<std::pair<uint32_t, bool>> groupOrder;
        rhi::RenderViewport viewport;
    };

    struct PassParameters {
        CommandWorker* worker = nullptr;
        FramebufferObjectCache::Entry* framebufferObjects = nullptr;
        const Workload* workload = nullptr;
        uint32_t pairIndex = 0;
        uint32_t nativeWidth = 0;
        uint32_t scaledWidth = 0;
        uint32_t scaledHeight = 0;
        SpecializedShaderCache* shaderCache = nullptr;
        float resolutionScale[2] = {1.0f, 1.0f};
        float gameAspectRatio = 4.0f / 3.0f;
        float targetAspectRatio = 4.0f / 3.0f;
        float extendedAspectPercentage = 1.0f;
        float horizontalMisalignment = 0.0f;
        bool ubershadersOnly = false;
        bool postBlendNoise = false;
        bool postBlendNoiseNegative = false;
        uint32_t maxDrawCalls = 0;
        // The debugger's highlight colours by draw-call index (RGBA8, 0 none); may be null.
        const std::vector<uint32_t>* highlightColors = nullptr;
    };

    struct TileCopyBinding {
        rhi::RenderTexture* texture = nullptr;
        uint32_t index = 0;
        rhi::RenderTextureView* view = nullptr;
    };

    // Texture-cache state copied each frame.
    std::vector<uint32_t> textureVersions;
    std::vector<Texture*> textures;
    std::vector<Texture*> replacementTextures;
    std::vector<uint32_t> freeTextureIndices;
    uint32_t textureCount = 0;
    uint32_t textureChangeCount = 0;
    bool replacementsEnabled = false;

    std::vector<PassEntry> entries;
    std::vector<interop::RenderIndices> renderIndices;
    std::vector<TileCopyBinding> tileCopyBindings;
    std::vector<rhi::RenderTextureBarrier> sampledBarriers;
    std::unique_ptr<BufferUploadThread> uploadThread;
    std::array<rhi::RenderInputSlot, 3> inputSlots = {};
    std::array<rhi::RenderVertexBufferView, 3> worldVertexViews = {};
    std::array<rhi::RenderVertexBufferView, 3> screenVertexViews = {};
    rhi::RenderIndexBufferView faceIndexView;
    rhi::RenderBuffer* testZFaceIndexBuffer = nullptr;
    rhi::RenderIndexBufferView testZFaceIndexView;
    BufferPair renderIndicesBuffers;
    BufferPair frameParamsBuffers;
    const rhi::RenderPipelineLayout* rasterPipelineLayout = nullptr;
    const rhi::RenderPipeline* ditherNoiseAddPipeline = nullptr;
    const rhi::RenderPipeline* ditherNoiseSubPipeline = nullptr;
    const rhi::RenderPipeline* ditherNoiseSubOnlyPipeline = nullptr;
    RasterDescriptorSet rasterDescriptorSet;
    // The texture arrays of sets 1 (images: decoded textures, replacements and tile copies)
    // and 2 (raw TMEM bytes). Both are made with the same capacity, never above the size
    // the raster pipelines' layout gives them on this device.
    std::unique_ptr<TextureArrayDescriptorSet> textureDescriptorSet;
    std::unique_ptr<TextureArrayDescriptorSet> tmemDescriptorSet;
    uint32_t textureDescriptorCapacity = 0;
    std::unique_ptr<rhi::RenderTexture> dummyColorTexture;
    std::unique_ptr<rhi::RenderTexture> dummyDepthTexture;
    std::unique_ptr<rhi::RenderTextureView> dummyColorView;
    std::unique_ptr<rhi::RenderTextureView> dummyDepthView;
    // Filler of the array slots nothing else was written to: a 1 x 1 image and a one-byte
    // TMEM texture.
    std::unique_ptr<rhi::RenderTexture> emptyImageTexture;
    std::unique_ptr<rhi::RenderTexture> emptyTMEMTexture;
    // Bound in place of a workload list that has no buffer (a frame without texture tiles
    // has no GPU tiles): every binding the raster pipelines declare is written.
    std::unique_ptr<rhi::RenderBuffer> placeholderBuffer;
    bool dummyColorReady = false;
    bool dummyDepthReady = false;
    bool emptyTexturesReady = false;
    std::vector<uint32_t> boundTextureVersions;
    uint32_t boundTextureChangeCount = 0;
    bool boundReplacementsEnabled = false;
    // The array slots that hold the tile copies of the last frame.
    std::vector<uint32_t> boundTileCopySlots;
    // When the slots the draws sample reach past the arrays (a device without descriptor
    // indexing holds 8 and the cache holds more), the draws are taken in recording order
    // in runs whose textures fit one array: each run is a texture group with arrays of its
    // own, bound before its first draw, and its tiles' texture indices are positions in
    // them. Per group the cache or tile-copy slot at each position; empty when every slot
    // fits the shared arrays above, which the draws then bind.
    std::vector<std::vector<uint32_t>> textureGroups;
    // Per entry, its texture group (kNoTextureGroup for entries that sample nothing).
    std::vector<uint32_t> entryTextureGroups;
    static constexpr uint32_t kNoTextureGroup = 0xFFFFFFFFu;
    struct TextureGroupSets {
        std::unique_ptr<TextureArrayDescriptorSet> images;
        std::unique_ptr<TextureArrayDescriptorSet> tmem;
    };
    // The groups' arrays, made as groups are first needed and written again every frame
    // that has groups.
    std::vector<TextureGroupSets> textureGroupSets;
    // The group whose arrays the list being recorded has bound.
    uint32_t boundTextureGroup = 0;
    std::unique_ptr<RSPVertexTestZDescriptorSet> vertexTestZDescriptorSet;
    interop::FrameParams frameParams;
    const ShaderLibrary* shaderLibrary = nullptr;
    std::vector<Pass> passes;
    std::vector<BufferUploadThread*> uploadThreadsToWait;
    uint32_t passCount = 0;

    FramebufferRenderer(CommandWorker* worker, const ShaderLibrary* shaderLibrary);
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    void releaseDummyTargets();
    void copyTextureCacheState(TextureCache* textureCache);
    void resetFrame(CommandWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                    const rhi::RenderMultisampling& multisampling);
    void addFramebufferPair(const PassParameters& params);
    // The textures of the tiles `firstTile` to `firstTile + count - 1` of the workload into
    // their GPU records, for the draws of the passes added since resetFrame; `drawTiles` and
    // `gpuTiles` point at the workload's record `firstTile`, and the records before it that
    // these draws sample are bound again.
    void bindDrawTextures(const DrawCallTile* drawTiles, uint32_t count, interop::GPUTile* gpuTiles,
                          const FramebufferStore* framebufferStore, TextureCache* textureCache, uint64_t frameNumber,
                          uint32_t firstTile = 0);
    void endFrame(CommandWorker* worker, const Workload* workload);
    // Consumes `threads`.
    void recordUploads(CommandWorker* worker, std::vector<BufferUploadThread*>& threads, RspProcessStage* processStage,
                       WorkloadComputeStage* worldStage, RspOutputBuffers* outputs);
    void recordFramebuffer(CommandWorker* worker, uint32_t passIndex);
    void waitForUploads();
    void advanceFrameCounter() { frameParams.frameCount++; }

    // The number of slots of the texture arrays bound with the raster pipelines on the
    // device (the pipelines' layout size).
    uint32_t textureArrayLimit = 0;

private:
    // Per tile of the workload, while its textures are bound: the cache or tile-copy slot it
    // samples (kNoTextureGroup when it was left as it was) and its texture group.
    std::vector<uint32_t> tileSlots;
    std::vector<uint32_t> tileGroups;

    void updateDescriptorSets(CommandWorker* worker, const Workload* workload);
    void updateVertexTestZDescriptorSet(CommandWorker* worker, const Workload* workload);
    void makeTextureArrays(CommandWorker* worker, uint32_t capacity);
    void bindTile(const DrawCallTile& tile, interop::GPUTile& gpu, const FramebufferStore* framebufferStore,
                  TextureCache* textureCache, uint64_t frameNumber, uint32_t& slot);
    template <typename F>
    void forEachDrawnEntry(F&& f) const;
    void groupDrawTextures(interop::GPUTile* gpuTiles, uint32_t end);
    void updateTextureGroupSets(CommandWorker* worker);
    // The image a cache slot is sampled with: its replacement when replacements are on and
    // it has one, else its decoded texture (null for a free slot or one with TMEM bytes only).
    const rhi::RenderTexture* cacheSlotImage(size_t slot) const;
    void bindTextureArrays(rhi::RenderCommandList* list, uint32_t group);
    void recordEntryGroup(CommandWorker* worker, Pass& pass, FramebufferObjectCache::Entry* fbo,
                          const std::vector<uint32_t>& group, bool& depthRead);
    void bindGraphicsState(rhi::RenderCommandList* list, Pass& pass, bool depthRead);
};

}  // namespace Prism
