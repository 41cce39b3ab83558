// The first stage of a voice: fetches the voice's wave from the cartridge through the
// sample-DMA callback and writes the commands that load it and, for ADPCM waves, decode
// it; carries the wave's loop and clears what a request asks for past the wave's end.
#include <cstdio>

#include "stage_kit.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

void audio::stage_data_fault(const char* text, uint32_t stage) {
    char message[200];
    std::snprintf(message, sizeof message, "audio: the stage at %08X %s", stage, text);
    dedara::fatal_error("audio stage", __LINE__, message);
}

namespace {

constexpr uint32_t kArg5 = 0x10;  // outgoing stack word

// Constructor frame.
constexpr uint32_t kInitFrame = 0x28, kInitStage = 0x18, kInitCtor = 0x1C, kInitHeap = 0x20;

// Pull frames: the pull's arguments, the working values, the saved registers.
constexpr uint32_t kPullFrame = 0x98;
constexpr uint32_t kStage = 0x18, kOutVar = 0x1C, kCount = 0x20, kCommands = 0x24;
constexpr uint32_t kSpan = 0x28;     // N: samples of the current section
constexpr uint32_t kRemain = 0x2C;   // R
constexpr uint32_t kDest = 0x30;     // B (ADPCM) or S (raw): where the next section goes
constexpr uint32_t kFrames = 0x34;   // F
constexpr uint32_t kScratch = 0x38;  // S of an ADPCM pass
constexpr uint32_t kBytes = 0x3C;
constexpr uint32_t kZero = 0x40;
constexpr uint32_t kLeft = 0x44;
constexpr uint32_t kOver = 0x48;
constexpr uint32_t kPasses = 0x4C;
constexpr uint32_t kAlign = 0x50;
constexpr uint32_t kShift = 0x54;  // d of a raw pass
constexpr uint32_t kSaved = 0x58;

uint32_t fr(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return frame_rd(rdram, ctx, off); }
int32_t frs(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) {
    return static_cast<int32_t>(frame_rd(rdram, ctx, off));
}
void fw(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { frame_wr(rdram, ctx, off, v); }
void fw(uint8_t* rdram, DedaraContext* ctx, uint32_t off, int32_t v) { frame_wr(rdram, ctx, off, static_cast<uint32_t>(v)); }

void open_pull(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t commands = dedara::lwu(rdram, ctx->sp + 0x10);
    ctx->sp -= kPullFrame;
    save_sregs(rdram, ctx, kSaved);
    fw(rdram, ctx, kStage, u32(ctx->a0));
    fw(rdram, ctx, kOutVar, u32(ctx->a1));
    fw(rdram, ctx, kCount, u32(ctx->a2));
    fw(rdram, ctx, kCommands, commands);
    fw(rdram, ctx, kPasses, 0u);
}
void close_pull(uint8_t* rdram, DedaraContext* ctx) {
    ctx->v0 = reg(fr(rdram, ctx, kCommands));
    restore_sregs(rdram, ctx, kSaved);
    ctx->sp += kPullFrame;
}

uint32_t st(const uint8_t* rdram, const DedaraContext* ctx, uint32_t field) {
    return rd32(rdram, fr(rdram, ctx, kStage) + field);
}
void st_set(uint8_t* rdram, DedaraContext* ctx, uint32_t field, uint32_t v) {
    wr32(rdram, fr(rdram, ctx, kStage) + field, v);
}
int32_t out_offset(const uint8_t* rdram, const DedaraContext* ctx) { return rd16s(rdram, fr(rdram, ctx, kOutVar)); }
void set_out_offset(uint8_t* rdram, DedaraContext* ctx, int32_t v) {
    wr16(rdram, fr(rdram, ctx, kOutVar), static_cast<uint32_t>(v));
}

// The pull crosses the loop end: sample_pos + n passes loop_end with passes left.
bool crosses_loop(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t n = fr(rdram, ctx, kCount);
    return st(rdram, ctx, kDecoderSamplePos) + n > st(rdram, ctx, kDecoderLoopEnd) &&
           st(rdram, ctx, kDecoderLoopCount) != 0;
}

// One more pass of a loop inside this pull. Every pass of a loop of at least one sample
// delivers a sample, so a pull of n samples makes at most n passes; a loop that delivers
// nothing per pass would never end the pull.
void count_pass(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t passes = fr(rdram, ctx, kPasses) + 1;
    fw(rdram, ctx, kPasses, passes);
    if (passes > fr(rdram, ctx, kCount) + 1) {
        stage_data_fault("loops without end: its wave's loop delivers no sample per pass", fr(rdram, ctx, kStage));
    }
}

// Takes one pass from the loop count unless it loops for ever or has none left.
void spend_loop_count(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t count = static_cast<int32_t>(st(rdram, ctx, kDecoderLoopCount));
    if (count != -1 && count != 0) st_set(rdram, ctx, kDecoderLoopCount, static_cast<uint32_t>(count - 1));
}

uint32_t loop_length(const uint8_t* rdram, const DedaraContext* ctx) {
    return st(rdram, ctx, kDecoderLoopEnd) - st(rdram, ctx, kDecoderLoopStart);
}

// Sets up adpcm_decode_chunk's registers.
void decode_args(uint8_t* rdram, DedaraContext* ctx, int32_t fetch, uint32_t flags, int32_t out, int32_t samples) {
    ctx->s0 = reg(fr(rdram, ctx, kCommands));
    ctx->s1 = fetch;
    ctx->s2 = reg(fr(rdram, ctx, kStage));
    ctx->s3 = 0;
    ctx->s4 = static_cast<int64_t>(flags);
    ctx->s5 = out;
    ctx->s6 = samples;
}

// Sets up the sample-DMA callback's call for `bytes` from rom_pos.
void dma_args(uint8_t* rdram, DedaraContext* ctx, uint32_t stage, int32_t bytes) {
    ctx->a0 = reg(rd32(rdram, stage + kDecoderRomPos));
    ctx->a1 = bytes;
    ctx->a2 = reg(rd32(rdram, stage + kDecoderDmaContext));
    ctx->t9 = reg(rd32(rdram, stage + kDecoderDmaCallback));
}

// After the callback: the load of a raw section into `offset`; keeps the alignment.
void raw_load(uint8_t* rdram, DedaraContext* ctx, int32_t offset, int32_t bytes) {
    const uint32_t address = u32(ctx->v0);
    const uint32_t align = address & 7u;
    const uint32_t cmd = fr(rdram, ctx, kCommands);
    const uint32_t count = (((static_cast<uint32_t>(bytes) + align) & ~7u) + 8u) & 0xFFF8u;
    put_command(rdram, cmd, op_word(kAudioOpSetBuffer, static_cast<uint32_t>(offset) & 0xFFFFu), count);
    put_command(rdram, cmd + 8, op_word(kAudioOpLoad, 0), address - align);
    fw(rdram, ctx, kCommands, cmd + 16);
    fw(rdram, ctx, kAlign, align);
}

}  // namespace

void adpcm_load_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EC84, 0x8003ECAC, 0x8003ECC8, 0x8003ECE8, 0x8003ECFC);
    ctx->sp -= kInitFrame;
    fw(rdram, ctx, kInitStage, u32(ctx->a0));
    fw(rdram, ctx, kInitCtor, u32(ctx->a1));
    fw(rdram, ctx, kInitHeap, u32(ctx->a2));
    ctx->a1 = reg(kAdpcmLoadPull);
    ctx->a2 = reg(kAdpcmLoadParam);
    ctx->a3 = kStageTypeAdpcmLoad;
    DEDARA_CALL(0x8003ECAC, 0x800419C0, filter_init);
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(fr(rdram, ctx, kInitHeap));
    ctx->a3 = 1;
    fw(rdram, ctx, kArg5, 32u);
    DEDARA_CALL(0x8003ECC8, 0x800375F0, audio_heap_alloc);
    wr32(rdram, fr(rdram, ctx, kInitStage) + kDecoderState, u32(ctx->v0));
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(fr(rdram, ctx, kInitHeap));
    ctx->a3 = 1;
    fw(rdram, ctx, kArg5, 32u);
    DEDARA_CALL(0x8003ECE8, 0x800375F0, audio_heap_alloc);
    wr32(rdram, fr(rdram, ctx, kInitStage) + kDecoderLoopState, u32(ctx->v0));
    ctx->a0 = reg(fr(rdram, ctx, kInitStage) + kDecoderDmaContext);
    ctx->t9 = reg(fr(rdram, ctx, kInitCtor));
    DEDARA_CALL_INDIRECT(0x8003ECFC, ctx->t9);
    {
        const uint32_t stage = fr(rdram, ctx, kInitStage);
        wr32(rdram, stage + kDecoderDmaCallback, u32(ctx->v0));
        wr32(rdram, stage + kDecoderFramePos, 0);
        wr32(rdram, stage + kDecoderFirstDecode, 1);
        wr32(rdram, stage + kDecoderRomPos, 0);
    }
    ctx->sp += kInitFrame;
}

namespace {

// The loop fields from a wave's loop record, or 0 without one; true when there is one.
bool take_loop(uint8_t* rdram, uint32_t stage, uint32_t loop) {
    wr32(rdram, stage + kDecoderLoopStart, loop ? rd32(rdram, loop + kLoopStart) : 0);
    wr32(rdram, stage + kDecoderLoopEnd, loop ? rd32(rdram, loop + kLoopEnd) : 0);
    wr32(rdram, stage + kDecoderLoopCount, loop ? rd32(rdram, loop + kLoopCount) : 0);
    return loop != 0;
}

// Requests 4 and 5 up to the copy of the loop state; true when the copy follows, with
// its arguments set.
bool decoder_request(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t stage = u32(ctx->a0);
    const int32_t code = s32(ctx->a1);
    if (code == kStageReqReset) {
        wr32(rdram, stage + kDecoderFramePos, 0);
        wr32(rdram, stage + kDecoderFirstDecode, 1);
        wr32(rdram, stage + kDecoderSamplePos, 0);
        const uint32_t wave = rd32(rdram, stage + kDecoderWave);
        if (wave != 0) {
            wr32(rdram, stage + kDecoderRomPos, rd32(rdram, wave + kWaveRom));
            const uint32_t kind = rd8(rdram, wave + kWaveKind);
            const uint32_t loop = rd32(rdram, wave + kWaveLoop);
            if ((kind == kWaveKindAdpcm || kind == kWaveKindRaw16) && loop != 0) {
                wr32(rdram, stage + kDecoderLoopCount, rd32(rdram, loop + kLoopCount));
            }
        }
        return false;
    }
    if (code != kStageReqSetWaveTable) return false;
    const uint32_t wave = u32(ctx->a2);
    wr32(rdram, stage + kDecoderWave, wave);
    wr32(rdram, stage + kDecoderSamplePos, 0);
    wr32(rdram, stage + kDecoderRomPos, rd32(rdram, wave + kWaveRom));
    const uint32_t kind = rd8(rdram, wave + kWaveKind);
    const uint32_t loop = rd32(rdram, wave + kWaveLoop);
    if (kind == kWaveKindAdpcm) {
        wr32(rdram, stage + kStagePull, kAdpcmLoadPull);
        wr32(rdram, wave + kWaveLength, static_cast<uint32_t>(rd32s(rdram, wave + kWaveLength) / 9 * 9));
        const uint32_t book = rd32(rdram, wave + kWaveCodebook);
        wr32(rdram, stage + kDecoderCodebookBytes,
             rd32(rdram, book + kCodebookOrder) * 16u * rd32(rdram, book + kCodebookPredictors));
        if (!take_loop(rdram, stage, loop)) return false;
        ctx->a0 = reg(loop + kLoopState);
        ctx->a1 = reg(rd32(rdram, stage + kDecoderLoopState));
        ctx->a2 = 32;
        return true;
    }
    if (kind == kWaveKindRaw16) {
        wr32(rdram, stage + kStagePull, kRaw16LoadPull);
        take_loop(rdram, stage, loop);
    }
    return false;
}

}  // namespace

void adpcm_load_param(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003F480, 0x8003F578);
    ctx->sp -= 0x18;
    if (decoder_request(rdram, ctx)) {
        DEDARA_CALL(0x8003F578, 0x80041190, audio_copy);
    }
    ctx->sp += 0x18;
}

void adpcm_decode_chunk(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003FA00, 0x8003FA30);
    ctx->sp -= 0x20;
    ctx->s3 = sext16(u32(ctx->s3));
    ctx->s5 = sext16(u32(ctx->s5));
    dedara::sw(rdram, ctx->sp + 0x18, 0);  // alignment of the fetched bytes
    if (s32(ctx->s1) > 0) {
        dma_args(rdram, ctx, u32(ctx->s2), s32(ctx->s1));
        DEDARA_CALL_INDIRECT(0x8003FA30, ctx->t9);
        {
            const uint32_t address = u32(ctx->v0);
            const uint32_t align = address & 7u;
            const uint32_t cmd = u32(ctx->s0);
            const uint32_t count = ((((u32(ctx->s1) + align) & ~7u) + 8u) & 0xFFFFu);
            put_command(rdram, cmd, op_word(kAudioOpSetBuffer, u32(ctx->s3) & 0xFFFFu), count);
            put_command(rdram, cmd + 8, op_word(kAudioOpLoad, 0), address - align);
            ctx->s0 = reg(cmd + 16);
            ctx->s1 = reg(u32(ctx->s1) + align);
            dedara::sw(rdram, ctx->sp + 0x18, align);
        }
    }
    {
        const uint32_t stage = u32(ctx->s2);
        const uint32_t align = dedara::lwu(rdram, ctx->sp + 0x18);
        uint32_t cmd = u32(ctx->s0);
        if (u32(ctx->s4) & 2u) {
            put_command(rdram, cmd, op_word(kAudioOpSetLoop, 0), physical(rd32(rdram, stage + kDecoderLoopState)));
            cmd += 8;
        }
        put_command(rdram, cmd, op_word(kAudioOpSetBuffer, (u32(ctx->s3) + align) & 0xFFFFu),
                    (u32(ctx->s5) << 16) | ((2u * u32(ctx->s6)) & 0xFFFFu));
        put_command(rdram, cmd + 8, op_word(kAudioOpAdpcmDecode, (u32(ctx->s4) & 0xFFu) << 16),
                    physical(rd32(rdram, stage + kDecoderState)));
        wr32(rdram, stage + kDecoderFirstDecode, 0);
        ctx->s0 = reg(cmd + 16);
        ctx->v0 = ctx->s0;
    }
    ctx->sp += 0x20;
}

namespace {

// Step 4 of an ADPCM pull over N samples: the samples waiting in the last frame and the
// frames and bytes still to fetch.
void plan_frames(uint8_t* rdram, DedaraContext* ctx, int32_t span) {
    const int32_t frame_pos = static_cast<int32_t>(st(rdram, ctx, kDecoderFramePos));
    const int32_t left = frame_pos != 0 ? 16 - frame_pos : 0;
    int32_t need = span - left;
    if (need < 0) need = 0;
    const int32_t frames = (need + 15) >> 4;
    fw(rdram, ctx, kSpan, span);
    fw(rdram, ctx, kLeft, left);
    fw(rdram, ctx, kRemain, need);  // the chunk's sample count until the passes begin
    fw(rdram, ctx, kFrames, frames);
    fw(rdram, ctx, kBytes, 9 * frames);
}

// Moves the output offset past the samples of the frame decoded last.
void skip_to_delivered(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t frame_pos = static_cast<int32_t>(st(rdram, ctx, kDecoderFramePos));
    set_out_offset(rdram, ctx, out_offset(rdram, ctx) + (frame_pos != 0 ? 2 * frame_pos : 32));
}

// The codebook load that opens an ADPCM pull.
void load_codebook(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t cmd = fr(rdram, ctx, kCommands);
    const uint32_t book = rd32(rdram, st(rdram, ctx, kDecoderWave) + kWaveCodebook);
    put_command(rdram, cmd, op_word(kAudioOpLoadTable, st(rdram, ctx, kDecoderCodebookBytes) & 0xFFFFFFu),
                physical(book + kCodebookTable));
    fw(rdram, ctx, kCommands, cmd + 8);
}

// Single chunk: how much of the fetch lies past the wave, and how many samples cannot be
// decoded; true when there is something to decode.
bool plan_single(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t wave = st(rdram, ctx, kDecoderWave);
    const int32_t bytes = frs(rdram, ctx, kBytes);
    const int32_t frames = frs(rdram, ctx, kFrames);
    const int32_t left = frs(rdram, ctx, kLeft);
    const uint32_t end = st(rdram, ctx, kDecoderRomPos) + static_cast<uint32_t>(bytes);
    int32_t over = static_cast<int32_t>(end - (rd32(rdram, wave + kWaveRom) + rd32(rdram, wave + kWaveLength)));
    if (over < 0) over = 0;
    int32_t zero = over / 9 * 16;
    if (zero > 16 * frames + left) zero = 16 * frames + left;
    fw(rdram, ctx, kOver, over);
    fw(rdram, ctx, kZero, zero);
    return (zero & ~15) < frs(rdram, ctx, kCount);
}

// Rewinds to the loop start after the section up to the loop end.
void restart_at_loop(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t wave = st(rdram, ctx, kDecoderWave);
    const uint32_t start = st(rdram, ctx, kDecoderLoopStart);
    st_set(rdram, ctx, kDecoderFramePos, start & 15u);
    st_set(rdram, ctx, kDecoderRomPos, rd32(rdram, wave + kWaveRom) + 9u * ((start >> 4) + 1u));
    st_set(rdram, ctx, kDecoderSamplePos, start);
    fw(rdram, ctx, kDest, static_cast<uint32_t>(out_offset(rdram, ctx)));
    fw(rdram, ctx, kRemain, fr(rdram, ctx, kCount));
}

// Opens one ADPCM loop pass: scratch offset, the pass's span and its fetch.
void plan_pass(uint8_t* rdram, DedaraContext* ctx) {
    count_pass(rdram, ctx);
    const int32_t dest = frs(rdram, ctx, kDest);
    const int32_t span = frs(rdram, ctx, kSpan);
    fw(rdram, ctx, kScratch, (dest + 32 * (frs(rdram, ctx, kFrames) + 1)) & ~31);
    const int32_t remain = frs(rdram, ctx, kRemain) - span;
    fw(rdram, ctx, kRemain, remain);
    fw(rdram, ctx, kDest, dest + 2 * span);
    spend_loop_count(rdram, ctx);
    const uint32_t length = loop_length(rdram, ctx);
    const int32_t next = static_cast<uint32_t>(remain) < length ? remain : static_cast<int32_t>(length);
    int32_t need = next + static_cast<int32_t>(st(rdram, ctx, kDecoderFramePos)) - 16;
    if (need < 0) need = 0;
    fw(rdram, ctx, kSpan, next);
    fw(rdram, ctx, kFrames, (need + 15) >> 4);
    fw(rdram, ctx, kBytes, 9 * ((need + 15) >> 4));
    decode_args(rdram, ctx, frs(rdram, ctx, kBytes), st(rdram, ctx, kDecoderFirstDecode) | 2u, frs(rdram, ctx, kScratch),
                need);
}

// The move that puts a pass's samples after those delivered so far.
void move_pass(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t cmd = u32(ctx->v0);
    const uint32_t from = fr(rdram, ctx, kScratch) + 2u * st(rdram, ctx, kDecoderFramePos);
    put_command(rdram, cmd, op_word(kAudioOpMove, from & 0xFFFFFFu),
                (fr(rdram, ctx, kDest) << 16) | ((2u * fr(rdram, ctx, kSpan)) & 0xFFFFu));
    fw(rdram, ctx, kCommands, cmd + 8);
}

// The end of a crossing pull: the position after the last pass.
void finish_crossing(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t remain = fr(rdram, ctx, kRemain);
    st_set(rdram, ctx, kDecoderFramePos, (st(rdram, ctx, kDecoderFramePos) + remain) & 15u);
    st_set(rdram, ctx, kDecoderSamplePos, st(rdram, ctx, kDecoderSamplePos) + remain);
    st_set(rdram, ctx, kDecoderRomPos, st(rdram, ctx, kDecoderRomPos) + fr(rdram, ctx, kBytes));
}

}  // namespace

void adpcm_load_pull(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003FB2C, 0x8003FC5C, 0x8003FD9C, 0x8003FEC8);
    open_pull(rdram, ctx);
    if (fr(rdram, ctx, kCount) == 0) {
        close_pull(rdram, ctx);
        return;
    }
    load_codebook(rdram, ctx);
    if (crosses_loop(rdram, ctx)) {
        plan_frames(rdram, ctx, static_cast<int32_t>(st(rdram, ctx, kDecoderLoopEnd) - st(rdram, ctx, kDecoderSamplePos)));
        decode_args(rdram, ctx, frs(rdram, ctx, kBytes), st(rdram, ctx, kDecoderFirstDecode), out_offset(rdram, ctx),
                    frs(rdram, ctx, kRemain));
        DEDARA_CALL(0x8003FC5C, 0x8003FA00, adpcm_decode_chunk);
        fw(rdram, ctx, kCommands, u32(ctx->v0));
        skip_to_delivered(rdram, ctx);
        restart_at_loop(rdram, ctx);
        while (frs(rdram, ctx, kSpan) < frs(rdram, ctx, kRemain)) {
            plan_pass(rdram, ctx);
            DEDARA_CALL(0x8003FD9C, 0x8003FA00, adpcm_decode_chunk);
            move_pass(rdram, ctx);
        }
        finish_crossing(rdram, ctx);
        close_pull(rdram, ctx);
        return;
    }
    plan_frames(rdram, ctx, frs(rdram, ctx, kCount));
    fw(rdram, ctx, kShift, 0u);  // set when the chunk decoded
    if (plan_single(rdram, ctx)) {
        decode_args(rdram, ctx, frs(rdram, ctx, kBytes) - frs(rdram, ctx, kOver), st(rdram, ctx, kDecoderFirstDecode),
                    out_offset(rdram, ctx), 16 * frs(rdram, ctx, kFrames) - frs(rdram, ctx, kZero));
        DEDARA_CALL(0x8003FEC8, 0x8003FA00, adpcm_decode_chunk);
        {
            fw(rdram, ctx, kCommands, u32(ctx->v0));
            skip_to_delivered(rdram, ctx);
            const uint32_t n = fr(rdram, ctx, kCount);
            st_set(rdram, ctx, kDecoderFramePos, (st(rdram, ctx, kDecoderFramePos) + n) & 15u);
            st_set(rdram, ctx, kDecoderSamplePos, st(rdram, ctx, kDecoderSamplePos) + n);
            st_set(rdram, ctx, kDecoderRomPos, st(rdram, ctx, kDecoderRomPos) + fr(rdram, ctx, kBytes));
            fw(rdram, ctx, kShift, 1u);
        }
    } else {
        st_set(rdram, ctx, kDecoderFramePos, 0);
        st_set(rdram, ctx, kDecoderRomPos, st(rdram, ctx, kDecoderRomPos) + fr(rdram, ctx, kBytes));
    }
    {
        const int32_t zero = frs(rdram, ctx, kZero);
        if (zero != 0) {
            st_set(rdram, ctx, kDecoderFramePos, 0);
            int32_t at = out_offset(rdram, ctx);
            if (fr(rdram, ctx, kShift) != 0) at += 2 * (16 * frs(rdram, ctx, kFrames) + frs(rdram, ctx, kLeft) - zero);
            const uint32_t cmd = fr(rdram, ctx, kCommands);
            put_command(rdram, cmd, op_word(kAudioOpClear, static_cast<uint32_t>(at) & 0xFFFFFFu),
                        static_cast<uint32_t>(2 * zero));
            fw(rdram, ctx, kCommands, cmd + 8);
        }
    }
    close_pull(rdram, ctx);
}

namespace {

// Opens one raw loop pass; returns with the callback's arguments set.
void plan_raw_pass(uint8_t* rdram, DedaraContext* ctx) {
    count_pass(rdram, ctx);
    const int32_t span = frs(rdram, ctx, kSpan);
    const int32_t dest = frs(rdram, ctx, kDest) + frs(rdram, ctx, kBytes);
    const int32_t remain = frs(rdram, ctx, kRemain) - span;
    fw(rdram, ctx, kDest, dest);
    fw(rdram, ctx, kRemain, remain);
    spend_loop_count(rdram, ctx);
    const uint32_t length = loop_length(rdram, ctx);
    const int32_t next = static_cast<uint32_t>(remain) < length ? remain : static_cast<int32_t>(length);
    fw(rdram, ctx, kSpan, next);
    fw(rdram, ctx, kBytes, 2 * next);
    fw(rdram, ctx, kShift, (dest & 7) != 0 ? 8 - (dest & 7) : 0);
    dma_args(rdram, ctx, fr(rdram, ctx, kStage), 2 * next);
}

// After a raw pass's fetch: the load, and the move that slides a realigned section down.
void finish_raw_pass(uint8_t* rdram, DedaraContext* ctx) {
    const int32_t dest = frs(rdram, ctx, kDest);
    const int32_t shift = frs(rdram, ctx, kShift);
    raw_load(rdram, ctx, dest + shift, frs(rdram, ctx, kBytes));
    const uint32_t align = fr(rdram, ctx, kAlign);
    if (align != 0 || shift != 0) {
        const uint32_t cmd = fr(rdram, ctx, kCommands);
        put_command(rdram, cmd, op_word(kAudioOpMove, (static_cast<uint32_t>(dest + shift) + align) & 0xFFFFFFu),
                    (static_cast<uint32_t>(dest) << 16) | (fr(rdram, ctx, kBytes) & 0xFFFFu));
        fw(rdram, ctx, kCommands, cmd + 8);
    }
}

}  // namespace

void raw16_load_pull(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003F654, 0x8003F6D4, 0x8003F7C8, 0x8003F914);
    open_pull(rdram, ctx);
    if (fr(rdram, ctx, kCount) == 0) {
        close_pull(rdram, ctx);
        return;
    }
    fw(rdram, ctx, kAlign, 0u);
    if (crosses_loop(rdram, ctx)) {
        fw(rdram, ctx, kSpan, st(rdram, ctx, kDecoderLoopEnd) - st(rdram, ctx, kDecoderSamplePos));
        fw(rdram, ctx, kBytes, 2 * fr(rdram, ctx, kSpan));
        if (frs(rdram, ctx, kSpan) > 0) {
            dma_args(rdram, ctx, fr(rdram, ctx, kStage), frs(rdram, ctx, kBytes));
            DEDARA_CALL_INDIRECT(0x8003F6D4, ctx->t9);
            raw_load(rdram, ctx, out_offset(rdram, ctx), frs(rdram, ctx, kBytes));
        }
        {
            set_out_offset(rdram, ctx, out_offset(rdram, ctx) + frs(rdram, ctx, kAlign));
            const uint32_t start = st(rdram, ctx, kDecoderLoopStart);
            st_set(rdram, ctx, kDecoderSamplePos, start);
            st_set(rdram, ctx, kDecoderRomPos, rd32(rdram, st(rdram, ctx, kDecoderWave) + kWaveRom) + 2u * start);
            fw(rdram, ctx, kDest, static_cast<uint32_t>(out_offset(rdram, ctx)));
            fw(rdram, ctx, kRemain, fr(rdram, ctx, kCount));
        }
        while (frs(rdram, ctx, kSpan) < frs(rdram, ctx, kRemain)) {
            plan_raw_pass(rdram, ctx);
            DEDARA_CALL_INDIRECT(0x8003F7C8, ctx->t9);
            finish_raw_pass(rdram, ctx);
        }
        {
            const uint32_t remain = fr(rdram, ctx, kRemain);
            st_set(rdram, ctx, kDecoderSamplePos, st(rdram, ctx, kDecoderSamplePos) + remain);
            st_set(rdram, ctx, kDecoderRomPos, st(rdram, ctx, kDecoderRomPos) + 2u * remain);
        }
        close_pull(rdram, ctx);
        return;
    }
    {
        const uint32_t wave = st(rdram, ctx, kDecoderWave);
        const int32_t bytes = 2 * frs(rdram, ctx, kCount);
        int32_t over = static_cast<int32_t>(st(rdram, ctx, kDecoderRomPos) + static_cast<uint32_t>(bytes) -
                                            (rd32(rdram, wave + kWaveRom) + rd32(rdram, wave + kWaveLength)));
        if (over < 0) over = 0;
        if (over > bytes) over = bytes;
        fw(rdram, ctx, kBytes, bytes);
        fw(rdram, ctx, kOver, over);
    }
    if (frs(rdram, ctx, kOver) < frs(rdram, ctx, kBytes)) {
        if (frs(rdram, ctx, kCount) > 0) {
            dma_args(rdram, ctx, fr(rdram, ctx, kStage), frs(rdram, ctx, kBytes) - frs(rdram, ctx, kOver));
            DEDARA_CALL_INDIRECT(0x8003F914, ctx->t9);
            raw_load(rdram, ctx, out_offset(rdram, ctx), frs(rdram, ctx, kBytes) - frs(rdram, ctx, kOver));
        }
        set_out_offset(rdram, ctx, out_offset(rdram, ctx) + frs(rdram, ctx, kAlign));
        st_set(rdram, ctx, kDecoderSamplePos, st(rdram, ctx, kDecoderSamplePos) + fr(rdram, ctx, kCount));
    }
    st_set(rdram, ctx, kDecoderRomPos, st(rdram, ctx, kDecoderRomPos) + 2u * fr(rdram, ctx, kCount));
    {
        const int32_t over = frs(rdram, ctx, kOver);
        if (over != 0) {
            int32_t past = 2 * frs(rdram, ctx, kCount) - over;
            if (past < 0) past = 0;
            const uint32_t cmd = fr(rdram, ctx, kCommands);
            put_command(rdram, cmd, op_word(kAudioOpClear, static_cast<uint32_t>(out_offset(rdram, ctx) + past) & 0xFFFFFFu),
                        static_cast<uint32_t>(over));
            fw(rdram, ctx, kCommands, cmd + 8);
        }
    }
    close_pull(rdram, ctx);
}

DEDARA_REGISTER(kSectionResident, 0x8003EC84, dedara::kSizeToNext, adpcm_load_init);
DEDARA_REGISTER(kSectionResident, 0x8003F480, dedara::kSizeToNext, adpcm_load_param);
DEDARA_REGISTER(kSectionResident, 0x8003F654, dedara::kSizeToNext, raw16_load_pull);
DEDARA_REGISTER(kSectionResident, 0x8003FA00, dedara::kSizeToNext, adpcm_decode_chunk);
DEDARA_REGISTER(kSectionResident, 0x8003FB2C, dedara::kSizeToNext, adpcm_load_pull);

}  // namespace bmk::translated
