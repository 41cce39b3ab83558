// A Vulkan device on the software driver (validation on) with the read-back of a texture's
// mip levels, block-compressed ones included, for the replacement upload tests.
#pragma once

#include "testkit/vulkan_fixture.h"

#include <cstring>
#include <vector>

namespace prism_test {

// Size of one mip level in texels with the layout of its blocks. Uncompressed formats count as
// blocks of one texel, so the same sums serve both.
struct LevelShape {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t blockSize = 1;  // 4 for block-compressed formats
    uint32_t bytesPerBlock = 4;

    // Partly filled blocks count as whole ones. A 100 x 60 BC1 level, 4 texels and 8 bytes per
    // block, has 25 blocks or 200 bytes per row, and 15 rows.
    uint64_t rowBytes() const { return uint64_t(width + blockSize - 1) / blockSize * bytesPerBlock; }
    uint64_t rows() const { return (height + blockSize - 1) / blockSize; }
};

class ReplacementGpuTest : public rhi_test::VulkanDeviceTest {
protected:
    // Copies the levels out of `texture` on the open command list, submits it, waits, and
    // returns each level's rows packed tightly.
    std::vector<std::vector<uint8_t>> readLevels(rhi::RenderTexture* texture, rhi::RenderFormat format,
                                                 const std::vector<LevelShape>& levels) {
        std::vector<uint64_t> offsets;
        std::vector<uint64_t> pitches;
        uint64_t size = 0;
        for (const LevelShape& level : levels) {
            // Each level starts at a multiple of 512 bytes and each row at a multiple of 256.
            // Eight rows of 128 bytes therefore take 2048 bytes, and the next level starts right
            // there.
            size = (size + 511) / 512 * 512;
            offsets.push_back(size);
            pitches.push_back((level.rowBytes() + 255) / 256 * 256);
            size += level.rows() * pitches.back();
        }
        auto readback = device->createBuffer(rhi::RenderBufferDesc::ReadbackBuffer(size));
        // The copy needs the texture in its source layout and the buffer open for writing, so both
        // barriers come before the first copy.
        rhi::RenderTextureBarrier toCopy[] = {{texture, rhi::RenderTextureLayout::COPY_SOURCE}};
        rhi::RenderBufferBarrier toWrite[] = {{readback.get(), rhi::RenderBufferAccess::WRITE}};
        commandList->barriers(rhi::RenderBarrierStage::COPY, toWrite, 1, toCopy, 1);
        for (size_t i = 0; i < levels.size(); i++) {
            const LevelShape& level = levels[i];
            // The footprint takes its row length in texels, not bytes: a pitch of 256 with 16-byte
            // blocks of 4 texels is 16 blocks, or 64 texels.
            const auto rowWidth = static_cast<uint32_t>(pitches[i] / level.bytesPerBlock * level.blockSize);
            commandList->copyTextureRegion(
                rhi::RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, level.width, level.height, 1,
                                                                rowWidth, offsets[i]),
                rhi::RenderTextureCopyLocation::Subresource(texture, static_cast<uint32_t>(i)));
        }
        rhi::RenderBufferBarrier toHost[] = {{readback.get(), rhi::RenderBufferAccess::READ}};
        commandList->barriers(rhi::RenderBarrierStage::COPY, toHost, 1, nullptr, 0);
        // Needs a list the caller has begun. The buffer holds the texels only once the device has
        // finished, so mapping has to wait for this.
        submitAndWait();

        std::vector<std::vector<uint8_t>> result;
        const auto* mapped = static_cast<const uint8_t*>(readback->map());
        EXPECT_NE(mapped, nullptr);
        // If the mapping failed, the expectation above has reported it and an empty result is
        // returned instead of reading through null.
        for (size_t i = 0; i < levels.size() && mapped != nullptr; i++) {
            std::vector<uint8_t> rows;
            for (uint64_t row = 0; row < levels[i].rows(); row++) {
                const uint8_t* start = mapped + offsets[i] + row * pitches[i];
                // Takes only the used bytes of each row and leaves out the padding up to the
                // pitch, so the result compares directly with the source data.
                rows.insert(rows.end(), start, start + levels[i].rowBytes());
            }
            result.push_back(std::move(rows));
        }
        if (mapped != nullptr) {
            readback->unmap();
        }
        return result;
    }
};

}  // namespace prism_test
