#pragma once
// The diagnostic probe of the drawing routines: a check of the display-list pointer word
// on entry of a pass. A host hook (no call-site entry) that the diagnostics install; with
// none installed an invocation is one atomic load. A check only observes: it never
// changes game state.
#include <cstdint>

namespace bmk::translated::drawing {

// (RDRAM base, N64 entry address of the calling routine).
using DlPointerEntryCheck = void (*)(uint8_t* rdram, uint32_t entry);

void set_dl_pointer_entry_check(DlPointerEntryCheck check);
// Removes the check (tests).
// Only the tests call this: between cases.
void reset_drawing_probes();

// Invocation from the translated routines.
void check_dl_pointer_on_entry(uint8_t* rdram, uint32_t entry);

}  // namespace bmk::translated::drawing
