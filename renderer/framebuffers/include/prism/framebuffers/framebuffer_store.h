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
#include "prism/framebuffers/rdram_snapshot.h"
#include "prism/shaders/shader_library.h"
#include "prism/targets/render_target.h"
#include "prism/targets/scratch_texture.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Prism {

// Bytes of an image of `height` rows of `width` pixels of pixel size `siz`.
inline uint32_t imageByteCount(uint32_t width, uint32_t height, uint8_t siz) {
    return height * ((width << siz) / 2);
}

// A framebuffer operation produced by the RDRAM change check: draw the changed pixels
// decoded into scratch texture `tileId` into the image at `address`.
struct FramebufferOperation {
    static constexpr uint32_t kWriteChanges = 1;
    uint32_t type = 0;
    uint32_t address = 0;
    uint64_t tileId = 0;
};

// Hands out scratch textures for decoded RDRAM images.
struct ScratchTextureSource {
    virtual ~ScratchTextureSource() = default;
    virtual ScratchTexture* get(CommandWorker* worker, bool depth, uint32_t width, uint32_t height,
                                bool usesHDR) = 0;
};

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
    bool widthChanged = false;
    bool sizChanged = false;
    bool overlapped = false;
    bool usedAsDepth = false;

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
    std::unordered_map<uint32_t, Framebuffer> framebuffers;
    std::unordered_map<uint64_t, uint64_t> reinterpretCache;
    uint64_t frameIndex = 0;
    uint64_t sequence = 0;

    FramebufferStore() = default;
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
    // A closing pair drew `framebuffer` (at its current height) with format `fmt`, 5 for
    // depth: its size grows to the drawn bytes, the CPU's changed bytes drop by them (not
    // below 0), it takes the next sequence and marks the images under its bytes overlapped.
    void recordPairDraw(Framebuffer& framebuffer, uint8_t fmt);
    void snapshotFramebuffers(RDRAMSnapshot& snapshot, const uint8_t* rdram, uint32_t pairIndex) const;
    void collectChangedFramebuffers(const uint8_t* rdram, std::vector<Framebuffer*>& changed, bool storeHashes);
    void storeRAMHashes(const uint8_t* rdram);
    // Uploads each listed image in compare mode and adds the changed bytes; with
    // `discarding`, an image whose changed bytes reach a quarter of its size goes to
    // `discards`, any other gets a WriteChanges operation in `operations`.
    void checkRAMChanges(CommandWorker* worker, Framebuffer* const* list, uint32_t count, ScratchTextureSource& pool,
                         const uint8_t* rdram, bool discarding, std::vector<FramebufferOperation>& operations,
                         std::vector<uint32_t>& discards, const ShaderLibrary* shaderLibrary);
};

}  // namespace Prism
