#pragma once
// Checks of two pointers the game's code depends on (BMK_PTR_CHECK): the display-list
// write pointer at 8004A318 and the controller pointer table at 800683C0. A thread polls
// both every millisecond; the translated main loop and drawing routines call the checks
// below through their probe slots. Each check reports at most once per run, with words
// around the pointer, the latest pointer stores, the N64 call chain, an image of RAM
// (ptrcheck-rdram.bin in the log folder) and, for the polled and display-list checks, a
// thread dump.
#include <cstdint>
#include <filesystem>

#include "dedara/context.h"
#include "translated/mainloop/mainloop_ram.h"

namespace bmk::diagnostics {

using translated::mainloop::kDisplayListPointer;
using translated::mainloop::kDisplayListAreaPointer;
inline constexpr uint32_t kDlBufferWindow = 0xE740u;
using translated::mainloop::kPadPointerTable;
using translated::mainloop::kPadTable;
inline constexpr size_t kDlStoreRingSize = 32;

// Before each store of the display-list pointer (s6 holds its address).
void check_dl_pointer_store(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t value);
// On entry of a drawing routine at `site`.
void check_dl_pointer_on_entry(uint8_t* rdram, uint32_t site);
// In the fight-mode step, for the controller `index`; the step's frame holds the table
// pointer at sp + 0x68.
void check_controller_table(uint8_t* rdram, DedaraContext* ctx, uint32_t site, uint32_t index);
// The shared display-list check: `stored` for a value about to be stored, else the word
// found on entry.
void report_dl_pointer(uint8_t* rdram, uint32_t site, uint32_t head, bool stored);

// Puts the three checks into the translated code's probe slots when BMK_PTR_CHECK is set.
void install_pointer_check_probes();

// The polling thread ("Pointer Check Thread"), started by the write watch's set-up. It
// runs until the process ends, or until stopped (tests).
void start_pointer_check_thread(const uint8_t* rdram);
// Only the tests call this: the program's thread runs until the process ends.
void stop_pointer_check_thread();
// One poll of both pointers (the thread's body, once).
void poll_pointers(const uint8_t* rdram);
// The polling report of a pointer that has gone bad.
void report_bad_pointer(const uint8_t* rdram, const char* name, uint32_t address);

// Tests: where the RAM image goes instead of the log folder; everything forgotten.
void set_pointer_check_folder_for_tests(const std::filesystem::path& folder);
void reset_pointer_checks_for_tests();

}  // namespace bmk::diagnostics
