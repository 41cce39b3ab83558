// The diagnostic probes of the main loop: two hook slots, empty unless the diagnostics
// install their checks.
#include "translated/mainloop/probes.h"

#include <atomic>

namespace bmk::translated::mainloop {

namespace {
std::atomic<DlPointerStoreProbe> g_dl_store_probe{nullptr};
std::atomic<ControllerTableProbe> g_controller_probe{nullptr};
}  // namespace

void set_dl_pointer_store_probe(DlPointerStoreProbe probe) { g_dl_store_probe.store(probe); }
void set_controller_table_probe(ControllerTableProbe probe) { g_controller_probe.store(probe); }

void reset_probes() {
    g_dl_store_probe.store(nullptr);
    g_controller_probe.store(nullptr);
}

void probe_dl_pointer_store(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t value) {
    if (DlPointerStoreProbe probe = g_dl_store_probe.load(std::memory_order_relaxed)) probe(rdram, ctx, site, value);
}

void probe_controller_table(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t pad) {
    if (ControllerTableProbe probe = g_controller_probe.load(std::memory_order_relaxed)) probe(rdram, ctx, site, pad);
}

}  // namespace bmk::translated::mainloop
