// The synthesizer's construction: the audio heap's bump allocator, the global open and
// close, the stage chain and voice pool that `synth_init` lays out, and the client list.
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {

// synth_init's frame: the allocator's size argument at +0x10, then its own words.
constexpr uint32_t kInitFrame = 0x48;
constexpr uint32_t kArgSize = 0x10;
constexpr uint32_t kDriver = 0x18, kConfig = 0x1C, kHeap = 0x20, kIndex = 0x24, kVoice = 0x28, kVoiceCount = 0x2C;
constexpr uint32_t kWanted = 0x30;

void heap_request(uint8_t* rdram, DedaraContext* ctx, int32_t count, uint32_t size) {
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(frame_rd(rdram, ctx, kHeap));
    ctx->a3 = count;
    frame_wr(rdram, ctx, kArgSize, size);
    frame_wr(rdram, ctx, kWanted, static_cast<uint32_t>(count) * size);
}

// Construction writes through every block it takes: a heap too small for the
// configuration stops the program here instead of writing at address 0.
void heap_claimed(uint8_t* rdram, DedaraContext* ctx, const char* what) {
    if (u32(ctx->v0) != 0) return;
    const uint32_t heap = frame_rd(rdram, ctx, kHeap);
    char text[256];
    std::snprintf(text, sizeof text,
                  "audio: the audio heap at %08X is exhausted while building the synthesizer "
                  "(%s: %u bytes wanted, %u of %u bytes left)",
                  heap, what, frame_rd(rdram, ctx, kWanted),
                  rd32(rdram, heap + kHeapBase) + rd32(rdram, heap + kHeapLength) - rd32(rdram, heap + kHeapCurrent),
                  rd32(rdram, heap + kHeapLength));
    dedara::fatal_error("synth_init", __LINE__, text);
}

}  // namespace

void audio_heap_alloc(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800375F0);
    const uint32_t heap = u32(ctx->a2);
    const uint32_t size = dedara::lwu(rdram, ctx->sp + 0x10);
    const uint32_t bytes = (u32(ctx->a3) * size + 15u) & ~15u;
    const uint32_t current = rd32(rdram, heap + kHeapCurrent);
    const uint32_t next = current + bytes;
    if (rd32(rdram, heap + kHeapBase) + rd32(rdram, heap + kHeapLength) < next) {
        ctx->v0 = 0;
        return;
    }
    wr32(rdram, heap + kHeapCurrent, next);
    ctx->v0 = reg(current);
}

void synth_global_close(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039874, 0x80039876);
    if (rd32(rdram, kSynthDriverPointer) == 0) return;
    DEDARA_CALL(0x80039876, 0x8003EAD0, synth_delete);
    wr32(rdram, kSynthDriverPointer, 0);
}

void synth_global_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800398AC, 0x800398AE);
    if (rd32(rdram, kSynthDriverPointer) != 0) return;
    wr32(rdram, kSynthDriverPointer, u32(ctx->a0));
    DEDARA_CALL(0x800398AE, 0x80039D70, synth_init);
}

void func_800399A0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800399A0);
}

void func_80039AE0(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039AE0);
}

void synth_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039D70, 0x80039D72, 0x80039D7A, 0x80039D82, 0x80039D8A, 0x80039D92, 0x80039D9A, 0x80039DA2,
                    0x80039DAA, 0x80039DB2, 0x80039DBA, 0x80039DC2, 0x80039DCA, 0x80039DD2, 0x80039DDA, 0x80039DE2,
                    0x80039DEA, 0x80039DF2, 0x80039DFA, 0x80039E02, 0x80039E0A, 0x80039E12);
    ctx->sp -= kInitFrame;
    {
        const uint32_t driver = u32(ctx->a0);
        const uint32_t config = u32(ctx->a1);
        frame_wr(rdram, ctx, kDriver, driver);
        frame_wr(rdram, ctx, kConfig, config);
        frame_wr(rdram, ctx, kHeap, rd32(rdram, config + kConfigHeap));
        frame_wr(rdram, ctx, kVoiceCount, rd32(rdram, config + kConfigPvoiceCount));
        wr32(rdram, driver + kDriverPlayers, 0);
        wr32(rdram, driver + kDriverCurrentSample, 0);
        wr32(rdram, driver + kDriverParamTime, 0);
        wr32(rdram, driver + kDriverPvoiceCount, rd32(rdram, config + kConfigPvoiceCount));
        wr32(rdram, driver + kDriverMaxPassSamples, kMaxPassSamples);
        wr32(rdram, driver + kDriverOutputRate, rd32(rdram, config + kConfigOutputRate));
        wr32(rdram, driver + kDriverDmaCtor, rd32(rdram, config + kConfigDmaCtor));
    }

    // Output stage.
    heap_request(rdram, ctx, 1, kSaveStageSize);
    DEDARA_CALL(0x80039D72, 0x800375F0, audio_heap_alloc);
    heap_claimed(rdram, ctx, "output stage");
    wr32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverOutputStage, u32(ctx->v0));
    ctx->a0 = ctx->v0;
    DEDARA_CALL(0x80039D7A, 0x8003EB10, save_filter_init);

    // Aux bus 0 and its source array.
    heap_request(rdram, ctx, 1, kAuxBusBlockSize);
    DEDARA_CALL(0x80039D82, 0x800375F0, audio_heap_alloc);
    heap_claimed(rdram, ctx, "aux bus");
    wr32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverAuxBuses, u32(ctx->v0));
    wr32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverAuxBusCount, 1);
    heap_request(rdram, ctx, static_cast<int32_t>(frame_rd(rdram, ctx, kVoiceCount)), 4);
    DEDARA_CALL(0x80039D8A, 0x800375F0, audio_heap_alloc);
    heap_claimed(rdram, ctx, "aux bus sources");
    ctx->a1 = ctx->v0;
    ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverAuxBuses));
    ctx->a2 = reg(frame_rd(rdram, ctx, kVoiceCount));
    DEDARA_CALL(0x80039D92, 0x8003EBA8, aux_bus_init);

    // Main bus and its source array.
    heap_request(rdram, ctx, 1, kMainBusSize);
    DEDARA_CALL(0x80039D9A, 0x800375F0, audio_heap_alloc);
    heap_claimed(rdram, ctx, "main bus");
    wr32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverMainBus, u32(ctx->v0));
    heap_request(rdram, ctx, static_cast<int32_t>(frame_rd(rdram, ctx, kVoiceCount)), 4);
    DEDARA_CALL(0x80039DA2, 0x800375F0, audio_heap_alloc);
    heap_claimed(rdram, ctx, "main bus sources");
    ctx->a1 = ctx->v0;
    ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverMainBus));
    ctx->a2 = reg(frame_rd(rdram, ctx, kVoiceCount));
    DEDARA_CALL(0x80039DAA, 0x8003EB54, main_bus_init);

    // The effect behind aux bus 0, or aux bus 0 straight into the main bus.
    if (rd8(rdram, frame_rd(rdram, ctx, kConfig) + kConfigFxType) != 0) {
        ctx->a0 = reg(frame_rd(rdram, ctx, kDriver));
        ctx->a1 = 0;
        ctx->a2 = reg(frame_rd(rdram, ctx, kConfig));
        ctx->a3 = reg(frame_rd(rdram, ctx, kHeap));
        DEDARA_CALL_VRAM(0x80039DB2, kSynthAllocFx);
    } else {
        ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverMainBus));
        ctx->a1 = kStageReqAddSource;
        ctx->a2 = reg(rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverAuxBuses));
        DEDARA_CALL(0x80039DBA, 0x8003F330, main_bus_param);
    }

    {
        const uint32_t driver = frame_rd(rdram, ctx, kDriver);
        for (uint32_t list : {kDriverFreeVoices, kDriverReleasedVoices, kDriverAllocatedVoices}) {
            wr32(rdram, driver + list + kNodeNext, 0);
            wr32(rdram, driver + list + kNodePrev, 0);
        }
    }

    // The physical voices, each a decoder, a resampler and an envelope mixer.
    heap_request(rdram, ctx, static_cast<int32_t>(frame_rd(rdram, ctx, kVoiceCount)), kPvoiceSize);
    DEDARA_CALL(0x80039DC2, 0x800375F0, audio_heap_alloc);
    heap_claimed(rdram, ctx, "physical voices");
    frame_wr(rdram, ctx, kVoice, u32(ctx->v0));
    frame_wr(rdram, ctx, kIndex, 0);
    while (static_cast<int32_t>(frame_rd(rdram, ctx, kIndex)) < static_cast<int32_t>(frame_rd(rdram, ctx, kVoiceCount))) {
        ctx->a0 = reg(frame_rd(rdram, ctx, kVoice));
        ctx->a1 = reg(frame_rd(rdram, ctx, kDriver) + kDriverFreeVoices);
        DEDARA_CALL(0x80039DCA, 0x80039850, list_link);
        wr32(rdram, frame_rd(rdram, ctx, kVoice) + kPvoiceOwner, 0);
        ctx->a0 = reg(frame_rd(rdram, ctx, kVoice) + kPvoiceDecoder);
        ctx->a1 = reg(rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverDmaCtor));
        ctx->a2 = reg(frame_rd(rdram, ctx, kHeap));
        DEDARA_CALL_VRAM(0x80039DD2, kAdpcmLoadInit);
        ctx->a0 = reg(frame_rd(rdram, ctx, kVoice) + kPvoiceDecoder);
        ctx->a1 = kStageReqSetSource;
        ctx->a2 = 0;
        DEDARA_CALL_VRAM(0x80039DDA, kAdpcmLoadParam);
        ctx->a0 = reg(frame_rd(rdram, ctx, kVoice) + kPvoiceResampler);
        ctx->a1 = reg(frame_rd(rdram, ctx, kHeap));
        DEDARA_CALL_VRAM(0x80039DE2, kResamplerInit);
        ctx->a0 = reg(frame_rd(rdram, ctx, kVoice) + kPvoiceResampler);
        ctx->a1 = kStageReqSetSource;
        ctx->a2 = reg(frame_rd(rdram, ctx, kVoice) + kPvoiceDecoder);
        DEDARA_CALL_VRAM(0x80039DEA, kResamplerParam);
        ctx->a0 = reg(frame_rd(rdram, ctx, kVoice) + kPvoiceEnvMixer);
        ctx->a1 = reg(frame_rd(rdram, ctx, kHeap));
        DEDARA_CALL_VRAM(0x80039DF2, kEnvMixerInit);
        ctx->a0 = reg(frame_rd(rdram, ctx, kVoice) + kPvoiceEnvMixer);
        ctx->a1 = kStageReqSetSource;
        ctx->a2 = reg(frame_rd(rdram, ctx, kVoice) + kPvoiceResampler);
        DEDARA_CALL_VRAM(0x80039DFA, kEnvMixerParam);
        ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverAuxBuses));
        ctx->a1 = kStageReqAddSource;
        ctx->a2 = reg(frame_rd(rdram, ctx, kVoice) + kPvoiceEnvMixer);
        DEDARA_CALL(0x80039E02, 0x80040F30, aux_bus_param);
        wr32(rdram, frame_rd(rdram, ctx, kVoice) + kPvoiceUpdateStage, frame_rd(rdram, ctx, kVoice) + kPvoiceEnvMixer);
        frame_wr(rdram, ctx, kVoice, frame_rd(rdram, ctx, kVoice) + kPvoiceSize);
        frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1);
    }

    // The main bus feeds the output stage.
    ctx->a0 = reg(rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverOutputStage));
    ctx->a1 = kStageReqSetSource;
    ctx->a2 = reg(rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverMainBus));
    DEDARA_CALL(0x80039E0A, 0x80041040, save_param);

    // The update pool: pushed in array order, so it starts with the last record.
    heap_request(rdram, ctx, rd32s(rdram, frame_rd(rdram, ctx, kConfig) + kConfigUpdateCount), kUpdateSize);
    DEDARA_CALL(0x80039E12, 0x800375F0, audio_heap_alloc);
    heap_claimed(rdram, ctx, "parameter updates");
    {
        const uint32_t driver = frame_rd(rdram, ctx, kDriver);
        const int32_t count = rd32s(rdram, frame_rd(rdram, ctx, kConfig) + kConfigUpdateCount);
        wr32(rdram, driver + kDriverFreeUpdates, 0);
        uint32_t update = u32(ctx->v0);
        for (int32_t i = 0; i < count; ++i, update += kUpdateSize) {
            wr32(rdram, update + kUpdateNext, rd32(rdram, driver + kDriverFreeUpdates));
            wr32(rdram, driver + kDriverFreeUpdates, update);
        }
        wr32(rdram, driver + kDriverHeap, frame_rd(rdram, ctx, kHeap));
    }
    ctx->sp += kInitFrame;
}

void synth_add_player(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003A9D0, 0x8003A9D2, 0x8003A9DA);
    ctx->sp -= 0x20;
    frame_wr(rdram, ctx, 0x18, u32(ctx->a0));
    frame_wr(rdram, ctx, 0x1C, u32(ctx->a1));
    ctx->a0 = 1;
    DEDARA_CALL_VRAM(0x8003A9D2, kNoop800062C0);
    {
        const uint32_t driver = frame_rd(rdram, ctx, 0x18);
        const uint32_t player = frame_rd(rdram, ctx, 0x1C);
        wr32(rdram, player + kPlayerSampleTime, rd32(rdram, driver + kDriverCurrentSample));
        wr32(rdram, player + kPlayerNext, rd32(rdram, driver + kDriverPlayers));
        wr32(rdram, driver + kDriverPlayers, player);
    }
    ctx->a0 = ctx->v0;
    DEDARA_CALL_VRAM(0x8003A9DA, kNoop800062C0);
    ctx->sp += 0x20;
}

DEDARA_REGISTER(kSectionResident, 0x800375F0, dedara::kSizeToNext, audio_heap_alloc);
DEDARA_REGISTER(kSectionResident, 0x80039874, dedara::kSizeToNext, synth_global_close);
DEDARA_REGISTER(kSectionResident, 0x800398AC, dedara::kSizeToNext, synth_global_init);
DEDARA_REGISTER(kSectionResident, 0x800399A0, dedara::kSizeToNext, func_800399A0);
DEDARA_REGISTER(kSectionResident, 0x80039AE0, dedara::kSizeToNext, func_80039AE0);
DEDARA_REGISTER(kSectionResident, 0x80039D70, dedara::kSizeToNext, synth_init);
DEDARA_REGISTER(kSectionResident, 0x8003A9D0, dedara::kSizeToNext, synth_add_player);

}  // namespace bmk::translated
