#pragma once
// A game thread saved where it blocked and re-entered later, as a save state does: the
// register record and the call chain are captured inside a fake of the blocking call,
// the test abandons the thread (its host frames unwound, RAM left as it is), and the
// routine is re-entered along the saved chain with the saved registers.
#include <cstdint>

#include "dedara/kit.h"

namespace testkit {

struct ThreadSnapshot {
    DedaraContext ctx;
    dedara::ResumeRecord chain;
};

// The thread's state at the blocking call that `ctx` is in.
ThreadSnapshot capture_thread(const DedaraContext* ctx);

// Re-enters `entry` along the snapshot's chain with its registers (updated in place).
void resume_thread(uint8_t* rdram, ThreadSnapshot& s, dedara::Func* entry);

// Re-enters `entry` along a chain of one frame at call-site id `site`, with fresh registers.
void resume_at_site(uint8_t* rdram, dedara::Func* entry, uint32_t site);

// Thrown by a test's fake to abandon the thread where it blocked.
struct ThreadAbandoned {};

}  // namespace testkit
