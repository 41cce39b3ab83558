#pragma once
// Image files of texture packs made up by tests: DDS files (legacy and DX10 headers) around
// given level data, low-mip cache files, and PNG files written with stb_image_write.
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct DDSLegacyFormat {
    uint32_t pixelFlags = 0;
    uint32_t fourCC = 0;
    uint32_t bitCount = 0;
    uint32_t r = 0, g = 0, b = 0, a = 0;
};

// "DXT5" and the like as a little-endian word.
uint32_t four_cc(const char (&code)[5]);

// A DDS with a 128-byte header followed by `data`.
std::vector<uint8_t> dds_legacy_file(uint32_t width, uint32_t height, uint32_t mipCount, const DDSLegacyFormat& format,
                                     const std::vector<uint8_t>& data, uint32_t caps2 = 0, uint32_t headerFlags = 0,
                                     uint32_t depth = 0);
// A DDS with the DX10 header (148 bytes) followed by `data`. Dimension 3 is two-dimensional.
std::vector<uint8_t> dds_dx10_file(uint32_t dxgiFormat, uint32_t width, uint32_t height, uint32_t mipCount,
                                   const std::vector<uint8_t>& data, uint32_t dimension = 3, uint32_t miscFlags = 0,
                                   uint32_t arraySize = 1);

struct LowMipLevel {
    std::vector<uint8_t> data;
    uint32_t rowPitch = 0;
    // The level's data size as written; the size of `data` when 0.
    uint32_t declaredSize = 0;
};

struct LowMipEntry {
    uint32_t version = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dxgiFormat = 0;
    std::string path;
    std::vector<LowMipLevel> levels;
};

// Entries one after another, each level at the next multiple of 512 bytes of the file.
std::vector<uint8_t> low_mip_cache_file(const std::vector<LowMipEntry>& entries);

// An 8-bit PNG of `channels` (1 to 4) per pixel, rows of width x channels bytes.
std::vector<uint8_t> png_file(uint32_t width, uint32_t height, int channels, const std::vector<uint8_t>& pixels);

}  // namespace testkit
