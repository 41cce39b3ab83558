/*
 * Checks the display-list pointer and the controller pointer table along two paths and writes its
 * findings to stderr. Probes called by the translated code enter through the check functions,
 * which return at once when the switch is off, while a separate thread runs poll_pointers. Both
 * paths share g_checks: its ring of recent stores feeds the display-list report, and its one-shot
 * flags keep a report from repeating. The probe reports write their text first, then save the RAM
 * image, and drain the log pipes last.
 */
#include "diagnostics/pointer_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "dedara/rdram.h"
#include "dedara/resume.h"
#include "diagnostics/crash_handler.h"
#include "diagnostics/game_clock.h"
#include "diagnostics/hook_switches.h"
#include "diagnostics/ram_access.h"
#include "diagnostics/report_writer.h"
#include "log/log_file.h"
#include "n64os/threads.h"
#include "platform/folder_file.h"
#include "platform/thread.h"
#include "translated/drawing/probes.h"
#include "translated/mainloop/probes.h"

namespace bmk::diagnostics {
namespace {

// The records are 6 bytes apart, so table entry i has to hold kPadTable + 6 * i.
constexpr uint32_t kExpectedPads[4] = {kPadTable, kPadTable + 6, kPadTable + 12, kPadTable + 18};
// One more than 18, the offset of the last record, so that record's start still passes the "less
// than" test in check_controller_table.
constexpr uint32_t kPadRecordsSpan = 19;

struct PointerChecks {
    // Store number n in entry n % 32: site in the high half, value in the low half.
    std::atomic<uint64_t> ring[kDlStoreRingSize];
    // Counts every recorded store and is not reduced to the ring size; readers take it modulo 32
    // to find an entry.
    std::atomic<uint32_t> stores{0};
    // The probe reports claim this flag and the next with exchange, so when several threads find a
    // bad pointer together only one of them prints.
    std::atomic<bool> dl_reported{false};
    std::atomic<bool> controller_reported{false};

    std::mutex folder_mutex;
    std::filesystem::path test_folder;

    // The polling thread: heap-held so that no destructor at exit has to join it.
    std::mutex thread_mutex;
    std::thread* thread = nullptr;
    std::atomic<bool> stop{false};
    // The poll's memory, touched only by the polling thread.
    bool table_ever_good = false;
    bool table_reported = false;
    bool dl_ever_valid = false;
    bool dl_poll_reported = false;
};
PointerChecks g_checks;

// The 8 MiB of console RAM as seen through the direct window.
bool in_ram_window(uint32_t address) { return address >= 0x80000000u && address <= 0x807FFFFFu; }

// RAM words polled while the game runs: relaxed atomic reads of the host words.
uint32_t poll_word(const uint8_t* rdram, uint32_t address) {
    const auto offset = ram_offset(address, 4);
    // atomic_ref needs a 4-byte aligned word. An unmapped or unaligned address reads as 0, which
    // poll_pointers takes as "not set" for the display-list pointer and as a mismatch for a table
    // entry.
    if (!offset || (*offset & 3) != 0) return 0;
    return std::atomic_ref<const uint32_t>(*reinterpret_cast<const uint32_t*>(rdram + *offset))
        .load(std::memory_order_relaxed);
}

void appendf(std::string& out, const char* format, auto... values) {
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    // snprintf returns the length the full text would have had. A 300-character result was cut to
    // 255 in the buffer, so 255 are appended; a negative result, an error, appends nothing.
    if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
}

void append_call_chain(std::string& out) {
    const dedara::ResumeRecord* record = dedara::current_resume_record();
    // The recorded depth can exceed the number of entries kept, so it is capped to stay inside the
    // array.
    const uint32_t depth = record->depth < dedara::kMaxCallSites ? record->depth : dedara::kMaxCallSites;
    for (uint32_t i = 0; i < depth; ++i) appendf(out, " %08X", record->entries[i].call_site);
}

std::filesystem::path report_folder() {
    std::lock_guard lock(g_checks.folder_mutex);
    return g_checks.test_folder.empty() ? log_folder_path() : g_checks.test_folder;
}

void write_out(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    // Flushed at once, because thread_dump writes to the same descriptor without going through
    // stdio and would otherwise overtake this text.
    std::fflush(stderr);
}

constexpr char kRamImageName[] = "ptrcheck-rdram.bin";

// The console RAM as the host holds it (each word in host order), written as the RDRAM
// dumps are: from the log folder's descriptor to a temporary file that takes the name once
// it is whole. A plain open of the name wrote through a link planted there (8 MiB over the
// file it named, or over the content of a second name) and held the game thread on a FIFO
// until something read it; a failure was not said at all. Whatever else has the name (a
// link, FIFO, folder or device) is left alone and said, and so is a file its owner made
// read-only, as the program's other files are.
void save_ram_image(const uint8_t* rdram) {
    const std::filesystem::path named = report_folder();
    // An empty folder path can't be opened, so the current directory stands in for it; the path in
    // the messages is then the bare file name.
    const std::filesystem::path folder = named.empty() ? std::filesystem::path(".") : named;
    const std::filesystem::path path = named / kRamImageName;
    const auto not_saved = [&](const std::string& why) {
        write_out("[bmk]   RDRAM not saved to " + path.string() + ": " + why + "\n");
    };
    std::string why;
    const int folder_fd = platform::open_folder(folder, why);
    if (folder_fd < 0) {
        not_saved("the log folder " + folder.string() + " " + why);
        return;
    }
    const bool saved = platform::write_file_in_folder(folder_fd, {kRamImageName}, rdram, dedara::kConsoleRamSize, why);
    // A reason that begins with "is " lacks a subject, so one is added to make the message read as
    // a sentence.
    if (!saved && why.rfind("is ", 0) == 0) why = "it " + why;
    ::close(folder_fd);
    if (saved) write_out("[bmk]   RDRAM saved to " + path.string() + "\n");
    else not_saved(why);
}

void thread_dump() {
    // The writer buffers its text and flushes when it goes out of scope, so the whole dump has
    // been handed over by the time this function returns.
    ReportWriter out(STDERR_FILENO);
    dump_all_threads(out);
}

void controller_probe(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t pad) {
    check_controller_table(rdram, ctx, site, pad);
}

void polling_thread(const uint8_t* rdram) {
    platform::set_current_thread_name("Pointer Check Thread");
    while (!g_checks.stop.load(std::memory_order_acquire)) {
        // The sleep comes before the poll, so a stop requested during the sleep still lets one
        // more poll run before the loop ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        poll_pointers(rdram);
    }
}

}  // namespace

// Filters out the harmless cases first, then lets the first bad value through to a full report.
// The game thread that ran into the bad pointer does all the reporting itself, before its store or
// drawing routine goes on.
void report_dl_pointer(uint8_t* rdram, uint32_t site, uint32_t head, bool stored) {
    const uint32_t base = read_ram_u32(rdram, kDisplayListAreaPointer);
    if (!in_ram_window(base)) return;  // the buffers are not set up yet
    // A zero found on entry is taken as a pointer not yet set. A zero about to be stored goes on,
    // fails the range test below and is reported.
    if (head == 0 && !stored) return;
    // Display-list commands are 8 bytes long, so a good head is a multiple of 8. The end of the
    // window is included: with base 80100000, 8010E740 passes and 8010E748 does not. Testing head
    // >= base first keeps the unsigned subtraction from wrapping.
    if (head % 8 == 0 && head >= base && head - base <= kDlBufferWindow) return;
    if (g_checks.dl_reported.exchange(true)) return;

    std::string text;
    appendf(text, "[bmk] display list check t=%.3f: head %08X %s %08X (buffers %08X-%08X)\n", diagnostic_game_time(),
            head, stored ? "about to be stored at" : "found on entry to", site, base, base + kDlBufferWindow);
    text += "[bmk]   words at 8004A300:";
    for (uint32_t i = 0; i < 16; ++i) appendf(text, " %08X", read_ram_u32(rdram, translated::mainloop::kStartReleased + 4 * i));
    text += "\n[bmk]   last head stores (oldest first):";
    const uint32_t stores = g_checks.stores.load();
    const uint32_t listed = stores < kDlStoreRingSize ? stores : static_cast<uint32_t>(kDlStoreRingSize);
    // Walks store numbers, not ring positions. After 40 stores it runs from 8 to 39, which reads
    // entries 8 to 31 and then 0 to 7, oldest first.
    for (uint32_t n = stores - listed; n != stores; ++n) {
        const uint64_t entry = g_checks.ring[n % kDlStoreRingSize].load(std::memory_order_relaxed);
        // Lines break at store numbers divisible by 6, so the first line may be short: starting
        // from store 8 it holds stores 8 to 11.
        text += n % 6 == 0 ? "\n[bmk]    " : " ";
        appendf(text, "%08X<-%08X", static_cast<uint32_t>(entry >> 32), static_cast<uint32_t>(entry));
    }
    text += "\n[bmk]   call chain (call sites, outermost first):";
    append_call_chain(text);
    text += '\n';
    write_out(text);
    save_ram_image(rdram);
    thread_dump();
    drain_log_pipes();
}

void check_dl_pointer_store(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t value) {
    if (!game_pointer_checks_enabled()) return;
    // The probed instruction stores through s6 (register 22), which may point elsewhere; such
    // stores are neither recorded nor checked.
    if (static_cast<uint32_t>(ctx->gpr[22]) != kDisplayListPointer) return;
    const uint32_t n = g_checks.stores.fetch_add(1);
    // Recorded before the check, so that a bad store is itself among the stores its own report
    // lists.
    g_checks.ring[n % kDlStoreRingSize].store(static_cast<uint64_t>(site) << 32 | value, std::memory_order_relaxed);
    report_dl_pointer(rdram, site, value, true);
}

void check_dl_pointer_on_entry(uint8_t* rdram, uint32_t site) {
    if (!game_pointer_checks_enabled()) return;
    report_dl_pointer(rdram, site, read_ram_u32(rdram, kDisplayListPointer), false);
}

// Follows the same path the game is about to take: the table pointer from the stack frame, then
// the entry for this controller. It stays silent only if the index, the table address and the
// entry are all good.
void check_controller_table(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t index) {
    if (!game_pointer_checks_enabled()) return;
    const uint32_t sp = static_cast<uint32_t>(ctx->gpr[29]);
    const uint32_t table = read_ram_u32(rdram, sp + 0x68);
    // Stays 0 when the index or the table address is already wrong; the report then shows 00000000
    // for an entry that was not looked up.
    uint32_t entry = 0;
    if (index <= 3 && table == kPadPointerTable) {
        entry = read_ram_u32(rdram, kPadPointerTable + 4 * index);
        // One unsigned comparison tests both bounds, since an entry below kPadTable wraps to a
        // huge number. kPadTable + 18 passes and kPadTable + 19 does not.
        if (entry - kPadTable < kPadRecordsSpan) return;
    }
    if (g_checks.controller_reported.exchange(true)) return;

    std::string text;
    appendf(text, "[bmk] controller check t=%.3f at %08X: index %u, table %08X (0x68($sp), sp %08X), entry %08X\n",
            diagnostic_game_time(), site, index, table, sp, entry);
    const auto reg = [ctx](int n) { return static_cast<uint32_t>(ctx->gpr[n]); };
    appendf(text, "[bmk]   regs: s0 %08X s1 %08X s2 %08X s3 %08X s4 %08X s5 %08X s6 %08X", reg(16), reg(17), reg(18),
            reg(19), reg(20), reg(21), reg(22));
    appendf(text, " v0 %08X v1 %08X a0 %08X ra %08X\n", reg(2), reg(3), reg(4), reg(31));
    text += "[bmk]   frame (sp+0 .. sp+0x7C):";
    for (uint32_t i = 0; i < 32; ++i) {
        appendf(text, "%s%08X", i % 8 == 0 ? "\n[bmk]    " : " ", read_ram_u32(rdram, sp + 4 * i));
    }
    text += "\n[bmk]   table 800683A0..800683DC:";
    // The pointer table begins at 800683C0, so these 16 words show 8 before it, its 4 entries and
    // 4 after it.
    for (uint32_t i = 0; i < 16; ++i) appendf(text, " %08X", read_ram_u32(rdram, 0x800683A0u + 4 * i));
    text += "\n[bmk]   call chain:";
    append_call_chain(text);
    text += '\n';
    write_out(text);
    save_ram_image(rdram);
    drain_log_pipes();
}

void install_pointer_check_probes() {
    if (!game_pointer_checks_enabled()) return;
    translated::mainloop::set_dl_pointer_store_probe(&check_dl_pointer_store);
    translated::mainloop::set_controller_table_probe(&controller_probe);
    translated::drawing::set_dl_pointer_entry_check(&check_dl_pointer_on_entry);
}

// Reports a change from good to bad rather than a bad value as such. Until a pointer has been seen
// good once, whatever it holds counts as start-up state and is ignored.
void poll_pointers(const uint8_t* rdram) {
    bool table_good = true;
    for (uint32_t i = 0; i < 4; ++i)
        table_good &= poll_word(rdram, kPadPointerTable + 4 * i) == kExpectedPads[i];
    if (g_checks.table_ever_good && !table_good && !g_checks.table_reported) {
        g_checks.table_reported = true;
        report_bad_pointer(rdram, "controller pointer table", kPadPointerTable);
    }
    g_checks.table_ever_good |= table_good;

    const uint32_t head = poll_word(rdram, kDisplayListPointer);
    if (head == 0) return;
    // Looser than the probes' check: the head may lie anywhere in console RAM, not just within the
    // display-list buffers.
    const bool valid = head % 8 == 0 && in_ram_window(head);
    if (g_checks.dl_ever_valid && !valid && !g_checks.dl_poll_reported) {
        g_checks.dl_poll_reported = true;
        report_bad_pointer(rdram, "display list pointer", kDisplayListPointer);
    }
    g_checks.dl_ever_valid |= valid;
}

void report_bad_pointer(const uint8_t* rdram, const char* name, uint32_t address) {
    std::string text;
    appendf(text, "[bmk] pointer check t=%.2f: %s at %08X is bad:", diagnostic_game_time(), name, address);
    // Starts four words before the pointer, so the word at `address` itself is the fifth of the
    // eight printed.
    for (uint32_t i = 0; i < 8; ++i) appendf(text, " %08X", poll_word(rdram, address - 16 + 4 * i));
    appendf(text, " (from %08X)\n", address - 16);
    write_out(text);
    thread_dump();
    drain_log_pipes();
}

void start_pointer_check_thread(const uint8_t* rdram) {
    std::lock_guard lock(g_checks.thread_mutex);
    if (g_checks.thread) return;
    // Cleared before the thread is created; a flag left over from an earlier stop would end the
    // new thread at once.
    g_checks.stop.store(false);
    // The check is a diagnostic: a thread the system refuses leaves it off, said.
    try {
        // If the constructor throws, the pointer stays null, so a later call can try again.
        g_checks.thread = new std::thread(polling_thread, rdram);
    } catch (const std::system_error& e) {
        // Worded as the start-up's refused threads are, with the limits that ran short.
        std::fprintf(stderr, "[bmk] pointer check is off: %s\n",
                     n64os::host_thread_failure(e.code(), "pointer check thread").what());
    }
}

void stop_pointer_check_thread() {
    std::thread* thread;
    {
        std::lock_guard lock(g_checks.thread_mutex);
        thread = g_checks.thread;
        // Taking the pointer under the lock gives one caller the thread to join and delete; a
        // second caller finds null and returns.
        g_checks.thread = nullptr;
    }
    if (!thread) return;
    g_checks.stop.store(true, std::memory_order_release);
    thread->join();
    delete thread;
}

void set_pointer_check_folder_for_tests(const std::filesystem::path& folder) {
    std::lock_guard lock(g_checks.folder_mutex);
    g_checks.test_folder = folder;
}

void reset_pointer_checks_for_tests() {
    // The thread has to be gone first, because the poll's flags below are plain bools that it
    // reads and writes without a lock.
    stop_pointer_check_thread();
    for (auto& entry : g_checks.ring) entry.store(0);
    g_checks.stores.store(0);
    g_checks.dl_reported.store(false);
    g_checks.controller_reported.store(false);
    g_checks.table_ever_good = false;
    g_checks.table_reported = false;
    g_checks.dl_ever_valid = false;
    g_checks.dl_poll_reported = false;
    set_pointer_check_folder_for_tests({});
    translated::mainloop::reset_probes();
    translated::drawing::reset_drawing_probes();
}

}  // namespace bmk::diagnostics
