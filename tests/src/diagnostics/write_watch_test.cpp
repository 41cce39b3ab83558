// The write watch, in forked children (it changes page protections and installs the
// process's fault handling).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "child_process.h"
#include "common/environment.h"
#include "diagnostics/crash_handler.h"
#include "diagnostics/game_clock.h"
#include "diagnostics/hook_switches.h"
#include "diagnostics/write_watch.h"
#include "testkit/rdram_fixture.h"
#include "testkit/sanitizer.h"

namespace {

using namespace bmk::diagnostics;

std::atomic<double> g_time{0.0};
double fake_time() { return g_time.load(); }

// Writes the compiler cannot fold, one store instruction each. Relaxed atomics: the
// pointer-check thread reads the same words while the game writes them.
[[gnu::noinline]] void store32(uint8_t* rdram, uint32_t n64, uint32_t value) {
    std::atomic_ref(*reinterpret_cast<uint32_t*>(rdram + (n64 - 0x80000000u))).store(value, std::memory_order_relaxed);
}
void store8(uint8_t* rdram, uint32_t host_offset, uint8_t value) {
    std::atomic_ref(rdram[host_offset]).store(value, std::memory_order_relaxed);
}
uint32_t load32(uint8_t* rdram, uint32_t n64) {
    return std::atomic_ref(*reinterpret_cast<uint32_t*>(rdram + (n64 - 0x80000000u))).load(std::memory_order_relaxed);
}

class WriteWatchTest : public ::testing::Test {
protected:
    diagtest::TempFolder dir;
    uint8_t* rdram = nullptr;

    void SetUp() override {
        testkit::reset_runtime_state();
        rdram = testkit::rdram();
    }
    void TearDown() override {
        if (rdram) testkit::reset_runtime_state();
    }
    // The child's common start: the crash handler (it owns the fault dispatcher), the
    // switches, a game clock, then the watch. A child that hangs is ended after 60 s.
    void start_child(bmk::EnvironmentTable table) {
        alarm(60);
        install_crash_handler(dir.path());
        set_interactive(false);
        bmk::set_environment_for_tests(std::move(table));
        init_hook_switches();
        set_game_clock_for_tests(&fake_time);
        init_write_watch(rdram);
    }
};

TEST_F(WriteWatchTest, PointerCheckDefaultWatchesSixteenBytesFromOneSecond) {
    const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
        start_child({{"BMK_PTR_CHECK", ""}});
        bool landed = true;
        g_time = 0.5;
        store32(rdram, 0x800683C0, 0x11);  // before the start time
        landed &= load32(rdram, 0x800683C0) == 0x11;
        g_time = 1.0;
        for (uint32_t i = 0; i < 45; ++i) {
            const uint32_t address = 0x800683C0 + 4 * (i % 4);
            store32(rdram, address, 0x1000 + i);
            landed &= load32(rdram, address) == 0x1000 + i;
        }
        for (uint32_t i = 0; i < 10; ++i) {  // the same page outside the watched bytes
            store32(rdram, 0x800683D0 + 4 * i, 0x2000 + i);
            landed &= load32(rdram, 0x800683D0 + 4 * i) == 0x2000 + i;
        }
        reset_write_watch_for_tests();
        _exit(landed ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.stderr_text;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << "a write did not land\n" << r.stderr_text;
    EXPECT_EQ(r.stderr_text.rfind("[bmk] write watch on 800683C0 (40 hits)\n[bmk] pointer check on\n", 0), 0u)
        << r.stderr_text;
    EXPECT_EQ(diagtest::count_of(r.stderr_text, "[bmk] write watch t="), 40u) << r.stderr_text;
    EXPECT_EQ(diagtest::count_of(r.stderr_text, "[bmk] write watch t=1.00: 800683C0 written by 0x"), 10u);
    EXPECT_EQ(diagtest::count_of(r.stderr_text, "[bmk] write watch t=1.00: 800683CC written by 0x"), 10u);
    EXPECT_EQ(diagtest::count_of(r.stderr_text, "t=0.50"), 0u);
    EXPECT_EQ(diagtest::count_of(r.stderr_text, ": 800683D"), 0u);
    // Each report names the writing routine and walks a short stack.
    const size_t first = r.stderr_text.find("[bmk] write watch t=1.00");
    const std::string report =
        r.stderr_text.substr(first, r.stderr_text.find("[bmk] write watch t=", first + 1) - first);
    EXPECT_NE(report.find("store32"), std::string::npos) << report;
    EXPECT_NE(report.find("\n  #00 0x"), std::string::npos) << report;
    EXPECT_LE(diagtest::count_of(report, "\n  #"), 6u) << report;
}

// The times of the reports in a run's output, each followed by a space.
std::string reported_times(const std::string& output) {
    std::string times;
    for (size_t at = output.find("write watch t="); at != std::string::npos; at = output.find("write watch t=", at + 1)) {
        times += output.substr(at + 14, output.find(':', at) - at - 14) + " ";
    }
    return times;
}

// The report's time is the game time rounded to hundredths.
TEST_F(WriteWatchTest, TheReportTimeIsRoundedToHundredths) {
    const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
        start_child({{"BMK_WRITE_WATCH", "80000400,3"}});
        for (double t : {12.3456, 3.0712, 0.999}) {
            g_time = t;
            store32(rdram, 0x80000400, 1);
        }
        reset_write_watch_for_tests();
        _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.stderr_text;
    EXPECT_EQ(reported_times(r.stderr_text), "12.35 3.07 1.00 ") << r.stderr_text;
}

// The start time is the decimal number after the second comma: a text that is no decimal
// number starts the watch at 0, one that is starts it there.
TEST_F(WriteWatchTest, TheStartTimeIsADecimalNumber) {
    const struct {
        const char* text;
        const char* times;  // of the writes at 0.5, 2 and 20 s that are reported
    } rows[] = {
        {"80000400,5,0x10", "0.50 2.00 20.00 "},
        {"80000400,5,nan", "0.50 2.00 20.00 "},
        {"80000400,5,inf", "0.50 2.00 20.00 "},
        {"80000400,5,1e1", "20.00 "},
        {"80000400,5,1.5", "2.00 20.00 "},
        {"80000400,5,2", "2.00 20.00 "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
            start_child({{"BMK_WRITE_WATCH", row.text}});
            for (double t : {0.5, 2.0, 20.0}) {
                g_time = t;
                store32(rdram, 0x80000400, 1);
            }
            reset_write_watch_for_tests();
            _exit(0);
        });
        ASSERT_TRUE(WIFEXITED(r.status)) << r.stderr_text;
        EXPECT_EQ(reported_times(r.stderr_text), row.times) << r.stderr_text;
    }
}

TEST_F(WriteWatchTest, UnalignedAddressCoversItsWord) {
    const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
        start_child({{"BMK_WRITE_WATCH", "80000402"}});
        bool landed = true;
        for (uint32_t i = 0; i < 60; ++i) {
            store8(rdram, 0x400 + i % 4, static_cast<uint8_t>(i));
            landed &= rdram[0x400 + i % 4] == static_cast<uint8_t>(i);
        }
        store8(rdram, 0x404, 7);
        landed &= rdram[0x404] == 7;
        reset_write_watch_for_tests();
        _exit(landed ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.stderr_text;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.stderr_text;
    EXPECT_EQ(r.stderr_text.rfind("[bmk] write watch on 80000400 (50 hits)\n", 0), 0u) << r.stderr_text;
    EXPECT_EQ(diagtest::count_of(r.stderr_text, "[bmk] write watch t=0.00: "), 50u) << r.stderr_text;
    for (const char* byte : {"80000400", "80000401", "80000402", "80000403"}) {
        EXPECT_NE(r.stderr_text.find(std::string("t=0.00: ") + byte + " written by"), std::string::npos) << byte;
    }
    EXPECT_EQ(diagtest::count_of(r.stderr_text, "80000404 written"), 0u);
}

// A report waits about two seconds for a thread dump that holds the dump lock (here for five,
// so a loaded machine cannot let the lock go inside the wait), then gives
// the write up unreported; the write itself lands.
TEST_F(WriteWatchTest, AReportThatCantTakeTheDumpLockIsSkipped) {
    const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
        start_child({{"BMK_WRITE_WATCH", "80000400"}});
        std::atomic<bool> held{false};
        std::thread dump([&] {
            std::lock_guard lock(dump_mutex());
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5000));
        });
        while (!held) std::this_thread::yield();
        store32(rdram, 0x80000400, 0x11);
        bool landed = load32(rdram, 0x80000400) == 0x11;
        dump.join();
        store32(rdram, 0x80000400, 0x22);
        landed &= load32(rdram, 0x80000400) == 0x22;
        reset_write_watch_for_tests();
        _exit(landed ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.stderr_text;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.stderr_text;
    EXPECT_EQ(diagtest::count_of(r.stderr_text, "[bmk] write watch t=0.00: 80000400 written by"), 1u) << r.stderr_text;
}

TEST_F(WriteWatchTest, SetUpLines) {
    const struct {
        const char* value;
        const char* line;
    } cases[] = {
        {"80000400,3,2.5", "[bmk] write watch on 80000400 (3 hits)\n"},
        {"80000400,7", "[bmk] write watch on 80000400 (7 hits)\n"},
        // Outside the direct RAM window: no host page of RDRAM to protect.
        {"00001000", "[bmk] write watch on 00001000 (50 hits) FAILED\n"},
        {"C0000000,5", "[bmk] write watch on C0000000 (5 hits) FAILED\n"},
    };
    for (const auto& c : cases) {
        const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
            start_child({{"BMK_WRITE_WATCH", c.value}});
            g_time = 2.0;
            store32(rdram, 0x80000400, 1);  // before 2.5 s when given
            g_time = 3.0;
            store32(rdram, 0x80000400, 2);
            reset_write_watch_for_tests();
            _exit(load32(rdram, 0x80000400) == 2 ? 0 : 3);
        });
        ASSERT_TRUE(WIFEXITED(r.status)) << c.value << r.stderr_text;
        EXPECT_EQ(WEXITSTATUS(r.status), 0) << c.value;
        EXPECT_EQ(r.stderr_text.rfind(c.line, 0), 0u) << c.value << ": " << r.stderr_text;
        // The pointer check is BMK_PTR_CHECK's alone.
        EXPECT_EQ(diagtest::count_of(r.stderr_text, "pointer check"), 0u) << c.value << ": " << r.stderr_text;
    }
}

// True when the kernel refuses to write into the page (it is read-only): a read(2) from
// a pipe into it fails with EFAULT instead of trapping.
bool page_is_read_only(uint8_t* where) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const char byte = 1;
    const bool wrote = write(fds[1], &byte, 1) == 1;
    const ssize_t got = read(fds[0], where, 1);
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    return wrote && got < 0 && error == EFAULT;
}

TEST_F(WriteWatchTest, TwoThreadsWriteThePageAtOnce) {
    const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
        start_child({{"BMK_WRITE_WATCH", "80000400,20"}});
        constexpr int kWrites = 2000;
        std::atomic<bool> go{false};
        // Each writes its own byte of the watched word, and then a word elsewhere in the page.
        auto writer = [&](uint32_t host_offset, uint32_t other) {
            while (!go) {
            }
            for (int i = 1; i <= kWrites; ++i) {
                store8(rdram, host_offset, static_cast<uint8_t>(i));
                store32(rdram, other, static_cast<uint32_t>(i));
            }
        };
        std::thread a(writer, 0x400, 0x80000800);
        std::thread b(writer, 0x403, 0x80000900);
        go = true;
        a.join();
        b.join();
        bool ok = rdram[0x400] == static_cast<uint8_t>(kWrites) && rdram[0x403] == static_cast<uint8_t>(kWrites) &&
                  load32(rdram, 0x80000800) == kWrites && load32(rdram, 0x80000900) == kWrites;
        // Whatever the interleaving, the page ends up read-only again.
        ok &= page_is_read_only(rdram + 0x400);
        reset_write_watch_for_tests();
        ok &= !page_is_read_only(rdram + 0x400);
        _exit(ok ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << "deadlock or crash\n" << r.stderr_text;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << "a write was lost or the page left writable";
    // Writes made while the other thread's write has the page open go unseen.
    EXPECT_LE(diagtest::count_of(r.stderr_text, "[bmk] write watch t="), 20u) << r.stderr_text;
}

TEST_F(WriteWatchTest, RealFaultsStillReachTheCrashReport) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
        start_child({{"BMK_WRITE_WATCH", "80000400"}});
        store32(rdram, 0x80000400, 5);
        volatile uintptr_t nowhere = 16;
        *reinterpret_cast<volatile uint32_t*>(nowhere) = 1;
        _exit(0);
    });
    EXPECT_TRUE(r.signalled(SIGSEGV)) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("[bmk] write watch t=0.00: 80000400 written by"), std::string::npos);
    EXPECT_NE(r.stderr_text.find("[bmk] ==== CRASH ===="), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("[bmk] write of 0x0000000000000010"), std::string::npos) << r.stderr_text;
    EXPECT_EQ(diagtest::crash_reports(dir.path()).size(), 1u);
}

// A breakpoint trap that is not the watch's single step is a crash like any other, also
// right after a watched write has had its step.
TEST_F(WriteWatchTest, ABreakpointTrapIsNotTheWatchsStep) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
        start_child({{"BMK_WRITE_WATCH", "80000400"}});
        alarm(10);
        store32(rdram, 0x80000400, 5);
        asm volatile("int3");
        _exit(0);
    });
    EXPECT_TRUE(r.signalled(SIGTRAP)) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("[bmk] write watch t=0.00: 80000400 written by"), std::string::npos);
    EXPECT_NE(r.stderr_text.find("[bmk] ==== CRASH ===="), std::string::npos) << r.stderr_text;
    EXPECT_NE(r.stderr_text.find("SIGTRAP"), std::string::npos) << r.stderr_text;
}

// The watch claims write faults in its own page only: a protected page just before or just
// after it faults as any other bad write does.
TEST_F(WriteWatchTest, FaultsOnTheNeighbouringPagesAreNotTheWatchs) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    const struct {
        const char* watch;
        uint32_t other_page;  // host offset of the page the child protects itself
        uint32_t write_at;    // host offset written
    } cases[] = {
        {"80001400", 0x0000, 0x0FFF},  // the last byte before the watched page
        {"80000400", 0x1000, 0x1000},  // the first byte after it
    };
    for (const auto& c : cases) {
        const diagtest::ChildResult r = diagtest::run_child(dir.path(), [&] {
            start_child({{"BMK_WRITE_WATCH", c.watch}});
            alarm(10);  // a fault the watch took for its own would repeat until then
            mprotect(rdram + c.other_page, 4096, PROT_READ);
            store8(rdram, c.write_at, 1);
            _exit(0);
        });
        char line[64];
        std::snprintf(line, sizeof line, "[bmk] write of 0x%016llx",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(rdram + c.write_at)));
        EXPECT_TRUE(r.signalled(SIGSEGV)) << c.watch << ": " << r.stderr_text;
        EXPECT_NE(r.stderr_text.find(line), std::string::npos) << c.watch << ": " << r.stderr_text;
        EXPECT_EQ(diagtest::count_of(r.stderr_text, "[bmk] write watch t="), 0u) << c.watch;
    }
}

}  // namespace
