// The format table and its three mappings.
#include "rhi/rhi.h"

#include <gtest/gtest.h>

#include <directx/dxgiformat.h>
#include <vulkan/vulkan_core.h>

namespace rhi_test {
namespace {

using rhi::RenderFormat;

// Two edges are pinned down here: UNKNOWN, which has no row of its own, and 75, one past the last
// row at 74. The Vulkan mapping answers both with VK_FORMAT_UNDEFINED, but the DXGI one tells them
// apart: UNKNOWN gives DXGI_FORMAT_UNKNOWN, while a value past the table gives 0xFFFFFFFF. A
// caller that compares the DXGI result with DXGI_FORMAT_UNKNOWN alone will therefore not notice an
// out-of-range value.
TEST(RenderFormatTest, ValuesOutsideTheTableMapToTheirFallbacks) {
    EXPECT_EQ(rhi::toVulkanFormat(RenderFormat::UNKNOWN), uint32_t(VK_FORMAT_UNDEFINED));
    EXPECT_EQ(rhi::toVulkanFormat(RenderFormat(75)), uint32_t(VK_FORMAT_UNDEFINED));
    EXPECT_EQ(rhi::toDXGIFormat(RenderFormat::UNKNOWN), uint32_t(DXGI_FORMAT_UNKNOWN));
    EXPECT_EQ(rhi::toDXGIFormat(RenderFormat(75)), 0xFFFFFFFFu);
    // The fallback size is 1, not 0, so a division by the size of an unknown format stays defined.
    EXPECT_EQ(rhi::RenderFormatSize(RenderFormat::UNKNOWN), 1u);
    EXPECT_EQ(rhi::RenderFormatSize(RenderFormat(75)), 1u);
    EXPECT_FALSE(rhi::RenderFormatIsBlockCompressed(RenderFormat::UNKNOWN));
    EXPECT_FALSE(rhi::RenderFormatIsBlockCompressed(RenderFormat(75)));
    // Far past the table too.
    for (const uint32_t value : {76u, 1000u, 0x80000000u, 0xFFFFFFFFu}) {
        // Names the value in a failure message, since the four checks below are shared by all the
        // values of the loop.
        SCOPED_TRACE(value);
        // The last two values have the top bit set and would be negative as 32-bit signed numbers.
        // A bounds check done on signed values would let them through and read in front of the
        // table, so the comparison with the row count has to be unsigned.
        EXPECT_EQ(rhi::toVulkanFormat(RenderFormat(value)), uint32_t(VK_FORMAT_UNDEFINED));
        EXPECT_EQ(rhi::toDXGIFormat(RenderFormat(value)), 0xFFFFFFFFu);
        EXPECT_EQ(rhi::RenderFormatSize(RenderFormat(value)), 1u);
        EXPECT_FALSE(rhi::RenderFormatIsBlockCompressed(RenderFormat(value)));
    }
}

// For 0 to 18 the format's own value is already its DXGI number: 18, for example, is R32G32_SINT
// in both. The match ends there. Value 19 is R8G8B8A8_TYPELESS, which DXGI numbers 27, so a plain
// cast cannot replace the mapping, and a format inserted among the first rows would break this
// test.
TEST(RenderFormatTest, FirstValuesEqualTheDxgiNumbers) {
    for (uint32_t value = 0; value <= 18; value++) {
        EXPECT_EQ(rhi::toDXGIFormat(RenderFormat(value)), value);
    }
}

// One expected row: a format, its counterparts in the two APIs and its size in bytes. The size is
// per texel for plain formats and per 4 x 4 block for BC formats: R32G32B32A32 is 4 * 32 bits = 16
// bytes, while BC1 has 8 bytes for 16 texels.
struct FormatRow {
    RenderFormat format;
    VkFormat vulkan;
    DXGI_FORMAT dxgi;
    uint32_t size;
};

// Every row of the table, 1 to 74, in order: each value is its row's.
TEST(RenderFormatTest, RowsOfTheTable) {
    // Vulkan has no typeless formats, so each TYPELESS row names a concrete one: SFLOAT for 16-bit
    // and 32-bit channels, UNORM for 8-bit channels and for the BC families except BC6H, which
    // takes UFLOAT. Two formats can thus share one Vulkan format, and the mapping can't be turned
    // round. D32_FLOAT_S8_UINT is the odd row on the DXGI side: it maps to the typeless R32G8X24
    // layout and takes 8 bytes, not 5.
    const FormatRow rows[] = {
        {RenderFormat::R32G32B32A32_TYPELESS, VK_FORMAT_R32G32B32A32_SFLOAT, DXGI_FORMAT_R32G32B32A32_TYPELESS, 16},
        {RenderFormat::R32G32B32A32_FLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, DXGI_FORMAT_R32G32B32A32_FLOAT, 16},
        {RenderFormat::R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_UINT, DXGI_FORMAT_R32G32B32A32_UINT, 16},
        {RenderFormat::R32G32B32A32_SINT, VK_FORMAT_R32G32B32A32_SINT, DXGI_FORMAT_R32G32B32A32_SINT, 16},
        {RenderFormat::R32G32B32_TYPELESS, VK_FORMAT_R32G32B32_SFLOAT, DXGI_FORMAT_R32G32B32_TYPELESS, 12},
        {RenderFormat::R32G32B32_FLOAT, VK_FORMAT_R32G32B32_SFLOAT, DXGI_FORMAT_R32G32B32_FLOAT, 12},
        {RenderFormat::R32G32B32_UINT, VK_FORMAT_R32G32B32_UINT, DXGI_FORMAT_R32G32B32_UINT, 12},
        {RenderFormat::R32G32B32_SINT, VK_FORMAT_R32G32B32_SINT, DXGI_FORMAT_R32G32B32_SINT, 12},
        {RenderFormat::R16G16B16A16_TYPELESS, VK_FORMAT_R16G16B16A16_SFLOAT, DXGI_FORMAT_R16G16B16A16_TYPELESS, 8},
        {RenderFormat::R16G16B16A16_FLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, DXGI_FORMAT_R16G16B16A16_FLOAT, 8},
        {RenderFormat::R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_UNORM, DXGI_FORMAT_R16G16B16A16_UNORM, 8},
        {RenderFormat::R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_UINT, DXGI_FORMAT_R16G16B16A16_UINT, 8},
        {RenderFormat::R16G16B16A16_SNORM, VK_FORMAT_R16G16B16A16_SNORM, DXGI_FORMAT_R16G16B16A16_SNORM, 8},
        {RenderFormat::R16G16B16A16_SINT, VK_FORMAT_R16G16B16A16_SINT, DXGI_FORMAT_R16G16B16A16_SINT, 8},
        {RenderFormat::R32G32_TYPELESS, VK_FORMAT_R32G32_SFLOAT, DXGI_FORMAT_R32G32_TYPELESS, 8},
        {RenderFormat::R32G32_FLOAT, VK_FORMAT_R32G32_SFLOAT, DXGI_FORMAT_R32G32_FLOAT, 8},
        {RenderFormat::R32G32_UINT, VK_FORMAT_R32G32_UINT, DXGI_FORMAT_R32G32_UINT, 8},
        {RenderFormat::R32G32_SINT, VK_FORMAT_R32G32_SINT, DXGI_FORMAT_R32G32_SINT, 8},
        {RenderFormat::R8G8B8A8_TYPELESS, VK_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_TYPELESS, 4},
        {RenderFormat::R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM, 4},
        {RenderFormat::R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_UINT, DXGI_FORMAT_R8G8B8A8_UINT, 4},
        {RenderFormat::R8G8B8A8_SNORM, VK_FORMAT_R8G8B8A8_SNORM, DXGI_FORMAT_R8G8B8A8_SNORM, 4},
        {RenderFormat::R8G8B8A8_SINT, VK_FORMAT_R8G8B8A8_SINT, DXGI_FORMAT_R8G8B8A8_SINT, 4},
        {RenderFormat::B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM, 4},
        {RenderFormat::R16G16_TYPELESS, VK_FORMAT_R16G16_SFLOAT, DXGI_FORMAT_R16G16_TYPELESS, 4},
        {RenderFormat::R16G16_FLOAT, VK_FORMAT_R16G16_SFLOAT, DXGI_FORMAT_R16G16_FLOAT, 4},
        {RenderFormat::R16G16_UNORM, VK_FORMAT_R16G16_UNORM, DXGI_FORMAT_R16G16_UNORM, 4},
        {RenderFormat::R16G16_UINT, VK_FORMAT_R16G16_UINT, DXGI_FORMAT_R16G16_UINT, 4},
        {RenderFormat::R16G16_SNORM, VK_FORMAT_R16G16_SNORM, DXGI_FORMAT_R16G16_SNORM, 4},
        {RenderFormat::R16G16_SINT, VK_FORMAT_R16G16_SINT, DXGI_FORMAT_R16G16_SINT, 4},
        {RenderFormat::R32_TYPELESS, VK_FORMAT_R32_SFLOAT, DXGI_FORMAT_R32_TYPELESS, 4},
        {RenderFormat::D32_FLOAT, VK_FORMAT_D32_SFLOAT, DXGI_FORMAT_D32_FLOAT, 4},
        {RenderFormat::D32_FLOAT_S8_UINT, VK_FORMAT_D32_SFLOAT_S8_UINT, DXGI_FORMAT_R32G8X24_TYPELESS, 8},
        {RenderFormat::R32_FLOAT, VK_FORMAT_R32_SFLOAT, DXGI_FORMAT_R32_FLOAT, 4},
        {RenderFormat::R32_UINT, VK_FORMAT_R32_UINT, DXGI_FORMAT_R32_UINT, 4},
        {RenderFormat::R32_SINT, VK_FORMAT_R32_SINT, DXGI_FORMAT_R32_SINT, 4},
        {RenderFormat::R8G8_TYPELESS, VK_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8_TYPELESS, 2},
        {RenderFormat::R8G8_UNORM, VK_FORMAT_R8G8_UNORM, DXGI_FORMAT_R8G8_UNORM, 2},
        {RenderFormat::R8G8_UINT, VK_FORMAT_R8G8_UINT, DXGI_FORMAT_R8G8_UINT, 2},
        {RenderFormat::R8G8_SNORM, VK_FORMAT_R8G8_SNORM, DXGI_FORMAT_R8G8_SNORM, 2},
        {RenderFormat::R8G8_SINT, VK_FORMAT_R8G8_SINT, DXGI_FORMAT_R8G8_SINT, 2},
        {RenderFormat::R16_TYPELESS, VK_FORMAT_R16_SFLOAT, DXGI_FORMAT_R16_TYPELESS, 2},
        {RenderFormat::R16_FLOAT, VK_FORMAT_R16_SFLOAT, DXGI_FORMAT_R16_FLOAT, 2},
        {RenderFormat::D16_UNORM, VK_FORMAT_D16_UNORM, DXGI_FORMAT_D16_UNORM, 2},
        {RenderFormat::R16_UNORM, VK_FORMAT_R16_UNORM, DXGI_FORMAT_R16_UNORM, 2},
        {RenderFormat::R16_UINT, VK_FORMAT_R16_UINT, DXGI_FORMAT_R16_UINT, 2},
        {RenderFormat::R16_SNORM, VK_FORMAT_R16_SNORM, DXGI_FORMAT_R16_SNORM, 2},
        {RenderFormat::R16_SINT, VK_FORMAT_R16_SINT, DXGI_FORMAT_R16_SINT, 2},
        {RenderFormat::R8_TYPELESS, VK_FORMAT_R8_UNORM, DXGI_FORMAT_R8_TYPELESS, 1},
        {RenderFormat::R8_UNORM, VK_FORMAT_R8_UNORM, DXGI_FORMAT_R8_UNORM, 1},
        {RenderFormat::R8_UINT, VK_FORMAT_R8_UINT, DXGI_FORMAT_R8_UINT, 1},
        {RenderFormat::R8_SNORM, VK_FORMAT_R8_SNORM, DXGI_FORMAT_R8_SNORM, 1},
        {RenderFormat::R8_SINT, VK_FORMAT_R8_SINT, DXGI_FORMAT_R8_SINT, 1},
        {RenderFormat::BC1_TYPELESS, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, DXGI_FORMAT_BC1_TYPELESS, 8},
        {RenderFormat::BC1_UNORM, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, DXGI_FORMAT_BC1_UNORM, 8},
        {RenderFormat::BC1_UNORM_SRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, DXGI_FORMAT_BC1_UNORM_SRGB, 8},
        {RenderFormat::BC2_TYPELESS, VK_FORMAT_BC2_UNORM_BLOCK, DXGI_FORMAT_BC2_TYPELESS, 16},
        {RenderFormat::BC2_UNORM, VK_FORMAT_BC2_UNORM_BLOCK, DXGI_FORMAT_BC2_UNORM, 16},
        {RenderFormat::BC2_UNORM_SRGB, VK_FORMAT_BC2_SRGB_BLOCK, DXGI_FORMAT_BC2_UNORM_SRGB, 16},
        {RenderFormat::BC3_TYPELESS, VK_FORMAT_BC3_UNORM_BLOCK, DXGI_FORMAT_BC3_TYPELESS, 16},
        {RenderFormat::BC3_UNORM, VK_FORMAT_BC3_UNORM_BLOCK, DXGI_FORMAT_BC3_UNORM, 16},
        {RenderFormat::BC3_UNORM_SRGB, VK_FORMAT_BC3_SRGB_BLOCK, DXGI_FORMAT_BC3_UNORM_SRGB, 16},
        {RenderFormat::BC4_TYPELESS, VK_FORMAT_BC4_UNORM_BLOCK, DXGI_FORMAT_BC4_TYPELESS, 8},
        {RenderFormat::BC4_UNORM, VK_FORMAT_BC4_UNORM_BLOCK, DXGI_FORMAT_BC4_UNORM, 8},
        {RenderFormat::BC4_SNORM, VK_FORMAT_BC4_SNORM_BLOCK, DXGI_FORMAT_BC4_SNORM, 8},
        {RenderFormat::BC5_TYPELESS, VK_FORMAT_BC5_UNORM_BLOCK, DXGI_FORMAT_BC5_TYPELESS, 16},
        {RenderFormat::BC5_UNORM, VK_FORMAT_BC5_UNORM_BLOCK, DXGI_FORMAT_BC5_UNORM, 16},
        {RenderFormat::BC5_SNORM, VK_FORMAT_BC5_SNORM_BLOCK, DXGI_FORMAT_BC5_SNORM, 16},
        {RenderFormat::BC6H_TYPELESS, VK_FORMAT_BC6H_UFLOAT_BLOCK, DXGI_FORMAT_BC6H_TYPELESS, 16},
        {RenderFormat::BC6H_UF16, VK_FORMAT_BC6H_UFLOAT_BLOCK, DXGI_FORMAT_BC6H_UF16, 16},
        {RenderFormat::BC6H_SF16, VK_FORMAT_BC6H_SFLOAT_BLOCK, DXGI_FORMAT_BC6H_SF16, 16},
        {RenderFormat::BC7_TYPELESS, VK_FORMAT_BC7_UNORM_BLOCK, DXGI_FORMAT_BC7_TYPELESS, 16},
        {RenderFormat::BC7_UNORM, VK_FORMAT_BC7_UNORM_BLOCK, DXGI_FORMAT_BC7_UNORM, 16},
        {RenderFormat::BC7_UNORM_SRGB, VK_FORMAT_BC7_SRGB_BLOCK, DXGI_FORMAT_BC7_UNORM_SRGB, 16},
    };
    // The count includes UNKNOWN, which has no row here, hence the minus one: 75 - 1 = 74 rows. A
    // format added to the enum and its count without a row in this array stops the build.
    static_assert(sizeof rows / sizeof rows[0] == rhi::kRenderFormatCount - 1);
    for (uint32_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        // Row i must hold value i + 1, so rows[53] is BC1_TYPELESS, value 54. Together with the
        // row count this rules out gaps, duplicates and swapped rows. It is an ASSERT because the
        // comparisons after it mean little once the list is out of step with the enum.
        ASSERT_EQ(static_cast<uint32_t>(rows[i].format), i + 1);
    }
    for (const FormatRow& row : rows) {
        // The trace prints the number of the format, which is also its place in the list counted
        // from 1.
        SCOPED_TRACE(static_cast<uint32_t>(row.format));
        // The expected enumerators are cast to uint32_t so that both sides compare as plain
        // numbers, the form in which this test uses the results of the mappings.
        EXPECT_EQ(rhi::toVulkanFormat(row.format), uint32_t(row.vulkan));
        EXPECT_EQ(rhi::toDXGIFormat(row.format), uint32_t(row.dxgi));
        EXPECT_EQ(rhi::RenderFormatSize(row.format), row.size);
    }
}

// Looks at the same range by rule instead of by row: it starts at 1 because UNKNOWN does map to
// the undefined formats, and it runs up to the count so that a newly added value is covered
// without touching the loop.
TEST(RenderFormatTest, EveryFormatHasANativeFormatAndOnlyBcFormatsAreBlocks) {
    for (uint32_t value = 1; value < rhi::kRenderFormatCount; value++) {
        SCOPED_TRACE(value);
        EXPECT_NE(rhi::toVulkanFormat(RenderFormat(value)), uint32_t(VK_FORMAT_UNDEFINED));
        EXPECT_NE(rhi::toDXGIFormat(RenderFormat(value)), uint32_t(DXGI_FORMAT_UNKNOWN));
        // The BC formats form one unbroken run, 54 (BC1_TYPELESS) to 74 (BC7_UNORM_SRGB), seven
        // families of three. Value 53, R8_SINT, is the last that must answer false. A format added
        // before or inside the run shifts these bounds, and one added after 74 must answer false
        // unless the upper bound moves with it.
        EXPECT_EQ(rhi::RenderFormatIsBlockCompressed(RenderFormat(value)), value >= 54 && value <= 74);
    }
}

}  // namespace
}  // namespace rhi_test
