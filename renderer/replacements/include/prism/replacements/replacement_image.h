// Replacement images: DDS headers and DXGI formats, and the decoding of a pack's image file
// (DDS, or PNG decoded to RGBA8) into a texture record whose upload is recorded on a command
// list. The record's `setDDS` and `setRGBA32` are defined here too.
#pragma once

#include "prism/textures/texture.h"
#include "rhi/rhi.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Prism {

// The largest side of a replacement image or low-mip texture.
constexpr uint32_t kMaxReplacementTextureSize = 16384;

enum class DDSType : uint8_t { Texture1D = 0, Texture2D = 1, Texture3D = 2, Cube = 3 };

struct DDSDescriptor {
    uint32_t format = 0;  // DXGI format number
    DDSType type = DDSType::Texture2D;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mipCount = 1;
    uint32_t arraySize = 1;
    uint32_t bitsPerPixelOrBlock = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t rowPitch = 0;
    uint64_t depthPitch = 0;
    uint32_t headerSize = 128;
};

// Decodes the header of a DDS file. False when the bytes are too short for the header, do
// not start with "DDS ", describe a cube map without all six faces, or give a width, height
// or depth above kMaxReplacementTextureSize.
bool decodeDDSHeader(const uint8_t* bytes, uint64_t size, DDSDescriptor& descriptor);

// The renderer's format of a DXGI format number; UNKNOWN for the formats it does not load.
rhi::RenderFormat toRenderFormat(uint32_t dxgiFormat);
// 4 x 4 for the block-compressed formats (BC1 to BC7), 1 x 1 otherwise.
void ddsBlockSize(uint32_t dxgiFormat, uint32_t& blockWidth, uint32_t& blockHeight);
// Bits per texel, or per block for the block-compressed formats; 0 for unknown numbers.
uint32_t ddsBitsPerPixelOrBlock(uint32_t dxgiFormat);

// The number of levels of a full mip chain for a width and height (both at least 1).
uint32_t mipChainLength(uint32_t width, uint32_t height);

// A texture record for an image file's bytes, its upload recorded on `commandList` (begun)
// with `uploadBuffer` as staging, which the caller keeps until the list has executed. Null
// when the bytes are neither a loadable DDS nor a decodable PNG.
std::unique_ptr<Texture> decodeReplacementImage(rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                                                const std::vector<uint8_t>& bytes,
                                                std::unique_ptr<rhi::RenderBuffer>& uploadBuffer);

}  // namespace Prism
