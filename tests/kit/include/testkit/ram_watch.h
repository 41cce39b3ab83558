#pragma once
// A watch over a stretch of RDRAM: it keeps the bytes the stretch held when it was made, takes
// the writes a routine must make there, and lists every byte that then differs from those two
// (a write that did not happen, a wrong value, or a byte changed that no write names).
// Addresses are N64 addresses; words and halfwords are big-endian as the console stores them.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dedara/rdram.h"

namespace testkit {

class RamWatch {
public:
    RamWatch(const uint8_t* rdram, uint32_t start, uint32_t size) : rdram_(rdram), start_(start) {
        before_.reserve(size);
        for (uint32_t i = 0; i < size; ++i) before_.push_back(dedara::lbu(rdram, static_cast<int32_t>(start + i)));
    }

    void byte(uint32_t address, uint32_t value) { want_[address] = static_cast<uint8_t>(value); }
    void half(uint32_t address, uint32_t value) {
        byte(address, value >> 8);
        byte(address + 1, value);
    }
    void word(uint32_t address, uint32_t value) {
        half(address, value >> 16);
        half(address + 2, value);
    }
    void f32(uint32_t address, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        word(address, bits);
    }

    // One line per byte that is not as expected; empty when the stretch is exactly right.
    std::vector<std::string> differences() const {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < before_.size(); ++i) {
            const uint32_t address = start_ + i;
            const auto w = want_.find(address);
            const uint32_t expected = w == want_.end() ? before_[i] : w->second;
            const uint32_t now = dedara::lbu(rdram_, static_cast<int32_t>(address));
            if (now == expected) continue;
            char line[96];
            std::snprintf(line, sizeof line, "%08X: %02X, expected %02X (%s)", address, now, expected,
                          w == want_.end() ? "unchanged" : "written");
            out.emplace_back(line);
        }
        return out;
    }

private:
    const uint8_t* rdram_;
    uint32_t start_;
    std::vector<uint8_t> before_;
    std::map<uint32_t, uint8_t> want_;
};

}  // namespace testkit
