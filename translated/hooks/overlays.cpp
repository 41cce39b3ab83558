// Overlay tracking around `inflate`: the block just unpacked is recognised by its first
// 64 bytes, the overlays it overwrote are unloaded and the new code section is loaded.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>

#include "dedara/kit.h"
#include "dedara/rom.h"
#include "dedara/sections.h"
#include "hooks_internal.h"
#include "translated/boot/hooks.h"
#include "translated/boot/ram.h"
#include "translated/hooks/adjustments.h"
#include "translated/hooks/game_hooks.h"
#include "translated/hooks/hook_services.h"

namespace bmk::translated::hooks {

namespace {

// Keeps the set of loaded code overlays in step with what `inflate` writes to RAM.
// on_inflate_start saves the arguments for the thread, and on_inflate_done uses them to identify
// the block, unload the overlays it overwrote and load the new section. The list behind overlays()
// is guarded by its own mutex and can be copied out and put back as a snapshot. The environment
// switches of the hooks are also read and cached here.
constexpr uint32_t kIdentifyBytes = 64;

// Holds the loaded overlays that a later unpack may replace; resident ones are left out. Hold the
// mutex for every access to entries.
struct OverlayList {
    std::mutex mutex;
    std::vector<LoadedOverlay> entries;
};

// Lives for the whole process; its storage goes with the process.
OverlayList& overlays() {
    static OverlayList* list = new OverlayList;
    return *list;
}

struct SwitchState {
    std::mutex mutex;
    std::atomic<bool> read{false};
    HookSwitches values{};
};
SwitchState g_switches;

// The known block whose first 64 bytes the RAM at `src` holds, or null.
const KnownOverlay* identify_block(const uint8_t* rdram, uint32_t src) {
    const std::span<const uint8_t> rom = dedara::get_rom();
    uint8_t head[kIdentifyBytes];
    dedara::rdram_read_bytes(rdram, static_cast<int32_t>(src), head, kIdentifyBytes);
    for (const KnownOverlay& row : kKnownOverlays) {
        // Skips a row whose 64 bytes would run past the end of the ROM; with no ROM nothing
        // matches.
        if (rom.size() < static_cast<std::size_t>(row.packed_rom) + kIdentifyBytes) continue;
        if (std::memcmp(rom.data() + row.packed_rom, head, kIdentifyBytes) == 0) return &row;
    }
    return nullptr;
}

// Tests half-open ranges: 0x200 bytes at 0x1000 do not overlap a block at 0x1200. The 64-bit sums
// keep an end near the top of the address space from wrapping.
bool overlaps(uint32_t start, uint32_t size, uint32_t dst, uint32_t n) {
    const uint64_t a0 = start;
    const uint64_t a1 = a0 + size;
    const uint64_t b0 = dst;
    const uint64_t b1 = b0 + n;
    return a0 < b1 && b0 < a1;
}

}  // namespace

const HookSwitches& hook_switches() {
    // The acquire load pairs with the release store below, so a thread that sees true also sees
    // the filled values and needs no lock.
    if (!g_switches.read.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_switches.mutex);
        // Checked again under the lock, since another thread may have filled the values while this
        // one waited.
        if (!g_switches.read.load(std::memory_order_relaxed)) {
            const auto read = hook_services().read_switch;
            HookSwitches v{};
            // Being set is enough, whatever the text: "0" turns the log on too.
            v.log_inflate = read("BMK_LOG_INFLATE").has_value();
            v.rdp_dump = read("BMK_RDP_DUMP").has_value();
            if (auto from = read("BMK_RDP_DUMP_FROM")) {
                // Text that is not a number gives 0, the same as unset.
                v.rdp_dump_from = static_cast<uint32_t>(std::strtoul(from->c_str(), nullptr, 10));
            }
            g_switches.values = v;
            g_switches.read.store(true, std::memory_order_release);
        }
    }
    return g_switches.values;
}

void reset_hook_switches() {
    std::lock_guard lock(g_switches.mutex);
    g_switches.values = HookSwitches{};
    g_switches.read.store(false, std::memory_order_release);
}

void on_inflate_start(uint8_t*, DedaraContext* ctx) {
    // Kept per thread, so on_inflate_done does not depend on what the registers hold after
    // `inflate`.
    dedara::game_thread_locals.inflate_args[0] = static_cast<uint64_t>(ctx->a0);
    dedara::game_thread_locals.inflate_args[1] = static_cast<uint64_t>(ctx->a1);
}

void on_inflate_done(uint8_t* rdram, DedaraContext*) {
    uint32_t n = dedara::lwu(rdram, static_cast<int32_t>(boot_ram::kInflateOutCount));
    const uint32_t dst = static_cast<uint32_t>(dedara::game_thread_locals.inflate_args[1]);
    const uint32_t src = static_cast<uint32_t>(dedara::game_thread_locals.inflate_args[0]);
    // Compares the packed source, not the output, so the source bytes must still be in RAM when
    // `inflate` ends.
    const KnownOverlay* row = identify_block(rdram, src);

    OverlayList& list = overlays();
    std::lock_guard lock(list.mutex);
    // Runs for unknown blocks as well, because any output may overwrite code. It comes before the
    // load, so the old section is gone when the new one takes its range.
    for (auto it = list.entries.begin(); it != list.entries.end();) {
        if (!overlaps(it->ram_start, it->size, dst, n)) {
            ++it;
            continue;
        }
        dedara::overlay_unload(it->ram_start, it->size);
        std::fprintf(stderr, "[bmk] unloaded %s at %08X\n", it->name, it->ram_start);
        it = list.entries.erase(it);
    }
    // The first call takes the switch mutex while the list mutex is held; code that needs both
    // must lock in this order.
    if (hook_switches().log_inflate) {
        std::fprintf(stderr, "[bmk] inflate t=%.2f %08X -> %08X (%X bytes)\n", hook_services().game_time_seconds(), src,
                     dst, n);
    }
    if (!row) return;
    if (n != row->size || dst != row->ram_start) {
        std::fprintf(stderr, "[bmk] %s inflated to %08X (%X bytes), expected %08X (%X bytes)\n", row->name, dst, n,
                     row->ram_start, row->size);
        // After a mismatch the load goes ahead at the actual address with the size from the table.
        n = row->size;
    }
    dedara::overlay_load(row->section_rom, dst, n);
    // A resident overlay is loaded but not listed, so a later unpack does not unload it and
    // snapshots omit it.
    if (!row->resident) list.entries.push_back(LoadedOverlay{dst, row->size, row->name});
    std::fprintf(stderr, "[bmk] loaded %s at %08X\n", row->name, dst);
}

std::vector<LoadedOverlay> snapshot_loaded_overlays() {
    OverlayList& list = overlays();
    std::lock_guard lock(list.mutex);
    return list.entries;
}

// Replaces only the list; no section is loaded or unloaded here.
void restore_loaded_overlays(const std::vector<LoadedOverlay>& entries) {
    OverlayList& list = overlays();
    std::lock_guard lock(list.mutex);
    list.entries.clear();
    for (const LoadedOverlay& e : entries) {
        // Swaps the caller's name pointer for the one in the table, or for "?", so the list does
        // not depend on the caller's text.
        list.entries.push_back(LoadedOverlay{e.ram_start, e.size, overlay_name_for(e.name ? e.name : "?")});
    }
}

const char* overlay_name_for(std::string_view name) {
    for (const KnownOverlay& row : kKnownOverlays) {
        if (name == row.name) return row.name;
    }
    return "?";
}

// Empties the list without unloading any section.
void reset_overlay_list() {
    OverlayList& list = overlays();
    std::lock_guard lock(list.mutex);
    list.entries.clear();
}

void install_game_hooks() {
    boot_hooks::set_inflate_hooks(&on_inflate_start, &on_inflate_done);
    boot_hooks::set_rdp_buffer_hook(&submit_rdp_buffer);
}

// Leaves the installed services and the state of the adjustments alone; those have their own reset
// functions.
void reset_game_hooks_for_tests() {
    reset_overlay_list();
    reset_hook_switches();
    reset_rdp_counters();
    reset_landing_pad_counters();
    fpu_sticky_flags.store(0);
}

}  // namespace bmk::translated::hooks
