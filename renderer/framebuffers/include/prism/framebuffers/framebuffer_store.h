// The framebuffer store: one record per N64 colour or depth image the RDP draws into, keyed
// by its RDRAM address, telling the renderer how the image relates to what the game sees
// in RDRAM (its size, what the GPU drew and through which target, how many bytes the CPU
// changed since, the hash of its bytes, the dither patterns its draws used).
//
// Two stores exist, one for the display-list thread and one for the workload thread; each
// is used by one thread only and holds no lock.
#pragma once

#include "prism/common/geometry.h"
#include "prism/gpu/command_worker.h"
#include "prism/gpu/framebuffer_uploader.h"
#include "prism/framebuffers/framebuffer_operations.h"
#include "prism/framebuffers/rdram_snapshot.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/render_target.h"
#include "prism/targets/scratch_texture.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Prism {

// Bytes of an image of `height` rows of `width` pixels of pixel size `siz`.
inline uint32_t imageByteCount(uint32_t width, uint32_t height, uint8_t siz) {
    return height * ((width << siz) / 2);
}

// Hands out scratch textures for decoded RDRAM images.
struct ScratchTextureSource {
    virtual ~ScratchTextureSource() = default;
    virtual ScratchTexture* get(CommandWorker* worker, bool depth, uint32_t width, uint32_t height,
                                bool usesHDR) = 0;
    // The entry handed out under `id`; null when there is none.
    virtual ScratchTexture* find(uint64_t id) {
        (void)id;
        return nullptr;
    }
};

class TextureCache;
struct RenderTargetStore;

struct Framebuffer {
    static constexpr uint8_t kDepthFormat = 5;
    static constexpr uint32_t kModifiedByColor = 1;
    static constexpr uint32_t kModifiedByDepth = 2;

    uint32_t address = 0;
    uint32_t addressEnd = 0;
    uint8_t siz = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t maxHeight = 0;
    uint32_t loadedHeight = 0;
    FramebufferUploader uploader;
    std::vector<uint8_t> uploadBytes;
    FixedPointRect modifiedArea;
    uint8_t fmt = 0;
    uint32_t modifierKind = 0;
    uint64_t writeSequence = 0;
    uint32_t changedBytes = 0;
    uint32_t sizeBytes = 0;
    uint64_t ramHash = 0;
    std::array<uint32_t, 4> ditherCounts = {};
    // Tile-copy ids by TileRegion hash, valid while the store's frame index and this image's
    // write sequence equal the two stamps.
    std::unordered_map<uint64_t, uint64_t> tileRegionCache;
    uint64_t tileRegionCacheFrame = 0;
    uint64_t tileRegionCacheSequence = 0;
    bool widthChanged = false;
    bool sizChanged = false;
    bool overlapped = false;
    bool usedAsDepth = false;
    // Shown by the last present; written by the present thread and read by the workload
    // thread through std::atomic_ref.
    bool presented = false;

    Framebuffer() = default;
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    uint32_t rowBytes(uint32_t rowWidth) const { return (rowWidth << siz) / 2; }
    bool overlaps(uint32_t start, uint32_t end) const { return start < addressEnd && address < end; }
    void resetModifiedArea() {
        modifiedArea.reset();
        modifierKind = 0;
    }
    bool modifiedByOther(uint32_t kind) const { return modifierKind != 0 && modifierKind != kind; }
    void clearChangeFlags() { widthChanged = sizChanged = overlapped = false; }
    void addDitherCounts(const std::array<uint32_t, 4>& counts) {
        for (size_t i = 0; i < counts.size(); i++) {
            ditherCounts[i] += counts[i];
        }
    }
    // Index of the largest dither count, the lowest on ties.
    uint32_t mostUsedDitherPattern() const;
    // The hash of the image's RDRAM bytes [address, address + sizeBytes), cut at RDRAM's end.
    uint64_t hashRAM(const uint8_t* rdram) const;

    // Uploads rows [rowStart, rowStart + rows) from RDRAM (base `rdram`, host word order)
    // and returns the changed pixel count.
    uint32_t uploadRAM(CommandWorker* worker, ScratchTexture* scratch, const uint8_t* rdram, uint32_t rowStart,
                       uint32_t rows, uint8_t fmt, bool fullMode, const ShaderLibrary* shaderLibrary);
    // Uploads snapshot bytes (host word order) of `rows` rows in full mode into a scratch
    // texture from `pool`; null when nothing was uploaded.
    ScratchTexture* uploadSnapshotRows(CommandWorker* worker, ScratchTextureSource& pool, uint32_t kind, uint8_t fmt,
                                       const uint8_t* bytes, uint32_t byteCount, uint32_t rowStart, uint32_t rows,
                                       const ShaderLibrary* shaderLibrary);
    // The snapshot entry of the rows from `rowStart` for `pairIndex`, uploaded; null when
    // the snapshot holds none.
    ScratchTexture* copySnapshotToTexture(CommandWorker* worker, const RDRAMSnapshot& snapshot,
                                          ScratchTextureSource& pool, uint32_t kind, uint8_t fmt, uint32_t pairIndex,
                                          uint32_t rowStart, uint32_t rows, const ShaderLibrary* shaderLibrary);
    // Records the write-back of rows [rowStart, rowEnd) of `target`.
    void writeBack(CommandWorker* worker, RenderTarget* target, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd,
                   uint8_t fmt, uint32_t counter, const ShaderLibrary* shaderLibrary);
    // After the write-back ran: its rows [rowStart, rowEnd) into RDRAM (base `rdram`) in host
    // word order, cut at RDRAM's end.
    void copyRowsToRAM(uint8_t* rdram, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd);

private:
    std::vector<uint8_t> downloadBytes;
};

struct FramebufferStore {
    // Tile copies not handed out for this many frame indices are dropped from the
    // display-list thread's store (whose records never get a texture).
    static constexpr uint64_t kTileCopyRecordFrames = 8;

    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    std::unordered_map<uint64_t, TileCopy> tileCopies;
    // Hash of a reinterpretation request to its destination tile id; one frame long.
    std::unordered_map<uint64_t, uint64_t> reinterpretCache;
    std::unique_ptr<rhi::RenderTexture> dummyTLUT;
    std::vector<std::unique_ptr<FramebufferReinterpretDescriptorSet>> reinterpretSets;
    uint32_t reinterpretSetsUsed = 0;
    // In load order.
    std::list<TmemLoad> tmemLoads;
    uint64_t frameIndex = 0;
    uint64_t sequence = 0;

    FramebufferStore() = default;
    ~FramebufferStore();
    FramebufferStore(const FramebufferStore&) = delete;
    FramebufferStore& operator=(const FramebufferStore&) = delete;

    // The record at `address` (created when absent), set to the given size; within a frame
    // an image keeps the largest height asked for while its width and siz stay the same.
    Framebuffer& acquire(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* find(uint32_t address);
    // Of the images overlapping [start, end), the one drawn last; of equal sequences the one
    // with the higher address. Null when none overlaps.
    Framebuffer* findMostRecent(uint32_t start, uint32_t end);
    void discard(const std::vector<uint32_t>& addresses);
    void resetTracking();
    void advanceFrame();
    uint64_t getFrameIndex() const { return frameIndex; }
    uint64_t nextSequence() { return ++sequence; }
    void markOverlapped(const Framebuffer* framebuffer, uint32_t start, uint32_t end);
    // A closing pair drew `drawnWidth` pixels of each row of `framebuffer` (at its current
    // height) with format `fmt`, 5 for depth: its size grows to the drawn bytes, the CPU's
    // changed bytes drop by them (not below 0), it takes `id` as its write sequence (a pair's
    // colour and depth images share one) and marks the images under its bytes overlapped.
    void recordPairDraw(Framebuffer& framebuffer, uint8_t fmt, uint32_t drawnWidth, uint64_t id);
    // The same over the whole width, with the next sequence.
    void recordPairDraw(Framebuffer& framebuffer, uint8_t fmt) {
        recordPairDraw(framebuffer, fmt, framebuffer.width, nextSequence());
    }
    void snapshotFramebuffers(RDRAMSnapshot& snapshot, const uint8_t* rdram, uint32_t pairIndex) const;
    void collectChangedFramebuffers(const uint8_t* rdram, std::vector<Framebuffer*>& changed, bool storeHashes);
    void storeRAMHashes(const uint8_t* rdram);
    // Uploads each listed image in compare mode and adds the changed bytes; with
    // `discarding`, an image whose changed bytes reach a quarter of its size goes to
    // `discards`, any other gets a WriteChanges operation in `operations`.
    void checkRAMChanges(CommandWorker* worker, Framebuffer* const* list, uint32_t count, ScratchTextureSource& pool,
                         const uint8_t* rdram, bool discarding, std::vector<FramebufferOperation>& operations,
                         std::vector<uint32_t>& discards, const ShaderLibrary* shaderLibrary);

    // Tile copies (display-list thread side).

    // An id for a copy of width x height pixels: a record not handed out in this frame
    // index whose texture size matches the size rounded up to 32, else a new record with
    // the largest id + 1 (1 for the first). An id is handed out at most once per frame
    // index.
    uint64_t findOrCreateTileCopy(uint32_t width, uint32_t height);
    // The tile copy for `region` of `framebuffer`: taken from the image's region cache
    // (emptied first when the frame index or the image's write sequence moved on), else
    // from findOrCreateTileCopy with a CreateTileCopy appended to `pendingOperations`. Each
    // of `newLoads` receives the region and the id.
    uint64_t assignRegionTileCopy(Framebuffer& framebuffer, const TileRegion& region,
                                  const std::vector<TmemLoad*>& newLoads,
                                  std::vector<FramebufferOperation>& pendingOperations);

    // TMEM loads from framebuffers (display-list thread side).

    // Records `wordCount` words from TMEM word `tmemWord` (masked by `mask`) as loaded from
    // the framebuffer at `address`; with `upperHalf` the same words in the upper half too.
    // A range running past mask + 1 wraps to word 0. The new records go to `newLoads` when
    // given (emptied first).
    void recordTmemLoad(uint32_t address, uint32_t tmemWord, uint32_t wordCount, uint32_t mask, bool upperHalf,
                        bool drawn, std::vector<TmemLoad*>* newLoads = nullptr);
    // Removes the words [tmemWord, tmemWord + wordCount) (wrapping at mask + 1) from every
    // record; a record that is cut loses its region.
    void eraseTmemRange(uint32_t tmemWord, uint32_t wordCount, uint32_t mask);
    void clearDrawnFlags();
    // Whether the TMEM words [start, end) read through a tile of `lineWidth` texels, `siz`
    // and `fmt` can be served by a tile copy, and whether they (or, with `paletteCheck`,
    // the palette `palette` they read) hold framebuffer bytes drawn in this frame.
    TileCopySource findTileCopySource(uint32_t start, uint32_t end, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                      bool paletteCheck, uint32_t palette) const;

    // Operations (GPU side).

    // Sizes the textures and source render targets of every CreateTileCopy and
    // ReinterpretTile of `operations`, in order. `scale` holds the resolution scale in x and
    // y. Targets that grew are added to `resizedTargets`. Textures take the colour format of
    // the target store's HDR setting.
    void prepareOperations(CommandWorker* worker, const std::vector<FramebufferOperation>& operations,
                           const std::array<float, 4>& scale, RenderTargetStore& targets,
                           std::unordered_set<RenderTarget*>& resizedTargets);
    // Records every operation of the list in order on the worker's command list, the copy
    // draws and reinterpretations batched behind the barriers they need.
    void performOperations(CommandWorker* worker, ScratchTextureSource& scratchPool, const RDRAMSnapshot& snapshot,
                           const ShaderLibrary* shaderLibrary, TextureCache* textureCache,
                           const std::vector<FramebufferOperation>& operations, RenderTargetStore& targets,
                           const std::array<float, 4>& scale, uint32_t pairIndex, uint64_t frameTime);
    void prepareAndPerformOperations(CommandWorker* worker, ScratchTextureSource& scratchPool,
                                     const RDRAMSnapshot& snapshot, const ShaderLibrary* shaderLibrary,
                                     TextureCache* textureCache, const std::vector<FramebufferOperation>& operations,
                                     RenderTargetStore& targets, const std::array<float, 4>& scale,
                                     uint32_t pairIndex, uint64_t frameTime,
                                     std::unordered_set<RenderTarget*>& resizedTargets);
    void resetDescriptorSetCount() { reinterpretSetsUsed = 0; }
    // Destroys every tile copy with its texture and framebuffer object.
    void clearTileCopies();
    TileCopy* findTileCopy(uint64_t id);
    // Gives the copy a texture (and a framebuffer object when asked) that holds its extents.
    void ensureTileCopyTexture(CommandWorker* worker, TileCopy& copy, bool usesHDR, bool withFramebuffer);

private:
    void prepareTileCopy(CommandWorker* worker, const FramebufferOperation& operation,
                         const std::array<float, 4>& scale, RenderTargetStore& targets,
                         std::unordered_set<RenderTarget*>& resizedTargets);
    void prepareReinterpret(CommandWorker* worker, const FramebufferOperation& operation, bool usesHDR);
};

}  // namespace Prism
