// The Controller Pak on files: initialisation, notes, reads and writes, bad files.
#include "dedara/pak.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dedara/controller_device.h"
#include "dedara/save.h"
#include "files_fixture.h"
#include "testkit/planted_links.h"
#include "testkit/testkit.h"

namespace {

using namespace filestest;
using testkit::ContextBuilder;

constexpr uint64_t kPadWithPak = (uint64_t{2} << 32) | 1;
constexpr uint64_t kPadOnly = 1;
std::array<uint64_t, 8> g_devices{};
uint64_t device_info(int port) { return port >= 0 && port < 8 ? g_devices[port] : 0; }

constexpr uint32_t kRecords = 0x80250000u;  // the game keeps its records 104 bytes apart
constexpr uint32_t kName = 0x80251000u;
constexpr uint32_t kExt = 0x80251020u;
constexpr uint32_t kNoteOut = 0x80251040u;
constexpr uint32_t kBuffer = 0x80260000u;
constexpr uint16_t kCompany = 0x3031;
constexpr uint32_t kGame = 0x4E424D45;  // "NBME"

uint32_t record_of(int port) { return kRecords + 104u * static_cast<uint32_t>(port); }

class PakTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        dedara::set_data_folder_path(dir_.path());
        dedara::set_save_file("", "bmk.us");
        g_devices.fill(0);
        g_devices[0] = kPadWithPak;
        dedara::set_controller_device_info_callback(device_info);
        dedara::reset_pak_for_tests();
        ::unsetenv("BMK_PFS_LOG");
        const char name[] = "BRAWLMARK SAVE#Z";
        for (uint32_t i = 0; i < 16; ++i) dedara::sb(rdram_, kName + i, static_cast<uint8_t>(name[i]));
        for (uint32_t i = 0; i < 4; ++i) dedara::sb(rdram_, kExt + i, "EXT1"[i]);
    }
    void TearDown() override {
        dedara::set_controller_device_info_callback(nullptr);
        dedara::reset_saves_for_tests();
        dedara::reset_pak_for_tests();
        dedara::set_data_folder_path({});
        RdramTest::TearDown();
    }

    int64_t init(int port) {
        ContextBuilder c(rdram_);
        c.arg(0, 0x80270000u).arg(1, record_of(port)).arg(2, static_cast<uint32_t>(port));
        dedara::osPfsInit_dedara(rdram_, c);
        return c->v0;
    }
    int64_t allocate(int port, uint32_t size, uint16_t company = kCompany, uint32_t game = kGame) {
        ContextBuilder c(rdram_);
        c.arg(0, record_of(port)).arg(1, company).arg(2, game).arg(3, kName);
        c.arg(4, kExt).arg(5, size).arg(6, kNoteOut);
        dedara::osPfsAllocateFile_dedara(rdram_, c);
        return c->v0;
    }
    int64_t find(int port, uint16_t company = kCompany, uint32_t game = kGame) {
        ContextBuilder c(rdram_);
        c.arg(0, record_of(port)).arg(1, company).arg(2, game).arg(3, kName).arg(4, kExt).arg(5, kNoteOut);
        dedara::osPfsFindFile_dedara(rdram_, c);
        return c->v0;
    }
    int64_t remove(int port) {
        ContextBuilder c(rdram_);
        c.arg(0, record_of(port)).arg(1, kCompany).arg(2, kGame).arg(3, kName).arg(4, kExt);
        dedara::osPfsDeleteFile_dedara(rdram_, c);
        return c->v0;
    }
    int64_t read_write(int port, uint32_t note, uint32_t mode, uint32_t offset, uint32_t count,
                       uint32_t buffer = kBuffer) {
        ContextBuilder c(rdram_);
        c.arg(0, record_of(port)).arg(1, note).arg(2, mode).arg(3, offset).arg(4, count).arg(5, buffer);
        dedara::osPfsReadWriteFile_dedara(rdram_, c);
        return c->v0;
    }
    int32_t free_bytes(int port) {
        ContextBuilder c(rdram_);
        c.arg(0, record_of(port)).arg(1, 0x80251050u);
        dedara::pfs_free_bytes_dedara(rdram_, c);
        EXPECT_EQ(c->v0, 0);
        return dedara::lw(rdram_, 0x80251050);
    }
    int32_t notes_in_use(int port) {
        ContextBuilder c(rdram_);
        c.arg(0, record_of(port)).arg(1, 0x80251060u).arg(2, 0x80251064u);
        dedara::pfs_file_count_dedara(rdram_, c);
        EXPECT_EQ(dedara::lw(rdram_, 0x80251060), 16);
        return dedara::lw(rdram_, 0x80251064);
    }
    int32_t note_out() const { return dedara::lw(rdram_, kNoteOut); }
    fs::path port1() const { return dir_ / "saves" / "controllerpak_port1"; }

    TempDir dir_;
};

TEST_F(PakTest, InitialisationAnswersByTheDeviceOnThePort) {
    g_devices[1] = kPadOnly;
    g_devices[2] = (uint64_t{1} << 32) | 1;  // a rumble pak, say
    EXPECT_EQ(init(1), dedara::kPfsNoPak);
    EXPECT_EQ(init(2), dedara::kPfsOtherAccessory);
    EXPECT_EQ(init(3), dedara::kPfsNoController);
    EXPECT_FALSE(fs::exists(dir_ / "saves" / "controllerpak_port2"));
    dedara::set_controller_device_info_callback(nullptr);
    EXPECT_EQ(init(0), dedara::kPfsNoController);
}

TEST_F(PakTest, FirstInitialisationMakesTheFolderAndFillsTheRecord) {
    for (uint32_t off = 0; off < 104; off += 4) dedara::sw(rdram_, record_of(0) + off, 0xEEEEEEEE);
    ASSERT_EQ(init(0), dedara::kPfsOk);
    EXPECT_EQ(slurp(port1() / "controllerpak_header.bin"), std::string(512, '\0'));
    const uint32_t r = record_of(0);
    EXPECT_EQ(dedara::lw(rdram_, r + 0), 1);
    EXPECT_EQ(dedara::lwu(rdram_, r + 4), 0x80270000u);
    EXPECT_EQ(dedara::lw(rdram_, r + 8), 0);
    for (uint32_t off = 12; off <= 76; off += 4) EXPECT_EQ(dedara::lw(rdram_, r + off), 0) << off;
    EXPECT_EQ(dedara::lw(rdram_, r + 80), 16);
    EXPECT_EQ(dedara::lw(rdram_, r + 84), 8);
    EXPECT_EQ(dedara::lw(rdram_, r + 88), 16);
    EXPECT_EQ(dedara::lw(rdram_, r + 92), 24);
    EXPECT_EQ(dedara::lw(rdram_, r + 96), 5);
    EXPECT_EQ(dedara::lbu(rdram_, r + 100), 1);
    EXPECT_EQ(dedara::lbu(rdram_, r + 101), 0);
    EXPECT_EQ(dedara::lhu(rdram_, r + 102), 0xEEEE);  // not written

    spit(port1() / "controllerpak_header.bin", std::string(512, '\x01'));
    ASSERT_EQ(init(0), dedara::kPfsOk);
    EXPECT_EQ(slurp(port1() / "controllerpak_header.bin"), std::string(512, '\x01'));
}

// The preparation helper checks its own port, beside the checks of its callers.
TEST_F(PakTest, PreparingAPortMakesItsHeaderOnPortsZeroToThreeOnly) {
    const struct {
        int port;
        bool made;
    } cases[] = {{-1, false}, {0, true}, {3, true}, {4, false}};
    for (const auto& c : cases) {
        const fs::path folder = dir_ / "saves" / ("controllerpak_port" + std::to_string(c.port + 1));
        EXPECT_EQ(dedara::pak_prepare_port(c.port), c.made) << c.port;
        EXPECT_EQ(fs::exists(folder), c.made) << c.port;
        if (c.made) {
            EXPECT_EQ(slurp(folder / "controllerpak_header.bin"), std::string(512, '\0')) << c.port;
        }
    }
    // A header that is there already is kept as it is, and the port is ready.
    const fs::path header = dir_ / "saves" / "controllerpak_port1" / "controllerpak_header.bin";
    spit(header, std::string(512, '\x21'));
    EXPECT_TRUE(dedara::pak_prepare_port(0));
    EXPECT_EQ(slurp(header), std::string(512, '\x21'));
}

// The readers answer false, with an empty entry or the buffer as it was, when the file they
// read is missing, is a folder, or ends before what they read: a header of 40 bytes holds
// entry 0 (bytes 0-31) but not entry 1; a note file of 256 bytes holds bytes 250-255 only.
TEST_F(PakTest, TheReadersAnswerFalseWhereTheFileHoldsNothing) {
    const fs::path folder = dir_ / "saves" / "controllerpak_port1";
    fs::create_directories(folder);
    dedara::PakNoteEntry entry;
    entry.size = 5;
    uint8_t buffer[6] = {9, 9, 9, 9, 9, 9};
    const uint8_t untouched[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(dedara::pak_read_header_entry(0, 0, entry));  // no header
    EXPECT_EQ(entry.size, 0u);
    EXPECT_FALSE(dedara::pak_read_note(0, 0, 0, buffer, 6));  // no note file
    EXPECT_EQ(std::memcmp(buffer, untouched, 6), 0);

    fs::create_directory(folder / "controllerpak_header.bin");
    fs::create_directory(folder / "controllerpak_file_0.bin");
    entry.size = 5;
    EXPECT_FALSE(dedara::pak_read_header_entry(0, 0, entry));
    EXPECT_EQ(entry.size, 0u);
    EXPECT_FALSE(dedara::pak_read_note(0, 0, 0, buffer, 6));
    EXPECT_EQ(std::memcmp(buffer, untouched, 6), 0);
    fs::remove(folder / "controllerpak_header.bin");
    fs::remove(folder / "controllerpak_file_0.bin");

    std::string header(40, '\0');
    header[0] = 7;  // entry 0: size 7
    header[32] = 8;
    spit(folder / "controllerpak_header.bin", header);
    EXPECT_TRUE(dedara::pak_read_header_entry(0, 0, entry));
    EXPECT_EQ(entry.size, 7u);
    EXPECT_FALSE(dedara::pak_read_header_entry(0, 1, entry));
    EXPECT_EQ(entry.size, 0u);

    spit(folder / "controllerpak_file_0.bin", std::string(256, '\x44'));
    EXPECT_TRUE(dedara::pak_read_note(0, 0, 250, buffer, 6));
    EXPECT_EQ(buffer[0], 0x44);
    EXPECT_EQ(buffer[5], 0x44);
    EXPECT_FALSE(dedara::pak_read_note(0, 0, 251, buffer, 6));
}

// The note and header helpers take ports 0 to 3 and notes 0 to 15 only: outside them they
// answer false and neither make, read nor write the files planted under those numbers.
TEST_F(PakTest, TheFileHelpersTakeOnlyThePaksPortsAndNotes) {
    const struct {
        int port, note;
        bool ok;
    } cases[] = {{-1, 0, false}, {4, 0, false}, {0, -1, false}, {0, 16, false}, {0, 0, true}, {3, 15, true}};
    const std::string planted(512, '\x5A');
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " " + std::to_string(c.note));
        const fs::path folder = dir_ / "saves" / ("controllerpak_port" + std::to_string(c.port + 1));
        const fs::path note = folder / ("controllerpak_file_" + std::to_string(c.note) + ".bin");
        fs::create_directories(folder);
        spit(folder / "controllerpak_header.bin", planted);
        if (!c.ok) spit(note, planted);

        EXPECT_EQ(dedara::pak_create_note_file(c.port, c.note, 300), c.ok);
        EXPECT_EQ(slurp(note), c.ok ? std::string(512, '\0') : planted);
        const uint8_t bytes[3] = {1, 2, 3};
        EXPECT_EQ(dedara::pak_write_note(c.port, c.note, 100, bytes, 3), c.ok);
        uint8_t back[3] = {9, 9, 9};
        EXPECT_EQ(dedara::pak_read_note(c.port, c.note, 100, back, 3), c.ok);
        EXPECT_EQ(back[0], c.ok ? 1 : 9);
        EXPECT_EQ(back[2], c.ok ? 3 : 9);
        if (!c.ok) {
            EXPECT_EQ(slurp(note), planted);
        }

        dedara::PakNoteEntry entry;
        entry.size = 0x300;
        entry.game_code = kGame;
        entry.company_code = kCompany;
        EXPECT_EQ(dedara::pak_write_header_entry(c.port, c.note, entry), c.ok);
        dedara::PakNoteEntry read;
        EXPECT_EQ(dedara::pak_read_header_entry(c.port, c.note, read), c.ok);
        EXPECT_EQ(read.game_code, c.ok ? kGame : 0u);
        if (!c.ok) {
            EXPECT_EQ(slurp(folder / "controllerpak_header.bin"), planted);
        }
    }
}

TEST_F(PakTest, AllocatingANoteWritesItsEntryAndFile) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    EXPECT_EQ(free_bytes(0), 31488);
    ASSERT_EQ(allocate(0, 768), dedara::kPfsOk);
    EXPECT_EQ(note_out(), 0);
    EXPECT_EQ(slurp(port1() / "controllerpak_file_0.bin"), std::string(768, '\0'));
    EXPECT_EQ(free_bytes(0), 30720);
    EXPECT_EQ(notes_in_use(0), 1);

    const std::string header = slurp(port1() / "controllerpak_header.bin");
    ASSERT_EQ(header.size(), 512u);
    const std::string expect = std::string("\x00\x03\x00\x00", 4) + "EMBN" + "10" + "EXT1" +
                               std::string("BRAWLMARK SAVE#Z", 16) + std::string(2, '\0');
    EXPECT_EQ(header.substr(0, 32), expect);
    EXPECT_EQ(header.substr(32), std::string(480, '\0'));

    ASSERT_EQ(allocate(0, 768), dedara::kPfsOk);  // the same identity again: a second note
    EXPECT_EQ(note_out(), 1);
    EXPECT_EQ(allocate(0, 256, 0, kGame), dedara::kPfsFailed);
    EXPECT_EQ(allocate(0, 256, kCompany, 0), dedara::kPfsFailed);
}

TEST_F(PakTest, AllocationAnswersWhenEntriesOrPagesRunOut) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(allocate(0, 256, kCompany, kGame + i), dedara::kPfsOk) << i;
    EXPECT_EQ(allocate(0, 256, kCompany, 1), dedara::kPfsNoFreeEntry);
    EXPECT_EQ(notes_in_use(0), 16);

    g_devices[1] = kPadWithPak;
    ASSERT_EQ(init(1), dedara::kPfsOk);
    ASSERT_EQ(allocate(1, 120 * 256), dedara::kPfsOk);
    EXPECT_EQ(allocate(1, 4 * 256, kCompany, 2), dedara::kPfsNoFreePages);
    EXPECT_EQ(allocate(1, 0xFFFFFFFFu, kCompany, 2), dedara::kPfsNoFreePages);
    EXPECT_EQ(allocate(1, 3 * 256, kCompany, 2), dedara::kPfsOk);
    EXPECT_EQ(free_bytes(1), 0);
}

TEST_F(PakTest, PagesAreCountedAsTheNoteFilesAreSized) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 300), dedara::kPfsOk);
    EXPECT_EQ(fs::file_size(port1() / "controllerpak_file_0.bin"), 512u);
    EXPECT_EQ(free_bytes(0), (123 - 2) * 256);
    // 2049 bytes take 9 pages each: the 14th such note does not fit.
    for (int i = 1; i < 14; ++i) ASSERT_EQ(allocate(0, 2049, kCompany, kGame + i), dedara::kPfsOk) << i;
    EXPECT_EQ(free_bytes(0), (123 - 2 - 13 * 9) * 256);
    EXPECT_EQ(allocate(0, 2049, kCompany, 1), dedara::kPfsNoFreePages);
}

TEST_F(PakTest, FindAndDeleteGoByTheWholeIdentity) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 768, kCompany, kGame + 1), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 768), dedara::kPfsOk);
    dedara::sw(rdram_, kNoteOut, 0xFFFFFFFF);
    ASSERT_EQ(find(0), dedara::kPfsOk);
    EXPECT_EQ(note_out(), 1);

    dedara::sb(rdram_, kExt + 3, '2');  // another extension
    EXPECT_EQ(find(0), dedara::kPfsFailed);
    dedara::sb(rdram_, kExt + 3, '1');
    dedara::sb(rdram_, kName + 15, 'X');  // another name, in its last byte
    EXPECT_EQ(find(0), dedara::kPfsFailed);
    dedara::sb(rdram_, kName + 15, 'Z');
    EXPECT_EQ(find(0, kCompany + 1), dedara::kPfsFailed);  // another company
    EXPECT_EQ(find(0, kCompany, kGame + 2), dedara::kPfsFailed);  // another game
    ASSERT_EQ(find(0, kCompany, kGame + 1), dedara::kPfsOk);
    EXPECT_EQ(note_out(), 0);
    EXPECT_EQ(find(0, 0, kGame), dedara::kPfsFailed);
    EXPECT_EQ(find(0, kCompany, 0), dedara::kPfsFailed);

    ASSERT_EQ(remove(0), dedara::kPfsOk);
    EXPECT_FALSE(fs::exists(port1() / "controllerpak_file_1.bin"));
    EXPECT_EQ(slurp(port1() / "controllerpak_header.bin").substr(32, 32), std::string(32, '\0'));
    EXPECT_EQ(find(0), dedara::kPfsFailed);
    EXPECT_EQ(remove(0), dedara::kPfsFailed);
    EXPECT_EQ(notes_in_use(0), 1);

    // A header holding entries of company 0 or game 0 (a header file is outside input):
    // a search for either still fails, whichever of the two is 0.
    dedara::PakNoteEntry planted;
    ASSERT_TRUE(dedara::pak_read_header_entry(0, 0, planted));
    planted.game_code = kGame;
    planted.company_code = 0;
    ASSERT_TRUE(dedara::pak_write_header_entry(0, 2, planted));
    planted.company_code = kCompany;
    planted.game_code = 0;
    ASSERT_TRUE(dedara::pak_write_header_entry(0, 3, planted));
    EXPECT_EQ(find(0, 0, kGame), dedara::kPfsFailed);
    EXPECT_EQ(find(0, kCompany, 0), dedara::kPfsFailed);
}

TEST_F(PakTest, ReadsAndWritesGoThroughTheNoteFile) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 768), dedara::kPfsOk);
    for (uint32_t i = 0; i < 768; ++i) dedara::sb(rdram_, kBuffer + i, static_cast<uint8_t>(i * 7));
    ASSERT_EQ(read_write(0, 0, 1, 0, 768), dedara::kPfsOk);
    const std::string file = slurp(port1() / "controllerpak_file_0.bin");
    for (uint32_t i = 0; i < 768; ++i) ASSERT_EQ(static_cast<uint8_t>(file[i]), static_cast<uint8_t>(i * 7)) << i;

    for (uint32_t i = 0; i < 768; ++i) dedara::sb(rdram_, kBuffer + i, 0);
    ASSERT_EQ(read_write(0, 0, 0, 0, 768), dedara::kPfsOk);
    for (uint32_t i = 0; i < 768; ++i) ASSERT_EQ(dedara::lbu(rdram_, kBuffer + i), static_cast<uint8_t>(i * 7)) << i;

    ASSERT_EQ(read_write(0, 0, 0, 736, 32), dedara::kPfsOk);
    EXPECT_EQ(dedara::lbu(rdram_, kBuffer), static_cast<uint8_t>(736 * 7));
    EXPECT_EQ(read_write(0, 0, 0, 0, 0), dedara::kPfsOk);
    EXPECT_EQ(read_write(0, 0, 2, 0, 64), dedara::kPfsOk);  // neither read nor write
    EXPECT_EQ(slurp(port1() / "controllerpak_file_0.bin"), file);
}

// A note other than the first goes to its own file on its own port: port 0, note 1 is
// file 1 in the first port's folder, and the first note's file is left alone.
TEST_F(PakTest, EachNoteHasItsOwnFileOnItsPort) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 256), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 256, kCompany, kGame + 1), dedara::kPfsOk);
    ASSERT_EQ(note_out(), 1);
    const std::string first = slurp(port1() / "controllerpak_file_0.bin");
    for (uint32_t i = 0; i < 64; ++i) dedara::sb(rdram_, kBuffer + i, static_cast<uint8_t>(0x40 + i));
    ASSERT_EQ(read_write(0, 1, 1, 32, 64), dedara::kPfsOk);
    const std::string second = slurp(port1() / "controllerpak_file_1.bin");
    ASSERT_EQ(second.size(), 256u);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(static_cast<uint8_t>(second[32 + i]), 0x40 + i) << i;
    EXPECT_EQ(slurp(port1() / "controllerpak_file_0.bin"), first);
    for (uint32_t i = 0; i < 64; ++i) dedara::sb(rdram_, kBuffer + i, 0);
    ASSERT_EQ(read_write(0, 1, 0, 32, 64), dedara::kPfsOk);
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(dedara::lbu(rdram_, kBuffer + i), 0x40 + i) << i;
}

// A request the Pak cannot serve answers 5. A failed read still hands the game the
// zero-filled buffer of the count it asked for (the bytes behind it stay); a failed write
// leaves the game's buffer and the note as they were.
TEST_F(PakTest, BadRequestsAnswer5AndAFailedReadZeroesTheGameBuffer) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 768), dedara::kPfsOk);
    spit(port1() / "controllerpak_file_0.bin", std::string(768, '\x5A'));
    struct Case {
        const char* what;
        uint32_t note, mode, offset, count;
        uint32_t zeroed;  // bytes of the game's buffer the answer clears
    };
    const Case cases[] = {
        {"offset 16", 0, 0, 16, 64, 64},
        {"count 100", 0, 0, 0, 100, 100},
        {"past the end", 0, 0, 512, 512, 512},
        {"one block past the end", 0, 0, 768, 32, 32},
        {"no such note", 3, 0, 0, 32, 32},
        {"note 99", 99, 0, 0, 32, 32},
        {"negative offset", 0, 0, 0xFFFFFFE0u, 32, 32},
        {"write, offset 16", 0, 1, 16, 64, 0},
        {"write past the end", 0, 1, 768, 32, 0},
        {"write, no such note", 3, 1, 0, 32, 0},
        // -32 bytes from offset 64: the end would wrap round to 32, inside the file. A
        // negative count has no buffer to hand back.
        {"negative count", 0, 0, 64, 0xFFFFFFE0u, 0},
        {"negative count, write", 0, 1, 64, 0xFFFFFFE0u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t i = 0; i < 1024; ++i) dedara::sb(rdram_, kBuffer + i, 0x77);
        EXPECT_EQ(read_write(0, c.note, c.mode, c.offset, c.count), dedara::kPfsFailed);
        for (uint32_t i = 0; i < 1024; ++i)
            ASSERT_EQ(dedara::lbu(rdram_, kBuffer + i), i < c.zeroed ? 0x00 : 0x77) << i;
        EXPECT_EQ(slurp(port1() / "controllerpak_file_0.bin"), std::string(768, '\x5A'));
    }
    for (uint32_t i = 0; i < 1024; ++i) dedara::sb(rdram_, kBuffer + i, 0x77);

    // Note files planted under the numbers beside the Pak's 16 notes: 15 is a note, 16 and -1
    // are not, whatever lies on disk under their names.
    spit(port1() / "controllerpak_file_15.bin", std::string(768, '\x5A'));
    spit(port1() / "controllerpak_file_16.bin", std::string(768, '\x5A'));
    spit(port1() / "controllerpak_file_-1.bin", std::string(768, '\x5A'));
    for (const uint32_t note : {16u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(static_cast<int32_t>(note));
        for (uint32_t i = 0; i < 64; ++i) dedara::sb(rdram_, kBuffer + i, 0x77);
        EXPECT_EQ(read_write(0, note, 1, 0, 32), dedara::kPfsFailed);
        EXPECT_EQ(dedara::lbu(rdram_, kBuffer), 0x77);
        EXPECT_EQ(read_write(0, note, 0, 0, 32), dedara::kPfsFailed);
        for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(dedara::lbu(rdram_, kBuffer + i), i < 32 ? 0x00 : 0x77) << i;
    }
    EXPECT_EQ(slurp(port1() / "controllerpak_file_16.bin"), std::string(768, '\x5A'));
    EXPECT_EQ(slurp(port1() / "controllerpak_file_-1.bin"), std::string(768, '\x5A'));
    EXPECT_EQ(read_write(0, 15, 0, 0, 32), dedara::kPfsOk);
    for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(dedara::lbu(rdram_, kBuffer + i), 0x5A) << i;
    EXPECT_EQ(dedara::lbu(rdram_, kBuffer + 32), 0x77);

    // A folder in place of the note file.
    for (uint32_t i = 0; i < 64; ++i) dedara::sb(rdram_, kBuffer + i, 0x77);
    fs::remove(port1() / "controllerpak_file_0.bin");
    fs::create_directory(port1() / "controllerpak_file_0.bin");
    EXPECT_EQ(read_write(0, 0, 1, 0, 32), dedara::kPfsFailed);
    EXPECT_EQ(dedara::lbu(rdram_, kBuffer), 0x77);
    EXPECT_EQ(read_write(0, 0, 0, 0, 32), dedara::kPfsFailed);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(dedara::lbu(rdram_, kBuffer + i), i < 32 ? 0x00 : 0x77) << i;

    // A record whose channel is no port.
    dedara::sw(rdram_, record_of(0) + 8, 9);
    EXPECT_EQ(allocate(0, 256), dedara::kPfsFailed);
    EXPECT_EQ(free_bytes(0), 0);
}

// A buffer that lies wholly or partly outside the writable RDRAM is neither read nor
// written, for a read that would succeed as for one that fails; the last 32 bytes inside
// are a buffer like any other.
TEST_F(PakTest, ABufferOutsideRdramIsNeitherReadNorWritten) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 768), dedara::kPfsOk);
    spit(port1() / "controllerpak_file_0.bin", std::string(768, '\x5A'));
    const uint32_t last = 0x80000000u + 0x20000000u - 32u;
    struct Place {
        const char* what;
        uint32_t buffer, offset, count;
    };
    const Place outside[] = {
        {"straddling the end", last, 0, 64},       {"past the end", last + 32, 0, 32},
        {"KSEG1 past the end", 0xA0000000u, 0, 32}, {"an unmapped low page", 0x00001000u, 0, 32},
        {"outside, bad offset", last + 32, 16, 32}, {"wrapping round", 0xFFFFFFE0u, 0, 64},
        {"2 GiB from inside", kBuffer, 0, 0x7FFFFFE0u},
    };
    for (const Place& p : outside) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(read_write(0, 0, 0, p.offset, p.count, p.buffer), dedara::kPfsFailed);
        EXPECT_EQ(read_write(0, 0, 1, p.offset, p.count, p.buffer), dedara::kPfsFailed);
        EXPECT_EQ(slurp(port1() / "controllerpak_file_0.bin"), std::string(768, '\x5A'));
    }
    for (uint32_t i = 0; i < 32; ++i) dedara::sb(rdram_, last + i, 0x11);
    EXPECT_EQ(read_write(0, 0, 0, 0, 32, last), dedara::kPfsOk);
    for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(dedara::lbu(rdram_, last + i), 0x5A) << i;
    for (uint32_t i = 0; i < 32; ++i) dedara::sb(rdram_, last + i, 0x11);
    EXPECT_EQ(read_write(0, 0, 0, 16, 32, last), dedara::kPfsFailed);
    for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(dedara::lbu(rdram_, last + i), 0x00) << i;
    EXPECT_EQ(dedara::lbu(rdram_, last - 1), 0x00);  // cleared RDRAM before the buffer, untouched
    EXPECT_EQ(read_write(0, 0, 2, 0, 32, 0xA0000000u), dedara::kPfsOk);  // nothing to transfer
}

// A delete whose steps fail answers 5: the header reached through a link is not written
// (the note stays, the file behind the link too), and a folder with content in place of the
// note's file is not removed (the entry is cleared first).
TEST_F(PakTest, ADeleteWhoseStepsFailAnswers5) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 256), dedara::kPfsOk);
    const fs::path header = port1() / "controllerpak_header.bin";
    const fs::path outside = dir_ / "outside.bin";
    fs::copy_file(header, outside);
    fs::remove(header);
    fs::create_symlink(outside, header);
    const std::string before = slurp(outside);
    testing::internal::CaptureStderr();
    EXPECT_EQ(remove(0), dedara::kPfsFailed);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(outside), before);
    EXPECT_TRUE(fs::exists(port1() / "controllerpak_file_0.bin"));

    fs::remove(header);
    fs::copy_file(outside, header);
    fs::remove(port1() / "controllerpak_file_0.bin");
    fs::create_directories(port1() / "controllerpak_file_0.bin" / "inside");
    EXPECT_EQ(remove(0), dedara::kPfsFailed);
    EXPECT_EQ(slurp(header).substr(0, 32), std::string(32, '\0'));
    EXPECT_TRUE(fs::is_directory(port1() / "controllerpak_file_0.bin" / "inside"));
}

// A note whose file cannot be made (a folder with content lies in its place) is not
// allocated: the answer is 5 and its entry stays free.
TEST_F(PakTest, AnAllocationWhoseFileCannotBeMadeLeavesNoEntry) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    fs::create_directories(port1() / "controllerpak_file_0.bin" / "inside");
    testing::internal::CaptureStderr();
    EXPECT_EQ(allocate(0, 256), dedara::kPfsFailed);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp(port1() / "controllerpak_header.bin"), std::string(512, '\0'));
    EXPECT_EQ(notes_in_use(0), 0);
    EXPECT_EQ(free_bytes(0), 123 * 256);
}

TEST_F(PakTest, BrokenHeaderFiles) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 256), dedara::kPfsOk);
    // A short header: entries past its end read as free; writing one extends the file.
    spit(port1() / "controllerpak_header.bin", slurp(port1() / "controllerpak_header.bin").substr(0, 40));
    EXPECT_EQ(notes_in_use(0), 1);
    ASSERT_EQ(allocate(0, 256, kCompany, kGame + 1), dedara::kPfsOk);
    EXPECT_EQ(notes_in_use(0), 2);

    // A folder in place of the header.
    fs::remove(port1() / "controllerpak_header.bin");
    fs::create_directory(port1() / "controllerpak_header.bin");
    ASSERT_EQ(init(0), dedara::kPfsOk);
    EXPECT_EQ(notes_in_use(0), 0);
    EXPECT_EQ(allocate(0, 256, kCompany, kGame + 2), dedara::kPfsFailed);
    EXPECT_EQ(find(0), dedara::kPfsFailed);
}

// Links planted at the Pak's file names, to a file outside the data folder (a symbolic
// or a hard link) or leading nowhere. Nothing is written through them: writes in place
// are refused with one line and answer 5; creating the header or a note removes the
// link with one line and makes a plain file. Reads still follow links.
TEST_F(PakTest, PlantedLinksAreNeverWrittenThrough) {
    enum class Planted { Outside, Dangling, Hard };
    enum class Act { Init, Allocate, Write, Read };
    const char* const refused_link = " is a link; nothing was written through it\n";
    const char* const refused_name = " is a second name of another file; nothing was written to it\n";
    const char* const removed_link = " was a link; removed the link (what it named is left alone)\n";
    const char* const removed_name = " was a second name of another file; removed this name (the file is left alone)\n";
    struct Case {
        const char* file;
        Planted planted;
        Act act;
        int64_t result;
        const char* line;  // after the path, or none
        std::size_t made;  // a plain file of this many zero bytes made in place of the link, or 0
    };
    const char* const header = "controllerpak_header.bin";
    const Case cases[] = {
        {header, Planted::Outside, Act::Allocate, dedara::kPfsFailed, refused_link, 0},
        {header, Planted::Dangling, Act::Allocate, dedara::kPfsFailed, refused_link, 0},
        {header, Planted::Hard, Act::Allocate, dedara::kPfsFailed, refused_name, 0},
        {header, Planted::Outside, Act::Init, dedara::kPfsOk, nullptr, 0},  // a header that can be read stays
        {header, Planted::Dangling, Act::Init, dedara::kPfsOk, removed_link, 512},
        {"controllerpak_file_0.bin", Planted::Outside, Act::Write, dedara::kPfsFailed, refused_link, 0},
        {"controllerpak_file_0.bin", Planted::Hard, Act::Write, dedara::kPfsFailed, refused_name, 0},
        {"controllerpak_file_0.bin", Planted::Dangling, Act::Write, dedara::kPfsFailed, nullptr, 0},  // no note
        {"controllerpak_file_0.bin", Planted::Outside, Act::Read, dedara::kPfsOk, nullptr, 0},
        {"controllerpak_file_1.bin", Planted::Outside, Act::Allocate, dedara::kPfsOk, removed_link, 768},
        {"controllerpak_file_1.bin", Planted::Dangling, Act::Allocate, dedara::kPfsOk, removed_link, 768},
        {"controllerpak_file_1.bin", Planted::Hard, Act::Allocate, dedara::kPfsOk, removed_name, 768},
    };
    // The outside file reads as a header of free entries (game codes 0) and as a note.
    std::string outside_bytes(1024, '\xA5');
    for (std::size_t at = 0; at < outside_bytes.size(); at += 32) outside_bytes.replace(at + 4, 4, 4, '\0');

    for (const Case& c : cases) {
        const char* const planted[] = {"a link to an outside file", "a link leading nowhere",
                                       "a second name of an outside file"};
        const char* const acts[] = {"initialise", "allocate", "write", "read"};
        SCOPED_TRACE(std::string(planted[static_cast<int>(c.planted)]) + " at " + c.file + ", then " +
                     acts[static_cast<int>(c.act)]);
        fs::remove_all(dir_ / "saves");
        ASSERT_EQ(init(0), dedara::kPfsOk);
        ASSERT_EQ(allocate(0, 768), dedara::kPfsOk);
        TempDir outside_dir;
        const fs::path outside = outside_dir / "victim.bin";
        spit(outside, outside_bytes);
        const fs::path at = port1() / c.file;
        fs::remove(at);
        switch (c.planted) {
            case Planted::Outside: fs::create_symlink(outside, at); break;
            case Planted::Dangling: fs::create_symlink(outside_dir / "nowhere", at); break;
            case Planted::Hard: fs::create_hard_link(outside, at); break;
        }
        for (uint32_t i = 0; i < 768; ++i) dedara::sb(rdram_, kBuffer + i, 0x11);

        testing::internal::CaptureStderr();
        int64_t result = -1;
        switch (c.act) {
            case Act::Init: result = init(0); break;
            case Act::Allocate: result = allocate(0, 768, kCompany, kGame + 1); break;
            case Act::Write: result = read_write(0, 0, 1, 0, 768); break;
            case Act::Read: result = read_write(0, 0, 0, 0, 768); break;
        }
        const std::string log = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(log, c.line ? "[files] " + at.string() + c.line : "");
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside_dir / "nowhere")));
        EXPECT_EQ(slurp(outside), outside_bytes);
        if (c.made) {
            EXPECT_TRUE(testkit::plain_file(at));
            EXPECT_EQ(slurp(at), std::string(c.made, '\0'));
        }
        if (c.act == Act::Allocate && c.result == dedara::kPfsOk) {
            EXPECT_EQ(note_out(), 1);
        }
        if (c.act == Act::Read) {
            EXPECT_EQ(dedara::lbu(rdram_, kBuffer), 0xA5);
        }
    }
}

TEST_F(PakTest, FileStateFillsTheStateRecord) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 768), dedara::kPfsOk);
    const uint32_t st = 0x80252000u;
    dedara::sh(rdram_, st + 30, 0xBEEF);
    ContextBuilder c(rdram_);
    c.arg(0, record_of(0)).arg(1, 0).arg(2, st);
    dedara::pfs_file_state_dedara(rdram_, c);
    ASSERT_EQ(c->v0, dedara::kPfsOk);
    EXPECT_EQ(dedara::lw(rdram_, st), 768);
    EXPECT_EQ(dedara::lwu(rdram_, st + 4), kGame);
    EXPECT_EQ(dedara::lhu(rdram_, st + 8), kCompany);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(dedara::lbu(rdram_, st + 10 + i), "EXT1"[i]);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(dedara::lbu(rdram_, st + 14 + i), dedara::lbu(rdram_, kName + i));
    EXPECT_EQ(dedara::lhu(rdram_, st + 30), 0xBEEF);

    ContextBuilder missing(rdram_);
    missing.arg(0, record_of(0)).arg(1, 5).arg(2, st);
    dedara::pfs_file_state_dedara(rdram_, missing);
    EXPECT_EQ(missing->v0, dedara::kPfsFailed);

    // A file under a number past the 16 notes is no note; one under 15 is.
    spit(port1() / "controllerpak_file_16.bin", std::string(256, '\0'));
    spit(port1() / "controllerpak_file_-1.bin", std::string(256, '\0'));
    spit(port1() / "controllerpak_file_15.bin", std::string(256, '\0'));
    for (const uint32_t note : {16u, 0xFFFFFFFFu}) {
        ContextBuilder past(rdram_);
        past.arg(0, record_of(0)).arg(1, note).arg(2, st);
        dedara::pfs_file_state_dedara(rdram_, past);
        EXPECT_EQ(past->v0, dedara::kPfsFailed) << note;
        EXPECT_EQ(dedara::lw(rdram_, st), 768) << note;
    }
    ContextBuilder last(rdram_);
    last.arg(0, record_of(0)).arg(1, 15).arg(2, st);
    dedara::pfs_file_state_dedara(rdram_, last);
    EXPECT_EQ(last->v0, dedara::kPfsOk);
    EXPECT_EQ(dedara::lw(rdram_, st), 0);  // entry 15 is free

    ContextBuilder noop(rdram_);
    noop.reg(2, 99);
    dedara::pfs_noop_dedara(rdram_, noop);
    EXPECT_EQ(noop->v0, 0);
}

// Channels just beside the four ports (-1 and 4) are no port, whatever lies in the folders
// their numbers would name ("controllerpak_port0" and "controllerpak_port5"): planted there,
// a copy of a Pak holding one note is neither counted, read, found nor changed.
TEST_F(PakTest, ChannelsBesideTheFourPortsAreNoPort) {
    ASSERT_EQ(init(0), dedara::kPfsOk);
    ASSERT_EQ(allocate(0, 256), dedara::kPfsOk);
    const fs::path saves = dir_ / "saves";
    for (const char* beside : {"controllerpak_port0", "controllerpak_port5"}) {
        fs::copy(port1(), saves / beside, fs::copy_options::recursive);
    }
    const std::string header = slurp(port1() / "controllerpak_header.bin");
    const std::string note = slurp(port1() / "controllerpak_file_0.bin");
    g_devices[4] = kPadWithPak;
    EXPECT_EQ(init(4), dedara::kPfsNoController);
    for (const int channel : {-1, 4}) {
        SCOPED_TRACE(channel);
        dedara::sw(rdram_, record_of(0) + 8, static_cast<uint32_t>(channel));
        EXPECT_EQ(free_bytes(0), 0);
        EXPECT_EQ(notes_in_use(0), 0);
        EXPECT_EQ(find(0), dedara::kPfsFailed);
        EXPECT_EQ(allocate(0, 256, kCompany, kGame + 1), dedara::kPfsFailed);
        EXPECT_EQ(remove(0), dedara::kPfsFailed);
        for (uint32_t i = 0; i < 64; ++i) dedara::sb(rdram_, kBuffer + i, 0x77);
        EXPECT_EQ(read_write(0, 0, 1, 0, 32), dedara::kPfsFailed);
        EXPECT_EQ(dedara::lbu(rdram_, kBuffer), 0x77);
        EXPECT_EQ(read_write(0, 0, 0, 0, 32), dedara::kPfsFailed);  // the failed read's zeros
        for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(dedara::lbu(rdram_, kBuffer + i), i < 32 ? 0x00 : 0x77) << i;
        const uint32_t st = 0x80252000u;
        dedara::sw(rdram_, st, 0x12345678);
        ContextBuilder c(rdram_);
        c.arg(0, record_of(0)).arg(1, 0).arg(2, st);
        dedara::pfs_file_state_dedara(rdram_, c);
        EXPECT_EQ(c->v0, dedara::kPfsFailed);
        EXPECT_EQ(dedara::lwu(rdram_, st), 0x12345678u);
    }
    for (const char* beside : {"controllerpak_port0", "controllerpak_port5"}) {
        SCOPED_TRACE(beside);
        EXPECT_EQ(slurp(saves / beside / "controllerpak_header.bin"), header);
        EXPECT_EQ(slurp(saves / beside / "controllerpak_file_0.bin"), note);
        EXPECT_FALSE(fs::exists(saves / beside / "controllerpak_file_1.bin"));
    }
}

// A program started with BMK_PFS_LOG set logs from its first Pak call on: checked in a
// freshly started copy of this program, where no test has looked at the variable yet.
TEST(PakLog, BmkPfsLogSetAtStartIsHonoured) {
    const std::string style = testing::GTEST_FLAG(death_test_style);
    testing::GTEST_FLAG(death_test_style) = "threadsafe";  // the child starts the program anew
    ::setenv("BMK_PFS_LOG", "1", 1);
    EXPECT_EXIT(std::exit(dedara::pfs_log_enabled() ? 0 : 3), testing::ExitedWithCode(0), "");
    ::unsetenv("BMK_PFS_LOG");
    testing::GTEST_FLAG(death_test_style) = style;
}

TEST_F(PakTest, LogLinesOnlyWithBmkPfsLog) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(init(0), dedara::kPfsOk);
    allocate(0, 768);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The variable is read once: set afterwards, it changes nothing until the choice is reset.
    ::setenv("BMK_PFS_LOG", "1", 1);
    testing::internal::CaptureStderr();
    init(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    dedara::reset_pak_for_tests();
    testing::internal::CaptureStderr();
    init(0);
    allocate(0, 768, 0, kGame);  // fails, still logged
    find(0);
    read_write(0, 0, 1, 0, 64);
    read_write(0, 0, 0, 16, 64);
    remove(0);
    free_bytes(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[pfs] osPfsInit(channel 0) -> 0\n"
              "[pfs] osPfsAllocateFile(channel 0, 768 bytes) -> 5\n"
              "[pfs] osPfsFindFile(channel 0) -> 0\n"
              "[pfs] osPfsReadWriteFile(channel 0, file 0, write, offset 0, 64 bytes) -> 0\n"
              "[pfs] osPfsReadWriteFile(channel 0, file 0, read, offset 16, 64 bytes) -> 5\n"
              "[pfs] osPfsDeleteFile(channel 0) -> 0\n");
    ::unsetenv("BMK_PFS_LOG");
}

}  // namespace
