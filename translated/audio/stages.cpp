// The stage chain's common header and the end of the chain: the aux bus that gathers the
// voices, the main bus that folds the aux signal into the main one, and the output stage
// that interleaves the two channels and saves them. Also the list close and the byte copy.
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {

// Bytes an init routine takes from the guest stack. The saved words below end at 0x24, inside the
// 0x28 taken.
constexpr uint32_t kInitFrame = 0x28;
// Offsets from the lowered stack pointer. kStage serves both the init frames and the pull frames,
// so moving it affects both layouts.
constexpr uint32_t kStage = 0x18, kSources = 0x1C, kMaximum = 0x20;

// Pull frame: the source's command pointer argument at +0x10, then the pull's arguments.
constexpr uint32_t kPullFrame = 0x30;
// Slot of the fifth pull argument, relative to the stack pointer at the moment of the call. The
// caller writes it in its own frame and the callee must read it before lowering sp.
constexpr uint32_t kArgCommands = 0x10;
constexpr uint32_t kOffsetVar = 0x1C, kCount = 0x20, kSampleTime = 0x24, kCommands = 0x28, kIndex = 0x2C;

// `rest` is ORed in unmasked, so it has to fit in 24 bits or it would alter the opcode in the top
// byte.
uint32_t command_word0(uint32_t op, uint32_t rest) { return (op << 24) | rest; }

// Opens the frame of a pull. The arguments go to guest memory because the registers are reloaded
// for every source call, and the later steps read them back from the frame.
void save_pull_arguments(uint8_t* rdram, DedaraContext* ctx) {
    // This read has to come before sp moves: afterwards the same word lies at sp + 0x40, and sp +
    // 0x10 is the slot for this stage's own outgoing argument.
    const uint32_t commands = dedara::lwu(rdram, ctx->sp + 0x10);
    ctx->sp -= kPullFrame;
    frame_wr(rdram, ctx, kStage, u32(ctx->a0));
    frame_wr(rdram, ctx, kOffsetVar, u32(ctx->a1));
    frame_wr(rdram, ctx, kCount, u32(ctx->a2));
    frame_wr(rdram, ctx, kSampleTime, u32(ctx->a3));
    frame_wr(rdram, ctx, kCommands, commands);
}

// Sets up the pull of `source` at the current command pointer.
void source_pull_call(uint8_t* rdram, DedaraContext* ctx, uint32_t source) {
    ctx->a0 = reg(source);
    ctx->a1 = reg(frame_rd(rdram, ctx, kOffsetVar));
    ctx->a2 = reg(frame_rd(rdram, ctx, kCount));
    ctx->a3 = reg(frame_rd(rdram, ctx, kSampleTime));
    // Passes on the list position reached so far, so the source appends its commands right behind
    // those already written.
    frame_wr(rdram, ctx, kArgCommands, frame_rd(rdram, ctx, kCommands));
    // Only loads the target. The pull routine itself makes the call through t9 and takes the new
    // command pointer from v0.
    ctx->t9 = reg(rd32(rdram, source + kStagePull));
}

// The two clears that open a bus's pass.
void bus_clears(uint8_t* rdram, DedaraContext* ctx, uint32_t left, uint32_t right) {
    const uint32_t cmd = frame_rd(rdram, ctx, kCommands);
    // Two bytes per sample and channel: a count of 184 clears 368 bytes in each buffer.
    const uint32_t bytes = frame_rd(rdram, ctx, kCount) * 2;
    put_command(rdram, cmd, command_word0(kAudioOpClear, left), bytes);
    put_command(rdram, cmd + 8, command_word0(kAudioOpClear, right), bytes);
    // Each command is 8 bytes, so the two clears move the list on by 16.
    frame_wr(rdram, ctx, kCommands, cmd + 16);
}

// The bus's source at the loop's index.
uint32_t next_bus_source(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t bus = frame_rd(rdram, ctx, kStage);
    // The source array holds 4-byte guest addresses; index 3 is read from 12 bytes past its start.
    return rd32(rdram, rd32(rdram, bus + kBusSources) + 4 * frame_rd(rdram, ctx, kIndex));
}

// Request 2 of both buses. A bus keeps at most the sources it was built for: one more
// would be written past its source array, so it is refused.
void bus_add_source(uint8_t* rdram, DedaraContext* ctx, const char* which) {
    // The result is 0 in every case: another request, a full bus or a source added.
    ctx->v0 = 0;
    if (s32(ctx->a1) != kStageReqAddSource) return;
    const uint32_t bus = u32(ctx->a0);
    const int32_t count = rd32s(rdram, bus + kBusSourceCount);
    const int32_t maximum = rd32s(rdram, bus + kBusSourceMax);
    // With a maximum of 4, the fourth source goes in at count 3 and a fifth is refused at count 4.
    // A maximum of 0 refuses every source.
    if (count >= maximum) {
        std::fprintf(stderr, "[bmk] audio: the %s at %08X is full (%d sources); refused the source %08X\n", which, bus,
                     maximum, u32(ctx->a2));
        return;
    }
    // There is no check for duplicates, so a source added twice takes two slots and is pulled
    // twice per pass.
    wr32(rdram, rd32(rdram, bus + kBusSources) + 4 * static_cast<uint32_t>(count), u32(ctx->a2));
    wr32(rdram, bus + kBusSourceCount, static_cast<uint32_t>(count + 1));
}

}  // namespace

// Fills the header that every stage begins with, taking a0 as the stage, a1 as its pull address,
// a2 as its param address and a3 as its type. The source starts out as 0, so a stage that pulls
// through this field needs one set first.
void filter_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800419C0);
    const uint32_t stage = u32(ctx->a0);
    wr32(rdram, stage + kStageSource, 0);
    wr32(rdram, stage + kStagePull, u32(ctx->a1));
    wr32(rdram, stage + kStageParam, u32(ctx->a2));
    wr16(rdram, stage + kStageReserved0, 0);
    wr16(rdram, stage + kStageReserved1, 0);
    wr32(rdram, stage + kStageType, u32(ctx->a3));
}

void save_filter_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EB10, 0x8003EB12);
    ctx->sp -= kInitFrame;
    // The stage address is kept for the writes after the call; a0 itself is left as it is and
    // serves as the first argument of filter_init.
    frame_wr(rdram, ctx, kStage, u32(ctx->a0));
    ctx->a1 = reg(kSavePull);
    ctx->a2 = reg(kSaveParam);
    ctx->a3 = kStageTypeSave;
    DEDARA_CALL(0x8003EB12, 0x800419C0, filter_init);
    wr32(rdram, frame_rd(rdram, ctx, kStage) + kSaveOutput, 0);
    wr32(rdram, frame_rd(rdram, ctx, kStage) + kSaveSpare, 1);
    ctx->sp += kInitFrame;
}

void main_bus_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EB54, 0x8003EB56);
    ctx->sp -= kInitFrame;
    frame_wr(rdram, ctx, kStage, u32(ctx->a0));
    // a1 and a2 arrive as the source array and its capacity but are reused below for the pull and
    // param addresses, so both must be saved first.
    frame_wr(rdram, ctx, kSources, u32(ctx->a1));
    frame_wr(rdram, ctx, kMaximum, u32(ctx->a2));
    ctx->a1 = reg(kMainBusPull);
    ctx->a2 = reg(kMainBusParam);
    ctx->a3 = kStageTypeMainBus;
    DEDARA_CALL(0x8003EB56, 0x800419C0, filter_init);
    wr32(rdram, frame_rd(rdram, ctx, kStage) + kBusSourceCount, 0);
    wr32(rdram, frame_rd(rdram, ctx, kStage) + kBusSourceMax, frame_rd(rdram, ctx, kMaximum));
    // The bus keeps the caller's array by address and does not copy it. The array must have room
    // for `maximum` words and stay in place as long as the bus is used.
    wr32(rdram, frame_rd(rdram, ctx, kStage) + kBusSources, frame_rd(rdram, ctx, kSources));
    ctx->sp += kInitFrame;
}

// Same steps as main_bus_init, with the aux bus's own pull, param and type; the two buses share
// one field layout, which lets bus_add_source serve both.
void aux_bus_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EBA8, 0x8003EBAA);
    ctx->sp -= kInitFrame;
    frame_wr(rdram, ctx, kStage, u32(ctx->a0));
    frame_wr(rdram, ctx, kSources, u32(ctx->a1));
    frame_wr(rdram, ctx, kMaximum, u32(ctx->a2));
    ctx->a1 = reg(kAuxBusPull);
    ctx->a2 = reg(kAuxBusParam);
    ctx->a3 = kStageTypeAuxBus;
    DEDARA_CALL(0x8003EBAA, 0x800419C0, filter_init);
    wr32(rdram, frame_rd(rdram, ctx, kStage) + kBusSourceCount, 0);
    wr32(rdram, frame_rd(rdram, ctx, kStage) + kBusSourceMax, frame_rd(rdram, ctx, kMaximum));
    wr32(rdram, frame_rd(rdram, ctx, kStage) + kBusSources, frame_rd(rdram, ctx, kSources));
    ctx->sp += kInitFrame;
}

void synth_delete(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EAD0);
    // Clears this one word of the driver and touches nothing else; no memory is released.
    wr32(rdram, u32(ctx->a0) + kDriverPlayers, 0);
}

// The source comes first in a0 and the destination second in a1, the reverse of memcpy.
void audio_copy(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041190);
    const int32_t count = s32(ctx->a2);
    const uint32_t from = u32(ctx->a0);
    const uint32_t to = u32(ctx->a1);
    // Copies upwards one byte at a time, so a destination that starts inside the source range
    // repeats bytes already copied. The count is signed: zero or a negative value copies nothing.
    for (int32_t i = 0; i < count; ++i) {
        wr8(rdram, to + static_cast<uint32_t>(i), rd8(rdram, from + static_cast<uint32_t>(i)));
    }
}

void main_bus_param(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003F330);
    bus_add_source(rdram, ctx, "main bus");
}

void aux_bus_param(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80040F30);
    bus_add_source(rdram, ctx, "aux bus");
}

void save_param(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041040);
    const uint32_t stage = u32(ctx->a0);
    // Stores the address that save_pull later calls through. Requests other than the two handled
    // here change nothing and also return 0.
    if (s32(ctx->a1) == kStageReqSetSource) wr32(rdram, stage + kStageSource, u32(ctx->a2));
    if (s32(ctx->a1) == kStageReqSetOutput) wr32(rdram, stage + kSaveOutput, u32(ctx->a2));
    ctx->v0 = 0;
}

// Writes the commands for one pass: clear the main buffers, then for each source its own commands
// followed by a mix of the aux buffers into the main ones. With no sources only the clears are
// written, and v0 returns the list position behind them.
void main_bus_pull(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003F360, 0x8003F362);
    save_pull_arguments(rdram, ctx);
    bus_clears(rdram, ctx, kBufferMainLeft, kBufferMainRight);
    frame_wr(rdram, ctx, kIndex, 0);
    while (static_cast<int32_t>(frame_rd(rdram, ctx, kIndex)) <
           rd32s(rdram, frame_rd(rdram, ctx, kStage) + kBusSourceCount)) {
        // The sources' output is expected in the aux buffers, which all of them share. The mix
        // therefore has to follow each source directly, before the next one's commands reuse those
        // buffers.
        source_pull_call(rdram, ctx, next_bus_source(rdram, ctx));
        DEDARA_CALL_INDIRECT(0x8003F362, ctx->t9);
        {
            // Fold the aux buffers, as the source left them, into the main buffers.
            const uint32_t cmd = u32(ctx->v0);
            // The mask keeps the byte count in the low half of the command's second word, so the
            // upper half stays zero.
            const uint32_t bytes = (frame_rd(rdram, ctx, kCount) * 2) & 0xFFFFu;
            put_command(rdram, cmd, command_word0(kAudioOpSetBuffer, 0), bytes);
            // The second word names the input buffer in its upper half and the buffer mixed into
            // in its lower half.
            put_command(rdram, cmd + 8, command_word0(kAudioOpMix, kMixUnityGain), (kBufferAuxLeft << 16) | kBufferMainLeft);
            put_command(rdram, cmd + 16, command_word0(kAudioOpMix, kMixUnityGain),
                        (kBufferAuxRight << 16) | kBufferMainRight);
            frame_wr(rdram, ctx, kCommands, cmd + 24);
            // The index lives in the frame, not in a register, so it survives the call to the
            // source.
            frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1);
        }
    }
    ctx->v0 = reg(frame_rd(rdram, ctx, kCommands));
    ctx->sp += kPullFrame;
}

// Unlike the main bus, this one adds no mix of its own. The buffers are cleared once before the
// loop and not between sources, so what the sources add there accumulates.
void aux_bus_pull(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80040F60, 0x80040F62);
    save_pull_arguments(rdram, ctx);
    bus_clears(rdram, ctx, kBufferAuxLeft, kBufferAuxRight);
    frame_wr(rdram, ctx, kIndex, 0);
    while (static_cast<int32_t>(frame_rd(rdram, ctx, kIndex)) <
           rd32s(rdram, frame_rd(rdram, ctx, kStage) + kBusSourceCount)) {
        source_pull_call(rdram, ctx, next_bus_source(rdram, ctx));
        DEDARA_CALL_INDIRECT(0x80040F62, ctx->t9);
        // Each source returns the end of its commands in v0; storing it here makes the next source
        // continue from that point.
        frame_wr(rdram, ctx, kCommands, u32(ctx->v0));
        frame_wr(rdram, ctx, kIndex, frame_rd(rdram, ctx, kIndex) + 1);
    }
    ctx->v0 = reg(frame_rd(rdram, ctx, kCommands));
    ctx->sp += kPullFrame;
}

// End of the chain: its single source writes its commands first, then four more interleave the
// main buffers and save the result. The source must have been set through save_param before the
// first pull.
void save_pull(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041074, 0x80041076);
    save_pull_arguments(rdram, ctx);
    source_pull_call(rdram, ctx, rd32(rdram, frame_rd(rdram, ctx, kStage) + kStageSource));
    DEDARA_CALL_INDIRECT(0x80041076, ctx->t9);
    {
        const uint32_t cmd = u32(ctx->v0);
        const uint32_t n = frame_rd(rdram, ctx, kCount);
        // Interleaving counts the bytes of one channel, so 184 samples give 368.
        put_command(rdram, cmd, command_word0(kAudioOpSetBuffer, 0), (n * 2) & 0xFFFFu);
        put_command(rdram, cmd + 8, command_word0(kAudioOpInterleave, 0), (kBufferMainLeft << 16) | kBufferMainRight);
        // The save covers both channels, so the length is set again: 184 samples at 4 bytes each
        // give 736.
        put_command(rdram, cmd + 16, command_word0(kAudioOpSetBuffer, 0), (n * 4) & 0xFFFFu);
        // The output address is read at each pull, so a new one set through save_param takes
        // effect from the next pass.
        put_command(rdram, cmd + 24, command_word0(kAudioOpSave, 0),
                    rd32(rdram, frame_rd(rdram, ctx, kStage) + kSaveOutput));
        // Four commands of 8 bytes follow the source's, and the caller gets the position behind
        // them.
        ctx->v0 = reg(cmd + 32);
    }
    ctx->sp += kPullFrame;
}

// Each entry repeats the address given first in that function's DEDARA_PROLOGUE; the two have to
// be kept the same.
DEDARA_REGISTER(kSectionResident, 0x8003EAD0, dedara::kSizeToNext, synth_delete);
DEDARA_REGISTER(kSectionResident, 0x8003EB10, dedara::kSizeToNext, save_filter_init);
DEDARA_REGISTER(kSectionResident, 0x8003EB54, dedara::kSizeToNext, main_bus_init);
DEDARA_REGISTER(kSectionResident, 0x8003EBA8, dedara::kSizeToNext, aux_bus_init);
DEDARA_REGISTER(kSectionResident, 0x8003F330, dedara::kSizeToNext, main_bus_param);
DEDARA_REGISTER(kSectionResident, 0x8003F360, dedara::kSizeToNext, main_bus_pull);
DEDARA_REGISTER(kSectionResident, 0x80040F30, dedara::kSizeToNext, aux_bus_param);
DEDARA_REGISTER(kSectionResident, 0x80040F60, dedara::kSizeToNext, aux_bus_pull);
DEDARA_REGISTER(kSectionResident, 0x80041040, dedara::kSizeToNext, save_param);
DEDARA_REGISTER(kSectionResident, 0x80041074, dedara::kSizeToNext, save_pull);
DEDARA_REGISTER(kSectionResident, 0x80041190, dedara::kSizeToNext, audio_copy);
DEDARA_REGISTER(kSectionResident, 0x800419C0, dedara::kSizeToNext, filter_init);

}  // namespace bmk::translated
