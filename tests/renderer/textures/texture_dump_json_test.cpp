// Colour and depth conversions and the enumeration names of the texture dumps.
#include "prism/textures/texture_dump_json.h"

#include <gtest/gtest.h>

namespace {

using Prism::LoadType;
using Prism::TlutType;

TEST(TextureDumpJson, ColourConversions) {
    using Colour = std::array<float, 4>;
    EXPECT_EQ(Prism::unpackRGBA5551(0xFFFF), (Colour{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(Prism::unpackRGBA5551(0xF800), (Colour{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Prism::unpackRGBA5551(0x0001), (Colour{0.0f, 0.0f, 0.0f, 1.0f}));
    // Green 0x10 widens to 0x84.
    EXPECT_FLOAT_EQ(Prism::unpackRGBA5551(0x10 << 6)[1], float(0x84) / 255.0f);
    EXPECT_EQ(Prism::unpackRGBA8(0xFF00FF00), (Colour{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_FLOAT_EQ(Prism::unpackRGBA8(0x00330000)[1], 0.2f);

    EXPECT_EQ(Prism::packRGBA8({1.0f, 0.5f, 0.0f, 1.0f}), 0xFF7F00FFu);
    EXPECT_EQ(Prism::packRGBA8({2.0f, -1.0f, 0.0f, 0.0f}), 0xFF000000u);
    // A fraction above one half rounds up.
    EXPECT_EQ(Prism::packRGBA8({0.0f, 0.0f, 100.6f / 255.0f, 0.0f}), 101u << 8);
    // Colours one after another (a palette's): each packs its own four channels only.
    const std::array<std::array<float, 4>, 2> palette = {{{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}};
    EXPECT_EQ(Prism::packRGBA8(palette[0]), 0u);
}

TEST(TextureDumpJson, Depth) {
    EXPECT_EQ(Prism::decodeDepth16(0), 0.0f);
    EXPECT_EQ(Prism::decodeDepth16(0xFFFC), 1.0f);
    EXPECT_EQ(Prism::decodeDepth16(0x2000), float(0x20000) / 262143.0f);
    EXPECT_GT(Prism::decodeDepth16(0x2000), 0.5f);
}

TEST(TextureDumpJson, EnumerationNames) {
    const struct {
        nlohmann::json json;
        const char* name;
    } cases[] = {
        {LoadType::Tile, "Tile"},       {LoadType::Block, "Block"},      {LoadType::TLUT, "TLUT"},
        {LoadType(7), "Tile"},          {TlutType::None, "None"},        {TlutType::RGBA16, "RGBA16"},
        {TlutType::IA16, "IA16"},       {TlutType(3), "None"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.json, c.name);
    }
}

TEST(TextureDumpJson, TextureImageReplacesExistingValues) {
    nlohmann::json json = {{"address", "old"}, {"other", 1}};
    Prism::writeTextureImageJson({0x80001234, 2, 1, 320}, json);
    EXPECT_EQ(json.dump(), R"({"address":2147488308,"fmt":2,"other":1,"siz":1,"width":320})");
}

}  // namespace
