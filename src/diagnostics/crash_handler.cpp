#include "diagnostics/crash_handler.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "common/environment.h"
#include "diagnostics/report_writer.h"
#include "diagnostics/trace.h"
#include "n64os/threads.h"
#include "platform/code_address.h"
#include "platform/limits.h"
#include "window/window.h"

namespace bmk::diagnostics {
namespace {

constexpr const char* kTitle = "Brawlmark: Nativized";
constexpr int kCrashFrames = 48;
constexpr int kDumpFrames = 24;

struct CrashState {
    std::atomic<int> crash_in_progress{0};
    std::atomic<uint8_t> interactive{1};
    std::atomic<const uint8_t*> rdram_base{nullptr};
    std::atomic<LogDrainFn> drain{nullptr};
    std::atomic<CrashMessageBoxFn> message_box{nullptr};
    std::mutex dump_mutex;
    // Set at install; read by the handler.
    char log_folder[4096] = {};
    long utc_offset_seconds = 0;
    bool display_available = false;
    // Buffers of the report, used by the one crashing thread.
    char report_path[4200] = {};
    char box_text[4400] = {};
};
CrashState g_crash;

// The crash report resolves its addresses apart from dumps, so a crash during a dump
// does not disturb either.
platform::CodeAddressResolver g_crash_resolver;
platform::CodeAddressResolver g_dump_resolver;
thread_local bool t_reporting_crash = false;

platform::CodeAddressResolver& resolver() { return t_reporting_crash ? g_crash_resolver : g_dump_resolver; }

void copy_text(char* out, size_t capacity, const char* text) {
    size_t n = std::strlen(text);
    if (n > capacity - 1) n = capacity - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void append_text(char* out, size_t capacity, const char* text) {
    const size_t len = std::strlen(out);
    copy_text(out + len, capacity - len, text);
}

void append_number(char* out, size_t capacity, uint64_t v, int digits) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < digits) tmp[n++] = '0';
    char text[24];
    for (int i = 0; i < n; ++i) text[i] = tmp[n - 1 - i];
    text[n] = '\0';
    append_text(out, capacity, text);
}

}  // namespace

void civil_time(int64_t t, int* year, unsigned* month, unsigned* day, unsigned* hour, unsigned* minute,
                unsigned* second) {
    int64_t days = t / 86400;
    int64_t sod = t % 86400;
    if (sod < 0) {
        sod += 86400;
        days -= 1;
    }
    *hour = static_cast<unsigned>(sod / 3600);
    *minute = static_cast<unsigned>(sod / 60 % 60);
    *second = static_cast<unsigned>(sod % 60);
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

namespace {

// Local civil time from the clock and the offset taken at install (no time-zone
// database access in the handler).
void local_time(int* year, unsigned* month, unsigned* day, unsigned* hour, unsigned* minute, unsigned* second) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    civil_time(static_cast<int64_t>(now.tv_sec) + g_crash.utc_offset_seconds, year, month, day, hour, minute, second);
}

bool form_report_path(char* out, size_t capacity) {
    if (g_crash.log_folder[0] == '\0') return false;
    int year;
    unsigned month, day, hour, minute, second;
    local_time(&year, &month, &day, &hour, &minute, &second);
    copy_text(out, capacity, g_crash.log_folder);
    append_text(out, capacity, "/crash-");
    append_number(out, capacity, static_cast<uint64_t>(year), 4);
    append_number(out, capacity, month, 2);
    append_number(out, capacity, day, 2);
    append_text(out, capacity, "-");
    append_number(out, capacity, hour, 2);
    append_number(out, capacity, minute, 2);
    append_number(out, capacity, second, 2);
    append_text(out, capacity, ".txt");
    return true;
}

// Creates the report file at `path`, never over another one: two crashes in the same
// second (of two copies of the program sharing a data folder) each get a file of their
// own, the later as "crash-<time>-2.txt" and so on. `path` holds the name that was made.
// Not the program's writer of whole files: this runs in a crashing process, where only
// calls that allocate nothing may be made, and the report is streamed as it is made. The
// exclusive creation never opens anything that already has the name: no link is followed
// and no FIFO waited on.
int create_report_file(char* path, size_t capacity) {
    const size_t stem = std::strlen(path) - 4;  // before ".txt"
    for (unsigned n = 1; n <= 99; ++n) {
        if (n > 1) {
            path[stem] = '\0';
            append_text(path, capacity, "-");
            append_number(path, capacity, n, 1);
            append_text(path, capacity, ".txt");
        }
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The description of an error number, without the locale or any allocation.
const char* error_text(int error) {
    const char* text = strerrordesc_np(error);
    return text ? text : "unknown error";
}

// A termination signal closes the box, and the process then ends as it would once its user
// closed it, the signal said (a box drawn in this process, which no signal closes, is ended
// so from the signal's handler: the main thread's tick ended the run as a quit, status 0).
void show_box(const char* title, const char* text, BoxEnding ending) {
    if (CrashMessageBoxFn show = g_crash.message_box.load()) {
        show(title, text);
        return;
    }
    if (!g_crash.display_available) return;
    if (show_message_box(SDL_MESSAGEBOX_ERROR, title, text, nullptr, ending)) {
        say_termination_signal();
        if (LogDrainFn drain = g_crash.drain.load()) drain();
    }
}

void print_frames(ReportWriter& out, const uintptr_t* pcs, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        out.text("  #").dec(i, 2).ch(' ');
        // Frame 0 is where the thread stopped; the others are return addresses.
        print_code_address(out, pcs[i], i > 0);
    }
}

long current_utc_offset() {
    const time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return 0;
    return local.tm_gmtoff;
}

void dump_after_thread(std::chrono::steady_clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
    ReportWriter out(STDERR_FILENO);
    dump_all_threads(out);
}

void crash_after_thread(std::chrono::steady_clock::time_point deadline) {
    std::this_thread::sleep_until(deadline);
    {
        ReportWriter out(STDERR_FILENO);
        out.text("[bmk] BMK_CRASH_AFTER: crashing on purpose\n");
    }
    volatile int* volatile target = nullptr;
    *target = 0;
}

}  // namespace

std::optional<std::chrono::steady_clock::time_point> delay_switch_deadline(std::chrono::steady_clock::time_point now,
                                                                           const char* text) {
    using Clock = std::chrono::steady_clock;
    // A text without a number of seconds (no digits, or a sign before them) is no delay:
    // read as 0, "abc" or "-5" crashed or dumped at once.
    while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (!std::isdigit(static_cast<unsigned char>(*text))) return std::nullopt;
    const long seconds = std::strtol(text, nullptr, 10);
    if (seconds <= 0) return now;
    // Whole seconds left before the clock's end; a longer delay ends there.
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
    if (seconds > room) return Clock::time_point::max();
    return now + std::chrono::seconds(seconds);
}

uint32_t exception_code(const platform::FaultInfo& fault) {
    switch (fault.signal) {
        case SIGSEGV:
            return fault.stack_overflow ? kExceptionStackOverflow : kExceptionAccessViolation;
        case SIGBUS:
            return kExceptionAccessViolation;
        case SIGILL:
            return kExceptionIllegalInstruction;
        case SIGTRAP:
            return kExceptionBreakpoint;
        case SIGABRT:
            return fault.uncaught_exception ? kExceptionCppException : kExceptionAbort;
        case SIGFPE:
            switch (fault.signal_code) {
                case FPE_INTDIV: return kExceptionIntDivideByZero;
                case FPE_INTOVF: return kExceptionIntOverflow;
                case FPE_FLTDIV: return kExceptionFltDivideByZero;
                case FPE_FLTINV: return kExceptionFltInvalidOperation;
                case FPE_FLTOVF: return 0xC0000091u;  // FLT_OVERFLOW
                case FPE_FLTUND: return 0xC0000093u;  // FLT_UNDERFLOW
                case FPE_FLTRES: return 0xC000008Fu;  // FLT_INEXACT_RESULT
                case FPE_FLTSUB: return 0xC000008Cu;  // ARRAY_BOUNDS_EXCEEDED
                default: return 0xC00002B4u;          // FLOAT_MULTIPLE_FAULTS
            }
        default:
            return 0;
    }
}

// The POSIX name of the signal that ended the thread.
const char* signal_name(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGTRAP: return "SIGTRAP";
        case SIGABRT: return "SIGABRT";
        case SIGFPE: return "SIGFPE";
        default: return "another signal";
    }
}

const char* exception_name(uint32_t code) {
    switch (code) {
        case kExceptionBreakpoint: return "BREAKPOINT";
        case kExceptionAccessViolation: return "ACCESS_VIOLATION";
        case kExceptionIllegalInstruction: return "ILLEGAL_INSTRUCTION";
        case kExceptionFltDivideByZero: return "FLT_DIVIDE_BY_ZERO";
        case kExceptionFltInvalidOperation: return "FLT_INVALID_OPERATION";
        case kExceptionIntDivideByZero: return "INT_DIVIDE_BY_ZERO";
        case kExceptionIntOverflow: return "INT_OVERFLOW";
        case kExceptionStackOverflow: return "STACK_OVERFLOW";
        case kExceptionCppException: return "uncaught C++ exception";
        default: return "unknown";
    }
}

void install_crash_handler(const std::filesystem::path& data_folder) {
    g_crash.log_folder[0] = '\0';
    if (!data_folder.empty()) {
        const std::filesystem::path logs = data_folder / "logs";
        std::error_code ec;
        std::filesystem::create_directories(logs, ec);
        copy_text(g_crash.log_folder, sizeof g_crash.log_folder, logs.string().c_str());
    }
    g_crash.utc_offset_seconds = current_utc_offset();
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    g_crash.display_available = (display && *display) || (wayland && *wayland);
    init_symbols();
    platform::install_fault_dispatcher(crash_filter);
    platform::register_current_thread("");

    const auto now = std::chrono::steady_clock::now();
    const struct {
        const char* name;
        void (*thread)(std::chrono::steady_clock::time_point);
    } delay_switches[] = {{"BMK_DUMP_AFTER", dump_after_thread}, {"BMK_CRASH_AFTER", crash_after_thread}};
    for (const auto& [name, thread] : delay_switches) {
        const auto text = env_switch(name);
        if (!text) continue;
        const auto deadline = delay_switch_deadline(now, text->c_str());
        if (!deadline) {
            std::fprintf(stderr, "[bmk] %s=%s: not a number of seconds (0 or more); the switch is off\n", name,
                         text->c_str());
            continue;
        }
        // A thread the system refuses raises its error to the caller, naming the switch.
        try {
            std::thread(thread, *deadline).detach();
        } catch (const std::system_error& e) {
            throw n64os::host_thread_failure(e.code(), std::string(name) + " thread");
        }
    }
}

void set_interactive(bool interactive) { g_crash.interactive.store(interactive ? 1 : 0); }

namespace {

// An allocation the system refused on one of the program's threads (an uncaught
// std::bad_alloc) ends the run with a line that names the limits on memory, status 1: it
// ended in a crash report, as if the program had faulted. Nothing here allocates.
[[noreturn]] void end_for_refused_memory() {
    char name[128];
    if (platform::thread_description(platform::current_thread_id(), name, sizeof name) == 0) {
        copy_text(name, sizeof name, "?");
    }
    char limits[160];
    if (platform::memory_limits_text(limits, sizeof limits) == 0) {
        copy_text(limits, sizeof limits, "the system's memory ran short");
    }
    copy_text(g_crash.box_text, sizeof g_crash.box_text, "the system refused memory on thread \"");
    append_text(g_crash.box_text, sizeof g_crash.box_text, name);
    append_text(g_crash.box_text, sizeof g_crash.box_text, "\" (std::bad_alloc): ");
    append_text(g_crash.box_text, sizeof g_crash.box_text, limits);
    {
        ReportWriter err(STDERR_FILENO);
        err.text("[bmk] ").text(g_crash.box_text).ch('\n');
    }
    if (LogDrainFn drain = g_crash.drain.load()) drain();
    if (g_crash.interactive.load() == 1) show_box(kTitle, g_crash.box_text, BoxEnding::exit_status(1));
    ::_exit(1);
}

}  // namespace

void crash_filter(const platform::FaultInfo& fault) {
    if (g_crash.crash_in_progress.exchange(1) != 0) platform::park_thread_forever();
    if (fault.out_of_memory) end_for_refused_memory();
    t_reporting_crash = true;
    init_symbols();

    // A report is saved whole, cut short (a file-size limit, a full disk) or not at all.
    bool saved = false;
    int file_error = 0;
    uint64_t file_bytes = 0;
    const bool have_path = form_report_path(g_crash.report_path, sizeof g_crash.report_path);
    if (have_path) {
        const int fd = create_report_file(g_crash.report_path, sizeof g_crash.report_path);
        if (fd >= 0) {
            {
                ReportWriter file(fd);
                write_crash_report(file, fault);
                file_error = file.error(0);
                file_bytes = file.written(0);
            }
            ::close(fd);
            saved = file_bytes > 0;
            if (!saved) ::unlink(g_crash.report_path);
        } else {
            file_error = errno;
        }
    }
    {
        ReportWriter err(STDERR_FILENO);
        write_crash_report(err, fault);
        if (saved && file_error == 0) {
            err.text("[bmk] crash report saved to ").text(g_crash.report_path).ch('\n');
        } else if (saved) {
            err.text("[bmk] crash report cut short at ").dec(file_bytes).text(" bytes in ").text(g_crash.report_path);
            err.text(" (").text(error_text(file_error)).text(")\n");
        } else if (have_path) {
            err.text("[bmk] crash report could not be written to ").text(g_crash.report_path);
            err.text(" (").text(error_text(file_error)).text(")\n");
        }
    }
    if (LogDrainFn drain = g_crash.drain.load()) drain();

    if (g_crash.interactive.load() == 1) {
        copy_text(g_crash.box_text, sizeof g_crash.box_text, "Brawlmark: Nativized crashed.");
        if (saved) {
            append_text(g_crash.box_text, sizeof g_crash.box_text, "\n\nA report was saved to:\n");
            append_text(g_crash.box_text, sizeof g_crash.box_text, g_crash.report_path);
            if (file_error != 0) {
                append_text(g_crash.box_text, sizeof g_crash.box_text, "\nIt is cut short: ");
                append_text(g_crash.box_text, sizeof g_crash.box_text, error_text(file_error));
            }
        }
        show_box(kTitle, g_crash.box_text, BoxEnding::crash_signal(fault.signal));
    }
    g_crash_resolver.release();
}

void write_crash_report(ReportWriter& out, const platform::FaultInfo& fault) {
    const uint32_t code = exception_code(fault);
    const uint64_t thread = platform::current_thread_id();
    out.text("\n[bmk] ==== CRASH ====\n");
    // The signal beside the exception's code and name: on Linux a crash named only by its
    // Windows exception read as a fault of another system.
    out.text("[bmk] exception 0x").hex(code, 8, true).text(" (").text(exception_name(code)).text("), signal ");
    out.text(signal_name(fault.signal)).text(", on thread ");
    out.dec(thread);
    char name[128];
    if (platform::thread_description(thread, name, sizeof name) > 0) out.text(" \"").text(name).ch('"');
    out.ch('\n');
    // The signal the exception code was taken from, as a Linux user knows the fault.
    out.text("[bmk] signal ").text(signal_name(fault.signal)).ch('\n');

    // Read afresh from the process environment: the handler must not allocate.
    out.text("[bmk] switches:");
    for (const char* sw : {"BMK_PTR_CHECK", "BMK_AUTO_STATE", "BMK_WRITE_WATCH", "BMK_COUNT_SEED"}) {
        if (const char* value = std::getenv(sw)) out.ch(' ').text(sw).ch('=').text(value);
    }
    out.ch('\n');

    out.text("[bmk] at ");
    print_code_address(out, fault.pc);

    const uint8_t* base = g_crash.rdram_base.load();
    if (code == kExceptionAccessViolation && fault.access != platform::FaultAccess::kNone) {
        const char* kind = fault.access == platform::FaultAccess::kRead    ? "read"
                           : fault.access == platform::FaultAccess::kWrite ? "write"
                                                                          : "execute";
        out.text("[bmk] ").text(kind).text(" of 0x").hex(fault.address, 16);
        const uintptr_t b = reinterpret_cast<uintptr_t>(base);
        if (base && fault.address >= b && fault.address - b < 0x100000000ull) {
            const uint64_t offset = fault.address - b;
            out.text("  = N64 address 0x").hex(0x80000000u ^ static_cast<uint32_t>(offset), 8, true);
            out.text(" (rdram offset 0x").hex(offset, 0, true).ch(')');
        }
        out.ch('\n');
    }

    static constexpr const char* kRegNames[16] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi", "rbp", "rsp",
                                                  "r8 ", "r9 ", "r10", "r11", "r12", "r13", "r14", "r15"};
    for (int line = 0; line < 4; ++line) {
        out.text("[bmk]");
        for (int i = line * 4; i < line * 4 + 4; ++i) out.ch(' ').text(kRegNames[i]).ch('=').hex(fault.regs[i], 16);
        out.ch('\n');
    }
    if (base) out.text("[bmk] rdram base=").ptr(base).ch('\n');

    out.text("[bmk] stack:\n");
    walk_stack(out, fault.context, kCrashFrames);
    dump_trace_ring(out);
    out.text("[bmk] ==== END CRASH ====\n");
    out.flush();
}

void dump_all_threads(ReportWriter& out) {
    std::lock_guard lock(g_crash.dump_mutex);
    init_symbols();
    static uint64_t ids[1024];
    const size_t count = platform::list_process_threads(ids, 1024);
    if (count == 0) return;
    out.text("\n[bmk] ==== THREAD DUMP ====\n");
    const uint64_t self = platform::current_thread_id();
    for (size_t t = 0; t < count; ++t) {
        if (ids[t] == self) continue;
        uintptr_t pcs[kDumpFrames];
        size_t frames = 0;
        const platform::CaptureResult result = platform::capture_thread_stack(ids[t], pcs, kDumpFrames, &frames);
        if (result == platform::CaptureResult::kGone) continue;
        out.text("[bmk] thread ").dec(ids[t]);
        char name[128];
        if (platform::thread_description(ids[t], name, sizeof name) > 0) out.text(" \"").text(name).ch('"');
        out.ch('\n');
        if (result == platform::CaptureResult::kCaptured) print_frames(out, pcs, frames);
    }
    out.text("[bmk] ==== END THREAD DUMP ====\n");
    out.flush();
    g_dump_resolver.release();
}

void walk_stack(ReportWriter& out, const void* context, int limit) {
    uintptr_t pcs[64];
    const size_t max = limit < 64 ? static_cast<size_t>(limit) : 64;
    const size_t count = platform::walk_stack_from_context(context, pcs, max);
    print_frames(out, pcs, count);
}

void print_code_address(ReportWriter& out, uint64_t address, bool return_address) {
    platform::CodeAddress where;
    resolver().describe(address, return_address, where);
    out.text("0x").hex(address, 16).text("  ").text(where.module).text("+0x").hex(where.module_offset);
    if (where.symbol[0] != '\0') out.text("  ").text(where.symbol).text("+0x").hex(where.symbol_offset);
    out.ch('\n');
}

void init_symbols() { resolver().refresh(); }

std::mutex& dump_mutex() { return g_crash.dump_mutex; }

void set_diagnostics_rdram_base(const uint8_t* base) { g_crash.rdram_base.store(base); }
const uint8_t* diagnostics_rdram_base() { return g_crash.rdram_base.load(); }

void set_log_drain(LogDrainFn drain) { g_crash.drain.store(drain); }
void set_crash_message_box(CrashMessageBoxFn show) { g_crash.message_box.store(show); }

}  // namespace bmk::diagnostics
