// The pointer checks: the polled pointers, the display-list store and entry checks, and
// the controller check, with their report texts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dedara/rdram.h"
#include "dedara/resume.h"
#include "diagnostics/hook_switches.h"
#include "diagnostics/pointer_checks.h"
#include "frame_road_fixture.h"
#include "testkit/planted_links.h"
#include "testkit/rdram_fixture.h"

namespace {

using namespace bmk::diagnostics;
using diagtest::FrameRoadTest;

constexpr uint32_t kBase = 0x80100000;  // the display-list buffers

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The report's own lines, without the thread dump that follows it.
std::string before_dump(const std::string& text) { return text.substr(0, text.find("\n[bmk] ==== THREAD DUMP ====")); }

class PointerCheckTest : public FrameRoadTest {
protected:
    DedaraContext ctx{};

    void SetUp() override {
        FrameRoadTest::SetUp();
        reset_pointer_checks_for_tests();
        set_env("BMK_PTR_CHECK", "");
        init_hook_switches();
        set_pointer_check_folder_for_tests(dir.path());
        ctx.gpr[22] = static_cast<int32_t>(kDisplayListPointer);
        dedara::current_resume_record()->depth = 0;
    }
    void TearDown() override {
        reset_pointer_checks_for_tests();
        reset_hook_switches_for_tests();
        dedara::current_resume_record()->depth = 0;
        FrameRoadTest::TearDown();
    }
    void set_word(uint32_t address, uint32_t value) { dedara::sw(rdram_, static_cast<int32_t>(address), value); }
    std::string store(uint32_t site, uint32_t value) {
        testing::internal::CaptureStderr();
        check_dl_pointer_store(rdram_, &ctx, site, value);
        return testing::internal::GetCapturedStderr();
    }
    std::string poll() {
        testing::internal::CaptureStderr();
        poll_pointers(rdram_);
        return testing::internal::GetCapturedStderr();
    }
    void good_controller_table() {
        const uint32_t pads[4] = {0x800683A8, 0x800683AE, 0x800683B4, 0x800683BA};
        for (uint32_t i = 0; i < 4; ++i) set_word(kPadPointerTable + 4 * i, pads[i]);
    }
};

// Runs `body` with stderr sent to a file, and gives what it wrote there.
template <typename Body>
std::string stderr_of(const std::filesystem::path& file, Body body) {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    body();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    return diagtest::read_file(file);
}

// The child of the test below: prints what the first checks of its process reported.
void report_first_checks() {
    diagtest::TempFolder folder;
    bmk::set_environment_for_tests({{"BMK_PTR_CHECK", ""}});
    init_hook_switches();
    set_pointer_check_folder_for_tests(folder.path());
    std::vector<uint8_t> ram(dedara::kConsoleRamSize);
    uint8_t* rdram = ram.data();
    auto set_word = [&](uint32_t address, uint32_t value) { dedara::sw(rdram, int32_t(address), value); };
    // Bad from the start: not reported.
    const std::string at_first = stderr_of(folder.path() / "first.txt", [&] {
        set_word(kDisplayListPointer, 0x80100004);
        poll_pointers(rdram);
    });
    const std::string later = stderr_of(folder.path() / "later.txt", [&] {
        // Good, then bad: reported.
        const uint32_t pads[4] = {0x800683A8, 0x800683AE, 0x800683B4, 0x800683BA};
        for (uint32_t i = 0; i < 4; ++i) set_word(kPadPointerTable + 4 * i, pads[i]);
        set_word(kDisplayListPointer, 0x80100008);
        poll_pointers(rdram);
        set_word(kPadPointerTable, 0);
        set_word(kDisplayListPointer, 0x80100004);
        poll_pointers(rdram);
        // One bad head store and one bad controller table entry.
        set_word(kDisplayListAreaPointer, 0x80100000);
        DedaraContext ctx{};
        ctx.gpr[22] = static_cast<int32_t>(kDisplayListPointer);
        check_dl_pointer_store(rdram, &ctx, 0x80002000, 0x12345678);
        ctx.gpr[29] = static_cast<int32_t>(0x801FFF00);
        check_controller_table(rdram, &ctx, 0x80040000, 4);
    });
    const size_t from = later.find("last head stores");
    const std::string stores = from == std::string::npos ? "" : later.substr(from, later.find("call chain", from) - from);
    std::fprintf(stderr, "<first %zu table %zu dl %zu store %zu controller %zu listed %zu>\n", at_first.size(),
                 diagtest::count_of(later, "[bmk] pointer check t=0.00: controller pointer table at "),
                 diagtest::count_of(later, "[bmk] pointer check t=0.00: display list pointer at "),
                 diagtest::count_of(later, "[bmk] display list check t="),
                 diagtest::count_of(later, "[bmk] controller check t="), diagtest::count_of(stores, "<-"));
    std::_Exit(0);
}

// A new process starts with nothing reported, no pointer yet seen good and no store
// counted: a death test re-runs this test alone in a new process, where no test has reset
// the checks.
TEST(PointerChecksFirstUse, StartWithNothingSeenOrReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process image, not a copy of this one
    EXPECT_EXIT(report_first_checks(), testing::ExitedWithCode(0),
                "<first 0 table 1 dl 1 store 1 controller 1 listed 1>\n$");
}

TEST_F(PointerCheckTest, StoreCheckBounds) {
    set_word(kDisplayListAreaPointer, kBase);
    const struct {
        uint32_t head;
        bool reported;
    } cases[] = {
        {kBase, false},    {kBase + 0xE740, false}, {kBase + 0xE748, true},
        {kBase + 4, true}, {kBase - 8, true},       {0, true},
    };
    for (const auto& c : cases) {
        reset_pointer_checks_for_tests();
        set_pointer_check_folder_for_tests(dir.path());
        const std::string log = store(0x80001000, c.head);
        EXPECT_EQ(log.rfind("[bmk] display list check t=", 0) == 0, c.reported) << std::hex << c.head << "\n" << log;
    }
    // The buffers' base must lie in console RAM, 80000000..807FFFFF, for a check to be made.
    const struct {
        uint32_t base;
        bool reported;
    } bases[] = {{0x80000000, true}, {0x7FFFFFFF, false}, {0x807FFFFF, true}, {0x80800000, false}};
    for (const auto& b : bases) {
        reset_pointer_checks_for_tests();
        set_pointer_check_folder_for_tests(dir.path());
        set_word(kDisplayListAreaPointer, b.base);
        const std::string log = store(0x80001000, 4);
        EXPECT_EQ(log.rfind("[bmk] display list check t=", 0) == 0, b.reported) << std::hex << b.base << "\n" << log;
    }
    set_word(kDisplayListAreaPointer, kBase);
    // Another register in s6: not a store to the pointer.
    reset_pointer_checks_for_tests();
    ctx.gpr[22] = 0x8004A31C;
    EXPECT_EQ(store(0x80001000, 4), "");
    // No buffers yet.
    ctx.gpr[22] = static_cast<int32_t>(kDisplayListPointer);
    set_word(kDisplayListAreaPointer, 0);
    EXPECT_EQ(store(0x80001000, 4), "");
}

TEST_F(PointerCheckTest, DisplayListReportText) {
    set_word(kDisplayListAreaPointer, kBase);
    for (uint32_t i = 0; i < 16; ++i) set_word(0x8004A300 + 4 * i, 0xA0 + i);
    dedara::ResumeRecord* record = dedara::current_resume_record();
    record->depth = 2;
    record->entries[0].call_site = 0x80001234;
    record->entries[1].call_site = 0x80005678;
    // 32 good stores, then a bad 33rd: the ring holds stores 1 to 32.
    for (uint32_t n = 0; n < 32; ++n) EXPECT_EQ(store(0x80002000 + n, kBase + 8 * n), "");
    diagtest::g_game_time = 2.5;
    const std::string log = store(0x80002020, 0x12345678);

    std::vector<std::string> expected = {
        "[bmk] display list check t=2.500: head 12345678 about to be stored at 80002020 (buffers 80100000-8010E740)",
        "[bmk]   words at 8004A300: 000000A0 000000A1 000000A2 000000A3 000000A4 000000A5 000000A6 000000A7 000000A8 "
        "000000A9 000000AA 000000AB 000000AC 000000AD 000000AE 000000AF",
    };
    // Stores 1..32, a new line before each store number that is a multiple of 6.
    std::string line = "[bmk]   last head stores (oldest first):";
    for (uint32_t n = 1; n <= 32; ++n) {
        char entry[32];
        const uint32_t site = n == 32 ? 0x80002020 : 0x80002000 + n;
        const uint32_t value = n == 32 ? 0x12345678 : kBase + 8 * n;
        std::snprintf(entry, sizeof entry, "%08X<-%08X", site, value);
        if (n % 6 == 0) {
            expected.push_back(line);
            line = std::string("[bmk]    ") + entry;
        } else {
            line += std::string(" ") + entry;
        }
    }
    expected.push_back(line);
    expected.push_back("[bmk]   call chain (call sites, outermost first): 80001234 80005678");
    expected.push_back("[bmk]   RDRAM saved to " + (dir.path() / "ptrcheck-rdram.bin").string());
    std::vector<std::string> got = lines_of(before_dump(log));
    EXPECT_EQ(got, expected);
    EXPECT_EQ(lines_of(before_dump(log))[3].substr(0, 10), "[bmk]    8") << "the first break is before store 6";
    EXPECT_NE(log.find("[bmk] ==== THREAD DUMP ====\n"), std::string::npos);

    // The image is RAM as the host holds it.
    const std::string image = diagtest::read_file(dir.path() / "ptrcheck-rdram.bin");
    ASSERT_EQ(image.size(), 0x800000u);
    const uint32_t host_word = kBase;
    EXPECT_EQ(image.substr(0x4A164, 4), std::string(reinterpret_cast<const char*>(&host_word), 4));

    // Once per run; the ring keeps recording.
    EXPECT_EQ(store(0x80003000, 3), "");
}

TEST_F(PointerCheckTest, EntryCheck) {
    set_word(kDisplayListAreaPointer, kBase);
    testing::internal::CaptureStderr();
    check_dl_pointer_on_entry(rdram_, 0x80030000);  // head 0 on entry: not yet drawing
    set_word(kDisplayListPointer, kBase + 0x10);
    check_dl_pointer_on_entry(rdram_, 0x80030000);
    set_word(kDisplayListPointer, kBase + 0x10003);
    check_dl_pointer_on_entry(rdram_, 0x80031000);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(log).at(0),
              "[bmk] display list check t=0.000: head 80110003 found on entry to 80031000 (buffers 80100000-8010E740)");
    EXPECT_EQ(diagtest::count_of(log, "[bmk] display list check"), 1u);
}

TEST_F(PointerCheckTest, ChecksNeedTheSwitch) {
    reset_hook_switches_for_tests();  // BMK_PTR_CHECK read as absent
    set_word(kDisplayListAreaPointer, kBase);
    set_word(kDisplayListPointer, 3);
    testing::internal::CaptureStderr();
    check_dl_pointer_store(rdram_, &ctx, 0x80001000, 3);
    check_dl_pointer_on_entry(rdram_, 0x80001000);
    check_controller_table(rdram_, &ctx, 0x80001000, 9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(PointerCheckTest, ControllerCheck) {
    good_controller_table();
    const uint32_t sp = 0x801FFF00;
    ctx.gpr[29] = static_cast<int32_t>(sp);
    set_word(sp + 0x68, kPadPointerTable);
    testing::internal::CaptureStderr();
    for (uint32_t index = 0; index < 4; ++index) check_controller_table(rdram_, &ctx, 0x80040000, index);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Index 4 reports although the table is intact; the entry is not read.
    for (int r = 16; r <= 22; ++r) ctx.gpr[r] = 0x100 + r;
    ctx.gpr[2] = 2;
    ctx.gpr[3] = 3;
    ctx.gpr[4] = 4;
    ctx.gpr[31] = static_cast<int32_t>(0x80040100);
    for (uint32_t i = 0; i < 32; ++i) set_word(sp + 4 * i, i == 26 ? kPadPointerTable : 0xF0 + i);
    dedara::ResumeRecord* record = dedara::current_resume_record();
    record->depth = 1;
    record->entries[0].call_site = 0x80009ABC;
    diagtest::g_game_time = 1.25;
    // The report changes no game state: the RAM and the registers are as they were.
    const std::vector<uint8_t> ram_before(rdram_, rdram_ + dedara::kConsoleRamSize);
    std::vector<int64_t> gpr_before(std::begin(ctx.gpr), std::end(ctx.gpr));
    testing::internal::CaptureStderr();
    check_controller_table(rdram_, &ctx, 0x80040000, 4);
    EXPECT_TRUE(std::equal(ram_before.begin(), ram_before.end(), rdram_));
    EXPECT_TRUE(std::equal(gpr_before.begin(), gpr_before.end(), std::begin(ctx.gpr)));
    const std::vector<std::string> expected = {
        "[bmk] controller check t=1.250 at 80040000: index 4, table 800683C0 (0x68($sp), sp 801FFF00), entry 00000000",
        "[bmk]   regs: s0 00000110 s1 00000111 s2 00000112 s3 00000113 s4 00000114 s5 00000115 s6 00000116 v0 00000002 "
        "v1 00000003 a0 00000004 ra 80040100",
        "[bmk]   frame (sp+0 .. sp+0x7C):",
        "[bmk]    000000F0 000000F1 000000F2 000000F3 000000F4 000000F5 000000F6 000000F7",
        "[bmk]    000000F8 000000F9 000000FA 000000FB 000000FC 000000FD 000000FE 000000FF",
        "[bmk]    00000100 00000101 00000102 00000103 00000104 00000105 00000106 00000107",
        "[bmk]    00000108 00000109 800683C0 0000010B 0000010C 0000010D 0000010E 0000010F",
        "[bmk]   table 800683A0..800683DC: 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 "
        "800683A8 800683AE 800683B4 800683BA 00000000 00000000 00000000 00000000",
        "[bmk]   call chain: 80009ABC",
        "[bmk]   RDRAM saved to " + (dir.path() / "ptrcheck-rdram.bin").string(),
    };
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_of(log), expected);
    EXPECT_EQ(log.find("THREAD DUMP"), std::string::npos);

    // Reported once: a later mismatch, at another site and index, prints nothing.
    std::filesystem::remove(dir.path() / "ptrcheck-rdram.bin");
    testing::internal::CaptureStderr();
    check_controller_table(rdram_, &ctx, 0x80040200, 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ptrcheck-rdram.bin"));
}

TEST_F(PointerCheckTest, ControllerCheckCases) {
    good_controller_table();
    const struct {
        const char* what;
        uint32_t sp;
        uint32_t index;
        uint32_t entry_word;  // written at table + 4 x index when below 4
        const char* first_line;
    } cases[] = {
        {"bad entry", 0x801FFF00, 2, 0x800683C0,
         "[bmk] controller check t=0.000 at 80040000: index 2, table 800683C0 (0x68($sp), sp 801FFF00), entry "
         "800683C0"},
        {"other table", 0x801FFF00, 1, 0, nullptr},
        // A stack pointer that is no RAM address reads as 0 everywhere.
        {"garbage sp", 0x12345678, 0, 0,
         "[bmk] controller check t=0.000 at 80040000: index 0, table 00000000 (0x68($sp), sp 12345678), entry "
         "00000000"},
        {"unmapped sp", 0x00400000, 0, 0,
         "[bmk] controller check t=0.000 at 80040000: index 0, table 00000000 (0x68($sp), sp 00400000), entry "
         "00000000"},
    };
    for (const auto& c : cases) {
        reset_pointer_checks_for_tests();
        set_pointer_check_folder_for_tests(dir.path());
        good_controller_table();
        ctx.gpr[29] = static_cast<int32_t>(c.sp);
        if (c.sp == 0x801FFF00) set_word(c.sp + 0x68, c.first_line ? kPadPointerTable : 0x80068000);
        if (c.entry_word) set_word(kPadPointerTable + 4 * c.index, c.entry_word);
        testing::internal::CaptureStderr();
        check_controller_table(rdram_, &ctx, 0x80040000, c.index);
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.first_line == nullptr) {
            // Another table: reported with the entry left at 0.
            EXPECT_EQ(lines_of(log).at(0),
                      "[bmk] controller check t=0.000 at 80040000: index 1, table 80068000 (0x68($sp), sp 801FFF00), "
                      "entry 00000000")
                << c.what;
        } else {
            EXPECT_EQ(lines_of(log).at(0), c.first_line) << c.what;
        }
    }
}

// What has the image's name in the log folder when a check trips, and what is left: the
// image whole in RAM's host order at a name of its own, or the thing there untouched and the
// reason said. Each check runs in a child with an alarm, so that a write held on the FIFO
// ends the child rather than the test.
TEST_F(PointerCheckTest, TheRamImageIsWrittenByNoLinkAndWaitsOnNoFifo) {
    enum class At { Nothing, LinkToFile, LinkToNothing, SecondName, Fifo, Folder, ReadOnly, Private, NoLogFolder };
    using Type = std::filesystem::file_type;
    const struct {
        At at;
        const char* what;
        const char* reason;  // nullptr: saved
        Type left;           // what has the name when it was not saved
    } cases[] = {
        {At::Nothing, "nothing", nullptr, Type::regular},
        {At::LinkToFile, "a link to a file", "it is a link", Type::symlink},
        {At::LinkToNothing, "a link to a missing file", "it is a link", Type::symlink},
        {At::SecondName, "a second name of another file", nullptr, Type::regular},
        {At::Fifo, "a FIFO", "it is a FIFO", Type::fifo},
        {At::Folder, "a folder", "it is a folder", Type::directory},
        {At::ReadOnly, "a file its owner made read-only", "it is read-only", Type::regular},
        {At::Private, "a file only its owner may read", nullptr, Type::regular},
        {At::NoLogFolder, "no log folder", nullptr, Type::not_found},
    };
    for (uint32_t i = 0; i < 4 * 1024; ++i) set_word(0x80000000 + 4 * i, 0x01020304u * i);
    for (const auto& c : cases) [&] {
        SCOPED_TRACE(c.what);
        diagtest::TempFolder scratch;
        testkit::OutsideFile outside;
        const std::filesystem::path logs = scratch / "logs";
        const std::filesystem::path image = logs / "ptrcheck-rdram.bin";
        const std::filesystem::path missing = scratch / "missing.bin";
        if (c.at != At::NoLogFolder) std::filesystem::create_directory(logs);
        switch (c.at) {
            case At::LinkToFile: std::filesystem::create_symlink(outside.path(), image); break;
            case At::LinkToNothing: std::filesystem::create_symlink(missing, image); break;
            case At::SecondName: std::filesystem::create_hard_link(outside.path(), image); break;
            case At::Fifo: ASSERT_EQ(::mkfifo(image.c_str(), 0644), 0); break;
            case At::Folder: std::filesystem::create_directory(image); break;
            case At::ReadOnly:
                std::ofstream(image) << "kept";
                std::filesystem::permissions(image, std::filesystem::perms::owner_read);
                break;
            case At::Private:
                std::ofstream(image) << "old";
                ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
                break;
            default: break;
        }
        reset_pointer_checks_for_tests();
        set_pointer_check_folder_for_tests(logs);
        ctx.gpr[29] = 0x12345678;  // no frame, no table: the check trips
        const diagtest::ChildResult child = diagtest::run_child(scratch.path(), [&] {
            ::alarm(60);
            check_controller_table(rdram_, &ctx, 0x80040000, 0);
        });
        ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
            << "the check did not come back (status " << child.status << ")\n" << child.stderr_text;
        std::string said;
        for (const std::string& line : lines_of(child.stderr_text)) {
            if (line.rfind("[bmk]   RDRAM ", 0) == 0) said += line + "\n";
        }
        EXPECT_TRUE(outside.untouched());
        EXPECT_FALSE(std::filesystem::exists(missing));
        if (c.at == At::NoLogFolder) {
            EXPECT_EQ(said, "[bmk]   RDRAM not saved to " + image.string() + ": the log folder " + logs.string() +
                                " cannot be opened (No such file or directory)\n");
            EXPECT_FALSE(std::filesystem::exists(logs));
        } else if (c.reason == nullptr) {
            EXPECT_EQ(said, "[bmk]   RDRAM saved to " + image.string() + "\n");
            ASSERT_TRUE(testkit::plain_file(image));
            const std::string bytes = diagtest::read_file(image);
            ASSERT_EQ(bytes.size(), 8388608u);
            EXPECT_EQ(std::memcmp(bytes.data(), rdram_, bytes.size()), 0);
            // The image that replaces a file keeps its permissions: a private one stays private.
            if (c.at == At::Private) {
                struct stat st {};
                ASSERT_EQ(::stat(image.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0600u);
            }
        } else {
            EXPECT_EQ(said, "[bmk]   RDRAM not saved to " + image.string() + ": " + c.reason + "\n");
            EXPECT_EQ(std::filesystem::symlink_status(image).type(), c.left);
            if (c.at == At::ReadOnly) {
                EXPECT_EQ(diagtest::read_file(image), "kept");
            }
        }
        // Nothing half-written left beside it.
        std::size_t entries = 0;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(logs, ec)) entries += entry.path() == image ? 0 : 1;
        EXPECT_EQ(entries, 0u);
    }();
}

// An entry is good from the first pad record to the last byte of the records, 19 bytes on;
// one byte before or past is reported.
TEST_F(PointerCheckTest, ControllerEntriesAreGoodInsideThePadRecords) {
    const uint32_t sp = 0x801FFF00;
    const struct {
        uint32_t entry;
        bool reported;
    } cases[] = {{0x800683A8, false}, {0x800683A8 + 18, false}, {0x800683A8 + 19, true}, {0x800683A7, true}};
    for (const auto& c : cases) {
        reset_pointer_checks_for_tests();
        set_pointer_check_folder_for_tests(dir.path());
        good_controller_table();
        ctx.gpr[29] = static_cast<int32_t>(sp);
        set_word(sp + 0x68, kPadPointerTable);
        set_word(kPadPointerTable + 4 * 3, c.entry);
        testing::internal::CaptureStderr();
        check_controller_table(rdram_, &ctx, 0x80040000, 3);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!log.empty(), c.reported) << std::hex << c.entry << "\n" << log;
    }
}

// A call chain deeper than the record holds lists the entries the record has.
TEST_F(PointerCheckTest, ACallChainDeeperThanTheRecordListsWhatItHolds) {
    set_word(kDisplayListAreaPointer, kBase);
    dedara::ResumeRecord* record = dedara::current_resume_record();
    for (uint32_t i = 0; i < dedara::kMaxCallSites; ++i) record->entries[i].call_site = 0x80010000 + 4 * i;
    record->depth = dedara::kMaxCallSites + 40;
    const std::string log = store(0x80002000, 4);
    record->depth = 0;
    std::string chain = "[bmk]   call chain (call sites, outermost first):";
    for (uint32_t i = 0; i < 256; ++i) {
        char site[16];
        std::snprintf(site, sizeof site, " %08X", 0x80010000 + 4 * i);
        chain += site;
    }
    const std::vector<std::string> lines = lines_of(before_dump(log));
    EXPECT_NE(std::find(lines.begin(), lines.end(), chain), lines.end()) << log.substr(0, 2000);
}

TEST_F(PointerCheckTest, PollingReportsAPointerThatWentBad) {
    // Zero at first: neither tested nor remembered; then valid; then bad.
    EXPECT_EQ(poll(), "");
    set_word(kDisplayListPointer, kBase);
    EXPECT_EQ(poll(), "");
    // After a good head: 0, the game's idle value, is passed over; any other head is checked.
    // The first and the last aligned heads of console RAM are valid; one byte on, the next
    // word, or one word below or past console RAM is bad.
    const struct {
        uint32_t head;
        bool reported;
    } heads[] = {
        {0, false},          {1, true},          {8, true},           {0x80000000u, false}, {0x80000001u, true},
        {0x80000004u, true}, {0x807FFFF8u, false}, {0x807FFFFCu, true}, {0x80800000u, true},  {0x7FFFFFF8u, true},
    };
    for (const auto& h : heads) {
        reset_pointer_checks_for_tests();
        set_word(kDisplayListPointer, kBase);
        EXPECT_EQ(poll(), "");
        set_word(kDisplayListPointer, h.head);
        const std::string said = poll();
        EXPECT_EQ(said.rfind("[bmk] pointer check t=", 0) == 0, h.reported) << std::hex << h.head << "\n" << said;
        if (!h.reported) {
            EXPECT_EQ(said, "") << std::hex << h.head;
        }
    }
    reset_pointer_checks_for_tests();
    set_word(kDisplayListPointer, kBase);
    EXPECT_EQ(poll(), "");
    for (uint32_t i = 0; i < 8; ++i) set_word(kDisplayListPointer - 16 + 4 * i, 0xB0 + i);
    set_word(kDisplayListPointer, 0x80800000);  // past console RAM
    diagtest::g_game_time = 3.0;
    const std::string log = poll();
    EXPECT_EQ(
        lines_of(log).at(0),
        "[bmk] pointer check t=3.00: display list pointer at 8004A318 is bad: 000000B0 000000B1 000000B2 000000B3 "
        "80800000 000000B5 000000B6 000000B7 (from 8004A308)");
    EXPECT_NE(log.find("\n[bmk] ==== THREAD DUMP ====\n"), std::string::npos);
    EXPECT_EQ(poll(), "") << "once per run";
    set_word(kDisplayListPointer, kBase);
    EXPECT_EQ(poll(), "");
    set_word(kDisplayListPointer, kBase + 1);
    EXPECT_EQ(poll(), "");

    // The controller table: good for two polls, then changed.
    good_controller_table();
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(poll(), "");
    set_word(kPadPointerTable + 8, 0);
    EXPECT_EQ(lines_of(poll()).at(0),
              "[bmk] pointer check t=3.00: controller pointer table at 800683C0 is bad: 00000000 00000000 00000000 "
              "00000000 800683A8 800683AE 00000000 800683BA (from 800683B0)");
    EXPECT_EQ(poll(), "");
}

TEST_F(PointerCheckTest, PointersNeverValidAreNeverReported) {
    set_word(kDisplayListPointer, 0x80000004);  // not a multiple of 8
    set_word(kPadPointerTable, 0x800683A8);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(poll(), "");
    set_word(kDisplayListPointer, 0);
    EXPECT_EQ(poll(), "");
}

// The polling thread on its own: started by the write watch's set-up, stopped by the test.
TEST_F(PointerCheckTest, PollingThreadFindsTheChange) {
    set_word(kDisplayListPointer, kBase);
    testing::internal::CaptureStderr();
    start_pointer_check_thread(rdram_);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(rdram_ + 0x4A318)).store(5, std::memory_order_relaxed);
    for (int i = 0; i < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop_pointer_check_thread();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(diagtest::count_of(log, "[bmk] pointer check t=0.00: display list pointer at 8004A318 is bad:"), 1u)
        << log;
    EXPECT_EQ(log.find("\"Pointer Check Thread\""), std::string::npos)
        << "the dump leaves out the thread that takes it";
}

}  // namespace

namespace {

// The poll's memory as the program starts: a death test runs in a fresh process image,
// where nothing has reset the checks, so a run's first polls meet the state the program
// starts with. A bad pointer never seen good is not reported; one that went bad is,
// each once.
void poll_a_fresh_run() {
    uint8_t* ram = testkit::rdram();
    auto set_word = [&](uint32_t address, uint32_t value) { dedara::sw(ram, static_cast<int32_t>(address), value); };
    set_word(kDisplayListPointer, 0x80000004);  // not a multiple of 8; the table all zero
    poll_pointers(ram);
    std::fputs("<first>\n", stderr);
    set_word(kDisplayListPointer, kBase);
    const uint32_t pads[4] = {0x800683A8, 0x800683AE, 0x800683B4, 0x800683BA};
    for (uint32_t i = 0; i < 4; ++i) set_word(kPadPointerTable + 4 * i, pads[i]);
    poll_pointers(ram);
    std::fputs("<good>\n", stderr);
    set_word(kDisplayListPointer, 0x80800000);
    set_word(kPadPointerTable + 4, 0);
    poll_pointers(ram);
    std::fputs("<bad>\n", stderr);
    std::fflush(nullptr);
    std::_Exit(0);
}

TEST(PointerCheckStartTest, AFreshRunReportsOnlyWhatWentBad) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process image, not a copy of this one
    EXPECT_EXIT(poll_a_fresh_run(), testing::ExitedWithCode(0),
                "^<first>\n<good>\n"
                "\\[bmk\\] pointer check t=[0-9.]+: controller pointer table at 800683C0 is bad:[^\n]*\n"
                "(.|\n)*"
                "\\[bmk\\] pointer check t=[0-9.]+: display list pointer at 8004A318 is bad:[^\n]*\n"
                "(.|\n)*<bad>\n$");
}

}  // namespace
