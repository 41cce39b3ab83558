// Tiles, the three TMEM loads and their checks against the framebuffers the frame drew.
#include "prism/framebuffers/framebuffer_operations.h"
#include "prism/frame/renderer_state.h"
#include "prism/rdp/rdp.h"
#include "prism/textures/texture_cache.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

namespace Prism {

namespace {

// These texels are the special case throughout: each is split across the two 2048-byte halves of
// TMEM, so addresses wrap at 2048 instead of 4096.
bool isRGBA32(const RDPTile& tile) { return tile.fmt == 0 && (tile.siz & 3) == 3; }

// Sizes 0 to 3 stand for 4, 8, 16 and 32 bits a texel. Shifting up before halving keeps 4-bit
// images exact: width 320 gives 160 bytes at size 0 and 640 at size 2.
uint32_t imageRowBytes(const RDPTextureImage& image) { return (uint32_t(image.width) << (image.siz & 3)) >> 1; }

// Inverted bounds produce negative counts; clamping them to zero turns such a load into an empty
// one before any cast to unsigned.
int64_t atLeastZero(int64_t value) { return value < 0 ? 0 : value; }

// Where a tile or palette load writes TMEM, row by row: the first row's byte address, the
// rows that survive the wrap-around and the parity of the first of them.
struct RowPlan {
    // Byte address within the wrap, kept a multiple of 8 because writeWord relies on it.
    uint32_t dst = 0;
    int64_t rows = 0;
    // Source rows the caller must step over before it reads the first row it writes.
    int64_t skippedRows = 0;
    uint32_t parity = 0;
};

// `wrap` has to be a power of two, as it doubles as a mask. Example: 100 rows with a 64-byte
// stride and a wrap of 4096 leave maxRows = 64 and skip 36, so writing starts at dst0 + 2304 with
// even parity.
RowPlan planRows(uint32_t dst0, int64_t rows, int64_t bytesPerRowUsed, uint32_t lineBytes, uint32_t wrap) {
    RowPlan plan;
    plan.dst = (dst0 & (wrap - 1)) & ~7u;
    plan.rows = rows;
    // A zero stride puts every row at the same address and would also divide by zero. Rows longer
    // than their stride spill into the following ones. In both cases all rows are replayed in
    // order.
    if (lineBytes != 0 && bytesPerRowUsed <= int64_t(lineBytes)) {
        // Rounded up so that a stride which does not divide the wrap still covers it: 24 bytes
        // gives 171 rows, not 170.
        const int64_t maxRows = (wrap + lineBytes - 1) / lineBytes;
        if (rows > maxRows) {
            plan.skippedRows = rows - maxRows;
            plan.dst = uint32_t((uint64_t(dst0) + uint64_t(plan.skippedRows) * lineBytes) & (wrap - 1)) & ~7u;
            // Parity follows the row's number in the whole load, so skipping an odd number of rows
            // starts on an odd row.
            plan.parity = uint32_t(plan.skippedRows & 1);
            plan.rows = maxRows;
        }
    }
    return plan;
}

// The 8 console bytes at RDRAM address `src` (host word order: console byte a at host a ^ 3).
void readConsoleBytes(const uint8_t* rdram, uint64_t src, uint8_t bytes[8]) {
    // An aligned address needs just two word swaps on a little-endian host. Any other address goes
    // byte by byte: console byte 5 is read from host byte 6. That path can touch any byte of the
    // 32-bit words that contain the range.
    if ((src & 3) == 0) {
        uint32_t words[2];
        std::memcpy(words, rdram + src, 8);
        words[0] = __builtin_bswap32(words[0]);
        words[1] = __builtin_bswap32(words[1]);
        std::memcpy(bytes, words, 8);
        return;
    }
    for (uint32_t k = 0; k < 8; k++) {
        bytes[k] = rdram[(src + k) ^ 3];
    }
}

// Writes 8 source bytes at TMEM byte address `dst` of the current row parity; 32-bit RGBA
// texels are split into their red-green and blue-alpha halves. Returns the next address.
uint32_t writeWord(uint8_t* tmem, uint32_t dst, const uint8_t bytes[8], uint32_t parity, bool rgba32) {
    // TMEM stores odd rows with the two 32-bit halves of each 64-bit word exchanged. Parity 1
    // gives a swap of 4, parity 0 leaves the order alone.
    const uint32_t swap = 4 * parity;
    if (!rgba32) {
        // `dst` is a multiple of 8 below 4096: odd rows exchange the word's halves.
        std::memcpy(tmem + dst, bytes + swap, 4);
        std::memcpy(tmem + dst + 4, bytes + (4 ^ swap), 4);
        return (dst + 8) & 4095;
    }
    // Eight source bytes are two texels, RGBA RGBA. Bytes 0, 1, 4 and 5 go to the low half and 2,
    // 3, 6 and 7 to the same offset plus 2048. At dst 8 an even row fills 8 to 11 and 2056 to
    // 2059; an odd row fills 12 to 15 and 2060 to 2063.
    static constexpr uint32_t kLow[4] = {0, 1, 4, 5};
    static constexpr uint32_t kHigh[4] = {2, 3, 6, 7};
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t index = ((dst + k) ^ swap) & 2047;
        tmem[index] = bytes[kLow[k]];
        tmem[index | 2048] = bytes[kHigh[k]];
    }
    // Only four bytes were used in each half, so the address advances by 4 for 8 source bytes.
    return (dst + 4) & 2047;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Tiles

void RDP::setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmemWord, uint8_t palette,
                  uint8_t cmt, uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts) {
    // Each field is cut to its register width, which keeps later shifts and TMEM offsets in range.
    // The tile's bounds and its hash override are left alone, and loads already recorded hold
    // their own copy of the descriptor.
    RDPTile& t = tiles[tile & 7];
    t.fmt = fmt & 7;
    t.siz = siz & 3;
    t.line = line & 0x1FF;
    t.tmem = tmemWord & 0x1FF;
    t.palette = palette & 15;
    t.cmt = cmt & 3;
    t.cms = cms & 3;
    t.maskt = maskt & 15;
    t.masks = masks & 15;
    t.shiftt = shiftt & 15;
    t.shifts = shifts & 15;
    owner->setDirtyFlag(kTextureDirtyBit);
}

void RDP::setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    // The bounds are kept as given, with two fraction bits, so readers shift right by 2 to get
    // whole texels. The load commands write these same four fields.
    RDPTile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    owner->setDirtyFlag(kTextureDirtyBit);
}

void RDP::setTileHash(uint8_t tile, uint64_t hash) {
    // Zero is the value clearTileHash stores, so setting a hash of 0 is the same as having no
    // override.
    tileTextureHashes[tile & 7] = hash;
    owner->setDirtyFlag(kTextureDirtyBit);
}

void RDP::clearTileHash(uint8_t tile) {
    tileTextureHashes[tile & 7] = 0;
    owner->setDirtyFlag(kTextureDirtyBit);
}

// ---------------------------------------------------------------------------------------
// Extents

LoadExtent RDP::tileLoadExtent(const RDPTile& tile, const RDPTextureImage& image) {
    LoadExtent e;
    const uint32_t siz = tile.siz & 3;
    e.rgba32 = isRGBA32(tile);
    const uint32_t uls = tile.uls >> 2;
    const uint32_t ult = tile.ult >> 2;
    const uint64_t rowBytes = imageRowBytes(image);
    // Offsets into RDRAM use the image's texel size, while the word count below uses the tile's.
    // The two can differ, and warnSizeMismatch reports that in developer mode.
    e.start = uint64_t(image.address) + rowBytes * ult + ((uint64_t(uls) << (image.siz & 3)) >> 1);
    const int64_t rows = atLeastZero(int64_t(tile.lrt >> 2) - ult + 1);
    // A 64-bit word holds 16 >> siz texels, and a partly used word is loaded whole: 16-bit texels
    // 0 to 4 need (4 >> 2) + 1 = 2 words.
    const int64_t words = atLeastZero(((int64_t(tile.lrs >> 2) - uls) >> (4 - siz)) + 1);
    const uint64_t lineBytes = uint64_t(tile.line) * 8;
    // The last row counts only the words it uses, so a load ending at the edge of RDRAM is not
    // refused for the rest of its image row.
    e.end = rows == 0 ? e.start : e.start + rowBytes * uint64_t(rows - 1) + uint64_t(words) * 8;
    e.tmemStart = tile.tmem;
    e.tmemMask = e.rgba32 ? 255 : 511;
    e.tmemWords =
        rows == 0 ? 0 : uint32_t(((uint64_t(words) << (e.rgba32 ? 2 : 3)) + lineBytes * uint64_t(rows - 1)) >> 3);
    // For 32-bit RGBA, a line word holds only two bytes of each texel per half, so it spans 4
    // texels instead of 2.
    e.texelsPerRow = uint32_t(tile.line) << ((e.rgba32 ? 5 : 4) - siz);
    e.rows = uint32_t(rows);
    return e;
}

LoadExtent RDP::blockLoadExtent(const RDPTile& tile, const RDPTextureImage& image) {
    // Block bounds are whole texels, with no fraction bits to shift out, and tile.lrt holds dxt
    // rather than a bound. `rows` and `texelsPerRow` stay 0 because a block has no row count of
    // its own.
    LoadExtent e;
    const uint32_t siz = tile.siz & 3;
    e.rgba32 = isRGBA32(tile);
    e.start = uint64_t(image.address) + ((uint64_t(tile.uls) << (image.siz & 3)) >> 1) +
              uint64_t(imageRowBytes(image)) * tile.ult;
    // The span is contiguous: 16-bit texels 0 to 1023 give (1023 >> 2) + 1 = 256 words, or 2048
    // bytes.
    const int64_t words = atLeastZero(((int64_t(tile.lrs) - tile.uls) >> (4 - siz)) + 1);
    e.end = e.start + uint64_t(words) * 8;
    e.tmemStart = tile.tmem;
    e.tmemMask = e.rgba32 ? 255 : 511;
    e.tmemWords = uint32_t((uint64_t(words) << (e.rgba32 ? 2 : 3)) >> 3);
    return e;
}

LoadExtent RDP::tlutLoadExtent(const RDPTile& tile, const RDPTextureImage& image) {
    LoadExtent e;
    e.rgba32 = isRGBA32(tile);
    const uint32_t uls = tile.uls >> 2;
    const uint32_t ult = tile.ult >> 2;
    const uint64_t rowBytes = imageRowBytes(image);
    e.start = uint64_t(image.address) + rowBytes * ult + ((uint64_t(uls) << (image.siz & 3)) >> 1);
    // Counts palette entries, not 64-bit words as the tile and block extents do.
    const int64_t count = atLeastZero(int64_t(tile.lrs >> 2) - uls + 1);
    const int64_t rows = atLeastZero(int64_t(tile.lrt >> 2) - ult + 1);
    const bool empty = count == 0 || rows == 0;
    // This end serves the framebuffer checks and allows eight bytes an entry. copyTlutToTmem works
    // out its own end from the two bytes it reads.
    e.end = empty ? e.start : e.start + rowBytes * uint64_t(rows - 1) + uint64_t(count) * 8;
    e.tmemStart = tile.tmem;
    e.tmemMask = e.rgba32 ? 255 : 511;
    e.tmemWords = empty ? 0
                        : uint32_t(((uint64_t(count) << (e.rgba32 ? 0 : 1)) +
                                    uint64_t(tile.line) * 32 * uint64_t(rows - 1)) >> 3);
    e.rows = uint32_t(rows);
    return e;
}

// ---------------------------------------------------------------------------------------
// Load commands

void RDP::warnSizeMismatch(const char* command, uint8_t tile) {
    if (!owner->userConfig().developerMode || tiles[tile & 7].siz == textureImage.siz) {
        return;
    }
    Workload& w = owner->currentWorkload();
    // The size equals the index of the coming record only while the caller appends it straight
    // afterwards, with no other load in between.
    const uint32_t index = uint32_t(w.loadOperations.size());
    char text[256];
    std::snprintf(text, sizeof(text),
                  "Load Operation #%u: RDP::%s called with texture image siz %u and tile descriptor #%u with siz %u. "
                  "Pixel size mismatch might not work correctly.",
                  index, command, uint32_t(textureImage.siz), uint32_t(tile & 7), uint32_t(tiles[tile & 7].siz));
    w.messages.push_back({WorkloadMessage::kLoadOperation, index, text});
}

void RDP::appendLoad(LoadType type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    // The record is a snapshot of tile and texture image. The replay happens later, when either
    // may have been set again, so it must not look at the live state.
    LoadOperation operation;
    operation.type = type;
    operation.tile = tiles[tile & 7];
    operation.textureImage = textureImage;
    operation.tileIndex = tile & 7;
    operation.uls = uls;
    operation.ult = ult;
    operation.lrs = lrs;
    operation.lrt = lrt;
    owner->currentWorkload().loadOperations.push_back(operation);
    owner->setDirtyFlag(kTextureDirtyBit);
}

void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    // The extent is computed from the tile, so the new bounds go in first; they stay in the tile
    // even when the load is then refused. Bounds inverted in t are not refused here but come out
    // as zero rows.
    RDPTile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    if (lrs < uls) {
        return;
    }
    // The checks add no record, so the warning still names the index the record gets; a
    // load refused for its range gets no warning.
    if (!copyTileToTmem(t, textureImage, true)) {
        return;
    }
    warnSizeMismatch("loadTile", tile);
    appendLoad(LoadType::Tile, tile, uls, ult, lrs, lrt);
}

void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    RDPTile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    // dxt travels in the lrt field, where copyBlockToTmem picks it up again, both now and when the
    // record is replayed.
    t.lrt = dxt;
    // A block is limited to 2048 texels, so an end of 2047 is the last one accepted.
    if (lrs < uls || lrs >= 2048) {
        return;
    }
    // The checks add no record, so the warning still names the index the record gets; a
    // load refused for its range gets no warning.
    if (!copyBlockToTmem(t, textureImage, true)) {
        return;
    }
    warnSizeMismatch("loadBlock", tile);
    appendLoad(LoadType::Block, tile, uls, ult, lrs, dxt);
}

void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    RDPTile& t = tiles[tile & 7];
    t.uls = uls;
    t.ult = ult;
    t.lrs = lrs;
    t.lrt = lrt;
    // There is no test for inverted bounds here; tlutLoadExtent clamps the counts to zero instead.
    if (!copyTlutToTmem(t, textureImage, true)) {
        return;
    }
    if (owner->userConfig().developerMode) {
        Workload& w = owner->currentWorkload();
        const uint32_t index = uint32_t(w.loadOperations.size());
        char text[256];
        // Palette entries are read as 16-bit values whatever this size says, so another size is
        // reported but the load still goes ahead.
        if (textureImage.siz != 2) {
            std::snprintf(text, sizeof(text),
                          "Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading TLUTs "
                          "that don't use 16-bit formats might not work correctly.",
                          index, uint32_t(textureImage.siz));
            w.messages.push_back({WorkloadMessage::kLoadOperation, index, text});
        }
        if (t.siz != 0) {
            std::snprintf(text, sizeof(text),
                          "Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. "
                          "Loading TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                          index, uint32_t(tile & 7), uint32_t(t.siz));
            w.messages.push_back({WorkloadMessage::kLoadOperation, index, text});
        }
    }
    appendLoad(LoadType::TLUT, tile, uls, ult, lrs, lrt);
}

// ---------------------------------------------------------------------------------------
// TMEM writers

bool RDP::copyTileToTmem(const RDPTile& tile, const RDPTextureImage& image, bool checkOnly) {
    const LoadExtent extent = tileLoadExtent(tile, image);
    // The pointer serves only as the range test. The loops read through owner->rdram with full
    // addresses, because the byte-order exchange in readConsoleBytes depends on the address within
    // RDRAM.
    const uint8_t* source = owner->rdramRange(extent.start, extent.end - extent.start);
    if (source == nullptr) {
        return false;
    }
    if (checkOnly) {
        runLoadChecks(extent, false);
        return true;
    }
    const uint32_t siz = tile.siz & 3;
    const bool rgba32 = extent.rgba32;
    const uint32_t uls = tile.uls >> 2;
    const int64_t words = atLeastZero(((int64_t(tile.lrs >> 2) - uls) >> (4 - siz)) + 1);
    const uint32_t lineBytes = uint32_t(tile.line) * 8;
    const uint32_t wrap = rgba32 ? 2048 : 4096;
    // In 32-bit RGBA each source word takes four bytes of a half, so the row length compared with
    // the stride is halved as well.
    const RowPlan plan = planRows(uint32_t(tile.tmem) * 8, extent.rows, words * (rgba32 ? 4 : 8), lineBytes, wrap);
    const uint64_t rowBytes = imageRowBytes(image);
    const uint8_t* rdram = owner->rdram;
    uint64_t src = extent.start + uint64_t(plan.skippedRows) * rowBytes;
    uint32_t dst = plan.dst;
    uint32_t parity = plan.parity;
    for (int64_t row = 0; row < plan.rows; row++) {
        // The row's start is saved because the inner loop moves dst and src by the data written.
        // The next row begins one stride on, which may leave a gap or overlap this row.
        const uint32_t rowDst = dst;
        const uint64_t rowSrc = src;
        for (int64_t word = 0; word < words; word++) {
            uint8_t bytes[8];
            readConsoleBytes(rdram, src, bytes);
            dst = writeWord(tmem.data(), dst, bytes, parity, rgba32);
            src += 8;
        }
        dst = (rowDst + lineBytes) & (wrap - 1);
        src = rowSrc + rowBytes;
        parity ^= 1;
    }
    return true;
}

bool RDP::copyBlockToTmem(const RDPTile& tile, const RDPTextureImage& image, bool checkOnly) {
    const LoadExtent extent = blockLoadExtent(tile, image);
    const uint8_t* source = owner->rdramRange(extent.start, extent.end - extent.start);
    if (source == nullptr) {
        return false;
    }
    if (checkOnly) {
        runLoadChecks(extent, false);
        return true;
    }
    const bool rgba32 = extent.rgba32;
    // A block is one unbroken run in RDRAM, so its word count follows directly from the extent.
    const uint64_t words = (extent.end - extent.start) / 8;
    const uint32_t dxt = tile.lrt;
    const uint32_t lineBytes = uint32_t(tile.line) * 8;
    const uint32_t wrap = rgba32 ? 2048 : 4096;
    const uint8_t* rdram = owner->rdram;
    uint32_t dst = ((uint32_t(tile.tmem) * 8) & (wrap - 1)) & ~7u;
    uint32_t counter = 0;
    uint32_t parity = 0;
    uint64_t src = extent.start;
    for (uint64_t word = 0; word < words; word++) {
        uint8_t bytes[8];
        readConsoleBytes(rdram, src, bytes);
        // The returned address is dropped: the advance must also include any line jump made below,
        // and is masked once after both.
        writeWord(tmem.data(), dst, bytes, parity, rgba32);
        // dxt is a fraction of a row per word, with 2048 meaning one whole row. At 256, eight
        // words add up to 2048 and the parity flips, giving 64-byte rows. At 0 the whole block
        // keeps even parity.
        counter += dxt;
        // A loop rather than a test, as dxt can be more than one row: 4096 crosses two rows in one
        // word, which adds two strides and leaves the parity as it was.
        while (counter >= 2048) {
            counter -= 2048;
            parity ^= 1;
            dst += lineBytes;
        }
        dst = (dst + (rgba32 ? 4 : 8)) & (wrap - 1);
        src += 8;
    }
    return true;
}

bool RDP::copyTlutToTmem(const RDPTile& tile, const RDPTextureImage& image, bool checkOnly) {
    const LoadExtent extent = tlutLoadExtent(tile, image);
    const uint32_t uls = tile.uls >> 2;
    const int64_t count = atLeastZero(int64_t(tile.lrs >> 2) - uls + 1);
    const uint64_t rowBytes = imageRowBytes(image);
    // The bytes the writer reads: two per entry.
    const uint64_t readEnd =
        (count == 0 || extent.rows == 0) ? extent.start : extent.start + rowBytes * (extent.rows - 1) + count * 2;
    if (owner->rdramRange(extent.start, readEnd - extent.start) == nullptr) {
        return false;
    }
    if (checkOnly) {
        runLoadChecks(extent, true);
        return true;
    }
    const bool rgba32 = extent.rgba32;
    // Four times the stride a tile load uses for the same line value, in step with the line * 32
    // of tlutLoadExtent.
    const uint32_t lineBytes = uint32_t(tile.line) * 32;
    const uint32_t wrap = rgba32 ? 2048 : 4096;
    const RowPlan plan = planRows(uint32_t(tile.tmem) * 8, extent.rows, count * (rgba32 ? 4 : 8), lineBytes, wrap);
    const uint8_t* rdram = owner->rdram;
    uint64_t src = extent.start + uint64_t(plan.skippedRows) * rowBytes;
    uint32_t dst = plan.dst;
    uint32_t parity = plan.parity;
    for (int64_t row = 0; row < plan.rows; row++) {
        const uint32_t rowDst = dst;
        const uint64_t rowSrc = src;
        for (int64_t entry = 0; entry < count; entry++) {
            const uint8_t p = rdram[src ^ 3];
            const uint8_t q = rdram[(src + 1) ^ 3];
            // Each 16-bit entry is repeated four times to fill a 64-bit word: 0xF801 becomes F8 01
            // F8 01 F8 01 F8 01. Both halves of the word are equal, so outside the 32-bit case the
            // parity exchange changes nothing.
            const uint8_t bytes[8] = {p, q, p, q, p, q, p, q};
            if (rgba32) {
                // Two copies in each half.
                const uint32_t swap = 4 * parity;
                for (uint32_t k = 0; k < 4; k++) {
                    const uint32_t index = ((dst + k) ^ swap) & 2047;
                    tmem[index] = bytes[k];
                    tmem[index | 2048] = bytes[k];
                }
                dst = (dst + 4) & 2047;
            } else {
                dst = writeWord(tmem.data(), dst, bytes, parity, false);
            }
            src += 2;
        }
        dst = (rowDst + lineBytes) & (wrap - 1);
        src = rowSrc + rowBytes;
        parity ^= 1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Framebuffer checks

void RDP::runLoadChecks(const LoadExtent& extent, bool tlut) {
    // Runs first, since it may flush and close the pair whose pixels this load is about to read.
    checkLoadAgainstFramebufferPair(extent.start, extent.end);
    FramebufferStore& store = owner->framebufferStore;
    // The erase must come before the new load is recorded, because it covers the very range that
    // record will describe.
    store.eraseTmemRange(extent.tmemStart, extent.tmemWords, extent.tmemMask);
    if (!tlut) {
        trackFramebufferLoad(extent.tmemStart, extent.tmemWords, extent.tmemMask, extent.start, extent.end,
                             extent.texelsPerRow, extent.rows, extent.rgba32, true);
        return;
    }
    // A palette load is recorded against the framebuffer but never gets a tile region, unlike the
    // path through trackFramebufferLoad.
    Framebuffer* framebuffer = store.findMostRecent(uint32_t(extent.start), uint32_t(extent.end));
    if (framebuffer == nullptr || !owner->emulatorConfig().copyWithGPU) {
        return;
    }
    // Only the rows drawn during this frame count: `height` keeps an earlier frame's.
    const uint64_t imageEnd = uint64_t(framebuffer->address) +
                              uint64_t(framebuffer->rowBytes(framebuffer->width)) * framebuffer->maxHeight;
    const bool inFramebuffer = extent.start < imageEnd && framebuffer->address < extent.end;
    // 512 words is the whole of TMEM, so a load that wraps round it is recorded as filling it
    // once.
    store.recordTmemLoad(framebuffer->address, extent.tmemStart, std::min(extent.tmemWords, 512u), extent.tmemMask,
                         extent.rgba32, inFramebuffer);
}

void RDP::checkLoadAgainstFramebufferPair(uint64_t start, uint64_t end) {
    Workload& w = owner->currentWorkload();
    const FramebufferPair& pair = w.framebufferPairs[w.currentFramebufferPairIndex()];
    // With no colour drawn in the pair, the depth area is not examined either.
    if (pair.drawColorArea.isEmpty()) {
        return;
    }
    // Both ranges are half open, so a load that starts exactly where the drawn rows end does not
    // count.
    auto overlaps = [&](uint64_t drawnStart, uint64_t drawnEnd) { return start < drawnEnd && drawnStart < end; };
    const uint64_t rowBytes = (uint64_t(pair.colorWidth) << pair.colorSiz) >> 1;
    const int64_t top = pair.drawColorArea.top(false);
    const int64_t bottom = pair.drawColorArea.bottom(true);
    // Whole rows are compared, ignoring the area's left and right edges. For an image at 0x200000
    // with 640-byte rows and drawn rows 10 to 20, the range is 0x201900 to 0x203200. The signed
    // product lets a negative top step back from the address.
    const uint64_t colorStart = uint64_t(int64_t(pair.colorAddress) + int64_t(rowBytes) * top);
    if (overlaps(colorStart, colorStart + uint64_t(std::max<int64_t>(bottom - top, 0)) * rowBytes)) {
        // The image itself is unchanged. The mark makes applyPendingFramebufferChange open a new
        // pair at the next draw, so draws after the load stay apart from those it reads.
        colorImage.changed = 1;
    } else {
        // Depth matters only when colour did not overlap, and a pair that merely tested depth
        // without writing it is included.
        if ((pair.depthRead == 0 && pair.depthWrite == 0) || pair.drawDepthArea.isEmpty()) {
            return;
        }
        // Depth texels are 16 bits wide whatever the colour format, and the row length is taken
        // from the colour image.
        const uint64_t depthRowBytes = uint64_t(pair.colorWidth) * 2;
        const int64_t depthTop = pair.drawDepthArea.top(false);
        const int64_t depthBottom = pair.drawDepthArea.bottom(true);
        const uint64_t depthStart = uint64_t(int64_t(pair.depthAddress) + depthTop * int64_t(depthRowBytes));
        if (!overlaps(depthStart, depthStart + uint64_t(std::max<int64_t>(depthBottom - depthTop, 0)) * depthRowBytes)) {
            return;
        }
        depthImage.changed = 1;
    }
    owner->flush();
    owner->closeFramebufferPair(2u - colorImage.changed);
}

void RDP::trackFramebufferLoad(uint32_t tmemStart, uint32_t wordCount, uint32_t wrapMask, uint64_t start,
                               uint64_t end, uint32_t texelsPerRow, uint32_t rows, bool rgba32, bool copy) {
    FramebufferStore& store = owner->framebufferStore;
    Framebuffer* framebuffer = store.findMostRecent(uint32_t(start), uint32_t(end));
    // Without GPU copies, nothing is tracked, and the framebuffer search has no further effect on
    // the load.
    if (framebuffer == nullptr || !owner->emulatorConfig().copyWithGPU) {
        return;
    }
    std::optional<TileRegion> region;
    // For a block both texelsPerRow and rows arrive as 0. When no region results, the load is
    // recorded without a tile copy.
    if (copy) {
        region = computeTileRegion(*framebuffer, uint32_t(start), uint32_t(end), texelsPerRow, rows);
    }
    // Only the rows drawn during this frame count: `height` keeps an earlier frame's.
    const uint64_t imageEnd = uint64_t(framebuffer->address) +
                              uint64_t(framebuffer->rowBytes(framebuffer->width)) * framebuffer->maxHeight;
    const bool inFramebuffer = start < imageEnd && framebuffer->address < end;
    const uint32_t words = std::min(wordCount, 512u);
    if (!region) {
        store.recordTmemLoad(framebuffer->address, tmemStart, words, wrapMask, rgba32, inFramebuffer);
        return;
    }
    // loadTracking carries the records touched by this call to the next one, so the two must stay
    // together and in this order.
    store.recordTmemLoad(framebuffer->address, tmemStart, words, wrapMask, rgba32, inFramebuffer, &loadTracking);
    store.assignRegionTileCopy(*framebuffer, *region, loadTracking, owner->pendingFramebufferOperations);
}

bool RDP::checkBackgroundTileCopy(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    // Answers whether a tile load with these bounds would match a framebuffer region, before any
    // such load is issued. It records nothing and leaves the tile's bounds alone, but the pair
    // check below can still close the current pair.
    if (lrs < uls || !owner->emulatorConfig().copyWithGPU) {
        return false;
    }
    const RDPTile& t = tiles[tile & 7];
    const uint64_t rowBytes = imageRowBytes(textureImage);
    const uint64_t start = uint64_t(textureImage.address) +
                           ((uint64_t(uls >> 2) << (textureImage.siz & 3)) >> 1) + rowBytes * (ult >> 2);
    const int64_t rowSpan = atLeastZero(int64_t(lrt >> 2) - int64_t(ult >> 2));
    // rowSpan is the row count less one, and the final 8 is the last word of the last row, so
    // non-empty bounds give the same end as tileLoadExtent.
    const uint64_t end = start + rowBytes * uint64_t(rowSpan) +
                         uint64_t((((lrs >> 2) - (uls >> 2)) >> (4 - (t.siz & 3)))) * 8 + 8;
    if (owner->rdramRange(start, end - start) == nullptr) {
        return false;
    }
    checkLoadAgainstFramebufferPair(start, end);
    Framebuffer* framebuffer = owner->framebufferStore.findMostRecent(uint32_t(start), uint32_t(end));
    if (framebuffer == nullptr) {
        return false;
    }
    const bool rgba32 = isRGBA32(t);
    const uint32_t texelsPerRow = uint32_t(t.line) << ((rgba32 ? 5 : 4) - (t.siz & 3));
    return computeTileRegion(*framebuffer, uint32_t(start), uint32_t(end), texelsPerRow, uint32_t(rowSpan + 1))
        .has_value();
}

bool RDP::hashLoadRegion(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t a,
                         uint8_t b, uint16_t c, uint16_t d, uint64_t* hash) {
    if (lrs < uls) {
        return false;
    }
    const RDPTile& t = tiles[tile & 7];
    const uint64_t rowBytes = imageRowBytes(textureImage);
    const int64_t ulsT = (uls >> 2) & 0x3FFF;
    const int64_t ultT = (ult >> 2) & 0x3FFF;
    const int64_t lrsT = (lrs >> 2) & 0x3FFF;
    const int64_t lrtT = (lrt >> 2) & 0x3FFF;
    const uint64_t start =
        uint64_t(textureImage.address) + ((uint64_t(ulsT) << (textureImage.siz & 3)) >> 1) + rowBytes * ultT;
    // Covers everything from the first byte to the last, including the parts of image rows beside
    // the tile. Texels 0 to 31 on both axes at 16 bits with 128-byte rows give 56 + 3968 + 8 =
    // 4032 bytes. Bounds inverted in t can make the length negative, hence the test that follows.
    const int64_t length = ((lrsT - ulsT) >> (4 - (t.siz & 3))) * 8 + int64_t(rowBytes) * (lrtT - ultT) + 8;
    if (length <= 0) {
        return false;
    }
    const uint8_t* bytes = owner->rdramRange(start, uint64_t(length));
    if (bytes == nullptr) {
        return false;
    }
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    XXH3_64bits_update(state, bytes, size_t(length));
    // The two 16-bit values are laid out low byte first by hand, so 0x1234 always adds 34 12 and
    // the hash does not depend on struct padding.
    const uint8_t tail[6] = {a, b, uint8_t(c), uint8_t(c >> 8), uint8_t(d), uint8_t(d >> 8)};
    XXH3_64bits_update(state, tail, sizeof(tail));
    *hash = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    TextureCache* cache = owner->services.textureCache;
    // The caller's hash has been written by now even when the result is false for want of a cache
    // or a matching texture; the earlier returns leave it untouched.
    return cache != nullptr && cache->hasTexture(*hash);
}

}  // namespace Prism
