// Pitch ratios from cents, and the per-channel state of the sequence players: a channel's
// instrument with its volume, pan, priority and bend range, and the performance defaults.
#include <atomic>
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {

// The player holds a pointer to its channel array, and the states lie one after another from
// there. The index is used as given, so the caller has to keep it inside the array.
uint32_t channel_address(const uint8_t* rdram, uint32_t player, uint32_t channel) {
    return rd32(rdram, player + kSeqPlayerChannelStates) + kChannelStateSize * channel;
}

// Instrument entries a bank's table can hold (its count is a signed halfword).
constexpr uint32_t kBankInstrumentLimit = 0x8000;

// The flags cover all banks and players together: exchange returns the old value, so one caller
// prints even if several arrive at once, and later cases stay silent.
std::atomic<bool> g_empty_bank_logged{false};
std::atomic<bool> g_few_channels_logged{false};

// The percussion channel lies past the array of a player of fewer channels: the bank's
// percussion is then left out rather than written over what follows the array.
bool percussion_past_channels(const uint8_t* rdram, uint32_t player) {
    // Indexes start at 0, so a count equal to kPercussionChannel is still one too few for that
    // channel to exist.
    const uint32_t channels = rd8(rdram, player + kSeqPlayerChannelCount);
    if (channels > kPercussionChannel) return false;
    if (!g_few_channels_logged.exchange(true)) {
        std::fprintf(stderr, "[bmk] audio: the player at %08X has %u channels, none for percussion; its bank's "
                             "percussion is left out\n", player, channels);
    }
    return true;
}

// The arguments and the loop's channel index are kept in the frame, where they survive the calls
// in the loop.
constexpr uint32_t kFrameSize = 0x28;
constexpr uint32_t kPlayer = 0x18, kBank = 0x1C, kInstrument = 0x20, kChannel = 0x24;

}  // namespace

// Raises a per-cent ratio to the number of cents by repeated squaring. For 5, binary 101, the
// result takes x, skips x squared and takes x to the fourth, making x to the fifth in three turns.
// A count of 0 gives exactly 1.0.
void cents_to_ratio(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003B070);
    const int32_t cents = s32(ctx->a0);
    // Downward shifts have a base ratio of their own, so the magnitude serves as exponent in both
    // directions and no division is needed.
    float x = rdf(rdram, cents >= 0 ? kCentRatioUp : kCentRatioDown);
    // The magnitude as an unsigned count: the shifts end after at most 32 steps, also for
    // the most negative count.
    uint32_t n = cents >= 0 ? static_cast<uint32_t>(cents) : 0u - static_cast<uint32_t>(cents);
    float r = 1.0f;
    while (n != 0) {
        if (n & 1u) r = r * x;
        n >>= 1;
        // Leaves before a last squaring that no remaining bit would use.
        if (n == 0) break;
        x = x * x;
    }
    dedara::fpr_s(ctx, 0) = r;
}

// Points a channel at an instrument and copies the instrument's pan, volume, priority and bend
// range into it. The copies can then change for the channel without altering the instrument.
// Effect mix, sustain and pitch bend are not touched.
void channel_set_instrument(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D0A0);
    const uint32_t inst = u32(ctx->a1);
    const uint32_t c = channel_address(rdram, u32(ctx->a0), u32(ctx->a2));
    wr32(rdram, c + kChannelInstrument, inst);
    wr8(rdram, c + kChannelPan, rd8(rdram, inst + kInstrumentPan));
    wr8(rdram, c + kChannelVolume, rd8(rdram, inst + kInstrumentVolume));
    wr8(rdram, c + kChannelPriority, rd8(rdram, inst + kInstrumentPriority));
    wr16(rdram, c + kChannelBendRange, static_cast<uint32_t>(rd16s(rdram, inst + kInstrumentBendRange)));
}

// Sets a channel to its performance defaults: pan in the middle of 0 to 127, full volume, a bend
// range of 200 cents or two semitones, and a pitch-bend ratio of 1.0, which means no bend. The
// instrument pointer stays.
void channel_reset_perf(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D0F4);
    const uint32_t c = channel_address(rdram, u32(ctx->a0), u32(ctx->a1));
    wr8(rdram, c + kChannelSpare, 0);
    wr8(rdram, c + kChannelFxMix, 0);
    wr8(rdram, c + kChannelPan, 64);
    wr8(rdram, c + kChannelVolume, 127);
    wr8(rdram, c + kChannelPriority, 5);
    wr8(rdram, c + kChannelSustain, 0);
    wr16(rdram, c + kChannelBendRange, 200);
    wrf(rdram, c + kChannelPitchBend, 1.0f);
}

// Gives the player's channels the first instrument found in the bank, then puts the bank's
// percussion on its own channel.
void channels_init_from_bank(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D174, 0x8003D176, 0x8003D17E, 0x8003D186, 0x8003D18E);
    ctx->sp -= kFrameSize;
    frame_wr(rdram, ctx, kPlayer, u32(ctx->a0));
    frame_wr(rdram, ctx, kBank, u32(ctx->a1));
    {
        const uint32_t bank = u32(ctx->a1);
        uint32_t inst = 0;
        // Table entries may be empty, so the search goes on to the first that is not: with 0, 0
        // and then a pointer, it stops after the third. The limit ends it when no entry is filled.
        for (uint32_t i = 0; i < kBankInstrumentLimit && inst == 0; ++i) inst = rd32(rdram, bank + kBankInstruments + 4 * i);
        if (inst == 0) {
            // Nothing to give the channels: they keep what they hold.
            if (!g_empty_bank_logged.exchange(true)) {
                std::fprintf(stderr, "[bmk] audio: the bank at %08X holds no instrument; the channels keep theirs\n", bank);
            }
            // This exit comes before any channel is reset, and percussion is passed over as well.
            ctx->sp += kFrameSize;
            return;
        }
        frame_wr(rdram, ctx, kInstrument, inst);
        frame_wr(rdram, ctx, kChannel, 0);
    }
    // The channel count is read from the player on each turn; a count of 0 skips the loop.
    while (frame_rd(rdram, ctx, kChannel) < rd8(rdram, frame_rd(rdram, ctx, kPlayer) + kSeqPlayerChannelCount)) {
        ctx->a0 = reg(frame_rd(rdram, ctx, kPlayer));
        ctx->a1 = reg(frame_rd(rdram, ctx, kChannel));
        // The reset has to come first. Both routines write pan, volume, priority and bend range,
        // so in the other order the defaults would replace the instrument's values.
        DEDARA_CALL(0x8003D176, 0x8003D0F4, channel_reset_perf);
        ctx->a0 = reg(frame_rd(rdram, ctx, kPlayer));
        ctx->a1 = reg(frame_rd(rdram, ctx, kInstrument));
        ctx->a2 = reg(frame_rd(rdram, ctx, kChannel));
        DEDARA_CALL(0x8003D17E, 0x8003D0A0, channel_set_instrument);
        frame_wr(rdram, ctx, kChannel, frame_rd(rdram, ctx, kChannel) + 1);
    }
    // Runs after the loop because the loop has given this channel the ordinary instrument, which
    // is replaced here. The channel test, with its message, is reached only when the bank has
    // percussion.
    if (rd32(rdram, frame_rd(rdram, ctx, kBank) + kBankPercussion) != 0 &&
        !percussion_past_channels(rdram, frame_rd(rdram, ctx, kPlayer))) {
        ctx->a0 = reg(frame_rd(rdram, ctx, kPlayer));
        ctx->a1 = kPercussionChannel;
        DEDARA_CALL(0x8003D186, 0x8003D0F4, channel_reset_perf);
        ctx->a0 = reg(frame_rd(rdram, ctx, kPlayer));
        ctx->a1 = reg(rd32(rdram, frame_rd(rdram, ctx, kBank) + kBankPercussion));
        ctx->a2 = kPercussionChannel;
        DEDARA_CALL(0x8003D18E, 0x8003D0A0, channel_set_instrument);
    }
    ctx->sp += kFrameSize;
}

void func_8003D228(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D228);
}

// Both helpers called by channels_init_from_bank are registered here under the addresses its calls
// name.
DEDARA_REGISTER(kSectionResident, 0x8003B070, dedara::kSizeToNext, cents_to_ratio);
DEDARA_REGISTER(kSectionResident, 0x8003D0A0, dedara::kSizeToNext, channel_set_instrument);
DEDARA_REGISTER(kSectionResident, 0x8003D0F4, dedara::kSizeToNext, channel_reset_perf);
DEDARA_REGISTER(kSectionResident, 0x8003D174, dedara::kSizeToNext, channels_init_from_bank);
DEDARA_REGISTER(kSectionResident, 0x8003D228, dedara::kSizeToNext, func_8003D228);

}  // namespace bmk::translated
