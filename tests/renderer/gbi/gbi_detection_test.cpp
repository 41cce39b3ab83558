// Microcode detection over planted text and data segments and a database of the test's own.
#include "gbi_fixture.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace Prism;
using prism_test::GbiFixture;

constexpr uint32_t kText = 0x40000;
constexpr uint32_t kData = 0x50000;

class GbiDetectionTest : public ::testing::Test, public GbiFixture {
protected:
    void SetUp() override {
        for (uint32_t i = 0; i < 0x2000; i++) {
            rdram[kText + i] = uint8_t(i * 7 + 1);
            rdram[kData + i] = uint8_t(i * 13 + 5);
        }
    }
    uint64_t hashOf(uint32_t address, uint32_t count) const { return XXH3_64bits(rdram.data() + address, count); }

    GbiOpTable* detect(const MicrocodeDatabase& db) {
        return detectMicrocode(driver.registry, db, rdram.data(), rdram.size(), kText, kData);
    }
};

const GbiEntry kF3DEX2{"F3DEX2 test", kGbiF3DEX2, {0, 0, 0, 0}, 0};
const GbiEntry kPosLight{"F3DEX2 poslight test", kGbiF3DEX2, {0, 0, 0, 1}, 1};
const GbiEntry kF3DZEX2{"F3DZEX2 test", kGbiF3DZEX2, {0, 1, 0, 0}, 0};
const GbiEntry kS2DEX{"S2DEX test", kGbiS2DEX, {0, 0, 0, 0}, 0};
const GbiEntry kUnsupported{"unsupported test", kGbiUnsupported, {1, 0, 1, 0}, 0};

// The built-in database holds the telling rows of the two 2.08 builds, each segment's byte
// count with its hash and build, and its groups are in byte-count order.
TEST(GbiBuiltInDatabaseTest, HoldsTheTellingRowsOfThe208Builds) {
    const MicrocodeDatabase& db = MicrocodeDatabase::builtIn();
    struct Row {
        bool text;
        uint32_t byteCount;
        uint64_t hash;
        const char* name;
        GbiType type;
    };
    const Row rows[] = {
        {true, 5008, 0xCF55FAE288BFE48DULL, "F3DEX2.fifo 2.08", kGbiF3DEX2},
        {false, 1056, 0x3D4CAB9C82AD3772ULL, "F3DEX2.fifo 2.08", kGbiF3DEX2},
        {true, 6336, 0x9300F34F3B438634ULL, "S2DEX2.fifo 2.08", kGbiS2DEX2},
        {false, 912, 0x507670688A6E0671ULL, "S2DEX2.fifo 2.08", kGbiS2DEX2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.byteCount);
        const std::vector<GbiHashGroup>& groups = row.text ? db.text : db.data;
        const GbiHashGroup* found = nullptr;
        for (const GbiHashGroup& g : groups) {
            if (g.byteCount == row.byteCount && g.hash == row.hash) {
                found = &g;
            }
        }
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(found->entries.size(), 1u);
        EXPECT_STREQ(found->entries[0]->name, row.name);
        EXPECT_EQ(found->entries[0]->type, row.type);
    }
    for (const std::vector<GbiHashGroup>* groups : {&db.text, &db.data}) {
        for (size_t i = 1; i < groups->size(); i++) {
            EXPECT_LE((*groups)[i - 1].byteCount, (*groups)[i].byteCount);
        }
    }
}

TEST_F(GbiDetectionTest, LongerTextMatchAndLaterSharedBuildWin) {
    // Both text groups match; the longer one names F3DZEX2 then S2DEX, and the data group
    // holds all three builds: the last text entry found there wins.
    const MicrocodeDatabase db({{128, hashOf(kText, 128), {&kF3DZEX2, &kS2DEX}}, {64, hashOf(kText, 64), {&kF3DEX2}}},
                               {{256, hashOf(kData, 256), {&kF3DEX2, &kS2DEX, &kF3DZEX2}}});
    EXPECT_EQ(db.text[0].byteCount, 64u);  // sorted by byte count
    GbiOpTable* table = detect(db);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, kGbiS2DEX);
    EXPECT_NE(table->handlers[0xE4], nullptr);
}

TEST_F(GbiDetectionTest, UnsupportedBuildGetsOnlyTheRdpCommandsAndCountsAsFailureInTheDriver) {
    const MicrocodeDatabase db({{64, hashOf(kText, 64), {&kUnsupported}}}, {{64, hashOf(kData, 64), {&kUnsupported}}});
    GbiOpTable* table = detect(db);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->type, kGbiUnsupported);
    EXPECT_EQ(table->hook1, nullptr);
    EXPECT_NE(table->handlers[0xE7], nullptr);
    EXPECT_EQ(table->handlers[0xB8], nullptr);
    EXPECT_EQ(table->flags, (std::array<uint8_t, 4>{1, 0, 1, 0}));

    driver.setDatabase(&db);
    driver.setFallbackFamily(kGbiF3D);
    testing::internal::CaptureStderr();
    driver.selectMicrocode(kText, kData, true);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("decoding as F3D"), std::string::npos);
    ASSERT_NE(driver.currentTable, nullptr);
    EXPECT_EQ(driver.currentTable->type, kGbiF3D);
}

TEST_F(GbiDetectionTest, FamiliesKeepTheirOwnTablesAndTheLastBuildsBytes) {
    const MicrocodeDatabase f3dex2({{64, hashOf(kText, 64), {&kF3DEX2}}}, {{64, hashOf(kData, 64), {&kF3DEX2}}});
    const MicrocodeDatabase poslight({{64, hashOf(kText, 64), {&kPosLight}}}, {{64, hashOf(kData, 64), {&kPosLight}}});
    const MicrocodeDatabase zex({{64, hashOf(kText, 64), {&kF3DZEX2}}}, {{64, hashOf(kData, 64), {&kF3DZEX2}}});
    GbiOpTable* ex2 = detect(f3dex2);
    ASSERT_NE(ex2, nullptr);
    const GbiHandler branch = ex2->handlers[0x04];
    EXPECT_EQ(detect(poslight), ex2);
    EXPECT_EQ(ex2->pointLighting, 1);
    EXPECT_EQ(ex2->flags[3], 1);
    GbiOpTable* z = detect(zex);
    EXPECT_NE(z, ex2);
    EXPECT_EQ(z->type, kGbiF3DZEX2);
    EXPECT_NE(z->handlers[0x04], branch);
    EXPECT_EQ(ex2->handlers[0x04], branch);
    EXPECT_EQ(detect(f3dex2), ex2);
    EXPECT_EQ(ex2->pointLighting, 0);
    EXPECT_EQ(ex2->constants.at(5), 0x1u);
}

// What a run prints when the microcode is not the database's, through the driver as the
// renderer selects a microcode: one line that says so and what the lists are decoded as (or,
// without a fallback family, that the game is not supported), then the name the data
// carries, with the sizes an F3DEX or S2DEX build of version 2 records; and the message of a
// database whose matching groups share no build.
TEST_F(GbiDetectionTest, FailuresPrintTheirDiagnostics) {
    const std::string missing = "[prism] microcode at 0x040000/0x050000 is not in the microcode database; ";
    const std::string decoded = missing + "decoding its display lists as F3D\n";
    const std::string unsupported =
        "Unable to find a matching GBI in the current database. This game is not supported in HLE.\n";
    const std::string f3dex2 = "RSP Gfx ucode F3DEX       fifo 2.08  made-up test build";
    const std::string named = decoded + "Detected name in data: ";
    // The sizes of both builds at their places in the data segment (N64 byte order): F3DEX2
    // text 0x1230 + 0x45 + 1, data 0xABC; S2DEX2 text 0xF00 + 0x21 + 1.
    const std::pair<uint32_t, std::vector<uint8_t>> sizes[] = {{0x410, {0x00, 0x00, 0x12, 0x30}},
                                                               {0x414, {0x00, 0x45}},
                                                               {0x380, {0x0A, 0xBC}},
                                                               {0x31C, {0x00, 0x00, 0x0F, 0x00}},
                                                               {0x320, {0x00, 0x21}}};
    for (const auto& [offset, bytes] : sizes) {
        for (size_t k = 0; k < bytes.size(); k++) {
            setN64Byte(kData + offset + uint32_t(k), bytes[k]);
        }
    }
    const std::string f3dexSizes = "Detected text size is 0x1276\nEstimated data size is 0xABC\n";
    struct Case {
        const char* name;
        const char* dataText;  // planted at the data start (N64 byte order); null leaves the bytes
        bool textMatches;
        bool dataShared;
        GbiType fallback;
        std::string expected;  // the whole log
    };
    const Case cases[] = {
        {"no match, no name", nullptr, false, true, kGbiF3D, decoded},
        {"no match, no fallback", nullptr, false, true, 0, unsupported},
        // Only a display-list family is a fallback: not the RDP commands alone, nor a number past the last.
        {"RDP-only fallback", nullptr, false, true, kGbiRdp, unsupported},
        {"last family as fallback", nullptr, false, true, kGbiL3DEX2,
         missing + "decoding its display lists as L3DEX2\n"},
        {"fallback past the last family", nullptr, false, true, kGbiTypeCount,
         unsupported},
        {"no match, F3DEX2 name", f3dex2.c_str(), false, true, kGbiF3D, named + f3dex2 + "\n" + f3dexSizes},
        {"name ends at its line's end", "RSP Gfx ucode F3DEX       fifo 2.08  made-up test build\nXYZZY", false,
         true, kGbiF3D, named + f3dex2 + "\n" + f3dexSizes},
        {"S2DEX2 name", "RSP Gfx ucode S2DEX  fifo 2.05  test", false, true, kGbiF3D,
         named + "RSP Gfx ucode S2DEX  fifo 2.05  test\nDetected text size is 0xF22\n"},
        {"F3DEX of version 1", "RSP Gfx ucode F3DEX       fifo 1.23  test", false, true, kGbiF3D,
         named + "RSP Gfx ucode F3DEX       fifo 1.23  test\n"},
        {"S2DEX of version 1", "RSP Gfx ucode S2DEX  fifo 1.05  test", false, true, kGbiF3D,
         named + "RSP Gfx ucode S2DEX  fifo 1.05  test\n"},
        {"version 2 of another build", "RSP Gfx ucode F3D fifo 2.08  test", false, true, kGbiF3D,
         named + "RSP Gfx ucode F3D fifo 2.08  test\n"},
        {"a name of four characters", "RSP2", false, true, kGbiF3D, named + "RSP2\n"},
        {"no shared build", nullptr, true, false, kGbiF3D,
         "Unable to find a GBI that is shared between the text and data segment. Is the GBI database configured "
         "incorrectly?\n[prism] microcode at 0x040000/0x050000: decoding as F3D\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dataText != nullptr) {
            const std::string text(c.dataText);
            for (size_t k = 0; k <= text.size(); k++) {
                setN64Byte(kData + 0x100 + uint32_t(k), k < text.size() ? uint8_t(text[k]) : 0);
            }
        }
        const MicrocodeDatabase db({{64, c.textMatches ? hashOf(kText, 64) : 1, {&kF3DEX2}}},
                                   {{64, hashOf(kData, 64), {c.dataShared ? &kF3DEX2 : &kS2DEX}}});
        // A renderer of its own: nothing selected before.
        DisplayListDriver run;
        run.setRendererState(state.get());
        run.setDatabase(&db);
        run.setFallbackFamily(c.fallback);
        testing::internal::CaptureStderr();
        run.selectMicrocode(kText, kData, true);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(run.currentTable != nullptr, c.expected.find("decoding") != std::string::npos);
    }
    driver.setRendererState(state.get());
}

// The sizes a build records are read as zeros past the end of RDRAM: with RDRAM ending at the
// text size's word, only the bytes before the end count, whatever the memory beyond holds.
TEST_F(GbiDetectionTest, RecordedSizesPastRdramsEndReadAsZeros) {
    const std::string name = "RSP Gfx ucode F3DEX       fifo 2.08  test";
    for (size_t k = 0; k <= name.size(); k++) {
        setN64Byte(kData + 0x100 + uint32_t(k), k < name.size() ? uint8_t(name[k]) : 0);
    }
    setN64Byte(kData + 0x380, 0x0A);
    setN64Byte(kData + 0x381, 0xBC);
    // Memory beyond the end: the word at 0x410 and the half at 0x414 hold non-zero bytes.
    for (uint32_t k = 0; k < 8; k++) {
        setN64Byte(kData + 0x410 + k, uint8_t(0x31 + k));
    }
    const MicrocodeDatabase db({{64, 1, {&kF3DEX2}}}, {{64, hashOf(kData, 64), {&kF3DEX2}}});
    const uint64_t fullSize = state->rdramSize;
    state->rdramSize = kData + 0x410;
    DisplayListDriver run;
    run.setRendererState(state.get());
    run.setDatabase(&db);
    run.setFallbackFamily(kGbiF3D);
    testing::internal::CaptureStderr();
    run.selectMicrocode(kText, kData, true);
    const std::string log = testing::internal::GetCapturedStderr();
    state->rdramSize = fullSize;
    EXPECT_NE(log.find("Detected name in data: " + name + "\nDetected text size is 0x1\nEstimated data size is 0xABC\n"),
              std::string::npos)
        << log;
    driver.setRendererState(state.get());
}

TEST_F(GbiDetectionTest, ProbeGroupPrintsTheHashAtItsLength) {
    const MicrocodeDatabase db({{96, kGbiProbeHash, {}}}, {{64, hashOf(kData, 64), {&kF3DEX2}}});
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    detect(db);
    testing::internal::GetCapturedStderr();
    char expected[64];
    std::snprintf(expected, sizeof expected, "HASH: 0x%016llXULL SIZE: 0x60",
                  static_cast<unsigned long long>(hashOf(kText, 96)));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(expected), std::string::npos);
}

TEST_F(GbiDetectionTest, SegmentsNearRdramsEndHashWithoutReadingPastIt) {
    const uint32_t text = kRDRAMBytes - 32;
    const MicrocodeDatabase db({{5008, 0x1234, {&kF3DEX2}}}, {{64, hashOf(kData, 64), {&kF3DEX2}}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(detectMicrocode(driver.registry, db, rdram.data(), rdram.size(), text, kRDRAMBytes - 8), nullptr);
    testing::internal::GetCapturedStderr();
}

// Past the end of RDRAM a segment's bytes hash as zeros whatever the memory beyond holds: a
// text segment 16 bytes from the end matches the hash of its 16 bytes and 16 zeros.
TEST_F(GbiDetectionTest, SegmentBytesPastRdramsEndHashAsZeros) {
    const uint64_t size = kRDRAMBytes - 0x1000;
    const uint32_t text = uint32_t(size - 16);
    // The 16 bytes before the segment and the 48 past the end are not zero either.
    for (uint32_t i = 0; i < 80; i++) {
        rdram[text - 16 + i] = uint8_t(0x5A ^ i);
    }
    std::array<uint8_t, 32> expected = {};
    std::memcpy(expected.data(), rdram.data() + text, 16);
    const MicrocodeDatabase db({{32, XXH3_64bits(expected.data(), expected.size()), {&kF3DEX2}}},
                               {{64, hashOf(kData, 64), {&kF3DEX2}}});
    EXPECT_NE(detectMicrocode(driver.registry, db, rdram.data(), size, text, kData), nullptr);
}

// The build the driver selects hands the RSP its no-near-clipping byte (the second flag), its
// point-lighting byte and its family's constants.
TEST_F(GbiDetectionTest, SelectedBuildHandsTheRspItsFlagsAndConstants) {
    struct Row {
        const GbiEntry* entry;
        uint8_t noN, pointLighting;
    };
    for (const Row& row : {Row{&kF3DZEX2, 1, 0}, Row{&kPosLight, 0, 1}}) {
        SCOPED_TRACE(row.entry->name);
        const MicrocodeDatabase db({{64, hashOf(kText, 64), {row.entry}}}, {{64, hashOf(kData, 64), {row.entry}}});
        driver.setDatabase(&db);
        driver.lastTextAddress = 0;  // each row is a new selection
        driver.selectMicrocode(kText, kData, true);
        EXPECT_EQ(rsp().noN, row.noN);
        EXPECT_EQ(rsp().pointLighting, row.pointLighting);
        EXPECT_EQ(rsp().cullBothMask, 0x600u);
        EXPECT_EQ(rsp().cullFrontMask, 0x200u);
        EXPECT_EQ(rsp().projectionFlag, 0x4u);
        EXPECT_EQ(rsp().loadFlag, 0x2u);
        EXPECT_EQ(rsp().pushFlag, 0x1u);
        EXPECT_EQ(rsp().shadingSmoothMask, 0x200000u);
    }
}

// A microcode missing from the database is reported at each change of the microcode's
// addresses, and not again while they stay; each failing pair is decoded under the fallback
// family.
TEST_F(GbiDetectionTest, DriverReportsAMissingMicrocodeAtEachChangeOfAddresses) {
    driver.setFallbackFamily(kGbiF3D);
    const std::string line = " is not in the microcode database; decoding its display lists as F3D\n";
    testing::internal::CaptureStderr();
    driver.selectMicrocode(kText, kData, true);
    driver.selectMicrocode(kText, kData, true);
    driver.selectMicrocode(kText, kData, false);
    driver.selectMicrocode(kText + 0x100, kData, true);
    driver.selectMicrocode(kText + 0x100, kData + 0x100, true);
    driver.selectMicrocode(kText, kData, true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[prism] microcode at 0x040000/0x050000" + line + "[prism] microcode at 0x040100/0x050000" + line +
                       "[prism] microcode at 0x040100/0x050100" + line + "[prism] microcode at 0x040000/0x050000" +
                       line);
    ASSERT_NE(driver.currentTable, nullptr);
    EXPECT_EQ(driver.currentTable->type, kGbiF3D);
    EXPECT_EQ(driver.lastTextAddress, kText);
    EXPECT_EQ(driver.lastDataAddress, kData);
    // Both addresses lose their top byte and their low three bits, and keep every bit between.
    testing::internal::CaptureStderr();
    driver.selectMicrocode(0xFF3FFFFFu, 0x01E00107u, true);
    EXPECT_EQ(driver.lastTextAddress, 0x3FFFF8u);
    EXPECT_EQ(driver.lastDataAddress, 0xE00100u);
    driver.selectMicrocode(0xFFFFFFFFu, 0xFFFFFFFFu, true);
    EXPECT_EQ(driver.lastTextAddress, 0xFFFFF8u);
    EXPECT_EQ(driver.lastDataAddress, 0xFFFFF8u);
    testing::internal::GetCapturedStderr();
}

}  // namespace
