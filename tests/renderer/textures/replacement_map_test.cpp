// The replacement pool without a GPU: residency of streamed images, holds, eviction to the
// limit, clearing, and saving a pack's database with a failure forced at each step.
#include "prism/textures/texture_cache.h"
#include "prism/textures/texture_map.h"

#include "testkit/pack_zip.h"
#include "testkit/temp_dir.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <xxhash.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using Prism::ReplacementMap;
using Prism::Texture;

std::unique_ptr<Texture> imageOf(uint64_t bytes, uint32_t width = 16) {
    auto texture = std::make_unique<Texture>();
    texture->memorySize = bytes;
    texture->width = width;
    texture->height = width;
    return texture;
}

TEST(ReplacementPool, HoldsIdleListAndEvictionToTheLimit) {
    ReplacementMap map;
    map.requestedPaths.resize(1);
    map.requestedPaths[0] = {"a.png", "b.png", "c.png"};
    std::vector<std::unique_ptr<Texture>> rejected;
    Texture* a = map.addLoadedTexture(imageOf(100), 0, "a.png", true, rejected);
    Texture* b = map.addLoadedTexture(imageOf(200), 0, "b.png", true, rejected);
    Texture* c = map.addLoadedTexture(imageOf(400), 0, "c.png", true, rejected);
    EXPECT_EQ(map.poolCached, 700u);
    EXPECT_EQ(map.poolUsed, 0u);

    // Two slots hold b: it goes idle only when both have let go.
    map.addReference(b);
    map.addReference(b);
    map.addReference(c);
    EXPECT_EQ(map.holdCount(b), 2u);
    EXPECT_EQ(map.poolUsed, 600u);
    map.removeReference(b);
    EXPECT_EQ(map.poolUsed, 600u);
    EXPECT_EQ(map.idleStreamedTextures.size(), 1u);

    // Limit 0: every idle image goes, the held ones stay, and the pool may stay above it.
    map.poolLimit = 0;
    std::vector<std::unique_ptr<Texture>> evicted;
    map.evictToLimit(evicted);
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].get(), a);
    EXPECT_EQ(map.getLoadedTexture(0, "a.png"), nullptr);
    EXPECT_EQ(map.requestedPaths[0].count("a.png"), 0u);
    EXPECT_EQ(map.poolCached, 600u);

    // Released last by both holders: b is idle again and goes next.
    map.removeReference(b);
    EXPECT_EQ(map.poolUsed, 400u);
    map.evictToLimit(evicted);
    ASSERT_EQ(evicted.size(), 2u);
    EXPECT_EQ(evicted[1].get(), b);
    EXPECT_EQ(map.getLoadedTexture(0, "c.png"), c);
    EXPECT_EQ(map.requestedPaths[0].count("c.png"), 1u);
}

TEST(ReplacementPool, EvictsLeastRecentlyReleasedFirst) {
    ReplacementMap map;
    std::vector<std::unique_ptr<Texture>> rejected;
    Texture* a = map.addLoadedTexture(imageOf(100), 0, "a", true, rejected);
    Texture* b = map.addLoadedTexture(imageOf(100), 0, "b", true, rejected);
    map.addReference(a);
    map.addReference(b);
    map.removeReference(b);
    map.removeReference(a);
    map.poolLimit = 100;
    std::vector<std::unique_ptr<Texture>> evicted;
    map.evictToLimit(evicted);
    ASSERT_EQ(evicted.size(), 1u);
    EXPECT_EQ(evicted[0].get(), b);

    // Held again after going idle, a leaves the idle list: nothing is left to evict.
    map.addReference(a);
    EXPECT_TRUE(map.idleStreamedTextures.empty());
    map.poolLimit = 0;
    map.evictToLimit(evicted);
    EXPECT_EQ(evicted.size(), 1u);
    EXPECT_EQ(map.getLoadedTexture(0, "a"), a);
}

TEST(ReplacementPool, KeysSecondRegistrationAndClear) {
    ReplacementMap map;
    std::vector<std::unique_ptr<Texture>> rejected;
    // The same path in two packs is two images.
    Texture* first = map.addLoadedTexture(imageOf(64), 0, "x.png", true, rejected);
    Texture* other = map.addLoadedTexture(imageOf(32), 1, "x.png", true, rejected);
    EXPECT_NE(ReplacementMap::key(0, "x.png"), ReplacementMap::key(1, "x.png"));
    // The key hashes all four index bytes, little-endian, then the path.
    const uint8_t keyBytes[] = {0x04, 0x03, 0x02, 0x01, 'x', '.', 'p', 'n', 'g'};
    EXPECT_EQ(ReplacementMap::key(0x01020304, "x.png"), XXH3_64bits(keyBytes, sizeof(keyBytes)));
    EXPECT_NE(first, other);
    // A second registration of a resident key keeps the first image and counts nothing.
    Texture* again = map.addLoadedTexture(imageOf(1000), 0, "x.png", true, rejected);
    EXPECT_EQ(again, first);
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0]->memorySize, 1000u);
    EXPECT_EQ(map.poolCached, 96u);
    EXPECT_EQ(map.idleStreamedTextures.size(), 2u);

    // Preloaded images never enter the idle list and hold nothing.
    Texture* preloaded = map.addLoadedTexture(imageOf(50), 0, "p.png", false, rejected);
    EXPECT_FALSE(map.isStreamed(preloaded));
    map.addReference(preloaded);
    EXPECT_EQ(map.poolUsed, 0u);

    // Two packs' worth of state, as a load leaves it.
    map.poolLimit = 12345;
    map.editable = true;
    map.hashVersions = {2, 5};
    map.lowMipTextures["l.png"].texture = imageOf(8);
    map.fileSystems.resize(2);
    map.resolvedPathMaps.resize(2);
    map.resolvedPathMaps[1][0x77].relativePath = "x.png";
    map.fileSystemHashVersions = {5, 2};
    map.requestedPaths = {{"x.png"}, {}};
    map.pendingChecks.resize(2);
    map.pendingChecks[0].emplace("x.png", Prism::ReplacementResolvedPath{});
    map.directories = {{"/packs/a", ""}, {"/packs/b.zip", "root"}};
    Prism::ReplacementTexture entry;
    entry.hashes.prism = "0000000000000077";
    map.database.addReplacement(entry);
    std::vector<std::unique_ptr<Texture>> evicted;
    map.clear(evicted);
    EXPECT_EQ(evicted.size(), 4u);
    EXPECT_EQ(map.poolUsed, 0u);
    EXPECT_EQ(map.poolCached, 0u);
    EXPECT_EQ(map.poolLimit, 12345u);
    EXPECT_FALSE(map.editable);
    EXPECT_TRUE(map.loadedTextures.empty());
    EXPECT_TRUE(map.textureEntries.empty());
    EXPECT_TRUE(map.idleStreamedTextures.empty());
    EXPECT_TRUE(map.lowMipTextures.empty());
    EXPECT_TRUE(map.hashVersions.empty());
    EXPECT_TRUE(map.fileSystems.empty());
    EXPECT_TRUE(map.resolvedPathMaps.empty());
    EXPECT_TRUE(map.fileSystemHashVersions.empty());
    EXPECT_TRUE(map.requestedPaths.empty());
    EXPECT_TRUE(map.pendingChecks.empty());
    EXPECT_TRUE(map.directories.empty());
    EXPECT_EQ(map.database.textures.size(), 1u);
}

// A path loaded again is turned away while its image is resident; an entry left without an
// image takes the new one.
TEST(ReplacementPool, ALoadOfAResidentPathIsRejectedAndAnEmptyEntryIsFilled) {
    ReplacementMap map;
    std::vector<std::unique_ptr<Texture>> rejected;
    Texture* first = map.addLoadedTexture(imageOf(100), 0, "a.png", true, rejected);
    auto again = imageOf(100);
    Texture* second = again.get();
    EXPECT_EQ(map.addLoadedTexture(std::move(again), 0, "a.png", true, rejected), first);
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].get(), second);
    EXPECT_EQ(map.poolCached, 100u);

    rejected.clear();
    EXPECT_EQ(map.addLoadedTexture(nullptr, 1, "b.png", false, rejected), nullptr);
    auto image = imageOf(50);
    Texture* filled = image.get();
    EXPECT_EQ(map.addLoadedTexture(std::move(image), 1, "b.png", true, rejected), filled);
    EXPECT_TRUE(rejected.empty());
    EXPECT_EQ(map.getLoadedTexture(1, "b.png"), filled);
    EXPECT_EQ(map.poolCached, 150u);
}

TEST(ReplacementPool, SlotEvictionAndReplacementGiveBackOneHold) {
    Prism::TextureMap map;
    std::vector<std::unique_ptr<Texture>> rejected;
    Texture* image = map.replacementMap.addLoadedTexture(imageOf(100, 64), 0, "i.png", true, rejected);
    Texture* lowMip = map.replacementMap.addLoadedTexture(imageOf(10, 8), 0, "low", false, rejected);
    map.add(1, 0, imageOf(0, 32));
    map.add(2, 0, imageOf(0, 32));
    map.replace(1, lowMip, false, false);
    map.replace(1, image, true, true);
    map.replace(2, image, false, true);
    EXPECT_EQ(map.replacementMap.holdCount(image), 2u);
    EXPECT_EQ(map.versions[0], 3u);
    EXPECT_FLOAT_EQ(map.textureScales[0].x, 2.0f);

    // The same image again: only the shift flag changes.
    map.replace(1, image, false, true);
    EXPECT_EQ(map.versions[0], 3u);
    EXPECT_FALSE(map.replacementShiftFlags[0]);
    EXPECT_EQ(map.replacementMap.holdCount(image), 2u);

    // A slot that shows the image without holding it gives back nothing when it goes; the
    // two holders, used at frame 100, stay.
    map.add(3, 0, imageOf(0, 32));
    map.replace(3, image, false, false);
    // Nor when another image takes its place.
    map.replace(3, lowMip, false, false);
    EXPECT_EQ(map.replacementMap.holdCount(image), 2u);
    map.replace(3, image, false, false);
    map.touch(0, 100);
    map.touch(1, 100);
    std::vector<uint64_t> unheld;
    EXPECT_TRUE(map.evict(108, unheld));
    EXPECT_EQ(unheld, std::vector<uint64_t>{3});
    EXPECT_EQ(map.replacementTextures[2], nullptr);
    EXPECT_EQ(map.replacementMap.holdCount(image), 2u);
    EXPECT_EQ(map.replacementMap.poolUsed, 100u);

    std::vector<uint64_t> evicted;
    map.evict(1000, evicted);
    EXPECT_EQ(evicted.size(), 2u);
    EXPECT_EQ(map.replacementMap.holdCount(image), 0u);
    EXPECT_EQ(map.replacementMap.poolUsed, 0u);
    EXPECT_FALSE(map.replacementHeldFlags[0]);
    EXPECT_FALSE(map.replacementHeldFlags[1]);
}

TEST(ReplacementPool, RemovingUnusedEntriesKeepsExplicitAndResolvedOnes) {
    ReplacementMap map;
    auto entry = [](const std::string& path, const std::string& hash) {
        Prism::ReplacementTexture texture;
        texture.path = path;
        texture.hashes.prism = hash;
        return texture;
    };
    map.database.addReplacement(entry("explicit/missing", "0000000000000001"));
    map.database.addReplacement(entry("", "0000000000000002"));  // resolved by its auto path
    map.database.addReplacement(entry("", "0000000000000003"));  // no image
    map.resolvedPathMaps.resize(1);
    map.resolvedPathMaps[0][2].relativePath = "0000000000000002.png";
    map.resolvedPathMaps[0][3].relativePath = "";
    map.removeUnusedEntries();
    ASSERT_EQ(map.database.textures.size(), 2u);
    EXPECT_EQ(map.database.textures[0].hashes.prism, "0000000000000001");
    EXPECT_EQ(map.database.textures[1].hashes.prism, "0000000000000002");
    EXPECT_EQ(map.database.hashToIndex.at(2), 1u);
    EXPECT_EQ(map.database.hashToIndex.count(3), 0u);
}

// Saving: the database text of a map.
ReplacementMap mapWithEntry(const std::string& path) {
    ReplacementMap map;
    Prism::ReplacementTexture entry;
    entry.path = path;
    entry.hashes.prism = "00000000000000aa";
    map.database.addReplacement(entry);
    return map;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ReplacementDatabaseSave, SavesAndKeepsTheBackup) {
    testkit::TempDir dir;
    ASSERT_TRUE(Prism::saveReplacementDatabaseFile(dir.path(), mapWithEntry("first")));
    EXPECT_FALSE(std::filesystem::exists(dir / "prism.json.old"));
    EXPECT_FALSE(std::filesystem::exists(dir / "prism.json.new"));
    const std::string first = readText(dir / "prism.json");
    const nlohmann::json saved = nlohmann::json::parse(first);
    EXPECT_EQ(saved["textures"][0]["path"], "first");
    EXPECT_EQ(first.back(), '\n');

    // The saved file is read and written by its owner and run by no one.
    const auto mode = std::filesystem::status(dir / "prism.json").permissions();
    EXPECT_EQ(mode & std::filesystem::perms(0711), std::filesystem::perms(0600));

    // A longer new file left by an interrupted save is written over, not into.
    {
        std::ofstream leftover(dir / "prism.json.new", std::ios::binary);
        leftover << std::string(8192, 'x');
    }
    ASSERT_TRUE(Prism::saveReplacementDatabaseFile(dir.path(), mapWithEntry("second")));
    EXPECT_EQ(readText(dir / "prism.json.old"), first);
    const std::string second = readText(dir / "prism.json");
    EXPECT_EQ(nlohmann::json::parse(second, nullptr, false)["textures"][0]["path"], "second");
    EXPECT_EQ(second.back(), '\n');

    // A program started with its standard input closed writes the new file through
    // descriptor 0, and that is a file like any other.
    const int savedInput = ::dup(0);
    ASSERT_GE(savedInput, 0);
    ::close(0);
    const bool savedThroughZero = Prism::saveReplacementDatabaseFile(dir.path(), mapWithEntry("third"));
    const bool zeroClosedAgain = ::fcntl(0, F_GETFD) == -1;
    ::dup2(savedInput, 0);
    ::close(savedInput);
    EXPECT_TRUE(savedThroughZero);
    EXPECT_TRUE(zeroClosedAgain);
    EXPECT_NE(readText(dir / "prism.json").find("third"), std::string::npos);
}

// What an earlier save (or anyone) left at the new file's name gives way to a file of its
// own: a link and the file it names, a second name and its other file, are left alone, and
// a FIFO holds no save. Each save runs in a child with an alarm, so that a save held on the
// FIFO ends the child, not the test.
TEST(ReplacementDatabaseSave, TheNewFileIsWrittenThroughNoLinkAndIntoNoFifo) {
    namespace fs = std::filesystem;
    enum class At { Link, SecondName, Fifo };
    for (const At at : {At::Link, At::SecondName, At::Fifo}) {
        SCOPED_TRACE(at == At::Link ? "a link" : at == At::SecondName ? "a second name" : "a FIFO");
        testkit::TempDir dir;
        testkit::TempDir outside;
        const std::string kOutside = "not the database\n";
        std::ofstream(outside / "other.txt") << kOutside;
        const fs::path newFile = dir / "prism.json.new";
        if (at == At::Link) {
            fs::create_symlink(outside / "other.txt", newFile);
        } else if (at == At::SecondName) {
            fs::create_hard_link(outside / "other.txt", newFile);
        } else {
            ASSERT_EQ(::mkfifo(newFile.c_str(), 0644), 0);
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(60);
            ::_exit(Prism::saveReplacementDatabaseFile(dir.path(), mapWithEntry("saved")) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_EQ(readText(outside / "other.txt"), kOutside);
        EXPECT_EQ(nlohmann::json::parse(readText(dir / "prism.json"), nullptr, false)["textures"][0]["path"], "saved");
        EXPECT_FALSE(fs::exists(fs::symlink_status(newFile)));
    }
}

TEST(ReplacementDatabaseSave, AFailureAtAnyStepKeepsTheDatabase) {
    using Step = Prism::DatabaseSaveStep;
    for (const Step failing : {Step::Write, Step::Sync, Step::Backup, Step::Rename}) {
        testkit::TempDir dir;
        ASSERT_TRUE(Prism::saveReplacementDatabaseFile(dir.path(), mapWithEntry("kept")));
        const std::string before = readText(dir / "prism.json");
        testing::internal::CaptureStderr();
        const bool saved = Prism::saveReplacementDatabaseFile(dir.path(), mapWithEntry("lost"),
                                                              [&](Step step) { return step == failing; });
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(saved) << int(failing);
        EXPECT_FALSE(message.empty()) << int(failing);
        EXPECT_EQ(readText(dir / "prism.json"), before) << int(failing);
        EXPECT_TRUE(nlohmann::json::accept(readText(dir / "prism.json"))) << int(failing);
        EXPECT_FALSE(std::filesystem::exists(dir / "prism.json.new")) << int(failing);
    }
}

// The rename itself failing (the new file gone by then, taken by another process): the
// system's message, no success, and the database and its backup as they were before.
TEST(ReplacementDatabaseSave, ARenameThatFailsIsReported) {
    testkit::TempDir dir;
    ASSERT_TRUE(Prism::saveReplacementDatabaseFile(dir.path(), mapWithEntry("kept")));
    const std::string before = readText(dir / "prism.json");
    testing::internal::CaptureStderr();
    const bool saved =
        Prism::saveReplacementDatabaseFile(dir.path(), mapWithEntry("lost"), [&](Prism::DatabaseSaveStep step) {
            if (step == Prism::DatabaseSaveStep::Rename) {
                std::filesystem::remove(dir / "prism.json.new");
            }
            return false;
        });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No such file or directory\n");
    EXPECT_FALSE(saved);
    EXPECT_EQ(readText(dir / "prism.json"), before);
    EXPECT_EQ(readText(dir / "prism.json.old"), before);
}

// A write the system takes only in part is carried on from where it stopped: a file-size
// limit below the text's length ends the second write with "File too large", and the save
// fails with the database left as it was (none here).
TEST(ReplacementDatabaseSave, AShortWriteGoesOnAndItsFailureIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testkit::TempDir dir;
    const auto saveUnderTheLimit = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit;
        limit.rlim_cur = 100;
        limit.rlim_max = 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = Prism::saveReplacementDatabaseFile(dir.path(), mapWithEntry(std::string(300, 'p')));
        std::_Exit(saved || std::filesystem::exists(dir / "prism.json") ? 1 : 0);
    };
    EXPECT_EXIT(saveUnderTheLimit(), testing::ExitedWithCode(0), "File too large");
}

TEST(ReplacementDatabaseSave, AFolderThatCannotBeWrittenFailsCleanly) {
    testkit::TempDir dir;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Prism::saveReplacementDatabaseFile(dir / "missing", mapWithEntry("x")));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
}

}  // namespace
