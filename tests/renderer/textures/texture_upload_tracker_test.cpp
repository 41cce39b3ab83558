// The upload tracker: each hash queued once, forgotten hashes queued again, and the dump
// files of a texture written once, byte for byte.
#include "prism/textures/texture_upload_tracker.h"
#include "prism/textures/tmem_hasher.h"
#include "testkit/temp_dir.h"
#include "testkit/texture_cache_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <iterator>
#include <string>
#include <vector>

namespace prism_test {
namespace {

using Prism::LoadType;
using Prism::RDPLoadRecord;
using Prism::RDPTile;

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string readText(const std::filesystem::path& path) {
    const auto bytes = readFile(path);
    return {bytes.begin(), bytes.end()};
}

class TextureUploadTrackerTest : public TextureCacheTest {
protected:
    void SetUp() override {
        TextureCacheTest::SetUp();
        rdram.resize(0x10000);
        for (size_t i = 0; i < rdram.size(); i++) {
            rdram[i] = uint8_t(i * 13 + (i >> 8));
        }
        tmem.resize(4096);
        for (size_t i = 0; i < tmem.size(); i++) {
            tmem[i] = uint8_t(i * 5 + 1);
        }
        loads.resize(512);
        inputs.rdram = rdram.data();
        inputs.rdramSize = rdram.size();
        inputs.tmem = tmem.data();
        inputs.loads = loads.data();

        // A 16-bit texture of 16 x 4 at TMEM word 0, tile-loaded from 0x1000 with ult 8 (two
        // rows) and lrt 20: 4 rows of 32 bytes from 0x1040.
        drawTile.fmt = 0;
        drawTile.siz = 2;
        drawTile.line = 4;
        drawTile.cms = 1;
        drawTile.cmt = 2;
        drawTile.masks = 4;
        drawTile.maskt = 2;
        drawTile.lrs = 60;
        drawTile.lrt = 12;
        RDPLoadRecord& load = loads[0];
        load.type = LoadType::Tile;
        load.tile.siz = 2;
        load.tile.ult = 8;
        load.tile.lrs = 60;
        load.tile.lrt = 20;
        load.texture = {0x1000, 0, 2, 16};
        // The palette, TLUT-loaded at word 256 from row 1 of a 16-wide image at 0x2000 (32
        // bytes a row), its entries 4 to 15: they start 32 + 8 bytes in, 12 entries of 8 bytes.
        RDPLoadRecord& palette = loads[256];
        palette.type = LoadType::TLUT;
        palette.tile.tmem = 256;
        palette.tile.uls = 4 << 2;
        palette.tile.lrs = 15 << 2;
        palette.tile.ult = 1 << 2;
        palette.tile.lrt = 1 << 2;
        palette.texture = {0x2000, 0, 2, 16};
    }

    std::vector<uint8_t> rdram;
    std::vector<uint8_t> tmem;
    std::vector<RDPLoadRecord> loads;
    Prism::TextureTrackerInputs inputs;
    RDPTile drawTile;
    Prism::TextureUploadTracker tracker;
    testkit::TempDir dumps;
};

TEST_F(TextureUploadTrackerTest, DumpFilesAreWrittenByteForByte) {
    inputs.dumpPath = dumps.path();
    const uint64_t hash = tracker.queueTileHash(inputs, cache.get(), 1, drawTile, 16, 4, 0xC000);
    EXPECT_EQ(hash, Prism::TMEMHasher::hash(tmem.data(), drawTile, 16, 4, 0xC000, 5));
    const std::string base = Prism::textureDumpName(hash, 5);
    ASSERT_EQ(base.size(), 19u);

    EXPECT_EQ(readFile(dumps / (base + ".tmem")), tmem);
    EXPECT_EQ(readFile(dumps / (base + ".rice.rdram")),
              std::vector<uint8_t>(rdram.begin() + 0x1040, rdram.begin() + 0x1040 + 128));
    EXPECT_EQ(readFile(dumps / (base + ".rice.palette.rdram")),
              std::vector<uint8_t>(rdram.begin() + 0x2028, rdram.begin() + 0x2028 + 96));
    EXPECT_EQ(readText(dumps / (base + ".tile.json")), R"({
    "height": 4,
    "tile": {
        "cms": 1,
        "cmt": 2,
        "fmt": 0,
        "line": 4,
        "lrs": 60,
        "lrt": 12,
        "masks": 4,
        "maskt": 2,
        "palette": 0,
        "shifts": 0,
        "shiftt": 0,
        "siz": 2,
        "tmem": 0,
        "uls": 0,
        "ult": 0
    },
    "tlut": "IA16",
    "width": 16
})");
    EXPECT_EQ(readText(dumps / (base + ".rice.json")), R"({
    "texture": {
        "address": 4096,
        "fmt": 0,
        "siz": 2,
        "width": 16
    },
    "tile": {
        "cms": 0,
        "cmt": 0,
        "fmt": 0,
        "line": 0,
        "lrs": 60,
        "lrt": 20,
        "masks": 0,
        "maskt": 0,
        "palette": 0,
        "shifts": 0,
        "shiftt": 0,
        "siz": 2,
        "tmem": 0,
        "uls": 0,
        "ult": 8
    },
    "type": "Tile"
})");
    const std::string palette = readText(dumps / (base + ".rice.palette.json"));
    EXPECT_NE(palette.find(R"("type": "TLUT")"), std::string::npos);
    EXPECT_NE(palette.find(R"("address": 8192)"), std::string::npos);

    // Only this texture's files, all in the dump folder.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dumps.path())) {
        EXPECT_EQ(entry.path().filename().string().rfind(base, 0), 0u) << entry.path();
        files++;
    }
    EXPECT_EQ(files, 6u);
}

// What has a dump file's name stays as it was: a link and the file it names, a FIFO (which
// holds no writer), a folder; a second name of another file is replaced by a file of its own,
// the other file kept. The names that are free still get their files. The dump runs in a
// child with an alarm, so that a write held on the FIFO ends the child, not the test.
TEST_F(TextureUploadTrackerTest, DumpFilesAreWrittenThroughNoLinkAndIntoNoFifo) {
    namespace fs = std::filesystem;
    inputs.dumpPath = dumps.path();
    const uint64_t hash = Prism::TMEMHasher::hash(tmem.data(), drawTile, 16, 4, 0xC000, 5);
    const fs::path base = dumps / Prism::textureDumpName(hash, 5);
    const auto at = [&](const char* suffix) { return fs::path(base.string() + suffix); };
    testkit::TempDir outside;
    const std::string kOutside = "not a dump\n";
    std::ofstream(outside / "linked.txt") << kOutside;
    std::ofstream(outside / "named.txt") << kOutside;
    fs::create_symlink(outside / "linked.txt", at(".tmem"));
    fs::create_hard_link(outside / "named.txt", at(".rice.rdram"));
    ASSERT_EQ(::mkfifo(at(".rice.json").c_str(), 0644), 0);
    fs::create_directory(at(".tile.json"));

    // Queued already, so that the child only dumps and takes no lock that one of the cache's
    // threads may have held at the fork.
    tracker.queuedHashes.insert(hash);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        tracker.queueTileHash(inputs, cache.get(), 1, drawTile, 16, 4, 0xC000);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the dump did not come back (status " << status << ")";

    EXPECT_EQ(readText(outside / "linked.txt"), kOutside);
    EXPECT_EQ(readText(outside / "named.txt"), kOutside);
    EXPECT_TRUE(fs::is_symlink(at(".tmem")));
    EXPECT_EQ(fs::status(at(".rice.json")).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_directory(at(".tile.json")));
    EXPECT_EQ(fs::hard_link_count(at(".rice.rdram")), 1u);
    EXPECT_EQ(readFile(at(".rice.rdram")), std::vector<uint8_t>(rdram.begin() + 0x1040, rdram.begin() + 0x1040 + 128));
    EXPECT_EQ(readFile(at(".rice.palette.rdram")),
              std::vector<uint8_t>(rdram.begin() + 0x2028, rdram.begin() + 0x2028 + 96));
    EXPECT_NE(readText(at(".rice.palette.json")).find(R"("type": "TLUT")"), std::string::npos);
    // Nothing else left in the folder: no temporary file.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dumps.path())) files++;
    EXPECT_EQ(files, 6u);
}

// A 4-bit tile's palette is the TLUT load of its palette number (256 + 16 x the low four bits).
TEST_F(TextureUploadTrackerTest, AFourBitTileTakesTheTLUTLoadOfItsPalette) {
    inputs.dumpPath = dumps.path();
    loads[256 + 16] = loads[256];
    loads[256 + 16].texture.address = 0x3000;
    RDPTile fourBit = drawTile;
    fourBit.siz = 0;
    fourBit.palette = 1;
    const uint64_t hash = tracker.queueTileHash(inputs, cache.get(), 1, fourBit, 16, 4, 0x8000);
    const std::string palette = readText(dumps / (Prism::textureDumpName(hash, 5) + ".rice.palette.json"));
    EXPECT_NE(palette.find(R"("address": 12288)"), std::string::npos) << palette;
    // Palette 0x1F is palette 15: every one of the low four bits counts, the fifth does not.
    loads[256 + 16 * 15] = loads[256];
    loads[256 + 16 * 15].texture.address = 0x3400;
    fourBit.palette = 0x1F;
    // Palette 15's own bytes, so that its hash is not palette 1's (the TMEM pattern repeats
    // every 256 bytes).
    std::fill(tmem.begin() + 2048 + 15 * 128, tmem.end(), uint8_t(0xA5));
    const uint64_t last = tracker.queueTileHash(inputs, cache.get(), 1, fourBit, 16, 4, 0x8000);
    const std::string lastPalette = readText(dumps / (Prism::textureDumpName(last, 5) + ".rice.palette.json"));
    EXPECT_NE(lastPalette.find(R"("address": 13312)"), std::string::npos) << lastPalette;
    cache->waitForGPUUploads();
}

// TMEM ranges are dumped for sizes from 1 to 4096 on each side.
TEST_F(TextureUploadTrackerTest, TMEMRangesAreDumpedUpTo4096OnEachSide) {
    inputs.dumpPath = dumps.path();
    struct Case {
        uint32_t width, height;
        bool dumped;
    };
    const Case cases[] = {{4096, 1, true}, {4097, 1, false}, {1, 4096, true},
                          {1, 4097, false}, {0, 1, false},    {1, 0, false}};
    uint32_t start = 0;
    for (const Case& c : cases) {
        const uint64_t hash = tracker.queueTMEMHash(inputs, cache.get(), 0, drawTile, start, 64, c.width, c.height, 0);
        start += 128;
        EXPECT_EQ(std::filesystem::exists(dumps / (Prism::textureDumpName(hash, 5) + ".tile.json")), c.dumped)
            << c.width << " x " << c.height;
    }
    cache->waitForGPUUploads();
}

TEST_F(TextureUploadTrackerTest, EachHashQueuesOnceAndAForgottenHashQueuesAgainWithoutASecondDump) {
    inputs.dumpPath = dumps.path();
    const uint64_t hash = tracker.queueTileHash(inputs, cache.get(), 0, drawTile, 16, 4, 0x4000);
    EXPECT_EQ(tracker.queueTileHash(inputs, cache.get(), 0, drawTile, 16, 4, 0x4000), hash);
    cache->waitForGPUUploads();
    uint32_t index = 0;
    ASSERT_TRUE(cache->useTexture(hash, 0, index));
    const Prism::Texture* first = cache->getTexture(index);
    ASSERT_NE(first->texture, nullptr);
    const std::string base = Prism::textureDumpName(hash, 5);
    EXPECT_NE(readText(dumps / (base + ".tile.json")).find(R"("tlut": "None")"), std::string::npos);
    EXPECT_EQ(tracker.queuedHashes.size(), 1u);
    std::filesystem::remove_all(dumps.path());
    std::filesystem::create_directories(dumps.path());

    std::vector<uint64_t> evicted;
    ASSERT_TRUE(cache->evictTextures(8, evicted));
    tracker.forgetHashes(evicted);
    EXPECT_FALSE(cache->useTexture(hash, 8, index));
    tracker.queueTileHash(inputs, cache.get(), 9, drawTile, 16, 4, 0x4000);
    cache->waitForGPUUploads();
    ASSERT_TRUE(cache->useTexture(hash, 9, index));
    EXPECT_EQ(cache->getTexture(index)->creationFrame, 9u);
    EXPECT_TRUE(std::filesystem::is_empty(dumps.path()));
}

TEST_F(TextureUploadTrackerTest, RawTMEMHashesAndKnownHashes) {
    inputs.dumpPath = dumps.path();
    // A palette identified by its bytes: width and height 0, so nothing is dumped.
    const uint64_t palette = tracker.queueTMEMHash(inputs, cache.get(), 0, drawTile, 2048, 2048, 0, 0, 0);
    std::vector<uint8_t> expected(tmem.begin() + 2048, tmem.end());
    expected.insert(expected.end(), {0x00, 0x08, 0x00, 0x08});
    EXPECT_EQ(palette, XXH3_64bits(expected.data(), expected.size()));
    // Width 0 alone, with rows, dumps nothing either.
    EXPECT_EQ(tracker.queueTMEMHash(inputs, cache.get(), 0, drawTile, 2048, 2048, 0, 4, 0), palette);
    EXPECT_TRUE(std::filesystem::is_empty(dumps.path()));

    tracker.queueKnownHash(inputs, cache.get(), 0, 32, 16, 0x1234);
    tracker.queueKnownHash(inputs, cache.get(), 0, 32, 16, 0x1234);
    cache->waitForGPUUploads();
    uint32_t index = 0;
    ASSERT_TRUE(cache->useTexture(palette, 0, index));
    const Prism::Texture* raw = cache->getTexture(index);
    EXPECT_EQ(raw->bytesTMEM, tmem);
    EXPECT_EQ(raw->texture, nullptr);
    EXPECT_FALSE(raw->decodeTMEM);  // raw bytes, looked up by hash: nothing to decode
    ASSERT_TRUE(cache->useTexture(0x1234, 0, index));
    EXPECT_TRUE(cache->getTexture(index)->bytesTMEM.empty());
    EXPECT_FALSE(cache->getTexture(index)->decodeTMEM);  // a known hash has no TMEM to decode
    EXPECT_EQ(tracker.queuedHashes.size(), 2u);
}

TEST_F(TextureUploadTrackerTest, LoadRangesAreClippedToRDRAM) {
    inputs.dumpPath = dumps.path();
    // A load running past the end of RDRAM (128 bytes from 0xFFC0), and one whose rows run
    // backwards (a negative count) from beyond RDRAM.
    loads[0].texture.address = 0xFF80;
    drawTile.tmem = 0;
    const uint64_t hash = tracker.queueTileHash(inputs, cache.get(), 0, drawTile, 16, 4, 0);
    const std::string base = Prism::textureDumpName(hash, 5);
    EXPECT_EQ(readFile(dumps / (base + ".rice.rdram")).size(), 64u);
    EXPECT_FALSE(std::filesystem::exists(dumps / (base + ".rice.palette.rdram")));

    // A load that starts at the end of RDRAM has no byte inside it: no RDRAM file at all.
    loads[16].texture.address = 0x10000;
    RDPTile atTheEnd = drawTile;
    atTheEnd.tmem = 16;
    const uint64_t past = tracker.queueTileHash(inputs, cache.get(), 0, atTheEnd, 16, 4, 0);
    const std::string pastBase = Prism::textureDumpName(past, 5);
    EXPECT_TRUE(std::filesystem::exists(dumps / (pastBase + ".rice.json")));
    EXPECT_FALSE(std::filesystem::exists(dumps / (pastBase + ".rice.rdram")));

    // A load from RDRAM's first byte keeps that byte: the 4 rows of 32 bytes from 0.
    loads[24] = loads[0];
    loads[24].tile.ult = 0;
    loads[24].tile.lrt = 12;
    loads[24].texture.address = 0;
    RDPTile atTheStart = drawTile;
    atTheStart.tmem = 24;
    const uint64_t first = tracker.queueTileHash(inputs, cache.get(), 0, atTheStart, 16, 4, 0);
    EXPECT_EQ(readFile(dumps / (Prism::textureDumpName(first, 5) + ".rice.rdram")),
              std::vector<uint8_t>(rdram.begin(), rdram.begin() + 128));

    loads[8].type = LoadType::Tile;
    loads[8].tile.ult = 40;
    loads[8].tile.lrt = 4;
    loads[8].texture = {0x20000, 0, 2, 16};
    RDPTile backwards = drawTile;
    backwards.tmem = 8;
    const uint64_t other = tracker.queueTileHash(inputs, cache.get(), 0, backwards, 16, 4, 0);
    const std::string otherBase = Prism::textureDumpName(other, 5);
    EXPECT_FALSE(std::filesystem::exists(dumps / (otherBase + ".rice.rdram")));
    EXPECT_TRUE(std::filesystem::exists(dumps / (otherBase + ".rice.json")));
    cache->waitForGPUUploads();
}

// Without RDRAM bytes (a size but no memory) the dump has its description and no RDRAM file.
TEST_F(TextureUploadTrackerTest, WithoutRDRAMNoRDRAMFileIsWritten) {
    inputs.dumpPath = dumps.path();
    inputs.rdram = nullptr;
    drawTile.tmem = 0;
    const uint64_t hash = tracker.queueTileHash(inputs, cache.get(), 0, drawTile, 16, 4, 0);
    const std::string base = Prism::textureDumpName(hash, 5);
    EXPECT_TRUE(std::filesystem::exists(dumps / (base + ".rice.json")));
    EXPECT_FALSE(std::filesystem::exists(dumps / (base + ".rice.rdram")));
    cache->waitForGPUUploads();
}

// Block loads: whole-texel coordinates, the words from uls to lrs, and rows at least the
// drawn tile's line long.
TEST_F(TextureUploadTrackerTest, BlockLoadsDumpTheirWordsFromTheLoadStart) {
    inputs.dumpPath = dumps.path();
    struct Case {
        uint16_t tmem, line;
        uint8_t loadSiz;
        uint16_t uls, ult, lrs;
        uint8_t imageSiz;
        uint16_t imageWidth;
        uint32_t width, height;
        uint32_t start, count;
    };
    const Case cases[] = {
        // 16-bit: (1031 - 8) >> 2 words and one more, from (8 >> 2) texels of 2 bytes in.
        {0, 4, 2, 8, 0, 1031, 2, 16, 16, 4, 0x3004, 2048},
        // Two rows of 32 bytes down; the drawn tile's 20-word line makes 4 rows of 160 bytes.
        {8, 20, 2, 0, 2, 63, 2, 16, 16, 4, 0x3040, 640},
        // 32-bit: words of two texels.
        {16, 1, 3, 0, 0, 15, 3, 4, 2, 1, 0x3000, 64},
    };
    for (const Case& c : cases) {
        RDPLoadRecord& load = loads[c.tmem];
        load.type = LoadType::Block;
        load.tile = RDPTile();
        load.tile.siz = c.loadSiz;
        load.tile.uls = c.uls;
        load.tile.ult = c.ult;
        load.tile.lrs = c.lrs;
        load.texture = {0x3000, 0, c.imageSiz, c.imageWidth};
        RDPTile draw = drawTile;
        draw.tmem = c.tmem;
        draw.line = c.line;
        const uint64_t hash = tracker.queueTileHash(inputs, cache.get(), 0, draw, c.width, c.height, 0);
        const std::string base = Prism::textureDumpName(hash, 5);
        EXPECT_EQ(readFile(dumps / (base + ".rice.rdram")),
                  std::vector<uint8_t>(rdram.begin() + c.start, rdram.begin() + c.start + c.count))
            << c.tmem;
    }
    cache->waitForGPUUploads();
}

// Load records and tiles as a display list could leave them, every field at random: the
// dumps read only inside RDRAM and TMEM (checked under AddressSanitizer) and write only
// files named by their hash into the dump folder.
TEST_F(TextureUploadTrackerTest, SeededRandomLoadsDumpOnlyInsideTheirBounds) {
    inputs.dumpPath = dumps.path();
    std::mt19937 random(31);
    const auto randomTile = [&] {
        RDPTile t;
        t.fmt = uint8_t(random());
        t.siz = uint8_t(random());
        t.line = uint16_t(random());
        t.tmem = uint16_t(random());
        t.palette = uint8_t(random());
        t.uls = uint16_t(random());
        t.ult = uint16_t(random());
        t.lrs = uint16_t(random());
        t.lrt = uint16_t(random());
        return t;
    };
    for (auto& load : loads) {
        load.type = LoadType(random() % 4);
        load.tile = randomTile();
        load.texture = {uint32_t(random()) % 0x20000, uint8_t(random()), uint8_t(random()), uint16_t(random())};
    }
    std::set<std::string> names;
    for (int i = 0; i < 60; i++) {
        RDPTile t = randomTile();
        t.siz = uint8_t(random() % 4);
        const uint32_t width = random() % 64 + 1;
        const uint32_t height = random() % 64 + 1;
        const uint32_t tlut = (i % 2 == 0) ? 0 : 0xC000;
        tracker.dumpTexture(inputs, uint64_t(i) + 1, t, width, height, tlut);
        names.insert(Prism::textureDumpName(uint64_t(i) + 1, 5));
    }
    for (const auto& entry : std::filesystem::directory_iterator(dumps.path())) {
        const std::string file = entry.path().filename().string();
        EXPECT_EQ(names.count(file.substr(0, 19)), 1u) << file;
        if (file.size() > 19 && file.substr(19) == ".rice.rdram") {
            EXPECT_LE(entry.file_size(), rdram.size()) << file;
        }
    }
}

}  // namespace
}  // namespace prism_test
