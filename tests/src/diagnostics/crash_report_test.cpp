// Crash reports: each case faults in a forked child and the parent reads what it left.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <chrono>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>
#include <new>
#include <sys/resource.h>

#include "child_process.h"
#include "diagnostics/crash_handler.h"
#include "common/environment.h"
#include "diagnostics/trace.h"
#include "dedara/rdram.h"
#include "n64os/messages.h"
#include "platform/crash.h"
#include "platform/thread.h"
#include "platform/memory.h"
#include "testkit/sanitizer.h"

// The message box stand-in of the window tests: set, it writes the box to stderr.
extern std::atomic<bool> g_record_message_boxes;

namespace diagtest {

__attribute__((noinline)) void write_through_null() {
    volatile int* volatile target = nullptr;
    *target = 1;
}
__attribute__((noinline)) void write_to(uintptr_t address) {
    *reinterpret_cast<volatile int*>(address) = 1;
}
__attribute__((noinline)) void read_from(uintptr_t address) {
    (void)*reinterpret_cast<volatile int*>(address);
}
__attribute__((noinline)) void abort_now() {
    std::abort();
}
// A memory-fault signal that no access raised (another process's kill, or the thread's
// own raise): there is no address to report.
__attribute__((noinline)) void raise_segv() {
    ::raise(SIGSEGV);
    asm volatile("");
}
__attribute__((noinline)) void raise_bus() {
    ::raise(SIGBUS);
    asm volatile("");
}
__attribute__((noinline)) void execute_illegal() {
    __builtin_trap();
}
__attribute__((noinline)) void hit_breakpoint() {
    asm volatile("int3");
}
__attribute__((noinline)) void divide_by_zero() {
    volatile int zero = 0;
    volatile int result = 7 / zero;
    (void)result;
}
// Floating-point faults: the one exception unmasked traps on the operation that raises it.
volatile double g_tiny = 1e-300, g_huge = 1e300, g_one = 1.0, g_three = 3.0, g_zero = 0.0;
volatile double g_float_result = 0.0;
void trap_on(int exception) {
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(exception);
}
__attribute__((noinline)) void float_underflow() {
    trap_on(FE_UNDERFLOW);
    g_float_result = g_tiny * g_tiny;
}
__attribute__((noinline)) void float_overflow() {
    trap_on(FE_OVERFLOW);
    g_float_result = g_huge * g_huge;
}
__attribute__((noinline)) void float_inexact() {
    trap_on(FE_INEXACT);
    g_float_result = g_one / g_three;
}
__attribute__((noinline)) void float_divide() {
    trap_on(FE_DIVBYZERO);
    g_float_result = g_one / g_zero;
}
__attribute__((noinline)) void float_invalid() {
    trap_on(FE_INVALID);
    g_float_result = g_zero / g_zero;
}
// A SIGFPE with a code that x86-64 never raises by itself, queued to this thread.
__attribute__((noinline)) void queue_fpe(int code) {
    siginfo_t info{};
    info.si_signo = SIGFPE;
    info.si_code = code;
    ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), SIGFPE, &info);
    asm volatile("");
}
void queue_integer_overflow() { queue_fpe(FPE_INTOVF); }
void queue_float_subscript() { queue_fpe(FPE_FLTSUB); }
__attribute__((noinline)) void raise_fpe() {
    ::raise(SIGFPE);
    asm volatile("");
}
__attribute__((noinline)) void throw_uncaught() {
    throw std::runtime_error("nobody catches this");
}
volatile bool g_keep_recursing = true;
__attribute__((noinline)) int recurse_deeply(int depth) {
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    if (!g_keep_recursing) return depth;
    return recurse_deeply(depth + 1) + frame[0];
}
void overflow_the_stack() { recurse_deeply(0); }
// On a thread of its own: the test runner would catch it on the test's thread.
void throw_uncaught_on_thread() {
    std::thread t(throw_uncaught);
    t.join();
}

}  // namespace diagtest

namespace {

using namespace bmk::diagnostics;
using diagtest::ChildResult;
using diagtest::count_of;
using diagtest::crash_reports;
using diagtest::read_file;
using diagtest::run_child;

// The report of the first crash-*.txt, or "" when there is none.
std::string only_report(const std::filesystem::path& folder) {
    const auto reports = crash_reports(folder);
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? std::string() : read_file(reports.front());
}

// The line that follows the one starting with `prefix`.
std::string line_after(const std::string& report, const std::string& prefix) {
    const size_t at = report.find("\n" + prefix);
    if (at == std::string::npos) return {};
    const size_t next = report.find('\n', at + 1);
    const size_t end = report.find('\n', next + 1);
    return report.substr(next + 1, end - next - 1);
}

void start_unattended(const std::filesystem::path& folder) {
    install_crash_handler(folder);
    set_interactive(false);
}

// A thread that registers (not the one that installed the handler) has its own stack's
// bounds known: running off its end is a stack overflow on that thread.
TEST(CrashReport, AStackOverflowOnANamedThreadIsNamedSo) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        start_unattended(dir.path());
        std::thread worker([] {
            platform::ScopedThreadRegistration name("Deep Worker Thread");
            diagtest::overflow_the_stack();
        });
        worker.join();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
    const std::string report = only_report(dir.path());
    EXPECT_TRUE(std::regex_search(
        report, std::regex(R"(\n\[bmk\] exception 0xC00000FD \(STACK_OVERFLOW\), signal SIGSEGV, on thread \d+ "Deep Worker Thread"\n)")))
        << report;
}

// Faults near a thread's stack on a stack of known bounds (1 MiB, with 1 MiB of reserved
// space below it): a fault in the stack's lowest page or up to 64 KiB below the stack is an
// overflow, one further down or above the lowest page an access violation.
struct OverflowProbe {
    uintptr_t low = 0;
    int64_t from_low = 0;     // the address read, from the stack's low end
    size_t closed_bytes = 0;  // bytes from the low end made inaccessible first
};

void* read_near_the_stack(void* arg) {
    const auto* probe = static_cast<const OverflowProbe*>(arg);
    platform::ScopedThreadRegistration name("Probe Thread");
    if (probe->closed_bytes != 0) {
        ::mprotect(reinterpret_cast<void*>(probe->low), probe->closed_bytes, PROT_NONE);
    }
    diagtest::read_from(probe->low + static_cast<uintptr_t>(probe->from_low));
    return nullptr;
}

TEST(CrashReport, OverflowsAreFaultsInTheLowestPageOrUpTo64KiBBelowTheStack) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    const struct {
        int64_t from_low;
        size_t closed;
        const char* exception;
    } rows[] = {
        {-1, 0, "0xC00000FD (STACK_OVERFLOW)"},
        {-0x10000, 0, "0xC00000FD (STACK_OVERFLOW)"},
        {-0x10001, 0, "0xC0000005 (ACCESS_VIOLATION)"},
        {page - 1, size_t(page), "0xC00000FD (STACK_OVERFLOW)"},
        {page, size_t(2 * page), "0xC0000005 (ACCESS_VIOLATION)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from_low);
        diagtest::TempFolder dir;
        const ChildResult child = run_child(dir.path(), [&] {
            start_unattended(dir.path());
            constexpr size_t kStack = 1 << 20;
            auto* region = static_cast<uint8_t*>(platform::reserve_address_space(2 * kStack));
            if (!region || !platform::commit_read_write(region + kStack, kStack)) std::_Exit(3);
            OverflowProbe probe;
            probe.low = reinterpret_cast<uintptr_t>(region + kStack);
            probe.from_low = row.from_low;
            probe.closed_bytes = row.closed;
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstack(&attr, region + kStack, kStack);
            pthread_t thread;
            if (pthread_create(&thread, &attr, &read_near_the_stack, &probe) != 0) std::_Exit(4);
            pthread_join(thread, nullptr);
        });
        EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
        const std::string report = only_report(dir.path());
        EXPECT_NE(report.find(std::string("[bmk] exception ") + row.exception + ", signal SIGSEGV, on thread "), std::string::npos)
            << report;
    }
}

// A thread that never registered has no known stack: a write through null there is an
// access violation, not an overflow below a stack at address 0.
TEST(CrashReport, ANullWriteOnAnUnregisteredThreadIsNoOverflow) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        start_unattended(dir.path());
        std::thread worker([] { diagtest::write_through_null(); });
        worker.join();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
    const std::string report = only_report(dir.path());
    EXPECT_NE(report.find("[bmk] exception 0xC0000005 (ACCESS_VIOLATION), signal SIGSEGV, on thread "), std::string::npos) << report;
}

// The access line says what the faulting access was: a jump into a page that may not run
// is an execute of its address, a write into a present page that may only be read a write
// (not an execute: the fault's code has its present bit set); a non-canonical address,
// which the system does not name, is reported as a read of the whole range.
TEST(CrashReport, ExecutesWritesAndNonCanonicalAddressesHaveTheirAccessLines) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    auto* page = static_cast<uint8_t*>(::mmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(page, MAP_FAILED);
    page[4096] = 1;  // present
    ASSERT_EQ(::mprotect(page + 4096, 4096, PROT_READ), 0);
    const uintptr_t data = reinterpret_cast<uintptr_t>(page) + 0x40;
    const uintptr_t read_only = reinterpret_cast<uintptr_t>(page) + 4096 + 0x80;
    const struct {
        const char* kind;
        uintptr_t address;
        uint64_t reported;
    } rows[] = {
        {"execute", data, data},
        {"write", read_only, read_only},
        {"read", 0x8000000000000000ull, ~0ull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        diagtest::TempFolder dir;
        const ChildResult child = run_child(dir.path(), [&] {
            start_unattended(dir.path());
            if (std::string(row.kind) == "execute") {
                reinterpret_cast<void (*)()>(row.address)();
            } else if (std::string(row.kind) == "write") {
                diagtest::write_to(row.address);
            } else {
                diagtest::read_from(row.address);
            }
        });
        EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
        const std::string report = only_report(dir.path());
        char expected[64];
        std::snprintf(expected, sizeof expected, "\n[bmk] %s of 0x%016llx\n", row.kind,
                      static_cast<unsigned long long>(row.reported));
        EXPECT_NE(report.find(expected), std::string::npos) << expected << report;
        EXPECT_NE(report.find("[bmk] exception 0xC0000005 (ACCESS_VIOLATION), signal SIGSEGV, on thread "), std::string::npos) << report;
    }
    ::munmap(page, 2 * 4096);
}

TEST(CrashReport, NullWriteOnNamedThreadLeavesACompleteReport) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        start_unattended(dir.path());
        std::thread worker([] {
            platform::ScopedThreadRegistration name("Fault Worker Thread");
            diagtest::write_through_null();
        });
        worker.join();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
    const std::string report = only_report(dir.path());

    EXPECT_EQ(report.rfind("\n[bmk] ==== CRASH ====\n", 0), 0u) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n\[bmk\] exception 0xC0000005 \(ACCESS_VIOLATION\), signal SIGSEGV, on thread \d+ "Fault Worker Thread"\n\[bmk\] signal SIGSEGV\n\[bmk\] switches:)")))
        << report;
    EXPECT_NE(report.find("\n[bmk] switches:\n"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        report, std::regex(R"(\n\[bmk\] at 0x[0-9a-f]{16}  test_shell\+0x[0-9a-f]+  diagtest::write_through_null\+0x[0-9a-f]+\n)")))
        << report;
    EXPECT_NE(report.find("\n[bmk] write of 0x0000000000000000\n"), std::string::npos) << report;
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n\[bmk\] rax=[0-9a-f]{16} rbx=[0-9a-f]{16} rcx=[0-9a-f]{16} rdx=[0-9a-f]{16}\n)")));
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n\[bmk\] rsi=[0-9a-f]{16} rdi=[0-9a-f]{16} rbp=[0-9a-f]{16} rsp=[0-9a-f]{16}\n)")));
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n\[bmk\] r8 =[0-9a-f]{16} r9 =[0-9a-f]{16} r10=[0-9a-f]{16} r11=[0-9a-f]{16}\n)")));
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n\[bmk\] r12=[0-9a-f]{16} r13=[0-9a-f]{16} r14=[0-9a-f]{16} r15=[0-9a-f]{16}\n)")));
    // No renderer context yet: no N64 translation, no base line.
    EXPECT_EQ(report.find("N64 address"), std::string::npos);
    EXPECT_EQ(report.find("rdram base"), std::string::npos);
    // The stack starts at the faulting routine and goes on to its caller.
    EXPECT_TRUE(std::regex_search(report, std::regex(R"(\[bmk\] stack:\n  #00 0x[0-9a-f]{16}  test_shell\+0x[0-9a-f]+  diagtest::write_through_null\+0x[0-9a-f]+\n  #01 )")))
        << report;
    EXPECT_TRUE(report.ends_with("[bmk] ==== END CRASH ====\n"));

    // Standard error carries the same report and where it was saved.
    const auto reports = crash_reports(dir.path());
    ASSERT_FALSE(reports.empty());
    const auto& path = reports.front();
    EXPECT_NE(child.stderr_text.find(report), std::string::npos) << child.stderr_text;
    EXPECT_NE(child.stderr_text.find("[bmk] crash report saved to " + path.string() + "\n"), std::string::npos);
    EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex(R"(crash-\d{8}-\d{6}\.txt)")));
}

TEST(CrashReport, TwoThreadsFaultingTogetherGiveOneReport) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        start_unattended(dir.path());
        std::atomic<int> ready{0};
        auto body = [&](const char* name) {
            platform::ScopedThreadRegistration reg(name);
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            diagtest::write_through_null();
        };
        std::thread a(body, "Faulter One");
        std::thread b(body, "Faulter Two");
        a.join();
        b.join();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
    const std::string report = only_report(dir.path());
    EXPECT_EQ(count_of(report, "==== CRASH ===="), 1u);
    EXPECT_EQ(count_of(report, "==== END CRASH ===="), 1u);
    EXPECT_TRUE(std::regex_search(report, std::regex(R"re(on thread \d+ "Faulter (One|Two)"\n)re"))) << report;
    EXPECT_NE(report.find("diagtest::write_through_null"), std::string::npos);
    EXPECT_EQ(count_of(child.stderr_text, "==== CRASH ===="), 1u) << child.stderr_text;
}

// The local time's report name for `t`, as "crash-YYYYMMDD-HHMMSS" (no ".txt").
std::string report_stem(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "crash-%Y%m%d-%H%M%S", &local);
    return text;
}

// The name's clock fields are zero-padded: a crash at 03:04:05 local time (a time zone
// picked so that the crash falls there) is named ...-030405.txt.
TEST(CrashReport, TheReportNamePadsItsClockFields) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        const std::time_t now = std::time(nullptr);
        // Local = UTC + east; east moves this second of the day to 03:04:05.
        long east = (3 * 3600 + 4 * 60 + 5) - static_cast<long>(now % 86400);
        char zone[32];
        const long west = -east;
        const long magnitude = west < 0 ? -west : west;
        std::snprintf(zone, sizeof zone, "<ZZZ>%c%02ld:%02ld:%02ld", west < 0 ? '-' : '+', magnitude / 3600,
                      magnitude / 60 % 60, magnitude % 60);
        ::setenv("TZ", zone, 1);
        ::tzset();
        start_unattended(dir.path());
        diagtest::write_through_null();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
    const auto reports = crash_reports(dir.path());
    ASSERT_EQ(reports.size(), 1u) << child.stderr_text;
    EXPECT_TRUE(std::regex_match(reports.front().filename().string(), std::regex(R"(crash-\d{8}-03040[5-9]\.txt)")))
        << reports.front();
}

// Two crashes in the same second never share a report: a name already taken (by another
// copy of the program) is left as it is and the report gets a name of its own, and two
// children crashing together leave two reports.
TEST(CrashReport, EveryCrashGetsAReportOfItsOwnName) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    std::filesystem::create_directories(dir.path() / "logs");
    // Every second the child may crash in has its name taken.
    const std::time_t now = std::time(nullptr);
    std::vector<std::filesystem::path> taken;
    for (std::time_t t = now; t < now + 5; ++t) {
        taken.push_back(dir.path() / "logs" / (report_stem(t) + ".txt"));
        std::ofstream(taken.back()) << "another copy's report";
    }
    const ChildResult child = run_child(dir.path(), [&] {
        start_unattended(dir.path());
        diagtest::write_through_null();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
    for (const auto& path : taken) EXPECT_EQ(read_file(path), "another copy's report") << path;
    const auto reports = crash_reports(dir.path());
    ASSERT_EQ(reports.size(), taken.size() + 1);
    std::filesystem::path made;
    for (const auto& path : reports) {
        if (std::find(taken.begin(), taken.end(), path) == taken.end()) made = path;
    }
    EXPECT_TRUE(std::regex_match(made.filename().string(), std::regex(R"(crash-\d{8}-\d{6}-2\.txt)"))) << made;
    EXPECT_NE(read_file(made).find("[bmk] ==== END CRASH ====\n"), std::string::npos);
    EXPECT_NE(child.stderr_text.find("[bmk] crash report saved to " + made.string() + "\n"), std::string::npos)
        << child.stderr_text;

    // Two at once, in a folder of their own.
    diagtest::TempFolder pair;
    std::vector<std::thread> runs;
    for (int i = 0; i < 2; ++i) {
        runs.emplace_back([&pair, i] {
            const std::filesystem::path own = pair.path() / ("run" + std::to_string(i));
            std::filesystem::create_directories(own);
            run_child(own, [&] {
                start_unattended(pair.path());
                diagtest::write_through_null();
            });
        });
    }
    for (auto& r : runs) r.join();
    const auto both = crash_reports(pair.path());
    ASSERT_EQ(both.size(), 2u);
    for (const auto& path : both) EXPECT_NE(read_file(path).find("[bmk] ==== END CRASH ====\n"), std::string::npos);
}

// A child whose standard error is a pipe read by the parent: a file-size limit set in the
// child then meets only its report file.
ChildResult run_child_piped(const std::function<void()>& body) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        ::close(ends[0]);
        ::dup2(ends[1], STDERR_FILENO);
        body();
        _exit(0);
    }
    ::close(ends[1]);
    ChildResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        result.stderr_text.append(buffer, static_cast<size_t>(n));
    }
    ::close(ends[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

// Under a file-size limit the report is cut at the limit, or not written at all, and
// standard error says which; it never claims the report was saved.
// The report's date and time, worked out without the C library: rows by hand around the
// epoch, leap days and the ends of months and years, then a sweep of two centuries against
// the C library's own conversion.
TEST(CrashReport, ReportTimesAreCivilDates) {
    struct Case {
        int64_t t;
        int year;
        unsigned month, day, hour, minute, second;
    };
    const Case cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},
        {-1, 1969, 12, 31, 23, 59, 59},
        {86399, 1970, 1, 1, 23, 59, 59},
        {86400, 1970, 1, 2, 0, 0, 0},
        {951782400, 2000, 2, 29, 0, 0, 0},
        {951868800, 2000, 3, 1, 0, 0, 0},
        {1709251199, 2024, 2, 29, 23, 59, 59},
        {1735689599, 2024, 12, 31, 23, 59, 59},
        {1735689600, 2025, 1, 1, 0, 0, 0},
        {1743465600, 2025, 4, 1, 0, 0, 0},
        {4107542400, 2100, 3, 1, 0, 0, 0},  // 2100 has no 29 February
        {-2203891200, 1900, 3, 1, 0, 0, 0},
        {1234567890, 2009, 2, 13, 23, 31, 30},
    };
    for (const Case& c : cases) {
        int year = 0;
        unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
        bmk::diagnostics::civil_time(c.t, &year, &month, &day, &hour, &minute, &second);
        EXPECT_EQ(year, c.year) << c.t;
        EXPECT_EQ(month, c.month) << c.t;
        EXPECT_EQ(day, c.day) << c.t;
        EXPECT_EQ(hour, c.hour) << c.t;
        EXPECT_EQ(minute, c.minute) << c.t;
        EXPECT_EQ(second, c.second) << c.t;
    }
    int wrong = 0;
    for (int64_t t = -2208988800; t < 4102444800 && wrong < 5; t += 86400 * 3 + 3599) {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm utc{};
        gmtime_r(&tt, &utc);
        int year = 0;
        unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
        bmk::diagnostics::civil_time(t, &year, &month, &day, &hour, &minute, &second);
        const bool same = year == utc.tm_year + 1900 && month == unsigned(utc.tm_mon + 1) &&
                          day == unsigned(utc.tm_mday) && hour == unsigned(utc.tm_hour) &&
                          minute == unsigned(utc.tm_min) && second == unsigned(utc.tm_sec);
        EXPECT_TRUE(same) << t;
        wrong += same ? 0 : 1;
    }
}

TEST(CrashReport, AReportCutByAFileSizeLimitIsSaidToBeCut) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    struct Case {
        const char* label;
        rlim_t limit;
    };
    for (const Case c : {Case{"cut", 1000}, Case{"nothing written", 0}}) {
        SCOPED_TRACE(c.label);
        diagtest::TempFolder dir;
        const ChildResult child = run_child_piped([&] {
            start_unattended(dir.path());
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            diagtest::write_through_null();
        });
        EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
        EXPECT_NE(child.stderr_text.find("[bmk] ==== END CRASH ====\n"), std::string::npos);
        EXPECT_EQ(child.stderr_text.find("crash report saved"), std::string::npos) << child.stderr_text;
        const auto reports = crash_reports(dir.path());
        if (c.limit > 0) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(std::filesystem::file_size(reports.front()), c.limit);
            EXPECT_NE(child.stderr_text.find("[bmk] crash report cut short at 1000 bytes in " + reports.front().string() +
                                             " (File too large)\n"),
                      std::string::npos)
                << child.stderr_text;
        } else {
            EXPECT_TRUE(reports.empty());
            EXPECT_TRUE(std::regex_search(child.stderr_text,
                                          std::regex(R"(\[bmk\] crash report could not be written to \S+/logs/crash-\d{8}-\d{6}\.txt \(File too large\)\n)")))
                << child.stderr_text;
        }
    }
}

struct KindCase {
    const char* name;
    void (*fault)();
    int signal;
    const char* exception;  // "0x... (NAME)"
    const char* signal_text;  // the signal line's name
    const char* frame;      // a routine the stack must show
    const char* before = "";  // standard error before the report
};

class CrashKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(CrashKinds, NameTheExceptionAndHaveNoAccessLine) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    const KindCase& c = GetParam();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        start_unattended(dir.path());
        c.fault();
    });
    EXPECT_TRUE(child.signalled(c.signal)) << child.status;
    const std::string report = only_report(dir.path());
    // The signal is named beside the exception, and on its own line after it.
    EXPECT_NE(report.find(std::string("[bmk] exception ") + c.exception + ", signal " + c.signal_text + ", on thread "),
              std::string::npos)
        << report;
    EXPECT_EQ(line_after(report, "[bmk] exception "), std::string("[bmk] signal ") + c.signal_text) << report;
    // The register lines follow the "at" line directly.
    EXPECT_EQ(line_after(report, "[bmk] at ").rfind("[bmk] rax=", 0), 0u) << report;
    EXPECT_NE(report.find(c.frame), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("[bmk] ==== END CRASH ====\n"));
    EXPECT_LT(child.stderr_text.find(c.before), child.stderr_text.find("==== CRASH ====")) << child.stderr_text;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrashKinds,
    ::testing::Values(KindCase{"IllegalInstruction", diagtest::execute_illegal, SIGILL, "0xC000001D (ILLEGAL_INSTRUCTION)", "SIGILL",
                               "diagtest::execute_illegal"},
                      KindCase{"Breakpoint", diagtest::hit_breakpoint, SIGTRAP, "0x80000003 (BREAKPOINT)", "SIGTRAP",
                               "diagtest::hit_breakpoint"},
                      KindCase{"IntegerDivide", diagtest::divide_by_zero, SIGFPE, "0xC0000094 (INT_DIVIDE_BY_ZERO)", "SIGFPE",
                               "diagtest::divide_by_zero"},
                      KindCase{"FloatUnderflow", diagtest::float_underflow, SIGFPE, "0xC0000093 (unknown)", "SIGFPE",
                               "diagtest::float_underflow"},
                      KindCase{"FloatOverflow", diagtest::float_overflow, SIGFPE, "0xC0000091 (unknown)", "SIGFPE",
                               "diagtest::float_overflow"},
                      KindCase{"FloatInexact", diagtest::float_inexact, SIGFPE, "0xC000008F (unknown)", "SIGFPE",
                               "diagtest::float_inexact"},
                      KindCase{"FloatDivide", diagtest::float_divide, SIGFPE, "0xC000008E (FLT_DIVIDE_BY_ZERO)", "SIGFPE",
                               "diagtest::float_divide"},
                      KindCase{"FloatInvalid", diagtest::float_invalid, SIGFPE, "0xC0000090 (FLT_INVALID_OPERATION)",
                               "SIGFPE", "diagtest::float_invalid"},
                      KindCase{"IntegerOverflow", diagtest::queue_integer_overflow, SIGFPE, "0xC0000095 (INT_OVERFLOW)",
                               "SIGFPE", "diagtest::queue_fpe"},
                      KindCase{"FloatSubscript", diagtest::queue_float_subscript, SIGFPE, "0xC000008C (unknown)",
                               "SIGFPE", "diagtest::queue_fpe"},
                      // No fault code: a signal another process sent, or the thread's own raise.
                      KindCase{"RaisedFpe", diagtest::raise_fpe, SIGFPE, "0xC00002B4 (unknown)", "SIGFPE",
                               "diagtest::raise_fpe"},
                      KindCase{"StackOverflow", diagtest::overflow_the_stack, SIGSEGV, "0xC00000FD (STACK_OVERFLOW)", "SIGSEGV",
                               "diagtest::recurse_deeply"},
                      KindCase{"RaisedSegv", diagtest::raise_segv, SIGSEGV, "0xC0000005 (ACCESS_VIOLATION)", "SIGSEGV",
                               "diagtest::raise_segv"},
                      KindCase{"RaisedBus", diagtest::raise_bus, SIGBUS, "0xC0000005 (ACCESS_VIOLATION)", "SIGBUS",
                               "diagtest::raise_bus"},
                      KindCase{"Abort", diagtest::abort_now, SIGABRT, "0x40000015 (unknown)", "SIGABRT", "diagtest::abort_now"},
                      KindCase{"UncaughtException", diagtest::throw_uncaught_on_thread, SIGABRT,
                               "0xE06D7363 (uncaught C++ exception)", "SIGABRT", "diagtest::throw_uncaught",
                               "what():  nobody catches this"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the fault lands relative to the RDRAM base decides whether the access line
// names an N64 address.
struct BaseCase {
    const char* name;
    int64_t base_from_fault;  // base = fault address - this
    bool write;
    const char* n64_part;     // expected text after the address, "" for none
};

class CrashRdramBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(CrashRdramBase, TranslatesFaultsInsideRdramOnly) {
    const BaseCase& c = GetParam();
    diagtest::TempFolder dir;
    void* region = platform::reserve_address_space(0x10000);
    ASSERT_NE(region, nullptr);
    const uintptr_t fault = reinterpret_cast<uintptr_t>(region) + 0x400;
    const uintptr_t base = fault - static_cast<uintptr_t>(c.base_from_fault);
    const ChildResult child = run_child(dir.path(), [&] {
        start_unattended(dir.path());
        set_diagnostics_rdram_base(reinterpret_cast<const uint8_t*>(base));
        if (c.write) diagtest::write_to(fault);
        else diagtest::read_from(fault);
    });
    platform::release_address_space(region, 0x10000);
    EXPECT_TRUE(child.signalled(SIGSEGV));
    const std::string report = only_report(dir.path());
    char expected[160];
    std::snprintf(expected, sizeof expected, "\n[bmk] %s of 0x%016llx%s\n", c.write ? "write" : "read",
                  static_cast<unsigned long long>(fault), c.n64_part);
    EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    char base_line[64];
    std::snprintf(base_line, sizeof base_line, "\n[bmk] rdram base=%p\n", reinterpret_cast<void*>(base));
    EXPECT_NE(report.find(base_line), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CrashRdramBase,
    ::testing::Values(BaseCase{"AtN64Entry", 0x400, true, "  = N64 address 0x80000400 (rdram offset 0x400)"},
                      BaseCase{"ReadHighInRdram", 0x123456, false, "  = N64 address 0x80123456 (rdram offset 0x123456)"},
                      BaseCase{"BelowBase", -0x1000, true, ""},
                      BaseCase{"FourGiBAbove", 0x100000000ll, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A record address that the OS layer refuses ends as the console's address error: its
// line, then a report of a bus error at the place in RDRAM that names the N64 address.
TEST(CrashReport, ARecordAddressTheOsLayerRefusesIsReportedWithItsN64Address) {
    struct Case {
        uint32_t queue;
        const char* line;
        uint64_t offset;
        const char* n64_part;
    };
    const Case cases[] = {
        {0x80100001u, "[n64os] address error: message queue at 0x80100001 is not 4-byte aligned\n", 0x100001,
         "  = N64 address 0x80100001 (rdram offset 0x100001)"},
        {0, "[n64os] address error: message queue at 0x00000000 (24 bytes) is not wholly inside RAM\n", 0x80000000,
         "  = N64 address 0x00000000 (rdram offset 0x80000000)"},
        {0x9FFFFFF0u, "[n64os] address error: message queue at 0x9FFFFFF0 (24 bytes) is not wholly inside RAM\n",
         0x1FFFFFF0, "  = N64 address 0x9FFFFFF0 (rdram offset 0x1FFFFFF0)"},
    };
    uint8_t* rdram = dedara::rdram_reserve();
    ASSERT_NE(rdram, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        diagtest::TempFolder dir;
        const ChildResult child = run_child(dir.path(), [&] {
            start_unattended(dir.path());
            set_diagnostics_rdram_base(rdram);
            n64os::mesg_recv(rdram, c.queue, 0, 0);
        });
        EXPECT_TRUE(child.signalled(SIGBUS)) << child.status;
        const std::string report = only_report(dir.path());
        EXPECT_NE(report.find("\n[bmk] exception 0xC0000005 (ACCESS_VIOLATION), signal SIGBUS, on thread "), std::string::npos) << report;
        EXPECT_NE(report.find("\n[bmk] signal SIGBUS\n"), std::string::npos) << report;
        char access[160];
        std::snprintf(access, sizeof access, "\n[bmk] read of 0x%016llx%s\n",
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(rdram) + c.offset), c.n64_part);
        EXPECT_NE(report.find(access), std::string::npos) << access << "\n" << report;
        // The stack goes through the routine that met the address.
        EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n  #\d\d 0x[0-9a-f]{16}  test_shell\+0x[0-9a-f]+  n64os::mesg_recv_core)")))
            << report;
        // The error's own line comes before the report.
        const size_t line_at = child.stderr_text.find(c.line);
        EXPECT_NE(line_at, std::string::npos) << child.stderr_text;
        EXPECT_LT(line_at, child.stderr_text.find("[bmk] ==== CRASH ====")) << child.stderr_text;
    }
}

TEST(CrashReport, EchoesSwitchesAndListsTheTraceRing) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        // The report reads these afresh from the process environment.
        setenv("BMK_PTR_CHECK", "", 1);
        setenv("BMK_COUNT_SEED", "0x10", 1);
        bmk::set_environment_for_tests({{"BMK_TRACE", "1"}});
        start_unattended(dir.path());
        read_trace_switches();
        record_trace_event("func_80001000", false);
        record_trace_event("func_80001000", true);
        diagtest::write_through_null();
    });
    const std::string report = only_report(dir.path());
    EXPECT_NE(report.find("\n[bmk] switches: BMK_PTR_CHECK= BMK_COUNT_SEED=0x10\n"), std::string::npos) << report;
    EXPECT_NE(report.find("[bmk] last 2 trace events on this thread (oldest first):\n"
                          "  > func_80001000\n"
                          "  < func_80001000\n"
                          "[bmk] ==== END CRASH ====\n"),
              std::string::npos)
        << report;
}

TEST(CrashReport, TracingOnWithNoEventsListsOnlyTheHeader) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    run_child(dir.path(), [&] {
        bmk::set_environment_for_tests({{"BMK_TRACE", "1"}});
        start_unattended(dir.path());
        read_trace_switches();
        diagtest::write_through_null();
    });
    const std::string report = only_report(dir.path());
    EXPECT_NE(report.find("[bmk] last 0 trace events on this thread (oldest first):\n[bmk] ==== END CRASH ====\n"),
              std::string::npos)
        << report;
}

TEST(CrashReport, CrashAfterSwitchWritesToAddressZero) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        bmk::set_environment_for_tests({{"BMK_CRASH_AFTER", "0"}});
        start_unattended(dir.path());
        platform::park_thread_forever();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV));
    const std::string report = only_report(dir.path());
    EXPECT_NE(report.find("\n[bmk] write of 0x0000000000000000\n"), std::string::npos) << report;
    EXPECT_NE(child.stderr_text.find("[bmk] BMK_CRASH_AFTER: crashing on purpose\n"), std::string::npos);
    EXPECT_LT(child.stderr_text.find("crashing on purpose"), child.stderr_text.find("==== CRASH ===="));
}

// The delay switches wait their seconds from now; 0 waits not at all, a text that does not
// start with digits is no delay, and a delay beyond the clock's range (about 292 years of
// nanoseconds) waits to the clock's end instead of wrapping round to a time long past.
TEST(DelaySwitches, DeadlinesNeverWrapRound) {
    using Clock = std::chrono::steady_clock;
    using std::chrono::seconds;
    const Clock::time_point at_1000{seconds(1000)};
    const Clock::time_point end = Clock::time_point::max();
    // Whole seconds from 1000 s to the end: (2^63 - 1) ns / 1e9 = 9223372036 s, less 1000.
    struct Case {
        const char* text;
        std::optional<Clock::time_point> expect;  // nothing: no delay
    };
    const Case cases[] = {
        {"5", at_1000 + seconds(5)},
        {"0", at_1000},
        {"-3", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"+5", std::nullopt},
        {" ", std::nullopt},
        {" 7s", at_1000 + seconds(7)},
        {"9223371036", at_1000 + seconds(9223371036)},
        {"9223371037", end},
        {"10000000000", end},
        {"9223372036854775807", end},
        {"99999999999999999999", end},
        {"-99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = delay_switch_deadline(at_1000, c.text);
        ASSERT_EQ(got.has_value(), c.expect.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->time_since_epoch().count(), c.expect->time_since_epoch().count()) << c.text;
        }
    }
    EXPECT_EQ(delay_switch_deadline(end - seconds(1), "2"), end);
    EXPECT_EQ(delay_switch_deadline(end, "1"), end);

    // Seeded texts around the edges: digits, signs, spaces and junk; the deadline is
    // never before now (UBSan reports any overflow on the way).
    std::mt19937 rng(4321);
    const std::string alphabet = "0123456789999-+ x.e";
    for (int i = 0; i < 2000; ++i) {
        std::string text;
        const int length = std::uniform_int_distribution<int>(0, 24)(rng);
        for (int k = 0; k < length; ++k) text += alphabet[rng() % alphabet.size()];
        const Clock::time_point now{seconds(std::uniform_int_distribution<int64_t>(0, 9223372000)(rng))};
        const auto deadline = delay_switch_deadline(now, text.c_str());
        if (deadline) {
            EXPECT_GE(*deadline, now) << text;
        }
    }
}

// A delay of ten billion seconds is a wait, not a crash or dump at once.
TEST(DelaySwitches, HugeDelaysWait) {
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        bmk::set_environment_for_tests({{"BMK_CRASH_AFTER", "10000000000"}, {"BMK_DUMP_AFTER", "99999999999999999999"}});
        start_unattended(dir.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        _exit(7);
    });
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 7) << child.status;
    EXPECT_EQ(child.stderr_text, "");
    EXPECT_TRUE(crash_reports(dir.path()).empty());
}

// A value that is not a number of seconds is refused with a line, and nothing is dumped or
// crashed (it was read as 0: a crash or a dump at once).
TEST(DelaySwitches, AValueWithoutANumberIsRefusedWithALine) {
    const struct {
        const char* dump;
        const char* crash;
    } cases[] = {{"-5", "abc"}, {"", "-5"}};
    for (const auto& c : cases) {
        diagtest::TempFolder dir;
        const ChildResult child = run_child(dir.path(), [&] {
            bmk::set_environment_for_tests({{"BMK_CRASH_AFTER", c.crash}, {"BMK_DUMP_AFTER", c.dump}});
            start_unattended(dir.path());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            _exit(7);
        });
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 7) << child.status;
        EXPECT_EQ(child.stderr_text, std::string("[bmk] BMK_DUMP_AFTER=") + c.dump +
                                         ": not a number of seconds (0 or more); the switch is off\n" +
                                         "[bmk] BMK_CRASH_AFTER=" + c.crash +
                                         ": not a number of seconds (0 or more); the switch is off\n");
        EXPECT_TRUE(crash_reports(dir.path()).empty());
    }
}

// A crash's report looks its addresses up with a resolver of its own, apart from the dumps'
// (one resolver must not serve two threads at once, and a crash during a dump would share the
// dump's): the module image its lookups mapped is let go once the report is out. Shared, the
// report's last image stayed mapped in the dumps' resolver, where a dump under way was using
// it.
TEST(CrashReport, ACrashLooksItsAddressesUpApartFromTheDumps) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        start_unattended(dir.path());
        // The read-only mappings of whole files from their start: the loader's first segment
        // of each module, and the image a resolver maps to read a module's symbols.
        const auto images = [] {
            std::ifstream maps("/proc/self/maps");
            int count = 0;
            for (std::string line; std::getline(maps, line);) {
                count += line.find(" r--p 00000000 ") != std::string::npos ? 1 : 0;
            }
            return count;
        };
        ucontext_t context;
        getcontext(&context);
        platform::FaultInfo fault;
        fault.signal = SIGSEGV;
        fault.context = &context;
        fault.pc = reinterpret_cast<uint64_t>(&diagtest::write_through_null);
        const int before = images();
        crash_filter(fault);
        std::fprintf(stderr, "<images %d after the report, %d before>\n", images(), before);
    });
    EXPECT_NE(child.stderr_text.find("[bmk] ==== END CRASH ====\n"), std::string::npos) << child.stderr_text;
    const size_t at = child.stderr_text.find("<images ");
    ASSERT_NE(at, std::string::npos) << child.stderr_text;
    int after = -1, before = -2;
    ASSERT_EQ(std::sscanf(child.stderr_text.c_str() + at, "<images %d after the report, %d before>", &after, &before), 2);
    EXPECT_EQ(after, before);
}

// The message box seam records what it was asked to show.
std::filesystem::path g_box_file;
void record_box(const char* title, const char* text) {
    FILE* f = std::fopen(g_box_file.c_str(), "w");
    std::fprintf(f, "%s|%s", title, text);
    std::fclose(f);
}
void record_drain() {
    if (::write(STDERR_FILENO, "<drained>\n", 10) < 0) std::abort();
}

TEST(CrashReport, InteractiveRunsShowTheBoxWithTheReportPath) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    g_box_file = dir.path() / "box.txt";
    const ChildResult child = run_child(dir.path(), [&] {
        install_crash_handler(dir.path());
        set_crash_message_box(record_box);
        set_log_drain(record_drain);
        diagtest::write_through_null();
    });
    const auto reports = crash_reports(dir.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(read_file(g_box_file),
              "Brawlmark: Nativized|Brawlmark: Nativized crashed.\n\nA report was saved to:\n" + reports.front().string());
    // The pipes are drained after the report and its "saved" line.
    EXPECT_GT(child.stderr_text.find("<drained>"), child.stderr_text.find("crash report saved to"));
}

// Without a box of its own the handler shows SDL's, and only when the session has a display:
// an X display or a Wayland one, named by a variable that is set and not empty.
TEST(CrashReport, TheSdlBoxIsShownOnlyWithADisplay) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    const struct {
        const char* display;  // null: unset
        const char* wayland;
        bool box;
    } cases[] = {
        {nullptr, nullptr, false}, {"", "", false},          {":5", nullptr, true},
        {nullptr, "wayland-1", true}, {"", "wayland-1", true}, {":5", "", true},
    };
    for (const auto& c : cases) {
        diagtest::TempFolder dir;
        const ChildResult child = run_child(dir.path(), [&] {
            g_record_message_boxes = true;
            for (const auto& [name, value] : {std::pair{"DISPLAY", c.display}, std::pair{"WAYLAND_DISPLAY", c.wayland}}) {
                if (value) ::setenv(name, value, 1);
                else ::unsetenv(name);
            }
            install_crash_handler(dir.path());
            set_crash_message_box(nullptr);
            diagtest::write_through_null();
        });
        const std::string display = c.display ? c.display : "(unset)";
        const std::string wayland = c.wayland ? c.wayland : "(unset)";
        EXPECT_TRUE(child.signalled(SIGSEGV)) << display << " " << wayland << ": " << child.stderr_text;
        const auto reports = crash_reports(dir.path());
        ASSERT_EQ(reports.size(), 1u) << display << " " << wayland;
        const std::string box = "<box flags=16 window=none>Brawlmark: Nativized|Brawlmark: Nativized crashed.\n\nA "
                                "report was saved to:\n" + reports.front().string() + "\n";
        EXPECT_EQ(child.stderr_text.find(box) != std::string::npos, c.box) << display << " " << wayland << ": "
                                                                           << child.stderr_text;
        EXPECT_EQ(diagtest::count_of(child.stderr_text, "<box "), c.box ? 1u : 0u) << display << " " << wayland;
    }
}

TEST(CrashReport, UnattendedRunsShowNoBox) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    g_box_file = dir.path() / "box.txt";
    run_child(dir.path(), [&] {
        install_crash_handler(dir.path());
        set_crash_message_box(record_box);
        set_interactive(false);
        diagtest::write_through_null();
    });
    EXPECT_EQ(crash_reports(dir.path()).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(g_box_file));
}

TEST(CrashReport, WithoutALogFolderTheReportGoesToStandardErrorOnly) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    g_box_file = dir.path() / "box.txt";
    const ChildResult child = run_child(dir.path(), [&] {
        install_crash_handler({});
        set_crash_message_box(record_box);
        diagtest::write_through_null();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV));
    EXPECT_NE(child.stderr_text.find("[bmk] ==== END CRASH ====\n"), std::string::npos);
    EXPECT_EQ(child.stderr_text.find("crash report saved"), std::string::npos);
    EXPECT_EQ(read_file(g_box_file), "Brawlmark: Nativized|Brawlmark: Nativized crashed.");
}

TEST(CrashReport, AnUnwritableLogFolderFallsBackToStandardError) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    // "logs" is a file, so no report can be created inside it.
    { std::ofstream(dir.path() / "logs") << "not a folder"; }
    const ChildResult child = run_child(dir.path(), [&] {
        start_unattended(dir.path());
        diagtest::write_through_null();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV));
    EXPECT_NE(child.stderr_text.find("[bmk] ==== END CRASH ====\n"), std::string::npos);
    EXPECT_EQ(child.stderr_text.find("crash report saved"), std::string::npos);
}

TEST(CrashReport, ExceptionNamesFollowTheTable) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    EXPECT_STREQ(exception_name(0x80000003u), "BREAKPOINT");
    EXPECT_STREQ(exception_name(0xC00000FDu), "STACK_OVERFLOW");
    EXPECT_STREQ(exception_name(0xC000008Eu), "FLT_DIVIDE_BY_ZERO");
    EXPECT_STREQ(exception_name(0xC0000090u), "FLT_INVALID_OPERATION");
    EXPECT_STREQ(exception_name(0xC0000095u), "INT_OVERFLOW");
    EXPECT_STREQ(exception_name(0xC0000091u), "unknown");
    EXPECT_STREQ(exception_name(0u), "unknown");
}

}  // namespace

namespace {

// A neighbour that guards a page of its own sees faults before the crash handler.
void* g_guarded_page = nullptr;
bool open_guarded_page(const platform::FaultInfo& fault, void*) {
    const auto page = reinterpret_cast<uintptr_t>(g_guarded_page);
    if (fault.access != platform::FaultAccess::kWrite || fault.address - page >= 4096) return false;
    return platform::commit_read_write(g_guarded_page, 4096);
}

TEST(CrashReport, AnInterceptorResumesTheFaultsItOwns) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    diagtest::TempFolder dir;
    const ChildResult child = run_child(dir.path(), [&] {
        g_guarded_page = platform::reserve_address_space(4096);
        start_unattended(dir.path());
        platform::set_fault_interceptor(open_guarded_page);
        diagtest::write_to(reinterpret_cast<uintptr_t>(g_guarded_page) + 8);
        if (*reinterpret_cast<volatile int*>(static_cast<char*>(g_guarded_page) + 8) != 1) _exit(2);
        // Anything else still reaches the crash handler.
        diagtest::write_through_null();
    });
    EXPECT_TRUE(child.signalled(SIGSEGV)) << child.status;
    EXPECT_NE(only_report(dir.path()).find("\n[bmk] write of 0x0000000000000000\n"), std::string::npos);
}

}  // namespace

namespace diagtest {

// The data the process has in use, in KiB (VmData).
uint64_t data_in_use_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmData:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10);
    }
    return 0;
}

// Asks for far more memory than a limit of some hundred MiB leaves, on a named thread of
// its own, and catches nothing.
void allocate_past_the_limit() {
    std::thread t([] {
        platform::set_current_thread_name("Prism Workload");
        std::vector<char> big(size_t{4} << 30);
        big[0] = 1;
    });
    t.join();
}

// The same on the calling thread, the main thread in the child (which the crash handler
// registered without a name), uncaught as on the program's main thread.
void allocate_past_the_limit_here() {
    [&]() noexcept {
        std::vector<char> big(size_t{4} << 30);
        big[0] = 1;
    }();
}

void throw_bad_alloc() {
    std::thread t([] {
        platform::set_current_thread_name("Gfx Thread");
        throw std::bad_alloc();
    });
    t.join();
}

}  // namespace diagtest

namespace {
using namespace bmk::diagnostics;
using diagtest::ChildResult;
using diagtest::crash_reports;
using diagtest::run_child;

// Memory the system refuses one of the program's threads (an uncaught std::bad_alloc) ends
// the run with a line that names the limits on memory and status 1, no crash report: under
// `ulimit -d` an allocation on the Gfx Thread ended the program with "terminate called" and
// a crash. The limits are named in order, each where it is set; with none the line says the
// memory ran short.
TEST(CrashReport, MemoryTheSystemRefusesEndsTheRunWithTheLimitsLine) {
    BMK_SKIP_DELIBERATE_CRASH_UNDER_SANITIZER();
    rlimit data{}, address_space{};
    ::getrlimit(RLIMIT_DATA, &data);
    ::getrlimit(RLIMIT_AS, &address_space);
    const bool unlimited = data.rlim_cur == RLIM_INFINITY && address_space.rlim_cur == RLIM_INFINITY;
    // Limits above what the process uses now, and far below what the allocation asks for.
    const uint64_t data_kib = diagtest::data_in_use_kib() + (256 << 10);
    const uint64_t address_space_kib = data_kib + (uint64_t{2} << 20);
    const struct {
        const char* name;
        void (*fault)();
        uint64_t data_kib, address_space_kib;  // 0: the limit left as it is
        std::string line;
    } cases[] = {
        {"data limit", diagtest::allocate_past_the_limit, data_kib, 0,
         "[bmk] the system refused memory on thread \"Prism Workload\" (std::bad_alloc): the data limit (ulimit -d) "
         "is " + std::to_string(data_kib) + " KiB\n"},
        {"both limits", diagtest::allocate_past_the_limit, data_kib, address_space_kib,
         "[bmk] the system refused memory on thread \"Prism Workload\" (std::bad_alloc): the data limit (ulimit -d) "
         "is " + std::to_string(data_kib) + " KiB, the address-space limit (ulimit -v) is " +
             std::to_string(address_space_kib) + " KiB\n"},
        // The main thread by the system's name for it, the program's: it was "?".
        {"main thread", diagtest::allocate_past_the_limit_here, data_kib, 0,
         "[bmk] the system refused memory on thread \"test_shell\" (std::bad_alloc): the data limit (ulimit -d) is " +
             std::to_string(data_kib) + " KiB\n"},
        {"no limit", diagtest::throw_bad_alloc, 0, 0,
         "[bmk] the system refused memory on thread \"Gfx Thread\" (std::bad_alloc): the system's memory ran short\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.data_kib == 0 && !unlimited) continue;  // the tests run under a limit on memory
        diagtest::TempFolder dir;
        const ChildResult child = run_child(dir.path(), [&] {
            start_unattended(dir.path());
            if (c.data_kib != 0) {
                const rlimit limit{c.data_kib << 10, data.rlim_max};
                if (::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(2);
            }
            if (c.address_space_kib != 0) {
                const rlimit limit{c.address_space_kib << 10, address_space.rlim_max};
                if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
            }
            c.fault();
        });
        EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 1) << child.status << child.stderr_text;
        EXPECT_EQ(child.stderr_text, c.line);
        EXPECT_TRUE(crash_reports(dir.path()).empty());
    }
}

}  // namespace
