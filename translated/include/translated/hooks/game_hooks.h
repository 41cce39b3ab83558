#pragma once
// Host hooks that translated routines call at fixed points instead of, or besides, the
// cartridge's instructions: overlay tracking around `inflate`, the RDP-buffer hand-off,
// the landing pads of the two stack resets of the fight code and the busy-wait of
// `music_change`. A hook has the translated-function signature, is not in the function
// table, has no resume prologue and is called without a call-site entry. A hook that
// keeps a landing pad on the host stack pushes the native-frame marker itself, so that
// a save state refuses a thread that is inside it.
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dedara/context.h"
#include "translated/mainloop/callees.h"
#include "translated/mainloop/mainloop_ram.h"

namespace bmk::translated::hooks {

// N64 addresses of the routines that the hooks call.
using mainloop::callee::kFightFrame;                           // fight_frame
inline constexpr uint32_t kFighterStateRestart = 0x801B20F4u;  // fighter_state_restart
// Base of the object slots (256 bytes each) that dispatch traces number.
using mainloop::kFightObject;

// --- overlay tracking --------------------------------------------------------------------

// One of the three packed blocks that hold code.
struct KnownOverlay {
    const char* name;
    uint32_t packed_rom;   // offset of the zlib stream in the cartridge image
    uint32_t section_rom;  // ROM address of the code section, for overlay_load
    uint32_t ram_start;    // where the block inflates to
    uint32_t size;         // how many bytes it inflates to
    bool resident;         // loaded once and never listed for unloading
};
inline constexpr KnownOverlay kKnownOverlays[3] = {
    {"seg0", 0xA94D70u, 0xC00000u, 0x8000F960u, 0x3A7A0u, true},
    {"seg1", 0xAB5870u, 0xC3A7A0u, 0x801ACB20u, 0xE8B40u, false},
    {"seg2", 0xB00DF0u, 0xD232E0u, 0x801AD900u, 0x259C0u, false},
};

// One loaded, unloadable code section, as the save states see the list.
struct LoadedOverlay {
    uint32_t ram_start;
    uint32_t size;
    const char* name;  // a KnownOverlay name, or "?"
};

// `inflate`, first: keeps a0 and a1 in this thread's inflate arguments.
void on_inflate_start(uint8_t* rdram, DedaraContext* ctx);
// `inflate`, after decoding: unloads the overlays the output overwrote and loads the
// code section of a recognised block.
void on_inflate_done(uint8_t* rdram, DedaraContext* ctx);

// A copy of the loaded-overlay list, in load order.
std::vector<LoadedOverlay> snapshot_loaded_overlays();
// Replaces the list (code sections are restored separately).
void restore_loaded_overlays(const std::vector<LoadedOverlay>& overlays);
// The constant name for a saved overlay name: "seg0", "seg1", "seg2" or "?".
const char* overlay_name_for(std::string_view name);

// --- RDP hand-off ------------------------------------------------------------------------

// In place of `osDpSetNextBuffer`: a0 = list address, a3 = size. Posts the list to the
// Gfx Thread; v0 = 0.
void submit_rdp_buffer(uint8_t* rdram, DedaraContext* ctx);
// At the device-busy check of `osDpSetNextBuffer`: v0 = 0 (never busy).
// Only the tests call this: only a resumed chain reaches the routine's own body that calls it.
void clear_v0(uint8_t* rdram, DedaraContext* ctx);

// --- stack resets ------------------------------------------------------------------------

// In place of the jump to an object slot's type handler: a2 = handler, fp = slot record.
// Runs the handler inside a landing pad that `restart_fighter_state` returns to.
void dispatch_fighter_state(uint8_t* rdram, DedaraContext* ctx);
// Abandons the chain back to the innermost dispatch pad, which then runs
// `fighter_state_restart`; without a pad calls it directly.
void restart_fighter_state(uint8_t* rdram, DedaraContext* ctx);
// First action of `fight_frame`: 0 = run the body now, 1 = return at once (the frame
// has been run inside a landing pad).
int run_fight_frame(uint8_t* rdram, DedaraContext* ctx);
// From `fight_frame_early_exit`: v0 = the signed byte at v0 - 0x778A, then back to the
// fight-frame pad; without a pad returns.
void exit_fight_frame(uint8_t* rdram, DedaraContext* ctx);

// --- busy-wait ---------------------------------------------------------------------------

// Once per pass of `music_change`'s wait loop: records the FPU flags, delivers a host
// message and lets other game threads run. Never returns once the runtime exits.
void idle_loop_hook(uint8_t* rdram, DedaraContext* ctx);

// Sticky SSE exception flags (MXCSR bits 0-5) of the game threads.
extern std::atomic<uint32_t> fpu_sticky_flags;

// --- installation and tests --------------------------------------------------------------

// Puts the inflate and RDP-buffer hooks into the seams of the boot routines.
void install_game_hooks();

// Counters and one-time switch reads, for tests: back to program start, overlay list
// emptied.
void reset_game_hooks_for_tests();

}  // namespace bmk::translated::hooks
