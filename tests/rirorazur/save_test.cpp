// Save memory, the save file and the coalescing save writer.
#include "dedara/save.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

#include <chrono>
#include <random>
#include <mutex>

#include "dedara/backup_writer.h"
#include "dedara/exit_flag.h"
#include "files_fixture.h"
#include "testkit/planted_links.h"
#include "testkit/testkit.h"

namespace {

using namespace filestest;
using testkit::ContextBuilder;

// Counts the times the save file was put in place (each write renames its temporary file onto it).
class FileWrites {
public:
    // Watches the folder rather than the file, because a rename replaces the file itself and a
    // watch on the old one would miss it. The folder must exist by then, so tests call start()
    // first. Renames made before construction are not counted.
    FileWrites(const fs::path& folder, std::string name) : name_(std::move(name)) {
        // Non-blocking, so that drain() can read until nothing is left and return instead of
        // hanging.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~FileWrites() { ::close(fd_); }
    // Waits (at most 5 s) until at least n writes were seen; answers the count.
    int wait_for(int n) {
        // Returns as soon as n is reached, so a later surplus write shows only in a following
        // count(). The count runs from construction: a test that has already seen one write waits
        // for 2 to see the next.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (count_ < n && std::chrono::steady_clock::now() < deadline) {
            // Short 50 ms waits let the loop look at the deadline again even when no event comes.
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 50);
            drain();
        }
        return count_;
    }
    int count() {
        drain();
        return count_;
    }

private:
    // Takes in all queued events. One read can return several of them, each a header followed by a
    // name of varying length.
    void drain() {
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) return;
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
                // Other files moved into the same folder raise events too, so only the exact name
                // counts. An event without a name has len 0, and its name must not be read.
                if (e->len && name_ == e->name) ++count_;
                i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }
    int fd_;
    std::string name_;
    int count_ = 0;
};

// Guards g_messages, since the writer thread can report an error while the test thread is polling.
std::mutex g_messages_mutex;
std::vector<std::string> g_messages;
void record_message(const char* text) {
    std::lock_guard lock(g_messages_mutex);
    g_messages.emplace_back(text);
}
// Returns a copy made under the lock, so callers can examine it while further messages come in.
std::vector<std::string> messages() {
    std::lock_guard lock(g_messages_mutex);
    return g_messages;
}

class SaveTest : public testkit::RdramTest {
protected:
    // The library keeps its folder, exit flag and save state outside the fixture, so each test has
    // to put them back to a known start before it calls start().
    void SetUp() override {
        RdramTest::SetUp();
        dedara::set_data_folder_path(dir_.path());
        dedara::clear_exit_flag_for_tests();
        dedara::reset_saves_for_tests();
        std::lock_guard lock(g_messages_mutex);
        g_messages.clear();
        dedara::set_error_callback(record_message);
    }
    void TearDown() override {
        dedara::reset_saves_for_tests();
        dedara::clear_exit_flag_for_tests();
        dedara::set_error_callback(nullptr);
        dedara::set_data_folder_path({});
        RdramTest::TearDown();
    }
    // The type is set first because the size of the save memory depends on it: 512 bytes for the
    // default here. The name "bmk.us" gives the file "bmk.us.bin" that file() expects.
    void start(int32_t type = dedara::kSaveEeprom4k) {
        dedara::set_save_type(type);
        dedara::init_saves(rdram_, "bmk.us");
    }
    // The flag goes first, as it is what tells the writer to wind down; the join then waits for
    // it. After stop() no further file write can arrive, so a count taken then is final.
    void stop() {
        dedara::set_exit_flag();
        dedara::join_save_writer();
    }
    fs::path saves() const { return dir_ / "saves"; }
    fs::path file() const { return saves() / "bmk.us.bin"; }

    // An 8-byte EEPROM block write of `value`+i from RDRAM.
    void write_block(uint32_t block, uint8_t value) {
        for (uint32_t i = 0; i < 8; ++i) dedara::sb(rdram_, 0x80200000 + i, value + i);
        ContextBuilder c(rdram_);
        // v0 (register 2) starts as 0x55, so the zero checked below must have been put there by
        // the routine. write_block() expects it even for a block past the end, where nothing is
        // stored.
        c.arg(1, block).arg(2, 0x80200000u).reg(2, 0x55);
        dedara::osEepromWrite_dedara(rdram_, c);
        EXPECT_EQ(c->v0, 0);
    }

    TempDir dir_;
};

TEST_F(SaveTest, ANewInstallationReadsZerosAndTheFirstWriteCreatesTheFile) {
    start();
    EXPECT_EQ(dedara::save_buffer_size(), 512u);
    EXPECT_EQ(dedara::get_save_file_path(), file());
    EXPECT_TRUE(fs::is_directory(saves()));
    // Filled with 0xEE so that the zeros must come from save_read and not from the vector.
    std::vector<uint8_t> got(512, 0xEE);
    dedara::save_read(got.data(), 0, 512);
    EXPECT_EQ(got, std::vector<uint8_t>(512, 0));

    // Created before the write, or the rename could happen before anyone is watching.
    FileWrites writes(saves(), "bmk.us.bin");
    write_block(3, 0x10);
    EXPECT_EQ(writes.wait_for(1), 1);
    const std::string bytes = slurp(file());
    ASSERT_EQ(bytes.size(), 512u);
    // Block 3 starts at byte 3 * 8 = 24. Byte 23, the last of block 2, must stay zero.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<uint8_t>(bytes[24 + i]), 0x10 + i);
    EXPECT_EQ(bytes[23], 0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(SaveTest, EepromRoutinesCopyBytesInConsoleOrder) {
    start(dedara::kSaveEeprom16k);
    EXPECT_EQ(dedara::save_buffer_size(), 2048u);
    // The odd start address makes the 24 bytes run from 0x80100001 to 0x80100018, so they begin
    // and end in the middle of a word. The long read below uses another unaligned address.
    for (uint32_t i = 0; i < 24; ++i) dedara::sb(rdram_, 0x80100001 + i, 0xA0 + i);
    ContextBuilder w(rdram_);
    w.arg(1, 0x102).arg(2, 0x80100001u).arg(3, 24).reg(2, 0x55);  // block 2 (the low 8 bits of a1); v0 set
    dedara::osEepromLongWrite_dedara(rdram_, w);
    EXPECT_EQ(w->v0, 0);
    std::vector<uint8_t> got(24);
    // Block 2 starts at byte 2 * 8 = 16.
    dedara::save_read(got.data(), 16, 24);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(got[i], 0xA0 + i);

    ContextBuilder r(rdram_);
    r.arg(1, 2).arg(2, 0x80110003u).arg(3, 24).reg(2, 0x55);
    dedara::osEepromLongRead_dedara(rdram_, r);
    EXPECT_EQ(r->v0, 0);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(dedara::lbu(rdram_, 0x80110003 + i), 0xA0 + i);

    ContextBuilder one(rdram_);
    one.arg(1, 3).arg(2, 0x80120000u).reg(2, 0x55);
    dedara::osEepromRead_dedara(rdram_, one);
    EXPECT_EQ(one->v0, 0);
    // Block 3 is the second of the three blocks written, 8 bytes into the source, so its first
    // byte is 0xA0 + 8 = 0xA8.
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(dedara::lbu(rdram_, 0x80120000 + i), 0xA8 + i);
}

// A 16 Kbit EEPROM has 256 blocks: the whole low byte of a1 picks one, up to the last.
TEST_F(SaveTest, EveryBlockOfA16KbitEepromIsReached) {
    start(dedara::kSaveEeprom16k);
    struct Case {
        uint32_t a1, at;
        uint8_t value;
    };
    // The offset is (a1 & 0xFF) * 8. 0x1FF gives block 255 at 2040, and 0x1C1 gives block 193 at
    // 1544. 127 and 128 lie on both sides of the point where a 7-bit block number would wrap to 0.
    const Case cases[] = {{127, 1016, 0x10}, {128, 1024, 0x20}, {0x1FF, 2040, 0x30}, {0x1C1, 1544, 0x40}};
    std::vector<uint8_t> expected(2048, 0);
    for (const Case& c : cases) {
        write_block(c.a1, c.value);
        for (uint32_t i = 0; i < 8; ++i) expected[c.at + i] = static_cast<uint8_t>(c.value + i);
    }
    std::vector<uint8_t> b(2048);
    dedara::save_read(b.data(), 0, 2048);
    // Compares the whole memory, so a block that landed in a wrong place fails as well as one that
    // is missing.
    EXPECT_EQ(b, expected);

    for (const Case& c : cases) {
        ContextBuilder r(rdram_);
        r.arg(1, c.a1).arg(2, 0x80300000u);
        dedara::osEepromRead_dedara(rdram_, r);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(dedara::lbu(rdram_, 0x80300000 + i), c.value + i) << c.a1;
        ContextBuilder lr(rdram_);
        lr.arg(1, c.a1).arg(2, 0x80310000u).arg(3, 8);
        dedara::osEepromLongRead_dedara(rdram_, lr);
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(dedara::lbu(rdram_, 0x80310000 + i), c.value + i) << c.a1;
    }
}

TEST_F(SaveTest, RequestsPastTheEndOfSaveMemoryAreBounded) {
    start(dedara::kSaveEeprom4k);
    auto buffer = [] {
        std::vector<uint8_t> b(512);
        dedara::save_read(b.data(), 0, 512);
        return b;
    };
    // Its offset would be 255 * 8 = 2040, beyond the 512 bytes. The write must be dropped, not
    // wrapped round into a valid block.
    write_block(0xFF, 0x55);  // block 255 of a 64-block EEPROM
    EXPECT_EQ(buffer(), std::vector<uint8_t>(512, 0));

    for (uint32_t i = 0; i < 64; ++i) dedara::sb(rdram_, 0x80200000 + i, 0xC0 + i);
    // Block 60 starts at 480, which leaves 32 bytes. The buffer is examined once after all three
    // counts: the end result must be those 32 bytes and nothing before them.
    for (int32_t count : {0x7FFFFFFF, -5, static_cast<int32_t>(0x80000000)}) {
        ContextBuilder w(rdram_);
        w.arg(1, 60).arg(2, 0x80200000u).arg(3, static_cast<uint32_t>(count));
        dedara::osEepromLongWrite_dedara(rdram_, w);
    }
    const std::vector<uint8_t> b = buffer();
    for (int i = 0; i < 480; ++i) ASSERT_EQ(b[i], 0) << i;
    for (int i = 0; i < 32; ++i) EXPECT_EQ(b[480 + i], 0xC0 + i);

    for (uint32_t i = 0; i < 128; ++i) dedara::sb(rdram_, 0x80300000 + i, 0x77);
    ContextBuilder r(rdram_);
    // Block 62 starts at 496, so only 16 of the 100 bytes exist. They are bytes 16 to 31 of the
    // earlier write, hence 0xC0 + 16 = 0xD0. The rest of the destination must keep its 0x77
    // instead of being cleared.
    r.arg(1, 62).arg(2, 0x80300000u).arg(3, 100);
    dedara::osEepromLongRead_dedara(rdram_, r);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(dedara::lbu(rdram_, 0x80300000 + i), 0xD0 + i);
    for (uint32_t i = 16; i < 128; ++i) ASSERT_EQ(dedara::lbu(rdram_, 0x80300000 + i), 0x77) << i;
    ContextBuilder far(rdram_);
    far.arg(1, 200).arg(2, 0x80300000u);
    dedara::osEepromRead_dedara(rdram_, far);
    // Block 200 lies past the end, so the destination still holds the 0xD0 of the read before.
    EXPECT_EQ(dedara::lbu(rdram_, 0x80300000), 0xD0);
}

// A request of one byte moves that byte alone; block 63 is the last of a 4 Kbit EEPROM and
// block 64 lies past its end.
TEST_F(SaveTest, OneByteRequestsAndTheLastBlock) {
    start(dedara::kSaveEeprom4k);
    for (uint32_t i = 0; i < 16; ++i) dedara::sb(rdram_, 0x80200000 + i, 0xE0 + i);
    struct Case {
        uint32_t block, count;
        uint32_t at;     // first byte of the buffer written
        uint32_t bytes;  // bytes written there
    };
    // Block 5 starts at 40 and takes one byte. Block 63 starts at 504, where 8 of the 16 bytes
    // fit. Block 64 would start at 512, so nothing is stored.
    const Case writes[] = {{5, 1, 40, 1}, {63, 16, 504, 8}, {64, 16, 0, 0}};
    std::vector<uint8_t> expected(512, 0);
    for (const Case& c : writes) {
        ContextBuilder w(rdram_);
        w.arg(1, c.block).arg(2, 0x80200000u).arg(3, c.count);
        dedara::osEepromLongWrite_dedara(rdram_, w);
        for (uint32_t i = 0; i < c.bytes; ++i) expected[c.at + i] = static_cast<uint8_t>(0xE0 + i);
        std::vector<uint8_t> b(512);
        dedara::save_read(b.data(), 0, 512);
        // The expected image builds up over the cases, so each step also checks that the earlier
        // writes were left alone.
        EXPECT_EQ(b, expected) << "block " << c.block;
    }

    for (uint32_t i = 0; i < 16; ++i) dedara::sb(rdram_, 0x80300000 + i, 0x77);
    ContextBuilder one(rdram_);
    one.arg(1, 5).arg(2, 0x80300000u).arg(3, 1);
    dedara::osEepromLongRead_dedara(rdram_, one);
    EXPECT_EQ(dedara::lbu(rdram_, 0x80300000), 0xE0);
    for (uint32_t i = 1; i < 16; ++i) EXPECT_EQ(dedara::lbu(rdram_, 0x80300000 + i), 0x77) << i;
    ContextBuilder past(rdram_);
    past.arg(1, 64).arg(2, 0x80300000u).arg(3, 8);
    dedara::osEepromLongRead_dedara(rdram_, past);
    // Still the byte from block 5: a read wholly past the end leaves the destination as it was.
    EXPECT_EQ(dedara::lbu(rdram_, 0x80300000), 0xE0);
    ContextBuilder last(rdram_);
    last.arg(1, 63).arg(2, 0x80300000u).arg(3, 16);
    dedara::osEepromLongRead_dedara(rdram_, last);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(dedara::lbu(rdram_, 0x80300000 + i), 0xE0 + i) << i;
    for (uint32_t i = 8; i < 16; ++i) EXPECT_EQ(dedara::lbu(rdram_, 0x80300000 + i), 0x77) << i;
}

TEST_F(SaveTest, SramOffsetsAreBoundedToo) {
    start(dedara::kSaveSram);
    ASSERT_EQ(dedara::save_buffer_size(), 32768u);
    const std::vector<uint8_t> src(16, 0x42);
    // Only 8 of the 16 bytes fit, since 32760 + 8 = 32768.
    dedara::save_write(src.data(), 32760, 16);
    dedara::save_write(src.data(), 40000, 16);
    dedara::save_write(src.data(), 32768, 16);  // at the end: nothing
    // Here offset + size wraps to 0 in 32 bits, so a bounds check made on that sum would let the
    // request through.
    dedara::save_write(src.data(), 0xFFFFFFF0u, 16);  // far past it: nothing either
    std::vector<uint8_t> far(16, 0x33);
    dedara::save_read(far.data(), 0xFFFFFFF0u, 16);
    dedara::save_read(far.data(), 32768, 16);
    EXPECT_EQ(far, std::vector<uint8_t>(16, 0x33));
    // An empty transfer (an EEPROM request wholly past the save memory) has no buffer.
    dedara::save_write(nullptr, 100, 0);
    dedara::save_read(nullptr, 100, 0);
    std::vector<uint8_t> got(16, 0x11);
    dedara::save_read(got.data(), 32760, 16);
    // The first 8 bytes come from the clipped write; the other 8 keep the 0x11 fill because the
    // read is clipped at the same place.
    EXPECT_EQ(got, std::vector<uint8_t>({0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x42, 0x11, 0x11, 0x11, 0x11,
                                         0x11, 0x11, 0x11, 0x11}));
}

TEST(SaveTypes, SizesProbeAnswersAndAllowedRoutines) {
    struct Case {
        int32_t type;
        uint32_t size, probe;
        bool eeprom, sram;
    };
    // Type 5 allows both kinds of routine, while type 4 has memory but allows neither. The values
    // 6 and -1 are not save types and must answer like type 0.
    const Case cases[] = {
        {0, 0, 0, false, false},      {1, 512, 1, true, false},   {2, 2048, 2, true, false},
        {3, 32768, 0, false, true},   {4, 131072, 0, false, false}, {5, 131072, 2, true, true},
        {6, 0, 0, false, false},      {-1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        dedara::set_save_type(c.type);
        EXPECT_EQ(dedara::save_memory_size(c.type), c.size) << c.type;
        EXPECT_EQ(dedara::eeprom_allowed(), c.eeprom) << c.type;
        EXPECT_EQ(dedara::sram_allowed(), c.sram) << c.type;
        DedaraContext ctx{};
        // The probe gets no RDRAM, so its answer has to come from the save type alone, through v0.
        dedara::eeprom_probe_dedara(nullptr, &ctx);
        EXPECT_EQ(ctx.v0, c.probe) << c.type;
    }
    // The save type outlives this test, which has no fixture to reset it.
    dedara::set_save_type(0);
}

TEST_F(SaveTest, EepromRoutinesUnderAnotherSaveTypeAreFatal) {
    start(dedara::kSaveSram);
    struct Case {
        dedara::Func* fn;
        const char* where;
    };
    const Case cases[] = {
        {dedara::osEepromWrite_dedara, "Function osEepromWrite_dedara, at file lib/R64OverudEreduvo/rirorazur/src/eep:28\n"},
        {dedara::osEepromLongWrite_dedara, "Function osEepromLongWrite_dedara, at file lib/R64OverudEreduvo/rirorazur/src/eep:47\n"},
        {dedara::osEepromRead_dedara, "Function osEepromRead_dedara, at file lib/R64OverudEreduvo/rirorazur/src/eep:68\n"},
        {dedara::osEepromLongRead_dedara, "Function osEepromLongRead_dedara, at file lib/R64OverudEreduvo/rirorazur/src/eep:87\n"},
    };
    for (const Case& c : cases) {
        // The statement runs in a child process, so the exit does not end the test run and the
        // loop can go on to the next routine. The text is matched as a regular expression against
        // the child's stderr, including the fixed source position at its end.
        EXPECT_EXIT(
            {
                DedaraContext ctx{};
                c.fn(rdram_, &ctx);
            },
            testing::ExitedWithCode(1),
            std::string("Attempted to use EEPROM saving with other save type\nExiting with exit status '1'. ") + c.where);
    }
}

// Timing of the writer: a burst whose writes follow each other within its 10 ms window.
// A test thread descheduled for longer than that splits the burst; such a run says
// nothing about coalescing and is skipped.
template <typename F>
bool issued_without_gaps(int n, F&& write) {
    // Measures the longest time from the end of one write to the end of the next, with the first
    // one taken from the start. The limit of 8 ms stays 2 ms below the writer's window.
    auto last = std::chrono::steady_clock::now();
    auto worst = std::chrono::steady_clock::duration::zero();
    for (int i = 0; i < n; ++i) {
        write(i);
        const auto now = std::chrono::steady_clock::now();
        worst = std::max(worst, now - last);
        last = now;
    }
    return worst < std::chrono::milliseconds(8);
}

TEST_F(SaveTest, ABurstOfWritesIsWrittenOnce) {
    start();
    FileWrites writes(saves(), "bmk.us.bin");
    const bool tight = issued_without_gaps(64, [&](int i) { write_block(static_cast<uint32_t>(i), 1); });
    // At least one, because an interrupted burst may rightly give more. The exact count is checked
    // only after stop() and only for a tight burst.
    EXPECT_GE(writes.wait_for(1), 1);
    stop();
    if (!tight) GTEST_SKIP() << "the burst was interrupted for longer than the writer's window";
    EXPECT_EQ(writes.count(), 1);
    // Block 63 is the last of the burst, so the single file write must have come after all the
    // changes.
    EXPECT_EQ(static_cast<uint8_t>(slurp(file())[63 * 8]), 1);
}

TEST_F(SaveTest, ALongBurstIsWrittenAfterEvery129thWrite) {
    struct Case {
        int writes;
        int files;
    };
    bool interrupted = false;
    // 129 writes fill one batch exactly. The 130th starts a second batch, and 200 leaves 200 - 129
    // = 71 writes, which also make one more file write.
    for (const Case c : {Case{129, 1}, Case{130, 2}, Case{200, 2}}) {
        // stop() at the end of the previous round left the exit flag set, and a new writer would
        // wind down at once if it stayed.
        dedara::clear_exit_flag_for_tests();
        dedara::reset_saves_for_tests();
        start();
        FileWrites writes(saves(), "bmk.us.bin");
        // The block number is taken modulo 64 to stay inside the 4 Kbit memory.
        const bool tight = issued_without_gaps(c.writes, [&](int i) { write_block(static_cast<uint32_t>(i % 64), 2); });
        EXPECT_GE(writes.wait_for(c.files), c.files) << c.writes;
        stop();
        if (!tight) {
            // Remembered rather than skipped on the spot, so that the remaining cases still run.
            interrupted = true;
            continue;
        }
        EXPECT_EQ(writes.count(), c.files) << c.writes;
    }
    if (interrupted) GTEST_SKIP() << "a burst was interrupted for longer than the writer's window";
}

TEST_F(SaveTest, ALongWriteOfZeroBytesStillRewritesTheFile) {
    start();
    FileWrites writes(saves(), "bmk.us.bin");
    ContextBuilder w(rdram_);
    w.arg(1, 0).arg(2, 0x80200000u).arg(3, 0);
    // A count of 0 changes no byte but still counts as a change for the writer, which here creates
    // a file of 512 zeros.
    dedara::osEepromLongWrite_dedara(rdram_, w);
    EXPECT_EQ(writes.wait_for(1), 1);
    EXPECT_EQ(slurp(file()), std::string(512, '\0'));
}

TEST_F(SaveTest, TheLastChangesAreWrittenAtShutdown) {
    start();
    dedara::set_exit_flag();  // the writer is winding down
    // Comes after the exit flag, so the join has to include a change made while the writer is
    // already stopping.
    write_block(7, 0x30);
    dedara::join_save_writer();
    const std::string bytes = slurp(file());
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[56]), 0x30);
}

TEST_F(SaveTest, ChangingTheSaveFileWritesPendingChangesToTheOldFileFirst) {
    fs::create_directories(saves() / "coolmod");
    spit(saves() / "coolmod" / "other.bin", std::string(100, '\x09'));  // a short file
    start();
    write_block(1, 0x40);
    write_block(63, 0x50);
    // The two blocks may still be waiting in the writer's window. The old file is read right after
    // this call with no wait, so the call must not return before they are written.
    dedara::change_save_file("coolmod", "other");
    EXPECT_EQ(dedara::get_saves_folder(), saves() / "coolmod");
    EXPECT_EQ(dedara::get_save_file_path(), saves() / "coolmod" / "other.bin");

    const std::string old_file = slurp(file());
    ASSERT_EQ(old_file.size(), 512u);
    EXPECT_EQ(static_cast<uint8_t>(old_file[8]), 0x40);
    EXPECT_EQ(static_cast<uint8_t>(old_file[504]), 0x50);

    std::vector<uint8_t> b(512);
    dedara::save_read(b.data(), 0, 512);
    // The short file supplies the first 100 bytes and the rest must be zeros. Block 63 of the old
    // save, at 504, would show here if the memory were not cleared.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(b[i], 9) << i;
    for (int i = 100; i < 512; ++i) ASSERT_EQ(b[i], 0) << i;  // nothing of the old save
}

TEST_F(SaveTest, ChangingTheSaveFileWithoutAWriterDoesNotWait) {
    start();
    stop();
    // With the writer joined and the flag cleared, no thread is left to store the next change, so
    // change_save_file has to write it itself.
    dedara::clear_exit_flag_for_tests();
    write_block(2, 0x60);
    dedara::change_save_file("", "second");
    EXPECT_EQ(static_cast<uint8_t>(slurp(file())[16]), 0x60);
    EXPECT_EQ(dedara::get_save_file_path(), saves() / "second.bin");
    // With nothing pending no file is written on the way to the next one.
    dedara::change_save_file("", "third");
    // Choosing a save file does not create it; only a change does.
    EXPECT_FALSE(fs::exists(saves() / "second.bin"));
    EXPECT_EQ(dedara::get_save_file_path(), saves() / "third.bin");
}

TEST_F(SaveTest, NamesThatLeaveTheSavesFolderAreRefused) {
    start();
    testing::internal::CaptureStderr();
    // Covers empty names, dot names, both kinds of slash and an embedded NUL, which would cut the
    // name short in a C string. The explicit length 3 keeps that NUL in the std::string. After
    // each refusal the old file stays selected.
    for (auto [sub, name] : std::vector<std::pair<std::string, std::string>>{
             {"", "../escape"}, {"..", "x"}, {"a/b", "x"}, {"", ""}, {"", ".."}, {"mod", "c\\d"}, {".", "x"},
             {"", "."}, {"mod", std::string("c\0d", 3)}, {std::string("m\0d", 3), "x"}}) {
        dedara::change_save_file(sub, name);
        EXPECT_EQ(dedara::get_save_file_path(), file()) << sub << " " << name;
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Refusing to change the save file to \"x\" in \".\": not a plain file name\n"),
              std::string::npos);
}

TEST_F(SaveTest, TheBakIsReadOnlyWhenTheFileCannotBeOpened) {
    fs::create_directories(saves());
    spit(saves() / "bmk.us.bin.bak", std::string(512, '\x0B'));
    struct Case {
        const char* what;
        std::function<void()> prepare;
        uint8_t first, last;
    };
    // The cases run in order on the same folder: the third removes the short file made by the
    // second. A short file still opens, so it wins over the .bak and its missing end reads as
    // zero.
    const Case cases[] = {
        {"a .bak only", [] {}, 0x0B, 0x0B},
        {"a short file next to the .bak", [&] { spit(file(), std::string(10, '\x0C')); }, 0x0C, 0},
        {"a folder in place of the file", [&] { fs::remove(file()); fs::create_directory(file()); }, 0x0B, 0x0B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // Drops the state of the previous case so that start() loads from disk again.
        dedara::reset_saves_for_tests();
        start();
        std::vector<uint8_t> b(512);
        dedara::save_read(b.data(), 0, 512);
        EXPECT_EQ(b[0], c.first);
        EXPECT_EQ(b[511], c.last);
    }
}

TEST_F(SaveTest, AFailedWriteIsReportedAndTriedAgainAtTheNextChange) {
    start();
    FileWrites writes(saves(), "bmk.us.bin");
    // Puts a good file in place first, so that the failing write has an old file to copy.
    write_block(0, 0x01);
    ASSERT_EQ(writes.wait_for(1), 1);

    fs::create_directory(saves() / "bmk.us.bin.bak");  // a folder in the way of the old file's copy
    testing::internal::CaptureStderr();
    write_block(0, 0x02);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (messages().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // The capture ends as soon as the message is seen, so the stderr line must be written before
    // the error callback runs.
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(said.find("[saves] " + file().string() + " could not be written (Is a directory)\n"), 0u) << said;
    EXPECT_EQ(messages()[0],
              "Failed to write to the save file. Check your file permissions and whether the save folder has been "
              "moved to Dropbox or similar, as this can cause issues.");
    EXPECT_EQ(slurp(file())[0], '\x01');  // the file on disk is whole

    fs::remove(saves() / "bmk.us.bin.bak");
    write_block(1, 0x03);
    // The total is 2 and not 3, because the failed write never renamed anything onto the save
    // file.
    ASSERT_EQ(writes.wait_for(2), 2);
    const std::string bytes = slurp(file());
    EXPECT_EQ(bytes[0], '\x02');  // the change of the failed write is kept and written
    EXPECT_EQ(bytes[8], '\x03');
}

// The save writer never writes through a link planted beside the save file.
TEST_F(SaveTest, PlantedLinksAreNeverWrittenThrough) {
    start();
    FileWrites writes(saves(), "bmk.us.bin");
    write_block(0, 0x01);
    ASSERT_EQ(writes.wait_for(1), 1);
    int expected = 1;
    for (const testkit::PlantedLink& link : testkit::kPlantedLinks) {
        SCOPED_TRACE(testkit::describe(link));
        testkit::OutsideFile outside;
        outside.plant(file(), link);
        testing::internal::CaptureStderr();
        // The value changes with each link (0x10, 0x20 and so on), so every round makes a real
        // change to the same block.
        write_block(1, static_cast<uint8_t>(0x10 * expected));
        ASSERT_EQ(writes.wait_for(++expected), expected);
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(outside.untouched());
        EXPECT_TRUE(testkit::plain_file(file()));
        // The .bak must be a real file as well, since a link may have been planted under that
        // name.
        EXPECT_TRUE(testkit::plain_file(saves() / "bmk.us.bin.bak"));
        EXPECT_EQ(slurp(file()).size(), 512u);
        EXPECT_EQ(slurp(saves() / "bmk.us.bin.bak").size(), 512u);
    }
    EXPECT_TRUE(messages().empty());
}

// A save file larger than the save memory (sparse: 2 GiB that take no disk) is read for
// its first 512 bytes and then set aside at the first write, not copied to ".bak".
TEST_F(SaveTest, AnOversizedSaveFileIsSetAsideNotCopied) {
    fs::create_directories(saves());
    spit(file(), std::string(512, '\x05'));
    const std::uint64_t huge = std::uint64_t{2} << 30;
    // 2 << 30 is 2147483648, one more than a signed 32-bit size can hold. The first 512 bytes keep
    // their 0x05.
    ASSERT_EQ(::truncate(file().c_str(), static_cast<off_t>(huge)), 0);
    start();
    std::vector<uint8_t> b(512);
    dedara::save_read(b.data(), 0, 512);
    EXPECT_EQ(b[511], 0x05);

    FileWrites writes(saves(), "bmk.us.bin");
    testing::internal::CaptureStderr();
    write_block(0, 0x01);
    ASSERT_EQ(writes.wait_for(1), 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("is larger than 512 bytes; kept it as " + file().string() + ".invalid"), std::string::npos)
        << log;
    EXPECT_EQ(fs::file_size(file()), 512u);
    EXPECT_FALSE(fs::exists(saves() / "bmk.us.bin.bak"));
    // The file set aside keeps its full size, so nothing of it was cut off.
    EXPECT_EQ(fs::file_size(saves() / "bmk.us.bin.invalid"), huge);
    EXPECT_TRUE(messages().empty());

    // The next write keeps the 512-byte file as ".bak" as usual.
    write_block(1, 0x02);
    ASSERT_EQ(writes.wait_for(2), 2);
    EXPECT_EQ(fs::file_size(saves() / "bmk.us.bin.bak"), 512u);
}

TEST_F(SaveTest, AGameKilledWhileSavingLeavesAWholeSaveFile) {
    std::mt19937 rng(99);
    for (int round = 0; round < 12; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Started in the child, because a fork carries over only the calling thread and a
            // writer started earlier would not exist there.
            start();
            for (unsigned gen = 1;; ++gen) {
                // Each image is one repeated byte, so a file mixed from two generations is easy to
                // spot. At 300 microseconds a step, 60 ms allows about 200 images, fewer than the
                // 256 at which the byte would wrap to 0.
                const std::vector<uint8_t> image(512, static_cast<uint8_t>(gen));
                dedara::save_write(image.data(), 0, 512);
                const timespec pause{0, 300 * 1000};
                ::nanosleep(&pause, nullptr);
            }
        }
        // The fixed seed repeats the same delays of 1 to 60 ms on every run. The images follow
        // each other inside the writer's window, so a file write is due about every 129 * 0.3 = 39
        // ms.
        const timespec pause{0, std::uniform_int_distribution<long>(1, 60)(rng) * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        // The child is reaped before the files are read, so it can no longer change them.
        int status = 0;
        ::waitpid(pid, &status, 0);

        std::ifstream in;
        // Opens the .bak if the save file itself cannot be opened, as loading a save does. The
        // folder is shared by all rounds, so a later round may find the file of an earlier one.
        dedara::open_input_file_with_backup(in, file(), std::ios::binary);
        if (!in.good()) continue;  // killed before the first write
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(bytes.size(), 512u) << "round " << round;
        ASSERT_EQ(bytes.find_first_not_of(bytes[0]), std::string::npos) << "round " << round;
        EXPECT_NE(bytes[0], 0) << "round " << round;
    }
}

}  // namespace
