// The first player's MIDI-message handler: one channel message read from the MIDI track
// or posted to the player. Note on turns a key into a voice (sound, voice state,
// synthesizer voice, pitch, volume, pan, effects send, oscillators and the envelope
// step); note off, the sustain pedal, key and channel pressure, the controllers, program
// change and pitch bend keep the channels and the sounding voices in step.
//
// Inputs: a0 (r4) the message's event, s1 (r17) the player. The cases are entries of
// their own; each reads the decoded message from s3 (first data byte), s4 (second) and
// s6 (channel) with the routine's frame already in place.
#include <bit>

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

// Maps each guest entry address to a label in one shared body, so a case runs the same code
// whether the top dispatches to it or it is entered directly. Data bytes and channel travel in
// guest registers, not locals, because direct entries skip the decoding. Controller cases first
// store the new value in the channel state, where later notes find it, and most then walk the
// allocated voices to push it to the synthesizer. Note on fills a voice state that the other cases
// rely on, and queues events for its later envelope and oscillator steps. All paths leave through
// the tail, which closes the frame.
enum class Start { Top, NoteOn, NoteOff, KeyPressure, ChannelPressure, Control, Pan, Volume, Priority, Program,
                   PitchBend, Tail };

// Offsets from sp once the frame is open. The bytes from sp + 0x10 are left for outgoing stack
// arguments, which the oscillator and start-voice calls fill.
constexpr uint32_t kFrame = 0xE0;
constexpr uint32_t kReturn = 0x24, kVoiceSlot = 0x34, kOscState = 0x84, kOscValue = 0x8C;
constexpr uint32_t kConfig = 0x9C, kEvent = 0xB4;

// Does no range check. The top compares the channel with the player's channel count before any
// case uses this; the direct case entries do not repeat that test, so their s6 must already be in
// range.
uint32_t channel_of(const uint8_t* rdram, uint32_t player, uint32_t channel) {
    return rd32(rdram, player + kMidiPlayerChannels) + kChannelStateSize * channel;
}

// Follows voice state to sound to envelope, so the voice state must already hold its sound, which
// note on stores right after allocating the voice.
int32_t release_time(const uint8_t* rdram, uint32_t vs) {
    return rd32s(rdram, rd32(rdram, rd32(rdram, vs + kVsSound) + kSoundEnvelope) + kEnvReleaseTime);
}

// What is left of a voice's envelope segment: the ramp time of its volume updates.
int32_t ramp_time(const uint8_t* rdram, uint32_t vs, uint32_t player) {
    // The subtraction wraps and is then read as signed. A segment end of 5000 at time 3000 gives
    // 2000; an end of 3000 at time 5000 gives -2000, which is replaced by 1000. An end equal to
    // the current time gives 0, not 1000.
    const int32_t d = static_cast<int32_t>(rd32(rdram, vs + kVsSegmentEnd) - rd32(rdram, player + kMidiPlayerCurTime));
    return d < 0 ? 1000 : d;
}

// The oscillator value as the tremolo byte: truncated toward zero under the caller's
// FCSR, which it gets back; negative values give 255.
uint32_t tremolo_byte(DedaraContext* ctx, float value) {
    // The rounding mode is changed only around the conversion, so the caller's mode must be saved
    // first. 127.0 gives 127, -0.5 truncates to 0 and stays 0, and -1.2 becomes -1 and gives 255.
    // Values above 255 are not clamped but wrap: 300.0 gives 44.
    const uint32_t fcsr = dedara::cfc1_fcsr(ctx);
    dedara::set_rounding_mode(ctx, dedara::RoundingMode::TowardZero);
    int32_t i = dedara::cvt_w_s(ctx, value);
    dedara::ctc1_fcsr(ctx, fcsr);
    if (i < 0) i = -1;
    return static_cast<uint32_t>(i) & 0xFFu;
}

}  // namespace

// The arguments own and start must describe the same entry: own is its guest address, start the
// label to jump to. The wrappers at the end of the file keep the pairs together.
static void midi_player_handle_msg_from(uint8_t* rdram, DedaraContext* ctx, uint32_t own, Start start) {
    // The call sites that each entry's code reaches.
    static constexpr uint32_t kEntrySites[] = {
        0x8003D89C, 0x8003D900, 0x8003D938, 0x8003D954, 0x8003D9B8, 0x8003DA30, 0x8003DA58, 0x8003DB34, 0x8003DB60,
        0x8003DBA8, 0x8003DBB8, 0x8003DBE4, 0x8003DC24, 0x8003DC3C, 0x8003DC7C, 0x8003DC94, 0x8003DCAC, 0x8003DCE4,
        0x8003DD18, 0x8003DD50, 0x8003DE04, 0x8003DE14, 0x8003DE70, 0x8003DEA8, 0x8003DF6C, 0x8003DFBC, 0x8003DFFC,
        0x8003E040, 0x8003E090, 0,
        0x8003D8E0, 0x8003D900, 0x8003D938, 0x8003D954, 0x8003D9B8, 0x8003DA30, 0x8003DA58, 0x8003DB34, 0x8003DB60,
        0x8003DBA8, 0x8003DBB8, 0x8003DBE4, 0x8003DC24, 0x8003DC3C, 0x8003DC7C, 0x8003DC94, 0x8003DCAC, 0x8003DCE4,
        0x8003DD18, 0x8003DD50, 0x8003DE04, 0x8003DE14, 0x8003DE70, 0x8003DEA8, 0x8003DF6C, 0x8003DFBC, 0x8003DFFC,
        0x8003E040, 0x8003E090, 0,
        0x8003DC34, 0x8003DC3C, 0x8003DC7C, 0x8003DC94, 0x8003DCAC, 0x8003DCE4, 0x8003DD18, 0x8003DD50, 0x8003DE04,
        0x8003DE14, 0x8003DE70, 0x8003DEA8, 0x8003DF6C, 0x8003DFBC, 0x8003DFFC, 0x8003E040, 0x8003E090, 0,
        0x8003DC8C, 0x8003DC94, 0x8003DCAC, 0x8003DCE4, 0x8003DD18, 0x8003DD50, 0x8003DE04, 0x8003DE14, 0x8003DE70,
        0x8003DEA8, 0x8003DF6C, 0x8003DFBC, 0x8003DFFC, 0x8003E040, 0x8003E090, 0,
        0x8003DCF4, 0x8003DD18, 0x8003DD50, 0x8003DE04, 0x8003DE14, 0x8003DE70, 0x8003DEA8, 0x8003DF6C, 0x8003DFBC,
        0x8003DFFC, 0x8003E040, 0x8003E090, 0,
        0x8003DD6C, 0x8003DE04, 0x8003DE14, 0x8003DE70, 0x8003DEA8, 0x8003DF6C, 0x8003DFBC, 0x8003DFFC, 0x8003E040,
        0x8003E090, 0,
        0x8003DDD4, 0x8003DE04, 0x8003DE14, 0x8003DE70, 0x8003DEA8, 0,
        0x8003DE30, 0x8003DE70, 0x8003DEA8, 0,
        0x8003DEC4, 0,
        0x8003DFD8, 0x8003DFFC, 0x8003E040, 0x8003E090, 0,
        0x8003E00C, 0x8003E040, 0x8003E090, 0,
        0x8003E0A4, 0,
    };
    // The addresses listed here are the first arguments of the calls below, one for one.
    // kEntrySites holds a zero-terminated group for each Start value, in enumerator order, and
    // each group opens with that entry's own address.
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x8003D900, 0x8003D938, 0x8003D954, 0x8003D9B8, 0x8003DA30, 0x8003DA58,
                           0x8003DB34, 0x8003DB60, 0x8003DBA8, 0x8003DBB8, 0x8003DBE4, 0x8003DC24, 0x8003DC3C,
                           0x8003DC7C, 0x8003DC94, 0x8003DCAC, 0x8003DCE4, 0x8003DD18, 0x8003DD50, 0x8003DE04,
                           0x8003DE14, 0x8003DE70, 0x8003DEA8, 0x8003DF6C, 0x8003DFBC, 0x8003DFFC, 0x8003E040,
                           0x8003E090);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, message, status, kind, key, velocity, ch, sp, sound, vs, keymap, env, inst, delay, chan, fx,
        pan, pressure, controller, value, next, s, p, bank, steps;
    // Declared without initializers ahead of the switch, because C++ does not let a goto jump
    // forward past an initialized variable in the same scope.
    int32_t cents, detune, attack, volume, range, x;
    float pitch, ratio;
    // Read before the dispatch because each case needs it; the top too takes the player from s1
    // and not from an argument register.
    player = u32(ctx->s1);
    switch (start) {
        case Start::Top: break;
        case Start::NoteOn: goto note_on;
        case Start::NoteOff: goto note_off;
        case Start::KeyPressure: goto key_pressure;
        case Start::ChannelPressure: goto channel_pressure;
        case Start::Control: goto control;
        case Start::Pan: goto pan_control;
        case Start::Volume: goto volume_control;
        case Start::Priority: goto priority_control;
        case Start::Program: goto program;
        case Start::PitchBend: goto pitch_bend;
        case Start::Tail: goto tail;
    }
    // Only the top opens the frame and saves ra. The other entries have jumped past this, yet the
    // tail still pops the frame, so their caller must have opened it.
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kReturn, u32(ctx->ra));
    {
        message = u32(ctx->a0);
        status = rd8(rdram, message + kEventStatus);
        // Status 0x93 with data 60 and 100 gives s3 = 60, s4 = 100, s6 = 3 and kind 0x90. The
        // cases read these registers again instead of sharing host locals.
        ctx->s3 = rd8(rdram, message + kEventData1);
        ctx->s4 = rd8(rdram, message + kEventData2);
        ctx->s6 = status & 0x0Fu;
        kind = status & 0xF0u;
        // One unsigned comparison checks both ends. 0xE0 gives 0x60 and passes, 0xF0 gives 0x70
        // and is dropped, and anything below 0x80 wraps to a huge value and is dropped. That
        // leaves 0xE0 as the only kind to reach the default below.
        if (kind - 0x80u >= 0x61u) goto tail;
        // A channel the player keeps no state for: the message is ignored.
        if (u32(ctx->s6) >= rd8(rdram, player + kMidiPlayerChannelCount)) goto tail;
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

note_on: {
    key = u32(ctx->s3);
    velocity = u32(ctx->s4);
    ch = u32(ctx->s6);
    // MIDI allows a note on with velocity 0 to stand for note off. The test comes before the state
    // test, so such a message still ends its note when the player is not playing.
    if (velocity == 0) goto note_off;
    if (rd32s(rdram, player + kMidiPlayerState) != kStatePlaying) goto tail;
    sp = u32(ctx->sp);
    ctx->a0 = reg(player);
    ctx->a1 = key;
    ctx->a2 = velocity;
    ctx->a3 = ch;
    DEDARA_CALL(0x8003D900, 0x8003D7A0, sound_lookup);
    sound = u32(ctx->v0);
    ctx->s7 = reg(sound);
    // With no sound for this key and velocity the note is dropped before a voice state has been
    // taken.
    if (sound == 0) goto tail;
    // The priority is fixed here from the channel's current value, as set by controller 16, and
    // widened from a byte to 16 bits. The configuration must be complete before the voice is
    // allocated from it.
    wr16(rdram, sp + kConfig + kVoiceConfigPriority, rd8(rdram, channel_of(rdram, player, ch) + kChannelPriority));
    wr16(rdram, sp + kConfig + kVoiceConfigFxBus, 0);
    wr8(rdram, sp + kConfig + kVoiceConfigUnity, 0);
    ctx->a0 = reg(player);
    ctx->a1 = key;
    ctx->a2 = velocity;
    ctx->a3 = ch;
    DEDARA_CALL(0x8003D938, 0x8003D730, voice_map);
    vs = u32(ctx->v0);
    ctx->s0 = reg(vs);
    // Without a voice state the note is dropped, and no synthesizer voice has been requested yet.
    if (vs == 0) goto tail;
    frame_wr(rdram, ctx, kVoiceSlot, vs + kVsVoice);
    ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    ctx->a2 = reg(sp + kConfig);
    DEDARA_CALL(0x8003D954, 0x8003AB08, synth_alloc_voice);
    wr32(rdram, vs + kVsSound, sound);
    wr8(rdram, vs + kVsEnvStage, 0);
    // Note states as used here: 0 is key down, 2 key down with the pedal down, 4 key up but held
    // by the pedal, 3 released. Note off takes 2 to 4 and otherwise goes to 3; pedal up takes 2 to
    // 0 and 4 to 3; pedal down takes 0 to 2. The limit matches the sustain controller: 63 is up,
    // 64 is down.
    wr8(rdram, vs + kVsNoteState, rd8(rdram, channel_of(rdram, player, ch) + kChannelSustain) > 63 ? 2 : 0);
    {
        keymap = rd32(rdram, sound + kSoundKeyMap);
        // A semitone is 100 cents, and the detune byte is signed. Key 64 on a key base of 60 with
        // detune byte 0xF6 (-10) gives 4 * 100 - 10 = 390 cents.
        cents = static_cast<int32_t>(key) - static_cast<int32_t>(rd8(rdram, keymap + kKeyMapKeyBase));
        detune = static_cast<int8_t>(rd8(rdram, keymap + kKeyMapDetune));
        ctx->a0 = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(cents) * 100u + static_cast<uint32_t>(detune)));
    }
    DEDARA_CALL(0x8003D9B8, 0x8003B070, cents_to_ratio);
    // Holds the key's own ratio without bend or vibrato. Pitch bend later multiplies the three
    // factors afresh, so repeated bends do not pile up in the stored value.
    wrf(rdram, vs + kVsPitchRatio, dedara::fpr_s(ctx, 0));
    env = rd32(rdram, sound + kSoundEnvelope);
    // This one value sets the segment end, the ramp given to the starting voice and the delay of
    // the envelope event. They must agree for the decay step to come due as the attack ends.
    attack = rd32s(rdram, env + kEnvAttackTime);
    wr8(rdram, vs + kVsEnvLevel, rd8(rdram, env + kEnvAttackVolume));
    wr8(rdram, vs + kVsOscFlags, 0);
    // ramp_time measures against this, so a volume change during the attack is spread over what
    // remains of it.
    wr32(rdram, vs + kVsSegmentEnd, rd32(rdram, player + kMidiPlayerCurTime) + static_cast<uint32_t>(attack));
    inst = rd32(rdram, channel_of(rdram, player, ch) + kChannelInstrument);
    ctx->s2 = reg(inst);
    ctx->s5 = reg(player + kMidiPlayerQueue);
    ctx->fp = reg(kChannelStateSize * ch);
    // The default that remains when the instrument has no tremolo or the player has no oscillator
    // callback; it becomes tremolo byte 127.
    wrf(rdram, sp + kOscValue, 127.0f);
    // Both are needed: a nonzero type in the instrument and a callback in the player. The type and
    // the three bytes after it are passed on, the last two on the stack because the calling
    // convention has only four argument registers.
    if (rd8(rdram, inst + kInstTremType) != 0 && rd32(rdram, player + kMidiPlayerOscInit) != 0) {
        ctx->a0 = reg(sp + kOscState);
        ctx->a1 = reg(sp + kOscValue);
        ctx->a2 = rd8(rdram, inst + kInstTremType);
        ctx->a3 = rd8(rdram, inst + kInstTremType + 1u);
        wr32(rdram, sp + 0x10u, rd8(rdram, inst + kInstTremType + 2u));
        wr32(rdram, sp + 0x14u, rd8(rdram, inst + kInstTremType + 3u));
        DEDARA_CALL_INDIRECT(0x8003DA30, reg(rd32(rdram, player + kMidiPlayerOscInit)));
        delay = u32(ctx->v0);
        // A returned delay of 0 means no later update: no event is posted and the flag bit stays
        // clear. The value in the kOscValue slot is used either way.
        if (delay != 0) {
            wr16(rdram, sp + kEvent + kEventType, kEvTremolo);
            // The event's fields serve as payload here: the delta field carries the voice state
            // and word 8 the oscillator state. The real delay goes to the queue separately in a2.
            wr32(rdram, sp + kEvent + kEventDelta, vs);
            wr32(rdram, sp + kEvent + kEventWord8, rd32(rdram, sp + kOscState));
            ctx->a0 = reg(player + kMidiPlayerQueue);
            ctx->a1 = reg(sp + kEvent);
            ctx->a2 = reg(delay);
            DEDARA_CALL(0x8003DA58, 0x8003A7AC, audio_event_post);
            // Bit 0 marks a queued tremolo event and bit 1, below, a queued vibrato event. Both
            // were cleared earlier in this note on.
            wr8(rdram, vs + kVsOscFlags, rd8(rdram, vs + kVsOscFlags) | 1u);
        }
    }
    wr8(rdram, vs + kVsTremoloLevel, tremolo_byte(ctx, rdf(rdram, sp + kOscValue)));
    // The slot is reused, so the tremolo value must have been read before this. The vibrato
    // default is 1.0 because it is a factor in the pitch product and leaves it unchanged.
    wrf(rdram, sp + kOscValue, 1.0f);
    if (rd8(rdram, inst + kInstVibType) != 0 && rd32(rdram, player + kMidiPlayerOscInit) != 0) {
        ctx->a0 = reg(sp + kOscState);
        ctx->a1 = reg(sp + kOscValue);
        ctx->a2 = rd8(rdram, inst + kInstVibType);
        ctx->a3 = rd8(rdram, inst + kInstVibType + 1u);
        wr32(rdram, sp + 0x10u, rd8(rdram, inst + kInstVibType + 2u));
        wr32(rdram, sp + 0x14u, rd8(rdram, inst + kInstVibType + 3u));
        DEDARA_CALL_INDIRECT(0x8003DB34, reg(rd32(rdram, player + kMidiPlayerOscInit)));
        delay = u32(ctx->v0);
        if (delay != 0) {
            wr16(rdram, sp + kEvent + kEventType, kEvVibrato);
            wr32(rdram, sp + kEvent + kEventDelta, vs);
            wr32(rdram, sp + kEvent + kEventWord8, rd32(rdram, sp + kOscState));
            // Unlike the tremolo event, this one also carries the channel, in the duration byte.
            wr8(rdram, sp + kEvent + kEventDuration, ch);
            ctx->a0 = reg(player + kMidiPlayerQueue);
            ctx->a1 = reg(sp + kEvent);
            ctx->a2 = reg(delay);
            DEDARA_CALL(0x8003DB60, 0x8003A7AC, audio_event_post);
            wr8(rdram, vs + kVsOscFlags, rd8(rdram, vs + kVsOscFlags) | 2u);
        }
    }
    wrf(rdram, vs + kVsVibratoRatio, rdf(rdram, sp + kOscValue));
    chan = channel_of(rdram, player, ch);
    // The bend comes from the channel, so a note started while the wheel is off centre starts
    // bent. With bend 1.0, key ratio 1.5 and vibrato 1.0 the pitch is 1.5.
    pitch = (rdf(rdram, chan + kChannelPitchBend) * rdf(rdram, vs + kVsPitchRatio)) * rdf(rdram, vs + kVsVibratoRatio);
    fx = rd8(rdram, chan + kChannelFxMix);
    ctx->s2 = fx;
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    // Pan and volume are computed from the voice state and player alone, so the fields filled
    // above have to be in place by now. The pan is copied out of v0 because the next call
    // overwrites that register.
    DEDARA_CALL(0x8003DBA8, 0x8003D674, voice_state_pan);
    pan = u32(ctx->v0) & 0xFFu;
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    DEDARA_CALL(0x8003DBB8, 0x8003D254, voice_state_volume);
    // Arguments five to eight go on the stack: volume, pan, effects mix and attack time. The pitch
    // travels as raw float bits in a3, since the convention passes a float that follows integer
    // arguments in an integer register.
    wr32(rdram, sp + 0x10u, u32(ctx->v0));
    wr32(rdram, sp + 0x14u, pan);
    wr32(rdram, sp + 0x18u, fx);
    wr32(rdram, sp + 0x1Cu, static_cast<uint32_t>(attack));
    ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    ctx->a2 = reg(rd32(rdram, sound + kSoundWaveTable));
    ctx->a3 = reg(std::bit_cast<uint32_t>(pitch));
    DEDARA_CALL(0x8003DBE4, 0x8003E9E0, synth_start_voice_params);
    wr16(rdram, sp + kEvent + kEventType, kEvEnvelope);
    // The envelope event carries the address of the voice inside the voice state, while the two
    // oscillator events carry the voice state itself. Decay time and decay volume ride along as
    // the next segment's target, due after the attack time.
    wr32(rdram, sp + kEvent + kEventDelta, vs + kVsVoice);
    wr32(rdram, sp + kEvent + kEventWord8, rd32(rdram, env + kEnvDecayTime));
    wr8(rdram, sp + kEvent + kEventDuration, rd8(rdram, env + kEnvDecayVolume));
    ctx->a0 = reg(player + kMidiPlayerQueue);
    ctx->a1 = reg(sp + kEvent);
    ctx->a2 = attack;
    DEDARA_CALL(0x8003DC24, 0x8003A7AC, audio_event_post);
    goto tail;
}

// Also reached from a note on with velocity 0, which is why key and channel are taken from s3 and
// s6. The player's state is not tested, and a key with no voice is ignored.
note_off: {
    ctx->a0 = reg(player);
    ctx->a1 = ctx->s3;
    ctx->a2 = ctx->s6;
    DEDARA_CALL(0x8003DC3C, 0x8003D6BC, voice_lookup);
    vs = u32(ctx->v0);
    if (vs == 0) goto tail;
    // With the pedal down the voice is only marked as let go and keeps sounding; the sustain
    // controller releases it when the pedal comes up.
    if (rd8(rdram, vs + kVsNoteState) == 2) {
        wr8(rdram, vs + kVsNoteState, 4);
        goto tail;
    }
    // The state becomes 3 before the release, so a later pedal change matches none of its cases
    // for this voice and does not release it again.
    wr8(rdram, vs + kVsNoteState, 3);
    ctx->a0 = reg(player);
    ctx->a1 = reg(vs + kVsVoice);
    ctx->a2 = release_time(rdram, vs);
    DEDARA_CALL(0x8003DC7C, 0x8003D2DC, voice_release);
    goto tail;
}

key_pressure: {
    pressure = u32(ctx->s4);
    ctx->a0 = reg(player);
    ctx->a1 = ctx->s3;
    ctx->a2 = ctx->s6;
    DEDARA_CALL(0x8003DC94, 0x8003D6BC, voice_lookup);
    vs = u32(ctx->v0);
    if (vs == 0) goto tail;
    // Pressure replaces the velocity the note was struck with, and the volume is then recomputed
    // from the voice state. The new value must therefore be stored before the call.
    wr8(rdram, vs + kVsVelocity, pressure);
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    DEDARA_CALL(0x8003DCAC, 0x8003D254, voice_state_volume);
    // Only the low 16 bits of the result are used, read as signed.
    volume = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
    ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    ctx->a2 = volume;
    ctx->a3 = ramp_time(rdram, vs, player);
    DEDARA_CALL(0x8003DCE4, 0x8003AC50, synth_set_volume);
    goto tail;
}

channel_pressure: {
    // Channel pressure has a single data byte, so the value is in s3; key pressure has the key
    // there and its value in s4.
    pressure = u32(ctx->s3);
    ch = u32(ctx->s6);
    steps = 0;
    for (vs = rd32(rdram, player + kMidiPlayerVoicesAllocated); vs != 0;) {
        list_walk_step(steps, "voice list of a sequence player", player);
        if (rd8(rdram, vs + kVsChannel) == ch) {
            wr8(rdram, vs + kVsVelocity, pressure);
            ctx->a0 = reg(vs);
            ctx->a1 = reg(player);
            DEDARA_CALL(0x8003DD18, 0x8003D254, voice_state_volume);
            volume = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
            ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
            ctx->a1 = reg(vs + kVsVoice);
            ctx->a2 = volume;
            ctx->a3 = ramp_time(rdram, vs, player);
            DEDARA_CALL(0x8003DD50, 0x8003AC50, synth_set_volume);
        }
        // The link is read after the calls for this voice, so the walk follows the list as they
        // leave it.
        vs = rd32(rdram, vs + kVsNext);
    }
    goto tail;
}

control: {
    controller = u32(ctx->s3);
    // The tests narrow the range in steps: 91 is the only controller used from 65 up and 64 the
    // only one from 28 to 64. For the rest, subtracting 7 wraps for controllers 0 to 6, so 5 is
    // dropped while 27 gives 20 and reaches the switch, whose default ignores it.
    if (static_cast<int32_t>(controller) >= 65) {
        if (controller == 91) goto fx_control;
        goto tail;
    }
    if (static_cast<int32_t>(controller) >= 28) {
        if (controller == 64) goto sustain_control;
        goto tail;
    }
    // The controller table, controllers 7 to 27.
    if (controller - 7u >= 21u) goto tail;
    switch (controller) {
        case 7: goto volume_control;
        case 10: goto pan_control;
        case 16: goto priority_control;
        default: goto tail;
    }
}

pan_control: {
    value = u32(ctx->s4);
    ch = u32(ctx->s6);
    // Stored before the walk because voice_state_pan receives only the voice state and player, so
    // the new pan has to be found through them.
    wr8(rdram, channel_of(rdram, player, ch) + kChannelPan, value);
    steps = 0;
    for (vs = rd32(rdram, player + kMidiPlayerVoicesAllocated); vs != 0;) {
        list_walk_step(steps, "voice list of a sequence player", player);
        if (rd8(rdram, vs + kVsChannel) == ch) {
            ctx->a0 = reg(vs);
            ctx->a1 = reg(player);
            DEDARA_CALL(0x8003DE04, 0x8003D674, voice_state_pan);
            ctx->a2 = u32(ctx->v0) & 0xFFu;
            ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
            ctx->a1 = reg(vs + kVsVoice);
            DEDARA_CALL(0x8003DE14, 0x8003AD80, synth_set_pan);
        }
        vs = rd32(rdram, vs + kVsNext);
    }
    goto tail;
}

volume_control: {
    value = u32(ctx->s4);
    ch = u32(ctx->s6);
    wr8(rdram, channel_of(rdram, player, ch) + kChannelVolume, value);
    steps = 0;
    for (vs = rd32(rdram, player + kMidiPlayerVoicesAllocated); vs != 0;) {
        list_walk_step(steps, "voice list of a sequence player", player);
        // Voices in envelope stage 3 keep the ramp they are on; the new channel volume is stored
        // but not sent to them.
        if (rd8(rdram, vs + kVsChannel) == ch && rd8(rdram, vs + kVsEnvStage) != 3) {
            ctx->a0 = reg(vs);
            ctx->a1 = reg(player);
            DEDARA_CALL(0x8003DE70, 0x8003D254, voice_state_volume);
            volume = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
            ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
            ctx->a1 = reg(vs + kVsVoice);
            ctx->a2 = volume;
            ctx->a3 = ramp_time(rdram, vs, player);
            DEDARA_CALL(0x8003DEA8, 0x8003AC50, synth_set_volume);
        }
        vs = rd32(rdram, vs + kVsNext);
    }
    goto tail;
}

priority_control:
    // Sounding voices are not touched: note on copies the priority into a voice's configuration,
    // so a change counts from the next note.
    wr8(rdram, channel_of(rdram, player, u32(ctx->s6)) + kChannelPriority, u32(ctx->s4));
    goto tail;

sustain_control: {
    value = u32(ctx->s4);
    ch = u32(ctx->s6);
    wr8(rdram, channel_of(rdram, player, ch) + kChannelSustain, value);
    steps = 0;
    for (vs = rd32(rdram, player + kMidiPlayerVoicesAllocated); vs != 0;) {
        list_walk_step(steps, "voice list of a sequence player", player);
        if (rd8(rdram, vs + kVsChannel) == ch) {
            s = rd8(rdram, vs + kVsNoteState);
            // Pedal up. A key still held goes back to 0 and sounds on, so its note off will
            // release it at once; a key already let go is released now. States 0 and 3 need no
            // change.
            if (static_cast<int32_t>(value) < 64) {
                if (s == 2) {
                    wr8(rdram, vs + kVsNoteState, 0);
                } else if (s == 4) {
                    wr8(rdram, vs + kVsNoteState, 3);
                    ctx->a0 = reg(player);
                    ctx->a1 = reg(vs + kVsVoice);
                    ctx->a2 = release_time(rdram, vs);
                    DEDARA_CALL(0x8003DF6C, 0x8003D2DC, voice_release);
                }
            } else if (s == 0) {
                wr8(rdram, vs + kVsNoteState, 2);
            }
        }
        vs = rd32(rdram, vs + kVsNext);
    }
    goto tail;
}

fx_control: {
    value = u32(ctx->s4);
    ch = u32(ctx->s6);
    wr8(rdram, channel_of(rdram, player, ch) + kChannelFxMix, value);
    steps = 0;
    for (vs = rd32(rdram, player + kMidiPlayerVoicesAllocated); vs != 0;) {
        list_walk_step(steps, "voice list of a sequence player", player);
        // The link is read before the call, so this walk continues from the list as it stood then,
        // unlike the other walks here.
        next = rd32(rdram, vs + kVsNext);
        if (rd8(rdram, vs + kVsChannel) == ch) {
            ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
            ctx->a1 = reg(vs + kVsVoice);
            // The controller value is sent as it is, with no per-voice calculation, and it is the
            // same value note on takes from the channel.
            ctx->a2 = value;
            DEDARA_CALL(0x8003DFBC, 0x8003AEA0, synth_set_fx_mix);
        }
        vs = next;
    }
    goto tail;
}

program: {
    p = u32(ctx->s3);
    bank = rd32(rdram, player + kMidiPlayerBank);
    // Without a bank, or on a program the bank leaves empty, the channel keeps what it has.
    if (bank == 0) goto tail;
    // With an instrument count of 10, programs 0 to 9 pass and 10 is ignored. The count is read as
    // signed, so a negative one rejects every program. The test must precede the table read that
    // follows.
    if (static_cast<int32_t>(p) >= rd16s(rdram, bank + kBankInstrumentCount)) goto tail;
    inst = rd32(rdram, bank + kBankInstruments + 4u * p);
    if (inst == 0) goto tail;
    ctx->a0 = reg(player);
    ctx->a1 = reg(inst);
    ctx->a2 = ctx->s6;
    DEDARA_CALL(0x8003DFFC, 0x8003D0A0, channel_set_instrument);
    goto tail;
}

pitch_bend: {
    ch = u32(ctx->s6);
    range = rd16s(rdram, channel_of(rdram, player, ch) + kChannelBendRange);
    // The two 7-bit halves form a value centred on 8192, scaled by the channel's bend range in
    // cents. With range 200, s4 = 96 and s3 = 0 give 12288 - 8192 = 4096, then 819200 / 8192 = 100
    // cents up.
    x = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(u32(ctx->s4) * 128u + u32(ctx->s3)) - 8192) *
                             static_cast<uint32_t>(range));
    // Adding 8191 to negative values makes the shift round toward zero, as a division would. One
    // step below centre with range 200 gives x = -200, then 7991 >> 13 = 0; a bare shift would
    // give -1 cent.
    ctx->a0 = x >= 0 ? (x >> 13) : static_cast<int32_t>(static_cast<uint32_t>(x) + 8191u) >> 13;
    DEDARA_CALL(0x8003E040, 0x8003B070, cents_to_ratio);
    // Copied to a host value because the calls in the walk may overwrite the float register, and
    // each voice on the channel needs the same ratio.
    ratio = dedara::fpr_s(ctx, 0);
    wrf(rdram, channel_of(rdram, player, ch) + kChannelPitchBend, ratio);
    steps = 0;
    for (vs = rd32(rdram, player + kMidiPlayerVoicesAllocated); vs != 0;) {
        list_walk_step(steps, "voice list of a sequence player", player);
        if (rd8(rdram, vs + kVsChannel) == ch) {
            // Built again from the voice's key ratio and current vibrato, so a bend neither loses
            // the vibrato nor depends on earlier bends.
            pitch = (rdf(rdram, vs + kVsPitchRatio) * ratio) * rdf(rdram, vs + kVsVibratoRatio);
            ctx->a0 = reg(rd32(rdram, player + kMidiPlayerSynth));
            ctx->a1 = reg(vs + kVsVoice);
            ctx->a2 = reg(std::bit_cast<uint32_t>(pitch));
            DEDARA_CALL(0x8003E090, 0x8003AE10, synth_set_pitch);
        }
        vs = rd32(rdram, vs + kVsNext);
    }
    goto tail;
}

// Shared by the ignored messages and the finished cases. Only ra and sp are put back; the s
// registers and fp written above keep their new values.
tail:
    ctx->ra = reg(frame_rd(rdram, ctx, kReturn));
    ctx->sp += kFrame;
}

// The full entry: needs only the event in a0 and the player in s1, and opens its own frame.
void midi_player_handle_msg(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003D89C, Start::Top);
}
// Enters after the decoding, so the kind and channel checks have not run here. It needs s1, s3, s4
// and s6 set and the frame open with ra saved in it; the velocity and player state tests still
// apply.
void midi_player_handle_msg_note_on_8003D8E0(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003D8E0, Start::NoteOn);
}
void midi_player_handle_msg_note_off_8003DC34(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003DC34, Start::NoteOff);
}
void midi_player_handle_msg_key_pressure_8003DC8C(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003DC8C, Start::KeyPressure);
}
// Reads s3 and s6 but not s4, as does the program entry.
void midi_player_handle_msg_channel_pressure_8003DCF4(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003DCF4, Start::ChannelPressure);
}
void midi_player_handle_msg_control_8003DD6C(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003DD6C, Start::Control);
}
// Skips the controller dispatch, as do the volume and priority entries, so s3 is not looked at and
// only the value in s4 and the channel in s6 matter.
void midi_player_handle_msg_pan_8003DDD4(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003DDD4, Start::Pan);
}
void midi_player_handle_msg_volume_8003DE30(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003DE30, Start::Volume);
}
void midi_player_handle_msg_priority_8003DEC4(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003DEC4, Start::Priority);
}
void midi_player_handle_msg_program_8003DFD8(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003DFD8, Start::Program);
}
void midi_player_handle_msg_pitch_bend_8003E00C(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003E00C, Start::PitchBend);
}
// Does no message work: it reloads ra from the open frame and pops it.
void midi_player_handle_msg_tail_8003E0A4(uint8_t* rdram, DedaraContext* ctx) {
    midi_player_handle_msg_from(rdram, ctx, 0x8003E0A4, Start::Tail);
}

// Each entry runs to the routine's end at 0x8003E0B4.
DEDARA_REGISTER(kSectionResident, 0x8003D89C, 2072, midi_player_handle_msg);
// The size is the distance to the common end: 0x8003D8E0 + 2004 (0x7D4) = 0x8003E0B4. The ranges
// therefore overlap, and a changed entry address needs its size changed by the same amount.
DEDARA_REGISTER(kSectionResident, 0x8003D8E0, 2004, midi_player_handle_msg_note_on_8003D8E0);
DEDARA_REGISTER(kSectionResident, 0x8003DC34, 1152, midi_player_handle_msg_note_off_8003DC34);
DEDARA_REGISTER(kSectionResident, 0x8003DC8C, 1064, midi_player_handle_msg_key_pressure_8003DC8C);
DEDARA_REGISTER(kSectionResident, 0x8003DCF4, 960, midi_player_handle_msg_channel_pressure_8003DCF4);
DEDARA_REGISTER(kSectionResident, 0x8003DD6C, 840, midi_player_handle_msg_control_8003DD6C);
DEDARA_REGISTER(kSectionResident, 0x8003DDD4, 736, midi_player_handle_msg_pan_8003DDD4);
DEDARA_REGISTER(kSectionResident, 0x8003DE30, 644, midi_player_handle_msg_volume_8003DE30);
DEDARA_REGISTER(kSectionResident, 0x8003DEC4, 496, midi_player_handle_msg_priority_8003DEC4);
DEDARA_REGISTER(kSectionResident, 0x8003DFD8, 220, midi_player_handle_msg_program_8003DFD8);
DEDARA_REGISTER(kSectionResident, 0x8003E00C, 168, midi_player_handle_msg_pitch_bend_8003E00C);
DEDARA_REGISTER(kSectionResident, 0x8003E0A4, 16, midi_player_handle_msg_tail_8003E0A4);

}  // namespace bmk::translated
