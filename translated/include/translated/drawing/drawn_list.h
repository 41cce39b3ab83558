#pragma once
// The display list that the shared drawing routines append to.
//
// The fight and the front end draw with the same routines (the two 3D passes and the
// model, node and colour drawers under them, the sprite blitter, the sprite-object pass),
// and each mode builds its frames in buffers of its own: the fight in the two 29,600-byte
// buffers that `display_list_buffer_table` gives, the front end in its two 28,800-byte
// buffers at 0x8006F0B0 and 0x80076130. The routines get only a pointer word (often a copy
// on a caller's stack), and the two modes' buffers overlap: the fight's first buffer holds
// the front end's first whole and the first 800 bytes of its second, and the fight's table
// keeps its power-on zeros, or the values of the last fight, while the front end runs. So
// the list is the one of the mode that is drawing, as the main loop's `scatter_divisor`
// says (1 while the front end runs, 10 in the fight, 0 before either), in the frame
// parity that both modes keep in `frame_parity_byte`. Appends go through
// dedara::dl_append / dl_put with this buffer, so a list that outgrows its own buffer
// writes nothing into the other parity's list or the data behind it.
#include <cstdint>

#include "dedara/display_list.h"
#include "dedara/rdram.h"
#include "translated/frontend/frontend_ram.h"
#include "translated/mainloop/frame_list.h"
#include "translated/mainloop/mainloop_ram.h"

namespace bmk::translated {

inline constexpr uint32_t kFrontEndRunning = 1;  // `scatter_divisor` while the front end runs

// True while the front end is the mode that draws.
inline bool front_end_drawing(const uint8_t* rdram) {
    return dedara::lbu(rdram, static_cast<int32_t>(mainloop::kScatterDivisor)) == kFrontEndRunning;
}

// The buffer of the list of `parity` of the mode that is drawing.
inline dedara::DlBuffer drawn_list_buffer(const uint8_t* rdram, uint32_t parity) {
    if (!front_end_drawing(rdram)) return mainloop::frame_list_buffer(rdram, parity);
    const uint32_t start = (parity & 1u) == 0 ? frontend::kDisplayListArea : frontend::kFeDisplayList1;
    return {start, start + frontend::kFeDisplayListSize};
}

// The buffer of the list being built: the drawing mode's list of the frame's parity.
inline dedara::DlBuffer drawn_list_buffer(const uint8_t* rdram) {
    return drawn_list_buffer(rdram, dedara::lbu(rdram, static_cast<int32_t>(mainloop::kFrameParityByte)) & 1u);
}

}  // namespace bmk::translated
