#pragma once
// Capture and restore of the whole machine at the safe point. The runtime's idle loop
// calls the safe point on the game's idle thread on every pass; it serves a pending
// request only when no RSP task is queued or running, no host message is pending and
// every other started game thread is blocked in a message-queue operation with a call
// chain that can be replayed. A load ends the other game threads, writes RAM and the
// runtime's records back, and re-creates the threads, each of which re-enters its chain
// until it blocks where it was saved.
#include <cstdint>
#include <vector>

#include "dedara/context.h"
#include "savestate/state_file.h"

namespace n64os {
struct UltraThreadContext;
}

namespace bmk::savestate {

// The parts of the machine that live outside the thread layer and the shell: the OS
// layer's VI and event state and RSP tasks, the game hooks' overlay list and the count
// generator. The program entry installs them; until then each slot holds a harmless
// default (no events, no RSP task, no overlays, generator state 0).
struct MachineParts {
    void (*get_events)(uint8_t* rdram, EventsBlock& out) = nullptr;
    void (*set_events)(uint8_t* rdram, const EventsBlock& block) = nullptr;
    bool (*no_rsp_task_pending)() = nullptr;
    std::vector<SavedOverlay> (*snapshot_overlays)() = nullptr;
    // Receives the saved overlays; the names are the saved texts.
    void (*restore_overlays)(const std::vector<SavedOverlay>& overlays) = nullptr;
    uint32_t (*get_count_generator)() = nullptr;
    void (*set_count_generator)(uint32_t state) = nullptr;
};
// Null slots keep their defaults.
void set_machine_parts(const MachineParts& parts);
void reset_machine_parts_for_tests();

// Registers the safe point and the re-entry of restored threads with the thread layer.
void install_save_state_hooks();

// The game's thread-start hook: a new game thread's registers and call chain become
// visible to the safe point.
void on_game_thread_created(uint8_t* rdram, DedaraContext* ctx);

// Called by the idle loop on every pass.
void save_state_safe_point(uint8_t* rdram);

// The big-endian value of `width` bits (8, 16 or 32) at the N64 address's physical place
// (address AND 0x1FFFFFFF), which the caller has checked lies inside RDRAM: the value a
// save's condition is compared with, and the one a step script's WAIT_RAM waits for.
uint32_t console_ram_value(const uint8_t* rdram, uint32_t address, uint32_t width);

// The body of a thread re-created from a save state.
void reenter_restored_thread(uint8_t* rdram, n64os::UltraThreadContext* context);

}  // namespace bmk::savestate
