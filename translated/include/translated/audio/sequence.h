#pragma once
// The compressed sequence reader, the compact sequence player and the voice-state routines
// that both sequence players share: record layouts (offsets from a record's start) and
// the routines.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

namespace audio_ram {

// `cseq_header` (68 bytes): 16 track offsets, then the division.
inline constexpr uint32_t kCseqTrackCount = 16u;
inline constexpr uint32_t kCseqHeaderDivision = 0x40u;
inline constexpr uint32_t kCseqHeaderSize = 0x44u;

// `cseq_state` (0xF8 bytes).
inline constexpr uint32_t kCseqStateSize = 0xF8u;
inline constexpr uint32_t kCseqBase = 0x00u;
inline constexpr uint32_t kCseqValidTracks = 0x04u;
inline constexpr uint32_t kCseqQnPerTick = 0x08u;  // f32
inline constexpr uint32_t kCseqTicks = 0x0Cu;
inline constexpr uint32_t kCseqLastDelta = 0x10u;
inline constexpr uint32_t kCseqDeltaPending = 0x14u;
inline constexpr uint32_t kCseqReadPos = 0x18u;     // 16 words
inline constexpr uint32_t kCseqCopyPos = 0x58u;     // 16 words
inline constexpr uint32_t kCseqCopyLeft = 0x98u;    // 16 bytes
inline constexpr uint32_t kCseqStatus = 0xA8u;      // 16 bytes
inline constexpr uint32_t kCseqTrackTicks = 0xB8u;  // 16 words

// `cseq_position` (236 bytes).
inline constexpr uint32_t kCseqPositionSize = 0xECu;
inline constexpr uint32_t kPosValidTracks = 0x00u;
inline constexpr uint32_t kPosTicks = 0x04u;
inline constexpr uint32_t kPosLastDelta = 0x08u;
inline constexpr uint32_t kPosReadPos = 0x0Cu;
inline constexpr uint32_t kPosCopyPos = 0x4Cu;
inline constexpr uint32_t kPosCopyLeft = 0x8Cu;
inline constexpr uint32_t kPosStatus = 0x9Cu;
inline constexpr uint32_t kPosTrackTicks = 0xACu;

// Event types of the sequence players' queues and of the reader.
inline constexpr int32_t kEvSeqStep = 0;
inline constexpr int32_t kEvMidi = 1;
inline constexpr int32_t kEvMidiMessage = 2;
inline constexpr int32_t kEvTempo = 3;
inline constexpr int32_t kEvEndOfSequence = 4;
inline constexpr int32_t kEvNoteEnd = 5;
inline constexpr int32_t kEvEnvelope = 6;
inline constexpr int32_t kEvTempoMeta = 7;
inline constexpr int32_t kEvTick = 9;
inline constexpr int32_t kEvVolume = 10;
inline constexpr int32_t kEvPriority = 12;
inline constexpr int32_t kEvSetSequence = 13;
inline constexpr int32_t kEvSetBank = 14;
inline constexpr int32_t kEvPlay = 15;
inline constexpr int32_t kEvStop = 16;
inline constexpr int32_t kEvStopping = 17;
inline constexpr int32_t kEvTrackEnd = 18;
inline constexpr int32_t kEvLoopStart = 19;
inline constexpr int32_t kEvLoopEnd = 20;
inline constexpr int32_t kEvNoteOff = 21;
inline constexpr int32_t kEvTremolo = 22;
inline constexpr int32_t kEvVibrato = 23;
// `audio_event` payload offsets.
inline constexpr uint32_t kEventDelta = 0x04u;
inline constexpr uint32_t kEventStatus = 0x08u;
inline constexpr uint32_t kEventData1 = 0x09u;
inline constexpr uint32_t kEventData2 = 0x0Au;
inline constexpr uint32_t kEventWord8 = 0x08u;
inline constexpr uint32_t kEventDuration = 0x0Cu;

// `seq_player` (124 bytes), the compact player.
inline constexpr uint32_t kSeqPlayerSize = 0x7Cu;
inline constexpr uint32_t kSeqPlayerNext = 0x00u;
inline constexpr uint32_t kSeqPlayerClient = 0x04u;
inline constexpr uint32_t kSeqPlayerHandler = 0x08u;
inline constexpr uint32_t kSeqPlayerNextCallSample = 0x10u;
inline constexpr uint32_t kSeqPlayerSynth = 0x14u;
inline constexpr uint32_t kSeqPlayerSequence = 0x18u;
inline constexpr uint32_t kSeqPlayerElapsedUsec = 0x1Cu;
inline constexpr uint32_t kSeqPlayerBank = 0x20u;
inline constexpr uint32_t kSeqPlayerUsecPerTick = 0x24u;
inline constexpr uint32_t kSeqPlayerNextDelta = 0x28u;
inline constexpr uint32_t kSeqPlayerState = 0x2Cu;
inline constexpr uint32_t kSeqPlayerChannelMask = 0x30u;  // u16
inline constexpr uint32_t kSeqPlayerVolume = 0x32u;       // s16
inline constexpr uint32_t kSeqPlayerNextEvent = 0x38u;
inline constexpr uint32_t kSeqPlayerEvents = 0x48u;
inline constexpr uint32_t kSeqPlayerQueued = 0x50u;       // first queued item
inline constexpr uint32_t kSeqPlayerTickEventUsec = 0x5Cu;
inline constexpr uint32_t kSeqPlayerVoicesHead = 0x64u;
inline constexpr uint32_t kSeqPlayerVoicesTail = 0x68u;
inline constexpr uint32_t kSeqPlayerVoicesFree = 0x6Cu;
inline constexpr uint32_t kSeqPlayerOscStart = 0x70u;
inline constexpr uint32_t kSeqPlayerOscUpdate = 0x74u;
inline constexpr uint32_t kSeqPlayerOscStop = 0x78u;
inline constexpr int32_t kDefaultUsecPerTick = 488;
inline constexpr int32_t kTickEventUsec = 16000;
inline constexpr int32_t kStateStopped = 0;
inline constexpr int32_t kStatePlaying = 1;
inline constexpr int32_t kStateStopping = 2;

// `midi_player`, the first player: the fields the shared voice routines read lie where
// the compact player keeps them.
inline constexpr uint32_t kMidiPlayerSynth = 0x14u;
inline constexpr uint32_t kMidiPlayerCurTime = 0x1Cu;
inline constexpr uint32_t kMidiPlayerVolume = 0x32u;
inline constexpr uint32_t kMidiPlayerChannelCount = 0x34u;
inline constexpr uint32_t kMidiPlayerQueue = 0x48u;
inline constexpr uint32_t kMidiPlayerChannels = 0x60u;
inline constexpr uint32_t kMidiPlayerVoicesAllocated = 0x64u;
inline constexpr uint32_t kMidiPlayerVoicesAllocatedTail = 0x68u;
inline constexpr uint32_t kMidiPlayerVoicesFree = 0x6Cu;
inline constexpr uint32_t kMidiPlayerOscStop = 0x78u;
static_assert(kMidiPlayerSynth == kSeqPlayerSynth && kMidiPlayerCurTime == kSeqPlayerElapsedUsec &&
              kMidiPlayerVolume == kSeqPlayerVolume && kMidiPlayerChannelCount == kSeqPlayerChannelCount &&
              kMidiPlayerQueue == kSeqPlayerEvents && kMidiPlayerChannels == kSeqPlayerChannelStates &&
              kMidiPlayerVoicesAllocated == kSeqPlayerVoicesHead &&
              kMidiPlayerVoicesAllocatedTail == kSeqPlayerVoicesTail &&
              kMidiPlayerVoicesFree == kSeqPlayerVoicesFree && kMidiPlayerOscStop == kSeqPlayerOscStop,
              "the voice routines read both players at the same offsets");

// `player_config`.
inline constexpr uint32_t kPlayerConfigVoiceCount = 0x00u;
inline constexpr uint32_t kPlayerConfigEventCount = 0x04u;
inline constexpr uint32_t kPlayerConfigChannelCount = 0x08u;  // byte
inline constexpr uint32_t kPlayerConfigHeap = 0x0Cu;
inline constexpr uint32_t kPlayerConfigOscStart = 0x10u;
inline constexpr uint32_t kPlayerConfigOscUpdate = 0x14u;
inline constexpr uint32_t kPlayerConfigOscStop = 0x18u;

// `voice_state` (56 bytes).
inline constexpr uint32_t kVoiceStateSize = 56u;
inline constexpr uint32_t kVsNext = 0x00u;
inline constexpr uint32_t kVsVoice = 0x04u;  // the embedded `synth_voice`
inline constexpr uint32_t kVsOwner = 0x14u;  // the `synth_voice`'s owner word
inline constexpr uint32_t kVsSound = 0x20u;
inline constexpr uint32_t kVsSegmentEnd = 0x24u;
inline constexpr uint32_t kVsPitchRatio = 0x28u;
inline constexpr uint32_t kVsVibratoRatio = 0x2Cu;
inline constexpr uint32_t kVsEnvLevel = 0x30u;
inline constexpr uint32_t kVsChannel = 0x31u;
inline constexpr uint32_t kVsKey = 0x32u;
inline constexpr uint32_t kVsVelocity = 0x33u;
inline constexpr uint32_t kVsEnvStage = 0x34u;
inline constexpr uint32_t kVsNoteState = 0x35u;
inline constexpr uint32_t kVsTremoloLevel = 0x36u;
inline constexpr uint32_t kVsOscFlags = 0x37u;
inline constexpr uint32_t kVoiceOwner = 0x10u;  // in the `synth_voice`
static_assert(kVsVoice + kVoiceOwner == kVsOwner);

// Sound bank records as the players read them.
inline constexpr uint32_t kBankInstrumentCount = 0x00u;  // s16
inline constexpr uint32_t kInstTremType = 0x04u;
inline constexpr uint32_t kInstVibType = 0x08u;
inline constexpr uint32_t kInstSoundCount = 0x0Eu;  // s16
inline constexpr uint32_t kInstSounds = 0x10u;
inline constexpr uint32_t kSoundEnvelope = 0x00u;
inline constexpr uint32_t kSoundKeyMap = 0x04u;
inline constexpr uint32_t kSoundWaveTable = 0x08u;
inline constexpr uint32_t kSoundPan = 0x0Cu;
inline constexpr uint32_t kSoundVolume = 0x0Du;
inline constexpr uint32_t kKeyMapVelocityLow = 0x00u;
inline constexpr uint32_t kKeyMapVelocityHigh = 0x01u;
inline constexpr uint32_t kKeyMapKeyLow = 0x02u;
inline constexpr uint32_t kKeyMapKeyHigh = 0x03u;
inline constexpr uint32_t kKeyMapKeyBase = 0x04u;
inline constexpr uint32_t kKeyMapDetune = 0x05u;  // s8
inline constexpr uint32_t kEnvAttackTime = 0x00u;
inline constexpr uint32_t kEnvDecayTime = 0x04u;
inline constexpr uint32_t kEnvReleaseTime = 0x08u;
inline constexpr uint32_t kEnvAttackVolume = 0x0Cu;
inline constexpr uint32_t kEnvDecayVolume = 0x0Du;

}  // namespace audio_ram

// Compressed sequence reader.
void cseq_read_byte(uint8_t* rdram, DedaraContext* ctx);          // a0 state, a1 track -> v0
void cseq_read_varlen(uint8_t* rdram, DedaraContext* ctx);        // t2 state, t3 track -> v0
void cseq_next_event(uint8_t* rdram, DedaraContext* ctx);         // a0 state, a1 event
void cseq_init(uint8_t* rdram, DedaraContext* ctx);               // a0 state, a1 header
void cseq_position_at_ticks(uint8_t* rdram, DedaraContext* ctx);  // a0 state, a1 position, a2 ticks
void cseq_get_ticks(uint8_t* rdram, DedaraContext* ctx);          // a0 state -> v0
void cseq_seconds_to_ticks(uint8_t* rdram, DedaraContext* ctx);   // a0 state, a1 f32 bits, a2 tempo -> v0
void cseq_ticks_to_seconds(uint8_t* rdram, DedaraContext* ctx);   // a0 state, a1 ticks, a2 tempo -> f0
void cseq_next_delta(uint8_t* rdram, DedaraContext* ctx);         // a0 state, a1 out -> v0 1/0
void csp_set_sequence(uint8_t* rdram, DedaraContext* ctx);        // a0 player, a1 state
void csp_set_volume(uint8_t* rdram, DedaraContext* ctx);          // a0 player, a1 volume
// Bytes one variable-length number may span before the reader gives up on the track.
inline constexpr uint32_t kVarlenByteLimit = 4096;

// Voice states (both players).
void voice_state_delta(uint8_t* rdram, DedaraContext* ctx);       // a0 voice state, a1 time -> v0
void voice_state_volume(uint8_t* rdram, DedaraContext* ctx);      // a0 voice state, a1 player -> v0
void voice_release(uint8_t* rdram, DedaraContext* ctx);           // a0 player, a1 voice, a2 usec
void voice_needs_note_kill(uint8_t* rdram, DedaraContext* ctx);   // a0 player, a1 voice, a2 usec -> v0
void voice_unmap(uint8_t* rdram, DedaraContext* ctx);             // a0 player, a1 voice
void voice_state_pan(uint8_t* rdram, DedaraContext* ctx);         // a0 voice state, a1 player -> v0
void voice_lookup(uint8_t* rdram, DedaraContext* ctx);            // a0 player, a1 key, a2 channel -> v0
void voice_map(uint8_t* rdram, DedaraContext* ctx);               // a0 player, a1 key, a2 vel, a3 channel -> v0
void sound_lookup(uint8_t* rdram, DedaraContext* ctx);            // a0 player, a1 key, a2 vel, a3 channel -> v0
void voice_stop_oscillators(uint8_t* rdram, DedaraContext* ctx);  // a0 player, a1 voice state
void channels_init(uint8_t* rdram, DedaraContext* ctx);           // a0 player
void synth_start_voice_params(uint8_t* rdram, DedaraContext* ctx);  // a0 driver, a1 voice, a2 table, a3 pitch, sp+0x10..

// Compact player.
void csp_post_next_seq_event(uint8_t* rdram, DedaraContext* ctx);  // a0 player
void set_uspt_from_tempo(uint8_t* rdram, DedaraContext* ctx);      // a0 player, f12 tempo
void csp_handle_tempo(uint8_t* rdram, DedaraContext* ctx);         // a1 event, s7 player
void csp_handle_midi_msg(uint8_t* rdram, DedaraContext* ctx);      // t0 event, s2 player
void csp_handle_event(uint8_t* rdram, DedaraContext* ctx);         // a0 player -> v0 usec
void csp_init(uint8_t* rdram, DedaraContext* ctx);                 // a0 player, a1 config
void csp_set_bank(uint8_t* rdram, DedaraContext* ctx);             // a0 player, a1 bank
void csp_get_state(uint8_t* rdram, DedaraContext* ctx);            // a0 player -> v0
void csp_play(uint8_t* rdram, DedaraContext* ctx);                 // a0 player
void csp_stop(uint8_t* rdram, DedaraContext* ctx);                 // a0 player
void cseq_get_position(uint8_t* rdram, DedaraContext* ctx);        // a0 state, a1 position
void cseq_set_position(uint8_t* rdram, DedaraContext* ctx);        // a0 state, a1 position
// Events one handler call takes at once before it returns and goes on at its next call.
inline constexpr uint32_t kHandlerEventLimit = 65536;

}  // namespace bmk::translated
