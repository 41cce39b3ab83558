#pragma once
// Voice and effects stages in RDRAM for the audio tests: every registered routine reachable
// by address, an audio heap, a faked sample-DMA callback over a planted ROM image, a faked
// source stage that records its pulls and requests, and readers of the command list.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/synth.h"

namespace stagetest {

using namespace bmk::translated;
using namespace bmk::translated::audio_ram;

inline constexpr uint32_t kHeapRecord = 0x80400F00u;
inline constexpr uint32_t kHeapBase = 0x80410000u;
inline constexpr uint32_t kHeapBytes = 0x40000u;
inline constexpr uint32_t kList = 0x80600000u;
// The sample-DMA callback (faked): ROM address kRom maps to RDRAM at kRomImage.
inline constexpr uint32_t kDmaCtor = 0x8002B24Cu;
inline constexpr uint32_t kDmaCallback = 0x8002B0D0u;
inline constexpr uint32_t kDmaContext = 0x80068048u;
inline constexpr uint32_t kRom = 0x00100000u;
inline constexpr uint32_t kRomImage = 0x80700000u;
// A source stage whose pull and parameter routines are fakes.
inline constexpr uint32_t kFakeSource = 0x80400E00u;
inline constexpr uint32_t kFakePull = 0x80500100u;
inline constexpr uint32_t kFakeParam = 0x80500200u;

inline int64_t R(uint32_t v) { return static_cast<int32_t>(v); }
inline uint32_t phys(uint32_t a) { return a & 0x1FFFFFFFu; }

class StageTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        for (const auto& f : dedara::registered_functions()) dedara::register_function_address(f.vram, f.func);
        set_w(kHeapRecord + 0, kHeapBase);
        set_w(kHeapRecord + 4, kHeapBase);
        set_w(kHeapRecord + 8, kHeapBytes);
        fakes_.add(kDmaCtor, [](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sw(rdram, ctx->a0, kDmaContext);
            ctx->v0 = R(kDmaCallback);
        });
        fakes_.add(kDmaCallback, [this](uint8_t*, DedaraContext* ctx) {
            ctx->v0 = R(phys(kRomImage) + dma_bias_ + (static_cast<uint32_t>(ctx->a0) - kRom));
        });
        // The source: a pull that writes nothing and moves the offset variable by
        // `source_shift_`, and a parameter routine that records.
        set_w(kFakeSource + kStagePull, kFakePull);
        set_w(kFakeSource + kStageParam, kFakeParam);
        fakes_.add(kFakePull, [this](uint8_t* rdram, DedaraContext* ctx) {
            const int32_t at = dedara::lh(rdram, ctx->a1);
            dedara::sh(rdram, ctx->a1, static_cast<uint32_t>(at + source_shift_));
            ctx->v0 = dedara::lw(rdram, ctx->sp + 0x10);
        });
        fakes_.add(kFakeParam, [](uint8_t*, DedaraContext* ctx) { ctx->v0 = 0; });
    }

    DedaraContext call(dedara::Func* fn, std::initializer_list<uint32_t> args) {
        testkit::ContextBuilder b(rdram_);
        unsigned i = 0;
        for (uint32_t a : args) b.arg(i++, a);
        const testkit::RamModel above = testkit::caller_frame(rdram_, testkit::kDefaultStack, 0x40, 0x1C0);
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), testkit::kDefaultStack) << "stack not balanced";
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        return b.ctx();
    }
    // A pull with (stage, offset variable, n, sample offset) and the list at kList; returns
    // the commands written as words.
    std::vector<uint32_t> pull(dedara::Func* fn, uint32_t stage, uint32_t var, int32_t n, uint32_t time = 0) {
        const DedaraContext c = call(fn, {stage, var, static_cast<uint32_t>(n), time, kList});
        return words(kList, static_cast<uint32_t>(c.v0));
    }
    std::vector<uint32_t> words(uint32_t from, uint32_t to) const {
        std::vector<uint32_t> out;
        for (uint32_t a = from; a < to; a += 4) out.push_back(w(a));
        return out;
    }

    uint32_t w(uint32_t a) const { return dedara::lwu(rdram_, R(a)); }
    int32_t sw32(uint32_t a) const { return dedara::lw(rdram_, R(a)); }
    int32_t h(uint32_t a) const { return dedara::lh(rdram_, R(a)); }
    float f(uint32_t a) const { return dedara::lwc1(rdram_, R(a)); }
    void set_w(uint32_t a, uint32_t v) { dedara::sw(rdram_, R(a), v); }
    void set_h(uint32_t a, uint32_t v) { dedara::sh(rdram_, R(a), v); }
    void set_b(uint32_t a, uint32_t v) { dedara::sb(rdram_, R(a), v); }
    void set_f(uint32_t a, float v) { dedara::swc1(rdram_, R(a), v); }
    void set_d(uint32_t a, double v) { dedara::sdc1(rdram_, R(a), v); }

    testkit::Fakes fakes_;
    uint32_t dma_bias_ = 0;
    int32_t source_shift_ = 0;
};

}  // namespace stagetest
