/*
 * Keeps one record for each RDRAM start address in use as an image, and works out which of them no
 * longer match RDRAM. acquire creates or updates a record, and recordPairDraw then notes how many
 * bytes a draw covered and its place in the write order. Change detection takes two steps:
 * collectChangedFramebuffers compares hashes of the RDRAM bytes, and checkRAMChanges uploads the
 * images it is given to count changed pixels. The second step lists either a write-changes
 * operation or an address, and discard removes the records at such addresses.
 */
#include "prism/framebuffers/framebuffer_store.h"

#include "prism/common/rdram_access.h"

#include <xxhash.h>

#include <algorithm>

namespace Prism {

// The strict comparison keeps the lowest index on a tie, so counts that are all zero give pattern
// 0.
uint32_t Framebuffer::mostUsedDitherPattern() const {
    uint32_t best = 0;
    for (uint32_t i = 1; i < ditherCounts.size(); i++) {
        if (ditherCounts[i] > ditherCounts[best]) {
            best = i;
        }
    }
    return best;
}

// Hashes the bytes that lie inside RDRAM. A length of zero passes null, so no pointer is formed
// beyond the buffer, and gives the hash of empty input.
uint64_t Framebuffer::hashRAM(const uint8_t* rdram) const {
    const uint32_t length = boundedRDRAMLength(address, sizeBytes);
    return XXH3_64bits(length > 0 ? rdram + address : nullptr, length);
}

Framebuffer& FramebufferStore::acquire(uint32_t address, uint8_t siz, uint32_t width, uint32_t height) {
    Framebuffer& framebuffer = framebuffers.try_emplace(address).first->second;
    // The flags compare with the previous use, so they must be set before siz and width are
    // overwritten below. With the shape unchanged the height can only grow: 200 rows, then 240,
    // then 180 leave 240 until resetTracking zeroes maxHeight. A new width or pixel size starts
    // again from the given height.
    framebuffer.widthChanged = framebuffer.width != width;
    framebuffer.sizChanged = framebuffer.siz != siz;
    if (framebuffer.widthChanged || framebuffer.sizChanged) {
        framebuffer.maxHeight = height;
        framebuffer.loadedHeight = 0;
    } else {
        framebuffer.maxHeight = std::max(framebuffer.maxHeight, height);
    }
    framebuffer.height = framebuffer.maxHeight;
    framebuffer.siz = siz;
    framebuffer.width = width;
    framebuffer.address = address;
    framebuffer.addressEnd = address + framebuffer.rowBytes(width) * framebuffer.height;
    return framebuffer;
}

Framebuffer* FramebufferStore::find(uint32_t address) {
    auto it = framebuffers.find(address);
    return it != framebuffers.end() ? &it->second : nullptr;
}

Framebuffer* FramebufferStore::findMostRecent(uint32_t start, uint32_t end) {
    Framebuffer* best = nullptr;
    for (auto& [address, framebuffer] : framebuffers) {
        if (!framebuffer.overlaps(start, end)) {
            continue;
        }
        // Equal sequences (a pair's colour and depth image) go to the higher address, so the
        // answer does not depend on the map's order.
        if (best == nullptr || framebuffer.writeSequence > best->writeSequence ||
            (framebuffer.writeSequence == best->writeSequence && address > best->address)) {
            best = &framebuffer;
        }
    }
    return best;
}

void FramebufferStore::discard(const std::vector<uint32_t>& addresses) {
    for (uint32_t address : addresses) {
        framebuffers.erase(address);
    }
}

void FramebufferStore::resetTracking() {
    for (auto& [address, framebuffer] : framebuffers) {
        framebuffer.maxHeight = 0;
        framebuffer.ditherCounts = {};
    }
}

void FramebufferStore::advanceFrame() {
    reinterpretCache.clear();
    frameIndex++;
    // Records without a texture only hold an id and a size (the display-list thread's); the
    // ones not handed out for a while go, so that the map stays small.
    for (auto it = tileCopies.begin(); it != tileCopies.end();) {
        // A record last used in frame 10 goes once frameIndex reaches 10 + kTileCopyRecordFrames;
        // one that holds a texture stays.
        if (it->second.texture == nullptr && it->second.lastUsedFrame + kTileCopyRecordFrames <= frameIndex) {
            it = tileCopies.erase(it);
        } else {
            ++it;
        }
    }
}

void FramebufferStore::markOverlapped(const Framebuffer* framebuffer, uint32_t start, uint32_t end) {
    for (auto& [address, other] : framebuffers) {
        if (&other != framebuffer && other.overlaps(start, end)) {
            other.overlapped = true;
        }
    }
}

void FramebufferStore::recordPairDraw(Framebuffer& framebuffer, uint8_t fmt, uint32_t drawnWidth, uint64_t id) {
    const uint32_t bytes = framebuffer.rowBytes(drawnWidth) * framebuffer.height;
    // sizeBytes keeps the largest extent so far, while the pending changed bytes shrink by what
    // this draw covered, stopping at zero instead of wrapping.
    framebuffer.sizeBytes = std::max(framebuffer.sizeBytes, bytes);
    framebuffer.changedBytes = framebuffer.changedBytes > bytes ? framebuffer.changedBytes - bytes : 0;
    framebuffer.fmt = fmt;
    framebuffer.writeSequence = id;
    markOverlapped(&framebuffer, framebuffer.address, framebuffer.address + bytes);
}

void FramebufferStore::snapshotFramebuffers(RDRAMSnapshot& snapshot, const uint8_t* rdram, uint32_t pairIndex) const {
    for (const auto& [address, framebuffer] : framebuffers) {
        // Whole words, so that a tail of one to three bytes can be read back in N64 order.
        const uint32_t length = boundedRDRAMLength(address, (framebuffer.sizeBytes + 3) & ~3u);
        snapshot.append(pairIndex, address, length > 0 ? rdram + address : nullptr, length);
    }
}

void FramebufferStore::collectChangedFramebuffers(const uint8_t* rdram, std::vector<Framebuffer*>& changed,
                                                  bool storeHashes) {
    changed.clear();
    for (auto& [address, framebuffer] : framebuffers) {
        const uint64_t hash = framebuffer.hashRAM(rdram);
        if (hash != framebuffer.ramHash) {
            changed.push_back(&framebuffer);
            // Without storeHashes the old hash stays, so the next call reports the same change
            // again.
            if (storeHashes) {
                framebuffer.ramHash = hash;
            }
        }
    }
}

void FramebufferStore::storeRAMHashes(const uint8_t* rdram) {
    for (auto& [address, framebuffer] : framebuffers) {
        // resetTracking zeroes maxHeight and acquire raises it, so images not acquired since the
        // last reset keep their old hash and a change to them can still be found.
        if (framebuffer.maxHeight != 0 && framebuffer.sizeBytes != 0) {
            framebuffer.ramHash = framebuffer.hashRAM(rdram);
        }
    }
}

void FramebufferStore::checkRAMChanges(CommandWorker* worker, Framebuffer* const* list, uint32_t count,
                                       ScratchTextureSource& pool, const uint8_t* rdram, bool discarding,
                                       std::vector<FramebufferOperation>& operations, std::vector<uint32_t>& discards,
                                       const ShaderLibrary* shaderLibrary) {
    for (uint32_t i = 0; i < count; i++) {
        Framebuffer& framebuffer = *list[i];
        const bool depth = framebuffer.fmt == Framebuffer::kDepthFormat;
        ScratchTexture* scratch =
            pool.get(worker, depth, framebuffer.width, framebuffer.height, shaderLibrary->usesHDR);
        // Full mode is not asked for, so the uploader compares with its previous contents where it
        // can, and waits for the GPU to get the count.
        const uint32_t changedPixels = framebuffer.uploadRAM(worker, scratch, rdram, 0, framebuffer.height,
                                                             framebuffer.fmt, false, shaderLibrary);
        // Pixels become bytes: 100 pixels give 200 at siz 2 and 50 at siz 0. The sum carries over
        // between calls, and for an image of 153600 bytes the discard limit is 38400.
        framebuffer.changedBytes += (changedPixels << framebuffer.siz) >> 1;
        if (discarding && framebuffer.changedBytes >= (framebuffer.sizeBytes >> 2)) {
            discards.push_back(framebuffer.address);
        } else {
            operations.push_back(makeWriteChangesOperation(framebuffer.address, scratch->id));
        }
    }
}

}  // namespace Prism
