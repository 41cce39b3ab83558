/*
 * Lets the translated audio routines find their data inside the emulated console RAM. Nothing here
 * holds state: the names are compile-time numbers of three kinds, namely absolute addresses of
 * data and routines, offsets to add to a record's start, and code values stored in those records.
 * The records nest and point to one another: a driver heads its lists of players and physical
 * voices, a physical voice embeds its three processing stages, and the buses gather stages towards
 * the output stage. Offsets and sizes mirror a fixed memory layout, so changing one alone makes
 * routines read neighbouring fields.
 */
#pragma once
// Named game-RAM addresses of the audio library and the game's audio driver: the
// synthesizer's global words and constants, the N64 addresses of the audio routines, and
// the byte layouts of the audio records (offsets from a record's start).
#include <cstdint>

namespace bmk::translated::audio_ram {

// --- game RAM ------------------------------------------------------------------------------
inline constexpr uint32_t kSynthDriverPointer = 0x80048320u;  // word: the current `synth_driver`, 0 = none
inline constexpr uint32_t kGameSynthDriver = 0x80066D78u;     // the game's `synth_driver` record
inline constexpr uint32_t kGameAudioHeap = 0x80066B20u;       // the game's `audio_heap` record
// Constants of the resident data.
inline constexpr uint32_t kRampUsecPerSecond = 0x80049210u;   // double: microseconds per second (ramp times)
inline constexpr uint32_t kClientUsecPerSecond = 0x80049218u; // double: microseconds per second (client times)
// A cent is 1/1200 of an octave, so a shift of n cents is this ratio to the nth power: 100 cents
// give about 1.0595 and 1200 cents give 2. The ratio for one cent down is the reciprocal, kept as
// a constant of its own.
inline constexpr uint32_t kCentRatioUp = 0x80049220u;         // single: frequency ratio of one cent up
inline constexpr uint32_t kCentRatioDown = 0x80049224u;       // single: frequency ratio of one cent down
// Voice stages and the effects stage.
inline constexpr uint32_t kFxGameTable = 0x8004803Cu;          // the game's own effects table (66 words)
// The preset tables differ in size and do not lie in number order. Preset 1 is 104 bytes from
// preset 2, which is 136 bytes from preset 5, while the later ones are 40 bytes apart, so a table
// must be chosen by name and not computed from the preset number.
inline constexpr uint32_t kFxPreset1Table = 0x80048360u;
inline constexpr uint32_t kFxPreset2Table = 0x800483C8u;
inline constexpr uint32_t kFxPreset5Table = 0x80048450u;
inline constexpr uint32_t kFxPreset3Table = 0x80048478u;
inline constexpr uint32_t kFxPreset4Table = 0x800484A0u;
inline constexpr uint32_t kFxDefaultTable = 0x800484C8u;
// 128 entries of two bytes fill 256 bytes, up to 0x800485F0, where the mantissa table starts. An
// index above 127 would therefore read pieces of doubles as gains.
inline constexpr uint32_t kPanGainTable = 0x800484F0u;         // 128 s16 gains
inline constexpr uint32_t kRampMantissaTable = 0x800485F0u;    // 8 doubles
inline constexpr uint32_t kFxRateDivisor = 0x80049498u;        // single
// Doubles lie on 8-byte boundaries, so the four bytes after the single at 0x80049498 belong to
// neither constant.
inline constexpr uint32_t kFxDepthDivisor = 0x800494A0u;       // double
inline constexpr uint32_t kResampleClampLimit = 0x800494D8u;   // double: largest pitch ratio kept
// Only four bytes wide, unlike the limit it goes with. The comparison needs a double load and the
// replacement a single load; mixing them up yields an unrelated number.
inline constexpr uint32_t kResampleClampRatio = 0x800494E0u;   // single: the ratio that replaces a larger one
inline constexpr uint32_t kRampFactorScale = 0x800494F0u;      // double: C1 of the ramp multiplier
inline constexpr uint32_t kRampFractionScale = 0x800494F8u;    // double: C2, scale of the fraction part
// This divisor and the depth divisor after it are separate storage from kFxRateDivisor and
// kFxDepthDivisor, so a changed value at one address does not reach readers of the other.
inline constexpr uint32_t kFxLineRateDivisor = 0x80049580u;    // single
inline constexpr uint32_t kFxLineDepthDivisor = 0x80049588u;   // double

// --- routines ------------------------------------------------------------------------------
// Console library replacement: the interrupt-mask routine (empty here).
inline constexpr uint32_t kNoop800062C0 = 0x800062C0u;

// Synthesizer core.
inline constexpr uint32_t kAudioHeapAlloc = 0x800375F0u;
inline constexpr uint32_t kListUnlink = 0x80039820u;
inline constexpr uint32_t kListLink = 0x80039850u;
inline constexpr uint32_t kSynthGlobalClose = 0x80039874u;
inline constexpr uint32_t kSynthGlobalInit = 0x800398ACu;
inline constexpr uint32_t kFunc800399A0 = 0x800399A0u;
inline constexpr uint32_t kTimeToSamples = 0x800399A8u;
inline constexpr uint32_t kPvoiceFree = 0x80039A00u;
inline constexpr uint32_t kParamFree = 0x80039A98u;
inline constexpr uint32_t kParamAlloc = 0x80039AB0u;
inline constexpr uint32_t kFunc80039AE0 = 0x80039AE0u;
inline constexpr uint32_t kSynthFrame = 0x80039AE8u;
inline constexpr uint32_t kSynthInit = 0x80039D70u;
inline constexpr uint32_t kEventQueueFlushType = 0x8003A690u;
inline constexpr uint32_t kAudioEventPost = 0x8003A7ACu;
inline constexpr uint32_t kEventQueueNext = 0x8003A8D0u;
inline constexpr uint32_t kEventQueueInit = 0x8003A95Cu;
inline constexpr uint32_t kSynthAddPlayer = 0x8003A9D0u;
inline constexpr uint32_t kSynthAllocVoice = 0x8003AB08u;
inline constexpr uint32_t kSynthSetVolume = 0x8003AC50u;
inline constexpr uint32_t kSynthStartVoice = 0x8003ACF0u;
inline constexpr uint32_t kSynthSetPan = 0x8003AD80u;
inline constexpr uint32_t kSynthSetPitch = 0x8003AE10u;
inline constexpr uint32_t kSynthSetFxMix = 0x8003AEA0u;
inline constexpr uint32_t kSynthStopVoice = 0x8003AF40u;
inline constexpr uint32_t kSynthFreeVoice = 0x8003AFC0u;
inline constexpr uint32_t kCentsToRatio = 0x8003B070u;
inline constexpr uint32_t kChannelSetInstrument = 0x8003D0A0u;
inline constexpr uint32_t kChannelResetPerf = 0x8003D0F4u;
inline constexpr uint32_t kChannelsInitFromBank = 0x8003D174u;
inline constexpr uint32_t kFunc8003D228 = 0x8003D228u;
inline constexpr uint32_t kSynthSetPriority = 0x800419B0u;

// Compressed sequence reader and the compact sequence player.
inline constexpr uint32_t kCspPostNextSeqEvent = 0x800378A0u;
// Microseconds per tick are the tempo in microseconds per quarter note divided by the ticks in a
// quarter note. For example, 500000 with 480 ticks gives about 1041.67 per tick.
inline constexpr uint32_t kSetUsptFromTempo = 0x80037910u;
inline constexpr uint32_t kCspHandleTempo = 0x8003794Cu;
inline constexpr uint32_t kCspHandleMidiMsg = 0x80037B1Cu;
inline constexpr uint32_t kCspHandleEvent = 0x8003834Cu;
inline constexpr uint32_t kCspInit = 0x80038960u;
inline constexpr uint32_t kCspSetBank = 0x80038AD0u;
inline constexpr uint32_t kCspGetState = 0x80038B10u;
inline constexpr uint32_t kCspPlay = 0x80038B20u;
inline constexpr uint32_t kCspStop = 0x80038B50u;
inline constexpr uint32_t kCseqGetPosition = 0x80038B80u;
inline constexpr uint32_t kCseqSetPosition = 0x80038C20u;
// Track bytes have to come through this routine because the compact format can replace a repeated
// stretch with a back-reference. Reading the stream directly would return the bytes of the
// reference instead of the notes it stands for.
inline constexpr uint32_t kCseqReadByte = 0x80038CC0u;
// MIDI variable-length numbers carry seven bits per byte, high part first, and a set top bit means
// another byte follows. The bytes 0x81 0x48 give 1 x 128 + 72 = 200.
inline constexpr uint32_t kCseqReadVarlen = 0x80038D84u;
inline constexpr uint32_t kCseqNextEvent = 0x80038DE4u;
inline constexpr uint32_t kCseqInit = 0x800390DCu;
inline constexpr uint32_t kCseqPositionAtTicks = 0x800391F0u;
inline constexpr uint32_t kCseqGetTicks = 0x8003935Cu;
inline constexpr uint32_t kCseqSecondsToTicks = 0x80039364u;
inline constexpr uint32_t kCseqTicksToSeconds = 0x80039460u;
inline constexpr uint32_t kCseqNextDelta = 0x800394CCu;
inline constexpr uint32_t kCspSetSequence = 0x80039640u;
inline constexpr uint32_t kCspSetVolume = 0x80039680u;
// Voice states shared by both sequence players.
inline constexpr uint32_t kVoiceStateDelta = 0x8003D230u;
inline constexpr uint32_t kVoiceStateVolume = 0x8003D254u;
inline constexpr uint32_t kVoiceRelease = 0x8003D2DCu;
inline constexpr uint32_t kVoiceNeedsNoteKill = 0x8003D408u;
inline constexpr uint32_t kVoiceUnmap = 0x8003D4B0u;
inline constexpr uint32_t kVoiceStatePan = 0x8003D674u;
inline constexpr uint32_t kVoiceLookup = 0x8003D6BCu;
inline constexpr uint32_t kVoiceMap = 0x8003D730u;
inline constexpr uint32_t kSoundLookup = 0x8003D7A0u;
inline constexpr uint32_t kVoiceStopOscillators = 0x8003E6E0u;
inline constexpr uint32_t kChannelsInit = 0x8003E7E4u;
inline constexpr uint32_t kSynthStartVoiceParams = 0x8003E9E0u;
// Constants of the resident data read by the sequence code.
inline constexpr uint32_t kCseqDefaultTempo = 0x800491F4u;     // single: tempo of a new sequence
inline constexpr uint32_t kCseqSecondsScale = 0x80049200u;     // double: seconds-to-ticks factor
inline constexpr uint32_t kCseqTicksScale = 0x80049208u;       // double: ticks-to-seconds divisor
// The first sequence player and the standard MIDI file reader.
inline constexpr uint32_t kMidiPlayerEventHandler = 0x8003E0BCu;
inline constexpr uint32_t kMidiTempoConstant = 0x80049478u;    // single: microseconds per quarter note
// The standard MIDI reader has its own pair of time constants, apart from kCseqSecondsScale and
// kCseqTicksScale. The two directions also differ in use: this one multiplies, the next one
// divides.
inline constexpr uint32_t kMidiSeqSecondsScale = 0x80049550u;  // double: seconds-to-ticks factor
inline constexpr uint32_t kMidiSeqTicksScale = 0x80049558u;    // double: ticks-to-seconds divisor

// Stage chain: header, constructors, buses and output stage.
inline constexpr uint32_t kSynthDelete = 0x8003EAD0u;
inline constexpr uint32_t kSaveFilterInit = 0x8003EB10u;
inline constexpr uint32_t kMainBusInit = 0x8003EB54u;
inline constexpr uint32_t kAuxBusInit = 0x8003EBA8u;
inline constexpr uint32_t kMainBusParam = 0x8003F330u;
inline constexpr uint32_t kMainBusPull = 0x8003F360u;
inline constexpr uint32_t kAuxBusParam = 0x80040F30u;
inline constexpr uint32_t kAuxBusPull = 0x80040F60u;
inline constexpr uint32_t kSaveParam = 0x80041040u;
inline constexpr uint32_t kSavePull = 0x80041074u;
inline constexpr uint32_t kAudioCopy = 0x80041190u;
inline constexpr uint32_t kFilterInit = 0x800419C0u;

// Voice stages and the effects stage, reached by address.
inline constexpr uint32_t kResamplerInit = 0x8003EBFCu;
inline constexpr uint32_t kAdpcmLoadInit = 0x8003EC84u;
inline constexpr uint32_t kEnvMixerInit = 0x8003ED2Cu;
inline constexpr uint32_t kSynthAllocFx = 0x8003F290u;
inline constexpr uint32_t kAdpcmLoadParam = 0x8003F480u;
inline constexpr uint32_t kResamplerParam = 0x8003FFD0u;
inline constexpr uint32_t kEnvMixerParam = 0x800403E4u;
inline constexpr uint32_t kFxLowpassInit = 0x8003EDD0u;
inline constexpr uint32_t kFxInit = 0x8003EE70u;
inline constexpr uint32_t kRaw16LoadPull = 0x8003F654u;
inline constexpr uint32_t kAdpcmDecodeChunk = 0x8003FA00u;
inline constexpr uint32_t kAdpcmLoadPull = 0x8003FB2Cu;
inline constexpr uint32_t kResamplerPull = 0x800400BCu;
inline constexpr uint32_t kEnvPow2Scale = 0x800402D0u;
inline constexpr uint32_t kEnvSplitExponent = 0x800402F8u;
inline constexpr uint32_t kEnvRampRate = 0x800404C4u;
inline constexpr uint32_t kEnvMixerSubframe = 0x80040694u;
inline constexpr uint32_t kEnvRampLevel = 0x8004092Cu;
inline constexpr uint32_t kEnvMixerPull = 0x800409DCu;
inline constexpr uint32_t kFxModStep = 0x800419E0u;
inline constexpr uint32_t kFxLowpassWrite = 0x80041A88u;
inline constexpr uint32_t kFxDelaySave = 0x80041B40u;
inline constexpr uint32_t kFxDelayLoad = 0x80041CC8u;
inline constexpr uint32_t kFxTapLoad = 0x80041E54u;
inline constexpr uint32_t kFxLineParam = 0x80042078u;
inline constexpr uint32_t kFxParam = 0x80042290u;
inline constexpr uint32_t kFxPull = 0x800422A8u;
// Sample-DMA callback of the game's audio driver (its constructor is named by the config).
inline constexpr uint32_t kAudioDmaCallbackCreate = 0x8002B24Cu;
// The driver holds the address of a constructor, not of this callback. The constructor is run for
// a decoder stage and supplies the callback and context kept at kDecoderDmaCallback and
// kDecoderDmaContext.
inline constexpr uint32_t kAudioDmaCallback = 0x8002B0D0u;

// --- record layouts ------------------------------------------------------------------------
// `list_node`.
inline constexpr uint32_t kNodeNext = 0x00u;
// The back link lets a node be taken out of its list without a walk from the head. Records that
// are list members keep these two words at their very start, so a node address is also the record
// address.
inline constexpr uint32_t kNodePrev = 0x04u;

// `audio_event` (16 bytes).
inline constexpr uint32_t kEventSize = 16u;
inline constexpr uint32_t kEventType = 0x00u;  // s16, -1 = none

// `event_queue_item` (28 bytes) and `event_queue` (20 bytes).
inline constexpr uint32_t kQueueItemSize = 28u;
// Time is stored relative to the item before it, not to the start of the queue. Events due at 100,
// 250 and 400 are held as 100, 150 and 150, so inserting or removing an item in the middle must
// also correct the delta of the one after it.
inline constexpr uint32_t kItemDelta = 0x08u;
// The embedded event is 16 bytes, which brings the item to 0x0C + 16 = 28 bytes, the value of
// kQueueItemSize.
inline constexpr uint32_t kItemEvent = 0x0Cu;
inline constexpr uint32_t kQueueFreeList = 0x00u;
inline constexpr uint32_t kQueuePendingList = 0x08u;
inline constexpr uint32_t kQueueSpare = 0x10u;
// The largest positive signed 32-bit value, so no ordinary delta can exceed it.
inline constexpr int32_t kEventEndMarker = 0x7FFFFFFF;

// `audio_heap` (16 bytes).
inline constexpr uint32_t kHeapBase = 0x00u;
// Points at the next free byte, so the bytes in use are this word less kHeapBase. Space is handed
// out by moving it forward, and single blocks are not given back.
inline constexpr uint32_t kHeapCurrent = 0x04u;
inline constexpr uint32_t kHeapLength = 0x08u;
inline constexpr uint32_t kHeapCount = 0x0Cu;

// `synth_config` (36 bytes).
inline constexpr uint32_t kConfigPvoiceCount = 0x04u;
inline constexpr uint32_t kConfigUpdateCount = 0x08u;
inline constexpr uint32_t kConfigDmaCtor = 0x10u;
inline constexpr uint32_t kConfigHeap = 0x14u;
inline constexpr uint32_t kConfigOutputRate = 0x18u;
// The type takes one byte and the next named field starts at 0x20. On the big-endian console a
// word load here would put type 5 in the top byte, as 0x05000000 plus whatever the padding holds.
inline constexpr uint32_t kConfigFxType = 0x1Cu;  // byte
inline constexpr uint32_t kConfigFxParams = 0x20u;

// `synth_driver` (76 bytes).
inline constexpr uint32_t kDriverPlayers = 0x00u;
// The three voice lists are 8 bytes apart because each head is a full list node with both links,
// not a single pointer. A physical voice belongs to one of them at a time.
inline constexpr uint32_t kDriverFreeVoices = 0x04u;
inline constexpr uint32_t kDriverAllocatedVoices = 0x0Cu;
inline constexpr uint32_t kDriverReleasedVoices = 0x14u;
inline constexpr uint32_t kDriverParamTime = 0x1Cu;
inline constexpr uint32_t kDriverCurrentSample = 0x20u;
inline constexpr uint32_t kDriverDmaCtor = 0x24u;
inline constexpr uint32_t kDriverHeap = 0x28u;
inline constexpr uint32_t kDriverFreeUpdates = 0x2Cu;
inline constexpr uint32_t kDriverMainBus = 0x30u;
inline constexpr uint32_t kDriverAuxBuses = 0x34u;
inline constexpr uint32_t kDriverOutputStage = 0x38u;
inline constexpr uint32_t kDriverPvoiceCount = 0x3Cu;
inline constexpr uint32_t kDriverAuxBusCount = 0x40u;
inline constexpr uint32_t kDriverOutputRate = 0x44u;
inline constexpr uint32_t kDriverMaxPassSamples = 0x48u;
// This limit matches the mix buffers below: 160 samples of two bytes are 320 bytes, or 0x140,
// exactly the distance from one buffer to the next. Raising it without moving the buffers would
// make each channel overwrite its neighbour.
inline constexpr int32_t kMaxPassSamples = 160;

// `synth_player` (20-byte client header).
inline constexpr uint32_t kPlayerNext = 0x00u;
inline constexpr uint32_t kPlayerClientData = 0x04u;
inline constexpr uint32_t kPlayerHandler = 0x08u;
inline constexpr uint32_t kPlayerSampleTime = 0x10u;

// `pvoice` (220 bytes).
inline constexpr uint32_t kPvoiceSize = 220u;
// Other end of the link held at kVoicePvoice. When a physical voice changes hands both ends must
// change, or the old voice goes on steering sound it no longer owns.
inline constexpr uint32_t kPvoiceOwner = 0x08u;
inline constexpr uint32_t kPvoiceUpdateStage = 0x0Cu;
// The stages are embedded, not pointed to, and follow without gaps: 0x10 + 72 = 0x58 for the
// resampler, 0x58 + 52 = 0x8C for the envelope mixer, and 0x8C + 76 = 0xD8 for the steal offset.
// Growing one stage shifts all that follow it and the total of 220.
inline constexpr uint32_t kPvoiceDecoder = 0x10u;
inline constexpr uint32_t kPvoiceResampler = 0x58u;
inline constexpr uint32_t kPvoiceEnvMixer = 0x8Cu;
inline constexpr uint32_t kPvoiceStealOffset = 0xD8u;
inline constexpr int32_t kStealSamples = 512;
// 512 - 64 = 448, so the fade-out of a stolen voice ends 64 samples before the steal period does.
inline constexpr int32_t kStealFadeSamples = kStealSamples - 64;

// `synth_update` (28 bytes) and its types.
inline constexpr uint32_t kUpdateSize = 28u;
inline constexpr uint32_t kUpdateNext = 0x00u;
inline constexpr uint32_t kUpdateDelta = 0x04u;
inline constexpr uint32_t kUpdateType = 0x08u;   // s16
inline constexpr uint32_t kUpdateUnity = 0x0Au;  // s16
inline constexpr uint32_t kUpdateData = 0x0Cu;
// Shares offset 0x10 with kUpdateStartVolume. What the bytes from here on mean depends on
// kUpdateType, so the type has to be examined first.
inline constexpr uint32_t kUpdateMore = 0x10u;
inline constexpr int32_t kUpdateFree = 0;
// The same number as kStageReqSetPitch. Of the update types and stage requests named here, 7 is
// the only value found in both lists, and it means pitch in each.
inline constexpr int32_t kUpdatePitch = 7;
inline constexpr int32_t kUpdateVolume = 11;
inline constexpr int32_t kUpdatePan = 12;
inline constexpr int32_t kUpdateStartParams = 13;
inline constexpr int32_t kUpdateStart = 14;
inline constexpr int32_t kUpdateStop = 15;
inline constexpr int32_t kUpdateFxMix = 16;

// `synth_voice` and `voice_config`.
inline constexpr uint32_t kVoicePvoice = 0x08u;
inline constexpr uint32_t kVoiceTable = 0x0Cu;
inline constexpr uint32_t kVoiceState = 0x14u;     // s16
inline constexpr uint32_t kVoicePriority = 0x16u;  // s16
inline constexpr uint32_t kVoiceFxBus = 0x18u;     // s16
inline constexpr uint32_t kVoiceUnity = 0x1Au;     // s16
inline constexpr uint32_t kVoiceConfigPriority = 0x00u;  // s16
inline constexpr uint32_t kVoiceConfigFxBus = 0x02u;     // s16
// A single byte here, but a 16-bit field in the voice at kVoiceUnity. Copying it with a halfword
// load would turn 1 into 0x0100 or more.
inline constexpr uint32_t kVoiceConfigUnity = 0x04u;     // byte

// `channel_state` (16 bytes) and the player and bank fields the channel helpers read.
inline constexpr uint32_t kChannelStateSize = 16u;
inline constexpr uint32_t kChannelInstrument = 0x00u;
inline constexpr uint32_t kChannelBendRange = 0x04u;  // s16
inline constexpr uint32_t kChannelSpare = 0x06u;      // byte
inline constexpr uint32_t kChannelPan = 0x07u;
inline constexpr uint32_t kChannelPriority = 0x08u;
inline constexpr uint32_t kChannelVolume = 0x09u;
inline constexpr uint32_t kChannelFxMix = 0x0Au;
inline constexpr uint32_t kChannelSustain = 0x0Bu;
inline constexpr uint32_t kChannelPitchBend = 0x0Cu;  // f32
inline constexpr uint32_t kSeqPlayerChannelCount = 0x34u;   // byte
// Holds a pointer to the states, which are not inside the player. Channel n is at that pointer
// plus 16 x n, so channel 9 is at + 0x90.
inline constexpr uint32_t kSeqPlayerChannelStates = 0x60u;  // word
// The instrument orders its bytes volume, pan, priority, while the channel state orders them pan,
// priority, volume. They have to be copied field by field, not as a block.
inline constexpr uint32_t kInstrumentVolume = 0x00u;
inline constexpr uint32_t kInstrumentPan = 0x01u;
inline constexpr uint32_t kInstrumentPriority = 0x02u;
inline constexpr uint32_t kInstrumentBendRange = 0x0Cu;  // s16
inline constexpr uint32_t kBankPercussion = 0x08u;
// Start of an array of instrument pointers inside the bank, indexed by program number: program 3
// is at 0x0C + 4 x 3 = 0x18.
inline constexpr uint32_t kBankInstruments = 0x0Cu;
// Counted from zero, so this is the channel that MIDI calls number 10, by custom the drum channel.
inline constexpr uint32_t kPercussionChannel = 9u;

// `audio_stage` header and the fields of the buses and the output stage.
inline constexpr uint32_t kStageSource = 0x00u;
inline constexpr uint32_t kStagePull = 0x04u;
inline constexpr uint32_t kStageParam = 0x08u;
inline constexpr uint32_t kStageReserved0 = 0x0Cu;  // s16
inline constexpr uint32_t kStageReserved1 = 0x0Eu;  // s16
inline constexpr uint32_t kStageType = 0x10u;
// The common header ends at 0x14, and each kind of stage puts its own fields from there. The same
// offset is the output pointer of the output stage and the state pointer of a decoder, so it can
// be read only once the kind is known.
inline constexpr uint32_t kBusSourceCount = 0x14u;
inline constexpr uint32_t kBusSourceMax = 0x18u;
inline constexpr uint32_t kBusSources = 0x1Cu;
inline constexpr uint32_t kSaveOutput = 0x14u;
inline constexpr uint32_t kSaveSpare = 0x18u;
inline constexpr uint32_t kSaveStageSize = 28u;
// A bus of 32 bytes followed directly by its effects stage of 44 bytes. That is why kFxStageOffset
// is 0x20.
inline constexpr uint32_t kAuxBusBlockSize = 76u;
inline constexpr uint32_t kMainBusSize = 32u;
inline constexpr int32_t kStageTypeSave = 3;
inline constexpr int32_t kStageTypeAuxBus = 6;
inline constexpr int32_t kStageTypeMainBus = 7;

// Stage request codes.
inline constexpr int32_t kStageReqSetSource = 1;
inline constexpr int32_t kStageReqAddSource = 2;
inline constexpr int32_t kStageReqQueueUpdate = 3;
inline constexpr int32_t kStageReqReset = 4;
inline constexpr int32_t kStageReqSetWaveTable = 5;
inline constexpr int32_t kStageReqSetOutput = 6;
inline constexpr int32_t kStageReqSetPitch = 7;
inline constexpr int32_t kStageReqPassThrough = 8;
inline constexpr int32_t kStageReqStart = 9;
inline constexpr int32_t kStageTypeAdpcmLoad = 0;
inline constexpr int32_t kStageTypeResampler = 1;
inline constexpr int32_t kStageTypeEnvMixer = 4;
inline constexpr int32_t kStageTypeFx = 5;

// `adpcm_load_stage` (72 bytes), `wave_table`, its loop and codebook records.
inline constexpr uint32_t kDecoderState = 0x14u;
inline constexpr uint32_t kDecoderLoopState = 0x18u;
inline constexpr uint32_t kDecoderLoopStart = 0x1Cu;
inline constexpr uint32_t kDecoderLoopEnd = 0x20u;
// The stage's own copy of the wave's loop count. It runs down as loops are played, which must not
// touch the wave's record, since other voices may play the same wave.
inline constexpr uint32_t kDecoderLoopCount = 0x24u;
inline constexpr uint32_t kDecoderWave = 0x28u;
inline constexpr uint32_t kDecoderCodebookBytes = 0x2Cu;
inline constexpr uint32_t kDecoderDmaCallback = 0x30u;
inline constexpr uint32_t kDecoderDmaContext = 0x34u;
inline constexpr uint32_t kDecoderSamplePos = 0x38u;
inline constexpr uint32_t kDecoderFramePos = 0x3Cu;
inline constexpr uint32_t kDecoderFirstDecode = 0x40u;
inline constexpr uint32_t kDecoderRomPos = 0x44u;
inline constexpr uint32_t kWaveRom = 0x00u;
inline constexpr uint32_t kWaveLength = 0x04u;
// The kind decides how a sample position becomes a byte position. ADPCM packs 16 samples into 9
// bytes, so sample 40 lies in the frame at byte 18, eight samples in; raw data has it at byte 80.
inline constexpr uint32_t kWaveKind = 0x08u;  // byte: 0 ADPCM, 1 raw 16-bit
inline constexpr uint32_t kWaveLoop = 0x0Cu;
inline constexpr uint32_t kWaveCodebook = 0x10u;
inline constexpr uint32_t kWaveKindAdpcm = 0u;
inline constexpr uint32_t kWaveKindRaw16 = 1u;
inline constexpr uint32_t kLoopStart = 0x00u;
inline constexpr uint32_t kLoopEnd = 0x04u;
inline constexpr uint32_t kLoopCount = 0x08u;
// ADPCM predicts from samples already decoded, so a jump back to the loop start needs the 16
// samples of history saved here. Without them the first frame after the jump would decode wrongly.
inline constexpr uint32_t kLoopState = 0x0Cu;  // 32 bytes
inline constexpr uint32_t kCodebookOrder = 0x00u;
// With the order this fixes the table size: order x predictors x 8 values of two bytes. Order 2
// with 4 predictors takes 128 bytes.
inline constexpr uint32_t kCodebookPredictors = 0x04u;
inline constexpr uint32_t kCodebookTable = 0x08u;

// `resampler_stage` (52 bytes; also the modulation record of an effects line).
inline constexpr uint32_t kResamplerState = 0x14u;
inline constexpr uint32_t kResamplerPitch = 0x18u;        // f32
inline constexpr uint32_t kResamplerPassThrough = 0x1Cu;
// Part of an input sample left over from the last pass. At a ratio of 1.2525, 160 output samples
// need 200.4 input samples: 200 are taken and 0.4 is carried, so the third pass takes 201.
// Dropping the remainder would make the pitch drift.
inline constexpr uint32_t kResamplerFraction = 0x20u;     // f32
inline constexpr uint32_t kResamplerNeedsInit = 0x24u;
inline constexpr uint32_t kResamplerReserved0 = 0x28u;
inline constexpr uint32_t kResamplerReserved1 = 0x2Cu;
inline constexpr uint32_t kResamplerStarted = 0x30u;

// `env_mixer_stage` (76 bytes).
inline constexpr uint32_t kEnvState = 0x14u;
inline constexpr uint32_t kEnvPanPos = 0x18u;        // s16
inline constexpr uint32_t kEnvLevel = 0x1Au;         // s16
inline constexpr uint32_t kEnvCurLeft = 0x1Cu;       // s16
inline constexpr uint32_t kEnvCurRight = 0x1Eu;      // s16
inline constexpr uint32_t kEnvDryGain = 0x20u;       // s16
inline constexpr uint32_t kEnvWetGain = 0x22u;       // s16
// The ramp rate is the signed whole part plus this fraction over 65536: 1 and 0x8000 mean 1.5. The
// fraction must be read unsigned, and since it precedes the whole part in memory, the two cannot
// be loaded as one 16.16 word.
inline constexpr uint32_t kEnvRateFracLeft = 0x24u;  // u16
inline constexpr uint32_t kEnvRateIntLeft = 0x26u;   // s16
inline constexpr uint32_t kEnvTargetLeft = 0x28u;    // s16
inline constexpr uint32_t kEnvRateFracRight = 0x2Au; // u16
inline constexpr uint32_t kEnvRateIntRight = 0x2Cu;  // s16
inline constexpr uint32_t kEnvTargetRight = 0x2Eu;   // s16
inline constexpr uint32_t kEnvRampPos = 0x30u;
inline constexpr uint32_t kEnvRampLen = 0x34u;
inline constexpr uint32_t kEnvResendVolumes = 0x38u;
// Head and tail of a chain linked through kUpdateNext. New updates go on at the tail, so their
// order is kept; when the last one is taken both words have to be cleared.
inline constexpr uint32_t kEnvUpdateHead = 0x3Cu;
inline constexpr uint32_t kEnvUpdateTail = 0x40u;
inline constexpr uint32_t kEnvReserved = 0x44u;
inline constexpr uint32_t kEnvPlaying = 0x48u;
// `synth_update` fields of the start updates.
inline constexpr uint32_t kUpdateStartVolume = 0x10u;  // s16
inline constexpr uint32_t kUpdateStartPan = 0x12u;     // byte
inline constexpr uint32_t kUpdateStartFxMix = 0x13u;   // byte
inline constexpr uint32_t kUpdateStartRamp = 0x14u;
inline constexpr uint32_t kUpdateStartWave = 0x18u;

// `fx_stage` (44 bytes), `fx_delay_line` (40 bytes), `fx_lowpass` (48 bytes).
inline constexpr uint32_t kFxStageOffset = 0x20u;  // inside the aux bus block
inline constexpr uint32_t kFxDelayMemory = 0x14u;
inline constexpr uint32_t kFxWritePos = 0x18u;
inline constexpr uint32_t kFxDelaySamples = 0x1Cu;
inline constexpr uint32_t kFxLines = 0x20u;
inline constexpr uint32_t kFxLineCount = 0x24u;  // byte
inline constexpr uint32_t kFxLineParamHandler = 0x28u;
inline constexpr uint32_t kFxLineSize = 40u;
// Counted in samples back from the write position, wrapping round the delay memory. With 1000
// samples of memory and writing at sample 100, an offset of 300 reads at 100 - 300 + 1000 = 800.
inline constexpr uint32_t kLineInOffset = 0x00u;
inline constexpr uint32_t kLineOutOffset = 0x04u;
inline constexpr uint32_t kLineFeedforward = 0x08u;  // s16
inline constexpr uint32_t kLineFeedback = 0x0Au;     // s16
inline constexpr uint32_t kLineOutGain = 0x0Cu;      // s16
inline constexpr uint32_t kLineModRate = 0x10u;      // f32
inline constexpr uint32_t kLineModPhase = 0x14u;     // f32
inline constexpr uint32_t kLineModCarry = 0x18u;
inline constexpr uint32_t kLineModDepth = 0x1Cu;     // f32
inline constexpr uint32_t kLineLowpass = 0x20u;
// Points to a record with the resampler layout above, used to vary the length of the delay.
inline constexpr uint32_t kLineResampler = 0x24u;
inline constexpr uint32_t kLowpassPole = 0x00u;      // s16
inline constexpr uint32_t kLowpassInGain = 0x02u;    // s16
// 16 values of two bytes run from 0x08 to 0x28, where the state pointer starts.
inline constexpr uint32_t kLowpassCoefs = 0x08u;     // 16 s16
inline constexpr uint32_t kLowpassState = 0x28u;
inline constexpr uint32_t kLowpassFirstPass = 0x2Cu;

// Audio command words (opcode in bits 24-31) and the buffers of the bus end of the chain
// (offsets in the microcode's buffer area).
inline constexpr uint32_t kAudioOpAdpcmDecode = 0x01u;
// Opcodes go into the top byte of a command word, so this one contributes 0x03000000. The list is
// not in numerical order.
inline constexpr uint32_t kAudioOpEnvelopeMix = 0x03u;
inline constexpr uint32_t kAudioOpLoad = 0x04u;
inline constexpr uint32_t kAudioOpResample = 0x05u;
inline constexpr uint32_t kAudioOpSetVolume = 0x09u;
inline constexpr uint32_t kAudioOpMove = 0x0Au;
inline constexpr uint32_t kAudioOpLoadTable = 0x0Bu;
inline constexpr uint32_t kAudioOpFilter = 0x0Eu;
inline constexpr uint32_t kAudioOpSetLoop = 0x0Fu;
inline constexpr uint32_t kAudioOpSave = 0x06u;
inline constexpr uint32_t kAudioOpClear = 0x02u;
inline constexpr uint32_t kAudioOpSegment = 0x07u;
inline constexpr uint32_t kAudioOpSetBuffer = 0x08u;
inline constexpr uint32_t kAudioOpMix = 0x0Cu;
inline constexpr uint32_t kAudioOpInterleave = 0x0Du;
inline constexpr uint32_t kBufferMainLeft = 0x0440u;
inline constexpr uint32_t kBufferMainRight = 0x0580u;
inline constexpr uint32_t kBufferAuxLeft = 0x06C0u;
inline constexpr uint32_t kBufferAuxRight = 0x0800u;
// Gains are signed 16-bit fractions of 32768, so the largest positive value stands for one, and
// 0x4000 is a half. 0x8000 would read as minus one.
inline constexpr uint32_t kMixUnityGain = 0x7FFFu;

}  // namespace bmk::translated::audio_ram
