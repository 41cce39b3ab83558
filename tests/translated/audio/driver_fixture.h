#pragma once
// The game's audio driver routines in RDRAM without the OS layer: every registered
// routine reachable by address, fakes put in place of the neighbours a test names, a
// cartridge image that a faked `rom_dma_read` copies from, and helpers to call routines
// and read game RAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/driver.h"
#include "translated/audio/sequence.h"
#include "translated/audio/synth.h"

namespace drivertest {

using namespace bmk::translated;
using namespace bmk::translated::audio_ram;

inline int64_t R(uint32_t v) { return static_cast<int32_t>(v); }
inline constexpr uint32_t kRomDmaRead = 0x80000740u;
inline constexpr uint32_t kPiStartDma = 0x80002F00u;
inline constexpr uint32_t kMesgRecv = 0x80003010u;
inline constexpr uint32_t kMesgSend = 0x80003910u;
inline constexpr uint32_t kMesgQueueCreate = 0x80002ED0u;
inline constexpr uint32_t kThreadCreate = 0x800027C0u;
inline constexpr uint32_t kThreadStart = 0x80002910u;
inline constexpr uint32_t kSetEventMesg = 0x80003550u;
inline constexpr uint32_t kSchedulerAddClient = 0x80001EE8u;
inline constexpr uint32_t kAudioTaskQueue = 0x8000CF58u;

class DriverTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (const auto& f : dedara::registered_functions()) dedara::register_function_address(f.vram, f.func);
    }

    // Calls a routine with 32-bit arguments (fifth and later on the stack).
    DedaraContext call(dedara::Func* fn, std::initializer_list<uint32_t> args = {}) {
        testkit::ContextBuilder b(rdram_);
        unsigned i = 0;
        for (uint32_t a : args) b.arg(i++, a);
        const testkit::RamModel above = testkit::caller_frame(rdram_, testkit::kDefaultStack, 0x40, 0x1C0);
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack) << "the stack pointer";
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        return b.ctx();
    }

    // A faked `rom_dma_read` that copies from `rom` (cartridge offsets) and records reads.
    void fake_rom_reads() {
        fakes_.add(kRomDmaRead, [this](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t from = static_cast<uint32_t>(ctx->a0), to = static_cast<uint32_t>(ctx->a1);
            const uint32_t n = static_cast<uint32_t>(ctx->a2);
            ASSERT_LE(static_cast<uint64_t>(from) + n, rom.size());
            for (uint32_t i = 0; i < n; ++i) dedara::sb(rdram, R(to + i), rom[from + i]);
        });
    }
    void rom_word(uint32_t at, uint32_t v) {
        if (rom.size() < at + 4) rom.resize(at + 4);
        for (uint32_t i = 0; i < 4; ++i) rom[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
    void rom_half(uint32_t at, uint32_t v) {
        if (rom.size() < at + 2) rom.resize(at + 2);
        rom[at] = static_cast<uint8_t>(v >> 8);
        rom[at + 1] = static_cast<uint8_t>(v);
    }

    uint32_t w(uint32_t a) const { return dedara::lwu(rdram_, R(a)); }
    int32_t h(uint32_t a) const { return dedara::lh(rdram_, R(a)); }
    uint32_t hu(uint32_t a) const { return dedara::lhu(rdram_, R(a)); }
    uint32_t b(uint32_t a) const { return dedara::lbu(rdram_, R(a)); }
    void set_w(uint32_t a, uint32_t v) { dedara::sw(rdram_, R(a), v); }
    void set_h(uint32_t a, uint32_t v) { dedara::sh(rdram_, R(a), v); }
    void set_b(uint32_t a, uint32_t v) { dedara::sb(rdram_, R(a), v); }
    // The n-th word argument of a recorded call's stack (sp + 0x10 + 4n), read now.
    uint32_t stack_arg(const testkit::RecordedCall& c, uint32_t n) const {
        return w(static_cast<uint32_t>(c.sp) + 0x10 + 4 * n);
    }

    testkit::Fakes fakes_;
    std::vector<uint8_t> rom;
};

}  // namespace drivertest
