#pragma once
// State shared between the OS layer's modules.
#include <cstdint>
#include <mutex>

#include "n64os/events.h"
#include "n64os/messages.h"
#include "n64os/threads.h"

namespace n64os::detail {

// Guards the hardware event pairs and the two VI state records.
std::mutex& events_mutex();

// Posts the message of an event pair (SP, DP, AI, SI) when the game registered one.
// The caller holds the events mutex.
enum class EventPair { Sp = 0, Dp = 1, Ai = 2, Si = 3 };
void post_event_locked(EventPair pair, MessageSource source);

// The calling game thread's own context (null on other host threads).
UltraThreadContext* own_context();

// Throws thread_terminated when the calling thread's N64 thread no longer holds its context.
void check_revoked(uint8_t* rdram);

// The four event pairs in the order SP, DP, AI, SI; mq 0 means no message. Read and
// written under the events mutex.
struct EventPairs {
    uint32_t mq[4];
    uint32_t msg[4];
};
EventPairs& event_pairs_locked();

// The Gfx action queue (each action enqueued with one signal).
void push_gfx_action(const GfxAction& action);

// A retrace's screen update and dummy workload (VI Thread). Each waits in the Gfx action
// queue at most once: while the Gfx Thread has not yet taken the previous one, a newer
// retrace replaces its registers or framebuffer instead of queueing another, so a slow
// renderer skips retraces rather than piling them up ahead of the game's lists.
void push_screen_update(const ViRegisters& regs);
void push_dummy_workload(uint32_t framebuffer);
// What the Gfx Thread draws for the queued action it took: the newest values.
ViRegisters take_screen_update();
uint32_t take_dummy_workload();

// Graphics tasks and RDP lists in flight; non-graphics tasks in flight.
int gfx_pending();
int sp_pending();

// The per-VI callback registered at runtime start, or null.
EventCallback per_vi_callback();

// Stores the registers of a screen update as the presented ones (Gfx Thread).
void present_vi_regs(const ViRegisters& regs);

}  // namespace n64os::detail
