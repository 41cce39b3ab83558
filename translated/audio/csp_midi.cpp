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

// These routines never reach a blocking call, so no saved call chain passes through them
// and the resume jumps of their prologues are never taken: the host values they carry
// across calls are always set on the paths that run.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace bmk::translated {

using namespace audio;

namespace {

enum class Start { Top, NoteOn, NoteOff, KeyPressure, ChannelPressure, Control, Program, PitchBend, Tail };

constexpr uint32_t kFrame = 0xB8;
constexpr uint32_t kReturn = 0x24, kVoiceSlot = 0x38, kOscState = 0x5C, kOscValue = 0x64;
constexpr uint32_t kConfig = 0x74, kEvent = 0x8C, kMessage = 0xBC;
static_assert(kMessage == kFrame + 4, "note on keeps the message in its caller's second frame word");

uint32_t channel_of(const uint8_t* rdram, uint32_t player, uint32_t channel) {
    return rd32(rdram, player + kSeqPlayerChannelStates) + kChannelStateSize * channel;
}

int32_t release_time(const uint8_t* rdram, uint32_t vs) {
    return rd32s(rdram, rd32(rdram, rd32(rdram, vs + kVsSound) + kSoundEnvelope) + kEnvReleaseTime);
}

// The tremolo value as a byte: truncated toward zero, negative values as 255.
uint32_t tremolo_byte(float value) {
    int32_t i = dedara::trunc_w_s(value);
    if (i < 0) i = -1;
    return static_cast<uint32_t>(i) & 0xFFu;
}

std::atomic<bool> g_program_ignored_logged{false};

void log_program_ignored(uint32_t player, uint32_t program) {
    if (g_program_ignored_logged.exchange(true)) return;
    std::fprintf(stderr, "[bmk] audio: program change %u of the player at %08X finds no instrument; ignored\n",
                 program, player);
}

}  // namespace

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
    DEDARA_PROLOGUE_SHARED(own, kEntrySites, 0x80037B84, 0x80037BBC, 0x80037BD8, 0x80037C3C, 0x80037CB4, 0x80037CDC,
                           0x80037DB8, 0x80037DE4, 0x80037E2C, 0x80037E3C, 0x80037E68, 0x80037EA0, 0x80037EF0,
                           0x80037F08, 0x80037F48, 0x80037F60, 0x80037F78, 0x80037F90, 0x80037FAC, 0x80037FE0,
                           0x80037FF8, 0x80038014, 0x80038098, 0x800380A8, 0x80038104, 0x8003811C, 0x80038138,
                           0x800381FC, 0x8003824C, 0x8003828C, 0x800382D0, 0x80038320);
    // Host values carried across the calls; none of these calls can block.
    uint32_t player, message, status, kind, key, velocity, ch, sp, sound, vs, keymap, env, inst, delay, chan, fx, pan, duration, pressure, controller, value, next, s, p, bank, steps;
    int32_t cents, detune, attack, volume, range, x;
    float pitch, ratio;
    player = u32(ctx->s2);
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
    ctx->sp -= kFrame;
    frame_wr(rdram, ctx, kReturn, u32(ctx->ra));
    {
        message = u32(ctx->t0);
        status = rd8(rdram, message + kEventStatus);
        ctx->s4 = rd8(rdram, message + kEventData1);
        ctx->s1 = rd8(rdram, message + kEventData2);
        ctx->s6 = status & 0x0Fu;
        kind = status & 0xF0u;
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

note_on: {
    key = u32(ctx->s4);
    velocity = u32(ctx->s1);
    ch = u32(ctx->s6);
    if (velocity == 0) goto note_off;
    if (rd32s(rdram, player + kSeqPlayerState) != kStatePlaying) goto tail;
    frame_wr(rdram, ctx, kMessage, u32(ctx->t0));
    sp = u32(ctx->sp);
    ctx->a0 = reg(player);
    ctx->a1 = key;
    ctx->a2 = velocity;
    ctx->a3 = ch;
    DEDARA_CALL(0x80037B84, 0x8003D7A0, sound_lookup);
    sound = u32(ctx->v0);
    if (sound == 0) goto tail;
    wr16(rdram, sp + kConfig + kVoiceConfigPriority, rd8(rdram, channel_of(rdram, player, ch) + kChannelPriority));
    wr16(rdram, sp + kConfig + kVoiceConfigFxBus, 0);
    wr8(rdram, sp + kConfig + kVoiceConfigUnity, 0);
    ctx->a0 = reg(player);
    ctx->a1 = key;
    ctx->a2 = velocity;
    ctx->a3 = ch;
    DEDARA_CALL(0x80037BBC, 0x8003D730, voice_map);
    vs = u32(ctx->v0);
    if (vs == 0) goto tail;
    frame_wr(rdram, ctx, kVoiceSlot, vs + kVsVoice);
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    ctx->a2 = reg(sp + kConfig);
    DEDARA_CALL(0x80037BD8, 0x8003AB08, synth_alloc_voice);
    wr32(rdram, vs + kVsSound, sound);
    wr8(rdram, vs + kVsEnvStage, 0);
    wr8(rdram, vs + kVsNoteState, rd8(rdram, channel_of(rdram, player, ch) + kChannelSustain) >= 64 ? 2 : 0);
    {
        keymap = rd32(rdram, sound + kSoundKeyMap);
        cents = static_cast<int32_t>(key) - static_cast<int32_t>(rd8(rdram, keymap + kKeyMapKeyBase));
        detune = static_cast<int8_t>(rd8(rdram, keymap + kKeyMapDetune));
        ctx->a0 = static_cast<int16_t>(static_cast<uint16_t>(cents * 100 + detune));
    }
    DEDARA_CALL(0x80037C3C, 0x8003B070, cents_to_ratio);
    wrf(rdram, vs + kVsPitchRatio, dedara::fpr_s(ctx, 0));
    env = rd32(rdram, sound + kSoundEnvelope);
    attack = rd32s(rdram, env + kEnvAttackTime);
    wr8(rdram, vs + kVsEnvLevel, rd8(rdram, env + kEnvAttackVolume));
    wr8(rdram, vs + kVsOscFlags, 0);
    wr32(rdram, vs + kVsSegmentEnd, rd32(rdram, player + kSeqPlayerElapsedUsec) + static_cast<uint32_t>(attack));
    inst = rd32(rdram, channel_of(rdram, player, ch) + kChannelInstrument);
    wrf(rdram, sp + kOscValue, 127.0f);
    if (rd8(rdram, inst + kInstTremType) != 0 && rd32(rdram, player + kSeqPlayerOscStart) != 0) {
        ctx->a0 = reg(sp + kOscState);
        ctx->a1 = reg(sp + kOscValue);
        ctx->a2 = rd8(rdram, inst + kInstTremType);
        ctx->a3 = rd8(rdram, inst + kInstTremType + 1u);
        wr32(rdram, sp + 0x10u, rd8(rdram, inst + kInstTremType + 2u));
        wr32(rdram, sp + 0x14u, rd8(rdram, inst + kInstTremType + 3u));
        DEDARA_CALL_INDIRECT(0x80037CB4, reg(rd32(rdram, player + kSeqPlayerOscStart)));
        delay = u32(ctx->v0);
        if (delay != 0) {
            wr16(rdram, sp + kEvent + kEventType, kEvTremolo);
            wr32(rdram, sp + kEvent + kEventDelta, vs);
            wr32(rdram, sp + kEvent + kEventWord8, rd32(rdram, sp + kOscState));
            ctx->a0 = reg(player + kSeqPlayerEvents);
            ctx->a1 = reg(sp + kEvent);
            ctx->a2 = reg(delay);
            DEDARA_CALL(0x80037CDC, 0x8003A7AC, audio_event_post);
            wr8(rdram, vs + kVsOscFlags, rd8(rdram, vs + kVsOscFlags) | 1u);
        }
    }
    wr8(rdram, vs + kVsTremoloLevel, tremolo_byte(rdf(rdram, sp + kOscValue)));
    wrf(rdram, sp + kOscValue, 1.0f);
    if (rd8(rdram, inst + kInstVibType) != 0 && rd32(rdram, player + kSeqPlayerOscStart) != 0) {
        ctx->a0 = reg(sp + kOscState);
        ctx->a1 = reg(sp + kOscValue);
        ctx->a2 = rd8(rdram, inst + kInstVibType);
        ctx->a3 = rd8(rdram, inst + kInstVibType + 1u);
        wr32(rdram, sp + 0x10u, rd8(rdram, inst + kInstVibType + 2u));
        wr32(rdram, sp + 0x14u, rd8(rdram, inst + kInstVibType + 3u));
        DEDARA_CALL_INDIRECT(0x80037DB8, reg(rd32(rdram, player + kSeqPlayerOscStart)));
        delay = u32(ctx->v0);
        if (delay != 0) {
            wr16(rdram, sp + kEvent + kEventType, kEvVibrato);
            wr32(rdram, sp + kEvent + kEventDelta, vs);
            wr32(rdram, sp + kEvent + kEventWord8, rd32(rdram, sp + kOscState));
            wr8(rdram, sp + kEvent + kEventDuration, ch);
            ctx->a0 = reg(player + kSeqPlayerEvents);
            ctx->a1 = reg(sp + kEvent);
            ctx->a2 = reg(delay);
            DEDARA_CALL(0x80037DE4, 0x8003A7AC, audio_event_post);
            wr8(rdram, vs + kVsOscFlags, rd8(rdram, vs + kVsOscFlags) | 2u);
        }
    }
    wrf(rdram, vs + kVsVibratoRatio, rdf(rdram, sp + kOscValue));
    chan = channel_of(rdram, player, ch);
    pitch = (rdf(rdram, chan + kChannelPitchBend) * rdf(rdram, vs + kVsPitchRatio)) *
                        rdf(rdram, vs + kVsVibratoRatio);
    fx = rd8(rdram, chan + kChannelFxMix);
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    DEDARA_CALL(0x80037E2C, 0x8003D674, voice_state_pan);
    pan = u32(ctx->v0) & 0xFFu;
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    DEDARA_CALL(0x80037E3C, 0x8003D254, voice_state_volume);
    wr32(rdram, sp + 0x10u, u32(ctx->v0));
    wr32(rdram, sp + 0x14u, pan);
    wr32(rdram, sp + 0x18u, fx);
    wr32(rdram, sp + 0x1Cu, static_cast<uint32_t>(attack));
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    ctx->a2 = reg(rd32(rdram, sound + kSoundWaveTable));
    ctx->a3 = reg(std::bit_cast<uint32_t>(pitch));
    DEDARA_CALL(0x80037E68, 0x8003E9E0, synth_start_voice_params);
    wr16(rdram, sp + kEvent + kEventType, kEvEnvelope);
    wr32(rdram, sp + kEvent + kEventDelta, vs + kVsVoice);
    wr32(rdram, sp + kEvent + kEventWord8, rd32(rdram, env + kEnvDecayTime));
    wr8(rdram, sp + kEvent + kEventDuration, rd8(rdram, env + kEnvDecayVolume));
    ctx->a0 = reg(player + kSeqPlayerEvents);
    ctx->a1 = reg(sp + kEvent);
    ctx->a2 = attack;
    DEDARA_CALL(0x80037EA0, 0x8003A7AC, audio_event_post);
    duration = rd32(rdram, frame_rd(rdram, ctx, kMessage) + kEventDuration);
    if (duration != 0) {
        wr16(rdram, sp + kEvent + kEventType, kEvNoteOff);
        wr8(rdram, sp + kEvent + kEventStatus, 0x80u | ch);
        wr8(rdram, sp + kEvent + kEventData1, key);
        wr8(rdram, sp + kEvent + kEventData2, 0);
        ctx->a0 = reg(player + kSeqPlayerEvents);
        ctx->a1 = reg(sp + kEvent);
        ctx->a2 = reg(duration * rd32(rdram, player + kSeqPlayerUsecPerTick));
        DEDARA_CALL(0x80037EF0, 0x8003A7AC, audio_event_post);
    }
    goto tail;
}

note_off: {
    ctx->a0 = reg(player);
    ctx->a1 = ctx->s4;
    ctx->a2 = ctx->s6;
    DEDARA_CALL(0x80037F08, 0x8003D6BC, voice_lookup);
    vs = u32(ctx->v0);
    if (vs == 0) goto tail;
    if (rd8(rdram, vs + kVsNoteState) == 2) {
        wr8(rdram, vs + kVsNoteState, 4);
        goto tail;
    }
    wr8(rdram, vs + kVsNoteState, 3);
    ctx->a0 = reg(player);
    ctx->a1 = reg(vs + kVsVoice);
    ctx->a2 = release_time(rdram, vs);
    DEDARA_CALL(0x80037F48, 0x8003D2DC, voice_release);
    goto tail;
}

key_pressure: {
    pressure = u32(ctx->s1);
    ctx->a0 = reg(player);
    ctx->a1 = ctx->s4;
    ctx->a2 = ctx->s6;
    DEDARA_CALL(0x80037F60, 0x8003D6BC, voice_lookup);
    vs = u32(ctx->v0);
    if (vs == 0) goto tail;
    wr8(rdram, vs + kVsVelocity, pressure);
    ctx->a0 = reg(vs);
    ctx->a1 = reg(player);
    DEDARA_CALL(0x80037F78, 0x8003D254, voice_state_volume);
    volume = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
    ctx->a0 = reg(vs);
    ctx->a1 = reg(rd32(rdram, player + kSeqPlayerElapsedUsec));
    DEDARA_CALL(0x80037F90, 0x8003D230, voice_state_delta);
    ctx->a3 = ctx->v0;
    ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
    ctx->a1 = reg(vs + kVsVoice);
    ctx->a2 = volume;
    DEDARA_CALL(0x80037FAC, 0x8003AC50, synth_set_volume);
    goto tail;
}

channel_pressure: {
    pressure = u32(ctx->s4);
    ch = u32(ctx->s6);
    steps = 0;
    for (vs = rd32(rdram, player + kSeqPlayerVoicesHead); vs != 0;) {
        list_walk_step(steps, "voice list of a sequence player", player);
        if (rd8(rdram, vs + kVsChannel) == ch) {
            wr8(rdram, vs + kVsVelocity, pressure);
            ctx->a0 = reg(vs);
            ctx->a1 = reg(player);
            DEDARA_CALL(0x80037FE0, 0x8003D254, voice_state_volume);
            volume = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
            ctx->a0 = reg(vs);
            ctx->a1 = reg(rd32(rdram, player + kSeqPlayerElapsedUsec));
            DEDARA_CALL(0x80037FF8, 0x8003D230, voice_state_delta);
            ctx->a3 = ctx->v0;
            ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
            ctx->a1 = reg(vs + kVsVoice);
            ctx->a2 = volume;
            DEDARA_CALL(0x80038014, 0x8003AC50, synth_set_volume);
        }
        vs = rd32(rdram, vs + kVsNext);
    }
    goto tail;
}

control: {
    controller = u32(ctx->s4);
    value = u32(ctx->s1);
    ch = u32(ctx->s6);
    chan = channel_of(rdram, player, ch);
    steps = 0;
    if (controller == 7) {
        wr8(rdram, chan + kChannelVolume, value);
        for (vs = rd32(rdram, player + kSeqPlayerVoicesHead); vs != 0;) {
            list_walk_step(steps, "voice list of a sequence player", player);
            if (rd8(rdram, vs + kVsChannel) == ch && rd8(rdram, vs + kVsEnvStage) != 3) {
                ctx->a0 = reg(vs);
                ctx->a1 = reg(player);
                DEDARA_CALL(0x80038104, 0x8003D254, voice_state_volume);
                volume = static_cast<int16_t>(static_cast<uint16_t>(u32(ctx->v0)));
                ctx->a0 = reg(vs);
                ctx->a1 = reg(rd32(rdram, player + kSeqPlayerElapsedUsec));
                DEDARA_CALL(0x8003811C, 0x8003D230, voice_state_delta);
                ctx->a3 = ctx->v0;
                ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
                ctx->a1 = reg(vs + kVsVoice);
                ctx->a2 = volume;
                DEDARA_CALL(0x80038138, 0x8003AC50, synth_set_volume);
            }
            vs = rd32(rdram, vs + kVsNext);
        }
    } else if (controller == 16) {
        wr8(rdram, chan + kChannelPriority, value);
    } else if (controller == 10) {
        wr8(rdram, chan + kChannelPan, value);
        for (vs = rd32(rdram, player + kSeqPlayerVoicesHead); vs != 0;) {
            list_walk_step(steps, "voice list of a sequence player", player);
            if (rd8(rdram, vs + kVsChannel) == ch) {
                ctx->a0 = reg(vs);
                ctx->a1 = reg(player);
                DEDARA_CALL(0x80038098, 0x8003D674, voice_state_pan);
                ctx->a2 = u32(ctx->v0) & 0xFFu;
                ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
                ctx->a1 = reg(vs + kVsVoice);
                DEDARA_CALL(0x800380A8, 0x8003AD80, synth_set_pan);
            }
            vs = rd32(rdram, vs + kVsNext);
        }
    } else if (controller == 91) {
        wr8(rdram, chan + kChannelFxMix, value);
        for (vs = rd32(rdram, player + kSeqPlayerVoicesHead); vs != 0;) {
            list_walk_step(steps, "voice list of a sequence player", player);
            if (rd8(rdram, vs + kVsChannel) == ch) {
                ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
                ctx->a1 = reg(vs + kVsVoice);
                ctx->a2 = value & 0xFFu;
                DEDARA_CALL(0x8003824C, 0x8003AEA0, synth_set_fx_mix);
            }
            vs = rd32(rdram, vs + kVsNext);
        }
    } else if (controller == 64) {
        wr8(rdram, chan + kChannelSustain, value);
        for (vs = rd32(rdram, player + kSeqPlayerVoicesHead); vs != 0;) {
            list_walk_step(steps, "voice list of a sequence player", player);
            next = rd32(rdram, vs + kVsNext);
            if (rd8(rdram, vs + kVsChannel) == ch) {
                s = rd8(rdram, vs + kVsNoteState);
                if (static_cast<int32_t>(value) < 64) {
                    if (s == 2) {
                        wr8(rdram, vs + kVsNoteState, 0);
                    } else if (s == 4) {
                        wr8(rdram, vs + kVsNoteState, 3);
                        ctx->a0 = reg(player);
                        ctx->a1 = reg(vs + kVsVoice);
                        ctx->a2 = release_time(rdram, vs);
                        DEDARA_CALL(0x800381FC, 0x8003D2DC, voice_release);
                    }
                } else if (s == 0) {
                    wr8(rdram, vs + kVsNoteState, 2);
                }
            }
            vs = next;
        }
    }
    goto tail;
}

program: {
    p = u32(ctx->s4);
    bank = rd32(rdram, player + kSeqPlayerBank);
    if (bank == 0) {
        log_program_ignored(player, p);
        goto tail;
    }
    if (static_cast<int32_t>(p) >= rd16s(rdram, bank + kBankInstrumentCount)) goto tail;
    inst = rd32(rdram, bank + kBankInstruments + 4u * p);
    if (inst == 0) {
        log_program_ignored(player, p);
        goto tail;
    }
    ctx->a0 = reg(player);
    ctx->a1 = reg(inst);
    ctx->a2 = ctx->s6;
    DEDARA_CALL(0x8003828C, 0x8003D0A0, channel_set_instrument);
    goto tail;
}

pitch_bend: {
    ch = u32(ctx->s6);
    range = rd16s(rdram, channel_of(rdram, player, ch) + kChannelBendRange);
    x = static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<int32_t>(u32(ctx->s1) * 128u + u32(ctx->s4)) - 8192) *
        static_cast<uint32_t>(range));
    ctx->a0 = x >= 0 ? (x >> 13) : static_cast<int32_t>(static_cast<uint32_t>(x) + 8191u) >> 13;
    DEDARA_CALL(0x800382D0, 0x8003B070, cents_to_ratio);
    ratio = dedara::fpr_s(ctx, 0);
    wrf(rdram, channel_of(rdram, player, ch) + kChannelPitchBend, ratio);
    steps = 0;
    for (vs = rd32(rdram, player + kSeqPlayerVoicesHead); vs != 0;) {
        list_walk_step(steps, "voice list of a sequence player", player);
        if (rd8(rdram, vs + kVsChannel) == ch) {
            pitch = (rdf(rdram, vs + kVsPitchRatio) * ratio) * rdf(rdram, vs + kVsVibratoRatio);
            ctx->a0 = reg(rd32(rdram, player + kSeqPlayerSynth));
            ctx->a1 = reg(vs + kVsVoice);
            ctx->a2 = reg(std::bit_cast<uint32_t>(pitch));
            DEDARA_CALL(0x80038320, 0x8003AE10, synth_set_pitch);
        }
        vs = rd32(rdram, vs + kVsNext);
    }
    goto tail;
}

tail:
    ctx->ra = reg(frame_rd(rdram, ctx, kReturn));
    ctx->sp += kFrame;
}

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
void csp_handle_midi_msg_tail_80038334(uint8_t* rdram, DedaraContext* ctx) {
    csp_handle_midi_msg_from(rdram, ctx, 0x80038334, Start::Tail);
}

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
