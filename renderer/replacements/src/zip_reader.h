// A bounded reader of a zip archive's central directory and local headers over bytes in
// memory: the end record (and its ZIP64 form), every central header, with every offset,
// count and length checked against the bytes before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Prism::zip {

struct CentralEntry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
    bool directory = false;
};

// Reads every central-directory entry in order. False when the bytes are not a zip archive
// of one disk or any record lies outside them.
bool readCentralDirectory(const uint8_t* data, uint64_t size, std::vector<CentralEntry>& entries);

// The offset of an entry's data after its local header; false when the local header has the
// wrong signature or the header or `dataSize` bytes of data would reach past the end.
bool locateEntryData(const uint8_t* data, uint64_t size, uint64_t localHeaderOffset, uint64_t dataSize,
                     uint64_t& dataOffset);

}  // namespace Prism::zip
