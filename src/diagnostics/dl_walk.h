#pragma once
// The diagnostics' walk over a first-generation Fast3D display list: 8-byte commands of
// two host-order words, RAM addresses reduced to 23 bits (words at & 0x7FFFFC), segment
// moves, calls and branches followed, at most 200,000 commands and 16 nested calls.
// Whatever the list holds, every read stays inside the 8 MiB of console RAM.
#include <cstdint>
#include <cstring>

namespace bmk::diagnostics {

inline constexpr int kDlWalkCommandLimit = 200000;
inline constexpr int kDlWalkCallDepth = 16;

class DlWalker {
public:
    explicit DlWalker(const uint8_t* rdram) : rdram_(rdram) {}

    uint32_t word(uint32_t address) const {
        uint32_t w;
        std::memcpy(&w, rdram_ + (address & 0x7FFFFCu), 4);
        return w;
    }
    // A segmented address of the list.
    uint32_t resolve(uint32_t w1) const { return (w1 + segments_[(w1 >> 24) & 0xFu]) & 0x7FFFFFu; }

    // Calls action(walker, opcode, w0, w1) for every command read, before the walk acts on
    // it; returns the number of commands read.
    template <class Action>
    int walk(uint32_t address, Action&& action) {
        uint32_t stack[kDlWalkCallDepth];
        int depth = 0;
        uint32_t pc = address & 0x7FFFFFu;
        int commands = 0;
        while (commands < kDlWalkCommandLimit) {
            const uint32_t w0 = word(pc);
            const uint32_t w1 = word(pc + 4);
            ++commands;
            const uint8_t opcode = static_cast<uint8_t>(w0 >> 24);
            action(*this, opcode, w0, w1);
            if (opcode == 0xBC) {
                if ((w0 & 0xFFu) == 6) segments_[(w0 >> 10) & 0xFu] = w1 & 0x7FFFFFu;
            } else if (opcode == 0x06) {
                if ((w0 & 0xFF0000u) == 0) {  // a call, not a branch
                    if (depth == kDlWalkCallDepth) break;
                    stack[depth++] = (pc + 8) & 0x7FFFFFu;
                }
                pc = resolve(w1);
                continue;
            } else if (opcode == 0xB8) {
                if (depth == 0) break;
                pc = stack[--depth];
                continue;
            }
            pc = (pc + 8) & 0x7FFFFFu;
        }
        return commands;
    }

private:
    const uint8_t* rdram_;
    uint32_t segments_[16] = {};
};

// The draw commands counted against the current colour image: one triangle, fill
// rectangle, texture rectangle (flipped or not).
inline bool is_dl_draw(uint8_t opcode) { return opcode == 0xBF || opcode == 0xF6 || opcode == 0xE4 || opcode == 0xE5; }

}  // namespace bmk::diagnostics
