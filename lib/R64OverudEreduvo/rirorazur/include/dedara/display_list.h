#pragma once
// Bounded display-list writes for translated drawing routines.
//
// The game builds its display lists in fixed game-RAM buffers and advances a write
// position with every 8-byte command; it checks the length only when the list is closed
// (a list that outgrew its buffer is then dropped). Translated routines write every
// command through the two functions below, so that an overlong list never writes a byte
// outside its buffer while the position still advances as on the console, and the
// owner's check at the close still sees the real length.
//
// A game drawing routine takes its list in one of two ways, and each has its function:
//
//   - the N64 address of a pointer word (`display_list_pointer` and the like), which the
//     routine advances itself:
//
//         const dedara::DlBuffer buf = ...;          // the buffer that pointer writes into
//         dedara::dl_append(rdram, pointer_word, buf, 0xE7000000u, 0x00000000u);
//
//   - the pointer's value, with the advanced pointer as the routine's result:
//
//         uint32_t dl = static_cast<uint32_t>(ctx->a0);
//         dl = dedara::dl_put(rdram, dl, buf, 0xE7000000u, 0x00000000u);
//         ctx->v0 = static_cast<int32_t>(dl);
//
// The caller names the buffer its list lives in: the fight frame's buffer of the current
// parity (the main loop's header gives it), or the front end's own buffers for its
// screens.
#include <cstdint>

#include "dedara/rdram.h"

namespace dedara {

// A display-list buffer: N64 addresses [start, end).
struct DlBuffer {
    uint32_t start;
    uint32_t end;

    // True when a command of 8 bytes at `at` lies wholly inside the buffer. Positions
    // below the start count as outside (the difference wraps).
    constexpr bool holds_command(uint32_t at) const {
        const uint32_t size = end - start;
        return end >= start && size >= 8 && at - start <= size - 8;
    }
};

// Writes the command (w0, w1) at `at` when it lies inside `buffer`; returns `at` + 8
// either way, the position behind the command.
inline uint32_t dl_put(uint8_t* rdram, uint32_t at, DlBuffer buffer, uint32_t w0, uint32_t w1) {
    if (buffer.holds_command(at)) {
        sw(rdram, static_cast<int32_t>(at), w0);
        sw(rdram, static_cast<int32_t>(at + 4), w1);
    }
    return at + 8;
}

// Appends the command (w0, w1) at the position held in the word at `pointer_word` and
// advances that word by 8. The command is written only when it lies inside `buffer`;
// the word advances either way. Returns whether the command was written.
inline bool dl_append(uint8_t* rdram, uint32_t pointer_word, DlBuffer buffer, uint32_t w0, uint32_t w1) {
    const uint32_t at = lwu(rdram, static_cast<int32_t>(pointer_word));
    const bool written = buffer.holds_command(at);
    sw(rdram, static_cast<int32_t>(pointer_word), dl_put(rdram, at, buffer, w0, w1));
    return written;
}

}  // namespace dedara
