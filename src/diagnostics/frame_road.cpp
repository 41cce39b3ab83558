/*
 * Takes the three graphics events, passes them to the diagnostics and returns rendering_enabled()
 * for each. The first display list finds out whether any per-list diagnostic is on and keeps the
 * answer in an atomic, so later lists pay for one load and a compare. RDP lists and screen updates
 * go straight to the frame log, which checks its own file.
 */
#include "diagnostics/frame_road.h"

#include <atomic>

#include "common/environment.h"
#include "diagnostics/dl_stats.h"
#include "diagnostics/frame_log.h"
#include "diagnostics/rdram_dump.h"
#include "diagnostics/read_once.h"
#include "diagnostics/screen_capture.h"
#include "diagnostics/value_watch.h"

namespace bmk::diagnostics {
namespace {

// What the first display list found: no switch of the per-list diagnostics, or some.
enum ListSwitches : uint8_t { kUnread, kNone, kSome };

struct FrameRoad {
    // Written only by the thread that delivers display lists; read from anywhere.
    std::atomic<uint64_t> display_lists{0};
    ReadOnce read;
    std::atomic<uint8_t> switches{kUnread};
};
FrameRoad g_road;

[[gnu::noinline]] void run_display_list_diagnostics(uint8_t* rdram, uint32_t display_list, uint32_t tag_a,
                                                    uint32_t tag_b) {
    // Must run first: the image it finds on a sampled list spares the frame log a second walk.
    const std::optional<uint32_t> main_image = log_dl_stats(rdram, display_list);
    dump_rdram_for_display_list(rdram, display_list, tag_a, tag_b);
    frame_log_display_list(rdram, display_list, main_image);
    print_watch_values(rdram);
}

}  // namespace

bool on_display_list(uint8_t* rdram, uint32_t display_list, uint32_t tag_a, uint32_t tag_b) {
    // A separate load and store is enough because one thread writes; with a second writer, counts
    // could be lost. The count rises before the diagnostics run, so it already includes the
    // current list.
    g_road.display_lists.store(g_road.display_lists.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    uint8_t switches = g_road.switches.load(std::memory_order_acquire);
    if (switches == kUnread) [[unlikely]] {
        g_road.read([] {
            const bool stats = dl_stats_enabled();
            const bool watch = value_watch_active();
            // Asking for the file also opens it. Held in a local, so this happens even when the
            // statistics switch alone would settle the result.
            const bool log = frame_log_file() != nullptr;
            // The dump reads its own switch on its first list; without it the dump does nothing.
            const bool dump = env_switch("BMK_RDRAM_DUMP").has_value();
            g_road.switches.store(stats || watch || log || dump ? kSome : kNone, std::memory_order_release);
        });
        // Loaded again because the value read above was still kUnread.
        switches = g_road.switches.load(std::memory_order_acquire);
    }
    if (switches == kSome) [[unlikely]]
        run_display_list_diagnostics(rdram, display_list, tag_a, tag_b);
    return rendering_enabled();
}

bool on_rdp_list(const uint8_t* rdram, uint32_t start, uint32_t end) {
    frame_log_rdp_list(rdram, start, end);
    return rendering_enabled();
}

bool on_screen_update(uint32_t vi_origin) {
    frame_log_screen(vi_origin);
    return rendering_enabled();
}

uint64_t display_list_count() { return g_road.display_lists.load(std::memory_order_relaxed); }

// Resets the cached answer together with the modules it was derived from; a stale kNone would keep
// newly set switches from being noticed.
void reset_frame_road_for_tests() {
    g_road.display_lists.store(0);
    g_road.read.reset_for_tests();
    g_road.switches.store(kUnread);
    reset_dl_stats_for_tests();
    reset_value_watch_for_tests();
    reset_frame_log_for_tests();
    reset_rdram_dump_for_tests();
}

}  // namespace bmk::diagnostics
