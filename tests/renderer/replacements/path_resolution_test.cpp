// Database entries resolved to the image files of folder and zip packs built by the tests:
// explicit paths with their extensions, canonical forms, the prism and rice auto paths, the
// first entry of a hash, and the paths requested for preloading.
#include "prism/replacements/replacement_database.h"

#include "testkit/pack_zip.h"
#include "testkit/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using Prism::ReplacementDatabase;
using Prism::ReplacementOperation;
using Prism::ReplacementResolvedPathMap;
using Prism::ReplacementShift;

// Parameter of the suite below. Each TEST_P body runs once per value, so an expectation holds for
// both kinds of pack unless it asks folder() first.
enum class PackKind { Folder, Zip };

// Shared steps of the tests: pack() builds a file system, resolve() runs a database text against
// it, and pathOf() reads one result. A test may build several packs, and each stays valid until
// the end of the test because the files live under the fixture's own temporary directory.
class PathResolutionTest : public ::testing::TestWithParam<PackKind> {
protected:
    // The pack of these files (each holding its own name), as a folder or a zip archive.
    std::unique_ptr<Prism::FileSystem> pack(const std::vector<std::string>& names) {
        // The counter gives each pack of a test its own root, pack0, pack1 and so on. With a
        // shared folder, the second pack of ExplicitPathsTryDdsThenPng would still hold the first
        // one's ui/Title.dds and its PNG expectation would fail.
        const auto root = temp.path() / ("pack" + std::to_string(count++));
        std::vector<testkit::PackZipEntry> entries;
        for (const std::string& name : names) {
            entries.push_back({name, testkit::text_bytes(name)});
        }
        if (GetParam() == PackKind::Folder) {
            for (const std::string& name : names) {
                testkit::write_file(root / name, name);
            }
            return std::make_unique<Prism::FileSystemDirectory>(root);
        }
        // The archive lies beside the place the folder would have, for example pack0.zip instead
        // of pack0/.
        const auto path = root.string() + ".zip";
        testkit::write_file(path, testkit::pack_zip_image(entries));
        return Prism::FileSystemZip::create(path, "");
    }

    // The resolved path of each hash ("" when the hash did not resolve).
    ReplacementResolvedPathMap resolve(const std::string& databaseText, const Prism::FileSystem& fileSystem,
                                       std::unordered_set<std::string>* requested = nullptr) {
        // Both the parse and the conversion throw on bad input, so a malformed text fails the test
        // instead of passing as a database that resolves nothing.
        const auto database = json::parse(databaseText).get<ReplacementDatabase>();
        ReplacementResolvedPathMap resolved;
        std::unordered_set<std::string> localRequested;
        // The 3 is an arbitrary file system index that ResolvedRecordsAndPreloadRequests expects
        // back in each record. Without a set from the caller, the preload requests go into a local
        // one and are dropped.
        database.resolvePaths(&fileSystem, 3, resolved, requested != nullptr ? *requested : localRequested);
        return resolved;
    }

    // Looks up with find, so asking for a missing hash adds nothing to the map. An empty result
    // can mean a missing record or a record with an empty path; tests that need real absence use
    // count() instead.
    static std::string pathOf(const ReplacementResolvedPathMap& resolved, uint64_t hash) {
        const auto found = resolved.find(hash);
        return found == resolved.end() ? std::string() : found->second.relativePath;
    }

    bool folder() const { return GetParam() == PackKind::Folder; }

    testkit::TempDir temp;
    int count = 0;
};

// Pastes both texts into the JSON without escaping them, so the caller has to write a backslash
// twice for JSON and twice again for C++: "ui\\\\Title" here is read as ui\Title. An empty path is
// still written as a key, and such an entry is searched by its auto path.
std::string entry(const std::string& prism, const std::string& path) {
    return R"({"path": ")" + path + R"(", "hashes": {"prism": ")" + prism + R"("}})";
}

// The entries are joined with commas by the caller. The default is a configuration object that is
// present but empty, which selects the prism auto path.
std::string database(const std::string& entries, const std::string& configuration = "{}") {
    return R"({"configuration": )" + configuration + R"(, "textures": [)" + entries + "]}";
}

// A known extension in the declared path is only a hint: "ui/Title.PNG" is cut to "ui/Title", then
// .dds is tried before .png, so the DDS wins where both exist. ".jpg" is not cut, so hash 2
// becomes "ui/title.jpg.dds" and the plain JPEG beside it is not chosen. The backslash of hash 3
// is read as a slash.
TEST_P(PathResolutionTest, ExplicitPathsTryDdsThenPng) {
    auto both = pack({"ui/Title.dds", "ui/Title.png"});
    auto pngOnly = pack({"ui/Title.png", "ui/title.jpg.dds", "ui/title.jpg"});
    const std::string entries = entry("1", "ui/Title.PNG") + "," + entry("2", "ui/title.jpg") + "," +
                                entry("3", "ui\\\\Title") + "," + entry("4", "ui/missing");
    const auto fromBoth = resolve(database(entries), *both);
    EXPECT_EQ(pathOf(fromBoth, 1), "ui/Title.dds");
    EXPECT_EQ(pathOf(fromBoth, 3), "ui/Title.dds");
    EXPECT_EQ(fromBoth.count(4), 0u);
    const auto fromPng = resolve(database(entries), *pngOnly);
    EXPECT_EQ(pathOf(fromPng, 1), "ui/Title.png");
    EXPECT_EQ(pathOf(fromPng, 2), "ui/title.jpg.dds");
}

// A zip compares the whole entry name, so "ui/../ui/title" names nothing there. A folder follows
// the steps, and the record then holds the plain "ui/title.dds" rather than the spelling of the
// entry.
TEST_P(PathResolutionTest, DotDotStepsResolveOnlyInFoldersAndNeverOutOfThePack) {
    // This file really exists beside pack0, exactly where "../other/title" leads. Without it, hash
    // 2 would stay unresolved merely because there was nothing to find.
    testkit::write_file(temp.path() / "other" / "title.dds", std::string("outside"));
    auto fileSystem = pack({"ui/title.dds"});
    const auto resolved =
        resolve(database(entry("1", "ui/../ui/title") + "," + entry("2", "../other/title")), *fileSystem);
    EXPECT_EQ(pathOf(resolved, 1), folder() ? "ui/title.dds" : "");
    EXPECT_EQ(resolved.count(2), 0u);
}

TEST_P(PathResolutionTest, ExplicitPathsCompareExactlyInZips) {
    auto fileSystem = pack({"ui/TITLE.DDS"});
    const auto resolved = resolve(database(entry("1", "ui/title")), *fileSystem);
    // Folder names compare by the host's rules (exact on Linux as in a zip).
    EXPECT_EQ(resolved.count(1), 0u);
}

// The key is the file name without its folders, cut at the first dot and lower-cased:
// "c/00000000000000aa.Anything.PNG" gives "00000000000000aa". The extension is judged apart from
// that, at the last dot and in any case, so the .jpg file and the file without an extension give
// no key.
TEST_P(PathResolutionTest, PrismAutoPathKeysOnTheLowerCasedNameBeforeTheFirstDot) {
    auto fileSystem = pack({"a/0123456789abcdef.dds", "b/0123456789ABCDEF.png", "c/00000000000000aa.Anything.PNG",
                            "00000000000000bb.jpg", ".dds", "d/00000000000000cc"});
    // The later of two files with one key wins, in the file system's own order.
    std::string later;
    const auto end = fileSystem->end();
    // The two files with the same key may be listed in either order, so the expected winner is
    // read from the file system itself instead of being written down here.
    for (auto it = fileSystem->begin(); !it->equals(*end); it->increment()) {
        // The ten digits are the part both spellings share; the letters after them differ in case.
        // Each match overwrites the one before, which leaves the last.
        if (it->path().find("0123456789") != std::string::npos) later = it->path();
    }
    const auto resolved = resolve(database(entry("0123456789abcdef", "") + "," + entry("00000000000000aa", "") + "," +
                                           entry("00000000000000BB", "") + "," + entry("00000000000000bb", "") +
                                           "," + entry("00000000000000cc", "") + "," + entry("", "")),
                                  *fileSystem);
    EXPECT_EQ(pathOf(resolved, 0x0123456789ABCDEFull), later);
    EXPECT_EQ(pathOf(resolved, 0xAA), "c/00000000000000aa.Anything.PNG");
    // Neither spelling helps: the only file with this key is a JPEG.
    EXPECT_EQ(resolved.count(0xBB), 0u);
    EXPECT_EQ(resolved.count(0xCC), 0u);
    // '.dds' has no extension: an entry with an empty prism text finds nothing.
    EXPECT_EQ(resolved.count(0), 0u);
}

// Only the key made from the file name is lower-cased, not the text of the entry. The two texts
// here stand for the same number, yet they are compared as strings and differ.
TEST_P(PathResolutionTest, UpperCasePrismTextsNeverMatchAnAutoPath) {
    auto fileSystem = pack({"0123456789abcdef.dds"});
    EXPECT_TRUE(resolve(database(entry("0123456789ABCDEF", "")), *fileSystem).empty());
}

// The key runs from after the first '#' to before the last '_' and is lower-cased:
// "X#1234_5678_all.png" gives "1234_5678", and "GAME#ABCD#3#1_all" gives "abcd#3#1". A name whose
// last underscore is missing or stands before the '#' gives no key.
TEST_P(PathResolutionTest, RiceAutoPathKeysBetweenTheFirstHashAndTheLastUnderscore) {
    // '@' and '[' are the ASCII neighbours of 'A' and 'Z'. A lowering range that is one too wide
    // at either end would change them and lose hash 7.
    auto fileSystem = pack({"X#1234_5678_all.png", "X_1#2.png", "X#12.png", "sub/GAME#ABCD#3#1_all.dds",
                            "Y#@AZ[_all.png"});
    // "12.png" is what the name without an underscore would give, "2.png" the name whose
    // underscore comes before its hash; only A to Z are lowered.
    const std::string entries = R"({"hashes": {"prism": "1", "rice": "1234_5678"}},
        {"hashes": {"prism": "2", "rice": "2"}}, {"hashes": {"prism": "3", "rice": "12"}},
        {"hashes": {"prism": "6", "rice": "12.png"}}, {"hashes": {"prism": "7", "rice": "@az["}},
        {"hashes": {"prism": "8", "rice": "2.png"}},
        {"hashes": {"rice": "abcd#3#1"}}, {"hashes": {"prism": "5", "rice": "ABCD#3#1"}})";
    const auto resolved = resolve(database(entries, R"({"autoPath": "rice"})"), *fileSystem);
    EXPECT_EQ(pathOf(resolved, 1), "X#1234_5678_all.png");
    EXPECT_EQ(resolved.count(2), 0u);
    EXPECT_EQ(resolved.count(3), 0u);
    EXPECT_EQ(resolved.count(6), 0u);
    EXPECT_EQ(resolved.count(8), 0u);  // what "X_1#2.png" would give from its hash on
    EXPECT_EQ(pathOf(resolved, 7), "Y#@AZ[_all.png");
    // No prism hash: resolved under hash 0.
    EXPECT_EQ(pathOf(resolved, 0), "sub/GAME#ABCD#3#1_all.dds");
    // The rice text of an entry is compared as written, as the prism text is, so upper case misses
    // the lowered key "abcd#3#1".
    EXPECT_EQ(resolved.count(5), 0u);
}

// Entries are tried in the order of the database. For hash 7 "missing" has no image and is passed
// over, "one" is taken, and "two" comes too late. This is the reverse of the hash index, where the
// last entry of a hash counts.
TEST_P(PathResolutionTest, TheFirstEntryOfAHashWhoseImageExistsWins) {
    auto fileSystem = pack({"one.dds", "two.dds"});
    const auto resolved = resolve(
        database(entry("7", "missing") + "," + entry("7", "one") + "," + entry("7", "two") + "," + entry("8", "two") +
                 "," + entry("8", "one")),
        *fileSystem);
    EXPECT_EQ(pathOf(resolved, 7), "one.dds");
    EXPECT_EQ(pathOf(resolved, 8), "two.dds");
}

TEST_P(PathResolutionTest, ResolvedRecordsAndPreloadRequests) {
    auto fileSystem = pack({"ui/a.png", "bg/b.dds", "bg/c.dds"});
    const std::string text = R"({
        "configuration": {"configurationVersion": 3, "defaultOperation": "stall"},
        "operationFilters": [{"wildcard": "ui/*.png", "operation": "preload"}],
        "shiftFilters": [{"wildcard": "bg/*", "shift": "none"}],
        "textures": [
            {"path": "ui/a", "hashes": {"prism": "a"}},
            {"path": "bg/b", "hashes": {"prism": "b"}, "operation": "preload", "shift": "half"},
            {"path": "bg/c", "hashes": {"prism": "c"}}
        ]})";
    std::unordered_set<std::string> requested;
    auto resolved = resolve(text, *fileSystem, &requested);
    ASSERT_EQ(resolved.size(), 3u);
    const auto& a = resolved.at(0xA);
    EXPECT_EQ(a.fileSystemIndex, 3u);
    EXPECT_EQ(a.hash, 0xAu);
    EXPECT_EQ(a.operation, ReplacementOperation::Preload);
    // The record keeps the declared value beside the resolved one. The refresh calls below need it
    // to tell an auto entry from one that chose for itself.
    EXPECT_EQ(a.declaredOperation, ReplacementOperation::Auto);
    EXPECT_EQ(a.shift, ReplacementShift::Half);
    EXPECT_EQ(a.declaredShift, ReplacementShift::Auto);
    EXPECT_EQ(resolved.at(0xB).shift, ReplacementShift::Half);
    EXPECT_EQ(resolved.at(0xC).operation, ReplacementOperation::Stall);
    EXPECT_EQ(resolved.at(0xC).shift, ReplacementShift::None);
    // Only images whose resolved operation is preload are requested: "a" through its filter and
    // "b" through its own entry. "c" resolved to stall.
    EXPECT_EQ(requested, (std::unordered_set<std::string>{"ui/a.png", "bg/b.dds"}));

    // A new default reaches the auto entries only; requests stay as they were.
    auto changed = json::parse(text).get<ReplacementDatabase>();
    // The filters are removed as well, since a matching filter would still win over the new
    // defaults.
    changed.operationFilters.clear();
    changed.config.defaultOperation = ReplacementOperation::Stream;
    changed.config.defaultShift = ReplacementShift::None;
    changed.shiftFilters.clear();
    // Both refresh calls change the records in place from the resolved path and the declared
    // value. They are not given the request set, so it cannot follow the change.
    changed.refreshOperations(resolved);
    changed.refreshShifts(resolved);
    EXPECT_EQ(resolved.at(0xA).operation, ReplacementOperation::Stream);
    EXPECT_EQ(resolved.at(0xB).operation, ReplacementOperation::Preload);
    EXPECT_EQ(resolved.at(0xA).shift, ReplacementShift::None);
    EXPECT_EQ(resolved.at(0xB).shift, ReplacementShift::Half);
    EXPECT_EQ(requested.count("ui/a.png"), 1u);
}

// A record put in the map before the call wins over a database entry that would resolve, here "x"
// with its x.dds.
TEST_P(PathResolutionTest, HashesAlreadyInTheMapStay) {
    auto fileSystem = pack({"x.dds"});
    // The local variable hides the helper function of the same name, even inside its own
    // initializer, so the call needs the leading "::".
    const auto database = json::parse(::database(entry("5", "x"))).get<ReplacementDatabase>();
    ReplacementResolvedPathMap resolved;
    resolved[5].relativePath = "kept.png";
    std::unordered_set<std::string> requested;
    database.resolvePaths(fileSystem.get(), 0, resolved, requested);
    EXPECT_EQ(resolved.at(5).relativePath, "kept.png");
}

INSTANTIATE_TEST_SUITE_P(Packs, PathResolutionTest, ::testing::Values(PackKind::Folder, PackKind::Zip),
                         [](const ::testing::TestParamInfo<PackKind>& info) {
                             // The name becomes the last part of each test's name. GoogleTest
                             // needs these to be unique and made of letters, digits and
                             // underscores.
                             return info.param == PackKind::Folder ? std::string("Folder") : std::string("Zip");
                         });

// At most one extension is cut, and only at the very end: "a.png.dds" keeps its ".png" and
// "a.pngx" stays whole. The dot is needed, so "dds" stays, while ".png" leaves an empty text.
TEST(RemoveKnownExtensionTest, OnlyFinalDdsAndPngInAnyCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"ui/Title.PNG", "ui/Title"}, {"a.dds", "a"},         {"a.DdS", "a"},     {"a.jpg", "a.jpg"},
        {"a.png.dds", "a.png"},       {"dds", "dds"},         {".png", ""},       {"a.pngx", "a.pngx"},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(ReplacementDatabase::removeKnownExtension(path), expected) << path;
    }
}

}  // namespace
