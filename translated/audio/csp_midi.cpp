// The compact player's MIDI-message handler: one channel message of the sequence or of
// the player's queue. Note on turns a key into a voice (sound, voice state, synthesizer
// voice, pitch, volume, pan, effects send, oscillators, envelope step and the note's own
// note-off); note off, the sustain pedal, key and channel pressure, the controllers,
// program change and pitch bend keep the channels and the sounding voices in step.
//
// Inputs: t0 (r8) the message's event, s2 (r18) the player. The cases are entries of
// their own; each reads the decoded message from s4 (first data byte), s1 (second) and
// s6 (channel) with the routine's frame already in place.
#include <atomic>
#include <bit>
#include <cstdio>

#include "audio_kit.h"
#include "translated/audio/sequence.h"
#include "translated/audio/synth.h"
#include "translated/sections.h"

namespace bmk::translated {

using namespace audio;

namespace {

// Names the label at which the shared body begins. Top builds the frame and decodes the message.
// The other values jump past both, so s4, s1 and s6 must already hold the two data bytes and the
// channel.
enum class Start { Top, NoteOn, NoteOff, KeyPressure, ChannelPressure, Control, Program, PitchBend, Tail };

constexpr uint32_t kFrame = 0xB8;
// These are offsets from the lowered stack pointer. kMessage lies 4 bytes above the top of the
// frame, in the caller's area, so it takes up none of this frame's own space.
constexpr uint32_t kReturn = 0x24, kVoiceSlot = 0x38, kOscState = 0x5C, kOscValue = 0x64;
constexpr uint32_t kConfig = 0x74, kEvent = 0x8C, kMessage = 0xBC;
static_assert(kMessage == kFrame + 4, "note on keeps the message in its caller's second frame word");

// Reads the array pointer from the player at each use and does no range check. The decoded channel
// is a status nibble, so the index stays within 0 to 15.
uint32_t channel_of(const uint8_t* rdram, uint32_t player, uint32_t channel) {
    return rd32(rdram, player + kSeqPlayerChannelStates) + kChannelStateSize * channel;
}

// Follows voice state, sound and envelope in turn. The voice state must already hold its sound,
// which note on stores right after it has asked for the synthesizer voice.
int32_t release_time(const uint8_t* rdram, uint32_t vs) {
    return rd32s(rdram, rd32(rdram, rd32(rdram, vs + kVsSound) + kSoundEnvelope) + kEnvReleaseTime);
}

// The tremolo value as a byte: truncated toward zero, negative values as 255.
uint32_t tremolo_byte(float value) {
    // For example, 127.0 gives 127, -0.5 truncates to 0 and stays 0, and -3.2 truncates to -3 and
    // so gives 255. Above 255 just the low eight bits remain: 300.0 gives 44.
    int32_t i = dedara::trunc_w_s(value);
    if (i < 0) i = -1;
    return static_cast<uint32_t>(i) & 0xFFu;
}

// One flag for the whole process, shared by the missing bank and the empty instrument slot, and by
// all players.
std::atomic<bool> g_program_ignored_logged{false};

void log_program_ignored(uint32_t player, uint32_t program) {
    // The exchange sets the flag and returns its old value in one step, so two threads arriving
    // together can't both print.
    if (g_program_ignored_logged.exchange(true)) return;
    std::fprintf(stderr, "[bmk] audio: program change %u of the player at %08X finds no instrument; ignored\n",
                 program, player);
}

}  // namespace

// The one body behind the nine entries. In the table below, each list begins with an entry
// address, goes on with the call sites at higher addresses and ends with 0. A call site used in
// the body appears in the lists of the entries below it and again in the prologue's arguments, so
// a change to one has to be carried to the others.
static void csp_handle_midi_msg_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x80037B1C, 0x80037B84, 0x80037BBC, 0x80037BD8, 0x80037C3C, 0x80037CB4, 0x80037CDC, 0x80037DB8, 0x80037DE4,
        0x80037E2C, 0x80037E3C, 0x80037E68, 0x80037EA0, 0x80037EF0, 0x80037F08, 0x80037F48, 0x80037F60, 0x80037F78,
        0x80037F90, 0x80037FAC, 0x80037FE0, 0x80037FF8, 0x80038014, 0x80038098, 0x800380A8, 0x80038104, 0x8003811C,
        0x80038138, 0x800381FC, 0x8003824C, 0x8003828C, 0x800382D0, 0x80038320, 0,
        0x80037B60, 0x80037B84, 0x80037BBC, 0x80037BD8, 0x80037C3C, 0x80037CB4, 0x80037CDC, 0x80037DB8, 0x80037DE4,
        0x80037E2C, 0x80037E3C, 0x80037E68, 0x80037EA0, 0x80037EF0, 0x80037F08, 0x80037F48, 0x80037F60, 0x80037F78,
        0x80037F90, 0x80037FAC, 0x80037FE0, 0x80037FF8, 0x80038014, 0x80038098, 0x800380A8, 0x80038104, 0x8003811C,
        0x80038138, 0x800381FC, 0x8003824C, 0x8003828C, 0x800382D0, 0x80038320, 0,
        0x80037F00, 0x80037F08, 0x80037F48, 0x80037F60, 0x80037F78, 0x80037F90, 0x80037FAC, 0x80037FE0, 0x80037FF8,
        0x80038014, 0x80038098, 0x800380A8, 0x80038104, 0x8003811C, 0x80038138, 0x800381FC, 0x8003824C, 0x8003828C,
        0x800382D0, 0x80038320, 0,
        0x80037F58, 0x80037F60, 0x80037F78, 0x80037F90, 0x80037FAC, 0x80037FE0, 0x80037FF8, 0x80038014, 0x80038098,
        0x800380A8, 0x80038104, 0x8003811C, 0x80038138, 0x800381FC, 0x8003824C, 0x8003828C, 0x800382D0, 0x80038320,
        0,
        0x80037FBC, 0x80037FE0, 0x80037FF8, 0x80038014, 0x80038098, 0x800380A8, 0x80038104, 0x8003811C, 0x80038138,
        0x800381FC, 0x8003824C, 0x8003828C, 0x800382D0, 0x80038320, 0,
        0x80038030, 0x80038098, 0x800380A8, 0x80038104, 0x8003811C, 0x80038138, 0x800381FC, 0x8003824C, 0x8003828C,
        0x800382D0, 0x80038320, 0,
        0x80038268, 0x8003828C, 0x800382D0, 0x80038320, 0,
        0x8003829C, 0x800382D0, 0x80038320, 0,
        0x80038334, 0,
    };
    // A save state can stop the thread inside any of the calls below, and a restored
    // thread re-enters at that call with only its register record and its frame. So
    // nothing is carried across a call in a host variable: the values that live on are
    // kept where the game keeps them, r16 the voice state, r23 the sound, r19 the attack
    // time (or a volume), r21 the player's queue, r30 the channel's offset and then the
    // pan, r17 the velocity, then the instrument, then the effects send, and f20 the pitch
    // or the bend ratio. The host names below are read afresh after every call.
    const uint32_t player = u32(ctx->s2);  // r18, never written here
    // The bound of the one list walk a run makes; a resumed walk counts from 0 again.
    uint32_t steps = 0;
    auto sp = [ctx] { return u32(ctx->sp); };
    auto channel = [rdram, player, ctx] { return channel_of(rdram, player, u32(ctx->s6)); };
    auto vs = [ctx] { return u32(ctx->s0); };
    auto synth = [rdram, player] { return rd32(rdram, player + kSeqPlayerSynth); };
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80037B84, 0x80037BBC, 0x80037BD8, 0x80037C3C, 0x80037CB4, 0x80037CDC,
                           0x80037DB8, 0x80037DE4, 0x80037E2C, 0x80037E3C, 0x80037E68, 0x80037EA0, 0x80037EF0,
                           0x80037F08, 0x80037F48, 0x80037F60, 0x80037F78, 0x80037F90, 0x80037FAC, 0x80037FE0,
                           0x80037FF8, 0x80038014, 0x80038098, 0x800380A8, 0x80038104, 0x8003811C, 0x80038138,
                           0x800381FC, 0x8003824C, 0x8003828C, 0x800382D0, 0x80038320);
    switch (start) {
        case Start::Top: break;
        case Start::NoteOn: goto note_on;
        case Start::NoteOff: goto note_off;
        case Start::KeyPressure: goto key_pressure;
        case Start::ChannelPressure: goto channel_pressure;
        case Start::Control: goto control;
        case Start::Program: goto program;
        case Start::PitchBend: goto pitch_bend;
        case Start::Tail: goto tail;
    }
    // Lowered for Top alone, while the tail raises it for every entry. A jump to a later label
    // therefore needs the frame in place, and each case has to leave through the tail to keep the
    // stack level.
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kReturn, u32(ctx->ra));
    {
        const uint32_t message = u32(ctx->t0);
        const uint32_t status = rd8(rdram, message + kEventStatus);
        ctx->s4 = rd8(rdram, message + kEventData1);
        ctx->s1 = rd8(rdram, message + kEventData2);
        // The status byte carries two things: 0x93 splits into kind 0x90, a note on, and channel
        // 3.
        ctx->s6 = status & 0x0Fu;
        const uint32_t kind = status & 0xF0u;
        // One unsigned comparison rejects both ends. A kind of 0x70 wraps to a huge number and
        // 0xF0 gives 0x70, both at or above 0x61, while 0xE0 gives 0x60 and passes. This is why
        // the default case below can only be pitch bend.
        if (kind - 0x80u >= 0x61u) goto tail;
        switch (kind) {
            case 0x80: goto note_off;
            case 0x90: goto note_on;
            case 0xA0: goto key_pressure;
            case 0xB0: goto control;
            case 0xC0: goto program;
            case 0xD0: goto channel_pressure;
            default: goto pitch_bend;  // 0xE0
        }
    }

note_on:
    // A note on with velocity 0 counts as a note off, as MIDI allows. The test comes before the
    // state check, so such a message still ends its note when the player isn't playing.
    if (u32(ctx->s1) == 0) goto note_off;
    if (rd32s(rdram, player + kSeqPlayerState) != kStatePlaying) goto tail;
    // t0 need not survive a call, and the message is needed again at the very end of note on for
    // its duration, so its address goes into the frame.
    frame_wr(rdram, ctx, kMessage, u32(ctx->t0));
    ctx->a0 = reg(player);
    ctx->a1 = ctx->s4;
    ctx->a2 = ctx->s1;
    ctx->a3 = ctx->s6;
    DEDARA_CALL(0x80037B84, 0x8003D7A0, sound_lookup);
    ctx->s7 = ctx->v0;
    // No sound for this key, velocity and channel: the note is dropped before a voice state is
    // taken for it.
    if (u32(ctx->s7) == 0) goto tail;
    ctx->fp = reg(kChannelStateSize * u32(ctx->s6));
    // The priority is copied from the channel at this moment, so a later change through controller
    // 16 affects just the notes that start after it.
    wr16(rdram, sp() + kConfig + kVoiceConfigPriority, rd8(rdram, channel() + kChannelPriority));
    wr16(rdram, sp() + kConfig + kVoiceConfigFxBus, 0);
    wr8(rdram, sp() + kConfig + kVoiceConfigUnity, 0);
    ctx->a0 = reg(player);
    ctx->a1 = ctx->s4;
    ctx->a2 = ctx->s1;
    ctx->a3 = ctx->s6;
    DEDARA_CALL(0x80037BBC, 0x8003D730, voice_map);
    ctx->s0 = ctx->v0;
    // Without a voice state the note is dropped, and no synthesizer voice is asked for.
    if (vs() == 0) goto tail;
    frame_wr(rdram, ctx, kVoiceSlot, vs() + kVsVoice);
    ctx->a0 = reg(synth());
    ctx->a1 = reg(vs() + kVsVoice);
    ctx->a2 = reg(sp() + kConfig);
    DEDARA_CALL(0x80037BD8, 0x8003AB08, synth_alloc_voice);
    wr32(rdram, vs() + kVsSound, u32(ctx->s7));
    wr8(rdram, vs() + kVsEnvStage, 0);
    // Note states as used here: 0 is a held key with the pedal up, 2 a held key with the pedal
    // down, 4 a key let go while the pedal holds the note, 3 a released note. A pedal value of 64
    // starts the note in 2, and 63 starts it in 0.
    wr8(rdram, vs() + kVsNoteState, rd8(rdram, channel() + kChannelSustain) >= 64 ? 2 : 0);
    {
        // The braces close before the call, so these locals do not live across it, and the jumps
        // to later labels do not cross their initialisation, which C++ forbids.
        const uint32_t keymap = rd32(rdram, u32(ctx->s7) + kSoundKeyMap);
        const int32_t cents = static_cast<int32_t>(u32(ctx->s4)) - static_cast<int32_t>(rd8(rdram, keymap + kKeyMapKeyBase));
        const int32_t detune = static_cast<int8_t>(rd8(rdram, keymap + kKeyMapDetune));
        // The distance from the sound's base key in cents, plus a signed detune. Key 64 with base
        // 60 and detune -10 gives 4 * 100 - 10 = 390. Both keys are bytes, so the sum always fits
        // in 16 signed bits.
        ctx->a0 = static_cast<int16_t>(static_cast<uint16_t>(cents * 100 + detune));
    }
    DEDARA_CALL(0x80037C3C, 0x8003B070, cents_to_ratio);
    // Kept free of bend and vibrato, so a later pitch bend can work out the full pitch anew from
    // the separate factors instead of piling one change on another.
    wrf(rdram, vs() + kVsPitchRatio, dedara::fpr_s(ctx, 0));
    {
        const uint32_t env = rd32(rdram, u32(ctx->s7) + kSoundEnvelope);
        // The attack time stays in s3 up to the envelope event. It sets the end of the first
        // segment, goes to the synthesizer as the voice starts, and is the delay of the event that
        // begins the decay.
        ctx->s3 = rd32s(rdram, env + kEnvAttackTime);
        wr8(rdram, vs() + kVsEnvLevel, rd8(rdram, env + kEnvAttackVolume));
    }
    wr8(rdram, vs() + kVsOscFlags, 0);
    wr32(rdram, vs() + kVsSegmentEnd, rd32(rdram, player + kSeqPlayerElapsedUsec) + u32(ctx->s3));
    ctx->s5 = reg(player + kSeqPlayerEvents);
    ctx->s1 = reg(rd32(rdram, channel() + kChannelInstrument));
    // The level that stands when no tremolo starts. The oscillator callback gets the address of
    // this slot and may replace it.
    wrf(rdram, sp() + kOscValue, 127.0f);
    // Both conditions are needed: the instrument must ask for tremolo and the player must have a
    // start callback, since the call below goes through that pointer.
    if (rd8(rdram, u32(ctx->s1) + kInstTremType) != 0 && rd32(rdram, player + kSeqPlayerOscStart) != 0) {
        ctx->a0 = reg(sp() + kOscState);
        ctx->a1 = reg(sp() + kOscValue);
        ctx->a2 = rd8(rdram, u32(ctx->s1) + kInstTremType);
        ctx->a3 = rd8(rdram, u32(ctx->s1) + kInstTremType + 1u);
        // The first four arguments travel in registers a0 to a3, and the fifth and sixth on the
        // stack from sp + 0x10. The type and its three parameters are four bytes in a row in the
        // instrument.
        wr32(rdram, sp() + 0x10u, rd8(rdram, u32(ctx->s1) + kInstTremType + 2u));
        wr32(rdram, sp() + 0x14u, rd8(rdram, u32(ctx->s1) + kInstTremType + 3u));
        DEDARA_CALL_INDIRECT(0x80037CB4, reg(rd32(rdram, player + kSeqPlayerOscStart)));
        // The returned value is the delay until the first tremolo event. Zero posts no event and
        // leaves the flag bit clear.
        if (u32(ctx->v0) != 0) {
            wr16(rdram, sp() + kEvent + kEventType, kEvTremolo);
            // The fields are reused by event type: the delta field carries the voice state here,
            // not a time, and the third word carries the oscillator's state.
            wr32(rdram, sp() + kEvent + kEventDelta, vs());
            wr32(rdram, sp() + kEvent + kEventWord8, rd32(rdram, sp() + kOscState));
            ctx->a2 = ctx->v0;
            ctx->a0 = ctx->s5;
            ctx->a1 = reg(sp() + kEvent);
            DEDARA_CALL(0x80037CDC, 0x8003A7AC, audio_event_post);
            // Bit 0 records that a tremolo event was posted for this voice, and bit 1 below does
            // the same for vibrato. The byte was cleared before both, so the bits can simply be
            // added.
            wr8(rdram, vs() + kVsOscFlags, rd8(rdram, vs() + kVsOscFlags) | 1u);
        }
    }
    wr8(rdram, vs() + kVsTremoloLevel, tremolo_byte(rdf(rdram, sp() + kOscValue)));
    // The slot is shared with the tremolo, so its level has to be stored in the voice state before
    // this line. A ratio of 1.0 leaves the pitch unchanged when no vibrato starts.
    wrf(rdram, sp() + kOscValue, 1.0f);
    if (rd8(rdram, u32(ctx->s1) + kInstVibType) != 0 && rd32(rdram, player + kSeqPlayerOscStart) != 0) {
        ctx->a0 = reg(sp() + kOscState);
        ctx->a1 = reg(sp() + kOscValue);
        ctx->a2 = rd8(rdram, u32(ctx->s1) + kInstVibType);
        ctx->a3 = rd8(rdram, u32(ctx->s1) + kInstVibType + 1u);
        wr32(rdram, sp() + 0x10u, rd8(rdram, u32(ctx->s1) + kInstVibType + 2u));
        wr32(rdram, sp() + 0x14u, rd8(rdram, u32(ctx->s1) + kInstVibType + 3u));
        DEDARA_CALL_INDIRECT(0x80037DB8, reg(rd32(rdram, player + kSeqPlayerOscStart)));
        if (u32(ctx->v0) != 0) {
            wr16(rdram, sp() + kEvent + kEventType, kEvVibrato);
            wr32(rdram, sp() + kEvent + kEventDelta, vs());
            wr32(rdram, sp() + kEvent + kEventWord8, rd32(rdram, sp() + kOscState));
            // The vibrato event also carries the channel, which the tremolo event does not.
            wr8(rdram, sp() + kEvent + kEventDuration, u32(ctx->s6));
            ctx->a2 = ctx->v0;
            ctx->a0 = ctx->s5;
            ctx->a1 = reg(sp() + kEvent);
            DEDARA_CALL(0x80037DE4, 0x8003A7AC, audio_event_post);
            wr8(rdram, vs() + kVsOscFlags, rd8(rdram, vs() + kVsOscFlags) | 2u);
        }
    }
    wrf(rdram, vs() + kVsVibratoRatio, rdf(rdram, sp() + kOscValue));
    // Full pitch is bend times key ratio times vibrato ratio: an octave up with no bend and no
    // vibrato gives 1.0 * 2.0 * 1.0 = 2.0. It goes into f20 because two more calls come before it
    // is used.
    dedara::fpr_s(ctx, 20) = (rdf(rdram, channel() + kChannelPitchBend) * rdf(rdram, vs() + kVsPitchRatio)) *
                             rdf(rdram, vs() + kVsVibratoRatio);
    // From here s1 holds the effects send and no longer the instrument, so instrument fields must
    // be read above this line.
    ctx->s1 = rd8(rdram, channel() + kChannelFxMix);
    ctx->a0 = reg(vs());
    ctx->a1 = reg(player);
    DEDARA_CALL(0x80037E2C, 0x8003D674, voice_state_pan);
    // Moved out of v0 because the volume call below returns its own result there.
    ctx->fp = u32(ctx->v0) & 0xFFu;
    ctx->a0 = reg(vs());
    ctx->a1 = reg(player);
    DEDARA_CALL(0x80037E3C, 0x8003D254, voice_state_volume);
    // Arguments five to eight go on the stack: volume, pan, effects send and attack time. They are
    // written after the last call that comes before the start.
    wr32(rdram, sp() + 0x10u, u32(ctx->v0));
    wr32(rdram, sp() + 0x14u, u32(ctx->fp));
    wr32(rdram, sp() + 0x18u, u32(ctx->s1));
    wr32(rdram, sp() + 0x1Cu, u32(ctx->s3));
    ctx->a0 = reg(synth());
    ctx->a1 = reg(vs() + kVsVoice);
    ctx->a2 = reg(rd32(rdram, u32(ctx->s7) + kSoundWaveTable));
    // The pitch is a float passed in an integer register, so its bits are copied unchanged. A
    // numeric conversion would turn 1.5 into 1.
    ctx->a3 = reg(std::bit_cast<uint32_t>(dedara::fpr_s(ctx, 20)));
    DEDARA_CALL(0x80037E68, 0x8003E9E0, synth_start_voice_params);
    {
        const uint32_t env = rd32(rdram, u32(ctx->s7) + kSoundEnvelope);
        wr16(rdram, sp() + kEvent + kEventType, kEvEnvelope);
        // Here the field carries the address of the synthesizer voice inside the voice state,
        // unlike the oscillator events, which carry the voice state itself.
        wr32(rdram, sp() + kEvent + kEventDelta, vs() + kVsVoice);
        wr32(rdram, sp() + kEvent + kEventWord8, rd32(rdram, env + kEnvDecayTime));
        wr8(rdram, sp() + kEvent + kEventDuration, rd8(rdram, env + kEnvDecayVolume));
    }
    ctx->a0 = ctx->s5;
    ctx->a1 = reg(sp() + kEvent);
    // The event falls due when the attack ends, and it brings the time and the volume of the decay
    // that follows.
    ctx->a2 = ctx->s3;
    DEDARA_CALL(0x80037EA0, 0x8003A7AC, audio_event_post);
    // A message with a duration gets its own note off put into the queue. With duration 0 nothing
    // is posted, and the note lasts until a separate note off arrives.
    if (rd32(rdram, frame_rd(rdram, ctx, kMessage) + kEventDuration) != 0) {
        wr16(rdram, sp() + kEvent + kEventType, kEvNoteOff);
        wr8(rdram, sp() + kEvent + kEventStatus, 0x80u | u32(ctx->s6));
        wr8(rdram, sp() + kEvent + kEventData1, u32(ctx->s4));
        wr8(rdram, sp() + kEvent + kEventData2, 0);
        ctx->a0 = ctx->s5;
        ctx->a1 = reg(sp() + kEvent);
        // Turns ticks into microseconds: 48 ticks at 5000 microseconds each give a delay of
        // 240000. The message address is read back from the frame, since t0 may have changed by
        // now.
        ctx->a2 = reg(rd32(rdram, frame_rd(rdram, ctx, kMessage) + kEventDuration) *
                      rd32(rdram, player + kSeqPlayerUsecPerTick));
        DEDARA_CALL(0x80037EF0, 0x8003A7AC, audio_event_post);
    }
    goto tail;

note_off:
    ctx->a0 = reg(player);
    ctx->a1 = ctx->s4;
    ctx->a2 = ctx->s6;
    DEDARA_CALL(0x80037F08, 0x8003D6BC, voice_lookup);
    ctx->s0 = ctx->v0;
    // No voice for this key on this channel, as when the note on was dropped, leaves nothing to
    // end.
    if (vs() == 0) goto tail;
    // With the pedal down the key is merely marked as let go. The voice sounds on until controller
    // 64 falls below 64 and releases it.
    if (rd8(rdram, vs() + kVsNoteState) == 2) {
        wr8(rdram, vs() + kVsNoteState, 4);
        goto tail;
    }
    wr8(rdram, vs() + kVsNoteState, 3);
    ctx->a0 = reg(player);
    ctx->a1 = reg(vs() + kVsVoice);
    ctx->a2 = release_time(rdram, vs());
    DEDARA_CALL(0x80037F48, 0x8003D2DC, voice_release);
    goto tail;

key_pressure:
    ctx->a0 = reg(player);
    ctx->a1 = ctx->s4;
    ctx->a2 = ctx->s6;
    DEDARA_CALL(0x80037F60, 0x8003D6BC, voice_lookup);
    ctx->s0 = ctx->v0;
    if (vs() == 0) goto tail;
    // The pressure replaces the stored velocity, so it stays in force after this message and not
    // just for this one update.
    wr8(rdram, vs() + kVsVelocity, u32(ctx->s1));
    ctx->a0 = reg(vs());
    ctx->a1 = reg(player);
    DEDARA_CALL(0x80037F78, 0x8003D254, voice_state_volume);
    // Held in s3 across the next call, as v0 is about to be overwritten, and sign-extended from 16
    // bits.
    ctx->s3 = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
    ctx->a0 = reg(vs());
    ctx->a1 = reg(rd32(rdram, player + kSeqPlayerElapsedUsec));
    DEDARA_CALL(0x80037F90, 0x8003D230, voice_state_delta);
    ctx->a3 = ctx->v0;
    ctx->a0 = reg(synth());
    ctx->a1 = reg(vs() + kVsVoice);
    ctx->a2 = ctx->s3;
    DEDARA_CALL(0x80037FAC, 0x8003AC50, synth_set_volume);
    goto tail;

channel_pressure:
    // A resumed thread goes on from the voice in s0, not from the head of the list, so s0 alone
    // has to hold the place in the walk.
    for (ctx->s0 = reg(rd32(rdram, player + kSeqPlayerVoicesHead)); vs() != 0;
         ctx->s0 = reg(rd32(rdram, vs() + kVsNext))) {
        list_walk_step(steps, "voice list of a sequence player", player);
        if (rd8(rdram, vs() + kVsChannel) != u32(ctx->s6)) continue;
        // Channel pressure has one data byte, so the value is in s4. In key pressure s4 is the key
        // and s1 the value.
        wr8(rdram, vs() + kVsVelocity, u32(ctx->s4));
        ctx->a0 = reg(vs());
        ctx->a1 = reg(player);
        DEDARA_CALL(0x80037FE0, 0x8003D254, voice_state_volume);
        ctx->s3 = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
        ctx->a0 = reg(vs());
        ctx->a1 = reg(rd32(rdram, player + kSeqPlayerElapsedUsec));
        DEDARA_CALL(0x80037FF8, 0x8003D230, voice_state_delta);
        ctx->a3 = ctx->v0;
        ctx->a0 = reg(synth());
        ctx->a1 = reg(vs() + kVsVoice);
        ctx->a2 = ctx->s3;
        DEDARA_CALL(0x80038014, 0x8003AC50, synth_set_volume);
    }
    goto tail;

control:
    // r20 the controller, r17 the value.
    if (u32(ctx->s4) == 7) {
        // Stored in the channel first and then applied to the voices already sounding on it.
        wr8(rdram, channel() + kChannelVolume, u32(ctx->s1));
        for (ctx->s0 = reg(rd32(rdram, player + kSeqPlayerVoicesHead)); vs() != 0;
             ctx->s0 = reg(rd32(rdram, vs() + kVsNext))) {
            list_walk_step(steps, "voice list of a sequence player", player);
            // Voices in envelope stage 3 keep the volume they have. The other controller walks and
            // the pressure walk do not make this exception.
            if (rd8(rdram, vs() + kVsChannel) != u32(ctx->s6) || rd8(rdram, vs() + kVsEnvStage) == 3) continue;
            ctx->a0 = reg(vs());
            ctx->a1 = reg(player);
            DEDARA_CALL(0x80038104, 0x8003D254, voice_state_volume);
            ctx->s3 = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
            ctx->a0 = reg(vs());
            ctx->a1 = reg(rd32(rdram, player + kSeqPlayerElapsedUsec));
            DEDARA_CALL(0x8003811C, 0x8003D230, voice_state_delta);
            ctx->a3 = ctx->v0;
            ctx->a0 = reg(synth());
            ctx->a1 = reg(vs() + kVsVoice);
            ctx->a2 = ctx->s3;
            DEDARA_CALL(0x80038138, 0x8003AC50, synth_set_volume);
        }
    } else if (u32(ctx->s4) == 16) {
        // No walk over the voices here: the priority is read when a note starts, so sounding
        // voices keep theirs.
        wr8(rdram, channel() + kChannelPriority, u32(ctx->s1));
    } else if (u32(ctx->s4) == 10) {
        // The channel keeps the pan, and each of its voices then has its own pan worked out again,
        // since the value handed to the synthesizer comes from voice_state_pan.
        wr8(rdram, channel() + kChannelPan, u32(ctx->s1));
        for (ctx->s0 = reg(rd32(rdram, player + kSeqPlayerVoicesHead)); vs() != 0;
             ctx->s0 = reg(rd32(rdram, vs() + kVsNext))) {
            list_walk_step(steps, "voice list of a sequence player", player);
            if (rd8(rdram, vs() + kVsChannel) != u32(ctx->s6)) continue;
            ctx->a0 = reg(vs());
            ctx->a1 = reg(player);
            DEDARA_CALL(0x80038098, 0x8003D674, voice_state_pan);
            ctx->a2 = u32(ctx->v0) & 0xFFu;
            ctx->a0 = reg(synth());
            ctx->a1 = reg(vs() + kVsVoice);
            DEDARA_CALL(0x800380A8, 0x8003AD80, synth_set_pan);
        }
    } else if (u32(ctx->s4) == 91) {
        // Unlike volume and pan, the send is passed on as it is. Note on reads the same channel
        // byte for new voices.
        wr8(rdram, channel() + kChannelFxMix, u32(ctx->s1));
        for (ctx->s0 = reg(rd32(rdram, player + kSeqPlayerVoicesHead)); vs() != 0;
             ctx->s0 = reg(rd32(rdram, vs() + kVsNext))) {
            list_walk_step(steps, "voice list of a sequence player", player);
            if (rd8(rdram, vs() + kVsChannel) != u32(ctx->s6)) continue;
            ctx->a0 = reg(synth());
            ctx->a1 = reg(vs() + kVsVoice);
            ctx->a2 = u32(ctx->s1) & 0xFFu;
            DEDARA_CALL(0x8003824C, 0x8003AEA0, synth_set_fx_mix);
        }
    } else if (u32(ctx->s4) == 64) {
        // The raw value is kept, and note on compares it with 64 just as the walk below does, so
        // new and sounding notes agree on whether the pedal is down.
        wr8(rdram, channel() + kChannelSustain, u32(ctx->s1));
        // A voice's link is read after its step, as in every walk.
        for (ctx->s0 = reg(rd32(rdram, player + kSeqPlayerVoicesHead)); vs() != 0;
             ctx->s0 = reg(rd32(rdram, vs() + kVsNext))) {
            list_walk_step(steps, "voice list of a sequence player", player);
            if (rd8(rdram, vs() + kVsChannel) != u32(ctx->s6)) continue;
            if (static_cast<int32_t>(u32(ctx->s1)) >= 64) {
                // Only state 0 changes when the pedal goes down, so a repeated pedal-down message
                // leaves states 2 and 4 alone and a released note isn't caught again.
                if (rd8(rdram, vs() + kVsNoteState) == 0) wr8(rdram, vs() + kVsNoteState, 2);
            } else if (rd8(rdram, vs() + kVsNoteState) == 2) {
                // The key is still held, so the note goes back to plain sounding and ends with its
                // own note off.
                wr8(rdram, vs() + kVsNoteState, 0);
            } else if (rd8(rdram, vs() + kVsNoteState) == 4) {
                // The key went up while the pedal held the note, so it is released now. The full
                // path is: key down 0, pedal down 2, key up 4, pedal up 3.
                wr8(rdram, vs() + kVsNoteState, 3);
                ctx->a0 = reg(player);
                ctx->a1 = reg(vs() + kVsVoice);
                ctx->a2 = release_time(rdram, vs());
                DEDARA_CALL(0x800381FC, 0x8003D2DC, voice_release);
            }
        }
    }
    // Other controllers match no branch and arrive here with the channel and its voices unchanged.
    goto tail;

program: {
    const uint32_t p = u32(ctx->s4);
    const uint32_t bank = rd32(rdram, player + kSeqPlayerBank);
    // With no bank there is no instrument table to read, so the channel keeps its current
    // instrument.
    if (bank == 0) {
        log_program_ignored(player, p);
        goto tail;
    }
    // A bank of 16 instruments accepts programs 0 to 15. A number beyond the count is passed over
    // without a log line.
    if (static_cast<int32_t>(p) >= rd16s(rdram, bank + kBankInstrumentCount)) goto tail;
    const uint32_t inst = rd32(rdram, bank + kBankInstruments + 4u * p);
    // A slot inside the count can still be empty. The pointers are 4 bytes wide, so program 5 is
    // read 20 bytes into the table.
    if (inst == 0) {
        log_program_ignored(player, p);
        goto tail;
    }
    ctx->a0 = reg(player);
    ctx->a1 = reg(inst);
    ctx->a2 = ctx->s6;
}
    DEDARA_CALL(0x8003828C, 0x8003D0A0, channel_set_instrument);
    goto tail;

pitch_bend:
    {
        const int32_t range = rd16s(rdram, channel() + kChannelBendRange);
        // The two data bytes form a 14-bit value with the high seven bits in s1, and 8192 is the
        // centre. Bytes 0 and 64 give 64 * 128 - 8192 = 0, no bend. The product is taken unsigned
        // because signed overflow is undefined in C++.
        const int32_t x = static_cast<int32_t>(
            static_cast<uint32_t>(static_cast<int32_t>(u32(ctx->s1) * 128u + u32(ctx->s4)) - 8192) *
            static_cast<uint32_t>(range));
        // Divides by 8192, rounding toward zero. With range 200, the lowest bend gives exactly
        // -200 and the highest, 8191 * 200, gives 199. One step below the centre, x = -200 becomes
        // 7991 >> 13 = 0, where a plain shift would give -1.
        ctx->a0 = x >= 0 ? (x >> 13) : static_cast<int32_t>(static_cast<uint32_t>(x) + 8191u) >> 13;
    }
    DEDARA_CALL(0x800382D0, 0x8003B070, cents_to_ratio);
    // Kept in f20 because each pass of the walk makes a call, after which f0 need not hold the
    // ratio any more.
    dedara::fpr_s(ctx, 20) = dedara::fpr_s(ctx, 0);
    // Stored for notes that start later, which multiply it into their first pitch.
    wrf(rdram, channel() + kChannelPitchBend, dedara::fpr_s(ctx, 20));
    for (ctx->s0 = reg(rd32(rdram, player + kSeqPlayerVoicesHead)); vs() != 0;
         ctx->s0 = reg(rd32(rdram, vs() + kVsNext))) {
        list_walk_step(steps, "voice list of a sequence player", player);
        if (rd8(rdram, vs() + kVsChannel) != u32(ctx->s6)) continue;
        ctx->a0 = reg(synth());
        ctx->a1 = reg(vs() + kVsVoice);
        // The same three factors as in note on, grouped the same way, so an unchanged bend yields
        // the same pitch. The result is again passed as raw bits.
        ctx->a2 = reg(std::bit_cast<uint32_t>((rdf(rdram, vs() + kVsPitchRatio) * dedara::fpr_s(ctx, 20)) *
                                              rdf(rdram, vs() + kVsVibratoRatio)));
        DEDARA_CALL(0x80038320, 0x8003AE10, synth_set_pitch);
    }
    goto tail;

tail:
    // The return address is read before the stack pointer is raised, since its offset counts from
    // the lowered one.
    ctx->ra = reg(frame_rd(rdram, ctx, kReturn));
    ctx->sp += kFrame;
}

// The one entry that needs no frame beforehand. Each wrapper passes its own address, which must
// match its registration below and the head of its list in the call-site table.
void csp_handle_midi_msg(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x80037B1C, Start::Top);
}
void csp_handle_midi_msg_note_on_80037B60(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x80037B60, Start::NoteOn);
}
void csp_handle_midi_msg_note_off_80037F00(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x80037F00, Start::NoteOff);
}
void csp_handle_midi_msg_key_pressure_80037F58(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x80037F58, Start::KeyPressure);
}
void csp_handle_midi_msg_channel_pressure_80037FBC(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x80037FBC, Start::ChannelPressure);
}
void csp_handle_midi_msg_control_80038030(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x80038030, Start::Control);
}
void csp_handle_midi_msg_program_80038268(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x80038268, Start::Program);
}
void csp_handle_midi_msg_pitch_bend_8003829C(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x8003829C, Start::PitchBend);
}
// Restores the return address and the stack pointer and does nothing else, so the frame is its
// only requirement.
void csp_handle_midi_msg_tail_80038334(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x80038334, Start::Tail);
}

// For each of the nine entries the address plus the size gives the same end, 0x80038344: the
// ranges overlap, and each runs from its entry to the end of the whole routine.
DEDARA_REGISTER(kSectionResident, 0x80037B1C, 2088, csp_handle_midi_msg);
DEDARA_REGISTER(kSectionResident, 0x80037B60, 2020, csp_handle_midi_msg_note_on_80037B60);
DEDARA_REGISTER(kSectionResident, 0x80037F00, 1092, csp_handle_midi_msg_note_off_80037F00);
DEDARA_REGISTER(kSectionResident, 0x80037F58, 1004, csp_handle_midi_msg_key_pressure_80037F58);
DEDARA_REGISTER(kSectionResident, 0x80037FBC, 904, csp_handle_midi_msg_channel_pressure_80037FBC);
DEDARA_REGISTER(kSectionResident, 0x80038030, 788, csp_handle_midi_msg_control_80038030);
DEDARA_REGISTER(kSectionResident, 0x80038268, 220, csp_handle_midi_msg_program_80038268);
DEDARA_REGISTER(kSectionResident, 0x8003829C, 168, csp_handle_midi_msg_pitch_bend_8003829C);
DEDARA_REGISTER(kSectionResident, 0x80038334, 16, csp_handle_midi_msg_tail_80038334);

}  // namespace bmk::translated
