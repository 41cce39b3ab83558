// Seeded damage to every file a pack holds: zip archives, databases, DDS and PNG images and
// low-mip caches. Whatever the bytes, each reader ends in a clear result, nothing it reports
// reaches past the limits, and nothing crashes (the runs also go under the sanitizers; the
// GPU runs under the validation layer).
#include "prism/replacements/file_system.h"
#include "prism/replacements/low_mip_cache.h"
#include "prism/replacements/replacement_database.h"
#include "prism/replacements/replacement_image.h"

#include "replacement_gpu_fixture.h"
#include "platform/input_file.h"
#include "testkit/byte_mutator.h"
#include "testkit/pack_images.h"
#include "testkit/pack_zip.h"
#include "testkit/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using testkit::ByteMutator;
using testkit::PackZipMethod;

// Inputs tried per test. The last count serves both GPU tests, where an accepted input also costs
// a submit and a wait.
constexpr int kZipRuns = 2500;
constexpr int kDatabaseRuns = 2500;
constexpr int kImageRuns = 600;

TEST(PackMutationTest, DamagedArchivesOpenOrFailCleanly) {
    testkit::TempDir temp;
    // The seed archive mixes a directory entry, a name with a backslash and stored, deflated and
    // Zstandard data, so damage can land in the handling of each.
    const auto archive = testkit::pack_zip_image({
        {"pack/", {}},
        {"pack/prism.json", testkit::text_bytes(R"({"textures": []})"), PackZipMethod::Deflate},
        {"pack/a.dds", testkit::image_like_bytes(700, 1), PackZipMethod::Zstd},
        {"pack\\b.png", testkit::image_like_bytes(300, 2), PackZipMethod::Store},
        {"pack/c.bin", testkit::image_like_bytes(900, 3), PackZipMethod::Deflate},
    });
    const auto zip64 = testkit::pack_zip64_image({{"a.dds", testkit::image_like_bytes(200, 4)}, {"b", {1, 2}}});
    ByteMutator mutator(0x7061636B7A697031ull);
    const auto path = temp.path() / "damaged.zip";
    int opened = 0;
    // Oversized entries and empty files are reported on stderr: keep the log quiet.
    testing::internal::CaptureStderr();
    for (int run = 0; run < kZipRuns; run++) {
        std::vector<uint8_t> bytes;
        // Of every eight runs one is noise, one damages the zip64 archive and six damage the
        // ordinary one: 313, 313 and 1874 of the 2500.
        switch (run % 8) {
            case 0: bytes = mutator.noise(4096); break;
            case 1: bytes = mutator.mutate(zip64); break;
            default: bytes = mutator.mutate(archive); break;
        }
        // A fresh file each time: rewriting one in place makes the file system flush it.
        std::filesystem::remove(path);
        testkit::write_file(path, bytes);
        // The base folder changes with a period of 3 and the input with a period of 8, so each
        // kind of input meets both: run 1 opens a zip64 archive at its root, run 9 opens one at
        // "pack".
        auto zip = Prism::FileSystemZip::create(path, run % 3 == 0 ? "pack" : "");
        if (zip == nullptr) {
            continue;
        }
        opened++;
        const auto end = zip->end();
        std::vector<uint8_t> buffer;
        for (auto it = zip->begin(); !it->equals(*end); it->increment()) {
            const std::string name = it->path();
            // A name the iterator hands out must also be found by lookup, even when the damage hit
            // the name itself.
            EXPECT_TRUE(zip->exists(name));
            const uint64_t size = zip->getSize(name);
            EXPECT_LE(size, Prism::kMaxPackFileSize);
            // A damaged size field can claim far more than the archive holds, so only entries of
            // up to 1 MiB get a buffer. The result of the load is ignored, since damaged data may
            // well fail to unpack; what matters is that it stays inside the buffer.
            if (size <= (1u << 20)) {
                buffer.assign(size, 0);
                zip->load(name, buffer.data(), buffer.size());
            }
        }
    }
    // Ends the capture and drops the text. A failed ASSERT inside the loop would return before
    // this call and leave stderr captured, so the loop uses EXPECT.
    testing::internal::GetCapturedStderr();
    // The run reaches the reading of entries, not only the directory checks.
    EXPECT_GT(opened, kZipRuns / 8);
}

TEST(PackMutationTest, DamagedDatabasesReadWholeOrNotAtAll) {
    // In the raw string the double backslash is a JSON escape, so the third path is "..\outside",
    // which points out of the pack.
    const std::string text = R"({
        "configuration": {"autoPath": "prism", "configurationVersion": 3, "hashVersion": 2,
                          "defaultOperation": "stall", "defaultShift": "none"},
        "textures": [
            {"path": "ui/a", "hashes": {"prism": "00000000000000aa", "rice": "r#1_all"}, "operation": "preload"},
            {"hashes": {"prismv1": "0123456789abcdef"}, "shift": "half"},
            {"path": "..\\outside", "hashes": {"prism": "bb"}}
        ],
        "operationFilters": [{"wildcard": "ui/*", "operation": "stream"}, {"wildcard": "**?*"}],
        "shiftFilters": [{"wildcard": "*.png", "shift": "auto"}],
        "extraFiles": ["x"]
    })";
    testkit::TempDir temp;
    // The files match the first two textures: "ui/a" lacks its extension in the database, and the
    // entry without a path has its hash as a file name, here in upper case.
    testkit::write_file(temp.path() / "ui" / "a.dds", std::string("a"));
    testkit::write_file(temp.path() / "0123456789ABCDEF.png", std::string("b"));
    const Prism::FileSystemDirectory pack(temp.path());
    ByteMutator mutator(0x6461746162617365ull);
    int read = 0;
    for (int run = 0; run < kDatabaseRuns; run++) {
        const auto bytes = run % 10 == 0 ? mutator.noise(256) : mutator.mutate(testkit::text_bytes(text));
        // Through the bounded reader the texture cache reads a pack's database with.
        Prism::ReplacementDatabase database;
        nlohmann::json document;
        if (!platform::parse_bounded_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                          document)) {
            continue;
        }
        // Only the JSON library's own exceptions count as a refusal; another type escapes and
        // fails the test.
        try {
            database = document.get<Prism::ReplacementDatabase>();
        } catch (const nlohmann::json::exception&) {
            continue;
        }
        read++;
        // The first written text is the reference, not the damaged input, which may spell the same
        // database differently. Reading it back and writing it again must give the same text.
        const std::string written = nlohmann::json(database).dump(4);
        ASSERT_EQ(nlohmann::json(nlohmann::json::parse(written).get<Prism::ReplacementDatabase>()).dump(4), written);
        Prism::ReplacementResolvedPathMap resolved;
        std::unordered_set<std::string> requested;
        // Whatever paths the damage produced, a resolved one must name a file that exists in the
        // pack. Resolving nothing is fine.
        database.resolvePaths(&pack, 0, resolved, requested);
        for (const auto& [hash, path] : resolved) {
            ASSERT_TRUE(pack.exists(path.relativePath)) << path.relativePath;
        }
    }
    // More than 62 of the 2500 inputs must get this far, or the checks above prove little.
    EXPECT_GT(read, kDatabaseRuns / 40);
}

class ImageMutationTest : public prism_test::ReplacementGpuTest {
protected:
    // As a member the buffer would outlive the base TearDown, so it is released first.
    void TearDown() override {
        staging.reset();
        ReplacementGpuTest::TearDown();
    }

    // Records the upload and runs it when the reader accepted the bytes.
    template <typename Reader>
    bool runOnce(Reader reader) {
        commandList->begin();
        const bool accepted = reader();
        if (accepted) {
            submitAndWait();
        } else {
            // A refused input may already have recorded commands. The list is closed but not
            // submitted, which leaves it ready for the next begin().
            commandList->end();
        }
        return accepted;
    }

    std::unique_ptr<rhi::RenderBuffer> staging;
};

TEST_F(ImageMutationTest, DamagedImagesUploadOrFailCleanly) {
    // The data lengths fit the undamaged images exactly. The 30 x 30 DXT5 chain has 64, 16 and 4
    // blocks of 16 bytes, 1344 in all; the 8 x 8 one with four levels takes 256 + 64 + 16 + 4 =
    // 340.
    const std::vector<std::vector<uint8_t>> seeds = {
        testkit::dds_legacy_file(30, 30, 3, {0x4, testkit::four_cc("DXT5")}, testkit::image_like_bytes(1344, 1)),
        testkit::dds_dx10_file(28, 8, 8, 4, testkit::image_like_bytes(340, 2)),
        testkit::dds_legacy_file(5, 3, 1, {0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                                 testkit::image_like_bytes(60, 3)),
        testkit::png_file(7, 5, 3, testkit::image_like_bytes(105, 4)),
        testkit::png_file(4, 4, 4, testkit::image_like_bytes(64, 5)),
    };
    ByteMutator mutator(0x696D616765736473ull);
    int accepted = 0;
    for (int run = 0; run < kImageRuns; run++) {
        const auto bytes = mutator.mutate(seeds[run % seeds.size()]);
        // Declared outside the lambda so that the texture is still alive when runOnce submits the
        // recorded upload.
        std::unique_ptr<Prism::Texture> texture;
        accepted += runOnce([&] {
            texture = Prism::decodeReplacementImage(device.get(), commandList.get(), bytes, staging);
            return texture != nullptr;
        });
        if (texture != nullptr) {
            ASSERT_LE(texture->width, Prism::kMaxReplacementTextureSize);
            ASSERT_LE(texture->height, Prism::kMaxReplacementTextureSize);
        }
    }
    EXPECT_GT(accepted, 0);
}

TEST_F(ImageMutationTest, DamagedLowMipCachesLoadWholeOrNotAtAll) {
    auto rows = [](uint32_t count, uint32_t pitch, uint32_t seed) {
        return testkit::LowMipLevel{testkit::image_like_bytes(size_t(count) * pitch, seed), pitch};
    };
    // Block-compressed levels count rows of blocks: 8 x 8 in format 71 has 2 rows of 16 bytes, and
    // its 4 x 4 and 2 x 2 levels one row of 8 each.
    const auto file = testkit::low_mip_cache_file({
        {0, 16, 8, 28, "a.dds", {rows(8, 64, 1), rows(4, 32, 2)}},
        {2, 8, 8, 71, "b\\c.png", {rows(2, 16, 3), rows(1, 8, 4), rows(1, 8, 5)}},
        {3, 3, 5, 87, "d.dds", {rows(5, 12, 6)}},
    });
    ByteMutator mutator(0x6C6F776D69707331ull);
    int accepted = 0;
    for (int run = 0; run < kImageRuns; run++) {
        const auto bytes = run % 10 == 0 ? mutator.noise(2048) : mutator.mutate(file);
        Prism::LowMipTextureMap map;
        uint64_t counter = 0;
        const bool loaded = runOnce([&] {
            return Prism::loadLowMipCache(device.get(), commandList.get(), bytes.data(), bytes.size(), staging, map,
                                          counter);
        });
        accepted += loaded;
        uint64_t sum = 0;
        for (const auto& [path, texture] : map) {
            sum += texture.texture->memorySize;
        }
        // Holds for refused files too: their map must be empty, so the sum and the counter are
        // both 0. Damage in the second entry must not leave the first one loaded or counted.
        ASSERT_EQ(counter, sum);
        if (!loaded) {
            ASSERT_TRUE(map.empty());
        }
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
