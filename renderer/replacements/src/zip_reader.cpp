/*
 * Lists the entries of a ZIP archive held in memory and finds where an entry's stored bytes begin,
 * without decompressing anything. readCentralDirectory searches backwards for the end record,
 * switches to the ZIP64 record when one is announced, then walks the central headers into
 * CentralEntry values. locateEntryData takes a local header offset, such as an entry carries, and
 * gives the position of the data. Offsets count from the start of the buffer and are tested with
 * fits before they are followed.
 */
#include "zip_reader.h"

#include <algorithm>
#include <cstring>

namespace Prism::zip {
namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint64_t kEndSize = 22;
constexpr uint64_t kZip64EndSize = 56;
constexpr uint64_t kZip64LocatorSize = 20;
constexpr uint64_t kCentralSize = 46;
constexpr uint64_t kLocalSize = 30;
constexpr uint64_t kMaxCommentSize = 0xFFFF;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kDosDirectoryAttribute = 0x10;

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t le64(const uint8_t* p) {
    return static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

// Whether [offset, offset + length) lies inside [0, limit).
bool fits(uint64_t offset, uint64_t length, uint64_t limit) {
    // Subtracting after the first test cannot wrap, whereas offset + length could: 10 plus 2^64 -
    // 5 would come out as 5 and seem to fit.
    return offset <= limit && length <= limit - offset;
}

// The last end record whose comment stays inside the bytes.
bool findEndRecord(const uint8_t* data, uint64_t size, uint64_t& position) {
    if (size < kEndSize) {
        return false;
    }
    const uint64_t last = size - kEndSize;
    const uint64_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
    // Runs from last down to first inclusive, and stops correctly when first is 0 although p is
    // unsigned. Signature bytes that occur by chance are passed over if the comment length after
    // them would run past the end.
    for (uint64_t p = last + 1; p-- > first;) {
        if (le32(data + p) == kEndSignature && le16(data + p + 20) <= size - kEndSize - p) {
            position = p;
            return true;
        }
    }
    return false;
}

// Replaces the sizes and offset that the central header marks as too large for 32 bits with
// the values of its ZIP64 extra field.
bool applyZip64Extra(const uint8_t* extra, uint64_t extraSize, CentralEntry& entry, bool wideUncompressed,
                     bool wideCompressed, bool wideOffset) {
    if (!wideUncompressed && !wideCompressed && !wideOffset) {
        return true;
    }
    uint64_t p = 0;
    while (extraSize - p >= 4) {
        const uint16_t id = le16(extra + p);
        const uint16_t length = le16(extra + p + 2);
        p += 4;
        // An overrunning field ends the search without failing, and the 32-bit values stay. The
        // test also keeps p at or below extraSize, so the loop's subtraction cannot wrap.
        if (length > extraSize - p) {
            break;
        }
        if (id == kZip64ExtraId) {
            const uint8_t* field = extra + p;
            uint64_t remaining = length;
            auto take = [&](uint64_t& value) {
                if (remaining < 8) {
                    return false;
                }
                value = le64(field);
                field += 8;
                remaining -= 8;
                return true;
            };
            // The field holds just the marked values, in this order, so an unmarked one must not
            // consume bytes: with the offset alone marked, the first 8 bytes are the offset. Too
            // few bytes make the call fail.
            return (!wideUncompressed || take(entry.uncompressedSize)) &&
                   (!wideCompressed || take(entry.compressedSize)) && (!wideOffset || take(entry.localHeaderOffset));
        }
        p += length;
    }
    // No ZIP64 field: the values stand as written.
    return true;
}

}  // namespace

// Fills entries in directory order. A failure partway leaves those already read in the vector, so
// check the result before using them.
bool readCentralDirectory(const uint8_t* data, uint64_t size, std::vector<CentralEntry>& entries) {
    entries.clear();
    if (data == nullptr) {
        return false;
    }
    uint64_t endPosition = 0;
    if (!findEndRecord(data, size, endPosition)) {
        return false;
    }
    const uint8_t* end = data + endPosition;
    uint32_t diskNumber = le16(end + 4);
    uint32_t directoryDisk = le16(end + 6);
    uint64_t entriesOnDisk = le16(end + 8);
    uint64_t entryCount = le16(end + 10);
    uint64_t directorySize = le32(end + 12);
    uint64_t directoryOffset = le32(end + 16);
    // The directory has to end before the record that describes it; for ZIP64 the limit moves to
    // that record below.
    uint64_t directoryLimit = endPosition;

    // The ZIP64 locator, if present, lies directly in front of the end record. The record it
    // points to replaces the 16- and 32-bit values read above.
    if (endPosition >= kZip64LocatorSize && le32(data + endPosition - kZip64LocatorSize) == kZip64LocatorSignature) {
        const uint8_t* locator = data + endPosition - kZip64LocatorSize;
        const uint64_t recordOffset = le64(locator + 8);
        const uint32_t diskCount = le32(locator + 16);
        const uint64_t locatorPosition = endPosition - kZip64LocatorSize;
        if (le32(locator + 4) != 0 || diskCount > 1 || !fits(recordOffset, kZip64EndSize, locatorPosition)) {
            return false;
        }
        const uint8_t* record = data + recordOffset;
        if (le32(record) != kZip64EndSignature) {
            return false;
        }
        diskNumber = le32(record + 16);
        directoryDisk = le32(record + 20);
        entriesOnDisk = le64(record + 24);
        entryCount = le64(record + 32);
        directorySize = le64(record + 40);
        directoryOffset = le64(record + 48);
        directoryLimit = recordOffset;
    }

    // Archives split over several disks are refused. An entry takes at least 46 bytes, so a
    // 460-byte directory cannot claim 11; this bounds the reserve below.
    if (diskNumber != 0 || directoryDisk != 0 || entriesOnDisk != entryCount ||
        !fits(directoryOffset, directorySize, directoryLimit) || entryCount > directorySize / kCentralSize) {
        return false;
    }

    entries.reserve(static_cast<size_t>(entryCount));
    const uint64_t directoryEnd = directoryOffset + directorySize;
    uint64_t p = directoryOffset;
    for (uint64_t i = 0; i < entryCount; i++) {
        if (directoryEnd - p < kCentralSize) {
            return false;
        }
        const uint8_t* header = data + p;
        if (le32(header) != kCentralSignature) {
            return false;
        }
        const uint64_t nameSize = le16(header + 28);
        const uint64_t extraSize = le16(header + 30);
        const uint64_t commentSize = le16(header + 32);
        // p advances just by sizes that passed this test, so directoryEnd - p cannot wrap.
        if (kCentralSize + nameSize + extraSize + commentSize > directoryEnd - p) {
            return false;
        }

        CentralEntry entry;
        entry.flags = le16(header + 8);
        entry.method = le16(header + 10);
        entry.crc32 = le32(header + 16);
        entry.compressedSize = le32(header + 20);
        entry.uncompressedSize = le32(header + 24);
        entry.localHeaderOffset = le32(header + 42);
        entry.name.assign(reinterpret_cast<const char*>(header + kCentralSize), static_cast<size_t>(nameSize));
        if (!applyZip64Extra(header + kCentralSize + nameSize, extraSize, entry, entry.uncompressedSize == 0xFFFFFFFFu,
                             entry.compressedSize == 0xFFFFFFFFu, entry.localHeaderOffset == 0xFFFFFFFFu)) {
            return false;
        }
        // Either sign is enough: a trailing slash in the name or the MS-DOS directory bit in the
        // external attributes.
        entry.directory = (!entry.name.empty() && entry.name.back() == '/') ||
                          (le32(header + 38) & kDosDirectoryAttribute) != 0;
        entries.push_back(std::move(entry));
        p += kCentralSize + nameSize + extraSize + commentSize;
    }
    return true;
}

bool locateEntryData(const uint8_t* data, uint64_t size, uint64_t localHeaderOffset, uint64_t dataSize,
                     uint64_t& dataOffset) {
    if (data == nullptr || !fits(localHeaderOffset, kLocalSize, size)) {
        return false;
    }
    const uint8_t* header = data + localHeaderOffset;
    if (le32(header) != kLocalSignature) {
        return false;
    }
    // The name and extra lengths come from the local header because its extra field can differ in
    // length from the central one.
    const uint64_t offset = localHeaderOffset + kLocalSize + le16(header + 26) + le16(header + 28);
    if (!fits(offset, dataSize, size)) {
        return false;
    }
    dataOffset = offset;
    return true;
}

}  // namespace Prism::zip
