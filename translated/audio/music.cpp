// The game's music control: load a tune from the sequence bank into one of the two music
// players, start it, stop it and set its volume. The routines only post events to the
// players; the audio thread carries them out in its next frames.
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/driver.h"
#include "translated/audio/sequence.h"
#include "translated/boot/routines.h"
#include "translated/hooks/game_hooks.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {

// The tune and the wait counter live in the emulated stack frame, not in host locals, so they
// outlast the calls made in between.
constexpr uint32_t kFrame = 0x28;
constexpr uint32_t kTune = 0x18, kCounter = 0x1C;

// The members are addresses in the emulated memory. The player and the buffer are reached by
// reading the word at the address, whereas the state's address is itself what gets passed on.
struct MusicSlot {
    uint32_t player;  // word holding the `seq_player`
    uint32_t tune;    // s16 current tune
    uint32_t buffer;  // word holding the sequence buffer
    uint32_t state;   // `cseq_state`
};
constexpr MusicSlot kSlot1{kMusicPlayers, kMusicTune1, kMusicSeqBuffers, kMusicCseqState1};
// The player and buffer pointers sit in arrays of words, so the second slot is 4 bytes further on.
// The tune number and state have addresses of their own.
constexpr MusicSlot kSlot2{kMusicPlayers + 4, kMusicTune2, kMusicSeqBuffers + 4, kMusicCseqState2};

// A tune the cartridge's sequence bank cannot give whole is refused: the player keeps the
// tune it has. Sets up the read's arguments and returns true when the tune can be loaded.
bool tune_readable(uint8_t* rdram, DedaraContext* ctx, const MusicSlot& slot, int32_t tune) {
    const uint32_t file = rd32(rdram, kSeqFilePtr);
    const int32_t count = rd16s(rdram, file + kSeqFileCount);
    // Both limits are needed: kMusicTuneCount bounds the table of lengths and count bounds the
    // entries of the bank. The negative test comes first, as the number is turned into an unsigned
    // index below.
    if (tune < 0 || tune >= static_cast<int32_t>(kMusicTuneCount) || tune >= count) {
        std::fprintf(stderr, "[bmk] audio: tune %d is not in the sequence bank (%d tunes); the music is unchanged\n",
                     tune, count < static_cast<int32_t>(kMusicTuneCount) ? count : static_cast<int32_t>(kMusicTuneCount));
        return false;
    }
    // The mask undoes the sign extension of the halfword. A tune of 40000 bytes reads as -25536
    // and becomes 40000 again.
    const uint32_t length = rd16s(rdram, kMusicSeqLengths + 2 * static_cast<uint32_t>(tune)) & 0xFFFFu;
    // A tune that fills the buffer exactly is still accepted.
    if (length > kMusicSeqBufferBytes) {
        std::fprintf(stderr, "[bmk] audio: tune %d is %u bytes, more than its %u-byte buffer; the music is unchanged\n",
                     tune, length, kMusicSeqBufferBytes);
        return false;
    }
    // The registers are the arguments of rom_dma_read: where the tune lies, the buffer to fill and
    // the byte count. They are set only once the checks have passed, so the caller must make the
    // read directly after a true result.
    ctx->a0 = reg(rd32(rdram, file + kSeqFileEntries + kSeqEntrySize * static_cast<uint32_t>(tune)));
    ctx->a1 = reg(rd32(rdram, slot.buffer));
    ctx->a2 = reg(length);
    return true;
}

// The pointer is read from memory for each use, because a0 cannot be relied on after a call.
int64_t player_of(uint8_t* rdram, const MusicSlot& slot) { return reg(rd32(rdram, slot.player)); }

}  // namespace

// Puts a tune into the first player without starting it; music_play does that. Asking for the
// current tune skips the cartridge read but still stops the player and sets up the sequence again.
void music_change(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A790, 0x8002A792, 0x8002A79A, 0x8002A7A2, 0x8002A7AA, 0x8002A7B2, 0x8002A7BA);
    ctx->sp -= kFrame;
    // The tune number is saved because the read's arguments replace a0, and it is needed once the
    // read is done.
    frame_wr(rdram, ctx, kTune, u32(ctx->a0));
    if (s32(ctx->a0) != rd16s(rdram, kSlot1.tune)) {
        if (!tune_readable(rdram, ctx, kSlot1, s32(ctx->a0))) {
            // Nothing has been stopped yet, so the old tune plays on. The frame has to be closed
            // here, since this path does not reach the end.
            ctx->sp += kFrame;
            return;
        }
        DEDARA_CALL(0x8002A792, 0x80000740, rom_dma_read);
        // The number is recorded only after the read. Were it recorded earlier, a refused tune
        // would pass for a loaded one on the next request.
        wr16(rdram, kSlot1.tune, frame_rd(rdram, ctx, kTune));
    }
    ctx->a0 = player_of(rdram, kSlot1);
    // The stop is only posted, so the player's state has to be watched until it reports 0.
    DEDARA_CALL(0x8002A79A, 0x80038B50, csp_stop);
    ctx->a0 = player_of(rdram, kSlot1);
    DEDARA_CALL(0x8002A7A2, 0x80038B10, csp_get_state);
    if (ctx->v0 != 0) {
        frame_wr(rdram, ctx, kCounter, 0);
        // The counter grows by 1 + kMusicStopWaitStep a turn, and the wait is given up at
        // kMusicStopWaitLimit. With a step of 9 and a limit of 100, for instance, that is 10
        // turns. The sequence is then set up whether or not the player has reported 0.
        do {
            frame_wr(rdram, ctx, kCounter, frame_rd(rdram, ctx, kCounter) + 1);
            hooks::idle_loop_hook(rdram, ctx);
            frame_wr(rdram, ctx, kCounter, frame_rd(rdram, ctx, kCounter) + kMusicStopWaitStep);
            ctx->a0 = player_of(rdram, kSlot1);
            DEDARA_CALL(0x8002A7AA, 0x80038B10, csp_get_state);
        } while (ctx->v0 != 0 && frame_rd(rdram, ctx, kCounter) < kMusicStopWaitLimit);
    }
    // The sequence state must be rebuilt on the buffer before the player is handed it, or the
    // player would get a state describing the previous contents.
    ctx->a0 = reg(kSlot1.state);
    ctx->a1 = reg(rd32(rdram, kSlot1.buffer));
    DEDARA_CALL(0x8002A7B2, 0x800390DC, cseq_init);
    ctx->a0 = player_of(rdram, kSlot1);
    ctx->a1 = reg(kSlot1.state);
    DEDARA_CALL(0x8002A7BA, 0x80039640, csp_set_sequence);
    ctx->sp += kFrame;
}

// Takes the same steps as music_change for the second player, except that the wait for the stop
// has no turn limit.
void music_change2(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A86C, 0x8002A86E, 0x8002A876, 0x8002A87E, 0x8002A886, 0x8002A88E, 0x8002A896);
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kTune, u32(ctx->a0));
    if (s32(ctx->a0) != rd16s(rdram, kSlot2.tune)) {
        if (!tune_readable(rdram, ctx, kSlot2, s32(ctx->a0))) {
            ctx->sp += kFrame;
            return;
        }
        DEDARA_CALL(0x8002A86E, 0x80000740, rom_dma_read);
        wr16(rdram, kSlot2.tune, frame_rd(rdram, ctx, kTune));
    }
    ctx->a0 = player_of(rdram, kSlot2);
    DEDARA_CALL(0x8002A876, 0x80038B50, csp_stop);
    // Waits as long as the audio thread takes to stop the player.
    ctx->a0 = player_of(rdram, kSlot2);
    DEDARA_CALL(0x8002A87E, 0x80038B10, csp_get_state);
    // The state is tested before the first turn, so a player that is already stopped goes straight
    // on to the new sequence.
    while (ctx->v0 != 0) {
        hooks::idle_loop_hook(rdram, ctx);
        ctx->a0 = player_of(rdram, kSlot2);
        DEDARA_CALL(0x8002A886, 0x80038B10, csp_get_state);
    }
    ctx->a0 = reg(kSlot2.state);
    ctx->a1 = reg(rd32(rdram, kSlot2.buffer));
    DEDARA_CALL(0x8002A88E, 0x800390DC, cseq_init);
    ctx->a0 = player_of(rdram, kSlot2);
    ctx->a1 = reg(kSlot2.state);
    DEDARA_CALL(0x8002A896, 0x80039640, csp_set_sequence);
    ctx->sp += kFrame;
}

// Scales the requested volume by the table word for the current volume level, a fraction with 16
// bits after the point. A request of 0x7FFF with a scale of 0x8000 gives 0x3FFF8000 >> 16 =
// 0x3FFF, and a scale of 0x10000 leaves 0x7FFF as it is.
void music_set_volume(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A928, 0x8002A92A);
    ctx->sp -= 0x18;
    {
        const uint32_t level = rd8(rdram, kVolumeLevel);
        const uint32_t scale = rd32(rdram, kMusicVolumeScales + 4 * level);
        // The product is kept to 32 bits and then taken as signed, so the shift copies the sign
        // bit down.
        const int32_t volume = static_cast<int32_t>(u32(ctx->a0) * scale) >> 16;
        ctx->a1 = static_cast<int16_t>(volume);
        // a0 holds the requested volume until here, so it may be replaced by the player only after
        // the product is formed.
        ctx->a0 = player_of(rdram, kSlot1);
    }
    DEDARA_CALL(0x8002A92A, 0x80039680, csp_set_volume);
    ctx->sp += 0x18;
}

// Uses the same level and scale table as the first player, so a change of level bears on both from
// their next volume call.
void music2_set_volume(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A97C, 0x8002A97E);
    ctx->sp -= 0x18;
    {
        const uint32_t level = rd8(rdram, kVolumeLevel);
        const uint32_t scale = rd32(rdram, kMusicVolumeScales + 4 * level);
        const int32_t volume = static_cast<int32_t>(u32(ctx->a0) * scale) >> 16;
        ctx->a1 = static_cast<int16_t>(volume);
        ctx->a0 = player_of(rdram, kSlot2);
    }
    DEDARA_CALL(0x8002A97E, 0x80039680, csp_set_volume);
    ctx->sp += 0x18;
}

// Starts the first player only when its state is 0. On a player that is still running the call
// does nothing, and the volume stays as set too.
void music_play(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A718, 0x8002A71A, 0x8002A722, 0x8002A72A);
    ctx->sp -= 0x18;
    ctx->a0 = player_of(rdram, kSlot1);
    DEDARA_CALL(0x8002A71A, 0x80038B10, csp_get_state);
    if (ctx->v0 == 0) {
        ctx->a0 = player_of(rdram, kSlot1);
        DEDARA_CALL(0x8002A722, 0x80038B20, csp_play);
        // The full request goes through music_set_volume rather than straight to the player, so
        // the current volume level still applies.
        ctx->a0 = 0x7FFF;
        DEDARA_CALL(0x8002A72A, 0x8002A928, music_set_volume);
    }
    ctx->sp += 0x18;
}

// The second player's counterpart of music_play, with the same condition on the state.
void music2_play(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A754, 0x8002A756, 0x8002A75E, 0x8002A766);
    ctx->sp -= 0x18;
    ctx->a0 = player_of(rdram, kSlot2);
    DEDARA_CALL(0x8002A756, 0x80038B10, csp_get_state);
    if (ctx->v0 == 0) {
        ctx->a0 = player_of(rdram, kSlot2);
        DEDARA_CALL(0x8002A75E, 0x80038B20, csp_play);
        ctx->a0 = 0x7FFF;
        DEDARA_CALL(0x8002A766, 0x8002A97C, music2_set_volume);
    }
    ctx->sp += 0x18;
}

// Posts the stop and returns without waiting, so the state may be nonzero for a while and a
// music_play in that time has no effect. The tune number is kept, so a later music_change to the
// same tune needs no read.
void music_stop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A9D0, 0x8002A9D2);
    ctx->sp -= 0x18;
    ctx->a0 = player_of(rdram, kSlot1);
    DEDARA_CALL(0x8002A9D2, 0x80038B50, csp_stop);
    ctx->sp += 0x18;
}

void music2_stop(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8002A9F4, 0x8002A9F6);
    ctx->sp -= 0x18;
    ctx->a0 = player_of(rdram, kSlot2);
    DEDARA_CALL(0x8002A9F6, 0x80038B50, csp_stop);
    ctx->sp += 0x18;
}

// The music and volume routines call one another by these addresses, so an entry has to match the
// address in those calls.
DEDARA_REGISTER(kSectionResident, 0x8002A718, dedara::kSizeToNext, music_play);
DEDARA_REGISTER(kSectionResident, 0x8002A754, dedara::kSizeToNext, music2_play);
DEDARA_REGISTER(kSectionResident, 0x8002A790, dedara::kSizeToNext, music_change);
DEDARA_REGISTER(kSectionResident, 0x8002A86C, dedara::kSizeToNext, music_change2);
DEDARA_REGISTER(kSectionResident, 0x8002A928, dedara::kSizeToNext, music_set_volume);
DEDARA_REGISTER(kSectionResident, 0x8002A97C, dedara::kSizeToNext, music2_set_volume);
DEDARA_REGISTER(kSectionResident, 0x8002A9D0, dedara::kSizeToNext, music_stop);
DEDARA_REGISTER(kSectionResident, 0x8002A9F4, dedara::kSizeToNext, music2_stop);

}  // namespace bmk::translated
