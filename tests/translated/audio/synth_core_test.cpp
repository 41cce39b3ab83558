// The audio heap, the synthesizer's construction (chain layout, voice and update pools),
// the global open and close, and the client list.
#include <gtest/gtest.h>

#include <vector>

#include "synth_fixture.h"

namespace synthtest {
namespace {

class SynthCoreTest : public SynthTest {
protected:
    DedaraContext alloc(int32_t count, uint32_t size) {
        testkit::ContextBuilder ctx(rdram_);
        ctx.arg(0, 0).arg(1, 0).arg(2, kHeapRecord).arg(3, static_cast<uint32_t>(count)).arg(4, size);
        audio_heap_alloc(rdram_, ctx);
        return ctx.ctx();
    }
    uint32_t current() const { return w(kHeapRecord + kHeapCurrent); }
};

TEST_F(SynthCoreTest, HeapRoundsUpToSixteenBytes) {
    make_heap();
    EXPECT_EQ(alloc(1, 1).v0, R(kHeapBase));
    EXPECT_EQ(alloc(1, 17).v0, R(kHeapBase + 16));
    EXPECT_EQ(alloc(16, 1).v0, R(kHeapBase + 48));
    EXPECT_EQ(current(), kHeapBase + 64);
    EXPECT_EQ(alloc(0, 28).v0, R(kHeapBase + 64));  // takes nothing
    EXPECT_EQ(current(), kHeapBase + 64);
}

TEST_F(SynthCoreTest, HeapRefusesWhatDoesNotFitAndTakesAnExactFit) {
    make_heap(kHeapBase, 64);
    EXPECT_EQ(alloc(1, 65).v0, 0);
    EXPECT_EQ(current(), kHeapBase);
    EXPECT_EQ(alloc(4, 16).v0, R(kHeapBase));
    EXPECT_EQ(current(), kHeapBase + 64);
    EXPECT_EQ(alloc(1, 1).v0, 0);
    EXPECT_EQ(w(kHeapRecord + kHeapCount), 0u);
}

TEST_F(SynthCoreTest, HeapProductWrapsBeforeRounding) {
    make_heap();
    // 0x10000 x 0x10001 = 0x1_0001_0000, kept to 32 bits: 0x10000 bytes.
    EXPECT_EQ(alloc(0x10000, 0x10001).v0, R(kHeapBase));
    EXPECT_EQ(current(), kHeapBase + 0x10000);
}

TEST_F(SynthCoreTest, GameConfigurationLayout) {
    // The driver record as an earlier game left it: every field below is written afresh.
    for (uint32_t off = 0; off < 0x4C; off += 4) set_w(kDriver + off, 0xDEAD0000u + off);
    build(22, 50, 6);
    const uint32_t B = kHeapBase;
    const uint32_t output = B, aux = B + 32, aux_sources = B + 112, main = B + 208, main_sources = B + 240;
    const uint32_t voices = B + 336, updates = voices + round16(22 * 220);
    EXPECT_EQ(pvoice_array_, voices);
    EXPECT_EQ(w(kSynthDriverPointer), kDriver);
    EXPECT_EQ(w(kDriver + kDriverPlayers), 0u);
    EXPECT_EQ(w(kDriver + kDriverParamTime), 0u);
    EXPECT_EQ(w(kDriver + kDriverCurrentSample), 0u);
    EXPECT_EQ(w(kDriver + kDriverDmaCtor), kDmaCtor);
    EXPECT_EQ(w(kDriver + kDriverHeap), kHeapRecord);
    EXPECT_EQ(w(kDriver + kDriverOutputStage), output);
    EXPECT_EQ(w(kDriver + kDriverAuxBuses), aux);
    EXPECT_EQ(w(kDriver + kDriverMainBus), main);
    EXPECT_EQ(w(kDriver + kDriverPvoiceCount), 22u);
    EXPECT_EQ(w(kDriver + kDriverAuxBusCount), 1u);
    EXPECT_EQ(w(kDriver + kDriverOutputRate), kOutputRate);
    EXPECT_EQ(w(kDriver + kDriverMaxPassSamples), 160u);
    EXPECT_EQ(current(), updates + round16(50 * 28));

    // Output stage fed by the main bus.
    EXPECT_EQ(w(output + kStageSource), main);
    EXPECT_EQ(w(output + kStagePull), kSavePull);
    EXPECT_EQ(w(output + kStageParam), kSaveParam);
    EXPECT_EQ(w(output + kStageType), 3u);
    EXPECT_EQ(w(output + kSaveOutput), 0u);
    EXPECT_EQ(w(output + kSaveSpare), 1u);
    // Buses: the aux bus gathers every envelope mixer in array order; the effect (inside
    // the aux block) is the main bus's one source.
    EXPECT_EQ(w(aux + kStagePull), kAuxBusPull);
    EXPECT_EQ(w(aux + kStageType), 6u);
    EXPECT_EQ(w(aux + kBusSources), aux_sources);
    EXPECT_EQ(w(aux + kBusSourceMax), 22u);
    EXPECT_EQ(w(aux + kBusSourceCount), 22u);
    for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(w(aux_sources + 4 * i), voices + 220 * i + 0x8C) << i;
    EXPECT_EQ(w(main + kStagePull), kMainBusPull);
    EXPECT_EQ(w(main + kStageType), 7u);
    EXPECT_EQ(w(main + kBusSources), main_sources);
    EXPECT_EQ(w(main + kBusSourceCount), 1u);
    EXPECT_EQ(w(main_sources), aux + 32);
    const auto fx = fakes_.calls_to(kSynthAllocFx);
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].a0, R(kDriver));
    EXPECT_EQ(fx[0].a1, 0);
    EXPECT_EQ(fx[0].a2, R(kConfig));
    EXPECT_EQ(fx[0].a3, R(kHeapRecord));

    // Voices: free list from the last voice down; each voice's chain and update stage.
    const auto free_voices = list(kDriver + kDriverFreeVoices);
    ASSERT_EQ(free_voices.size(), 22u);
    for (uint32_t i = 0; i < 22; ++i) {
        const uint32_t v = voices + 220 * (21 - i);
        EXPECT_EQ(free_voices[i], v);
        EXPECT_EQ(w(v + kPvoiceOwner), 0u);
        EXPECT_EQ(w(v + kPvoiceUpdateStage), v + 0x8C);
    }
    EXPECT_EQ(w(free_voices[0] + kNodePrev), kDriver + kDriverFreeVoices);
    EXPECT_TRUE(list(kDriver + kDriverAllocatedVoices).empty());
    EXPECT_TRUE(list(kDriver + kDriverReleasedVoices).empty());
    std::vector<testkit::RecordedCall> stage_calls;
    for (const auto& c : fakes_.calls()) {
        if (c.vram != kSynthAllocFx) stage_calls.push_back(c);
    }
    ASSERT_EQ(stage_calls.size(), 22u * 6);
    const uint32_t v1 = voices + 220;  // the second voice's six calls
    const testkit::RecordedCall* c = &stage_calls[6];
    EXPECT_EQ(c[0].vram, kAdpcmLoadInit);
    EXPECT_EQ(c[0].a0, R(v1 + 0x10));
    EXPECT_EQ(c[0].a1, R(kDmaCtor));
    EXPECT_EQ(c[0].a2, R(kHeapRecord));
    EXPECT_EQ(c[1].vram, kAdpcmLoadParam);
    EXPECT_EQ(c[1].a1, 1);
    EXPECT_EQ(c[1].a2, 0);
    EXPECT_EQ(c[2].vram, kResamplerInit);
    EXPECT_EQ(c[2].a0, R(v1 + 0x58));
    EXPECT_EQ(c[2].a1, R(kHeapRecord));
    EXPECT_EQ(c[3].vram, kResamplerParam);
    EXPECT_EQ(c[3].a2, R(v1 + 0x10));
    EXPECT_EQ(c[4].vram, kEnvMixerInit);
    EXPECT_EQ(c[4].a0, R(v1 + 0x8C));
    EXPECT_EQ(c[5].vram, kEnvMixerParam);
    EXPECT_EQ(c[5].a1, 1);
    EXPECT_EQ(c[5].a2, R(v1 + 0x58));

    // Update pool: the last record first, the first record last.
    EXPECT_EQ(w(kDriver + kDriverFreeUpdates), updates + 28 * 49);
    EXPECT_EQ(free_update_count(), 50u);
    EXPECT_EQ(w(updates), 0u);
    EXPECT_EQ(w(updates + 28), updates);
}

TEST_F(SynthCoreTest, EmptyConfigurationLayout) {
    build(0, 0, 0);
    const uint32_t B = kHeapBase;
    const uint32_t aux = B + 32, main = B + 112;
    EXPECT_EQ(w(kDriver + kDriverMainBus), main);
    EXPECT_EQ(w(aux + kBusSources), B + 112);  // a zero-size array takes no space
    EXPECT_EQ(w(main + kBusSources), B + 144);
    EXPECT_EQ(w(aux + kBusSourceCount), 0u);
    // The main bus is built for as many sources as there are voices: none, so it refuses
    // aux bus 0 rather than write it past its empty source array.
    EXPECT_EQ(w(main + kBusSourceMax), 0u);
    EXPECT_EQ(w(main + kBusSourceCount), 0u);
    EXPECT_EQ(w(B + 144), 0u);
    EXPECT_TRUE(list(kDriver + kDriverFreeVoices).empty());
    EXPECT_EQ(w(kDriver + kDriverFreeUpdates), 0u);
    EXPECT_EQ(current(), B + 144);
    EXPECT_TRUE(fakes_.calls().empty());
}

TEST_F(SynthCoreTest, EffectByteIsTheFirstByteOfItsWord) {
    make_heap();
    make_config(2, 4, 0);
    set_w(kConfig + kConfigFxType, 6);  // the number in the low byte: no effect
    call(synth_global_init, {kDriver, kConfig});
    EXPECT_EQ(fakes_.count(kSynthAllocFx), 0u);
    EXPECT_EQ(w(w(w(kDriver + kDriverMainBus) + kBusSources)), w(kDriver + kDriverAuxBuses));
}

TEST_F(SynthCoreTest, OpenOnceCloseOnce) {
    build(1, 1, 0);
    const uint32_t heap_after = current();
    call(synth_global_init, {kDriver + 0x100, kConfig});  // ignored
    EXPECT_EQ(w(kSynthDriverPointer), kDriver);
    EXPECT_EQ(current(), heap_after);
    set_w(kDriver + kDriverPlayers, kPlayerA);
    call(synth_global_close, {kDriver});
    EXPECT_EQ(w(kSynthDriverPointer), 0u);
    EXPECT_EQ(w(kDriver + kDriverPlayers), 0u);
    EXPECT_EQ(list(kDriver + kDriverFreeVoices).size(), 1u);  // voices stay
    set_w(kDriver + kDriverPlayers, kPlayerA);
    call(synth_global_close, {kDriver});  // none open: nothing happens
    EXPECT_EQ(w(kDriver + kDriverPlayers), kPlayerA);
}

TEST_F(SynthCoreTest, ExhaustedHeapStopsNamingTheAudioHeap) {
    make_heap(kHeapBase, 0x200);
    make_config(22, 50, 0);
    EXPECT_EXIT(call(synth_global_init, {kDriver, kConfig}), testing::ExitedWithCode(1),
                "audio heap at 80400200 is exhausted.*physical voices");
}

TEST_F(SynthCoreTest, AddedPlayersGoToTheFrontAtTheCurrentSample) {
    build(0, 0);
    set_w(kDriver + kDriverCurrentSample, 4321);
    call(synth_add_player, {kDriver, kPlayerA});
    call(synth_add_player, {kDriver, kPlayerB});
    EXPECT_EQ(w(kDriver + kDriverPlayers), kPlayerB);
    EXPECT_EQ(w(kPlayerB + kPlayerNext), kPlayerA);
    EXPECT_EQ(w(kPlayerA + kPlayerNext), 0u);
    EXPECT_EQ(w(kPlayerA + kPlayerSampleTime), 4321u);
}

TEST_F(SynthCoreTest, EmptyRoutinesChangeNothing) {
    DedaraContext before = call(func_800399A0, {1, 2, 3});
    EXPECT_EQ(before.a0, 1);
    call(func_80039AE0, {});
    call(func_8003D228, {});
    for (uint32_t a = 0x80400000u; a < 0x80401000u; a += 4) ASSERT_EQ(w(a), 0u);
}

}  // namespace
}  // namespace synthtest
