#pragma once
// A synthesizer in RDRAM for the audio tests: the game's constants planted, every
// registered routine reachable by address, fakes at the voice-stage constructors and
// parameter handlers and at the effect builder, and helpers to call routines and read
// the records back.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "testkit/ram_model.h"
#include "testkit/testkit.h"
#include "translated/audio/audio_ram.h"
#include "translated/audio/synth.h"

namespace synthtest {

using namespace bmk::translated;
using namespace bmk::translated::audio_ram;

// Where the tests build things (N64 addresses).
inline constexpr uint32_t kDriver = 0x80400000u;
inline constexpr uint32_t kConfig = 0x80400100u;
inline constexpr uint32_t kHeapRecord = 0x80400200u;
inline constexpr uint32_t kHeapBase = 0x80410000u;
inline constexpr uint32_t kHeapBytes = 0x40000u;
inline constexpr uint32_t kDmaCtor = 0x8002B24Cu;
inline constexpr uint32_t kFxParams = 0x80400300u;
inline constexpr uint32_t kOutputRate = 22050;
// Client handlers (fakes) and their players.
inline constexpr uint32_t kHandlerA = 0x80500000u;
inline constexpr uint32_t kHandlerB = 0x80500010u;
inline constexpr uint32_t kPlayerA = 0x80400400u;
inline constexpr uint32_t kPlayerB = 0x80400420u;
// The envelope mixer's pull, written into the faked mixers' headers.
inline constexpr uint32_t kEnvMixerPull = 0x800409DCu;

inline int64_t R(uint32_t v) { return static_cast<int32_t>(v); }
// One cent up and down, as the game's data would hold them.
inline float cent_up() { return static_cast<float>(std::pow(2.0, 1.0 / 1200.0)); }
inline float cent_down() { return static_cast<float>(std::pow(2.0, -1.0 / 1200.0)); }

class SynthTest : public testkit::RdramTest {
protected:
    void SetUp() override {
        RdramTest::SetUp();
        fakes_.clear_calls();
        for (const auto& f : dedara::registered_functions()) dedara::register_function_address(f.vram, f.func);
        dedara::sdc1(rdram_, R(kRampUsecPerSecond), 1000000.0);
        dedara::sdc1(rdram_, R(kClientUsecPerSecond), 1000000.0);
        dedara::swc1(rdram_, R(kCentRatioUp), cent_up());
        dedara::swc1(rdram_, R(kCentRatioDown), cent_down());
        // The voice stages: the mixer's constructor writes the header its updates go
        // through; the effect adds itself (inside aux bus 0) to the main bus.
        fakes_.add(kAdpcmLoadInit);
        fakes_.add(kAdpcmLoadParam);
        fakes_.add(kResamplerInit);
        fakes_.add(kResamplerParam);
        fakes_.add(kEnvMixerInit, [](uint8_t* rdram, DedaraContext* ctx) {
            dedara::sw(rdram, ctx->a0 + kStagePull, kEnvMixerPull);
            dedara::sw(rdram, ctx->a0 + kStageParam, kEnvMixerParam);
        });
        fakes_.add(kEnvMixerParam);
        fakes_.add(kSynthAllocFx, [](uint8_t* rdram, DedaraContext* ctx) {
            const uint32_t driver = static_cast<uint32_t>(ctx->a0);
            const uint32_t fx = dedara::lwu(rdram, R(driver + kDriverAuxBuses)) + 32;
            testkit::ContextBuilder add(rdram);
            add.arg(0, dedara::lwu(rdram, R(driver + kDriverMainBus))).arg(1, kStageReqAddSource).arg(2, fx);
            main_bus_param(rdram, add);
            ctx->v0 = R(fx);
        });
    }

    // Calls `fn` with 32-bit `args` (from the fifth on as stack words) over a scribbled stack
    // and checks that it hands back the stack pointer and the return address, and leaves the
    // caller's frame above the stack words alone; with `slots_kept` the four argument slots
    // too (for a routine that keeps all its words in its own frame).
    DedaraContext call(dedara::Func* fn, std::initializer_list<uint32_t> args, bool slots_kept = false) {
        testkit::ContextBuilder b(rdram_);
        unsigned i = 0;
        for (uint32_t a : args) b.arg(i++, a);
        const uint32_t sp = static_cast<uint32_t>(b->sp);
        const uint32_t stack_words = i > 4 ? 4 * (i - 4) : 0;
        const testkit::RamModel above = slots_kept ? testkit::caller_frame_whole(rdram_, sp, 0x110)
                                                   : testkit::caller_frame(rdram_, sp, 0x10 + stack_words, 0x100);
        testkit::scribble(rdram_, sp - 0x800, 0x800);  // no frame below finds zeros it did not write
        b->ra = static_cast<int32_t>(0x80001230u);
        b->v0 = static_cast<int32_t>(0x5EED0001u);  // a result must be set, not left from before
        fn(rdram_, b);
        EXPECT_EQ(static_cast<uint32_t>(b->sp), sp) << "the stack pointer";
        EXPECT_EQ(static_cast<uint32_t>(b->ra), 0x80001230u) << "the return address";
        EXPECT_EQ(testkit::ram_differences(rdram_, above), "") << "the caller's frame";
        return b.ctx();
    }

    uint32_t w(uint32_t a) const { return dedara::lwu(rdram_, R(a)); }
    int32_t sw32(uint32_t a) const { return dedara::lw(rdram_, R(a)); }
    int32_t h(uint32_t a) const { return dedara::lh(rdram_, R(a)); }
    // The events queued behind a list head, as {type, time from now}.
    std::vector<std::pair<int32_t, int32_t>> queued_events(uint32_t head) const {
        std::vector<std::pair<int32_t, int32_t>> out;
        int32_t t = 0;
        for (uint32_t i = w(head); i != 0 && out.size() < 1000; i = w(i)) {
            t += sw32(i + kItemDelta);
            out.emplace_back(h(i + kItemEvent), t);
        }
        return out;
    }
    size_t count_queued(uint32_t head, int32_t type) const {
        size_t n = 0;
        for (auto [ty, t] : queued_events(head)) n += ty == type;
        return n;
    }
    uint32_t b(uint32_t a) const { return dedara::lbu(rdram_, R(a)); }
    void set_w(uint32_t a, uint32_t v) { dedara::sw(rdram_, R(a), v); }
    void set_h(uint32_t a, uint32_t v) { dedara::sh(rdram_, R(a), v); }
    void set_b(uint32_t a, uint32_t v) { dedara::sb(rdram_, R(a), v); }

    void make_heap(uint32_t base = kHeapBase, uint32_t length = kHeapBytes) {
        set_w(kHeapRecord + 0, base);
        set_w(kHeapRecord + 4, base);
        set_w(kHeapRecord + 8, length);
        set_w(kHeapRecord + 12, 0);
    }
    // The game's configuration with the given counts and effect byte.
    void make_config(int32_t voices, int32_t updates, uint32_t fx_type) {
        set_w(kConfig + 0x00, 44);
        set_w(kConfig + kConfigPvoiceCount, static_cast<uint32_t>(voices));
        set_w(kConfig + kConfigUpdateCount, static_cast<uint32_t>(updates));
        set_w(kConfig + 0x0C, 1);
        set_w(kConfig + kConfigDmaCtor, kDmaCtor);
        set_w(kConfig + kConfigHeap, kHeapRecord);
        set_w(kConfig + kConfigOutputRate, kOutputRate);
        set_w(kConfig + kConfigFxType, fx_type << 24);
        set_w(kConfig + kConfigFxParams, fx_type == 6 ? kFxParams : 0);
    }
    static uint32_t round16(uint32_t bytes) { return (bytes + 15u) & ~15u; }
    // Heap, configuration, global open. The voice array lies behind the output stage, the
    // aux bus, its sources, the main bus and its sources (the faked stages take no heap).
    void build(int32_t voices, int32_t updates, uint32_t fx_type = 0) {
        make_heap();
        make_config(voices, updates, fx_type);
        call(synth_global_init, {kDriver, kConfig});
        const uint32_t n = static_cast<uint32_t>(voices);
        pvoice_array_ = kHeapBase + round16(28) + round16(76) + round16(4 * n) + round16(32) + round16(4 * n);
    }

    // A client whose handler (a fake) runs `action` and returns `usec`.
    void add_client(uint32_t player, uint32_t handler, std::function<int32_t(uint32_t call)> usec) {
        set_w(player + kPlayerClientData, player);
        set_w(player + kPlayerHandler, handler);
        auto counter = std::make_shared<uint32_t>(0);
        fakes_.add(handler, [usec, counter](uint8_t*, DedaraContext* ctx) { ctx->v0 = usec((*counter)++); });
        call(synth_add_player, {kDriver, player});
    }

    // The physical voice at index i of the array.
    uint32_t pvoice(uint32_t i) const { return pvoice_array_ + kPvoiceSize * i; }
    // Members of a voice list, from the head.
    std::vector<uint32_t> list(uint32_t head) const {
        std::vector<uint32_t> out;
        for (uint32_t v = w(head); v != 0 && out.size() < 1000; v = w(v)) out.push_back(v);
        return out;
    }
    uint32_t free_update_count() const {
        uint32_t n = 0;
        for (uint32_t u = w(kDriver + kDriverFreeUpdates); u != 0 && n < 100000; u = w(u)) ++n;
        return n;
    }
    // Updates queued on the voices' update stages, in order.
    std::vector<uint32_t> queued() const {
        std::vector<uint32_t> out;
        for (const auto& c : fakes_.calls_to(kEnvMixerParam)) {
            if (c.a1 == kStageReqQueueUpdate) out.push_back(static_cast<uint32_t>(c.a2));
        }
        return out;
    }

    testkit::Fakes fakes_;
    uint32_t pvoice_array_ = 0;
};

}  // namespace synthtest
