// The pack database: reading with its defaults and fallbacks, writing byte for byte, reads
// that fail as a whole, the hash index, hash texts, wildcards and filter resolution.
#include "prism/replacements/replacement_database.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using nlohmann::json;
using Prism::ReplacementAutoPath;
using Prism::ReplacementDatabase;
using Prism::ReplacementOperation;
using Prism::ReplacementShift;
using Prism::ReplacementTexture;

// The arguments after the text are no callback, exceptions on and comments not allowed. Syntax
// errors therefore throw in parse and wrong types in get, and the caller never sees a half-read
// database.
ReplacementDatabase read(const std::string& text) {
    return json::parse(text, nullptr, true, false).get<ReplacementDatabase>();
}

// The json type keeps the keys of an object sorted, so the written order is alphabetical whatever
// order they were read or set in. The final newline is added here and is not part of dump.
std::string write(const ReplacementDatabase& database) {
    return json(database).dump(4) + "\n";
}

// A missing configuration and an empty one are different. "{}" keeps the current defaults, shift
// half and hash version 5, while an empty configuration object counts as an old one and gets shift
// none and hash version 1.
TEST(ReplacementDatabaseTest, ReadsConfigurationsWithTheirDefaults) {
    struct Case {
        const char* text;
        ReplacementAutoPath autoPath;
        ReplacementOperation operation;
        ReplacementShift shift;
        uint32_t hashVersion;
    };
    // The default shift depends on the version the file states: 3 gives half, while 2 or no
    // version gives none. The hash version falls back to 1 in any configuration that does not
    // state it, even one of version 3.
    const Case cases[] = {
        {"{}", ReplacementAutoPath::Prism, ReplacementOperation::Stream, ReplacementShift::Half, 5},
        {R"({"configuration": {}})", ReplacementAutoPath::Prism, ReplacementOperation::Stream, ReplacementShift::None,
         1},
        {R"({"configuration": {"configurationVersion": 3}})", ReplacementAutoPath::Prism, ReplacementOperation::Stream,
         ReplacementShift::Half, 1},
        {R"({"configuration": {"configurationVersion": 2, "hashVersion": 4}})", ReplacementAutoPath::Prism,
         ReplacementOperation::Stream, ReplacementShift::None, 4},
        {R"({"configuration": {"autoPath": "rice", "defaultOperation": "stall", "defaultShift": "auto"}})",
         ReplacementAutoPath::Rice, ReplacementOperation::Stall, ReplacementShift::Auto, 1},
        // Unknown spellings and values that are no strings read as the first value.
        {R"({"configuration": {"autoPath": 7, "defaultOperation": "Stream", "defaultShift": "HALF"}})",
         ReplacementAutoPath::Prism, ReplacementOperation::Preload, ReplacementShift::None, 1},
        {R"({"configuration": {"hashVersion": 6}, "unknown": [1, 2]})", ReplacementAutoPath::Prism,
         ReplacementOperation::Stream, ReplacementShift::None, 6},
    };
    for (const Case& c : cases) {
        // Adds the JSON text to a failure message, since all cases share the expectations below.
        SCOPED_TRACE(c.text);
        const ReplacementDatabase database = read(c.text);
        EXPECT_EQ(database.config.autoPath, c.autoPath);
        EXPECT_EQ(database.config.defaultOperation, c.operation);
        EXPECT_EQ(database.config.defaultShift, c.shift);
        EXPECT_EQ(database.config.hashVersion, c.hashVersion);
        // The version reads as 3 whatever the file said. Its effect on the default shift must
        // therefore be settled during the read, because afterwards nothing tells an old file from
        // a new one.
        EXPECT_EQ(database.config.configurationVersion, 3u);
    }
}

// Empty lists are written too, and each default is spelled out, so the written file no longer
// depends on the fallbacks for missing keys.
TEST(ReplacementDatabaseTest, AnEmptyObjectWritesAllFiveKeys) {
    EXPECT_EQ(write(read("{}")),
              "{\n"
              "    \"configuration\": {\n"
              "        \"autoPath\": \"prism\",\n"
              "        \"configurationVersion\": 3,\n"
              "        \"defaultOperation\": \"stream\",\n"
              "        \"defaultShift\": \"half\",\n"
              "        \"hashVersion\": 5\n"
              "    },\n"
              "    \"extraFiles\": [],\n"
              "    \"operationFilters\": [],\n"
              "    \"shiftFilters\": [],\n"
              "    \"textures\": []\n"
              "}\n");
}

// Writing gives one normal form, not the spelling of the input. Keys are sorted, "prismv1" is
// written as "prism", backslashes in wildcards become slashes, missing hash texts and paths appear
// as empty strings, and an auto operation or shift is left out.
TEST(ReplacementDatabaseTest, EntriesAndFiltersWriteBackByteForByte) {
    const ReplacementDatabase database = read(R"({
        "configuration": {"configurationVersion": 1, "hashVersion": 2, "autoPath": "rice"},
        "textures": [
            {"path": "ui/a", "hashes": {"prismv1": "00000000deadbeef"}},
            {"hashes": {"prism": "0123456789abcdef", "prismv1": "ffffffffffffffff", "rice": "x#1_all"},
             "operation": "stall"},
            {"path": "bg/b.png", "shift": "none", "operation": "auto"}
        ],
        "operationFilters": [{"wildcard": "textures\\ui\\*"}],
        "shiftFilters": [{"shift": "auto", "wildcard": "bg/*"}, {}],
        "extraFiles": ["readme.txt", "b"]
    })");
    // The older key "prismv1" is used only when "prism" is missing. The second entry has both, and
    // its "prism" text is the one kept.
    EXPECT_EQ(database.textures[0].hashes.prism, "00000000deadbeef");
    EXPECT_EQ(database.textures[1].hashes.prism, "0123456789abcdef");
    // The raw string holds two backslashes, which JSON reads as one, and the reader turns that one
    // into a slash. The resolved paths that filters are matched against use slashes.
    EXPECT_EQ(database.operationFilters[0].wildcard, "textures/ui/*");
    // A filter without an operation means stream, and one without a shift means half. These are
    // fixed values of the filter: the default shift of this database is none, and the empty filter
    // still reads as half.
    EXPECT_EQ(database.operationFilters[0].operation, ReplacementOperation::Stream);
    EXPECT_EQ(database.shiftFilters[1].shift, ReplacementShift::Half);
    // The input stated version 1 and no default shift, so the shift was read as none. It is
    // written out together with version 3; without that line, the next read would take half from
    // the version.
    EXPECT_EQ(write(database),
              "{\n"
              "    \"configuration\": {\n"
              "        \"autoPath\": \"rice\",\n"
              "        \"configurationVersion\": 3,\n"
              "        \"defaultOperation\": \"stream\",\n"
              "        \"defaultShift\": \"none\",\n"
              "        \"hashVersion\": 2\n"
              "    },\n"
              "    \"extraFiles\": [\n"
              "        \"readme.txt\",\n"
              "        \"b\"\n"
              "    ],\n"
              "    \"operationFilters\": [\n"
              "        {\n"
              "            \"operation\": \"stream\",\n"
              "            \"wildcard\": \"textures/ui/*\"\n"
              "        }\n"
              "    ],\n"
              "    \"shiftFilters\": [\n"
              "        {\n"
              "            \"shift\": \"auto\",\n"
              "            \"wildcard\": \"bg/*\"\n"
              "        },\n"
              "        {\n"
              "            \"shift\": \"half\",\n"
              "            \"wildcard\": \"\"\n"
              "        }\n"
              "    ],\n"
              "    \"textures\": [\n"
              "        {\n"
              "            \"hashes\": {\n"
              "                \"prism\": \"00000000deadbeef\",\n"
              "                \"rice\": \"\"\n"
              "            },\n"
              "            \"path\": \"ui/a\"\n"
              "        },\n"
              "        {\n"
              "            \"hashes\": {\n"
              "                \"prism\": \"0123456789abcdef\",\n"
              "                \"rice\": \"x#1_all\"\n"
              "            },\n"
              "            \"operation\": \"stall\",\n"
              "            \"path\": \"\"\n"
              "        },\n"
              "        {\n"
              "            \"hashes\": {\n"
              "                \"prism\": \"\",\n"
              "                \"rice\": \"\"\n"
              "            },\n"
              "            \"path\": \"bg/b.png\",\n"
              "            \"shift\": \"none\"\n"
              "        }\n"
              "    ]\n"
              "}\n");
    // The normal form is stable: reading it and writing it again changes nothing. This catches a
    // value that is written in a form the reader takes differently.
    EXPECT_EQ(write(read(write(database))), write(database));
}

// Numbers without a spelling are written as the first one of their enumeration, the same value
// that an unknown text reads as, and the conversion does not throw. 17 and 5 are not Auto, so both
// keys of the texture are written.
TEST(ReplacementDatabaseTest, ValuesOutsideTheEnumerationsWriteTheFirstSpelling) {
    ReplacementDatabase database;
    database.config.autoPath = static_cast<ReplacementAutoPath>(9);
    ReplacementTexture texture;
    texture.operation = static_cast<ReplacementOperation>(17);
    texture.shift = static_cast<ReplacementShift>(5);
    database.textures.push_back(texture);
    const json written = database;
    EXPECT_EQ(written["configuration"]["autoPath"], "prism");
    EXPECT_EQ(written["textures"][0]["operation"], "preload");
    EXPECT_EQ(written["textures"][0]["shift"], "none");
}

// The mistakes here are wrong JSON types or broken syntax, and each one alone fails the read.
// Enumeration texts are more lenient: a number for "autoPath" reads as the first value, while a
// number for "path" throws.
TEST(ReplacementDatabaseTest, TypeAndParseErrorsFailTheWholeRead) {
    const char* cases[] = {
        R"({"textures": {}})",
        R"({"textures": [{"path": 5}]})",
        R"({"textures": [7]})",
        R"({"textures": [{"hashes": {"prism": 12}}]})",
        R"({"textures": [{"hashes": []}]})",
        R"({"configuration": 5})",
        R"({"configuration": {"hashVersion": "5"}})",
        R"({"extraFiles": [1]})",
        R"({"operationFilters": [{"wildcard": 3}]})",
        R"([])",
        R"("prism")",
        R"({"textures": []} // comment)",
        R"({"textures": [)",
        "",
    };
    for (const char* text : cases) {
        // This is the base class of the library's parse and type errors, so one check covers both
        // kinds.
        EXPECT_THROW(read(text), json::exception) << text;
    }
}

// The index is keyed by the parsed number, not the text: "00000000000000aa" and "aa" are both
// 0xAA, and the later entry takes the place in the index. The earlier one stays in the list but is
// not reached by its hash.
TEST(ReplacementDatabaseTest, HashIndexPointsAtTheLastEntryOfAHash) {
    ReplacementDatabase database = read(R"({"textures": [
        {"path": "first", "hashes": {"prism": "00000000000000aa"}},
        {"path": "second", "hashes": {"prism": "aa"}},
        {"path": "no hash"}
    ]})");
    ASSERT_EQ(database.textures.size(), 3u);
    // Three textures give one key: two share a hash, and the one without a hash text is not
    // indexed.
    EXPECT_EQ(database.hashToIndex.size(), 1u);
    EXPECT_EQ(database.getReplacement(0xAA).path, "second");
    // A hash that is not indexed gives an empty texture with auto settings instead of an error, so
    // a caller has to look at the fields to tell that nothing was found.
    const ReplacementTexture missing = database.getReplacement(0xBB);
    EXPECT_TRUE(missing.path.empty() && missing.hashes.prism.empty());
    EXPECT_EQ(missing.operation, ReplacementOperation::Auto);
    EXPECT_EQ(missing.shift, ReplacementShift::Auto);

    ReplacementTexture third;
    third.path = "third";
    third.hashes.prism = "00000000000000AA";
    // The hash is known, so the entry the index points at, number 1, is overwritten in place and
    // its position returned. The list does not grow, and "first" at position 0 is untouched
    // although it has the same hash.
    EXPECT_EQ(database.addReplacement(third), 1u);
    EXPECT_EQ(database.textures[0].path, "first");
    EXPECT_EQ(database.textures[1].path, "third");

    ReplacementTexture fresh;
    fresh.hashes.prism = "ff";
    // A new hash is appended behind the three entries and indexed at once, so the lookup in the
    // next line finds it.
    EXPECT_EQ(database.addReplacement(fresh), 3u);
    EXPECT_EQ(database.getReplacement(0xFF).hashes.prism, "ff");

    // The first entry is indexed too.
    const ReplacementDatabase single = read(R"({"textures": [{"path": "only", "hashes": {"prism": "c3"}}]})");
    // Position 0 is a valid result and must not be mistaken for "not found".
    ASSERT_EQ(single.hashToIndex.size(), 1u);
    EXPECT_EQ(single.hashToIndex.at(0xC3), 0u);
    EXPECT_EQ(single.getReplacement(0xC3).path, "only");
}

// hashToString always gives sixteen lower-case digits, filled with zeros from the left.
// stringToHash is lenient: it skips leading blanks and a "0x", stops at the first character that
// is no hex digit, and takes upper case.
TEST(ReplacementDatabaseTest, HashTexts) {
    EXPECT_EQ(ReplacementDatabase::hashToString(0), "0000000000000000");
    EXPECT_EQ(ReplacementDatabase::hashToString(0xDEADBEEF01ull), "000000deadbeef01");
    struct Case {
        const char* text;
        uint64_t hash;
    };
    // "12g4" stops at the g and gives 0x12. A seventeen-digit text does not wrap around but sticks
    // at the largest value. Text without any digit gives 0, so the number alone cannot tell it
    // from a written zero.
    const Case cases[] = {
        {"00000000000000FF", 255},  {"", 0},       {"xyz", 0},
        {"  0x1f", 0x1F},           {"12g4", 0x12}, {"ffffffffffffffff", ~0ull},
        {"1ffffffffffffffff", ~0ull}, {"0123456789abcdef", 0x0123456789ABCDEFull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplacementDatabase::stringToHash(c.text), c.hash) << c.text;
    }
}

// The pattern has to cover the whole text. '*' takes any run of bytes, an empty one and one with
// slashes included, and '?' takes exactly one byte. Letters are compared with their case.
TEST(ReplacementDatabaseTest, Wildcards) {
    struct Case {
        // Views carry their length, so a text can hold a zero byte. The plain literals below end
        // at their terminator, and only those with the sv suffix keep the zero.
        std::string_view pattern;
        std::string_view text;
        bool matches;
    };
    using namespace std::string_view_literals;
    // In "a*b*c" against "aXbYbc" the stars can take "X" and "Yb", so the c meets the last byte;
    // with a d behind it nothing covers the rest and the match fails. "*a" against "bbba" needs
    // the star to run on past several tries. A '*' in the text is an ordinary byte, so "a*" does
    // not match it.
    const Case cases[] = {
        {"*", "", true},
        {"*", "ui/a.png", true},
        {"**", "", true},
        {"", "", true},
        {"", "a", false},
        {"?", "", false},
        {"ui/*.png", "ui/a.png", true},
        {"ui/*.png", "ui/sub/a.png", true},
        {"ui/*.png", "ui/a.dds", false},
        {"?", "a", true},
        {"?", "/", true},
        {"?", "ab", false},
        {"a*b*c", "abc", true},
        {"a*b*c", "aXbYbc", true},
        {"a*b*c", "aXbYbcd", false},
        {"UI/*", "ui/a.png", false},
        {"*.png", "a.png.dds", false},
        {"a*", "a", true},
        {"*a", "bbba", true},
        {"a?c*", "abcdef", true},
        {"*x*", "ab", false},
        {"a*", "*", false},
        {"*", "*", true},
        // Bytes are compared as they are, a zero byte too: the pattern ends before the text's
        // zero byte, even where the pattern's storage goes on with one.
        {"ab", "ab\0"sv, false},
        {"ab?", "ab\0"sv, true},
        {"ab*", "ab\0"sv, true},
        {"a\0"sv, "a\0"sv, true},
        {"a\0"sv, "a"sv, false},
    };
    for (const Case& c : cases) {
        // The size is printed because a zero byte is easily missed in the message.
        EXPECT_EQ(Prism::wildcardMatch(c.pattern, c.text), c.matches)
            << c.pattern << " / " << c.text << " (" << c.text.size() << " bytes)";
    }
}

TEST(ReplacementDatabaseTest, TheLastMatchingFilterDecidesForAutoEntries) {
    ReplacementDatabase database;
    database.config.defaultOperation = ReplacementOperation::Stall;
    database.config.defaultShift = ReplacementShift::None;
    database.operationFilters = {{"*", ReplacementOperation::Stream}, {"ui/*", ReplacementOperation::Preload}};
    database.shiftFilters = {{"bg/*", ReplacementShift::Half}, {"bg/auto*", ReplacementShift::Auto}};
    EXPECT_EQ(database.resolveOperation("ui/a.png", ReplacementOperation::Auto), ReplacementOperation::Preload);
    EXPECT_EQ(database.resolveOperation("bg/a.png", ReplacementOperation::Auto), ReplacementOperation::Stream);
    // A declared operation other than auto comes back as it is, although two filters match the
    // path.
    EXPECT_EQ(database.resolveOperation("ui/a.png", ReplacementOperation::Stall), ReplacementOperation::Stall);
    EXPECT_EQ(database.resolveShift("bg/a.png", ReplacementShift::Auto), ReplacementShift::Half);
    // Both shift filters match and the last one says auto. That is the answer: the default, none,
    // is used only when no filter matches, as in the next line.
    EXPECT_EQ(database.resolveShift("bg/auto.png", ReplacementShift::Auto), ReplacementShift::Auto);
    EXPECT_EQ(database.resolveShift("ui/a.png", ReplacementShift::Auto), ReplacementShift::None);
    EXPECT_EQ(database.resolveShift("bg/a.png", ReplacementShift::None), ReplacementShift::None);
}

}  // namespace
