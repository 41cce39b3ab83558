// The first sequence player's timing: the next sequence event scheduled from the MIDI
// track's next delta, with the player's loop applied, and microseconds per tick from a
// tempo meta message.
#include "audio_kit.h"
#include "translated/audio/midi.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

// These routines never reach a blocking call, so no saved call chain passes through them
// and the resume jumps of their prologues are never taken: the host values they carry
// across calls are always set on the paths that run.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace bmk::translated {

using namespace audio;

namespace {

constexpr uint32_t kPostFrame = 48, kPostReturn = 20, kPostDelta = 28, kPostEvent = 32;

}  // namespace

void midi_player_post_next_seq_event(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D520, 0x8003D522, 0x8003D52A, 0x8003D532, 0x8003D53A);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, seq, event, loop_start, loop_end;
    int32_t count;
    player = u32(ctx->a0);
    if (rd32s(rdram, player + kMidiPlayerState) != kStatePlaying) return;
    seq = rd32(rdram, player + kMidiPlayerSequence);
    if (seq == 0) return;
    ctx->sp -= kPostFrame;
    frame_wr(rdram, ctx, kPostReturn, u32(ctx->ra));
    ctx->a0 = reg(seq);
    ctx->a1 = reg(u32(ctx->sp) + kPostDelta);
    DEDARA_CALL(0x8003D522, 0x80041800, midi_seq_next_delta);
    if (u32(ctx->v0) == 0) goto done;  // the track has no data left
    count = rd32s(rdram, player + kMidiPlayerLoopCount);
    loop_start = rd32(rdram, player + kMidiPlayerLoopStart);
    loop_end = rd32(rdram, player + kMidiPlayerLoopEnd);
    // A loop count without both markers cannot loop: the sequence plays on.
    if (count != 0 && loop_start != 0 && loop_end != 0) {
        ctx->a0 = reg(seq);
        DEDARA_CALL(0x8003D52A, 0x800413C8, midi_seq_get_ticks);
        if (static_cast<int32_t>(u32(ctx->v0) + frame_rd(rdram, ctx, kPostDelta)) >=
            rd32s(rdram, loop_end + kMidiMarkerEventTicks)) {
            ctx->a0 = reg(seq);
            ctx->a1 = reg(loop_start);
            DEDARA_CALL(0x8003D532, 0x800413AC, midi_seq_set_loc);
            if (count != -1) wr32(rdram, player + kMidiPlayerLoopCount, static_cast<uint32_t>(count - 1));
        }
    }
    event = u32(ctx->sp) + kPostEvent;
    wr16(rdram, event + kEventType, kEvSeqStep);
    ctx->a0 = reg(player + kMidiPlayerQueue);
    ctx->a1 = reg(event);
    ctx->a2 = reg(rd32(rdram, player + kMidiPlayerUsecPerTick) * frame_rd(rdram, ctx, kPostDelta));
    DEDARA_CALL(0x8003D53A, 0x8003A7AC, audio_event_post);
done:
    ctx->ra = reg(frame_rd(rdram, ctx, kPostReturn));
    ctx->sp += kPostFrame;
}

void midi_player_handle_meta(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D5FC);
    const uint32_t event = u32(ctx->a0);
    const uint32_t player = u32(ctx->a1);
    if (rd8(rdram, event + kEventStatus) != 0xFFu || rd8(rdram, event + kEventData1) != 0x51u) return;
    const uint32_t tempo = (rd8(rdram, event + 0x0Bu) << 16) | (rd8(rdram, event + 0x0Cu) << 8) | rd8(rdram, event + 0x0Du);
    const uint32_t seq = rd32(rdram, player + kMidiPlayerSequence);
    if (seq == 0) {
        wr32(rdram, player + kMidiPlayerUsecPerTick, static_cast<uint32_t>(kDefaultUsecPerTick));
        return;
    }
    const float product = static_cast<float>(tempo) * rdf(rdram, seq + kMidiSeqQnPerTick);
    wr32(rdram, player + kMidiPlayerUsecPerTick, static_cast<uint32_t>(dedara::trunc_w_s(product)));
}

DEDARA_REGISTER(kSectionResident, 0x8003D520, dedara::kSizeToNext, midi_player_post_next_seq_event);
DEDARA_REGISTER(kSectionResident, 0x8003D5FC, dedara::kSizeToNext, midi_player_handle_meta);

}  // namespace bmk::translated
