#include "diagnostics/write_watch.h"

#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/environment.h"
#include "dedara/rdram.h"
#include "diagnostics/crash_handler.h"
#include "diagnostics/game_clock.h"
#include "diagnostics/pointer_checks.h"
#include "diagnostics/ram_access.h"
#include "diagnostics/report_writer.h"
#include "diagnostics/trace.h"

namespace bmk::diagnostics {
namespace {

constexpr uintptr_t kPageSize = 4096;
constexpr uint64_t kTrapFlag = 0x100;
constexpr int kReportFrames = 6;
constexpr int kLockAttempts = 2000;  // 1 ms apart: how long a report waits for the locks

struct WriteWatch {
    // Set once before the interceptor is installed; read by it.
    const uint8_t* rdram = nullptr;
    uintptr_t address = 0;  // host address of the watched bytes
    uintptr_t page = 0;
    uintptr_t length = 0;  // 4, or 16 for the pointer checks' default
    double start_time = 0;
    std::atomic<int> hits{0};
    std::atomic_flag lock = ATOMIC_FLAG_INIT;  // the watch's mutex: a spin lock, taken in a signal handler
};
WriteWatch g_watch;

// Per thread: 1 between the write fault and its single step.
thread_local volatile sig_atomic_t t_step_pending = 0;

void pause_one_ms() {
    const timespec ms = {0, 1'000'000};
    nanosleep(&ms, nullptr);
}

bool take_watch_lock() {
    for (int i = 0; i < kLockAttempts; ++i) {
        if (!g_watch.lock.test_and_set(std::memory_order_acquire)) return true;
        pause_one_ms();
    }
    return false;
}

// The dump mutex may be held by a thread dump; a write by the dumping thread itself
// must not wait for ever, so the report gives up after a while.
bool take_dump_lock() {
    for (int i = 0; i < kLockAttempts; ++i) {
        if (dump_mutex().try_lock()) return true;
        pause_one_ms();
    }
    return false;
}

// "%.2f" without the C library's formatting.
void fixed2(ReportWriter& out, double v) {
    if (v < 0) {
        out.ch('-');
        v = -v;
    }
    const uint64_t hundredths = static_cast<uint64_t>(v * 100.0 + 0.5);
    out.dec(hundredths / 100).ch('.').dec(hundredths % 100, 2);
}

void report_write(const platform::FaultInfo& fault) {
    if (!take_watch_lock()) return;
    const double now = diagnostic_game_time();
    if (g_watch.hits.load(std::memory_order_relaxed) > 0 && now >= g_watch.start_time && take_dump_lock()) {
        g_watch.hits.fetch_sub(1, std::memory_order_relaxed);
        init_symbols();
        ReportWriter out(STDERR_FILENO);
        const uint32_t n64 =
            static_cast<uint32_t>(fault.address - reinterpret_cast<uintptr_t>(g_watch.rdram)) + 0x80000000u;
        out.text("[bmk] write watch t=");
        fixed2(out, now);
        out.text(": ").hex(n64, 8, true).text(" written by ");
        print_code_address(out, fault.pc);
        walk_stack(out, fault.context, kReportFrames);
        dump_trace_ring(out);
        out.flush();
        dump_mutex().unlock();
    }
    g_watch.lock.clear(std::memory_order_release);
}

}  // namespace

bool write_watch_interceptor(const platform::FaultInfo& fault, void* context) {
#if defined(__x86_64__)
    if (g_watch.page == 0 || context == nullptr) return false;
    auto* uc = static_cast<ucontext_t*>(context);
    if (fault.signal == SIGSEGV && fault.access == platform::FaultAccess::kWrite && fault.address >= g_watch.page &&
        fault.address - g_watch.page < kPageSize) {
        if (fault.address >= g_watch.address && fault.address - g_watch.address < g_watch.length) report_write(fault);
        mprotect(reinterpret_cast<void*>(g_watch.page), kPageSize, PROT_READ | PROT_WRITE);
        t_step_pending = 1;
        uc->uc_mcontext.gregs[REG_EFL] |= static_cast<greg_t>(kTrapFlag);
        return true;
    }
    if (fault.signal == SIGTRAP && t_step_pending == 1) {
        t_step_pending = 0;
        mprotect(reinterpret_cast<void*>(g_watch.page), kPageSize, PROT_READ);
        uc->uc_mcontext.gregs[REG_EFL] &= ~static_cast<greg_t>(kTrapFlag);
        return true;
    }
#else
    (void)fault;
    (void)context;
#endif
    return false;
}

void init_write_watch(uint8_t* rdram) {
    set_diagnostics_rdram_base(rdram);
    const bool pointer_checks = env_switch("BMK_PTR_CHECK").has_value();
    std::optional<std::string> text = env_switch("BMK_WRITE_WATCH");
    bool wide = false;
    if (!text && pointer_checks) {
        text = "800683C0,40,1";
        wide = true;
    }
    if (text && rdram) {
        const uint32_t address = static_cast<uint32_t>(std::strtoul(text->c_str(), nullptr, 16)) & ~3u;
        int hits = 50;
        double start = 0;
        if (const size_t comma = text->find(','); comma != std::string::npos) {
            hits = std::atoi(text->c_str() + comma + 1);
            if (const size_t second = text->find(',', comma + 1); second != std::string::npos) {
                start = leading_decimal_number(std::string_view(*text).substr(second + 1));
            }
        }
        // Only RAM of the direct window is watched: any other address would protect host
        // memory outside the RDRAM reservation.
        bool ok = ram_address_kind(address) == RamAddressKind::kDirect;
        if (ok) {
            g_watch.rdram = rdram;
            g_watch.address = reinterpret_cast<uintptr_t>(rdram) + (address - 0x80000000u);
            g_watch.page = g_watch.address & ~(kPageSize - 1);
            g_watch.length = wide ? 16 : 4;
            g_watch.start_time = start;
            g_watch.hits.store(hits);
            // The game clock's state exists before the handler first reads it there.
            (void)diagnostic_game_time();
            platform::set_fault_interceptor(&write_watch_interceptor);
            ok = mprotect(reinterpret_cast<void*>(g_watch.page), kPageSize, PROT_READ) == 0;
        }
        std::fprintf(stderr, "[bmk] write watch on %08X (%d hits)%s\n", address, hits, ok ? "" : " FAILED");
    }
    if (pointer_checks && rdram) {
        std::fprintf(stderr, "[bmk] pointer check on\n");
        start_pointer_check_thread(rdram);
    }
}

void reset_write_watch_for_tests() {
    stop_pointer_check_thread();
    platform::set_fault_interceptor(nullptr);
    if (g_watch.page != 0) mprotect(reinterpret_cast<void*>(g_watch.page), kPageSize, PROT_READ | PROT_WRITE);
    g_watch.rdram = nullptr;
    g_watch.address = 0;
    g_watch.page = 0;
    g_watch.length = 0;
    g_watch.start_time = 0;
    g_watch.hits.store(0);
    g_watch.lock.clear();
}

}  // namespace bmk::diagnostics
