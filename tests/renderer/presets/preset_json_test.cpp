// Preset documents: the shared value conventions, each kind's reading defaults and older
// forms, the library's error texts, and written documents read back.
#include "prism/presets/preset_library.h"

#include "platform/input_file.h"
#include "testkit/byte_mutator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace Prism {
namespace {

// Runs `read` and answers the error text ("" when nothing was thrown).
std::string errorOf(const std::function<void()>& read) {
    // Only json::exception is caught here. Any other exception type leaves the helper and fails
    // the calling test, so an expected text can only have come from the JSON library. An empty
    // result means `read` returned normally; its return value is lost, so a read that merely
    // answers false also gives "".
    try {
        read();
    } catch (const json::exception& e) {
        return e.what();
    }
    return "";
}

// Lights is the fallback, not a checked name: a misspelt kind gives a PresetLights without
// complaint. A new kind therefore needs its own line above the last return before a test row may
// use it.
std::unique_ptr<PresetBase> makePreset(const std::string& kind) {
    if (kind == "drawCall") return std::make_unique<PresetDrawCall>();
    if (kind == "scene") return std::make_unique<PresetScene>();
    if (kind == "material") return std::make_unique<PresetMaterial>();
    return std::make_unique<PresetLights>();
}

// A read that answers false has still changed the preset. `enabled` starts true and a missing
// "enabled" key reads as false, and that holds for the two kinds that refuse the empty object as
// well as for the two that accept it.
TEST(PresetJson, EmptyObjectPerKind) {
    struct Row {
        const char* kind;
        bool result;
    };
    // Material presets need "description", light presets "lights".
    for (const Row& row : {Row{"drawCall", true}, Row{"scene", true}, Row{"material", false}, Row{"lights", false}}) {
        SCOPED_TRACE(row.kind);
        auto preset = makePreset(row.kind);
        // This precondition gives the later EXPECT_FALSE its meaning: without it, a preset that
        // was constructed disabled would pass even if readJson never touched the flag.
        ASSERT_TRUE(preset->enabled);
        EXPECT_EQ(preset->readJson(json::object()), row.result);
        EXPECT_FALSE(preset->enabled);
    }

    // The fields are made non-default first, so the comparisons show that an absent "key", "mask"
    // or name resets what the preset held instead of keeping it. Reading into a used preset is a
    // replacement, not a merge, for this kind.
    PresetDrawCall drawCall;
    drawCall.materialPresetName = "old";
    drawCall.key.combineL = 5;
    drawCall.mask.attribute = 0x80;
    ASSERT_TRUE(drawCall.readJson(json::object()));
    EXPECT_EQ(drawCall.key, DrawCallKey{});
    EXPECT_EQ(drawCall.mask, DrawCallMask{});
    EXPECT_EQ(drawCall.materialPresetName, "");
    // Empty key and mask objects: every field of them is 0.
    drawCall.key.geometryMode = 5;
    // The same preset is read again with "key" and "mask" present but empty, which is a different
    // case from their being absent. geometryMode was set to 5 just before, so this read has
    // something to clear.
    ASSERT_TRUE(drawCall.readJson(json::parse(R"({"key": {}, "mask": {}})")));
    EXPECT_EQ(drawCall.key, DrawCallKey{});
    EXPECT_EQ(drawCall.mask, DrawCallMask{});
}

// The texts are compared whole, including the library's exception number, so a library update that
// rewords a message fails here. Roughly, 306 is value() on something that is no object, 302 a
// value of the wrong type, 304 at() on something that is no array, and 401 an index past the end.
TEST(PresetJson, LibraryErrorTexts) {
    struct Row {
        const char* kind;
        const char* document;
        const char* error;
    };
    // The rows also fix how deep checking goes. A wrong root type, a wrong member type and a wrong
    // array element each throw, and null counts as a wrong type, not as a missing key. For a
    // three-element colour, [0.1, 0.2] fails at index 2; for the four-element diffuseColorMix, [1,
    // 2, 3] fails at index 3.
    const Row rows[] = {
        {"drawCall", "[]", "[json.exception.type_error.306] cannot use value() with array"},
        {"scene", "[1, 2]", "[json.exception.type_error.306] cannot use value() with array"},
        {"material", "null", "[json.exception.type_error.306] cannot use value() with null"},
        {"lights", "\"x\"", "[json.exception.type_error.306] cannot use value() with string"},
        {"scene", R"({"enabled": 1})", "[json.exception.type_error.302] type must be boolean, but is number"},
        {"scene", R"({"tonemapWhite": "1"})", "[json.exception.type_error.302] type must be number, but is string"},
        {"scene", R"({"tonemapWhite": null})", "[json.exception.type_error.302] type must be number, but is null"},
        {"scene", R"({"ambientBaseColor": [0.1, 0.2]})", "[json.exception.out_of_range.401] array index 2 is out of range"},
        {"scene", R"({"ambientBaseColor": {"r": 1}})", "[json.exception.type_error.304] cannot use at() with object"},
        {"scene", R"({"ambientBaseColor": 0.5})", "[json.exception.type_error.304] cannot use at() with number"},
        {"drawCall", R"({"materialPresetName": 3})", "[json.exception.type_error.302] type must be string, but is number"},
        {"drawCall", R"({"key": [1]})", "[json.exception.type_error.306] cannot use value() with array"},
        {"drawCall", R"({"key": {"tmemHashes": 7}})", "[json.exception.type_error.302] type must be array, but is number"},
        {"drawCall", R"({"key": {"tmemHashes": [1, "2"]}})", "[json.exception.type_error.302] type must be number, but is string"},
        {"drawCall", R"({"mask": {"attribute": {}}})", "[json.exception.type_error.302] type must be number, but is object"},
        {"material", R"({"description": [0]})", "[json.exception.type_error.306] cannot use value() with array"},
        {"material", R"({"description": {"diffuseColorMix": [1, 2, 3]}})", "[json.exception.out_of_range.401] array index 3 is out of range"},
        {"lights", R"({"lights": [{"name": "a", "description": {}, "enabled": 1}]})", "[json.exception.type_error.302] type must be boolean, but is number"},
        {"lights", R"({"lights": [{"name": 4, "description": {}, "enabled": true}]})", "[json.exception.type_error.302] type must be string, but is number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " " + row.document);
        auto preset = makePreset(row.kind);
        // Parsing stays outside errorOf, so a malformed row ends the test with an exception
        // instead of being compared as if readJson had raised it.
        const json document = json::parse(row.document);
        EXPECT_EQ(errorOf([&] { preset->readJson(document); }), row.error);
    }
}

TEST(PresetJson, NumbersFromBooleansAndFloats) {
    PresetDrawCall preset;
    // The document mixes the number forms a reader can meet. Fractions are cut toward zero (2.9
    // gives 2, 7.99 gives 7, 1.5 gives 1). Negative values keep their two's complement bits, so
    // -2.5 becomes -2 and then 0xFFFFFFFFFFFFFFFE. Floats that no 64-bit integer can hold become
    // 0, since a plain C++ cast of them would be undefined behaviour.
    ASSERT_TRUE(preset.readJson(json::parse(R"({
        "key": {"tmemHashes": [1, 2.9, 18446744073709551615, -1e300, -2.5], "combineL": false, "combineH": 7.99,
                "otherModeL": -1, "otherModeH": -1.5, "geometryMode": 1e300},
        "mask": {"attribute": 1.5}})")));
    EXPECT_EQ(preset.key.tmemHashes[1], 2u);
    // The largest unsigned 64-bit value is parsed as an integer, not a float. Going through a
    // double would round it up to 2^64, which the range rule turns into 0.
    EXPECT_EQ(preset.key.tmemHashes[2], 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(preset.key.tmemHashes[3], 0u);                     // below every 64-bit integer
    EXPECT_EQ(preset.key.tmemHashes[4], 0xFFFFFFFFFFFFFFFEull);  // -2 in two's complement
    EXPECT_EQ(preset.key.combineL, 0u);
    EXPECT_EQ(preset.key.combineH, 7u);
    EXPECT_EQ(preset.key.otherModeL, 0xFFFFFFFFu);  // a negative integer wraps
    EXPECT_EQ(preset.key.otherModeH, 0xFFFFFFFFu);  // truncated toward zero, then wrapped
    EXPECT_EQ(preset.key.geometryMode, 0u);         // beyond every 64-bit integer
    EXPECT_EQ(preset.mask.attribute, 1u);

    // The ends of the 64-bit range: the largest double below 2^64 and -2^63 are held, 2^64
    // and more are not.
    PresetDrawCall wide;
    // The ".0" makes the parser store floats, so these values take the float conversion and not
    // the integer one. Doubles between 2^63 and 2^64 lie 2048 apart, which makes 2^64 - 2048 =
    // 18446744073709549568 the last one that fits.
    ASSERT_TRUE(wide.readJson(json::parse(R"({"key": {"tmemHashes": [18446744073709549568.0, -9223372036854775808.0,
        18446744073709551616.0, 1e20]}, "mask": {"attribute": 1e19}})")));
    EXPECT_EQ(wide.key.tmemHashes[0], 18446744073709549568ull);
    EXPECT_EQ(wide.key.tmemHashes[1], 0x8000000000000000ull);
    EXPECT_EQ(wide.key.tmemHashes[2], 0u);
    EXPECT_EQ(wide.key.tmemHashes[3], 0u);
    // 1e19 is above the signed 64-bit maximum of about 9.22e18 but below 2^64, so it must be
    // converted as unsigned. It is also exact in a double, which lets the test compare for
    // equality.
    EXPECT_EQ(wide.mask.attribute, 10000000000000000000ull);

    // The library converts booleans into floats and 32-bit fields, but not into its own
    // 64-bit unsigned type: the 64-bit fields (hashes, "combine", "attribute") refuse them.
    PresetDrawCall u32Bool;
    ASSERT_TRUE(u32Bool.readJson(json::parse(R"({"key": {"combineH": true}, "mask": {"otherModeH": true}})")));
    EXPECT_EQ(u32Bool.key.combineH, 1u);
    EXPECT_EQ(u32Bool.mask.otherModeH, 1u);
    // Each document holds a single boolean and is read into a fresh preset, so every 64-bit field
    // has to raise the error by itself. The documents are valid JSON, so the expected type error
    // comes from readJson although the parse runs inside the lambda too.
    for (const char* document : {R"({"key": {"tmemHashes": [true]}})", R"({"key": {"combine": false}})",
                                 R"({"mask": {"attribute": true}})"}) {
        PresetDrawCall u64Bool;
        EXPECT_EQ(errorOf([&] { u64Bool.readJson(json::parse(document)); }),
                  "[json.exception.type_error.302] type must be number, but is boolean")
            << document;
    }

    PresetScene scene;
    // Floats accept booleans and integers: true gives 1.0 and -2 gives -2.0. The fourth colour
    // element is a string and still raises no error, because elements past the third are never
    // looked at, not even for their type.
    ASSERT_TRUE(scene.readJson(json::parse(R"({"tonemapWhite": true, "tonemapBlack": 3, "minLuminance": -2,
                                               "ambientBaseColor": [false, true, 0.25, "ignored"]})")));
    EXPECT_FLOAT_EQ(scene.tonemapWhite, 1.0f);
    EXPECT_FLOAT_EQ(scene.tonemapBlack, 3.0f);
    EXPECT_FLOAT_EQ(scene.minLuminance, -2.0f);
    EXPECT_FLOAT_EQ(scene.ambientBaseColor[0], 0.0f);
    EXPECT_FLOAT_EQ(scene.ambientBaseColor[1], 1.0f);
    EXPECT_FLOAT_EQ(scene.ambientBaseColor[2], 0.25f);
}

TEST(PresetJson, VectorsAndWrittenTypes) {
    float v[4] = {9, 9, 9, 9};
    readFloat3(json::parse("[1, 2, 3, 4]"), v);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_EQ(v[3], 9.0f);  // the fourth element is ignored
    // A short vector changes nothing.
    EXPECT_NE(errorOf([&] { readFloat4(json::parse("[5, 6, 7]"), v); }), "");
    // Index 3 is missing from [5, 6, 7], and v[0] is still the 1 from the earlier read and not 5.
    // The reader must therefore fetch all elements before it stores the first one.
    EXPECT_EQ(v[0], 1.0f);

    // Exactly the vector's own elements are written, from longer input too.
    const std::vector<float> kSentinels = {-1, -2, -3, -4, -5, -6, -7, -8};
    const json six = json::parse("[1.5, 2.5, 3.5, 4.5, 5.5, 6.5]");
    std::vector<float> wide = kSentinels;
    // Reading at offset 1 leaves a sentinel in front of the vector and three behind it. An overrun
    // in either direction changes a negative number, even though six input elements are on offer.
    readFloat4(six, wide.data() + 1);
    EXPECT_EQ(wide, (std::vector<float>{-1, 1.5f, 2.5f, 3.5f, 4.5f, -6, -7, -8}));
    wide = kSentinels;
    readFloat3(six, wide.data() + 1);
    EXPECT_EQ(wide, (std::vector<float>{-1, 1.5f, 2.5f, 3.5f, -5, -6, -7, -8}));
    wide = kSentinels;
    // Both failing reads share one buffer and it is compared only once afterwards, so neither of
    // them may have stored a single element.
    EXPECT_NE(errorOf([&] { readFloat4(json::parse("[5, 6, 7]"), wide.data() + 1); }), "");
    EXPECT_NE(errorOf([&] { readFloat3(json::parse("[5, 6]"), wide.data() + 1); }), "");
    EXPECT_EQ(wide, kSentinels);

    const float in[4] = {0.1f, 2.0f, -3.5f, 4.0f};
    // The target starts as a string to show that writeFloat4 replaces whatever was there. An
    // append would fail on a string, and on an array that was already filled it would give too
    // many elements.
    json target = "replaced";
    writeFloat4(in, target);
    ASSERT_TRUE(target.is_array());
    ASSERT_EQ(target.size(), 4u);
    EXPECT_TRUE(target[0].is_number_float());
    EXPECT_EQ(target[0].get<double>(), double(0.1f));  // the float widened, not 0.1

    PresetDrawCall drawCall;
    drawCall.key.combineL = 3;
    // The document already holds an "enabled" of the wrong type and a foreign key. Writing has to
    // overwrite the first with a boolean and leave the second alone, so a preset can be written
    // into an object shared with other data.
    json document = {{"enabled", "old"}, {"other", 1}};
    ASSERT_TRUE(drawCall.writeJson(document));
    EXPECT_TRUE(document["enabled"].is_boolean());
    EXPECT_EQ(document["other"], 1);  // keys the preset does not own stay
    // The stored JSON type matters as well as the value: key and mask words must be unsigned
    // integers, because a float or a signed number could not carry every 64-bit pattern.
    EXPECT_TRUE(document["key"]["combineL"].is_number_unsigned());
    EXPECT_TRUE(document["mask"]["attribute"].is_number_unsigned());
    EXPECT_EQ(document["key"]["tmemHashes"].size(), 8u);
    // Written objects list their keys alphabetically.
    EXPECT_EQ(document.dump().substr(0, 12), R"({"enabled":t)");
}

TEST(PresetJson, DrawCallHashCounts) {
    struct Row {
        const char* hashes;
        uint64_t expected[8];
    };
    // The number of hashes in the document need not be eight: longer lists are cut and shorter
    // ones filled with zeros, without an error in either case. The value 12884901892 is
    // 0x300000004, which has both 32-bit halves non-zero, so storing it past the array would leave
    // a trace in whichever word it hit.
    const Row rows[] = {
        {"[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", {1, 2, 3, 4, 5, 6, 7, 8}},
        // Hashes past the eighth are dropped, whatever the bytes after the hashes would be.
        {"[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12884901892]", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"[11, 12, 13]", {11, 12, 13, 0, 0, 0, 0, 0}},
        {"[]", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hashes);
        PresetDrawCall preset;
        // With 99 in every slot beforehand, the zeros expected for [11, 12, 13] and [] can only
        // have been written by the read.
        std::fill(std::begin(preset.key.tmemHashes), std::end(preset.key.tmemHashes), 99);
        ASSERT_TRUE(preset.readJson(json::parse(std::string(R"({"key": {"tmemHashes": )") + row.hashes + "}}")));
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(preset.key.tmemHashes[i], row.expected[i]) << i;
        }
        // Nothing else of the key is set: every word after the hashes is zero.
        EXPECT_EQ(preset.key.combineL, 0u);
        EXPECT_EQ(preset.key.combineH, 0u);
        EXPECT_EQ(preset.key.otherModeL, 0u);
        EXPECT_EQ(preset.key.otherModeH, 0u);
        EXPECT_EQ(preset.key.geometryMode, 0u);
        EXPECT_EQ(preset.key.zeroFill, 0u);
        EXPECT_EQ(preset.mask, Prism::DrawCallMask{});
    }
}

TEST(PresetJson, DrawCallOlderForms) {
    // "filter" with "textureHashes" and "combine": every hash set, combine split in two, full
    // masks and the attribute widened with its sign bit.
    PresetDrawCall filter;
    // The document carries competing values on purpose. "textureHashes" wins over "tmemHashes",
    // "combine" wins over "combineL", and the masks derived from "filter" replace the "mask"
    // object. 8589934593 is 2 * 2^32 + 1, so the low word is 1 and the high word 2, and the 77 is
    // ignored.
    ASSERT_TRUE(filter.readJson(json::parse(R"({"enabled": true, "materialPresetName": "m",
        "mask": {"attribute": 1},
        "filter": {"textureHashes": [5], "tmemHashes": [6], "combine": 8589934593, "combineL": 77,
                   "otherModeL": 3, "geometryMode": 4, "enabledAttributes": 2147483904}})")));
    for (uint64_t h : filter.key.tmemHashes) {
        EXPECT_EQ(h, ~0ull);
    }
    EXPECT_EQ(filter.key.combineL, 1u);
    EXPECT_EQ(filter.key.combineH, 2u);
    EXPECT_EQ(filter.key.otherModeL, 3u);
    EXPECT_EQ(filter.key.geometryMode, 4u);
    EXPECT_EQ(filter.mask.otherModeL, 0xFFFFFFFFu);
    EXPECT_EQ(filter.mask.otherModeH, 0xFFFFFFFFu);
    EXPECT_EQ(filter.mask.geometryMode, 0xFFFFFFFFu);
    // 2147483904 is 0x80000100. Bit 31 is set, so widening it as a signed 32-bit number fills the
    // upper half with ones. An unsigned widening would give 0x0000000080000100 instead.
    EXPECT_EQ(filter.mask.attribute, 0xFFFFFFFF80000100ull);
    EXPECT_EQ(filter.materialPresetName, "m");

    PresetDrawCall noAttributes;
    // An empty "filter" is enough to select the older form: the other-mode mask is full although
    // no field was named. The attribute mask has no such default and stays 0.
    ASSERT_TRUE(noAttributes.readJson(json::parse(R"({"filter": {}})")));
    EXPECT_EQ(noAttributes.mask.attribute, 0u);
    EXPECT_EQ(noAttributes.mask.otherModeH, 0xFFFFFFFFu);

    // An old preset testing textures never matches a real call: no call has every hash set.
    PresetDrawCall old;
    // The "textureHashes" key counts by its presence, since even an empty array has this effect,
    // and it is recognised under "key" as well as under "filter". The second call, with its hashes
    // left at their defaults, shows that unset hashes do not act as a wildcard.
    ASSERT_TRUE(old.readJson(json::parse(R"({"key": {"textureHashes": []}, "mask": {"attribute": 256}})")));
    DrawCallKey call;
    call.tmemHashes[0] = 0x1234;
    EXPECT_FALSE(old.matches(call));
    EXPECT_FALSE(old.matches(DrawCallKey{}));
}

TEST(PresetJson, SceneDefaultsAndPartialRead) {
    // Two sets of defaults exist and must not be confused: those of a constructed preset and those
    // used for keys missing from a document. tonemapWhite is 1.05 when constructed but 0 after
    // reading an empty object, so a partial document does not inherit the constructed values.
    const PresetScene constructed;
    PresetScene read;
    ASSERT_TRUE(read.readJson(json::object()));
    EXPECT_FALSE(read.enabled);
    EXPECT_TRUE(read.estimateAmbientLight);
    EXPECT_FLOAT_EQ(read.ambientLightIntensity, 0.03f);
    for (const float* c : {read.ambientBaseColor, read.ambientNoGIColor, read.eyeLightDiffuseColor,
                           read.eyeLightSpecularColor}) {
        EXPECT_EQ(c[0], 0.0f);
        EXPECT_EQ(c[1], 0.0f);
        EXPECT_EQ(c[2], 0.0f);
    }
    for (float f : {read.giDiffuseStrength, read.giBackgroundStrength, read.tonemapExposure, read.tonemapWhite,
                    read.tonemapBlack, read.minLuminance, read.luminanceRange, read.lumaUpdateTime}) {
        EXPECT_EQ(f, 0.0f);
    }
    EXPECT_NE(read.tonemapWhite, constructed.tonemapWhite);
    EXPECT_FLOAT_EQ(constructed.tonemapWhite, 1.05f);
    EXPECT_FLOAT_EQ(constructed.eyeLightDiffuseColor[0], 0.008f);

    // The fields before the short vector keep their new values; the rest are untouched.
    PresetScene partial;
    // The fields are read in a fixed order and a throw stops the read midway, with no rollback.
    // Moving a field before or after "ambientBaseColor" in the reader changes which values survive
    // the error.
    const json document = json::parse(R"({"enabled": false, "estimateAmbientLight": false,
        "ambientLightIntensity": 0.5, "ambientBaseColor": [0.1, 0.2], "tonemapWhite": 9})");
    EXPECT_EQ(errorOf([&] { partial.readJson(document); }),
              "[json.exception.out_of_range.401] array index 2 is out of range");
    EXPECT_FALSE(partial.enabled);
    EXPECT_FALSE(partial.estimateAmbientLight);
    EXPECT_FLOAT_EQ(partial.ambientLightIntensity, 0.5f);
    // 0.03 is the constructed value. The 0.1 was valid and present in the document, but it is not
    // stored because the vector as a whole failed.
    EXPECT_FLOAT_EQ(partial.ambientBaseColor[0], 0.03f);
    EXPECT_FLOAT_EQ(partial.tonemapWhite, 1.05f);
}

TEST(PresetJson, MaterialDefaults) {
    // "enabled" is read before the missing "description" makes the read answer false; everything
    // after that is skipped, so lightScale keeps 7 and takes neither the document's 2 nor the
    // default 1.
    PresetMaterial missing;
    missing.lightScale = 7.0f;
    EXPECT_FALSE(missing.readJson(json::parse(R"({"enabled": true, "lightScale": 2})")));
    EXPECT_TRUE(missing.enabled);
    EXPECT_EQ(missing.lightScale, 7.0f);

    PresetMaterial empty;
    // These fields are moved off their reading defaults first. A reader that left absent keys
    // alone would then fail the checks below.
    empty.attributes.reflectionFactor = 0.7f;
    empty.interpolationEnabled = false;
    empty.lightPrimColorTint = empty.lightPrimAlphaAttenuation = 0.5f;
    empty.lightEnvColorTint = empty.lightEnvAlphaAttenuation = 0.5f;
    ASSERT_TRUE(empty.readJson(json::parse(R"({"description": {}})")));
    const MaterialAttributes& a = empty.attributes;
    EXPECT_EQ(a.specularColor[0], 1.0f);
    EXPECT_EQ(a.specularColor[2], 1.0f);
    EXPECT_EQ(a.specularExponent, 1.0f);
    EXPECT_EQ(a.solidAlphaMultiplier, 1.0f);
    EXPECT_EQ(a.shadowAlphaMultiplier, 1.0f);
    EXPECT_EQ(a.reflectionFactor, 0.0f);
    EXPECT_EQ(a.selfLight[1], 0.0f);
    EXPECT_EQ(a.diffuseColorMix[3], 0.0f);
    EXPECT_EQ(a.lightGroupMaskBits, 0u);
    EXPECT_EQ(a.enabledAttributes, 0u);
    EXPECT_EQ(empty.lightScale, 1.0f);
    EXPECT_TRUE(empty.interpolationEnabled);
    EXPECT_EQ(empty.lightPresetName, "");
    EXPECT_EQ(empty.lightPrimColorTint, 0.0f);
    EXPECT_EQ(empty.lightPrimAlphaAttenuation, 0.0f);
    EXPECT_EQ(empty.lightEnvColorTint, 0.0f);
    EXPECT_EQ(empty.lightEnvAlphaAttenuation, 0.0f);
}

TEST(PresetJson, LightElements) {
    PresetLights lights;
    // Five of the eight elements are skipped without an error: an empty name, a missing
    // description, a missing "enabled", a missing name, and a 5 that is no object. This differs
    // from a member that is present with the wrong type, which throws as the rows in
    // LibraryErrorTexts show.
    ASSERT_TRUE(lights.readJson(json::parse(R"({"lights": [
        {"name": "", "description": {}, "enabled": true},
        {"name": "no description", "enabled": true},
        {"name": "no enabled", "description": {}},
        {"description": {}, "enabled": true},
        5,
        {"name": "lamp", "description": {"attenuationRadius": 1}, "enabled": true},
        {"name": "defaults", "description": {}, "enabled": false},
        {"name": "lamp", "description": {"attenuationRadius": 2, "groupBits": 6}, "enabled": false}]})")));
    // Two lights remain from the three usable elements, because "lamp" occurs twice and the map
    // holds one entry for each name. The later element replaces the whole entry, its enabled flag
    // included.
    ASSERT_EQ(lights.lights.size(), 2u);
    const LightPresetEntry& lamp = lights.lights.at("lamp");
    EXPECT_EQ(lamp.description.attenuationRadius, 2.0f);  // the second element of the name
    EXPECT_EQ(lamp.description.groupBits, 6u);
    EXPECT_FALSE(lamp.enabled);

    const LightDescription& d = lights.lights.at("defaults").description;
    // The rows follow the order of the pointers in got3, so the two arrays have to be changed
    // together. The default direction is (0, -10, 0), which is not of unit length.
    const float expected3[4][3] = {{0, 0, 0}, {0, -10, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}};
    const float* got3[4] = {d.position, d.direction, d.diffuseColor, d.specularColor};
    for (int v = 0; v < 4; v++) {
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(got3[v][i], expected3[v][i]) << v << " " << i;
        }
    }
    EXPECT_EQ(d.attenuationRadius, 500.0f);
    EXPECT_EQ(d.pointRadius, 5.0f);
    EXPECT_EQ(d.spotFalloffCosine, 1.0f);
    EXPECT_EQ(d.spotMaxCosine, 1.0f);
    EXPECT_EQ(d.shadowOffset, 5.0f);
    EXPECT_EQ(d.attenuationExponent, 1.0f);
    EXPECT_EQ(d.flickerIntensity, 0.0f);
    EXPECT_EQ(d.groupBits, 1u);

    // Lights the document does not name stay; an object's member values are elements too.
    ASSERT_TRUE(lights.readJson(json::parse(R"({"lights": {"x": {"name": "new", "description": {}, "enabled": true}}})")));
    // Unlike a draw call's key and mask, the lights are merged: "lamp" and "defaults" are still
    // there and "new" makes three. A caller who wants only the document's lights has to start from
    // an empty preset.
    EXPECT_EQ(lights.lights.size(), 3u);

    PresetLights onlyEmpty;
    // The result tells whether "lights" was present, not whether a light was loaded: the only
    // element is skipped for its empty name, and the read still answers true with an empty map.
    EXPECT_TRUE(onlyEmpty.readJson(json::parse(R"({"lights": [{"name": "", "description": {}, "enabled": true}]})")));
    EXPECT_TRUE(onlyEmpty.lights.empty());

    // No lights: no "lights" key, and the document read back gives false.
    PresetLights none;
    json written;
    ASSERT_TRUE(none.writeJson(written));
    EXPECT_FALSE(written.contains("lights"));
    PresetLights back;
    // An empty light preset therefore does not survive a write and a read as a success. `enabled`
    // is nevertheless taken from the document: a missing key would have given false.
    EXPECT_FALSE(back.readJson(written));
    EXPECT_TRUE(back.enabled);

    // Appending to an existing array; refusing a "lights" that is not one.
    json appended = {{"lights", json::array({1})}};
    ASSERT_TRUE(lights.writeJson(appended));
    EXPECT_EQ(appended["lights"].size(), 4u);
    json wrong = {{"lights", json::object()}};
    EXPECT_EQ(errorOf([&] { lights.writeJson(wrong); }),
              "[json.exception.type_error.308] cannot use push_back() with object");
}

TEST(PresetJson, WrittenDocumentsReadBack) {
    // The values are picked to break on a lossy step: words with their top bit set, hashes that
    // differ only in the lowest bits, and a name with a non-ASCII character.
    PresetDrawCall drawCall;
    drawCall.enabled = false;
    for (int i = 0; i < 8; i++) {
        // Doubles of this size lie 2048 apart, so all eight hashes would collapse into one value
        // if any step of the way went through floating point.
        drawCall.key.tmemHashes[i] = 0xF000000000000000ull + uint64_t(i);
    }
    drawCall.key.combineL = 0xFFFFFFFFu;
    drawCall.key.combineH = 2;
    drawCall.key.otherModeL = 3;
    drawCall.key.otherModeH = 4;
    drawCall.key.geometryMode = 5;
    drawCall.mask = {6, 7, 8, 0x8000000000000A80ull};
    // The two bytes are one valid UTF-8 character. That matters because the library's dump()
    // throws on invalid UTF-8 by default.
    drawCall.materialPresetName = "chrome \xC3\xA9";

    PresetScene scene;
    scene.enabled = false;
    scene.estimateAmbientLight = false;
    scene.ambientNoGIColor[1] = 0.3f;
    scene.lumaUpdateTime = 2.5f;

    PresetMaterial material;
    material.attributes.rspLightDiffuseMix = 0.1f;
    material.attributes.ignoreNormalFactor = 0.2f;
    material.attributes.specularColor[1] = 0.4f;
    material.attributes.diffuseColorMix[3] = 0.6f;
    material.attributes.lightGroupMaskBits = 0xFFFFFFFFu;
    material.attributes.enabledAttributes = 0x7FFFF;
    material.lightPresetName = "lamps";
    material.lightEnvAlphaAttenuation = 0.75f;
    material.interpolationEnabled = false;

    PresetLights lights;
    LightDescription d = LightDescription::readingDefaults();
    d.position[0] = 1.5f;
    d.groupBits = 0x80000000u;
    // "b" is inserted before "a" so that the check of the written order at the end of the test
    // cannot pass by insertion order.
    lights.lights["b"] = {d, true};
    lights.lights["a"] = {LightDescription::readingDefaults(), false};

    // The document goes through text and a second parse, so number formatting and string escaping
    // are covered too, not just the in-memory object. The checks are EXPECT and not ASSERT because
    // the lambda returns a value, and ASSERT only works in functions returning void.
    auto roundTrip = [](const auto& preset) {
        json document;
        EXPECT_TRUE(preset.writeJson(document));
        std::decay_t<decltype(preset)> back;
        EXPECT_TRUE(back.readJson(json::parse(document.dump())));
        return back;
    };
    const PresetDrawCall drawCallBack = roundTrip(drawCall);
    EXPECT_EQ(drawCallBack.enabled, drawCall.enabled);
    EXPECT_EQ(drawCallBack.key, drawCall.key);
    EXPECT_EQ(drawCallBack.mask, drawCall.mask);
    EXPECT_EQ(drawCallBack.materialPresetName, drawCall.materialPresetName);

    const PresetScene sceneBack = roundTrip(scene);
    // Scenes are compared through the documents they write, which covers every written field at
    // once. A field that is neither written nor read would go unnoticed that way, so two changed
    // fields are also checked directly.
    json a, b;
    scene.writeJson(a);
    sceneBack.writeJson(b);
    EXPECT_EQ(a, b);
    EXPECT_FALSE(sceneBack.estimateAmbientLight);
    EXPECT_EQ(sceneBack.ambientNoGIColor[1], 0.3f);
    // Constructed defaults have to be written out in full. If the writer left them out as
    // unchanged, reading would put its own 0 in place of 0.35 and 0.03.
    const PresetScene defaultBack = roundTrip(PresetScene());
    EXPECT_FLOAT_EQ(defaultBack.tonemapExposure, 0.35f);
    EXPECT_FLOAT_EQ(defaultBack.ambientBaseColor[2], 0.03f);
    EXPECT_TRUE(defaultBack.enabled);

    const PresetMaterial materialBack = roundTrip(material);
    // The comparison is byte by byte, so a float such as 0.1f must come back with exactly the same
    // bits after its trip through decimal text. Any padding in the struct would be compared as
    // well.
    EXPECT_EQ(std::memcmp(&materialBack.attributes, &material.attributes, sizeof(MaterialAttributes)), 0);
    EXPECT_EQ(materialBack.lightPresetName, "lamps");
    EXPECT_EQ(materialBack.lightEnvAlphaAttenuation, 0.75f);
    EXPECT_EQ(materialBack.lightScale, 1.0f);
    EXPECT_FALSE(materialBack.interpolationEnabled);

    const PresetLights lightsBack = roundTrip(lights);
    EXPECT_EQ(lightsBack.lights, lights.lights);
    json lightDocument;
    lights.writeJson(lightDocument);
    EXPECT_EQ(lightDocument["lights"][0]["name"], "a");  // written in name order
}

// Every key of a document goes into its own field and every field is written under its own
// key: the values are all different from each other and from the reading defaults, and
// exact in both float and double.
TEST(PresetJson, EachFieldHasItsOwnKey) {
    // The colour components run from 1.5 to 12.5 in steps of 1 and the scalars from 13.25 to
    // 20.25, in the same order as the arrays below. Two swapped keys therefore show up as a wrong
    // number at a known index.
    const json sceneDocument = json::parse(R"({"enabled": true, "estimateAmbientLight": false,
        "ambientLightIntensity": 0.25, "ambientBaseColor": [1.5, 2.5, 3.5], "ambientNoGIColor": [4.5, 5.5, 6.5],
        "eyeLightDiffuseColor": [7.5, 8.5, 9.5], "eyeLightSpecularColor": [10.5, 11.5, 12.5],
        "giDiffuseStrength": 13.25, "giBackgroundStrength": 14.25, "tonemapExposure": 15.25, "tonemapWhite": 16.25,
        "tonemapBlack": 17.25, "minLuminance": 18.25, "luminanceRange": 19.25, "lumaUpdateTime": 20.25})");
    PresetScene scene;
    ASSERT_TRUE(scene.readJson(sceneDocument));
    EXPECT_TRUE(scene.enabled);
    EXPECT_FALSE(scene.estimateAmbientLight);
    EXPECT_EQ(scene.ambientLightIntensity, 0.25f);
    const float* colors[4] = {scene.ambientBaseColor, scene.ambientNoGIColor, scene.eyeLightDiffuseColor,
                              scene.eyeLightSpecularColor};
    for (int v = 0; v < 4; v++) {
        for (int i = 0; i < 3; i++) {
            // The expected value follows from the position: for v = 2 and i = 1, the second
            // component of eyeLightDiffuseColor, it is 1.5 + 7 = 8.5.
            EXPECT_EQ(colors[v][i], 1.5f + float(3 * v + i)) << v << " " << i;
        }
    }
    const float sceneScalars[8] = {scene.giDiffuseStrength, scene.giBackgroundStrength, scene.tonemapExposure,
                                   scene.tonemapWhite,      scene.tonemapBlack,         scene.minLuminance,
                                   scene.luminanceRange,    scene.lumaUpdateTime};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(sceneScalars[i], 13.25f + float(i)) << i;
    }
    json sceneWritten;
    ASSERT_TRUE(scene.writeJson(sceneWritten));
    // Comparing whole documents catches missing and surplus keys as well as wrong values. A new
    // scene field that is written must therefore be added to the document above.
    EXPECT_EQ(sceneWritten, sceneDocument);

    const json materialDocument = json::parse(R"({"enabled": true, "description": {
        "ignoreNormalFactor": 1.5, "uvDetailScale": 2.5, "reflectionFactor": 3.5, "reflectionFresnelFactor": 4.5,
        "roughnessFactor": 5.5, "refractionFactor": 6.5, "shadowCatcherFactor": 7.5, "specularColor": [8.5, 9.5, 10.5],
        "specularExponent": 11.5, "solidAlphaMultiplier": 12.5, "shadowAlphaMultiplier": 13.5, "depthOrderBias": 14.5,
        "depthDecalBias": 15.5, "shadowRayBias": 16.5, "selfLight": [17.5, 18.5, 19.5], "lightGroupMaskBits": 2882400001,
        "diffuseColorMix": [20.5, 21.5, 22.5, 23.5], "rspLightDiffuseMix": 24.5, "enabledAttributes": 305419896},
        "lightPresetName": "lamps", "lightPrimColorTint": 0.125, "lightPrimAlphaAttenuation": 0.25,
        "lightEnvColorTint": 0.375, "lightEnvAlphaAttenuation": 0.625, "lightScale": 0.75,
        "interpolationEnabled": false})");
    PresetMaterial material;
    ASSERT_TRUE(material.readJson(materialDocument));
    // The struct is compared with memcmp, so each of its fields needs a value here that matches
    // the document. A field added to MaterialAttributes has to be added in both places. The two
    // integers appear in decimal above and in hex here: 2882400001 is 0xABCDEF01 and 305419896 is
    // 0x12345678.
    MaterialAttributes expected;
    expected.ignoreNormalFactor = 1.5f;
    expected.uvDetailScale = 2.5f;
    expected.reflectionFactor = 3.5f;
    expected.reflectionFresnelFactor = 4.5f;
    expected.roughnessFactor = 5.5f;
    expected.refractionFactor = 6.5f;
    expected.shadowCatcherFactor = 7.5f;
    expected.specularColor[0] = 8.5f;
    expected.specularColor[1] = 9.5f;
    expected.specularColor[2] = 10.5f;
    expected.specularExponent = 11.5f;
    expected.solidAlphaMultiplier = 12.5f;
    expected.shadowAlphaMultiplier = 13.5f;
    expected.depthOrderBias = 14.5f;
    expected.depthDecalBias = 15.5f;
    expected.shadowRayBias = 16.5f;
    expected.selfLight[0] = 17.5f;
    expected.selfLight[1] = 18.5f;
    expected.selfLight[2] = 19.5f;
    expected.lightGroupMaskBits = 0xABCDEF01u;
    expected.diffuseColorMix[0] = 20.5f;
    expected.diffuseColorMix[1] = 21.5f;
    expected.diffuseColorMix[2] = 22.5f;
    expected.diffuseColorMix[3] = 23.5f;
    expected.rspLightDiffuseMix = 24.5f;
    expected.enabledAttributes = 0x12345678u;
    EXPECT_EQ(std::memcmp(&material.attributes, &expected, sizeof(MaterialAttributes)), 0);
    EXPECT_EQ(material.lightPresetName, "lamps");
    EXPECT_EQ(material.lightPrimColorTint, 0.125f);
    EXPECT_EQ(material.lightPrimAlphaAttenuation, 0.25f);
    EXPECT_EQ(material.lightEnvColorTint, 0.375f);
    EXPECT_EQ(material.lightEnvAlphaAttenuation, 0.625f);
    EXPECT_EQ(material.lightScale, 0.75f);
    EXPECT_FALSE(material.interpolationEnabled);
    json materialWritten;
    ASSERT_TRUE(material.writeJson(materialWritten));
    EXPECT_EQ(materialWritten, materialDocument);

    // An empty description: 1 for the specular colour, exponent and alpha multipliers, 0 for
    // every other word.
    PresetMaterial empty;
    // Starting from the filled struct leaves no field at its default, so each word has to be
    // overwritten by the read to match.
    empty.attributes = expected;
    ASSERT_TRUE(empty.readJson(json::parse(R"({"description": {}})")));
    MaterialAttributes defaults{};
    defaults.specularColor[0] = defaults.specularColor[1] = defaults.specularColor[2] = 1.0f;
    defaults.specularExponent = defaults.solidAlphaMultiplier = defaults.shadowAlphaMultiplier = 1.0f;
    EXPECT_EQ(std::memcmp(&empty.attributes, &defaults, sizeof(MaterialAttributes)), 0);

    const json lightDescription = json::parse(R"({"position": [1.5, 2.5, 3.5], "direction": [4.5, 5.5, 6.5],
        "attenuationRadius": 7.5, "pointRadius": 8.5, "spotFalloffCosine": 0.25, "spotMaxCosine": 0.75,
        "diffuseColor": [9.5, 10.5, 11.5], "specularColor": [12.5, 13.5, 14.5], "shadowOffset": 15.5,
        "attenuationExponent": 16.5, "flickerIntensity": 17.5, "groupBits": 2882400001})");
    // json::array keeps the outer list an array of one light. The list inside it consists only of
    // pairs that start with a string, which the library turns into an object.
    const json lightsDocument = {{"enabled", true},
                                 {"lights", json::array({{{"name", "lamp"}, {"description", lightDescription},
                                                          {"enabled", true}}})}};
    PresetLights lights;
    ASSERT_TRUE(lights.readJson(lightsDocument));
    ASSERT_EQ(lights.lights.size(), 1u);
    const LightDescription& d = lights.lights.at("lamp").description;
    const float expected3[4][3] = {{1.5f, 2.5f, 3.5f}, {4.5f, 5.5f, 6.5f}, {9.5f, 10.5f, 11.5f}, {12.5f, 13.5f, 14.5f}};
    const float* got3[4] = {d.position, d.direction, d.diffuseColor, d.specularColor};
    for (int v = 0; v < 4; v++) {
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(got3[v][i], expected3[v][i]) << v << " " << i;
        }
    }
    EXPECT_EQ(d.attenuationRadius, 7.5f);
    EXPECT_EQ(d.pointRadius, 8.5f);
    EXPECT_EQ(d.spotFalloffCosine, 0.25f);
    EXPECT_EQ(d.spotMaxCosine, 0.75f);
    EXPECT_EQ(d.shadowOffset, 15.5f);
    EXPECT_EQ(d.attenuationExponent, 16.5f);
    EXPECT_EQ(d.flickerIntensity, 17.5f);
    EXPECT_EQ(d.groupBits, 0xABCDEF01u);
    json lightsWritten;
    ASSERT_TRUE(lights.writeJson(lightsWritten));
    // The light document also has to come back unchanged, with a single entry in the array. That
    // needs lightsWritten to start empty, since writing appends to an existing "lights".
    EXPECT_EQ(lightsWritten, lightsDocument);
}

TEST(PresetJson, NamesInByteOrder) {
    DrawCallPresetLibrary library;
    for (const char* name : {"a", "B", "ab", "\xC3\xA9", "A", ""}) {
        // operator[] inserts a default preset for a name that is not there yet, so mentioning the
        // name is enough. The empty string is accepted as a name here, whereas the light reader
        // skips it.
        library.presets[name];
    }
    std::vector<std::string> order;
    for (const auto& [name, preset] : library.presets) {
        order.push_back(name);
    }
    // std::string compares its characters as unsigned bytes, independent of locale: capitals
    // (0x41) come before small letters (0x61), "a" before the longer "ab", and the byte 0xC3 after
    // all ASCII. A case-insensitive or signed comparison would give a different order.
    EXPECT_EQ(order, (std::vector<std::string>{"", "A", "B", "a", "ab", "\xC3\xA9"}));
}

// Damaged documents of every kind raise the library's errors or read; nothing else escapes.
TEST(PresetJson, MutatedDocuments) {
    PresetDrawCall drawCall;
    drawCall.key.tmemHashes[0] = 12345;
    drawCall.mask.attribute = 0x980;
    PresetMaterial material;
    material.lightPresetName = "x";
    PresetLights lights;
    lights.lights["l"] = {LightDescription::readingDefaults(), true};
    std::vector<std::pair<std::string, std::string>> seeds;
    // The seeds are documents the presets write themselves, so mutations start from valid input
    // and reach deep into the readers. The null pointer stands for a default scene, written from a
    // temporary in the loop.
    for (auto [kind, preset] : std::initializer_list<std::pair<const char*, const PresetBase*>>{
             {"drawCall", &drawCall}, {"scene", nullptr}, {"material", &material}, {"lights", &lights}}) {
        json document;
        if (preset != nullptr) {
            preset->writeJson(document);
        } else {
            PresetScene().writeJson(document);
        }
        seeds.emplace_back(kind, document.dump());
    }
    // No writer call above produces the older form, so it is added by hand to have its conversion
    // exercised too.
    seeds.emplace_back("drawCall", R"({"filter": {"textureHashes": [], "combine": 5, "enabledAttributes": 256}})");

    testkit::ByteMutator mutator(0x5EED);
    int parsed = 0;
    for (int round = 0; round < 3000; round++) {
        // The five seeds take turns, so each gets 600 of the 3000 rounds; round 7, for example,
        // uses index 2, the material document.
        const auto& [kind, text] = seeds[size_t(round) % seeds.size()];
        const std::vector<uint8_t> bytes = mutator.mutate(std::vector<uint8_t>(text.begin(), text.end()));
        json document;
        // Bytes that no longer parse are skipped and not counted, because the readers take a
        // parsed document and have nothing to do with them.
        if (!platform::parse_bounded_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                          document)) {
            continue;
        }
        parsed++;
        auto preset = makePreset(kind);
        try {
            // The result is ignored on purpose of coverage: a preset must be writable after a
            // refused read as well. When the read throws, the write is skipped. An exception of
            // another type is not caught and fails the test.
            preset->readJson(document);
            json out;
            preset->writeJson(out);
        } catch (const json::exception&) {
        }
    }
    // Without a lower bound the test could pass while nearly every mutation was rejected by the
    // parser and the readers hardly ran.
    EXPECT_GT(parsed, 200);
}

}  // namespace
}  // namespace Prism
