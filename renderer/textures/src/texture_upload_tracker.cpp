/*
 * Hashes texture memory, queues each hash that is not already queued for upload through the
 * texture cache and, when a dump path is set, writes the texture's source data to files. The queue
 * methods share one set of queued hashes, and a hash has to go through forgetHashes before it can
 * be queued again. Dumping keeps a set of its own and is tried even when the upload was skipped.
 * Each dump combines the whole of TMEM with the RDRAM bytes and load records that appear to have
 * filled it.
 */
#include "prism/textures/texture_upload_tracker.h"

#include "prism/gpu/thread_utils.h"
#include "prism/textures/texture_cache.h"
#include "prism/textures/texture_dump_json.h"
#include "prism/textures/tmem_hasher.h"
#include "platform/folder_file.h"

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace Prism {

namespace {

// Writes `size` bytes as the whole file through a temporary file renamed into place; a file
// that cannot be written is skipped. A plain open of the name wrote through a link planted
// there (over the file it named, or over the content of a second name) and held the
// display-list thread on a FIFO; a link, FIFO, folder or device there is now left alone.
void writeBytes(const std::filesystem::path& path, const uint8_t* bytes, size_t size) {
    std::string why;
    platform::write_file_at(path, bytes, size, why);
}

void writeJson(const std::filesystem::path& path, const nlohmann::json& json) {
    const std::string text = json.dump(4);
    writeBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Writes the RDRAM bytes [start, start + count), clipped to RDRAM; nothing when none remain.
void writeRDRAM(const std::filesystem::path& path, const TextureTrackerInputs& inputs, int64_t start, int64_t count) {
    int64_t begin = std::max<int64_t>(start, 0);
    // The end comes from the unclipped start, so a start of -16 with a count of 64 writes bytes 0
    // to 47, not 64 bytes.
    int64_t end = std::min<int64_t>(start + count, int64_t(inputs.rdramSize));
    if ((inputs.rdram == nullptr) || (end <= begin)) {
        return;
    }
    writeBytes(path, inputs.rdram + begin, size_t(end - begin));
}

nlohmann::json loadJson(const RDPLoadRecord& load) {
    nlohmann::json json = nlohmann::json::object();
    writeTileJson(load.tile, json["tile"]);
    json["type"] = load.type;
    writeTextureImageJson(load.texture, json["texture"]);
    return json;
}

// Any mode other than the two known ones is recorded as None, though dumpTexture still writes
// palette files for every nonzero value.
TlutType tlutTypeOf(uint32_t tlut) {
    if (tlut == kTlutRGBA16) {
        return TlutType::RGBA16;
    }
    if (tlut == kTlutIA16) {
        return TlutType::IA16;
    }
    return TlutType::None;
}

}  // namespace

uint64_t hashTMEMRange(const uint8_t* tmem, uint32_t start, uint32_t count) {
    const uint32_t first = std::min(start, kTMEMSize);
    const uint32_t size = std::min(count, kTMEMSize - first);
    // The four extra bytes leave room for the trailer when the range covers all of TMEM.
    uint8_t bytes[kTMEMSize + 4];
    std::memcpy(bytes, tmem + first, size);
    // The trailer holds the low 16 bits of start and count as requested, before clipping, low byte
    // first. Equal bytes at two different offsets therefore get different hash input.
    const uint8_t trailer[4] = {uint8_t(start), uint8_t(start >> 8), uint8_t(count), uint8_t(count >> 8)};
    std::memcpy(bytes + size, trailer, sizeof(trailer));
    return XXH3_64bits(bytes, size + sizeof(trailer));
}

std::string textureDumpName(uint64_t hash, uint32_t version) {
    // The hash is padded to 16 hex digits: hash 0x1f with version 5 gives 000000000000001f.v5.
    return formatString("%016llx.v%u", static_cast<unsigned long long>(hash), version);
}

void TextureUploadTracker::queueKnownHash(const TextureTrackerInputs&, TextureCache* cache, uint64_t frame,
                                          uint32_t width, uint32_t height, uint64_t hash) {
    if (!queuedHashes.insert(hash).second) {
        return;
    }
    // There are no TMEM bytes to pass here, so the cache receives a null pointer with size 0 and
    // just the hash and dimensions.
    cache->queueGPUUploadTMEM(hash, frame, nullptr, 0, width, height, 0, RDPTile(), false);
}

uint64_t TextureUploadTracker::queueTMEMHash(const TextureTrackerInputs& inputs, TextureCache* cache, uint64_t frame,
                                             const RDPTile& tile, uint32_t start, uint32_t count, uint32_t width,
                                             uint32_t height, uint32_t tlut) {
    // The hash covers the bytes and their range but not width or height, so a range queued again
    // with other dimensions counts as already queued.
    const uint64_t hash = hashTMEMRange(inputs.tmem, start, count);
    if (queuedHashes.insert(hash).second) {
        cache->queueGPUUploadTMEM(hash, frame, inputs.tmem, int32_t(kTMEMSize), width, height, 0, RDPTile(), false);
    }
    // These limits apply to the dump alone; the upload above is queued whatever the dimensions
    // are.
    if (!inputs.dumpPath.empty() && (width > 0) && (height > 0) && (width <= 4096) && (height <= 4096)) {
        dumpTexture(inputs, hash, tile, width, height, tlut);
    }
    return hash;
}

uint64_t TextureUploadTracker::queueTileHash(const TextureTrackerInputs& inputs, TextureCache* cache, uint64_t frame,
                                             const RDPTile& tile, uint32_t width, uint32_t height, uint32_t tlut) {
    const uint64_t hash =
        TMEMHasher::hash(inputs.tmem, tile, uint16_t(width), uint16_t(height), tlut, TMEMHasher::CurrentHashVersion);
    // This hash depends on the tile and tlut, so both go along with the upload, unlike in
    // queueTMEMHash.
    if (queuedHashes.insert(hash).second) {
        cache->queueGPUUploadTMEM(hash, frame, inputs.tmem, int32_t(kTMEMSize), width, height, tlut, tile, true);
    }
    if (!inputs.dumpPath.empty()) {
        dumpTexture(inputs, hash, tile, width, height, tlut);
    }
    return hash;
}

void TextureUploadTracker::dumpTexture(const TextureTrackerInputs& inputs, uint64_t hash, const RDPTile& tile,
                                       uint32_t width, uint32_t height, uint32_t tlut) {
    // forgetHashes leaves this set alone, so a texture that is evicted and queued again is not
    // dumped twice.
    if (!dumpedHashes.insert(hash).second) {
        return;
    }
    const std::string name = textureDumpName(hash, TMEMHasher::CurrentHashVersion);
    const auto path = [&](const char* suffix) { return inputs.dumpPath / (name + suffix); };
    writeBytes(path(".tmem"), inputs.tmem, kTMEMSize);

    // Ranges in signed 64-bit arithmetic: negative counts become 0, and every range is
    // clipped to RDRAM when written.
    const RDPLoadRecord& load = inputs.loads[tile.tmem % kTMEMWordCount];
    const RDPTile& t = load.tile;
    const int64_t s = load.texture.siz & 3;
    // Size code 0 means 4 bits per texel and each step doubles that, so shifting left by the code
    // counts nibbles and halving gives bytes. A width of 64 at code 2 gives 128 bytes.
    int64_t rowBytes = (int64_t(load.texture.width) << s) >> 1;
    int64_t start = int64_t(load.texture.address) + (((int64_t(t.uls) >> 2) << s) >> 1);
    int64_t loadBytes = 0;
    if (load.type == LoadType::Tile) {
        start += rowBytes * (int64_t(t.ult) >> 2);
        // Tile coordinates carry two fraction bits and the last row is included. With ult 0, lrt
        // 124 and 128 bytes per row, this is 32 rows or 4096 bytes.
        loadBytes = rowBytes * ((int64_t(t.lrt) >> 2) - (int64_t(t.ult) >> 2) + 1);
    } else if (load.type == LoadType::Block) {
        start += rowBytes * int64_t(t.ult);
        rowBytes = std::max<int64_t>(rowBytes, 8 * int64_t(tile.line));
        // A 64-bit word holds 16 texels at size code 0 and half as many with each step, so this is
        // the base-two logarithm of texels per word. At code 2, texels 0 to 1023 give 255 * 8 + 8
        // = 2048 bytes.
        const int64_t shift = std::max<int64_t>(4 - int64_t(t.siz), 0);
        loadBytes = ((int64_t(t.lrs) - int64_t(t.uls)) >> shift) * 8 + 8;
    }
    loadBytes = std::max<int64_t>(loadBytes, 0);
    const int64_t drawRowBytes = (int64_t(width) << (tile.siz & 3)) >> 1;
    // The drawn height may need more rows than the load accounts for, so the larger amount is
    // dumped. Other load types leave loadBytes at 0 and rely on the row product.
    const int64_t byteCount = std::max(loadBytes, std::max(rowBytes, drawRowBytes) * int64_t(height));
    if (byteCount > 0) {
        writeRDRAM(path(".rice.rdram"), inputs, start, byteCount);
        writeJson(path(".rice.json"), loadJson(load));
    }

    if (tlut != 0) {
        // Palettes start at word 256, the upper half of TMEM. 4-bit textures select one of 16
        // palettes of 16 words each, so palette 3 begins at word 304; other sizes start at 256.
        const uint32_t paletteAddress = (tile.siz != 0) ? 256 : (256 + 16 * (tile.palette & 0xF));
        const RDPLoadRecord& paletteLoad = inputs.loads[paletteAddress];
        const RDPTile& pt = paletteLoad.tile;
        const int64_t ps = paletteLoad.texture.siz & 3;
        const int64_t paletteRowBytes = (int64_t(paletteLoad.texture.width) << ps) >> 1;
        const int64_t paletteBytes = std::max<int64_t>(
            paletteRowBytes * ((int64_t(pt.lrt) >> 2) - (int64_t(pt.ult) >> 2)) + (int64_t(pt.lrs) >> 2) * 8 -
                (int64_t(pt.uls) >> 2) * 8 + 8,
            0);
        if (paletteBytes > 0) {
            const int64_t paletteStart = int64_t(paletteLoad.texture.address) + (((int64_t(pt.uls) >> 2) << ps) >> 1) +
                                         paletteRowBytes * (int64_t(pt.ult) >> 2);
            writeRDRAM(path(".rice.palette.rdram"), inputs, paletteStart, paletteBytes);
        }
        // The palette's load record is written even when no palette bytes were.
        writeJson(path(".rice.palette.json"), loadJson(paletteLoad));
    }

    nlohmann::json tileJson = nlohmann::json::object();
    writeTileJson(tile, tileJson["tile"]);
    tileJson["width"] = width;
    tileJson["height"] = height;
    tileJson["tlut"] = tlutTypeOf(tlut);
    writeJson(path(".tile.json"), tileJson);
}

void TextureUploadTracker::forgetHashes(const std::vector<uint64_t>& hashes) {
    for (uint64_t hash : hashes) {
        queuedHashes.erase(hash);
    }
}

}  // namespace Prism
