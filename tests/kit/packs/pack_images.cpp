/*
 * Builds DDS, low-mip cache and PNG files in memory. Both DDS writers start from dds_header(),
 * which zero-fills the full header size, then set the fields that differ and append the level data
 * unchanged. Numbers are written byte by byte in little-endian order, whatever the host uses.
 * Sizes, counts and formats are not checked against the data, so a test can describe a file that
 * does not match its contents.
 */
#include "testkit/pack_images.h"

#include <stdexcept>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace testkit {
namespace {

void set32(std::vector<uint8_t>& bytes, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; i++) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// `size` is the length of the whole header: 128 for the legacy form, 148 with the 20-byte DX10
// part. Fields not set here or by the caller stay 0.
std::vector<uint8_t> dds_header(uint32_t width, uint32_t height, uint32_t mipCount, std::size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    set32(bytes, 0, 0x20534444);
    // The header's own size leaves out the 4-byte magic: 4 + 124 = 128.
    set32(bytes, 4, 124);
    set32(bytes, 12, height);
    set32(bytes, 16, width);
    set32(bytes, 28, mipCount);
    set32(bytes, 76, 32);
    return bytes;
}

}  // namespace

// The parameter type admits only arrays of four characters and a terminator. The casts through
// uint8_t keep characters above 0x7F from sign-extending into the higher bytes. "DXT5" gives
// 0x35545844.
uint32_t four_cc(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24);
}

std::vector<uint8_t> dds_legacy_file(uint32_t width, uint32_t height, uint32_t mipCount, const DDSLegacyFormat& format,
                                     const std::vector<uint8_t>& data, uint32_t caps2, uint32_t headerFlags,
                                     uint32_t depth) {
    auto bytes = dds_header(width, height, mipCount, 128);
    // 0x1007 marks caps, height, width and pixel format as present; further flags, such as the one
    // for depth, come from the caller.
    set32(bytes, 8, 0x1007 | headerFlags);
    set32(bytes, 24, depth);
    set32(bytes, 80, format.pixelFlags);
    set32(bytes, 84, format.fourCC);
    set32(bytes, 88, format.bitCount);
    set32(bytes, 92, format.r);
    set32(bytes, 96, format.g);
    set32(bytes, 100, format.b);
    set32(bytes, 104, format.a);
    set32(bytes, 112, caps2);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<uint8_t> dds_dx10_file(uint32_t dxgiFormat, uint32_t width, uint32_t height, uint32_t mipCount,
                                   const std::vector<uint8_t>& data, uint32_t dimension, uint32_t miscFlags,
                                   uint32_t arraySize) {
    auto bytes = dds_header(width, height, mipCount, 148);
    set32(bytes, 8, 0x1007);
    // The pixel format says only that a FourCC is present, and "DX10" there sends the reader to
    // the DXGI format at offset 128.
    set32(bytes, 80, 0x4);
    set32(bytes, 84, four_cc("DX10"));
    set32(bytes, 128, dxgiFormat);
    set32(bytes, 132, dimension);
    set32(bytes, 136, miscFlags);
    set32(bytes, 140, arraySize);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::vector<uint8_t> low_mip_cache_file(const std::vector<LowMipEntry>& entries) {
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t value) {
        for (int i = 0; i < 4; i++) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    for (const LowMipEntry& entry : entries) {
        put(0x434D4F4C);
        put(entry.version);
        put(entry.width);
        put(entry.height);
        put(entry.dxgiFormat);
        put(static_cast<uint32_t>(entry.levels.size()));
        put(static_cast<uint32_t>(entry.path.size()));
        for (const LowMipLevel& level : entry.levels) {
            // A declared size changes only this table. The data below is written in full, so the
            // two can be made to disagree.
            put(level.declaredSize != 0 ? level.declaredSize : static_cast<uint32_t>(level.data.size()));
        }
        for (const LowMipLevel& level : entry.levels) put(level.rowPitch);
        bytes.insert(bytes.end(), entry.path.begin(), entry.path.end());
        for (const LowMipLevel& level : entry.levels) {
            // Padding counts from the start of the file, not of the entry: after 700 bytes the
            // level starts at 1024, after 512 it starts right there. The next entry follows the
            // last level without padding.
            bytes.resize((bytes.size() + 511) / 512 * 512, 0);
            bytes.insert(bytes.end(), level.data.begin(), level.data.end());
        }
    }
    return bytes;
}

std::vector<uint8_t> png_file(uint32_t width, uint32_t height, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> bytes;
    // The callback appends, so the result is whole even if the writer delivers it in several
    // pieces.
    auto collect = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    if (stbi_write_png_to_func(collect, &bytes, static_cast<int>(width), static_cast<int>(height), channels,
                               pixels.data(), static_cast<int>(width) * channels) == 0) {
        throw std::runtime_error("stbi_write_png_to_func");
    }
    return bytes;
}

}  // namespace testkit
