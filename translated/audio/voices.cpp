// The synthesizer's voice operations: a client's voice gets a physical voice (a free one,
// or one taken over from a voice of lower or equal priority), and every change to it
// travels as a time-stamped update queued on the physical voice's update stage.
#include "audio_kit.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {

// Each operation on a voice runs in three steps: take an update with param_alloc, fill and stamp
// it, then hand it to the physical voice's update stage through t9. A 48-byte frame at sp carries
// the values from one call to the next, because the calls use the same argument and result
// registers. synth_alloc_voice ties a client voice to a physical one, and until then the setters,
// start, stop and free return at once. The steal offset on the physical voice links the
// operations: it delays the new owner's updates, bars a second takeover and decides how the voice
// is freed.
constexpr uint32_t kFrameSize = 0x30;
constexpr uint32_t kDriver = 0x18, kVoice = 0x1C, kArgument = 0x20, kUpdate = 0x24, kPvoice = 0x28;
// This slot has two uses: the result of pvoice_alloc in synth_alloc_voice, and the ramp time in
// synth_set_volume.
constexpr uint32_t kFound = 0x2C;

// Call this only after sp has been lowered by kFrameSize, since the slots are addressed from the
// new sp.
void save_arguments(uint8_t* rdram, DedaraContext* ctx) {
    frame_wr(rdram, ctx, kDriver, u32(ctx->a0));
    frame_wr(rdram, ctx, kVoice, u32(ctx->a1));
    frame_wr(rdram, ctx, kArgument, u32(ctx->a2));
}

// Goes through the client voice on each use, so it gives 0 until synth_alloc_voice has written the
// link and again after it is cleared.
uint32_t held_pvoice(const uint8_t* rdram, const DedaraContext* ctx) {
    return rd32(rdram, frame_rd(rdram, ctx, kVoice) + kVoicePvoice);
}

// Fills the update just taken (stamped with the client's time plus the physical voice's
// steal offset) and sets up the queueing call on the update stage.
void stamp_update(uint8_t* rdram, DedaraContext* ctx, int32_t type) {
    // The caller must have stored the update's address in the kUpdate slot and linked the voice to
    // its physical voice. With a client time of 1000 and a steal offset of 512 the update is
    // stamped 1512; with no takeover the offset is 0 and the stamp is 1000.
    const uint32_t driver = frame_rd(rdram, ctx, kDriver);
    const uint32_t pvoice = held_pvoice(rdram, ctx);
    const uint32_t update = frame_rd(rdram, ctx, kUpdate);
    wr32(rdram, update + kUpdateDelta,
         rd32(rdram, driver + kDriverParamTime) + rd32(rdram, pvoice + kPvoiceStealOffset));
    wr16(rdram, update + kUpdateType, static_cast<uint32_t>(type));
    wr32(rdram, update + kUpdateNext, 0);
}

// Only loads the registers: the stage in a0, the request in a1, the update in a2 and the stage's
// handler in t9. The caller must follow it with the indirect call before anything else changes
// them.
void queue_call(const uint8_t* rdram, DedaraContext* ctx, uint32_t pvoice, uint32_t update) {
    const uint32_t stage = rd32(rdram, pvoice + kPvoiceUpdateStage);
    ctx->a0 = reg(stage);
    ctx->a1 = kStageReqQueueUpdate;
    ctx->a2 = reg(update);
    ctx->t9 = reg(rd32(rdram, stage + kStageParam));
}

// Chooses a physical voice for a request of priority `priority` and writes it to `word`:
// one released during this frame, else a free one (both moved to the front of the
// allocated list; result 0), else the allocated voice of the lowest owner priority not
// above the request's and not being taken over, the last such in list order (result 1).
uint32_t pvoice_alloc(uint8_t* rdram, uint32_t driver, uint32_t word, int32_t priority) {
    // The result alone does not tell success from failure: 0 is returned both for a released or
    // free voice and when nothing fits. `word` is written only on success, so the caller has to
    // clear it first.
    uint32_t taken = rd32(rdram, driver + kDriverReleasedVoices + kNodeNext);
    if (taken == 0) taken = rd32(rdram, driver + kDriverFreeVoices + kNodeNext);
    if (taken != 0) {
        // The node has to leave its old list before it is linked into the allocated one, as both
        // lists use the same link fields.
        node_unlink(rdram, taken);
        node_link(rdram, taken, driver + kDriverAllocatedVoices);
        wr32(rdram, word, taken);
        return 0;
    }
    // Priorities are signed 16-bit values, here and in the owner's field, so a negative one ranks
    // below 0.
    int32_t threshold = static_cast<int16_t>(priority);
    uint32_t found = 0;
    uint32_t steps = 0;
    for (uint32_t v = rd32(rdram, driver + kDriverAllocatedVoices + kNodeNext); v != 0; v = rd32(rdram, v + kNodeNext)) {
        list_walk_step(steps, "allocated voice list of the synthesizer", driver);
        const int32_t owner_priority = rd16s(rdram, rd32(rdram, v + kPvoiceOwner) + kVoicePriority);
        // The threshold drops to each match's priority, and equal priorities match again. For a
        // request of 5 and owners 3, 7, 3, 4 in list order, the first 3 is noted, 7 is passed
        // over, the second 3 replaces the first, and 4 is now too high, so the third voice is
        // taken. It keeps its place in the list.
        if (owner_priority <= threshold && rd32(rdram, v + kPvoiceStealOffset) == 0) {
            wr32(rdram, word, v);
            threshold = owner_priority;
            found = 1;
        }
    }
    return found;
}

}  // namespace

void synth_alloc_voice(uint8_t* rdram, DedaraContext* ctx) {
    // The first address is the entry registered at the end of the file; the others are the labels
    // of the calls below, in order, so the list must change along with the calls. No C++ local is
    // kept across a call: the blocks end first, and later code reads the frame again.
    DEDARA_PROLOGUE(0x8003AB08, 0x8003AB0A, 0x8003AB12, 0x8003AB1A, 0x8003AB22);
    ctx->sp -= kFrameSize;
    save_arguments(rdram, ctx);
    {
        const uint32_t voice = u32(ctx->a1);
        const uint32_t config = u32(ctx->a2);
        wr16(rdram, voice + kVoicePriority, static_cast<uint32_t>(rd16s(rdram, config + kVoiceConfigPriority)));
        wr32(rdram, voice + kVoiceTable, 0);
        wr16(rdram, voice + kVoiceUnity, rd8(rdram, config + kVoiceConfigUnity));
        wr16(rdram, voice + kVoiceState, 0);
        // Cleared before the search, so that if no physical voice is found the client voice is
        // left unlinked and later operations on it return early.
        wr32(rdram, voice + kVoicePvoice, 0);
        wr16(rdram, voice + kVoiceFxBus, static_cast<uint32_t>(rd16s(rdram, config + kVoiceConfigFxBus)));
        // Zero marks "none found", because pvoice_alloc leaves the word alone when it fails.
        frame_wr(rdram, ctx, kPvoice, 0);
        const uint32_t stolen = pvoice_alloc(rdram, u32(ctx->a0), u32(ctx->sp) + kPvoice,
                                             rd16s(rdram, config + kVoiceConfigPriority));
        frame_wr(rdram, ctx, kFound, stolen);
        // Tests the word and not the result, which is also 0 when a free voice was handed out.
        if (frame_rd(rdram, ctx, kPvoice) == 0) {
            ctx->v0 = 0;
            ctx->sp += kFrameSize;
            return;
        }
    }
    if (frame_rd(rdram, ctx, kFound) != 0) {
        // Take the physical voice over: fade the old sound over 448 samples from now and
        // stop it 512 samples from now; the new owner's updates wait those 512 samples.
        {
            const uint32_t pvoice = frame_rd(rdram, ctx, kPvoice);
            // Must be set before the two updates below, which derive their times from it. It also
            // keeps pvoice_alloc from choosing this voice again while it is nonzero.
            wr32(rdram, pvoice + kPvoiceStealOffset, kStealSamples);
            // Cuts the old owner loose while the owner field still names it; line order matters,
            // as the field is overwritten further down. The old owner's later changes then return
            // early and cannot reach the new sound.
            wr32(rdram, rd32(rdram, pvoice + kPvoiceOwner) + kVoicePvoice, 0);
        }
        DEDARA_CALL(0x8003AB0A, 0x80039AB0, param_alloc);
        // If no update is to be had, the fade is skipped but the takeover goes on; the stop below
        // is tried separately.
        if (u32(ctx->v0) != 0) {
            {
                const uint32_t update = u32(ctx->v0);
                const uint32_t pvoice = frame_rd(rdram, ctx, kPvoice);
                // Stamped with the client's time alone, since the fade begins now. stamp_update
                // would not serve here: it adds the steal offset, and it finds the physical voice
                // through the client voice, whose link is still 0.
                wr32(rdram, update + kUpdateDelta, rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverParamTime));
                wr16(rdram, update + kUpdateType, kUpdateVolume);
                wr32(rdram, update + kUpdateData, 0);
                // The ramp length is 512 - 64 = 448 samples, so the volume reaches 0 64 samples
                // ahead of the stop.
                wr32(rdram, update + kUpdateMore, rd32(rdram, pvoice + kPvoiceStealOffset) - 64u);
                queue_call(rdram, ctx, pvoice, update);
            }
            DEDARA_CALL_INDIRECT(0x8003AB12, ctx->t9);
        }
        DEDARA_CALL(0x8003AB1A, 0x80039AB0, param_alloc);
        if (u32(ctx->v0) != 0) {
            {
                const uint32_t update = u32(ctx->v0);
                const uint32_t pvoice = frame_rd(rdram, ctx, kPvoice);
                wr32(rdram, update + kUpdateDelta, rd32(rdram, frame_rd(rdram, ctx, kDriver) + kDriverParamTime) +
                                                       rd32(rdram, pvoice + kPvoiceStealOffset));
                wr16(rdram, update + kUpdateType, kUpdateStop);
                wr32(rdram, update + kUpdateNext, 0);
                queue_call(rdram, ctx, pvoice, update);
            }
            DEDARA_CALL_INDIRECT(0x8003AB22, ctx->t9);
        }
    } else {
        // A leftover offset would delay the new owner's updates and keep the voice from being
        // taken over later.
        wr32(rdram, frame_rd(rdram, ctx, kPvoice) + kPvoiceStealOffset, 0);
    }
    {
        const uint32_t pvoice = frame_rd(rdram, ctx, kPvoice);
        const uint32_t voice = frame_rd(rdram, ctx, kVoice);
        // Both directions are linked last, once the old owner has been detached through this same
        // field.
        wr32(rdram, pvoice + kPvoiceOwner, voice);
        wr32(rdram, voice + kVoicePvoice, pvoice);
    }
    ctx->v0 = 1;
    ctx->sp += kFrameSize;
}

void synth_set_volume(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003AC50, 0x8003AC52, 0x8003AC5A, 0x8003AC62);
    // Returns before the frame is taken, so sp needs no restoring.
    if (rd32(rdram, u32(ctx->a1) + kVoicePvoice) == 0) return;
    ctx->sp -= kFrameSize;
    save_arguments(rdram, ctx);
    frame_wr(rdram, ctx, kFound, u32(ctx->a3));  // ramp time
    DEDARA_CALL(0x8003AC52, 0x80039AB0, param_alloc);
    // Without an update the change is dropped, and the caller gets no sign of it.
    if (u32(ctx->v0) == 0) {
        ctx->sp += kFrameSize;
        return;
    }
    // Saved at once: stamp_update reads this slot, and time_to_samples below returns its result in
    // v0 too.
    frame_wr(rdram, ctx, kUpdate, u32(ctx->v0));
    stamp_update(rdram, ctx, kUpdateVolume);
    // Only the low 16 bits of the argument count, extended with their sign: 0x8000 is stored as
    // 0xFFFF8000.
    wr32(rdram, frame_rd(rdram, ctx, kUpdate) + kUpdateData,
         static_cast<uint32_t>(static_cast<int16_t>(frame_rd(rdram, ctx, kArgument))));
    ctx->a0 = reg(frame_rd(rdram, ctx, kDriver));
    ctx->a1 = reg(frame_rd(rdram, ctx, kFound));
    DEDARA_CALL(0x8003AC5A, 0x800399A8, time_to_samples);
    wr32(rdram, frame_rd(rdram, ctx, kUpdate) + kUpdateMore, u32(ctx->v0));
    queue_call(rdram, ctx, held_pvoice(rdram, ctx), frame_rd(rdram, ctx, kUpdate));
    DEDARA_CALL_INDIRECT(0x8003AC62, ctx->t9);
    ctx->sp += kFrameSize;
}

// After a takeover at client time 1000, a start at that same time is stamped 1512, the same as the
// old sound's stop, which was queued before it.
void synth_start_voice(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003ACF0, 0x8003ACF2, 0x8003ACFA);
    if (rd32(rdram, u32(ctx->a1) + kVoicePvoice) == 0) return;
    ctx->sp -= kFrameSize;
    save_arguments(rdram, ctx);
    DEDARA_CALL(0x8003ACF2, 0x80039AB0, param_alloc);
    if (u32(ctx->v0) == 0) {
        ctx->sp += kFrameSize;
        return;
    }
    frame_wr(rdram, ctx, kUpdate, u32(ctx->v0));
    stamp_update(rdram, ctx, kUpdateStart);
    wr16(rdram, frame_rd(rdram, ctx, kUpdate) + kUpdateUnity,
         static_cast<uint32_t>(rd16s(rdram, frame_rd(rdram, ctx, kVoice) + kVoiceUnity)));
    wr32(rdram, frame_rd(rdram, ctx, kUpdate) + kUpdateData, frame_rd(rdram, ctx, kArgument));
    queue_call(rdram, ctx, held_pvoice(rdram, ctx), frame_rd(rdram, ctx, kUpdate));
    DEDARA_CALL_INDIRECT(0x8003ACFA, ctx->t9);
    ctx->sp += kFrameSize;
}

void synth_set_pan(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003AD80, 0x8003AD82, 0x8003AD8A);
    if (rd32(rdram, u32(ctx->a1) + kVoicePvoice) == 0) return;
    ctx->sp -= kFrameSize;
    save_arguments(rdram, ctx);
    DEDARA_CALL(0x8003AD82, 0x80039AB0, param_alloc);
    if (u32(ctx->v0) == 0) {
        ctx->sp += kFrameSize;
        return;
    }
    frame_wr(rdram, ctx, kUpdate, u32(ctx->v0));
    stamp_update(rdram, ctx, kUpdatePan);
    // Keeps the low byte only, so 0x140 becomes 0x40.
    wr32(rdram, frame_rd(rdram, ctx, kUpdate) + kUpdateData, frame_rd(rdram, ctx, kArgument) & 0xFFu);
    queue_call(rdram, ctx, held_pvoice(rdram, ctx), frame_rd(rdram, ctx, kUpdate));
    DEDARA_CALL_INDIRECT(0x8003AD8A, ctx->t9);
    ctx->sp += kFrameSize;
}

void synth_set_pitch(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003AE10, 0x8003AE12, 0x8003AE1A);
    if (rd32(rdram, u32(ctx->a1) + kVoicePvoice) == 0) return;
    ctx->sp -= kFrameSize;
    save_arguments(rdram, ctx);
    DEDARA_CALL(0x8003AE12, 0x80039AB0, param_alloc);
    if (u32(ctx->v0) == 0) {
        ctx->sp += kFrameSize;
        return;
    }
    frame_wr(rdram, ctx, kUpdate, u32(ctx->v0));
    stamp_update(rdram, ctx, kUpdatePitch);
    // The argument is passed on as a raw 32-bit word, without conversion or range check.
    wr32(rdram, frame_rd(rdram, ctx, kUpdate) + kUpdateData, frame_rd(rdram, ctx, kArgument));
    queue_call(rdram, ctx, held_pvoice(rdram, ctx), frame_rd(rdram, ctx, kUpdate));
    DEDARA_CALL_INDIRECT(0x8003AE1A, ctx->t9);
    ctx->sp += kFrameSize;
}

void synth_set_fx_mix(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003AEA0, 0x8003AEA2, 0x8003AEAA);
    if (rd32(rdram, u32(ctx->a1) + kVoicePvoice) == 0) return;
    ctx->sp -= kFrameSize;
    save_arguments(rdram, ctx);
    DEDARA_CALL(0x8003AEA2, 0x80039AB0, param_alloc);
    if (u32(ctx->v0) == 0) {
        ctx->sp += kFrameSize;
        return;
    }
    frame_wr(rdram, ctx, kUpdate, u32(ctx->v0));
    stamp_update(rdram, ctx, kUpdateFxMix);
    wr32(rdram, frame_rd(rdram, ctx, kUpdate) + kUpdateData, frame_rd(rdram, ctx, kArgument) & 0xFFu);
    queue_call(rdram, ctx, held_pvoice(rdram, ctx), frame_rd(rdram, ctx, kUpdate));
    DEDARA_CALL_INDIRECT(0x8003AEAA, ctx->t9);
    ctx->sp += kFrameSize;
}

// Ends the sound but not the ownership: the client voice keeps its physical voice until
// synth_free_voice or a takeover clears the link.
void synth_stop_voice(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003AF40, 0x8003AF42, 0x8003AF4A);
    if (rd32(rdram, u32(ctx->a1) + kVoicePvoice) == 0) return;
    ctx->sp -= kFrameSize;
    save_arguments(rdram, ctx);
    DEDARA_CALL(0x8003AF42, 0x80039AB0, param_alloc);
    if (u32(ctx->v0) == 0) {
        ctx->sp += kFrameSize;
        return;
    }
    frame_wr(rdram, ctx, kUpdate, u32(ctx->v0));
    stamp_update(rdram, ctx, kUpdateStop);
    queue_call(rdram, ctx, held_pvoice(rdram, ctx), frame_rd(rdram, ctx, kUpdate));
    DEDARA_CALL_INDIRECT(0x8003AF4A, ctx->t9);
    ctx->sp += kFrameSize;
}

void synth_free_voice(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003AFC0, 0x8003AFC2, 0x8003AFCA, 0x8003AFD2);
    if (rd32(rdram, u32(ctx->a1) + kVoicePvoice) == 0) return;
    ctx->sp -= kFrameSize;
    save_arguments(rdram, ctx);
    if (rd32(rdram, held_pvoice(rdram, ctx) + kPvoiceStealOffset) != 0) {
        // Being taken over: the stage gives it back once the fade and stop are done.
        DEDARA_CALL(0x8003AFC2, 0x80039AB0, param_alloc);
        if (u32(ctx->v0) == 0) {
            ctx->sp += kFrameSize;
            return;
        }
        frame_wr(rdram, ctx, kUpdate, u32(ctx->v0));
        stamp_update(rdram, ctx, kUpdateFree);
        // The update carries the physical voice's address, because the client voice's link is
        // cleared below as soon as the update is queued.
        wr32(rdram, frame_rd(rdram, ctx, kUpdate) + kUpdateData, held_pvoice(rdram, ctx));
        queue_call(rdram, ctx, held_pvoice(rdram, ctx), frame_rd(rdram, ctx, kUpdate));
        DEDARA_CALL_INDIRECT(0x8003AFCA, ctx->t9);
    } else {
        // With no takeover pending, the physical voice is released directly, without an update.
        ctx->a0 = reg(frame_rd(rdram, ctx, kDriver));
        ctx->a1 = reg(held_pvoice(rdram, ctx));
        DEDARA_CALL(0x8003AFD2, 0x80039A00, pvoice_free);
    }
    // Must come after both branches, as held_pvoice reads this link to find the voice to free.
    wr32(rdram, frame_rd(rdram, ctx, kVoice) + kVoicePvoice, 0);
    ctx->sp += kFrameSize;
}

// Needs no physical voice and queues nothing: pvoice_alloc reads the priority through the owner,
// so the new value counts from the next search on.
void synth_set_priority(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x800419B0);
    wr16(rdram, u32(ctx->a1) + kVoicePriority, u32(ctx->a2));
}

// pvoice_alloc is a plain helper of synth_alloc_voice: no entry of its own, it never blocks.
DEDARA_REGISTER(kSectionResident, 0x8003AB08, dedara::kSizeToNext, synth_alloc_voice);
DEDARA_REGISTER(kSectionResident, 0x8003AC50, dedara::kSizeToNext, synth_set_volume);
DEDARA_REGISTER(kSectionResident, 0x8003ACF0, dedara::kSizeToNext, synth_start_voice);
DEDARA_REGISTER(kSectionResident, 0x8003AD80, dedara::kSizeToNext, synth_set_pan);
DEDARA_REGISTER(kSectionResident, 0x8003AE10, dedara::kSizeToNext, synth_set_pitch);
DEDARA_REGISTER(kSectionResident, 0x8003AEA0, dedara::kSizeToNext, synth_set_fx_mix);
DEDARA_REGISTER(kSectionResident, 0x8003AF40, dedara::kSizeToNext, synth_stop_voice);
DEDARA_REGISTER(kSectionResident, 0x8003AFC0, dedara::kSizeToNext, synth_free_voice);
DEDARA_REGISTER(kSectionResident, 0x800419B0, dedara::kSizeToNext, synth_set_priority);

}  // namespace bmk::translated
