/*
 * Keeps a list of the texture memory spans that were loaded, and matches later texture reads
 * against it. New loads are appended as half-open word ranges, and overwritten words are cut out
 * of the older ones. A loaded address range is turned into a pixel rectangle of a framebuffer,
 * which is attached to the load together with the id of a tile copy. A read then searches the list
 * for a span covering it, and learns which copy to sample, at what size, and whether its texels
 * must be reinterpreted.
 */
#include "prism/framebuffers/framebuffer_store.h"

#include <xxhash.h>

#include <algorithm>

namespace Prism {

namespace {

constexpr uint32_t kUpperHalfWords = 256;

// Appends [start, start + count) masked into [0, mask + 1), split in two where it wraps;
// the wrapped part never reaches past the first start.
template <typename Visit>
void forEachWrappedRange(uint32_t word, uint32_t count, uint32_t mask, Visit visit) {
    // The mask must be a power of two minus one. With mask 511, word 500 and count 20, the visits
    // are [500, 512) and [0, 8).
    const uint64_t size = uint64_t(mask) + 1;
    const uint32_t start = word & mask;
    const uint64_t end = uint64_t(start) + count;
    // A visit can be empty, for a count of 0 or for a wrap that starts at word 0, so the visitors
    // check for that themselves.
    if (end > size) {
        visit(start, uint32_t(size));
        visit(0, uint32_t(std::min<uint64_t>(end - size, start)));
    } else {
        visit(start, uint32_t(end));
    }
}

bool rangesOverlap(uint32_t aStart, uint32_t aEnd, uint32_t bStart, uint32_t bEnd) {
    // The ends are exclusive, so ranges that merely touch do not overlap.
    return aStart < bEnd && bStart < aEnd;
}

}  // namespace

uint64_t TileRegion::hash() const {
    // The struct's raw bytes are hashed, so any padding added to it would need a fixed value for
    // equal regions to hash alike.
    return XXH3_64bits(this, sizeof(TileRegion));
}

// Maps the bytes [start, end) to a rectangle of the framebuffer's pixels, or to nothing when they
// do not line up with it. A width of 0 takes the rest of the row, and 0 rows derives the height
// from the length of the range.
std::optional<TileRegion> computeTileRegion(const Framebuffer& framebuffer, uint32_t start, uint32_t end,
                                            uint32_t width, uint32_t rows) {
    const uint64_t rowBytes = framebuffer.rowBytes(framebuffer.width);
    // No whole rows to step through (width 0, or one 4-bit pixel).
    if (rowBytes == 0) {
        return std::nullopt;
    }
    uint64_t first = start;
    if (first < framebuffer.address) {
        // A range starting ahead of the framebuffer moves forward by whole rows, which keeps its
        // column. With 640 bytes per row, a start 1000 bytes early skips 2 rows and begins 280
        // bytes in.
        const uint64_t skippedRows = (framebuffer.address - first + rowBytes - 1) / rowBytes;
        first += skippedRows * rowBytes;
    }
    if (first >= framebuffer.addressEnd || first >= end) {
        return std::nullopt;
    }
    const uint64_t offset = first - framebuffer.address;
    // Sizes 1, 2 and 3 give 1, 2 and 4 bytes. Size 0 packs two pixels into a byte, so columns are
    // counted in bytes and then doubled by pixelShift.
    const uint32_t pixelBytes = framebuffer.siz == 0 ? 1 : (1u << framebuffer.siz) >> 1;
    if (offset % pixelBytes != 0) {
        return std::nullopt;
    }
    const uint32_t pixelShift = framebuffer.siz == 0 ? 1 : 0;
    const uint64_t drawnBytes = std::min<uint64_t>(end, framebuffer.addressEnd) - framebuffer.address;
    // Rounded up, so that a last row reached only in part still counts.
    const uint64_t endRow = drawnBytes / rowBytes + (drawnBytes % rowBytes != 0 ? 1 : 0);
    const uint64_t top = offset / rowBytes;
    const uint64_t column = offset % rowBytes;
    const uint64_t left = (column / pixelBytes) << pixelShift;
    uint64_t right = width != 0 ? left + width : ((column / pixelBytes) + (rowBytes - column) / pixelBytes) << pixelShift;
    uint64_t bottom;
    if (rows != 0) {
        bottom = top + rows;
    } else {
        const uint64_t length = end - first;
        // Bytes beyond the last whole row are dropped: 1500 bytes at 640 per row make 2 rows,
        // while anything shorter than a row makes 1.
        const uint64_t rangeRows = length < rowBytes ? 1 : length / rowBytes;
        // A load of several rows must start at a row's first pixel.
        if (column != 0 && rangeRows > 1) {
            return std::nullopt;
        }
        bottom = top + rangeRows;
    }
    // The requested size may reach past the framebuffer or the loaded bytes, and what is left
    // after clipping can be empty.
    right = std::min<uint64_t>(right, framebuffer.width);
    bottom = std::min<uint64_t>({bottom, framebuffer.height, endRow});
    if (bottom <= top || right <= left) {
        return std::nullopt;
    }
    TileRegion region;
    region.address = framebuffer.address;
    region.siz = framebuffer.siz;
    region.fmt = framebuffer.fmt;
    region.left = uint32_t(left);
    region.top = uint32_t(top);
    region.right = uint32_t(right);
    region.bottom = uint32_t(bottom);
    // This keeps the width before clipping, because findTileCopySource compares the line width of
    // the load with that of the read.
    region.lineWidth = width != 0 ? width : uint32_t(right - left);
    region.ditherPattern = framebuffer.mostUsedDitherPattern();
    return region;
}

void FramebufferStore::recordTmemLoad(uint32_t address, uint32_t tmemWord, uint32_t wordCount, uint32_t mask,
                                      bool upperHalf, bool drawn, std::vector<TmemLoad*>* newLoads) {
    if (newLoads != nullptr) {
        // Cleared even when nothing gets appended, so the caller is not left with pointers from an
        // earlier call.
        newLoads->clear();
    }
    auto append = [&](uint32_t start, uint32_t end) {
        if (start >= end) {
            return;
        }
        TmemLoad& load = tmemLoads.emplace_back();
        load.start = start;
        load.end = end;
        load.region.address = address;
        load.drawnThisFrame = drawn;
        if (newLoads != nullptr) {
            newLoads->push_back(&load);
        }
    };
    forEachWrappedRange(tmemWord, wordCount, mask, append);
    // The same ranges are recorded again 256 words higher, which is the twin that
    // findTileCopySource looks for with 32-bit RGBA.
    if (upperHalf) {
        forEachWrappedRange(tmemWord, wordCount, mask, [&](uint32_t start, uint32_t end) {
            append(start + kUpperHalfWords, end + kUpperHalfWords);
        });
    }
}

void FramebufferStore::eraseTmemRange(uint32_t tmemWord, uint32_t wordCount, uint32_t mask) {
    forEachWrappedRange(tmemWord, wordCount, mask, [&](uint32_t a, uint32_t e) {
        if (a >= e) {
            return;
        }
        for (auto it = tmemLoads.begin(); it != tmemLoads.end();) {
            TmemLoad& load = *it;
            if (!rangesOverlap(load.start, load.end, a, e)) {
                ++it;
                continue;
            }
            if (a <= load.start && load.end <= e) {
                it = tmemLoads.erase(it);
                continue;
            }
            // What remains no longer holds the complete region, so the region is reset, while the
            // drawn flag stays with the surviving words.
            load.region = TileRegion();
            // Erasing [10, 20) from [0, 40) leaves [0, 10) and a new tail [20, 40). If the erased
            // range begins at the load's start, the head is empty and is removed.
            if (load.start <= a && e < load.end) {
                TmemLoad tail;
                tail.start = e;
                tail.end = load.end;
                tail.tileId = load.tileId;
                tail.drawnThisFrame = load.drawnThisFrame;
                load.end = a;
                // Taken before the insertion, so the walk continues behind the tail, which starts
                // at e and needs no second look.
                auto next = std::next(it);
                tmemLoads.insert(next, tail);
                if (load.start == load.end) {
                    tmemLoads.erase(it);
                }
                it = next;
                continue;
            }
            // Here the erased range covers exactly one end of the load, so one bound moves.
            if (a > load.start) {
                load.end = a;
            } else {
                load.start = e;
            }
            ++it;
        }
    });
}

void FramebufferStore::clearDrawnFlags() {
    for (TmemLoad& load : tmemLoads) {
        load.drawnThisFrame = false;
    }
}

// The first load that has a valid region and covers the whole read decides the result. A line
// width that does not fit, or a missing twin, ends the search with tile id 0 instead of trying
// later loads, and the drawn flag then reflects only the loads visited so far.
TileCopySource FramebufferStore::findTileCopySource(uint32_t start, uint32_t end, uint32_t lineWidth, uint8_t siz,
                                                    uint8_t fmt, bool paletteCheck, uint32_t palette) const {
    constexpr uint8_t kRGBA = 0;
    constexpr uint8_t kDepth = Framebuffer::kDepthFormat;
    TileCopySource result;
    const bool rgba32 = fmt == kRGBA && siz == 3;
    for (const TmemLoad& load : tmemLoads) {
        if (!result.readsDrawnFramebuffer && load.drawnThisFrame && rangesOverlap(load.start, load.end, start, end)) {
            result.readsDrawnFramebuffer = true;
        }
        if (!load.region.isValid() || start < load.start || end > load.end) {
            continue;
        }
        const TileRegion& region = load.region;
        const uint8_t regionSiz = region.siz;
        uint32_t width = region.right - region.left;
        const uint32_t regionLineWidth = region.lineWidth;
        bool reinterpret;
        if (siz == 2 && regionSiz == 2) {
            // Depth read as 16-bit RGBA and back holds the same bits.
            const bool sameBits = (region.fmt == kRGBA && fmt == kDepth) || (region.fmt == kDepth && fmt == kRGBA);
            reinterpret = region.fmt != fmt && !sameBits;
        } else {
            // A region of size 1 is reinterpreted even when the formats agree.
            reinterpret = regionSiz == 1 || region.fmt != fmt;
        }
        if (lineWidth != regionLineWidth || siz != regionSiz) {
            if (regionLineWidth < lineWidth && siz < regionSiz) {
                // Both line widths must span the same bytes. A region line of 32 pixels at size 2,
                // read at size 1, needs a line width of 64, and the copy's width doubles with it.
                if (uint64_t(lineWidth) != (uint64_t(regionLineWidth) << (regionSiz - siz))) {
                    return {0, 0, 0, 0, 0, 0, false, result.readsDrawnFramebuffer};
                }
                width <<= (regionSiz - siz);
            } else {
                // The reverse case: a region line of 64 pixels at size 1, read at size 2, needs a
                // line width of 32, and the width halves.
                if (!(regionSiz < siz && lineWidth < regionLineWidth &&
                      uint64_t(regionLineWidth) == (uint64_t(lineWidth) << (siz - regionSiz)))) {
                    return {0, 0, 0, 0, 0, 0, false, result.readsDrawnFramebuffer};
                }
                width >>= (siz - regionSiz);
            }
            reinterpret = true;
        }
        if (rgba32) {
            // A 32-bit texel is split between the two halves of texture memory, so the copy counts
            // only if the same tile was also loaded 256 words higher.
            const bool twin = std::any_of(tmemLoads.begin(), tmemLoads.end(), [&](const TmemLoad& other) {
                return other.tileId == load.tileId && other.start == load.start + kUpperHalfWords &&
                       other.end == load.end + kUpperHalfWords;
            });
            if (!twin) {
                return {0, 0, 0, 0, 0, 0, false, result.readsDrawnFramebuffer};
            }
        }
        return {load.tileId, width,  region.bottom - region.top, lineWidth, regionSiz, region.fmt,
                reinterpret, result.readsDrawnFramebuffer};
    }
    if (paletteCheck && !result.readsDrawnFramebuffer) {
        uint32_t paletteStart;
        uint32_t paletteEnd;
        // With no copy found, the words read besides the texels are checked: the upper twin for
        // 32-bit RGBA, a single 16-word palette for size 0, and otherwise the entire upper half.
        // Palette 3 covers [304, 320).
        if (rgba32) {
            paletteStart = start + kUpperHalfWords;
            paletteEnd = end + kUpperHalfWords;
        } else if (siz != 0) {
            paletteStart = kUpperHalfWords;
            paletteEnd = 2 * kUpperHalfWords;
        } else {
            paletteStart = kUpperHalfWords + 16 * palette;
            paletteEnd = kUpperHalfWords + 16 + 16 * palette;
        }
        for (const TmemLoad& load : tmemLoads) {
            if (load.drawnThisFrame && rangesOverlap(load.start, load.end, paletteStart, paletteEnd)) {
                result.readsDrawnFramebuffer = true;
                break;
            }
        }
    }
    return result;
}

}  // namespace Prism
