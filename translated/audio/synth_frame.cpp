// One frame of the synthesizer: the clients act at their sample times, then the stage
// chain is pulled from the output stage in passes of at most 160 samples. Also the pool
// of parameter updates, the release of physical voices and the microsecond-to-sample
// conversion of ramp times.
#include <atomic>
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {

constexpr uint32_t kFrameSize = 0x50;
constexpr uint32_t kArgCommands = 0x10;  // the pull's fifth argument
constexpr uint32_t kStart = 0x18, kCountAddress = 0x1C, kOut = 0x20, kRemaining = 0x24, kCommands = 0x28;
constexpr uint32_t kChosen = 0x2C, kCalls = 0x30, kDriver = 0x34, kPass = 0x38, kScratch = 0x3C;

std::atomic<bool> g_handler_limit_logged{false};

// Samples of t microseconds at `rate`, rounded half up: single-precision product, double
// division and addition, narrowed and truncated as the game's code does.
int32_t usec_to_samples(const uint8_t* rdram, int32_t t, int32_t rate, uint32_t usec_per_second) {
    const float product = static_cast<float>(t) * static_cast<float>(rate);
    const double quotient = static_cast<double>(product) / rdd(rdram, usec_per_second);
    return dedara::trunc_w_s(static_cast<float>(quotient + 0.5));
}

// The client whose next call lies nearest: strictly smaller differences win, so of equal
// ones the client nearer the front of the list (added last).
uint32_t choose_client(const uint8_t* rdram, uint32_t driver) {
    const uint32_t now = rd32(rdram, driver + kDriverCurrentSample);
    int32_t best = 0x7FFFFFFF;
    uint32_t chosen = 0;
    uint32_t steps = 0;
    for (uint32_t p = rd32(rdram, driver + kDriverPlayers); p != 0; p = rd32(rdram, p + kPlayerNext)) {
        list_walk_step(steps, "client list of the synthesizer", driver);
        const int32_t diff = static_cast<int32_t>(rd32(rdram, p + kPlayerSampleTime) - now);
        if (diff < best) {
            best = diff;
            chosen = p;
        }
    }
    return chosen;
}

int32_t client_difference(const uint8_t* rdram, uint32_t driver, uint32_t client) {
    return static_cast<int32_t>(rd32(rdram, client + kPlayerSampleTime) - rd32(rdram, driver + kDriverCurrentSample));
}

bool client_due(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t chosen = frame_rd(rdram, ctx, kChosen);
    return chosen != 0 && client_difference(rdram, frame_rd(rdram, ctx, kDriver), chosen) <
                              static_cast<int32_t>(frame_rd(rdram, ctx, kRemaining));
}

}  // namespace

void time_to_samples(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800399A8);
    const int32_t rate = rd32s(rdram, u32(ctx->a0) + kDriverOutputRate);
    const int32_t samples = usec_to_samples(rdram, s32(ctx->a1), rate, kRampUsecPerSecond);
    ctx->v0 = samples & -16;
}

void pvoice_free(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039A00, 0x80039A02, 0x80039A0A);
    ctx->sp -= 0x20;
    frame_wr(rdram, ctx, 0x18, u32(ctx->a0));
    frame_wr(rdram, ctx, 0x1C, u32(ctx->a1));
    ctx->a0 = ctx->a1;
    DEDARA_CALL(0x80039A02, 0x80039820, list_unlink);
    ctx->a0 = reg(frame_rd(rdram, ctx, 0x1C));
    ctx->a1 = reg(frame_rd(rdram, ctx, 0x18) + kDriverReleasedVoices);
    DEDARA_CALL(0x80039A0A, 0x80039850, list_link);
    ctx->sp += 0x20;
}

void param_free(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039A98);
    const uint32_t driver = rd32(rdram, kSynthDriverPointer);
    const uint32_t update = u32(ctx->a0);
    wr32(rdram, update + kUpdateNext, rd32(rdram, driver + kDriverFreeUpdates));
    wr32(rdram, driver + kDriverFreeUpdates, update);
}

void param_alloc(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039AB0);
    const uint32_t driver = rd32(rdram, kSynthDriverPointer);
    const uint32_t update = rd32(rdram, driver + kDriverFreeUpdates);
    if (update != 0) {
        wr32(rdram, driver + kDriverFreeUpdates, rd32(rdram, update + kUpdateNext));
        wr32(rdram, update + kUpdateNext, 0);
    }
    ctx->v0 = reg(update);
}

void pvoice_recycle(uint8_t* rdram, uint32_t driver) {
    uint32_t steps = 0;
    for (uint32_t v = rd32(rdram, driver + kDriverReleasedVoices); v != 0;
         v = rd32(rdram, driver + kDriverReleasedVoices)) {
        list_walk_step(steps, "released voice list of the synthesizer", driver);
        node_unlink(rdram, v);
        node_link(rdram, v, driver + kDriverFreeVoices);
    }
}

void synth_frame(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80039AE8, 0x80039AEA, 0x80039AF2, 0x80039AFA);
    ctx->sp -= kFrameSize;
    frame_wr(rdram, ctx, kStart, u32(ctx->a0));
    frame_wr(rdram, ctx, kCommands, u32(ctx->a0));
    frame_wr(rdram, ctx, kCountAddress, u32(ctx->a1));
    frame_wr(rdram, ctx, kOut, u32(ctx->a2));
    frame_wr(rdram, ctx, kRemaining, u32(ctx->a3));
    frame_wr(rdram, ctx, kDriver, rd32(rdram, kSynthDriverPointer));
    if (rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverPlayers) == 0) {
        wr32(rdram, frame_rd(rdram, ctx, kCountAddress), 0);
        ctx->v0 = reg(frame_rd(rdram, ctx, kStart));
        ctx->sp += kFrameSize;
        return;
    }

    // Every client whose time falls inside the frame acts before any output is made.
    frame_wr(rdram, ctx, kChosen, choose_client(rdram, frame_rd(rdram, ctx, kDriver)));
    frame_wr(rdram, ctx, kCalls, 0);
    while (client_due(rdram, ctx)) {
        if (frame_rd(rdram, ctx, kCalls) >= kFrameHandlerCallLimit) {
            // A client that never moves past the frame would hold it for ever.
            if (!g_handler_limit_logged.exchange(true)) {
                std::fprintf(stderr,
                             "[bmk] audio: the client at %08X keeps asking for times inside the frame; "
                             "its frame stopped calling clients after %u calls\n",
                             frame_rd(rdram, ctx, kChosen), kFrameHandlerCallLimit);
            }
            break;
        }
        {
            const uint32_t chosen = frame_rd(rdram, ctx, kChosen);
            wr32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverParamTime,
                 rd32(rdram, chosen + kPlayerSampleTime) & ~15u);
            ctx->a0 = reg(chosen);
            ctx->t9 = reg(rd32(rdram, chosen + kPlayerHandler));
        }
        DEDARA_CALL_INDIRECT(0x80039AEA, ctx->t9);
        {
            const uint32_t driver = frame_rd(rdram, ctx, kDriver);
            const uint32_t chosen = frame_rd(rdram, ctx, kChosen);
            const int32_t samples =
                usec_to_samples(rdram, s32(ctx->v0), rd32s(rdram, driver + kDriverOutputRate), kClientUsecPerSecond);
            wr32(rdram, chosen + kPlayerSampleTime, rd32(rdram, chosen + kPlayerSampleTime) + static_cast<uint32_t>(samples));
            frame_wr(rdram, ctx, kCalls, frame_rd(rdram, ctx, kCalls) + 1);
            frame_wr(rdram, ctx, kChosen, choose_client(rdram, driver));
        }
    }
    if (frame_rd(rdram, ctx, kChosen) != 0) {
        wr32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverParamTime,
             rd32(rdram, frame_rd(rdram, ctx, kChosen) + kPlayerSampleTime));
    }

    // Output passes, each opened by the segment command.
    dedara::sh(rdram, ctx->sp + kScratch, 0);
    while (static_cast<int32_t>(frame_rd(rdram, ctx, kRemaining)) > 0) {
        {
            const uint32_t driver = frame_rd(rdram, ctx, kDriver);
            const int32_t remaining = static_cast<int32_t>(frame_rd(rdram, ctx, kRemaining));
            const int32_t max_pass = rd32s(rdram, driver + kDriverMaxPassSamples);
            frame_wr(rdram, ctx, kPass, static_cast<uint32_t>(max_pass < remaining ? max_pass : remaining));
            const uint32_t cmd = frame_rd(rdram, ctx, kCommands);
            put_command(rdram, cmd, kAudioOpSegment << 24, 0);
            const uint32_t stage = rd32(rdram, driver + kDriverOutputStage);
            ctx->a0 = reg(stage);
            ctx->a1 = kStageReqSetOutput;
            ctx->a2 = reg(frame_rd(rdram, ctx, kOut));
            ctx->t9 = reg(rd32(rdram, stage + kStageParam));
        }
        DEDARA_CALL_INDIRECT(0x80039AF2, ctx->t9);
        {
            const uint32_t driver = frame_rd(rdram, ctx, kDriver);
            const uint32_t stage = rd32(rdram, driver + kDriverOutputStage);
            ctx->a0 = reg(stage);
            ctx->a1 = ctx->sp + kScratch;
            ctx->a2 = reg(frame_rd(rdram, ctx, kPass));
            ctx->a3 = reg(rd32(rdram, driver + kDriverCurrentSample));
            frame_wr(rdram, ctx, kArgCommands, frame_rd(rdram, ctx, kCommands) + 8);
            ctx->t9 = reg(rd32(rdram, stage + kStagePull));
        }
        DEDARA_CALL_INDIRECT(0x80039AFA, ctx->t9);
        {
            const uint32_t driver = frame_rd(rdram, ctx, kDriver);
            const uint32_t m = frame_rd(rdram, ctx, kPass);
            frame_wr(rdram, ctx, kCommands, u32(ctx->v0));
            frame_wr(rdram, ctx, kRemaining, frame_rd(rdram, ctx, kRemaining) - m);
            frame_wr(rdram, ctx, kOut, frame_rd(rdram, ctx, kOut) + 4 * m);
            wr32(rdram, driver + kDriverCurrentSample, rd32(rdram, driver + kDriverCurrentSample) + m);
        }
    }
    {
        const uint32_t cmd = frame_rd(rdram, ctx, kCommands);
        wr32(rdram, frame_rd(rdram, ctx, kCountAddress),
             static_cast<uint32_t>(static_cast<int32_t>(cmd - frame_rd(rdram, ctx, kStart)) >> 3));
        pvoice_recycle(rdram, frame_rd(rdram, ctx, kDriver));
        ctx->v0 = reg(cmd);
    }
    ctx->sp += kFrameSize;
}

// pvoice_recycle is a plain helper of synth_frame: no entry of its own, it never blocks.
DEDARA_REGISTER(kSectionResident, 0x800399A8, dedara::kSizeToNext, time_to_samples);
DEDARA_REGISTER(kSectionResident, 0x80039A00, dedara::kSizeToNext, pvoice_free);
DEDARA_REGISTER(kSectionResident, 0x80039A98, dedara::kSizeToNext, param_free);
DEDARA_REGISTER(kSectionResident, 0x80039AB0, dedara::kSizeToNext, param_alloc);
DEDARA_REGISTER(kSectionResident, 0x80039AE8, dedara::kSizeToNext, synth_frame);

}  // namespace bmk::translated
