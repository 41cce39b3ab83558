#pragma once
// The standard MIDI file reader and the first sequence player: record layouts (offsets
// from a record's start) and the routines.
#include <cstdint>

#include "dedara/context.h"
#include "translated/audio/sequence.h"

namespace bmk::translated {

namespace audio_ram {

// `midi_seq` (28 bytes): one track of a standard MIDI file image being read.
inline constexpr uint32_t kMidiSeqSize = 0x1Cu;
inline constexpr uint32_t kMidiSeqBase = 0x00u;
inline constexpr uint32_t kMidiSeqTrackStart = 0x04u;
inline constexpr uint32_t kMidiSeqReadPos = 0x08u;
inline constexpr uint32_t kMidiSeqTicks = 0x0Cu;
inline constexpr uint32_t kMidiSeqLength = 0x10u;
inline constexpr uint32_t kMidiSeqQnPerTick = 0x14u;  // f32
inline constexpr uint32_t kMidiSeqDivision = 0x18u;   // s16
inline constexpr uint32_t kMidiSeqStatus = 0x1Au;     // s16: running status

// `midi_seq_marker` (16 bytes): a saved read position.
inline constexpr uint32_t kMidiMarkerSize = 0x10u;
inline constexpr uint32_t kMidiMarkerReadPos = 0x00u;
inline constexpr uint32_t kMidiMarkerTicks = 0x04u;
inline constexpr uint32_t kMidiMarkerEventTicks = 0x08u;
inline constexpr uint32_t kMidiMarkerStatus = 0x0Cu;  // s16

// The chunk types of a standard MIDI file.
inline constexpr uint32_t kMidiHeaderChunk = 0x4D546864u;  // "MThd"
inline constexpr uint32_t kMidiTrackChunk = 0x4D54726Bu;   // "MTrk"

// `midi_player` (0x88 bytes), the first player; the fields from +0x00 to +0x78 lie where
// the compact player keeps its own (the shared ones are named with the compact player).
inline constexpr uint32_t kMidiPlayerSize = 0x88u;
inline constexpr uint32_t kMidiPlayerNext = 0x00u;
inline constexpr uint32_t kMidiPlayerClient = 0x04u;
inline constexpr uint32_t kMidiPlayerHandler = 0x08u;
inline constexpr uint32_t kMidiPlayerSequence = 0x18u;
inline constexpr uint32_t kMidiPlayerBank = 0x20u;
inline constexpr uint32_t kMidiPlayerUsecPerTick = 0x24u;
inline constexpr uint32_t kMidiPlayerNextDelta = 0x28u;
inline constexpr uint32_t kMidiPlayerState = 0x2Cu;
inline constexpr uint32_t kMidiPlayerMask = 0x30u;  // u16
inline constexpr uint32_t kMidiPlayerFlags = 0x35u;
inline constexpr uint32_t kMidiPlayerNextEvent = 0x38u;
inline constexpr uint32_t kMidiPlayerQueued = 0x50u;  // first queued item
inline constexpr uint32_t kMidiPlayerFrameTime = 0x5Cu;
inline constexpr uint32_t kMidiPlayerOscInit = 0x70u;
inline constexpr uint32_t kMidiPlayerOscUpdate = 0x74u;
inline constexpr uint32_t kMidiPlayerLoopStart = 0x7Cu;
inline constexpr uint32_t kMidiPlayerLoopEnd = 0x80u;
inline constexpr uint32_t kMidiPlayerLoopCount = 0x84u;
static_assert(kMidiPlayerSequence == kSeqPlayerSequence && kMidiPlayerBank == kSeqPlayerBank &&
                  kMidiPlayerUsecPerTick == kSeqPlayerUsecPerTick && kMidiPlayerState == kSeqPlayerState &&
                  kMidiPlayerNextEvent == kSeqPlayerNextEvent && kMidiPlayerQueued == kSeqPlayerQueued &&
                  kMidiPlayerFrameTime == kSeqPlayerTickEventUsec && kMidiPlayerOscInit == kSeqPlayerOscStart,
              "both players share their layout up to +0x78");
inline constexpr uint32_t kPlayerConfigFlags = 0x09u;  // byte of `player_config`
inline constexpr int32_t kEvLoop = 11;                 // `loop_event`

}  // namespace audio_ram

// Standard MIDI file reader.
void midi_seq_save_loc(uint8_t* rdram, DedaraContext* ctx);     // a0 seq, a1 marker
void midi_seq_set_loc(uint8_t* rdram, DedaraContext* ctx);      // a0 seq, a1 marker
void midi_seq_get_ticks(uint8_t* rdram, DedaraContext* ctx);    // a0 seq -> v0
void func_800413D0(uint8_t* rdram, DedaraContext* ctx);         // empty
void midi_seq_read_varlen(uint8_t* rdram, DedaraContext* ctx);  // a0 seq -> v0
void midi_seq_next_event(uint8_t* rdram, DedaraContext* ctx);   // a0 seq, a1 event
void midi_seq_make_marker(uint8_t* rdram, DedaraContext* ctx);  // a0 seq, a1 marker, a2 ticks
void midi_seq_sec_to_ticks(uint8_t* rdram, DedaraContext* ctx); // a0 seq, a1 f32 bits, a2 tempo -> v0
void midi_seq_ticks_to_sec(uint8_t* rdram, DedaraContext* ctx); // a0 seq, a1 ticks, a2 tempo -> f0
void midi_seq_next_delta(uint8_t* rdram, DedaraContext* ctx);   // a0 seq, a1 out -> v0 1/0
void midi_seq_read32(uint8_t* rdram, DedaraContext* ctx);       // a0 seq -> v0
void midi_seq_read16(uint8_t* rdram, DedaraContext* ctx);       // a0 seq -> v0 (sign-extended)
void midi_seq_init(uint8_t* rdram, DedaraContext* ctx);         // a0 seq, a1 image, a2 length
// Events one marker scan reads before it gives up on the track: more than console RAM
// can hold, at two bytes or more an event.
inline constexpr uint32_t kMarkerScanLimit = 1u << 22;

// The first sequence player.
void midi_player_post_next_seq_event(uint8_t* rdram, DedaraContext* ctx);  // a0 player
void midi_player_handle_meta(uint8_t* rdram, DedaraContext* ctx);          // a0 event, a1 player
void midi_player_handle_msg(uint8_t* rdram, DedaraContext* ctx);           // a0 event, s1 player
void midi_player_event_handler(uint8_t* rdram, DedaraContext* ctx);        // a0 player -> v0 usec
void midi_player_init(uint8_t* rdram, DedaraContext* ctx);                 // a0 player, a1 config

}  // namespace bmk::translated
