// The drawing routines' diagnostic probe: one hook slot, empty unless the diagnostics
// install their pointer check.
#include "translated/drawing/probes.h"

#include <atomic>

namespace bmk::translated::drawing {

namespace {
std::atomic<DlPointerEntryCheck> g_entry_check{nullptr};
}  // namespace

void set_dl_pointer_entry_check(DlPointerEntryCheck check) { g_entry_check.store(check); }

void reset_drawing_probes() { g_entry_check.store(nullptr); }

void check_dl_pointer_on_entry(uint8_t* rdram, uint32_t entry) {
    if (DlPointerEntryCheck check = g_entry_check.load(std::memory_order_relaxed)) check(rdram, entry);
}

}  // namespace bmk::translated::drawing
