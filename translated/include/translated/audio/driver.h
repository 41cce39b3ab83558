#pragma once
// The game's audio driver and its neighbours in the resident code: the bank and sequence
// file set-up, the audio start-up, the audio thread and its frame, the sample DMA cache,
// the music control, the controller reading and the console library's controller-interface
// packers. Named game-RAM addresses, record layouts and the routines.
#include <cstdint>

#include "dedara/context.h"

namespace bmk::translated {

namespace audio_ram {

// --- routines ------------------------------------------------------------------------------
// Music control (player 1's start, change and volume are named by the main loop's callees).
inline constexpr uint32_t kMusic2Play = 0x8002A754u;
inline constexpr uint32_t kMusicChange2 = 0x8002A86Cu;
inline constexpr uint32_t kMusic2SetVolume = 0x8002A97Cu;
inline constexpr uint32_t kMusicStop = 0x8002A9D0u;
inline constexpr uint32_t kMusic2Stop = 0x8002A9F4u;
// Audio thread.
inline constexpr uint32_t kAudioThreadCreate = 0x8002AA20u;
inline constexpr uint32_t kAudioManagerLoop = 0x8002AD74u;
inline constexpr uint32_t kAudioFrame = 0x8002AED8u;
inline constexpr uint32_t kAudioFrameDone = 0x8002B090u;
inline constexpr uint32_t kAudioDmaFrameStart = 0x8002B284u;
// The sound-effect player's constructor (another area's routine).
inline constexpr uint32_t kSoundPlayerInit = 0x8002E340u;
// Bank and sequence files, audio heap.
inline constexpr uint32_t kAudioHeapInit = 0x800375B0u;
inline constexpr uint32_t kFunc80037650 = 0x80037650u;
inline constexpr uint32_t kBankInstrumentSetup = 0x80037660u;
inline constexpr uint32_t kBankFileSetup = 0x80037754u;
inline constexpr uint32_t kSeqFileSetup = 0x80037858u;
// Controller-interface packers and block sums.
inline constexpr uint32_t kContPackReadRequest = 0x8003A59Cu;
inline constexpr uint32_t kByteSum = 0x8003B2C0u;
inline constexpr uint32_t kHalfwordSums = 0x8003B33Cu;
inline constexpr uint32_t kEepromPackWriteRequest = 0x8003C990u;
inline constexpr uint32_t kEepromPackReadRequest = 0x8003CF90u;
// The runtime's replacements of the console library's audio-interface and controller calls.
inline constexpr uint32_t kAiSetFrequency = 0x800396C0u;
inline constexpr uint32_t kAiSetNextBuffer = 0x800398E0u;
inline constexpr uint32_t kAiGetLength = 0x80039990u;
inline constexpr uint32_t kContInit = 0x8003A070u;
inline constexpr uint32_t kContStartReadData = 0x8003A430u;
inline constexpr uint32_t kContGetReadData = 0x8003A4F4u;
// The audio microcode and its data segment.
inline constexpr uint32_t kAudioMicrocode = 0x80043AD0u;
inline constexpr uint32_t kAudioMicrocodeData = 0x80049E40u;

// --- start-up --------------------------------------------------------------------------------
inline constexpr uint32_t kSeqFilePtr = 0x80066B18u;        // `seq_file_ptr`
inline constexpr uint32_t kMusicSeqLengths = 0x800668C0u;   // `music_seq_lengths`, 48 halfwords
inline constexpr uint32_t kMusicSeqBuffers = 0x80066920u;   // `music_seq_buffers`, two words
inline constexpr uint32_t kMusicPlayers = 0x800668B0u;      // the two `seq_player` addresses
inline constexpr uint32_t kMusicTuneCount = 48u;
inline constexpr uint32_t kMusicSeqBufferBytes = 15000u;
inline constexpr int32_t kFirstTune = 17;
// Cartridge addresses of the audio files.
inline constexpr uint32_t kMusicBankRom = 0x8F9F90u;
inline constexpr uint32_t kMusicBankBytes = 54752u;
inline constexpr uint32_t kMusicWaveRom = 0x907570u;
inline constexpr uint32_t kSoundBankRom = 0x9AF4A0u;
inline constexpr uint32_t kSoundBankBytes = 42528u;
inline constexpr uint32_t kSoundWaveRom = 0x9B9AC0u;
inline constexpr uint32_t kSeqBankRom = 0x992AE0u;

// `bank_file`, `bank`, `instrument`, `instrument_sound`, `wave_table`, `seq_file`.
inline constexpr uint32_t kBankFileRevision = 0x00u;  // s16
inline constexpr uint32_t kBankFileCount = 0x02u;     // s16
inline constexpr uint32_t kBankFileBanks = 0x04u;
inline constexpr int32_t kBankRevision = 0x4231;
inline constexpr uint32_t kBankRelocated = 0x02u;        // byte
inline constexpr uint32_t kInstrumentRelocated = 0x03u;  // byte
inline constexpr uint32_t kSoundRelocated = 0x0Eu;       // byte
inline constexpr uint32_t kWaveRelocated = 0x09u;        // byte
inline constexpr uint32_t kSeqFileCount = 0x02u;         // s16
inline constexpr uint32_t kSeqFileEntries = 0x04u;       // 8 bytes each: ROM address, length
inline constexpr uint32_t kSeqEntrySize = 8u;

// --- audio thread ------------------------------------------------------------------------------
inline constexpr uint32_t kAudioFrameCounter = 0x80048030u;
inline constexpr uint32_t kAudioDmaCount = 0x80048034u;    // cartridge DMAs of the current frame
inline constexpr uint32_t kCommandListIndex = 0x80048038u;
inline constexpr uint32_t kCommandLists = 0x80066B40u;     // two words
inline constexpr uint32_t kOutputRecords = 0x80066B48u;    // three words
inline constexpr uint32_t kAudioThread = 0x80066B58u;      // thread record, id 4
inline constexpr uint32_t kAudioFrameQueue = 0x80066D08u;
inline constexpr uint32_t kAudioFrameSlots = 0x80066D20u;  // 8 slots
inline constexpr uint32_t kAudioReplyQueue = 0x80066D40u;
inline constexpr uint32_t kAudioReplySlots = 0x80066D58u;  // 8 slots
inline constexpr uint32_t kMinFrameSamples = 0x80068054u;
inline constexpr uint32_t kFrameSamples = 0x80068058u;
inline constexpr uint32_t kMaxFrameSamples = 0x8006805Cu;
inline constexpr uint32_t kCommandCapacity = 0x80068060u;
inline constexpr int32_t kAudioThreadId = 4;
inline constexpr uint32_t kAudioMessageSlots = 8u;
inline constexpr int16_t kAudioMessageRetrace = 1;
inline constexpr int16_t kAudioMessageQuit = 10;
// `audio_driver_config`.
inline constexpr uint32_t kDriverConfigRate = 0x00u;
inline constexpr uint32_t kDriverConfigRetraces = 0x04u;
inline constexpr uint32_t kDriverConfigCapacity = 0x08u;
// `audio_output_record` (136 bytes) and its `sched_task`.
inline constexpr uint32_t kOutputRecordSize = 136u;
inline constexpr uint32_t kOutputBuffer = 0x00u;
inline constexpr uint32_t kOutputSamples = 0x04u;  // s16
inline constexpr uint32_t kOutputTask = 0x08u;
inline constexpr uint32_t kOutputDoneType = 0x68u;  // s16
inline constexpr uint32_t kOutputDoneRecord = 0x6Cu;
inline constexpr int16_t kOutputDoneMessage = 2;
// `OSTask` words of an audio task.
inline constexpr uint32_t kTaskType = 0x00u;
inline constexpr uint32_t kTaskFlags = 0x04u;
inline constexpr uint32_t kTaskBootUcode = 0x08u;
inline constexpr uint32_t kTaskBootUcodeSize = 0x0Cu;
inline constexpr uint32_t kTaskUcode = 0x10u;
inline constexpr uint32_t kTaskUcodeData = 0x18u;
inline constexpr uint32_t kTaskUcodeDataSize = 0x1Cu;
inline constexpr uint32_t kTaskDataPtr = 0x30u;
inline constexpr uint32_t kTaskDataSize = 0x34u;
inline constexpr uint32_t kTaskYieldData = 0x38u;
inline constexpr uint32_t kTaskYieldDataSize = 0x3Cu;

// --- sample DMA ------------------------------------------------------------------------------------
inline constexpr uint32_t kAudioDmaBuffers = 0x80067DC8u;  // 32 `audio_dma_buffer` records; the audio thread's stack ends here
inline constexpr uint32_t kAudioDmaState = 0x80068048u;    // `audio_dma_buffer_list`
inline constexpr uint32_t kAudioDmaRequests = 0x80068068u; // 32 `rom_dma_request` records of 20 bytes
inline constexpr uint32_t kSampleDmaQueue = 0x800682E8u;
inline constexpr uint32_t kSampleDmaSlots = 0x80068300u;   // 32 slots
inline constexpr uint32_t kAudioDmaBufferCount = 32u;
inline constexpr uint32_t kAudioDmaBufferRecord = 20u;
inline constexpr uint32_t kAudioDmaWindow = 2048u;
inline constexpr uint32_t kAudioDmaRequestSize = 20u;
// `audio_dma_buffer` fields (after the `list_node`) and the cache state's.
inline constexpr uint32_t kDmaBufferRom = 0x08u;
inline constexpr uint32_t kDmaBufferStamp = 0x0Cu;
inline constexpr uint32_t kDmaBufferRam = 0x10u;
inline constexpr uint32_t kDmaStateReady = 0x00u;  // byte
inline constexpr uint32_t kDmaStateUsed = 0x04u;
inline constexpr uint32_t kDmaStateFree = 0x08u;

// --- music control ---------------------------------------------------------------------------------
inline constexpr uint32_t kMusicVolumeScales = 0x80048020u;  // s32 per volume level
inline constexpr uint32_t kMusicTune1 = 0x80048028u;         // s16
inline constexpr uint32_t kMusicTune2 = 0x8004802Cu;         // s16
inline constexpr uint32_t kMusicCseqState1 = 0x80066928u;
inline constexpr uint32_t kMusicCseqState2 = 0x80066A20u;
inline constexpr uint32_t kVolumeLevel = 0x80127BB9u;        // byte of the settings block
// Passes `music_change` waits for player 1 to stop.
inline constexpr uint32_t kMusicStopWaitLimit = 4000000u;
inline constexpr uint32_t kMusicStopWaitStep = 6000u;

// --- controllers -----------------------------------------------------------------------------------
inline constexpr uint32_t kControllerCount = 0x80068390u;
inline constexpr uint32_t kControllerStatus = 0x80068398u;   // 4 records of 4 bytes
inline constexpr uint32_t kControllerQueue = 0x800683D0u;
inline constexpr uint32_t kControllerSlots = 0x800683E8u;    // 8 slots
inline constexpr uint32_t kPresenceMask = 0x80068408u;       // byte
inline constexpr uint32_t kControllerMessage = 0x8006840Cu;
inline constexpr uint32_t kControllerEventMessage = 0x8004A154u;
inline constexpr uint32_t kPadRecordSize = 6u;
inline constexpr uint32_t kPadError = 0x04u;
inline constexpr uint32_t kStatusError = 0x03u;
inline constexpr uint32_t kStatusNoAnswer = 0x08u;
inline constexpr uint32_t kSerialEvent = 5u;
// Controller-interface RAM images.
inline constexpr uint32_t kControllerCommandBlock = 0x8006EFC0u;  // 64 bytes
inline constexpr uint32_t kContPackCount = 0x8006F001u;           // byte
inline constexpr uint32_t kEepromCommandBlock = 0x8006F070u;      // 64 bytes
inline constexpr uint32_t kCommandBlockStatus = 0x3Cu;
// Read requests that fit in front of the status word.
inline constexpr uint32_t kContPackMaxRequests = 7u;

}  // namespace audio_ram

// Bank and sequence files, audio heap.
void audio_heap_init(uint8_t* rdram, DedaraContext* ctx);        // 0x800375B0: a0 heap, a1 base, a2 length
void func_80037650(uint8_t* rdram, DedaraContext* ctx);          // empty
void bank_instrument_setup(uint8_t* rdram, DedaraContext* ctx);  // 0x80037660: a0 instrument, a1 file, a3 wave ROM
void bank_file_setup(uint8_t* rdram, DedaraContext* ctx);        // 0x80037754: a0 file, a1 wave ROM
void seq_file_setup(uint8_t* rdram, DedaraContext* ctx);         // 0x80037858: a0 file, a1 file ROM

// Start-up, audio thread and frame.
void audio_init(uint8_t* rdram, DedaraContext* ctx);           // 0x8002A380
void audio_thread_create(uint8_t* rdram, DedaraContext* ctx);  // 0x8002AA20: a0 synth config, a1 priority, a2 driver config
void audio_manager_loop(uint8_t* rdram, DedaraContext* ctx);   // 0x8002AD74
void audio_frame(uint8_t* rdram, DedaraContext* ctx);          // 0x8002AED8: a0 record, a1 previous -> v0 sent
void audio_frame_done(uint8_t* rdram, DedaraContext* ctx);     // 0x8002B090: a0 record

// Sample DMA.
void audio_dma_callback(uint8_t* rdram, DedaraContext* ctx);         // 0x8002B0D0: a0 ROM, a1 length -> v0
void audio_dma_callback_create(uint8_t* rdram, DedaraContext* ctx);  // 0x8002B24C: a0 state word -> v0
void audio_dma_frame_start(uint8_t* rdram, DedaraContext* ctx);      // 0x8002B284

// Music control.
void music_play(uint8_t* rdram, DedaraContext* ctx);         // 0x8002A718
void music2_play(uint8_t* rdram, DedaraContext* ctx);        // 0x8002A754
void music_change(uint8_t* rdram, DedaraContext* ctx);       // 0x8002A790: a0 tune
void music_change2(uint8_t* rdram, DedaraContext* ctx);      // 0x8002A86C: a0 tune
void music_set_volume(uint8_t* rdram, DedaraContext* ctx);   // 0x8002A928: a0 volume
void music2_set_volume(uint8_t* rdram, DedaraContext* ctx);  // 0x8002A97C: a0 volume
void music_stop(uint8_t* rdram, DedaraContext* ctx);         // 0x8002A9D0
void music2_stop(uint8_t* rdram, DedaraContext* ctx);        // 0x8002A9F4

// Controllers.
void controller_setup(uint8_t* rdram, DedaraContext* ctx);       // 0x8002B3A0 -> v0 pad pointer table
void controller_init(uint8_t* rdram, DedaraContext* ctx);        // 0x8002B41C
void controller_start_read(uint8_t* rdram, DedaraContext* ctx);  // 0x8002B58C -> v0
void controller_read(uint8_t* rdram, DedaraContext* ctx);        // 0x8002B5B0 -> v0 pad pointer table

// Controller-interface packers and block sums.
void cont_pack_read_request(uint8_t* rdram, DedaraContext* ctx);     // 0x8003A59C
void byte_sum(uint8_t* rdram, DedaraContext* ctx);                   // 0x8003B2C0: a0 bytes, a1 count -> v0
void halfword_sums(uint8_t* rdram, DedaraContext* ctx);              // 0x8003B33C: a0 block, a1 sum, a2 complement sum
void eeprom_pack_write_request(uint8_t* rdram, DedaraContext* ctx);  // 0x8003C990: a0 block number, a1 bytes
void eeprom_pack_read_request(uint8_t* rdram, DedaraContext* ctx);   // 0x8003CF90: a0 block number

}  // namespace bmk::translated
