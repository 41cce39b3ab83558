// A framebuffer's moves between RDRAM (or a snapshot of it) and the GPU.
#include "prism/common/rdram_access.h"
#include "prism/framebuffers/framebuffer_store.h"
#include "prism/framebuffers/n64_bytes.h"

#include <algorithm>
#include <cstring>

namespace Prism {

namespace {

// `count` N64-order bytes into `bytes` (grown, never shrunk): the first `available` from
// the host words at `words`, the rest zero.
void convertRows(std::vector<uint8_t>& bytes, const uint8_t* words, uint32_t available, uint32_t count) {
    if (bytes.size() < count) {
        bytes.resize(count, 0);
    }
    // Without the clamp, count - available could wrap and the memset would run far past the
    // buffer.
    available = std::min(available, count);
    readN64Bytes(bytes.data(), words, available);
    std::memset(bytes.data() + available, 0, count - available);
}

}  // namespace

// Returns the uploader's pixel count: changed pixels in compare mode, all pixels with bytes of
// their own in full mode. rowStart moves the RDRAM address alone; the rows land at the top of the
// scratch image.
uint32_t Framebuffer::uploadRAM(CommandWorker* worker, ScratchTexture* scratch, const uint8_t* rdram, uint32_t rowStart,
                                uint32_t rows, uint8_t uploadFmt, bool fullMode, const ShaderLibrary* shaderLibrary) {
    const uint32_t count = imageByteCount(width, rows, siz);
    const uint32_t start = address + rowStart * rowBytes(width);
    // A tail of one to three bytes is read through its whole word, which must lie inside.
    uint32_t available = boundedRDRAMLength(start, count);
    // With 6 bytes left before the end, the rounded length of 8 would pass it, so 4 bytes are read
    // and the rest become zero.
    if (uint64_t(start) + ((available + 3) & ~3u) > kRDRAMSize) {
        available &= ~3u;
    }
    // uploadBytes is reused by later uploads, which works because the uploader copies it into a
    // staging buffer before returning.
    convertRows(uploadBytes, available > 0 ? rdram + start : nullptr, available, count);
    return uploader.upload(worker, scratch, width, rows, rowStart, siz, uploadFmt, uploadBytes.data(), fullMode,
                           shaderLibrary);
}

ScratchTexture* Framebuffer::uploadSnapshotRows(CommandWorker* worker, ScratchTextureSource& pool, uint32_t kind,
                                                uint8_t uploadFmt, const uint8_t* bytes, uint32_t byteCount,
                                                uint32_t rowStart, uint32_t rows,
                                                const ShaderLibrary* shaderLibrary) {
    ScratchTexture* scratch =
        pool.get(worker, kind == RenderTarget::kDepthKind, width, rows, shaderLibrary->usesHDR);
    const uint32_t count = imageByteCount(width, rows, siz);
    // A tail of one to three bytes is read through its whole word, which must lie inside.
    uint32_t available = std::min(byteCount, count);
    if (((available + 3) & ~3u) > byteCount) {
        available &= ~3u;
    }
    convertRows(uploadBytes, bytes, available, count);
    // Full mode needs no earlier contents and does not wait for the GPU. Zero comes back for an
    // image without bytes or a null scratch, and the caller then gets null.
    const uint32_t uploaded = uploader.upload(worker, scratch, width, rows, rowStart, siz, uploadFmt,
                                              uploadBytes.data(), true, shaderLibrary);
    return uploaded != 0 ? scratch : nullptr;
}

ScratchTexture* Framebuffer::copySnapshotToTexture(CommandWorker* worker, const RDRAMSnapshot& snapshot,
                                                   ScratchTextureSource& pool, uint32_t kind, uint8_t uploadFmt,
                                                   uint32_t pairIndex, uint32_t rowStart, uint32_t rows,
                                                   const ShaderLibrary* shaderLibrary) {
    // The lookup uses the address of row rowStart, not the image's start; no entry gives null.
    const RDRAMSnapshot::Entry* entry = snapshot.find(pairIndex, address + rowStart * rowBytes(width));
    if (entry == nullptr) {
        return nullptr;
    }
    return uploadSnapshotRows(worker, pool, kind, uploadFmt, snapshot.dataOf(*entry), entry->length, rowStart, rows,
                              shaderLibrary);
}

// Records the download without waiting. copyRowsToRAM may follow once the commands have run, in
// the same order and with the same rows and width, because readbacks are matched by order alone.
void Framebuffer::writeBack(CommandWorker* worker, RenderTarget* target, uint32_t rowWidth, uint32_t rowStart,
                            uint32_t rowEnd, uint8_t writeFmt, uint32_t counter, const ShaderLibrary* shaderLibrary) {
    uploader.download(worker, target, rowWidth, rowStart, rowEnd, siz, writeFmt, mostUsedDitherPattern(), counter,
                      shaderLibrary);
}

void Framebuffer::copyRowsToRAM(uint8_t* rdram, uint32_t rowWidth, uint32_t rowStart, uint32_t rowEnd) {
    // An empty range leaves before taking a readback, as the uploader's download records none for
    // it.
    if (rowStart >= rowEnd) {
        return;
    }
    const uint32_t perRow = rowBytes(rowWidth);
    const uint32_t count = (rowEnd - rowStart) * perRow;
    if (downloadBytes.size() < count) {
        downloadBytes.resize(count);
    }
    if (!uploader.copyDownloadedRows(rowStart, rowEnd, rowWidth, siz, downloadBytes.data())) {
        return;
    }
    const uint32_t start = address + rowStart * perRow;
    // Rows beyond the end of RDRAM are cut off here.
    const uint32_t length = boundedRDRAMLength(start, count);
    if (length > 0) {
        // RDRAM is written through whole host words: a start of 0x1002 becomes the word at 0x1000
        // and a phase of 2.
        writeN64Bytes(rdram + (start & ~3u), start & 3u, downloadBytes.data(), length);
    }
}

}  // namespace Prism
