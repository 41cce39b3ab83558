/*
 * Turns the bytes of a DDS or PNG image into a GPU texture by filling an upload buffer and
 * recording a copy on the caller's command list. decodeReplacementImage picks the path from the
 * first four bytes: DDS data goes through decodeDDSHeader and setDDS, which lays out the mip
 * levels, while PNG data is unpacked by decodePNG and passed to setRGBA32 as one level. Format
 * numbers are DXGI ones until toRenderFormat maps them. The copies run later, so the upload buffer
 * must outlive the command list's execution. Both setters leave the texture in the COPY_DEST
 * layout.
 */
#include "prism/replacements/replacement_image.h"

#include "png_decoder.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace Prism {
namespace {

constexpr uint32_t kDDSMagic = 0x20534444;  // "DDS "
// Four bytes of magic plus the 124-byte header; the DX10 extension adds 20 more, giving 148.
constexpr uint32_t kDDSHeaderSize = 128;
constexpr uint32_t kDDSDX10HeaderSize = 148;
// Direct3D 12 wants a placed level to start on a multiple of 512 bytes and its row pitch to be a
// multiple of 256.
constexpr uint64_t kLevelAlignment = 512;
constexpr uint64_t kRowPitchAlignment = 256;

// Pixel-format flags.
constexpr uint32_t kPixelAlphaOnly = 0x2;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRGB = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kPixelBump = 0x80000;
// Header flags and caps.
constexpr uint32_t kHeaderDepth = 0x800000;
constexpr uint32_t kCaps2CubeMap = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kDX10MiscTextureCube = 0x4;

// Puts the first character in the lowest byte, so the result equals le32 over the same characters
// in a file: 'D', 'X', '1', '0' gives 0x30315844.
constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Divides rather than masks because stagingRowPitch can pass an alignment that is no power of two,
// such as 768. alignUp(300, 256) is 555 / 256 * 256 = 512.
uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

uint64_t ceilDiv(uint64_t value, uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

bool isBlockCompressed(uint32_t dxgiFormat) {
    return (dxgiFormat >= 70 && dxgiFormat <= 84) || (dxgiFormat >= 94 && dxgiFormat <= 99);
}

// Gives the DXGI number for a legacy FourCC, or 0 when there is none, which setDDS later refuses
// through toRenderFormat.
uint32_t formatFromFourCC(uint32_t code) {
    switch (code) {
        case fourCC('D', 'X', 'T', '1'): return 71;
        // DXT2 and DXT4 are DXT3 and DXT5 with premultiplied alpha. DXGI has no separate numbers
        // for that, so the distinction is dropped here.
        case fourCC('D', 'X', 'T', '2'):
        case fourCC('D', 'X', 'T', '3'): return 74;
        case fourCC('D', 'X', 'T', '4'):
        case fourCC('D', 'X', 'T', '5'): return 77;
        case fourCC('A', 'T', 'I', '1'):
        case fourCC('B', 'C', '4', 'U'): return 80;
        case fourCC('B', 'C', '4', 'S'): return 81;
        case fourCC('A', 'T', 'I', '2'):
        case fourCC('B', 'C', '5', 'U'): return 83;
        case fourCC('B', 'C', '5', 'S'): return 84;
        case fourCC('R', 'G', 'B', 'G'): return 68;
        case fourCC('G', 'R', 'G', 'B'): return 69;
        case fourCC('Y', 'U', 'Y', '2'): return 107;
        // The Direct3D 9 format numbers written as FourCC codes.
        case 23: return 85;
        case 25: return 86;
        case 26: return 115;
        case 28: return 61;
        case 31: return 24;
        case 36: return 11;
        case 110: return 13;
        case 111: return 54;
        case 112: return 34;
        case 113: return 10;
        case 114: return 41;
        case 115: return 16;
        case 116: return 2;
        default: return 0;
    }
}

// The masks must match exactly; a near match gives 0. The first flag found, in the order RGB,
// luminance, alpha, bump, decides alone, since its branch returns either way. For example, 32 bits
// with masks 0xFF, 0xFF00, 0xFF0000 and 0xFF000000 gives 28, R8G8B8A8_UNORM.
uint32_t formatFromMasks(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    auto masks = [&](uint32_t mr, uint32_t mg, uint32_t mb, uint32_t ma) {
        return r == mr && g == mg && b == mb && a == ma;
    };
    if (flags & kPixelRGB) {
        switch (bits) {
            case 16:
                if (masks(0x7C00, 0x3E0, 0x1F, 0x8000)) return 86;
                if (masks(0xF800, 0x7E0, 0x1F, 0)) return 85;
                if (masks(0xF00, 0xF0, 0xF, 0xF000)) return 115;
                return 0;
            case 24:
                return (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) ? 88 : 0;
            case 32:
                if (masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 28;
                if (masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return 87;
                if (masks(0xFF0000, 0xFF00, 0xFF, 0)) return 88;
                if (masks(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return 24;
                if (masks(0xFFFF, 0xFFFF0000, 0, 0)) return 35;
                if (masks(0xFFFFFFFF, 0, 0, 0)) return 41;
                return 0;
            default:
                return 0;
        }
    }
    if (flags & kPixelLuminance) {
        // An alpha mask of 0xFF00 reaches into a second byte, so the texel is taken as 16 bits
        // wide (49) even though the header says 8.
        if (bits == 8 && r == 0xFF) return a == 0 ? 61 : (a == 0xFF00 ? 49 : 0);
        if (bits == 16 && r == 0xFFFF && a == 0) return 56;
        if (bits == 16 && r == 0xFF && a == 0xFF00) return 49;
        return 0;
    }
    if (flags & kPixelAlphaOnly) {
        return bits == 8 ? 65 : 0;
    }
    if (flags & kPixelBump) {
        if (bits == 16 && r == 0xFF && g == 0xFF00 && a == 0) return 51;
        if (bits == 32 && masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 31;
        if (bits == 32 && r == 0xFFFF && g == 0xFFFF0000 && a == 0) return 37;
        return 0;
    }
    return 0;
}

// Where one level of a DDS lies in the file and in the staging buffer.
struct DDSLevel {
    uint64_t sourceOffset = 0;
    uint64_t stagingOffset = 0;
    uint64_t rowBytes = 0;
    uint64_t rowPitch = 0;
    // Rows of blocks, not texels, for compressed formats: a BC1 level 12 texels high has 3.
    uint64_t rows = 0;
    uint32_t copyWidth = 0;
    uint32_t copyHeight = 0;
};

// The staging pitch of a row: a multiple of 256 bytes that also holds whole texels (blocks),
// so the copy's row width in texels describes it exactly.
uint64_t stagingRowPitch(uint64_t rowBytes, uint64_t bytesPerBlock) {
    // A 12-byte texel needs lcm(256, 12) = 768, as 256 bytes hold no whole number of them; 8- and
    // 16-byte blocks stay at 256.
    const uint64_t alignment = std::lcm(kRowPitchAlignment, bytesPerBlock);
    return alignUp(rowBytes, alignment);
}

}  // namespace

// RenderFormat follows the DXGI order closely with gaps closed, so a range mostly needs just an
// offset: 71 becomes 55 and 98 becomes 73. The result is a plain cast, so a change in the enum's
// order must be mirrored here. Numbers not listed become 0; some that the header decoder
// recognises, such as 65, 85, 86 and 115, end there and are refused by setDDS.
rhi::RenderFormat toRenderFormat(uint32_t dxgiFormat) {
    uint32_t format = 0;
    if (dxgiFormat >= 1 && dxgiFormat <= 18) {
        format = dxgiFormat;
    } else if (dxgiFormat == 27) {
        format = 19;
    } else if (dxgiFormat == 28) {
        format = 20;
    } else if (dxgiFormat >= 30 && dxgiFormat <= 32) {
        format = dxgiFormat - 9;
    } else if (dxgiFormat >= 33 && dxgiFormat <= 38) {
        format = dxgiFormat - 8;
    } else if (dxgiFormat == 39) {
        format = 31;
    } else if (dxgiFormat == 40) {
        format = 32;
    } else if (dxgiFormat >= 41 && dxgiFormat <= 43) {
        format = dxgiFormat - 7;
    } else if (dxgiFormat >= 48 && dxgiFormat <= 64) {
        format = dxgiFormat - 11;
    } else if (dxgiFormat >= 70 && dxgiFormat <= 84) {
        format = dxgiFormat - 16;
    } else if (dxgiFormat == 87) {
        format = 24;
    } else if (dxgiFormat >= 94 && dxgiFormat <= 99) {
        format = dxgiFormat - 25;
    }
    return static_cast<rhi::RenderFormat>(format);
}

void ddsBlockSize(uint32_t dxgiFormat, uint32_t& blockWidth, uint32_t& blockHeight) {
    const uint32_t size = isBlockCompressed(dxgiFormat) ? 4 : 1;
    blockWidth = size;
    blockHeight = size;
}

// The unit goes with ddsBlockSize: bits of a whole 4x4 block for compressed formats, bits of a
// texel otherwise. BC1 (71) gives 64, so 8 bytes cover 16 texels. Unknown formats give 0.
uint32_t ddsBitsPerPixelOrBlock(uint32_t dxgiFormat) {
    const uint32_t f = dxgiFormat;
    if (f >= 1 && f <= 4) return 128;
    if (f >= 5 && f <= 8) return 96;
    if (f >= 9 && f <= 22) return 64;
    if (f >= 23 && f <= 47) return 32;
    if (f >= 48 && f <= 59) return 16;
    if (f >= 60 && f <= 65) return 8;
    if (f == 66) return 1;
    if (f == 67) return 32;
    if (f == 68 || f == 69) return 16;
    if ((f >= 70 && f <= 72) || (f >= 79 && f <= 81)) return 64;
    if ((f >= 73 && f <= 78) || (f >= 82 && f <= 84)) return 128;
    if (f == 85 || f == 86) return 16;
    if (f >= 87 && f <= 93) return 32;
    if (f >= 94 && f <= 99) return 128;
    switch (f) {
        case 100: case 101: return 32;             // AYUV, Y410
        case 102: case 108: case 109: return 64;   // Y416, Y210, Y216
        case 103: case 106: case 110: return 12;   // NV12, 420_OPAQUE, NV11
        case 104: case 105: return 24;             // P010, P016
        case 107: return 16;                       // YUY2
        case 111: case 112: case 113: return 8;    // AI44, IA44, P8
        case 114: case 115: return 16;             // A8P8, B4G4R4A4
        default: return 0;
    }
}

// Halves the larger side, rounding down, until it reaches 1: 300, 150, 75, 37, 18, 9, 4, 2, 1
// makes 9 levels. A zero size counts as 1.
uint32_t mipChainLength(uint32_t width, uint32_t height) {
    uint32_t largest = std::max(std::max(width, height), 1u);
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        levels++;
    }
    return levels;
}

// Reads fields at fixed offsets from the file's start, magic included. Whether the pixel data is
// present is checked by setDDS, not here. descriptor is written just on success, since the work is
// done on a local copy.
bool decodeDDSHeader(const uint8_t* bytes, uint64_t size, DDSDescriptor& descriptor) {
    if (bytes == nullptr || size < kDDSHeaderSize || le32(bytes) != kDDSMagic) {
        return false;
    }
    DDSDescriptor d;
    const uint32_t headerFlags = le32(bytes + 8);
    d.height = std::max(le32(bytes + 12), 1u);
    d.width = std::max(le32(bytes + 16), 1u);
    d.depth = std::max(le32(bytes + 24), 1u);
    d.mipCount = std::max(le32(bytes + 28), 1u);
    const uint32_t pixelFlags = le32(bytes + 80);
    const uint32_t code = le32(bytes + 84);
    const uint32_t caps2 = le32(bytes + 112);
    d.type = DDSType::Texture2D;
    d.arraySize = 1;
    d.format = 0;

    if ((pixelFlags & kPixelFourCC) && code == fourCC('D', 'X', '1', '0')) {
        if (size < kDDSDX10HeaderSize) {
            return false;
        }
        d.format = le32(bytes + 128);
        const uint32_t dimension = le32(bytes + 132);
        const uint32_t miscFlags = le32(bytes + 136);
        // setDDS does not look at this, so a 2-D array loads as its first slice, whose levels come
        // first in the file.
        d.arraySize = le32(bytes + 140);
        if (dimension == 4) {
            d.type = DDSType::Texture3D;
            d.arraySize = 1;
        } else if (dimension == 3) {
            d.type = (miscFlags & kDX10MiscTextureCube) ? DDSType::Cube : DDSType::Texture2D;
            d.depth = 1;
        } else if (dimension == 2) {
            d.type = DDSType::Texture1D;
            d.depth = 1;
        }
        d.headerSize = kDDSDX10HeaderSize;
    } else {
        if (pixelFlags & kPixelFourCC) {
            d.format = formatFromFourCC(code);
        } else {
            d.format = formatFromMasks(pixelFlags, le32(bytes + 88), le32(bytes + 92), le32(bytes + 96),
                                       le32(bytes + 100), le32(bytes + 104));
        }
        // Either mark is enough to make it a volume, and it takes precedence over the cube map
        // bit.
        if ((caps2 & kCaps2Volume) || (headerFlags & kHeaderDepth)) {
            d.type = DDSType::Texture3D;
        } else if (caps2 & kCaps2CubeMap) {
            if ((caps2 & kCaps2AllFaces) != kCaps2AllFaces) {
                return false;
            }
            d.type = DDSType::Cube;
            d.arraySize = 1;
            d.depth = 1;
        }
        d.headerSize = kDDSHeaderSize;
    }

    if (d.width > kMaxReplacementTextureSize || d.height > kMaxReplacementTextureSize ||
        d.depth > kMaxReplacementTextureSize) {
        return false;
    }
    d.bitsPerPixelOrBlock = ddsBitsPerPixelOrBlock(d.format);
    ddsBlockSize(d.format, d.blockWidth, d.blockHeight);
    // Rounds up to whole blocks, then to whole bytes. A BC1 image 10 texels wide has 3 blocks of
    // 64 bits, so 24 bytes; the + 7 matters for formats below 8 bits per texel.
    d.rowPitch = static_cast<uint32_t>((ceilDiv(d.width, d.blockWidth) * d.bitsPerPixelOrBlock + 7) / 8);
    d.depthPitch = static_cast<uint64_t>(d.rowPitch) * d.height / d.blockHeight;
    descriptor = d;
    return true;
}

// Checks and lays out everything first, then creates the texture, fills the buffer and records the
// copies. Commands are recorded after the last step that can return false, so failure leaves the
// command list and the members as they were. uploadBuffer is replaced once the texture exists, and
// reset if it cannot be mapped.
bool Texture::setDDS(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                     uint64_t size, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer) {
    DDSDescriptor dds;
    if (!decodeDDSHeader(bytes, size, dds)) {
        return false;
    }
    const rhi::RenderFormat renderFormat = toRenderFormat(dds.format);
    // Replacements are sampled as 2-D textures: other kinds are not loaded, nor are mip
    // counts past the chain of the image's size.
    if (renderFormat == rhi::RenderFormat::UNKNOWN || dds.type != DDSType::Texture2D ||
        dds.mipCount > mipChainLength(dds.width, dds.height) || dds.bitsPerPixelOrBlock % 8 != 0) {
        return false;
    }

    // Exact and not zero: the check above drops formats with partial bytes, and the formats
    // toRenderFormat maps have a known size.
    const uint64_t bytesPerBlock = dds.bitsPerPixelOrBlock / 8;
    // Compressed textures are created with sides of whole blocks: 10x10 in BC1 becomes 12x12, and
    // the members report that size.
    const uint32_t roundedWidth = static_cast<uint32_t>(alignUp(dds.width, dds.blockWidth));
    const uint32_t roundedHeight = static_cast<uint32_t>(alignUp(dds.height, dds.blockHeight));
    std::vector<DDSLevel> levels(dds.mipCount);
    uint64_t stagingSize = 0;
    uint64_t sourceSize = 0;
    // For a 12x12 BC1 file, level 0 has 3 rows of 24 bytes, padded to 256, and fills staging bytes
    // 0 to 767. Level 1 has 2 rows of 16 bytes and starts at 1024, the next multiple of 512. In
    // the file the levels follow each other without gaps, at 128 and 128 + 72 = 200.
    for (uint32_t i = 0; i < dds.mipCount; i++) {
        DDSLevel& level = levels[i];
        // A narrow, tall image runs out of width first: 4 >> 3 is 0, yet that level still has one
        // block.
        const uint64_t blocksPerRow = std::max<uint64_t>(ceilDiv(dds.width >> i, dds.blockWidth), 1);
        level.rowBytes = (blocksPerRow * dds.bitsPerPixelOrBlock + 7) / 8;
        level.rowPitch = stagingRowPitch(level.rowBytes, bytesPerBlock);
        level.rows = std::max<uint64_t>(ceilDiv(roundedHeight >> i, dds.blockHeight), 1);
        level.stagingOffset = alignUp(stagingSize, kLevelAlignment);
        stagingSize = level.stagingOffset + level.rows * level.rowPitch;
        level.sourceOffset = dds.headerSize + sourceSize;
        sourceSize += dds.bitsPerPixelOrBlock * blocksPerRow * level.rows / 8;
        level.copyWidth = std::max(roundedWidth >> i, 1u);
        level.copyHeight = std::max(roundedHeight >> i, 1u);
    }
    // The file must hold every level before anything is created.
    if (size < dds.headerSize || size - dds.headerSize < sourceSize) {
        return false;
    }

    // Held in a local until the upload buffer is filled, so a buffer failure frees the new texture
    // and leaves the members alone.
    std::unique_ptr<rhi::RenderTexture> created =
        device->createTexture(rhi::RenderTextureDesc::Texture2D(roundedWidth, roundedHeight, dds.mipCount, renderFormat));
    if (created == nullptr) {
        return false;
    }
    uploadBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(stagingSize));
    auto* staging = uploadBuffer != nullptr ? static_cast<uint8_t*>(uploadBuffer->map()) : nullptr;
    if (staging == nullptr) {
        uploadBuffer.reset();
        return false;
    }
    // The row copies below skip the padding between rows and levels; clearing first gives those
    // bytes a defined value.
    std::memset(staging, 0, static_cast<size_t>(stagingSize));
    for (const DDSLevel& level : levels) {
        const uint8_t* source = bytes + level.sourceOffset;
        uint8_t* destination = staging + level.stagingOffset;
        if (level.rowBytes == level.rowPitch) {
            std::memcpy(destination, source, static_cast<size_t>(level.rows * level.rowBytes));
        } else {
            for (uint64_t row = 0; row < level.rows; row++) {
                std::memcpy(destination + row * level.rowPitch, source + row * level.rowBytes,
                            static_cast<size_t>(level.rowBytes));
            }
        }
    }
    uploadBuffer->unmap();

    texture = std::move(created);
    format = static_cast<uint32_t>(renderFormat);
    width = roundedWidth;
    height = roundedHeight;
    mipmaps = dds.mipCount;
    memorySize = stagingSize;

    // The texture must be in COPY_DEST before the copies write to it. No barrier follows them, so
    // it has to be moved to a readable layout before it is sampled.
    const rhi::RenderTextureBarrier barrier{texture.get(), rhi::RenderTextureLayout::COPY_DEST};
    commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    for (uint32_t i = 0; i < dds.mipCount; i++) {
        const DDSLevel& level = levels[i];
        // The footprint takes its row length in texels, not bytes: a 256-byte pitch of 8-byte BC1
        // blocks is 32 blocks, or 128 texels. The division is exact because stagingRowPitch made
        // the pitch a multiple of the block size.
        const auto rowWidth = static_cast<uint32_t>(ceilDiv(level.rowPitch, bytesPerBlock) * dds.blockWidth);
        commandList->copyTextureRegion(
            rhi::RenderTextureCopyLocation::Subresource(texture.get(), i),
            rhi::RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), renderFormat, level.copyWidth,
                                                            level.copyHeight, 1, rowWidth, level.stagingOffset));
    }
    return true;
}

// Uploads one level of 4-byte texels. rowPitch is in bytes, and pixels must hold imageHeight *
// rowPitch bytes, last row included, since full rows are read; that cannot be checked here.
// Failure leaves the members and the command list untouched, as in setDDS.
bool Texture::setRGBA32(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* pixels,
                        uint32_t imageWidth, uint32_t imageHeight, uint32_t rowPitch,
                        std::unique_ptr<rhi::RenderBuffer>& uploadBuffer) {
    if (pixels == nullptr || imageWidth == 0 || imageHeight == 0 || imageWidth > kMaxReplacementTextureSize ||
        imageHeight > kMaxReplacementTextureSize || rowPitch < uint64_t(imageWidth) * 4) {
        return false;
    }
    const rhi::RenderFormat renderFormat = rhi::RenderFormat::R8G8B8A8_UNORM;
    std::unique_ptr<rhi::RenderTexture> created =
        device->createTexture(rhi::RenderTextureDesc::Texture2D(imageWidth, imageHeight, 1, renderFormat));
    if (created == nullptr) {
        return false;
    }
    // A row of 100 texels is 400 bytes and gets a pitch of 512, so the copy below is told 512 / 4
    // = 128 texels per row.
    const uint64_t stagingPitch = alignUp(rowPitch, kRowPitchAlignment);
    const uint64_t stagingSize = uint64_t(imageHeight) * stagingPitch;
    uploadBuffer = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(stagingSize));
    auto* staging = uploadBuffer != nullptr ? static_cast<uint8_t*>(uploadBuffer->map()) : nullptr;
    if (staging == nullptr) {
        uploadBuffer.reset();
        return false;
    }
    if (stagingPitch == rowPitch) {
        std::memcpy(staging, pixels, static_cast<size_t>(stagingSize));
    } else {
        for (uint64_t row = 0; row < imageHeight; row++) {
            std::memcpy(staging + row * stagingPitch, pixels + row * rowPitch, rowPitch);
        }
    }
    uploadBuffer->unmap();

    texture = std::move(created);
    format = static_cast<uint32_t>(renderFormat);
    width = imageWidth;
    height = imageHeight;
    mipmaps = 1;
    memorySize = stagingSize;

    const rhi::RenderTextureBarrier barrier{texture.get(), rhi::RenderTextureLayout::COPY_DEST};
    commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    commandList->copyTextureRegion(rhi::RenderTextureCopyLocation::Subresource(texture.get(), 0),
                                   rhi::RenderTextureCopyLocation::PlacedFootprint(
                                       uploadBuffer.get(), renderFormat, imageWidth, imageHeight, 1,
                                       static_cast<uint32_t>(stagingPitch / 4), 0));
    return true;
}

// Chooses the decoder by content. A null result means that no commands were recorded and the
// unfinished Texture is freed; otherwise uploadBuffer holds the data that the recorded copies
// read.
std::unique_ptr<Texture> decodeReplacementImage(rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                                                const std::vector<uint8_t>& bytes,
                                                std::unique_ptr<rhi::RenderBuffer>& uploadBuffer) {
    if (bytes.size() < 4) {
        return nullptr;
    }
    auto texture = std::make_unique<Texture>();
    if (bytes[0] == 'D' && bytes[1] == 'D' && bytes[2] == 'S' && bytes[3] == ' ') {
        if (!texture->setDDS(device, commandList, bytes.data(), bytes.size(), uploadBuffer)) {
            return nullptr;
        }
        return texture;
    }
    if (bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) {
        // The decoded pixels need to live just until setRGBA32 has copied them into the upload
        // buffer.
        DecodedPNG png;
        if (!decodePNG(bytes.data(), bytes.size(), png) ||
            !texture->setRGBA32(device, commandList, png.pixels.get(), png.width, png.height, png.width * 4,
                                uploadBuffer)) {
            return nullptr;
        }
        return texture;
    }
    return nullptr;
}

}  // namespace Prism
