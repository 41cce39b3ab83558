// Replacement images: DDS headers and DXGI formats, DDS and RGBA8 uploads on the software
// device read back level by level, the staging layout, refused files, and the decoding of a
// pack's image bytes (DDS, PNG, anything else).
#include "prism/replacements/replacement_image.h"

#include "replacement_gpu_fixture.h"
#include "testkit/fake_render_device.h"
#include "testkit/pack_images.h"
#include "testkit/pack_zip.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using prism_test::LevelShape;
using rhi::RenderFormat;
using testkit::DDSLegacyFormat;
using testkit::four_cc;

// Tells that the code field of a DDS pixel format is in use. Without it the code is ignored and
// the masks decide.
constexpr uint32_t kFourCCFlag = 0x4;
constexpr uint32_t kRGBFlag = 0x40;
// Alpha does not hang on this flag: the 16-bit case with alpha mask 0x8000 sets the RGB flag only
// and still gets a format with alpha, 86.
constexpr uint32_t kAlphaPixels = 0x1;

// Covers headers without the DX10 extension, whose format has to be worked out from a code or from
// a bit count and four masks. A match needs all of these to fit, so the last cases change one term
// at a time and expect 0.
TEST(DDSHeaderTest, LegacyFormatsFromFourCCAndMasks) {
    struct Case {
        const char* name;
        DDSLegacyFormat format;
        uint32_t dxgi;
    };
    // Leaves the bit count and the masks at zero, so the code alone has to decide.
    auto cc = [](uint32_t code) { return DDSLegacyFormat{kFourCCFlag, code}; };
    // Sets the code to zero, so the format can come only from the flags, the bit count and the
    // masks.
    auto masks = [](uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return DDSLegacyFormat{flags, 0, bits, r, g, b, a};
    };
    // The last number is the expected DXGI format, and 0 means that none fits. DXT2 shares 74 with
    // DXT3, and DXT4 shares 77 with DXT5, because they differ only in whether the colour is
    // premultiplied by alpha, not in the layout of their blocks.
    const Case cases[] = {
        {"DXT1", cc(four_cc("DXT1")), 71},
        {"DXT2", cc(four_cc("DXT2")), 74},
        {"DXT3", cc(four_cc("DXT3")), 74},
        {"DXT4", cc(four_cc("DXT4")), 77},
        {"DXT5", cc(four_cc("DXT5")), 77},
        {"ATI1", cc(four_cc("ATI1")), 80},
        {"BC4U", cc(four_cc("BC4U")), 80},
        {"BC4S", cc(four_cc("BC4S")), 81},
        {"ATI2", cc(four_cc("ATI2")), 83},
        {"BC5U", cc(four_cc("BC5U")), 83},
        {"BC5S", cc(four_cc("BC5S")), 84},
        {"RGBG", cc(four_cc("RGBG")), 68},
        {"GRGB", cc(four_cc("GRGB")), 69},
        {"YUY2", cc(four_cc("YUY2")), 107},
        {"code 23", cc(23), 85},
        {"code 25", cc(25), 86},
        {"code 26", cc(26), 115},
        {"code 28", cc(28), 61},
        {"code 31", cc(31), 24},
        {"code 36", cc(36), 11},
        {"code 110", cc(110), 13},
        {"code 111", cc(111), 54},
        {"code 112", cc(112), 34},
        {"code 113", cc(113), 10},
        {"code 114", cc(114), 41},
        {"code 115", cc(115), 16},
        {"code 116", cc(116), 2},
        {"code 24, between two known ones", cc(24), 0},
        {"unknown code", cc(four_cc("ABCD")), 0},
        {"X1R5G5B5 A1", masks(kRGBFlag, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), 86},
        {"R5G6B5", masks(kRGBFlag, 16, 0xF800, 0x7E0, 0x1F, 0), 85},
        {"A4R4G4B4", masks(kRGBFlag, 16, 0xF00, 0xF0, 0xF, 0xF000), 115},
        {"R8G8B8", masks(kRGBFlag, 24, 0xFF0000, 0xFF00, 0xFF, 0), 88},
        {"A8B8G8R8", masks(kRGBFlag | kAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 28},
        {"A8R8G8B8", masks(kRGBFlag | kAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), 87},
        {"X8R8G8B8", masks(kRGBFlag, 32, 0xFF0000, 0xFF00, 0xFF, 0), 88},
        {"A2B10G10R10", masks(kRGBFlag, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000), 24},
        {"G16R16", masks(kRGBFlag, 32, 0xFFFF, 0xFFFF0000, 0, 0), 35},
        {"R32", masks(kRGBFlag, 32, 0xFFFFFFFF, 0, 0, 0), 41},
        {"32 bits, other masks", masks(kRGBFlag, 32, 0xFF00, 0xFF, 0xFF0000, 0), 0},
        {"L8", masks(0x20000, 8, 0xFF, 0, 0, 0), 61},
        {"A8L8 in 8 bits", masks(0x20000, 8, 0xFF, 0, 0, 0xFF00), 49},
        {"L16", masks(0x20000, 16, 0xFFFF, 0, 0, 0), 56},
        {"A8L8", masks(0x20000, 16, 0xFF, 0, 0, 0xFF00), 49},
        {"A8", masks(0x2, 8, 0, 0, 0, 0xFF), 65},
        {"V8U8", masks(0x80000, 16, 0xFF, 0xFF00, 0, 0), 51},
        {"Q8W8V8U8", masks(0x80000, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 31},
        {"V16U16", masks(0x80000, 32, 0xFFFF, 0xFFFF0000, 0, 0), 37},
        {"no flags", masks(0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 0},
        // The code field counts only with the FourCC flag: "DX10" there without it reads the
        // masks and no extended header.
        {"DX10 code without the FourCC flag",
         DDSLegacyFormat{kRGBFlag | kAlphaPixels, four_cc("DX10"), 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 28},
        // Each term of each rule alone off by a bit count or a mask.
        {"16 bits, other masks", masks(kRGBFlag, 16, 0xF800, 0x7E0, 0x1F, 0xFF), 0},
        {"8 RGB bits", masks(kRGBFlag, 8, 0xF800, 0x7E0, 0x1F, 0), 0},
        {"24 bits, red and blue swapped", masks(kRGBFlag, 24, 0xFF, 0xFF00, 0xFF0000, 0), 0},
        {"24 bits, other green", masks(kRGBFlag, 24, 0xFF0000, 0xFF, 0xFF, 0), 0},
        {"L8 with other alpha", masks(0x20000, 8, 0xFF, 0, 0, 0xFF), 0},
        {"L8 masks in 16 bits", masks(0x20000, 16, 0xFF, 0, 0, 0), 0},
        {"L8 with a 16-bit red", masks(0x20000, 8, 0xFFFF, 0, 0, 0), 0},
        {"L16 with alpha", masks(0x20000, 16, 0xFFFF, 0, 0, 0xFF00), 0},
        {"L16 masks in 32 bits", masks(0x20000, 32, 0xFFFF, 0, 0, 0), 0},
        {"A8L8 masks in 32 bits", masks(0x20000, 32, 0xFF, 0, 0, 0xFF00), 0},
        {"A8 in 16 bits", masks(0x2, 16, 0, 0, 0, 0xFF), 0},
        {"V8U8 masks in 32 bits", masks(0x80000, 32, 0xFF, 0xFF00, 0, 0), 0},
        {"V8U8 with a 16-bit U", masks(0x80000, 16, 0xFFFF, 0xFF00, 0, 0), 0},
        {"V8U8 with a 16-bit V", masks(0x80000, 16, 0xFF, 0xFFFF, 0, 0), 0},
        {"V8U8 with alpha", masks(0x80000, 16, 0xFF, 0xFF00, 0, 0xFF), 0},
        {"Q8W8V8U8 masks in 16 bits", masks(0x80000, 16, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), 0},
        {"Q8W8V8U8 without W", masks(0x80000, 32, 0xFF, 0xFF00, 0xFF0000, 0), 0},
        {"V16U16 masks in 16 bits", masks(0x80000, 16, 0xFFFF, 0xFFFF0000, 0, 0), 0},
        {"V16U16 with an 8-bit U", masks(0x80000, 32, 0xFF, 0xFFFF0000, 0, 0), 0},
        {"V16U16 with an 8-bit V", masks(0x80000, 32, 0xFFFF, 0xFF00, 0, 0), 0},
        {"V16U16 with alpha", masks(0x80000, 32, 0xFFFF, 0xFFFF0000, 0, 0xFF), 0},
    };
    for (const Case& c : cases) {
        // The files carry no texels at all: the decoder judges only the header, and missing level
        // data is found later, by setDDS.
        const auto file = testkit::dds_legacy_file(8, 8, 1, c.format, {});
        Prism::DDSDescriptor descriptor;
        // The header decodes even where the format is unknown. Refusing format 0 is left to the
        // upload, as "unknown FourCC" in FilesThatAreNotLoaded shows.
        ASSERT_TRUE(Prism::decodeDDSHeader(file.data(), file.size(), descriptor)) << c.name;
        EXPECT_EQ(descriptor.format, c.dxgi) << c.name;
        // Four bytes of magic and the 124-byte header. The texels start here because no DX10
        // extension follows.
        EXPECT_EQ(descriptor.headerSize, 128u);
    }
}

// Checks the fields the upload relies on, first for one BC1 file, then for the kinds of texture,
// then for the size of each run of formats, and last for headers that have to be refused.
TEST(DDSHeaderTest, DescriptorFields) {
    const auto bc1 = testkit::dds_dx10_file(71, 100, 60, 0, {});
    Prism::DDSDescriptor d;
    ASSERT_TRUE(Prism::decodeDDSHeader(bc1.data(), bc1.size(), d));
    EXPECT_EQ(d.type, Prism::DDSType::Texture2D);
    EXPECT_EQ(d.mipCount, 1u);  // 0 reads as 1
    EXPECT_EQ(d.depth, 1u);
    EXPECT_EQ(d.blockWidth, 4u);
    EXPECT_EQ(d.blockHeight, 4u);
    EXPECT_EQ(d.bitsPerPixelOrBlock, 64u);
    // 100 texels are 25 blocks of 8 bytes, which makes 200 bytes per row of blocks. 60 texels are
    // 15 such rows, so the whole slice takes 3000 bytes.
    EXPECT_EQ(d.rowPitch, 200u);
    EXPECT_EQ(d.depthPitch, 3000u);
    // The 20 bytes of the DX10 extension follow the first 128.
    EXPECT_EQ(d.headerSize, 148u);

    struct Kind {
        std::vector<uint8_t> file;
        Prism::DDSType type;
        uint32_t arraySize;
    };
    // The first three files use the DX10 extension and the others the legacy header. The cube and
    // the volume both give 6 as the array size, but the volume reports 1. Each of the last two
    // files sets a different one of the two legacy volume marks, and either alone makes a
    // Texture3D.
    const Kind kinds[] = {
        {testkit::dds_dx10_file(28, 4, 4, 1, {}, 3, 0x4, 6), Prism::DDSType::Cube, 6},
        {testkit::dds_dx10_file(28, 4, 4, 1, {}, 4, 0, 6), Prism::DDSType::Texture3D, 1},
        {testkit::dds_dx10_file(28, 4, 1, 1, {}, 2, 0, 2), Prism::DDSType::Texture1D, 2},
        {testkit::dds_legacy_file(4, 4, 1, {kFourCCFlag, four_cc("DXT1")}, {}, 0x200 | 0xFC00), Prism::DDSType::Cube, 1},
        {testkit::dds_legacy_file(4, 4, 1, {kFourCCFlag, four_cc("DXT1")}, {}, 0x200000, 0, 4),
         Prism::DDSType::Texture3D, 1},
        {testkit::dds_legacy_file(4, 4, 1, {kFourCCFlag, four_cc("DXT1")}, {}, 0, 0x800000, 4),
         Prism::DDSType::Texture3D, 1},
    };
    for (const Kind& kind : kinds) {
        // The same descriptor is filled again and again, so a field the decoder left unset would
        // keep the value of the file before, such as the array size 6 of the cube.
        ASSERT_TRUE(Prism::decodeDDSHeader(kind.file.data(), kind.file.size(), d));
        EXPECT_EQ(d.type, kind.type);
        EXPECT_EQ(d.arraySize, kind.arraySize);
    }

    // DXGI's sizes at the edges of their runs of formats: bits per texel, per block for BC,
    // and the block side (4 for the block-compressed runs 70 to 84 and 94 to 99).
    const std::tuple<uint32_t, uint32_t, uint32_t> sizes[] = {
        {0, 0, 1}, {1, 128, 1}, {4, 128, 1}, {5, 96, 1}, {8, 96, 1}, {9, 64, 1}, {22, 64, 1}, {23, 32, 1}, {47, 32, 1},
        {48, 16, 1}, {59, 16, 1}, {60, 8, 1}, {65, 8, 1}, {66, 1, 1}, {67, 32, 1}, {70, 64, 4}, {72, 64, 4},
        {73, 128, 4}, {78, 128, 4}, {79, 64, 4}, {81, 64, 4}, {82, 128, 4}, {84, 128, 4}, {85, 16, 1}, {86, 16, 1},
        {68, 16, 1}, {69, 16, 1}, {87, 32, 1}, {93, 32, 1}, {94, 128, 4}, {99, 128, 4}, {100, 32, 1}, {101, 32, 1},
        {102, 64, 1}, {103, 12, 1}, {104, 24, 1}, {105, 24, 1}, {106, 12, 1}, {107, 16, 1}, {108, 64, 1},
        {109, 64, 1}, {110, 12, 1}, {111, 8, 1}, {112, 8, 1}, {113, 8, 1}, {114, 16, 1}, {115, 16, 1}, {116, 0, 1},
    };
    for (const auto& [dxgi, bits, side] : sizes) {
        const auto file = testkit::dds_dx10_file(dxgi, 4, 4, 1, {});
        ASSERT_TRUE(Prism::decodeDDSHeader(file.data(), file.size(), d)) << dxgi;
        EXPECT_EQ(d.bitsPerPixelOrBlock, bits) << dxgi;
        EXPECT_EQ(d.blockWidth, side) << dxgi;
        EXPECT_EQ(d.blockHeight, side) << dxgi;
    }

    // 0xFC00 in the cube case above marks six faces, and 0x7C00 has only five of these bits. An
    // incomplete cube is refused by the decoder itself, not left to the upload.
    const auto noFaces = testkit::dds_legacy_file(4, 4, 1, {kFourCCFlag, four_cc("DXT1")}, {}, 0x200 | 0x7C00);
    EXPECT_FALSE(Prism::decodeDDSHeader(noFaces.data(), noFaces.size(), d));
    // One byte less than the 128 that each DDS file needs.
    EXPECT_FALSE(Prism::decodeDDSHeader(bc1.data(), 127, d));
    // One byte less than the 148 of a file with the DX10 extension. The first 128 bytes are whole,
    // so the size has to be checked a second time once the extension is known to follow.
    EXPECT_FALSE(Prism::decodeDDSHeader(bc1.data(), 147, d));
    auto notDDS = bc1;
    // The magic is "DDS" and a space, and this changes the space. Comparing only the three letters
    // would let the file through.
    notDDS[3] = 'X';
    EXPECT_FALSE(Prism::decodeDDSHeader(notDDS.data(), notDDS.size(), d));
}

// The renderer numbers its formats in its own way. Both run alike from 1 to 18, then formats
// without a counterpart open gaps: 28 becomes 20 and 71 becomes 55. The cases stand at the edges
// of these gaps, and 0 means that the renderer has no such format.
TEST(DDSHeaderTest, RendererFormatsOfDXGINumbers) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0},   {1, 1},   {18, 18}, {19, 0},  {26, 0},  {27, 19}, {28, 20}, {29, 0},  {30, 21}, {32, 23},
        {33, 25}, {38, 30}, {39, 31}, {40, 32}, {41, 34}, {43, 36}, {44, 0},  {47, 0},  {48, 37}, {52, 41},
        {53, 42}, {59, 48}, {60, 49}, {64, 53}, {65, 0},  {69, 0},  {70, 54}, {71, 55}, {84, 68}, {85, 0},
        {86, 0},  {87, 24}, {88, 0},  {91, 0},  {94, 69}, {98, 73}, {99, 74}, {100, 0}, {115, 0}, {1000, 0},
    };
    for (const auto& [dxgi, render] : cases) {
        // 1000 lies far beyond the known formats and has to give 0 as well, not an entry past the
        // end.
        EXPECT_EQ(static_cast<uint32_t>(Prism::toRenderFormat(dxgi)), render) << dxgi;
    }
}

// Adds the staging buffer to the device fixture. The tests begin the command list, let the upload
// record its copies, and then either read the texture back, which submits the list, or end it.
class ReplacementUploadTest : public prism_test::ReplacementGpuTest {
protected:
    // Lets go of the staging buffer before the base class takes down its own state. Left to
    // itself, the member would live until the fixture's destructor, which runs after TearDown.
    void TearDown() override {
        staging.reset();
        ReplacementGpuTest::TearDown();
    }

    // Filled by the upload calls. The recorded copies read from it, so it has to live until the
    // command list has run and cannot be a local of the upload.
    std::unique_ptr<rhi::RenderBuffer> staging;
};

// Follows the bytes through both steps: first their place in the staging buffer, then the texture
// the device made of them. A wrong pitch or offset shows in the first part, a wrong copy region in
// the second.
TEST_F(ReplacementUploadTest, BlockCompressedLevelsLandWhereTheyBelong) {
    // 30 x 30 BC3, three levels: 8 x 8, 4 x 4 and 2 x 2 blocks of 16 bytes.
    const auto level0 = testkit::image_like_bytes(1024, 1);
    // Each level has its own seed, so levels that change places would not compare equal.
    const auto level1 = testkit::image_like_bytes(256, 2);
    const auto level2 = testkit::image_like_bytes(64, 3);
    std::vector<uint8_t> data = level0;
    data.insert(data.end(), level1.begin(), level1.end());
    data.insert(data.end(), level2.begin(), level2.end());
    // In the file the levels follow each other without padding, 1024, 256 and 64 bytes. The row
    // and level alignment is added only in the staging buffer.
    const auto file = testkit::dds_legacy_file(30, 30, 3, {kFourCCFlag, four_cc("DXT5")}, data);

    Prism::Texture texture;
    commandList->begin();
    ASSERT_TRUE(texture.setDDS(device.get(), commandList.get(), file.data(), file.size(), staging));
    // 30 is rounded up to whole blocks of 4, since the texture is made with a size that the block
    // format can fill.
    EXPECT_EQ(texture.width, 32u);
    EXPECT_EQ(texture.height, 32u);
    EXPECT_EQ(texture.mipmaps, 3u);
    EXPECT_EQ(texture.format, static_cast<uint32_t>(RenderFormat::BC3_UNORM));
    // Levels at 0, 2048 and 3072, rows at a 256-byte pitch.
    EXPECT_EQ(texture.memorySize, 3584u);

    // Level 0's 128-byte rows sit at the start of each 256-byte pitch.
    const auto* stagingBytes = static_cast<const uint8_t*>(staging->map());
    ASSERT_NE(stagingBytes, nullptr);
    // The second row of blocks: bytes 128 to 255 of the level have moved to the second 256-byte
    // row.
    EXPECT_TRUE(std::equal(level0.begin() + 128, level0.begin() + 256, stagingBytes + 256));
    // The rest of the first row is written as zero, not left as the memory happened to be.
    EXPECT_TRUE(std::all_of(stagingBytes + 128, stagingBytes + 256, [](uint8_t b) { return b == 0; }));
    // A row of level 1 is 4 blocks or 64 bytes, and it starts where level 0 ends.
    EXPECT_TRUE(std::equal(level1.begin(), level1.begin() + 64, stagingBytes + 2048));
    // The last row of level 2: 32 bytes, one pitch behind the start of the level.
    EXPECT_TRUE(std::equal(level2.begin() + 32, level2.end(), stagingBytes + 3072 + 256));
    staging->unmap();

    // The shapes use the rounded size, 32 and its halves, so they count the same 8, 4 and 2 blocks
    // as the file.
    const auto levels = readLevels(texture.texture.get(), RenderFormat::BC3_UNORM,
                                   {{32, 32, 4, 16}, {16, 16, 4, 16}, {8, 8, 4, 16}});
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_EQ(levels[0], level0);
    EXPECT_EQ(levels[1], level1);
    EXPECT_EQ(levels[2], level2);
}

// memorySize counts the padded staging rows, not the bytes of the file. The 100 x 60 case reads
// 3000 bytes and takes 15 rows of 256, or 3840.
TEST_F(ReplacementUploadTest, SizesOfBlockTexturesAndTheirStaging) {
    struct Case {
        const char* name;
        uint32_t dxgi;
        uint32_t width, height;
        uint32_t sourceBytes;
        uint32_t textureWidth, textureHeight;
        uint64_t memorySize;
        LevelShape shape;
    };
    const Case cases[] = {
        // 25 blocks of 8 bytes per row (200 bytes in a 256-byte pitch), 15 rows.
        {"100 x 60 BC1", 71, 100, 60, 3000, 100, 60, 3840, {100, 60, 4, 8}},
        // One 16-byte block padded to a 256-byte row.
        {"1 x 1 BC7", 98, 1, 1, 16, 4, 4, 256, {4, 4, 4, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The format number doubles as the seed of the bytes, so the two cases carry different
        // data.
        const auto data = testkit::image_like_bytes(c.sourceBytes, c.dxgi);
        const auto file = testkit::dds_dx10_file(c.dxgi, c.width, c.height, 1, data);
        Prism::Texture texture;
        // The list can be begun anew for each case because readLevels has submitted it and waited
        // for it.
        commandList->begin();
        ASSERT_TRUE(texture.setDDS(device.get(), commandList.get(), file.data(), file.size(), staging));
        EXPECT_EQ(texture.width, c.textureWidth);
        EXPECT_EQ(texture.height, c.textureHeight);
        EXPECT_EQ(texture.memorySize, c.memorySize);
        const auto levels = readLevels(texture.texture.get(), static_cast<RenderFormat>(texture.format), {c.shape});
        ASSERT_EQ(levels.size(), 1u);
        EXPECT_EQ(levels[0], data);
    }
}

// The two files differ in the alpha flag and the alpha mask alone. With them the header gives DXGI
// 87, which has a renderer format; without them it gives 88, which has none.
TEST_F(ReplacementUploadTest, LegacyB8G8R8A8LoadsAndItsAlphaLessFormIsRefused) {
    const auto texels = testkit::image_like_bytes(4 * 3 * 4, 9);
    const auto bgra = testkit::dds_legacy_file(
        4, 3, 1, {kRGBFlag | kAlphaPixels, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, texels);
    Prism::Texture texture;
    commandList->begin();
    ASSERT_TRUE(texture.setDDS(device.get(), commandList.get(), bgra.data(), bgra.size(), staging));
    EXPECT_EQ(texture.format, static_cast<uint32_t>(RenderFormat::B8G8R8A8_UNORM));
    EXPECT_EQ(readLevels(texture.texture.get(), RenderFormat::B8G8R8A8_UNORM, {{4, 3, 1, 4}})[0], texels);

    const auto bgrx = testkit::dds_legacy_file(4, 3, 1, {kRGBFlag, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, texels);
    Prism::Texture refused;
    commandList->begin();
    EXPECT_FALSE(refused.setDDS(device.get(), commandList.get(), bgrx.data(), bgrx.size(), staging));
    EXPECT_EQ(refused.texture, nullptr);
    // Nothing was recorded, so the open list is closed here instead of being submitted.
    commandList->end();
}

// Each file is meant to fail for one reason and is otherwise well formed with enough data for its
// size: six faces of 128 bytes for the cubes, four slices for the volume, 64 bytes for the 16
// texels of the one-dimensional texture.
TEST_F(ReplacementUploadTest, FilesThatAreNotLoaded) {
    const auto bc1 = testkit::image_like_bytes(8 * 16, 4);  // a 16 x 16 BC1 level
    const auto whole = testkit::dds_dx10_file(71, 16, 16, 1, bc1);
    // Gives each level the 128 bytes of the largest one, more than the smaller levels need. Too
    // many levels are therefore refused for their count and not for missing data.
    auto full = [&](uint32_t mips) {
        std::vector<uint8_t> data;
        for (uint32_t i = 0; i < mips; i++) data.insert(data.end(), 128, 0x11);
        return data;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    // 16 texels halve to 8, 4, 2 and 1, so five levels are the most and six are one too many. The
    // cut header has 140 bytes, enough for the 128 but not for the 148 that the DX10 extension
    // needs.
    const Case cases[] = {
        {"R8G8B8A8 sRGB", testkit::dds_dx10_file(29, 16, 16, 1, std::vector<uint8_t>(1024, 1))},
        {"cube", testkit::dds_dx10_file(71, 16, 16, 1, std::vector<uint8_t>(6 * 128, 1), 3, 0x4, 6)},
        {"legacy cube", testkit::dds_legacy_file(16, 16, 1, {kFourCCFlag, four_cc("DXT1")},
                                                 std::vector<uint8_t>(6 * 128, 1), 0x200 | 0xFC00)},
        {"volume", testkit::dds_legacy_file(16, 16, 1, {kFourCCFlag, four_cc("DXT1")}, std::vector<uint8_t>(512, 1),
                                            0x200000, 0, 4)},
        {"one-dimensional", testkit::dds_dx10_file(28, 16, 1, 1, std::vector<uint8_t>(64, 1), 2)},
        {"more levels than the chain", testkit::dds_dx10_file(71, 16, 16, 6, full(6))},
        {"mip count of 40", testkit::dds_dx10_file(71, 16, 16, 40, full(40))},
        {"wider than 16384", testkit::dds_dx10_file(65, 16385, 1, 1, std::vector<uint8_t>(16385, 1))},
        {"level data one byte short",
         testkit::dds_dx10_file(71, 16, 16, 1, std::vector<uint8_t>(bc1.begin(), bc1.end() - 1))},
        {"unknown FourCC", testkit::dds_legacy_file(16, 16, 1, {kFourCCFlag, four_cc("ABCD")}, bc1)},
        {"header cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + 140)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prism::Texture texture;
        commandList->begin();
        EXPECT_FALSE(texture.setDDS(device.get(), commandList.get(), c.file.data(), c.file.size(), staging));
        // A refused file leaves the object as new, with no texture and no memory counted, so a
        // caller may drop or reuse it.
        EXPECT_EQ(texture.texture, nullptr);
        EXPECT_EQ(texture.memorySize, 0u);
        commandList->end();
    }
    // The full chain of 16 x 16 is five levels.
    const auto fiveLevels = testkit::dds_dx10_file(71, 16, 16, 5, full(5));
    Prism::Texture texture;
    commandList->begin();
    EXPECT_TRUE(texture.setDDS(device.get(), commandList.get(), fiveLevels.data(), fiveLevels.size(), staging));
    // Runs the recorded copies while the texture and the staging buffer they use are still alive.
    submitAndWait();
}

// 64 pixels are 256 bytes, exactly one staging row, so source and staging have the same layout. 50
// pixels are 200 bytes and leave 56 bytes of padding behind each row. Both take five rows of 256
// bytes, and both have to read back without the padding.
TEST_F(ReplacementUploadTest, RGBA8RowsInOneBlockOrRowByRow) {
    for (uint32_t width : {64u, 50u}) {
        SCOPED_TRACE(width);
        const uint32_t height = 5;
        const auto pixels = testkit::image_like_bytes(width * 4 * height, width);
        Prism::Texture texture;
        commandList->begin();
        ASSERT_TRUE(
            texture.setRGBA32(device.get(), commandList.get(), pixels.data(), width, height, width * 4, staging));
        EXPECT_EQ(texture.format, static_cast<uint32_t>(RenderFormat::R8G8B8A8_UNORM));
        EXPECT_EQ(texture.mipmaps, 1u);
        EXPECT_EQ(texture.memorySize, height * 256u);
        EXPECT_EQ(readLevels(texture.texture.get(), RenderFormat::R8G8B8A8_UNORM, {{width, height, 1, 4}})[0], pixels);
    }
}

// The decoder gets bytes only, with no file name, so it has to tell DDS from PNG by their first
// bytes. Anything it cannot turn into a texture gives null.
TEST_F(ReplacementUploadTest, DecodingAPacksImageBytes) {
    // An alpha-less PNG still becomes an RGBA8 texture.
    const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const auto png = testkit::png_file(3, 2, 3, rgb);
    commandList->begin();
    auto texture = Prism::decodeReplacementImage(device.get(), commandList.get(), png, staging);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 3u);
    EXPECT_EQ(texture->height, 2u);
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        // The PNG has three channels, and the missing alpha is filled with 255, fully opaque.
        expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    }
    EXPECT_EQ(readLevels(texture->texture.get(), RenderFormat::R8G8B8A8_UNORM, {{3, 2, 1, 4}})[0], expected);

    // One pixel is the smallest image there is.
    const std::vector<uint8_t> dot = {9, 8, 7, 6};
    commandList->begin();
    const auto dotPNG = testkit::png_file(1, 1, 4, dot);
    auto single = Prism::decodeReplacementImage(device.get(), commandList.get(), dotPNG, staging);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->width, 1u);
    EXPECT_EQ(single->height, 1u);
    EXPECT_EQ(readLevels(single->texture.get(), RenderFormat::R8G8B8A8_UNORM, {{1, 1, 1, 4}})[0], dot);

    // 16384 pixels is the longest side there is, in either direction.
    for (const auto& [width, height] : {std::pair<uint32_t, uint32_t>{16384, 1}, {1, 16384}}) {
        commandList->begin();
        const auto longPNG = testkit::png_file(width, height, 4, testkit::image_like_bytes(16384 * 4, 6));
        auto longest = Prism::decodeReplacementImage(device.get(), commandList.get(), longPNG, staging);
        ASSERT_NE(longest, nullptr) << width << " x " << height;
        EXPECT_EQ(longest->width, width);
        EXPECT_EQ(longest->height, height);
        // Only the creation matters for these, so the copies are recorded but not run.
        commandList->end();
    }

    const auto dds = testkit::dds_dx10_file(28, 2, 2, 1, testkit::image_like_bytes(16, 5));
    commandList->begin();
    // The same call takes a DDS, here through its 148-byte header, and keeps the format stated
    // there.
    auto fromDDS = Prism::decodeReplacementImage(device.get(), commandList.get(), dds, staging);
    ASSERT_NE(fromDDS, nullptr);
    EXPECT_EQ(fromDDS->format, static_cast<uint32_t>(RenderFormat::R8G8B8A8_UNORM));
    submitAndWait();

    // A PNG whose header claims 20000 pixels is not decoded.
    auto wide = testkit::png_file(2, 2, 4, std::vector<uint8_t>(16, 7));
    // In a PNG the width lies at byte 16, behind the 8-byte signature and the length and type of
    // the first chunk, and the height at byte 20. The helper writes the low byte first, so the
    // constant is reversed: it stores 00 00 4E 20, and 0x4E20 is 20000.
    testkit::put_u32le(wide, 16, 0x204E0000);  // big-endian 20000
    // Headers one pixel too tall, and with no rows or no columns.
    auto tall = testkit::png_file(2, 2, 4, std::vector<uint8_t>(16, 7));
    // Stores 00 00 40 01, which is 0x4001 or 16385, one more than the longest side that was
    // accepted above.
    testkit::put_u32le(tall, 20, 0x01400000);  // big-endian 16385
    auto noRows = tall;
    // Overwrites the height that was copied from the tall image, so the zero is the only wrong
    // size left.
    testkit::put_u32le(noRows, 20, 0);
    auto noColumns = testkit::png_file(2, 2, 4, std::vector<uint8_t>(16, 7));
    testkit::put_u32le(noColumns, 16, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The first two are shorter than the four-byte mark that tells the kinds apart. JPEG and BMP
    // start with their usual marks and are still refused, since only DDS and PNG are taken. The
    // last is a whole DDS header with no texels behind it.
    const Case refused[] = {
        {"three bytes", {'D', 'D', 'S'}},
        {"empty", {}},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0}},
        {"BMP", {'B', 'M', 60, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0}},
        {"PNG cut short", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"PNG signature alone", {0x89, 'P', 'N', 'G'}},
        {"PNG wider than 16384", wide},
        {"PNG 16385 tall", tall},
        {"PNG of no rows", noRows},
        {"PNG of no columns", noColumns},
        {"DDS header alone", std::vector<uint8_t>(dds.begin(), dds.begin() + 148)},
    };
    for (const Case& c : refused) {
        commandList->begin();
        // A refused image is a null pointer and not an exception, so one bad file in a pack need
        // not stop the others.
        EXPECT_EQ(Prism::decodeReplacementImage(device.get(), commandList.get(), c.bytes, staging), nullptr) << c.name;
        commandList->end();
    }

    // A device that makes no textures: neither kind of image becomes one.
    prism_test::FakeRenderDevice noTextures;
    EXPECT_EQ(Prism::decodeReplacementImage(&noTextures, commandList.get(), png, staging), nullptr);
    EXPECT_EQ(Prism::decodeReplacementImage(&noTextures, commandList.get(), dds, staging), nullptr);

    // A device that makes textures but no staging buffer, or one that cannot be mapped:
    // nothing is copied and no image is made, and no staging buffer is left behind.
    struct UnmappableBuffer : rhi::RenderBuffer {
        void* map(uint32_t, const rhi::RenderRange*) override { return nullptr; }
        // A buffer whose mapping failed must not be unmapped, so a call here fails the test.
        void unmap(uint32_t, const rhi::RenderRange*) override { ADD_FAILURE() << "unmapped"; }
        std::unique_ptr<rhi::RenderBufferFormattedView> createBufferFormattedView(rhi::RenderFormat) override {
            return nullptr;
        }
        void setName(const std::string&) override {}
        uint64_t getDeviceAddress() const override { return 0; }
    };
    // Textures come from the real device, so the decoder gets past that step and fails only at the
    // staging buffer.
    struct NoStagingDevice : prism_test::FakeRenderDevice {
        // Borrowed from the fixture, not owned, and set before the first use below.
        rhi::RenderDevice* real = nullptr;
        bool unmappable = false;
        std::unique_ptr<rhi::RenderBuffer> createBuffer(const rhi::RenderBufferDesc&) override {
            // The two ways to fail: no buffer at all, or one whose map gives null.
            return unmappable ? std::make_unique<UnmappableBuffer>() : nullptr;
        }
        std::unique_ptr<rhi::RenderTexture> createTexture(const rhi::RenderTextureDesc& desc) override {
            return real->createTexture(desc);
        }
    } noStaging;
    noStaging.real = device.get();
    for (bool unmappable : {false, true}) {
        noStaging.unmappable = unmappable;
        // PNG and DDS bytes are both tried, as each kind has its own upload, setRGBA32 or setDDS.
        for (const auto* bytes : {&png, &dds}) {
            // A real buffer is put in first. Finding null afterwards then proves that the call
            // cleared the pointer and did not leave an earlier upload's buffer in place.
            staging = device->createBuffer(rhi::RenderBufferDesc::UploadBuffer(64));
            EXPECT_EQ(Prism::decodeReplacementImage(&noStaging, commandList.get(), *bytes, staging), nullptr)
                << unmappable;
            EXPECT_EQ(staging, nullptr) << unmappable;
        }
    }
}

}  // namespace
