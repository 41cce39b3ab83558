// The resampler stage of a voice: asks its source for as many samples as the pitch ratio
// consumes, carries the fraction of the read position from pull to pull, and writes the
// resample command; in pass-through mode it copies the source's samples as they are.
#include "stage_kit.h"
#include "translated/audio/synth.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;
using os_vram::kVirtualToPhysical;

namespace {

// The first four arguments travel in a0 to a3; the fifth is passed on the stack, at this offset
// from the caller's sp.
constexpr uint32_t kArg5 = 0x10;
constexpr uint32_t kInitFrame = 0x20, kInitStage = 0x18, kInitHeap = 0x1C;
// Pull frame: arguments, then the source's own offset variable (a halfword).
constexpr uint32_t kPullFrame = 0x38;
// The pull's arguments are copied to these slots because the source's pull may change the
// registers that brought them.
constexpr uint32_t kStage = 0x18, kOutVar = 0x1C, kCount = 0x20, kSampleTime = 0x24, kCommands = 0x28;
constexpr uint32_t kSourceOffset = 0x2C, kPitch = 0x30;
constexpr uint32_t kDecodedSamples = 0x140;

uint32_t fr(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return frame_rd(rdram, ctx, off); }

// Resampling pull, steps 1-3: clamp and quantise the ratio, count the input; returns m.
int32_t plan_resample(uint8_t* rdram, uint32_t stage, int32_t n, uint32_t* pitch) {
    // The ratio is input samples per output sample: above 1.0 the source is read faster and the
    // pitch rises.
    float ratio = rdf(rdram, stage + kResamplerPitch);
    // The clamped ratio is written back to the stage, so later pulls start from it until a new
    // pitch is set.
    if (static_cast<double>(ratio) > rdd(rdram, kResampleClampLimit)) {
        ratio = rdf(rdram, kResampleClampRatio);
        wrf(rdram, stage + kResamplerPitch, ratio);
    }
    // Cuts the ratio to steps of 1/32768, the form the command carries: 1.00001 becomes 32768,
    // which is 1.0. The rounded value is stored and used below, so the samples counted here agree
    // with those the command consumes.
    const int32_t k = dedara::trunc_w_s(ratio * 32768.0f);
    ratio = static_cast<float>(k) / 32768.0f;
    wrf(rdram, stage + kResamplerPitch, ratio);
    *pitch = static_cast<uint32_t>(k);
    // The fraction left from the last pull is added before truncating, so no input is lost or
    // counted twice. With 3 outputs at ratio 0.75 and a fraction of 0.5, x is 2.75: 2 samples are
    // taken and 0.75 is kept. The next pull has x = 3.0, takes 3 and keeps 0.
    const float x = static_cast<float>(n) * ratio + rdf(rdram, stage + kResamplerFraction);
    const int32_t m = dedara::trunc_w_s(x);
    wrf(rdram, stage + kResamplerFraction, x - static_cast<float>(m));
    return m;
}

// Prepares a pull from the source, whose routine is left in t9 for the indirect call. The source
// gets the address of a halfword in this frame to report where its samples lie, so the pull frame
// must be open and its slots filled.
void source_pull_args(uint8_t* rdram, DedaraContext* ctx, int32_t count) {
    const uint32_t source = rd32(rdram, fr(rdram, ctx, kStage) + kStageSource);
    ctx->a0 = reg(source);
    ctx->a1 = ctx->sp + kSourceOffset;
    ctx->a2 = count;
    ctx->a3 = reg(fr(rdram, ctx, kSampleTime));
    frame_wr(rdram, ctx, kArg5, fr(rdram, ctx, kCommands));
    ctx->t9 = reg(rd32(rdram, source + kStagePull));
}

}  // namespace

void resampler_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EBFC, 0x8003EC1C, 0x8003EC38);
    ctx->sp -= kInitFrame;
    frame_wr(rdram, ctx, kInitStage, u32(ctx->a0));
    frame_wr(rdram, ctx, kInitHeap, u32(ctx->a1));
    // a0 still holds the stage from the caller, so only the other arguments of filter_init are
    // set.
    ctx->a1 = reg(kResamplerPull);
    ctx->a2 = reg(kResamplerParam);
    ctx->a3 = kStageTypeResampler;
    DEDARA_CALL(0x8003EC1C, 0x800419C0, filter_init);
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(fr(rdram, ctx, kInitHeap));
    ctx->a3 = 1;
    frame_wr(rdram, ctx, kArg5, 32u);
    DEDARA_CALL(0x8003EC38, 0x800375F0, audio_heap_alloc);
    {
        const uint32_t stage = fr(rdram, ctx, kInitStage);
        // The allocator's result in v0 becomes the state that carries the resampler from one
        // command to the next. The init flag starts at 1, so the first command begins a fresh
        // state, and the ratio of 1.0 keeps the pitch unchanged until one is set.
        wr32(rdram, stage + kResamplerState, u32(ctx->v0));
        wr32(rdram, stage + kResamplerNeedsInit, 1);
        wr32(rdram, stage + kResamplerStarted, 0);
        wr32(rdram, stage + kResamplerPassThrough, 0);
        wr32(rdram, stage + kResamplerReserved0, 0);
        wr32(rdram, stage + kResamplerReserved1, 0);
        wrf(rdram, stage + kResamplerFraction, 0.0f);
        wrf(rdram, stage + kResamplerPitch, 1.0f);
    }
    ctx->sp += kInitFrame;
}

// Handles the requests meant for this stage and passes reset, start and unknown ones on to the
// source, so they travel along the chain. It returns 0 for every request.
void resampler_param(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003FFD0, 0x80040034, 0x80040064, 0x800400A0);
    ctx->sp -= 0x18;
    {
        // The locals stay inside this block and the indirect calls come after it, because a jump
        // to a call may not cross their initialisation.
        const uint32_t stage = u32(ctx->a0);
        const uint32_t source = rd32(rdram, stage + kStageSource);
        switch (s32(ctx->a1)) {
            case kStageReqSetSource: wr32(rdram, stage + kStageSource, u32(ctx->a2)); goto done;
            case kStageReqReset:
                // The stage's own state is reset before the source's. The pitch and the source
                // itself are kept.
                wr32(rdram, stage + kResamplerNeedsInit, 1);
                wr32(rdram, stage + kResamplerStarted, 0);
                wr32(rdram, stage + kResamplerPassThrough, 0);
                wrf(rdram, stage + kResamplerFraction, 0.0f);
                // Without a source there is nothing to pass the request to, and the routine to
                // call could not be read.
                if (source == 0) goto done;
                ctx->a0 = reg(source);
                // a1 still holds the request, so the source receives the same one, with 0 as its
                // value.
                ctx->a2 = 0;
                ctx->t9 = reg(rd32(rdram, source + kStageParam));
                goto reset;
            case kStageReqStart:
                wr32(rdram, stage + kResamplerStarted, 1);
                if (source == 0) goto done;
                ctx->a0 = reg(source);
                ctx->a2 = 0;
                ctx->t9 = reg(rd32(rdram, source + kStageParam));
                goto start;
            // The ratio comes as float bits in an integer register, so the word is stored
            // unchanged. Clamping waits until the next resampling pull.
            case kStageReqSetPitch: wr32(rdram, stage + kResamplerPitch, u32(ctx->a2)); goto done;
            // Pass-through has no request to turn it off here; a reset clears it.
            case kStageReqPassThrough: wr32(rdram, stage + kResamplerPassThrough, 1); goto done;
            default:
                // a1 and a2 are left alone, so the source sees the unknown request exactly as it
                // came.
                if (source == 0) goto done;
                ctx->a0 = reg(source);
                ctx->t9 = reg(rd32(rdram, source + kStageParam));
                goto forward;
        }
    }
reset:
    DEDARA_CALL_INDIRECT(0x80040034, ctx->t9);
    goto done;
start:
    DEDARA_CALL_INDIRECT(0x80040064, ctx->t9);
    goto done;
forward:
    DEDARA_CALL_INDIRECT(0x800400A0, ctx->t9);
done:
    ctx->v0 = 0;
    ctx->sp += 0x18;
}

// Writes the commands for one block and returns the place after the last one in v0. The source's
// commands come first, since it is called before this stage writes its own.
void resampler_pull(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800400BC, 0x8004010C, 0x8004020C, 0x80040294);
    {
        // The fifth argument has to be read before sp moves; after the 0x38-byte frame is opened
        // it would lie at 0x48.
        const uint32_t commands = dedara::lwu(rdram, ctx->sp + 0x10);
        ctx->sp -= kPullFrame;
        frame_wr(rdram, ctx, kStage, u32(ctx->a0));
        frame_wr(rdram, ctx, kOutVar, u32(ctx->a1));
        frame_wr(rdram, ctx, kCount, u32(ctx->a2));
        frame_wr(rdram, ctx, kSampleTime, u32(ctx->a3));
        frame_wr(rdram, ctx, kCommands, commands);
        dedara::sh(rdram, ctx->sp + kSourceOffset, kDecodedSamples);
    }
    // A request for no samples returns the command pointer unchanged, without calling the source
    // or touching the fraction.
    if (fr(rdram, ctx, kCount) == 0) {
        ctx->v0 = reg(fr(rdram, ctx, kCommands));
        ctx->sp += kPullFrame;
        return;
    }
    if (rd32(rdram, fr(rdram, ctx, kStage) + kResamplerPassThrough) != 0) {
        // No ratio applies here, so the source is asked for exactly the number of samples wanted.
        source_pull_args(rdram, ctx, static_cast<int32_t>(fr(rdram, ctx, kCount)));
        DEDARA_CALL_INDIRECT(0x8004010C, ctx->t9);
        {
            const uint32_t p = u32(ctx->v0);
            const int32_t from = dedara::lh(rdram, ctx->sp + kSourceOffset);
            const uint32_t to = static_cast<uint32_t>(rd16s(rdram, fr(rdram, ctx, kOutVar)));
            // The offset is sign-extended, so it is masked to 24 bits to keep it out of the
            // operation code. The count is in bytes at two per sample: 160 samples make 320. One
            // command takes 8 bytes, hence the return of p + 8.
            put_command(rdram, p, op_word(kAudioOpMove, static_cast<uint32_t>(from) & 0xFFFFFFu),
                        (to << 16) | ((2u * fr(rdram, ctx, kCount)) & 0xFFFFu));
            ctx->v0 = reg(p + 8);
        }
        ctx->sp += kPullFrame;
        return;
    }
    {
        uint32_t pitch = 0;
        const int32_t m = plan_resample(rdram, fr(rdram, ctx, kStage), static_cast<int32_t>(fr(rdram, ctx, kCount)), &pitch);
        // The quantised ratio is kept in the frame because the source is called before the command
        // that needs it is written.
        frame_wr(rdram, ctx, kPitch, pitch);
        source_pull_args(rdram, ctx, m);
    }
    DEDARA_CALL_INDIRECT(0x8004020C, ctx->t9);
    {
        const uint32_t p = u32(ctx->v0);
        // The slot now holds the place after the source's commands, replacing the pointer this
        // pull was given.
        frame_wr(rdram, ctx, kCommands, p);
        const uint32_t from = dedara::lhu(rdram, ctx->sp + kSourceOffset);
        const uint32_t to = static_cast<uint32_t>(rd16s(rdram, fr(rdram, ctx, kOutVar)));
        // The buffer command goes first because it sets the input, the output and the output byte
        // count for the resample command after it.
        put_command(rdram, p, op_word(kAudioOpSetBuffer, from), (to << 16) | ((2u * fr(rdram, ctx, kCount)) & 0xFFFEu));
        ctx->a0 = reg(rd32(rdram, fr(rdram, ctx, kStage) + kResamplerState));
    }
    // The command takes the state's physical address; the result comes back in v0 and is used just
    // below.
    DEDARA_CALL_VRAM(0x80040294, kVirtualToPhysical);
    {
        const uint32_t stage = fr(rdram, ctx, kStage);
        const uint32_t p = fr(rdram, ctx, kCommands);
        // The init flag goes into bits 16 to 23 of the command, above the 16-bit ratio. It is 1
        // for the first pull after a reset and is cleared once written, so later commands continue
        // from the saved state.
        const uint32_t flags = rd32(rdram, stage + kResamplerNeedsInit) & 0xFFu;
        put_command(rdram, p + 8, op_word(kAudioOpResample, (flags << 16) | (fr(rdram, ctx, kPitch) & 0xFFFFu)),
                    u32(ctx->v0));
        wr32(rdram, stage + kResamplerNeedsInit, 0);
        // Two commands of 8 bytes each follow the source's.
        ctx->v0 = reg(p + 16);
    }
    ctx->sp += kPullFrame;
}

// The stage's pull and param routines are also handed to filter_init as kResamplerPull and
// kResamplerParam, so they are reached through pointers held by the stage.
DEDARA_REGISTER(kSectionResident, 0x8003EBFC, dedara::kSizeToNext, resampler_init);
DEDARA_REGISTER(kSectionResident, 0x8003FFD0, dedara::kSizeToNext, resampler_param);
DEDARA_REGISTER(kSectionResident, 0x800400BC, dedara::kSizeToNext, resampler_pull);

}  // namespace bmk::translated
