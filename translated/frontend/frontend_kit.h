#pragma once
// Shared pieces of the front end's routines: the N64 stack-frame accessor, the display-list
// buffer of the frame being drawn, and the log lines each visit writes at most once.
#include <cstdint>

#include "dedara/kit.h"
#include "translated/frontend/frame.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/ram_access.h"

namespace bmk::translated::frontend {

// A word of the routine's own N64 stack frame.
#define FE_FRAME(off) (static_cast<uint32_t>(ctx->sp) + (off))

// The display-list buffer of the frame that `state` (`fe_frame_state`) is drawing: its
// parity's 28,800 bytes. Every append of the front end's frame goes through it.
inline dedara::DlBuffer fe_list_buffer(const uint8_t* rdram, uint32_t state) {
    const uint32_t start = ram_access::rd32s(rdram, state + kStateParity) == 0 ? kFeDisplayList0 : kFeDisplayList1;
    return {start, start + kFeDisplayListSize};
}

// Log lines written once per visit to the front end (`front_end_main` re-arms them).
enum class VisitLog : uint32_t {
    ListOverflow,      // a frame's display list outgrew its buffer
    RdpListOverflow,   // the screen clear's RDP list outgrew its buffer
    MatrixPool,        // a frame used more matrices than its area holds
    Count,
};
// True the first time `which` is asked for in this visit.
bool visit_log_first(VisitLog which);

}  // namespace bmk::translated::frontend
