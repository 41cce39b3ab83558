#pragma once
// Host hooks that the boot routines call at fixed points: the two around `inflate`, the
// RDP-buffer hand-off of `osDpSetNextBuffer`, and the runtime's idle loop that stands in
// for the idle thread's own loop. The runtime installs its implementations at start; the
// defaults do the least each hook's role needs:
//   - on_inflate_start: copies a0 and a1 into this thread's inflate arguments;
//   - on_inflate_done: nothing (no overlay tracking);
//   - submit_rdp_buffer: hands the list to nobody, v0 = 0;
//   - idle loop: ends the program with a message (the boot cannot go on without it).
// A hook is called without a call-site entry and has no resume prologue.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated::boot_hooks {

using IdleLoopFn = void (*)(uint8_t* rdram);

void set_inflate_hooks(dedara::Func* on_start, dedara::Func* on_done);
void set_rdp_buffer_hook(dedara::Func* submit);
void set_idle_loop(IdleLoopFn idle_loop);
// Back to the defaults (tests).
// Only the tests call this: between cases.
void reset();

// Called by the routines.
void on_inflate_start(uint8_t* rdram, DedaraContext* ctx);
void on_inflate_done(uint8_t* rdram, DedaraContext* ctx);
void submit_rdp_buffer(uint8_t* rdram, DedaraContext* ctx);
[[noreturn]] void idle_loop(uint8_t* rdram);

}  // namespace bmk::translated::boot_hooks
