#pragma once
// A byte model of a stretch of game RAM, for pinning everything a routine may write there:
// scribble the stretch, take its model, apply the writes the test expects to the model, run
// the routine and compare the whole stretch with the model.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dedara/kit.h"

namespace testkit {

// Game RAM from `base`, written by address, big-endian.
struct RamModel {
    uint32_t base;
    std::vector<uint8_t> b;
    uint8_t& at(uint32_t a) { return b.at(a - base); }
    void set8(uint32_t a, uint32_t v) { at(a) = static_cast<uint8_t>(v); }
    void set16(uint32_t a, uint32_t v) { set8(a, v >> 8), set8(a + 1, v); }
    void set32(uint32_t a, uint32_t v) { set16(a, v >> 16), set16(a + 2, v); }
};

// The `n` bytes of game RAM from `a` as they are now.
inline std::vector<uint8_t> ram_bytes(const uint8_t* rdram, uint32_t a, uint32_t n) {
    std::vector<uint8_t> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) out.push_back(dedara::lbu(rdram, static_cast<int32_t>(a + i)));
    return out;
}

inline RamModel ram_model(const uint8_t* rdram, uint32_t a, uint32_t n) { return RamModel{a, ram_bytes(rdram, a, n)}; }

// One line per byte where game RAM differs from the model ("801D34C5: 73, want 63"); empty
// when the whole stretch matches.
inline std::string ram_differences(const uint8_t* rdram, const RamModel& want) {
    std::string out;
    const std::vector<uint8_t> got = ram_bytes(rdram, want.base, static_cast<uint32_t>(want.b.size()));
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] == want.b[i]) continue;
        char line[48];
        std::snprintf(line, sizeof line, "%08X: %02X, want %02X\n", want.base + static_cast<uint32_t>(i), got[i],
                      want.b[i]);
        out += line;
    }
    return out;
}

// Every byte of `n` bytes from `a` set to a pattern that names the address.
inline void scribble(uint8_t* rdram, uint32_t a, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) dedara::sb(rdram, static_cast<int32_t>(a + i), 0x40u + ((a + i) * 7u & 0x3Fu));
}

// The caller's frame above a routine's stack pointer `sp`, `n` bytes from `sp + from` (past
// the argument words the caller set): scribbled and modelled, so that a word the routine
// writes there, outside its own frame, shows in ram_differences after the call.
inline RamModel caller_frame(uint8_t* rdram, uint32_t sp, uint32_t from, uint32_t n) {
    scribble(rdram, sp + from, n);
    return ram_model(rdram, sp + from, n);
}

// The caller's whole frame, `n` bytes from `sp`: the four register-argument slots and the
// words from sp + 0x40 up are scribbled; the stack arguments between them keep what the
// caller set and are modelled as they are. A routine that writes anywhere above its own
// frame, into its caller's argument slots too, shows in ram_differences after the call.
inline RamModel caller_frame_whole(uint8_t* rdram, uint32_t sp, uint32_t n) {
    scribble(rdram, sp, 0x10);
    scribble(rdram, sp + 0x40, n - 0x40);
    return ram_model(rdram, sp, n);
}

}  // namespace testkit
