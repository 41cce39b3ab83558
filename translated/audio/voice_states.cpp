// The voice states that both sequence players keep for their notes: taking and returning
// them, finding a sounding note and the sound of a key, the volume, pan and ramp time
// handed to the synthesizer, the release with its note end, the note-kill test, the
// start of a note's synthesizer voice and the withdrawal of its oscillator events.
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

// Operates on voice, sound and event records in emulated memory, taking arguments from the
// context's a registers and returning results in v0. A voice state moves from the player's free
// list to the tail of its active list, is searched there by key and channel, and goes back to the
// front of the free list. Release and the note-kill test share the player's event queue, where an
// item stores its delay after the item before it, so removing one must pass its delay on. Level
// and pan are recomputed from the state, its sound and its channel at each call, so the sound must
// be set before they are asked for.
uint32_t channel_of(const uint8_t* rdram, uint32_t player, uint32_t channel) {
    return rd32(rdram, player + kSeqPlayerChannelStates) + kChannelStateSize * channel;
}

// Takes a queued item out of the player's queue (its successor absorbs its delta) and
// links it to the free list. The caller makes the two list calls.
void absorb_delta(uint8_t* rdram, uint32_t item) {
    // With delays 100, 50 and 70, removing the middle item makes the last 120, so it still falls
    // due at 220. The last item has no successor, and its delay can simply go. This must run while
    // the item's link still names its successor, hence before the unlink.
    const uint32_t next = rd32(rdram, item + kNodeNext);
    if (next != 0) wr32(rdram, next + kItemDelta, rd32(rdram, next + kItemDelta) + rd32(rdram, item + kItemDelta));
}

// The event is built in emulated memory because the callee receives its address. It sits 0x18
// bytes into a 0x30 byte frame, which leaves 0x18 bytes for it and keeps it clear of the argument
// area at the bottom.
constexpr uint32_t kReleaseFrame = 0x30, kReleaseEvent = 0x18;

}  // namespace

// Gives the time left until the current envelope segment ends. An end of 5000 at time 4200 gives
// 800, and an end exactly now gives 0. Once the end has passed the difference is negative, and
// 1000 is returned instead, so the result is never negative.
void voice_state_delta(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D230);
    const int32_t d = static_cast<int32_t>(rd32(rdram, u32(ctx->a0) + kVsSegmentEnd) - u32(ctx->a1));
    ctx->v0 = d >= 0 ? d : 1000;
}

void voice_state_volume(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D254);
    const uint32_t vs = u32(ctx->a0);
    const uint32_t player = u32(ctx->a1);
    const uint32_t c = channel_of(rdram, player, rd8(rdram, vs + kVsChannel));
    // The product is split in two so that it stays within 32 bits. With all three bytes at 127
    // this half is 2048383 >> 6 = 32005. A zero in any factor silences the note, as voice_release
    // does with level and velocity.
    const uint32_t g = (rd8(rdram, vs + kVsEnvLevel) * (rd8(rdram, vs + kVsVelocity) * rd8(rdram, vs + kVsTremoloLevel))) >> 6;
    const uint32_t sound_volume = rd8(rdram, rd32(rdram, vs + kVsSound) + kSoundVolume);
    // The player volume is a signed 16-bit value and the other two are bytes. At 32767, 127 and
    // 127 this half is 32257, and together with 32005 from the note the final shift by 15 gives
    // 31505, which still fits a signed 16-bit result.
    const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(rd16s(rdram, player + kSeqPlayerVolume)) *
                                           (sound_volume * rd8(rdram, c + kChannelVolume))) >> 14;
    const uint32_t r = g * static_cast<uint32_t>(s);
    ctx->v0 = static_cast<int16_t>(static_cast<uint16_t>(r >> 15));
}

// Fades a voice to silence over t and queues its note end for the same moment. The argument is the
// synthesizer voice, and its owner word leads to the voice state. The player, voice and time are
// copied out of the argument registers first, since those are reloaded for each call.
void voice_release(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D2DC, 0x8003D2DE, 0x8003D2E6, 0x8003D2EE, 0x8003D2F6, 0x8003D2FE);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, sv, vs, next, event, item, steps;
    // The locals are declared without values because C++ forbids a jump past an initialized
    // declaration, and the prologue contains such jumps.
    int32_t t;
    player = u32(ctx->a0);
    sv = u32(ctx->a1);
    t = s32(ctx->a2);
    vs = rd32(rdram, sv + kVoiceOwner);
    ctx->sp -= kReleaseFrame;
    if (rd8(rdram, vs + kVsEnvStage) == 0) {
        // Still in its attack: every queued envelope step of the voice goes.
        steps = 0;
        for (item = rd32(rdram, player + kSeqPlayerQueued); item != 0;) {
            list_walk_step(steps, "event queue of a sequence player", player);
            // The successor is read before the item moves to the free list, because relinking
            // overwrites the item's links.
            next = rd32(rdram, item + kNodeNext);
            // Envelope events name the synthesizer voice in their first payload word, so steps
            // belonging to other voices stay queued. A step left behind could raise the volume
            // again during the fade.
            if (rd16s(rdram, item + kItemEvent + kEventType) == kEvEnvelope &&
                rd32(rdram, item + kItemEvent + kEventDelta) == sv) {
                absorb_delta(rdram, item);
                ctx->a0 = reg(item);
                DEDARA_CALL(0x8003D2DE, 0x80039820, list_unlink);
                ctx->a0 = reg(item);
                ctx->a1 = reg(player + kSeqPlayerEvents);
                DEDARA_CALL(0x8003D2E6, 0x80039850, list_link);
            }
            item = next;
        }
    }
    // With velocity and level both 0, voice_state_volume yields 0 from here on, so a later volume
    // recalculation cannot bring the note back. The segment end moves to now plus t, which makes
    // voice_state_delta report the rest of the fade.
    wr8(rdram, vs + kVsVelocity, 0);
    wr8(rdram, vs + kVsEnvStage, 3);
    wr8(rdram, vs + kVsEnvLevel, 0);
    wr32(rdram, vs + kVsSegmentEnd, rd32(rdram, player + kSeqPlayerElapsedUsec) + static_cast<uint32_t>(t));
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(sv);
    ctx->a2 = 0;
    DEDARA_CALL(0x8003D2EE, 0x800419B0, synth_set_priority);
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(sv);
    ctx->a2 = 0;
    ctx->a3 = t;
    DEDARA_CALL(0x8003D2F6, 0x8003AC50, synth_set_volume);
    // The note end is posted with the same t as the volume ramp, so it falls due when the fade is
    // over, not while the voice can still be heard.
    event = u32(ctx->sp) + kReleaseEvent;
    wr16(rdram, event + kEventType, kEvNoteEnd);
    wr32(rdram, event + kEventDelta, sv);
    ctx->a0 = reg(player + kSeqPlayerEvents);
    ctx->a1 = reg(event);
    ctx->a2 = t;
    DEDARA_CALL(0x8003D2FE, 0x8003A7AC, audio_event_post);
    ctx->sp += kReleaseFrame;
}

// Decides whether a voice needs a note end at time k from now, returning 1 for yes. With no note
// end queued the answer is 1. One due later than k is removed first, and one due at k or sooner
// stays and gives 0.
void voice_needs_note_kill(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D408, 0x8003D40A, 0x8003D412);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, sv, item, time, steps;
    int32_t k;
    player = u32(ctx->a0);
    sv = u32(ctx->a1);
    k = s32(ctx->a2);
    time = 0;
    steps = 0;
    for (item = rd32(rdram, player + kSeqPlayerQueued); item != 0; item = rd32(rdram, item + kNodeNext)) {
        list_walk_step(steps, "event queue of a sequence player", player);
        // Delays are relative, so the running sum is the item's due time from now. If delays of
        // 300 and 200 lead to the note end, it is due at 500: k = 400 removes it and returns 1,
        // while k = 500 keeps it and returns 0.
        time += rd32(rdram, item + kItemDelta);
        if (rd16s(rdram, item + kItemEvent + kEventType) != kEvNoteEnd ||
            rd32(rdram, item + kItemEvent + kEventDelta) != sv) {
            continue;
        }
        if (k < static_cast<int32_t>(time)) {
            absorb_delta(rdram, item);
            ctx->a0 = reg(item);
            DEDARA_CALL(0x8003D40A, 0x80039820, list_unlink);
            ctx->a0 = reg(item);
            ctx->a1 = reg(player + kSeqPlayerEvents);
            DEDARA_CALL(0x8003D412, 0x80039850, list_link);
            ctx->v0 = 1;
            return;
        }
        // The search stops at the first note end of this voice. Delays add up along the queue, so
        // a second one could not be due sooner.
        ctx->v0 = 0;
        return;
    }
    ctx->v0 = 1;
}

// Returns a voice state to the free list. The argument is the address of the voice embedded in the
// state, so the offset is subtracted to reach the state itself. If the state is not in the active
// list, nothing changes, and a repeated call cannot put it on the free list twice.
void voice_unmap(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D4B0);
    const uint32_t player = u32(ctx->a0);
    const uint32_t t = u32(ctx->a1) - kVsVoice;
    uint32_t prev = 0;
    uint32_t steps = 0;
    for (uint32_t v = rd32(rdram, player + kSeqPlayerVoicesHead); v != 0; v = rd32(rdram, v + kVsNext)) {
        list_walk_step(steps, "voice list of a sequence player", player);
        if (v != t) {
            prev = v;
            continue;
        }
        // The list is singly linked, so the predecessor has to be carried along; without one, the
        // head moves on instead.
        if (prev != 0) wr32(rdram, prev + kVsNext, rd32(rdram, t + kVsNext));
        else wr32(rdram, player + kSeqPlayerVoicesHead, rd32(rdram, t + kVsNext));
        // Removing the last state moves the tail back to its predecessor. If it was the only one,
        // head and tail both become 0. The link is reused for the free list only after the active
        // list has been repaired from it.
        if (rd32(rdram, player + kSeqPlayerVoicesTail) == t) wr32(rdram, player + kSeqPlayerVoicesTail, prev);
        wr32(rdram, t + kVsNext, rd32(rdram, player + kSeqPlayerVoicesFree));
        wr32(rdram, player + kSeqPlayerVoicesFree, t);
        return;
    }
}

void voice_state_pan(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D674);
    const uint32_t vs = u32(ctx->a0);
    const uint32_t c = channel_of(rdram, u32(ctx->a1), rd8(rdram, vs + kVsChannel));
    // Both pans are centred on 64, so one centre is subtracted from the sum: 64 and 64 give 64.
    // The result is clamped to 0 to 127, so 100 and 100 (136) give 127, and 10 and 20 (-34) give
    // 0.
    const int32_t p = static_cast<int32_t>(rd8(rdram, c + kChannelPan)) +
                      static_cast<int32_t>(rd8(rdram, rd32(rdram, vs + kVsSound) + kSoundPan)) - 64;
    ctx->v0 = p <= 0 ? 0 : (p >= 127 ? 127 : p);
}

// Returns the address of the voice state, not of its embedded voice, or 0 if none matches.
// voice_map appends at the tail, so the oldest matching note is found first.
void voice_lookup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D6BC);
    const uint32_t player = u32(ctx->a0);
    const uint32_t key = u32(ctx->a1) & 0xFFu;
    const uint32_t channel = u32(ctx->a2) & 0xFFu;
    uint32_t steps = 0;
    for (uint32_t v = rd32(rdram, player + kSeqPlayerVoicesHead); v != 0; v = rd32(rdram, v + kVsNext)) {
        list_walk_step(steps, "voice list of a sequence player", player);
        const uint32_t state = rd8(rdram, v + kVsNoteState);
        // States 3 and 4 are passed over, so a note in either one cannot hide a newer note on the
        // same key and channel.
        if (rd8(rdram, v + kVsKey) == key && rd8(rdram, v + kVsChannel) == channel && state != 3 && state != 4) {
            ctx->v0 = reg(v);
            return;
        }
    }
    ctx->v0 = 0;
}

// Moves the first free state to the tail of the active list and returns it, or returns 0 with both
// lists untouched when none is free. Only the link, channel, key, velocity and owner are written;
// the other fields keep what they held, so the caller has to set them.
void voice_map(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D730);
    const uint32_t player = u32(ctx->a0);
    const uint32_t v = rd32(rdram, player + kSeqPlayerVoicesFree);
    if (v == 0) {
        ctx->v0 = 0;
        return;
    }
    wr32(rdram, player + kSeqPlayerVoicesFree, rd32(rdram, v + kVsNext));
    wr32(rdram, v + kVsNext, 0);
    // Emptiness is judged by the head, and the tail is followed only when the list has an entry.
    if (rd32(rdram, player + kSeqPlayerVoicesHead) == 0) wr32(rdram, player + kSeqPlayerVoicesHead, v);
    else wr32(rdram, rd32(rdram, player + kSeqPlayerVoicesTail) + kVsNext, v);
    wr32(rdram, player + kSeqPlayerVoicesTail, v);
    wr8(rdram, v + kVsChannel, u32(ctx->a3));
    wr8(rdram, v + kVsKey, u32(ctx->a1));
    wr8(rdram, v + kVsVelocity, u32(ctx->a2));
    wr32(rdram, v + kVsOwner, v);
    ctx->v0 = reg(v);
}

// Binary search for the sound whose key and velocity ranges both contain the note, bounds
// included. It relies on the instrument's sounds being sorted by key range and, within the same
// keys, by velocity range. The result is 0 if no range fits or the instrument has no sounds.
void sound_lookup(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003D7A0);
    const uint32_t key = u32(ctx->a1) & 0xFFu;
    const uint32_t velocity = u32(ctx->a2) & 0xFFu;
    const uint32_t inst = rd32(rdram, channel_of(rdram, u32(ctx->a0), u32(ctx->a3) & 0xFFu) + kChannelInstrument);
    ctx->v0 = 0;
    if (inst == 0) return;  // a channel without an instrument has no sound
    int32_t low = 1;
    int32_t high = rd16s(rdram, inst + kInstSoundCount);
    while (high >= low) {
        const int32_t mid = (low + high) / 2;
        // Positions count from 1 while the pointer array starts at 0, hence the subtraction.
        const uint32_t s = rd32(rdram, inst + kInstSounds + 4u * static_cast<uint32_t>(mid - 1));
        const uint32_t k = rd32(rdram, s + kSoundKeyMap);
        const uint32_t key_low = rd8(rdram, k + kKeyMapKeyLow);
        const uint32_t key_high = rd8(rdram, k + kKeyMapKeyHigh);
        const uint32_t vel_low = rd8(rdram, k + kKeyMapVelocityLow);
        const uint32_t vel_high = rd8(rdram, k + kKeyMapVelocityHigh);
        if (key < key_low) {
            high = mid - 1;
        } else if (key <= key_high && velocity >= vel_low && velocity <= vel_high) {
            ctx->v0 = reg(s);
            return;
        } else if (velocity < vel_low && key <= key_high) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
}

// Withdraws the queued tremolo and vibrato events of a voice. These events carry the voice state's
// address, so the second argument is the state, unlike in voice_release.
void voice_stop_oscillators(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003E6E0, 0x8003E6E2, 0x8003E6EA, 0x8003E6F2);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, v, next, flags, item, steps;
    int32_t type;
    player = u32(ctx->a0);
    v = u32(ctx->a1);
    steps = 0;
    for (item = rd32(rdram, player + kSeqPlayerQueued); item != 0;) {
        list_walk_step(steps, "event queue of a sequence player", player);
        next = rd32(rdram, item + kNodeNext);
        // The type is kept in a local because it still decides which flag to clear after the item
        // has gone to the free list.
        type = rd16s(rdram, item + kItemEvent + kEventType);
        if ((type == kEvTremolo || type == kEvVibrato) && rd32(rdram, item + kItemEvent + kEventDelta) == v) {
            // The player's stop callback receives the oscillator's word from the event, which must
            // be read before the item is given back.
            ctx->a0 = reg(rd32(rdram, item + kItemEvent + kEventWord8));
            DEDARA_CALL_INDIRECT(0x8003E6E2, reg(rd32(rdram, player + kSeqPlayerOscStop)));
            ctx->a0 = reg(item);
            DEDARA_CALL(0x8003E6EA, 0x80039820, list_unlink);
            if (next != 0) wr32(rdram, next + kItemDelta, rd32(rdram, next + kItemDelta) + rd32(rdram, item + kItemDelta));
            ctx->a0 = reg(item);
            ctx->a1 = reg(player + kSeqPlayerEvents);
            DEDARA_CALL(0x8003E6F2, 0x80039850, list_link);
            // Tremolo owns bit 0 and vibrato bit 1. Flags of 3 become 2 after the tremolo event,
            // and 0 after the vibrato event. At 0 no oscillator remains, so the rest of the queue
            // need not be walked.
            flags = rd8(rdram, v + kVsOscFlags) & (type == kEvTremolo ? 0xFEu : 0xFDu);
            wr8(rdram, v + kVsOscFlags, flags);
            if (flags == 0) return;
        }
        item = next;
    }
}

void channels_init(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003E7E4, 0x8003E7E6);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, c;
    player = u32(ctx->a0);
    for (c = 0; c < rd8(rdram, player + kSeqPlayerChannelCount); ++c) {
        // Until an instrument is assigned, sound_lookup returns 0 for this channel.
        wr32(rdram, channel_of(rdram, player, c) + kChannelInstrument, 0);
        ctx->a0 = reg(player);
        ctx->a1 = c;
        DEDARA_CALL(0x8003E7E6, 0x8003D0F4, channel_reset_perf);
    }
}

// Packs a voice's start settings into one update record and passes it to the pvoice's update
// stage. A voice without a pvoice is ignored, and so is the request when no update record can be
// allocated.
void synth_start_voice_params(uint8_t* rdram, DedaraContext* ctx) {
    DEDARA_PROLOGUE(0x8003E9E0, 0x8003E9E2, 0x8003E9EA, 0x8003E9F2);
    // Host values carried across the calls; none of these calls can block.
    uint32_t driver, voice, table, pitch, sp, u, pvoice, stage;
    driver = u32(ctx->a0);
    voice = u32(ctx->a1);
    table = u32(ctx->a2);
    pitch = u32(ctx->a3);
    sp = u32(ctx->sp);
    if (rd32(rdram, voice + kVoicePvoice) == 0) return;
    DEDARA_CALL(0x8003E9E2, 0x80039AB0, param_alloc);
    u = u32(ctx->v0);
    if (u == 0) return;
    pvoice = rd32(rdram, voice + kVoicePvoice);
    wr32(rdram, u + kUpdateNext, 0);
    wr16(rdram, u + kUpdateType, kUpdateStartParams);
    // The update is stamped with the driver's parameter time plus the pvoice's steal offset, which
    // shifts the start by that amount.
    wr32(rdram, u + kUpdateDelta, rd32(rdram, driver + kDriverParamTime) + rd32(rdram, pvoice + kPvoiceStealOffset));
    wr16(rdram, u + kUpdateUnity, static_cast<uint32_t>(rd16s(rdram, voice + kVoiceUnity)));
    // Arguments past the fourth lie on the caller's stack from sp + 0x10, after the space reserved
    // for the four register arguments. No frame is opened here, so sp still points at the
    // caller's; lowering it earlier would break these offsets.
    wr8(rdram, u + 0x12u, rd32(rdram, sp + 0x14u));
    wr8(rdram, u + 0x13u, rd32(rdram, sp + 0x18u));
    wr16(rdram, u + 0x10u, rd32(rdram, sp + 0x10u));
    wr32(rdram, u + kUpdateData, pitch);
    ctx->a0 = reg(driver);
    // The eighth argument is a time, and the record stores it in samples, so it is converted
    // first.
    ctx->a1 = reg(rd32(rdram, sp + 0x1Cu));
    DEDARA_CALL(0x8003E9EA, 0x800399A8, time_to_samples);
    wr32(rdram, u + 0x14u, u32(ctx->v0));
    wr32(rdram, u + 0x18u, table);
    stage = rd32(rdram, pvoice + kPvoiceUpdateStage);
    ctx->a0 = reg(stage);
    ctx->a1 = kStageReqQueueUpdate;
    ctx->a2 = reg(u);
    DEDARA_CALL_INDIRECT(0x8003E9F2, reg(rd32(rdram, stage + kStageParam)));
}

// Each address here equals the first number in that routine's prologue, so the two must be changed
// together.
DEDARA_REGISTER(kSectionResident, 0x8003D230, dedara::kSizeToNext, voice_state_delta);
DEDARA_REGISTER(kSectionResident, 0x8003D254, dedara::kSizeToNext, voice_state_volume);
DEDARA_REGISTER(kSectionResident, 0x8003D2DC, dedara::kSizeToNext, voice_release);
DEDARA_REGISTER(kSectionResident, 0x8003D408, dedara::kSizeToNext, voice_needs_note_kill);
DEDARA_REGISTER(kSectionResident, 0x8003D4B0, dedara::kSizeToNext, voice_unmap);
DEDARA_REGISTER(kSectionResident, 0x8003D674, dedara::kSizeToNext, voice_state_pan);
DEDARA_REGISTER(kSectionResident, 0x8003D6BC, dedara::kSizeToNext, voice_lookup);
DEDARA_REGISTER(kSectionResident, 0x8003D730, dedara::kSizeToNext, voice_map);
DEDARA_REGISTER(kSectionResident, 0x8003D7A0, dedara::kSizeToNext, sound_lookup);
DEDARA_REGISTER(kSectionResident, 0x8003E6E0, dedara::kSizeToNext, voice_stop_oscillators);
DEDARA_REGISTER(kSectionResident, 0x8003E7E4, dedara::kSizeToNext, channels_init);
DEDARA_REGISTER(kSectionResident, 0x8003E9E0, dedara::kSizeToNext, synth_start_voice_params);

}  // namespace bmk::translated
