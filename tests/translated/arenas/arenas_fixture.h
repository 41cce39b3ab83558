#pragma once
// Fixture of the scene routine tests: RAM access by N64 address, routine calls with the
// arguments a caller passes (stack words included), and the list words a draw callback wrote.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "testkit/testkit.h"
#include "translated/arenas/routines.h"
#include "translated/arenas/scene_ram.h"

namespace arenas_test {

using namespace bmk::translated;
using namespace bmk::translated::scene_ram;

inline constexpr uint32_t kStack = testkit::kDefaultStack;
inline constexpr uint32_t kFrameParityByte = 0x80044904u;
inline constexpr uint32_t kFrameBufferTable = 0x8004A320u;
inline constexpr uint32_t kTintFlag = 0x801D87FCu;     // halfword
inline constexpr uint32_t kFadeCounter = 0x801D7E88u;  // byte

inline uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

class ArenasTest : public testkit::RdramTest {
protected:
    void w8(uint32_t a, uint32_t v) { dedara::sb(rdram_, static_cast<int32_t>(a), v); }
    void w16(uint32_t a, uint32_t v) { dedara::sh(rdram_, static_cast<int32_t>(a), v); }
    void w32(uint32_t a, uint32_t v) { dedara::sw(rdram_, static_cast<int32_t>(a), v); }
    void wf(uint32_t a, float v) { dedara::swc1(rdram_, static_cast<int32_t>(a), v); }
    void wd(uint32_t a, double v) { dedara::sdc1(rdram_, static_cast<int32_t>(a), v); }
    uint32_t r8(uint32_t a) const { return dedara::lbu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r16(uint32_t a) const { return dedara::lhu(rdram_, static_cast<int32_t>(a)); }
    uint32_t r32(uint32_t a) const { return dedara::lwu(rdram_, static_cast<int32_t>(a)); }
    float rf(uint32_t a) const { return dedara::lwc1(rdram_, static_cast<int32_t>(a)); }
    std::vector<uint32_t> words(uint32_t a, uint32_t n) const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(r32(a + 4 * i));
        return out;
    }
    std::vector<uint8_t> bytes(uint32_t a, uint32_t n) const {
        std::vector<uint8_t> out(n);
        dedara::rdram_read_bytes(rdram_, static_cast<int32_t>(a), out.data(), n);
        return out;
    }

    // Calls `fn` with the given argument words (4 and up on the stack) and checks that it
    // leaves sp and the saved registers as it found them.
    void call(dedara::Func* fn, std::initializer_list<uint32_t> args = {}, float f12 = 0.0f) {
        testkit::ContextBuilder ctx(rdram_, kStack);
        unsigned i = 0;
        for (uint32_t a : args) ctx.arg(i++, a);
        ctx.arg_float(12, f12);
        for (int s = 16; s < 24; ++s) ctx->gpr[s] = 0x1000 + s;
        fn(rdram_, ctx);
        EXPECT_EQ(static_cast<uint32_t>(ctx->sp), kStack);
        for (int s = 16; s < 24; ++s) EXPECT_EQ(ctx->gpr[s], 0x1000 + s) << "s" << (s - 16);
    }

    // A draw callback's call as the main loop makes it: a0, a1 = the two result words,
    // then the camera words; returns the list's words.
    static constexpr uint32_t kResultWords = 0x80250000u;
    std::vector<uint32_t> build_list(dedara::Func* fn, float pitch, float heading) {
        w32(kResultWords, 0xDEADBEEFu);
        w32(kResultWords + 4, 0xDEADBEEFu);
        call(fn, {kResultWords, kResultWords + 4, fbits(1.0f), fbits(2.0f), fbits(3.0f), fbits(pitch), fbits(heading)});
        return words(r32(kResultWords), r32(kResultWords + 4) / 4);
    }
    uint32_t list_start() const { return r32(kResultWords); }
    uint32_t list_length() const { return r32(kResultWords + 4); }
};

}  // namespace arenas_test
