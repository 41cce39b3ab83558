// Draw-call keys from the frame's records, the match rules, the library's cache, and the
// application of the matched materials with their lights.
#include "prism/presets/preset_library.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace Prism {
namespace {

DrawCallKey keyWithHashes(std::initializer_list<uint64_t> hashes) {
    DrawCallKey key;
    size_t i = 0;
    for (uint64_t h : hashes) {
        key.tmemHashes[i++] = h;
    }
    return key;
}

DrawCallTile texture(uint64_t id, bool tileCopy = false) {
    DrawCallTile t;
    t.textureId = id;
    t.usesTileCopy = tileCopy ? 1 : 0;
    return t;
}

TEST(DrawCallKey, FromDrawCallAndHashBytes) {
    std::vector<DrawCallTile> textures = {texture(0xAA), texture(0x11), texture(0x22, true), texture(0),
                                          texture(0x33), texture(0x44)};
    DrawCall call;
    call.combine0 = 0xFC121824;  // G_CC_MODULATEIA: the command's first word
    call.combine1 = 0xFF33FFFF;
    call.otherModeL = 0x00552078;
    call.otherModeH = 0xEF182C00;
    call.geometryMode = 0x00220405;
    call.tileStart = 1;
    call.tileCount = 4;
    const DrawCallKey key = DrawCallKey::fromDrawCall(call, textures);
    const uint64_t expectedHashes[8] = {0x11, 0, 0, 0x33, 0, 0, 0, 0};  // a copy, no hash, past the count
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(key.tmemHashes[i], expectedHashes[i]) << i;
    }
    EXPECT_EQ(key.combineL, 0xFC121824u);
    EXPECT_EQ(key.combineH, 0xFF33FFFFu);

    // The hash covers the 88 bytes in the fixed order, the four zero bytes included.
    uint8_t bytes[88] = {};
    std::memcpy(bytes, expectedHashes, 64);
    const uint32_t words[5] = {0xFC121824, 0xFF33FFFF, 0x00552078, 0xEF182C00, 0x00220405};
    std::memcpy(bytes + 64, words, 20);
    EXPECT_EQ(key.hash(), XXH3_64bits(bytes, 88));

    // Calls with more textures than there are records, or more than eight.
    call.tileStart = 4;
    call.tileCount = 9;
    const DrawCallKey clipped = DrawCallKey::fromDrawCall(call, textures);
    EXPECT_EQ(clipped.tmemHashes[0], 0x33u);
    EXPECT_EQ(clipped.tmemHashes[1], 0x44u);
    EXPECT_EQ(clipped.tmemHashes[2], 0u);
    // The records end with the list, whatever its storage still holds past that.
    textures.pop_back();
    const DrawCallKey shortened = DrawCallKey::fromDrawCall(call, textures);
    EXPECT_EQ(shortened.tmemHashes[0], 0x33u);
    EXPECT_EQ(shortened.tmemHashes[1], 0u);
    call.tileStart = 0xFFFFFFFF;
    EXPECT_EQ(DrawCallKey::fromDrawCall(call, textures).tmemHashes[0], 0u);
}

// The combiner words of a key are the set-combine command's words in their order: the first
// (with the command byte) is combineL. A preset made from a G_CC_SHADE call is written with
// them so and matches calls that share either word. Stored words are read back as they
// stand, whichever holds a command byte, and a 64-bit "combine" gives combineL from its low
// half and combineH from its high half.
TEST(DrawCallKey, CombinerWordsInCommandOrderThroughJson) {
    constexpr uint32_t kShadeW0 = 0xFCFFFFFF;  // G_CC_SHADE
    constexpr uint32_t kShadeW1 = 0xFFFE793C;
    constexpr uint32_t kModulateW0 = 0xFC121824;  // G_CC_MODULATEIA
    constexpr uint32_t kModulateW1 = 0xFF33FFFF;
    DrawCall call;
    call.combine0 = kShadeW0;
    call.combine1 = kShadeW1;
    PresetDrawCall preset;
    preset.key = DrawCallKey::fromDrawCall(call, {});
    preset.mask.attribute = DrawAttribute::Combine;
    json document = json::object();
    preset.writeJson(document);
    EXPECT_EQ(document["key"]["combineL"].get<uint64_t>(), kShadeW0);
    EXPECT_EQ(document["key"]["combineH"].get<uint64_t>(), kShadeW1);

    PresetDrawCall read;
    ASSERT_TRUE(read.readJson(document));
    EXPECT_EQ(read.key.combineL, kShadeW0);
    EXPECT_EQ(read.key.combineH, kShadeW1);
    DrawCall other;
    other.combine0 = kShadeW0;  // the same first word, another second
    other.combine1 = kModulateW1;
    EXPECT_TRUE(read.matches(DrawCallKey::fromDrawCall(other, {})));
    other.combine0 = kModulateW0;
    EXPECT_FALSE(read.matches(DrawCallKey::fromDrawCall(other, {})));

    const struct {
        const char* stored;
        uint32_t combineL;
        uint32_t combineH;
    } rows[] = {
        {R"({"key": {"combineL": 4294867260, "combineH": 4244635647}})", kShadeW1, kShadeW0},
        {R"({"key": {"combine": 18230571291595667772}})", kShadeW1, kShadeW0},  // 0xFCFFFFFF_FFFE793C
        {R"({"key": {"combine": 8589934593}})", 1, 2},                           // 2 x 2^32 + 1
        {R"({"key": {"combineL": 0, "combineH": 4227858432}})", 0, 0xFC000000},
        {R"({"filter": {"combine": 18158513697557839872}})", 0, 0xFC000000},
    };
    for (const auto& row : rows) {
        PresetDrawCall stored;
        ASSERT_TRUE(stored.readJson(json::parse(row.stored)));
        EXPECT_EQ(stored.key.combineL, row.combineL) << row.stored;
        EXPECT_EQ(stored.key.combineH, row.combineH) << row.stored;
    }

    // Whatever the words hold, a written key reads back unchanged.
    const uint32_t words[][2] = {{0, 0xFC000000}, {kShadeW1, kShadeW0}, {0xFC000000, 0xFC000001}, {0, 0}};
    for (const auto& pair : words) {
        PresetDrawCall written;
        written.key.combineL = pair[0];
        written.key.combineH = pair[1];
        json out = json::object();
        ASSERT_TRUE(written.writeJson(out));
        PresetDrawCall back;
        ASSERT_TRUE(back.readJson(out));
        EXPECT_EQ(back.key.combineL, pair[0]) << std::hex << pair[0] << " " << pair[1];
        EXPECT_EQ(back.key.combineH, pair[1]) << std::hex << pair[0] << " " << pair[1];
        EXPECT_EQ(std::memcmp(&back.key, &written.key, sizeof(DrawCallKey)), 0);
    }
}

TEST(DrawCallKey, HashesFoundIn) {
    struct Row {
        DrawCallKey self;
        DrawCallKey other;
        bool found;
    };
    const Row rows[] = {
        {keyWithHashes({1, 2}), keyWithHashes({2, 1}), true},
        {keyWithHashes({0, 2, 0, 1}), keyWithHashes({1, 2}), true},     // zeros of the tested side skipped
        {keyWithHashes({2}), keyWithHashes({1, 0, 2}), false},          // not after the first zero
        {keyWithHashes({}), keyWithHashes({5}), true},
        {keyWithHashes({5}), keyWithHashes({}), false},
        {keyWithHashes({1, 1, 1}), keyWithHashes({1}), true},
    };
    for (size_t i = 0; i < std::size(rows); i++) {
        EXPECT_EQ(rows[i].self.hashesFoundIn(rows[i].other), rows[i].found) << i;
    }
}

TEST(PresetDrawCall, MatchRules) {
    constexpr uint64_t A = 0xA, B = 0xB;
    struct Row {
        const char* what;
        DrawCallKey preset;
        DrawCallMask mask;
        DrawCallKey call;
        bool matches;
    };
    auto combine = [](uint32_t l, uint32_t h) {
        DrawCallKey k;
        k.combineL = l;
        k.combineH = h;
        return k;
    };
    auto modes = [](uint32_t l, uint32_t h, uint32_t g) {
        DrawCallKey k;
        k.otherModeL = l;
        k.otherModeH = h;
        k.geometryMode = g;
        return k;
    };
    const Row rows[] = {
        {"no test bits match everything", combine(1, 2), {0, 0, 0, 0x7F | 0x400 | 0xF000}, keyWithHashes({A}), true},
        {"textures in any order", keyWithHashes({A, B}), {0, 0, 0, 0x100}, keyWithHashes({B, A}), true},
        {"preset hole hides B", keyWithHashes({A, 0, B}), {0, 0, 0, 0x100}, keyWithHashes({B, A}), false},
        {"call has one more", keyWithHashes({A}), {0, 0, 0, 0x100}, keyWithHashes({A, B}), false},
        {"one combiner word", combine(1, 2), {0, 0, 0, 0x80}, combine(1, 3), true},
        {"the other word", combine(1, 2), {0, 0, 0, 0x80}, combine(4, 2), true},
        {"neither word", combine(1, 2), {0, 0, 0, 0x80}, combine(4, 3), false},
        {"masked other mode", modes(0xF0, 0x1, 0), {0x0F, 0xFFFFFFFF, 0, 0x200}, modes(0x00, 0x1, 9), true},
        {"other mode L bit", modes(0xF0, 0x1, 0), {0x10, 0, 0, 0x200}, modes(0xE0, 0x1, 0), false},
        {"other mode H bit", modes(0, 0x1, 0), {0, 0x1, 0, 0x200}, modes(0, 0x3, 0), true},
        {"other mode H differs", modes(0, 0x1, 0), {0, 0x1, 0, 0x200}, modes(0, 0x2, 0), false},
        {"other mode bit off", modes(0xF0, 0x1, 0), {0xFF, 0xFF, 0, 0x800}, modes(0x0F, 0x2, 0), true},
        {"geometry mode", modes(0, 0, 0x4), {0, 0, 0x4, 0x800}, modes(0, 0, 0x5), true},
        {"geometry mode differs", modes(0, 0, 0x4), {0, 0, 0x6, 0x800}, modes(0, 0, 0x2), false},
        {"geometry bit off", modes(0, 0, 0x4), {0, 0, 0x6, 0x200}, modes(0, 0, 0x2), true},
    };
    for (const Row& row : rows) {
        PresetDrawCall preset;
        preset.key = row.preset;
        preset.mask = row.mask;
        EXPECT_EQ(preset.matches(row.call), row.matches) << row.what;
    }
}

PresetDrawCall presetFor(const char* material, uint64_t attribute = 0, DrawCallKey key = {}) {
    PresetDrawCall p;
    p.key = key;
    p.mask.attribute = attribute;
    p.materialPresetName = material;
    return p;
}

TEST(DrawCallPresetLibrary, EmptyLibraryRecordsKeys) {
    DrawCallPresetLibrary library;
    const MaterialPresetLibrary materials;
    EXPECT_TRUE(library.match(keyWithHashes({1}), materials).empty());
    EXPECT_TRUE(library.match(keyWithHashes({2}), materials).empty());
    EXPECT_TRUE(library.match(keyWithHashes({1}), materials).empty());
    EXPECT_EQ(library.evaluatedKeys.size(), 2u);
    EXPECT_TRUE(library.evaluatedKeys.at(keyWithHashes({2}).hash()));
    EXPECT_TRUE(library.materials.empty());
}

TEST(DrawCallPresetLibrary, MatchOrderCopiesAndCache) {
    DrawCallPresetLibrary library;
    MaterialPresetLibrary materials;
    materials["shiny"].attributes.reflectionFactor = 0.5f;
    materials["shiny"].enabled = false;  // not tested
    materials["dull"].attributes.roughnessFactor = 0.9f;
    DrawCallKey textured = keyWithHashes({7});
    library.presets["b-all"] = presetFor("shiny");                      // attribute 0: every call
    library.presets["a-textured"] = presetFor("dull", 0x100, textured);
    library.presets["c-again"] = presetFor("shiny");
    library.presets["d-missing"] = presetFor("nowhere");
    library.presets["e-off"] = presetFor("dull");
    library.presets["e-off"].enabled = false;

    // Name order: "a-textured", "b-all", "c-again"; the same material twice.
    const auto first = library.match(textured, materials);
    ASSERT_EQ(std::vector<uint32_t>(first.begin(), first.end()), (std::vector<uint32_t>{0, 1, 1}));
    EXPECT_EQ(library.materials[0].attributes.roughnessFactor, 0.9f);
    EXPECT_EQ(library.materials[1].attributes.reflectionFactor, 0.5f);

    const auto other = library.match(keyWithHashes({8}), materials);
    EXPECT_EQ(std::vector<uint32_t>(other.begin(), other.end()), (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(library.materials.size(), 2u);  // one copy per material

    // Evaluated keys keep their result: later changes to the presets or materials do not
    // reach them, and the copies keep the values of the first match.
    materials["nowhere"].attributes.uvDetailScale = 3.0f;
    materials["shiny"].attributes.reflectionFactor = 0.1f;
    library.presets.clear();
    const auto again = library.match(textured, materials);
    EXPECT_EQ(std::vector<uint32_t>(again.begin(), again.end()), (std::vector<uint32_t>{0, 1, 1}));
    EXPECT_EQ(library.materials[1].attributes.reflectionFactor, 0.5f);
    EXPECT_EQ(library.evaluatedKeys.size(), 2u);
}

// Keys sharing their low bits (and the key 0) survive the table's growth.
TEST(KeyHashMap, CollidingKeysAcrossGrowth) {
    KeyHashMap<uint32_t> map;
    std::vector<uint64_t> keys = {0};
    for (uint64_t i = 1; i < 600; i++) {
        keys.push_back(i << 40);          // low bits all zero
        keys.push_back(0x1234 + i * 64);  // one slot apart in small tables
    }
    for (size_t i = 0; i < keys.size(); i++) {
        map[keys[i]] = uint32_t(i + 1);
    }
    ASSERT_EQ(map.size(), keys.size());
    for (size_t i = 0; i < keys.size(); i++) {
        ASSERT_NE(map.find(keys[i]), nullptr) << keys[i];
        EXPECT_EQ(*map.find(keys[i]), i + 1);
    }
    EXPECT_EQ(map.find(7), nullptr);
    EXPECT_THROW(map.at(7), std::out_of_range);
    map[0] = 99;
    EXPECT_EQ(map.size(), keys.size());
    EXPECT_EQ(map.at(0), 99u);
}

TEST(DrawCallPresetLibrary, MissingMaterialStaysMissingForKey) {
    DrawCallPresetLibrary library;
    MaterialPresetLibrary materials;
    library.presets["p"] = presetFor("later");
    const DrawCallKey key = keyWithHashes({1});
    EXPECT_TRUE(library.match(key, materials).empty());
    materials["later"];
    EXPECT_TRUE(library.match(key, materials).empty());
    EXPECT_EQ(library.match(keyWithHashes({2}), materials).size(), 1u);  // a new key sees it
}

// The frame's use of the libraries: the key from the frame's records, the match, and each
// matched material applied in order with its lights.
TEST(PresetApplication, MatchedMaterialsAppliedInOrder) {
    PresetLibrary presets;
    PresetMaterial& first = presets.materials["1-first"];
    first.attributes.enabledAttributes = MaterialAttribute::ReflectionFactor | MaterialAttribute::SpecularColor;
    first.attributes.reflectionFactor = 0.5f;
    first.attributes.specularColor[0] = 0.25f;
    first.attributes.specularColor[1] = 0.5f;
    first.attributes.specularColor[2] = 0.75f;
    first.interpolationEnabled = false;
    PresetMaterial& second = presets.materials["2-second"];
    second.attributes.enabledAttributes = MaterialAttribute::ReflectionFactor;
    second.attributes.reflectionFactor = 0.2f;
    second.interpolationEnabled = true;
    presets.drawCalls.presets["a"] = presetFor("1-first", 0x100, keyWithHashes({0xC0FFEE}));
    presets.drawCalls.presets["b"] = presetFor("2-second", 0x100, keyWithHashes({0xC0FFEE}));

    std::vector<DrawCallTile> textures = {texture(0xC0FFEE)};
    ProjectionDrawCall entry;
    entry.drawCall.tileCount = 1;
    entry.drawCall.materialAttributes.reflectionFactor = 0.9f;
    entry.drawCall.materialAttributes.roughnessFactor = 0.3f;
    entry.interpolationEnabled = 0;
    std::vector<ProjectionPointLight> frameLights;
    for (uint32_t index : presets.matchMaterials(entry.drawCall, textures)) {
        applyMaterial(presets.drawCalls.materials[index], presets.lights, identityMatrix(), entry, frameLights);
    }
    const MaterialAttributes& m = entry.drawCall.materialAttributes;
    EXPECT_EQ(m.reflectionFactor, 0.2f);
    EXPECT_EQ(m.specularColor[2], 0.75f);
    EXPECT_EQ(m.roughnessFactor, 0.3f);  // bit clear: the call's own value
    EXPECT_EQ(entry.interpolationEnabled, 1);
    EXPECT_TRUE(frameLights.empty());
    // The material's switch is copied either way: off turns the call's interpolation off.
    applyMaterial(first, presets.lights, identityMatrix(), entry, frameLights);
    EXPECT_EQ(entry.interpolationEnabled, 0);

    // A call with another texture matches neither.
    textures[0].textureId = 0xBEEF;
    EXPECT_TRUE(presets.matchMaterials(entry.drawCall, textures).empty());
}

TEST(PresetApplication, AttributeBits) {
    struct Row {
        uint32_t bits;
        const char* changed;  // the one field that takes the material's value, or ""
    };
    const Row rows[] = {{0x40000, "depthDecalBias"}, {0x1000, ""}, {0x800, "depthOrderBias"},
                        {0x80000, ""},               {0x20000, "rspLightDiffuseMix"}};
    for (const Row& row : rows) {
        PresetMaterial material;
        material.attributes.depthDecalBias = 0.5f;
        material.attributes.depthOrderBias = 0.25f;
        material.attributes.rspLightDiffuseMix = 0.125f;
        material.attributes.enabledAttributes = row.bits;
        ProjectionDrawCall entry;
        std::vector<ProjectionPointLight> lights;
        applyMaterial(material, {}, identityMatrix(), entry, lights);
        const MaterialAttributes& c = entry.drawCall.materialAttributes;
        const std::string changed = row.changed;
        EXPECT_EQ(c.depthDecalBias, changed == "depthDecalBias" ? 0.5f : 0.0f) << row.bits;
        EXPECT_EQ(c.depthOrderBias, changed == "depthOrderBias" ? 0.25f : 0.0f) << row.bits;
        EXPECT_EQ(c.rspLightDiffuseMix, changed == "rspLightDiffuseMix" ? 0.125f : 0.0f) << row.bits;
    }
}

// The whole 108-byte record, word by word: each enable bit copies exactly the words of its
// field; the reserved word and the draw's own enabledAttributes are never copied, and bit 12
// and bit 19 copy nothing.
TEST(PresetApplication, EachBitCopiesExactlyTheWordsOfItsField) {
    static_assert(sizeof(MaterialAttributes) == 27 * 4);
    // Words of the record (in its order) that each bit copies.
    const std::vector<std::vector<uint32_t>> wordsOfBit = {
        {2},      {3},      {4},  {5},  {6},  {7},  {8},  {9, 10, 11}, {12}, {13},
        {14},     {15},     {},   {17}, {18, 19, 20},   {21},  {22, 23, 24, 25}, {0},
        {16},     {},
    };
    auto words = [](const MaterialAttributes& a) {
        return std::bit_cast<std::array<uint32_t, 27>>(a);
    };
    auto fill = [](MaterialAttributes& a, uint32_t base) {
        std::array<uint32_t, 27> w;
        for (uint32_t k = 0; k < 27; k++) {
            w[k] = base + (k << 16);  // finite floats, a different one in every word
        }
        a = std::bit_cast<MaterialAttributes>(w);
    };
    auto check = [&](uint32_t bits, const char* what) {
        PresetMaterial material;
        fill(material.attributes, 0x40000000u);
        material.attributes.enabledAttributes = bits;
        ProjectionDrawCall entry;
        fill(entry.drawCall.materialAttributes, 0x41000000u);
        const std::array<uint32_t, 27> before = words(entry.drawCall.materialAttributes);
        const std::array<uint32_t, 27> source = words(material.attributes);
        std::array<uint32_t, 27> expected = before;
        for (uint32_t bit = 0; bit < wordsOfBit.size(); bit++) {
            if ((bits >> bit) & 1u) {
                for (uint32_t k : wordsOfBit[bit]) {
                    expected[k] = source[k];
                }
            }
        }
        std::vector<ProjectionPointLight> lights;
        applyMaterial(material, {}, identityMatrix(), entry, lights);
        EXPECT_EQ(words(entry.drawCall.materialAttributes), expected) << what << " " << bits;
        EXPECT_TRUE(lights.empty()) << what;
    };
    for (uint32_t bit = 0; bit < wordsOfBit.size(); bit++) {
        check(1u << bit, "one bit");
    }
    check(0x7FFFFu, "every bit");
    check(0u, "no bit");
}

TEST(PresetApplication, LightsPlacedAndTinted) {
    LightPresetLibrary lights;
    PresetLights& lamps = lights["lamps"];
    lamps.enabled = false;  // a material reaches the lights of a disabled preset
    LightDescription lamp = LightDescription::readingDefaults();
    lamp.position[0] = 1.0f;
    lamp.attenuationRadius = 100.0f;
    lamp.diffuseColor[1] = 0.5f;
    lamp.direction[0] = 0.25f;
    lamp.direction[2] = 3.0f;
    lamps.lights["lamp"] = {lamp, true};
    lamps.lights["off"] = {lamp, false};

    PresetMaterial material;
    material.lightPresetName = "lamps";
    material.lightScale = 2.0f;
    ProjectionDrawCall entry;
    entry.drawCall.primColor[0] = 0.5f;
    entry.drawCall.primColor[3] = 0.5f;
    entry.drawCall.envColor[1] = 0.0f;
    entry.drawCall.envColor[3] = 1.0f;
    const float4x4 model = translationMatrix(10.0f, 0.0f, 0.0f);
    std::vector<ProjectionPointLight> frameLights;
    applyMaterial(material, lights, model, entry, frameLights);
    ASSERT_EQ(frameLights.size(), 1u);
    const LightDescription placed = fromFrameLight(frameLights[0]);
    EXPECT_EQ(placed.position[0], 12.0f);
    EXPECT_EQ(placed.position[1], 0.0f);
    EXPECT_EQ(placed.attenuationRadius, 200.0f);
    EXPECT_EQ(placed.direction[2], 3.0f);
    EXPECT_EQ(placed.diffuseColor[0], 1.0f);  // no tint without t or u
    // Nothing else of the light changes.
    LightDescription expectedPlaced = lamp;
    expectedPlaced.position[0] = 12.0f;
    expectedPlaced.attenuationRadius = 200.0f;
    EXPECT_EQ(placed, expectedPlaced);

    // Tints: red x (1 + 0.5 (0.5 - 1)) = 0.75 from prim; green x (1 + 1 (0 - 1)) = 0 from env;
    // radius x 2 x (1 + 1 (0.5 - 1)) = x1 from prim alpha, env alpha 1 leaves it.
    material.lightPrimColorTint = 0.5f;
    material.lightEnvColorTint = 1.0f;
    material.lightPrimAlphaAttenuation = 1.0f;
    material.lightEnvAlphaAttenuation = 1.0f;
    entry.drawCall.envColor[0] = 1.0f;
    entry.drawCall.envColor[2] = 1.0f;
    entry.drawCall.primColor[1] = 1.0f;
    entry.drawCall.primColor[2] = 1.0f;
    frameLights.clear();
    applyMaterial(material, lights, model, entry, frameLights);
    ASSERT_EQ(frameLights.size(), 1u);
    const LightDescription tinted = fromFrameLight(frameLights[0]);
    EXPECT_FLOAT_EQ(tinted.diffuseColor[0], 0.75f);
    EXPECT_FLOAT_EQ(tinted.specularColor[0], 0.375f);
    EXPECT_FLOAT_EQ(tinted.diffuseColor[1], 0.0f);
    EXPECT_FLOAT_EQ(tinted.diffuseColor[2], 1.0f);
    EXPECT_FLOAT_EQ(tinted.attenuationRadius, 100.0f);
    LightDescription expectedTinted = expectedPlaced;
    expectedTinted.diffuseColor[0] = 0.75f;
    expectedTinted.diffuseColor[1] = 0.0f;
    expectedTinted.specularColor[0] = 0.375f;
    expectedTinted.specularColor[1] = 0.0f;
    expectedTinted.attenuationRadius = 100.0f;
    EXPECT_EQ(tinted, expectedTinted);

    material.lightPresetName = "absent";
    frameLights.clear();
    applyMaterial(material, lights, model, entry, frameLights);
    EXPECT_TRUE(frameLights.empty());
    // No light preset name places no lights, even beside a preset of the empty name.
    lights[""] = lamps;
    material.lightPresetName.clear();
    applyMaterial(material, lights, model, entry, frameLights);
    EXPECT_TRUE(frameLights.empty());
}

// Each tint and attenuation acts on its own, with its own colour, and only when above zero.
// The light is white with half-white specular and radius 100; prim (0.5, 0.25, 0, 0.5) and
// env (0, 0.5, 1, 0.25) tell the channels and the two colours apart.
TEST(PresetApplication, EachTintAndAttenuationActsAloneAndOnlyAboveZero) {
    LightPresetLibrary lights;
    LightDescription lamp = LightDescription::readingDefaults();
    for (int c = 0; c < 3; c++) {
        lamp.diffuseColor[c] = 1.0f;
        lamp.specularColor[c] = 0.5f;
    }
    lamp.attenuationRadius = 100.0f;
    lamp.direction[1] = 1.0f;
    lights["lamps"].lights["lamp"] = {lamp, true};
    ProjectionDrawCall entry;
    const float prim[4] = {0.5f, 0.25f, 0.0f, 0.5f};
    const float env[4] = {0.0f, 0.5f, 1.0f, 0.25f};
    std::copy(prim, prim + 4, entry.drawCall.primColor);
    std::copy(env, env + 4, entry.drawCall.envColor);

    const struct {
        const char* name;
        float t, a, u, b;
        float diffuse[3];  // the specular colour is half of it
        float radius;
    } cases[] = {
        {"prim tint", 0.5f, 0, 0, 0, {0.75f, 0.625f, 0.5f}, 100.0f},
        {"negative prim tint", -0.5f, 0, 0, 0, {1, 1, 1}, 100.0f},
        {"env tint", 0, 0, 0.5f, 0, {0.5f, 0.75f, 1.0f}, 100.0f},
        {"negative env tint", 0, 0, -0.5f, 0, {1, 1, 1}, 100.0f},
        {"prim alpha", 0, 0.5f, 0, 0, {1, 1, 1}, 75.0f},          // x (1 + 0.5 (0.5 - 1))
        {"negative prim alpha", 0, -0.5f, 0, 0, {1, 1, 1}, 100.0f},
        {"env alpha", 0, 0, 0, 0.5f, {1, 1, 1}, 62.5f},           // x (1 + 0.5 (0.25 - 1))
        {"negative env alpha", 0, 0, 0, -0.5f, {1, 1, 1}, 100.0f},
        {"all four", 0.5f, 0.5f, 0.5f, 0.5f, {0.375f, 0.46875f, 0.5f}, 46.875f},
    };
    for (const auto& c : cases) {
        PresetMaterial material;
        material.lightPresetName = "lamps";
        material.lightScale = 1.0f;
        material.lightPrimColorTint = c.t;
        material.lightPrimAlphaAttenuation = c.a;
        material.lightEnvColorTint = c.u;
        material.lightEnvAlphaAttenuation = c.b;
        std::vector<ProjectionPointLight> frameLights;
        applyMaterial(material, lights, identityMatrix(), entry, frameLights);
        ASSERT_EQ(frameLights.size(), 1u) << c.name;
        LightDescription expected = lamp;
        for (int i = 0; i < 3; i++) {
            expected.diffuseColor[i] = c.diffuse[i];
            expected.specularColor[i] = c.diffuse[i] * 0.5f;
        }
        expected.attenuationRadius = c.radius;
        EXPECT_EQ(fromFrameLight(frameLights[0]), expected) << c.name;
    }
    // The call's colours are read, not changed.
    EXPECT_TRUE(std::equal(prim, prim + 4, entry.drawCall.primColor));
    EXPECT_TRUE(std::equal(env, env + 4, entry.drawCall.envColor));
}

TEST(PresetApplication, FrameLightsOfEnabledPresets) {
    LightPresetLibrary lights;
    LightDescription a = LightDescription::readingDefaults();
    a.position[0] = 1.0f;
    LightDescription b = a;
    b.position[0] = 2.0f;
    LightDescription c = a;
    c.position[0] = 3.0f;
    lights["z"].lights["one"] = {c, true};
    lights["m"].lights["y"] = {b, true};
    lights["m"].lights["x"] = {a, true};
    lights["m"].lights["w"] = {a, false};
    lights["off"].enabled = false;
    lights["off"].lights["x"] = {a, true};
    std::vector<ProjectionPointLight> frameLights;
    appendEnabledPresetLights(lights, frameLights);
    ASSERT_EQ(frameLights.size(), 3u);
    EXPECT_EQ(fromFrameLight(frameLights[0]), a);
    EXPECT_EQ(fromFrameLight(frameLights[1]), b);
    EXPECT_EQ(fromFrameLight(frameLights[2]), c);
}

}  // namespace
}  // namespace Prism
