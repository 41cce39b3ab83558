// The effects stage of the aux bus: its construction from a preset table (delay memory,
// delay lines, their modulation and low-pass records) and its pull, which runs the aux
// signal through the delay lines over the circular delay memory.
#include <cmath>
#include <cstdio>

#include "stage_kit.h"
#include "translated/audio/synth.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;
using os_vram::kVirtualToPhysical;

namespace {

// Stack offset of a fifth argument: the caller stores it at its own sp + 0x10, and the callees
// that take one read it there before they lower sp.
constexpr uint32_t kArg5 = 0x10;

// The steps keep their values in the emulated stack frame, not in host locals, because registers
// such as v0 and a0 are overwritten by the next call. Offsets are relative to the current sp, so
// these helpers work only while the owning routine's frame is open.
uint32_t fr(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return frame_rd(rdram, ctx, off); }
int32_t frs(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) {
    return static_cast<int32_t>(frame_rd(rdram, ctx, off));
}
void fw(uint8_t* rdram, DedaraContext* ctx, uint32_t off, uint32_t v) { frame_wr(rdram, ctx, off, v); }

// --- construction ------------------------------------------------------------------------

// fx_init's frame, in which its case entries and the build run.
constexpr uint32_t kInitFrame = 0x48;
// kWord is the index of the current line's first table word, kLine the line number, and kRecord
// the resampler or low-pass record allocated last. The first three slots are filled by fx_init and
// kTable by the build.
constexpr uint32_t kStage = 0x18, kConfig = 0x1C, kHeap = 0x20, kTable = 0x24, kWord = 0x28, kLine = 0x2C;
constexpr uint32_t kRecord = 0x30;

// The preset tables by number 1 to 6 (6: the table named by the configuration).
uint32_t preset_table(const uint8_t* rdram, uint32_t config, uint32_t preset) {
    // Any number outside 1 to 6, 0 included, ends at the default table, so the result is never
    // left unset. Only preset 6 reads the configuration.
    switch (preset) {
        case 1: return kFxPreset1Table;
        case 2: return kFxPreset2Table;
        case 3: return kFxPreset3Table;
        case 4: return kFxPreset4Table;
        case 5: return kFxPreset5Table;
        case 6: return rd32(rdram, config + kConfigFxParams);
        default: return kFxDefaultTable;
    }
}

// Loads the arguments of audio_heap_alloc: the heap is third, the element count fourth and the
// element size goes to the stack slot. Must be called again before each allocation, since the
// argument registers do not outlive a call.
void heap_args(uint8_t* rdram, DedaraContext* ctx, uint32_t count, uint32_t size) {
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(fr(rdram, ctx, kHeap));
    ctx->a3 = reg(count);
    fw(rdram, ctx, kArg5, size);
}

// The index is cut to 16 bits before it is scaled to bytes, so a sum such as j + 7 wraps at 65536
// instead of running on.
uint32_t table_word(const uint8_t* rdram, const DedaraContext* ctx, uint32_t index) {
    return rd32(rdram, fr(rdram, ctx, kTable) + 4u * (index & 0xFFFFu));
}
// Reads a whole word. The line count is a single byte, so its users shift this word right by 24:
// in big-endian order the byte at the lowest address is the top one.
uint32_t stage_field(const uint8_t* rdram, const DedaraContext* ctx, uint32_t field) {
    return rd32(rdram, fr(rdram, ctx, kStage) + field);
}
// Worked out afresh from the frame at each use, so it follows the current line number and needs no
// pointer kept across the allocations.
uint32_t line_address(const uint8_t* rdram, const DedaraContext* ctx) {
    return stage_field(rdram, ctx, kFxLines) + kFxLineSize * (fr(rdram, ctx, kLine) & 0xFFFFu);
}

// Step 4: the line count and the delay length.
void read_table_head(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t stage = fr(rdram, ctx, kStage);
    // Only the low 8 bits of word 0 are kept, so there can be at most 255 lines.
    wr8(rdram, stage + kFxLineCount, table_word(rdram, ctx, 0) & 0xFFu);
    const uint32_t samples = table_word(rdram, ctx, 1);
    // The clearing loop in place_delay_memory counts in 16 bits, so the length has to fit in 16
    // bits for its end condition to be reachable.
    if (samples > kFxDelaySamplesLimit) {
        stage_data_fault("is asked for a delay memory of more than 65535 samples; its effects table is refused", stage);
    }
    wr32(rdram, stage + kFxDelaySamples, samples);
    fw(rdram, ctx, kWord, 2);
}

// Steps 6 and 7: the delay memory, cleared.
void place_delay_memory(uint8_t* rdram, DedaraContext* ctx) {
    // v0 still holds the address just returned by the allocation, so nothing may be called between
    // that and this step. The write position starts at the base of the memory.
    const uint32_t stage = fr(rdram, ctx, kStage);
    wr32(rdram, stage + kFxDelayMemory, u32(ctx->v0));
    wr32(rdram, stage + kFxWritePos, u32(ctx->v0));
    for (uint32_t k = 0; k < rd32(rdram, stage + kFxDelaySamples); k = (k + 1) & 0xFFFFu) {
        wr16(rdram, rd32(rdram, stage + kFxDelayMemory) + 2 * k, 0);
        // After 0xFFFF the masked increment would go back to 0 and clear the memory again without
        // end; this stops it.
        if (k == 0xFFFFu) break;
    }
}

// Step 8.1-8.3 of one line up to its modulation record; true when the line is modulated.
bool build_line(uint8_t* rdram, DedaraContext* ctx) {
    // Uses the first seven of the line's eight words: in offset, out offset, feedback,
    // feedforward, output gain, rate and depth. Offsets count 16-bit samples back from the write
    // position; the three gains keep their low 16 bits.
    const uint32_t l = line_address(rdram, ctx);
    const uint32_t j = fr(rdram, ctx, kWord);
    wr32(rdram, l + kLineInOffset, table_word(rdram, ctx, j));
    wr32(rdram, l + kLineOutOffset, table_word(rdram, ctx, j + 1));
    wr16(rdram, l + kLineFeedback, table_word(rdram, ctx, j + 2));
    wr16(rdram, l + kLineFeedforward, table_word(rdram, ctx, j + 3));
    wr16(rdram, l + kLineOutGain, table_word(rdram, ctx, j + 4));
    const int32_t rate = static_cast<int32_t>(table_word(rdram, ctx, j + 5));
    // The null resampler pointer is what marks a line as unmodulated for fx_tap_load and fx_pull.
    // The modulation fields are not written on this path.
    if (rate == 0) {
        wr32(rdram, l + kLineResampler, 0);
        return false;
    }
    wrf(rdram, l + kLineModRate, static_cast<float>(rate) / rdf(rdram, kFxRateDivisor));
    // The subtraction is unsigned, so the table must give an out offset no smaller than the in
    // offset. The span scales the depth, which therefore ends up as a number of samples.
    const double span = static_cast<double>(rd32(rdram, l + kLineOutOffset) - rd32(rdram, l + kLineInOffset));
    // A phase of 1 is a zero crossing of the wave in fx_mod_step (|1| - 1 = 0), so the modulation
    // starts from no displacement.
    wrf(rdram, l + kLineModPhase, 1.0f);
    wr32(rdram, l + kLineModCarry, 0);
    const int32_t depth = static_cast<int32_t>(table_word(rdram, ctx, j + 6));
    // The depth is rounded to float before the division in double; keep this chain of conversions,
    // since another order can change the last bits of the result.
    wrf(rdram, l + kLineModDepth,
        static_cast<float>((static_cast<double>(static_cast<float>(depth)) / rdd(rdram, kFxDepthDivisor)) * span));
    return true;
}

}  // namespace

// Derives the filter's gain and its 16-entry coefficient table from the pole already stored in the
// record. h is half the pole, with 16384 standing for 1.0, and the input gain is the remainder to
// 16384. For a pole of 16384, h is 8192, the gain is 8192, and entries 8 to 15 are 8192, 4096,
// 2048 and so on down to 64.
void fx_lowpass_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EDD0);
    const uint32_t f = u32(ctx->a0);
    const int32_t p = rd16s(rdram, f + kLowpassPole);
    const int32_t h = (p * 16384) >> 15;
    wr16(rdram, f + kLowpassInGain, static_cast<uint32_t>(16384 - h));
    // Makes the first filter command carry a set flag; fx_lowpass_write clears it once that
    // command is written.
    wr32(rdram, f + kLowpassFirstPass, 1);
    for (uint32_t i = 0; i < 8; ++i) wr16(rdram, f + kLowpassCoefs + 2 * i, 0);
    wr16(rdram, f + kLowpassCoefs + 16, static_cast<uint32_t>(h));
    const double r = static_cast<double>(h) / 16384.0;
    double x = r;
    // x runs through r squared at entry 9 up to r to the eighth at entry 15. The running product
    // stays in double and only the stored value is truncated, so the truncation error does not
    // build up.
    for (uint32_t i = 9; i < 16; ++i) {
        x = x * r;
        wr16(rdram, f + kLowpassCoefs + 2 * i, static_cast<uint32_t>(dedara::trunc_w_d(x * 16384.0)));
    }
    ctx->v0 = p;
}

// The build from step 4 on, shared by fx_init and its case entries: it runs in fx_init's
// frame with the table in t6 and ends fx_init.
void fx_init_build(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EF58, 0x8003EF80, 0x8003EFA0, 0x8003F154, 0x8003F174, 0x8003F1C8, 0x8003F1E8, 0x8003F210);
    // t6 carries the table only as far as this line. It goes to the frame first, as the
    // allocations below may change the register.
    fw(rdram, ctx, kTable, u32(ctx->t6));
    read_table_head(rdram, ctx);
    // The head must have been read by now: it supplies this count and the sample count of the
    // second allocation.
    heap_args(rdram, ctx, stage_field(rdram, ctx, kFxLineCount) >> 24, kFxLineSize);
    DEDARA_CALL(0x8003EF80, 0x800375F0, audio_heap_alloc);
    wr32(rdram, fr(rdram, ctx, kStage) + kFxLines, u32(ctx->v0));
    heap_args(rdram, ctx, stage_field(rdram, ctx, kFxDelaySamples), 2);
    DEDARA_CALL(0x8003EFA0, 0x800375F0, audio_heap_alloc);
    place_delay_memory(rdram, ctx);
    // Line number and limit are read again from the frame and the stage on each round, so the loop
    // holds no host value across the allocations in its body.
    for (fw(rdram, ctx, kLine, 0); (fr(rdram, ctx, kLine) & 0xFFFFu) < (stage_field(rdram, ctx, kFxLineCount) >> 24);
         fw(rdram, ctx, kLine, (fr(rdram, ctx, kLine) + 1) & 0xFFFFu)) {
        if (build_line(rdram, ctx)) {
            // A modulated line gets two blocks: the resampler record, and a 32-byte state that the
            // resample command points to.
            heap_args(rdram, ctx, 1, 52);
            DEDARA_CALL(0x8003F154, 0x800375F0, audio_heap_alloc);
            fw(rdram, ctx, kRecord, u32(ctx->v0));
            // The new record is linked to its line and saved in the frame before the next
            // allocation replaces v0.
            wr32(rdram, line_address(rdram, ctx) + kLineResampler, u32(ctx->v0));
            heap_args(rdram, ctx, 1, 32);
            DEDARA_CALL(0x8003F174, 0x800375F0, audio_heap_alloc);
            {
                const uint32_t r = fr(rdram, ctx, kRecord);
                wr32(rdram, r + kResamplerState, u32(ctx->v0));
                // No fraction of a sample is pending, and the set flag makes the first resample
                // command start from a fresh state; fx_tap_load clears it afterwards.
                wrf(rdram, r + kResamplerFraction, 0.0f);
                wr32(rdram, r + kResamplerNeedsInit, 1);
            }
        }
        // The eighth word of the line is the low-pass pole. Zero means no filter, and the null
        // pointer stored then is what fx_pull tests.
        if (table_word(rdram, ctx, fr(rdram, ctx, kWord) + 7) == 0) {
            wr32(rdram, line_address(rdram, ctx) + kLineLowpass, 0);
        } else {
            heap_args(rdram, ctx, 1, 48);
            DEDARA_CALL(0x8003F1C8, 0x800375F0, audio_heap_alloc);
            fw(rdram, ctx, kRecord, u32(ctx->v0));
            wr32(rdram, line_address(rdram, ctx) + kLineLowpass, u32(ctx->v0));
            heap_args(rdram, ctx, 1, 8);
            DEDARA_CALL(0x8003F1E8, 0x800375F0, audio_heap_alloc);
            wr32(rdram, fr(rdram, ctx, kRecord) + kLowpassState, u32(ctx->v0));
            // The pole has to be stored before the call below, because fx_lowpass_init computes
            // everything from it.
            wr16(rdram, fr(rdram, ctx, kRecord) + kLowpassPole, table_word(rdram, ctx, fr(rdram, ctx, kWord) + 7));
            ctx->a0 = reg(fr(rdram, ctx, kRecord));
            DEDARA_CALL(0x8003F210, 0x8003EDD0, fx_lowpass_init);
        }
        // Moves on to the next line's eight words, whether or not this line used them all.
        fw(rdram, ctx, kWord, (fr(rdram, ctx, kWord) + 8) & 0xFFFFu);
    }
    // Closes the frame that fx_init opened, which is why neither fx_init nor the preset entries
    // restore sp themselves.
    ctx->sp += kInitFrame;
}

// Sets up an effects stage from a0 the stage, a1 the configuration and a2 the heap. It saves them
// in its frame, initialises the common stage part, picks the preset table and hands over to
// fx_init_build, which finishes the work and closes the frame.
void fx_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EE70, 0x8003EEC4, 0x8003EE72);
    ctx->sp -= kInitFrame;
    fw(rdram, ctx, kStage, u32(ctx->a0));
    fw(rdram, ctx, kConfig, u32(ctx->a1));
    fw(rdram, ctx, kHeap, u32(ctx->a2));
    // a0 still holds the stage and goes on to filter_init unchanged; only the other three
    // arguments are replaced, after their old values were saved above.
    ctx->a1 = 0;
    ctx->a2 = reg(kFxParam);
    ctx->a3 = kStageTypeFx;
    DEDARA_CALL(0x8003EEC4, 0x800419C0, filter_init);
    {
        const uint32_t stage = fr(rdram, ctx, kStage);
        wr32(rdram, stage + kStagePull, kFxPull);
        wr32(rdram, stage + kFxLineParamHandler, kFxLineParam);
        const uint32_t config = fr(rdram, ctx, kConfig);
        // fx_init_build takes its table in t6, not in an argument register, so this must be the
        // last step before the call.
        ctx->t6 = reg(preset_table(rdram, config, rd8(rdram, config + kConfigFxType)));
    }
    DEDARA_CALL(0x8003EE72, 0x8003EF58, fx_init_build);
}

// The case entries of fx_init's preset switch: each picks its table and builds.
void fx_init_preset1(uint8_t* rdram, DedaraContext* ctx) {
    // Runs with fx_init's frame already open and its stage, configuration and heap slots filled.
    // It must not move sp, since the build closes that frame. The same holds for the five entries
    // below.
    DEDARA_PROLOGUE(0x8003EF14, 0x8003EF16);
    ctx->t6 = reg(kFxPreset1Table);
    DEDARA_CALL(0x8003EF16, 0x8003EF58, fx_init_build);
}
void fx_init_preset2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EF20, 0x8003EF22);
    ctx->t6 = reg(kFxPreset2Table);
    DEDARA_CALL(0x8003EF22, 0x8003EF58, fx_init_build);
}
void fx_init_preset5(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EF2C, 0x8003EF2E);
    ctx->t6 = reg(kFxPreset5Table);
    DEDARA_CALL(0x8003EF2E, 0x8003EF58, fx_init_build);
}
void fx_init_preset3(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EF38, 0x8003EF3A);
    ctx->t6 = reg(kFxPreset3Table);
    DEDARA_CALL(0x8003EF3A, 0x8003EF58, fx_init_build);
}
void fx_init_preset4(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EF44, 0x8003EF46);
    ctx->t6 = reg(kFxPreset4Table);
    DEDARA_CALL(0x8003EF46, 0x8003EF58, fx_init_build);
}
void fx_init_preset6(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003EF50, 0x8003EF52);
    // The table address comes from the configuration saved in the frame, so this entry depends on
    // fx_init having stored kConfig.
    ctx->t6 = reg(rd32(rdram, fr(rdram, ctx, kConfig) + kConfigFxParams));
    DEDARA_CALL(0x8003EF52, 0x8003EF58, fx_init_build);
}

// Builds the effects stage embedded in one aux bus block and links it into the pull chain: the aux
// bus becomes the stage's source, and the stage becomes a source of the main bus. a0 is the
// driver, a1 the bus number, a2 the configuration and a3 the heap. Returns the stage's address in
// v0.
void synth_alloc_fx(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003F290, 0x8003F2D4, 0x8003F2E8, 0x8003F300);
    ctx->sp -= 0x28;
    fw(rdram, ctx, 0x18, u32(ctx->a0));
    // Only the low 16 bits of the bus number count, taken as signed.
    fw(rdram, ctx, 0x1C, static_cast<uint32_t>(sext16(u32(ctx->a1))));
    {
        const uint32_t aux = rd32(rdram, u32(ctx->a0) + kDriverAuxBuses) + kAuxBusBlockSize * fr(rdram, ctx, 0x1C);
        ctx->a0 = reg(aux + kFxStageOffset);
        // The configuration and heap move down one register each for fx_init. a1 has to be filled
        // from a2 before a2 is overwritten.
        ctx->a1 = ctx->a2;
        ctx->a2 = ctx->a3;
    }
    DEDARA_CALL(0x8003F2D4, 0x8003EE70, fx_init);
    {
        // The bus address is derived again from the saved driver and bus number after each call,
        // as no register is relied on to keep it.
        const uint32_t aux = rd32(rdram, fr(rdram, ctx, 0x18) + kDriverAuxBuses) + kAuxBusBlockSize * fr(rdram, ctx, 0x1C);
        ctx->a0 = reg(aux + kFxStageOffset);
        ctx->a1 = kStageReqSetSource;
        ctx->a2 = reg(aux);
    }
    DEDARA_CALL(0x8003F2E8, 0x80042290, fx_param);
    {
        const uint32_t driver = fr(rdram, ctx, 0x18);
        const uint32_t aux = rd32(rdram, driver + kDriverAuxBuses) + kAuxBusBlockSize * fr(rdram, ctx, 0x1C);
        ctx->a0 = reg(rd32(rdram, driver + kDriverMainBus));
        ctx->a1 = kStageReqAddSource;
        ctx->a2 = reg(aux + kFxStageOffset);
    }
    DEDARA_CALL(0x8003F300, 0x8003F330, main_bus_param);
    ctx->v0 = reg(rd32(rdram, fr(rdram, ctx, 0x18) + kDriverAuxBuses) + kAuxBusBlockSize * fr(rdram, ctx, 0x1C) +
                  kFxStageOffset);
    ctx->sp += 0x28;
}

// Acts on the set-source request alone; any other request changes nothing and also returns 0.
void fx_param(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80042290);
    if (s32(ctx->a1) == kStageReqSetSource) wr32(rdram, u32(ctx->a0) + kStageSource, u32(ctx->a2));
    ctx->v0 = 0;
}

// --- processing --------------------------------------------------------------------------

void fx_mod_step(uint8_t* rdram, DedaraContext* ctx) {
    // Advances a triangle wave by the number of samples in a1 and returns depth times its value in
    // f0. |phase| - 1 runs between -1 and 1 while the phase stays from -2 to 2.
    DEDARA_PROLOGUE(0x800419E0);
    const uint32_t line = u32(ctx->a0);
    float phase = rdf(rdram, line + kLineModPhase) + rdf(rdram, line + kLineModRate) * static_cast<float>(s32(ctx->a1));
    wrf(rdram, line + kLineModPhase, phase);
    // Subtracting 4 joins both ends of the wave, since |2| and |-2| give the same value. From 1.9
    // a step of 0.3 gives 2.2, which becomes -1.8 and a wave value of 0.8. It is done once, so one
    // step must advance the phase by less than 4.
    if (static_cast<double>(phase) > 2.0) {
        phase = static_cast<float>(static_cast<double>(phase) - 4.0);
        wrf(rdram, line + kLineModPhase, phase);
    }
    const float r = static_cast<float>(std::fabs(static_cast<double>(phase)) - 1.0);
    ctx->fpr[0].f = rdf(rdram, line + kLineModDepth) * r;
}

// Appends the three commands that low-pass a buffer in place. a0 is the filter record, a1 the
// buffer, a2 the sample count and a3 the command pointer, which here comes in a register and not
// on the stack. Returns the pointer 24 bytes further on.
void fx_lowpass_write(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041A88, 0x80041A8A, 0x80041A92);
    ctx->sp -= 0x28;
    fw(rdram, ctx, 0x18, u32(ctx->a0));
    fw(rdram, ctx, 0x1C, u32(ctx->a1));
    fw(rdram, ctx, 0x20, u32(ctx->a2));
    fw(rdram, ctx, 0x24, u32(ctx->a3));
    ctx->a0 = reg(u32(ctx->a0) + kLowpassCoefs);
    DEDARA_CALL_VRAM(0x80041A8A, kVirtualToPhysical);
    // The second address conversion returns in v0 too, so the first result has to be put away
    // here.
    fw(rdram, ctx, 0x10, u32(ctx->v0));
    ctx->a0 = reg(rd32(rdram, fr(rdram, ctx, 0x18) + kLowpassState));
    DEDARA_CALL_VRAM(0x80041A92, kVirtualToPhysical);
    {
        const uint32_t f = fr(rdram, ctx, 0x18);
        const uint32_t buf = fr(rdram, ctx, 0x1C);
        const uint32_t cmd = fr(rdram, ctx, 0x24);
        // Input and output are the same buffer; the count is in bytes, two per sample.
        put_command(rdram, cmd, op_word(kAudioOpSetBuffer, buf & 0xFFFFu),
                    (buf << 16) | ((2u * fr(rdram, ctx, 0x20)) & 0xFFFFu));
        // 0x20 bytes are the 16 coefficients of two bytes each that fx_lowpass_init wrote.
        put_command(rdram, cmd + 8, op_word(kAudioOpLoadTable, 0x20u), fr(rdram, ctx, 0x10));
        put_command(rdram, cmd + 16,
                    op_word(kAudioOpFilter, ((rd32(rdram, f + kLowpassFirstPass) & 0xFFu) << 16) |
                                                (static_cast<uint32_t>(rd16s(rdram, f + kLowpassInGain)) & 0xFFFFu)),
                    u32(ctx->v0));
        // Cleared only after the command above has taken the flag, so later filter commands carry
        // on from the saved state.
        wr32(rdram, f + kLowpassFirstPass, 0);
        ctx->v0 = reg(cmd + 24);
    }
    ctx->sp += 0x28;
}

namespace {

// Delay transfer frame: arguments, then the physical addresses.
constexpr uint32_t kXferFrame = 0x38;
// kXPhysPos and kXPhysMem hold the physical addresses of the start position and of the memory's
// base; the second is filled only for a split transfer.
constexpr uint32_t kXStage = 0x18, kXPos = 0x1C, kXBuf = 0x20, kXCount = 0x24, kXCmd = 0x28, kXPhysPos = 0x2C,
                   kXPhysMem = 0x30;

// Opens a delay transfer: wraps the position once; true when it splits at the memory end.
bool open_transfer(uint8_t* rdram, DedaraContext* ctx) {
    // The fifth argument lies in the caller's frame, so it must be read before sp is lowered.
    const uint32_t commands = dedara::lwu(rdram, ctx->sp + 0x10);
    ctx->sp -= kXferFrame;
    const uint32_t stage = u32(ctx->a0);
    const uint32_t memory = rd32(rdram, stage + kFxDelayMemory);
    const uint32_t bytes = 2u * rd32(rdram, stage + kFxDelaySamples);
    uint32_t pos = u32(ctx->a1);
    // A tap can lie below the memory's base, as offsets are simply subtracted from the write
    // position. One length is added, so an offset must not exceed the delay length. With base
    // 0x1000 and 0x1000 bytes, 0x0F00 becomes 0x1F00.
    if (pos < memory) pos += bytes;
    fw(rdram, ctx, kXStage, stage);
    fw(rdram, ctx, kXPos, pos);
    fw(rdram, ctx, kXBuf, u32(ctx->a2));
    fw(rdram, ctx, kXCount, u32(ctx->a3));
    fw(rdram, ctx, kXCmd, commands);
    // The position is also the argument of the address conversion that both callers make next.
    ctx->a0 = reg(pos);
    // With the memory ending at 0x2000, 160 samples from 0x1F00 would reach 0x2040 and split,
    // while 128 samples end exactly at 0x2000 and do not.
    return memory + bytes < pos + 2u * u32(ctx->a3);
}

// One transfer in bytes: the total, the part up to the end of the memory and the part that
// continues at its base. In the split example above these are 0x140, 0x100 and 0x40. The value of
// after has meaning only when the transfer splits.
struct Transfer {
    uint32_t buf, count2, before, after, cmd;
};
Transfer transfer(const uint8_t* rdram, const DedaraContext* ctx) {
    const uint32_t stage = fr(rdram, ctx, kXStage);
    const uint32_t end = rd32(rdram, stage + kFxDelayMemory) + 2u * rd32(rdram, stage + kFxDelaySamples);
    const uint32_t pos = fr(rdram, ctx, kXPos);
    const uint32_t count2 = 2u * fr(rdram, ctx, kXCount);
    return {fr(rdram, ctx, kXBuf), count2, end - pos, pos + count2 - end, fr(rdram, ctx, kXCmd)};
}

// Writes the save commands, returns the next command address in v0 and closes the frame opened by
// open_transfer. A split save takes 40 bytes of commands, an unsplit one 16.
void write_save(uint8_t* rdram, DedaraContext* ctx, bool split) {
    const Transfer t = transfer(rdram, ctx);
    const uint32_t set = op_word(kAudioOpSetBuffer, 0);
    uint32_t cmd = t.cmd;
    if (split) {
        put_command(rdram, cmd, set, (t.buf << 16) | (t.before & 0xFFFEu));
        put_command(rdram, cmd + 8, op_word(kAudioOpSave, 0), fr(rdram, ctx, kXPhysPos));
        // The second piece starts in the buffer where the first stopped and goes to the base of
        // the delay memory.
        put_command(rdram, cmd + 16, set, ((t.buf + t.before) << 16) | (t.after & 0xFFFEu));
        put_command(rdram, cmd + 24, op_word(kAudioOpSave, 0), fr(rdram, ctx, kXPhysMem));
        // The split left only a partial byte count in force. The mix commands carry no count of
        // their own, so the full one is set again.
        put_command(rdram, cmd + 32, set, t.count2 & 0xFFFFu);
        cmd += 40;
    } else {
        put_command(rdram, cmd, set, (t.buf << 16) | (t.count2 & 0xFFFFu));
        put_command(rdram, cmd + 8, op_word(kAudioOpSave, 0), fr(rdram, ctx, kXPhysPos));
        cmd += 16;
    }
    ctx->v0 = reg(cmd);
    ctx->sp += kXferFrame;
}

// The counterpart of write_save. Here the buffer address goes in the first command word, as the
// destination of a load, where a save has it in the upper half of the second. Takes 40 bytes of
// commands when split and 24 otherwise.
void write_load(uint8_t* rdram, DedaraContext* ctx, bool split) {
    const Transfer t = transfer(rdram, ctx);
    uint32_t cmd = t.cmd;
    if (split) {
        put_command(rdram, cmd, op_word(kAudioOpSetBuffer, t.buf & 0xFFFFu), t.before & 0xFFFEu);
        put_command(rdram, cmd + 8, op_word(kAudioOpLoad, 0), fr(rdram, ctx, kXPhysPos));
        put_command(rdram, cmd + 16, op_word(kAudioOpSetBuffer, (t.buf + t.before) & 0xFFFFu), t.after & 0xFFFFu);
        put_command(rdram, cmd + 24, op_word(kAudioOpLoad, 0), fr(rdram, ctx, kXPhysMem));
        cmd += 32;
    } else {
        put_command(rdram, cmd, op_word(kAudioOpSetBuffer, t.buf & 0xFFFFu), t.count2 & 0xFFFEu);
        put_command(rdram, cmd + 8, op_word(kAudioOpLoad, 0), fr(rdram, ctx, kXPhysPos));
        cmd += 16;
    }
    // Follows both paths, so the commands after a load always find the full byte count in force.
    put_command(rdram, cmd, op_word(kAudioOpSetBuffer, 0), t.count2 & 0xFFFFu);
    ctx->v0 = reg(cmd + 8);
    ctx->sp += kXferFrame;
}

// Keeps the converted start position and sets up the conversion of the memory's base, the second
// address a split transfer needs.
void memory_phys_args(uint8_t* rdram, DedaraContext* ctx) {
    fw(rdram, ctx, kXPhysPos, u32(ctx->v0));
    ctx->a0 = reg(rd32(rdram, fr(rdram, ctx, kXStage) + kFxDelayMemory));
}

}  // namespace

// Copies a3 samples from the work buffer a2 to the delay memory at position a1 of stage a0, with
// the command pointer as the fifth argument. It only appends commands; v0 returns where the next
// one goes. open_transfer opens the frame and write_save closes it, so each path must pass through
// both exactly once.
void fx_delay_save(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041B40, 0x80041B42, 0x80041B4A, 0x80041B52);
    if (open_transfer(rdram, ctx)) {
        DEDARA_CALL_VRAM(0x80041B42, kVirtualToPhysical);
        memory_phys_args(rdram, ctx);
        DEDARA_CALL_VRAM(0x80041B4A, kVirtualToPhysical);
        fw(rdram, ctx, kXPhysMem, u32(ctx->v0));
        write_save(rdram, ctx, true);
        return;
    }
    DEDARA_CALL_VRAM(0x80041B52, kVirtualToPhysical);
    fw(rdram, ctx, kXPhysPos, u32(ctx->v0));
    write_save(rdram, ctx, false);
}

// Same arguments, frame handling and result as fx_delay_save, with the copy going from the delay
// memory to the buffer.
void fx_delay_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041CC8, 0x80041CCA, 0x80041CD2, 0x80041CDA);
    if (open_transfer(rdram, ctx)) {
        DEDARA_CALL_VRAM(0x80041CCA, kVirtualToPhysical);
        memory_phys_args(rdram, ctx);
        DEDARA_CALL_VRAM(0x80041CD2, kVirtualToPhysical);
        fw(rdram, ctx, kXPhysMem, u32(ctx->v0));
        write_load(rdram, ctx, true);
        return;
    }
    DEDARA_CALL_VRAM(0x80041CDA, kVirtualToPhysical);
    fw(rdram, ctx, kXPhysPos, u32(ctx->v0));
    write_load(rdram, ctx, false);
}

namespace {

// Tap frame.
constexpr uint32_t kTapFrame = 0x40;
// kTRatio, kTRead and kTAlign are filled by plan_modulated_tap and used after the load: the
// resampling ratio, the samples consumed and the samples skipped for alignment.
constexpr uint32_t kTStage = 0x18, kTLine = 0x1C, kTBuf = 0x20, kTCount = 0x24, kTCmd = 0x28, kTRatio = 0x2C,
                   kTRead = 0x30, kTAlign = 0x34;

// The modulated tap after the oscillator step (steps 2-6); sets fx_delay_load's arguments.
void plan_modulated_tap(uint8_t* rdram, DedaraContext* ctx, float step) {
    const uint32_t stage = fr(rdram, ctx, kTStage);
    const uint32_t line = fr(rdram, ctx, kTLine);
    const int32_t n = frs(rdram, ctx, kTCount);
    const float length =
        static_cast<float>(static_cast<int32_t>(rd32(rdram, line + kLineOutOffset) - rd32(rdram, line + kLineInOffset)));
    float delta = step / length;
    // Cuts the change of speed to a multiple of 1/32768, the resolution of the pitch in the
    // resample command, so the samples counted here agree with what that command consumes.
    delta = static_cast<float>(dedara::trunc_w_s(delta * 32768.0f)) / 32768.0f;
    const float ratio = static_cast<float>(1.0 - static_cast<double>(delta));
    const uint32_t record = rd32(rdram, line + kLineResampler);
    // The part of a sample left over is carried to the next pull. For a step of 8, a length of 160
    // and n = 160, delta is 1638/32768, the product about 152.002, the count 152, and about 0.002
    // is carried on.
    const float f = rdf(rdram, record + kResamplerFraction) + static_cast<float>(n) * ratio;
    const int32_t count = dedara::trunc_w_s(f);
    wrf(rdram, record + kResamplerFraction, f - static_cast<float>(count));
    // The carry is the sum of samples read minus samples produced so far. Including it makes each
    // read begin where the previous one ended, though the write position moves by n every time.
    uint32_t pos = rd32(rdram, stage + kFxWritePos) -
                   2u * (rd32(rdram, line + kLineOutOffset) - rd32(rdram, line + kLineModCarry));
    // The load starts on an 8-byte boundary. A position ending in 6 is moved back to 0 and gives
    // an align of 3, so three more samples are loaded and later skipped.
    const uint32_t align = (pos & 7u) >> 1;
    pos &= ~6u;
    dedara::swc1(rdram, ctx->sp + kTRatio, ratio);
    fw(rdram, ctx, kTRead, static_cast<uint32_t>(count));
    fw(rdram, ctx, kTAlign, align);
    ctx->a0 = reg(stage);
    ctx->a1 = reg(pos);
    // A third work buffer, past the two that fx_pull uses, holds the samples before resampling.
    ctx->a2 = 0x280;
    ctx->a3 = reg(static_cast<uint32_t>(count) + align);
    fw(rdram, ctx, kArg5, fr(rdram, ctx, kTCmd));
}

}  // namespace

// Loads a line's out tap into buffer a2, a3 samples long, for stage a0 and line record a1, with
// the command pointer as the fifth argument. A plain line is one delay load; a modulated line
// loads a varying number of samples and resamples them to the requested count. v0 returns the next
// command address.
void fx_tap_load(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80041E54, 0x80041E56, 0x80041E5E, 0x80041E66, 0x80041E6E);
    {
        const uint32_t commands = dedara::lwu(rdram, ctx->sp + 0x10);
        ctx->sp -= kTapFrame;
        fw(rdram, ctx, kTStage, u32(ctx->a0));
        fw(rdram, ctx, kTLine, u32(ctx->a1));
        fw(rdram, ctx, kTBuf, u32(ctx->a2));
        fw(rdram, ctx, kTCount, u32(ctx->a3));
        fw(rdram, ctx, kTCmd, commands);
    }
    if (rd32(rdram, fr(rdram, ctx, kTLine) + kLineResampler) == 0) {
        {
            const uint32_t stage = fr(rdram, ctx, kTStage);
            // a0, a2 and a3 still hold the stage, buffer and count of this routine's own caller,
            // so only the position and the command pointer are set. The result in v0 is passed on
            // as it is.
            ctx->a1 = reg(rd32(rdram, stage + kFxWritePos) - 2u * rd32(rdram, fr(rdram, ctx, kTLine) + kLineOutOffset));
            fw(rdram, ctx, kArg5, fr(rdram, ctx, kTCmd));
        }
        DEDARA_CALL(0x80041E56, 0x80041CC8, fx_delay_load);
        ctx->sp += kTapFrame;
        return;
    }
    ctx->a0 = reg(fr(rdram, ctx, kTLine));
    ctx->a1 = reg(fr(rdram, ctx, kTCount));
    DEDARA_CALL(0x80041E5E, 0x800419E0, fx_mod_step);
    plan_modulated_tap(rdram, ctx, ctx->fpr[0].f);
    DEDARA_CALL(0x80041E66, 0x80041CC8, fx_delay_load);
    // The load's end pointer must be kept before the address conversion below overwrites v0.
    fw(rdram, ctx, kTCmd, u32(ctx->v0));
    ctx->a0 = reg(rd32(rdram, rd32(rdram, fr(rdram, ctx, kTLine) + kLineResampler) + kResamplerState));
    DEDARA_CALL_VRAM(0x80041E6E, kVirtualToPhysical);
    {
        const uint32_t line = fr(rdram, ctx, kTLine);
        const uint32_t record = rd32(rdram, line + kLineResampler);
        const uint32_t cmd = fr(rdram, ctx, kTCmd);
        const uint32_t n = fr(rdram, ctx, kTCount);
        const uint32_t align = fr(rdram, ctx, kTAlign);
        const float ratio = dedara::lwc1(rdram, ctx->sp + kTRatio);
        // The input starts after the samples loaded only for alignment; the output is the caller's
        // buffer at the requested length.
        put_command(rdram, cmd, op_word(kAudioOpSetBuffer, (0x280u + 2u * align) & 0xFFFFu),
                    (fr(rdram, ctx, kTBuf) << 16) | ((2u * n) & 0xFFFFu));
        // A ratio of 1.0 is 0x8000; in the example with delta 1638/32768 the pitch is 31130.
        const uint32_t pitch = static_cast<uint32_t>(dedara::trunc_w_s(ratio * 32768.0f)) & 0xFFFFu;
        put_command(rdram, cmd + 8,
                    op_word(kAudioOpResample, ((rd32(rdram, record + kResamplerNeedsInit) & 0xFFu) << 16) | pitch),
                    u32(ctx->v0));
        wr32(rdram, record + kResamplerNeedsInit, 0);
        // In that example 152 samples were read for 160 produced, so the carry falls by 8 and the
        // next read starts 8 samples further back from the write position.
        wr32(rdram, line + kLineModCarry, rd32(rdram, line + kLineModCarry) + fr(rdram, ctx, kTRead) - n);
        ctx->v0 = reg(cmd + 16);
    }
    ctx->sp += kTapFrame;
}

void fx_line_param(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80042078);
    ctx->v0 = 0;
    const uint32_t stage = u32(ctx->a0);
    const uint32_t value = rd32(rdram, u32(ctx->a2));
    const int32_t v = s32(ctx->a1) - 2;
    const uint32_t k = static_cast<uint32_t>(v) & 7u;
    const int32_t index = v / 8;
    const uint32_t count = rd8(rdram, stage + kFxLineCount);
    // Keeps the address below within the allocated line array. A refused parameter is reported and
    // returns 0, as an accepted one does.
    if (index < 0 || static_cast<uint32_t>(index) >= count) {
        std::fprintf(stderr, "[bmk] audio: effects parameter %d names line %d of %u at %08X; ignored\n", s32(ctx->a1), index,
                     count, stage);
        return;
    }
    const uint32_t d = rd32(rdram, stage + kFxLines) + kFxLineSize * static_cast<uint32_t>(index);
    switch (k) {
        case 0: wr32(rdram, d + kLineInOffset, value); break;
        case 1: wr32(rdram, d + kLineOutOffset, value); break;
        case 2: wr16(rdram, d + kLineFeedback, value); break;
        case 3: wr16(rdram, d + kLineFeedforward, value); break;
        case 4: wr16(rdram, d + kLineOutGain, value); break;
        case 5:
            // Only the rate is stored. A line built without a resampler stays unmodulated, since
            // fx_tap_load tests the resampler pointer.
            wrf(rdram, d + kLineModRate, static_cast<float>(static_cast<int32_t>(value)) / rdf(rdram, kFxLineRateDivisor));
            break;
        case 6: {
            // The depth is scaled by the offsets as they are now and is not recomputed when they
            // change, so new offsets have to be sent before the depth.
            const double span = static_cast<double>(rd32(rdram, d + kLineOutOffset) - rd32(rdram, d + kLineInOffset));
            const double depth = static_cast<double>(static_cast<float>(static_cast<int32_t>(value)));
            wrf(rdram, d + kLineModDepth, static_cast<float>((depth / rdd(rdram, kFxLineDepthDivisor)) * span));
            break;
        }
        default: {
            const uint32_t lowpass = rd32(rdram, d + kLineLowpass);
            // A line built without a low-pass has no record to take the pole, and the value is
            // dropped.
            if (lowpass != 0) wr16(rdram, lowpass + kLowpassPole, value);
            break;
        }
    }
}

namespace {

// Pull frame.
constexpr uint32_t kPullFrame = 0x50;
// kPCmd is the running command pointer. kPA and kPB hold the addresses of the two work buffers,
// for the in tap and the out tap of the current line; they are kept as values so that the buffers
// can change roles.
constexpr uint32_t kPStage = 0x18, kPOutVar = 0x1C, kPCount = 0x20, kPTime = 0x24, kPCmd = 0x28, kPA = 0x2C,
                   kPB = 0x30, kPMarker = 0x34, kPIndex = 0x38;
// The buffers lie 0x140 bytes apart, room for 160 samples of two bytes, so a pull must not ask for
// more. The resampler's input at 0x280 follows directly.
constexpr uint32_t kWorkA = 0x000, kWorkB = 0x140;

// The line number is kept as a signed 16-bit value in the frame, and the record's address is
// derived from it at each use.
uint32_t pull_line(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd32(rdram, fr(rdram, ctx, kPStage) + kFxLines) + kFxLineSize * static_cast<uint32_t>(sext16(fr(rdram, ctx, kPIndex)));
}
uint32_t write_pos(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd32(rdram, fr(rdram, ctx, kPStage) + kFxWritePos);
}
// May return an address below the delay memory; open_transfer wraps it when the transfer is made.
uint32_t tap_in(const uint8_t* rdram, const DedaraContext* ctx) {
    return write_pos(rdram, ctx) - 2u * rd32(rdram, pull_line(rdram, ctx) + kLineInOffset);
}
uint32_t tap_out(const uint8_t* rdram, const DedaraContext* ctx) {
    return write_pos(rdram, ctx) - 2u * rd32(rdram, pull_line(rdram, ctx) + kLineOutOffset);
}
// Arguments of a delay transfer or a tap at the pull's command pointer.
void transfer_args(uint8_t* rdram, DedaraContext* ctx, uint32_t a1, uint32_t buf) {
    // a1 is a delay position for fx_delay_load and fx_delay_save, but the address of the line
    // record for fx_tap_load. The buffer, count and command pointer are the same for all three.
    ctx->a0 = reg(fr(rdram, ctx, kPStage));
    ctx->a1 = reg(a1);
    ctx->a2 = reg(buf);
    ctx->a3 = reg(fr(rdram, ctx, kPCount));
    fw(rdram, ctx, kArg5, fr(rdram, ctx, kPCmd));
}
// Adds the from buffer, scaled by a signed 16-bit gain, into the to buffer. The length is whatever
// byte count the last set-buffer command left in force.
void mix(uint8_t* rdram, DedaraContext* ctx, uint32_t gain, uint32_t from, uint32_t to) {
    const uint32_t cmd = fr(rdram, ctx, kPCmd);
    put_command(rdram, cmd, op_word(kAudioOpMix, gain & 0xFFFFu), (from << 16) | to);
    fw(rdram, ctx, kPCmd, cmd + 8);
}
int32_t line_gain(const uint8_t* rdram, const DedaraContext* ctx, uint32_t field) {
    return rd16s(rdram, pull_line(rdram, ctx) + field);
}
uint32_t line_word(const uint8_t* rdram, const DedaraContext* ctx, uint32_t field) {
    return rd32(rdram, pull_line(rdram, ctx) + field);
}
// Takes over the command pointer returned by the routine just called. Leaving it out after a call
// would let the next commands overwrite that routine's.
void took(uint8_t* rdram, DedaraContext* ctx) { fw(rdram, ctx, kPCmd, u32(ctx->v0)); }

// Steps 2 and 4 around the input save: the mono input and the cleared output.
void mono_input(uint8_t* rdram, DedaraContext* ctx) {
    // Folds the stereo aux signal into the left buffer as about 0.7071 * (left + right). The first
    // command sets the byte count that the two mixes use.
    const uint32_t cmd = fr(rdram, ctx, kPCmd);
    const uint32_t bytes = (2u * fr(rdram, ctx, kPCount)) & 0xFFFFu;
    put_command(rdram, cmd, op_word(kAudioOpSetBuffer, 0), bytes);
    // 0xDA83 is -9597, or about -0.2929 of full scale, so adding the buffer to itself with this
    // gain leaves 0.7071 of it. It must come before the right channel is added, which would
    // otherwise be scaled twice.
    put_command(rdram, cmd + 8, op_word(kAudioOpMix, 0xDA83u), (kBufferAuxLeft << 16) | kBufferAuxLeft);
    put_command(rdram, cmd + 16, op_word(kAudioOpMix, 0x5A82u), (kBufferAuxRight << 16) | kBufferAuxLeft);
    fw(rdram, ctx, kPCmd, cmd + 24);
}

// Steps 6-8: the write position moves on; the output goes to both aux buffers.
void close_fx_pull(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t stage = fr(rdram, ctx, kPStage);
    const uint32_t n = fr(rdram, ctx, kPCount);
    const uint32_t bytes = 2u * rd32(rdram, stage + kFxDelaySamples);
    uint32_t pos = rd32(rdram, stage + kFxWritePos) + 2u * n;
    // One subtraction is enough as long as a pull is no longer than the delay memory. The test is
    // strict, so a position exactly at the end is kept.
    if (rd32(rdram, stage + kFxDelayMemory) + bytes < pos) pos -= bytes;
    wr32(rdram, stage + kFxWritePos, pos);
    const uint32_t cmd = fr(rdram, ctx, kPCmd);
    // The lines have summed their output in the right buffer alone; copying it makes both channels
    // equal.
    put_command(rdram, cmd, op_word(kAudioOpMove, kBufferAuxRight), (kBufferAuxLeft << 16) | ((2u * n) & 0xFFFFu));
    ctx->v0 = reg(cmd + 8);
    ctx->sp += kPullFrame;
}

}  // namespace

// Writes the commands for one block of a2 samples. It pulls the source, folds the result to mono
// and saves it at the write position, then lets each line read its taps, mix them and add its
// share to the right aux buffer, and finally advances the write position. Every step appends at
// kPCmd; v0 returns the end of the command list.
void fx_pull(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800422A8, 0x800422AA, 0x800422B2, 0x800422BA, 0x800422C2, 0x800422CA, 0x800422D2, 0x800422DA,
                    0x800422E2);
    {
        const uint32_t commands = dedara::lwu(rdram, ctx->sp + 0x10);
        ctx->sp -= kPullFrame;
        fw(rdram, ctx, kPStage, u32(ctx->a0));
        fw(rdram, ctx, kPOutVar, u32(ctx->a1));
        fw(rdram, ctx, kPCount, u32(ctx->a2));
        fw(rdram, ctx, kPTime, u32(ctx->a3));
        fw(rdram, ctx, kPCmd, commands);
        const uint32_t source = rd32(rdram, u32(ctx->a0) + kStageSource);
        // The source is pulled with the same arguments apart from a0: a1 to a3 are still
        // untouched, and the command pointer is copied to this frame's fifth argument slot.
        ctx->a0 = reg(source);
        fw(rdram, ctx, kArg5, commands);
        ctx->t9 = reg(rd32(rdram, source + kStagePull));
    }
    DEDARA_CALL_INDIRECT(0x800422AA, ctx->t9);
    took(rdram, ctx);
    mono_input(rdram, ctx);
    // The new input is saved before any line reads, so a tap with an offset shorter than the block
    // finds samples of this same block.
    transfer_args(rdram, ctx, write_pos(rdram, ctx), kBufferAuxLeft);
    DEDARA_CALL(0x800422B2, 0x80041B40, fx_delay_save);
    took(rdram, ctx);
    {
        const uint32_t cmd = fr(rdram, ctx, kPCmd);
        // The right buffer becomes the output sum. It can be cleared only now, after mono_input
        // has mixed its content into the left one.
        put_command(rdram, cmd, op_word(kAudioOpClear, kBufferAuxRight), 2u * fr(rdram, ctx, kPCount));
        fw(rdram, ctx, kPCmd, cmd + 8);
        fw(rdram, ctx, kPA, kWorkA);
        fw(rdram, ctx, kPB, kWorkB);
        fw(rdram, ctx, kPMarker, 0);
    }
    for (fw(rdram, ctx, kPIndex, 0);
         sext16(fr(rdram, ctx, kPIndex)) < static_cast<int32_t>(rd8(rdram, fr(rdram, ctx, kPStage) + kFxLineCount));
         fw(rdram, ctx, kPIndex, static_cast<uint32_t>(sext16(fr(rdram, ctx, kPIndex) + 1)))) {
        if (tap_in(rdram, ctx) == fr(rdram, ctx, kPMarker)) {
            const uint32_t a = fr(rdram, ctx, kPA);
            fw(rdram, ctx, kPA, fr(rdram, ctx, kPB));
            fw(rdram, ctx, kPB, a);
        } else {
            transfer_args(rdram, ctx, tap_in(rdram, ctx), fr(rdram, ctx, kPA));
            DEDARA_CALL(0x800422BA, 0x80041CC8, fx_delay_load);
            took(rdram, ctx);
        }
        transfer_args(rdram, ctx, pull_line(rdram, ctx), fr(rdram, ctx, kPB));
        DEDARA_CALL(0x800422C2, 0x80041E54, fx_tap_load);
        took(rdram, ctx);
        // Buffer B, the out tap, gains the in tap times the feedforward. A gain of zero writes no
        // command at all.
        if (line_gain(rdram, ctx, kLineFeedforward) != 0) {
            mix(rdram, ctx, static_cast<uint32_t>(line_gain(rdram, ctx, kLineFeedforward)), fr(rdram, ctx, kPA),
                fr(rdram, ctx, kPB));
            if (line_word(rdram, ctx, kLineResampler) == 0 && line_word(rdram, ctx, kLineLowpass) == 0) {
                transfer_args(rdram, ctx, tap_out(rdram, ctx), fr(rdram, ctx, kPB));
                DEDARA_CALL(0x800422CA, 0x80041B40, fx_delay_save);
                took(rdram, ctx);
            }
        }
        if (line_gain(rdram, ctx, kLineFeedback) != 0) {
            // Uses B after the feedforward was added, so swapping the two mixes would change the
            // sound. The result goes back to the delay memory at the in tap, where later reads
            // find it.
            mix(rdram, ctx, static_cast<uint32_t>(line_gain(rdram, ctx, kLineFeedback)), fr(rdram, ctx, kPB),
                fr(rdram, ctx, kPA));
            transfer_args(rdram, ctx, tap_in(rdram, ctx), fr(rdram, ctx, kPA));
            DEDARA_CALL(0x800422D2, 0x80041B40, fx_delay_save);
            took(rdram, ctx);
        }
        if (line_word(rdram, ctx, kLineLowpass) != 0) {
            // Filters B in place before it is saved and summed, so both the delay memory and the
            // output get the filtered signal; the feedback above used the unfiltered one.
            ctx->a0 = reg(line_word(rdram, ctx, kLineLowpass));
            ctx->a1 = reg(fr(rdram, ctx, kPB));
            ctx->a2 = reg(fr(rdram, ctx, kPCount));
            ctx->a3 = reg(fr(rdram, ctx, kPCmd));
            DEDARA_CALL(0x800422DA, 0x80041A88, fx_lowpass_write);
            took(rdram, ctx);
        }
        // A modulated line's samples were resampled from a moving position and are not written
        // back; they reach only the output.
        if (line_word(rdram, ctx, kLineResampler) == 0) {
            transfer_args(rdram, ctx, tap_out(rdram, ctx), fr(rdram, ctx, kPB));
            DEDARA_CALL(0x800422E2, 0x80041B40, fx_delay_save);
            took(rdram, ctx);
        }
        if (line_gain(rdram, ctx, kLineOutGain) != 0) {
            // The line's share is added to the sum of the lines before it, so the output needs no
            // separate pass at the end.
            mix(rdram, ctx, static_cast<uint32_t>(line_gain(rdram, ctx, kLineOutGain)), fr(rdram, ctx, kPB), kBufferAuxRight);
        }
        fw(rdram, ctx, kPMarker, write_pos(rdram, ctx) + 2u * line_word(rdram, ctx, kLineOutOffset));
    }
    close_fx_pull(rdram, ctx);
}

// The address in each registration is also the first one in that routine's prologue and the target
// used by the calls above; they have to be changed together. fx_init_build is not registered and
// is reached only through the direct calls in fx_init and the preset entries.
DEDARA_REGISTER(kSectionResident, 0x8003EDD0, 160, fx_lowpass_init);
DEDARA_REGISTER(kSectionResident, 0x8003EE70, 1048, fx_init);
// The preset entries lie inside fx_init's range and share its end: each start plus its size gives
// 0x8003F288, as 0x8003EE70 plus 1048 does.
DEDARA_REGISTER(kSectionResident, 0x8003EF14, 884, fx_init_preset1);
DEDARA_REGISTER(kSectionResident, 0x8003EF20, 872, fx_init_preset2);
DEDARA_REGISTER(kSectionResident, 0x8003EF2C, 860, fx_init_preset5);
DEDARA_REGISTER(kSectionResident, 0x8003EF38, 848, fx_init_preset3);
DEDARA_REGISTER(kSectionResident, 0x8003EF44, 836, fx_init_preset4);
DEDARA_REGISTER(kSectionResident, 0x8003EF50, 824, fx_init_preset6);
DEDARA_REGISTER(kSectionResident, 0x8003F290, 152, synth_alloc_fx);
DEDARA_REGISTER(kSectionResident, 0x800419E0, dedara::kSizeToNext, fx_mod_step);
DEDARA_REGISTER(kSectionResident, 0x80041A88, dedara::kSizeToNext, fx_lowpass_write);
DEDARA_REGISTER(kSectionResident, 0x80041B40, dedara::kSizeToNext, fx_delay_save);
DEDARA_REGISTER(kSectionResident, 0x80041CC8, dedara::kSizeToNext, fx_delay_load);
DEDARA_REGISTER(kSectionResident, 0x80041E54, dedara::kSizeToNext, fx_tap_load);
DEDARA_REGISTER(kSectionResident, 0x80042078, dedara::kSizeToNext, fx_line_param);
DEDARA_REGISTER(kSectionResident, 0x80042290, 24, fx_param);
DEDARA_REGISTER(kSectionResident, 0x800422A8, dedara::kSizeToNext, fx_pull);

}  // namespace bmk::translated
