#pragma once
// Small helpers of the scene routines: game-RAM access by N64 address, float arguments
// that travel as bit patterns, the raw RDP list writer and the bounded wrap steps.
#include <bit>
#include <cstdint>

#include "dedara/kit.h"
#include "translated/arenas/scene_ram.h"
#include "translated/fight/fight_ram.h"
#include "translated/mainloop/mainloop_ram.h"
#include "translated/ram_access.h"

namespace bmk::translated::arenas {

using namespace scene_ram;
using namespace ram_access;

inline float bits_float(uint32_t v) { return std::bit_cast<float>(v); }
inline uint32_t frame_parity(const uint8_t* rdram) { return rd8(rdram, mainloop::kFrameParityByte); }
inline uint32_t resolution_shift(const uint8_t* rdram) { return rd8(rdram, kViewContext) & 0x1Fu; }

// One step of a wrap loop (x += by). A step that changes nothing (an infinity, or a
// magnitude where the step is below half a unit in the last place) ends the loop: the
// value stays as it is.
inline bool wrap_step(float& x, float by) {
    const float n = x + by;
    if (n == x) return false;
    x = n;
    return true;
}

// The start of this frame parity's raw RDP list buffer.
inline uint32_t rdp_list_start(const uint8_t* rdram) { return kRdpListBuffers + kRdpListBufferSize * frame_parity(rdram); }

// Writes a raw RDP list word by word from its start. Words land only inside the list's
// 1600-byte buffer; the position still advances past it.
class RdpList {
public:
    RdpList(uint8_t* rdram, uint32_t start) : rdram_(rdram), start_(start), at_(start) {}
    void put(uint32_t w0, uint32_t w1) {
        word(w0);
        word(w1);
    }
    void word(uint32_t w) {
        if (at_ - start_ < kRdpListBufferSize) wr32(rdram_, at_, w);
        at_ += 4;
    }
    uint32_t start() const { return start_; }
    uint32_t end() const { return at_; }

private:
    uint8_t* rdram_;
    uint32_t start_;
    uint32_t at_;
};

}  // namespace bmk::translated::arenas
