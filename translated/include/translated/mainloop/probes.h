#pragma once
// The two diagnostic probes that the main loop invokes: one before every store of the
// display-list pointer, one around the controller table in the fight-mode step. They are
// host hooks (no call-site entry) installed by the diagnostics; with none installed an
// invocation is one atomic load. A probe only observes: it never changes game state.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated::mainloop {

// (RDRAM base, register record, N64 address of the store, value about to be stored). The
// main loop keeps the display-list pointer's address in s6 when it invokes the probe.
using DlPointerStoreProbe = void (*)(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t value);
// (RDRAM base, register record, N64 code address, pad index). The step's frame holds the
// pad pointer table at sp + 0x68.
using ControllerTableProbe = void (*)(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t pad);

void set_dl_pointer_store_probe(DlPointerStoreProbe probe);
void set_controller_table_probe(ControllerTableProbe probe);
// Removes both probes (tests).
// Only the tests call this: between cases.
void reset_probes();

// Invocations from the translated routines.
void probe_dl_pointer_store(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t value);
void probe_controller_table(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t pad);

}  // namespace bmk::translated::mainloop
