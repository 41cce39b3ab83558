#pragma once
// The audio microcode's data memory: 4 KiB addressed in the console's (big-endian) view,
// every byte address taken modulo 4096. The first 3968 bytes come with the task's data
// segment; the names below are the fields that the frame and the commands share.
#include <cstdint>

namespace bmk::rsp {

inline constexpr uint32_t kDmemMask = 0xFFFu;
// Every RDRAM address that the microcode forms: physical, below 16 MiB, a multiple of 8.
inline constexpr uint32_t kRdramDmaMask = 0xFFFFF8u;

// Data segment (copied by the task runner at every task start).
inline constexpr uint32_t kDataSegmentSize = 0xF80u;
inline constexpr uint32_t kConstantVector = 0x000u;       // 8 x s16
inline constexpr uint32_t kAdpcmOutputScale = 0x008u;     // element 4: G
inline constexpr uint32_t kAdpcmResidualWeight = 0x00Au;  // element 5: W
inline constexpr uint32_t kMixOldScale = 0x00Cu;          // element 6: K
inline constexpr uint32_t kAudioHandlerTable = 0x010u;    // 16 x s16 jump targets
inline constexpr uint32_t kNibbleMasks = 0x030u;          // 4 x u16
inline constexpr uint32_t kNibbleMultipliers = 0x038u;    // 4 x s16
// Resample rows K40..KA0; the envelope mixer shares K50 as its start multipliers and
// has its first-block weights at 0x0B0.
inline constexpr uint32_t kResampleRow40 = 0x040u;
inline constexpr uint32_t kResampleRow50 = 0x050u;
inline constexpr uint32_t kResampleRow60 = 0x060u;
inline constexpr uint32_t kResampleRow70 = 0x070u;
inline constexpr uint32_t kResampleRow80 = 0x080u;
inline constexpr uint32_t kResampleRow90 = 0x090u;
inline constexpr uint32_t kResampleRowA0 = 0x0A0u;
inline constexpr uint32_t kEnvelopeStartMultipliers = kResampleRow50;
inline constexpr uint32_t kEnvelopeStepWeights = 0x0B0u;

// Fields written by the commands.
inline constexpr uint32_t kAudioSegmentTable = 0x320u;  // 16 x u32
inline constexpr uint32_t kBufIn = 0x360u;
inline constexpr uint32_t kBufOut = 0x362u;
inline constexpr uint32_t kBufCount = 0x364u;
inline constexpr uint32_t kVolLeft = 0x366u;
inline constexpr uint32_t kVolRight = 0x368u;
inline constexpr uint32_t kAuxDryRight = 0x36Au;
inline constexpr uint32_t kAuxWetLeft = 0x36Cu;
inline constexpr uint32_t kAuxWetRight = 0x36Eu;
// The envelope parameter block 0x370-0x37F; its first word doubles as the ADPCM loop
// state address.
inline constexpr uint32_t kEnvelopeParameters = 0x370u;
inline constexpr uint32_t kLoopAddress = kEnvelopeParameters;
inline constexpr uint32_t kRampTargetLeft = kEnvelopeParameters;
inline constexpr uint32_t kRampRateLeft = 0x372u;
inline constexpr uint32_t kRampTargetRight = 0x376u;
inline constexpr uint32_t kRampRateRight = 0x378u;
inline constexpr uint32_t kDryGain = 0x37Cu;
inline constexpr uint32_t kWetGain = 0x37Eu;

inline constexpr uint32_t kAudioCommandBuffer = 0x380u;  // 320 bytes, 40 commands
inline constexpr uint32_t kCommandBlockSize = 320u;
inline constexpr uint32_t kCoefTable = 0x4C0u;        // 256 bytes
inline constexpr uint32_t kAudioBufferArea = 0x5C0u;  // base of the commands' offsets

// State of the DSP command that runs.
inline constexpr uint32_t kStateArea = 0xF90u;
inline constexpr uint32_t kResampleHistory = kStateArea;  // 4 x s16
inline constexpr uint32_t kResampleFraction = 0xF98u;
inline constexpr uint32_t kResampleContinueOffset = 0xF9Au;
inline constexpr uint32_t kResampleSavedInput = 0xFA0u;  // 16 bytes
inline constexpr uint32_t kResampleWindowRow = 0xFB0u;   // 8 x u16 scratch
inline constexpr uint32_t kResampleCoefRow = 0xFC0u;     // 8 x u16 scratch
inline constexpr uint32_t kResampleStateAddress = 0xFD0u;
inline constexpr uint32_t kResampleStateSize = 32u;
inline constexpr uint32_t kPoleFilterHistory = kStateArea;  // 4 x s16
inline constexpr uint32_t kPoleFilterStateSize = 8u;
inline constexpr uint32_t kEnvelopeLeftVolume = kStateArea;
inline constexpr uint32_t kEnvelopeLeftFraction = 0xFA0u;
inline constexpr uint32_t kEnvelopeRightVolume = 0xFB0u;
inline constexpr uint32_t kEnvelopeRightFraction = 0xFC0u;
inline constexpr uint32_t kEnvelopeStagedParameters = 0xFD0u;
inline constexpr uint32_t kEnvelopeWetScratch = 0xFE0u;
inline constexpr uint32_t kEnvelopeStateSize = 80u;
inline constexpr uint32_t kAdpcmStateSize = 32u;

// The task record: the list's RDRAM address and its size in bytes.
inline constexpr uint32_t kTaskRecord = 0xFC0u;
inline constexpr uint32_t kTaskListAddress = 0xFF0u;
inline constexpr uint32_t kTaskListSize = 0xFF4u;

// Opcodes of the audio command list (the commands `audio_op_noop` to `audio_op_set_loop`).
enum class AudioOp : uint32_t {
    noop = 0x00,
    adpcm_decode = 0x01,
    clear = 0x02,
    envelope_mix = 0x03,
    load = 0x04,
    resample = 0x05,
    save = 0x06,
    segment = 0x07,
    set_buffer = 0x08,
    set_volume = 0x09,
    move = 0x0A,
    load_table = 0x0B,
    mix = 0x0C,
    interleave = 0x0D,
    filter = 0x0E,
    set_loop = 0x0F,
};

// Flag bits (w0 bits 16-23).
inline constexpr uint32_t adpcm_flag_init = 0x01;
inline constexpr uint32_t adpcm_flag_loop = 0x02;
inline constexpr uint32_t resample_flag_init = 0x01;
inline constexpr uint32_t resample_flag_continue = 0x02;
inline constexpr uint32_t pole_filter_flag_init = 0x01;
inline constexpr uint32_t envelope_mix_flag_init = 0x01;
inline constexpr uint32_t envelope_mix_flag_aux = 0x08;
inline constexpr uint32_t set_buffer_flag_aux = 0x08;
inline constexpr uint32_t set_volume_flag_gains = 0x08;
inline constexpr uint32_t set_volume_flag_volume = 0x04;
inline constexpr uint32_t set_volume_flag_left = 0x02;

// Entry points of the microcode (instruction-memory addresses) that the game's handler
// table names, one per opcode.
inline constexpr uint16_t kAudioEntryPoints[16] = {0x1118, 0x1470, 0x11DC, 0x1B38, 0x1214, 0x187C, 0x1254, 0x12D0,
                                                   0x12EC, 0x1328, 0x140C, 0x1294, 0x1E24, 0x138C, 0x170C, 0x144C};

// Exit reasons.
inline constexpr int kExitListDone = 1;
inline constexpr int kExitUnhandledTarget = 3;

}  // namespace bmk::rsp
