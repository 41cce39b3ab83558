#pragma once
// The crash handler: any fatal signal on any thread becomes one report, saved as
// logs/crash-YYYYMMDD-HHMMSS.txt in the data folder (crash-YYYYMMDD-HHMMSS-2.txt and
// so on when that name is taken) and written on standard error,
// then a message box in interactive runs, then the process ends. Also the thread
// dump and the stack and address lines that every diagnostic report shares.
//
// Start-up: install_crash_handler(data folder), set_interactive, read_trace_switches,
// then set_log_drain(drain_log_pipes). Threads that want their full names in reports
// (and a report of their own stack overflows) call platform::register_current_thread.
// The renderer-context factory hands over the RDRAM base (set_diagnostics_rdram_base);
// a write watch sees page faults first through platform::set_fault_interceptor.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <mutex>

#include "platform/crash.h"

namespace bmk::diagnostics {

class ReportWriter;

// Exception codes of the report; fatal signals are mapped onto Windows' codes for
// structured exceptions so that reports read the same on every system.
inline constexpr uint32_t kExceptionBreakpoint = 0x80000003u;
inline constexpr uint32_t kExceptionAccessViolation = 0xC0000005u;
inline constexpr uint32_t kExceptionIllegalInstruction = 0xC000001Du;
inline constexpr uint32_t kExceptionFltDivideByZero = 0xC000008Eu;
inline constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090u;
inline constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094u;
inline constexpr uint32_t kExceptionIntOverflow = 0xC0000095u;
inline constexpr uint32_t kExceptionStackOverflow = 0xC00000FDu;
inline constexpr uint32_t kExceptionCppException = 0xE06D7363u;
inline constexpr uint32_t kExceptionAbort = 0x40000015u;  // abort() without an exception

// The report's code for a fatal signal, and the name of a code ("unknown" when the
// table has none).
uint32_t exception_code(const platform::FaultInfo& fault);
const char* exception_name(uint32_t code);

// Installs the handler for the whole process; reports are saved in the `logs` folder
// of `data_folder` (an empty path: standard error only). Then starts the delay threads
// of BMK_DUMP_AFTER and BMK_CRASH_AFTER; throws std::system_error when one cannot be
// started. Called once by the start-up right after the log is open, on the main thread.
void install_crash_handler(const std::filesystem::path& data_folder);

// When a delay thread of BMK_DUMP_AFTER or BMK_CRASH_AFTER wakes: `now` plus the leading
// decimal seconds of the switch's text (blanks before them skipped); `now` for 0; the end
// of the clock's range for a delay that reaches past it (some 292 years), so a huge value
// waits for ever. Nothing for a text that does not start with digits ("abc", "-5", ""):
// install_crash_handler then says "[bmk] BMK_CRASH_AFTER=abc: not a number of seconds
// (0 or more); the switch is off" and starts no thread for it.
std::optional<std::chrono::steady_clock::time_point> delay_switch_deadline(std::chrono::steady_clock::time_point now,
                                                                           const char* text);

// The civil date and time of `t` seconds from 1970-01-01 00:00 in the proleptic Gregorian
// calendar (negative `t` before it); the report's name is made from it without the C
// library, which a signal handler may not call.
void civil_time(int64_t t, int* year, unsigned* month, unsigned* day, unsigned* hour, unsigned* minute,
                unsigned* second);

// Whether a crash shows a message box (false for unattended runs).
void set_interactive(bool interactive);

// The handler the signal dispatcher calls on the faulting thread.
void crash_filter(const platform::FaultInfo& fault);

// The report text.
void write_crash_report(ReportWriter& out, const platform::FaultInfo& fault);

// Every other thread of the process with its name and stack, under the dump mutex.
void dump_all_threads(ReportWriter& out);

// Up to `limit` frames of the stack described by a signal context, one
// "  #NN <code-address line>" each.
void walk_stack(ReportWriter& out, const void* context, int limit);
// One code-address line: "0x%016llx  module+0x%llx[  symbol+0x%llx]\n".
// `return_address`: the address follows a call (its symbol is looked up just before).
void print_code_address(ReportWriter& out, uint64_t address, bool return_address = false);
// Prepares the symbol lookups of one report; call at its start (the dump and the
// crash report do).
void init_symbols();

// Held for a whole thread dump or write-watch report.
std::mutex& dump_mutex();

// Host address of RDRAM (N64 0x80000000), known once the renderer context exists;
// fault addresses inside it are shown as N64 addresses.
void set_diagnostics_rdram_base(const uint8_t* base);
// Nothing calls this: the crash report reads the base it keeps itself.
const uint8_t* diagnostics_rdram_base();

// The shell's drain of its log pipes, run before the message box.
using LogDrainFn = void (*)();
void set_log_drain(LogDrainFn drain);

// Shows the crash message box; by default SDL's simple message box, skipped when
// there is no display.
using CrashMessageBoxFn = void (*)(const char* title, const char* text);
// Only the tests call this: to see the box's text without a window.
void set_crash_message_box(CrashMessageBoxFn show);

}  // namespace bmk::diagnostics
