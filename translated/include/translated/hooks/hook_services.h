#pragma once
// What the game hooks need from the OS layer, the shell and the diagnostics. The hooks
// live with the translated code, which links only the runtime core, so the program
// entry installs the real services at start-up; until then (and in tests) each slot
// holds a harmless default.
#include <cstdint>
#include <optional>
#include <string>

#include "dedara/context.h"

namespace bmk::translated::hooks {

struct HookServices {
    // Game time in seconds (VIs since the game started / 60).
    double (*game_time_seconds)() = nullptr;
    // Queues an RDP command list [start, end) (physical addresses) for the Gfx Thread
    // and waits for it.
    void (*submit_rdp_list)(uint32_t start, uint32_t end) = nullptr;
    // Waits up to `timeout_ms` for one host message and delivers it.
    void (*wait_host_message_for)(uint8_t* rdram, uint32_t timeout_ms) = nullptr;
    // Gives the turn to a more urgent runnable game thread.
    void (*preemption_check)(uint8_t* rdram) = nullptr;
    // The runtime's exit flag (default: the runtime core's flag).
    bool (*exit_requested)() = nullptr;
    // Parks the calling thread until the process ends (default: sleeps an hour at a
    // time, forever).
    [[noreturn]] void (*park_forever)() = nullptr;
    // The infinite-health cheat, once per fight frame.
    void (*apply_infinite_health)(uint8_t* rdram) = nullptr;
    // The front end is about to raise the options tier to v0 + 1 (the end of a ladder run).
    // Changes no register and no game RAM.
    void (*raise_earned_tier)(uint8_t* rdram, DedaraContext* ctx) = nullptr;
    // The settings load has just taken the options tier from the save image. Changes no
    // register and no game RAM.
    void (*remember_options_tier)(uint8_t* rdram, DedaraContext* ctx) = nullptr;
    // The settings save is about to store the options tier held in t1; may replace t1.
    void (*save_earned_tier)(uint8_t* rdram, DedaraContext* ctx) = nullptr;
    // Whether a fighter-state dispatch at game time `now` is traced.
    bool (*dispatch_trace_active)(double now) = nullptr;
    // Aspect-ratio field of the current graphics configuration (1 = Expand).
    int32_t (*aspect_ratio)() = nullptr;
    // The count register's value.
    uint64_t (*cpu_count)() = nullptr;
    // A BMK_ switch: its value, or nothing when unset (default: the process environment).
    std::optional<std::string> (*read_switch)(const char* name) = nullptr;
};

// Installs the services; null slots keep their defaults. Also forgets the switches read
// so far, so that they are read again through the new services.
void set_hook_services(const HookServices& services);
// The installed services with every slot filled.
const HookServices& hook_services();
// Back to the defaults (tests).
// Only the tests call this: the program's services stay bound for its whole run.
void reset_hook_services();

}  // namespace bmk::translated::hooks
