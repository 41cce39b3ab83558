// Parsing "mod.json": syntax, keys and their types, versions, dependencies, libraries.
#include "dedara/mods/manifest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testkit/mod_package.h"

namespace {

using namespace dedara::mods;
using nlohmann::json;
using testkit::ManifestBuilder;

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

struct Parsed {
    ModOpenStatus status;
    std::string detail;
    ModManifest manifest;
};

Parsed parse(const std::string& text) {
    Parsed p;
    p.detail = "stale";
    dedara::config::Config config = dedara::config::Config::Config_for_mod();
    p.status = parse_mod_manifest(p.manifest, bytes_of(text), p.detail, &config);
    return p;
}

TEST(ModManifest, TextsThatAreNotAnObject) {
    const struct {
        const char* text;
        ModOpenStatus status;
    } cases[] = {
        {"", ModOpenStatus::FailedToParseManifest},
        {"   ", ModOpenStatus::FailedToParseManifest},
        {R"({"id": "a",})", ModOpenStatus::FailedToParseManifest},
        {"{\"id\": \"a\" // note\n}", ModOpenStatus::FailedToParseManifest},
        {"/* note */ {}", ModOpenStatus::FailedToParseManifest},
        {"{} {}", ModOpenStatus::FailedToParseManifest},
        {"{\"id\": \"\xff\"}", ModOpenStatus::FailedToParseManifest},
        {"[]", ModOpenStatus::InvalidManifestSchema},
        {"null", ModOpenStatus::InvalidManifestSchema},
        {"\"mod\"", ModOpenStatus::InvalidManifestSchema},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.status, c.status) << c.text;
        EXPECT_EQ(p.detail, "") << c.text;
    }
    // White space after the object is fine.
    EXPECT_EQ(parse(ManifestBuilder().text() + " \n\t").status, ModOpenStatus::Good);
}

TEST(ModManifest, KeysTheirTypesAndTheFirstFailure) {
    using Edit = std::function<void(ManifestBuilder&)>;
    const struct {
        const char* what;
        Edit edit;
        ModOpenStatus status;
        std::string detail;
    } cases[] = {
        {"no game id", [](auto& m) { m.remove("game_id"); }, ModOpenStatus::MissingManifestField, "game_id"},
        {"no id", [](auto& m) { m.remove("id"); }, ModOpenStatus::MissingManifestField, "id"},
        {"id a number", [](auto& m) { m.set("id", 5); }, ModOpenStatus::IncorrectManifestFieldType, "id"},
        {"no display name", [](auto& m) { m.remove("display_name"); }, ModOpenStatus::MissingManifestField,
         "display_name"},
        {"description a list", [](auto& m) { m.set("description", json::array()); },
         ModOpenStatus::IncorrectManifestFieldType, "description"},
        {"short description a bool", [](auto& m) { m.set("short_description", true); },
         ModOpenStatus::IncorrectManifestFieldType, "short_description"},
        {"no version", [](auto& m) { m.remove("version"); }, ModOpenStatus::MissingManifestField, "version"},
        {"version a number", [](auto& m) { m.set("version", 1.0); }, ModOpenStatus::IncorrectManifestFieldType,
         "version"},
        {"version of two numbers", [](auto& m) { m.set("version", "1.2"); }, ModOpenStatus::InvalidVersionString,
         "1.2"},
        {"version with a bad suffix", [](auto& m) { m.set("version", "1.2.3.4"); },
         ModOpenStatus::InvalidVersionString, "1.2.3.4"},
        {"no authors", [](auto& m) { m.remove("authors"); }, ModOpenStatus::MissingManifestField, "authors"},
        {"authors a text", [](auto& m) { m.set("authors", "me"); }, ModOpenStatus::IncorrectManifestFieldType,
         "authors"},
        {"an author a number", [](auto& m) { m.set("authors", {"me", 2}); },
         ModOpenStatus::IncorrectManifestFieldType, "authors"},
        {"no minimum version", [](auto& m) { m.remove("minimum_dedara_version"); },
         ModOpenStatus::MissingManifestField, "minimum_dedara_version"},
        {"minimum version not a version", [](auto& m) { m.set("minimum_dedara_version", "latest"); },
         ModOpenStatus::InvalidMinimumDedaraVersionString, "latest"},
        {"enabled_by_default a text", [](auto& m) { m.set("enabled_by_default", "yes"); },
         ModOpenStatus::IncorrectManifestFieldType, "enabled_by_default"},
        {"custom_gamemode a number", [](auto& m) { m.set("custom_gamemode", 1); },
         ModOpenStatus::IncorrectManifestFieldType, "custom_gamemode"},
        {"dependencies an object", [](auto& m) { m.set("dependencies", json::object()); },
         ModOpenStatus::IncorrectManifestFieldType, "dependencies"},
        {"dependency id with a hyphen", [](auto& m) { m.set("dependencies", {"base-mod:1.0.0"}); },
         ModOpenStatus::InvalidDependencyString, "base-mod:1.0.0"},
        {"dependency ending in a colon", [](auto& m) { m.set("optional_dependencies", {"base_mod:"}); },
         ModOpenStatus::InvalidDependencyString, "base_mod:"},
        {"dependency starting with a digit", [](auto& m) { m.set("dependencies", {"9lives"}); },
         ModOpenStatus::InvalidDependencyString, "9lives"},
        {"empty dependency", [](auto& m) { m.set("dependencies", {""}); }, ModOpenStatus::InvalidDependencyString,
         ""},
        {"native libraries a list", [](auto& m) { m.set("native_libraries", json::array()); },
         ModOpenStatus::IncorrectManifestFieldType, "native_libraries"},
        {"native library functions a text", [](auto& m) { m.set("native_libraries", {{"extra", "draw"}}); },
         ModOpenStatus::IncorrectManifestFieldType, "native_libraries"},
        {"native library function a number", [](auto& m) { m.set("native_libraries", {{"extra", {1}}}); },
         ModOpenStatus::IncorrectManifestFieldType, "native_libraries"},
        // Keys are read in a fixed order: the first failure is the one reported.
        {"missing display name before a bad version",
         [](auto& m) {
             m.remove("display_name");
             m.set("version", "x");
         },
         ModOpenStatus::MissingManifestField, "display_name"},
        {"bad version before missing authors",
         [](auto& m) {
             m.set("version", "x");
             m.remove("authors");
         },
         ModOpenStatus::InvalidVersionString, "x"},
    };
    for (const auto& c : cases) {
        ManifestBuilder m;
        c.edit(m);
        const Parsed p = parse(m.text());
        EXPECT_EQ(p.status, c.status) << c.what;
        EXPECT_EQ(p.detail, c.detail) << c.what;
    }
}

// A dependency id: a letter or '_' first, then letters, digits and '_'; each range met at
// both ends and one past them.
TEST(ModManifest, DependencyIdCharacters) {
    const struct {
        const char* id;
        bool valid;
    } rows[] = {
        {"A", true},    {"Z", true},    {"a", true},    {"z", true},    {"_", true},    {"a0", true},
        {"a9", true},   {"aA_z", true}, {"@a", false},  {"[a", false},  {"`a", false},  {"{a", false},
        {"0a", false},  {"a@", false},  {"a[", false},  {"a`", false},  {"a{", false},  {"a/", false},
        {"a;", false},
    };
    for (const auto& r : rows) {
        const Parsed p = parse(ManifestBuilder().set("dependencies", {r.id}).text());
        EXPECT_EQ(p.status, r.valid ? ModOpenStatus::Good : ModOpenStatus::InvalidDependencyString) << r.id;
    }
}

TEST(ModManifest, IdsThatCannotNameAFileAreRefused) {
    for (const char* id : {"", ".", "..", "a/b", "../saves", "a\\b", "tab\there", "bell\x07", "del\x7f"}) {
        const Parsed p = parse(ManifestBuilder().set("id", id).text());
        EXPECT_EQ(p.status, ModOpenStatus::IncorrectManifestFieldType) << id;
        EXPECT_EQ(p.detail, "id") << id;
    }
    for (const char* id : {"a", "...", "my mod", "mod.v2", "Zürich"}) {
        EXPECT_EQ(parse(ManifestBuilder().set("id", id).text()).status, ModOpenStatus::Good) << id;
    }
}

TEST(ModManifest, AFullManifestFillsEveryField) {
    const Parsed p = parse(ManifestBuilder()
                               .set("game_id", "")
                               .set("id", "big_mod")
                               .set("display_name", "Big Mod")
                               .set("description", "Long text")
                               .set("short_description", "Short")
                               .set("version", "2.3.4-rc1")
                               .set("authors", {"A", "B"})
                               .set("minimum_dedara_version", "0.4.0+build")
                               .set("enabled_by_default", false)
                               .set("custom_gamemode", true)
                               .set("dependencies", {"base_mod:1.2.0", "other_mod", "base_mod:9.0.0"})
                               .set("optional_dependencies", {"*", "extra_mod:0.0.1"})
                               .set("native_libraries", {{"b", {"f"}}, {"a", json::array()}})
                               .text());
    ASSERT_EQ(p.status, ModOpenStatus::Good) << p.detail;
    EXPECT_EQ(p.detail, "");
    const ModManifest& m = p.manifest;
    EXPECT_EQ(m.mod_game_ids, std::vector<std::string>{""});
    EXPECT_EQ(m.mod_id, "big_mod");
    EXPECT_EQ(m.display_name, "Big Mod");
    EXPECT_EQ(m.description, "Long text");
    EXPECT_EQ(m.short_description, "Short");
    EXPECT_EQ(m.version, (dedara::Version{2, 3, 4, "-rc1"}));
    EXPECT_EQ(m.authors, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(m.minimum_dedara_version, (dedara::Version{0, 4, 0, "+build"}));
    EXPECT_FALSE(m.enabled_by_default);
    EXPECT_TRUE(m.custom_gamemode);

    // Required ones in file order, then optional ones; a repeated id keeps its first place.
    ASSERT_EQ(m.dependencies.size(), 5u);
    const struct {
        const char* id;
        dedara::Version version;
        bool optional;
    } deps[] = {{"base_mod", {1, 2, 0, ""}, false},
                {"other_mod", {0, 0, 0, ""}, false},
                {"base_mod", {9, 0, 0, ""}, false},
                {"*", {0, 0, 0, ""}, true},
                {"extra_mod", {0, 0, 1, ""}, true}};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(m.dependencies[i].mod_id, deps[i].id) << i;
        EXPECT_EQ(m.dependencies[i].version, deps[i].version) << i;
        EXPECT_EQ(m.dependencies[i].optional, deps[i].optional) << i;
    }
    EXPECT_EQ(m.dependencies_by_id.at("base_mod"), 0u);
    EXPECT_EQ(m.dependencies_by_id.at("*"), 3u);
    EXPECT_EQ(m.dependencies_by_id.size(), 4u);

    // Libraries in byte order of their names, not file order.
    ASSERT_EQ(m.native_libraries.size(), 2u);
    EXPECT_EQ(m.native_libraries[0].name, "a");
    EXPECT_TRUE(m.native_libraries[0].function_names.empty());
    EXPECT_EQ(m.native_libraries[1].name, "b");
    EXPECT_EQ(m.native_libraries[1].function_names, std::vector<std::string>{"f"});
}

TEST(ModManifest, OptionalKeysTakeTheirDefaults) {
    const Parsed p = parse(ManifestBuilder().set("authors", json::array()).text());
    ASSERT_EQ(p.status, ModOpenStatus::Good);
    EXPECT_EQ(p.manifest.description, "");
    EXPECT_EQ(p.manifest.short_description, "");
    EXPECT_TRUE(p.manifest.authors.empty());
    EXPECT_TRUE(p.manifest.enabled_by_default);
    EXPECT_FALSE(p.manifest.custom_gamemode);
    EXPECT_TRUE(p.manifest.dependencies.empty());
    EXPECT_TRUE(p.manifest.native_libraries.empty());
}

TEST(ModDependencies, Texts) {
    const struct {
        const char* text;
        bool valid;
        const char* id;
        dedara::Version version;
    } cases[] = {
        {"*", true, "*", {}},
        {".", true, ".", {}},
        {"_x9", true, "_x9", {}},
        {"mod:1.2.3-beta", true, "mod", {1, 2, 3, "-beta"}},
        {"mod:1.2.3:4", false, "", {}},  // the version text is everything after the first colon
        {"**", false, "", {}},
        {":1.0.0", false, "", {}},
        {"mod:1.2", false, "", {}},
        {"m\xc3\xa9", false, "", {}},
    };
    for (const auto& c : cases) {
        const auto d = parse_dependency_string(c.text);
        ASSERT_EQ(d.has_value(), c.valid) << c.text;
        if (!d) continue;
        EXPECT_EQ(d->mod_id, c.id);
        EXPECT_EQ(d->version, c.version);
        EXPECT_FALSE(d->optional);
    }
}

}  // namespace
