/*
 * Serves a texture pack from a ZIP archive that is mapped into memory. The constructor maps the
 * file, reads its central directory and builds an index from the path inside the pack to the
 * place, sizes and compression of the data; create hands the object out only when that directory
 * could be read. load, getSize and exists look paths up in this index, which is not changed after
 * construction, and load unpacks from the mapping straight into the caller's buffer. Iterators are
 * positions in the same index, so they must not be used after the file system is gone.
 */
#include "prism/replacements/file_system.h"

#include "oversized_file.h"
#include "zip_reader.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace Prism {
namespace {

// Method numbers of the ZIP format. An entry with another method is left out of the index, so for
// the rest of the class it does not exist.
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;
constexpr uint16_t kMethodZstd = 93;

// Raw deflate (no zlib header) of the whole input into at most `outputSize` bytes; true when
// the stream ends there. Output shorter than `outputSize` is accepted.
bool inflateRaw(const uint8_t* input, uint64_t inputSize, uint8_t* output, uint64_t outputSize) {
    z_stream stream{};
    // Negative window bits tell zlib to expect raw deflate, which is what ZIP entries hold; with
    // positive ones it would look for a zlib header and fail.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(input);
    stream.next_out = output;
    uint64_t inputLeft = inputSize;
    uint64_t outputLeft = outputSize;
    bool ended = false;
    // zlib counts in 32 bits: both sides are fed in slices. Every pass either makes progress
    // or takes a new slice, so the loop ends.
    for (;;) {
        // An input of 6 GiB goes in as a slice of 4294967295 bytes and then one of 2147483649.
        // `inputLeft` counts what has not yet been handed to zlib, not what it has still to read.
        if (stream.avail_in == 0 && inputLeft > 0) {
            stream.avail_in = static_cast<uInt>(std::min<uint64_t>(inputLeft, UINT_MAX));
            inputLeft -= stream.avail_in;
        }
        if (stream.avail_out == 0 && outputLeft > 0) {
            stream.avail_out = static_cast<uInt>(std::min<uint64_t>(outputLeft, UINT_MAX));
            outputLeft -= stream.avail_out;
        }
        // Z_FINISH promises that no more input or output space will follow, so it is passed only
        // once both sides have been handed over in full.
        const int status = inflate(&stream, inputLeft == 0 && outputLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            ended = true;
            break;
        }
        // Z_BUF_ERROR only says that zlib could not move on with what it had. It is no failure
        // while a new slice can be given; without one the stream is cut short or larger than the
        // output, and the loop ends with `ended` false.
        const bool canRefill = (stream.avail_in == 0 && inputLeft > 0) || (stream.avail_out == 0 && outputLeft > 0);
        if (status != Z_OK && !(status == Z_BUF_ERROR && canRefill)) {
            break;
        }
    }
    inflateEnd(&stream);
    return ended;
}

struct ZstdContextDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// One decompression context per thread: loads run on several threads without a lock.
ZSTD_DCtx* threadZstdContext() {
    // Created on the thread's first use and freed when the thread ends. Creation can fail, so
    // callers check for null.
    thread_local std::unique_ptr<ZSTD_DCtx, ZstdContextDeleter> context(ZSTD_createDCtx());
    return context.get();
}

bool decompressZstd(const uint8_t* input, uint64_t inputSize, uint8_t* output, uint64_t outputSize) {
    ZSTD_DCtx* context = threadZstdContext();
    if (context == nullptr) {
        return false;
    }
    const size_t written = ZSTD_decompressDCtx(context, output, static_cast<size_t>(outputSize), input,
                                               static_cast<size_t>(inputSize));
    // Stricter than inflateRaw: the output must have exactly the size the archive declares, not
    // merely fit in it.
    return !ZSTD_isError(written) && written == outputSize;
}

}  // namespace

FileSystemZip::FileSystemZip(const std::filesystem::path& archivePath, const std::string& baseFolder)
    : record(std::make_unique<Record>()) {
    record->archivePath = archivePath;
    if (!record->mapping.open(archivePath)) {
        return;
    }

    std::vector<zip::CentralEntry> centralEntries;
    record->opened = zip::readCentralDirectory(record->mapping.data(), record->mapping.size(), centralEntries);
    // The slash at the end keeps the prefix test to whole folder names: with 'pack/', 'pack/a.png'
    // is indexed as 'a.png' and 'package/b.png' is passed over.
    record->baseFolder = baseFolder.empty() ? std::string() : baseFolder + "/";
    const std::string& base = record->baseFolder;
    if (record->opened) {
        for (zip::CentralEntry& central : centralEntries) {
            if (central.directory) {
                continue;
            }
            std::string name = std::move(central.name);
            // Must come before the prefix test and the indexing, which both work with '/'. load
            // and exists therefore expect '/' in their paths as well.
            std::replace(name.begin(), name.end(), '\\', '/');
            if (!base.empty()) {
                if (name.compare(0, base.size(), base) != 0) {
                    continue;
                }
                name.erase(0, base.size());
            }

            FileSystemZipEntry entry;
            switch (central.method) {
                case kMethodStored: entry.compression = FileSystemZipEntry::Stored; break;
                case kMethodDeflate: entry.compression = FileSystemZipEntry::Deflate; break;
                case kMethodZstd: entry.compression = FileSystemZipEntry::Zstd; break;
                // This continue belongs to the for loop, so the entry is dropped before it reaches
                // the index.
                default: continue;
            }
            entry.localHeaderOffset = central.localHeaderOffset;
            entry.compressedSize = central.compressedSize;
            entry.uncompressedSize = central.uncompressedSize;
            entry.crc32 = central.crc32;
            // When the archive holds a name twice, the later entry of the central directory
            // replaces the earlier one.
            record->entries[name] = entry;
        }
    }
    // Taken once the index is complete, as adding entries later could invalidate stored iterators.
    record->endIterator = std::make_shared<FileSystemZipIterator>(record->entries.cend());
}

FileSystemZip::~FileSystemZip() = default;

std::unique_ptr<FileSystemZip> FileSystemZip::create(const std::filesystem::path& archivePath,
                                                     const std::string& baseFolder) {
    std::unique_ptr<FileSystemZip> fileSystem(new FileSystemZip(archivePath, baseFolder));
    if (!fileSystem->record->opened) {
        return nullptr;
    }
    return fileSystem;
}

std::shared_ptr<FileSystemIteratorImplementation> FileSystemZip::begin() const {
    return std::make_shared<FileSystemZipIterator>(record->entries.cbegin());
}

std::shared_ptr<FileSystemIteratorImplementation> FileSystemZip::end() const {
    return record->endIterator;
}

bool FileSystemZip::load(const std::string& path, uint8_t* buffer, uint64_t bufferSize) const {
    const auto found = record->entries.find(path);
    if (found == record->entries.end()) {
        return false;
    }
    const FileSystemZipEntry& entry = found->second;
    // The limit that getSize applies is tested again, since load can be called without it. A
    // larger buffer is accepted, but the decoders are given the entry's own size as their limit.
    if (entry.uncompressedSize > kMaxPackFileSize || bufferSize < entry.uncompressedSize) {
        return false;
    }

    const uint8_t* archive = record->mapping.data();
    uint64_t dataOffset = 0;
    // The central directory gives just the place of the local header. The data starts after that
    // header, whose length varies, so the offset has to be worked out from the archive's bytes.
    if (!zip::locateEntryData(archive, record->mapping.size(), entry.localHeaderOffset, entry.compressedSize,
                              dataOffset)) {
        return false;
    }
    const uint8_t* data = archive + dataOffset;
    switch (entry.compression) {
        case FileSystemZipEntry::Stored:
            // A stored entry's bytes are its compressed bytes: never copy more than those.
            if (entry.uncompressedSize > entry.compressedSize) {
                return false;
            }
            std::memcpy(buffer, data, static_cast<size_t>(entry.uncompressedSize));
            return true;
        case FileSystemZipEntry::Deflate:
            return inflateRaw(data, entry.compressedSize, buffer, entry.uncompressedSize);
        case FileSystemZipEntry::Zstd:
            return decompressZstd(data, entry.compressedSize, buffer, entry.uncompressedSize);
        default:
            return false;
    }
}

// Zero means missing, oversized or empty; exists tells the first case from the others.
uint64_t FileSystemZip::getSize(const std::string& path) const {
    const auto found = record->entries.find(path);
    if (found == record->entries.end()) {
        return 0;
    }
    if (found->second.uncompressedSize > kMaxPackFileSize) {
        reportOversizedPackFile(path, found->second.uncompressedSize);
        return 0;
    }
    return found->second.uncompressedSize;
}

bool FileSystemZip::exists(const std::string& path) const {
    return record->entries.find(path) != record->entries.end();
}

// The path comes back untested, even when no entry has it, so a caller has to ask exists as well.
std::string FileSystemZip::makeCanonical(const std::string& path) const {
    return path;
}

// An iterator of another kind of file system makes the cast give null and compares unequal.
bool FileSystemZipIterator::equals(const FileSystemIteratorImplementation& other) const {
    const auto* zipOther = dynamic_cast<const FileSystemZipIterator*>(&other);
    return zipOther != nullptr && zipOther->position == position;
}

}  // namespace Prism
