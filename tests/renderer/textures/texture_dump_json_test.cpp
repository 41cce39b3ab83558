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
    // Red 0x13, green 0x0A, blue 0x05 widen to 0x9C, 0x52 and 0x29; no alpha bit.
    EXPECT_EQ(Prism::unpackRGBA5551(0x9A8A), (Colour{0x9C / 255.0f, 0x52 / 255.0f, 0x29 / 255.0f, 0.0f}));
    EXPECT_EQ(Prism::unpackRGBA8(0xFF00FF00), (Colour{1.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_FLOAT_EQ(Prism::unpackRGBA8(0x00330000)[1], 0.2f);
    // Each channel is its own byte: distinct bytes, every bit of each, and the bit above a byte
    // (the byte before it in the word) left out.
    EXPECT_EQ(Prism::unpackRGBA8(0x12345678), (Colour{0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f, 0x78 / 255.0f}));
    EXPECT_EQ(Prism::unpackRGBA8(0xFFFFFFFF), (Colour{1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(Prism::unpackRGBA8(0x01010100), (Colour{1 / 255.0f, 1 / 255.0f, 1 / 255.0f, 0.0f}));

    EXPECT_EQ(Prism::packRGBA8({1.0f, 0.5f, 0.0f, 1.0f}), 0xFF7F00FFu);
    EXPECT_EQ(Prism::packRGBA8({2.0f, -1.0f, 0.0f, 0.0f}), 0xFF000000u);
    // A fraction above one half rounds up.
    EXPECT_EQ(Prism::packRGBA8({0.0f, 0.0f, 100.6f / 255.0f, 0.0f}), 101u << 8);
    // A fraction below one half rounds down, and one of 0.7 rounds up by one only.
    EXPECT_EQ(Prism::packRGBA8({0.0f, 0.0f, 100.4f / 255.0f, 0.0f}), 100u << 8);
    EXPECT_EQ(Prism::packRGBA8({0.0f, 100.7f / 255.0f, 0.0f, 0.0f}), 101u << 16);
    // Colours one after another (a palette's): each packs its own four channels only.
    const std::array<std::array<float, 4>, 2> palette = {{{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}};
    EXPECT_EQ(Prism::packRGBA8(palette[0]), 0u);
}

TEST(TextureDumpJson, Depth) {
    EXPECT_EQ(Prism::decodeDepth16(0), 0.0f);
    EXPECT_EQ(Prism::decodeDepth16(0xFFFC), 1.0f);
    EXPECT_EQ(Prism::decodeDepth16(0x2000), float(0x20000) / 262143.0f);
    EXPECT_GT(Prism::decodeDepth16(0x2000), 0.5f);
    // z = (m << (6 - e), no shift at e 7) - (0x40000 >> e) + 0x40000, worked by hand; the two
    // low bits are not read.
    const std::pair<uint32_t, uint32_t> words[] = {
        {0x0004, 64},      // e 0, m 1
        {0xA00C, 253958},  // e 5, m 3: 6 - 0x2000 + 0x40000
        {0xDFFC, 260095},  // e 6, m 0x7FF: 0x7FF - 0x1000 + 0x40000
        {0xE004, 260097},  // e 7, m 1: 1 - 0x800 + 0x40000
        {0xE007, 260097},
    };
    for (const auto& [word, z] : words) {
        EXPECT_EQ(Prism::decodeDepth16(word), float(z) / 262143.0f) << std::hex << word;
    }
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

// Every field under its own key, each with a value no other field has; keys already there
// are replaced and other keys kept.
TEST(TextureDumpJson, TileWritesEveryFieldUnderItsKey) {
    Prism::RDPTile tile;
    tile.fmt = 4;
    tile.siz = 3;
    tile.line = 0x1FF;
    tile.tmem = 0x1A0;
    tile.palette = 15;
    tile.cms = 2;
    tile.cmt = 1;
    tile.masks = 9;
    tile.maskt = 10;
    tile.shifts = 11;
    tile.shiftt = 12;
    tile.uls = 0xFFF;
    tile.ult = 0x123;
    tile.lrs = 0x456;
    tile.lrt = 0x789;
    nlohmann::json json = {{"lrt", "old"}, {"other", 1}};
    Prism::writeTileJson(tile, json);
    EXPECT_EQ(json, nlohmann::json::parse(R"({"fmt": 4, "siz": 3, "line": 511, "tmem": 416, "palette": 15,
        "cms": 2, "cmt": 1, "masks": 9, "maskt": 10, "shifts": 11, "shiftt": 12, "uls": 4095, "ult": 291,
        "lrs": 1110, "lrt": 1929, "other": 1})"))
        << json.dump();
    // The widest values stay unsigned.
    Prism::RDPTile widest;
    widest.fmt = 0xFF;
    widest.line = 0xFFFF;
    widest.lrt = 0xFFFF;
    nlohmann::json wide;
    Prism::writeTileJson(widest, wide);
    EXPECT_EQ(wide["fmt"], 255);
    EXPECT_EQ(wide["line"], 65535);
    EXPECT_EQ(wide["lrt"], 65535);
    EXPECT_EQ(wide.size(), 15u);
}

}  // namespace
