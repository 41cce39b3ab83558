#pragma once
// Shared pieces of the front end's routines: the N64 stack-frame accessor, the display-list
// buffer of the frame being drawn, and the log lines each visit writes at most once.
#include <bit>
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
    const uint32_t start = ram_access::rd32s(rdram, state + kStateParity) == 0 ? kDisplayListArea : kFeDisplayList1;
    return {start, start + kFeDisplayListSize};
}

// The float whose bit pattern a register or word holds.
inline float bits_float(uint32_t v) { return std::bit_cast<float>(v); }

// Appends (w0, w1) at the position held in `pointer_word` and advances it by 8, writing only
// inside the list of the frame being drawn: what every drawer of the screens appends.
inline void fe_append(uint8_t* rdram, uint32_t pointer_word, uint32_t w0, uint32_t w1) {
    dedara::dl_append(rdram, pointer_word, fe_list_buffer(rdram, kFeFrameState), w0, w1);
}

// The same into the RDP list of the frame's parity (the screen clear's 1,600 bytes).
inline void fe_rdp_append(uint8_t* rdram, uint32_t pointer_word, uint32_t w0, uint32_t w1) {
    const uint32_t start = kRdpListBuffers + kRdpListSize * ram_access::rd8(rdram, kFrameParityByte);
    dedara::dl_append(rdram, pointer_word, {start, start + kRdpListSize}, w0, w1);
}

// Strings the drawers walk end within this many bytes; a longer walk stops the program.
inline constexpr uint32_t kMaxTextBytes = 0x10000u;
[[noreturn]] void text_unterminated(const char* routine, uint32_t text);

// Log lines written once per visit to the front end (`front_end_main` re-arms them).
enum class VisitLog : uint32_t {
    ListOverflow,      // a frame's display list outgrew its buffer
    RdpListOverflow,   // the screen clear's RDP list outgrew its buffer
    MatrixPool,        // a frame used more matrices than its pool holds
    Count,
};
// True the first time `which` is asked for in this visit.
bool visit_log_first(VisitLog which);

}  // namespace bmk::translated::frontend
