#pragma once
// The front end's frames: geometry, the display list's opening, the screen clear, the end
// of frame and the VI mode change.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

void fe_frame_setup(uint8_t* rdram, DedaraContext* ctx);       // 0x801AE3BC: a0 list pointer word, a1 state
void fe_clear_screen(uint8_t* rdram, DedaraContext* ctx);      // 0x801AE568: a0 start word, a1 size word, a2 state
void fe_frame_state_init(uint8_t* rdram, DedaraContext* ctx);  // 0x801AE794: a0 state, a1 width, a2 height, a3 VI mode
void fe_frame_end(uint8_t* rdram, DedaraContext* ctx);         // 0x801AE7D8: a0 start, a1 pointer word, a2:a3 RDP list, sp+0x10 state
void fe_vi_mode_update(uint8_t* rdram, DedaraContext* ctx);    // 0x801AEA04: a0 state

namespace frontend {

// The log lines about overlong lists and the matrix pool are written once per visit to the
// front end; `front_end_main` re-arms them at every entry.
void visit_logs_rearm();

}  // namespace frontend

}  // namespace bmk::translated
