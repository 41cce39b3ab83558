// The envelope mixer, last stage of every voice: applies the voice's queued updates at
// their sample times, turns level changes into ramp targets and multipliers, and mixes the
// voice into the main and aux bus buffers.
#include <cmath>

#include "stage_kit.h"
#include "translated/audio/synth.h"
#include "translated/boot/routines.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;
using os_vram::kVirtualToPhysical;

namespace {

// Offset of the fifth argument, stored by the caller in its own frame just before a call. The
// callee finds it at the same offset only until it lowers sp, so env_mixer_pull reads it first.
constexpr uint32_t kArg5 = 0x10;

// Pull frame, shared by the pull's entries.
constexpr uint32_t kPullFrame = 0x98;
constexpr uint32_t kRemaining = 0x18, kSampleOffset = 0x1C, kCommands = 0x20;
// Both offsets count bytes, two per sample. They live in the frame because sub-frames receive
// their addresses rather than their values.
constexpr uint32_t kOutOffset = 0x24;  // s16
constexpr uint32_t kInOffset = 0x28;   // s16
// kLength and kPending describe the update being acted on. A kPending of 0 means there is none,
// which is also how the first pass through env_mixer_pull_next is told from later ones.
constexpr uint32_t kLastTime = 0x2C, kLength = 0x30, kPending = 0x34, kTaken = 0x38;
constexpr uint32_t kSaved = 0x40;

uint32_t fr(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) { return frame_rd(rdram, ctx, off); }
int32_t frs(const uint8_t* rdram, const DedaraContext* ctx, uint32_t off) {
    return static_cast<int32_t>(frame_rd(rdram, ctx, off));
}

// The callers pass an index for one side and 127 minus it for the other, so one table serves as a
// crossfade. The index has to stay within 0 to 127.
int32_t pan_gain(const uint8_t* rdram, uint32_t index) { return rd16s(rdram, kPanGainTable + 2u * index); }
// A level times a gain, as 16-bit values.
int32_t scaled(int32_t level, int32_t gain) { return sext16(static_cast<uint32_t>((level * gain) >> 15)); }

// fp holds the stage from env_mixer_pull until finish_pull restores the saved registers, so each
// entry in between can find it here.
uint32_t pull_stage(const DedaraContext* ctx) { return u32(ctx->fp); }
uint32_t pending(const uint8_t* rdram, const DedaraContext* ctx) { return fr(rdram, ctx, kPending); }

// Registers of a sub-frame over `count` samples at the pull's offsets.
void subframe_args(uint8_t* rdram, DedaraContext* ctx, int32_t count) {
    ctx->s3 = ctx->fp;
    ctx->s5 = count;
    // The sub-frame and the source's pull get the address of the input offset. The advanced value
    // is therefore still in the frame for the next sub-frame.
    ctx->s6 = ctx->sp + kInOffset;
    ctx->s0 = ctx->sp + kOutOffset;
    // Nothing in env_mixer_subframe changes a3 before it calls the source, so this value reaches
    // the source's pull as its fourth argument.
    ctx->a3 = reg(fr(rdram, ctx, kSampleOffset));
    ctx->t0 = reg(fr(rdram, ctx, kCommands));
}
void subframe_done(uint8_t* rdram, DedaraContext* ctx) {
    // The returned pointer is where the next command goes. Without this store the next sub-frame
    // would overwrite the commands just written.
    frame_wr(rdram, ctx, kCommands, u32(ctx->v0));
    // ramp_args leaves a field address in s1, so the value set by env_mixer_pull is put back here.
    ctx->s1 = 1;
}
// The stage's own parameter routine with (code, value).
void own_request(uint8_t* rdram, DedaraContext* ctx, int32_t code, uint32_t value) {
    // This only loads registers. The caller must follow with the indirect call through t9, since
    // each call site has its own id.
    ctx->a0 = ctx->fp;
    ctx->a1 = code;
    ctx->a2 = reg(value);
    ctx->t9 = reg(rd32(rdram, pull_stage(ctx) + kStageParam));
}

}  // namespace

// Sets up the stage through filter_init, then stores the allocated mixer state and the starting
// values. Both arguments go to the frame first and are read back from there, because no C++ local
// is kept across a DEDARA_CALL anywhere in these routines.
void env_mixer_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003ED2C, 0x8003ED4C, 0x8003ED68);
    ctx->sp -= 0x20;
    frame_wr(rdram, ctx, 0x18, u32(ctx->a0));
    frame_wr(rdram, ctx, 0x1C, u32(ctx->a1));
    ctx->a1 = reg(kEnvMixerPull);
    ctx->a2 = reg(kEnvMixerParam);
    ctx->a3 = kStageTypeEnvMixer;
    DEDARA_CALL(0x8003ED4C, 0x800419C0, filter_init);
    ctx->a0 = 0;
    ctx->a1 = 0;
    ctx->a2 = reg(fr(rdram, ctx, 0x1C));
    ctx->a3 = 1;
    frame_wr(rdram, ctx, kArg5, 80u);
    DEDARA_CALL(0x8003ED68, 0x800375F0, audio_heap_alloc);
    {
        const uint32_t s = fr(rdram, ctx, 0x18);
        wr32(rdram, s + kEnvState, u32(ctx->v0));
        // The flag makes the first playing sub-frame work out both ramp rates and send all volumes
        // before any mixing.
        wr32(rdram, s + kEnvResendVolumes, 1);
        wr32(rdram, s + kEnvPlaying, 0);
        // Levels start at 1, not 0, because ramps multiply: a level of 0 would stay 0 under any
        // multiplier.
        wr16(rdram, s + kEnvLevel, 1);
        wr16(rdram, s + kEnvTargetLeft, 1);
        wr16(rdram, s + kEnvTargetRight, 1);
        wr16(rdram, s + kEnvCurLeft, 1);
        wr16(rdram, s + kEnvCurRight, 1);
        wr16(rdram, s + kEnvDryGain, 0);
        wr16(rdram, s + kEnvWetGain, 0);
        wr16(rdram, s + kEnvRateIntLeft, 1);
        wr16(rdram, s + kEnvRateFracLeft, 0);
        wr32(rdram, s + kEnvRampPos, 0);
        wr32(rdram, s + kEnvRampLen, 0);
        wr16(rdram, s + kEnvPanPos, 0);
        wr32(rdram, s + kEnvUpdateHead, 0);
        wr32(rdram, s + kEnvUpdateTail, 0);
        wr32(rdram, s + kEnvReserved, 0);
    }
    ctx->sp += 0x20;
}

// Handles source changes and queued updates itself. Reset and start change the stage's own state
// and then go on to the source, and other codes go to the source with a1 and a2 as they came. The
// result is 0 in every case.
void env_mixer_param(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800403E4, 0x80040458, 0x80040480, 0x800404A8);
    ctx->sp -= 0x18;
    {
        const uint32_t stage = u32(ctx->a0);
        const uint32_t source = rd32(rdram, stage + kStageSource);
        const int32_t code = s32(ctx->a1);
        if (code == kStageReqSetSource) {
            wr32(rdram, stage + kStageSource, u32(ctx->a2));
            goto done;
        }
        if (code == kStageReqQueueUpdate) {
            // Appends the record at the tail, or makes it the head of an empty queue. The record's
            // own kUpdateNext is not written here, so it must already be 0, or the pull would
            // follow it past the end of the queue.
            const uint32_t tail = rd32(rdram, stage + kEnvUpdateTail);
            wr32(rdram, tail != 0 ? tail + kUpdateNext : stage + kEnvUpdateHead, u32(ctx->a2));
            wr32(rdram, stage + kEnvUpdateTail, u32(ctx->a2));
            goto done;
        }
        if (code == kStageReqReset) {
            // The next start then sends fresh volumes. With kEnvPlaying at 0, sub-frames return at
            // once and emit no commands.
            wr32(rdram, stage + kEnvResendVolumes, 1);
            wr32(rdram, stage + kEnvPlaying, 0);
            wr16(rdram, stage + kEnvLevel, 1);
        } else if (code == kStageReqStart) {
            wr32(rdram, stage + kEnvPlaying, 1);
        }
        // A stage without a source has already taken its own part of a reset or start, so there is
        // nothing left to do.
        if (source == 0) goto done;
        ctx->a0 = reg(source);
        ctx->t9 = reg(rd32(rdram, source + kStageParam));
        // The three branches make the same call through t9 and differ only in the call id, which
        // must match the game's own call site for each code.
        if (code == kStageReqReset) goto reset;
        if (code == kStageReqStart) goto start;
    }
    DEDARA_CALL_INDIRECT(0x800404A8, ctx->t9);
    goto done;
reset:
    DEDARA_CALL_INDIRECT(0x80040458, ctx->t9);
    goto done;
start:
    DEDARA_CALL_INDIRECT(0x80040480, ctx->t9);
done:
    ctx->v0 = 0;
    ctx->sp += 0x18;
}

// Multiplies f12 by a power of two: 1.5 with a2 = 4 gives 24.
void env_pow2_scale(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800402D0);
    (void)rdram;
    double x = ctx->fpr[12].d;
    const uint32_t power = u32(ctx->a2);
    // Only the low five bits of the power count, so 32 multiplies by 1. The factor is read as
    // signed, which makes it negative for a power of 31.
    if (power != 0) x = x * static_cast<double>(static_cast<int32_t>(1u << (power & 31u)));
    ctx->fpr[0].d = x;
}

namespace {
// Rounds of each scaling loop of the split: beyond the exponent range of a double, so only
// an infinity reaches the bound.
constexpr int32_t kSplitRoundLimit = 2100;
}  // namespace

// Splits f12 into a mantissa of magnitude 0.5 up to but not including 1, returned in f0 with the
// sign of the input, and a power of two stored at a2. For 10 the halvings give 5, 2.5, 1.25 and
// 0.625, so the exponent is 4 and 0.625 * 16 = 10.
void env_split_exponent(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800402F8);
    const double x = ctx->fpr[12].d;
    const uint32_t exponent = u32(ctx->a2);
    wr32(rdram, exponent, 0);
    // Zero has no such mantissa: doubling it would never reach 0.5. It returns as it is, with
    // exponent 0.
    if (x == 0.0) {
        ctx->fpr[0].d = x;
        return;
    }
    // At most one of the two loops does any work for a finite value. A NaN fails both comparisons
    // and comes back with exponent 0.
    double f = std::fabs(x);
    int32_t e = 0;
    for (int32_t i = 0; f >= 1.0 && i < kSplitRoundLimit; ++i) {
        f = f * 0.5;
        ++e;
    }
    for (int32_t i = 0; f < 0.5 && i < kSplitRoundLimit; ++i) {
        f = f + f;
        --e;
    }
    wr32(rdram, exponent, static_cast<uint32_t>(e));
    ctx->fpr[0].d = x < 0.0 ? -f : f;
}

namespace {

// The ramp multiplier from the split ratio on (steps 6-11).
int32_t ramp_rate_finish(uint8_t* rdram, DedaraContext* ctx, double m, int32_t e, int32_t k) {
    // With m from 0.5 up to 1, j runs from 8 to 15 and picks one of eight table entries. For m =
    // 0.625 it is 10, the third entry. A mantissa of 0 would index before the table, which is why
    // env_ramp_rate never passes a ratio of 0.
    const int32_t j = dedara::trunc_w_d(m * 16.0);
    const double l = static_cast<double>(e) + rdd(rdram, kRampMantissaTable + 8u * static_cast<uint32_t>(j - 8));
    // b is 1 plus a tiny step, the scaled l divided by 2^30. Since k is about 2^30 / length, b to
    // the power k comes close to exp(l * scale / length), one sample's share of the whole change.
    double b = (l * rdd(rdram, kRampFactorScale)) / 1073741824.0 + 1.0;
    double p = 1.0;
    // At most 32 rounds: a negative exponent (a negative ramp length) never shifts to 0.
    for (int32_t round = 0; round < 32; ++round) {
        // Raises b to the power k by squaring, one bit of k per round. For k = 5, binary 101, p
        // takes b in the first round, nothing in the second and b^4 in the third, giving b^5.
        if (k & 1) p = p * b;
        k >>= 1;
        if (k == 0) break;
        b = b * b;
    }
    // Three squarings make the eighth power, so the multiplier covers eight samples.
    // env_ramp_level relies on this when it divides the ramp position by 8.
    double q = p * p;
    q = q * q;
    q = q * q;
    ctx->fpr[22].d = q;
    // The multiplier leaves in two 16-bit halves: the whole part as the return value, and the
    // scaled remainder through the address in s1.
    const int32_t integer = sext16(static_cast<uint32_t>(dedara::trunc_w_d(q)));
    const double x = static_cast<double>(static_cast<float>(integer));
    const int32_t fraction = dedara::trunc_w_d(rdd(rdram, kRampFractionScale) * (q - x));
    wr16(rdram, u32(ctx->s1), static_cast<uint32_t>(fraction));
    return integer;
}

}  // namespace

// Computes the multiplier that takes a level from start (f16) to target (f14) over a0 samples. The
// whole part returns in v0 and the fraction is stored at the address in s1. It overwrites s0, s2,
// f20 and f22; env_mixer_subframe saves the last three for its own caller.
void env_ramp_rate(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800404C4, 0x800405A0);
    ctx->sp -= 0x20;
    {
        const int32_t length = s32(ctx->a0);
        double target = ctx->fpr[14].d;
        double start = ctx->fpr[16].d;
        // A length of 0 cannot be divided by. The result is the largest multiplier, 0x7FFF with
        // fraction 0xFFFF, when the level rises or stays equal, and 0 when it falls.
        if (length == 0) {
            const bool up = target >= start;
            wr16(rdram, u32(ctx->s1), up ? 0xFFFFu : 0u);
            ctx->v0 = up ? 0x7FFF : 0;
            ctx->sp += 0x20;
            return;
        }
        // Raising both ends to at least 1 keeps the ratio finite and above 0, as the split and the
        // table lookup need.
        if (target < 1.0) target = 1.0;
        if (start <= 0.0) start = 1.0;
        ctx->fpr[20].d = target / start;
        // The reciprocal of the length in units of 2^-30, later used as an integer exponent. A
        // length of 1024 gives 1048576.
        ctx->s0 = dedara::trunc_w_d((1.0 / static_cast<double>(length)) * 1073741824.0);
        // s2 points at a slot in this frame where env_split_exponent leaves the exponent. It is
        // read back after the call, before the frame is released.
        ctx->s2 = ctx->sp + 0x18;
        ctx->fpr[12].d = ctx->fpr[20].d;
        ctx->a2 = ctx->s2;
    }
    DEDARA_CALL(0x800405A0, 0x800402F8, env_split_exponent);
    ctx->v0 = ramp_rate_finish(rdram, ctx, ctx->fpr[0].d, static_cast<int32_t>(dedara::lwu(rdram, ctx->s2)), s32(ctx->s0));
    ctx->sp += 0x20;
}

// Estimates how far a ramp has come: the start level in f12 times the multiplier raised to the
// number of whole 8-sample steps in a0. Position 24, multiplier 1.5 and start 100 give 1.5^3 * 100
// = 337.5.
void env_ramp_level(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8004092C);
    (void)rdram;
    const float start = ctx->fpr[12].f;
    int32_t c = s32(ctx->a0) >> 3;
    // Before the first full step of eight samples the level has not moved yet.
    if (c == 0) {
        ctx->fpr[0].f = start;
        return;
    }
    // Rebuilds the multiplier from its halves: the whole part is signed and the fraction unsigned.
    // 1 and 0x8000 give (65536 + 32768) / 65536 = 1.5.
    const int32_t shifted = static_cast<int32_t>(static_cast<uint32_t>(sext16(u32(ctx->a1))) << 16);
    float r = (static_cast<float>(shifted) + static_cast<float>(u32(ctx->a2) & 0xFFFFu)) / 65536.0f;
    float res = 1.0f;
    // The same squaring scheme as in ramp_rate_finish. The bound ends the loop for a negative
    // position, whose arithmetic shift settles at -1 and not 0.
    for (int32_t round = 0; round < 32; ++round) {
        if (c & 1) res = res * r;
        c >>= 1;
        if (c == 0) break;
        r = r * r;
    }
    ctx->fpr[0].f = res * start;
}

namespace {

constexpr uint32_t kSubFrame = 0x48;
constexpr uint32_t kSubSavedS2 = 0x18, kSubSavedF20 = 0x20, kSubSavedF22 = 0x28;

// The two set-buffer commands of a sub-frame.
void subframe_buffers(uint8_t* rdram, DedaraContext* ctx) {
    // The offsets are sign-extended to 32 bits, so where one shares a word with other fields it is
    // masked or shifted left by 16. Otherwise a set top bit would spill into the neighbouring
    // bits.
    const uint32_t in = static_cast<uint32_t>(rd16s(rdram, u32(ctx->s6)));
    const uint32_t out = static_cast<uint32_t>(rd16s(rdram, u32(ctx->s4)));
    const uint32_t cmd = u32(ctx->s7);
    // The low half of the second word is the length in bytes: 184 samples give 368.
    put_command(rdram, cmd, op_word(kAudioOpSetBuffer, in & 0xFFFFu),
                ((kBufferMainLeft + out) << 16) | ((2u * u32(ctx->s5)) & 0xFFFFu));
    put_command(rdram, cmd + 8, op_word(kAudioOpSetBuffer, 0x080000u | ((kBufferMainRight + out) & 0xFFFFu)),
                ((kBufferAuxLeft + out) << 16) | ((kBufferAuxRight + out) & 0xFFFFu));
    ctx->s7 = reg(cmd + 16);
}

// Arguments of env_ramp_rate for one side; the target is stored first.
void ramp_args(uint8_t* rdram, DedaraContext* ctx, uint32_t gain_index, uint32_t target_field, uint32_t cur_field,
               uint32_t frac_field) {
    const uint32_t stage = u32(ctx->s3);
    // Level 16384 with gain 32767 gives 16383, as the shift by 15 drops the remainder.
    const int32_t target = scaled(rd16s(rdram, stage + kEnvLevel), pan_gain(rdram, gain_index));
    wr16(rdram, stage + target_field, static_cast<uint32_t>(target));
    ctx->a0 = reg(rd32(rdram, stage + kEnvRampLen));
    ctx->fpr[14].d = static_cast<double>(target);
    ctx->fpr[16].d = static_cast<double>(rd16s(rdram, stage + cur_field));
    // env_ramp_rate writes the fraction straight into the stage through s1. The whole part comes
    // back in v0 and is left for the caller to store.
    ctx->s1 = reg(stage + frac_field);
}

// Appends five commands, 40 bytes, with the current levels, the targets with their rates, and the
// dry and wet gains. It reads everything from the stage, so both ramp_args and env_ramp_rate
// rounds must be finished and stored first.
void volume_set(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t s = u32(ctx->s3);
    const uint32_t cmd = u32(ctx->s7);
    // The mask keeps a negative field's sign bits out of the flag bits above it.
    auto low = [&](uint32_t field) { return static_cast<uint32_t>(rd16s(rdram, s + field)) & 0xFFFFu; };
    put_command(rdram, cmd, op_word(kAudioOpSetVolume, 0x060000u | low(kEnvCurLeft)), 0);
    put_command(rdram, cmd + 8, op_word(kAudioOpSetVolume, 0x040000u | low(kEnvCurRight)), 0);
    put_command(rdram, cmd + 16, op_word(kAudioOpSetVolume, 0x020000u | low(kEnvTargetLeft)),
                (low(kEnvRateIntLeft) << 16) | low(kEnvRateFracLeft));
    put_command(rdram, cmd + 24, op_word(kAudioOpSetVolume, low(kEnvTargetRight)),
                (low(kEnvRateIntRight) << 16) | low(kEnvRateFracRight));
    put_command(rdram, cmd + 32, op_word(kAudioOpSetVolume, 0x080000u | low(kEnvDryGain)), low(kEnvWetGain));
    ctx->s7 = reg(cmd + 40);
}

void envelope_mix(uint8_t* rdram, DedaraContext* ctx, uint32_t flags) {
    const uint32_t cmd = u32(ctx->s7);
    // v0 must still hold the physical address of the mixer state, so this has to come directly
    // after the kVirtualToPhysical call.
    put_command(rdram, cmd, op_word(kAudioOpEnvelopeMix, flags << 16), u32(ctx->v0));
    ctx->s7 = reg(cmd + 8);
}

}  // namespace

// Renders s5 samples: lets the source append its commands, points the mixer at the buffers, sends
// volumes if they changed, then mixes. s7 is the command write pointer throughout and returns in
// v0.
void env_mixer_subframe(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80040694, 0x800406D0, 0x8004079C, 0x800407F4, 0x800408D8, 0x800408F4);
    ctx->sp -= kSubFrame;
    dedara::sd(rdram, ctx->sp + kSubSavedS2, static_cast<uint64_t>(ctx->s2));
    dedara::sdc1(rdram, ctx->sp + kSubSavedF20, ctx->fpr[20].d);
    dedara::sdc1(rdram, ctx->sp + kSubSavedF22, ctx->fpr[22].d);
    ctx->s7 = ctx->t0;
    ctx->s4 = ctx->s0;
    // When the stage is not playing or the count is 0, the command pointer returns unchanged, and
    // neither the input offset nor the ramp position moves.
    if (rd32s(rdram, u32(ctx->s3) + kEnvPlaying) != 1 || s32(ctx->s5) == 0) goto finish;
    {
        const uint32_t source = rd32(rdram, u32(ctx->s3) + kStageSource);
        ctx->a0 = reg(source);
        ctx->a1 = ctx->s6;
        ctx->a2 = ctx->s5;
        frame_wr(rdram, ctx, kArg5, u32(ctx->s7));
        ctx->t9 = reg(rd32(rdram, source + kStagePull));
    }
    DEDARA_CALL_INDIRECT(0x800406D0, ctx->t9);
    // The source returns the pointer just past its own commands. The mix commands must follow
    // them, as they work on the samples those produce.
    ctx->s7 = ctx->v0;
    subframe_buffers(rdram, ctx);
    if (rd32(rdram, u32(ctx->s3) + kEnvResendVolumes) != 0) {
        // Cleared once the volumes are about to go out, so later sub-frames carry on the same ramp
        // until an update sets the flag again.
        wr32(rdram, u32(ctx->s3) + kEnvResendVolumes, 0);
        ramp_args(rdram, ctx, static_cast<uint32_t>(rd16s(rdram, u32(ctx->s3) + kEnvPanPos)), kEnvTargetLeft, kEnvCurLeft,
                  kEnvRateFracLeft);
        DEDARA_CALL(0x8004079C, 0x800404C4, env_ramp_rate);
        wr16(rdram, u32(ctx->s3) + kEnvRateIntLeft, u32(ctx->v0));
        // The right side uses the mirrored pan index: pan 32 reads entry 32 for the left and entry
        // 95 for the right.
        ramp_args(rdram, ctx, static_cast<uint32_t>(127 - rd16s(rdram, u32(ctx->s3) + kEnvPanPos)), kEnvTargetRight,
                  kEnvCurRight, kEnvRateFracRight);
        DEDARA_CALL(0x800407F4, 0x800404C4, env_ramp_rate);
        wr16(rdram, u32(ctx->s3) + kEnvRateIntRight, u32(ctx->v0));
        volume_set(rdram, ctx);
        ctx->a0 = reg(rd32(rdram, u32(ctx->s3) + kEnvState));
        DEDARA_CALL_VRAM(0x800408D8, kVirtualToPhysical);
        // Bit 0x01 is set just when new volumes precede the mix. The other branch leaves it out,
        // and the mix goes on from the state at kEnvState.
        envelope_mix(rdram, ctx, 0x09);
    } else {
        ctx->a0 = reg(rd32(rdram, u32(ctx->s3) + kEnvState));
        DEDARA_CALL_VRAM(0x800408F4, kVirtualToPhysical);
        envelope_mix(rdram, ctx, 0x08);
    }
    // The input offset moves by two bytes per sample. The output offset is moved by close_update
    // instead, since it must also pass over stretches where nothing was rendered.
    wr16(rdram, u32(ctx->s6), static_cast<uint32_t>(rd16s(rdram, u32(ctx->s6)) + 2 * s32(ctx->s5)));
    // The position may run past the ramp's length here; finish_pull brings it back.
    wr32(rdram, u32(ctx->s3) + kEnvRampPos, rd32(rdram, u32(ctx->s3) + kEnvRampPos) + u32(ctx->s5));
finish:
    ctx->v0 = ctx->s7;
    ctx->s2 = static_cast<int64_t>(dedara::ld(rdram, ctx->sp + kSubSavedS2));
    ctx->fpr[20].d = dedara::ldc1(rdram, ctx->sp + kSubSavedF20);
    ctx->fpr[22].d = dedara::ldc1(rdram, ctx->sp + kSubSavedF22);
    ctx->sp += kSubFrame;
}

// --- the pull and its entries ------------------------------------------------------------

void env_mixer_pull(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800409DC, 0x800409DE);
    {
        // Must be read before sp moves, since the offset counts from the caller's frame.
        const uint32_t commands = dedara::lwu(rdram, ctx->sp + 0x10);
        ctx->sp -= kPullFrame;
        save_sregs(rdram, ctx, kSaved);
        ctx->fp = ctx->a0;
        ctx->s1 = 1;
        frame_wr(rdram, ctx, kRemaining, u32(ctx->a2));
        frame_wr(rdram, ctx, kSampleOffset, u32(ctx->a3));
        frame_wr(rdram, ctx, kCommands, commands);
        frame_wr(rdram, ctx, kOutOffset, 0);
        frame_wr(rdram, ctx, kInOffset, 0);
        // Update times are absolute sample times, so the first is measured from the start of this
        // pull.
        frame_wr(rdram, ctx, kLastTime, u32(ctx->a3));
        frame_wr(rdram, ctx, kPending, 0);
        frame_wr(rdram, ctx, kTaken, 0);
    }
    // The ids of these hand-overs are not multiples of 4, so they cannot coincide with the address
    // of a MIPS instruction.
    DEDARA_CALL(0x800409DE, 0x80040A4C, env_mixer_pull_next);
}

namespace {

enum class UpdateCase { none, start_params, levels, start, stop, free, other };

// The end of an update's case (steps 2.4 and 2.5); true when the record goes back.
bool close_update(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t u = pending(rdram, ctx);
    if (u == 0) return false;
    const int32_t len = frs(rdram, ctx, kLength);
    // The output offset advances for every kind of update, even those that render nothing. A start
    // due 40 samples in moves it by 80 bytes, so the voice begins at the right place in the
    // buffer.
    dedara::sh(rdram, ctx->sp + kOutOffset, static_cast<uint32_t>(dedara::lh(rdram, ctx->sp + kOutOffset) + 2 * len));
    frame_wr(rdram, ctx, kRemaining, static_cast<uint32_t>(frs(rdram, ctx, kRemaining) - len));
    const uint32_t stage = pull_stage(ctx);
    // The link is read only now, after the update has been acted on, so a record appended in the
    // meantime is still found. The tail must be cleared with the last record, or the next append
    // would write into a freed one.
    const uint32_t next = rd32(rdram, u + kUpdateNext);
    wr32(rdram, stage + kEnvUpdateHead, next);
    if (next == 0) wr32(rdram, stage + kEnvUpdateTail, 0);
    frame_wr(rdram, ctx, kPending, 0);
    ctx->a0 = reg(u);
    return true;
}

// Takes the head update when it is due within this pull.
UpdateCase take_update(uint8_t* rdram, DedaraContext* ctx) {
    // The record stays at the head of the queue until close_update unlinks it.
    const uint32_t u = rd32(rdram, pull_stage(ctx) + kEnvUpdateHead);
    if (u == 0) return UpdateCase::none;
    const uint32_t taken = fr(rdram, ctx, kTaken) + 1;
    frame_wr(rdram, ctx, kTaken, taken);
    // Stops a queue whose links form a loop, which would otherwise keep the pull going forever.
    if (taken > kEnvPullUpdateLimit) {
        stage_data_fault("has an update queue that does not end", pull_stage(ctx));
    }
    const uint32_t time = rd32(rdram, u + kUpdateDelta);
    // The signed difference stays right when the sample time wraps. With the last time at 1000 and
    // an update at 1040, 40 samples come before it.
    int32_t len = static_cast<int32_t>(time - fr(rdram, ctx, kLastTime));
    if (len < 0) {
        len = 0;  // due before this point of the pull: acts at once
    } else {
        frame_wr(rdram, ctx, kLastTime, time);
    }
    // An update beyond this pull stays queued for a later one. One that falls exactly on the end
    // is still taken, leaving 0 samples for the closing sub-frame.
    if (frs(rdram, ctx, kRemaining) < len) return UpdateCase::none;
    frame_wr(rdram, ctx, kLength, static_cast<uint32_t>(len));
    frame_wr(rdram, ctx, kPending, u);
    // The type is the upper half of this word, the same halfword that other places read with
    // rd16s.
    switch (rd32(rdram, u + kUpdateType) >> 16) {
        case kUpdateFree: return UpdateCase::free;
        case kUpdateVolume:
        case kUpdatePan:
        case kUpdateFxMix: return UpdateCase::levels;
        case kUpdateStartParams: return UpdateCase::start_params;
        case kUpdateStart: return UpdateCase::start;
        case kUpdateStop: return UpdateCase::stop;
        default: return UpdateCase::other;
    }
}

void finish_pull(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t stage = pull_stage(ctx);
    const int32_t len = rd32s(rdram, stage + kEnvRampLen);
    // Caps the position at the ramp's length, so that it does not keep growing pull after pull
    // once the ramp is over.
    if (rd32s(rdram, stage + kEnvRampPos) > len) wr32(rdram, stage + kEnvRampPos, static_cast<uint32_t>(len));
    // Everything here is addressed from sp, so the result and the saved registers must be read
    // before sp is raised.
    ctx->v0 = reg(fr(rdram, ctx, kCommands));
    restore_sregs(rdram, ctx, kSaved);
    ctx->sp += kPullFrame;
}

}  // namespace

// The loop head: gives back the update just acted on, then takes the next one due or ends
// the pull with the closing sub-frame. The closing sub-frame is the pull's last call
// (0x80040EC4); 0x80040E98, the call before it in the routine, names no call that this
// translation makes: every other call of the pull has its instruction's address, and the
// hand-overs between the entries are jumps in the game's code (ids of their own). States
// written before the closing sub-frame had its address recorded it as 0x80040A7E.
void env_mixer_pull_next(uint8_t* rdram, DedaraContext* ctx) {
    dedara::resume_former_call_site(0x80040A7E, 0x80040EC4);
    DEDARA_PROLOGUE(0x80040A4C, 0x80040A88, 0x80040A4E, 0x80040A56, 0x80040A5E, 0x80040A66, 0x80040A6E, 0x80040A76,
                    0x80040EC4);
    // The record is freed before the next one is taken; close_update has already unlinked it and
    // put it in a0.
    if (close_update(rdram, ctx)) {
        DEDARA_CALL(0x80040A88, 0x80039A98, param_free);
    }
    switch (take_update(rdram, ctx)) {
        case UpdateCase::none: break;
        // Each case returns straight after its entry, because that entry calls back into this
        // function and the innermost pass ends the pull. By then the frame is released, so falling
        // through would render again from a dead frame.
        case UpdateCase::start_params: DEDARA_CALL(0x80040A4E, 0x80040A90, env_mixer_pull_start_params); return;
        case UpdateCase::levels: DEDARA_CALL(0x80040A56, 0x80040BD0, env_mixer_pull_levels); return;
        case UpdateCase::start: DEDARA_CALL(0x80040A5E, 0x80040D74, env_mixer_pull_start); return;
        case UpdateCase::stop: DEDARA_CALL(0x80040A66, 0x80040DC8, env_mixer_pull_stop); return;
        case UpdateCase::free: DEDARA_CALL(0x80040A6E, 0x80040E08, env_mixer_pull_free); return;
        case UpdateCase::other: DEDARA_CALL(0x80040A76, 0x80040E28, env_mixer_pull_other); return;
    }
    // With no further update due, the rest of the pull is a single sub-frame.
    subframe_args(rdram, ctx, frs(rdram, ctx, kRemaining));
    DEDARA_CALL(0x80040EC4, 0x80040694, env_mixer_subframe);
    subframe_done(rdram, ctx);
    finish_pull(rdram, ctx);
}

namespace {

// Type 13 after its start requests: level, pan, gains and the new ramp.
void start_levels(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t s = pull_stage(ctx);
    const uint32_t u = pending(rdram, ctx);
    wr32(rdram, s + kEnvResendVolumes, 1);
    wr32(rdram, s + kEnvRampPos, 0);
    const uint32_t ramp = rd32(rdram, u + kUpdateStartRamp);
    wr32(rdram, s + kEnvRampLen, ramp);
    const int32_t v = rd16s(rdram, u + kUpdateStartVolume);
    // The level is the square of the volume: 16384 gives 8192, so half the volume is a quarter of
    // the level.
    wr16(rdram, s + kEnvLevel, static_cast<uint32_t>((v * v) >> 15));
    const uint32_t pan = rd8(rdram, u + kUpdateStartPan);
    wr16(rdram, s + kEnvPanPos, pan);
    const uint32_t send = rd8(rdram, u + kUpdateStartFxMix);
    wr16(rdram, s + kEnvDryGain, static_cast<uint32_t>(pan_gain(rdram, send)));
    wr16(rdram, s + kEnvWetGain, static_cast<uint32_t>(pan_gain(rdram, 127 - send)));
    // With a ramp, both sides rise from 1. Without one they start on their targets; env_ramp_rate
    // then sees equal levels and a length of 0 and takes its rising branch.
    if (ramp != 0) {
        wr16(rdram, s + kEnvCurLeft, 1);
        wr16(rdram, s + kEnvCurRight, 1);
    } else {
        const int32_t level = rd16s(rdram, s + kEnvLevel);
        wr16(rdram, s + kEnvCurLeft, static_cast<uint32_t>(scaled(level, pan_gain(rdram, pan))));
        wr16(rdram, s + kEnvCurRight, static_cast<uint32_t>(scaled(level, pan_gain(rdram, 127 - pan))));
    }
}

// Arguments of env_ramp_level for one side.
void ramp_level_args(uint8_t* rdram, DedaraContext* ctx, uint32_t cur, uint32_t integer, uint32_t fraction) {
    const uint32_t s = pull_stage(ctx);
    // The stored current level is the level at the ramp's start, and the ramp position says how
    // far it has moved since.
    ctx->fpr[12].f = static_cast<float>(rd16s(rdram, s + cur));
    ctx->a0 = reg(rd32(rdram, s + kEnvRampPos));
    ctx->a1 = rd16s(rdram, s + integer);
    ctx->a2 = static_cast<int64_t>(dedara::lhu(rdram, static_cast<int32_t>(s + fraction)));
}

// Types 11, 12 and 16 after the estimate of the current levels.
void apply_levels(uint8_t* rdram, DedaraContext* ctx) {
    const uint32_t s = pull_stage(ctx);
    const uint32_t u = pending(rdram, ctx);
    // Truncating the estimate can give 0. The field itself has to be corrected, because volume_set
    // sends it to the mixer as it stands.
    if (rd16s(rdram, s + kEnvCurLeft) == 0) wr16(rdram, s + kEnvCurLeft, 1);
    if (rd16s(rdram, s + kEnvCurRight) == 0) wr16(rdram, s + kEnvCurRight, 1);
    const int32_t type = rd16s(rdram, u + kUpdateType);
    const uint32_t data = rd32(rdram, u + kUpdateData);
    if (type == kUpdatePan) {
        wr16(rdram, s + kEnvPanPos, data);
    } else if (type == kUpdateVolume) {
        wr32(rdram, s + kEnvRampPos, 0);
        const int32_t w = static_cast<int32_t>(data);
        // The data is a full 32-bit word, so it is squared as unsigned to avoid signed overflow.
        // 32767 gives 32766.
        wr16(rdram, s + kEnvLevel, static_cast<uint32_t>(static_cast<int32_t>(static_cast<uint32_t>(w) * static_cast<uint32_t>(w)) >> 15));
        // Only a volume update brings a new ramp length and restarts the position; pan and mix
        // updates keep both.
        wr32(rdram, s + kEnvRampLen, rd32(rdram, u + kUpdateMore));
    } else {
        wr16(rdram, s + kEnvDryGain, static_cast<uint32_t>(pan_gain(rdram, data)));
        wr16(rdram, s + kEnvWetGain, static_cast<uint32_t>(pan_gain(rdram, 127 - data)));
    }
    wr32(rdram, s + kEnvResendVolumes, 1);
}

}  // namespace

// Starts a voice with all its parameters at once. No sub-frame is rendered up to the update's
// time; close_update just skips those samples.
void env_mixer_pull_start_params(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80040A90, 0x80040AAC, 0x80040AC0, 0x80040AD4, 0x80040BC0, 0x80040A92);
    if (rd16s(rdram, pending(rdram, ctx) + kUpdateUnity) != 0) {
        own_request(rdram, ctx, kStageReqPassThrough, 0);
        DEDARA_CALL_INDIRECT(0x80040AAC, ctx->t9);
    }
    // env_mixer_param has no case of its own for the wave table, so it passes the request on to
    // the source. The start request after it sets kEnvPlaying as well.
    own_request(rdram, ctx, kStageReqSetWaveTable, rd32(rdram, pending(rdram, ctx) + kUpdateStartWave));
    DEDARA_CALL_INDIRECT(0x80040AC0, ctx->t9);
    own_request(rdram, ctx, kStageReqStart, 0);
    DEDARA_CALL_INDIRECT(0x80040AD4, ctx->t9);
    start_levels(rdram, ctx);
    // The pitch goes directly to the source, past the stage's own routine and its check for a
    // missing source, so the check is made here.
    if (rd32(rdram, pull_stage(ctx) + kStageSource) != 0) {
        {
            const uint32_t source = rd32(rdram, pull_stage(ctx) + kStageSource);
            ctx->a0 = reg(source);
            ctx->a1 = kStageReqSetPitch;
            ctx->a2 = reg(rd32(rdram, pending(rdram, ctx) + kUpdateData));
            ctx->t9 = reg(rd32(rdram, source + kStageParam));
        }
        DEDARA_CALL_INDIRECT(0x80040BC0, ctx->t9);
    }
    DEDARA_CALL(0x80040A92, 0x80040A4C, env_mixer_pull_next);
}

// Renders up to the update with the old settings, works out where the ramp stands, then applies
// the change. The next ramp thus sets off from the level actually reached, without a jump.
void env_mixer_pull_levels(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80040BD0, 0x80040BE4, 0x80040C7C, 0x80040CA4, 0x80040BD2);
    subframe_args(rdram, ctx, frs(rdram, ctx, kLength));
    DEDARA_CALL(0x80040BE4, 0x80040694, env_mixer_subframe);
    subframe_done(rdram, ctx);
    // In the middle of a ramp, each side is estimated from its own rate. The results replace the
    // current levels, truncated to whole numbers.
    if (rd32s(rdram, pull_stage(ctx) + kEnvRampPos) < rd32s(rdram, pull_stage(ctx) + kEnvRampLen)) {
        ramp_level_args(rdram, ctx, kEnvCurLeft, kEnvRateIntLeft, kEnvRateFracLeft);
        DEDARA_CALL(0x80040C7C, 0x8004092C, env_ramp_level);
        wr16(rdram, pull_stage(ctx) + kEnvCurLeft, static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)));
        ramp_level_args(rdram, ctx, kEnvCurRight, kEnvRateIntRight, kEnvRateFracRight);
        DEDARA_CALL(0x80040CA4, 0x8004092C, env_ramp_level);
        wr16(rdram, pull_stage(ctx) + kEnvCurRight, static_cast<uint32_t>(dedara::trunc_w_s(ctx->fpr[0].f)));
    } else {
        // The ramp is over, so both sides sit on their targets. These are computed again from
        // level and pan, and not from the estimate, which would run past them.
        const uint32_t s = pull_stage(ctx);
        const int32_t level = rd16s(rdram, s + kEnvLevel);
        const uint32_t pan = static_cast<uint32_t>(rd16s(rdram, s + kEnvPanPos));
        const int32_t left = scaled(level, pan_gain(rdram, pan));
        const int32_t right = scaled(level, pan_gain(rdram, 127 - pan));
        wr16(rdram, s + kEnvTargetLeft, static_cast<uint32_t>(left));
        wr16(rdram, s + kEnvTargetRight, static_cast<uint32_t>(right));
        wr16(rdram, s + kEnvCurLeft, static_cast<uint32_t>(left));
        wr16(rdram, s + kEnvCurRight, static_cast<uint32_t>(right));
        wr32(rdram, s + kEnvRampPos, rd32(rdram, s + kEnvRampLen));
    }
    apply_levels(rdram, ctx);
    DEDARA_CALL(0x80040BD2, 0x80040A4C, env_mixer_pull_next);
}

void env_mixer_pull_start(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80040D74, 0x80040D90, 0x80040DA4, 0x80040DB8, 0x80040D76);
    if (rd16s(rdram, pending(rdram, ctx) + kUpdateUnity) != 0) {
        own_request(rdram, ctx, kStageReqPassThrough, 0);
        DEDARA_CALL_INDIRECT(0x80040D90, ctx->t9);
    }
    // Here kUpdateData is the wave table, whereas env_mixer_pull_start_params takes the table from
    // kUpdateStartWave and reads kUpdateData as the pitch. Levels, pan and gains stay as they are.
    own_request(rdram, ctx, kStageReqSetWaveTable, rd32(rdram, pending(rdram, ctx) + kUpdateData));
    DEDARA_CALL_INDIRECT(0x80040DA4, ctx->t9);
    own_request(rdram, ctx, kStageReqStart, 0);
    DEDARA_CALL_INDIRECT(0x80040DB8, ctx->t9);
    DEDARA_CALL(0x80040D76, 0x80040A4C, env_mixer_pull_next);
}

void env_mixer_pull_stop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80040DC8, 0x80040DDC, 0x80040DF8, 0x80040DCA);
    // The samples before the stop must be rendered first: the reset clears kEnvPlaying, and a
    // sub-frame after it would emit nothing.
    subframe_args(rdram, ctx, frs(rdram, ctx, kLength));
    DEDARA_CALL(0x80040DDC, 0x80040694, env_mixer_subframe);
    subframe_done(rdram, ctx);
    own_request(rdram, ctx, kStageReqReset, 0);
    DEDARA_CALL_INDIRECT(0x80040DF8, ctx->t9);
    DEDARA_CALL(0x80040DCA, 0x80040A4C, env_mixer_pull_next);
}

void env_mixer_pull_free(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80040E08, 0x80040E18, 0x80040E0A);
    {
        // The voice is taken from the record before the call, as the record itself is freed only
        // on the next pass through env_mixer_pull_next.
        const uint32_t voice = rd32(rdram, pending(rdram, ctx) + kUpdateData);
        wr32(rdram, voice + kPvoiceStealOffset, 0);
        ctx->a0 = reg(rd32(rdram, kSynthDriverPointer));
        ctx->a1 = reg(voice);
    }
    DEDARA_CALL(0x80040E18, 0x80039A00, pvoice_free);
    DEDARA_CALL(0x80040E0A, 0x80040A4C, env_mixer_pull_next);
}

void env_mixer_pull_other(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80040E28, 0x80040E3C, 0x80040E5C, 0x80040E2A);
    subframe_args(rdram, ctx, frs(rdram, ctx, kLength));
    DEDARA_CALL(0x80040E3C, 0x80040694, env_mixer_subframe);
    subframe_done(rdram, ctx);
    // The update's type doubles as the request code. A type that take_update does not list must
    // therefore be a code that env_mixer_param or the source understands.
    own_request(rdram, ctx, rd16s(rdram, pending(rdram, ctx) + kUpdateType),
                rd32(rdram, pending(rdram, ctx) + kUpdateData));
    DEDARA_CALL_INDIRECT(0x80040E5C, ctx->t9);
    DEDARA_CALL(0x80040E2A, 0x80040A4C, env_mixer_pull_next);
}

DEDARA_REGISTER(kSectionResident, 0x8003ED2C, dedara::kSizeToNext, env_mixer_init);
DEDARA_REGISTER(kSectionResident, 0x800402D0, dedara::kSizeToNext, env_pow2_scale);
DEDARA_REGISTER(kSectionResident, 0x800402F8, dedara::kSizeToNext, env_split_exponent);
DEDARA_REGISTER(kSectionResident, 0x800403E4, dedara::kSizeToNext, env_mixer_param);
DEDARA_REGISTER(kSectionResident, 0x800404C4, dedara::kSizeToNext, env_ramp_rate);
DEDARA_REGISTER(kSectionResident, 0x80040694, dedara::kSizeToNext, env_mixer_subframe);
DEDARA_REGISTER(kSectionResident, 0x8004092C, dedara::kSizeToNext, env_ramp_level);
// Each entry of the pull runs to the routine's end.
constexpr uint32_t kEnvMixerPullEnd = 0x80040F24u;
// The ranges overlap: the pull covers 0x548 bytes, and the starts of the other entries lie within
// them.
DEDARA_REGISTER(kSectionResident, 0x800409DC, kEnvMixerPullEnd - 0x800409DCu, env_mixer_pull);
DEDARA_REGISTER(kSectionResident, 0x80040A4C, kEnvMixerPullEnd - 0x80040A4Cu, env_mixer_pull_next);
DEDARA_REGISTER(kSectionResident, 0x80040A90, kEnvMixerPullEnd - 0x80040A90u, env_mixer_pull_start_params);
DEDARA_REGISTER(kSectionResident, 0x80040BD0, kEnvMixerPullEnd - 0x80040BD0u, env_mixer_pull_levels);
DEDARA_REGISTER(kSectionResident, 0x80040D74, kEnvMixerPullEnd - 0x80040D74u, env_mixer_pull_start);
DEDARA_REGISTER(kSectionResident, 0x80040DC8, kEnvMixerPullEnd - 0x80040DC8u, env_mixer_pull_stop);
DEDARA_REGISTER(kSectionResident, 0x80040E08, kEnvMixerPullEnd - 0x80040E08u, env_mixer_pull_free);
DEDARA_REGISTER(kSectionResident, 0x80040E28, kEnvMixerPullEnd - 0x80040E28u, env_mixer_pull_other);

}  // namespace bmk::translated
