// The low-mip cache file on the software device: entries read at any offset with their
// levels at 512-byte boundaries, paths already loaded passed over, and files that load
// nothing at all.
#include "prism/replacements/low_mip_cache.h"

#include "replacement_gpu_fixture.h"
#include "testkit/fake_render_device.h"
#include "testkit/pack_images.h"
#include "testkit/pack_zip.h"

#include <gtest/gtest.h>

namespace {

using prism_test::LevelShape;
using rhi::RenderFormat;
using testkit::LowMipEntry;
using testkit::LowMipLevel;

constexpr uint32_t kDXGIRGBA8 = 28;
constexpr uint32_t kDXGIBC1 = 71;

// A level of `rows` rows of `rowBytes` bytes at `pitch`.
LowMipLevel level(uint32_t rows, uint32_t rowBytes, uint32_t pitch, uint32_t seed) {
    LowMipLevel out;
    out.rowPitch = pitch;
    out.data.assign(size_t(rows) * pitch, 0);
    const auto texels = testkit::image_like_bytes(size_t(rows) * rowBytes, seed);
    for (uint32_t row = 0; row < rows; row++) {
        std::copy_n(texels.begin() + size_t(row) * rowBytes, rowBytes, out.data.begin() + size_t(row) * pitch);
    }
    return out;
}

// The texels of a level without its row padding.
std::vector<uint8_t> texelsOf(const LowMipLevel& level, uint32_t rows, uint32_t rowBytes) {
    std::vector<uint8_t> out;
    for (uint32_t row = 0; row < rows; row++) {
        out.insert(out.end(), level.data.begin() + size_t(row) * level.rowPitch,
                   level.data.begin() + size_t(row) * level.rowPitch + rowBytes);
    }
    return out;
}

// 64 x 32 RGBA8 with three levels (64 x 32, 32 x 16, 16 x 8), rows of the second padded to
// 256 bytes and of the third to 68.
LowMipEntry rgbaEntry(const std::string& path, uint32_t seed) {
    return {0, 64, 32, kDXGIRGBA8, path,
            {level(32, 256, 256, seed), level(16, 128, 256, seed + 1), level(8, 64, 68, seed + 2)}};
}

class LowMipCacheTest : public prism_test::ReplacementGpuTest {
protected:
    void TearDown() override {
        map.clear();
        uploadBuffer.reset();
        ReplacementGpuTest::TearDown();
    }

    bool load(const std::vector<uint8_t>& file) {
        return Prism::loadLowMipCache(device.get(), commandList.get(), file.data(), file.size(), uploadBuffer, map,
                                      byteCounter);
    }

    Prism::LowMipTextureMap map;
    std::unique_ptr<rhi::RenderBuffer> uploadBuffer;
    uint64_t byteCounter = 0;
};

TEST_F(LowMipCacheTest, AnEmptyFileIsValidAndAddsNothing) {
    commandList->begin();
    EXPECT_TRUE(load({}));
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(byteCounter, 0u);
    commandList->end();
}

TEST_F(LowMipCacheTest, EntriesBecomeTexturesWithAllTheirLevels) {
    const LowMipEntry first = rgbaEntry("ui\\title.dds", 1);
    // 8 x 8 BC1, two levels of 2 x 2 and 1 x 1 blocks, pitches of 16 and 8 bytes.
    const LowMipEntry second = {3, 8, 8, kDXGIBC1, "bg/b.png", {level(2, 16, 16, 7), level(1, 8, 8, 8)}};
    const auto file = testkit::low_mip_cache_file({first, second});
    // The second entry follows the last level of the first without alignment.
    const size_t secondAt = 512 + 32 * 256 + 16 * 256 + 8 * 68;
    ASSERT_EQ(testkit::get_u32le(file, secondAt), 0x434D4F4Cu);
    ASSERT_NE(secondAt % 512, 0u);

    commandList->begin();
    ASSERT_TRUE(load(file));
    ASSERT_EQ(map.size(), 2u);
    const Prism::LowMipTexture& title = map.at("ui/title.dds");
    EXPECT_FALSE(title.ready);
    EXPECT_EQ(title.texture->width, 64u);
    EXPECT_EQ(title.texture->height, 32u);
    EXPECT_EQ(title.texture->mipmaps, 3u);
    EXPECT_EQ(title.texture->format, static_cast<uint32_t>(RenderFormat::R8G8B8A8_UNORM));
    EXPECT_EQ(title.texture->memorySize, 32u * 256 + 16 * 256 + 8 * 68);
    const Prism::LowMipTexture& bg = map.at("bg/b.png");
    EXPECT_EQ(bg.texture->memorySize, 32u + 8);
    EXPECT_EQ(byteCounter, 32u * 256 + 16 * 256 + 8 * 68 + 40);

    const auto titleLevels = readLevels(title.texture->texture.get(), RenderFormat::R8G8B8A8_UNORM,
                                        {{64, 32, 1, 4}, {32, 16, 1, 4}, {16, 8, 1, 4}});
    ASSERT_EQ(titleLevels.size(), 3u);
    EXPECT_EQ(titleLevels[0], texelsOf(first.levels[0], 32, 256));
    EXPECT_EQ(titleLevels[1], texelsOf(first.levels[1], 16, 128));
    EXPECT_EQ(titleLevels[2], texelsOf(first.levels[2], 8, 64));
    commandList->begin();
    const auto bgLevels = readLevels(bg.texture->texture.get(), RenderFormat::BC1_UNORM, {{8, 8, 4, 8}, {4, 4, 4, 8}});
    EXPECT_EQ(bgLevels[0], texelsOf(second.levels[0], 2, 16));
    EXPECT_EQ(bgLevels[1], texelsOf(second.levels[1], 1, 8));
}

// The largest and smallest entries that are still valid: one texel and one level, a side of
// 16384, and exactly as many levels as the chain has.
TEST_F(LowMipCacheTest, EntriesAtTheEdgesOfTheLimitsLoad) {
    std::vector<LowMipEntry> entries = {
        {0, 1, 1, kDXGIRGBA8, "one.dds", {level(1, 4, 4, 1)}},
        {0, 16384, 1, kDXGIRGBA8, "wide.dds", {level(1, 16384 * 4, 16384 * 4, 2)}},
        {0, 1, 16384, kDXGIRGBA8, "tall.dds", {level(16384, 4, 4, 3)}},
        {0, 2, 2, kDXGIRGBA8, "chain.dds", {level(2, 8, 8, 4), level(1, 4, 4, 5)}},
    };
    // A path that ends one byte past a 512-byte boundary (after the 28-byte header and the
    // 8 bytes of its one level's sizes): its level starts at the next boundary, 511 bytes on.
    const size_t longAt = testkit::low_mip_cache_file(entries).size();
    const size_t longLength = 512 + (512 - (longAt + 28 + 8) % 512) % 512 + 1;
    const std::string longPath = std::string(longLength - 4, 'p') + ".dds";
    const auto longLevel = level(1, 4, 4, 6);
    entries.push_back({0, 1, 1, kDXGIRGBA8, longPath, {longLevel}});
    const auto file = testkit::low_mip_cache_file(entries);
    ASSERT_EQ((longAt + 28 + 8 + longLength) % 512, 1u);
    ASSERT_EQ(file.size(), longAt + 28 + 8 + longLength + 511 + 4);
    commandList->begin();
    ASSERT_TRUE(load(file));
    ASSERT_EQ(map.size(), 5u);
    const struct {
        std::string path;
        uint32_t width, height, mipmaps;
    } rows[] = {{"one.dds", 1, 1, 1},
                {"wide.dds", 16384, 1, 1},
                {"tall.dds", 1, 16384, 1},
                {"chain.dds", 2, 2, 2},
                {longPath, 1, 1, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_EQ(map.count(row.path), 1u);
        const Prism::Texture& texture = *map.at(row.path).texture;
        EXPECT_EQ(texture.width, row.width);
        EXPECT_EQ(texture.height, row.height);
        EXPECT_EQ(texture.mipmaps, row.mipmaps);
    }
    // Its level is read from its own place in the file.
    EXPECT_EQ(readLevels(map.at(longPath).texture->texture.get(), RenderFormat::R8G8B8A8_UNORM, {{1, 1, 1, 4}})[0],
              texelsOf(longLevel, 1, 4));
}

TEST_F(LowMipCacheTest, PathsAlreadyLoadedArePassedOver) {
    map["a.dds"].texture = std::make_unique<Prism::Texture>();
    Prism::Texture* earlier = map["a.dds"].texture.get();
    const auto file = testkit::low_mip_cache_file({rgbaEntry("a.dds", 1), rgbaEntry("b.dds", 2), rgbaEntry("b.dds", 3)});
    commandList->begin();
    ASSERT_TRUE(load(file));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("a.dds").texture.get(), earlier);
    // The first entry of a path in the file wins; later ones count nothing.
    EXPECT_EQ(byteCounter, map.at("b.dds").texture->memorySize);
    const auto levels = readLevels(map.at("b.dds").texture->texture.get(), RenderFormat::R8G8B8A8_UNORM,
                                   {{64, 32, 1, 4}});
    EXPECT_EQ(levels[0], texelsOf(rgbaEntry("b.dds", 2).levels[0], 32, 256));
}

TEST_F(LowMipCacheTest, InvalidFilesLoadNothing) {
    const LowMipEntry good = rgbaEntry("good.dds", 1);
    auto with = [&](auto change) {
        LowMipEntry bad = rgbaEntry("bad.dds", 2);
        change(bad);
        return testkit::low_mip_cache_file({good, bad});
    };
    const auto valid = testkit::low_mip_cache_file({good});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    };
    const Case cases[] = {
        {"version 4 after a good entry", with([](LowMipEntry& e) { e.version = 4; })},
        {"no magic", [&] {
             auto f = with([](LowMipEntry&) {});
             f[valid.size()] = 'X';
             return f;
         }()},
        {"header cut", [&] {
             auto f = valid;
             f.insert(f.end(), {'L', 'O', 'M', 'C', 0, 0, 0, 0});
             return f;
         }()},
        {"last level cut", std::vector<uint8_t>(valid.begin(), valid.end() - 1)},
        {"path past the end", [&] {
             auto f = valid;
             testkit::put_u32le(f, 24, 0xFFFFFFF0);
             return f;
         }()},
        {"data size past the end", with([](LowMipEntry& e) { e.levels[2].declaredSize = 0x7FFFFFFF; })},
        {"pitch shorter than a row", with([](LowMipEntry& e) { e.levels[1].rowPitch = 124; })},
        {"pitch of part of a texel", with([](LowMipEntry& e) { e.levels[2].rowPitch = 66; })},
        {"pitch of part of a block", with([](LowMipEntry& e) {
             e.dxgiFormat = kDXGIBC1;
             e.levels[0].rowPitch = 132;
         })},
        {"rows past the data size", with([](LowMipEntry& e) { e.levels[0].declaredSize = 31 * 256; })},
        {"more levels than the chain", with([](LowMipEntry& e) {
             e.width = e.height = 2;
             e.levels = {level(2, 8, 8, 1), level(1, 4, 4, 2), level(1, 4, 4, 3)};
         })},
        {"no levels", with([](LowMipEntry& e) { e.levels.clear(); })},
        {"width 0", with([](LowMipEntry& e) { e.width = 0; })},
        {"height 0", with([](LowMipEntry& e) { e.height = 0; })},
        // One level whose rows and pitch fit the side: only the side is past the limit.
        {"width 16385", with([](LowMipEntry& e) {
             e.width = 16385;
             e.height = 1;
             e.levels = {level(1, 16385 * 4, 16385 * 4, 9)};
         })},
        {"height 16385", with([](LowMipEntry& e) {
             e.width = 1;
             e.height = 16385;
             e.levels = {level(16385, 4, 4, 9)};
         })},
        {"format without a renderer format", with([](LowMipEntry& e) { e.dxgiFormat = 29; })},
        {"level count of 2^31", [&] {
             auto f = valid;
             testkit::put_u32le(f, 20, 0x80000000);
             return f;
         }()},
    };
    map["kept.dds"].texture = std::make_unique<Prism::Texture>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commandList->begin();
        EXPECT_FALSE(load(c.file));
        EXPECT_EQ(map.size(), 1u);
        EXPECT_EQ(byteCounter, 0u);
        commandList->end();
    }

    // A valid file on a device that makes no upload buffer.
    prism_test::FakeRenderDevice noBuffers;
    EXPECT_FALSE(Prism::loadLowMipCache(&noBuffers, commandList.get(), valid.data(), valid.size(), uploadBuffer, map,
                                        byteCounter));
    EXPECT_EQ(uploadBuffer, nullptr);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(byteCounter, 0u);
}

}  // namespace
