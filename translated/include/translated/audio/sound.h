#pragma once
// The game's sound-effect player: its records in game RAM (player, sound objects, the two
// object lists, the class volume table, the bank records it reads), its event types and
// flags, and the routines that set it up, run its events on the audio thread, and start
// and steer sounds from the game threads.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

namespace sound_ram {

// --- globals ---------------------------------------------------------------------------------
inline constexpr uint32_t kSoundInUseHead = 0x80048150u;   // newest object in use
inline constexpr uint32_t kSoundInUseTail = 0x80048154u;   // oldest object in use
inline constexpr uint32_t kSoundFreeHead = 0x80048158u;    // first free object
inline constexpr uint32_t kSoundPlayerPtr = 0x8004815Cu;   // the `sound_player` record (initial data)
inline constexpr uint32_t kSoundVoicedCount = 0x80048160u; // s16: objects holding a voice
inline constexpr uint32_t kClassVolumeTablePtr = 0x80069818u;  // word: the `class_volume_table`
// The handler's N64 address, stored in the player header.
inline constexpr uint32_t kSoundPlayerHandler = 0x8002E520u;

// --- `sound_player_config` (20 bytes) -----------------------------------------------------------
inline constexpr uint32_t kCfgObjects = 0x00u;
inline constexpr uint32_t kCfgEvents = 0x04u;
inline constexpr uint32_t kCfgVoicedLimit = 0x08u;
inline constexpr uint32_t kCfgHeap = 0x0Cu;
inline constexpr uint32_t kCfgClasses = 0x10u;  // u16

// --- `sound_player` (88 bytes; the first 20 bytes are the synthesizer's player header) ----------
inline constexpr uint32_t kSpQueue = 20u;
inline constexpr uint32_t kSpCurrentEvent = 40u;
inline constexpr uint32_t kSpSynth = 56u;
inline constexpr uint32_t kSpLastObject = 64u;
inline constexpr uint32_t kSpObjects = 68u;
inline constexpr uint32_t kSpVoicedLimit = 72u;
inline constexpr uint32_t kSpTickPeriod = 76u;
inline constexpr uint32_t kSpNextDelay = 80u;
inline constexpr uint32_t kSpPlayerTime = 84u;
inline constexpr int32_t kTickPeriod = 33000;

// --- `sound_object` (64 bytes) --------------------------------------------------------------------
inline constexpr uint32_t kSoundObjectSize = 64u;
inline constexpr uint32_t kSoNext = 0u;
inline constexpr uint32_t kSoPrev = 4u;
inline constexpr uint32_t kSoDesc = 8u;
inline constexpr uint32_t kSoVoice = 12u;  // 28-byte synthesizer voice record
inline constexpr uint32_t kSoBaseRatio = 40u;
inline constexpr uint32_t kSoPitch = 44u;
inline constexpr uint32_t kSoHandlePtr = 48u;
inline constexpr uint32_t kSoVolume = 52u;    // s16
inline constexpr uint32_t kSoPriority = 54u;  // byte
inline constexpr uint32_t kSoRetries = 56u;   // s32
inline constexpr uint32_t kSoPan = 60u;
inline constexpr uint32_t kSoFxSend = 61u;
inline constexpr uint32_t kSoFlags = 62u;
inline constexpr uint32_t kSoState = 63u;

// Flags.
inline constexpr uint32_t kSndflChainHead = 0x01u;
inline constexpr uint32_t kSndflSustained = 0x02u;
inline constexpr uint32_t kSndflVoiced = 0x04u;
inline constexpr uint32_t kSndflFollowOn = 0x10u;
inline constexpr uint32_t kSndflPitchSweep = 0x20u;
// States.
inline constexpr uint32_t kSndstFree = 0u;
inline constexpr uint32_t kSndstPlaying = 1u;
inline constexpr uint32_t kSndstReleasing = 2u;
inline constexpr uint32_t kSndstStolen = 3u;
inline constexpr uint32_t kSndstWaiting = 4u;
inline constexpr uint32_t kSndstNew = 5u;

// Event types and the record's fields (type at +0 is s16).
inline constexpr int32_t kSndevPlay = 1;
inline constexpr int32_t kSndevStop = 2;
inline constexpr int32_t kSndevPan = 4;
inline constexpr int32_t kSndevVolume = 8;
inline constexpr int32_t kSndevPitch = 16;
inline constexpr int32_t kSndevTick = 32;
inline constexpr int32_t kSndevDecay = 64;
inline constexpr int32_t kSndevEnd = 128;
inline constexpr int32_t kSndevFxSend = 256;
inline constexpr int32_t kSndevFollowOn = 512;
inline constexpr int32_t kSndevStopChain = 1024;
inline constexpr int32_t kSndevVolumeRefresh = 2048;
inline constexpr int32_t kSndevStopSustained = 4096;
inline constexpr int32_t kChainMask = 0x2D1;
inline constexpr uint32_t kEvTarget = 4u;
inline constexpr uint32_t kEvValue = 8u;
inline constexpr uint32_t kEvExtra = 12u;

// --- bank records -----------------------------------------------------------------------------------
// `sound_desc`.
inline constexpr uint32_t kDescEnvelope = 0u;
inline constexpr uint32_t kDescKeyMap = 4u;
inline constexpr uint32_t kDescWaveTable = 8u;
inline constexpr uint32_t kDescSamplePan = 12u;
inline constexpr uint32_t kDescSampleVolume = 13u;
// `sound_envelope`.
inline constexpr uint32_t kEnvAttackTime = 0u;
inline constexpr uint32_t kEnvDecayTime = 4u;
inline constexpr uint32_t kEnvReleaseTime = 8u;
inline constexpr uint32_t kEnvAttackVolume = 12u;
inline constexpr uint32_t kEnvDecayVolume = 13u;
// `sound_key_map` bytes.
inline constexpr uint32_t kKeyNextLow = 0u;
inline constexpr uint32_t kKeyDelay = 1u;
inline constexpr uint32_t kKeyClass = 2u;  // bits 0-5 class, 6-7 bits 8-9 of the next number
inline constexpr uint32_t kKeyFlags = 3u;  // bits 0-3 send base, 4-7 flags
inline constexpr uint32_t kKeyBase = 4u;
inline constexpr uint32_t kKeyDetune = 5u;  // s8
// The sound bank record: its word +12 is the sound table; sound n's descriptor is the word
// at table + 12 + 4n.
inline constexpr uint32_t kBankSoundTable = 12u;
inline constexpr uint32_t kSoundTableFirst = 12u;
inline constexpr uint32_t kTickUsec = 33333u;

// Bound of every walk over the object lists and the player's queue: far above the 64
// objects and 64 queue items of the game's pools.
inline constexpr uint32_t kSoundWalkLimit = 4096u;

}  // namespace sound_ram

// The player (audio thread).
void sound_player_init(uint8_t* rdram, DedaraContext* ctx);     // 0x8002E340: a0 config
// The number of volume classes that `sound_player_init` was given (configuration +16), the
// length of the `class_volume_table`; 0 before the player is set up. The configuration
// lives on its caller's stack, so the count is kept here for the routines that index the
// table: a class from the count up has no entry.
uint32_t sound_class_count();
void sound_player_handler(uint8_t* rdram, DedaraContext* ctx);  // 0x8002E520: a0 player -> v0 usec
void sound_event_handle(uint8_t* rdram, DedaraContext* ctx);    // 0x8002E5C4: a0 player, a1 event
void sound_event_handle_8002E60C(uint8_t* rdram, DedaraContext* ctx);  // loop head
void sound_event_handle_8002E6F4(uint8_t* rdram, DedaraContext* ctx);  // play
void sound_event_handle_8002EAC0(uint8_t* rdram, DedaraContext* ctx);  // stops
void sound_event_handle_8002EBB8(uint8_t* rdram, DedaraContext* ctx);  // pan
void sound_event_handle_8002EC2C(uint8_t* rdram, DedaraContext* ctx);  // pitch
void sound_event_handle_8002ED0C(uint8_t* rdram, DedaraContext* ctx);  // volume
void sound_event_handle_8002F064(uint8_t* rdram, DedaraContext* ctx);  // chain rule

// Triggers and the player's helpers.
void sound_object_release(uint8_t* rdram, DedaraContext* ctx);      // 0x8002F0D4: a0 object
void sound_pitch_sweep_step(uint8_t* rdram, DedaraContext* ctx);    // 0x8002F150: a0 object
void event_queue_flush_target(uint8_t* rdram, DedaraContext* ctx);  // 0x8002F1BC: a0 queue, a1 target, a2 mask
void sound_list_counts(uint8_t* rdram, DedaraContext* ctx);         // 0x8002F27C: a0, a1 halfwords -> v0
void sound_play(uint8_t* rdram, DedaraContext* ctx);                // 0x8002F594: a0 bank, a1 number, a2 handle word -> v0
void sound_event_post(uint8_t* rdram, DedaraContext* ctx);          // 0x8002F8FC: a0 object, a1 type, a2 value

// Sound objects and control.
void sound_object_alloc(uint8_t* rdram, DedaraContext* ctx);      // 0x8002F2FC: a1 desc -> v0
void sound_object_free(uint8_t* rdram, DedaraContext* ctx);       // 0x8002F490: a0 object
void sound_priority_set(uint8_t* rdram, DedaraContext* ctx);      // 0x8002F564: a0 object, a1 priority
void sound_state_get(uint8_t* rdram, DedaraContext* ctx);         // 0x8002F57C: a0 object -> v0
void sound_stop(uint8_t* rdram, DedaraContext* ctx);              // 0x8002F798: a0 object
void sounds_stop_by_mask(uint8_t* rdram, DedaraContext* ctx);     // 0x8002F7E4: a0 mask
void sounds_stop_mask1(uint8_t* rdram, DedaraContext* ctx);       // 0x8002F89C
void sounds_stop_mask17(uint8_t* rdram, DedaraContext* ctx);      // 0x8002F8BC
void sounds_stop_mask3(uint8_t* rdram, DedaraContext* ctx);       // 0x8002F8DC
void sound_class_volume_get(uint8_t* rdram, DedaraContext* ctx);  // 0x8002F940: a0 class -> v0
void sound_class_volume_set(uint8_t* rdram, DedaraContext* ctx);  // 0x8002F960: a0 class, a1 volume

}  // namespace bmk::translated
