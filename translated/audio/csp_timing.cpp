// The compact player's sequence timing: the next sequence step scheduled from the
// sequence's next delta, microseconds per tick from a tempo, and a tempo change that
// moves the queued note-offs to the same number of whole ticks at the new tempo.
#include <bit>

#include "audio_kit.h"
#include "translated/audio/sequence.h"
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
constexpr uint32_t kTempoFrame = 24, kTempoReturn = 20;

}  // namespace

void csp_post_next_seq_event(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800378A0, 0x800378CC, 0x800378F8);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, p, event;
    player = u32(ctx->a0);
    if (rd32s(rdram, player + kSeqPlayerState) != kStatePlaying) return;
    if (rd32(rdram, player + kSeqPlayerSequence) == 0) return;
    ctx->sp -= kPostFrame;
    frame_wr(rdram, ctx, kPostReturn, u32(ctx->ra));
    frame_wr(rdram, ctx, kPostFrame, player);  // the caller's first argument word
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSequence));
    ctx->a1 = reg(u32(ctx->sp) + kPostDelta);
    DEDARA_CALL(0x800378CC, 0x800394CC, cseq_next_delta);
    if (u32(ctx->v0) != 0) {
        p = frame_rd(rdram, ctx, kPostFrame);
        event = u32(ctx->sp) + kPostEvent;
        wr16(rdram, event + kEventType, kEvSeqStep);
        ctx->a0 = reg(p + kSeqPlayerEvents);
        ctx->a1 = reg(event);
        ctx->a2 = reg(rd32(rdram, p + kSeqPlayerUsecPerTick) * frame_rd(rdram, ctx, kPostDelta));
        DEDARA_CALL(0x800378F8, 0x8003A7AC, audio_event_post);
    }
    ctx->ra = reg(frame_rd(rdram, ctx, kPostReturn));
    ctx->sp += kPostFrame;
}

void set_uspt_from_tempo(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x80037910);
    const uint32_t player = u32(ctx->a0);
    const uint32_t sequence = rd32(rdram, player + kSeqPlayerSequence);
    if (sequence == 0) {
        wr32(rdram, player + kSeqPlayerUsecPerTick, static_cast<uint32_t>(kDefaultUsecPerTick));
        return;
    }
    const float product = dedara::fpr_s(ctx, 12) * rdf(rdram, sequence + kCseqQnPerTick);
    wr32(rdram, player + kSeqPlayerUsecPerTick, static_cast<uint32_t>(dedara::trunc_w_s(product)));
}

void csp_handle_tempo(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003794C, 0x800379A4, 0x800379D0, 0x800379E4, 0x80037A88, 0x80037AA8, 0x80037ADC,
                    0x80037AFC);
    // Host values carried across the calls; none of these calls can block.
    uint32_t event, player, tempo, head_link, next, item, held, time, steps, prev, cur, walk;
    int32_t old_uspt, new_uspt, at, delta;
    int64_t mask;
    event = u32(ctx->a1);
    player = u32(ctx->s7);
    if (rd8(rdram, event + kEventStatus) != 0xFFu || rd8(rdram, event + kEventData1) != 0x51u) return;
    ctx->sp -= kTempoFrame;
    frame_wr(rdram, ctx, kTempoReturn, u32(ctx->ra));
    old_uspt = rd32s(rdram, player + kSeqPlayerUsecPerTick);
    tempo = (rd8(rdram, event + 0x0Bu) << 16) | (rd8(rdram, event + 0x0Cu) << 8) | rd8(rdram, event + 0x0Du);
    ctx->a0 = reg(player);
    dedara::fpr_s(ctx, 12) = static_cast<float>(tempo);
    DEDARA_CALL(0x800379A4, 0x80037910, set_uspt_from_tempo);

    // First pass: take every note-off out, each with its time from now at the old tempo.
    head_link = player + kSeqPlayerQueued - kNodeNext;
    held = 0;
    time = 0;
    steps = 0;
    for (item = rd32(rdram, player + kSeqPlayerQueued); item != 0;) {
        list_walk_step(steps, "event queue of a sequence player", player);
        next = rd32(rdram, item + kNodeNext);
        time += rd32(rdram, item + kItemDelta);
        if (rd16s(rdram, item + kItemEvent + kEventType) == kEvNoteOff) {
            ctx->a0 = reg(item);
            DEDARA_CALL(0x800379D0, 0x80039820, list_unlink);
            if (held == 0) {
                wr32(rdram, item + kNodeNext, 0);
                wr32(rdram, item + kNodePrev, 0);
                held = item;
            } else {
                ctx->a0 = reg(item);
                ctx->a1 = reg(held);
                DEDARA_CALL(0x800379E4, 0x80039850, list_link);
            }
            if (next != 0) {
                wr32(rdram, next + kItemDelta, rd32(rdram, next + kItemDelta) + rd32(rdram, item + kItemDelta));
                time -= rd32(rdram, item + kItemDelta);
                wr32(rdram, item + kItemDelta, time + rd32(rdram, item + kItemDelta));
            } else {
                wr32(rdram, item + kItemDelta, time);
            }
        }
        item = next;
    }

    // Second pass: each held note-off goes back at the same whole ticks at the new tempo,
    // behind every item due at the same time.
    new_uspt = rd32s(rdram, player + kSeqPlayerUsecPerTick);
    steps = 0;
    for (item = held; item != 0;) {
        list_walk_step(steps, "held note-offs of a sequence player", player);
        next = rd32(rdram, item + kNodeNext);
        at = rd32s(rdram, item + kItemDelta);
        delta = at;  // an old tempo of 0 ticks: the note-off keeps its time from now
        if (old_uspt == -1 && at == INT32_MIN) dedara::do_break(0x80037A74);
        if (old_uspt != 0) delta = static_cast<int32_t>(static_cast<uint32_t>(at / old_uspt) * static_cast<uint32_t>(new_uspt));
        wr32(rdram, item + kItemDelta, static_cast<uint32_t>(delta));
        ctx->a0 = 1;
        DEDARA_CALL_VRAM(0x80037A88, kNoop800062C0);
        mask = ctx->v0;
        prev = head_link;
        cur = rd32(rdram, player + kSeqPlayerQueued);
        walk = 0;
        while (cur != 0 && !(delta < rd32s(rdram, cur + kItemDelta))) {
            list_walk_step(walk, "event queue of a sequence player", player);
            delta -= rd32s(rdram, cur + kItemDelta);
            prev = cur;
            cur = rd32(rdram, cur + kNodeNext);
        }
        wr32(rdram, item + kItemDelta, static_cast<uint32_t>(delta));
        if (cur != 0) {
            wr32(rdram, cur + kItemDelta, rd32(rdram, cur + kItemDelta) - static_cast<uint32_t>(delta));
            ctx->a0 = reg(item);
            ctx->a1 = reg(prev);
            DEDARA_CALL(0x80037ADC, 0x80039850, list_link);
        } else {
            ctx->a0 = reg(item);
            ctx->a1 = reg(prev);
            DEDARA_CALL(0x80037AA8, 0x80039850, list_link);
        }
        ctx->a0 = mask;
        DEDARA_CALL_VRAM(0x80037AFC, kNoop800062C0);
        item = next;
    }
    ctx->ra = reg(frame_rd(rdram, ctx, kTempoReturn));
    ctx->sp += kTempoFrame;
}

DEDARA_REGISTER(kSectionResident, 0x800378A0, dedara::kSizeToNext, csp_post_next_seq_event);
DEDARA_REGISTER(kSectionResident, 0x80037910, dedara::kSizeToNext, set_uspt_from_tempo);
DEDARA_REGISTER(kSectionResident, 0x8003794C, dedara::kSizeToNext, csp_handle_tempo);

}  // namespace bmk::translated
