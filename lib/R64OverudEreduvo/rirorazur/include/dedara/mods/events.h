#pragma once
// Mod events. An event is a global index: the game's named events come first, then a
// block per code mod that declares events, in code-mod order. Mods attach callbacks to
// events; firing an event runs its callbacks in load order, each with the caller's
// registers.
//
// The callback table is filled while mods load, before any game thread runs, and only read
// afterwards, so firing takes no lock.
#include <cstddef>
#include <cstdint>

#include "dedara/context.h"

namespace dedara::mods {

class ModManager;

// Resizes the table to `count` events (new ones without callbacks).
void setup_events(std::size_t count);
std::size_t event_count();
// The caller guarantees index < the table size.
void register_event_callback(std::size_t event_index, uint64_t mod_index, Func* func);
// Orders every event's callbacks by the mods' load order, first mod first.
void sort_event_callbacks(const ModManager& manager);
void reset_events();

// Runs the event's callbacks, each starting from the caller's registers, and leaves the
// caller's registers as they were. An index out of range ends the program.
void dedara_trigger_event(uint8_t* rdram, DedaraContext* ctx, uint32_t event_index);

}  // namespace dedara::mods
